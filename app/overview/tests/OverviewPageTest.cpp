// The overview page pn_over on the main window at 1190 x 670 over a
// dvfixture database: the messages, empty and totals modes with their
// columns, widths, counts and tiles, the rows as painted, the pointer's
// hover and hints, the find bar's places, the view command by mode, the
// page slider's moves, the commands shown under their titles and the two
// timers.
#include <QImage>

#include "app/overview/Detours.h"
#include "app/overview/Filters.h"
#include "app/overview/Overview.h"
#include "app/overview/hv1000over.h"
#include "app/overview/hv9930.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/pack/PageSlider.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
namespace Testing = platform::vcl::Testing;
using overview::TGridMode;
constexpr const char* kTest = "OverviewPageTest";

class OverviewPage : public OverviewPageFixture {
 protected:
  // Takes the top n rows of hv_syst_multi as a source of distinct ids, so that table must hold at
  // least n rows. The insert goes round the window, so the label with the alert total is set here
  // to the same n. Tests call this before the click that opens the messages.
  void AddAlerts(int32_t n) {
    Exec(
        u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_id, hv_syst_alert_view_text, "
        u"hv_syst_alert_message, hv_syst_alert_datetime, hv_syst_alert_datetime_text) SELECT TOP " +
        platform::IntToStr(n) +
        u" 'todo', hv_syst_multi_id, 'To-do', 'Dentist tomorrow at nine, bring the insurance card', " +
        SqlDate(March2026(1)) + u", 'March 1, 2026' FROM hv_syst_multi");
    ops::SetCaption(window->Named(u"lb_stat_total_alert"), platform::IntToStr(n));
  }
  std::u16string Text(const char16_t* name) { return ops::Caption(window->Named(name)); }
  bool Shown(const char16_t* name) { return ops::Visible(window->Named(name)); }
  // The pixel at a point of the grid in the window's grab, as BGR.
  vcl::TColor At(const QImage& image, int32_t x, int32_t y) {
    // Adds the offsets of the grid and of each parent below the window, which turns grid
    // coordinates into those of the grabbed picture. The window's own position is left out because
    // the picture starts at its corner.
    for (vcl::TControl* c = Page().gr_over_data_123; c && c != window.get(); c = c->Parent()) {
      x += c->Left();
      y += c->Top();
    }
    const QRgb p = image.pixel(x, y);
    // QRgb keeps red in its high colour byte and TColor in its low one, so the bytes are swapped:
    // red 178, green 34, blue 34 becomes 0x2222B2.
    return static_cast<vcl::TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
  }
  QImage Grab(const char16_t* state) { return QImage(QString::fromStdString(Testing::Grab(*window, state, kTest))); }
};

