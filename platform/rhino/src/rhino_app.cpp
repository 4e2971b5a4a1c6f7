/*
 * Provides the application singleton and the process-wide state behind it: a replaceable text sink
 * for Print, the active document and main window, a message-pump counter with an optional hook,
 * the default render app, and a recorded status-bar progress meter. Each piece has its own lock or
 * atomic, because the meter is also driven from worker threads. The rhino_standin functions set
 * this state and read back the records. The meter methods log every call, then track a position
 * between the bounds of the last accepted start.
 */
#include "rhino/rhino_app.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "rhino/rhino_doc.h"
#include "win32/standin.h"
#include "rhino_event_dispatch.h"

namespace {
std::mutex gSinkMutex;
// By default the sink writes to stdout and flushes after each piece of text.
rhino_standin::CommandLineSink& sink() {
  static rhino_standin::CommandLineSink s = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  return s;
}
void emit(std::string_view text) {
  // Holding the lock keeps concurrent prints from interleaving; an empty sink drops the text.
  std::lock_guard lock(gSinkMutex);
  if (sink()) sink()(text);
}

// The application's state; the meter is driven from worker threads too (the export's progress
// callback), so it has its own lock.
std::atomic<CRhinoDoc*> gActiveDoc{nullptr};
std::atomic<HWND> gMainWnd{nullptr};
std::atomic<int> gPumps{0};
std::mutex gPumpHookMutex;
rhino_standin::PumpHook gPumpHook;

// Made from fixed text so every run reports the same renderer.
const ON_UUID kBuiltInRenderer = ON_UuidFromString("4F1C35E0-9B1A-4E39-8C56-2D7A1E0B6C21");
std::mutex gRendererMutex;
// Settable through setDefaultRenderApp; RhinoDefaultRendererId still always reports the built-in
// id.
ON_UUID gDefaultRenderApp = kBuiltInRenderer;

std::mutex gMeterMutex;
std::vector<rhino_standin::MeterCall> gMeterCalls;
// A position of -1 means no meter is running.
int gMeterLower = 0, gMeterUpper = 0, gMeterPos = -1;

// Gives 0 when there is no active document; document serials start at 1.
unsigned int activeSerial() {
  CRhinoDoc* doc = gActiveDoc.load();
  return doc ? doc->RuntimeSerialNumber() : 0;
}
}  // namespace

namespace rhino_standin {
void setCommandLineSink(CommandLineSink s) {
  std::lock_guard lock(gSinkMutex);
  sink() = std::move(s);
}
void setActiveDoc(CRhinoDoc* doc) { gActiveDoc.store(doc); }
void setMainWnd(HWND window) { gMainWnd.store(window); }
void setDefaultRenderApp(const ON_UUID& id) {
  std::lock_guard lock(gRendererMutex);
  gDefaultRenderApp = id;
}
std::vector<MeterCall> meterCalls() {
  std::lock_guard lock(gMeterMutex);
  return gMeterCalls;
}
int meterPosition() {
  std::lock_guard lock(gMeterMutex);
  return gMeterPos;
}
int pumpCount() { return gPumps.load(); }
void setPumpHook(PumpHook hook) {
  std::lock_guard lock(gPumpHookMutex);
  gPumpHook = std::move(hook);
}
void resetAppRecords() {
  {
    std::lock_guard lock(gMeterMutex);
    gMeterCalls.clear();
    gMeterPos = -1;
  }
  gPumps.store(0);
}
void changeAppSettings() {
  // The settings object is the app's own static instance, bumped so watchers can see a change
  // before they are told.
  static CRhinoAppSettings& settings = const_cast<CRhinoAppSettings&>(RhinoApp().AppSettings());
  ++settings.m_changeCount;
  events::notify("OnAppSettingsChanged", [](CRhinoEventWatcher& w) { w.OnAppSettingsChanged(settings); });
}

bool runIdle(int count) {
  // One pump runs before idle watchers are called with the count.
  RhinoApp().PumpMessage();
  return events::notifyIdle(count);
}
}  // namespace rhino_standin

CRhinoApp& RhinoApp() {
  static CRhinoApp app;
  return app;
}

