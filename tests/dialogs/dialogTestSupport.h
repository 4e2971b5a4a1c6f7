// What the dialog tests share: wx started as the plug-in's MFC application starts it, the
// plug-in folder the build fills, a hook on modal dialogs, screenshots and points to meet at.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "win32/win32.h"

class wxWindow;

namespace dialog_test {

// Runs the hook for every modal dialog's start and end while it lives.
class ModalHookScope {
 public:
  explicit ModalHookScope(std::function<void(HWND dialog, bool entering)> hook);
  ~ModalHookScope();
  ModalHookScope(const ModalHookScope&) = delete;
  ModalHookScope& operator=(const ModalHookScope&) = delete;
};

// Lets the toolkit handle its events (drawing, its timers) on the calling thread until `done`
// holds; false (and a test failure) when it still does not after `limit`.
bool pumpToolkitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20));
// Asks the window to draw and runs the toolkit until it has: shown, laid out and painted.
bool letToolkitDraw(wxWindow* window);

// Writes what the window shows on the display as a PNG into the test output folder and returns
// the file's path.
std::string writeScreenshot(wxWindow* window, const std::string& name);

// wx assertions raised while it lives, instead of wx's report.
class AssertRecorder {
 public:
  AssertRecorder();
  ~AssertRecorder();
  AssertRecorder(const AssertRecorder&) = delete;
  AssertRecorder& operator=(const AssertRecorder&) = delete;
  std::vector<std::string> messages() const;
};

// Named events from several threads, in the order they happened; a thread can wait for one.
// A wait gives up (and fails the test) only when the scenario is already broken.
class Timeline {
 public:
  void record(const std::string& event);
  bool waitFor(const std::string& event, std::chrono::seconds limit = std::chrono::seconds(20));
  bool happened(const std::string& event) const;
  std::vector<std::string> events() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

}  // namespace dialog_test
