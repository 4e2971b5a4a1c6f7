// The host application object: the command line and the application-wide services.
#pragma once

#include <functional>
#include <string_view>

#include "rhino/on_string.h"

class CRhinoApp {
 public:
  // Prints on the command line; the formats follow the SDK's "%s" convention.
  void Print(const wchar_t* format, ...) const;
  void Print(const char* format, ...) const;
};

CRhinoApp& RhinoApp();

namespace rhino_standin {
// Where command-line text goes (UTF-8). The host sends it to standard output; tests capture it.
using CommandLineSink = std::function<void(std::string_view)>;
void setCommandLineSink(CommandLineSink sink);
}  // namespace rhino_standin
