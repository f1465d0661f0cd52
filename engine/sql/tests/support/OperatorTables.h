// Tables of the engine's memory database for the operator tests, and the
// pieces of a hand-built tree: table reads, join column lists, and the rows
// of an operator's result as text (conditions come from OperatorRig.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVETable.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

using Cell = std::optional<std::u16string>;
using Row = std::vector<Cell>;

struct ColumnDef {
  const char16_t* Name;
  platform::TFieldType Type;
  int32_t Size = 0;
};

struct IndexDef {
  const char16_t* Name;
  const char16_t* Fields;
  platform::TIndexOptions Options = 0;
};

inline std::u16string UniqueName(const char16_t* stem) {
  static int serial = 0;
  return std::u16string(stem) + u"_J" + platform::AnsiToWide(std::to_string(++serial));
}

// A memory table made and filled through a table component that stays open
// for the test; operators open their own components on it.
class MemoryTable {
 public:
  // The table's name is stem and a number no other table of the run has.
  MemoryTable(const char16_t* stem, const std::vector<ColumnDef>& columns, const std::vector<Row>& rows,
              const std::vector<IndexDef>& indexes = {})
      : MemoryTable(UniqueName(stem), columns, rows, indexes) {}
  // The table's name is name itself.
  MemoryTable(const std::u16string& name, const std::vector<ColumnDef>& columns, const std::vector<Row>& rows,
              const std::vector<IndexDef>& indexes)
      : FName(name), FTable(std::make_unique<TDVETable>(nullptr)) {
    FTable->SetInMemory(true);
    FTable->SetTableName(FName);
    for (const ColumnDef& c : columns) FTable->FieldDefs().Add(c.Name, c.Type, c.Size);
    for (const IndexDef& i : indexes) FTable->IndexDefs().Add(i.Name, i.Fields, i.Options);
    FTable->Open();
    for (const Row& row : rows) {
      FTable->Append();
      for (size_t k = 0; k < row.size(); ++k)
        if (row[k]) FTable->Fields()[static_cast<int32_t>(k)]->SetAsString(*row[k]);
      FTable->Post();
    }
  }
  const std::u16string& Name() const { return FName; }
  // The open component the table was made through.
  TDVETable& Component() const { return *FTable; }

 private:
  std::u16string FName;
  std::unique_ptr<TDVETable> FTable;
};

// A table read, in session (not owned; nil for none).
inline std::unique_ptr<TDVEAO> Read(const MemoryTable& table, const char16_t* alias,
                                    TDVEBaseSession* session = nullptr) {
  return std::make_unique<TDVEAOTable>(
      session, nullptr, TDVEAOTableSource{.TableName = table.Name(), .TableAlias = alias, .InMemory = true});
}

// One list of join columns, table and column each.
inline std::unique_ptr<TDVEFields> Columns(std::initializer_list<std::pair<const char16_t*, const char16_t*>> names) {
  auto list = std::make_unique<TDVEFields>();
  for (auto [table, field] : names) {
    TDVESelectListItem item;
    item.TableName = table;
    item.FieldName = field;
    list->Append(item);
  }
  return list;
}

// Every row of the operator's result, "a|b|NULL", sorted.
inline std::vector<std::string> Rows(TDVEAO& ao) {
  std::vector<std::string> rows;
  TDVEDataSet* result = ao.ResultDataset();
  EXPECT_NE(result, nullptr);
  if (!result) return rows;
  for (result->First(); !result->Eof(); result->Next()) {
    std::string row;
    for (int32_t i = 0; i < result->Fields().Count(); ++i) {
      platform::TField* f = result->Fields()[i];
      if (i) row += "|";
      row += f->IsNull() ? "NULL" : platform::Utf16ToUtf8(f->AsString());
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A value expression (a select-list item's) parsed from text.
inline std::unique_ptr<TDVEExpression> ValueExpression(const std::u16string& text) {
  TDVELexer lexer(text, nullptr);
  EXPECT_TRUE(lexer.GetNextCommand());
  auto e = std::make_unique<TDVEExpression>(nullptr, nullptr);
  e->ParseForValueExpression(lexer);
  return e;
}

}  // namespace dve::testing
