// A database of its own for SQL statement tests: a session component and a
// connected database component on a new disk file or a new in-memory
// database, processors of the database's engine session, and table
// components bound to the same database (so that they share the
// processor's session and its transactions).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

class SQLRig {
 public:
  explicit SQLRig(bool onDisk) : FOnDisk(onDisk) {
    static int serial = 0;
    const std::string name = std::string(onDisk ? "SQLDISK_" : "SQLMEM_") + std::to_string(++serial);
    FSession = std::make_unique<TDVESession>(nullptr);
    FSession->SetSessionName(name + "_SESSION");
    FDatabase = std::make_unique<TDVEDatabase>(nullptr);
    FDatabase->SetSession(FSession.get());
    FDatabase->SetDatabaseName(name);
    if (onDisk)
      FDatabase->SetDatabaseFileName(platform::AnsiToWide(FFolder.File("rig.adb")));
    else
      FDatabase->SetInMemory(true);
    FDatabase->CreateDatabase();
    FDatabase->Open();
  }
  ~SQLRig() {
    FDatabase->Close();
    if (!FOnDisk) FDatabase->DeleteDatabase();
    FDatabase.reset();
    FSession.reset();
    // Database commands make their components in the default session.
    DVEDefaultSession()->SetActive(false);
  }
  SQLRig(const SQLRig&) = delete;
  SQLRig& operator=(const SQLRig&) = delete;

  bool OnDisk() const { return FOnDisk; }
  const char* Kind() const { return FOnDisk ? "disk" : "memory"; }
  TDVEDatabase& Database() { return *FDatabase; }
  TDVELocalSession& Session() { return *static_cast<TDVELocalSession*>(FDatabase->Handle()); }
  const TempFolder& Folder() const { return FFolder; }

  // A processor of the database's session with the statement prepared.
  std::unique_ptr<TDVELocalSQLProcessor> Processor(std::u16string_view sql) {
    auto p = std::make_unique<TDVELocalSQLProcessor>(Session());
    p->PrepareStatement(sql);
    return p;
  }
  // Runs the statement once through a new processor.
  void Exec(std::u16string_view sql) { Processor(sql)->ExecuteQuery(); }

  // A closed table component on the table of that name in this database.
  std::unique_ptr<TDVETable> Table(const std::u16string& name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetSessionName(FSession->SessionName());
    t->SetInMemory(!FOnDisk);
    t->SetDatabaseName(FDatabase->DatabaseName());
    t->SetTableName(name);
    return t;
  }
  // Creates the table with the columns A INTEGER and B STRING(20).
  void CreateTable(const std::u16string& name) {
    auto t = Table(name);
    t->FieldDefs().Add(u"A", platform::ftInteger);
    t->FieldDefs().Add(u"B", platform::ftString, 20);
    t->CreateTable();
  }
  // A row of such a table: A (nullopt for NULL) and B (nil for NULL).
  struct Row {
    std::optional<int32_t> a;
    const char16_t* b;
  };
  // Creates the table and fills it with the rows.
  void Make(const std::u16string& name, const std::vector<Row>& rows) {
    CreateTable(name);
    auto t = Table(name);
    t->Open();
    for (const Row& r : rows) {
      t->Append();
      if (r.a) t->Fields().Fields(0)->SetAsInteger(*r.a);
      if (r.b) t->Fields().Fields(1)->SetAsString(r.b);
      t->Post();
    }
    t->Close();
  }

 private:
  bool FOnDisk;
  TempFolder FFolder;
  std::unique_ptr<TDVESession> FSession;
  std::unique_ptr<TDVEDatabase> FDatabase;
};

// A statement that fails, with its code and, where given, its whole message.
struct SQLErrorCase {
  std::u16string sql;
  int32_t code;
  const char* message = nullptr;  // nullptr: the code alone is checked
};

// Runs each case's statement through run and checks the error it raises.
template <class Run>
void ExpectSQLErrors(const std::vector<SQLErrorCase>& cases, Run&& run) {
  for (const SQLErrorCase& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.sql));
    EXPECT_DVE_ERROR(run(c.sql), c.code, c.message ? c.message : "");
  }
}

}  // namespace dve::testing
