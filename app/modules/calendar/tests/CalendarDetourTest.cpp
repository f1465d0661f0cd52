// The calendar's detours: an entry of another module is handled in that
// module (a test module for the to-dos) and the day page comes back on the
// same date and entry; a record the module's list lacks runs nothing; a
// slider that never arrives ends the trip at its limit. The installed
// panel opens the owner's profile and the overview's calendar alerts and
// search hits on their day page.
#include <gmock/gmock.h>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/hv1620.h"
#include "app/modules/calendar/hv1690.h"
#include "app/modules/calendar/tests/CalendarFormsTesting.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/overview/Detours.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/system/ComponentOps.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// A page slider that arrives at once (or never), recording the moves.
struct Slider {
  // Both hooks capture this, so a Slider must stay at the address where it was built for as long
  // as the window may still call them. Neither hook moves anything on screen; each records the
  // request and changes Page.
  explicit Slider(TMainWindowServices& w) {
    overview::Slides(w).ToStart = [this] {
      Moves.push_back(u"start");
      // The move is recorded before the comparison, so Arrivals counts from one. With Arrivals = 1
      // the first move (size 1) still sets Page, and the second (size 2) is recorded but leaves
      // Page where it was.
      if (Moves.size() <= Arrivals) Page = -1;
    };
    overview::Slides(w).OpenTile = [this](const std::u16string& tile) {
      Moves.push_back(tile);
      if (Moves.size() <= Arrivals) Page = 0;
    };
  }
  // Page knows just two places, -1 for the start screen and 0 for an opened tile. Which tile was
  // opened is not part of the answer, so the tests check that through Moves.
  bool Arrived(bool atStart) const { return Page == (atStart ? -1 : 0); }
  int32_t Page = 0;
  size_t Arrivals = 100;  // the moves that arrive
  std::vector<std::u16string> Moves;
};

// The to-do module is played by a query over the calendar rows' own links and a Delete that notes
// what it saw. The lambdas hold this, and the panel they are given to belongs to the base fixture,
// so it outlives these members: nothing may run a target or a slide during teardown.
struct Detours : PlanPanelFixture {
  Detours() {
    for (const char16_t* name : {u"lb_alerts_update_status", u"lb_tempmeteo"})
      vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
    panel->SliderArrived = [this](bool atStart) { return slider.Arrived(atStart); };
    // This limit is really waited out in the test whose slider never arrives, so it is kept short.
    panel->DetourWaitMs = 100;
    todos.SetDatabaseName("DBBrevane");
    // The link column is renamed to id because Delete below reads the current record through that
    // name. The rows of category T supply the list, so an id is in it exactly when a calendar row
    // links to it at the time the query opens.
    todos.SetSQLText(
        u"SELECT TOP 1000000000 hv_plan_hist_link_todo_id AS id FROM hv_plan_hist WHERE hv_plan_hist_catg = 'T'");
    todos.Open();
    // Only List and Delete are given. Delete notes the id the list stands on, which shows whether
    // the panel placed the cursor before running it, and the status caption at that moment, which
    // is gone again once the trip has ended.
    panel->Targets[u"T"] = {.Tile = u"tile_todo",
                            .List = [this](TMainWindowServices&) -> platform::TDataSet* { return &todos; },
                            .Delete =
                                [this](TObject*) {
                                  ran.push_back(todos.FieldByName(u"id")->AsInteger());
                                  status.push_back(ops::Caption(window->FindComponent(u"lb_alerts_update_status")));
                                }};
    // The page is shown after the target is registered, so the row's tiles are worked out with the
    // target in place.
    panel->ShowDate(EncodeDate(2026, 3, 31), 3);
  }
  std::u16string Label(const char16_t* name) { return ops::Caption(window->FindComponent(name)); }
  bool Enabled(const char16_t* name) { return ops::Control(window->FindComponent(name))->Enabled(); }
  // The day page's record number is used unchanged as the index into the cached rows, so the table
  // and the cache have to keep the same order. A number outside the cache throws in at() instead
  // of reading a stray row.
  const TPlanDpageRow& Current() { return panel->State.vga_plan_dpage_rows.at(dm->tbhv_plan_Dpage->RecNo()); }
  Slider slider{*window};
  dve::TDVEQuery todos{nullptr};
  std::vector<int32_t> ran;
  std::vector<std::u16string> status;
};

