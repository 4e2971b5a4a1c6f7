/*
 * Builds the settings dialog's wxWidgets content inside a ZarvoCWxDialog whose parent is the
 * host's main window, and handles its one button. The handler compares no versions itself: it
 * reads the answer stored earlier through parseUpdateInfo. It then either offers the download page
 * or says the version is already the newest. Texts are chosen on each call from the system's
 * default language.
 */
#include "report/zarvoSettingsDialog.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/zarvoCommon.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "report/zarvoReporter.h"
#include "report/zarvoUpdateCheck.h"
#include "rhino/rhino_app.h"

namespace {

constexpr LANGID kChineseSimplified = 2052;
constexpr const wchar_t* kMessageCaption = L"Rhino Zarvo Tidelink";

// Each text asks for the language where it is shown.
bool chinese() { return GetSystemDefaultLangID() == kChineseSimplified; }

std::wstring plugInVersion() {
  // Uses the loaded plug-in's own version when one is found, otherwise the version compiled in.
  if (auto* plugIn = common::getPlugIn()) return plugIn->PlugInVersion();
  return common::utf8ToWide(zarvo_plugin::kVersion);
}

}  // namespace

bool showSettingsDialog() {
  ZarvoCWxDialog dialog(CWnd::FromHandle(RhinoApp().GetMainWnd()));
  dialog.contentBuilder = [](ZarvoCWxDialog::wxNativeContaienrWindowCDlg* container) {
    buildSettingsDialogContent(container);
  };
  // DoModal blocks until the dialog closes, and the reporter is built only afterwards, so its
  // event is sent as the function returns.
  dialog.DoModal();
  ZarvoReporterPair reporter("setting");
  reporter.addTextProperty("operation", "").addTextProperty("setting", "");
  return true;
}

void buildSettingsDialogContent(ZarvoCWxDialog::wxNativeContaienrWindowCDlg* container) {
  const bool zh = chinese();
  container->SetTitle(zh ? L"Rhino Zarvo 设置" : L"Rhino Zarvo Settings");
  // The controls are created with parents and placed in sizers; wxWidgets windows own their
  // children and their set sizers, so nothing here is deleted.
  auto* containerSizer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                            wxS("panel"));
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);
  auto* button = new wxButton(panel, wxID_ANY, zh ? L"检测版本" : L"CHECK VERSION", wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
  const std::wstring version = update::displayVersion(plugInVersion());
  const std::wstring line = fmt::format(fmt::runtime(zh ? L"当前版本: {}" : L"Current version: {}"), version);
  auto* text = new wxStaticText(panel, wxID_ANY, line, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
  panelSizer->Add(button, 0, wxALIGN_CENTER, 0);
  panelSizer->Add(text, 0, wxALIGN_CENTER, 0);
  panel->SetSizer(panelSizer);
  containerSizer->Add(panel, 1, wxALL, 20);
  container->SetSizer(containerSizer);
  // Sized after the sizers are set, so the best size includes the 20 border around the panel.
  container->SetSize(container->GetBestSize());
  container->Centre(wxBOTH);
  // The handler holds its own copy of the cleaned version text, so it stays valid after this
  // function returns.
  button->Bind(wxEVT_BUTTON, onCheckVersionClicked{version});
}

void onCheckVersionClicked::operator()(wxCommandEvent&) const { checkVersionFromSettings(version); }

void checkVersionFromSettings(const std::wstring& version) {
  const bool zh = chinese();
  const std::optional<UpdateInfo> info = parseUpdateInfo();
  // No stored answer, an unparsable one, a non-zero code, or canUpgrade false all lead to the
  // "already the newest" message.
  if (info && info->canUpgrade) {
    const std::wstring text = fmt::format(
        fmt::runtime(zh ? L"新的可获得Zarvo同步插件版本: {}\n当前的Zarvo同步插件版本: {}"
                        : L"Latest Zarvo Sync Version Available: {}\nCurrent Zarvo Sync Version: {}"),
        update::displayVersion(info->latestVersion), update::displayVersion(version));
    if (wxMessageBox(text, kMessageCaption, wxOK | wxCANCEL, nullptr) == wxOK) {
      const bool opened = update::openDownloadPage(info->address);
      // Reports only when the prompt was accepted; the result says whether the shell opened the
      // address.
      ZarvoReporterPair reporter("management");
      reporter.addTextProperty("operation", "upgrade").addTextProperty("result", opened ? "success" : "fail");
    }
    return;
  }
  const std::wstring text =
      fmt::format(fmt::runtime(zh ? L"已经是最新版本: {}" : L"This is already the newest version: {}"),
                  update::displayVersion(version));
  wxMessageBox(text, kMessageCaption, wxOK, nullptr);
}
