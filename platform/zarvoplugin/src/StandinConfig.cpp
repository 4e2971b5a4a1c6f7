#include "StandinConfig.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zarvo::standin {
namespace {

using nlohmann::json;

void allowOnly(const json& object, const std::set<std::string>& keys, const std::string& where)
{
    if (!object.is_object())
        throw std::invalid_argument(where + " must be an object");
    for (const auto& [key, value] : object.items()) {
        if (!keys.count(key))
            throw std::invalid_argument("unknown key " + where + "." + key);
    }
}

template <typename T>
T read(const json& object, const std::string& key, const std::string& where)
{
    try {
        return object.at(key).get<T>();
    } catch (const json::exception&) {
        throw std::invalid_argument(where + "." + key + " is missing or has the wrong type");
    }
}

std::optional<std::string> readOptionalText(const json& object, const std::string& key,
                                            const std::string& where)
{
    if (!object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    if (!object.at(key).is_string())
        throw std::invalid_argument(where + "." + key + " must be a text or null");
    return object.at(key).get<std::string>();
}

std::optional<long long> readOptionalInt(const json& object, const std::string& key,
                                         const std::string& where)
{
    if (!object.contains(key))
        return std::nullopt;
    if (!object.at(key).is_number_integer())
        throw std::invalid_argument(where + "." + key + " must be an integer");
    return object.at(key).get<long long>();
}

bool isResult(const json& value)
{
    return value.is_number_integer() || value.is_boolean() || value.is_null();
}

} // namespace

json StandinConfig::defaults()
{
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
      "traceArrays": "digest"
    })");
}

StandinConfig StandinConfig::fromDocument(json document)
{
    StandinConfig config;
    allowOnly(document, {"renderer", "returns", "faults", "traceArrays"}, "config");

    const json& renderer = document.at("renderer");
    allowOnly(renderer,
              {"version", "cid", "logDir", "installed", "launchStatus", "meshSyncStatus",
               "connectStatus", "busyAfterSend", "metadata"},
              "renderer");
    config.version = read<std::string>(renderer, "version", "renderer");
    config.cid = read<std::string>(renderer, "cid", "renderer");
    config.logDir = readOptionalText(renderer, "logDir", "renderer");
    config.installed = read<bool>(renderer, "installed", "renderer");
    config.launchStatus = read<int>(renderer, "launchStatus", "renderer");
    config.meshSyncStatus = read<int>(renderer, "meshSyncStatus", "renderer");
    config.connectStatus = read<int>(renderer, "connectStatus", "renderer");
    config.metadata = readOptionalText(renderer, "metadata", "renderer");
    if (renderer.contains("busyAfterSend")) {
        const json& busy = renderer.at("busyAfterSend");
        allowOnly(busy, {"polls", "ms"}, "renderer.busyAfterSend");
        config.busyPolls = readOptionalInt(busy, "polls", "renderer.busyAfterSend").value_or(0);
        config.busyMs = readOptionalInt(busy, "ms", "renderer.busyAfterSend").value_or(0);
    }

    const json& returns = document.at("returns");
    if (!returns.is_object())
        throw std::invalid_argument("returns must be an object");
    for (const auto& [fn, results] : returns.items()) {
        if (results.is_null())
            continue;
        if (!results.is_array() || results.empty())
            throw std::invalid_argument("returns." + fn + " must be a non-empty array");
        for (const json& result : results) {
            if (!isResult(result))
                throw std::invalid_argument("returns." + fn + " holds a value that is no result");
        }
        config.returns[fn] = results.get<std::vector<json>>();
    }

    const json& faults = document.at("faults");
    if (!faults.is_array())
        throw std::invalid_argument("faults must be an array");
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const std::string where = "faults[" + std::to_string(i) + "]";
        const json& entry = faults[i];
        allowOnly(entry, {"fn", "call", "session", "times", "throw", "what", "ret", "out", "skipWrite"},
                  where);
        FaultRule rule;
        rule.fn = read<std::string>(entry, "fn", where);
        rule.call = readOptionalInt(entry, "call", where);
        rule.session = readOptionalInt(entry, "session", where);
        rule.times = readOptionalInt(entry, "times", where);
        if (entry.contains("throw")) {
            rule.throwKind = read<std::string>(entry, "throw", where);
            if (rule.throwKind != "std" && rule.throwKind != "nonstd")
                throw std::invalid_argument(where + ".throw must be \"std\" or \"nonstd\"");
        }
        if (entry.contains("what"))
            rule.what = read<std::string>(entry, "what", where);
        if (entry.contains("ret")) {
            if (!isResult(entry.at("ret")))
                throw std::invalid_argument(where + ".ret must be an integer or a boolean");
            rule.ret = entry.at("ret");
        }
        if (entry.contains("out")) {
            if (!entry.at("out").is_object())
                throw std::invalid_argument(where + ".out must be an object");
            rule.out = entry.at("out");
        }
        if (entry.contains("skipWrite"))
            rule.skipWrite = read<bool>(entry, "skipWrite", where);
        config.faults.push_back(std::move(rule));
    }

    const auto arrays = read<std::string>(document, "traceArrays", "config");
    if (arrays != "digest" && arrays != "full")
        throw std::invalid_argument("traceArrays must be \"digest\" or \"full\"");
    config.fullArrays = arrays == "full";

    config.document = std::move(document);
    return config;
}

StandinConfig StandinConfig::initial(std::string& problem)
{
    json document = defaults();
    const char* path = std::getenv("ZARVO_STANDIN_CONFIG");
    if (path && *path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            problem = std::string("cannot read the configuration file ") + path;
        } else {
            std::stringstream text;
            text << file.rdbuf();
            try {
                json patched = document;
                patched.merge_patch(json::parse(text.str()));
                return fromDocument(std::move(patched));
            } catch (const std::exception& e) {
                problem = std::string("configuration file ") + path + " ignored: " + e.what();
            }
        }
    }
    return fromDocument(std::move(document));
}

} // namespace zarvo::standin
