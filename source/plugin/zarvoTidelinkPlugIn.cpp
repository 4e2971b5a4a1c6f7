#include "plugin/zarvoTidelinkPlugIn.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <filesystem>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "plugin/zarvoPlugInExports.h"
#include "report/zarvoGaApi.h"
#include "report/zarvoHttpsClient.h"
#include "report/zarvoReporter.h"
#include "report/zarvoUpdateCheck.h"
#include "sync/zarvoClient.h"
#include "ZarvoPlugin.h"

// Built before everything else in the library, MFC's module state included, as the host expects
// the plug-in object to exist whenever any other static object of the plug-in does.
__attribute__((init_priority(101))) CZarvoTidelinkPlugIn thePlugIn;

namespace zarvo_plugin {
const char* buildStamp() { return __DATE__ "  " __TIME__; }
}  // namespace zarvo_plugin

namespace {

constexpr LANGID kChineseSimplified = 2052;

std::string hostVersionText() { return common::wideToUtf8(RhinoVersion::VersionQuartetString().str()); }

// The folder the renderer SDK keeps its logs in; a buffer with one spare zeroed unit, so that a
// text filling the whole capacity is still read inside the buffer.
std::wstring rendererLogFolder() {
  constexpr int kCapacity = 1024;
  wchar_t buffer[kCapacity + 1] = {};
  ZarvoGetLogDir(buffer, kCapacity);
  return std::wstring(buffer, wcsnlen(buffer, kCapacity));
}

// The renderer SDK may throw from any call; an exception here would leave the host's load. The
// plug-in then runs without its file log and says so once.
bool askRendererLogFolder(std::wstring& folder) {
  std::string reason;
  try {
    folder = rendererLogFolder();
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "an exception of unknown type";
  }
  zlog::useNullLogger();
  common::printWithPrefix("cannot ask the renderer for its log folder (" + reason + "); logging is off.\n");
  return false;
}

void openLog() {
  std::wstring folder;
  if (!askRendererLogFolder(folder)) return;
  // Built in the file system's narrow code page: a wide path would go through the process locale,
  // which cannot convert a non-ASCII folder under "C".
  const std::filesystem::path logPath = common::fileSystemPath(folder) / "rhino.log";
  const std::string narrow = logPath.string();
  std::string error;
  if (!zlog::initLogger(narrow, &error)) {
    // The plug-in works without its log; say once where it could not be written.
    common::printWithPrefix("cannot open the log file " + narrow + " (" + error + "); logging is off.\n");
  }
}

void warnStepFailed(const char* step, const char* reason) noexcept {
  try {
    ZLOG_WARN("{} failed: {}; the plug-in goes on without it", step, reason);
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

// The host's load and unload go on whatever one of their steps meets (the renderer SDK and the
// host's SDK may throw from any call): a step that throws is logged and skipped.
template <typename Step>
void guardedStep(const char* step, Step&& run) noexcept {
  try {
    run();
  } catch (const std::exception& e) {
    warnStepFailed(step, e.what());
  } catch (...) {
    warnStepFailed(step, "an exception of unknown type");
  }
}

void installTranslations() {
  const std::filesystem::path locales = common::fileSystemPath(common::getPlugInFolderPath()) / "locales";
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString(common::widePath(locales)));
  auto* translations = new wxTranslations;  // wx takes ownership and deletes the previous one
  wxTranslations::Set(translations);
  if (GetSystemDefaultLangID() == kChineseSimplified) {
    if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(wxT("zh_CN")))
      translations->AddCatalog(wxT("wxstd"), static_cast<wxLanguage>(info->Language));
  }
}

}  // namespace

CZarvoTidelinkPlugIn::CZarvoTidelinkPlugIn() : m_version(zarvo_plugin::kVersion) {}
CZarvoTidelinkPlugIn::~CZarvoTidelinkPlugIn() = default;

ON_UUID CZarvoTidelinkPlugIn::PlugInID() const { return ON_UuidFromString(RhinoPlugInId()); }
const wchar_t* CZarvoTidelinkPlugIn::PlugInName() const { return RhinoPlugInName(); }
const wchar_t* CZarvoTidelinkPlugIn::PlugInVersion() const { return m_version; }
CRhinoPlugIn::plugin_load_time CZarvoTidelinkPlugIn::PlugInLoadTime() { return load_plugin_at_startup; }

ON_wString CZarvoTidelinkPlugIn::versionBanner() const {
  const ON_wString stamp(RhinoPlugInVersion());
  ON_wString banner;
  banner.Format(L"%s %s (%s) %s\n", PlugInName(), PlugInVersion(), static_cast<const wchar_t*>(stamp), L"");
  return banner;
}

BOOL CZarvoTidelinkPlugIn::OnLoadPlugIn() {
  common::setPlugIn(this);
  guardedStep("opening the log", [] { openLog(); });
  guardedStep("the start-up line", [] {
    ZLOG_INFO("****************** STARTUP Rhino-{} ZarvoTidelinkPlugin-{}.{}", hostVersionText(), zarvo_plugin::kTag,
              zarvo_plugin::kVersion);
  });

  // A missing usage library turns reporting off (one warning in the log); the load goes on.
  guardedStep("starting usage reporting", [] {
    initGa("Rhino");
    initGaCommonProperties();
  });
  guardedStep("the launch event", [] {
    // Asked before the event exists, so that a renderer that fails here sends no event at all.
    const std::string rendererVersion = ZarvoClient::getRenderVersion();
    ZarvoReporterGA launch("launch");
    launch.addProperty("zarvo_version", rendererVersion);
  });
  // Waits for the API server's answer, at most about 2 s.
  guardedStep("the update check", [] { checkForUpdate(); });

  guardedStep("the banner", [this] { RhinoApp().Print(L"%s", static_cast<const wchar_t*>(versionBanner())); });

  // Marks the running plug-in for other processes; never waited on, never closed.
  guardedStep("the named mutex", [] { CreateMutexW(nullptr, FALSE, zarvo_plugin::kMutexName); });

  guardedStep("the translations", [] { installTranslations(); });
  return TRUE;
}

void CZarvoTidelinkPlugIn::OnUnloadPlugIn() {
  guardedStep("the shut-down line", [] {
    ZLOG_INFO("****************** SHUTDOWN Rhino-{} ZarvoTidelinkPlugin-{}.{}", hostVersionText(), zarvo_plugin::kTag,
              zarvo_plugin::kVersion);
  });
  // The update check's request ended before the load went on, so nothing uses the network library
  // any more; released here rather than by a static destructor, which runs under the loader lock.
  guardedStep("releasing the network library", [] {
    if (https::stopLibrary()) return;
    if (https::lookupLeftRunning() && https::libraryPinned())
      ZLOG_INFO("a name lookup of the update check may still be running; the network library stays loaded and "
                "is not released");
    else if (https::lookupLeftRunning())
      ZLOG_WARN("a name lookup of the update check may still be running; the network library is not released, "
                "but its module could not be kept loaded");
    else
      ZLOG_WARN("a request is still running; the network library is left as it is");
  });
  zlog::shutdownLogger();
}
