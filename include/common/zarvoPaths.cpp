#include "common/zarvoPaths.h"

#include "common/zarvoCommon.h"

namespace common {

namespace {
std::filesystem::path fromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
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

}  // namespace common
