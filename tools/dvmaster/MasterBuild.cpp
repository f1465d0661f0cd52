/*
 * Builds the master database as a new file beside the target and puts it in the target's place
 * once every check has passed. Run drives it: the schema scripts create the tables, the row files
 * fill them, the two lists are written from the table list and the real indexes, the further steps
 * add their rows, and two checks read the result back. The steps share one open database, one
 * query for the statements, the parsed table list, the parameters and a cache of column widths, so
 * their order matters. An exception at any point discards the new file and leaves Run as it came.
 */
#include "tools/dvmaster/MasterBuild.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "data/ComponentList.h"
#include "data/DatabaseKey.h"
#include "data/IndexStatements.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVECryptoParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/storage/DVEJournal.h"
#include "platform/db/Fields.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/DatabaseFiles.h"

namespace dvmaster {
namespace {

namespace fs = std::filesystem;

// The component's alias while the master is built.
constexpr char kDatabaseName[] = "DBHvMaster";
// The two lists the build fills itself; the upgrade skips the table list's
// own row, so it is the one X table that ships more than one row.
constexpr char16_t kTableList[] = u"hv_syst_tables";
constexpr char16_t kIndexList[] = u"hv_syst_index";

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}
std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}
std::u16string Upper(const std::u16string& s) {
  return platform::UpperCaseWide(s);
}

// Looks at the first six characters after leading blanks, whatever their case: "  select a" gives
// SELECT. A text that opens with a comment or a bracket does not count as a select. An empty or
// blank text gives npos and is none either.
bool IsSelect(const std::u16string& sql) {
  const size_t first = sql.find_first_not_of(u" \t\r\n");
  return first != std::u16string::npos && Upper(sql.substr(first, 6)) == u"SELECT";
}

// The .sql files of a folder, sorted by name (none when it is missing).
std::vector<std::string> SqlFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form returns false for a missing folder where the plain form could throw, so a
  // source tree without the folder gives an empty list.
  if (!fs::is_directory(folder, ec)) return names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ".sql") names.push_back(e.path().filename().string());
  // A directory iterator promises no order; sorting makes the build run alike on every machine.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Runs the work between StartTransaction and Commit. If the work throws, its changes are rolled
// back and the same exception goes on to the caller. The commit stands outside the try, so an
// error in it passes up without a rollback here, and Run discards the file.
void MasterBuild::InOneTransaction(const std::function<void()>& work) {
  FDatabase->StartTransaction();
  try {
    work();
  } catch (...) {
    try {
      FDatabase->Rollback();
    } catch (const std::exception&) {
      // The new file is discarded; the first error is the one to report.
    }
    // The inner handler has ended by now, so the bare throw passes on the work's exception and not
    // the rollback's.
    throw;
  }
  FDatabase->Commit(false);
}

MasterBuild::MasterBuild(MasterBuildSettings settings) : FSettings(std::move(settings)) {
  // With Out "master.dat" the build writes "master.dat.new". The name must be set before Discard
  // can run, since Discard deletes by it.
  FNewFile = FSettings.Out + ".new";
}

MasterBuild::~MasterBuild() {
  Discard();
}

std::string MasterBuild::SourcePath(const std::string& relative) const {
  return (fs::path(FSettings.SourceDir) / relative).string();
}

// The path as messages show it: the source folder's own name, then the relative path, with forward
// slashes. "/home/src/master/" normalises with its trailing slash, which leaves an empty filename,
// so the parent step gives "/home/src/master" and the result is "master/rows/x.sql". This works on
// the text of the path and does not touch the disk.
std::string MasterBuild::Shown(const std::string& relative) const {
  fs::path dir = fs::path(FSettings.SourceDir).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  return (dir.filename() / relative).generic_string();
}

void MasterBuild::Run() {
  // Declared outside the try, so it lives through every step, the final replacement and the
  // discarding after an error.
  dvetool::UnsyncedCommits unsynced;
  try {
    CreateNewFile();
    RunSchemaScripts();
    RunRowFiles();
    // Both lists go in together or not at all. They come after the schema because the index list
    // is read from the tables as they were really created.
    InOneTransaction([this] {
      FillTableList();
      FillIndexList();
    });
    for (const BuildStep& step : FurtherBuildSteps()) step.Run(*this);
    // The checks follow the further steps, as those add rows too and the counts must hold for the
    // file as it will ship.
    CheckShippedRows();
    CheckComponents();
    PutInPlace();
  } catch (...) {
    Discard();
    throw;
  }
}

