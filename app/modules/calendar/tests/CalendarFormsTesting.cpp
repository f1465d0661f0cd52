#include "app/modules/calendar/tests/CalendarFormsTesting.h"

#include <cmath>

#include "app/system/ComponentOps.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {

platform::TDateTime At2016(int m, int d, int h, int n) {
  return platform::EncodeDate(2016, m, d) + platform::EncodeTime(h, n, 0, 0);
}

PlanFormsFixture::PlanFormsFixture() {
  Make(false);
}

PlanFormsFixture::PlanFormsFixture(TInstalled) {
  Make(true);
}

void PlanFormsFixture::Make(bool installed) {
  seams.clock.SetNow(At2016(1, 5, 10));
  window->vgd_today = At2016(1, 5, 10);
  forms.MessageWindow();
  window->vgb_validate_clicks = true;
  // The main window's captions the forms read.
  for (const char16_t* name :
       {u"mm_view_plan",        u"mm_plan_deta_new",    u"mm_plan_deta_mod",  u"mm_plan_deta_del",
        u"mm_plan_deta_view",   u"mm_plan_deta_export", u"lb_plan_entry_one", u"lb_plan_entry_more",
        u"lb_plan_entry_null",  u"lb_vcal_out",         u"lb_vcal_in",        u"bts_comp_copy",
        u"tb_report",           u"lb_comp_copy_text",   u"lb_hintsave",       u"tb_export",
        u"lb_plan_data_export", u"lb_view_acti",        u"mm_peop_anni",      u"lb_view_docs",
        u"lb_view_todo"})
    if (!window->FindComponent(name)) vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
  // The help tiles' word, which the frame's side menu carries.
  vcl::Make<vcl::TLabel>(u"asp_10015b", window.get(),
                         {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
  Health = AddType(u"Health");
  Anna = AddOwner(u"Anna");
  Dentist = AddRow({.Catg = u"A",
                    .At = At2016(1, 5, 9, 30),
                    .End = At2016(1, 5, 10, 30),
                    .Desc = u"Dentist",
                    .Info = u"Room 4",
                    .TypeId = Health,
                    .OwnerId = Anna});
  dve::TDVETable& hist = *dm->tbhv_plan_hist;
  hist.Edit();
  hist.FieldByName(u"hv_plan_hist_reference")->SetAsString(u"A-00000012");
  hist.FieldByName(u"hv_plan_hist_alert_datetime")->SetAsDateTime(At2016(1, 5, 9, 15));
  hist.Post();
  system->tbhv_syst_master->Open();
  window->SetBounds(0, 0, 1190, 670);
  if (installed) {
    plan = &InstallPlanPanel(*window, *dm);
  } else {
    panel = std::make_unique<TPlanPanel>(*window, *window, *dm);
    plan = panel.get();
    TPlanPanel* p = plan;
    window->pc_planChange = [p](platform::TObject* s) { p->pc_planChange(s); };
    window->proc_plan_data_exec_query = [p](platform::TObject* s) { p->proc_plan_data_exec_query(s); };
  }
  window->proc_search_all_multi_text(1000, 0, window.get());
  window->proc_search_all_multi_text(1000, 1, window.get());
  plan->proc_plan_Open_Queries(nullptr);
  window->Show();
  plan->lb_view_planClick(nullptr);
  plan->ShowDate(At2016(1, 5), 3);
}

PlanFormsFixture::~PlanFormsFixture() {
  window->pc_planChange = nullptr;
  window->proc_plan_data_exec_query = nullptr;
  panel.reset();
}

int32_t PlanFormsFixture::AddSeries(const std::vector<platform::TDateTime>& starts, double hours,
                                    const std::u16string& desc, std::vector<int32_t>* rows) {
  dve::TDVETable& multi = *dm->tbhv_plan_multi;
  multi.Append();
  multi.FieldByName(u"hv_plan_multi_stat_id")->SetAsInteger(0);
  multi.FieldByName(u"hv_plan_multi_2_DWMY")->SetAsInteger(1);
  multi.FieldByName(u"hv_plan_multi_3_start_date")->SetAsDateTime(starts.front());
  multi.Post();
  const int32_t id = multi.FieldByName(u"hv_plan_multi_id")->AsInteger();
  dve::TDVETable& dates = *dm->tbhv_plan_dates;
  dve::TDVETable& hist = *dm->tbhv_plan_hist;
  for (platform::TDateTime start : starts) {
    dates.Append();
    dates.FieldByName(u"hv_plan_dates_stat_id")->SetAsInteger(0);
    dates.FieldByName(u"hv_plan_dates_multi_id")->SetAsInteger(id);
    dates.FieldByName(u"hv_plan_dates_date")->SetAsDateTime(std::floor(start));
    dates.FieldByName(u"hv_plan_dates_date_latest")->SetAsDateTime(std::floor(start));
    dates.FieldByName(u"hv_plan_dates_status")->SetAsInteger(0);
    dates.Post();
    const int32_t dateId = dates.FieldByName(u"hv_plan_dates_id")->AsInteger();
    const int32_t row = AddRow({.Catg = u"A",
                                .At = start,
                                .End = start + hours / 24.0,
                                .Desc = desc,
                                .Info = u"-",
                                .TypeId = Health,
                                .OwnerId = Anna});
    hist.Edit();
    hist.FieldByName(u"hv_plan_hist_multi_yesno")->SetAsBoolean(true);
    hist.FieldByName(u"hv_plan_hist_multi_id")->SetAsInteger(id);
    hist.FieldByName(u"hv_plan_hist_dates_id")->SetAsInteger(dateId);
    hist.Post();
    if (rows) rows->push_back(row);
  }
  return id;
}

void PlanFormsFixture::Select(int32_t histId) {
  dm->tbhv_plan_hist->Refresh();
  ASSERT_TRUE(dm->tbhv_plan_hist->Locate(u"hv_plan_hist_id", platform::Variant(histId), 0));
}

void PlanFormsFixture::Answer(const char16_t* button) {
  seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
    boxes.push_back(ops::Caption(f.FindComponent(u"lb_form2_caption")) + ops::Caption(f.FindComponent(u"lb_text")));
    vcl::Testing::Click(f, button);
  });
}

std::u16string PlanFormsFixture::Main(const char16_t* name) {
  return ops::Caption(window->FindComponent(name));
}

int32_t PlanFormsFixture::Count(const std::u16string& from) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(u"SELECT COUNT(*) AS n FROM " + from);
  q.Open();
  return q.Fields(0)->AsInteger();
}

}  // namespace dovra::testing
