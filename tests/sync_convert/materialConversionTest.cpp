// Converting host materials into the renderer's material records: the three kinds, their
// thresholds and look rules, texture slots and placements, keys, and the shared pieces.

#include "common/zarvoMaterialConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "convertFixture.h"
#include "logCapture.h"

using rhino_standin::MaterialKind;
using rhino_standin::MaterialSpec;
using rhino_standin::TextureSpec;
using Usage = CRhRdkMaterial::ChildSlotUsage;

namespace {

// The colour cases below expect NaN channels to come out as 00, and infinities to clamp like any
// other out-of-range value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct HexCase {
  ON_4fColor color;
  const wchar_t* text;
};

// The cases expect each channel to be scaled by 255, rounded and clamped to 0..255. For example,
// 0.5 gives 127.5, which becomes 128 (0x80), and 254.4/255 gives 254 (0xFE). Also 1.2 gives FF and
// -1e30 gives 00.
TEST(ColorToHex, AlwaysHashAndSixUpperCaseDigits) {
  const HexCase cases[] = {
      {{0.0f, 0.0f, 0.0f}, L"#000000"},
      {{1.0f, 1.0f, 1.0f}, L"#FFFFFF"},
      {{0.2f, 0.4f, 0.6f}, L"#336699"},
      {{10.0f / 255.0f, 171.0f / 255.0f, 1.0f / 255.0f}, L"#0AAB01"},
      // Half a step rounds away from zero; just below stays.
      {{0.5f, 0.49f / 255.0f, 254.4f / 255.0f}, L"#8000FE"},
      {{1.2f, 1.0f, 0.0f}, L"#FFFF00"},
      {{-0.3f, -1e30f, 0.0f}, L"#000000"},
      {{kNaN, 0.5f, kNaN}, L"#008000"},
      {{kInf, -kInf, 1e30f}, L"#FF00FF"},
  };
  // The streamed channels identify which case failed, since the cases carry no names.
  for (const auto& c : cases)
    EXPECT_EQ(material::colorToHex(c.color), c.text)
        << c.color.Red() << ", " << c.color.Green() << ", " << c.color.Blue();
}

struct PlacementCase {
  const char* name;
  double uRepeat, vRepeat, degrees, uOffset, vOffset;
};

// A placement built as offset × repeat × rotation about (0.5, -0.5) decomposes into its parts.
TEST(DecomposeUvTransform, RecoversRepeatAngleAndOffset) {
  // "half turn" combines a 180-degree rotation with unequal repeats and offsets outside 0..1, and
  // "clockwise rotation" checks that a negative angle keeps its sign.
  const PlacementCase cases[] = {
      {"identity", 1, 1, 0, 0, 0},          {"rotation 90", 1, 1, 90, 0, 0},
      {"repeat and offset", 2, 2, 0, 0.25, 0.5}, {"clockwise rotation", 1, 1, -30, 0, 0},
      {"everything", 2, 3, 30, 0.25, -0.75}, {"half turn", 0.5, 4, 180, 1, 2},
  };
  for (const auto& c : cases) {
    // The rotation pivot is (0.5, -0.5) and not the origin, so the rotation alone adds a
    // translation. The expected offset is still just c.uOffset, which means the decomposition must
    // remove the pivot's part.
    const ON_Xform m = ON_Xform::TranslationTransformation(c.uOffset, c.vOffset, 0) *
                       ON_Xform::DiagonalTransformation(c.uRepeat, c.vRepeat, 1) *
                       ON_Xform::RotationTransformation(c.degrees * ON_PI / 180.0, ON_3dVector::ZAxis,
                                                        ON_3dPoint(0.5, -0.5, 0));
    const material::UvPlacement p = material::decomposeUvTransform(m);
    EXPECT_NEAR(p.uRepeat, c.uRepeat, 1e-12) << c.name;
    EXPECT_NEAR(p.vRepeat, c.vRepeat, 1e-12) << c.name;
    // The angle comes back in degrees and is compared with a looser tolerance than the 1e-12 used
    // for repeats and offsets.
    EXPECT_NEAR(p.angle, c.degrees, 1e-9) << c.name;
    EXPECT_NEAR(p.uOffset, c.uOffset, 1e-12) << c.name;
    EXPECT_NEAR(p.vOffset, c.vOffset, 1e-12) << c.name;
  }
}

