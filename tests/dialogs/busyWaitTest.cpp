#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/animate.h>
#include <wx/event.h>
#include <wx/timer.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "common/zarvoCommon.h"
#include "../support/localeScope.h"
#include "../sync_convert/logCapture.h"
#include "dialogTestSupport.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "rhino/rhino_plugin.h"
#include "standin/trace.h"
#include "sync/zarvoBusyDialog.h"
#include "sync/zarvoClient.h"

namespace {

using busy_wait::Point;
using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;

const char* nameOf(Point point) {
  switch (point) {
    case Point::CheckingAnswer: return "checking answer";
    case Point::ShowingDialog: return "showing dialog";
    case Point::WorkerBusy: return "worker busy";
    case Point::WorkerAnswered: return "worker answered";
    case Point::WorkerPosted: return "worker posted";
    case Point::TimerChecked: return "timer checked";
  }
  return "?";
}

// One poll line of the trace: what the renderer answered, how many times in a row, on which thread.
struct Poll {
  int status;
  int times;
  std::string thread;
  int session;
};

class BusyWaitTest : public ::testing::Test {
 public:
  static Container* containerOf(HWND hwnd) {
    auto* dialog = dynamic_cast<ZarvoCWxDialog*>(CWnd::FromHandlePermanent(hwnd));
    return dialog != nullptr ? dialog->container : nullptr;
  }

  dialog_test::Timeline timeline;

 protected:
  void SetUp() override {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    // The plug-in folder the build fills, with the animation in it.
    rhino_standin::setPlugInFile(thePlugIn, std::wstring(L"" ZARVO_PLUGIN_DIR) + L"/ZarvoTidelink.rhp");
    common::setPlugIn(&thePlugIn);
    session = CreateSession();
    sessionNumber = zarvo::standin::sessionNumber(session);
    standin::trace::clearLines();
    busy_wait::setObserver([this](Point point) {
      // "reached X" when a thread gets to a point, "X" when it goes on from it.
      const std::string name = nameOf(point);
      timeline.record("reached " + name);
      if (auto hold = holds.find(name); hold != holds.end()) hold->second();
      timeline.record(name);
    });
  }

  void TearDown() override {
    busy_wait::setObserver(nullptr);
    common::setPlugIn(nullptr);
    zarvo::standin::reset();
  }

  void scriptPolls(const std::vector<int>& statuses) {
    zarvo::standin::configure(nlohmann::json{{"returns", {{"ZarvoProcessedSyncConnect", statuses}}}}.dump());
  }

  // A thread reaching `point` waits there until `event` has happened.
  void holdAt(const std::string& point, const std::string& event) {
    holds[point] = [this, event] { timeline.waitFor(event); };
  }

  // The order in which the threads went on from their points, without the worker's busy answers
  // (they interleave with the UI thread's steps) and without what `unordered` names: steps the
  // scenario does not put in order, such as the worker's post against the UI thread handling it.
  std::vector<std::string> steps(const std::vector<std::string>& unordered = {}) const {
    std::vector<std::string> result;
    for (const auto& e : timeline.events()) {
      if (e.starts_with("reached ") || e == "worker busy") continue;
      if (std::find(unordered.begin(), unordered.end(), e) != unordered.end()) continue;
      result.push_back(e);
    }
    return result;
  }

  std::vector<Poll> polls() {
    std::vector<Poll> result;
    for (const auto& text : standin::trace::takeLines()) {
      const auto line = nlohmann::json::parse(text);
      if (line.value("fn", "") != "ZarvoProcessedSyncConnect") continue;
      // A call that threw has no result: -1.
      result.push_back({line.value("ret", -1), line.value("repeat", 1), line.at("t").get<std::string>(),
                        line.at("h").get<int>()});
    }
    return result;
  }

  // Records the dialog's start and end; `onShown` runs on the UI thread once the dialog is up.
  dialog_test::ModalHookScope watchDialog(std::function<void(HWND)> onShown = nullptr) {
    return dialog_test::ModalHookScope([this, onShown](HWND hwnd, bool entering) {
      timeline.record(entering ? "dialog shown" : "dialog ended");
      if (entering) {
        shownDialog = hwnd;
        if (onShown) onShown(hwnd);
      }
    });
  }

