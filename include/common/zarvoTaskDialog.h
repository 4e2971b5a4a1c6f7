// A Windows task dialog described with the message-box constants callers already know: icon
// 16, 48 or 64 and button set 0 (OK), 1 (OK, Cancel), 3 (Yes, No, Cancel) or 4 (Yes, No), each
// button with an optional text of its own.
#pragma once

#include <string>
#include <vector>

#include "win32/win32.h"

class ZarvoTaskDialog {
 public:
  ZarvoTaskDialog(HWND owner, std::wstring mainText, std::wstring title, int icon);

  // A content set here, or a main text of the form "instruction\n\ncontent", shows as a bold
  // instruction above the content.
  void setContent(std::wstring text);
  void setYesNoButtonTexts(std::wstring yes, std::wstring no);
  void setOkCancelButtonTexts(std::wstring ok, std::wstring cancel);
  void setButtonMode(int mode) { buttonMode = mode; }
  void splitInstructionFromContent();

  // Fills a zeroed configuration record. The record points into this object, which must
  // outlive its use.
  void fillConfig(TASKDIALOGCONFIG& config);

  // Modal; the pressed button's id, or IDCANCEL when the dialog could not be shown.
  int show() const;

  const std::wstring& mainInstructionText() const { return mainText; }
  const std::wstring& contentText() const { return content; }

 private:
  void addButton(TASKDIALOGCONFIG& config, int id, TASKDIALOG_COMMON_BUTTON_FLAGS flag, const std::wstring& text);

  HWND owner;
  std::vector<TASKDIALOG_BUTTON> buttons;
  std::wstring title;
  std::wstring mainText;
  std::wstring content;
  int icon;
  int buttonMode = 0;
  std::wstring yesText;
  std::wstring noText;
  std::wstring okText;
  std::wstring cancelText;
};
