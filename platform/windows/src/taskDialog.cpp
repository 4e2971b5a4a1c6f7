// TaskDialogIndirect: the whole configuration is recorded; answered like a message box.
#include "standinInternal.h"

namespace {

using win32_standin::BoxButton;
using win32_standin::detail::callerText;

// A null array gives no buttons whatever the count. Each copy gets true as its third field, where
// the common buttons below get false.
std::vector<BoxButton> copyButtons(const TASKDIALOG_BUTTON* buttons, UINT count) {
  std::vector<BoxButton> out;
  if (buttons == nullptr) return out;
  for (UINT i = 0; i < count; ++i) out.push_back({buttons[i].nButtonID, callerText(buttons[i].pszButtonText), true});
  return out;
}

// Only a resource-id icon yields a number; a string pointer gives 0.
unsigned iconId(PCWSTR icon) { return IS_INTRESOURCE(icon) ? static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(icon)) : 0; }

}  // namespace

// Outputs are zeroed before validation, so every E_INVALIDARG return leaves 0 and FALSE in them.
// Once the arguments pass, the result is always S_OK.
HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verificationFlagChecked) {
  if (button != nullptr) *button = 0;
  if (radioButton != nullptr) *radioButton = 0;
  if (verificationFlagChecked != nullptr) *verificationFlagChecked = FALSE;
  if (config == nullptr || config->cbSize != sizeof(TASKDIALOGCONFIG)) return E_INVALIDARG;
  if ((config->cButtons != 0 && config->pButtons == nullptr) || (config->cRadioButtons != 0 && config->pRadioButtons == nullptr))
    return E_INVALIDARG;
  // A null parent is allowed; a non-null parent must be a live window.
  if (config->hwndParent != nullptr && !IsWindow(config->hwndParent)) return E_INVALIDARG;

  win32_standin::TaskDialogRecord record;
  record.cbSize = config->cbSize;
  record.hwndParent = config->hwndParent;
  record.hInstance = config->hInstance;
  record.flags = config->dwFlags;
  record.commonButtons = config->dwCommonButtons;
  record.windowTitle = callerText(config->pszWindowTitle);
  record.mainInstruction = callerText(config->pszMainInstruction);
  record.content = callerText(config->pszContent);
  record.verificationText = callerText(config->pszVerificationText);
  record.expandedInformation = callerText(config->pszExpandedInformation);
  record.expandedControlText = callerText(config->pszExpandedControlText);
  record.collapsedControlText = callerText(config->pszCollapsedControlText);
  record.footer = callerText(config->pszFooter);
  record.mainIconIsHandle = (config->dwFlags & TDF_USE_HICON_MAIN) != 0;
  // Icon ids are recorded only when the flags say the field is not a handle.
  if (!record.mainIconIsHandle) record.mainIconId = iconId(config->pszMainIcon);
  if ((config->dwFlags & TDF_USE_HICON_FOOTER) == 0) record.footerIconId = iconId(config->pszFooterIcon);
  record.customButtons = copyButtons(config->pButtons, config->cButtons);
  record.defaultButton = config->nDefaultButton;
  record.radioButtons = copyButtons(config->pRadioButtons, config->cRadioButtons);
  record.defaultRadioButton = config->nDefaultRadioButton;
  record.hasCallback = config->pfCallback != nullptr;
  record.callbackData = config->lpCallbackData;
  record.cxWidth = config->cxWidth;

  // Custom buttons come first, then the common ones in their fixed order; with none, OK.
  std::vector<BoxButton> offered = record.customButtons;
  // With one custom button 100 and YES|NO set, the offered list is 100, IDYES, IDNO.
  static constexpr std::pair<DWORD, int> kCommon[] = {{TDCBF_OK_BUTTON, IDOK},         {TDCBF_YES_BUTTON, IDYES},
                                                      {TDCBF_NO_BUTTON, IDNO},         {TDCBF_CANCEL_BUTTON, IDCANCEL},
                                                      {TDCBF_RETRY_BUTTON, IDRETRY},   {TDCBF_CLOSE_BUTTON, IDCLOSE}};
  for (const auto& [flag, id] : kCommon)
    if ((config->dwCommonButtons & flag) != 0) offered.push_back({id, win32_standin::detail::standardButtonName(id), false});
  if (offered.empty()) offered.push_back({IDOK, L"OK", false});
  // The default is the first offered button, unless a nonzero nDefaultButton is among those
  // offered. In the example above, IDNO selects IDNO, while IDRETRY, which is not offered, leaves
  // 100.
  int defaultButton = offered.front().id;
  for (const BoxButton& b : offered)
    if (b.id == config->nDefaultButton && config->nDefaultButton != 0) defaultButton = b.id;
  // The close box and Escape give Cancel only where the dialog allows cancelling.
  std::vector<int> closing;
  // Passed to pressButton as the ids that closing the box may give.
  if ((config->dwFlags & TDF_ALLOW_DIALOG_CANCELLATION) != 0) closing.push_back(IDCANCEL);

  win32_standin::ShownBox box;
  box.kind = win32_standin::BoxKind::TaskDialog;
  box.owner = config->hwndParent;
  box.caption = record.windowTitle;
  box.text = record.mainInstruction;
  // Instruction and content are joined by a newline only when both are present.
  if (!record.content.empty()) box.text += (box.text.empty() ? L"" : L"\n") + record.content;
  const std::string answer = win32_standin::detail::pressButton(box, std::move(offered), defaultButton, closing);
  box.line = win32_standin::detail::boxLine(box.caption, box.text, answer);
  // pressButton has filled box.result; it is saved here before box is moved away.
  const int pressed = box.result;

  int radio = 0;
  // The first radio button, or the one matching nDefaultRadioButton. It stays 0 when there are no
  // radio buttons or when TDF_NO_DEFAULT_RADIO_BUTTON is set.
  if (!record.radioButtons.empty() && (config->dwFlags & TDF_NO_DEFAULT_RADIO_BUTTON) == 0) {
    radio = record.radioButtons.front().id;
    for (const BoxButton& b : record.radioButtons)
      if (b.id == config->nDefaultRadioButton) radio = b.id;
  }
  // Reports only the flag's initial state.
  const bool verified = (config->dwFlags & TDF_VERIFICATION_FLAG_CHECKED) != 0;
  // Moved last, after the radio buttons have been read from it.
  box.taskDialog = std::move(record);

  // The dialog's window stands for the time it is shown; the callback may talk to it.
  HWND dialog = nullptr;
  // A window exists only when there is a callback to hand it to. CreateWindowExW ignores the class
  // name here.
  if (config->pfCallback != nullptr) {
    dialog = CreateWindowExW(0, L"#32770", box.caption.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 0, 0, config->hwndParent,
                             nullptr, config->hInstance, nullptr);
    config->pfCallback(dialog, TDN_DIALOG_CONSTRUCTED, 0, 0, config->lpCallbackData);
    config->pfCallback(dialog, TDN_CREATED, 0, 0, config->lpCallbackData);
  }
  win32_standin::detail::publishBox(std::move(box));
  win32_standin::pumpMessages();
  if (config->pfCallback != nullptr) {
    // The pressed id travels in wParam. The callback's return value is not used, so it cannot keep
    // the dialog open.
    config->pfCallback(dialog, TDN_BUTTON_CLICKED, static_cast<WPARAM>(pressed), 0, config->lpCallbackData);
    config->pfCallback(dialog, TDN_DESTROYED, 0, 0, config->lpCallbackData);
    // Destroyed after TDN_DESTROYED, so the callback's last notification still sees a live window.
    DestroyWindow(dialog);
  }
  if (button != nullptr) *button = pressed;
  if (radioButton != nullptr) *radioButton = radio;
  if (verificationFlagChecked != nullptr) *verificationFlagChecked = verified ? TRUE : FALSE;
  return S_OK;
}

// Fills only the fields it has. With null radio and verification outputs, TaskDialogIndirect skips
// writing those.
HRESULT TaskDialog(HWND parent, HINSTANCE instance, PCWSTR windowTitle, PCWSTR mainInstruction, PCWSTR content,
                   TASKDIALOG_COMMON_BUTTON_FLAGS commonButtons, PCWSTR icon, int* button) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = parent;
  config.hInstance = instance;
  config.dwCommonButtons = commonButtons;
  config.pszWindowTitle = windowTitle;
  config.pszMainIcon = icon;
  config.pszMainInstruction = mainInstruction;
  config.pszContent = content;
  return TaskDialogIndirect(&config, button, nullptr, nullptr);
}
