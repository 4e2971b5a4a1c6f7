/*
 * Decides when the live-link session stop runs: at once, once the outermost running work returns,
 * or from a one-shot timer. All of it shares one process-wide StopState. WorkScope objects count
 * nested work; requestStop runs the stop only at depth zero and otherwise marks it deferred, and
 * the last WorkScope destructor runs it. Each timer remembers the generation it was armed in, and
 * cancelPendingStop bumps the generation so older timers fire into nothing. The first status
 * handed in is shown only after the stop has run.
 */
#include "sync/zarvoRhTidelinkStop.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoRhTimerUtil.h"
#include "sync/zarvoClient.h"
#include "sync/zarvoRhSyncSession.h"

namespace tidelink {

namespace {

constexpr LANGID kChineseSimplified = 2052;

// The state of the one session's stop, shared by the timer callbacks, WorkScope and the request
// functions.
struct StopState {
  // Number of live WorkScope objects; above zero, requestStop only sets stopDeferred.
  int workDepth = 0;
  // Keeps the number of armed stop timers at one; cleared when the timer fires, is cancelled or
  // could not be armed.
  bool timerArmed = false;
  // Counts the cancellations; a stop timer armed before the last one does nothing.
  unsigned long long timerGeneration = 0;
  bool stopDeferred = false;
  // The status whose message follows the stop, from the timer that asked for it.
  std::optional<int> status;
  // Empty means the session's own stop.
  std::function<void()> action;
};

// A function-local static, built on first use.
StopState& state() {
  static StopState s;
  return s;
}

// The deferred flag and the status are both cleared before the action runs, so an action that
// throws leaves neither behind for the next stop.
void runStop() {
  StopState& s = state();
  s.stopDeferred = false;
  const std::optional<int> status = std::exchange(s.status, std::nullopt);
  if (s.action)
    s.action();
  else
    ZarvoRhSyncSession::instance().stop();
  // Shown only after the stop, and skipped when the action threw.
  if (status) tellOfStatus(*status);
}

// The generation is copied when the timer is armed. For example, armed at generation 3: a
// cancelPendingStop makes it 4, and the callback returns without stopping.
void armStopTimer(UINT elapse) {
  auto info = std::make_shared<ZarvoRhTimerUtil::WinTimerInfo>();
  info->elapse = elapse;
  info->callback = [generation = state().timerGeneration] {
    // Armed for a session that was stopped or replaced since.
    if (generation != state().timerGeneration) return;
    state().timerArmed = false;
    stopTidelinkTimerCallback();
  };
  state().timerArmed = true;
  ZarvoRhTimerUtil::setTimer(ZarvoRhTimerUtil::instance(), info);
  // An id of 0 means setTimer armed nothing.
  if (info->id != 0) return;
  // No timer to run it later: the stop must not be lost, so it is asked for now.
  state().timerArmed = false;
  ZLOG_ERROR("the stop timer could not be armed; stopping the session now");
  requestStop();
}

}  // namespace

WorkScope::WorkScope() { ++state().workDepth; }

WorkScope::~WorkScope() {
  StopState& s = state();
  // Only the outermost scope acts. Depth 2 going to 1 returns; 1 going to 0 runs the stop only if
  // one was requested meanwhile.
  if (--s.workDepth > 0 || !s.stopDeferred) return;
  // A destructor must not throw, so each failure of the stop is logged and dropped.
  try {
    runStop();
  } catch (const std::exception& e) {
    ZLOG_ERROR("stopping the session after the work returned failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("stopping the session after the work returned failed with an exception of unknown type");
  }
}

bool stopPending() { return state().timerArmed || state().stopDeferred; }
bool workRunning() { return state().workDepth > 0; }

void requestStop() {
  StopState& s = state();
  if (s.workDepth > 0) {
    // The info line is logged for the first deferred request only; later ones just keep the flag
    // set.
    if (!s.stopDeferred)
      ZLOG_INFO("stop requested while the plug-in is still sending to the renderer or waiting for it; it runs when "
                "that returns");
    s.stopDeferred = true;
    return;
  }
  runStop();
}

void scheduleTidelinkStop() {
  if (state().timerArmed) return;
  armStopTimer(0);
}

void scheduleTidelinkStopWithStatus(UINT elapse, int status) {
  StopState& s = state();
  // The first status wins. A request with status 5 followed by one with status 7 shows the message
  // for 5.
  if (!s.status) s.status = status;
  if (s.timerArmed) return;
  armStopTimer(elapse);
}

void cancelPendingStop() {
  StopState& s = state();
  if (s.timerArmed) ZLOG_INFO("the armed stop of the previous session is dropped");
  ++s.timerGeneration;
  s.timerArmed = false;
  // A deferred stop keeps its status, because that stop will still run.
  if (!s.stopDeferred) s.status.reset();
}

void printLocalisedLine(const std::string& english, const std::string& chinese) noexcept {
  try {
    // The catch keeps the noexcept promise: a failed print is dropped.
    common::printWithPrefix(GetSystemDefaultLangID() == kChineseSimplified ? chinese : english);
  } catch (...) {
  }
}

void tellTheLinkStopped() noexcept {
  printLocalisedLine("The live link stopped after an error. See rhino.log for details.\n",
                     "\u5b9e\u65f6\u8fde\u63a5\u56e0\u9519\u8bef\u5df2\u505c\u6b62\uff0c"
                     "\u8be6\u60c5\u8bf7\u67e5\u770b rhino.log\u3002\n");
}

void tellOfStatus(int status) {
  if (ZarvoClient::hasStatusMessage(status)) {
    ZarvoClient::showStatusMessage(status);
    return;
  }
  // A status the renderer has no message for would otherwise end the session in silence.
  ZLOG_ERROR("the renderer answered status {}, which has no message; the session stops", status);
  tellTheLinkStopped();
}

void stopTidelinkTimerCallback() { requestStop(); }

void stopTidelinkWithStatusCallback(int status) {
  StopState& s = state();
  // As in scheduleTidelinkStopWithStatus, a status already waiting is kept.
  if (!s.status) s.status = status;
  requestStop();
}

void setStopAction(std::function<void()> action) { state().action = std::move(action); }

// The generation, the work depth and the stop action are left as they are.
void resetStopState() {
  StopState& s = state();
  s.timerArmed = false;
  s.stopDeferred = false;
  s.status.reset();
}

}  // namespace tidelink
