// The small modal dialog with a waiting animation that stands in front of the UI thread while a
// worker polls the renderer (ZarvoClient::waitWhileRendererBusy).
#pragma once

#include <functional>

#include "common/zarvoCWxDialog.h"
#include "sync/zarvoClient.h"

class ZarvoClient::ZarvoBusyDialog : public ZarvoCWxDialog {
 public:
  ZarvoBusyDialog() = default;
  ~ZarvoBusyDialog() override = default;

  // The base template without a system menu: a caption but no close box.
  void fillDialogTemplate(DLGTEMPLATE* dialogTemplate) override;

  // The worker's "answered" message (WM_USER+1).
  LRESULT onConnectFinished(WPARAM wParam, LPARAM lParam);

  // Ends the dialog with the given code.
  std::function<void(int)> closeCallback;

 protected:
  // The dialog ends only when the worker has answered: Escape, Enter and the window manager's
  // close would leave the UI thread waiting in the join with no window to show for it.
  void ignoreCloseRequest() {}

  DECLARE_MESSAGE_MAP()
};

// Where one busy wait has got to. A test holds a thread at one of these points to put the UI
// thread and the worker in the order its scenario needs; nothing else listens.
namespace busy_wait {

enum class Point {
  CheckingAnswer,  // UI thread: the worker runs; the answer is about to be read
  ShowingDialog,   // UI thread: no answer yet; the dialog is about to be made
  WorkerBusy,      // worker: the renderer answered "busy processing"; it is asked again
  WorkerAnswered,  // worker: the renderer gave its last status; not yet stored
  WorkerPosted,    // worker: the status is stored and the message posted
  TimerChecked,    // UI thread: the dialog's single timer tick has looked at the answer
};

using Observer = std::function<void(Point)>;
void setObserver(Observer observer);
void notify(Point point);

}  // namespace busy_wait
