#include "common/zarvoCommon.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/localeScope.h"
#include "common/zarvoPaths.h"
#include "rhino/sdk.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

// Each malformed subsequence becomes one U+FFFD; the text around it survives.
const std::vector<Utf8Case> kUtf8Cases = {
    {"ascii", "Connected!", L"Connected!"},
    {"chinese", "\xE8\xAF\xB7\xE4\xBF\x9D\xE5\xAD\x98", L"\u8BF7\u4FDD\u5B58"},
    {"astral", "\xF0\x9F\x8F\xA0 house", L"\U0001F3E0 house"},
    {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    {"lone continuation", "a\x80z", L"a\uFFFDz"},
    {"truncated sequence at end", "ab\xE4\xBF", L"ab\uFFFD"},
    {"truncated sequence inside", "\xE4\xBF" "z", L"\uFFFDz"},
    {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid lead byte", "\xFF" "x", L"\uFFFDx"},
};

}  // namespace

TEST(TextConversion, Utf8ToWideReplacesMalformedInput) {
  for (const auto& c : kUtf8Cases) EXPECT_EQ(common::utf8ToWide(c.utf8), c.wide) << c.name;
}

TEST(TextConversion, WideToUtf8RoundTripsValidTextAndReplacesInvalidCodePoints) {
  for (const auto& c : kUtf8Cases) {
    if (c.wide.find(L'\uFFFD') != std::wstring::npos) continue;
    EXPECT_EQ(common::wideToUtf8(c.wide), c.utf8) << c.name;
  }
  const struct {
    std::wstring wide;
    std::string utf8;
  } invalid[] = {
      {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
      {std::wstring(L"a") + static_cast<wchar_t>(0x110000) + L"b", "a\xEF\xBF\xBD" "b"},
      {std::wstring(1, static_cast<wchar_t>(-1)), "\xEF\xBF\xBD"},
  };
  for (const auto& c : invalid) EXPECT_EQ(common::wideToUtf8(c.wide), c.utf8);
}

TEST(TextConversion, LengthsAndEmptyOrUnconvertibleInput) {
  EXPECT_EQ(common::utf8CharsToWide("rhino.log", -1), L"rhino.log");  // terminator not included
  EXPECT_EQ(common::utf8CharsToWide("rhino.log", 5), L"rhino");
  EXPECT_EQ(common::utf8CharsToWide("a\0b", 3), std::wstring(L"a\0b", 3));
  EXPECT_EQ(common::utf8CharsToWide("", -1), L"");
  EXPECT_EQ(common::utf8ToWide(""), L"");
  EXPECT_EQ(common::wideToUtf8(L""), "");
  EXPECT_EQ(common::wideToMultiByte(CP_UTF8, L"\u4E2D", -1), "\xE4\xB8\xAD");
  // The system's narrow code page is UTF-8 here.
  EXPECT_EQ(common::multiByteToWide(CP_ACP, "\xE4\xB8\xAD", -1), L"\u4E2D");
  // A code page the system does not have converts nothing.
  EXPECT_EQ(common::multiByteToWide(12345, "abc", 3), L"");
  EXPECT_EQ(common::wideToMultiByte(12345, L"abc", 3), "");
  EXPECT_EQ(common::multiByteToWide(CP_UTF8, nullptr, -1), L"");
}

// A path keeps every character of its wide text whatever the system's code page: the western
// one cannot hold the Chinese characters, the Chinese one not the "ç".
TEST(Paths, KeepEveryCharacterUnderEverySystemCodePage) {
  const std::wstring folder = L"/tmp/\u00E9\u5899\u00E7";                      // /tmp/é墙ç
  const std::string folderBytes = "/tmp/\xC3\xA9\xE5\xA2\x99\xC3\xA7";
  const std::string name = "\xE6\x88\xBF\xE5\xAD\x90\xC3\xA7.png";            // 房子ç.png
  for (UINT codePage : test_support::kAnsiCodePages) {
    test_support::AnsiCodePageScope system(codePage);
    ASSERT_TRUE(system.set()) << codePage;
    SCOPED_TRACE(codePage);
    const std::filesystem::path path = common::fileSystemPath(folder);
    EXPECT_EQ(path.native(), folderBytes);
    EXPECT_EQ(common::widePath(path), folder);
    EXPECT_EQ(common::widePath(path / name), folder + L"/\u623F\u5B50\u00E7.png");
    EXPECT_EQ(common::joinPathNarrow(folder, name), folder + L"/\u623F\u5B50\u00E7.png");
    EXPECT_EQ(common::joinPathNarrow(folder, "rhino_tidelink"), folder + L"/rhino_tidelink");
  }
}

// A name's key: every UTF-16 unit upper-cased by Unicode's simple mapping. The table is checked unit
// for unit against the C library's own case data (Unicode's, under C.UTF-8); a newer C library may
// know case pairs of a later Unicode, and the table is then made again from that version's data
// (scripts/make_upcase_table.py).
TEST(Paths, ANamesKeyIsTheSimpleUpperCaseOfEachUnit) {
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr)) << "the C.UTF-8 locale is missing";
  int differing = 0;
  for (wchar_t unit = 0; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // halves of a pair: never mapped
    const wchar_t expected = static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(unit), utf8));
    if (common::upperCaseNameKey(std::wstring(1, unit)) != std::wstring(1, expected) && ++differing <= 10)
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(unit);
  }
  ::freelocale(utf8);
  EXPECT_EQ(differing, 0);

  struct Case {
    std::wstring a, b;
    bool same;
  };
  const Case cases[] = {
      {L"\u00C9.png", L"\u00E9.png", true},  // É é
      {L"\u03A3.jpg", L"\u03C3.jpg", true},  // Σ σ
      {L"\u03A3.jpg", L"\u03C2.jpg", true},  // Σ and the final ς
      {L"\uFF21.png", L"\uFF41.png", true},  // fullwidth Ａ ａ
      // Joined by the key although Windows keeps them apart: each maps to the other's upper case.
      {L"\u01C4", L"\u01C5", true},  // Ǆ and its title case ǅ
      {L"I.png", L"\u0131.png", true},  // I and the dotless ı
      {L"S.png", L"\u017F.png", true},  // S and the long ſ
      {L"\u039C.png", L"\u00B5.png", true},  // Greek Μ and the micro sign µ
      {L"\u2126", L"\u03C9", false},  // the ohm sign is not the letter Ω
      {L"stra\u00DFe", L"STRASSE", false},  // ß has no upper case of one letter
      {L"\U00010400.png", L"\U00010428.png", false},  // beyond the first plane: two units, kept
  };
  for (const Case& c : cases)
    EXPECT_EQ(common::upperCaseNameKey(c.a) == common::upperCaseNameKey(c.b), c.same)
        << common::wideToUtf8(c.a) << " " << common::wideToUtf8(c.b);
}

