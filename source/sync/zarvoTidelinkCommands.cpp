/*
 * Defines the global command objects the host lists and gives each a fixed command id. Each
 * command's RunCommand hands one ZarvoRhSyncSession operation to runForHost. runForHost prints the
 * success text only when the operation returns true. It catches any exception, logs and prints its
 * description, and runs the command's recovery step in between. The host gets success in every
 * case, so no exception and no failure result crosses into it. Start is the only command with a
 * recovery step: a stop that reports no usage event.
 */
#include "sync/zarvoTidelinkCommands.h"

#include <exception>
#include <string>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "sync/zarvoRhCommandState.h"
#include "sync/zarvoRhSyncSession.h"

// The command objects, in the order the host lists them.
ZarvoTidelinkCmdVersion theVersionCommand;
ZarvoTidelinkCmdStart theStartCommand;
ZarvoTidelinkCmdStop theStopCommand;
ZarvoTidelinkCmdSendModel theSendModelCommand;
ZarvoTidelinkCmdTidelinkOn theTidelinkOnCommand;
ZarvoTidelinkCmdTidelinkOff theTidelinkOffCommand;
ZarvoTidelinkCmdViewSyncOn theViewSyncOnCommand;
ZarvoTidelinkCmdViewSyncOff theViewSyncOffCommand;
ZarvoTidelinkCmdSendScenes theSendScenesCommand;
ZarvoTidelinkCmdSendLights theSendLightsCommand;
ZarvoTidelinkCmdSettings theSettingsCommand;

namespace {

// Turns a captured exception into text by rethrowing it and catching it by type. The pointer it
// returns points into `text`, so the caller's string must outlive its use. It is called only with
// an exception that was actually captured.
const char* describe(std::exception_ptr failure, std::string& text) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "an exception of unknown type";
  }
  return text.c_str();
}

// Runs one session operation for the host: prints the success text when it succeeded, and keeps
// every exception on this side of the host. `recover` puts the session back into a state the
// user can go on from.
template <typename Operation, typename Recover>
CRhinoCommand::result runForHost(const char* commandName, const char* successText, Operation operation,
                                 Recover recover) {
  std::exception_ptr failure;
  try {
    // False still counts as success for the host: the operation has already told the user why it
    // did nothing.
    if (operation() && successText != nullptr) common::printWithPrefix(successText);
    return CRhinoCommand::success;
  } catch (...) {
    failure = std::current_exception();
  }
  // Declared outside the log call so the same reason can be printed to the user further down.
  std::string reason;
  ZLOG_ERROR("{} failed: {}", commandName, describe(failure, reason));
  // The recovery runs in its own try, so that a second failure is logged and the user still gets
  // the failure line.
  try {
    recover();
  } catch (...) {
    std::string recoverReason;
    ZLOG_ERROR("{}: stopping the session after the failure failed too: {}", commandName,
               describe(std::current_exception(), recoverReason));
  }
  try {
    printLineWithPrefix("{} failed: {}", commandName, reason);
  } catch (...) {
    // Nothing is left to tell the user with; the log has the reason.
  }
  // Success even after a failure: the user has already been told on the command line, and the log
  // has the reason.
  return CRhinoCommand::success;
}

// The form without recovery, used by every command except Start; its recovery step is a no-op.
template <typename Operation>
CRhinoCommand::result runForHost(const char* commandName, const char* successText, Operation operation) {
  return runForHost(commandName, successText, operation, [] {});
}

// Wraps ON_UuidFromString for the ids written as wide text.
UUID uuidFromText(const wchar_t* text) { return ON_UuidFromString(text); }

}  // namespace

// The ids share one prefix, and their last byte counts up from 01 to 0B in the order the commands
// are listed. Each id is a function-local static, built once.
UUID ZarvoTidelinkCmdVersion::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F601}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x01}};
  return id;
}

UUID ZarvoTidelinkCmdStart::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F602}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x02}};
  return id;
}

UUID ZarvoTidelinkCmdStop::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F603}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x03}};
  return id;
}

UUID ZarvoTidelinkCmdSendModel::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F604}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x04}};
  return id;
}

UUID ZarvoTidelinkCmdTidelinkOn::CommandUUID() {
  // Parsed from text on the first call and kept; this gives the same value the brace form would.
  static const UUID id = uuidFromText(L"0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F605");
  return id;
}

UUID ZarvoTidelinkCmdTidelinkOff::CommandUUID() {
  static const UUID id = uuidFromText(L"0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F606");
  return id;
}

