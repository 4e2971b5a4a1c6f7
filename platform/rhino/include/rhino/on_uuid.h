// UUIDs as the CAD SDK keeps them: the Windows GUID layout, so that ordering by the 16 bytes in
// memory (memcmp) is what callers get.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "rhino/on_string.h"

struct ON_UUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using UUID = ON_UUID;
using GUID = ON_UUID;

extern const ON_UUID ON_nil_uuid;

bool operator==(const ON_UUID& a, const ON_UUID& b);
bool operator!=(const ON_UUID& a, const ON_UUID& b);

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces and blanks around it;
// anything else gives ON_nil_uuid.
ON_UUID ON_UuidFromString(const char* text);
ON_UUID ON_UuidFromString(const wchar_t* text);
// 36 upper-case hex characters without braces.
std::string ON_UuidToString(const ON_UUID& id);
std::wstring ON_UuidToWString(const ON_UUID& id);
bool ON_UuidIsNil(const ON_UUID& id);
bool ON_UuidIsNotNil(const ON_UUID& id);
// A new random (version 4) UUID.
ON_UUID ON_CreateUuid();
bool ON_CreateUuid(ON_UUID& id);
ON_UUID ON_CreateId();
// -1, 0 or 1 by the 16 bytes in memory.
int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b);
// Orders by the 16 bytes in memory, so std::map and std::set of ids sort as the SDK's lists do.
inline bool operator<(const ON_UUID& a, const ON_UUID& b) { return std::memcmp(&a, &b, sizeof(ON_UUID)) < 0; }

template <>
struct std::hash<ON_UUID> {
  std::size_t operator()(const ON_UUID& id) const noexcept {
    std::uint64_t h[2];
    std::memcpy(h, &id, sizeof h);
    return std::hash<std::uint64_t>{}(h[0] ^ (h[1] * 0x9E3779B97F4A7C15ull));
  }
};

// The RDK's UUID wrapper; String(36) is its id text: 36 upper-case hex characters without
// braces. String(38) adds the braces.
class CRhRdkUuid {
 public:
  CRhRdkUuid() : m_id(ON_nil_uuid) {}
  CRhRdkUuid(const ON_UUID& id) : m_id(id) {}
  ON_wString String(int length = 36) const;
  operator ON_UUID() const { return m_id; }
  bool IsNil() const { return ON_UuidIsNil(m_id); }

 private:
  ON_UUID m_id;
};

namespace rhino_standin {
// Tests that compare folder names or written ids make the ids repeatable: with a seed, every
// new UUID comes from one generator seeded with it (in creation order, whatever the thread);
// without one (the default) they are random.
void setUuidSeed(std::optional<std::uint64_t> seed);
}  // namespace rhino_standin
