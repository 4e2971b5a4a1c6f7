// The settings dialog under a real display: its texts in both languages, CHECK VERSION with and
// without a stored update answer, and the events it reports.
#include "report/zarvoSettingsDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "../../sync/syncTestSupport.h"
#include "dialogTestSupport.h"
#include "report/zarvoGaApi.h"
#include "report/zarvoUpdateCheck.h"
#include "win32/standin.h"

namespace {

using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;
using nlohmann::json;

// wx's message boxes, answered without being shown, with what they said.
class MessageBoxAnswers : public wxModalDialogHook {
 public:
  // One message box as it reached the hook: its text, its caption and its wx style bits, which the
  // tests mask with wxOK | wxCANCEL to tell which buttons it offered.
  struct Shown {
    std::wstring message;
    std::wstring caption;
    long style = 0;
  };
  // The hook is active only while this object lives, so each test declares one before anything can
  // open a box.
  MessageBoxAnswers() { Register(); }
  ~MessageBoxAnswers() override { Unregister(); }

  // Consumed from the front, one per message box; once it is empty, further boxes are answered
  // with wxID_CANCEL.
  std::vector<int> answers;  // wxID_OK or wxID_CANCEL, one per box
  std::vector<Shown> shown;

 protected:
  // Returning wxID_NONE lets wx show any other dialog normally; a message box is recorded and
  // never shown, and its ShowModal returns the next queued answer instead.
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (box == nullptr) return wxID_NONE;
    shown.push_back({box->GetMessage().ToStdWstring(), box->GetCaption().ToStdWstring(), box->GetMessageDialogStyle()});
    if (answers.empty()) return wxID_CANCEL;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  void Exit(wxDialog*) override {}
};

// Finds the wx container whose native dialog window is `hwnd` by scanning the top-level windows;
// null when none matches, which show() turns into a test failure.
Container* containerOf(HWND hwnd) {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* container = dynamic_cast<Container*>(window); container && container->GetDialogWindow() == hwnd)
      return container;
  return nullptr;
}

template <typename T>
T* childWithLabel(wxWindow* parent, const wxString& label) {
  // FindWindowByLabel searches `parent` and its children; the cast yields null when the matching
  // window is not a T, so a label on another kind of control counts as absent.
  return dynamic_cast<T*>(wxWindow::FindWindowByLabel(label, parent));
}

