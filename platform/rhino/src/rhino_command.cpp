/*
 * Keeps a global registry of command objects, which add themselves when built and remove
 * themselves when destroyed, and finds commands by case-insensitive English name.
 */
#include "rhino/rhino_command.h"

#include <algorithm>
#include <cwctype>
#include <mutex>

namespace {
std::mutex gMutex;
std::vector<CRhinoCommand*>& table() {
  static std::vector<CRhinoCommand*> commands;
  return commands;
}
// Lengths must match and each character is compared after lower-casing; a null name never matches.
bool sameName(std::wstring_view a, const wchar_t* b) {
  if (b == nullptr) return false;
  const std::wstring_view bv(b);
  return a.size() == bv.size() && std::equal(a.begin(), a.end(), bv.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}
}  // namespace

CRhinoCommand::CRhinoCommand(bool bTransparent, bool bDoNotRepeat, const CRhinoPlugIn*, bool bTestCommand)
    : m_transparent(bTransparent), m_doNotRepeat(bDoNotRepeat), m_testCommand(bTestCommand) {
  std::lock_guard lock(gMutex);
  table().push_back(this);
}

CRhinoCommand::~CRhinoCommand() {
  std::lock_guard lock(gMutex);
  auto& t = table();
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

namespace rhino_standin {
// Returns a copy, so callers can iterate while commands are created or destroyed.
std::vector<CRhinoCommand*> registeredCommands() {
  std::lock_guard lock(gMutex);
  return table();
}

// The first match in registration order wins.
CRhinoCommand* findCommand(std::wstring_view englishName) {
  for (CRhinoCommand* c : registeredCommands())
    if (sameName(englishName, c->EnglishCommandName())) return c;
  return nullptr;
}
}  // namespace rhino_standin
