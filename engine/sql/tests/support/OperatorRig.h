// Real tables for the operator tests: tables of the memory database and of a
// disk database of the rig's own (a fresh folder, known to the default
// session by its name), made and filled through the table component, and
// the small pieces a test tree is built from (select items, conditions, ORDER
// BY items) and read back with (rows as texts, field names).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Variant.h"

namespace dve::testing {

struct RigColumn {
  const char16_t* name;
  TDVEAdvancedFieldType type;
  int32_t size = 0;
};
// One value per column; platform::Variant::Null() for NULL.
using RigRow = std::vector<platform::Variant>;
// An index: name and ";"-separated fields.
struct RigIndex {
  const char16_t* name;
  const char16_t* fields;
};

// A name no other test uses in this run.
inline std::u16string RigName(const char16_t* stem) {
  static int serial = 0;
  return stem + (u"_" + platform::AnsiToWide(std::to_string(++serial)));
}

class OperatorRig {
 public:
  OperatorRig()
      : FDiskName(platform::WideToAnsi(RigName(u"OPRIGDB"))), FOwner(std::make_unique<platform::TComponent>(nullptr)) {
    auto* db = new TDVEDatabase(FOwner.get());  // owned by FOwner
    db->SetDatabaseName(FDiskName);
    db->SetDatabaseFileName(platform::AnsiToWide(FFolder.File("rig.adb")));
    db->CreateDatabase();
    db->SetConnected(true);
  }
  ~OperatorRig() {
    for (const std::u16string& name : FMemoryTables) {
      TDVETable t(nullptr);
      t.SetInMemory(true);
      t.SetTableName(name);
      try {
        if (t.Exists()) t.DeleteTable();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping a rig table: " << e.what();  // a destructor must not throw
      }
    }
  }
  OperatorRig(const OperatorRig&) = delete;
  OperatorRig& operator=(const OperatorRig&) = delete;

  // The database name a table operator and a table component take: the
  // disk database's, or empty for the memory database.
  std::string DatabaseName(bool disk) const { return disk ? FDiskName : std::string(); }

  // A new table (its name from stem) with the columns, indexes and rows.
  std::u16string MakeTable(bool disk, const char16_t* stem, const std::vector<RigColumn>& columns,
                           const std::vector<RigRow>& rows, const std::vector<RigIndex>& indexes = {}) {
    const std::u16string name = RigName(stem);
    TDVETable t(nullptr);
    Place(t, disk, name);
    for (const RigColumn& c : columns) t.AdvFieldDefs().Add(c.name, c.type, c.size, false);
    for (const RigIndex& i : indexes) t.IndexDefs().Add(i.name, i.fields, 0);
    t.CreateTable();
    if (!disk) FMemoryTables.push_back(name);
    t.Open();
    for (const RigRow& row : rows) {
      t.Append();
      for (size_t f = 0; f < row.size(); ++f)
        if (!row[f].IsNull()) t.Fields().Fields(static_cast<int32_t>(f))->SetValue(row[f]);
      t.Post();
    }
    t.Close();
    return name;
  }

  // A table component on a table the rig made (or one an INTO made).
  std::unique_ptr<TDVETable> OpenTable(bool disk, const std::u16string& name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    Place(*t, disk, name);
    t->Open();
    return t;
  }
  // An INTO target in the memory database is dropped with the rig.
  void ForgetMemoryTable(const std::u16string& name) { FMemoryTables.push_back(name); }

  // A table operator reading the table (not live).
  std::unique_ptr<TDVEAOTable> TableOperator(bool disk, const std::u16string& table, const std::u16string& alias = u"",
                                             bool requestLive = false) {
    return std::make_unique<TDVEAOTable>(nullptr, nullptr,
                                         TDVEAOTableSource{.DatabaseName = DatabaseName(disk),
                                                           .TableName = table,
                                                           .TableAlias = alias,
                                                           .InMemory = !disk,
                                                           .RequestLive = requestLive});
  }

 private:
  void Place(TDVETable& t, bool disk, const std::u16string& name) const {
    if (disk) {
      t.SetDatabaseName(FDiskName);
    } else {
      t.SetInMemory(true);
    }
    t.SetTableName(name);
  }

  TempFolder FFolder;
  std::string FDiskName;
  std::unique_ptr<platform::TComponent> FOwner;  // owns the disk database component
  std::vector<std::u16string> FMemoryTables;
};

// ---- Pieces of a tree ----

inline std::unique_ptr<TDVEExpression> Condition(const std::u16string& text) {
  TDVELexer lexer(text, nullptr);
  EXPECT_TRUE(lexer.GetNextCommand());
  auto e = std::make_unique<TDVEExpression>(nullptr, nullptr);
  e->ParseForBooleanExpression(lexer);
  return e;
}

inline TDVESelectListItem ColumnItem(const char16_t* name, const char16_t* table = u"", const char16_t* alias = u"") {
  TDVESelectListItem item;
  item.TableName = table;
  item.FieldName = name;
  item.AllFields = std::u16string_view(name) == u"*";
  item.Pseudonym = alias;
  return item;
}

// A computed item; its expression belongs to whoever holds the item (a
// TDVEFields) until an operator takes it over.
inline TDVESelectListItem ValueItem(const std::u16string& text, const char16_t* alias = u"") {
  TDVELexer lexer(text, nullptr);
  EXPECT_TRUE(lexer.GetNextCommand());
  auto e = std::make_unique<TDVEExpression>(nullptr, nullptr);
  e->ParseForValueExpression(lexer);
  TDVESelectListItem item;
  item.IsExpression = true;
  item.Pseudonym = alias;
  item.ValueExpr = e.release();
  return item;
}

inline TDVESortSpecification OrderItem(const char16_t* column, bool descending = false, int32_t number = -1) {
  TDVESortSpecification spec;
  spec.ColumnName = column;
  spec.ColumnNumber = number;
  spec.Descending = descending;
  return spec;
}

// ---- Reading results ----

// Runs the tree as the SQL processor does, its tables locked for the run,
// and answers the root's result dataset.
inline TDVEDataSet& RunLocked(TDVEAO& ao) {
  ao.LockTable(false);
  try {
    ao.Execute(true);
  } catch (...) {
    ao.UnlockTable();
    throw;
  }
  ao.UnlockTable();
  return *ao.ResultDataset();
}

// Every row from the first, each field as text ("NULL" for NULL).
inline std::vector<std::vector<std::u16string>> Rows(platform::TDataSet& dataset) {
  std::vector<std::vector<std::u16string>> rows;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    std::vector<std::u16string> row;
    for (int32_t f = 0; f < dataset.FieldCount(); ++f) {
      platform::TField* field = dataset.Fields().Fields(f);
      row.push_back(field->IsNull() ? u"NULL" : field->AsString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first field of every row.
inline std::vector<std::u16string> FirstColumn(platform::TDataSet& dataset) {
  std::vector<std::u16string> values;
  for (const auto& row : Rows(dataset)) values.push_back(row.empty() ? u"" : row[0]);
  return values;
}

inline std::vector<std::u16string> FieldNames(platform::TDataSet& dataset) {
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < dataset.FieldCount(); ++i) names.push_back(dataset.Fields().Fields(i)->FieldName());
  return names;
}

}  // namespace dve::testing
