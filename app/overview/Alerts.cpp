/*
 * Rebuilds the table of alerts from the data modules' tables. proc_start_alerts clears old rows
 * and then runs its signals one after another inside Guarded, and each hands what it finds to
 * InsertAlert. Signals that change the calendar share its current row: TCalendarLinks::Find moves
 * to a row and EditCalendarRow then changes it. ShowAlertCount is a separate call that brings the
 * number of rows to the screen, and proc_whoami_signal shows a birthday message without writing an
 * alert.
 */
#include "app/overview/Alerts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/people/hv9200.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/system/CalendarRows.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::overview {

namespace vcl = platform::vcl;
using platform::TDateTime;

namespace {

TOverviewLog& LogSink() {
  // The sink starts out empty, and OverviewLog writes to std::cerr until SetOverviewLog fills it.
  static TOverviewLog sink;
  return sink;
}

// A table of a data module, opened when closed; a module not made raises.
dve::TDVETable& Opened(dve::TDVETable* table, const char* what) {
  // Inside a signal this exception ends in Guarded, which logs it and lets the next signal run.
  // Outside Guarded, as in ShowAlertCount, it goes on to the caller.
  if (!table) throw std::runtime_error(std::string("the table ") + what + " is not made");
  if (!table->Active()) table->Open();
  return *table;
}

dve::TDVETable& Alerts() {
  return Opened(dm9000 ? dm9000->tbhv_syst_alert : nullptr, "hv_syst_alert");
}
dve::TDVETable& Calendar() {
  return Opened(dm9600 ? dm9600->tbhv_plan_hist : nullptr, "hv_plan_hist");
}

}  // namespace

// One alert row as the signals write it; message and date-time set by the
// signal, the rest by its view.
void InsertAlert(TMainWindowServices& w, const TAlert& a) {
  dve::TDVETable& t = Alerts();
  t.Append();
  t.FieldByName(u"hv_syst_alert_view")->SetAsString(a.View);
  t.FieldByName(u"hv_syst_alert_view_text")->SetAsString(a.ViewText);
  t.FieldByName(u"hv_syst_alert_view_detail")->SetAsString(a.Detail);
  t.FieldByName(u"hv_syst_alert_view_id")->SetAsInteger(a.ViewId);
  t.FieldByName(u"hv_syst_alert_message")->SetAsString(a.Message);
  t.FieldByName(u"hv_syst_alert_datetime")->SetAsDateTime(a.DateTime);
  // The caption is stored next to the date, so the row keeps the wording of the moment it was
  // written.
  t.FieldByName(u"hv_syst_alert_datetime_text")->SetAsString(w.proc_global_datecaption(a.DateTime));
  t.FieldByName(u"hv_syst_alert_handled")->SetAsBoolean(false);
  t.FieldByName(u"hv_syst_alert_added_datetime")->SetAsDateTime(a.Added);
  t.Post();
}

namespace {

// The view ids of the view's alerts standing now.
std::unordered_set<int32_t> AlertIds(std::u16string_view view) {
  // The walk leaves the alert table's cursor at the end, so a caller must not count on its earlier
  // position.
  std::unordered_set<int32_t> ids;
  dve::TDVETable& t = Alerts();
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(u"hv_syst_alert_view")->AsString() == view)
      ids.insert(t.FieldByName(u"hv_syst_alert_view_id")->AsInteger());
  return ids;
}

void RunStatement(dve::TDVEQuery& q, const std::u16string& sql) {
  // One query component serves several statements in turn, so it is closed before its text is
  // replaced.
  q.Close();
  q.SetSQLText(sql);
  q.ExecSQL();
}

