/*
 * Checks how ON_TextureMapping turns points into texture coordinates for plane, OCS, box,
 * cylinder, sphere and surface-parameter mappings. Evaluate is used for single points and
 * ON_Mesh::SetTextureCoordinatesEx for whole meshes. SetTextureCoordinatesEx takes the mapping, an
 * optional object transform, a lazy flag and a seam-check flag. With the seam check on, it
 * duplicates vertices where faces need different coordinates and carries normals and
 * double-precision vertices along. The failing cases leave the mesh's vertices and m_T untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mesh_fixtures.h"
#include "rhino/on_mesh.h"
#include "rhino/on_texture_mapping.h"

namespace {

using rhino_on_test::cube;
using rhino_on_test::tube;

// Builds a width-by-height quad in the xy plane, with corner 0 at the origin and corners ordered
// counterclockwise.
ON_Mesh unitQuad(double width, double height) {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(width, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(width, height, 0));
  mesh.SetVertex(3, ON_3dPoint(0, height, 0));
  mesh.SetQuad(0, 0, 1, 2, 3);
  return mesh;
}

// Compares m_T with the expected points in vertex order. A tolerance is used because the
// coordinates are stored as floats.
void expectCoordinates(const ON_Mesh& mesh, std::initializer_list<ON_2fPoint> expected) {
  ASSERT_EQ(mesh.m_T.Count(), static_cast<int>(expected.size()));
  int i = 0;
  for (const ON_2fPoint& t : expected) {
    EXPECT_NEAR(mesh.m_T[i].x, t.x, 1e-6) << "vertex " << i;
    EXPECT_NEAR(mesh.m_T[i].y, t.y, 1e-6) << "vertex " << i;
    ++i;
  }
}

// Largest u spread over the corners of one face.
double widestFace(const ON_Mesh& mesh) {
  double widest = 0.0;
  for (const ON_MeshFace& f : mesh.m_F) {
    // These sentinels lie outside any coordinate, so the first corner always sets both bounds.
    double lo = 1e9, hi = -1e9;
    // Only the corners a face uses are read, three or four. A face that wraps across the texture
    // seam spreads over most of 0..1.
    for (int c = 0; c < (f.IsQuad() ? 4 : 3); ++c) {
      lo = std::fmin(lo, mesh.m_T[f.vi[c]].x);
      hi = std::fmax(hi, mesh.m_T[f.vi[c]].x);
    }
    widest = std::fmax(widest, hi - lo);
  }
  return widest;
}

// The x interval 0..2 and y interval 0..1 both scale onto 0..1, so the 2×1 quad covers the unit
// square exactly.
TEST(OnTextureMappingPlane, RectangleMapsToTheUnitSquare) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetPlaneMapping(ON_Plane::World_xy, {0, 2}, {0, 1}, {0, 1}));
  ON_Mesh mesh = unitQuad(2, 1);
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  expectCoordinates(mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(mesh.VertexCount(), 4);  // a plane has no seams
}

// The object transform applies before m_uvw. Vertex 1 moves to (1.5,0) and scales to (3,0), and
// vertex 0 moves to (0.5,0) and scales to (1,0).
TEST(OnTextureMappingPlane, ObjectTransformAndUvwPlacementApply) {
  ON_TextureMapping mapping;
  mapping.m_type = ON_TextureMapping::TYPE::plane_mapping;  // identity transforms: world x, y
  mapping.m_uvw = ON_Xform::DiagonalTransformation(2, 2, 1);
  ON_Mesh mesh = unitQuad(1, 1);
  const ON_Xform objectXform = ON_Xform::TranslationTransformation(0.5, 0, 0);
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, &objectXform, false, true));
  expectCoordinates(mesh, {{1, 0}, {3, 0}, {3, 2}, {1, 2}});
}

// The plane's x axis runs along world y and its y axis along world -x. After the move, vertex 1 at
// (11,0,0) lies 1 along -x from the origin (10,0,0), so it maps to (0,-1), and vertex 3 at
// (10,1,0) maps to (1,0).
TEST(OnTextureMappingOcs, UsesTheObjectFrame) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetOcsMapping(ON_Plane(ON_3dPoint(10, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0))));
  ON_Mesh mesh = unitQuad(1, 1);
  mesh.Transform(ON_Xform::TranslationTransformation(10, 0, 0));
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  expectCoordinates(mesh, {{0, 0}, {0, -1}, {1, -1}, {1, 0}});
}

// The normal picks one side per face, so with the seam check each face gets its own four vertices,
// with normals and m_T duplicated alongside.
TEST(OnTextureMappingBox, SeamCheckGivesEachSideItsOwnCorners) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetBoxMapping(ON_Plane::World_xy, {-1, 1}, {-1, 1}, {-1, 1}, true));
  ON_Mesh mesh = cube();
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  // Every corner of the cube meets three sides: 8 x 3 vertices.
  EXPECT_EQ(mesh.VertexCount(), 24);
  EXPECT_EQ(mesh.NormalCount(), 24);
  EXPECT_EQ(mesh.m_T.Count(), 24);
  EXPECT_TRUE(mesh.IsValid());
  // Each side covers the whole unit square with its four corners.
  for (const ON_MeshFace& f : mesh.m_F) {
    double area = 0.0;
    for (int c = 0; c < 4; ++c) {
      const ON_2fPoint a = mesh.m_T[f.vi[c]], b = mesh.m_T[f.vi[(c + 1) % 4]];
      // Shoelace sum: half of its absolute value is the face's area in texture space, and 1 means
      // the face covers the whole unit square.
      area += a.x * b.y - b.x * a.y;
      EXPECT_TRUE(a.x == 0.0f || a.x == 1.0f);
      EXPECT_TRUE(a.y == 0.0f || a.y == 1.0f);
    }
    EXPECT_NEAR(std::fabs(area) * 0.5, 1.0, 1e-6);
  }
}

// Without the seam check each shared vertex keeps a single coordinate, so the count stays at 8.
TEST(OnTextureMappingBox, WithoutSeamCheckVerticesStayShared) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetBoxMapping(ON_Plane::World_xy, {-1, 1}, {-1, 1}, {-1, 1}, true));
  ON_Mesh mesh = cube();
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, false));
  EXPECT_EQ(mesh.VertexCount(), 8);
  EXPECT_EQ(mesh.m_T.Count(), 8);
}

// The side comes from the largest normal component: 1 is -x, 2 +x, 3 -y, 4 +y, 5 -z and 6 +z.
// Small off-axis parts, such as the 0.2 or 0.1 here, do not change the pick.
TEST(OnTextureMappingBox, SidesPickedByTheNormal) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetBoxMapping(ON_Plane::World_xy, {-1, 1}, {-1, 1}, {-1, 1}, true));
  const struct {
    ON_3dVector normal;
    int side;
  } cases[] = {{{-1, 0, 0}, 1}, {{1, 0.2, 0}, 2}, {{0, -1, 0.1}, 3}, {{0, 1, 0}, 4}, {{0, 0, -1}, 5}, {{0.1, 0.1, 1}, 6}};
  for (const auto& c : cases) {
    ON_3dPoint t;
    EXPECT_EQ(mapping.Evaluate(ON_3dPoint(0.5, 0.5, 0.5), c.normal, &t), c.side);
  }
  // An uncapped box never projects on its ends.
  mapping.m_bCapped = false;
  ON_3dPoint t;
  EXPECT_NE(mapping.Evaluate(ON_3dPoint(0.2, 0.5, 1), ON_3dVector::ZAxis, &t), 6);
}

// Vertices sit at (i + 0.5)/segments of a turn, so none lies on u = 0. Welded, the closing quad
// runs from u ≈ 15/16 back to 1/16 and spreads over more than 0.5. With the seam check, two
// vertices are duplicated (2·8 + 2), and every face then spans exactly one segment, 1/8.
TEST(OnTextureMappingCylinder, SeamFaceGetsItsOwnVertices) {
  const int segments = 8;
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetCylinderMapping(ON_Plane::World_xy, 1.0, -1.0, 1.0, false));

  ON_Mesh welded = tube(segments);
  ASSERT_TRUE(welded.SetTextureCoordinatesEx(mapping, nullptr, false, false));
  EXPECT_EQ(welded.VertexCount(), 2 * segments);
  EXPECT_GT(widestFace(welded), 0.5);  // the face across the seam runs backwards over the texture

  ON_Mesh mesh = tube(segments);
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  // The call creates the double-precision array, so the test can check that the split keeps it in
  // step.
  mesh.DoublePrecisionVertices();
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  EXPECT_EQ(mesh.VertexCount(), 2 * segments + 2);
  EXPECT_TRUE(mesh.HasDoublePrecisionVertices());
  EXPECT_EQ(mesh.NormalCount(), mesh.VertexCount());
  EXPECT_NEAR(widestFace(mesh), 1.0 / segments, 1e-6);
  for (int i = 0; i < mesh.VertexCount(); ++i) {
    const ON_3dPoint p = mesh.Vertex(i);
    // v is the height scaled from -1..1 onto 0..1, that is (z + 1)/2.
    EXPECT_NEAR(mesh.m_T[i].y, 0.5 * (p.z + 1.0), 1e-6);
  }
}

// Radius 2, height 0..4, capped. Point (0,2,2) with a side normal lies a quarter turn round, so u
// = 0.25, and at half height, so v = 0.5, giving side 1. A +z normal at the top selects side 3,
// and a -z normal at the bottom selects side 2.
TEST(OnTextureMappingCylinder, CapsAndWall) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetCylinderMapping(ON_Plane::World_xy, 2.0, 0.0, 4.0, true));
  ON_3dPoint t;
  EXPECT_EQ(mapping.Evaluate(ON_3dPoint(0, 2, 2), ON_3dVector(0, 1, 0), &t), 1);
  EXPECT_NEAR(t.x, 0.25, 1e-12);
  EXPECT_NEAR(t.y, 0.5, 1e-12);
  EXPECT_EQ(mapping.Evaluate(ON_3dPoint(1, 0, 4), ON_3dVector::ZAxis, &t), 3);
  EXPECT_NEAR(t.x, 0.75, 1e-12);
  EXPECT_EQ(mapping.Evaluate(ON_3dPoint(1, 0, 0), -ON_3dVector::ZAxis, &t), 2);
}

// Centre (1,1,1), radius 2. u is the longitude measured from +x, so a quarter turn gives 0.25. v
// runs from 0 at the bottom pole to 1 at the top, and w is 1 for every point on the sphere.
TEST(OnTextureMappingSphere, LongitudeAndLatitude) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetSphereMapping(ON_3dPoint(1, 1, 1), 2.0));
  const struct {
    ON_3dPoint p;
    double u, v;
  } cases[] = {{{3, 1, 1}, 0.0, 0.5}, {{1, 3, 1}, 0.25, 0.5}, {{-1, 1, 1}, 0.5, 0.5},
               {{1, 1, 3}, 0.0, 1.0}, {{1, 1, -1}, 0.0, 0.0}};
  for (const auto& c : cases) {
    ON_3dPoint t;
    ASSERT_EQ(mapping.Evaluate(c.p, ON_3dVector::ZAxis, &t), 1);
    EXPECT_NEAR(t.x, c.u, 1e-12);
    EXPECT_NEAR(t.y, c.v, 1e-12);
    EXPECT_NEAR(t.z, 1.0, 1e-12);
  }
}

// This mapping reads the mesh's own m_T and then applies m_uvw, so with no coordinates present it
// fails. Vertex 2 starts at (0.5,0.5) and becomes (1.5,0.5) after u is multiplied by 3.
TEST(OnTextureMappingSurfaceParameters, UsesTheMeshesOwnParameters) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetSurfaceParameterMapping());
  mapping.m_uvw = ON_Xform::DiagonalTransformation(3, 1, 1);
  ON_Mesh mesh = unitQuad(1, 1);
  EXPECT_FALSE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  for (int i = 0; i < 4; ++i) mesh.SetTextureCoord(i, i * 0.25, 1.0 - i * 0.25);
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  expectCoordinates(mesh, {{0, 1}, {0.75f, 0.75f}, {1.5f, 0.5f}, {2.25f, 0.25f}});
}

// Each of these types is refused, and neither m_T nor the vertex count changes.
TEST(OnTextureMapping, PrimitiveMappingsFailAndLeaveTheMeshAlone) {
  for (auto type : {ON_TextureMapping::TYPE::mesh_mapping_primitive, ON_TextureMapping::TYPE::srf_mapping_primitive,
                    ON_TextureMapping::TYPE::brep_mapping_primitive, ON_TextureMapping::TYPE::no_mapping}) {
    ON_TextureMapping mapping;
    mapping.m_type = type;
    ON_Mesh mesh = unitQuad(1, 1);
    EXPECT_FALSE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
    EXPECT_EQ(mesh.m_T.Count(), 0);
    EXPECT_EQ(mesh.VertexCount(), 4);
  }
}

// Index 99 lies past the 12 vertices. The call fails before any vertex is split or any coordinate
// is written.
TEST(OnTextureMapping, FaceIndexOutOfRangeFailsWithoutTouchingTheMesh) {
  ON_TextureMapping mapping;
  ASSERT_TRUE(mapping.SetCylinderMapping(ON_Plane::World_xy, 1.0, -1.0, 1.0, false));
  ON_Mesh mesh = tube(6);
  mesh.SetTriangle(mesh.FaceCount(), 0, 1, 99);
  EXPECT_FALSE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  EXPECT_EQ(mesh.VertexCount(), 12);
  EXPECT_EQ(mesh.m_T.Count(), 0);
}

// SetId gives the mapping an id to match on. With the lazy flag, coordinates already made by a
// mapping with the same id are kept even though m_uvw changed. Without the flag, the scale of 5
// applies and corner (1,1) becomes (5,5).
TEST(OnTextureMapping, LazyKeepsCoordinatesOfTheSameMapping) {
  ON_TextureMapping mapping;
  mapping.m_type = ON_TextureMapping::TYPE::plane_mapping;
  mapping.SetId();
  ON_Mesh mesh = unitQuad(1, 1);
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  mapping.m_uvw = ON_Xform::DiagonalTransformation(5, 5, 1);
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, true, true));
  EXPECT_EQ(mesh.m_T[2], ON_2fPoint(1, 1));
  ASSERT_TRUE(mesh.SetTextureCoordinatesEx(mapping, nullptr, false, true));
  EXPECT_EQ(mesh.m_T[2], ON_2fPoint(5, 5));
}

}  // namespace
