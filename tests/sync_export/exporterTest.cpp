// The full export against the renderer stand-in: what goes out, in which order, and how a failed
// export still leaves the renderer's batch closed.

#include "sync/zarvoRhExporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "common/zarvoUnitScale.h"
#include "exportFixture.h"

using namespace rhino_standin;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The plug-in's log records with their source location, for the life of the object.
class LocatedLog {
 public:
  // Keeps the previous default logger so the destructor can put it back. The pattern prints the
  // level, then file:line, then the message, so a record with no source location prints "<:>". The
  // trace level keeps records of every level.
  LocatedLog() : m_previous(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text);
    sink->set_pattern("[%l] <%s:%#> %v");
    auto logger = std::make_shared<spdlog::logger>("zarvoplugin-test", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LocatedLog() { spdlog::set_default_logger(m_previous); }
  std::string text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::shared_ptr<spdlog::logger> m_previous;
};

class FullExport : public ExportFixture {
 protected:
  // Builds the material name, "_", and the first four characters of the RDK instance id text, for
  // example "Wood_" followed by four id characters.
  std::string materialKey(int index) {
    const ON_UUID id = doc().MaterialTable()[index].RdkMaterialInstanceId();
    return common::wideToUtf8(doc().MaterialTable()[index].Name().str()) + "_" + idText(id).substr(0, 4);
  }
  std::string id(const CRhinoObject& object) { return idText(object.Id()); }
  std::string definitionId(int index) { return idText(doc().InstanceDefinitionTable()[index]->Id()); }

  // The renderer's scene for handle 1, copied out. It is dereferenced without a check, so a test
  // calls it only after an export has created that scene.
  zarvo::standin::Scene renderer() { return *zarvo::standin::scene(1); }
  // Each call refreshes m_scene and returns a pointer into it, so a pointer from an earlier call
  // is stale once node() is called again.
  const zarvo::standin::Node* node(const std::string& nodeId) {
    m_scene = renderer();
    for (const auto& n : m_scene.nodes)
      if (n.id == nodeId) return &n;
    return nullptr;
  }

  // Holds the scene copy that node()'s pointers point into.
  zarvo::standin::Scene m_scene;
};

TEST_F(FullExport, AnEmptyDocumentSendsNoNodeThenSendsWaitsAndCloses) {
  LocatedLog log;
  EXPECT_TRUE(exporter().exportAll());
  // The trace is taken once and used twice, because taking it again would come back empty.
  const auto lines = traceLines();
  EXPECT_EQ(sceneCalls(lines), (std::vector<std::string>{"ZarvoSendRaw", "DisConnect"}));
  // The busy wait asked the renderer between the send and the close.
  std::vector<std::string> order;
  for (const auto& line : lines) order.push_back(line.at("fn").get<std::string>());
  // The poll is searched for only after the send, then checked to come before DisConnect.
  const auto send = std::find(order.begin(), order.end(), "ZarvoSendRaw");
  const auto poll = std::find(send, order.end(), "ZarvoProcessedSyncConnect");
  EXPECT_NE(poll, order.end());
  EXPECT_LT(poll - order.begin(), std::find(order.begin(), order.end(), "DisConnect") - order.begin());

  const auto meter = meterCalls();
  ASSERT_FALSE(meter.empty());
  EXPECT_EQ(meter.front().kind, MeterCall::Kind::start);
  // A range of 0 to 0, since the empty document gives the walk nothing to count.
  EXPECT_EQ(meter.front().lower, 0);
  EXPECT_EQ(meter.front().upper, 0);
  EXPECT_EQ(meter.front().label, L"Exporting mesh.");
  EXPECT_EQ(meter.back().kind, MeterCall::Kind::end);
  // The timing line carries no source location.
  EXPECT_THAT(log.text(), HasSubstr("[info] <:> ExportAll Time eplased: "));
}

TEST_F(FullExport, CurvesOnlySendNoNodeButCountForTheMeter) {
  for (int i = 0; i < 3; ++i) addCurve((L"Rail" + std::to_wstring(i)).c_str());
  exporter().exportAll();
  // Curves make no node, so only the send and the close remain.
  EXPECT_EQ(sceneCalls(), (std::vector<std::string>{"ZarvoSendRaw", "DisConnect"}));
  // The meter counts every object the walk meets, sent or not.
  const auto meter = meterCalls();
  ASSERT_FALSE(meter.empty());
  // One for each of the three curves.
  EXPECT_EQ(meter.front().upper, 3);
}

TEST_F(FullExport, OneNodePerObjectWithItsMeshesInCentimetresAndTheirMaterials) {
  builder().setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Millimeters));
  const int wood = addMaterial(L"Wood");
  const CRhinoObject& box = addBox(L"Box", -1, wood);
  const CRhinoObject& plain = addBox(L"Plain");
  exporter().exportAll();

  const auto calls = sceneCalls();
  // Ten calls: four for the box, three plus MaxEndNode for the plain box, then the send and the
  // close.
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"MaxBeginNode " + id(box), "Material " + materialKey(wood),
                                      "MaxAddIndexTriangles " + materialKey(wood), "MaxEndNode"}));
  // The plain box renders with the document's default material, sent just before its mesh.
  EXPECT_EQ(calls[4], "MaxBeginNode " + id(plain));
  // rfind(..., 0) == 0 tests for a prefix. substr(9) strips "Material " (nine characters), so the
  // mesh must use the default material's key without the test knowing its name.
  ASSERT_EQ(calls[5].rfind("Material ", 0), 0u);
  EXPECT_EQ(calls[6], "MaxAddIndexTriangles " + calls[5].substr(9));
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 7, calls.end()),
            (std::vector<std::string>{"MaxEndNode", "ZarvoSendRaw", "DisConnect"}));
  const auto* sent = node(id(box));
  ASSERT_NE(sent, nullptr);
  // Top-level nodes carry the flag; a definition node does not.
  EXPECT_TRUE(sent->flag);
  EXPECT_THAT(sent->matrix, ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  ASSERT_EQ(sent->batches.size(), 1u);
  // A box has six faces of two triangles each, giving 12.
  EXPECT_EQ(sent->batches[0].faces, 12u);
}

