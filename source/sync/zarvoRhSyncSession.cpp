#include "sync/zarvoRhSyncSession.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoUnitScale.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_event_watcher.h"
#include "sync/zarvoClient.h"
#include "sync/zarvoRendererConnection.h"
#include "sync/zarvoRhCommandState.h"
#include "sync/zarvoRhSyncMarkerFile.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t millisecondsSince(SteadyClock::time_point begin) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - begin).count();
}

void report(ZarvoUsageEvent event) { reportSessionUsage(event); }

// The "start" and "link_tide" events: the renderer's version, what was done and how long it took.
void reportTimed(const char* name, const char* operation, SteadyClock::time_point begin) {
  ZarvoUsageEvent event{name, {}, {}};
  event.texts.emplace_back("zarvo_version", ZarvoClient::getRenderVersion());
  event.texts.emplace_back("operation", operation);
  event.numbers.emplace_back("duration", millisecondsSince(begin));
  report(std::move(event));
}

// A command whose part this build lacks says so instead of reporting success.
void reportMissingPart(const char* what) {
  ZLOG_WARN("{} is not available in this build", what);
  common::printWithPrefix(fmt::format("{} is not available in this build.\n", what));
}

// A command run from the modal loop of running work (the busy dialog, the meter's pumps, a box the
// flush shows) must not replace or free what that work still uses: the exporter whose idle handler
// is on the stack, the renderer session the busy wait's worker polls.
bool refusedWhileWorkRuns() {
  if (!tidelink::workRunning()) return false;
  ZLOG_WARN("a session command was refused: the plug-in is still sending to the renderer or waiting for it");
  tidelink::printLocalisedLine(
      "The plug-in is still sending to the renderer or waiting for it. Run the command again once that has "
      "finished.\n",
      "\u63d2\u4ef6\u4ecd\u5728\u5411\u6e32\u67d3\u5668\u53d1\u9001\u6570\u636e\u6216\u7b49\u5f85\u6e32\u67d3"
      "\u5668\u3002\u8bf7\u5728\u5b8c\u6210\u540e\u91cd\u65b0\u8fd0\u884c\u8be5\u547d\u4ee4\u3002\n");
  return true;
}

// A start whose session was stopped under it (the document closed) ends without success.
bool stoppedWhile(const char* step) {
  ZLOG_WARN("the session was stopped while {}", step);
  common::printWithPrefix(fmt::format("The session was stopped while {}.\n", step));
  return false;
}

}  // namespace

bool ZarvoRhSyncSession::heldBackWhileWorkRuns() { return refusedWhileWorkRuns(); }

ZarvoRhSyncSession& ZarvoRhSyncSession::instance() {
  static ZarvoRhSyncSession session;
  return session;
}

ZarvoRhSyncSession::ZarvoRhSyncSession() {
  if (const auto& makeWatcher = sessionParts().makeWatcher) m_watcher = makeWatcher();
  if (m_watcher) {
    m_watcher->Register();
    m_watcher->Enable(TRUE);
  }
}

ZarvoRhSyncSession::~ZarvoRhSyncSession() {
  // A renderer session still open at unload is left to the renderer.
  if (m_watcher) {
    m_watcher->Enable(FALSE);
    m_watcher->UnRegister();
  }
  m_exporter.reset();
  m_watcher.reset();
  m_viewHandler.reset();
}

bool ZarvoRhSyncSession::passFirstCommandRule() {
  if (!m_firstCommand) return true;
  m_firstCommand = false;
  const auto& promptForUpdate = sessionParts().promptForUpdate;
  return !(promptForUpdate && promptForUpdate());
}

