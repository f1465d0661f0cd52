/*
 * Sends HTTP and HTTPS requests through libcurl and adds its own rules for redirects, proxies,
 * size caps and time limits. Execute and Download both go through HttpClient::Run, which checks a
 * hop against the loopback test mode, passes it to the transport and decides from the answer
 * whether another hop follows. CurlTransport makes one exchange at a time; its callbacks fill the
 * response or a file and leave flags in Impl, which Perform turns into an outcome. The loopback
 * flag and the test certificate path are shared by the whole process, while cookies belong to one
 * transport.
 */
#include "platform/net/Http.h"

#include <curl/curl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/rtl/Encoding.h"

namespace platform::net {

namespace {

// Ten redirects are followed, so a request makes at most eleven exchanges; a redirect in the
// eleventh answer is an error.
constexpr int kMaxRedirects = 10;
// The head of one answer; curl limits each line, this the lot.
constexpr size_t kMaxHeaderBytes = 256 * 1024;

std::atomic<int> gLoopbackOnly{-1};  // -1: not yet read from the environment
// Guards gTestCa, a string that one thread may replace while another copies it.
std::mutex gCaMutex;
std::string gTestCa;

// curl's global set-up has to come before the first easy handle, so both the CurlTransport
// constructor and TcpProbe call this; later calls do nothing.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result points into the caller's text and lives no longer than it. CR and LF go only from the
// end, where curl's header lines carry them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Owns the URL handle for one scope, so early returns free it too.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  // A missing part and a failed read both give an empty string, so callers test for empty. The
  // text is allocated by curl and must go back through curl_free.
  std::string Get(CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return {};
    std::string out = text;
    curl_free(text);
    return out;
  }
};

// The host of a proxy given as "host:port" or as an address.
std::string ProxyHost(const std::string& proxy) {
  CurlUrl u;
  std::string full = proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
  // The flag lets through schemes that curl does not know as transfer protocols. A proxy that
  // cannot be parsed gives an empty host, which the loopback test then refuses.
  if (curl_url_set(u.handle, CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  return Lower(u.Get(CURLUPART_HOST));
}

// Where the loopback test mode says no, before anything reaches the network.
std::string LoopbackRefusal(const std::string& url, const std::string& proxy) {
  // An empty result means allowed, other text is the reason for the refusal. The http/https check
  // holds in both modes, the address check only in test mode.
  std::string scheme, host;
  if (!SplitHttpUrl(url, scheme, host)) return "not an http or https address: " + url;
  if (LoopbackOnly()) {
    // The host is compared as text, so "localhost" and "[::1]" are refused as well.
    if (host != "127.0.0.1") return "test mode: only 127.0.0.1 may be asked, not " + host;
    if (!proxy.empty() && ProxyHost(proxy) != "127.0.0.1") return "test mode: only a proxy on 127.0.0.1 may be used";
  }
  return {};
}

// A variable that is unset and one that holds only blanks look the same to callers: empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(Trim(value)) : std::string();
}

std::string Environment(const char* name, const char* otherName) {
  std::string value = Environment(name);
  return value.empty() ? Environment(otherName) : value;
}

// curl gives an IPv6 host as "[::1]" while a no_proxy entry may say "::1"; both sides lose their
// brackets before they are compared.
std::string WithoutBrackets(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

// Whether a no_proxy list names host: "*" names all; "example.org" and
// ".example.org" name it and every host below it; a port is ignored.
bool NoProxyNames(std::string_view list, const std::string& host) {
  while (!list.empty()) {
    size_t end = list.find_first_of(", ");
    std::string entry = Lower(Trim(list.substr(0, end)));
    // The rest of the list is taken before the entry is judged, so the continue below still moves
    // on. "a, b" splits into "a", an empty entry that is skipped, and "b".
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    // Exactly one colon means a port: "example.org:8080" becomes "example.org". An IPv6 address
    // such as "::1" has more and stays whole.
    if (std::count(entry.begin(), entry.end(), ':') == 1) entry.resize(entry.find(':'));
    entry = WithoutBrackets(entry);
    if (entry.empty()) continue;
    if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
  }
  return false;
}

// Decides which headers Run drops when a redirect leaves the origin. A caller marks its own key
// headers with secret; the three standard names count without it.
bool IsCredential(const HttpHeader& h) {
  std::string name = Lower(Trim(h.name));
  return h.secret || name == "authorization" || name == "cookie" || name == "proxy-authorization";
}

// Other 3xx answers, 304 for one, are not followed and end in Run as a ProtocolError.
bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// With repeated headers the first one wins. An absent header and an empty one both give an empty
// string.
std::string HttpResponse::Header(std::string_view name) const {
  std::string wanted = Lower(name);
  for (const auto& h : headers)
    if (Lower(h.name) == wanted) return h.value;
  return {};
}

bool LoopbackOnly() {
  int v = gLoopbackOnly.load();
  // The environment is read on first use and the answer kept, so changing the variable afterwards
  // has no effect. Only the exact value "1" switches the mode on.
  if (v < 0) {
    const char* env = std::getenv("DOVRA_NET_LOOPBACK_ONLY");
    v = env && std::string_view(env) == "1" ? 1 : 0;
    gLoopbackOnly.store(v);
  }
  return v == 1;
}

void SetLoopbackOnly(bool on) {
  gLoopbackOnly.store(on ? 1 : 0);
}

bool SetTestCertificateAuthority(const std::string& pemPath) {
  // Outside test mode the path is not stored, and false tells the caller so.
  if (!LoopbackOnly()) return false;
  std::lock_guard<std::mutex> lock(gCaMutex);
  gTestCa = pemPath;
  return true;
}

std::string TestCertificateAuthority() {
  std::lock_guard<std::mutex> lock(gCaMutex);
  // The mode is asked again on reading: a path stored earlier no longer counts once test mode is
  // off.
  return LoopbackOnly() ? gTestCa : std::string();
}

bool SplitHttpUrl(const std::string& url, std::string& scheme, std::string& host) {
  std::string lower = Lower(url.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
  CurlUrl u;
  if (curl_url_set(u.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  scheme = Lower(u.Get(CURLUPART_SCHEME));
  host = Lower(u.Get(CURLUPART_HOST));
  return (scheme == "http" || scheme == "https") && !host.empty();
}

std::string UrlOrigin(const std::string& url) {
  std::string scheme, host;
  if (!SplitHttpUrl(url, scheme, host)) return {};
  CurlUrl u;
  curl_url_set(u.handle, CURLUPART_URL, url.c_str(), 0);
  return scheme + "://" + host + ":" + u.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string EnvironmentProxy(const std::string& url) {
  std::string scheme, host;
  if (!SplitHttpUrl(url, scheme, host)) return {};
  // For http only the lower-case name is read: in a CGI process HTTP_PROXY holds the Proxy header
  // of the incoming request.
  std::string proxy = scheme == "https" ? Environment("https_proxy", "HTTPS_PROXY") : Environment("http_proxy");
  if (proxy.empty() || NoProxyNames(Environment("no_proxy", "NO_PROXY"), WithoutBrackets(host))) return {};
  return proxy;
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
  CurlUrl u;
  if (curl_url_set(u.handle, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return location;
  if (curl_url_set(u.handle, CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return location;
  return u.Get(CURLUPART_URL);
}

std::string EncodeUrl(std::string_view url) {
  static const char hex[] = "0123456789ABCDEF";
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  std::string out;
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // Works on bytes, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". Delimiters such as "/", "?" and "&"
    // stay as they are, since a whole address is encoded and not one part.
    bool escape =
        c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
    // A percent sign with two hex digits after it counts as already encoded: "%41" stays, while
    // "100%" becomes "100%25".
    if (c == '%') escape = !(i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]));
    if (escape) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- CurlTransport

struct CurlTransport::Impl {
  // Both handles last as long as the transport, so cookies and open connections carry over from
  // one exchange to the next.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  // Per exchange.
  HttpResponse* response = nullptr;
  // Belongs to the caller. When null, the body is collected in response->body.
  std::FILE* sink = nullptr;
  // A callback can only stop curl by returning a short count, which curl reports as a general
  // write error; this flag and the two TooLarge flags keep the real cause.
  bool sinkFailed = false;
  uint64_t maxBody = 0;
  uint64_t received = 0;   // body bytes of this exchange
  size_t headerBytes = 0;  // of the answer being read
  bool tooLarge = false;
  bool headTooLarge = false;
  std::chrono::steady_clock::time_point lastActivity;
  bool gotByte = false;  // connected, or a byte came

  // curl calls this once for each whole header line, which is not null-terminated. Any result
  // other than n aborts the transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    size_t n = size * count;
    impl->Touch();
    std::string_view line = Trim(std::string_view(data, n));
    if (line.rfind("HTTP/", 0) == 0) {
      // A new answer (after "100 Continue" for one): its headers only.
      impl->response->statusLine = std::string(line);
      impl->response->headers.clear();
      impl->headerBytes = 0;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      std::string_view name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
      if (Lower(name) == "content-length") {
        // Refused here, before the body's first byte. A number too long
        // for 64 bits is larger than any cap too.
        uint64_t length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // Text that is not wholly a number is not judged here; the count in OnBody still holds the
        // cap.
        if ((error == std::errc() && end == value.data() + value.size() && length > impl->maxBody) ||
            error == std::errc::result_out_of_range) {
          impl->tooLarge = true;
          return 0;
        }
      }
      impl->response->headers.push_back({std::string(name), std::string(value)});
    }
    // Counts the raw line with its line end, status line included, because the reset above comes
    // first.
    impl->headerBytes += n;
    if (impl->headerBytes > kMaxHeaderBytes) {
      impl->headTooLarge = true;
      return 0;
    }
    return n;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    size_t n = size * count;
    impl->Touch();
    // received never passes maxBody, so the subtraction cannot wrap, while a sum could overflow.
    // With a cap of 100 and 90 received, 10 more bytes pass and 11 are refused.
    if (n > impl->maxBody - impl->received) {
      impl->tooLarge = true;
      return 0;
    }
    impl->received += n;
    if (impl->sink) {
      if (std::fwrite(data, 1, n, impl->sink) != n) {
        impl->sinkFailed = true;
        return 0;
      }
    } else {
      impl->response->body.append(data, n);
    }
    return n;
  }

  // The connection stands: from here the read time-out counts.
  static int OnConnected(void* self, char*, char*, int, int) {
    // curl calls this before it sends the request, on a reused connection too. Any result but OK
    // would abort the request.
    static_cast<Impl*>(self)->Touch();
    return CURL_PREREQFUNC_OK;
  }

  // Restarts the silence limit. The first call also moves Perform from the longer first-byte limit
  // to the idle limit.
  void Touch() {
    lastActivity = std::chrono::steady_clock::now();
    gotByte = true;
  }
};

CurlTransport::CurlTransport() : FImpl(std::make_unique<Impl>()) {
  GlobalInit();
  FImpl->easy = curl_easy_init();
  FImpl->multi = curl_multi_init();
  // A cookie line switches the cookie engine on for the handle's life
  // (curl_easy_reset keeps it); this one has long expired and is dropped.
  curl_easy_setopt(FImpl->easy, CURLOPT_COOKIELIST, "127.0.0.1\tFALSE\t/\tFALSE\t1\tdovra\t1");
}

CurlTransport::~CurlTransport() {
  // Perform takes the easy handle out of the multi handle before it returns, so the two can be
  // freed separately.
  curl_multi_cleanup(FImpl->multi);
  curl_easy_cleanup(FImpl->easy);
}

void CurlTransport::SetCookie(const std::string& cookie, const std::string& url) {
  std::string scheme, host;
  auto eq = cookie.find('=');
  // A cookie without "=" or with an empty name is ignored without a report. The first "=" divides,
  // so "id=a=b" has the value "a=b".
  if (!SplitHttpUrl(url, scheme, host) || eq == std::string::npos || eq == 0) return;
  // Netscape form: exactly this host, every path, no expiry.
  std::string line = host + "\tFALSE\t/\tFALSE\t0\t" + cookie.substr(0, eq) + "\t" + cookie.substr(eq + 1);
  curl_easy_setopt(FImpl->easy, CURLOPT_COOKIELIST, line.c_str());
}

// Makes one exchange without following redirects. Ok means only that a whole answer came, even a
// 404; Run judges the status. The state in Impl allows one call at a time.
HttpResult CurlTransport::Perform(const HttpRequest& request, HttpResponse& response, std::FILE* sink) {
  CURL* easy = FImpl->easy;
  // Clears the last request's options but keeps cookies and connections. It has to come before the
  // options below.
  curl_easy_reset(easy);
  response = HttpResponse{};
  FImpl->response = &response;
  FImpl->sink = sink;
  FImpl->sinkFailed = false;
  FImpl->maxBody = request.maxBodyBytes;
  FImpl->received = 0;
  FImpl->headerBytes = 0;
  FImpl->tooLarge = false;
  FImpl->headTooLarge = false;
  FImpl->gotByte = false;

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Run follows redirects itself, because each new address must pass its checks first.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Keeps curl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes curl compare the certificate's name with the host; the option above checks only the
  // chain.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca = TestCertificateAuthority();
  if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  // The client chose the proxy (the environment's among others): an empty
  // one keeps curl from reading the environment again, and so does the
  // empty list of hosts without one.
  curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  if (!request.proxyUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }
  if (!request.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, FImpl.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, FImpl.get());
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::OnConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, FImpl.get());

  curl_slist* headers = nullptr;
  // curl reads "Name:" as an order to leave the header out; "Name;" sends it with an empty value.
  for (const auto& h : request.headers)
    headers = curl_slist_append(headers, (h.name + (h.value.empty() ? ";" : ": " + h.value)).c_str());
  // For a multipart body curl writes this header itself, since it must name the boundary.
  if (!request.multipart && !request.contentType.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
  headers = curl_slist_append(headers, "Expect:");  // no waiting for "100 Continue"
  // curl keeps the pointer without copying the list, so it is freed only after the transfer.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  curl_mime* mime = nullptr;
  const std::string& method = request.method;
  bool hasBody = method == "POST" || method == "PUT" || method == "PATCH";
  // Setting a body below already makes the request a POST, so PUT and PATCH only replace the
  // method's name.
  if (method != "GET" && method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (hasBody && request.multipart) {
    mime = curl_mime_init(easy);
    for (const auto& f : request.formFields) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, f.name.c_str());
      curl_mime_data(part, f.value.data(), f.value.size());
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
  } else if (hasBody) {
    // The explicit size lets the body hold null bytes. curl does not copy the data, so
    // request.body must stay unchanged until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }

  // The multi loop watches the silence itself, to the millisecond.
  const auto start = std::chrono::steady_clock::now();
  FImpl->lastActivity = start;
  // Widened to 64 bits first, so two large 32-bit time-outs cannot wrap round to a short one.
  const auto firstByteLimit = std::chrono::milliseconds(uint64_t{request.connectTimeoutMs} + request.readTimeoutMs);
  const auto idleLimit = std::chrono::milliseconds(request.readTimeoutMs);
  const auto deadline = start + std::chrono::milliseconds(request.totalTimeoutMs);
  curl_multi_add_handle(FImpl->multi, easy);
  CURLcode code = CURLE_OK;
  bool timedOut = false, pastDeadline = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(FImpl->multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    bool done = false;
    while (CURLMsg* msg = curl_multi_info_read(FImpl->multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    auto now = std::chrono::steady_clock::now();
    // The earlier limit wins. With a read time-out of 5000 ms, a last byte at 8000 ms and a total
    // of 12000 ms, the idle limit would be 13000, so the exchange ends at 12000.
    auto limit = std::min(FImpl->gotByte ? FImpl->lastActivity + idleLimit : start + firstByteLimit, deadline);
    if (now >= limit) {
      timedOut = true;
      pastDeadline = now >= deadline;
      break;
    }
    // The cast rounds down, so without the added 1 a rest of 0.4 ms would give a wait of 0 and a
    // busy loop. Socket activity ends the wait early.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count() + 1;
    curl_multi_poll(FImpl->multi, nullptr, 0, static_cast<int>(wait < 100 ? wait : 100), nullptr);
  }
  // Stops a transfer that is still running after a time-out and frees the easy handle for the next
  // Perform.
  curl_multi_remove_handle(FImpl->multi, easy);

  // The details are read after a failure too; the status stays 0 when no answer came.
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  curl_off_t startTransfer = 0;
  curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &startTransfer);
  // curl counts in microseconds: 42500 becomes 42 ms.
  response.timeToOpenMs = static_cast<uint32_t>(startTransfer / 1000);
  char* contentType = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
    std::string_view ct = contentType;
    response.contentType = Lower(Trim(ct.substr(0, ct.find(';'))));
    // Walks the parameters after the type: 'text/html; Charset="utf-8"' gives contentType
    // "text/html" and charset "utf-8". The charset's value keeps its case, and the last one wins
    // if there are several.
    for (size_t at = ct.find(';'); at != std::string_view::npos; at = ct.find(';', at + 1)) {
      std::string_view param = Trim(ct.substr(at + 1, ct.find(';', at + 1) - at - 1));
      if (Lower(param.substr(0, 8)) == "charset=") {
        std::string_view v = Trim(param.substr(8));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        response.charset = std::string(v);
      }
    }
  }
  char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) response.url = effective;
  curl_slist_free_all(headers);
  if (mime) curl_mime_free(mime);
  FImpl->response = nullptr;
  FImpl->sink = nullptr;

  // The total limit sets both time-out flags, so it is tested first. The callbacks' flags come
  // before curl's code, which would give only a general write error.
  if (pastDeadline)
    return {HttpOutcome::Failed,
            "no whole answer within the request's " + std::to_string(request.totalTimeoutMs) + " ms"};
  if (timedOut) return {HttpOutcome::Failed, "no answer within the time-out"};
  if (FImpl->tooLarge)
    return {HttpOutcome::Failed,
            "the answer is larger than its limit of " + std::to_string(request.maxBodyBytes) + " bytes"};
  if (FImpl->headTooLarge) return {HttpOutcome::Failed, "the answer's headers are too large"};
  if (FImpl->sinkFailed) return {HttpOutcome::Failed, "the file could not be written"};
  if (code != CURLE_OK) return {HttpOutcome::Failed, curl_easy_strerror(code)};
  return {HttpOutcome::Ok, {}};
}

// ---- HttpClient

HttpClient::HttpClient(std::unique_ptr<ITransport> transport)
    : FTransport(transport ? std::move(transport) : std::make_unique<CurlTransport>()) {}

// hop is a working copy that redirects change, while request keeps the caller's values. maxBytes
// replaces the request's own cap.
HttpResult HttpClient::Run(const HttpRequest& request, HttpResponse& response, std::FILE* sink, uint64_t maxBytes) {
  HttpRequest hop = request;
  hop.maxBodyBytes = maxBytes;
  const bool ownProxy = !request.proxy.empty();
  // Without a proxy from the caller each hop takes the environment's choice, and the user and
  // password given here must not go to that one.
  if (!ownProxy) {
    hop.proxyUser.clear();
    hop.proxyPassword.clear();
  }
  const auto start = std::chrono::steady_clock::now();
  uint32_t opened = 0;
  for (int redirects = 0;; ++redirects) {
    if (!ownProxy) hop.proxy = EnvironmentProxy(hop.url);
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // All hops share one time budget: with 30000 ms in total and 12000 spent, the next exchange
    // gets 18000. A total of 0 fails before anything is sent.
    if (spent.count() >= request.totalTimeoutMs)
      return {HttpOutcome::Failed,
              "no whole answer within the request's " + std::to_string(request.totalTimeoutMs) + " ms"};
    hop.totalTimeoutMs = request.totalTimeoutMs - static_cast<uint32_t>(spent.count());
    std::string refusal = LoopbackRefusal(hop.url, hop.proxy);
    if (!refusal.empty()) return {HttpOutcome::Refused, refusal};
    if (sink) {
      // A redirect's own body is not the file's.
      std::fflush(sink);
      if (::ftruncate(::fileno(sink), 0) != 0) return {HttpOutcome::Failed, "the file could not be written"};
      std::rewind(sink);
    }
    HttpResult r = FTransport->Perform(hop, response, sink);
    // Perform starts with an empty response, so the sum over all hops is kept here.
    opened += response.timeToOpenMs;
    response.timeToOpenMs = opened;
    if (!r.Ok()) return r;
    std::string location = response.Header("Location");
    if (!request.followRedirects || !IsRedirect(response.status) || location.empty()) break;
    if (redirects == kMaxRedirects) return {HttpOutcome::Failed, "too many redirects"};
    std::string next = ResolveLocation(hop.url, location);
    std::string fromScheme, toScheme, host;
    SplitHttpUrl(hop.url, fromScheme, host);
    if (!SplitHttpUrl(next, toScheme, host)) return {HttpOutcome::Refused, "redirect to a bad address: " + next};
    if (fromScheme == "https" && toScheme == "http")
      return {HttpOutcome::Refused, "redirect from https to http refused: " + next};
    // 301, 302 and 303 go on as a GET without a body; 307 and 308 repeat the method and the body.
    if (response.status <= 303 && hop.method != "GET") {
      hop.method = "GET";
      hop.body.clear();
      hop.contentType.clear();
      hop.multipart = false;
      hop.formFields.clear();
    }
    // Another server gets none of the keys meant for this one, nor on any
    // later hop.
    if (UrlOrigin(next) != UrlOrigin(hop.url)) std::erase_if(hop.headers, IsCredential);
    // Only now, because the origin test above needs the address just asked.
    hop.url = next;
  }
  // An unfollowed redirect ends here as well. The response stays filled, so the caller can still
  // read the error's headers and body.
  if (response.status >= 300) return {HttpOutcome::ProtocolError, response.statusLine};
  return {HttpOutcome::Ok, {}};
}

HttpResult HttpClient::Execute(const HttpRequest& request, HttpResponse& response) {
  return Run(request, response, nullptr, request.maxBodyBytes);
}

HttpResult HttpClient::Download(const HttpRequest& request, const std::string& path, uint64_t maxBytes,
                                HttpResponse& response) {
  auto slash = path.rfind('/');
  // The temporary file lies in the target's folder, since rename works only within one file
  // system: "/data/a.bin" gives "/data/.download-" and six characters that mkstemp fills in.
  std::string temp = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.download-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return {HttpOutcome::Failed, "the file could not be written"};
  std::FILE* file = ::fdopen(fd, "w+b");
  if (!file) {
    ::close(fd);
    ::unlink(temp.c_str());
    return {HttpOutcome::Failed, "the file could not be written"};
  }
  // The body goes to the file, so response.body stays empty.
  HttpResult r = Run(request, response, file, maxBytes);
  // The data must be on the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool written = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  // fclose stands first so that the file is closed even when the flush failed; its own result
  // counts too.
  written = std::fclose(file) == 0 && written;
  if (r.Ok() && !written) r = {HttpOutcome::Failed, "the file could not be written"};
  if (r.Ok() && std::rename(temp.c_str(), path.c_str()) != 0)
    r = {HttpOutcome::Failed, "the file could not be written"};
  // On failure only the temporary file goes; a file already at path stays as it was.
  if (!r.Ok()) ::unlink(temp.c_str());
  return r;
}

bool GetTextNoCache(HttpClient& client, const std::string& url, bool plain, std::u16string& text,
                    uint32_t& timeToOpenMs, uint32_t readTimeoutMs, uint64_t maxBytes, uint32_t totalTimeoutMs) {
  HttpRequest request;
  request.url = url;
  request.userAgent = kUserAgent;
  request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
  if (!plain) request.headers.push_back({"Accept-Charset", "utf-8"});
  request.readTimeoutMs = readTimeoutMs;
  request.maxBodyBytes = maxBytes;
  request.totalTimeoutMs = totalTimeoutMs;
  HttpResponse response;
  HttpResult r = client.Execute(request, response);
  // Set even when the call returns false; text is left alone then.
  timeToOpenMs = response.timeToOpenMs;
  // An error status still counts as an answer, so a 404 page's text is returned with true. The
  // body is read as UTF-8 whatever charset the server names.
  if (r.outcome != HttpOutcome::Ok && r.outcome != HttpOutcome::ProtocolError) return false;
  text = Utf8ToUtf16(response.body);
  return true;
}

bool TcpProbe(const std::string& host, uint16_t port, uint32_t connectTimeoutMs) {
  std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  // The address is built as a URL so that the probe obeys the same loopback rule as requests.
  if (!LoopbackRefusal(url, {}).empty()) return false;
  GlobalInit();
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Stops once the connection stands; no HTTP request is sent.
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  // Without this curl would take a proxy from the environment, and the probe would test the proxy
  // and not the host.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  bool connected = curl_easy_perform(easy) == CURLE_OK;
  curl_easy_cleanup(easy);
  return connected;
}

}  // namespace platform::net
