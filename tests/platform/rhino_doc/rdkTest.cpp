// RDK contents as the material conversion reads them, and the file and path rules of textures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "rhino/sdk.h"
#include "sceneFixture.h"

using namespace rhino_standin;
using Usage = CRhRdkMaterial::ChildSlotUsage;

namespace {

// Maps a material table index to its RDK content through the document's instance id; yields null
// when no content is found or it is not a material.
const CRhRdkMaterial* materialOf(const CRhinoDoc& doc, int index) {
  return dynamic_cast<const CRhRdkMaterial*>(
      RhRdkFindContentInstance(doc, RhRdkMaterialInstanceId(doc, doc.m_material_table[index])));
}

TEST(RdkMaterials, TableEntriesAndTheDefaultMaterialLeadToTheirContents) {
  SmallScene s = makeSmallScene();
  const CRhinoDoc& doc = *s.doc;
  const CRhRdkMaterial* brick = materialOf(doc, s.brick);
  ASSERT_NE(brick, nullptr);
  EXPECT_EQ(utf8(brick->DisplayName()), "Brick");
  EXPECT_NE(dynamic_cast<const CRhRdkBasicMaterial*>(brick), nullptr);
  EXPECT_NE(dynamic_cast<const CRhRdkPhysicallyBasedMaterial*>(materialOf(doc, s.steel)), nullptr);

  const ON_Material& plainDefault = doc.m_material_table.DefaultMaterial();
  EXPECT_EQ(RhRdkMaterialInstanceId(doc, plainDefault), uuidDefaultMaterialInstance);
  // Index -1 returns the default material itself, so the two addresses are equal.
  EXPECT_EQ(&doc.m_material_table[-1], &plainDefault);
  const auto* fallback = dynamic_cast<const CRhRdkMaterial*>(RhRdkFindContentInstance(doc, uuidDefaultMaterialInstance));
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->InstanceId(), uuidDefaultMaterialInstance);
  EXPECT_EQ(CRhRdkDocument::Get(doc)->Contents().Find(brick->InstanceId(), false), brick);

  // A material the document does not know has no instance id.
  ON_Material stranger;
  // Id and index are set but the document never added this material, so its instance id is nil.
  stranger.SetId(ON_UuidFromString("01234567-89AB-CDEF-0123-456789ABCDEF"));
  stranger.SetIndex(0);
  EXPECT_TRUE(ON_UuidIsNil(RhRdkMaterialInstanceId(doc, stranger)));

  // Without a default material, the default instance id finds no content at all.
  DocumentBuilder bare;
  bare.withoutDefaultMaterial();
  auto empty = bare.finish();
  EXPECT_EQ(RhRdkFindContentInstance(*empty, uuidDefaultMaterialInstance), nullptr);
}

TEST(RdkMaterials, ObjectsRenderWithTheMaterialTheirSourceNames) {
  SmallScene s = makeSmallScene();
  CRhinoDoc& doc = *s.doc;
  // Looks up the object's RDK material for the default renderer, optionally per component; "none"
  // stands for no material.
  const auto name = [&](const ON_UUID& id, ON_COMPONENT_INDEX ci = ON_COMPONENT_INDEX()) {
    const CRhRdkMaterial* m = doc.LookupObject(id)->ObjectRdkMaterial(ci, RhinoDefaultRendererId());
    return m ? utf8(m->DisplayName()) : std::string("none");
  };
  EXPECT_EQ(name(s.wall), "Brick") << "from its layer";
  EXPECT_EQ(name(s.pane), "Glass") << "from the object";
  // A layer holding the default material yields no RDK material, so the lambda returns "none".
  EXPECT_EQ(name(s.door), "none") << "its layer has the default material";
  EXPECT_EQ(utf8(doc.m_layer_table[s.walls].LayerRdkMaterial()->DisplayName()), "Brick");
  EXPECT_EQ(doc.m_layer_table[s.doors].LayerRdkMaterial(), nullptr);

  DocumentBuilder b;
  const int red = b.addMaterial({.name = L"Red"});
  const int blue = b.addMaterial({.name = L"Blue"});
  // The object uses Red as a whole and maps component index 2 to Blue.
  const CRhinoObject& o = b.addObject({.name = L"Two",
                                       .material = red,
                                       .materialSource = ON::material_from_object,
                                       .subMaterials = {{2, blue}}});
  EXPECT_TRUE(o.HasSubobjectMaterials());
  ON_SimpleArray<ON_COMPONENT_INDEX> components;
  // Exactly one sub-object component has its own material.
  ASSERT_EQ(o.GetSubObjectMaterialComponents(components), 1);
  EXPECT_EQ(components[0].m_index, 2);
  EXPECT_EQ(utf8(o.ObjectRdkMaterial(components[0], RhinoDefaultRendererId())->DisplayName()), "Blue");
  // The default component index falls back to the object's own material.
  EXPECT_EQ(utf8(o.ObjectRdkMaterial(ON_COMPONENT_INDEX(), RhinoDefaultRendererId())->DisplayName()), "Red");
}

