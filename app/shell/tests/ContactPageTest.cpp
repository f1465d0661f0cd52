// The contact page fm1060 over a copy of the master: the version line and
// header by the last version check, the addresses of the settings row and
// what their tiles open; and the painters of the menu lists, over pairs of
// entry panels made on the main window and on a help centre stand-in.
#include "app/shell/hv1060.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/os/Processes.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Menus.h"

// After the platform's headers: Qt's keywords are macros.
#include <Qt>

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// Checks the contact page's texts, the programs its tiles start and the two menu painters it
// provides. SetUp fills the settings row and the main window's controls that the page takes texts
// from, then builds the page, which also installs the main window's painter. OnShown runs a check
// while the page is modal and closes it afterwards; Spawns records the commands that an action
// would start. The painter tests need no shown page: they build entry panels, call the painter
// with a tag and compare colours and positions through LookOf.
constexpr const char* kTest = "ContactPageTest";

class ContactPageTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    forms.MessageWindow();
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    // These controls stand in for parts of the main window. The menu item's hint below becomes the
    // web tile's hint, and the panel's caption "Help" becomes "Help (F1)" on the page.
    vcl::Make<vcl::TMenuItem>(u"mm_book_deta_new", window->Menu, {.Caption = u"New", .TextRole = vcl::trByCode});
    vcl::Make<vcl::TMenuItem>(u"mm_docs_deta_webs", window->Menu,
                              {.Caption = u"Web site", .Hint = u"Open the web site", .TextRole = vcl::trByCode});
    vcl::Make<vcl::TPanel>(u"asp_10015b", window.get(),
                           {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
    ExecuteSql(
        u"UPDATE hv_syst_master SET hv_syst_master_website = 'https://dovra.example/', hv_syst_master_email = "
        u"'support@dovra.example'");
    contact = std::make_unique<Tfm1060>(nullptr);
  }
  void TearDown() override {
    // The page is destroyed before the base fixture takes down its own services. Left to the
    // member's destructor, it would outlive that TearDown.
    contact.reset();
    ServicesFixture::TearDown();
  }
  // Shows the page and runs what the test asks on it.
  void OnShown(const std::function<void(Tfm1060&)>& check) {
    // The check is held by reference, which is sound because ShowModal runs the script before
    // OnShown returns. Close ends the modal loop, so a check need not close the page.
    seams.driver.OnModal(u"fm1060", [&](vcl::TForm& f) {
      check(static_cast<Tfm1060&>(f));
      f.Close();
    });
    contact->ShowModal();
  }
  // Puts a recorder in place of the process service for the length of the action only. Each
  // recorded entry is one command line, the program first and its arguments after it.
  std::vector<std::vector<std::string>> Spawns(const std::function<void()>& act) {
    platform::RecordingProcesses fake;
    platform::ScopedProcesses use(fake);
    act();
    return fake.spawns;
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1060> contact;
};

TEST_F(ContactPageTest, TheHeaderSaysWhetherANewerVersionExists) {
  window->vgi_newversion_state = 0;
  OnShown([&](Tfm1060& f) {
    // With no newer version the header takes its text from the page's own label for that case, and
    // the line below it stays empty.
    EXPECT_EQ(f.lb_hvco_progname->Caption(), f.lb_newnotok->Caption());
    EXPECT_EQ(f.lb_hvco_progname->Caption(), u"You have the latest version");
    EXPECT_EQ(f.lb_hvco_info->Caption(), u"");
    EXPECT_EQ(f.lb_contact2->Caption(), u"https://dovra.example/");
    EXPECT_EQ(f.lb_contact4->Caption(), u"support@dovra.example");
    EXPECT_EQ(f.bt_web->Hint(), u"Open the web site");
    EXPECT_FALSE(f.bt_email->Hint().empty());
    EXPECT_EQ(f.bt_question->Caption(), u"Help (F1)");
    Testing::Grab(f, u"state0", kTest);
  });
  window->vgi_newversion_state = 2;
  // The version has to be set before the page is shown, since the text with "2017" is checked
  // during that showing.
  window->vgs_newversion = u"2017";
  OnShown([&](Tfm1060& f) {
    EXPECT_EQ(f.lb_marketingtext->Caption(), u"A new version is available !");
    EXPECT_EQ(f.lb_hvco_progname->Caption(), u"New !");
    EXPECT_EQ(f.lb_hvco_info->Caption(), u"A new version is available.");
    // Afterwards the store carries the overview's line with the version.
    EXPECT_EQ(f.lb_newok->Caption(), u"New version 2017 is available on the web site");
    Testing::Grab(f, u"state2", kTest);
  });
  // An answer of "up to date" reads as the newest version too.
  window->vgi_newversion_state = 1;
  OnShown([&](Tfm1060& f) { EXPECT_EQ(f.lb_hvco_progname->Caption(), u"You have the latest version"); });
}

TEST_F(ContactPageTest, TheTilesOpenTheSiteOfTheLanguageAndOneMail) {
  // The expected commands hold the opener's full path, so it is looked up in the same way here.
  // Without xdg-open on the path the test stops at once.
  const std::string opener = platform::FindProgramOnPath("xdg-open");
  ASSERT_FALSE(opener.empty());
  // This text becomes the subject of the mail. The language is set again afterwards so that the
  // changed row is read in; the space in it then appears as %20.
  ExecuteSql(
      u"UPDATE hv_syst_multi SET hv_syst_multi_text = 'Hello Dovra' WHERE hv_syst_multi_lang = 'EN' AND "
      u"hv_syst_multi_code = 'lb_whoami' AND hv_syst_multi_form = '1000' AND hv_syst_multi_tag = '10'");
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  OnShown([&](Tfm1060& f) {
    // The address is the site of the settings row followed by a path with the language code twice,
    // main/en/en_main_index.htm here and main/fr/fr_main_index.htm for French.
    EXPECT_EQ(Spawns([&] { Testing::Click(f, u"bt_web"); }),
              (std::vector<std::vector<std::string>>{{opener, "https://dovra.example/main/en/en_main_index.htm"}}));
    EXPECT_EQ(
        Spawns([&] { Testing::UserClick(f.lb_contact4->HandleNeeded(), 3, 3); }),
        (std::vector<std::vector<std::string>>{{opener, "mailto:support@dovra.example?subject=Hello%20Dovra&Body="}}));
    // The mail tile and the mail label lead to the same action, and a click starts one program,
    // not two.
    EXPECT_EQ(Spawns([&] { Testing::Click(f, u"bt_email"); }).size(), 1u);
  });
  window->proc_Dovra_SystemLanguage(1000, u"FR");
  OnShown([&](Tfm1060& f) {
    EXPECT_EQ(Spawns([&] { Testing::UserClick(f.lb_contact2->HandleNeeded(), 3, 3); }),
              (std::vector<std::vector<std::string>>{{opener, "https://dovra.example/main/fr/fr_main_index.htm"}}));
  });
  // An address that is not plain opens nothing; a site that is no web
  // address gives the message.
  ExecuteSql(
      u"UPDATE hv_syst_master SET hv_syst_master_website = 'javascript:alert(''www.'')', hv_syst_master_email = "
      u"'x@y?attach=/etc/passwd'");
  std::vector<std::u16string> shown;
  // Answers the message box while it is modal; without the click on OK the page's own script could
  // not go on.
  seams.driver.OnModal(u"fm9910", [&](vcl::TForm& box) {
    shown.push_back(dynamic_cast<vcl::TControl&>(*box.FindComponent(u"lb_form2_caption")).Caption());
    Testing::Click(box, u"bt_ok");
  });
  window->vgb_validate_clicks = true;
  OnShown([&](Tfm1060& f) {
    EXPECT_TRUE(Spawns([&] { Testing::Click(f, u"bt_email"); }).empty());
    EXPECT_TRUE(Spawns([&] { Testing::Click(f, u"bt_web"); }).empty());
  });
  // Two clicks but one message: the mail address is refused silently, the site with a notice.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(platform::Trim(shown[0]), u"[M100020]");
}

TEST_F(ContactPageTest, F1AsksForTheHelpOfThePage) {
  std::vector<std::u16string> asked;
  // Replaces the main window's help call and joins caption and number, so that one comparison
  // covers both. The page passes its own caption and -1.
  window->proc_help = [&](const std::u16string& caption, const std::u16string& number) {
    asked.push_back(caption + u"|" + number);
  };
  contact->SetCaption(u"Dovra");
  OnShown([&](Tfm1060& f) { Testing::UserKey(f.HandleNeeded(), Qt::Key_F1); });
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"Dovra|-1"}));
}

