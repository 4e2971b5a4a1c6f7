/*
 * Decides which document objects an archive export takes and adds them to the settings record.
 * collectObjects branches on settings.mode. The whole-document and object-selection modes iterate
 * the document's objects and filter them with isExportableObject. Layer mode records the layer
 * manager's selection in settings.layers and hands a LayerSelectionWalker a LayerObjectCollector,
 * which adds the exportable objects of each layer the walk takes. Whatever path is taken, the
 * result is decided only by whether settings.objects ends up empty.
 */
#include "command/zarvoExportSelection.h"

#include <filesystem>
#include <exception>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "common/zarvoRhVisitor.h"

namespace exportselection {

bool isExportableObject(const CRhinoObject& object) {
  // A hidden or deleted object is rejected before the more costly mesh checks.
  if (!scene::isShown(object) || object.IsDeleted()) return false;
  return object.HasCustomRenderMeshes(ON::any_mesh, nullptr, nullptr, nullptr, nullptr) ||
         object.IsMeshable(ON::any_mesh);
}

bool isSelectedForExport(const CRhinoObject& object) { return object.IsSelected(true) != 0; }

Outcome collectObjects(CRhinoDoc& document, ZarvoRhinoExportSettings& settings) {
  switch (settings.mode) {
    case ExportMode::ByDoc: {
      CRhinoObjectIterator it(document, 3, 3);
      for (CRhinoObject* object = it.First(); object != nullptr; object = it.Next())
        if (isExportableObject(*object)) settings.objects.insert(object);
      break;
    }
    case ExportMode::ByLayerSelection: {
      ON_SimpleArray<int> selected;
      const int answer = RhinoLayerManagerSelectedLayers(document, selected);
      for (int i = 0; i < selected.Count(); ++i) settings.layers.insert(selected[i]);
      // The selected indices go into settings.layers before this check, so a refused call can
      // still leave layers in the record.
      if (answer == -1 || settings.layers.empty()) return Outcome::LayerManagerNotVisible;
      LayerSelectionWalker walker;
      walker.walk(document, settings, LayerObjectCollector(document, settings));
      break;
    }
    case ExportMode::ByObjectSelection: {
      // All selected objects are gathered before filtering. This tells "nothing selected" apart
      // from "selected, but none exportable".
      std::set<CRhinoObject*> gathered;
      CRhinoObjectIterator it(document, 3, 3);
      it.EnableSelectedFilter(true, true);
      for (CRhinoObject* object = it.First(); object != nullptr; object = it.Next()) gathered.insert(object);
      if (gathered.empty()) return Outcome::NothingSelected;
      for (CRhinoObject* object : gathered)
        if (isExportableObject(*object)) settings.objects.insert(object);
      break;
    }
  }
  // settings.objects is not cleared here, so anything already in it counts toward Collected.
  return settings.objects.empty() ? Outcome::NothingExportable : Outcome::Collected;
}

std::wstring proposedFileName(const CRhinoDoc& document) {
  try {
    ON_wString path;
    document.GetPathName(path);
    // A document that was never saved has no path, so no name is proposed.
    if (path.IsEmpty()) return {};
    const std::filesystem::path stem = common::fileSystemPath(path.Array()).stem();
    // For example, a document saved as chair.3dm gives "chair.zarvoa".
    return common::widePath(stem) + L".zarvoa";
  } catch (const std::exception& e) {
    ZLOG_INFO("{}", e.what());
  }
  return {};
}

}  // namespace exportselection

void LayerObjectCollector::addLayer(int layerIndex) {
  ON_SimpleArray<CRhinoObject*> onLayer;
  m_document->LookupObject(m_document->LayerTable()[layerIndex], onLayer);
  // Null entries are skipped before the exportable check dereferences them.
  for (int i = 0; i < onLayer.Count(); ++i)
    if (onLayer[i] != nullptr && exportselection::isExportableObject(*onLayer[i])) m_settings->objects.insert(onLayer[i]);
}

void LayerSelectionWalker::walk(CRhinoDoc& document, ZarvoRhinoExportSettings& settings,
                                LayerObjectCollector collector) {
  const CRhinoLayerTable& table = document.LayerTable();
  for (int i = 0; i < table.LayerCount(); ++i)
    if (table[i].ParentLayer(false) == nullptr) walkLayer(table, i, -1, 1, settings, collector);
}

void LayerSelectionWalker::walkLayer(const CRhinoLayerTable& table, int layerIndex, int parentIndex, int depth,
                                     ZarvoRhinoExportSettings& settings, LayerObjectCollector& collector) {
  const CRhinoLayer& layer = table[layerIndex];
  // A hidden layer returns before its children are visited, so a whole hidden subtree is skipped
  // even if some of its layers are selected.
  if (visibleOnly && (!layer.IsVisible() || !layer.ModelIsVisible())) return;
  if (depth > maxDepth) return;
  // A layer is taken if it is selected itself, or if includeChildren is set and its parent was
  // taken. Being taken therefore passes down the tree.
  const bool taken = settings.layers.count(layerIndex) != 0 || (includeChildren && takenLayers.count(parentIndex) != 0);
  int childDepth = depth;
  if (taken) {
    collector.addLayer(layerIndex);
    takenLayers.insert(layerIndex);
    // Depth grows only below a taken layer. For example, an untaken root passes depth 1 to its
    // children, and a taken child there passes depth 2 on to its own children. maxDepth therefore
    // limits taken levels, not tree levels.
    childDepth = depth + 1;
  }
  const std::shared_ptr<CRhinoLayerNode> node = CRhinoLayerNode::Create(table, layerIndex, 0, 1, true);
  // If no node can be made, the walk stops below this layer, but the layer itself was already
  // added.
  if (!node) return;
  for (int i = 0; i < node->ChildCount(); ++i)
    walkLayer(table, node->ChildLayerIndex(i), layerIndex, childDepth, settings, collector);
}
