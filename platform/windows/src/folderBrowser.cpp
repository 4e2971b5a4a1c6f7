// The folder browser with its item id lists, and the host's save-file question.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "standinInternal.h"

namespace {

using win32_standin::detail::QueueKind;

// Lists handed out and not yet freed. Owning them here keeps lists a caller never frees (the
// browser's usual caller) from counting as leaks, and lets SHGetPathFromIDListW refuse lists it
// did not make instead of reading foreign memory.
std::mutex gListsMutex;
// Keyed by the list's own address, which is also the start of the owned buffer, so the pointer a
// caller holds is the key SHGetPathFromIDListW and CoTaskMemFree look up.
std::unordered_map<const void*, std::unique_ptr<BYTE[]>> gLists;

// Lays out one item and a terminator: a USHORT size that counts itself plus the UTF-8 bytes, the
// bytes, then a zero USHORT. A 4-byte path gives item size 6 in an 8-byte buffer; more than 65533
// bytes of UTF-8 would overflow the USHORT, so null is returned.
PIDLIST_ABSOLUTE makeList(const std::wstring& folder) {
  const std::string utf8 = win32_standin::detail::toUtf8(folder);
  const std::size_t itemSize = sizeof(USHORT) + utf8.size();
  if (itemSize > 0xFFFF) return nullptr;
  auto bytes = std::make_unique<BYTE[]>(itemSize + sizeof(USHORT));
  const auto cb = static_cast<USHORT>(itemSize);
  std::memcpy(bytes.get(), &cb, sizeof cb);
  std::memcpy(bytes.get() + sizeof cb, utf8.data(), utf8.size());
  const USHORT end = 0;
  std::memcpy(bytes.get() + itemSize, &end, sizeof end);
  auto* list = reinterpret_cast<PIDLIST_ABSOLUTE>(bytes.get());
  // Only the registration is locked; the buffer is already filled, and moving it into the map
  // keeps the returned pointer valid until it is erased.
  std::lock_guard lock(gListsMutex);
  gLists.emplace(list, std::move(bytes));
  return list;
}

// Trailing separators go first unless one character is left, so "C:\data\" gives "data" and "C:\"
// gives "C:".
std::wstring lastElement(const std::wstring& folder) {
  std::wstring trimmed = folder;
  while (trimmed.size() > 1 && (trimmed.back() == L'/' || trimmed.back() == L'\\')) trimmed.pop_back();
  const auto slash = trimmed.find_last_of(L"/\\");
  return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

// The answer part of the record line: the word Cancel when nothing was chosen, otherwise the
// escaped path.
std::string pathAnswer(const std::wstring& path, bool cancelled) {
  return cancelled ? std::string("Cancel") : win32_standin::detail::escapeForLine(path);
}

}  // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (info == nullptr) return nullptr;
  win32_standin::FolderBrowserRecord record;
  record.owner = info->hwndOwner;
  record.hasRoot = info->pidlRoot != nullptr;
  record.hasDisplayNameBuffer = info->pszDisplayName != nullptr;
  record.title = win32_standin::detail::callerText(info->lpszTitle);
  record.flags = info->ulFlags;
  record.hasCallback = info->lpfn != nullptr;

  win32_standin::ShownBox box;
  box.kind = win32_standin::BoxKind::FolderBrowser;
  box.owner = info->hwndOwner;
  box.caption = L"Browse For Folder";
  box.text = record.title;
  // Nothing is selected when the browser opens, so its default answer is to cancel.
  box.result = IDCANCEL;
  box.source = win32_standin::AnswerSource::DefaultButton;
  // A queued answer decides the outcome even when it cancels, and is then recorded as queued
  // rather than as the default button.
  if (auto answer = win32_standin::detail::takeAnswer(QueueKind::Folder)) {
    box.source = win32_standin::AnswerSource::Queued;
    if (!answer->cancel) {
      box.result = IDOK;
      box.path = answer->path;
    }
  }
  box.buttons = {{IDOK, L"OK", false}, {IDCANCEL, L"Cancel", false}};
  box.defaultButton = IDCANCEL;
  box.line = win32_standin::detail::boxLine(box.caption, box.text, pathAnswer(box.path, box.result != IDOK));
  box.folderBrowser = std::move(record);
  // Taken before the box is moved into publishBox, after which its fields are no longer usable.
  const std::wstring chosen = box.result == IDOK ? box.path : std::wstring();
  const bool picked = box.result == IDOK;
  win32_standin::detail::publishBox(std::move(box));
  win32_standin::pumpMessages();

