/*
 * Builds the database, clock and window that the calendar tests run on, in layers. CalendarFixture
 * opens a copy of the master, loads the texts, sets the clock and then opens the tables of dm9600.
 * AddFixtureRows fills them through helpers that append a row and return its new id, and the type
 * and the owner must exist before the rows that carry their ids. PlanPanelFixture puts the
 * calendar panel on top, and the destructors take the layers down again with the users first. The
 * Paris time helpers stand apart and change the time zone of the whole process until they are
 * undone.
 */
#include "app/modules/calendar/tests/CalendarTesting.h"

#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {

namespace {

using platform::EncodeDate;
using platform::EncodeTime;

platform::TDateTime At(int y, int m, int d, int h = 0, int n = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0);
}

}  // namespace

platform::TDateTime FixtureToday() {
  return At(2026, 3, 5, 10);
}

CalendarFixture::CalendarFixture() {
  system = OpenMaster(folder);
  // The language panel is set to the same language that is loaded on the next line, so code that
  // reads either one sees English.
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->proc_load_multi_language(u"EN");
  // The month texts have the tags 101 to 112 and the array counts from 0, so tag 101 goes to index
  // 0 and tag 112 to index 11.
  for (int32_t tag = 101; tag <= 112; ++tag)
    window->vga_months[static_cast<size_t>(tag - 101)] =
        window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
  // The frame's captions the calendar reads.
  for (const char16_t* name : {u"lb_view_plan", u"lb_view_docs", u"lb_view_todo", u"lb_view_peop"}) {
    // The window is the owner and frees the label, so no pointer is kept here. The menu item below
    // is handled the same way.
    auto* label = new vcl::TLabel(window.get());
    label->SetName(name);
  }
  auto* whoami = new vcl::TMenuItem(window.get());
  whoami->SetName(u"mm_tool_whoami");
  seams.clock.SetNow(FixtureToday());
  // The window keeps its own notion of today beside the clock. Both are set to the same moment, or
  // the calendar would mix two dates.
  window->vgd_today = FixtureToday();
  dm = std::make_unique<Tdm9600>(nullptr);
  dm->DoCreate();
  // Opens every table that dm9600 owns, whatever its name. Components of other kinds fail the cast
  // and are passed over.
  for (int32_t i = 0; i < dm->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
}

// The window belongs to the base fixture and would outlive the members declared here. The explicit
// order takes down dm9600 first, then the window, and the system module last.
CalendarFixture::~CalendarFixture() {
  dm.reset();
  window.reset();
  system.reset();
}

void CalendarFixture::Exec(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

int32_t CalendarFixture::AddType(const std::u16string& name) {
  dve::TDVETable& t = *dm->tbhv_plan_type;
  t.Append();
  t.FieldByName(u"hv_plan_type_desc")->SetAsString(name);
  t.Post();
  // After the post the table still stands on the new row, so the id read here is the one it was
  // given. AddOwner and AddRow get theirs the same way.
  return t.FieldByName(u"hv_plan_type_id")->AsInteger();
}

int32_t CalendarFixture::AddOwner(const std::u16string& name) {
  dve::TDVETable t(nullptr);
  t.SetDatabaseName("DBBrevane");
  t.SetTableName(u"hv_syst_owner");
  t.Open();
  t.Append();
  t.FieldByName(u"hv_syst_owner_desc")->SetAsString(name);
  t.Post();
  return t.FieldByName(u"hv_syst_owner_id")->AsInteger();
}

int32_t CalendarFixture::AddRow(const TPlanRow& row) {
  dve::TDVETable& t = *dm->tbhv_plan_hist;
  t.Append();
  t.FieldByName(u"hv_plan_hist_catg")->SetAsString(row.Catg);
  t.FieldByName(u"hv_plan_hist_datetime")->SetAsDateTime(row.At);
  // A TDateTime of 0 counts as not given, so a row without an end or an origin takes its own start
  // for both.
  t.FieldByName(u"hv_plan_hist_end_datetime")->SetAsDateTime(row.End ? row.End : row.At);
  t.FieldByName(u"hv_plan_hist_org_datetime")->SetAsDateTime(row.Origin ? row.Origin : row.At);
  t.FieldByName(u"hv_plan_hist_alert_datetime")->SetAsDateTime(row.At);
  t.FieldByName(u"hv_plan_hist_register_datetime")->SetAsDateTime(At(2026, 1, 2, 8));
  t.FieldByName(u"hv_plan_hist_desc")->SetAsString(row.Desc);
  t.FieldByName(u"hv_plan_hist_info")->SetAsString(row.Info);
  // An appointment starts with its alert still to come. The other categories are marked as already
  // alerted.
  t.FieldByName(u"hv_plan_hist_alert_done")->SetAsBoolean(row.Catg != u"A");
  t.FieldByName(u"hv_plan_hist_owner_id")->SetAsInteger(row.OwnerId);
  if (row.TypeId) t.FieldByName(u"hv_plan_hist_type_id")->SetAsInteger(row.TypeId);
  // The category chooses the column that Link1 is written to. Appointments link to nothing, so the
  // null pointer skips the write.
  const char16_t* link = row.Catg == u"P"   ? u"hv_plan_hist_link_peop_id"
                         : row.Catg == u"D" ? u"hv_plan_hist_link_docs_id"
                         : row.Catg == u"T" ? u"hv_plan_hist_link_todo_id"
                                            : nullptr;
  if (link) t.FieldByName(link)->SetAsInteger(row.Link1);
  if (row.Catg == u"P") t.FieldByName(u"hv_plan_hist_link_anni_id")->SetAsInteger(row.Link2);
  // Every row of a category gets the same reference, such as "A-00000001". Tests have to tell rows
  // apart by id or text.
  t.FieldByName(u"hv_plan_hist_reference")->SetAsString(row.Catg + u"-00000001");
  t.Post();
  return t.FieldByName(u"hv_plan_hist_id")->AsInteger();
}

void CalendarFixture::AddFixtureRows() {
  Health = AddType(u"Health");
  Anna = AddOwner(u"Anna");
  Dentist = AddRow({.Catg = u"A",
                    .At = At(2026, 3, 5, 9, 30),
                    .End = At(2026, 3, 5, 10, 30),
                    .Desc = u"Dentist",
                    .Info = u"Room 4",
                    .TypeId = Health,
                    .OwnerId = Anna});
  for (int day : {2, 9, 16, 23, 30})
    AddRow({.Catg = u"A",
            .At = At(2026, 3, day, 18),
            .End = At(2026, 3, day, 19),
            .Desc = u"Yoga",
            .Info = u"-",
            .TypeId = Health,
            .OwnerId = Anna});
  AddRow({.Catg = u"P",
          .At = At(2026, 3, 12),
          .Origin = At(1980, 3, 12),
          .Info = u"Anna Berg",
          .OwnerId = Anna,
          .Link1 = 1,
          .Link2 = 11});
  // Ben was born on a leap day. 2027 has no 29 February, so his next anniversary after the test
  // clock is entered on the 28th.
  Ben = AddRow({.Catg = u"P",
                .At = At(2027, 2, 28),
                .Origin = At(1988, 2, 29),
                .Info = u"Ben Berg",
                .OwnerId = Anna,
                .Link1 = 2,
                .Link2 = 12});
  // The birthday falls on the day of the test clock, and the row already stands at the next year's
  // date. The owner is written as -99 in the owner and both link columns.
  Owner = AddRow({.Catg = u"P",
                  .At = At(2027, 3, 5),
                  .Origin = At(1975, 3, 5),
                  .Info = u"Dovra",
                  .OwnerId = -99,
                  .Link1 = -99,
                  .Link2 = -99});
  Passport = AddRow({.Catg = u"D", .At = At(2026, 3, 20), .Desc = u"Passport renewal", .Info = u"", .Link1 = 7});
  TaxReturn = AddRow({.Catg = u"T", .At = At(2026, 3, 31), .Desc = u"Tax return", .Info = u"", .Link1 = 9});
}

// The order matters: the rows and the texts are in place before the panel opens its queries, and
// the window is shown before the click that brings up the calendar.
PlanPanelFixture::PlanPanelFixture() {
  AddFixtureRows();
  system->tbhv_syst_master->Open();
  window->SetBounds(0, 0, 1280, 800);
  panel = std::make_unique<TPlanPanel>(*window, *window, *dm);
  window->proc_search_all_multi_text(1000, 0, window.get());
  window->proc_search_all_multi_text(1000, 1, window.get());
  panel->proc_plan_Open_Queries(nullptr);
  window->Show();
  panel->lb_view_planClick(nullptr);
}

// The panel works on the window and on dm9600, so it goes before the base destructor frees them.
PlanPanelFixture::~PlanPanelFixture() {
  panel.reset();
}

namespace {
// Empty means that TZ was not set at all, which differs from being set to an empty text. The value
// is copied, because the pointer from getenv may not survive setenv.
std::optional<std::string> gZoneBeforeParis;
}  // namespace

// One earlier zone is remembered, so the calls do not nest: a second Enter before Leave would save
// Paris as the zone to return to. tzset makes the C library take up the changed variable.
void TParisTime::Enter() {
  const char* tz = std::getenv("TZ");
  gZoneBeforeParis = tz ? std::optional<std::string>(tz) : std::nullopt;
  setenv("TZ", "Europe/Paris", 1);
  tzset();
}

void TParisTime::Leave() {
  if (gZoneBeforeParis)
    setenv("TZ", gZoneBeforeParis->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace dovra::testing
