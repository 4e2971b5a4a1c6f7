#include "sync/zarvoRendererConnection.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <exception>

#include "common/progressCallback.h"
#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoTaskDialog.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_message_box.h"
#include "sync/zarvoRhSyncSession.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

constexpr LANGID kChineseSimplified = 2052;
// Entity kind of the renderer project itself.
constexpr int kProjectEntity = 3;

const ZarvoConnectionTexts gConnectionTexts = ZarvoConnectionTexts::forLanguage(GetSystemDefaultLangID());

std::wstring plugInVersionWithTag() {
  return common::utf8ToWide(fmt::format("{}-{}", zarvo_plugin::kVersion, zarvo_plugin::kTag));
}

// Launches or finds the renderer and reads its version. The version text as the renderer gave it
// and the launch status; a standard exception here counts as status 7.
struct LaunchResult {
  int status = ZarvoRenderLaunchManually;
  std::string versionText;
  bool versionRead = false;
};

LaunchResult launchRenderer(CRhinoDoc& doc) {
  LaunchResult result;
  try {
    RhinoProgressCallbackGeneric<spdlog::details::null_mutex> meter(doc);
    meter.start(0, 1, gConnectionTexts.runRenderer);
    meter.setProgress(1);
    try {
      result.status = StartLinkZarvoRender(doc.GetPathName());
    } catch (...) {
      // The status bar must not keep a meter nobody will end.
      meter.finish();
      throw;
    }
    meter.finish();
    result.versionText = ZarvoClient::getRenderVersion();
    result.versionRead = true;
  } catch (const std::exception& e) {
    ZLOG_WARN("launching the renderer failed: {}", e.what());
    result.status = ZarvoRenderLaunchManually;
  }
  return result;
}

// A status the start meets at the launch, the mesh-sync client or the connect ask: ready lets it go
// on; any other ends it, told by the status's box, or for a status without one (a busy renderer
// after its wait, a number outside the renderer's list) by a line that names it.
bool startMayGoOn(int status, const char* call) {
  if (status == ZarvoRenderReady) return true;
  if (ZarvoClient::hasStatusMessage(status)) {
    ZarvoClient::showStatusMessage(status);
    return false;
  }
  ZLOG_ERROR("the renderer answered status {} to {}, which has no message; the start ends", status, call);
  tidelink::printLocalisedLine(
      fmt::format("Start failed: the renderer answered status {}. See rhino.log for details.\n", status),
      fmt::format("\u542f\u52a8\u5931\u8d25\uff1a\u6e32\u67d3\u5668\u8fd4\u56de\u4e86\u72b6\u6001 {}\u3002"
                  "\u8be6\u60c5\u8bf7\u67e5\u770b rhino.log\u3002\n",
                  status));
  return false;
}

}  // namespace

ZarvoConnectionTexts ZarvoConnectionTexts::forLanguage(LANGID language) {
  if (language == kChineseSimplified) {
    return {L"启动Zarvo渲染器 ...",
            L"当前 Zarvo渲染器 版本不支持 该版本的 Rhino 同步插件，请升级至 {} 及以上版本。",
            L"提示",
            L"同步方案后，贴图 UV 信息将会不一致，需要手动修复。",
            L"新 Rhino 插件优化了贴图 UV 的传输方案，同时将不再兼容以往插件（.10.1.0001 版本之前）同步的信息。"};
  }
  return {L"Run Zarvo Render ...",
          L"The current version of Zarvo Render does not support current version of Rhino Sync Plugin, please "
          L"upgrade to version {} and above.",
          L"Information",
          L"When sync project,the mapping UV information will be inconsistent and will need to be fixed manually.",
          L"In the new version, the sync of texture mapping is improved. However, it will not be compatible with "
          L"earlier versions of Zarvo Sync plugin (prior to version .10.1.0001)"};
}

const ZarvoConnectionTexts& connectionTexts() { return gConnectionTexts; }

bool connectRenderer() {
  ZarvoRhSyncSession& session = ZarvoRhSyncSession::instance();
  if (session.document() == nullptr) return false;
  return connectRenderer(*session.document(), session.session());
}

