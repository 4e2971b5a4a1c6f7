// A SOCKS proxy on 127.0.0.1 only that never connects anything: it accepts every connection and
// then says nothing more. As a SOCKS 5 proxy it first answers the client's greeting (no
// authentication), so that a client which resolves the server's name itself goes on to that
// lookup; a SOCKS 4 client does the lookup before it sends anything.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace report_test {

class SilentSocksProxy {
 public:
  enum class Version { Socks4, Socks5 };

  explicit SilentSocksProxy(Version version);
  ~SilentSocksProxy();
  SilentSocksProxy(const SilentSocksProxy&) = delete;
  SilentSocksProxy& operator=(const SilentSocksProxy&) = delete;

  int port() const { return m_port; }
  // "socks4://127.0.0.1:PORT" or "socks5://127.0.0.1:PORT"
  std::string url() const;
  // The connections accepted so far.
  int connections() const { return m_connections.load(); }
  // Whether a SOCKS 5 greeting arrived and was answered.
  bool greeted() const { return m_greeted.load(); }

 private:
  void serve();

  Version m_version;
  int m_listener = -1;
  int m_stopPipe[2] = {-1, -1};
  int m_port = 0;
  std::atomic<int> m_connections{0};
  std::atomic<bool> m_greeted{false};
  // Held open until the proxy goes, so that the client waits for an answer that never comes.
  std::mutex m_mutex;
  std::vector<int> m_accepted;
  std::thread m_thread;
};

}  // namespace report_test