// The calendar rows by the id one of their link fields holds, read in one
// pass (the first row of an id counts): a signal positions the calendar on
// a row with Find.
class TCalendarLinks {
 public:
  // Must be built before a signal's own loop, because it walks the shared calendar cursor to the
  // end. After that a lookup costs one map access instead of a scan of the calendar.
  explicit TCalendarLinks(std::u16string_view field) {
    dve::TDVETable& plan = Calendar();
    for (plan.First(); !plan.Eof(); plan.Next()) {
      const platform::TField* link = plan.FieldByName(field);
      // try_emplace keeps the bookmark already there, so of two rows linked to 7 the first stays.
      // Rows with no link are left out and cannot be found under any id.
      if (!link->IsNull()) FRows.try_emplace(link->AsInteger(), plan.GetBookmark());
    }
  }
  // Positions the calendar on the row linked to the id; false when none is.
  bool Find(int32_t id) const {
    const auto at = FRows.find(id);
    // On a miss the calendar stays on whatever row it was at. Callers must test the result before
    // editing, or they would change another item's row.
    if (at == FRows.end()) return false;
    Calendar().GotoBookmark(at->second);
    return true;
  }

 private:
  std::unordered_map<int32_t, platform::TBookmark> FRows;
};

// The settings the signals read from hv_syst_master; a NULL is the
// default.
int32_t MasterInteger(std::u16string_view field, int32_t fallback) {
  dve::TDVETable& m = Opened(dm9000 ? dm9000->tbhv_syst_master : nullptr, "hv_syst_master");
  // Refresh picks up a setting changed since the table was opened; the first row is the one that
  // counts.
  m.Refresh();
  m.First();
  if (m.IsEmpty() || m.FieldByName(field)->IsNull()) return fallback;
  return m.FieldByName(field)->AsInteger();
}

void SetMasterInteger(std::u16string_view field, int32_t value) {
  dve::TDVETable& m = Opened(dm9000->tbhv_syst_master, "hv_syst_master");
  m.First();
  // With no settings row nothing is written; a row is not added here.
  if (m.IsEmpty()) return;
  m.Edit();
  m.FieldByName(field)->SetAsInteger(value);
  m.Post();
}

int32_t SignalDays(std::u16string_view field) {
  // A NULL gives 5 days, a stored -3 gives 0 and a stored 30 gives 10.
  return std::clamp(MasterInteger(field, 5), 0, 10);
}

// The owners who want no anniversary alerts; an id not in the owners'
// table wants them.
std::unordered_set<int32_t> OwnersWithoutAnniversaries() {
  std::unordered_set<int32_t> ids;
  dve::TDVETable& owners = Opened(dm9000->tbhv_syst_owner, "hv_syst_owner");
  for (owners.First(); !owners.Eof(); owners.Next())
    if (!owners.FieldByName(u"hv_syst_owner_anniyn")->AsBoolean())
      ids.insert(owners.FieldByName(u"hv_syst_owner_id")->AsInteger());
  return ids;
}

std::u16string ViewCaption(TMainWindowServices& w, std::u16string_view label) {
  return ops::Caption(w.Named(label));
}

