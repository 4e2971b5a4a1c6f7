/*
 * Answers the host's queries for the plug-in's identity, its maker's details and the SDK, MFC and
 * compiler numbers it was built against, each function returning a constant. The plug-in object
 * takes its id and name from these same functions, so the two stay in step.
 */
#include "plugin/zarvoPlugInExports.h"

#include "plugin/zarvoTidelinkPlugIn.h"

const wchar_t* RhinoPlugInId() { return zarvo_plugin::kPlugInIdText; }
const wchar_t* RhinoPlugInName() { return L"Zarvo Tidelink"; }
// This is narrow text, unlike the others: the compile date and time from buildStamp, which
// versionBanner also widens for the banner.
const char* RhinoPlugInVersion() { return zarvo_plugin::buildStamp(); }
const wchar_t* RhinoPlugInDescription() {
  return L"Links the open model to Zarvo Render in real time and exports .zarvoa scene archives.";
}
const wchar_t* RhinoPlugInDeveloperOrganization() { return L"Zarvo Software"; }
const wchar_t* RhinoPlugInDeveloperAddress() { return L"18 Harbour Road, Suite 400"; }
const wchar_t* RhinoPlugInDeveloperCountry() { return L"Singapore"; }
const wchar_t* RhinoPlugInDeveloperEmail() { return L"support@zarvo.example"; }
const wchar_t* RhinoPlugInDeveloperPhone() { return L"+65 6000 0000"; }
// One function behind two export names: the maker's fax line is its telephone line.
extern "C" const wchar_t* RhinoPlugInDeveloperFax() __attribute__((alias("RhinoPlugInDeveloperPhone")));
const wchar_t* RhinoPlugInDeveloperWebsite() { return L"https://www.zarvo.example"; }
const wchar_t* RhinoPlugInUpdateURL() { return L"https://www.zarvo.example/download/tidelink"; }
unsigned int RhinoPlugInSdkVersion() { return 0x8C006509u; }
unsigned int RhinoPlugInSdkServiceRelease() { return 0x9000885Du; }
unsigned int RhinoPlugInMfcVersion() { return 3584u; }
unsigned int RhinoPlugInMscVersion() { return 1929u; }
bool RhinoPlugInUsesMfc() { return true; }