void MasterBuild::CreateNewFile() {
  // Clears what an earlier, broken build may have left under the same name, before the database is
  // created there.
  Discard();
  FDatabase = std::make_unique<dve::TDVEDatabase>(nullptr);
  dve::TDVEDatabase& db = *FDatabase;
  db.SetSession(dve::DVEDefaultSession());
  db.SetDatabaseName(kDatabaseName);
  db.SetDatabaseFileName(Wide(FNewFile));
  // As the program's master database component: one session, pages of
  // 3072 bytes in extents of 8.
  db.Options().SetMaxSessionCount(1);
  db.Options().SetPageSize(3072);
  db.Options().SetExtentPageCount(8);
  // The page settings above and these parameters are set before CreateDatabase, which lays out the
  // file; keep new settings of that sort above that call.
  dovra::PutDatabaseCryptoParams(db.CryptoParams());
  db.SetExclusive(true);
  db.CreateDatabase();
  db.Open();
  // The one query that RunStatement uses again for each statement; it must go before the database
  // does, as PutInPlace and Discard do it.
  FQuery = std::make_unique<dve::TDVEQuery>(nullptr);
  FQuery->SetSessionName(db.SessionName());
  FQuery->SetDatabaseName(kDatabaseName);
}

// Runs one statement with its parameters filled by name from the settings. Errors of the engine
// come out as a SourceError that carries the file and the statement's line. It opens no
// transaction of its own; callers that need one wrap it in InOneTransaction.
void MasterBuild::RunStatement(const Statement& statement, const std::string& shownFile) {
  try {
    FQuery->Close();
    // Parameter checking is on before the text is set, because setting the text is what fills the
    // Params the loop below walks. A statement without parameters skips the loop.
    FQuery->SetParamCheck(true);
    FQuery->SetSQLText(statement.Text);
    for (int32_t i = 0; i < FQuery->ParamCount(); ++i) {
      platform::TParam* param = FQuery->Params().Items(i);
      const auto value = std::find_if(FSettings.Parameters.begin(), FSettings.Parameters.end(),
                                      [&](const auto& p) { return SameName(p.first, param->Name()); });
      if (value == FSettings.Parameters.end())
        throw SourceError(Where(shownFile, statement.Line, "parameter :" + Utf8(param->Name()) + " has no value"));
      // A value with a date and time is bound as that type; otherwise its text is bound, even when
      // empty.
      if (value->second.DateTime)
        param->SetAsDateTime(*value->second.DateTime);
      else
        param->SetAsWideString(value->second.Text);
    }
    FQuery->Prepare();
    // Tells the processor on which line of the source the text starts, so that its own line
    // numbers fit the file. It is asked for after Prepare; a null handle or one of another type
    // just skips this.
    if (auto* processor = dynamic_cast<dve::TDVELocalSQLProcessor*>(FQuery->StmtHandle()))
      processor->FirstLineNum = statement.TextLine;
    FQuery->ExecSQL();
    FQuery->Close();
    FQuery->UnPrepare();
  } catch (const SourceError&) {
    // Such an error already names its place; the handler below would put a second place in front
    // of it.
    throw;
  } catch (const std::exception& e) {
    try {
      FQuery->Close();
      FQuery->UnPrepare();
    } catch (const std::exception&) {
      // The statement's own error is the one to report.
    }
    throw SourceError(Where(shownFile, statement.Line, e.what()));
  }
}

// The result points into FTables, and both RunSchemaScripts and RunRowFiles use its position there
// as the table's rank. FTables must therefore not change once it is parsed. Null means the name is
// not listed.
const TableListEntry* MasterBuild::FindTable(const std::u16string& name) const {
  for (const TableListEntry& t : FTables)
    if (SameName(t.Name, name)) return &t;
  return nullptr;
}

