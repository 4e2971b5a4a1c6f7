// What watchers see for each edit: the events, their order and their arguments.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rhino/sdk.h"
#include "sceneFixture.h"
#include "win32/standin.h"
#include "win32/winuser.h"

using namespace rhino_standin;

namespace {

// Each watcher family compiles only under the host's own spelling of its unregister call.
template <typename Watcher>
concept UnRegisterCapitalR = requires(Watcher& w) { w.UnRegister(); };
// The second spelling; with the first, the static_asserts below pin each watcher base to exactly
// one of the two, so a base that gains or loses a spelling stops compiling here.
template <typename Watcher>
concept UnregisterSmallR = requires(Watcher& w) { w.Unregister(); };
// The document event watcher offers only UnRegister with a capital R, while the idle and
// view-modified watchers offer only Unregister, which is why the tests below call different names
// on them.
static_assert(UnRegisterCapitalR<CRhinoEventWatcher> && !UnregisterSmallR<CRhinoEventWatcher>);
static_assert(UnregisterSmallR<CRhinoIsIdle> && !UnRegisterCapitalR<CRhinoIsIdle>);
static_assert(UnregisterSmallR<CRhinoOnViewModifiedEvent> && !UnRegisterCapitalR<CRhinoOnViewModifiedEvent>);

// Shared sink for code that cannot reach the fixture's log: view and idle watchers, the timer
// callback and the app-settings case. The fixture points it at its log in SetUp and nulls it in
// TearDown.
std::vector<std::string>* gLog = nullptr;

// Appends only while a fixture is live; with gLog null the line is simply dropped.
void record(const std::string& line) {
  if (gLog) gLog->push_back(line);
}

// Object names come back as wide strings; every object event logs this UTF-8 form, so expected
// lines such as "delete Wall1" match by name.
std::string nameOf(const CRhinoObject& o) { return utf8(o.Name()); }

// Turns each host callback it overrides into one text line in a caller-owned log, so a test checks
// the whole event sequence with a single vector comparison. It keeps a reference to the log, so
// the vector must outlive the watcher.
class RecordingWatcher : public CRhinoEventWatcher {
 public:
  explicit RecordingWatcher(std::vector<std::string>& log, std::string prefix = "") : m_log(log), m_prefix(std::move(prefix)) {}
  // Every override goes through here; the prefix keeps a second watcher's lines apart, e.g. "late
  // undelete Dot".
  void put(const std::string& s) { m_log.push_back(m_prefix + s); }

