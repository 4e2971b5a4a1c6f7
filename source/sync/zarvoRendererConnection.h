// The start's handshake with the renderer: launch or find it for the saved document, require a
// recent enough version, hand the renderer session its settings and the plug-in's identity, ask
// before overwriting a project an old plug-in synchronised, start the mesh-sync client and
// require the link to be ready.
#pragma once

#include <string>

#include "ZarvoPlugin.h"
#include "sync/zarvoClient.h"
#include "win32/win32.h"

class CRhinoDoc;

// The texts of the handshake, chosen once when the library loads.
struct ZarvoConnectionTexts {
  std::wstring runRenderer;
  // A fmt format with one placeholder: the required version.
  std::wstring unsupportedVersion;
  std::wstring informationTitle;
  std::wstring uvInconsistent;
  std::wstring uvAlgorithmChanged;

  static ZarvoConnectionTexts forLanguage(LANGID language);
};
const ZarvoConnectionTexts& connectionTexts();

inline constexpr ZarvoVersion kMinimumRenderVersion{2, 7, 0, 0};
// The last plug-in version whose texture mapping the renderer project may still carry.
inline constexpr ZarvoVersion kLastLegacyTexturePlugIn{0, 10, 1, 1};

// With the session's document and renderer session. True when the renderer is linked and ready;
// otherwise the reason has been shown and the caller destroys the renderer session.
bool connectRenderer();
bool connectRenderer(CRhinoDoc& doc, ZarvoSessionHandle session);

// True when the renderer project was synchronised by an old plug-in or one that cannot be
// identified; false when it was not, or when its metadata cannot be read.
bool archieveUsingLegacyTexAlgo();
bool archieveUsingLegacyTexAlgo(ZarvoSessionHandle session);
// Asks whether to synchronise anyway; true to go on.
bool confirmLegacyProjectSync();
