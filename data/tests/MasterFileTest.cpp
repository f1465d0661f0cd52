// The built master database, read as the program reads it: its encryption,
// every component of the components list, the types and widths the forms
// rely on, the shipped rows, the table list and the index list.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MasterTesting.h"
#include "data/ComponentList.h"
#include "data/DatabaseKey.h"
#include "data/IndexStatements.h"
#include "data/Product.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Defs.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"

namespace dovra {
namespace {

using namespace dovra::testing;

const fs::path kSources = DOVRA_TEST_SOURCE_DIR;

class MasterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(DOVRA_TEST_MASTER, user_);
    fs::copy_file(DOVRA_TEST_MASTER, master_);
  }
  // The user database as the program opens it: pages of 4096 asked for,
  // the file's own 3072 used.
  dve::TDVEDatabase& User() {
    if (!userDb_) userDb_ = &dbs_.Database("DBBrevane", user_, 4096);
    return *userDb_;
  }
  dve::TDVEDatabase& Master() {
    if (!masterDb_) masterDb_ = &dbs_.Database("DBHvMaster", master_, 3072);
    return *masterDb_;
  }
  // Every row of a query over the user database, each row its columns'
  // texts joined by "|".
  std::vector<std::string> Rows(const std::u16string& sql) {
    dve::TDVEQuery& q = dbs_.Query("DBBrevane", sql);
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string row;
      for (int32_t i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + Utf8(q.Fields(i)->AsString());
      rows.push_back(row);
    }
    q.Close();
    return rows;
  }
  void Exec(const std::u16string& sql) {
    dve::TDVEQuery& q = dbs_.Query("DBBrevane", sql);
    q.ExecSQL();
  }

  ScratchFolder folder_;
  const std::string user_ = folder_.File("Dovra.adb");
  const std::string master_ = folder_.File("DvMaster.adb");
  Databases dbs_;
  dve::TDVEDatabase* userDb_ = nullptr;
  dve::TDVEDatabase* masterDb_ = nullptr;
};

TEST_F(MasterFile, OpensOnlyUnderTheKeyBytesTheCipherReads) {
  // Without the parameters: the engine's refusal of an encrypted file.
  dve::TDVEDatabase& plain = dbs_.Database("Plain", user_, 4096, nullptr);
  EXPECT_TRUE(plain.IsDatabaseEncrypted());
  EXPECT_ANY_THROW(plain.Open());
  EXPECT_FALSE(plain.Connected());

  // The top bit of each byte the cipher reads: an error, never other rows.
  for (size_t i = 0; i < kDatabaseKeyBytesUsed; ++i) {
    TDatabaseKey key = kDefaultDatabaseKey;
    key[i] ^= 0x80;
    dve::TDVEDatabase& wrong = dbs_.Database("Wrong" + std::to_string(i), user_, 4096, &key);
    EXPECT_ANY_THROW({
      wrong.Open();
      dve::TDVETable& t = dbs_.Table(wrong.DatabaseName(), u"hv_syst_tables");
      t.Open();
    }) << "key byte "
       << i;
    wrong.Close();
  }

  // The bytes beyond them change nothing, as the key's header says.
  TDatabaseKey tail = kDefaultDatabaseKey;
  tail[kDatabaseKeyBytesUsed] ^= 0x80;
  tail[kDatabaseKeySize - 1] ^= 0xFF;
  for (const TDatabaseKey* key : {&kDefaultDatabaseKey, static_cast<const TDatabaseKey*>(&tail)}) {
    dve::TDVEDatabase& db = dbs_.Database(key == &tail ? "Tail" : "Default", user_, 4096, key);
    db.Open();
    dve::TDVETable& t = dbs_.Table(db.DatabaseName(), u"hv_syst_tables");
    t.Open();
    EXPECT_EQ(t.RecordCount(), static_cast<int32_t>(ReadTableList(kSources / "schema/tables.txt").size()));
    t.Close();
    db.Close();
  }
}

TEST_F(MasterFile, EveryComponentOpensInItsOrderWithItsColumns) {
  User().Open();
  Master().Open();
  // The file keeps its own page size whatever the component asks for.
  ASSERT_NE(User().Handle(), nullptr);
  EXPECT_EQ(User().Handle()->Options.PageSize, 3072u);

  const ComponentsOpened found = OpenEveryComponent(dbs_, kSources);
  // The deletes run, on tables with nothing to delete.
  EXPECT_FALSE(found.RowsAffected.empty());
  for (const auto& [component, rows] : found.RowsAffected) EXPECT_EQ(rows, 0) << component;
  // The start opens 134 components; every table is reached by one entry.
  EXPECT_EQ(found.Opened, 134);
  for (const ListedTable& t : ReadTableList(kSources / "schema/tables.txt"))
    EXPECT_TRUE(found.Tables.count(Utf8(platform::LowerCaseWide(Wide(t.Name))))) << t.Name;
}

