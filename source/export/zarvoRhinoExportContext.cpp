/*
 * Mirrors the document's layer table as a tree of scene nodes under one root, which the export
 * later queries by layer index or id. ByDoc and ByObjectSelection take every top-level layer and,
 * recursively, the children that CRhinoLayerNode lists for it. ByLayerSelection keeps the selected
 * layers with their descendants. Each node records its parent's layer index and a depth one more
 * than its parent's, and findSceneNode climbs those links to cut a layer down to the depth the
 * export keeps.
 */
#include "export/zarvoRhinoExportContext.h"

#include <utility>

#include "common/zarvoCommon.h"

ZarvoSceneNode::ZarvoSceneNode(const ON_UUID& id, int layerIndex, int parentIndex, std::string utf8Name, int depth)
    : layerIndex(layerIndex),
      parentIndex(parentIndex),
      utf8Name(std::move(utf8Name)),
      id(id),
      depth(depth),
      name(common::utf8ToWide(this->utf8Name)) {}

ZarvoRhinoExportContext::ZarvoRhinoExportContext(CRhinoDoc& document, const ZarvoRhinoExportSettings& settings)
    : document(&document),
      layerTable(&document.LayerTable()),
      settings(settings),
      root(std::make_shared<ZarvoSceneNode>(ON_CreateUuid(), -1, -2, std::string(), 0)) {
  switch (this->settings.mode) {
    case ExportMode::ByDoc:
    case ExportMode::ByObjectSelection:
      buildLayerTree();
      break;
    case ExportMode::ByLayerSelection:
      for (int i = 0; i < layerTable->LayerCount(); ++i)
        if ((*layerTable)[i].ParentLayer(false) == nullptr) addSelectedLayer(i, root);
      break;
  }
}

std::shared_ptr<ZarvoSceneNode> ZarvoRhinoExportContext::enter(int layerIndex, const ZarvoSceneNode& parent) {
  const CRhinoLayer& layer = (*layerTable)[layerIndex];
  const std::string name = layer.Name().IsEmpty() ? std::string() : common::wideToUtf8(layer.Name().Array());
  auto node = std::make_shared<ZarvoSceneNode>(layer.Id(), layerIndex, parent.layerIndex, name, parent.depth + 1);
  // A second entry for the same key keeps the first.
  nodesByIndex.emplace(layerIndex, node);
  nodesById.emplace(node->id, node);
  return node;
}

void ZarvoRhinoExportContext::buildLayerTree() {
  for (int i = 0; i < layerTable->LayerCount(); ++i) {
    if ((*layerTable)[i].ParentLayer(false) != nullptr) continue;
    const std::shared_ptr<ZarvoSceneNode> node = enter(i, *root);
    const std::shared_ptr<CRhinoLayerNode> layerNode = CRhinoLayerNode::Create(*layerTable, i, 0, 1, true);
    if (!layerNode) continue;
    for (int c = 0; c < layerNode->ChildCount(); ++c) addLayerSubtree(layerNode->ChildLayerIndex(c), *node);
  }
}

void ZarvoRhinoExportContext::addLayerSubtree(int layerIndex, const ZarvoSceneNode& parent) {
  const std::shared_ptr<ZarvoSceneNode> node = enter(layerIndex, parent);
  const std::shared_ptr<CRhinoLayerNode> layerNode = CRhinoLayerNode::Create(*layerTable, layerIndex, 0, 1, true);
  if (!layerNode) return;
  for (int c = 0; c < layerNode->ChildCount(); ++c) addLayerSubtree(layerNode->ChildLayerIndex(c), *node);
}

void ZarvoRhinoExportContext::addSelectedLayer(int layerIndex, const std::shared_ptr<ZarvoSceneNode>& parent) {
  std::shared_ptr<ZarvoSceneNode> below = parent;
  // A layer gets a node when it is selected or when its parent got one, so everything below a
  // selected layer comes along; a selected layer under unselected ones hangs directly from the
  // root at depth 1.
  if (settings.layers.count(layerIndex) != 0 || nodesByIndex.count(parent->layerIndex) != 0)
    below = enter(layerIndex, *parent);
  const std::shared_ptr<CRhinoLayerNode> layerNode = CRhinoLayerNode::Create(*layerTable, layerIndex, 0, 1, true);
  if (!layerNode) return;
  for (int c = 0; c < layerNode->ChildCount(); ++c) addSelectedLayer(layerNode->ChildLayerIndex(c), below);
}

std::shared_ptr<ZarvoSceneNode> ZarvoRhinoExportContext::findSceneNode(const ON_ModelComponent& layer, int depth) const {
  auto it = nodesById.find(layer.Id());
  std::shared_ptr<ZarvoSceneNode> node = it == nodesById.end() ? nullptr : it->second;
  while (node && depth < node->depth) node = nodeByIndex(node->parentIndex);
  return node;
}

std::shared_ptr<ZarvoSceneNode> ZarvoRhinoExportContext::nodeByIndex(int layerIndex) const {
  auto it = nodesByIndex.find(layerIndex);
  return it == nodesByIndex.end() ? nullptr : it->second;
}
