#include <gmock/gmock.h>

#include <filesystem>

#include "standinTestFixture.h"

namespace {

using ::testing::ElementsAre;
using win32_standin::AnswerSource;

// ---- Message boxes ----

struct BoxCase {
  // The generator at the end of the table turns this field into the test's name.
  const char* name;
  UINT type;
  // Button ids queued before the box is shown.
  std::vector<int> queued;
  int expected;
  AnswerSource source;
  // The exact line the box must print.
  const char* line;
};

class MessageBoxAnswers : public StandinTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxAnswers, PressesQueuedOrDefaultButtonAndPrintsOneLine) {
  const BoxCase& c = GetParam();
  // Answers must be queued before the call, because the box takes one while it is open.
  for (int id : c.queued) win32_standin::queueButtonAnswer(id);
  EXPECT_EQ(MessageBoxW(nullptr, L"The Zarvo Render is not opening", L"Rhinoceros 8 error", c.type), c.expected);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], c.line);
  const auto boxes = win32_standin::shownBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, win32_standin::BoxKind::MessageBox);
  EXPECT_EQ(boxes[0].type, c.type);
  EXPECT_EQ(boxes[0].result, c.expected);
  EXPECT_EQ(boxes[0].source, c.source);
  EXPECT_EQ(boxes[0].line, c.line);
  // The queue ends empty in every case, even the rejected one: an answer that is not offered is
  // still used up.
  EXPECT_EQ(win32_standin::queuedAnswerCount(), 0u);
}

