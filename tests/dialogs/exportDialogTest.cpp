// The export options dialog under a real display: its controls and their start states, the
// depth buttons following the check box, the record the Export button writes for every choice,
// the save dialog it asks, its refusals and the size warning, and closing it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/tooltip.h>

#include <string>
#include <vector>

#include "../export/exportTestSupport.h"
#include "command/zarvoExportDialog.h"
#include "dialogTestSupport.h"
#include "rhino/rhino_document_editor.h"
#include "win32/standin.h"
#include "wxDialogDriver.h"

namespace {

using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;

// Walks the window tree depth first, adding each child before its own children, so `out` ends up
// holding every descendant of the starting window but not the window itself.
void collect(wxWindow* window, std::vector<wxWindow*>& out) {
  for (wxWindow* child : window->GetChildren()) {
    out.push_back(child);
    collect(child, out);
  }
}

template <typename Control>
Control* control(Container* container, const wxString& label) {
  std::vector<wxWindow*> windows;
  collect(container, windows);
  for (wxWindow* w : windows)
    if (auto* c = dynamic_cast<Control*>(w); c != nullptr && c->GetLabel() == label) return c;
  ADD_FAILURE() << "no control " << label.utf8_string();
  return nullptr;
}

void click(wxRadioButton* radio) {
  // The value is set before the event is sent because `SetValue` alone raises no wx event. The
  // dialog's handler then runs synchronously and sees the new state, as it would after a user's
  // click.
  radio->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
  event.SetEventObject(radio);
  radio->HandleWindowEvent(event);
}

void toggle(wxCheckBox* check, bool on) {
  // `SetInt` carries the new state in the event too, so a handler that reads the event's checked
  // state and one that reads the control both see `on`.
  check->SetValue(on);
  wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
  event.SetEventObject(check);
  event.SetInt(on ? 1 : 0);
  check->HandleWindowEvent(event);
}

// Pressed from the dialog's loop, as a click would be.
void press(wxButton* button) {
  // Unlike `click` and `toggle`, the event is queued, and the handler queue owns it after
  // `QueueEvent`. It is handled on a later turn of the modal loop, after `act` has returned, so
  // the Export handler can end the dialog from inside its loop.
  auto* event = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
  event->SetEventObject(button);
  button->GetEventHandler()->QueueEvent(event);
}

// Each test starts from a document with two selected objects, Wall1 and Wall2, on layer Walls. The
// layer manager is shown with Walls selected, queued answers and shown boxes are cleared, and
// printed message lines are thrown away.
class ExportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    wxdriver::installSaveDialogAnswers();
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
    win32_standin::setMessageSink([](std::string_view) {});
    const int walls = m_doc.layer(L"Walls");
    for (const wchar_t* name : {L"Wall1", L"Wall2"}) {
      rhino_standin::ObjectSpec spec;
      spec.name = name;
      spec.layer = walls;
      spec.selected = 1;
      m_doc.add(spec);
    }
    // The first argument controls whether the layer manager is visible, as the refusal test shows
    // by passing false. `{walls}` makes Walls the selected layer, which is why layer-selection
    // mode later yields exactly one layer.
    rhino_standin::DocumentEditor(m_doc.doc()).setLayerManager(true, {walls});
  }
  void TearDown() override {
    // Undoes SetUp's hooks so the next test starts without the save-dialog answers or the message
    // sink.
    win32_standin::setMessageSink(nullptr);
    win32_standin::clearQueuedAnswers();
    wxdriver::uninstallSaveDialogAnswers();
  }

  // Runs the command's dialog; `act` works on its content once its loop runs.
  int run(CRhinoDoc& document, const std::function<void(Container*, HWND)>& act) {
    // Reset on every run, so a case in a loop never sees the record left by the case before it.
    settings = ZarvoRhinoExportSettings{};
    CRhinoCommandContext context(&document);
    ZarvoCWxDialog dialog;
    // The builder captures `settings`, `context` and `dialog` by reference. All three outlive
    // `DoModal`, and the builder and its handlers only run inside it.
    dialog.contentBuilder = [&](Container* container) {
      buildExportDialogContent(&settings, &context, &dialog, container);
    };
    // The hook lives only for this run. On entry it calls `act` once with the built container and
    // the host window; the exit call is ignored.
    dialog_test::ModalHookScope hook([&](HWND hwnd, bool entering) {
      if (entering) act(dialog.container, hwnd);
    });
    // Blocks until something `act` started (a queued Export press or a close message) ends the
    // dialog, then returns that end code.
    return static_cast<int>(dialog.DoModal());
  }
  int run(const std::function<void(Container*, HWND)>& act) { return run(m_doc.doc(), act); }

  export_test::ExportDocument m_doc;
  ZarvoRhinoExportSettings settings;
};

