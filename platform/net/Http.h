// The HTTP client under the program's web requests and its REST layer, over
// libcurl. A transport performs one exchange; HttpClient above it follows
// redirects itself (at most 10, never from https to http), so that the
// loopback test mode can check every host before any name look-up or
// socket, and so that a hop to another origin carries none of the
// request's credentials. Certificates are always checked against the
// system store. Every reply has a size cap and every request a total
// deadline, so that no server can fill the memory or hold a request.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

struct HttpHeader {
  std::string name;
  std::string value;
  // Carries a key or a password: like Authorization, Cookie and
  // Proxy-Authorization it is dropped before a redirect to another origin.
  bool secret = false;
  bool operator==(const HttpHeader&) const = default;
};

// The most a reply read into memory may hold unless the caller says otherwise.
inline constexpr uint64_t kDefaultMaxReplyBytes = uint64_t{16} << 20;
inline constexpr uint32_t kDefaultTotalTimeoutMs = 60000;

struct FormField {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT, DELETE or PATCH
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order
  std::string userAgent;
  std::string contentType;  // of body, when there is one
  std::string body;
  // When set the body is multipart/form-data of these fields instead.
  bool multipart = false;
  std::vector<FormField> formFields;
  // "host:port" or "http://host:port"; empty for the environment's
  // (http_proxy, https_proxy, no_proxy), itself empty for none. The user and
  // password go to this proxy only.
  std::string proxy;
  std::string proxyUser;
  std::string proxyPassword;
  bool followRedirects = true;  // cookies are always kept and sent
  uint32_t connectTimeoutMs = 15000;
  // Ends the exchange when no byte arrived for this long.
  uint32_t readTimeoutMs = 30000;
  // Ends the request, redirects included, however busy the server is.
  uint32_t totalTimeoutMs = kDefaultTotalTimeoutMs;
  // The largest body taken from a reply (Execute; a download has its own):
  // a larger stated Content-Length is refused before any body byte, a body
  // that grows past it is cut and the request fails.
  uint64_t maxBodyBytes = kDefaultMaxReplyBytes;
};

struct HttpResponse {
  int status = 0;
  std::string statusLine;           // "HTTP/1.1 404 Not Found"
  std::vector<HttpHeader> headers;  // of the last answer, in the server's order
  std::string body;                 // the raw bytes
  std::string contentType;          // the MIME type without its parameters
  std::string charset;              // the content type's charset parameter, or empty
  std::string url;                  // the address of the last answer
  uint32_t timeToOpenMs = 0;        // until the first answer byte, over all redirects
  // The first value of a header, ignoring the case of its name.
  std::string Header(std::string_view name) const;
};

enum class HttpOutcome : uint8_t {
  Ok,             // an answer with status below 300
  ProtocolError,  // an answer with status 300 or above: message is its status line
  Refused,        // not sent: test mode, a bad address or a redirect we do not follow
  Failed,         // no answer: connection, certificate, time-out or transfer error
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::Failed;
  std::string message;
  bool Ok() const { return outcome == HttpOutcome::Ok; }
};

// One exchange, without following redirects. A test installs a scripted
// one; CurlTransport is the real one.
class ITransport {
 public:
  virtual ~ITransport() = default;
  // Fills response with whatever answer came; returns Ok for any answer
  // (the status is the caller's to judge), else Failed with a message.
  // sink, when given, receives the body instead of response.body. The
  // exchange keeps to request.totalTimeoutMs and request.maxBodyBytes.
  virtual HttpResult Perform(const HttpRequest& request, HttpResponse& response, std::FILE* sink) = 0;
  // Stores "name=value" as a cookie of the server of url.
  virtual void SetCookie(const std::string& cookie, const std::string& url) = 0;
};

class CurlTransport final : public ITransport {
 public:
  CurlTransport();
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;
  HttpResult Perform(const HttpRequest& request, HttpResponse& response, std::FILE* sink) override;
  void SetCookie(const std::string& cookie, const std::string& url) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;  // owned: the curl handle and its cookie jar
};

