// The material format the renderer receives: sendMaterial's calls, line for line, as the renderer
// SDK stand-in records them.

#include "common/zarvoMaterialRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "standin/trace.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The trace is reset after CreateSession, so the session's own calls are not counted and the
// material calls start at seq 1.
class SendMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    m_session = CreateSession();
    standin::trace::reset();
  }
  void TearDown() override { zarvo::standin::reset(); }

  // Each material call as "fn property=value" (the key checked separately), in call order.
  std::vector<std::string> calls(const std::string& expectedKey) {
    // Checking with EXPECT instead of ASSERT lets every line be checked for the key. Values are
    // dumped as JSON, so strings keep their quotes and floats print exactly as the trace wrote
    // them.
    std::vector<std::string> out;
    for (const auto& text : standin::trace::takeLines()) {
      const auto line = nlohmann::json::parse(text);
      const auto& args = line.at("args");
      EXPECT_EQ(args.at("key"), expectedKey) << text;
      std::string call = line.at("fn").get<std::string>();
      if (args.contains("property")) call += " " + args.at("property").get<std::string>() + "=" + args.at("value").dump();
      if (args.contains("type")) call += " " + args.at("type").dump();
      out.push_back(call);
    }
    return out;
  }

  ZarvoSessionHandle m_session = nullptr;
};