// The event is processed directly on the button's handler, so the click handler, and any message
// box it opens, has run before click() returns.
void click(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

// What show() saw while the dialog was open; everything stays false or empty when the dialog had
// no wx content.
struct DialogSeen {
  std::wstring caption;
  bool hasButton = false;
  bool hasVersionLine = false;
  std::string screenshot;
};

class SettingsDialogTest : public sync_test::SyncTest {
 protected:
  void SetUp() override {
    // Each test starts from the same state: the built plug-in file, no loaded support library, no
    // stored update answer, an empty shell log, and an opener that records each address in
    // `opened` and reports success.
    SyncTest::SetUp();
    rhino_standin::setPlugInFile(thePlugIn, common::utf8ToWide(std::string(ZARVO_PLUGIN_DIR) + "/ZarvoTidelink.rhp"));
    usage_binding::forgetLibraryForTesting();
    updateCheckResponse.clear();
    win32_standin::clearShellExecuteLog();
    win32_standin::setShellOpener([this](const std::string& address) {
      opened.push_back(address);
      return true;
    });
    // Takes and discards the trace lines so far, so reported() sees only what this test causes.
    sync_test::traceLines();
  }
  void TearDown() override {
    // Restores the default opener, so no later opening calls into this fixture once it is gone.
    win32_standin::setShellOpener(nullptr);
    updateCheckResponse.clear();
    usage_binding::forgetLibraryForTesting();
    SyncTest::TearDown();
  }

  // Shows the dialog; while it is open, checks its texts, takes a screenshot and presses CHECK
  // VERSION `presses` times, then closes it.
  DialogSeen show(const wxString& buttonLabel, const wxString& versionLine, int presses, const std::string& shotName) {
    DialogSeen seen;
    // Runs as the native dialog is entered, so all checks and presses happen inside its modal
    // loop; EndDialog with IDCANCEL then closes it.
    dialog_test::ModalHookScope hook([&](HWND hwnd, bool entering) {
      if (!entering) return;
      Container* container = containerOf(hwnd);
      if (container == nullptr) {
        ADD_FAILURE() << "the dialog has no wx content";
        ::EndDialog(hwnd, IDCANCEL);
        return;
      }
      // Captions longer than 127 characters are cut off here.
      wchar_t caption[128] = {};
      ::GetWindowTextW(hwnd, caption, 128);
      seen.caption = caption;
      auto* button = childWithLabel<wxButton>(container, buttonLabel);
      seen.hasButton = button != nullptr;
      seen.hasVersionLine = childWithLabel<wxStaticText>(container, versionLine) != nullptr;
      dialog_test::letToolkitDraw(container);
      seen.screenshot = dialog_test::writeScreenshot(container, shotName);
      // With no button found nothing is pressed; each press runs synchronously, so with one box
      // per press the boxes take the queued answers in press order.
      for (int i = 0; button != nullptr && i < presses; ++i) click(button);
      ::EndDialog(hwnd, IDCANCEL);
    });
    EXPECT_TRUE(showSettingsDialog());
    return seen;
  }

  // The support library's events since the last take: name and properties.
  static std::vector<std::pair<std::string, json>> reported() {
    std::vector<std::pair<std::string, json>> events;
    for (const json& line : sync_test::traceLines()) {
      // value() gives an empty string when a line has no "fn", so such lines are skipped like any
      // other call.
      if (line.value("fn", "") != "ReportGA") continue;
      json properties = json::object();
      // Properties arrive as [name, value] pairs and are folded into one object, so the tests
      // compare them regardless of order; a repeated name keeps its last value.
      for (const json& pair : line["args"]["properties"]) properties[pair[0].get<std::string>()] = pair[1];
      events.emplace_back(line["args"]["event"], properties);
    }
    return events;
  }

  std::vector<std::string> opened;
};

TEST_F(SettingsDialogTest, WithoutAStoredAnswerCheckVersionSaysThisIsTheNewestVersion) {
  MessageBoxAnswers boxes;
  // No update answer is stored, so the single press shows only the newest-version box, with OK and
  // no Cancel, and opens nothing.
  const DialogSeen seen = show("CHECK VERSION", "Current version: 1.1.0.0002", 1, "settings-en");
  EXPECT_EQ(seen.caption, L"Rhino Zarvo Settings");
  EXPECT_TRUE(seen.hasButton);
  EXPECT_TRUE(seen.hasVersionLine);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].message, L"This is already the newest version: 1.1.0.0002");
  EXPECT_EQ(boxes.shown[0].caption, L"Rhino Zarvo Tidelink");
  EXPECT_EQ(boxes.shown[0].style & (wxOK | wxCANCEL), wxOK);
  EXPECT_TRUE(opened.empty());
  // One "setting" event, once the dialog has closed.
  const auto events = reported();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "S_setting");
  EXPECT_EQ(events[0].second, (json{{"operation", ""}, {"setting", ""}}));
  std::printf("screenshot: %s\n", seen.screenshot.c_str());
}

TEST_F(SettingsDialogTest, ChineseDialogOffersTheNewerVersionCancelDoesNothingOkOpensItsPage) {
  // With a Chinese system language the dialog's caption, button and version line are in Chinese,
  // while the message box caption stays the same.
  win32_standin::setSystemDefaultLangID(sync_test::kChinese);
  updateCheckResponse = json{{"code", 0},
                             {"data",
                              {{"canUpgrade", true},
                               {"address", "https://www.zarvo.example/download/tidelink"},
                               {"latestVersion", "1.2.0.0001"}}}}
                            .dump();
  MessageBoxAnswers boxes;
  // Two presses: the first box is cancelled and opens nothing; the second is accepted and opens
  // the offered address once, which both `opened` and the shell log show.
  boxes.answers = {wxID_CANCEL, wxID_OK};
  const DialogSeen seen = show(wxString::FromUTF8("检测版本"), wxString::FromUTF8("当前版本: 1.1.0.0002"), 2, "settings-zh");
  EXPECT_EQ(seen.caption, L"Rhino Zarvo 设置");
  EXPECT_TRUE(seen.hasButton);
  EXPECT_TRUE(seen.hasVersionLine);
  ASSERT_EQ(boxes.shown.size(), 2u);
  for (const auto& box : boxes.shown) {
    EXPECT_EQ(box.message, L"新的可获得Zarvo同步插件版本: 1.2.0.0001\n当前的Zarvo同步插件版本: 1.1.0.0002");
    EXPECT_EQ(box.caption, L"Rhino Zarvo Tidelink");
    EXPECT_EQ(box.style & (wxOK | wxCANCEL), wxOK | wxCANCEL);
  }
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.zarvo.example/download/tidelink"});
  const auto shell = win32_standin::shellExecuteLog();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].file, L"https://www.zarvo.example/download/tidelink");
  const auto events = reported();
  // Only the accepted press reports an upgrade event; the setting event comes after it.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "S_management");
  EXPECT_EQ(events[0].second, (json{{"operation", "upgrade"}, {"result", "success"}}));
  EXPECT_EQ(events[1].first, "S_setting");
  std::printf("screenshot: %s\n", seen.screenshot.c_str());
}

