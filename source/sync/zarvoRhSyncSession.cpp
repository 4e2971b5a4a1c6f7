#include "sync/zarvoRhSyncSession.h"

#include "common/zarvoCommon.h"
#include "plugin/zarvoTidelinkPlugIn.h"

ZarvoRhSyncSession& ZarvoRhSyncSession::instance() {
  static ZarvoRhSyncSession session;
  return session;
}

ZarvoRhSyncSession::ZarvoRhSyncSession() = default;
ZarvoRhSyncSession::~ZarvoRhSyncSession() = default;

void ZarvoRhSyncSession::printVersion() {
  auto* plugIn = static_cast<CZarvoTidelinkPlugIn*>(common::getPlugIn());
  if (plugIn == nullptr) return;
  RhinoApp().Print(L"%s", static_cast<const wchar_t*>(plugIn->versionBanner()));
}
