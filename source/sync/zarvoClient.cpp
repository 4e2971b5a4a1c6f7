/*
 * Wraps the renderer SDK's getters and status codes for the plug-in. Fixed-size text the SDK fills
 * is read up to its first zero and turned into UTF-8, and the metadata text is read again with a
 * larger buffer until it fits before readMetaData interprets it. Status codes 1 to 9 become
 * message boxes in English, or in Chinese on a Simplified Chinese system; status 1 can lead into
 * chooseRenderInstallPath, whose folder browser repeats until the SDK accepts a folder or the user
 * gives none.
 */
#include "sync/zarvoClient.h"


#include <cwchar>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_message_box.h"

namespace {

// The Windows language id of Chinese (Simplified, PRC); it is compared with the system's default
// language, not the user's.
constexpr LANGID kChineseSimplified = 2052;
// These are the sizes the SDK is told it may fill; each buffer gets one more zeroed unit, so the
// text always ends inside it.
constexpr int kVersionCapacity = 32;
constexpr int kCidCapacity = 33;
constexpr int kMetaDataCapacity = 1025;
// A renderer whose metadata keeps growing between two reads is not asked forever.
constexpr int kMetaDataReads = 4;

struct StatusText {
  const wchar_t* english;
  const wchar_t* chinese;
};

// Indexed by status, 1 to 9. Status 6 has an English text of its own here: without one an English
// system ended the start silently.
constexpr StatusText kStatusTexts[] = {
    {nullptr, nullptr},
    {L"Failed to start the Zarvo Render! Failed to find the Zarvo Render installation path. Click OK to "
     L"manually specify the installation directory.",
     L"启动Zarvo渲染器失败! 未能找到Zarvo渲染器安装路径。点击\"确定\"手动指定安装目录。"},
    {L"The Zarvo Render is not opening", L"未开启Zarvo渲染器"},
    {L"Please install the latest version of Zarvo Render", L"版本不支持"},
    {L"Please retry after exit rendering mode or finish the rendering within Zarvo Render",
     L"渲染器正在工作中,请稍后重试"},
    {L"Please retry after Zarvo Render finish update", L"渲染器正在升级,请升级完成后重试"},
    {L"The operation was cancelled by the user.", L"用户取消"},
    {L"Please launch Zarvo Render manually then sync again", L"请先启动Zarvo渲染器到欢迎页后重新联动"},
    {L"Network error, please check the status of network connection", L"网络错误"},
    {L"ZarvoThe model association with the Zarvo Render has been broken", L"与Zarvo渲染器的模型关联已断开"},
};
constexpr StatusText kInstallFolderAccepted = {L"The installation directory was successfully specified. Please try again.",
                                               L"成功指定安装目录。请重试。"};
constexpr StatusText kIncorrectPath = {L"This path is incorrect!", L"此安装路径不正确!"};
constexpr const wchar_t* kBrowseTitle = L"Choose Zarvo Render install path:";
constexpr const wchar_t* kErrorCaption = L"error";

const wchar_t* localised(const StatusText& text, bool chinese) { return chinese ? text.chinese : text.english; }

// The length stops at the first zero or at capacity, whichever comes first; a 32-unit version
// buffer filled to the end gives 32 units.
std::wstring textUpToZero(const wchar_t* buffer, std::size_t capacity) {
  return std::wstring(buffer, wcsnlen(buffer, capacity));
}

}  // namespace

std::string ZarvoClient::getRenderVersion() {
  wchar_t buffer[kVersionCapacity + 1] = {};
  ZarvoGetRenderVersion(buffer, kVersionCapacity);
  return common::wideToUtf8(textUpToZero(buffer, kVersionCapacity));
}

bool ZarvoClient::isRenderVersionAtLeast(const ZarvoVersion& required) {
  const std::string text = getRenderVersion();
  ZarvoVersion version = kUnparsedVersion;
  parseVersion(text, version);
  return version >= required;
}

std::string ZarvoClient::getCid() {
  char buffer[kCidCapacity + 1] = {};
  ZarvoGetCid(buffer, kCidCapacity);
  return std::string(buffer, strnlen(buffer, kCidCapacity));
}

