// wx's message boxes as rhino-host answers them: like the host's own message boxes, from the
// queued button answers or else by the default button the box's style names, one line each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <optional>
#include <string>
#include <vector>

#include "win32/standin.h"
#include "win32/winuser.h"
#include "wxDialogDriver.h"

namespace {

// The message sink keeps every printed line in `lines`, so each case can check exactly what one
// box printed.
class WxMessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    wxdriver::installMessageBoxAnswers();
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
    win32_standin::setMessageSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override {
    win32_standin::setMessageSink(nullptr);
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
    wxdriver::uninstallMessageBoxAnswers();
  }
  std::vector<std::string> lines;
};

// Each case names a style, an optional queued button and the expected result. For example, "Cancel
// the default" queues nothing, so the style's default wins: wxCANCEL is returned, the box is shown
// as MB_OKCANCEL | MB_DEFBUTTON2, and "Cancel (2)" is printed.
TEST_F(WxMessageBoxes, AreAnsweredFromTheQueueOrByTheirDefaultButtonAndPrintedAsTheHostsBoxes) {
  struct Case {
    const char* name;
    long style;
    std::optional<int> queued;
    int expected;     // what wxMessageBox returns
    UINT type;        // the host's box it was shown as
    const char* answer;
  } cases[] = {
      {"OK alone", wxOK, std::nullopt, wxOK, MB_OK, "OK (1)"},
      {"OK and Cancel, nothing queued", wxOK | wxCANCEL, std::nullopt, wxOK, MB_OKCANCEL, "OK (1)"},
      {"OK and Cancel, Cancel queued", wxOK | wxCANCEL, IDCANCEL, wxCANCEL, MB_OKCANCEL, "Cancel (2)"},
      {"Cancel the default", wxOK | wxCANCEL | wxCANCEL_DEFAULT, std::nullopt, wxCANCEL, MB_OKCANCEL | MB_DEFBUTTON2,
       "Cancel (2)"},
      {"Yes and No, nothing queued", wxYES_NO, std::nullopt, wxYES, MB_YESNO, "Yes (6)"},
      {"No the default", wxYES_NO | wxNO_DEFAULT, std::nullopt, wxNO, MB_YESNO | MB_DEFBUTTON2, "No (7)"},
      {"Yes, No and Cancel, No queued", wxYES_NO | wxCANCEL, IDNO, wxNO, MB_YESNOCANCEL, "No (7)"},
      {"Yes, No and Cancel, Cancel the default", wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT, std::nullopt, wxCANCEL,
       MB_YESNOCANCEL | MB_DEFBUTTON3, "Cancel (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines and shown boxes are cleared for each case, so the checks below see only this box.
    lines.clear();
    win32_standin::clearShownBoxes();
    if (c.queued) win32_standin::queueButtonAnswer(*c.queued);
    EXPECT_EQ(wxMessageBox(L"Latest: 2\nCurrent: 1", L"Rhino Zarvo Tidelink", c.style, nullptr), c.expected);
    // The newline in the message is printed as the two characters backslash and n, which keeps
    // each box on one printed line.
    EXPECT_THAT(lines, ::testing::ElementsAre(std::string("[message] Rhino Zarvo Tidelink: Latest: 2\\nCurrent: 1 -> ") +
                                              c.answer));
    const std::vector<win32_standin::ShownBox> shown = win32_standin::shownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, c.type);
    // No answer is left over: a queued answer is taken by this box, and a case with nothing queued
    // queues nothing.
    EXPECT_EQ(win32_standin::queuedAnswerCount(), 0u);
  }
}

// A box's extended message is part of what it says.
TEST_F(WxMessageBoxes, AnExtendedMessageIsPrintedBelowTheMessage) {
  wxMessageDialog box(nullptr, L"Export failed.", L"Zarvo", wxOK);
  box.SetExtendedMessage(L"See rhino.log.");
  EXPECT_EQ(box.ShowModal(), wxID_OK);
  // The extended message follows the message after a blank line, printed as two escaped newlines.
  EXPECT_THAT(lines, ::testing::ElementsAre("[message] Zarvo: Export failed.\\n\\nSee rhino.log. -> OK (1)"));
}

}  // namespace
