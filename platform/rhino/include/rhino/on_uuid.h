// UUIDs as the CAD SDK keeps them: the Windows GUID layout, so that ordering by the 16 bytes in
// memory (memcmp) is what callers get.
#pragma once

#include <cstdint>
#include <string>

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
// -1, 0 or 1 by the 16 bytes in memory.
int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b);
