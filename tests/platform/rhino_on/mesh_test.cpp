/*
 * Exercises ON_Mesh vertex and face normals, quad splitting, double-precision vertices, transforms
 * and appending. Most tests use the cube from mesh_fixtures.h, whose outward winding is what makes
 * averaged vertex normals point away from its centre. Each test builds fresh meshes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mesh_fixtures.h"
#include "rhino/on_mesh.h"
#include "rhino/on_xform.h"

namespace {

using rhino_on_test::cube;

// Each corner meets three faces with normals along ±x, ±y and ±z. Their unitized average is the
// corner's direction from the origin, for example (1,1,1)/√3. Computing vertex normals also leaves
// face normals behind.
TEST(OnMeshNormals, CubeCornersPointOutwardAlongTheDiagonals) {
  ON_Mesh mesh = cube();
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ASSERT_EQ(mesh.NormalCount(), mesh.VertexCount());
  for (int i = 0; i < mesh.VertexCount(); ++i) {
    const ON_3dVector expected = ON_3dVector(mesh.Vertex(i)).UnitVector();
    EXPECT_LT((ON_3dVector(mesh.m_N[i]) - expected).Length(), 1e-6) << i;
  }
  ASSERT_TRUE(mesh.HasFaceNormals());
}

// Without faces the call fails and drops the normal set earlier rather than keeping a stale one.
TEST(OnMeshNormals, MeshWithoutFacesHasNoNormals) {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertexNormal(0, ON_3dVector::ZAxis);
  EXPECT_FALSE(mesh.ComputeVertexNormals());
  EXPECT_EQ(mesh.NormalCount(), 0);
}

// A vertex that no face uses still gets a normal slot, holding zero, so NormalCount stays equal to
// VertexCount.
TEST(OnMeshNormals, UnusedVertexKeepsTheCountsInStep) {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(0, 1, 0));
  mesh.SetVertex(3, ON_3dPoint(5, 5, 5));
  mesh.SetTriangle(0, 0, 1, 2);
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ASSERT_EQ(mesh.NormalCount(), 4);
  EXPECT_EQ(mesh.m_N[0], ON_3fVector(0, 0, 1));
  EXPECT_EQ(mesh.m_N[3], ON_3fVector(0, 0, 0));
}

// Index 7 is past the two vertices, so both calls must refuse rather than read outside m_V.
TEST(OnMeshNormals, FaceIndexOutOfRangeFailsInsteadOfReadingPastTheVertices) {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(1, 0, 0));
  mesh.SetTriangle(0, 0, 1, 7);
  EXPECT_FALSE(mesh.ComputeVertexNormals());
  EXPECT_FALSE(mesh.ConvertQuadsToTriangles());
}

// Each quad keeps its first triangle in place, and its second triangle is appended after all
// existing faces. In quad 0 diagonal 1-3 has length √10 against √26 for 0-2. Quad 2 is a unit
// square whose diagonals tie, so 0-2 is kept and it gives 4,5,6 in place and 4,6,7 appended.
TEST(OnMeshQuads, SplitAlongTheShorterDiagonalWithSecondHalvesAppended) {
  ON_Mesh mesh;
  // Quad 0 is long in x: diagonal 1-3 is shorter. Quad 1 is a square moved so 0-2 wins ties.
  const ON_3dPoint points[] = {{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {1, 1, 0},
                               {0, 5, 0}, {1, 5, 0}, {1, 6, 0}, {0, 6, 0}};
  for (int i = 0; i < 8; ++i) mesh.SetVertex(i, points[i]);
  mesh.SetQuad(0, 0, 1, 2, 3);
  mesh.SetTriangle(1, 4, 5, 6);
  mesh.SetQuad(2, 4, 5, 6, 7);
  ASSERT_TRUE(mesh.ComputeFaceNormals());
  // Taken before the conversion, so the check further down shows that the copy does not share
  // faces with the converted mesh.
  const ON_Mesh original = mesh;
  EXPECT_EQ(mesh.TriangleCount(), 1);
  ASSERT_TRUE(mesh.ConvertQuadsToTriangles());
  const int expected[][3] = {{0, 1, 3}, {4, 5, 6}, {4, 5, 6}, {1, 2, 3}, {4, 6, 7}};
  ASSERT_EQ(mesh.FaceCount(), 5);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(mesh.m_F[f].IsTriangle());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.m_F[f].vi[c], expected[f][c]);
  }
  EXPECT_EQ(mesh.TriangleCount(), 5);
  // The face normals grow with the appended triangles, so m_FN stays one per face.
  EXPECT_EQ(mesh.m_FN.Count(), 5);
  // The copy the caller converted leaves the original alone.
  EXPECT_EQ(original.FaceCount(), 3);
  // With no quads left, the conversion answers false.
  EXPECT_FALSE(mesh.ConvertQuadsToTriangles());
}

// Around 1e6 a float steps by 0.0625, so adding 0.000125 is lost in m_V, and only the double array
// keeps the exact value. On a float-only mesh, DoublePrecisionVertices still answers the float
// vertices widened to double.
TEST(OnMeshVertices, DoublePrecisionVerticesStayInStep) {
  ON_Mesh mesh;
  const ON_3dPoint far(1.0e6 + 0.125e-3, 2.0, 3.0);
  mesh.SetVertex(0, far);
  mesh.SetVertex(1, ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(mesh.HasDoublePrecisionVertices());
  EXPECT_EQ(mesh.Vertex(0), far);
  EXPECT_NE(ON_3dPoint(mesh.m_V[0]), far);  // the float copy cannot hold it
  ON_Mesh floats;
  floats.m_V.Append(ON_3fPoint(1, 2, 3));
  EXPECT_FALSE(floats.HasDoublePrecisionVertices());
  EXPECT_EQ(floats.DoublePrecisionVertices().Count(), 1);
  EXPECT_EQ(floats.DoublePrecisionVertices()[0], ON_3dPoint(1, 2, 3));
}

// The first and last cases have negative determinants, which reverse the winding. Transformed face
// normals must match freshly computed ones, so the transform has to turn normals consistently with
// the winding.
TEST(OnMeshTransform, NormalsFollowTheWindingUnderMirrors) {
  const ON_Xform cases[] = {ON_Xform::DiagonalTransformation(-1, 1, 1),
                            ON_Xform::RotationTransformation(0.3, ON_3dVector(1, 2, 3), ON_3dPoint(1, 0, 0)),
                            ON_Xform::DiagonalTransformation(2, 0.5, -3)};
  for (const ON_Xform& x : cases) {
    ON_Mesh mesh = cube();
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    ASSERT_TRUE(mesh.Transform(x));
    ON_Mesh recomputed = mesh;
    ASSERT_TRUE(recomputed.ComputeFaceNormals());
    for (int f = 0; f < mesh.FaceCount(); ++f)
      EXPECT_LT((ON_3dVector(mesh.m_FN[f]) - ON_3dVector(recomputed.m_FN[f])).Length(), 1e-6);
  }
}

// b's face indices are offset by a's 8 vertices. Only b has normals, so the combined mesh carries
// none rather than a partial array.
TEST(OnMeshAppend, OffsetsFacesAndDropsArraysOnlyOneSideHas) {
  ON_Mesh a = cube();
  ON_Mesh b = cube();
  ASSERT_TRUE(b.ComputeVertexNormals());
  ASSERT_TRUE(a.Append(b));
  EXPECT_EQ(a.VertexCount(), 16);
  EXPECT_EQ(a.FaceCount(), 12);
  EXPECT_EQ(a.m_F[6].vi[0], b.m_F[0].vi[0] + 8);
  EXPECT_EQ(a.NormalCount(), 0);
  EXPECT_TRUE(a.IsValid());
  EXPECT_EQ(a.BoundingBox().m_max, ON_3dPoint(1, 1, 1));
}

}  // namespace
