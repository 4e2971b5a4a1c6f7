// The idle flush against the renderer stand-in's trace: what one idle time sends after the edits
// the host reported, what each renderer status leads to, and the stops that must wait for a flush
// or a busy wait to return.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../sync_convert/logCapture.h"
#include "../sync_export/exportFixture.h"
#include "common/zarvoLog.h"
#include "common/zarvoRhTimerUtil.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "rhino/rhino_command.h"
#include "sync/zarvoBusyDialog.h"
#include "sync/zarvoRhCommandState.h"
#include "sync/zarvoRhEventWatcher.h"
#include "sync/zarvoRhSessionParts.h"
#include "sync/zarvoRhSyncSession.h"
#include "sync/zarvoRhTidelinkStop.h"
#include "testFolder.h"
#include "win32/standin.h"

using namespace rhino_standin;

namespace {

class Flush : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    // The session a document close asks about must not bring a watcher of its own.
    sessionParts().makeWatcher = nullptr;
    tidelink::resetStopState();
    // What the session's stop does to the exporter and the renderer session.
    tidelink::setStopAction([this] {
      ++stops;
      if (m_exporter && m_exporter->isEnabled()) m_exporter->setEnabled(false);
      if (m_session != nullptr) DestroySession(std::exchange(m_session, nullptr));
    });
    win32_standin::clearShownBoxes();
    win32_standin::setMessageSink([](std::string_view) {});
    watcher.Register();
    watcher.Enable(TRUE);
  }
  void TearDown() override {
    busy_wait::setObserver(nullptr);
    watcher.Enable(FALSE);
    watcher.UnRegister();
    // Timers still armed by a test must not fire into the next one.
    while (win32_standin::dispatchDueTimers() > 0) {
    }
    tidelink::setStopAction(nullptr);
    tidelink::resetStopState();
    win32_standin::setMessageSink(nullptr);
    ExportFixture::TearDown();
  }

  // Opens the built document, starts recording and sends the whole scene; the trace is then empty.
  void start() {
    DocumentEditor(doc()).openDocument(L"/models/house.3dm");
    m_exporter = std::make_unique<ZarvoRhExporter>(&watcher, m_session, doc());
    m_exporter->setEnabled(true);
    ASSERT_TRUE(m_exporter->exportAll());
    traceLines();
    resetAppRecords();
  }
  // The next case of a table: no stop pending or counted, a renderer session again (the last case
  // may have stopped its own), and a fresh start.
  void startAgain() {
    freshSession();
    start();
  }
  DocumentEditor edit() { return DocumentEditor(doc()); }
  std::string id(const CRhinoObject& object) { return idText(object.Id()); }
  std::string id(const ON_UUID& uuid) { return idText(uuid); }
  std::string definitionIdOf(int index) { return idText(doc().InstanceDefinitionTable()[index]->Id()); }

  static int count(const std::vector<nlohmann::json>& lines, const std::string& fn) {
    int n = 0;
    for (const auto& line : lines)
      if (line.value("fn", "") == fn) n += line.value("repeat", 1);
    return n;
  }
  // The position of the first call of `fn` at or after `from`; the size when there is none.
  static std::size_t find(const std::vector<nlohmann::json>& lines, const std::string& fn, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].value("fn", "") == fn) return i;
    return lines.size();
  }
  // A node's materials and triangle batches as one "meshes" entry.
  static std::vector<std::string> withMeshesFolded(const std::vector<std::string>& calls) {
    std::vector<std::string> folded;
    for (const std::string& call : calls) {
      const bool mesh = call.rfind("Material ", 0) == 0 || call.rfind("MaxAddIndexTriangles ", 0) == 0;
      if (!mesh)
        folded.push_back(call);
      else if (folded.empty() || folded.back() != "meshes")
        folded.push_back("meshes");
    }
    return folded;
  }
  static std::vector<std::wstring> boxTexts() {
    std::vector<std::wstring> texts;
    for (const auto& box : win32_standin::shownBoxes()) texts.push_back(box.text);
    return texts;
  }

  // Runs the idle notification with the renderer busy: the busy wait's worker stays busy until
  // `action` has run from a timer inside the busy dialog's loop. Tells whether the action ran.
  bool runIdleBusyUntil(const std::function<void()>& action) {
    return busyUntil([] { runIdle(); }, action, busy_wait::Point::WorkerBusy);
  }
  // Runs `work`, whose busy wait's worker stops at `hold` (after a busy answer, or once it has its
  // last answer but before it hands it over) until `action` has run from a timer inside the busy
  // dialog's loop. Tells whether the action ran.
  static bool busyUntil(const std::function<void()>& work, const std::function<void()>& action,
                        busy_wait::Point hold) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    busy_wait::setObserver([&](busy_wait::Point point) {
      if (point == hold) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
      } else if (point == busy_wait::Point::ShowingDialog) {
        ZarvoRhTimerUtil::runLater(0, [&] {
          action();
          std::lock_guard lock(mutex);
          done = true;
          changed.notify_all();
        });
      }
    });
    work();
    busy_wait::setObserver(nullptr);
    return done;
  }

  // The two ways a stop comes up while a flush pumps messages.
  struct StopKind {
    const char* what;
    std::function<void()> stop;
  };
  std::vector<StopKind> stopKinds() {
    return {{"the stop timer", [] { tidelink::stopTidelinkTimerCallback(); }},
            {"the document closed", [this] { edit().closeDocument(); }}};
  }
  // For each case of a test: no stop pending or counted, and a renderer session for the next start.
  void freshSession() {
    tidelink::resetStopState();
    if (m_session == nullptr) m_session = CreateSession();
    stops = 0;
  }

  // Runs `action` from a timer at the message pump that follows the meter's drawing of `position`:
  // each pump runs only the timers that were due when it began, so a timer that finds the meter
  // elsewhere arms itself again for the next pump. Gives up after `pumps` pumps; `ran` tells.
  static void whenTheMeterDraws(int position, std::function<void()> action, std::shared_ptr<bool> ran,
                                int pumps = 100) {
    whenTheMeter(
        [position](const std::vector<MeterCall>& meter) {
          return meter.back().kind == MeterCall::Kind::pos && meter.back().position == position;
        },
        std::move(action), std::move(ran), pumps);
  }
  // The same as the meter draws the last position of its run, whatever the run's length.
  static void whenTheMeterIsFull(std::function<void()> action, std::shared_ptr<bool> ran) {
    whenTheMeter(
        [](const std::vector<MeterCall>& meter) {
          const auto started = std::find_if(meter.rbegin(), meter.rend(),
                                            [](const MeterCall& c) { return c.kind == MeterCall::Kind::start; });
          return started != meter.rend() && meter.back().kind == MeterCall::Kind::pos &&
                 meter.back().position == started->upper;
        },
        std::move(action), std::move(ran), 100);
  }
  // The same at the pump that follows the meter's end: the last pump of its run.
  static void whenTheMeterEnds(std::function<void()> action, std::shared_ptr<bool> ran) {
    whenTheMeter([](const std::vector<MeterCall>& meter) { return meter.back().kind == MeterCall::Kind::end; },
                 std::move(action), std::move(ran), 100);
  }
  static void whenTheMeter(std::function<bool(const std::vector<MeterCall>&)> isAt, std::function<void()> action,
                           std::shared_ptr<bool> ran, int pumps) {
    ZarvoRhTimerUtil::runLater(0, [=] {
      const auto meter = meterCalls();
      if (!meter.empty() && isAt(meter)) {
        *ran = true;
        action();
      } else if (pumps > 1) {
        whenTheMeter(isAt, action, ran, pumps - 1);
      }
    });
  }

  ZarvoRhEventWatcher watcher;
  int stops = 0;
};

