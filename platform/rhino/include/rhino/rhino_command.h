// Commands. Each command object registers itself with the host's command table when it is
// constructed (a plug-in builds them among its static objects) and leaves it when destroyed.
#pragma once

#include <string_view>
#include <vector>

#include "rhino/on_uuid.h"

class CRhinoDoc;
class CRhinoPlugIn;

class CRhinoCommandContext {
 public:
  explicit CRhinoCommandContext(CRhinoDoc* doc = nullptr) : m_doc(doc) {}
  CRhinoDoc* Document() const { return m_doc; }

  CRhinoDoc* m_doc = nullptr;
};

class CRhinoCommand {
 public:
  enum result : int {
    success = 0,
    cancel = 1,
    nothing = 2,
    failure = 3,
    unknown_command = 4,
    cancel_modeless_dialog = 5,
    exit_rhino = 0x0FFFFFFF,
  };

  CRhinoCommand(bool bTransparent = false, bool bDoNotRepeat = false, const CRhinoPlugIn* pPlugIn = nullptr,
                bool bTestCommand = false);
  CRhinoCommand(const CRhinoCommand&) = delete;
  CRhinoCommand& operator=(const CRhinoCommand&) = delete;
  virtual ~CRhinoCommand();

  virtual UUID CommandUUID() = 0;
  virtual const wchar_t* EnglishCommandName() = 0;
  // Watchers get the command as const; the name is the same.
  const wchar_t* EnglishCommandName() const { return const_cast<CRhinoCommand*>(this)->EnglishCommandName(); }
  virtual result RunCommand(const CRhinoCommandContext& context) = 0;

  bool IsTransparent() const { return m_transparent; }

 private:
  bool m_transparent;
  // Kept as the command was declared; the host program neither repeats nor hides commands.
  [[maybe_unused]] bool m_doNotRepeat;
  [[maybe_unused]] bool m_testCommand;
};

namespace rhino_standin {
// The registered commands, in registration order.
std::vector<CRhinoCommand*> registeredCommands();
// Case-insensitive lookup by English name, as the command line does; null when unknown.
CRhinoCommand* findCommand(std::wstring_view englishName);
}  // namespace rhino_standin

namespace rhino_standin {
// Runs a command as typing its name on the command line does: OnBeginCommand, the command,
// OnEndCommand with its result. unknown_command (and no events) when no command has the name.
// An exception from the command is reported and ends it with `failure`.
CRhinoCommand::result runCommand(std::wstring_view englishName, CRhinoDoc* doc);
CRhinoCommand::result runCommand(CRhinoCommand& command, CRhinoDoc* doc);
}  // namespace rhino_standin
