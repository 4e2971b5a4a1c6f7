// The host's script words against an open document: what each edit fires, in order, as a
// recording watcher sees it, what it changes, and how bad words and arguments are refused.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hostProgram.h"
#include "rhino/sdk.h"
#include "sceneReader.h"
#include "win32/standin.h"

using rhino_standin::toUtf8;

namespace {

std::string utf8(const ON_wString& s) { return toUtf8(s.Array()); }

// A function-local static shared by every watcher, the recording command and the test timers, so
// all of them append to one ordered log; it outlives each test, which is why SetUp clears it.
std::vector<std::string>& journal() {
  static std::vector<std::string> lines;
  return lines;
}

// Each override appends one line naming the event and then the object's or table entry's name, so
// a test can compare the whole sequence as strings.
class RecordingWatcher : public CRhinoEventWatcher {
 public:
  // Registering before enabling, and disabling before unregistering in the destructor, ties what
  // gets recorded to this object's lifetime in the fixture.
  RecordingWatcher() {
    Register();
    Enable(TRUE);
  }
  ~RecordingWatcher() override {
    Enable(FALSE);
    UnRegister();
  }
  void OnCloseDocument(CRhinoDoc&) override { journal().push_back("CloseDocument"); }
  void OnActiveDocumentChanged(CRhinoDoc* doc) override {
    // A null document is written as "none", which is what the close cases expect after
    // CloseDocument.
    journal().push_back(std::string("ActiveDocumentChanged ") + (doc ? "doc" : "none"));
  }
  void OnBeginSaveDocument(CRhinoDoc&, const wchar_t* file, BOOL) override {
    journal().push_back("BeginSaveDocument " + toUtf8(file));
  }
  void OnEndSaveDocument(CRhinoDoc&, const wchar_t* file, BOOL) override {
    journal().push_back("EndSaveDocument " + toUtf8(file));
  }
  void OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext&) override {
    // EnglishCommandName is called through a const_cast because the watcher only receives a const
    // reference to the command.
    journal().push_back("BeginCommand " + toUtf8(const_cast<CRhinoCommand&>(command).EnglishCommandName()));
  }
  void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext&, CRhinoCommand::result rc) override {
    // The result is printed as its integer value, so a command returning success is recorded as,
    // for example, "EndCommand TestRecord 0".
    journal().push_back("EndCommand " + toUtf8(const_cast<CRhinoCommand&>(command).EnglishCommandName()) + " " +
                        std::to_string(rc));
  }
  void OnAddObject(CRhinoDoc&, CRhinoObject& o) override { journal().push_back("AddObject " + utf8(o.Name())); }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { journal().push_back("DeleteObject " + utf8(o.Name())); }
  void OnUnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { journal().push_back("UnDeleteObject " + utf8(o.Name())); }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& old, CRhinoObject& now) override {
    // Compares addresses rather than names: the old and new object are the same instance only for
    // " itself", and every move case expects " by a copy".
    journal().push_back("ReplaceObject " + utf8(old.Name()) + (&old == &now ? " itself" : " by a copy"));
  }
  void OnSelectObject(CRhinoDoc&, const CRhinoObject& o) override { journal().push_back("SelectObject " + utf8(o.Name())); }
  void OnDeselectAllObjects(CRhinoDoc&, int count) override {
    journal().push_back("DeselectAllObjects " + std::to_string(count));
  }
  // Only visibility and material index differences are spelled out; any other attribute change,
  // such as a layer change, records the bare name. Because the name is read from the object after
  // the change, "rename A Wall" logs "ModifyObjectAttributes Wall".
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& o, const CRhinoObjectAttributes& old) override {
    const ON_3dmObjectAttributes& now = o.Attributes();
    std::string change;
    if (old.IsVisible() != now.IsVisible()) change += now.IsVisible() ? " shown" : " hidden";
    if (old.m_material_index != now.m_material_index) change += " material " + std::to_string(now.m_material_index);
    journal().push_back("ModifyObjectAttributes " + utf8(o.Name()) + change);
  }
  void LayerTableEvent(layer_event event, const CRhinoLayerTable& table, int index, const ON_Layer*) override {
    // The event is printed as its raw number, and the name is read from the table entry at index
    // after the event, not from the old layer argument.
    journal().push_back("LayerTableEvent " + std::to_string(event) + " " + utf8(table[index].Name()));
  }
  void MaterialTableEvent(material_event event, const CRhinoMaterialTable& table, int index) override {
    journal().push_back("MaterialTableEvent " + std::to_string(event) + " " + utf8(table[index].Name()));
  }
  void InstanceDefinitionTableEvent(idef_event event, const CRhinoInstanceDefinitionTable& table, int index,
                                    const ON_InstanceDefinition*) override {
    // This table yields pointers, hence the arrow where the other tables index into references.
    journal().push_back("InstanceDefinitionTableEvent " + std::to_string(event) + " " + utf8(table[index]->Name()));
  }
  void OnPurgeObject(CRhinoDoc&, CRhinoObject& o) override { journal().push_back("PurgeObject " + utf8(o.Name())); }
  void OnUpdateObjectMesh(CRhinoDoc&, CRhinoObject& o, ON::mesh_type) override {
    journal().push_back("UpdateObjectMesh " + utf8(o.Name()));
  }
  void TextureMappingTableEvent(texture_mapping_event event, const CRhinoTextureMappingTable& table, int index,
                                const ON_TextureMapping*) override {
    journal().push_back("TextureMappingTableEvent " + std::to_string(event) + " " + utf8(table[index].Name()));
  }
  void LightTableEvent(light_event event, const CRhinoLightTable& table, int index, const ON_Light* old) override {
    // " switched" is appended only when an old light is passed and its enabled state differs from
    // the current entry, so "light Lamp off" logs "LightTableEvent 3 Lamp switched".
    journal().push_back("LightTableEvent " + std::to_string(event) + " " + utf8(table[index].Name()) +
                        (old != nullptr && old->IsEnabled() != table[index].Light().IsEnabled() ? " switched" : ""));
  }
};