  void OnCloseDocument(CRhinoDoc&) override { put("close"); }
  void OnNewDocument(CRhinoDoc&) override { put("new"); }
  void OnAppSettingsChanged(const CRhinoAppSettings&) override { put("settings"); }
  // Open events log the file argument exactly as passed, so the open test expects "begin open
  // house.3dm" with no folder.
  void OnBeginOpenDocument(CRhinoDoc&, const wchar_t* f, BOOL, BOOL) override { put("begin open " + toUtf8(f)); }
  void OnEndOpenDocument(CRhinoDoc&, const wchar_t* f, BOOL, BOOL) override { put("end open " + toUtf8(f)); }
  void OnActiveDocumentChanged(CRhinoDoc* doc) override { put(doc ? "active doc" : "no active doc"); }
  void OnBeginSaveDocument(CRhinoDoc&, const wchar_t* f, BOOL) override { put("begin save " + toUtf8(f)); }
  // Unlike begin save, this logs the document's own path, so the save_as case also checks that the
  // document already carries the new path when the end event fires.
  void OnEndSaveDocument(CRhinoDoc& d, const wchar_t*, BOOL) override { put("end save " + toUtf8(d.GetPathName())); }
  void OnDocumentPropertiesChanged(CRhinoDoc&) override { put("properties"); }
  // A null view logs "none"; otherwise the active viewport's name, e.g. "active view Perspective".
  void OnSetActiveView(CRhinoView* v) override { put("active view " + (v ? utf8(v->ActiveViewport().Name()) : "none")); }
  void OnBeginCommand(const CRhinoCommand& c, const CRhinoCommandContext&) override {
    put("begin " + toUtf8(c.EnglishCommandName()));
  }
  void OnEndCommand(const CRhinoCommand& c, const CRhinoCommandContext&, CRhinoCommand::result rc) override {
    // The result is logged as its integer, so "end TestEdit 2" and "end TestBroken 3" carry the
    // same results the command test checks through runCommand's return values.
    put("end " + toUtf8(c.EnglishCommandName()) + " " + std::to_string(rc));
  }
  void OnAddObject(CRhinoDoc& d, CRhinoObject& o) override {
    // The suffix lets the open test tell objects announced while the document is still
    // initializing apart from ordinary adds.
    put("add " + nameOf(o) + (d.IsInitializing() ? " (initializing)" : ""));
  }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { put("delete " + nameOf(o)); }
  void OnUnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { put("undelete " + nameOf(o)); }
  void OnPurgeObject(CRhinoDoc&, CRhinoObject& o) override { put("purge " + nameOf(o)); }
  // Both objects carry their deleted flags; a move logs "replace Wall1(deleted) by Wall1", showing
  // the old object is already deleted and the new one live when this fires.
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& a, CRhinoObject& b) override {
    put("replace " + nameOf(a) + (a.IsDeleted() ? "(deleted)" : "") + " by " + nameOf(b) +
        (b.IsDeleted() ? "(deleted)" : ""));
  }
  // Only visibility and material index are logged, old then new, as integers; hiding gives
  // "visible 1->0 material -1->-1", and other attribute changes would show unchanged pairs.
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& o, const CRhinoObjectAttributes& old) override {
    put("attributes " + nameOf(o) + " visible " + std::to_string(old.IsVisible()) + "->" +
        std::to_string(o.Attributes().IsVisible()) + " material " + std::to_string(old.m_material_index) + "->" +
        std::to_string(o.Attributes().m_material_index));
  }
  void OnUpdateObjectMesh(CRhinoDoc&, CRhinoObject& o, ON::mesh_type t) override {
    put("mesh " + nameOf(o) + " " + std::to_string(t));
  }
  void OnSelectObject(CRhinoDoc&, const CRhinoObject& o) override { put("select " + nameOf(o)); }
  void OnDeselectAllObjects(CRhinoDoc&, int n) override { put("deselect all " + std::to_string(n)); }
  // Current state is read from the table at index i and the previous state from old; with no old
  // layer, as when a layer is added, the before value is "-", giving "model -->1".
  void LayerTableEvent(layer_event e, const CRhinoLayerTable& t, int i, const ON_Layer* old) override {
    put("layer " + std::to_string(e) + " " + utf8(t[i].Name()) + " model " +
        (old ? std::to_string(old->ModelIsVisible()) : "-") + "->" + std::to_string(t[i].ModelIsVisible()));
  }
  void InstanceDefinitionTableEvent(idef_event e, const CRhinoInstanceDefinitionTable& t, int i,
                                    const ON_InstanceDefinition* old) override {
    // The new name comes from the table and the old from old when given, so a rename logs "idef 3
    // Desk old Table".
    put("idef " + std::to_string(e) + " " + utf8(t[i]->Name()) + (old ? " old " + utf8(old->Name()) : ""));
  }
  void MaterialTableEvent(material_event e, const CRhinoMaterialTable& t, int i) override {
    put("material " + std::to_string(e) + " " + utf8(t[i].Name()));
  }
  void TextureMappingTableEvent(texture_mapping_event e, const CRhinoTextureMappingTable& t, int i,
                                const ON_TextureMapping* old) override {
    // Both mapping types are logged as integers; a missing old mapping counts as no_mapping.
    put("mapping " + std::to_string(e) + " " + utf8(t[i].Name()) + " type " +
        std::to_string(static_cast<int>(old ? old->m_type : ON_TextureMapping::TYPE::no_mapping)) + "->" +
        std::to_string(static_cast<int>(t[i].m_type)));
  }
  // The group's current hidden state is appended, so hiding Set1 logs "group 3 Set1 hidden".
  void GroupTableEvent(group_event e, const CRhinoGroupTable& t, int i, const ON_Group*) override {
    put("group " + std::to_string(e) + " " + utf8(t[i]->Name()) + (t[i]->IsHidden() ? " hidden" : ""));
  }

 private:
  // A reference: lines go straight into the caller's vector, which must outlive this watcher.
  std::vector<std::string>& m_log;
  std::string m_prefix;
};

// Records view-modified notifications through gLog, since it has no handle on the fixture's log; a
// null view in the parameters logs "none".
class ViewWatcher : public CRhinoOnViewModifiedEvent {
 public:
  ViewWatcher() : CRhinoOnViewModifiedEvent(ON_nil_uuid) {}
  void Notify(const CParameters& p) override {
    record("view modified " + (p.m_view ? utf8(p.m_view->ActiveViewport().Name()) : "none"));
  }
};

