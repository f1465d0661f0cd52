// The upgrade of the user database from a newly delivered master database.
// The user's file is never written: its data are poured into a work copy
// of the master beside it, which replaces it with one rename once whole,
// after the backup pair and the copy of the master as applied are made.
// Any failure removes the work copy and leaves both files as they were.
#include <QString>
#include <vector>

#include "app/startup/DatabaseSettings.h"
#include "app/startup/StartFiles.h"
#include "app/startup/StartMessages.h"
#include "app/startup/hv9940.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/IndexStatements.h"
#include "data/Product.h"
#include "engine/components/DVECopyRecords.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

using platform::Utf16ToUtf8;

// A step that cannot go on: the reason the message gives.
struct TUpgradeStop {
  // Not derived from std::exception, so the two upgrade methods catch it separately and pass
  // Reason on as it stands, while other exceptions go through ErrorReason first.
  std::u16string Reason;
};

constexpr const char16_t* kPersonalColumns[] = {u"hv_syst_socialsite_perso_yn", u"hv_syst_socialsite_perso_www",
                                                u"hv_syst_socialsite_perso_pass", u"hv_syst_socialsite_enabled"};

// "2016 - 16.160430" of the settings row of the table's database.
struct TVersions {
  std::u16string Release, Build;
  std::u16string Text() const { return Release + u" - " + Build; }
};

// Reads through whichever component it is given, so the same code serves the user's database and
// the master. It leaves that component closed and named hv_syst_master, and the caller must set
// the name again for another table. A database without a settings row yields two empty texts.
TVersions ReadVersions(dve::TDVETable& t) {
  t.Close();
  t.SetTableName(u"hv_syst_master");
  t.Open();
  t.First();
  TVersions v;
  if (!t.IsEmpty()) {
    v.Build = t.FieldByName(u"hv_syst_master_version")->AsString();
    v.Release = t.FieldByName(u"hv_syst_master_minimum_version")->AsString();
  }
  t.Close();
  return v;
}

// a < b as decimal numbers ("16.160430" against "16.170101"); texts that
// are no numbers compare as they stand.
bool BuildBelow(const std::u16string& a, const std::u16string& b) {
  bool okA = false, okB = false;
  const double x = QString::fromStdU16String(a).toDouble(&okA), y = QString::fromStdU16String(b).toDouble(&okB);
  // As numbers "9.5" is below "16.1"; as texts it would not be. The build of a database without a
  // settings row is empty and no number, so the texts are compared, and as no text is below the
  // empty one, the master is not taken for older.
  return okA && okB ? x < y : a < b;
}

std::u16string FirstLine(const std::u16string& log) {
  const size_t end = log.find_first_of(u"\r\n");
  return end == std::u16string::npos ? log : log.substr(0, end);
}

std::string Path(const std::u16string& dir, const char16_t* name) {
  return Utf16ToUtf8(dir + name);
}

// The folder in the data folder, made when missing; the data folder when
// it cannot be.
std::u16string FolderOrData(const std::u16string& data, const char16_t* name) {
  std::error_code ec;
  const std::u16string folder = data + name;
  std::filesystem::create_directories(Utf16ToUtf8(folder), ec);
  return std::filesystem::is_directory(Utf16ToUtf8(folder), ec) ? folder + u"/" : data;
}

// A user's value longer than the master's column, which the copy would
// cut: the first one refuses the table, as a refused row does. Only the
// columns the master made narrower, or of another kind, are read.
void RefuseValuesTooLong(platform::TDataSet& from, platform::TDataSet& to, const std::u16string& name) {
  struct TNarrowed {
    platform::TField* From;
    platform::TStringField* To;
    bool Ansi;
  };
  std::vector<TNarrowed> narrowed;
  for (int32_t i = 0; i < from.Fields().Count(); ++i) {
    platform::TField* field = from.Fields()[i];
    auto* column = dynamic_cast<platform::TStringField*>(to.FindField(field->FieldName()));
    if (!column) continue;
    const auto* text = dynamic_cast<platform::TStringField*>(field);
    if (text && text->Size() <= column->Size()) continue;
    // Ansi marks a master column that is not a wide one. Its values are measured after conversion,
    // in bytes, and those of a wide column in UTF-16 units.
    narrowed.push_back({field, column, dynamic_cast<platform::TWideStringField*>(column) == nullptr});
  }
  if (narrowed.empty()) return;
  int64_t record = 1;
  for (from.First(); !from.Eof(); from.Next(), ++record) {
    for (const TNarrowed& n : narrowed) {
      if (n.From->IsNull()) continue;
      const std::u16string value = n.From->AsString();
      const size_t length = n.Ansi ? platform::WideToAnsi(value).size() : value.size();
      // A value of exactly the column's size passes: size 20 takes 20 and refuses 21. PourTables
      // calls this before the copy, so no row of the table has been poured when it throws.
      if (length <= static_cast<size_t>(n.To->Size())) continue;
      throw TUpgradeStop{u"table " + name + u": Error copying table. Record #" + platform::IntToStr(record) +
                         u" was not imported due to error: the value of field '" + n.From->FieldName() + u"' is " +
                         platform::IntToStr(static_cast<int64_t>(length)) + u" characters long, its column holds " +
                         platform::IntToStr(n.To->Size())};
    }
  }
}

}  // namespace

