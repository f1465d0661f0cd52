// The alert list fm9930 over a dvfixture database: its title and
// information line by the number of alerts, its columns and order, the
// rows' colours and the selection's dot as drawn, and closing, which
// deletes every alert unless the user answers No.
#include <QImage>

#include "app/overview/hv9930.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "AlertListTest";

// The constructor prepares texts and labels before it builds the list, and Open then runs a script
// on that same form. A test that changes the language has to build a new list first, as the one
// made here was constructed under EN.
class AlertList : public OverviewFixture {
 protected:
  AlertList() {
    // This has to come before proc_load_multi_language, which brings the changed text into the
    // window; the first test then reads it back as the form's heading.
    Exec(
        u"UPDATE hv_syst_multi SET hv_syst_multi_text = 'Your alerts' WHERE hv_syst_multi_code = 'fm9930' "
        u"AND hv_syst_multi_lang = 'EN' AND hv_syst_multi_tag = '10'");
    // The information line takes its words from these three overview labels, one each for no
    // alert, one alert and several.
    for (const auto& [name, text] :
         std::vector<std::pair<const char16_t*, const char16_t*>>{{u"lb_plan_entry_null", u"no entry"},
                                                                  {u"lb_plan_entry_one", u"one entry"},
                                                                  {u"lb_plan_entry_more", u"entries"}})
      Ensure<vcl::TLabel>(*window, name).SetCaption(text);
    window->proc_load_multi_language(u"EN");
    forms->MessageWindow();
    // Built with no owner, so the unique_ptr alone deletes the form.
    list = std::make_unique<Tfm9930>(nullptr);
  }
  // Deletes the form while the base fixture's window, forms and database still exist.
  ~AlertList() override { list.reset(); }
  int32_t Alerts() { return Value(u"SELECT COUNT(*) FROM hv_syst_alert").AsInteger(); }
  // Uses the text table as a source of rows: SELECT TOP n copies n of its rows into alerts, so n
  // can't exceed the number of texts. The alerts share one view and one date, and differ in id and
  // message.
  void AddAlerts(int32_t n, const std::u16string& view = u"todo") {
    Exec(
        u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_id, hv_syst_alert_view_text, "
        u"hv_syst_alert_message, hv_syst_alert_datetime, hv_syst_alert_datetime_text) SELECT TOP " +
        platform::IntToStr(n) + u" '" + view + u"', hv_syst_multi_id, 'To-do', hv_syst_multi_text, " +
        SqlDate(March2026(1)) + u", 'March 1, 2026' FROM hv_syst_multi");
  }
  // Shows the list modally from the overview's button and runs the script
  // inside it; the script closes it.
  void Open(const std::function<void(Tfm9930&)>& script) {
    // The handler must be registered before the click, because the script runs while the list is
    // shown. It ignores the form it is handed and passes *list.
    seams.driver.OnModal(u"fm9930", [this, script](vcl::TForm&) { script(*list); });
    bt_over_alarm_messageClick(*window);
  }
  // The pixel's colour in the grab as BGR, at a point of the grid.
  static vcl::TColor At(const QImage& image, Tfm9930& f, int32_t x, int32_t y) {
    // Adds up the offsets of the grid and its parents below the form, turning a point of the grid
    // into one of the grab. With the grid at (8, 60) in a panel at (0, 40), the point (117, 22)
    // reads pixel (125, 122).
    for (vcl::TControl* c = f.sg_alerts; c && c != &f; c = c->Parent()) {
      x += c->Left();
      y += c->Top();
    }
    const QRgb p = image.pixel(x, y);
    // TColor keeps red in the low byte, the reverse of Qt's order. An expected 0x2222B2 is
    // therefore red B2, green 22, blue 22.
    return static_cast<vcl::TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
  }
  std::unique_ptr<Tfm9930> list;
};