TEST_F(Flush, NothingChangedAsksTheRendererNothing) {
  addBox(L"Box");
  start();
  EXPECT_TRUE(runIdle());
  EXPECT_TRUE(traceLines().empty());
}

TEST_F(Flush, AMaterialAloneIsSentWithoutASend) {
  const int unused = addMaterial(L"Unused");
  addBox(L"Box");
  start();
  ASSERT_TRUE(edit().setMaterialDiffuse(unused, ON_Color(10, 20, 30)));
  EXPECT_TRUE(runIdle());
  const auto lines = traceLines();
  EXPECT_EQ(count(lines, "ZarvoProcessedSyncConnect"), 2);
  const auto calls = sceneCalls(lines);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("Material Unused_", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "DisConnect");
  EXPECT_FALSE(exporter().hasChanges());
  const auto meter = meterCalls();
  ASSERT_FALSE(meter.empty());
  EXPECT_EQ(meter.front().label, L"Processing material ...");
}

TEST_F(Flush, EachKindOfObjectChangeReachesTheRendererAsItsNode) {
  const std::string moved = id(addBox(L"Moved")), hidden = id(addBox(L"Hidden")), gone = id(addBox(L"Gone"));
  const std::string rail = id(addCurve(L"Rail"));
  start();
  const auto uuid = [](const std::string& text) { return ON_UuidFromString(text.c_str()); };
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"a moved box",
       [&] { edit().moveObject(uuid(moved), ON_3dVector(5, 0, 0)); },
       {"MaxDeleteNode " + moved, "MaxBeginNode " + moved, "meshes", "MaxEndNode", "ZarvoSendRaw", "DisConnect"}},
      {"a hidden box",
       [&] { edit().setVisible(uuid(hidden), false); },
       {"MaxDeleteNode " + hidden, "ZarvoSendRaw", "DisConnect"}},
      {"a deleted box",
       [&] { edit().deleteObject(uuid(gone)); },
       {"MaxDeleteNode " + gone, "ZarvoSendRaw", "DisConnect"}},
      // A curve never had a node; its node is deleted all the same.
      {"a curve",
       [&] { edit().updateObjectMesh(uuid(rail)); },
       {"MaxDeleteNode " + rail, "ZarvoSendRaw", "DisConnect"}},
  };
  for (const Case& c : cases) {
    c.edit();
    EXPECT_TRUE(runIdle()) << c.what;
    EXPECT_EQ(withMeshesFolded(sceneCalls()), c.calls) << c.what;
    EXPECT_FALSE(exporter().hasChanges()) << c.what;
  }
}

TEST_F(Flush, AHiddenObjectStepsTheMeter) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  edit().setVisible(box, false);
  runIdle();
  const auto meter = meterCalls();
  ASSERT_GE(meter.size(), 3u);
  EXPECT_EQ(meter.front().label, L"Exporting mesh.");
  EXPECT_EQ(meter.front().upper, 1);
  const bool stepped = std::any_of(
      meter.begin(), meter.end(), [](const MeterCall& c) { return c.kind == MeterCall::Kind::pos && c.position == 1; });
  EXPECT_TRUE(stepped);
  EXPECT_EQ(meter.back().kind, MeterCall::Kind::end);
}

// Chair holds a Leg; Chair1 and Chair2 place the chair. Moving the leg's post re-sends Chair
// (Leg has no references of its own) and places both chairs again; Chair1, moved as well, is
// placed twice.
TEST_F(Flush, AnObjectInsideANestedBlockResendsTheContainingBlocksAndTheirReferences) {
  const int leg = builder().addBlock(L"Leg");
  const ON_UUID post = addBox(L"Post", leg).Id();
  const int chair = builder().addBlock(L"Chair");
  addBox(L"Seat", chair);
  addReference(L"LegFL", leg, ON_Xform::IdentityTransformation).Id();
  const ObjectSpec nested = [&] {
    ObjectSpec s;
    s.name = L"Leg1";
    s.geometry = BlockReferenceGeometry{leg, ON_Xform::TranslationTransformation(ON_3dVector(2, 0, 0))};
    return s;
  }();
  builder().addObject(nested, chair);
  const ON_UUID chair1 = addReference(L"Chair1", chair, ON_Xform::IdentityTransformation).Id();
  const ON_UUID chair2 =
      addReference(L"Chair2", chair, ON_Xform::TranslationTransformation(ON_3dVector(10, 0, 0))).Id();
  const std::string legId = definitionIdOf(leg), chairId = definitionIdOf(chair);
  start();

  ASSERT_NE(edit().transformBlockObject(leg, post, ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 1))), nullptr);
  runIdle();
  auto calls = sceneCalls();
  EXPECT_EQ(calls.front(), "MaxDeleteNode " + id(post));
  const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  // Both definitions have references in the model (LegFL places the leg on its own).
  EXPECT_NE(at("MaxBeginNode " + legId), static_cast<long>(calls.size()));
  EXPECT_LT(at("MaxBeginNode " + chairId), at("MaxDeleteNode " + id(chair1)));
  EXPECT_NE(at("MaxDeleteNode " + id(chair2)), static_cast<long>(calls.size()));
  EXPECT_EQ(calls.back(), "DisConnect");

  edit().transformBlockObject(leg, post, ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 1)));
  edit().moveObject(chair1, ON_3dVector(0, 1, 0));
  runIdle();
  calls = sceneCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxDeleteNode " + id(chair1)), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxDeleteNode " + id(chair2)), 1);
}

TEST_F(Flush, RenderingTwiceShowsTheMessageAndStopsTheSessionWithTheChangesKept) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  zarvo::standin::configure(R"({"returns": {"ZarvoProcessedSyncConnect": [4, 4]}})");
  edit().moveObject(box, ON_3dVector(1, 0, 0));
  runIdle();
  EXPECT_EQ(boxTexts(), std::vector<std::wstring>{
                            L"Please retry after exit rendering mode or finish the rendering within Zarvo Render"});
  EXPECT_TRUE(sceneCalls().empty());
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(exporter().hasChanges());
  EXPECT_TRUE(tidelink::stopPending());
  // The next idle cycle runs the stop timer first; the idle notification then has nothing bound.
  EXPECT_FALSE(runIdle());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(exporter().changeSet(), nullptr);
  EXPECT_EQ(count(traceLines(), "ZarvoProcessedSyncConnect"), 0);
}

