/*
 * Stores a mesh as parallel per-vertex arrays (float points, an optional double copy, normals,
 * texture coordinates, surface parameters) and faces of four vertex indices, a triangle repeating
 * its third. Setters append only at the end index, and the normal and texture setters pad to the
 * vertex count. Normal computation, quad splitting and texture mapping first check every face
 * index. Seamed texture mapping copies vertices so each face corner gets the coordinate it needs,
 * growing the other per-vertex arrays in step.
 */
#include "rhino/on_mesh.h"

#include <cmath>
#include <map>
#include <vector>

#include "rhino/on_texture_mapping.h"
#include "rhino/on_xform.h"

bool ON_MeshFace::IsValid(int mesh_vertex_count) const {
  for (int i : vi)
    if (i < 0 || i >= mesh_vertex_count) return false;
  // The fourth index is compared only with the first two, because a triangle stores its third
  // index twice, as SetTriangle does.
  if (vi[0] == vi[1] || vi[1] == vi[2] || vi[0] == vi[2]) return false;
  if (IsQuad() && (vi[3] == vi[0] || vi[3] == vi[1])) return false;
  return true;
}

ON_Mesh::ON_Mesh(int initial_face_capacity, int initial_vertex_capacity, bool bHasVertexNormals,
                 bool bHasTextureCoordinates) {
  const auto cap = [](int n) { return n > 0 ? static_cast<std::size_t>(n) : 0u; };
  m_F.Reserve(cap(initial_face_capacity));
  m_V.Reserve(cap(initial_vertex_capacity));
  if (bHasVertexNormals) m_N.Reserve(cap(initial_vertex_capacity));
  if (bHasTextureCoordinates) m_T.Reserve(cap(initial_vertex_capacity));
}

int ON_Mesh::QuadCount() const {
  int n = 0;
  for (const ON_MeshFace& f : m_F)
    if (f.IsQuad()) ++n;
  return n;
}

// A triangle is any face that is not a quad: 10 faces with 3 quads give 7.
int ON_Mesh::TriangleCount() const { return FaceCount() - QuadCount(); }

ON_3dPointArray& ON_Mesh::DoublePrecisionVertices() {
  // When the double copy is out of use it is refilled from the floats, one per vertex; the caller
  // gets a reference it may edit.
  if (!HasDoublePrecisionVertices()) {
    m_dV.Empty();
    m_dV.Reserve(static_cast<std::size_t>(m_V.Count()));
    for (const ON_3fPoint& p : m_V) m_dV.Append(ON_3dPoint(p));
  }
  return m_dV;
}

ON_3dPoint ON_Mesh::Vertex(int vertex_index) const {
  // Out-of-range indices give the unset point instead of failing.
  if (vertex_index < 0 || vertex_index >= m_V.Count()) return ON_3dPoint::UnsetPoint;
  return HasDoublePrecisionVertices() ? m_dV[vertex_index] : ON_3dPoint(m_V[vertex_index]);
}

bool ON_Mesh::SetVertex(int vertex_index, const ON_3dPoint& point) {
  const int count = m_V.Count();
  // An index equal to the count appends and one past it fails, so no gaps: with 5 vertices index 5
  // appends and 6 is rejected.
  if (vertex_index < 0 || vertex_index > count) return false;
  // The double copy stays in use while it is in step, so a mesh built from doubles keeps them.
  const bool doubles = m_dV.Count() == count;
  if (vertex_index == count) {
    m_V.Append(ON_3fPoint(point));
    if (doubles) m_dV.Append(point);
  } else {
    m_V[vertex_index] = ON_3fPoint(point);
    if (doubles) m_dV[vertex_index] = point;
  }
  return true;
}

// Floats go through the double path so a double copy in use gets the vertex too.
bool ON_Mesh::SetVertex(int vertex_index, const ON_3fPoint& point) { return SetVertex(vertex_index, ON_3dPoint(point)); }

