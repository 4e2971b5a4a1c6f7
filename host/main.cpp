// rhino-host: loads the plug-in the way the CAD host does and drives it from a script.
//
//   rhino-host [--plugin PATH] [--lang en|zh] [--script FILE | -c TEXT] [SCENE.json]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "hostProgram.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_document_builder.h"
#include "sceneReader.h"
#include "wxDialogDriver.h"
#include "standin/trace.h"
#include "win32/standin.h"
#include "win32/win32.h"

namespace {

constexpr int kExitHostFailure = 1;
constexpr int kExitUsage = 2;

void usage() {
  std::fputs("usage: rhino-host [--plugin PATH] [--lang en|zh] [--script FILE | -c TEXT] [SCENE.json]\n", stderr);
}

void fail(const std::string& text) { std::fprintf(stderr, "rhino-host: %s\n", text.c_str()); }

LANGID languageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::strncmp(value, "zh", 2) == 0 ? 2052 : 1033;
  }
  return 1033;
}

std::string defaultPlugInPath() {
  // The host's folders mirror an installation: bin/ beside Plug-ins/.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "ZarvoTidelink.rhp";
  self[n] = '\0';
  const std::filesystem::path bin = std::filesystem::path(self).parent_path();
  return (bin.parent_path() / "Plug-ins" / "ZarvoTidelink" / "ZarvoTidelink.rhp").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugInPath = defaultPlugInPath();
  std::string scriptFile, scriptText, scenePath;
  bool haveScriptText = false;
  LANGID language = languageFromEnvironment();

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        fail(std::string(what) + " needs a value");
        usage();
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (arg == "--plugin") {
      plugInPath = value("--plugin");
    } else if (arg == "--lang") {
      const std::string lang = value("--lang");
      if (lang == "en") language = 1033;
      else if (lang == "zh") language = 2052;
      else {
        fail("--lang takes en or zh, not \"" + lang + "\"");
        return kExitUsage;
      }
    } else if (arg == "--script") {
      scriptFile = value("--script");
    } else if (arg == "-c") {
      scriptText = value("-c");
      haveScriptText = true;
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      fail("unknown option " + arg);
      usage();
      return kExitUsage;
    } else if (scenePath.empty()) {
      scenePath = arg;
    } else {
      fail("only one scene document can be opened");
      return kExitUsage;
    }
  }
  if (haveScriptText && !scriptFile.empty()) {
    fail("--script and -c cannot be used together");
    return kExitUsage;
  }

  standin::trace::setThreadLabel("ui");
  win32_standin::setSystemDefaultLangID(language);
  // The host has no desktop to hand addresses to: an address the plug-in opens with the shell is
  // printed instead, and counts as opened. The shell stand-in has already refused anything that
  // is not a plain http, https or file address, so the line is always one line.
  win32_standin::setShellOpener([](const std::string& address) {
    std::printf("[open] %s\n", address.c_str());
    std::fflush(stdout);
    return true;
  });

  std::string script;
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
      fail("cannot read the script " + scriptFile);
      return kExitHostFailure;
    }
    std::ostringstream text;
    text << in.rdbuf();
    script = text.str();
  }
  // A scene is read whole before anything is loaded, so a bad one leaves nothing half done.
  std::unique_ptr<CRhinoDoc> scene;
  std::wstring sceneName;
  try {
    if (scenePath.empty()) {
      scene = rhino_standin::DocumentBuilder().finish();
    } else {
      scene = readScene(scenePath);
      // Converted by hand: the standard library's wide form of a path throws beyond ASCII.
      sceneName = rhino_standin::fromUtf8(std::filesystem::absolute(scenePath).lexically_normal().string());
    }
  } catch (const SceneError& e) {
    fail(e.what());
    return kExitHostFailure;
  } catch (const std::exception& e) {
    fail("cannot read " + scenePath + ": " + e.what());
    return kExitHostFailure;
  }

  HostProgram host;
  std::string error;
  const auto printDescription = [](const LoadedPlugIn& loaded) {
    for (const auto& [name, text] : loaded.description()) std::printf("[host] %s: %s\n", name.c_str(), text.c_str());
    std::fflush(stdout);
  };
  if (!host.plugIn().load(plugInPath, error, printDescription)) {
    fail(error);
    return kExitHostFailure;
  }

  host.document().open(std::move(scene), sceneName);
  wxdriver::install();

  bool ok;
  if (haveScriptText) ok = host.runScript(scriptText, true, error);
  else if (!scriptFile.empty()) ok = host.runScript(script, false, error);
  else ok = host.runStream(std::cin, error);

  wxdriver::uninstall();
  host.plugIn().unload();
  if (!ok) {
    fail(error);
    return kExitHostFailure;
  }
  return 0;
}