// Builds a fresh small scene for each test and leaves the recording watcher registered and
// enabled, so each test starts with an empty log and sees every event fired after SetUp.
class Notifications : public ::testing::Test {
 protected:
  // The watcher is registered only after the scene is built, so building the scene's objects and
  // tables does not appear in the log.
  void SetUp() override {
    gLog = &log;
    scene = makeSmallScene();
    // Both calls are needed: a registered watcher that is not enabled receives nothing, as a later
    // test shows.
    watcher.Register();
    watcher.Enable(TRUE);
  }
  // The watcher is not unregistered here; it leaves the host's list when the fixture destroys it.
  void TearDown() override { gLog = nullptr; }

  // Declared before watcher, so the log is constructed before and destroyed after the watcher that
  // refers to it.
  std::vector<std::string> log;
  SmallScene scene;
  RecordingWatcher watcher{log};
};

// One edit case: its test name, the action run on the scene through a DocumentEditor, and the
// exact log lines it must produce, in order.
struct EditCase {
  const char* name;
  std::function<void(DocumentEditor&, SmallScene&)> edit;
  std::vector<std::string> expected;
};

class EachEdit : public Notifications, public ::testing::WithParamInterface<EditCase> {};

// The whole log is compared, so an extra, missing or reordered event fails the case.
TEST_P(EachEdit, FiresTheHostsNotificationsInOrder) {
  DocumentEditor editor(*scene.doc);
  GetParam().edit(editor, scene);
  EXPECT_EQ(log, GetParam().expected);
}

// A one-triangle mesh with vertices 0, 1, 2, used as replacement geometry for the pane.
ON_Mesh triangle() {
  ON_Mesh m;
  m.SetVertex(0, ON_3dPoint(0, 0, 0));
  m.SetVertex(1, ON_3dPoint(1, 0, 0));
  m.SetVertex(2, ON_3dPoint(0, 1, 0));
  m.SetTriangle(0, 0, 1, 2);
  return m;
}

