#include "export/zarvoRhinoExporterSub.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "common/zarvoScopeGuard.h"
#include "common/zarvoUnitScale.h"
#include "export/zarvoRhinoGroupHandler.h"
#include "export/zarvoRhinoMtlHandler.h"
#include "export/zarvoRhinoObjectHandler.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each worker copies its meshes into one mesh of its own, which keeps its arrays' memory from one
// mesh to the next: products on several workers otherwise fault in and give back megabytes per
// mesh, and the kernel serialises much of that. A walk sends its meshes one at a time, so the
// copy is never in use twice.
ON_Mesh& workerMeshCopy(const ON_Mesh& mesh) {
  thread_local ON_Mesh copy;
  copy = mesh;
  return copy;
}

}  // namespace

using Sub = ZarvoRhinoExporterTf::ZarvoRhinoExporterSub;

ZarvoSessionHandle Sub::createProductSession() {
  ZarvoSessionHandle session = CreateSession();
  // Without a session every call of the product would go nowhere and its files never be written.
  if (session == nullptr) throw std::runtime_error("The renderer gave no session for a product");
  return session;
}

void Sub::releaseSession(ZarvoSessionHandle session) noexcept {
  try {
    DestroySession(session);
  } catch (const std::exception& e) {
    ZLOG_ERROR("Releasing a product's renderer session failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("Releasing a product's renderer session failed with an exception of unknown type");
  }
}

Sub::ZarvoRhinoExporterSub(CRhinoDoc& document, const std::wstring& productFolder)
    : ZarvoRhinoExporterImpl(&document, createProductSession()) {
  // The destructor does not run for an object whose constructor threw: the session is let go here.
  ZarvoScopeGuard releaseOnFailure([this] { releaseSession(session); });
  ZarvoSetMaterialVersion(session, 1);
  objectHandler = std::make_shared<ZarvoRhinoObjectHandler>(this);
  groupHandler = std::make_shared<ZarvoRhinoGroupHandler>(this);
  instanceHandler = std::make_shared<ZarvoRhinoInstanceHandlerImpl>(this);
  const std::wstring textures = common::joinPathNarrow(productFolder, "textures");
  materialHandler = std::make_shared<ZarvoRhinoMtlHandlerCollectTexture>(this, textures);
  texturesLeftOut = std::make_shared<TextureImagesLeftOut>();
  releaseOnFailure.disarm();
}

Sub::~ZarvoRhinoExporterSub() {
  releaseSession(session);
  materialHandler.reset();
  instanceHandler.reset();
  groupHandler.reset();
  objectHandler.reset();
}

void Sub::exportObject(const CRhinoObject& object) {
  box.Union(object.BoundingBox());
  exportObjectNode(object);
}

void Sub::exportObjectNode(const CRhinoObject& object) {
  const std::wstring id = CRhRdkUuid(object.Id()).String(36).Array();
  MaxBeginNode(session, id.c_str(), kIdentity, true);
  {
    ZarvoRhVisitor visitor(ON::render_mesh, document);
    visitor.setMeshCallback(archiveMeshCallback());
    visitor.readPreparedMeshes(preparedMeshes.get());
    visitor.visitObject(object);
  }
  MaxEndNode(session);
}

ZarvoRhVisitor::MeshCallback Sub::archiveMeshCallback() {
  return [this](const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                const ON_Xform& transform) { exportTransformedMesh(object, mesh, material, transform); };
}

ZarvoRhVisitor::MeshCallback Sub::archiveDefinitionMeshCallback(const ZarvoRhVisitor& visitor) {
  return [this, &visitor](const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                          const ON_Xform& transform) {
    if (visitor.usesTopInstanceMaterial()) return;
    exportTransformedMesh(object, mesh, material, transform);
  };
}

void Sub::exportInstance(const CRhinoObject& reference) {
  box.Union(reference.BoundingBox());
  instanceHandler->exportInstance(reference);
}

void Sub::exportGroup(const CRhinoGroup& group) {
  ON_SimpleArray<const CRhinoObject*> members;
  group.Members(members);
  for (const CRhinoObject* member : members)
    if (member != nullptr && scene::isShown(*member) && !member->IsDeleted()) box.Union(member->BoundingBox());
  exportGroupNode(group);
}

void Sub::exportGroupNode(const CRhinoGroup& group) { groupHandler->exportGroup(group); }

void Sub::exportMaterial(const CRhRdkMaterial* material) {
  if (material != nullptr) materialHandler->exportMaterial(*material);
}

void Sub::sendMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material,
                   const ON_Xform* transform) {
  if (material != nullptr) exportMaterial(material);
  if (transform != nullptr)
    objectHandler->exportTransformedMesh(object, mesh, material, *transform);
  else
    objectHandler->exportMesh(object, mesh, material);
}

void Sub::exportTransformedMesh(const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                const ON_Xform& transform) {
  // The document's mesh is never changed: the split and everything after work on a copy.
  ON_Mesh& copy = workerMeshCopy(mesh);
  copy.ConvertQuadsToTriangles();
  if (copy.TriangleCount() == 0) return;
  sendMesh(object, copy, material, &transform);
}

void Sub::exportMesh(const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material) {
  ON_Mesh& copy = workerMeshCopy(mesh);
  copy.ConvertQuadsToTriangles();
  if (copy.TriangleCount() == 0) return;
  sendMesh(object, copy, material, nullptr);
}

std::wstring Sub::getRdkMtlId(const CRhRdkMaterial* material) { return materialHandler->getRdkMtlId(material); }

float Sub::getUnitScale() const { return units::unitScaleOf(document); }

void Sub::writeProduct(const std::wstring& folder, const ON_UUID& productId) {
  const std::filesystem::path path = common::fileSystemPath(folder);
  // A product whose files are missing must not end in an archive that looks complete.
  if (!stdpaths::makeDirExists(path)) throw std::runtime_error("Cannot create the product folder " + path.string());
  {
    const std::string info = fmt::format("{{\"productId\": \"{}\"}}", guidToString(productId));
    std::ofstream out(path / "info.json", std::ios::binary | std::ios::trunc);
    out.write(info.data(), static_cast<std::streamsize>(info.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + (path / "info.json").string());
  }
  // The SDK promises nothing by these results: whether the files are there is what counts.
  SaveToFile(session, common::joinPathNarrow(folder, "1.zarvoMesh").c_str());
  ZarvoSaveMaterialToFile(session, common::joinPathNarrow(folder, "zarvomaterial.xml").c_str());
  for (const char* name : {"info.json", "1.zarvoMesh", "zarvomaterial.xml"}) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path / name, error))
      throw std::runtime_error("The product file " + (path / name).string() + " was not written");
  }
}