// The whole round trip: to the start screen, to the to-do tile, Delete on the linked record, then
// back over the start screen to the calendar tile. The last checks make sure that date, layout and
// row are those from before the trip.
TEST_F(Detours, AToDoIsDeletedInItsModuleAndTheDayPageComesBackOnIt) {
  // Column 4 of a cached row holds the category, which is the key into Targets.
  ASSERT_EQ(Current()[4], u"T");
  EXPECT_TRUE(Enabled(u"bts_plan_data_recdel"));
  EXPECT_FALSE(Enabled(u"bts_plan_data_recview"));  // the test module has no View
  panel->lb_plan_data_recdelClick(nullptr);
  EXPECT_EQ(ran, std::vector<int32_t>{9});
  // Delete read this caption while the trip was under way. The same label is empty in the check
  // below, so the text has to be both set for the trip and taken away after it.
  EXPECT_EQ(status, std::vector<std::u16string>{u"no update"});
  EXPECT_EQ(slider.Moves, (std::vector<std::u16string>{u"start", u"tile_todo", u"start", u"tile_plan"}));
  EXPECT_EQ(Label(u"lb_alerts_update_status"), u"");
  EXPECT_EQ(Label(u"lb_tempmeteo"), u"");
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 31));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
  // Column 9 holds the entry's id as text, so this proves the cursor is back on the same entry and
  // not just on the same day.
  EXPECT_EQ(Current()[9], platform::IntToStr(TaxReturn));
}

TEST_F(Detours, ALinkedRecordTheListLacksRunsNoCommand) {
  // Page and list read the same column, so it is written twice: 77 while the page is built, then 9
  // before the list is opened again. That leaves the cached row and the list disagreeing, which
  // one update alone could not do.
  Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_link_todo_id = 77 WHERE hv_plan_hist_id = " +
       platform::IntToStr(TaxReturn));
  // The page has to be rebuilt here, between the two updates, or its row would still carry the
  // link read by the constructor.
  panel->ShowDate(EncodeDate(2026, 3, 31), 3);
  todos.Close();
  Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_link_todo_id = 9 WHERE hv_plan_hist_id = " +
       platform::IntToStr(TaxReturn));
  todos.Open();  // the list holds 9, the calendar row says 77
  panel->lb_plan_data_recdelClick(nullptr);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(slider.Moves.back(), u"tile_plan");  // and back
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 31));
}

// The first move sets Page to -1; the second is recorded but leaves it there, so Arrived(false)
// stays false until the wait runs out. Delete must not run then, since the module's page never
// came up.
TEST_F(Detours, ASliderThatNeverArrivesEndsTheTripOnTheSavedDate) {
  slider.Arrivals = 1;  // reaches the start screen, never the module
  panel->lb_plan_data_recdelClick(nullptr);
  EXPECT_TRUE(ran.empty());
  // Two moves and no more: after the limit the panel does not try to slide back, yet the date and
  // layout below are still those from before the trip.
  EXPECT_EQ(slider.Moves, (std::vector<std::u16string>{u"start", u"tile_todo"}));
  EXPECT_EQ(Label(u"lb_alerts_update_status"), u"");
  EXPECT_EQ(Label(u"lb_tempmeteo"), u"");
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 31));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
}

TEST_F(Detours, WithoutATargetARowsFourTilesStayOff) {
  panel->Targets.erase(u"T");
  // The tiles are set when the page is shown, so it is shown again after the target has been
  // removed.
  panel->ShowDate(EncodeDate(2026, 3, 31), 3);
  for (const char16_t* name :
       {u"bts_plan_data_recview", u"bts_plan_data_reccopy", u"bts_plan_data_recmod", u"bts_plan_data_recdel"})
    EXPECT_FALSE(Enabled(name)) << Utf8(name);
  EXPECT_TRUE(Enabled(u"bts_plan_data_recnew"));
  EXPECT_FALSE(Enabled(u"bts_plan_data_report"));  // no report chooser yet
  // A double click on a row without a target must not start a trip either, so no slide is asked
  // for.
  panel->gr_plan_dataDblClick(nullptr);
  EXPECT_TRUE(slider.Moves.empty());
}

