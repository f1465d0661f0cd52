/*
 * Gives each test its own copy of the fixture database, opens the data modules on it and sets up a
 * window whose calls can be read back. Two fixtures build on that base: one with the recording
 * window alone, one with the real main window brought to its start screen. The base is constructed
 * first and destroyed last, so the database is open for as long as a window exists. PrepareWindow
 * writes the test texts into the database before the window loads its language from it. The
 * helpers for statements and alerts use queries of their own and leave the window's datasets
 * alone.
 */
#include "app/overview/tests/OverviewTesting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/overview/Overview.h"
#include "app/overview/hv1000over.h"
#include "app/shell/hv0901.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {

namespace fs = std::filesystem;
namespace vcl = platform::vcl;

namespace {

// The dvfixture database the build made (seed 1, 200 records).
std::string FixtureFile() {
  return DOVRA_TEST_FIXTURE;
}

// PrepareWindow first deletes all English rows of lb_msg1 and lb_msg2 and then writes both for
// these twelve tags, 24 rows. A test that needs another tag must add it here.
constexpr int32_t kMessageTags[] = {100001, 100002, 100003, 100004, 100005, 100006,
                                    100021, 100022, 100028, 100029, 100058, 100070};

}  // namespace

platform::TDateTime March2026(int day, int hour, int minute) {
  // A TDateTime counts days, so the time is added as a fraction of 1440 minutes: 10:30 is 630 /
  // 1440 = 0.4375.
  return platform::EncodeDate(2026, 3, day) + (hour * 60 + minute) / 1440.0;
}

std::u16string SqlDate(platform::TDateTime at) {
  // In this format mm is the month and nn the minutes. March2026(1, 10) gives '03/01/2026
  // 10:00:00', with the quotes included.
  return u"'" + platform::FormatDateTime(u"mm/dd/yyyy hh:nn:ss", at, platform::TFormatSettings{}) + u"'";
}

std::u16string SqlDay(platform::TDateTime at) {
  // Drops the time of day, so 10:00 on March 1 gives '03/01/2026'.
  return u"'" + platform::FormatDateTime(u"mm/dd/yyyy", at, platform::TFormatSettings{}) + u"'";
}

// The clock is set before the data modules open, so they start at the test's time. The database is
// copied first because tests change it, and the fixture file must stay as it is for the next one.
OverviewData::OverviewData() {
  seams.clock.SetNow(March2026(1, 10));
  const std::string file = folder.File("Dovra.adb");
  fs::copy_file(FixtureFile(), file);
  data = std::make_unique<TDataModules>(file);
}

OverviewData::~OverviewData() {
  // Closes the data modules while the scratch folder with their database still exists.
  data.reset();
}

void OverviewData::PrepareWindow(TMainWindowServices& w) {
  w.vgs_datadir = platform::Utf8ToUtf16((home.Data() / "Dovra").string()) + u"/";
  fs::create_directories(home.Data() / "Dovra");
  // The database's own English rows go first, or the inserts below would add second rows for the
  // same code and tag.
  Exec(
      u"DELETE FROM hv_syst_multi WHERE hv_syst_multi_lang = 'EN' AND (hv_syst_multi_code = 'lb_msg1' OR "
      u"hv_syst_multi_code = 'lb_msg2')");
  for (int32_t tag : kMessageTags)
    for (int n : {1, 2})
      Exec(TextRow(u"EN", u"lb_msg" + platform::IntToStr(n), tag,
                   u"m" + platform::IntToStr(n) + u"." + platform::IntToStr(tag)));
  if (platform::TComponent* held = w.FindComponent(u"pn_bott_lang"))
    ops::SetCaption(held, u"EN");
  else
    Ensure<vcl::TPanel>(w, u"pn_bott_lang").SetCaption(u"EN");
  w.vgb_texts_active = true;
  // Comes after the inserts, so that the texts loaded include them, and before the months, which
  // are looked up among the texts.
  w.proc_load_multi_language(u"EN");
  // Tags 101 to 112 fill entries 0 to 11, so tag 103 goes to entry 2.
  for (int32_t tag = 101; tag <= 112; ++tag)
    w.vga_months[static_cast<size_t>(tag - 101)] =
        w.proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, &w, w.lb_dovra_date);
  // What the frame designs and the overview writes or reads.
  for (const char16_t* name : {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
                               u"lb_stat_total_history", u"lb_stat_total_imag"})
    if (platform::TComponent* held = w.FindComponent(name))
      ops::SetCaption(held, u"0");
    else
      Ensure<vcl::TLabel>(w, name).SetCaption(u"0");
  for (const auto& [name, caption] :
       std::vector<std::pair<const char16_t*, const char16_t*>>{{u"lb_view_peop", u"People"},
                                                                {u"lb_view_todo", u"To-do"},
                                                                {u"lb_view_docs", u"Documents"},
                                                                {u"lb_view_book", u"Books"},
                                                                {u"lb_view_disc", u"Music"},
                                                                {u"lb_view_film", u"Films"},
                                                                {u"lb_view_plan", u"Calendar"},
                                                                {u"lb_medc_main_desc", u"Medication"}}) {
    // A label the window already has gets just the caption and keeps its visibility. Only those
    // made here are hidden.
    if (platform::TComponent* held = w.FindComponent(name)) {  // the window's own
      ops::SetCaption(held, caption);
      continue;
    }
    auto& label = Ensure<vcl::TLabel>(w, name);
    label.SetCaption(caption);
    label.SetVisible(false);
  }
}

