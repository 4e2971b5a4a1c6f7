// What the export collects per mode, the layer tree it groups by, and the name it proposes.
#include <gtest/gtest.h>

#include <algorithm>

#include "command/zarvoExportSelection.h"
#include "export/zarvoRhinoExportContext.h"
#include "exportTestSupport.h"
#include "../support/localeScope.h"

namespace {

using exportselection::Outcome;

// Walls, Walls/Doors, Walls/Attic (hidden), Yard (hidden), Yard/Shed; one object on each, a
// curve and a hidden object on Walls.
class Collection : public ::testing::Test {
 protected:
  // Layer indices returned here are kept in the fields below for later cases. A parent of -1 makes
  // Yard a top-level layer, and a false third argument makes Attic and Yard hidden layers.
  void SetUp() override {
    walls = m_doc.layer(L"Walls");
    doors = m_doc.layer(L"Doors", walls);
    attic = m_doc.layer(L"Attic", walls, false);
    yard = m_doc.layer(L"Yard", -1, false);
    shed = m_doc.layer(L"Shed", yard);
    // Each layer gets exactly one box, so the names a mode collects show which layers it reached.
    // For example, Tool is only collected if Shed is reached.
    for (auto [name, layer] : {std::pair{L"Wall", walls}, {L"Door", doors}, {L"Roof", attic}, {L"Fence", yard},
                               {L"Tool", shed}})
      add(name, layer);
    // Rail sits on the shown layer Walls, yet the ByDoc case expects only Door and Wall. This
    // shows that a shown curve is not collected.
    rhino_standin::ObjectSpec curve;
    curve.name = L"Rail";
    curve.layer = walls;
    curve.geometry = rhino_standin::CurveGeometry{{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}};
    m_doc.add(curve);
    // Ghost is hidden itself on a shown layer, which covers hidden objects apart from hidden
    // layers.
    rhino_standin::ObjectSpec hidden;
    hidden.name = L"Ghost";
    hidden.layer = walls;
    hidden.visible = false;
    m_doc.add(hidden);
  }
  void add(const std::wstring& name, int layer) { m_doc.box(name, layer); }
  // Scans the document's objects for the first one whose name matches. It throws when none
  // matches, so a misspelt name in a case fails the test instead of silently selecting nothing.
  const CRhinoObject& named(const std::wstring& name) {
    CRhinoObjectIterator it(m_doc.doc(), CRhinoObjectIterator::all_objects, 3);
    for (CRhinoObject* object = it.First(); object != nullptr; object = it.Next())
      if (name == object->Name().Array()) return *object;
    throw std::runtime_error("no object");
  }
  void select(std::initializer_list<std::wstring> names, const std::wstring& partly = {}) {
    std::vector<ON_UUID> ids;
    for (const auto& name : names) ids.push_back(named(name).Id());
    rhino_standin::DocumentEditor(m_doc.doc()).select(ids);
    if (!partly.empty()) {
      rhino_standin::DocumentEditor(m_doc.doc()).modifyAttributes(named(partly).Id(), [](ON_3dmObjectAttributes&) {});
    }
  }
  // Sorting makes the check independent of collection order, which is why the expected lists are
  // written sorted (Door before Wall).
  std::vector<std::wstring> names(const ZarvoRhinoExportSettings& settings) {
    std::vector<std::wstring> out;
    for (const CRhinoObject* object : settings.objects) out.emplace_back(object->Name().Array());
    std::sort(out.begin(), out.end());
    return out;
  }

