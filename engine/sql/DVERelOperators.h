// Relational operators: the base of the operator tree a query runs as. Every
// operator is a row iterator (First, Next, Eof, a column's value by number)
// that can be materialised: its rows are written into a result table (a
// temporary table unless SELECT ... INTO names one), after which it reads
// from that table and, unless it must run again, lets its children go. The
// root's result table becomes the query's cursor.
//
// Ownership: an operator owns its children, its filter, the expressions of
// its columns (kept in FOwnedExpressions; a column link only points at its
// expression), its result table, its result-order lists and its record
// comparison. Column links (AO, Dataset) and the session and parameters are
// non-owning links. The expression nodes bound to an operator read it
// through FieldExists, GetFieldValue and the type calls.
//
// Threads: a tree belongs to one statement of one session and is used by one
// thread at a time; nothing in it is locked. Table locks are taken through
// the table operators' datasets for the length of one Execute.
//
// The subclasses: the table operator (DVEAOTable.h), the join (DVEAOJoin.h),
// the set operators (DVEAOUnion.h) and the grouping operator (DVEAOGroupBy.h).
// Execution and materialisation are in DVERelOperator.cpp, the columns, name
// resolution, select list and ORDER BY in DVERelOperatorColumns.cpp, the
// parameters and sub-query links in DVEAOParams.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVETypesArrays.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVESelectList.h"

namespace dve {

class TDVEBaseExpression;
class TDVEBaseSession;
class TDVECursor;
class TDVEDataSet;
class TDVETable;
class TDVEExprNode;
class TDVEExprNodeField;
class TDVEExpression;
class TDVESQLParams;
class TDVEWideStringList;
struct TDVEExternalFieldNodes;

// One column of an operator. Where its value comes from, in this order:
// IsExpression with Expr: the expression; else Dataset: that dataset's field
// FieldNo; else column FieldNo of AO.
struct TDVEFieldLink {
  // The column's name; an unnamed expression column gets a generated one.
  std::u16string FieldName;
  // The name shown in the result (alias or the name as written); empty
  // until the select list is set.
  std::u16string DisplayName;
  // The name the column had when it entered this operator.
  std::u16string OriginalFieldName;
  // The source table and its alias; empty for expression columns.
  std::u16string TableName;
  std::u16string TableAlias;
  TDVEAdvancedFieldType FieldType = aftUnknown;
  // Set only for expression and set-operator columns.
  int32_t FieldPrecision = 0;
  int32_t FieldSize = 0;
  uint8_t BLOBCompressionAlgorithm = 0;
  uint8_t BLOBCompressionMode = 0;
  int32_t BLOBBlockSize = 0;
  // The operator that supplies the value: a child, or the operator itself
  // for its expression columns. Not owned.
  TDVEAO* AO = nullptr;
  // The dataset that supplies the value: a table operator's table, or the
  // own result table after materialisation. Not owned.
  TDVEDataSet* Dataset = nullptr;
  // Not output; read only with AccessToHidden.
  bool IsHidden = false;
  // DisplayName is the alias the select list gave the column (AS): an
  // ORDER BY of that name sorts by it; any other reference takes a column
  // of that name first, and the alias only where no column has the name.
  bool IsAliased = false;
  // The column number in AO, or the field number in Dataset.
  int32_t FieldNo = -1;
  bool IsExpression = false;
  bool IsAggregate = false;
  // The expression of a computed column; owned by the operator that holds
  // the link (its FOwnedExpressions), never by the link.
  TDVEExpression* Expr = nullptr;
};

enum TDVEDistinctAlgorithm : uint8_t { adaNone, adaBySourceIndex, adaByDestIndex, adaByRecordHash };

// One key of a requested result order, as another operator asks for it.
struct TDVEResultOrderEntry {
  int32_t FieldNo = -1;      // the operator's column number
  std::u16string FieldName;  // the column's name in the result table
  bool Descending = false;
  bool CaseInsensitive = false;
};

// Whether a result table's fill copies the columns that only pass a
// table's field on as bytes from that field's record: on, and off only
// where a test compares with the values read and written one by one.
inline std::atomic<bool> DVEResultColumnBytes{true};

class TDVEAO {
 public:
  virtual ~TDVEAO();
  TDVEAO(const TDVEAO&) = delete;
  TDVEAO& operator=(const TDVEAO&) = delete;

