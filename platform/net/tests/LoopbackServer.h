// A small HTTP server on 127.0.0.1 for the client's tests: it answers each
// request from a handler, in pieces written one by one, and can wrap its
// connections in TLS with a certificate the test made.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace platform::net::testing {

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string Header(const std::string& name) const;  // ignoring case; empty when absent
  bool HasHeader(const std::string& name) const;
};

struct Reply {
  std::vector<std::string> pieces;  // written one by one, the head included
  bool silent = false;              // read the request, then say nothing until the server stops
  uint32_t pauseMs = 0;             // between two pieces (a slow server)
};

// Status line, headers and body as one answer, with Content-Length.
std::string Answer(int status, const std::string& reason, const std::string& body,
                   const std::vector<std::string>& headers = {});

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;
  // tls, when given, is used for every connection (not owned; it must
  // outlive the server).
  explicit LoopbackServer(Handler handler, SSL_CTX* tls = nullptr);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& path = "/") const;
  std::vector<SeenRequest> Requests();

 private:
  void Serve();
  void Handle(int fd);

  Handler FHandler;
  SSL_CTX* LTls;
  int FListener = -1;
  int FWake[2] = {-1, -1};
  uint16_t FPort = 0;
  std::atomic<bool> FStopping{false};
  std::mutex FMutex;
  std::vector<SeenRequest> FRequests;
  std::thread FThread;
};

// A free loopback port with nothing listening on it.
uint16_t ClosedPort();

// A test certificate authority and server certificates it signs, made with
// OpenSSL when the test runs.
class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;
  // Writes the authority's certificate as PEM to path.
  void WriteCaPem(const std::string& path) const;
  // A server context whose certificate names the subject alternative names
  // given ("IP:127.0.0.1", "DNS:other.test"). Owned by this object.
  SSL_CTX* ServerContext(const std::string& altNames);

 private:
  EVP_PKEY* FCaKey = nullptr;
  X509* FCaCert = nullptr;
  std::vector<SSL_CTX*> FContexts;
};

}  // namespace platform::net::testing
