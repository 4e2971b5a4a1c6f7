/*
 * Turns a Rhino object's mesh into per-corner triangle data and sends it to the exporter's session
 * under the material's id. computeTextureCoordinates derives per-vertex (u, v) pairs from the
 * diffuse texture's projection or from the mesh's own coordinates. exportTransformedMesh and
 * exportMesh build per-vertex position and normal arrays scaled by the exporter's unit scale; the
 * first also applies a transform. Both hand their arrays to addTriangles, which expands them to
 * three corners per face. The corner arrays, and the vertex arrays of the transformed path, are
 * reused per thread.
 */
#include "export/zarvoRhinoObjectHandler.h"

#include <algorithm>
#include <stdexcept>

#include "ZarvoPlugin.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "export/zarvoRhinoExporterSub.h"
#include "sync/zarvoRhObjectHandler.h"

namespace {

// Per-worker buffers for the corner arrays: products of hundreds of thousands of triangles would
// otherwise map and fault in fresh memory for every mesh, which the workers pay for together.
struct CornerBuffers {
  // Corner arrays, sized by addTriangles to 9 floats per face for positions and normals and 6 for
  // uvs.
  std::vector<float> positions, normals, uvs;
  // Per-vertex arrays filled by exportTransformedMesh. They are kept apart from the corner arrays
  // because addTriangles reads them while it writes those.
  std::vector<float> vertexPositions, vertexNormals;
};
CornerBuffers& cornerBuffers() {
  // One instance per worker thread. resize keeps the capacity, so a smaller mesh reuses memory
  // grown for a larger one.
  thread_local CornerBuffers buffers;
  return buffers;
}

std::string textLogId(const ON_UUID& id) {
  ON_TextLog log;
  log.Print(id);
  return common::wideToUtf8(log.Text().str());
}

const CRhRdkTexture* diffuseTexture(const CRhRdkMaterial& material) {
  // A diffuse child that is not a CRhRdkTexture casts to null and counts as no texture.
  return dynamic_cast<const CRhRdkTexture*>(material.GetTextureForUsage(CRhRdkMaterial::ChildSlotUsage::Diffuse));
}

}  // namespace

namespace archivemesh {

bool searchMappingChannel(const CRhinoObject& object, const CRhRdkMaterial* material, ON_TextureMapping& mapping,
                          ON_MappingChannel& channel) {
  if (object.Document() == nullptr) throw std::runtime_error("Object has not been attached to document!");
  // Falls back to the object's own material for the default renderer.
  if (material == nullptr) material = object.ObjectRdkMaterial(ON_COMPONENT_INDEX(), RhinoDefaultRendererId());
  if (material == nullptr) {
    ZLOG_WARN("Curious object without material. Id:{}", textLogId(object.Id()));
    return false;
  }
  return meshsync::mappingChannelOf(object, *material, mapping, channel);
}

std::vector<float> computeTextureCoordinates(const CRhinoObject& object, ON_Mesh& mesh,
                                             const CRhRdkMaterial* material) {
  // Zero-filled, so any vertex that no branch writes ends up with (0, 0).
  std::vector<float> uvs(2 * static_cast<std::size_t>(mesh.VertexCount()), 0.0f);
  bool useMeshCoordinates = true;
  const CRhRdkTexture* texture = material != nullptr ? diffuseTexture(*material) : nullptr;
  if (texture != nullptr) {
    using Mode = CRhRdkTexture::ProjectionModes;
    const Mode mode = texture->ProjectionMode();
    // Only the mapping channel mode, or having no texture, takes the mesh's m_T below. After
    // SetTextureCoordinatesEx, m_T holds the freshly mapped coordinates.
    useMeshCoordinates = mode == Mode::MappingChannel;
    switch (mode) {
      case Mode::MappingChannel: {
        ON_TextureMapping mapping;
        ON_MappingChannel channel;
        if (searchMappingChannel(object, material, mapping, channel)) {
          mesh.SetTextureCoordinatesEx(mapping, &channel.m_object_xform, false, true);
          // The mapping may split seam vertices, so the vector grows to the new vertex count. The
          // added entries are then filled from m_T below.
          uvs.resize(2 * static_cast<std::size_t>(mesh.VertexCount()), 0.0f);
        }
        break;
      }
      case Mode::Wcs:
        for (int i = 0; i < mesh.VertexCount(); ++i) {
          // World projection: the vertex's world x and y are used directly as u and v.
          uvs[2 * i] = mesh.m_V[i].x;
          uvs[2 * i + 1] = mesh.m_V[i].y;
        }
        break;
      case Mode::WcsBox: {
        const int normalCount = mesh.NormalCount();
        for (int i = 0; i < mesh.VertexCount(); ++i) {
          // A vertex with no normal of its own is mapped with the zero vector.
          const ON_3dVector normal = i < normalCount ? ON_3dVector(mesh.m_N[i]) : ON_3dVector::ZeroVector;
          const ON_3dPoint uvw = CRhRdkTexture::WcsBoxMapping(ON_3dPoint(mesh.m_V[i]), normal);
          uvs[2 * i] = static_cast<float>(uvw.x);
          uvs[2 * i + 1] = static_cast<float>(uvw.y);
        }
        break;
      }
      default:
        break;
    }
  }
  if (useMeshCoordinates) {
    // The min covers a mesh with fewer texture coordinates than vertices, or none. Uncovered
    // vertices keep (0, 0).
    const int count = std::min(mesh.m_T.Count(), static_cast<int>(uvs.size() / 2));
    for (int i = 0; i < count; ++i) {
      uvs[2 * i] = mesh.m_T[i].x;
      uvs[2 * i + 1] = mesh.m_T[i].y;
    }
  }
  // Negates every v, e.g. (0.25, 0.75) becomes (0.25, -0.75).
  for (std::size_t i = 1; i < uvs.size(); i += 2) uvs[i] = -uvs[i];
  return uvs;
}

}  // namespace archivemesh

