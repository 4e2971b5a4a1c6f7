// The walk from objects, block references and definitions down to meshes: which meshes, with
// which material, under which transform.

#include "common/zarvoRhVisitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convertFixture.h"
#include "rhino/rhino_document_editor.h"

using namespace rhino_standin;
using ::testing::ElementsAre;

namespace {

// One record per mesh the visitor reports: the name of the object the callback names, the mesh's
// face count, the material's display name and the transform that came with the mesh.
struct Seen {
  std::wstring object;
  int faces;
  std::wstring material;  // display name, "(none)" for null
  ON_Xform xform;
};

// Compares only the object name and the material, ignoring faces and transform, so an ElementsAre
// list can check the order and the materials of a whole walk at once.
MATCHER_P2(SeenAs, object, material, "") {
  return arg.object == std::wstring(object) && arg.material == std::wstring(material);
}

// Checks all sixteen entries against an absolute tolerance of 1e-12 instead of exact equality,
// because products such as kR1 * kR2 with a rotation by pi/2 carry rounding.
bool nearlyEqual(const ON_Xform& a, const ON_Xform& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::abs(a[i][j] - b[i][j]) > 1e-12) return false;
  return true;
}

// Builds each test's document through the fixture's builder and runs a fresh visitor for every
// walk.
class Visitor : public ConvertFixture {
 protected:
  int addMaterial(const wchar_t* name) {
    MaterialSpec spec;
    spec.name = name;
    return builder().addMaterial(spec);
  }
  // Every box spans (0,0,0) to (1,2,3); a definition of -1 puts it at top level, any other index
  // puts it inside that block. The spec's name and geometry are always overwritten, so callers set
  // only its other fields.
  CRhinoObject& box(const wchar_t* name, int definition = -1, ObjectSpec spec = {}) {
    spec.name = name;
    spec.geometry = BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)};
    return builder().addObject(spec, definition);
  }
  // Adds a reference to block `block` with transform `xform`, inside `definition` or at top level
  // for -1. The spec's name and geometry are overwritten, and the added object is cast back to an
  // instance object for visitInstance.
  CRhinoInstanceObject& reference(const wchar_t* name, int block, const ON_Xform& xform, int definition = -1,
                                  ObjectSpec spec = {}) {
    spec.name = name;
    spec.geometry = BlockReferenceGeometry{block, xform};
    return *CRhinoInstanceObject::Cast(&builder().addObject(spec, definition));
  }

  // Each call replaces m_visitor with a new render-mesh visitor over the document, so no state
  // carries over from an earlier walk. The callback writes into the local `seen` by reference and
  // is only invoked while `how` runs. A null material is recorded as "(none)".
  std::vector<Seen> walk(const std::function<void(ZarvoRhVisitor&)>& how) {
    std::vector<Seen> seen;
    m_visitor = std::make_unique<ZarvoRhVisitor>(ON::render_mesh, &doc());
    m_visitor->setMeshCallback([&](const CRhinoObject& o, const ON_Mesh& m, const CRhRdkMaterial* mat, const ON_Xform& x) {
      seen.push_back({o.Name().str(), m.FaceCount(), mat ? mat->DisplayName().str() : L"(none)", x});
    });
    how(*m_visitor);
    return seen;
  }
  std::vector<Seen> visit(const CRhinoObject& object) {
    return walk([&](ZarvoRhVisitor& v) { v.visitObject(object); });
  }
  // Chosen over the CRhinoObject overload for references because it is the more specific match, so
  // references are entered through visitInstance.
  std::vector<Seen> visit(const CRhinoInstanceObject& reference) {
    return walk([&](ZarvoRhVisitor& v) { v.visitInstance(reference); });
  }

  // Outlives each walk so that tests can ask the last visitor for usesTopInstanceMaterial after it
  // returns.
  std::unique_ptr<ZarvoRhVisitor> m_visitor;
};

// Rotates a quarter turn about Z and then moves 10 along x; kR2 scales by 2 and then moves by
// (0,5,1). The two do not commute: kR1 * kR2 translates by (10,0,0) + R(0,5,1) = (5,0,1), while
// kR2 * kR1 translates by (0,5,1) + 2(10,0,0) = (20,5,1).
const ON_Xform kR1 = ON_Xform::TranslationTransformation(10, 0, 0) *
                     ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin);
const ON_Xform kR2 = ON_Xform::TranslationTransformation(0, 5, 1) * ON_Xform::DiagonalTransformation(2.0);