namespace {

class FolderPlugIn : public CRhinoUtilityPlugIn {
 public:
  ON_UUID PlugInID() const override { return ON_nil_uuid; }
  const wchar_t* PlugInName() const override { return L"test"; }
  const wchar_t* PlugInVersion() const override { return L"0"; }
};

class PlugInFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { common::setPlugIn(nullptr); }
  FolderPlugIn plugIn;
};

}  // namespace

TEST_F(PlugInFolderTest, FolderAndGrandparentFollowThePlugInFile) {
  EXPECT_EQ(common::getPlugInFolderPath(), L"");  // before the plug-in is stored
  rhino_standin::setPlugInFile(plugIn, L"/opt/rhino/Plug-ins/ZarvoTidelink/ZarvoTidelink.rhp");
  common::setPlugIn(&plugIn);
  EXPECT_EQ(common::getPlugIn(), &plugIn);
  EXPECT_EQ(common::getPlugInFolderPath(), L"/opt/rhino/Plug-ins/ZarvoTidelink");
  EXPECT_EQ(common::getPlugInGrandparentFolder(), L"/opt/rhino");
  // Non-ASCII folders under the "C" locale the host may run with.
  rhino_standin::setPlugInFile(plugIn, L"/home/\u5F20\u4E09/Plug-ins/\u63D2\u4EF6/ZarvoTidelink.rhp");
  EXPECT_EQ(common::getPlugInGrandparentFolder(), L"/home/\u5F20\u4E09");
}

namespace {

class CommandLineCapture {
 public:
  CommandLineCapture() {
    rhino_standin::setCommandLineSink([this](std::string_view text) {
      prints.emplace_back(text);
    });
  }
  ~CommandLineCapture() { rhino_standin::setCommandLineSink(nullptr); }
  std::vector<std::string> prints;
};

}  // namespace

TEST(PrintWithPrefix, PrintsPrefixThenTextAsTwoPrints) {
  CommandLineCapture capture;
  common::printWithPrefix("Connected!\n");
  EXPECT_EQ(capture.prints, (std::vector<std::string>{"Zarvo Tidelink: ", "Connected!\n"}));
}

TEST(PrintWithPrefix, PercentSignsInTheTextArePrintedAsTheyAre) {
  CommandLineCapture capture;
  common::printWithPrefix("saved to C:\\100%s\\model %d.zarvoa\n");
  ASSERT_EQ(capture.prints.size(), 2u);
  EXPECT_EQ(capture.prints[1], "saved to C:\\100%s\\model %d.zarvoa\n");
}

TEST(ProductTitle, IsThePlugInsCaption) { EXPECT_STREQ(common::productTitle(), L"Zarvo Tidelink"); }
