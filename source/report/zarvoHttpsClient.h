// One HTTPS request over libcurl. The server's certificate and host name are always verified;
// nothing turns that off. The time-out covers the whole request: name lookup, connection, TLS
// handshake, sending and the reply.
#pragma once

#include <chrono>
#include <cstddef>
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
  // A reply body longer than this fails the request; nothing of it is kept.
  std::size_t maxBodyBytes = 64 * 1024;
};

struct Response {
  // False when no reply arrived: no connection, a TLS failure, the time-out, a bad address, a
  // body above the request's limit.
  bool received = false;
  // What failed; empty when a reply arrived.
  std::string error;
  // The reply's body was longer than the request allows (then `received` is false).
  bool bodyTooLarge = false;
  long status = 0;
  std::string body;
};

// Starts libcurl's global state (on Windows this is also where sockets are started); later calls
// do nothing until stopLibrary. Call it from one thread before requests run on others.
void startLibrary();
// Releases libcurl's global state when no request is running and no request has left a name
// lookup running (see lookupLeftRunning); a request started afterwards starts it again. Called
// when the plug-in unloads, never from a static destructor: on Windows those run under the loader
// lock, where releasing sockets is not allowed. True when nothing is left held.
bool stopLibrary();
// True between startLibrary and stopLibrary.
bool libraryStarted();
// True once a request ended while a name lookup it started may still run (the server's, a
// proxy's, or the server's behind a SOCKS proxy). The lookup's thread may then wake at any time
// later: libcurl's module is pinned for the rest of the process and its global state is never
// released.
bool lookupLeftRunning();
// True when libcurl's module was pinned for such a lookup; false when there was none or the pin
// failed (which is logged).
bool libraryPinned();

// A POST of `body`; only https addresses are followed, and redirects are not.
Response post(const Request& request);

}  // namespace https
