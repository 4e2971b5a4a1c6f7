// The renderer project's metadata text: any text is read without an exception escaping, and what
// is read is consistent (a parsed version only for a named plug-in, nothing for unreadable text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sync/zarvoClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ZarvoMetaDataReading reading = ZarvoClient::readMetaData(text);
  if (reading.versionParsed && !reading.namesPlugIn) std::abort();
  if (reading.namesPlugIn && (!reading.hasMetadata || reading.plugInInfo.empty())) std::abort();
  if (!reading.readable && (reading.namesPlugIn || reading.versionParsed)) std::abort();
  return 0;
}