  virtual const char* ClassName() const { return "TDVEAO"; }

  // ---- Configuration (the SQL processor, before Execute) ----
  // Takes the filter and gives it this operator's case-insensitivity.
  void SetFilter(std::unique_ptr<TDVEExpression> filterExpr);
  // The target of SELECT ... INTO.
  void SetResultTable(bool inMemory, const std::u16string& tableName, const std::string& databaseName);
  // Only when TOP was given; a negative firstRowNo counts as 1.
  void SetTopRowCount(int64_t firstRowNo, int64_t topRowCount);
  // TOP (or a first row) was given.
  bool HasTop() const { return IsTopRequested(); }
  void ApplyDistinct() { FDistinctApplied = true; }
  // The one reader of this operator's rows (a grouping) looks at nothing
  // that the order among rows of equal keys could change: a requested order
  // may then be kept as the rows' read order, sorted in memory, instead of
  // an index of the result table (when nothing else can tell).
  void AllowKeyOrder(bool value) { FKeyOrderAllowed = value; }
  // The one reader of this operator's rows (a join) only searches them
  // through the requested order's index once they are all in: the index
  // may then be built from the rows in their order, as one change, instead
  // of row by row (keys that compare equal end in the same order).
  void AllowIndexAfterRows(bool value) { FIndexAfterRowsAllowed = value; }
  // The one reader of this operator's rows (a join that scans them once,
  // forward, inside its own fill, with nothing else looking at them) may
  // read them in place: an operator that can give them so
  // (CanHandOnRows) is then not materialised, and stays unmaterialised
  // until it goes with its reader.
  void OfferRowsInPlace() { FRowsInPlaceOffered = true; }
  // The query's one reader reads the root's rows once, forward, after the
  // statement ran, and nothing else looks at them: a root that can make
  // them as they are read (a join, DVEAOJoin.h) hands them to its result
  // table's cursor (TDVERowSource) instead of writing them into the table.
  // Set on the root before Execute.
  void OfferRowsForward() { FRowsForwardOffered = true; }
  // Execute left the rows to be made as the result's cursor reads them.
  bool HandsRowsForward() const { return FHandsRowsForward; }
  // The one reader of this operator's rows (a grouping) first reads its
  // source in place: Execute leaves it unmaterialised, and the reader
  // materialises it (MaterializeDeferred) only when it needs its rows after
  // all. Set before Execute; on this operator only.
  void DeferMaterialization() { FMaterializationDeferred = true; }
  bool IsMaterializationDeferred() const { return FMaterializationDeferred; }
  // What Execute left undone: the materialisation, with the requested order.
  void MaterializeDeferred();

  // ---- Execution ----
  // Runs the subtree and materialises this operator. Errors propagate; the
  // operator is then not materialised and can be destroyed as usual.
  void Execute(bool isRootAO);

  // ---- Rows ----
  void First();
  void Next();
  bool Eof();
  int64_t RecordCount();