// Records the active viewport's camera location with each coordinate cast to int, which truncates
// toward zero; "view 20 0 5 0 0 0" logs "ViewModified at 20,0,5".
class ViewWatcher : public CRhinoOnViewModifiedEvent {
 public:
  ViewWatcher() : CRhinoOnViewModifiedEvent(ON_nil_uuid) {
    Register();
    Enable(true);
  }
  ~ViewWatcher() override {
    Enable(false);
    Unregister();
  }
  void Notify(const CParameters& p) override {
    const ON_3dPoint c = p.m_view->ActiveViewport().VP().CameraLocation();
    journal().push_back("ViewModified at " + std::to_string(static_cast<int>(c.x)) + "," +
                        std::to_string(static_cast<int>(c.y)) + "," + std::to_string(static_cast<int>(c.z)));
  }
};

// The fixture does not create this watcher; only the idle test constructs one, so no other case
// sees Idle lines. It records the m_count it is given, which is 0 and then 1 for "idle 2".
class IdleWatcher : public CRhinoIsIdle {
 public:
  IdleWatcher() : CRhinoIsIdle(ON_nil_uuid) {
    Register();
    Enable(true);
  }
  ~IdleWatcher() override {
    Enable(false);
    Unregister();
  }
  void Notify(const CParameters& p) override { journal().push_back("Idle " + std::to_string(p.m_count)); }
};

// A command as a plug-in registers one: it notes the document its context carries.
class RecordingCommand : public CRhinoCommand {
 public:
  // A fixed id, so the command has the same identity on every run.
  UUID CommandUUID() override { return ON_UuidFromString("6A1B0C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D"); }
  // This is the word a script uses to run the command, and the name the watcher's Begin and End
  // lines show.
  const wchar_t* EnglishCommandName() override { return L"TestRecord"; }
  // Tells three cases apart by comparing the context's document with the application's active one;
  // after "close" no document remains, giving "without a document".
  result RunCommand(const CRhinoCommandContext& context) override {
    journal().push_back(std::string("RunCommand ") +
                        (context.Document() == nullptr            ? "without a document"
                         : context.Document() == RhinoApp().ActiveDoc() ? "on the active document"
                                                                         : "on another document"));
    return success;
  }
} theRecordingCommand;

