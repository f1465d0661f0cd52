// The SQL statement scripts under scripts/, shared by the tests that run
// them: their records and a session of a script's database file with the
// statement runner of dvetool sql.
//
// A script is records separated by blank lines; "#" starts a comment line.
// A record is a header line, the SQL text and, after a line "----", what is
// expected (SqlScriptTest.cpp describes the headers).
#pragma once

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/DVEMemEngine.h"
#include "tools/dvetool/SqlRunner.h"

namespace dvetool::scripts {

struct Record {
  int line = 0;  // of the header in the file
  std::vector<std::string> header;
  std::vector<std::string> text;
  std::vector<std::string> expected;
  bool hasExpected = false;

  // The SQL lines as one text.
  std::string Sql() const {
    std::string sql;
    for (const std::string& l : text) sql += (sql.empty() ? "" : "\n") + l;
    return sql;
  }
};

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::vector<Record> ReadRecords(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<Record> records;
  Record current;
  bool open = false, afterDashes = false;
  int number = 0;
  auto close = [&] {
    if (open) records.push_back(current);
    current = Record();
    open = afterDashes = false;
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      close();
      continue;
    }
    if (line[0] == '#') continue;
    if (!open) {
      current.line = number;
      current.header = Words(line);
      open = true;
    } else if (line == "----" && !afterDashes) {
      afterDashes = current.hasExpected = true;
    } else {
      (afterDashes ? current.expected : current.text).push_back(line);
    }
  }
  close();
  return records;
}

// The names of the script files of a folder, sorted.
inline std::vector<std::string> ScriptNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".test") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A script's file name as a test name: letters, digits and "_".
inline std::string TestNameOf(const std::string& fileName) {
  std::string name = std::filesystem::path(fileName).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The tables of the engine's own in-memory database go, so that each
// script finds it empty, as a process of its own would.
inline void ForgetMemoryTables() {
  if (dve::TDVEMemoryDatabaseData* memory = dve::DVEMemoryDatabase()) memory->FreeAllTableData();
}

// One session of a script's database file.
class Connection {
 public:
  Connection(const std::string& name, const std::u16string& file, bool create, bool exclusive = false) {
    session = std::make_unique<dve::TDVESession>(nullptr);
    session->SetSessionName("SCRIPT_" + name);
    database = std::make_unique<dve::TDVEDatabase>(nullptr);
    database->SetSession(session.get());
    database->SetDatabaseName("SCRIPT_DB_" + name);
    database->SetDatabaseFileName(file);
    database->SetExclusive(exclusive);
    if (create) database->CreateDatabase();
    database->Open();
    runner = std::make_unique<SqlRunner>(*database, [this](const std::string& out, const std::string& errorLine) {
      output += out;
      if (!errorLine.empty()) failures.push_back(runner->LastFailure());
    });
  }
  ~Connection() {
    runner.reset();
    database->Close();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // What the text's statements printed.
  std::string Run(const std::u16string& text) {
    output.clear();
    failures.clear();
    runner->RunScript(text, true);
    return output;
  }
  // The exceptions of the statements of the last text that failed.
  const std::vector<std::exception_ptr>& Failures() const { return failures; }
  // The connection's database, for components of its own.
  dve::TDVEDatabase& Database() { return *database; }

 private:
  std::unique_ptr<dve::TDVESession> session;
  std::unique_ptr<dve::TDVEDatabase> database;
  std::unique_ptr<SqlRunner> runner;
  std::string output;
  std::vector<std::exception_ptr> failures;
};

}  // namespace dvetool::scripts
