#include "sync/zarvoRhViewModifiedHandler.h"

#include <chrono>
#include <exception>
#include <utility>

#include "common/zarvoCamera.h"
#include "common/zarvoLog.h"
#include "common/zarvoUnitScale.h"
#include "plugin/zarvoPlugInExports.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_view.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

constexpr float kPresetFovDegrees = 45.0f;

// True while fewer than 17 ms have passed since the last send. A clock reading before the last
// send (a clock that stepped back) counts as the window having passed: judged against the old
// time, the camera would stay frozen until the clock caught up again.
bool withinThrottleWindow(std::int64_t now, std::int64_t last) {
  if (now < last) return false;
  // In unsigned arithmetic the difference of any two readings is exact.
  const auto elapsed = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(last);
  return elapsed < static_cast<std::uint64_t>(ZarvoRhViewModifiedHandlerImpl::kThrottleNanoseconds);
}

}  // namespace

std::int64_t steadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ZarvoRhViewModifiedHandlerImpl::ZarvoRhViewModifiedHandlerImpl(ON_UUID plugInId, ZarvoRhViewModifiedHandler& owner,
                                                               ZarvoMonotonicClock clock)
    : CRhinoOnViewModifiedEvent(plugInId), m_owner(&owner), m_lastSendTime(clock()), m_clock(std::move(clock)) {}

void ZarvoRhViewModifiedHandlerImpl::Notify(const CParameters&) {
  try {
    const std::int64_t now = m_clock();
    // Within the window: often the change that ends the user's navigation, and dropping it would
    // leave the renderer on another view than the host's until the view moves again. While work
    // runs (a change from the busy dialog's loop or a meter's pumps), only that work's busy wait
    // may call the renderer with the session.
    if (withinThrottleWindow(now, m_lastSendTime) || tidelink::workRunning()) {
      sendAfterWindow(now);
      return;
    }
    if (now < m_lastSendTime)
      ZLOG_WARN("the monotonic clock stepped back by {} ns; the camera is sent and the throttle starts again",
                static_cast<std::uint64_t>(m_lastSendTime) - static_cast<std::uint64_t>(now));
    sendNow();
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the view's camera failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("sending the view's camera failed with an exception of unknown type");
  }
}

void ZarvoRhViewModifiedHandlerImpl::sendNow() {
  // This send carries the newest camera: one still waiting would only repeat it.
  cancelPendingSend();
  m_owner->sendActiveViewCamera();
  // Taken after the send: the window runs from the end of this one, also when nothing was sent.
  m_lastSendTime = m_clock();
}

void ZarvoRhViewModifiedHandlerImpl::sendAfterWindow(std::int64_t now) {
  if (sendPending()) return;
  // The rest of the window; a whole window when it has passed and only running work holds the send
  // back, which is then looked at again after each window until the work has returned.
  const auto remaining =
      withinThrottleWindow(now, m_lastSendTime)
          ? static_cast<std::uint64_t>(kThrottleNanoseconds) -
                (static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(m_lastSendTime))
          : static_cast<std::uint64_t>(kThrottleNanoseconds);
  constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;
  auto timer = std::make_shared<ZarvoRhTimerUtil::WinTimerInfo>();
  // Rounded up: a timer that fired before the window had passed would only have to wait again.
  timer->elapse = static_cast<UINT>((remaining + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond);
  // The timer is killed before this watcher goes (cancelPendingSend), so `this` outlives it.
  timer->callback = [this] { sendWhenDue(); };
  ZarvoRhTimerUtil::setTimer(ZarvoRhTimerUtil::instance(), timer);
  if (timer->id == 0) {
    ZLOG_WARN("no timer for the held-back camera send; the renderer gets the view at its next change");
    return;
  }
  m_pendingSend = timer;
}

void ZarvoRhViewModifiedHandlerImpl::sendWhenDue() {
  m_pendingSend.reset();
  try {
    const std::int64_t now = m_clock();
    // The timer's clock is not ours: it may run a little ahead. And work that began meanwhile
    // keeps the renderer to itself until it returns.
    if (withinThrottleWindow(now, m_lastSendTime) || tidelink::workRunning()) {
      sendAfterWindow(now);
      return;
    }
    sendNow();
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the view's held-back camera failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("sending the view's held-back camera failed with an exception of unknown type");
  }
}

void ZarvoRhViewModifiedHandlerImpl::cancelPendingSend() {
  // Expired once the registry is gone at unload: it is then not touched again.
  if (const auto timer = m_pendingSend.lock()) ZarvoRhTimerUtil::killTimer(ZarvoRhTimerUtil::instance(), timer);
  m_pendingSend.reset();
}

ZarvoRhViewModifiedHandler::ZarvoRhViewModifiedHandler(ZarvoSessionHandle session, ZarvoMonotonicClock clock)
    : m_session(session) {
  m_watcher.reset(new ZarvoRhViewModifiedHandlerImpl(ON_UuidFromString(RhinoPlugInId()), *this, std::move(clock)));
}

ZarvoRhViewModifiedHandler::~ZarvoRhViewModifiedHandler() {
  m_watcher->cancelPendingSend();
  if (m_watcher->IsRegistered() && m_watcher->IsEnabled()) {
    m_watcher->Enable(false);
    m_watcher->Unregister();
  }
  // A watcher registered but disabled leaves the host's list when it is destroyed.
}

void ZarvoRhViewModifiedHandler::enable() {
  m_watcher->Register();
  m_watcher->Enable(true);
}

void ZarvoRhViewModifiedHandler::disable() {
  m_watcher->cancelPendingSend();
  m_watcher->Enable(false);
  m_watcher->Unregister();
}

void ZarvoRhViewModifiedHandler::sendCamera() { sendActiveViewCamera(); }

void ZarvoRhViewModifiedHandler::cancelPendingSend() { m_watcher->cancelPendingSend(); }

bool ZarvoRhViewModifiedHandler::sendActiveViewCamera() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  CRhinoView* view = doc != nullptr ? doc->ActiveView() : nullptr;
  if (view == nullptr) {
    ZLOG_DEBUG("no active view: no camera sent");
    return false;
  }
  const ON_Viewport& viewport = view->ActiveViewport().VP();
  ZarvoCamera camera;
  float fov = kPresetFovDegrees;
  viewportToRendererCamera(viewport, camera, fov, units::getUnitScale());
  SendCameraTransformFov(m_session, camera.data(), fov);
  return true;
}