// No U direction to read an angle from: the angle is 0 and the offset is the stored one.
TEST(DecomposeUvTransform, ZeroOrVanishingURepeatGivesAngleZeroAndTheStoredOffset) {
  // Squaring these values gives a subnormal double or underflows to zero (1e-170 squared is 0).
  // Whatever length the conversion computes from the U column, each case must still give angle 0
  // and a repeat that is not NaN.
  for (const double u : {0.0, 1e-161, 2.3e-162, 1e-170}) {
    ON_Xform m = ON_Xform::DiagonalTransformation(u, 2.0, 1.0);
    // The offsets are written directly into the translation column, with no translation multiply,
    // and must come back exactly.
    m[0][3] = 0.25;
    m[1][3] = -0.5;
    const material::UvPlacement p = material::decomposeUvTransform(m);
    EXPECT_EQ(p.angle, 0.0) << u;
    EXPECT_EQ(p.uOffset, 0.25) << u;
    EXPECT_EQ(p.vOffset, -0.5) << u;
    EXPECT_EQ(p.vRepeat, 2.0) << u;
    // Only uRepeat's freedom from NaN is checked, because its value for a vanishing column is not
    // pinned down.
    EXPECT_FALSE(std::isnan(p.uRepeat)) << u;
  }
}

// A usage bit and the texture kind expected for it, where nullopt means no record may be made.
struct UsageCase {
  unsigned int usage;
  std::optional<TextureType> type;
};

