// One host mesh into one triangle batch: the form, world centimetres, unit normals and texture
// coordinates by projection, as the renderer stand-in receives them.

#include "sync/zarvoRhObjectHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zarvoUnitScale.h"
#include "convertFixture.h"
#include "logCapture.h"
#include "standin/jsonText.h"

using namespace rhino_standin;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Usage = CRhRdkMaterial::ChildSlotUsage;
using Mode = CRhRdkTexture::ProjectionModes;

namespace {

// Converts a JSON array from a trace line into floats; nlohmann's get throws if the value is not
// an array of numbers.
std::vector<float> floats(const nlohmann::json& values) { return values.get<std::vector<float>>(); }

// 8 shared corners of the unit cube, 12 triangles wound outwards.
ON_Mesh weldedCube() {
  ON_Mesh mesh;
  // Bits 0, 1 and 2 of the index give x, y and z, so vertex 5 (binary 101) lands at (1, 0, 1) and
  // vertex 6 at (0, 1, 1).
  for (int i = 0; i < 8; ++i) mesh.SetVertex(i, ON_3dPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  // Each quad becomes two triangles, (q0, q1, q2) then (q0, q2, q3), so the 6 quads give 12 faces
  // and 36 indices over only 8 vertices.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  int f = 0;
  for (const auto& q : quads) {
    mesh.SetTriangle(f++, q[0], q[1], q[2]);
    mesh.SetTriangle(f++, q[0], q[2], q[3]);
  }
  return mesh;
}

// Two triangles with their own three vertices each, in the xy plane facing +z.
ON_Mesh separateTriangles() {
  ON_Mesh mesh;
  // Six distinct vertices for two faces makes the vertex count exactly three times the face count,
  // which is the case stepByStep below treats as a triangle list rather than an indexed batch.
  const ON_3dPoint p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
  for (int i = 0; i < 6; ++i) mesh.SetVertex(i, p[i]);
  mesh.SetTriangle(0, 0, 1, 2);
  mesh.SetTriangle(1, 3, 4, 5);
  return mesh;
}

class MeshSender : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    // Full array tracing puts every position, normal and coordinate into the trace lines so tests
    // can compare values one by one; the byte-for-byte test switches to digests instead.
    zarvo::standin::configure(R"({"traceArrays":"full"})");
  }

  // The object's own geometry is always the same box; the mesh under test is passed to send
  // separately, so the box only supplies identity, material and mapping channels.
  const CRhinoObject& addObject(const wchar_t* name, int material = -1, std::vector<MappingChannelSpec> channels = {}) {
    ObjectSpec spec;
    spec.name = name;
    spec.geometry = BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
    spec.material = material;
    // With no material index the object takes its material from its layer, so the material source
    // and the index always agree.
    spec.materialSource = material >= 0 ? ON::material_from_object : ON::material_from_layer;
    spec.mappingChannels = std::move(channels);
    return builder().addObject(spec);
  }
  // Builds a material holding one texture with the given projection and mapping channel, and
  // returns the index the builder gives it.
  int texturedMaterial(Mode mode, int channel = 1) {
    MaterialSpec spec;
    spec.name = L"Textured";
    TextureSpec texture;
    texture.file = L"/t/brick.png";
    texture.projection = mode;
    texture.channel = channel;
    spec.textures = {texture};
    return builder().addMaterial(spec);
  }
  // An index of -1 means no material at all: the exporter then gets nullptr rather than a default
  // material.
  const CRhRdkMaterial* rdk(int material) { return material >= 0 ? &this->material(material) : nullptr; }

  // Sends one mesh inside a node and answers the batch's trace line.
  nlohmann::json send(const CRhinoObject& object, ON_Mesh mesh, int materialIndex = -1,
                      const ON_Xform& xform = ON_Xform::IdentityTransformation) {
    // The node itself gets the identity matrix, so any placement comes only from the xform handed
    // to exportTransformedMesh.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    MaxBeginNode(m_session, L"node", identity, true);
    m_exporter->exportTransformedMesh(object, mesh, rdk(materialIndex), xform);
    MaxEndNode(m_session);
    nlohmann::json batch;
    // Any trace line carrying a warning fails the test; the last triangle call wins, and if none
    // was traced the result is null JSON, on which at() throws.
    for (auto& line : traceLines()) {
      EXPECT_FALSE(line.contains("warn")) << line.dump();
      if (line.at("fn") == "MaxAddTriangles" || line.at("fn") == "MaxAddIndexTriangles") batch = line;
    }
    return batch;
  }
};

