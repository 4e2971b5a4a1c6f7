/*
 * Asks an HTTPS server at load whether a newer plug-in exists, keeps the reply's text, and later
 * turns it into a prompt that can open the download page. checkForUpdate checks the server address
 * and CA bundle taken from the environment. postJsonAsync then posts pluginType, version and cid
 * as JSON on another thread and waits for it. handleUpdateResponse stores the body only when
 * replyProblem finds the fields that promptForUpdate and parseUpdateInfo later read from it.
 * Versions from the reply pass through displayVersion before they are shown, and the address is
 * checked before the shell opens it.
 */
#include "report/zarvoUpdateCheck.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "report/zarvoInvisibleCharacters.h"
#include "report/zarvoReporter.h"
#include "rhino/rhino_message_box.h"
#include "sync/zarvoClient.h"
#include "win32/shellapi.h"
#include "win32/winuser.h"

// Empty until a reply passes replyProblem; a reply with a non-zero code is stored too, and its
// readers then find no update.
std::string updateCheckResponse;

namespace {

constexpr LANGID kChineseSimplified = 2052;
constexpr std::chrono::milliseconds kUpdateTimeout{2000};
constexpr std::size_t kMaxVersionCharacters = 64;
// Far above any answer the server gives; a larger one is refused whole.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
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

// Names what a reply lacks: the field when it is missing or of another type than `is` wants.
template <typename Is>
std::optional<std::string> fieldProblem(const nlohmann::json& object, const char* path, const char* key, Is is,
                                        const char* kind) {
  const auto found = object.find(key);
  // With path "data"."address" and kind "a string", a missing or numeric address gives "field
  // "data"."address" missing or not a string".
  if (found == object.end() || !is(*found)) return fmt::format("field {} missing or not {}", path, kind);
  return std::nullopt;
}

void updateResponseCallback(const https::Response& response) { handleUpdateResponse(response); }

void postJsonTask(const https::Request& request, const std::function<void(const https::Response&)>& callback) {
  // Runs on the task's thread, so the callback runs there too while the loading thread waits in
  // task.get.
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

bool isUsableCaBundle(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file(path);
  // The error_code overload turns a missing path or a failed check into false instead of throwing;
  // a directory also gives false.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  // Opening a regular file cannot block, so this asks only whether it can be read.
  std::ifstream in(file, std::ios::binary);
  return in.is_open();
}

std::optional<std::string> replyProblem(long status, const std::string& body) {
  // Checked in order, so the first problem found is the one named: status, JSON, object, code,
  // then the three fields of data.
  if (status != 200) return fmt::format("HTTP status {}", status);
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(body);
  } catch (const std::exception&) {
    return std::string("not JSON");
  }
  if (!reply.is_object()) return std::string("not a JSON object");
  const auto isNumber = [](const nlohmann::json& v) { return v.is_number_integer(); };
  if (auto problem = fieldProblem(reply, "\"code\"", "code", isNumber, "a whole number")) return problem;
  // Any other code means no update; the readers need nothing more of such a reply.
  if (reply["code"].get<long long>() != 0) return std::nullopt;
  const auto isObject = [](const nlohmann::json& v) { return v.is_object(); };
  if (auto problem = fieldProblem(reply, "\"data\"", "data", isObject, "an object")) return problem;
  const nlohmann::json& data = reply["data"];
  const auto isBool = [](const nlohmann::json& v) { return v.is_boolean(); };
  const auto isString = [](const nlohmann::json& v) { return v.is_string(); };
  if (auto problem = fieldProblem(data, "\"data\".\"canUpgrade\"", "canUpgrade", isBool, "a boolean")) return problem;
  if (auto problem = fieldProblem(data, "\"data\".\"address\"", "address", isString, "a string")) return problem;
  if (auto problem = fieldProblem(data, "\"data\".\"latestVersion\"", "latestVersion", isString, "a string"))
    return problem;
  return std::nullopt;
}

bool isOpenableDownloadAddress(const std::string& address) {
  constexpr std::string_view kScheme = "https://";
  if (!startsWithNoCase(address, kScheme)) return false;
  // Control bytes, the space, DEL and the three quote characters are refused byte by byte; bytes
  // above 0x7f pass here and are tested as characters below.
  const bool clean = std::none_of(address.begin(), address.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '`';
  });
  if (!clean) return false;
  bool hidden = false;
  // Any character the invisible-character table lists, anywhere in the address, refuses it.
  forEachCharacter(common::utf8ToWide(address), [&hidden](char32_t c, std::size_t, std::size_t) {
    if (isInvisibleCharacter(c)) hidden = true;
  });
  if (hidden) return false;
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
  // ShellExecuteW reports success with a value greater than 32; lower values are error codes,
  // which are logged as returned.
  const bool opened = reinterpret_cast<INT_PTR>(result) > 32;
  if (!opened) ZLOG_WARN("the shell could not open {} (result {})", address, reinterpret_cast<INT_PTR>(result));
  return opened;
}

