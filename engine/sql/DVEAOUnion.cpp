// The set operators: pairing the columns of the two children, and the
// iteration of UNION (left rows, then right rows) and of INTERSECT and
// EXCEPT (the scanned child's rows that are, or are not, among the searched
// child's rows).
#include "engine/sql/DVEAOUnion.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// The child's address as the messages show it: 8 hexadecimal digits.
std::u16string AddressText(const TDVEAO& ao) {
  char text[16];
  // The cast keeps the low 32 bits of the address, so the text is 8 digits on 64-bit platforms too
  // and fits the buffer.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&ao)));
  return platform::AnsiToWide(text);
}

// The first result column of child whose result name is name (ignoring
// letter case or not); -1 when none.
int32_t FindResultColumn(TDVEAO& child, const std::u16string& name, bool ignoreCase) {
  const TDVEIntegerArray& order = child.ResultFieldsOrder();
  // Walks the columns in result order but returns the column number, not the position: with an
  // order of {2, 0} and a match at p = 0 the answer is 2. Callers pass it straight to the child's
  // field functions.
  for (int32_t p = 0; p < child.ResultFieldCount(); ++p) {
    const int32_t column = order.Items[p];
    const std::u16string candidate = child.GetResultFieldName(column);
    if (ignoreCase ? DVESameNameText(candidate, name) : candidate == name) return column;
  }
  return -1;
}

}  // namespace

TDVEAOUnion::TDVEAOUnion(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> leftChild,
                         std::unique_ptr<TDVEAO> rightChild, TDVEUnionType unionType, bool isCorresponding,
                         bool distinct, const TDVEFields* fieldList)
    : TDVEAO(session, params, std::move(leftChild), std::move(rightChild), u"", u"", u""), FUnionType(unionType) {
  // The scratch value is needed just for comparing rows, so a UNION goes without it.
  if (ComparesRows()) FValue = std::make_unique<TDVEVariant>();
  // The result columns have to exist before the base operator's DISTINCT is set up over them.
  PairColumns(isCorresponding, distinct, fieldList);
  if (distinct) ApplyDistinct();
}

TDVEAOUnion::~TDVEAOUnion() = default;

// ---- Pairing ----

void TDVEAOUnion::PairColumns(bool isCorresponding, bool distinct, const TDVEFields* fieldList) {
  TDVEAO& left = *FLeftAO;
  TDVEAO& right = *FRightAO;
  if (fieldList != nullptr) {
    if (fieldList->ItemCount() == 0)
      throw EDVEException(10337, u"Empty field list, item count = %d", {fieldList->ItemCount()});
    // The order of the name list becomes the order of the result columns. A name that either child
    // lacks is skipped without an error; if no pair remains at all, the check at the end raises
    // 10339.
    for (const TDVESelectListItem& item : fieldList->Items) {
      const int32_t l = FindResultColumn(left, item.FieldName, true);
      const int32_t r = FindResultColumn(right, item.FieldName, true);
      if (l >= 0 && r >= 0) AddPair(l, r, distinct);
    }
  } else {
    // Raises the error for a child without result columns. The side word is put into the format
    // text twice, once for the class name and once for the address.
    auto refuse = [&](int32_t code, const char16_t* side, TDVEAO& child) {
      throw EDVEException(code,
                          std::u16string(u"Error in executing SELECT statement (UnionType = %d): ClassName = %s, ") +
                              side + u"AO.ClassName = %s, " + side + u"AO = %s",
                          {static_cast<int32_t>(FUnionType), platform::AnsiToWide(ClassName()),
                           platform::AnsiToWide(child.ClassName()), AddressText(child)});
    };
    if (left.ResultFieldCount() == 0) refuse(11985, u"Left", left);
    if (right.ResultFieldCount() == 0) refuse(11986, u"Right", right);
    const int32_t n = std::min(left.ResultFieldCount(), right.ResultFieldCount());
    for (int32_t i = 0; i < n; ++i) {
      const int32_t l = left.ResultFieldsOrder().Items[i];
      // By name, the partner is looked up in the right child and a left column without one is left
      // out; by position, it is simply the right child's i-th result column.
      const int32_t r = isCorresponding ? FindResultColumn(right, left.GetResultFieldName(l), false)
                                        : right.ResultFieldsOrder().Items[i];
      if (r >= 0) AddPair(l, r, distinct);
    }
  }
  if (FFields1.ItemCount != FFields2.ItemCount)
    throw EDVEException(10338, u"Error - different lists length. L1 = %d, L2 = %d",
                        {FFields1.ItemCount, FFields2.ItemCount});
  // Reached with an empty list when no names matched or when AddPair dropped every pair for its
  // types.
  if (FFields1.ItemCount == 0) throw EDVEException(10339, u"Empty field list, item count = %d", {FFields1.ItemCount});
  FResultFieldCount = FResultFieldsOrder.ItemCount;
}

