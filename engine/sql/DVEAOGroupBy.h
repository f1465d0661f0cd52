// The grouping operator: GROUP BY groups, aggregates and HAVING over the
// rows of one child. The child is asked for its result sorted by the
// grouping columns (ascending, case-sensitive) and read once in that order;
// a group is a run of rows whose grouping values compare equal, so every
// NULL grouping value is a group of its own and 'a' and 'A' are two groups.
// Without a GROUP BY list the whole input is one group. HAVING is this
// operator's filter, evaluated on each group row after its aggregates were
// fed.
//
// Where nothing can tell the difference (see CanGroupByHash), the groups
// are first gathered by a hash of their values over the child's source
// read in place, then given in the order the sorted child would give them;
// data whose groups that order cannot tell apart (a NULL grouping value,
// two values that compare equal without being the same) goes the sorted
// way after all.
//
// Ownership: as every operator (DVERelOperators.h); the child is the left
// child. Each column i mirrors the child's column i (hidden until a name
// resolves to it); the select list adds the expression columns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/DVETypesArrays.h"
#include "engine/sql/DVERelOperators.h"

namespace dve {

class TDVECursor;
class TDVEExprNodeAggregated;

// Off: every grouping reads its child sorted (tests compare both ways).
inline std::atomic<bool> DVEGroupByHash{true};

class TDVEAOGroupBy : public TDVEAO {
 public:
  // Takes the child. fieldList (not owned; nil or empty without GROUP BY)
  // names the grouping columns: 10343 "Invalid field for join operation..."
  // for an item that resolves to no column or to more than one.
  TDVEAOGroupBy(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> child,
                const TDVEFields* fieldList);
  ~TDVEAOGroupBy() override;
  const char* ClassName() const override { return "TDVEAOGroupBy"; }

  // distinct is ignored: a grouped query keeps duplicate group rows. 10342
  // "Field is not included in GROUP BY list..." for a column item that is
  // no grouping column.
  void SetResultFields(std::span<TDVESelectListItem> fieldRefs, bool distinct) override;
  // A lone COUNT(*) without GROUP BY reads the child's row count.
  void GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool copy, bool accessToHidden) override;
  bool ColumnsReadThroughLinks() const override { return false; }

 protected:
  void FirstSourceRecord() override;
  void NextSourceRecord() override;
  bool IsSourceEof() override { return FEof; }
  int64_t GetSourceRecordCount() override;
  // Once filled, the columns read the result table, whose row holds the
  // reset aggregates of an empty input as values: nothing reads NULL then.
  void FinishMaterialization() override;
  // Lets the child keep its rows in a sorted read order, without an index,
  // where the grouping cannot tell (GroupsIgnoreRowOrder).
  void BeforeChildrenExecute() override;
  // The child's source reads whole rows again.
  void ReleaseChildLinks() override;

 private:
  TDVEAO& Child() const { return *FLeftAO; }
  // Without groups over a table read in place: the table fields the
  // columns, the aggregates, HAVING and the source cursor's filter read of
  // each row; false when any of them may read others.
  bool CollectSourceReadFields(std::vector<bool>& fields) const;
  // The single select item counts all rows and nothing has to read them.
  bool CountsWithoutReading() const;
  // Whether every value this operator gives is the same in whatever order
  // the rows of one group come: the grouping columns are read as they are,
  // the aggregates are counts, or sums, averages, minima and maxima of
  // exact values, and nothing else reads a row.
  bool GroupsIgnoreRowOrder();
  bool NodeIgnoresRowOrder(TDVEExprNode* node);
  // The aggregate expressions of the columns and of HAVING, each once.
  void CollectAggregates();
  void InitAggregates();
  void AccumulateAggregates(int32_t increment);
  // Whether the child's current row starts another group; the stored
  // values become the current ones in any case.
  bool GroupingValuesChanged();
  void StoreGroupingValues();
  // From the group's first row to its last (the child's current row then).
  void ReadGroup();

  // ---- Groups by hash ----
  struct THashGroup;
  // The grouping reads its child's source in place: the child is a table
  // read whole, each grouping column an integer, date, time or text column
  // of it, each aggregate a COUNT(*), or a COUNT, SUM, AVG, MIN or MAX of
  // one of its columns (so that no aggregate can fail or read anything but
  // its row), and the tree runs once.
  bool CanGroupByHash();
  // Gathers the groups; false when they must come from the sorted child
  // (nothing of the attempt is left then).
  bool GroupByHash();
  // Puts the groups in the child's order; false when two of them compare
  // equal.
  bool OrderHashGroups();
  // The child's source on the group's first row, its aggregates' values in
  // their nodes.
  void EnterHashGroup(size_t at);
  // The child's source reads whole rows again; the groups go.
  void EndHashGroups();

  bool FHashTried = false;
  bool FHashed = false;
  std::vector<TDVEExprNodeAggregated*> LHashAggregates;
  std::vector<std::unique_ptr<THashGroup>> FHashGroups;
  std::vector<size_t> FHashOrder;
  size_t FHashAt = 0;
  // The source fields the grouping reads, while its cursor reads only them.
  std::vector<bool> FHashReadFields;
  TDVECursor* LHashCursor = nullptr;

  bool FAllFields = true;  // no GROUP BY list: one group
  // The grouping columns, as column numbers of this operator (equal to the
  // child's).
  TDVEIntegerArray FFields{0, 10, 100};
  // The grouping values of the current row, one per grouping column.
  std::vector<std::unique_ptr<TDVEVariant>> FValues;
  bool FEof = false;
  // The only select item, without GROUP BY, counts all rows and no other
  // aggregate: the count comes from the child's row count.
  bool FRecordCountOnly = false;
  // That item is nothing but COUNT(*).
  bool FCountAllOnly = false;
  // The expressions that CollectAggregates found; owned by this operator's
  // columns and filter.
  std::vector<TDVEExpression*> LAggregates;
};

}  // namespace dve
