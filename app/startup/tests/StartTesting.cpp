/*
 * Builds small database files from lists of SQL statements and reads files back as plain strings
 * that a test can compare. MakePair assembles a master and a user list from the same helpers and
 * hands both to MakeDatabase. StartFixture then gives the opening its folders, version and message
 * window, and queues the answers to its messages. Rows and DataOf open the file themselves, so a
 * test calls Stop before using them on a file the opening still holds. SystemRows is the
 * counterpart for data that is still open, since it goes through the database dm9000 has open.
 */
#include "app/startup/tests/StartTesting.h"

#include <algorithm>

#include "container/ContainerFileSystem.h"
#include "platform/rtl/Convert.h"

#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {

namespace {
// The tables a master and a user database of the tests share.
std::vector<std::u16string> Schema() {
  // The last entry is an INSERT, so both databases start with one hv_syst_directory row. It may
  // stand before later CREATE statements because MakeDatabase runs every CREATE first.
  return {
      u"CREATE TABLE hv_syst_master (hv_syst_master_id AUTOINC(INTEGER), hv_syst_master_version WIDESTRING(20), "
      u"hv_syst_master_minimum_version WIDESTRING(20), hv_syst_master_lang_code WIDESTRING(2), "
      u"hv_syst_master_validate_clicks BOOLEAN DEFAULT FALSE)",
      u"CREATE TABLE hv_syst_tables (hv_syst_tables_id AUTOINC(INTEGER), hv_syst_tables_name WIDESTRING(35), "
      u"hv_syst_tables_type WIDESTRING(1))",
      u"CREATE TABLE hv_syst_index (hv_syst_index_id AUTOINC(INTEGER), hv_syst_index_tablename WIDESTRING(35), "
      u"hv_syst_index_tabletype FIXEDWIDECHAR(1), hv_syst_index_indextype FIXEDWIDECHAR(1), "
      u"hv_syst_index_indexname WIDESTRING(35), hv_syst_index_fieldname WIDESTRING(250), "
      u"hv_syst_index_create_yesno BOOLEAN DEFAULT FALSE)",
      u"CREATE TABLE hv_syst_multi (hv_syst_multi_id AUTOINC(INTEGER), hv_syst_multi_lang WIDESTRING(2), "
      u"hv_syst_multi_code WIDESTRING(50), hv_syst_multi_text WIDESTRING(1000), hv_syst_multi_form WIDESTRING(4), "
      u"hv_syst_multi_tag WIDESTRING(7))",
      u"CREATE TABLE hv_syst_directory (hv_syst_directory_id AUTOINC(INTEGER), hv_syst_directory_backup "
      u"WIDESTRING(250), hv_syst_directory_backup_mod BOOLEAN DEFAULT FALSE, hv_syst_directory_import "
      u"WIDESTRING(250), hv_syst_directory_import_mod BOOLEAN DEFAULT FALSE, hv_syst_directory_export "
      u"WIDESTRING(250), hv_syst_directory_export_mod BOOLEAN DEFAULT FALSE, hv_syst_directory_report "
      u"WIDESTRING(250), hv_syst_directory_report_mod BOOLEAN DEFAULT FALSE)",
      u"INSERT INTO hv_syst_directory (hv_syst_directory_backup) VALUES ('')",
  };
}

// The id column and its comma are put in front, so columns must name at least one column.
std::u16string Table(const std::u16string& name, const std::u16string& columns) {
  return u"CREATE TABLE " + name + u" (id AUTOINC(INTEGER), " + columns + u")";
}
// The columns keep this prefix in t_z0 too, so the single column list in Personal fits both tables
// built from it.
constexpr char16_t kPersonal[] =
    u"hv_syst_socialsite_perso_yn BOOLEAN, hv_syst_socialsite_perso_www WIDESTRING(100), "
    u"hv_syst_socialsite_perso_pass WIDESTRING(50), hv_syst_socialsite_enabled BOOLEAN, site WIDESTRING(20)";
// The password is derived from www: Personal(u"t_z0", 1, u"m1", u"one") stores 'm1' and 'pwm1',
// with both flags TRUE. Values are pasted between quotes unescaped, so they must hold no
// apostrophe.
std::u16string Personal(const std::u16string& table, int id, const std::u16string& www, const std::u16string& site) {
  return u"INSERT INTO " + table +
         u" (id, hv_syst_socialsite_perso_yn, hv_syst_socialsite_perso_www, hv_syst_socialsite_perso_pass, "
         u"hv_syst_socialsite_enabled, site) VALUES (" +
         platform::IntToStr(id) + u", TRUE, '" + www + u"', 'pw" + www + u"', TRUE, '" + site + u"')";
}
// Adds only the list entry and makes no table. MakePair relies on this for user_list, a name that
// has a row in the user's list but no table.
std::u16string Listed(const std::u16string& table, const std::u16string& kind) {
  return u"INSERT INTO hv_syst_tables (hv_syst_tables_name, hv_syst_tables_type) VALUES ('" + table + u"', '" + kind +
         u"')";
}
// The five text arguments share one type, so a swapped pair still compiles; the order is table,
// its kind, index type, index name, field. The row only describes an index and does not create it.
std::u16string IndexRow(const std::u16string& table, const std::u16string& kind, const std::u16string& type,
                        const std::u16string& name, const std::u16string& field, bool create) {
  return u"INSERT INTO hv_syst_index (hv_syst_index_tablename, hv_syst_index_tabletype, hv_syst_index_indextype, "
         u"hv_syst_index_indexname, hv_syst_index_fieldname, hv_syst_index_create_yesno) VALUES ('" +
         table + u"', '" + kind + u"', '" + type + u"', '" + name + u"', '" + field + u"', " +
         (create ? u"TRUE" : u"FALSE") + u")";
}

}  // namespace