TEST_F(MasterFile, ColumnsHaveTheTypesAndWidthsTheFormsNeed) {
  // Each column's type as the file stores it, from the dump's table
  // definitions.
  const ToolRun dump = RunTool(DVMASTER_PATH, {"dump", user_});
  ASSERT_EQ(dump.Code, 0) << dump.Err;
  std::map<std::string, std::string> types;
  std::istringstream lines(dump.Out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("\t[")) continue;
    const size_t close = line.find("] ");
    if (close != std::string::npos) types[line.substr(2, close - 2)] = line.substr(close + 2);
  }
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"hv_syst_coun_desc", "WIDESTRING (100)"},
      {"hv_syst_owner_desc", "WIDESTRING (100)"},
      {"hv_book_hist_isbn", "WIDESTRING (15)"},
      {"hv_docs_hist_reference", "WIDESTRING (25)"},
      {"hv_comp_hist_reference", "WIDESTRING (12)"},
      {"hv_bank_acct_info", "WIDESTRING (250)"},
      {"hv_bank_inst_contact_phone", "WIDESTRING (100)"},
      {"hv_docs_inst_zipcode", "WIDESTRING (12)"},
      {"hv_docs_hist_login_code", "WIDESTRING (250)"},
      {"hv_docs_hist_login_name", "WIDESTRING (250)"},
      {"hv_peop_calender_monthname_local", "WIDESTRING (25)"},
      {"hv_syst_index_fieldname", "WIDESTRING (250)"},
      {"hv_syst_whoami_password", "WIDESTRING (250)"},
      {"hv_plan_hist_catg", "WIDESTRING (2)"},
      {"hv_syst_multi_text", "WIDESTRING (1000)"},
      {"hv_book_query_type", "WIDESTRING (1)"},
      {"hv_syst_webinfo_langcode", "WIDECHAR (2)"},  // written FIXEDWIDECHAR(2)
      {"hv_syst_help_text", "FORMATTEDMEMO "},
      {"hv_syst_help_unicode_text", "WIDEMEMO "},
      {"hv_syst_socialsite_image_16", "BLOB "},
      {"hv_syst_curr_rate", "FLOAT"},
      {"hv_syst_meteo_et_last_date", "DATETIME"},
      {"hv_syst_webinfo_shown", "LOGICAL DEFAULT False"},
      {"hv_medc_usage_hist_ID", "INTEGER"},
      {"hv_syst_tables_id", " AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1"},
  };
  for (const auto& [column, type] : cases) {
    ASSERT_TRUE(types.count(column)) << column;
    EXPECT_TRUE(types[column].starts_with(type)) << column << ": " << types[column];
  }
}

TEST_F(MasterFile, StoredValuesReadBackAsTheirTypesKeepThem) {
  User().Open();
  // A row without its Booleans reads false and is found by "= False", as
  // the web messages' query finds its unseen rows.
  Exec(u"INSERT INTO hv_syst_webinfo (hv_syst_webinfo_langcode, hv_syst_webinfo_message) VALUES ('EN', 'new')");
  EXPECT_EQ(Rows(u"SELECT hv_syst_webinfo_shown, hv_syst_webinfo_message FROM hv_syst_webinfo"),
            std::vector<std::string>{"False|new"});
  dve::TDVEQuery& unseen =
      dbs_.Query("DBBrevane",
                 u"SELECT TOP 1000000000\n\n * from hv_syst_webinfo\nwhere hv_syst_webinfo_langcode "
                 u"= :param1\nand hv_syst_webinfo_shown = False\norder by hv_syst_webinfo_datetime");
  unseen.ParamByName(u"param1")->SetAsWideString(u"EN");
  unseen.Open();
  EXPECT_EQ(unseen.RecordCount(), 1);
  unseen.Close();

  // A layout type is text; the modules' SQL writes it as a number or as a
  // text, and both find the same rows.
  Exec(u"INSERT INTO hv_medc_query (hv_medc_query_type, hv_medc_query_numb) VALUES ('1', 100)");
  Exec(u"INSERT INTO hv_medc_query (hv_medc_query_type, hv_medc_query_numb) VALUES ('0', 101)");
  Exec(u"INSERT INTO hv_medc_query (hv_medc_query_type, hv_medc_query_numb) VALUES ('1', 102)");
  const auto numbers = u"SELECT hv_medc_query_numb FROM hv_medc_query WHERE hv_medc_query_type = ";
  EXPECT_EQ(Rows(std::u16string(numbers) + u"1 ORDER BY hv_medc_query_numb"), (std::vector<std::string>{"100", "102"}));
  EXPECT_EQ(Rows(std::u16string(numbers) + u"'1' ORDER BY hv_medc_query_numb"),
            (std::vector<std::string>{"100", "102"}));

  // The formatted help text is 8-bit; the shown text is wide.
  Exec(u"INSERT INTO hv_syst_help (hv_syst_help_text, hv_syst_help_unicode_text) VALUES ('Čeština', 'Čeština')");
  EXPECT_EQ(
      Rows(u"SELECT hv_syst_help_text, hv_syst_help_unicode_text FROM hv_syst_help WHERE hv_syst_help_lang IS NULL"),
      std::vector<std::string>{"?eština|Čeština"});
}

