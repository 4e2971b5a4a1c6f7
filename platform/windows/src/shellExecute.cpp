// ShellExecute: opening an address with the desktop's opener.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "standinInternal.h"

// posix_spawn hands this process's whole environment to the spawned opener.
extern char** environ;

namespace {

// Guards both the log and the opener. It is never held while an opener runs, so an opener may call
// back into these functions without deadlocking on this non-recursive mutex.
std::mutex gShellMutex;
// Each ShellExecuteW call appends exactly one record, whatever its result.
std::vector<win32_standin::ShellExecuteRecord> gShellLog;
// Empty until setShellOpener sets it; while it is empty, ShellExecuteW falls back to
// openWithDesktop.
win32_standin::ShellOpener gOpener;

std::string lower(std::string text) {
  // Casting to unsigned char keeps std::tolower defined for bytes above 0x7f.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::wstring lowerWide(std::wstring text) {
  // Only ASCII is lowered: L"OPEN" becomes L"open", and other characters pass through unchanged.
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return c < 128 ? std::tolower(c) : c; });
  return text;
}

// Only addresses a browser or file manager opens, and nothing an opener could take for an option
// or that could split into several arguments.
bool openableAddress(const std::string& address) {
  const std::string l = lower(address);
  const bool scheme = l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("file://", 0) == 0;
  if (!scheme || l.size() <= l.find("://") + 3) return false;
  // Checked on the original bytes: spaces and control bytes are refused, while UTF-8 bytes above
  // 0x7f pass.
  return std::none_of(address.begin(), address.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Returns the first regular, executable file named program found in PATH order, or empty when PATH
// is unset or nothing matches.
std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // Without another colon the rest empties and the loop ends. "a::b" yields a, then an empty
    // entry that is skipped, then b.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// True means only that the opener was spawned; its exit status is never looked at.
bool openWithDesktop(const std::string& address) {
  const std::string opener = findOnPath("xdg-open");
  if (opener.empty()) return false;
  std::string arg0 = "xdg-open";
  std::string arg1 = address;
  // posix_spawn takes non-const char pointers, hence the mutable copies, which outlive the call.
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may outlive the call (some desktops keep it until the browser exits); reap it
  // in the background so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::wstring text(LPCWSTR s) { return s != nullptr ? std::wstring(s) : std::wstring(); }

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT showCommand) {
  win32_standin::ShellExecuteRecord record;
  record.operation = text(operation);
  record.file = text(file);
  record.parameters = text(parameters);
  record.directory = text(directory);
  record.showCommand = showCommand;

  const std::wstring verb = lowerWide(record.operation);
  const std::wstring fileLower = lowerWide(record.file);
  const auto slash = fileLower.find_last_of(L"\\/");
  // The last path component, lowercased: "C:\Windows\Explorer.EXE" gives "explorer.exe".
  const std::wstring program = slash == std::wstring::npos ? fileLower : fileLower.substr(slash + 1);
  std::wstring target;
  // Explorer opens its parameters. Any other file is the target only when there are no parameters,
  // so a program given arguments leaves target empty and ends in SE_ERR_FNF.
  if (program == L"explorer.exe" || program == L"explorer") target = record.parameters;
  else if (record.parameters.empty()) target = record.file;
  const std::string address = win32_standin::detail::toUtf8(target);

  // The verb is checked first, so "print" on a valid address gives SE_ERR_NOASSOC. A null or empty
  // verb counts as open.
  if (!verb.empty() && verb != L"open") record.result = SE_ERR_NOASSOC;
  else if (target.empty()) record.result = SE_ERR_FNF;  // a program to run: none exist here
  else if (!openableAddress(address)) record.result = SE_ERR_ACCESSDENIED;
  else {
    win32_standin::ShellOpener opener;
    {
      std::lock_guard lock(gShellMutex);
      // Copied under the lock and called only after the lock is released.
      opener = gOpener;
    }
    bool opened = false;
    try {
      opened = opener ? opener(address) : openWithDesktop(address);
    } catch (...) {
      opened = false;
    }
    // Only this branch records the address.
    record.address = address;
    record.result = opened ? SHELL_EXECUTE_SUCCESS : SE_ERR_NOASSOC;
  }
  // Read before the record is moved into the log.
  const INT_PTR result = record.result;
  {
    std::lock_guard lock(gShellMutex);
    gShellLog.push_back(std::move(record));
  }
  return reinterpret_cast<HINSTANCE>(result);
}

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand) {
  // The narrow code page is UTF-8 here.
  const auto wide = [](LPCSTR s) { return s != nullptr ? win32_standin::detail::fromUtf8(s) : std::wstring(); };
  // Null pointers are passed on as null, so only real strings are converted.
  const std::wstring op = wide(operation), f = wide(file), p = wide(parameters), d = wide(directory);
  return ShellExecuteW(hwnd, operation ? op.c_str() : nullptr, file ? f.c_str() : nullptr,
                       parameters ? p.c_str() : nullptr, directory ? d.c_str() : nullptr, showCommand);
}

namespace win32_standin {

std::vector<ShellExecuteRecord> shellExecuteLog() {
  std::lock_guard lock(gShellMutex);
  return gShellLog;
}

void clearShellExecuteLog() {
  std::lock_guard lock(gShellMutex);
  gShellLog.clear();
}

// An empty opener brings back the desktop opener.
void setShellOpener(ShellOpener opener) {
  std::lock_guard lock(gShellMutex);
  gOpener = std::move(opener);
}

}  // namespace win32_standin
