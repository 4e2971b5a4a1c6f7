// Usage events as the two sinks receive them, read from the stand-ins' call trace: the support
// library's ReportGA (texts, sorted by key) and the analytics client's Track and Flush (typed).
#include "report/zarvoReporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../sync/syncTestSupport.h"
#include "../../sync_convert/logCapture.h"
#include "report/zarvoGaApi.h"
#include "report/zarvoUsageEvents.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The plug-in file as the build left it; SetUp binds from it, and the load-failure cases swap in
// other plug-in files to change where the binding finds the support library.
const std::string kBuiltPlugInFile = std::string(ZARVO_PLUGIN_DIR) + "/ZarvoTidelink.rhp";
const std::string kRendererCid = "0123456789abcdef0123456789abcdef";

// The trace lines of the two usage sinks since the last take.
std::vector<json> sinkCalls() {
  std::vector<json> calls;
  for (const json& line : sync_test::traceLines())
    if (line.value("lib", "") != "ZarvoPlugin") calls.push_back(line);
  return calls;
}

std::vector<std::string> names(const std::vector<json>& calls) {
  std::vector<std::string> result;
  // Each call becomes "lib.fn", as in "sensors.Track"; at() throws on a missing field, failing the
  // test instead of giving a partial name.
  for (const json& call : calls) result.push_back(call.at("lib").get<std::string>() + "." + call.at("fn").get<std::string>());
  return result;
}

// ReportGA's pairs as a JSON object, after checking they came in key order.
json reportedProperties(const json& call) {
  json object = json::object();
  // Starts empty, so an empty first key fails EXPECT_LT; the check is strict, so a repeated key
  // fails too.
  std::string previous;
  for (const json& pair : call.at("args").at("properties")) {
    const std::string key = pair.at(0);
    EXPECT_LT(previous, key) << "pairs out of key order";
    previous = key;
    object[key] = pair.at(1);
  }
  // A repeated key collapses into one member here, so it would also make the call's own count
  // differ.
  EXPECT_EQ(call.at("args").at("count"), object.size());
  EXPECT_EQ(call.at("args").at("flag"), false);
  return object;
}

class UsageReportTest : public sync_test::SyncTest {
 protected:
  // gaCommonProperties and gaPendingProperties outlive a test, so each test starts with both
  // empty.
  void SetUp() override {
    SyncTest::SetUp();
    useLibraryFrom(kBuiltPlugInFile);
    gaCommonProperties.clear();
    gaPendingProperties.clear();
  }
  void TearDown() override {
    gaCommonProperties.clear();
    gaPendingProperties.clear();
    usage_binding::forgetLibraryForTesting();
    SyncTest::TearDown();
  }
  // The order matters: the plug-in file is set first, then the loaded library is forgotten so the
  // next reporting call binds from that file's location, and last the trace so far is dropped so
  // sinkCalls() starts empty.
  static void useLibraryFrom(const std::string& plugInFile) {
    rhino_standin::setPlugInFile(thePlugIn, common::utf8ToWide(plugInFile));
    usage_binding::forgetLibraryForTesting();
    sync_test::traceLines();
  }
};

