// An engine dataset on a real local cursor over one table of an in-memory
// database: the table is created from the columns given, under a
// name of its own, when the dataset first opens, and dropped when it goes.
// It carries a table progress event, as the table component does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVECopyRecords.h"
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/tests/support/Column.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEDataTypes.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

class LocalTableDataSet : public TDVEDataSet, public TDVETableProgressReporter {
 public:
  // On the in-memory database of that name ("MEMORY" unless given).
  explicit LocalTableDataSet(std::vector<Column> columns, const std::string& databaseName = "MEMORY")
      : TDVEDataSet(nullptr), FColumns(std::move(columns)) {
    static std::atomic<int> serial{0};
    FTableName = u"CopyT" + platform::Utf8ToUtf16(std::to_string(++serial));
    SetInMemory(true);
    SetDatabaseName(databaseName);
  }
  ~LocalTableDataSet() override {
    Destroying();
    Close();
    if (!FCreated) return;
    try {
      SetDatabaseUse(dbuse::kTableOperation, true);
      auto c = NewCursor();
      c->DeleteTable(false);
      SetDatabaseUse(dbuse::kTableOperation, false);
    } catch (...) {
      // The memory database goes with the process; a test fails elsewhere.
    }
  }
  const std::u16string& TableName() const { return FTableName; }

 protected:
  TDVECursorHandle CreateCursorHandle() override {
    auto c = NewCursor();
    if (!FCreated) {
      TDVEFieldDefs fields;
      TDVEIndexDefs indexes;
      TDVEConstraintDefs constraints;
      for (const Column& col : FColumns) {
        TDVEFieldDef* f = fields.AddCreated();
        f->SetName(col.name);
        f->SetFieldDefDataType(col.type, col.size);
        f->AutoincIncrement = col.increment;
        f->AutoincInitialValue = col.initialValue;
        if (col.notNull) {
          TDVEConstraintDefNotNull* nn = constraints.AddNotNull();
          nn->SetName(std::u16string(col.name) + u"Required");
          nn->SetNames(col.name);
        }
      }
      c->CreateTable(&fields, &indexes, &constraints);
      FCreated = true;
    }
    c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    return TDVECursorHandle::Owned(std::move(c));
  }

 private:
  std::unique_ptr<TDVELocalCursor> NewCursor() {
    auto c = std::make_unique<TDVELocalCursor>(GetBaseSession());
    c->TableName = FTableName;
    c->InMemory = true;
    return c;
  }

  std::vector<Column> FColumns;
  std::u16string FTableName;
  bool FCreated = false;
};

}  // namespace dve::testing
