#pragma once

#include "rhino/sdk.h"

class CZarvoTidelinkPlugIn : public CRhinoUtilityPlugIn {
 public:
  CZarvoTidelinkPlugIn();
  ~CZarvoTidelinkPlugIn() override;

  ON_UUID PlugInID() const override;
  const wchar_t* PlugInName() const override;
  const wchar_t* PlugInVersion() const override;
  BOOL OnLoadPlugIn() override;
  void OnUnloadPlugIn() override;
  plugin_load_time PlugInLoadTime() override;

  // "<name> <version> (<build stamp>) \n"
  ON_wString versionBanner() const;

 private:
  ON_wString m_version;
};

// The one plug-in object, built before every other static object of the library.
extern CZarvoTidelinkPlugIn thePlugIn;

namespace zarvo_plugin {
inline constexpr const char* kVersion = "1.1.0.0002";
inline constexpr const char* kTag = "usa";
inline constexpr const wchar_t* kPlugInIdText = L"5F1A3C2E-8B47-4D0A-9E61-2C7D3B9A4F10";
inline constexpr const wchar_t* kMutexName = L"Zarvo Tidelink for Rhino";
// Date and time of the build, "Oct 25 2024  10:46:59".
const char* buildStamp();
}  // namespace zarvo_plugin
