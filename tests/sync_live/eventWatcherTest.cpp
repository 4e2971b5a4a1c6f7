// The event watcher against a recording change set: which host notification marks what, which
// log record it writes, and what it leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../sync_convert/logCapture.h"
#include "common/zarvoCommon.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/rhino_document_editor.h"
#include "sync/zarvoRhEventWatcher.h"
#include "sync/zarvoRhSessionParts.h"
#include "sync/zarvoRhTidelinkStop.h"

using namespace rhino_standin;

namespace {

// Each test drives a built document through the editor while the watcher, registered and enabled,
// marks into `changes`. `stops` counts how often closing a document stopped the session.
class EventWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session a close asks about must not bring its own watcher: this one is under test.
    sessionParts().makeWatcher = nullptr;
    // Stop state is reset before the counting action is installed, so every test starts from zero
    // stops.
    tidelink::resetStopState();
    tidelink::setStopAction([this] { ++stops; });
    watcher.Register();
    watcher.Enable(TRUE);
    // Without a change set the watcher marks nothing, as a test below checks.
    watcher.setChangeSet(&changes);
  }
  void TearDown() override {
    // This reverses SetUp's order: the watcher is disabled before it is unregistered.
    watcher.Enable(FALSE);
    watcher.UnRegister();
    tidelink::setStopAction(nullptr);
    // Clears the active document so the next test cannot find this one.
    setActiveDoc(nullptr);
  }

  int addMaterial(const wchar_t* name) {
    MaterialSpec spec;
    spec.name = name;
    return builder.addMaterial(spec);
  }
  // An object with a material index takes its material from the object, and one without takes it
  // from its layer. A definition index of -1 adds the object to the model, while any other index
  // adds it to that block definition.
  const CRhinoObject& add(const wchar_t* name, Geometry geometry, int layer = 0, int material = -1,
                          int definition = -1) {
    ObjectSpec spec;
    spec.name = name;
    spec.geometry = std::move(geometry);
    spec.layer = layer;
    spec.material = material;
    spec.materialSource = material >= 0 ? ON::material_from_object : ON::material_from_layer;
    return builder.addObject(spec, definition);
  }
  static Geometry box() { return BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)}; }
  static Geometry curve() { return CurveGeometry{{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}}; }
  static Geometry point() { return PointGeometry{ON_3dPoint(0, 0, 0)}; }

  // Gives the names of the marked objects, or "(gone)" for any whose id the document no longer
  // finds, such as deleted or purged ones. The list is sorted because the set's iteration order
  // does not follow the names.
  std::vector<std::string> markedNames() const {
    std::vector<std::string> names;
    for (const auto& [id, entry] : changes.objects()) {
      const CRhinoObject* o = doc().LookupObject(id);
      names.push_back(o ? common::wideToUtf8(o->Name().str()) : "(gone)");
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The const_cast lets const helpers such as markedNames reach the document.
  CRhinoDoc& doc() const { return const_cast<DocumentBuilder&>(builder).document(); }
  DocumentEditor editor() { return DocumentEditor(doc()); }
  // The built document, opened as the host opens a file: from here on it is no longer initialising.
  void open() { editor().openDocument(L"/models/house.3dm"); }

  // Ends a command the way the host does after the user's command.
  void endCommand() {
    // A command that does nothing. Running it triggers the host's begin-command and end-command
    // notifications.
    struct Nothing : CRhinoCommand {
      UUID CommandUUID() override { return ON_nil_uuid; }
      const wchar_t* EnglishCommandName() override { return L"Nothing"; }
      result RunCommand(const CRhinoCommandContext&) override { return nothing; }
    } command;
    runCommand(command, &doc());
  }

  DocumentBuilder builder;
  ZarvoRhChangeSet changes;
  ZarvoRhEventWatcher watcher;
  int stops = 0;
};

TEST_F(EventWatcherTest, ObjectEventsMarkMeshyObjectsAndLogThem) {
  const CRhinoObject& boxObject = add(L"Box", box());
  add(L"Rail", curve());
  const CRhinoObject& dot = add(L"Dot", point());
  open();
  // The capture starts after open, so it holds only the records the edits write.
  LogCapture log;

  struct Case {
    const char* what;
    std::function<bool()> edit;
    std::vector<std::string> marked;
  };
  const ON_UUID boxId = boxObject.Id();
  const auto addNew = [&](const wchar_t* name, Geometry geometry) {
    ObjectSpec spec;
    spec.name = name;
    spec.geometry = std::move(geometry);
    editor().addObject(spec);
    return true;
  };
  // Adding marks only boxes, not points or curves. Deleting marks a box but not a point. A mesh
  // update marks even a curve, and a purge marks even a point.
  const std::vector<Case> cases = {
      {"a new point", [&] { return addNew(L"P2", point()); }, {}},
      {"a new curve", [&] { return addNew(L"C2", curve()); }, {}},
      {"a new box", [&] { return addNew(L"B2", box()); }, {"B2"}},
      {"a deleted box", [&] { return editor().deleteObject(boxId); }, {"(gone)"}},
      {"a deleted point", [&] { return editor().deleteObject(dot.Id()); }, {}},
      {"a curve's mesh updated", [&] { return editor().updateObjectMesh(findObject(doc(), L"Rail")->Id()); }, {"Rail"}},
      {"a purged point", [&] { return editor().purgeObject(dot.Id()); }, {"(gone)"}},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so each expected list covers only that case's edit.
    changes.clear();
    ASSERT_TRUE(c.edit()) << c.what;
    EXPECT_EQ(markedNames(), c.marked) << c.what;
  }
  const std::string text = log.text();
  // Object records carry the object's type, whether it is meshable and the mesh type.
  EXPECT_NE(text.find("Type:point_object"), std::string::npos) << text;
  EXPECT_NE(text.find("Meshable:false"), std::string::npos) << text;
  EXPECT_NE(text.find(",MeshType:render_mesh"), std::string::npos) << text;
}

TEST_F(EventWatcherTest, AMoveMarksTheObjectOnceAndLogsTheReplacement) {
  const ON_UUID id = add(L"Box", box()).Id();
  open();
  LogCapture log;
  ASSERT_NE(editor().moveObject(id, ON_3dVector(1, 0, 0)), nullptr);
  // The move arrives as a replacement, yet it leaves exactly one entry, with flags -1.
  ASSERT_EQ(changes.objects().size(), 1u);
  EXPECT_EQ(changes.objects().begin()->second.flags, -1);
  // The replacement record gives the undo and redo state and then the old object's pointer.
  EXPECT_NE(log.text().find("UndoActive:false,RedoActive:false oldObj:Ptr:"), std::string::npos) << log.text();
}

TEST_F(EventWatcherTest, NothingIsMarkedOrLoggedWhileTheDocumentOpensOrWithoutAChangeSet) {
  add(L"Box", box());
  LogCapture log;
  // While the document opens, no object record (which contains "Ptr:") is written and nothing is
  // marked.
  editor().openDocument(L"/models/house.3dm");
  EXPECT_TRUE(changes.objects().empty());
  EXPECT_EQ(log.text().find("Ptr:"), std::string::npos) << log.text();
  // The document's own events are logged regardless.
  EXPECT_NE(log.text().find("filename:/models/house.3dm"), std::string::npos) << log.text();

  // Without a change set, neither an added object nor a layer change is marked or logged.
  watcher.setChangeSet(nullptr);
  ObjectSpec spec;
  spec.name = L"Late";
  editor().addObject(spec);
  editor().setLayerVisible(0, false);
  EXPECT_TRUE(changes.objects().empty());
  EXPECT_EQ(log.text().find("Late"), std::string::npos);
  EXPECT_EQ(log.text().find("EventType"), std::string::npos);
}

TEST_F(EventWatcherTest, AnUnchangedMaterialAssignmentMarksOnlyWhenTheMaterialChangedInTheSameCommand) {
  const int steel = addMaterial(L"Steel");
  const ON_UUID id = add(L"Box", box(), 0, steel).Id();
  open();
  // The diffuse change records steel as modified in this command. That is why the unchanged
  // assignment right after it marks the box.
  ASSERT_TRUE(editor().setMaterialDiffuse(steel, ON_Color(255, 0, 0)));
  changes.clear();
  ASSERT_TRUE(editor().setObjectMaterial(id, steel));
  EXPECT_EQ(markedNames(), std::vector<std::string>{"Box"});

  // Ending the command clears the materials recorded for it, so the same assignment afterwards
  // marks nothing.
  endCommand();
  EXPECT_TRUE(watcher.commandMaterials().empty());
  changes.clear();
  ASSERT_TRUE(editor().setObjectMaterial(id, steel));
  EXPECT_TRUE(changes.objects().empty());
}

TEST_F(EventWatcherTest, AttributeChangesMarkOnlyWhatTheRendererShows) {
  const int other = builder.addLayer(LayerSpec{L"Other"});
  const int steel = addMaterial(L"Steel");
  const ON_UUID byLayer = add(L"ByLayer", box()).Id();
  const ON_UUID byObject = add(L"ByObject", box(), 0, steel).Id();
  const int mapping = builder.addTextureMapping(MappingSpec{L"Planar"});
  const ON_UUID mappingId = doc().TextureMappingTable()[mapping].Id();
  open();

  struct Case {
    const char* what;
    std::function<bool()> edit;
    bool marks;
  };
  // Marks only what changes how the object renders: a rename does not. A layer change marks only
  // when the material comes from the layer.
  const std::vector<Case> cases = {
      {"renamed",
       [&] { return editor().modifyAttributes(byLayer, [](ON_3dmObjectAttributes& a) { a.SetName(L"N"); }); }, false},
      {"material by layer, other layer", [&] { return editor().setObjectLayer(byLayer, other); }, true},
      {"material by object, other layer", [&] { return editor().setObjectLayer(byObject, other); }, false},
      {"hidden", [&] { return editor().setVisible(byObject, false); }, true},
      {"in a group",
       [&] { return editor().modifyAttributes(byObject, [](ON_3dmObjectAttributes& a) { a.AddToGroup(0); }); }, true},
      {"material source changed", [&] { return editor().setObjectMaterial(byLayer, steel); }, true},
      {"a mapping channel",
       [&] {
         return editor().modifyAttributes(byLayer, [&](ON_3dmObjectAttributes& a) {
           // Adds mapping channel 1 for the default render application, pointing at the planar
           // mapping.
           a.m_rendering_attributes.AddMappingChannel(RhinoApp().GetDefaultRenderApp(), 1, mappingId);
         });
       },
       true},
      {"an edge softening",
       [&] {
         return editor().modifyAttributes(byLayer, [](ON_3dmObjectAttributes& a) {
           // Attaches edge-softening user data that is switched on.
           auto data = std::make_unique<ON_EdgeSofteningUserData>();
           data->SetOn(true);
           a.AttachUserData(std::move(data));
         });
       },
       true},
  };
  for (const Case& c : cases) {
    changes.clear();
    ASSERT_TRUE(c.edit()) << c.what;
    EXPECT_EQ(!changes.objects().empty(), c.marks) << c.what;
  }
}

// Unused definitions too: a reference undeleted later must not be placed from a block node made
// while the layer was switched the other way.
TEST_F(EventWatcherTest, AHiddenLayerMarksItsMeshyObjectsAndTheDefinitionsUsingIt) {
  const int walls = builder.addLayer(LayerSpec{L"Walls"});
  add(L"Wall", box(), walls);
  add(L"Guide", curve(), walls);
  add(L"Elsewhere", box());
  const int used = builder.addBlock(L"Used");
  add(L"Part", box(), walls, -1, used);
  const int unused = builder.addBlock(L"Unused");
  add(L"Part2", box(), walls, -1, unused);
  ObjectSpec reference;
  reference.name = L"Placed";
  reference.geometry = BlockReferenceGeometry{used, ON_Xform::IdentityTransformation};
  builder.addObject(reference);
  open();
  LogCapture log;

  // Hiding the layer marks the box on it, but not the curve on it or the box on another layer. It
  // marks both definitions holding a part on that layer, whether a reference uses the definition
  // or not.
  ASSERT_TRUE(editor().setLayerVisible(walls, false));
  EXPECT_EQ(markedNames(), std::vector<std::string>{"Wall"});
  ASSERT_EQ(changes.definitions().size(), 2u);
  for (const int definition : {used, unused}) {
    const auto entry = changes.definitions().find(doc().InstanceDefinitionTable()[definition]->Id());
    ASSERT_NE(entry, changes.definitions().end()) << definition;
    // Definition parts do not appear among the marked objects. Their definitions are flagged as
    // modified instead.
    EXPECT_EQ(entry->second.flags, ZarvoRhChangeEntry::kDefinitionModified);
  }
  EXPECT_NE(log.text().find("EventType:layer_modified"), std::string::npos) << log.text();

  // A change of something else of the layer marks nothing.
  changes.clear();
  // Renaming the layer leaves its visibility as it was, and marks nothing.
  ASSERT_TRUE(editor().modifyLayer(walls, [](ON_Layer& l) { l.SetName(L"Walls2"); }));
  EXPECT_TRUE(changes.objects().empty());
  EXPECT_TRUE(changes.definitions().empty());
}

TEST_F(EventWatcherTest, AModifiedMaterialMarksItsUsersItsRdkIdAndTheCommandIndex) {
  const int steel = addMaterial(L"Steel");
  add(L"Box", box(), 0, steel);
  add(L"Wire", curve(), 0, steel);
  add(L"Other", box());
  open();
  LogCapture log;
  // Unlike adding an object, a material change marks its curve user as well as its box. It also
  // records the material's RDK instance id and its index among this command's materials.
  ASSERT_TRUE(editor().setMaterialDiffuse(steel, ON_Color(0, 255, 0)));
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"Box", "Wire"}));
  ASSERT_EQ(changes.materials().size(), 1u);
  EXPECT_EQ(*changes.materials().begin(), doc().MaterialTable()[steel].RdkMaterialInstanceId());
  EXPECT_EQ(watcher.commandMaterials(), std::set<int>{steel});
  EXPECT_NE(log.text().find("EventType:material_modified, MtlIndex:" + std::to_string(steel)), std::string::npos);
}