// The order of entries fixes table indices the tests rely on: Brick is material 0 and Steel is 1,
// and Walls, Doors and Yard are layers 0, 1 and 2. The two objects named Twin make that name
// ambiguous, and B's fixed id lets a move name it by id.
const char* kScene = R"({
  "path": "/models/small.3dm",
  "materials": [{"name": "Brick", "diffuse": "#B04A2F"}, {"name": "Steel", "kind": "pbr"}],
  "layers": [{"name": "Walls", "material": "Brick"}, {"name": "Doors", "parent": "Walls"}, {"name": "Yard"}],
  "objects": [
    {"name": "A", "layer": "Walls", "box": {"min": [0,0,0], "max": [1,1,1]}},
    {"name": "B", "layer": "Walls/Doors", "point": [5, 5, 5], "id": "0B0B0B0B-0000-4000-8000-00000000000B"},
    {"name": "Twin", "layer": "Yard", "point": [1, 0, 0]},
    {"name": "Twin", "layer": "Yard", "point": [2, 0, 0]}],
  "lights": [{"name": "Lamp", "style": "point", "location": [0, 0, 3]}],
  "mappings": [{"name": "Planar", "type": "plane"}],
  "blocks": [{"name": "Post", "objects": [{"name": "Pole", "box": {"min": [0,0,0], "max": [1,1,5]}}]}],
  "activeView": {"location": [10, -10, 10], "target": [0, 0, 0]}
})";

class EditWords : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test opens a fresh copy of the scene. The journal is cleared after opening because it
    // is static and still holds lines from earlier tests.
    host.document().open(readSceneText(kScene, "small.json"), L"/models/small.json");
    journal().clear();
    watcher = std::make_unique<RecordingWatcher>();
    views = std::make_unique<ViewWatcher>();
  }
  void TearDown() override {
    // Watchers are destroyed in TearDown, before the host member they observe. Clearing queued
    // answers stops an answer that one test left unused from reaching the next.
    views.reset();
    watcher.reset();
    win32_standin::clearQueuedAnswers();
  }

  // Runs the lines and answers what the watchers saw.
  std::vector<std::string> run(const std::string& script) {
    // Returns the whole journal since SetUp, not just the lines from this script, and reports the
    // script and the host's error if running it fails.
    std::string error;
    EXPECT_TRUE(host.runScript(script, true, error)) << script << ": " << error;
    return journal();
  }
  // Expects the line to be rejected and returns the host's message so the caller can compare it
  // exactly.
  std::string refused(const std::string& line) {
    std::string error;
    EXPECT_FALSE(host.runLine(line, error)) << line;
    return error;
  }
  CRhinoDoc& doc() { return *host.document().document(); }
  // Scans objects by index and returns the first one whose name matches and whose id still maps to
  // that very object. This skips an object left behind by a replacement that shares its id with
  // the live copy. Returns null when no such object exists.
  const CRhinoObject* live(const wchar_t* name) {
    for (int i = 0; i < doc().ObjectCount(); ++i) {
      const CRhinoObject* o = doc().ObjectAt(i);
      if (o->Name() == ON_wString(name) && doc().LookupObject(o->Id()) == o) return o;
    }
    return nullptr;
  }

  HostProgram host;
  std::unique_ptr<RecordingWatcher> watcher;
  std::unique_ptr<ViewWatcher> views;
};

// One script together with the exact, ordered journal lines it must produce.
struct WordCase {
  const char* script;
  std::vector<std::string> events;
};

class EditWordEvents : public EditWords, public ::testing::WithParamInterface<WordCase> {};

// Compares the full vectors, so an extra, missing or reordered event fails the case.
TEST_P(EditWordEvents, FireWhatTheHostFiresInOrder) {
  EXPECT_EQ(run(GetParam().script), GetParam().events);
}

