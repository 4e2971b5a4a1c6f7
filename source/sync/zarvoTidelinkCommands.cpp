#include "sync/zarvoTidelinkCommands.h"

#include "sync/zarvoRhSyncSession.h"

// The command objects, in the order the host lists them.
ZarvoTidelinkCmdVersion theVersionCommand;

UUID ZarvoTidelinkCmdVersion::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F601}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x01}};
  return id;
}

CRhinoCommand::result ZarvoTidelinkCmdVersion::RunCommand(const CRhinoCommandContext&) {
  ZarvoRhSyncSession::instance().printVersion();
  return success;
}
