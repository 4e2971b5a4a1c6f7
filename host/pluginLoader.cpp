/*
 * Loads a plug-in module by absolute path, reads its exported description entries, takes the
 * object from rhino_standin::takeConstructedPlugIn and asks it to load; unload undoes these steps
 * in reverse. Every failure after the module opens goes through unload, so no half-loaded module
 * is kept. m_pluginLoaded turns true only after OnLoadPlugIn succeeds, so OnUnloadPlugIn is called
 * only on a plug-in that accepted the load.
 */
#include "pluginLoader.h"

#include <cstdio>
#include <filesystem>

#include "rhino/sdk.h"

namespace {

// Returns the export cast to Fn, or null when the module lacks it; the cast does not check the
// export's real type.
template <class Fn>
Fn entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// Always ten characters for a 32-bit value: 26 gives 0x0000001A.
std::string hex32(unsigned int v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", v);
  return buffer;
}

}  // namespace

LoadedPlugIn::~LoadedPlugIn() { unload(); }

bool LoadedPlugIn::load(const std::string& path, std::string& error,
                        const std::function<void(const LoadedPlugIn&)>& described) {
  std::error_code ec;
  // A missing file or a directory fails here, before anything is loaded.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::is_regular_file(absolute, ec)) {
    error = "no plug-in file at " + path;
    return false;
  }
  m_module = LoadLibraryA(absolute.c_str());
  if (m_module == nullptr) {
    error = "cannot load " + absolute.string() + ": " + standinLastLoaderError();
    return false;
  }
  if (!readDescription(error)) {
    unload();
    return false;
  }
  m_plugIn = rhino_standin::takeConstructedPlugIn();
  if (m_plugIn == nullptr) {
    error = absolute.string() + " builds no plug-in object";
    unload();
    return false;
  }
  rhino_standin::setPlugInFile(*m_plugIn, rhino_standin::fromUtf8(absolute.string()));
  // Runs before OnLoadPlugIn, so the description is shown even for a plug-in that then refuses to
  // load.
  if (described) described(*this);
  if (!m_plugIn->OnLoadPlugIn()) {
    error = absolute.string() + ": the plug-in refused to load";
    unload();
    return false;
  }
  m_pluginLoaded = true;
  return true;
}

bool LoadedPlugIn::readDescription(std::string& error) {
  using WideText = const wchar_t* (*)();
  using NarrowText = const char* (*)();
  using Number = unsigned int (*)();
  using Flag = bool (*)();

  // Every name must be exported; the description keeps this order, with RhinoPlugInVersion
  // inserted right after RhinoPlugInName.
  static const char* const kWide[] = {"RhinoPlugInId",
                                      "RhinoPlugInName",
                                      "RhinoPlugInDescription",
                                      "RhinoPlugInDeveloperOrganization",
                                      "RhinoPlugInDeveloperAddress",
                                      "RhinoPlugInDeveloperCountry",
                                      "RhinoPlugInDeveloperEmail",
                                      "RhinoPlugInDeveloperPhone",
                                      "RhinoPlugInDeveloperFax",
                                      "RhinoPlugInDeveloperWebsite",
                                      "RhinoPlugInUpdateURL"};
  static const char* const kNumbers[] = {"RhinoPlugInSdkVersion", "RhinoPlugInSdkServiceRelease",
                                         "RhinoPlugInMfcVersion", "RhinoPlugInMscVersion"};

  // When an export is missing, the entries read before it stay in m_description.
  m_description.clear();
  for (const char* name : kWide) {
    auto fn = entry<WideText>(m_module, name);
    if (fn == nullptr) {
      error = std::string("the plug-in does not export ") + name;
      return false;
    }
    m_description.emplace_back(name, rhino_standin::toUtf8(fn()));
    if (std::string_view(name) == "RhinoPlugInName") {
      auto version = entry<NarrowText>(m_module, "RhinoPlugInVersion");
      if (version == nullptr) {
        error = "the plug-in does not export RhinoPlugInVersion";
        return false;
      }
      // The version text is narrow and is kept as returned, without the conversion the wide
      // entries get.
      m_description.emplace_back("RhinoPlugInVersion", version());
    }
  }
  for (const char* name : kNumbers) {
    auto fn = entry<Number>(m_module, name);
    if (fn == nullptr) {
      error = std::string("the plug-in does not export ") + name;
      return false;
    }
    m_description.emplace_back(name, hex32(fn()));
  }
  auto usesMfc = entry<Flag>(m_module, "RhinoPlugInUsesMfc");
  if (usesMfc == nullptr) {
    error = "the plug-in does not export RhinoPlugInUsesMfc";
    return false;
  }
  m_description.emplace_back("RhinoPlugInUsesMfc", usesMfc() ? "true" : "false");
  return true;
}

void LoadedPlugIn::unload() {
  // Every field is reset, so a second call, such as the destructor's after an earlier unload, does
  // nothing.
  if (m_pluginLoaded && m_plugIn != nullptr) m_plugIn->OnUnloadPlugIn();
  m_pluginLoaded = false;
  m_plugIn = nullptr;
  if (m_module != nullptr) FreeLibrary(m_module);
  m_module = nullptr;
}