// Expected lines follow RecordingWatcher's formats; numeric fields are the host's event enums as
// integers, e.g. 0 for the layer, material, block and group additions below and 3 for their
// modifications.
const EditCase kEdits[] = {
    {"add", [](DocumentEditor& e, SmallScene&) { e.addObject({.name = L"New", .geometry = BoxGeometry{{0, 0, 0}, {1, 1, 1}}}); },
     {"add New"}},
    {"delete", [](DocumentEditor& e, SmallScene& s) { e.deleteObject(s.wall); }, {"delete Wall1"}},
    {"delete_then_undelete",
     [](DocumentEditor& e, SmallScene& s) {
       // Delete and undelete each fire once, in call order.
       e.deleteObject(s.wall);
       e.undeleteObject(s.wall);
     },
     {"delete Wall1", "undelete Wall1"}},
    {"purge", [](DocumentEditor& e, SmallScene& s) { e.purgeObject(s.dot); }, {"purge Dot"}},
    {"move_is_a_replace", [](DocumentEditor& e, SmallScene& s) { e.moveObject(s.wall, {10, 0, 0}); },
     {"delete Wall1", "add Wall1", "replace Wall1(deleted) by Wall1"}},
    {"move_during_undo",
     [](DocumentEditor& e, SmallScene& s) {
       // With undo or redo marked active, the move's new object is announced as an undelete
       // instead of an add, as the expected lines show.
       e.setUndoRedoActive(true, false);
       e.moveObject(s.wall, {10, 0, 0});
     },
     {"delete Wall1", "undelete Wall1", "replace Wall1(deleted) by Wall1"}},
    {"new_geometry", [](DocumentEditor& e, SmallScene& s) { e.replaceObject(s.pane, MeshGeometry{triangle()}); },
     {"delete Pane", "add Pane", "replace Pane(deleted) by Pane"}},
    {"hide", [](DocumentEditor& e, SmallScene& s) { e.setVisible(s.wall, false); },
     {"attributes Wall1 visible 1->0 material -1->-1"}},
    {"material_by_object", [](DocumentEditor& e, SmallScene& s) { e.setObjectMaterial(s.wall, s.steel); },
     {"attributes Wall1 visible 1->1 material -1->1"}},
    {"mesh_update", [](DocumentEditor& e, SmallScene& s) { e.updateObjectMesh(s.door); }, {"mesh Door 1"}},
    {"select",
     [](DocumentEditor& e, SmallScene& s) { e.select({s.wall, s.door}); },
     {"deselect all 2", "select Wall1", "select Door"}},
    {"layer_off_turns_sublayers_off", [](DocumentEditor& e, SmallScene& s) { e.setLayerVisible(s.walls, false); },
     {"layer 3 Walls model 1->0", "layer 3 Doors model 1->0"}},
    {"layer_material", [](DocumentEditor& e, SmallScene& s) { e.setLayerMaterial(s.doors, s.steel); },
     {"layer 3 Doors model 1->1"}},
    {"add_layer", [](DocumentEditor& e, SmallScene&) { e.addLayer({.name = L"Roof"}); }, {"layer 0 Roof model -->1"}},
    {"material_colour", [](DocumentEditor& e, SmallScene& s) { e.setMaterialDiffuse(s.brick, ON_Color(1, 2, 3)); },
     {"material 3 Brick"}},
    {"add_material", [](DocumentEditor& e, SmallScene&) { e.addMaterial({.name = L"Wood"}); }, {"material 0 Wood"}},
    {"mapping",
     [](DocumentEditor& e, SmallScene& s) {
       // The type goes from planar to box mapping; the expected line logs both as integers.
       e.modifyTextureMapping(s.planar, [](ON_TextureMapping& m) { m.m_type = ON_TextureMapping::TYPE::box_mapping; });
     },
     {"mapping 3 Planar1 type 2->5"}},
    {"add_block",
     [](DocumentEditor& e, SmallScene&) {
       // A block with one nested object logs only the definition event; its geometry is not
       // announced as a model object.
       e.addBlock(L"Lamp", {{.name = L"Shade", .geometry = SphereGeometry{{0, 0, 0}, 1, 8}}});
     },
     {"idef 0 Lamp"}},
    {"delete_block_deletes_its_references_first", [](DocumentEditor& e, SmallScene& s) { e.deleteBlock(s.chair); },
     {"delete Chair1", "delete Chair2", "idef 1 Chair old Chair"}},
    {"rename_block",
     [](DocumentEditor& e, SmallScene& s) { e.modifyBlock(s.table, [](ON_InstanceDefinition& d) { d.SetName(L"Desk"); }); },
     {"idef 3 Desk old Table"}},
    {"groups",
     [](DocumentEditor& e, SmallScene& s) {
       // Adding a group logs event 0; hiding an existing group logs event 3 with the hidden
       // suffix.
       e.addGroup(L"Set2");
       e.setGroupHidden(s.set1, true);
     },
     {"group 0 Set2", "group 3 Set1 hidden"}},
    {"camera",
     [](DocumentEditor& e, SmallScene&) {
       // The view watcher lives only inside this lambda; it is registered, enabled and destroyed
       // within the case, and its line reaches the fixture log through gLog.
       ViewWatcher view;
       view.Register();
       view.Enable(true);
       e.setCamera({0, -100, 0}, {0, 0, 0});
     },
     {"view modified Perspective"}},
    {"units", [](DocumentEditor& e, SmallScene&) { e.setModelUnits(ON_UnitSystem::Meters); }, {"properties"}},
    {"save_as", [](DocumentEditor& e, SmallScene&) { e.saveAs(L"/tmp/b.3dm"); },
     {"begin save /tmp/b.3dm", "end save /tmp/b.3dm"}},
    {"close", [](DocumentEditor& e, SmallScene&) { e.closeDocument(); }, {"close"}},
    {"new_then_close",
     [](DocumentEditor& e, SmallScene&) {
       // The new document is announced, made active with its Perspective view, then closing it
       // leaves no active document, all in that order.
       e.newDocument();
       e.closeDocument();
     },
     {"new", "active doc", "active view Perspective", "close", "no active doc"}},
    {"app_settings",
     [](DocumentEditor&, SmallScene&) {
       // The counter is read before and after so the log shows, after the watcher's "settings"
       // line, whether exactly one change was counted.
       const unsigned before = RhinoApp().AppSettings().m_changeCount;
       changeAppSettings();
       record(RhinoApp().AppSettings().m_changeCount == before + 1 ? "counted" : "not counted");
     },
     {"settings", "counted"}},
};