TEST_F(Visitor, PlainObjectGivesItsMeshWithTheIdentity) {
  const CRhinoObject& plain = box(L"Box");
  const auto seen = visit(plain);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].object, L"Box");
  EXPECT_EQ(seen[0].faces, 6);  // one quad per side
  // A tolerance of 0.0 demands the exact identity, so a top-level object gets no transform at all.
  EXPECT_TRUE(seen[0].xform.IsIdentity(0.0));
  // Nothing assigned: the document's default material.
  EXPECT_EQ(seen[0].material, CRhRdkMaterial::Default()->DisplayName().str());
}

// Part sits in Inner, R2 places Inner inside Outer with kR2, and R1 places Outer with kR1. The
// mesh must carry kR1 * kR2, with the outer reference on the left and applied last.
TEST_F(Visitor, ReferenceTransformsCompoundOutermostFirst) {
  const int inner = builder().addBlock(L"Inner");
  box(L"Part", inner);
  const int outer = builder().addBlock(L"Outer");
  reference(L"R2", inner, kR2, outer);
  const CRhinoInstanceObject& r1 = reference(L"R1", outer, kR1);
  // References Inner directly, so only kR1 applies to Part.
  const CRhinoInstanceObject& single = reference(L"Single", inner, kR1);

  auto seen = visit(single);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(nearlyEqual(seen[0].xform, kR1));

  seen = visit(r1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].object, L"Part");
  EXPECT_TRUE(nearlyEqual(seen[0].xform, kR1 * kR2));
  EXPECT_FALSE(nearlyEqual(seen[0].xform, kR2 * kR1));
}

// Inside a definition, an object on a hidden layer, on a child of a hidden layer, hidden by its
// own attributes or in no space gives no mesh. A curve gives no render mesh either, so only
// "Shown" comes back.
TEST_F(Visitor, DefinitionSkipsWhatIsNotShown) {
  LayerSpec hiddenLayer;
  hiddenLayer.name = L"Hidden";
  hiddenLayer.visible = false;
  const int hidden = builder().addLayer(hiddenLayer);
  LayerSpec underHidden;
  underHidden.name = L"UnderHidden";
  underHidden.parent = hidden;
  const int child = builder().addLayer(underHidden);

  const int block = builder().addBlock(L"Block");
  box(L"Shown", block);
  ObjectSpec s;
  s.layer = hidden;
  box(L"OnHiddenLayer", block, s);
  s.layer = child;
  box(L"UnderHiddenParent", block, s);
  // Resetting the spec stops the hidden layer from carrying over into the following cases.
  s = {};
  s.visible = false;
  box(L"HiddenByAttributes", block, s);
  s = {};
  s.space = ON::no_space;
  box(L"InNoSpace", block, s);
  ObjectSpec curve;
  curve.name = L"Curve";
  curve.geometry = CurveGeometry{{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}};
  builder().addObject(curve, block);
  const CRhinoInstanceObject& ref = reference(L"Ref", block, ON_Xform::IdentityTransformation);

  const auto seen = visit(ref);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].object, L"Shown");
}

// Custom mesh entries take the place of the object's own box: none of the seen records has the
// box's 6 faces. Five entries give three records; the empty entry and the one naming an unknown id
// give nothing.
TEST_F(Visitor, CustomRenderMeshesReplaceTheObjectsOwnAndNameTheirObject) {
  const int red = addMaterial(L"Red");
  const int blue = addMaterial(L"Blue");
  ObjectSpec otherSpec;
  otherSpec.material = blue;
  otherSpec.materialSource = ON::material_from_object;
  const CRhinoObject& other = box(L"Other", -1, otherSpec);

  ON_Mesh triangle;
  triangle.SetVertex(0, ON_3dPoint(0, 0, 0));
  triangle.SetVertex(1, ON_3dPoint(1, 0, 0));
  triangle.SetVertex(2, ON_3dPoint(0, 1, 0));
  triangle.SetTriangle(0, 0, 1, 2);
  const ON_Xform t = ON_Xform::TranslationTransformation(0, 0, 7);

  ObjectSpec spec;
  spec.material = blue;
  spec.materialSource = ON::material_from_object;
  spec.customMeshes.push_back({triangle, t, red});                        // entry material wins
  spec.customMeshes.push_back({triangle, ON_Xform(), -1});                // no entry material: default
  // Reported under Other's name, yet with the default material rather than Other's Blue, as the
  // expectation below shows.
  spec.customMeshes.push_back({triangle, ON_Xform(), -1, other.Id()});    // names another object
  spec.customMeshes.push_back({triangle, ON_Xform(), -1, ON_nil_uuid, true});  // empty entry
  // An id that names no object in the document; this entry produces no callback.
  spec.customMeshes.push_back({triangle, ON_Xform(), -1, ON_UuidFromString("99999999-0000-4000-8000-000000000000")});
  const CRhinoObject& custom = box(L"Custom", -1, spec);

  const std::wstring fallback = CRhRdkMaterial::Default()->DisplayName().str();
  auto seen = visit(custom);
  EXPECT_THAT(seen, ElementsAre(SeenAs(L"Custom", L"Red"), SeenAs(L"Custom", fallback.c_str()),
                                SeenAs(L"Other", fallback.c_str())));
  // Guards the indexing below, since EXPECT_THAT above does not stop the test when it fails.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].faces, 1);
  // At top level the entry's own transform comes through as it is.
  EXPECT_TRUE(nearlyEqual(seen[0].xform, t));

  // Inside a reference the entry's transform goes under the reference's.
  const int block = builder().addBlock(L"WithCustom");
  ObjectSpec inner;
  inner.customMeshes.push_back({triangle, t, red});
  box(L"InnerCustom", block, inner);
  // Worked case: t lifts by 7 along z, and kR1's quarter turn about Z leaves z alone before moving
  // 10 along x, so the product kR1 * t translates by (10,0,7).
  seen = visit(reference(L"Ref", block, kR1));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(nearlyEqual(seen[0].xform, kR1 * t));
}

