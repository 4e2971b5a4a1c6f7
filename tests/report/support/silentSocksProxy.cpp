/*
 * Runs the silent SOCKS proxy. The constructor binds a listener on a kernel-chosen loopback port
 * and starts serve() on its own thread. serve() accepts connections and keeps every accepted
 * socket open; for SOCKS 5 it also reads the greeting and answers it with no authentication. The
 * destructor writes to a pipe that wakes each poll in serve(), which then returns, so the thread
 * can be joined before any descriptor is closed.
 */
#include "silentSocksProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace report_test {

// sin_port stays 0, so bind lets the kernel pick the port, which getsockname reads back; any
// failing step closes the listener and throws.
SilentSocksProxy::SilentSocksProxy(Version version) : m_version(version) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 8) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
    if (m_listener >= 0) ::close(m_listener);
    throw std::runtime_error("the SOCKS test proxy cannot listen on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { serve(); });
}

SilentSocksProxy::~SilentSocksProxy() {
  const char stop = 's';
  (void)!::write(m_stopPipe[1], &stop, 1);
  m_thread.join();
  for (int fd : m_accepted) ::close(fd);
  ::close(m_listener);
  ::close(m_stopPipe[0]);
  ::close(m_stopPipe[1]);
}

std::string SilentSocksProxy::url() const {
  return std::string(m_version == Version::Socks4 ? "socks4" : "socks5") + "://127.0.0.1:" + std::to_string(m_port);
}

void SilentSocksProxy::serve() {
  for (;;) {
    pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(m_mutex);
      m_accepted.push_back(client);
    }
    ++m_connections;
    if (m_version != Version::Socks5) continue;
    // The greeting: version 5, the number of methods, the methods. Answered with "no
    // authentication"; the connection request that follows is never answered.
    unsigned char greeting[2 + 255];
    std::size_t have = 0;
    // The first read takes two bytes, the second of which is the method count; later reads take
    // the rest, at most 257 bytes in all. Example: 05 01 00 arrives as two bytes, then one.
    while (have < 2 || have < 2u + greeting[1]) {
      pollfd wait[2] = {{client, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
      if (::poll(wait, 2, -1) < 0) continue;
      if (wait[1].revents != 0) return;
      const ssize_t got = ::read(client, greeting + have, (have < 2 ? 2 : 2u + greeting[1]) - have);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    // A client that closed early, or one whose version is not 5, gets no answer and is simply held
    // open.
    if (have < 2 || greeting[0] != 5) continue;
    const unsigned char choice[2] = {5, 0};
    if (::write(client, choice, sizeof choice) == static_cast<ssize_t>(sizeof choice)) m_greeted = true;
  }
}

}  // namespace report_test
