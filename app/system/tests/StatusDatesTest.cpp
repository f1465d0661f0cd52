// Dates in words from the month and weekday texts, the replacement day,
// and the busy and ready state of the status line.
#include "app/system/DateCaptions.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;

class DatesTest : public ServicesFixture {
 protected:
  // The date functions take the language from this panel's caption, so setting the caption is all
  // a switch needs here.
  void SetLanguage(const char16_t* code) { window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(code); }
};

TEST_F(DatesTest, TheLongDateHasTheFormOfTheLanguage) {
  const platform::TDateTime day = EncodeDate(2016, 3, 5);
  SetLanguage(u"EN");
  // No month name is loaded yet. The English form still puts its space after the empty name, hence
  // the leading blank.
  EXPECT_EQ(window->proc_global_datecaption(day), u" 5, 2016");  // before any switch
  struct Case {
    const char16_t* lang;
    const char16_t* march;
    const char16_t* shown;
  };
  // The code is compared with its case: "DE" gives the dot after the day, while "de" falls through
  // to the plain day, month and year form that French also gets.
  for (const Case& c : {Case{u"EN", u"March", u"March 5, 2016"}, Case{u"DE", u"März", u"5. März 2016"},
                        Case{u"FR", u"mars", u"5 mars 2016"}, Case{u"de", u"März", u"5 März 2016"}}) {
    SetLanguage(c.lang);
    // The array counts from 0, so March is at index 2.
    window->vga_months[2] = c.march;
    EXPECT_EQ(window->proc_global_datecaption(day), c.shown);
    EXPECT_EQ(window->proc_global_monthyearcaption(day), std::u16string(c.march) + u" 2016");
    EXPECT_EQ(window->proc_global_monthcaption(day), c.march);
  }
}

TEST_F(DatesTest, ShortMonthsAndTheRecordStamp) {
  // Only the months used below are filled: January at 0 and May at 4.
  window->vga_months[0] = u"January";
  window->vga_months[4] = u"May";
  // A longer name is cut to three letters with a dot; a name of three letters such as May stays
  // whole, without one.
  EXPECT_EQ(window->proc_short_monthyearcaption(EncodeDate(2016, 1, 5)), u"Jan. 2016");
  EXPECT_EQ(window->proc_short_monthyearcaption(EncodeDate(2016, 5, 5)), u"May 2016");
  EXPECT_EQ(window->proc_show_registered_date(EncodeDate(2016, 1, 5) + EncodeTime(14, 5, 0, 0)),
            u"5 Jan. 2016 @ 14:05");
  // Hours and minutes take two digits, the day does not, and the 59 seconds are dropped rather
  // than rounded up.
  EXPECT_EQ(window->proc_show_registered_date(EncodeDate(2016, 1, 5) + EncodeTime(9, 7, 59, 0)),
            u"5 Jan. 2016 @ 09:07");
  EXPECT_EQ(ShortMonthName(u"Mai"), u"Mai");
  EXPECT_EQ(ShortMonthName(u""), u"");
}

TEST_F(DatesTest, WeekdaysByTheirIsoNumber) {
  FixtureDatabase db({});
  // The tag is 100 plus the ISO weekday, so Monday is 101 and Sunday is 107. Only these two have a
  // text, which leaves the other days empty.
  db.Execute({TextRow(u"EN", u"lb_dovra_day", 101, u"Monday"), TextRow(u"EN", u"lb_dovra_day", 107, u"Sunday")});
  auto dm = OpenSystemData(db.File());
  window->vgb_texts_active = true;
  window->proc_load_multi_language(u"EN");
  EXPECT_EQ(window->proc_global_daycaption(EncodeDate(2016, 3, 6)), u"Sunday");
  EXPECT_EQ(window->proc_global_daycaption(EncodeDate(2016, 3, 7)), u"Monday");
  EXPECT_EQ(window->proc_global_daycaption(EncodeDate(2016, 3, 8)), u"");  // no text for Tuesday
  EXPECT_EQ(WeekdayTag(EncodeDate(2016, 3, 6)), 107);
  EXPECT_EQ(WeekdayTag(EncodeDate(1899, 12, 30)), 106);  // day 0 was a Saturday
}

