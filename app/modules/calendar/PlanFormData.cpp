/*
 * Reads, counts and deletes appointment rows for the forms through the shared query and table
 * components of Tdm9600. The counts borrow one scratch query and leave it closed, while
 * PlanOpenFull leaves its own query open. Both deletes change the database inside
 * PlanInTransaction and reread the touched tables after it returns; when the work fails,
 * PlanRereadTables does the rereading and the error skips those later lines. PlanSeriesLines
 * borrows the dates table under its own filter and index and then puts both back.
 */
#include "app/modules/calendar/PlanFormData.h"

#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

// Takes any statement that names its single result mycount. The query is closed first because its
// text changes, and closed again so that no result set stays open.
int64_t Count(Tdm9600& dm, const std::u16string& sql) {
  dve::TDVEQuery& q = *dm.quhv_plan_multi_temp;
  q.Close();
  q.SetSQLText(sql);
  q.Open();
  const int64_t n = q.FieldByName(u"mycount")->AsInteger();
  q.Close();
  return n;
}

void Reread(dve::TDVETable& t) {
  // A closed table stays closed; it reads fresh rows when it is next opened.
  if (!t.Active()) return;
  // A row left half written by the failing step is dropped, not posted later.
  if (t.State() == platform::dsInsert || t.State() == platform::dsEdit) t.Cancel();
  t.Refresh();
}

}  // namespace

bool PlanOpenFull(Tdm9600& dm, int32_t histId, TPlanFullRow& row) {
  dve::TDVEQuery& q = *dm.quhv_plan_hist_full;
  q.Close();
  q.ParamByName(u"ActualRecord")->SetAsInteger(histId);
  q.Open();
  // Nothing is assigned before this test, so for a missing row the caller's record keeps what it
  // held.
  if (q.IsEmpty()) return false;
  const auto text = [&q](const char16_t* name) { return q.FieldByName(name)->AsString(); };
  const auto when = [&q](const char16_t* name) { return q.FieldByName(name)->AsDateTime(); };
  row.Id = q.FieldByName(u"ID")->AsInteger();
  row.Reference = text(u"Reference");
  row.Description = text(u"Description");
  row.MyInfo = text(u"MyInfo");
  row.Owner = text(u"Owner");
  row.MyType = text(u"MyType");
  row.MyDateTime = when(u"MyDateTime");
  row.MyDateOrgTime = when(u"MyDateOrgTime");
  row.MyDateEndTime = when(u"MyDateEndTime");
  row.MyDateAlertTime = when(u"MyDateAlertTime");
  row.Registered = when(u"Registered");
  row.MultiYesNo = q.FieldByName(u"MultiYesNo")->AsBoolean();
  // A null link becomes 0, and PlanDeleteDate touches the dates table only for an id above 0.
  row.MultiId = q.FieldByName(u"Multi_ID")->IsNull() ? 0 : q.FieldByName(u"Multi_ID")->AsInteger();
  row.DatesId = q.FieldByName(u"Dates_ID")->IsNull() ? 0 : q.FieldByName(u"Dates_ID")->AsInteger();
  return true;
}

int64_t PlanSeriesCount(Tdm9600& dm, int32_t multiId) {
  // The id is an integer of the database, never a typed text.
  return Count(dm,
               u"select count(hv_plan_dates.hv_plan_dates_multi_id) as mycount from hv_plan_dates where "
               u"hv_plan_dates.hv_plan_dates_multi_id = " +
                   platform::IntToStr(multiId));
}

int64_t PlanPendingCount(Tdm9600& dm) {
  return Count(dm,
               u"select count(hv_plan_dates.hv_plan_dates_stat_id) as mycount from hv_plan_dates where "
               u"hv_plan_dates.hv_plan_dates_stat_id = -1");
}

void PlanDiscardPending(Tdm9600& dm) {
  dm.quhv_plan_multi_temp_delete->ExecSQL();
}

void PlanRereadTables(Tdm9600& dm) {
  for (dve::TDVETable* t :
       {dm.tbhv_plan_hist, dm.tbhv_plan_dates, dm.tbhv_plan_multi, dm.tbhv_plan_reference, dm.tbhv_plan_type})
    Reread(*t);
  // The owners' table belongs to the other data module, so both pointers are tested before it is
  // used.
  if (dm9000 && dm9000->tbhv_syst_owner) Reread(*dm9000->tbhv_syst_owner);
}

