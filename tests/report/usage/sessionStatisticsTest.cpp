// The "statistics" event of a session, as the two usage sinks receive it: the renderer's counts,
// the texture features and image formats of the sent materials, the lights of the latest light
// send and the mapping-channel flag.
#include "sync/zarvoRhSessionStatistics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../sync/syncTestSupport.h"
#include "../../sync_convert/logCapture.h"
#include "report/zarvoGaApi.h"
#include "report/zarvoReporter.h"
#include "rhino/rhino_document_builder.h"
#include "sync/zarvoRhMaterialExporter.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using ::testing::HasSubstr;

// SetUp hands this file to the plug-in before every test, so the plug-in sees the build's own
// folder rather than one left by an earlier test.
const std::string kBuiltPlugInFile = std::string(ZARVO_PLUGIN_DIR) + "/ZarvoTidelink.rhp";

// What each sink received for one event.
struct Received {
  ordered_json typed;  // the analytics client's properties, in the order they were set
  json texts;          // the support library's pairs
  // Only the analytics client's Track calls are counted. A ReportGA call replaces texts instead,
  // so if several arrive, only the last one is checked.
  int events = 0;
};

// Each test gets a document builder whose document is made active, plus a session and an exporter
// bound to it. The exporter is made after the session because it takes the session handle.
class SessionStatisticsTest : public sync_test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    rhino_standin::setPlugInFile(thePlugIn, common::utf8ToWide(kBuiltPlugInFile));
    usage_binding::forgetLibraryForTesting();
    // Both property stores are process-wide, so leftovers from an earlier test would otherwise
    // show up among this event's properties.
    gaCommonProperties.clear();
    gaPendingProperties.clear();
    session = CreateSession();
    exporter = std::make_unique<ZarvoRhMaterialExporter>(session);
    rhino_standin::setActiveDoc(&builder.document());
    // The result is thrown away. The call takes the trace lines collected so far, so received()
    // starts from what the test itself causes.
    sync_test::traceLines();
  }
  void TearDown() override {
    // The exporter goes first, while the session and active document it was made with still exist.
    exporter.reset();
    // The builder's document is destroyed with the fixture, so the active-document pointer is
    // cleared before that happens.
    rhino_standin::setActiveDoc(nullptr);
    gaPendingProperties.clear();
    usage_binding::forgetLibraryForTesting();
    SyncTest::TearDown();
  }

  // A material with one texture slot per file, converted and sent as a mesh would have it sent.
  void exportMaterialWith(const std::vector<std::wstring>& files, ON_2dVector repeat = {1.0, 1.0}) {
    rhino_standin::MaterialSpec spec;
    // The counter lives on the fixture, so names stay unique across a test's cases: M1, M2, and so
    // on.
    spec.name = L"M" + std::to_wstring(++materials);
    const CRhRdkMaterial::ChildSlotUsage usages[] = {CRhRdkMaterial::ChildSlotUsage::Diffuse,
                                                     CRhRdkMaterial::ChildSlotUsage::Bump,
                                                     CRhRdkMaterial::ChildSlotUsage::Transparency};
    for (std::size_t i = 0; i < files.size(); ++i) {
      rhino_standin::TextureSpec texture;
      // Slots cycle through the three usages. Four files would get Diffuse, Bump, Transparency,
      // Diffuse.
      texture.usage = usages[i % std::size(usages)];
      texture.file = files[i];
      // Every slot of the material gets the same repeat, so a case's tiling applies to all its
      // maps.
      texture.repeat = repeat;
      spec.textures.push_back(texture);
    }
    CRhinoDoc& doc = builder.document();
    const int index = builder.addMaterial(spec);
    // The table index leads to the RDK content through the material's instance id.
    const auto* content = RhRdkFindContentInstance(doc, doc.MaterialTable()[index].RdkMaterialInstanceId());
    const auto* material = dynamic_cast<const CRhRdkMaterial*>(content);
    // If the content is not an RDK material, ASSERT_NE returns from this function before
    // exportMaterial is reached.
    ASSERT_NE(material, nullptr);
    exporter->exportMaterial(*material);
  }

  static Received received() {
    Received r;
    // takeLines drains the trace, so calling received() twice would give an empty Received the
    // second time.
    for (const auto& line : standin::trace::takeLines()) {
      // ordered_json keeps the properties in the order the Track call set them, which keys() then
      // checks.
      const auto call = ordered_json::parse(line);
      const std::string lib = call.value("lib", "");
      if (lib == "sensors" && call.at("fn") == "Track") {
        EXPECT_EQ(call.at("args").at("event"), "S_statistics");
        r.typed = call.at("args").at("properties");
        ++r.events;
      } else if (lib == "common_utils" && call.at("fn") == "ReportGA") {
        EXPECT_EQ(call.at("args").at("event"), "S_statistics");
        r.texts = json::object();
        // The support library sends properties as [name, value] pairs. They are turned into an
        // object keyed by name, so lookups ignore pair order.
        for (const auto& pair : call.at("args").at("properties")) r.texts[pair.at(0).get<std::string>()] = pair.at(1);
      }
    }
    return r;
  }

  // This yields the keys in insertion order, so two objects can be checked for key order and not
  // only content.
  static std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
  }

  rhino_standin::DocumentBuilder builder;
  ZarvoSessionHandle session = nullptr;
  std::unique_ptr<ZarvoRhMaterialExporter> exporter;
  int materials = 0;
};

