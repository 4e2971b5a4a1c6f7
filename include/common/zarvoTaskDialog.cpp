/*
 * Turns a message-box style description into a task-dialog record and shows it. The setters only
 * store texts and the button set. fillConfig maps the icon and button set onto the record, and
 * show fills a private copy so that the strings the record points at stay alive for the whole
 * modal call. The dialog function is looked up in the common-controls library once per process.
 * When it is missing, nothing is shown and the caller gets IDCANCEL, as if the dialog had been
 * cancelled.
 */
#include "common/zarvoTaskDialog.h"

#include <cstring>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "win32/mfc.h"

namespace {

using TaskDialogIndirectFunction = HRESULT (*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

constexpr DWORD kConfigFlags = TDF_SIZE_TO_CONTENT | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_EXPAND_FOOTER_AREA;
// Size of the custom-button array the record points at; addButton indexes it with at(), so going
// past the last slot throws instead of writing beyond the array.
constexpr std::size_t kButtonSlots = 4;

// Looked up in the common-controls library on first use; older systems do not have it.
TaskDialogIndirectFunction taskDialogIndirect() {
  // A function-local static: the library is loaded and searched on the first call only, and a null
  // result stays null for every later call. The library is never released here, which keeps the
  // returned address valid.
  static const TaskDialogIndirectFunction function = [] {
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    FARPROC address = library != nullptr ? GetProcAddress(library, "TaskDialogIndirect") : nullptr;
    return reinterpret_cast<TaskDialogIndirectFunction>(address);
  }();
  return function;
}

}  // namespace

// Every slot starts as id 0 with no text; only the first config.cButtons slots are handed to the
// dialog.
ZarvoTaskDialog::ZarvoTaskDialog(HWND owner, std::wstring mainText, std::wstring title, int icon)
    : owner(owner), buttons(kButtonSlots, TASKDIALOG_BUTTON{0, nullptr}), title(std::move(title)),
      mainText(std::move(mainText)), icon(icon) {}

void ZarvoTaskDialog::setContent(std::wstring text) {
  content = std::move(text);
  splitInstructionFromContent();
}

// Also chooses the Yes/No set; an empty text keeps the system's own caption for that button (see
// addButton).
void ZarvoTaskDialog::setYesNoButtonTexts(std::wstring yes, std::wstring no) {
  yesText = std::move(yes);
  noText = std::move(no);
  buttonMode = MB_YESNO;
}

void ZarvoTaskDialog::setOkCancelButtonTexts(std::wstring ok, std::wstring cancel) {
  okText = std::move(ok);
  cancelText = std::move(cancel);
  buttonMode = MB_OKCANCEL;
}

// Works only while no content is set: the main text splits at its first blank line. E.g. "Save
// changes?\n\nUnsaved work is lost" becomes instruction "Save changes?" and content "Unsaved work
// is lost"; a single "\n", or a "\n" that ends the text, leaves the main text whole.
void ZarvoTaskDialog::splitInstructionFromContent() {
  if (!content.empty()) return;
  const std::size_t lineFeed = mainText.find(L'\n');
  if (lineFeed == std::wstring::npos || lineFeed + 1 >= mainText.size() || mainText[lineFeed + 1] != L'\n') return;
  content = mainText.substr(lineFeed + 2);
  mainText.erase(lineFeed);
}

// A button without a text of its own is asked for by its common flag and gets the system caption;
// one with a text becomes a custom button with the same id, so show returns IDOK, IDYES and so on
// either way. E.g. Yes/No with yes text "Keep" and an empty no text gives one custom IDYES "Keep"
// plus the common No button.
void ZarvoTaskDialog::addButton(TASKDIALOGCONFIG& config, int id, TASKDIALOG_COMMON_BUTTON_FLAGS flag,
                                const std::wstring& text) {
  if (text.empty()) {
    config.dwCommonButtons |= flag;
    return;
  }
  // At most three buttons of a set ever carry a text of their own, so the four slots suffice.
  buttons.at(config.cButtons) = TASKDIALOG_BUTTON{id, text.c_str()};
  ++config.cButtons;
}

void ZarvoTaskDialog::fillConfig(TASKDIALOGCONFIG& config) {
  config.dwFlags = kConfigFlags;
  config.hInstance = AfxGetInstanceHandle();
  config.pszWindowTitle = title.c_str();
  config.hwndParent = owner;
  // Without content, the main text shows as plain content, with no bold instruction above it.
  if (!content.empty()) {
    config.pszMainInstruction = mainText.c_str();
    config.pszContent = content.c_str();
  } else {
    config.pszContent = mainText.c_str();
  }
  switch (icon) {
    case MB_ICONERROR:
      config.pszMainIcon = TD_ERROR_ICON;
      break;
    case MB_ICONWARNING:
      config.pszMainIcon = TD_WARNING_ICON;
      break;
    case MB_ICONINFORMATION:
      config.pszMainIcon = TD_INFORMATION_ICON;
      break;
    // Any other icon value leaves pszMainIcon as it was in the zeroed record, so the dialog shows
    // no icon.
    default:
      break;
  }
  switch (buttonMode) {
    case MB_OK:
      addButton(config, IDOK, TDCBF_OK_BUTTON, okText);
      break;
    case MB_OKCANCEL:
      addButton(config, IDOK, TDCBF_OK_BUTTON, okText);
      addButton(config, IDCANCEL, TDCBF_CANCEL_BUTTON, cancelText);
      break;
    case MB_YESNOCANCEL:
      addButton(config, IDYES, TDCBF_YES_BUTTON, yesText);
      addButton(config, IDNO, TDCBF_NO_BUTTON, noText);
      addButton(config, IDCANCEL, TDCBF_CANCEL_BUTTON, cancelText);
      break;
    case MB_YESNO:
      addButton(config, IDYES, TDCBF_YES_BUTTON, yesText);
      addButton(config, IDNO, TDCBF_NO_BUTTON, noText);
      break;
    default:
      break;
  }
  config.pButtons = buttons.data();
}

int ZarvoTaskDialog::show() const {
  const TaskDialogIndirectFunction function = taskDialogIndirect();
  if (function == nullptr) {
    ZLOG_WARN("the common-controls library offers no task dialog; \"{}\" was not shown",
              common::wideToUtf8(mainText));
    return IDCANCEL;
  }
  TASKDIALOGCONFIG config;
  // Zeroed so that every field fillConfig leaves alone is empty, and so that cButtons, which
  // addButton counts up from, starts at zero.
  std::memset(&config, 0, sizeof config);
  config.cbSize = sizeof(TASKDIALOGCONFIG);
  // The record points into the copy, which lives until the dialog has closed.
  ZarvoTaskDialog copy(*this);
  copy.fillConfig(config);
  int pressed = 0;
  // A failing call gets the same answer as a missing dialog function, so callers treat both as a
  // cancel.
  if (FAILED(function(&config, &pressed, nullptr, nullptr))) return IDCANCEL;
  return pressed;
}
