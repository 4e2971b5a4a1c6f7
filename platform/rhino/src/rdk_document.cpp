/*
 * Resolves render content, materials and texture files against open documents. Lookups scan a
 * document's top-level contents and then its children. Material ids are matched by table entry,
 * index, id and finally the default material. File lookup tries the given path, then the file name
 * in the document's folder and in a process-wide list of search folders set from outside.
 */
#include "rhino/rdk_document.h"

#include <mutex>

#include "rhino/rdk_material.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_file_utilities.h"

namespace {
// Guards gSearchFolders, which setTextureSearchFolders can replace while RhRdkFindFile reads it.
std::mutex gSearchMutex;
std::vector<std::wstring> gSearchFolders;

// Tries the path as given, then its Linux form; found is written only on success.
bool existingFile(const std::wstring& path, ON_wString& found) {
  for (const std::wstring& candidate : {path, rhino_standin::paths::toLinux(path)}) {
    if (CRhinoFileUtilities::FileExists(candidate.c_str())) {
      found = ON_wString(candidate);
      return true;
    }
  }
  return false;
}
}  // namespace

namespace rhino_standin {
void setTextureSearchFolders(std::vector<std::wstring> folders) {
  std::lock_guard lock(gSearchMutex);
  gSearchFolders = std::move(folders);
}
}  // namespace rhino_standin

const CRhRdkContent* CRhRdkContents::Content(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return m_contents[static_cast<std::size_t>(index)].get();
}

// With bRecurse the child list is searched too, but only after every top-level content.
const CRhRdkContent* CRhRdkContents::Find(const ON_UUID& instanceId, bool bRecurse) const {
  for (const auto& content : m_contents)
    if (content->InstanceId() == instanceId) return content.get();
  if (bRecurse)
    for (const auto& child : m_children)
      if (child->InstanceId() == instanceId) return child.get();
  return nullptr;
}

const CRhRdkDocument* CRhRdkDocument::Get(const CRhinoDoc& doc) { return &doc.RdkDocument(); }

// Searches both lists unconditionally and hands back shared ownership rather than a raw pointer.
std::shared_ptr<const CRhRdkContent> CRhRdkDocument::SharedContent(const ON_UUID& instanceId) const {
  for (const auto& list : {&m_contents.m_contents, &m_contents.m_children})
    for (const auto& content : *list)
      if (content->InstanceId() == instanceId) return content;
  return nullptr;
}

// Tries in turn: a table entry of this document, the entry at the material's index if its id
// agrees, a search by id, and the default material; nil when none match.
ON_UUID RhRdkMaterialInstanceId(const CRhinoDoc& doc, const ON_Material& material) {
  if (const auto* entry = dynamic_cast<const CRhinoMaterial*>(&material); entry && entry->Document() == &doc)
    return entry->RdkMaterialInstanceId();
  const CRhinoMaterialTable& table = doc.m_material_table;
  if (material.Index() >= 0 && material.Index() < table.MaterialCount() &&
      table[material.Index()].Id() == material.Id())
    return table[material.Index()].RdkMaterialInstanceId();
  if (ON_UuidIsNotNil(material.Id()))
    if (const int index = table.FindMaterial(material.Id(), false); index >= 0)
      return table[index].RdkMaterialInstanceId();
  // The plain default material (never in the table) stands for the RDK default material.
  if (material.Index() < 0 && material.Id() == table.DefaultMaterial().Id()) return uuidDefaultMaterialInstance;
  return ON_nil_uuid;
}

ON_UUID RhRdkMaterialInstanceId(const CRhinoDoc* doc, const ON_Material& material) {
  return doc ? RhRdkMaterialInstanceId(*doc, material) : ON_nil_uuid;
}

const CRhRdkContent* RhRdkFindContentInstance(const CRhinoDoc& doc, const ON_UUID& instanceId) {
  return doc.RdkDocument().Contents().Find(instanceId, true);
}

const CRhRdkContent* RhRdkFindContentInstance(const CRhinoDoc* doc, const ON_UUID& instanceId) {
  // With no document, every open document is searched.
  return doc ? RhRdkFindContentInstance(*doc, instanceId) : RhRdkFindContentInstance(instanceId);
}

const CRhRdkContent* RhRdkFindContentInstance(const ON_UUID& instanceId) {
  // The default material lives in no document, so its id is answered before any search; otherwise
  // the first document in registry order that holds the id wins.
  if (instanceId == uuidDefaultMaterialInstance) return CRhRdkMaterial::Default().get();
  for (const CRhinoDoc* doc : rhino_standin::documents())
    if (const CRhRdkContent* content = RhRdkFindContentInstance(*doc, instanceId)) return content;
  return nullptr;
}

// Empty or null paths fail at once. Only the file name part is searched for in the other folders,
// with the document's own folder first and then the configured folders in their set order.
bool RhRdkFindFile(unsigned int docSerialNumber, const wchar_t* path, ON_wString& found) {
  if (path == nullptr || *path == 0) return false;
  const std::wstring given(path);
  if (existingFile(given, found)) return true;
  const std::wstring name = rhino_standin::paths::fileName(given);
  if (name.empty()) return false;
  std::vector<std::wstring> folders;
  if (const CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(docSerialNumber)) {
    const std::wstring folder = rhino_standin::paths::folder(doc->GetPathName());
    if (!folder.empty()) folders.push_back(folder);
  }
  {
    // The folders are copied under the lock so that the file checks below run without holding it.
    std::lock_guard lock(gSearchMutex);
    folders.insert(folders.end(), gSearchFolders.begin(), gSearchFolders.end());
  }
  for (const std::wstring& folder : folders)
    if (existingFile(folder + L"/" + name, found)) return true;
  return false;
}