// A material spec and the three classifications the RDK material must report for it.
struct SmellCase {
  const char* name;
  MaterialSpec spec;
  bool gem, glass, metal;
};

class Smells : public ::testing::TestWithParam<SmellCase> {};

TEST_P(Smells, FollowThePlainForm) {
  DocumentBuilder b;
  const int index = b.addMaterial(GetParam().spec);
  const CRhRdkMaterial* m = materialOf(b.document(), index);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->SmellsLikeGem(), GetParam().gem);
  EXPECT_EQ(m->SmellsLikeGlass(), GetParam().glass);
  EXPECT_EQ(m->SmellsLikeMetal(), GetParam().metal);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Smells,
    ::testing::Values(
        SmellCase{"window", {.name = L"W", .kind = MaterialKind::basic, .transparency = 0.9, .ior = 1.5}, false, true, false},
        SmellCase{"diamond", {.name = L"D", .kind = MaterialKind::plain, .transparency = 0.95, .ior = 2.42}, true, false, false},
        SmellCase{"chrome", {.name = L"C", .kind = MaterialKind::basic, .reflectivity = 0.9}, false, false, true},
        SmellCase{"paint", {.name = L"P", .kind = MaterialKind::plain, .reflectivity = 0.1}, false, false, false},
        SmellCase{"pbr_metal", {.name = L"M", .kind = MaterialKind::pbr, .metallic = 1.0}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RdkMaterials, PlainFormsCarryKindTexturesAndChannels) {
  DocumentBuilder b;
  // A PBR material with a base colour, a roughness and two textures, one switched off with amount
  // 40, checked on both the plain form and the channel info.
  MaterialSpec spec{.name = L"Floor", .kind = MaterialKind::pbr, .base = ON_4fColor(0.5f, 0.25f, 1.0f), .roughness = 0.3};
  spec.textures.push_back({.usage = Usage::Diffuse, .file = L"wood.png", .useAlphaChannel = true});
  spec.textures.push_back({.usage = Usage::PbrRoughness, .file = L"rough.png", .on = false, .amount = 40});
  const CRhRdkMaterial* m = materialOf(b.document(), b.addMaterial(spec));
  ASSERT_NE(m, nullptr);
  // Converted with texture generation disallowed; the plain material keeps the PBR values, texture
  // files, on flags and the alpha setting.
  const ON_Material plain = m->ToOnMaterial(CRhRdkTexture::TextureGeneration::Disallow, -1, nullptr);
  ASSERT_NE(plain.PhysicallyBased(), nullptr);
  EXPECT_FLOAT_EQ(plain.PhysicallyBased()->BaseColor().Green(), 0.25f);
  EXPECT_DOUBLE_EQ(plain.PhysicallyBased()->Roughness(), 0.3);
  EXPECT_TRUE(plain.UseDiffuseTextureAlphaForObjectTransparencyTexture());

  // Finds the roughness texture by type; a negative index means it is absent.
  const int rough = plain.FindTexture(nullptr, ON_Texture::TYPE::pbr_roughness_texture, -1);
  ASSERT_GE(rough, 0);
  EXPECT_FALSE(plain.m_textures[rough].m_bOn);
  EXPECT_EQ(utf8(plain.m_textures[rough].m_image_file_reference.FullPath()), "rough.png");

  CRhRdkContent::TextureChannelInfo info;
  EXPECT_TRUE(m->GetTextureChannelInfo(Usage::PbrRoughness, info));
  EXPECT_FALSE(info.m_bOn);
  EXPECT_EQ(info.m_dAmount, 40.0);
  // A channel with no texture reports false and returns no texture.
  EXPECT_FALSE(m->GetTextureChannelInfo(Usage::Bump, info));
  EXPECT_EQ(m->GetTextureForUsage(Usage::Bump), nullptr);

  const auto* diffuse = dynamic_cast<const CRhRdkTexture*>(m->GetTextureForUsage(Usage::Diffuse));
  ASSERT_NE(diffuse, nullptr);
  // The alpha field exists only on the diffuse texture that asked for it; the roughness texture
  // has no such field.
  const CRhRdkContentField* alpha = diffuse->Fields().FindField(L"use-alpha-channel");
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->Value().AsBool());
  EXPECT_EQ(m->GetTextureForUsage(Usage::PbrRoughness)->Fields().FindField(L"use-alpha-channel"), nullptr);

  EXPECT_EQ(CRhRdkMaterial::TextureTypeFromUsage(Usage::Transparency), ON_Texture::TYPE::transparency_texture);
  EXPECT_EQ(CRhRdkMaterial::TextureTypeFromUsage(Usage::PbrAlpha), ON_Texture::TYPE::pbr_alpha_texture);
  // A usage value outside the known set maps to no_texture_type.
  EXPECT_EQ(CRhRdkMaterial::TextureTypeFromUsage(static_cast<Usage>(0x10000000)), ON_Texture::TYPE::no_texture_type);
}