bool ON_Mesh::SetVertexNormal(int vertex_index, const ON_3dVector& normal) {
  if (vertex_index < 0 || vertex_index >= m_V.Count()) return false;
  // Pads to the vertex count first, so setting normal 7 on a 10-vertex mesh without normals leaves
  // 10 entries.
  if (m_N.Count() < m_V.Count()) m_N.SetCount(m_V.Count());
  m_N[vertex_index] = ON_3fVector(normal);
  return true;
}

bool ON_Mesh::SetTextureCoord(int vertex_index, double s, double t) {
  if (vertex_index < 0 || vertex_index >= m_V.Count()) return false;
  if (m_T.Count() < m_V.Count()) m_T.SetCount(m_V.Count());
  m_T[vertex_index] = ON_2fPoint(static_cast<float>(s), static_cast<float>(t));
  return true;
}

bool ON_Mesh::SetTriangle(int face_index, int a, int b, int c) { return SetQuad(face_index, a, b, c, c); }

bool ON_Mesh::SetQuad(int face_index, int a, int b, int c, int d) {
  // Same append rule as SetVertex; indices are not checked against vertices here, IsValid and
  // facesInRange do that.
  if (face_index < 0 || face_index > m_F.Count()) return false;
  ON_MeshFace f;
  f.vi[0] = a;
  f.vi[1] = b;
  f.vi[2] = c;
  f.vi[3] = d;
  if (face_index == m_F.Count())
    m_F.Append(f);
  else
    m_F[face_index] = f;
  return true;
}

namespace {

// The unit normal of a face from its winding (a quad from its diagonals); zero when degenerate.
ON_3dVector faceNormal(const ON_Mesh& mesh, const ON_MeshFace& f) {
  const ON_3dPoint p0 = mesh.Vertex(f.vi[0]), p1 = mesh.Vertex(f.vi[1]), p2 = mesh.Vertex(f.vi[2]),
                   p3 = mesh.Vertex(f.vi[3]);
  // For a triangle (0,0,0),(1,0,0),(0,1,0): (1,0,0) x (0,1,0) = (0,0,1); a quad uses all four
  // corners through its diagonals.
  const ON_3dVector n = f.IsQuad() ? ON_CrossProduct(p2 - p0, p3 - p1) : ON_CrossProduct(p1 - p0, p2 - p0);
  return n.UnitVector();
}

int cornerCount(const ON_MeshFace& f) { return f.IsQuad() ? 4 : 3; }

bool facesInRange(const ON_Mesh& mesh) {
  for (const ON_MeshFace& f : mesh.m_F)
    for (int i : f.vi)
      if (i < 0 || i >= mesh.VertexCount()) return false;
  return true;
}

}  // namespace

bool ON_Mesh::ComputeFaceNormals() {
  // An empty or out-of-range mesh clears face normals so stale ones don't stay beside new faces.
  if (m_F.Count() == 0 || !facesInRange(*this)) {
    m_FN.Empty();
    return false;
  }
  m_FN.SetCount(m_F.Count());
  for (int i = 0; i < m_F.Count(); ++i) m_FN[i] = ON_3fVector(faceNormal(*this, m_F[i]));
  return true;
}

bool ON_Mesh::ComputeVertexNormals() {
  if (m_F.Count() == 0 || !facesInRange(*this)) {
    m_N.Empty();
    return false;
  }
  // Sums of unit face normals, so each face weighs the same whatever its area; face normals are
  // stored on the way.
  std::vector<ON_3dVector> sums(static_cast<std::size_t>(m_V.Count()));
  m_FN.SetCount(m_F.Count());
  for (int fi = 0; fi < m_F.Count(); ++fi) {
    const ON_MeshFace& f = m_F[fi];
    const ON_3dVector n = faceNormal(*this, f);
    m_FN[fi] = ON_3fVector(n);
    // cornerCount keeps a triangle's repeated third index from being counted twice.
    for (int c = 0; c < cornerCount(f); ++c) sums[static_cast<std::size_t>(f.vi[c])] += n;
  }
  m_N.SetCount(m_V.Count());
  for (int i = 0; i < m_V.Count(); ++i) {
    ON_3dVector n = sums[static_cast<std::size_t>(i)];
    // Vertices used by no face, or whose face normals cancel, get a zero normal.
    if (!n.Unitize()) n = ON_3dVector::ZeroVector;
    m_N[i] = ON_3fVector(n);
  }
  return true;
}

