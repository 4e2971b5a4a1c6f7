// The file whose presence in the plug-in's folder tells a later synchronisation from the first
// one. The record writes it when it goes out of scope, so a start marks the folder only after
// it has reported whether this was the first synchronisation.
#pragma once

#include <string>

struct ZarvoRhSyncMarkerFile {
  std::string name;
  std::wstring folder;

  ZarvoRhSyncMarkerFile(std::string name, std::wstring folder) : name(std::move(name)), folder(std::move(folder)) {}
  ZarvoRhSyncMarkerFile(const ZarvoRhSyncMarkerFile&) = delete;
  ZarvoRhSyncMarkerFile& operator=(const ZarvoRhSyncMarkerFile&) = delete;
  // Writes the name and a line feed, replacing what the file held; a file that cannot be
  // written is left as it is.
  ~ZarvoRhSyncMarkerFile();

  std::wstring path() const;
  // Any file-system entry counts; a status that cannot be read counts as missing.
  bool exists() const;
};

inline constexpr const char* kSyncMarkerFileName = "rhino_tidelink";
