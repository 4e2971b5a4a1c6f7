// The plug-in's side of the renderer SDK's handshake results: version texts, the client id, the
// renderer project's metadata, status codes turned into message boxes, and the install folder
// the user names when the renderer cannot be found.
#pragma once

#include <compare>
#include <string>

#include "ZarvoPlugin.h"
#include "win32/win32.h"

// Status of the SDK's launch, mesh-sync client and connect calls.
enum ZarvoRenderStatus : int {
  ZarvoRenderReady = 0,
  ZarvoRenderInstallFolderNotFound = 1,
  ZarvoRenderNotOpen = 2,
  ZarvoRenderVersionUnsupported = 3,
  ZarvoRenderBusyRendering = 4,
  ZarvoRenderUpdating = 5,
  ZarvoRenderUserCancelled = 6,
  ZarvoRenderLaunchManually = 7,
  ZarvoRenderNetworkError = 8,
  ZarvoRenderModelAssociationBroken = 9,
  ZarvoRenderBusyProcessing = 10,
};

struct ZarvoVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  unsigned revision = 0;

  // Field by field from the major number.
  friend auto operator<=>(const ZarvoVersion&, const ZarvoVersion&) = default;
};

// What the renderer project says about the plug-in that last synchronised it.
struct ZarvoProjectMetaData {
  ZarvoVersion version;
  bool versionParsed = false;
  // The project's metadata names a plug-in.
  bool found = false;
};

// What a renderer project's metadata text says, as read from the text alone.
struct ZarvoMetaDataReading {
  // The text is a JSON object with the key "metadata".
  bool hasMetadata = false;
  // False when the text or its "metadata" could not be read as JSON of the expected kinds; the
  // rest is then left empty.
  bool readable = true;
  bool standardException = false;
  std::string problem;
  // The metadata names a plug-in (a non-empty "dccPluginInfo").
  bool namesPlugIn = false;
  std::string plugInInfo;
  // The plug-in info is "Rhino-" followed by a version that parses.
  bool versionParsed = false;
  ZarvoVersion version;
};

class ZarvoClient {
 public:
  // The version a renderer is taken to have when its version text does not parse.
  static constexpr ZarvoVersion kUnparsedVersion{0, 1, 0, 0};

  // Four dot-separated unsigned 32-bit numbers; text after the fourth is ignored. On failure the
  // output is left untouched.
  static bool parseVersion(const char* begin, const char* end, ZarvoVersion& version);
  static bool parseVersion(const std::string& text, ZarvoVersion& version) {
    return parseVersion(text.data(), text.data() + text.size(), version);
  }

  static bool isRenderVersionAtLeast(const ZarvoVersion& required);
  // UTF-8.
  static std::string getRenderVersion();
  static std::string getCid();

  // The renderer project's metadata text, whole however long it is (UTF-8).
  static std::string getMetaDataText(ZarvoSessionHandle session);
  static ZarvoProjectMetaData getZarvoProjectMetaData(ZarvoSessionHandle session);
  // Reads a metadata text (zarvoClientText.cpp, with parseVersion): never throws.
  static ZarvoMetaDataReading readMetaData(const std::string& text);

  // A box owned by the host's main window, its caption prefixed with the host's name. Returns
  // the pressed button.
  static int showMessageBox(const std::wstring& text, const std::wstring& caption, UINT type);
  // Shows the status's message, if it has one; true only for ZarvoRenderReady.
  static bool showStatusMessage(int status);
  // True for the statuses that have a message (1 to 9). showStatusMessage shows nothing for the
  // others: whoever meets one tells the user with a line of its own (tellOfStatus's stopped-link
  // line, the start's failure line naming the status).
  static bool hasStatusMessage(int status);
  static bool checkStatus(int status) { return showStatusMessage(status); }
  static bool checkConnection(ZarvoSessionHandle session);
  // Folder browser until the SDK accepts a folder or the user cancels; an accepted folder is
  // stored in the install-folder file. True when a folder was accepted.
  static bool chooseRenderInstallPath();

  // Holds the UI thread behind a busy dialog until the renderer stops answering "busy
  // processing" (zarvoClientBusyWait.cpp, dialog in zarvoBusyDialog.h).
  class ZarvoBusyDialog;
  static void waitWhileRendererBusy(ZarvoSessionHandle session);
};

// The file two folders above the plug-in's folder that holds the chosen install folder.
inline constexpr const wchar_t* kRenderFolderFileName = L"zarvo_render_folder.strings";
