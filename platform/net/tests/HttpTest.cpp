/*
 * Drives HttpClient over real sockets against scripted servers on loopback, and checks the address
 * and proxy helpers with tables of cases. A handler turns each request a server sees into a reply
 * made of pieces, and the tests then compare both ends: what the client returned and what the
 * server recorded. Loopback mode, the test certificate authority and the proxy variables belong to
 * the whole process, so a test that changes the first two puts them back before it ends. Servers
 * are started before the requests that need their ports, which the system picks at run time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/net/Http.h"
#include "platform/net/tests/LoopbackServer.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/support/ScopedEnv.h"

namespace platform::net {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using testing::Answer;
using testing::ClosedPort;
using testing::LoopbackServer;
using testing::Reply;
using testing::SeenRequest;
using testing::TestPki;

// Never let a test reach beyond loopback, also when run outside CTest, nor
// through a proxy of the machine's.
class LoopbackOnlyEnvironment : public ::testing::Environment {
 public:
  // Runs once before the first test. Without the unsetting, a proxy configured on the machine
  // would receive the requests meant for the local servers. HTTP_PROXY is left alone because the
  // client does not read it.
  void SetUp() override {
    SetLoopbackOnly(true);
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) ::unsetenv(name);
  }
};
// Initialising this constant registers the environment before main runs, so no main of our own is
// needed. GoogleTest takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LoopbackOnlyEnvironment);

// Counts the exchanges that reach the real transport.
class CountingTransport final : public ITransport {
 public:
  HttpResult Perform(const HttpRequest& request, HttpResponse& response, std::FILE* sink) override {
    // Counted before the call, so an exchange that fails counts too, and each redirect hop adds
    // one. Zero therefore means that the client refused without asking the transport.
    ++calls;
    return real.Perform(request, response, sink);
  }
  void SetCookie(const std::string& cookie, const std::string& url) override { real.SetCookie(cookie, url); }
  CurlTransport real;
  int calls = 0;
};

// The client owns the transport; counter is a borrowed pointer, valid only as long as the returned
// client lives. It has to be taken before the move empties the unique_ptr. HttpClient can be
// neither copied nor moved, so the return relies on the object being built directly in the
// caller's variable.
HttpClient CountingClient(CountingTransport*& counter) {
  auto transport = std::make_unique<CountingTransport>();
  counter = transport.get();
  return HttpClient(std::move(transport));
}

// A chain of two hops: /a names /b by a relative address, /b names /c by an absolute one, which is
// why the port is needed. Every other target gets the 404 page.
Reply Redirects(const SeenRequest& r, uint16_t port) {
  const std::string body = "Caf\xc3\xa9 \xe2\x98\x95 ok";  // é and a cup, split inside both below
  if (r.target == "/a") return {{Answer(302, "Found", "", {"Location: /b"})}};
  if (r.target == "/b")
    return {{Answer(301, "Moved Permanently", "", {"Location: http://127.0.0.1:" + std::to_string(port) + "/c"})}};
  if (r.target == "/c") {
    std::string all = Answer(200, "OK", body, {"Content-Type: text/plain; charset=utf-8"});
    // The first piece ends after C3, the second holds A9, a blank, E2 and 98, and the third starts
    // with 95. Decoding piece by piece would break both characters; only decoding the joined body
    // gives the right text.
    size_t e = all.find("\xc3") + 1, cup = all.find("\xe2") + 2;
    return {{all.substr(0, e), all.substr(e, cup - e), all.substr(cup)}};
  }
  return {{Answer(404, "Not Found", "<html>Not here</html>")}};
}

TEST(Http, TextGetFollowsRedirectsAndDecodesASplitBodyOnce) {
  uint16_t port = 0;
  // The port is known only once the server runs, so the handler captures the variable by reference
  // and it is filled in before the first request.
  LoopbackServer server([&](const SeenRequest& r) { return Redirects(r, port); });
  port = server.Port();
  HttpClient client;
  for (bool plain : {false, true}) {
    std::u16string text;
    // A value no local exchange should reach, so that the check below shows it was overwritten.
    uint32_t opened = 99999;
    ASSERT_TRUE(GetTextNoCache(client, server.Url("/a"), plain, text, opened));
    EXPECT_EQ(text, u"Caf\u00e9 \u2615 ok");
    EXPECT_LT(opened, 99999u);
  }
  auto seen = server.Requests();
  // Two calls of three hops each: requests 0 to 2 belong to the normal call and 3 to 5 to the
  // plain one, so i % 3 gives the hop. The headers must be present on every hop, not just the
  // first.
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); ++i) {
    bool plain = i >= 3;
    const char* const targets[] = {"/a", "/b", "/c"};
    EXPECT_EQ(seen[i].target, targets[i % 3]);
    EXPECT_EQ(seen[i].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen[i].Header("Pragma"), "no-cache");
    EXPECT_EQ(seen[i].Header("User-Agent"), "Dovra");
    EXPECT_EQ(seen[i].HasHeader("Accept-Charset"), !plain) << i;
    if (!plain) {
      EXPECT_EQ(seen[i].Header("Accept-Charset"), "utf-8");
    }
  }
}

TEST(Http, AnErrorPageIsTextButAProtocolErrorForTheRestTransport) {
  // Port 0 does no harm here, since it is used only in the answer to /b and this test asks for
  // /missing alone.
  LoopbackServer server([](const SeenRequest& r) { return Redirects(r, 0); });
  HttpClient client;
  std::u16string text;
  uint32_t opened = 0;
  ASSERT_TRUE(GetTextNoCache(client, server.Url("/missing"), false, text, opened));
  EXPECT_EQ(text, u"<html>Not here</html>");

  // The same page through Execute: now the status decides the outcome, yet the body is still
  // delivered for the caller to read.
  HttpRequest request;
  request.url = server.Url("/missing");
  HttpResponse response;
  HttpResult r = client.Execute(request, response);
  EXPECT_EQ(r.outcome, HttpOutcome::ProtocolError);
  EXPECT_EQ(r.message, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "<html>Not here</html>");
}

TEST(Http, ASilentServerEndsAtTheReadTimeOut) {
  LoopbackServer server([](const SeenRequest&) { return Reply{{}, true}; });
  HttpClient client;
  std::u16string text = u"untouched";
  uint32_t opened = 0;
  // The 300 is the read time-out, far below the default total of 60000 ms, so it is the idle limit
  // that ends the wait. The text keeps its old value because no body was read.
  EXPECT_FALSE(GetTextNoCache(client, server.Url("/"), false, text, opened, 300));
  EXPECT_EQ(text, u"untouched");
}

TEST(Http, ADownloadIsWholeOrAbsent) {
  const std::string whole(100000, 'x');
  LoopbackServer server([&](const SeenRequest& r) {
    // The redirect has a body of its own, which must not end up in the file; the size check below
    // would notice the extra bytes.
    if (r.target == "/whole") return Reply{{Answer(302, "Found", "redirect body", {"Location: /file"})}};
    if (r.target == "/file") return Reply{{Answer(200, "OK", whole)}};
    // Promises 5000 bytes and sends four. The status is 200, so only the incomplete transfer can
    // make this download fail.
    if (r.target == "/cut") return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\nonly"}};
    return Reply{{Answer(404, "Not Found", "no such file")}};
  });
  std::string dir = ::testing::TempDir() + "/dovra-download";
  // Files left by an earlier run would be counted as temporary files at the end.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  HttpClient client;
  HttpResponse response;
  HttpRequest request;
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {{"/whole", true}, {"/cut", false}, {"/missing", false}};
  for (const auto& c : cases) {
    request.url = server.Url(c.path);
    // Skipping the slash gives each case its own name: "/whole" is written to "filewhole".
    std::string target = dir + "/file" + std::string(c.path + 1);
    EXPECT_EQ(client.Download(request, target, 1 << 20, response).Ok(), c.ok) << c.path;
    EXPECT_EQ(std::filesystem::exists(target), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(std::filesystem::file_size(target), whole.size());
    }
  }
  size_t left = 0;
  // Counts every entry but the one good file, so a leftover under any temporary name shows up
  // whatever it is called.
  for (const auto& e : std::filesystem::directory_iterator(dir)) left += e.path().filename() != "filewhole";
  EXPECT_EQ(left, 0u) << "no temporary file stays";
  std::filesystem::remove_all(dir);
}

TEST(Http, TestModeRefusesOtherHostsBeforeAnyConnection) {
  // Checked first and fatally: without the mode, the cases below would try to reach hosts outside
  // the machine.
  ASSERT_TRUE(LoopbackOnly());
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target == "/away") return Reply{{Answer(302, "Found", "", {"Location: http://10.0.0.1/"})}};
    return Reply{{Answer(302, "Found", "", {"Location: ftp://127.0.0.1/"})}};
  });
  struct Case {
    std::string url;
    // Number of exchanges expected: 0 when the first address is refused outright, 1 when a local
    // server answers and the redirect it names is refused.
    int reachesTransport;
  } cases[] = {
      {"http://example.invalid/", 0}, {"https://localhost/", 0},  // a name to look up, even a local one
      {"http://10.0.0.1/", 0},        {"ftp://127.0.0.1/", 0},   {"file:///etc/passwd", 0},
      {server.Url("/away"), 1},       {server.Url("/ftp"), 1},
  };
  for (const auto& c : cases) {
    CountingTransport* counter = nullptr;
    HttpClient client = CountingClient(counter);
    HttpRequest request;
    request.url = c.url;
    HttpResponse response;
    EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Refused) << c.url;
    EXPECT_EQ(counter->calls, c.reachesTransport) << c.url;
  }
  EXPECT_FALSE(TcpProbe("example.invalid", 80));
}

TEST(Http, CertificatesAreCheckedAndATestAuthorityCanBeTrusted) {
  TestPki pki;
  const std::string ca = ::testing::TempDir() + "/dovra-test-ca.pem";
  pki.WriteCaPem(ca);
  auto ok = [](const SeenRequest&) { return Reply{{Answer(200, "OK", "secure")}}; };
  LoopbackServer right(ok, pki.ServerContext("IP:127.0.0.1"));
  LoopbackServer wrongName(ok, pki.ServerContext("DNS:other.test"));
  HttpClient client;
  HttpRequest request;
  HttpResponse response;

  request.url = right.Url();
  // The system store does not know the authority made for this test. The same request succeeds
  // after the next line, which shows that the authority was the cause.
  EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Failed) << "unknown authority";
  ASSERT_TRUE(SetTestCertificateAuthority(ca));
  EXPECT_TRUE(client.Execute(request, response).Ok());
  EXPECT_EQ(response.body, "secure");
  request.url = wrongName.Url();
  EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Failed) << "certificate for another name";
  // The setting outlives this test, so it is cleared to bring the system store back for the
  // others.
  SetTestCertificateAuthority("");

  // Outside the test mode no authority can be added.
  SetLoopbackOnly(false);
  // No request is sent while loopback mode is off, and the next line turns it on again for the
  // tests that follow.
  EXPECT_FALSE(SetTestCertificateAuthority(ca));
  SetLoopbackOnly(true);
  std::filesystem::remove(ca);
}

TEST(Http, HttpsNeverRedirectsToHttp) {
  TestPki pki;
  const std::string ca = ::testing::TempDir() + "/dovra-test-ca2.pem";
  pki.WriteCaPem(ca);
  // Declared before the secure server, whose handler refers to it, and therefore destroyed after
  // it.
  LoopbackServer plain([](const SeenRequest&) { return Reply{{Answer(200, "OK", "plain")}}; });
  LoopbackServer secure(
      [&](const SeenRequest&) { return Reply{{Answer(302, "Found", "", {"Location: " + plain.Url("/")})}}; },
      pki.ServerContext("IP:127.0.0.1"));
  // The first exchange must succeed for the redirect to be seen at all; an untrusted certificate
  // would end as Failed, not Refused. The target is on loopback too, so the change from https to
  // http is the reason for the refusal.
  ASSERT_TRUE(SetTestCertificateAuthority(ca));
  HttpClient client;
  HttpRequest request;
  request.url = secure.Url();
  HttpResponse response;
  EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Refused);
  EXPECT_TRUE(plain.Requests().empty());
  SetTestCertificateAuthority("");
  std::filesystem::remove(ca);
}

TEST(Http, RestRequestsSendPartsCookiesAndKeepAnswerHeadersInOrder) {
  LoopbackServer server([](const SeenRequest&) {
    return Reply{{Answer(201, "Created", "{}", {"X-B: 2", "X-A: 1", "Set-Cookie: later=1", "X-C: 3"})}};
  });
  HttpClient client;
  client.SetCookie("session=abc", server.Url("/"));
  HttpRequest request;
  request.method = "POST";
  request.url = server.Url("/items");
  request.multipart = true;
  request.formFields = {{"body1", "first part"}, {"body2", "second \xc3\xa9"}};
  request.headers = {{"X-Api-Version", "3"}};
  HttpResponse response;
  ASSERT_TRUE(client.Execute(request, response).Ok());

  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].Header("Cookie"), "session=abc");
  EXPECT_EQ(seen[0].Header("X-Api-Version"), "3");
  // rfind with position 0 matches only at the start; the boundary after it differs between
  // requests and is not compared.
  EXPECT_EQ(seen[0].Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  const std::string& body = seen[0].body;
  // Each part's headers end with a blank line, so these texts tie every value to its own field
  // name. Comparing the positions then proves the order.
  auto first = body.find("name=\"body1\"\r\n\r\nfirst part\r\n");
  auto second = body.find("name=\"body2\"\r\n\r\nsecond \xc3\xa9\r\n");
  EXPECT_NE(first, std::string::npos) << body;
  EXPECT_NE(second, std::string::npos) << body;
  EXPECT_LT(first, second);

  std::vector<std::string> names;
  for (const auto& h : response.headers) names.push_back(h.name);
  // The four scripted headers come first in the order they were given, not sorted; Content-Length
  // and Connection are the ones Answer adds after them.
  EXPECT_EQ(names, (std::vector<std::string>{"X-B", "X-A", "Set-Cookie", "X-C", "Content-Length", "Connection"}));
  EXPECT_EQ(response.status, 201);

  // The server's own cookie comes back on the next request.
  request.multipart = false;
  request.method = "DELETE";
  ASSERT_TRUE(client.Execute(request, response).Ok());
  // The header may carry session=abc as well, so the cookie is searched for instead of compared
  // with the whole value.
  EXPECT_NE(server.Requests().at(1).Header("Cookie").find("later=1"), std::string::npos);
}

TEST(Http, ARedirectToAnotherServerCarriesNoneOfTheRequestsKeys) {
  LoopbackServer other([](const SeenRequest& r) {
    // This server is built before the other and cannot know its port, so the request itself
    // carries the way back in X-Back-To. That header is not secret and so survives the change of
    // server.
    if (r.target == "/back") return Reply{{Answer(302, "Found", "", {"Location: " + r.Header("X-Back-To")})}};
    return Reply{{Answer(200, "OK", "other")}};
  });
  LoopbackServer first([&](const SeenRequest& r) {
    if (r.target == "/away") return Reply{{Answer(302, "Found", "", {"Location: " + other.Url("/landing")})}};
    if (r.target == "/bounce")
      return Reply{{Answer(307, "Temporary Redirect", "", {"Location: " + other.Url("/back")})}};
    if (r.target == "/same") return Reply{{Answer(301, "Moved Permanently", "", {"Location: /here"})}};
    return Reply{{Answer(200, "OK", "first")}};
  });
  const std::vector<std::string> keys = {"Authorization", "Cookie", "Proxy-Authorization", "X-Api-Key"};
  struct Case {
    const char* path;
    bool othersLastHop;  // which server answers last
    bool keysKept;
  } cases[] = {
      {"/same", false, true},     // the same server: everything stays
      {"/away", true, false},     // another port: the keys go
      {"/bounce", false, false},  // and stay gone when the chain comes back
  };
  for (const auto& c : cases) {
    HttpClient client;
    // The lower-case "cookie" makes sure the match ignores case, and X-Api-Key is dropped only
    // because its secret flag is set. X-Api-Version is an ordinary header and must arrive in every
    // case.
    HttpRequest request;
    request.url = first.Url(c.path);
    request.headers = {{"Authorization", "Basic a2V5OnNlY3JldA=="},
                       {"cookie", "session=abc"},
                       {"Proxy-Authorization", "Basic cHJveHk6cGFzcw=="},
                       {"X-Api-Key", "k-123", true},
                       {"X-Api-Version", "3"},
                       {"X-Back-To", first.Url("/home")}};
    HttpResponse response;
    ASSERT_TRUE(client.Execute(request, response).Ok()) << c.path;
    LoopbackServer& last = c.othersLastHop ? other : first;
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(last.Requests().empty()) << c.path;
    // The servers keep the requests of earlier cases, so only the newest one is looked at. For
    // /bounce that is /home on the first server, reached through /back on the other.
    const SeenRequest seen = last.Requests().back();
    for (const auto& key : keys) EXPECT_EQ(seen.HasHeader(key), c.keysKept) << c.path << " " << key;
    EXPECT_EQ(seen.Header("X-Api-Version"), "3") << c.path;
  }
  // Host names are lowered and a missing port is filled in, so port 80 written or implied is the
  // same http origin. Port 443 over http stays different from 443 over https.
  struct Origin {
    const char* url;
    const char* origin;
  } origins[] = {
      {"http://Example.org/a", "http://example.org:80"},    {"http://example.org:80/b?c", "http://example.org:80"},
      {"https://example.org/", "https://example.org:443"},  {"http://example.org:443/", "http://example.org:443"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"}, {"ftp://example.org/", ""},
  };
  for (const auto& o : origins) EXPECT_EQ(UrlOrigin(o.url), o.origin) << o.url;
}

// A head with a stated length, then one piece of its body.
Reply Stated(uint64_t length, size_t sent) {
  return {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n",
           std::string(sent, 'x')}};
}

// A chunked body of length bytes, in chunks of at most 1 MiB.
Reply Chunked(uint64_t length) {
  Reply reply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"}};
  // For 1000 bytes this adds one chunk, "3e8" in hexadecimal and then the data; 20 MiB become 20
  // chunks. The zero chunk after the loop ends the body, and a length of 0 sends just that.
  for (uint64_t left = length; left > 0;) {
    uint64_t n = std::min<uint64_t>(left, 1 << 20);
    char size[32];
    std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(n));
    reply.pieces.push_back(size + std::string(n, 'y') + "\r\n");
    left -= n;
  }
  reply.pieces.push_back("0\r\n\r\n");
  return reply;
}

TEST(Http, AReplyLargerThanItsCapIsRefusedOrCut) {
  constexpr uint64_t MiB = 1 << 20;
  LoopbackServer server([](const SeenRequest& r) {
    // The number after the last slash is the body length, so one handler serves all sizes.
    uint64_t n = std::strtoull(r.target.c_str() + r.target.rfind('/') + 1, nullptr, 10);
    // A stated length is sent in full up to 64 KiB only. The 300 MiB case promises 314572800 bytes
    // but builds 65536, enough for a refusal that depends on the head alone.
    return r.target.rfind("/stated/", 0) == 0 ? Stated(n, std::min<uint64_t>(n, 65536)) : Chunked(n);
  });
  struct Case {
    std::string path;
    uint64_t cap;  // 0: the default of a reply in memory
    bool ok;
  } cases[] = {
      {"/stated/" + std::to_string(300 * MiB), 0, false},  // refused at the head
      {"/chunked/" + std::to_string(20 * MiB), 0, false},  // cut at 16 MiB
      {"/stated/1000", 1000, true},
      {"/stated/1001", 1000, false},
      {"/chunked/1000", 1000, true},
      {"/chunked/1001", 1000, false},
  };
  HttpClient client;
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = server.Url(c.path);
    if (c.cap != 0) request.maxBodyBytes = c.cap;
    // Read back after the override, so the cases with cap 0 are checked against the default,
    // 16777216 bytes.
    const uint64_t cap = request.maxBodyBytes;
    HttpResponse response;
    HttpResult r = client.Execute(request, response);
    EXPECT_EQ(r.Ok(), c.ok) << c.path << ": " << r.message;
    EXPECT_LE(response.body.size(), cap) << c.path;
    if (!c.ok) {
      EXPECT_EQ(r.outcome, HttpOutcome::Failed) << c.path;
      // Both ways of going over, refused at the head or cut on the way, give the same message.
      EXPECT_EQ(r.message, "the answer is larger than its limit of " + std::to_string(cap) + " bytes") << c.path;
    }
    if (c.path.rfind("/stated/", 0) == 0 && !c.ok) {
      EXPECT_TRUE(response.body.empty()) << c.path << ": not one body byte is taken";
    }
  }
  EXPECT_EQ(HttpRequest().maxBodyBytes, 16 * MiB);

  // A download has the caller's cap, and a refused one leaves no file.
  TempFolder dir;
  // One path is refused at the head, the other after bytes have already arrived. The cap is tried
  // one byte too small and then exact, and the empty folder in between shows that the temporary
  // file is gone as well.
  for (const char* path : {"/stated/5000", "/chunked/5000"}) {
    HttpRequest request;
    request.url = server.Url(path);
    HttpResponse response;
    EXPECT_FALSE(client.Download(request, dir / "file", 4999, response).Ok()) << path;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << path;
    EXPECT_TRUE(client.Download(request, dir / "file", 5000, response).Ok()) << path;
    EXPECT_EQ(std::filesystem::file_size(dir / "file"), 5000u) << path;
    std::filesystem::remove(dir / "file");
  }
}

TEST(Http, AServerSendingAByteEveryTwoSecondsFailsAtTheTotalDeadline) {
  // The head goes out first, then a hundred single bytes two seconds apart, so the whole body
  // would take over three minutes.
  Reply slow{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"}, false, 2000};
  for (int i = 0; i < 100; ++i) slow.pieces.push_back("z");
  LoopbackServer server([&](const SeenRequest&) { return slow; });
  HttpClient client;
  HttpRequest request;
  request.url = server.Url("/");
  request.readTimeoutMs = 3000;  // each byte comes in time
  // Falls between the second body byte at about 4 s and the third at about 6 s, which is why at
  // least two bytes are expected below.
  request.totalTimeoutMs = 4500;
  HttpResponse response;
  // A steady clock, so that a change of the system time cannot spoil the measurement.
  const auto start = std::chrono::steady_clock::now();
  HttpResult r = client.Execute(request, response);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.outcome, HttpOutcome::Failed);
  EXPECT_EQ(r.message, "no whole answer within the request's 4500 ms");
  // Only a lower bound: ending sooner would mean that another limit had struck, while a busy
  // machine may take longer.
  EXPECT_GE(spent, std::chrono::milliseconds(4500));
  EXPECT_GE(response.body.size(), 2u) << "the bytes came, slowly";
  EXPECT_EQ(HttpRequest().totalTimeoutMs, 60000u);
}

TEST(Http, WithoutAProxyOfItsOwnTheRequestGoesThroughTheEnvironments) {
  LoopbackServer target([](const SeenRequest&) { return Reply{{Answer(200, "OK", "direct")}}; });
  LoopbackServer proxy([](const SeenRequest&) { return Reply{{Answer(200, "OK", "from the proxy")}}; });
  LoopbackServer ownProxy([](const SeenRequest&) { return Reply{{Answer(200, "OK", "from our proxy")}}; });
  ScopedEnv env;
  env.Set("http_proxy", proxy.Url("/"));
  HttpClient client;
  HttpRequest request;
  request.url = target.Url("/page");
  HttpResponse response;
  ASSERT_TRUE(client.Execute(request, response).Ok());
  EXPECT_EQ(response.body, "from the proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].target, target.Url("/page")) << "a proxy is asked for the whole address";
  EXPECT_TRUE(target.Requests().empty());

  // The caller's proxy wins; no_proxy sends it direct.
  request.proxy = "127.0.0.1:" + std::to_string(ownProxy.Port());
  ASSERT_TRUE(client.Execute(request, response).Ok());
  EXPECT_EQ(response.body, "from our proxy");
  request.proxy.clear();
  env.Set("no_proxy", "example.org, 127.0.0.1");
  ASSERT_TRUE(client.Execute(request, response).Ok());
  EXPECT_EQ(response.body, "direct");

  // Test mode keeps to loopback through the environment's proxy too.
  env.Set("no_proxy", "");
  // The address asked for is still on loopback, so the refusal comes from the proxy's host.
  // no_proxy had to be emptied first, or the request would have gone direct and succeeded.
  env.Set("http_proxy", "http://10.0.0.1:3128");
  EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Refused);
}

TEST(Http, TheEnvironmentsProxyFollowsTheSchemeAndNoProxy) {
  struct Case {
    const char* url;
    const char* httpProxy;
    const char* httpsProxy;  // as https_proxy
    // Used when https_proxy is empty, as the third row shows: an empty variable counts as not set.
    const char* httpsUpper;  // as HTTPS_PROXY
    const char* noProxy;
    const char* expected;
  } cases[] = {
      {"http://example.org/", "p:1", "s:2", "", "", "p:1"},
      {"https://example.org/", "p:1", "s:2", "", "", "s:2"},
      {"https://example.org/", "p:1", "", "S:3", "", "S:3"},
      {"https://example.org/", "p:1", "", "", "", ""},  // http's proxy is not https's
      {"http://example.org/", "", "s:2", "", "", ""},
      {"http://www.example.org/", "p:1", "", "", "example.org", ""},
      {"http://www.example.org/", "p:1", "", "", ".example.org", ""},
      {"http://badexample.org/", "p:1", "", "", "example.org", "p:1"},
      {"http://example.org:8080/", "p:1", "", "", "other.test,EXAMPLE.org:8080", ""},
      {"http://[::1]:8/", "p:1", "", "", "::1", ""},
      {"http://example.org/", "p:1", "", "", "*", ""},
      {"ftp://example.org/", "p:1", "", "", "", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.Set("http_proxy", c.httpProxy);
    env.Set("HTTP_PROXY", "cgi:9");  // a web server's CGI request can set it: never read
    env.Set("https_proxy", c.httpsProxy);
    env.Set("HTTPS_PROXY", c.httpsUpper);
    env.Set("no_proxy", c.noProxy);
    EXPECT_EQ(EnvironmentProxy(c.url), c.expected) << c.url << " no_proxy=" << c.noProxy;
  }
}

TEST(Http, ProbeConnectsOnlyToAListeningPort) {
  // A reply without pieces is enough, since the probe only connects and asks for nothing.
  LoopbackServer server([](const SeenRequest&) { return Reply{}; });
  EXPECT_TRUE(TcpProbe("127.0.0.1", server.Port()));
  EXPECT_FALSE(TcpProbe("127.0.0.1", ClosedPort()));
}

TEST(Http, AddressesAreEncodedAndRedirectsResolved) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/?q={\"x\":\"\xc3\xa9\"}", "http://h/?q=%7B%22x%22:%22%C3%A9%22%7D"},
      {"http://h/%41%zz", "http://h/%41%25zz"},
      {"http://h/a|b\\c", "http://h/a%7Cb%5Cc"},
  };
  // Encoding goes byte by byte, so é becomes %C3%A9. "%41" is already an escape and stays, while
  // "%zz" is not, so its percent sign becomes %25.
  for (const auto& c : cases) EXPECT_EQ(EncodeUrl(c.in), c.out) << c.in;
  // The relative name replaces the last segment of the path and the base's query is dropped. A
  // leading slash replaces the whole path, and an absolute address replaces everything.
  EXPECT_EQ(ResolveLocation("http://127.0.0.1:8/a/b?x=1", "c"), "http://127.0.0.1:8/a/c");
  EXPECT_EQ(ResolveLocation("http://127.0.0.1:8/a/b", "/d"), "http://127.0.0.1:8/d");
  EXPECT_EQ(ResolveLocation("http://127.0.0.1:8/a", "https://127.0.0.1:9/e"), "https://127.0.0.1:9/e");
}

}  // namespace
}  // namespace platform::net