TEST_F(FullExport, ThreeMeshesSharingOneMaterialSendTheMaterialBeforeEachMesh) {
  const int steel = addMaterial(L"Steel");
  ObjectSpec spec;
  spec.name = L"Triple";
  spec.material = steel;
  spec.materialSource = ON::material_from_object;
  for (int i = 0; i < 3; ++i) {
    CustomMeshSpec custom;
    // Three half-width boxes at x = 0, 1 and 2, each one its own custom mesh with steel, so the
    // renderer gets three batches.
    custom.mesh = meshOf(BoxGeometry{ON_3dPoint(i, 0, 0), ON_3dPoint(i + 0.5, 1, 1)});
    custom.material = steel;
    spec.customMeshes.push_back(custom);
  }
  const CRhinoObject& object = builder().addObject(spec);
  exporter().exportAll();
  const std::string key = materialKey(steel);
  EXPECT_EQ(sceneCalls(), (std::vector<std::string>{"MaxBeginNode " + id(object), "Material " + key,
                                                    "MaxAddIndexTriangles " + key, "Material " + key,
                                                    "MaxAddIndexTriangles " + key, "Material " + key,
                                                    "MaxAddIndexTriangles " + key, "MaxEndNode", "ZarvoSendRaw",
                                                    "DisConnect"}));
  ASSERT_NE(node(id(object)), nullptr);
  EXPECT_EQ(node(id(object))->batches.size(), 3u);
}

