// The host's and the tests' side of the Windows stand-in: scripted answers for the host's boxes,
// the "[message]" lines they print, the record of what was asked, the message pump, the clock
// behind timers, the desktop opener and the hooks a GUI toolkit or a dialog driver plugs in.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/win32.h"

namespace win32_standin {

// ---- Scripted answers -------------------------------------------------------------------------
// Each kind of box takes the oldest answer queued for its kind; with none queued it takes its
// default button. An answer the box cannot give (a button it does not offer) is used up, the box
// takes its default button instead and its line says so.

// The next message box's or task dialog's button: IDOK, IDCANCEL, IDYES, IDNO ... or a task
// dialog's custom button id.
void queueButtonAnswer(int buttonId);
// "OK", "Cancel", "Yes", "No", "Abort", "Retry", "Ignore", "Close", "TryAgain", "Continue"
// (any case) or a decimal number; nothing for other words.
std::optional<int> buttonAnswerFromText(std::string_view word);
// The next folder browser picks this folder, or is cancelled.
void queueFolderAnswer(std::wstring folder);
void queueFolderCancel();
// The next save-file question is answered with this path, or is cancelled.
void queueFileAnswer(std::wstring path);
void queueFileCancel();
void clearQueuedAnswers();
std::size_t queuedAnswerCount();

// ---- What was shown ---------------------------------------------------------------------------
enum class BoxKind { MessageBox, TaskDialog, FolderBrowser, SaveFile };
enum class AnswerSource {
  Queued,         // the oldest queued answer of its kind
  DefaultButton,  // nothing queued
  Rejected,       // a queued answer the box cannot give; the default button was taken
};

struct BoxButton {
  int id = 0;
  std::wstring text;  // the custom text, or the standard button's name
  bool custom = false;
};

// The task dialog's configuration as it was passed, texts copied. A text given as a resource id
// is recorded as "#<id>" (the stand-in has no string resources).
struct TaskDialogRecord {
  UINT cbSize = 0;
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  DWORD flags = 0;
  DWORD commonButtons = 0;
  std::wstring windowTitle, mainInstruction, content, verificationText, expandedInformation,
      expandedControlText, collapsedControlText, footer;
  // A predefined icon's id (TD_ERROR_ICON_ID ...), 0 for none; a handle or named icon is noted.
  unsigned mainIconId = 0;
  bool mainIconIsHandle = false;
  unsigned footerIconId = 0;
  std::vector<BoxButton> customButtons;
  int defaultButton = 0;
  std::vector<BoxButton> radioButtons;
  int defaultRadioButton = 0;
  bool hasCallback = false;
  LONG_PTR callbackData = 0;
  UINT cxWidth = 0;
};

struct FolderBrowserRecord {
  HWND owner = nullptr;
  bool hasRoot = false;
  bool hasDisplayNameBuffer = false;
  std::wstring title;
  UINT flags = 0;
  bool hasCallback = false;
};

// What a save-file question asks; the host's save dialog (whatever toolkit shows it) passes it here.
struct SaveFileRequest {
  HWND owner = nullptr;
  std::wstring title;
  std::wstring defaultFolder;
  std::wstring defaultName;
  std::wstring filter;
  long style = 0;
};

struct ShownBox {
  BoxKind kind = BoxKind::MessageBox;
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring text;
  UINT type = 0;  // the message-box type; 0 for other kinds
  std::vector<BoxButton> buttons;
  int defaultButton = 0;
  // The pressed button: for folder and file boxes IDOK with a path or IDCANCEL.
  int result = 0;
  std::wstring path;
  AnswerSource source = AnswerSource::DefaultButton;
  std::optional<TaskDialogRecord> taskDialog;
  std::optional<FolderBrowserRecord> folderBrowser;
  std::optional<SaveFileRequest> saveFile;
  std::string line;  // the "[message]" line as printed, without the line end
};

// Every box shown since the last clear, oldest first.
std::vector<ShownBox> shownBoxes();
void clearShownBoxes();

// ---- The "[message]" lines --------------------------------------------------------------------
// One line per box, UTF-8, without line end:
//   [message] <caption>: <text> -> <answer>
// A task dialog's caption is its window title and its text the main instruction and the content,
// one under the other; the folder browser's caption is "Browse For Folder" and its text the
// title it was given; the save question's caption is "Save As" and its text the request's title.
// Line breaks inside the caption or text are written as the two characters "\n", other control
// characters as "\xHH", so a box is always exactly one line. The answer is the pressed button's
// name and id ("OK (1)", a custom button's text with its id), a folder or file path, or "Cancel";
// a rejected queued answer adds " (queued answer <what> not offered)".
using MessageSink = std::function<void(std::string_view line)>;
// Null restores the default: the line and '\n' on standard output, flushed.
void setMessageSink(MessageSink sink);

// The host's save-file question: recorded, printed and answered like the other boxes. The default
// button saves under the proposed name in the proposed folder (the current folder when none is
// given); without a proposed name it can only cancel. Returns the chosen path, or nothing.
std::optional<std::wstring> askSaveFile(const SaveFileRequest& request);

// ---- Pumping, timers and the clock ------------------------------------------------------------
// One pass of the calling thread's message loop, as the host's PumpMessage and idle loop need it:
// the messages posted before the call (not those their handlers post), then the due timers, then
// the GUI toolkit's pending events. Returns how many posted messages and timers it dispatched,
// plus one when the toolkit dispatched anything; 0 means there was nothing to do.
int pumpMessages();
// Runs the calling thread's timers that are due now, earliest first (ties in arming order); each at
// most once per call, so a zero-delay periodic timer cannot keep the caller in here. A timer killed
// by an earlier callback of the same pass does not run. Returns how many ran.
int dispatchDueTimers();
// Milliseconds until the calling thread's next timer is due (0 when one is due), or nothing.
std::optional<std::chrono::milliseconds> nextTimerDue();

// The clock behind timers and GetTickCount, in milliseconds from an arbitrary start. Tests pass a
// clock they advance by hand; null restores the steady clock.
using Clock = std::function<std::chrono::milliseconds()>;
void setClock(Clock clock);

// The GUI toolkit's share of the message loop: called on the toolkit's thread (the one that sets it)
// whenever that thread pumps or waits for messages; returns true when it dispatched something.
// Returns the previous pump. wx inside an MFC module sets it (win32/wxmfc.h).
using ForeignEventPump = std::function<bool()>;
ForeignEventPump setForeignEventPump(ForeignEventPump pump);

// Called on the dialog's thread when a modal dialog has been created and initialised and its loop
// starts (entering true), and when its loop has ended (entering false). A driver that answers
// dialogs for a script or a test acts here, for example by posting messages or ending the dialog.
using ModalDialogHook = std::function<void(HWND dialog, bool entering)>;
void setModalDialogHook(ModalDialogHook hook);
// Whether EndDialog was called for the dialog: its modal loop ends at its next turn (or has ended).
bool dialogEnded(HWND dialog);

// ---- Opening addresses ------------------------------------------------------------------------
struct ShellExecuteRecord {
  std::wstring operation, file, parameters, directory;
  int showCommand = 0;
  std::string address;  // the address handed to the opener; empty when nothing was opened
  INT_PTR result = 0;
};
std::vector<ShellExecuteRecord> shellExecuteLog();
void clearShellExecuteLog();

// Hands an address (UTF-8, already checked to be http, https or file) to the desktop. Returns false
// when it could not. The default runs `xdg-open ADDRESS` without a shell when xdg-open is on PATH,
// and fails when it is not. Null restores the default.
using ShellOpener = std::function<bool(const std::string& address)>;
void setShellOpener(ShellOpener opener);

}  // namespace win32_standin
