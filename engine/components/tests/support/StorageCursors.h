// Local cursors over the storage layer's database objects, without a local
// session: a session that answers one memory or disk database object (as a
// connected local session does) and keeps a transaction on it, and helpers
// that make tables and put rows in through the table object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETransaction.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve::testing {

class StorageSession : public DiskSession {
 public:
  StorageSession(TDVEDatabaseData& database, const std::string& file) : DiskSession(file), Database(&database) {}
  ~StorageSession() override { Transaction.reset(); }

  TDVEDatabaseData* GetDatabaseData() override { return Database; }
  bool TableExists(const std::u16string& tableName) override { return Database->TableExists(*this, tableName); }
  bool GetInTransaction() override { return Transaction != nullptr; }
  TDVETransaction* GetTransaction() override { return Transaction.get(); }
  void StartTransaction() override { Transaction = std::make_unique<TDVETransaction>(this, Database); }
  void Commit(bool flushFileBuffers) override { std::exchange(Transaction, nullptr)->Commit(flushFileBuffers); }
  void Rollback() override { std::exchange(Transaction, nullptr)->Rollback(); }
  std::unique_ptr<TDVECursor> CreateCursor(const std::u16string& tableName, bool /*bOpenView*/) override {
    auto cursor = std::make_unique<TDVELocalCursor>(this);
    cursor->TableName = tableName;
    return cursor;
  }

  TDVEDatabaseData* Database;  // not owned
  std::unique_ptr<TDVETransaction> Transaction;
};

struct FieldShape {
  const char16_t* Name;
  TDVEAdvancedFieldType Type;
  int32_t Size = 0;
};

inline std::unique_ptr<TDVEFieldDefs> Fields(std::initializer_list<FieldShape> shapes) {
  auto defs = std::make_unique<TDVEFieldDefs>();
  for (const FieldShape& s : shapes) {
    TDVEFieldDef* f = defs->AddCreated();
    f->SetName(s.Name);
    f->SetFieldDefDataType(s.Type, s.Size);
    if (IsBLOBAdvancedFieldType(s.Type)) f->BLOBBlockSize = 4096;
  }
  return defs;
}

// One ascending index over one field.
inline void AddIndexDef(TDVEIndexDefs& defs, const char16_t* name, const char16_t* field, bool unique = false) {
  TDVEIndexDef* index = defs.AddCreated();
  index->SetName(name);
  index->Unique = unique;
  index->SetColumnCount(1);
  index->GetIndexColumn(0).SetFieldName(field);
}

// A database object of either kind and the session connected to it.
class CursorDatabase {
 public:
  virtual ~CursorDatabase() = default;
  virtual TDVEDatabaseData& Database() = 0;
  virtual StorageSession& Session() = 0;
  virtual bool InMemory() const = 0;

  std::unique_ptr<TDVELocalCursor> Cursor(const std::u16string& tableName, bool exclusive = false) {
    auto c = std::make_unique<TDVELocalCursor>(&Session());
    c->TableName = tableName;
    c->InMemory = InMemory();
    c->Exclusive = exclusive;
    return c;
  }
  void CreateTable(const std::u16string& tableName, TDVEFieldDefs& fields, TDVEIndexDefs* indexes = nullptr,
                   TDVEConstraintDefs* constraints = nullptr) {
    Cursor(tableName)->CreateTable(&fields, indexes, constraints);
  }
};

class MemoryCursorDatabase : public CursorDatabase {
 public:
  MemoryCursorDatabase() : db("CURSORS"), session(db, "") { db.ConnectSession(session); }
  ~MemoryCursorDatabase() override { db.DisconnectSession(session); }
  TDVEDatabaseData& Database() override { return db; }
  StorageSession& Session() override { return session; }
  bool InMemory() const override { return true; }

  TDVEMemoryDatabaseData db;
  StorageSession session;
};

class DiskCursorDatabase : public CursorDatabase {
 public:
  DiskCursorDatabase() : file(dir.File("cursors.adb")) {
    DiskSession maker(file);
    CreateDiskDatabase(maker, file);
    Open();
  }
  ~DiskCursorDatabase() override {
    if (db) Close();
  }
  void Open() {
    db = std::make_unique<TDVEDiskDatabaseData>(file, u"");
    session = std::make_unique<StorageSession>(*db, file);
    db->ConnectSession(*session);
  }
  // Disconnecting the last session closes the file.
  void Close() {
    session->Transaction.reset();
    db->DisconnectSession(*session);
    session.reset();
    db.reset();
  }
  TDVEDatabaseData& Database() override { return *db; }
  StorageSession& Session() override { return *session; }
  bool InMemory() const override { return false; }

  TempFolder dir;
  std::string file;
  std::unique_ptr<TDVEDiskDatabaseData> db;
  std::unique_ptr<StorageSession> session;
};

// A row put in through the open cursor's table object; set fills the
// fields of a record initialised for insert.
template <class F>
void InsertRow(TDVELocalCursor& cursor, F&& set) {
  uint8_t* buffer = cursor.AllocateRecordBuffer();
  cursor.CurrentRecordBuffer = buffer;
  cursor.InternalInitRecord(buffer, true);
  set(*cursor.FieldDefs, buffer);
  TDVECursor* self = &cursor;
  const bool inserted = cursor.TableData()->InsertRecord(self);
  cursor.CurrentRecordBuffer = nullptr;
  cursor.FreeRecordBuffer(buffer);
  ASSERT_TRUE(inserted);
}

inline void InsertId(TDVELocalCursor& cursor, int32_t id) {
  InsertRow(cursor,
            [&](const TDVEFieldDefs& defs, uint8_t* buffer) { SetRecordBufferFieldData(0, defs, &id, buffer); });
}

// The ids of the stored rows in physical order, read past the cursor.
inline std::vector<TDVERecordID> StoredRecordIDs(TDVELocalCursor& cursor) {
  std::vector<TDVERecordID> ids;
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.TableData()->GetRecordBufferSize()), 0);
  TDVENavigationInfo nav;
  nav.SessionID = cursor.Session->SessionID;
  nav.GetRecordMode = grmNext;
  nav.FirstPosition = true;
  nav.RecordBuffer = buffer.data();
  for (;;) {
    cursor.TableData()->RecordManager()->GetRecordBuffer(nav);
    if (nav.GetRecordResult != grrOK) break;
    nav.FirstPosition = false;
    ids.push_back(nav.RecordID);
  }
  return ids;
}

}  // namespace dve::testing
