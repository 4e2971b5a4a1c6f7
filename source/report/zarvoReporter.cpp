/*
 * Sends usage events when the reporters that hold them are destroyed, and keeps the common
 * properties that support-library events carry. initGaCommonProperties fills gaCommonProperties
 * once through a disabled reporter, and each ZarvoReporterGA merges them in at report() without
 * replacing keys the event set itself. The pair's add methods write one value into both reporters,
 * in the form each sink takes. The destructors of enabled reporters send the event; any exception
 * is logged and dropped.
 */
#include "report/zarvoReporter.h"

#include <fmt/format.h>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "report/zarvoGaApi.h"
#include "rhino/rhino_version.h"
#include "sync/zarvoClient.h"

// Stays empty until initGaCommonProperties runs, so events reported before then carry only their
// own properties.
std::unordered_map<std::string, std::string> gaCommonProperties;

namespace {

// Sending runs in destructors: whatever goes wrong there is logged and ends with the event.
template <typename Send>
void sendWithoutThrowing(const std::string& eventName, Send&& send) noexcept {
  // Logging can throw too, so each warning has its own try; an exception leaving this noexcept
  // function would end the process.
  try {
    send();
  } catch (const std::exception& e) {
    try {
      ZLOG_WARN("usage event \"{}\" was not sent: {}", eventName, e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      ZLOG_WARN("usage event \"{}\" was not sent: an exception of unknown type", eventName);
    } catch (...) {
    }
  }
}

}  // namespace

ZarvoReporterGA::~ZarvoReporterGA() {
  if (enabled) sendWithoutThrowing(eventName, [this] { report(); });
}

ZarvoReporterGA& ZarvoReporterGA::addProperty(const std::string& key, std::string value) {
  properties.try_emplace(key, std::move(value));
  return *this;
}

void ZarvoReporterGA::report() {
  // try_emplace leaves the event's own values in place, so an event that set "env" itself keeps
  // its value over the common one.
  for (const auto& [key, value] : gaCommonProperties) properties.try_emplace(key, value);
  // With reporting off nothing is staged, so nothing is left behind for a later event.
  if (gaApi() == nullptr) return;
  const std::string name = prefix + eventName;
  // Each property is staged under the prefixed name, one call per property, and only then is the
  // event reported.
  for (const auto& [key, value] : properties) gaSetEventProperty(name.c_str(), key.c_str(), value.c_str());
  gaReportEvent(name.c_str(), false);
}

ZarvoReporterSensor::~ZarvoReporterSensor() {
  if (enabled) sendWithoutThrowing(eventName, [this] { report(); });
}

void ZarvoReporterSensor::report() {
  sensors_analytics::Sdk::Track(prefix + eventName, properties);
  sensors_analytics::Sdk::Flush();
}

ZarvoReporterPair& ZarvoReporterPair::addUIntProperty(const std::string& key, std::uint32_t value) {
  m_ga.addProperty(key, fmt::format("{}", value));
  m_sensor.properties.SetNumber(key, value);
  return *this;
}

ZarvoReporterPair& ZarvoReporterPair::addInt64Property(const std::string& key, std::int64_t value) {
  m_ga.addProperty(key, fmt::format("{}", value));
  m_sensor.properties.SetNumber(key, value);
  return *this;
}

ZarvoReporterPair& ZarvoReporterPair::addListProperty(const std::string& key, const std::vector<std::string>& items) {
  // Items {a, b} give the text "[a,b]", and an empty list gives "[]".
  m_ga.addProperty(key, fmt::format("[{}]", fmt::join(items, ",")));
  return *this;
}

ZarvoReporterPair& ZarvoReporterPair::addTextProperty(const std::string& key, const std::string& value) {
  m_ga.addProperty(key, value);
  m_sensor.properties.SetString(key, value);
  return *this;
}

ZarvoReporterPair& ZarvoReporterPair::addBoolProperty(const std::string& key, bool value) {
  m_ga.addProperty(key, value ? "true" : "false");
  m_sensor.properties.SetBool(key, value);
  return *this;
}

void collectGaCommonProperties(ZarvoReporterGA& reporter) {
  reporter.addProperty("dcc_version",
                       fmt::format("{}_{}", "rhino", common::wideToUtf8(RhinoVersion::VersionQuartetString().str())));
  reporter.addProperty("platform_type", "linktide");
  reporter.addProperty("if_live", "true");
  reporter.addProperty("cid", ZarvoClient::getCid());
  reporter.addProperty("env", "GLOBAL");
  reporter.addProperty("sync_version", zarvo_plugin::kVersion);
}

void initGaCommonProperties() {
  ZarvoReporterGA collector("");
  // Only a carrier for the properties: it must not send an event of its own, not even when
  // collecting them throws.
  collector.enabled = false;
  collectGaCommonProperties(collector);
  // The collector is destroyed when this function ends, so its map is copied out first.
  gaCommonProperties = collector.properties;
}
