// The table operator: the leaf of every operator tree. It opens one table of
// the FROM clause, a sub-query given as SQL text, or the list of the
// database's tables (TABLES, when no real table has that name) as its source
// dataset, and either hands that dataset on as its result (a live read: the
// selected columns as a projection, the filter as the cursor's SQL filter,
// a requested order served by an existing index) or materialises a result
// table like every other operator, the conjuncts that the table's cursor can
// evaluate going to the cursor first. It takes and releases the table lock
// of its table.
//
// Ownership: the source dataset is the base's result dataset until a result
// table is made; it then moves to FSeparateSource, and goes once the result
// is filled (unless the tree runs again). A filter handed to a cursor as its
// SQL filter belongs to the cursor from then on (it frees it as it closes).
// Column links point at the source dataset, or at the result table once
// filled; they own nothing.
//
// Threads: as every operator, one statement's thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/sql/DVERelOperators.h"

namespace platform {
class TIndexDef;
class TParams;
}  // namespace platform

namespace dve {

class TDVEAdvFieldDef;
class TDVEDataSet;

// What a table operator reads: a table, or a sub-query when SubQuerySQL is
// not empty.
struct TDVEAOTableSource {
  std::string DatabaseName{};
  std::string SessionName{};
  std::u16string TableName{};
  std::u16string TableAlias{};
  std::u16string SubQuerySQL{};
  platform::TParams* QueryParams = nullptr;  // a sub-query's; not owned, may be nil
  bool InMemory = false;
  bool RequestLive = false;
  bool SystemTable = false;
};

class TDVEAOTable : public TDVEAO {
 public:
  // Opens the source. For a table: 11505 "Table '%s' does not exist" for a
  // missing in-memory table; the TABLES list is built when SystemTable is
  // set or no table of that name exists. For a sub-query: a query asked for
  // a live result, with QueryParams. Whatever fails while opening is raised
  // again as 10303 with the names and the underlying message.
  TDVEAOTable(TDVEBaseSession* session, TDVESQLParams* params, const TDVEAOTableSource& from);
  // Releases a held lock; the source goes with the operator.
  ~TDVEAOTable() override;
  const char* ClassName() const override { return "TDVEAOTable"; }

  // Nothing when the lock is held already or the table is temporary.
  void LockTable(bool writeMode) override;
  void UnlockTable() override;
  // The TABLES list sorts through an index of its own; any other table as
  // every operator.
  void SetOrderBy(std::span<const TDVESortSpecification> orderBySpecs, const std::u16string& orderByIndex) override;
  // The table's name when it lies in the session's database.
  void GetTableNames(TDVEBaseSession* session, TDVEWideStringList& tableNames) override;
  // The root's cursor: of the result table once one was filled, else of the
  // source.
  std::unique_ptr<TDVECursor> ResetRootAOCursorInResultDataset() override;
  // Restarting makes the source cursor build its record bitmap again.
  void SetRestartMaterialization(bool value) override;
  // The source closes keeping the SQL filter it was given, and so does a
  // result table of its own.
  void CloseTables() override;
  // The source opens again and takes its SQL filter back, unless it does not
  // open or its table's columns or indexes are not those the tree was built
  // on (a table changed or made again in between).
  bool ReopenTables() override;
  // Whether the operator's source is a table it can close between runs and
  // open again (not a sub-query, the list of tables or a view).
  bool CanReopenSource() const;
  // Whether an index of the source table gives the requested order (the
  // source is then read through it, without a result table).
  bool SourceIndexGivesResultOrder() const;
  // The index of the source table that gives the requested order, its keys
  // taken by the table's column names; empty when none does.
  std::u16string SourceIndexOfResultOrder(TDVETable& table) const;
  // Where the source is a table with a primary or unique index on exactly
  // the columns of entries (this operator's column numbers), in their
  // directions: that order becomes the requested one, which the index
  // serves, and true. Otherwise nothing changes.
  bool OrderByUniqueSourceIndex(std::span<const TDVEResultOrderEntry> entries);
  // Whether the source table has a primary or unique index of the one
  // column fieldNo (a key column of a join that finds at most one row).
  bool HasUniqueSourceIndexOn(int32_t fieldNo) const;

  // The opened source (a TDVETable, or a TDVEQuery for a sub-query); nil
  // once it went after a result table was filled.
  TDVEDataSet* SourceDataset() const { return LSourceDataset; }
  bool IsSubQuerySource() const { return FIsSubQuerySource; }
  bool IsSystemTable() const { return FSystemTable; }
  // The source itself is the result (no rows were copied).
  bool IsLive() const { return FLive; }
  // The source cursor's SQL filter (owned by the cursor), or nil.
  TDVEExpression* SourceSQLFilter() const override;
  // The table fields (fields, one flag a table field) that a reader of
  // these columns and table fields reads of each source row, the source
  // cursor's own filter included; false when a column is not one field of
  // the source table or the filter may read any field.
  bool SourceFieldsOf(const std::vector<int32_t>& columns, std::vector<int32_t> tableFieldNos,
                      std::vector<bool>& fields) const;
  // For a live read of a table under a read lock: the table fields (by
  // number) that a reader of the source can look at, its shown columns and
  // what its cursor's SQL filter reads. False where that cannot be told (not
  // live, a sub-query or the TABLES list, outer columns bound to its record,
  // other filters on its cursor, a write lock, a bound already set).
  bool CollectLiveReadFields(std::vector<bool>& fields) const;