TEST_F(ExportDialog, OpensOnExportAllWithTheLayerStructureKeptOneLayerDeep) {
  std::string screenshot;
  const int result = run([&](Container* container, HWND hwnd) {
    // The buffer is zero-filled and holds 63 characters plus the terminator, which is enough for
    // the expected caption; a longer one would be cut.
    wchar_t caption[64] = {};
    ::GetWindowTextW(hwnd, caption, 64);
    EXPECT_STREQ(caption, L"Export Settings");
    auto* all = control<wxRadioButton>(container, "Export All");
    auto* objects = control<wxRadioButton>(container, "Export by object selection");
    auto* layers = control<wxRadioButton>(container, "Export by layer selection");
    auto* keep = control<wxCheckBox>(container, "Keep layer Structure");
    std::vector<wxRadioButton*> depths{control<wxRadioButton>(container, "1 layers"),
                                       control<wxRadioButton>(container, "2 layers"),
                                       control<wxRadioButton>(container, "3 layers")};
    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    ASSERT_NE(control<wxButton>(container, "Export"), nullptr);
    EXPECT_TRUE(all->GetValue());
    EXPECT_FALSE(objects->GetValue());
    EXPECT_FALSE(layers->GetValue());
    EXPECT_TRUE(keep->GetValue());
    EXPECT_EQ(depths[0]->GetToolTipText(), "Merge layer objects to parent.");
    EXPECT_EQ(depths[1]->GetToolTipText(), "Keep parent layer and objects.");
    EXPECT_EQ(depths[2]->GetToolTipText(), "Keep parent, outer child layer, and objects.");
    EXPECT_TRUE(depths[0]->GetValue());
    for (auto* depth : depths) EXPECT_TRUE(depth->IsEnabled());
    // Drawing first gives the widgets their allocated size, which `writeScreenshot` expects to be
    // above 1 pixel each way.
    dialog_test::letToolkitDraw(container);
    screenshot = dialog_test::writeScreenshot(container, "export-options");

    // The depth buttons follow the check box and keep which one is checked.
    click(depths[2]);
    toggle(keep, false);
    for (auto* depth : depths) EXPECT_FALSE(depth->IsEnabled());
    toggle(keep, true);
    for (auto* depth : depths) EXPECT_TRUE(depth->IsEnabled());
    EXPECT_TRUE(depths[2]->GetValue());
    EXPECT_FALSE(depths[0]->GetValue());
    // Closed by the window manager: no export.
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  });
  // The window manager's close ends the dialog without running the export, so nothing is recorded:
  // no objects and no output path.
  EXPECT_NE(result, kExportDialogAccepted);
  EXPECT_TRUE(settings.objects.empty());
  EXPECT_TRUE(settings.outputPath.empty());
  EXPECT_FALSE(screenshot.empty());
}

