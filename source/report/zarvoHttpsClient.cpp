#include "report/zarvoHttpsClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace https {
namespace {

// libcurl's global state lives from the first request's preparation until the library unloads:
// held by a static object, not started by one, so nothing runs during static construction.
class CurlGlobal {
 public:
  CurlGlobal() : m_ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
  ~CurlGlobal() {
    if (m_ok) curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

 private:
  bool m_ok;
};

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

void startLibrary() { static CurlGlobal global; }

Response post(const Request& request) {
  startLibrary();
  Response response;
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) {
    response.error = "cannot create a libcurl handle";
    return response;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& line : request.headers) {
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (extended == nullptr) {
      response.error = "cannot build the request headers";
      return response;
    }
    (void)headers.release();
    headers.reset(extended);
  }
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  CURLcode set = CURLE_OK;
  const auto option = [&set](CURLcode result) {
    if (set == CURLE_OK) set = result;
  };
  option(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText));
  option(curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()));
  option(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
  option(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  option(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
  option(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  option(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!request.caBundle.empty()) option(curl_easy_setopt(h, CURLOPT_CAINFO, request.caBundle.c_str()));
  option(curl_easy_setopt(h, CURLOPT_POST, 1L));
  option(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
  option(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str()));
  option(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  option(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count())));
  // Requests run on worker threads: time-outs must not rely on signals.
  option(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  option(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody));
  option(curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body));
  if (set != CURLE_OK) {
    response.error = curl_easy_strerror(set);
    return response;
  }
  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) {
    response.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result));
    response.body.clear();
    return response;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.received = true;
  return response;
}

}  // namespace https