  bool workerMessageLeftOnUiQueue() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE) != FALSE;
  }

  ZarvoSessionHandle session = nullptr;
  int sessionNumber = 0;
  std::map<std::string, std::function<void()>> holds;
  HWND shownDialog = nullptr;
};

// ---- Answered before the UI thread looks: no dialog at all --------------------------------------

struct QuickAnswerCase {
  const char* name;
  std::vector<int> statuses;
  friend void PrintTo(const QuickAnswerCase& c, std::ostream* os) { *os << c.name; }
};

class BusyWaitQuickAnswer : public BusyWaitTest, public ::testing::WithParamInterface<QuickAnswerCase> {};

TEST_P(BusyWaitQuickAnswer, ShowsNoDialogAndReturnsAfterTheWorkerEnds) {
  const QuickAnswerCase& c = GetParam();
  scriptPolls(c.statuses);
  holdAt("checking answer", "worker posted");
  auto hook = watchDialog();

  ZarvoClient::waitWhileRendererBusy(session);

  EXPECT_EQ(steps(), (std::vector<std::string>{"worker answered", "worker posted", "checking answer"}));
  // The worker posted to a dialog without a window: nothing reaches the UI thread.
  EXPECT_FALSE(workerMessageLeftOnUiQueue());
  const auto lines = polls();
  ASSERT_FALSE(lines.empty());
  int calls = 0;
  for (const Poll& poll : lines) {
    EXPECT_NE(poll.thread, "ui") << "the UI thread must not poll during the wait";
    EXPECT_EQ(poll.session, sessionNumber);
    calls += poll.times;
  }
  EXPECT_EQ(calls, static_cast<int>(c.statuses.size()));
  EXPECT_EQ(lines.back().status, c.statuses.back());
}

