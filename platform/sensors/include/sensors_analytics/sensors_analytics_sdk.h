#pragma once

// The analytics client: typed event properties, Track and Flush. Until Init succeeds the client
// drops everything it is given and sends nothing; the plug-in never initialises it.

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace sensors_analytics {

class PropertiesNode {
public:
    using List = std::vector<std::string>;
    using Value = std::variant<std::string, long long, double, bool, List>;
    struct Entry {
        std::string key;
        Value value;
    };

    void SetString(const std::string& key, const std::string& value);
    void SetString(const std::string& key, const char* value);
    void SetBool(const std::string& key, bool value);
    void SetList(const std::string& key, const List& value);
    // Any arithmetic type but bool: integers are kept as integers (those above the signed
    // 64-bit range as doubles), floating-point values as doubles.
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    void SetNumber(const std::string& key, T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            SetDouble(key, static_cast<double>(value));
        else if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long))
            value > static_cast<T>(INT64_MAX) ? SetDouble(key, static_cast<double>(value))
                                              : SetInteger(key, static_cast<long long>(value));
        else
            SetInteger(key, static_cast<long long>(value));
    }
    void Clear() { entries_.clear(); }

    // In the order first set; setting a key again replaces its value in place.
    const std::vector<Entry>& Entries() const { return entries_; }
    // The properties as a JSON object with typed values.
    std::string ToJson() const;

private:
    void SetInteger(const std::string& key, long long value);
    void SetDouble(const std::string& key, double value);
    void Set(const std::string& key, Value value);

    std::vector<Entry> entries_;
};

class Sdk {
public:
    // Events go to the staging file (one JSON line each) when flushed; the server is never
    // contacted.
    static bool Init(const std::string& stagingFilePath, const std::string& serverUrl,
                     const std::string& distinctId, bool isLoginId, int maxStagingRecordSize);
    static void Track(const std::string& eventName, const PropertiesNode& properties);
    static void Track(const std::string& eventName);
    static bool Flush();
    static void Shutdown();
    static bool IsInitialized();
};

} // namespace sensors_analytics
