#include "sync/zarvoRhObjectHandler.h"

#include <algorithm>
#include <stdexcept>

#include "ZarvoPlugin.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoUnitScale.h"
#include "sync/zarvoRhMaterialExporter.h"

namespace {

// Texture features by projection (the statistics name them).
constexpr int kFeatureWcs = 3;
constexpr int kFeatureEmap = 4;
constexpr int kFeatureWcsBox = 5;
constexpr int kFeatureScreen = 6;
// Mapping types 1..9 through a mapping channel are features 7..15.
constexpr int kFeatureMappingBase = 6;

std::string textLogId(const ON_UUID& id) {
  ON_TextLog log;
  log.Print(id);
  return common::wideToUtf8(log.Text().str());
}

const CRhRdkTexture* diffuseTexture(const CRhRdkMaterial& material) {
  return dynamic_cast<const CRhRdkTexture*>(material.GetTextureForUsage(CRhRdkMaterial::ChildSlotUsage::Diffuse));
}

}  // namespace

namespace meshsync {

bool searchMappingChannel(const CRhinoObject& object, const CRhRdkMaterial* material, ON_TextureMapping& mapping,
                          ON_MappingChannel& channel) {
  const CRhinoDoc* document = object.Document();
  if (document == nullptr) throw std::runtime_error("Object has not been attached to document!");
  const ON_UUID renderApp = RhinoApp().GetDefaultRenderApp();
  if (material == nullptr) material = object.ObjectRdkMaterial(ON_COMPONENT_INDEX(), RhinoDefaultRendererId());
  if (material == nullptr) {
    ZLOG_WARN("Curious object without material. Id:{}", textLogId(object.Id()));
    return false;
  }
  const CRhRdkTexture* texture = diffuseTexture(*material);
  if (texture == nullptr) return false;

  const ON_ObjectRenderingAttributes& rendering = object.Attributes().m_rendering_attributes;
  const ON_MappingRef* mappingRef = rendering.MappingRef(renderApp);
  const ON_MappingChannel* found = rendering.MappingChannel(renderApp, texture->MappingChannel());
  if (found == nullptr && mappingRef != nullptr) {
    for (const ON_MappingChannel& candidate : mappingRef->m_mapping_channels) {
      if (candidate.m_mapping_channel_id == texture->MappingChannel()) {
        found = &candidate;
        break;
      }
    }
  }
  const CRhinoTextureMappingTable& mappings = document->TextureMappingTable();
  auto take = [&](const ON_MappingChannel& candidate) {
    const int index = mappings.FindTextureMapping(candidate.m_mapping_id, true);
    if (index < 0) return false;
    mapping = mappings[index];
    channel = candidate;
    return true;
  };
  if (found != nullptr && take(*found)) return true;
  // The texture's own channel names no mapping the document knows: any channel that does will do.
  if (mappingRef != nullptr) {
    for (const ON_MappingChannel& candidate : mappingRef->m_mapping_channels) {
      if (take(candidate)) return true;
    }
  }
  return false;
}

std::vector<float> computeTextureCoordinates(const CRhinoObject& object, ON_Mesh& mesh,
                                             const CRhRdkMaterial* material, ZarvoRhMaterialExporter& exporter) {
  std::vector<float> uvs(2 * static_cast<std::size_t>(mesh.VertexCount()), 0.0f);
  bool useMeshCoordinates = true;
  const CRhRdkTexture* texture = material != nullptr ? diffuseTexture(*material) : nullptr;
  if (texture != nullptr) {
    using Mode = CRhRdkTexture::ProjectionModes;
    const Mode mode = texture->ProjectionMode();
    useMeshCoordinates = mode == Mode::MappingChannel;
    switch (mode) {
      case Mode::MappingChannel: {
        ON_TextureMapping mapping;
        ON_MappingChannel channel;
        if (searchMappingChannel(object, material, mapping, channel)) {
          mesh.SetTextureCoordinatesEx(mapping, &channel.m_object_xform, false, true);
          // The seam check may have split vertices.
          uvs.resize(2 * static_cast<std::size_t>(mesh.VertexCount()), 0.0f);
          const auto type = static_cast<unsigned int>(mapping.m_type);
          if (type >= 1 && type <= 9) exporter.addTextureFeature(kFeatureMappingBase + static_cast<int>(type));
        }
        break;
      }
      case Mode::Wcs:
        for (int i = 0; i < mesh.VertexCount(); ++i) {
          uvs[2 * i] = mesh.m_V[i].x;
          uvs[2 * i + 1] = mesh.m_V[i].y;
        }
        exporter.addTextureFeature(kFeatureWcs);
        break;
      case Mode::Emap:
        exporter.addTextureFeature(kFeatureEmap);
        break;
      case Mode::WcsBox: {
        // The box side is picked by each vertex normal, which a mesh may arrive without.
        if (!mesh.HasVertexNormals()) mesh.ComputeVertexNormals();
        const int normalCount = mesh.NormalCount();
        for (int i = 0; i < mesh.VertexCount(); ++i) {
          const ON_3dVector normal = i < normalCount ? ON_3dVector(mesh.m_N[i]) : ON_3dVector::ZeroVector;
          const ON_3dPoint uvw = CRhRdkTexture::WcsBoxMapping(ON_3dPoint(mesh.m_V[i]), normal);
          uvs[2 * i] = static_cast<float>(uvw.x);
          uvs[2 * i + 1] = static_cast<float>(uvw.y);
        }
        exporter.addTextureFeature(kFeatureWcsBox);
        break;
      }
      case Mode::Screen:
        exporter.addTextureFeature(kFeatureScreen);
        break;
      default:
        break;
    }
  }
  if (useMeshCoordinates) {
    const int count = std::min(mesh.m_T.Count(), static_cast<int>(uvs.size() / 2));
    for (int i = 0; i < count; ++i) {
      uvs[2 * i] = mesh.m_T[i].x;
      uvs[2 * i + 1] = mesh.m_T[i].y;
    }
  }
  // The renderer's v runs the other way.
  for (std::size_t i = 1; i < uvs.size(); i += 2) uvs[i] = -uvs[i];
  return uvs;
}

}  // namespace meshsync

