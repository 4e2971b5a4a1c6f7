// Reading scene documents: the sample scene, each part of the format, and bad scenes, which must
// name the file and the field and leave no document behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rhino/sdk.h"
#include "sceneReader.h"

namespace fs = std::filesystem;
using rhino_standin::toUtf8;

namespace {

// The sample scenes and their meshes sit in the "scenes" folder under ZARVO_SOURCE_DIR.
const fs::path kScenes = fs::path(ZARVO_SOURCE_DIR) / "scenes";

// Host names are wide strings; converting them to UTF-8 lets tests compare them with plain
// std::string literals.
std::string utf8(const ON_wString& s) { return toUtf8(s.Array()); }

// A linear scan over the document that returns the first object with a matching name, or nullptr
// when none matches. Uniqueness of names is not checked here.
const CRhinoObject* objectNamed(const CRhinoDoc& doc, const std::string& name) {
  for (int i = 0; i < doc.ObjectCount(); ++i)
    if (utf8(doc.ObjectAt(i)->Name()) == name) return doc.ObjectAt(i);
  return nullptr;
}

const CRhRdkMaterial* rdkMaterial(const CRhinoDoc& doc, const std::string& name) {
  // FindMaterial gives a negative index for an unknown name, and that becomes nullptr below.
  const int index = doc.MaterialTable().FindMaterial(rhino_standin::fromUtf8(name).c_str());
  if (index < 0) return nullptr;
  // The material table entry holds only an RDK instance id. The RDK document's shared content for
  // that id is the material itself, and dynamic_cast yields nullptr if that content is some other
  // kind.
  return dynamic_cast<const CRhRdkMaterial*>(
      doc.RdkDocument().SharedContent(doc.MaterialTable()[index].RdkMaterialInstanceId()).get());
}

// A scene folder of its own for files next to the scene.
class SceneFolder {
 public:
  SceneFolder() {
    // The process id plus a per-process counter keeps folders apart across parallel test processes
    // and across several folders in one test.
    m_dir = fs::temp_directory_path() / ("scene_reader_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
    // "meshes" is made up front because write() does not create directories, and tests write
    // "meshes/..." files.
    fs::create_directories(m_dir / "meshes");
  }
  ~SceneFolder() {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the file is complete before its path is returned and read. A name with a folder part
    // needs that folder to exist already.
    std::ofstream(m_dir / name, std::ios::binary) << text;
    return m_dir / name;
  }
  const fs::path& dir() const { return m_dir; }

 private:
  // Inline static, so the counter needs no definition outside the class.
  static inline int s_count = 0;
  fs::path m_dir;
};

std::unique_ptr<CRhinoDoc> readText(const std::string& json) { return readSceneText(json, "test.json"); }

// Builds one object named "A" with a unit box. The extra text is spliced in before the closing
// brace, so it must begin with a comma, as in box(R"(, "layer": "Wals")").
std::string box(const char* extra = "") {
  return std::string(R"({"name": "A", "box": {"min": [0,0,0], "max": [1,1,1]})") + extra + "}";
}

}  // namespace

TEST(SceneReader, ReadsTheSampleHouse) {
  const std::unique_ptr<CRhinoDoc> doc = readScene(kScenes / "house.json");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(utf8(doc->GetPathName()), "C:\\Users\\demo\\Documents\\Models\\house.3dm");
  // 0.001 meters per unit: the house is modelled in millimeters.
  EXPECT_DOUBLE_EQ(doc->ModelUnits().MetersPerUnit(), 0.001);

  // Layers: a sub-layer, a hidden layer and a sub-layer that its parent hides.
  const CRhinoLayerTable& layers = doc->LayerTable();
  // Looking layer 2's id back up must land on "Doors", whose parent is "Walls".
  const int doors = layers.FindLayerFromId(layers[2].Id());
  EXPECT_EQ(utf8(layers[doors].Name()), "Doors");
  ASSERT_NE(layers[doors].ParentLayer(), nullptr);
  EXPECT_EQ(utf8(layers[doors].ParentLayer()->Name()), "Walls");
  bool sawHidden = false, sawHiddenByParent = false;
  // The flags are gathered over the whole table, so the test does not depend on which indices the
  // hidden layers occupy.
  for (int i = 0; i < layers.LayerCount(); ++i) {
    sawHidden = sawHidden || !layers[i].IsVisible();
    // A layer is hidden by its parent when its own flag says visible but ModelIsVisible says not.
    sawHiddenByParent = sawHiddenByParent || (layers[i].IsVisible() && !layers[i].ModelIsVisible());
  }
  EXPECT_TRUE(sawHidden);
  EXPECT_TRUE(sawHiddenByParent);

  // Textures are files beside the scene, PNG and JPEG, and they exist.
  int textures = 0;
  bool png = false, jpg = false;
  for (const char* name : {"Brick", "Wood", "RoofTiles", "Lawn", "Stone"}) {
    const CRhRdkMaterial* material = rdkMaterial(*doc, name);
    // Each of the five named materials must exist as an RDK material.
    ASSERT_NE(material, nullptr) << name;
    const ON_Material plain = material->ToOnMaterial();
    for (int t = 0; t < plain.m_textures.Count(); ++t) {
      // Every texture path comes back absolute and names an existing file, so paths in the scene
      // are resolved when it is read.
      const fs::path file = utf8(plain.m_textures[t].m_image_file_reference.FullPath());
      EXPECT_TRUE(file.is_absolute()) << file;
      EXPECT_TRUE(fs::exists(file)) << file;
      png = png || file.extension() == ".png";
      jpg = jpg || file.extension() == ".jpg";
      ++textures;
    }
  }
  // At least one texture per material on average, with both a PNG and a JPEG seen somewhere.
  EXPECT_GE(textures, 5);
  EXPECT_TRUE(png);
  EXPECT_TRUE(jpg);

  // Blocks: several references to one, a nested one and a sheared one.
  const CRhinoInstanceDefinitionTable& blocks = doc->InstanceDefinitionTable();
  const int chair = blocks.FindInstanceDefinition(L"Chair");
  const int leg = blocks.FindInstanceDefinition(L"Leg");
  ASSERT_GE(chair, 0);
  ASSERT_GE(leg, 0);
  ON_SimpleArray<const CRhinoInstanceObject*> chairs, containers;
  // The house places "Chair" four times.
  EXPECT_EQ(blocks[chair]->GetReferences(chairs, 0), 4);
  ON_SimpleArray<const CRhinoInstanceDefinition*> legContainers;
  // "Leg" is used inside two other block definitions.
  EXPECT_EQ(blocks[leg]->GetContainers(legContainers), 2);
  const auto* sheared = CRhinoInstanceObject::Cast(objectNamed(*doc, "ChairSheared"));
  ASSERT_NE(sheared, nullptr);
  // In the row-major instance matrix, [0][1] adds 0.4 of y to x, which is the shear, and [0][3]
  // moves x by 5200. For example, the chair's point (0,1,0) lands at x = 0.4 + 5200.
  EXPECT_DOUBLE_EQ(sheared->InstanceXform()[0][1], 0.4);
  EXPECT_DOUBLE_EQ(sheared->InstanceXform()[0][3], 5200.0);

  // Groups, every light style, named views and the active view.
  EXPECT_EQ(doc->GroupTable().GroupCount(), 3);
  std::vector<ON::light_style> styles;
  // Styles are collected in table order and must match the file's light order, one light of each
  // style.
  for (int i = 0; i < doc->LightTable().LightCount(); ++i) styles.push_back(doc->LightTable()[i].Light().Style());
  EXPECT_EQ(styles, (std::vector<ON::light_style>{ON::world_directional_light, ON::world_spot_light,
                                                  ON::world_point_light, ON::world_linear_light,
                                                  ON::world_rectangular_light, ON::ambient_light}));
  EXPECT_EQ(doc->Properties().NamedViewCount(), 3);
  EXPECT_TRUE(doc->Properties().NamedView(2).m_vp.IsTwoPointPerspectiveProjection());
  ASSERT_NE(doc->ActiveView(), nullptr);
  // The active view keeps the viewport width the scene gives.
  EXPECT_EQ(doc->ActiveView()->ActiveViewport().ScreenWidth(), 800);
}

TEST(SceneReader, EverySampleSceneReads) {
  int scenes = 0;
  for (const auto& entry : fs::directory_iterator(kScenes)) {
    // Only .json entries count; the meshes folder and other files are skipped.
    if (entry.path().extension() != ".json") continue;
    ++scenes;
    // Each failure is caught and reported with its message, so one bad scene does not stop the
    // rest from being read.
    try {
      const auto doc = readScene(entry.path());
      EXPECT_GT(doc->ObjectCount(), 0) << entry.path();
      EXPECT_NE(doc->ActiveView(), nullptr) << entry.path();
    } catch (const SceneError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // This guards against the loop passing silently on an empty or wrong folder.
  EXPECT_GE(scenes, 2);
}

TEST(SceneReader, TheSameSceneGivesTheSameIds) {
  const auto first = readScene(kScenes / "house.json");
  // Two independent reads of one file must agree object by object.
  const auto second = readScene(kScenes / "house.json");
  ASSERT_EQ(first->ObjectCount(), second->ObjectCount());
  for (int i = 0; i < first->ObjectCount(); ++i) EXPECT_EQ(first->ObjectAt(i)->Id(), second->ObjectAt(i)->Id());
  // An object without an id gets deterministicId of "object" and its name, so its id depends only
  // on the scene's content.
  EXPECT_EQ(objectNamed(*first, "Statue")->Id(), rhino_standin::deterministicId(L"object", L"Statue"));
}

TEST(SceneReader, GivenIdsAreKept) {
  // Ids written in the scene are taken as given, both for objects and for layers.
  const auto doc = readText(R"({"objects": [{"name": "A", "id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                                             "point": [1, 2, 3]}],
                                "layers": [{"name": "L", "id": "11111111-2222-3333-4444-555555555555"}]})");
  EXPECT_EQ(ON_UuidToString(doc->ObjectAt(0)->Id()), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  EXPECT_EQ(ON_UuidToString(doc->LayerTable()[0].Id()), "11111111-2222-3333-4444-555555555555");
}

TEST(SceneReader, UnitsByNameAndBySize) {
  // Each units text is spliced in as the value of "units". Names map to fixed factors, and an
  // object with metersPerUnit gives any size.
  const std::vector<std::pair<std::string, double>> cases = {
      {R"("microns")", 1e-6},      {R"("millimeters")", 0.001}, {R"("centimeters")", 0.01},
      {R"("meters")", 1.0},        {R"("kilometers")", 1000.0}, {R"("inches")", 0.0254},
      {R"("feet")", 0.3048},       {R"({"metersPerUnit": 0.25})", 0.25}};
  for (const auto& [units, meters] : cases) {
    const auto doc = readText(R"({"units": )" + units + "}");
    // The tolerance scales with the expected value, so 1e-6 and 1000 are both checked to the same
    // relative precision.
    EXPECT_NEAR(doc->ModelUnits().MetersPerUnit(), meters, meters * 1e-12) << units;
  }
}

// Scaled first, then turned about X, Y and Z in that order, translated last.
TEST(SceneReader, PlacementsComposeScaleRotationsThenTranslation) {
  struct Case {
    const char* xform;
    ON_3dPoint in, out;
  };
  // Case 1: (1,0,0) scaled by 2 is (2,0,0), turned 90° about Z is (0,2,0), and moved 10 in x is
  // (10,2,0). Case 2: (0,0,1) turned about X is (0,-1,0), then about Z is (1,0,0). Case 3 lists
  // rotateY first, but X still goes first: (0,1,0) becomes (0,0,1), then (1,0,0). Turning about Y
  // first would give (0,0,1).
  const std::vector<Case> cases = {
      {R"({"translate": [10, 0, 0], "rotateZ": 90, "scale": 2})", {1, 0, 0}, {10, 2, 0}},
      {R"({"rotateX": 90, "rotateZ": 90})", {0, 0, 1}, {1, 0, 0}},
      {R"({"rotateY": 90, "rotateX": 90})", {0, 1, 0}, {1, 0, 0}},
      {R"({"scale": [1, 2, 3], "translate": [0, 0, 5]})", {1, 1, 1}, {1, 2, 8}},
      {R"([1, 0.5, 0, 7,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1])", {0, 2, 0}, {8, 2, 0}},
  };
  // Case 4: the per-axis scale makes (1,1,1) into (1,2,3), and z+5 gives (1,2,8). Case 5: the
  // sixteen numbers are read row by row, with the translation in the fourth column. So x = 0.5·2 +
  // 7 = 8, and y stays 2.
  for (const Case& c : cases) {
    // Block B holds one point, and reference R places B with the case's xform. The instance
    // transform is then applied to c.in directly, not to B's point.
    const auto doc = readText(std::string(R"({"blocks": [{"name": "B", "objects": [{"name": "P", "point": [0,0,0]}]}],
                                               "objects": [{"name": "R", "block": "B", "xform": )") + c.xform + "}]}");
    const auto* reference = CRhinoInstanceObject::Cast(objectNamed(*doc, "R"));
    ASSERT_NE(reference, nullptr);
    const ON_3dPoint p = reference->InstanceXform() * c.in;
    // Each coordinate has a small tolerance because cos 90° is not exactly zero in floating point.
    EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.xform;
    EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.xform;
    EXPECT_NEAR(p.z, c.out.z, 1e-9) << c.xform;
  }
}

TEST(SceneReader, MeshesKeepTheirFacesNormalsAndTextureCoordinates) {
  // Five vertices: a quad on the first four, and a triangle that reuses vertices 1 and 2 with the
  // fifth. Normals and uvs have one entry per vertex.
  const auto doc = readText(R"({"objects": [{"name": "M", "mesh": {
      "vertices": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[2,0,0]],
      "faces": [[0,1,2,3],[1,4,2]],
      "normals": [[0,0,1],[0,0,1],[0,0,1],[0,0,1],[0,0,1]],
      "uvs": [[0,0],[1,0],[1,1],[0,1],[2,0]]}}]})");
  const ON_Mesh* mesh = doc->ObjectAt(0)->SourceMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), 5);
  EXPECT_EQ(mesh->QuadCount(), 1);
  EXPECT_EQ(mesh->TriangleCount(), 1);
  EXPECT_TRUE(mesh->HasVertexNormals());
  EXPECT_TRUE(mesh->HasTextureCoordinates());
}

