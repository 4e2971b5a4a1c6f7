// Meshes: single-precision vertices (m_V) with an optional double-precision copy (m_dV) kept in
// step, faces of three or four vertex indices (a triangle repeats its third index: vi[2] ==
// vi[3]), vertex and face normals, texture coordinates and surface parameters. Every array that is
// not empty has one item per vertex (per face for face normals).
#pragma once

#include "rhino/on_array.h"
#include "rhino/on_geometry.h"
#include "rhino/on_point.h"
#include "rhino/on_uuid.h"

class ON_TextureMapping;

class ON_MeshFace {
 public:
  int vi[4] = {0, 0, 0, 0};

  bool IsTriangle() const { return vi[2] == vi[3]; }
  bool IsQuad() const { return vi[2] != vi[3]; }
  // Indices in range and the corners distinct (apart from a triangle's repeated third index).
  bool IsValid(int mesh_vertex_count) const;
  friend bool operator==(const ON_MeshFace& a, const ON_MeshFace& b) {
    return a.vi[0] == b.vi[0] && a.vi[1] == b.vi[1] && a.vi[2] == b.vi[2] && a.vi[3] == b.vi[3];
  }
};

class ON_Mesh : public ON_Geometry {
 public:
  ON_Mesh() = default;
  ON_Mesh(int initial_face_capacity, int initial_vertex_capacity, bool bHasVertexNormals,
          bool bHasTextureCoordinates);

  ON::object_type ObjectType() const override { return ON::mesh_object; }

  ON_3fPointArray m_V;
  // Double-precision vertices; in use only while its count equals m_V's.
  ON_3dPointArray m_dV;
  ON_SimpleArray<ON_MeshFace> m_F;
  ON_3fVectorArray m_N;
  ON_3fVectorArray m_FN;
  ON_2fPointArray m_T;
  ON_2dPointArray m_S;
  // The id of the mapping that produced m_T by SetTextureCoordinatesEx (nil otherwise).
  ON_UUID m_Ttag_mapping_id = ON_nil_uuid;

  int VertexCount() const { return m_V.Count(); }
  int FaceCount() const { return m_F.Count(); }
  int QuadCount() const;
  // Faces with vi[2] == vi[3].
  int TriangleCount() const;
  int NormalCount() const { return m_N.Count(); }

  bool HasVertexNormals() const { return m_N.Count() > 0 && m_N.Count() == m_V.Count(); }
  bool HasFaceNormals() const { return m_FN.Count() > 0 && m_FN.Count() == m_F.Count(); }
  bool HasTextureCoordinates() const { return m_T.Count() > 0 && m_T.Count() == m_V.Count(); }
  bool HasSurfaceParameters() const { return m_S.Count() > 0 && m_S.Count() == m_V.Count(); }
  bool HasDoublePrecisionVertices() const { return m_dV.Count() > 0 && m_dV.Count() == m_V.Count(); }

  // The double-precision vertices, made from m_V when they are missing or out of step (a
  // non-const call: readers on other threads use Vertex()).
  ON_3dPointArray& DoublePrecisionVertices();
  // The double-precision vertex when there is one, else the single-precision one.
  ON_3dPoint Vertex(int vertex_index) const;

  // Appends (index == VertexCount()) or replaces a vertex; keeps m_dV in step when present.
  bool SetVertex(int vertex_index, const ON_3dPoint& point);
  bool SetVertex(int vertex_index, const ON_3fPoint& point);
  bool SetVertexNormal(int vertex_index, const ON_3dVector& normal);
  bool SetTextureCoord(int vertex_index, double s, double t);
  // Appends (index == FaceCount()) or replaces a face.
  bool SetTriangle(int face_index, int a, int b, int c);
  bool SetQuad(int face_index, int a, int b, int c, int d);

  // Unit face normals (quads from their diagonals); false when there are no faces.
  bool ComputeFaceNormals();
  // Vertex normals: the unitized sum of the unit normals of the faces around each vertex. On
  // success m_N has one normal per vertex (zero for a vertex no face uses); without faces m_N is
  // emptied and the result is false.
  bool ComputeVertexNormals();
  void UnitizeVertexNormals();
  // Splits each quad along its shorter diagonal: the first triangle replaces the quad, the second
  // is appended after all faces. Face normals follow. False when there was no quad.
  bool ConvertQuadsToTriangles();

  // Texture coordinates from a mapping. mesh_xform (may be null) takes the mesh into the
  // mapping's world first. With bLazy, coordinates already made by this mapping are kept. With
  // bSeamCheck, a vertex whose faces need different coordinates (across the wrap of a cylinder or
  // sphere, on different sides of a box) is split: new vertices are appended with their position,
  // normal and double-precision copy, and the faces re-indexed. False when the mapping cannot be
  // evaluated; the mesh is unchanged then.
  bool SetTextureCoordinatesEx(const ON_TextureMapping& mapping, const ON_Xform* mesh_xform = nullptr,
                               bool bLazy = false, bool bSeamCheck = true);
  bool SetTextureCoordinates(const ON_TextureMapping& mapping, const ON_Xform* mesh_xform = nullptr,
                             bool bLazy = false);

  ON_BoundingBox BoundingBox() const override;
  // Vertices (with the homogeneous divide), then normals with the surface-normal transformation
  // (reversed for a mirror).
  bool Transform(const ON_Xform& xform) override;
  // Appends another mesh's vertices and faces; arrays that only one side has are dropped.
  bool Append(const ON_Mesh& other);
  bool IsValid() const override;
  void Destroy();
};
