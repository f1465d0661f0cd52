/*
 * Empties chosen modules of the open user database. Each module is a list of DELETE statements
 * built by the small functions at the top; many tables are shared, so most statements carry a
 * filter that spares the other modules' rows. DeleteModuleRows runs the lists in one transaction,
 * cut into key ranges so that progress can be told. EmptyModules puts this in its order: backup,
 * rows, reminders and pictures, look-up clean-up, compaction. What follows the commit cannot be
 * rolled back with the rows.
 */
#include "app/maintenance/EmptyModules.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/maintenance/CleanRefs.h"
#include "container/CFSDirectory.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// Has no WHERE, which is how ExecuteInBatches knows that the table can be emptied in one step.
std::u16string DeleteAll(const std::u16string& table) {
  return u"DELETE FROM " + table;
}

// ExecuteInBatches cuts the statement at " WHERE " and adds its range with AND, so keep this
// spelling and a single condition. The value is put between the quotes as it stands and must
// contain none.
std::u16string DeleteWhere(const std::u16string& table, const std::u16string& field, const std::u16string& value) {
  return u"DELETE FROM " + table + u" WHERE " + field + u" = '" + value + u"'";
}

// A table's rows of one module: its own filter field.
std::u16string DeleteOf(const std::u16string& table, const std::u16string& suffix, const std::u16string& value) {
  // For hv_book_lend, "_disc" and "film" this gives DELETE FROM hv_book_lend WHERE
  // hv_book_lend_disc = 'film'.
  return DeleteWhere(table, table + suffix, value);
}

std::u16string Alerts(const std::u16string& view) {
  return DeleteWhere(u"hv_syst_alert", u"hv_syst_alert_view", view);
}
std::u16string Ratings(const std::u16string& link) {
  return DeleteWhere(u"hv_syst_like", u"hv_syst_like_link", link);
}
// hv_plan_hist holds entries of several modules, told apart by a letter: people, tasks, documents,
// passwords and the plan itself each delete just their own.
std::u16string Calendar(const std::u16string& category) {
  return DeleteWhere(u"hv_plan_hist", u"hv_plan_hist_catg", category);
}

// Book, disc and film live in the same hv_book tables, and the "_disc" field of each tells whose
// row it is. The list has 15 statements, and their order is the numbering that progress reports.
std::vector<std::u16string> Media(const std::u16string& m) {
  std::vector<std::u16string> s;
  for (const char16_t* t : {u"author", u"bookform", u"content", u"lend", u"hist"})
    s.push_back(DeleteOf(u"hv_book_" + std::u16string(t), u"_disc", m));
  // The three share their import staging: any of them empties it.
  s.push_back(DeleteAll(u"hv_book_import"));
  for (const char16_t* t : {u"issn", u"label", u"publisher", u"whereis", u"reference", u"series"})
    s.push_back(DeleteOf(u"hv_book_" + std::u16string(t), u"_disc", m));
  // This table's filter field ends in "_discfilm", so DeleteOf with the common suffix would not
  // fit.
  s.push_back(DeleteWhere(u"hv_book_sync", u"hv_book_sync_discfilm", m));
  s.push_back(Alerts(m));
  s.push_back(Ratings(m));
  return s;
}

// Documents and passwords share the hv_docs tables. Rows and calendar entries are told apart by
// the letter in kind, alerts by the view's name, hence the two parameters.
std::vector<std::u16string> Papers(const std::u16string& kind, const std::u16string& view) {
  std::vector<std::u16string> s;
  for (const char16_t* t : {u"type", u"inst", u"catg", u"hist", u"reference"})
    s.push_back(DeleteOf(u"hv_docs_" + std::u16string(t), u"_docspass_info", kind));
  s.push_back(Calendar(kind));
  s.push_back(Alerts(view));
  return s;
}

// The four collections share the hv_comp tables, filtered by a field such as
// hv_comp_hist_compwinepost.
std::vector<std::u16string> Collection(const std::u16string& m) {
  std::vector<std::u16string> s;
  for (const char16_t* t : {u"catg", u"class", u"extern", u"hist", u"location", u"move", u"reference", u"type"})
    s.push_back(DeleteOf(u"hv_comp_" + std::u16string(t), u"_compwinepost", m));
  s.push_back(Ratings(m));
  return s;
}

std::vector<std::u16string> All(std::initializer_list<const char16_t*> tables) {
  std::vector<std::u16string> s;
  for (const char16_t* t : tables) s.push_back(DeleteAll(t));
  return s;
}

// Appends statements to a list in the order given, so a module can mix whole-table and filtered
// deletions in one expression.
template <typename... T>
std::vector<std::u16string> Then(std::vector<std::u16string> s, T... more) {
  (s.push_back(more), ...);
  return s;
}

