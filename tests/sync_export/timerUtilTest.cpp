// The timer registry over the Windows stand-in's thread timers, dispatched by hand.

#include "common/zarvoRhTimerUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../sync_convert/logCapture.h"
#include "win32/standin.h"
#include "win32/winuser.h"

namespace {

using std::chrono::milliseconds;

// Each test runs on a clock it controls through `now`, and starts and ends with the shared
// registry emptied, so a timer left by one test cannot fire in another.
class TimerRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_standin::setClock([this] { return now; });
    // Clears any timer a previous test left armed, including one left when an assertion stopped
    // that test early.
    ZarvoRhTimerUtil::instance().killAllTimers();
  }
  void TearDown() override {
    ZarvoRhTimerUtil::instance().killAllTimers();
    // The clock is reset only after the timers are killed, because the lambda captures this
    // fixture and must not outlive it.
    win32_standin::setClock(nullptr);
  }

  // Builds a timer with no window and a default id, arms it through setTimer on the given
  // registry, and returns the shared pointer so a test can watch or kill it. A repeat of 0 makes a
  // one-shot timer, and 1 makes a periodic one.
  static std::shared_ptr<ZarvoRhTimerUtil::WinTimerInfo> arm(UINT elapse, std::function<void()> callback,
                                                             int repeat = 0,
                                                             ZarvoRhTimerUtil& registry = ZarvoRhTimerUtil::instance()) {
    auto info = std::make_shared<ZarvoRhTimerUtil::WinTimerInfo>();
    info->repeat = repeat;
    info->elapse = elapse;
    info->callback = std::move(callback);
    ZarvoRhTimerUtil::setTimer(registry, info);
    return info;
  }
  // Returns a reference to the singleton's list, so each call shows the list as it is at that
  // moment, even from inside a callback.
  static const auto& registered() { return ZarvoRhTimerUtil::instance().timers(); }

  // Test time. Tests add to it to make armed timers due.
  milliseconds now{1000};
};

TEST_F(TimerRegistry, AOneShotTimerRunsOnceAndIsGoneBeforeItsCallbackRuns) {
  int runs = 0;
  // A sentinel value: anything other than 0 afterwards means the callback never ran or found its
  // own timer still registered.
  std::size_t registeredDuringCallback = 99;
  std::weak_ptr<ZarvoRhTimerUtil::WinTimerInfo> watch;
  {
    auto info = arm(0, [&] {
      ++runs;
      registeredDuringCallback = registered().size();
    });
    EXPECT_NE(info->id, 0u);  // the system's id was written back
    ASSERT_EQ(registered().size(), 1u);
    // The test's own shared pointer goes out of scope with this block, so from here on only the
    // registry keeps the timer alive.
    watch = info;
  }
  EXPECT_FALSE(watch.expired());  // the registry keeps it alive until it is done

  // dispatchDueTimers returns how many timers it dispatched. An elapse of 0 is already due at the
  // current time.
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_EQ(runs, 1);
  // The one-shot timer was removed from the registry before its callback ran.
  EXPECT_EQ(registeredDuringCallback, 0u);
  // Once dispatch is done the registry has dropped its reference, so the timer object is
  // destroyed.
  EXPECT_TRUE(watch.expired());

  now += milliseconds(1000);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(win32_standin::nextTimerDue().has_value());
}

TEST_F(TimerRegistry, ACallbackCanArmAnotherTimer) {
  std::vector<std::string> ran;
  arm(0, [&] {
    ran.push_back("first");
    // A timer armed during dispatch does not run in that same dispatch. It waits for the next one.
    arm(0, [&] { ran.push_back("second"); });
  });
  win32_standin::dispatchDueTimers();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  ASSERT_EQ(registered().size(), 1u);
  win32_standin::dispatchDueTimers();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(registered().empty());
}

TEST_F(TimerRegistry, APeriodicTimerRunsAtEveryExpiryAndStaysRegistered) {
  int runs = 0;
  arm(50, [&] { ++runs; }, 1);
  // At 1000 ms a timer with an elapse of 50 is due at 1050 ms, so it does not run yet.
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 0);  // not due yet
  for (int expiry = 1; expiry <= 3; ++expiry) {
    now += milliseconds(50);
    win32_standin::dispatchDueTimers();
    EXPECT_EQ(runs, expiry);
    EXPECT_EQ(registered().size(), 1u);
  }
}

