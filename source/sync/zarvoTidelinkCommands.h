// The session commands: each forwards to one operation of the Tide Link session and prints a
// success line when that operation did what was asked. Whatever happens, the host gets success
// and no exception.
#pragma once

#include "rhino/sdk.h"

// One macro call declares a command class. The constructor passes false, false, nullptr, false to
// CRhinoCommand, and EnglishCommandName returns the given wide literal. CommandUUID and RunCommand
// are only declared, so each class needs both bodies defined. The macro is undefined after its
// eleven uses so the short name does not reach files that include this header.
#define ZARVO_TIDELINK_COMMAND(ClassName, englishName)                     \
  class ClassName : public CRhinoCommand {                                 \
   public:                                                                 \
    ClassName() : CRhinoCommand(false, false, nullptr, false) {}           \
    UUID CommandUUID() override;                                           \
    const wchar_t* EnglishCommandName() override { return englishName; }   \
    result RunCommand(const CRhinoCommandContext& context) override;       \
  };

// Each English name is the class name with "Cmd" dropped, for example ZarvoTidelinkCmdStop gives
// ZarvoTidelinkStop.
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdVersion, L"ZarvoTidelinkVersion")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdStart, L"ZarvoTidelinkStart")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdStop, L"ZarvoTidelinkStop")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdSendModel, L"ZarvoTidelinkSendModel")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdTidelinkOn, L"ZarvoTidelinkTidelinkOn")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdTidelinkOff, L"ZarvoTidelinkTidelinkOff")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdViewSyncOn, L"ZarvoTidelinkViewSyncOn")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdViewSyncOff, L"ZarvoTidelinkViewSyncOff")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdSendScenes, L"ZarvoTidelinkSendScenes")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdSendLights, L"ZarvoTidelinkSendLights")
ZARVO_TIDELINK_COMMAND(ZarvoTidelinkCmdSettings, L"ZarvoTidelinkSettings")

#undef ZARVO_TIDELINK_COMMAND

extern ZarvoTidelinkCmdVersion theVersionCommand;
// There is one extern object per class, so other files reach each command through a name of the
// form the<Op>Command.
extern ZarvoTidelinkCmdStart theStartCommand;
extern ZarvoTidelinkCmdStop theStopCommand;
extern ZarvoTidelinkCmdSendModel theSendModelCommand;
extern ZarvoTidelinkCmdTidelinkOn theTidelinkOnCommand;
extern ZarvoTidelinkCmdTidelinkOff theTidelinkOffCommand;
extern ZarvoTidelinkCmdViewSyncOn theViewSyncOnCommand;
extern ZarvoTidelinkCmdViewSyncOff theViewSyncOffCommand;
extern ZarvoTidelinkCmdSendScenes theSendScenesCommand;
extern ZarvoTidelinkCmdSendLights theSendLightsCommand;
extern ZarvoTidelinkCmdSettings theSettingsCommand;