ON_UUID RhinoDefaultRendererId() { return kBuiltInRenderer; }

void CRhinoApp::Print(const wchar_t* format, ...) const {
  va_list args;
  va_start(args, format);
  const std::wstring text = rhino_standin::vformatWide(format, args);
  va_end(args);
  // Wide output is formatted and then sent to the sink as UTF-8.
  emit(rhino_standin::toUtf8(text));
}

void CRhinoApp::Print(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  const std::string text = rhino_standin::vformatNarrow(format, args);
  va_end(args);
  emit(text);
}

const CRhinoAppSettings& CRhinoApp::AppSettings() const {
  static CRhinoAppSettings settings;
  return settings;
}

CRhinoDoc* CRhinoApp::ActiveDoc() const { return gActiveDoc.load(); }

void CRhinoApp::PumpMessage() {
  ++gPumps;
  win32_standin::pumpMessages();
  // The hook is copied under the lock and called after releasing it, so a hook can replace itself
  // without deadlocking.
  rhino_standin::PumpHook hook;
  {
    std::lock_guard lock(gPumpHookMutex);
    hook = gPumpHook;
  }
  if (hook) hook();
}

HWND CRhinoApp::MainWnd() const { return gMainWnd.load(); }

ON_UUID CRhinoApp::GetDefaultRenderApp() const {
  std::lock_guard lock(gRendererMutex);
  return gDefaultRenderApp;
}

int CRhinoApp::StatusBarProgressMeterStart(unsigned int sn, int lower, int upper, const wchar_t* label,
                                           bool embedLabel, bool showPercent) {
  std::lock_guard lock(gMeterMutex);
  rhino_standin::MeterCall call;
  call.kind = rhino_standin::MeterCall::Kind::start;
  call.docSerialNumber = sn;
  call.lower = lower;
  call.upper = upper;
  call.label = label ? label : L"";
  call.embedLabel = embedLabel;
  call.showPercent = showPercent;
  gMeterCalls.push_back(std::move(call));
  // The call is recorded even when rejected; empty or reversed bounds return 0 and leave any
  // running meter as it was.
  if (upper <= lower) return 0;
  gMeterLower = lower;
  gMeterUpper = upper;
  gMeterPos = lower;
  return 1;
}

int CRhinoApp::StatusBarProgressMeterPos(unsigned int sn, int position, bool absolute) {
  std::lock_guard lock(gMeterMutex);
  rhino_standin::MeterCall call;
  call.kind = rhino_standin::MeterCall::Kind::pos;
  call.docSerialNumber = sn;
  call.position = position;
  call.absolute = absolute;
  gMeterCalls.push_back(std::move(call));
  // Returns the position before the move; with no running meter only the call is recorded. With
  // bounds 0 and 100 at 90, a relative +20 clamps to 100 and 90 is returned.
  const int previous = gMeterPos;
  if (gMeterPos >= 0) {
    // The sum is taken in long long so a large relative step cannot overflow int before clamping.
    const long long next = absolute ? position : static_cast<long long>(gMeterPos) + position;
    gMeterPos = static_cast<int>(std::clamp<long long>(next, gMeterLower, gMeterUpper));
  }
  return previous;
}

void CRhinoApp::StatusBarProgressMeterEnd(unsigned int sn) {
  std::lock_guard lock(gMeterMutex);
  rhino_standin::MeterCall call;
  call.kind = rhino_standin::MeterCall::Kind::end;
  call.docSerialNumber = sn;
  gMeterCalls.push_back(std::move(call));
  gMeterPos = -1;
}

int CRhinoApp::StatusBarProgressMeterStart(int lower, int upper, const wchar_t* label, bool embedLabel,
                                           bool showPercent) {
  // These overloads address the active document, or serial 0 when there is none.
  return StatusBarProgressMeterStart(activeSerial(), lower, upper, label, embedLabel, showPercent);
}
int CRhinoApp::StatusBarProgressMeterPos(int position, bool absolute) {
  return StatusBarProgressMeterPos(activeSerial(), position, absolute);
}
void CRhinoApp::StatusBarProgressMeterEnd() { StatusBarProgressMeterEnd(activeSerial()); }
