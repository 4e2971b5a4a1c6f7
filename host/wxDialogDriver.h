// Answers the plug-in's wx dialogs for a script or a test: the next hosted wx dialog takes the
// queued choices (by control label) and has its default button pressed, or is closed; wx's save
// dialog is answered like the host's own save question, from the queued file answers, and wx's
// message boxes like the host's own message boxes, from the queued button answers.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wxdriver {

struct DialogAnswer {
  bool cancel = false;  // close the dialog instead of choosing
  // (control label, value): "on"/"off" for radio buttons and check boxes, any text for text fields.
  std::vector<std::pair<std::string, std::string>> choices;
};

// Parses the `dialog` word's arguments: "cancel", or LABEL=VALUE items. False with a reason.
bool parseDialogWords(const std::vector<std::string>& words, DialogAnswer& answer, std::string& error);

void queueDialogAnswer(DialogAnswer answer);
void clearDialogAnswers();

// Runs `action` from inside the next hosted wait dialog (one without a button to press, as the
// wait for a busy renderer is) once it is up, on the dialog's thread; one action per dialog, in
// the order queued.
void queueWaitDialogAction(std::function<void()> action);
void clearWaitDialogActions();

// Hooks the host's modal dialogs and wx's modal dialogs (save dialogs, message boxes); call once
// wx can be used (it may start later, with the plug-in). Idempotent. The hooks live until
// `uninstall`.
void install();
void uninstall();
// Only wx's save dialog, for callers that drive the hosted dialogs themselves.
void installSaveDialogAnswers();
void uninstallSaveDialogAnswers();
// Only wx's message boxes.
void installMessageBoxAnswers();
void uninstallMessageBoxAnswers();

}  // namespace wxdriver
