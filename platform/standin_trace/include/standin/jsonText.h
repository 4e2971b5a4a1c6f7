#pragma once

// JSON text pieces for the stand-ins' call trace and product files. Everything is written as
// text directly (not through a DOM) because outside tools compare the lines byte for byte:
// member order, number forms and digests must never depend on a library's defaults.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin::json {

// UTF-32 (Linux wchar_t) to UTF-8. Surrogates and values above U+10FFFF become U+FFFD, so
// whatever the caller passes, the trace stays valid UTF-8.
std::string toUtf8(std::wstring_view text);
// UTF-8 to wchar_t text; malformed sequences become U+FFFD.
std::wstring toWide(std::string_view utf8);
// Replaces malformed UTF-8 with U+FFFD (narrow texts from callers are not trusted).
std::string sanitizeUtf8(std::string_view bytes);

// A JSON string literal, quotes included.
std::string quote(std::string_view utf8);

// A float widened to double in shortest round-trip form; NaN and the infinities, which JSON
// cannot hold as numbers, as the strings "NaN", "Infinity" and "-Infinity".
std::string number(double value);
std::string number(float value);

// FNV-1a 64 over the little-endian bytes of the values, independent of the host byte order.
std::uint64_t fnv1a64(const float* values, std::size_t count);
std::uint64_t fnv1a64(const std::int32_t* values, std::size_t count);
// {"n":count,"fnv1a64":"16 lower-case hex digits"}
std::string digest(const float* values, std::size_t count);
std::string digest(const std::int32_t* values, std::size_t count);
// [v0,v1,...] with the number forms above.
std::string array(const float* values, std::size_t count);
std::string array(const std::int32_t* values, std::size_t count);

// The members of one JSON object, in the order they are added.
class Fields {
public:
    Fields& text(std::string_view name, std::string_view utf8);
    // A null pointer is written as null.
    Fields& wide(std::string_view name, const wchar_t* text);
    Fields& narrow(std::string_view name, const char* text);
    Fields& integer(std::string_view name, long long value);
    Fields& boolean(std::string_view name, bool value);
    Fields& real(std::string_view name, double value);
    Fields& real(std::string_view name, float value);
    Fields& null(std::string_view name);
    // An already formed JSON value.
    Fields& raw(std::string_view name, std::string_view json);

    bool empty() const { return members_.empty(); }
    // "{...}"
    std::string object() const;
    // The members without braces, for embedding.
    const std::string& members() const { return members_; }

private:
    Fields& key(std::string_view name);
    std::string members_;
};

} // namespace standin::json
