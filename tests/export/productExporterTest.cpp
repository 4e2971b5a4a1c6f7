// The product exporter and its mesh, group and instance handlers, read back from the renderer
// stand-in's trace: per-corner batches, centimetres of the exported document, nodes without
// triangles, meshes without a material or without normals, hidden groups, block references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ZarvoPluginStandin.h"
#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoExporterTf.h"
#include "export/zarvoRhinoGroupHandler.h"
#include "../sync_convert/logCapture.h"
#include "export/zarvoRhinoObjectHandler.h"
#include "exportTestSupport.h"
#include "testFolder.h"

namespace {

using ::testing::HasSubstr;
using export_test::idText;
using export_test::takeTrace;
using Sub = ZarvoRhinoExporterTf::ZarvoRhinoExporterSub;

class ProductExporter : public ::testing::Test {
 protected:
  void SetUp() override {
    zarvo::standin::reset();
    zarvo::standin::configure(R"({"traceArrays": "full"})");
    m_layer = m_doc.layer(L"Default");
  }
  void TearDown() override {
    // A test makes a local document active; clearing it here keeps the active pointer from
    // outliving that document and reaching the next test.
    rhino_standin::setActiveDoc(nullptr);
    zarvo::standin::reset();
  }

  // Constructing a product exporter already traces its session start (CreateSession and the calls
  // after it), so the trace is drained here and a test's next takeTrace holds only what its own
  // export sent.
  std::unique_ptr<Sub> makeExporter() {
    auto exporter = std::make_unique<Sub>(m_doc.doc(), L"/tmp/zarvo-product");
    takeTrace();
    return exporter;
  }
  // A material index of 0 or more makes the object take its material from itself; the default -1
  // leaves the material to the object's layer.
  CRhinoObject& mesh(const std::wstring& name, ON_Mesh mesh, int material = -1) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.layer = m_layer;
    spec.geometry = rhino_standin::MeshGeometry{std::move(mesh)};
    spec.material = material;
    spec.materialSource = material >= 0 ? ON::material_from_object : ON::material_from_layer;
    return m_doc.add(spec);
  }
  // Drops the material-state calls (any name starting with ZarvoSetMaterial, and
  // ZarvoResetMaterial), so expected sequences list only nodes, added materials and triangle
  // batches; rfind at position 0 is a starts-with test.
  static std::vector<std::string> calls(const std::vector<export_test::TraceLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (line.fn.rfind("ZarvoSetMaterial", 0) == 0 || line.fn == "ZarvoResetMaterial") continue;
      out.push_back(line.fn);
    }
    return out;
  }
  // Returns the first trace line of that function; with none it throws, which fails the calling
  // test instead of reading an absent line.
  static const export_test::TraceLine& first(const std::vector<export_test::TraceLine>& lines, const std::string& fn) {
    for (const auto& line : lines)
      if (line.fn == fn) return line;
    throw std::runtime_error("no " + fn);
  }

  // A closed box of 8 shared vertices and 12 triangles, in its own units.
  static ON_Mesh weldedBox(double size) {
    ON_Mesh mesh;
    // Vertex i takes x from bit 0, y from bit 1 and z from bit 2 of its index: i = 5 (binary 101)
    // is (size, 0, size).
    for (int i = 0; i < 8; ++i)
      mesh.m_V.Append(ON_3fPoint(static_cast<float>((i & 1) * size), static_cast<float>(((i >> 1) & 1) * size),
                                 static_cast<float>(((i >> 2) & 1) * size)));
    // Each row names the four corners of one box side; each side is split into triangles (q0, q1,
    // q2) and (q0, q2, q3), giving 6 × 2 = 12 faces.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
      ON_MeshFace face;
      face.vi[0] = q[0];
      face.vi[1] = q[1];
      face.vi[2] = q[2];
      // An openNURBS face whose fourth index repeats the third is a triangle, not a quad.
      face.vi[3] = q[2];
      mesh.m_F.Append(face);
      face.vi[0] = q[0];
      face.vi[1] = q[2];
      face.vi[2] = q[3];
      face.vi[3] = q[3];
      mesh.m_F.Append(face);
    }
    return mesh;
  }

  export_test::ExportDocument m_doc;
  // Index of the "Default" layer made in SetUp; every object the helpers add goes on it.
  int m_layer = 0;
};

