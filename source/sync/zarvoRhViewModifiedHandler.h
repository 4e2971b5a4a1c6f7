// View sync: while its watcher is registered and enabled, every change of a host view sends the
// camera of the active view to the renderer, at most once every 17 ms. A change that comes within
// that window, or while the live link's work runs, is not lost: one send follows once the window
// has passed and the work has returned, with the camera as it is then. The session makes one per start, switches it with the view-sync commands and sends the
// camera at once on start and on Tide Link on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ZarvoPlugin.h"
#include "common/zarvoRhTimerUtil.h"
#include "rhino/rhino_event_watcher.h"
#include "sync/zarvoRhSessionParts.h"

// Nanoseconds of a monotonic clock. Tests hand in their own.
using ZarvoMonotonicClock = std::function<std::int64_t()>;
// The process's steady clock in nanoseconds.
std::int64_t steadyClockNanoseconds();

class ZarvoRhViewModifiedHandler;

// The host's view-modified watcher with the throttle.
class ZarvoRhViewModifiedHandlerImpl : public CRhinoOnViewModifiedEvent {
 public:
  // A navigating user raises many notifications; this caps the camera traffic at about 59 a second.
  static constexpr std::int64_t kThrottleNanoseconds = 17'000'000;

  ZarvoRhViewModifiedHandlerImpl(ON_UUID plugInId, ZarvoRhViewModifiedHandler& owner, ZarvoMonotonicClock clock);

  // A host callback: nothing thrown here reaches the host. The view named in the notification is
  // not used: the renderer follows the active view.
  void Notify(const CParameters& params) override;

  std::int64_t lastSendTime() const { return m_lastSendTime; }
  // Whether a send waits for the window to pass.
  bool sendPending() const { return !m_pendingSend.expired(); }
  // The waiting send, if any, will not happen.
  void cancelPendingSend();

 private:
  // The camera now; the window runs from the end of this send.
  void sendNow();
  // One send once the window that began at the last send has passed and no work of the live link
  // runs; a send already waiting will carry this change too.
  void sendAfterWindow(std::int64_t now);
  void sendWhenDue();

  ZarvoRhViewModifiedHandler* m_owner;
  std::int64_t m_lastSendTime;
  ZarvoMonotonicClock m_clock;
  // Held by the plug-in's timer registry while armed: expired once the timer has fired, was
  // killed, or the registry is gone at unload.
  std::weak_ptr<ZarvoRhTimerUtil::WinTimerInfo> m_pendingSend;
};

class ZarvoRhViewModifiedHandler : public ZarvoRhSessionViewHandler {
 public:
  // The camera goes to that renderer session. The throttle window starts now; the watcher is
  // neither registered nor enabled.
  explicit ZarvoRhViewModifiedHandler(ZarvoSessionHandle session, ZarvoMonotonicClock clock = steadyClockNanoseconds);
  // Drops a waiting send; switches a registered, enabled watcher off and unregisters it before
  // deleting it.
  ~ZarvoRhViewModifiedHandler() override;
  ZarvoRhViewModifiedHandler(const ZarvoRhViewModifiedHandler&) = delete;
  ZarvoRhViewModifiedHandler& operator=(const ZarvoRhViewModifiedHandler&) = delete;

  // Registers and enables the watcher.
  void enable() override;
  // Disables and unregisters it; a waiting send is dropped.
  void disable() override;
  // The active view's camera, once, with no throttle; the throttle window does not move.
  void sendCamera() override;
  // A send waiting for the throttle's window is dropped (Tide Link off).
  void cancelPendingSend() override;

  // The camera of the active view of the active document to the renderer; false when there is
  // no active view (nothing sent).
  bool sendActiveViewCamera();

  ZarvoRhViewModifiedHandlerImpl& watcher() const { return *m_watcher; }
  ZarvoSessionHandle session() const { return m_session; }

 private:
  // Allocated and freed through the host's watcher heap (the class's own operators).
  std::unique_ptr<ZarvoRhViewModifiedHandlerImpl> m_watcher;
  ZarvoSessionHandle m_session;
};
