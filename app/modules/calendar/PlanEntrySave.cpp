/*
 * Writes a TPlanEntry into the calendar tables, as a new appointment or as changes to an opened
 * one. Both public saves work out the texts and ids once inside the transaction and hand them to
 * the row writers. A stat id of -1 marks a rule and its dates as pending; their rows are written
 * first and the mark is then set to 0. ReadDates and Exec share one query object, so its rows must
 * be copied out before the next statement uses it. Afterwards the tables are reread, because SQL
 * has changed rows behind them.
 */
#include "app/modules/calendar/PlanEntrySave.h"

#include <cmath>
#include <vector>

#include "app/modules/calendar/PlanFormData.h"
#include "app/modules/calendar/PlanFormParts.h"
#include "app/system/CalendarRows.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {

namespace {

// The row's values every save writes alike.
struct TRowValues {
  std::u16string Desc, Info;
  int32_t TypeId = 1, OwnerId = 1;
};

// Can add rows, as an unknown type or owner is made here. It therefore belongs inside the
// transaction, or a failed save would leave them behind.
TRowValues Values(Tdm9600& dm, const TPlanEntry& e) {
  return {.Desc = StoredText(e.Desc),
          .Info = StoredText(e.Info),
          .TypeId = PlanTypeId(dm, e.Type),
          .OwnerId = PlanOwnerId(e.Owner)};
}

// The times of a row on that day, and the texts, type, owner, register
// time and a due alert.
TCalendarRow DayRow(const TPlanEntry& e, const TRowValues& v, platform::TDateTime day) {
  // Built on the day passed in and not on e.Date, since a series calls this once for each of its
  // dates. A From of 0.375 gives 09:00 on that day, and the alert is worked out from that start.
  const platform::TDateTime start = day + e.From;
  return {.Desc = v.Desc,
          .Info = v.Info,
          .At = start,
          .End = day + e.To,
          .Alert = PlanAlertOf(start, e.Alarm),
          .Original = start,
          .Registered = e.Registered,
          .TypeId = v.TypeId,
          .OwnerId = v.OwnerId,
          .AlertDone = false};
}

// A new appointment's row: "A", one of a series or not.
TCalendarRow NewRow(const TPlanEntry& e, const TRowValues& v, platform::TDateTime day) {
  // The "A" is the category PlanPeriodRows matches with kinds.Plan. Edits of existing rows use
  // DayRow directly.
  TCalendarRow row = DayRow(e, v, day);
  row.Category = u"A";
  row.Multi = false;
  return row;
}

// Date is the day the rule gave, Latest the day the appointment stands on now. Status 1 means
// moved and 2 deleted.
struct TSeriesDate {
  int32_t Id = 0;
  platform::TDateTime Date = 0, Latest = 0;
  int32_t Status = 0;
};

// Date rows in date order (the same day by id), read whole before any
// row changes, so that no edit moves a filtered cursor under the walk.
std::vector<TSeriesDate> ReadDates(Tdm9600& dm, const std::u16string& where) {
  // The condition goes into the SQL as it stands, so callers build it from fixed text and integers
  // only.
  dve::TDVEQuery& q = *dm.quhv_plan_multi_temp;
  q.Close();
  q.SetSQLText(
      u"select hv_plan_dates_id, hv_plan_dates_date, hv_plan_dates_date_latest, hv_plan_dates_status from "
      u"hv_plan_dates where " +
      where + u" order by hv_plan_dates_date, hv_plan_dates_id");
  q.Open();
  // Times are cut off both dates, which lets EditSeries compare days with ==: a stored 45000.375
  // is read as 45000.
  std::vector<TSeriesDate> dates;
  for (q.First(); !q.Eof(); q.Next())
    dates.push_back({.Id = q.FieldByName(u"hv_plan_dates_id")->AsInteger(),
                     .Date = std::floor(q.FieldByName(u"hv_plan_dates_date")->AsDateTime()),
                     .Latest = std::floor(q.FieldByName(u"hv_plan_dates_date_latest")->AsDateTime()),
                     .Status = q.FieldByName(u"hv_plan_dates_status")->AsInteger()});
  q.Close();
  return dates;
}

void Exec(Tdm9600& dm, const std::u16string& sql) {
  dve::TDVEQuery& q = *dm.quhv_plan_multi_temp;
  q.Close();
  q.SetSQLText(sql);
  q.ExecSQL();
}

// A table that is already open is not reread here, so callers that need current rows call Refresh
// themselves.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (!t.Active()) t.Open();
  return t;
}