// Cases are named "case" plus their position, so inserting one renumbers every case after it.
INSTANTIATE_TEST_SUITE_P(
    EveryWord, EditWordEvents,
    ::testing::Values(
        // A move is a replacement: the old object goes, a copy with the same id comes, then the
        // replace notification names both.
        WordCase{"move A 1 2 3", {"DeleteObject A", "AddObject A", "ReplaceObject A by a copy"}},
        WordCase{"move 0B0B0B0B-0000-4000-8000-00000000000B 0 0 1",
                 {"DeleteObject B", "AddObject B", "ReplaceObject B by a copy"}},
        WordCase{"move Lamp 0 0 1", {"DeleteObject Lamp", "AddObject Lamp", "ReplaceObject Lamp by a copy"}},
        WordCase{"delete A", {"DeleteObject A"}},
        WordCase{"delete A; undelete A", {"DeleteObject A", "UnDeleteObject A"}},
        WordCase{"move A 1 0 0; delete A; undelete A",
                 {"DeleteObject A", "AddObject A", "ReplaceObject A by a copy", "DeleteObject A", "UnDeleteObject A"}},
        WordCase{"hide A; show A", {"ModifyObjectAttributes A hidden", "ModifyObjectAttributes A shown"}},
        WordCase{"hide Lamp", {"ModifyObjectAttributes Lamp hidden"}},
        WordCase{"set-material A Steel", {"ModifyObjectAttributes A material 1"}},
        // A layer switched off takes its sub-layer's model visibility with it.
        WordCase{"layer-visible Walls off", {"LayerTableEvent 3 Walls", "LayerTableEvent 3 Doors"}},
        WordCase{"layer-visible Walls/Doors off", {"LayerTableEvent 3 Doors"}},
        WordCase{"material-color Brick #00FF00", {"MaterialTableEvent 3 Brick"}},
        WordCase{"view 20 0 5 0 0 0", {"ViewModified at 20,0,5"}},
        WordCase{"save-as /models/saved.3dm",
                 {"BeginSaveDocument /models/saved.3dm", "EndSaveDocument /models/saved.3dm"}},
        WordCase{"close", {"CloseDocument", "ActiveDocumentChanged none"}},
        WordCase{"select A B; select B",
                 {"SelectObject A", "SelectObject B", "DeselectAllObjects 2", "SelectObject B"}},
        WordCase{"select-layers Walls/Doors Yard; layer-manager on", {}},
        WordCase{"answer Yes; answer-folder /opt/zarvo; answer-file cancel", {}},
        WordCase{"TestRecord",
                 {"BeginCommand TestRecord", "RunCommand on the active document", "EndCommand TestRecord 0"}},
        WordCase{"layer-of A Yard", {"ModifyObjectAttributes A"}},
        WordCase{"rename A Wall", {"ModifyObjectAttributes Wall"}},
        // A copy is the host's Copy command: the add happens inside it.
        WordCase{"copy A A2 5 0 0", {"BeginCommand Copy", "AddObject A2", "EndCommand Copy 0"}},
        // Block geometry is replaced inside its definition, then the definition reports the change.
        WordCase{"block-move Post Pole 0 0 1",
                 {"DeleteObject Pole", "AddObject Pole", "ReplaceObject Pole by a copy",
                  "InstanceDefinitionTableEvent 3 Post"}},
        WordCase{"light Lamp off", {"LightTableEvent 3 Lamp switched"}},
        WordCase{"sleep 0", {}},
        WordCase{"purge A", {"PurgeObject A"}},
        WordCase{"update-mesh A", {"UpdateObjectMesh A"}},
        WordCase{"mapping-scale Planar 2", {"TextureMappingTableEvent 3 Planar"}},
        WordCase{"close; TestRecord",
                 {"CloseDocument", "ActiveDocumentChanged none", "BeginCommand TestRecord",
                  "RunCommand without a document", "EndCommand TestRecord 0"}}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(EditWords, EditsChangeTheDocument) {
  // A's box runs from 0 to 1, so moving it by 1 2 3 gives min.x 1 and max.z 1+3=4. Walls is layer
  // 0 and Doors is layer 1, Brick is material 0, and selecting Walls/Doors and Yard gives layer
  // indices {1, 2}.
  run("move A 1 2 3; hide B; set-material A Steel; layer-visible Walls off; material-color Brick #00FF00; "
      "view 20 0 5 1 1 1; select-layers Walls/Doors Yard; layer-manager on; save-as /models/saved.3dm");
  const CRhinoObject* a = live(L"A");
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->BoundingBox().m_min.x, 1.0);
  EXPECT_DOUBLE_EQ(a->BoundingBox().m_max.z, 4.0);
  EXPECT_EQ(a->Attributes().MaterialSource(), ON::material_from_object);
  EXPECT_EQ(a->Attributes().m_material_index, 1);
  EXPECT_FALSE(live(L"B")->Attributes().IsVisible());
  EXPECT_FALSE(doc().LayerTable()[0].IsVisible());
  EXPECT_FALSE(doc().LayerTable()[1].ModelIsVisible());
  EXPECT_EQ(doc().MaterialTable()[0].Diffuse().Green(), 255);
  EXPECT_EQ(doc().ActiveView()->ActiveViewport().VP().TargetPoint(), ON_3dPoint(1, 1, 1));
  EXPECT_TRUE(doc().LayerManagerVisible());
  EXPECT_EQ(doc().LayerManagerSelection(), (std::vector<int>{1, 2}));
  EXPECT_EQ(utf8(ON_wString(doc().GetPathName())), "/models/saved.3dm");
}

TEST_F(EditWords, TheLiveEditWordsChangeTheDocument) {
  // The copy is made after A moves to Yard and before the rename, so A2 also sits on layer 2. Its
  // box min.x is 0+5=5, and Pole's min.z becomes 0+1=1.
  run("layer-of A Yard; copy A A2 5 0 0; rename A Wall; light Lamp off; block-move Post Pole 0 0 1");
  EXPECT_EQ(live(L"Wall")->Attributes().m_layer_index, 2);  // Yard: the scene's third layer
  const CRhinoObject* copy = live(L"A2");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Id(), live(L"Wall")->Id());
  EXPECT_DOUBLE_EQ(copy->BoundingBox().m_min.x, 5.0);
  EXPECT_EQ(copy->Attributes().m_layer_index, 2);  // Yard: the scene's third layer
  EXPECT_FALSE(doc().LightTable()[0].Light().IsEnabled());
  const CRhinoObject* pole = doc().InstanceDefinitionTable()[0]->Object(0);
  EXPECT_DOUBLE_EQ(pole->BoundingBox().m_min.z, 1.0);
  // The definition's first object must be the live one the document resolves by its id, not the
  // replaced original.
  EXPECT_EQ(doc().LookupObject(pole->Id()), pole);
}

