// The texts service on the fixture's texts table and on the master's:
// loading one language, single look-ups, whole-form translation, the
// progress of a load and the greeting, rows that are damaged or hostile.
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include "app/system/tests/SystemTesting.h"
#include "data/Languages.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Application.h"

namespace dovra::testing {
namespace {

using vcl::TForm;

// Common ground for the texts tests: each test chooses its tables with Open, loads a language
// through the main window and then reads back captions, hints or single texts.
class TextsTest : public ServicesFixture {
 protected:
  // Builds a database from the named fixture parts and opens the data module on its file. An empty
  // list still gives a database that opens, which the progress tests fill themselves.
  void Open(const std::vector<std::string>& parts) {
    db = std::make_unique<FixtureDatabase>(parts);
    dm = OpenSystemData(db->File());
    // Single look-ups answer empty while this is false, so every test that asks for one needs it
    // set.
    window->vgb_texts_active = true;
  }
  // fm1216 with the kinds the walk meets: a label, a button, the data
  // grid, a smooth panel and a label whose only row is damaged.
  TForm& Form1216(std::u16string_view name = u"fm1216") {
    TForm& f = forms.Plain(name);
    vcl::Make<vcl::TLabel>(u"lb_name", &f, {.Caption = u"name"});
    vcl::Make<vcl::TButton>(u"bt_save", &f, {.Caption = u"save"});
    MakeGrid(u"gr_list", &f, {.Caption = u"grid", .Hint = u"grid hint"});
    vcl::Make<TTestSmoothPanel>(u"pn_frame", &f, {.Caption = u"frame"});
    vcl::Make<vcl::TLabel>(u"lb_bad", &f, {.Caption = u"bad"});
    return f;
  }
  // The name has to be one of the form's components, since the result is dereferenced at once. A
  // component that is no control ends the test with std::bad_cast rather than a wrong answer.
  std::u16string Caption(TForm& f, std::u16string_view name) {
    return dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption();
  }
  std::u16string Hint(TForm& f, std::u16string_view name) {
    return dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Hint();
  }
  std::unique_ptr<FixtureDatabase> db;
  // Declared after db, so it is destroyed first: the data module goes before the database whose
  // file it has open.
  std::unique_ptr<Tdm9000> dm;
};

TEST_F(TextsTest, LoadsTheLanguageWithExactCaseInStoredOrder) {
  Open({"texts"});
  window->proc_load_multi_language(u"EN");
  ASSERT_EQ(window->vgi_multi_count(), 10);
  EXPECT_EQ(window->Texts().Row(0).Text, u"Family");
  EXPECT_EQ(window->Texts().Row(3).Text, u"Save");  // every "&" removed
  EXPECT_EQ(window->Texts().Row(9).Form, u"12x6");  // fields kept as read
  // "en" is another language than "EN", and a load replaces the rows of the one before: the count
  // is 1 here, not 11.
  window->proc_load_multi_language(u"en");
  ASSERT_EQ(window->vgi_multi_count(), 1);
  EXPECT_EQ(window->Texts().Row(0).Text, u"lower");
}

TEST_F(TextsTest, TranslatesAFormByItsKeyOrFamilyFirstRowWinning) {
  Open({"texts"});
  window->proc_load_multi_language(u"EN");
  TForm& f = Form1216();
  // Mode 0 sets captions. lb_name has a family row ("Family") and an exact row ("Exact"); the walk
  // accepts both kinds and keeps the first in stored order, so the exact row does not win by being
  // closer.
  window->proc_search_all_multi_text(1216, 0, &f);
  EXPECT_EQ(Caption(f, u"lb_name"), u"Family");  // the family row comes first
  EXPECT_EQ(Caption(f, u"bt_save"), u"Save");
  EXPECT_EQ(Caption(f, u"gr_list"), u"grid");    // a grid takes no caption
  EXPECT_EQ(Caption(f, u"pn_frame"), u"frame");  // a smooth panel is in neither list
  EXPECT_EQ(Caption(f, u"lb_bad"), u"bad");      // form "12x6", tag "abc"
  EXPECT_EQ(Hint(f, u"gr_list"), u"grid hint");
  // Mode 1 sets hints and leaves captions alone: the grid, which took no caption in mode 0, now
  // gets its hint and still shows "grid".
  window->proc_search_all_multi_text(1216, 1, &f);
  EXPECT_EQ(Hint(f, u"gr_list"), u"Grid hint");
  EXPECT_EQ(Caption(f, u"gr_list"), u"grid");
  Caption(f, u"lb_name");
  // A text found in no row, so that a walk which changed the caption would show: had mode 5 acted
  // like mode 0, "Family" would be back.
  dynamic_cast<vcl::TLabel&>(*f.FindComponent(u"lb_name")).SetCaption(u"before");
  window->proc_search_all_multi_text(1216, 5, &f);
  EXPECT_EQ(Caption(f, u"lb_name"), u"before");

  // 1299 begins with the same two digits as 1216 and so takes the family row. 1300 does not, and
  // its label keeps the caption it was made with.
  TForm& f1299 = Form1216(u"fm1299");
  window->proc_search_all_multi_text(1299, 0, &f1299);
  EXPECT_EQ(Caption(f1299, u"lb_name"), u"Family");
  TForm& f1300 = Form1216(u"fm1300");
  window->proc_search_all_multi_text(1300, 0, &f1300);
  EXPECT_EQ(Caption(f1300, u"lb_name"), u"name");
}

TEST_F(TextsTest, SingleLookUpsNeedTheExactKeyTheFormAndTheComponent) {
  Open({"texts"});
  window->proc_load_multi_language(u"EN");
  TForm& f1216 = Form1216();
  TForm& f1210 = Form1216(u"fm1210");
  TForm& f1215 = forms.Plain(u"fm1215");
  TComponent* name = f1216.FindComponent(u"lb_name");
  // The first three fields pick the row. The asking form's name must carry the form number, and
  // the component must be present and bear the name asked for. The cases break these conditions in
  // turn, and each break gives an empty text.
  struct Case {
    const char16_t* comp;
    int32_t form, tag;
    TForm* asking;
    TComponent* component;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"lb_name", 1216, 0, &f1216, name, u"Exact"},  // the first exact row; the family row is no number
      {u"lb_name", 1210, 0, &f1210, f1210.FindComponent(u"lb_name"), u""},  // a family row only
      {u"lb_msg1", 1216, 121601, &f1216, window->lb_msg1, u"Saved."},       // a message, through fm1000's label
      {u"lb_msg1", 1216, 121601, &f1215, window->lb_msg1, u""},             // fm1215 does not carry 1216
      {u"lb_msg2", 1216, 121601, &f1216, window->lb_msg1, u""},             // not the component's name
      {u"lb_name", 1216, 0, &f1216, nullptr, u""},
      {u"lb_bad", 1216, 0, &f1216, f1216.FindComponent(u"lb_bad"), u""},
      {u"lb_name", 1216, 0, window.get(), name, u""},  // "fm1000" carries 1000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.comp) + " " + std::to_string(c.form) + " " + Utf8(c.asking->Name()));
    EXPECT_EQ(window->proc_search_one_multi_text(c.comp, c.form, c.tag, c.asking, c.component), c.text);
  }
  // A form whose name holds no number answers empty rather than failing.
  TForm& odd = forms.Plain(u"fmabcd");
  EXPECT_EQ(window->proc_search_one_multi_text(u"lb_name", 1216, 0, &odd, name), u"");