TEST_F(EventWatcherTest, AModifiedMappingMarksTheLiveObjectsThatUseIt) {
  const int planar = builder.addTextureMapping(MappingSpec{L"Planar"});
  const int other = builder.addTextureMapping(MappingSpec{L"Other"});
  const auto withMapping = [&](const wchar_t* name, int mapping, Geometry g) {
    ObjectSpec spec;
    spec.name = name;
    spec.geometry = std::move(g);
    spec.mappingChannels = {MappingChannelSpec{2, mapping}};
    return builder.addObject(spec).Id();
  };
  withMapping(L"User", planar, box());
  withMapping(L"CurveUser", planar, curve());
  const ON_UUID gone = withMapping(L"Deleted", planar, box());
  withMapping(L"NotUser", other, box());
  open();
  // The deletion happens before the clear, so only the mapping change's marks are checked.
  editor().deleteObject(gone);
  changes.clear();
  ASSERT_TRUE(editor().modifyTextureMapping(
      planar, [](ON_TextureMapping& m) { m.m_Pxyz = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, 2.0); }));
  // Marks the users of the planar mapping that are still in the document, curve included. It skips
  // the deleted one and the object using the other mapping.
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"CurveUser", "User"}));
}

TEST_F(EventWatcherTest, BlockDefinitionEventsMarkTheDefinition) {
  const int chair = builder.addBlock(L"Chair");
  const ON_UUID part = add(L"Seat", box(), 0, -1, chair).Id();
  const ON_UUID chairId = doc().InstanceDefinitionTable()[chair]->Id();
  open();
  // Moving a block part marks that part and flags its definition as modified.
  ASSERT_NE(editor().transformBlockObject(chair, part, ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 1))),
            nullptr);
  EXPECT_EQ(markedNames(), std::vector<std::string>{"Seat"});
  EXPECT_EQ(changes.definitions().at(chairId).flags, ZarvoRhChangeEntry::kDefinitionModified);

  ASSERT_TRUE(editor().deleteBlock(chair));
  // Deleting the block adds the deleted bit and keeps the modified bit.
  EXPECT_EQ(changes.definitions().at(chairId).flags,
            ZarvoRhChangeEntry::kDefinitionModified | ZarvoRhChangeEntry::kDefinitionDeleted);
  // A newly added block is flagged as added only.
  const int table = editor().addBlock(L"Table", {});
  EXPECT_EQ(changes.definitions().at(doc().InstanceDefinitionTable()[table]->Id()).flags,
            ZarvoRhChangeEntry::kDefinitionAdded);
}

