/*
 * Tests ZarvoTaskDialog in two ways. fillConfig is run on a zeroed TASKDIALOGCONFIG to check the
 * flags, owner, title, icon, the split of the main text into instruction and content, and the
 * mapping of message-box button modes and Yes/No texts onto common and custom buttons. show() runs
 * against win32_standin, which hands out queued button answers and records every box it displays.
 * The fixture clears the queued answers and recorded boxes and silences messages before each show
 * test, then removes the sink and clears the answers again afterwards. Every test calls the
 * setters before fillConfig or show.
 */
#include "common/zarvoTaskDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "win32/mfc.h"
#include "win32/win32.h"

namespace {

// Builds a handle from a plain number, so it names no created window; the config test compares
// against it, and the last show test relies on the dialog failing with it.
HWND fakeOwner() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234)); }

// The record is zeroed first, so any member fillConfig leaves alone reads as zero or null; that is
// why cbSize later reads 0.
TASKDIALOGCONFIG filled(ZarvoTaskDialog& dialog) {
  TASKDIALOGCONFIG config;
  std::memset(&config, 0, sizeof config);
  dialog.fillConfig(config);
  return config;
}

// Maps null to "<null>" so expectations can tell a string that was never set from an empty one.
std::wstring textOf(PCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(L"<null>"); }

struct CustomButton {
  int id;
  std::wstring text;
  bool operator==(const CustomButton&) const = default;
};

// Reads exactly cButtons entries from pButtons, so with cButtons 0 it returns an empty list
// without reading pButtons.
std::vector<CustomButton> customButtons(const TASKDIALOGCONFIG& config) {
  std::vector<CustomButton> buttons;
  for (UINT i = 0; i < config.cButtons; ++i)
    buttons.push_back({config.pButtons[i].nButtonID, config.pButtons[i].pszButtonText});
  return buttons;
}

class TaskDialogShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
    // A sink that drops every message, so show does not print anything while the tests run.
    win32_standin::setMessageSink([](std::string_view) {});
  }
  void TearDown() override {
    // Removes the sink so the lambda does not outlive this test.
    win32_standin::setMessageSink(nullptr);
    win32_standin::clearQueuedAnswers();
  }
};

}  // namespace

TEST(TaskDialogConfig, FlagsOwnerTitleAndInstance) {
  ZarvoTaskDialog dialog(fakeOwner(), L"Main", L"Title", MB_ICONINFORMATION);
  const TASKDIALOGCONFIG config = filled(dialog);
  // The record is packed as Windows declares it: members are copied out before comparing.
  const DWORD flags = config.dwFlags;
  const HWND parent = config.hwndParent;
  const HINSTANCE instance = config.hInstance;
  const UINT size = config.cbSize;
  EXPECT_EQ(flags, 0x01001040u);
  EXPECT_EQ(parent, fakeOwner());
  EXPECT_EQ(textOf(config.pszWindowTitle), L"Title");
  EXPECT_EQ(instance, AfxGetInstanceHandle());
  EXPECT_EQ(size, 0u);  // the caller's to set
}