// The panel as the start makes it, on the window.
struct Installed : CalendarFixture {
  Installed() {
    AddFixtureRows();
    system->tbhv_syst_master->Open();
    window->SetBounds(0, 0, 1280, 800);
    for (const char16_t* name : {u"lb_alerts_update_status", u"lb_tempmeteo"})
      vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
    // The panel is returned by reference and kept as a plain pointer, so this fixture does not own
    // it. The entries are added before this call, and the queries are opened after it.
    panel = &InstallPlanPanel(*window, *dm);
    panel->SliderArrived = [this](bool atStart) { return slider.Arrived(atStart); };
    window->proc_search_all_multi_text(1000, 0, window.get());
    window->proc_search_all_multi_text(1000, 1, window.get());
    window->proc_plan_Open_Queries(nullptr);
    window->Show();
    panel->lb_view_planClick(nullptr);
  }
  ~Installed() override { stand_ins.clear(); }
  vcl::TForm& StandIn(const char16_t* name) {
    stand_ins.push_back(std::make_unique<vcl::TForm>(nullptr, name));
    return *stand_ins.back();
  }
  const TPlanDpageRow& Current() { return panel->State.vga_plan_dpage_rows.at(dm->tbhv_plan_Dpage->RecNo()); }
  TPlanPanel* panel = nullptr;
  Slider slider{*window};
  std::vector<std::unique_ptr<vcl::TForm>> stand_ins;
};

TEST_F(Installed, TheOwnersRowOpensTheOwnerProfileAndComesBack) {
  int profiles = 0;
  // The overview's command is replaced by a counter, so the test sees that it ran once without
  // needing a real profile page.
  overview::Command(*window, u"bts_over_whoamiClick") = [&](TObject*) { ++profiles; };
  panel->ShowDate(EncodeDate(2026, 3, 5), 3);
  // This pins that the day's first row is the owner's own one; the tile checks below depend on it.
  ASSERT_EQ(Current()[5], u"-99");
  EXPECT_TRUE(ops::Control(window->FindComponent(u"bts_plan_data_recview"))->Enabled());
  EXPECT_FALSE(ops::Control(window->FindComponent(u"bts_plan_data_recnew"))->Enabled());
  dm->tbhv_plan_Dpage->Next();  // Dentist: all five
  for (const char16_t* name : {u"bts_plan_data_recview", u"bts_plan_data_recnew", u"bts_plan_data_reccopy",
                               u"bts_plan_data_recmod", u"bts_plan_data_recdel"})
    EXPECT_TRUE(ops::Control(window->FindComponent(name))->Enabled()) << Utf8(name);
  // The row commands act on the current record, so the cursor goes back from Dentist to the
  // owner's row before the double click.
  dm->tbhv_plan_Dpage->First();
  panel->gr_plan_dataDblClick(nullptr);
  EXPECT_EQ(profiles, 1);
  EXPECT_EQ(slider.Moves, (std::vector<std::u16string>{u"start", u"tile_info", u"start", u"tile_plan"}));
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 3, 5));
  EXPECT_EQ(Current()[9], platform::IntToStr(Owner));
}

TEST_F(Installed, TheCalendarTileOpensTheYearOfToday) {
  // The calendar is hidden first, otherwise its being visible after Open would prove nothing.
  ops::SetVisible(window->FindComponent(u"pn_plan"), false);
  EXPECT_EQ(panel->Open(u"tile_plan"), u"");
  EXPECT_TRUE(ops::Visible(window->FindComponent(u"pn_plan")));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"Y");
  EXPECT_EQ(panel->State.vgd_plan_date, window->vgd_today);
  // The title is the caption of lb_view_plan followed by the year shown. The year is written out,
  // so the fixture's today has to lie in 2026.
  EXPECT_EQ(ops::Caption(window->FindComponent(u"lb_imt_apps_page_title")),
            ops::Caption(window->FindComponent(u"lb_view_plan")) + u" - 2026");
}

// The row is dated 29 February 1988. The search source opens that very date, while the alert
// source moves it into 2026, which has no 29 February, and so lands on the 28th.
TEST_F(Installed, ASearchHitOfAnAnniversaryAsksTheDayPageOfItsOwnYear) {
  EXPECT_TRUE(overview::OpenSource(*window, u"plan_hist", Ben));
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(1988, 2, 29));
  EXPECT_EQ(panel->State.vgs_plan_layout, u"D");
  // An alert of the same row keeps its day in the year of today.
  EXPECT_TRUE(overview::OpenSource(*window, u"plan", Ben));
  EXPECT_EQ(panel->State.vgd_plan_date, EncodeDate(2026, 2, 28));
}