TEST_F(MeshSender, WeldedMeshGoesOutIndexed) {
  const CRhinoObject& object = addObject(L"Cube");
  builder().setModelUnits(ON_UnitSystem::Centimeters);
  const auto batch = send(object, weldedCube());
  ASSERT_EQ(batch.at("fn"), "MaxAddIndexTriangles");
  const auto& args = batch.at("args");
  EXPECT_EQ(args.at("key"), "_0000");
  EXPECT_EQ(args.at("vertices"), 8);
  EXPECT_EQ(args.at("indexCount"), 36);
  EXPECT_EQ(args.at("arg"), 0);
  const ON_Mesh cube = weldedCube();
  std::vector<int> expected;
  // The expected index list is each face's first three vertex indices in face order: 0, 2, 3, 0,
  // 3, 1 for the first quad.
  for (const ON_MeshFace& f : cube.m_F) expected.insert(expected.end(), {f.vi[0], f.vi[1], f.vi[2]});
  EXPECT_EQ(args.at("indices").get<std::vector<int>>(), expected);
  // Unit normals at every corner.
  const auto normals = floats(args.at("normals"));
  // Normals arrive as x, y, z triples, so the loop steps by 3 and checks each triple's length
  // against 1.
  for (std::size_t i = 0; i < normals.size(); i += 3)
    EXPECT_NEAR(std::hypot(normals[i], normals[i + 1], normals[i + 2]), 1.0, 1e-6);
}

