// The texts the renderer hands the plug-in, read without the SDK: the version text and the
// project's metadata. Kept apart from the calls that fetch them, so that the readers of this
// outside text can be fuzzed on their own.
#include "sync/zarvoClient.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>

namespace {

constexpr std::string_view kRhinoPlugInPrefix = "Rhino-";

bool readDigits(const char*& it, const char* end, unsigned& value) {
  const char* first = it;
  std::uint64_t number = 0;
  while (it != end && *it >= '0' && *it <= '9') {
    number = number * 10 + static_cast<unsigned>(*it - '0');
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
    ++it;
  }
  if (it == first) return false;
  value = static_cast<unsigned>(number);
  return true;
}

}  // namespace

bool ZarvoClient::parseVersion(const char* begin, const char* end, ZarvoVersion& version) {
  unsigned parts[4] = {};
  const char* it = begin;
  for (int index = 0; index < 4; ++index) {
    if (index > 0) {
      if (it == end || *it != '.') return false;
      ++it;
    }
    if (!readDigits(it, end, parts[index])) return false;
  }
  version = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

ZarvoMetaDataReading ZarvoClient::readMetaData(const std::string& text) {
  ZarvoMetaDataReading reading;
  // The renderer answers nothing at all for a project without metadata.
  if (text.empty()) return reading;
  try {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
    if (!document.is_object() || !document.contains("metadata")) return reading;
    reading.hasMetadata = true;
    // The metadata is itself JSON, kept as a text inside the document.
    const nlohmann::json metadata =
        nlohmann::json::parse(document.at("metadata").get<std::string>(), nullptr, true, false);
    if (!metadata.is_object() || !metadata.contains("dccPluginInfo")) return reading;
    std::string info = metadata.at("dccPluginInfo").get<std::string>();
    if (info.empty()) return reading;
    reading.namesPlugIn = true;
    reading.versionParsed = info.starts_with(kRhinoPlugInPrefix) &&
                            parseVersion(info.data() + kRhinoPlugInPrefix.size(), info.data() + info.size(),
                                         reading.version);
    reading.plugInInfo = std::move(info);
  } catch (const std::exception& e) {
    const bool hadMetadata = reading.hasMetadata;
    reading = {};
    reading.hasMetadata = hadMetadata;
    reading.readable = false;
    reading.standardException = true;
    reading.problem = e.what();
  } catch (...) {
    const bool hadMetadata = reading.hasMetadata;
    reading = {};
    reading.hasMetadata = hadMetadata;
    reading.readable = false;
  }
  return reading;
}