// Each case's name becomes its test name, so names must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Edits, EachEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Of four camera moves only the third, made while the watcher is both registered and enabled, is
// logged; the last still moves the camera after unregistering, as the final check shows.
TEST_F(Notifications, ViewWatcherSeesCameraMovesOnlyWhileRegisteredAndEnabled) {
  ViewWatcher view;
  DocumentEditor editor(*scene.doc);
  editor.setCamera({0, -100, 0}, {0, 0, 0});  // not registered
  view.Register();
  editor.setCamera({0, -200, 0}, {0, 0, 0});  // not enabled
  view.Enable(true);
  editor.setCamera({0, -300, 0}, {0, 0, 0});
  EXPECT_TRUE(view.IsRegistered());
  // This watcher family spells it Unregister, as the concept checks above require.
  view.Unregister();
  editor.setCamera({0, -400, 0}, {0, 0, 0});
  EXPECT_EQ(log, std::vector<std::string>{"view modified Perspective"});
  EXPECT_EQ(scene.doc->ActiveView()->ActiveViewport().VP().CameraLocation(), ON_3dPoint(0, -400, 0));
}

TEST_F(Notifications, OpeningAnnouncesEveryModelObjectWhileInitializing) {
  DocumentEditor(*scene.doc).openDocument(L"house.3dm");
  // At least the begin line, the first add and the three closing lines, so the indexed reads below
  // stay in range.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log.front(), "begin open house.3dm");
  EXPECT_EQ(log[1], "add Wall1 (initializing)");
  // Block geometry is announced with its definition, not as a model object.
  for (const std::string& line : log) EXPECT_EQ(line.find("Seat"), std::string::npos) << line;
  // Opening ends before activation: end open, active doc, then active view are the last three
  // lines.
  EXPECT_EQ(log[log.size() - 3], "end open house.3dm");
  EXPECT_EQ(log[log.size() - 2], "active doc");
  EXPECT_EQ(log.back(), "active view Perspective");
  // Initializing is cleared once the open ends, and the document stays the app's active one until
  // closed.
  EXPECT_FALSE(scene.doc->IsInitializing());
  EXPECT_EQ(RhinoApp().ActiveDoc(), scene.doc.get());
  DocumentEditor(*scene.doc).closeDocument();
  EXPECT_EQ(RhinoApp().ActiveDoc(), nullptr);
}

// Each phase does one delete or undelete of Dot, and only the one made while late is both
// registered and enabled reaches its log; the fixture watcher sees all five.
TEST_F(Notifications, DisabledUnregisteredAndDestroyedWatchersSeeNothing) {
  std::vector<std::string> other;
  DocumentEditor editor(*scene.doc);
  {
    RecordingWatcher late(other, "late ");
    late.Register();  // registered but never enabled
    editor.deleteObject(scene.dot);
    late.Enable(TRUE);
    editor.undeleteObject(scene.dot);
    late.Enable(FALSE);
    editor.deleteObject(scene.dot);
    late.Enable(TRUE);
    // Unregistering leaves it enabled, yet the next undelete is not seen: registration and
    // enabling are both required.
    late.UnRegister();
    editor.undeleteObject(scene.dot);
    // Registered again and still enabled at scope end; its destructor must remove it from the
    // host's list, or the following delete would reach a destroyed object.
    late.Register();
  }  // destroyed while registered and enabled: it leaves the host's list
  editor.deleteObject(scene.dot);
  EXPECT_EQ(other, std::vector<std::string>{"late undelete Dot"});
  EXPECT_EQ(log, (std::vector<std::string>{"delete Dot", "undelete Dot", "delete Dot", "undelete Dot", "delete Dot"}));
}

// A watcher that switches another off from inside a notification.
class Silencer : public CRhinoEventWatcher {
 public:
  explicit Silencer(CRhinoEventWatcher& victim) : m_victim(victim) {}
  void OnDeleteObject(CRhinoDoc&, CRhinoObject&) override { m_victim.Enable(FALSE); }
  CRhinoEventWatcher& m_victim;
};

TEST_F(Notifications, AWatcherDisabledDuringANotificationIsNotCalledForIt) {
  // Unregistering and registering again moves the fixture watcher behind the silencer in the
  // host's calling order.
  watcher.UnRegister();
  Silencer silencer(watcher);
  silencer.Register();
  silencer.Enable(TRUE);
  // The silencer runs first for the delete and disables the watcher, which then receives nothing
  // for that same event.
  watcher.Register();  // after the silencer
  DocumentEditor(*scene.doc).deleteObject(scene.wall);
  EXPECT_TRUE(log.empty());
}

