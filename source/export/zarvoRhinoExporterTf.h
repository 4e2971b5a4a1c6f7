// One archive export run: the tree of export nodes (the root and one node per layer the products
// are grouped by), the task graph that writes the products on a worker pool, and the run itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/details/null_mutex.h>

#include "command/zarvoExportSettings.h"
#include "common/progressCallback.h"
#include "common/zarvoRhVisitor.h"
#include "export/zarvoExportTaskGraph.h"
#include "export/zarvoGroupNode.h"
#include "export/zarvoRhinoExportContext.h"
#include "rhino/sdk.h"

class TextureImagesLeftOut;

class ZarvoRhinoExporterTf {
 public:
  class ZarvoRhinoExporterSub;
  using Task = ZarvoExportTaskGraph::Task;
  using Meter = RhinoProgressCallbackGeneric<std::mutex>;

  // The root or one layer node. Its tasks sit between `entry` and `end` in the run's one graph:
  // its own chain (start, merged items, sub-layer modules one after another, each a module of
  // its own) and, beside the chain, its standalone product tasks.
  struct TfNode {
    explicit TfNode(std::shared_ptr<GroupNode> record) : group(std::move(record)) {}

    Task entry;
    Task end;
    Task last;
    std::mutex mutex;  // guards `products`
    std::wstring productFolder;
    std::shared_ptr<ZarvoRhinoExporterSub> exporter;  // a merged product's own exporter
    std::vector<std::shared_ptr<GroupNode>> products;  // in the order their tasks finished
    std::vector<std::shared_ptr<TfNode>> children;
    std::shared_ptr<GroupNode> group;
  };

  // How a product run ended. NothingExported: no item of the options gave a product (hidden
  // groups, objects without meshes); like Failed, the output stays as it was.
  enum class RunResult { Finished, Cancelled, Failed, NothingExported };

  explicit ZarvoRhinoExporterTf(CRhinoDoc& document);
  ~ZarvoRhinoExporterTf();
  ZarvoRhinoExporterTf(const ZarvoRhinoExporterTf&) = delete;
  ZarvoRhinoExporterTf& operator=(const ZarvoRhinoExporterTf&) = delete;

  // Builds the context and the graph of products for the options and runs it on `workers`
  // threads (0: one per hardware thread) while this thread keeps the meter moving. A task's
  // exception cancels the rest and is kept in `failure()`.
  RunResult exportProducts(const ZarvoRhinoExportSettings& settings, int workers = 0);
  std::exception_ptr failure() const { return m_failure; }

  // The whole export: the products, the preview, the group index and the archive, which replaces
  // the output only when all of it was written. Finished means the archive is there; after a
  // failure the output is as it was and the reason is in the log (and, for a product, failure()).
  RunResult exportToZarvoa(const ZarvoRhinoExportSettings& settings, int workers = 0);
  // Zips the temporary export folder into a free name beside the output, then moves it onto the
  // output. False (with the reason logged) when any step failed; the output is then untouched.
  bool compressTo(const std::wstring& outputPath);
  // The group index of the node tree, as it is written to "groupInfo.json".
  std::string groupInfoText() const;
  bool writeGroupInfo(const std::wstring& path) const;
  // The meter's range is a signed 32-bit value: a byte count above it is halved until it fits,
  // and progress is divided by the same factor. Returns {scaled total, factor}.
  static std::pair<std::uint64_t, std::uint64_t> scaleForMeter(std::uint64_t total);
  // A name beside the output that nothing used yet, made here as an empty file of this run's own
  // (exclusively: a name that is taken, even by another export at the same moment, is passed
  // over), and short enough for the file system.
  static std::filesystem::path makeTempArchivePath(const std::filesystem::path& output);
  // The longest file name, in bytes, that the file systems the archive goes to take.
  static constexpr std::size_t kMaxNameBytes = 255;
  // The stem (narrow text of the file system), cut at a whole character where it must be, so that
  // `reserved` more bytes still make a name the file system takes.
  static std::string fitStem(const std::string& stem, std::size_t reserved);

  // The folders of the path that are missing, made one by one from the outermost; returns those
  // this call made, so that a failed export can take them away again and leave the rest alone.
  // A folder that someone else makes meanwhile is used and not returned. `beforeMaking` is called
  // with each folder just before it is made.
  static std::vector<std::filesystem::path> makeMissingFolders(
      const std::filesystem::path& folder,
      const std::function<void(const std::filesystem::path&)>& beforeMaking = nullptr);
  // The export's own folder beside the output: its stem with the local time appended, made here and
  // only by this run (while the name is taken, by another export in the same second or a folder of
  // the user's, a suffix is added), the stem shortened where the name would be too long. Folders of
  // the output's path that are gone by then are made again and added to `made`. `beforeMaking` is
  // called with each folder just before it is made.
  static std::filesystem::path makeExportFolder(
      const std::filesystem::path& output, std::time_t now, std::vector<std::filesystem::path>& made,
      const std::function<void(const std::filesystem::path&)>& beforeMaking = nullptr);