// The anniversary signal: an alert on the day, after it when the program did
// not run on it, and from the info date on; each date reached rolls to the
// first one after today with its calendar row.
bool AnniversarySignal(TMainWindowServices& w) {
  const TDateTime now = platform::Now();
  // The whole part of a TDateTime is the day and the fraction the time. Dropping the fraction
  // makes 10:00 on 5 January equal to a date stored as 5 January, so the day itself already counts
  // as reached.
  const TDateTime today = std::floor(now);
  const int32_t days = SignalDays(u"hv_syst_master_peop_signal");
  dve::TDVETable& plan = Calendar();
  const TCalendarLinks links(u"hv_plan_hist_link_anni_id");
  const std::unordered_set<int32_t> quiet = OwnersWithoutAnniversaries();
  bool inserted = false;

  // This calendar row is rolled on outside the loop below and writes no alert. Dated 5 January
  // 2014 and seen on 5 January 2016, it passes 2015 and 2016 and stops at 2017, the first date
  // after today.
  if (links.Find(-99)) {
    const TDateTime at = plan.FieldByName(u"hv_plan_hist_datetime")->AsDateTime();
    if (!plan.FieldByName(u"hv_plan_hist_datetime")->IsNull() && today >= at) {
      TDateTime next = proc_anniversary(w, at);
      while (next <= today) next = proc_anniversary(w, next);
      EditCalendarRow(plan, {.At = next, .End = next, .Alert = next, .Registered = now});
    }
  }

  dve::TDVETable& anni = Opened(dm9200 ? dm9200->tbhv_peop_anni : nullptr, "hv_peop_anni");
  const std::u16string viewText = ViewCaption(w, u"lb_view_peop");
  for (anni.First(); !anni.Eof(); anni.Next()) {
    if (anni.FieldByName(u"hv_peop_anni_date")->IsNull()) continue;
    const int32_t id = anni.FieldByName(u"hv_peop_anni_id")->AsInteger();
    const std::u16string name = anni.FieldByName(u"hv_peop_anni_name")->AsString();
    // An owner who wants no alerts only loses the InsertAlert calls; the dates and the calendar
    // row still move on.
    const bool wants = !quiet.contains(anni.FieldByName(u"hv_peop_anni_owner_id")->AsInteger());
    // Holds what both possible alerts of this row have in common; each copy adds its own date and
    // message.
    const TAlert base{.View = u"peop",
                      .ViewText = viewText,
                      .Detail = u"anni",
                      .ViewId = anni.FieldByName(u"hv_peop_anni_hist_id")->AsInteger(),
                      .Added = now};
    const TDateTime date = anni.FieldByName(u"hv_peop_anni_date")->AsDateTime();
    if (today >= date) {
      // Every date not after today is reached; the alert is about the last.
      TDateTime last = date;
      // For 3 January 2014 seen on 5 January 2016, the loop ends with last at 3 January 2016 and
      // next at 3 January 2017. One alert is written for 2016 and none for the two earlier years.
      TDateTime next = proc_anniversary(w, date);
      while (next <= today) {
        last = next;
        next = proc_anniversary(w, next);
      }
      // The flag is read before it is reset below, so a mark set for the past date silences this
      // alert but not the one for the next date.
      if (!anni.FieldByName(u"hv_peop_anni_info_done")->AsBoolean() && wants) {
        TAlert a = base;
        a.DateTime = last;
        a.Message = today > last ? Msg1(w, 100001) + u" " + name + u" " + Msg2(w, 100001) + u" " +
                                       w.proc_global_datecaption(last) + u"."
                                 : Msg1(w, 100002) + u" " + name + u".";
        InsertAlert(w, a);
        inserted = true;
      }
      // The row moves on even when no alert was written. With 5 signal days, a next date of 3
      // January 2017 gets the info date 29 December 2016, and the cleared flag lets that notice
      // appear.
      anni.Edit();
      anni.FieldByName(u"hv_peop_anni_date")->SetAsDateTime(next);
      anni.FieldByName(u"hv_peop_anni_info_date")->SetAsDateTime(next - days);
      anni.FieldByName(u"hv_peop_anni_info_done")->SetAsBoolean(false);
      anni.Post();
      if (links.Find(id)) EditCalendarRow(plan, {.At = next, .End = next, .Alert = next - days, .Registered = now});
    }
    // Reads the fields again after a possible roll, so one row can give two alerts. A date of 10
    // January 2015 seen on 5 January 2016 gives one for the missed day, then rolls to 10 January
    // 2016 with info date 5 January, which is reached at once.
    if (anni.FieldByName(u"hv_peop_anni_info_date")->IsNull() ||
        anni.FieldByName(u"hv_peop_anni_info_done")->AsBoolean())
      continue;
    const TDateTime info = anni.FieldByName(u"hv_peop_anni_info_date")->AsDateTime();
    if (today < info) continue;
    if (links.Find(id)) EditCalendarRow(plan, {.Alert = info, .Registered = now});
    if (wants) {
      // Taken from the row and not from the variable above, which still holds the date from before
      // the roll.
      const TDateTime current = anni.FieldByName(u"hv_peop_anni_date")->AsDateTime();
      TAlert a = base;
      a.DateTime = current;
      a.Message =
          Msg1(w, 100003) + u" " + name + u" " + Msg2(w, 100003) + u" " + w.proc_global_datecaption(current) + u". ";
      InsertAlert(w, a);
      inserted = true;
    }
  }
  return inserted;
}

