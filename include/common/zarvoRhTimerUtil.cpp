/*
 * Keeps a registry of Windows timers whose expiry runs a stored function on the thread's message
 * loop. setTimer arms a timer through SetTimer with timerProc as the callback and stores the
 * shared description. timerProc hands each expiry to dispatch on the plug-in's registry. dispatch
 * drops a one-shot timer before running its callback and catches whatever the callback throws.
 * killTimer and killAllTimers both call KillTimer before forgetting the entry.
 */
#include "common/zarvoRhTimerUtil.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/zarvoLog.h"
#include "win32/winuser.h"

ZarvoRhTimerUtil& ZarvoRhTimerUtil::instance() {
  static ZarvoRhTimerUtil registry;
  return registry;
}

ZarvoRhTimerUtil::~ZarvoRhTimerUtil() { killAllTimers(); }

void ZarvoRhTimerUtil::killAllTimers() {
  while (!m_timers.empty()) {
    const std::shared_ptr<WinTimerInfo> first = m_timers.front();
    KillTimer(first->hwnd, first->id);
    m_timers.erase(m_timers.begin());
  }
  m_timers.shrink_to_fit();
}

void ZarvoRhTimerUtil::setTimer(ZarvoRhTimerUtil& registry, const std::shared_ptr<WinTimerInfo>& info) {
  if (!info) return;
  // A thread timer is armed with id 0 and takes the id SetTimer returns; a window timer keeps its
  // own id. A zero return means the timer was not armed, and then nothing is registered.
  const UINT_PTR requested = info->hwnd != nullptr ? info->id : 0;
  const UINT_PTR armed = SetTimer(info->hwnd, requested, info->elapse, &ZarvoRhTimerUtil::timerProc);
  if (armed == 0) return;
  if (info->hwnd == nullptr) info->id = armed;
  registry.m_timers.push_back(info);
}

void ZarvoRhTimerUtil::runLater(UINT elapseMs, std::function<void()> callback) {
  auto info = std::make_shared<WinTimerInfo>();
  info->elapse = elapseMs;
  info->callback = std::move(callback);
  setTimer(instance(), info);
}

void ZarvoRhTimerUtil::killTimer(ZarvoRhTimerUtil& registry, const std::shared_ptr<WinTimerInfo>& info) {
  const auto found = std::find(registry.m_timers.begin(), registry.m_timers.end(), info);
  if (!info || found == registry.m_timers.end()) return;
  KillTimer(info->hwnd, info->id);
  registry.m_timers.erase(found);
}

void CALLBACK ZarvoRhTimerUtil::timerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) { instance().dispatch(hwnd, id); }

void ZarvoRhTimerUtil::dispatch(HWND hwnd, UINT_PTR id) {
  // Entries are matched by id alone, so a thread timer's system id and a window timer's own id go
  // through the same lookup.
  const auto found =
      std::find_if(m_timers.begin(), m_timers.end(), [id](const auto& info) { return info->id == id; });
  if (found == m_timers.end()) {
    // A late expiry of a finished timer, or one armed by someone else: it never fires again.
    KillTimer(hwnd, id);
    return;
  }
  const std::shared_ptr<WinTimerInfo> info = *found;
  std::function<void()> callback = info->callback;
  // The callback runs from the copy taken above, so it stays intact even if the call reassigns or
  // clears info->callback. A repeating timer stays registered and armed.
  if (info->repeat == 0) {
    // Gone before the callback runs, so the callback may arm timers (and reuse the id) freely.
    m_timers.erase(found);
    KillTimer(hwnd, id);
  }
  if (!callback) return;
  // The host's message dispatch is no place for our exceptions.
  try {
    callback();
  } catch (const std::exception& e) {
    ZLOG_ERROR("timer {} callback failed: {}", id, e.what());
  } catch (...) {
    ZLOG_ERROR("timer {} callback failed with an exception of unknown type", id);
  }
}
