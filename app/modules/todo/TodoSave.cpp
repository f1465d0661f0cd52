#include "app/modules/todo/TodoSave.h"

#include <cmath>

#include "app/modules/todo/TodoRecord.h"
#include "app/system/CalendarRows.h"
#include "app/system/LookUpRows.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/db/DBError.h"

namespace dovra {

namespace {

constexpr TCounterColumns kTodoCounterColumns{.Letter = u"hv_todo_reference_char", .Number = u"hv_todo_reference_numb"};
constexpr TLookUpColumns kTypeColumns{.Desc = u"hv_todo_type_desc", .Id = u"hv_todo_type_id"};

// Gives a table ready for use: a null pointer throws, a closed table is opened, and one already
// open keeps its position and state.
dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the to-do items is not available");
  if (!t->Active()) t->Open();
  return *t;
}

// Skips null and closed tables, so callers can pass whatever the data modules hold without opening
// anything just to refresh it.
void Reread(dve::TDVETable* t) {
  if (!t || !t->Active()) return;
  // A row left half written by the failing step is dropped, not posted later.
  if (t->State() == platform::dsInsert || t->State() == platform::dsEdit) t->Cancel();
  t->Refresh();
}

// Runs a statement of one id parameter: closed, set, run, closed.
void RunWithId(dve::TDVEQuery* q, const char16_t* param, int32_t id) {
  if (!q) throw platform::EComponentError(u"A query of the to-do items is not available");
  q->Close();
  q->ParamByName(param)->SetAsInteger(id);
  q->ExecSQL();
  q->Close();
}

void DeleteTodoRows(Tdm9600& calendar, int32_t id) {
  RunWithId(calendar.quhv_plan_hist_delete_T, u"param", id);
  Reread(calendar.tbhv_plan_hist);
}

struct TLookUpIds {
  int32_t Type = 0, Owner = 0;
};

// Must be called inside the transaction, because a text not found yet is added as a new look-up
// row and that row has to vanish if the save fails later.
TLookUpIds LookUps(Tdm9400& dm, const TTodoEntry& e) {
  if (!dm9000) throw platform::EComponentError(u"The system's data module is not available");
  TLookUpIds ids;
  ids.Owner = LookUpOrMake(Opened(dm9000->tbhv_syst_owner), kOwnerColumns, e.Owner);
  ids.Type = LookUpOrMake(Opened(dm.tbhv_todo_type), kTypeColumns, e.Type);
  return ids;
}

TRecordAlertRow AlertRowOf(const TTodoEntry& s, const TLookUpIds& ids, int32_t id, const TTodoMoment& at) {
  return {.Desc = s.Desc,
          .Info = s.Info,
          .AlertDate = TodoAlertDay(s.AlertDate),
          .Registered = at.Now,
          .OwnerId = ids.Owner,
          .RecordId = id};
}

// Both saves start here, so the look-ups, the item row and the calendar row all work from the same
// normalised texts. The memo is copied unchanged.
TTodoEntry Stored(const TTodoEntry& e) {
  TTodoEntry s = e;
  s.Desc = StoredText(e.Desc);
  s.Info = StoredText(e.Info);
  s.Type = StoredText(e.Type);
  s.Owner = StoredText(e.Owner);
  s.AlertDate = TodoAlertDay(e.AlertDate);
  // A done item has no alert.
  if (!s.Open) s.Alert = false;
  return s;
}

}  // namespace

platform::TDateTime TodoAlertDay(platform::TDateTime date) {
  // Dates count days with the time as the fraction, so 45000.75 becomes 45000.
  return std::floor(date);
}

std::u16string TodoReference(dve::TDVETable& counters, const std::u16string& typeText) {
  if (!counters.Active()) counters.Open();
  return NextReference(counters, kTodoCounterColumns, typeText);
}

