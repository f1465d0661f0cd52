// The new-version check against a loopback https server: the outcomes of
// the version file, the message each gives, the request's headers and
// bounds, the site's and the internet's gates, and the slow service.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/startup/MainWindowRoutines.h"
#include "app/startup/tests/StartupTesting.h"
#include "platform/db/Fields.h"
#include "platform/net/tests/LoopbackServer.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
namespace fs = std::filesystem;
namespace net = platform::net;
using net::testing::Answer;
using net::testing::LoopbackServer;
using net::testing::Reply;
using net::testing::SeenRequest;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One authority for the whole program: the client trusts it in test mode.
// Its file is the process's own: ctest runs these tests side by side, each
// in a process with an authority of its own, and a shared file let one
// process's client read another's and fail the handshake.
net::testing::TestPki& Pki() {
  static net::testing::TestPki pki;
  static const std::string ca = ::testing::TempDir() + "/dovra-startup-ca-" + std::to_string(::getpid()) + ".pem";
  static const bool trusted = [] {
    pki.WriteCaPem(ca);
    std::atexit([] { std::remove(ca.c_str()); });
    return net::SetTestCertificateAuthority(ca);
  }();
  EXPECT_TRUE(trusted);
  return pki;
}

class VersionCheckTest : public MasterFixture {
 protected:
  void SetUp() override {
    Exec(
        u"UPDATE hv_syst_multi SET hv_syst_multi_text = 'Your version is up to date.' WHERE hv_syst_multi_lang = "
        u"'EN' AND hv_syst_multi_code = 'lb_msg1' AND hv_syst_multi_tag = 100031");
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_version = '16.160430'");
    window->proc_load_multi_language(u"EN");
    Ensure<vcl::TLabel>(*window, u"lb_error_connexion").SetCaption(u"No answer from");
    InstallStartupRoutines(*window);
    window->InternetProbe = [this] {
      ++probes;
      return true;
    };
    forms.MessageWindow();
  }
  // The server answers the version file with the body (one server for
  // the bodies of a test, so that a case costs no new server).
  void Serve(const std::string& body) {
    {
      std::lock_guard<std::mutex> lock(bodyLock);
      servedBody = body;
    }
    if (servesBodies && server) return;
    Serve([this](const SeenRequest&) {
      std::lock_guard<std::mutex> lock(bodyLock);
      return Reply{{Answer(200, "OK", servedBody)}};
    });
    servesBodies = true;
  }
  void Serve(LoopbackServer::Handler handler) {
    servesBodies = false;
    server.reset();
    server = std::make_unique<LoopbackServer>(std::move(handler), Pki().ServerContext("IP:127.0.0.1"));
    Site(Wide(server->Url("/")));
  }
  void Site(const std::u16string& address) {
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_website = '" + address + u"'");
    dm9000->tbhv_syst_master->Close();
  }
  // The command's message, confirmations off.
  std::string Message() {
    window->vgb_validate_clicks = false;
    std::string shown;
    seams.driver.OnModal(u"fm9910", [&](vcl::TForm& f) {
      // The box shows the code apart from the text.
      const auto caption = [&f](const char16_t* name) {
        return Utf8(dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption());
      };
      shown = caption(u"lb_form2_caption") + caption(u"lb_text");
      Testing::Click(f, u"bt_ok");
    });
    window->mm_help_versionClick(window.get());
    return shown;
  }
  int WebInfoRows(int32_t code) {
    dve::TDVETable& t = *dm9000->tbhv_syst_webinfo;
    if (!t.Active()) t.Open();
    t.Refresh();
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) n += t.FieldByName(u"hv_syst_webinfo_num_mess")->AsInteger() == code ? 1 : 0;
    return n;
  }

  TLinkedForms forms{*window};
  std::unique_ptr<LoopbackServer> server;
  std::mutex bodyLock;
  std::string servedBody;
  bool servesBodies = false;
  int probes = 0;
};