TEST_F(MeshSender, MeshWithOwnCornersGoesOutAsATriangleList) {
  const CRhinoObject& object = addObject(L"Pair");
  builder().setModelUnits(ON_UnitSystem::Centimeters);
  ON_Mesh mesh = separateTriangles();
  // Faces listed out of vertex order: the corner buffers follow the faces.
  std::swap(mesh.m_F[0], mesh.m_F[1]);
  // Vertex i gets coordinates (0.1 i, 0.2 i), so each corner's expected pair can be recomputed
  // from its source vertex.
  for (int i = 0; i < 6; ++i) mesh.SetTextureCoord(i, i * 0.1, i * 0.2);
  const auto batch = send(object, mesh);
  ASSERT_EQ(batch.at("fn"), "MaxAddTriangles");
  const auto& args = batch.at("args");
  EXPECT_EQ(args.at("triangles"), 2);
  EXPECT_EQ(args.at("arg"), 2);
  EXPECT_THAT(floats(args.at("positions")), ElementsAreArray<float>({2, 0, 0, 3, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_THAT(floats(args.at("normals")), ElementsAreArray<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  const auto uvs = floats(args.at("uvs"));
  // Maps corner c to the vertex it came from; corner 0 is vertex 3, giving u = 0.3 and v = -0.6
  // once v is negated.
  const int order[6] = {3, 4, 5, 0, 1, 2};
  ASSERT_EQ(uvs.size(), 12u);
  for (int c = 0; c < 6; ++c) {
    EXPECT_FLOAT_EQ(uvs[2 * c], static_cast<float>(order[c] * 0.1)) << c;
    EXPECT_FLOAT_EQ(uvs[2 * c + 1], -static_cast<float>(order[c] * 0.2)) << c;
  }
}

struct UnitCase {
  const char* name;
  ON_UnitSystem units;
  float scale;
};

TEST_F(MeshSender, PositionsInWorldCentimetres) {
  // Each case pairs a model unit with its factor to centimetres: 1 mm is 0.1 cm, 1 m is 100 cm and
  // 1 inch is 2.54 cm.
  const UnitCase cases[] = {{"millimetres", ON_UnitSystem::Millimeters, 0.1f},
                            {"metres", ON_UnitSystem::Meters, 100.0f},
                            {"inches", ON_UnitSystem::Inches, 2.54f}};
  const CRhinoObject& object = addObject(L"Pair");
  const ON_Xform move = ON_Xform::TranslationTransformation(10, -20, 5);
  for (const auto& c : cases) {
    builder().setModelUnits(c.units);
    // The scale is read back after each unit change, so the fixture's unit setting is what the
    // conversion reads.
    EXPECT_FLOAT_EQ(units::getUnitScale(), c.scale) << c.name;
    const auto positions = floats(send(object, separateTriangles(), -1, move).at("args").at("positions"));
    const ON_Mesh mesh = separateTriangles();
    ASSERT_EQ(positions.size(), 18u) << c.name;
    for (int i = 0; i < 6; ++i) {
      // Vertex (1, 0, 0) moves to (11, -20, 5), which in metres must arrive as (1100, -2000, 500).
      const ON_3dPoint world = move * mesh.Vertex(i);
      EXPECT_FLOAT_EQ(positions[3 * i], static_cast<float>(world.x * static_cast<double>(c.scale))) << c.name;
      EXPECT_FLOAT_EQ(positions[3 * i + 1], static_cast<float>(world.y * static_cast<double>(c.scale))) << c.name;
      EXPECT_FLOAT_EQ(positions[3 * i + 2], static_cast<float>(world.z * static_cast<double>(c.scale))) << c.name;
    }
  }
}

TEST_F(MeshSender, UnsetUnitsAreTakenAsCentimetresWithOneWarning) {
  builder().setModelUnits(ON_UnitSystem::Unset);
  const CRhinoObject& object = addObject(L"Pair");
  // The capture starts after the object is added, so only warnings raised while sending count.
  LogCapture log;
  std::vector<float> positions;
  // Three sends of the same mesh with unset units must still produce only one warning, as the find
  // and rfind check below confirms.
  for (int i = 0; i < 3; ++i) positions = floats(send(object, separateTriangles()).at("args").at("positions"));
  // With unset units the factor is 1, so positions come out exactly as the mesh stores them.
  EXPECT_THAT(positions, ElementsAreArray<float>({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0}));
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("[warning]"));
  EXPECT_EQ(text.find("[warning]"), text.rfind("[warning]")) << text;
}

TEST_F(MeshSender, NormalsFollowTheTransformAndAMirrorReversesThem) {
  // Normals are unit vectors, so the metre scale must leave them unchanged.
  builder().setModelUnits(ON_UnitSystem::Meters);
  const CRhinoObject& object = addObject(L"Pair");
  struct Case {
    const char* name;
    ON_Xform xform;
    ON_3dVector normal;
  };
  // The +z normal stays +z under a uniform scale and turns to -y under a quarter turn about x; the
  // mirror case expects it negated, and squashing z by 0.001 changes only its length, which
  // unitizing removes.
  const Case cases[] = {
      {"scaled by 100", ON_Xform::DiagonalTransformation(100.0), {0, 0, 1}},
      {"rotated about x", ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::XAxis, ON_3dPoint::Origin), {0, -1, 0}},
      {"mirrored in x", ON_Xform::MirrorTransformation(ON_3dPoint::Origin, ON_3dVector::XAxis), {0, 0, -1}},
      {"squashed in z", ON_Xform::DiagonalTransformation(1.0, 1.0, 0.001), {0, 0, 1}},
  };
  for (const auto& c : cases) {
    const auto normals = floats(send(object, separateTriangles(), -1, c.xform).at("args").at("normals"));
    ASSERT_EQ(normals.size(), 18u) << c.name;
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(normals[3 * i], c.normal.x, 1e-6) << c.name;
      EXPECT_NEAR(normals[3 * i + 1], c.normal.y, 1e-6) << c.name;
      EXPECT_NEAR(normals[3 * i + 2], c.normal.z, 1e-6) << c.name;
    }
  }
}

// A mesh already in world coordinates keeps the normals it carries, one per vertex at most.
TEST_F(MeshSender, WorldMeshIsScaledInFloatAndKeepsItsStoredNormals) {
  // exportMesh takes the mesh as already in world coordinates, so no xform is applied and only the
  // millimetre factor of 0.1 scales positions.
  builder().setModelUnits(ON_UnitSystem::Millimeters);
  const CRhinoObject& object = addObject(L"World");
  ON_Mesh mesh = separateTriangles();
  // Only 4 normals for 6 vertices, each of length 2: the expected normals keep (0, 2, 0) for the
  // first four and zeros for the last two, neither recomputed nor unitized.
  mesh.m_N.SetCount(4);
  for (int i = 0; i < 4; ++i) mesh.m_N[i] = ON_3fVector(0.0f, 2.0f, 0.0f);  // not unit, and too few
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MaxBeginNode(m_session, L"node", identity, true);
  m_exporter->exportMesh(object, mesh, nullptr);
  MaxEndNode(m_session);
  nlohmann::json batch;
  for (auto& line : traceLines())
    if (line.at("fn") == "MaxAddTriangles") batch = line;
  ASSERT_FALSE(batch.is_null());
  const auto positions = floats(batch.at("args").at("positions"));
  ASSERT_EQ(positions.size(), 18u);
  // Index 3 is the x of vertex 1 and index 12 the x of vertex 4; the expected values are float
  // products of coordinate and factor, compared exactly.
  EXPECT_EQ(positions[3], 1.0f * 0.1f);
  EXPECT_EQ(positions[12], 3.0f * 0.1f);
  EXPECT_THAT(floats(batch.at("args").at("normals")),
              ElementsAreArray<float>({0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MeshSender, MaterialIsSentBeforeTheBatchThatNamesIt) {
  MaterialSpec spec;
  spec.name = L"Brick";
  spec.id = ON_UuidFromString("6F96A0B1-0000-4000-8000-000000000001");
  const int brick = builder().addMaterial(spec);
  const CRhinoObject& object = addObject(L"Pair", brick);
  // Built by hand rather than through send, because send keeps only the triangle line and this
  // test needs the material line too.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MaxBeginNode(m_session, L"node", identity, true);
  ON_Mesh mesh = separateTriangles();
  m_exporter->exportTransformedMesh(object, mesh, rdk(brick), ON_Xform::IdentityTransformation);
  MaxEndNode(m_session);
  std::vector<std::string> fns;
  for (const auto& line : traceLines()) {
    EXPECT_FALSE(line.contains("warn")) << line.dump();
    const std::string fn = line.at("fn");
    // Only material and triangle calls are kept, each with its key, so the ordered match below
    // proves the material goes out first and the batch names the same key.
    if (fn == "ZarvoAddMaterial" || fn == "MaxAddTriangles") fns.push_back(fn + " " + line.at("args").at("key").get<std::string>());
  }
  EXPECT_THAT(fns, ElementsAre("ZarvoAddMaterial Brick_6F96", "MaxAddTriangles Brick_6F96"));
}

// The object's own coordinates (before its transform), v negated.
struct ProjectionCase {
  // The feature field holds the texture feature the exporter should record for the mode, or -1
  // when it records none.
  const char* name;
  Mode mode;
  std::vector<float> uvs;
  int feature;
};

TEST_F(MeshSender, DiffuseTextureProjectionDecidesTheCoordinates) {
  // One triangle in the xz plane facing +y, arriving without normals.
  ON_Mesh side;
  // The triangle lies in the plane y = 0 and faces +y; with WCS projection, vertex 2 at (2, 0, 2)
  // reads u = 2 and v = -0.0.
  side.SetVertex(0, ON_3dPoint(1, 0, 2));
  side.SetVertex(1, ON_3dPoint(1, 0, 3));
  side.SetVertex(2, ON_3dPoint(2, 0, 2));
  side.SetTriangle(0, 0, 1, 2);
  // With no normals on the mesh, the box projection's choice of side depends on normals computed
  // during the conversion.
  ASSERT_FALSE(side.HasVertexNormals());
  const ProjectionCase cases[] = {
      {"wcs", Mode::Wcs, {1, -0.0f, 1, -0.0f, 2, -0.0f}, 3},
      {"emap", Mode::Emap, {0, -0.0f, 0, -0.0f, 0, -0.0f}, 4},
      // The side facing +y reads (-x, z): the normal must be known before the projection.
      {"wcs box", Mode::WcsBox, {-1, -2, -1, -3, -2, -2}, 5},
      {"screen", Mode::Screen, {0, -0.0f, 0, -0.0f, 0, -0.0f}, 6},
      {"view", Mode::View, {0, -0.0f, 0, -0.0f, 0, -0.0f}, -1},
  };
  builder().setModelUnits(ON_UnitSystem::Centimeters);
  for (const auto& c : cases) {
    const int material = texturedMaterial(c.mode);
    const CRhinoObject& object = addObject(L"Side", material);
    // A fresh exporter per case keeps each case's texture features apart from the others.
    ZarvoRhMaterialExporter exporter(m_session);
    // Each case works on its own copy of the triangle, so nothing one projection does to the mesh
    // reaches the next case.
    ON_Mesh mesh = side;
    const meshsync::Floats uvs = meshsync::computeTextureCoordinates(object, mesh, rdk(material), exporter);
    EXPECT_THAT(uvs, ElementsAreArray(c.uvs)) << c.name;
    if (c.feature < 0)
      EXPECT_TRUE(exporter.textureFeatures().empty()) << c.name;
    else
      EXPECT_THAT(exporter.textureFeatures(), ElementsAre(c.feature)) << c.name;
  }
}

TEST_F(MeshSender, WithoutDiffuseTextureTheMeshsOwnCoordinates) {
  const CRhinoObject& object = addObject(L"Pair");
  ON_Mesh mesh = separateTriangles();
  // Without a material the mesh's own coordinates are used, and a mesh with none yields two zeros
  // per vertex: 12 for 6 vertices.
  meshsync::Floats uvs = meshsync::computeTextureCoordinates(object, mesh, nullptr, *m_exporter);
  EXPECT_THAT(uvs, ::testing::Each(0.0f));
  EXPECT_EQ(uvs.size(), 12u);
  for (int i = 0; i < 6; ++i) mesh.SetTextureCoord(i, 0.5, 0.25 * i);
  uvs = meshsync::computeTextureCoordinates(object, mesh, nullptr, *m_exporter);
  EXPECT_FLOAT_EQ(uvs[0], 0.5f);
  // Index 11 is the v of vertex 5: 0.25 × 5 = 1.25, negated.
  EXPECT_FLOAT_EQ(uvs[11], -1.25f);
  EXPECT_TRUE(m_exporter->textureFeatures().empty());
}

TEST_F(MeshSender, MappingChannelCoordinatesComeFromTheObjectsMapping) {
  MappingSpec planar;
  planar.name = L"Planar";
  planar.type = ON_TextureMapping::TYPE::plane_mapping;
  // The planar mapping halves coordinates, so vertex (1, 0, 0) maps to u = 0.5 and vertex (0, 1,
  // 0) to v = -0.5 after negation.
  planar.xform = ON_Xform::DiagonalTransformation(0.5);
  const int mapping = builder().addTextureMapping(planar);
  const int material = texturedMaterial(Mode::MappingChannel, 2);
  // The object has no channel 2: its first channel with a known mapping is used.
  const CRhinoObject& object = addObject(L"Pair", material, {{1, mapping}});
  ON_Mesh mesh = separateTriangles();
  const auto uvs = meshsync::computeTextureCoordinates(object, mesh, rdk(material), *m_exporter);
  // The second triangle sits 2 units along x, so its u values are 1, 1.5 and 1.
  EXPECT_THAT(uvs, ElementsAreArray<float>({0, -0.0f, 0.5, -0.0f, 0, -0.5, 1, -0.0f, 1.5, -0.0f, 1, -0.5}));
  EXPECT_THAT(m_exporter->textureFeatures(), ElementsAre(6 + 2));
}

TEST_F(MeshSender, BoxMappingSplitsSeamVerticesAndTheBatchGrowsWithThem) {
  builder().setModelUnits(ON_UnitSystem::Centimeters);
  MappingSpec box;
  box.name = L"Box";
  box.type = ON_TextureMapping::TYPE::box_mapping;
  const int mapping = builder().addTextureMapping(box);
  const int material = texturedMaterial(Mode::MappingChannel, 1);
  // Giving the object two channels with the same mapping is what makes multipleMappingChannels
  // report true below.
  const CRhinoObject& object = addObject(L"Cube", material, {{1, mapping}, {2, mapping}});
  const auto batch = send(object, weldedCube(), material);
  ASSERT_EQ(batch.at("fn"), "MaxAddIndexTriangles");
  const auto& args = batch.at("args");
  const int vertices = args.at("vertices");
  // Box mapping gives corners that share a position but lie on different faces different
  // coordinates, so seam vertices are duplicated and the count rises above the cube's 8.
  EXPECT_GT(vertices, 8);
  EXPECT_EQ(args.at("positions").size(), 3u * vertices);
  EXPECT_EQ(args.at("normals").size(), 3u * vertices);
  EXPECT_EQ(args.at("uvs").size(), 2u * vertices);
  // Every index must stay below the grown vertex count, so faces point at the duplicated vertices
  // rather than past the buffers.
  for (int index : args.at("indices").get<std::vector<int>>()) EXPECT_LT(index, vertices);
  EXPECT_THAT(m_exporter->textureFeatures(), ElementsAre(6 + 5));
  EXPECT_TRUE(m_exporter->multipleMappingChannels());
}

TEST_F(MeshSender, NoMappingFoundLeavesTheMeshsCoordinates) {
  const int material = texturedMaterial(Mode::MappingChannel, 1);
  const CRhinoObject& object = addObject(L"Pair", material);
  ON_Mesh mesh = separateTriangles();
  // Every vertex carries (1, 2), so the first pair must come back as (1, -2) untouched by any
  // mapping.
  for (int i = 0; i < 6; ++i) mesh.SetTextureCoord(i, 1.0, 2.0);
  const auto uvs = meshsync::computeTextureCoordinates(object, mesh, rdk(material), *m_exporter);
  EXPECT_FLOAT_EQ(uvs[0], 1.0f);
  EXPECT_FLOAT_EQ(uvs[1], -2.0f);
  EXPECT_TRUE(m_exporter->textureFeatures().empty());
  EXPECT_FALSE(m_exporter->multipleMappingChannels());
}

TEST_F(MeshSender, ObjectWithoutAnyMaterialIsLoggedAndHasNoMapping) {
  builder().withoutDefaultMaterial();
  const CRhinoObject& object = addObject(L"Bare");
  ON_TextureMapping mapping;
  ON_MappingChannel channel;
  LogCapture log;
  EXPECT_FALSE(meshsync::searchMappingChannel(object, nullptr, mapping, channel));
  ON_TextLog idText;
  // The id is formatted through ON_TextLog so the expected text matches the way the warning prints
  // it.
  idText.Print(object.Id());
  EXPECT_THAT(log.text(), HasSubstr("[warning] Curious object without material. Id:" + ON_String(idText.Text()).str()));
}

// A bumpy welded patch of 4 × 3 cells, quads and triangle pairs by turns, with double-precision
// vertices, coordinates on all but its last vertices, stale normals and one vertex no face uses.
ON_Mesh weldedPatch() {
  ON_Mesh mesh;
  // A 4 × 3 grid of cells has 5 × 4 = 20 vertices; the extra vertex added next makes 21.
  const int nx = 4, ny = 3;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i * 1.37, j * 0.91 + 0.05 * i, 0.3 * std::sin(i + 2.0 * j)));
  mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(9, 9, 9));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // For cell (1, 0): a = 1, b = 2, c = 7, d = 6, going round the cell anticlockwise from its
      // lower left corner.
      const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      // Cells where i + j is even become one quad, the others two triangles: 6 quads and 12
      // triangles, 18 faces in all.
      if ((i + j) % 2 == 0) {
        mesh.SetQuad(mesh.FaceCount(), a, b, c, d);
      } else {
        mesh.SetTriangle(mesh.FaceCount(), a, b, c);
        mesh.SetTriangle(mesh.FaceCount(), a, c, d);
      }
    }
  // Coordinates stop at vertex 18, leaving the last two vertices without, which stepByStep fills
  // with zeros.
  for (int i = 0; i + 2 < mesh.VertexCount(); ++i) mesh.SetTextureCoord(i, 0.13 * i, i % 3 == 0 ? 0.0 : 0.7 - 0.11 * i);
  // These normals all point along y and are three units long; stepByStep recomputes normals, so a
  // match shows they are not sent.
  for (int i = 0; i < mesh.VertexCount(); ++i) mesh.SetVertexNormal(i, ON_3dVector(0, 3, 0));
  return mesh;
}