TEST_F(EditWords, SleepRunsTheTimersThatFallDueMeanwhile) {
  // A 5 ms thread timer whose callback kills itself, so it fires exactly once during the 30 ms
  // sleep and the journal holds a single "Timer".
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    journal().push_back("Timer");
  });
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(run("sleep 30"), std::vector<std::string>{"Timer"});
}

TEST_F(EditWords, AnswersAreQueuedForTheBoxes) {
  run("answer Yes; answer 7; answer-folder /opt/zarvo; answer-file cancel");
  // All four answers are still queued until a box consumes them. The message box then takes the
  // first one, Yes, and returns IDYES.
  EXPECT_EQ(win32_standin::queuedAnswerCount(), 4u);
  EXPECT_EQ(MessageBoxW(nullptr, L"Go on?", L"Question", MB_YESNO), IDYES);
}

TEST_F(EditWords, IdleRunsDueTimersThenTheIdleNotification) {
  // A zero-delay timer that is not killed inside its callback, so it fires on each idle pass; each
  // pass records the timer before the idle notification. It is killed only after the run.
  const UINT_PTR timer = SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR, DWORD) {
    journal().push_back("Timer");
  });
  ASSERT_NE(timer, 0u);
  IdleWatcher idle;
  const std::vector<std::string> events = run("idle 2");
  KillTimer(nullptr, timer);
  EXPECT_EQ(events, (std::vector<std::string>{"Timer", "Idle 0", "Timer", "Idle 1"}));
}

