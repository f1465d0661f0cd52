// The join operator: joins the rows of its two children. A cross join walks
// both in nested loops; every other join is an index nested-loop join over
// the children's result datasets: one side is scanned row by row (the scan
// table) and the other (the filter table) gets, per scan row, a record
// filter on its cursor that compares each join column with the scan row's
// value; the rows it lets through are the candidates, and an optional match
// condition (ON parts that no child could take) decides which candidates
// match. Outer joins give a NULL-extended row for a preserved row without a
// match; a full outer join afterwards gives the filter-table rows that never
// matched.
//
// Ownership: the join owns its children (through the base), the join
// filter and the match condition. The join filter is one expression built
// at First and kept for the whole scan: only its constants change per scan
// row. While it is applied, the filter table's cursor holds it as its record
// filter; the join takes it back before the filter table moves without it
// and before the children are released (ReleaseChildLinks).
//
// NULL keys never match: the join filter's comparisons are three-valued, and
// a scan row with a NULL join value finds no match without searching.
//
// Rows handed on: an outer join whose preserved side is another join reads
// that join's rows in place, as it makes them, instead of from its result
// table, where nothing but the reader can look at them and reading them
// cannot fail where the table would not (see CanHandOnRows and
// ReadsChildInPlace): the rows, their order and their values are the ones
// the table would give.
//
// Rows handed forward: a root join of left joins that give one row per
// scanned row (look-ups by a unique key), offered by a query whose reader
// reads once, forward (OfferRowsForward), writes no row into its result
// table: the table's cursor takes each row as it is read (DVEAOJoinForward.cpp),
// in the scan's order, the scanned table read through its primary or unique
// index where the query orders by that key.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVETypesRecordID.h"
#include "engine/sql/DVERelOperators.h"

namespace dve {

class TDVECursor;
class TDVEDataSet;
class TDVEExprNodeComparison;
class TDVEExprNodeConst;
class TDVEExprNodeField;
class TDVEExpression;
class TDVEIndexKeyMap;
class TDVEKeptRows;
class TDVEFields;

// Whether an index of the cursor's table can serve a join on one of the
// named columns: one whose first column is such a column, and for a text
// column one that compares it case-sensitively (as the join does).
bool DVEHasUsableJoinIndex(TDVECursor* cursor, const std::vector<std::u16string>& names);

enum TDVEJoinType : uint8_t { ajtCross, ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter };

// Off: every join child is materialised into its result table, and the
// tables joins read live are read whole (tests compare both ways).
inline std::atomic<bool> DVEJoinRowsInPlace{true};

class TDVEAOTable;
class TDVERowSource;

class TDVEAOJoin : public TDVEAO {
 public:
  // Takes both children. Raises 10330 (lists of different length), 10331 /
  // 10332 (a join column of fieldList1 / fieldList2 found nowhere), 10333 (no
  // join column) and 10334 (both columns of a pair from one child). Either
  // list may be nil for a cross or NATURAL join.
  TDVEAOJoin(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> leftChild,
             std::unique_ptr<TDVEAO> rightChild, TDVEJoinType joinType, bool isNatural, bool isUsing,
             const TDVEFields* fieldList1, const TDVEFields* fieldList2);
  ~TDVEAOJoin() override;
  const char* ClassName() const override { return "TDVEAOJoin"; }

  // NATURAL and USING joins resolve a join column's name to the left column
  // alone; otherwise (and for "*") the base resolution.
  int32_t FieldExists(const std::u16string& fieldName, const std::u16string& tableName, bool unhide,
                      TDVEIntegerArray* fieldNumbers, bool unhideChildrenOnly,
                      TDVEQualifierMatch match = TDVEQualifierMatch::NameOrAlias) override;

  // Adds conjuncts (taken from condition, which is left empty) to the match
  // condition: a candidate pair that fails it is no match. Outer joins get
  // the parts of their ON condition that no child can evaluate here, never
  // as their filter, which would drop preserved rows.
  void AddMatchCondition(std::unique_ptr<TDVEExpression> condition);
  TDVEExpression* MatchCondition() const { return FMatchCondition.get(); }