TEST(TaskDialogConfig, IconsByMessageBoxValue) {
  const struct {
    int icon;
    PCWSTR expected;
  } cases[] = {
      {MB_ICONERROR, TD_ERROR_ICON}, {MB_ICONWARNING, TD_WARNING_ICON}, {MB_ICONINFORMATION, TD_INFORMATION_ICON},
      {MB_ICONQUESTION, nullptr},    {0, nullptr},                      {-1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    // Only the error, warning and information values get an icon; question, 0 and -1 all leave
    // pszMainIcon null.
    ZarvoTaskDialog dialog(nullptr, L"Main", L"Title", c.icon);
    const PCWSTR icon = filled(dialog).pszMainIcon;
    EXPECT_EQ(icon, c.expected);
  }
}

TEST(TaskDialogConfig, InstructionAndContent) {
  const struct {
    const char* name;
    std::wstring mainText;
    const wchar_t* content;  // nullptr: setContent not called
    std::wstring instruction;
    std::wstring shownContent;
  } cases[] = {
      {"main text only", L"Only text", nullptr, L"<null>", L"Only text"},
      {"content set", L"Question?", L"Details.", L"Question?", L"Details."},
      {"empty content splits at a blank line", L"Question?\n\nDetails.", L"", L"Question?", L"Details."},
      {"the split is at the first line feed only", L"One\n\nTwo\n\nThree", L"", L"One", L"Two\n\nThree"},
      {"a single line feed first does not split", L"One\nTwo\n\nThree", L"", L"<null>", L"One\nTwo\n\nThree"},
      {"a trailing line feed does not split", L"Question?\n", L"", L"<null>", L"Question?\n"},
      {"two trailing line feeds leave an empty content", L"Question?\n\n", L"", L"<null>", L"Question?"},
      {"no line feed", L"Question?", L"", L"<null>", L"Question?"},
      {"a content already set is kept", L"Question?\n\nDetails.", L"Own", L"Question?\n\nDetails.", L"Own"},
  };
  // Splitting happens only when setContent got an empty string, and only at a first line feed that
  // is directly followed by another. For "One\nTwo\n\nThree", the first line feed is single, so
  // nothing splits. For "Question?\n\n", the expected content is the trimmed "Question?" with no
  // instruction.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZarvoTaskDialog dialog(nullptr, c.mainText, L"Title", 0);
    if (c.content != nullptr) dialog.setContent(c.content);
    const TASKDIALOGCONFIG config = filled(dialog);
    EXPECT_EQ(textOf(config.pszMainInstruction), c.instruction);
    EXPECT_EQ(textOf(config.pszContent), c.shownContent);
  }
}

