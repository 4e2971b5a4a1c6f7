#pragma once

#include "rhino/sdk.h"

class ZarvoTidelinkCmdVersion : public CRhinoCommand {
 public:
  UUID CommandUUID() override;
  const wchar_t* EnglishCommandName() override { return L"ZarvoTidelinkVersion"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};

extern ZarvoTidelinkCmdVersion theVersionCommand;