TEST_F(OverviewPage, TheMessagesListTheAlertsInTheirColumnsAndColours) {
  AddAlerts(3);
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  EXPECT_TRUE(page.pn_over->Visible());
  // The frame records its calls as text, so this entry shows that opening the page asked for a
  // recount of all totals.
  EXPECT_NE(std::find(Calls.begin(), Calls.end(), "totals all"), Calls.end());
  page.bts_over_messClick(nullptr);
  EXPECT_EQ(page.Mode(), TGridMode::Messages);
  vcl::TDBGrid& g = *page.gr_over_data_123;
  ASSERT_TRUE(g.Visible());
  EXPECT_FALSE(page.pn_over_data_bottom_global->Visible());
  EXPECT_EQ(dm9000->quhv_syst_mess->RecordCount(), 3);
  EXPECT_EQ(Text(u"lb_imt_apps_page_title"), u"Dovra - Messages");
  EXPECT_EQ(Text(u"lb_apps_recs_total"), u"3");
  EXPECT_TRUE(page.bts_over_view->Enabled() && page.bts_over_report->Enabled());
  for (const char16_t* hidden : {u"bts_over_about", u"bts_over_syst", u"bts_over_mess", u"bts_over_info"})
    EXPECT_FALSE(Shown(hidden)) << Utf8(hidden);
  // Columns 0 to 4 shown, the last taking what the others leave.
  for (int32_t i = 0; i < g.Columns().Count(); ++i) EXPECT_EQ(g.Columns()[i]->Visible(), i < 5) << i;
  EXPECT_EQ(g.Columns()[4]->FieldName(), u"hv_syst_mess_showinfo");
  // The canvas must measure in the grid's font, or the widths expected below would be those of
  // another font.
  g.Canvas().Font.Assign(g.Font());
  EXPECT_EQ(g.Columns()[0]->Width(), g.Canvas().TextWidth(u"3") + 30);
  // The last column gets the client width less the scroll bar, the four columns before it and 8
  // pixels. With a client width of 1000, a scroll bar of 17 and 400 used, it would be 575.
  int32_t used = 0;
  for (int32_t i = 0; i < 4; ++i) used += g.Columns()[i]->Width();
  EXPECT_EQ(g.Columns()[4]->Width(), g.ClientWidth() - vcl::SystemScrollBarWidth() - used - 8);
  // Only a lower bound: the column must hold the text "To-do" and 37 pixels more, but may be
  // wider.
  EXPECT_GE(g.Columns()[2]->Width(), g.Canvas().TextWidth(u"To-do") + 22 + 15);
  EXPECT_EQ(g.DefaultRowHeight(), 24);
  EXPECT_EQ(g.TitleRowHeight(), 20);

  const QImage image = Grab(u"over-messages");
  // CellRect takes the column first and then the row. Row 0 is the title row, so the three alerts
  // are rows 1 to 3.
  const platform::TRect first = g.CellRect(1, 1), second = g.CellRect(1, 2), third = g.CellRect(1, 3);
  // The sample lies one pixel inside the left edge and two above the bottom, a corner where the
  // background shows rather than the text.
  EXPECT_EQ(At(image, first.Left + 1, first.Bottom - 2), 0x2222B2u);  // the selected row
  // The two rows that are not selected differ in their grey, 114 against 134 in each colour byte,
  // so both are sampled.
  EXPECT_EQ(At(image, second.Left + 1, second.Bottom - 2), 0x727272u);
  EXPECT_EQ(At(image, third.Left + 1, third.Bottom - 2), 0x868686u);
  const platform::TRect dot = g.CellRect(0, 1);
  // The point is 4 pixels inside a mark whose corner lies 13 pixels from the cell's right edge and
  // 6 below its top, which makes it 9 from the right and 10 down.
  EXPECT_EQ(At(image, dot.Right - 13 + 4, dot.Top + 6 + 4), vcl::clWhite);
}

// No alert is added here, so the test relies on the fixture database having none. The bar at the
// bottom then takes the grid's place and carries the text of lb_plan_entry_null.
TEST_F(OverviewPage, AnEmptyListHidesTheGridAndSaysSo) {
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  page.bts_over_messClick(nullptr);
  EXPECT_FALSE(page.gr_over_data_123->Visible());
  EXPECT_TRUE(page.pn_over_data_bottom_global->Visible());
  EXPECT_EQ(page.pn_over_data_bottom_text->Caption(), Text(u"lb_plan_entry_null"));
  // Without this check the comparison above would also pass if both captions were empty.
  EXPECT_FALSE(page.pn_over_data_bottom_text->Caption().empty());
  EXPECT_EQ(page.pn_over_data_bottom_text->Color(), vcl::clWhite);
  EXPECT_FALSE(page.bts_over_view->Enabled());
  EXPECT_FALSE(page.bts_over_report->Enabled());
  EXPECT_FALSE(Shown(u"lb_apps_recs_total"));
  Grab(u"over-empty");
}

TEST_F(OverviewPage, TheTotalsShowEveryCommandAndTheSelectedRowBelow) {
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  page.bts_over_infoClick(nullptr);
  EXPECT_EQ(page.Mode(), TGridMode::Totals);
  vcl::TDBGrid& g = *page.gr_over_data_123;
  ASSERT_TRUE(g.Visible());
  // The expected count comes from the query itself, so the test does not depend on how many kinds
  // of totals the database lists.
  const int32_t rows = dm9000->quhv_syst_totals->RecordCount();
  EXPECT_GT(rows, 0);
  EXPECT_EQ(Text(u"lb_apps_recs_total"), platform::IntToStr(rows));
  for (const char16_t* shown : {u"bts_over_about", u"bts_over_syst", u"bts_over_history", u"bts_over_version",
                                u"bts_over_whoami", u"bts_over_language", u"bts_over_view", u"bts_over_report"})
    EXPECT_TRUE(Shown(shown)) << Utf8(shown);
  EXPECT_FALSE(page.bts_over_info->Visible());
  EXPECT_EQ(Text(u"lb_meteo_check"), u"Yes");
  // The fourth collection off: no "free" row.
  for (dm9000->quhv_syst_totals->First(); !dm9000->quhv_syst_totals->Eof(); dm9000->quhv_syst_totals->Next())
    EXPECT_NE(dm9000->quhv_syst_totals->FieldByName(u"hv_syst_totals_type")->AsString(), u"free");
  // The loop above leaves the query at its end. Going back to the first record makes it the
  // selected row, which the caption below shows as 1 of the total.
  dm9000->quhv_syst_totals->First();
  // The picture is not examined. It is taken for the painting it causes, so it must come before
  // the caption is read.
  const QImage image = Grab(u"over-totals");
  (void)image;
  // Painting the selected row writes it into the bottom bar.
  const std::u16string bottom = page.pn_over_data_bottom_text->Caption();
  EXPECT_NE(bottom.find(u": [1/" + platform::IntToStr(rows) + u"] "), std::u16string::npos) << Utf8(bottom);
  // Every tile of the column lies inside the page at 1190 x 670.
  for (vcl::TControl* tile :
       {static_cast<vcl::TControl*>(page.bts_over_view), ops::Control(window->Named(u"bts_over_help"))})
    EXPECT_LE(tile->Top() + tile->Height(), page.pn_over_tiles->Height());
}