TEST_F(ProductExporter, AWeldedMeshGoesOutPerCornerInCentimetresOfTheExportedDocument) {
  // The exported document is in millimetres, so its box of 10 units is 10 mm wide.
  m_doc.builder().setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Millimeters));
  const CRhinoObject& object = mesh(L"Welded", weldedBox(10.0));
  // Another document in metres is the active one: the exported document's units count.
  export_test::ExportDocument other;
  other.builder().setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Meters));
  rhino_standin::setActiveDoc(&other.doc());

  // The exporter is built on m_doc, not on the active document, so only m_doc's units may set the
  // scale.
  auto exporter = makeExporter();
  exporter->exportObject(object);
  const auto lines = takeTrace();
  EXPECT_EQ(calls(lines), (std::vector<std::string>{"MaxBeginNode", "ZarvoAddMaterial", "MaxAddTriangles", "MaxEndNode"}));
  const auto& batch = first(lines, "MaxAddTriangles");
  EXPECT_EQ(batch.args.at("triangles"), 12);
  const auto positions = batch.args.at("positions").get<std::vector<float>>();
  // Per corner: 12 triangles × 3 corners = 36 vertices, × 3 coordinates = 108 floats, where the
  // source mesh shares only 8 vertices.
  ASSERT_EQ(positions.size(), 36u * 3);
  float largest = 0;
  for (float p : positions) largest = std::max(largest, p);
  // 10 mm is 1 cm; had the active document's metres been used, 10 units would have come out as
  // 1000.
  EXPECT_FLOAT_EQ(largest, 1.0f);  // 10 mm
  EXPECT_EQ(batch.args.at("normals").get<std::vector<float>>().size(), 36u * 3);
  // Two texture coordinates per corner: 36 × 2 = 72.
  EXPECT_EQ(batch.args.at("uvs").get<std::vector<float>>().size(), 36u * 2);
  EXPECT_EQ(first(lines, "MaxBeginNode").args.at("id"), idText(object.Id()));
  // The exporter's box grows with every object it exports.
  EXPECT_TRUE(exporter->box.IsValid());
}

TEST_F(ProductExporter, AnObjectWithoutTrianglesStillGetsItsNodeAndCountsInTheBox) {
  ON_Mesh points;
  // Two vertices and no faces: a mesh with nothing to triangulate.
  points.m_V.Append(ON_3fPoint(0, 0, 0));
  points.m_V.Append(ON_3fPoint(5, 5, 5));
  const CRhinoObject& object = mesh(L"NoFaces", points);
  auto exporter = makeExporter();
  exporter->exportObject(object);
  // Neither a triangle batch nor a material is sent, yet the node is still opened and closed.
  EXPECT_EQ(calls(takeTrace()), (std::vector<std::string>{"MaxBeginNode", "MaxEndNode"}));
  // The box still takes in the object: its far corner is the point (5, 5, 5).
  EXPECT_EQ(exporter->box.m_max.x, object.BoundingBox().m_max.x);
}

TEST_F(ProductExporter, AMeshWithoutMaterialUsesTheEmptyKeyAndSendsNoMaterial) {
  export_test::ExportDocument bare;
  // A document with no default material, so the box made in it has no material at all.
  bare.builder().withoutDefaultMaterial();
  const int layer = bare.layer(L"Default");
  const CRhinoObject& object = bare.box(L"Plain", layer);
  // Built directly on the bare document, since makeExporter always uses m_doc.
  auto exporter = std::make_unique<Sub>(bare.doc(), L"/tmp/zarvo-product");
  takeTrace();
  exporter->exportObject(object);
  const auto lines = takeTrace();
  EXPECT_EQ(calls(lines), (std::vector<std::string>{"MaxBeginNode", "MaxAddTriangles", "MaxEndNode"}));
  // The batch carries the same key getRdkMtlId returns for a material not yet sent (see the
  // logging test below).
  EXPECT_EQ(first(lines, "MaxAddTriangles").args.at("key"), "_0000");
}