// The appointments fixture with the panel installed as the start makes it,
// the real modify and view forms, and the overview's page for the hits.
struct FromTheOverview : PlanFormsFixture {
  FromTheOverview() : PlanFormsFixture(TInstalled{}) {
    for (const char16_t* name : {u"lb_alerts_update_status", u"lb_tempmeteo", u"tile_meto"})
      if (!window->FindComponent(name)) vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
    modify = std::make_unique<Tfm1620>(nullptr);
    view = std::make_unique<Tfm1690>(nullptr);
    window->proc_search_all_multi_text(1690, 0, view.get());
    // The page makes its own sources of the test window's names.
    for (const char16_t* name : {u"ds_mess", u"ds_totals", u"ds_globsearch"}) delete window->FindComponent(name);
    page = std::make_unique<overview::TOverviewPanel>(*window, *window);
    overview::InstallSearch(*window, page.get());
    plan->SliderArrived = [this](bool atStart) { return slider.Arrived(atStart); };
    // Both tables are emptied so that the record numbers in the tests count just the rows they
    // insert themselves.
    Exec(u"DELETE FROM hv_syst_mess");
    Exec(u"DELETE FROM hv_syst_globsearch");
  }
  ~FromTheOverview() override {
    view.reset();
    modify.reset();
  }
  const TPlanDpageRow& Current() { return plan->State.vga_plan_dpage_rows.at(dm->tbhv_plan_Dpage->RecNo()); }
  // Where the calendar stands while a form shows.
  void ExpectDentistsDayPage() {
    EXPECT_EQ(plan->State.vgd_plan_date, At2016(1, 5));
    EXPECT_EQ(plan->State.vgs_plan_layout, u"D");
    EXPECT_EQ(Current()[9], platform::IntToStr(Dentist));
    EXPECT_EQ(dm->tbhv_plan_hist->FieldByName(u"hv_plan_hist_id")->AsInteger(), Dentist);
  }
  // The text is placed between SQL quotes as it is, so it must not contain a quote itself. The
  // time is written month first to match the format string.
  void Message(platform::TDateTime at, int32_t id, const char16_t* text) {
    Exec(
        u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_view_org, hv_syst_mess_view_org_id, "
        u"hv_syst_mess_showinfo, hv_syst_mess_datetime) VALUES ('1', 'plan', " +
        platform::IntToStr(id) + u", '" + text + u"', '" +
        platform::FormatDateTime(u"mm/dd/yyyy hh:nn:ss", at, platform::TFormatSettings{}) + u"')");
  }
  void Hit(const char16_t* table, const char16_t* link, const char16_t* title, int32_t id) {
    Exec(
        u"INSERT INTO hv_syst_globsearch (hv_syst_globsearch_searchword, hv_syst_globsearch_table, "
        u"hv_syst_globsearch_table_link, hv_syst_globsearch_table_title, hv_syst_globsearch_table_id) VALUES "
        u"('Dentist', '" +
        std::u16string(table) + u"', '" + link + u"', '" + title + u"', " + platform::IntToStr(id) + u")");
  }
  Slider slider{*window};
  std::unique_ptr<Tfm1620> modify;
  std::unique_ptr<Tfm1690> view;
  std::unique_ptr<overview::TOverviewPanel> page;
};

TEST_F(FromTheOverview, AnAlertModifiesItsAppointmentOnItsDayPageAndComesBackOnIt) {
  const int32_t lunch = AddRow({.Catg = u"A", .At = At2016(1, 4, 12), .End = At2016(1, 4, 13), .Desc = u"Lunch"});
  Message(At2016(1, 4, 11), lunch, u"Lunch.");
  // The Dentist message lies between two others in time, so row 2 is neither the first nor the
  // last record. Coming back to it therefore cannot happen by merely reopening the list.
  Message(At2016(1, 5, 9, 15), Dentist, u"Dentist.");
  Message(At2016(1, 5, 9, 20), lunch, u"Lunch again.");
  dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
  // The rows were inserted by SQL of their own, so the query is closed and opened again to read
  // them.
  q.Close();
  q.Open();
  ASSERT_TRUE(q.Locate(u"hv_syst_mess_showinfo", platform::Variant(std::u16string(u"Dentist.")), {}));
  const int32_t row = q.RecNo();
  ASSERT_EQ(row, 2);
  plan->ShowDate(At2016(2, 1), 3);  // the calendar elsewhere
  // Answers are used up in the order they are queued: Yes for the question before saving, then OK
  // for the message that names the reference.
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  int32_t shown = 0;
  seams.driver.OnModal(u"fm1620", [&](vcl::TForm&) {
    ++shown;
    ExpectDentistsDayPage();
    EXPECT_EQ(modify->pn_reference->Caption(), u"A-00000012");
    EXPECT_EQ(modify->Fields.ed_info->Text(), u"Room 4");
    modify->Fields.ed_info->SetText(u"Room 5");
    vcl::Testing::Click(*modify, u"bt_save");
  });
  // This call runs the whole trip, including the modal script above, so the checks after it see
  // the finished state.
  overview::gr_over_data_mess_showit(*window);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(
      SelectRows(u"SELECT hv_plan_hist_info FROM hv_plan_hist WHERE hv_plan_hist_id = " + platform::IntToStr(Dentist)),
      std::vector<std::u16string>{u"Room 5"});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[1]), ::testing::HasSubstr("A-00000012"));
  EXPECT_EQ(slider.Moves, (std::vector<std::u16string>{u"start", u"tile_plan", u"start", u"tile_mess"}));
  EXPECT_EQ(q.RecNo(), row);
  EXPECT_EQ(q.FieldByName(u"hv_syst_mess_showinfo")->AsString(), u"Dentist.");
  EXPECT_EQ(q.RecordCount(), 3);  // an alert stays
}

