// What the master database's tests share: a scratch folder, copies of the
// built master, database components opened on them as the program opens
// its own, the sources' table list, and the tools run as processes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/ComponentList.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVECryptoParams.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}
inline std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A fresh folder, removed with its files when the scope ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "dvmastertestXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A tool's exit status and output.
struct ToolRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
// Runs the program with the arguments; env is put before it ("A=1 B=2").
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& env = {}) {
  ScratchFolder out;
  std::string command = env + (env.empty() ? "" : " ") + ShellQuote(program);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " </dev/null >" + ShellQuote(out.File("out")) + " 2>" + ShellQuote(out.File("err"));
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out.File("out")), ReadText(out.File("err"))};
}

// tables.txt: name and kind per line, "#" comments.
struct ListedTable {
  std::string Name;
  std::string Kind;
};
inline std::vector<ListedTable> ReadTableList(const fs::path& path) {
  std::vector<ListedTable> tables;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    tables.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return tables;
}

// Database components of one session of their own, on database files; the
// session and the components go when the scope ends.
class Databases {
 public:
  Databases() {
    session_ = std::make_unique<dve::TDVESession>(nullptr);
    session_->SetSessionName("MasterTest");
  }
  ~Databases() {
    queries_.clear();
    tables_.clear();
    for (auto& db : databases_) db->Close();
    databases_.clear();
    session_.reset();
  }
  Databases(const Databases&) = delete;
  Databases& operator=(const Databases&) = delete;

  // A closed component with the alias, on the file: the page size, one
  // session and extents of 8 as the program's components have them, and
  // the program's encryption with the given key (none when key is null).
  dve::TDVEDatabase& Database(const std::string& alias, const std::string& file, uint32_t pageSize,
                              const TDatabaseKey* key = &kDefaultDatabaseKey) {
    auto db = std::make_unique<dve::TDVEDatabase>(nullptr);
    db->SetSession(session_.get());
    db->SetDatabaseName(alias);
    db->SetDatabaseFileName(Wide(file));
    db->Options().SetMaxSessionCount(1);
    db->Options().SetPageSize(pageSize);
    db->Options().SetExtentPageCount(8);
    if (key) PutDatabaseCryptoParams(db->CryptoParams(), *key);
    databases_.push_back(std::move(db));
    return *databases_.back();
  }
  // A closed table component of the alias.
  dve::TDVETable& Table(const std::string& alias, const std::u16string& table) {
    auto t = std::make_unique<dve::TDVETable>(nullptr);
    t->SetSessionName(session_->SessionName());
    t->SetDatabaseName(alias);
    t->SetTableName(table);
    tables_.push_back(std::move(t));
    return *tables_.back();
  }
  // A closed query component of the alias with the text.
  dve::TDVEQuery& Query(const std::string& alias, const std::u16string& sql) {
    auto q = std::make_unique<dve::TDVEQuery>(nullptr);
    q->SetSessionName(session_->SessionName());
    q->SetDatabaseName(alias);
    q->SetSQLText(sql);
    queries_.push_back(std::move(q));
    return *queries_.back();
  }

 private:
  std::unique_ptr<dve::TDVESession> session_;
  std::vector<std::unique_ptr<dve::TDVEDatabase>> databases_;
  std::vector<std::unique_ptr<dve::TDVETable>> tables_;
  std::vector<std::unique_ptr<dve::TDVEQuery>> queries_;
};

// What opening the components list found: the tables its entries reach
// (lower case), how many entries the start opens, and the rows each
// statement that changes rows affected.
struct ComponentsOpened {
  std::set<std::string> Tables;
  int Opened = 0;
  std::map<std::string, int32_t> RowsAffected;
};

// Opens every entry of the components list in its order on the aliases of
// dbs, which must be open: the tables with their index and filter, the
// queries with their parameters (a statement that changes rows runs), and
// finds each listed column. A failure is a test failure naming the entry.
inline ComponentsOpened OpenEveryComponent(Databases& dbs, const fs::path& sources) {
  ComponentsOpened found;
  const std::vector<ListedTable> listed = ReadTableList(sources / "schema/tables.txt");
  for (const TComponentEntry& e : ReadComponentList((sources / "schema/components.tsv").string(), "components.tsv")) {
    SCOPED_TRACE(e.Component);
    if (e.Use == "open") ++found.Opened;
    platform::TDataSet* set = nullptr;
    if (!e.IsQuery()) {
      dve::TDVETable& t = dbs.Table(e.Database, Wide(e.Table));
      if (!e.Index.empty()) t.SetIndexName(Wide(e.Index));
      if (!e.Filter.empty()) {
        t.SetFilter(Wide(e.Filter));
        t.SetFiltered(true);
      }
      EXPECT_NO_THROW(t.Open());
      if (!t.Active()) continue;
      set = &t;
      found.Tables.insert(Utf8(platform::LowerCaseWide(Wide(e.Table))));
    } else {
      dve::TDVEQuery& q = dbs.Query(e.Database, Wide(e.Sql));
      for (const auto& [name, value] : e.Params) q.ParamByName(Wide(name))->SetAsWideString(Wide(value));
      const std::u16string sql = platform::LowerCaseWide(Wide(e.Sql));
      if (sql.starts_with(u"select")) {
        EXPECT_NO_THROW(q.Open());
        if (!q.Active()) continue;
        set = &q;
      } else {
        EXPECT_NO_THROW(q.ExecSQL());
        found.RowsAffected[e.Component] = q.RowsAffected();
      }
      for (const ListedTable& t : listed)
        if (sql.find(Wide(" " + t.Name)) != std::u16string::npos ||
            sql.find(Wide("\n" + t.Name)) != std::u16string::npos)
          found.Tables.insert(t.Name);
    }
    if (set) {
      for (const std::string& column : e.Columns) EXPECT_NO_THROW(set->FieldByName(Wide(column))) << column;
    }
  }
  return found;
}

}  // namespace dovra::testing