  export_test::ExportDocument m_doc;
  // These are layer indices, filled in by SetUp.
  int walls = 0, doors = 0, attic = 0, yard = 0, shed = 0;
};

// layerManager and selectedLayers feed setLayerManager, and selectedObjects feed select. collected
// is the sorted list of names expected in settings.objects afterwards.
struct ModeCase {
  const char* title;
  ExportMode mode;
  bool layerManager;
  std::vector<std::wstring> selectedLayers;  // paths by name: "Walls", "Shed"
  std::vector<std::wstring> selectedObjects;
  Outcome outcome;
  std::vector<std::wstring> collected;
};

// Take the case with Walls selected. Wall comes from Walls and Door from its shown sub-layer
// Doors. Roof is dropped because Attic is hidden, and Rail and Ghost are dropped because they are
// a curve and a hidden object, which leaves {Door, Wall}. Shed is selected under hidden Yard, so
// Tool is never reached.
TEST_F(Collection, ByModeTakesOnlyShownMeshableObjects) {
  const std::vector<ModeCase> cases = {
      {"all: hidden layers, their sub-layers, curves and hidden objects left out", ExportMode::ByDoc, false, {}, {},
       Outcome::Collected, {L"Door", L"Wall"}},
      {"a selected layer brings its shown sub-layers, not its hidden one", ExportMode::ByLayerSelection, true,
       {L"Walls"}, {}, Outcome::Collected, {L"Door", L"Wall"}},
      {"a shown sub-layer alone", ExportMode::ByLayerSelection, true, {L"Doors"}, {}, Outcome::Collected, {L"Door"}},
      {"a selected layer under a hidden parent is never reached", ExportMode::ByLayerSelection, true, {L"Shed"}, {},
       Outcome::NothingExportable, {}},
      {"layer manager closed", ExportMode::ByLayerSelection, false, {L"Walls"}, {}, Outcome::LayerManagerNotVisible,
       {}},
      {"no layer selected", ExportMode::ByLayerSelection, true, {}, {}, Outcome::LayerManagerNotVisible, {}},
      {"selected objects", ExportMode::ByObjectSelection, false, {}, {L"Wall", L"Door"}, Outcome::Collected,
       {L"Door", L"Wall"}},
      {"only a curve and an object on a hidden layer selected", ExportMode::ByObjectSelection, false, {},
       {L"Rail", L"Roof"}, Outcome::NothingExportable, {}},
      {"nothing selected", ExportMode::ByObjectSelection, false, {}, {}, Outcome::NothingSelected, {}},
  };
  // Only these three layers appear in the cases; at() throws if a case names any other.
  const std::map<std::wstring, int> layerIndex{{L"Walls", walls}, {L"Doors", doors}, {L"Shed", shed}};
  // All cases share one document, so every iteration sets the layer manager and the selection
  // again, even with empty lists. The last case expects NothingSelected right after Rail and Roof
  // were selected, so selecting an empty list must leave nothing selected.
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<int> layers;
    for (const auto& name : c.selectedLayers) layers.push_back(layerIndex.at(name));
    rhino_standin::DocumentEditor(m_doc.doc()).setLayerManager(c.layerManager, layers);
    std::vector<ON_UUID> ids;
    for (const auto& name : c.selectedObjects) ids.push_back(named(name).Id());
    rhino_standin::DocumentEditor(m_doc.doc()).select(ids);
    // A fresh settings object per case keeps objects collected in one case out of the next.
    ZarvoRhinoExportSettings settings;
    settings.mode = c.mode;
    EXPECT_EQ(exportselection::collectObjects(m_doc.doc(), settings), c.outcome);
    // Every case that does not return Collected expects an empty list, so collectObjects must add
    // nothing to settings.objects in those cases.
    EXPECT_EQ(names(settings), c.collected);
  }
}

// Partly only has sub-objects selected and is never passed to select. The collection must still
// hold exactly Partly, with no other box on Walls.
TEST_F(Collection, APartlySelectedObjectCountsAsSelected) {
  rhino_standin::ObjectSpec partly;
  partly.name = L"Partly";
  partly.layer = walls;
  partly.subObjectsSelected = true;
  const CRhinoObject& object = m_doc.add(partly);
  EXPECT_TRUE(exportselection::isSelectedForExport(object));
  ZarvoRhinoExportSettings settings;
  settings.mode = ExportMode::ByObjectSelection;
  EXPECT_EQ(exportselection::collectObjects(m_doc.doc(), settings), Outcome::Collected);
  EXPECT_EQ(names(settings), std::vector<std::wstring>{L"Partly"});
}

// Whatever the system's code page: names it cannot hold (Chinese on a western system, "ç" on a
// Chinese one) are proposed whole.
TEST(ProposedFileName, IsTheDocumentsStemWithTheArchiveExtension) {
  // A document with no path proposes an empty name. house.v2 shows that only the last extension is
  // replaced.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"", L""},
      {L"/models/model.3dm", L"model.zarvoa"},
      {L"/models/house.v2.3dm", L"house.v2.zarvoa"},
      {L"/\u6A21\u578B/\u623F\u5B50.3dm", L"\u623F\u5B50.zarvoa"},
      {L"/\u00E9\u5899\u00E7/fa\u00E7ade \u623F\u5B50.3dm", L"fa\u00E7ade \u623F\u5B50.zarvoa"},
  };
  // ASSERT stops the test if a code page cannot be set, since the later checks would then run
  // under the wrong one.
  for (UINT codePage : test_support::kAnsiCodePages) {
    test_support::AnsiCodePageScope system(codePage);
    ASSERT_TRUE(system.set()) << codePage;
    for (const auto& [path, proposed] : cases) {
      // Each case gets a new document, so a path name set in one case cannot leak into the next.
      export_test::ExportDocument document;
      if (!path.empty()) document.builder().setPathName(path);
      EXPECT_EQ(exportselection::proposedFileName(document.doc()), proposed)
          << common::wideToUtf8(path) << " under code page " << codePage;
    }
  }
}

