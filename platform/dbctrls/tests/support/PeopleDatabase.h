// The data controls' fixture: a database on a temporary disk file with the
// tables PEOPLE (ID autoinc, NAME string 40, CITY string 30, ACTIVE
// Boolean, NOTES memo; "Person 01" to "Person 30") and BIG (ID autoinc,
// NAME string 20, CITY string 30, N integer, KIND string 10; "Row 00001"
// to "Row 10000"),
// engine table components that count the records they read, and queries.
// Used by the tests and by bench/DataGridBench.cpp; the engine must be
// running (TDVEEngineScope) while it exists.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"

namespace dovra::dbctrls_testing {

// A table component counting every record it reads (each GetRecord).
class CountingTable final : public dve::TDVETable {
 public:
  CountingTable() : TDVETable(nullptr) {}
  int64_t reads = 0;
  // The records the dataset's window holds (its data links' largest).
  int32_t Buffers() const { return BufferCount(); }

 protected:
  platform::TGetResult GetRecord(platform::TRecordBuffer buffer, platform::TGetMode mode, bool doCheck) override {
    ++reads;
    return TDVETable::GetRecord(buffer, mode, doCheck);
  }
};

class Query final : public dve::TDVEQuery {
 public:
  Query() : TDVEQuery(nullptr) {}
};

// "Person 07", "Row 00042".
inline std::u16string Numbered(std::u16string_view prefix, int32_t n, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", digits, n);
  std::u16string out(prefix);
  out += platform::Utf8ToUtf16(text);
  return out;
}

class PeopleDatabase {
 public:
  static constexpr const char* kName = "DBCTRLS_FIXTURE";
  static constexpr int32_t kPeople = 30;
  static constexpr int32_t kBig = 10000;

  PeopleDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dovradbctrlsXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) FFolder = pattern;
    FDatabase = std::make_unique<dve::TDVEDatabase>(nullptr);
    FDatabase->SetDatabaseName(kName);
    FDatabase->SetDatabaseFileName(platform::AnsiToWide((FFolder / "dbctrls.adb").string()));
    FDatabase->CreateDatabase();
    FDatabase->Open();
  }
  ~PeopleDatabase() {
    FDatabase->Close();
    FDatabase.reset();
    // Statements make their components in the default session.
    dve::DVEDefaultSession()->SetActive(false);
    std::error_code ec;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ec);
  }
  PeopleDatabase(const PeopleDatabase&) = delete;
  PeopleDatabase& operator=(const PeopleDatabase&) = delete;

  dve::TDVEDatabase& Database() { return *FDatabase; }

  void Exec(std::u16string_view sql) {
    Query q;
    q.SetDatabaseName(kName);
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  // A closed table component on a table of the database.
  template <class T = CountingTable>
  std::unique_ptr<T> Table(const std::u16string& name) {
    auto t = std::make_unique<T>();
    t->SetDatabaseName(kName);
    t->SetTableName(name);
    return t;
  }
  // A closed query on the database.
  std::unique_ptr<Query> NewQuery(std::u16string_view sql) {
    auto q = std::make_unique<Query>();
    q->SetDatabaseName(kName);
    q->SetSQLText(sql);
    return q;
  }

  // PEOPLE anew: person n lives in "City n mod 7", is active when n is
  // odd, and has the notes "Notes of n".
  void MakePeople() {
    Exec(
        u"DROP TABLE IF EXISTS PEOPLE; CREATE TABLE PEOPLE (ID AUTOINC, NAME VARCHAR(40), CITY VARCHAR(30), "
        u"ACTIVE BIT, NOTES CLOB)");
    auto t = Table(u"PEOPLE");
    t->Open();
    for (int32_t n = 1; n <= kPeople; ++n) {
      t->Append();
      t->FieldByName(u"NAME")->SetAsString(Numbered(u"Person ", n, 2));
      t->FieldByName(u"CITY")->SetAsString(Numbered(u"City ", n % 7, 1));
      t->FieldByName(u"ACTIVE")->SetAsBoolean(n % 2 == 1);
      t->FieldByName(u"NOTES")->SetAsString(Numbered(u"Notes of ", n, 2));
      t->Post();
    }
  }

  // BIG, once: its rows in one transaction.
  void MakeBig() {
    if (FBigMade) return;
    Exec(u"CREATE TABLE BIG (ID AUTOINC, NAME VARCHAR(20), CITY VARCHAR(30), N INTEGER, KIND VARCHAR(10))");
    auto t = Table(u"BIG");
    t->Open();
    FDatabase->StartTransaction();
    for (int32_t n = 1; n <= kBig; ++n) {
      t->Append();
      t->FieldByName(u"NAME")->SetAsString(Numbered(u"Row ", n, 5));
      t->FieldByName(u"CITY")->SetAsString(Numbered(u"City ", n % 97, 2));
      t->FieldByName(u"N")->SetAsInteger(n);
      t->FieldByName(u"KIND")->SetAsString(Numbered(u"K", n % 13, 2));
      t->Post();
    }
    FDatabase->Commit();
    FBigMade = true;
  }

 private:
  std::filesystem::path FFolder;
  std::unique_ptr<dve::TDVEDatabase> FDatabase;
  bool FBigMade = false;
};

}  // namespace dovra::dbctrls_testing
