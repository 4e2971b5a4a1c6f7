// Small meshes shared by the mesh and texture-mapping tests.
#pragma once

#include <cmath>

#include "rhino/on_mesh.h"

namespace rhino_on_test {

// Appends a quad, turned so that its winding faces away from the origin.
inline void addOutwardQuad(ON_Mesh& mesh, int a, int b, int c, int d) {
  const ON_3dPoint pa = mesh.Vertex(a), pb = mesh.Vertex(b), pc = mesh.Vertex(c), pd = mesh.Vertex(d);
  const ON_3dVector n = ON_CrossProduct(pc - pa, pd - pb);
  const ON_3dVector centre(0.25 * (pa.x + pb.x + pc.x + pd.x), 0.25 * (pa.y + pb.y + pc.y + pd.y),
                           0.25 * (pa.z + pb.z + pc.z + pd.z));
  if (n * centre >= 0.0)
    mesh.SetQuad(mesh.FaceCount(), a, b, c, d);
  else
    mesh.SetQuad(mesh.FaceCount(), d, c, b, a);
}

// The cube [-1,1]^3 with 8 shared vertices (index bit 0: +x, bit 1: +y, bit 2: +z), 6 quads.
inline ON_Mesh cube() {
  ON_Mesh mesh;
  for (int i = 0; i < 8; ++i) mesh.SetVertex(i, ON_3dPoint(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
  addOutwardQuad(mesh, 0, 2, 3, 1);
  addOutwardQuad(mesh, 4, 5, 7, 6);
  addOutwardQuad(mesh, 0, 1, 5, 4);
  addOutwardQuad(mesh, 2, 6, 7, 3);
  addOutwardQuad(mesh, 0, 4, 6, 2);
  addOutwardQuad(mesh, 1, 3, 7, 5);
  return mesh;
}

// An open tube of radius 1 about the z axis from z = -1 to 1, `segments` quads around, welded
// all round: the quad from the last segment back to the first crosses u = 0.
inline ON_Mesh tube(int segments) {
  ON_Mesh mesh;
  for (int i = 0; i < segments; ++i) {
    const double a = 2.0 * 3.141592653589793 * (i + 0.5) / segments;
    mesh.SetVertex(2 * i, ON_3dPoint(std::cos(a), std::sin(a), -1.0));
    mesh.SetVertex(2 * i + 1, ON_3dPoint(std::cos(a), std::sin(a), 1.0));
  }
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % segments;
    addOutwardQuad(mesh, 2 * i, 2 * j, 2 * j + 1, 2 * i + 1);
  }
  return mesh;
}

}  // namespace rhino_on_test
