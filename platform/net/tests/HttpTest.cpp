#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/Http.h"
#include "platform/net/tests/LoopbackServer.h"
#include "platform/rtl/Encoding.h"

namespace platform::net {
namespace {

using testing::Answer;
using testing::ClosedPort;
using testing::LoopbackServer;
using testing::Reply;
using testing::SeenRequest;
using testing::TestPki;

// Never let a test reach beyond loopback, also when run outside CTest.
class LoopbackOnlyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { SetLoopbackOnly(true); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LoopbackOnlyEnvironment);

// Counts the exchanges that reach the real transport.
class CountingTransport final : public ITransport {
 public:
  HttpResult Perform(const HttpRequest& request, HttpResponse& response, std::FILE* sink) override {
    ++calls;
    return real.Perform(request, response, sink);
  }
  void SetCookie(const std::string& cookie, const std::string& url) override { real.SetCookie(cookie, url); }
  CurlTransport real;
  int calls = 0;
};

HttpClient CountingClient(CountingTransport*& counter) {
  auto transport = std::make_unique<CountingTransport>();
  counter = transport.get();
  return HttpClient(std::move(transport));
}

Reply Redirects(const SeenRequest& r, uint16_t port) {
  const std::string body = "Caf\xc3\xa9 \xe2\x98\x95 ok";  // é and a cup, split inside both below
  if (r.target == "/a") return {{Answer(302, "Found", "", {"Location: /b"})}};
  if (r.target == "/b")
    return {{Answer(301, "Moved Permanently", "", {"Location: http://127.0.0.1:" + std::to_string(port) + "/c"})}};
  if (r.target == "/c") {
    std::string all = Answer(200, "OK", body, {"Content-Type: text/plain; charset=utf-8"});
    size_t e = all.find("\xc3") + 1, cup = all.find("\xe2") + 2;
    return {{all.substr(0, e), all.substr(e, cup - e), all.substr(cup)}};
  }
  return {{Answer(404, "Not Found", "<html>Not here</html>")}};
}

TEST(Http, TextGetFollowsRedirectsAndDecodesASplitBodyOnce) {
  uint16_t port = 0;
  LoopbackServer server([&](const SeenRequest& r) { return Redirects(r, port); });
  port = server.Port();
  HttpClient client;
  for (bool plain : {false, true}) {
    std::u16string text;
    uint32_t opened = 99999;
    ASSERT_TRUE(GetTextNoCache(client, server.Url("/a"), plain, text, opened));
    EXPECT_EQ(text, u"Caf\u00e9 \u2615 ok");
    EXPECT_LT(opened, 99999u);
  }
  auto seen = server.Requests();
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
  LoopbackServer server([](const SeenRequest& r) { return Redirects(r, 0); });
  HttpClient client;
  std::u16string text;
  uint32_t opened = 0;
  ASSERT_TRUE(GetTextNoCache(client, server.Url("/missing"), false, text, opened));
  EXPECT_EQ(text, u"<html>Not here</html>");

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
  EXPECT_FALSE(GetTextNoCache(client, server.Url("/"), false, text, opened, 300));
  EXPECT_EQ(text, u"untouched");
}

TEST(Http, ADownloadIsWholeOrAbsent) {
  const std::string whole(100000, 'x');
  LoopbackServer server([&](const SeenRequest& r) {
    if (r.target == "/whole") return Reply{{Answer(302, "Found", "redirect body", {"Location: /file"})}};
    if (r.target == "/file") return Reply{{Answer(200, "OK", whole)}};
    if (r.target == "/cut") return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\nonly"}};
    return Reply{{Answer(404, "Not Found", "no such file")}};
  });
  std::string dir = ::testing::TempDir() + "/dovra-download";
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
    std::string target = dir + "/file" + std::string(c.path + 1);
    EXPECT_EQ(client.Download(request, target, response).Ok(), c.ok) << c.path;
    EXPECT_EQ(std::filesystem::exists(target), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(std::filesystem::file_size(target), whole.size());
    }
  }
  size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left += e.path().filename() != "filewhole";
  EXPECT_EQ(left, 0u) << "no temporary file stays";
  std::filesystem::remove_all(dir);
}

TEST(Http, TestModeRefusesOtherHostsBeforeAnyConnection) {
  ASSERT_TRUE(LoopbackOnly());
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target == "/away") return Reply{{Answer(302, "Found", "", {"Location: http://10.0.0.1/"})}};
    return Reply{{Answer(302, "Found", "", {"Location: ftp://127.0.0.1/"})}};
  });
  struct Case {
    std::string url;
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
  EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Failed) << "unknown authority";
  ASSERT_TRUE(SetTestCertificateAuthority(ca));
  EXPECT_TRUE(client.Execute(request, response).Ok());
  EXPECT_EQ(response.body, "secure");
  request.url = wrongName.Url();
  EXPECT_EQ(client.Execute(request, response).outcome, HttpOutcome::Failed) << "certificate for another name";
  SetTestCertificateAuthority("");

  // Outside the test mode no authority can be added.
  SetLoopbackOnly(false);
  EXPECT_FALSE(SetTestCertificateAuthority(ca));
  SetLoopbackOnly(true);
  std::filesystem::remove(ca);
}

TEST(Http, HttpsNeverRedirectsToHttp) {
  TestPki pki;
  const std::string ca = ::testing::TempDir() + "/dovra-test-ca2.pem";
  pki.WriteCaPem(ca);
  LoopbackServer plain([](const SeenRequest&) { return Reply{{Answer(200, "OK", "plain")}}; });
  LoopbackServer secure(
      [&](const SeenRequest&) { return Reply{{Answer(302, "Found", "", {"Location: " + plain.Url("/")})}}; },
      pki.ServerContext("IP:127.0.0.1"));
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
  EXPECT_EQ(seen[0].Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  const std::string& body = seen[0].body;
  auto first = body.find("name=\"body1\"\r\n\r\nfirst part\r\n");
  auto second = body.find("name=\"body2\"\r\n\r\nsecond \xc3\xa9\r\n");
  EXPECT_NE(first, std::string::npos) << body;
  EXPECT_NE(second, std::string::npos) << body;
  EXPECT_LT(first, second);

  std::vector<std::string> names;
  for (const auto& h : response.headers) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"X-B", "X-A", "Set-Cookie", "X-C", "Content-Length", "Connection"}));
  EXPECT_EQ(response.status, 201);

  // The server's own cookie comes back on the next request.
  request.multipart = false;
  request.method = "DELETE";
  ASSERT_TRUE(client.Execute(request, response).Ok());
  EXPECT_NE(server.Requests().at(1).Header("Cookie").find("later=1"), std::string::npos);
}

TEST(Http, ProbeConnectsOnlyToAListeningPort) {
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
  for (const auto& c : cases) EXPECT_EQ(EncodeUrl(c.in), c.out) << c.in;
  EXPECT_EQ(ResolveLocation("http://127.0.0.1:8/a/b?x=1", "c"), "http://127.0.0.1:8/a/c");
  EXPECT_EQ(ResolveLocation("http://127.0.0.1:8/a/b", "/d"), "http://127.0.0.1:8/d");
  EXPECT_EQ(ResolveLocation("http://127.0.0.1:8/a", "https://127.0.0.1:9/e"), "https://127.0.0.1:9/e");
}

}  // namespace
}  // namespace platform::net
