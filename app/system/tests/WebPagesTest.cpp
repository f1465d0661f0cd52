// The product's pages and its support mail: the page of each family and
// language, which addresses may be opened, the plain mail address, and the
// way each goes (the browser's slot, the desktop, the refusal's message).
#include "app/system/WebPages.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;

TEST(WebPages, EachFamilyHasAFrenchADutchAndAnEnglishPage) {
  // French and Dutch have their own pages in any letter case; every other code here, the empty one
  // included, falls back to English.
  struct Case {
    const char16_t* language;
    TSitePage page;
    const char16_t* address;
  } cases[] = {
      {u"EN", TSitePage::Main, u"https://s.example/main/en/en_main_index.htm"},
      {u"FR", TSitePage::Main, u"https://s.example/main/fr/fr_main_index.htm"},
      {u"nl", TSitePage::Main, u"https://s.example/main/nl/nl_main_index.htm"},
      {u"PL", TSitePage::Main, u"https://s.example/main/en/en_main_index.htm"},
      {u"DE", TSitePage::Help, u"https://s.example/help/en/en_help_info.htm"},
      {u"FR", TSitePage::Help, u"https://s.example/help/fr/fr_help_info.htm"},
      {u"NL", TSitePage::Help, u"https://s.example/help/nl/nl_help_info.htm"},
      {u"HU", TSitePage::New, u"https://s.example/new/en/en_new.htm"},
      {u"FR", TSitePage::New, u"https://s.example/new/fr/fr_new.htm"},
      {u"NL", TSitePage::New, u"https://s.example/new/nl/nl_new.htm"},
      {u"", TSitePage::New, u"https://s.example/new/en/en_new.htm"},
  };
  // The site must bring its own final slash, as the rest is put straight behind it: "main/", the
  // language, then the file name, which repeats the language.
  for (const Case& c : cases)
    EXPECT_EQ(SitePageAddress(u"https://s.example/", c.language, c.page), c.address) << Utf8(c.language);
}

TEST(WebPages, OnlyAnHttpAddressWithAHostIsOpened) {
  struct Case {
    const char16_t* address;
    const char16_t* opened;  // nullptr: refused
  } cases[] = {
      {u"https://dovra.example/main/en/en_main_index.htm", u"https://dovra.example/main/en/en_main_index.htm"},
      {u"HTTP://dovra.example:8080/x?a=1&b=2", u"HTTP://dovra.example:8080/x?a=1&b=2"},
      {u"http://10.0.0.1", u"http://10.0.0.1"},
      {u"www.dovra.example/main/", u"https://www.dovra.example/main/"},
      {u"WWW.dovra.example", u"https://WWW.dovra.example"},
      {u"javascript:alert('www.')main/en/en_main_index.htm", nullptr},
      {u"main/en/en_main_index.htm", nullptr},  // an empty site setting
      {u"file:///etc/passwd", nullptr},
      {u"mailto:x@y", nullptr},
      {u"http://", nullptr},
      {u"https:///etc/passwd", nullptr},
      {u"http://-x/", nullptr},
      {u"http://user@host/", nullptr},
      {u"http://host:port/", nullptr},
      {u"http://host:/", nullptr},
      {u"http://a b/", nullptr},
      {u"https://dovra.example/a b", nullptr},
      {u"https://dovra.example/\nsecond", nullptr},
      {u"https://dovra.example/\u0085", nullptr},
      {u"x http://dovra.example/", nullptr},  // "http" inside is not enough
  };
  for (const Case& c : cases) {
    // A refusal is an empty optional, not an empty text, so a caller can't mistake it for an
    // address.
    const std::optional<std::u16string> got = OpenableWebAddress(c.address);
    if (c.opened)
      EXPECT_EQ(got, std::u16string(c.opened)) << Utf8(c.address);
    else
      EXPECT_EQ(got, std::nullopt) << Utf8(c.address);
  }
}

