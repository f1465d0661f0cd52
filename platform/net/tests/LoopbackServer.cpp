/*
 * Runs a small HTTP server on one background thread, which takes connections one after another:
 * each is read as a single request, recorded under the mutex, passed to the handler and answered
 * piece by piece. A pipe ends the thread's waits at shutdown; its byte is never read out, so later
 * polls on it return at once too. The rest makes throwaway certificates: TestPki creates an
 * authority, signs server certificates with it and keeps the TLS contexts that a server borrows.
 */
#include "platform/net/tests/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace platform::net::testing {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// One connection, plain or TLS.
class Connection {
 public:
  // Takes over fd, which the destructor closes. A failed handshake does not throw; it only clears
  // FOk, so Ok must be checked before the first read.
  Connection(int fd, SSL_CTX* tls) : FFd(fd) {
    if (tls) {
      FSsl = SSL_new(tls);
      SSL_set_fd(FSsl, fd);
      if (SSL_accept(FSsl) != 1) FOk = false;
    }
  }
  // SSL_set_fd does not hand the socket to OpenSSL, so freeing the session leaves fd open and it
  // is closed separately, after the shutdown message has been sent through it.
  ~Connection() {
    if (FSsl) {
      SSL_shutdown(FSsl);
      SSL_free(FSsl);
    }
    ::close(FFd);
  }
  bool Ok() const { return FOk; }
  long Read(char* buffer, size_t size) {
    if (FSsl) return SSL_read(FSsl, buffer, static_cast<int>(size));
    return ::recv(FFd, buffer, size, 0);
  }
  // One send may take only part of the data, so the loop goes on from the first unsent byte until
  // everything is out or the peer fails.
  bool Write(const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
      long n = FSsl ? SSL_write(FSsl, data.data() + at, static_cast<int>(data.size() - at))
                    : ::send(FFd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int FFd;
  SSL* FSsl = nullptr;
  bool FOk = true;
};

bool ReadRequest(Connection& c, SeenRequest& out) {
  std::string data;
  char buffer[4096];
  size_t headEnd;
  // Searches the whole buffer again after each read, because the blank line that ends the head may
  // be split between two reads.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    long n = c.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  std::string head = data.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  // The target lies between the first and the last space: for "GET /x HTTP/1.1" these are at 3 and
  // 6, so two characters from position 4 give "/x".
  auto sp1 = first.find(' '), sp2 = first.rfind(' ');
  out.method = first.substr(0, sp1);
  out.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  // With no line break the head is the request line alone, and the header loop is skipped.
  size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      out.headers.emplace_back(line.substr(0, colon), value);
    }
    at = end + 2;
  }
  // The last read may have gone past the blank line; those bytes already belong to the body.
  out.body = data.substr(headEnd + 4);
  // Without the header the text is empty and strtoul gives 0, so no further body is waited for.
  size_t length = std::strtoul(out.Header("Content-Length").c_str(), nullptr, 10);
  while (out.body.size() < length) {
    long n = c.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    out.body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// When a header is repeated, the first one wins.
std::string SeenRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (Lower(n) == Lower(name)) return v;
  return {};
}

bool SeenRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers)
    if (Lower(h.first) == Lower(name)) return true;
  return false;
}

std::string Answer(int status, const std::string& reason, const std::string& body,
                   const std::vector<std::string>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  // The length counts bytes, not characters. "Connection: close" tells the client what the server
  // does anyway, since it serves one request per connection.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return out;
}