void ZarvoRhinoObjectHandler::exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh,
                                                    const CRhRdkMaterial* material, const ON_Xform& transform) {
  // A mesh may come without normals; the copy gets them before anything reads them.
  if (mesh.NormalCount() != mesh.VertexCount()) mesh.ComputeVertexNormals();
  // Runs after the normals are made because box mapping reads them. The vertex count is read
  // afterwards since the mapping may add vertices.
  const std::vector<float> uvs = archivemesh::computeTextureCoordinates(object, mesh, material);
  const int count = mesh.VertexCount();
  // Reached when ComputeVertexNormals still leaves the counts different.
  if (mesh.NormalCount() != count) throw std::runtime_error("Vertex count don't match normal count!");

  const double scale = exporter->getUnitScale();
  const bool doubles = mesh.HasDoublePrecisionVertices();
  std::vector<float>& positions = cornerBuffers().vertexPositions;
  positions.resize(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Double-precision vertices are preferred when the mesh has them, so positions keep their
    // precision until the final float cast.
    ON_3dPoint p = doubles ? mesh.m_dV[i] : ON_3dPoint(mesh.m_V[i]);
    p.Transform(transform);
    positions[3 * i] = static_cast<float>(p.x * scale);
    positions[3 * i + 1] = static_cast<float>(p.y * scale);
    positions[3 * i + 2] = static_cast<float>(p.z * scale);
  }

  ON_Xform normalXform;
  // The returned factor scales each normal before Unitize. A negative factor therefore reverses
  // the normal, and a zero factor leaves it unscaled.
  const double factor = transform.GetSurfaceNormalXform(normalXform);
  std::vector<float>& normals = cornerBuffers().vertexNormals;
  normals.resize(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ON_3fVector n = mesh.m_N[i];
    n.Transform(normalXform);
    if (factor != 0.0) n = n * static_cast<float>(factor);
    n.Unitize();
    normals[3 * i] = n.x;
    normals[3 * i + 1] = n.y;
    normals[3 * i + 2] = n.z;
  }
  addTriangles(mesh, material, positions, normals, uvs);
}

void ZarvoRhinoObjectHandler::exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material) {
  // Untransformed path: the mesh's float vertices are only scaled.
  const float scale = exporter->getUnitScale();
  const std::vector<float> uvs = archivemesh::computeTextureCoordinates(object, mesh, material);
  const int count = mesh.VertexCount();
  std::vector<float> positions(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    positions[3 * i] = mesh.m_V[i].x * scale;
    positions[3 * i + 1] = mesh.m_V[i].y * scale;
    positions[3 * i + 2] = mesh.m_V[i].z * scale;
  }
  std::vector<float> normals(3 * static_cast<std::size_t>(count), 0.0f);
  // No normals are computed here. Vertices past NormalCount keep a zero normal.
  const int normalCount = std::min(mesh.NormalCount(), count);
  for (int i = 0; i < normalCount; ++i) {
    normals[3 * i] = mesh.m_N[i].x;
    normals[3 * i + 1] = mesh.m_N[i].y;
    normals[3 * i + 2] = mesh.m_N[i].z;
  }
  addTriangles(mesh, material, positions, normals, uvs);
}

void ZarvoRhinoObjectHandler::addTriangles(const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                           const std::vector<float>& positions, const std::vector<float>& normals,
                                           const std::vector<float>& uvs) {
  // Id under which the session groups these triangles by material.
  const std::wstring key = exporter->getRdkMtlId(material);
  const std::size_t faceCount = static_cast<std::size_t>(mesh.FaceCount());
  CornerBuffers& buffers = cornerBuffers();
  // Three corners per face, with three floats each.
  buffers.positions.resize(9 * faceCount);
  buffers.normals.resize(9 * faceCount);
  buffers.uvs.resize(6 * faceCount);
  float* cornerPositions = buffers.positions.data();
  float* cornerNormals = buffers.normals.data();
  float* cornerUvs = buffers.uvs.data();
  std::size_t corner = 0;
  for (const ON_MeshFace& face : mesh.m_F) {
    for (int c = 0; c < 3; ++c, ++corner) {
      // The vertex index is used unchecked. The three arrays must hold an entry for every index a
      // face refers to.
      const auto v = static_cast<std::size_t>(face.vi[c]);
      std::copy_n(&positions[3 * v], 3, &cornerPositions[3 * corner]);
      std::copy_n(&normals[3 * v], 3, &cornerNormals[3 * corner]);
      std::copy_n(&uvs[2 * v], 2, &cornerUvs[2 * corner]);
    }
  }
  // Sends faceCount triangles from the reused corner buffers. Each face contributes its first
  // three vertex indices.
  MaxAddTriangles(exporter->session, key.c_str(), static_cast<std::uint32_t>(faceCount), cornerPositions,
                  cornerNormals, cornerUvs, 2);
}