TEST_F(MasterFile, ShipsTheRowsTheProgramExpects) {
  User().Open();
  EXPECT_EQ(Rows(u"SELECT hv_syst_totals_id, hv_syst_totals_type FROM hv_syst_totals ORDER BY hv_syst_totals_id"),
            (std::vector<std::string>{"1|book", "2|disc", "3|film", "4|comp", "5|wine", "6|post", "7|imag", "8|peop",
                                      "9|docs", "10|todo", "11|plan", "12|bant", "13|bana", "14|banb", "15|pass",
                                      "16|free", "17|medc"}));
  EXPECT_EQ(Rows(u"SELECT hv_syst_enable_lang_desc, hv_syst_enable_lang_enable, hv_syst_enable_lang_long FROM "
                 u"hv_syst_enable_lang"),
            (std::vector<std::string>{"FR|True|Français", "EN|True|English", "DE|True|Deutsch", "NL|True|Nederlands",
                                      "IT|True|Italiano", "HU|True|Magyar", "PL|True|Polski", "CZ|True|Čeština",
                                      "ES|True|Español", "PT|True|Português", "RO|True|Română"}));
  EXPECT_EQ(Rows(u"SELECT hv_plan_query_type, hv_plan_query_numb FROM hv_plan_query"),
            (std::vector<std::string>{"0|100", "0|101", "0|102", "0|103"}));
  const std::vector<std::string> lookups =
      Rows(u"SELECT hv_book_lookup_type, hv_book_lookup_bookdiscfilm, hv_book_lookup_command FROM hv_book_lookup");
  ASSERT_EQ(lookups.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(lookups[i].starts_with(std::vector<std::string>{"google", "isbndb", "xisbn"}[i] + "|book|https://"))
        << lookups[i];
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_filled, hv_syst_whoami_setpassword FROM hv_syst_whoami"),
            std::vector<std::string>{"False|False"});
  EXPECT_EQ(Rows(u"SELECT hv_syst_directory_backup_mod, hv_syst_directory_import_mod, hv_syst_directory_export_mod, "
                 u"hv_syst_directory_report_mod FROM hv_syst_directory"),
            std::vector<std::string>{"False|False|False|False"});
  // 366 days, each month and day once.
  EXPECT_EQ(Rows(u"SELECT COUNT(*), COUNT(DISTINCT hv_peop_calendar_monthday_text) FROM hv_peop_calendar"),
            std::vector<std::string>{"366|366"});
  EXPECT_EQ(Rows(u"SELECT hv_peop_calendar_month, hv_peop_calendar_day FROM hv_peop_calendar WHERE "
                 u"hv_peop_calendar_monthday_text = '0229'"),
            std::vector<std::string>{"2|29"});

  // The settings row: the emptied database's defaults, with the product's
  // numbers and addresses of this build.
  dve::TDVETable& master = dbs_.Table("DBBrevane", u"hv_syst_master");
  master.Open();
  ASSERT_EQ(master.RecordCount(), 1);
  const auto text = [&](const char16_t* c) { return master.FieldByName(c)->AsString(); };
  const auto number = [&](const char16_t* c) { return master.FieldByName(c)->AsInteger(); };
  const auto flag = [&](const char16_t* c) { return master.FieldByName(c)->AsBoolean(); };
  EXPECT_EQ(text(u"hv_syst_master_lang_code"), u"EN");
  EXPECT_EQ(text(u"hv_syst_master_celsfahr"), u"C");
  EXPECT_EQ(number(u"hv_syst_master_todo_signal"), 5);
  EXPECT_EQ(number(u"hv_syst_master_keep_plan_alerts_days"), 5);
  EXPECT_EQ(number(u"hv_syst_master_medc_noon_time"), 1300);
  EXPECT_FALSE(flag(u"hv_syst_master_new_medc"));
  EXPECT_TRUE(flag(u"hv_syst_master_validate_clicks"));
  EXPECT_FALSE(flag(u"hv_syst_master_global_new"));
  EXPECT_EQ(text(u"hv_syst_master_version"), ProductBuild());
  EXPECT_EQ(text(u"hv_syst_master_version"), u"16.160430");
  EXPECT_EQ(text(u"hv_syst_master_minimum_version"), u"2016");
  EXPECT_EQ(text(u"hv_syst_master_minimum_version"), ProductRelease());
  EXPECT_EQ(text(u"hv_syst_master_website"), ProductWebsite());
  EXPECT_EQ(text(u"hv_syst_master_internet_home"), ProductWebsite());
  EXPECT_EQ(text(u"hv_syst_master_email"), ProductEmail());
  // 1 January of a year: the build's.
  const double backup = master.FieldByName(u"hv_syst_master_backup_last")->AsDateTime();
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(backup, y, m, d);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  EXPECT_GE(y, 2024);
  for (const char16_t* date :
       {u"hv_syst_master_clean_last", u"hv_syst_master_compact_last", u"hv_syst_master_emptydb_last",
        u"hv_syst_master_restore_last", u"hv_syst_master_marketing", u"hv_syst_master_logged_in_last",
        u"hv_syst_master_logged_in_now"})
    EXPECT_EQ(master.FieldByName(date)->AsDateTime(), backup) << Utf8(date);
  master.Close();
}

