// How a window-test program starts the GUI toolkit before its first test. A program whose
// toolkit cannot start ends at once with a failure that names the display: its tests are never
// reported as skipped, so a run without a working display cannot pass.
#pragma once

#include <functional>

namespace window_test {

// Returns once the display accepts a client; ends the program with status 1 when there is none.
// Every window-test program calls it before its first test.
void requireDisplay();

// Runs `start` (the module entry that starts wx; it asks the display again itself when the server
// hangs up on it); `undo` cleans up after a failure, and the program ends with status 1.
void startToolkitOrExit(const std::function<bool()>& start, const std::function<void()>& undo);

}  // namespace window_test
