// The message window fm9910 behind the message service: where its tiles
// go for each set of buttons and what each key and tile answers, the
// tiles' shared hint, the box shown before the texts exist, the return to
// the centre after a drag, the web-site tile and the notice.
#include <Qt>

#include "app/shell/hv9910.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/vcl/ComCtrls.h"

namespace dovra::testing {
namespace {

using platform::vcl::mbCancel;
using platform::vcl::mbNo;
using platform::vcl::mbOK;
using platform::vcl::mbYes;
using platform::vcl::mtConfirmation;
using platform::vcl::mtInformation;
using platform::vcl::mtWarning;
namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "MessageWindowTest";

// The tests go through the message service of the main window and look at the box behind it. Show
// registers a script, asks the service for the message and returns the answer; the script has to
// end the box, or the call would not come back.
class MessageWindowTest : public ServicesFixture {
 protected:
  void SetUp() override {
    db = std::make_unique<FixtureDatabase>(std::vector<std::string>{});
    // The few texts the tests rely on. Rows 12 and 13 of lb_form_caption are the titles for
    // information and question; the last two rows are joined to make the tiles' hint.
    db->Execute({TextRow(u"EN", u"lb_form_caption", 13, u"Question", u"9910"),
                 TextRow(u"EN", u"lb_form_caption", 12, u"Information", u"9910"),
                 TextRow(u"EN", u"bt_yes", 0, u"Yes, go on", u"9910"), TextRow(u"EN", u"bt_ok", 0, u"Fine", u"9910"),
                 TextRow(u"EN", u"lb_info", 0, u"Planning", u"86xx"),
                 TextRow(u"EN", u"cx_bank_1acc", 10, u"Details ...")});
    dm = OpenSystemData(db->File());
    // The hint takes part of its text from this combo box of the main window, so it has to exist
    // before the texts are loaded.
    vcl::Make<vcl::TComboBox>(u"cx_bank_1acc", window.get(), {.Visible = false});
    box = std::make_unique<Tfm9910>(nullptr);
    window->vgb_validate_clicks = true;
  }
  // Kept out of SetUp because one test needs the box in the state before the texts are there.
  void LoadTexts() {
    window->vgb_texts_active = true;
    window->proc_load_multi_language(u"EN");
  }
  // Shows the message and runs the script inside the box.
  uint16_t Show(vcl::TMsgDlgButtons buttons, const std::function<void(Tfm9910&)>& script,
                const std::u16string& text = u"[M123401] Go on?", int32_t help = 1) {
    seams.driver.OnModal(u"fm9910", [this, script](vcl::TForm&) { script(*box); });
    // A set with Yes asks a question and the others inform, which decides the title of the box.
    return window->My_MessageDlg(text, buttons & mbYes ? mtConfirmation : mtInformation, buttons, help);
  }
  // Goes through the tiles in a fixed order, yes, no, ok, cancel, and skips the hidden ones, so
  // the expected lists must be written in that order.
  static std::vector<std::pair<std::u16string, int32_t>> Lefts(Tfm9910& f) {
    std::vector<std::pair<std::u16string, int32_t>> shown;
    for (pack::TMetroTile* t : {f.bt_yes, f.bt_no, f.bt_ok, f.bt_cancel})
      if (t->Visible()) {
        EXPECT_EQ(t->Top(), 5);
        shown.emplace_back(t->Name(), t->Left());
      }
    return shown;
  }