INSTANTIATE_TEST_SUITE_P(Statuses, BusyWaitQuickAnswer,
                         ::testing::Values(QuickAnswerCase{"Ready", {0}},
                                           QuickAnswerCase{"BusyRenderingAfterBusyProcessing", {10, 10, 4}},
                                           QuickAnswerCase{"NetworkError", {8}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Answered after the look, before the window exists: the timer ends the dialog ----------------

TEST_F(BusyWaitTest, AnswerPostedBeforeTheWindowExistsIsLostAndTheTimerClosesTheDialog) {
  scriptPolls({10, 0});
  holdAt("worker answered", "reached showing dialog");
  holdAt("showing dialog", "worker posted");
  auto hook = watchDialog();

  ZarvoClient::waitWhileRendererBusy(session);

  EXPECT_EQ(steps(), (std::vector<std::string>{"checking answer", "worker answered", "worker posted", "showing dialog",
                                               "dialog shown", "timer checked", "dialog ended"}));
  EXPECT_FALSE(workerMessageLeftOnUiQueue());
  EXPECT_FALSE(::IsWindow(shownDialog));
}

// ---- A plug-in folder named "é墙ç/插件": the dialog is built whole, under each locale and code page

class BusyWaitNotAsciiFolder : public BusyWaitTest, public ::testing::WithParamInterface<test_support::SystemText> {
 protected:
  void SetUp() override {
    BusyWaitTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("zarvo-busy-" + std::to_string(::getpid())) /
             test_support::kAccentedChinese / "\xE6\x8F\x92\xE4\xBB\xB6";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(ZARVO_PLUGIN_DIR) / "waiting.gif", folder / "waiting.gif",
                               std::filesystem::copy_options::overwrite_existing);
    rhino_standin::setPlugInFile(thePlugIn, common::utf8ToWide((folder / "ZarvoTidelink.rhp").string()));
  }
  void TearDown() override {
    BusyWaitTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder.parent_path().parent_path(), ignored);
  }
  std::filesystem::path folder;
};

TEST_P(BusyWaitNotAsciiFolder, DialogGetsItsAnimationAndItsTimerThatClosesItAfterALostMessage) {
  test_support::SystemTextScope system(GetParam());
  ASSERT_TRUE(system.set()) << "no " << GetParam();
  // The answer is posted before the dialog has a window: only the dialog's timer can end it.
  scriptPolls({10, 0});
  holdAt("worker answered", "reached showing dialog");
  holdAt("showing dialog", "worker posted");
  bool animationLoaded = false;
  auto hook = watchDialog([&animationLoaded](HWND hwnd) {
    Container* container = containerOf(hwnd);
    auto* animation =
        container != nullptr ? dynamic_cast<wxAnimationCtrl*>(container->FindWindow(wxS("animationctrl"))) : nullptr;
    animationLoaded = animation != nullptr && animation->GetAnimation().IsOk();
    // A content that failed half way has no timer: end the dialog so that the test reports it
    // instead of waiting for ever.
    if (animation == nullptr) ::PostMessageW(hwnd, WM_USER + 1, 0, 0);
  });

  ZarvoClient::waitWhileRendererBusy(session);

  EXPECT_TRUE(animationLoaded) << "waiting.gif did not load from the plug-in folder";
  EXPECT_EQ(steps(), (std::vector<std::string>{"checking answer", "worker answered", "worker posted", "showing dialog",
                                               "dialog shown", "timer checked", "dialog ended"}));
  EXPECT_FALSE(::IsWindow(shownDialog));
}

INSTANTIATE_TEST_SUITE_P(SystemTexts, BusyWaitNotAsciiFolder, ::testing::ValuesIn(test_support::everySystemText()),
                         [](const auto& info) { return test_support::systemTextName(info.param); });

// ---- Answered while the dialog is up: the message ends it ---------------------------------------

TEST_F(BusyWaitTest, AnswerWhileTheDialogIsUpIsDeliveredAndClosesIt) {
  scriptPolls({10, 10, 0});
  // The single timer tick has looked (and found no answer) before the worker answers, so only the
  // message can end the dialog.
  holdAt("worker answered", "timer checked");
  auto hook = watchDialog();

  ZarvoClient::waitWhileRendererBusy(session);

  EXPECT_EQ(steps({"worker posted"}), (std::vector<std::string>{"checking answer", "showing dialog", "dialog shown",
                                                                "timer checked", "worker answered", "dialog ended"}));
  EXPECT_TRUE(timeline.happened("worker posted"));
  EXPECT_FALSE(::IsWindow(shownDialog));
}

TEST_F(BusyWaitTest, MessageBeforeTheTimerTickStopsTheTimerForGood) {
  scriptPolls({0});
  holdAt("worker answered", "dialog shown");
  // The message is waiting before the dialog's loop first looks at its queue or at wx's events.
  auto hook = watchDialog([this](HWND) { timeline.waitFor("worker posted"); });

  ZarvoClient::waitWhileRendererBusy(session);
  EXPECT_EQ(steps(), (std::vector<std::string>{"checking answer", "showing dialog", "dialog shown", "worker answered",
                                               "worker posted", "dialog ended"}));

  // A timer left running would tick into a dialog and a wait that are gone. It was due long
  // before this one: the toolkit runs due timers in the order they fell due.
  wxTimer later;
  bool laterTicked = false;
  later.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { laterTicked = true; });
  later.StartOnce(1);
  ASSERT_TRUE(dialog_test::pumpToolkitUntil([&] { return laterTicked; }));
  EXPECT_FALSE(timeline.happened("timer checked"));
}

// ---- The renderer SDK throws on the worker: an answer like any other ------------------------------

struct PollFault {
  const char* name;
  const char* kind;
  const char* reason;
  friend void PrintTo(const PollFault& c, std::ostream* os) { *os << c.name; }
};

class BusyWaitPollFault : public BusyWaitTest, public ::testing::WithParamInterface<PollFault> {};

TEST_P(BusyWaitPollFault, EndsTheWaitLikeAnAnswerThatIsNotBusy) {
  const PollFault& c = GetParam();
  zarvo::standin::configure(nlohmann::json{{"returns", {{"ZarvoProcessedSyncConnect", {10, 10, 0}}}},
                                           {"faults",
                                            {{{"fn", "ZarvoProcessedSyncConnect"},
                                              {"call", 3},
                                              {"throw", c.kind},
                                              {"what", "pipe closed"}}}}}
                                .dump());
  // The dialog is up and its single tick has found no answer: only the worker's message can end it.
  holdAt("worker answered", "timer checked");
  auto hook = watchDialog();
  LogCapture log;

  ZarvoClient::waitWhileRendererBusy(session);

  EXPECT_EQ(steps({"worker posted"}), (std::vector<std::string>{"checking answer", "showing dialog", "dialog shown",
                                                                "timer checked", "worker answered", "dialog ended"}));
  EXPECT_TRUE(timeline.happened("worker posted"));
  EXPECT_FALSE(::IsWindow(shownDialog));
  EXPECT_NE(log.text().find(std::string("[warning] the renderer's connect poll failed during the busy wait: ") + c.reason),
            std::string::npos)
      << log.text();
  const auto lines = polls();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].times, 2);
  EXPECT_EQ(lines[1].status, -1);
  EXPECT_NE(lines[1].thread, "ui");
}

