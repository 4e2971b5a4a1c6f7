/*
 * Records the most recently constructed plug-in so the loader can claim it once with
 * takeConstructedPlugIn, and stores the plug-in's file path, from which its folder is derived.
 */
#include "rhino/rhino_plugin.h"

#include <mutex>

namespace {
std::mutex gMutex;
CRhinoPlugIn* gConstructed = nullptr;
}  // namespace

void rhinoStandinSetPlugInFile(CRhinoPlugIn& plugIn, const std::wstring& path) { plugIn.m_fileName = path; }

CRhinoPlugIn::CRhinoPlugIn() {
  std::lock_guard lock(gMutex);
  gConstructed = this;
}

CRhinoPlugIn::~CRhinoPlugIn() {
  std::lock_guard lock(gMutex);
  // Clears the record only if it still points here, so a later plug-in's record is not erased.
  if (gConstructed == this) gConstructed = nullptr;
}

BOOL CRhinoPlugIn::OnLoadPlugIn() { return TRUE; }
void CRhinoPlugIn::OnUnloadPlugIn() {}
CRhinoPlugIn::plugin_load_time CRhinoPlugIn::PlugInLoadTime() { return load_plugin_when_needed; }

void CRhinoPlugIn::GetPlugInFolder(ON_wString& folder) const {
  // The folder is the text before the last '/': "/p/x.rhp" gives "/p", and a name without '/'
  // gives an empty folder.
  const auto slash = m_fileName.find_last_of(L'/');
  folder = slash == std::wstring::npos ? std::wstring() : m_fileName.substr(0, slash);
}

const wchar_t* CRhinoPlugIn::PlugInFileName() const { return m_fileName.c_str(); }

namespace rhino_standin {
CRhinoPlugIn* takeConstructedPlugIn() {
  std::lock_guard lock(gMutex);
  CRhinoPlugIn* p = gConstructed;
  gConstructed = nullptr;
  return p;
}
void setPlugInFile(CRhinoPlugIn& plugIn, const std::wstring& path) { rhinoStandinSetPlugInFile(plugIn, path); }
}  // namespace rhino_standin