TEST_F(DatesTest, TheMonthListHoldsExactlyTheTwelveNames) {
  for (size_t i = 0; i < 12; ++i) window->vga_months[i] = u"m" + platform::Utf8ToUtf16(std::to_string(i + 1));
  auto* combo = vcl::Make<vcl::TComboBox>(u"cx_month", window.get());
  // An entry from before has to go, otherwise the list would have 13 items and every month's index
  // would be shifted by one.
  combo->Items().Add(u"old");
  window->NewDates_SetMonths(*combo);
  ASSERT_EQ(combo->Items().Count(), 12);
  EXPECT_EQ(combo->Items().Get(0), u"m1");
  EXPECT_EQ(combo->Items().Get(11), u"m12");
}

TEST(ReplacementDay, FebruaryByLeapYearThirtyForTheShortMonthsElseOne) {
  TTestMainWindow window;
  struct Case {
    uint16_t year, month, day;
  };
  // The day asked about is 31 throughout. 1900 is divisible by 100 but not by 400 and so has 28
  // days in February, while 2000 has 29. January and December do have a 31st, and there the answer
  // is 1.
  for (const Case& c : {Case{2016, 2, 29}, Case{2015, 2, 28}, Case{1900, 2, 28}, Case{2000, 2, 29}, Case{2016, 4, 30},
                        Case{2016, 6, 30}, Case{2016, 9, 30}, Case{2016, 11, 30}, Case{2016, 1, 1}, Case{2016, 12, 1}})
    EXPECT_EQ(window.proc_daycheck(c.year, c.month, 31), c.day) << c.year << "-" << c.month;
}

// ---- The busy state ----

class BusyTest : public ServicesFixture {
 protected:
  void SetUp() override {
    db = std::make_unique<FixtureDatabase>(std::vector<std::string>{});
    // Tags 0, 3 and 9 get different words, so each caption below shows which tag was looked up.
    db->Execute({TextRow(u"EN", u"pn_bott_stat", 0, u"Ready"), TextRow(u"EN", u"pn_bott_stat", 3, u"Saving"),
                 TextRow(u"EN", u"pn_bott_stat", 9, u"Busy")});
    dm = OpenSystemData(db->File());
    window->vgb_texts_active = true;
    window->proc_load_multi_language(u"EN");
    window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  }
  // The screen and its cursor are shared by the whole process, so an hourglass left behind would
  // carry over into the next test.
  void TearDown() override { vcl::Screen().SetCursor(vcl::crDefault); }
  vcl::TPanel& Panel() { return window->Get<vcl::TPanel>(u"pn_bott_stat"); }
  std::u16string Bullet(std::u16string_view name) { return PictureName(window->Get<vcl::TImage>(name)); }
  // Members are destroyed in reverse order, so the data module below goes before the database it
  // is open on.
  std::unique_ptr<FixtureDatabase> db;
  std::unique_ptr<Tdm9000> dm;
};