TEST_F(FromTheOverview, ASearchHitViewsItsAppointmentReadOnlyAndComesBackOnItsRow) {
  Hit(u"Books", u"book_hist", u"Dentist stories", 1);
  Hit(u"Calendar", u"plan_hist", u"Dentist", Dentist);
  // A second hit with the same appointment id but another title. The id alone could not tell the
  // two apart, so the title check at the end shows that the cursor came back to the hit it left.
  Hit(u"Calendar", u"plan_hist", u"Dentist, later", Dentist);
  dve::TDVEQuery& q = *dm9000->quhv_syst_globsearch;
  q.Close();
  q.Open();
  ASSERT_TRUE(q.Locate(u"hv_syst_globsearch_table_title", platform::Variant(std::u16string(u"Dentist")), {}));
  ASSERT_EQ(q.RecNo(), 2);
  plan->ShowDate(At2016(2, 1), 3);
  std::vector<std::u16string> opened;
  forms.Plain(u"fm1610");
  forms.Plain(u"fm1650");
  // The other calendar forms get a script that notes their name and cancels. If a key or tile
  // below opened one of them, it would show up in opened and fail the comparison.
  for (const char16_t* name : {u"fm1610", u"fm1620", u"fm1650"})
    seams.driver.OnModal(name, [&, name](vcl::TForm& f) {
      opened.emplace_back(name);
      f.SetModalResult(vcl::mrCancel);
    });
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    opened.emplace_back(u"fm1690");
    ExpectDentistsDayPage();
    // The flag is raised just for this showing; the check after the trip expects it to be off
    // again.
    EXPECT_TRUE(window->vgb_view_only);
    EXPECT_EQ(view->View.pn_reference->Caption(), u"A-00000012");
    for (pack::TMetroTile* t :
         {view->bts_plan_recnew, view->bts_plan_reccopy, view->bts_plan_recmod, view->bts_plan_recdel})
      EXPECT_FALSE(t->Enabled()) << Utf8(t->Name());
    // The tiles are disabled, but the keys reach the same commands by another way, so both are
    // tried. The row count after the trip shows that the delete key and tile removed nothing.
    for (uint16_t key : {kPlanKeyInsert, kPlanKeyF2, kPlanKeyDelete}) view->FormKeyDown(nullptr, key, {});
    for (const char16_t* tile : {u"bts_plan_recnew", u"bts_plan_reccopy", u"bts_plan_recmod", u"bts_plan_recdel"})
      vcl::Testing::Click(*view, tile);
    EXPECT_TRUE(view->Visible());
    vcl::Testing::Click(*view, u"bt_close");
  });
  overview::gr_over_data_search_View(*window, *page);
  EXPECT_EQ(opened, std::vector<std::u16string>{u"fm1690"});
  EXPECT_FALSE(window->vgb_view_only);
  EXPECT_EQ(slider.Moves, (std::vector<std::u16string>{u"start", u"tile_plan", u"start", u"tile_search_back"}));
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_table_title")->AsString(), u"Dentist");
  EXPECT_EQ(Count(u"hv_plan_hist"), 1);  // nothing deleted
  // The calendar's own View afterwards offers its record commands again.
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    // The script for fm1690 is replaced and the view opened from the calendar itself. This would
    // fail if the read-only state of the trip stuck to the form.
    EXPECT_TRUE(view->bts_plan_recmod->Enabled());
    vcl::Testing::Click(*view, u"bt_close");
  });
  plan->lb_plan_data_detailviewClick(nullptr);
}

}  // namespace
}  // namespace dovra::testing
