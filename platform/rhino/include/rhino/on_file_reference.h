// A reference to a file outside the model: its full path as stored (a Windows path when the model
// came from Windows) and the path relative to the model.
#pragma once

#include "rhino/on_string.h"

class ON_FileReference {
 public:
  ON_FileReference() = default;
  explicit ON_FileReference(const wchar_t* full_path) : m_fullPath(full_path) {}

  const ON_wString& FullPath() const { return m_fullPath; }
  void SetFullPath(const wchar_t* path) { m_fullPath = ON_wString(path); }
  void SetFullPath(const ON_wString& path) { m_fullPath = path; }
  const ON_wString& RelativePath() const { return m_relativePath; }
  void SetRelativePath(const wchar_t* path) { m_relativePath = ON_wString(path); }
  bool IsSet() const { return m_fullPath.IsNotEmpty() || m_relativePath.IsNotEmpty(); }

  friend bool operator==(const ON_FileReference& a, const ON_FileReference& b) {
    return a.m_fullPath == b.m_fullPath && a.m_relativePath == b.m_relativePath;
  }

 private:
  ON_wString m_fullPath;
  ON_wString m_relativePath;
};
