// The update check at load, the update prompt of the first session command, and what both
// share: the stored reply of the API server and opening the download page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/zarvoHttpsClient.h"
#include "win32/win32.h"

// The readable part of a reply whose "code" is 0.
struct UpdateInfo {
  std::string latestVersion;
  std::string address;
  bool canUpgrade = false;
};

// The body of the last usable reply: status 200, at most 64 KiB, JSON with the fields the readers
// take; empty when none came.
extern std::string updateCheckResponse;

// Asks the API server whether a newer plug-in exists and stores the reply. Returns when the reply
// was handled or the request failed, after at most about the request's 2000 ms time-out.
void checkForUpdate();
// Sends the pairs as a compact JSON object of strings on a task of its own and waits for it.
void postJsonAsync(const std::string& url, std::function<void(const https::Response&)> callback,
                   const std::vector<std::pair<std::string, std::string>>& pairs);
void handleUpdateResponse(const https::Response& response);

// The stored reply, when it is complete and its "code" is 0.
std::optional<UpdateInfo> parseUpdateInfo();
// Offers the download when the stored reply says a newer version exists; true when it was
// offered, whatever the user answered.
bool promptForUpdate();

namespace update {

// The API server's base address: ZARVO_API_SERVER, else the maker's server.
inline constexpr const char* kDefaultApiServer = "https://api.zarvo.example";
inline constexpr const char* kUpdatePath = "/fusion-api/upgrade/pluginUpdateAvailable";
std::string apiServer();
// ZARVO_API_CA_BUNDLE: a PEM file of the authorities to trust instead of the system's.
std::string caBundle();
// A regular file this process can read: anything else (a folder, a pipe, a device) could hold the
// request, and the load with it, for good.
bool isUsableCaBundle(const std::string& path);
// Why a reply that arrived cannot be the answer (its status, not JSON, a field missing or of
// another type); nothing when it can.
std::optional<std::string> replyProblem(long status, const std::string& body);

// An absolute https address with a host, without quotes and without any character that
// isInvisibleCharacter names (blanks, controls, format and default-ignorable characters).
bool isOpenableDownloadAddress(const std::string& address);
// Opens a checked address with the shell; a refused one opens nothing and is logged. True when
// the shell reported success.
bool openDownloadPage(const std::string& address);

// The prompt's format (two "{}": latest version, then current), chosen for a language.
std::wstring newVersionPromptFormat(LANGID language);
// A version as it may be shown: every character that isInvisibleCharacter names dropped except the
// ordinary space, at most 64 characters. The UTF-8 form is converted first.
std::wstring displayVersion(std::wstring_view version);
std::wstring displayVersion(const std::string& utf8Version);
// The prompt for the language chosen when the library loaded, with both versions as displayVersion
// makes them.
std::wstring newVersionPromptText(const std::string& latestVersion, const std::string& currentVersion);

}  // namespace update
