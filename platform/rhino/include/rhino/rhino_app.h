// The host application object: the command line, the active document, the message pump, the
// main window, the default renderer and the status-bar progress meter.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rhino/on_string.h"
#include "rhino/on_uuid.h"
#include "win32/win32.h"

class CRhinoDoc;

// The application's options, as the settings notification passes them.
class CRhinoAppSettings {
 public:
  // Incremented by each change, so watchers can tell one change from the next.
  unsigned int m_changeCount = 0;
};

class CRhinoApp {
 public:
  // Prints on the command line; the formats follow the SDK's "%s" convention.
  void Print(const wchar_t* format, ...) const;
  void Print(const char* format, ...) const;

  // The document the user works on; null before one is opened and after it is closed.
  CRhinoDoc* ActiveDoc() const;

  // Dispatches what is pending for the UI thread (due timers, posted messages) and returns.
  void PumpMessage();

  // The host's main window. The two spellings name the same window.
  HWND MainWnd() const;
  HWND GetMainWnd() const { return MainWnd(); }

  // The render plug-in the user chose; its id keys the objects' mapping references.
  ON_UUID GetDefaultRenderApp() const;

  // The status-bar progress meter. Start answers 1 when the meter was started, 0 when the range
  // is empty; Pos answers the previous position.
  int StatusBarProgressMeterStart(unsigned int docSerialNumber, int lower, int upper, const wchar_t* label = nullptr,
                                  bool embedLabel = true, bool showPercent = true);
  int StatusBarProgressMeterPos(unsigned int docSerialNumber, int position, bool absolute = true);
  void StatusBarProgressMeterEnd(unsigned int docSerialNumber);
  const CRhinoAppSettings& AppSettings() const;

  // Without a document: the active document's meter.
  int StatusBarProgressMeterStart(int lower, int upper, const wchar_t* label = nullptr, bool embedLabel = true,
                                  bool showPercent = true);
  int StatusBarProgressMeterPos(int position, bool absolute = true);
  void StatusBarProgressMeterEnd();
};

CRhinoApp& RhinoApp();

// The id of the renderer that ships with the host (the default render application unless the
// host was told otherwise).
ON_UUID RhinoDefaultRendererId();

namespace rhino_standin {
// Where command-line text goes (UTF-8). The host sends it to standard output; tests capture it.
using CommandLineSink = std::function<void(std::string_view)>;
void setCommandLineSink(CommandLineSink sink);

// The host program (and tests) choose the active document; CRhinoDoc clears it when it goes away.
void setActiveDoc(CRhinoDoc* doc);
void setMainWnd(HWND window);
void setDefaultRenderApp(const ON_UUID& id);

// One call on the status-bar meter, as the host recorded it.
struct MeterCall {
  enum class Kind { start, pos, end };
  Kind kind = Kind::start;
  unsigned int docSerialNumber = 0;
  int lower = 0, upper = 0;  // start
  std::wstring label;        // start
  bool embedLabel = false, showPercent = false;
  int position = 0;  // pos
  bool absolute = false;
};
std::vector<MeterCall> meterCalls();
// The meter's current position, -1 when no meter runs.
int meterPosition();
// Number of PumpMessage calls since the last reset.
int pumpCount();
// Called at the end of every PumpMessage, on the pumping thread, as a message dispatched there
// would run; a driver that acts from inside running work uses it. Null removes it.
using PumpHook = std::function<void()>;
void setPumpHook(PumpHook hook);
void resetAppRecords();

// One idle cycle as the host's message loop runs it: due timers first, then the idle
// notification. Returns true when an idle watcher was called.
bool runIdle(int count = 0);
// The user changed the application's options: OnAppSettingsChanged for every watcher.
void changeAppSettings();
}  // namespace rhino_standin