// Looks for the text in the wanted language, then in English, and falls back to the design text.
// The table tbhv_master_multi must be open. The filter is switched off on both ways out, so the
// component shows its full table again. A row found with an empty text still counts as found.
std::u16string Tfm9940::MasterText(const std::u16string& form, const std::u16string& code, const std::u16string& lang,
                                   const std::u16string& design) {
  dve::TDVETable& t = *dm9000->tbhv_master_multi;
  for (const std::u16string& l : {lang, std::u16string(u"EN")}) {
    t.SetFilter(u"hv_syst_multi_form = \"" + form + u"\" and hv_syst_multi_code = \"" + code +
                u"\" and hv_syst_multi_lang = \"" + l + u"\"");
    t.SetFiltered(true);
    t.First();
    if (!t.IsEmpty()) {
      const std::u16string text = t.FieldByName(u"hv_syst_multi_text")->AsString();
      t.SetFiltered(false);
      return text;
    }
  }
  t.SetFiltered(false);
  return design;
}

// Decides whether the delivered master may be applied and fetches the texts shown during the
// upgrade; it writes to no table. Whether it returns true or false, both databases end closed and
// no longer exclusive. On false, Refuse has been given the reason.
bool Tfm9940::proc_update_dovra1() {
  TMainWindowServices& w = *MainWindowServices();
  Tdm9000& dm = *dm9000;
  const std::u16string master = w.vgs_dbdir + u"DvMaster.adb";
  dve::TDVEDatabase& mdb = *dm.DovraMasterDataBase;
  dve::TDVEDatabase& udb = *dm.DovraDataBase;
  FRefusal = {};
  try {
    mdb.Close();
    mdb.SetDatabaseFileName(master);
    if (!mdb.IsVivadozudDatabaseFile()) throw TUpgradeStop{kReasonNotADatabase};
    // The user's language and versions.
    udb.SetExclusive(true);
    // Must come before Open: "Get" puts the parameters for an encrypted file on the component and
    // leaves those of a plain file as they are.
    Security_GetSetV5(udb, u"Get");
    udb.Open();
    dve::TDVETable& from = *dm.tbhv_batch_fromtable;
    const TVersions user = ReadVersions(from);
    from.SetTableName(u"hv_syst_master");
    from.Open();
    from.First();
    FLanguage = from.IsEmpty() ? u"" : from.FieldByName(u"hv_syst_master_lang_code")->AsString();
    from.Close();
    udb.Close();
    udb.SetExclusive(false);
    w.vgs_db_lang = FLanguage;

    // The master: opened by the key, of the program's versions, not older
    // than the database.
    mdb.SetExclusive(true);
    Security_GetSetV5(mdb, u"Get");
    if (mdb.IsDatabaseEncrypted() && !mdb.IsCryptoParamsValid()) throw TUpgradeStop{kReasonKeyDoesNotOpen};
    mdb.Open();
    const TVersions shipped = ReadVersions(*dm.tbhv_batch_totable);
    const TVersions program{ProductRelease(), ProductBuild()};
    if (shipped.Build != program.Build || shipped.Release != program.Release)
      throw TUpgradeStop{u"its version (" + shipped.Text() + u") differs from the program version (" + program.Text() +
                         u")"};
    // The test above wants the master to equal the program in both parts, so a newer master is
    // refused like an older one. Against the user's database an equal build passes, so the same
    // version may be applied again.
    if (BuildBelow(shipped.Build, user.Build))
      throw TUpgradeStop{u"its version (" + shipped.Text() + u") is older than the database's (" + user.Text() + u")"};

    dve::TDVETable& multi = *dm.tbhv_master_multi;
    multi.Close();
    multi.SetDatabaseName("DBHvMaster");
    multi.Open();
    // The texts are taken while the master is open, as it is closed again before the upgrade
    // starts. vgs_encrypt_caption is not shown here: Security_GetSetV5 shows it when
    // proc_update_dovra3 has the work copy encrypted.
    vgs_encrypt_caption = MasterText(u"9941", u"pn_encrypt", FLanguage, u"Encrypting Database");
    const std::u16string title = MasterText(u"9940", u"pn_upgrade", FLanguage, u"Upgrade");
    const std::u16string table = MasterText(u"9940", u"lb_upgrade_table", FLanguage, u"Tables");
    const std::u16string record = MasterText(u"9940", u"lb_upgrade_record", FLanguage, u"Records");
    const std::u16string index = MasterText(u"9940", u"lb_index", FLanguage, u"Index");
    multi.Close();
    mdb.Close();
    mdb.SetExclusive(false);

    SetSplashCaption(w, title);
    SetSplashText(w, title + u" ...");
    pn_upgrade->SetCaption(title + u" : " + program.Build);
    lb01->SetCaption(table + u" :");
    lb02->SetCaption(record + u" :");
    lb03->SetCaption(index + u" :");
    lb_upgrade_table->SetCaption(table);
    lb_upgrade_record->SetCaption(record);
    return true;
  } catch (const TUpgradeStop& stop) {
    Refuse(u"M100095", stop.Reason);
  } catch (const std::exception& e) {
    Refuse(u"M100095", ErrorReason(e));
  }
  for (dve::TDVEDatabase* db : {&udb, &mdb}) db->Close(), db->SetExclusive(false);
  return false;
}