TEST(TaskDialogConfig, ButtonSets) {
  const struct {
    const char* name;
    int mode;
    const wchar_t* yes;  // nullptr: setYesNoButtonTexts not called
    const wchar_t* no;
    DWORD commonButtons;
    std::vector<CustomButton> custom;
  } cases[] = {
      {"OK", MB_OK, nullptr, nullptr, TDCBF_OK_BUTTON, {}},
      {"OK and Cancel", MB_OKCANCEL, nullptr, nullptr, TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON, {}},
      {"Yes, No and Cancel", MB_YESNOCANCEL, nullptr, nullptr,
       TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON, {}},
      {"Yes and No", MB_YESNO, nullptr, nullptr, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, {}},
      {"Yes and No with texts", MB_YESNO, L"Sync", L"Cancel", 0, {{IDYES, L"Sync"}, {IDNO, L"Cancel"}}},
      {"standard Yes beside a custom No", MB_YESNO, L"", L"Later", TDCBF_YES_BUTTON, {{IDNO, L"Later"}}},
      {"custom Yes and No with the standard Cancel", MB_YESNOCANCEL, L"Sync", L"Skip", TDCBF_CANCEL_BUTTON,
       {{IDYES, L"Sync"}, {IDNO, L"Skip"}}},
      {"a set Windows does not know", MB_ABORTRETRYIGNORE, nullptr, nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZarvoTaskDialog dialog(nullptr, L"Main", L"Title", 0);
    // A null yes skips the setter entirely, while an empty Yes text keeps the standard Yes button
    // beside a custom No.
    if (c.yes != nullptr) dialog.setYesNoButtonTexts(c.yes, c.no);
    dialog.setButtonMode(c.mode);
    const TASKDIALOGCONFIG config = filled(dialog);
    const DWORD commonButtons = config.dwCommonButtons;
    const TASKDIALOG_BUTTON* buttons = config.pButtons;
    EXPECT_EQ(commonButtons, c.commonButtons);
    EXPECT_EQ(customButtons(config), c.custom);
    // pButtons is expected to be non-null even in cases with no custom buttons.
    EXPECT_NE(buttons, nullptr);
  }
}

TEST(TaskDialogConfig, YesNoTextsSelectTheYesNoSet) {
  ZarvoTaskDialog dialog(nullptr, L"Main", L"Title", 0);
  const DWORD atConstruction = filled(dialog).dwCommonButtons;
  // A dialog that was only constructed offers a single OK button.
  EXPECT_EQ(atConstruction, static_cast<DWORD>(TDCBF_OK_BUTTON));
  dialog.setYesNoButtonTexts(L"Sync", L"Cancel");
  // Setting the texts alone, without setButtonMode, is expected to give two custom buttons
  // answering IDYES and IDNO.
  EXPECT_EQ(customButtons(filled(dialog)), (std::vector<CustomButton>{{IDYES, L"Sync"}, {IDNO, L"Cancel"}}));
}

TEST_F(TaskDialogShowTest, YesAndNoTextsAnswerSixAndSevenWithoutACancelButton) {
  ZarvoTaskDialog dialog(nullptr, L"Overwrite?\n\nThe old texture mapping is lost.", L"Information",
                         MB_ICONINFORMATION);
  dialog.setContent(L"");  // splits the main text at its blank line
  dialog.setYesNoButtonTexts(L"Sync", L"Cancel");
  win32_standin::queueButtonAnswer(IDYES);
  // Each show consumes the next queued answer, so the answers line up one per call.
  EXPECT_EQ(dialog.show(), IDYES);
  win32_standin::queueButtonAnswer(IDNO);
  EXPECT_EQ(dialog.show(), IDNO);
  // A Cancel the dialog does not offer is refused; its default button answers.
  win32_standin::queueButtonAnswer(IDCANCEL);
  EXPECT_EQ(dialog.show(), IDYES);

  const auto shown = win32_standin::shownBoxes();
  ASSERT_EQ(shown.size(), 3u);
  // The third box records that the queued Cancel was refused.
  EXPECT_EQ(shown[2].source, win32_standin::AnswerSource::Rejected);
  ASSERT_TRUE(shown[0].taskDialog.has_value());
  const auto& record = *shown[0].taskDialog;
  EXPECT_EQ(record.cbSize, 160u);
  EXPECT_EQ(record.hwndParent, nullptr);
  EXPECT_EQ(record.windowTitle, L"Information");
  EXPECT_EQ(record.mainInstruction, L"Overwrite?");
  EXPECT_EQ(record.content, L"The old texture mapping is lost.");
  EXPECT_EQ(record.mainIconId, TD_INFORMATION_ICON_ID);
  // No common buttons remain because both Yes and No are custom; with no Cancel among them, the
  // dialog has nothing for a close box to answer.
  EXPECT_EQ(record.commonButtons, 0u);
  ASSERT_EQ(record.customButtons.size(), 2u);
  EXPECT_EQ(record.customButtons[0].id, IDYES);
  EXPECT_EQ(record.customButtons[1].id, IDNO);
  EXPECT_EQ(record.flags & TDF_ALLOW_DIALOG_CANCELLATION, 0u);  // no close box
}

TEST_F(TaskDialogShowTest, TheDialogIsNotChangedByShowingIt) {
  ZarvoTaskDialog dialog(nullptr, L"First\n\nSecond", L"Title", MB_ICONWARNING);
  // With no queued answer and only OK offered, show returns IDOK.
  EXPECT_EQ(dialog.show(), IDOK);
  EXPECT_EQ(dialog.show(), IDOK);
  const auto shown = win32_standin::shownBoxes();
  ASSERT_EQ(shown.size(), 2u);
  // setContent was never called, so the main text stays whole as content with an empty
  // instruction, and the second show matches the first.
  EXPECT_EQ(shown[1].taskDialog->content, L"First\n\nSecond");
  EXPECT_EQ(shown[1].taskDialog->mainInstruction, L"");
  EXPECT_EQ(shown[1].taskDialog->commonButtons, static_cast<DWORD>(TDCBF_OK_BUTTON));
}

TEST_F(TaskDialogShowTest, ADialogThatCannotBeShownAnswersCancel) {
  // An owner that is no window makes the task dialog fail.
  ZarvoTaskDialog dialog(fakeOwner(), L"Question?", L"Title", MB_ICONINFORMATION);
  dialog.setYesNoButtonTexts(L"Sync", L"Cancel");
  win32_standin::queueButtonAnswer(IDYES);
  // The failed show answers IDCANCEL even though IDYES was queued, and no box is recorded.
  EXPECT_EQ(dialog.show(), IDCANCEL);
  EXPECT_TRUE(win32_standin::shownBoxes().empty());
}