  // The graph's parts, also used while it is built.
  std::shared_ptr<TfNode> makeTfNode(std::shared_ptr<GroupNode> record);
  std::shared_ptr<TfNode> getLayerNode(const CRhinoLayer& layer);
  void dispatchObject(const CRhinoObject& object);
  void dispatchDocumentObjects(CRhinoObjectIterator& iterator);
  void scheduleObject(const CRhinoObject& object);
  void scheduleInstance(const CRhinoObject& reference);
  void scheduleGroup(const CRhinoGroup& group);
  void exportObjectProduct(const CRhinoObject& object, TfNode& node, const std::wstring& folder);
  void exportInstanceProduct(const CRhinoObject& reference, TfNode& node, const std::wstring& folder);
  void exportGroupProduct(const CRhinoGroup& group, TfNode& node, const std::wstring& folder, int memberCount);
  std::wstring productFolderPath(const ON_UUID& id) const;

  // Called at the start of every item's task (product or merged) with the item's id, on the
  // worker that runs it; tests use it to meet, fail or cancel inside a run.
  using ItemHook = std::function<void(const ON_UUID& item)>;
  void setItemHook(ItemHook hook) { m_itemHook = std::move(hook); }
  // Asked on this thread between two polls of the run; true cancels it.
  using CancelQuestion = std::function<bool()>;
  void setCancelQuestion(CancelQuestion question) { m_cancelQuestion = std::move(question); }
  // Asked on this thread while the archive is written; true stops it (the export then fails).
  void setCompressionCancelQuestion(CancelQuestion question) { m_compressionCancelQuestion = std::move(question); }
  // Called with each folder of the output's path and the export's own folder just before the run
  // makes it; tests use it to play another export making or removing folders at that moment.
  using FolderHook = std::function<void(const std::filesystem::path& folder)>;
  void setFolderHook(FolderHook hook) { m_folderHook = std::move(hook); }

  std::shared_ptr<TfNode> root;
  std::map<ON_UUID, std::shared_ptr<TfNode>> layerNodes;
  std::wstring tempFolder;
  std::shared_ptr<ZarvoRhinoExportContext> context;
  CRhinoDoc* document;
  std::unique_ptr<Meter> progress;
  std::set<int> groupIndices;

  static constexpr std::chrono::milliseconds kPollInterval{67};

 private:
  void buildRoot();
  void attachToChain(TfNode& node, Task task);
  void attachProduct(TfNode& node, Task task);
  // The node an item goes to, by its layer; `fallback` is the layer of the selected object that
  // brought the item in, asked when the item's own layer has no node.
  std::shared_ptr<TfNode> itemNode(const CRhinoLayer& layer, const CRhinoLayer* fallback);
  std::shared_ptr<ZarvoRhinoExporterSub> nodeExporter(TfNode& node);
  // Walks the item as its task will, on this thread, making every mesh the task reads.
  void prepareMeshes(const CRhinoObject& item);
  std::shared_ptr<ZarvoRhinoExporterSub> makeExporter(const std::wstring& productFolder);
  void runItemHook(const ON_UUID& item) const;
  void removeTempFolder();
  // The folders made for the output, innermost first, and only when they are empty.
  void removeCreatedOutputFolders();

  std::unique_ptr<ZarvoExportTaskGraph> m_graph;
  std::exception_ptr m_failure;
  ItemHook m_itemHook;
  CancelQuestion m_cancelQuestion;
  CancelQuestion m_compressionCancelQuestion;
  FolderHook m_folderHook;
  // The folder this run made; nothing else is ever removed.
  std::filesystem::path m_createdTempFolder;
  // The output's folders that did not exist before this run, outermost first.
  std::vector<std::filesystem::path> m_createdOutputFolders;
  // Items given a task in this run's graph.
  std::size_t m_scheduledItems = 0;
  bool m_syncModeHeld = false;
  // Filled while the graph is built, only read while it runs.
  std::shared_ptr<ZarvoRhVisitor::PreparedMeshes> m_preparedMeshes;
  // Shared by the run's products: each image left out is logged once.
  std::shared_ptr<TextureImagesLeftOut> m_texturesLeftOut;
  // The record of the root's own product when items without a layer node made the root one.
  std::shared_ptr<GroupNode> m_rootProduct;
  // The selected object whose group is being scheduled, for its layer.
  std::map<int, const CRhinoLayer*> m_groupFallbackLayers;
};