// Needs the user's database open for reading and the work copy open for writing. The master's list
// gives each table a kind: E, Z or X decides how the user's rows go over, and with another kind
// the master's rows stay. A table that fails throws, and proc_update_dovra3 then deletes the work
// copy.
void Tfm9940::PourTables() {
  Tdm9000& dm = *dm9000;
  dve::TDVETable& list = *dm.tbhv_master_tables;
  dve::TDVETable& from = *dm.tbhv_batch_fromtable;
  dve::TDVETable& to = *dm.tbhv_batch_totable;
  list.Close();
  list.Open();
  pb9940_01->SetMin(0);
  pb9940_01->SetMax(std::max(0, list.RecordCount() - 1));
  pb9940_01->SetPosition(0);
  dve::TDVEDatabase& work = *dm.DovraMasterDataBase;
  const auto copy = [&](const std::u16string& name) {
    std::u16string log;
    // One commit per table: the work copy is thrown away on any failure.
    RefuseValuesTooLong(from, to, name);
    work.StartTransaction();
    dve::CopyDataSetRecords(from, to, false, dve::tbopImport, true, nullptr, log);
    // Refused rows are reported in the log, so a text there counts as a failure of the whole table
    // even when no exception came.
    if (!log.empty()) {
      work.Rollback();
      throw TUpgradeStop{u"table " + name + u": " + FirstLine(log)};
    }
    work.Commit();
  };
  for (list.First(); !list.Eof(); list.Next()) {
    ops::ProcessMessages();
    const std::u16string name = list.FieldByName(u"hv_syst_tables_name")->AsString();
    const std::u16string kind = list.FieldByName(u"hv_syst_tables_type")->AsString();
    from.Close();
    to.Close();
    const bool userHas = (kind == u"E" || kind == u"Z" || kind == u"X") && dm.DovraDataBase->TableExists(name);
    if (userHas) {
      from.SetTableName(name);
      to.SetTableName(name);
      from.Open();
      to.Open();
    }
    // The user's table was opened only when userHas is true, so the order of the two tests
    // matters. An empty table of the user ends here for kind X too, and the master's rows are then
    // not deleted.
    if (!userHas || from.IsEmpty()) {
      // Nothing of the user's: the master's rows stay.
    } else if (kind == u"E") {
      copy(name);
    } else if (kind == u"Z") {
      // Row by row in table order; the master's extra rows keep theirs.
      from.First();
      // The rows are paired by position, not by a key, until either table ends. With 40 rows of
      // the user and 45 of the master, the first 40 take the personal columns and the last 5 stay
      // as delivered.
      for (to.First(); !to.Eof() && !from.Eof(); to.Next(), from.Next()) {
        to.Edit();
        for (const char16_t* column : kPersonalColumns)
          to.FieldByName(column)->SetValue(from.FieldByName(column)->Value());
        to.Post();
      }
    } else if (kind == u"X" && name != u"hv_syst_tables") {
      // The user's rows in place of all the master's.
      std::u16string build, release;
      const bool settings = name == u"hv_syst_master";
      to.First();
      if (settings && !to.IsEmpty()) {
        // Kept aside because the copy brings in the user's settings row with its old version.
        // Written back afterwards, they make the upgraded database carry the master's: without
        // that, a user at 16.160430 would still read 16.160430 after applying 16.170101.
        build = to.FieldByName(u"hv_syst_master_version")->AsString();
        release = to.FieldByName(u"hv_syst_master_minimum_version")->AsString();
      }
      while (!to.IsEmpty()) {
        to.First();
        to.Delete();
      }
      copy(name);
      if (settings) {
        to.Close();
        to.Open();
        to.First();
        to.Edit();
        to.FieldByName(u"hv_syst_master_version")->SetAsString(build);
        to.FieldByName(u"hv_syst_master_minimum_version")->SetAsString(release);
        to.Post();
      }
    }
    from.Close();
    to.Close();
    pb9940_01->SetPosition(pb9940_01->Position() + 1);
  }
  list.Close();
}