// Four faces with three vertices of their own each, one of them a quad that borrows a fourth
// vertex, with coordinates; in vertex order, or listed backwards.
ON_Mesh cornerMesh(bool backwards) {
  ON_Mesh mesh;
  for (int i = 0; i < 12; ++i)
    mesh.SetVertex(i, ON_3dPoint(0.7 * i, std::cos(1.3 * i), 0.2 * (i % 4)));
  // A repeated last index marks a triangle; face {6, 7, 8, 1} is the quad that reuses vertex 1.
  const int faces[4][4] = {{0, 1, 2, 2}, {3, 4, 5, 5}, {6, 7, 8, 1}, {9, 10, 11, 11}};
  for (int f = 0; f < 4; ++f) {
    // Backwards takes the faces in reverse, so corners come out in an order unlike vertex order.
    const auto& v = faces[backwards ? 3 - f : f];
    if (v[3] != v[2])
      mesh.SetQuad(f, v[0], v[1], v[2], v[3]);
    else
      mesh.SetTriangle(f, v[0], v[1], v[2]);
  }
  for (int i = 0; i < 12; ++i) mesh.SetTextureCoord(i, 1.0 - 0.09 * i, 0.17 * i);
  return mesh;
}

// Where the expected coordinates come from: the mesh's stored ones, the vertices' x and y, or all
// zeros.
enum class UvSource { Mesh, Wcs, Zero };