// MB_DEFBUTTON2 on Yes/No picks No (7). MB_DEFBUTTON3 on a one-button box has no third button, so
// the first, OK, is pressed. A queued Yes on an OK-only box is rejected, OK is pressed instead and
// the line notes it.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxAnswers,
    ::testing::Values(
        BoxCase{"ok_default", MB_OK, {}, IDOK, AnswerSource::DefaultButton,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> OK (1)"},
        BoxCase{"error_icon_default", MB_OK | MB_ICONERROR, {}, IDOK, AnswerSource::DefaultButton,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> OK (1)"},
        BoxCase{"okcancel_default_is_ok", MB_OKCANCEL, {}, IDOK, AnswerSource::DefaultButton,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> OK (1)"},
        BoxCase{"okcancel_queued_cancel", MB_OKCANCEL | MB_ICONINFORMATION, {IDCANCEL}, IDCANCEL, AnswerSource::Queued,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> Cancel (2)"},
        BoxCase{"yesno_second_default", MB_YESNO | MB_DEFBUTTON2, {}, IDNO, AnswerSource::DefaultButton,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> No (7)"},
        BoxCase{"yesnocancel_queued_yes", MB_YESNOCANCEL, {IDYES}, IDYES, AnswerSource::Queued,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> Yes (6)"},
        BoxCase{"default_index_beyond_buttons_is_first", MB_OK | MB_DEFBUTTON3, {}, IDOK, AnswerSource::DefaultButton,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> OK (1)"},
        BoxCase{"answer_not_offered_is_used_up", MB_OK, {IDYES}, IDOK, AnswerSource::Rejected,
                "[message] Rhinoceros 8 error: The Zarvo Render is not opening -> OK (1) (queued answer Yes not offered)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandinTest, QueuedButtonAnswersAreTakenInOrderAndOnlyByButtonBoxes) {
  // The folder answer sits at the front, but the button boxes pass over it.
  win32_standin::queueFolderAnswer(L"/opt/zarvo");
  win32_standin::queueButtonAnswer(IDCANCEL);
  win32_standin::queueButtonAnswer(IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, L"first", L"c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"second", L"c", MB_OKCANCEL), IDOK);
  // Both button answers are used up, so this third box falls back to its default, OK.
  EXPECT_EQ(MessageBoxW(nullptr, L"third", L"c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(win32_standin::queuedAnswerCount(), 1u);  // the folder answer waits for a browser
  EXPECT_EQ(win32_standin::shownBoxes()[2].source, AnswerSource::DefaultButton);
}

TEST_F(StandinTest, MessageBoxLineStaysOneLineWhateverTheText) {
  // The text has CR LF, a lone LF, a control character and a tab, and the caption is null.
  MessageBoxW(nullptr, L"a\r\nb\nc\x01" L"d\te", nullptr, MB_OK);
  ASSERT_EQ(lines.size(), 1u);
  // No caption is captioned "Error", as on Windows.
  EXPECT_EQ(lines[0], "[message] Error: a\\nb\\nc\\x01d\te -> OK (1)");
  // Wide text is printed as UTF-8 bytes, and the caption's trailing space is kept before the
  // colon.
  MessageBoxW(nullptr, L"\u6B64\u5B89\u88C5\u8DEF\u5F84\u4E0D\u6B63\u786E!", L"Rhinoceros 8 ", MB_OK);
  EXPECT_EQ(lines[1], "[message] Rhinoceros 8 : \xE6\xAD\xA4\xE5\xAE\x89\xE8\xA3\x85\xE8\xB7\xAF\xE5\xBE\x84\xE4\xB8\x8D\xE6\xAD\xA3\xE7\xA1\xAE! -> OK (1)");
}

TEST_F(StandinTest, InvalidBoxTypeOrOwnerShowsNothing) {
  // Each bad call returns 0 and sets its own last error; neither prints a line or records a box.
  EXPECT_EQ(MessageBoxW(nullptr, L"x", L"y", 7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
  EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(0x7777), L"x", L"y", MB_OK), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(win32_standin::shownBoxes().empty());
}

int gTimerRuns = 0;
// Kills its own timer, so the callback runs once however long the box stays open.
void countRun(HWND, UINT, UINT_PTR id, DWORD) {
  ++gTimerRuns;
  KillTimer(nullptr, id);
}

TEST_F(StandinTest, OpenBoxRunsDueTimersAsAModalLoopWould) {
  gTimerRuns = 0;
  // A timer with no window and a zero interval is due at once; the box must run it while it is
  // open.
  ASSERT_NE(SetTimer(nullptr, 0, 0, countRun), 0u);
  MessageBoxW(nullptr, L"text", L"caption", MB_OK);
  EXPECT_EQ(gTimerRuns, 1);
}

TEST(ButtonAnswerWords, NamesAndNumbers) {
  // Names match in any letter case. Text of digits only is taken as that id. Empty text or
  // trailing characters give no answer.
  EXPECT_EQ(win32_standin::buttonAnswerFromText("OK"), IDOK);
  EXPECT_EQ(win32_standin::buttonAnswerFromText("cancel"), IDCANCEL);
  EXPECT_EQ(win32_standin::buttonAnswerFromText("Yes"), IDYES);
  EXPECT_EQ(win32_standin::buttonAnswerFromText("NO"), IDNO);
  EXPECT_EQ(win32_standin::buttonAnswerFromText("1001"), 1001);
  EXPECT_EQ(win32_standin::buttonAnswerFromText("maybe"), std::nullopt);
  EXPECT_EQ(win32_standin::buttonAnswerFromText(""), std::nullopt);
  EXPECT_EQ(win32_standin::buttonAnswerFromText("12x"), std::nullopt);
}

// ---- Task dialogs ----

class TaskDialogTest : public StandinTest {
 protected:
  // A base configuration that the tests change: a live parent, an information icon, title,
  // instruction and content, and no buttons of any kind.
  TASKDIALOGCONFIG config() {
    TASKDIALOGCONFIG c{};
    c.cbSize = sizeof(TASKDIALOGCONFIG);
    c.hwndParent = owner;
    // A handle value that is only compared back from the record.
    c.hInstance = reinterpret_cast<HINSTANCE>(0x5000);
    c.dwFlags = TDF_SIZE_TO_CONTENT | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_EXPAND_FOOTER_AREA;
    c.pszWindowTitle = L"Information";
    c.pszMainInstruction = L"The UV mapping is inconsistent.";
    c.pszContent = L"Continue?";
    c.pszMainIcon = TD_INFORMATION_ICON;
    return c;
  }
  void SetUp() override {
    StandinTest::SetUp();
    // A real window, so hwndParent names a live window.
    owner = CreateWindowExW(0, L"main", L"Rhino", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Destroyed before the fixture's own teardown.
    DestroyWindow(owner);
    StandinTest::TearDown();
  }
  HWND owner = nullptr;
};

TEST_F(TaskDialogTest, ConfigurationIsRecordedWholeAndCustomButtonsComeFirst) {
  // The recorded cbSize is checked against this size.
  static_assert(sizeof(TASKDIALOGCONFIG) == 160);
  const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"Yes, continue"}, {IDNO, L"No"}};
  TASKDIALOGCONFIG c = config();
  c.cButtons = 2;
  c.pButtons = buttons;
  c.pszFooter = L"footer";
  c.pszExpandedInformation = L"details";
  int pressed = -1;
  // No nDefaultButton is set, so the first button offered, the custom Yes, is pressed. The line
  // shows its custom label and its id.
  ASSERT_EQ(TaskDialogIndirect(&c, &pressed, nullptr, nullptr), S_OK);
  EXPECT_EQ(pressed, IDYES);
  ASSERT_EQ(lines.size(), 1u);
  // The main instruction and the content are joined by an escaped line break.
  EXPECT_EQ(lines[0], "[message] Information: The UV mapping is inconsistent.\\nContinue? -> Yes, continue (6)");

  const auto box = win32_standin::shownBoxes().at(0);
  ASSERT_TRUE(box.taskDialog.has_value());
  const auto& r = *box.taskDialog;
  EXPECT_EQ(r.cbSize, 160u);
  // The flags are recorded as the exact bit word the configuration set.
  EXPECT_EQ(r.flags, 0x01001040u);
  EXPECT_EQ(r.hwndParent, owner);
  EXPECT_EQ(r.hInstance, reinterpret_cast<HINSTANCE>(0x5000));
  EXPECT_EQ(r.windowTitle, L"Information");
  EXPECT_EQ(r.mainInstruction, L"The UV mapping is inconsistent.");
  EXPECT_EQ(r.content, L"Continue?");
  // TD_INFORMATION_ICON is recorded as its integer resource value.
  EXPECT_EQ(r.mainIconId, 0xFFFDu);
  EXPECT_EQ(r.commonButtons, 0u);
  EXPECT_EQ(r.footer, L"footer");
  EXPECT_EQ(r.expandedInformation, L"details");
  ASSERT_EQ(r.customButtons.size(), 2u);
  EXPECT_EQ(r.customButtons[0].id, IDYES);
  EXPECT_EQ(r.customButtons[0].text, L"Yes, continue");
  EXPECT_EQ(r.customButtons[1].id, IDNO);
  EXPECT_EQ(box.defaultButton, IDYES);
}

TEST_F(TaskDialogTest, CustomNoBesideStandardYes) {
  const TASKDIALOG_BUTTON buttons[] = {{IDNO, L"Keep the old project"}};
  TASKDIALOGCONFIG c = config();
  c.cButtons = 1;
  c.pButtons = buttons;
  c.dwCommonButtons = TDCBF_YES_BUTTON;
  // The queued Yes matches the common Yes button.
  win32_standin::queueButtonAnswer(IDYES);
  int pressed = 0;
  ASSERT_EQ(TaskDialogIndirect(&c, &pressed, nullptr, nullptr), S_OK);
  EXPECT_EQ(pressed, IDYES);
  const auto box = win32_standin::shownBoxes().at(0);
  // Custom buttons come before common ones in the list.
  ASSERT_EQ(box.buttons.size(), 2u);
  EXPECT_EQ(box.buttons[0].id, IDNO);
  EXPECT_TRUE(box.buttons[0].custom);
  EXPECT_EQ(box.buttons[1].id, IDYES);
  EXPECT_FALSE(box.buttons[1].custom);
}

TEST_F(TaskDialogTest, CancelOnlyWhereTheDialogOffersIt) {
  TASKDIALOGCONFIG c = config();
  c.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
  int pressed = 0;
  // Only Yes and No are offered, so the queued Cancel is rejected and the default, Yes, is
  // pressed.
  win32_standin::queueButtonAnswer(IDCANCEL);
  TaskDialogIndirect(&c, &pressed, nullptr, nullptr);
  EXPECT_EQ(pressed, IDYES);
  EXPECT_EQ(win32_standin::shownBoxes().back().source, AnswerSource::Rejected);

  // With TDF_ALLOW_DIALOG_CANCELLATION set, the same answer is accepted.
  c.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
  win32_standin::queueButtonAnswer(IDCANCEL);
  TaskDialogIndirect(&c, &pressed, nullptr, nullptr);
  EXPECT_EQ(pressed, IDCANCEL);
}

TEST_F(TaskDialogTest, DefaultButtonNamedByConfigAndPlainOkWhenNoButtons) {
  TASKDIALOGCONFIG c = config();
  c.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
  // nDefaultButton names the default, so Cancel is pressed with nothing queued.
  c.nDefaultButton = IDCANCEL;
  int pressed = 0;
  TaskDialogIndirect(&c, &pressed, nullptr, nullptr);
  EXPECT_EQ(pressed, IDCANCEL);

  // With no common or custom buttons the dialog offers plain OK; without content, the line has
  // only the instruction.
  TASKDIALOGCONFIG bare = config();
  bare.pszContent = nullptr;
  // An icon given by integer resource id is recorded as that id, 32.
  bare.pszMainIcon = MAKEINTRESOURCEW(32);
  TaskDialogIndirect(&bare, &pressed, nullptr, nullptr);
  EXPECT_EQ(pressed, IDOK);
  EXPECT_EQ(lines.back(), "[message] Information: The UV mapping is inconsistent. -> OK (1)");
  EXPECT_EQ(win32_standin::shownBoxes().back().taskDialog->mainIconId, 32u);
}

TEST_F(TaskDialogTest, WrongSizeOrDeadParentFailsWithoutShowing) {
  TASKDIALOGCONFIG c = config();
  // A size other than 160 is refused with E_INVALIDARG, and pressed is set to 0.
  c.cbSize = 96;
  int pressed = -1;
  EXPECT_EQ(TaskDialogIndirect(&c, &pressed, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(pressed, 0);
  c = config();
  // A parent that is not a window also makes the call fail, and neither failed call prints.
  c.hwndParent = reinterpret_cast<HWND>(0x4444);
  EXPECT_TRUE(FAILED(TaskDialogIndirect(&c, &pressed, nullptr, nullptr)));
  EXPECT_TRUE(lines.empty());
}

TEST_F(TaskDialogTest, TextsGivenAsResourceIdsAreNotRead) {
  TASKDIALOGCONFIG c = config();
  // Text given through MAKEINTRESOURCEW is recorded as "#" and the id, not read.
  c.pszWindowTitle = MAKEINTRESOURCEW(101);
  int pressed = 0;
  ASSERT_EQ(TaskDialogIndirect(&c, &pressed, nullptr, nullptr), S_OK);
  EXPECT_EQ(win32_standin::shownBoxes().back().taskDialog->windowTitle, L"#101");
}

// ---- Folder browser ----

// The install-folder loop of the renderer connection, as the plug-in runs it.
std::wstring chooseFolder(const std::function<bool(const std::wstring&)>& accept) {
  // Each round rebuilds info and clears path, so an earlier choice cannot carry over. An empty
  // path, from a cancel or a failed conversion, ends with an empty string. A rejected path shows
  // an error box and asks again.
  for (;;) {
    BROWSEINFOW info{nullptr, nullptr, nullptr, L"Choose Zarvo Render install path:", BIF_RETURNFSANCESTORS, nullptr, 0, 0};
    wchar_t path[MAX_PATH] = {};
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) SHGetPathFromIDListW(list, path);
    if (path[0] == L'\0') return {};
    if (accept(path)) return path;
    MessageBoxW(nullptr, L"This path is incorrect!", L"error", MB_OK);
  }
}

TEST_F(StandinTest, FolderBrowserLoopUntilAccepted) {
  win32_standin::queueFolderAnswer(L"/tmp/not-it");
  // The first path is rejected by accept; the second is taken.
  win32_standin::queueFolderAnswer(L"/opt/zarvo render");
  EXPECT_EQ(chooseFolder([](const std::wstring& p) { return p == L"/opt/zarvo render"; }), L"/opt/zarvo render");
  EXPECT_THAT(lines, ElementsAre("[message] Browse For Folder: Choose Zarvo Render install path: -> /tmp/not-it",
                                 "[message] error: This path is incorrect! -> OK (1)",
                                 "[message] Browse For Folder: Choose Zarvo Render install path: -> /opt/zarvo render"));
  const auto boxes = win32_standin::shownBoxes();
  // The record keeps the flags and notes that neither a root nor a display-name buffer was given.
  ASSERT_TRUE(boxes[0].folderBrowser.has_value());
  EXPECT_EQ(boxes[0].folderBrowser->flags, BIF_RETURNFSANCESTORS);
  EXPECT_FALSE(boxes[0].folderBrowser->hasRoot);
  EXPECT_FALSE(boxes[0].folderBrowser->hasDisplayNameBuffer);
}

TEST_F(StandinTest, FolderBrowserCancelledOrUnansweredGivesNoFolder) {
  win32_standin::queueFolderAnswer(L"/tmp/rejected");
  // The rejected answer brings the error box, and the queued cancel then ends the loop.
  win32_standin::queueFolderCancel();
  EXPECT_EQ(chooseFolder([](const std::wstring&) { return false; }), L"");
  EXPECT_EQ(lines.back(), "[message] Browse For Folder: Choose Zarvo Render install path: -> Cancel");
  lines.clear();
  // Nothing queued: the browser opens with nothing selected, so its default is to cancel.
  EXPECT_EQ(chooseFolder([](const std::wstring&) { return true; }), L"");
  EXPECT_THAT(lines, ElementsAre("[message] Browse For Folder: Choose Zarvo Render install path: -> Cancel"));
  // With nothing queued, the cancel is counted as the default answer.
  EXPECT_EQ(win32_standin::shownBoxes().back().source, AnswerSource::DefaultButton);
}

TEST_F(StandinTest, FolderListsAndDisplayName) {
  win32_standin::queueFolderAnswer(L"/opt/zarvo/\u6E32\u67D3/");
  wchar_t display[MAX_PATH];
  // A display buffer is given, and iImage starts at 7 so its overwrite can be seen.
  BROWSEINFOW info{nullptr, nullptr, display, L"t", 0, nullptr, 0, 7};
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  // The display name is the last path component, without the trailing slash.
  EXPECT_EQ(std::wstring(display), L"\u6E32\u67D3");
  EXPECT_EQ(info.iImage, 0);
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::wstring(path), L"/opt/zarvo/\u6E32\u67D3/");
  ILFree(list);
  // A freed or foreign list is refused, not read.
  EXPECT_FALSE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(path[0], L'\0');
  ITEMIDLIST foreign{};
  EXPECT_FALSE(SHGetPathFromIDListW(&foreign, path));
}

TEST_F(StandinTest, FolderPathLongerThanTheBufferIsRefused) {
  // A slash plus MAX_PATH characters is MAX_PATH + 1 characters, too long for a MAX_PATH buffer
  // even before its terminator.
  win32_standin::queueFolderAnswer(L"/" + std::wstring(MAX_PATH, L'a'));
  BROWSEINFOW info{nullptr, nullptr, nullptr, L"t", 0, nullptr, 0, 0};
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  wchar_t path[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDListW(list, path));
  // The path is refused, not truncated, and the buffer is left empty.
  EXPECT_EQ(path[0], L'\0');
}

// ---- Save-file question ----

TEST_F(StandinTest, SaveFileQueuedCancelledOrDefault) {
  // A request with a default name and folder; the filter and style are only recorded.
  win32_standin::SaveFileRequest request;
  request.title = L"Export";
  request.defaultName = L"model.zarvoa";
  request.defaultFolder = L"/tmp/out";
  request.filter = L"zarvoa files(*.zarvoa) | *.zarvoa";
  request.style = 6;

  win32_standin::queueFileAnswer(L"/tmp/chosen.zarvoa");
  win32_standin::queueFileCancel();
  // The queued path is taken first, then the queued cancel gives nullopt.
  EXPECT_EQ(win32_standin::askSaveFile(request), L"/tmp/chosen.zarvoa");
  EXPECT_EQ(win32_standin::askSaveFile(request), std::nullopt);
  // With nothing queued, the default is defaultFolder and defaultName joined by a slash.
  EXPECT_EQ(win32_standin::askSaveFile(request), L"/tmp/out/model.zarvoa");
  request.defaultName.clear();
  // With no default name there is nothing to save to, so the default is to cancel.
  EXPECT_EQ(win32_standin::askSaveFile(request), std::nullopt);
  EXPECT_THAT(lines, ElementsAre("[message] Save As: Export -> /tmp/chosen.zarvoa", "[message] Save As: Export -> Cancel",
                                 "[message] Save As: Export -> /tmp/out/model.zarvoa", "[message] Save As: Export -> Cancel"));
  const auto boxes = win32_standin::shownBoxes();
  ASSERT_TRUE(boxes[0].saveFile.has_value());
  EXPECT_EQ(boxes[0].saveFile->filter, L"zarvoa files(*.zarvoa) | *.zarvoa");
  EXPECT_EQ(boxes[0].saveFile->style, 6);
}

TEST_F(StandinTest, SaveFileDefaultInAFolderNamedBeyondAscii) {
  win32_standin::SaveFileRequest request;
  request.title = L"Export";
  request.defaultName = L"\u623F\u5B50.zarvoa";
  request.defaultFolder = L"/tmp/\u00E9\u5899";
  // A non-ASCII folder and file name are joined unchanged.
  EXPECT_EQ(win32_standin::askSaveFile(request), L"/tmp/\u00E9\u5899/\u623F\u5B50.zarvoa");
}

}  // namespace
