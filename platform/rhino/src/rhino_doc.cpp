/*
 * Keeps a global registry of documents, each with a unique runtime serial number and its own RDK
 * document. It supports lookups by serial, by object id, and of the objects on a layer or using a
 * material. The object-id index is built lazily under a lock, and the progress-meter methods
 * forward to the app tagged with the document's serial.
 */
#include "rhino/rhino_doc.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "rhino/rdk_document.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_file_utilities.h"

namespace {
std::mutex gDocsMutex;
std::vector<CRhinoDoc*>& registry() {
  static std::vector<CRhinoDoc*> docs;
  return docs;
}
// Starts at 1, so 0 can stand for "no document".
std::atomic<unsigned int> gNextSerial{1};

const ON_3dmView& emptyView() {
  static const ON_3dmView view;
  return view;
}
}  // namespace

const ON_3dmView& CRhinoDocProperties::NamedView(int index) const {
  // An out-of-range index gives a shared empty view rather than failing.
  if (index < 0 || index >= NamedViewCount()) return emptyView();
  return m_namedViews[static_cast<std::size_t>(index)];
}

int CRhinoDocProperties::FindNamedView(const wchar_t* name) const {
  for (int i = 0; i < NamedViewCount(); ++i)
    if (m_namedViews[static_cast<std::size_t>(i)].m_name == ON_wString(name)) return i;
  return -1;
}

CRhinoDoc::CRhinoDoc() : m_serial(gNextSerial++), m_rdk(std::make_unique<CRhRdkDocument>(*this)) {
  std::lock_guard lock(gDocsMutex);
  registry().push_back(this);
}

CRhinoDoc::~CRhinoDoc() {
  {
    std::lock_guard lock(gDocsMutex);
    auto& docs = registry();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
  }
  // Clears the active document so the app never keeps a pointer to a destroyed one.
  if (RhinoApp().ActiveDoc() == this) rhino_standin::setActiveDoc(nullptr);
  // Viewports point at pipelines their users own; objects point at each other: drop views first.
  m_activeView = nullptr;
  m_views.clear();
}

namespace rhino_standin {
std::vector<CRhinoDoc*> documents() {
  std::lock_guard lock(gDocsMutex);
  return registry();
}
}  // namespace rhino_standin

CRhinoDoc* CRhinoDoc::FromRuntimeSerialNumber(unsigned int serialNumber) {
  std::lock_guard lock(gDocsMutex);
  for (CRhinoDoc* doc : registry())
    if (doc->m_serial == serialNumber) return doc;
  return nullptr;
}

bool CRhinoDoc::GetPathName(ON_wString& path) const {
  path = m_path;
  // Reports whether the document has a path; path is assigned either way.
  return path.IsNotEmpty();
}

ON_wString CRhinoDoc::GetTitle() const { return ON_wString(rhino_standin::paths::fileName(m_path.str())); }

const CRhinoObject* CRhinoDoc::LookupObject(const ON_UUID& id) const {
  std::lock_guard lock(m_idIndexMutex);
  // Indexes only the objects added since the last call; m_idIndexed counts those already indexed.
  for (; m_idIndexed < m_objects.size(); ++m_idIndexed) {
    const CRhinoObject* object = m_objects[m_idIndexed].get();
    m_idIndex[object->Id()].push_back(object);
  }
  const auto found = m_idIndex.find(id);
  if (found == m_idIndex.end()) return nullptr;
  // Several objects can carry one id (a replaced object and its replacement): the live one.
  for (const CRhinoObject* object : found->second)
    if (!object->m_deleted && !object->m_purged) return object;
  return nullptr;
}

int CRhinoDoc::LookupObject(const ON_Layer& layer, ON_SimpleArray<CRhinoObject*>& objects) const {
  const int before = objects.Count();
  // A layer with no index is resolved by its id; a layer that cannot be found gives 0.
  const int index = layer.Index() >= 0 ? layer.Index() : m_layer_table.FindLayerFromId(layer.Id());
  if (index < 0) return 0;
  for (const auto& object : m_objects)
    if (object->IsActiveInDocument() && object->m_attributes.m_layer_index == index) objects.Append(object.get());
  // Returns how many objects were appended, not the array's total size.
  return objects.Count() - before;
}

int CRhinoDoc::LookupObject(const ON_Material& material, ON_SimpleArray<CRhinoObject*>& objects) const {
  const int before = objects.Count();
  const int index = material.Index() >= 0 ? material.Index() : m_material_table.FindMaterial(material.Id());
  if (index < 0) return 0;
  for (const auto& object : m_objects) {
    if (!object->IsActiveInDocument()) continue;
    const ON_3dmObjectAttributes& a = object->m_attributes;
    // Objects match by their own material index or, when they take the material from their layer,
    // by that layer's render material.
    const bool byObject = a.MaterialSource() == ON::material_from_object && a.m_material_index == index;
    const bool byLayer = a.MaterialSource() == ON::material_from_layer &&
                         m_layer_table[a.m_layer_index].RenderMaterialIndex() == index;
    if (byObject || byLayer) objects.Append(object.get());
  }
  return objects.Count() - before;
}

int CRhinoDoc::StatusBarProgressMeterStart(int lower, int upper, const wchar_t* label, bool embedLabel,
                                           bool showPercent) {
  return RhinoApp().StatusBarProgressMeterStart(m_serial, lower, upper, label, embedLabel, showPercent);
}
int CRhinoDoc::StatusBarProgressMeterPos(int position, bool absolute) {
  return RhinoApp().StatusBarProgressMeterPos(m_serial, position, absolute);
}
void CRhinoDoc::StatusBarProgressMeterEnd() { RhinoApp().StatusBarProgressMeterEnd(m_serial); }
