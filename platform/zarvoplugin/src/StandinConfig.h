#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo::standin {

struct FaultRule {
    std::string fn;
    std::optional<long long> call;
    std::optional<long long> session;
    std::optional<long long> times;
    std::string throwKind; // "", "std" or "nonstd"
    std::string what = "injected fault";
    std::optional<nlohmann::json> ret;
    std::optional<nlohmann::json> out;
    bool skipWrite = false;
};

// The configuration in effect: the merged JSON document and its checked, typed form.
struct StandinConfig {
    nlohmann::json document;

    std::string version = "2.7.0.0";
    std::string cid = "0123456789abcdef0123456789abcdef";
    std::optional<std::string> logDir;
    bool installed = true;
    int launchStatus = 0;
    int meshSyncStatus = 0;
    int connectStatus = 0;
    long long busyPolls = 0;
    long long busyMs = 0;
    std::optional<std::string> metadata;
    std::map<std::string, std::vector<nlohmann::json>> returns;
    std::vector<FaultRule> faults;
    bool fullArrays = false;
    // Every session keeps its batches' arrays, not only sessions that write a product file.
    bool keepMeshes = false;

    static nlohmann::json defaults();
    // The SDK's functions, the names faults and scripted results may use.
    static const std::array<std::string_view, 50>& functions();
    // Checks and reads a merged document; throws std::invalid_argument naming the field at fault
    // ("faults[2].call: 0 is out of range (1 to ...)").
    static StandinConfig fromDocument(nlohmann::json document);
    // JSON text merged over the defaults; errors are prefixed with `source` (the file's path).
    static StandinConfig fromText(std::string_view patch, const std::string& source);
    // Defaults merged with the file ZARVO_STANDIN_CONFIG names. A file that cannot be read, parsed
    // or checked throws std::invalid_argument with the file and the field: a run must not go on
    // with a configuration its tester did not write.
    static StandinConfig initial();
};

} // namespace zarvo::standin