TEST_F(FullExport, ADefinitionIsSentOnceAndEachShownReferenceIsItsDuplicate) {
  const int chair = builder().addBlock(L"Chair");
  addBox(L"Seat", chair);
  const ON_Xform first = ON_Xform::TranslationTransformation(10, 0, 0);
  const ON_Xform turned = ON_Xform::TranslationTransformation(0, 20, 0) *
                          ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  // A hidden reference first: it is passed over wherever it stands.
  const CRhinoObject& hidden = addReference(L"Hidden", chair, ON_Xform::TranslationTransformation(0, 0, 5), false);
  const CRhinoObject& r1 = addReference(L"R1", chair, first);
  const CRhinoObject& r2 = addReference(L"R2", chair, turned);
  const CRhinoObject& r3 = addReference(L"R3", chair, ON_Xform::TranslationTransformation(0, 0, 9), false);
  builder().setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Meters));

  exporter().exportAll();
  const std::string definition = definitionId(chair);
  const auto calls = sceneCalls();
  ASSERT_GE(calls.size(), 4u);
  // The definition's node goes out first; the references' duplicates come at the end.
  EXPECT_EQ(calls.front(), "MaxBeginNode " + definition);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"MaxDuplicateNode " + definition + "->" + id(r1),
                                      "MaxDuplicateNode " + definition + "->" + id(r2), "ZarvoSendRaw", "DisConnect"}));
  // Exactly once, however many references there are.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxBeginNode " + definition), 1);
  for (const auto& call : calls) {
    // Neither hidden reference appears in any call, first or last.
    EXPECT_EQ(call.find(id(hidden)), std::string::npos) << call;
    EXPECT_EQ(call.find(id(r3)), std::string::npos) << call;
  }

  // The definition node is baked where R1 puts it, without the placement flag.
  const auto* baked = node(definition);
  ASSERT_NE(baked, nullptr);
  EXPECT_FALSE(baked->flag);
  ASSERT_EQ(baked->batches.size(), 1u);
  // R1 is the identity relative to itself; R2 is R2 x R1^-1 with its translation in centimetres.
  const auto* d1 = node(id(r1));
  ASSERT_NE(d1, nullptr);
  EXPECT_THAT(d1->matrix, ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  // Worked through: first⁻¹ moves (10, 0, 0) to the origin. The 90° turn takes (-10, 0, 0) to (0,
  // -10, 0), and adding (0, 20, 0) gives (0, 10, 0) metres.
  const ON_Xform relative = turned * first.Inverse();
  const auto* d2 = node(id(r2));
  ASSERT_NE(d2, nullptr);
  // The node matrix is column-major, at index 4 * column + row. Only the translation entries
  // (column 3, rows 0 to 2) are scaled by 100, from metres to centimetres; the rotation part is
  // left as it is.
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      const double expected = relative.m_xform[row][column] * (column == 3 && row < 3 ? 100.0 : 1.0);
      EXPECT_NEAR(d2->matrix[4 * column + row], expected, 1e-4) << row << "," << column;
    }
  }
  EXPECT_NEAR(d2->matrix[12], 0.0, 1e-4);     // (0, 20) - R(10, 0) = (0, 10) metres
  EXPECT_NEAR(d2->matrix[13], 1000.0, 1e-3);  // in centimetres
}

TEST_F(FullExport, ADefinitionWithNoShownReferenceSendsNothingAndRaisesNothing) {
  const int chair = builder().addBlock(L"Chair");
  addBox(L"Seat", chair);
  addReference(L"H1", chair, ON_Xform::IdentityTransformation, false);
  addReference(L"H2", chair, ON_Xform::TranslationTransformation(1, 0, 0), false);
  // No reference is shown, so no definition node is baked and the export still returns true.
  EXPECT_TRUE(exporter().exportAll());
  EXPECT_EQ(sceneCalls(), (std::vector<std::string>{"ZarvoSendRaw", "DisConnect"}));
}

TEST_F(FullExport, AShearedReferenceBecomesAWholeNodeOfItsOwn) {
  const int chair = builder().addBlock(L"Chair");
  addBox(L"Seat", chair);
  ON_Xform shear = ON_Xform::IdentityTransformation;
  // Setting m_xform[0][1] makes x depend on y, which is not a rigid placement, so this reference
  // cannot be a duplicate of the definition.
  shear.m_xform[0][1] = 0.5;
  const CRhinoObject& r1 = addReference(L"R1", chair, ON_Xform::IdentityTransformation);
  const CRhinoObject& sheared = addReference(L"Sheared", chair, shear);
  exporter().exportAll();
  const std::string definition = definitionId(chair);
  const auto calls = sceneCalls();
  ASSERT_GE(calls.size(), 7u);
  // The last seven calls are R1's duplicate, the sheared node's begin, material, mesh and end,
  // then the send and the close; the material and mesh in the middle are left unchecked.
  const std::vector<std::string> tail(calls.end() - 7, calls.end());
  EXPECT_EQ(tail[0], "MaxDuplicateNode " + definition + "->" + id(r1));
  EXPECT_EQ(tail[1], "MaxBeginNode " + id(sheared));
  EXPECT_EQ(tail[4], "MaxEndNode");
  const auto* whole = node(id(sheared));
  ASSERT_NE(whole, nullptr);
  // A whole node, not a duplicate, with the top-level flag and its own mesh.
  EXPECT_TRUE(whole->duplicateOf.empty());
  EXPECT_TRUE(whole->flag);
  ASSERT_EQ(whole->batches.size(), 1u);
}

