// One HTTPS request over libcurl. The server's certificate and host name are always verified;
// nothing turns that off. The time-out covers the whole request: name lookup, connection, TLS
// handshake, sending and the reply.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace https {

struct Request {
  std::string url;
  // Whole header lines, "name: value".
  std::vector<std::string> headers;
  std::string body;
  std::chrono::milliseconds timeout{2000};
  // A PEM file of the authorities to trust instead of the system's; empty for the system's.
  std::string caBundle;
};

struct Response {
  // False when no reply arrived: no connection, a TLS failure, the time-out, a bad address.
  bool received = false;
  // libcurl's text for what failed; empty when a reply arrived.
  std::string error;
  long status = 0;
  std::string body;
};

// Starts libcurl's global state (on Windows this is also where sockets are started); later calls
// do nothing. Call it from one thread before requests run on others. It is released when the
// plug-in's library is unloaded.
void startLibrary();

// A POST of `body`; only https addresses are followed, and redirects are not.
Response post(const Request& request);

}  // namespace https