TEST_F(OverviewPage, CountsAreGroupedAsTheirPlacesSay) {
  // The same number goes through both functions: grouped is what GroupedCount must give, once is
  // what CountCaption must give.
  struct Case {
    int64_t n;
    char16_t separator;
    std::u16string grouped, once;
  };
  // 1234567 tells the two apart: GroupedCount separates every three digits, CountCaption just the
  // last three. Up to six digits they agree, and 999 and 1000 lie on either side of the first
  // separator.
  for (const Case& c : {Case{1234567, u'.', u"1.234.567", u"1234.567"}, Case{1234, u'.', u"1.234", u"1.234"},
                        Case{999, u',', u"999", u"999"}, Case{1000, u',', u"1,000", u"1,000"}}) {
    EXPECT_EQ(overview::GroupedCount(c.n, c.separator), c.grouped);
    EXPECT_EQ(CountCaption(c.n, c.separator), c.once);
  }
}

TEST_F(OverviewPage, ThePointerMovesTheHoverAndTheHint) {
  AddAlerts(3);
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  page.bts_over_messClick(nullptr);
  vcl::TDBGrid& g = *page.gr_over_data_123;
  window->Show();
  const platform::TRect second = g.CellRect(2, 2);
  // Opening the page records calls too. Clearing them makes sure that the last entry comes from
  // the pointer's move.
  Calls.clear();
  page.gr_over_data_123MouseMove(&g, {}, second.Left + 5, second.Top + 5);
  // The hover row counts the title row as 0, like CellRect, so the second alert is row 2.
  EXPECT_EQ(page.vgi_over_hover_row, 2);
  ASSERT_FALSE(Calls.empty());
  // rfind with position 0 looks only at the start, so this tests the beginning of the entry and
  // leaves the hint's text open.
  EXPECT_EQ(Calls.back().rfind("hint info", 0), 0u) << Calls.back();
  const platform::TRect title = g.CellRect(2, 0);
  page.gr_over_data_123MouseMove(&g, {}, title.Left + 5, title.Top + 5);
  // -1000 stands for no row under the pointer. The title row counts as none.
  EXPECT_EQ(page.vgi_over_hover_row, -1000);
  // Both the type and the text of the hint are empty here, which leaves just the two blanks that
  // the recording puts between its parts.
  EXPECT_EQ(Calls.back(), "hint  ");
  // Puts the hover back on a row first, so that the -1000 below comes from the move made while the
  // page is changing and is not left over from the title row.
  page.gr_over_data_123MouseMove(&g, {}, second.Left + 5, second.Top + 5);
  window->vgb_page_changing = true;
  page.gr_over_data_123MouseMove(&g, {}, second.Left + 5, second.Top + 5);
  EXPECT_EQ(page.vgi_over_hover_row, -1000);
  window->vgb_page_changing = false;
  page.gr_over_data_123MouseMove(&g, {}, second.Left + 5, second.Top + 5);
  page.gr_over_data_123MouseLeave(&g);
  EXPECT_EQ(page.vgi_over_hover_row, -1000);
}

