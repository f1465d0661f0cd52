// The index list (hv_syst_index): one row per index of the master
// database, from which the upgrade builds the statements that put each
// index back on the user's tables. The master's build reads the rows from
// the built file's index definitions, and its tests run every row's
// statements through this routine, the one the upgrade runs, on a copy of
// the master.
#pragma once

#include <string>
#include <vector>

namespace dovra {

// Index types of a row.
inline constexpr char16_t kIndexPrimary[] = u"P";
inline constexpr char16_t kIndexUnique[] = u"U";
inline constexpr char16_t kIndexPlain[] = u"I";

struct TIndexRow {
  std::u16string TableName;
  std::u16string TableType;  // the table's upgrade kind ("S", "E", ...)
  std::u16string IndexType;  // kIndexPrimary, kIndexUnique, anything else a plain index
  std::u16string IndexName;
  std::u16string FieldName;  // the columns as a statement takes them: "a, b"
  bool Create = true;        // whether a unique or plain index is made again after the drop
};

// The lines of the query that puts the row's index back, run as one script:
// the drop of the index, then the primary key, the unique index or the
// plain index (none when the row is not to be created). A unique index is
// made unique again, so that no upgrade loses a uniqueness.
std::vector<std::u16string> IndexStatements(const TIndexRow& row);

// Rows of tables the master replaces whole (kind "S") come with their
// indexes: their statements are built but not run.
bool IndexStatementsRun(const TIndexRow& row);

}  // namespace dovra
