// An HTTPS server on 127.0.0.1 only, for the update check's tests. Its certificate is signed by a
// certificate authority made when the server is made; the authority's PEM file is what a client
// trusts. A second authority, which signed nothing the server shows, stands for a wrong one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace report_test {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // How long the server waits before it answers (it gives up early when it is stopped).
  std::chrono::milliseconds delay{0};
  // Sent in chunks without a length ahead, so that a client learns the size only as it reads.
  bool chunked = false;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
};

class TlsTestServer {
 public:
  TlsTestServer();
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // Every request gets this reply from now on.
  void setReply(Reply reply);

  // "https://127.0.0.1:PORT"
  std::string baseUrl() const;
  int port() const { return m_port; }
  std::string trustedCaFile() const { return (m_folder / "ca.pem").string(); }
  std::string untrustedCaFile() const { return (m_folder / "other-ca.pem").string(); }
  // A certificate folder as OpenSSL reads one (each authority under its subject hash, "HASH.0")
  // holding the authority that signed the server's certificate.
  std::string trustedCaFolder() const { return (m_folder / "ca-folder").string(); }

  std::vector<ReceivedRequest> requests() const;

 private:
  std::filesystem::path m_folder;
  std::unique_ptr<httplib::SSLServer> m_server;
  std::atomic<bool> m_listenEnded{false};
  std::thread m_thread;
  int m_port = 0;

  mutable std::mutex m_mutex;
  std::condition_variable m_stopping;
  bool m_stopped = false;
  Reply m_reply;
  std::vector<ReceivedRequest> m_requests;
};

// A closed port on 127.0.0.1: nothing listens there while the value is in use.
int closedLoopbackPort();

}  // namespace report_test
