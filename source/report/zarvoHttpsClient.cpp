#include "report/zarvoHttpsClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/zarvoLog.h"
#include "win32/win32.h"

namespace https {
namespace {

// libcurl's global state: started by the first request's preparation, released by stopLibrary
// once no request runs. Nothing starts or releases it during static construction or destruction.
struct LibraryState {
  std::mutex mutex;
  bool started = false;
  int running = 0;
  // A request ended while its name lookup still ran on libcurl's resolver thread, which libcurl
  // then leaves to finish alone: its code stays loaded and its global state is never released.
  bool lookupLeftRunning = false;
  // libcurl's module was pinned for that lookup.
  bool modulePinned = false;
};

LibraryState& library() {
  static LibraryState state;
  return state;
}

// Counts a request as running for as long as it lives, so that the library is not released
// under it.
class RunningRequest {
 public:
  RunningRequest() {
    LibraryState& state = library();
    std::lock_guard lock(state.mutex);
    if (!state.started) state.started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    m_started = state.started;
    if (m_started) ++state.running;
  }
  ~RunningRequest() {
    if (!m_started) return;
    LibraryState& state = library();
    std::lock_guard lock(state.mutex);
    --state.running;
  }
  RunningRequest(const RunningRequest&) = delete;
  RunningRequest& operator=(const RunningRequest&) = delete;

  bool started() const { return m_started; }

 private:
  bool m_started = false;
};

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Where the reply's body goes while it arrives.
struct BodySink {
  std::string* body;
  std::size_t limit;
  bool tooLarge = false;
  bool failed = false;
};

// Called by libcurl: returning less than it was given ends the transfer with a write error.
// Nothing may leave it as an exception.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) noexcept {
  auto* sink = static_cast<BodySink*>(target);
  const std::size_t length = size * count;
  if (length > sink->limit - sink->body->size()) {
    sink->tooLarge = true;
    return 0;
  }
  try {
    sink->body->append(data, length);
  } catch (...) {
    sink->failed = true;
    return 0;
  }
  return length;
}

// Called by libcurl before each name lookup it starts for a request: the server's, a proxy's, and
// the server's again behind a SOCKS proxy that leaves the lookup to the client (socks4://,
// socks5://), which begins only once the proxy has answered. A literal address is counted too.
int countLookup(void*, void*, void* count) noexcept {
  ++*static_cast<int*>(count);
  return 0;
}

// Whether a request that has ended may have left a name lookup running. libcurl does not wait for
// its resolver thread when a request gives up (see CURLOPT_QUICK_EXIT), and nothing tells when
// that thread has finished, so anything not known to have finished counts as running:
// - a request that succeeded had every lookup it started answered before it could connect;
// - one that started none left none;
// - "no such host" or "no such proxy" is the answer of the last lookup it started, and libcurl
//   starts a lookup only after the one before it has answered;
// - libcurl's lookup time is that of the first lookup alone, so it clears a request only when
//   that was its only one.
bool mayHaveLeftALookup(CURL* handle, CURLcode result, int lookupsStarted) {
  if (result == CURLE_OK || lookupsStarted == 0) return false;
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) return false;
  curl_off_t lookupMicroseconds = 0;
  const bool firstAnswered =
      curl_easy_getinfo(handle, CURLINFO_NAMELOOKUP_TIME_T, &lookupMicroseconds) == CURLE_OK && lookupMicroseconds > 0;
  return !(lookupsStarted == 1 && firstAnswered);
}

// A lookup left running returns into libcurl's code when its thread wakes, at any time later: the
// module holding that code must outlive the plug-in, and libcurl's global clean-up must not run
// under the thread.
void holdLibraryForLookup(CURL* handle, CURLcode result, int lookupsStarted) {
  if (!mayHaveLeftALookup(handle, result, lookupsStarted)) return;
  LibraryState& state = library();
  std::lock_guard lock(state.mutex);
  if (state.lookupLeftRunning) return;
  state.lookupLeftRunning = true;
  HMODULE module = nullptr;
  // Pinned for the rest of the process; the handle is never freed.
  state.modulePinned =
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&curl_easy_init)), &module) != FALSE;
  if (!state.modulePinned)
    ZLOG_WARN("the network library's module could not be kept loaded for a name lookup left running (error {}); "
              "the process may crash if that lookup ends after the library was unloaded",
              GetLastError());
}

}  // namespace

void startLibrary() {
  LibraryState& state = library();
  std::lock_guard lock(state.mutex);
  if (!state.started) state.started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

bool stopLibrary() {
  LibraryState& state = library();
  std::lock_guard lock(state.mutex);
  if (state.running > 0 || state.lookupLeftRunning) return false;
  if (state.started) curl_global_cleanup();
  state.started = false;
  return true;
}

bool libraryStarted() {
  LibraryState& state = library();
  std::lock_guard lock(state.mutex);
  return state.started;
}

bool lookupLeftRunning() {
  LibraryState& state = library();
  std::lock_guard lock(state.mutex);
  return state.lookupLeftRunning;
}

bool libraryPinned() {
  LibraryState& state = library();
  std::lock_guard lock(state.mutex);
  return state.modulePinned;
}

Response post(const Request& request) {
  Response response;
  const RunningRequest running;
  if (!running.started()) {
    response.error = "cannot start libcurl";
    return response;
  }
  // libcurl writes into this buffer until the handle is cleaned up, so it is made first and
  // released last.
  char errorText[CURL_ERROR_SIZE] = {};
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
  BodySink sink{&response.body, request.maxBodyBytes};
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
  if (!request.caBundle.empty()) {
    // The bundle alone: libcurl would otherwise also trust its built-in certificate folder, and
    // the system's own store where it was built to use that by default (CURLSSLOPT_NATIVE_CA).
    option(curl_easy_setopt(h, CURLOPT_CAINFO, request.caBundle.c_str()));
    option(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
    option(curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, 0L));
  }
  option(curl_easy_setopt(h, CURLOPT_POST, 1L));
  option(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
  option(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str()));
  option(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  option(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count())));
  // A reply that announces its length is refused before any of it is read.
  option(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes)));
  // Requests run on worker threads: time-outs must not rely on signals.
  option(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  option(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody));
  option(curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink));
  int lookupsStarted = 0;
  option(curl_easy_setopt(h, CURLOPT_RESOLVER_START_FUNCTION, &countLookup));
  option(curl_easy_setopt(h, CURLOPT_RESOLVER_START_DATA, &lookupsStarted));
  if (set != CURLE_OK) {
    response.error = curl_easy_strerror(set);
    return response;
  }
  // Without it the handle's clean-up joins a name lookup that never answers, long after the
  // time-out. A libcurl too old to know the option still times out, only later.
#if LIBCURL_VERSION_NUM >= 0x075700
  (void)curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
  const CURLcode result = curl_easy_perform(h);
  holdLibraryForLookup(h, result, lookupsStarted);
  if (result != CURLE_OK) {
    response.bodyTooLarge = sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED;
    if (response.bodyTooLarge)
      response.error = "the reply is larger than " + std::to_string(request.maxBodyBytes) + " bytes";
    else if (sink.failed)
      response.error = "the reply could not be kept";
    else
      response.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result));
    response.body.clear();
    response.body.shrink_to_fit();
    return response;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.received = true;
  return response;
}

}  // namespace https
