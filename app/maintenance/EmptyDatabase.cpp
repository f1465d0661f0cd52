/*
 * Replaces the live database with an emptied one without touching it until the last moment. The
 * backup made first is also the source of the refill, the staged work copy takes all the changes,
 * and SwapInStaged puts the result in place. The work copy is opened three times in a row
 * (emptying, compacting, refilling), each time on a session that is closed before the next, and
 * the four settings to be kept travel between them in local strings. A failure before the swap
 * comes back as a reason with the live files as they were. The master copy and the reminder files
 * come after the swap, because they must match what is live by then.
 */
#include "app/maintenance/EmptyDatabase.h"

#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>

#include "app/system/FileCopies.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/storage/DVEJournal.h"
#include "platform/db/Fields.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// Numbers the session and database names made here, so that two databases open at once, such as
// the work copy and the backup in step 5, do not share a name. The compaction draws from the same
// counter. Being atomic, it gives different numbers to different threads too.
std::atomic<int> gEmptyCounter{0};

// A database file opened on a session of its own.
struct TOwnDatabase {
  // Leaves the database open or throws. If Open throws, the destructor does not run, but the
  // members already built are still destroyed. Of live, just the key callback is used; the file is
  // named separately, since it may be the work copy or the backup.
  TOwnDatabase(const std::string& file, const TLivePair& live, bool readOnly) : Session(nullptr), Db(nullptr) {
    const std::string id = std::to_string(++gEmptyCounter);
    Session.SetSessionName("MaintenanceEmpty" + id);
    Db.SetSession(&Session);
    Db.SetDatabaseName("MaintenanceEmpty" + id);
    Db.SetDatabaseFileName(platform::Utf8ToUtf16(file));
    Db.SetReadOnly(readOnly);
    // The work copy is written by this one user and is taken exclusively; the backup is opened for
    // reading and is not.
    Db.SetExclusive(!readOnly);
    // The key has to be set before Open, which needs it to read the file. A pair without a
    // callback is opened with no key set.
    if (live.PutKey) live.PutKey(Db);
    Db.Open();
  }
  ~TOwnDatabase() {
    // Destructors are noexcept by default, so an exception leaving this one would end the program,
    // also while another error is on its way to the caller.
    try {
      Db.Close();
    } catch (const std::exception&) {
      // Closing after a failure: the work copy goes anyway.
    }
  }
  // A table of this database, opened.
  std::unique_ptr<dve::TDVETable> Table(const std::u16string& name) {
    // The table finds its database by the two names, not by a pointer, so both must be set before
    // Open. The caller owns the result and must let it go before this object; locals declared
    // after the database do that by themselves.
    auto t = std::make_unique<dve::TDVETable>(nullptr);
    t->SetSessionName(Session.SessionName());
    t->SetDatabaseName(Db.DatabaseName());
    t->SetTableName(name);
    t->Open();
    return t;
  }
  // Declared before Db so that it is destroyed after it: Db holds a pointer to this session.
  dve::TDVESession Session;
  dve::TDVEDatabase Db;
};

// One row of hv_syst_tables: the table's name and the kind letter that decides what becomes of it.
// "E" is emptied, "S" is emptied and refilled, and any other kind passes through steps 2 and 5
// untouched.
struct TListedTable {
  std::u16string Name, Kind;
};

// Reads the whole list into memory and closes the table on return, so the callers can open and
// empty other tables while they go through it. It is called once for step 2 and again on the work
// copy for step 5, so the list must outlive the emptying: with its own kind at "E" or "S", step 5
// would find no table to refill.
std::vector<TListedTable> ListedTables(TOwnDatabase& db) {
  std::vector<TListedTable> tables;
  std::unique_ptr<dve::TDVETable> t = db.Table(u"hv_syst_tables");
  for (t->First(); !t->Eof(); t->Next())
    tables.push_back({t->FieldByName(u"hv_syst_tables_name")->AsWideString(),
                      t->FieldByName(u"hv_syst_tables_type")->AsWideString()});
  return tables;
}

