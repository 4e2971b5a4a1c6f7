#include "windowTestStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace window_test {
namespace {

const char* displayName() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr,
               "\n*** window tests: %s (DISPLAY=%s). None of this program's tests can run; the run fails.\n"
               "*** Run the tests under scripts/with-display.sh, which starts a virtual display.\n",
               why, displayName() != nullptr ? displayName() : "unset");
  std::fflush(stderr);
  // Not through the test framework: a failed global set-up there marks every test skipped, and
  // a skipped test passes the run.
  std::_Exit(1);
}

}  // namespace

void requireDisplay() {
  if (displayName() == nullptr) fail("no display is set");
  // A server busy with many new clients at once may hang up on one before its set-up; asking
  // again gets through. A display that never answers fails the program.
  auto pause = std::chrono::milliseconds(10);
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
      return;
    }
    std::fprintf(stderr, "window tests: the display refused a client (attempt %d); asking again\n", attempt + 1);
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
  fail("the display does not accept clients");
}

void startToolkitOrExit(const std::function<bool()>& start, const std::function<void()>& undo) {
  requireDisplay();
  if (start()) return;
  undo();
  fail("the GUI toolkit did not start");
}

namespace {

// Every window-test program checks its display before its first test.
class DisplayGate : public ::testing::Environment {
 public:
  void SetUp() override { requireDisplay(); }
};

const auto* const gDisplayGate = ::testing::AddGlobalTestEnvironment(new DisplayGate);

}  // namespace
}  // namespace window_test
