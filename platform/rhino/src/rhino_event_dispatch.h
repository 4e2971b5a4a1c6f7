// Internal: the host's lists of watchers and the calls that notify them. Every notification runs
// on the calling (UI) thread; watchers are called in registration order, each only while it is
// registered and enabled at the moment of its call, so a watcher that another watcher disables or
// destroys during a notification is not called afterwards.
#pragma once

#include <functional>

#include "rhino/rhino_event_watcher.h"

namespace rhino_standin::events {

// Calls `call` for every registered, enabled CRhinoEventWatcher. An exception from a watcher is
// reported on standard error and does not stop the others: it must not unwind through the host.
void notify(const char* what, const std::function<void(CRhinoEventWatcher&)>& call);

// The idle notification; not re-entered while a watcher's Notify runs (a modal loop inside it).
// True when at least one idle watcher was called.
bool notifyIdle(int count);
// The view-modified notification.
void notifyViewModified(CRhinoView* view);

}  // namespace rhino_standin::events
