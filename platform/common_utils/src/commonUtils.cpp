// The support library stand-in: starts once, takes usage events and traces what it was given.
// It sends nothing anywhere; the trace is the record of what would have gone out.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common_utils.h"
#include "standin/jsonText.h"
#include "standin/trace.h"

namespace {

namespace json = standin::json;
namespace trace = standin::trace;

using Clock = std::chrono::steady_clock;

// Shared by every export; the plug-in calls from its UI thread, but nothing here relies on it.
struct LibraryState {
    // Held by each exported function for its whole body, so traces are recorded one at a time and
    // the flag and timers never change mid-call.
    std::mutex mutex;
    // Set by either start function and cleared by DestroyGA; ReportGA reads it to decide whether
    // an event counts as sent.
    bool initialised = false;
    // Name and start time, in start order; a timer's index is its position in this list, and names
    // may repeat.
    std::vector<std::pair<std::string, Clock::time_point>> timers;
};

LibraryState& libraryState()
{
    // Made on first use and shared by every caller for the life of the library.
    static LibraryState state;
    return state;
}

trace::Event event(const char* fn)
{
    trace::Event e;
    e.lib = "common_utils";
    e.fn = fn;
    return e;
}

// A null name becomes the empty string, so StartTimer(nullptr) and GetTimerAtString("") refer to
// the same timer.
std::string narrowOrEmpty(const char* text)
{
    return text ? json::sanitizeUtf8(text) : std::string();
}

long long elapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

} // namespace

extern "C" {

COMMON_UTILS_API int InitGA(int appId, const wchar_t* clientId, const wchar_t* clientName)
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("InitGA");
    e.args.integer("appId", appId).wide("clientId", clientId).wide("client", clientName);
    state.initialised = true;
    e.returns(0);
    trace::record(e);
    return 0;
}

COMMON_UTILS_API int InitGAWithoutClientID(int appId, const wchar_t* clientName)
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("InitGAWithoutClientID");
    e.args.integer("appId", appId).wide("client", clientName);
    state.initialised = true;
    e.returns(0);
    trace::record(e);
    return 0;
}

#ifndef COMMON_UTILS_WITHOUT_REPORT
COMMON_UTILS_API int ReportGA(const char* eventName, const GaKeyValue* pairs, std::size_t count, bool flag)
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("ReportGA");
    e.args.narrow("event", eventName);
    // The pairs go into the trace as a JSON array of [key, value] arrays, with a null text written
    // as null. E.g. {"a","1"},{"b",null} gives [["a","1"],["b",null]] and the warning "pair 1
    // holds a null text"; null pairs give "[]".
    std::string list = "[";
    if (pairs) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                list += ',';
            list += "[";
            list += pairs[i].key ? json::quote(pairs[i].key) : "null";
            list += ",";
            list += pairs[i].value ? json::quote(pairs[i].value) : "null";
            list += "]";
            if (!pairs[i].key || !pairs[i].value)
                e.warnings.push_back(fmt::format("pair {} holds a null text", i));
        }
    } else if (count > 0) {
        e.warnings.push_back("pairs is null with a count above 0");
    }
    list += "]";
    e.args.raw("properties", list).integer("count", static_cast<long long>(count)).boolean("flag", flag);
    // An empty or null name only adds a warning; the event is still recorded and may still count
    // as sent.
    if (!eventName || !*eventName)
        e.warnings.push_back("event name is empty");
    // Events before the library was started are dropped, as the real one drops them.
    e.out.boolean("sent", state.initialised);
    // 1 tells the caller the event was dropped because no start function has run, or because
    // DestroyGA has run since.
    e.returns(state.initialised ? 0 : 1);
    trace::record(e);
    return state.initialised ? 0 : 1;
}
#endif

// Changes no state; the call is only recorded.
COMMON_UTILS_API int FlushGA()
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("FlushGA");
    e.returns(0);
    trace::record(e);
    return 0;
}

COMMON_UTILS_API int DestroyGA()
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("DestroyGA");
    state.initialised = false;
    // Clearing the timers voids every index handed out so far: those indices read -1 afterwards,
    // and the next StartTimer returns 0 again.
    state.timers.clear();
    e.returns(0);
    trace::record(e);
    return 0;
}

COMMON_UTILS_API int StartTimer(const char* name)
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("StartTimer");
    e.args.narrow("name", name);
    const std::string key = narrowOrEmpty(name);
    state.timers.emplace_back(key, Clock::now());
    // The position of the timer just added, which GetTimerAtNum takes back.
    const auto index = static_cast<long long>(state.timers.size() - 1);
    e.returns(index);
    trace::record(e);
    return static_cast<int>(index);
}

// The timers' readings depend on the clock, so the trace shows only whether a timer was found.
COMMON_UTILS_API long long GetTimerAtNum(int index)
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("GetTimerAtNum");
    e.args.integer("index", index);
    // -1 marks a timer not found; a steady clock never gives a negative reading, so "found" is
    // exactly ms >= 0.
    long long ms = -1;
    if (index >= 0 && static_cast<std::size_t>(index) < state.timers.size())
        ms = elapsedMs(state.timers[static_cast<std::size_t>(index)].second);
    e.out.boolean("found", ms >= 0);
    trace::record(e);
    return ms;
}

COMMON_UTILS_API long long GetTimerAtString(const char* name)
{
    auto& state = libraryState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("GetTimerAtString");
    e.args.narrow("name", name);
    const std::string key = narrowOrEmpty(name);
    long long ms = -1;
    // Searched newest first, so a name started twice reads its latest start.
    for (auto it = state.timers.rbegin(); it != state.timers.rend(); ++it) {
        if (it->first == key) {
            ms = elapsedMs(it->second);
            break;
        }
    }
    e.out.boolean("found", ms >= 0);
    trace::record(e);
    return ms;
}

} // extern "C"
