#include "export/zarvoRhinoExporterTf.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <filesystem>
#include <thread>
#include <utility>

#include "ZarvoPlugin.h"
#include "command/zarvoExportSelection.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "common/zarvoRhVisitor.h"
#include "common/zarvoScopeGuard.h"
#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoGroupHandler.h"
#include "export/zarvoRhinoMtlHandler.h"

namespace {

constexpr LANGID kChineseSimplified = 2052;

std::wstring meterText() {
  return GetSystemDefaultLangID() == kChineseSimplified ? std::wstring(L"\u6B63\u5728\u5BFC\u51FA\u7269\u4F53")
                                                        : std::wstring(L"Exporting objects...");
}

std::string textLogId(const ON_UUID& id) {
  ON_TextLog log;
  log.Print(id);
  return common::wideToUtf8(log.Text().str());
}

}  // namespace

ZarvoRhinoExporterTf::ZarvoRhinoExporterTf(CRhinoDoc& document) : document(&document) {}

std::filesystem::path ZarvoRhinoExporterTf::makeExportFolder(
    const std::filesystem::path& output, std::time_t now, std::vector<std::filesystem::path>& made,
    const std::function<void(const std::filesystem::path&)>& beforeMaking) {
  std::tm local{};
  localtime_r(&now, &local);
  const std::string stamp = fmt::format("{:%Y-%m-%d-%H-%M-%S}", local);
  const std::string stem = output.stem().native();
  // Each time the output's folder is found gone, it is made again; a bound, so that folders that
  // keep vanishing end in a failure rather than a loop.
  constexpr int kRemakes = 10;
  int remade = 0;
  for (int suffix = 0;;) {
    const std::string tail = suffix == 0 ? stamp : fmt::format("{}-{}", stamp, suffix);
    const std::filesystem::path folder = output.parent_path() / (fitStem(stem, tail.size()) + tail);
    if (beforeMaking) beforeMaking(folder);
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
    // A failed export running at the same time takes away the empty folders it made for the
    // same output, ours among them when it made them first: they are made again, now ours.
    if (error == std::errc::no_such_file_or_directory && remade++ < kRemakes) {
      for (std::filesystem::path& path : makeMissingFolders(output.parent_path(), beforeMaking))
        if (std::find(made.begin(), made.end(), path) == made.end()) made.push_back(std::move(path));
      continue;
    }
    if (error || suffix > 10000)
      throw std::filesystem::filesystem_error("Cannot create the export folder", folder, error);
    ++suffix;
  }
}

std::vector<std::filesystem::path> ZarvoRhinoExporterTf::makeMissingFolders(
    const std::filesystem::path& folder, const std::function<void(const std::filesystem::path&)>& beforeMaking) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path path = folder; !path.empty(); path = path.parent_path()) {
    std::error_code error;
    // Anything there, or a state that cannot be read, ends the walk: only missing folders are made.
    if (std::filesystem::status(path, error).type() != std::filesystem::file_type::not_found) break;
    missing.push_back(path);
    if (path == path.parent_path()) break;
  }
  std::vector<std::filesystem::path> made;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (beforeMaking) beforeMaking(*it);
    std::error_code error;
    if (std::filesystem::create_directory(*it, error)) {
      made.push_back(*it);
    } else if (error) {
      break;  // the export folder below says why
    }
    // Otherwise another export (or the user) made it since it was found missing: it is there to
    // be used, and it is not this run's to remove.
  }
  return made;
}

ZarvoRhinoExporterTf::~ZarvoRhinoExporterTf() {
  // The graph's tasks point into the nodes; it waits for any of them still running first.
  m_graph.reset();
  removeTempFolder();
  progress.reset();
  context.reset();
  tempFolder.clear();
  layerNodes.clear();
  root.reset();
}

