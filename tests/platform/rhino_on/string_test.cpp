/*
 * Checks ON_wString replacing, searching, slicing and trimming, including counts and starts that
 * lie past either end of the text.
 */
#include <gtest/gtest.h>

#include "rhino/on_string.h"

namespace {

// Replace scans left to right without overlap, so "aaaa" with "aa" to "a" matches twice and gives
// "aa". An empty pattern replaces nothing and returns 0.
TEST(OnWString, ReplaceEveryOccurrence) {
  const struct {
    const wchar_t* text;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* result;
    int count;
  } cases[] = {
      {L"Wood/Oak/Light", L"/", L"@", L"Wood@Oak@Light", 2},
      {L"aaaa", L"aa", L"a", L"aa", 2},
      {L"abc", L"x", L"y", L"abc", 0},
      {L"abc", L"", L"y", L"abc", 0},
      {L"a.b", L".", L"", L"ab", 1},
  };
  for (const auto& c : cases) {
    ON_wString s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count);
    EXPECT_EQ(s, ON_wString(c.result));
  }
}

// Positions are zero-based, so the last backslash in "C:\maps\brick.png" is at 7. A count past the
// text clamps to the whole string. A negative count or a start beyond the end gives an empty
// string. Find with a start index searches only from that index onward.
TEST(OnWString, SubStringsAreClampedToTheText) {
  const ON_wString s(L"C:\\maps\\brick.png");
  EXPECT_EQ(s.ReverseFind(L'\\'), 7);
  EXPECT_EQ(s.Mid(s.ReverseFind(L'\\') + 1), ON_wString(L"brick.png"));
  EXPECT_EQ(s.Left(2), ON_wString(L"C:"));
  EXPECT_EQ(s.Right(3), ON_wString(L"png"));
  EXPECT_EQ(s.Right(99), s);
  EXPECT_EQ(s.Left(-1), ON_wString());
  EXPECT_EQ(s.Mid(40, 2), ON_wString());
  EXPECT_EQ(s.Find(L"maps"), 3);
  EXPECT_EQ(s.Find(L"maps", 4), -1);
  EXPECT_EQ(s.Find(L'.'), 13);
  ON_wString t(L"  Brick \t");
  t.TrimLeftAndRight();
  t.MakeUpper();
  EXPECT_EQ(t, ON_wString(L"BRICK"));
}

}  // namespace