TEST_F(SettingsDialogTest, AnOfferedAddressThatIsNotSafeIsNotOpenedAndTheCheckReportsAFailure) {
  // The offered address contains a double quote and an ampersand; although the box is accepted,
  // the address reaches neither the opener nor the shell, and the upgrade event reports "fail".
  updateCheckResponse = json{{"code", 0},
                             {"data",
                              {{"canUpgrade", true},
                               {"address", "https://www.zarvo.example/\" & calc.exe"},
                               {"latestVersion", "1.2.0.0001"}}}}
                            .dump();
  MessageBoxAnswers boxes;
  boxes.answers = {wxID_OK};
  show("CHECK VERSION", "Current version: 1.1.0.0002", 1, "settings-refused");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(win32_standin::shellExecuteLog().empty());
  const auto events = reported();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].second, (json{{"operation", "upgrade"}, {"result", "fail"}}));
}

// The versions in the newer-version message: control, formatting, separator and other invisible
// characters dropped, then at most 64 characters, as in the update prompt.
TEST_F(SettingsDialogTest, TheNewerVersionMessageShowsBothVersionsFilteredAndCapped) {
  // 300 copies of a character that takes three bytes in UTF-8; the cap counts characters, so 64 of
  // them are shown, not 64 bytes.
  std::string longVersion;
  for (int i = 0; i < 300; ++i) longVersion += "版";
  // `latest` is the UTF-8 text the server sends, `current` the installed version as passed in, and
  // `latestShown` what the message must show; the extra characters in some `current` values must
  // vanish too, so the message always shows 1.1.0.0002.
  struct Case {
    const char* name;
    std::string latest;
    std::wstring current;
    std::wstring latestShown;
  } cases[] = {
      {"NUL, line breaks and escape", std::string("1.2\0\r\n\x1b[2J9", 11), L"1.1.0.0002", L"1.2[2J9"},
      {"bidirectional controls", "\xE2\x80\xAE" "1.2\xE2\x81\xA6" "9\xE2\x80\x8F", L"1.1.0.0002\u202E\r\n", L"1.29"},
      {"zero-width, separator and tag characters",
       "1.2\u200B\u2028\u2029\U000E0031\U000E007F\uFEFF\u00AD9", L"1.1.0.0002\u2060\U000E0041\u3164", L"1.29"},
      {"a version longer than 64 characters", longVersion, L"1.1.0.0002", std::wstring(64, L'版')},
  };
  // The first case passes its length, 11, so the string keeps the NUL and what follows it;
  // dropping NUL, CR, LF and ESC leaves "1.2[2J9", with the printable "[2J" kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    updateCheckResponse = json{{"code", 0},
                               {"data",
                                {{"canUpgrade", true},
                                 {"address", "https://www.zarvo.example/download/tidelink"},
                                 {"latestVersion", c.latest}}}}
                              .dump();
    MessageBoxAnswers boxes;
    boxes.answers = {wxID_CANCEL};
    // Calls the check directly, without the dialog, passing the current version to show.
    checkVersionFromSettings(c.current);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message,
              L"Latest Zarvo Sync Version Available: " + c.latestShown + L"\nCurrent Zarvo Sync Version: 1.1.0.0002");
  }
  EXPECT_TRUE(opened.empty());
}

}  // namespace