// The entry pairs of a menu list on the form: an outer panel 25 high and an
// inner one 19 high with a picture and a caption, one tag each.
void MakeEntries(vcl::TForm& form, std::initializer_list<int32_t> tags) {
  for (int32_t tag : tags) {
    const std::u16string n = platform::IntToStr(tag);
    // The height is part of how the painter knows an entry, along with the tag. The names follow
    // the tag, entry_10001a and entry_10001b, and LookOf relies on that pattern.
    auto* outer = vcl::Make<pack::TSmoothPanel>(u"entry_" + n + u"a", &form, {.Bounds = {0, 0, 150, 25}});
    outer->SetTag(tag);
    auto* inner = vcl::Make<pack::TSmoothPanel>(u"entry_" + n + u"b", outer, {.Bounds = {3, 3, 144, 19}});
    inner->SetTag(tag);
    // Picture and caption start at 0, 0, a place that neither look uses, so a match proves that
    // the painter moved them.
    vcl::Make<pack::TPictureView>(u"im_" + n, inner, {.Bounds = {0, 0, 16, 16}});
    vcl::Make<vcl::TLabel>(u"lb_" + n, inner, {.Bounds = {0, 0, 100, 14}, .Caption = u"entry"});
  }
}

// What a painter changes on one entry, gathered so that a single comparison covers colours and
// positions. The stream operator lets a failed check print them, colours in hex and positions in
// decimal.
struct TEntryLook {
  vcl::TColor Fill, Frame;
  int32_t PictureTop, PictureLeft, CaptionTop, CaptionLeft;
  friend bool operator==(const TEntryLook&, const TEntryLook&) = default;
  friend std::ostream& operator<<(std::ostream& o, const TEntryLook& l) {
    return o << std::hex << l.Fill << "/" << l.Frame << std::dec << " picture " << l.PictureTop << "," << l.PictureLeft
             << " caption " << l.CaptionTop << "," << l.CaptionLeft;
  }
};

