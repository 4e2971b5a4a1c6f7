/*
 * Loads the usage library at run time and sends events through it. gaApi loads it once under a
 * mutex and caches the outcome, usable or not. initGa and the report functions all go through
 * gaApi and do nothing when it returns null. Properties are staged per event name and handed over
 * as a key-value array when the event is reported.
 */
#include "report/zarvoGaApi.h"

#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "win32/win32.h"

// This map is not guarded by gBindingMutex: staging and reporting read and change it without any
// lock.
std::unordered_map<std::string, std::map<std::string, std::string>> gaPendingProperties;

namespace {

constexpr int kRhinoAppId = 4;
constexpr const wchar_t* kLibraryName = L"common_utils.dll";

// Loaded once: a library that is not there now is not looked for again, so its absence costs one
// warning in the log, not one per event.
struct GaBinding {
  GaApi api;
  bool usable = false;
};

std::mutex gBindingMutex;
// Empty until the first gaApi call. After a failure it holds a binding whose usable flag is false,
// so the load is not retried until forgetLibraryForTesting resets it.
std::optional<GaBinding> gBinding;

template <typename Fn>
Fn lookUp(HMODULE module, const char* name) {
  // Null when the module does not export the name; the cast only reinterprets the returned
  // address.
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

GaBinding loadGaApi() {
  GaBinding binding;
  const std::wstring folder = common::getPlugInFolderPath();
  if (folder.empty()) {
    ZLOG_WARN("the plug-in folder is not known, so {} cannot be loaded; usage reporting is off",
              common::wideToUtf8(kLibraryName));
    return binding;
  }
  const std::wstring path = common::widePath(common::fileSystemPath(folder) / common::fileSystemPath(kLibraryName));
  // Never freed: the library keeps its own state for the process's life.
  const HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) {
    ZLOG_WARN("Failed to load common_utils.dll ({}, error {}); usage reporting is off", common::wideToUtf8(path),
              GetLastError());
    return binding;
  }
  GaApi& api = binding.api;
  api.InitGA = lookUp<InitGAFn>(module, "InitGA");
  api.InitGAWithoutClientID = lookUp<InitGAWithoutClientIDFn>(module, "InitGAWithoutClientID");
  api.ReportGA = lookUp<ReportGAFn>(module, "ReportGA");
  api.FlushGA = lookUp<FlushGAFn>(module, "FlushGA");
  api.DestroyGA = lookUp<DestroyGAFn>(module, "DestroyGA");
  api.StartTimer = lookUp<StartTimerFn>(module, "StartTimer");
  api.GetTimerAtNum = lookUp<GetTimerAtNumFn>(module, "GetTimerAtNum");
  api.GetTimerAtString = lookUp<GetTimerAtStringFn>(module, "GetTimerAtString");
  // Only these two functions are required, as they are the only ones called. The other six may
  // stay null, so any new caller must check them first.
  std::vector<const char*> missing;
  if (api.InitGAWithoutClientID == nullptr) missing.push_back("InitGAWithoutClientID");
  if (api.ReportGA == nullptr) missing.push_back("ReportGA");
  if (!missing.empty()) {
    ZLOG_WARN("{} does not export {}; usage reporting is off", common::wideToUtf8(path),
              fmt::join(missing, " and "));
    return binding;
  }
  binding.usable = true;
  return binding;
}

}  // namespace

const GaApi* gaApi() {
  std::lock_guard lock(gBindingMutex);
  if (!gBinding) {
    try {
      // Any std::exception becomes an unusable binding, so the slot is still filled and the next
      // call does not try again.
      gBinding = loadGaApi();
    } catch (const std::exception& e) {
      ZLOG_WARN("loading the usage library failed ({}); usage reporting is off", e.what());
      gBinding = GaBinding{};
    }
  }
  return gBinding->usable ? &gBinding->api : nullptr;
}

bool initGa(const std::string& clientName) {
  if (gaApi() == nullptr) return false;
  gaInitWithoutClientId(kRhinoAppId, common::utf8ToWide(clientName));
  return true;
}

void gaInitWithoutClientId(int appId, const std::wstring& clientName) {
  if (const GaApi* api = gaApi()) api->InitGAWithoutClientID(appId, clientName.c_str());
}

void gaSetEventProperty(const char* eventName, const char* key, const char* value) {
  if (eventName == nullptr || key == nullptr) return;
  // A null value is stored as an empty string; a null event name or key stages nothing.
  gaPendingProperties[eventName][key] = value != nullptr ? value : "";
}

void gaReportEvent(const char* eventName, bool flag) {
  if (eventName == nullptr || *eventName == '\0') return;
  const auto staged = gaPendingProperties.find(eventName);
  if (staged == gaPendingProperties.end()) {
    // With nothing staged, the event goes out with no property array and a count of zero.
    if (const GaApi* api = gaApi()) api->ReportGA(eventName, nullptr, 0, flag);
    return;
  }
  // Taken out first, so nothing stays staged even when the send fails.
  const std::map<std::string, std::string> properties = std::move(staged->second);
  gaPendingProperties.erase(staged);
  gaReportWithProperties(eventName, properties, flag);
}

void gaReportWithProperties(const char* eventName, const std::map<std::string, std::string>& properties, bool flag) {
  const GaApi* api = gaApi();
  if (api == nullptr) return;
  std::vector<GaKeyValue> pairs;
  pairs.reserve(properties.size());
  // The pairs point into the map's own strings, which outlive the ReportGA call because the caller
  // holds the map.
  for (const auto& [key, value] : properties) pairs.push_back(GaKeyValue{key.c_str(), value.c_str()});
  // An empty map is sent as null with a count of zero, the same as the unstaged path in
  // gaReportEvent.
  api->ReportGA(eventName, pairs.empty() ? nullptr : pairs.data(), pairs.size(), flag);
}

namespace usage_binding {
void forgetLibraryForTesting() {
  std::lock_guard lock(gBindingMutex);
  gBinding.reset();
}
}  // namespace usage_binding
