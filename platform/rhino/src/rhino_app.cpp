#include "rhino/rhino_app.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex gSinkMutex;
rhino_standin::CommandLineSink& sink() {
  static rhino_standin::CommandLineSink s = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  return s;
}
void emit(std::string_view text) {
  std::lock_guard lock(gSinkMutex);
  if (sink()) sink()(text);
}
}  // namespace

namespace rhino_standin {
void setCommandLineSink(CommandLineSink s) {
  std::lock_guard lock(gSinkMutex);
  sink() = std::move(s);
}
}  // namespace rhino_standin

CRhinoApp& RhinoApp() {
  static CRhinoApp app;
  return app;
}

void CRhinoApp::Print(const wchar_t* format, ...) const {
  va_list args;
  va_start(args, format);
  const std::wstring text = rhino_standin::vformatWide(format, args);
  va_end(args);
  emit(rhino_standin::toUtf8(text));
}

void CRhinoApp::Print(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  const std::string text = rhino_standin::vformatNarrow(format, args);
  va_end(args);
  emit(text);
}