TEST_F(ProductExporter, AMeshWithoutNormalsUnderBoxProjectionGetsNormalsFirst) {
  rhino_standin::MaterialSpec material;
  material.name = L"Tiles";
  rhino_standin::TextureSpec texture;
  texture.file = L"tiles.png";
  texture.projection = CRhRdkTexture::ProjectionModes::WcsBox;
  material.textures.push_back(texture);
  const int index = m_doc.builder().addMaterial(material);
  ON_Mesh bare = weldedBox(2.0);
  // Removes the normals, as a mesh from elsewhere might come.
  bare.m_N.Destroy();
  const CRhinoObject& object = mesh(L"NoNormals", bare, index);
  auto exporter = makeExporter();
  // Render meshes of the host come with normals; a mesh from elsewhere (a custom render mesh)
  // may not, and goes through the same entry.
  ASSERT_EQ(bare.NormalCount(), 0);
  // Called directly with the object's renderer material and no transform, the way a custom render
  // mesh reaches the exporter.
  ASSERT_NO_THROW(exporter->exportTransformedMesh(object, bare, object.ObjectRdkMaterial(ON_COMPONENT_INDEX(),
                                                                                        RhinoDefaultRendererId()),
                                                  ON_Xform::IdentityTransformation));
  const auto lines = takeTrace();
  const auto& batch = first(lines, "MaxAddTriangles");
  // Box projection needs normals to choose the side a corner maps from; every normal in the batch
  // must be a finite number.
  for (float n : batch.args.at("normals").get<std::vector<float>>()) EXPECT_TRUE(std::isfinite(n));
  EXPECT_EQ(batch.args.at("uvs").get<std::vector<float>>().size(), 36u * 2);
}

TEST_F(ProductExporter, AGroupWithEveryMemberHiddenSendsNothingAndLeavesTheBox) {
  const int group = m_doc.builder().addGroup(L"Hidden");
  for (const wchar_t* name : {L"h1", L"h2"}) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.layer = m_layer;
    spec.visible = false;
    spec.groups = {group};
    m_doc.add(spec);
  }
  auto exporter = makeExporter();
  // Both members are hidden, so the group has nothing to send.
  exporter->exportGroup(*m_doc.doc().GroupTable()[group]);
  EXPECT_TRUE(calls(takeTrace()).empty());
  // No member added to the box, so it stays invalid instead of growing by an empty group.
  EXPECT_FALSE(exporter->box.IsValid());
}

