// The shape of the export's task graph for each layer-structure choice, run with one worker and
// with eight: which products exist, which orders hold, what runs at the same time, and how a
// cancel and a failing product end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <oneapi/tbb/task.h>

#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoExporterTf.h"
#include "exportTestSupport.h"

namespace {

using export_test::bySession;
using export_test::idText;
using export_test::takeTrace;
using RunResult = ZarvoRhinoExporterTf::RunResult;

// Threads that must all be inside their tasks at once; a wait gives up only when the run is
// already broken, and says so.
class Meeting {
 public:
  explicit Meeting(int parties) : m_parties(parties) {}
  void arrive() {
    std::unique_lock lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_arrived >= m_parties; })) m_missed = true;
  }
  bool missed() {
    std::lock_guard lock(m_mutex);
    return m_missed;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_parties;
  int m_arrived = 0;
  bool m_missed = false;
};

// Layers A, A/B, A/B/C and C; two objects on A, one on A/B, one on A/B/C, two on C.
class ExportGraph : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    zarvo::standin::reset();
    standin::trace::reset();
    const int a = m_doc.layer(L"A");
    const int b = m_doc.layer(L"B", a);
    const int c = m_doc.layer(L"C", b);
    const int top = m_doc.layer(L"C");
    a1 = idText(m_doc.box(L"a1", a).Id());
    a2 = idText(m_doc.box(L"a2", a).Id());
    b1 = idText(m_doc.box(L"b1", b).Id());
    c1 = idText(m_doc.box(L"c1", c).Id());
    d1 = idText(m_doc.box(L"d1", top).Id());
    d2 = idText(m_doc.box(L"d2", top).Id());
  }
  void TearDown() override { zarvo::standin::reset(); }

  int workers() const { return GetParam(); }

  // The product sessions' node ids, each session's list in order.
  std::vector<std::vector<std::string>> productNodes(const std::map<long long, export_test::SessionRecord>& sessions) {
    std::vector<std::vector<std::string>> out;
    for (const auto& [handle, record] : sessions)
      if (record.exportStart >= 0) out.push_back(record.nodeIds);
    std::sort(out.begin(), out.end());
    return out;
  }
  const export_test::SessionRecord& sessionOf(const std::map<long long, export_test::SessionRecord>& sessions,
                                              const std::string& node) {
    for (const auto& [handle, record] : sessions)
      if (std::find(record.nodeIds.begin(), record.nodeIds.end(), node) != record.nodeIds.end()) return record;
    throw std::runtime_error("no session holds " + node);
  }
  static std::vector<std::vector<std::string>> sorted(std::vector<std::vector<std::string>> lists) {
    std::sort(lists.begin(), lists.end());
    return lists;
  }
  static std::vector<std::string> productIds(const ZarvoRhinoExporterTf::TfNode& node) {
    std::vector<std::string> ids;
    for (const auto& product : node.products) ids.push_back(product->id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::vector<std::string> childTitles(const ZarvoRhinoExporterTf::TfNode& node) {
    std::vector<std::string> titles;
    for (const auto& child : node.children) titles.push_back(child->group->title);
    return titles;
  }

  export_test::ExportDocument m_doc;
  std::string a1, a2, b1, c1, d1, d2;
};

TEST_P(ExportGraph, LayerStructureOffIsOneProductWithItsItemsInOrder) {
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(0, true), workers()), RunResult::Finished);
  const auto sessions = bySession(takeTrace());
  EXPECT_EQ(productNodes(sessions), (std::vector<std::vector<std::string>>{{a1, a2, b1, c1, d1, d2}}));
  EXPECT_TRUE(exporter.root->children.empty());
  EXPECT_TRUE(exporter.root->products.empty());
  ASSERT_TRUE(exporter.root->exporter);
  EXPECT_EQ(exporter.root->productFolder, exporter.tempFolder);
}

