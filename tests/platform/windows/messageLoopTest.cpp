/*
 * Tests timers, message queues and some window state in the Win32 layer. They are driven by
 * win32_standin::pumpMessages and dispatchDueTimers, and by the StandinTest fixture's advance,
 * which moves time forward in milliseconds. Timer callbacks append to gFired and may run gOnFire,
 * which tests use to kill or arm timers from inside a dispatch pass. Window procedures append to
 * gHeard along with the thread that ran them. Fixtures clear these globals in SetUp, and TimerTest
 * kills every timer it armed in TearDown.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

#include "standinTestFixture.h"

namespace {

using ::testing::ElementsAre;

// What timer procedures saw, in order; the fixture's clock decides what is due.
struct Fired {
  HWND hwnd;
  UINT message;
  UINT_PTR id;
};
std::vector<Fired> gFired;
// Optional hook run after each recorded firing. TimerTest resets it to null on both sides of a
// test, so a lambda capturing test locals never outlives its test.
std::function<void(UINT_PTR)> gOnFire;

// Records first and then calls the hook, so a timer the hook kills is still recorded for this
// firing.
void recordingProc(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
  gFired.push_back({hwnd, message, id});
  if (gOnFire) gOnFire(id);
}

class TimerTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    gFired.clear();
    gOnFire = nullptr;
  }
  // Kills every id handed out by arm, including ones already killed, whose KillTimer just fails.
  // The hook is cleared before the base teardown.
  void TearDown() override {
    for (UINT_PTR id : armed) KillTimer(nullptr, id);
    gOnFire = nullptr;
    StandinTest::TearDown();
  }
  // A thread timer with id 0, so SetTimer picks and returns a fresh id; the id is kept for
  // TearDown.
  UINT_PTR arm(UINT elapse) {
    const UINT_PTR id = SetTimer(nullptr, 0, elapse, recordingProc);
    armed.push_back(id);
    return id;
  }
  std::vector<UINT_PTR> firedIds() const {
    std::vector<UINT_PTR> ids;
    for (const Fired& f : gFired) ids.push_back(f.id);
    return ids;
  }
  std::vector<UINT_PTR> armed;
};

TEST_F(TimerTest, ZeroDelayOneShotRunsAtTheNextDispatchOnly) {
  // The registry's pattern: a thread timer with id 0 gets its id from the system, and the
  // callback kills it before running the work.
  gOnFire = [](UINT_PTR id) { KillTimer(nullptr, id); };
  const UINT_PTR id = arm(0);
  ASSERT_NE(id, 0u);
  // pumpMessages returns the number of messages handled. The zero-delay timer is due at once, and
  // its hook kills it during that dispatch.
  EXPECT_EQ(win32_standin::pumpMessages(), 1);
  ASSERT_EQ(gFired.size(), 1u);
  EXPECT_EQ(gFired[0].hwnd, nullptr);
  EXPECT_EQ(gFired[0].message, WM_TIMER);
  EXPECT_EQ(gFired[0].id, id);
  // Even 1000 ms later nothing runs, because the one-shot was killed before its work.
  advance(1000);
  EXPECT_EQ(win32_standin::pumpMessages(), 0);
  EXPECT_EQ(gFired.size(), 1u);
}

TEST_F(TimerTest, ThreadTimersGetDistinctIds) {
  const UINT_PTR a = arm(10), b = arm(10), c = arm(10);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_NE(a, c);
}

// Due times: late at 30, the other two at 10. At 9 none is due. At 50 all three are, and they run
// by due time, with the tie settled by arming order.
TEST_F(TimerTest, DueTimersRunEarliestFirstThenInArmingOrder) {
  const UINT_PTR late = arm(30);
  const UINT_PTR first = arm(10);
  const UINT_PTR second = arm(10);
  advance(9);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 0);
  advance(41);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 3);
  EXPECT_THAT(firedIds(), ElementsAre(first, second, late));
}

// Worked through: armed at 0, due at 10. At 35 it fires once and re-arms from 35, due at 45. At 44
// nothing; at 45 it fires, due at 55; at 55 it fires, due at 65. So 10 ms remain.
TEST_F(TimerTest, PeriodicTimerRunsOncePerDispatchAndReArmsFromThen) {
  const UINT_PTR id = arm(10);
  advance(35);  // several periods late: one expiry, as Windows coalesces WM_TIMER
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  advance(9);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 0);
  advance(1);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  advance(10);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_THAT(firedIds(), ElementsAre(id, id, id));
  EXPECT_EQ(win32_standin::nextTimerDue(), std::chrono::milliseconds(10));
}

// Both are due at 5. killer runs first by arming order and kills victim and then itself, so the
// pass runs only one callback, and killing victim again then fails.
TEST_F(TimerTest, TimerKilledByAnEarlierCallbackOfThePassDoesNotRun) {
  const UINT_PTR killer = arm(5);
  const UINT_PTR victim = arm(5);
  gOnFire = [&](UINT_PTR id) {
    if (id == killer) {
      EXPECT_TRUE(KillTimer(nullptr, victim));
      EXPECT_TRUE(KillTimer(nullptr, killer));
    }
  };
  advance(5);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_THAT(firedIds(), ElementsAre(killer));
  EXPECT_FALSE(KillTimer(nullptr, victim));
}

// A timer armed during a pass does not run in that pass, even with delay 0. Each dispatch
// therefore runs exactly one callback here.
TEST_F(TimerTest, ZeroDelayTimerArmedByACallbackWaitsForTheNextPass) {
  UINT_PTR inner = 0;
  const UINT_PTR outer = arm(0);
  gOnFire = [&](UINT_PTR id) {
    KillTimer(nullptr, id);
    if (id == outer) inner = arm(0);
  };
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  ASSERT_NE(inner, 0u);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_THAT(firedIds(), ElementsAre(outer, inner));
}

// A WM_TIMER already removed with PeekMessageW is checked again when dispatched: killing the timer
// in between makes DispatchMessageW drop it, so the callback never runs.
TEST_F(TimerTest, WmTimerTakenBeforeKillTimerIsDropped) {
  const UINT_PTR id = arm(0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  KillTimer(nullptr, id);
  DispatchMessageW(&msg);
  EXPECT_TRUE(gFired.empty());
}

// When a thread ends, its windows and timers go with it: the handle is no longer a window, and
// posts and timer kills on it fail.
TEST_F(StandinTest, WindowsAndTimersOfAnEndedThreadGoWithIt) {
  HWND orphan = nullptr;
  std::thread([&] {
    orphan = CreateWindowExW(0, L"w", L"w", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A window timer with id 3 and no procedure, created on the worker.
    EXPECT_NE(SetTimer(orphan, 3, 0, nullptr), 0u);
  }).join();
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_FALSE(PostMessageW(orphan, WM_USER, 0, 0));
  EXPECT_FALSE(KillTimer(orphan, 3));
}

// The worker's timer is dispatched only by the worker's own pass.
TEST_F(TimerTest, TimersOfOtherThreadsAreNotDispatchedHere) {
  std::thread([] {
    const UINT_PTR id = SetTimer(nullptr, 0, 0, recordingProc);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
    KillTimer(nullptr, id);
  }).join();
  // Cleared because the worker's dispatch recorded its firing; the main pass must then run exactly
  // the timer armed here.
  gFired.clear();
  arm(0);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_EQ(gFired.size(), 1u);
}

// A window procedure that records what it hears and on which thread.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};
std::vector<Heard> gHeard;
// Records only user messages and WM_TIMER, so whatever else the window receives leaves the counts
// alone. Every message still goes on to DefWindowProcW.
LRESULT CALLBACK recordingWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER || message == WM_TIMER) gHeard.push_back({message, wParam, lParam, GetCurrentThreadId()});
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowMessageTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    gHeard.clear();
    hwnd = CreateWindowExW(0, L"test", L"window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Replaced after creation, so messages sent while the window was created are not recorded.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordingWndProc));
  }
  // A test may already have destroyed the window.
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    StandinTest::TearDown();
  }
  HWND hwnd = nullptr;
};

TEST_F(WindowMessageTest, WindowTimerWithoutProcedureReachesTheWindow) {
  // A window timer without a procedure, due at 20. It must arrive at the window procedure as
  // WM_TIMER with id 7 in wParam.
  ASSERT_NE(SetTimer(hwnd, 7, 20, nullptr), 0u);
  advance(20);
  EXPECT_EQ(win32_standin::pumpMessages(), 1);
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].message, WM_TIMER);
  EXPECT_EQ(gHeard[0].wParam, 7u);
  // Destroying the window kills its timers.
  DestroyWindow(hwnd);
  advance(100);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 0);
}

// Four workers post 50 messages each before the main thread reads any. All 200 must be handled on
// the main thread. wParam carries the worker index, so order is checked per worker, since order
// between workers is not fixed.
TEST_F(WindowMessageTest, MessagesPostedByWorkersAreDeliveredOnThePumpingThread) {
  const DWORD ui = GetCurrentThreadId();
  constexpr int kWorkers = 4, kEach = 50;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 1, static_cast<WPARAM>(w), i));
    });
  for (auto& t : workers) t.join();
  MSG msg;
  for (int n = 0; n < kWorkers * kEach; ++n) {
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    DispatchMessageW(&msg);
  }
  ASSERT_EQ(gHeard.size(), static_cast<std::size_t>(kWorkers * kEach));
  // The lParam expected next from each worker, counting up from 0.
  std::vector<LPARAM> next(kWorkers, 0);
  for (const Heard& h : gHeard) {
    EXPECT_EQ(h.message, WM_USER + 1);
    EXPECT_EQ(h.thread, ui);
    EXPECT_EQ(h.lParam, next[h.wParam]++);  // each worker's messages in the order posted
  }
}

TEST_F(WindowMessageTest, GetMessageWaitsForAWorkersPost) {
  // The worker posts only once GetMessage has found the queue empty: the thread's foreign pump
  // runs at that moment, before the loop waits.
  std::promise<void> foundEmpty;
  bool told = false;
  auto previous = win32_standin::setForeignEventPump([&] {
    if (!told) {
      told = true;
      foundEmpty.set_value();
    }
    return false;
  });
  std::atomic<bool> posted{false};
  // Posts only after the signal, so the post cannot arrive before GetMessageW has seen an empty
  // queue.
  std::thread worker([&, empty = foundEmpty.get_future()] {
    empty.wait();
    posted = PostMessageW(hwnd, WM_USER + 1, 0, 0) != FALSE;
  });
  MSG msg;
  // Blocks until the worker's post arrives.
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  worker.join();
  win32_standin::setForeignEventPump(std::move(previous));
  ASSERT_EQ(got, TRUE);
  EXPECT_TRUE(told);
  EXPECT_TRUE(posted);
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.message, WM_USER + 1u);
}

TEST_F(WindowMessageTest, PostsToNoWindowOrADeadOneAreLost) {
  std::thread([&] {
    // Without a window the message goes to the worker's own queue, which ends with it.
    EXPECT_TRUE(PostMessageW(nullptr, WM_USER + 1, 0, 0));
  }).join();
  DestroyWindow(hwnd);
  // The window is gone, so the post fails and sets ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(win32_standin::pumpMessages(), 0);
  EXPECT_TRUE(gHeard.empty());
}

// Each WM_USER + 2 it handles posts another with wParam one higher, so every message queues a
// follow-up.
LRESULT CALLBACK repostingWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 2) {
    gHeard.push_back({message, wParam, lParam, GetCurrentThreadId()});
    PostMessageW(hwnd, WM_USER + 2, wParam + 1, 0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Each pump handles only the messages queued when it began. A message posted from inside the pump
// waits for the next call, so each call returns 1 instead of chasing the chain.
TEST_F(WindowMessageTest, PumpRunsOnlyWhatWasPostedBeforeIt) {
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&repostingWndProc));
  PostMessageW(hwnd, WM_USER + 2, 0, 0);
  EXPECT_EQ(win32_standin::pumpMessages(), 1);
  EXPECT_EQ(win32_standin::pumpMessages(), 1);
  ASSERT_EQ(gHeard.size(), 2u);
  EXPECT_EQ(gHeard[1].wParam, 1u);
  DestroyWindow(hwnd);
  win32_standin::pumpMessages();  // the last repost, to a window now gone, reaches nothing
  EXPECT_EQ(gHeard.size(), 2u);
}

// A thread message posted from a worker arrives with a null hwnd. WM_QUIT then makes GetMessageW
// return FALSE, with the code passed to PostQuitMessage in wParam.
TEST_F(WindowMessageTest, ThreadMessagesAndQuit) {
  const DWORD self = GetCurrentThreadId();
  std::thread([&] { EXPECT_TRUE(PostThreadMessageW(self, WM_APP + 3, 9, 0)); }).join();
  // An id the test expects to belong to no thread, so the post fails with ERROR_INVALID_THREAD_ID.
  EXPECT_FALSE(PostThreadMessageW(0x7fffffff, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  PostQuitMessage(5);
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP + 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
}

// From a worker, sending to the main thread's window and setting a timer on it are both refused,
// and the window procedure hears nothing.
TEST_F(WindowMessageTest, SendMessageToAnotherThreadsWindowIsRefused) {
  std::thread([&] {
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
  }).join();
  EXPECT_TRUE(gHeard.empty());
}

// An 8-unit buffer holds 7 characters plus the terminator, so the 20-character title is cut to its
// first 7.
TEST_F(WindowMessageTest, TextStateAndRectangle) {
  EXPECT_TRUE(SetWindowTextW(hwnd, L"Rhino Zarvo Tidelink"));
  wchar_t text[8];
  EXPECT_EQ(GetWindowTextW(hwnd, text, 8), 7);  // cut to the buffer, terminated
  EXPECT_EQ(std::wstring(text), L"Rhino Z");
  // The length still reports the full title, whatever an earlier read cut off.
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 20);
  // Created as WS_POPUP without WS_VISIBLE, so it stays hidden until ShowWindow.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(hwnd));
  MoveWindow(hwnd, 5, 6, 300, 200, TRUE);
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
}

// The foreign pump belongs to the thread that installed it: a worker's pumpMessages does not call
// it, and this thread's call runs it once.
TEST_F(StandinTest, ForeignPumpRunsOnlyOnItsThread) {
  int calls = 0;
  auto previous = win32_standin::setForeignEventPump([&] {
    ++calls;
    return false;
  });
  std::thread([] { win32_standin::pumpMessages(); }).join();
  EXPECT_EQ(calls, 0);
  win32_standin::pumpMessages();
  EXPECT_EQ(calls, 1);
  win32_standin::setForeignEventPump(std::move(previous));
}

}  // namespace