TEST_F(MasterFile, ListsEveryTableOnceWithItsKind) {
  const std::vector<ListedTable> listed = ReadTableList(kSources / "schema/tables.txt");
  User().Open();
  std::vector<std::string> expected;
  for (const ListedTable& t : listed) expected.push_back(t.Name + "|" + t.Kind);
  EXPECT_EQ(Rows(u"SELECT hv_syst_tables_name, hv_syst_tables_type FROM hv_syst_tables ORDER BY hv_syst_tables_id"),
            expected);
  EXPECT_EQ(listed.size(), 135u);

  // The file holds the listed tables, no others.
  dve::TDVEWideStringList names;
  User().GetTablesList(&names);
  ASSERT_EQ(names.Count(), static_cast<int32_t>(listed.size()));

  std::set<std::string> shipped;
  for (const fs::directory_entry& f : fs::directory_iterator(kSources / "rows"))
    shipped.insert(f.path().stem().string());
  const std::set<std::string> x = {"hv_syst_master", "hv_syst_whoami", "hv_syst_directory", "hv_syst_tables"};
  for (const ListedTable& t : listed) {
    SCOPED_TRACE(t.Name);
    dve::TDVETable& table = dbs_.Table("DBBrevane", Wide(t.Name));
    table.Open();
    const int32_t rows = table.RecordCount();
    table.Close();
    if (x.count(t.Name)) {
      EXPECT_EQ(t.Kind, "X");
      if (t.Name != "hv_syst_tables") {
        EXPECT_EQ(rows, 1);
      }
    } else if (t.Name == "hv_syst_socialsite") {
      EXPECT_EQ(t.Kind, "Z");
    } else if (shipped.count(t.Name) || t.Name == "hv_syst_index") {
      EXPECT_EQ(t.Kind, "S");
    } else if (t.Kind == "E") {
      EXPECT_EQ(rows, 0);
    } else {
      EXPECT_EQ(t.Kind, "S");  // a working table
    }
  }
}

// A dump's statements per table, from its CREATE TABLE to the next.
std::map<std::string, std::string> DumpByTable(const std::string& dump) {
  std::map<std::string, std::string> tables;
  const std::string create = "CREATE TABLE [";
  for (size_t at = dump.find(create); at != std::string::npos;) {
    const size_t next = dump.find(create, at + 1);
    const std::string block = dump.substr(at, next == std::string::npos ? std::string::npos : next - at);
    tables[block.substr(create.size(), block.find(']') - create.size())] = block;
    at = next;
  }
  return tables;
}

