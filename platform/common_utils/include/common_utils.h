#pragma once

// The support library's exports. The plug-in loads the library at run time and looks each
// function up by name, so this header gives the names and their pointer types; no one links
// against the library.

#include <cstddef>

#if defined(__GNUC__)
#define COMMON_UTILS_API __attribute__((visibility("default")))
#else
#define COMMON_UTILS_API
#endif

extern "C" {

// One event property: key first, then value, both zero-terminated UTF-8.
struct GaKeyValue {
    const char* key;
    const char* value;
};

COMMON_UTILS_API int InitGA(int appId, const wchar_t* clientId, const wchar_t* clientName);
COMMON_UTILS_API int InitGAWithoutClientID(int appId, const wchar_t* clientName);
// `pairs` may be null when `count` is 0.
COMMON_UTILS_API int ReportGA(const char* eventName, const GaKeyValue* pairs, std::size_t count, bool flag);
COMMON_UTILS_API int FlushGA();
COMMON_UTILS_API int DestroyGA();
COMMON_UTILS_API int StartTimer(const char* name);
COMMON_UTILS_API long long GetTimerAtNum(int index);
COMMON_UTILS_API long long GetTimerAtString(const char* name);

} // extern "C"

using InitGAFn = decltype(&InitGA);
using InitGAWithoutClientIDFn = decltype(&InitGAWithoutClientID);
using ReportGAFn = decltype(&ReportGA);
using FlushGAFn = decltype(&FlushGA);
using DestroyGAFn = decltype(&DestroyGA);
using StartTimerFn = decltype(&StartTimer);
using GetTimerAtNumFn = decltype(&GetTimerAtNum);
using GetTimerAtStringFn = decltype(&GetTimerAtString);
