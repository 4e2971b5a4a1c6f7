// The layer table, its layers and layer nodes, and the layer manager's selection.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_array.h"
#include "rhino/on_layer.h"

class CRhinoDoc;
class CRhRdkMaterial;
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

class CRhinoLayer : public ON_Layer {
 public:
  CRhinoDoc* Document() const { return m_doc; }
  // The parent layer, null for a layer at the top level. With bRootLevelParent, the top-level
  // ancestor instead (null for a top-level layer).
  const CRhinoLayer* ParentLayer(bool bRootLevelParent = false) const;
  // The RDK material of the layer's render material, null when the layer uses the default.
  const CRhRdkMaterial* LayerRdkMaterial(const ON_UUID& renderEngineId) const;
  const CRhRdkMaterial* LayerRdkMaterial() const;

 private:
  friend class CRhinoLayerTable;
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc* m_doc = nullptr;
};

class CRhinoLayerTable {
 public:
  explicit CRhinoLayerTable(CRhinoDoc& doc) : m_doc(doc) {}
  CRhinoLayerTable(const CRhinoLayerTable&) = delete;
  CRhinoLayerTable& operator=(const CRhinoLayerTable&) = delete;

  CRhinoDoc& Document() const { return m_doc; }
  int LayerCount() const { return static_cast<int>(m_layers.size()); }
  // Indices out of range give the current layer, as the host's table does.
  const CRhinoLayer& operator[](int index) const;
  int CurrentLayerIndex() const { return m_current; }
  const CRhinoLayer& CurrentLayer() const { return (*this)[m_current]; }
  // -1 when there is no such layer.
  int FindLayerFromId(const ON_UUID& id, bool bSearchDeletedLayers = false) const;
  // A "Parent::Child" path, as the host's layer panel writes it; "/" is accepted as well.
  int FindLayerFromFullPathName(const wchar_t* path) const;
  // The layer's full path with "::" between the levels.
  ON_wString FullPathName(int index) const;
  // Direct sub-layers of the layer (-1: top-level layers), in sort order.
  void GetChildren(int index, ON_SimpleArray<int>& children) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc& m_doc;
  std::vector<std::unique_ptr<CRhinoLayer>> m_layers;
  int m_current = 0;
};

// A layer with its sub-layers, as the layer panel shows the tree.
class CRhinoLayerNode {
 public:
  // The node of the layer and its sub-layers down to `depth` levels (1: direct sub-layers only;
  // 0: none), in the table's sort order (the order the layers were made). `startDepth` and
  // `bSorted` are accepted for the host's signature; children are always sorted.
  static std::shared_ptr<CRhinoLayerNode> Create(const CRhinoLayerTable& table, int layerIndex, int startDepth,
                                                 int depth, bool bSorted);

  int LayerIndex() const { return m_layer_index; }
  int ChildCount() const { return m_child_list.Count(); }
  const CRhinoLayerNode* Child(int i) const { return m_child_list.At(i) ? m_child_list[i].get() : nullptr; }
  int ChildLayerIndex(int i) const { return Child(i) ? Child(i)->m_layer_index : -1; }

  int m_layer_index = -1;
  ON_SimpleArray<std::shared_ptr<CRhinoLayerNode>> m_child_list;
};

// The layers selected in the layer manager, in selection order; -1 (array left as it is) when
// the layer manager is not visible.
int RhinoLayerManagerSelectedLayers(CRhinoDoc& doc, ON_SimpleArray<int>& layerIndices);
