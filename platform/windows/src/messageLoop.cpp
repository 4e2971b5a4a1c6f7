// Thread message queues: posting, peeking, waiting and dispatching, and the host's pump.
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "standinInternal.h"

namespace {

// Windows refuses posts beyond this many waiting messages; a queue nobody pumps stays bounded.
constexpr std::size_t kPostedLimit = 10000;
// How long a waiting thread sleeps at most before it looks at timers and the toolkit again.
constexpr std::chrono::milliseconds kWaitSlice{10};

// One thread's queue. mutex guards every field, and changed is notified on a post, a quit or a
// wake. A pending WM_QUIT is kept in quit and exitCode apart from posted, so PeekMessageW reports
// it only after every matching posted message. woken is a one-shot flag that waitForPosted clears.
struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<MSG> posted;
  bool quit = false;
  int exitCode = 0;
  bool woken = false;
};

// Lets other threads find a thread's queue by id. The shared_ptr keeps a queue alive for a poster
// that got it before the owning thread ended.
std::mutex gQueuesMutex;
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> gQueues;

// The calling thread's queue, made on first use and dropped when the thread ends; messages still
// in it are lost then, as they are when a Windows thread ends.
struct QueueSlot {
  std::shared_ptr<ThreadQueue> queue;
  DWORD thread = 0;
  // Runs when the thread ends. It unregisters the queue, then drops that thread's timers and
  // windows, so later posts to the thread fail with ERROR_INVALID_THREAD_ID.
  ~QueueSlot() {
    if (!queue) return;
    {
      std::lock_guard lock(gQueuesMutex);
      gQueues.erase(thread);
    }
    win32_standin::detail::forgetThreadTimers(thread);
    win32_standin::detail::forgetThreadWindows(thread);
  }
};
thread_local QueueSlot tQueue;

// Creates and registers the calling thread's queue on first use. Every queue function goes through
// here, so a thread gets a queue by touching any of them.
ThreadQueue& currentQueue() {
  if (!tQueue.queue) {
    tQueue.queue = std::make_shared<ThreadQueue>();
    tQueue.thread = GetCurrentThreadId();
    std::lock_guard lock(gQueuesMutex);
    gQueues[tQueue.thread] = tQueue.queue;
  }
  return *tQueue.queue;
}

// For the calling thread this always yields a queue. For another thread it yields null when that
// thread has never used a queue or has ended.
std::shared_ptr<ThreadQueue> queueOf(DWORD thread) {
  if (thread == GetCurrentThreadId()) {
    currentQueue();
    return tQueue.queue;
  }
  std::lock_guard lock(gQueuesMutex);
  auto it = gQueues.find(thread);
  return it == gQueues.end() ? nullptr : it->second;
}