TEST_F(SessionStatisticsTest, WhatTheSessionSentReachesBothSinks) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::wstring>> materials;  // texture files, one list per material
    ON_2dVector repeat{1.0, 1.0};
    std::vector<int> features;  // recorded while meshes were sent
    bool multipleChannels = false;
    int lightCount = 0;
    std::vector<int> lightTypes;
    // The JSON is passed to configure as a fault on GetNodeStatics, and its "out" supplies the
    // counts. With nullptr, the renderer is left as reset.
    const char* nodeStatics = nullptr;  // what the renderer answers
    ordered_json typed;
    json texts;
    // This is a substring the log must hold. Without one, the log must hold no "[error]" at all.
    const char* logged = nullptr;
  };
  // The first case shows the byte-order sort: "JPG" comes before "png" because 'J' is 0x4A and 'p'
  // is 0x70. The texts sink gets every value as text: 0 becomes "0" and the list becomes
  // "[JPG,png]", without quotes or spaces. In the last case, feature 8 gives "plane_mapping" and a
  // repeat of 2.0 gives "Repeat". The multiple-channel flag adds "material_uv_channel" with an
  // empty value.
  const std::vector<Case> cases = {
      {"formats sort in byte order, without dots, upper case first",
       {{L"/maps/stone.png"}, {L"C:\\textures\\wood.JPG"}},
       {1.0, 1.0}, {}, false, 0, {}, nullptr,
       ordered_json::parse(R"({"mesh_number":0,"instance_number":0,"material_uv_edit":[],"map_format":["JPG","png"],
                               "light_number":0,"dcclight_type":[]})"),
       json::parse(R"({"mesh_number":"0","instance_number":"0","material_uv_edit":"[]","map_format":"[JPG,png]",
                       "light_number":"0","dcclight_type":"[]"})")},
      {"no extension, a leading or a directory's dot add nothing; a trailing dot one empty format",
       {{L"/maps/plain", L"/maps/.hidden", L"/v1.2/readme"}, {L"/maps/odd.", L"C:shot.tif:stream"}},
       {1.0, 1.0}, {}, false, 0, {}, nullptr,
       ordered_json::parse(R"({"mesh_number":0,"instance_number":0,"material_uv_edit":[],"map_format":["","tif"],
                               "light_number":0,"dcclight_type":[]})"),
       json::parse(R"({"map_format":"[,tif]"})")},
      {"one extension used by two materials is reported once",
       {{L"/a/x.png"}, {L"/b/y.png", L"/b/z.png"}},
       {1.0, 1.0}, {}, false, 0, {}, nullptr,
       ordered_json::parse(R"({"mesh_number":0,"instance_number":0,"material_uv_edit":[],"map_format":["png"],
                               "light_number":0,"dcclight_type":[]})"),
       json::parse(R"({"map_format":"[png]"})")},
      {"lights of types 0 and 3 by name, the renderer's counts as numbers",
       {}, {1.0, 1.0}, {}, false, 2, {0, 3},
       R"({"faults": [{"fn": "GetNodeStatics", "out": {"instances": 4, "meshes": 17}}]})",
       ordered_json::parse(R"({"mesh_number":17,"instance_number":4,"material_uv_edit":[],"map_format":[],
                               "light_number":2,"dcclight_type":["Point","Rectangle"]})"),
       json::parse(R"({"mesh_number":"17","instance_number":"4","light_number":"2",
                       "dcclight_type":"[Point,Rectangle]"})")},
      {"a value that is no light type is logged and named by the empty text",
       {}, {1.0, 1.0}, {}, false, 2, {1, 7}, nullptr,
       ordered_json::parse(R"({"mesh_number":0,"instance_number":0,"material_uv_edit":[],"map_format":[],
                               "light_number":2,"dcclight_type":["Spot",""]})"),
       json::parse(R"({"dcclight_type":"[Spot,]"})"), "[error] Unexpected light type: 7"},
      {"tiling and a planar mapping channel, with several mapping channels seen",
       {{L"/maps/tile.png"}}, {2.0, 1.0}, {8}, true, 0, {}, nullptr,
       ordered_json::parse(R"({"mesh_number":0,"instance_number":0,"material_uv_edit":["Repeat","plane_mapping"],
                               "map_format":["png"],"light_number":0,"dcclight_type":[],"material_uv_channel":""})"),
       json::parse(R"({"material_uv_edit":"[Repeat,plane_mapping]","material_uv_channel":""})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset standin and a new session and exporter, so formats, features
    // and counts do not carry over from the case before.
    zarvo::standin::reset();
    gaPendingProperties.clear();
    session = CreateSession();
    exporter = std::make_unique<ZarvoRhMaterialExporter>(session);
    for (const auto& files : c.materials) exportMaterialWith(files, c.repeat);
    for (const int feature : c.features) exporter->addTextureFeature(feature);
    exporter->setMultipleMappingChannels(c.multipleChannels);
    if (c.nodeStatics != nullptr) configure(c.nodeStatics);
    // This drops the trace lines left by the exports and configure, so received() sees only the
    // report's calls.
    standin::trace::takeLines();

    LogCapture log;
    scenesync::reportSessionStatistics(*exporter, session, c.lightCount, c.lightTypes);

    const Received r = received();
    EXPECT_EQ(r.events, 1);
    EXPECT_EQ(r.typed, c.typed);
    EXPECT_EQ(keys(r.typed), keys(c.typed));  // the order the event was given them
    // Only the keys a case lists are compared by value. The size check below still requires the
    // texts sink to get exactly as many keys as the typed one.
    for (const auto& [key, value] : c.texts.items()) EXPECT_EQ(r.texts.value(key, json()), value) << key;
    EXPECT_EQ(r.texts.size(), c.typed.size());
    if (c.logged != nullptr) EXPECT_THAT(log.text(), HasSubstr(c.logged));
    else EXPECT_EQ(log.text().find("[error]"), std::string::npos) << log.text();
  }
}