// The pending rule's dates become series rows; the rule and its dates
// are saved. The last reference, or none without a pending date.
std::u16string WritePendingSeries(Tdm9600& dm, const TPlanEntry& e, const TRowValues& v,
                                  const TPlanSaveProgress& progress) {
  const std::vector<TSeriesDate> dates = ReadDates(dm, u"hv_plan_dates_stat_id = -1");
  // The empty reference is the sign for PlanSaveNew to write a single row instead.
  if (dates.empty()) return {};
  dve::TDVETable& multi = Opened(*dm.tbhv_plan_multi);
  // The rule may have been written through another dataset while this table was open; Refresh lets
  // Locate find it.
  multi.Refresh();
  const int32_t multiId = multi.Locate(u"hv_plan_multi_stat_id", platform::Variant(-1), 0)
                              ? multi.FieldByName(u"hv_plan_multi_id")->AsInteger()
                              : 0;
  dve::TDVETable& hist = Opened(*dm.tbhv_plan_hist);
  const int64_t n = static_cast<int64_t>(dates.size());
  std::u16string reference;
  // The dates come sorted, so the references are numbered in date order. With three dates the
  // third row's reference is returned.
  for (int64_t i = 0; i < n; ++i) {
    if (progress) progress(i + 1, n);
    const TSeriesDate& d = dates[static_cast<size_t>(i)];
    TCalendarRow row = NewRow(e, v, d.Date);
    // The rule's id and the date's id tie the row to its series; EditSeries later finds the row by
    // this pair.
    row.Multi = true;
    row.MultiId = multiId;
    row.DatesId = d.Id;
    reference = AppendNumberedCalendarRow(hist, *dm.tbhv_plan_reference, row);
  }
  // Must come last: the steps above find the rule and its dates by the -1 that is cleared here.
  Exec(dm,
       u"update hv_plan_dates set hv_plan_dates_stat_id = 0 where hv_plan_dates.hv_plan_dates_stat_id = -1;\n"
       u"update hv_plan_multi set hv_plan_multi_stat_id = 0 where hv_plan_multi.hv_plan_multi_stat_id = -1;");
  return reference;
}

// Goes with each edit of a row: DayRow sets AlertDone back to false, and alerts raised for the old
// time must not remain beside the new one.
void DeleteRaisedAlerts(Tdm9600& dm, int32_t histId) {
  dve::TDVEQuery& q = *dm.quhv_plan_alert_deletemodone;
  q.ParamByName(u"ditrecord")->SetAsInteger(histId);
  q.ExecSQL();
}

// Deletes by the ids the form opened and not by stat id, because the new series has already been
// written when this runs and must stay.
void ReplaceSeries(Tdm9600& dm, const TPlanOpened& opened) {
  if (opened.MultiId <= 0) {
    // A single appointment replaced by a series: the new rows take its place.
    dve::TDVEQuery& del = *dm.quhv_plan_hist_delete_A;
    del.ParamByName(u"param")->SetAsInteger(opened.HistId);
    del.ExecSQL();
    return;
  }
  dve::TDVEQuery& q = *dm.quhv_plan_multi_delete;
  q.Close();
  q.SetSQLText(
      u"delete from hv_plan_hist where hv_plan_hist.hv_plan_hist_multi_id = :multi;\n"
      u"delete from hv_plan_multi where hv_plan_multi.hv_plan_multi_id = :multi;\n"
      u"delete from hv_plan_dates where hv_plan_dates.hv_plan_dates_multi_id = :multi;");
  q.ParamByName(u"multi")->SetAsInteger(opened.MultiId);
  q.ExecSQL();
}

void EditSingle(Tdm9600& dm, const TPlanEntry& e, const TRowValues& v, const TPlanOpened& opened) {
  dve::TDVETable& hist = Opened(*dm.tbhv_plan_hist);
  hist.Refresh();
  // After the Refresh a row deleted elsewhere is no longer found. The exception then ends the
  // transaction, so types or owners made for this save go too.
  if (!hist.Locate(u"hv_plan_hist_id", platform::Variant(opened.HistId), 0))
    throw platform::Exception(u"The appointment " + platform::IntToStr(opened.HistId) + u" is gone.");
  EditCalendarRow(hist, DayRow(e, v, e.Date));
  DeleteRaisedAlerts(dm, opened.HistId);
}