TEST_F(AlertList, TheInformationLineCountsTheAlerts) {
  struct Case {
    int32_t alerts;
    std::u16string line;
  };
  // 1234 also covers the thousands separator, and zero skips AddAlerts, so the list opens on an
  // empty table.
  for (const Case& c : {Case{0, u"no entry"}, Case{1, u"one entry"}, Case{1234, u"1,234 entries"}}) {
    Exec(u"DELETE FROM hv_syst_alert");
    if (c.alerts > 0) AddAlerts(c.alerts);
    Open([&](Tfm9930& f) {
      EXPECT_EQ(f.lb_hvco_progname->Caption(), u"Your alerts");
      EXPECT_EQ(f.lb_hvco_info->Caption(), c.line);
      // Stays disabled in all three cases, so having alerts to show does not enable it.
      EXPECT_FALSE(f.bts_preview->Enabled());
      if (c.alerts == 0) Testing::Grab(f, u"empty", kTest);
      f.Close();
    });
    EXPECT_EQ(Alerts(), 0);  // confirmations off: closing deletes at once
  }
  // One separator is set, before the last three digits, so 1234567 gives 1234.567 and not
  // 1.234.567. Numbers below 1000 get none.
  EXPECT_EQ(CountCaption(1234567, u'.'), u"1234.567");
  EXPECT_EQ(CountCaption(999, u'.'), u"999");
}

TEST_F(AlertList, RowsByViewThenDateInTheirColours) {
  Exec(u"DELETE FROM hv_syst_alert");
  auto add = [this](const char16_t* view, int day, const char16_t* text) {
    Exec(
        u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_text, hv_syst_alert_message, "
        u"hv_syst_alert_datetime, hv_syst_alert_datetime_text) VALUES ('" +
        std::u16string(view) + u"', '" + view + u"', '" + text + u"', " + SqlDate(March2026(day)) + u", '" +
        window->proc_global_datecaption(March2026(day)) + u"')");
  };
  add(u"todo", 3, u"m1.100006 Taxes m2.100006 March 3, 2026. ");
  add(u"peop", 4, u"m1.100003 Cleo m2.100003 March 4, 2026. ");
  add(u"todo", 1, u"m1.100005 Dentist m2.100005. ");
  add(u"peop", 1, u"m1.100002 Anna.");
  Open([&](Tfm9930& f) {
    EXPECT_EQ(f.sg_alerts->Columns()[0]->Width(), 120);
    EXPECT_EQ(f.sg_alerts->Columns()[1]->Width(), 100);
    // The fourth column exists in the grid but is hidden.
    EXPECT_FALSE(f.sg_alerts->Columns()[3]->Visible());
    std::vector<std::u16string> order;
    platform::TDataSet& q = *f.ds_quhv_syst_alert->DataSet();
    for (q.First(); !q.Eof(); q.Next()) order.push_back(q.FieldByName(u"hv_syst_alert_message")->AsString());
    EXPECT_EQ(order, (std::vector<std::u16string>{u"m1.100002 Anna.", u"m1.100003 Cleo m2.100003 March 4, 2026. ",
                                                  u"m1.100005 Dentist m2.100005. ",
                                                  u"m1.100006 Taxes m2.100006 March 3, 2026. "}));
    // Reading the messages left the dataset at its end. The cursor has to return to the second row
    // before the grab, since the selected row is drawn differently.
    q.First();
    q.Next();  // the second row selected
    const QImage image(QString::fromStdString(Testing::Grab(f, u"alerts", kTest)));
    ASSERT_FALSE(image.isNull());
    // Heights in pixels. Row n, counted from 1, starts at title + (n - 1) * row, so row 3 starts
    // at 20 + 48 = 68 and is read two pixels lower, at 70.
    const int32_t title = 20, row = 24;
    EXPECT_EQ(At(image, f, 117, title + 2), 0x868686u);                        // row 1, odd
    EXPECT_EQ(At(image, f, 117, title + 2 * row + 2), 0x868686u);              // row 3
    EXPECT_EQ(At(image, f, 117, title + 3 * row + 2), 0x727272u);              // row 4, even
    // Row 2 would have the even colour if it were not selected. It is read at x = 100 because the
    // dot's box begins at 120 - 13 = 107, where the other rows' x of 117 could hit it.
    EXPECT_EQ(At(image, f, 100, title + row + 2), 0x2222B2u);                  // selected
    // Four pixels inside the dot's box on both axes: x = 107 + 4 = 111 and y = 20 + 24 + 6 + 4 =
    // 54.
    EXPECT_EQ(At(image, f, 120 - 13 + 4, title + row + 6 + 4), vcl::clWhite);  // its dot
    f.Close();
  });
}