// Top places Outer with kR1, and Outer holds Nested, a reference to Inner carrying one custom
// triangle. The walk reports that triangle under Nested's name and never reaches InnerBox.
TEST_F(Visitor, NestedReferenceWithCustomMeshesIsDrawnByThem) {
  ON_Mesh triangle;
  triangle.SetVertex(0, ON_3dPoint(0, 0, 0));
  triangle.SetVertex(1, ON_3dPoint(1, 0, 0));
  triangle.SetVertex(2, ON_3dPoint(0, 1, 0));
  triangle.SetTriangle(0, 0, 1, 2);

  const int inner = builder().addBlock(L"Inner");
  box(L"InnerBox", inner);
  const int outer = builder().addBlock(L"Outer");
  ObjectSpec nested;
  nested.customMeshes.push_back({triangle, ON_Xform(), -1});
  reference(L"Nested", inner, kR2, outer, nested);
  const auto seen = visit(reference(L"Top", outer, kR1));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].object, L"Nested");
  EXPECT_EQ(seen[0].faces, 1);
  // The nested reference was not entered: its own transform is not applied.
  EXPECT_TRUE(nearlyEqual(seen[0].xform, kR1));
}

// An object-sourced box gets its own material, a sub-material at index 0 replaces it, and one at
// index 1 matches no mesh of the box, so the box keeps Own. The spec's default source resolves
// through the object's layer.
TEST_F(Visitor, ObjectAndSubObjectMaterials) {
  const int own = addMaterial(L"Own");
  const int sub = addMaterial(L"Sub");
  const int layerMaterial = addMaterial(L"LayerMaterial");
  LayerSpec layer;
  layer.name = L"Painted";
  layer.material = layerMaterial;
  const int painted = builder().addLayer(layer);

  ObjectSpec s;
  s.material = own;
  s.materialSource = ON::material_from_object;
  const CRhinoObject& byObject = box(L"ByObject", -1, s);
  // Pairs of mesh index and material index.
  s.subMaterials = {{0, sub}};
  const CRhinoObject& withSub = box(L"WithSub", -1, s);
  s.subMaterials = {{1, sub}};  // names a mesh the object does not have
  const CRhinoObject& otherSub = box(L"OtherSub", -1, s);
  s = {};
  s.layer = painted;
  const CRhinoObject& byLayer = box(L"ByLayer", -1, s);

  EXPECT_THAT(visit(byObject), ElementsAre(SeenAs(L"ByObject", L"Own")));
  EXPECT_THAT(visit(withSub), ElementsAre(SeenAs(L"WithSub", L"Sub")));
  EXPECT_THAT(visit(otherSub), ElementsAre(SeenAs(L"OtherSub", L"Own")));
  EXPECT_THAT(visit(byLayer), ElementsAre(SeenAs(L"ByLayer", L"LayerMaterial")));
}