  // ---- Columns (the interface the expression nodes bind to) ----
  // The number of matches of a column reference (a name, or "*"), through
  // the children; their column numbers are appended to fieldNumbers when
  // given; with unhide and not unhideChildrenOnly they become visible.
  virtual int32_t FieldExists(const std::u16string& fieldName, const std::u16string& tableName, bool unhide,
                              TDVEIntegerArray* fieldNumbers, bool unhideChildrenOnly,
                              TDVEQualifierMatch match = TDVEQualifierMatch::NameOrAlias);
  // Whether a column of this operator comes from a table the qualifier names.
  bool HasColumnOfTable(const std::u16string& qualifier, TDVEQualifierMatch match) const;
  // The column of the current row. 10307 for a number out of range, 10309
  // for a column without source, 10310 for a hidden column read without
  // accessToHidden.
  virtual void GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool copy, bool accessToHidden);
  // Whether GetFieldValue reads every column through its link alone (an
  // operator that answers some columns itself says no).
  virtual bool ColumnsReadThroughLinks() const { return true; }
  // 10376, 10377, 10378 for a number out of range.
  virtual TDVEAdvancedFieldType GetFieldType(int32_t fieldNo);
  virtual int32_t GetFieldSize(int32_t fieldNo);
  virtual int32_t GetFieldPrecision(int32_t fieldNo);
  // The column's name as its source knows it; 10306 out of range.
  std::u16string GetFieldName(int32_t fieldNo, bool applyOrderBy);
  // The display name, else the field name; empty out of range.
  std::u16string GetResultFieldName(int32_t fieldNo);

  // ---- Select list and order ----
  // Turns the select list into result columns; takes over the items'
  // expressions (their references are cleared). 10305 for a name found
  // nowhere.
  virtual void SetResultFields(std::span<TDVESelectListItem> fieldRefs, bool distinct);
  // The requested order of the result (or, with orderByIndex, an existing
  // index of a table operator). 30195 for a column found nowhere, 11666 for
  // a number past the result columns.
  virtual void SetOrderBy(std::span<const TDVESortSpecification> orderBySpecs, const std::u16string& orderByIndex);
  // The result column whose select-list alias an unqualified ORDER BY item
  // names (the first such), else -1.
  int32_t AliasedResultColumn(const TDVESortSpecification& spec) const;
  // Another operator (a join, a grouping) asks for its child sorted: the
  // result-order lists become these entries; with activate the order is the
  // result table's active index once it is filled.
  void SetResultOrder(std::span<const TDVEResultOrderEntry> entries, bool activate);
  bool IsResultOrderRequested() const { return FResultIndexFieldNumbers != nullptr; }
  // Whether the result index is on the ordered columns, so that a key search
  // on its first column finds a value; not when the order's key is too long
  // for an index page and the rows are ranked instead.
  bool ResultIndexHoldsOrder() const { return !FOrderByRank; }
  // The index strings of the requested order: every key name, the
  // descending ones, the case-insensitive ones, each joined with ";".
  std::u16string ResultIndexFields() const;
  std::u16string ResultIndexDescFields() const;
  std::u16string ResultIndexCaseInsFields() const;

  // ---- Locks and tables ----
  virtual void LockTable(bool writeMode);
  virtual void UnlockTable();
  // The base tables of the subtree that belong to the session's database.
  virtual void GetTableNames(TDVEBaseSession* session, TDVEWideStringList& tableNames);
  // For the root: gives its result dataset's cursor away (the dataset is
  // closed without freeing it). Nil when there is none.
  virtual std::unique_ptr<TDVECursor> ResetRootAOCursorInResultDataset();

  // ---- Re-execution ----
  bool RestartMaterialization() const { return FRestartMaterialization; }
  // On the whole subtree.
  virtual void SetRestartMaterialization(bool value);
  // The tree is built anew for every run (its query keeps its parse): its
  // parameter nodes are constants of the one run, and it lets its sources
  // go as a tree without parameters does. Set on the root before Execute.
  void SetBuiltForOneRun() { FBuiltForOneRun = true; }
  // The tree is kept for the runs after this one (its query keeps it): it
  // runs with its parameters, closes its tables where a tree built for one
  // run lets them go, and opens them again for the next run. Set on the root
  // before the first Execute; on the whole subtree.
  void SetKeptBetweenRuns();
  // Closes the tables the subtree still holds open: its sources and result
  // tables (the root's once its result is no longer read).
  virtual void CloseTables();
  // Opens the subtree's sources again for the next run; false when one does
  // not open or its table is not as the tree was built on.
  virtual bool ReopenTables();

