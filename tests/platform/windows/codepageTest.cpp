/*
 * Checks MultiByteToWideChar and WideCharToMultiByte using three parameter tables and a few
 * hand-written tests. Each table test first calls with a null, zero-size destination to learn the
 * size it needs. It then converts into a buffer of exactly that size, filled with '#', so a write
 * that is too short or too long shows up as a mismatch. Failures are checked as a zero result plus
 * GetLastError, which is cleared to ERROR_SUCCESS before the call. The SystemCodePage fixture
 * changes the process ANSI page through win32_standin::setAnsiCodePage and restores, in TearDown,
 * the page it read when it was constructed.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32/win32.h"

namespace {

// One MultiByteToWideChar row. When error is not ERROR_SUCCESS the call must return 0 and set that
// error, and expected is never compared.
struct ToWideCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::string input;
  int length;  // -1 or the byte count
  std::wstring expected;  // with the terminator when length is -1
  DWORD error;            // expected last error when the result is empty
};

// Prints only the row name, so a failure message names the table row instead of dumping the
// struct's bytes.
std::ostream& operator<<(std::ostream& os, const ToWideCase& c) { return os << c.name; }

class MultiByteToWide : public ::testing::TestWithParam<ToWideCase> {};

TEST_P(MultiByteToWide, MeasuresThenConverts) {
  const ToWideCase& c = GetParam();
  // Only -1 is passed through; any other value in the row is replaced by input.size(). With -1 the
  // terminator from c_str() is converted and counted too, so "abc" needs 4 units, not 3.
  const int length = c.length == -1 ? -1 : static_cast<int>(c.input.size());
  // Cleared first, so a failing call that sets no error of its own cannot pass the GetLastError
  // check by accident.
  SetLastError(ERROR_SUCCESS);
  // A null destination with size 0 only measures: the result is the number of wide characters the
  // conversion would write.
  const int needed = MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), length, nullptr, 0);
  if (c.error != ERROR_SUCCESS) {
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  // ASSERT rather than EXPECT, because the converting call below sizes its buffer from needed.
  ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
  // The '#' filler makes any position the conversion leaves unwritten visible in the final
  // comparison.
  std::wstring out(static_cast<std::size_t>(needed), L'#');
  // The measured size must be exactly enough; a different count here means measuring and
  // converting disagree.
  ASSERT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), length, out.data(), needed), needed);
  EXPECT_EQ(out, c.expected);
}

// A single U+FFFD, the unit that invalid UTF-8 becomes in the rows below.
const std::wstring kR(1, wchar_t(0xFFFD));

// Invalid UTF-8 follows two rules here. A truncated sequence becomes one replacement, while each
// byte of an overlong form, an encoded surrogate or a value above U+10FFFF becomes its own, as the
// expected 2, 3 and 4 replacements show. MB_ERR_INVALID_CHARS turns replacement into failure, yet
// it accepts a literal U+FFFD. The four-byte row expects one wchar_t holding 0x1F600, so wchar_t
// must be wider than 16 bits. Page 936 replaces a lone lead byte with '?' instead of U+FFFD. Empty
// input with length 0 is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, MultiByteToWide,
    ::testing::Values(
        ToWideCase{"ascii", CP_UTF8, 0, "abc", 3, L"abc", ERROR_SUCCESS},
        ToWideCase{"minus_one_counts_terminator", CP_UTF8, 0, "abc", -1, std::wstring(L"abc") + L'\0', ERROR_SUCCESS},
        ToWideCase{"two_and_three_byte", CP_UTF8, 0, "h\xC3\xA9\xE4\xB8\xAD", 6, L"h\u00E9\u4E2D", ERROR_SUCCESS},
        ToWideCase{"four_byte_is_one_wchar", CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, std::wstring(1, wchar_t(0x1F600)), ERROR_SUCCESS},
        ToWideCase{"bad_lead_byte", CP_UTF8, 0, "a\xFF" "b", 3, L"a" + kR + L"b", ERROR_SUCCESS},
        ToWideCase{"truncated_sequence_is_one_replacement", CP_UTF8, 0, "\xE4\xB8", 2, kR, ERROR_SUCCESS},
        ToWideCase{"truncated_before_ascii", CP_UTF8, 0, "\xE4\xB8x", 3, kR + L"x", ERROR_SUCCESS},
        ToWideCase{"overlong_slash", CP_UTF8, 0, "a\xC0\xAF" "b", 4, L"a" + kR + kR + L"b", ERROR_SUCCESS},
        ToWideCase{"encoded_surrogate", CP_UTF8, 0, "\xED\xA0\x80", 3, kR + kR + kR, ERROR_SUCCESS},
        ToWideCase{"above_u10ffff", CP_UTF8, 0, "\xF4\x90\x80\x80", 4, kR + kR + kR + kR, ERROR_SUCCESS},
        ToWideCase{"literal_replacement_is_valid", CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, kR, ERROR_SUCCESS},
        ToWideCase{"strict_flag_refuses_bad_input", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, L"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"ansi_is_utf8", CP_ACP, 0, "\xC3\xA9", 2, L"\u00E9", ERROR_SUCCESS},
        ToWideCase{"thread_ansi_is_utf8", CP_THREAD_ACP, 0, "1.1.0.0002", -1, std::wstring(L"1.1.0.0002") + L'\0', ERROR_SUCCESS},
        ToWideCase{"western_table", 1252, 0, "\xE9\x80", 2, L"\u00E9\u20AC", ERROR_SUCCESS},
        ToWideCase{"western_undefined_byte_is_its_control", 1252, MB_ERR_INVALID_CHARS, "\x81", 1, L"\u0081", ERROR_SUCCESS},
        ToWideCase{"chinese_double_byte", 936, 0, "a\xC7\xBD\xA8\xA6", -1, std::wstring(L"a\u5899\u00E9") + L'\0', ERROR_SUCCESS},
        ToWideCase{"chinese_lone_lead_byte_is_default", 936, 0, "a\xC7", 2, L"a?", ERROR_SUCCESS},
        ToWideCase{"chinese_strict_refuses_lone_lead_byte", 936, MB_ERR_INVALID_CHARS, "a\xC7", 2, L"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"unknown_code_page", 12345, 0, "abc", 3, L"", ERROR_INVALID_PARAMETER},
        ToWideCase{"empty_input_is_an_error", CP_UTF8, 0, "", 0, L"", ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

// With -1 the terminator must fit as well. "abc" needs 4 units, so a 3-unit buffer fails with
// ERROR_INSUFFICIENT_BUFFER, and 4 succeeds and returns 4. std::wstring(buffer) relies on that
// written terminator.
TEST(MultiByteToWide, ShortBufferFailsAndExactBufferFits) {
  wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 4), 4);
  EXPECT_EQ(std::wstring(buffer), L"abc");
}

// A null source, and any negative length other than -1, are parameter errors and return 0.
TEST(MultiByteToWide, NullSourceOrNegativeLengthFails) {
  wchar_t buffer[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, buffer, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -2, buffer, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A WideCharToMultiByte row. Every row converts to CP_UTF8, and the fields mean what they mean in
// ToWideCase.
struct ToNarrowCase {
  const char* name;
  DWORD flags;
  std::wstring input;
  int length;
  std::string expected;
  DWORD error;
};

class WideToMultiByte : public ::testing::TestWithParam<ToNarrowCase> {};

// Same measure-then-convert pattern as MultiByteToWide. The default character and used-default
// pointer are null because CP_UTF8 refuses them (see the test after the table).
TEST_P(WideToMultiByte, MeasuresThenConverts) {
  const ToNarrowCase& c = GetParam();
  const int length = c.length == -1 ? -1 : static_cast<int>(c.input.size());
  SetLastError(ERROR_SUCCESS);
  const int needed = WideCharToMultiByte(CP_UTF8, c.flags, c.input.c_str(), length, nullptr, 0, nullptr, nullptr);
  if (c.error != ERROR_SUCCESS) {
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
  std::string out(static_cast<std::size_t>(needed), '#');
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, c.flags, c.input.c_str(), length, out.data(), needed, nullptr, nullptr), needed);
  EXPECT_EQ(out, c.expected);
}

// UTF-8 output replaces any value that is not a Unicode scalar, a lone surrogate or anything above
// 0x10FFFF, with the three-byte form of U+FFFD. WC_ERR_INVALID_CHARS makes that case a failure
// instead. The astral row converts one wchar_t into four bytes, with no surrogate pair involved.
INSTANTIATE_TEST_SUITE_P(
    Table, WideToMultiByte,
    ::testing::Values(
        ToNarrowCase{"ascii", 0, L"abc", 3, "abc", ERROR_SUCCESS},
        ToNarrowCase{"minus_one_counts_terminator", 0, L"\u4E2D", -1, std::string("\xE4\xB8\xAD") + '\0', ERROR_SUCCESS},
        ToNarrowCase{"astral", 0, std::wstring(1, wchar_t(0x1F600)), 1, "\xF0\x9F\x98\x80", ERROR_SUCCESS},
        ToNarrowCase{"lone_surrogate_replaced", 0, std::wstring(1, wchar_t(0xD800)), 1, "\xEF\xBF\xBD", ERROR_SUCCESS},
        ToNarrowCase{"beyond_unicode_replaced", 0, std::wstring(1, wchar_t(0x110000)), 1, "\xEF\xBF\xBD", ERROR_SUCCESS},
        ToNarrowCase{"strict_flag_refuses_surrogate", WC_ERR_INVALID_CHARS, std::wstring(1, wchar_t(0xDC00)), 1, "",
                     ERROR_NO_UNICODE_TRANSLATION}),
    [](const auto& info) { return std::string(info.param.name); });

// One CJK character needs three UTF-8 bytes, so a 2-byte buffer fails and a 3-byte one returns 3.
// With CP_UTF8, passing a default character or a used-default pointer is refused with
// ERROR_INVALID_PARAMETER, even for plain ASCII.
TEST(WideToMultiByte, ShortBufferFailsAndDefaultCharIsRefusedForUtf8) {
  char buffer[3];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", 1, buffer, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", 1, buffer, 3, nullptr, nullptr), 3);
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, buffer, 3, "?", &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A code page that cannot hold a character puts the default character in its place and says so.
struct TableCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::wstring input;
  // Null leaves the page's own default in force ('?' in every row that uses null); a given string,
  // "#" in one row, is used instead.
  const char* defaultChar;
  std::string expected;
  // Expected flag after the call: TRUE when at least one character was replaced by the default.
  BOOL usedDefault;
  DWORD error;
};

std::ostream& operator<<(std::ostream& os, const TableCase& c) { return os << c.name; }

class WideToTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(WideToTable, MeasuresThenConvertsWithTheDefaultCharacter) {
  const TableCase& c = GetParam();
  // The whole input is always passed by its size, so no terminator takes part in these rows.
  const int length = static_cast<int>(c.input.size());
  SetLastError(ERROR_SUCCESS);
  BOOL used = 7;
  const int needed = WideCharToMultiByte(c.codePage, c.flags, c.input.c_str(), length, nullptr, 0, c.defaultChar, &used);
  if (c.error != ERROR_SUCCESS) {
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
  std::string out(static_cast<std::size_t>(needed), '#');
  // 7 is neither TRUE nor FALSE, so the check below fails if the converting call leaves the flag
  // unwritten instead of setting it.
  used = 7;
  ASSERT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.input.c_str(), length, out.data(), needed, c.defaultChar, &used),
            needed);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(used, c.usedDefault);
  // Without a flag to fill, the same text.
  std::string again(static_cast<std::size_t>(needed), '#');
  // Unlike CP_UTF8, table pages also accept a null used-default pointer, and must then produce
  // identical bytes.
  EXPECT_EQ(
      WideCharToMultiByte(c.codePage, c.flags, c.input.c_str(), length, again.data(), needed, c.defaultChar, nullptr),
      needed);
  EXPECT_EQ(again, c.expected);
}

// Page 1252 maps the Western characters, including U+0081 to its own byte, but not the CJK
// character. Page 936 maps é and the CJK character but not ç. Page 850 maps both accented letters
// to other bytes. A lone surrogate counts as unmappable and also gets the default.
// WC_ERR_INVALID_CHARS is rejected with ERROR_INVALID_FLAGS for table pages, and an unknown page
// with ERROR_INVALID_PARAMETER.
INSTANTIATE_TEST_SUITE_P(
    Table, WideToTable,
    ::testing::Values(
        TableCase{"western_holds_all", 1252, 0, L"a\u00E9\u20AC\u0081", nullptr, "a\xE9\x80\x81", FALSE, ERROR_SUCCESS},
        TableCase{"western_lacks_chinese", 1252, 0, L"\u00E9\u5899\u00E7", nullptr, "\xE9?\xE7", TRUE, ERROR_SUCCESS},
        TableCase{"chinese_lacks_cedilla", 936, 0, L"\u00E9\u5899\u00E7", nullptr, "\xA8\xA6\xC7\xBD?", TRUE, ERROR_SUCCESS},
        TableCase{"given_default_character", 936, 0, L"\u00E7x", "#", "#x", TRUE, ERROR_SUCCESS},
        TableCase{"no_unicode_is_default_too", 1252, 0, std::wstring(1, wchar_t(0xD800)), nullptr, "?", TRUE, ERROR_SUCCESS},
        TableCase{"oem_pair_of_western", 850, 0, L"\u00E9\u00E7", nullptr, "\x82\x87", FALSE, ERROR_SUCCESS},
        TableCase{"strict_flag_is_for_utf8_only", 1252, WC_ERR_INVALID_CHARS, L"a", nullptr, "", FALSE, ERROR_INVALID_FLAGS},
        TableCase{"unknown_code_page", 12345, 0, L"a", nullptr, "", FALSE, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

// The system's code pages follow the ANSI code page the stand-in is set to.
class SystemCodePage : public ::testing::Test {
 protected:
  // Puts back the page read into m_before, so a page set by one test never carries into the next.
  void TearDown() override { win32_standin::setAnsiCodePage(m_before); }
  // Converts into a fixed 64-byte buffer and trims it to the returned count. A failed call returns
  // 0, which yields an empty string, so callers just compare text.
  static std::string narrow(UINT codePage, const std::wstring& text) {
    std::string out(64, '\0');
    const int n = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), 64, nullptr,
                                      nullptr);
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
  }
  // Mirror of narrow for the other direction, with 64 wide units and the same empty-on-failure
  // trimming.
  static std::wstring wide(UINT codePage, const std::string& text) {
    std::wstring out(64, L'\0');
    const int n = MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), 64);
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
  }
  // Read at construction, before the test body has changed the page.
  UINT m_before = GetACP();
};

// For each setting, CP_ACP and CP_THREAD_ACP must agree, and the OEM page follows (850 beside
// 1252, the same page otherwise). A character the page lacks becomes '?' and reads back as '?'.
// For 1252 the CJK character is lost, and for 936 the ç is lost.
TEST_F(SystemCodePage, AnsiThreadAndOemPagesFollowTheSetting) {
  const std::wstring name = L"\u00E9\u5899\u00E7";  // é墙ç
  struct Case {
    UINT ansi, oem;
    std::string ansiText, oemText;
    std::wstring back;  // the ANSI text read back
  };
  for (const Case& c : {Case{CP_UTF8, CP_UTF8, "\xC3\xA9\xE5\xA2\x99\xC3\xA7", "\xC3\xA9\xE5\xA2\x99\xC3\xA7", name},
                        Case{1252, 850, "\xE9?\xE7", "\x82?\x87", L"\u00E9?\u00E7"},
                        Case{936, 936, "\xA8\xA6\xC7\xBD?", "\xA8\xA6\xC7\xBD?", L"\u00E9\u5899?"}}) {
    // Labels any failure in this iteration with the ANSI page under test.
    SCOPED_TRACE(c.ansi);
    ASSERT_TRUE(win32_standin::setAnsiCodePage(c.ansi));
    EXPECT_EQ(GetACP(), c.ansi);
    EXPECT_EQ(GetOEMCP(), c.oem);
    EXPECT_EQ(narrow(CP_ACP, name), c.ansiText);
    EXPECT_EQ(narrow(CP_THREAD_ACP, name), c.ansiText);
    EXPECT_EQ(narrow(CP_OEMCP, name), c.oemText);
    EXPECT_EQ(wide(CP_ACP, c.ansiText), c.back);
    EXPECT_EQ(wide(CP_THREAD_ACP, c.ansiText), c.back);
    // UTF-8 stays UTF-8 whatever the system's page.
    EXPECT_EQ(narrow(CP_UTF8, name), "\xC3\xA9\xE5\xA2\x99\xC3\xA7");
  }
}

TEST_F(SystemCodePage, APageWithoutATableIsRefusedAndChangesNothing) {
  ASSERT_TRUE(win32_standin::setAnsiCodePage(1252));
  // In the Windows headers, 0, 1 and 3 are the values of CP_ACP, CP_OEMCP and CP_THREAD_ACP, which
  // name no table themselves. 12345 is the page the conversion tables above also reject. After
  // each refusal the page must still be 1252.
  for (UINT refused : {0u, 1u, 3u, 12345u}) {
    EXPECT_FALSE(win32_standin::setAnsiCodePage(refused)) << refused;
    EXPECT_EQ(GetACP(), 1252u);
  }
}

// Round trip through UTF-8 with -1 lengths. Both measured sizes include the terminator, and the
// last sample is 0x10FFFF, the highest code point, held in one wchar_t.
TEST(CodePages, RoundTripOfEveryPlaneSample) {
  const std::wstring original = L"A\u00E9\u4E2D" + std::wstring(1, wchar_t(0x10FFFF));
  const int n = WideCharToMultiByte(CP_UTF8, 0, original.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, original.c_str(), -1, narrow.data(), n, nullptr, nullptr);
  const int m = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, nullptr, 0);
  std::wstring back(static_cast<std::size_t>(m), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, back.data(), m);
  // Drops the L'\0' that the -1 conversion wrote, so the result can be compared with the
  // unterminated original.
  back.pop_back();
  EXPECT_EQ(back, original);
}

}  // namespace
