// Material conversion for Tide Link: each material a mesh renders with is converted into a
// ZarvoMaterialRecord and sent just before the mesh's triangles, and the last record of each
// material is kept so that triangle batches can name it by its key. The scene exporter builds on
// this class; the mesh sender reaches it for material keys, texture features and the session.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "ZarvoPlugin.h"
#include "common/zarvoMaterialRecord.h"
#include "rhino/sdk.h"
#include "sync/zarvoRhObjectHandler.h"

class ZarvoRhMaterialExporter {
 public:
  explicit ZarvoRhMaterialExporter(ZarvoSessionHandle session);
  virtual ~ZarvoRhMaterialExporter();
  ZarvoRhMaterialExporter(const ZarvoRhMaterialExporter&) = delete;
  ZarvoRhMaterialExporter& operator=(const ZarvoRhMaterialExporter&) = delete;

  // Converts, sends and remembers the material, every time it is asked: the renderer gets the
  // material again before each mesh that uses it.
  virtual void exportMaterial(const CRhRdkMaterial& material);
  virtual void convertMaterial(const CRhRdkMaterial& material, ZarvoMaterialRecord& record);
  // File and placement of one texture slot.
  virtual void convertSimulatedTexture(const CRhRdkTexture& texture, ZarvoTextureRecord& record);
  virtual void convertTexture(const ON_Texture& texture, ZarvoTextureRecord& record);
  // The per-mesh entry points: the material first, then the mesh through the object handler.
  virtual void exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                                     const ON_Xform& xform);
  virtual void exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material);

  // The key a triangle batch names its material by: "_0000" for no material, and for a material
  // that was never sent (with a warning in the log).
  std::wstring getRdkMtlId(const CRhRdkMaterial* material) const;

  void recordTextureFeatures(const ZarvoTextureRecord& record);
  void addTextureFeature(int feature) { m_textureFeatures.insert(feature); }
  void noteMappingChannels(const CRhinoObject& object);

  ZarvoSessionHandle session() const { return m_session; }
  // The handler meshes go through; the scene exporter replaces it for each full export. Until one
  // is set, a mesh-sync handler is made on first use.
  void setObjectHandler(std::unique_ptr<ZarvoRhObjectHandler> handler) { m_objectHandler = std::move(handler); }
  ZarvoRhObjectHandler& objectHandler();

  const std::map<ON_UUID, std::unique_ptr<ZarvoMaterialRecord>>& exportedMaterials() const { return m_exportedMaterials; }
  const std::set<int>& textureFeatures() const { return m_textureFeatures; }
  bool multipleMappingChannels() const { return m_multipleMappingChannels; }
  void setMultipleMappingChannels(bool on) { m_multipleMappingChannels = on; }
  // Material instance ids exportMaterial leaves out.
  std::set<ON_UUID>& skippedMaterials() { return m_skippedMaterials; }
  // Forgets every converted material and texture feature (Tide Link switched off).
  void forgetConvertedMaterials();

 protected:
  // The document texture files are simulated in and resolved against: Tide Link's is the active
  // one; an archive export resolves against the document it exports, whichever is active.
  virtual const CRhinoDoc* textureDocument() const;

 private:
  std::unique_ptr<ZarvoRhObjectHandler> m_objectHandler;
  std::set<ON_UUID> m_skippedMaterials;
  std::map<ON_UUID, std::unique_ptr<ZarvoMaterialRecord>> m_exportedMaterials;
  bool m_multipleMappingChannels = false;
  std::set<int> m_textureFeatures;
  ZarvoSessionHandle m_session;
};