// Layers A, A/B, A/B/C and D (hidden).
class LayerTree : public ::testing::Test {
 protected:
  // The expected trees also list Default, so the document already holds that layer before A is
  // added.
  void SetUp() override {
    a = m_doc.layer(L"A");
    b = m_doc.layer(L"B", a);
    c = m_doc.layer(L"C", b);
    d = m_doc.layer(L"D", -1, false);
  }
  // Each node as "name depth parentIndex".
  static std::vector<std::string> describe(const ZarvoRhinoExportContext& context) {
    std::vector<std::string> out;
    for (const auto& [index, node] : context.nodesByIndex)
      out.push_back(node->utf8Name + " " + std::to_string(node->depth) + " " + std::to_string(node->parentIndex));
    return out;
  }
  // layers only matters for ByLayerSelection; the other modes leave it empty.
  ZarvoRhinoExportSettings settings(ExportMode mode, std::set<int> layers = {}) {
    ZarvoRhinoExportSettings s;
    s.mode = mode;
    s.layers = std::move(layers);
    return s;
  }
  const CRhinoLayer& layer(int index) { return m_doc.doc().LayerTable()[index]; }

  export_test::ExportDocument m_doc;
  int a = 0, b = 0, c = 0, d = 0;
};

// With only B selected, B is re-rooted at depth 1 with parent -1, and C becomes depth 2 under B.
// With A and C selected, B is still included between them. The root is always depth 0 with
// parentIndex -2 and is kept out of nodesById.
TEST_F(LayerTree, MirrorsTheLayersTheModeUses) {
  // Layer indices are turned into strings because the node descriptions use them as parentIndex.
  const std::string A = std::to_string(a), B = std::to_string(b);
  struct Case {
    const char* title;
    ZarvoRhinoExportSettings settings;
    std::vector<std::string> nodes;
  };
  const std::vector<Case> cases = {
      {"all: the whole tree, hidden layers too", settings(ExportMode::ByDoc),
       {"Default 1 -1", "A 1 -1", "B 2 " + A, "C 3 " + B, "D 1 -1"}},
      {"selected objects: the whole tree", settings(ExportMode::ByObjectSelection),
       {"Default 1 -1", "A 1 -1", "B 2 " + A, "C 3 " + B, "D 1 -1"}},
      {"only A/B selected: it hangs under the root", settings(ExportMode::ByLayerSelection, {b}),
       {"B 1 -1", "C 2 " + B}},
      {"A and A/B/C selected: as in the whole tree", settings(ExportMode::ByLayerSelection, {a, c}),
       {"A 1 -1", "B 2 " + A, "C 3 " + B}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    ZarvoRhinoExportContext context(m_doc.doc(), test.settings);
    EXPECT_EQ(describe(context), test.nodes);
    // Equal sizes mean each layer node is registered under both its index and its id.
    EXPECT_EQ(context.nodesById.size(), context.nodesByIndex.size());
    EXPECT_EQ(context.root->depth, 0);
    EXPECT_EQ(context.root->parentIndex, -2);
    EXPECT_EQ(context.nodesById.count(context.root->id), 0u);
  }
}

// Each case asks for the node that is the layer itself or its ancestor at the given depth. For C,
// which sits at depth 3, depth 1 gives A and depth 2 gives B. A depth past the layer's own, such
// as C at 5, returns the layer's own node. Depth 0 never yields the root.
TEST_F(LayerTree, FindSceneNodeClimbsToTheAskedDepth) {
  ZarvoRhinoExportContext context(m_doc.doc(), settings(ExportMode::ByDoc));
  struct Case {
    int layer;
    int depth;
    const char* found;  // null: none
  };
  const std::vector<Case> cases = {{c, 1, "A"}, {c, 2, "B"}, {c, 3, "C"}, {c, 5, "C"}, {a, 0, nullptr}, {b, 1, "A"},
                                   {d, 1, "D"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.layer) + " at " + std::to_string(test.depth));
    const auto node = context.findSceneNode(layer(test.layer), test.depth);
    if (test.found == nullptr)
      EXPECT_FALSE(node);
    else
      EXPECT_EQ(node ? node->utf8Name : std::string("none"), test.found);
  }
  // In this tree B sits at depth 1, so C at depth 1 resolves to B, while A is not in the tree at
  // all.
  ZarvoRhinoExportContext selected(m_doc.doc(), settings(ExportMode::ByLayerSelection, {b}));
  EXPECT_FALSE(selected.findSceneNode(layer(a), 5)) << "a layer outside the tree";
  EXPECT_EQ(selected.findSceneNode(layer(c), 1)->utf8Name, "B");
}

}  // namespace