void ZarvoRhObjectHandlerMeshSync::exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh,
                                                         const CRhRdkMaterial* material, const ON_Xform& xform) {
  const std::vector<float> uvs = meshsync::computeTextureCoordinates(object, mesh, material, exporter());
  mesh.ComputeVertexNormals();
  const double scale = units::getUnitScale();
  // The double-precision vertices where the mesh keeps them, else its floats widened: the same
  // values DoublePrecisionVertices would give, without making the mesh carry a double copy.
  const bool doubles = mesh.HasDoublePrecisionVertices();
  const int count = mesh.VertexCount();
  if (mesh.NormalCount() != count) return;

  std::vector<float> positions(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ON_3dPoint p = doubles ? mesh.m_dV[i] : ON_3dPoint(mesh.m_V[i]);
    p.Transform(xform);
    positions[3 * i] = static_cast<float>(p.x * scale);
    positions[3 * i + 1] = static_cast<float>(p.y * scale);
    positions[3 * i + 2] = static_cast<float>(p.z * scale);
  }

  // The factor is the determinant: negative for a mirror, which turns the normals back outwards.
  ON_Xform normalXform;
  const double factor = xform.GetSurfaceNormalXform(normalXform);
  std::vector<float> normals(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ON_3dVector n(mesh.m_N[i]);
    n.Transform(normalXform);
    if (factor != 0.0) n *= factor;
    n.Unitize();
    normals[3 * i] = static_cast<float>(n.x);
    normals[3 * i + 1] = static_cast<float>(n.y);
    normals[3 * i + 2] = static_cast<float>(n.z);
  }
  addTriangles(mesh, material, positions, normals, uvs);
}

void ZarvoRhObjectHandlerMeshSync::exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material) {
  const float scale = units::getUnitScale();
  const std::vector<float> uvs = meshsync::computeTextureCoordinates(object, mesh, material, exporter());
  const int count = mesh.VertexCount();
  std::vector<float> positions(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    positions[3 * i] = mesh.m_V[i].x * scale;
    positions[3 * i + 1] = mesh.m_V[i].y * scale;
    positions[3 * i + 2] = mesh.m_V[i].z * scale;
  }
  std::vector<float> normals(3 * static_cast<std::size_t>(count), 0.0f);
  const int normalCount = std::min(mesh.NormalCount(), count);
  for (int i = 0; i < normalCount; ++i) {
    normals[3 * i] = mesh.m_N[i].x;
    normals[3 * i + 1] = mesh.m_N[i].y;
    normals[3 * i + 2] = mesh.m_N[i].z;
  }
  addTriangles(mesh, material, positions, normals, uvs);
}

void ZarvoRhObjectHandlerMeshSync::addTriangles(const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                                const std::vector<float>& positions, const std::vector<float>& normals,
                                                const std::vector<float>& uvs) {
  const std::wstring key = exporter().getRdkMtlId(material);
  const ZarvoSessionHandle session = exporter().session();
  const std::size_t vertexCount = positions.size() / 3;
  const std::size_t faceCount = static_cast<std::size_t>(mesh.FaceCount());

  if (vertexCount == 3 * faceCount) {
    std::vector<float> cornerPositions(9 * faceCount);
    std::vector<float> cornerNormals(9 * faceCount);
    std::vector<float> cornerUvs(6 * faceCount);
    std::size_t corner = 0;
    for (const ON_MeshFace& face : mesh.m_F) {
      for (int c = 0; c < 3; ++c, ++corner) {
        const auto v = static_cast<std::size_t>(face.vi[c]);
        std::copy_n(&positions[3 * v], 3, &cornerPositions[3 * corner]);
        std::copy_n(&normals[3 * v], 3, &cornerNormals[3 * corner]);
        std::copy_n(&uvs[2 * v], 2, &cornerUvs[2 * corner]);
      }
    }
    MaxAddTriangles(session, key.c_str(), static_cast<std::uint32_t>(faceCount), cornerPositions.data(),
                    cornerNormals.data(), cornerUvs.data(), 2);
    return;
  }
  std::vector<int> indices(3 * faceCount);
  std::size_t next = 0;
  for (const ON_MeshFace& face : mesh.m_F) {
    indices[next++] = face.vi[0];
    indices[next++] = face.vi[1];
    indices[next++] = face.vi[2];
  }
  MaxAddIndexTriangles(session, key.c_str(), static_cast<std::uint32_t>(vertexCount), positions.data(), normals.data(),
                       uvs.data(), static_cast<std::uint32_t>(indices.size()), indices.data(), 0);
}
