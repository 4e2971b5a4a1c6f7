/*
 * Hands one usage event to a reporter pair named after it: each text goes through addTextProperty
 * except the "zarvo_version" key, which goes only to ga(), and each number through
 * addInt64Property.
 */
#include "report/zarvoUsageEvents.h"

#include <string_view>

#include "report/zarvoReporter.h"

namespace {
// The analytics client is not told the renderer's version.
constexpr std::string_view kSupportLibraryOnlyKey = "zarvo_version";
}  // namespace

void reportUsageToSinks(const ZarvoUsageEvent& event) {
  ZarvoReporterPair reporter(event.name);
  for (const auto& [key, value] : event.texts) {
    if (key == kSupportLibraryOnlyKey) reporter.ga().addProperty(key, value);
    else reporter.addTextProperty(key, value);
  }
  for (const auto& [key, value] : event.numbers) reporter.addInt64Property(key, value);
}
