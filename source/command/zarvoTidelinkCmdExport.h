// The archive export command: the options dialog, then the export of the chosen objects.
#pragma once

#include "rhino/sdk.h"

class ZarvoTidelinkCmdExport : public CRhinoCommand {
 public:
  ZarvoTidelinkCmdExport() : CRhinoCommand(false, false, nullptr, false) {}
  UUID CommandUUID() override;
  const wchar_t* EnglishCommandName() override { return L"ZarvoTidelinkExport"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};

extern ZarvoTidelinkCmdExport theExportCommand;
