#include "sync/zarvoRhObjectHandler.h"

#include <algorithm>
#include <cstring>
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

// Whether face k is made of vertices 3k, 3k+1 and 3k+2 (its first three corners).
bool facesInVertexOrder(const ON_Mesh& mesh) {
  int first = 0;
  for (const ON_MeshFace& face : mesh.m_F) {
    if (face.vi[0] != first || face.vi[1] != first + 1 || face.vi[2] != first + 2) return false;
    first += 3;
  }
  return true;
}

const CRhRdkTexture* diffuseTexture(const CRhRdkMaterial& material) {
  return dynamic_cast<const CRhRdkTexture*>(material.GetTextureForUsage(CRhRdkMaterial::ChildSlotUsage::Diffuse));
}

}  // namespace

namespace meshsync {

bool searchMappingChannel(const CRhinoObject& object, const CRhRdkMaterial* material, ON_TextureMapping& mapping,
                          ON_MappingChannel& channel) {
  if (object.Document() == nullptr) throw std::runtime_error("Object has not been attached to document!");
  if (material == nullptr) material = object.ObjectRdkMaterial(ON_COMPONENT_INDEX(), RhinoDefaultRendererId());
  if (material == nullptr) {
    ZLOG_WARN("Curious object without material. Id:{}", textLogId(object.Id()));
    return false;
  }
  return mappingChannelOf(object, *material, mapping, channel);
}

bool mappingChannelOf(const CRhinoObject& object, const CRhRdkMaterial& material, ON_TextureMapping& mapping,
                      ON_MappingChannel& channel) {
  const CRhinoDoc* document = object.Document();
  if (document == nullptr) return false;
  const ON_UUID renderApp = RhinoApp().GetDefaultRenderApp();
  const CRhRdkTexture* texture = diffuseTexture(material);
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

Floats computeTextureCoordinates(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                                 ZarvoRhMaterialExporter& exporter) {
  enum class Source { MeshCoordinates, Wcs, WcsBox, None };
  Source source = Source::MeshCoordinates;
  const CRhRdkTexture* texture = material != nullptr ? diffuseTexture(*material) : nullptr;
  if (texture != nullptr) {
    using Mode = CRhRdkTexture::ProjectionModes;
    switch (texture->ProjectionMode()) {
      case Mode::MappingChannel: {
        // The mapping writes the mesh's own coordinates; its seam check may split vertices.
        ON_TextureMapping mapping;
        ON_MappingChannel channel;
        if (searchMappingChannel(object, material, mapping, channel)) {
          mesh.SetTextureCoordinatesEx(mapping, &channel.m_object_xform, false, true);
          const auto type = static_cast<unsigned int>(mapping.m_type);
          if (type >= 1 && type <= 9) exporter.addTextureFeature(kFeatureMappingBase + static_cast<int>(type));
        }
        break;
      }
      case Mode::Wcs:
        source = Source::Wcs;
        exporter.addTextureFeature(kFeatureWcs);
        break;
      case Mode::Emap:
        source = Source::None;
        exporter.addTextureFeature(kFeatureEmap);
        break;
      case Mode::WcsBox:
        source = Source::WcsBox;
        // The box side is picked by each vertex normal, which a mesh may arrive without.
        if (!mesh.HasVertexNormals()) mesh.ComputeVertexNormals();
        exporter.addTextureFeature(kFeatureWcsBox);
        break;
      case Mode::Screen:
        source = Source::None;
        exporter.addTextureFeature(kFeatureScreen);
        break;
      default:
        source = Source::None;
        break;
    }
  }

  // One (u, v) per vertex, written once; the renderer's v runs the other way, so every v is
  // negated as it is stored (a zero becomes -0).
  const int count = mesh.VertexCount();
  Floats uvs(2 * static_cast<std::size_t>(count));
  float* out = uvs.data();
  auto put = [&out](float u, float v) {
    *out++ = u;
    *out++ = -v;
  };
  int done = 0;
  switch (source) {
    case Source::MeshCoordinates:
      // At most one pair per vertex; vertices without one keep (0, 0).
      for (const int n = std::min(mesh.m_T.Count(), count); done < n; ++done) put(mesh.m_T[done].x, mesh.m_T[done].y);
      break;
    case Source::Wcs:
      for (; done < count; ++done) put(mesh.m_V[done].x, mesh.m_V[done].y);
      break;
    case Source::WcsBox:
      for (const int normalCount = mesh.NormalCount(); done < count; ++done) {
        const ON_3dVector normal = done < normalCount ? ON_3dVector(mesh.m_N[done]) : ON_3dVector::ZeroVector;
        const ON_3dPoint uvw = CRhRdkTexture::WcsBoxMapping(ON_3dPoint(mesh.m_V[done]), normal);
        put(static_cast<float>(uvw.x), static_cast<float>(uvw.y));
      }
      break;
    case Source::None:
      break;
  }
  for (; done < count; ++done) put(0.0f, 0.0f);
  return uvs;
}

}  // namespace meshsync

void ZarvoRhObjectHandlerMeshSync::exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh,
                                                         const CRhRdkMaterial* material, const ON_Xform& xform) {
  const meshsync::Floats uvs = meshsync::computeTextureCoordinates(object, mesh, material, exporter());
  mesh.ComputeVertexNormals();
  const double scale = units::getUnitScale();
  // The double-precision vertices where the mesh keeps them, else its floats widened: the same
  // values DoublePrecisionVertices would give, without making the mesh carry a double copy.
  const bool doubles = mesh.HasDoublePrecisionVertices();
  const int count = mesh.VertexCount();
  if (mesh.NormalCount() != count) return;

  // The factor is the determinant: negative for a mirror, which turns the normals back outwards.
  ON_Xform normalXform;
  const double factor = xform.GetSurfaceNormalXform(normalXform);

  // Each buffer is sized without being filled and then written once: for a large mesh, touching
  // fresh memory costs about as much as the arithmetic.
  meshsync::Floats positions(3 * static_cast<std::size_t>(count));
  meshsync::Floats normals(3 * static_cast<std::size_t>(count));
  auto convertPositions = [&](auto vertexAt) {
    float* out = positions.data();
    for (int i = 0; i < count; ++i, out += 3) {
      ON_3dPoint p = vertexAt(i);
      p.Transform(xform);
      out[0] = static_cast<float>(p.x * scale);
      out[1] = static_cast<float>(p.y * scale);
      out[2] = static_cast<float>(p.z * scale);
    }
  };
  if (doubles)
    convertPositions([&mesh](int i) { return mesh.m_dV[i]; });
  else
    convertPositions([single = mesh.m_V.Array()](int i) { return ON_3dPoint(single[i].x, single[i].y, single[i].z); });

  // The corners of a flat face carry one normal several times in a row (a mesh split into its
  // corners, three times for each face): a run of equal normals is converted once. Equal means
  // the same bits, so that the sign of a zero still counts.
  const ON_3fVector* source = mesh.m_N.Array();
  float* out = normals.data();
  for (int i = 0; i < count; ++i, out += 3) {
    if (i > 0 && std::memcmp(&source[i], &source[i - 1], sizeof(ON_3fVector)) == 0) {
      std::memcpy(out, out - 3, 3 * sizeof(float));
      continue;
    }
    ON_3dVector n(source[i].x, source[i].y, source[i].z);
    n.Transform(normalXform);
    if (factor != 0.0) n *= factor;
    n.Unitize();
    out[0] = static_cast<float>(n.x);
    out[1] = static_cast<float>(n.y);
    out[2] = static_cast<float>(n.z);
  }
  addTriangles(mesh, material, positions, normals, uvs);
}

