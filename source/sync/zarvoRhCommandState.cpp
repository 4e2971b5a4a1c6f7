/*
 * Decides whether a session command may run, given the shared two-flag state, and tells the user
 * why when it may not. It also applies a finished command's effect to that state. The texts follow
 * the system default language and are chosen on every check. The state is one function-local
 * static, shared by every caller.
 */
#include "sync/zarvoRhCommandState.h"

#include "common/zarvoCommon.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_message_box.h"

namespace {

constexpr LANGID kChineseSimplified = 2052;

struct CommandStateTexts {
  const wchar_t* save;
  const wchar_t* notConnected;
};

// Picked anew on each call, from the system default language rather than the user's.
CommandStateTexts textsForSystemLanguage() {
  if (GetSystemDefaultLangID() == kChineseSimplified)
    return {L"请保存当前文件后重试",
            L"未连接！请先连接Zarvo渲染器。"};
  return {L"Please save current file and retry", L"Not connected! Connect to Zarvo Render first."};
}

// Sync, both sends and both view-sync switches need a live link. A refusal is both printed and
// shown in a box.
bool requireConnected(const ZarvoRhCommandState& state, const CommandStateTexts& texts) {
  if (state.connected) return true;
  common::printWithPrefix("Not connected!\n");
  RhinoMessageBox(texts.notConnected, common::productTitle(), MB_OK);
  return false;
}

}  // namespace

ZarvoRhCommandState& commandState() {
  static ZarvoRhCommandState state;
  return state;
}

bool checkCommandState(const ZarvoRhCommandState& state, const CRhinoDoc* doc, ZarvoRhCommandKind kind) {
  const CommandStateTexts texts = textsForSystemLanguage();
  switch (kind) {
    case ZarvoRhCommandKind::Start: {
      // Saving comes first: a never-saved document cannot be linked whatever the state.
      const wchar_t* path = doc != nullptr ? doc->GetPathName() : nullptr;
      if (path == nullptr || path[0] == L'\0') {
        RhinoMessageBox(texts.save, common::productTitle(), MB_OK);
        return false;
      }
      // Start on a live link is refused with only a printed note, not a box.
      if (state.connected) {
        common::printWithPrefix("Connected!\n");
        return false;
      }
      return true;
    }
    case ZarvoRhCommandKind::Stop:
      return true;
    case ZarvoRhCommandKind::Sync:
    case ZarvoRhCommandKind::SendScenes:
    case ZarvoRhCommandKind::SendLights:
      return requireConnected(state, texts);
    case ZarvoRhCommandKind::ViewSyncOn:
      if (!requireConnected(state, texts)) return false;
      if (state.viewSync) {
        common::printWithPrefix("View sync on!\n");
        return false;
      }
      return true;
    case ZarvoRhCommandKind::ViewSyncOff:
      if (!requireConnected(state, texts)) return false;
      if (!state.viewSync) {
        common::printWithPrefix("View sync off!\n");
        return false;
      }
      return true;
  }
  // Reached only for a kind outside the enumerators, such as an int 0 cast to the enum, and that
  // kind is refused.
  return false;
}

// Sync and the two sends leave the state unchanged. Start turns view sync on together with the
// link, and Stop clears both flags.
ZarvoRhCommandState updateCommandState(ZarvoRhCommandState& state, ZarvoRhCommandKind kind) {
  switch (kind) {
    case ZarvoRhCommandKind::Start:
      state.connected = true;
      state.viewSync = true;
      break;
    case ZarvoRhCommandKind::Stop:
      state.connected = false;
      state.viewSync = false;
      break;
    case ZarvoRhCommandKind::ViewSyncOn:
      state.viewSync = true;
      break;
    case ZarvoRhCommandKind::ViewSyncOff:
      state.viewSync = false;
      break;
    default:
      break;
  }
  return state;
}