bool connectRenderer(CRhinoDoc& doc, ZarvoSessionHandle session) {
  const LaunchResult launch = launchRenderer(doc);
  // The launch meter pumps messages: a stop asked for meanwhile (the document closed) ends the
  // handshake here, and the session is not asked anything more.
  if (tidelink::stopPending()) return false;
  if (launch.versionRead) {
    // The version decides before the status: an old renderer's status means nothing to us.
    ZarvoVersion version = ZarvoClient::kUnparsedVersion;
    ZarvoClient::parseVersion(launch.versionText, version);
    if (version < kMinimumRenderVersion) {
      const std::wstring text = fmt::format(fmt::runtime(gConnectionTexts.unsupportedVersion), L"2.7");
      RhinoMessageBox(text.c_str(), common::productTitle(), MB_ICONERROR | MB_OK);
      return false;
    }
  }
  if (!startMayGoOn(launch.status, "the launch")) return false;

  SetGenMatInstances(session, true);
  if (const wchar_t* path = doc.GetPathName(); path != nullptr && path[0] != L'\0') SetModelFilePath(session, path);
  if (archieveUsingLegacyTexAlgo(session) && !confirmLegacyProjectSync()) return false;
  if (tidelink::stopPending()) return false;

  const std::wstring version = plugInVersionWithTag();
  const std::wstring info = L"Rhino-" + version;
  ZarvoSetDccPluginInfo(info.c_str());
  ZarvoResetEntityProperty(session, kProjectEntity, L"");
  ZarvoSetEntityStringProperty(session, kProjectEntity, L"", L"dcc_version", L"Rhino");
  ZarvoSetEntityStringProperty(session, kProjectEntity, L"", L"plugin_version", version.c_str());
  ZarvoSendMetaData(session);
  ZarvoClient::getZarvoProjectMetaData(session);

  if (!startMayGoOn(ZarvoInitMeshSyncClient("127.0.0.1", 1234, 90000, "rhino"), "the mesh-sync client")) return false;

  ZarvoSetSceneSettings(session, 1.0f, 3, 0);
  int connectStatus = ZarvoProcessedSyncConnect(session);
  if (connectStatus == ZarvoRenderBusyProcessing) {
    // Still busy with what it was sent before (a session just stopped, say): only working, so
    // waited for as the flush waits, and asked again.
    ZarvoClient::waitWhileRendererBusy(session);
    // A stop asked for during the wait (the document closed, the user's stop) ends the handshake.
    if (tidelink::stopPending()) return false;
    connectStatus = ZarvoProcessedSyncConnect(session);
  }
  return startMayGoOn(connectStatus, "the connect ask");
}

bool archieveUsingLegacyTexAlgo() { return archieveUsingLegacyTexAlgo(ZarvoRhSyncSession::instance().session()); }

bool archieveUsingLegacyTexAlgo(ZarvoSessionHandle session) {
  const std::string text = ZarvoClient::getMetaDataText(session);
  const ZarvoMetaDataReading reading = ZarvoClient::readMetaData(text);
  if (reading.hasMetadata) ZLOG_INFO("We have metadata");
  if (!reading.readable) {
    if (reading.standardException) ZLOG_WARN("unreadable renderer project metadata, no legacy question: {}", reading.problem);
    else ZLOG_WARN("unreadable renderer project metadata, no legacy question");
    return false;
  }
  if (!reading.hasMetadata) return false;
  // A project a plug-in cannot be identified for counts as an old one.
  if (!reading.namesPlugIn || !reading.versionParsed) return true;
  return reading.version <= kLastLegacyTexturePlugIn;
}

bool confirmLegacyProjectSync() {
  ZarvoTaskDialog dialog(RhinoApp().MainWnd(), gConnectionTexts.uvInconsistent, gConnectionTexts.informationTitle,
                         MB_ICONINFORMATION);
  const bool chinese = GetSystemDefaultLangID() == kChineseSimplified;
  dialog.setYesNoButtonTexts(chinese ? L"同步" : L"Sync", chinese ? L"取消" : L"Cancel");
  dialog.setContent(gConnectionTexts.uvAlgorithmChanged);
  return dialog.show() == IDYES;
}
