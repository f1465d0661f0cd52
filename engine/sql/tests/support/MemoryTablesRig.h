// Real memory tables for the grouping and set operator tests, read by table
// operators, and the small pieces a test tree is built from and read back
// with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVETable.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Variant.h"

namespace dve::testing::memoryrig {

struct RigColumn {
  const char16_t* name;
  TDVEAdvancedFieldType type;
  int32_t size = 0;
};
// One value per column; platform::Variant::Null() for NULL.
using RigRow = std::vector<platform::Variant>;

// A name no other test uses in this run.
inline std::u16string RigName(const char16_t* stem) {
  static int serial = 0;
  return stem + (u"_" + platform::AnsiToWide(std::to_string(++serial)));
}

// Makes memory tables and drops them again.
class OperatorRig {
 public:
  OperatorRig() = default;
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

  // A new memory table (its name from stem) with the columns and rows; the
  // first argument asks for a disk table, which this rig does not make.
  std::u16string MakeTable(bool /*disk*/, const char16_t* stem, const std::vector<RigColumn>& columns,
                           const std::vector<RigRow>& rows) {
    const std::u16string name = RigName(stem);
    TDVETable t(nullptr);
    t.SetInMemory(true);
    t.SetTableName(name);
    for (const RigColumn& c : columns) t.AdvFieldDefs().Add(c.name, c.type, c.size, false);
    t.CreateTable();
    FMemoryTables.push_back(name);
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

  // A table operator reading the memory table.
  std::unique_ptr<TDVEAOTable> TableOperator(bool /*disk*/, const std::u16string& table,
                                             const std::u16string& alias = u"") {
    return std::make_unique<TDVEAOTable>(nullptr, nullptr, "", "", table, alias, u"", nullptr, true, false, false);
  }

 private:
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

}  // namespace dve::testing::memoryrig