// The "from parent" rule: the references around an object decide, innermost first, and the
// walk notes when it had to climb to the outermost one.
class ParentRule : public Visitor {
 protected:
  // LayerOfA is painted with ALayer; the A references are put on it so that a "by layer" source
  // resolves to ALayer.
  void SetUp() override {
    Visitor::SetUp();
    m_part = addMaterial(L"Part");
    m_a = addMaterial(L"A");
    m_aLayer = addMaterial(L"ALayer");
    m_b = addMaterial(L"B");
    LayerSpec layer;
    layer.name = L"LayerOfA";
    layer.material = m_aLayer;
    m_layerOfA = builder().addLayer(layer);
  }
  // A spec with the given material source, material index and layer; layer 0 is the default layer.
  ObjectSpec source(ON::object_material_source src, int material = -1, int layer = 0) {
    ObjectSpec s;
    s.materialSource = src;
    s.material = material;
    s.layer = layer;
    return s;
  }
  // These stay -1 until SetUp fills them.
  int m_part = -1, m_a = -1, m_aLayer = -1, m_b = -1, m_layerOfA = -1;
};

struct ParentCase {
  const char* name;
  ON::object_material_source aSource;  // inner reference A
  ON::object_material_source bSource;  // outer reference B
  const wchar_t* material;
  // Expected value of usesTopInstanceMaterial after the walk.
  bool usesTop;
};

// Chain per case: B (kR1, top) holds Middle, A (kR2) inside Middle holds PartBlock, and Part asks
// its parent. Part's own material never appears. If A has its own source, A decides and the top is
// not used. If A passes the choice up, B decides and the top is used. If both pass, the default
// material is used and the top is still marked.
TEST_F(ParentRule, InnermostReferenceWithAnOwnSourceDecides) {
  const int block = builder().addBlock(L"PartBlock");
  box(L"Part", block, source(ON::material_from_parent, m_part));
  const ParentCase cases[] = {
      {"A by layer", ON::material_from_layer, ON::material_from_object, L"ALayer", false},
      {"A by object", ON::material_from_object, ON::material_from_object, L"A", false},
      {"A passes to B", ON::material_from_parent, ON::material_from_object, L"B", true},
      {"all pass", ON::material_from_parent, ON::material_from_parent, nullptr, true},
  };
  for (const auto& c : cases) {
    // Widens the ASCII case name. Every case adds to the same document, so block and reference
    // names are made unique per case.
    const std::wstring tag(c.name, c.name + std::strlen(c.name));
    // A new Middle block per case keeps earlier cases' A references out of this walk.
    const int middle = builder().addBlock(L"Middle " + tag);
    reference((L"A " + tag).c_str(), block, kR2, middle, source(c.aSource, m_a, m_layerOfA));
    const auto& b = reference((L"B " + tag).c_str(), middle, kR1, -1, source(c.bSource, m_b));
    const auto seen = visit(b);
    ASSERT_EQ(seen.size(), 1u) << c.name;
    // A null expected material stands for the document default.
    const std::wstring expected = c.material ? c.material : CRhRdkMaterial::Default()->DisplayName().str();
    EXPECT_EQ(seen[0].material, expected) << c.name;
    EXPECT_EQ(m_visitor->usesTopInstanceMaterial(), c.usesTop) << c.name;
  }
}

// With a single reference, that reference is both innermost and top, so the flag is set whether it
// resolves by layer or by object.
TEST_F(ParentRule, SingleReferenceAlwaysMarksTheTopWhateverItsSource) {
  const int block = builder().addBlock(L"PartBlock");
  box(L"Part", block, source(ON::material_from_parent, m_part));
  for (const auto src : {ON::material_from_layer, ON::material_from_object}) {
    const auto& ref = reference(src == ON::material_from_layer ? L"ByLayer" : L"ByObject", block, kR1, -1,
                                source(src, m_a, m_layerOfA));
    const auto seen = visit(ref);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].material, src == ON::material_from_layer ? L"ALayer" : L"A");
    EXPECT_TRUE(m_visitor->usesTopInstanceMaterial());
  }
}

// Sub-materials take precedence over "from parent": Sub is used, the reference's A is ignored and
// the top is not marked.
TEST_F(ParentRule, NotAppliedToObjectsWithSubMaterialsOrOutsideReferences) {
  const int sub = addMaterial(L"Sub");
  const int block = builder().addBlock(L"PartBlock");
  ObjectSpec withSub = source(ON::material_from_parent, m_part);
  withSub.subMaterials = {{0, sub}};
  box(L"WithSub", block, withSub);
  const auto seen = visit(reference(L"Ref", block, kR1, -1, source(ON::material_from_object, m_a)));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].material, L"Sub");
  EXPECT_FALSE(m_visitor->usesTopInstanceMaterial());

  // At the top level "from parent" has no parent: the object's own lookup answers.
  const CRhinoObject& top = box(L"Top", -1, source(ON::material_from_parent, m_part, m_layerOfA));
  // Resolves to ALayer through the object's layer, not to its own material Part.
  EXPECT_THAT(visit(top), ElementsAre(SeenAs(L"Top", L"ALayer")));
  // m_visitor is the visitor from the walk just above, so the flag reflects the top-level walk
  // alone.
  EXPECT_FALSE(m_visitor->usesTopInstanceMaterial());
}

