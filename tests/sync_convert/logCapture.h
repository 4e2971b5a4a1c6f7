#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

// Makes the plug-in's log records land in a string for the life of the object, each written by
// the pattern (spdlog's flags: "%s" the source file, "%!" the function).
class LogCapture {
 public:
  explicit LogCapture(const std::string& pattern = "[%l] %v") : m_previous(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text);
    sink->set_pattern(pattern);
    auto logger = std::make_shared<spdlog::logger>("zarvoplugin-test", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(m_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::shared_ptr<spdlog::logger> m_previous;
};