TEST_F(EditWords, BadWordsAndArgumentsAreRefusedWithoutFiringAnything) {
  // Each line is checked against the exact message text, including usage lines, a name shared by
  // two objects, a missing block member and unknown words.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"move A 1 2", "usage: move NAME DX DY DZ"},
      {"move A 1 two 3", "\"two\" is not a number"},
      {"move Nobody 1 2 3", "no object \"Nobody\""},
      {"move Twin 1 2 3", "2 objects are called \"Twin\"; name one by its id"},
      {"undelete A", "object \"A\" is not deleted"},
      {"hide", "usage: hide NAME"},
      {"set-material A Brik", "no material \"Brik\""},
      {"layer-visible Walls maybe", "usage: layer-visible PATH on|off"},
      {"layer-visible Wals off", "no layer \"Wals\""},
      {"select-layers Walls/Windows", "no layer \"Walls/Windows\""},
      {"layer-manager", "usage: layer-manager on|off"},
      {"material-color Brick red", "a colour is written #RRGGBB, not \"red\""},
      {"view 1 1 1 1 1 1", "the camera cannot look at its own location"},
      {"view 1 2 3", "usage: view LX LY LZ TX TY TZ"},
      {"answer Perhaps", "answer: \"Perhaps\" is not a button (OK, Cancel, Yes, No, ... or a number)"},
      {"list everything", "usage: list"},
      {"layer-of A", "usage: layer-of NAME PATH"},
      {"layer-of A Nowhere", "no layer \"Nowhere\""},
      {"rename A", "usage: rename NAME NEWNAME"},
      {"rename A \"\"", "rename needs a new name"},
      {"copy A A2 1 2", "usage: copy NAME NEWNAME DX DY DZ"},
      {"copy Nobody A2 1 2 3", "no object \"Nobody\""},
      {"block-move Chair Pole 0 0 1", "no block \"Chair\""},
      {"block-move Post Seat 0 0 1", "block \"Post\" has no object \"Seat\""},
      {"block-move Post Pole up 0 1", "\"up\" is not a number"},
      {"light Lamp dim", "usage: light NAME on|off"},
      {"light Sun on", "no light \"Sun\""},
      {"sleep -5", "usage: sleep MS"},
      {"purge Nobody", "no object \"Nobody\""},
      {"update-mesh", "usage: update-mesh NAME"},
      {"mapping-scale Planar 0", "a mapping is scaled by a number above 0"},
      {"mapping-scale Round 2", "no mapping \"Round\""},
      {"sleep", "usage: sleep MS"},
      {"renderer-scene", "usage: renderer-scene FILE"},
      {"renderer-scene scene.json", "renderer-scene: the renderer SDK stand-in is not loaded"},
      {"frobnicate A", "Unknown command: frobnicate"},
      {"NoSuchCommand", "Unknown command: NoSuchCommand"},
  };
  for (const auto& [line, error] : cases) EXPECT_EQ(refused(line), error) << line;
  // Checked after every refusal, so no rejected line may fire any event.
  EXPECT_EQ(journal(), std::vector<std::string>{});
  run("delete A");
  // Deleting twice gives its own message, different from undeleting an object that is not deleted.
  EXPECT_EQ(refused("delete A"), "object \"A\" is deleted");
  run("close");
  // Once the document is closed, words that need one are refused with this message, and so is
  // list.
  EXPECT_EQ(refused("hide B"), "no document is open");
  EXPECT_EQ(refused("list"), "no document is open");
}