// Joins by name the database that db stands for, so the deletion falls within the transaction its
// caller has open there.
void Execute(dve::TDVEDatabase& db, const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName(db.DatabaseName());
  q.SQL().Add(sql);
  q.ExecSQL();
}

// A DELETE of some of a table's rows in ranges of its key, each about
// batchRows of them, with step told before each: a module's main table
// takes seconds at once. A table's whole emptying is one step (the
// engine empties it without a row walk).
void ExecuteInBatches(dve::TDVEDatabase& db, const std::u16string& sql, size_t batchRows,
                      const std::function<void()>& step) {
  constexpr std::u16string_view kDelete = u"DELETE FROM ";
  const size_t where = sql.find(u" WHERE ");
  // A batchRows of 0 switches the splitting off: each statement then runs whole, with one step.
  if (!sql.starts_with(kDelete) || where == std::u16string::npos || batchRows == 0) {
    step();
    Execute(db, sql);
    return;
  }
  // The table's name is what stands between the two keywords, and its key is that name with "_id":
  // hv_book_hist gives hv_book_hist_id.
  const std::u16string table = sql.substr(kDelete.size(), where - kDelete.size());
  const std::u16string key = table + u"_id";
  bool keyed = false;
  {
    // Reference tables have their letter and no key: one step.
    dve::TDVETable t(nullptr);
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(table);
    t.Open();
    keyed = t.FindField(key) != nullptr;
  }
  int64_t rows = 0, first = 0, last = 0;
  if (keyed) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName(db.DatabaseName());
    // Counted with the statement's own condition, so that the ranges cover this module's rows and
    // not the whole table.
    q.SQL().Add(u"SELECT COUNT(*), MIN(" + key + u"), MAX(" + key + u") FROM " + table + sql.substr(where));
    q.Open();
    // MIN is null when no row matches or when the matching rows have no key. Rows then stays 0,
    // and the plain statement below does the work.
    if (!q.Eof() && !q.Fields(1)->IsNull()) {
      rows = q.Fields(0)->AsLargeInt();
      first = q.Fields(1)->AsLargeInt();
      last = q.Fields(2)->AsLargeInt();
    }
    q.Close();
  }
  // Also the way out for a table without a key, whose count was left at 0.
  if (rows <= static_cast<int64_t>(batchRows)) {
    step();
    Execute(db, sql);
    return;
  }
  // Keys spread evenly over their span give about batchRows a range.
  const int64_t span = last - first + 1;
  // With keys 1 to 10000, 5000 matching rows and batches of 500, the width is 10000 * 500 / 5000 =
  // 1000, so ten ranges of about 500 rows. Bunched keys make some ranges fuller and others empty.
  // The least width of 1 keeps the loop moving.
  const int64_t width = std::max<int64_t>(1, span * static_cast<int64_t>(batchRows) / rows);
  // Each range includes its start and excludes its end, so neighbours share no key and leave none
  // out. The last may reach beyond the highest key, which does no harm.
  for (int64_t from = first; from <= last; from += width) {
    step();
    Execute(db, sql + u" AND " + key + u" >= " + platform::Utf8ToUtf16(std::to_string(from)) + u" AND " + key + u" < " +
                    platform::Utf8ToUtf16(std::to_string(from + width)));
  }
  // Rows whose key is null are outside every range.
  Execute(db, sql + u" AND " + key + u" IS NULL");
}

// The settings row edited by set (opened, first row, posted).
void EditSettings(dve::TDVEDatabase& db, const std::function<void(dve::TDVETable&)>& set) {
  dve::TDVETable t(nullptr);
  t.SetDatabaseName(db.DatabaseName());
  t.SetTableName(u"hv_syst_master");
  t.Open();
  t.First();
  // A database without a settings row is left as it is, without an error.
  if (t.Eof()) return;
  t.Edit();
  set(t);
  t.Post();
}

void StoreDate(dve::TDVEDatabase& db, const char16_t* field, platform::TDateTime now) {
  EditSettings(db, [&](dve::TDVETable& t) { t.FieldByName(field)->SetAsDateTime(now); });
}

}  // namespace