// The sample statue: quads, a six-sided polygon and triangles, every corner with its own normal
// and texture coordinate.
TEST(SceneReader, ObjFilesBecomeOneMeshWithPolygonsSplitIntoTriangles) {
  // An absolute path to statue.obj, so no scene folder is needed to resolve it.
  const auto doc = readText(R"({"objects": [{"name": "S", "obj": ")" + (kScenes / "meshes" / "statue.obj").string() +
                            R"("}]})");
  const ON_Mesh* mesh = doc->ObjectAt(0)->SourceMesh();
  ASSERT_NE(mesh, nullptr);
  // Six quads with four corners each make 24 vertices. The hexagon splits into four triangles over
  // its own 6 corners, and six plain triangles add 18. The total of 48 shows corners are not
  // shared between faces, since each corner carries its own normal and uv.
  EXPECT_EQ(mesh->QuadCount(), 6);
  EXPECT_EQ(mesh->TriangleCount(), 6 + 4);
  EXPECT_EQ(mesh->VertexCount(), 24 + 6 + 18);
  EXPECT_TRUE(mesh->HasVertexNormals());
  EXPECT_TRUE(mesh->HasTextureCoordinates());
  const ON_BoundingBox box = mesh->BoundingBox();
  // The statue's extent in model units, taken from the file's coordinates as they are.
  EXPECT_NEAR(box.m_max.z, 1100.0, 1e-9);
  EXPECT_NEAR(box.m_max.x, 300.0, 1e-9);
}