TEST_F(UsageReportTest, TheBindingSendsStagedPropertiesOnceInKeyOrder) {
  ASSERT_TRUE(initGa("Rhino"));
  auto calls = sinkCalls();
  // Binding the library makes exactly one sink call, the initialisation with this app id and the
  // client name given.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["fn"], "InitGAWithoutClientID");
  EXPECT_EQ(calls[0]["args"], json::parse(R"({"appId":4,"client":"Rhino"})"));

  // Staged as b, a, c, with b given twice: a, b, c, the last b.
  gaSetEventProperty("S_x", "b", "first");
  gaSetEventProperty("S_x", "a", "1");
  gaSetEventProperty("S_x", "c", "3");
  gaSetEventProperty("S_x", "b", "2");
  gaSetEventProperty("S_other", "k", "v");
  // An empty or null event name sends nothing and keeps what is staged: both S_x and S_other are
  // still pending after these calls.
  gaReportEvent("", false);
  gaReportEvent(nullptr, false);
  EXPECT_TRUE(sinkCalls().empty());
  EXPECT_EQ(gaPendingProperties.size(), 2u);

  // Reporting S_x sends its pairs sorted by key, with the last value for b, then drops only S_x's
  // staging; S_other's stays.
  gaReportEvent("S_x", false);
  calls = sinkCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"]["event"], "S_x");
  EXPECT_EQ(calls[0]["args"]["properties"], json::parse(R"([["a","1"],["b","2"],["c","3"]])"));
  EXPECT_EQ(calls[0]["out"]["sent"], true);
  EXPECT_FALSE(calls[0].contains("warn"));
  EXPECT_EQ(gaPendingProperties.count("S_x"), 0u);
  EXPECT_EQ(gaPendingProperties.count("S_other"), 1u);

  // Nothing left staged: the next report of that name has no properties.
  gaReportEvent("S_x", false);
  calls = sinkCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"]["count"], 0);
  EXPECT_EQ(calls[0]["args"]["properties"], json::array());
  EXPECT_FALSE(calls[0].contains("warn"));
}

TEST_F(UsageReportTest, EventsCarryTheCommonPropertiesUnlessTheyGiveTheKeyThemselves) {
  initGaCommonProperties();
  // Collecting them asks the renderer SDK for the client id and sends nothing.
  EXPECT_TRUE(sinkCalls().empty());
  const std::string dcc = "rhino_" + common::wideToUtf8(RhinoVersion::VersionQuartetString().str());
  EXPECT_EQ(gaCommonProperties, (std::unordered_map<std::string, std::string>{{"dcc_version", dcc},
                                                                              {"platform_type", "linktide"},
                                                                              {"if_live", "true"},
                                                                              {"cid", kRendererCid},
                                                                              {"env", "GLOBAL"},
                                                                              {"sync_version", "1.1.0.0002"}}));
  {
    // The event is sent when the reporter leaves this scope, under its name with an "S_" prefix:
    // "launch" goes out as "S_launch".
    ZarvoReporterGA reporter("launch");
    reporter.addProperty("env", "LOCAL");  // the event's own value wins
    reporter.addProperty("zarvo_version", "2.7.0.0");
    reporter.addProperty("zarvo_version", "9.9.9.9");  // a key added twice keeps the first value
  }
  const auto calls = sinkCalls();
  ASSERT_EQ(names(calls), std::vector<std::string>{"common_utils.ReportGA"});
  EXPECT_EQ(calls[0]["args"]["event"], "S_launch");
  // The six common properties plus the event's own, sorted by key: env is the event's LOCAL over
  // the common GLOBAL, and zarvo_version keeps 2.7.0.0.
  EXPECT_EQ(reportedProperties(calls[0]), (json{{"cid", kRendererCid},
                                               {"dcc_version", dcc},
                                               {"env", "LOCAL"},
                                               {"if_live", "true"},
                                               {"platform_type", "linktide"},
                                               {"sync_version", "1.1.0.0002"},
                                               {"zarvo_version", "2.7.0.0"}}));
}

TEST_F(UsageReportTest, APairGivesTheAnalyticsClientTypedValuesFirstThenTheSupportLibraryTexts) {
  {
    // A pair reports to both sinks when it leaves the scope: Track then Flush to the analytics
    // client, then ReportGA to the support library.
    ZarvoReporterPair reporter("statistics");
    // 4000000000 lies past the signed 32-bit range and must come through unchanged in both sinks;
    // -12 checks a negative 64-bit value.
    reporter.addUIntProperty("mesh_number", 4000000000u)
        .addInt64Property("duration", -12)
        .addListProperty("map_format", {})
        .addListProperty("dcclight_type", {"a", "b"})
        .addTextProperty("material_uv_channel", "")
        .addBoolProperty("if_select", true);
    // The expected Track properties hold dcclight_type, set here on the analytics client's own
    // properties, but no map_format.
    reporter.sensor().properties.SetList("dcclight_type", {"a", "b"});
  }
  const auto calls = sinkCalls();
  ASSERT_EQ(names(calls), (std::vector<std::string>{"sensors.Track", "sensors.Flush", "common_utils.ReportGA"}));
  EXPECT_EQ(calls[0]["args"]["event"], "S_statistics");
  EXPECT_EQ(calls[0]["args"]["properties"], json::parse(R"({"mesh_number":4000000000,"duration":-12,
      "material_uv_channel":"","if_select":true,"dcclight_type":["a","b"]})"));
  EXPECT_EQ(calls[2]["args"]["event"], "S_statistics");
  // In the texts every value is a string: lists as "[a,b]" and "[]", the bool as "true", numbers
  // in decimal, and the empty text kept empty.
  EXPECT_EQ(reportedProperties(calls[2]), (json{{"dcclight_type", "[a,b]"},
                                               {"duration", "-12"},
                                               {"if_select", "true"},
                                               {"map_format", "[]"},
                                               {"material_uv_channel", ""},
                                               {"mesh_number", "4000000000"}}));
}