TEST_P(ExportGraph, DepthOneMergesEachTopLayerAndRunsTheLayersOneAfterAnother) {
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(1, true), workers()), RunResult::Finished);
  const auto sessions = bySession(takeTrace());
  EXPECT_EQ(productNodes(sessions), sorted({{a1, a2, b1, c1}, {d1, d2}}));
  EXPECT_LT(sessionOf(sessions, a1).exportEnd, sessionOf(sessions, d1).exportStart);
  EXPECT_EQ(childTitles(*exporter.root), (std::vector<std::string>{"A", "C"}));
  EXPECT_FALSE(exporter.root->exporter);
}

TEST_P(ExportGraph, DepthTwoMakesAProductPerItemUnderItsTopLayer) {
  Meeting meeting(4);
  const bool parallel = workers() >= 4;
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  std::set<std::string> onA{a1, a2, b1, c1};
  exporter.setItemHook([&](const ON_UUID& item) {
    if (parallel && onA.count(idText(item)) != 0) meeting.arrive();
  });
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(2, false), workers()), RunResult::Finished);
  EXPECT_FALSE(meeting.missed()) << "the products of one layer did not run at the same time";
  const auto sessions = bySession(takeTrace());
  EXPECT_EQ(productNodes(sessions), sorted({{a1}, {a2}, {b1}, {c1}, {d1}, {d2}}));
  // Sibling layers one after the other: every product of A ends before any product of C starts.
  for (const std::string& first : {a1, a2, b1, c1})
    for (const std::string& second : {d1, d2})
      EXPECT_LT(sessionOf(sessions, first).exportEnd, sessionOf(sessions, second).exportStart);
  ASSERT_EQ(childTitles(*exporter.root), (std::vector<std::string>{"A", "C"}));
  std::vector<std::string> expectedA{a1, a2, b1, c1};
  std::sort(expectedA.begin(), expectedA.end());
  EXPECT_EQ(productIds(*exporter.root->children[0]), expectedA);
  EXPECT_EQ(exporter.root->children[0]->products.front()->parent, exporter.root->children[0]->group->id);
  EXPECT_EQ(exporter.root->children[0]->group->parent, exporter.root->group->id);
  // The layer record's box is the union of its products' boxes.
  EXPECT_TRUE(exporter.root->children[0]->group->box.IsValid());
}

TEST_P(ExportGraph, DepthThreeRunsALayersProductsBesideItsSubLayers) {
  Meeting meeting(4);
  const bool parallel = workers() >= 4;
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  std::set<std::string> underA{a1, a2, b1, c1};
  exporter.setItemHook([&](const ON_UUID& item) {
    if (parallel && underA.count(idText(item)) != 0) meeting.arrive();
  });
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(3, false), workers()), RunResult::Finished);
  EXPECT_FALSE(meeting.missed()) << "a layer's products did not run beside its sub-layer's";
  const auto sessions = bySession(takeTrace());
  EXPECT_EQ(productNodes(sessions).size(), 6u);
  for (const std::string& first : {a1, a2, b1, c1})
    for (const std::string& second : {d1, d2})
      EXPECT_LT(sessionOf(sessions, first).exportEnd, sessionOf(sessions, second).exportStart);
  ASSERT_EQ(childTitles(*exporter.root), (std::vector<std::string>{"A", "C"}));
  const auto& a = *exporter.root->children[0];
  std::vector<std::string> onA{a1, a2};
  std::sort(onA.begin(), onA.end());
  EXPECT_EQ(productIds(a), onA);
  ASSERT_EQ(childTitles(a), (std::vector<std::string>{"B"}));
  std::vector<std::string> onB{b1, c1};
  std::sort(onB.begin(), onB.end());
  EXPECT_EQ(productIds(*a.children[0]), onB);
  EXPECT_EQ(a.children[0]->group->parent, a.group->id);
}

