#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win32/win32.h"

class CRhinoPlugIn;

// A plug-in library loaded the way the host loads one: the library is mapped (its module entry
// starts its MFC application), the description entries are read, then the plug-in's load entry
// runs. Unloading runs the same steps backwards.
class LoadedPlugIn {
 public:
  LoadedPlugIn() = default;
  LoadedPlugIn(const LoadedPlugIn&) = delete;
  LoadedPlugIn& operator=(const LoadedPlugIn&) = delete;
  ~LoadedPlugIn();

  // Returns false with the reason in `error`. `described` runs after the description entries are
  // read and before the plug-in's load entry, as the host shows them.
  bool load(const std::string& path, std::string& error, const std::function<void(const LoadedPlugIn&)>& described = {});
  // OnUnloadPlugIn, then the library is freed (application exit, static objects destroyed).
  void unload();

  bool loaded() const { return m_module != nullptr; }
  CRhinoPlugIn* plugIn() const { return m_plugIn; }
  HMODULE module() const { return m_module; }
  // Name and value of each description entry, in the order the host reads them.
  const std::vector<std::pair<std::string, std::string>>& description() const { return m_description; }

 private:
  bool readDescription(std::string& error);

  HMODULE m_module = nullptr;
  CRhinoPlugIn* m_plugIn = nullptr;
  bool m_pluginLoaded = false;
  std::vector<std::pair<std::string, std::string>> m_description;
};