// Reads the look back from the controls. The inner panel's fill is checked here against the outer
// one's, as the result carries only the outer colours.
TEntryLook LookOf(vcl::TForm& form, int32_t tag) {
  const std::u16string n = platform::IntToStr(tag);
  auto& outer = dynamic_cast<pack::TSmoothPanel&>(*form.FindComponent(u"entry_" + n + u"a"));
  auto& inner = dynamic_cast<pack::TSmoothPanel&>(*form.FindComponent(u"entry_" + n + u"b"));
  EXPECT_EQ(inner.Fill().Color(), outer.Fill().Color()) << tag;
  auto& picture = dynamic_cast<vcl::TControl&>(*form.FindComponent(u"im_" + n));
  auto& caption = dynamic_cast<vcl::TControl&>(*form.FindComponent(u"lb_" + n));
  return {outer.Fill().Color(), outer.Fill().BorderColor(), picture.Top(), picture.Left(), caption.Top(),
          caption.Left()};
}

// A selected entry is white with a grey frame, and its picture and caption sit one pixel lower and
// further right than in the normal look, 2, 4 against 1, 3. The normal frame has the colour of the
// fill and so does not show.
constexpr TEntryLook kSelected{0xFFFFFF, 0x808080, 2, 4, 2, 22};
constexpr TEntryLook kNormal{0xEDE5E0, 0xEDE5E0, 1, 3, 1, 21};