void PlanDeleteDate(Tdm9600& dm, int32_t histId, int32_t datesId) {
  // The row's delete and the status change share one transaction, so an error in the second also
  // undoes the first.
  PlanInTransaction(dm, [&] {
    dve::TDVEQuery& del = *dm.quhv_plan_hist_delete_A;
    del.ParamByName(u"param")->SetAsInteger(histId);
    del.ExecSQL();
    if (datesId > 0) {
      dve::TDVETable& dates = *dm.tbhv_plan_dates;
      if (!dates.Active()) dates.Open();
      dates.Refresh();
      // A date row that is not found raises no error, and the calendar row's delete is still
      // committed.
      if (dates.Locate(u"hv_plan_dates_id", platform::Variant(datesId), 0)) {
        dates.Edit();
        dates.FieldByName(u"hv_plan_dates_status")->SetAsInteger(2);
        dates.Post();
      }
    }
  });
  // The delete ran as a statement of its own, past the table component, so an open calendar table
  // shows the row until it is read again.
  Reread(*dm.tbhv_plan_hist);
}

void PlanDeleteSeries(Tdm9600& dm, int32_t multiId) {
  PlanInTransaction(dm, [&] {
    dve::TDVEQuery& del = *dm.quhv_plan_hist_delete_A_multi;
    del.ParamByName(u"param")->SetAsInteger(multiId);
    del.ExecSQL();
  });
  Reread(*dm.tbhv_plan_hist);
  Reread(*dm.tbhv_plan_dates);
  Reread(*dm.tbhv_plan_multi);
}

std::vector<std::u16string> PlanSeriesLines(TMainWindowServices& w, Tdm9600& dm, int32_t multiId,
                                            const std::u16string& deleted, const std::u16string& moved) {
  std::vector<std::u16string> lines;
  const int64_t n = PlanSeriesCount(dm, multiId);
  lines.push_back(CountCaption(n, w.FormatSettings.ThousandSeparator) + u" " +
                  ops::Caption(w.Named(u"lb_plan_entry_more")));
  lines.push_back(kPlanHyphens);
  const auto day = [&w](platform::TDateTime d) {
    return w.proc_global_daycaption(d) + u", " + w.proc_global_datecaption(d);
  };
  dve::TDVETable& dates = *dm.tbhv_plan_dates;
  if (!dates.Active()) dates.Open();
  dates.SetIndexName(u"@hv_plan_dates_date");
  dates.SetFilter(u"hv_plan_dates_multi_id = " + platform::IntToStr(multiId));
  dates.SetFiltered(true);
  {
    // The guard runs at the end of this block and also when a read throws. Without it the next
    // user of the shared table would see the dates of this one series only.
    platform::TScopeExit back([&] {
      dates.SetFiltered(false);
      dates.SetFilter(u"");
      dates.SetIndexName(u"@hv_plan_dates_id");
    });
    for (dates.First(); !dates.Eof(); dates.Next()) {
      const platform::TDateTime on = dates.FieldByName(u"hv_plan_dates_date")->AsDateTime();
      std::u16string line = day(on);
      const int32_t status = dates.FieldByName(u"hv_plan_dates_status")->AsInteger();
      // Status 1 is a moved date, with its present day in hv_plan_dates_date_latest; 2 is the mark
      // that PlanDeleteDate sets. Other values show the plain date.
      if (status == 1)
        line += u" (" + moved + u": " + day(dates.FieldByName(u"hv_plan_dates_date_latest")->AsDateTime()) + u")";
      else if (status == 2)
        line += u" (" + deleted + u")";
      lines.push_back(line);
    }
  }
  return lines;
}

std::u16string PlanShownText(const std::u16string& text) {
  // A caption takes a single "&" as the mark of a shortcut key, so "Tea & Cake" becomes "Tea &&
  // Cake" to be shown with one.
  return platform::ReplaceAll(platform::Trim(text), u"&", u"&&");
}

}  // namespace dovra