// The group itself is hidden, its members are shown: the whole run leaves them out, from the
// renderer's nodes to the archive's entries.
TEST_F(ProductExporter, AHiddenGroupWithShownMembersHasNoProductNodeOrEntry) {
  // The second argument makes the group itself hidden, while its members below stay shown.
  const int group = m_doc.builder().addGroup(L"Hidden", true);
  std::vector<std::string> left;
  for (const wchar_t* name : {L"m1", L"m2"}) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.layer = m_layer;
    spec.groups = {group};
    left.push_back(idText(m_doc.add(spec).Id()));
  }
  const std::string groupId = idText(m_doc.doc().GroupTable()[group]->Id());
  // Neither the members' ids nor the group's own id may show up in any node or archive entry.
  left.push_back(groupId);
  const std::string kept = idText(m_doc.box(L"Kept", m_layer).Id());

  const std::filesystem::path folder = test_support::privateTempFolder("zarvo-hidden-group");
  // The folder is emptied and made again, so entries left from an earlier run cannot be read as
  // this run's.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Depth 2 without merging gives one product per item under the layer.
  ZarvoRhinoExportSettings settings = m_doc.settings(2, false);
  settings.outputPath = common::utf8ToWide((folder / "house.zarvoa").string());
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  takeTrace();
  // Two workers, so the products run through the task pool and not only on this thread.
  ASSERT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Finished);

  std::vector<std::string> nodes;
  for (const auto& line : takeTrace())
    if (line.fn == "MaxBeginNode") nodes.push_back(line.args.at("id").get<std::string>());
  EXPECT_EQ(nodes, std::vector<std::string>{kept});
  std::vector<std::string> products;
  // The first child is the Default layer's node; at() fails the test if the layer got no node.
  for (const auto& product : exporter.root->children.at(0)->products) products.push_back(product->id);
  EXPECT_EQ(products, std::vector<std::string>{kept});
  // The archive's entry names, one a line.
  ASSERT_EQ(std::system(("unzip -Z1 '" + (folder / "house.zarvoa").string() + "' > '" + (folder / "names.txt").string() +
                         "'").c_str()),
            0);
  // Folders are named by id, in whichever case the product's writer spells it.
  const auto lower = [](std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::ifstream names(folder / "names.txt");
  bool keptHasEntries = false;
  for (std::string name; std::getline(names, name);) {
    name = lower(name);
    // The kept box must own at least one entry under a folder named by its id followed by a slash.
    keptHasEntries = keptHasEntries || name.rfind(lower(kept) + "/", 0) == 0;
    // A member or group id anywhere in an entry name, not only as its folder, fails the test.
    for (const std::string& id : left) EXPECT_EQ(name.find(lower(id)), std::string::npos) << name;
  }
  EXPECT_TRUE(keptHasEntries);
  // Only reached when no assertion above ended the test early.
  std::filesystem::remove_all(folder);
}

TEST_F(ProductExporter, ASingularReferenceIsNoSourceOfDuplicates) {
  const int block = m_doc.builder().addBlock(L"Chair");
  rhino_standin::ObjectSpec seat;
  seat.name = L"Seat";
  m_doc.builder().addObject(seat, block);
  const auto reference = [&](const wchar_t* name, const ON_Xform& xform) -> const CRhinoObject& {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.layer = m_layer;
    spec.geometry = rhino_standin::BlockReferenceGeometry{block, xform};
    return m_doc.add(spec);
  };
  ON_Xform flat = ON_Xform::IdentityTransformation;
  flat.m_xform[2][2] = 0.0;  // squashed onto the plane: cannot be undone
  // A reference whose transform cannot be inverted cannot have a later reference's placement taken
  // relative to it.
  const CRhinoObject& flat1 = reference(L"Flat1", flat);
  // So the second flat reference is a node of its own, not a copy of the first.
  const CRhinoObject& flat2 = reference(L"Flat2", flat);
  const CRhinoObject& moved1 = reference(L"Moved1", ON_Xform::TranslationTransformation(ON_3dVector(5, 0, 0)));
  // Moved2 is copied from Moved1, the first reference with an invertible transform; neither flat
  // node is used as the source.
  const CRhinoObject& moved2 = reference(L"Moved2", ON_Xform::TranslationTransformation(ON_3dVector(9, 0, 0)));

  auto exporter = makeExporter();
  for (const CRhinoObject* r : {&flat1, &flat2, &moved1, &moved2}) exporter->exportInstance(*r);
  std::vector<std::string> nodes;
  for (const auto& line : takeTrace()) {
    if (line.fn == "MaxBeginNode") nodes.push_back("node " + line.args.at("id").get<std::string>());
    if (line.fn == "MaxDuplicateNode")
      nodes.push_back("copy " + line.args.at("sourceId").get<std::string>() + " " + line.args.at("newId").get<std::string>());
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"node " + idText(flat1.Id()), "node " + idText(flat2.Id()),
                                             "node " + idText(moved1.Id()),
                                             "copy " + idText(moved1.Id()) + " " + idText(moved2.Id())}));
}