TSavedTodo TodoSaveNew(Tdm9400& dm, Tdm9600& calendar, const TTodoEntry& entry, const TTodoMoment& at) {
  TSavedTodo saved;
  TTodoEntry s = Stored(entry);
  s.Open = true;
  TodoInTransaction(dm, &calendar, [&] {
    // The ids and the reference come before Append, so a failure in them leaves no half-filled
    // item row.
    const TLookUpIds ids = LookUps(dm, s);
    saved.Reference = TodoReference(Opened(dm.tbhv_todo_reference), s.Type);
    dve::TDVETable& hist = Opened(dm.tbhv_todo_hist);
    hist.Append();
    hist.FieldByName(u"hv_todo_hist_reference")->SetAsString(saved.Reference);
    hist.FieldByName(u"hv_todo_hist_desc")->SetAsString(s.Desc);
    hist.FieldByName(u"hv_todo_hist_register_datetime")->SetAsDateTime(at.Now);
    hist.FieldByName(u"hv_todo_hist_type_id")->SetAsInteger(ids.Type);
    hist.FieldByName(u"hv_todo_hist_owner_id")->SetAsInteger(ids.Owner);
    hist.FieldByName(u"hv_todo_hist_info")->SetAsString(s.Info);
    hist.FieldByName(u"hv_todo_hist_alertyesno")->SetAsBoolean(s.Alert);
    hist.FieldByName(u"hv_todo_hist_alert_date")->SetAsDateTime(s.AlertDate);
    // The day the advance signal starts: an alert on day 45010 with 3 signal days gives 45007.
    hist.FieldByName(u"hv_todo_hist_alert_info_date")->SetAsDateTime(s.AlertDate - at.SignalDays);
    hist.FieldByName(u"hv_todo_hist_outstand")->SetAsBoolean(true);
    hist.FieldByName(u"hv_todo_hist_memo")->SetAsString(s.Memo);
    hist.Post();
    // The id is not set above, so it is read back from the posted row. The calendar row below
    // needs it as its link to the item.
    saved.Id = hist.FieldByName(u"hv_todo_hist_id")->AsInteger();
    if (s.Alert)
      AppendNumberedCalendarRow(Opened(calendar.tbhv_plan_hist), Opened(calendar.tbhv_plan_reference),
                                TodoAlertRow(AlertRowOf(s, ids, saved.Id, at), at.SignalDays));
  });
  return saved;
}

std::u16string TodoSaveModify(Tdm9400& dm, Tdm9600& calendar, int32_t id, const TTodoEntry& entry,
                              const TTodoMoment& at) {
  std::u16string reference;
  const TTodoEntry s = Stored(entry);
  TodoInTransaction(dm, &calendar, [&] {
    dve::TDVETable& items = Opened(dm.tbhv_todo_hist);
    // Refreshed first, so that Locate judges the stored rows and not an older picture of them.
    items.Refresh();
    if (!items.Locate(u"hv_todo_hist_id", platform::Variant(id), 0))
      throw platform::EDatabaseError(u"The to-do item to save is no longer stored");
    // Only read here: the update below has no parameter for the reference, so the item keeps it.
    reference = items.FieldByName(u"hv_todo_hist_reference")->AsWideString();
    const TLookUpIds ids = LookUps(dm, s);
    dve::TDVEQuery& update = *dm.quhv_todo_hist_update;
    update.Close();
    // By position, in the statement's order.
    update.Params()[0]->SetAsString(s.Desc);
    update.Params()[1]->SetAsString(s.Info);
    update.Params()[2]->SetAsInteger(ids.Owner);
    update.Params()[3]->SetAsDateTime(s.AlertDate);
    update.Params()[4]->SetAsDateTime(s.AlertDate - at.SignalDays);
    update.Params()[5]->SetAsBoolean(s.Alert);
    update.Params()[6]->SetAsBoolean(s.Open);
    update.Params()[7]->SetAsString(s.Memo);
    update.Params()[8]->SetAsDateTime(at.Now);
    update.Params()[9]->SetAsInteger(ids.Type);
    update.Params()[10]->SetAsInteger(id);
    update.ExecSQL();
    update.Close();
    // The statement changed the row without going through this table, so the table has to read it
    // again.
    Reread(dm.tbhv_todo_hist);

    // This also covers a done item, since Stored has already switched its alert off.
    if (!s.Alert) {
      DeleteTodoRows(calendar, id);
      return;
    }
    dve::TDVETable& plan = Opened(calendar.tbhv_plan_hist);
    const TCalendarRow row = TodoAlertRow(AlertRowOf(s, ids, id, at), at.SignalDays);
    // The query names the linked row, but the edit needs the table to stand on it. If either
    // lookup finds nothing, linked stays false and a new numbered row is appended.
    bool linked = false;
    if (const std::optional<TTodoCalendarRow> found = TodoCalendarRow(dm, id)) {
      plan.Refresh();
      linked = plan.Locate(u"hv_plan_hist_id", platform::Variant(found->Id), 0);
    }
    if (linked) {
      // The row's original date is the day it was made for.
      TCalendarRow changes = CalendarRowChanges(row);
      // Emptied so that moving the alert date leaves the stored original date as it was.
      changes.Original.reset();
      EditCalendarRow(plan, changes);
    } else {
      AppendNumberedCalendarRow(plan, Opened(calendar.tbhv_plan_reference), row);
    }
  });
  return reference;
}