LoopbackServer::LoopbackServer(Handler handler, SSL_CTX* tls) : FHandler(std::move(handler)), LTls(tls) {
  // OpenSSL writes to the socket itself, without MSG_NOSIGNAL: a client that hangs up in the middle of
  // a handshake (a refused certificate) must not end the test process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which lets the system choose a free one; getsockname then reads the
  // choice back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe(FWake) != 0)
    throw std::runtime_error("loopback server: no socket");
  FPort = ntohs(addr.sin_port);
  // Started last, because the thread uses the listener and the pipe straight away.
  FThread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  FStopping = true;
  char byte = 1;
  (void)!::write(FWake[1], &byte, 1);
  // The thread must have ended before the descriptors it polls are closed.
  FThread.join();
  ::close(FListener);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return std::string(LTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + path;
}

// Returns a copy made under the lock, since the server thread may append at the same time.
std::vector<SeenRequest> LoopbackServer::Requests() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRequests;
}

void LoopbackServer::Serve() {
  while (!FStopping) {
    pollfd fds[2] = {{FListener, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    // Waits without a time limit. The pipe is checked first, so a stop request wins over a
    // connection that is waiting as well.
    if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) break;
    int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) Handle(fd);
  }
}

void LoopbackServer::Handle(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // From here on c owns fd, so each return below also closes the connection.
  Connection c(fd, LTls);
  SeenRequest request;
  if (!c.Ok() || !ReadRequest(c, request)) return;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // Recorded before any answer is sent, so a client that has its answer can rely on finding the
    // request in Requests().
    FRequests.push_back(request);
  }
  Reply reply = FHandler(request);
  if (reply.silent) {
    // Keeps the connection open without a word until the destructor writes to the pipe; returning
    // at once would close it, which the client would notice.
    pollfd wake{FWake[0], POLLIN, 0};
    ::poll(&wake, 1, -1);
    return;
  }
  for (size_t i = 0; i < reply.pieces.size(); ++i) {
    if (i > 0 && reply.pauseMs > 0) {
      pollfd wake{FWake[0], POLLIN, 0};
      // Serves as a sleep that shutdown can cut short: 0 means the pause ran out and the next
      // piece is due. Three pieces with a pause of 50 wait twice, about 100 ms in all.
      if (::poll(&wake, 1, static_cast<int>(reply.pauseMs)) != 0) return;  // the server stops
    }
    if (!c.Write(reply.pieces[i])) return;
  }
}

uint16_t ClosedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);  // bound, never listening: connections to it are refused
  return ntohs(addr.sin_port);
}

// ---- TestPki

namespace {

EVP_PKEY* NewKey() {
  return EVP_EC_gen("P-256");
}

// Without an issuer the certificate names itself as issuer and is signed with its own key. The
// caller owns the result.
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                     const std::string& altNames, bool ca) {
  static long serial = 1;
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Offsets are in seconds from now: valid from an hour ago until a day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The key identifier extensions are worked out from the certificates set here, so this comes
  // before the first add, and the public key must already be in place.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  auto add = [&](int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext) {
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
  };
  add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add(NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  add(NID_subject_key_identifier, "hash");
  if (issuer) add(NID_authority_key_identifier, "keyid:always");
  if (!altNames.empty()) add(NID_subject_alt_name, altNames);
  if (!ca) add(NID_ext_key_usage, "serverAuth");
  // Signing comes last because the signature covers the fields and extensions set above.
  X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

}  // namespace

TestPki::TestPki() {
  FCaKey = NewKey();
  FCaCert = NewCertificate(FCaKey, "Dovra Test CA", nullptr, nullptr, "", true);
}

TestPki::~TestPki() {
  for (SSL_CTX* c : FContexts) SSL_CTX_free(c);
  X509_free(FCaCert);
  EVP_PKEY_free(FCaKey);
}

void TestPki::WriteCaPem(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  PEM_write_X509(f, FCaCert);
  std::fclose(f);
}

SSL_CTX* TestPki::ServerContext(const std::string& altNames) {
  EVP_PKEY* key = NewKey();
  X509* cert = NewCertificate(key, "Dovra Test Server", FCaCert, FCaKey, altNames, false);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to certificate and key, so the local ones are dropped
  // here.
  X509_free(cert);
  EVP_PKEY_free(key);
  FContexts.push_back(ctx);
  return ctx;
}

}  // namespace platform::net::testing
