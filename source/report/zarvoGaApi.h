// The binding of the maker's support library, which takes the plug-in's usage events. The library
// is loaded from the plug-in's folder at run time; only two of its functions are ever called.
//
// When the library (or one of the two functions called) is missing, one warning is logged and
// usage reporting through it is off for the rest of the library's life: nothing here throws.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "common_utils.h"

struct GaApi {
  InitGAFn InitGA = nullptr;
  InitGAWithoutClientIDFn InitGAWithoutClientID = nullptr;
  ReportGAFn ReportGA = nullptr;
  FlushGAFn FlushGA = nullptr;
  DestroyGAFn DestroyGA = nullptr;
  StartTimerFn StartTimer = nullptr;
  GetTimerAtNumFn GetTimerAtNum = nullptr;
  GetTimerAtStringFn GetTimerAtString = nullptr;
};

// The library's functions, loading it at the first call; null when reporting is off.
const GaApi* gaApi();

// Starts the library for the client name (application id 4). False when reporting is off.
bool initGa(const std::string& clientName);
void gaInitWithoutClientId(int appId, const std::wstring& clientName);

// Stages a property for the event's next report; a later value for a key replaces the earlier.
void gaSetEventProperty(const char* eventName, const char* key, const char* value);
// Sends the event with what is staged for it (in key order) and forgets the staged properties.
// An empty name sends nothing and leaves everything staged as it was.
void gaReportEvent(const char* eventName, bool flag);
void gaReportWithProperties(const char* eventName, const std::map<std::string, std::string>& properties, bool flag);

// Per event name, the properties staged for its next report, ordered by key. UI thread only.
extern std::unordered_map<std::string, std::map<std::string, std::string>> gaPendingProperties;

namespace usage_binding {
// Forgets the loaded table (not the module), so a test can load from another folder.
void forgetLibraryForTesting();
}  // namespace usage_binding