TEST_F(ContactPageTest, AClickPaintsItsEntryAndRemembersOnlyTheModules) {
  MakeEntries(*window, {10001, 10002, 10003, 10011, 10014, 10015, 10016, 10017, 10018});
  ASSERT_TRUE(window->Manage_Menu_1000) << "the page fills the main window's painter";
  // The rows build on each other, for the remembered tag carries over from row to row. 10014 to
  // 10017 are painted as selected but leave 10003 remembered. 0 and 2 are remembered although no
  // entry has them, and 10999 is neither painted nor remembered.
  struct Case {
    int32_t tag;
    int32_t remembered;  // vgi_menu_selected afterwards
  } cases[] = {
      {10003, 10003}, {10014, 10003}, {10015, 10003}, {10016, 10003}, {10017, 10003},
      {10018, 10018}, {10011, 10011}, {0, 0},         {2, 2},         {10999, 2},
  };
  window->vgi_menu_selected = 10001;
  for (const Case& c : cases) {
    window->Manage_Menu_1000(c.tag, u"click");
    EXPECT_EQ(window->vgi_menu_selected, c.remembered) << c.tag;
    // Looks at all nine entries after a click, so a former selection that was not painted back is
    // noticed. For 0, 2 and 10999 all of them must look normal.
    for (int32_t tag : {10001, 10002, 10003, 10011, 10014, 10015, 10016, 10017, 10018})
      EXPECT_EQ(LookOf(*window, tag), tag == c.tag ? kSelected : kNormal) << c.tag << " seen on " << tag;
  }
  // Anything but a click changes nothing.
  window->Manage_Menu_1000(10003, u"click");
  // The action differs from a click and the tag from the current one, so a painter that ignored
  // the action would take the selection away from 10003.
  window->Manage_Menu_1000(10005, u"enter");
  EXPECT_EQ(window->vgi_menu_selected, 10003);
  EXPECT_EQ(LookOf(*window, 10003), kSelected);
  // Panels of another height or of a tag outside the menu are left alone.
  auto* other = vcl::Make<pack::TSmoothPanel>(u"asp_other", window.get(), {.Bounds = {0, 0, 50, 30}});
  // Shares its tag with a real entry and differs in height, 30 instead of 25. The click on 10001
  // repaints the real 10003 as normal, while this panel has to keep its colour.
  other->SetTag(10003);
  other->Fill().SetColor(0x123456);
  window->Manage_Menu_1000(10001, u"click");
  EXPECT_EQ(other->Fill().Color(), 0x123456);
}

TEST_F(ContactPageTest, TheHelpCentresListRemembersNothing) {
  vcl::TForm& help = forms.Plain(u"fm9950");
  MakeEntries(help, {10001, 10007, 10018});
  // A value that no click below uses, so that a write by the help centre's painter would show at
  // the end.
  window->vgi_menu_selected = 10009;
  contact->Manage_Menu_9950(10007, u"click");
  EXPECT_EQ(LookOf(help, 10007), kSelected);
  EXPECT_EQ(LookOf(help, 10001), kNormal);
  // A tag without an entry still clears the selection, so 10007 goes back to the normal look.
  contact->Manage_Menu_9950(10999, u"click");
  for (int32_t tag : {10001, 10007, 10018}) EXPECT_EQ(LookOf(help, tag), kNormal) << tag;
  EXPECT_EQ(window->vgi_menu_selected, 10009);
}

}  // namespace
}  // namespace dovra::testing