// Entry i of FFields1, FFields2 and the field links must describe the same pair, because ShowSide
// and SetRowOf use one index for all three. A dropped pair therefore returns before anything is
// appended.
void TDVEAOUnion::AddPair(int32_t l, int32_t r, bool distinct) {
  TDVEAO& left = *FLeftAO;
  TDVEAO& right = *FRightAO;
  const TDVEAdvancedFieldType leftType = left.GetFieldType(l);
  const TDVEAdvancedFieldType rightType = right.GetFieldType(r);
  if (GetCommonAdvancedFieldType(leftType, rightType) == aftUnknown) return;
  if ((ComparesRows() || !distinct) && !IsScalarAdvancedFieldType(leftType)) return;
  const TDVEFieldLink& from = left.FieldLink(l);
  const TDVEFieldLink& other = right.FieldLink(r);
  TDVEFieldLink link;
  // The name shown by the left child wins, so an alias given there becomes the field name of the
  // result.
  link.FieldName = from.DisplayName.empty() ? from.FieldName : from.DisplayName;
  link.DisplayName = link.FieldName;
  link.OriginalFieldName = link.FieldName;
  link.TableName = from.TableName;
  link.TableAlias = from.TableAlias;
  link.FieldType = leftType;
  // Numbers of two types meet in the type that holds both: the right
  // member's values are not forced into the left's narrower type.
  const TDVEBaseFieldType leftBase = AdvancedFieldTypeToBaseFieldType(leftType);
  const TDVEBaseFieldType rightBase = AdvancedFieldTypeToBaseFieldType(rightType);
  if (leftBase != rightBase && IsNumericBaseFieldType(leftBase) && IsNumericBaseFieldType(rightBase))
    link.FieldType = BaseFieldTypeToAdvancedFieldType(GetCommonBaseFieldType(leftBase, rightBase));
  link.BLOBCompressionAlgorithm = from.BLOBCompressionAlgorithm;
  link.BLOBCompressionMode = from.BLOBCompressionMode;
  // Sizes take the larger of both sides so that the right child's values fit too: sizes 10 and 20
  // give 20.
  link.FieldSize = std::max(left.GetFieldSize(l), right.GetFieldSize(r));
  link.FieldPrecision = std::max(left.GetFieldPrecision(l), right.GetFieldPrecision(r));
  link.BLOBBlockSize = std::max(from.BLOBBlockSize, other.BLOBBlockSize);
  // The link starts out on the left child; ShowSide redirects it when rows come from the other
  // one.
  link.AO = &left;
  link.FieldNo = l;
  FResultFieldsOrder.Append(AddFieldLink(link));
  FFields1.Append(l);
  FFields2.Append(r);
}

// Switches the result to one child by rewriting the source and column number of each paired link.
// Names, types and sizes stay as they are, so readers see the same columns whichever child
// supplies the row.
void TDVEAOUnion::ShowSide(bool left) {
  FShowLeft = left;
  TDVEAO* child = left ? FLeftAO.get() : FRightAO.get();
  const TDVEIntegerArray& fields = left ? FFields1 : FFields2;
  for (int32_t i = 0; i < fields.ItemCount; ++i) {
    TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
    link.AO = child;
    link.FieldNo = fields.Items[i];
  }
}

// ---- Iteration ----

void TDVEAOUnion::FirstSourceRecord() {
  ShowSide(true);
  FLeftAO->First();
  // The right child is positioned now as well, because IsSourceEof asks both children while the
  // left one is still being read.
  FRightAO->First();
  if (ComparesRows()) {
    // The searched rows must be collected first, since skipping compares against them. Collecting
    // moves the searched child alone, so the scanned child still stands on its first row.
    CollectSearchRows();
    SkipToQualifyingRow();
    return;
  }
  // An empty left child would otherwise be shown although the current row is the right child's. If
  // both are empty there is no row to show and the left side stays.
  if (!IsSourceEof() && FLeftAO->Eof()) ShowSide(false);
}