TEST_F(VersionCheckTest, ANewerVersionAndTheCurrentOne) {
  Serve("[VersionInfo]\r\nNewVersion=16.16044");
  EXPECT_EQ(window->proc_new_version_check(window.get()), 2);
  EXPECT_EQ(Utf8(window->vgs_newversion), "16.16044");
  const std::string newer = Message();
  EXPECT_TRUE(newer.starts_with("[M100030] A new version of Dovra is available (16.16044).\r\n\r\n")) << newer;
  EXPECT_TRUE(newer.ends_with("Open the web site with the tile below to download it.")) << newer;

  Serve("[VersionInfo]\r\nNewVersion=16.160430\r\n");
  EXPECT_EQ(window->proc_new_version_check(window.get()), 1);
  EXPECT_EQ(Message(), "[M100031] Your version is up to date (16.160430).");
  // A comma for the locale's decimals changes nothing.
  window->FormatSettings.DecimalSeparator = u',';
  EXPECT_EQ(window->proc_new_version_check(window.get()), 1);
  Serve("[VersionInfo]\r\nNewVersion=16.16044");
  EXPECT_EQ(window->proc_new_version_check(window.get()), 2);
  EXPECT_EQ(probes, 1);  // one probe a run
}

TEST_F(VersionCheckTest, AnswersThatAreNoVersion) {
  const std::pair<std::string, int32_t> cases[] = {
      {"[Other]\r\nNewVersion=99", 1},
      {"", 1},
      {"[VersionInfo]\r\nNewVersion=None", 1},
      {"[VersionInfo]\r\nNewVersion=abc", 0},
      {"[VersionInfo]\r\nNewVersion=16,16044", 0},
      {"[VersionInfo]\r\nNewVersion=1e400", 0},
      {"[VersionInfo]\r\nNewVersion=1234567890123456789012345", 0},
      {"[VersionInfo]\r\nNewVersion=16.16.1", 0},
      {"[VersionInfo]\r\nNewVersion=017.0", 2},
      {"[VersionInfo]\r\nNewVersion=16.1604300", 1},
  };
  for (const auto& [body, outcome] : cases) {
    SCOPED_TRACE(body);
    Serve(body);
    EXPECT_EQ(window->proc_new_version_check(window.get()), outcome);
    ASSERT_TRUE(window->vgb_web_dovra) << "the loopback server took more than 5 s to answer";
  }
  Serve("[VersionInfo]\r\nNewVersion=abc");
  EXPECT_TRUE(Message().starts_with("[M100032] The web site could not be reached."));
  // A database version that is no number either.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_version = 'sixteen'");
  dm9000->tbhv_syst_master->Close();
  Serve("[VersionInfo]\r\nNewVersion=16.16044");
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);
}

TEST_F(VersionCheckTest, TheRequestItsHeadersAndTheStateWhileItRuns) {
  bool timerOn = true;
  vcl::TColor status = 0;
  Serve([&](const SeenRequest&) {
    timerOn = window->Get<vcl::TTimer>(u"tm_infomess").Enabled();
    status = window->Get<vcl::TPanel>(u"pn_bott_stat").Color();
    return Reply{{Answer(200, "OK", "[VersionInfo]\r\nNewVersion=16.160430")}};
  });
  window->Get<vcl::TTimer>(u"tm_infomess").SetEnabled(false);
  EXPECT_EQ(window->proc_new_version_check(window.get()), 1);
  const std::vector<SeenRequest> seen = server->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/download/dovra_new_version.ini");
  EXPECT_EQ(seen[0].Header("Cache-Control"), "no-cache");
  EXPECT_EQ(seen[0].Header("Accept-Charset"), "utf-8");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Dovra");
  EXPECT_FALSE(timerOn);
  EXPECT_EQ(status, 255);  // busy
  EXPECT_TRUE(window->Get<vcl::TTimer>(u"tm_infomess").Enabled());
  EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_bott_stat").Color(), 32768);  // ready
  EXPECT_EQ(window->Calls.back(), "hint  ");
  // The address's accents are folded before it is asked.
  std::u16string text;
  EXPECT_TRUE(
      window->DownloadURL_NOCache_UniCode(Wide(server->Url("/caf")) + u"\u00e9.ini", text, u"Dovra", u"Dovra Web"));
  EXPECT_EQ(server->Requests().back().target, "/cafe.ini");
  // A tag of no service asks nothing.
  EXPECT_FALSE(window->DownloadURL_NOCache_UniCode(Wide(server->Url("/x")), text, u"Other", u"Other"));
  EXPECT_EQ(server->Requests().size(), 2u);
}

