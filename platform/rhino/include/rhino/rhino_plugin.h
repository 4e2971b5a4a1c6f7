// Plug-in base classes. A plug-in library builds exactly one plug-in object among its static
// objects; its constructor announces it to the host, which takes it once the library is loaded.
#pragma once

#include <string>

#include "rhino/on_object.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"
#include "win32/win32.h"

class CRhinoPlugIn : public ON_Object {
 public:
  enum plugin_load_time : int {
    load_plugin_when_needed = 0,
    load_plugin_at_startup = 1,
    load_plugin_when_needed_ignore_docking = 2,
    load_plugin_when_needed_or_optionsdialog = 6,
  };

  CRhinoPlugIn();
  ~CRhinoPlugIn() override;

  virtual ON_UUID PlugInID() const = 0;
  virtual const wchar_t* PlugInName() const = 0;
  virtual const wchar_t* PlugInVersion() const = 0;
  virtual BOOL OnLoadPlugIn();
  virtual void OnUnloadPlugIn();
  virtual plugin_load_time PlugInLoadTime();

  // The folder the plug-in file was loaded from, without a trailing separator.
  void GetPlugInFolder(ON_wString& folder) const;
  // The full path of the plug-in file.
  const wchar_t* PlugInFileName() const;

 private:
  friend void rhinoStandinSetPlugInFile(CRhinoPlugIn&, const std::wstring&);
  std::wstring m_fileName;
};

class CRhinoUtilityPlugIn : public CRhinoPlugIn {};

namespace rhino_standin {
// The plug-in object constructed most recently and not yet taken; the host takes it right after
// loading a library and records which file it came from.
CRhinoPlugIn* takeConstructedPlugIn();
void setPlugInFile(CRhinoPlugIn& plugIn, const std::wstring& path);
}  // namespace rhino_standin
