// The mesh sender of one archive product: each mesh becomes one per-corner triangle batch of the
// product's session, in centimetres of the exported document, with the normals the mesh carries.
#pragma once

#include <vector>

#include "export/zarvoRhinoExportHandler.h"
#include "rhino/sdk.h"

class ZarvoRhinoObjectHandler : public ZarvoRhinoExportHandler {
 public:
  using ZarvoRhinoExportHandler::ZarvoRhinoExportHandler;

  // The mesh is the caller's copy: its normals and texture coordinates may be rewritten.
  virtual void exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                                     const ON_Xform& transform);
  virtual void exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material);
  // One entry per mesh vertex in each buffer; sent one entry per face corner.
  virtual void addTriangles(const ON_Mesh& mesh, const CRhRdkMaterial* material, const std::vector<float>& positions,
                            const std::vector<float>& normals, const std::vector<float>& uvs);
};

namespace archivemesh {

// The texture mapping and channel the diffuse texture of the material (the object's own when
// null) reads through, as the session's mesh sender finds them; logged from here. Throws
// std::runtime_error when the object is in no document.
bool searchMappingChannel(const CRhinoObject& object, const CRhRdkMaterial* material, ON_TextureMapping& mapping,
                          ON_MappingChannel& channel);

// (u, v) per vertex, v negated for the renderer, by the projection of the material's diffuse
// texture; the mesh's own coordinates otherwise. A mapping channel may split seam vertices.
// The box projection picks a side by each vertex normal, so the mesh must carry its normals.
std::vector<float> computeTextureCoordinates(const CRhinoObject& object, ON_Mesh& mesh,
                                             const CRhRdkMaterial* material);

}  // namespace archivemesh
