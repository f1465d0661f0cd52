// The engine dataset as the table component makes it: a subclass whose
// CreateCursorHandle opens a local cursor on its table through the bound
// database's session. The table is made in the in-memory database (or the
// temporary one) while a table operation keeps the database bound, and
// dropped when the dataset goes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/tests/support/Column.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "platform/rtl/Variant.h"

namespace dve::testing {

// A local cursor that counts its fetches and tells when it goes.
class WatchedLocalCursor : public TDVELocalCursor {
 public:
  using TDVELocalCursor::TDVELocalCursor;
  ~WatchedLocalCursor() override {
    if (Destroyed != nullptr) *Destroyed = true;
  }
  TDVEGetRecordResult GetRecordBuffer(TDVEGetRecordMode mode) override {
    ++Fetches;
    return TDVELocalCursor::GetRecordBuffer(mode);
  }
  int Fetches = 0;
  bool* Destroyed = nullptr;  // set when the cursor goes, when given
};

class TableDataSet : public TDVEDataSet {
 public:
  explicit TableDataSet(std::u16string tableName, bool temporary = false, platform::TComponent* owner = nullptr)
      : TDVEDataSet(owner), FTableName(std::move(tableName)) {
    if (temporary) {
      SetTemporary(true);
      SetDatabaseName("TEMP");
    } else {
      SetInMemory(true);
    }
  }
  ~TableDataSet() override {
    Destroying();
    Close();
    if (!FCreated) return;
    try {
      // A temporary table went with its last cursor; a test that closed the
      // database leaves its memory table behind under its own name.
      if (!Temporary() && GetBaseSession() != nullptr) NewCursor()->DeleteTable(false);
      SetDatabaseUse(dbuse::kTableOperation, false);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping the test table: " << e.what();  // a destructor must not throw
    }
  }

  // Makes the table: the columns, indexes by name and column, and a NOT
  // NULL constraint on one column when named.
  void CreateTable(std::initializer_list<Column> columns,
                   std::initializer_list<std::pair<const char16_t*, const char16_t*>> indexes = {},
                   const char16_t* notNullColumn = nullptr) {
    SetDatabaseUse(dbuse::kTableOperation, true);
    TDVEFieldDefs fields;
    TDVEIndexDefs indexDefs;
    TDVEConstraintDefs constraints;
    for (const Column& c : columns) {
      TDVEFieldDef* def = fields.AddCreated();
      def->SetName(c.name);
      def->SetFieldDefDataType(c.type, c.size);
    }
    for (const auto& [name, column] : indexes) {
      TDVEIndexDef* index = indexDefs.AddCreated();
      index->SetName(name);
      index->SetColumnCount(1);
      index->GetIndexColumn(0).SetFieldName(column);
    }
    if (notNullColumn != nullptr) {
      TDVEConstraintDefNotNull* notNull = constraints.AddNotNull();
      notNull->SetName(u"NotNull");
      notNull->SetNames(notNullColumn);
    }
    auto maker = NewCursor();
    maker->CreateTable(&fields, &indexDefs, &constraints);
    FCreated = true;
    // A temporary table lives while a cursor has it open: its maker becomes
    // the dataset's cursor.
    if (Temporary()) {
      maker->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
      FMade = std::move(maker);
    }
  }

  // A cursor on the table through the bound session, not opened.
  std::unique_ptr<WatchedLocalCursor> NewCursor() {
    auto c = std::make_unique<WatchedLocalCursor>(GetBaseSession());
    c->TableName = FTableName;
    c->InMemory = InMemory();
    c->Temporary = Temporary();
    return c;
  }
  // Every CreateCursorHandle lends this cursor (opened, not owned).
  void LendCursor(TDVECursor* cursor) { FLent = cursor; }
  // The cursor the dataset owns now (nil for a lent one or none).
  WatchedLocalCursor* OwnCursor() const { return FLent ? nullptr : static_cast<WatchedLocalCursor*>(Handle()); }
  int CreateCount = 0;

  // One record through the dataset's own insert and post.
  void AppendRecord(std::initializer_list<std::pair<const char16_t*, platform::Variant>> values) {
    Append();
    for (const auto& [name, value] : values) FieldByName(name)->SetValue(value);
    Post();
  }
  std::vector<int32_t> Ids(const char16_t* field = u"ID") {
    std::vector<int32_t> ids;
    for (First(); !Eof(); Next()) ids.push_back(FieldByName(field)->AsInteger());
    return ids;
  }

  // The end of this component's loading while its owner still loads, as a
  // loader that finishes the children first does.
  void FinishLoading() { Loaded(); }
  // Key entry as the table component starts and ends it.
  void BeginKeyEntry() {
    SetKeyBuffer(KeyBuffers(0));
    SetState(platform::dsSetKey);
  }
  void EndKeyEntry() { SetState(platform::dsBrowse); }

 protected:
  TDVECursorHandle CreateCursorHandle() override {
    ++CreateCount;
    if (FLent != nullptr) return TDVECursorHandle::Borrowed(FLent);
    if (FMade) return TDVECursorHandle::Owned(std::move(FMade));
    auto c = NewCursor();
    c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    return TDVECursorHandle::Owned(std::move(c));
  }

 private:
  std::u16string FTableName;
  bool FCreated = false;
  std::unique_ptr<WatchedLocalCursor> FMade;
  TDVECursor* FLent = nullptr;  // not owned
};

}  // namespace dve::testing
