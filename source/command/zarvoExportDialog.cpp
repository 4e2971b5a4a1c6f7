/*
 * Builds the export settings dialog's controls inside the host container and wires two functors to
 * them. The Keep layer Structure check box turns the three depth radio buttons on or off. The
 * Export button copies the chosen mode and depth into the shared settings record and asks
 * exportselection to collect objects. Any outcome other than Collected shows an error box;
 * otherwise it runs a save dialog, and every path ends the dialog with the accepted or refused
 * code. The handlers keep raw pointers to the widgets, the settings, the context and the dialog,
 * so these must stay alive while the dialog handles events.
 */
#include "command/zarvoExportDialog.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <array>
#include <utility>

#include "command/zarvoExportSelection.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"

namespace {

using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;

constexpr long kMessageBoxError = 16;        // MB_ICONERROR
constexpr long kMessageBoxInformation = 64;  // MB_ICONINFORMATION

// Pairs a mode radio button with the ExportMode it stands for, so the Export handler can turn the
// checked button into a mode with a table lookup instead of a chain of ifs.
struct ModeChoice {
  wxRadioButton* button;
  ExportMode mode;
};
// Pairs a depth radio button with the two settings values it writes: whether layer objects merge
// into their layer and how many layer levels are kept.
struct DepthChoice {
  wxRadioButton* button;
  bool mergeIntoLayer;
  int layerDepth;
};
using ModeTable = std::array<ModeChoice, 3>;
using DepthTable = std::array<DepthChoice, 3>;

// Wraps a wide C string from the text tables in a wxString for the wx calls below.
wxString wide(const wchar_t* text) { return wxString(text); }

// Keeps the depth buttons usable only while the layer structure is kept. When the box is clear,
// the Export handler ignores those buttons anyway.
class KeepLayerStructureHandler {
 public:
  KeepLayerStructureHandler(wxCheckBox* check, DepthTable depths) : m_check(check), m_depths(depths) {}
  void operator()(wxCommandEvent&) const {
    const bool keep = m_check->GetValue();
    for (const DepthChoice& depth : m_depths) depth.button->Enable(keep);
  }

 private:
  wxCheckBox* m_check;
  DepthTable m_depths;
};

// Holds copies of the mode and depth tables, so it needs nothing from the builder's stack once the
// builder has returned.
class ExportButtonHandler {
 public:
  ExportButtonHandler(wxCheckBox* check, ModeTable modes, DepthTable depths, ZarvoRhinoExportSettings* settings,
                      const CRhinoCommandContext* context, ZarvoCWxDialog* dialog)
      : m_check(check), m_modes(modes), m_depths(depths), m_settings(settings), m_context(context), m_dialog(dialog) {}

