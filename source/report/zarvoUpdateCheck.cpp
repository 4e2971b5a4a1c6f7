#include "report/zarvoUpdateCheck.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <future>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "report/zarvoReporter.h"
#include "rhino/rhino_message_box.h"
#include "sync/zarvoClient.h"
#include "win32/shellapi.h"
#include "win32/winuser.h"

std::string updateCheckResponse;

namespace {

constexpr LANGID kChineseSimplified = 2052;
constexpr std::chrono::milliseconds kUpdateTimeout{2000};
constexpr std::size_t kMaxVersionCharacters = 64;
constexpr const char* kPluginType = "10";

// Chosen once, when the library loads.
const std::wstring gNewVersionPromptFormat = update::newVersionPromptFormat(GetSystemDefaultLangID());

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

std::wstring cappedWide(const std::string& utf8) {
  std::wstring wide = common::utf8ToWide(utf8);
  if (wide.size() > kMaxVersionCharacters) wide.resize(kMaxVersionCharacters);
  return wide;
}

void updateResponseCallback(const https::Response& response) { handleUpdateResponse(response); }

void postJsonTask(const https::Request& request, const std::function<void(const https::Response&)>& callback) {
  callback(https::post(request));
}

}  // namespace

namespace update {

std::string apiServer() {
  std::string server = environmentText("ZARVO_API_SERVER");
  if (server.empty()) server = kDefaultApiServer;
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server;
}

std::string caBundle() { return environmentText("ZARVO_API_CA_BUNDLE"); }

bool isOpenableDownloadAddress(const std::string& address) {
  constexpr std::string_view kScheme = "https://";
  if (!startsWithNoCase(address, kScheme)) return false;
  const bool clean = std::none_of(address.begin(), address.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '`';
  });
  if (!clean) return false;
  const std::string_view rest = std::string_view(address).substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(1, close - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return !host.empty();
}

bool openDownloadPage(const std::string& address) {
  if (!isOpenableDownloadAddress(address)) {
    ZLOG_WARN("the download address {:?} is not an https address that can be opened safely; nothing was opened",
              address);
    return false;
  }
  // The address itself is what the shell opens, never an argument handed to a program.
  const std::wstring wide = common::utf8ToWide(address);
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOW);
  const bool opened = reinterpret_cast<INT_PTR>(result) > 32;
  if (!opened) ZLOG_WARN("the shell could not open {} (result {})", address, reinterpret_cast<INT_PTR>(result));
  return opened;
}

std::wstring newVersionPromptFormat(LANGID language) {
  if (language == kChineseSimplified) return L" 发现新版: {} \n 当前版本: {} \n\n 点击“确定”前往官网下载";
  return L" New version: {} \n Current version: {} \n\n Click OK to download.";
}

std::wstring newVersionPromptText(const std::string& latestVersion, const std::string& currentVersion) {
  return fmt::format(fmt::runtime(gNewVersionPromptFormat), cappedWide(latestVersion), cappedWide(currentVersion));
}

}  // namespace update

void checkForUpdate() {
  const std::string server = update::apiServer();
  if (!startsWithNoCase(server, "https://")) {
    ZLOG_WARN("ZARVO_API_SERVER {:?} is not an https address; the update check is skipped", server);
    return;
  }
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"pluginType", kPluginType}, {"version", zarvo_plugin::kVersion}, {"cid", ZarvoClient::getCid()}};
  postJsonAsync(server + update::kUpdatePath, updateResponseCallback, pairs);
}

void postJsonAsync(const std::string& url, std::function<void(const https::Response&)> callback,
                   const std::vector<std::pair<std::string, std::string>>& pairs) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : pairs) object[key] = value;
  https::Request request;
  request.url = url;
  request.headers = {"content-type: application/json"};
  request.body = object.dump();
  request.timeout = kUpdateTimeout;
  request.caBundle = update::caBundle();
  // Started here, on the loading thread, before the task uses it from its own.
  https::startLibrary();
  try {
    std::future<void> task = std::async(std::launch::async, postJsonTask, request, std::move(callback));
    // The load waits for the reply or the time-out; nothing of the task outlives this call.
    task.get();
  } catch (const std::exception& e) {
    ZLOG_WARN("the update check failed: {}", e.what());
  }
}

void handleUpdateResponse(const https::Response& response) {
  if (!response.received) {
    ZLOG_WARN("no answer to the update check: {}", response.error);
    return;
  }
  ZLOG_INFO("update check answered with HTTP status {}", response.status);
  updateCheckResponse = response.body;
}

std::optional<UpdateInfo> parseUpdateInfo() {
  try {
    const nlohmann::json reply = nlohmann::json::parse(updateCheckResponse);
    if (reply.at("code").get<long long>() != 0) return std::nullopt;
    const nlohmann::json& data = reply.at("data");
    UpdateInfo info;
    info.canUpgrade = data.at("canUpgrade").get<bool>();
    info.address = data.at("address").get<std::string>();
    info.latestVersion = data.at("latestVersion").get<std::string>();
    return info;
  } catch (...) {
    return std::nullopt;
  }
}

bool promptForUpdate() {
  if (updateCheckResponse.empty()) return false;
  std::string address, latestVersion;
  try {
    const nlohmann::json reply = nlohmann::json::parse(updateCheckResponse);
    if (reply.at("code").get<long long>() != 0) return false;
    const nlohmann::json& data = reply.at("data");
    if (!data.at("canUpgrade").get<bool>()) return false;
    address = data.at("address").get<std::string>();
    latestVersion = data.at("latestVersion").get<std::string>();
  } catch (...) {
    return false;
  }
  const std::wstring text = update::newVersionPromptText(latestVersion, zarvo_plugin::kVersion);
  if (RhinoMessageBox(text.c_str(), common::productTitle(), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
    const bool opened = update::openDownloadPage(address);
    ZarvoReporterGA reporter("management");
    reporter.addProperty("operation", "upgrade");
    reporter.addProperty("result", opened ? "success" : "fail");
  }
  return true;
}