// The product's renderer session is let go however the SDK fails: a throw from DestroySession is
// logged (the destructor would otherwise end the host), a throw after CreateSession inside the
// constructor still releases the session, and no session at all fails the product at once.
TEST_F(ProductExporter, TheSessionIsReleasedWhateverTheSdkDoes) {
  // One way the renderer SDK can fail, with the session calls that must still appear.
  struct Case {
    const char* name;
    const char* faults;
    bool constructorThrows;
    std::vector<std::string> calls;  // of the session, in order
  };
  const Case cases[] = {
      {"DestroySession throws", R"({"faults": [{"fn": "DestroySession", "throw": "std", "what": "pipe closed"}]})",
       false, {"CreateSession", "DestroySession"}},
      {"DestroySession throws a non-standard exception",
       R"({"faults": [{"fn": "DestroySession", "throw": "nonstd", "what": "pipe closed"}]})", false,
       {"CreateSession", "DestroySession"}},
      {"the constructor throws after CreateSession",
       R"({"faults": [{"fn": "ZarvoSetMaterialVersion", "throw": "std", "what": "busy"}]})", true,
       {"CreateSession", "DestroySession"}},
      {"CreateSession gives no session", R"({"returns": {"CreateSession": [0]}})", true, {"CreateSession"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    zarvo::standin::configure(c.faults);
    if (c.constructorThrows) {
      // A temporary exporter: constructing it and destroying it both happen within the one
      // expression.
      EXPECT_THROW(Sub(m_doc.doc(), L"/tmp/zarvo-product"), std::runtime_error);
    } else {
      // The throwing DestroySession runs in the temporary's destructor, and the exception must not
      // leave it.
      EXPECT_NO_THROW(Sub(m_doc.doc(), L"/tmp/zarvo-product"));
    }
    const auto lines = takeTrace();
    EXPECT_EQ(calls(lines), c.calls);
    for (const auto& line : lines) {
      // When no session was given, the expected calls hold no DestroySession, so this check never
      // runs for that case.
      if (line.fn == "DestroySession") {
        EXPECT_EQ(line.session, 1) << "the session CreateSession gave";
      }
    }
  }
}

// The archive's handlers log from their own code, so the log names the archive's file and
// function: a material asked for before it was sent, an object without any material.
TEST_F(ProductExporter, TheArchiveHandlersLogFromTheirOwnCode) {
  rhino_standin::MaterialSpec stone;
  stone.name = L"Stone";
  const int index = m_doc.builder().addMaterial(stone);
  const CRhinoObject& object = mesh(L"Stoned", weldedBox(1.0), index);
  const CRhRdkMaterial* material = object.ObjectRdkMaterial(ON_COMPONENT_INDEX(), RhinoDefaultRendererId());
  ASSERT_NE(material, nullptr);
  export_test::ExportDocument bare;
  bare.builder().withoutDefaultMaterial();
  // Lives in a document with no default material, so its object has no material.
  const CRhinoObject& plain = bare.box(L"Plain", bare.layer(L"Default"));
  auto exporter = makeExporter();

  // The pattern yields file, function and message separated by bars, the form the expected lines
  // below are written in.
  LogCapture log("%s|%!|%v");
  // Stone was never exported, so its key is the one for a missing material, and a line is logged.
  EXPECT_EQ(exporter->getRdkMtlId(material), L"_0000");
  ON_TextureMapping mapping;
  ON_MappingChannel channel;
  // The object without a material gives no mapping channel and logs instead.
  EXPECT_FALSE(archivemesh::searchMappingChannel(plain, nullptr, mapping, channel));
  ON_TextLog id;
  // Prints the id the way the log does, so the expected line can be built from it.
  id.Print(plain.Id());
  EXPECT_THAT(log.text(), HasSubstr("zarvoRhinoMtlHandler.cpp|ZarvoRhinoMtlHandler::getRdkMtlId|Missing Material: Stone\n"));
  EXPECT_THAT(log.text(), HasSubstr("zarvoRhinoObjectHandler.cpp|archivemesh::searchMappingChannel|"
                                    "Curious object without material. Id:" + ON_String(id.Text()).str() + "\n"));
  // Once sent, the material has its key and nothing is logged.
  exporter->exportMaterial(material);
  // Taken after the export, so any line logged by the next lookup would show up as a difference.
  const std::string before = log.text();
  EXPECT_NE(exporter->getRdkMtlId(material), L"_0000");
  EXPECT_EQ(log.text(), before);
}

// Block references of one product: which become nodes and which copies of an earlier node.
class InstanceProduct : public ProductExporter {
 protected:
  // Chair holds a Seat; Painted holds a Part whose material comes from whichever reference places
  // it.
  void SetUp() override {
    ProductExporter::SetUp();
    m_block = m_doc.builder().addBlock(L"Chair");
    rhino_standin::ObjectSpec seat;
    seat.name = L"Seat";
    m_doc.builder().addObject(seat, m_block);
    // A block whose part takes its material from the reference that places it.
    m_painted = m_doc.builder().addBlock(L"Painted");
    rhino_standin::ObjectSpec part;
    part.name = L"Part";
    part.materialSource = ON::material_from_parent;
    m_doc.builder().addObject(part, m_painted);
  }
  // A material of 0 or more is set on the reference itself; group and block are left out when -1,
  // and block -1 means Chair.
  const CRhinoObject& reference(const wchar_t* name, const ON_Xform& xform, int material = -1, int group = -1,
                                int block = -1) {
    rhino_standin::ObjectSpec spec;
    spec.name = name;
    spec.layer = m_layer;
    spec.geometry = rhino_standin::BlockReferenceGeometry{block >= 0 ? block : m_block, xform};
    if (material >= 0) {
      spec.material = material;
      spec.materialSource = ON::material_from_object;
    }
    if (group >= 0) spec.groups = {group};
    return m_doc.add(spec);
  }
  // "node ID" for a node of its own, "copy SOURCE NEW" for a duplicate, in order.
  static std::vector<std::string> nodes(const std::vector<export_test::TraceLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (line.fn == "MaxBeginNode") out.push_back("node " + line.args.at("id").get<std::string>());
      if (line.fn == "MaxDuplicateNode")
        out.push_back("copy " + line.args.at("sourceId").get<std::string>() + " " +
                      line.args.at("newId").get<std::string>());
      // Deletes are listed too, so the template-node test can see the definition's node removed.
      if (line.fn == "MaxDeleteNode") out.push_back("delete " + line.args.at("id").get<std::string>());
    }
    return out;
  }
  int m_block = -1;
  int m_painted = -1;
};

TEST_F(InstanceProduct, AMovedAndTurnedReferenceIsACopyWithItsPlacementInCentimetres) {
  const CRhinoObject& moved = reference(L"First", ON_Xform::TranslationTransformation(ON_3dVector(5, 0, 0)));
  // The right factor acts first: a quarter turn about z, then a move of 7 along y.
  const ON_Xform turned =
      ON_Xform::TranslationTransformation(ON_3dVector(0, 7, 0)) * ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin);
  const CRhinoObject& second = reference(L"Second", turned);
  auto exporter = makeExporter();
  exporter->exportInstance(moved);
  exporter->exportInstance(second);
  // Clears the recorded definitions, as a product's end does.
  exporter->instanceHandler->clearExportedDefinitions();
  const auto lines = takeTrace();
  // No template node exists, so the product's end deletes nothing.
  EXPECT_EQ(nodes(lines), (std::vector<std::string>{"node " + idText(moved.Id()),
                                                    "copy " + idText(moved.Id()) + " " + idText(second.Id())}));
  // Relative placement: turned a quarter about z, moved by (0, 2, 0) model units; X and Y are
  // exchanged on the way to the renderer, so the move shows as 2 units along its first axis.
  const auto matrix = first(lines, "MaxDuplicateNode").args.at("matrix").get<std::vector<float>>();
  ASSERT_EQ(matrix.size(), 16u);
  // Scale from the document's model units to the renderer's centimetres.
  const float scale = exporter->getUnitScale();
  const std::vector<float> translation{matrix[12], matrix[13], matrix[14]};
  // Second's placement relative to First: the turn sends First's (5, 0, 0) to (0, 5, 0), and 7 − 5
  // leaves (0, 2, 0).
  EXPECT_NEAR(translation[0], 2.0f * scale, 1e-3f);
  EXPECT_NEAR(translation[1], 0.0f, 1e-3f);
  EXPECT_NEAR(translation[2], 0.0f, 1e-3f);
  EXPECT_TRUE(exporter->instanceHandler->definitions().empty());
}

