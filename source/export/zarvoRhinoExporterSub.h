// The product exporter: one renderer session for one product of an archive export, and the
// handlers that turn objects, groups, block references and materials into that session's nodes.
#pragma once

#include <memory>
#include <string>

#include "ZarvoPlugin.h"
#include "common/zarvoRhVisitor.h"
#include "export/zarvoRhinoExporterTf.h"
#include "rhino/sdk.h"

class ZarvoRhinoObjectHandler;
class ZarvoRhinoGroupHandler;
class ZarvoRhinoInstanceHandlerImpl;
class ZarvoRhinoMtlHandler;
class TextureImagesLeftOut;

class ZarvoRhinoExporter {
 public:
  ZarvoRhinoExporter(CRhinoDoc* document, ZarvoSessionHandle session) : document(document), session(session) {}
  virtual ~ZarvoRhinoExporter() = default;
  ZarvoRhinoExporter(const ZarvoRhinoExporter&) = delete;
  ZarvoRhinoExporter& operator=(const ZarvoRhinoExporter&) = delete;

  virtual void exportObject(const CRhinoObject& object) = 0;
  virtual void exportInstance(const CRhinoObject& reference) = 0;
  virtual void exportGroup(const CRhinoGroup& group) = 0;
  virtual void exportMaterial(const CRhRdkMaterial* material) = 0;
  virtual void exportTransformedMesh(const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                     const ON_Xform& transform) = 0;
  virtual void exportMesh(const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material) = 0;
  virtual std::wstring getRdkMtlId(const CRhRdkMaterial* material) = 0;

  CRhinoDoc* document;
  ZarvoSessionHandle session;
};

class ZarvoRhinoExporterImpl : public ZarvoRhinoExporter {
 public:
  using ZarvoRhinoExporter::ZarvoRhinoExporter;

  std::shared_ptr<ZarvoRhinoObjectHandler> objectHandler;
  std::shared_ptr<ZarvoRhinoGroupHandler> groupHandler;
  std::shared_ptr<ZarvoRhinoInstanceHandlerImpl> instanceHandler;
  std::shared_ptr<ZarvoRhinoMtlHandler> materialHandler;
};

class ZarvoRhinoExporterTf::ZarvoRhinoExporterSub : public ZarvoRhinoExporterImpl {
 public:
  ZarvoRhinoExporterSub(CRhinoDoc& document, const std::wstring& productFolder);
  ~ZarvoRhinoExporterSub() override;

  void exportObject(const CRhinoObject& object) override;
  void exportInstance(const CRhinoObject& reference) override;
  void exportGroup(const CRhinoGroup& group) override;
  void exportMaterial(const CRhRdkMaterial* material) override;
  // The mesh is copied before anything changes it.
  void exportTransformedMesh(const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                             const ON_Xform& transform) override;
  void exportMesh(const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material) override;
  std::wstring getRdkMtlId(const CRhRdkMaterial* material) override;

  // One node for the object, holding its meshes.
  void exportObjectNode(const CRhinoObject& object);
  void exportGroupNode(const CRhinoGroup& group);
  // Centimetres per unit of the exported document.
  float getUnitScale() const;
  // What every walk of this product does with a mesh: a copy with its quads split goes out when
  // it has triangles.
  ZarvoRhVisitor::MeshCallback archiveMeshCallback();
  // The same for a definition's template node, which takes nothing more once a mesh of the walk
  // took its material from a reference.
  ZarvoRhVisitor::MeshCallback archiveDefinitionMeshCallback(const ZarvoRhVisitor& visitor);

  // The product's files in its folder after ExportEnd: "info.json" with the product id, the
  // session's meshes and materials. Throws when one of them is not there afterwards.
  void writeProduct(const std::wstring& folder, const ON_UUID& productId);

  ON_BoundingBox box;
  // Set by an export run: the custom render meshes it asked for before its workers started. Every
  // walk of this product then only reads meshes (see ZarvoRhVisitor::readPreparedMeshes).
  std::shared_ptr<const ZarvoRhVisitor::PreparedMeshes> preparedMeshes;
  // The texture images left out of the archive: this product's own, or shared by an export run.
  std::shared_ptr<TextureImagesLeftOut> texturesLeftOut;

 private:
  static ZarvoSessionHandle createProductSession();
  // A throw from the SDK is logged: this runs in the destructor.
  static void releaseSession(ZarvoSessionHandle session) noexcept;
  void sendMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material, const ON_Xform* transform);
};
