// The set operators: UNION, INTERSECT and EXCEPT of two child operators,
// with or without ALL. Columns are paired by position (up to the smaller
// column count), by equal result names (CORRESPONDING, letter case counts)
// or by a list of names (CORRESPONDING BY, letter case ignored). A pair of
// columns whose types have no common type is dropped, and so is a pair
// whose left column is no scalar type where rows are compared (INTERSECT,
// EXCEPT, UNION ALL); a dropped pair is not part of the result. The result
// columns take the left column's name and type.
//
// UNION reads the left child, then the right; duplicate removal is the base
// operator's DISTINCT. INTERSECT and EXCEPT keep the rows of one child (the
// scanned side) that do or do not occur among the rows of the other (the
// searched side), rows compared by the paired values converted to the
// result columns' types, hash first and then byte for byte.
//
// Ownership: as every operator (DVERelOperators.h); both children are
// owned. Each column points at the child currently shown.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/DVETypesArrays.h"
#include "engine/sql/DVERelOperators.h"
#include "engine/sql/DVESelectList.h"

namespace dve {

enum TDVEUnionType : uint8_t { autUnion, autIntersect, autExcept };

class TDVEAOUnion : public TDVEAO {
 public:
  // Takes both children. fieldList (not owned) is the CORRESPONDING BY
  // list, nil otherwise; distinct is "not ALL". Errors: 10337 for an empty
  // CORRESPONDING BY list, 11985 / 11986 for a child without result
  // columns, 10338 for pair lists of different length, 10339 when no pair
  // is left.
  TDVEAOUnion(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> leftChild,
              std::unique_ptr<TDVEAO> rightChild, TDVEUnionType unionType, bool isCorresponding, bool distinct,
              const TDVEFields* fieldList);
  ~TDVEAOUnion() override;
  const char* ClassName() const override { return "TDVEAOUnion"; }

  TDVEUnionType UnionType() const { return FUnionType; }
  // The paired columns: entry i of the left child and of the right child.
  const TDVEIntegerArray& LeftFields() const { return FFields1; }
  const TDVEIntegerArray& RightFields() const { return FFields2; }

 protected:
  void FirstSourceRecord() override;
  void NextSourceRecord() override;
  bool IsSourceEof() override;
  // No estimate before materialisation.
  int64_t GetSourceRecordCount() override;
  void FinishMaterialization() override;

 private:
  bool ComparesRows() const { return FUnionType != autUnion; }
  void PairColumns(bool isCorresponding, bool distinct, const TDVEFields* fieldList);
  // Adds the column for the pair unless it is dropped.
  void AddPair(int32_t left, int32_t right, bool distinct);
  void ShowSide(bool left);
  // INTERSECT and EXCEPT: choose the sides and collect the searched rows.
  void CollectSearchRows();
  // The scanned child's current row as the current row of FSearchRows.
  void SetRowOfScanChild();
  void SetRowOf(TDVEAO& child, const TDVEIntegerArray& fields);
  // Moves the scanned child to its next qualifying row, from its current.
  void SkipToQualifyingRow();

  TDVEUnionType FUnionType = autUnion;
  // Pair i: column FFields1[i] of the left child, FFields2[i] of the right.
  TDVEIntegerArray FFields1{0, 10, 100};
  TDVEIntegerArray FFields2{0, 10, 100};
  bool FShowLeft = true;
  // INTERSECT and EXCEPT: the child whose rows are collected and the one
  // whose rows are walked (both are the children above; not owned).
  TDVEAO* LSearchAO = nullptr;
  TDVEAO* LScanAO = nullptr;
  // The searched child's rows, for one run; nil otherwise.
  std::unique_ptr<TDVERecordComparison> FSearchRows;
  std::unique_ptr<TDVEVariant> FValue;  // scratch for reading the paired values
};

}  // namespace dve