// The table emptied and its key counting from 1 again.
void Restart(TOwnDatabase& db, const std::u16string& name) {
  // Table gives back an open table, but the emptying is done on a closed one and the counter is
  // set on an open one, hence the close and the second open. The key field is the table's name
  // with "_id", for example hv_syst_master_id; with 0 as the last value used, the next row gets 1.
  std::unique_ptr<dve::TDVETable> t = db.Table(name);
  t->Close();
  t->EmptyTable();
  t->Open();
  t->SetLastAutoincValue(0, name + u"_id");
}

// A path in double quotes, for the reasons shown to the user.
std::u16string Shown(const std::string& path) {
  return u"\"" + platform::Utf8ToUtf16(path) + u"\"";
}

// Deletes the regular files whose name starts with "dvbg" and ends in ".txt", so dvbg12.txt goes
// while dvbg12.bak and a folder named dvbg.txt stay. The match is case-sensitive. A folder that
// cannot be opened sets ec and gives an empty walk, so a missing one is no error, and the result
// of a deletion is not looked at.
void DeleteReminderFiles(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("dvbg") && name.ends_with(".txt") && entry.is_regular_file(ec))
      platform::ActiveFileSystem().Delete(entry.path().string());
  }
}

}  // namespace

// The new settings row as data, which step 6 goes through field by field. A field that is not
// listed is not set there, so a new setting with a default of its own needs an entry here.
const std::vector<TSettingDefault>& SettingDefaults() {
  using K = TSettingDefault::TKind;
  // The members are field, kind, number, text, so a Text entry writes a 0 in the number's place to
  // reach its text. Kept, KeptWebsite, FirstOfYear and Double take their value from step 6 and
  // ignore both. The five medc times repeat DefaultIntakeTimes in EmptyModules.cpp: change them in
  // both places, or emptying the module and emptying the database give different defaults.
  static const std::vector<TSettingDefault> defaults = {{u"hv_syst_master_global_new", K::Bool, 0},
                                                        {u"hv_syst_master_version", K::Kept},
                                                        {u"hv_syst_master_minimum_version", K::Kept},
                                                        {u"hv_syst_master_peop_signal", K::Int, 5},
                                                        {u"hv_syst_master_todo_signal", K::Int, 5},
                                                        {u"hv_syst_master_over_start", K::Int, 0},
                                                        {u"hv_syst_master_lang_code", K::Text, 0, u"EN"},
                                                        {u"hv_syst_master_todo_open_only", K::Bool, 1},
                                                        {u"hv_syst_master_book_labelyn", K::Bool, 1},
                                                        {u"hv_syst_master_disc_labelyn", K::Bool, 1},
                                                        {u"hv_syst_master_film_labelyn", K::Bool, 1},
                                                        {u"hv_syst_master_book_readyn", K::Bool, 1},
                                                        {u"hv_syst_master_disc_readyn", K::Bool, 1},
                                                        {u"hv_syst_master_film_readyn", K::Bool, 1},
                                                        {u"hv_syst_master_over_view", K::Bool, 1},
                                                        {u"hv_syst_master_small_icon", K::Bool, 1},
                                                        {u"hv_syst_master_toolbar_show", K::Bool, 1},
                                                        {u"hv_syst_master_website", K::Kept},
                                                        {u"hv_syst_master_email", K::Kept},
                                                        {u"hv_syst_master_internet_home", K::KeptWebsite},
                                                        {u"hv_syst_master_backup_auto", K::Bool, 0},
                                                        {u"hv_syst_master_clean_auto", K::Bool, 0},
                                                        {u"hv_syst_master_compact_auto", K::Bool, 0},
                                                        {u"hv_syst_master_backup_frequency", K::Int, 1},
                                                        {u"hv_syst_master_clean_frequency", K::Int, 1},
                                                        {u"hv_syst_master_compact_frequency", K::Int, 1},
                                                        {u"hv_syst_master_backup_version", K::Int, 1},
                                                        {u"hv_syst_master_backup_last", K::FirstOfYear},
                                                        {u"hv_syst_master_clean_last", K::FirstOfYear},
                                                        {u"hv_syst_master_compact_last", K::FirstOfYear},
                                                        {u"hv_syst_master_emptydb_last", K::FirstOfYear},
                                                        {u"hv_syst_master_restore_last", K::FirstOfYear},
                                                        {u"hv_syst_master_marketing", K::FirstOfYear},
                                                        {u"hv_syst_master_logged_in_last", K::FirstOfYear},
                                                        {u"hv_syst_master_logged_in_now", K::FirstOfYear},
                                                        {u"hv_syst_master_autorun", K::Bool, 0},
                                                        {u"hv_syst_master_icontray", K::Bool, 0},
                                                        {u"hv_syst_master_block_finance", K::Bool, 0},
                                                        {u"hv_syst_master_validate_clicks", K::Bool, 1},
                                                        {u"hv_syst_master_internet", K::Bool, 1},
                                                        {u"hv_syst_master_internet_first", K::Bool, 1},
                                                        {u"hv_syst_master_wave", K::Bool, 1},
                                                        {u"hv_syst_master_identification_random", K::Double},
                                                        {u"hv_syst_master_alpha_rightyn", K::Bool, 1},
                                                        {u"hv_syst_master_marketing_message", K::Bool, 0},
                                                        {u"hv_syst_master_history_message", K::Bool, 0},
                                                        {u"hv_syst_master_last_order_book", K::Int, 0},
                                                        {u"hv_syst_master_last_order_disc", K::Int, 0},
                                                        {u"hv_syst_master_last_order_film", K::Int, 0},
                                                        {u"hv_syst_master_last_order_peop", K::Int, 0},
                                                        {u"hv_syst_master_last_order_docs", K::Int, 0},
                                                        {u"hv_syst_master_last_order_todo", K::Int, 0},
                                                        {u"hv_syst_master_last_order_comp", K::Int, 0},
                                                        {u"hv_syst_master_last_order_wine", K::Int, 0},
                                                        {u"hv_syst_master_last_order_post", K::Int, 0},
                                                        {u"hv_syst_master_last_order_free", K::Int, 0},
                                                        {u"hv_syst_master_last_order_bank", K::Int, 0},
                                                        {u"hv_syst_master_last_order_plan", K::Int, 0},
                                                        {u"hv_syst_master_last_order_pass", K::Int, 0},
                                                        {u"hv_syst_master_last_order_medc", K::Int, 0},
                                                        {u"hv_syst_master_book_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_disc_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_film_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_peop_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_comp_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_wine_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_post_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_free_data_or_image", K::Int, 0},
                                                        {u"hv_syst_master_comp_closed_yesno", K::Bool, 0},
                                                        {u"hv_syst_master_wine_closed_yesno", K::Bool, 0},
                                                        {u"hv_syst_master_post_closed_yesno", K::Bool, 0},
                                                        {u"hv_syst_master_free_closed_yesno", K::Bool, 0},
                                                        {u"hv_syst_master_pub_yesno", K::Bool, 0},
                                                        {u"hv_syst_master_background_exe", K::Bool, 1},
                                                        {u"hv_syst_master_celsfahr", K::Text, 0, u"C"},
                                                        {u"hv_syst_master_socialsite_last", K::Text, 0, u"0"},
                                                        {u"hv_syst_master_google_type", K::Int, 0},
                                                        {u"hv_syst_master_google_all_type", K::Int, 0},
                                                        {u"hv_syst_master_old_hvco_dovra", K::Int, 0},
                                                        {u"hv_syst_master_menu_flow", K::Bool, 1},
                                                        {u"hv_syst_master_ebook_dir", K::Text, 0, u""},
                                                        {u"hv_syst_master_new_color", K::Int, 0},
                                                        {u"hv_syst_master_bank_1acc_reco", K::Int, 0},
                                                        {u"hv_syst_master_allow_meteo", K::Bool, 1},
                                                        {u"hv_syst_master_allow_hint", K::Bool, 1},
                                                        {u"hv_syst_master_autofill", K::Bool, 1},
                                                        {u"hv_syst_master_new_pass", K::Bool, 1},
                                                        {u"hv_syst_master_new_wine", K::Bool, 1},
                                                        {u"hv_syst_master_new_free", K::Bool, 1},
                                                        {u"hv_syst_master_new_post", K::Bool, 1},
                                                        {u"hv_syst_master_new_in_2014", K::Bool, 0},
                                                        {u"hv_syst_master_new_medc", K::Bool, 0},
                                                        {u"hv_syst_master_new_in_2016", K::Bool, 0},
                                                        {u"hv_syst_master_new_dovra", K::Bool, 0},
                                                        {u"hv_syst_master_new_cloud", K::Bool, 0},
                                                        {u"hv_syst_master_keep_plan_alerts_days", K::Int, 5},
                                                        {u"hv_syst_master_medc_early_time", K::Int, 600},
                                                        {u"hv_syst_master_medc_morning_time", K::Int, 900},
                                                        {u"hv_syst_master_medc_noon_time", K::Int, 1300},
                                                        {u"hv_syst_master_medc_evening_time", K::Int, 1800},
                                                        {u"hv_syst_master_medc_late_time", K::Int, 2200},
                                                        {u"hv_syst_master_cloud_active", K::Bool, 0}};
  return defaults;
}