int64_t EditSeries(Tdm9600& dm, const TPlanEntry& e, const TRowValues& v, const TPlanOpened& opened,
                   const TPlanSaveProgress& progress) {
  const std::vector<TSeriesDate> dates =
      ReadDates(dm, u"hv_plan_dates_multi_id = " + platform::IntToStr(opened.MultiId));
  dve::TDVETable& hist = Opened(*dm.tbhv_plan_hist);
  dve::TDVETable& dateRows = Opened(*dm.tbhv_plan_dates);
  hist.Refresh();
  dateRows.Refresh();
  // The opened appointment's day before the edit, cut to midnight like the dates read above.
  const platform::TDateTime t0 = std::floor(opened.LoadedStart);
  const int64_t n = static_cast<int64_t>(dates.size());
  int64_t skipped = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (progress) progress(i + 1, n);
    const TSeriesDate& d = dates[static_cast<size_t>(i)];
    // Deleted dates count in the progress but not as skipped.
    if (d.Status == 2) continue;
    if (!hist.Locate(u"hv_plan_hist_multi_id;hv_plan_hist_dates_id",
                     platform::Variant::VariantArray({platform::Variant(opened.MultiId), platform::Variant(d.Id)}),
                     {})) {
      ++skipped;
      continue;
    }
    const int32_t rowId = hist.FieldByName(u"hv_plan_hist_id")->AsInteger();
    // Only the opened row, and only while its date still stands on the loaded day, takes the
    // entry's date. For a series on 3, 10 and 17 March with the 10th opened and moved to the 12th,
    // the rows go to 3, 12 and 17.
    const platform::TDateTime day = d.Latest != t0 ? d.Latest : rowId == opened.HistId ? e.Date : d.Latest;
    EditCalendarRow(hist, DayRow(e, v, day));
    DeleteRaisedAlerts(dm, rowId);
    // Moving the 10th to the 12th stores the 12th with status 1. Moving it back later sets status
    // 1 again, but the day then equals d.Date and the status ends at 0.
    platform::TDateTime latest = d.Latest;
    int32_t status = d.Status;
    if (d.Latest == t0 && t0 != day) {
      latest = day;
      status = 1;
    }
    // Moved back onto its own date it is no longer marked moved.
    if (d.Date == latest && status == 1) status = 0;
    // Dates that did not move are not written, so a mere change of text leaves their date rows
    // untouched.
    if (latest != d.Latest || status != d.Status) {
      if (!dateRows.Locate(u"hv_plan_dates_id", platform::Variant(d.Id), 0)) continue;
      dateRows.Edit();
      dateRows.FieldByName(u"hv_plan_dates_date_latest")->SetAsDateTime(latest);
      dateRows.FieldByName(u"hv_plan_dates_status")->SetAsInteger(status);
      dateRows.Post();
    }
  }
  return skipped;
}

// A closed table stays closed.
void Reread(dve::TDVETable& t) {
  if (t.Active()) t.Refresh();
}

}  // namespace

int32_t PlanTypeId(Tdm9600& dm, const std::u16string& text) {
  return LookUpOrMake(*dm.tbhv_plan_type, {.Desc = u"hv_plan_type_desc", .Id = u"hv_plan_type_id"}, text);
}

int32_t PlanOwnerId(const std::u16string& text) {
  // Needs dm9000 to exist, as the owner table belongs to it.
  return LookUpOrMake(*dm9000->tbhv_syst_owner, kOwnerColumns, text);
}

std::u16string PlanSaveNew(Tdm9600& dm, const TPlanEntry& entry, const TPlanSaveProgress& progress) {
  std::u16string reference;
  PlanInTransaction(dm, [&] {
    const TRowValues v = Values(dm, entry);
    reference = WritePendingSeries(dm, entry, v, progress);
    // Leaves only the lambda, so the transaction still completes with the series rows.
    if (!reference.empty()) return;
    if (progress) progress(1, 1);
    dve::TDVETable& hist = Opened(*dm.tbhv_plan_hist);
    reference = AppendNumberedCalendarRow(hist, *dm.tbhv_plan_reference, NewRow(entry, v, entry.Date));
  });
  // These two were changed by plain SQL. The appointment rows went in through tbhv_plan_hist
  // itself, so it is not reread.
  Reread(*dm.tbhv_plan_dates);
  Reread(*dm.tbhv_plan_multi);
  return reference;
}

TPlanChangeResult PlanSaveChanges(Tdm9600& dm, const TPlanEntry& entry, const TPlanOpened& opened,
                                  const TPlanSaveProgress& progress) {
  TPlanChangeResult result;
  PlanInTransaction(dm, [&] {
    const TRowValues v = Values(dm, entry);
    // A pending rule takes precedence over what was opened, so even a single appointment becomes a
    // series here.
    if (PlanPendingCount(dm) > 0) {
      WritePendingSeries(dm, entry, v, progress);
      ReplaceSeries(dm, opened);
      result.Replaced = true;
    } else if (opened.MultiId <= 0) {
      if (progress) progress(1, 1);
      EditSingle(dm, entry, v, opened);
    } else {
      result.Skipped = EditSeries(dm, entry, v, opened, progress);
    }
  });
  Reread(*dm.tbhv_plan_hist);
  Reread(*dm.tbhv_plan_dates);
  Reread(*dm.tbhv_plan_multi);
  return result;
}

}  // namespace dovra
