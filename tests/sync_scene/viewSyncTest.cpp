// View sync: the active view's camera follows every view change, at most once every 17 ms by a
// monotonic clock that the tests drive; a change held back by that window goes out once it has
// passed, from a timer whose clock the tests drive too.

#include "sync/zarvoRhViewModifiedHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "common/zarvoCamera.h"
#include "common/zarvoRhTimerUtil.h"
#include "rhino/rhino_document_editor.h"
#include "sceneFixture.h"
#include "sync/zarvoRhTidelinkStop.h"
#include "win32/standin.h"

namespace {

using ::testing::ElementsAreArray;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kStart = 5'000 * kMs;

// The camera the host shows when the view has been moved at `ms`.
ON_3dPoint locationAt(int ms) { return {100.0 + 10.0 * ms, -2000, 300}; }

class ViewSync : public scene_test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // Two views: the one made last is the active one.
    other = &builder.setActiveView(view(true, {0, -1000, 100}, {0, 0, 100}));
    active = &builder.setActiveView(view(true, {3000, -4000, 1500}, {0, 0, 0}, 35.0));
    // The timers' clock, in whole milliseconds, follows the handler's (plus a skew a test may set).
    win32_standin::setClock([this] { return std::chrono::milliseconds((now + timerSkew) / kMs); });
  }
  void TearDown() override {
    // Kills a send still held back, so that no timer of this test fires into the next one.
    made.reset();
    win32_standin::setClock(nullptr);
    SceneFixture::TearDown();
  }

  // The clock reads `now`; each reading may move it on by `step` (time passing inside a send).
  ZarvoRhViewModifiedHandler& handler() {
    if (!made) made = std::make_unique<ZarvoRhViewModifiedHandler>(session, [this] {
      const std::int64_t reading = now;
      now += step;
      return reading;
    });
    return *made;
  }
  // Two view changes 20 and 25 ms from now: the first is sent, the second is held back.
  void changeTwiceWithinTheWindow() {
    rhino_standin::DocumentEditor editor(doc());
    now += 20 * kMs;
    editor.setCamera(locationAt(20), {0, 0, 0});
    now += 5 * kMs;
    editor.setCamera(locationAt(25), {0, 0, 0});
    ASSERT_EQ(sentCameras().size(), 1u);
  }
  void notify(CRhinoView* named) {
    CRhinoOnViewModifiedEvent::CParameters params;
    params.m_view = named;
    handler().watcher().Notify(params);
  }
  // The cameras sent since the last look, each as its nine values and field of view.
  struct Sent {
    std::vector<float> camera;
    float fov = 0;
  };
  std::vector<Sent> sentCameras() {
    std::vector<Sent> sent;
    for (const auto& call : takeCalls()) {
      if (call.at("fn") != "SendCameraTransformFov") continue;
      EXPECT_EQ(call.at("h"), 1);
      EXPECT_FALSE(call.contains("warn")) << call.dump();
      sent.push_back({call.at("args").at("camera").get<std::vector<float>>(), call.at("args").at("fov").get<float>()});
    }
    return sent;
  }
  static Sent expectedFor(const CRhinoView& view, float scale) {
    ZarvoCamera camera;
    float fov = 45.0f;
    viewportToRendererCamera(view.ActiveViewport().VP(), camera, fov, scale);
    return {std::vector<float>(camera.values.begin(), camera.values.end()), fov};
  }

  std::int64_t now = kStart;
  std::int64_t step = 0;
  std::int64_t timerSkew = 0;
  std::unique_ptr<ZarvoRhViewModifiedHandler> made;
  CRhinoView* other = nullptr;
  CRhinoView* active = nullptr;
};

TEST_F(ViewSync, TheThrottleCountsFromTheLastSend) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> notifications;  // clock readings, in ns after construction
    std::vector<bool> sent;
  };
  const Case cases[] = {
      {"within 17 ms of construction nothing is sent", {0, 16 * kMs}, {false, false}},
      {"exactly 17,000,000 ns after the last send sends", {17 * kMs, 34 * kMs}, {true, true}},
      {"one nanosecond short does not", {17 * kMs, 34 * kMs - 1}, {true, false}},
      {"two notifications 10 ms apart: the first sends, the second does not", {40 * kMs, 50 * kMs}, {true, false}},
      {"a throttled notification leaves the window where it was", {20 * kMs, 30 * kMs, 37 * kMs}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.reset();
    now = kStart;
    handler();
    takeCalls();
    for (std::size_t i = 0; i < c.notifications.size(); ++i) {
      now = kStart + c.notifications[i];
      notify(active);
      EXPECT_EQ(sentCameras().size(), c.sent[i] ? 1u : 0u) << "notification " << i;
    }
  }
}