TEST_F(Flush, AnyOtherStatusStopsFromATimerAndThenShowsItsMessage) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  zarvo::standin::configure(R"({"returns": {"ZarvoProcessedSyncConnect": [2]}})");
  edit().moveObject(box, ON_3dVector(1, 0, 0));
  runIdle();
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_EQ(stops, 0);
  runIdle();
  EXPECT_EQ(stops, 1);
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_TRUE(sceneCalls().empty());
}

TEST_F(Flush, BusyProcessingWaitsAndThenFlushes) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  zarvo::standin::configure(R"({"returns": {"ZarvoProcessedSyncConnect": [10, 10, 0]}})");
  edit().moveObject(box, ON_3dVector(1, 0, 0));
  runIdle();
  EXPECT_EQ(withMeshesFolded(sceneCalls()),
            (std::vector<std::string>{"MaxDeleteNode " + id(box), "MaxBeginNode " + id(box), "meshes", "MaxEndNode",
                                      "ZarvoSendRaw", "DisConnect"}));
  EXPECT_EQ(stops, 0);
}

TEST_F(Flush, EditsMadeWhileTideLinkIsOffGoOutAtTheFirstIdleAfterItIsOn) {
  const ON_UUID a = addBox(L"A").Id();
  const ON_UUID b = addBox(L"B").Id();
  const ON_UUID c = addBox(L"C").Id();
  start();
  exporter().enableWatching(false);
  edit().moveObject(a, ON_3dVector(1, 0, 0));
  edit().setVisible(b, false);
  edit().deleteObject(c);
  EXPECT_FALSE(runIdle());
  EXPECT_TRUE(traceLines().empty());
  exporter().enableWatching(true);
  EXPECT_TRUE(runIdle());
  const auto calls = sceneCalls();
  for (const ON_UUID& changed : {a, b, c})
    EXPECT_NE(std::find(calls.begin(), calls.end(), "MaxDeleteNode " + id(changed)), calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), 1);
}

// Faults mended: stops that would pull the change set or the renderer session away from work
// that is still using them.

TEST_F(Flush, AStopDueWhileTheMeterPumpsEndsTheFlushAndWaitsForItsExitActions) {
  const ON_UUID a = addBox(L"A").Id();
  const ON_UUID b = addBox(L"B").Id();
  for (const StopKind& c : stopKinds()) {
    SCOPED_TRACE(c.what);
    startAgain();
    edit().moveObject(a, ON_3dVector(1, 0, 0));
    edit().moveObject(b, ON_3dVector(1, 0, 0));
    // Due at once: the meter's first pump dispatches it, inside the flush (as the send command runs it).
    ZarvoRhTimerUtil::runLater(0, c.stop);
    EXPECT_FALSE(exporter().exportModification());
    EXPECT_EQ(stops, 1);
    // Nothing more went to the renderer; the batch was closed before the renderer session went.
    const auto lines = traceLines();
    EXPECT_EQ(sceneCalls(lines), std::vector<std::string>{"DisConnect"});
    const std::size_t destroyed = find(lines, "DestroySession");
    EXPECT_LT(find(lines, "DisConnect"), destroyed);
    EXPECT_EQ(destroyed, lines.size() - 1);
  }
}

// The material step pumps when its meter starts and again when it draws its one position; the
// document may go at either.
TEST_F(Flush, ADocumentDeletedWhileTheMeterPumpsIsNotTouchedAgain) {
  for (const bool atTheDrawnPosition : {false, true}) {
    SCOPED_TRACE(atTheDrawnPosition ? "deleted as the meter draws its position" : "deleted as the meter starts");
    freshSession();
    // A document of the test's own, deleted in the middle of the flush as the host deletes a closed one.
    DocumentBuilder own;
    MaterialSpec paint;
    paint.name = L"Paint";
    const int material = own.addMaterial(paint);
    ObjectSpec box;
    box.name = L"Box";
    box.material = material;
    box.materialSource = ON::material_from_object;
    own.addObject(box);
    std::unique_ptr<CRhinoDoc> document = own.finish();
    DocumentEditor(*document).openDocument(L"/models/shed.3dm");
    m_exporter = std::make_unique<ZarvoRhExporter>(&watcher, m_session, *document);
    m_exporter->setEnabled(true);
    ASSERT_TRUE(m_exporter->exportAll());
    ASSERT_TRUE(DocumentEditor(*document).setMaterialDiffuse(material, ON_Color(10, 20, 30)));
    traceLines();

    auto deleted = std::make_shared<bool>(false);
    if (atTheDrawnPosition)
      whenTheMeterDraws(1, [&document] { document.reset(); }, deleted);
    else
      ZarvoRhTimerUtil::runLater(0, [&document, deleted] {
        *deleted = true;
        document.reset();
      });
    EXPECT_FALSE(exporter().exportModification());
    EXPECT_TRUE(*deleted);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(sceneCalls(), std::vector<std::string>{"DisConnect"});
    m_exporter.reset();
  }
}

// Two moved references of one block are placed again one meter step each; a stop that comes up as
// the meter draws the second step leaves the second reference alone and sends nothing more.
TEST_F(Flush, AStopDueAtALaterStepOfTheReferencePassSendsNoFurtherNodeEdits) {
  const int crate = builder().addBlock(L"Crate");
  addBox(L"Part", crate);
  const ON_UUID first = addReference(L"Crate1", crate, ON_Xform::IdentityTransformation).Id();
  const ON_UUID second =
      addReference(L"Crate2", crate, ON_Xform::TranslationTransformation(ON_3dVector(10, 0, 0))).Id();
  for (const StopKind& c : stopKinds()) {
    SCOPED_TRACE(c.what);
    startAgain();
    edit().moveObject(first, ON_3dVector(0, 1, 0));
    edit().moveObject(second, ON_3dVector(0, 1, 0));
    auto stopped = std::make_shared<bool>(false);
    whenTheMeterDraws(2, c.stop, stopped);
    EXPECT_FALSE(exporter().exportModification());
    ASSERT_TRUE(*stopped);
    EXPECT_EQ(stops, 1);
    // The reference placed first (in key order) went out before the stop; nothing after it did.
    const auto calls = sceneCalls();
    const std::string deleted = "MaxDeleteNode ";
    const std::string placed = !calls.empty() && calls[0].rfind(deleted, 0) == 0 ? calls[0].substr(deleted.size()) : "";
    EXPECT_TRUE(placed == id(first) || placed == id(second)) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls, (std::vector<std::string>{deleted + placed,
                                               "MaxDuplicateNode " + definitionIdOf(crate) + "->" + placed,
                                               "DisConnect"}));
  }
}