// The column titles are the texts of the language, and English ones (never
// the field names) while no texts are loaded.
TEST_F(AlertList, TheColumnsCarryTheirTitlesInTheLanguageAndInEnglishWithoutTexts) {
  struct Case {
    const char16_t* language;  // nullptr: no texts loaded
    std::vector<std::u16string> titles;
  };
  // The case without texts comes last, as it only switches off the flag and no later pass loads a
  // language again.
  for (const Case& c : {Case{u"DE", {u"Datum", u"Modul", u"Nachricht"}}, Case{u"EN", {u"Date", u"Module", u"Message"}},
                        Case{nullptr, {u"Date", u"Module", u"Message"}}}) {
    SCOPED_TRACE(c.language ? platform::Utf16ToUtf8(c.language) : "no texts");
    if (c.language) {
      window->proc_load_multi_language(c.language);
    } else {
      window->vgb_texts_active = false;
    }
    // Building the form again after each change makes it start from the texts then in force. The
    // new form is complete before the assignment deletes the old one.
    list = std::make_unique<Tfm9930>(nullptr);
    Open([&](Tfm9930& f) {
      std::vector<std::u16string> titles;
      for (int32_t i = 0; i < 3; ++i) titles.push_back(f.sg_alerts->Columns()[i]->Title().Caption());
      EXPECT_EQ(titles, c.titles);
      f.Close();
    });
  }
}

TEST_F(AlertList, F1AsksForTheListsHelp) {
  std::vector<std::pair<std::u16string, std::u16string>> asked;
  // Replaces the window's help call with a recorder, so the test sees the caption and number asked
  // for without opening any help.
  window->proc_help = [&](const std::u16string& caption, const std::u16string& number) {
    asked.emplace_back(caption, number);
  };
  Open([&](Tfm9930& f) {
    // The virtual key code of F1, handed straight to the form's key handler.
    uint16_t key = 0x70;
    f.AdvMetroFormKeyDown(&f, key, {});
    f.Close();
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(std::u16string(u"fm9930"), std::u16string(u"-1")));
}

TEST_F(AlertList, ClosingAsksAndDeletesEveryAlert) {
  // Turns the confirmations on, so closing has to ask before it deletes.
  window->vgb_validate_clicks = true;
  AddAlerts(3);
  // A fourth alert, of another view, shows that closing isn't limited to the to-do alerts.
  Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_id) VALUES ('plan', 1)");
  auto& label = Ensure<vcl::TLabel>(*window, u"lb_stat_total_alert");
  // The count and the button are set by hand to what an overview with four alerts shows, so their
  // reset on opening can be seen.
  label.SetCaption(u"4");
  window->Get<vcl::TButton>(u"bt_over_stat_alert").SetVisible(true);
  std::vector<std::u16string> asked;
  // Has to be called before each question, so that the handler with the wanted button is in place
  // when the dialog opens. It records the question's caption before clicking.
  auto answer = [&](const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [&asked, button](vcl::TForm& f) {
      asked.push_back(dynamic_cast<vcl::TLabel*>(f.FindComponent(u"lb_form2_caption"))->Caption());
      Testing::Click(f, button);
    });
  };
  Open([&](Tfm9930& f) {
    // Opening the list already resets the overview's count and hides its button, while the alerts
    // themselves are still in the table.
    EXPECT_EQ(label.Caption(), u"0");
    EXPECT_FALSE(window->Get<vcl::TButton>(u"bt_over_stat_alert").Visible());
    answer(u"bt_no");
    bool can = true;
    // Calling the query directly tests No without closing the form: can turns false and the four
    // rows stay. The later Close asks a second time, hence two recorded captions.
    f.FormCloseQuery(&f, can);
    EXPECT_FALSE(can);
    EXPECT_EQ(Alerts(), 4);
    answer(u"bt_yes");
    f.Close();
  });
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"[M993003] ", u"[M993003] "}));
  // Closing hides the form but does not free it, so list may still be read here.
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(Alerts(), 0);
}

}  // namespace
}  // namespace dovra::testing