  bool OuterJoin() const { return FOuterJoin; }
  TDVEJoinType JoinType() const { return FJoinType; }
  // The join columns as this operator's column numbers, left then right.
  const std::vector<int32_t>& Fields1() const { return FFields1; }
  const std::vector<int32_t>& Fields2() const { return FFields2; }
  // After the first First: whether the left child is the scanned one.
  bool ScanLeft() const { return FScanLeft; }

 protected:
  void FirstSourceRecord() override;
  void NextSourceRecord() override;
  bool IsSourceEof() override;
  int64_t GetSourceRecordCount() override;
  void FinishMaterialization() override;
  void ReleaseChildLinks() override;
  // Offers the preserved side's join to read its rows in place.
  void BeforeChildrenExecute() override;
  // A join whose reader offered it: every row it gives is made of its
  // children's columns alone, found by keys of one integer type, with no
  // condition of its own that could fail or drop a row.
  bool CanHandOnRows() const override;
  // Hands the rows to the result's cursor where BeforeChildrenExecute chose
  // to and the children ran as it asked; otherwise fills the result table.
  void Materialize() override;

 private:
  // ---- Construction (DVEAOJoin.cpp) ----
  void AddChildColumns(TDVEAO* child, bool collectNatural);
  void ResolveJoinFields(const TDVEFields& list, std::vector<int32_t>& fields, int32_t errorCode);
  void CheckAndOrderPairs();
  void ChooseIndexRequests();
  // Fills the child's result-order lists with its join columns, ascending
  // and case-sensitive.
  static void RequestResultOrder(TDVEAO& child, const std::vector<int32_t>& childFieldNos,
                                 const std::vector<std::u16string>& names);
  bool TableChildHasUsableIndex(TDVEAO* child, const std::vector<std::u16string>& names) const;

  // Whether the join columns pair values of one integer type: the key
  // search casts nothing and fails on no value.
  bool KeysOfOneIntegerType() const;
  // Whether this join, as the reader, may read its preserved side in place:
  // it reads every row of it, forward, once, and nothing it does per row
  // could fail before the rows after it would be made.
  bool ReadsChildInPlace() const;

  // ---- Rows handed forward (DVEAOJoinForward.cpp) ----
  // The table at the bottom of the left sides (nil when that is no table).
  TDVEAOTable* ScannedTable() const;
  // Whether this join and every join on its left give exactly one row per
  // row of the scanned table, in its order.
  bool MakesOneRowPerScanRow() const;
  // On the root offered its rows forward: whether it hands them on; a
  // requested order then becomes the scanned table's, through its primary
  // or unique index. Before the children run.
  bool ChooseRowsForward();
  // After the children ran: the empty result table's cursor gets the rows
  // as it reads them; false (nothing handed) where the children did not
  // run as asked.
  bool HandRowsForward();

  // ---- Iteration (DVEAOJoinScan.cpp) ----
  // The scanned side: LScanAO when read in place, else LScanTable.
  void ScanFirst();
  void ScanNext();
  bool ScanEof();
  // The rows of the scanned side (of the innermost table scanned, for a
  // side read in place), as the choice of the index in memory counts them.
  int64_t ScanRows();
  void PrepareScan();
  // Where a side is a table read live, its cursor leaves unread the texts
  // of each row that neither this join nor the columns it gives look at,
  // for the length of the scan; RestoreChildReads ends that.
  void LimitChildReads();
  void RestoreChildReads();
  void ChooseScanSide();
  void BuildJoinFilter();
  // Whether the current scan row has a match; leaves the filter table on
  // the first matching row.
  bool ApplyJoinFilter();
  void InstallJoinFilter();
  // Takes the join filter back from the filter cursor, when it holds it.
  // The filter table stays where it is: the next scan row installs the
  // filter again from the first row, and the rest phase rewinds.
  void TakeBackJoinFilter();
  // Moves the filter table (from its current row on) to the first row that
  // passes the match condition.
  void SkipToPassingRow();
  bool PassesMatchCondition();
  void StartRestPhase();
  void RecordFilterRow();
  bool IsRecordedFilterRow();
  // With the join filter's constants set: installs the filter and shows its
  // matches from the filter table's index held in memory, then goes to the
  // first; false (nothing installed) where the cursor's own search must
  // find them.
  bool ShowMappedMatches();
  // Whether the filter table's matches may come from its index held in
  // memory, the map read when so.
  bool MapFilterTable(TDVECursor& cursor);
  void ReleaseKeyMap();
  // Sets the NULL flag of the filtered (or scanned) side alone.
  void SetNullSide(bool filteredSide);
  void CrossFirst();
  void CrossNext();