  std::unique_ptr<FixtureDatabase> db;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm9910> box;
};

TEST_F(MessageWindowTest, TheTilesGoWhereTheirSetPutsThem) {
  LoadTexts();
  using Lefts_t = std::vector<std::pair<std::u16string, int32_t>>;
  struct Case {
    vcl::TMsgDlgButtons buttons;
    // The key is a sum over the set: OK adds 1000, Cancel 100, Yes 10 and No 11. Yes with No is
    // 21, and with Cancel too it is 121, so the sets listed here have different keys.
    int32_t key;
    Lefts_t lefts;
    // Null where no picture of the box is wanted.
    const char16_t* grab;
  };
  const Case cases[] = {
      {mbOK, 1000, {{u"bt_ok", 323}}, u"ok"},
      {mbYes | mbNo, 21, {{u"bt_yes", 323}, {u"bt_no", 2}}, u"yesno"},
      {mbOK | mbCancel, 1100, {{u"bt_ok", 316}, {u"bt_cancel", 2}}, u"okcancel"},
      {mbYes | mbNo | mbCancel, 121, {{u"bt_yes", 154}, {u"bt_no", 10}, {u"bt_cancel", 186}}, nullptr},
      {mbYes, 10, {{u"bt_yes", 323}}, nullptr},
      {mbNo, 11, {{u"bt_no", 2}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Show(c.buttons, [&](Tfm9910& f) {
      EXPECT_EQ(f.pn_action->Width(), 465);
      EXPECT_EQ(f.LayoutKey(), c.key);
      EXPECT_EQ(Lefts(f), c.lefts);
      if (c.grab) Testing::Grab(f, c.grab, kTest);
      // Ends the box without a tile; the answer is of no interest here.
      f.SetModalResult(vcl::mrOk);
    });
  }
  // The header shows the title and the code the service gave; the window
  // translated its tiles and carries the product's name.
  EXPECT_EQ(box->lb_hvco_progname->Caption(), u"Information");
  // The service splits the message: the code in brackets goes to the header together with its
  // blank, and the rest stays the message.
  EXPECT_EQ(box->lb_hvco_info->Caption(), u"[M123401] ");
  EXPECT_EQ(box->bt_ok->Caption(), u"Fine");
  EXPECT_EQ(box->bt_yes->Caption(), u"Yes, go on");
  EXPECT_EQ(box->Caption(), u"Dovra");
  // The frame's show sequence, for every box.
  const std::vector<std::u16string> expected = {u"SetDovraMetroFormPos fm9910", u"ShowEmptyFormAndClose fm9910",
                                                u"Set_MetroForm fm9910", u"Make_Asp fm9910.asp_001 2"};
  // Guards the step to begin() + 4 below. The list holds the calls of six boxes, and the first
  // four belong to the first box.
  ASSERT_GE(window->FrameCalls.size(), expected.size());
  EXPECT_EQ(std::vector<std::u16string>(window->FrameCalls.begin(), window->FrameCalls.begin() + 4), expected);
}

TEST_F(MessageWindowTest, EachWayOutAnswersItsResult) {
  LoadTexts();
  // The key goes to the form itself and not to a tile, so the form's own handling of keys is what
  // gets tested.
  const auto key = [](int qtKey) { return [qtKey](Tfm9910& f) { Testing::UserKey(f.HandleNeeded(), qtKey); }; };
  struct Case {
    const char* what;
    vcl::TMsgDlgButtons buttons;
    std::function<void(Tfm9910&)> script;
    uint16_t answer;
  };
  // Escape and the window's close answer Cancel even where the set has no such tile, so a caller
  // that asks Yes or No must be ready for a third answer.
  const Case cases[] = {
      {"Enter on OK", mbOK, key(Qt::Key_Return), vcl::mrOk},
      {"Enter on Yes and No", mbYes | mbNo, key(Qt::Key_Return), vcl::mrYes},
      {"No", mbYes | mbNo, [](Tfm9910& f) { Testing::Click(f, u"bt_no"); }, vcl::mrNo},
      {"Escape", mbYes | mbNo, key(Qt::Key_Escape), vcl::mrCancel},
      {"the window's close", mbYes | mbNo, [](Tfm9910& f) { f.WindowCloseRequested(); }, vcl::mrCancel},
      {"Cancel", mbOK | mbCancel, [](Tfm9910& f) { Testing::Click(f, u"bt_cancel"); }, vcl::mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(c.buttons, c.script), c.answer);
    // The same box serves all the cases, so it must be hidden again before the next one.
    EXPECT_FALSE(box->Visible());
  }
}

TEST_F(MessageWindowTest, TheTilesShareTheHintOfTheirRows) {
  LoadTexts();
  Show(mbYes | mbNo, [](Tfm9910& f) { f.SetModalResult(vcl::mrYes); });
  // The hint is made of Planning and Details ..., the second in small letters and without its
  // dots. Tiles that are hidden in this set get it as well.
  for (pack::TMetroTile* t : {box->bt_ok, box->bt_cancel, box->bt_yes, box->bt_no})
    EXPECT_EQ(t->Hint(), u"Planning: details");
}

TEST_F(MessageWindowTest, ABoxBeforeTheTextsKeepsWhatItWasGiven) {
  // The test is worth nothing if the texts are already active, so it stops here in that case.
  ASSERT_FALSE(window->vgb_texts_active);
  Show(
      mbOK,
      [](Tfm9910& f) {
        Testing::Grab(f, u"99998", kTest);
        f.SetModalResult(vcl::mrOk);
      },
      u"[M100090] The database cannot be found.", 99998);
  // Show passes the information type for a set without Yes, yet the title says Warning: with the
  // help number 99998 the box uses its own title.
  EXPECT_EQ(box->lb_hvco_progname->Caption(), u"Warning");
  EXPECT_EQ(box->bt_ok->Caption(), u"Ok");
  EXPECT_EQ(box->bt_yes->Caption(), u"Yes");  // the design's: nothing translated
  EXPECT_EQ(box->lb_hvco_info->Caption(), u"[M100090] ");
  // Later boxes are translated again.
  LoadTexts();
  // The same box object is used again, so the untranslated state of the first showing must not
  // stick.
  Show(mbOK, [](Tfm9910& f) { f.SetModalResult(vcl::mrOk); });
  EXPECT_EQ(box->bt_ok->Caption(), u"Fine");
}

TEST_F(MessageWindowTest, ADragEndsCentredOverTheMainWindow) {
  struct Case {
    int32_t mainLeft, mainTop, mainWidth, mainHeight;
    int32_t left, top;
  };
  // Across, the box stands in the middle: 100 + (1190 - 475) / 2 is 457. Down, it stands at a
  // third of the free height: 50 + (670 - 212) / 3 is 202. When the main window is smaller than
  // the box, the division drops the fraction towards zero, so -62 / 3 gives -20.
  const Case cases[] = {{100, 50, 1190, 670, 457, 202}, {0, 0, 400, 150, -37, -20}};
  for (const Case& c : cases) {
    window->SetBounds(c.mainLeft, c.mainTop, c.mainWidth, c.mainHeight);
    Show(mbOK, [&](Tfm9910& f) {
      // Plays a drag to 900,700, far from the expected place, so a box that stayed where it was
      // dropped would fail.
      f.MoveSizeBegan();
      f.SetBounds(900, 700, f.Width(), f.Height());
      f.MoveSizeEnded();
      EXPECT_EQ(f.Left(), c.left);
      EXPECT_EQ(f.Top(), c.top);
      EXPECT_EQ(f.Width(), 475);
      EXPECT_EQ(f.Height(), 212);
      f.SetModalResult(vcl::mrOk);
    });
  }
}

TEST_F(MessageWindowTest, TheWebSiteTileOpensTheSiteAndCancels) {
  ScratchFolder folder;
  // Released before the next one is made. A plain assignment would build the new data module while
  // the old one still exists.
  dm.reset();
  dm = OpenMaster(folder);
  window->set_hvcocom_website(nullptr);
  dm->tbhv_syst_master->First();
  // The address comes from the master copy and is compared with the tile's caption, so the test
  // does not depend on a certain site.
  const std::u16string site = dm->tbhv_syst_master->FieldByName(u"hv_syst_master_website")->AsWideString();
  ASSERT_FALSE(site.empty());
  auto* menu = vcl::Make<vcl::TMenuItem>(u"mm_docs_deta_webs", window->Menu);
  menu->SetHint(u"Open the web site");
  int opened = 0;
  // Stands in for opening the site: the test counts the call and no browser is started.
  window->lb_view_webaClick = [&](platform::TObject*) { ++opened; };
  const uint16_t answer = Show(
      mbOK,
      [&](Tfm9910& f) {
        ASSERT_TRUE(f.bt_gotowebsite->Visible());
        EXPECT_EQ(f.bt_gotowebsite->Left(), 2);
        EXPECT_EQ(f.bt_gotowebsite->Top(), 5);
        EXPECT_EQ(f.bt_gotowebsite->Caption(), site);
        EXPECT_EQ(f.bt_gotowebsite->Hint(), u"Open the web site");
        // One click does two things: it calls the hook of the main window and closes the box with
        // Cancel, as the answer and the count below show.
        Testing::Click(f, u"bt_gotowebsite");
      },
      u"[M100030] A newer version (16.170101) is ready.");
  EXPECT_EQ(answer, vcl::mrCancel);
  EXPECT_EQ(opened, 1);
  // The extra tile must not be left over for the next message, since the box is used again.
  EXPECT_FALSE(box->bt_gotowebsite->Visible());
}

TEST_F(MessageWindowTest, TheNoticeShowsWithoutTiles) {
  LoadTexts();
  // No script is registered here, because the notice is not modal: the call returns at once with
  // the box still showing, so that work can go on behind it.
  window->Show_9910_Temp_Only(u"[M900001] ", u"Exporting", u"Please wait while the list is written.", 0);
  ASSERT_TRUE(box->Visible());
  // The sum over an empty set of buttons.
  EXPECT_EQ(box->LayoutKey(), 0);
  EXPECT_EQ(box->lb_hvco_progname->Caption(), u"Exporting");
  EXPECT_EQ(box->lb_hvco_info->Caption(), u"[M900001] ");
  Testing::Grab(*box, u"temp", kTest);
  // Escape ends the notice too.
  Testing::UserKey(box->HandleNeeded(), Qt::Key_Escape);
  EXPECT_FALSE(box->Visible());
}

}  // namespace
}  // namespace dovra::testing
