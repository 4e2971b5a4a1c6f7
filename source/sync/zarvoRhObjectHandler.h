// The mesh sender: one host mesh becomes one triangle batch of the renderer's open node, with
// positions in world centimetres, unit normals and texture coordinates, under the key of the
// mesh's material.
#pragma once

#include <vector>

#include "common/zarvoHugePageAllocator.h"
#include "rhino/sdk.h"

class ZarvoRhMaterialExporter;

namespace meshsync {
// The buffers of one batch: made for each mesh and freed after the call, large ones in huge pages.
using Floats = std::vector<float, common::HugePageAllocator<float>>;
}  // namespace meshsync

class ZarvoRhObjectHandler {
 public:
  explicit ZarvoRhObjectHandler(ZarvoRhMaterialExporter& exporter) : m_exporter(exporter) {}
  virtual ~ZarvoRhObjectHandler() = default;
  ZarvoRhObjectHandler(const ZarvoRhObjectHandler&) = delete;
  ZarvoRhObjectHandler& operator=(const ZarvoRhObjectHandler&) = delete;

  // The mesh is the caller's copy and is changed here: its normals and texture coordinates are
  // rewritten, and a mapping's seam check may add vertices. The transform takes it into the world.
  virtual void exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                                     const ON_Xform& xform) = 0;
  // The same for a mesh already in world coordinates, sent with the normals it has.
  virtual void exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material) = 0;
  // Sends one batch; the buffers hold one entry per mesh vertex.
  virtual void addTriangles(const ON_Mesh& mesh, const CRhRdkMaterial* material, const meshsync::Floats& positions,
                            const meshsync::Floats& normals, const meshsync::Floats& uvs) = 0;

  ZarvoRhMaterialExporter& exporter() const { return m_exporter; }

 private:
  ZarvoRhMaterialExporter& m_exporter;
};

// The handler Tide Link sends with.
class ZarvoRhObjectHandlerMeshSync : public ZarvoRhObjectHandler {
 public:
  using ZarvoRhObjectHandler::ZarvoRhObjectHandler;

  void exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                             const ON_Xform& xform) override;
  void exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material) override;
  // A welded mesh goes out indexed, so shared vertices travel once; a mesh whose vertices are
  // already one per corner goes out as a plain triangle list.
  void addTriangles(const ON_Mesh& mesh, const CRhRdkMaterial* material, const meshsync::Floats& positions,
                    const meshsync::Floats& normals, const meshsync::Floats& uvs) override;
};

namespace meshsync {

// (u, v) per vertex, v negated for the renderer, by the projection of the material's diffuse
// texture; the mesh's own coordinates when it has no such texture. Records the projection as a
// texture feature. A mapping channel may split seam vertices, so the mesh can grow.
Floats computeTextureCoordinates(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                                 ZarvoRhMaterialExporter& exporter);

// The texture mapping and channel the diffuse texture of the material (the object's own when
// null) reads through. Throws std::runtime_error when the object is in no document.
bool searchMappingChannel(const CRhinoObject& object, const CRhRdkMaterial* material, ON_TextureMapping& mapping,
                          ON_MappingChannel& channel);
// The same for a given material, without the checks and the log line of the search: the archive
// export's mesh handler shares the lookup and logs from its own.
bool mappingChannelOf(const CRhinoObject& object, const CRhRdkMaterial& material, ON_TextureMapping& mapping,
                      ON_MappingChannel& channel);

}  // namespace meshsync