// The batch the conversion makes, written out one vertex and one corner at a time with the
// host's own calls, for comparison byte for byte.
struct ExpectedBatch {
  std::vector<float> positions, normals, uvs;
  std::vector<int> indices;  // none for a triangle list
};

ExpectedBatch stepByStep(ON_Mesh mesh, const ON_Xform& xform, UvSource source) {
  const int count = mesh.VertexCount();
  // Coordinates start as zeros, one pair per vertex, so vertices without a source keep (0, 0).
  std::vector<float> uvs(2 * static_cast<std::size_t>(count), 0.0f);
  for (int i = 0; i < count; ++i) {
    if (source == UvSource::Wcs) {
      uvs[2 * i] = mesh.m_V[i].x;
      uvs[2 * i + 1] = mesh.m_V[i].y;
    } else if (source == UvSource::Mesh && i < mesh.m_T.Count()) {
      uvs[2 * i] = mesh.m_T[i].x;
      uvs[2 * i + 1] = mesh.m_T[i].y;
    }
  }
  // Negates every second value, the v of each pair.
  for (std::size_t i = 1; i < uvs.size(); i += 2) uvs[i] = -uvs[i];
  // Normals are recomputed from the faces, so stored normals play no part in the expected batch.
  mesh.ComputeVertexNormals();
  const double scale = units::getUnitScale();
  ON_Xform normalXform;
  // Normals are transformed with the surface normal matrix, and the factor returned here
  // multiplies them when non-zero before they are unitized.
  const double factor = xform.GetSurfaceNormalXform(normalXform);
  std::vector<float> positions, normals;
  for (int i = 0; i < count; ++i) {
    ON_3dPoint p = mesh.DoublePrecisionVertices()[i];
    p.Transform(xform);
    positions.insert(positions.end(), {static_cast<float>(p.x * scale), static_cast<float>(p.y * scale),
                                       static_cast<float>(p.z * scale)});
    ON_3dVector n(mesh.m_N[i]);
    n.Transform(normalXform);
    if (factor != 0.0) n *= factor;
    n.Unitize();
    normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
  }
  // A mesh whose vertex count is not three times its face count is expected as an indexed batch
  // over all vertices.
  if (count != 3 * mesh.FaceCount()) {
    ExpectedBatch batch{positions, normals, uvs, {}};
    for (const ON_MeshFace& f : mesh.m_F) batch.indices.insert(batch.indices.end(), {f.vi[0], f.vi[1], f.vi[2]});
    return batch;
  }
  ExpectedBatch batch;
  for (const ON_MeshFace& f : mesh.m_F)
    for (int c = 0; c < 3; ++c) {
      const int v = f.vi[c];
      // For a triangle list each corner copies its vertex's converted position, normal and
      // coordinate, in face order.
      batch.positions.insert(batch.positions.end(), &positions[3 * v], &positions[3 * v + 3]);
      batch.normals.insert(batch.normals.end(), &normals[3 * v], &normals[3 * v + 3]);
      batch.uvs.insert(batch.uvs.end(), &uvs[2 * v], &uvs[2 * v + 2]);
    }
  return batch;
}