TEST(SceneReader, RelativePathsAreTakenFromTheScenesFolder) {
  SceneFolder folder;
  // OBJ indices count from 1, so "f 1 2 3" is the one triangle over all three vertices.
  folder.write("meshes/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // One relative and one absolute texture path. textures/a.png is never written, so texture files
  // need not exist for the read to succeed.
  const fs::path scene = folder.write("s.json", R"({
      "materials": [{"name": "M", "textures": [{"file": "textures/a.png"},
                                                      {"usage": "bump", "file": "C:\\maps\\b.png"}]}],
      "objects": [{"name": "T", "obj": "meshes/tri.obj", "material": "M"}]})");
  const auto doc = readScene(scene);
  const ON_Material plain = rdkMaterial(*doc, "M")->ToOnMaterial();
  std::vector<std::string> files;
  for (int t = 0; t < plain.m_textures.Count(); ++t) files.push_back(utf8(plain.m_textures[t].m_image_file_reference.FullPath()));
  // Sorted because the order of textures inside the material is not under test.
  std::sort(files.begin(), files.end());
  // The relative path is resolved against the scene's own folder, and the Windows-style absolute
  // path is kept as written.
  EXPECT_EQ(files, (std::vector<std::string>{(folder.dir() / "textures" / "a.png").string(), "C:\\maps\\b.png"}));
  EXPECT_EQ(objectNamed(*doc, "T")->SourceMesh()->TriangleCount(), 1);
  // A material named on the object is the object's material.
  EXPECT_EQ(objectNamed(*doc, "T")->Attributes().MaterialSource(), ON::material_from_object);
}

