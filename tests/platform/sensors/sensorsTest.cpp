/*
 * Checks the two paths of the analytics client. Before Init, Track and Flush only leave typed
 * trace lines and the events are dropped. After Init, tracked events stay queued until Flush
 * writes them as JSON lines to a staging file. The fixture shuts the client down and resets the
 * trace on both sides of each test, so seq numbers start at 1 and no state carries over between
 * tests.
 */
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sensors_analytics/sensors_analytics_sdk.h"
#include "standin/trace.h"

using ::testing::ElementsAre;
using sensors_analytics::PropertiesNode;
using sensors_analytics::Sdk;

namespace {

class Sensors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shutdown runs first because an earlier test may have left the client initialised.
        Sdk::Shutdown();
        standin::trace::setThreadLabel("ui");
        standin::trace::reset();
        // The process id in the name keeps concurrent runs of this binary from sharing a staging
        // file, and any leftover is removed so the exists() checks start false.
        staging_ = std::filesystem::temp_directory_path() / ("sensors-staging-" + std::to_string(::getpid()) + ".jsonl");
        std::filesystem::remove(staging_);
    }
    void TearDown() override
    {
        Sdk::Shutdown();
        standin::trace::reset();
        std::filesystem::remove(staging_);
    }

    static PropertiesNode statistics()
    {
        // One property of each kind, including a negative 64-bit integer, a float and an empty
        // string, so the trace shows each typed value.
        PropertiesNode properties;
        properties.SetNumber("mesh_number", std::uint32_t{3});
        properties.SetNumber("duration", std::int64_t{-1250});
        properties.SetList("material_uv_edit", {"Repeat", "plane_mapping"});
        properties.SetBool("if_select", true);
        properties.SetNumber("ratio", 0.5f);
        properties.SetString("operation", "first_sync");
        properties.SetString("material_uv_channel", "");
        return properties;
    }

    std::filesystem::path staging_;
};

TEST_F(Sensors, UninitialisedClientDropsEverythingButTracesTypedValues)
{
    ASSERT_FALSE(Sdk::IsInitialized());
    Sdk::Track("S_statistics", statistics());
    // Flush still returns true with nothing to send, and its trace line reports sent 0.
    EXPECT_TRUE(Sdk::Flush());
    EXPECT_FALSE(std::filesystem::exists(staging_));
    EXPECT_THAT(standin::trace::takeLines(), ElementsAre(
        R"({"seq":1,"lib":"sensors","fn":"Track","t":"ui","args":{"event":"S_statistics","properties":{"mesh_number":3,"duration":-1250,"material_uv_edit":["Repeat","plane_mapping"],"if_select":true,"ratio":0.5,"operation":"first_sync","material_uv_channel":""}},"out":{"dropped":true}})",
        R"({"seq":2,"lib":"sensors","fn":"Flush","t":"ui","ret":true,"out":{"sent":0}})"));
}

TEST_F(Sensors, InitialisedClientSendsTrackedEventsAtFlush)
{
    ASSERT_TRUE(Sdk::Init(staging_.string(), "https://example.invalid/sa", "machine-1", false, 100));
    Sdk::Track("S_export", statistics());
    Sdk::Track("S_sync_once");
    EXPECT_FALSE(std::filesystem::exists(staging_)) << "nothing leaves before the flush";
    EXPECT_TRUE(Sdk::Flush());

    std::ifstream file(staging_);
    std::vector<nlohmann::json> sent;
    for (std::string line; std::getline(file, line);)
        sent.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("event"), "S_export");
    EXPECT_EQ(sent[0].at("properties").at("mesh_number"), 3);
    EXPECT_EQ(sent[0].at("properties").at("if_select"), true);
    EXPECT_EQ(sent[1], nlohmann::json::parse(R"({"event":"S_sync_once","properties":{}})"));
    // The last line has seq 4 because Init, both Track calls and Flush each trace one line.
    EXPECT_EQ(standin::trace::takeLines().back(),
              R"({"seq":4,"lib":"sensors","fn":"Flush","t":"ui","ret":true,"out":{"sent":2}})");
}

TEST_F(Sensors, PropertyKeysKeepTheirPlaceAndNumbersTheirKind)
{
    PropertiesNode properties;
    properties.SetString("a", "first");
    properties.SetNumber("b", 1);
    // Setting a key again replaces its value but keeps its first position, ahead of b.
    properties.SetString("a", "second");
    // The largest unsigned 64-bit value comes out as a double, and NaN as the string NaN because
    // JSON has no NaN number.
    properties.SetNumber("big", std::numeric_limits<std::uint64_t>::max());
    properties.SetNumber("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(properties.ToJson(), R"({"a":"second","b":1,"big":1.8446744073709552e+19,"nan":"NaN"})");
    properties.Clear();
    EXPECT_EQ(properties.ToJson(), "{}");
}

} // namespace