nlohmann::json digest(const std::vector<float>& values) {
  return nlohmann::json::parse(standin::json::digest(values.data(), values.size()));
}

struct BytesCase {
  const char* name;
  ON_Mesh mesh;
  ON_Xform xform;
  UvSource uvs;
};

// Every byte the SDK receives: signs of zero, rounding and the order of corners included.
TEST_F(MeshSender, BatchIsTheStepByStepConversionByteForByte) {
  // In digest mode the traced arrays become digests of their bytes, so signs of zero and last-bit
  // rounding both count.
  zarvo::standin::configure(R"({"traceArrays":"digest"})");
  builder().setModelUnits(ON_UnitSystem::Millimeters);
  // The product applies right to left: non-uniform scale first, then rotation about (1, 1, 0),
  // then translation.
  const ON_Xform placement = ON_Xform::TranslationTransformation(250.5, -31.25, 7) *
                             ON_Xform::RotationTransformation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, 1, 0)) *
                             ON_Xform::DiagonalTransformation(1.5, 0.75, 2.0);
  // The mirror is applied after the full placement, so mirrored cases keep the same scale,
  // rotation and translation.
  const ON_Xform mirror = ON_Xform::MirrorTransformation(ON_3dPoint(0, 0, 1), ON_3dVector(1, 1, 0)) * placement;
  ON_Mesh singlePrecision = weldedPatch();
  // Emptying the double precision vertices leaves only the single precision ones for the
  // conversion to read.
  singlePrecision.m_dV.Empty();
  const BytesCase cases[] = {
      {"welded with quads", weldedPatch(), placement, UvSource::Mesh},
      {"welded, mirrored", weldedPatch(), mirror, UvSource::Mesh},
      {"welded in single precision", singlePrecision, placement, UvSource::Mesh},
      {"welded, world coordinates as uvs", weldedPatch(), placement, UvSource::Wcs},
      {"welded, no coordinates", weldedPatch(), mirror, UvSource::Zero},
      {"own corners in vertex order", cornerMesh(false), placement, UvSource::Mesh},
      {"own corners listed backwards", cornerMesh(true), mirror, UvSource::Mesh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int material = -1;
    // World coordinates use a WCS texture and zero coordinates an environment map texture; mesh
    // coordinates need no material.
    if (c.uvs != UvSource::Mesh) material = texturedMaterial(c.uvs == UvSource::Wcs ? Mode::Wcs : Mode::Emap);
    // A new object per case, with that case's material.
    const auto batch = send(addObject(L"Patch", material), c.mesh, material, c.xform);
    const ExpectedBatch expected = stepByStep(c.mesh, c.xform, c.uvs);
    const auto& args = batch.at("args");
    if (expected.indices.empty()) {
      ASSERT_EQ(batch.at("fn"), "MaxAddTriangles");
      // A triangle list sends one triangle per face, so the count is checked against the face
      // count.
      EXPECT_EQ(args.at("triangles"), c.mesh.FaceCount());
    } else {
      ASSERT_EQ(batch.at("fn"), "MaxAddIndexTriangles");
      // An indexed batch carries every vertex, the unused one of the welded patch included.
      EXPECT_EQ(args.at("vertices"), c.mesh.VertexCount());
      EXPECT_EQ(args.at("indices"),
                nlohmann::json::parse(standin::json::digest(expected.indices.data(), expected.indices.size())));
    }
    EXPECT_EQ(args.at("positions"), digest(expected.positions));
    EXPECT_EQ(args.at("normals"), digest(expected.normals));
    EXPECT_EQ(args.at("uvs"), digest(expected.uvs));
  }
}

}  // namespace
