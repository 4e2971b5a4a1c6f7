/*
 * Locates, tests and writes the marker file, all at the path joined from its folder and name.
 */
#include "sync/zarvoRhSyncMarkerFile.h"

#include <filesystem>
#include <fstream>

#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"

std::wstring ZarvoRhSyncMarkerFile::path() const { return common::joinPathNarrow(folder, name); }

bool ZarvoRhSyncMarkerFile::exists() const {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link still counts as present. Using an
  // error code keeps a failed check from throwing.
  const std::filesystem::file_status status = std::filesystem::symlink_status(common::fileSystemPath(path()), error);
  return !error && std::filesystem::exists(status);
}

ZarvoRhSyncMarkerFile::~ZarvoRhSyncMarkerFile() {
  // A destructor must not throw. A failed open returns quietly, and an exception on the way is
  // logged with its message.
  try {
    std::ofstream out(common::fileSystemPath(path()), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) return;
    out << name << '\n';
    out.flush();
  } catch (const std::exception& e) {
    ZLOG_WARN("cannot write the marker file {}: {}", name, e.what());
  }
}