TEST(WebPages, AMailGoesOnlyToAPlainAddressWithItsSubjectEncoded) {
  EXPECT_EQ(SupportMailTarget(u"support@dovra.example", u"Hello Dovra"),
            u"mailto:support@dovra.example?subject=Hello%20Dovra&Body=");
  // The subject is percent-encoded from its UTF-8 bytes: "ü" becomes %C3%BC, a blank %20. An "&"
  // left as it is would end the subject and begin another field. The address is not encoded, so
  // its "+" stays.
  EXPECT_EQ(SupportMailTarget(u"a.b-c_d+e@x.example", u"Grüße & 100% ?/#"),
            u"mailto:a.b-c_d+e@x.example?subject=Gr%C3%BC%C3%9Fe%20%26%20100%25%20%3F%2F%23&Body=");
  EXPECT_EQ(SupportMailTarget(u"x@y", u""), u"mailto:x@y?subject=&Body=");
  // Each of these either lacks one side of the "@" or contains a character that could add a field,
  // a second recipient or a line. They are refused whole, not repaired.
  for (const char16_t* refused :
       {u"", u"x", u"@y", u"x@", u"x@y@z", u"x@y?attach=/etc/passwd", u"x@y&cc=z@w", u"x%40y@z", u"x@y/z", u"x y@z",
        u"x@y\n", u"x@y#z", u"x@y,z@w", u"x@y;z@w", u"x@y\u0009"})
    EXPECT_EQ(SupportMailTarget(refused, u"Hi"), std::nullopt) << Utf8(refused);
}

class WebPagesOpening : public ServicesFixture {
 protected:
  // The master comes first, because the language switch and Settings both work on its tables.
  void SetUp() override {
    dm = OpenMaster(folder);
    forms.MessageWindow();
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    Settings(u"https://dovra.example/", u"support@dovra.example");
    window->vgb_validate_clicks = true;
  }
  // The next message box: "<code> <text>" kept, answered OK.
  void AnswerOk() {
    // Registered before the act that brings up the box, since the modal call does not return to
    // the test until it is answered.
    seams.driver.OnModal(u"fm9910", [this](vcl::TForm& f) {
      const auto caption = [&](const char16_t* name) {
        return platform::Trim(dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption());
      };
      shown.push_back(caption(u"lb_form2_caption") + u" " + caption(u"lb_text"));
      // The texts are read before the click, which ends the modal call.
      Testing::Click(f, u"bt_ok");
    });
  }
  // The values are put into the SQL text as they are, so a caller must double any single quote, as
  // the test of refused addresses does.
  void Settings(const std::u16string& site, const std::u16string& mail) {
    ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_website = '" + site + u"', hv_syst_master_email = '" + mail +
               u"'");
  }
  // Runs the act with a recorder in place of real processes, so that nothing is started, and
  // returns the command lines: the program first, then its arguments.
  std::vector<std::vector<std::string>> Spawns(const std::function<void()>& act) {
    platform::RecordingProcesses fake;
    platform::ScopedProcesses use(fake);
    act();
    return fake.spawns;
  }
  // Declared before dm so that the folder outlasts the data module opened in it.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::vector<std::u16string> shown;
};