std::string ZarvoClient::getMetaDataText(ZarvoSessionHandle session) {
  // The SDK answers the whole text's length; a length that reaches the capacity means the text
  // was cut (the SDK keeps room for its terminator), so read again with room for all of it.
  int capacity = kMetaDataCapacity;
  std::vector<wchar_t> buffer;
  // Worked case: the first read with 1025 answers 3000, so capacity becomes 3001; the second read
  // answers 3000, which is below 3001, and stops. After four reads the last text is kept, even if
  // it was cut.
  for (int read = 0; read < kMetaDataReads; ++read) {
    // One zeroed unit past the capacity: whatever the SDK writes, the text ends inside the buffer.
    buffer.assign(static_cast<std::size_t>(capacity) + 1, L'\0');
    const int length = ZarvoGetMetaData(session, buffer.data(), capacity);
    if (length < capacity) break;
    // Here length + 1 would overflow int.
    if (length == std::numeric_limits<int>::max()) break;
    capacity = length + 1;
  }
  return common::wideToUtf8(textUpToZero(buffer.data(), static_cast<std::size_t>(capacity)));
}

ZarvoProjectMetaData ZarvoClient::getZarvoProjectMetaData(ZarvoSessionHandle session) {
  const std::string text = getMetaDataText(session);
  const ZarvoMetaDataReading reading = readMetaData(text);
  if (!reading.readable) {
    // Unreadable text is logged, with the exception's message when there was one, and gives
    // metadata marked not found.
    if (reading.standardException) ZLOG_WARN("{} {}", text, reading.problem);
    else ZLOG_WARN("{}", text);
    return {};
  }
  ZarvoProjectMetaData result;
  if (!reading.namesPlugIn) return result;
  result.version = reading.versionParsed ? reading.version : ZarvoVersion{};
  result.versionParsed = reading.versionParsed;
  result.found = true;
  return result;
}

int ZarvoClient::showMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) {
  // Every caption gets the host's name in front, so an empty caption shows the name alone.
  const std::wstring fullCaption = L"Rhinoceros 8 " + caption;
  return MessageBoxW(RhinoApp().MainWnd(), text.c_str(), fullCaption.c_str(), type);
}

bool ZarvoClient::showStatusMessage(int status) {
  const bool chinese = GetSystemDefaultLangID() == kChineseSimplified;
  // Numbers outside 0 to 9, such as 10 (busy processing) or any negative, show nothing and count
  // as failure.
  if (status < ZarvoRenderReady || status > ZarvoRenderModelAssociationBroken) return false;
  if (status == ZarvoRenderReady) return true;
  const wchar_t* text = localised(kStatusTexts[status], chinese);
  // Even when a folder is accepted the status still fails: the caller stops, and the user is told
  // to try again.
  if (status == ZarvoRenderInstallFolderNotFound) {
    if (showMessageBox(text, kErrorCaption, MB_OKCANCEL) == IDOK && chooseRenderInstallPath())
      showMessageBox(localised(kInstallFolderAccepted, chinese), L"", MB_OK);
    return false;
  }
  showMessageBox(text, kErrorCaption, MB_OK);
  return false;
}

bool ZarvoClient::hasStatusMessage(int status) {
  return status > ZarvoRenderReady && status <= ZarvoRenderModelAssociationBroken;
}

bool ZarvoClient::checkConnection(ZarvoSessionHandle session) {
  return showStatusMessage(ZarvoProcessedSyncConnect(session));
}

bool ZarvoClient::chooseRenderInstallPath() {
  for (;;) {
    BROWSEINFOW info{};
    info.hwndOwner = nullptr;
    info.pidlRoot = nullptr;
    info.pszDisplayName = nullptr;
    info.lpszTitle = kBrowseTitle;
    info.ulFlags = BIF_RETURNFSANCESTORS;
    wchar_t path[MAX_PATH] = {};
    // A cancelled browse, or a selection with no file-system path, leaves path empty and ends the
    // loop with false.
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
      SHGetPathFromIDListW(list, path);
      CoTaskMemFree(list);
    }
    if (path[0] == L'\0') return false;

    // A folder the SDK refuses is reported, and the browser opens again.
    if (!SetZarvoRenderPath(path)) {
      const bool chinese = GetSystemDefaultLangID() == kChineseSimplified;
      RhinoMessageBox(localised(kIncorrectPath, chinese), kErrorCaption, MB_OK);
      continue;
    }
    // The file sits two folders above the plug-in's folder; it is overwritten with the path as
    // UTF-8, without a terminator.
    const std::filesystem::path file =
        common::fileSystemPath(common::getPlugInGrandparentFolder()) / common::fileSystemPath(kRenderFolderFileName);
    // Nothing reads the file back; a folder that cannot be stored still counts as chosen.
    std::ofstream out(file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (out) out << common::wideToUtf8(textUpToZero(path, MAX_PATH));
    if (!out) ZLOG_WARN("cannot write the install folder to {}", file.string());
    return true;
  }
}