// A master of the program's versions and a user database of an older
// build, with a table of each kind.
void MakePair(const std::string& master, const std::string& user, bool encrypted) {
  std::vector<std::u16string> m = Schema();
  std::vector<std::u16string> u = Schema();
  // The position of t_new matters: it is taken out of the user list below as tables[1].
  const std::vector<std::u16string> tables = {
      Table(u"t_e", u"v WIDESTRING(20)"), Table(u"t_new", u"v WIDESTRING(20)"), Table(u"hv_syst_socialsite", kPersonal),
      Table(u"t_z0", kPersonal),          Table(u"t_x2", u"v WIDESTRING(20)"),  Table(u"t_x0", u"v WIDESTRING(20)"),
      Table(u"t_s", u"v WIDESTRING(20)")};
  for (const std::u16string& t : tables) m.push_back(t), u.push_back(t);
  // The search compares whole statements and finds the one just pushed from the same string. It
  // has to succeed, because erasing end() is undefined.
  u.erase(std::find(u.begin(), u.end(), tables[1]));  // t_new is new in this version
  // Of the four indexes described here, only i_x2 also has a CREATE INDEX statement, and its row
  // says FALSE. The other three rows say TRUE, while the file itself gets no such index from this
  // list.
  m.insert(m.end(),
           {u"INSERT INTO hv_syst_master (hv_syst_master_version, hv_syst_master_minimum_version, "
            u"hv_syst_master_lang_code, hv_syst_master_validate_clicks) VALUES ('16.160430', '2016', 'EN', TRUE)",
            Listed(u"hv_syst_master", u"X"),
            Listed(u"hv_syst_tables", u"X"),
            Listed(u"t_e", u"E"),
            Listed(u"t_new", u"E"),
            Listed(u"hv_syst_socialsite", u"Z"),
            Listed(u"t_z0", u"Z"),
            Listed(u"t_x2", u"X"),
            Listed(u"t_x0", u"X"),
            Listed(u"t_s", u"S"),
            u"INSERT INTO t_new (v) VALUES ('shipped')",
            Personal(u"hv_syst_socialsite", 1, u"m1", u"one"),
            Personal(u"hv_syst_socialsite", 2, u"m2", u"two"),
            Personal(u"hv_syst_socialsite", 3, u"m3", u"three"),
            Personal(u"t_z0", 1, u"m1", u"one"),
            u"INSERT INTO t_x2 (v) VALUES ('m1')",
            u"INSERT INTO t_x2 (v) VALUES ('m2')",
            u"INSERT INTO t_x0 (v) VALUES ('m')",
            u"INSERT INTO t_s (v) VALUES ('master')",
            IndexRow(u"t_e", u"E", u"P", u"pk_t_e", u"id", true),
            IndexRow(u"t_e", u"E", u"U", u"u_t_e", u"v", true),
            IndexRow(u"t_x2", u"X", u"I", u"i_x2", u"v", false),
            IndexRow(u"t_s", u"S", u"I", u"i_s", u"v", true),
            u"CREATE INDEX i_x2 ON t_x2 (v)",
            u"INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, "
            u"hv_syst_multi_form, hv_syst_multi_tag) VALUES ('FR', 'pn_upgrade', 'Mise à jour', '9940', '0')"});
  // The version 16.150101 is below the master's 16.160430. The t_e ids are given explicitly and
  // out of order, so a copy that renumbers or reorders the rows can be told from one that keeps
  // them.
  u.insert(u.end(),
           {u"INSERT INTO hv_syst_master (hv_syst_master_version, hv_syst_master_minimum_version, "
            u"hv_syst_master_lang_code, hv_syst_master_validate_clicks) VALUES ('16.150101', '2016', 'FR', FALSE)",
            Listed(u"user_list", u"X"), u"INSERT INTO t_e (id, v) VALUES (5, 'five')",
            u"INSERT INTO t_e (id, v) VALUES (9, 'nine')", u"INSERT INTO t_e (id, v) VALUES (7, 'seven')",
            Personal(u"hv_syst_socialsite", 1, u"u1", u"mine"), Personal(u"hv_syst_socialsite", 2, u"u2", u"mine"),
            u"INSERT INTO t_x2 (v) VALUES ('mine')", u"INSERT INTO t_s (v) VALUES ('user')"});
  // The index statements' CREATE INDEX runs after the tables.
  std::stable_partition(m.begin(), m.end(), [](const std::u16string& s) { return s.starts_with(u"CREATE TABLE"); });
  MakeDatabase(master, m, encrypted);
  MakeDatabase(user, u, encrypted);
}