TEST_F(ViewSync, TheWindowRunsFromTheEndOfTheSend) {
  handler();
  step = 5 * kMs;  // every reading of the clock takes 5 ms: the send ends 5 ms after it began
  now = kStart + 20 * kMs;
  notify(active);
  EXPECT_EQ(sentCameras().size(), 1u);
  EXPECT_EQ(made->watcher().lastSendTime(), kStart + 25 * kMs);
  step = 0;
  now = kStart + 41 * kMs;  // 21 ms after the send began, 16 ms after it ended
  notify(active);
  EXPECT_TRUE(sentCameras().empty());
  now = kStart + 42 * kMs;
  notify(active);
  EXPECT_EQ(sentCameras().size(), 1u);
}

TEST_F(ViewSync, TheActiveViewsCameraIsSentWhicheverViewChanged) {
  handler();
  now += 17 * kMs;
  notify(other);
  const auto sent = sentCameras();
  ASSERT_EQ(sent.size(), 1u);
  // Millimetres: 0.1 cm per unit. A 35 mm lens, wider than the preset 45 degrees.
  const Sent expected = expectedFor(*active, 0.1f);
  EXPECT_THAT(sent[0].camera, ElementsAreArray(expected.camera));
  EXPECT_FLOAT_EQ(sent[0].fov, expected.fov);
  EXPECT_GT(sent[0].fov, 45.0f);
  EXPECT_NE(sent[0].camera, expectedFor(*other, 0.1f).camera);
}

TEST_F(ViewSync, AParallelActiveViewIsSentWithItsOwnFieldOfView) {
  rhino_standin::DocumentEditor(doc()).setActiveView(other);
  ON_Viewport parallel = other->ActiveViewport().VP();
  ASSERT_TRUE(parallel.ChangeToParallelProjection(true));
  other->ActiveViewport().SetVP(parallel);
  handler().sendCamera();
  const auto sent = sentCameras();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fov, 5.0f);
  EXPECT_THAT(sent[0].camera, ElementsAreArray(expectedFor(*other, 0.1f).camera));
}

TEST_F(ViewSync, WithoutAnActiveViewNothingIsSentYetTheWindowMoves) {
  rhino_standin::DocumentEditor(doc()).setActiveView(nullptr);
  handler();
  now += 20 * kMs;
  notify(other);
  EXPECT_TRUE(sentCameras().empty());
  EXPECT_EQ(made->watcher().lastSendTime(), kStart + 20 * kMs);

  rhino_standin::DocumentEditor(doc()).setActiveView(active);
  now += 10 * kMs;
  notify(active);
  EXPECT_TRUE(sentCameras().empty());

  // No active document at all is the same.
  rhino_standin::setActiveDoc(nullptr);
  handler().sendCamera();
  EXPECT_TRUE(sentCameras().empty());
}

TEST_F(ViewSync, SendCameraIgnoresTheThrottleAndLeavesItsWindow) {
  handler();
  now += 20 * kMs;
  notify(active);
  now += 5 * kMs;
  notify(active);  // throttled
  ASSERT_EQ(sentCameras().size(), 1u);
  handler().sendCamera();
  EXPECT_EQ(sentCameras().size(), 1u);
  EXPECT_EQ(made->watcher().lastSendTime(), kStart + 20 * kMs);
  // Judged against the notification's send, not the unthrottled one.
  now = kStart + 37 * kMs;
  notify(active);
  EXPECT_EQ(sentCameras().size(), 1u);
}

TEST_F(ViewSync, AClockThatStepsBackDoesNotStopTheSends) {
  handler();
  now += 20 * kMs;
  notify(active);
  ASSERT_EQ(sentCameras().size(), 1u);
  // Back by a second: judged against the old time the camera would stay frozen for a second.
  now -= 1'000 * kMs;
  notify(active);
  EXPECT_EQ(sentCameras().size(), 1u);
  // The throttle then runs from the new reading.
  now += 10 * kMs;
  notify(active);
  EXPECT_TRUE(sentCameras().empty());
  now += 7 * kMs;
  notify(active);
  EXPECT_EQ(sentCameras().size(), 1u);

  // Readings at the far ends of the range neither overflow nor stall.
  for (const std::int64_t reading : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()}) {
    now = reading;
    notify(active);
    EXPECT_EQ(sentCameras().size(), 1u) << reading;
  }
}

