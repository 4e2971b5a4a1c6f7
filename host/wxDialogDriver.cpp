#include "wxDialogDriver.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "win32/standin.h"

namespace {

std::mutex gMutex;
std::deque<wxdriver::DialogAnswer> gAnswers;
std::deque<std::function<void()>> gWaitActions;

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::wstring windowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The wx window hosted on this host dialog: the newest shown top-level wx window with its caption.
wxTopLevelWindow* hostedWindow(HWND dialog) {
  const wxString caption(windowText(dialog));
  wxTopLevelWindow* found = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    if (top != nullptr && top->IsShown() && top->GetTitle() == caption) found = top;
  }
  return found;
}

void collect(wxWindow* window, std::vector<wxWindow*>& out) {
  for (wxWindow* child : window->GetChildren()) {
    out.push_back(child);
    collect(child, out);
  }
}

wxWindow* findByLabel(const std::vector<wxWindow*>& windows, const wxString& label) {
  for (wxWindow* w : windows) {
    if ((dynamic_cast<wxRadioButton*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr ||
         dynamic_cast<wxButton*>(w) != nullptr) &&
        (w->GetLabel() == label || wxControl::RemoveMnemonics(w->GetLabel()) == label))
      return w;
  }
  // A text field by its name or its hint.
  for (wxWindow* w : windows) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(w); text != nullptr && (w->GetName() == label || text->GetHint() == label))
      return w;
  }
  return nullptr;
}

wxButton* defaultButton(wxTopLevelWindow* top, const std::vector<wxWindow*>& windows) {
  if (auto* button = dynamic_cast<wxButton*>(top->GetDefaultItem())) return button;
  for (wxWindow* w : windows)
    if (auto* button = dynamic_cast<wxButton*>(w); button != nullptr && button->IsEnabled()) return button;
  return nullptr;
}

// Applies one choice as the user's click would: the value changes, then the control's event runs.
bool choose(wxWindow* control, const std::string& value, std::string& error) {
  const bool on = value == "on";
  if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
    if (!on) {
      error = "a radio button can only be turned on";
      return false;
    }
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->HandleWindowEvent(event);
    return true;
  }
  if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
    if (!on && value != "off") {
      error = "a check box takes on or off";
      return false;
    }
    check->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
    event.SetEventObject(check);
    event.SetInt(on ? 1 : 0);
    check->HandleWindowEvent(event);
    return true;
  }
  if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
    text->SetValue(wxString::FromUTF8(value));
    return true;
  }
  error = "the control takes no value";
  return false;
}