TEST(SceneReader, LayersAreNamedByPathOrByAnUnambiguousName) {
  // Table indices: A=0, A/Doors=1, B=2, B/Glass=3, B/Doors=4.
  const auto doc = readText(R"({"layers": [{"name": "A"}, {"name": "Doors", "parent": "A"},
                                           {"name": "B"}, {"name": "Glass", "parent": "B"}, {"name": "Doors", "parent": "B"}],
                                "objects": [{"name": "X", "layer": "A/Doors", "point": [0,0,0]},
                                            {"name": "Y", "layer": "Glass", "point": [0,0,0]}]})");
  // "A/Doors" picks index 1 by path even though "Doors" alone is ambiguous. "Glass" exists once,
  // so the bare name picks 3.
  EXPECT_EQ(objectNamed(*doc, "X")->Attributes().m_layer_index, 1);
  EXPECT_EQ(objectNamed(*doc, "Y")->Attributes().m_layer_index, 3);
}

// The scene's layers are the document's whole table, as a saved file has it: "Default" is a layer
// like any other, first or below another; objects and lights without a layer lie on the first.
TEST(SceneReader, LayersAreTheWholeLayerTable) {
  struct Case {
    const char* what;
    std::string layers;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"no layers", "", {"Default"}},
      {"an empty list", R"("layers": [],)", {"Default"}},
      {"Default first", R"("layers": [{"name": "Default"}, {"name": "Walls"}],)", {"Default", "Walls"}},
      {"Default as a sub-layer", R"("layers": [{"name": "Walls"}, {"name": "Default", "parent": "Walls"}],)",
       {"Walls", "Walls/Default"}},
      {"no Default at all", R"("layers": [{"name": "Walls"}, {"name": "Roof"}],)", {"Walls", "Roof"}},
  };
  for (const Case& c : cases) {
    // Names the case in any failure inside the loop.
    SCOPED_TRACE(c.what);
    // A non-empty c.layers ends with a comma, so it can sit directly before "objects".
    const auto doc = readText("{" + c.layers + R"( "objects": [{"name": "P", "point": [0,0,0]}],
                                 "lights": [{"name": "L", "style": "point"}]})");
    const CRhinoLayerTable& layers = doc->LayerTable();
    std::vector<std::string> paths;
    for (int i = 0; i < layers.LayerCount(); ++i) {
      const CRhinoLayer* parent = layers[i].ParentLayer();
      // Builds "parent/name" one level deep, which is enough for these cases.
      paths.push_back((parent ? utf8(parent->Name()) + "/" : "") + utf8(layers[i].Name()));
    }
    EXPECT_EQ(paths, c.paths);
    // An object with no layer lands on index 0, whatever layer is first, "Walls" included.
    EXPECT_EQ(objectNamed(*doc, "P")->Attributes().m_layer_index, 0);
    EXPECT_EQ(doc->LightTable()[0].Attributes().m_layer_index, 0);
  }

  // A "Default" the scene names is the layer a new document has: same id, and objects name it.
  const auto named = readText(R"({"layers": [{"name": "Walls"}, {"name": "Default", "parent": "Walls"}],
                                  "objects": [{"name": "P", "layer": "Default", "point": [0,0,0]},
                                              {"name": "Q", "layer": "Walls/Default", "point": [0,0,0]}]})");
  EXPECT_EQ(objectNamed(*named, "P")->Attributes().m_layer_index, 1);
  EXPECT_EQ(objectNamed(*named, "Q")->Attributes().m_layer_index, 1);
  // The scene's "Default" gets the deterministic layer id, the same id an empty scene's only layer
  // has.
  EXPECT_EQ(named->LayerTable()[1].Id(), rhino_standin::deterministicId(L"layer", L"Default"));
  EXPECT_EQ(readText("{}")->LayerTable()[0].Id(), rhino_standin::deterministicId(L"layer", L"Default"));
}