TEST_F(ViewSync, TheHostsViewChangesReachTheHandlerOnlyWhileEnabled) {
  rhino_standin::DocumentEditor editor(doc());
  handler();
  now += 20 * kMs;
  editor.setCamera({100, -2000, 300}, {0, 0, 0});
  EXPECT_TRUE(sentCameras().empty()) << "not registered yet";
  EXPECT_FALSE(made->watcher().IsRegistered());

  handler().enable();
  EXPECT_TRUE(made->watcher().IsRegistered());
  EXPECT_TRUE(made->watcher().IsEnabled());
  editor.setCamera({200, -2000, 300}, {0, 0, 0});
  const auto sent = sentCameras();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0].camera, ElementsAreArray(expectedFor(*active, 0.1f).camera));
  EXPECT_FLOAT_EQ(sent[0].camera[1], 20.0f);  // x of the new location, in centimetres

  handler().disable();
  EXPECT_FALSE(made->watcher().IsRegistered());
  now += 20 * kMs;
  editor.setCamera({300, -2000, 300}, {0, 0, 0});
  EXPECT_TRUE(sentCameras().empty());

  // Deleting an enabled handler takes its watcher out of the host's list first.
  handler().enable();
  made.reset();
  editor.setCamera({400, -2000, 300}, {0, 0, 0});
  EXPECT_TRUE(sentCameras().empty());
}

}  // namespace

namespace {

bool holdsTimer(const std::shared_ptr<ZarvoRhTimerUtil::WinTimerInfo>& timer) {
  const auto& timers = ZarvoRhTimerUtil::instance().timers();
  return std::find(timers.begin(), timers.end(), timer) != timers.end();
}

}  // namespace

// The host moves the view at the given milliseconds after the handler was made; the clock ticks a
// millisecond at a time and the due timers run at each tick. Every send carries the camera the host
// shows at that moment, no two sends come less than 17 ms apart, and the last one is the camera
// the host ends on.
TEST_F(ViewSync, ChangesHeldBackByTheWindowEndWithTheActiveViewsCameraSentOnce) {
  struct Case {
    const char* name;
    std::vector<int> changes;
    std::vector<int> sendsAt;  // ms after the handler was made
  };
  std::vector<int> burst;  // as often as the screen draws while the user navigates
  for (int ms = 20; ms <= 76; ms += 4) burst.push_back(ms);
  const Case cases[] = {
      {"two changes within the window", {20, 25}, {20, 37}},
      {"two changes within the window of the handler's making", {3, 8}, {17}},
      {"a change as the held-back send falls due is sent once", {20, 25, 37}, {20, 37}},
      {"changes further apart than the window", {20, 40}, {20, 40}},
      {"a burst", burst, {20, 37, 54, 71, 88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.reset();
    now = kStart;
    handler().enable();
    rhino_standin::DocumentEditor editor(doc());
    takeCalls();
    std::vector<int> sendsAt;
    std::vector<float> shown;
    for (int ms = 0; ms <= 150; ++ms) {
      now = kStart + ms * kMs;
      if (std::find(c.changes.begin(), c.changes.end(), ms) != c.changes.end()) {
        ASSERT_TRUE(editor.setCamera(locationAt(ms), {0, 0, 0}));
        shown = expectedFor(*active, 0.1f).camera;
      }
      win32_standin::dispatchDueTimers();
      const auto sent = sentCameras();
      ASSERT_LE(sent.size(), 1u) << "at " << ms << " ms";
      if (sent.empty()) continue;
      EXPECT_THAT(sent[0].camera, ElementsAreArray(shown)) << "at " << ms << " ms";
      if (!sendsAt.empty()) {
        EXPECT_GE(ms - sendsAt.back(), 17) << "at " << ms << " ms";
      }
      sendsAt.push_back(ms);
    }
    EXPECT_EQ(sendsAt, c.sendsAt);
    EXPECT_FALSE(made->watcher().sendPending());
    EXPECT_TRUE(ZarvoRhTimerUtil::instance().timers().empty());
  }
}

// Each way of dropping a held-back send, alone: it is never sent, and its timer is gone.
TEST_F(ViewSync, AHeldBackSendIsDroppedByEachOfItsCancels) {
  struct Case {
    const char* name;
    std::function<void()> cancel;
    bool sent;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"view sync off", [this] { made->disable(); }, false},
      {"the session's cancel (Tide Link off)", [this] { made->cancelPendingSend(); }, false},
      {"the handler deleted (the session's stop)", [this] { made.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.reset();
    now = kStart;
    handler().enable();
    ASSERT_NO_FATAL_FAILURE(changeTwiceWithinTheWindow());
    ASSERT_TRUE(made->watcher().sendPending());
    ASSERT_EQ(ZarvoRhTimerUtil::instance().timers().size(), 1u);
    const auto timer = ZarvoRhTimerUtil::instance().timers().front();
    const std::vector<float> held = expectedFor(*active, 0.1f).camera;

    c.cancel();
    EXPECT_EQ(holdsTimer(timer), c.sent);
    now += 100 * kMs;
    win32_standin::dispatchDueTimers();
    const auto sent = sentCameras();
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_THAT(sent[0].camera, ElementsAreArray(held));
    }
    EXPECT_TRUE(ZarvoRhTimerUtil::instance().timers().empty());
  }
}

// The timers count whole milliseconds of another clock: one that fires while the handler's own
// clock is still inside the window waits for the rest of it instead of sending early.
TEST_F(ViewSync, AHeldBackSendWhoseTimerFiresEarlyWaitsForTheRestOfTheWindow) {
  handler().enable();
  ASSERT_NO_FATAL_FAILURE(changeTwiceWithinTheWindow());
  // Due 12 ms after the change by the timers' clock, which now runs 10 ms ahead.
  timerSkew = 10 * kMs;
  now = kStart + 27 * kMs;
  ASSERT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_TRUE(sentCameras().empty()) << "sent 7 ms after the last send";
  EXPECT_TRUE(made->watcher().sendPending());
  now = kStart + 36 * kMs;
  win32_standin::dispatchDueTimers();
  EXPECT_TRUE(sentCameras().empty()) << "sent 16 ms after the last send";
  now = kStart + 37 * kMs;
  win32_standin::dispatchDueTimers();
  const auto sent = sentCameras();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0].camera, ElementsAreArray(expectedFor(*active, 0.1f).camera));
  EXPECT_FALSE(made->watcher().sendPending());
}