std::wstring newVersionPromptFormat(LANGID language) {
  if (language == kChineseSimplified) return L" 发现新版: {} \n 当前版本: {} \n\n 点击“确定”前往官网下载";
  return L" New version: {} \n Current version: {} \n\n Click OK to download.";
}

std::wstring displayVersion(std::wstring_view version) {
  std::wstring shown;
  bool full = false;
  forEachCharacter(version, [&](char32_t c, std::size_t first, std::size_t units) {
    // The ordinary space is seen as what it is; every other blank, and what shows nothing, goes.
    if (full || (c != U' ' && isInvisibleCharacter(c))) return;
    // A character in two UTF-16 units is kept whole or not at all.
    if (shown.size() + units > kMaxVersionCharacters) {
      // Once one character does not fit, every later one is skipped too, so the result is a
      // prefix: with 63 units kept, a two-unit character would make 65 and ends the text.
      full = true;
      return;
    }
    shown.append(version.substr(first, units));
  });
  return shown;
}

std::wstring displayVersion(const std::string& utf8Version) { return displayVersion(common::utf8ToWide(utf8Version)); }

std::wstring newVersionPromptText(const std::string& latestVersion, const std::string& currentVersion) {
  // The format was chosen at library load, and both versions are cleaned first, so a reply cannot
  // put hidden or layout-changing characters into the prompt.
  return fmt::format(fmt::runtime(gNewVersionPromptFormat), displayVersion(latestVersion),
                     displayVersion(currentVersion));
}

}  // namespace update

void checkForUpdate() {
  const std::string server = update::apiServer();
  // Compared without regard to case on the whole address, so an http server or a mistyped scheme
  // ends the check before anything is sent.
  if (!startsWithNoCase(server, "https://")) {
    ZLOG_WARN("ZARVO_API_SERVER {:?} is not an https address; the update check is skipped", server);
    return;
  }
  // An empty variable means the system's authorities; a set one must name a readable regular file.
  if (const std::string bundle = update::caBundle(); !bundle.empty() && !update::isUsableCaBundle(bundle)) {
    ZLOG_WARN("ZARVO_API_CA_BUNDLE {:?} is not a regular file that can be read; the update check is skipped", bundle);
    return;
  }
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"pluginType", kPluginType}, {"version", zarvo_plugin::kVersion}, {"cid", ZarvoClient::getCid()}};
  postJsonAsync(server + update::kUpdatePath, updateResponseCallback, pairs);
}

void postJsonAsync(const std::string& url, std::function<void(const https::Response&)> callback,
                   const std::vector<std::pair<std::string, std::string>>& pairs) {
  try {
    // A value that is not UTF-8 cannot be written as JSON: that, too, ends here.
    nlohmann::json object = nlohmann::json::object();
    // A repeated key keeps its last value, because operator[] overwrites.
    for (const auto& [key, value] : pairs) object[key] = value;
    https::Request request;
    request.url = url;
    request.headers = {"content-type: application/json"};
    request.body = object.dump();
    request.timeout = kUpdateTimeout;
    request.caBundle = update::caBundle();
    request.maxBodyBytes = kMaxReplyBytes;
    // Started here, on the loading thread, before the task uses it from its own.
    https::startLibrary();
    // std::async copies the request into the task, so the local can go away; get rethrows anything
    // the task threw, which is caught below.
    std::future<void> task = std::async(std::launch::async, postJsonTask, request, std::move(callback));
    // The load waits for the reply or the time-out; nothing of the task outlives this call.
    task.get();
  } catch (const std::exception& e) {
    ZLOG_WARN("the update check failed: {}", e.what());
  } catch (...) {
    ZLOG_WARN("the update check failed: an exception of unknown type");
  }
}

void handleUpdateResponse(const https::Response& response) {
  // Checked first: a body over the limit also leaves received false, and this branch gives the
  // more precise log.
  if (response.bodyTooLarge) {
    ZLOG_WARN("the update check's reply is not used: larger than {} bytes", kMaxReplyBytes);
    return;
  }
  if (!response.received) {
    ZLOG_WARN("no answer to the update check: {}", response.error);
    return;
  }
  if (const std::optional<std::string> problem = update::replyProblem(response.status, response.body)) {
    ZLOG_WARN("the update check's reply is not used: {}", *problem);
    return;
  }
  ZLOG_INFO("update check answered with HTTP status {}", response.status);
  // Only the body is kept; its status must have been 200 to pass replyProblem.
  updateCheckResponse = response.body;
}

std::optional<UpdateInfo> parseUpdateInfo() {
  try {
    // Parses the stored text again; an empty text, a missing field or a wrong type throws, and
    // that becomes no answer.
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
  // Returns true once a prompt was shown, whatever the user chose; returns false when there is no
  // stored answer or no upgrade.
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
    // Reported through the support library only, and only after the user pressed OK.
    ZarvoReporterGA reporter("management");
    reporter.addProperty("operation", "upgrade");
    reporter.addProperty("result", opened ? "success" : "fail");
  }
  return true;
}