// The to-do signal: one alert per open to-do with its alert on.
bool TodoSignal(TMainWindowServices& w) {
  const TDateTime now = platform::Now();
  const TDateTime today = std::floor(now);
  dve::TDVETable& todo = Opened(dm9400 ? dm9400->tbhv_todo_hist : nullptr, "hv_todo_hist");
  const std::u16string viewText = ViewCaption(w, u"lb_view_todo");
  const TCalendarLinks links(u"hv_plan_hist_link_todo_id");
  // Usually empty, since the clean-up has just removed these rows, but a clean-up that was rolled
  // back leaves them standing. Ids are added as alerts are written, which keeps the second test
  // below from repeating the first.
  std::unordered_set<int32_t> alerted = AlertIds(u"todo");
  bool inserted = false;
  todo.DisableControls();
  {
    // Runs on a normal end and also when an exception leaves the loop for Guarded, so the controls
    // do not stay disabled.
    platform::TScopeExit enable([&] { todo.EnableControls(); });
    for (todo.First(); !todo.Eof(); todo.Next()) {
      if (!todo.FieldByName(u"hv_todo_hist_outstand")->AsBoolean() ||
          !todo.FieldByName(u"hv_todo_hist_alertyesno")->AsBoolean() ||
          todo.FieldByName(u"hv_todo_hist_alert_date")->IsNull())
        continue;
      const int32_t id = todo.FieldByName(u"hv_todo_hist_id")->AsInteger();
      const std::u16string desc = todo.FieldByName(u"hv_todo_hist_desc")->AsString();
      const TDateTime date = todo.FieldByName(u"hv_todo_hist_alert_date")->AsDateTime();
      const TAlert base{
          .View = u"todo", .ViewText = viewText, .Detail = u"hist", .ViewId = id, .DateTime = date, .Added = now};
      // The date is not moved on as an anniversary's is, so an overdue item gets its alert again
      // in each full run until it is closed, its alert is turned off or its date changes.
      if (today >= date) {
        TAlert a = base;
        a.Message = today > date ? Msg1(w, 100004) + u" " + desc + u" " + Msg2(w, 100004) + u" " +
                                       w.proc_global_datecaption(date) + u". "
                                 : Msg1(w, 100005) + u" " + desc + u" " + Msg2(w, 100005) + u". ";
        InsertAlert(w, a);
        alerted.insert(id);
        inserted = true;
        if (links.Find(id)) EditCalendarRow(Calendar(), {.Registered = now});
      }
      const platform::TField* info = todo.FieldByName(u"hv_todo_hist_alert_info_date");
      // With an alert date of 31 January and an info date of 26 January, 28 January passes only
      // this test and gives the advance notice. On 2 February both tests pass, but the id is
      // already in the set and one alert remains.
      if (!info->IsNull() && today >= info->AsDateTime()) {
        // The calendar row is updated even when the alert itself is held back as a duplicate.
        if (links.Find(id)) EditCalendarRow(Calendar(), {.Registered = now});
        if (!alerted.contains(id)) {
          TAlert a = base;
          a.Message =
              Msg1(w, 100006) + u" " + desc + u" " + Msg2(w, 100006) + u" " + w.proc_global_datecaption(date) + u". ";
          InsertAlert(w, a);
          alerted.insert(id);
          inserted = true;
        }
      }
    }
  }
  return inserted;
}