TEST(RdkTextures, SimulationGivesFileAndAPlacementThatDecomposesBack) {
  CRhRdkTexture texture;
  texture.setFilename(L"C:\\maps\\tile.png");
  // Repeat (2, 3), offset (0.25, 0.5) and a rotation of 90 degrees.
  texture.setPlacement({2.0, 3.0}, {0.25, 0.5}, 90.0);
  CRhRdkSimulatedTexture simulated(nullptr);
  texture.SimulateTexture(simulated, CRhRdkTexture::TextureGeneration::Disallow, -1, nullptr);
  EXPECT_EQ(utf8(simulated.Filename()), "C:\\maps\\tile.png");
  const ON_Xform& m = simulated.LocalMappingTransform();
  // Repeat is the length of each of the first two rows' leading pair; the angle their direction.
  EXPECT_NEAR(std::hypot(m[0][0], m[0][1]), 2.0, 1e-12);
  EXPECT_NEAR(std::hypot(m[1][0], m[1][1]), 3.0, 1e-12);
  // With repeat 2 on the first row, m[0][0] is 2 times the cosine of the angle, about 0 here, so
  // dividing by 2 and taking acos gives back 90 degrees.
  EXPECT_NEAR(std::acos(m[0][0] / 2.0) * 180.0 / ON_PI, 90.0, 1e-9);
  // Removing repeat and rotation about (0.5, -0.5) leaves the offset.
  const ON_Xform sr = ON_Xform::DiagonalTransformation(2.0, 3.0, 1.0) *
                      ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint(0.5, -0.5, 0));
  // Subtracting the translation of the scale and rotation part leaves exactly the offsets 0.25 and
  // 0.5.
  EXPECT_NEAR(m[0][3] - sr[0][3], 0.25, 1e-12);
  EXPECT_NEAR(m[1][3] - sr[1][3], 0.5, 1e-12);

  CRhRdkTexture plain;
  // A tolerance of zero: with no placement every entry must equal the identity exactly.
  EXPECT_TRUE(plain.LocalMappingTransform().IsIdentity(0.0)) << "no placement is exactly the identity";
}