// Nesting has no depth limit: only a block that reaches itself is refused.
TEST(SceneReader, DeeplyNestedBlocksListedInnerFirstAreRead) {
  for (const int depth : {33, 35, 200}) {
    // B0 holds a point, each Bi holds a reference to B(i-1), and the top object references the
    // last one. The list order puts every block after the one it uses.
    std::string blocks = R"({"name": "B0", "objects": [{"name": "P", "point": [0,0,0]}]})";
    for (int i = 1; i < depth; ++i)
      blocks += R"(, {"name": "B)" + std::to_string(i) + R"(", "objects": [{"name": "R)" + std::to_string(i) +
                R"(", "block": "B)" + std::to_string(i - 1) + R"("}]})";
    const auto doc = readText(R"({"blocks": [)" + blocks + R"(], "objects": [{"name": "Top", "block": "B)" +
                              std::to_string(depth - 1) + R"("}]})");
    // Every level of the chain becomes one definition.
    EXPECT_EQ(doc->InstanceDefinitionTable().InstanceDefinitionCount(), depth);
  }
}

// what names the case, json is the whole scene, and error is the full expected message.
struct BadScene {
  const char* what;
  std::string json;
  std::string error;
};

class BadSceneTest : public ::testing::TestWithParam<BadScene> {};

// Each bad scene is refused with the file and the field, and no document stays behind.
TEST_P(BadSceneTest, IsRefusedNamingTheField) {
  const BadScene& c = GetParam();
  // Counting documents first shows that a refused read leaves no registered document behind.
  const std::size_t before = rhino_standin::documents().size();
  try {
    readText(c.json);
    // Reaching this line means the bad scene was accepted.
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    // Comparing the whole message pins both the field path and its wording.
    EXPECT_EQ(std::string(e.what()), c.error);
  }
  EXPECT_EQ(rhino_standin::documents().size(), before);
}

// Gives cases a real "Brick" so that only the failure under test can trigger.
const std::string kMaterials = R"("materials": [{"name": "Brick"}])";