// The document signal: documents, not password entries, whose alert date
// has come.
bool DocumentSignal(TMainWindowServices& w) {
  const TDateTime now = platform::Now();
  const TDateTime today = std::floor(now);
  dve::TDVETable& docs = Opened(dm9300 ? dm9300->tbhv_docs_hist : nullptr, "hv_docs_hist");
  const std::u16string viewText = ViewCaption(w, u"lb_view_docs");
  bool inserted = false;
  for (docs.First(); !docs.Eof(); docs.Next()) {
    // All three conditions must hold: a date, the value D and the alert switched on.
    if (docs.FieldByName(u"hv_docs_hist_alert_date")->IsNull() ||
        docs.FieldByName(u"hv_docs_hist_docspass_info")->AsString() != u"D" ||
        !docs.FieldByName(u"hv_docs_hist_alertyesno")->AsBoolean())
      continue;
    const TDateTime date = docs.FieldByName(u"hv_docs_hist_alert_date")->AsDateTime();
    // There is no advance notice here; a document dated tomorrow waits for the next day's run.
    if (date > today) continue;
    const std::u16string subject = docs.FieldByName(u"hv_docs_hist_doctype")->AsString() + u" " +
                                   docs.FieldByName(u"hv_docs_hist_docdesc")->AsString();
    TAlert a{.View = u"docs",
             .ViewText = viewText,
             .Detail = u"hist",
             .ViewId = docs.FieldByName(u"hv_docs_hist_id")->AsInteger(),
             .DateTime = date,
             .Added = now};
    // A date in the past is named in the message, while one that falls today uses the shorter text
    // without a date.
    a.Message = today > date ? Msg1(w, 100021) + u" " + subject + u" " + Msg2(w, 100021) + u" " +
                                   w.proc_global_datecaption(date) + u"."
                             : Msg1(w, 100022) + u" " + subject + u".";
    InsertAlert(w, a);
    inserted = true;
  }
  return inserted;
}

// The lent-item signal: items due back within 7 days of now, or overdue.
void LentItemSignal(TMainWindowServices& w) {
  // Unlike the other date signals this one keeps the time of day. At 10:00 on 5 January, an item
  // due at midnight on 12 January is about 6.6 days off and gives an alert; one due on 13 January
  // is about 7.6 days off and does not.
  const TDateTime now = platform::Now();
  dve::TDVETable& books = Opened(dm9100 ? dm9100->tbhv_book_hist : nullptr, "hv_book_hist");
  for (books.First(); !books.Eof(); books.Next()) {
    const platform::TField* lend = books.FieldByName(u"hv_book_hist_lend");
    // Only a stored 0 passes, so a NULL is not taken for 0. An item without a return date is
    // skipped too.
    if (lend->IsNull() || lend->AsInteger() != 0 || books.FieldByName(u"hv_book_hist_lend_todate")->IsNull()) continue;
    const TDateTime due = books.FieldByName(u"hv_book_hist_lend_todate")->AsDateTime();
    const double g = due - now;
    if (g >= 7) continue;
    std::u16string view = books.FieldByName(u"hv_book_hist_disc")->AsString();
    // Whatever else the field holds, an empty value included, becomes book, so the label name
    // built below has one of three endings.
    if (view != u"disc" && view != u"film") view = u"book";
    TAlert a{.View = view,
             .ViewText = ViewCaption(w, u"lb_view_" + view),
             .Detail = u"hist",
             .ViewId = books.FieldByName(u"hv_book_hist_id")->AsInteger(),
             .DateTime = due,
             .Added = now};
    // Both cases open with the same text; only the second half changes once the return date has
    // passed.
    a.Message = Msg1(w, 100028) + u" '" + books.FieldByName(u"hv_book_hist_title")->AsString() + u"' " +
                Msg2(w, g < 0 ? 100029 : 100028) + u" " + w.proc_global_datecaption(due) + u".";
    InsertAlert(w, a);
  }
}