// Checks the scripts against the table list in both directions before running any: what a script
// creates must be listed, and what is listed must be created by exactly one statement. Then it
// runs them in list order and looks at the tables that really came about.
void MasterBuild::RunSchemaScripts() {
  FTablesShown = Shown("schema/tables.txt");
  FTables = ParseTableList(ReadSourceFile(SourcePath("schema/tables.txt"), FTablesShown));

  // Every script's statements and the tables it creates, before any runs:
  // a table created twice, or missing from the table list, is named with
  // both places.
  struct Script {
    SourceFile File;
    std::vector<Statement> Statements;
    size_t FirstTable = std::numeric_limits<size_t>::max();  // its first table's place in the list
  };
  struct Place {
    std::string Shown;
    int Line;
  };
  std::vector<Script> scripts;
  std::map<std::u16string, Place> created;
  for (const std::string& name : SqlFiles(SourcePath("schema"))) {
    Script s{ReadSourceFile(SourcePath("schema/" + name), Shown("schema/" + name)), {}};
    s.Statements = SplitStatements(s.File);
    for (const Statement& st : s.Statements) {
      const std::u16string table = CreatedTable(st);
      if (table.empty()) continue;
      // A failed emplace leaves the first entry alone and returns it, which is how the message can
      // name the earlier place as well. The key is in upper case, so two spellings of a name count
      // as one table.
      const auto [at, fresh] = created.emplace(Upper(table), Place{s.File.Shown, st.Line});
      if (!fresh)
        throw SourceError(Where(s.File.Shown, st.Line,
                                "table " + Utf8(table) + " is created here and at " + at->second.Shown + ":" +
                                    std::to_string(at->second.Line)));
      const TableListEntry* listed = FindTable(table);
      if (!listed)
        throw SourceError(Where(s.File.Shown, st.Line, "table " + Utf8(table) + " is not in " + FTablesShown));
      // The distance from the start of the list is the table's index. A script that creates
      // entries 7, 2 and 5 ends with 2 and is sorted by that.
      s.FirstTable = std::min(s.FirstTable, static_cast<size_t>(listed - FTables.data()));
    }
    scripts.push_back(std::move(s));
  }
  // The other direction: a listed table that no script creates would make the later steps fail on
  // a missing table, with a less useful message.
  for (const TableListEntry& t : FTables)
    if (!created.count(Upper(t.Name)))
      throw SourceError(
          Where(FTablesShown, t.Line, "table " + Utf8(t.Name) + " is created by no script in " + Shown("schema")));

  // The scripts run in table order, so that the file lists its tables as
  // the table list does.
  std::stable_sort(scripts.begin(), scripts.end(),
                   [](const Script& a, const Script& b) { return a.FirstTable < b.FirstTable; });
  // Scripts without a CREATE TABLE kept the maximum as their place, so they run after the others.
  // The sort is stable, so they stay in file name order among themselves.
  for (const Script& s : scripts)
    for (const Statement& st : s.Statements) RunStatement(st, s.File.Shown);

  // A statement that makes a table without a CREATE TABLE of its own.
  dve::TDVEWideStringList names;
  FDatabase->GetTablesList(&names);
  for (int32_t i = 0; i < names.Count(); ++i)
    if (!FindTable(names.GetStrings(i)))
      throw SourceError(
          Where(FTablesShown, 0, "the scripts made table " + Utf8(names.GetStrings(i)) + ", which it lacks"));
}

// The number of characters a text column holds, or 0 for a column of another type, which callers
// take as "no limit to check". An unknown column is an error at the caller's file and line. A
// table's columns are read at the first question and kept in FWidths, so ask only when the schema
// is final.
int32_t MasterBuild::TextWidth(const std::u16string& table, const std::u16string& column, const std::string& shownFile,
                               int line) {
  auto widths = FWidths.find(Upper(table));
  if (widths == FWidths.end()) {
    dve::TDVETable t(nullptr);
    t.SetSessionName(FDatabase->SessionName());
    t.SetDatabaseName(kDatabaseName);
    t.SetTableName(table);
    t.FieldDefs().Update();
    std::map<std::u16string, int32_t> columns;
    for (int32_t i = 0; i < t.FieldDefs().Count(); ++i) {
      const platform::TFieldDef& def = *t.FieldDefs()[i];
      const bool text = def.DataType() == platform::ftString || def.DataType() == platform::ftWideString ||
                        def.DataType() == platform::ftFixedChar || def.DataType() == platform::ftFixedWideChar;
      // A text column of size 40 is stored as 40 and an integer column as 0. The 0 keeps the
      // column known, so that it is not reported as missing.
      columns[Upper(def.Name())] = text ? def.Size() : 0;
    }
    widths = FWidths.emplace(Upper(table), std::move(columns)).first;
  }
  const auto width = widths->second.find(Upper(column));
  if (width == widths->second.end())
    throw SourceError(Where(shownFile, line, "table " + Utf8(table) + " has no column " + Utf8(column)));
  return width->second;
}