TEST_F(EventWatcherTest, ClosingADocumentStopsTheSessionWithOrWithoutOne) {
  open();
  LogCapture log;
  // Each close stops the session once, whether or not a change set is attached.
  editor().closeDocument();
  EXPECT_EQ(stops, 1);
  watcher.setChangeSet(nullptr);
  editor().closeDocument();
  EXPECT_EQ(stops, 2);
  EXPECT_NE(log.text().find("** EVENT: Close Document **\n"), std::string::npos);
}

TEST_F(EventWatcherTest, AStopThatThrowsAsTheDocumentClosesIsLoggedAndKeptFromTheHost) {
  open();
  tidelink::setStopAction([] { throw std::runtime_error("renderer gone"); });
  LogCapture log;
  // A stop that throws is caught in OnCloseDocument and its message is logged. The host sees no
  // exception, and a non-standard exception is logged as of unknown type.
  EXPECT_NO_THROW(watcher.OnCloseDocument(doc()));
  EXPECT_NE(log.text().find("stopping the session as the document closes failed: renderer gone"), std::string::npos)
      << log.text();
  tidelink::setStopAction([] { throw 7; });
  EXPECT_NO_THROW(watcher.OnCloseDocument(doc()));
  EXPECT_NE(log.text().find("failed with an exception of unknown type"), std::string::npos) << log.text();
}

TEST_F(EventWatcherTest, CommandsAreLoggedByNameAndResult) {
  LogCapture log;
  // Ending a command logs its name, then its name followed by its result.
  endCommand();
  EXPECT_NE(log.text().find("[info] Nothing\n"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("[info] Nothing nothing\n"), std::string::npos) << log.text();
}

}  // namespace