bool ZarvoRhSyncSession::start(CRhinoDoc* doc) {
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  // The document the command runs on: the one this start is asked to link.
  if (!checkCommandState(commandState(), doc, ZarvoRhCommandKind::Start)) return false;
  // A stop armed for the previous session (a flush that failed) must not reach this one.
  tidelink::cancelPendingStop();
  m_document = doc;
  const int syncMode = 1;
  SetSyncMode(&syncMode);
  m_session = CreateSession();
  if (m_session == nullptr) {
    ZLOG_ERROR("the renderer SDK gave no session");
    common::printWithPrefix("The renderer could not open a session.\n");
    return false;
  }
  const SteadyClock::time_point begin = SteadyClock::now();

  bool connected = false;
  {
    // The launch meter and the handshake's boxes pump messages: a document closed meanwhile
    // stops the session only once the handshake returns.
    const tidelink::WorkScope work;
    connected = connectRenderer();
  }
  if (m_session == nullptr) return stoppedWhile("connecting to the renderer");
  if (!connected) {
    endRendererSession();
    return false;
  }

  const auto& makeExporter = sessionParts().makeExporter;
  m_exporter = makeExporter ? makeExporter(m_watcher.get(), m_session, *doc) : nullptr;
  if (m_exporter) {
    m_exporter->setEnabled(true);
    {
      // A document closed while the busy wait runs stops the session only once the export returns.
      const tidelink::WorkScope work;
      m_exporter->exportAll();
    }
    if (m_session == nullptr) return stoppedWhile("the scene was being sent");
  } else {
    ZLOG_WARN("no scene exporter in this build: the scene was not sent to the renderer");
  }

  if (const auto& makeViewHandler = sessionParts().makeViewHandler) {
    m_viewHandler = makeViewHandler(m_exporter.get());
  } else {
    m_viewHandler.reset();
    ZLOG_WARN("no view-change handler in this build: the camera does not follow the view");
  }
  updateCommandState(commandState(), ZarvoRhCommandKind::Start);
  if (m_viewHandler) {
    m_viewHandler->enable();
    m_viewHandler->sendCamera();
  }

  // Written only once the event has gone, so the event still tells a first synchronisation.
  const ZarvoRhSyncMarkerFile marker(kSyncMarkerFileName, common::getPlugInFolderPath());
  reportTimed("start", marker.exists() ? "sync" : "first_sync", begin);
  return true;
}

bool ZarvoRhSyncSession::stop(bool reportUsage) {
  if (tidelink::workRunning()) {
    // The work still uses the session: the stop runs as soon as it returns, and until then the
    // work sends nothing more.
    tidelink::requestStop();
    tidelink::printLocalisedLine(
        "The plug-in is still sending to the renderer or waiting for it. The session stops as soon as that has "
        "finished.\n",
        "\u63d2\u4ef6\u4ecd\u5728\u5411\u6e32\u67d3\u5668\u53d1\u9001\u6570\u636e\u6216\u7b49\u5f85\u6e32\u67d3"
        "\u5668\uff0c\u5b8c\u6210\u540e\u4f1a\u8bdd\u5373\u505c\u6b62\u3002\n");
    return false;
  }
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, ZarvoRhCommandKind::Stop)) return false;
  const SteadyClock::time_point begin = SteadyClock::now();
  // Whatever stop was armed for this session is this one.
  tidelink::cancelPendingStop();
  m_document = nullptr;
  m_viewHandler.reset();
  // Kept until the next start replaces it; disabling drops its changes and its idle work.
  if (m_exporter && m_exporter->isEnabled()) m_exporter->setEnabled(false);
  endRendererSession();
  updateCommandState(commandState(), ZarvoRhCommandKind::Stop);
  if (!reportUsage) return true;
  // The session is stopped whatever the report meets: its failure is logged, not made the stop's.
  try {
    reportTimed("start", "stop", begin);
  } catch (const std::exception& e) {
    ZLOG_ERROR("the usage event of the stop was not reported: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("the usage event of the stop was not reported: an exception of unknown type");
  }
  return true;
}

bool ZarvoRhSyncSession::setTidelink(bool on) {
  try {
    const SteadyClock::time_point begin = SteadyClock::now();
    if (!m_exporter) {
      reportMissingPart("Tide Link");
      return false;
    }
    // The user took the live link down: a camera held back by view sync's throttle stays back.
    if (!on && m_viewHandler) m_viewHandler->cancelPendingSend();
    if (m_exporter->isWatching() != on) {
      m_exporter->enableWatching(on);
      if (on) {
        if (m_viewHandler) m_viewHandler->sendCamera();
        viewSyncOn();
      }
    }
    reportTimed("link_tide", on ? "start" : "stop", begin);
    return true;
  } catch (const std::exception& e) {
    ZLOG_ERROR("Tide Link {} failed, stopping the session: {}", on ? "on" : "off", e.what());
    stopAfterFailure();
    return false;
  } catch (...) {
    // As a standard one: what threw may have left the renderer half told.
    ZLOG_ERROR("Tide Link {} failed with an exception of unknown type, stopping the session", on ? "on" : "off");
    stopAfterFailure();
    return false;
  }
}

bool ZarvoRhSyncSession::tidelinkOn() {
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, ZarvoRhCommandKind::Sync)) return false;
  return setTidelink(true);
}