// Loads the row files, one transaction for each. All file names are checked against the table list
// before the first row goes in, so a misnamed file or one for a kind E table stops the build
// early.
void MasterBuild::RunRowFiles() {
  struct RowFile {
    const TableListEntry* Table;
    std::string Relative;
  };
  std::vector<RowFile> files;
  for (const std::string& name : SqlFiles(SourcePath("rows"))) {
    const std::string relative = "rows/" + name;
    // The file name is the table name: "hv_syst_help.sql" fills hv_syst_help.
    const std::u16string table = Wide(fs::path(name).stem().string());
    const TableListEntry* listed = FindTable(table);
    if (!listed)
      throw SourceError(Where(Shown(relative), 0, "there is no table " + Utf8(table) + " in " + FTablesShown));
    if (listed->Kind == u"E")
      throw SourceError(Where(Shown(relative), 0,
                              "table " + Utf8(table) +
                                  " is of kind E: user data ships empty, or every upgrade "
                                  "would add the master's rows to the user's"));
    files.push_back({listed, relative});
  }
  // Both pointers lead into FTables, so comparing them gives the order of the table list, whatever
  // the files' alphabetical order.
  std::sort(files.begin(), files.end(), [](const RowFile& a, const RowFile& b) { return a.Table < b.Table; });

  for (const RowFile& f : files)
    InOneTransaction([&] {
      const SourceFile file = ReadSourceFile(SourcePath(f.Relative), Shown(f.Relative));
      for (const Statement& st : SplitStatements(file)) {
        const RowInsert row = ParseRowInsert(st, file.Shown);
        if (!SameName(row.Table, f.Table->Name))
          throw SourceError(
              Where(file.Shown, st.Line, "inserts into " + Utf8(row.Table) + ", not into " + Utf8(f.Table->Name)));
        // The engine would cut a longer text without a word.
        for (size_t i = 0; i < row.Columns.size(); ++i) {
          const RowValue& v = row.Values[i];
          // Asked for each column, numbers included, since the call also proves that the column
          // exists.
          const int32_t width = TextWidth(row.Table, row.Columns[i], file.Shown, st.Line);
          std::u16string text = v.Text;
          if (v.What == RowValue::Kind::Parameter) {
            const auto p = std::find_if(FSettings.Parameters.begin(), FSettings.Parameters.end(),
                                        [&](const auto& e) { return SameName(e.first, v.Text); });
            // A parameter without a value counts as empty here and passes the width check;
            // RunStatement then reports it as missing. A date has no text to measure.
            text = p == FSettings.Parameters.end() || p->second.DateTime ? u"" : p->second.Text;
          } else if (v.What != RowValue::Kind::Text) {
            continue;
          }
          // The size counts UTF-16 units, so a character outside the basic plane counts as two.
          // For a column of 40, a text of 40 passes and one of 41 stops the build.
          if (width > 0 && static_cast<int64_t>(text.size()) > width)
            throw SourceError(Where(file.Shown, st.Line,
                                    "the text for column " + Utf8(row.Columns[i]) + " has " +
                                        std::to_string(text.size()) + " characters; the column holds " +
                                        std::to_string(width)));
        }
        RunStatement(st, file.Shown);
      }
    });
}

// Writes one row for each entry of the table list, in its order. The values travel as two
// temporary parameters, so names need no quoting and RunStatement serves here too.
void MasterBuild::FillTableList() {
  for (const TableListEntry& t : FTables) {
    FSettings.Parameters[u"list_name"] = {t.Name, std::nullopt};
    FSettings.Parameters[u"list_kind"] = {t.Kind, std::nullopt};
    RunStatement({std::u16string(u"INSERT INTO ") + kTableList + u" (" + kTableList + u"_name, " + kTableList +
                      u"_type) VALUES (:list_name, :list_kind)",
                  0, t.Line},
                 FTablesShown);
  }
  // Taken out again so that no later statement can pick up the last table's values by these names.
  FSettings.Parameters.erase(u"list_name");
  FSettings.Parameters.erase(u"list_kind");
}

