// The web checks against a small https server of the test on 127.0.0.1:
// what each answer gives, the bounds in size and time, the message file's
// entries, and what the requests carry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "background/WebChecks.h"
#include "background/tests/Fixture.h"
#include "platform/net/Http.h"
#include "platform/net/tests/LoopbackServer.h"

namespace dovra::background {
namespace {

using platform::net::testing::Answer;
using platform::net::testing::LoopbackServer;
using platform::net::testing::Reply;
using platform::net::testing::SeenRequest;
using platform::net::testing::TestPki;

// Each test stores an answer with Serve, which the loopback server's handler hands to every
// request until the next Serve. It then runs Check_Newversion or Check_WebInfo_Message on FState
// and compares the result. Throughout, 2 means something new to announce, 1 an answer with nothing
// to announce, and 0 no usable answer. What was announced is kept in the state, so a second check
// on the same state can give another result than the first.
class WebChecksTest : public ::testing::Test {
 protected:
  // The authority's certificate has to be in FCa before that path is handed over. The members are
  // built before this body runs, so FServer can already give its addresses.
  WebChecksTest() {
    FPki.WriteCaPem(FCa);
    EXPECT_TRUE(platform::net::SetTestCertificateAuthority(FCa));
    FState.strt.values[u"AF"] = platform::Utf8ToUtf16(FServer.Url("/download/dovra_new_version.ini"));
    FState.strt.values[u"AC"] = platform::Utf8ToUtf16(FServer.Url("/download/dovra_web_info.ini"));
    // 16.2 counts as newer than this, since .2 is more than .160430 as a decimal fraction;
    // compared part by part, 160430 would exceed 2.
    FState.strt.values[u"AH"] = u"16.160430";
    FState.strt.values[u"F"] = u"FR";
  }
  ~WebChecksTest() override { platform::net::SetTestCertificateAuthority(""); }
  void Serve(const std::string& body, int status = 200) {
    std::lock_guard lock(FMutex);
    FReply = Reply{{Answer(status, status == 200 ? "OK" : "Not Found", body)}};
  }
  void Serve(Reply reply) {
    std::lock_guard lock(FMutex);
    FReply = std::move(reply);
  }