// With no default material in the document and none assigned, the callback receives null.
TEST_F(Visitor, NoMaterialAnywhereGivesNull) {
  builder().withoutDefaultMaterial();
  const CRhinoObject& bare = box(L"Bare");
  EXPECT_THAT(visit(bare), ElementsAre(SeenAs(L"Bare", L"(none)")));
}

TEST_F(Visitor, MeshesAreMadeForAnObjectThatHasNone) {
  ObjectSpec s;
  s.makeRenderMeshes = false;
  const CRhinoObject& unmeshed = box(L"Unmeshed", -1, s);
  ON_SimpleArray<const ON_Mesh*> before;
  // Confirms the precondition: before the walk the object holds no render mesh, so the 6 faces
  // below are meshed by the visitor.
  ASSERT_EQ(unmeshed.GetMeshes(ON::render_mesh, before), 0);
  const auto seen = visit(unmeshed);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].faces, 6);  // one quad per side

  ObjectSpec curve;
  curve.name = L"Curve";
  curve.geometry = CurveGeometry{{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}};
  const CRhinoObject& line = builder().addObject(curve);
  // A curve yields no mesh even when the visitor meshes on demand.
  EXPECT_TRUE(visit(line).empty());
}

// No mesh callback is set, so invoking the empty std::function throws bad_function_call on the
// first mesh.
TEST_F(Visitor, WalkWithoutCallbackFailsAtTheFirstMesh) {
  const CRhinoObject& plain = box(L"Box");
  ZarvoRhVisitor visitor(ON::render_mesh, &doc());
  EXPECT_THROW(visitor.visitObject(plain), std::bad_function_call);
}

TEST_F(Visitor, ShownObjectsAreAppendedInOrder) {
  LayerSpec hiddenLayer;
  hiddenLayer.name = L"Off";
  hiddenLayer.visible = false;
  const int off = builder().addLayer(hiddenLayer);
  const CRhinoObject& a = box(L"A");
  ObjectSpec s;
  s.visible = false;
  const CRhinoObject& hidden = box(L"Hidden", -1, s);
  s = {};
  s.layer = off;
  const CRhinoObject& onOffLayer = box(L"OnOffLayer", -1, s);
  const CRhinoObject& deleted = box(L"Deleted");
  const CRhinoObject& b = box(L"B");
  // The object is deleted after it is added and before the filter runs, so the filter sees a
  // deleted object.
  DocumentEditor(doc()).deleteObject(deleted.Id());

  // The filter keeps the order of this range rather than the order of creation. It drops the
  // hidden, deleted, off-layer and null entries, so b comes before a.
  const std::vector<const CRhinoObject*> range = {&b, &hidden, &deleted, &onOffLayer, nullptr, &a};
  ON_SimpleArray<const CRhinoObject*> shown;
  scene::appendShownObjects(range, shown);
  ASSERT_EQ(shown.Count(), 2);
  EXPECT_EQ(shown[0], &b);
  EXPECT_EQ(shown[1], &a);
}

// For an object marked reference that lies on a reference layer, the effective attributes are the
// document defaults, including their uuid. The same flag on the default layer keeps the object's
// own uuid and source.
TEST_F(Visitor, WorksessionReferenceObjectsUseTheDocumentDefaults) {
  LayerSpec refLayer;
  refLayer.name = L"Linked";
  refLayer.reference = true;
  const int linked = builder().addLayer(refLayer);
  ObjectSpec s;
  s.reference = true;
  s.layer = linked;
  s.materialSource = ON::material_from_object;
  const CRhinoObject& both = box(L"Both", -1, s);
  s.layer = 0;
  const CRhinoObject& onlyObject = box(L"OnlyObject", -1, s);

  EXPECT_EQ(scene::effectiveAttributes(both, doc()).MaterialSource(),
            doc().GetDefaultObjectAttributes().MaterialSource());
  EXPECT_EQ(scene::effectiveAttributes(both, doc()).m_uuid, doc().GetDefaultObjectAttributes().m_uuid);
  EXPECT_EQ(scene::effectiveAttributes(onlyObject, doc()).m_uuid, onlyObject.Id());
  EXPECT_EQ(scene::effectiveAttributes(onlyObject, doc()).MaterialSource(), ON::material_from_object);
}

}  // namespace