// Test mode: only 127.0.0.1 may be asked, checked before any look-up or
// socket, on the first request and on every redirect. On when the
// environment holds DOVRA_NET_LOOPBACK_ONLY=1 (every CTest test) or when set.
bool LoopbackOnly();
void SetLoopbackOnly(bool on);
// In test mode only: certificates are checked against this PEM file instead
// of the system store (empty restores the store). False outside test mode.
bool SetTestCertificateAuthority(const std::string& pemPath);
std::string TestCertificateAuthority();

// The scheme and host of an absolute http or https address; false for
// anything else (so "file:", "ftp:" and relative texts are refused).
bool SplitHttpUrl(const std::string& url, std::string& scheme, std::string& host);
// Resolves a Location header against the address it came from.
std::string ResolveLocation(const std::string& base, const std::string& location);
// "scheme://host:port" with the scheme's port when none is given; empty for
// anything but an http or https address. A redirect that changes it goes
// to another server.
std::string UrlOrigin(const std::string& url);
// The proxy the environment names for url: http_proxy for http (never
// HTTP_PROXY, which a web server's CGI request can set), https_proxy or
// HTTPS_PROXY for https; empty when none is set or no_proxy (NO_PROXY)
// names the host ("*" all, "example.org" that host and those below it).
std::string EnvironmentProxy(const std::string& url);
// Percent-encodes what may not stand in an address (blanks, controls,
// non-ASCII bytes, "\"<>\\^`{|}"); "%" followed by two hex digits stays.
std::string EncodeUrl(std::string_view url);

// Requests through a transport (owned; a CurlTransport when none is given).
class HttpClient {
 public:
  explicit HttpClient(std::unique_ptr<ITransport> transport = nullptr);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends request, following redirects when it asks so: 301, 302 and 303
  // turn into a GET, 307 and 308 keep method and body. A final status of
  // 300 or above is a ProtocolError whose message is the status line, with
  // the answer in response.
  HttpResult Execute(const HttpRequest& request, HttpResponse& response);
  // The same with the body written to path: under a temporary name beside
  // it, renamed when the whole body of a status below 300 arrived, removed
  // otherwise. The file is whole or absent. maxBytes is the file's cap in
  // place of request.maxBodyBytes: the caller knows what it downloads.
  HttpResult Download(const HttpRequest& request, const std::string& path, uint64_t maxBytes, HttpResponse& response);
  void SetCookie(const std::string& cookie, const std::string& url) { FTransport->SetCookie(cookie, url); }
  ITransport& Transport() { return *FTransport; }

 private:
  HttpResult Run(const HttpRequest& request, HttpResponse& response, std::FILE* sink, uint64_t maxBytes);

  std::unique_ptr<ITransport> FTransport;
};

// The product's agent name for its own requests.
inline constexpr char kUserAgent[] = "Dovra";

// A text GET that bypasses every cache ("Cache-Control: no-cache",
// "Pragma: no-cache"), agent "Dovra", with "Accept-Charset: utf-8" unless
// plain (the header-less twin). True when the whole body was read, whatever
// the status (an error page is a body too); text gets the body decoded once
// as UTF-8, timeToOpenMs the time until the first answer byte. A body over
// maxBytes, or a request past totalTimeoutMs, reads as no body.
bool GetTextNoCache(HttpClient& client, const std::string& url, bool plain, std::u16string& text,
                    uint32_t& timeToOpenMs, uint32_t readTimeoutMs = 30000, uint64_t maxBytes = kDefaultMaxReplyBytes,
                    uint32_t totalTimeoutMs = kDefaultTotalTimeoutMs);

// The internet probe: connects to host:port (IPv4) and disconnects; false
// when no connection was made within connectTimeoutMs.
bool TcpProbe(const std::string& host, uint16_t port = 80, uint32_t connectTimeoutMs = 10000);

}  // namespace platform::net