TEST(TextureRecordForUsage, NineUsagesHaveAKind) {
  // The two bits 0x2 and 0x2000000 both map to OpacityTexture. The five bits with nullopt must
  // return a null record.
  const UsageCase cases[] = {
      {0x1, TextureType::DiffuseTexture},     {0x2, TextureType::OpacityTexture},
      {0x4, TextureType::NormalTexture},      {0x100, TextureType::MetallicTexture},
      {0x200, TextureType::SpecularTexture},  {0x800, TextureType::RoughnessTexture},
      {0x100000, TextureType::EmissiveTexture}, {0x200000, TextureType::AOTexture},
      {0x2000000, TextureType::OpacityTexture}, {0x8, std::nullopt},
      {0x10, std::nullopt},                    {0x400, std::nullopt},
      {0x400000, std::nullopt},                {0x800000, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto record = material::newTextureRecordForUsage(c.usage);
    // ASSERT stops the case before *c.type is read, in case a record appears for a bit whose
    // optional is empty.
    ASSERT_EQ(record != nullptr, c.type.has_value()) << std::hex << c.usage;
    if (record) {
      EXPECT_EQ(record->textureType, *c.type) << std::hex << c.usage;
      EXPECT_FALSE(record->enabled);
      EXPECT_EQ(record->uTiling, 1.0f);
    }
  }
}

TEST(ApplyChannelAmount, PercentStrengthsScaledByTheFloatHundredth) {
  CRhRdkContent::TextureChannelInfo channel;
  channel.m_dAmount = 37.0;
  // The expected value follows the conversion's arithmetic: 0.01f is widened to double, where it
  // is not exactly 0.01, multiplied by 37, then narrowed to float. The comparisons below are
  // exact, so a plain 0.37f would not match.
  const float expected = static_cast<float>(37.0 * static_cast<double>(0.01f));
  ZarvoMaterialRecord record;
  // The usages are, in order, normal, metallic, specular, roughness, ambient occlusion and
  // emission, as mapped in the test above. Emission is the one whose amount goes to light without
  // scaling.
  for (unsigned int usage : {0x4u, 0x100u, 0x200u, 0x800u, 0x200000u, 0x100000u})
    material::applyChannelAmount(usage, channel, record);
  EXPECT_EQ(record.normalStrength, expected);
  EXPECT_EQ(record.metallic, expected);
  EXPECT_EQ(record.specular, expected);
  EXPECT_EQ(record.roughness, expected);
  EXPECT_EQ(record.aoIntensity, expected);
  EXPECT_EQ(record.light, 37.0f);
  // None of the six usages touches materialType, so it keeps the record's 0 until the opacity
  // usage is applied below.
  EXPECT_EQ(record.materialType, 0);
  // A diffuse amount does not scale any strength; it sets the diffuse colour to white, written
  // with a leading hash.
  material::applyChannelAmount(0x1, channel, record);
  EXPECT_EQ(record.diffuseColor, L"#FFFFFF");
  material::applyChannelAmount(0x2000000, channel, record);
  EXPECT_EQ(record.materialType, 6);
}

class MaterialConversion : public ConvertFixture {
 protected:
  // Adds the spec to the active document, then converts the RDK material found at the returned
  // table index into a fresh record.
  ZarvoMaterialRecord convert(const MaterialSpec& spec) {
    const int index = builder().addMaterial(spec);
    ZarvoMaterialRecord record;
    m_exporter->convertMaterial(material(index), record);
    return record;
  }
};

MaterialSpec spec(MaterialKind kind, const wchar_t* name = L"M") {
  MaterialSpec s;
  s.kind = kind;
  s.name = name;
  return s;
}

// The default material is never added to the document. Its diffuse colour keeps the record default
// "FFFFFF" without a hash, unlike converted colours. Its furniture key is "_0000", while its
// material key is "Default Material_" plus the first four characters of its id.
TEST_F(MaterialConversion, DefaultMaterialKeepsTheRecordDefaults) {
  ZarvoMaterialRecord record;
  m_exporter->convertMaterial(*CRhRdkMaterial::Default(), record);
  EXPECT_EQ(record.displayName, L"DefaultMaterial");
  EXPECT_EQ(record.furnitureKey, L"_0000");
  EXPECT_EQ(record.materialId, CRhRdkUuid(uuidDefaultMaterialInstance).String(36).str());
  EXPECT_EQ(record.materialKey, L"Default Material_" + record.materialId.substr(0, 4));
  EXPECT_EQ(record.materialType, 0);
  EXPECT_EQ(record.diffuseColor, L"FFFFFF");
  EXPECT_EQ(record.transparency, 1.0f);
  EXPECT_TRUE(record.textureList.empty());
}

// Each "/" in the name becomes "@" and the id text is upper case. The key is the name, "_", and
// the first four id characters, so 0f8fad5b gives "_0F8F".
TEST_F(MaterialConversion, SlashInTheNameAndTheKeyFromTheIdText) {
  MaterialSpec s = spec(MaterialKind::basic, L"Metals/Brushed/Steel");
  s.id = ON_UuidFromString("0f8fad5b-d9cb-469f-a165-70867728950e");
  const ZarvoMaterialRecord record = convert(s);
  EXPECT_EQ(record.materialId, L"0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(record.displayName, L"Metals@Brushed@Steel");
  EXPECT_EQ(record.materialKey, L"Metals@Brushed@Steel_0F8F");
  EXPECT_EQ(record.furnitureKey, record.materialKey);
}

struct KindCase {
  const char* name;
  MaterialSpec spec;
  int type;
  float transparency;
  const wchar_t* diffuse;
  const wchar_t* emissive;
  bool emissiveOn;
  float specular, metallic, roughness, refraction;
};

std::vector<KindCase> kindCases() {
  std::vector<KindCase> cases;
  // add starts from a spec named "Case", lets the edit lambda change it, and stores it with the
  // record values the case must produce.
  auto add = [&](const char* name, MaterialKind kind, auto&& edit, int type, float transparency, const wchar_t* diffuse,
                 const wchar_t* emissive, bool on, float specular, float metallic, float roughness, float refraction) {
    MaterialSpec s = spec(kind, L"Case");
    edit(s);
    cases.push_back({name, s, type, transparency, diffuse, emissive, on, specular, metallic, roughness, refraction});
  };
  // An opacity of 0.75 becomes transparency 0.25 and type 1, and a specular of 1.5 is capped at 1.
  // The remaining values are copied.
  add("pbr", MaterialKind::pbr, [](MaterialSpec& s) {
        s.base = {0.2f, 0.4f, 0.6f};
        s.metallic = 0.3;
        s.roughness = 0.25;
        s.specular = 1.5;  // capped
        s.opacity = 0.75;
        s.ior = 1.45;
      }, 1, 0.25f, L"#336699", L"#000000", false, 1.0f, 0.3f, 0.25f, 1.45f);
  // For a physically based material, an emission of 0.4/255 per channel rounds to 000000 and
  // leaves the switch off. The untouched fields show the defaults for this kind: white diffuse,
  // specular 0.5, roughness 0.5 and refraction 1.
  add("pbr faint emission", MaterialKind::pbr, [](MaterialSpec& s) {
        s.emission = {0.4f / 255, 0.4f / 255, 0.4f / 255};
        s.metallic = 0.9;  // no look rules for physically based materials
      }, 0, 0.0f, L"#FFFFFF", L"#000000", false, 0.5f, 0.9f, 0.5f, 1.0f);
  // An emission channel above 1 clamps to FF in the hex and turns the switch on.
  add("pbr bright emission", MaterialKind::pbr, [](MaterialSpec& s) { s.emission = {1.2f, 0.0f, 0.0f}; },
      0, 0.0f, L"#FFFFFF", L"#FF0000", true, 0.5f, 0.0f, 0.5f, 1.0f);
  // For basic materials, reflectivity becomes specular and roughness is 0, while the default grey
  // diffuse writes as #808080.
  add("basic", MaterialKind::basic, [](MaterialSpec& s) {
        s.diffuse = {1.0f, 0.5f, 0.0f};
        s.reflectivity = 0.25;
        s.ior = 1.33;
      }, 0, 0.0f, L"#FF8000", L"#000000", false, 0.25f, 0.0f, 0.0f, 1.33f);
  // Unlike the physically based case, a basic emission as faint as 0.001 turns the switch on even
  // though its hex rounds to 000000.
  add("basic faint emission counts", MaterialKind::basic, [](MaterialSpec& s) { s.emission = {0.0f, 0.0f, 0.001f}; },
      0, 0.0f, L"#808080", L"#000000", true, 0.0f, 0.0f, 0.0f, 1.0f);
  // The threshold is 2^-32, about 2.33e-10. A transparency of 1e-12 is still copied but keeps type
  // 0, while 3e-10 is above the threshold and gives type 1.
  add("basic tiny transparency", MaterialKind::basic, [](MaterialSpec& s) { s.transparency = 1e-12; },
      0, 1e-12f, L"#808080", L"#000000", false, 0.0f, 0.0f, 0.0f, 1.0f);
  add("basic transparency above 2^-32", MaterialKind::basic, [](MaterialSpec& s) { s.transparency = 3e-10; },
      1, 3e-10f, L"#808080", L"#000000", false, 0.0f, 0.0f, 0.0f, 1.0f);
  // Both the gem case and the glass case expect the diffuse colour to be taken from the
  // transparency colour, with specular at 0.5. For example, (0.1, 0.2, 0.3) scales to 25.5, 51 and
  // 76.5, which rounds to #1A334D.
  add("basic gem", MaterialKind::basic, [](MaterialSpec& s) {
        s.transparency = 0.8;
        s.ior = 1.8;
        s.transparencyColor = {0.1f, 0.2f, 0.3f};
      }, 1, 0.8f, L"#1A334D", L"#000000", false, 0.5f, 0.0f, 0.0f, 1.8f);
  add("basic glass", MaterialKind::basic, [](MaterialSpec& s) {
        s.transparency = 0.9;
        s.ior = 1.5;
        s.transparencyColor = {0.0f, 1.0f, 0.0f};
      }, 1, 0.9f, L"#00FF00", L"#000000", false, 0.5f, 0.0f, 0.0f, 1.5f);
  // High reflectivity is read as metal: metallic becomes 1, specular becomes 0.5, and the diffuse
  // colour comes from the reflectivity colour (0.8 × 255 = 204 = CC).
  add("basic metal", MaterialKind::basic, [](MaterialSpec& s) {
        s.reflectivity = 0.9;
        s.reflectivityColor = {0.8f, 0.8f, 0.8f};
      }, 0, 0.0f, L"#CCCCCC", L"#000000", false, 0.5f, 1.0f, 0.0f, 1.0f);
  // Plain materials keep roughness 1 in every case. An emission of 1/255 writes as #000100 and
  // turns the switch on.
  add("plain", MaterialKind::plain, [](MaterialSpec& s) {
        s.diffuse = {0.0f, 0.0f, 1.0f};
        s.emission = {0.0f, 1.0f / 255, 0.0f};
        s.reflectivity = 0.3;
        s.ior = 1.2;
      }, 0, 0.0f, L"#0000FF", L"#000100", true, 0.3f, 0.0f, 1.0f, 1.2f);
  // Plain uses a threshold of 1e-4 and drops a transparency below it to 0. Basic, by contrast,
  // copies even 1e-12.
  add("plain transparency below 1e-4", MaterialKind::plain, [](MaterialSpec& s) { s.transparency = 0.00005; },
      0, 0.0f, L"#808080", L"#000000", false, 0.0f, 0.0f, 1.0f, 1.0f);
  add("plain transparency", MaterialKind::plain, [](MaterialSpec& s) { s.transparency = 0.5; },
      1, 0.5f, L"#808080", L"#000000", false, 0.0f, 0.0f, 1.0f, 1.0f);
  add("plain gem", MaterialKind::plain, [](MaterialSpec& s) {
        s.transparency = 0.6;
        s.ior = 2.4;
        s.transparencyColor = {1.0f, 0.0f, 0.0f};
      }, 1, 0.6f, L"#FF0000", L"#000000", false, 0.5f, 0.0f, 1.0f, 2.4f);
  add("plain metal", MaterialKind::plain, [](MaterialSpec& s) {
        s.reflectivity = 0.95;
        s.reflectivityColor = {0.0f, 0.0f, 0.2f};
      }, 0, 0.0f, L"#000033", L"#000000", false, 0.5f, 1.0f, 1.0f, 1.0f);
  return cases;
}

// With no texture slots, every kind sends light 10, whereas a fresh record sends 0. Normal
// strength stays at 0.1.
TEST_F(MaterialConversion, EachKindWithItsThresholdsAndLookRules) {
  for (const auto& c : kindCases()) {
    const ZarvoMaterialRecord r = convert(c.spec);
    EXPECT_EQ(r.materialType, c.type) << c.name;
    EXPECT_FLOAT_EQ(r.transparency, c.transparency) << c.name;
    EXPECT_EQ(r.diffuseColor, c.diffuse) << c.name;
    EXPECT_EQ(r.emissiveColor, c.emissive) << c.name;
    EXPECT_EQ(r.emissiveSwitch, c.emissiveOn) << c.name;
    EXPECT_FLOAT_EQ(r.specular, c.specular) << c.name;
    EXPECT_FLOAT_EQ(r.metallic, c.metallic) << c.name;
    EXPECT_FLOAT_EQ(r.roughness, c.roughness) << c.name;
    EXPECT_FLOAT_EQ(r.refraction, c.refraction) << c.name;
    EXPECT_EQ(r.light, 10.0f) << c.name;
    EXPECT_EQ(r.normalStrength, 0.1f) << c.name;
    EXPECT_EQ(r.displayName, L"Case") << c.name;
    EXPECT_TRUE(r.textureList.empty()) << c.name;
  }
}

// The amount is a percentage, and 100 is the full channel strength.
TextureSpec texture(Usage usage, const wchar_t* file, double amount = 100.0) {
  TextureSpec t;
  t.usage = usage;
  t.file = file;
  t.amount = amount;
  return t;
}

std::vector<TextureType> types(const ZarvoMaterialRecord& r) {
  std::vector<TextureType> out;
  for (const auto& t : r.textureList) out.push_back(t->textureType);
  return out;
}

// The spec lists the alpha slot before the transparency slot, yet the record holds transparency
// first. Slots are therefore read in the converter's usage order, not the order the spec gives
// them.
TEST_F(MaterialConversion, OpacitySlotsMakeTheTypeSixInUsageOrder) {
  MaterialSpec s = spec(MaterialKind::basic);
  s.textures = {texture(Usage::PbrAlpha, L"/t/alpha.png"), texture(Usage::Transparency, L"/t/transparency.png")};
  const ZarvoMaterialRecord r = convert(s);
  EXPECT_EQ(r.materialType, 6);
  ASSERT_THAT(types(r), ::testing::ElementsAre(TextureType::OpacityTexture, TextureType::OpacityTexture));
  EXPECT_EQ(r.textureList[0]->filePath, L"/t/transparency.png");
  EXPECT_EQ(r.textureList[1]->filePath, L"/t/alpha.png");
  for (const auto& t : r.textureList) EXPECT_TRUE(t->enabled);
}

// An emission amount of 100 becomes light 100 without scaling, while the other amounts are scaled
// by the float hundredth. A diffuse amount of 10 still gives a white diffuse. The texture list
// follows usage order, not the spec's order.
TEST_F(MaterialConversion, ChannelAmountsDriveTheStrengths) {
  MaterialSpec s = spec(MaterialKind::basic);
  s.reflectivity = 0.9;  // metal by its look, but the specular slot decides the specular
  s.textures = {texture(Usage::PbrEmission, L"/t/e.png", 100), texture(Usage::Bump, L"/t/n.png", 50),
                texture(Usage::PbrSpecular, L"/t/s.png", 80), texture(Usage::PbrRoughness, L"/t/r.png", 25),
                texture(Usage::PbrAmbientOcclusion, L"/t/ao.png", 70), texture(Usage::Diffuse, L"/t/d.png", 10)};
  const ZarvoMaterialRecord r = convert(s);
  EXPECT_EQ(r.light, 100.0f);
  EXPECT_EQ(r.normalStrength, static_cast<float>(50 * static_cast<double>(0.01f)));
  EXPECT_EQ(r.specular, static_cast<float>(80 * static_cast<double>(0.01f)));
  EXPECT_EQ(r.roughness, static_cast<float>(25 * static_cast<double>(0.01f)));
  EXPECT_EQ(r.aoIntensity, static_cast<float>(70 * static_cast<double>(0.01f)));
  EXPECT_EQ(r.diffuseColor, L"#FFFFFF");
  EXPECT_EQ(r.metallic, 1.0f);
  EXPECT_EQ(r.materialType, 0);
  EXPECT_THAT(types(r), ::testing::ElementsAre(TextureType::DiffuseTexture, TextureType::NormalTexture,
                                              TextureType::SpecularTexture, TextureType::RoughnessTexture,
                                              TextureType::EmissiveTexture, TextureType::AOTexture));
}

// The diffuse slot is switched off and the other four usages are not scanned, so no record is made
// and the diffuse colour keeps the material's blue.
TEST_F(MaterialConversion, SwitchedOffAndUnscannedSlotsGiveNothing) {
  MaterialSpec s = spec(MaterialKind::basic);
  s.diffuse = {0.0f, 0.0f, 1.0f};
  TextureSpec off = texture(Usage::Diffuse, L"/t/d.png");
  off.on = false;
  s.textures = {off, texture(Usage::PbrBaseColor, L"/t/base.png"), texture(Usage::PbrSmudge, L"/t/smudge.png"),
                texture(Usage::Environment, L"/t/env.png"), texture(Usage::PbrSheen, L"/t/sheen.png")};
  const ZarvoMaterialRecord r = convert(s);
  EXPECT_TRUE(r.textureList.empty());
  EXPECT_EQ(r.diffuseColor, L"#0000FF");
}

// The diffuse slot's alpha flag alone decides between type 6 and type 0.
TEST_F(MaterialConversion, DiffuseAlphaMakesTheTypeSixOnlyWhenUsed) {
  for (const bool useAlpha : {true, false}) {
    MaterialSpec s = spec(MaterialKind::pbr, useAlpha ? L"WithAlpha" : L"WithoutAlpha");
    TextureSpec diffuse = texture(Usage::Diffuse, L"/t/leaf.png");
    diffuse.useAlphaChannel = useAlpha;
    s.textures = {diffuse};
    const ZarvoMaterialRecord r = convert(s);
    ASSERT_EQ(r.textureList.size(), 1u);
    EXPECT_EQ(r.textureList[0]->useAlpha, useAlpha);
    EXPECT_EQ(r.materialType, useAlpha ? 6 : 0);
  }
}

// The placed slot negates both the rotation (30 becomes -30) and the V offset (0.5 becomes -0.5).
// The bump slot has no placement and keeps the defaults with localUv off.
TEST_F(MaterialConversion, RdkTexturePlacementIsAlwaysWrittenAndRecordedAsFeatures) {
  MaterialSpec s = spec(MaterialKind::basic);
  TextureSpec placed = texture(Usage::Diffuse, L"/t/d.png");
  placed.repeat = {2.0, 3.0};
  placed.offset = {0.25, 0.5};
  placed.rotationDegrees = 30.0;
  s.textures = {placed, texture(Usage::Bump, L"/t/n.png")};
  const ZarvoMaterialRecord r = convert(s);
  ASSERT_EQ(r.textureList.size(), 2u);
  const ZarvoTextureRecord& d = *r.textureList[0];
  EXPECT_TRUE(d.localUv);
  EXPECT_FALSE(d.uvRepair);
  EXPECT_FLOAT_EQ(d.uTiling, 2.0f);
  EXPECT_FLOAT_EQ(d.vTiling, 3.0f);
  EXPECT_FLOAT_EQ(d.uvAngle, -30.0f);
  EXPECT_FLOAT_EQ(d.xMove, 0.25f);
  EXPECT_FLOAT_EQ(d.yMove, -0.5f);
  const ZarvoTextureRecord& n = *r.textureList[1];
  EXPECT_FALSE(n.localUv);
  EXPECT_EQ(n.uTiling, 1.0f);
  EXPECT_EQ(n.uvAngle, 0.0f);
  EXPECT_EQ(n.xMove, 0.0f);
  // The feature indexes follow the single-change cases below: 0 for tiling, 1 for angle, 2 for
  // move.
  EXPECT_THAT(m_exporter->textureFeatures(), ::testing::ElementsAre(0, 1, 2));
}

// This builds the material from an ON_Material instead of RDK slots. The unplaced diffuse keeps
// its defaults and the switched-off bump texture is dropped. The transparency texture's
// translation (0.5, 0.25) and scale 4 become tiling 4, xMove 0.5 and yMove -0.25. Using the
// diffuse alpha sets useAlpha and type 6.
TEST_F(MaterialConversion, PlainFormTexturesKeepTheirDefaultsWhenNotPlaced) {
  ON_Material plain;
  ON_Texture unplaced;
  unplaced.m_type = ON_Texture::TYPE::bitmap_texture;
  unplaced.m_image_file_reference.SetFullPath(L"/t/d.png");
  plain.AddTexture(unplaced);
  ON_Texture placed;
  placed.m_type = ON_Texture::TYPE::transparency_texture;
  placed.m_image_file_reference.SetFullPath(L"/t/o.png");
  placed.m_uvw = ON_Xform::TranslationTransformation(0.5, 0.25, 0) * ON_Xform::DiagonalTransformation(4, 4, 1);
  plain.AddTexture(placed);
  ON_Texture off;
  off.m_type = ON_Texture::TYPE::bump_texture;
  off.m_image_file_reference.SetFullPath(L"/t/n.png");
  off.m_bOn = false;
  plain.AddTexture(off);
  plain.SetUseDiffuseTextureAlphaForObjectTransparencyTexture(true);
  CRhRdkPlainMaterial material(plain);
  material.setDisplayName(L"Plain");
  material.setInstanceId(ON_UuidFromString("11111111-2222-3333-4444-555555555555"));

  doc();
  ZarvoMaterialRecord r;
  m_exporter->convertMaterial(material, r);
  ASSERT_THAT(types(r), ::testing::ElementsAre(TextureType::DiffuseTexture, TextureType::OpacityTexture));
  const ZarvoTextureRecord& d = *r.textureList[0];
  EXPECT_FALSE(d.localUv);
  EXPECT_EQ(d.uTiling, 1.0f);
  EXPECT_EQ(d.xMove, 0.0f);
  EXPECT_TRUE(d.useAlpha);
  EXPECT_EQ(d.filePath, L"/t/d.png");
  const ZarvoTextureRecord& o = *r.textureList[1];
  EXPECT_TRUE(o.localUv);
  EXPECT_FLOAT_EQ(o.uTiling, 4.0f);
  EXPECT_FLOAT_EQ(o.xMove, 0.5f);
  EXPECT_FLOAT_EQ(o.yMove, -0.25f);
  EXPECT_EQ(r.materialType, 6);
  EXPECT_EQ(r.diffuseColor, L"#FFFFFF");
}

// The stored path points to a folder that does not exist. The conversion is expected to find the
// same file name in "house_maps" beside the document. Using the process id in the folder name
// keeps parallel runs apart.
TEST_F(MaterialConversion, TextureFileIsLookedForBesideTheDocument) {
  const auto folder = std::filesystem::temp_directory_path() / ("zarvo-convert-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "house_maps");
  std::ofstream(folder / "house_maps" / "brick.png") << "png";
  builder().setPathName((folder / "house.3dm").wstring());
  MaterialSpec s = spec(MaterialKind::basic);
  s.textures = {texture(Usage::Diffuse, L"C:\\Projects\\old\\brick.png")};
  const ZarvoMaterialRecord r = convert(s);
  // The folder is removed before any ASSERT, because a failing ASSERT returns from the test and
  // would leave it behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(r.textureList.size(), 1u);
  EXPECT_EQ(r.textureList[0]->filePath, (folder / "house_maps" / "brick.png").wstring());
}

struct FeatureCase {
  float uTiling, vTiling, xMove, yMove, uvAngle;
  std::vector<int> features;
};

// A value counts as changed only when it differs from its default by more than about 1.19e-7. So
// 1.0000001f and moves of ±1e-7 are ignored, while 1.0000003f and a yMove of -3e-7 are recorded.
TEST_F(MaterialConversion, TextureFeaturesAboveOneFloatStep) {
  const FeatureCase cases[] = {
      {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, {}},
      {1.0000001f, 1.0f, 1e-7f, 0.0f, -1e-7f, {}},
      {1.0000003f, 1.0f, 0.0f, 0.0f, 0.0f, {0}},
      {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, {0}},
      {1.0f, 1.0f, 0.0f, -3e-7f, 0.0f, {2}},
      {1.0f, 1.0f, 0.0f, 0.0f, 45.0f, {1}},
  };
  for (const auto& c : cases) {
    // A fresh exporter per case keeps one case's features from carrying into the next.
    ZarvoRhMaterialExporter exporter(m_session);
    ZarvoTextureRecord record(TextureType::DiffuseTexture);
    record.uTiling = c.uTiling;
    record.vTiling = c.vTiling;
    record.xMove = c.xMove;
    record.yMove = c.yMove;
    record.uvAngle = c.uvAngle;
    exporter.recordTextureFeatures(record);
    EXPECT_THAT(exporter.textureFeatures(), ::testing::ElementsAreArray(c.features)) << c.uTiling << " " << c.yMove;
  }
}

// Before any export, the lookup logs a warning and returns "_0000", and a null material does the
// same. Each export sends the material again, but the table keeps a single entry, and forgetting
// it brings back "_0000".
TEST_F(MaterialConversion, EveryExportSendsAgainAndTheTableKeepsTheLatest) {
  MaterialSpec s = spec(MaterialKind::basic, L"Brick");
  s.id = ON_UuidFromString("6F96A0B1-0000-4000-8000-000000000001");
  const int index = builder().addMaterial(s);
  const CRhRdkMaterial& brick = material(index);

  {
    LogCapture log;
    EXPECT_EQ(m_exporter->getRdkMtlId(&brick), L"_0000");
    EXPECT_THAT(log.text(), ::testing::HasSubstr("[warning] Missing Material: Brick"));
  }
  EXPECT_EQ(m_exporter->getRdkMtlId(nullptr), L"_0000");

  for (int i = 0; i < 3; ++i) m_exporter->exportMaterial(brick);
  EXPECT_EQ(traceLines("ZarvoResetMaterial").size(), 3u);
  ASSERT_EQ(m_exporter->exportedMaterials().size(), 1u);
  EXPECT_EQ(m_exporter->getRdkMtlId(&brick), L"Brick_6F96");
  const auto sent = zarvo::standin::scene(1);
  ASSERT_TRUE(sent.has_value());
  ASSERT_EQ(sent->materials.size(), 1u);
  EXPECT_EQ(sent->materials[0].key, "Brick_6F96");

  m_exporter->forgetConvertedMaterials();
  EXPECT_EQ(m_exporter->getRdkMtlId(&brick), L"_0000");
}

// A material whose id is in skippedMaterials produces no trace line and no table entry.
TEST_F(MaterialConversion, SkippedMaterialIsNeitherSentNorRemembered) {
  const int index = builder().addMaterial(spec(MaterialKind::basic, L"Skipped"));
  const CRhRdkMaterial& skipped = material(index);
  m_exporter->skippedMaterials().insert(skipped.InstanceId());
  m_exporter->exportMaterial(skipped);
  EXPECT_TRUE(traceLines().empty());
  EXPECT_TRUE(m_exporter->exportedMaterials().empty());
}

}  // namespace