 protected:
  void FirstSourceRecord() override;
  // On the source cursor: its visible set may hold only that many records
  // for the fill's read, and is made whole again for any read after it.
  void BoundSourceRead(int64_t rows) override;
  // A copy reads only the table fields its columns and filter look at of
  // each source row.
  void LimitSourceReads(bool limited) override;
  void NextSourceRecord() override;
  bool IsSourceEof() override;
  int64_t GetSourceRecordCount() override;
  // The base definition, then the conjuncts the source cursor can evaluate
  // become its SQL filter.
  void CreateResultTable() override;
  // 11667 for ORDER BY an index the table lacks; 11498 and 11500 for a
  // selected column that is hidden or has no display name (live read).
  void Materialize() override;
  void SaveMaterializationData() override;
  void RestoreMaterializationData() override;

 private:
  // The dataset rows are read from before materialisation.
  TDVEDataSet& ReadDataset() const;
  // The link of a column that is one field of the source table; nil for
  // any other (an expression, another operator's column, out of range).
  const TDVEFieldLink* SourceColumnLink(int32_t column) const;
  // Whether the result must be copied into a result table; an index-served
  // order becomes the source's active index.
  bool IsResultTableNeeded();
  // The end of a materialisation, live (the source is the result) or not;
  // the operator counts as materialised only when it succeeded.
  void FinishLive(bool handedOn);
  void FinishCopied(bool filled);
  void BuildSystemTable();
  void AddColumnLinks();
  void ReleaseTableLock();
  // The table fields the copy reads of each source row; false when
  // something may read any (a sub-query, a stored function, a column of
  // another operator, an outer column a sub-query reads).
  bool CollectCopyReadFields(std::vector<bool>& fields) const;
  bool CollectNodeReads(const TDVEExprNode* node, std::vector<int32_t>& columns,
                        std::vector<int32_t>& tableFieldNos) const;
  // Closes the source, keeping its SQL filter in FFilterWhileClosed.
  void CloseSource();
  // Keeps the source's columns and indexes, and tells whether they are still
  // those kept (a table changed or made again between runs is not).
  void KeepSourceShape();
  bool SourceShapeIsKept() const;
  struct TFieldShape;
  struct TIndexShape;
  static TFieldShape ShapeOf(const TDVEAdvFieldDef& def);
  static TIndexShape ShapeOf(const platform::TIndexDef& def);
  static bool HasShape(const TDVEAdvFieldDef& def, const TFieldShape& shape);
  static bool HasShape(const platform::TIndexDef& def, const TIndexShape& shape);

  // The source: the base's result dataset itself while FSeparateSource is
  // nil, else FSeparateSource; nil once freed.
  TDVEDataSet* LSourceDataset = nullptr;
  std::unique_ptr<TDVEDataSet> FSeparateSource;
  // While a copy is filled: the fields its source cursor reads, and that
  // cursor (not owned).
  std::vector<bool> FCopyReadFields;
  TDVECursor* LLimitedCursor = nullptr;
  // The dataset the lock was taken through (the source); not owned.
  TDVEDataSet* LLockedDataset = nullptr;
  bool FIsSubQuerySource = false;
  bool FLive = false;
  bool FSystemTable = false;
  bool FTableLocked = false;
  bool FTableLockedInWriteMode = false;
  // The decision, kept across restarts.
  bool FMaterializationRequired = false;
  // The source cursor holds the SQL filter this operator gave it.
  bool FSourceFilterGiven = false;
  bool FInMemory = false;
  // The source's definitions when the tree was built (what a tree reads
  // of them), and its SQL filter while it is closed between runs.
  struct TFieldShape {
    std::u16string Name;
    TDVEAdvancedFieldType DataType;
    int32_t Size;
    bool Required;
    uint8_t BlobCompressionAlgorithm;
    uint8_t BlobCompressionMode;
    int32_t BlobBlockSize;
    bool operator==(const TFieldShape&) const = default;
  };
  struct TIndexShape {
    std::u16string Name, Fields, DescFields, CaseInsFields, Expression;
    uint8_t Options;
    bool operator==(const TIndexShape&) const = default;
  };
  // The source columns a live result shows and their names there.
  struct TShownNames;
  std::unique_ptr<TShownNames> FShownNames;
  std::vector<TFieldShape> FFieldShapes;
  std::vector<TIndexShape> FIndexShapes;
  bool FShapeKept = false;
  std::unique_ptr<TDVEBaseExpression> FFilterWhileClosed;
  std::string FSessionName;
  std::string FDatabaseName;
};

}  // namespace dve
