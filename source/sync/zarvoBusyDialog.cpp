/*
 * Wires the busy dialog's messages and keeps the one busy-wait observer for the process. The
 * worker's WM_USER+1 ends the dialog through closeCallback, while IDOK and IDCANCEL do nothing;
 * setObserver and notify share the observer under one mutex.
 */
#include "sync/zarvoBusyDialog.h"

#include <mutex>
#include <utility>

BEGIN_MESSAGE_MAP(ZarvoClient::ZarvoBusyDialog, CRhinoDialog)
  ON_MESSAGE(WM_USER + 1, &ZarvoClient::ZarvoBusyDialog::onConnectFinished)
  ON_COMMAND(IDOK, &ZarvoClient::ZarvoBusyDialog::ignoreCloseRequest)
  ON_COMMAND(IDCANCEL, &ZarvoClient::ZarvoBusyDialog::ignoreCloseRequest)
END_MESSAGE_MAP()

void ZarvoClient::ZarvoBusyDialog::fillDialogTemplate(DLGTEMPLATE* dialogTemplate) {
  ZarvoCWxDialog::fillDialogTemplate(dialogTemplate);
  dialogTemplate->style &= ~WS_SYSMENU;
}

LRESULT ZarvoClient::ZarvoBusyDialog::onConnectFinished(WPARAM, LPARAM) {
  closeCallback(0);
  return 0;
}

namespace busy_wait {
namespace {
std::mutex gObserverMutex;
Observer gObserver;
}  // namespace

void setObserver(Observer observer) {
  std::lock_guard lock(gObserverMutex);
  gObserver = std::move(observer);
}

void notify(Point point) {
  Observer observer;
  {
    std::lock_guard lock(gObserverMutex);
    // The observer is copied under the lock and called outside it, so an observer that calls
    // setObserver does not deadlock and a replacement cannot destroy the one being called.
    observer = gObserver;
  }
  if (observer) observer(point);
}

}  // namespace busy_wait