  platform::testing::TempFolder FFiles;
  const std::string FCa = FFiles / "ca.pem";
  TestPki FPki;
  // Guards FReply between the test and the server's handler. Both are declared before FServer, so
  // they are destroyed after it and the handler never outlives what it uses.
  std::mutex FMutex;
  Reply FReply;
  LoopbackServer FServer{[this](const SeenRequest&) {
                           std::lock_guard lock(FMutex);
                           return FReply;
                         },
                         FPki.ServerContext("IP:127.0.0.1")};
  platform::net::HttpClient FClient;
  WebAccess FWeb{FClient};
  TBackgroundState FState;
  testing::CaughtLog FLog;
};

TEST_F(WebChecksTest, ANewerVersionIsAnnouncedOncePerRun) {
  Serve("[VersionInfo]\r\nNewVersion=16.2\r\n");
  EXPECT_EQ(Check_Newversion(FState, FWeb), 2);
  EXPECT_EQ(FState.vgs_announced_version, u"16.2");
  EXPECT_EQ(Check_Newversion(FState, FWeb), 1);
  // A fresh state with the same settings has no announced version, as after a restart, so 16.2 is
  // announced again.
  TBackgroundState restarted;
  restarted.strt = FState.strt;
  EXPECT_EQ(Check_Newversion(restarted, FWeb), 2);

  FState.strt.values[u"AH"] = u"16.3";
  // Without clearing this, the 1 below could come from 16.2 having been announced already and not
  // from the comparison with 16.3.
  FState.vgs_announced_version.clear();
  EXPECT_EQ(Check_Newversion(FState, FWeb), 1);  // not newer
}

TEST_F(WebChecksTest, AFileWithoutANumberGivesNothingToAnnounce) {
  struct Case {
    const char* body;
    int status;
    bool logged;
  };
  // Only a value that is present but no number, such as 16,2 or abc, is logged; None, a missing
  // key and a 404 page pass silently. The 404 still gives 1 and not 0, because the server did
  // answer.
  for (const Case& c :
       {Case{"[VersionInfo]\r\nNewVersion=None\r\n", 200, false}, Case{"[VersionInfo]\r\nOther=16.2\r\n", 200, false},
        Case{"<html><body>[VersionInfo] NewVersion=99</body></html>", 404, false},
        Case{"[VersionInfo]\r\nNewVersion=16,2\r\n", 200, true},
        Case{"[VersionInfo]\r\nNewVersion=abc\r\n", 200, true}}) {
    SCOPED_TRACE(c.body);
    FLog.Clear();
    Serve(c.body, c.status);
    EXPECT_EQ(Check_Newversion(FState, FWeb), 1);
    EXPECT_EQ(FLog.Lines().size(), c.logged ? 1u : 0u);
    EXPECT_EQ(FState.vgs_announced_version, u"");
  }
}

TEST_F(WebChecksTest, NoAnswerGivesZeroWithinTheDeadline) {
  // A copy, so that FState keeps the working address and an empty announced version for the checks
  // further down.
  TBackgroundState state = FState;
  state.strt.values[u"AF"] = platform::Utf8ToUtf16(
      "https://127.0.0.1:" + std::to_string(platform::net::testing::ClosedPort()) + "/download/x.ini");
  state.vgs_announced_version = u"16.1";
  EXPECT_EQ(Check_Newversion(state, FWeb), 0);
  EXPECT_EQ(state.vgs_announced_version, u"16.1");
  state.strt.values[u"AF"] = u"";
  EXPECT_EQ(Check_Newversion(state, FWeb), 0);

  // The newer version stands at the very start, followed by 1,048,576 semicolons. The 0 shows that
  // a body over the size bound is dropped whole, not read as far as it came.
  Serve("[VersionInfo]\r\nNewVersion=16.2\r\n" + std::string(1 << 20, ';'));
  EXPECT_EQ(Check_Newversion(FState, FWeb), 0);
  // Ended by the deadline it was given, not the default one (however slow
  // the machine: no bound nearer than the default's).
  FWeb.deadlineMs = 2000;
  Serve(Reply{{}, true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Check_WebInfo_Message(FState, FWeb), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWebDeadlineMs));
  // Neither the oversized body's 16.2 nor the failed message check left a version behind.
  EXPECT_EQ(FState.vgs_announced_version, u"");
}

TEST_F(WebChecksTest, TheLastMessageDatedOtherThanTheKnownOneIsPending) {
  // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
  // the e of année would become part of it.
  const std::string both =
      "[MessageInfoEN]\r\n1=20160101 - Happy new year\r\n[MessageInfoFR]\r\n"
      "1=20160101 - Bonne ann\xC3\xA9"
      "e\r\n2=20160315 - Printemps\r\n";
  // The known date has fourteen digits, the file's only eight: 20160101 in the file matches
  // 20160101000000 here, so entry 1 is skipped and entry 2 is pending.
  FState.strt.values[u"AE"] = u"20160101000000";
  Serve(both);
  EXPECT_EQ(Check_WebInfo_Message(FState, FWeb), 2);
  EXPECT_EQ(FState.vgs_webinfo_text, u"Printemps");
  EXPECT_EQ(FState.vgd_webinfo_date, testing::At(2016, 3, 15));

  // Now entry 2 is the known one and the older entry 1 is pending: the dates are compared for
  // being different, not for being later.
  FState.strt.values[u"AE"] = u"20160315000000";
  Serve(both);
  EXPECT_EQ(Check_WebInfo_Message(FState, FWeb), 2);
  EXPECT_EQ(FState.vgs_webinfo_text, u"Bonne ann\u00E9e");
  EXPECT_EQ(FState.vgd_webinfo_date, testing::At(2016, 1, 1));

  // Windows-1252 where the body is no UTF-8; the text starts after the first
  // hyphen, the key's too.
  FState.vgs_webinfo_text.clear();
  Serve("[MessageInfoFR]\r\n2=20160315 - Printemps\r\n");
  EXPECT_EQ(Check_WebInfo_Message(FState, FWeb), 1);
  EXPECT_EQ(FState.vgs_webinfo_text, u"");
  // The byte E9 followed by t is no valid UTF-8 sequence, which brings in the Windows-1252
  // reading.
  Serve("[MessageInfoFR]\r\na-b=20160316 - \xE9t\xE9\r\n");
  EXPECT_EQ(Check_WebInfo_Message(FState, FWeb), 2);
  EXPECT_EQ(FState.vgs_webinfo_text, u"b=20160316 - \u00E9t\u00E9");
}

TEST_F(WebChecksTest, RequestsBypassCachesFoldAccentsAndLeaveTheLocalFilesAlone) {
  const std::string kept = FFiles / "dovra_new_version.ini";
  const std::string absent = FFiles / "dovra_web_info.ini";
  platform::testing::WriteTextFile(kept, "the user's own file");
  // AG and AD name local files, one existing and one not, to show that a check neither overwrites
  // nor creates them.
  FState.strt.values[u"AG"] = platform::Utf8ToUtf16(kept);
  FState.strt.values[u"AD"] = platform::Utf8ToUtf16(absent);
  FState.strt.values[u"AF"] = platform::Utf8ToUtf16(FServer.Url("/download/nouveaut")) + u"\u00E9.ini";
  Serve("[VersionInfo]\r\nNewVersion=16.2\r\n");
  EXPECT_EQ(Check_Newversion(FState, FWeb), 2);
  EXPECT_EQ(Check_WebInfo_Message(FState, FWeb), 1);
  EXPECT_EQ(platform::testing::ReadTextFile(kept), "the user's own file");
  EXPECT_FALSE(std::filesystem::exists(absent));

  const std::vector<SeenRequest> requests = FServer.Requests();
  // Fatal on failure, since the lines below index both requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/download/nouveaute.ini");
  EXPECT_EQ(requests[1].target, "/download/dovra_web_info.ini");
  for (const SeenRequest& r : requests) {
    EXPECT_EQ(r.Header("User-Agent"), "Dovra");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
  }
}

}  // namespace
}  // namespace dovra::background