TEST_F(Flush, ADocumentClosedWhileTheBusyDialogWaitsStopsOnlyAfterTheWait) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  // Busy for the idle flush's ask and the worker's first poll, then ready. (Scripted returns count
  // the start's polls too: the worker would find the renderer ready and might end the wait first.)
  zarvo::standin::configure(R"({"faults": [{"fn": "ZarvoProcessedSyncConnect", "ret": 10, "times": 2}]})");
  edit().moveObject(box, ON_3dVector(1, 0, 0));

  // The worker stays busy until the dialog's loop has closed the document.
  EXPECT_TRUE(runIdleBusyUntil([this] { DocumentEditor(doc()).closeDocument(); }));
  EXPECT_EQ(stops, 1);
  const auto lines = traceLines();
  const std::size_t destroyed = find(lines, "DestroySession");
  ASSERT_LT(destroyed, lines.size());
  // Every poll of the wait came before the session went, and nothing was flushed to it.
  for (std::size_t i = destroyed; i < lines.size(); ++i)
    EXPECT_NE(lines[i].value("fn", ""), "ZarvoProcessedSyncConnect");
  EXPECT_EQ(find(lines, "MaxDeleteNode"), lines.size());
}

// A stop asked for from inside the busy dialog's loop, the document left open: a flush after the
// wait would find everything it needs, so only the pending stop keeps the edits from going out.
struct StopAsk {
  const char* name;
  void (*ask)();
};
void PrintTo(const StopAsk& stop, std::ostream* out) { *out << stop.name; }

class StopDuringBusyWait : public Flush, public ::testing::WithParamInterface<StopAsk> {};

TEST_P(StopDuringBusyWait, KeepsTheRecordedEditsFromGoingOutAfterTheWait) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  // Busy for the idle flush's ask and the worker's first poll, then ready. (Scripted returns count
  // the start's polls too: the worker would find the renderer ready and might end the wait first.)
  zarvo::standin::configure(R"({"faults": [{"fn": "ZarvoProcessedSyncConnect", "ret": 10, "times": 2}]})");
  edit().moveObject(box, ON_3dVector(1, 0, 0));

  // The worker stays busy until the dialog's loop has asked for the stop.
  ASSERT_TRUE(runIdleBusyUntil(GetParam().ask));
  ASSERT_EQ(RhinoApp().ActiveDoc(), &doc());

  const auto lines = traceLines();
  // The stop came while the worker still found the renderer busy.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const nlohmann::json& line) {
    return line.value("fn", "") == "ZarvoProcessedSyncConnect" && line.value("t", "") != "ui" && line.value("ret", 0) == 10;
  }));
  EXPECT_EQ(find(lines, "MaxDeleteNode"), lines.size());
  EXPECT_EQ(find(lines, "ZarvoSendRaw"), lines.size());
  // The stop itself runs once, after the wait (from its timer at the latest).
  while (win32_standin::dispatchDueTimers() > 0) {
  }
  EXPECT_EQ(stops, 1);
}

INSTANTIATE_TEST_SUITE_P(Flush, StopDuringBusyWait,
                         ::testing::Values(StopAsk{"AFailureArmsTheStopTimer", [] { tidelink::scheduleTidelinkStop(); }},
                                           StopAsk{"AStopIsRequested", [] { tidelink::requestStop(); }}),
                         [](const ::testing::TestParamInfo<StopAsk>& info) { return std::string(info.param.name); });