OverviewFixture::OverviewFixture() {
  // The forms hold on to the window, so it is made before them and released after them.
  window = std::make_unique<TRecordingWindow>();
  forms = std::make_unique<TLinkedForms>(*window);
  PrepareWindow(*window);
  overview::InstallOverview(*window);
}

OverviewFixture::~OverviewFixture() {
  forms.reset();
  window.reset();
}

void OverviewData::Exec(const std::u16string& sql) {
  // The statement goes out as given, so callers must quote their values themselves, dates with
  // SqlDate or SqlDay.
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

OverviewData::TValue OverviewData::Value(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.Open();
  // No row and a NULL in the first row give the same result, so a test cannot tell them apart by
  // this value.
  if (q.IsEmpty() || q.Fields(0)->IsNull()) return {};
  const platform::TField& f = *q.Fields(0);
  const bool dated = f.DataType() == platform::ftDateTime || f.DataType() == platform::ftDate;
  // Only the member that fits the column's type is filled: a date column leaves Integer at 0, and
  // a number leaves DateTime at 0.
  return {.Null = false, .Integer = dated ? 0 : f.AsInteger(), .DateTime = dated ? f.AsDateTime() : 0};
}

std::vector<TAlertRow> OverviewData::AlertRows(const std::string& view) {
  std::vector<TAlertRow> rows;
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(u"SELECT * FROM hv_syst_alert");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    // Text is taken from the alert's message, not from hv_syst_alert_view_text, which names the
    // view.
    TAlertRow r{.View = Utf8(q.FieldByName(u"hv_syst_alert_view")->AsString()),
                .Id = q.FieldByName(u"hv_syst_alert_view_id")->AsInteger(),
                .Text = Utf8(q.FieldByName(u"hv_syst_alert_message")->AsString()),
                .At = q.FieldByName(u"hv_syst_alert_datetime")->AsDateTime(),
                .Added = q.FieldByName(u"hv_syst_alert_added_datetime")->AsDateTime()};
    if (view.empty() || r.View == view) rows.push_back(r);
  }
  return rows;
}

std::vector<TAlertRow> OverviewData::AlertsOf(const std::string& view, int32_t id) {
  std::vector<TAlertRow> rows;
  for (const TAlertRow& r : AlertRows(view))
    if (r.Id == id) rows.push_back(r);
  return rows;
}

namespace {

// The frame with the routines of the start screen recorded.
class TPageFrame : public Tfm1000 {
 public:
  explicit TPageFrame(std::vector<std::string>& calls) : Tfm1000(nullptr), FCalls(calls) {}
  // The overrides record the call and do not pass it on to the frame, so the start screen itself
  // stays unchanged. An entry reads like "hint info text" or "totals all".
  void show_metro_hint(const std::u16string& type, const std::u16string& hint) override {
    FCalls.push_back("hint " + Utf8(type) + " " + Utf8(hint));
  }
  void update_menu_totals(const std::u16string& type) override { FCalls.push_back("totals " + Utf8(type)); }
  void Update_Tile_Mess(platform::TObject*) override { FCalls.push_back("tile"); }