ZarvoRhinoExporterTf::RunResult ZarvoRhinoExporterTf::exportProducts(const ZarvoRhinoExportSettings& settings,
                                                                    int workers) {
  const std::time_t now = std::time(nullptr);
  removeTempFolder();
  const std::filesystem::path output = common::fileSystemPath(settings.outputPath);
  m_scheduledItems = 0;
  m_createdOutputFolders = makeMissingFolders(output.parent_path(), m_folderHook);
  const std::filesystem::path folder = makeExportFolder(output, now, m_createdOutputFolders, m_folderHook);
  m_createdTempFolder = folder;
  tempFolder = common::widePath(folder);
  context = std::make_shared<ZarvoRhinoExportContext>(*document, settings);
  const ZarvoRhinoExportSettings& options = context->settings;
  ZLOG_INFO("ExportMode:{}, ObjectSelection:{}", options.mode, options.objects.size());

  const int syncOff = 0;
  if (!m_syncModeHeld) SetSyncMode(&syncOff);
  ZarvoScopeGuard restoreSync([this] {
    const int syncOn = 1;
    if (!m_syncModeHeld) SetSyncMode(&syncOn);
  });

  // The pool's threads run the plug-in's code: they are joined before the run returns, so none is
  // left when the host unloads the plug-in.
  tbb::task_scheduler_handle scheduler{tbb::attach{}};
  ZarvoScopeGuard joinWorkers([this, &scheduler] {
    m_graph.reset();
    if (!tbb::finalize(scheduler, std::nothrow)) ZLOG_WARN("The export's worker threads are still in use");
  });
  m_graph = std::make_unique<ZarvoExportTaskGraph>();
  m_failure = nullptr;
  m_preparedMeshes = std::make_shared<ZarvoRhVisitor::PreparedMeshes>();
  m_texturesLeftOut = std::make_shared<TextureImagesLeftOut>();
  buildRoot();

  progress = std::make_unique<Meter>(*document);
  progress->start(0, static_cast<std::uint64_t>(static_cast<std::int32_t>(options.objects.size())), meterText());
  ZarvoScopeGuard finishMeter([this] { progress->finish(); });

  switch (options.mode) {
    case ExportMode::ByDoc: {
      CRhinoObjectIterator iterator(*document, 3, 3);
      dispatchDocumentObjects(iterator);
      break;
    }
    case ExportMode::ByLayerSelection:
    case ExportMode::ByObjectSelection:
      for (CRhinoObject* object : options.objects)
        if (object != nullptr) dispatchObject(*object);
      break;
  }
  for (int index : groupIndices)
    if (const CRhinoGroup* group = document->GroupTable()[index]) scheduleGroup(*group);
  if (m_scheduledItems == 0) {
    // An archive without a product is no export: the output stays as it was.
    ZLOG_WARN("nothing was exported");
    return RunResult::NothingExported;
  }

  const int poolSize = workers > 0 ? workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<ZarvoExportTaskGraph::Run> run = m_graph->run(root->entry, poolSize);
  while (!run->waitFor(kPollInterval)) {
    progress->refresh();
    if (run->cancelRequested()) continue;
    const bool cancel = m_cancelQuestion ? m_cancelQuestion() : progress->isCancelled();
    if (cancel) run->cancel();
  }
  try {
    run->get();
  } catch (...) {
    m_failure = std::current_exception();
    return RunResult::Failed;
  }
  return run->cancelRequested() ? RunResult::Cancelled : RunResult::Finished;
}

std::shared_ptr<ZarvoRhinoExporterTf::TfNode> ZarvoRhinoExporterTf::makeTfNode(std::shared_ptr<GroupNode> record) {
  return std::make_shared<TfNode>(std::move(record));
}

void ZarvoRhinoExporterTf::buildRoot() {
  m_rootProduct.reset();
  root = makeTfNode(std::make_shared<GroupNode>(guidToString(ON_CreateId()), "Default Group", std::string()));
  const ZarvoRhinoExportSettings& options = context->settings;
  if (options.mergeIntoLayer && options.layerDepth == 0) {
    root->productFolder = tempFolder;
    root->exporter = makeExporter(root->productFolder);
  }
  TfNode* node = root.get();
  // The root's product may also be given while the graph is built (see nodeExporter), so its
  // tasks look for the exporter when they run.
  const Task start = m_graph->emplace([node] {
    if (!node->exporter) return;
    ExportStart(node->exporter->session);
    node->exporter->instanceHandler->begin();
  });
  const Task end = m_graph->emplace([this, node] {
    if (!node->exporter) return;
    node->exporter->instanceHandler->clearExportedDefinitions();
    ExportEnd(node->exporter->session);
    node->exporter->writeProduct(node->productFolder, ON_CreateId());
    node->group->box = node->exporter->box;
    node->group->updateTranslation();
    if (m_rootProduct) {
      m_rootProduct->box = node->exporter->box;
      m_rootProduct->updateTranslation();
      std::lock_guard lock(node->mutex);
      node->products.push_back(m_rootProduct);
    }
  });
  root->entry = m_graph->placeholder();
  Task(root->entry).precede(start);
  Task(start).precede(end);
  root->last = start;
  root->end = end;
}