std::u16string TodoDelete(Tdm9400& dm, Tdm9600& calendar, int32_t id) {
  dve::TDVETable& items = Opened(dm.tbhv_todo_hist);
  items.Refresh();
  if (!items.Locate(u"hv_todo_hist_id", platform::Variant(id), 0)) return {};
  // Taken before the delete, while the row can still be read.
  const std::u16string reference = items.FieldByName(u"hv_todo_hist_reference")->AsWideString();
  TodoInTransaction(dm, &calendar, [&] {
    RunWithId(dm.quhv_todo_hist_delete, u"ActualRecord", id);
    RunWithId(calendar.quhv_plan_hist_delete_T, u"param", id);
  });
  // Reached only after success. On an error the transaction rereads the tables itself and the
  // exception leaves the function.
  TodoRereadTables(dm, &calendar);
  return reference;
}

bool TodoClose(Tdm9400& dm, Tdm9600& calendar, int32_t id) {
  dve::TDVETable& items = Opened(dm.tbhv_todo_hist);
  items.Refresh();
  if (!items.Locate(u"hv_todo_hist_id", platform::Variant(id), 0)) return false;
  TodoInTransaction(dm, &calendar, [&] {
    RunWithId(dm.quhv_todo_hist_archive, u"ActualRecord", id);
    RunWithId(calendar.quhv_plan_hist_delete_T, u"param", id);
  });
  TodoRereadTables(dm, &calendar);
  return true;
}

bool TodoReopen(Tdm9400& dm, int32_t id) {
  dve::TDVETable& items = Opened(dm.tbhv_todo_hist);
  items.Refresh();
  if (!items.Locate(u"hv_todo_hist_id", platform::Variant(id), 0)) return false;
  // No calendar row is touched here, so null is passed and the calendar tables are not reread.
  TodoInTransaction(dm, nullptr, [&] { RunWithId(dm.quhv_todo_hist_open, u"ActualRecord", id); });
  TodoRereadTables(dm, nullptr);
  return true;
}

void TodoPurgeClosed(Tdm9400& dm, Tdm9600& calendar) {
  // Both queries are checked before the work starts, so a missing one is reported before anything
  // is deleted.
  if (!dm.quhv_todo_plan_delete_closed || !dm.quhv_todo_hist_delete_closed)
    throw platform::EComponentError(u"A query of the to-do items is not available");
  TodoInTransaction(dm, &calendar, [&] {
    // The rows first, while their items still say which are done.
    for (dve::TDVEQuery* q : {dm.quhv_todo_plan_delete_closed, dm.quhv_todo_hist_delete_closed}) {
      q->Close();
      q->ExecSQL();
      q->Close();
    }
  });
  TodoRereadTables(dm, &calendar);
}

void TodoRereadTables(Tdm9400& dm, Tdm9600* calendar) {
  for (dve::TDVETable* t : {dm.tbhv_todo_hist, dm.tbhv_todo_type, dm.tbhv_todo_reference}) Reread(t);
  if (calendar) {
    Reread(calendar->tbhv_plan_hist);
    Reread(calendar->tbhv_plan_reference);
  }
  if (dm9000) Reread(dm9000->tbhv_syst_owner);
}

void TodoInTransaction(Tdm9400& dm, Tdm9600* calendar, const std::function<void()>& work) {
  if (!dm9000 || !dm9000->DovraDataBase) throw platform::EComponentError(u"The user database is not open");
  // The reread is passed as the step after a rollback, so the tables do not go on showing rows
  // that were taken back.
  RunInTransaction(*dm9000->DovraDataBase, work, [&] { TodoRereadTables(dm, calendar); });
}

}  // namespace dovra