  void operator()(wxCommandEvent&) const {
    // The first checked button wins. The builder checks Export All at the start, so one mode is
    // always found.
    for (const ModeChoice& choice : m_modes) {
      if (choice.button->GetValue()) {
        m_settings->mode = choice.mode;
        break;
      }
    }
    if (m_check->GetValue()) {
      for (const DepthChoice& depth : m_depths) {
        if (depth.button->GetValue()) {
          m_settings->mergeIntoLayer = depth.mergeIntoLayer;
          m_settings->layerDepth = depth.layerDepth;
          break;
        }
      }
    } else {
      // With the structure not kept, the export uses depth 0 and merges everything, whichever
      // depth button was last checked.
      m_settings->layerDepth = 0;
      m_settings->mergeIntoLayer = true;
    }

    CRhinoDoc* document = m_context->Document();
    const exporttext::Texts& texts = exporttext::texts();
    using exportselection::Outcome;
    // A missing document maps to NothingExportable. That refusal returns early, which is what
    // makes the later *document dereference valid.
    const Outcome outcome = document != nullptr ? exportselection::collectObjects(*document, *m_settings)
                                                : Outcome::NothingExportable;
    const wchar_t* refusal = nullptr;
    switch (outcome) {
      case Outcome::LayerManagerNotVisible: refusal = texts.layerManagerNotVisible; break;
      case Outcome::NothingSelected: refusal = texts.noObjectSelected; break;
      case Outcome::NothingExportable: refusal = texts.exportFailedNoVisible; break;
      case Outcome::Collected: break;
    }
    // Each refusal ends the dialog with the refused code, so the calling command never sees a
    // half-filled record as accepted.
    if (refusal != nullptr) {
      RhinoMessageBox(refusal, common::productTitle(), kMessageBoxError);
      m_dialog->EndDialog(kExportDialogRefused);
      return;
    }

    const wchar_t* warning = exporttext::tooManyObjectsWarning();
    // The check is strictly greater than: 10001 objects shows the notice and 10000 does not. The
    // export goes on either way, because this is an information box, not a refusal.
    if (static_cast<int>(m_settings->objects.size()) > exportselection::kLargeExportObjects)
      RhinoMessageBox(warning, common::productTitle(), kMessageBoxInformation);

    // An unsaved document gives an empty name, which leaves the save dialog's file field blank.
    const std::wstring proposed = exportselection::proposedFileName(*document);
    wxFileDialog fileDialog(nullptr, wide(texts.exportText), wxEmptyString, wxString(proposed),
                            wxS("zarvoa files(*.zarvoa) | *.zarvoa"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                            wxDefaultPosition, wxDefaultSize, wxS("filedlg"));
    // outputPath is written only when the user confirms. Cancel ends the dialog as refused and
    // leaves the path as it was.
    if (fileDialog.ShowModal() == wxID_OK) {
      wxString path = fileDialog.GetPath();
      // GTK's chooser can answer its path late when the choice was made without the user (a
      // dialog hook); the folder and the name it was given are the same path.
      if (path.empty()) path = wxFileName(fileDialog.GetDirectory(), fileDialog.GetFilename()).GetFullPath();
      m_settings->outputPath = path.ToStdWstring();
      m_dialog->EndDialog(kExportDialogAccepted);
    } else {
      m_dialog->EndDialog(kExportDialogRefused);
    }
  }

 private:
  wxCheckBox* m_check;
  ModeTable m_modes;
  DepthTable m_depths;
  ZarvoRhinoExportSettings* m_settings;
  const CRhinoCommandContext* m_context;
  ZarvoCWxDialog* m_dialog;
};

}  // namespace

void buildExportDialogContent(ZarvoRhinoExportSettings* settings, const CRhinoCommandContext* context,
                              ZarvoCWxDialog* dialog, Container* container) {
  const exporttext::Texts& texts = exporttext::texts();
  container->SetTitle(wide(texts.exportSettings));

  // The container sizer gives the panel a 20-pixel margin. The panel's own sizer stacks the
  // options box, the group box and the Export button.
  auto* containerSizer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                            wxS("panel"));
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);

  auto* optionsBox = new wxStaticBoxSizer(wxVERTICAL, panel, wide(texts.exportOptions));
  panelSizer->Add(optionsBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  wxStaticBox* optionsParent = optionsBox->GetStaticBox();
  auto* exportAll = new wxRadioButton(optionsParent, wxID_ANY, wide(texts.exportAll), wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, wxS("radioButton"));
  auto* byObjects = new wxRadioButton(optionsParent, wxID_ANY, wide(texts.exportByObjectSelection),
                                      wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxS("radioButton"));
  auto* byLayers = new wxRadioButton(optionsParent, wxID_ANY, wide(texts.exportByLayerSelection), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, wxS("radioButton"));
  // The dialog opens on the mode the record starts with, so Export always has a mode to read.
  exportAll->SetValue(true);
  optionsBox->Add(exportAll, 0, wxALL, 10);
  optionsBox->Add(byObjects, 0, wxLEFT | wxRIGHT, 10);
  optionsBox->Add(byLayers, 0, wxALL, 10);

  auto* groupBox = new wxStaticBoxSizer(wxVERTICAL, panel, wide(texts.groupOptions));
  panelSizer->Add(groupBox, 0, wxEXPAND | wxALL, 5);
  wxStaticBox* groupParent = groupBox->GetStaticBox();
  auto* keepStructure = new wxCheckBox(groupParent, wxID_ANY, wide(texts.keepLayerStructure), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, wxS("check"));
  // Starts checked, so the depth buttons start enabled. This matches the state
  // KeepLayerStructureHandler would set.
  keepStructure->SetValue(true);
  groupBox->Add(keepStructure, 0, wxALL, 10);

  const std::array<const wchar_t*, 3> tips{texts.mergeToParentTip, texts.keepParentTip, texts.keepParentOuterChildTip};
  std::array<wxRadioButton*, 3> depthButtons{};
  auto* depthRow = new wxBoxSizer(wxHORIZONTAL);
  // Each label comes from the format text with i + 1. In English this gives "1 layers", "2 layers"
  // and "3 layers". The result is narrow, so it is converted from UTF-8.
  for (int i = 0; i < 3; ++i) {
    const std::string label = fmt::format(fmt::runtime(texts.layersFormat), i + 1);
    depthButtons[i] = new wxRadioButton(groupParent, wxID_ANY, wxString::FromUTF8(label), wxDefaultPosition,
                                        wxDefaultSize, 0, wxDefaultValidator, wxS("radioButton"));
    depthButtons[i]->SetToolTip(wide(tips[i]));
    depthRow->Add(depthButtons[i], 0, wxLEFT | wxRIGHT, 10);
  }
  // Depth 1 is the default. Under the depth table below, that means merging layer objects into
  // their parent.
  depthButtons[0]->SetValue(true);
  groupBox->Add(depthRow, 0, wxLEFT | wxBOTTOM, 10);

  auto* exportButton = new wxButton(panel, wxID_ANY, wide(texts.exportText), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, wxS("button"));
  panelSizer->Add(exportButton, 0, wxEXPAND | wxALL, 5);

  panel->SetSizer(panelSizer);
  containerSizer->Add(panel, 1, wxALL, 20);
  container->SetSizer(containerSizer);
  // The size is set only after both sizers are attached, so the best size takes in every control.
  container->SetSize(container->GetBestSize());
  container->Centre(wxBOTH);

  // The table order differs from the on-screen order. Only the pairing matters, because exactly
  // one button in the group is checked.
  const ModeTable modes{{{exportAll, ExportMode::ByDoc},
                         {byLayers, ExportMode::ByLayerSelection},
                         {byObjects, ExportMode::ByObjectSelection}}};
  // Only the first choice merges. For example, the third button writes mergeIntoLayer false and
  // layerDepth 3.
  const DepthTable depths{{{depthButtons[0], true, 1}, {depthButtons[1], false, 2}, {depthButtons[2], false, 3}}};
  // Bind stores its own copy of each functor, so the local tables can go out of scope once this
  // function returns.
  keepStructure->Bind(wxEVT_CHECKBOX, KeepLayerStructureHandler(keepStructure, depths));
  exportButton->Bind(wxEVT_BUTTON, ExportButtonHandler(keepStructure, modes, depths, settings, context, dialog));
}
