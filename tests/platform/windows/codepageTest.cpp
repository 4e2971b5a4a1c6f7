#include <gtest/gtest.h>

#include <string>

#include "win32/win32.h"

namespace {

struct ToWideCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::string input;
  int length;  // -1 or the byte count
  std::wstring expected;  // with the terminator when length is -1
  DWORD error;            // expected last error when the result is empty
};

std::ostream& operator<<(std::ostream& os, const ToWideCase& c) { return os << c.name; }

class MultiByteToWide : public ::testing::TestWithParam<ToWideCase> {};

TEST_P(MultiByteToWide, MeasuresThenConverts) {
  const ToWideCase& c = GetParam();
  const int length = c.length == -1 ? -1 : static_cast<int>(c.input.size());
  SetLastError(ERROR_SUCCESS);
  const int needed = MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), length, nullptr, 0);
  if (c.error != ERROR_SUCCESS) {
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
  std::wstring out(static_cast<std::size_t>(needed), L'#');
  ASSERT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), length, out.data(), needed), needed);
  EXPECT_EQ(out, c.expected);
}

const std::wstring kR(1, wchar_t(0xFFFD));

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
        ToWideCase{"unknown_code_page", 1252, 0, "abc", 3, L"", ERROR_INVALID_PARAMETER},
        ToWideCase{"empty_input_is_an_error", CP_UTF8, 0, "", 0, L"", ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiByteToWide, ShortBufferFailsAndExactBufferFits) {
  wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 4), 4);
  EXPECT_EQ(std::wstring(buffer), L"abc");
}

TEST(MultiByteToWide, NullSourceOrNegativeLengthFails) {
  wchar_t buffer[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, buffer, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -2, buffer, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

struct ToNarrowCase {
  const char* name;
  DWORD flags;
  std::wstring input;
  int length;
  std::string expected;
  DWORD error;
};

class WideToMultiByte : public ::testing::TestWithParam<ToNarrowCase> {};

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

TEST(WideToMultiByte, ShortBufferFailsAndDefaultCharIsRefusedForUtf8) {
  char buffer[3];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", 1, buffer, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", 1, buffer, 3, nullptr, nullptr), 3);
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, buffer, 3, "?", &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePages, RoundTripOfEveryPlaneSample) {
  const std::wstring original = L"A\u00E9\u4E2D" + std::wstring(1, wchar_t(0x10FFFF));
  const int n = WideCharToMultiByte(CP_UTF8, 0, original.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, original.c_str(), -1, narrow.data(), n, nullptr, nullptr);
  const int m = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, nullptr, 0);
  std::wstring back(static_cast<std::size_t>(m), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, back.data(), m);
  back.pop_back();
  EXPECT_EQ(back, original);
}

}  // namespace