// Data() appends a bare file name to vgs_datadir, hence the closing slash. Only the data folder is
// created here; the documents folder is just named. The build equals the version MakePair writes
// into its master.
StartFixture::StartFixture() {
  box = &forms.MessageWindow();
  const fs::path data = root.Path() / "Data" / "Dovra";
  fs::create_directories(data);
  window->vgs_datadir = Wide(data.string() + "/");
  window->vgs_mydocsdir = Wide((root.Path() / "Docs" / "Dovra").string());
  window->vgs_release = u"2016";
  window->vgs_build = u"16.160430";
}

// Runs before the members are destroyed, so dm and the scratch folder still exist while the
// databases are closed.
StartFixture::~StartFixture() {
  Stop();
}

// A test may call this and open again, and the destructor then repeats it, so each step has to
// tolerate a second run. Each database is closed before its exclusive flag is cleared, and the
// data folder is released last.
void StartFixture::Stop() {
  window->vgo_cfs.reset();
  window->vgb_cfs_open = false;
  for (dve::TDVEDatabase* db : {dm->DovraDataBase, dm->DovraMasterDataBase}) db->Close(), db->SetExclusive(false);
  ReleaseDataFolder();
}

// Overwriting lets a test ask more than once.
std::u16string StartFixture::MasterData() {
  const fs::path copy = root.Path() / "master-copy.adb";
  fs::copy_file(DOVRA_TEST_MASTER, copy, fs::copy_options::overwrite_existing);
  return DataOf(copy.string());
}

// Call it once for each message, before the step that shows it. pending rises here and falls when
// the answer is used, so a value above zero at the end means that an expected message did not
// come.
void StartFixture::ExpectMessage() {
  ++pending;
  seams.driver.OnModal(u"fm9910", [this](vcl::TForm& f) {
    --pending;
    const auto caption = [&](const char16_t* name) {
      return dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption();
    };
    // The captions are read before the click, while the form is still up. They fill TShownMessage
    // by position: code, text, caption, OK tile.
    shown.push_back(
        {caption(u"lb_form2_caption"), caption(u"lb_text"), caption(u"lb_form_caption"), caption(u"bt_ok")});
    platform::vcl::Testing::Click(f, u"bt_ok");
  });
}