UUID ZarvoTidelinkCmdViewSyncOn::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F607}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07}};
  return id;
}

UUID ZarvoTidelinkCmdViewSyncOff::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F608}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x08}};
  return id;
}

UUID ZarvoTidelinkCmdSendScenes::CommandUUID() {
  // {0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F609}
  static const UUID id = {0x0E4B61A2, 0x7C3D, 0x4F5E, {0x8A, 0x19, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x09}};
  return id;
}

UUID ZarvoTidelinkCmdSendLights::CommandUUID() {
  static const UUID id = uuidFromText(L"0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F60A");
  return id;
}

UUID ZarvoTidelinkCmdSettings::CommandUUID() {
  static const UUID id = uuidFromText(L"0E4B61A2-7C3D-4F5E-8A19-B2C3D4E5F60B");
  return id;
}

CRhinoCommand::result ZarvoTidelinkCmdVersion::RunCommand(const CRhinoCommandContext&) {
  // Returns false on purpose, so the banner is never followed by a success line.
  return runForHost("Version", nullptr, [] {
    ZarvoRhSyncSession::instance().printVersion();
    return false;
  });
}

// On an exception, recovery stops the half-started session through stop(false).
CRhinoCommand::result ZarvoTidelinkCmdStart::RunCommand(const CRhinoCommandContext& context) {
  // Whatever leaves the start after the renderer session was made (the scene export, above
  // all) ends the session properly: no renderer session left open, no exporter left enabled,
  // and a state that says so. It reports no usage event: no session was started.
  return runForHost(
      "Start", "Success.\n", [&] { return ZarvoRhSyncSession::instance().start(context.Document()); },
      [] { ZarvoRhSyncSession::instance().stop(false); });
}

CRhinoCommand::result ZarvoTidelinkCmdStop::RunCommand(const CRhinoCommandContext&) {
  return runForHost("Stop", "Success\n", [] { return ZarvoRhSyncSession::instance().stop(); });
}

CRhinoCommand::result ZarvoTidelinkCmdSendModel::RunCommand(const CRhinoCommandContext&) {
  return runForHost("SendModel", "Success\n", [] { return ZarvoRhSyncSession::instance().sendModel(); });
}

CRhinoCommand::result ZarvoTidelinkCmdTidelinkOn::RunCommand(const CRhinoCommandContext&) {
  // The null success text keeps runForHost from printing; the command prints its own line inside
  // the operation, and only when the session did the change.
  return runForHost("TidelinkOn", nullptr, [] {
    const bool done = ZarvoRhSyncSession::instance().tidelinkOn();
    if (done) printLineWithPrefix("Success");
    return done;
  });
}

CRhinoCommand::result ZarvoTidelinkCmdTidelinkOff::RunCommand(const CRhinoCommandContext&) {
  // Same shape as TidelinkOn: the success line comes from inside the operation, never from
  // runForHost.
  return runForHost("TidelinkOff", nullptr, [] {
    const bool done = ZarvoRhSyncSession::instance().tidelinkOff();
    if (done) printLineWithPrefix("Success");
    return done;
  });
}

CRhinoCommand::result ZarvoTidelinkCmdViewSyncOn::RunCommand(const CRhinoCommandContext&) {
  return runForHost("ViewSyncOn", "Success\n", [] { return ZarvoRhSyncSession::instance().viewSyncOn(); });
}

CRhinoCommand::result ZarvoTidelinkCmdViewSyncOff::RunCommand(const CRhinoCommandContext&) {
  return runForHost("ViewSyncOff", "Success\n", [] { return ZarvoRhSyncSession::instance().viewSyncOff(); });
}

CRhinoCommand::result ZarvoTidelinkCmdSendScenes::RunCommand(const CRhinoCommandContext&) {
  return runForHost("SendScenes", "Success\n", [] { return ZarvoRhSyncSession::instance().sendScenes(); });
}

CRhinoCommand::result ZarvoTidelinkCmdSendLights::RunCommand(const CRhinoCommandContext&) {
  return runForHost("SendLights", "Success\n", [] { return ZarvoRhSyncSession::instance().sendLights(); });
}

// Prints "Success" only when showSettings returns true.
CRhinoCommand::result ZarvoTidelinkCmdSettings::RunCommand(const CRhinoCommandContext&) {
  return runForHost("Settings", "Success\n", [] { return ZarvoRhSyncSession::instance().showSettings(); });
}