TEST_F(InstanceProduct, ASheardReferenceIsANodeOfItsOwnAndTheEarlierCandidateIsTriedFirst) {
  const CRhinoObject& first = reference(L"First", ON_Xform::TranslationTransformation(ON_3dVector(5, 0, 0)));
  ON_Xform shear = ON_Xform::IdentityTransformation;
  shear.m_xform[0][1] = 0.5;
  const CRhinoObject& sheared = reference(L"Sheared", shear);
  const CRhinoObject& third = reference(L"Third", ON_Xform::TranslationTransformation(ON_3dVector(0, 9, 0)));
  auto exporter = makeExporter();
  for (const CRhinoObject* r : {&first, &sheared, &third}) exporter->exportInstance(*r);
  // Third is copied from First even though Sheared was exported between them.
  EXPECT_EQ(nodes(takeTrace()),
            (std::vector<std::string>{"node " + idText(first.Id()), "node " + idText(sheared.Id()),
                                      "copy " + idText(first.Id()) + " " + idText(third.Id())}));
  // Two entries remain, since nothing cleared the recorded definitions here, unlike the test
  // above.
  EXPECT_EQ(exporter->instanceHandler->definitions().size(), 2u);
}

TEST_F(InstanceProduct, AReferenceThatLendsItsMaterialIsNeverASourceOfCopies) {
  rhino_standin::MaterialSpec woodSpec;
  woodSpec.name = L"Wood";
  const int wood = m_doc.builder().addMaterial(woodSpec);
  // Part takes its material from its reference, so each reference shows Wood on it.
  const CRhinoObject& lending = reference(L"Lending", ON_Xform::IdentityTransformation, wood, -1, m_painted);
  const CRhinoObject& later =
      reference(L"Later", ON_Xform::TranslationTransformation(ON_3dVector(6, 0, 0)), wood, -1, m_painted);
  auto exporter = makeExporter();
  for (const CRhinoObject* r : {&lending, &later}) exporter->exportInstance(*r);
  // Later is a node of its own, not a copy of Lending.
  EXPECT_EQ(nodes(takeTrace()), (std::vector<std::string>{"node " + idText(lending.Id()), "node " + idText(later.Id())}));
  EXPECT_TRUE(exporter->instanceHandler->definitions().empty());
}

