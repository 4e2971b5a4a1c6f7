#include "command/zarvoTidelinkCmdExport.h"

#include <exception>
#include <string>

#include "command/zarvoExportDialog.h"
#include "command/zarvoExportSettings.h"
#include "common/zarvoCWxDialog.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "export/zarvoRhinoExporterTf.h"

ZarvoTidelinkCmdExport theExportCommand;

namespace {

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

// Runs the product pass of the archive export and tells the user how it ended. Writing the
// archive itself (product files, preview, group index, compression) is not part of this build.
void exportProducts(CRhinoDoc& document, const ZarvoRhinoExportSettings& settings) {
  ZarvoRhinoExporterTf exporter(document);
  switch (exporter.exportProducts(settings)) {
    case ZarvoRhinoExporterTf::RunResult::Finished:
      common::printWithPrefix("Writing the archive is not available in this build; nothing was written.\n");
      break;
    case ZarvoRhinoExporterTf::RunResult::Cancelled:
      common::printWithPrefix("Export cancelled; nothing was written.\n");
      break;
    case ZarvoRhinoExporterTf::RunResult::Failed: {
      const std::string reason = describe(exporter.failure());
      ZLOG_ERROR("Export failed: {}", reason);
      common::printWithPrefix("Export failed: " + reason + "\n");
      break;
    }
  }
}

}  // namespace

UUID ZarvoTidelinkCmdExport::CommandUUID() {
  static const UUID id = ON_UuidFromString(L"0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F610");
  return id;
}

CRhinoCommand::result ZarvoTidelinkCmdExport::RunCommand(const CRhinoCommandContext& context) {
  try {
    CRhinoDoc* document = context.Document();
    if (document == nullptr) return success;
    ZarvoRhinoExportSettings settings;
    ZarvoCWxDialog dialog;
    dialog.contentBuilder = [&settings, &context, &dialog](ZarvoCWxDialog::wxNativeContaienrWindowCDlg* container) {
      buildExportDialogContent(&settings, &context, &dialog, container);
    };
    if (static_cast<int>(dialog.DoModal()) != kExportDialogAccepted) return success;
    ZLOG_INFO("ExportMode:{}, ObjectSelection:{}", settings.mode, settings.objects.size());
    exportProducts(*document, settings);
  } catch (...) {
    // Nothing leaves a host command; the user and the log get the reason.
    const std::string reason = describe(std::current_exception());
    ZLOG_ERROR("ZarvoTidelinkExport failed: {}", reason);
    try {
      common::printWithPrefix("Export failed: " + reason + "\n");
    } catch (...) {
    }
  }
  return success;
}
