// What the stand-in's own parts share: the clock, the window table, queues and timers, the UTF
// helpers and the box machinery. Not installed; callers use the public headers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/win32.h"

namespace win32_standin::detail {

std::chrono::milliseconds now();

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// A wide text from a caller: null stays empty; a resource id (MAKEINTRESOURCEW) becomes "#<id>".
std::wstring callerText(LPCWSTR text);

// ---- Window table ----
struct WindowFacts {
  DWORD thread = 0;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
};
std::optional<WindowFacts> windowFacts(HWND hwnd);
// Creates a window of the calling thread with its procedure from the start (MFC's windows hear
// their first messages through their own procedure). Dialogs get no WM_CREATE and stay hidden.
HWND createWindow(DWORD exStyle, LPCWSTR windowName, DWORD style, RECT rect, HWND parent, WNDPROC proc,
                  bool isDialog, LPVOID param);
// Ended dialogs: EndDialog marks them, their modal loop reads the mark.
std::optional<INT_PTR> dialogEndResult(HWND hwnd);

// ---- Queues ----
// Gives the calling thread its message queue, as a thread's first window or timer does.
void ensureQueue();
// A thread with a queue ended: its windows and timers go with it, as on Windows (and a later
// thread that gets the same id from the kernel must not inherit them).
void forgetThreadWindows(DWORD thread);
void forgetThreadTimers(DWORD thread);
// Wakes a thread waiting for messages (a timer was armed or a dialog ended).
void wakeThread(DWORD thread);
// Runs the toolkit's pump when the calling thread is the toolkit's.
bool runForeignPump();
// Waits on the calling thread's queue for a posted message, at most `limit`.
void waitForPosted(std::chrono::milliseconds limit);
// Tells the host's dialog driver that a modal dialog starts or ended its loop.
void notifyModal(HWND dialog, bool entering);

// ---- Timers ----
// The earliest due timer of the calling thread as a WM_TIMER message (matching the window filter;
// a null filter takes thread and window timers). With `remove` the timer is re-armed from now.
std::optional<MSG> takeDueTimer(HWND filter, bool remove);
// Whether a WM_TIMER taken earlier still belongs to an armed timer with that procedure.
bool timerArmed(HWND hwnd, UINT_PTR id, TIMERPROC proc);
void killWindowTimers(HWND hwnd);

// ---- Boxes ----
// Answer queue access for the box functions.
enum class QueueKind { Button, Folder, File };
struct QueuedAnswer {
  bool cancel = false;
  int button = 0;
  std::wstring path;
};
std::optional<QueuedAnswer> takeAnswer(QueueKind kind);
// Formats the line (into box.line), prints it and records the box.
void publishBox(ShownBox box);
std::string boxLine(const std::wstring& caption, const std::wstring& text, const std::string& answer);
std::string escapeForLine(const std::wstring& text);

// The standard name of a button id ("OK", "Cancel", ...), or its number.
std::wstring standardButtonName(int id);
// Picks the pressed button of a box offering `offered`: the queued answer when the box offers it
// (or it is one of `alsoAccepted`, the ids closing the box gives), else the default. Fills the
// box's result, source, buttons, default and returns the line's answer text.
std::string pressButton(ShownBox& box, std::vector<BoxButton> offered, int defaultButton,
                        std::vector<int> alsoAccepted);

}  // namespace win32_standin::detail
