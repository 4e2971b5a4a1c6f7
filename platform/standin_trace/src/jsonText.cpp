/*
 * Converts between wide text and UTF-8, escapes JSON strings, formats numbers, hashes float and
 * int32 arrays and builds JSON objects member by member. Each string reaches JSON through quote,
 * which sanitises it first, so malformed input ends up as U+FFFD. Digests hash a fixed
 * little-endian byte order, so the same values give the same text on any host. Fields collects
 * comma-separated members, and object() wraps them in braces.
 */
#include "standin/jsonText.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>

namespace standin::json {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks 1 to 4 bytes by range: U+00E9 gives 0xC3 0xA9. Callers pass only scalar values or U+FFFD.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Scalar value: at most U+10FFFF and outside the surrogates D800–DFFF.
bool isScalarValue(char32_t c)
{
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Decodes one UTF-8 sequence at text[i], advancing i; malformed input (overlong forms,
// surrogates, truncation) yields U+FFFD and consumes one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // The lead byte fixes the length and the least value that length may carry. A stray
    // continuation byte (80–BF) or F8–FF takes the else branch.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Checked before the continuation loop, so a sequence cut off at the end is never read past
    // the view.
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms fall below the minimum: C0 80 decodes to 0, which is under 0x80, and is
    // replaced.
    if (c < minimum || !isScalarValue(c)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

template <typename T>
std::uint64_t fnvOverLittleEndian(const T* values, std::size_t count)
{
    // Each value's bits are read as a 32-bit integer and fed low byte first, giving little-endian
    // order on any host. Each byte is XORed in before the multiply, as FNV-1a requires.
    static_assert(sizeof(T) == 4);
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

std::string digestText(std::size_t count, std::uint64_t hash)
{
    // 16 zero-padded hex digits: hash 0x1f prints as 000000000000001f.
    return fmt::format("{{\"n\":{},\"fnv1a64\":\"{:016x}\"}}", count, hash);
}

} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        // Going through the unsigned type keeps the unit's bits; a negative 32-bit wchar_t lands
        // above U+10FFFF and is replaced.
        const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
        appendUtf8(out, isScalarValue(c) ? c : kReplacement);
    }
    return out;
}

std::wstring toWide(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        out += static_cast<wchar_t>(decodeUtf8(utf8, i));
    return out;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();)
        appendUtf8(out, decodeUtf8(bytes, i));
    return out;
}

std::string quote(std::string_view utf8)
{
    const std::string clean = sanitizeUtf8(utf8);
    std::string out;
    out.reserve(clean.size() + 2);
    out += '"';
    for (char ch : clean) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(ch)));
            else
                out += ch;
        }
    }
    out += '"';
    return out;
}

std::string number(double value)
{
    // Finite values use fmt's shortest round-trip form: 1.0 prints as 1 and 0.1 as 0.1.
    if (std::isnan(value))
        return "\"NaN\"";
    if (std::isinf(value))
        return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return fmt::format("{}", value);
}

std::string number(float value)
{
    // Widening is exact, so 0.1f prints as 0.10000000149011612, not 0.1.
    return number(static_cast<double>(value));
}

std::uint64_t fnv1a64(const float* values, std::size_t count)
{
    return fnvOverLittleEndian(values, count);
}

std::uint64_t fnv1a64(const std::int32_t* values, std::size_t count)
{
    return fnvOverLittleEndian(values, count);
}

std::string digest(const float* values, std::size_t count)
{
    return digestText(count, fnv1a64(values, count));
}

std::string digest(const std::int32_t* values, std::size_t count)
{
    return digestText(count, fnv1a64(values, count));
}

std::string array(const float* values, std::size_t count)
{
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += number(values[i]);
    }
    out += ']';
    return out;
}

std::string array(const std::int32_t* values, std::size_t count)
{
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += fmt::format("{}", values[i]);
    }
    out += ']';
    return out;
}

Fields& Fields::key(std::string_view name)
{
    // Comma before every member but the first: no members gives {}, one gives {"a":1}.
    if (!members_.empty())
        members_ += ',';
    members_ += quote(name);
    members_ += ':';
    return *this;
}

Fields& Fields::text(std::string_view name, std::string_view utf8)
{
    key(name).members_ += quote(utf8);
    return *this;
}

Fields& Fields::wide(std::string_view name, const wchar_t* text)
{
    key(name).members_ += text ? quote(toUtf8(text)) : std::string("null");
    return *this;
}

Fields& Fields::narrow(std::string_view name, const char* text)
{
    key(name).members_ += text ? quote(text) : std::string("null");
    return *this;
}

Fields& Fields::integer(std::string_view name, long long value)
{
    key(name).members_ += fmt::format("{}", value);
    return *this;
}

Fields& Fields::boolean(std::string_view name, bool value)
{
    key(name).members_ += value ? "true" : "false";
    return *this;
}

Fields& Fields::real(std::string_view name, double value)
{
    key(name).members_ += number(value);
    return *this;
}

Fields& Fields::real(std::string_view name, float value)
{
    return real(name, static_cast<double>(value));
}

Fields& Fields::null(std::string_view name)
{
    key(name).members_ += "null";
    return *this;
}

Fields& Fields::raw(std::string_view name, std::string_view json)
{
    // The text is appended unchecked, so the caller must pass valid JSON for object() to parse.
    key(name).members_ += json;
    return *this;
}

std::string Fields::object() const
{
    return "{" + members_ + "}";
}

} // namespace standin::json