  // ---- Parameters and sub-query links (DVEAOParams.cpp) ----
  // The next expression of the subtree after position (advanced); owner is
  // the operator that holds it. Nil when there is none.
  virtual TDVEExpression* GetNextExpression(int32_t& position, bool nested, TDVEAO*& owner);
  // The number of expression positions of each operator's subtree.
  using TPositionCounts = std::unordered_map<const TDVEAO*, int32_t>;
  // A table operator's source cursor's SQL filter (owned by the cursor);
  // nil for every other operator.
  virtual TDVEExpression* SourceSQLFilter() const { return nullptr; }
  // Appends this subtree's parameter nodes to nodeList, freeing the lists.
  void MoveParamNodes(std::vector<TDVEExprNode*>& nodeList);
  bool FindExternalFieldNodes();
  void AssignExternalFieldNodes(TDVEAO* subQueryAO);
  void SetCursorBufferInExternalFieldNodesLinkedToSubQueryAO();
  void SetExternalFieldNodesCursor(TDVECursor* cursor);
  void SetExternalFieldNodesCursorBuffer(uint8_t* buffer);
  int32_t GetFirstResultFieldNo() const;
  int32_t GetFirstResultDatasetFieldNo() const;
  void SetupSubQuery();
  // The operator is a sub-query's own: an outer column of a query nested in
  // its select list that it does not have belongs to a query further out,
  // which binds it (FindExternalFieldNodes hands it on), instead of being
  // refused here.
  void DeferOuterColumns() { FDefersOuterColumns = true; }
  void SetExternalFieldValues();
  // The result is copied into a result table, never handed on as the table
  // itself: an uncorrelated sub-query searched again for every outer row
  // keeps the rows of its one run, also while the statement changes the
  // table it reads.
  void RequireResultTable() { FResultTableRequired = true; }