// Collects the indexes of all listed tables from the new file itself, not from the scripts, and
// then writes them to the index list. The database's own definitions decide, so an index that came
// with a primary key is listed if the engine reports it.
void MasterBuild::FillIndexList() {
  std::vector<dovra::TIndexRow> rows;
  for (const TableListEntry& t : FTables) {
    dve::TDVETable table(nullptr);
    table.SetSessionName(FDatabase->SessionName());
    table.SetDatabaseName(kDatabaseName);
    table.SetTableName(t.Name);
    table.IndexDefs().Update();
    for (int32_t i = 0; i < table.IndexDefs().Count(); ++i) {
      const platform::TIndexDef& def = *table.IndexDefs()[i];
      // The list carries names, columns and uniqueness only.
      if (!def.DescFields().empty() || !def.CaseInsFields().empty() || def.HasOption(platform::ixDescending) ||
          def.HasOption(platform::ixCaseInsensitive) || !def.Expression().empty())
        throw SourceError(Where(FTablesShown, t.Line,
                                "index " + Utf8(def.Name()) + " of " + Utf8(t.Name) +
                                    " is descending, without case or an expression, which the index list cannot "
                                    "carry"));
      // The definition separates fields with semicolons, the list with a comma and a blank. For
      // "a;b;c" the first hit at 1 gives "a, b;c"; the search goes on at 3, just past the inserted
      // pair, and ends with "a, b, c".
      std::u16string fields = def.Fields();
      for (size_t at = fields.find(u';'); at != std::u16string::npos; at = fields.find(u';', at + 2))
        fields.replace(at, 1, u", ");
      // Primary is tested first, so an index that has both options is listed as primary and not as
      // unique.
      const char16_t* type = def.HasOption(platform::ixPrimary)  ? dovra::kIndexPrimary
                             : def.HasOption(platform::ixUnique) ? dovra::kIndexUnique
                                                                 : dovra::kIndexPlain;
      rows.push_back({t.Name, t.Kind, type, def.Name(), fields, true});
    }
  }
  const std::u16string l = kIndexList;
  for (const dovra::TIndexRow& r : rows) {
    FSettings.Parameters[u"index_table"] = {r.TableName, std::nullopt};
    FSettings.Parameters[u"index_kind"] = {r.TableType, std::nullopt};
    FSettings.Parameters[u"index_type"] = {r.IndexType, std::nullopt};
    FSettings.Parameters[u"index_name"] = {r.IndexName, std::nullopt};
    FSettings.Parameters[u"index_fields"] = {r.FieldName, std::nullopt};
    // The column names are the table's name with a suffix, so they follow kIndexList if it
    // changes. The suffixes and the parameter names set above must stay in step with this text.
    const Statement insert{u"INSERT INTO " + l + u" (" + l + u"_tablename, " + l + u"_tabletype, " + l +
                               u"_indextype, " + l + u"_indexname, " + l + u"_fieldname, " + l +
                               u"_create_yesno) VALUES (:index_table, :index_kind, :index_type, :index_name, "
                               u":index_fields, TRUE)",
                           0, 0};
    // The engine would cut a longer text without a word.
    for (const auto& [column, value] : {std::pair{u"_tablename", r.TableName}, std::pair{u"_indexname", r.IndexName},
                                        std::pair{u"_fieldname", r.FieldName}}) {
      // The limit comes from the index list's own column. A joined field list is the likeliest to
      // outgrow it, as it gains a blank for each separator.
      const int32_t width = TextWidth(l, l + column, FTablesShown, 0);
      if (width > 0 && static_cast<int64_t>(value.size()) > width)
        throw SourceError(Where(FTablesShown, 0,
                                "the index list's column " + Utf8(l + column) + " holds " + std::to_string(width) +
                                    " characters, too few for \"" + Utf8(value) + "\""));
    }
    RunStatement(insert, FTablesShown);
  }
  for (const char16_t* p : {u"index_table", u"index_kind", u"index_type", u"index_name", u"index_fields"})
    FSettings.Parameters.erase(p);
}

// Counts through a table component of its own, so the shared query is left alone. The further
// steps use it to make sure that a table is still empty before they fill it.
int64_t MasterBuild::RowCount(const std::u16string& table) {
  dve::TDVETable t(nullptr);
  t.SetSessionName(FDatabase->SessionName());
  t.SetDatabaseName(kDatabaseName);
  t.SetTableName(table);
  t.Open();
  const int64_t n = t.RecordCount();
  t.Close();
  return n;
}

