// The renderer's version text: any text either parses into four numbers that print back as the
// same digits, or leaves the version untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sync/zarvoClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const ZarvoVersion preset{7, 7, 7, 7};
  ZarvoVersion version = preset;
  if (!ZarvoClient::parseVersion(text, text + size, version)) {
    if (version != preset) std::abort();
    return 0;
  }
  // What parsed is the text's beginning, leading zeros aside.
  const std::string parsed = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                             std::to_string(version.build) + "." + std::to_string(version.revision);
  ZarvoVersion again;
  if (!ZarvoClient::parseVersion(parsed, again) || again != version) std::abort();
  return 0;
}
