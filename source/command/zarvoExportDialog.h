// The export options dialog's content and its Export button: the user picks what to export and
// how much of the layer structure to keep; Export collects the objects, asks for the archive file
// and ends the dialog with 5100 (accepted) or 5101 (refused).
#pragma once

#include "command/zarvoExportSettings.h"
#include "common/zarvoCWxDialog.h"
#include "rhino/sdk.h"

// The dialog's result codes: wx's OK and Cancel identifiers.
constexpr int kExportDialogAccepted = 5100;
constexpr int kExportDialogRefused = 5101;

// The builder the export command installs on its dialog.
void buildExportDialogContent(ZarvoRhinoExportSettings* settings, const CRhinoCommandContext* context,
                              ZarvoCWxDialog* dialog, ZarvoCWxDialog::wxNativeContaienrWindowCDlg* container);
