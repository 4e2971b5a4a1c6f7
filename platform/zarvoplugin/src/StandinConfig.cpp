#include "StandinConfig.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zarvo::standin {
namespace {

using nlohmann::json;

// Every function of the SDK, by the name a trace line gives it.
constexpr std::array<std::string_view, 50> kFunctions = {
    "CreateSession", "DestroySession", "SetSyncMode", "StartLinkZarvoRender", "SetZarvoRenderPath",
    "ZarvoGetRenderVersion", "ZarvoGetCid", "ZarvoGetLogDir", "SetGenMatInstances", "SetModelFilePath",
    "ZarvoSetDccPluginInfo", "ZarvoInitMeshSyncClient", "ZarvoSetSceneSettings", "ZarvoProcessedSyncConnect",
    "DisConnect", "ZarvoGetMetaData", "ZarvoResetEntityProperty", "ZarvoSetEntityStringProperty",
    "ZarvoSetEntityIntProperty", "ZarvoSetEntityFloatProperty", "ZarvoSetEntityFloatArrayProperty",
    "ZarvoSendMetaData", "MaxBeginNode", "MaxEndNode", "MaxAddTriangles", "MaxAddIndexTriangles",
    "MaxDuplicateNode", "MaxDeleteNode", "ZarvoSendRaw", "GetNodeStatics", "ZarvoResetMaterial",
    "ZarvoAddMaterial", "ZarvoSetMaterialType", "ZarvoSetMaterialStringProperty", "ZarvoSetMaterialIntProperty",
    "ZarvoSetMaterialFloatProperty", "ZarvoSetMaterialVersion", "ZarvoClearLights", "ZarvoClearPathElementNames",
    "ZarvoSendLights", "ZarvoSetPathElementName", "ZarvoAddLight", "SendLightsDataXml", "AddScene", "SendScenes",
    "SendCameraTransformFov", "ExportStart", "ExportEnd", "SaveToFile", "ZarvoSaveMaterialToFile"};

// Every checker below reports through this, so callers need to catch only std::invalid_argument;
// fromText and configure put their own source prefix in front of the path.
[[noreturn]] void refuse(const std::string& where, const std::string& why)
{
    throw std::invalid_argument(where + ": " + why);
}

// An empty parent gives the bare key, so top-level fields read "renderer" rather than ".renderer".
std::string member(const std::string& where, const std::string& key)
{
    return where.empty() ? key : where + "." + key;
}

// A misspelt option fails here instead of quietly keeping its default. A non-object also fails, so
// callers can read members afterwards without checking the type again.
void allowOnly(const json& object, const std::set<std::string>& keys, const std::string& where)
{
    if (!object.is_object())
        refuse(where, "expected an object");
    for (const auto& [key, value] : object.items()) {
        if (!keys.count(key))
            refuse(member(where, key), "unknown key");
    }
}

// This checks presence only: a key that is present with null passes, and the checker applied to
// its value decides.
const json& required(const json& object, const std::string& key, const std::string& where)
{
    if (!object.contains(key))
        refuse(member(where, key), "missing");
    return object.at(key);
}

std::string text(const json& value, const std::string& where)
{
    if (!value.is_string())
        refuse(where, "expected a text");
    return value.get<std::string>();
}

bool boolean(const json& value, const std::string& where)
{
    if (!value.is_boolean())
        refuse(where, "expected true or false");
    return value.get<bool>();
}

// A whole number within [low, high]. Read as a plain int, 4294967296 would quietly become 0 and
// 2.5 would become 2: the run would test a status nobody asked for.
long long whole(const json& value, const std::string& where, long long low, long long high)
{
    // Floats such as 2.5, strings and booleans all fail here, before any range is considered.
    if (!value.is_number_integer())
        refuse(where, "expected a whole number, not " + value.dump());
    // nlohmann stores non-negative integers as unsigned, so that branch compares in uint64 against
    // a high clamped at 0, and a negative high admits no unsigned value. For example, 4294967296
    // against INT_MAX fails the first test. The low test casts to long long, which is exact once
    // the value is at most high.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::max(high, 0LL)) &&
                                   static_cast<long long>(value.get<std::uint64_t>()) >= low
                             : value.get<long long>() >= low && value.get<long long>() <= high;
    if (!inRange)
        refuse(where, value.dump() + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    // The range test guarantees the value fits in long long, because high is at most LLONG_MAX.
    return value.get<long long>();
}

int status(const json& value, const std::string& where)
{
    // Checking against the int range first keeps the cast from truncating.
    return static_cast<int>(whole(value, where, INT_MIN, INT_MAX));
}

// merge_patch deletes a key that a patch sets to null, so absence and null must both mean "not
// set". The default null logDir and metadata reach this function as absent.
std::optional<std::string> optionalText(const json& object, const std::string& key, const std::string& where)
{
    if (!object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    if (!object.at(key).is_string())
        refuse(member(where, key), "expected a text or null");
    return object.at(key).get<std::string>();
}

// What a call returns in place of its own result: a whole number an int holds, or a boolean for
// the functions that answer one.
json result(const json& value, const std::string& where)
{
    // Null is returned unchanged; a boolean needs no range check.
    if (value.is_boolean() || value.is_null())
        return value;
    if (!value.is_number_integer())
        refuse(where, "expected a whole number or a boolean, not " + value.dump());
    // This is called only for its range check; the value goes back in its original JSON form, not
    // as a converted int.
    whole(value, where, INT_MIN, INT_MAX);
    return value;
}

std::string function(const json& value, const std::string& where)
{
    const std::string name = text(value, where);
    // This is a linear search over the name table. A typo in "returns" or a fault's "fn" is
    // refused instead of becoming a rule that matches no call.
    if (std::find(kFunctions.begin(), kFunctions.end(), name) == kFunctions.end())
        refuse(where, "\"" + name + "\" is not a function of the SDK");
    return name;
}

std::string withoutTag(std::string what)
{
    // nlohmann messages begin with a tag such as "[json.exception.parse_error.101] ". The text up
    // to and including the first "] " is cut only when the message starts with "[json.", so other
    // text is left whole.
    if (const auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
        what.erase(0, close + 2);
    return what;
}

} // namespace

const std::array<std::string_view, 50>& StandinConfig::functions()
{
    return kFunctions;
}

json StandinConfig::defaults()
{
    // Every key that fromDocument requires is present here, so a patch need name only what it
    // changes.
    return json::parse(R"({
      "renderer": {
        "version": "2.7.0.0",
        "cid": "0123456789abcdef0123456789abcdef",
        "logDir": null,
        "installed": true,
        "launchStatus": 0, "meshSyncStatus": 0, "connectStatus": 0,
        "busyAfterSend": {"polls": 0, "ms": 0},
        "metadata": null
      },
      "returns": {},
      "faults": [],
      "traceArrays": "digest",
      "keepMeshes": false
    })");
}

StandinConfig StandinConfig::fromDocument(json document)
{
    StandinConfig config;
    // The top-level keys are checked before any section is read, so an unknown section fails
    // first.
    allowOnly(document, {"renderer", "returns", "faults", "traceArrays", "keepMeshes"}, "config");

    const json& renderer = required(document, "renderer", "");
    allowOnly(renderer,
              {"version", "cid", "logDir", "installed", "launchStatus", "meshSyncStatus", "connectStatus",
               "busyAfterSend", "metadata"},
              "renderer");
    config.version = text(required(renderer, "version", "renderer"), "renderer.version");
    config.cid = text(required(renderer, "cid", "renderer"), "renderer.cid");
    config.logDir = optionalText(renderer, "logDir", "renderer");
    config.installed = boolean(required(renderer, "installed", "renderer"), "renderer.installed");
    // A table of pointers-to-members reads the three statuses in one loop; each must fit in an
    // int.
    for (const auto& [key, field] : {std::pair{"launchStatus", &StandinConfig::launchStatus},
                                     std::pair{"meshSyncStatus", &StandinConfig::meshSyncStatus},
                                     std::pair{"connectStatus", &StandinConfig::connectStatus}})
        config.*field = status(required(renderer, key, "renderer"), member("renderer", key));
    config.metadata = optionalText(renderer, "metadata", "renderer");
    // busyAfterSend may be null or partial; a missing polls or ms keeps the struct's default of 0.
    if (renderer.contains("busyAfterSend") && !renderer.at("busyAfterSend").is_null()) {
        const json& busy = renderer.at("busyAfterSend");
        const std::string where = "renderer.busyAfterSend";
        allowOnly(busy, {"polls", "ms"}, where);
        if (busy.contains("polls"))
            config.busyPolls = whole(busy.at("polls"), member(where, "polls"), 0, INT_MAX);
        if (busy.contains("ms"))
            config.busyMs = whole(busy.at("ms"), member(where, "ms"), 0, INT_MAX);
    }

    const json& returns = required(document, "returns", "");
    if (!returns.is_object())
        refuse("returns", "expected an object");
    for (const auto& [fn, results] : returns.items()) {
        const std::string where = member("returns", fn);
        // The key is wrapped in a JSON string so that the same name check used for a fault's "fn"
        // applies.
        function(json(fn), where);
        // A null list is skipped, and that function gets no scripted results.
        if (results.is_null())
            continue;
        // An empty array is refused as well as a non-array, so every stored list has at least one
        // element.
        if (!results.is_array() || results.empty())
            refuse(where, "expected a non-empty array of results");
        std::vector<json> list;
        for (std::size_t i = 0; i < results.size(); ++i)
            list.push_back(result(results[i], where + "[" + std::to_string(i) + "]"));
        config.returns[fn] = std::move(list);
    }

    const json& faults = required(document, "faults", "");
    if (!faults.is_array())
        refuse("faults", "expected an array");
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const std::string where = "faults[" + std::to_string(i) + "]";
        const json& entry = faults[i];
        allowOnly(entry, {"fn", "call", "session", "times", "throw", "what", "ret", "out", "skipWrite"}, where);
        FaultRule rule;
        rule.fn = function(required(entry, "fn", where), member(where, "fn"));
        // Calls count from 1; session numbers are 1, 2, ..., 0 for a null handle and -1 for an
        // unknown one.
        if (entry.contains("call"))
            rule.call = whole(entry.at("call"), member(where, "call"), 1, LLONG_MAX);
        if (entry.contains("session"))
            rule.session = whole(entry.at("session"), member(where, "session"), -1, INT_MAX);
        // times accepts 0, unlike call, whose lower bound is 1.
        if (entry.contains("times"))
            rule.times = whole(entry.at("times"), member(where, "times"), 0, LLONG_MAX);
        if (entry.contains("throw")) {
            rule.throwKind = text(entry.at("throw"), member(where, "throw"));
            // An absent "throw" leaves throwKind empty; only the two named kinds are accepted.
            if (rule.throwKind != "std" && rule.throwKind != "nonstd")
                refuse(member(where, "throw"), "expected \"std\" or \"nonstd\"");
        }
        if (entry.contains("what"))
            rule.what = text(entry.at("what"), member(where, "what"));
        if (entry.contains("ret"))
            rule.ret = result(entry.at("ret"), member(where, "ret"));
        // Only the object shape is checked; the members of "out" are stored unexamined.
        if (entry.contains("out")) {
            if (!entry.at("out").is_object())
                refuse(member(where, "out"), "expected an object");
            rule.out = entry.at("out");
        }
        if (entry.contains("skipWrite"))
            rule.skipWrite = boolean(entry.at("skipWrite"), member(where, "skipWrite"));
        // Rules are kept in the order the document lists them.
        config.faults.push_back(std::move(rule));
    }

    const auto arrays = text(required(document, "traceArrays", ""), "traceArrays");
    if (arrays != "digest" && arrays != "full")
        refuse("traceArrays", "expected \"digest\" or \"full\"");
    // Any other value was refused just above, so false here always means "digest".
    config.fullArrays = arrays == "full";
    if (document.contains("keepMeshes"))
        config.keepMeshes = boolean(document.at("keepMeshes"), "keepMeshes");

    // The whole merged document is kept so configure can later patch over it instead of over the
    // defaults.
    config.document = std::move(document);
    return config;
}

StandinConfig StandinConfig::fromText(std::string_view patch, const std::string& source)
{
    // A key the file omits keeps its default. A key it sets to null is removed, and fromDocument
    // then reports it as missing if it is required.
    json document = defaults();
    try {
        document.merge_patch(json::parse(patch.begin(), patch.end()));
    } catch (const json::exception& e) {
        // Parse errors get the source prefix and lose nlohmann's tag, for example "conf.json:
        // syntax error ...".
        throw std::invalid_argument(source + ": " + withoutTag(e.what()));
    }
    try {
        return fromDocument(std::move(document));
    } catch (const std::invalid_argument& e) {
        // Check errors get the same prefix, giving "source: field: reason".
        throw std::invalid_argument(source + ": " + e.what());
    }
}

StandinConfig StandinConfig::initial()
{
    const char* path = std::getenv("ZARVO_STANDIN_CONFIG");
    if (!path || !*path)
        return fromDocument(defaults());
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::invalid_argument(std::string(path) + ": cannot read the file");
    std::stringstream text;
    text << file.rdbuf();
    // Only a hard stream error counts as unreadable. The contents are then parsed and checked with
    // the path as the source.
    if (file.bad())
        throw std::invalid_argument(std::string(path) + ": cannot read the file");
    return fromText(text.str(), path);
}

} // namespace zarvo::standin