INSTANTIATE_TEST_SUITE_P(Exceptions, BusyWaitPollFault,
                         ::testing::Values(PollFault{"Standard", "std", "pipe closed"},
                                           PollFault{"OtherType", "nonstd", "an exception of unknown type"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Busy for a while: the dialog stays up, whatever the user presses, then closes --------------

// The UI thread's part of the scenario, run by thread timers inside the dialog's modal loop.
BusyWaitTest* gBusyTest = nullptr;
HWND gBusyDialog = nullptr;
std::string gBusyScreenshot;

void CALLBACK confirmStillUp(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  // Running here means the dialog's loop is still going after the close requests.
  EXPECT_TRUE(::IsWindow(gBusyDialog));
  gBusyTest->timeline.record("still up after close requests");
}

void CALLBACK tryToCloseWhileBusy(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  Container* container = BusyWaitTest::containerOf(gBusyDialog);
  ASSERT_NE(container, nullptr);
  // The timer's single tick finds no answer and leaves the dialog up.
  ASSERT_TRUE(dialog_test::pumpToolkitUntil([] { return gBusyTest->timeline.happened("timer checked"); }));
  ASSERT_TRUE(dialog_test::letToolkitDraw(container));
  EXPECT_TRUE(container->IsShownOnScreen());
  EXPECT_EQ(container->GetTitle(), wxS("Rhino Zarvo Tidelink"));
  EXPECT_FALSE(container->HasFlag(wxCLOSE_BOX));
  auto* animation = dynamic_cast<wxAnimationCtrl*>(container->FindWindow(wxS("animationctrl")));
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->GetAnimation().IsOk()) << "waiting.gif did not load from the plug-in folder";
  EXPECT_TRUE(animation->IsPlaying());
  // Fits the animation rather than the template's 750 x 812.
  EXPECT_EQ(container->GetSize(), container->GetBestSize());
  EXPECT_LT(container->GetSize().x, 200);
  gBusyScreenshot = dialog_test::writeScreenshot(container, "busy-dialog");

  for (int key : {WXK_ESCAPE, WXK_RETURN}) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(container);
    container->GetEventHandler()->ProcessEvent(event);
  }
  container->Close();
  ::SendMessageW(gBusyDialog, WM_CLOSE, 0, 0);
  ::SetTimer(nullptr, 0, 0, &confirmStillUp);
}

TEST_F(BusyWaitTest, StaysUpWhileTheRendererIsBusyThenCloses) {
  scriptPolls({10, 10, 10, 10, 10, 0});
  int busyAnswers = 0;
  holds["worker busy"] = [&] {
    if (++busyAnswers == 3) timeline.waitFor("still up after close requests");
  };
  gBusyTest = this;
  auto hook = watchDialog([](HWND hwnd) {
    gBusyDialog = hwnd;
    ::SetTimer(nullptr, 0, 0, &tryToCloseWhileBusy);
  });

  ZarvoClient::waitWhileRendererBusy(session);

  EXPECT_EQ(steps({"worker posted"}),
            (std::vector<std::string>{"checking answer", "showing dialog", "dialog shown", "timer checked",
                                      "still up after close requests", "worker answered", "dialog ended"}));
  EXPECT_EQ(busyAnswers, 5);
  const auto lines = polls();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].status, 10);
  EXPECT_EQ(lines[0].times, 5);
  EXPECT_EQ(lines[1].status, 0);
  EXPECT_NE(lines[0].thread, "ui");
  std::printf("screenshot: %s\n", gBusyScreenshot.c_str());
  gBusyTest = nullptr;
}

}  // namespace