TEST_F(BusyTest, BusyAndReadyColourTheStatusAndSetTheCursor) {
  // Status 1 with R takes the text of tag 9. The panel, both labels, the shape, the bullets and
  // the cursor all have to follow from this one call.
  window->proc_status(1, u"R");
  EXPECT_EQ(Panel().Caption(), u"Busy");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_bott_stat").Caption(), u"Busy");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_hvco_readyesno").Caption(), u"Busy");
  // A TColor keeps red in its lowest byte, so 255 is pure red; 32768, expected further down, is
  // 0x8000, a mid green.
  EXPECT_EQ(Panel().Color(), 255);
  EXPECT_EQ(window->Get<vcl::TShape>(u"sh_bott_stat").Brush().Color, 255);
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crHourGlass);
  for (const char16_t* b : {u"im_bott_bullet", u"img_hvco_status", u"im_dovra_bull"})
    EXPECT_TRUE(Bullet(b).ends_with(u"red"));
  EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_bott_allinfo").Caption(),
            u"Busy | March 5, 2016 | Confirmations off | EN | 16.160430");

  window->proc_status(0, u"G");
  EXPECT_EQ(Panel().Caption(), u"Ready");
  EXPECT_EQ(Panel().Color(), 32768);
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
  for (const char16_t* b : {u"im_bott_bullet", u"img_hvco_status", u"im_dovra_bull"})
    EXPECT_TRUE(Bullet(b).ends_with(u"green"));
  EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_bott_allinfo").Caption(),
            u"Ready | March 5, 2016 | Confirmations off | EN | 16.160430");

  window->proc_status(3, u"G");
  EXPECT_EQ(Panel().Caption(), u"Saving");
  window->proc_status(3, u"R");
  EXPECT_EQ(Panel().Caption(), u"Saving");  // only 1 means tag 9
  // An unknown letter changes nothing: the text does not go back to "Ready" and the red of the
  // call before stays.
  window->proc_status(0, u"X");
  EXPECT_EQ(Panel().Caption(), u"Saving");
  EXPECT_EQ(Panel().Color(), 255);

  // Becoming ready takes back only the hourglass. A cursor that something else has set meanwhile
  // is left alone.
  vcl::Screen().SetCursor(vcl::crHandPoint);
  window->proc_status(0, u"G");
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crHandPoint);
}

TEST_F(BusyTest, SomethingToLookAtTurnsTheBulletsYellowAndTheOverviewTileOnce) {
  vcl::TForm& apps = forms.AppsMenu();
  auto& appsBullet = dynamic_cast<vcl::TImage&>(*apps.FindComponent(u"im_dovra_bull_0901"));
  auto& tile = window->Get<TTestTile>(u"bts_over");
  window->Get<vcl::TButton>(u"bt_over_stat_alert").SetVisible(true);
  window->proc_status(0, u"G");
  // The second call repeats the state of the first. The tile counts how often it is given a
  // picture, and the count must stay at 1.
  window->proc_status(0, u"G");
  EXPECT_EQ(Bullet(u"im_dovra_bull"), u"im_bull_yellow");
  EXPECT_EQ(Bullet(u"im_bott_bullet"), u"im_bullet_yellow");
  EXPECT_EQ(tile.Pictures, 1);
  EXPECT_EQ(tile.PictureFrom, u"im_bluedata_att");
  EXPECT_EQ(PictureName(appsBullet), u"im_bull_yellow");

  window->Get<vcl::TButton>(u"bt_over_stat_alert").SetVisible(false);
  window->proc_status(0, u"G");
  EXPECT_EQ(Bullet(u"im_dovra_bull"), u"im_bull_green");
  // The change back to green is the tile's second picture, so it is set on a change of state and
  // not on each call.
  EXPECT_EQ(tile.Pictures, 2);
  EXPECT_EQ(tile.PictureFrom, u"im_bluedata");

  // A count other than "0" is something to look at too.
  window->Get<vcl::TLabel>(u"lb_stat_total_today").SetCaption(u"2");
  window->proc_status(0, u"G");
  EXPECT_EQ(Bullet(u"im_dovra_bull"), u"im_bull_yellow");

  // Out of the "UP" mode the apps menu's bullet stays.
  window->vgs_status_mode = u"";
  // Busy turns the bullets red, but with the mode empty the apps menu's bullet keeps the yellow it
  // had. The same call with "UP" set reaches it.
  window->proc_status(1, u"R");
  EXPECT_EQ(PictureName(appsBullet), u"im_bull_yellow");
  window->vgs_status_mode = u"UP";
  window->proc_status(1, u"R");
  EXPECT_EQ(PictureName(appsBullet), u"im_bull_red");
}

}  // namespace
}  // namespace dovra::testing
