/*
 * Checks that const reads of a mesh, texture mapping, viewport and object attributes give the same
 * values on four threads as on one. read gathers every value into one Reading. The main thread
 * takes the expected Reading first, then each worker overwrites its own slot fifty times, and the
 * slots are compared only after all workers have joined.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mesh_fixtures.h"
#include "rhino/on_mesh_modifier_user_data.h"
#include "rhino/on_object_attributes.h"
#include "rhino/on_texture_mapping.h"
#include "rhino/on_viewport.h"

namespace {

// The archive export reads shared values from several workers at once without a lock; every
// const call must therefore be a pure read (the thread sanitizer build checks that it is).
struct Reading {
  ON_BoundingBox box;
  std::vector<ON_3dPoint> vertices;
  std::vector<ON_3dPoint> mapped;
  ON_Xform worldToClip;
  double angle = 0.0;
  ON_UUID mappingId = ON_nil_uuid;
  bool hasSoftening = false;
};

Reading read(const ON_Mesh& mesh, const ON_TextureMapping& mapping, const ON_Viewport& vp,
             const ON_3dmObjectAttributes& attrs, const ON_UUID& renderer) {
  Reading r;
  r.box = mesh.BoundingBox();
  for (int i = 0; i < mesh.VertexCount(); ++i) {
    r.vertices.push_back(mesh.Vertex(i));
    ON_3dPoint t;
    mapping.Evaluate(mesh.Vertex(i), ON_3dVector(mesh.m_N[i]), &t);
    r.mapped.push_back(t);
  }
  vp.GetXform(ON::world_cs, ON::clip_cs, r.worldToClip);
  vp.GetCameraAngle(nullptr, nullptr, &r.angle);
  // This assumes that channel 1 exists for the renderer; the test adds it before any read.
  r.mappingId = attrs.m_rendering_attributes.MappingChannel(renderer, 1)->m_mapping_id;
  r.hasSoftening = ON_EdgeSofteningUserData::Cast(attrs.GetUserData(ON_EdgeSofteningUserData::Uuid())) != nullptr;
  return r;
}

TEST(OnConcurrentReads, WorkersSeeWhatOneThreadSees) {
  ON_Mesh mesh = rhino_on_test::cube();
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  // All setup that changes the mesh runs before any worker starts, so workers only make const
  // calls.
  mesh.DoublePrecisionVertices();
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetBoxMapping(ON_Plane::World_xy, {-1, 1}, {-1, 1}, {-1, 1}, true));
  ON_Viewport vp;
  ASSERT_TRUE(vp.SetCamera({5, -5, 5}, {0, 0, 0}, {0, 0, 1}));
  ASSERT_TRUE(vp.SetProjection(ON::perspective_view));
  ASSERT_TRUE(vp.SetFrustum(-1, 1, -0.75, 0.75, 1, 100));
  const ON_UUID renderer = ON_CreateId();
  ON_3dmObjectAttributes attrs;
  ASSERT_TRUE(attrs.m_rendering_attributes.AddMappingChannel(renderer, 1, ON_CreateId()));
  ASSERT_TRUE(attrs.AttachUserData(std::make_unique<ON_EdgeSofteningUserData>()));

  const Reading expected = read(mesh, mapping, vp, attrs, renderer);
  // One slot per worker, so no two threads write to the same Reading.
  std::vector<Reading> results(4);
  {
    // jthreads join when this block ends, so every result is complete before it is checked.
    std::vector<std::jthread> workers;
    for (Reading& result : results)
      workers.emplace_back([&] {
        for (int pass = 0; pass < 50; ++pass) result = read(mesh, mapping, vp, attrs, renderer);
      });
  }
  for (const Reading& r : results) {
    EXPECT_EQ(r.box.m_min, expected.box.m_min);
    EXPECT_EQ(r.vertices, expected.vertices);
    EXPECT_EQ(r.mapped, expected.mapped);
    EXPECT_EQ(r.worldToClip, expected.worldToClip);
    EXPECT_EQ(r.angle, expected.angle);
    EXPECT_EQ(r.mappingId, expected.mappingId);
    EXPECT_TRUE(r.hasSoftening);
  }
}

}  // namespace