// The index rows of the file's tables, in table and index order.
std::vector<TIndexRow> IndexRows(Databases& dbs, const std::string& alias) {
  std::vector<TIndexRow> rows;
  dve::TDVETable& t = dbs.Table(alias, u"hv_syst_index");
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) {
    const auto f = [&](const char16_t* c) { return t.FieldByName(std::u16string(u"hv_syst_index_") + c)->AsString(); };
    rows.push_back({f(u"tablename"), f(u"tabletype"), f(u"indextype"), f(u"indexname"), f(u"fieldname"),
                    t.FieldByName(u"hv_syst_index_create_yesno")->AsBoolean()});
  }
  t.Close();
  return rows;
}

TEST_F(MasterFile, IndexListRecreatesEveryIndexOfTheFile) {
  User().Open();
  const std::vector<TIndexRow> rows = IndexRows(dbs_, "DBBrevane");
  // One row per index the file holds, in the table list's order.
  std::vector<std::string> fromFile;
  std::map<std::string, std::string> kinds;
  for (const ListedTable& listed : ReadTableList(kSources / "schema/tables.txt")) {
    kinds[listed.Name] = listed.Kind;
    dve::TDVETable& t = dbs_.Table("DBBrevane", Wide(listed.Name));
    t.IndexDefs().Update();
    for (int32_t i = 0; i < t.IndexDefs().Count(); ++i) {
      const platform::TIndexDef& def = *t.IndexDefs()[i];
      std::u16string fields = def.Fields();
      std::replace(fields.begin(), fields.end(), u';', u',');
      std::string shown;
      for (char c : Utf8(fields)) shown += c == ',' ? std::string(", ") : std::string(1, c);
      const char* type = def.HasOption(platform::ixPrimary) ? "P" : def.HasOption(platform::ixUnique) ? "U" : "I";
      fromFile.push_back(listed.Name + "|" + listed.Kind + "|" + type + "|" + Utf8(def.Name()) + "|" + shown + "|1");
    }
  }
  std::vector<std::string> listedRows;
  for (const TIndexRow& r : rows)
    listedRows.push_back(Utf8(r.TableName) + "|" + Utf8(r.TableType) + "|" + Utf8(r.IndexType) + "|" +
                         Utf8(r.IndexName) + "|" + Utf8(r.FieldName) + "|" + (r.Create ? "1" : "0"));
  EXPECT_EQ(listedRows, fromFile);
  for (const char* named :
       {"hv_syst_key|S|I|@hv_syst_key_action_id|hv_syst_key_action_id|1",
        "hv_peop_query|S|I|@hv_peop_query_numb|hv_peop_query_numb|1",
        "hv_peop_calendar|S|U|@hv_peop_calendar_month|hv_peop_calendar_month, hv_peop_calendar_day|1",
        "hv_syst_coun|E|U|@hv_syst_coun_id|hv_syst_coun_id|1",
        "hv_book_label|E|P|@hv_book_label_id|hv_book_label_id|1"})
    EXPECT_NE(std::find(listedRows.begin(), listedRows.end(), named), listedRows.end()) << named;
  User().Close();

  // Every row's statements, of kind S too, on a copy: the same file after.
  const ToolRun before = RunTool(DVMASTER_PATH, {"dump", user_});
  ASSERT_EQ(before.Code, 0) << before.Err;
  User().Open();
  for (const TIndexRow& r : rows) {
    std::u16string script;
    for (const std::u16string& line : IndexStatements(r)) script += line + u"\n";
    SCOPED_TRACE(Utf8(script));
    dve::TDVEQuery& q = dbs_.Query("DBBrevane", script);
    ASSERT_NO_THROW(q.ExecSQL());
  }
  User().Close();
  const ToolRun after = RunTool(DVMASTER_PATH, {"dump", user_});
  ASSERT_EQ(after.Code, 0) << after.Err;
  // The same tables, indexes and rows; a table whose primary key was made
  // again moves to the end of the file's table list (the engine rebuilds
  // it), which nothing reads: the upgrade goes by the table list.
  EXPECT_EQ(DumpByTable(after.Out), DumpByTable(before.Out));

  // The calendar's index is unique again after them.
  User().Open();
  EXPECT_ANY_THROW(Exec(u"INSERT INTO hv_peop_calendar (hv_peop_calendar_month, hv_peop_calendar_day) VALUES (2, 29)"));
  Exec(u"INSERT INTO hv_peop_calendar (hv_peop_calendar_month, hv_peop_calendar_day) VALUES (2, 30)");
}

}  // namespace
}  // namespace dovra