bool ZarvoRhSyncSession::tidelinkOff() {
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, ZarvoRhCommandKind::Sync)) return false;
  return setTidelink(false);
}

bool ZarvoRhSyncSession::sendModel() {
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, ZarvoRhCommandKind::Sync)) return false;
  try {
    if (!m_exporter || !m_exporter->isEnabled()) return false;
    // A renderer that was not ready has shown its message and the session is being stopped.
    if (!m_exporter->exportModification()) return false;
    // A stop asked for while the flush pumped messages runs as the flush returns.
    if (m_session == nullptr) return false;
    report(ZarvoUsageEvent{"sync_once", {{"sync_once", ""}}, {}});
    updateCommandState(commandState(), ZarvoRhCommandKind::Sync);
    return true;
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the model failed, stopping the session: {}", e.what());
    stopAfterFailure();
    return false;
  } catch (...) {
    // Whatever the kind, the flush's exit actions dropped the changes it had not sent: a session
    // left running would show the document half sent, and never send the rest.
    ZLOG_ERROR("sending the model failed with an exception of unknown type, stopping the session");
    stopAfterFailure();
    return false;
  }
}

void ZarvoRhSyncSession::endRendererSession() {
  // Given up before the call: whatever the SDK does, the plug-in never uses the handle again.
  const ZarvoSessionHandle session = std::exchange(m_session, nullptr);
  if (session == nullptr) return;
  try {
    DestroySession(session);
  } catch (const std::exception& e) {
    ZLOG_ERROR("the renderer did not end its session cleanly, which the plug-in no longer uses: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("the renderer did not end its session cleanly, which the plug-in no longer uses: an exception of "
               "unknown type");
  }
}

void ZarvoRhSyncSession::stopAfterFailure() {
  // Told first: the stop itself may meet the failing renderer again.
  tidelink::tellTheLinkStopped();
  if (m_session != nullptr) stop();
}

bool ZarvoRhSyncSession::viewSyncOn() {
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, ZarvoRhCommandKind::ViewSyncOn)) return false;
  if (!m_viewHandler) {
    reportMissingPart("View sync");
    return false;
  }
  m_viewHandler->enable();
  updateCommandState(commandState(), ZarvoRhCommandKind::ViewSyncOn);
  report(ZarvoUsageEvent{"sync_view", {{"operation", "sync"}}, {}});
  return true;
}

bool ZarvoRhSyncSession::viewSyncOff() {
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, ZarvoRhCommandKind::ViewSyncOff)) return false;
  if (!m_viewHandler) {
    reportMissingPart("View sync");
    return false;
  }
  m_viewHandler->disable();
  report(ZarvoUsageEvent{"sync_view", {{"operation", "unsync"}}, {}});
  updateCommandState(commandState(), ZarvoRhCommandKind::ViewSyncOff);
  return true;
}

bool ZarvoRhSyncSession::sendToRenderer(bool lights) {
  const ZarvoRhCommandKind kind = lights ? ZarvoRhCommandKind::SendLights : ZarvoRhCommandKind::SendScenes;
  // The busy wait's worker alone calls the renderer with the session while it polls, and a flush
  // half done must not have lights or views sent into it.
  if (refusedWhileWorkRuns()) return false;
  if (!passFirstCommandRule()) return false;
  if (!checkCommandState(commandState(), m_document, kind)) return false;
  const auto& send = lights ? sessionParts().sendLights : sessionParts().sendScenes;
  if (!send) {
    reportMissingPart(lights ? "Sending lights" : "Sending named views");
    return false;
  }
  if (m_document == nullptr) return false;
  // The same centimetres per unit as the scene's meshes, so lights and views line up with them.
  const float scale = units::unitScaleOf(m_document);
  send(m_session, *m_document, scale);
  updateCommandState(commandState(), kind);
  return true;
}

bool ZarvoRhSyncSession::sendScenes() { return sendToRenderer(false); }
bool ZarvoRhSyncSession::sendLights() { return sendToRenderer(true); }

bool ZarvoRhSyncSession::showSettings() {
  if (!passFirstCommandRule()) return false;
  const auto& show = sessionParts().showSettings;
  if (!show) {
    reportMissingPart("The settings dialog");
    return false;
  }
  return show();
}

void ZarvoRhSyncSession::printVersion() {
  auto* plugIn = static_cast<CZarvoTidelinkPlugIn*>(common::getPlugIn());
  if (plugIn == nullptr) return;
  RhinoApp().Print(L"%s", static_cast<const wchar_t*>(plugIn->versionBanner()));
}