TEST_P(ExportGraph, CancelSkipsTheTasksThatHaveNotStarted) {
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, cancelled = false;
  exporter.setItemHook([&](const ON_UUID&) {
    std::unique_lock lock(mutex);
    if (started) return;
    started = true;
    changed.notify_all();
    // The first item holds its worker until the UI thread's cancel has reached the run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!tbb::is_current_task_group_canceling() && std::chrono::steady_clock::now() < giveUp)
      changed.wait_for(lock, std::chrono::milliseconds(5));
  });
  exporter.setCancelQuestion([&] {
    std::lock_guard lock(mutex);
    if (started) cancelled = true;
    changed.notify_all();
    return cancelled;
  });
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(0, true), workers()), RunResult::Cancelled);
  const auto sessions = bySession(takeTrace());
  // The item that was running finished; nothing after it in the chain ran, the end task neither.
  EXPECT_EQ(productNodes(sessions), (std::vector<std::vector<std::string>>{{a1}}));
  EXPECT_EQ(sessionOf(sessions, a1).exportEnd, -1);
}

TEST_P(ExportGraph, AFailingProductCancelsTheRestAndIsKeptForTheCaller) {
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  exporter.setItemHook([&](const ON_UUID& item) {
    if (idText(item) == a2) throw std::runtime_error("Vertex count don't match normal count!");
  });
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(2, false), workers()), RunResult::Failed);
  ASSERT_TRUE(exporter.failure());
  try {
    std::rethrow_exception(exporter.failure());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Vertex count don't match normal count!");
  }
  const auto sessions = bySession(takeTrace());
  // The next layer never started.
  for (const auto& [handle, record] : sessions)
    for (const std::string& id : record.nodeIds) EXPECT_TRUE(id != d1 && id != d2) << id;
}

// A cancel that comes before the pool has started the first task: no task may start after the
// cancel has returned, the entry included, and the run reports the cancel. Whether the pool's
// thread is already running when the cancel comes is up to the system, so the run is tried many
// times; in every one of them a task that starts after the cancel returned is a fault.
TEST(ExportTaskGraphRun, NoTaskStartsOnceACancelBeforeTheFirstHasReturned) {
  for (int round = 0; round < 100; ++round) {
    ZarvoExportTaskGraph graph;
    std::atomic<bool> cancelReturned{false};
    std::atomic<int> startedAfterCancel{0};
    const auto body = [&] {
      if (cancelReturned.load()) ++startedAfterCancel;
    };
    ZarvoExportTaskGraph::Task entry = graph.emplace(body);
    ZarvoExportTaskGraph::Task product = graph.emplace(body);
    entry.precede(product);
    const auto run = graph.run(entry, 2);
    ASSERT_TRUE(run);
    run->cancel();
    cancelReturned = true;
    while (!run->waitFor(std::chrono::milliseconds(10))) {
    }
    ASSERT_NO_THROW(run->get());
    EXPECT_TRUE(run->cancelRequested());
    ASSERT_EQ(startedAfterCancel.load(), 0) << "round " << round;
  }
}

// A run let go of before it ended (its caller left on an exception) cancels what has not started:
// the task that runs finishes, the one after it never starts.
TEST(ExportTaskGraphRun, ARunReleasedBeforeItEndsSkipsTheTasksThatHaveNotStarted) {
  ZarvoExportTaskGraph graph;
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  std::atomic<bool> sawCancel{false}, productRan{false};
  ZarvoExportTaskGraph::Task entry = graph.emplace([&] {
    {
      std::lock_guard lock(mutex);
      entered = true;
    }
    changed.notify_all();
    // Holds its worker until the release has cancelled the run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!tbb::is_current_task_group_canceling() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawCancel = tbb::is_current_task_group_canceling();
  });
  ZarvoExportTaskGraph::Task product = graph.emplace([&] { productRan = true; });
  entry.precede(product);
  auto run = graph.run(entry, 2);
  ASSERT_TRUE(run);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }));
  }
  run.reset();
  EXPECT_TRUE(sawCancel.load());
  EXPECT_FALSE(productRan.load());
}

INSTANTIATE_TEST_SUITE_P(Workers, ExportGraph, ::testing::Values(1, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + (info.param == 1 ? "Worker" : "Workers");
                         });

}  // namespace

namespace {

class ExportPreparation : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    zarvo::standin::reset();
    standin::trace::reset();
  }
  void TearDown() override { zarvo::standin::reset(); }
  export_test::ExportDocument m_doc;
};