// While the live link's work runs (a change from the busy dialog's loop or a meter's pumps), only
// that work's busy wait calls the renderer with the session: a view change then, and a held-back
// send that falls due then, wait until the work has returned and go out once, with the camera as
// it is then. Each guard alone: the change made during the work, and the send held back before it.
TEST_F(ViewSync, AViewChangeWhileWorkRunsGoesOutOnceTheWorkHasReturned) {
  struct Case {
    const char* name;
    int changeBeforeWork;  // ms, or -1: none
    int changeInWork;      // ms, or -1: none
  };
  const Case cases[] = {
      {"a change outside the window, made while work runs", -1, 40},
      {"a change held back by the window, falling due while work runs", 25, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.reset();
    now = kStart;
    handler().enable();
    rhino_standin::DocumentEditor editor(doc());
    now = kStart + 20 * kMs;
    ASSERT_TRUE(editor.setCamera(locationAt(20), {0, 0, 0}));
    ASSERT_EQ(sentCameras().size(), 1u);
    if (c.changeBeforeWork >= 0) {
      now = kStart + c.changeBeforeWork * kMs;
      ASSERT_TRUE(editor.setCamera(locationAt(c.changeBeforeWork), {0, 0, 0}));
    }
    std::vector<float> shown = expectedFor(*active, 0.1f).camera;
    {
      const tidelink::WorkScope work;
      for (int ms = 30; ms <= 120; ++ms) {
        now = kStart + ms * kMs;
        if (ms == c.changeInWork) {
          ASSERT_TRUE(editor.setCamera(locationAt(ms), {0, 0, 0}));
          shown = expectedFor(*active, 0.1f).camera;
        }
        win32_standin::dispatchDueTimers();
        ASSERT_TRUE(sentCameras().empty()) << "sent at " << ms << " ms, while work runs";
      }
      EXPECT_TRUE(made->watcher().sendPending());
    }
    std::vector<Sent> sent;
    for (int ms = 121; ms <= 200; ++ms) {
      now = kStart + ms * kMs;
      win32_standin::dispatchDueTimers();
      for (Sent& s : sentCameras()) sent.push_back(std::move(s));
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].camera, ElementsAreArray(shown));
    EXPECT_FALSE(made->watcher().sendPending());
    EXPECT_TRUE(ZarvoRhTimerUtil::instance().timers().empty());
  }
}