void ON_Mesh::UnitizeVertexNormals() {
  for (ON_3fVector& n : m_N) n.Unitize();
}

bool ON_Mesh::ConvertQuadsToTriangles() {
  if (!facesInRange(*this)) return false;
  // The count is taken before the loop so the appended triangles are not visited.
  const int count = m_F.Count();
  const bool faceNormals = HasFaceNormals();
  bool any = false;
  for (int fi = 0; fi < count; ++fi) {
    ON_MeshFace& f = m_F[fi];
    if (!f.IsQuad()) continue;
    any = true;
    const int a = f.vi[0], b = f.vi[1], c = f.vi[2], d = f.vi[3];
    ON_MeshFace second;
    // Splits along the shorter diagonal, a-c on a tie, keeping the quad's winding: with a-c 1 and
    // b-d 3 the triangles are abc and acd.
    if (Vertex(a).DistanceTo(Vertex(c)) <= Vertex(b).DistanceTo(Vertex(d))) {
      f.vi[0] = a; f.vi[1] = b; f.vi[2] = c; f.vi[3] = c;
      second.vi[0] = a; second.vi[1] = c; second.vi[2] = d; second.vi[3] = d;
    } else {
      f.vi[0] = a; f.vi[1] = b; f.vi[2] = d; f.vi[3] = d;
      second.vi[0] = b; second.vi[1] = c; second.vi[2] = d; second.vi[3] = d;
    }
    m_F.Append(second);  // may reallocate: f is not used after this
    // Both halves keep the quad's face normal so face normals stay one per face.
    if (faceNormals) m_FN.Append(m_FN[fi]);
  }
  return any;
}

bool ON_Mesh::SetTextureCoordinates(const ON_TextureMapping& mapping, const ON_Xform* mesh_xform, bool bLazy) {
  return SetTextureCoordinatesEx(mapping, mesh_xform, bLazy, true);
}