class ThrowingWatcher : public CRhinoEventWatcher {
  void OnAddObject(CRhinoDoc&, CRhinoObject&) override { throw std::runtime_error("watcher failed"); }
};

// The thrower comes first; the host must contain its exception so the add still completes and
// reaches the recorder.
TEST_F(Notifications, AThrowingWatcherDoesNotStopTheOthers) {
  watcher.UnRegister();
  ThrowingWatcher thrower;
  thrower.Register();
  thrower.Enable(TRUE);
  watcher.Register();
  DocumentEditor(*scene.doc).addObject({.name = L"X", .geometry = PointGeometry{}});
  EXPECT_EQ(log, std::vector<std::string>{"add X"});
}

// A command whose name and body are set at construction; RunCommand forwards to the stored
// function, which may throw. The test runs it by name with no step after constructing it.
class TestCommand : public CRhinoCommand {
 public:
  TestCommand(const wchar_t* name, std::function<result(const CRhinoCommandContext&)> run)
      : m_name(name), m_run(std::move(run)) {}
  UUID CommandUUID() override { return ON_nil_uuid; }
  // The name pointer is stored unowned, so the string must outlive the command; the wide literals
  // used here do.
  const wchar_t* EnglishCommandName() override { return m_name; }
  result RunCommand(const CRhinoCommandContext& c) override { return m_run(c); }
  const wchar_t* m_name;
  std::function<result(const CRhinoCommandContext&)> m_run;
};

TEST_F(Notifications, CommandsRunBetweenBeginAndEndWithTheirResult) {
  CRhinoDoc* seen = nullptr;
  TestCommand edit(L"TestEdit", [&](const CRhinoCommandContext& c) {
    seen = c.Document();
    DocumentEditor(*c.Document()).deleteObject(scene.dot);
    return CRhinoCommand::nothing;
  });
  TestCommand broken(L"TestBroken", [](const CRhinoCommandContext&) -> CRhinoCommand::result {
    throw std::runtime_error("broken");
  });
  // Lookup ignores case: "testedit" runs TestEdit, and the log still shows its English name.
  EXPECT_EQ(runCommand(L"testedit", scene.doc.get()), CRhinoCommand::nothing);
  EXPECT_EQ(seen, scene.doc.get());
  // A throwing command is reported as failure and still gets its end event with that result.
  EXPECT_EQ(runCommand(L"TestBroken", scene.doc.get()), CRhinoCommand::failure);
  // An unknown name returns unknown_command and fires neither begin nor end, as the log shows.
  EXPECT_EQ(runCommand(L"NoSuchCommand", scene.doc.get()), CRhinoCommand::unknown_command);
  EXPECT_EQ(log, (std::vector<std::string>{"begin TestEdit", "delete Dot", "end TestEdit 2", "begin TestBroken",
                                           "end TestBroken 3"}));
}

// Records each idle notification through gLog; with m_reenter set it calls runIdle from inside its
// own notification, which must not produce a nested notification.
class IdleWatcher : public CRhinoIsIdle {
 public:
  IdleWatcher() : CRhinoIsIdle(ON_nil_uuid) {}
  void Notify(const CParameters&) override {
    record("idle");
    // A modal loop inside the idle handler pumps and idles again: the host does not re-enter.
    if (m_reenter) runIdle();
  }
  bool m_reenter = false;
};

// Records the tick and kills its own timer, so it fires once; the id is the one SetTimer returned.
void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD) {
  record("timer");
  KillTimer(nullptr, id);
}

// runIdle reports whether an idle handler ran; the due timer runs before the first idle line, and
// the re-entrant pass adds only one idle line.
TEST_F(Notifications, IdleRunsDueTimersFirstAndIsNotReentered) {
  IdleWatcher idle;
  EXPECT_FALSE(runIdle());  // nobody registered
  idle.Register();
  EXPECT_FALSE(runIdle());  // registered, not enabled
  idle.Enable(true);
  // A zero-delay timer is due on the next idle pass; a zero return would mean no timer was
  // created.
  ASSERT_NE(SetTimer(nullptr, 0, 0, timerProc), 0u);
  EXPECT_TRUE(runIdle());
  idle.m_reenter = true;
  EXPECT_TRUE(runIdle());
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "idle", "idle"}));
}

}  // namespace