// Callers choose modules by their position in this list, and progress reports the same positions,
// so inserting or moving an entry changes what an index means. A null in one of the last three
// places means that the module has nothing of that sort, and the step is skipped.
const std::vector<TModuleToEmpty>& ModulesToEmpty() {
  static const std::vector<TModuleToEmpty> modules = {
      {u"CxBook", u"book", Media(u"book"), u"hv_syst_master_last_order_book", u"book", u"book"},
      {u"Cxdisc", u"disc", Media(u"disc"), u"hv_syst_master_last_order_disc", u"book", u"disc"},
      {u"Cxfilm", u"film", Media(u"film"), u"hv_syst_master_last_order_film", u"book", u"film"},
      {u"Cxpeop", u"peop",
       Then(All({u"hv_peop_anni", u"hv_peop_catg", u"hv_peop_child", u"hv_peop_social", u"hv_peop_hist",
                 u"hv_peop_import", u"hv_peop_phone", u"hv_peop_reference", u"hv_peop_wema"}),
            Calendar(u"P"), Alerts(u"peop")),
       u"hv_syst_master_last_order_peop", u"peop", u"peop"},
      {u"cximag", u"imag",
       All({u"hv_imag_album_directory", u"hv_imag_album_event", u"hv_imag_album_peopl", u"hv_imag_album_place",
            u"hv_imag_album_year", u"hv_imag_album_yearmonth", u"hv_imag_directory", u"hv_imag_group", u"hv_imag_hist",
            u"hv_imag_main", u"hv_imag_type"}),
       nullptr, u"imag", u"imag"},
      {u"Cxdocs", u"D", Papers(u"D", u"docs"), u"hv_syst_master_last_order_docs", u"docs", nullptr},
      {u"Cxpass", u"Q", Papers(u"Q", u"pass"), u"hv_syst_master_last_order_pass", u"docs", nullptr},
      {u"Cxtodo", u"todo",
       Then(All({u"hv_todo_hist", u"hv_todo_reference", u"hv_todo_type"}), Calendar(u"T"), Alerts(u"todo")),
       u"hv_syst_master_last_order_todo", u"todo", nullptr},
      {u"Cxmedc", u"medc",
       Then(All({u"hv_medc_desc", u"hv_medc_doctor", u"hv_medc_drtype", u"hv_medc_format", u"hv_medc_hist",
                 u"hv_medc_illness", u"hv_medc_official", u"hv_medc_pharma", u"hv_medc_recept", u"hv_medc_reference",
                 u"hv_medc_supplier", u"hv_medc_usage"}),
            Ratings(u"medc")),
       u"hv_syst_master_last_order_medc", u"medc", nullptr},
      {u"Cxbank", u"bank",
       All({u"hv_bank_1acc_show", u"hv_bank_acct", u"hv_bank_action", u"hv_bank_acts_show", u"hv_bank_balance",
            u"hv_bank_catg", u"hv_bank_cheque", u"hv_bank_hist", u"hv_bank_import", u"hv_bank_inst", u"hv_bank_party",
            u"hv_bank_reference", u"hv_bank_repo_5200", u"hv_bank_repo_5300", u"hv_bank_repo_5400", u"hv_bank_stathist",
            u"hv_bank_type"}),
       u"hv_syst_master_last_order_bank", nullptr, nullptr},
      {u"Cxplan", u"plan",
       Then(std::vector<std::u16string>{Calendar(u"A")}, DeleteAll(u"hv_plan_reference"),
            DeleteAll(u"hv_plan_repo_6000"), DeleteAll(u"hv_plan_type"), DeleteAll(u"hv_plan_dates"),
            DeleteAll(u"hv_plan_multi"), Alerts(u"plan")),
       u"hv_syst_master_last_order_plan", u"plan", nullptr},
      {u"Cxcomp", u"comp", Collection(u"comp"), u"hv_syst_master_last_order_comp", nullptr, u"comp"},
      {u"Cxwine", u"wine", Collection(u"wine"), u"hv_syst_master_last_order_wine", nullptr, u"wine"},
      {u"Cxpost", u"post", Collection(u"post"), u"hv_syst_master_last_order_post", nullptr, u"post"},
      {u"cxfree", u"free", Collection(u"free"), u"hv_syst_master_last_order_free", nullptr, u"free"},
  };
  return modules;
}

// Written back when the medc module is emptied. SettingDefaults holds the same five values for a
// new database.
const std::vector<TIntakeTime>& DefaultIntakeTimes() {
  static const std::vector<TIntakeTime> times = {{u"hv_syst_master_medc_early_time", 600},
                                                 {u"hv_syst_master_medc_morning_time", 900},
                                                 {u"hv_syst_master_medc_noon_time", 1300},
                                                 {u"hv_syst_master_medc_evening_time", 1800},
                                                 {u"hv_syst_master_medc_late_time", 2200}};
  return times;
}