rhino_standin::ObjectSpec unmeshedBox(const wchar_t* name, int layer) {
  rhino_standin::ObjectSpec spec;
  spec.name = name;
  spec.layer = layer;
  spec.makeRenderMeshes = false;
  return spec;
}

int renderMeshCount(const CRhinoObject& object) {
  ON_SimpleArray<const ON_Mesh*> meshes;
  return object.GetMeshes(ON::render_mesh, meshes);
}

// Workers only read meshes: every candidate, the objects of the blocks it places and the shown
// members of its group have their render meshes before the first task starts.
TEST_P(ExportPreparation, RenderMeshesAreMadeBeforeThePoolStarts) {
  const int layer = m_doc.layer(L"A");
  const int block = m_doc.builder().addBlock(L"Chair");
  const CRhinoObject& seat = m_doc.builder().addObject(unmeshedBox(L"Seat", layer), block);
  rhino_standin::ObjectSpec chair;
  chair.name = L"Chair1";
  chair.layer = layer;
  chair.geometry = rhino_standin::BlockReferenceGeometry{block, ON_Xform::IdentityTransformation};
  m_doc.add(chair);
  const CRhinoObject& lone = m_doc.add(unmeshedBox(L"Lone", layer));
  const int group = m_doc.builder().addGroup(L"Pair");
  auto member = unmeshedBox(L"Member1", layer);
  member.groups = {group};
  const CRhinoObject& member1 = m_doc.add(member);
  member.name = L"Member2";
  const CRhinoObject& member2 = m_doc.add(member);
  ASSERT_EQ(renderMeshCount(seat) + renderMeshCount(lone) + renderMeshCount(member1) + renderMeshCount(member2), 0);

  std::atomic<int> tasksSeeingMissingMeshes{0};
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  exporter.setItemHook([&](const ON_UUID&) {
    for (const CRhinoObject* object : {&seat, &lone, &member1, &member2})
      if (renderMeshCount(*object) == 0) ++tasksSeeingMissingMeshes;
  });
  ASSERT_EQ(exporter.exportProducts(m_doc.settings(2, false), GetParam()), RunResult::Finished);
  EXPECT_EQ(tasksSeeingMissingMeshes.load(), 0);
  EXPECT_EQ(exporter.root->children.at(0)->products.size(), 3u);  // the chair, the lone box, the group
}

rhino_standin::CustomMeshSpec customBox(double size) {
  rhino_standin::CustomMeshSpec mesh;
  mesh.mesh = rhino_standin::meshOf(rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(size, size, size)});
  return mesh;
}

