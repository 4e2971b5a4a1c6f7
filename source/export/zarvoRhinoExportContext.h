// The shared state of one archive export: a copy of its options and the tree of scene nodes that
// mirrors the layers the export groups its products by.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "command/zarvoExportSettings.h"
#include "rhino/sdk.h"

struct ZarvoSceneNode {
  ZarvoSceneNode(const ON_UUID& id, int layerIndex, int parentIndex, std::string utf8Name, int depth);

  int layerIndex;   // -1 for the root
  int parentIndex;  // -1 directly under the root, -2 for the root
  std::string utf8Name;
  ON_UUID id;
  int depth;  // 0 for the root
  std::wstring name;
};

class ZarvoRhinoExportContext {
 public:
  ZarvoRhinoExportContext(CRhinoDoc& document, const ZarvoRhinoExportSettings& settings);

  // The layer's own scene node when it lies at `depth` or above, else its ancestor at `depth`;
  // empty when the layer is not in the tree or for depth 0.
  std::shared_ptr<ZarvoSceneNode> findSceneNode(const ON_ModelComponent& layer, int depth) const;
  std::shared_ptr<ZarvoSceneNode> nodeByIndex(int layerIndex) const;

  CRhinoDoc* document;
  const CRhinoLayerTable* layerTable;
  ZarvoRhinoExportSettings settings;
  std::shared_ptr<ZarvoSceneNode> root;
  std::map<int, std::shared_ptr<ZarvoSceneNode>> nodesByIndex;
  std::map<ON_UUID, std::shared_ptr<ZarvoSceneNode>> nodesById;

 private:
  void buildLayerTree();
  void addLayerSubtree(int layerIndex, const ZarvoSceneNode& parent);
  void addSelectedLayer(int layerIndex, const std::shared_ptr<ZarvoSceneNode>& parent);
  std::shared_ptr<ZarvoSceneNode> enter(int layerIndex, const ZarvoSceneNode& parent);
};
