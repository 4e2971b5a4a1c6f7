// Thread and window timers, and the clock behind them.
#include <algorithm>
#include <mutex>
#include <tuple>

#include "standinInternal.h"

namespace {

using std::chrono::milliseconds;

// USER_TIMER_MAXIMUM: longer delays are cut to it, as on Windows.
constexpr UINT kMaximumElapse = 0x7FFFFFFF;

// A null hwnd marks a thread timer. due is absolute on the now() clock, and elapse is the period
// in milliseconds.
struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD thread = 0;
  milliseconds due{0};
  // Which arming this is: re-arming an existing timer makes it a new one.
  std::uint64_t armed = 0;
};

// Guards gTimers, gArmings and gNextThreadTimerId; the clock has its own mutex.
std::mutex gTimersMutex;
std::vector<Timer> gTimers;
// Each arming takes the next value, so among timers due at the same moment the one armed earlier
// runs first.
std::uint64_t gArmings = 0;
UINT_PTR gNextThreadTimerId = 1;

std::mutex gClockMutex;
win32_standin::Clock gClock;

bool sameTimer(const Timer& t, HWND hwnd, UINT_PTR id, DWORD thread) {
  // Thread timers belong to their thread; a window timer is its window's wherever it is asked.
  return t.hwnd == hwnd && t.id == id && (hwnd != nullptr || t.thread == thread);
}

}  // namespace