  info->iImage = 0;
  // On cancel the display-name buffer is emptied and no list is made.
  if (!picked) {
    if (info->pszDisplayName != nullptr) info->pszDisplayName[0] = L'\0';
    return nullptr;
  }
  if (info->pszDisplayName != nullptr) {
    // Cut to MAX_PATH - 1 characters so the name and its terminator fit a MAX_PATH buffer.
    const std::wstring name = lastElement(chosen).substr(0, MAX_PATH - 1);
    std::wmemcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
  }
  // The list stays in gLists until ILFree or CoTaskMemFree erases it.
  return makeList(chosen);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (path == nullptr) return FALSE;
  path[0] = L'\0';
  if (list == nullptr) return FALSE;
  std::wstring folder;
  {
    std::lock_guard lock(gListsMutex);
    // Unknown addresses are refused before any byte of them is read.
    if (gLists.count(list) == 0) return FALSE;
    USHORT cb;
    std::memcpy(&cb, list, sizeof cb);
    const auto* bytes = reinterpret_cast<const char*>(list) + sizeof cb;
    // The size field counts its own two bytes, so the path text is cb - 2 bytes long.
    folder = win32_standin::detail::fromUtf8(std::string_view(bytes, cb - sizeof cb));
  }
  // Empty paths and those that would not fit MAX_PATH with their terminator fail, leaving the
  // emptied buffer.
  if (folder.empty() || folder.size() >= static_cast<std::size_t>(MAX_PATH)) return FALSE;
  std::wmemcpy(path, folder.c_str(), folder.size() + 1);
  return TRUE;
}

void ILFree(PIDLIST_RELATIVE list) { CoTaskMemFree(list); }

void CoTaskMemFree(LPVOID memory) {
  if (memory == nullptr) return;
  std::lock_guard lock(gListsMutex);
  // Erasing releases the buffer through its unique_ptr; a pointer not in the map, or one freed
  // twice, changes nothing.
  gLists.erase(memory);
}

namespace win32_standin {

// A queued answer wins; without one a proposed name is accepted as the Save button would, and with
// no name the dialog cancels. The returned path is set only when the result is IDOK.
std::optional<std::wstring> askSaveFile(const SaveFileRequest& request) {
  ShownBox box;
  box.kind = BoxKind::SaveFile;
  box.owner = request.owner;
  box.caption = L"Save As";
  box.text = request.title;
  box.buttons = {{IDOK, L"Save", false}, {IDCANCEL, L"Cancel", false}};
  box.saveFile = request;
  box.source = AnswerSource::DefaultButton;
  box.result = IDCANCEL;
  if (auto answer = detail::takeAnswer(detail::QueueKind::File)) {
    box.source = AnswerSource::Queued;
    if (!answer->cancel) {
      box.result = IDOK;
      box.path = answer->path;
    }
  } else if (!request.defaultName.empty()) {
    // The Save button keeps the proposed name in the proposed (or current) folder.
    std::error_code ec;
    // Built from UTF-8 by hand: the standard library's wide conversions of a path throw beyond ASCII.
    const std::filesystem::path folder = request.defaultFolder.empty()
                                             ? std::filesystem::current_path(ec)
                                             : std::filesystem::path(win32_standin::detail::toUtf8(request.defaultFolder));
    // If the current folder cannot be read, ec is set and folder is empty, so the answer is the
    // bare name.
    box.result = IDOK;
    box.path = win32_standin::detail::fromUtf8(
        (folder / std::filesystem::path(win32_standin::detail::toUtf8(request.defaultName))).string());
  }
  // Follows whether a name was proposed, independent of how the result was decided.
  box.defaultButton = request.defaultName.empty() ? IDCANCEL : IDOK;
  box.line = detail::boxLine(box.caption, box.text, pathAnswer(box.path, box.result != IDOK));
  std::optional<std::wstring> chosen;
  if (box.result == IDOK) chosen = box.path;
  detail::publishBox(std::move(box));
  pumpMessages();
  return chosen;
}

}  // namespace win32_standin