// The session's own commands run from the busy dialog's loop, as a script or another plug-in runs
// commands while a modal dialog pumps: the session's real start, stop and exporter.
class SessionCommandsDuringBusyWait : public Flush {
 protected:
  void SetUp() override {
    Flush::SetUp();
    tidelink::setStopAction(nullptr);
    // The start writes its marker file into a plug-in folder of this test's own.
    root = test_support::privateTempFolder("zarvo-flush-session");
    const std::filesystem::path plugInFolder = root / "Plug-ins" / "ZarvoTidelink";
    std::filesystem::create_directories(plugInFolder);
    rhino_standin::setPlugInFile(thePlugIn, (plugInFolder / "ZarvoTidelink.rhp").wstring());
    common::setPlugIn(&thePlugIn);
    sessionParts().promptForUpdate = nullptr;
    sessionParts().reportUsage = [](const ZarvoUsageEvent&) {};
  }
  void TearDown() override {
    ZarvoRhSyncSession::instance().stop();
    commandState() = ZarvoRhCommandState{};
    sessionParts() = defaultSessionParts();
    common::setPlugIn(nullptr);
    Flush::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  CRhinoCommand::result run(const wchar_t* name) {
    CRhinoCommand* command = rhino_standin::findCommand(name);
    EXPECT_NE(command, nullptr);
    return command != nullptr ? command->RunCommand(CRhinoCommandContext(&doc())) : CRhinoCommand::failure;
  }

  // Starts the session on the opened document; the command line and the trace are then empty.
  void startSession() {
    edit().openDocument(L"/models/house.3dm");
    edit().saveAs(L"/models/house.3dm");
    ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
    ASSERT_EQ(commandLine, "Zarvo Tidelink: Success.\n");
    commandLine.clear();
    traceLines();
  }

  // Moves the object and records it with the session's exporter, which records nothing of its own
  // here (the session has no watcher in this program).
  void moveRecorded(const ON_UUID& id) {
    const CRhinoObject* moved = edit().moveObject(id, ON_3dVector(1, 0, 0));
    auto* exporter = dynamic_cast<ZarvoRhExporter*>(ZarvoRhSyncSession::instance().exporter());
    ASSERT_NE(exporter, nullptr);
    ASSERT_NE(moved, nullptr);
    exporter->changeSet()->markObjectChanged(*moved);
  }

  static constexpr const char* kRefused =
      "Zarvo Tidelink: The plug-in is still sending to the renderer or waiting for it. Run the command again once "
      "that has finished.\n";
  static constexpr const char* kStopDeferred =
      "Zarvo Tidelink: The plug-in is still sending to the renderer or waiting for it. The session stops as soon as "
      "that has finished.\n";
  // Busy for the idle flush's ask and the worker's first poll, then ready.
  static constexpr const char* kBusyTwice = R"({"faults": [{"fn": "ZarvoProcessedSyncConnect", "ret": 10, "times": 2}]})";

  // The session's commands held back while work runs: each would replace what the work holds, or
  // call the renderer with the session the busy wait's worker polls, or send into a half-done flush.
  // View sync on is refused although it is already on: without the hold it says so instead.
  static constexpr const wchar_t* kHeldBack[] = {
      L"ZarvoTidelinkStart",       L"ZarvoTidelinkSendModel",  L"ZarvoTidelinkTidelinkOn",
      L"ZarvoTidelinkTidelinkOff", L"ZarvoTidelinkSendLights", L"ZarvoTidelinkSendScenes",
      L"ZarvoTidelinkViewSyncOn",  L"ZarvoTidelinkViewSyncOff"};

  std::filesystem::path root;
};

// Stop then start from the dialog's loop: the start would replace the exporter whose idle handler is
// waiting, and the stop would destroy the renderer session the worker polls. The stop waits for the
// wait to return, and the start is refused.
TEST_F(SessionCommandsDuringBusyWait, StopAndStartWaitForTheFlushThatWaits) {
  const ON_UUID box = addBox(L"Box").Id();
  startSession();
  moveRecorded(box);
  zarvo::standin::configure(kBusyTwice);

  ASSERT_TRUE(runIdleBusyUntil([this] {
    run(L"ZarvoTidelinkStop");
    run(L"ZarvoTidelinkStart");
  }));

  EXPECT_EQ(commandLine, std::string(kStopDeferred) + kRefused);
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  const auto lines = traceLines();
  for (const auto& line : lines) EXPECT_FALSE(line.contains("warn")) << line.dump();
  const std::size_t destroyed = find(lines, "DestroySession");
  ASSERT_LT(destroyed, lines.size());
  // Every poll of the wait came before the session went, and the stop's edits were not sent.
  for (std::size_t i = destroyed; i < lines.size(); ++i)
    EXPECT_NE(lines[i].value("fn", ""), "ZarvoProcessedSyncConnect");
  EXPECT_EQ(find(lines, "MaxDeleteNode"), lines.size());

  // Once the work has returned, the commands run as usual.
  commandLine.clear();
  EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  EXPECT_EQ(commandLine, "Zarvo Tidelink: Success.\n");
}

// Each command that would send or replace what the waiting flush uses is refused on its own; the
// session runs on and the flush sends the edit once the wait returns.
TEST_F(SessionCommandsDuringBusyWait, CommandsThatSendOrReplaceAreRefusedAndTheFlushGoesOn) {
  const ON_UUID box = addBox(L"Box").Id();
  startSession();
  for (const wchar_t* command : kHeldBack) {
    SCOPED_TRACE(common::wideToUtf8(command));
    moveRecorded(box);
    zarvo::standin::configure(kBusyTwice);
    commandLine.clear();

    ASSERT_TRUE(runIdleBusyUntil([&] { run(command); }));

    EXPECT_EQ(commandLine, kRefused);
    EXPECT_TRUE(commandState().connected);
    const auto calls = withMeshesFolded(sceneCalls());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxDeleteNode " + id(box)), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "DisConnect");
  }
}

// The same commands from a later message pump of the flush's meter, with no busy wait at all: the
// second object's step, after the first object's node went out. Whatever the command, the flush
// sends both objects and nothing else goes to the renderer meanwhile.
TEST_F(SessionCommandsDuringBusyWait, CommandsAtALaterPumpOfTheMeterAreRefusedAndTheFlushGoesOn) {
  const ON_UUID first = addBox(L"First").Id();
  const ON_UUID second = addBox(L"Second").Id();
  startSession();
  for (const bool sendModel : {false, true}) {
    for (const wchar_t* command : kHeldBack) {
      SCOPED_TRACE(common::wideToUtf8(command) + (sendModel ? " during send model" : " during the idle flush"));
      moveRecorded(first);
      moveRecorded(second);
      commandLine.clear();
      traceLines();

      auto ran = std::make_shared<bool>(false);
      whenTheMeterDraws(2, [this, command] { run(command); }, ran);
      if (sendModel)
        run(L"ZarvoTidelinkSendModel");
      else
        runIdle();
      ASSERT_TRUE(*ran);

      EXPECT_EQ(commandLine, std::string(kRefused) + (sendModel ? "Zarvo Tidelink: Success\n" : ""));
      EXPECT_TRUE(commandState().connected);
      EXPECT_TRUE(commandState().viewSync);
      const auto lines = traceLines();
      for (const auto& line : lines) EXPECT_FALSE(line.contains("warn")) << line.dump();
      // One flush: both nodes, one send, the batch closed; nothing of a light, a view or a start.
      const auto calls = withMeshesFolded(sceneCalls(lines));
      for (const ON_UUID& moved : {first, second})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxDeleteNode " + id(moved)), 1);
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), 1);
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back(), "DisConnect");
      for (const char* other : {"ZarvoAddLight", "ZarvoSendLights", "SendLightsDataXml", "SendScenes",
                                "SendCameraTransformFov", "CreateSession", "DestroySession"})
        EXPECT_EQ(find(lines, other), lines.size()) << other;
    }
  }
}

// The user's stop from the busy dialog's loop while the flush's own ask waits (the idle ask found
// the renderer ready): the flush asks nothing after the wait, so a failing answer there shows no
// box; the user sees only that the stop waits for the work.
TEST_F(SessionCommandsDuringBusyWait, AStopWhileTheFlushsOwnAskWaitsAsksNothingAfterTheWait) {
  const ON_UUID box = addBox(L"Box").Id();
  struct Case {
    const char* name;
    busy_wait::Point stopAt;
    std::vector<int> polls;  // the idle ask, the flush's ask, the worker's polls, an ask after the wait
  };
  // The idle ask finds the renderer ready, the flush's ask busy; an ask after the wait would find
  // its version unsupported.
  const Case cases[] = {
      {"while the worker finds the renderer busy", busy_wait::Point::WorkerBusy, {0, 10, 10, 0, 3}},
      {"once the worker has found it ready", busy_wait::Point::WorkerAnswered, {0, 10, 0, 3}},
  };
  startSession();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    moveRecorded(box);
    nlohmann::json faults = nlohmann::json::array();
    for (int status : c.polls) faults.push_back({{"fn", "ZarvoProcessedSyncConnect"}, {"ret", status}, {"times", 1}});
    zarvo::standin::configure(nlohmann::json{{"faults", faults}}.dump());
    commandLine.clear();
    win32_standin::clearShownBoxes();

    ASSERT_TRUE(busyUntil([] { runIdle(); }, [this] { run(L"ZarvoTidelinkStop"); }, c.stopAt));
    while (win32_standin::dispatchDueTimers() > 0) {
    }

    EXPECT_EQ(commandLine, kStopDeferred);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_FALSE(commandState().connected);
    const auto lines = traceLines();
    int asksOnTheUiThread = 0;
    for (const auto& line : lines)
      if (line.value("fn", "") == "ZarvoProcessedSyncConnect" && line.value("t", "") == "ui")
        asksOnTheUiThread += line.value("repeat", 1);
    EXPECT_EQ(asksOnTheUiThread, 2);  // the idle ask and the flush's own; none after the wait
    EXPECT_EQ(find(lines, "MaxDeleteNode"), lines.size());
    EXPECT_LT(find(lines, "DestroySession"), lines.size());

    zarvo::standin::configure(R"({"faults": []})");
    commandLine.clear();
    ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
    ASSERT_EQ(commandLine, "Zarvo Tidelink: Success.\n");
    traceLines();
  }
}