void TDVEAOUnion::NextSourceRecord() {
  if (IsSourceEof()) return;
  if (ComparesRows()) {
    LScanAO->Next();
    SkipToQualifyingRow();
    return;
  }
  if (FShowLeft) {
    FLeftAO->Next();
    // The right child already stands on its first row, so switching the links is enough; calling
    // Next here as well would lose that row.
    if (FLeftAO->Eof() && !FRightAO->Eof()) ShowSide(false);
  } else {
    FRightAO->Next();
  }
}

bool TDVEAOUnion::IsSourceEof() {
  // A UNION ends when both children are exhausted: with an empty left child and two rows on the
  // right, both rows are still delivered.
  if (!ComparesRows()) return FLeftAO->Eof() && FRightAO->Eof();
  // Before the first run has collected rows, and after materialization has released them, there is
  // nothing to walk.
  if (LScanAO == nullptr || !FSearchRows) return true;
  // With no searched rows an INTERSECT cannot match, so it ends without walking the scanned child.
  // For EXCEPT the same case means that each scanned row qualifies.
  if (FUnionType == autIntersect) return LScanAO->Eof() || FSearchRows->RecordCount() == 0;
  return LScanAO->Eof();
}

int64_t TDVEAOUnion::GetSourceRecordCount() {
  return FIsMaterialized ? TDVEAO::GetSourceRecordCount() : 0;
}

void TDVEAOUnion::FinishMaterialization() {
  TDVEAO::FinishMaterialization();
  // The collected rows and the scan pointers served the run that filled the materialized result,
  // so they are released after the base has finished.
  FSearchRows.reset();
  LScanAO = nullptr;
  LSearchAO = nullptr;
}

// ---- INTERSECT and EXCEPT ----

void TDVEAOUnion::CollectSearchRows() {
  TDVEAO& left = *FLeftAO;
  TDVEAO& right = *FRightAO;
  // INTERSECT collects the smaller side.
  const bool scanLeft = FUnionType == autExcept || right.RecordCount() < left.RecordCount();
  LScanAO = scanLeft ? &left : &right;
  LSearchAO = scanLeft ? &right : &left;
  ShowSide(scanLeft);
  // The column list belongs to the searched child, the opposite side of the one just shown.
  const TDVEIntegerArray& fields = scanLeft ? FFields2 : FFields1;
  FSearchRows = std::make_unique<TDVERecordComparison>(FFields1.ItemCount, LSearchAO->RecordCount());
  for (LSearchAO->First(); !LSearchAO->Eof(); LSearchAO->Next()) {
    SetRowOf(*LSearchAO, fields);
    FSearchRows->AppendRecordHash();
  }
}

void TDVEAOUnion::SetRowOf(TDVEAO& child, const TDVEIntegerArray& fields) {
  // Each value as the result column holds it, so that INTEGER 1 and
  // DOUBLE 1.0 are one value.
  for (int32_t k = 0; k < fields.ItemCount; ++k) {
    // Overwrites the one scratch value for each column, so it has to be handed to FSearchRows
    // before the next column is read.
    child.GetFieldValue(*FValue, fields.Items[k], false, false);
    FSearchRows->AddFieldValue(*FValue, k,
                               AdvancedFieldTypeToBaseFieldType(FFieldLinks[static_cast<size_t>(k)].FieldType));
  }
}

void TDVEAOUnion::SetRowOfScanChild() {
  // The same pairs in the same order as for the collected rows, so value k is compared with value
  // k of the other side.
  SetRowOf(*LScanAO, LScanAO == FLeftAO.get() ? FFields1 : FFields2);
}

// Tests the current row before moving, so callers advance first when they have already delivered
// it. With left rows 1, 2, 3 and right rows 2, 3, EXCEPT stops at 1 and then runs to the end,
// while INTERSECT delivers 2 and 3.
void TDVEAOUnion::SkipToQualifyingRow() {
  const bool wanted = FUnionType == autIntersect;
  while (!IsSourceEof()) {
    SetRowOfScanChild();
    if (FSearchRows->ContainsRecord() == wanted) return;
    LScanAO->Next();
  }
}

}  // namespace dve