// The former product's database, "Brevane/brevane.adb" in the data home,
// whatever the letter case of its folder and file.
std::optional<std::u16string> FormerDatabase(TMainWindowServices& w) {
  namespace fs = std::filesystem;
  const std::u16string home = w.GetSpecialFolderPath(35);
  if (home.empty()) return std::nullopt;
  // Only the entry's name is put in lower case, so the wanted name must be passed in lower case
  // already. The error code makes a missing or unreadable folder look empty instead of raising.
  auto child = [](const fs::path& folder, std::u16string_view wanted) -> std::optional<fs::path> {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
      if (platform::LowerCaseWide(platform::Utf8ToUtf16(e.path().filename().string())) == wanted) return e.path();
    }
    return std::nullopt;
  };
  const std::optional<fs::path> folder = child(platform::Utf16ToUtf8(home), u"brevane");
  if (!folder) return std::nullopt;
  const std::optional<fs::path> file = child(*folder, u"brevane.adb");
  if (!file) return std::nullopt;
  return platform::Utf8ToUtf16(file->string());
}

// The former-product signal: an alert while its database is still there,
// for five days after the conversion.
void FormerProductSignal(TMainWindowServices& w) {
  const int32_t setting = MasterInteger(u"hv_syst_master_old_hvco_dovra", 0);
  // Zero turns the signal off, and the two exits below store it for good.
  if (setting <= 0) return;
  const TDateTime now = platform::Now();
  const TDateTime today = std::floor(now);
  const std::u16string digits = platform::IntToStr(setting);
  TDateTime converted = 0;
  // The number is read as year, month and day: 20160105 gives 5 January 2016. The length is tested
  // first so that each substr has its digits, and 20161301 fails because there is no month 13.
  const bool valid =
      digits.size() == 8 && platform::TryEncodeDate(std::stoi(platform::Utf16ToUtf8(digits.substr(0, 4))),
                                                    std::stoi(platform::Utf16ToUtf8(digits.substr(4, 2))),
                                                    std::stoi(platform::Utf16ToUtf8(digits.substr(6, 2))), converted);
  // Converted on 5 January, the alert appears up to 9 January; a run on 10 January or later stores
  // the zero.
  if (valid && today >= converted + 5) {
    SetMasterInteger(u"hv_syst_master_old_hvco_dovra", 0);
    return;
  }
  const std::optional<std::u16string> file = FormerDatabase(w);
  // Once the file is gone the setting is cleared, so later runs stop at the first test and no
  // longer search the folders.
  if (!file || !w.my_widefile_exist(*file)) {
    SetMasterInteger(u"hv_syst_master_old_hvco_dovra", 0);
    return;
  }
  // A setting that is no valid date has no day to show, so the alert carries the present moment.
  const TDateTime at = valid ? converted : now;
  InsertAlert(w, {.View = u"syst",
                  .ViewText = u"Dovra",
                  .Detail = u"syst",
                  .ViewId = 0,
                  .Message = Msg1(w, 100070),
                  .DateTime = at,
                  .Added = at});
}

// The medication signal, while the medication alarm runs.
void MedicationSignal(TMainWindowServices& w) {
  // A callback that was not set counts as an alarm that is not running.
  if (!w.MedicationAlarmRunning || !w.MedicationAlarmRunning()) return;
  const TDateTime now = platform::Now();
  InsertAlert(w, {.View = u"medc",
                  .ViewText = ViewCaption(w, u"lb_medc_main_desc"),
                  .Detail = u"hist",
                  .ViewId = 1,
                  .Message = TextByKey(w, u"lb_alert_medc_show", 1790, 0),
                  .DateTime = now,
                  .Added = now});
}

// The cloud signal: an active account whose e-mail address is not verified.
void CloudSignal(TMainWindowServices& w) {
  dve::TDVETable& cloud = Opened(dm9000->tbhv_syst_cloud, "hv_syst_cloud");
  // Only the first row is looked at, and an empty table means no account and no alert.
  cloud.First();
  if (cloud.IsEmpty() || !cloud.FieldByName(u"hv_syst_cloud_active")->AsBoolean() ||
      cloud.FieldByName(u"hv_syst_cloud_user_email_verified")->AsBoolean())
    return;
  const TDateTime now = platform::Now();
  InsertAlert(w, {.View = u"sclo",
                  .ViewText = u"Dovra Cloud",
                  .Detail = u"hist",
                  .ViewId = 1,
                  .Message = TextByKey(w, u"lb_cloudalert", 7000, 0),
                  .DateTime = now,
                  .Added = now});
}

