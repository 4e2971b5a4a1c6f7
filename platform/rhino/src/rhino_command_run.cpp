/*
 * Runs a command between begin and end notifications to event watchers, turning any exception into
 * a failure result.
 */
#include <cstdio>
#include <exception>

#include "rhino/rhino_command.h"
#include "rhino/rhino_doc.h"
#include "rhino_event_dispatch.h"

namespace rhino_standin {

CRhinoCommand::result runCommand(CRhinoCommand& command, CRhinoDoc* doc) {
  const CRhinoCommandContext context(doc);
  events::notify("OnBeginCommand", [&](CRhinoEventWatcher& w) { w.OnBeginCommand(command, context); });
  CRhinoCommand::result rc = CRhinoCommand::failure;
  // Exceptions are reported on stderr and leave rc as failure, so OnEndCommand is always sent
  // after OnBeginCommand.
  try {
    rc = command.RunCommand(context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rhino: command %ls failed: %s\n", command.EnglishCommandName(), e.what());
  } catch (...) {
    std::fprintf(stderr, "rhino: command %ls failed\n", command.EnglishCommandName());
  }
  events::notify("OnEndCommand", [&](CRhinoEventWatcher& w) { w.OnEndCommand(command, context, rc); });
  return rc;
}

CRhinoCommand::result runCommand(std::wstring_view englishName, CRhinoDoc* doc) {
  CRhinoCommand* command = findCommand(englishName);
  // An unknown name returns at once without sending any events.
  if (command == nullptr) return CRhinoCommand::unknown_command;
  return runCommand(*command, doc);
}

}  // namespace rhino_standin
