#include "tlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace report_test {
namespace {

// Deleters so that unique_ptr frees OpenSSL keys and certificates on every exit, including when
// check() throws midway.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The context names both issuer and subject, which the key identifier extensions need in order to
// find their keys; X509_add_ext stores its own copy, so the one made here is freed.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `subjectKey`, signed by `issuerKey` (itself when `issuer` is null).
Cert makeCertificate(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey, bool authority) {
  // Shared by all certificates, so each one gets a distinct serial number, starting at 1.
  static std::atomic<long> serial{1};
  Cert cert(X509_new());
  check(cert != nullptr, "allocation");
  // Version 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from an hour ago for one day, so small clock differences do not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Update check tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // With no issuer the certificate signs itself, and its issuer name is its own subject.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

void writePem(const std::filesystem::path& path, X509* cert) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "cannot write the PEM file");
  const bool ok = PEM_write_X509(file, cert) == 1;
  // The file is closed before the result is checked, so a failed write does not leave it open.
  std::fclose(file);
  check(ok, "PEM output");
}

std::filesystem::path freshFolder() {
  static std::atomic<int> count{0};
  // The process id plus a per-process counter keeps each server's folder apart; remove_all clears
  // anything left under that name.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("zarvo-tls-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

TlsTestServer::TlsTestServer() : m_folder(freshFolder()) {
  // A client that gives up closes its end while a late reply is still being written.
  ::signal(SIGPIPE, SIG_IGN);

  const Key authorityKey = makeKey();
  const Cert authority = makeCertificate("Update check test authority", authorityKey.get(), nullptr,
                                         authorityKey.get(), true);
  const Key serverKey = makeKey();
  const Cert serverCert = makeCertificate("127.0.0.1", serverKey.get(), authority.get(), authorityKey.get(), false);
  const Key otherKey = makeKey();
  // This authority never signs the server certificate, so a client trusting only other-ca.pem
  // cannot verify the server.
  const Cert other = makeCertificate("Another test authority", otherKey.get(), nullptr, otherKey.get(), true);
  writePem(m_folder / "ca.pem", authority.get());
  char hashName[32];
  // Eight hex digits of the subject hash plus ".0", the file name OpenSSL looks up in a hashed
  // certificate directory.
  std::snprintf(hashName, sizeof hashName, "%08lx.0", X509_subject_name_hash(authority.get()));
  std::filesystem::create_directories(trustedCaFolder());
  writePem(std::filesystem::path(trustedCaFolder()) / hashName, authority.get());
  writePem(m_folder / "other-ca.pem", other.get());

  m_server = std::make_unique<httplib::SSLServer>(serverCert.get(), serverKey.get());
  check(m_server->is_valid(), "the server's TLS context");
  // One request per connection, so stopping never waits on an idle kept-alive connection.
  m_server->set_keep_alive_max_count(1);
  // Each handler records its request and copies the current reply under the lock, so a setReply()
  // during a request affects only later requests.
  m_server->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Reply reply;
    {
      std::unique_lock lock(m_mutex);
      m_requests.push_back({request.method, request.path, request.get_header_value("Content-Type"), request.body});
      reply = m_reply;
      // The delay waits on the condition variable, so the destructor's m_stopped ends it early
      // instead of holding the handler for the full delay.
      if (reply.delay.count() > 0) m_stopping.wait_for(lock, reply.delay, [this] { return m_stopped; });
    }
    response.status = reply.status;
    if (!reply.chunked) {
      response.set_content(reply.body, reply.contentType.c_str());
      return;
    }
    response.set_chunked_content_provider(reply.contentType, [body = reply.body](std::size_t offset,
                                                                                 httplib::DataSink& sink) {
      // The provider is called with the number of bytes sent so far; a 10000-byte body goes out as
      // 4096, 4096 and 1808 bytes, and then done() is called.
      constexpr std::size_t kChunk = 4096;
      if (offset < body.size()) {
        sink.write(body.data() + offset, std::min(kChunk, body.size() - offset));
      } else {
        sink.done();
      }
      return true;
    });
  });
  // Loopback only: the server is never reachable from another machine.
  m_port = m_server->bind_to_any_port("127.0.0.1");
  check(m_port > 0, "binding to 127.0.0.1");
  // Already listening: requests made before the accepting thread runs wait in the backlog.
  m_thread = std::thread([this] {
    m_server->listen_after_bind();
    // Set when listening ends, for instance on failure, so that the wait below cannot spin
    // forever.
    m_listenEnded = true;
  });
  // The server only honours stop() once its accept loop runs: a test that ends before then would
  // leave the loop waiting for a connection that never comes, and the destructor's join with it.
  while (!m_server->is_running() && !m_listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  check(m_server->is_running(), "the accepting thread");
}

TlsTestServer::~TlsTestServer() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock so that a handler between its predicate check and its wait still sees the
    // change.
    m_stopped = true;
  }
  m_stopping.notify_all();
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  std::error_code ignored;
  // Errors during removal are ignored, so the destructor never throws.
  std::filesystem::remove_all(m_folder, ignored);
}

void TlsTestServer::setReply(Reply reply) {
  std::lock_guard lock(m_mutex);
  m_reply = std::move(reply);
}

std::string TlsTestServer::baseUrl() const { return "https://127.0.0.1:" + std::to_string(m_port); }

std::vector<ReceivedRequest> TlsTestServer::requests() const {
  std::lock_guard lock(m_mutex);
  // Returns a copy taken under the lock, so callers can read it while requests keep arriving.
  return m_requests;
}

// Binds port 0 to learn a free loopback port from the kernel, then closes the socket without ever
// listening on it; returns 0 if any step fails.
int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace report_test
