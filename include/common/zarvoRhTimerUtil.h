// Running a function later on the UI thread, once or repeatedly, through Windows timers and
// without a window of our own. A zero-delay one-shot timer is how work gets done outside the host
// notification that asked for it (stopping the session from inside the idle flush).
//
// The registry keeps each armed timer's description alive until the timer is done and kills
// every timer still armed when it is destroyed, which is at library unload: no callback into an
// unloaded library can fire afterwards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "win32/win32.h"

class ZarvoRhTimerUtil {
 public:
  struct WinTimerInfo {
    int repeat = 0;       // 0 one-shot, otherwise periodic
    UINT_PTR id = 0;      // the caller's id for a window timer; the system's for a thread timer
    UINT elapse = 0;      // milliseconds
    std::function<void()> callback;
    HWND hwnd = nullptr;  // null: a thread timer
  };

  ZarvoRhTimerUtil() = default;
  // Kills every timer still armed, in arming order.
  ~ZarvoRhTimerUtil();
  ZarvoRhTimerUtil(const ZarvoRhTimerUtil&) = delete;
  ZarvoRhTimerUtil& operator=(const ZarvoRhTimerUtil&) = delete;

  // The plug-in's registry, made on first use and destroyed at unload.
  static ZarvoRhTimerUtil& instance();

  // Arms the timer and registers it; a timer Windows refuses is silently not armed. For a thread
  // timer the info's id becomes the system's.
  static void setTimer(ZarvoRhTimerUtil& registry, const std::shared_ptr<WinTimerInfo>& info);
  // Arms a one-shot thread timer on the plug-in's registry.
  static void runLater(UINT elapseMs, std::function<void()> callback);
  // Kills that timer and forgets it, so its callback never runs; a timer the registry no longer
  // holds (it has fired, or was never armed) is left alone.
  static void killTimer(ZarvoRhTimerUtil& registry, const std::shared_ptr<WinTimerInfo>& info);

  // The TIMERPROC of every timer; dispatches to the plug-in's registry.
  static void CALLBACK timerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
  // The same dispatch on a given registry.
  void dispatch(HWND hwnd, UINT_PTR id);

  void killAllTimers();
  const std::vector<std::shared_ptr<WinTimerInfo>>& timers() const { return m_timers; }

 private:
  std::vector<std::shared_ptr<WinTimerInfo>> m_timers;
};