std::shared_ptr<ZarvoRhinoExporterTf::TfNode> ZarvoRhinoExporterTf::getLayerNode(const CRhinoLayer& layer) {
  const ZarvoRhinoExportSettings& options = context->settings;
  const int wanted = options.layerDepth - (options.mergeIntoLayer ? 0 : 1);
  const std::shared_ptr<ZarvoSceneNode> scene = context->findSceneNode(layer, wanted);
  if (!scene) return root;
  if (auto it = layerNodes.find(scene->id); it != layerNodes.end()) return it->second;

  std::shared_ptr<TfNode> parent = root;
  const std::shared_ptr<ZarvoSceneNode> parentScene = context->nodeByIndex(scene->parentIndex);
  if (parentScene) parent = getLayerNode(document->LayerTable()[parentScene->layerIndex]);

  auto node = makeTfNode(std::make_shared<GroupNode>(guidToString(scene->id), scene->utf8Name,
                                                     parentScene ? guidToString(parentScene->id) : root->group->id));
  node->productFolder = productFolderPath(scene->id);
  if (options.mergeIntoLayer) node->exporter = makeExporter(node->productFolder);
  parent->children.push_back(node);

  TfNode* self = node.get();
  const Task start = m_graph->emplace([self] {
    if (!self->exporter) return;
    ExportStart(self->exporter->session);
    self->exporter->instanceHandler->begin();
  });
  const Task end = m_graph->emplace([self] {
    if (self->exporter) {
      self->exporter->instanceHandler->clearExportedDefinitions();
      ExportEnd(self->exporter->session);
      self->exporter->writeProduct(self->productFolder, ON_CreateId());
      self->group->box = self->exporter->box;
    } else {
      // Every product task of this node ran before this one.
      for (const auto& product : self->products) self->group->box.Union(product->box);
    }
    for (const auto& child : self->children) self->group->box.Union(child->group->box);
    self->group->updateTranslation();
  });
  node->entry = m_graph->placeholder();
  Task(node->entry).precede(start);
  // The module ends with its end task, so that task waits for the whole chain.
  Task(start).precede(end);
  node->last = start;
  node->end = end;

  // The node's whole graph is one step of its parent's chain: sibling layer nodes run one after
  // another, in the order they were made.
  Task(parent->last).precede(node->entry);
  Task(node->end).precede(parent->end);
  parent->last = node->end;

  layerNodes[scene->id] = node;
  return node;
}

std::shared_ptr<ZarvoRhinoExporterTf::TfNode> ZarvoRhinoExporterTf::itemNode(const CRhinoLayer& layer,
                                                                              const CRhinoLayer* fallback) {
  std::shared_ptr<TfNode> node = getLayerNode(layer);
  if (node == root && fallback != nullptr && fallback != &layer) node = getLayerNode(*fallback);
  return node;
}

std::shared_ptr<ZarvoRhinoExporterTf::ZarvoRhinoExporterSub> ZarvoRhinoExporterTf::nodeExporter(TfNode& node) {
  // Only the root can lack one here: an item whose layer has no node at all goes to the root,
  // which then becomes a product of its own, as it is with the layer structure off.
  if (!node.exporter) {
    // A product of its own under the root's group, listed in the index like any other: its id
    // names its folder and its model record, and is not the root group's id.
    const ON_UUID productId = ON_CreateId();
    node.productFolder = productFolderPath(productId);
    m_rootProduct = std::make_shared<GroupNode>(guidToString(productId), node.group->title, node.group->id);
    node.exporter = makeExporter(node.productFolder);
  }
  return node.exporter;
}

std::shared_ptr<ZarvoRhinoExporterTf::ZarvoRhinoExporterSub> ZarvoRhinoExporterTf::makeExporter(
    const std::wstring& productFolder) {
  auto exporter = std::make_shared<ZarvoRhinoExporterSub>(*document, productFolder);
  exporter->preparedMeshes = m_preparedMeshes;
  if (m_texturesLeftOut) exporter->texturesLeftOut = m_texturesLeftOut;
  return exporter;
}

void ZarvoRhinoExporterTf::attachToChain(TfNode& node, Task task) {
  ++m_scheduledItems;
  Task(node.last).precede(task);
  Task(task).precede(node.end);
  node.last = task;
}

