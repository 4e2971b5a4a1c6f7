#include "sensors_analytics/sensors_analytics_sdk.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "standin/jsonText.h"
#include "standin/trace.h"

namespace sensors_analytics {
namespace {

namespace json = standin::json;
namespace trace = standin::trace;

// A maxRecords of zero or less puts no limit on queued lines.
struct ClientState {
    std::mutex mutex;
    bool initialised = false;
    std::string stagingFile;
    int maxRecords = 0;
    std::vector<std::string> queued; // JSON lines waiting for Flush
};

ClientState& clientState()
{
    static ClientState state;
    return state;
}

trace::Event event(const char* fn)
{
    trace::Event e;
    e.lib = "sensors";
    e.fn = fn;
    return e;
}

// Lists become arrays of quoted strings, for example ["a","b"]. Doubles go through json::number,
// so NaN is written as a string.
std::string valueJson(const PropertiesNode::Value& value)
{
    struct Visitor {
        std::string operator()(const std::string& text) const { return json::quote(text); }
        std::string operator()(long long number) const { return fmt::format("{}", number); }
        std::string operator()(double number) const { return json::number(number); }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(const PropertiesNode::List& list) const
        {
            std::string text = "[";
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i)
                    text += ',';
                text += json::quote(list[i]);
            }
            return text + "]";
        }
    };
    return std::visit(Visitor{}, value);
}

// propertiesJson is embedded as is and must already be a JSON object. With a limit of 2 and two
// lines queued, a third call is dropped with a staging-is-full warning.
void track(const std::string& eventName, const std::string& propertiesJson)
{
    auto& state = clientState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("Track");
    e.args.text("event", eventName).raw("properties", propertiesJson);
    if (!state.initialised) {
        e.out.boolean("dropped", true);
    } else if (state.maxRecords > 0 && state.queued.size() >= static_cast<std::size_t>(state.maxRecords)) {
        e.out.boolean("dropped", true);
        e.warnings.push_back("staging is full");
    } else {
        state.queued.push_back(fmt::format("{{\"event\":{},\"properties\":{}}}", json::quote(eventName), propertiesJson));
        e.out.boolean("dropped", false);
    }
    trace::record(e);
}

} // namespace

// A repeated key keeps its first position but takes the new value, whose type may differ.
void PropertiesNode::Set(const std::string& key, Value value)
{
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (same != entries_.end())
        same->value = std::move(value);
    else
        entries_.push_back(Entry{key, std::move(value)});
}

void PropertiesNode::SetString(const std::string& key, const std::string& value)
{
    Set(key, value);
}

void PropertiesNode::SetString(const std::string& key, const char* value)
{
    // A null pointer is stored as an empty string.
    Set(key, std::string(value ? value : ""));
}

void PropertiesNode::SetBool(const std::string& key, bool value)
{
    Set(key, value);
}

void PropertiesNode::SetList(const std::string& key, const List& value)
{
    Set(key, value);
}

void PropertiesNode::SetInteger(const std::string& key, long long value)
{
    Set(key, value);
}

void PropertiesNode::SetDouble(const std::string& key, double value)
{
    Set(key, value);
}

// Members follow insertion order; each value is already JSON text from valueJson.
std::string PropertiesNode::ToJson() const
{
    json::Fields fields;
    for (const Entry& entry : entries_)
        fields.raw(entry.key, valueJson(entry.value));
    return fields.object();
}

bool Sdk::Init(const std::string& stagingFilePath, const std::string& serverUrl, const std::string& distinctId,
               bool isLoginId, int maxStagingRecordSize)
{
    auto& state = clientState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("Init");
    e.args.text("stagingFile", stagingFilePath)
        .text("serverUrl", serverUrl)
        .text("distinctId", distinctId)
        .boolean("isLoginId", isLoginId)
        .integer("maxStagingRecordSize", maxStagingRecordSize);
    // Only an empty staging path fails; the server URL, id and login flag are traced but not kept.
    // A second Init replaces file and limit and keeps the queued lines.
    const bool ok = !stagingFilePath.empty();
    if (ok) {
        state.initialised = true;
        state.stagingFile = stagingFilePath;
        state.maxRecords = maxStagingRecordSize;
    }
    e.returnsBool(ok);
    trace::record(e);
    return ok;
}

void Sdk::Track(const std::string& eventName, const PropertiesNode& properties)
{
    track(eventName, properties.ToJson());
}

void Sdk::Track(const std::string& eventName)
{
    track(eventName, "{}");
}

bool Sdk::Flush()
{
    auto& state = clientState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("Flush");
    bool ok = true;
    std::size_t sent = 0;
    if (state.initialised && !state.queued.empty()) {
        // Opened for appending, so earlier flushes stay in the file.
        std::FILE* file = std::fopen(state.stagingFile.c_str(), "ab");
        if (file) {
            for (const std::string& line : state.queued) {
                if (std::fprintf(file, "%s\n", line.c_str()) < 0)
                    ok = false;
            }
            ok = std::fclose(file) == 0 && ok;
        } else {
            ok = false;
            e.warnings.push_back(fmt::format("cannot open the staging file {}", state.stagingFile));
        }
        // After any write or close failure the queue is kept whole, and a later Flush appends all
        // of it again.
        if (ok)
            sent = std::exchange(state.queued, {}).size();
    }
    // With no state initialised or nothing queued, Flush returns true with sent 0.
    e.out.integer("sent", static_cast<long long>(sent));
    e.returnsBool(ok);
    trace::record(e);
    return ok;
}

void Sdk::Shutdown()
{
    auto& state = clientState();
    std::lock_guard lock(state.mutex);
    trace::Event e = event("Shutdown");
    // Queued lines are discarded, not written; the trace records how many.
    e.out.integer("discarded", static_cast<long long>(state.queued.size()));
    state.initialised = false;
    state.stagingFile.clear();
    state.maxRecords = 0;
    state.queued.clear();
    trace::record(e);
}

bool Sdk::IsInitialized()
{
    auto& state = clientState();
    std::lock_guard lock(state.mutex);
    return state.initialised;
}

} // namespace sensors_analytics