// The lock is released before notifying, so a woken waiter does not block on it at once. At
// kPostedLimit the post fails and leaves the queue unchanged.
bool post(ThreadQueue& queue, const MSG& msg) {
  {
    std::lock_guard lock(queue.mutex);
    if (queue.posted.size() >= kPostedLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    queue.posted.push_back(msg);
  }
  queue.changed.notify_all();
  return true;
}

// A filter of 0 and 0 accepts every message; otherwise both bounds are inclusive, so (WM_TIMER,
// WM_TIMER) accepts only timers.
bool inRange(UINT message, UINT filterMin, UINT filterMax) {
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// A single process-wide slot. thread records which thread installed the pump, and runForeignPump
// runs it only on that thread.
struct ForeignPumpSlot {
  std::mutex mutex;
  win32_standin::ForeignEventPump pump;
  DWORD thread = 0;
};
ForeignPumpSlot& foreignPump() {
  static ForeignPumpSlot slot;
  return slot;
}
thread_local bool tInForeignPump = false;

std::mutex gModalHookMutex;
win32_standin::ModalDialogHook gModalHook;

}  // namespace

DWORD GetCurrentThreadId() {
  // The kernel thread id, fetched once per thread and cached.
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

namespace win32_standin::detail {

void ensureQueue() { currentQueue(); }

// Sets woken so that a thread waiting in waitForPosted returns early even though nothing was
// posted; an unknown thread is ignored.
void wakeThread(DWORD thread) {
  auto queue = queueOf(thread);
  if (!queue) return;
  {
    std::lock_guard lock(queue->mutex);
    queue->woken = true;
  }
  queue->changed.notify_all();
}

bool runForeignPump() {
  // The toolkit's dispatch may run handlers that pump again; the toolkit is not re-entered.
  if (tInForeignPump) return false;
  ForeignEventPump pump;
  {
    ForeignPumpSlot& slot = foreignPump();
    std::lock_guard lock(slot.mutex);
    if (!slot.pump || slot.thread != GetCurrentThreadId()) return false;
    // The pump is copied under the lock and called after it is released, so a pump that calls
    // setForeignEventPump does not deadlock.
    pump = slot.pump;
  }
  tInForeignPump = true;
  bool dispatched = false;
  try {
    // Returns whether the toolkit dispatched anything; GetMessageW uses that to peek again instead
    // of sleeping.
    dispatched = pump();
  } catch (...) {
    // A toolkit handler's exception must not unwind through the caller's message loop.
  }
  tInForeignPump = false;
  return dispatched;
}

void waitForPosted(std::chrono::milliseconds limit) {
  ThreadQueue& queue = currentQueue();
  std::unique_lock lock(queue.mutex);
  // Returns when a message or quit is pending, on a wake, or after limit has passed with nothing,
  // so callers must look again. Clearing woken makes each wake count once.
  queue.changed.wait_for(lock, limit, [&] { return !queue.posted.empty() || queue.quit || queue.woken; });
  queue.woken = false;
}

void notifyModal(HWND dialog, bool entering) {
  ModalDialogHook hook;
  {
    std::lock_guard lock(gModalHookMutex);
    // The hook is copied under the lock and called outside it, so the hook may replace itself.
    hook = gModalHook;
  }
  if (hook) hook(dialog, entering);
}

}  // namespace win32_standin::detail

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue, as on Windows.
  if (hwnd == nullptr) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  auto facts = win32_standin::detail::windowFacts(hwnd);
  if (!facts) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = queueOf(facts->thread);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  // The message is stamped with the tick count at posting; its point is zeroed.
  return post(*queue, MSG{hwnd, message, wParam, lParam, GetTickCount(), {}}) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto queue = queueOf(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return post(*queue, MSG{nullptr, message, wParam, lParam, GetTickCount(), {}}) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto facts = win32_standin::detail::windowFacts(hwnd);
  if (!facts) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (facts->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallWindowProcW(facts->proc, hwnd, message, wParam, lParam);
}

// Looks in a fixed order: posted messages oldest first, then a pending quit, then a due timer.
// Without PM_REMOVE the found message stays where it is.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
  if (msg == nullptr) return FALSE;
  // (HWND)-1 asks for thread messages only.
  const bool threadOnly = hwnd == reinterpret_cast<HWND>(-1);
  if (hwnd != nullptr && !threadOnly && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool remove = (removeMessage & PM_REMOVE) != 0;
  ThreadQueue& queue = currentQueue();
  {
    std::lock_guard lock(queue.mutex);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      const bool windowMatches = hwnd == nullptr || (threadOnly ? it->hwnd == nullptr : it->hwnd == hwnd);
      if (!windowMatches || !inRange(it->message, filterMin, filterMax)) continue;
      *msg = *it;
      // Returns right after erasing, so the invalidated iterator is never used again.
      if (remove) queue.posted.erase(it);
      return TRUE;
    }
    // The quit is only reported to a peek with no window filter. Removing it clears the flag, so
    // each PostQuitMessage is seen once.
    if (queue.quit && hwnd == nullptr && inRange(WM_QUIT, filterMin, filterMax)) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.exitCode), 0, GetTickCount(), {}};
      if (remove) queue.quit = false;
      return TRUE;
    }
  }
  // Thread-only peeks never get timers.
  if (!threadOnly && inRange(WM_TIMER, filterMin, filterMax)) {
    if (auto timer = win32_standin::detail::takeDueTimer(hwnd, remove)) {
      *msg = *timer;
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
// Sleeps until the next timer is due but never longer than kWaitSlice: a timer due in 3 ms gives 3
// ms, while one due in 50 ms gives 10 ms.
std::chrono::milliseconds waitLimit() {
  auto next = win32_standin::nextTimerDue();
  return next ? std::min(*next, kWaitSlice) : kWaitSlice;
}
}  // namespace

// Returns -1 on bad arguments, FALSE for WM_QUIT and TRUE otherwise. It loops through peeking,
// running the toolkit and waiting until a message matches.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    if (PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (win32_standin::detail::runForeignPump()) continue;
    win32_standin::detail::waitForPosted(waitLimit());
  }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A timer message carrying a procedure in lParam calls that procedure directly, with the current
  // tick count, instead of going to a window.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a timer that is still armed runs: a WM_TIMER taken before KillTimer is dropped.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (!win32_standin::detail::timerArmed(msg->hwnd, msg->wParam, proc)) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;  // a thread message has no window to go to
  auto facts = win32_standin::detail::windowFacts(msg->hwnd);
  if (!facts) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (facts->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallWindowProcW(facts->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Returns at once if a message or quit is waiting. Otherwise it may also return after waitLimit
// with nothing new, just as waitForPosted does.
BOOL WaitMessage() {
  ThreadQueue& queue = currentQueue();
  {
    std::lock_guard lock(queue.mutex);
    if (!queue.posted.empty() || queue.quit) return TRUE;
  }
  if (win32_standin::detail::runForeignPump()) return TRUE;
  win32_standin::detail::waitForPosted(waitLimit());
  return TRUE;
}

// Only sets the flag, so a second call before the quit is taken replaces the exit code rather than
// adding another WM_QUIT.
void PostQuitMessage(int exitCode) {
  ThreadQueue& queue = currentQueue();
  {
    std::lock_guard lock(queue.mutex);
    queue.quit = true;
    queue.exitCode = exitCode;
  }
  queue.changed.notify_all();
}

namespace win32_standin {

// Dispatches only the messages waiting when it starts: with 3 pending and a handler that posts 1
// more, 3 are dispatched now and the new one waits for the next call. A pending quit is left
// alone.
int pumpMessages() {
  ThreadQueue& queue = currentQueue();
  std::size_t pending;
  {
    std::lock_guard lock(queue.mutex);
    pending = queue.posted.size();
  }
  int dispatched = 0;
  for (std::size_t i = 0; i < pending; ++i) {
    MSG msg;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.posted.empty()) break;
      msg = queue.posted.front();
      queue.posted.pop_front();
    }
    DispatchMessageW(&msg);
    ++dispatched;
  }
  // Due timers and one toolkit round are then added to the count.
  dispatched += dispatchDueTimers();
  if (detail::runForeignPump()) ++dispatched;
  return dispatched;
}

// The calling thread becomes the only thread that runs the pump. The previous pump is returned so
// it can be put back.
ForeignEventPump setForeignEventPump(ForeignEventPump pump) {
  ForeignPumpSlot& slot = foreignPump();
  std::lock_guard lock(slot.mutex);
  slot.thread = GetCurrentThreadId();
  return std::exchange(slot.pump, std::move(pump));
}

void setModalDialogHook(ModalDialogHook hook) {
  std::lock_guard lock(gModalHookMutex);
  gModalHook = std::move(hook);
}

bool dialogEnded(HWND dialog) { return detail::dialogEndResult(dialog).has_value(); }

}  // namespace win32_standin