void ZarvoRhinoExporterTf::attachProduct(TfNode& node, Task task) {
  ++m_scheduledItems;
  Task(node.entry).precede(task);
  Task(task).precede(node.end);
}

void ZarvoRhinoExporterTf::runItemHook(const ON_UUID& item) const {
  if (m_itemHook) m_itemHook(item);
}

void ZarvoRhinoExporterTf::dispatchDocumentObjects(CRhinoObjectIterator& iterator) {
  for (CRhinoObject* object = iterator.First(); object != nullptr; object = iterator.Next()) dispatchObject(*object);
}

void ZarvoRhinoExporterTf::dispatchObject(const CRhinoObject& object) {
  if (!object.HasCustomRenderMeshes(ON::any_mesh, nullptr, nullptr, nullptr, nullptr) &&
      !object.IsMeshable(ON::any_mesh))
    return;
  if (context->settings.mode == ExportMode::ByObjectSelection && !exportselection::isSelectedForExport(object)) return;
  const int topGroup = object.Attributes().TopGroup();
  if (topGroup == -1) {
    if (object.ObjectType() == ON::instance_reference)
      scheduleInstance(object);
    else
      scheduleObject(object);
    return;
  }
  const CRhinoGroup* group = document->GroupTable()[topGroup];
  if (group == nullptr || group->IsDeleted() || group->IsHidden()) return;
  groupIndices.insert(topGroup);
  // The first candidate that brought the group in lends its layer when the group's own has no node.
  m_groupFallbackLayers.emplace(topGroup, &object.ObjectLayer());
}

void ZarvoRhinoExporterTf::prepareMeshes(const CRhinoObject& item) {
  // The host's meshers and custom render mesh providers are not safe beside the workers' reads:
  // everything the item's walk will need is made here, on the UI thread, before the pool starts,
  // by the same walk (a block reference as the instance and group handlers walk it).
  ZarvoRhVisitor visitor(ON::render_mesh, document);
  visitor.prepareMeshesInto(*m_preparedMeshes);
  if (const CRhinoInstanceObject* reference = CRhinoInstanceObject::Cast(&item))
    visitor.visitInstance(*reference);
  else
    visitor.visitObject(item);
}

void ZarvoRhinoExporterTf::scheduleObject(const CRhinoObject& object) {
  const std::shared_ptr<TfNode> node = getLayerNode(object.ObjectLayer());
  prepareMeshes(object);
  const CRhinoObject* item = &object;
  if (context->settings.mergeIntoLayer) {
    auto exporter = nodeExporter(*node);
    attachToChain(*node, m_graph->emplace([this, item, exporter] {
      runItemHook(item->Id());
      exporter->exportObject(*item);
      progress->addProgress(1);
    }));
    return;
  }
  const std::wstring folder = productFolderPath(object.Id());
  TfNode* target = node.get();
  attachProduct(*node, m_graph->emplace([this, item, target, folder] {
    runItemHook(item->Id());
    exportObjectProduct(*item, *target, folder);
  }));
}

void ZarvoRhinoExporterTf::scheduleInstance(const CRhinoObject& reference) {
  const std::shared_ptr<TfNode> node = getLayerNode(reference.ObjectLayer());
  prepareMeshes(reference);
  const CRhinoObject* item = &reference;
  if (context->settings.mergeIntoLayer) {
    auto exporter = nodeExporter(*node);
    attachToChain(*node, m_graph->emplace([this, item, exporter] {
      runItemHook(item->Id());
      exporter->exportInstance(*item);
      progress->addProgress(1);
    }));
    return;
  }
  const std::wstring folder = productFolderPath(reference.Id());
  TfNode* target = node.get();
  attachProduct(*node, m_graph->emplace([this, item, target, folder] {
    runItemHook(item->Id());
    exportInstanceProduct(*item, *target, folder);
  }));
}

