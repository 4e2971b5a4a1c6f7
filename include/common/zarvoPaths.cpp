#include "common/zarvoPaths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "common/zarvoCommon.h"

namespace common {

namespace {
std::filesystem::path fromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

struct UpperCase {
  std::uint16_t unit;
  std::uint16_t upper;
};
constexpr UpperCase kUpperCase[] = {
#include "common/zarvoUpcaseTable.inc"
};

constexpr bool ascendingUnits() {
  for (std::size_t i = 1; i < std::size(kUpperCase); ++i)
    if (kUpperCase[i - 1].unit >= kUpperCase[i].unit) return false;
  return true;
}
static_assert(ascendingUnits(), "the table is searched by halves");

wchar_t upcaseUnit(wchar_t c) {
  // A character beyond the first plane is a surrogate pair in UTF-16, whose units have no mapping.
  if (c < 0 || c > 0xFFFF) return c;
  const auto unit = static_cast<std::uint16_t>(c);
  const auto found = std::lower_bound(std::begin(kUpperCase), std::end(kUpperCase), unit,
                                      [](const UpperCase& entry, std::uint16_t u) { return entry.unit < u; });
  return found != std::end(kUpperCase) && found->unit == unit ? static_cast<wchar_t>(found->upper) : c;
}
}  // namespace

// Both stop at the first zero character, as the texts the host hands out do.
std::filesystem::path fileSystemPath(const std::wstring& path) {
  return fromUtf8(wideToMultiByte(CP_UTF8, path.c_str(), -1));
}

std::wstring widePath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return multiByteToWide(CP_UTF8, reinterpret_cast<const char*>(text.c_str()), -1);
}

std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name) {
  return widePath(fileSystemPath(folder) / fromUtf8(name));
}

std::wstring upperCaseNameKey(const std::wstring& name) {
  std::wstring key = name;
  std::transform(key.begin(), key.end(), key.begin(), upcaseUnit);
  return key;
}

}  // namespace common
