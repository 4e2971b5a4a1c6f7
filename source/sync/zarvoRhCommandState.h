// The two-flag state the session commands consult before they run, and the check that tells
// the user why a command cannot run now.
#pragma once

#include <fmt/format.h>

#include <string>
#include <utility>

#include "common/zarvoCommon.h"

class CRhinoDoc;

enum class ZarvoRhCommandKind : int {
  Start = 1,
  Stop = 2,
  Sync = 3,
  ViewSyncOn = 4,
  ViewSyncOff = 5,
  SendScenes = 6,
  SendLights = 7,
};

struct ZarvoRhCommandState {
  bool connected = false;
  // Only meaningful while connected.
  bool viewSync = true;
};

// The one state of the plug-in.
ZarvoRhCommandState& commandState();

// True when an operation of that kind may run. Otherwise the reason has been printed on the
// command line or shown in a message box. The document is looked at only for Start.
bool checkCommandState(const ZarvoRhCommandState& state, const CRhinoDoc* doc, ZarvoRhCommandKind kind);

// Applies a successful operation of that kind; returns the new state.
ZarvoRhCommandState updateCommandState(ZarvoRhCommandState& state, ZarvoRhCommandKind kind);

template <typename... Args>
void printLineWithPrefix(fmt::format_string<Args...> format, Args&&... args) {
  std::string line = fmt::format(format, std::forward<Args>(args)...);
  line += '\n';
  common::printWithPrefix(line);
}
