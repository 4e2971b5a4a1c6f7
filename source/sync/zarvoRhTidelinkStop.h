// Stopping the Tide Link session from places that must not stop it on the spot: the idle flush
// when the renderer is not ready, the event watcher when a document closes, a flush that threw.
//
// The stop deletes the change set and destroys the renderer session. While a full export, a
// flush or a busy wait runs, the session is in use: the flush sends while its progress meter
// pumps messages, and the busy dialog's worker polls the renderer session while the dialog's
// modal loop runs. Either loop can dispatch a stop timer or a document close. So while such work
// runs (a WorkScope is alive) a stop request only marks the stop as pending, and the stop runs as
// soon as the outermost work returns. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "win32/win32.h"

namespace tidelink {

// Work that uses the renderer session; nests. The idle flush does not start while one is alive.
class WorkScope {
 public:
  WorkScope();
  // Runs a stop that was requested meanwhile, once the outermost scope ends.
  ~WorkScope();
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;
};

// True while a stop timer is armed or a requested stop waits for work to return: the idle
// notification then leaves everything alone.
bool stopPending();
// True while a WorkScope is alive.
bool workRunning();

// Stops the session now, or, while work runs, as soon as it returns.
void requestStop();

// Arms the zero-delay one-shot timer whose callback stops the session. At most one stop timer is
// armed at a time: a second request while one is armed adds nothing.
void scheduleTidelinkStop();
// The same timer; after the stop the user is told why, as tellOfStatus tells: the status's own
// message, or the stopped-link line for a status without one.
void scheduleTidelinkStopWithStatus(UINT elapse, int status);

// Drops the stop asked for a session that is being stopped or replaced: an armed stop timer does
// nothing when it fires, and its status message is not shown. A stop waiting for running work
// stays: that work belongs to the session it was asked for.
void cancelPendingStop();

// Prints a prefixed command-line line in the system's language, chosen when shown: `chinese` on a
// Simplified Chinese system, `english` elsewhere. Throws nothing.
void printLocalisedLine(const std::string& english, const std::string& chinese) noexcept;

// Tells the user on the command line that the session stopped after a failure the renderer's own
// status messages do not cover (an exception, a status without a message); the log has the
// details. In the system's language, chosen when shown. Throws nothing.
void tellTheLinkStopped() noexcept;

// Tells the user why the session stops over a renderer status other than ready: the status's own
// message, or for a status without one the line above (and the status in the log).
void tellOfStatus(int status);

// The timer callbacks.
void stopTidelinkTimerCallback();
void stopTidelinkWithStatusCallback(int status);

// What a stop does; the session's stop unless a test puts its own in. Null restores the default.
void setStopAction(std::function<void()> action);
// Forgets pending stops and armed-timer bookkeeping (tests; the timers themselves stay armed).
void resetStopState();

}  // namespace tidelink