// Runs one signal in one transaction (a rebuild over many rows would
// otherwise commit each post on its own); a failure rolls the signal back,
// is logged with its name and ends only that signal.
template <class F>
void Guarded(const char* name, F&& signal) {
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // When a transaction is already open, its owner keeps control: nothing is started, committed or
  // rolled back here, and whatever a failing signal wrote before it stopped is left for the owner
  // to decide.
  const bool own = !db.InTransaction();
  try {
    if (own) db.StartTransaction();
    signal();
    if (own) db.Commit();
  } catch (const std::exception& e) {
    // The second test is needed because the exception may come from StartTransaction itself, when
    // there is nothing to roll back.
    if (own && db.InTransaction()) db.Rollback();
    OverviewLog(std::string("alerts: the ") + name + " signal failed: " + e.what());
  } catch (...) {
    if (own && db.InTransaction()) db.Rollback();
    OverviewLog(std::string("alerts: the ") + name + " signal failed");
  }
}

// A module's list after its signal inserted alerts.
void Refresh(TMainWindowServices& w, const TMainWindowServices::TNotifySlot& slot) {
  // An unset slot means there is no list to bring up to date.
  if (slot) slot(&w);
}

}  // namespace

void SetOverviewLog(TOverviewLog log) {
  LogSink() = std::move(log);
}

void OverviewLog(const std::string& line) {
  // An empty function passed to SetOverviewLog brings the std::cerr output back.
  if (LogSink())
    LogSink()(line);
  else
    std::cerr << "dovra: " << line << '\n';
}

TDateTime proc_anniversary(TMainWindowServices& w, TDateTime vpd_date) {
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(vpd_date, year, month, day);
  // The time is set aside because the encoding works on the date alone; 10:00 this year stays
  // 10:00 next year.
  const TDateTime time = vpd_date - std::floor(vpd_date);
  TDateTime next = 0;
  // Fails for 29 February 2016, since 2017 has no such day. proc_daycheck is then asked for the
  // day to use in that month.
  if (!platform::TryEncodeDate(year + 1, month, day, next))
    next = platform::EncodeDate(
        year + 1, month,
        w.proc_daycheck(static_cast<uint16_t>(year + 1), static_cast<uint16_t>(month), static_cast<uint16_t>(day)));
  return next + time;
}

