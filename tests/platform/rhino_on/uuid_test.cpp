/*
 * Checks ON_UUID text in three forms: CRhRdkUuid strings, ON_TextLog output, and parsing with
 * ON_UuidFromString. It also checks the byte order used by std::set and ON_UuidCompare, and the
 * creation of version-4 ids, including repeatable sequences after rhino_standin::setUuidSeed.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "rhino/on_text_log.h"
#include "rhino/on_uuid.h"

namespace {

const wchar_t* const kText = L"85a08515-f383-11d3-bfe7-0010830122f0";

// String(36) gives the bare upper-case text and String(38) adds braces, and the text parses back
// to the same id.
TEST(OnUuidText, RdkTextIsUpperCaseWithoutBraces) {
  const ON_UUID id = ON_UuidFromString(kText);
  EXPECT_EQ(CRhRdkUuid(id).String(36), ON_wString(L"85A08515-F383-11D3-BFE7-0010830122F0"));
  EXPECT_EQ(CRhRdkUuid(id).String(38), ON_wString(L"{85A08515-F383-11D3-BFE7-0010830122F0}"));
  EXPECT_EQ(ON_UuidFromString(CRhRdkUuid(id).String(36)), id);
}

// ON_TextLog writes either into a supplied ON_wString or into its own buffer, which is read
// through Text().
TEST(OnUuidText, TextLogKeepsTheThirdGroupLowerCase) {
  ON_wString out;
  ON_TextLog log(out);
  log.Print(ON_UuidFromString(kText));
  EXPECT_EQ(out, ON_wString(L"85A08515-F383-11d3-BFE7-0010830122F0"));
  ON_TextLog own;
  own.Print(ON_nil_uuid);
  EXPECT_EQ(own.Text(), ON_wString(L"00000000-0000-0000-0000-000000000000"));
}

// Data1 parses as one number, and Data4 keeps the bytes in text order, so its last byte is F0.
// Each malformed input gives the nil id: an empty string, a digit short, dashes missing, a non-hex
// character, or an unclosed brace.
TEST(OnUuidText, ParsingAcceptsBracesAndRejectsMalformedText) {
  const ON_UUID id = ON_UuidFromString(kText);
  EXPECT_EQ(ON_UuidFromString(L"{85A08515-F383-11D3-BFE7-0010830122F0}"), id);
  EXPECT_EQ(id.Data1, 0x85A08515u);
  EXPECT_EQ(id.Data4[7], 0xF0);
  for (const wchar_t* bad : {L"", L"85a08515-f383-11d3-bfe7-0010830122f", L"85a08515f38311d3bfe70010830122f0aaaa",
                             L"85a08515-f383-11d3-bfe7-0010830122g0", L"{85a08515-f383-11d3-bfe7-0010830122f0"})
    EXPECT_EQ(ON_UuidFromString(bad), ON_nil_uuid) << ON_String(bad).Array();
}

// Ids sort by their bytes in memory: Data1 is stored little-endian, so its lowest byte counts
// first, not its value.
TEST(OnUuidOrder, SortsByTheBytesInMemory) {
  // Listed in ascending order. The insertion runs in reverse, so the set has to reorder the ids
  // itself.
  const std::vector<const wchar_t*> sorted = {
      L"00000100-0000-0000-0000-000000000000",  // bytes 00 01 00 00
      L"00000001-0000-0000-0000-000000000000",  // bytes 01 00 00 00
      L"00000002-0000-0000-0000-000000000000",
      L"00000002-0100-0000-0000-000000000000",  // Data2 bytes 00 01
      L"00000002-0001-0000-0000-000000000000",  // Data2 bytes 01 00
      L"00000002-0001-0000-0001-000000000000",  // Data4 compares in text order
      L"00000002-0001-0000-0100-000000000000",
  };
  std::set<ON_UUID> ids;
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) ids.insert(ON_UuidFromString(*it));
  std::vector<ON_UUID> order(ids.begin(), ids.end());
  ASSERT_EQ(order.size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(order[i], ON_UuidFromString(sorted[i])) << i;
    if (i > 0) {
      // ON_UuidCompare agrees with the set's ordering and answers -1 for the earlier id.
      EXPECT_EQ(ON_UuidCompare(order[i - 1], order[i]), -1);
    }
  }
}

// For version 4, the top nibble of Data3 is 4 and the top two bits of Data4[0] are 10. Seed 42
// makes the sequence repeat, and nullopt turns seeding off, so a later id differs from the seeded
// one.
TEST(OnUuidCreate, FreshIdsAreVersion4AndSeedsRepeatThem) {
  const ON_UUID a = ON_CreateId();
  ON_UUID b;
  ASSERT_TRUE(ON_CreateUuid(b));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);

  rhino_standin::setUuidSeed(42);
  const ON_UUID first[2] = {ON_CreateId(), ON_CreateId()};
  rhino_standin::setUuidSeed(42);
  const ON_UUID again[2] = {ON_CreateId(), ON_CreateId()};
  rhino_standin::setUuidSeed(std::nullopt);
  EXPECT_EQ(first[0], again[0]);
  EXPECT_EQ(first[1], again[1]);
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(ON_CreateId(), first[0]);
}

}  // namespace