TEST_F(InstanceProduct, ReferencesInAGroupArePartOfTheGroupsNode) {
  const int group = m_doc.builder().addGroup(L"Set");
  reference(L"InGroup1", ON_Xform::IdentityTransformation, -1, group);
  reference(L"InGroup2", ON_Xform::TranslationTransformation(ON_3dVector(4, 0, 0)), -1, group);
  auto exporter = makeExporter();
  exporter->exportGroup(*m_doc.doc().GroupTable()[group]);
  const auto lines = takeTrace();
  // Only the group has a node: the two references go into it and are not nodes of their own.
  EXPECT_EQ(nodes(lines), (std::vector<std::string>{"node " + idText(m_doc.doc().GroupTable()[group]->Id())}));
  // One node ended, so no reference opened a node.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.fn == "MaxEndNode"; }), 1);
  EXPECT_TRUE(exporter->instanceHandler->definitions().empty());
}

// The template node of a definition: nothing in the export asks for one, but a product that makes
// it gets a node of the definition's geometry centred on the origin, references copied from it and
// the node deleted at the product's end. The base handler has no definitions of its own.
TEST_F(InstanceProduct, ATemplateNodeOfADefinitionIsCopiedAndDeletedAtTheProductsEnd) {
  const int table = m_doc.builder().addBlock(L"Table");
  rhino_standin::ObjectSpec top;
  top.name = L"Top";
  top.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
  m_doc.builder().addObject(top, table);
  const CRhinoObject& placed =
      reference(L"Placed", ON_Xform::TranslationTransformation(ON_3dVector(5, 0, 0)), -1, -1, table);
  auto exporter = makeExporter();
  // The definition Placed refers to, through the instance object.
  const CRhinoInstanceDefinition& definition = *CRhinoInstanceObject::Cast(&placed)->InstanceDefinition();
  const std::string definitionId = idText(definition.Id());

  exporter->instanceHandler->exportInstanceDefinition(definition);
  // The definition is recorded after the first call, so the second sends nothing.
  exporter->instanceHandler->exportInstanceDefinition(definition);  // recorded already: nothing more
  exporter->exportInstance(placed);
  // Deletes the template node, as the product's end would.
  exporter->instanceHandler->clearExportedDefinitions();
  const auto lines = takeTrace();
  EXPECT_EQ(nodes(lines), (std::vector<std::string>{"node " + definitionId, "copy " + definitionId + " " + idText(placed.Id()),
                                                    "delete " + definitionId}));
  EXPECT_EQ(first(lines, "MaxBeginNode").args.at("flag"), false);
  // The table top's unit box, centred: every position is half a unit from the origin, in centimetres.
  const float scale = exporter->getUnitScale();
  // The unit box spans 0 to 1, so centring it moves each coordinate by 0.5 and leaves ±0.5.
  for (float p : first(lines, "MaxAddTriangles").args.at("positions").get<std::vector<float>>())
    EXPECT_NEAR(std::fabs(p), 0.5f * scale, 1e-3f * scale);
  // The copy puts the centre back where the reference shows it: (5.5, 0.5, 0.5), X and Y exchanged.
  const auto matrix = first(lines, "MaxDuplicateNode").args.at("matrix").get<std::vector<float>>();
  ASSERT_EQ(matrix.size(), 16u);
  // With X and Y exchanged, the centre's y of 0.5 comes first and its x of 5.5 second.
  EXPECT_NEAR(matrix[12], 0.5f * scale, 1e-3f * scale);
  EXPECT_NEAR(matrix[13], 5.5f * scale, 1e-3f * scale);
  EXPECT_NEAR(matrix[14], 0.5f * scale, 1e-3f * scale);
  EXPECT_TRUE(exporter->instanceHandler->definitions().empty());

  // A definition without a shown reference gets no node.
  const int unused = m_doc.builder().addBlock(L"Unused");
  rhino_standin::ObjectSpec leg;
  leg.name = L"Leg";
  m_doc.builder().addObject(leg, unused);
  // Unused has an object but no reference, so its definition gets no node.
  exporter->instanceHandler->exportInstanceDefinition(*m_doc.doc().InstanceDefinitionTable()[unused]);
  EXPECT_TRUE(nodes(takeTrace()).empty());

  // The base handler, built on the same exporter, has no definitions of its own.
  ZarvoRhinoInstanceHandler base(exporter.get());
  for (const auto& [call, text] :
       {std::pair<std::function<void()>, std::string>{[&] { base.exportInstanceDefinition(definition); },
                                                      "ZarvoRhinoInstanceHandler::exportInstanceDefinition: NOT IMPLEMENTED!"},
        {[&] { base.exportInstance(placed); }, "ZarvoRhinoInstanceHandler::exportInstance: NOT IMPLEMENTED!"}}) {
    try {
      // Each call must throw; reaching the next line fails the test.
      call();
      ADD_FAILURE() << "no exception: " << text;
    } catch (const std::runtime_error& e) {
      // The text names the method that was called.
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
}

}  // namespace
