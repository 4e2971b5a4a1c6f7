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
    if (withinThrottleWindow(now, m_lastSendTime)) return;
    if (now < m_lastSendTime)
      ZLOG_WARN("the monotonic clock stepped back by {} ns; the camera is sent and the throttle starts again",
                static_cast<std::uint64_t>(m_lastSendTime) - static_cast<std::uint64_t>(now));
    m_owner->sendActiveViewCamera();
    // Taken after the send: the window runs from the end of this one, also when nothing was sent.
    m_lastSendTime = m_clock();
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the view's camera failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("sending the view's camera failed with an exception of unknown type");
  }
}

ZarvoRhViewModifiedHandler::ZarvoRhViewModifiedHandler(ZarvoSessionHandle session, ZarvoMonotonicClock clock)
    : m_session(session) {
  m_watcher.reset(new ZarvoRhViewModifiedHandlerImpl(ON_UuidFromString(RhinoPlugInId()), *this, std::move(clock)));
}

ZarvoRhViewModifiedHandler::~ZarvoRhViewModifiedHandler() {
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
  m_watcher->Enable(false);
  m_watcher->Unregister();
}

void ZarvoRhViewModifiedHandler::sendCamera() { sendActiveViewCamera(); }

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
