/*
 * Provides 128-bit identifiers: comparison over raw bytes, parsing from and printing to the
 * 8-4-4-4-12 hex text form, and creation of random version-4 ids. Creation draws two 64-bit values
 * from a Mersenne Twister and stamps the version and variant bits. By default each thread uses its
 * own engine seeded from std::random_device. Once setUuidSeed receives a seed, every thread draws
 * from one shared, mutex-guarded engine, so a single-threaded run yields the same ids each time.
 * Calling setUuidSeed with no value returns to per-thread engines.
 */
#include "rhino/on_uuid.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>

const ON_UUID ON_nil_uuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Compares all 16 bytes of the struct at once.
bool operator==(const ON_UUID& a, const ON_UUID& b) { return std::memcmp(&a, &b, sizeof(ON_UUID)) == 0; }
bool operator!=(const ON_UUID& a, const ON_UUID& b) { return !(a == b); }

// The order follows bytes in memory, so on a little-endian machine Data1 is compared from its
// lowest byte first and the order can differ from comparing text forms. The memcmp result is
// clamped to -1, 0 or 1.
int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b) {
  const int c = std::memcmp(&a, &b, sizeof(ON_UUID));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool ON_UuidIsNil(const ON_UUID& id) { return id == ON_nil_uuid; }
bool ON_UuidIsNotNil(const ON_UUID& id) { return !ON_UuidIsNil(id); }

namespace {

template <class Char>
ON_UUID parseUuid(const Char* text) {
  // Null and every malformed input return ON_nil_uuid.
  if (text == nullptr) return ON_nil_uuid;
  std::basic_string_view<Char> s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Braces are stripped only as an exact pair around 36 characters, so a single brace, or braces
  // around a shorter string, fails the length check below. Spaces and tabs have already been
  // trimmed from both ends.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return ON_nil_uuid;
  std::uint8_t nibbles[32];
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Char c = s[i];
    // Offsets 8, 13, 18 and 23 must hold the dashes of the 8-4-4-4-12 layout. The other 32
    // characters fill nibbles in order, so n ends at 32.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return ON_nil_uuid;
      continue;
    }
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return ON_nil_uuid;
    nibbles[n++] = static_cast<std::uint8_t>(v);
  }
  // Folds count nibbles starting at from, most significant first; the text "0000ABCD" gives 0xABCD
  // for Data1.
  auto field = [&](int from, int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 4) | nibbles[from + i];
    return v;
  };
  ON_UUID id;
  id.Data1 = field(0, 8);
  id.Data2 = static_cast<std::uint16_t>(field(8, 4));
  id.Data3 = static_cast<std::uint16_t>(field(12, 4));
  // Data4 takes the last 16 nibbles as 8 bytes, so the dash between the fourth and fifth groups
  // does not split its storage.
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<std::uint8_t>(field(16 + 2 * i, 2));
  return id;
}

}  // namespace

ON_UUID ON_UuidFromString(const char* text) { return parseUuid(text); }
ON_UUID ON_UuidFromString(const wchar_t* text) { return parseUuid(text); }

std::string ON_UuidToString(const ON_UUID& id) {
  // Holds 36 text characters plus the terminator. The format always writes exactly 36, because
  // every field is zero-padded to full width in upper-case hex.
  char buffer[37];
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", id.Data1, id.Data2,
                id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                id.Data4[7]);
  return buffer;
}

std::wstring ON_UuidToWString(const ON_UUID& id) {
  const std::string narrow = ON_UuidToString(id);
  // Widening char by char is exact here, because the text holds only ASCII hex digits and dashes.
  return std::wstring(narrow.begin(), narrow.end());
}

namespace {

// State shared by all threads while a seed is set; the mutex guards both the flag and the engine.
struct SeededIds {
  std::mutex mutex;
  bool seeded = false;
  std::mt19937_64 engine;
};

SeededIds& seededIds() {
  // The function-local static is built on first use, so setUuidSeed and ON_CreateUuid never depend
  // on initialization order across files.
  static SeededIds ids;
  return ids;
}

ON_UUID uuidFromBits(std::uint64_t a, std::uint64_t b) {
  ON_UUID id;
  // The first 8 bytes fill Data1, Data2 and Data3 and the next 8 fill Data4, in native byte order.
  std::memcpy(&id, &a, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&id) + 8, &b, 8);
  // Version 4, variant 1: never the SDK's time-based test ids, whose text differs per run.
  id.Data3 = static_cast<std::uint16_t>((id.Data3 & 0x0FFF) | 0x4000);
  id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3F) | 0x80);
  return id;
}

}  // namespace

void rhino_standin::setUuidSeed(std::optional<std::uint64_t> seed) {
  SeededIds& ids = seededIds();
  // An empty optional turns seeding off. The engine keeps its state but is not used again until
  // the next seed.
  std::lock_guard lock(ids.mutex);
  ids.seeded = seed.has_value();
  if (seed) ids.engine.seed(*seed);
}

ON_UUID ON_CreateUuid() {
  {
    SeededIds& ids = seededIds();
    // The lock is held only for the seeded draw. Both values come from the same critical section,
    // so two threads never interleave halves of one id.
    std::lock_guard lock(ids.mutex);
    if (ids.seeded) {
      const std::uint64_t a = ids.engine(), b = ids.engine();
      return uuidFromBits(a, b);
    }
  }
  // Each thread seeds its own engine once, on its first unseeded call, so this path needs no lock.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  const std::uint64_t a = engine(), b = engine();
  return uuidFromBits(a, b);
}

// Always reports success.
bool ON_CreateUuid(ON_UUID& id) {
  id = ON_CreateUuid();
  return true;
}

ON_UUID ON_CreateId() { return ON_CreateUuid(); }

ON_wString CRhRdkUuid::String(int length) const {
  const std::wstring text = ON_UuidToWString(m_id);
  // Only a length of 38 adds braces; every other length gives the bare 36-character form.
  if (length == 38) return ON_wString(L"{" + text + L"}");
  return ON_wString(text);
}