bool ON_Mesh::SetTextureCoordinatesEx(const ON_TextureMapping& mapping, const ON_Xform* mesh_xform, bool bLazy,
                                      bool bSeamCheck) {
  using T = ON_TextureMapping::TYPE;
  const int vcount = m_V.Count();
  // Lazy mode skips work when the coordinates already carry this mapping's id; a nil id never
  // counts as a match.
  if (bLazy && HasTextureCoordinates() && ON_UuidIsNotNil(mapping.Id()) && m_Ttag_mapping_id == mapping.Id())
    return true;
  if (!facesInRange(*this)) return false;

  if (mapping.m_type == T::srfp_mapping) {
    // Surface parameters when the mesher left them, else the coordinates the mesh came with.
    ON_2fPointArray t;
    if (HasSurfaceParameters()) {
      for (const ON_2dPoint& s : m_S) {
        // Each (s,t) goes through m_uvw as the point (s,t,0), keeping x and y: a uvw scaling by 2
        // maps (0.25,0.5) to (0.5,1).
        const ON_3dPoint uv = mapping.m_uvw * ON_3dPoint(s.x, s.y, 0.0);
        t.Append(ON_2fPoint(static_cast<float>(uv.x), static_cast<float>(uv.y)));
      }
    } else if (HasTextureCoordinates()) {
      for (const ON_2fPoint& s : m_T) {
        const ON_3dPoint uv = mapping.m_uvw * ON_3dPoint(s.x, s.y, 0.0);
        t.Append(ON_2fPoint(static_cast<float>(uv.x), static_cast<float>(uv.y)));
      }
    } else {
      // With neither source the mapping fails and the coordinates stay as they were.
      return false;
    }
    m_T = t;
    m_Ttag_mapping_id = mapping.Id();
    return true;
  }
  // Other mapping types are not handled and fail.
  if (mapping.m_type != T::plane_mapping && mapping.m_type != T::box_mapping &&
      mapping.m_type != T::cylinder_mapping && mapping.m_type != T::sphere_mapping && mapping.m_type != T::ocs_mapping)
    return false;

  // Points and normals into mapping space. Normals follow the winding, so a mirroring mesh
  // transformation reverses them (the sign of its determinant).
  ON_Xform pxform = mapping.m_Pxyz;
  ON_Xform nxform = mapping.m_Nxyz;
  if (mesh_xform) {
    ON_Xform n;
    const double det = mesh_xform->GetSurfaceNormalXform(n);
    if (det < 0.0)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) n.m_xform[r][c] = -n.m_xform[r][c];
    // Composed so each vertex is moved by mesh_xform before entering mapping space.
    pxform = mapping.m_Pxyz * *mesh_xform;
    nxform = mapping.m_Nxyz * n;
  }

  std::vector<ON_3dVector> normals(static_cast<std::size_t>(vcount));
  std::vector<ON_3dVector> faceNormals(static_cast<std::size_t>(m_F.Count()));
  for (int fi = 0; fi < m_F.Count(); ++fi) faceNormals[static_cast<std::size_t>(fi)] = faceNormal(*this, m_F[fi]);
  // Stored vertex normals are used as they are; otherwise unit face normals are summed and
  // unitized as in ComputeVertexNormals, without storing them.
  if (HasVertexNormals()) {
    for (int i = 0; i < vcount; ++i) normals[static_cast<std::size_t>(i)] = ON_3dVector(m_N[i]);
  } else {
    for (int fi = 0; fi < m_F.Count(); ++fi)
      for (int c = 0; c < cornerCount(m_F[fi]); ++c)
        normals[static_cast<std::size_t>(m_F[fi].vi[c])] += faceNormals[static_cast<std::size_t>(fi)];
    for (ON_3dVector& n : normals) n.Unitize();
  }

  std::vector<ON_3dPoint> points(static_cast<std::size_t>(vcount));
  std::vector<rhino_standin::MappedPoint> mapped(static_cast<std::size_t>(vcount));
  for (int i = 0; i < vcount; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    points[k] = pxform * Vertex(i);
    mapped[k] = rhino_standin::mapToSide(mapping, points[k], nxform * normals[k]);
    // A side of 0 aborts the whole mapping before any mesh array changes.
    if (mapped[k].side == 0) return false;
  }

  const auto toFloat = [&](const rhino_standin::MappedPoint& m) {
    const ON_3dPoint t = rhino_standin::layOutMappedPoint(mapping, m);
    return ON_2fPoint(static_cast<float>(t.x), static_cast<float>(t.y));
  };

  // Without a seam check, or with a seamless mapping, each vertex keeps one coordinate and no
  // vertex is added.
  if (!bSeamCheck || !mapping.HasSeams()) {
    m_T.SetCount(vcount);
    for (int i = 0; i < vcount; ++i) m_T[i] = toFloat(mapped[static_cast<std::size_t>(i)]);
    m_Ttag_mapping_id = mapping.Id();
    return true;
  }

  // Seam check: work out what each face corner needs, then give every vertex one coordinate per
  // distinct need. A box face projects all its corners on the side its own normal picks; a face
  // of a cylinder wall or sphere that straddles the wrap of u takes u past 1 on its low corners.
  std::vector<ON_MeshFace> faces(m_F.begin(), m_F.end());
  std::vector<std::vector<rhino_standin::MappedPoint>> cornerMaps(faces.size());
  const bool wraps = mapping.m_type == T::cylinder_mapping || mapping.m_type == T::sphere_mapping;
  for (std::size_t fi = 0; fi < faces.size(); ++fi) {
    const ON_MeshFace& f = faces[fi];
    auto& corners = cornerMaps[fi];
    const int n = cornerCount(f);
    const ON_3dVector fn = nxform * faceNormals[fi];
    for (int c = 0; c < n; ++c) {
      const std::size_t v = static_cast<std::size_t>(f.vi[c]);
      // Box and capped cylinder mappings pick the side from the face normal, or the vertex normal
      // on a degenerate face, so a face's corners share one side.
      if (mapping.m_type == T::box_mapping || (mapping.m_type == T::cylinder_mapping && mapping.m_bCapped))
        corners.push_back(rhino_standin::mapToSide(mapping, points[v], fn.IsZero() ? nxform * normals[v] : fn));
      else
        corners.push_back(mapped[v]);
    }
    if (wraps) {
      // Bounds start outside [0,1] so the first side-1 corner sets both. Corners at u 0.95, 0.02,
      // 0.05 span 0.93 > 0.5, so the low two become 1.02 and 1.05.
      double lo = 2.0, hi = -1.0;
      for (const auto& m : corners)
        if (m.side == 1) {
          lo = std::fmin(lo, m.u);
          hi = std::fmax(hi, m.u);
        }
      if (hi - lo > 0.5)
        for (auto& m : corners)
          if (m.side == 1 && m.u < 0.5) m.u += 1.0;
    }
  }

  const auto same = [](const rhino_standin::MappedPoint& a, const rhino_standin::MappedPoint& b) {
    // Needs match only when all four fields are exactly equal.
    return a.side == b.side && a.u == b.u && a.v == b.v && a.w == b.w;
  };
  // Per original vertex: the coordinates handed out so far and the vertex that carries each.
  std::vector<std::vector<std::pair<rhino_standin::MappedPoint, int>>> given(static_cast<std::size_t>(vcount));
  std::vector<rhino_standin::MappedPoint> finalMaps(mapped.begin(), mapped.end());
  std::vector<int> sourceOf;  // for each appended vertex, the vertex it copies
  for (std::size_t fi = 0; fi < faces.size(); ++fi) {
    ON_MeshFace& f = faces[fi];
    const int n = cornerCount(f);
    for (int c = 0; c < n; ++c) {
      const int v = f.vi[c];
      auto& list = given[static_cast<std::size_t>(v)];
      const rhino_standin::MappedPoint& need = cornerMaps[fi][static_cast<std::size_t>(c)];
      int carrier = -1;
      for (const auto& [m, index] : list)
        if (same(m, need)) carrier = index;
      if (carrier < 0) {
        // A vertex's first need reuses the vertex; each later distinct need gets a new index from
        // vcount upward in order of first use, so with vcount 100 the first copy is 100.
        if (list.empty()) {
          carrier = v;
          finalMaps[static_cast<std::size_t>(v)] = need;
        } else {
          carrier = vcount + static_cast<int>(sourceOf.size());
          sourceOf.push_back(v);
          finalMaps.push_back(need);
        }
        list.emplace_back(need, carrier);
      }
      f.vi[c] = carrier;
    }
    if (n == 3) f.vi[3] = f.vi[2];
  }

  // Grow the per-vertex arrays in step with the new vertices.
  const bool doubles = HasDoublePrecisionVertices();
  const bool vertexNormals = HasVertexNormals();
  const bool surfaceParameters = HasSurfaceParameters();
  // Copies carry their source's point, double point, normal and surface parameter; texture
  // coordinates are rewritten below.
  for (int src : sourceOf) {
    m_V.Append(m_V[src]);
    if (doubles) m_dV.Append(m_dV[src]);
    if (vertexNormals) m_N.Append(m_N[src]);
    if (surfaceParameters) m_S.Append(m_S[src]);
  }
  // Face count and order are unchanged, so face normals still line up.
  for (std::size_t fi = 0; fi < faces.size(); ++fi) m_F[static_cast<int>(fi)] = faces[fi];
  m_T.SetCount(m_V.Count());
  for (int i = 0; i < m_V.Count(); ++i) m_T[i] = toFloat(finalMaps[static_cast<std::size_t>(i)]);
  m_Ttag_mapping_id = mapping.Id();
  return true;
}