TEST_F(FullExport, ADefinitionTakingItsMaterialFromTheReferenceIsDroppedAndEachReferenceIsWhole) {
  const int red = addMaterial(L"Red", ON_4fColor(1, 0, 0, 1));
  const int blue = addMaterial(L"Blue", ON_4fColor(0, 0, 1, 1));
  const int chair = builder().addBlock(L"Chair");
  // The seat takes its material from the parent, so the definition cannot be shared with one
  // material. Its node is begun, ended empty and deleted, and each reference goes out whole with
  // its own colour.
  addBox(L"Seat", chair, -1, ON::material_from_parent);
  const CRhinoObject& r1 = addReference(L"R1", chair, ON_Xform::IdentityTransformation, true, red);
  const CRhinoObject& r2 = addReference(L"R2", chair, ON_Xform::TranslationTransformation(5, 0, 0), true, blue);
  exporter().exportAll();
  const std::string definition = definitionId(chair);
  EXPECT_EQ(sceneCalls(), (std::vector<std::string>{
                              "MaxBeginNode " + definition, "MaxEndNode", "MaxDeleteNode " + definition,
                              "MaxBeginNode " + id(r1), "Material " + materialKey(red),
                              "MaxAddIndexTriangles " + materialKey(red), "MaxEndNode", "MaxBeginNode " + id(r2),
                              "Material " + materialKey(blue), "MaxAddIndexTriangles " + materialKey(blue),
                              "MaxEndNode", "ZarvoSendRaw", "DisConnect"}));
  EXPECT_EQ(node(definition), nullptr);
  // No reference was placed as a duplicate, so no placement was recorded.
  EXPECT_TRUE(exporter().instanceHandler()->referenceXforms().empty());
}

TEST_F(FullExport, AReferenceWhoseDefinitionIsHiddenIsRetainedAndTheBatchIsStillClosed) {
  LocatedLog log;
  const int shown = builder().addBlock(L"Shown");
  addBox(L"A", shown);
  const int hiddenBlock = builder().addBlock(L"Hidden");
  addBox(L"B", hiddenBlock);
  addReference(L"R", shown, ON_Xform::IdentityTransformation);
  addReference(L"Orphan", hiddenBlock, ON_Xform::IdentityTransformation);
  // Hiding the block after its reference exists leaves "Orphan" pointing at a hidden definition.
  DocumentEditor(doc()).modifyBlock(hiddenBlock, [](ON_InstanceDefinition& d) { d.SetHiddenModelComponentState(true); });

  try {
    exporter().exportAll();
    // Reached only if exportAll did not throw.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "InstanceReference retained.");
  }
  const auto calls = sceneCalls();
  ASSERT_FALSE(calls.empty());
  // The throw still closes the renderer's batch and ends the meter, but nothing is sent. The shown
  // definition is not recorded as exported, and the timing line is still logged.
  EXPECT_EQ(calls.back(), "DisConnect");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), 0);
  EXPECT_EQ(meterCalls().back().kind, MeterCall::Kind::end);
  EXPECT_FALSE(exporter().instanceHandler()->wasExported(doc().InstanceDefinitionTable()[shown]->Id()));
  EXPECT_THAT(log.text(), HasSubstr("ExportAll Time eplased"));
}

TEST_F(FullExport, AnExceptionInsideANodeStillClosesTheBatch) {
  addBox(L"Box", -1, addMaterial(L"Wood"));
  zarvo::standin::configure(R"({"faults": [{"fn": "MaxAddIndexTriangles", "throw": "std", "what": "pipe closed"}]})");
  EXPECT_THROW(exporter().exportAll(), std::runtime_error);
  const auto calls = sceneCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "DisConnect");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZarvoSendRaw"), 0);
}

TEST_F(FullExport, ExportingTwiceMakesNewHandlersAndSendsTheSameScene) {
  const int chair = builder().addBlock(L"Chair");
  addBox(L"Seat", chair);
  addReference(L"R1", chair, ON_Xform::TranslationTransformation(3, 0, 0));
  addReference(L"R2", chair, ON_Xform::TranslationTransformation(6, 0, 0));
  addBox(L"Box");
  exporter().exportAll();
  const auto first = sceneCalls();
  ASSERT_EQ(std::count(first.begin(), first.end(), "MaxBeginNode " + definitionId(chair)), 1);
  exporter().exportAll();
  const auto second = sceneCalls();
  // Both passes drain their own trace, so the lists compare pass against pass.
  EXPECT_EQ(first, second);  // the definition went out again in the second pass, placed the same way
  ASSERT_NE(exporter().instanceHandler(), nullptr);
  // One entry, though two references were placed, so references are not counted one by one.
  EXPECT_EQ(exporter().instanceHandler()->referenceXforms().size(), 1u);
}

