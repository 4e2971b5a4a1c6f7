// The document model as the plug-in reads it: visibility, blocks, iteration, groups, layers,
// meshes, and reads from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "rhino/sdk.h"
#include "sceneFixture.h"

using namespace rhino_standin;

namespace {

// Checks the document model as the plug-in reads it, through the SDK calls it uses: layer
// visibility, block definitions and references, object iteration, groups, layer lookup, meshes,
// ids and concurrent reads. Each test gets a fresh SmallScene from makeSmallScene. DocumentEditor
// changes that scene in place (deleting, moving, hiding, setting the layer manager), while
// DocumentBuilder makes a separate document for objects the scene lacks. The scene's named ids
// (walls, door, chair, and so on) tie each check to a known object, so the expected counts and
// name lists rely on how makeSmallScene lays the scene out.
std::wstring toWide(const std::string& s) { return fromUtf8(s); }

// The scene member is declared before the doc reference, so it is built first and the reference
// binds to a live document.
class DocumentModel : public ::testing::Test {
 protected:
  SmallScene s = makeSmallScene();
  CRhinoDoc& doc = *s.doc;
  // Throws rather than returning null so tests can hold a reference; gtest reports the uncaught
  // exception as a failure of that test.
  const CRhinoObject& object(const ON_UUID& id) {
    const CRhinoObject* o = doc.LookupObject(id);
    if (o == nullptr) throw std::logic_error("no such object");
    return *o;
  }
};

TEST_F(DocumentModel, ModelVisibilityFollowsParentLayers) {
  DocumentEditor editor(doc);
  const CRhinoLayer& walls = doc.m_layer_table[s.walls];
  const CRhinoLayer& doors = doc.m_layer_table[s.doors];
  EXPECT_EQ(doors.ParentLayer(), &walls);
  EXPECT_TRUE(object(s.door).ObjectLayer().ModelIsVisible());

  // Hiding Walls leaves the Doors layer's own switch on, but its model visibility is off because
  // its parent is off.
  editor.setLayerVisible(s.walls, false);
  EXPECT_FALSE(walls.IsVisible());
  EXPECT_TRUE(doors.IsVisible()) << "the sub-layer keeps its own switch";
  EXPECT_FALSE(doors.ModelIsVisible());
  EXPECT_FALSE(object(s.door).ObjectLayer().ModelIsVisible());
  EXPECT_TRUE(object(s.door).IsVisible()) << "object visibility is the object's own";

  // A sub-layer switched off on its own stays off when its parent comes back.
  editor.setLayerVisible(s.doors, false);
  editor.setLayerVisible(s.walls, true);
  EXPECT_TRUE(walls.ModelIsVisible());
  EXPECT_FALSE(doors.ModelIsVisible());
  editor.setLayerVisible(s.doors, true);
  EXPECT_TRUE(doors.ModelIsVisible());
  // HiddenBox is hidden on its own account, and its layer is not visible in the model either.
  EXPECT_FALSE(object(s.hiddenBox).IsVisible());
  EXPECT_FALSE(object(s.hiddenBox).ObjectLayer().ModelIsVisible());
}

TEST_F(DocumentModel, BlockDefinitionsKnowTheirReferencesContainersAndLayers) {
  const CRhinoInstanceDefinitionTable& table = doc.m_instance_definition_table;
  const CRhinoInstanceDefinition& chair = *table[s.chair];
  const CRhinoInstanceDefinition& desk = *table[s.table];
  const CRhinoInstanceDefinition& unused = *table[s.unused];

  ON_SimpleArray<CRhinoInstanceObject*> refs;
  // The second argument picks the depth: 0 returns only top-level references (2), 1 also returns
  // the Chair reference nested inside Table (3).
  EXPECT_EQ(chair.GetReferences(refs, 0), 2) << "top-level references only";
  EXPECT_EQ(utf8(refs[0]->Name()), "Chair1");
  ON_SimpleArray<const CRhinoInstanceObject*> all;
  EXPECT_EQ(chair.GetReferences(all, 1), 3) << "and the one inside Table";

  ON_SimpleArray<const CRhinoInstanceDefinition*> containers;
  EXPECT_EQ(chair.GetContainers(containers), 1);
  EXPECT_EQ(containers[0], &desk);
  // The same array is passed again; Table is contained in no other block, so the call returns 0.
  EXPECT_EQ(desk.GetContainers(containers), 0);

  EXPECT_TRUE(chair.InUse(0));
  EXPECT_TRUE(desk.InUse(0));
  // Unused has no references at either depth.
  EXPECT_FALSE(unused.InUse(1));
  EXPECT_TRUE(chair.UsesLayer(s.doors));
  // Table holds no geometry on Doors itself; it counts through the Chair it nests.
  EXPECT_TRUE(desk.UsesLayer(s.doors)) << "through the nested chair";
  EXPECT_FALSE(desk.UsesLayer(s.hidden));

  ON_SimpleArray<const CRhinoObject*> parts;
  EXPECT_EQ(desk.GetObjects(parts), 2);
  EXPECT_TRUE(parts[0]->IsInstanceDefinitionGeometry());
  // Table has two parts, so index 2 is past the end and gives null rather than failing.
  EXPECT_EQ(desk.Object(2), nullptr);
  EXPECT_EQ(doc.LookupObject(parts[0]->Id()), parts[0]) << "block geometry is found by id";

  // Deleting a definition hides it from the id lookup that skips deleted ones.
  const ON_UUID chairId = chair.Id();
  // Deleting the definition also removes its references, so Chair1 no longer resolves below.
  DocumentEditor(doc).deleteBlock(s.chair);
  // true skips deleted definitions, so the deleted Chair is not found; false still returns its
  // index.
  EXPECT_EQ(table.FindInstanceDefinition(chairId, true), -1);
  EXPECT_EQ(table.FindInstanceDefinition(chairId, false), s.chair);
  EXPECT_EQ(doc.LookupObject(s.chair1), nullptr);
}

TEST_F(DocumentModel, ReferencesCarryTheirPlacementIntoBoxesAndMeshes) {
  const auto* chair1 = CRhinoInstanceObject::Cast(&object(s.chair1));
  ASSERT_NE(chair1, nullptr);
  // Cast gives null for an object that is not a block reference.
  EXPECT_EQ(CRhinoInstanceObject::Cast(&object(s.wall)), nullptr);
  EXPECT_EQ(chair1->ObjectType(), ON::instance_reference);
  EXPECT_TRUE(chair1->IsMeshable(ON::any_mesh));
  ON_SimpleArray<const ON_Mesh*> own;
  // A reference is meshable through its definition, but it holds no meshes itself.
  EXPECT_EQ(chair1->GetMeshes(ON::render_mesh, own), 0) << "references have no meshes of their own";

  // Chair1 turns the unit box by 90 degrees about Z and moves it 500 along X.
  const ON_BoundingBox box = chair1->BoundingBox();
  // Rotating by 90 degrees about Z maps (x, y) to (-y, x), so x spans [-1, 0] and y spans [0, 1];
  // moving 500 along X gives x in [499, 500].
  EXPECT_NEAR(box.m_min.x, 499.0, 1e-9);
  EXPECT_NEAR(box.m_max.x, 500.0, 1e-9);
  EXPECT_NEAR(box.m_min.y, 0.0, 1e-9);
  EXPECT_NEAR(box.m_max.y, 1.0, 1e-9);

  ON_SimpleArray<const CRhinoObject*> objects;
  objects.Append(&object(s.table1));
  ON_ClassArray<CRhinoObjectMesh> meshes;
  // Expanding Table1 yields one mesh for each piece of geometry it places, Top and then the nested
  // Seat, each carrying its placement.
  ASSERT_EQ(RhinoGetRenderMeshes(objects, meshes, true, false, true), 2);
  EXPECT_EQ(utf8(meshes[0].m_parent_object->Name()), "Top");
  EXPECT_EQ(utf8(meshes[1].m_parent_object->Name()), "Seat");
  EXPECT_NEAR(meshes[1].Mesh()->BoundingBox().m_min.y, 3.0, 1e-9) << "nested placement applied";

  // A reference to a definition without geometry has the empty box of the SDK.
  DocumentBuilder b;
  const int empty = b.addBlock(L"Empty");
  const CRhinoObject& ref = b.addObject({.name = L"Ref", .geometry = BlockReferenceGeometry{empty, ON_Xform::IdentityTransformation}});
  // The minimum lies above the maximum on x, which is how an empty box shows here.
  EXPECT_EQ(ref.BoundingBox().m_min, ON_3dPoint(1, 0, 0));
  EXPECT_EQ(ref.BoundingBox().m_max, ON_3dPoint(-1, 0, 0));
  EXPECT_FALSE(ref.IsMeshable(ON::any_mesh));
}

struct IteratorCase {
  // state and category are bit masks handed to the iterator; names is the comma-joined list
  // expected in document order.
  unsigned int state, category;
  bool selectedOnly, subObjects;
  const char* names;
};

class Iteration : public DocumentModel, public ::testing::WithParamInterface<IteratorCase> {};

TEST_P(Iteration, FiltersByStateCategoryAndSelection) {
  // Dot is deleted first so that a case can list it on its own and every other case leaves it out.
  DocumentEditor(doc).deleteObject(s.dot);
  CRhinoObjectIterator it(doc, GetParam().state, GetParam().category);
  // With subObjects also true, objects with only part selected (Rail) join the fully selected
  // Pane.
  if (GetParam().selectedOnly) it.EnableSelectedFilter(true, GetParam().subObjects);
  EXPECT_EQ(namesOf(it), GetParam().names);
  EXPECT_EQ(namesOf(it), GetParam().names) << "First restarts the walk";
}

// Cases show the masks by their effect: state 3 with category 3 lists RefBox, category 1 drops it,
// category 2 alone lists only it; state 16 lists only the deleted Dot, and state 8 lists block
// geometry.
INSTANTIATE_TEST_SUITE_P(
    States, Iteration,
    ::testing::Values(
        IteratorCase{3, 3, false, false, "Wall1,Pane,Door,Rail,Chair1,Chair2,Table1,LockedBox,RefBox,Key"},
        IteratorCase{3, 1, false, false, "Wall1,Pane,Door,Rail,Chair1,Chair2,Table1,LockedBox,Key"},
        IteratorCase{4, 3, false, false, "HiddenBox"},
        IteratorCase{1, 2, false, false, "RefBox"}, IteratorCase{2, 3, false, false, "LockedBox"},
        IteratorCase{16, 3, false, false, "Dot"}, IteratorCase{8, 3, false, false, "Seat,Top,TableChair,Lonely"},
        IteratorCase{3, 3, true, false, "Pane"}, IteratorCase{3, 3, true, true, "Pane,Rail"}));

// Hidden by its mode or by its visibility attribute: either way IsVisible is false, and the
// iterator counts the object among the hidden ones.
TEST_F(DocumentModel, HiddenModeIsAStateOfItsOwn) {
  // Wall1 is hidden through its object mode, while HiddenBox is hidden by its visibility
  // attribute; both must land in the hidden list, in document order.
  DocumentEditor(doc).modifyAttributes(s.wall, [](ON_3dmObjectAttributes& a) { a.SetMode(ON::hidden_object); });
  CRhinoObjectIterator visible(doc, CRhinoObjectIterator::normal_objects, CRhinoObjectIterator::active_objects);
  CRhinoObjectIterator hidden(doc, CRhinoObjectIterator::hidden_objects, CRhinoObjectIterator::active_objects);
  EXPECT_EQ(namesOf(visible).find("Wall1"), std::string::npos);
  EXPECT_EQ(namesOf(visible).find("HiddenBox"), std::string::npos);
  EXPECT_EQ(namesOf(hidden), "Wall1,HiddenBox");
  EXPECT_FALSE(object(s.hiddenBox).IsVisible());
  EXPECT_FALSE(object(s.wall).IsVisible());
}

TEST_F(DocumentModel, GroupsListTheirLiveMembersInDocumentOrder) {
  const CRhinoGroup* set1 = doc.m_group_table[s.set1];
  ASSERT_NE(set1, nullptr);
  // The table holds a single group, so the next index yields null.
  EXPECT_EQ(doc.m_group_table[s.set1 + 1], nullptr);
  ON_SimpleArray<const CRhinoObject*> members;
  EXPECT_EQ(set1->Members(members), 2);
  EXPECT_EQ(utf8(members[0]->Name()) + "," + utf8(members[1]->Name()), "Pane,Door");
  EXPECT_EQ(object(s.door).Attributes().TopGroup(), s.set1);

  DocumentEditor editor(doc);
  // Members counts live objects only, so deleting Pane drops the count from 2 to 1.
  editor.deleteObject(s.pane);
  members.Empty();
  EXPECT_EQ(set1->Members(members), 1);
  const ON_UUID id = set1->Id();
  editor.deleteGroup(s.set1);
  // A deleted group is still found by id unless the second argument asks to skip deleted ones; the
  // pointer stays valid and reports itself deleted.
  EXPECT_EQ(doc.m_group_table.FindGroupFromId(id), s.set1);
  EXPECT_EQ(doc.m_group_table.FindGroupFromId(id, true), -1);
  EXPECT_TRUE(set1->IsDeleted());
}

TEST_F(DocumentModel, LayerNodesAndTheLayerManager) {
  // The node is rooted at Walls, and it must list Doors as its only child.
  const auto root = CRhinoLayerNode::Create(doc.m_layer_table, s.walls, 0, 1, true);
  ASSERT_EQ(root->ChildCount(), 1);
  EXPECT_EQ(root->ChildLayerIndex(0), s.doors);
  EXPECT_EQ(doc.m_layer_table.FindLayerFromFullPathName(L"Walls/Doors"), s.doors);
  // Lookup accepts either separator but needs the full path, so the bare leaf name fails; the
  // stored full name uses "::".
  EXPECT_EQ(doc.m_layer_table.FindLayerFromFullPathName(L"Walls::Doors"), s.doors);
  EXPECT_EQ(doc.m_layer_table.FindLayerFromFullPathName(L"Doors"), -1);
  EXPECT_EQ(utf8(doc.m_layer_table.FullPathName(s.doors)), "Walls::Doors");

  ON_SimpleArray<int> selected;
  // Before the layer manager is set open, the call returns -1 and leaves the array empty.
  EXPECT_EQ(RhinoLayerManagerSelectedLayers(doc, selected), -1);
  EXPECT_EQ(selected.Count(), 0);
  DocumentEditor(doc).setLayerManager(true, {s.doors, s.walls});
  EXPECT_EQ(RhinoLayerManagerSelectedLayers(doc, selected), 2);
  // Selected layers come back in the order given to setLayerManager, not in table order.
  EXPECT_EQ(selected[0], s.doors);

  ON_SimpleArray<CRhinoObject*> onWalls;
  // Objects on the Walls layer are counted, but not those on its Doors sub-layer.
  EXPECT_EQ(doc.LookupObject(doc.m_layer_table[s.walls], onWalls), 4) << "Wall1, Pane, Rail, Chair1; not Door";
  ON_SimpleArray<CRhinoObject*> brickUsers;
  // Objects using the Brick material through their layer are included.
  EXPECT_EQ(doc.LookupObject(doc.m_material_table[s.brick], brickUsers), 2) << "by layer: Wall1 and Rail";
}

TEST_F(DocumentModel, RenderMeshesAreMadeWhenObjectsAreAdded) {
  ON_SimpleArray<const ON_Mesh*> meshes;
  ASSERT_EQ(object(s.wall).GetMeshes(ON::render_mesh, meshes), 1);
  // The box's render mesh has one face for each of its six sides.
  EXPECT_EQ(meshes[0]->FaceCount(), 6);
  EXPECT_TRUE(meshes[0]->HasVertexNormals());
  EXPECT_TRUE(meshes[0]->HasDoublePrecisionVertices()) << "readers must find nothing left to make";
  EXPECT_FALSE(object(s.rail).IsMeshable(ON::any_mesh));
  // An object that cannot be meshed makes no mesh when asked.
  EXPECT_EQ(const_cast<CRhinoObject&>(object(s.rail)).CreateMeshes(ON::render_mesh, ON_MeshParameters()), 0);

  DocumentBuilder b;
  // makeRenderMeshes false skips the meshing the builder does on adding, so none exist until
  // CreateMeshes runs.
  CRhinoObject& later = b.addObject(
      {.name = L"Ball", .geometry = SphereGeometry{{0, 0, 0}, 2, 12}, .makeRenderMeshes = false});
  meshes.Empty();
  EXPECT_EQ(later.GetMeshes(ON::render_mesh, meshes), 0);
  EXPECT_EQ(later.CreateMeshes(ON::render_mesh, later.GetRenderMeshParameters()), 1);
  EXPECT_EQ(later.GetMeshes(ON::render_mesh, meshes), 1);
  EXPECT_EQ(meshes[0]->VertexCount(), 13 * 7);
  // The sphere of radius 2 centred at the origin tops out at z = 2.
  EXPECT_NEAR(meshes[0]->BoundingBox().m_max.z, 2.0, 1e-12);
}

// A render mesher that fails leaves the coarser mesh types; the host tells a watcher, on the
// asking thread, of every request to make meshes, custom render meshes included.
TEST_F(DocumentModel, RenderMeshingCanFailAndMeshMakingIsReported) {
  struct Asked {
    std::wstring name;
    MeshMaking what;
    bool here;
    bool operator==(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  const std::thread::id here = std::this_thread::get_id();
  // Records each request with the object's name, the kind of request, and whether it arrived on
  // the test thread.
  setMeshMakingObserver([&](const CRhinoObject& object, MeshMaking what) {
    asked.push_back({object.Name().str(), what, std::this_thread::get_id() == here});
  });
  DocumentBuilder b;
  CRhinoObject& broken = b.addObject({.name = L"Broken", .geometry = BoxGeometry{{0, 0, 0}, {1, 1, 1}},
                                      .makeRenderMeshes = false, .renderMeshingFails = true});
  // The render mesher is set to fail, so nothing is made and no render mesh is stored.
  EXPECT_EQ(broken.CreateMeshes(ON::render_mesh, broken.GetRenderMeshParameters()), 0);
  ON_SimpleArray<const ON_Mesh*> meshes;
  EXPECT_EQ(broken.GetMeshes(ON::render_mesh, meshes), 0);
  // The analysis mesh is still made, so one failed mesh type does not block another.
  EXPECT_EQ(broken.CreateMeshes(ON::analysis_mesh, broken.GetRenderMeshParameters()), 1);
  EXPECT_EQ(broken.GetMeshes(ON::analysis_mesh, meshes), 1);
  object(s.wall).RenderMeshes(ON::render_mesh, nullptr, CRhRdkObjectAncestry());
  // Run on another thread, so this request is recorded with here false.
  std::thread([&] { broken.CreateMeshes(ON::render_mesh, broken.GetRenderMeshParameters()); }).join();
  setMeshMakingObserver(nullptr);
  // After the observer is removed, this request leaves no record, so four records are expected,
  // not five.
  broken.CreateMeshes(ON::render_mesh, broken.GetRenderMeshParameters());
  EXPECT_EQ(asked, (std::vector<Asked>{{L"Broken", MeshMaking::createMeshes, true},
                                       {L"Broken", MeshMaking::createMeshes, true},
                                       {L"Wall1", MeshMaking::renderMeshes, true},
                                       {L"Broken", MeshMaking::createMeshes, false}}));
}

TEST_F(DocumentModel, MovingReplacesTheObjectUnderTheSameId) {
  const CRhinoObject* before = &object(s.wall);
  // The move returns a new object rather than changing the old one in place.
  CRhinoObject* after = DocumentEditor(doc).moveObject(s.wall, {0, 0, 100});
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_TRUE(before->IsDeleted());
  EXPECT_EQ(doc.LookupObject(s.wall), after);
  // Lookup by document serial number and id finds the replacement as well.
  EXPECT_EQ(CRhinoObject::FromId(doc.RuntimeSerialNumber(), s.wall), after);
  EXPECT_EQ(after->BoundingBox().m_min.z, 100.0);
  EXPECT_EQ(before->BoundingBox().m_min.z, 0.0) << "the old object keeps its geometry";
  // A replaced object does not come back by undelete: its replacement is the live one.
  EXPECT_FALSE(DocumentEditor(doc).undeleteObject(s.wall));
}

TEST_F(DocumentModel, ScriptsFindLiveObjectsByNameOrId) {
  EXPECT_EQ(findObject(doc, L"Wall1"), &object(s.wall));
  // A scripted lookup also accepts the id as a string.
  EXPECT_EQ(findObject(doc, toWide(ON_UuidToString(s.wall))), &object(s.wall));
  EXPECT_EQ(findObject(doc, L"Seat"), nullptr) << "block geometry is not in the model";
  DocumentEditor(doc).deleteObject(s.dot);
  EXPECT_EQ(findObject(doc, L"Dot"), nullptr);
  EXPECT_EQ(findObject(doc, L"Nobody"), nullptr);
}

TEST_F(DocumentModel, CustomRenderMeshesComeInOrderWithTheirObjectsAndMaterials) {
  DocumentBuilder b;
  const int mat = b.addMaterial({.name = L"Paint"});
  ON_Mesh tri;
  tri.SetVertex(0, ON_3dPoint(0, 0, 0));
  tri.SetVertex(1, ON_3dPoint(1, 0, 0));
  tri.SetVertex(2, ON_3dPoint(0, 1, 0));
  tri.SetTriangle(0, 0, 1, 2);
  const ON_UUID other = ON_UuidFromString("11111111-2222-3333-4444-555555555555");
  // Three custom meshes: the first lifted 5 along Z with the Paint material; the second with its
  // last field true; the third with no material and under another object's id.
  const CRhinoObject& o = b.addObject(
      {.name = L"Provider",
       .geometry = CurveGeometry{{{0, 0, 0}, {1, 1, 1}}},
       .customMeshes = {{tri, ON_Xform::TranslationTransformation(0, 0, 5), mat, ON_nil_uuid, false},
                        {tri, ON_Xform::IdentityTransformation, -1, ON_nil_uuid, true},
                        {tri, ON_Xform::IdentityTransformation, -1, other, false}}});
  EXPECT_TRUE(o.HasCustomRenderMeshes(ON::any_mesh, nullptr, nullptr, nullptr, nullptr));
  auto meshes = o.RenderMeshes(ON::render_mesh, nullptr, CRhRdkObjectAncestry(), 0, nullptr, nullptr, nullptr);
  ASSERT_NE(meshes, nullptr);
  ASSERT_EQ(meshes->InstanceCount(), 3);
  const auto& entries = meshes->AllInstances();
  EXPECT_EQ(entries[0]->ObjectId(), o.Id());
  // Row 2, column 3 of the transform holds the Z translation, here 5.
  EXPECT_EQ(entries[0]->InstanceTransform()[2][3], 5.0);
  ASSERT_NE(entries[0]->Material(), nullptr);
  EXPECT_EQ(utf8(entries[0]->Material()->DisplayName()), "Paint");
  // The entry whose last field is true comes back as null but still takes its slot, so the indices
  // match the spec order.
  EXPECT_EQ(entries[1], nullptr);
  EXPECT_EQ(entries[2]->ObjectId(), other);
  EXPECT_EQ(entries[2]->Material(), nullptr);
  EXPECT_EQ(entries[2]->Mesh()->VertexCount(), 3);
}

TEST_F(DocumentModel, BadSpecsNameTheFieldAndAddNothing) {
  DocumentBuilder b;
  // Returns the exception text, or "accepted" when addObject does not throw, so each bad field can
  // be checked by its message.
  const auto message = [&](const ObjectSpec& spec) -> std::string {
    try {
      b.addObject(spec);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "accepted";
  };
  ON_Mesh bad;
  bad.SetVertex(0, ON_3dPoint(0, 0, 0));
  // The face names vertices 1 and 2, but the mesh has only vertex 0.
  bad.m_F.Append(ON_MeshFace{{0, 1, 2, 2}});
  EXPECT_EQ(message({.name = L"A", .layer = 5}), "object \"A\": layer 5 does not exist");
  EXPECT_EQ(message({.name = L"B", .material = 3}), "object \"B\": material 3 does not exist");
  EXPECT_EQ(message({.name = L"C", .geometry = MeshGeometry{bad}}), "object \"C\": face 0 names vertex 1 of 1");
  EXPECT_EQ(message({.name = L"D", .geometry = BlockReferenceGeometry{4, {}}}), "object \"D\": block 4 does not exist");
  // All four rejected specs leave the document empty, so a failed add adds nothing.
  EXPECT_EQ(b.document().ObjectCount(), 0);
  const int self = b.addBlock(L"Self");
  // Adding to the Self block a reference to Self itself is rejected.
  EXPECT_THROW(b.addObject({.name = L"Loop", .geometry = BlockReferenceGeometry{self, {}}}, self), std::invalid_argument);
}

TEST_F(DocumentModel, IdsAreDerivedFromNamesAndRepeatable) {
  SmallScene again = makeSmallScene();
  // A second scene built the same way gets the same ids, since ids come from names and kinds.
  EXPECT_EQ(again.wall, s.wall);
  EXPECT_EQ(again.doc->m_layer_table[s.doors].Id(), doc.m_layer_table[s.doors].Id());
  // The same name under a different kind gives a different id.
  EXPECT_NE(deterministicId(L"object", L"Wall1"), deterministicId(L"layer", L"Wall1"));
  DocumentBuilder b;
  const ON_UUID first = b.addObject({.name = L"Box"}).Id();
  const ON_UUID second = b.addObject({.name = L"Box"}).Id();
  // A repeated name within one builder still gets a new id.
  EXPECT_NE(first, second);
  // An editor's additions never reuse an id of the document.
  const ON_UUID added = DocumentEditor(doc).addObject({.name = L"Wall1"}).Id();
  EXPECT_NE(added, s.wall);
}

TEST_F(DocumentModel, ConcurrentReadersSeeTheSameDocument) {
  // The export reads one document from several threads at once; every reader must get the answer
  // a single reader gets, and (under the sanitizers) no reader may write.
  const auto survey = [&] {
    // Folds many read-only answers (mesh and face counts, visibility, material, lookups, box size,
    // defaults, block references) into one number, so any difference between readers shows up as a
    // different total.
    long count = 0;
    CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    for (CRhinoObject* o = it.First(); o; o = it.Next()) {
      ON_SimpleArray<const ON_Mesh*> meshes;
      count += o->GetMeshes(ON::render_mesh, meshes);
      for (const ON_Mesh* m : meshes) count += m->FaceCount();
      count += o->IsMeshable(ON::any_mesh) + o->ObjectLayer().ModelIsVisible();
      count += o->ObjectRdkMaterial(ON_COMPONENT_INDEX(), RhinoDefaultRendererId()) != nullptr;
      count += doc.LookupObject(o->Id()) == o;
      count += static_cast<long>(o->BoundingBox().Diagonal().Length());
      ON_3dmObjectAttributes defaults = doc.GetDefaultObjectAttributes();
      count += defaults.m_layer_index;
    }
    for (int i = 0; i < doc.m_instance_definition_table.InstanceDefinitionCount(); ++i) {
      ON_SimpleArray<CRhinoInstanceObject*> refs;
      count += doc.m_instance_definition_table[i]->GetReferences(refs, 0);
    }
    return count;
  };
  // Taken on this thread first, before any reader starts, as the single-reader answer.
  const long expected = survey();
  // Atomic because several reader threads may increment it at once.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        if (survey() != expected) ++mismatches;
    });
  for (auto& r : readers) r.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