void ZarvoRhinoExporterTf::scheduleGroup(const CRhinoGroup& group) {
  ON_SimpleArray<const CRhinoObject*> members;
  group.Members(members);
  ON_SimpleArray<const CRhinoObject*> shown;
  scene::appendShownObjects(members, shown);
  if (shown.Count() == 0) return;
  const int memberCount = shown.Count();
  const CRhinoLayer* fallback = nullptr;
  const int index = document->GroupTable().FindGroupFromId(group.Id());
  if (auto it = m_groupFallbackLayers.find(index); it != m_groupFallbackLayers.end()) fallback = it->second;
  const std::shared_ptr<TfNode> node = itemNode(shown[0]->ObjectLayer(), fallback);
  for (const CRhinoObject* member : shown) prepareMeshes(*member);

  const CRhinoGroup* item = &group;
  if (context->settings.mergeIntoLayer) {
    auto exporter = nodeExporter(*node);
    attachToChain(*node, m_graph->emplace([this, item, exporter, memberCount] {
      runItemHook(item->Id());
      exporter->exportGroup(*item);
      progress->addProgress(memberCount);
    }));
    return;
  }
  const std::wstring folder = productFolderPath(group.Id());
  TfNode* target = node.get();
  attachProduct(*node, m_graph->emplace([this, item, target, folder, memberCount] {
    runItemHook(item->Id());
    exportGroupProduct(*item, *target, folder, memberCount);
  }));
}

namespace {

// One standalone product from start to record: the exporter (and with it the session) lives for
// this task alone.
template <typename Export>
std::shared_ptr<GroupNode> writeStandaloneProduct(CRhinoDoc& document, const std::wstring& folder, const ON_UUID& id,
                                                  const ON_wString& name, const std::string& parentId,
                                                  std::shared_ptr<const ZarvoRhVisitor::PreparedMeshes> meshes,
                                                  std::shared_ptr<TextureImagesLeftOut> texturesLeftOut, Export item) {
  ZarvoRhinoExporterTf::ZarvoRhinoExporterSub exporter(document, folder);
  exporter.preparedMeshes = std::move(meshes);
  if (texturesLeftOut) exporter.texturesLeftOut = std::move(texturesLeftOut);
  ExportStart(exporter.session);
  exporter.instanceHandler->begin();
  item(exporter);
  exporter.instanceHandler->clearExportedDefinitions();
  ExportEnd(exporter.session);
  exporter.writeProduct(folder, ON_CreateId());
  return std::make_shared<GroupNode>(guidToString(id), onStringToUtf8(name), parentId, exporter.box);
}

}  // namespace

void ZarvoRhinoExporterTf::exportObjectProduct(const CRhinoObject& object, TfNode& node, const std::wstring& folder) {
  auto record = writeStandaloneProduct(*document, folder, object.Id(), object.Name(), node.group->id,
                                       m_preparedMeshes, m_texturesLeftOut,
                                       [&object](ZarvoRhinoExporterSub& exporter) {
                                         exporter.box.Union(object.BoundingBox());
                                         exporter.exportObjectNode(object);
                                       });
  {
    std::lock_guard lock(node.mutex);
    node.products.push_back(std::move(record));
  }
  progress->addProgress(1);
}

void ZarvoRhinoExporterTf::exportInstanceProduct(const CRhinoObject& reference, TfNode& node,
                                                 const std::wstring& folder) {
  auto record = writeStandaloneProduct(*document, folder, reference.Id(), reference.Name(), node.group->id,
                                       m_preparedMeshes, m_texturesLeftOut,
                                       [&reference](ZarvoRhinoExporterSub& exporter) {
                                         exporter.box.Union(reference.BoundingBox());
                                         exporter.instanceHandler->exportInstance(reference);
                                       });
  {
    std::lock_guard lock(node.mutex);
    node.products.push_back(std::move(record));
  }
  progress->addProgress(1);
}

void ZarvoRhinoExporterTf::exportGroupProduct(const CRhinoGroup& group, TfNode& node, const std::wstring& folder,
                                              int memberCount) {
  auto record = writeStandaloneProduct(*document, folder, group.Id(), group.Name(), node.group->id,
                                       m_preparedMeshes, m_texturesLeftOut,
                                       [&group](ZarvoRhinoExporterSub& exporter) {
                                         ON_SimpleArray<const CRhinoObject*> members;
                                         group.Members(members);
                                         for (const CRhinoObject* member : members)
                                           if (member != nullptr && scene::isShown(*member) && !member->IsDeleted())
                                             exporter.box.Union(member->BoundingBox());
                                         exporter.exportGroupNode(group);
                                       });
  {
    std::lock_guard lock(node.mutex);
    node.products.push_back(std::move(record));
  }
  progress->addProgress(memberCount);
}

std::wstring ZarvoRhinoExporterTf::productFolderPath(const ON_UUID& id) const {
  return common::joinPathNarrow(tempFolder, textLogId(id));
}
