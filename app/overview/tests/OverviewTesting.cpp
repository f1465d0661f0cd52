#include "app/overview/tests/OverviewTesting.h"

#include <filesystem>

#include "app/overview/Overview.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {

namespace fs = std::filesystem;
namespace vcl = platform::vcl;

namespace {

// The dvfixture database of the run, made on first use.
const std::string& FixtureFile() {
  static ScratchFolder folder;  // removed when the run ends
  static const std::string file = [] {
    const std::string out = folder.File("Fixture.adb");
    const ToolRun made = RunTool(DVFIXTURE_PATH, {DOVRA_TEST_MASTER, out, "--seed", "1", "--records", "200"});
    if (made.Code != 0) throw std::runtime_error("dvfixture failed: " + made.Err);
    return out;
  }();
  return file;
}

constexpr int32_t kMessageTags[] = {100001, 100002, 100003, 100004, 100005, 100006,
                                    100021, 100022, 100028, 100029, 100058, 100070};

}  // namespace

platform::TDateTime March2026(int day, int hour, int minute) {
  return platform::EncodeDate(2026, 3, day) + (hour * 60 + minute) / 1440.0;
}

std::u16string SqlDate(platform::TDateTime at) {
  return u"'" + platform::FormatDateTime(u"mm/dd/yyyy hh:nn:ss", at, platform::TFormatSettings{}) + u"'";
}

std::u16string SqlDay(platform::TDateTime at) {
  return u"'" + platform::FormatDateTime(u"mm/dd/yyyy", at, platform::TFormatSettings{}) + u"'";
}

OverviewFixture::OverviewFixture() {
  seams.clock.SetNow(March2026(1, 10));
  const std::string file = folder.File("Dovra.adb");
  fs::copy_file(FixtureFile(), file);
  data = std::make_unique<TDataModules>(file);
  window = std::make_unique<TRecordingWindow>();
  forms = std::make_unique<TLinkedForms>(*window);
  window->vgs_datadir = platform::Utf8ToUtf16((home.Data() / "Dovra").string()) + u"/";
  fs::create_directories(home.Data() / "Dovra");
  Exec(
      u"DELETE FROM hv_syst_multi WHERE hv_syst_multi_lang = 'EN' AND (hv_syst_multi_code = 'lb_msg1' OR "
      u"hv_syst_multi_code = 'lb_msg2')");
  for (int32_t tag : kMessageTags)
    for (int n : {1, 2})
      Exec(TextRow(u"EN", u"lb_msg" + platform::IntToStr(n), tag,
                   u"m" + platform::IntToStr(n) + u"." + platform::IntToStr(tag)));
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->vgb_texts_active = true;
  window->proc_load_multi_language(u"EN");
  for (int32_t tag = 101; tag <= 112; ++tag)
    window->vga_months[static_cast<size_t>(tag - 101)] =
        window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
  // What the frame designs and the overview writes or reads.
  for (const char16_t* name : {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
                               u"lb_stat_total_history", u"lb_stat_total_imag"})
    Ensure<vcl::TLabel>(*window, name).SetCaption(u"0");
  for (const auto& [name, caption] :
       std::vector<std::pair<const char16_t*, const char16_t*>>{{u"lb_view_peop", u"People"},
                                                                {u"lb_view_todo", u"To-do"},
                                                                {u"lb_view_docs", u"Documents"},
                                                                {u"lb_view_book", u"Books"},
                                                                {u"lb_view_disc", u"Music"},
                                                                {u"lb_view_film", u"Films"},
                                                                {u"lb_view_plan", u"Calendar"},
                                                                {u"lb_medc_main_desc", u"Medication"}})
    Ensure<vcl::TLabel>(*window, name).SetCaption(caption);
  overview::InstallOverview(*window);
}

OverviewFixture::~OverviewFixture() {
  forms.reset();
  window.reset();
  data.reset();
}

void OverviewFixture::Exec(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

OverviewFixture::TValue OverviewFixture::Value(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.Open();
  if (q.IsEmpty() || q.Fields(0)->IsNull()) return {};
  const platform::TField& f = *q.Fields(0);
  const bool dated = f.DataType() == platform::ftDateTime || f.DataType() == platform::ftDate;
  return {.Null = false, .Integer = dated ? 0 : f.AsInteger(), .DateTime = dated ? f.AsDateTime() : 0};
}

std::vector<TAlertRow> OverviewFixture::AlertRows(const std::string& view) {
  std::vector<TAlertRow> rows;
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(u"SELECT * FROM hv_syst_alert");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    TAlertRow r{.View = Utf8(q.FieldByName(u"hv_syst_alert_view")->AsString()),
                .Id = q.FieldByName(u"hv_syst_alert_view_id")->AsInteger(),
                .Text = Utf8(q.FieldByName(u"hv_syst_alert_message")->AsString()),
                .At = q.FieldByName(u"hv_syst_alert_datetime")->AsDateTime(),
                .Added = q.FieldByName(u"hv_syst_alert_added_datetime")->AsDateTime()};
    if (view.empty() || r.View == view) rows.push_back(r);
  }
  return rows;
}

std::vector<TAlertRow> OverviewFixture::AlertsOf(const std::string& view, int32_t id) {
  std::vector<TAlertRow> rows;
  for (const TAlertRow& r : AlertRows(view))
    if (r.Id == id) rows.push_back(r);
  return rows;
}

}  // namespace dovra::testing