  bool FDekart = false;
  bool FOuterJoin = false;
  bool FInnerJoin = false;
  bool FEof = false;
  bool FIsNatural = false;
  bool FUsing = false;
  TDVEJoinType FJoinType = ajtInner;
  // Entry i of FFields1 (a column of the left child) pairs with entry i of
  // FFields2 (a column of the right child); both as this operator's numbers.
  std::vector<int32_t> FFields1;
  std::vector<int32_t> FFields2;
  // The names of those columns in the left and the right child.
  std::vector<std::u16string> FFieldNames1;
  std::vector<std::u16string> FFieldNames2;
  // The join filter while the join holds it (nil while the filter cursor
  // holds it; LJoinFilter points at it either way).
  std::unique_ptr<TDVEExpression> FTempFilterExpr;
  TDVEExpression* LJoinFilter = nullptr;  // not owned: FTempFilterExpr or the cursor's filter
  std::unique_ptr<TDVEExpression> FMatchCondition;
  TDVEDataSet* LScanTable = nullptr;  // not owned: a child's result dataset
  // Not owned: the scanned child while its rows are read in place (nil
  // otherwise, and LScanTable nil while set).
  TDVEAOJoin* LScanAO = nullptr;
  TDVEDataSet* LFilterTable = nullptr;  // not owned: a child's result dataset
  bool FScanLeft = true;
  // The join filter's constants, one per join column (owned by the filter).
  std::vector<TDVEExprNodeConst*> FConstList;
  // The join filter's only comparison and its field (owned by the filter).
  TDVEExprNodeComparison* LKeyComparison = nullptr;
  TDVEExprNodeField* LKeyField = nullptr;
  // The filter table's index in memory, for a join on one integer column
  // that would search that index for every scan row; tried once per scan.
  std::unique_ptr<TDVEIndexKeyMap> FKeyMap;
  bool FKeyMapTried = false;
  // The key of the current scan row as the search would make it: a record
  // buffer of the filter cursor the map was read for (LKeyCursor).
  uint8_t* FKeyBuffer = nullptr;
  TDVECursor* LKeyCursor = nullptr;
  // The filter table's rows read during the scan, kept by record while its
  // index is held in memory (LKeptRowsCursor points at them; nil when not
  // kept).
  std::unique_ptr<TDVEKeptRows> FKeptRows;
  TDVECursor* LKeptRowsCursor = nullptr;
  // The join filter's records came from the index in memory, and there was
  // one: no step past the current scan row's match is needed.
  bool FOneMatchShown = false;
  bool FSearchingCorrespondingRecords = false;
  bool FScanningRestRecords = false;
  bool FFilterApplied = false;
  // The table fields the sides' cursors read while LimitChildReads holds
  // (the cursors point at these) and those cursors (not owned; nil when
  // not limited).
  std::vector<bool> FScanReadFields;
  std::vector<bool> FFilterReadFields;
  TDVECursor* LScanReadCursor = nullptr;
  TDVECursor* LFilterReadCursor = nullptr;
  // Full outer join: the filter-table rows that matched at least once.
  std::unique_ptr<TDVERecordIDArray> FScannedRecords;
  bool FFilterTableEmpty = false;
  // The result cursor's row source while the rows are handed forward.
  std::unique_ptr<TDVERowSource> FForwardRows;
};

}  // namespace dve