TEST_F(ExportDialog, ExportWritesTheRecordForEveryChoice) {
  struct Case {
    const char* mode;
    ExportMode expectedMode;
    const char* depth;  // null: layer structure off
    int layerDepth;
    bool merge;
  };
  std::vector<Case> cases;
  // Three modes times four depth choices give 12 cases. Structure off records depth 0 with
  // merging. "1 layers" records depth 1 with merging. "2 layers" and "3 layers" record their depth
  // without merging.
  for (auto [label, mode] : {std::pair{"Export All", ExportMode::ByDoc},
                             {"Export by layer selection", ExportMode::ByLayerSelection},
                             {"Export by object selection", ExportMode::ByObjectSelection}}) {
    cases.push_back({label, mode, nullptr, 0, true});
    cases.push_back({label, mode, "1 layers", 1, true});
    cases.push_back({label, mode, "2 layers", 2, false});
    cases.push_back({label, mode, "3 layers", 3, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " / " + (c.depth ? c.depth : "structure off"));
    // Each case queues one file answer, which is taken by the save dialog the Export press opens;
    // the recorded output path must equal it.
    win32_standin::queueFileAnswer(L"/tmp/zarvo-dialog/model.zarvoa");
    const int result = run([&](Container* container, HWND) {
      click(control<wxRadioButton>(container, c.mode));
      // Off wins over a checked depth: check depth 3 first.
      click(control<wxRadioButton>(container, c.depth ? c.depth : "3 layers"));
      if (!c.depth) toggle(control<wxCheckBox>(container, "Keep layer Structure"), false);
      press(control<wxButton>(container, "Export"));
    });
    EXPECT_EQ(result, kExportDialogAccepted);
    EXPECT_EQ(settings.mode, c.expectedMode);
    EXPECT_EQ(settings.layerDepth, c.layerDepth);
    EXPECT_EQ(settings.mergeIntoLayer, c.merge);
    // Both of the fixture's walls are selected and lie on the selected layer, so each of the three
    // modes picks up both objects.
    EXPECT_EQ(settings.objects.size(), 2u);
    EXPECT_EQ(settings.outputPath, L"/tmp/zarvo-dialog/model.zarvoa");
    // Only layer-selection mode fills `layers`, with the single selected layer, Walls.
    EXPECT_EQ(settings.layers.size(), c.expectedMode == ExportMode::ByLayerSelection ? 1u : 0u);
  }
}

TEST_F(ExportDialog, TheSaveDialogProposesTheDocumentsNameAndItsCancelRefuses) {
  // The document's path gives the proposed name: "/models/model.3dm" becomes "model.zarvoa", the
  // folder dropped and the extension replaced.
  m_doc.builder().setPathName(L"/models/model.3dm");
  win32_standin::queueFileCancel();
  const int result = run([&](Container* container, HWND) { press(control<wxButton>(container, "Export")); });
  EXPECT_EQ(result, kExportDialogRefused);
  EXPECT_TRUE(settings.outputPath.empty());
  const auto boxes = win32_standin::shownBoxes();
  // Exactly one box is shown, the save dialog; cancelling it ends the dialog refused, with no
  // output path.
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_TRUE(boxes[0].saveFile);
  EXPECT_EQ(boxes[0].saveFile->defaultName, L"model.zarvoa");
  EXPECT_EQ(boxes[0].saveFile->title, L"Export");
  EXPECT_EQ(boxes[0].saveFile->filter, L"zarvoa files(*.zarvoa) | *.zarvoa");
}

TEST_F(ExportDialog, ARefusalShowsItsErrorBoxAndEndsTheDialog) {
  // With the layer manager hidden, layer-selection mode is refused. The only box shown is the
  // error text, so no save dialog follows.
  rhino_standin::DocumentEditor(m_doc.doc()).setLayerManager(false, {});
  const int result = run([&](Container* container, HWND) {
    click(control<wxRadioButton>(container, "Export by layer selection"));
    press(control<wxButton>(container, "Export"));
  });
  EXPECT_EQ(result, kExportDialogRefused);
  const auto boxes = win32_standin::shownBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, 16u);
  EXPECT_EQ(boxes[0].text, exporttext::texts().layerManagerNotVisible);
}

TEST_F(ExportDialog, MoreThanTenThousandObjectsAreWarnedAboutBeforeTheSaveDialog) {
  // 10000 sits on the limit and 10001 just past it. 10000 shows one box, the save dialog. 10001
  // shows two, the warning first and the save dialog last.
  for (const int count : {10000, 10001}) {
    SCOPED_TRACE(count);
    // A fresh document for each count. Its objects are not selected, but the default Export All
    // mode takes all of them.
    export_test::ExportDocument large;
    const int layer = large.layer(L"Many");
    for (int i = 0; i < count; ++i) large.box(L"Box" + std::to_wstring(i), layer);
    // Cleared for each count because shown boxes pile up across runs.
    win32_standin::clearShownBoxes();
    win32_standin::queueFileAnswer(L"/tmp/zarvo-dialog/large.zarvoa");
    const int result = run(large.doc(), [&](Container* container, HWND) { press(control<wxButton>(container, "Export")); });
    EXPECT_EQ(result, kExportDialogAccepted);
    EXPECT_EQ(static_cast<int>(settings.objects.size()), count);
    const auto boxes = win32_standin::shownBoxes();
    ASSERT_EQ(boxes.size(), count > 10000 ? 2u : 1u);
    if (count > 10000) {
      EXPECT_EQ(boxes[0].type, 64u);
      EXPECT_EQ(boxes[0].text, exporttext::tooManyObjectsWarning());
    }
    EXPECT_TRUE(boxes.back().saveFile.has_value());
  }
}

}  // namespace
