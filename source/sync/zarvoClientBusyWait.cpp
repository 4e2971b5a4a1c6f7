// The busy wait: a worker polls the renderer while the UI thread sits in a small modal dialog.
#include <wx/animate.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "ZarvoPlugin.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "sync/zarvoBusyDialog.h"
#include "sync/zarvoClient.h"

namespace {

using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;
using busy_wait::notify;
using busy_wait::Point;

constexpr int kConnectFinished = WM_USER + 1;
constexpr int kTimerCheckMilliseconds = 2;

void closeBusyDialog(ZarvoClient::ZarvoBusyDialog& dialog, int code) { dialog.EndDialog(code); }

void closeBusyDialogStoppingTimer(const std::unique_ptr<wxTimer>& timerSlot, ZarvoClient::ZarvoBusyDialog& dialog,
                                  int code) {
  if (timerSlot) timerSlot->Stop();
  dialog.EndDialog(code);
}

// Asks again at once for as long as the renderer says it is busy. An exception from the SDK
// counts as an answer that is not "busy" (as the start's link step takes one): on this thread it
// would end the host's process, and the dialog would never be told to close.
int pollUntilNotBusy(const ZarvoSessionHandle& session) {
  try {
    int status = ZarvoProcessedSyncConnect(session);
    while (status == ZarvoRenderBusyProcessing) {
      notify(Point::WorkerBusy);
      status = ZarvoProcessedSyncConnect(session);
    }
    return status;
  } catch (const std::exception& e) {
    ZLOG_WARN("the renderer's connect poll failed during the busy wait: {}", e.what());
  } catch (...) {
    ZLOG_WARN("the renderer's connect poll failed during the busy wait: an exception of unknown type");
  }
  return ZarvoRenderLaunchManually;
}

// The worker's whole life.
void pollConnectWhileBusy(const ZarvoSessionHandle& session, std::atomic<int>& connectResult,
                          ZarvoClient::ZarvoBusyDialog& dialog) {
  const int status = pollUntilNotBusy(session);
  notify(Point::WorkerAnswered);
  connectResult.exchange(status);
  // Before the dialog has a window this goes to no window and is lost; the timer covers that.
  PostMessageW(dialog.GetSafeHwnd(), kConnectFinished, 0, 0);
  notify(Point::WorkerPosted);
}

void onBusyDialogTimer(const std::atomic<int>& connectResult, ZarvoClient::ZarvoBusyDialog& dialog) {
  if (connectResult.load() != -1) dialog.closeCallback(0);
  notify(Point::TimerChecked);
}

void buildBusyDialogContent(std::unique_ptr<wxTimer>& timerSlot, const std::atomic<int>& connectResult,
                            ZarvoClient::ZarvoBusyDialog& dialog, Container* container) {
  container->SetTitle(wxS("Rhino Zarvo Tidelink"));
  auto* containerSizer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                            wxS("panel"));
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);
  // An animation that does not load leaves the control empty; the wait does not depend on it.
  wxAnimation animation;
  const std::filesystem::path gif = common::fileSystemPath(common::getPlugInFolderPath()) / "waiting.gif";
  animation.LoadFile(wxString(common::widePath(gif)), wxANIMATION_TYPE_GIF);
  auto* animationCtrl = new wxAnimationCtrl(panel, wxID_ANY, animation, wxDefaultPosition, wxDefaultSize,
                                            wxNO_BORDER);
  panelSizer->Add(animationCtrl, 0, 0, 0);
  panel->SetSizer(panelSizer);
  containerSizer->Add(panel, 1, 0, 0);
  container->SetSizer(containerSizer);
  container->SetSize(container->GetBestSize());
  // Owned by the wait, not by the panel: it is stopped and freed before the wait's state goes,
  // so it can neither fire into a dialog that is gone nor outlive the wait.
  timerSlot = std::make_unique<wxTimer>(panel);
  timerSlot->StartOnce(kTimerCheckMilliseconds);
  panel->Bind(wxEVT_TIMER, [&connectResult, &dialog](wxTimerEvent&) { onBusyDialogTimer(connectResult, dialog); });
  container->Centre(wxBOTH);
  animationCtrl->Play();
  dialog.closeCallback = [&timerSlot, &dialog](int code) { closeBusyDialogStoppingTimer(timerSlot, dialog, code); };
}

}  // namespace

void ZarvoClient::waitWhileRendererBusy(ZarvoSessionHandle session) {
  std::atomic<int> connectResult{-1};
  std::unique_ptr<wxTimer> timerSlot;
  ZarvoBusyDialog dialog;
  dialog.closeCallback = [&dialog](int code) { closeBusyDialog(dialog, code); };
  dialog.contentBuilder = [&timerSlot, &connectResult, &dialog](Container* container) {
    buildBusyDialogContent(timerSlot, connectResult, dialog, container);
  };
  // Joined on every way out, before the state it refers to is gone.
  std::jthread worker(pollConnectWhileBusy, std::cref(session), std::ref(connectResult), std::ref(dialog));
  notify(Point::CheckingAnswer);
  if (connectResult.load() == -1) {
    notify(Point::ShowingDialog);
    dialog.DoModal();
  }
  worker.join();
  if (timerSlot) timerSlot->Stop();
}
