#include "common/zarvoLog.h"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <chrono>
#include <cstdlib>

namespace zlog {

void useNullLogger() {
  auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::make_shared<spdlog::sinks::null_sink_mt>());
  spdlog::set_default_logger(std::move(logger));
}

bool setupRotatingLogger(const std::string& path, std::string* error) {
  std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> sink;
  try {
    sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxFileSize, kMaxFiles, false);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    useNullLogger();
    return false;
  }
  auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::move(sink));
  logger->set_pattern(kPattern, spdlog::pattern_time_type::local);
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::info);
  spdlog::flush_on(spdlog::level::info);
  spdlog::flush_every(std::chrono::seconds(3));
  // spdlog reads only its own variable; ours takes the same level list ("debug", "zarvoplugin=warn").
  if (const char* levels = std::getenv("AC_LOG_LEVEL"); levels != nullptr && *levels != '\0')
    spdlog::cfg::helpers::load_levels(levels);
  return true;
}

bool initLogger(const std::string& path, std::string* error) { return setupRotatingLogger(path, error); }

void shutdownLogger() { spdlog::shutdown(); }

std::string qualifiedFunctionName(std::string_view pretty) {
  // Drop a template's " [with T = ...]" and a lambda's "::<lambda(...)>" tails.
  if (const auto with = pretty.find(" [with "); with != std::string_view::npos) pretty = pretty.substr(0, with);
  if (const auto lambda = pretty.find("::<lambda"); lambda != std::string_view::npos) pretty = pretty.substr(0, lambda);
  // Strip the qualifiers after the parameter list, then the parameter list itself, matching
  // brackets backwards so that function-typed parameters do not confuse it.
  auto close = pretty.rfind(')');
  if (close == std::string_view::npos) return std::string(pretty);
  int depth = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = close + 1; i-- > 0;) {
    if (pretty[i] == ')') ++depth;
    else if (pretty[i] == '(' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return std::string(pretty);
  std::string_view head = pretty.substr(0, open);
  // The name starts after the last blank outside template brackets (return type before it).
  int angle = 0;
  std::size_t start = 0;
  for (std::size_t i = head.size(); i-- > 0;) {
    const char c = head[i];
    if (c == '>') ++angle;
    else if (c == '<') --angle;
    else if ((c == ' ' || c == '*' || c == '&') && angle == 0) {
      // "operator delete" and conversion operators have a blank inside the name.
      if (!(i >= 8 && head.substr(i - 8, 8) == "operator")) {
        start = i + 1;
        break;
      }
    }
  }
  return std::string(head.substr(start));
}

}  // namespace zlog