void StartFixture::PutMaster() {
  fs::copy_file(DOVRA_TEST_MASTER, Data("DvMaster.adb"), fs::copy_options::overwrite_existing);
}

// Works in two passes, so rows may be listed before the tables they go into; within a pass the
// list order holds. The test for "CREATE " is case-sensitive and looks only at the start, so a
// lower-case or indented create would land in the second pass. A null key stands for a plain file.
void MakeDatabase(const std::string& file, const std::vector<std::u16string>& statements, bool encrypted) {
  Databases dbs;
  dve::TDVEDatabase& db = dbs.Database("Made", file, 4096, encrypted ? &kDefaultDatabaseKey : nullptr);
  db.CreateDatabase();
  db.Open();
  dve::TDVEQuery& q = dbs.Query("Made", u"");
  for (const std::u16string& s : statements) {
    if (s.find(u"CREATE ") != 0) continue;
    q.Close();
    q.SetSQLText(s);
    q.ExecSQL();
  }
  // All remaining statements share one transaction and reach the file with a single commit.
  db.StartTransaction();
  for (const std::u16string& s : statements) {
    if (s.find(u"CREATE ") == 0) continue;
    SCOPED_TRACE(Utf8(s));
    q.Close();
    q.SetSQLText(s);
    q.ExecSQL();
  }
  db.Commit();
}

namespace {
// Puts the separator before each field but the first, so id 5 with 'five' becomes "5|five". A "|"
// inside a value is not escaped. No rows give an empty vector, and the query stays open for its
// owner to close.
std::vector<std::u16string> JoinedRows(dve::TDVEQuery& q) {
  q.Open();
  std::vector<std::u16string> rows;
  for (q.First(); !q.Eof(); q.Next()) {
    std::u16string row;
    for (int32_t i = 0; i < q.FieldCount(); ++i) row += (i ? u"|" : u"") + q.Fields(i)->AsString();
    rows.push_back(row);
  }
  return rows;
}
}  // namespace

// The strings are copies, so they outlive the local Databases object. Row order is whatever the
// query yields; use ORDER BY when a test depends on it.
std::vector<std::u16string> Rows(const std::string& file, const std::u16string& sql, bool encrypted) {
  Databases dbs;
  dbs.Database("Read", file, 4096, encrypted ? &kDefaultDatabaseKey : nullptr).Open();
  return JoinedRows(dbs.Query("Read", sql));
}

// Finds its database by name, so dm9000 must exist with that database open.
std::vector<std::u16string> SystemRows(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  return JoinedRows(q);
}

// Binary mode keeps each byte as it is. A file that cannot be opened yields an empty string.
std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Both files must exist first: two missing files would each read as empty and so compare equal.
bool SameBytes(const std::string& a, const std::string& b) {
  return fs::exists(a) && fs::exists(b) && ReadBytes(a) == ReadBytes(b);
}

std::u16string DataOf(const std::string& file) {
  Databases dbs;
  dve::TDVEDatabase& db = dbs.Database("Data", file, 4096);
  db.Open();
  platform::TStringList list;
  db.GetTablesList(&list);
  std::vector<std::u16string> tables;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Get(i) != u"hv_syst_directory") tables.push_back(list.Get(i));
  // Sorting makes the text independent of the order in which the engine lists tables, so two files
  // can be compared as strings. A table t_e with three rows gives the line "t_e 3".
  std::sort(tables.begin(), tables.end());
  std::u16string counts;
  for (const std::u16string& table : tables) {
    dve::TDVEQuery& q = dbs.Query("Data", u"SELECT COUNT(*) FROM " + table);
    q.Open();
    counts += table + u" " + q.Fields(0)->AsString() + u"\n";
    q.Close();
  }
  return counts;
}

}  // namespace dovra::testing