// With a null handle the renderer never writes the counts, so both remain at their starting value
// of 0.
TEST_F(SessionStatisticsTest, TheRendererLeavingTheCountsUntouchedReportsZero) {
  // No renderer session behind the handle: the call writes nothing.
  scenesync::reportSessionStatistics(*exporter, nullptr, 0, {});
  const Received r = received();
  EXPECT_EQ(r.typed.at("mesh_number"), 0);
  EXPECT_EQ(r.typed.at("instance_number"), 0);
  EXPECT_EQ(r.texts.at("mesh_number"), "0");
}

// Names run from index 0 to 15. Both 16 and -1 fall outside that range and give the empty text.
TEST(SessionStatisticsNames, TextureFeaturesAndFileFormats) {
  EXPECT_EQ(scenesync::textureFeatureName(0), "Repeat");
  EXPECT_EQ(scenesync::textureFeatureName(6), "Screen");
  EXPECT_EQ(scenesync::textureFeatureName(7), "srfp_mapping");
  EXPECT_EQ(scenesync::textureFeatureName(15), "ocs_mapping");
  EXPECT_EQ(scenesync::textureFeatureName(16), "");
  EXPECT_EQ(scenesync::textureFeatureName(-1), "");

  const struct {
    const wchar_t* path;
    std::optional<std::string> format;
  } cases[] = {
      {L"/a/b.c/name.tar.gz", "gz"}, {L"C:\\a\\wood.JPG", "JPG"}, {L"name.", ""},     {L"name", std::nullopt},
      {L".png", std::nullopt},       {L"/a/.", std::nullopt},      {L"/a/..", std::nullopt},
      {L"/a/b.c/", std::nullopt},    {L"", std::nullopt},          {L"D:x.bmp:thumb", "bmp"},
      {L"/a/\u6728.\u56fe", "\xe5\x9b\xbe"},
  };
  // Only the last dot after the final separator counts, and a ":name" suffix after it is dropped.
  // For example, "D:x.bmp:thumb" gives "bmp" and "/a/b.c/" gives nothing. A trailing dot gives the
  // empty format, no dot gives nullopt, and the wide input comes back as UTF-8.
  for (const auto& c : cases)
    EXPECT_EQ(scenesync::textureFileFormat(c.path), c.format) << common::wideToUtf8(c.path);
}

}  // namespace
