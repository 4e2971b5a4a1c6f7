// The plug-in description entries the host reads from the library before loading it.
#pragma once

// Exports with C linkage and default visibility, so the host finds each function in the library by
// its plain, unmangled name even when other symbols are hidden.
#define ZARVO_EXPORT extern "C" __attribute__((visibility("default")))

ZARVO_EXPORT const wchar_t* RhinoPlugInId();
ZARVO_EXPORT const wchar_t* RhinoPlugInName();
ZARVO_EXPORT const char* RhinoPlugInVersion();
ZARVO_EXPORT const wchar_t* RhinoPlugInDescription();
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperOrganization();
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperAddress();
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperCountry();
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperEmail();
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperPhone();
// Defined as an alias of the telephone function, so its signature must stay identical to that of
// RhinoPlugInDeveloperPhone.
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperFax();
ZARVO_EXPORT const wchar_t* RhinoPlugInDeveloperWebsite();
ZARVO_EXPORT const wchar_t* RhinoPlugInUpdateURL();
ZARVO_EXPORT unsigned int RhinoPlugInSdkVersion();
ZARVO_EXPORT unsigned int RhinoPlugInSdkServiceRelease();
ZARVO_EXPORT unsigned int RhinoPlugInMfcVersion();
ZARVO_EXPORT unsigned int RhinoPlugInMscVersion();
ZARVO_EXPORT bool RhinoPlugInUsesMfc();
