// The plug-in's one log: set-up, shut-down and the record macros.
//
// Every record carries the source file, line and the qualified function name
// ("ZarvoRhEventWatcher::OnAddObject"). g++'s __FUNCTION__ is unqualified, so the name is cut out
// of __PRETTY_FUNCTION__ once per call site.
#pragma once

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

namespace zlog {

inline constexpr const char* kLoggerName = "zarvoplugin";
inline constexpr const char* kPattern = "[%C-%m-%d %H:%M:%S.%e] [%L] [%P] [%t] <%s:%##%!> %v";
inline constexpr std::size_t kMaxFileSize = 52428800;
inline constexpr std::size_t kMaxFiles = 3;

// Opens the rotating log at `path`. Returns false, with the reason in `error`, when the file
// cannot be opened; the plug-in then runs with a logger that writes nowhere.
bool initLogger(const std::string& path, std::string* error = nullptr);
bool setupRotatingLogger(const std::string& path, std::string* error = nullptr);
// Makes the default logger one that writes nowhere (spdlog's own default writes to the console).
void useNullLogger();
// Flushes and drops every logger and stops the flush thread.
void shutdownLogger();

// "void Foo::bar(int) const" -> "Foo::bar"; lambdas keep their enclosing function's name.
std::string qualifiedFunctionName(std::string_view prettyFunction);

}  // namespace zlog

#define ZARVO_SOURCE_LOC()                                                                   \
  ([](const char* pretty) {                                                                  \
    static const std::string name = ::zlog::qualifiedFunctionName(pretty);                   \
    return ::spdlog::source_loc{__FILE__, __LINE__, name.c_str()};                           \
  }(__PRETTY_FUNCTION__))

#define ZARVO_LOG(level, ...)                                                                \
  do {                                                                                       \
    if (auto* zarvoLogger_ = ::spdlog::default_logger_raw();                                 \
        zarvoLogger_ != nullptr && zarvoLogger_->should_log(level))                          \
      zarvoLogger_->log(ZARVO_SOURCE_LOC(), level, __VA_ARGS__);                             \
  } while (false)

#define ZLOG_DEBUG(...) ZARVO_LOG(::spdlog::level::debug, __VA_ARGS__)
#define ZLOG_INFO(...) ZARVO_LOG(::spdlog::level::info, __VA_ARGS__)
#define ZLOG_WARN(...) ZARVO_LOG(::spdlog::level::warn, __VA_ARGS__)
#define ZLOG_ERROR(...) ZARVO_LOG(::spdlog::level::err, __VA_ARGS__)