// The two lines of a command run while work runs, in the system's language, chosen when shown.
TEST_F(SessionCommandsDuringBusyWait, TheLinesWhileWorkRunsAreInTheSystemLanguage) {
  const ON_UUID box = addBox(L"Box").Id();
  startSession();
  moveRecorded(box);
  zarvo::standin::configure(kBusyTwice);
  win32_standin::setSystemDefaultLangID(2052);
  const bool ran = runIdleBusyUntil([this] {
    run(L"ZarvoTidelinkStart");
    run(L"ZarvoTidelinkStop");
  });
  win32_standin::setSystemDefaultLangID(1033);
  ASSERT_TRUE(ran);
  EXPECT_EQ(commandLine,
            "Zarvo Tidelink: \u63d2\u4ef6\u4ecd\u5728\u5411\u6e32\u67d3\u5668\u53d1\u9001\u6570\u636e\u6216\u7b49\u5f85"
            "\u6e32\u67d3\u5668\u3002\u8bf7\u5728\u5b8c\u6210\u540e\u91cd\u65b0\u8fd0\u884c\u8be5\u547d\u4ee4\u3002\n"
            "Zarvo Tidelink: \u63d2\u4ef6\u4ecd\u5728\u5411\u6e32\u67d3\u5668\u53d1\u9001\u6570\u636e\u6216\u7b49\u5f85"
            "\u6e32\u67d3\u5668\uff0c\u5b8c\u6210\u540e\u4f1a\u8bdd\u5373\u505c\u6b62\u3002\n");
  EXPECT_FALSE(commandState().connected);
}

// A renderer still busy at the start's connect ask (with what a session just before sent it) is
// waited for behind the busy dialog and asked again; what it answers then decides, a status
// without a message named in the start's line. A stop asked for from the dialog's loop ends the
// start once the wait returns.
TEST_F(SessionCommandsDuringBusyWait, AStartWhoseConnectAskFindsTheRendererBusyWaitsAndAsksAgain) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // the connect ask, the wait's polls, the ask again; then ready
    bool stopFromTheLoop;
    std::string line;
    std::vector<std::wstring> boxes;
  };
  const Case cases[] = {
      {"ready after the wait", {10, 10, 0, 0}, false, "Zarvo Tidelink: Success.\n", {}},
      {"busy again after the wait", {10, 0, 10}, false,
       "Zarvo Tidelink: Start failed: the renderer answered status 10. See rhino.log for details.\n", {}},
      {"not open after the wait", {10, 0, 2}, false, "", {L"The Zarvo Render is not opening"}},
      // An ask after the wait would find the renderer's version unsupported.
      {"the user's stop during the wait", {10, 10, 0, 3}, true,
       std::string(kStopDeferred) + "Zarvo Tidelink: The session was stopped while connecting to the renderer.\n", {}},
  };
  edit().openDocument(L"/models/house.3dm");
  edit().saveAs(L"/models/house.3dm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json faults = nlohmann::json::array();
    for (int status : c.answers) faults.push_back({{"fn", "ZarvoProcessedSyncConnect"}, {"ret", status}, {"times", 1}});
    zarvo::standin::configure(nlohmann::json{{"faults", faults}}.dump());
    commandLine.clear();
    win32_standin::clearShownBoxes();
    traceLines();

    if (c.stopFromTheLoop) {
      ASSERT_TRUE(busyUntil([this] { run(L"ZarvoTidelinkStart"); }, [this] { run(L"ZarvoTidelinkStop"); },
                            busy_wait::Point::WorkerBusy));
    } else {
      run(L"ZarvoTidelinkStart");
    }

    const bool started = c.line == "Zarvo Tidelink: Success.\n";
    EXPECT_EQ(commandLine, c.line);
    EXPECT_EQ(boxTexts(), c.boxes);
    EXPECT_EQ(commandState().connected, started);
    EXPECT_EQ(ZarvoRhSyncSession::instance().session() != nullptr, started);
    const auto lines = traceLines();
    // A start that ended sent nothing more once its session was destroyed (the user's stop reads
    // the renderer's version for its usage event).
    if (!started) {
      const std::size_t destroyed = find(lines, "DestroySession");
      ASSERT_LT(destroyed, lines.size());
      for (std::size_t i = destroyed + 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].value("fn", ""), "ZarvoGetRenderVersion") << lines[i].dump();
    }
    run(L"ZarvoTidelinkStop");
    zarvo::standin::configure(R"({"faults": []})");
  }
}

// The session's commands and idle times over a document whose edits the host reports to an event
// watcher, as it does while a session runs; the renderer keeps its meshes, so that what it shows
// can be set against what a fresh start of the edited document shows.
class LiveSessionEdits : public SessionCommandsDuringBusyWait {
 protected:
  void SetUp() override {
    SessionCommandsDuringBusyWait::SetUp();
    zarvo::standin::configure(R"({"keepMeshes": true})");
    recordingWatcher().Register();
    recordingWatcher().Enable(TRUE);
    sessionParts().makeExporter = [](CRhinoEventWatcher*, ZarvoSessionHandle session,
                                     CRhinoDoc& document) -> std::unique_ptr<ZarvoRhSessionExporter> {
      return std::make_unique<ZarvoRhExporter>(&recordingWatcher(), session, document);
    };
  }
  void TearDown() override {
    SessionCommandsDuringBusyWait::TearDown();
    recordingWatcher().Enable(FALSE);
    recordingWatcher().UnRegister();
  }

  // Kept for the whole process: the session keeps its last exporter, which holds it, until the
  // session object itself goes at exit.
  static ZarvoRhEventWatcher& recordingWatcher() {
    static auto* const kept = new ZarvoRhEventWatcher;
    return *kept;
  }

  // What the renderer shows now against what it shows once the session is stopped and started
  // again on the document as it is; empty when they agree. The session then runs afresh.
  std::string differenceFromAFreshStart() {
    const std::optional<std::string> live = zarvo::standin::sceneText();
    run(L"ZarvoTidelinkStop");
    run(L"ZarvoTidelinkStart");
    const std::optional<std::string> fresh = zarvo::standin::sceneText();
    if (!live || !fresh) return "no live renderer session";
    nlohmann::json a = nlohmann::json::parse(*live), b = nlohmann::json::parse(*fresh);
    for (nlohmann::json* scene : {&a, &b}) {
      scene->erase("session");
      // Listed in the order the renderer first got them, which the edits change.
      auto& materials = scene->at("materials");
      std::sort(materials.begin(), materials.end(),
                [](const nlohmann::json& x, const nlohmann::json& y) { return x.at("key") < y.at("key"); });
    }
    return a == b ? "" : "live:  " + a.dump() + "\nfresh: " + b.dump();
  }
  static std::vector<std::string> warnings(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> found;
    for (const auto& line : lines)
      if (line.contains("warn")) found.push_back(line.dump());
    return found;
  }

