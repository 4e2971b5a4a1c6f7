/*
 * Keeps the global lists of registered CRhinoEventWatcher and CRhinoEventWatcherEx objects and
 * sends notifications to them. Registering, removing and membership tests take gMutex. notify and
 * notifyEx copy a list under the lock, walk the copy without it, and check again before each call
 * that the watcher is still listed and enabled. Destructors unregister, so a watcher destroyed
 * mid-notification fails that check and is skipped. Exceptions from callbacks are caught and
 * printed by reportException, and notifyIdle uses gInIdle to refuse re-entry.
 */
#include "rhino/rhino_event_watcher.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "rhino_event_dispatch.h"

namespace {

// One list per kind. The lock guards the lists only; watchers are called without it so that a
// watcher may register, unregister or disable watchers (itself included) from its callback.
std::mutex gMutex;
std::vector<CRhinoEventWatcher*> gWatchers;
std::vector<CRhinoEventWatcherEx*> gExWatchers;
// Touched on the UI thread only.
bool gInIdle = false;

// Takes no lock; every caller already holds gMutex.
template <class T>
bool contains(const std::vector<T*>& list, const T* w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}
template <class T>
bool add(std::vector<T*>& list, T* w) {
  std::lock_guard lock(gMutex);
  // Registering twice keeps a single entry and still reports success.
  if (!contains(list, w)) list.push_back(w);
  return true;
}
template <class T>
bool remove(std::vector<T*>& list, const T* w) {
  std::lock_guard lock(gMutex);
  const auto it = std::find(list.begin(), list.end(), w);
  // False when the watcher is not listed, as for a second UnRegister or a destructor running after
  // UnRegister.
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
template <class T>
bool isIn(const std::vector<T*>& list, const T* w) {
  std::lock_guard lock(gMutex);
  return contains(list, w);
}
template <class W>
std::vector<W*> snapshot(const std::vector<W*>& list) {
  std::lock_guard lock(gMutex);
  return list;
}

// Must be called only inside a catch handler: the bare throw rethrows the exception being handled,
// and with none std::terminate is called.
void reportException(const char* what) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rhino: a watcher threw from %s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "rhino: a watcher threw from %s\n", what);
  }
}

}  // namespace

CRhinoEventWatcher::~CRhinoEventWatcher() { remove(gWatchers, this); }
bool CRhinoEventWatcher::Register() { return add(gWatchers, this); }
bool CRhinoEventWatcher::UnRegister() { return remove(gWatchers, this); }
bool CRhinoEventWatcher::IsRegistered() const { return isIn(gWatchers, this); }
bool CRhinoEventWatcher::IsEnabled() const { return m_enabled.load(); }
void CRhinoEventWatcher::Enable(BOOL bEnable) {
  const bool wanted = bEnable != FALSE;
  // Any nonzero BOOL counts as enabled. exchange returns the previous state, so
  // OnEnableEventWatcher runs only on a real change: Enable(TRUE) on an already enabled watcher
  // calls nothing.
  if (m_enabled.exchange(wanted) != wanted) {
    try {
      OnEnableEventWatcher(bEnable);
    } catch (...) {
      reportException("OnEnableEventWatcher");
    }
  }
}

CRhinoEventWatcherEx::~CRhinoEventWatcherEx() { remove(gExWatchers, this); }
void* CRhinoEventWatcherEx::operator new(std::size_t size) { return ::operator new(size); }
void CRhinoEventWatcherEx::operator delete(void* p) { ::operator delete(p); }
bool CRhinoEventWatcherEx::Register() { return add(gExWatchers, this); }
bool CRhinoEventWatcherEx::Unregister() { return remove(gExWatchers, this); }
bool CRhinoEventWatcherEx::IsRegistered() const { return isIn(gExWatchers, this); }
bool CRhinoEventWatcherEx::IsEnabled() const { return m_enabled.load(); }
// Unlike the classic watcher, changing this state calls no hook.
void CRhinoEventWatcherEx::Enable(bool bEnable) { m_enabled.store(bEnable); }

namespace rhino_standin::events {

void notify(const char* what, const std::function<void(CRhinoEventWatcher&)>& call) {
  for (CRhinoEventWatcher* w : snapshot(gWatchers)) {
    // Asked again for each watcher: an earlier one may have unregistered or destroyed it.
    if (!isIn(gWatchers, w) || !w->IsEnabled()) continue;
    try {
      call(*w);
    } catch (...) {
      reportException(what);
    }
  }
}

namespace {
template <class Event, class Params>
bool notifyEx(const char* what, const Params& params) {
  bool called = false;
  for (CRhinoEventWatcherEx* w : snapshot(gExWatchers)) {
    if (!isIn(gExWatchers, w) || !w->IsEnabled()) continue;
    // A watcher receives this event only when its dynamic type derives from Event; all others in
    // the list are skipped.
    auto* event = dynamic_cast<Event*>(w);
    if (event == nullptr) continue;
    // Set before Notify, so a watcher that throws still counts as called.
    called = true;
    try {
      event->Notify(params);
    } catch (...) {
      reportException(what);
    }
  }
  return called;
}
}  // namespace

bool notifyIdle(int count) {
  // The real host does not hand out idle time while a modal loop inside an idle handler runs.
  if (gInIdle) return false;
  gInIdle = true;
  CRhinoIsIdle::CParameters params;
  params.m_count = count;
  const bool called = notifyEx<CRhinoIsIdle>("CRhinoIsIdle::Notify", params);
  gInIdle = false;
  return called;
}

void notifyViewModified(CRhinoView* view) {
  CRhinoOnViewModifiedEvent::CParameters params;
  params.m_view = view;
  notifyEx<CRhinoOnViewModifiedEvent>("CRhinoOnViewModifiedEvent::Notify", params);
}

}  // namespace rhino_standin::events