TEST_F(OverviewPage, TheFindBarOpensAtItsPlaces) {
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  page.bts_over_infoClick(nullptr);
  // The find bar takes the page title from this label, so it needs its text before the bar opens.
  Ensure<vcl::TLabel>(*window, u"lb_dovrasearch").SetCaption(u"Search in Dovra");
  overview::proc_search_and_find(*window, u"over_data", u"", u"Find");
  ASSERT_TRUE(page.pn_over_find->Visible());
  EXPECT_EQ(Text(u"lb_imt_apps_page_title"), u"Search in Dovra");
  EXPECT_EQ(page.lb_over_find->Caption(), u"Find :");
  EXPECT_EQ(std::make_pair(page.lb_over_find->Left(), page.lb_over_find->Top()), std::make_pair(0, 4));
  EXPECT_EQ(std::make_pair(page.ed_over_globsearch->Left(), page.ed_over_globsearch->Top()), std::make_pair(80, 1));
  EXPECT_EQ(std::make_pair(page.cx_over_search->Left(), page.cx_over_search->Top()), std::make_pair(220, 1));
  EXPECT_EQ(page.cx_over_search->Items().Count(), 16);
  // While the bar is open the report command keeps its place but cannot be used.
  EXPECT_TRUE(page.bts_over_report->Visible() && !page.bts_over_report->Enabled());
  Grab(u"over-findbar");
  // The same call with the same arguments closes the bar when it is open.
  overview::proc_search_and_find(*window, u"over_data", u"", u"Find");
  EXPECT_FALSE(page.pn_over_find->Visible());
}

TEST_F(OverviewPage, TheViewCommandFollowsTheModeThroughTheSlider) {
  // The slides as the window makes them, recorded.
  std::vector<std::u16string> slides;
  // The view command moves the page slider through these two functions. Replacing them keeps the
  // slider still and leaves the order of the moves in the list.
  overview::Slides(*window) = {.ToStart = [&] { slides.push_back(u"start"); },
                               .OpenTile = [&](const std::u16string& tile) { slides.push_back(tile); }};
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  page.bts_over_infoClick(nullptr);
  window->tile_over_tag->SetTag(1);  // as the start screen's tile of the totals sets it
  dve::TDVEQuery& totals = *dm9000->quhv_syst_totals;
  // The view command acts on the query's current record, so the test has to stand on the row it
  // expects to open. ASSERT stops it if there is no such row.
  ASSERT_TRUE(totals.Locate(u"hv_syst_totals_type", u"plan", {}));
  page.gr_over_data_123DblClick(nullptr);
  // The way leads over the start screen first and then to the tile named after the row's type:
  // plan gives tile_plan.
  EXPECT_EQ(slides, (std::vector<std::u16string>{u"start", u"tile_plan"}));
  slides.clear();
  // The fixture gives this row a count of 0, so the test also shows that an empty module can be
  // opened.
  ASSERT_TRUE(totals.Locate(u"hv_syst_totals_type", u"imag", {}));
  page.bts_over_viewClick(nullptr);
  EXPECT_EQ(slides, (std::vector<std::u16string>{u"start", u"tile_imag"}));
}

TEST_F(OverviewPage, TheStartTilesOpenThePageInTheirModes) {
  AddAlerts(3);
  overview::TOverviewPanel& page = Page();
  // Both tiles share one click handler, which tells them apart by its sender. The mode it chose is
  // read from the data source the grid is left with.
  const auto open = [&](const char16_t* tile) {
    // Takes the slider off its page, so that the second tile does not start from the page the
    // first one opened.
    window->aps_global->SetPageIndex(-1);
    window->vgb_hint_hold = false;  // the slide's arrival ends the busy hint
    window->tile_infoClick(window->Named(tile));
    return page.gr_over_data_123->DataSource();
  };
  EXPECT_EQ(open(u"tile_mess"), page.ds_mess);
  EXPECT_TRUE(Shown(u"pn_over"));
  EXPECT_EQ(open(u"tile_info"), page.ds_totals);
  EXPECT_EQ(window->tile_over_tag->Tag(), 1);
}