void DeleteModuleRows(dve::TDVEDatabase& db, const std::vector<size_t>& chosen,
                      const std::function<void(size_t module, size_t statement)>& progress, size_t batchRows) {
  const std::vector<TModuleToEmpty>& modules = ModulesToEmpty();
  // Within a caller's transaction the deletions join it, and both commit and rollback are left to
  // that caller. The guard below therefore undoes just what was begun here.
  const bool own = !db.InTransaction();
  if (own) db.StartTransaction();
  platform::TOnFailure rollback([&] {
    if (own && db.InTransaction()) db.Rollback();
  });
  for (const size_t index : chosen) {
    // An index outside the list is passed over, here and in EmptyModules, without an error.
    if (index >= modules.size()) continue;
    const TModuleToEmpty& m = modules[index];
    // Statement 0 announces the module; its statements then count from 1, and one that is split is
    // told again at each range.
    if (progress) progress(index, 0);
    for (size_t i = 0; i < m.Statements.size(); ++i)
      ExecuteInBatches(db, m.Statements[i], batchRows, [&] {
        if (progress) progress(index, i + 1);
      });
    if (!m.LayoutField) continue;
    // Part of the same transaction, so a rollback restores the old settings together with the
    // rows.
    EditSettings(db, [&](dve::TDVETable& t) {
      t.FieldByName(m.LayoutField)->SetAsInteger(0);
      if (std::u16string_view(m.Module) == u"medc")
        for (const TIntakeTime& time : DefaultIntakeTimes()) t.FieldByName(time.Field)->SetAsInteger(time.Time);
    });
  }
  if (own) db.Commit();
}

int32_t DeleteModulePictures(cfs::TContainerFileSystem& container, const std::u16string& module) {
  // For "film" the pattern is \film_*.jpg. The underscore keeps it from matching a longer word
  // that begins the same way. A negative result is turned into 0, so the caller gets a plain
  // count.
  const int32_t deleted = container.DeleteFiles("\\" + platform::Utf16ToUtf8(module) + "_*.jpg", cfs::faAnyFile, false);
  return deleted < 0 ? 0 : deleted;
}

TFileOutcome EmptyModules(const TEmptyModulesLinks& links, const std::vector<size_t>& chosen) {
  // Returns before the backup, so an empty choice costs nothing and changes no date. It also makes
  // chosen.front() below valid.
  if (chosen.empty()) return {.Done = true, .Reason = {}};
  const auto now = [&] { return links.Now ? links.Now() : platform::Now(); };
  try {
    if (links.Backup) {
      const TFileOutcome backup = links.Backup();
      // Nothing has been deleted yet, so a failed backup ends the run with the data as it was.
      if (!backup.Done) return backup;
    }
    dve::TDVEDatabase* db = links.Database ? links.Database() : nullptr;
    if (!db) return {.Reason = u"the user database is not open"};
    StoreDate(*db, u"hv_syst_master_backup_last", now());
    // Follows the module in work, so that the clean-up, which has no module of its own, can go on
    // reporting the last one.
    size_t last = chosen.front();
    DeleteModuleRows(*db, chosen, [&](size_t module, size_t) {
      last = module;
      if (links.Progress) links.Progress(module);
    });
    if (links.Deleted) links.Deleted();
    // After the commit: what a kill leaves here is pictures no record
    // shows and files the next start writes again.
    const std::vector<TModuleToEmpty>& modules = ModulesToEmpty();
    cfs::TContainerFileSystem* container = links.Container ? links.Container() : nullptr;
    for (const size_t index : chosen) {
      if (index >= modules.size()) continue;
      const TModuleToEmpty& m = modules[index];
      if (std::u16string_view(m.Module) == u"medc" && links.MedicationUsage) links.MedicationUsage();
      if (m.Reminders && links.Reminders) links.Reminders(m.Reminders);
      // Needs an open container as well as a picture prefix. Without a container the rows are
      // still deleted and the pictures stay.
      if (m.Pictures && container) DeleteModulePictures(*container, m.Pictures);
    }
    // The clean-up tells the last module again at each of its steps.
    CleanLookUpValues(*db, [&](const TCleanProgress&) {
      if (links.Progress) links.Progress(last);
    });
    // Stored after the clean-up has returned, so an error in it leaves the old date. The clean-up
    // itself must follow the deletions, since a value still used by a deleted module's rows would
    // otherwise be kept.
    StoreDate(*db, u"hv_syst_master_clean_last", now());
    if (links.Compact) {
      links.Compact();
      // The database is asked for again, because the compaction may have closed and reopened it,
      // and the old pointer must not be used after that.
      db = links.Database();
      if (!db) return {.Reason = u"the user database is not open"};
      StoreDate(*db, u"hv_syst_master_compact_last", now());
    }
  } catch (const std::exception& e) {
    // Also reached by errors after the commit, so a reason here does not mean that the rows are
    // still there.
    return {.Reason = platform::Utf8ToUtf16(e.what())};
  }
  return {.Done = true, .Reason = {}};
}

}  // namespace dovra
