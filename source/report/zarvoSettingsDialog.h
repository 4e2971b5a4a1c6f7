// The settings dialog: the plug-in's version and a button that checks the stored update answer.
#pragma once

#include <string>

#include "common/zarvoCWxDialog.h"

class wxCommandEvent;

// Shows the dialog modally over the host's main window, then reports the "setting" event.
// True once the dialog was shown.
bool showSettingsDialog();

void buildSettingsDialogContent(ZarvoCWxDialog::wxNativeContaienrWindowCDlg* container);

// The button's click handler, with its own copy of the version text.
struct onCheckVersionClicked {
  std::wstring version;
  void operator()(wxCommandEvent& event) const;
};

// Reads the update answer stored at load and says whether a newer version exists; offers to open
// its download page.
void checkVersionFromSettings(const std::wstring& version);
