/*
 * Checks the JSON text helpers that trace lines are built with: number formatting, string quoting
 * with UTF-8 repair, wide-to-UTF-8 conversion and back, FNV-1a digests of typed arrays, and the
 * Fields builder, which keeps keys in insertion order.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "standin/jsonText.h"

namespace json = standin::json;

namespace {

struct NumberCase {
    double value;
    const char* text;
};

class FloatForm : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FloatForm, WidenedFloatIsWrittenInShortestRoundTripForm)
{
    // The value is narrowed to float, then written as the shortest text that reads back to the
    // widened double, so 0.4 shows its float error as 0.4000000059604645.
    EXPECT_EQ(json::number(static_cast<float>(GetParam().value)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatForm,
    ::testing::Values(NumberCase{1.0, "1"}, NumberCase{0.4, "0.4000000059604645"}, NumberCase{1.52, "1.5199999809265137"},
                      NumberCase{-0.0, "-0"}, NumberCase{1e-7, "1.0000000116860974e-07"}, NumberCase{1e20, "1.0000000200408773e+20"},
                      NumberCase{std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
                      NumberCase{std::numeric_limits<double>::infinity(), "\"Infinity\""},
                      NumberCase{-std::numeric_limits<double>::infinity(), "\"-Infinity\""}));

TEST(JsonText, QuoteEscapesWhatJsonReservesAndReplacesMalformedUtf8)
{
    EXPECT_EQ(json::quote("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(json::quote("tab\tline\nbell\x07"), R"("tab\tline\nbell\u0007")");
    // A lone continuation byte and a truncated sequence are not passed through.
    EXPECT_EQ(json::quote("x\x80y\xE6\x97"), "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // Overlong encodings and encoded surrogates are malformed too.
    EXPECT_EQ(json::sanitizeUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Each byte of a rejected sequence gets its own replacement character.
    EXPECT_EQ(json::sanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Valid multibyte text, including a four-byte emoji, passes through unchanged.
    EXPECT_EQ(json::sanitizeUtf8("模型 😀"), "模型 😀");
}

TEST(JsonText, WideTextConvertsToUtf8AndBack)
{
    // The emoji is a single wchar_t here, given the UTF-32 wide text noted below.
    const std::wstring text = L"C:\\模型\\house \U0001F600.3dm";
    const std::string utf8 = json::toUtf8(text);
    EXPECT_EQ(utf8, "C:\\模型\\house 😀.3dm");
    EXPECT_EQ(json::toWide(utf8), text);
    // A surrogate in a UTF-32 text cannot be encoded and becomes the replacement character.
    EXPECT_EQ(json::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    // 0x110000 is past the last code point and is replaced the same way.
    EXPECT_EQ(json::toUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(JsonText, DigestsAreFnv1a64OverLittleEndianBytes)
{
    // Reference values computed independently over struct.pack('<...') bytes.
    EXPECT_EQ(json::digest(static_cast<const float*>(nullptr), 0), R"({"n":0,"fnv1a64":"cbf29ce484222325"})");
    const float floats[] = {1.5f, -2.0f};
    EXPECT_EQ(json::digest(floats, 2), R"({"n":2,"fnv1a64":"e3e05d32b12fc098"})");
    const std::int32_t ints[] = {-1, 7};
    EXPECT_EQ(json::digest(ints, 2), R"({"n":2,"fnv1a64":"6ea009affad3a1b6"})");
    // 'a' 'b' 'c' 'd' as one little-endian int hashes like the four bytes "abcd".
    const std::int32_t abcd[] = {0x64636261};
    // fnv1a64 returns the raw 64-bit value, while digest wraps it as hex alongside the count.
    EXPECT_EQ(json::fnv1a64(abcd, 1), 0xfc179f83ee0724ddULL);
}

TEST(JsonText, FieldsKeepTheirOrderAndWriteNullPointersAsNull)
{
    json::Fields fields;
    const float values[] = {0.5f, std::numeric_limits<float>::infinity()};
    // Each setter returns the builder so calls chain; keys appear in call order, not sorted, which
    // is why z comes first.
    fields.text("z", "last letter")
        .wide("a", nullptr)
        .narrow("n", nullptr)
        .integer("i", -3)
        .boolean("b", false)
        .real("r", 0.1f)
        .raw("values", json::array(values, 2));
    EXPECT_EQ(fields.object(),
              R"({"z":"last letter","a":null,"n":null,"i":-3,"b":false,"r":0.10000000149011612,"values":[0.5,"Infinity"]})");
    EXPECT_TRUE(json::Fields().empty());
    EXPECT_EQ(json::Fields().object(), "{}");
}

} // namespace
