// The renderer stand-in's configuration file: any text is taken or refused with
// std::invalid_argument naming the field, never another exception or a crash; what is taken
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "StandinConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zarvo::standin::StandinConfig;
  try {
    const StandinConfig config =
        StandinConfig::fromText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    const StandinConfig again = StandinConfig::fromDocument(config.document);
    if (again.faults.size() != config.faults.size() || again.returns.size() != config.returns.size()) std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