// Paths index the input arrays as written: objects[3] is the fourth object, even though the first
// three are fine. A texture without a usage takes the diffuse slot, so the third texture, marked
// diffuse, collides with textures[0]. A box has six faces, so face 6 is one past the last.
// Coordinates, scales and units must stay within 1e100, and a scale must not be below 1e-100 or be
// 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, BadSceneTest,
    ::testing::Values(
        BadScene{"unknown top-level field", R"({"objcts": []})", "test.json: objcts: unknown field"},
        BadScene{"unknown object field", R"({"objects": [)" + box(R"(, "colour": "#FF0000")") + "]}",
                 "test.json: objects[0].colour: unknown field"},
        BadScene{"object without geometry", R"({"objects": [{"name": "W"}]})",
                 R"(test.json: objects[0]: has no geometry (box, sphere, mesh, obj, curve, point or block))"},
        BadScene{"misspelt material",
                 "{" + kMaterials + R"(, "objects": [{"name": "P", "point": [0,0,0]}, {"name": "Q", "point": [0,0,0]},
                   {"name": "R", "point": [0,0,0]}, )" + box(R"(, "material": "Brik")") + "]}",
                 R"(test.json: objects[3].material: no material "Brik")"},
        BadScene{"missing layer", R"({"objects": [)" + box(R"(, "layer": "Wals")") + "]}",
                 R"(test.json: objects[0].layer: no layer "Wals")"},
        BadScene{"missing block", R"({"objects": [{"name": "C", "block": "Chiar"}]})",
                 R"(test.json: objects[0].block: no block "Chiar")"},
        BadScene{"missing group", R"({"groups": [{"name": "Set1"}], "objects": [)" + box(R"(, "groups": ["Set1", "Set2"])") + "]}",
                 R"(test.json: objects[0].groups[1]: no group "Set2")"},
        BadScene{"missing mapping",
                 R"({"objects": [)" + box(R"(, "mappingChannels": [{"channel": 1, "mapping": "Planar2"}])") + "]}",
                 R"(test.json: objects[0].mappingChannels[0].mapping: no mapping "Planar2")"},
        BadScene{"missing parent layer", R"({"layers": [{"name": "Doors", "parent": "Walls"}]})",
                 R"(test.json: layers[0].parent: no layer "Walls")"},
        BadScene{"missing layer material", R"({"layers": [{"name": "Walls", "material": "Brick"}]})",
                 R"(test.json: layers[0].material: no material "Brick")"},
        BadScene{"missing material inside a block",
                 R"({"blocks": [{"name": "B", "objects": [)" + box(R"(, "material": "Oak")") + "]}]}",
                 R"(test.json: blocks[0].objects[0].material: no material "Oak")"},
        BadScene{"face index out of range",
                 R"({"objects": [{"name": "M", "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,3]]}}]})",
                 "test.json: objects[0].mesh.faces[0][2]: vertex 3 out of range (3 vertices)"},
        BadScene{"negative face index",
                 R"({"objects": [{"name": "M", "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2],[-1,1,2]]}}]})",
                 "test.json: objects[0].mesh.faces[1][0]: vertex -1 out of range (3 vertices)"},
        BadScene{"face of five corners",
                 R"({"objects": [{"name": "M", "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2,0,1]]}}]})",
                 "test.json: objects[0].mesh.faces[0]: a face has three or four vertex indices"},
        BadScene{"normals for too few vertices",
                 R"({"objects": [{"name": "M", "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2]],
                   "normals": [[0,0,1]]}}]})",
                 "test.json: objects[0].mesh.normals: 1 normals for 3 vertices"},
        BadScene{"sub-object face out of range",
                 "{" + kMaterials + R"(, "objects": [)" + box(R"(, "subMaterials": [{"face": 6, "material": "Brick"}])") + "]}",
                 "test.json: objects[0].subMaterials[0].face: face 6 out of range (the object has 6 faces)"},
        BadScene{"unknown units", R"({"units": "parsecs"})", R"(test.json: units: unknown units "parsecs")"},
        BadScene{"short matrix",
                 R"({"blocks": [{"name": "B"}], "objects": [{"name": "R", "block": "B", "xform": [1,0,0,0]}]})",
                 "test.json: objects[0].xform: expected 16 numbers"},
        BadScene{"placement field misspelt",
                 R"({"blocks": [{"name": "B"}], "objects": [{"name": "R", "block": "B", "xform": {"rotate": 9}}]})",
                 "test.json: objects[0].xform.rotate: unknown field"},
        BadScene{"xform without a block", R"({"objects": [)" + box(R"(, "xform": {"scale": 2})") + "]}",
                 "test.json: objects[0].xform: only a block reference has an xform"},
        BadScene{"two geometries", R"({"objects": [)" + box(R"(, "sphere": {"radius": 1})") + "]}",
                 "test.json: objects[0]: has both box and sphere; an object has one geometry"},
        BadScene{"inverted box", R"({"objects": [{"name": "A", "box": {"min": [0,0,2], "max": [1,1,1]}}]})",
                 "test.json: objects[0].box: min is not below max"},
        BadScene{"bad id", R"({"objects": [{"name": "A", "id": "123", "point": [0,0,0]}]})",
                 R"(test.json: objects[0].id: not an id: "123")"},
        BadScene{"id used twice",
                 R"({"groups": [{"name": "G", "id": "11111111-2222-3333-4444-555555555555"}],
                    "objects": [{"name": "A", "id": "11111111-2222-3333-4444-555555555555", "point": [0,0,0]}]})",
                 "test.json: objects[0].id: the id of groups[0] already"},
        BadScene{"duplicate layer", R"({"layers": [{"name": "A"}, {"name": "A"}]})",
                 R"(test.json: layers[1].name: a layer "A" exists already)"},
        BadScene{"ambiguous layer name",
                 R"({"layers": [{"name": "A"}, {"name": "D", "parent": "A"}, {"name": "B"}, {"name": "D", "parent": "B"}],
                    "objects": [)" + box(R"(, "layer": "D")") + "]}",
                 R"(test.json: objects[0].layer: more than one layer is called "D"; name it by its path, as in "B/D")"},
        BadScene{"pbr field on a basic material", R"({"materials": [{"name": "M", "kind": "basic", "metallic": 1}]})",
                 "test.json: materials[0].metallic: unknown field"},
        BadScene{"unknown material kind", R"({"materials": [{"name": "M", "kind": "glossy"}]})",
                 R"(test.json: materials[0].kind: unknown kind "glossy" (plain, basic or pbr))"},
        BadScene{"unknown texture usage", R"({"materials": [{"name": "M", "textures": [{"usage": "glow", "file": "a.png"}]}]})",
                 R"(test.json: materials[0].textures[0].usage: unknown usage "glow")"},
        BadScene{"two textures in one slot",
                 R"({"materials": [{"name": "M", "textures": [{"file": "a.png"}, {"usage": "bump", "file": "b.png"},
                                                             {"usage": "diffuse", "file": "c.png"}]}]})",
                 "test.json: materials[0].textures[2].usage: the slot has a texture already (materials[0].textures[0])"},
        BadScene{"texture without a file", R"({"materials": [{"name": "M", "textures": [{"usage": "bump"}]}]})",
                 "test.json: materials[0].textures[0]: has no file"},
        BadScene{"unknown projection",
                 R"({"materials": [{"name": "M", "textures": [{"file": "a.png", "projection": "cubic"}]}]})",
                 R"(test.json: materials[0].textures[0].projection: unknown projection "cubic")"},
        BadScene{"colour not hex", R"({"materials": [{"name": "M", "diffuse": "red"}]})",
                 R"(test.json: materials[0].diffuse: expected a colour as #RRGGBB, not "red")"},
        BadScene{"unknown light style", R"({"lights": [{"name": "L", "style": "laser"}]})",
                 R"(test.json: lights[0].style: unknown light style "laser")"},
        BadScene{"spot light with a width",
                 R"({"lights": [{"name": "L", "style": "spot", "width": [0,1,0]}]})",
                 "test.json: lights[0].width: only rectangle lights have a width"},
        BadScene{"rectangle light without a width",
                 R"({"lights": [{"name": "L", "style": "rectangle", "length": [1,0,0]}]})",
                 "test.json: lights[0]: a rectangle light needs a width"},
        BadScene{"camera looking at itself",
                 R"({"activeView": {"location": [1,2,3], "target": [1,2,3]}})",
                 "test.json: activeView.target: the target is at the camera's location"},
        BadScene{"named view without a camera", R"({"namedViews": [{"name": "V"}]})",
                 "test.json: namedViews[0]: has no camera"},
        BadScene{"unknown mapping type", R"({"mappings": [{"name": "M", "type": "cone"}]})",
                 R"(test.json: mappings[0].type: unknown mapping type "cone")"},
        BadScene{"objects not a list", R"({"objects": {"name": "A"}})", "test.json: objects: expected an array"},
        BadScene{"a text where a number belongs",
                 R"({"objects": [{"name": "A", "sphere": {"radius": "big"}}]})",
                 "test.json: objects[0].sphere.radius: expected a number"},
        BadScene{"block that contains itself",
                 R"({"blocks": [{"name": "A", "objects": [{"name": "ToB", "block": "B"}]},
                                {"name": "B", "objects": [{"name": "ToA", "block": "A"}]}]})",
                 R"(test.json: blocks[1].objects[0]: object "ToA": block reference would contain itself)"},
        BadScene{"not an object at the top", "[1, 2]", "test.json: a scene is a JSON object"},
        BadScene{"number beyond a double",
                 "{\"objects\": [{\"name\": \"A\",\n  \"point\": [0, 1e400, 0]}]}",
                 "test.json: parse error at line 2, column 20: number overflow parsing '1e400'"},
        BadScene{"face index beyond the signed range",
                 R"({"objects": [{"name": "M", "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0]],
                   "faces": [[0,1,18446744073709551615]]}}]})",
                 "test.json: objects[0].mesh.faces[0][2]: vertex 18446744073709551615 out of range (3 vertices)"},
        BadScene{"sub-object face beyond the signed range",
                 "{" + kMaterials + R"(, "objects": [)" +
                     box(R"(, "subMaterials": [{"face": 9223372036854775808, "material": "Brick"}])") + "]}",
                 "test.json: objects[0].subMaterials[0].face: face 9223372036854775808 out of range (the object has 6 faces)"},
        BadScene{"segments beyond the signed range",
                 R"({"objects": [{"name": "S", "sphere": {"radius": 1, "segments": 18446744073709551615}}]})",
                 "test.json: objects[0].sphere.segments: number 18446744073709551615 out of range"},
        BadScene{"coordinate the host cannot hold",
                 R"({"objects": [{"name": "A", "box": {"min": [0,0,0], "max": [1e308,1,1]}}]})",
                 "test.json: objects[0].box.max[0]: 1e+308 is outside the range of the host's geometry (1e100)"},
        BadScene{"huge mesh vertex",
                 R"({"objects": [{"name": "M", "mesh": {"vertices": [[0,0,0],[1,0,-1e101],[0,1,0]], "faces": [[0,1,2]]}}]})",
                 "test.json: objects[0].mesh.vertices[1][2]: -1e+101 is outside the range of the host's geometry (1e100)"},
        BadScene{"huge scale",
                 R"({"blocks": [{"name": "B"}], "objects": [{"name": "R", "block": "B", "xform": {"scale": 1e308}}]})",
                 "test.json: objects[0].xform.scale: 1e+308 is outside the range of the host's geometry (1e100)"},
        BadScene{"tiny scale",
                 R"({"blocks": [{"name": "B"}], "objects": [{"name": "R", "block": "B", "xform": {"scale": [1, 1e-300, 1]}}]})",
                 "test.json: objects[0].xform.scale[1]: 1e-300 is too small for a scale (1e-100)"},
        BadScene{"zero scale",
                 R"({"blocks": [{"name": "B"}], "objects": [{"name": "R", "block": "B", "xform": {"scale": 0}}]})",
                 "test.json: objects[0].xform.scale: a scale cannot be 0"},
        BadScene{"huge unit", R"({"units": {"metersPerUnit": 1e308}})",
                 "test.json: units.metersPerUnit: 1e+308 is outside the range of the host's geometry (1e100)"},
        BadScene{"huge matrix entry",
                 R"({"blocks": [{"name": "B"}], "objects": [{"name": "R", "block": "B",
                    "xform": [1,0,0,1e200, 0,1,0,0, 0,0,1,0, 0,0,0,1]}]})",
                 "test.json: objects[0].xform[3]: 1e+200 is outside the range of the host's geometry (1e100)"},
        BadScene{"Default listed twice", R"({"layers": [{"name": "Default"}, {"name": "Default"}]})",
                 R"(test.json: layers[1].name: a layer "Default" exists already)"}),
    [](const ::testing::TestParamInfo<BadScene>& info) {
      // Google Test wants parameter names made only of letters, digits and underscores, so every
      // other character becomes '_': "face of five corners" becomes "face_of_five_corners". The
      // cast keeps isalnum defined for bytes above 127.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(SceneReader, TextThatIsNotJsonNamesTheFileAndThePlace) {
  try {
    // The value after "name" is missing on the second line. Only the prefix is compared, leaving
    // the exact column to the parser.
    readText("{\"objects\": [\n  {\"name\": }\n]}");
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    const std::string what = e.what();
    // rfind with position 0 returning 0 is a starts-with test.
    EXPECT_EQ(what.rfind("test.json: parse error at line 2, column ", 0), 0u) << what;
  }
}