  // The flag gates the single look-ups only. The rows stay loaded: the key that gave "Exact" above
  // now gives nothing, while the walk still turns the label's caption from "name" into "Family".
  window->vgb_texts_active = false;
  EXPECT_EQ(window->proc_search_one_multi_text(u"lb_name", 1216, 0, &f1216, name), u"");
  window->proc_search_all_multi_text(1216, 0, &f1216);
  EXPECT_EQ(Caption(f1216, u"lb_name"), u"Family");
}

TEST_F(TextsTest, DamagedRowsLoadAndMatchNothing) {
  Open({"texts", "broken"});
  window->proc_load_multi_language(u"EN");
  // The broken part adds four EN rows to the ten of the texts part. Damaged rows are loaded and
  // counted like the others; it is the matching that passes over them.
  EXPECT_EQ(window->vgi_multi_count(), 14);
  TForm& f = Form1216();
  // Made here because Form1216 has no such label. The single look-up and the walk must both arrive
  // at "Later" with the damaged rows in memory.
  auto* empty = vcl::Make<vcl::TLabel>(u"lb_empty", &f, {.Caption = u"empty"});
  EXPECT_EQ(window->proc_search_one_multi_text(u"lb_empty", 1216, 0, &f, empty), u"Later");
  window->proc_search_all_multi_text(1216, 0, &f);
  EXPECT_EQ(empty->Caption(), u"Later");
}

TEST_F(TextsTest, ALanguageCodeOfAnotherShapeLoadsNoRows) {
  Open({"texts"});
  // Rows are loaded first, so that the zero below proves that a refused code also drops the
  // earlier language instead of leaving it in place.
  window->proc_load_multi_language(u"EN");
  // A quote, a digit, and lengths of zero, one and three are all refused without an exception,
  // whereas two plain letters load. The first code would turn a quoted value in a query into a
  // condition that is true for every row.
  for (const char16_t* code : {u"EN\" or \"1\"=\"1", u"E", u"", u"ENG", u"E1", u"E\""}) {
    SCOPED_TRACE(Utf8(code));
    EXPECT_NO_THROW(window->proc_load_multi_language(code));
    EXPECT_EQ(window->vgi_multi_count(), 0);
  }
}

// 1,000 rows, every fourth of them EN.
class LoadProgressTest : public TextsTest {
 protected:
  // Open is called for an empty database and the active flag. The data module is then closed while
  // the rows are written and opened again afterwards, so that it starts from the finished table.
  void SetUp() override {
    Open({});
    dm.reset();
    std::vector<std::u16string> rows;
    // i = 0, 4, 8 up to 996 are EN, which makes 250 rows to load out of 1,000.
    for (int i = 0; i < 1000; ++i)
      rows.push_back(
          u"INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, "
          u"hv_syst_multi_form, hv_syst_multi_tag) VALUES ('" +
          std::u16string(i % 4 == 0 ? u"EN" : u"DE") + u"', 'lb_" + platform::IntToStr(i) + u"', 'Text', '1000', '0')");
    db->Execute(rows);
    dm = OpenSystemData(db->File());
  }
};

TEST_F(LoadProgressTest, StartingMovesTheSplashBarsOnly) {
  vcl::TForm& splash = forms.Splash();
  // The starting flag sends the progress to the splash form. Its two bars end at different
  // positions, 80 and 76, and the main window's bar is given nothing.
  window->vgb_starting = true;
  window->proc_load_multi_language(u"EN");
  EXPECT_EQ(window->vgi_multi_count(), 250);
  EXPECT_EQ(dynamic_cast<TTestBar&>(*splash.FindComponent(u"pg_0000")).Position, 80);
  EXPECT_EQ(dynamic_cast<TTestBar&>(*splash.FindComponent(u"pg_new")).Position, 76);
  EXPECT_TRUE(window->Bar(u"pb_progress").Given.empty());
}

TEST_F(LoadProgressTest, TheVisibleChooserTakesTheProgressOnItsBar) {
  vcl::TForm& chooser = forms.Chooser();
  // The flag for starting is not set here, so it is the chooser being visible that draws the
  // progress away from the main window.
  chooser.Show();
  window->proc_load_multi_language(u"EN");
  EXPECT_EQ(dynamic_cast<TTestBar&>(*chooser.FindComponent(u"pg_9920")).Position, 100);
  EXPECT_TRUE(window->Bar(u"pb_progress").Given.empty());
}

TEST_F(LoadProgressTest, OtherwiseTheMainWindowShowsItThenPutsTheMenuBack) {
  vcl::TForm& overlay = forms.Overlay();
  overlay.Show();
  window->Show();
  // A maximum with a fraction tells truncation from rounding: the menu bars must get 100, where
  // rounding would give 101.
  window->Bar(u"pb_progress").Maximum = 100.6;
  // Both states of the menu button are run, because the menu panel must end as the flag says:
  // shown again when it is set, left hidden when it is not.
  for (bool menu : {true, false}) {
    SCOPED_TRACE(menu);
    window->vgb_menu_button = menu;
    window->proc_load_multi_language(u"EN");
    TTestBar& bar = window->Bar(u"pb_progress");
    EXPECT_EQ(bar.Position, 100);
    EXPECT_FALSE(bar.Visible());
    for (const char16_t* name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq", u"pb_progress_mainmenuq5000"}) {
      SCOPED_TRACE(Utf8(name));
      // The bar whose name ends in 5000 sits on the overlay form, the other two on the main
      // window.
      TTestBar& start = dynamic_cast<TTestBar&>(
          *(std::u16string_view(name).ends_with(u"5000") ? overlay.FindComponent(name) : window->FindComponent(name)));
      EXPECT_EQ(start.Position, 100);
      EXPECT_EQ(start.Maximum, 100);  // the main bar's maximum, truncated
      EXPECT_EQ(start.Minimum, 0);
      EXPECT_EQ(start.Left(), 153);
      EXPECT_EQ(start.Color(), window->vgc_text);
      EXPECT_FALSE(start.Visible());
    }
    EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_menu_1000").Visible(), menu);
  }
}

TEST_F(TextsTest, TheGreetingNamesTheOwnerOnTheSplash) {
  Open({"greeting", "owner"});
  vcl::TForm& splash = forms.Splash();
  splash.Show();
  auto& panel = dynamic_cast<vcl::TPanel&>(*splash.FindComponent(u"pn_whoami01"));
  auto& label = dynamic_cast<vcl::TLabel&>(*splash.FindComponent(u"lb_hvco_text"));
  window->proc_load_multi_language(u"EN");
  EXPECT_EQ(panel.Caption(), u"Welcome, Anna");
  EXPECT_EQ(label.Caption(), u"Welcome, Anna");
  // The main window's label keeps the bare text; the owner's name is added on the splash only.
  EXPECT_EQ(window->lb_whoami->Caption(), u"Welcome");

  struct Case {
    const char16_t* update;
    const char16_t* shown;
  };
  // The cases build on each other in one database. The first blanks the name, so the second has to
  // restore "Anna" to show that the filled flag alone suppresses it; the third sets the flag
  // again, and the last leaves no row at all. Without a usable name the comma goes too.
  const Case cases[] = {
      {u"UPDATE hv_syst_whoami SET hv_syst_whoami_firstname = '  '", u"Welcome"},
      {u"UPDATE hv_syst_whoami SET hv_syst_whoami_firstname = 'Anna', hv_syst_whoami_filled = FALSE", u"Welcome"},
      {u"UPDATE hv_syst_whoami SET hv_syst_whoami_firstname = '<b>Anna</b>', hv_syst_whoami_filled = TRUE",
       u"Welcome, <b>Anna</b>"},
      {u"DELETE FROM hv_syst_whoami", u"Welcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.update));
    dm.reset();
    db->Execute({c.update});
    dm = OpenSystemData(db->File());
    window->proc_load_multi_language(u"EN");
    EXPECT_EQ(label.Caption(), c.shown);
  }
  // Shown as it stands: the label takes no markup.
  auto* shown = qobject_cast<QLabel*>(label.HandleNeeded());
  // The cast gives null if the label is drawn by another widget. A QLabel left at its default,
  // AutoText, would take "<b>Anna</b>" for rich text and show the name in bold without the tags.
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->textFormat(), Qt::PlainText);
}

TEST_F(TextsTest, AGreetingTooWideIsCutToTheLabel) {
  Open({"greeting", "owner"});
  vcl::TForm& splash = forms.Splash();
  splash.Show();
  auto& label = dynamic_cast<vcl::TLabel&>(*splash.FindComponent(u"lb_hvco_text"));
  // Of the 90 pixels the text may use 70, which leaves 20 for the " ..." behind it.
  label.SetWidth(90);
  window->proc_load_multi_language(u"EN");
  const std::u16string shown = label.Caption();
  ASSERT_TRUE(shown.ends_with(u" ...")) << Utf8(shown);
  // Widths depend on the font, so the canvas measures with the label's own.
  vcl::TCanvas canvas;
  canvas.Font.Assign(label.Font());
  // Takes off the four characters of " ...". The assertion above guarantees they are there, so the
  // subtraction cannot wrap below zero.
  const std::u16string kept = shown.substr(0, shown.size() - 4);
  EXPECT_LE(canvas.TextWidth(kept), 70);
  // Shows that the cut was needed: the whole greeting does not fit into 70 pixels.
  EXPECT_GT(canvas.TextWidth(u"Welcome, Anna"), 70);
  EXPECT_TRUE(std::u16string(u"Welcome, Anna").starts_with(kept));
}

TEST_F(TextsTest, ALookUpDuringALoadGetsTheLanguageBeforeWhole) {
  Open({"greeting"});
  window->proc_load_multi_language(u"EN");
  std::vector<std::u16string> seen;
  // Asked by an event the load lets run, as a timer would.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        // Queued, so it does not run here but when the load below next lets events through.
        seen.push_back(window->proc_search_one_multi_text(u"lb_whoami", 1000, 10, window.get(), window->lb_whoami));
      },
      Qt::QueuedConnection);
  window->proc_load_multi_language(u"DE");
  // One answer proves that the load did process events. Its text is still the English one, so the
  // new rows take the place of the old in one step at the end; a half-filled list would have given
  // an empty text.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], u"Welcome");
  EXPECT_EQ(window->proc_search_one_multi_text(u"lb_whoami", 1000, 10, window.get(), window->lb_whoami), u"Willkommen");
}