void answerHostedDialog(HWND dialog) {
  wxTopLevelWindow* top = hostedWindow(dialog);
  if (top == nullptr) return;  // not a wx dialog: the answer waits for the next one
  // With nothing queued the dialog takes its default button, as the host's own boxes do.
  wxdriver::DialogAnswer answer;
  {
    std::lock_guard lock(gMutex);
    if (!gAnswers.empty()) {
      answer = std::move(gAnswers.front());
      gAnswers.pop_front();
    }
  }
  const std::string caption = top->GetTitle().utf8_string();
  if (answer.cancel) {
    printLine("[dialog] " + caption + " -> Cancel");
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    return;
  }
  std::vector<wxWindow*> windows;
  collect(top, windows);
  std::string said;
  for (const auto& [label, value] : answer.choices) {
    wxWindow* control = findByLabel(windows, wxString::FromUTF8(label));
    std::string error = "no control labelled \"" + label + "\"";
    if (control == nullptr || !control->IsEnabled() || !choose(control, value, error)) {
      if (control != nullptr && !control->IsEnabled()) error = "\"" + label + "\" is disabled";
      printLine("[dialog] " + caption + ": " + error + " -> Cancel");
      ::PostMessageW(dialog, WM_CLOSE, 0, 0);
      return;
    }
    said += " \"" + label + "\"=" + value;
  }
  const std::string heading = "[dialog] " + caption + (said.empty() ? "" : ":" + said);
  wxButton* button = defaultButton(top, windows);
  if (button == nullptr) {
    // Nothing a user could press: such a dialog (a wait for the renderer) closes itself when its
    // work is done and may ignore a close request, so closing it would only misreport what happened.
    printLine(heading + ": waiting");
    std::function<void()> action;
    {
      std::lock_guard lock(gMutex);
      if (!gWaitActions.empty()) {
        action = std::move(gWaitActions.front());
        gWaitActions.pop_front();
      }
    }
    // Its work is still running: the action comes in as a script's command would while it waits.
    if (action) action();
    return;
  }
  printLine(heading + " -> " + button->GetLabel().utf8_string());
  // Pressed from the dialog's own loop, as a click would be. A button that leaves the dialog open
  // (the settings dialog's version check) is followed by closing the dialog as the window manager
  // would, as a user closes it once done; the script would otherwise wait for ever.
  top->CallAfter([dialog, caption, pressed = wxWeakRef<wxButton>(button)] {
    if (!pressed) return;
    wxCommandEvent press(wxEVT_BUTTON, pressed->GetId());
    press.SetEventObject(pressed.get());
    pressed->GetEventHandler()->ProcessEvent(press);
    if (win32_standin::dialogEnded(dialog)) return;
    printLine("[dialog] " + caption + ": still open -> Cancel");
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
}

// The Windows message-box type that offers the buttons of a wx message box, with its default.
UINT messageBoxType(long style) {
  const bool cancel = (style & wxCANCEL) != 0;
  if ((style & wxYES_NO) == wxYES_NO) {
    if (cancel)
      return MB_YESNOCANCEL | ((style & wxCANCEL_DEFAULT) != 0 ? MB_DEFBUTTON3
                               : (style & wxNO_DEFAULT) != 0   ? MB_DEFBUTTON2
                                                               : MB_DEFBUTTON1);
    return MB_YESNO | ((style & wxNO_DEFAULT) != 0 ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  }
  if (cancel) return MB_OKCANCEL | ((style & wxCANCEL_DEFAULT) != 0 ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  return MB_OK;
}

// wx's message boxes (wxMessageBox): shown, printed and answered as the host's own message boxes,
// from the queued button answers, and never put on the screen.
class MessageBoxAnswers : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (box == nullptr) return wxID_NONE;
    std::wstring text = box->GetMessage().ToStdWstring();
    if (const wxString more = box->GetExtendedMessage(); !more.empty()) text += L"\n\n" + more.ToStdWstring();
    const std::wstring caption = box->GetCaption().ToStdWstring();
    switch (::MessageBoxW(nullptr, text.c_str(), caption.c_str(), messageBoxType(box->GetMessageDialogStyle()))) {
      case IDOK: return wxID_OK;
      case IDYES: return wxID_YES;
      case IDNO: return wxID_NO;
      default: return wxID_CANCEL;
    }
  }
  void Exit(wxDialog*) override {}
};

std::unique_ptr<MessageBoxAnswers> gMessageBoxHook;

// wx's own modal dialogs: the save dialog takes the host's save answer.
class FileDialogAnswers : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    auto* files = dynamic_cast<wxFileDialog*>(dialog);
    if (files == nullptr || !files->HasFlag(wxFD_SAVE)) return wxID_NONE;
    win32_standin::SaveFileRequest request;
    request.title = files->GetMessage().ToStdWstring();
    request.defaultFolder = files->GetDirectory().ToStdWstring();
    request.defaultName = files->GetFilename().ToStdWstring();
    request.filter = files->GetWildcard().ToStdWstring();
    request.style = files->GetWindowStyleFlag();
    const std::optional<std::wstring> path = win32_standin::askSaveFile(request);
    if (!path) return wxID_CANCEL;
    files->SetPath(wxString(*path));
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

std::unique_ptr<FileDialogAnswers> gFileHook;

}  // namespace

namespace wxdriver {

bool parseDialogWords(const std::vector<std::string>& words, DialogAnswer& answer, std::string& error) {
  answer = DialogAnswer{};
  if (words.size() == 1 && words[0] == "cancel") {
    answer.cancel = true;
    return true;
  }
  for (const std::string& word : words) {
    const std::size_t equals = word.rfind('=');
    if (equals == std::string::npos || equals == 0) {
      error = "dialog: \"" + word + "\" is not LABEL=VALUE";
      return false;
    }
    answer.choices.emplace_back(word.substr(0, equals), word.substr(equals + 1));
  }
  return true;
}

void queueDialogAnswer(DialogAnswer answer) {
  std::lock_guard lock(gMutex);
  gAnswers.push_back(std::move(answer));
}

void clearDialogAnswers() {
  std::lock_guard lock(gMutex);
  gAnswers.clear();
}

void queueWaitDialogAction(std::function<void()> action) {
  std::lock_guard lock(gMutex);
  gWaitActions.push_back(std::move(action));
}

void clearWaitDialogActions() {
  std::lock_guard lock(gMutex);
  gWaitActions.clear();
}

void install() {
  win32_standin::setModalDialogHook([](HWND dialog, bool entering) {
    if (entering) answerHostedDialog(dialog);
  });
  installSaveDialogAnswers();
  installMessageBoxAnswers();
}

void uninstall() {
  win32_standin::setModalDialogHook(nullptr);
  uninstallSaveDialogAnswers();
  uninstallMessageBoxAnswers();
}

void installSaveDialogAnswers() {
  if (gFileHook) return;
  gFileHook = std::make_unique<FileDialogAnswers>();
  gFileHook->Register();
}

void uninstallSaveDialogAnswers() {
  if (!gFileHook) return;
  gFileHook->Unregister();
  gFileHook.reset();
}

void installMessageBoxAnswers() {
  if (gMessageBoxHook) return;
  gMessageBoxHook = std::make_unique<MessageBoxAnswers>();
  gMessageBoxHook->Register();
}

void uninstallMessageBoxAnswers() {
  if (!gMessageBoxHook) return;
  gMessageBoxHook->Unregister();
  gMessageBoxHook.reset();
}

}  // namespace wxdriver