  // Where in a running flush an action runs.
  struct Pump {
    const char* name;
    void (*arm)(std::function<void()> action, std::shared_ptr<bool> ran);
  };
  static std::vector<Pump> laterPumps() {
    return {{"as the meter draws its last position",
             [](std::function<void()> action, std::shared_ptr<bool> ran) { whenTheMeterIsFull(action, ran); }},
            {"as the meter has ended",
             [](std::function<void()> action, std::shared_ptr<bool> ran) { whenTheMeterEnds(action, ran); }}};
  }
};

// An edit the host reports while a flush's meter pumps messages, later than its first pump: the
// flush took what it sends when it started, so the edit waits in the change set for the next idle
// time instead of going with the flush's end.
TEST_F(LiveSessionEdits, AnEditMadeWhileAFlushRunsGoesOutAtTheNextIdleTime) {
  const ON_UUID a = addBox(L"A").Id();
  const int paint = addMaterial(L"Paint");
  const ON_UUID b = addBox(L"B", -1, paint).Id();
  struct Flusher {
    const char* name;
    std::function<void()> run;
    const char* line;
  };
  const Flusher flushes[] = {{"the idle flush", [] { runIdle(); }, ""},
                           {"send model", [this] { run(L"ZarvoTidelinkSendModel"); }, "Zarvo Tidelink: Success\n"}};
  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  int round = 0;
  const Edit edits[] = {
      {"another box moved", [&] { edit().moveObject(b, ON_3dVector(0, 10 + round, 0)); }},
      {"another box's material recoloured",
       [&] { edit().setMaterialDiffuse(paint, ON_Color(10 + round, 20, 30)); }},
  };
  startSession();
  for (const Flusher& flush : flushes)
    for (const Edit& made : edits)
      for (const Pump& pump : laterPumps()) {
        SCOPED_TRACE(std::string(flush.name) + ", " + made.name + ", " + pump.name);
        ++round;
        // What the flush sends.
        edit().moveObject(a, ON_3dVector(1, 0, 0));
        resetAppRecords();
        commandLine.clear();
        auto ran = std::make_shared<bool>(false);
        pump.arm(made.apply, ran);

        flush.run();
        ASSERT_TRUE(*ran);
        EXPECT_EQ(commandLine, flush.line);
        runIdle();

        EXPECT_EQ(differenceFromAFreshStart(), "");
        const auto found = warnings(traceLines());
        EXPECT_TRUE(found.empty()) << found.front();
      }
}

// An idle time while Send model's flush runs: from the busy dialog's loop once the worker has found
// the renderer ready (the renderer was busy with the send model just before), and at later pumps of
// the flush's meter. It starts no flush of its own, which would send into this one's batch and
// leave the renderer busy for this one's ask: the session runs on, and the next idle time sends
// what was edited meanwhile.
TEST_F(LiveSessionEdits, AnIdleTimeWhileSendModelRunsLeavesTheChangesForTheNextOne) {
  const ON_UUID a = addBox(L"A").Id();
  const ON_UUID b = addBox(L"B").Id();
  const ON_UUID c = addBox(L"C").Id();
  // After each send the renderer answers one more poll with busy.
  zarvo::standin::configure(R"({"renderer": {"busyAfterSend": {"polls": 1}}})");
  startSession();
  struct Where {
    const char* name;
    bool rightAfterAnotherSend;  // the renderer is busy at the flush's own ask
    std::function<bool(std::function<void()>)> runSendModel;  // tells whether the idle time came
  };
  std::vector<Where> places = {
      {"the busy dialog's loop", true,
       [this](std::function<void()> idle) {
         return busyUntil([this] { run(L"ZarvoTidelinkSendModel"); }, idle, busy_wait::Point::WorkerAnswered);
       }},
  };
  for (const Pump& pump : laterPumps())
    places.push_back({pump.name, false, [this, arm = pump.arm](std::function<void()> idle) {
                        auto ran = std::make_shared<bool>(false);
                        resetAppRecords();
                        arm(idle, ran);
                        run(L"ZarvoTidelinkSendModel");
                        return *ran;
                      }});
  for (const Where& where : places) {
    SCOPED_TRACE(where.name);
    edit().moveObject(a, ON_3dVector(1, 0, 0));
    if (where.rightAfterAnotherSend) {
      ASSERT_EQ(run(L"ZarvoTidelinkSendModel"), CRhinoCommand::success);
    }
    edit().moveObject(b, ON_3dVector(1, 0, 0));
    commandLine.clear();
    traceLines();

    EXPECT_TRUE(where.runSendModel([this, c] {
      edit().moveObject(c, ON_3dVector(0, 1, 0));
      runIdle();
    }));

    EXPECT_EQ(commandLine, "Zarvo Tidelink: Success\n");
    EXPECT_TRUE(boxTexts().empty());
    // One batch, the send model's own.
    auto lines = traceLines();
    EXPECT_EQ(count(lines, "ZarvoSendRaw"), 1);
    EXPECT_EQ(count(lines, "DisConnect"), 1);
    runIdle();
    EXPECT_TRUE(commandState().connected);
    EXPECT_EQ(differenceFromAFreshStart(), "");
    for (const auto& line : traceLines()) lines.push_back(line);
    const auto found = warnings(lines);
    EXPECT_TRUE(found.empty()) << found.front();
  }
}

// The flush asks the renderer once more before it sends. Busy there, it waits as the idle time does;
// a status without a message of its own stops the session, and the user is told, as every other
// status tells with its message.
TEST_F(Flush, TheFlushsOwnAskWaitsForABusyRendererAndTellsOfAStopWithoutAMessage) {
  struct Case {
    const char* name;
    std::vector<int> polls;  // the idle ask, the flush's ask, and what follows; then ready
    bool sent;
    std::string line;
  };
  const std::string stopped = "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n";
  const Case cases[] = {
      {"busy at the flush's ask", {0, 10, 10, 0}, true, ""},
      {"busy again after the wait", {0, 10, 0, 10}, false, stopped},
      {"no message at the flush's ask", {0, 42}, false, stopped},
      {"no message at the idle ask", {42}, false, stopped},
  };
  const ON_UUID box = addBox(L"Box").Id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAgain();
    // One answer per poll from here on, whichever thread asks.
    nlohmann::json faults = nlohmann::json::array();
    for (int status : c.polls) faults.push_back({{"fn", "ZarvoProcessedSyncConnect"}, {"ret", status}, {"times", 1}});
    zarvo::standin::configure(nlohmann::json{{"faults", faults}}.dump());
    edit().moveObject(box, ON_3dVector(1, 0, 0));
    commandLine.clear();
    runIdle();
    runIdle();  // the stop timer, when one was armed
    EXPECT_EQ(commandLine, c.line);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(stops, c.sent ? 0 : 1);
    const auto calls = sceneCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), c.sent ? 1 : 0);
  }
}

