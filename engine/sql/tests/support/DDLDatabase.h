// A database of its own for one test of the definition statements, on disk
// (in a folder of its own) or in memory: statements run through a query
// component on it, and tables are opened on it to read their definitions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

// A query component that lets go of its statement when it goes.
class Statement : public TDVEQuery {
 public:
  Statement() : TDVEQuery(nullptr) {}
  ~Statement() override {
    Destroying();
    Close();
    UnPrepare();
  }
};

class DDLDatabase {
 public:
  explicit DDLDatabase(bool inMemory) : FInMemory(inMemory) {
    static int serial = 0;
    FName = "DDLTest" + std::to_string(++serial);
    FDatabase = std::make_unique<TDVEDatabase>(nullptr);
    FDatabase->SetDatabaseName(FName);
    if (inMemory) {
      FDatabase->SetInMemory(true);
    } else {
      FDatabase->SetDatabaseFileName(platform::AnsiToWide(FFolder.File(FName + ".adb")));
      FDatabase->CreateDatabase();
    }
    FDatabase->Open();
  }
  ~DDLDatabase() {
    // Memory tables live with the process: leave none behind.
    if (FInMemory) {
      platform::TStringList names;
      Table(u"")->GetTableNames(names);
      for (int32_t i = 0; i < names.Count(); ++i) {
        try {
          Table(names.Strings(i))->DeleteTable(true);
        } catch (const std::exception&) {
          // Clean-up only: a table that stays is in a database no other
          // test uses.
        }
      }
    }
    FDatabase->Close();
  }
  DDLDatabase(const DDLDatabase&) = delete;
  DDLDatabase& operator=(const DDLDatabase&) = delete;

  void Run(std::u16string_view sql) {
    Statement q;
    q.SetDatabaseName(FName);
    q.SetInMemory(FInMemory);
    q.SetSQLText(sql);
    q.ExecSQL();
  }

  // The code and message of the error a statement raises; 0 for none.
  struct Failure {
    int32_t Code = 0;
    std::string Message;
  };
  Failure RunFailing(std::u16string_view sql) {
    try {
      Run(sql);
    } catch (const EDVEException& e) {
      return {e.NativeError, e.what()};
    }
    return {};
  }

  // A statement that fails: its code and a part of its message.
  struct FailingCase {
    const char16_t* sql;
    int32_t code;
    const char* fragment;  // "" when the code alone is checked
  };
  // Runs each statement and checks the error it raises; afterEach(sql)
  // checks what a refused statement must have left as it was.
  template <class AfterEach>
  void ExpectFailures(const std::vector<FailingCase>& cases, AfterEach&& afterEach) {
    for (const FailingCase& c : cases) {
      const std::string sql = platform::WideToAnsi(c.sql);
      const Failure failure = RunFailing(c.sql);
      EXPECT_EQ(failure.Code, c.code) << sql << ": " << failure.Message;
      EXPECT_NE(failure.Message.find(c.fragment), std::string::npos) << sql << ": " << failure.Message;
      afterEach(c.sql);
    }
  }
  void ExpectFailures(const std::vector<FailingCase>& cases) {
    ExpectFailures(cases, [](const char16_t*) {});
  }

  // A closed table component on the database.
  std::unique_ptr<TDVETable> Table(const std::u16string& name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName(FName);
    t->SetInMemory(FInMemory);
    t->SetTableName(name);
    return t;
  }
  // The table opened: its definitions are the table's.
  std::unique_ptr<TDVETable> Open(const std::u16string& name) {
    auto t = Table(name);
    t->Open();
    return t;
  }
  bool Exists(const std::u16string& name) { return Table(name)->Exists(); }

  TDVEDatabase& Database() { return *FDatabase; }
  bool InMemory() const { return FInMemory; }

 private:
  TempFolder FFolder;
  bool FInMemory;
  std::string FName;
  std::unique_ptr<TDVEDatabase> FDatabase;
};

}  // namespace dve::testing