namespace win32_standin::detail {

// The clock is copied under its lock and called after the lock is released. Without a clock, time
// counts from the first call that reached the steady-clock fallback.
milliseconds now() {
  Clock clock;
  {
    std::lock_guard lock(gClockMutex);
    clock = gClock;
  }
  if (clock) return clock();
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

std::optional<MSG> takeDueTimer(HWND filter, bool remove) {
  const milliseconds at = now();
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(gTimersMutex);
  Timer* best = nullptr;
  for (Timer& t : gTimers) {
    if (t.thread != thread || t.due > at || (filter != nullptr && t.hwnd != filter)) continue;
    if (best == nullptr || std::tie(t.due, t.armed) < std::tie(best->due, best->armed)) best = &t;
  }
  if (best == nullptr) return std::nullopt;
  // lParam carries the procedure, and time is the current reading cut to 32 bits.
  MSG msg{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(at.count()), {}};
  // Re-armed from now, not from the old due time, so missed periods are not caught up: a timer due
  // at 100 with elapse 50, taken at 180, is next due at 230.
  if (remove) best->due = at + milliseconds(best->elapse);
  return msg;
}

// The procedure must match too, so a message taken before SetTimer replaced the procedure counts
// as stale.
bool timerArmed(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(gTimersMutex);
  return std::any_of(gTimers.begin(), gTimers.end(),
                     [&](const Timer& t) { return sameTimer(t, hwnd, id, thread) && t.proc == proc; });
}

void forgetThreadTimers(DWORD thread) {
  std::lock_guard lock(gTimersMutex);
  std::erase_if(gTimers, [&](const Timer& t) { return t.thread == thread; });
}

void killWindowTimers(HWND hwnd) {
  std::lock_guard lock(gTimersMutex);
  std::erase_if(gTimers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace win32_standin::detail

// Truncation to 32 bits wraps after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(win32_standin::detail::now().count()); }
unsigned long long GetTickCount64() { return static_cast<unsigned long long>(win32_standin::detail::now().count()); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  const DWORD caller = GetCurrentThreadId();
  // A window timer needs a live window owned by the calling thread.
  if (hwnd != nullptr) {
    auto facts = win32_standin::detail::windowFacts(hwnd);
    if (!facts) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (facts->thread != caller) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  win32_standin::detail::ensureQueue();
  elapse = std::min(elapse, kMaximumElapse);
  const milliseconds due = win32_standin::detail::now() + milliseconds(elapse);
  UINT_PTR result;
  {
    std::lock_guard lock(gTimersMutex);
    // An existing timer is re-armed. A thread timer asked for with id 0 never matches, so it
    // always gets a fresh timer and a fresh id.
    auto existing = std::find_if(gTimers.begin(), gTimers.end(),
                                 [&](const Timer& t) { return (hwnd != nullptr || id != 0) && sameTimer(t, hwnd, id, caller); });
    if (existing != gTimers.end()) {
      existing->elapse = elapse;
      existing->proc = proc;
      existing->due = due;
      existing->armed = ++gArmings;
      // A window timer reports its id, or 1 when the id is 0. A re-armed thread timer keeps its
      // id.
      result = hwnd != nullptr ? (id != 0 ? id : 1) : id;
    } else {
      Timer t{hwnd, id, elapse, proc, caller, due, ++gArmings};
      if (hwnd == nullptr) {
        // The system picks a thread timer's id: one no thread timer uses now.
        const auto used = [&](UINT_PTR candidate) {
          return std::any_of(gTimers.begin(), gTimers.end(),
                             [&](const Timer& o) { return o.hwnd == nullptr && o.id == candidate; });
        };
        while (gNextThreadTimerId == 0 || used(gNextThreadTimerId)) ++gNextThreadTimerId;
        t.id = gNextThreadTimerId++;
      }
      gTimers.push_back(t);
      result = hwnd != nullptr ? (id != 0 ? id : 1) : t.id;
    }
  }
  // Wakes the caller's own wait so it can take the new deadline into account.
  win32_standin::detail::wakeThread(caller);
  SetLastError(ERROR_SUCCESS);
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  const DWORD caller = GetCurrentThreadId();
  std::lock_guard lock(gTimersMutex);
  // Uses the same matching, so only the owning thread can kill a thread timer, while any thread
  // can kill a window timer.
  auto it = std::find_if(gTimers.begin(), gTimers.end(), [&](const Timer& t) { return sameTimer(t, hwnd, id, caller); });
  if (it == gTimers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gTimers.erase(it);
  return TRUE;
}

namespace win32_standin {

void setClock(Clock clock) {
  std::lock_guard lock(gClockMutex);
  gClock = std::move(clock);
}

std::optional<std::chrono::milliseconds> nextTimerDue() {
  const milliseconds at = detail::now();
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(gTimersMutex);
  std::optional<milliseconds> next;
  for (const Timer& t : gTimers) {
    if (t.thread != thread) continue;
    // Overdue timers count as a wait of 0. The result is nullopt when the thread has no timers.
    const milliseconds wait = std::max(t.due - at, milliseconds(0));
    if (!next || wait < *next) next = wait;
  }
  return next;
}

// Snapshots the due timers under the lock, then dispatches each with the lock released, since
// timer procedures may call SetTimer and KillTimer. Returns how many ran.
int dispatchDueTimers() {
  const milliseconds at = detail::now();
  const DWORD thread = GetCurrentThreadId();
  struct Due {
    HWND hwnd;
    UINT_PTR id;
    std::uint64_t armed;
    milliseconds due;
  };
  std::vector<Due> due;
  {
    std::lock_guard lock(gTimersMutex);
    for (const Timer& t : gTimers)
      if (t.thread == thread && t.due <= at) due.push_back({t.hwnd, t.id, t.armed, t.due});
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return std::tie(a.due, a.armed) < std::tie(b.due, b.armed); });
  int ran = 0;
  for (const Due& d : due) {
    MSG msg;
    {
      std::lock_guard lock(gTimersMutex);
      auto it = std::find_if(gTimers.begin(), gTimers.end(), [&](const Timer& t) {
        // Matching on armed as well means a timer re-armed by an earlier procedure in this pass is
        // skipped.
        return t.hwnd == d.hwnd && t.id == d.id && t.armed == d.armed && t.thread == thread;
      });
      // Killed, re-armed or already run by a nested pump since the pass began.
      if (it == gTimers.end() || it->due > at) continue;
      // Re-armed before dispatch, so a procedure that kills or resets its own timer is not undone
      // afterwards.
      it->due = at + milliseconds(it->elapse);
      msg = MSG{it->hwnd, WM_TIMER, it->id, reinterpret_cast<LPARAM>(it->proc), static_cast<DWORD>(at.count()), {}};
    }
    DispatchMessageW(&msg);
    ++ran;
  }
  return ran;
}

}  // namespace win32_standin