TEST_F(UsageReportTest, SessionEventsReachBothSinksAndTheRendererVersionOnlyTheSupportLibrary) {
  // zarvo_version reaches ReportGA but is absent from the Track properties below; each event makes
  // its own Track, Flush and ReportGA in turn.
  reportSessionUsage(ZarvoUsageEvent{"start", {{"zarvo_version", "2.7.0.0"}, {"operation", "sync"}}, {{"duration", 35}}});
  reportSessionUsage(ZarvoUsageEvent{"sync_light", {}, {{"value_number", 6}}});
  const auto calls = sinkCalls();
  ASSERT_EQ(names(calls), (std::vector<std::string>{"sensors.Track", "sensors.Flush", "common_utils.ReportGA",
                                                    "sensors.Track", "sensors.Flush", "common_utils.ReportGA"}));
  EXPECT_EQ(calls[0]["args"]["properties"], json::parse(R"({"operation":"sync","duration":35})"));
  EXPECT_EQ(reportedProperties(calls[2]),
            (json{{"duration", "35"}, {"operation", "sync"}, {"zarvo_version", "2.7.0.0"}}));
  EXPECT_EQ(calls[3]["args"]["event"], "S_sync_light");
  EXPECT_EQ(calls[3]["args"]["properties"], json::parse(R"({"value_number":6})"));
  // An event with no texts still reaches both sinks: its 6 goes to Track as a number and to
  // ReportGA as the text "6".
  EXPECT_EQ(reportedProperties(calls[5]), (json{{"value_number", "6"}}));
}

TEST_F(UsageReportTest, AMissingLibraryOrExportTurnsReportingOffWithOneWarning) {
  // Two ways the support library can be unusable, each with the warning text it must log: no
  // library beside the plug-in file, and a library without the ReportGA export.
  const struct {
    const char* name;
    std::string plugInFile;
    const char* warning;
  } cases[] = {
      {"library missing", (root / "empty" / "ZarvoTidelink.rhp").string(), "Failed to load common_utils.dll"},
      {"ReportGA missing", std::string(ZARVO_BINARY_DIR) + "/testdata/common_utils_no_report/ZarvoTidelink.rhp",
       "does not export ReportGA; usage reporting is off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useLibraryFrom(c.plugInFile);
    LogCapture log;
    EXPECT_FALSE(initGa("Rhino"));
    EXPECT_NO_THROW(initGaCommonProperties());
    EXPECT_NO_THROW({
      ZarvoReporterGA launch("launch");
      launch.addProperty("zarvo_version", "2.7.0.0");
    });
    EXPECT_NO_THROW(reportSessionUsage(ZarvoUsageEvent{"sync_view", {{"operation", "sync"}}, {}}));
    // The analytics client is a sink of its own and still hears the pair's event.
    EXPECT_EQ(names(sinkCalls()), (std::vector<std::string>{"sensors.Track", "sensors.Flush"}));
    EXPECT_TRUE(gaPendingProperties.empty());
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr(c.warning));
    // find and rfind agree only when "[warning]" appears at most once, so with the check above the
    // calls of this case log their warning a single time rather than once per call.
    EXPECT_EQ(text.find("[warning]"), text.rfind("[warning]")) << text;
  }
}

}  // namespace