  // ---- Properties ----
  bool IsMaterialized() const { return FIsMaterialized; }
  bool IsRootAO() const { return FIsRootAO; }
  bool IsAOTable() const { return FIsAOTable; }
  bool IsAOGroupBy() const { return FIsAOGroupBy; }
  TDVEExpression* FilterExpr() const { return FFilterExpr.get(); }
  int32_t FieldCount() const { return static_cast<int32_t>(FFieldLinks.size()); }
  // The result dataset (owned by the operator); nil when none.
  TDVEDataSet* ResultDataset() const { return FResultDataset.get(); }
  bool RequestLive() const { return FRequestLive; }
  const std::u16string& TableName() const { return FTableName; }
  const std::u16string& TableAlias() const { return FTableAlias; }
  TDVEBaseSession* Session() const { return LSession; }
  TDVESQLParams* Params() const { return LParams; }
  std::vector<TDVEExprNode*>* ParamNodes() const { return FParamNodes.get(); }
  TDVEExternalFieldNodes* ExternalFieldNodes() const { return FExternalFieldNodes.get(); }
  bool Parametrized() const { return FParametrized; }
  void SetParametrized(bool value) { FParametrized = value; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  void SetCaseInsensitive(bool value) { FCaseInsensitive = value; }
  bool DistinctApplied() const { return FDistinctApplied; }
  TDVEAO* LeftAO() const { return FLeftAO.get(); }
  TDVEAO* RightAO() const { return FRightAO.get(); }
  // The column links: 0 .. FieldCount - 1 (no range check beyond the
  // vector's).
  const TDVEFieldLink& FieldLink(int32_t fieldNo) const { return FFieldLinks.at(static_cast<size_t>(fieldNo)); }
  TDVEFieldLink& FieldLink(int32_t fieldNo) { return FFieldLinks.at(static_cast<size_t>(fieldNo)); }
  // The column numbers of the result, in result order; the first
  // ResultFieldCount are the select list.
  const TDVEIntegerArray& ResultFieldsOrder() const { return FResultFieldsOrder; }
  int32_t ResultFieldCount() const { return FResultFieldCount; }

 protected:
  // The result dataset is a query over subQuerySQL when that is not empty,
  // else a table. The children are owned from now on.
  TDVEAO(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> leftAO,
         std::unique_ptr<TDVEAO> rightAO, const std::u16string& tableName, const std::u16string& tableAlias,
         const std::u16string& subQuerySQL);
  // No session, children or names.
  TDVEAO();

  // ---- The overridable steps, in their order ----
  virtual void FirstSourceRecord() {}
  // The most source rows the fill reads from the first one on, forward (-1:
  // no bound, which also ends an earlier one).
  virtual void BoundSourceRead(int64_t /*rows*/) {}
  // Around the fill: the source may read of each row only what the fill
  // looks at. Undoing it never throws.
  virtual void LimitSourceReads(bool /*limited*/) {}
  virtual void NextSourceRecord() {}
  virtual bool IsSourceEof() { return false; }
  virtual int64_t GetSourceRecordCount();
  virtual void CreateResultTable();
  virtual bool IsRecordAccepted();
  virtual bool IsTopRequested() const { return FTopRowCount >= 0 || FFirstRowNo >= 0; }
  virtual void PrepareMaterialization();
  virtual void Materialize();
  virtual void FinishMaterialization();
  virtual void BeforeRootExecute() {}
  // Before the children run (on every run).
  virtual void BeforeChildrenExecute() {}
  // Whether the rows can be read in place by the reader that offered it
  // (OfferRowsInPlace): called once the children ran.
  virtual bool CanHandOnRows() const { return false; }
  virtual bool IsRecordComparisonNeeded() const {
    return FDistinctAlgorithm == adaBySourceIndex || FDistinctAlgorithm == adaByRecordHash;
  }
  virtual void ChooseDistinctAlgorithm() { FDistinctAlgorithm = adaByRecordHash; }
  virtual bool IsNewByRecordHash();
  virtual void SaveMaterializationData();
  virtual void RestoreMaterializationData();
  // Before the children go (releasing the sources): a join takes its record
  // filter back from its filter table's cursor.
  virtual void ReleaseChildLinks() {}
  // The SQL filter taken off the result table's cursor before the table is
  // closed or made again; the base frees it (it was the cursor's).
  virtual void TakeBackSQLFilter(std::unique_ptr<TDVEBaseExpression> filter);

  // ---- Steps subclasses reuse ----
  // Lets the sources go (see DVERelOperator.cpp); relink points the visible
  // columns at the result table, destroying frees everything.
  void ReleaseSources(bool relink, bool destroying);
  // The fill loop and the steps after it, as the base Materialize runs them.
  void FillResultTable();
  void CompleteMaterialization();
  // Takes an expression for a column (or the filter machinery) and returns
  // the link to store; the operator frees it.
  TDVEExpression* AdoptExpression(std::unique_ptr<TDVEExpression> expr);
  // Frees an adopted expression (an error while freeing is dropped).
  void FreeExpression(TDVEExpression* expr);
  // Appends a column link; its number.
  int32_t AddFieldLink(const TDVEFieldLink& link);
  // A link that reads column fieldNo of child, described as the child
  // describes it: name, source table, type, size, BLOB settings and what the
  // column is (expression, aggregate). Not hidden.
  static TDVEFieldLink LinkToChildColumn(TDVEAO& child, int32_t fieldNo);
  // Every column's FieldName from the column it comes from; a column left
  // without a name gets a generated "Expr" name.
  void RefreshFieldNames();
  // A name "Expr" followed by the temporary-object suffix.
  static std::u16string MakeExpressionFieldName();
  // The number of the first column of this operator that comes from child
  // (AO) and stands for its column childFieldNo; -1 when none.
  int32_t FindColumnOfChild(const TDVEAO* child, int32_t childFieldNo) const;
  // The name of column fieldNo in the result table (for the result order).
  std::u16string ResultOrderFieldName(int32_t fieldNo) const;
  // Frees the result-order lists.
  void FreeResultOrderLists();
  // Creates them (empty) when absent and sets their length.
  void SizeResultOrderLists(int32_t count);
  void SetResultOrderItem(int32_t position, const TDVEResultOrderEntry& entry);
  // 10307 style check shared by the column calls.
  void CheckFieldNo(int32_t fieldNo, int32_t code) const;
  // Values read for one result row, then written; the TOP window.
  bool WriteResultRow(int64_t& passed);
  // Column's value for the current row written into the direct row's
  // position as bytes, where its links lead to a table's field without an
  // expression, aggregate or operator of its own in between; false, with
  // nothing written, for a column GetFieldValue must read.
  bool CopyLinkedColumn(int32_t column, int32_t position);
  // TOP after ordering, and copying into the INTO table: the rows from
  // firstRowNo (from 1; -1 from the first), at most topRowCount (-1 all),
  // of the result table in its active order go to a new table that
  // becomes the result.
  void CopyResultRows(int64_t firstRowNo, int64_t topRowCount);
  // Adds the result table's field and index definitions; names holds the
  // upper-case names of the fields added so far (a look-up each, not a walk
  // of the definitions).
  void AddResultFieldDef(int32_t position, std::unordered_set<std::u16string>& names);
  // GetNextExpression with the subtrees' position counts made.
  TDVEExpression* NextExpression(int32_t& position, bool nested, TDVEAO*& owner, const TPositionCounts& counts);
  void AddResultIndexDef();
  // Whether the ordered columns as declared make a key an index page holds.
  bool ResultOrderFitsIndex() const;
  // For an order too long to index: sorts the written rows by the order's
  // values into a new result table, where a last column numbers them and
  // the table's one index is on it.
  void RankResultRows();
  // The order of a result table made without its index (FResultIndexDeferred):
  // the rows' read order where that cannot show, else the index after all.
  void OrderResultRows();
  // An empty table of the result table's visible columns: the INTO table
  // when the result goes there (not ranked), otherwise temporary; ranked
  // adds a last 64-bit column and an index on it.
  std::unique_ptr<TDVETable> CreateCopyTable(bool ranked);
  // Appends the current row of the result table's first fields columns to
  // target, and rank (unless nil) as the column after them.
  void CopyCurrentRow(TDVEDataSet& target, int32_t fields, TDVEVariant* rank);

  // ---- Data ----
  bool FIsRootAO = false;
  bool FIsAOTable = false;
  bool FIsAOGroupBy = false;
  bool FFieldNamesRefreshed = false;  // RefreshFieldNames has run
  std::unique_ptr<TDVEExpression> FFilterExpr;
  bool FNotFilterExpression = false;
  int64_t FTopRowCount = -1;
  int64_t FFirstRowNo = -1;  // counts from 1
  std::unique_ptr<TDVERecordComparison> FRecordComparison;
  std::unique_ptr<TDVESQLOptimizer> FSQLOptimizer;
  // The subtree holds parameter nodes or is a correlated sub-query: it keeps
  // its children after materialisation so that it can run again.
  bool FParametrized = false;
  // The parameter nodes of the subtree (the list is owned, the nodes
  // belong to their expressions); nil until collected.
  std::unique_ptr<std::vector<TDVEExprNode*>> FParamNodes;
  bool FRestartMaterialization = false;
  bool FBuiltForOneRun = false;
  bool FKeptBetweenRuns = false;
  bool FMaterializationDataSaved = false;
  bool FRequestLive = false;
  bool FResultInMemory = false;
  std::u16string FResultTableName;
  std::string FResultDatabaseName;
  std::u16string FTableName;
  std::u16string FTableAlias;
  bool FIsMaterialized = false;
  // The result table (a TDVETable, or a TDVEQuery for a sub-query source).
  std::unique_ptr<TDVEDataSet> FResultDataset;
  // The column numbers that form the result table, in result order.
  TDVEIntegerArray FResultFieldsOrder{0, 10, 1000};
  // The select-list entries at the front of FResultFieldsOrder; entries
  // behind them are ORDER BY columns that were not selected.
  int32_t FResultFieldCount = 0;
  // Outer-join null flags: every column whose AO is that child reads NULL.
  bool FLeftAONull = false;
  bool FRightAONull = false;
  std::unique_ptr<TDVEVariant> FFieldValue;  // scratch during materialisation
  bool FDistinctApplied = false;
  TDVEDistinctAlgorithm FDistinctAlgorithm = adaNone;
  // One value per result position during a DISTINCT materialisation.
  std::vector<std::unique_ptr<TDVEVariant>> FDistinctFieldValues;
  // The requested order (all four the same length); nil unless requested.
  std::unique_ptr<TDVEWideStringList> FResultIndexFieldsList;
  std::unique_ptr<TDVEWideStringList> FResultIndexAscDescFieldsList;
  std::unique_ptr<TDVEWideStringList> FResultIndexCaseInsFieldsList;
  std::unique_ptr<TDVEIntegerArray> FResultIndexFieldNumbers;
  // ORDER BY an existing index by name (table operators).
  std::u16string FResultIndexName;
  bool FActivateIndexAfterMaterialize = false;
  // While the fill writes its rows straight to the result table's cursor.
  bool FDirectRows = false;
  // The values CopyLinkedColumn wrote in this fill so far.
  uint64_t FColumnsCopied = 0;
  // The requested order is too long for an index: the rows are ranked
  // (RankResultRows).
  bool FOrderByRank = false;
  // See AllowKeyOrder.
  bool FKeyOrderAllowed = false;
  // See AllowIndexAfterRows.
  bool FIndexAfterRowsAllowed = false;
  // See OfferRowsInPlace.
  bool FRowsInPlaceOffered = false;
  // See OfferRowsForward and HandsRowsForward.
  bool FRowsForwardOffered = false;
  bool FHandsRowsForward = false;
  // See DeferMaterialization.
  bool FMaterializationDeferred = false;
  // The result table was made without the index of the requested order,
  // which OrderResultRows settles once the rows are written.
  bool FResultIndexDeferred = false;
  // The rows are read in the requested order without an index.
  bool FResultKeyOrdered = false;
  bool FExpressionsExists = false;
  bool FAggregateExpressionsExists = false;
  // Every column that is not an aggregate reads NULL (grouping over an empty
  // input).
  bool FAllFieldsNull = false;
  bool FApplyTopWillCopyToResultTable = false;
  bool FTopApplied = false;
  bool FTopInside = false;
  // Kept by SaveMaterializationData for the next run; the expressions
  // they point at stay in FOwnedExpressions.
  std::vector<TDVEFieldLink> FSavedFieldLinks;
  // The source cursor's SQL filter, kept while saved (table operators).
  std::unique_ptr<TDVEBaseExpression> FSavedSourceDatasetFilter;
  TDVEBaseSession* LSession = nullptr;  // not owned
  TDVESQLParams* LParams = nullptr;     // not owned
  // The sub-query's references to outer columns (field nodes owned) and
  // their constants (owned by the expressions); on a sub-query's root.
  std::unique_ptr<TDVEExternalFieldNodes> FExternalFieldNodes;
  bool FSubQuery = false;
  bool FDefersOuterColumns = false;
  bool FResultTableRequired = false;
  // On an outer operator: the sub-query's field nodes it bound (not owned).
  std::unique_ptr<std::vector<TDVEExprNodeField*>> FExternalFieldNodesLinkedToSubQueryAO;
  bool FCaseInsensitive = false;
  std::vector<TDVEFieldLink> FFieldLinks;
  std::unique_ptr<TDVEAO> FLeftAO;
  std::unique_ptr<TDVEAO> FRightAO;
  // Every expression the column links point at.
  std::vector<std::unique_ptr<TDVEExpression>> FOwnedExpressions;
};

}  // namespace dve