TEST_F(WebPagesOpening, ThePageGoesToTheBrowserWhenAllowedElseToTheDesktop) {
  // The recorded commands hold the full path, so it is looked up here; without the program the
  // test cannot go on.
  const std::string opener = platform::FindProgramOnPath("xdg-open");
  ASSERT_FALSE(opener.empty());
  std::vector<std::u16string> browser;
  int left = 0;
  // Internet use allowed but no browser yet: the desktop.
  window->vgb_internet = true;
  EXPECT_EQ(Spawns([&] { window->lb_view_webaClick(nullptr); }),
            (std::vector<std::vector<std::string>>{{opener, "https://dovra.example/main/en/en_main_index.htm"}}));
  // With this slot filled there is a browser to use. It only records the address and the type it
  // is handed.
  window->lb_view_inetClick = [&](const std::u16string& url, const std::u16string& type) {
    browser.push_back(url + u" " + type);
  };
  window->proc_Dovra_SystemLanguage(1000, u"FR");
  EXPECT_TRUE(Spawns([&] {
                // The callback is for the window that gives way to the browser: it runs once here
                // and not in the desktop case below.
                EXPECT_EQ(OpenSitePage(*window, TSitePage::Help, [&] { ++left; }), TPageOpened::Browser);
              }).empty());
  EXPECT_EQ(browser, (std::vector<std::u16string>{u"https://dovra.example/help/fr/fr_help_info.htm New"}));
  EXPECT_EQ(left, 1);
  // Not allowed: the desktop, and the window giving way stays.
  window->vgb_internet = false;
  // The slot is still filled, so it is the flag alone that sends this page to the desktop.
  EXPECT_EQ(Spawns([&] { EXPECT_EQ(OpenSitePage(*window, TSitePage::New, [&] { ++left; }), TPageOpened::Desktop); }),
            (std::vector<std::vector<std::string>>{{opener, "https://dovra.example/new/fr/fr_new.htm"}}));
  EXPECT_EQ(left, 1);
  EXPECT_EQ(browser.size(), 1u);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(window->vgb_busy);
}

TEST_F(WebPagesOpening, AnAddressThatCannotBeOpenedGivesTheMessageAndOpensNothing) {
  std::vector<std::u16string> browser;
  window->lb_view_inetClick = [&](const std::u16string& url, const std::u16string&) { browser.push_back(url); };
  // Both settings are run because the address is judged before the way is chosen: neither may let
  // a bad one through.
  for (const bool internet : {false, true}) {
    window->vgb_internet = internet;
    for (const char16_t* site : {u"", u"javascript:alert(''www.'')", u"ftp://dovra.example/"}) {
      Settings(site, u"support@dovra.example");
      shown.clear();
      // Each answer serves one box, so it is set anew every round; the list is cleared first so
      // that one entry means exactly one message.
      AnswerOk();
      EXPECT_TRUE(Spawns([&] { EXPECT_EQ(OpenSitePage(*window, TSitePage::Main), TPageOpened::Refused); }).empty());
      ASSERT_EQ(shown.size(), 1u) << Utf8(site);
      EXPECT_EQ(shown[0], u"[M100020] " + window->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".");
      // Code, blank and full stop alone make 11 characters, so a missing text would fail here
      // although the comparison above would still hold.
      EXPECT_GT(shown[0].size(), 12u) << "the text of lb_inet_no_url_ok";
    }
  }
  EXPECT_TRUE(browser.empty());
}

TEST_F(WebPagesOpening, TheMailTakesTheGreetingAsSubjectAndOnlyAPlainAddress) {
  const std::string opener = platform::FindProgramOnPath("xdg-open");
  ExecuteSql(
      u"UPDATE hv_syst_multi SET hv_syst_multi_text = 'Hello Dovra' WHERE hv_syst_multi_lang = 'EN' AND "
      u"hv_syst_multi_code = 'lb_whoami' AND hv_syst_multi_form = '1000' AND hv_syst_multi_tag = '10'");
  // The texts are held in memory, so the changed row takes effect only after the language is
  // loaded again.
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  EXPECT_EQ(
      Spawns([&] { window->lb_view_mailClick(nullptr); }),
      (std::vector<std::vector<std::string>>{{opener, "mailto:support@dovra.example?subject=Hello%20Dovra&Body="}}));
  EXPECT_FALSE(window->vgb_busy);
  for (const char16_t* address : {u"x@y?attach=/etc/passwd", u"", u"a@b&cc=c@d"}) {
    Settings(u"https://dovra.example/", address);
    EXPECT_TRUE(Spawns([&] { EXPECT_FALSE(OpenSupportMail(*window)); }).empty()) << Utf8(address);
  }
  // Unlike a refused page, a refused mail address brings no message: the false result is all the
  // caller gets.
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace dovra::testing