// The host's meshers and custom render mesh providers are not safe beside other threads reading
// the document: every mesh the tasks read is made before the pool starts, on this thread. That
// covers custom render meshes (those of a reference nested in a block too), render meshes never
// made, and the coarser mesh an object falls back to when its render mesher fails. The host
// reports on which thread it is asked to make meshes; every product still gets its triangles.
TEST_P(ExportPreparation, NoMeshIsMadeInsideTheTasks) {
  const int layer = m_doc.layer(L"A");
  rhino_standin::ObjectSpec custom = unmeshedBox(L"Custom", layer);
  custom.customMeshes = {customBox(2.0)};
  m_doc.add(custom);
  auto broken = unmeshedBox(L"Broken", layer);
  broken.renderMeshingFails = true;
  m_doc.add(broken);
  const int inner = m_doc.builder().addBlock(L"Inner");
  m_doc.builder().addObject(unmeshedBox(L"InnerBox", layer), inner);
  const int outer = m_doc.builder().addBlock(L"Outer");
  rhino_standin::ObjectSpec nested;
  nested.name = L"Nested";
  nested.layer = layer;
  nested.geometry = rhino_standin::BlockReferenceGeometry{inner, ON_Xform::IdentityTransformation};
  nested.customMeshes = {customBox(3.0)};
  m_doc.builder().addObject(nested, outer);
  rhino_standin::ObjectSpec placed;
  placed.name = L"Outer1";
  placed.layer = layer;
  placed.geometry = rhino_standin::BlockReferenceGeometry{outer, ON_Xform::IdentityTransformation};
  m_doc.add(placed);
  const int group = m_doc.builder().addGroup(L"Pair");
  auto member = unmeshedBox(L"Member", layer);
  member.groups = {group};
  member.customMeshes = {customBox(4.0)};
  m_doc.add(member);

  using rhino_standin::MeshMaking;
  const std::thread::id ui = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::pair<std::string, MeshMaking>> elsewhere;
  std::set<MeshMaking> onUi;
  rhino_standin::setMeshMakingObserver([&](const CRhinoObject& object, MeshMaking what) {
    std::lock_guard lock(mutex);
    if (std::this_thread::get_id() == ui)
      onUi.insert(what);
    else
      elsewhere.emplace_back(common::wideToUtf8(object.Name().str()), what);
  });
  struct StopWatching {
    ~StopWatching() { rhino_standin::setMeshMakingObserver(nullptr); }
  } stopWatching;

  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "one product per item");
    takeTrace();
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    ASSERT_EQ(exporter.exportProducts(m_doc.settings(merge ? 1 : 2, merge), GetParam()), RunResult::Finished);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(elsewhere.empty()) << elsewhere.size() << " meshes asked for on a worker, the first for "
                                   << (elsewhere.empty() ? "" : elsewhere.front().first);
    // The first run makes the missing meshes; both runs ask for the custom ones.
    std::set<MeshMaking> expected{MeshMaking::renderMeshes};
    if (!merge) expected.insert(MeshMaking::createMeshes);
    EXPECT_EQ(onUi, expected);
    std::vector<std::string> withoutTriangles;
    for (const auto& [handle, record] : bySession(takeTrace()))
      for (const std::string& node : record.nodeIds)
        if (std::count(record.calls.begin(), record.calls.end(), "MaxAddTriangles") == 0)
          withoutTriangles.push_back(node);
    EXPECT_TRUE(withoutTriangles.empty()) << withoutTriangles.front();
    elsewhere.clear();
    onUi.clear();
  }
}

// An item whose layer has no node goes where the selected object that brought it in goes; with
// no node at all the root becomes a product, so a merged item always has one to go into.
TEST_P(ExportPreparation, AMergedItemAlwaysHasAProduct) {
  const int selected = m_doc.layer(L"Selected");
  const int other = m_doc.layer(L"Other");
  const int group = m_doc.builder().addGroup(L"Across");
  rhino_standin::ObjectSpec spec;
  spec.groups = {group};
  spec.name = L"OnOther";
  spec.layer = other;
  m_doc.add(spec);
  spec.name = L"OnSelected";
  spec.layer = selected;
  CRhinoObject& onSelected = m_doc.add(spec);
  spec.groups.clear();
  spec.name = L"Stray";
  spec.layer = other;
  CRhinoObject& stray = m_doc.add(spec);

  ZarvoRhinoExportSettings settings = m_doc.settings(1, true, ExportMode::ByLayerSelection);
  settings.layers = {selected};
  settings.objects = {&onSelected};
  {
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    ASSERT_EQ(exporter.exportProducts(settings, GetParam()), RunResult::Finished);
    ASSERT_EQ(exporter.root->children.size(), 1u);
    EXPECT_EQ(exporter.root->children[0]->group->title, "Selected");
    EXPECT_FALSE(exporter.root->exporter);
  }
  // A record made by hand may name an object outside every selected layer.
  settings.objects = {&onSelected, &stray};
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  ASSERT_EQ(exporter.exportProducts(settings, GetParam()), RunResult::Finished);
  ASSERT_TRUE(exporter.root->exporter);
  EXPECT_NE(exporter.root->productFolder, exporter.tempFolder);
}

INSTANTIATE_TEST_SUITE_P(Workers, ExportPreparation, ::testing::Values(1, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + (info.param == 1 ? "Worker" : "Workers");
                         });

}  // namespace