void Tfm9940::Proc_Index_Create_Modify() {
  Tdm9000& dm = *dm9000;
  dve::TDVETable& index = *dm.tbhv_syst_index;
  dve::TDVEQuery& query = *dm.quhv_syst_index;
  index.Close();
  index.Open();
  query.Close();
  query.SetSQLText(u"");
  pb9940_03->SetMin(0);
  pb9940_03->SetMax(std::max(0, index.RecordCount() - 1));
  pb9940_03->SetPosition(0);
  for (index.First(); !index.Eof(); index.Next()) {
    ops::ProcessMessages();
    TIndexRow row;
    row.TableName = index.FieldByName(u"hv_syst_index_tablename")->AsString();
    row.TableType = index.FieldByName(u"hv_syst_index_tabletype")->AsString();
    row.IndexType = index.FieldByName(u"hv_syst_index_indextype")->AsString();
    row.IndexName = index.FieldByName(u"hv_syst_index_indexname")->AsString();
    row.FieldName = index.FieldByName(u"hv_syst_index_fieldname")->AsString();
    row.Create = index.FieldByName(u"hv_syst_index_create_yesno")->AsBoolean();
    if (IndexStatementsRun(row)) {
      std::u16string sql;
      // The lines of one index row are joined into a single script and run by one ExecSQL. An
      // exception is not caught here: it ends the upgrade in proc_update_dovra3 and the work copy
      // is removed. Rows that IndexStatementsRun turns down still move the progress bar.
      for (const std::u16string& line : IndexStatements(row)) sql += line + u"\r\n";
      query.SetSQLText(sql);
      query.ExecSQL();
    }
    pb9940_03->SetPosition(pb9940_03->Position() + 1);
  }
  query.Close();
  index.Close();
}