ON_BoundingBox ON_Mesh::BoundingBox() const {
  ON_BoundingBox box;
  for (int i = 0; i < m_V.Count(); ++i) box.Set(Vertex(i), true);
  return box;
}

bool ON_Mesh::Transform(const ON_Xform& xform) {
  if (!xform.IsValid()) return false;
  // Doubles are transformed and floats rederived from them so the two stay in step.
  if (HasDoublePrecisionVertices()) {
    for (int i = 0; i < m_dV.Count(); ++i) {
      m_dV[i].Transform(xform);
      m_V[i] = ON_3fPoint(m_dV[i]);
    }
  } else {
    for (ON_3fPoint& p : m_V) p.Transform(xform);
  }
  ON_Xform n;
  // Normals take the surface-normal transform, are reversed when det is negative (a mirror), and
  // are unitized since the transform may scale them.
  const double det = xform.GetSurfaceNormalXform(n);
  const auto turn = [&](ON_3fVector& v) {
    ON_3dVector d = n * ON_3dVector(v);
    if (det < 0.0) d.Reverse();
    d.Unitize();
    v = ON_3fVector(d);
  };
  for (ON_3fVector& v : m_N) turn(v);
  for (ON_3fVector& v : m_FN) turn(v);
  return true;
}

bool ON_Mesh::Append(const ON_Mesh& other) {
  const int offset = m_V.Count();
  // Each optional array survives only if both meshes have it, or this one was empty: appending a
  // mesh without normals to one with normals clears all normals.
  const bool doubles = (HasDoublePrecisionVertices() || offset == 0) && other.HasDoublePrecisionVertices();
  const bool normals = (HasVertexNormals() || offset == 0) && other.HasVertexNormals();
  const bool texture = (HasTextureCoordinates() || offset == 0) && other.HasTextureCoordinates();
  const bool faceNormals = (HasFaceNormals() || m_F.Count() == 0) && other.HasFaceNormals();
  for (int i = 0; i < other.VertexCount(); ++i) m_V.Append(other.m_V[i]);
  if (doubles) {
    for (const ON_3dPoint& p : other.m_dV) m_dV.Append(p);
  } else {
    m_dV.Empty();
  }
  if (normals) {
    for (const ON_3fVector& v : other.m_N) m_N.Append(v);
  } else {
    m_N.Empty();
  }
  if (texture) {
    for (const ON_2fPoint& t : other.m_T) m_T.Append(t);
  } else {
    m_T.Empty();
  }
  m_S.Empty();
  for (ON_MeshFace f : other.m_F) {
    // Indices shift by the old vertex count: with offset 10, face (0,1,2,2) becomes (10,11,12,12).
    for (int& i : f.vi) i += offset;
    m_F.Append(f);
  }
  if (faceNormals) {
    for (const ON_3fVector& v : other.m_FN) m_FN.Append(v);
  } else {
    m_FN.Empty();
  }
  return true;
}

bool ON_Mesh::IsValid() const {
  if (m_V.Count() == 0 || m_F.Count() == 0) return false;
  for (const ON_MeshFace& f : m_F)
    if (!f.IsValid(m_V.Count())) return false;
  // Optional arrays are either empty or one per vertex; face normals are empty or one per face.
  const auto perVertex = [&](int n) { return n == 0 || n == m_V.Count(); };
  return perVertex(m_N.Count()) && perVertex(m_T.Count()) && perVertex(m_S.Count()) &&
         (m_FN.Count() == 0 || m_FN.Count() == m_F.Count());
}

void ON_Mesh::Destroy() {
  m_V.Destroy();
  m_dV.Destroy();
  m_F.Destroy();
  m_N.Destroy();
  m_FN.Destroy();
  m_T.Destroy();
  m_S.Destroy();
  // Clearing the mapping tag keeps a later lazy SetTextureCoordinates from skipping work.
  m_Ttag_mapping_id = ON_nil_uuid;
}