TEST(ScriptLines, CommentsStartAtHashButColoursAreWords) {
  // By these cases, a word made of # and six hex digits stays a word, while any other word
  // starting with # ends the line, including the three-digit "#F00". Quoting keeps a hash inside a
  // word and drops the quotes.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"material-color Brick #00ff00", {"material-color", "Brick", "#00ff00"}},
      {"material-color Brick #00FF00  # greener", {"material-color", "Brick", "#00FF00"}},
      {"idle 2 #wait for the timer", {"idle", "2"}},
      {"# a whole line", {}},
      {"hide \"Front door\" #F00", {"hide", "Front door"}},
      {"select \"#1 chair\"", {"select", "#1 chair"}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(splitWords(line), words) << line;
}

TEST(ListWord, PrintsTheDocumentsContent) {
  // Uses its own host with no fixture watchers. Unlike kScene, the scene gives no activeView, and
  // the listing ends with "active view: none".
  HostProgram host;
  host.document().open(readSceneText(R"({
      "path": "/m/tiny.3dm", "units": "meters",
      "materials": [{"name": "Oak", "id": "00000000-0000-4000-8000-000000000001", "diffuse": "#804020"}],
      "layers": [{"name": "Top", "id": "00000000-0000-4000-8000-000000000002", "material": "Oak"},
                 {"name": "Sub", "id": "00000000-0000-4000-8000-000000000003", "parent": "Top", "visible": false}],
      "groups": [{"name": "G", "id": "00000000-0000-4000-8000-000000000004"}],
      "blocks": [{"name": "Blk", "id": "00000000-0000-4000-8000-000000000005", "objects": [
                   {"name": "Part", "id": "00000000-0000-4000-8000-000000000006", "box": {"min": [0,0,0], "max": [1,1,1]},
                    "materialSource": "parent"}]}],
      "objects": [
        {"name": "Ref", "id": "00000000-0000-4000-8000-000000000007", "layer": "Top", "block": "Blk",
         "xform": {"translate": [5, 0, 0]}, "groups": ["G"]},
        {"name": "Pin", "id": "00000000-0000-4000-8000-000000000008", "layer": "Top/Sub", "point": [1, 2, 3],
         "material": "Oak", "groups": ["G"], "visible": false}],
      "lights": [{"name": "Sky", "id": "00000000-0000-4000-8000-000000000009", "style": "rectangle",
                  "location": [0, 0, 3], "direction": [0, 0, -1], "length": [2, 0, 0], "width": [0, 1, 0]}],
      "namedViews": [{"name": "Top view", "id": "00000000-0000-4000-8000-00000000000A",
                      "camera": {"projection": "parallel", "location": [0, 0, 10], "target": [0, 0, 0], "up": [0, 1, 0]}}]
    })", "tiny.json"), L"tiny.json");
  std::string error;
  // Ref is deleted before listing but is still printed, marked "deleted"; Pin is listed after its
  // move.
  ASSERT_TRUE(host.runLine("move Pin 1 0 0", error)) << error;
  ASSERT_TRUE(host.runLine("delete Ref", error)) << error;

  std::ostringstream out;
  // Writes the listing to a stream first, then compares the "list" word's captured standard output
  // with it.
  ASSERT_TRUE(host.document().list(out, error)) << error;
  // The scene's layers are the whole table: no "Default" besides them.
  EXPECT_EQ(out.str(),
            "document: /m/tiny.3dm, units: meters\n"
            "layers: 2\n"
            "  Top  00000000-0000-4000-8000-000000000002  material Oak\n"
            "  Top/Sub  00000000-0000-4000-8000-000000000003  hidden\n"
            "materials: 1\n"
            "  Oak  00000000-0000-4000-8000-000000000001  diffuse #804020\n"
            "objects: 2\n"
            "  Ref  block  00000000-0000-4000-8000-000000000007  of Blk  layer Top  deleted\n"
            "  Pin  point  00000000-0000-4000-8000-000000000008  layer Top/Sub  material Oak  hidden\n"
            "blocks: 1\n"
            "  Blk  00000000-0000-4000-8000-000000000005  1 objects, 0 references\n"
            "    Part  box  00000000-0000-4000-8000-000000000006  material by parent\n"
            "groups: 1\n"
            "  G  00000000-0000-4000-8000-000000000004  members Pin\n"
            "lights: 1\n"
            "  Sky  rectangle  00000000-0000-4000-8000-000000000009  at (0, 0, 3)  direction (0, 0, -1)  "
            "length (2, 0, 0)  width (0, 1, 0)  on\n"
            "named views: 1\n"
            "  Top view  00000000-0000-4000-8000-00000000000A  parallel from (0, 0, 10) to (0, 0, 0)\n"
            "active view: none\n");

  // The word prints the same on standard output.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(host.runLine("list", error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), out.str());
}

}  // namespace