void proc_start_alerts(TMainWindowServices& w, const std::u16string& vps_type) {
  if (!dm9000) return;
  const bool self = vps_type == u"self";
  // "self" runs every signal, "medc" only the last two, and any other text does nothing.
  if (!self && vps_type != u"medc") return;
  // When the window is already busy, the status belongs to the caller and is left alone at both
  // ends.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  // Cleared first, so a failed count at the end leaves it false and not at the value of an earlier
  // run.
  State(w).vgb_alerts_present = false;

  // A full run keeps only the calendar's own alerts, as no signal here writes them again. The
  // short run removes just the two views that its signals rebuild.
  Guarded("clean-up", [&] {
    // The cloud alert goes in both modes, so that its signal leaves one.
    RunStatement(*dm9000->quhv_syst_alert_delete,
                 self ? u"delete from hv_syst_alert where hv_syst_alert_view <> 'plan'"
                      : u"delete from hv_syst_alert where hv_syst_alert_view = 'medc' or hv_syst_alert_view = 'sclo'");
    dve::TDVETable& alerts = Alerts();
    // The rows were deleted by SQL behind the table component, which would otherwise still show
    // them.
    alerts.Refresh();
    // A calendar alert whose row is gone.
    dve::TDVETable& plan = Calendar();
    for (alerts.First(); !alerts.Eof(); alerts.Next()) {
      if (alerts.FieldByName(u"hv_syst_alert_view")->AsString() != u"plan") continue;
      const int32_t id = alerts.FieldByName(u"hv_syst_alert_view_id")->AsInteger();
      if (plan.Locate(u"hv_plan_hist_id", platform::Variant(id), {})) continue;
      alerts.Edit();
      // The row is only marked here and deleted by one statement after the loop, so the walk does
      // not lose rows under its cursor.
      alerts.FieldByName(u"hv_syst_alert_view")->SetAsString(u"plxx");
      alerts.Post();
    }
    RunStatement(*dm9000->quhv_syst_alert_delete, u"delete from hv_syst_alert where hv_syst_alert_view = 'plxx'");
    alerts.Refresh();
  });

  if (self) {
    Guarded("anniversary", [&] {
      // The list is refreshed before Guarded commits, so an exception from the refresh takes the
      // signal's alerts back as well.
      if (AnniversarySignal(w)) Refresh(w, w.proc_peop_Open_Queries);
    });
    Guarded("to-do", [&] {
      if (TodoSignal(w)) Refresh(w, w.proc_todo_Open_Queries);
    });
    Guarded("document", [&] {
      if (DocumentSignal(w)) Refresh(w, w.proc_docs_Open_Queries);
    });
    Guarded("lent-item", [&] { LentItemSignal(w); });
    Guarded("former-product", [&] { FormerProductSignal(w); });
  }
  Guarded("medication", [&] { MedicationSignal(w); });
  Guarded("cloud", [&] { CloudSignal(w); });

  Guarded("count", [&] { State(w).vgb_alerts_present = !Alerts().IsEmpty(); });
  // Reached even when signals failed, because Guarded lets no exception out, so the busy status is
  // ended again.
  if (bracket) w.proc_status(0, u"G");
}

void ShowAlertCount(TMainWindowServices& w) {
  int32_t count = 0;
  if (dm9000) {
    dve::TDVETable& alerts = Alerts();
    // Brings in rows written or deleted outside this table component before they are counted.
    alerts.Refresh();
    count = alerts.RecordCount();
  }
  platform::TComponent* label = w.Named(u"lb_stat_total_alert");
  ops::SetCaption(label, platform::IntToStr(count));
  // The font is set only when the named component is a control. A count of zero sets the plain
  // style again after an earlier bold one.
  if (auto* control = ops::Control(label))
    control->Font().SetStyle(count > 0 ? vcl::TFontStyles{vcl::fsBold} : vcl::TFontStyles{0});
  ops::SetVisible(w.Named(u"bt_over_stat_alert"), count > 0);
  w.Update_Tile_Mess(&w);
}

void proc_whoami_signal(TMainWindowServices& w) {
  // The table is not opened here; while it is closed there is no message.
  if (!dm9000 || !dm9000->tbhv_syst_whoami->Active()) return;
  dve::TDVETable& whoami = *dm9000->tbhv_syst_whoami;
  whoami.First();
  if (whoami.IsEmpty() || whoami.FieldByName(u"hv_syst_whoami_birthdate")->IsNull()) return;
  int by = 0, bm = 0, bd = 0, ty = 0, tm = 0, td = 0;
  platform::DecodeDate(whoami.FieldByName(u"hv_syst_whoami_birthdate")->AsDateTime(), by, bm, bd);
  platform::DecodeDate(platform::Now(), ty, tm, td);
  // The year plays no part: a birth date of 5 January 1980 matches 5 January 2016.
  if (bm != tm || bd != td) return;
  const std::u16string first = platform::Trim(whoami.FieldByName(u"hv_syst_whoami_firstname")->AsString());
  const std::u16string text = Msg1(w, 100058);
  // With the first name Anna the message reads "[M100058] Anna, " followed by the text; without a
  // name the comma goes too. Trimming makes a name of spaces count as none.
  w.Hvco_Click(first.empty() ? u"[M100058] " + text : u"[M100058] " + first + u", " + text, vcl::mtInformation,
               vcl::mbOK, 99999);
}

}  // namespace dovra::overview