TEST_F(SendMaterial, DefaultRecordSendsTheWholePropertySequence) {
  // Comparing raw text makes field order, spacing and number formatting part of the test. Floats
  // are traced as the double of the float value, so 0.4f prints as 0.4000000059604645.
  material::sendMaterial(m_session, *material::newMaterialRecord());

  const char* k = R"("key":"Default material")";
  // Each expected line has the thread label "ui", handle 1, the key as the first argument, and a
  // return value of 0.
  auto line = [&](int seq, const std::string& fn, const std::string& rest) {
    return R"({"seq":)" + std::to_string(seq) + R"(,"lib":"ZarvoPlugin","fn":")" + fn + R"(","t":"ui","h":1,"args":{)" +
           k + rest + R"(},"ret":0})";
  };
  auto s = [&](int seq, const char* property, const char* value) {
    return line(seq, "ZarvoSetMaterialStringProperty",
                std::string(R"(,"property":")") + property + R"(","value":")" + value + "\"");
  };
  auto i = [&](int seq, const char* property, const char* value) {
    return line(seq, "ZarvoSetMaterialIntProperty", std::string(R"(,"property":")") + property + R"(","value":)" + value);
  };
  auto f = [&](int seq, const char* property, const char* value) {
    return line(seq, "ZarvoSetMaterialFloatProperty", std::string(R"(,"property":")") + property + R"(","value":)" + value);
  };
  // The property names must match exactly, including the trailing space in "Opacity ". By default,
  // Global_UV and MaintainUV send 1, and both the name and the furniture key are empty.
  EXPECT_THAT(standin::trace::takeLines(),
              ElementsAre(line(1, "ZarvoResetMaterial", ""), line(2, "ZarvoAddMaterial", ""),
                          line(3, "ZarvoSetMaterialType", R"(,"type":0)"), s(4, "name", ""),
                          s(5, "Diffuse (Color)", "FFFFFF"), f(6, "Roughness Map (opacity)", "0.4000000059604645"),
                          f(7, "Specular", "0.30000001192092896"), f(8, "Metallic", "0"),
                          f(9, "Normal Map (opacity)", "0.10000000149011612"), f(10, "AOIntensity", "0"),
                          f(11, "Opacity ", "1"), f(12, "Refraction", "1.5199999809265137"),
                          i(13, "EmissiveSwitcher", "0"), i(14, "Global_UV", "1"), f(15, "Light", "0"),
                          s(16, "Emissive Color", "000000"), i(17, "UV_Repair", "0"), i(18, "MaintainUV", "1"),
                          s(19, "KeyForFurniture", "")));
}

// The 19 calls every material sends, for a record whose values are all set away from the defaults.
std::vector<std::string> materialCalls() {
  // These floats are exact in float, so they print short (0.25, not a long expansion). MaintainUV
  // still sends 1 because brick does not set it.
  return {"ZarvoResetMaterial",
          "ZarvoAddMaterial",
          "ZarvoSetMaterialType 6",
          R"(ZarvoSetMaterialStringProperty name="Brick")",
          R"(ZarvoSetMaterialStringProperty Diffuse (Color)="#B04A2F")",
          "ZarvoSetMaterialFloatProperty Roughness Map (opacity)=0.25",
          "ZarvoSetMaterialFloatProperty Specular=0.5",
          "ZarvoSetMaterialFloatProperty Metallic=1",
          "ZarvoSetMaterialFloatProperty Normal Map (opacity)=0.75",
          "ZarvoSetMaterialFloatProperty AOIntensity=0.125",
          "ZarvoSetMaterialFloatProperty Opacity =0.5",
          "ZarvoSetMaterialFloatProperty Refraction=2",
          "ZarvoSetMaterialIntProperty EmissiveSwitcher=1",
          "ZarvoSetMaterialIntProperty Global_UV=0",
          "ZarvoSetMaterialFloatProperty Light=100",
          R"(ZarvoSetMaterialStringProperty Emissive Color="#102030")",
          "ZarvoSetMaterialIntProperty UV_Repair=1",
          "ZarvoSetMaterialIntProperty MaintainUV=1",
          R"(ZarvoSetMaterialStringProperty KeyForFurniture="Brick_6F96")"};
}

// Setting emissiveSwitch to true sends 1 and setting globalUv to false sends 0, so both int
// properties move away from their defaults.
std::unique_ptr<ZarvoMaterialRecord> brick() {
  auto record = material::newMaterialRecord();
  record->materialKey = L"Brick_6F96";
  record->displayName = L"Brick";
  record->furnitureKey = L"Brick_6F96";
  record->materialType = 6;
  record->diffuseColor = L"#B04A2F";
  record->roughness = 0.25f;
  record->specular = 0.5f;
  record->metallic = 1.0f;
  record->normalStrength = 0.75f;
  record->aoIntensity = 0.125f;
  record->transparency = 0.5f;
  record->refraction = 2.0f;
  record->emissiveSwitch = true;
  record->globalUv = false;
  record->light = 100.0f;
  record->emissiveColor = L"#102030";
  record->uvRepair = true;
  return record;
}

ZarvoTextureRecord& addSlot(ZarvoMaterialRecord& record, TextureType type, const wchar_t* file, bool enabled = true) {
  auto& slot = record.textureList.emplace_back(material::newTextureRecord(type));
  slot->filePath = file;
  slot->enabled = enabled;
  return *slot;
}

// The diffuse slot sends its file, its inversion and its four adjustments, then Local_UV_D=1 even
// though the record's localUv is false, then the full placement.
TEST_F(SendMaterial, DiffuseSlotSendsItsAdjustmentsBeforeItsPlacementEvenWhenNotLocal) {
  auto record = brick();
  auto& diffuse = addSlot(*record, TextureType::DiffuseTexture, L"C:\\tex\\brick.png");
  diffuse.inverted = true;
  diffuse.contrast = 1;
  diffuse.hueShift = -2;
  diffuse.saturation = 3;
  diffuse.brightness = 4;
  diffuse.uTiling = 2.0f;
  diffuse.vTiling = 3.0f;
  diffuse.xMove = 0.25f;
  diffuse.yMove = -0.5f;
  diffuse.uvAngle = -90.0f;
  diffuse.uvRepair = true;
  ASSERT_FALSE(diffuse.localUv);

  material::sendMaterial(m_session, *record);

  auto expected = materialCalls();
  for (const char* call : {R"(ZarvoSetMaterialStringProperty Diffuse Map="C:\\tex\\brick.png")",
                           "ZarvoSetMaterialIntProperty IsInverted_D=1", "ZarvoSetMaterialIntProperty Contrast_Tex=1",
                           "ZarvoSetMaterialIntProperty HueShift_Tex=-2", "ZarvoSetMaterialIntProperty Saturation_Tex=3",
                           "ZarvoSetMaterialIntProperty Brightness_Tex=4", "ZarvoSetMaterialIntProperty Local_UV_D=1",
                           "ZarvoSetMaterialIntProperty UV_Repair_D=1", "ZarvoSetMaterialFloatProperty Utiling_D=2",
                           "ZarvoSetMaterialFloatProperty Vtiling_D=3", "ZarvoSetMaterialFloatProperty Xmove_D=0.25",
                           "ZarvoSetMaterialFloatProperty Ymove_D=-0.5", "ZarvoSetMaterialFloatProperty UVAngle_D=-90"})
    expected.push_back(call);
  EXPECT_THAT(calls("Brick_6F96"), ElementsAreArray(expected));
  // The caller's record is not changed by the send.
  EXPECT_FALSE(record->textureList[0]->localUv);
}

struct LetteredSlot {
  TextureType type;
  const char* mapName;
  const char* letter;
};

// Every kind that carries a placement ends its keys in its own letter.
TEST_F(SendMaterial, EachLetteredSlotSendsFileInversionAndFullPlacement) {
  // The suffix can be two letters, as with "EM". Unlike diffuse, these slots send no colour
  // adjustments, only the file, the inversion and the placement.
  const LetteredSlot slots[] = {
      {TextureType::SpecularTexture, "SpecularMap", "S"},   {TextureType::RoughnessTexture, "Roughness Map", "R"},
      {TextureType::MetallicTexture, "MetallicMap", "M"},   {TextureType::NormalTexture, "Normal Map One", "N"},
      {TextureType::AOTexture, "AOMap", "A"},               {TextureType::EmissiveTexture, "EmissiveMask", "EM"},
      {TextureType::OpacityTexture, "OpacityMap", "T"},
  };
  for (const auto& slot : slots) {
    auto record = brick();
    auto& texture = addSlot(*record, slot.type, L"/tex/a.png");
    texture.uTiling = 4.0f;
    texture.yMove = 0.5f;
    material::sendMaterial(m_session, *record);

    const std::string l = slot.letter;
    auto expected = materialCalls();
    expected.insert(expected.end(),
                    {std::string("ZarvoSetMaterialStringProperty ") + slot.mapName + R"(="/tex/a.png")",
                     "ZarvoSetMaterialIntProperty IsInverted_" + l + "=0", "ZarvoSetMaterialIntProperty Local_UV_" + l + "=1",
                     "ZarvoSetMaterialIntProperty UV_Repair_" + l + "=0", "ZarvoSetMaterialFloatProperty Utiling_" + l + "=4",
                     "ZarvoSetMaterialFloatProperty Vtiling_" + l + "=1", "ZarvoSetMaterialFloatProperty Xmove_" + l + "=0",
                     "ZarvoSetMaterialFloatProperty Ymove_" + l + "=0.5",
                     "ZarvoSetMaterialFloatProperty UVAngle_" + l + "=0"});
    EXPECT_THAT(calls("Brick_6F96"), ElementsAreArray(expected)) << slot.mapName;
  }
}

// The video and height slots send their file only. A disabled slot sends an empty file for its map
// name and nothing else. The two opacity slots each send a full block, in list order.
TEST_F(SendMaterial, FileOnlyDisabledAndRepeatedSlotsInListOrder) {
  auto record = brick();
  addSlot(*record, TextureType::VideoTexture, L"/v.mp4");
  addSlot(*record, TextureType::HeightTexture, L"/h.png");
  addSlot(*record, TextureType::DiffuseTexture, L"/ignored.png", false);
  addSlot(*record, TextureType::NormalTexture, L"/ignored.png", false);
  addSlot(*record, TextureType::HeightTexture, L"/ignored.png", false);
  addSlot(*record, TextureType::OpacityTexture, L"/o1.png");
  addSlot(*record, TextureType::OpacityTexture, L"/o2.png");

  material::sendMaterial(m_session, *record);

  auto expected = materialCalls();
  expected.insert(expected.end(), {R"(ZarvoSetMaterialStringProperty VideoTexture="/v.mp4")",
                                   R"(ZarvoSetMaterialStringProperty Height Map="/h.png")",
                                   R"(ZarvoSetMaterialStringProperty Diffuse Map="")",
                                   R"(ZarvoSetMaterialStringProperty Normal Map One="")",
                                   R"(ZarvoSetMaterialStringProperty Height Map="")"});
  for (const char* file : {"/o1.png", "/o2.png"}) {
    expected.insert(expected.end(),
                    {std::string(R"(ZarvoSetMaterialStringProperty OpacityMap=")") + file + "\"",
                     "ZarvoSetMaterialIntProperty IsInverted_T=0", "ZarvoSetMaterialIntProperty Local_UV_T=1",
                     "ZarvoSetMaterialIntProperty UV_Repair_T=0", "ZarvoSetMaterialFloatProperty Utiling_T=1",
                     "ZarvoSetMaterialFloatProperty Vtiling_T=1", "ZarvoSetMaterialFloatProperty Xmove_T=0",
                     "ZarvoSetMaterialFloatProperty Ymove_T=0", "ZarvoSetMaterialFloatProperty UVAngle_T=0"});
  }
  EXPECT_THAT(calls("Brick_6F96"), ElementsAreArray(expected));
}

// Type 12 has no map name. The material calls and the height slot before it are already sent when
// the exception is thrown, and the video slot after it is never reached.
TEST_F(SendMaterial, UnknownSlotTypeThrowsAfterTheSlotsBeforeItAndSendsNothingOfItsOwn) {
  auto record = brick();
  addSlot(*record, TextureType::HeightTexture, L"/h.png");
  addSlot(*record, static_cast<TextureType>(12), L"/x.png");
  addSlot(*record, TextureType::VideoTexture, L"/v.mp4");

  try {
    material::sendMaterial(m_session, *record);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid TextureType 12");
  }
  auto expected = materialCalls();
  expected.push_back(R"(ZarvoSetMaterialStringProperty Height Map="/h.png")");
  EXPECT_THAT(calls("Brick_6F96"), ElementsAreArray(expected));
}

// Both -1 and 10 fall outside the kinds that have names, so both throw.
TEST(TextureType, MapNamesAndErrors) {
  EXPECT_EQ(material::textureMapName(TextureType::DiffuseTexture), L"Diffuse Map");
  EXPECT_EQ(material::textureMapName(TextureType::OpacityTexture), L"OpacityMap");
  EXPECT_THROW(material::textureMapName(static_cast<TextureType>(-1)), std::runtime_error);
  EXPECT_THROW(material::textureMapName(static_cast<TextureType>(10)), std::runtime_error);
}

// Plain and {:s} print the name and {:d} prints the number. A value with no name prints as its
// number even with {:s}, and any other option throws format_error.
TEST(TextureType, FormatterPrintsNamesNumbersAndRejectsOtherFormatOptions) {
  EXPECT_EQ(fmt::format("{}", TextureType::MetallicTexture), "MetallicTexture");
  EXPECT_EQ(fmt::format("{:s}", TextureType::AOTexture), "AOTexture");
  EXPECT_EQ(fmt::format("{:d}", TextureType::MetallicTexture), "3");
  EXPECT_EQ(fmt::format("{}", static_cast<TextureType>(12)), "12");
  EXPECT_EQ(fmt::format("{:s}", static_cast<TextureType>(-4)), "-4");
  for (const char* formatString : {"{:x}", "{:sd}", "{:>10}", "{:ss}"}) {
    try {
      (void)fmt::format(fmt::runtime(formatString), TextureType::MetallicTexture);
      ADD_FAILURE() << formatString << " accepted";
    } catch (const fmt::format_error& e) {
      EXPECT_STREQ(e.what(), "invalid format") << formatString;
    }
  }
}

// The key tables are built on first use; concurrent first users must all see them whole.
TEST(TextureType, MapNamesFromManyThreadsAtOnce) {
  // Each of the eight threads asks for a different type, 0 to 7, and writes only its own entry in
  // seen. Every thread is joined before seen is read.
  std::vector<std::thread> threads;
  std::vector<std::wstring> seen(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { seen[t] = material::textureMapName(static_cast<TextureType>(t)); });
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(seen, ElementsAre(L"Diffuse Map", L"SpecularMap", L"Roughness Map", L"MetallicMap", L"Normal Map One",
                                L"AOMap", L"EmissiveMask", L"VideoTexture"));
}

}  // namespace