TEST(SceneReader, FilesThatCannotBeReadAreNamed) {
  SceneFolder folder;
  // meshes/none.obj is never written.
  const fs::path scene = folder.write("s.json", R"({"objects": [{"name": "S", "obj": "meshes/none.obj"}]})");
  try {
    readScene(scene);
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    const std::string what = e.what();
    // Only the start is compared, so any text the system adds after it does not matter.
    EXPECT_EQ(what.rfind(scene.string() + ": objects[0].obj: cannot read meshes/none.obj", 0), 0u) << what;
  }
  // Values the host cannot hold, as the OBJ reader takes them.
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {"v 0 0 0\nv 1 1e400 0\nv 0 1 0\nf 1 2 3\n", "vertex 2"},
           {"v 0 0 0\nv 1 0 0\nv 0 1 1e308\nf 1 2 3\n", "vertex 3"},
           {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -1e400\nf 1//1 2//1 3//1\n", "normal 1"},
           {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1e200 1\nf 1/1 2/2 3/1\n", "texture coordinate 2"}}) {
    // Each text overwrites huge.obj. The error names the item by its 1-based place among lines of
    // its kind, so the second "v" line is vertex 2. 1e400 is beyond a double, while 1e308 and
    // 1e200 exceed the 1e100 limit.
    folder.write("meshes/huge.obj", text);
    const fs::path huge = folder.write("h.json", R"({"objects": [{"name": "S", "obj": "meshes/huge.obj"}]})");
    try {
      readScene(huge);
      ADD_FAILURE() << "read without complaint: " << text;
    } catch (const SceneError& e) {
      EXPECT_EQ(std::string(e.what()), huge.string() + ": objects[0].obj: meshes/huge.obj: " + error +
                                           " is not a number within the range of the host's geometry (1e100)");
    }
  }
  // Only files are read: a device would be read without end.
  const fs::path device = folder.write("d.json", R"({"objects": [{"name": "S", "obj": "/dev/zero"}]})");
  try {
    readScene(device);
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()), device.string() + ": objects[0].obj: cannot read /dev/zero: not a file");
  }
  // Two vertices, and the face names a seventh.
  folder.write("meshes/bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
  const fs::path badIndex = folder.write("b.json", R"({"objects": [{"name": "S", "obj": "meshes/bad.obj"}]})");
  try {
    readScene(badIndex);
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()), badIndex.string() + ": objects[0].obj: meshes/bad.obj: a face names vertex 7 of 2");
  }
  try {
    // A scene path that does not exist is refused by name.
    readScene(folder.dir() / "missing.json");
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()), (folder.dir() / "missing.json").string() + ": cannot open the file");
  }
  try {
    // A folder given as the scene gets its own message rather than a read error.
    readScene(folder.dir() / "meshes");
    FAIL() << "read without complaint";
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()), (folder.dir() / "meshes").string() + ": a folder, not a scene document");
  }
}