// Every status at each of the renderer's two asks before a flush. At the idle ask 4 and 10 let the
// flush go on; 1 to 9 otherwise stop the session from a timer and then show the status's box. At
// the flush's own ask only 0 sends and 10 waits: 1 to 9 (4 as well) show their box at once and then
// stop. A status outside them stops with the stopped-link line at either ask.
TEST_F(Flush, EachStatusAtEitherAskShowsItsOwnBoxOrTheStoppedLinkLine) {
  const std::wstring messages[] = {
      L"",
      L"Failed to start the Zarvo Render! Failed to find the Zarvo Render installation path. Click OK to manually "
      L"specify the installation directory.",
      L"The Zarvo Render is not opening",
      L"Please install the latest version of Zarvo Render",
      L"Please retry after exit rendering mode or finish the rendering within Zarvo Render",
      L"Please retry after Zarvo Render finish update",
      L"The operation was cancelled by the user.",
      L"Please launch Zarvo Render manually then sync again",
      L"Network error, please check the status of network connection",
      L"ZarvoThe model association with the Zarvo Render has been broken",
  };
  const std::string stopped = "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n";
  const ON_UUID box = addBox(L"Box").Id();
  for (const bool atTheFlushsAsk : {false, true}) {
    for (const int status : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42}) {
      SCOPED_TRACE(std::string(atTheFlushsAsk ? "the flush's ask answers " : "the idle ask answers ") +
                   std::to_string(status));
      startAgain();
      std::vector<int> polls = {status};
      if (atTheFlushsAsk) polls.insert(polls.begin(), 0);
      nlohmann::json faults = nlohmann::json::array();
      for (int answer : polls) faults.push_back({{"fn", "ZarvoProcessedSyncConnect"}, {"ret", answer}, {"times", 1}});
      zarvo::standin::configure(nlohmann::json{{"faults", faults}}.dump());
      edit().moveObject(box, ON_3dVector(1, 0, 0));
      commandLine.clear();
      win32_standin::clearShownBoxes();
      // The first box of status 1 offers to look for the renderer's folder.
      win32_standin::queueButtonAnswer(IDCANCEL);

      runIdle();
      runIdle();  // the stop timer, when one was armed

      const bool goesOn = status == 10 || (status == 4 && !atTheFlushsAsk);
      const bool hasBox = status >= 1 && status <= 9 && !goesOn;
      EXPECT_EQ(stops, goesOn ? 0 : 1);
      EXPECT_EQ(count(traceLines(), "ZarvoSendRaw"), goesOn ? 1 : 0);
      EXPECT_EQ(boxTexts(), hasBox ? std::vector<std::wstring>{messages[status]} : std::vector<std::wstring>{});
      EXPECT_EQ(commandLine, goesOn || hasBox ? "" : stopped);
      win32_standin::clearQueuedAnswers();
    }
  }
}

TEST_F(Flush, TheIdleNotificationLeavesEverythingAloneWhileAStopIsPending) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  edit().moveObject(box, ON_3dVector(1, 0, 0));
  tidelink::scheduleTidelinkStop();
  tidelink::scheduleTidelinkStop();  // at most one stop timer
  exporter().idleHandler()->Notify(CRhinoIsIdle::CParameters{});
  EXPECT_TRUE(traceLines().empty());
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_EQ(stops, 1);
}

TEST_F(Flush, AnExceptionOutOfTheFlushIsLoggedAndStopsTheSessionOnce) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  zarvo::standin::configure(R"({"faults": [{"fn": "MaxBeginNode", "throw": "std", "what": "pipe closed"}]})");
  edit().moveObject(box, ON_3dVector(1, 0, 0));
  LogCapture log;
  runIdle();
  EXPECT_NE(log.text().find("pipe closed"), std::string::npos) << log.text();
  // The exit actions ran: the batch is closed and the changes are gone.
  const auto calls = sceneCalls();
  EXPECT_EQ(calls.back(), "DisConnect");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), 0);
  EXPECT_FALSE(exporter().hasChanges());
  EXPECT_EQ(stops, 0);
  runIdle();
  EXPECT_EQ(stops, 1);
  runIdle();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(count(traceLines(), "ZarvoProcessedSyncConnect"), 0);
}

TEST_F(Flush, AnExceptionOutOfTheIdleFlushTellsTheUserInTheSystemLanguage) {
  struct Case {
    LANGID language;
    const char* fault;
    std::string line;
  };
  const Case cases[] = {
      {1033, "std", "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n"},
      {2052, "nonstd",
       "Zarvo Tidelink: \u5b9e\u65f6\u8fde\u63a5\u56e0\u9519\u8bef\u5df2\u505c\u6b62\uff0c\u8be6\u60c5\u8bf7"
       "\u67e5\u770b rhino.log\u3002\n"},
  };
  const ON_UUID box = addBox(L"Box").Id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    zarvo::standin::configure(R"({"faults": []})");
    startAgain();
    win32_standin::setSystemDefaultLangID(c.language);
    zarvo::standin::configure(std::string(R"({"faults": [{"fn": "MaxBeginNode", "throw": ")") + c.fault + R"("}]})");
    edit().moveObject(box, ON_3dVector(1, 0, 0));
    commandLine.clear();
    runIdle();
    EXPECT_EQ(commandLine, c.line);
    // The stop timer, and the next idle time, add nothing.
    runIdle();
    EXPECT_EQ(commandLine, c.line);
    EXPECT_EQ(m_session, nullptr);
  }
  win32_standin::setSystemDefaultLangID(1033);
}

TEST_F(Flush, NothingIsLoggedOnceTheLoggerIsShutDown) {
  const ON_UUID box = addBox(L"Box").Id();
  start();
  const auto previous = spdlog::default_logger();
  zlog::shutdownLogger();
  ASSERT_EQ(spdlog::default_logger_raw(), nullptr);
  edit().moveObject(box, ON_3dVector(1, 0, 0));
  struct Nothing : CRhinoCommand {
    UUID CommandUUID() override { return ON_nil_uuid; }
    const wchar_t* EnglishCommandName() override { return L"Nothing"; }
    result RunCommand(const CRhinoCommandContext&) override { return nothing; }
  } command;
  runCommand(command, &doc());
  runIdle();
  tidelink::requestStop();
  spdlog::set_default_logger(previous);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(count(traceLines(), "ZarvoSendRaw"), 1);
}

}  // namespace