void ZarvoRhObjectHandlerMeshSync::exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material) {
  const float scale = units::getUnitScale();
  const meshsync::Floats uvs = meshsync::computeTextureCoordinates(object, mesh, material, exporter());
  const int count = mesh.VertexCount();
  meshsync::Floats positions(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    positions[3 * i] = mesh.m_V[i].x * scale;
    positions[3 * i + 1] = mesh.m_V[i].y * scale;
    positions[3 * i + 2] = mesh.m_V[i].z * scale;
  }
  meshsync::Floats normals(3 * static_cast<std::size_t>(count), 0.0f);
  const int normalCount = std::min(mesh.NormalCount(), count);
  for (int i = 0; i < normalCount; ++i) {
    normals[3 * i] = mesh.m_N[i].x;
    normals[3 * i + 1] = mesh.m_N[i].y;
    normals[3 * i + 2] = mesh.m_N[i].z;
  }
  addTriangles(mesh, material, positions, normals, uvs);
}

void ZarvoRhObjectHandlerMeshSync::addTriangles(const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                                const meshsync::Floats& positions, const meshsync::Floats& normals,
                                                const meshsync::Floats& uvs) {
  const std::wstring key = exporter().getRdkMtlId(material);
  const ZarvoSessionHandle session = exporter().session();
  const std::size_t vertexCount = positions.size() / 3;
  const std::size_t faceCount = static_cast<std::size_t>(mesh.FaceCount());

  if (vertexCount == 3 * faceCount) {
    // Faces that use their vertices in order, as a mesh split into its corners usually does,
    // already have their buffers in corner order.
    if (facesInVertexOrder(mesh)) {
      MaxAddTriangles(session, key.c_str(), static_cast<std::uint32_t>(faceCount), positions.data(), normals.data(),
                      uvs.data(), 2);
      return;
    }
    meshsync::Floats cornerPositions(9 * faceCount), cornerNormals(9 * faceCount), cornerUvs(6 * faceCount);
    float* toPosition = cornerPositions.data();
    float* toNormal = cornerNormals.data();
    float* toUv = cornerUvs.data();
    for (const ON_MeshFace& face : mesh.m_F) {
      for (int c = 0; c < 3; ++c, toPosition += 3, toNormal += 3, toUv += 2) {
        const auto v = static_cast<std::size_t>(face.vi[c]);
        std::memcpy(toPosition, &positions[3 * v], 3 * sizeof(float));
        std::memcpy(toNormal, &normals[3 * v], 3 * sizeof(float));
        std::memcpy(toUv, &uvs[2 * v], 2 * sizeof(float));
      }
    }
    MaxAddTriangles(session, key.c_str(), static_cast<std::uint32_t>(faceCount), cornerPositions.data(),
                    cornerNormals.data(), cornerUvs.data(), 2);
    return;
  }
  std::vector<int, common::HugePageAllocator<int>> indices(3 * faceCount);
  int* toIndex = indices.data();
  for (const ON_MeshFace& face : mesh.m_F) {
    toIndex[0] = face.vi[0];
    toIndex[1] = face.vi[1];
    toIndex[2] = face.vi[2];
    toIndex += 3;
  }
  MaxAddIndexTriangles(session, key.c_str(), static_cast<std::uint32_t>(vertexCount), positions.data(), normals.data(),
                       uvs.data(), static_cast<std::uint32_t>(indices.size()), indices.data(), 0);
}
