/*
 * Navigates the layer tree: parents are found by stored parent id, and children are found by
 * scanning the table for layers whose parent id matches. Full paths are built or resolved from
 * those two steps. FindLayerFromFullPathName descends from the root layers one name at a time,
 * while FullPathName climbs from a layer to its root. Every upward walk is capped at kMaxDepth. A
 * layer's render material is resolved through the document's material table and RDK document.
 */
#include "rhino/rhino_layer.h"

#include "rhino/rdk_document.h"
#include "rhino/rdk_material.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_doc.h"

namespace {
// Layer trees are shallow; a parent loop in a damaged table stops here.
constexpr int kMaxDepth = 64;

// Splits off the text before the first '/' or '::' and advances rest past that separator; a single
// ':' stays in the name. Example: "A::B/C" returns "A" and leaves "B/C"; with no separator the
// whole text is returned and rest becomes empty.
std::wstring_view trimSeparator(std::wstring_view& rest) {
  std::size_t cut = std::wstring_view::npos, skip = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == L'/') {
      cut = i, skip = 1;
      break;
    }
    if (rest[i] == L':' && i + 1 < rest.size() && rest[i + 1] == L':') {
      cut = i, skip = 2;
      break;
    }
  }
  std::wstring_view head = rest.substr(0, cut);
  rest = cut == std::wstring_view::npos ? std::wstring_view() : rest.substr(cut + skip);
  return head;
}
}  // namespace

const CRhinoLayer* CRhinoLayer::ParentLayer(bool bRootLevelParent) const {
  if (m_doc == nullptr || ON_UuidIsNil(ParentLayerId())) return nullptr;
  const CRhinoLayerTable& table = m_doc->m_layer_table;
  // Deleted parents are searched too, so a child of a deleted layer still finds its parent.
  const int parentIndex = table.FindLayerFromId(ParentLayerId(), true);
  if (parentIndex < 0) return nullptr;
  const CRhinoLayer* parent = &table[parentIndex];
  if (!bRootLevelParent) return parent;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const CRhinoLayer* up = parent->ParentLayer(false);
    if (up == nullptr) return parent;
    parent = up;
  }
  return parent;
}

// The id argument is ignored.
const CRhRdkMaterial* CRhinoLayer::LayerRdkMaterial(const ON_UUID&) const { return LayerRdkMaterial(); }

const CRhRdkMaterial* CRhinoLayer::LayerRdkMaterial() const {
  if (m_doc == nullptr || !m_doc->m_material_table.IsValidIndex(RenderMaterialIndex())) return nullptr;
  const ON_UUID id = m_doc->m_material_table[RenderMaterialIndex()].RdkMaterialInstanceId();
  return dynamic_cast<const CRhRdkMaterial*>(m_doc->RdkDocument().FindInstance(id));
}

const CRhinoLayer& CRhinoLayerTable::operator[](int index) const {
  // An out-of-range index falls back to the current layer.
  if (index < 0 || index >= LayerCount()) index = m_current;
  return *m_layers.at(static_cast<std::size_t>(index));
}

int CRhinoLayerTable::FindLayerFromId(const ON_UUID& id, bool bSearchDeletedLayers) const {
  for (int i = 0; i < LayerCount(); ++i) {
    const CRhinoLayer& layer = *m_layers[static_cast<std::size_t>(i)];
    if (layer.Id() == id && (bSearchDeletedLayers || !layer.IsDeleted())) return i;
  }
  return -1;
}

// Each segment is matched among the children of the previous match, starting from the root layers
// that GetChildren(-1) yields; an empty path returns -1.
int CRhinoLayerTable::FindLayerFromFullPathName(const wchar_t* path) const {
  if (path == nullptr) return -1;
  std::wstring_view rest(path);
  int parent = -1;
  while (!rest.empty()) {
    const std::wstring_view name = trimSeparator(rest);
    ON_SimpleArray<int> children;
    GetChildren(parent, children);
    int found = -1;
    for (int child : children)
      if ((*this)[child].Name().str() == name) {
        found = child;
        break;
      }
    if (found < 0) return -1;
    parent = found;
  }
  return parent;
}

ON_wString CRhinoLayerTable::FullPathName(int index) const {
  if (index < 0 || index >= LayerCount()) return {};
  std::wstring path = (*this)[index].Name().str();
  const CRhinoLayer* parent = (*this)[index].ParentLayer(false);
  for (int depth = 0; parent != nullptr && depth < kMaxDepth; ++depth) {
    path = parent->Name().str() + L"::" + path;
    parent = parent->ParentLayer(false);
  }
  return ON_wString(path);
}

void CRhinoLayerTable::GetChildren(int index, ON_SimpleArray<int>& children) const {
  // A negative index asks for root layers, whose parent id is nil.
  const ON_UUID parentId = index >= 0 && index < LayerCount() ? (*this)[index].Id() : ON_nil_uuid;
  if (index >= 0 && index >= LayerCount()) return;
  for (int i = 0; i < LayerCount(); ++i) {
    const CRhinoLayer& layer = *m_layers[static_cast<std::size_t>(i)];
    if (layer.IsDeleted() || i == index) continue;
    if (layer.ParentLayerId() == parentId) children.Append(i);
  }
}

std::shared_ptr<CRhinoLayerNode> CRhinoLayerNode::Create(const CRhinoLayerTable& table, int layerIndex, int, int depth,
                                                         bool) {
  auto node = std::make_shared<CRhinoLayerNode>();
  node->m_layer_index = layerIndex;
  // Zero depth or a bad index gives a leaf node; children get one level less, capped at kMaxDepth.
  if (depth <= 0 || layerIndex < 0 || layerIndex >= table.LayerCount()) return node;
  ON_SimpleArray<int> children;
  table.GetChildren(layerIndex, children);
  for (int child : children) node->m_child_list.Append(Create(table, child, 0, std::min(depth - 1, kMaxDepth), true));
  return node;
}

int RhinoLayerManagerSelectedLayers(CRhinoDoc& doc, ON_SimpleArray<int>& layerIndices) {
  // Returns -1 when the layer manager is hidden; otherwise the selection is appended and its size
  // returned.
  if (!doc.LayerManagerVisible()) return -1;
  for (int index : doc.LayerManagerSelection()) layerIndices.Append(index);
  return static_cast<int>(doc.LayerManagerSelection().size());
}
