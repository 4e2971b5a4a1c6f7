// Which objects an archive export takes: everything, the objects of the layers selected in the
// layer manager (with their shown sub-layers), or the selected objects; only objects that are
// shown and can give meshes count.
#pragma once

#include <set>
#include <string>

#include "command/zarvoExportSettings.h"
#include "rhino/sdk.h"

namespace exportselection {

// Shown, not deleted, and with render meshes or the means to make them.
bool isExportableObject(const CRhinoObject& object);
// Counts as selected the way the host's selection filter reports it, a sub-object selection
// included, so the collection and the export agree on what "selected" means.
bool isSelectedForExport(const CRhinoObject& object);

enum class Outcome {
  Collected,
  LayerManagerNotVisible,  // or no layer selected
  NothingSelected,
  NothingExportable,
};

// Fills the record's `objects` (and in layer mode its `layers`) by its mode.
Outcome collectObjects(CRhinoDoc& document, ZarvoRhinoExportSettings& settings);

// The archive name the save dialog proposes: the document's file stem with ".zarvoa", empty for
// a document that was never saved.
std::wstring proposedFileName(const CRhinoDoc& document);

// The warning is shown above this many objects.
constexpr int kLargeExportObjects = 10000;

}  // namespace exportselection

// Adds the exportable objects of each layer the walk takes.
class LayerObjectCollector {
 public:
  LayerObjectCollector(CRhinoDoc& document, ZarvoRhinoExportSettings& settings)
      : m_document(&document), m_settings(&settings) {}
  void addLayer(int layerIndex);

 private:
  CRhinoDoc* m_document;
  ZarvoRhinoExportSettings* m_settings;
};

// The walk of the layer tree in layer-selection mode: a selected, shown layer is taken with all
// its shown sub-layers; a hidden layer stops the walk below it.
class LayerSelectionWalker {
 public:
  void walk(CRhinoDoc& document, ZarvoRhinoExportSettings& settings, LayerObjectCollector collector);

  int maxDepth = 0x7fffffff;
  bool visibleOnly = true;
  bool includeChildren = true;
  std::set<int> takenLayers;

 private:
  void walkLayer(const CRhinoLayerTable& table, int layerIndex, int parentIndex, int depth,
                 ZarvoRhinoExportSettings& settings, LayerObjectCollector& collector);
};