// The version file is read in memory: the import folder, the user's own,
// gets no file, and a file of that name there (or a link of it to another
// file) keeps its bytes, whatever the answer.
TEST_F(VersionCheckTest, TheImportFolderIsNeitherWrittenNorEmptied) {
  const fs::path import = folder.Path() / "imp";
  fs::create_directories(import);
  window->vgs_dir_import = Wide(import.string());
  const fs::path elsewhere = folder.Path() / "elsewhere.txt";
  std::ofstream(elsewhere) << "theirs";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    const fs::path own = import / "dovra_new_version.ini";
    fs::remove(own);
    if (link) {
      fs::create_symlink(elsewhere, own);
    } else {
      std::ofstream(own) << "[VersionInfo]\r\nNewVersion=1.0";
    }
    const std::string before = ReadFile(own);
    for (const char* body : {"[VersionInfo]\r\nNewVersion=16.16044", "[VersionInfo]\r\nNewVersion=16.160430", "x"}) {
      Serve(body);
      window->proc_new_version_check(window.get());
    }
    EXPECT_EQ(ReadFile(own), before);
    EXPECT_EQ(fs::is_symlink(own), link);
    EXPECT_EQ(std::distance(fs::directory_iterator(import), fs::directory_iterator()), 1);
  }
  EXPECT_EQ(ReadFile(elsewhere), "theirs");
}

TEST_F(VersionCheckTest, BoundedRequestsAndUnreachableSites) {
  Serve(std::string(1 << 20, 'x'));
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);

  Serve([](const SeenRequest&) {
    Reply r;
    r.silent = true;
    return r;
  });
  // Ended by the deadline it was given, not the default one (however slow
  // the machine: no bound nearer than the default's).
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(NewVersionCheck(*window, 2000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kVersionDeadlineMs));
  server.reset();

  Site(u"https://127.0.0.1:" + Wide(std::to_string(net::testing::ClosedPort())) + u"/");
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);
  EXPECT_TRUE(window->vgb_web_dovra);  // a failure to connect is no slow service

  Serve("[VersionInfo]\r\nNewVersion=16.16044");
  window->vgb_site_ok = false;
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(VersionCheckTest, OfflineEveryServiceIsOffAndTheProbeRunsOnce) {
  int probed = 0;
  window->InternetProbe = [&] {
    ++probed;
    return net::TcpProbe("127.0.0.1", net::testing::ClosedPort(), 2000);
  };
  Serve("[VersionInfo]\r\nNewVersion=16.16044");
  EXPECT_FALSE(window->Check_Internet_Connection());
  EXPECT_FALSE(window->vgb_web_dovra || window->vgb_web_google || window->vgb_web_weather || window->vgb_web_isbn);
  EXPECT_EQ(WebInfoRows(99994), 1);
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);
  EXPECT_FALSE(window->Check_Internet_Connection());
  EXPECT_EQ(probed, 1);
  EXPECT_EQ(WebInfoRows(99994), 1);  // the one row, written again
  EXPECT_TRUE(server->Requests().empty());
  dve::TDVETable& t = *dm9000->tbhv_syst_webinfo;
  ASSERT_TRUE(t.Locate(u"hv_syst_webinfo_num_mess", platform::Variant(99994), 0));
  EXPECT_TRUE(
      Utf8(t.FieldByName(u"hv_syst_webinfo_message")->AsWideString()).ends_with(" No answer from \"Dovra Cloud\""));
  EXPECT_EQ(t.FieldByName(u"hv_syst_webinfo_langcode")->AsWideString(), u"EN");
  EXPECT_FALSE(t.FieldByName(u"hv_syst_webinfo_shown")->AsBoolean());
}

TEST_F(VersionCheckTest, AServiceSlowerThanFiveSecondsIsOffForTheRun) {
  Serve([](const SeenRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5100));
    return Reply{{Answer(200, "OK", "[VersionInfo]\r\nNewVersion=16.16044")}};
  });
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);
  EXPECT_FALSE(window->vgb_web_dovra);
  EXPECT_TRUE(window->vgb_web_google && window->vgb_web_weather && window->vgb_web_isbn);
  EXPECT_EQ(WebInfoRows(99995), 1);
  // The next check asks nothing.
  EXPECT_EQ(window->proc_new_version_check(window.get()), 0);
  EXPECT_EQ(server->Requests().size(), 1u);
}

}  // namespace
}  // namespace dovra::testing