TEST_F(TimerRegistry, UnloadKillsEveryArmedTimerSoNoneFiresAfterwards) {
  int runs = 0;
  {
    // A local registry rather than the singleton. Its destructor at the end of this block is what
    // kills the three timers.
    ZarvoRhTimerUtil registry;  // what unload destroys
    arm(10, [&] { ++runs; }, 1, registry);
    arm(0, [&] { ++runs; }, 0, registry);
    arm(5000, [&] { ++runs; }, 0, registry);
    ASSERT_EQ(registry.timers().size(), 3u);
    ASSERT_TRUE(win32_standin::nextTimerDue().has_value());
  }
  EXPECT_FALSE(win32_standin::nextTimerDue().has_value());  // nothing left armed with Windows
  // 10000 ms is past every elapse armed above, including 5000.
  now += milliseconds(10000);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 0);
  EXPECT_EQ(runs, 0);
}

TEST_F(TimerRegistry, ExceptionsFromACallbackStayOutOfTheDispatchAndAreLogged) {
  LogCapture log;
  int after = 0;
  // Throws a std::exception, whose message must reach the log. The next timer throws a
  // non-standard type, which the log reports as of unknown type.
  arm(0, [] { throw std::runtime_error("stop failed"); });
  arm(0, [] { throw 7; });
  arm(0, [&] { ++after; });
  EXPECT_NO_THROW(win32_standin::dispatchDueTimers());
  EXPECT_EQ(after, 1);  // the rest of the dispatch went on
  EXPECT_NE(log.text().find("stop failed"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("unknown type"), std::string::npos) << log.text();
  // The one-shot timers whose callbacks threw are unregistered as well.
  EXPECT_TRUE(registered().empty());
}

TEST_F(TimerRegistry, AnExpiryForAnUnknownIdKillsThatTimer) {
  int foreign = 0;
  // Armed directly, bypassing the registry, so timerProc receives an id the registry does not
  // hold. Passing no window and id 0 makes the system pick the id.
  const UINT_PTR id = SetTimer(nullptr, 0, 0, &ZarvoRhTimerUtil::timerProc);
  ASSERT_NE(id, 0u);
  arm(0, [&] { ++foreign; });
  win32_standin::dispatchDueTimers();
  EXPECT_EQ(foreign, 1);
  now += milliseconds(100);
  // No timer remains scheduled, so timerProc killed the timer whose id it did not know.
  EXPECT_FALSE(win32_standin::nextTimerDue().has_value());
}

TEST_F(TimerRegistry, TwoWindowTimersWithOneIdDispatchTheFirstArmed) {
  HWND a = CreateWindowExW(0, L"STATIC", L"a", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, L"STATIC", L"b", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> ran;
  for (HWND window : {a, b}) {
    auto info = std::make_shared<ZarvoRhTimerUtil::WinTimerInfo>();
    info->hwnd = window;
    info->id = 42;
    info->repeat = 1;
    info->elapse = 10;
    // Captures window by value, so each callback records which window it was armed for.
    info->callback = [&ran, window, a] { ran.push_back(window == a ? "a" : "b"); };
    ZarvoRhTimerUtil::setTimer(ZarvoRhTimerUtil::instance(), info);
  }
  now += milliseconds(10);
  win32_standin::dispatchDueTimers();
  // Both expiries resolve to the timer armed first, so "a" runs twice.
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "a"}));
  // The timers are killed while both windows still exist.
  ZarvoRhTimerUtil::instance().killAllTimers();
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace

// Killing one timer takes exactly that one out of the registry and out of Windows: its callback
// never runs, the others still do. Killing a timer the registry no longer holds (it has fired)
// touches no other.
TEST_F(TimerRegistry, KillingOneTimerLeavesTheOthersArmed) {
  std::vector<std::string> ran;
  const auto first = arm(10, [&] { ran.push_back("first"); });
  const auto killed = arm(10, [&] { ran.push_back("killed"); });
  const auto last = arm(10, [&] { ran.push_back("last"); });
  // Removes only the middle timer and keeps the other two in their armed order.
  ZarvoRhTimerUtil::killTimer(ZarvoRhTimerUtil::instance(), killed);
  EXPECT_EQ(registered(), (std::vector<std::shared_ptr<ZarvoRhTimerUtil::WinTimerInfo>>{first, last}));
  now += milliseconds(10);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));

  const auto armedLater = arm(10, [&] { ran.push_back("armed later"); });
  // first has already fired and left the registry, so killing it, like killing nullptr, leaves
  // armedLater registered.
  ZarvoRhTimerUtil::killTimer(ZarvoRhTimerUtil::instance(), first);
  ZarvoRhTimerUtil::killTimer(ZarvoRhTimerUtil::instance(), nullptr);
  EXPECT_EQ(registered().size(), 1u);
  now += milliseconds(10);
  EXPECT_EQ(win32_standin::dispatchDueTimers(), 1);
  EXPECT_EQ(ran.back(), "armed later");
}