 private:
  std::vector<std::string>& FCalls;
};

}  // namespace

OverviewPageFixture::OverviewPageFixture() {
  window = std::make_unique<TPageFrame>(Calls);
  // Called by hand, since a C++ constructor does not run it.
  window->AfterConstruction();
  window->apn_global->SetVisible(true);
  forms = std::make_unique<TLinkedForms>(*window);
  forms->MessageWindow();
  store = std::make_unique<Tfm0901>(nullptr);
  overview::InstallOverview(*window);
  PrepareWindow(*window);
  for (const auto& [name, text] :
       std::vector<std::pair<const char16_t*, const char16_t*>>{{u"lb_plan_entry_null", u"no entry"},
                                                                {u"lb_plan_entry_one", u"one entry"},
                                                                {u"lb_plan_entry_more", u"entries"},
                                                                {u"lb_view_over", u"Overview"},
                                                                {u"lb_newmess2", u"Messages"}}) {
    auto& carrier = Ensure<vcl::TLabel>(*window, name);
    carrier.SetCaption(text);
    carrier.SetVisible(false);
  }
  // The totals as the start screen's count writes them.
  struct Total {
    const char16_t *type, *group, *text;
    int32_t count;
  };
  // These are updates, so a type missing from the table stays missing and the number of rows does
  // not change. The 1234567 movements give the page a count with two separators, and pictures and
  // passwords have none.
  for (const Total& t :
       {Total{u"book", u"Collections", u"Books", 200}, Total{u"disc", u"Collections", u"Music", 200},
        Total{u"film", u"Collections", u"Films", 200}, Total{u"comp", u"Collections", u"Computer", 200},
        Total{u"wine", u"Collections", u"Wine", 200}, Total{u"post", u"Collections", u"Stamps", 200},
        Total{u"imag", u"Pictures", u"Pictures", 0}, Total{u"peop", u"People", u"People", 200},
        Total{u"docs", u"Documents", u"Documents", 200}, Total{u"pass", u"Documents", u"Passwords", 0},
        Total{u"todo", u"Planning", u"To-do", 200}, Total{u"plan", u"Planning", u"Calendar", 200},
        Total{u"medc", u"Health", u"Medication", 200}, Total{u"bant", u"Finance", u"Accounts", 3},
        Total{u"bana", u"Finance", u"Movements", 1234567}, Total{u"banb", u"Finance", u"Banks", 2}})
    Exec(u"UPDATE hv_syst_totals SET hv_syst_totals_group = '" + std::u16string(t.group) +
         u"', hv_syst_totals_text1 = '" + t.text + u"', hv_syst_totals_numb1 = " + platform::IntToStr(t.count) +
         u", hv_syst_totals_text2 = 'in your household' WHERE hv_syst_totals_type = '" + t.type + u"'");
  window->SetBounds(0, 0, 1190, 670);
  // Has to be set before the page index, which starts the change to the start screen.
  window->vgb_page_change_allowed = true;
  window->aps_global->SetPageIndex(0);
  // Runs the event loop until the slide has ended, as a test that began earlier would find the
  // slider still moving. ASSERT cannot be used in a constructor, so a timeout is added as a
  // failure.
  if (!vcl::WaitUntil([this] { return !window->aps_global->Changing(); }, 60000))
    ADD_FAILURE() << "the page change to the start screen did not end within 60 s";
  window->vgb_page_changing = false;  // what the start screen's arrival clears
}

OverviewPageFixture::~OverviewPageFixture() {
  // The forms go before the window they are linked to, and the picture store after it. The base
  // then closes the database.
  forms.reset();
  window.reset();
  store.reset();
}

overview::TOverviewPanel& OverviewPageFixture::Page() {
  return *overview::OverviewPage(*window);
}

Tfm1000& OverviewPageFixture::Frame() {
  return *window;
}

}  // namespace dovra::testing