// Which face was picked shows in the chosen axes and sign of (u, v); for (0.6, 0.1, 0.6), where x
// and z tie, the z face wins, giving (1, 2).
TEST(RdkTextures, WorldBoxMappingPicksTheSideByTheNormal) {
  const ON_3dPoint p(1, 2, 3);
  struct Case {
    ON_3dVector n;
    double u, v;
  } cases[] = {{{0, 0, 1}, 1, 2}, {{0, 0, -1}, -1, 2}, {{0, 1, 0}, -1, 3}, {{0, -1, 0}, 1, 3},
               {{1, 0, 0}, 2, 3}, {{-1, 0, 0}, -2, 3}, {{0.6, 0.1, 0.6}, 1, 2}};
  for (const Case& c : cases) {
    const ON_3dPoint t = CRhRdkTexture::WcsBoxMapping(p, c.n);
    EXPECT_EQ(t.x, c.u) << c.n.x << "," << c.n.y << "," << c.n.z;
    EXPECT_EQ(t.y, c.v) << c.n.x << "," << c.n.y << "," << c.n.z;
  }
}

TEST(RdkFiles, FindFileLooksBesideTheDocumentForWindowsPaths) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rhino_doc_findfile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "more");
  std::ofstream(dir / "brick.png") << "x";
  std::ofstream(dir / "more" / "stone.jpg") << "x";
  DocumentBuilder b;
  b.setPathName((dir / "house.3dm").wstring());
  auto doc = b.finish();
  ON_wString found;
  // The file name of a Windows path is looked for in the document's folder, so brick.png is found
  // although the given folder does not exist here.
  EXPECT_TRUE(RhRdkFindFile(doc->RuntimeSerialNumber(), L"C:\\old\\textures\\brick.png", found));
  EXPECT_EQ(utf8(found), (dir / "brick.png").string());
  // stone.jpg sits in a subfolder, which is not searched until it is added as a search folder.
  EXPECT_FALSE(RhRdkFindFile(doc->RuntimeSerialNumber(), L"C:\\old\\stone.jpg", found));
  setTextureSearchFolders({(dir / "more").wstring()});
  // A drive path with forward slashes is handled the same way.
  EXPECT_TRUE(RhRdkFindFile(doc->RuntimeSerialNumber(), L"D:/x/stone.jpg", found));
  // The search folders are global, so they are cleared before later lookups and tests.
  setTextureSearchFolders({});
  EXPECT_FALSE(RhRdkFindFile(doc->RuntimeSerialNumber(), L"", found));
  EXPECT_TRUE(CRhinoFileUtilities::FileExists((dir / "brick.png").wstring().c_str()));
  EXPECT_FALSE(CRhinoFileUtilities::FileExists(dir.wstring().c_str())) << "a folder is no file";
  std::filesystem::remove_all(dir);
}

TEST(RdkFiles, WindowsPathRules) {
  struct Case {
    const wchar_t* path;
    const char *name, *folder, *ext, *stem;
  } cases[] = {
      {L"C:\\a\\b.png", "b.png", "C:\\a", ".png", "b"},
      {L"/x/y/model.3dm", "model.3dm", "/x/y", ".3dm", "model"},
      {L"C:/mixed\\dir/tex.JPG", "tex.JPG", "C:/mixed\\dir", ".JPG", "tex"},
      {L"D:\\t\\img.png:Zone.Identifier", "img.png:Zone.Identifier", "D:\\t", ".png", "img"},
      {L"noext", "noext", "", "", "noext"},
      {L"C:\\dir.v2\\file", "file", "C:\\dir.v2", "", "file"},
  };
  for (const Case& c : cases) {
    // fileName keeps everything after the last separator, stream suffix included, while extension
    // and stem stop at the colon; a dot in a folder name is no extension.
    EXPECT_EQ(toUtf8(paths::fileName(c.path)), c.name);
    EXPECT_EQ(toUtf8(paths::folder(c.path)), c.folder);
    EXPECT_EQ(toUtf8(paths::extension(c.path)), c.ext);
    EXPECT_EQ(toUtf8(paths::stem(c.path)), c.stem);
  }
}

}  // namespace
