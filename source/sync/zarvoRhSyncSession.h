#pragma once

// The plug-in's one Tide Link session: created on first use, kept until the library unloads.
class ZarvoRhSyncSession {
 public:
  static ZarvoRhSyncSession& instance();

  // Prints the plug-in's banner on the command line.
  void printVersion();

 private:
  ZarvoRhSyncSession();
  ~ZarvoRhSyncSession();
  ZarvoRhSyncSession(const ZarvoRhSyncSession&) = delete;
  ZarvoRhSyncSession& operator=(const ZarvoRhSyncSession&) = delete;

  bool m_firstCommand = true;
};