// The two database components change files on the way. The master component first stands on the
// work copy to receive the data, then the user component takes that file over for the indexes and
// the key. On success and on failure alike both get their usual file names back.
bool Tfm9940::proc_update_dovra3() {
  TMainWindowServices& w = *MainWindowServices();
  Tdm9000& dm = *dm9000;
  dve::TDVEDatabase& udb = *dm.DovraDataBase;
  dve::TDVEDatabase& mdb = *dm.DovraMasterDataBase;
  const std::u16string dir = w.vgs_dbdir;
  const std::string user = Path(dir, u"Dovra.adb"), master = Path(dir, u"DvMaster.adb");
  const std::string work = Path(dir, kUpgradeWorkFile);
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const auto closeBoth = [&] {
    for (dve::TDVETable* t : {dm.tbhv_batch_fromtable, dm.tbhv_batch_totable, dm.tbhv_master_tables}) t->Close();
    for (dve::TDVEDatabase* db : {&udb, &mdb}) db->Close(), db->SetExclusive(false);
  };
  FRefusal = {};
  try {
    closeBoth();
    const std::string cfs = Utf16ToUtf8(w.vgs_cfsfile);
    const bool withPictures = w.my_widefile_exist(w.vgs_cfsfile);
    // Room for the backups, the work copy with the user's data in it and
    // the applied master's copy, before anything is written.
    const int64_t need = 2 * FileBytes(user) + (withPictures ? FileBytes(cfs) : 0) + 2 * FileBytes(master) + (1 << 20);
    // The need counts the user's file twice, for its backup and for its data in the work copy, the
    // master twice, for the work copy and the applied copy, the pictures if any, and 1 MB more. A
    // user's file of 100 MB and a master of 20 MB without pictures need 241 MB.
    const int64_t free = DiskFreeBytes(user);
    if (free >= 0 && free < need)
      throw TUpgradeStop{u"not enough free space in \"" + dir + u"\": " +
                         platform::IntToStr((need + (1 << 20) - 1) >> 20) + u" MB needed"};

    const std::u16string backup = FolderOrData(dir, u"backup"), masters = FolderOrData(dir, u"master");
    const std::u16string stamp =
        platform::FormatDateTime(u"yyyymmdd hhnnss", platform::Clock().Now(), w.FormatSettings);
    const std::u16string base = backup + w.vgs_progname + u" - Backup before new version " + stamp;
    std::u16string error;
    const auto copyOrStop = [&](const std::string& from, const std::u16string& to) {
      if (!CopyFileWhole(from, Utf16ToUtf8(to), &error))
        throw TUpgradeStop{u"\"" + to + u"\" could not be written: " + error};
    };
    copyOrStop(user, base + u".adb");
    if (withPictures) copyOrStop(cfs, base + u".cfs");
    copyOrStop(master, dir + kUpgradeWorkFile);

    // Pour the user's data into the work copy.
    mdb.SetDatabaseFileName(dir + kUpgradeWorkFile);
    mdb.SetExclusive(true);
    Security_GetSetV5(mdb, u"Get");
    mdb.Open();
    udb.SetExclusive(true);
    Security_GetSetV5(udb, u"Get");
    udb.Open();
    PourTables();
    closeBoth();

    // The indexes on the work copy, which then takes the household's key.
    udb.SetDatabaseFileName(dir + kUpgradeWorkFile);
    udb.SetExclusive(true);
    Security_GetSetV5(udb, u"Get");
    udb.Open();
    Proc_Index_Create_Modify();
    udb.Close();
    // "Set" rewrites the work copy when it is plain, or under the default key while the household
    // has its own; otherwise it returns at once. A failed rewrite throws, so the rename below is
    // not reached and the user's file stays.
    Security_GetSetV5(udb, u"Set");
    udb.SetExclusive(false);
    udb.SetDatabaseFileName(dir + u"Dovra.adb");

    // Stands before the rename, so that a copy that fails still leaves the user's file in place.
    copyOrStop(master, masters + u"DvMasterDone.adb");
    if (!RenameWhole(work, user))
      throw TUpgradeStop{u"\"" + dir + kUpgradeWorkFile + u"\" could not be renamed: " +
                         platform::SystemErrorMessage(platform::FileLastError())};
    // Whole from here: a master left behind is recognised as applied.
    fs.Delete(master);
    mdb.SetDatabaseFileName(dir + u"DvMaster.adb");
  } catch (const TUpgradeStop& stop) {
    Refuse(u"M100092", stop.Reason);
  } catch (const std::exception& e) {
    Refuse(u"M100092", ErrorReason(e));
  }
  // FRefusal was cleared at the start, so a code here means that one of the handlers ran. The
  // databases are closed before the work copy is deleted, and the names are set back because
  // either component may still point to that file.
  if (!FRefusal.Code.empty()) {
    closeBoth();
    DeleteDatabaseFile(work);
    udb.SetDatabaseFileName(dir + u"Dovra.adb");
    mdb.SetDatabaseFileName(dir + u"DvMaster.adb");
  }
  if (!w.vgb_busy) w.proc_status(0, u"G");
  SetSplashCaption(w, u"");
  SetSplashText(w, u"");
  Close();
  return FRefusal.Code.empty();
}

}  // namespace dovra