TEST_F(TextsTest, TheMastersTextsGiveEveryLanguageItsDatesAndLayouts) {
  ScratchFolder folder;
  // Whatever the switch asks and the master lacks is held against the
  // catalogues when the test ends.
  dm = OpenMaster(folder);
  // A look-up needs a component of the name asked for, so the window is given this combo box to
  // carry the layout texts.
  auto* layouts = vcl::Make<vcl::TComboBox>(u"cx_plan_data_layout", window.get());
  const auto text = [&](const char16_t* comp, int32_t tag, const TComponent* carrier) {
    return window->proc_search_one_multi_text(comp, 1000, tag, window.get(), carrier);
  };
  for (const texts::Language& l : texts::Languages()) {
    const std::u16string code = Wide(std::string(l.code));
    SCOPED_TRACE(l.code);
    window->proc_Dovra_SystemLanguage(1000, code);
    // Stops here for a language without rows, as every look-up after it would fail for the same
    // reason.
    ASSERT_GT(window->vgi_multi_count(), 0);
    for (const std::u16string& month : window->vga_months) EXPECT_NE(month, u"");
    for (int32_t tag = 101; tag <= 107; ++tag) EXPECT_NE(text(u"lb_dovra_day", tag, window->lb_dovra_day), u"") << tag;
    for (int32_t tag = 100; tag <= 103; ++tag) EXPECT_NE(text(u"cx_plan_data_layout", tag, layouts), u"") << tag;
  }
  // 5 March 2016, a Saturday, and the Sunday after it, as each language
  // writes them.
  const platform::TDateTime march5 = platform::EncodeDate(2016, 3, 5);
  const platform::TDateTime sunday = platform::EncodeDate(2016, 3, 6);
  struct Case {
    const char16_t* lang;
    const char16_t* date;
    const char16_t* sunday;
  };
  // The languages differ in order and marks as well as words: English puts the month first, German
  // sets a point after the day, French does neither.
  for (const Case& c : {Case{u"EN", u"March 5, 2016", u"Sunday"}, Case{u"DE", u"5. März 2016", u"Sonntag"},
                        Case{u"FR", u"5 mars 2016", u"dimanche"}}) {
    window->proc_Dovra_SystemLanguage(1000, c.lang);
    EXPECT_EQ(window->proc_global_datecaption(march5), c.date);
    EXPECT_EQ(window->proc_global_daycaption(sunday), c.sunday);
  }
  // The loop ended in French. Date and time can be added because a TDateTime counts days and holds
  // the time as a fraction: 14:05 is 845 of 1,440 minutes, about 0.587.
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  EXPECT_EQ(window->proc_show_registered_date(platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(14, 5, 0, 0)),
            u"5 Jan. 2016 @ 14:05");
}

}  // namespace
}  // namespace dovra::testing
