// Usage events: a name and properties, sent when the reporter that collects them goes out of
// scope. ZarvoReporterGA sends through the support library (texts only, with the common
// properties added), ZarvoReporterSensor through the analytics client (typed values), and
// ZarvoReporterPair gives one event to both. Reporters live on the UI thread and never let an
// exception out of their destructors.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sensors_analytics/sensors_analytics_sdk.h"

class ZarvoReporterBase {
 public:
  explicit ZarvoReporterBase(std::string eventName) : eventName(std::move(eventName)) {}
  virtual ~ZarvoReporterBase() = default;
  ZarvoReporterBase(const ZarvoReporterBase&) = delete;
  ZarvoReporterBase& operator=(const ZarvoReporterBase&) = delete;

  // Sends the event built so far.
  virtual void report() = 0;

  // A reporter whose flag is cleared sends nothing.
  bool enabled = true;
  std::string eventName;
};

class ZarvoReporterGA : public ZarvoReporterBase {
 public:
  explicit ZarvoReporterGA(std::string eventName) : ZarvoReporterBase(std::move(eventName)) {}
  ~ZarvoReporterGA() override;

  // The first value given for a key stays; later ones are dropped.
  ZarvoReporterGA& addProperty(const std::string& key, std::string value);
  // Adds the common properties the event does not set itself, then sends "S_" + the name.
  void report() override;

  std::unordered_map<std::string, std::string> properties;
  std::string prefix = "S_";
};

class ZarvoReporterSensor : public ZarvoReporterBase {
 public:
  explicit ZarvoReporterSensor(std::string eventName) : ZarvoReporterBase(std::move(eventName)) {}
  ~ZarvoReporterSensor() override;

  // Tracks "S_" + the name with the properties, then flushes the client.
  void report() override;

  sensors_analytics::PropertiesNode properties;
  std::string prefix = "S_";
};

// One event for both sinks. Destroyed in reverse order: the analytics client gets the event
// first, then the support library.
class ZarvoReporterPair {
 public:
  explicit ZarvoReporterPair(const std::string& eventName) : m_ga(eventName), m_sensor(eventName) {}

  // Decimal text for the support library, a number for the analytics client.
  ZarvoReporterPair& addUIntProperty(const std::string& key, std::uint32_t value);
  ZarvoReporterPair& addInt64Property(const std::string& key, std::int64_t value);
  // "[a,b]" for the support library only; a list for the analytics client is set there itself.
  ZarvoReporterPair& addListProperty(const std::string& key, const std::vector<std::string>& items);
  ZarvoReporterPair& addTextProperty(const std::string& key, const std::string& value);
  // "true"/"false" for the support library, a boolean for the analytics client.
  ZarvoReporterPair& addBoolProperty(const std::string& key, bool value);

  ZarvoReporterGA& ga() { return m_ga; }
  ZarvoReporterSensor& sensor() { return m_sensor; }

 private:
  ZarvoReporterGA m_ga;
  ZarvoReporterSensor m_sensor;
};

// The properties every support-library event carries, collected once at load.
extern std::unordered_map<std::string, std::string> gaCommonProperties;
void initGaCommonProperties();
void collectGaCommonProperties(ZarvoReporterGA& reporter);
