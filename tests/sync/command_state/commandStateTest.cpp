/*
 * Tests the gate that decides whether a sync command may run, and the state change each command
 * makes. A table of cases drives checkCommandState once under each system language. Each case sets
 * the connection and view-sync state, the kind of document and the command kind. The test then
 * checks the verdict, the command-line text and any message box. A second table checks that
 * updateCommandState changes the state it is given and also returns the new state. A last test
 * checks the default state and that commandState() always hands out the same object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../syncTestSupport.h"
#include "sync/zarvoRhCommandState.h"

namespace {

using sync_test::kChinese;
using sync_test::kEnglish;
using Kind = ZarvoRhCommandKind;

class CommandStateTest : public sync_test::SyncTest {
 protected:
  // Takes the boxes recorded so far and clears the record, so each case sees only its own boxes;
  // without the clear, a row that expects no box would fail on an earlier row's box.
  std::vector<win32_standin::ShownBox> boxes() {
    auto shown = win32_standin::shownBoxes();
    win32_standin::clearShownBoxes();
    return shown;
  }
};

// Picks the document a case passes to the check: the fixture's saved document, one made with an
// empty path, or null.
enum class DocumentKind { Saved, NeverSaved, None };

// One row of the check table; `allowed` is the expected return, and `printed` is compared with
// takeCommandLine() after the "Zarvo Tidelink: " prefix is added.
struct CheckCase {
  const char* name;
  Kind kind;
  ZarvoRhCommandState state;
  DocumentKind document;
  bool allowed;
  const char* printed;            // after "Zarvo Tidelink: ", empty for nothing
  const wchar_t* englishBox;      // nullptr for no box
  const wchar_t* chineseBox;
};

constexpr const wchar_t* kSaveEn = L"Please save current file and retry";
constexpr const wchar_t* kSaveZh = L"请保存当前文件后重试";
constexpr const wchar_t* kNotConnectedEn = L"Not connected! Connect to Zarvo Render first.";
constexpr const wchar_t* kNotConnectedZh = L"未连接！请先连接Zarvo渲染器。";

// The last two rows, named unknown and past the last, are refused with no text and no box even
// when connected on a saved document; a Start without any document gets the same save box as a
// never-saved one.
const CheckCase kCheckCases[] = {
    {"start on a saved document", Kind::Start, {false, true}, DocumentKind::Saved, true, "", nullptr, nullptr},
    {"start while connected", Kind::Start, {true, true}, DocumentKind::Saved, false, "Connected!\n", nullptr, nullptr},
    // Saving is checked first: the box shows even when connected, and nothing is printed.
    {"start never saved, connected", Kind::Start, {true, true}, DocumentKind::NeverSaved, false, "", kSaveEn, kSaveZh},
    {"start never saved", Kind::Start, {false, true}, DocumentKind::NeverSaved, false, "", kSaveEn, kSaveZh},
    {"start without document", Kind::Start, {false, false}, DocumentKind::None, false, "", kSaveEn, kSaveZh},
    {"stop not connected", Kind::Stop, {false, false}, DocumentKind::None, true, "", nullptr, nullptr},
    {"stop connected", Kind::Stop, {true, true}, DocumentKind::Saved, true, "", nullptr, nullptr},
    {"sync not connected", Kind::Sync, {false, true}, DocumentKind::Saved, false, "Not connected!\n", kNotConnectedEn,
     kNotConnectedZh},
    {"sync connected", Kind::Sync, {true, false}, DocumentKind::None, true, "", nullptr, nullptr},
    {"scenes not connected", Kind::SendScenes, {false, true}, DocumentKind::Saved, false, "Not connected!\n",
     kNotConnectedEn, kNotConnectedZh},
    {"scenes connected", Kind::SendScenes, {true, true}, DocumentKind::Saved, true, "", nullptr, nullptr},
    {"lights not connected", Kind::SendLights, {false, false}, DocumentKind::Saved, false, "Not connected!\n",
     kNotConnectedEn, kNotConnectedZh},
    {"lights connected", Kind::SendLights, {true, true}, DocumentKind::Saved, true, "", nullptr, nullptr},
    {"view sync on, not connected", Kind::ViewSyncOn, {false, false}, DocumentKind::Saved, false, "Not connected!\n",
     kNotConnectedEn, kNotConnectedZh},
    {"view sync on, already on", Kind::ViewSyncOn, {true, true}, DocumentKind::Saved, false, "View sync on!\n", nullptr,
     nullptr},
    {"view sync on, off", Kind::ViewSyncOn, {true, false}, DocumentKind::Saved, true, "", nullptr, nullptr},
    {"view sync off, not connected", Kind::ViewSyncOff, {false, true}, DocumentKind::Saved, false, "Not connected!\n",
     kNotConnectedEn, kNotConnectedZh},
    {"view sync off, already off", Kind::ViewSyncOff, {true, false}, DocumentKind::Saved, false, "View sync off!\n",
     nullptr, nullptr},
    {"view sync off, on", Kind::ViewSyncOff, {true, true}, DocumentKind::Saved, true, "", nullptr, nullptr},
    {"unknown kind", static_cast<Kind>(0), {true, true}, DocumentKind::Saved, false, "", nullptr, nullptr},
    {"kind past the last", static_cast<Kind>(8), {true, true}, DocumentKind::Saved, false, "", nullptr, nullptr},
};

}  // namespace

TEST_F(CommandStateTest, CheckAllowsOrTellsWhyInEachLanguage) {
  // Made once with an empty path and reused for every NeverSaved row in both language passes.
  const auto neverSaved = sync_test::makeDocument(L"");
  for (const LANGID language : {kEnglish, kChinese}) {
    // Only the box text follows this setting; the command-line text is expected to be the same
    // English in both passes.
    win32_standin::setSystemDefaultLangID(language);
    for (const auto& c : kCheckCases) {
      // Tags each failure with the row name and the language pass, since the same rows run twice.
      SCOPED_TRACE(std::string(c.name) + (language == kChinese ? " (zh)" : " (en)"));
      const CRhinoDoc* document = c.document == DocumentKind::Saved        ? doc.get()
                                  : c.document == DocumentKind::NeverSaved ? neverSaved.get()
                                                                           : nullptr;
      // A copy taken before the call, compared with the row's state afterwards to show the check
      // leaves the state unchanged.
      const ZarvoRhCommandState before = c.state;
      EXPECT_EQ(checkCommandState(c.state, document, c.kind), c.allowed);
      // The command-line texts are English in every language.
      EXPECT_EQ(takeCommandLine(), *c.printed ? std::string("Zarvo Tidelink: ") + c.printed : std::string());
      const auto shown = boxes();
      const wchar_t* expected = language == kChinese ? c.chineseBox : c.englishBox;
      if (expected == nullptr) {
        EXPECT_TRUE(shown.empty());
      } else {
        // ASSERT rather than EXPECT, so that shown[0] is never read from an empty vector.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, expected);
        EXPECT_EQ(shown[0].caption, L"Zarvo Tidelink");
        // A plain OK box with no icon.
        EXPECT_EQ(shown[0].type, MB_OK);
      }
      EXPECT_EQ(c.state.connected, before.connected);
      EXPECT_EQ(c.state.viewSync, before.viewSync);
    }
  }
}

TEST_F(CommandStateTest, UpdateAppliesEachKindAndReturnsTheNewState) {
  struct UpdateCase {
    Kind kind;
    ZarvoRhCommandState before;
    ZarvoRhCommandState after;
  };
  // Start always ends as {true, true}, even from {false, true}, and Stop always ends as {false,
  // false}. ViewSyncOn and ViewSyncOff change only viewSync. Sync, SendScenes, SendLights and kind
  // 0 leave the state as it was.
  const UpdateCase cases[] = {
      {Kind::Start, {false, false}, {true, true}},      {Kind::Start, {false, true}, {true, true}},
      {Kind::Stop, {true, true}, {false, false}},       {Kind::Stop, {false, true}, {false, false}},
      {Kind::ViewSyncOn, {true, false}, {true, true}},  {Kind::ViewSyncOff, {true, true}, {true, false}},
      {Kind::Sync, {true, false}, {true, false}},       {Kind::SendScenes, {true, true}, {true, true}},
      {Kind::SendLights, {false, true}, {false, true}}, {static_cast<Kind>(0), {true, false}, {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ZarvoRhCommandState state = c.before;
    // Both the in-place state and the returned copy are checked, so the function has to write the
    // new state and also return it.
    const ZarvoRhCommandState returned = updateCommandState(state, c.kind);
    EXPECT_EQ(state.connected, c.after.connected);
    EXPECT_EQ(state.viewSync, c.after.viewSync);
    EXPECT_EQ(returned.connected, c.after.connected);
    EXPECT_EQ(returned.viewSync, c.after.viewSync);
  }
}

TEST_F(CommandStateTest, TheGlobalStateStartsDisconnectedWithViewSyncOn) {
  // A default-constructed state is disconnected with view sync on.
  const ZarvoRhCommandState fresh;
  EXPECT_FALSE(fresh.connected);
  EXPECT_TRUE(fresh.viewSync);
  // The same address on two calls shows that commandState() returns a reference to one shared
  // object.
  EXPECT_EQ(&commandState(), &commandState());
}
