// MessageBoxW: answered from the scripted queue or by its default button.
#include "standinInternal.h"

namespace {

using win32_standin::BoxButton;

// Maps the MB_TYPEMASK bits of a style to its buttons in left-to-right order, each labelled with
// its standard name; a set not listed here gives an empty list, which MessageBoxW rejects with
// ERROR_INVALID_MSGBOX_STYLE.
std::vector<BoxButton> buttonsOf(UINT set) {
  const auto make = [](std::initializer_list<int> ids) {
    std::vector<BoxButton> out;
    for (int id : ids) out.push_back({id, win32_standin::detail::standardButtonName(id), false});
    return out;
  };
  switch (set) {
    case MB_OK: return make({IDOK});
    case MB_OKCANCEL: return make({IDOK, IDCANCEL});
    case MB_ABORTRETRYIGNORE: return make({IDABORT, IDRETRY, IDIGNORE});
    case MB_YESNOCANCEL: return make({IDYES, IDNO, IDCANCEL});
    case MB_YESNO: return make({IDYES, IDNO});
    case MB_RETRYCANCEL: return make({IDRETRY, IDCANCEL});
    case MB_CANCELTRYCONTINUE: return make({IDCANCEL, IDTRYAGAIN, IDCONTINUE});
    default: return {};
  }
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (owner != nullptr && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::vector<BoxButton> buttons = buttonsOf(type & MB_TYPEMASK);
  if (buttons.empty()) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  // The MB_DEFMASK bits shifted down by 8 give a zero-based button index: MB_YESNO | MB_DEFBUTTON2
  // (0x100) gives index 1, so IDNO is the default. An index past the offered buttons, such as
  // MB_DEFBUTTON3 on MB_OK, falls back to the first button.
  const std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
  const int defaultButton = buttons[defaultIndex < buttons.size() ? defaultIndex : 0].id;
  win32_standin::ShownBox box;
  box.kind = win32_standin::BoxKind::MessageBox;
  box.owner = owner;
  // Windows captions a box without a caption "Error".
  box.caption = caption != nullptr ? win32_standin::detail::callerText(caption) : L"Error";
  box.text = win32_standin::detail::callerText(text);
  box.type = type;
  // pressButton fills box.result and box.source from a queued answer or the default, so the result
  // can only be read after this call.
  const std::string answer = win32_standin::detail::pressButton(box, std::move(buttons), defaultButton, {});
  box.line = win32_standin::detail::boxLine(box.caption, box.text, answer);
  // Taken before the box is moved into the record, because box is empty after the move.
  const int result = box.result;
  win32_standin::detail::publishBox(std::move(box));
  // The box's own modal loop would run what is due while it is open.
  win32_standin::pumpMessages();
  return result;
}

// Converts from UTF-8 before calling MessageBoxW. A null caption stays null so MessageBoxW still
// supplies "Error", while a null text becomes an empty string.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::wstring wideText = text != nullptr ? win32_standin::detail::fromUtf8(text) : L"";
  const std::wstring wideCaption = caption != nullptr ? win32_standin::detail::fromUtf8(caption) : L"";
  return MessageBoxW(owner, wideText.c_str(), caption != nullptr ? wideCaption.c_str() : nullptr, type);
}