TEST_F(OverviewPage, CommandsRunUnderTheirTitlesAndPutTheOldOneBack) {
  overview::TOverviewPanel& page = Page();
  page.lb_view_overClick(nullptr);
  page.bts_over_infoClick(nullptr);
  window->vgs_release = u"2016";
  window->vgs_progtitle = u"Dovra 2016";
  const std::u16string before = Text(u"lb_imt_apps_page_title");
  std::u16string during;
  // Reads the title while the command's own handler runs. After the command returns, the old title
  // is back and the change could no longer be seen.
  const auto record = [&](platform::TObject*) { during = Text(u"lb_imt_apps_page_title"); };
  window->mm_help_aboutClick = record;
  window->mm_help_newClick = record;
  window->mm_help_versionClick = record;
  struct Case {
    const char16_t* command;
    std::u16string title;
  };
  for (const Case& c :
       {Case{u"bts_over_aboutClick", u"Dovra - About Dovra 2016"}, Case{u"bts_over_newClick", u"Dovra 2016 - New"},
        Case{u"bts_over_versionClick", u"Dovra - New version?"}}) {
    // A command that does not reach its handler then leaves an empty title and fails, where
    // otherwise the title of the case before would remain.
    during.clear();
    overview::Command(*window, c.command)(nullptr);
    EXPECT_EQ(during, c.title) << Utf8(c.command);
    EXPECT_EQ(Text(u"lb_imt_apps_page_title"), before) << Utf8(c.command);
  }
  // The version check from the about box's tile: the about box's title.
  vcl::TForm& about = forms->Plain(u"fm9900");
  about.Show();
  overview::Command(*window, u"bts_over_versionClick")(nullptr);
  // Unlike in the loop above, the title from before is not what remains: with fm9900 showing, its
  // own title stays.
  EXPECT_EQ(Text(u"lb_imt_apps_page_title"), u"Dovra - About Dovra 2016");
  about.Hide();
  // The language form gets the language in force, modally.
  vcl::TForm& language = forms->Plain(u"fm1092");
  vcl::Make<vcl::TLabel>(u"lb_current", &language);
  std::u16string shown;
  // Has to be set before the command, which does not return until the modal form is closed. The
  // handler reads the form while it is up and then closes it.
  seams.driver.OnModal(u"fm1092", [&](vcl::TForm& f) {
    shown = ops::Caption(f.FindComponent(u"lb_current"));
    during = Text(u"lb_imt_apps_page_title");
    f.Close();
  });
  overview::Command(*window, u"bts_over_languageClick")(nullptr);
  EXPECT_EQ(shown, u"EN");
  EXPECT_EQ(during.rfind(u"Dovra - ", 0), 0u);
}

TEST_F(OverviewPage, TheTimersAreTheWindowsAndWaitForTheStart) {
  overview::TOverviewPanel& page = Page();
  EXPECT_EQ(page.tm_marketing->Interval(), 30000u);
  EXPECT_EQ(page.tm_meteo->Interval(), 600000u);
  // Both timers are made switched off, at 30 seconds and 10 minutes.
  EXPECT_FALSE(page.tm_marketing->Enabled());
  EXPECT_FALSE(page.tm_meteo->Enabled());
  window->vgb_started = false;
  page.tm_marketing->SetEnabled(true);
  // The handler is called directly, so the test need not wait for the interval. Before the start
  // it must leave the timer enabled, or the product message would not get another turn.
  page.tm_marketing->OnTimer(page.tm_marketing);
  EXPECT_TRUE(page.tm_marketing->Enabled());  // fires again 30 s later
  int requests = 0;
  overview::Meteo_Main(*window) = [&](const overview::TMeteoRequest& r) {
    EXPECT_EQ(r.Type, u"timer");
    // The comma expression counts the request and returns 0 as the function's result.
    return ++requests, 0;
  };
  page.tm_meteo->OnTimer(page.tm_meteo);
  EXPECT_EQ(requests, 0);
  window->vgb_started = true;
  page.tm_meteo->OnTimer(page.tm_meteo);
  EXPECT_EQ(requests, 1);
}

// The language switch runs the product-message timer through the window's
// slot: the page fills it, so the switch checks the version as the timer does.
TEST_F(OverviewPage, TheWindowsProductMessageSlotIsThePagesTimer) {
  Page();
  // The slot is called below, so the test stops here if it is empty.
  ASSERT_TRUE(window->tm_marketingTimer);
  int checks = 0;
  window->proc_new_version_check = [&checks](TObject*) { return ++checks, 0; };
  // With no date stamped, the next run of the timer is due for a check.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_marketing = NULL");
  // The statement went past this table, so it is closed to keep it from serving the record as it
  // was before.
  dm9000->tbhv_syst_master->Close();
  window->vgb_started = true;
  window->tm_marketingTimer(nullptr);
  EXPECT_EQ(checks, 1);
  window->tm_marketingTimer(nullptr);  // stamped now
  EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace dovra::testing