TEST_F(FullExport, ResendingAChangedDefinitionDeletesEachReferenceBeforePlacingItAgain) {
  const int chair = builder().addBlock(L"Chair");
  addBox(L"Seat", chair);
  const CRhinoObject& r1 = addReference(L"R1", chair, ON_Xform::TranslationTransformation(3, 0, 0));
  const CRhinoObject& hidden = addReference(L"Hidden", chair, ON_Xform::TranslationTransformation(4, 0, 0), false);
  const CRhinoObject& r2 = addReference(L"R2", chair, ON_Xform::TranslationTransformation(6, 0, 0));
  exporter().exportAll();
  // Drains the first export's calls so only the re-export is checked.
  traceLines();

  // reexportDefinitions belongs to this handler type, so the cast must succeed for the test to go
  // on.
  auto* handler = dynamic_cast<ZarvoRhInstanceHandlerPreTransformMeshSync*>(exporter().instanceHandler());
  ASSERT_NE(handler, nullptr);
  const std::string definition = definitionId(chair);
  handler->reexportDefinitions({doc().InstanceDefinitionTable()[chair]->Id(),
                                ON_UuidFromString(L"99999999-0000-0000-0000-000000000000")});
  const auto calls = sceneCalls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls.front(), "MaxBeginNode " + definition);
  // A hidden reference loses its node and gets none back; an unknown id is skipped.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()),
            (std::vector<std::string>{"MaxDeleteNode " + id(r1), "MaxDuplicateNode " + definition + "->" + id(r1),
                                      "MaxDeleteNode " + id(hidden), "MaxDeleteNode " + id(r2),
                                      "MaxDuplicateNode " + definition + "->" + id(r2)}));
}

// exportAll sends each group member as a node of its own: exactly two begins, one for each member,
// and none for the group.
TEST_F(FullExport, GroupedObjectsAreSentAsObjectsOfTheirOwn) {
  const int group = builder().addGroup(L"Set");
  ObjectSpec a;
  a.name = L"A";
  a.groups = {group};
  ObjectSpec b = a;
  b.name = L"B";
  b.geometry = BoxGeometry{ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)};
  const CRhinoObject& first = builder().addObject(a);
  const CRhinoObject& second = builder().addObject(b);
  exporter().exportAll();
  const auto calls = sceneCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxBeginNode " + id(first)), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MaxBeginNode " + id(second)), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("MaxBeginNode", 0) == 0; }),
            2);
}

// Enabling, watching and tearing down: the idle handler is never left for the host to call.
TEST_F(FullExport, EnablingBindsTheIdleHandlerAndDisablingForgetsConvertedMaterials) {
  ZarvoRhExporter& e = exporter();
  EXPECT_FALSE(e.isEnabled());
  EXPECT_FALSE(e.isWatching());
  EXPECT_TRUE(e.idleHandler()->IsRegistered());
  // runIdle reports whether the host would call the idle handler.
  EXPECT_FALSE(runIdle());  // registered but not enabled: not called

  e.setEnabled(true);
  EXPECT_TRUE(e.isEnabled());
  EXPECT_TRUE(e.isWatching());
  ASSERT_NE(e.changeSet(), nullptr);
  EXPECT_EQ(e.idleHandler()->exporter(), &e);
  // Nothing has been edited since enabling, so there are no changes.
  EXPECT_FALSE(e.hasChanges());
  EXPECT_TRUE(runIdle());

  addBox(L"Box", -1, addMaterial(L"Wood"));
  e.exportAll();
  EXPECT_FALSE(e.exportedMaterials().empty());

  e.enableWatching(false);
  EXPECT_FALSE(e.isWatching());
  // Watching off keeps the change set, so edits are still recorded.
  EXPECT_NE(e.changeSet(), nullptr);  // still recording
  e.enableWatching(true);
  EXPECT_TRUE(e.isWatching());

  // Disabling drops the change set, unbinds the idle handler and forgets the materials and texture
  // features converted by the export above.
  e.setEnabled(false);
  EXPECT_EQ(e.changeSet(), nullptr);
  EXPECT_EQ(e.idleHandler()->exporter(), nullptr);
  EXPECT_FALSE(e.hasChanges());
  EXPECT_TRUE(e.exportedMaterials().empty());
  EXPECT_TRUE(e.textureFeatures().empty());
  EXPECT_FALSE(runIdle());

  e.setEnabled(true);
  // Destroying the exporter while it is enabled must leave no idle handler for the host to call.
  m_exporter.reset();  // while enabled and registered
  EXPECT_FALSE(runIdle());
}

}  // namespace
