#include "command/zarvoTidelinkCmdExport.h"

#include <cstdint>
#include <exception>
#include <string>

#include "command/zarvoExportDialog.h"
#include "command/zarvoExportSettings.h"
#include "common/zarvoCWxDialog.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "export/zarvoRhinoExporterTf.h"
#include "report/zarvoReporter.h"
#include "sync/zarvoRhSyncSession.h"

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

constexpr long kMessageBoxError = 16;  // MB_ICONERROR

// Whether the export chose its objects and how deep it kept the layers, to both usage sinks.
void reportExportEvent(const ZarvoRhinoExportSettings& settings) {
  ZarvoReporterPair event("export");
  event.addBoolProperty("if_select", settings.mode != ExportMode::ByDoc)
      .addInt64Property("group", static_cast<std::int64_t>(settings.layerDepth));
}

// Runs the whole export and tells the user how it ended: the success box only when the archive
// was written, a failure box also when the run was left by an exception.
void exportArchive(CRhinoDoc& document, const ZarvoRhinoExportSettings& settings) {
  ZarvoRhinoExporterTf exporter(document);
  ZarvoRhinoExporterTf::RunResult result = ZarvoRhinoExporterTf::RunResult::Failed;
  bool returned = false;
  try {
    result = exporter.exportToZarvoa(settings);
    returned = true;
  } catch (...) {
    ZLOG_ERROR("Export failed: {}", describe(std::current_exception()));
  }
  switch (result) {
    case ZarvoRhinoExporterTf::RunResult::Finished:
      RhinoMessageBox(exporttext::texts().exportSucceed, common::productTitle(), 0);
      break;
    case ZarvoRhinoExporterTf::RunResult::Cancelled:
      common::printWithPrefix("Export cancelled; nothing was written.\n");
      break;
    case ZarvoRhinoExporterTf::RunResult::NothingExported:
      // The options chose objects that give no product (all in hidden groups, say): the same
      // answer as when the dialog found nothing to export.
      RhinoMessageBox(exporttext::texts().exportFailedNoVisible, common::productTitle(), kMessageBoxError);
      break;
    case ZarvoRhinoExporterTf::RunResult::Failed:
      RhinoMessageBox(exporttext::texts().exportFailedSeeLog, common::productTitle(), kMessageBoxError);
      break;
  }
  if (returned) reportExportEvent(settings);
}

}  // namespace

UUID ZarvoTidelinkCmdExport::CommandUUID() {
  static const UUID id = ON_UuidFromString(L"0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F610");
  return id;
}

CRhinoCommand::result ZarvoTidelinkCmdExport::RunCommand(const CRhinoCommandContext& context) {
  try {
    // The export switches the renderer SDK's global sync mode, which a start or a flush running
    // under this command (it was run from their modal loop) still relies on.
    if (ZarvoRhSyncSession::heldBackWhileWorkRuns()) return success;
    CRhinoDoc* document = context.Document();
    if (document == nullptr) return success;
    ZarvoRhinoExportSettings settings;
    ZarvoCWxDialog dialog;
    dialog.contentBuilder = [&settings, &context, &dialog](ZarvoCWxDialog::wxNativeContaienrWindowCDlg* container) {
      buildExportDialogContent(&settings, &context, &dialog, container);
    };
    if (static_cast<int>(dialog.DoModal()) != kExportDialogAccepted) return success;
    ZLOG_INFO("ExportMode:{}, ObjectSelection:{}", settings.mode, settings.objects.size());
    exportArchive(*document, settings);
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