// Kind X must hold one row, the table list excepted, and kind E none; other kinds may hold any
// number. RunRowFiles has already refused files for kind E, so this catches rows that a schema
// script or a further step put there.
void MasterBuild::CheckShippedRows() {
  for (const TableListEntry& t : FTables) {
    const int64_t n = RowCount(t.Name);
    if (t.Kind == u"X" && !SameName(t.Name, kTableList) && n != 1)
      throw SourceError(Where(FTablesShown, t.Line,
                              "table " + Utf8(t.Name) + " of kind X holds " + std::to_string(n) +
                                  " rows: the upgrade deletes the master's first row and adds the user's, so it "
                                  "ships exactly one"));
    if (t.Kind == u"E" && n != 0)
      throw SourceError(
          Where(FTablesShown, t.Line,
                "table " + Utf8(t.Name) + " of kind E holds " + std::to_string(n) + " rows: user data ships empty"));
  }
}

// Tries each entry of the component list on the finished file: a table is opened with its index
// and filter, a select is run, and the listed columns are looked up in the result. A mismatch
// between schema and components thus stops the build, under the component's name and line.
void MasterBuild::CheckComponents() {
  const std::string shown = Shown("schema/components.tsv");
  std::vector<dovra::TComponentEntry> entries;
  try {
    entries = dovra::ReadComponentList(SourcePath("schema/components.tsv"), shown);
  } catch (const std::runtime_error& e) {
    throw SourceError(e.what());
  }
  for (const dovra::TComponentEntry& e : entries) {
    // Throws, so nothing after a call to it runs. The try below lets its SourceError through
    // unchanged; otherwise the place and the component would be put in front twice.
    const auto fail = [&](const std::string& why) {
      throw SourceError(Where(shown, e.Line, e.Component + ": " + why));
    };
    try {
      // Held as the common base, so that one column check serves tables and queries alike.
      std::unique_ptr<platform::TDataSet> set;
      if (!e.IsQuery()) {
        auto t = std::make_unique<dve::TDVETable>(nullptr);
        t->SetSessionName(FDatabase->SessionName());
        t->SetDatabaseName(kDatabaseName);
        t->SetTableName(Wide(e.Table));
        if (!e.Index.empty()) t->SetIndexName(Wide(e.Index));
        if (!e.Filter.empty()) {
          t->SetFilter(Wide(e.Filter));
          t->SetFiltered(true);
        }
        t->Open();
        set = std::move(t);
      } else {
        auto q = std::make_unique<dve::TDVEQuery>(nullptr);
        q->SetSessionName(FDatabase->SessionName());
        q->SetDatabaseName(kDatabaseName);
        q->SetSQLText(Wide(e.Sql));
        for (const auto& [name, value] : e.Params) q->ParamByName(Wide(name))->SetAsWideString(Wide(value));
        // Statements that change rows are only prepared: the build changes
        // nothing through them.
        if (!IsSelect(Wide(e.Sql))) {
          q->Prepare();
          q->UnPrepare();
          // There is no result set to search for columns, so the entry is done once the statement
          // prepares.
          continue;
        }
        q->Open();
        set = std::move(q);
      }
      for (const std::string& column : e.Columns)
        if (!set->FindField(Wide(column)))
          fail("no column " + column + " in " + (e.IsQuery() ? "its result" : e.Table));
      set->Close();
    } catch (const SourceError&) {
      throw;
    } catch (const std::exception& x) {
      fail(x.what());
    }
  }
}

void MasterBuild::PutInPlace() {
  // The order matters: the query goes before the database it is bound to, the buffers are flushed
  // while the file is still open, and the file is closed and released before it is moved. The old
  // master stays untouched until the last call. If a step throws, Run discards the new file.
  FQuery.reset();
  FDatabase->FlushFileBuffers();
  FDatabase->Close();
  FDatabase.reset();
  dvetool::ReplaceDatabaseFile(FNewFile, FSettings.Out);
}

// May be called at any stage and more than once, as null handles are skipped. CreateNewFile, Run's
// error path and the destructor all use it. It deletes the ".new" file and its journal, not the
// file at Out.
void MasterBuild::Discard() noexcept {
  try {
    FQuery.reset();
    if (FDatabase) FDatabase->Close();
  } catch (const std::exception&) {
    // The file goes whatever its state; the build's own error is reported.
  }
  // Outside the try, so the database object is released even when Close threw, and before the
  // files are deleted.
  FDatabase.reset();
  platform::DeleteFile(dve::TDVEJournal::PathOf(FNewFile));
  platform::DeleteFile(FNewFile);
}

}  // namespace dvmaster
