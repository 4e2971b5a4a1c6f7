#pragma once

#include <map>
#include <optional>
#include <string>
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

    static nlohmann::json defaults();
    // Checks and reads a merged document; throws std::invalid_argument naming the bad key.
    static StandinConfig fromDocument(nlohmann::json document);
    // Defaults merged with the file ZARVO_STANDIN_CONFIG names; a file that cannot be read
    // leaves the defaults and its problem in `problem`.
    static StandinConfig initial(std::string& problem);
};

} // namespace zarvo::standin