// Live must be closed on entry, since its file is copied and then replaced. Done is true once the
// swap and the master copy, if one is asked for, have succeeded.
TFileOutcome EmptyDatabase(const TEmptyDatabaseRequest& request) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const TLivePair& live = request.Live;
  const auto step = [&](int32_t n, const std::u16string& table = {}) {
    if (request.Progress) request.Progress(n, table);
  };
  // StageFile, the compaction and SwapInStaged have to agree on this path, so it is derived by
  // StagedPathOf and not put together here.
  const std::string work = StagedPathOf(live.Database);
  const bool container = !live.Container.empty();
  // For failures once the work copy exists: removes it, its journal and, when the pair has one,
  // the staged container. It may run before some of these were made, so the results of the
  // deletions are ignored.
  const auto dropStaging = [&] {
    fs.Delete(work);
    fs.Delete(work + "-journal");
    if (container) fs.Delete(StagedPathOf(live.Container));
  };
  try {
    // 1. The copy the system tables are refilled from, verified; then the
    // work copy beside the live database.
    step(1);
    // With its container path cleared, the pair stands for the database alone: the refill needs no
    // pictures, so this backup holds none.
    TLivePair databaseOnly = live;
    databaseOnly.Container.clear();
    const std::u16string emptyName = request.Product + u" - Backup Empty";
    const TFileOutcome copy = BackupPair(databaseOnly, request.BackupFolder, emptyName, request.Now);
    // Nothing is staged yet, so there is nothing to drop, and without this copy the emptying must
    // not go on.
    if (!copy.Done) return copy;
    // The path is asked for by the same folder and name that BackupPair was given, so emptyName
    // has to be the same in both calls.
    const std::string source = BackupFilesOf(request.BackupFolder, emptyName).Database;
    std::u16string reason;
    // The live path is given twice, as the file to read and as the one whose staged name is
    // written, so the copy lands at work.
    if (!StageFile(live.Database, live.Database, reason)) return {.Reason = reason};
    std::u16string website, email, version, minimum;
    {
      // The enclosing block closes this database before the compaction takes the same file
      // exclusively on another session.
      TOwnDatabase db(work, live, false);
      // 2. The tables of kinds "E" and "S" emptied.
      step(2);
      const std::vector<TListedTable> tables = ListedTables(db);
      for (const TListedTable& t : tables) {
        // Both kinds are emptied here, before the compaction, so that it has fewer rows to carry
        // over. The "S" rows come back in step 5.
        if (t.Kind != u"E" && t.Kind != u"S") continue;
        step(2, t.Name);
        std::unique_ptr<dve::TDVETable> table = db.Table(t.Name);
        table->Close();
        table->EmptyTable();
      }
      // The old settings row has to be read now, because Restart empties this table before step 6
      // writes the new one. For the same reason the table must not be listed as "E" or "S", or its
      // values would be gone already.
      std::unique_ptr<dve::TDVETable> settings = db.Table(u"hv_syst_master");
      settings->First();
      // Without a row the four strings stay empty, and step 6 then writes empty texts in the
      // fields it would have kept.
      if (!settings->Eof()) {
        website = settings->FieldByName(u"hv_syst_master_website")->AsWideString();
        email = settings->FieldByName(u"hv_syst_master_email")->AsWideString();
        version = settings->FieldByName(u"hv_syst_master_version")->AsWideString();
        minimum = settings->FieldByName(u"hv_syst_master_minimum_version")->AsWideString();
      }
      settings->Close();
    }
    // 3. and 4. The work copy rebuilt into its smallest form.
    step(3);
    // CompactDatabase does both steps in one call, so step 3 is told and passed at once.
    step(4);
    {
      // TOwnDatabase does not serve here, because it opens the database, while CompactDatabase is
      // called on one that this code sets up but does not open. It still needs the key and
      // exclusive use.
      dve::TDVESession session(nullptr);
      session.SetSessionName("MaintenanceCompact" + std::to_string(++gEmptyCounter));
      dve::TDVEDatabase db(nullptr);
      db.SetSession(&session);
      db.SetDatabaseName(session.SessionName());
      db.SetDatabaseFileName(platform::Utf8ToUtf16(work));
      db.SetExclusive(true);
      if (live.PutKey) live.PutKey(db);
      db.CompactDatabase();
    }
    {
      TOwnDatabase db(work, live, false);
      // The backup and not the live file is the source, opened read-only on a second session, so
      // the refill cannot change the copy the user may want to go back to.
      TOwnDatabase from(source, live, true);
      // 5. The system tables refilled from the copy by position, each row
      // taking the next key.
      step(5);
      // The owner profile, the folders and the settings counting from 1
      // again (outside a transaction, as the engine wants).
      for (const char16_t* t : {u"hv_syst_whoami", u"hv_syst_directory", u"hv_syst_master"}) Restart(db, t);
      // The work copy is no one's yet: one commit for the rows.
      db.Db.StartTransaction();
      // Listed anew from the compacted copy. The rows of one table are all copied before the next
      // is opened, and both handles close at the end of each pass.
      for (const TListedTable& t : ListedTables(db)) {
        if (t.Kind != u"S") continue;
        step(5, t.Name);
        std::unique_ptr<dve::TDVETable> into = db.Table(t.Name);
        std::unique_ptr<dve::TDVETable> rows = from.Table(t.Name);
        const std::u16string id = t.Name + u"_id";
        // The fields are matched by position, so a table with another number of fields in the
        // backup would put values in the wrong ones. The whole emptying is given up instead.
        if (into->FieldCount() != rows->FieldCount())
          return dropStaging(), TFileOutcome{.Reason = u"the table " + t.Name + u" differs from its copy"};
        // Rows arrive in the order the backup gives them, so their new keys follow that order.
        for (rows->First(); !rows->Eof(); rows->Next()) {
          into->Append();
          for (int32_t i = 0; i < rows->FieldCount(); ++i) {
            // The key is found by its name while the other fields go by index. Leaving it unset
            // lets the work table number the row, whatever key it had in the backup.
            if (rows->Fields(i)->FieldName() == id) continue;
            into->Fields(i)->Assign(rows->Fields(i));
          }
          into->Post();
        }
      }
      // 6. The owner profile, the folders and the settings made anew.
      step(6);
      {
        // A row with no field set: the table gets its one record to edit later, and the values are
        // whatever Append gives.
        std::unique_ptr<dve::TDVETable> t = db.Table(u"hv_syst_whoami");
        t->Append();
        t->Post();
      }
      {
        std::unique_ptr<dve::TDVETable> t = db.Table(u"hv_syst_directory");
        t->Append();
        // Eight fields in four pairs, for example hv_syst_directory_backup as empty text and
        // hv_syst_directory_backup_mod as false.
        for (const char16_t* f : {u"backup", u"import", u"export", u"report"}) {
          t->FieldByName(u"hv_syst_directory_" + std::u16string(f))->SetAsString(u"");
          t->FieldByName(u"hv_syst_directory_" + std::u16string(f) + u"_mod")->SetAsBoolean(false);
        }
        t->Post();
      }
      {
        // The date for the FirstOfYear settings comes from the request's Now and not from the
        // clock: a Now in August 2030 gives 1 January 2030 for each of them.
        int y, m, d;
        platform::DecodeDate(request.Now, y, m, d);
        const platform::TDateTime january = platform::EncodeDate(y, 1, 1);
        std::unique_ptr<dve::TDVETable> t = db.Table(u"hv_syst_master");
        t->Append();
        using K = TSettingDefault::TKind;
        // The whole list is written into one appended row, which counts as nothing until Post.
        for (const TSettingDefault& s : SettingDefaults()) {
          platform::TField* f = t->FieldByName(s.Field);
          const std::u16string_view name = s.Field;
          // There is no default branch: a kind added to TKind needs its own case, or its fields
          // are passed over in silence.
          switch (s.Kind) {
            case K::Bool:
              f->SetAsBoolean(s.Int != 0);
              break;
            case K::Int:
              f->SetAsInteger(s.Int);
              break;
            case K::Double:
              f->SetAsFloat(0.0);
              break;
            case K::Text:
              f->SetAsString(s.Text);
              break;
            case K::FirstOfYear:
              f->SetAsDateTime(january);
              break;
            case K::Kept:
              // The old value is chosen by field name, and the last branch takes whatever is left.
              // Just four fields are Kept now, so that is the minimum version; a fifth would
              // receive it too unless it gets a branch and a string read in step 2.
              f->SetAsString(name == u"hv_syst_master_website"   ? website
                             : name == u"hv_syst_master_email"   ? email
                             : name == u"hv_syst_master_version" ? version
                                                                 : minimum);
              break;
            case K::KeptWebsite:
              // The home page starts as the kept website, so the two fields hold the same text
              // afterwards.
              f->SetAsString(website);
              break;
          }
        }
        t->Post();
      }
      // Ends the transaction that holds the refilled rows and the three new ones. An exception
      // before this line needs no rollback, since the work copy is then deleted whole.
      db.Db.Commit();
    }
    // The engine's journal of the work copy holds no commit cut short: it
    // goes with the name the copy leaves.
    if (dve::TDVEJournal::Probe(fs, work) != dve::TDVEJournal::TFound::None)
      return dropStaging(), TFileOutcome{.Reason = Shown(work) + u": a commit of the work copy was cut short"};
    // Must come after the probe above: a journal with an unfinished commit would still be needed
    // to read the file properly, and deleting it first would hide that.
    fs.Delete(work + "-journal");
    // An empty text means that no problem was found. The check opens the file itself, so it stands
    // after the block that held the work copy exclusively.
    if (std::u16string p = DatabaseProblems(work, live.PutKey); !p.empty())
      return dropStaging(), TFileOutcome{.Reason = p};
    // A new empty container of the same password.
    if (container) {
      // The container is created and closed at once, which leaves a file without pictures. Mode
      // 0600 then limits it to its owner, the folder is synced so that the new name outlasts a
      // power cut, and the check reads it back with the live password.
      const std::string staged = StagedPathOf(live.Container);
      { cfs::TContainerFileSystem made(staged, platform::fmCreate, live.ContainerPassword, "", "", cfs::cfsNone); }
      ::chmod(staged.c_str(), 0600);
      if (!fs.SyncFolder(staged))
        return dropStaging(),
               TFileOutcome{.Reason = Shown(staged) + u": " + platform::SystemErrorMessage(platform::FileLastError())};
      if (std::u16string p = ContainerProblems(staged, live.ContainerPassword); !p.empty())
        return dropStaging(), TFileOutcome{.Reason = p};
    }
    // The first step that changes the live files. The flag says whether a staged container goes in
    // with the database; for a pair without one, just the database is replaced.
    const TFileOutcome swapped = SwapInStaged(live, container);
    if (!swapped.Done) return swapped;
  } catch (const std::exception& e) {
    // The databases opened in the try block are already closed by the unwinding when this runs, so
    // the files can go.
    dropStaging();
    return {.Reason = platform::Utf8ToUtf16(e.what())};
  }
  // After the swap: the next start's master and the reminder files. A
  // kill before leaves the emptied data without them, which the next close
  // writes again.
  if (!request.Master.empty()) {
    // The copy is taken from the live path, which holds the emptied database by now. If it fails,
    // the caller gets a reason and no Done, although the swap stands, and the reminder files are
    // then left alone.
    std::u16string error;
    if (!CopyFileWhole(live.Database, request.Master, &error)) return {.Reason = Shown(request.Master) + u": " + error};
  }
  // Last, because the reminders belong to records that are gone only once the swap has succeeded.
  if (!request.Background.empty()) DeleteReminderFiles(request.Background);
  return {.Done = true, .Reason = {}};
}

}  // namespace dovra
