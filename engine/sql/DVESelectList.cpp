// Select lists, the set of rows seen (DISTINCT and set operators) and the
// optimiser that does nothing.
#include "engine/sql/DVESelectList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesHashArray.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

// ---- TDVEFields -------------------------------------------------------------

TDVEFields::~TDVEFields() {
  // Items hold plain pointers, so destroying the vector alone would leak their expressions.
  Clear();
}

void TDVEFields::Append(TDVESelectListItem& item) {
  // The copy is stored before the caller's pointer is cleared: if push_back throws, the caller
  // still owns the expression.
  Items.push_back(item);
  item.ValueExpr = nullptr;
}

void TDVEFields::Clear() {
  for (TDVESelectListItem& item : Items) {
    std::unique_ptr<TDVEExpression> expr(item.ValueExpr);
    item.ValueExpr = nullptr;
    try {
      expr.reset();
    } catch (...) {
      // Freeing a list must go on: a failing expression leaves nothing to keep.
    }
    DVEWipeWideString(item.TableName, false);
    DVEWipeWideString(item.FieldName, false);
    DVEWipeWideString(item.Pseudonym, false);
  }
  Items.clear();
}

void TDVEFields::Assign(const TDVEFields* source) {
  if (source == nullptr) throw EDVEException(12196, u"Nil pointer occured");
  // Compares the names' text, so the source must be of exactly this class; a derived class with
  // its own name is refused too.
  if (std::strcmp(ClassName(), source->ClassName()) != 0)
    throw EDVEException(12197,
                        u"Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
                        {ClassName(), source->ClassName()});
  // The copies are made before anything of this list goes, so that a failed
  // expression copy leaves the list as it was.
  std::vector<std::unique_ptr<TDVEExpression>> exprs;
  exprs.reserve(source->Items.size());
  for (const TDVESelectListItem& from : source->Items) {
    std::unique_ptr<TDVEExpression> copy;
    if (from.ValueExpr != nullptr) {
      copy = std::make_unique<TDVEExpression>(nullptr, nullptr);
      copy->Assign(*from.ValueExpr, true);
      copy->SetCaseInsensitive(CaseInsensitive);
    }
    exprs.push_back(std::move(copy));
  }
  Clear();
  Items.resize(source->Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    const TDVESelectListItem& from = source->Items[i];
    TDVESelectListItem& to = Items[i];
    // Ownership passes from the temporary holder to the item, to be freed by Clear.
    to.ValueExpr = exprs[i].release();
    to.TableName = from.TableName;
    to.AllFields = from.AllFields;
    to.FieldName = from.FieldName;
    to.IsExpression = from.IsExpression;
    to.Pseudonym = from.Pseudonym;
  }
}

// The expressions are given bare pointers, so this must run again before use whenever one of the
// three objects is replaced. Items without an expression, such as plain columns, are skipped.
void TDVEFields::UpdateExpressionParams(TDVEStoredFunction* storedFunction, TDVEBaseSession* session,
                                        TDVESQLParams* params) {
  for (TDVESelectListItem& item : Items) {
    if (item.ValueExpr == nullptr) continue;
    item.ValueExpr->SetStoredFunction(storedFunction);
    item.ValueExpr->SetSession(session);
    item.ValueExpr->SetLocalParams(params);
  }
}

// ---- TDVERecordComparison ---------------------------------------------------

namespace {

// A NULL's key is this single byte, while a value's key has at least two (marker and type), so
// NULL and an empty text never compare equal.
inline constexpr uint8_t kNullMarker = 0xFF;
inline constexpr uint8_t kValueMarker = 0x00;

}  // namespace

TDVERecordComparison::TDVERecordComparison(int32_t numFields, int64_t approximateRecordCount)
    : FNumFields(std::max(numFields, 0)),
      FFieldHashValues(static_cast<size_t>(FNumFields), 0),
      FFieldKeys(static_cast<size_t>(FNumFields)) {
  // The estimate is capped at 1048576 entries, so a guess of 5000000 cannot claim memory for them
  // all up front; the set still grows past the cap.
  if (approximateRecordCount > 0)
    FRecords.reserve(static_cast<size_t>(std::min<int64_t>(approximateRecordCount, 1 << 20)));
}

TDVERecordComparison::~TDVERecordComparison() = default;

void TDVERecordComparison::CheckFieldNo(int32_t fieldNo) const {
  if (fieldNo < 0 || fieldNo >= FNumFields)
    throw EDVEException(11661, u"Invalid item number - ItemNo = %d, ItemCount = %d", {fieldNo, FNumFields});
}

void TDVERecordComparison::SetSlot(const TDVEVariant& value, int32_t fieldNo) {
  const auto slot = static_cast<size_t>(fieldNo);
  FFieldHashValues[slot] = value.GetBinaryHash();
  std::vector<uint8_t>& key = FFieldKeys[slot];
  key.clear();
  if (value.IsNullFlagSet()) {
    key.push_back(kNullMarker);
  } else {
    // Must outlive bytes, which may point into it.
    std::array<uint8_t, 16> scratch;
    const std::span<const uint8_t> bytes = value.ComparableBytes(scratch);
    key.reserve(bytes.size() + 2);
    key.push_back(kValueMarker);
    // The type is part of the key, so equal bytes of different types remain different values.
    // AddFieldValue exists to bring both sides to one type first.
    key.push_back(static_cast<uint8_t>(value.DataType()));
    key.insert(key.end(), bytes.begin(), bytes.end());
  }
  // Makes the next AppendRecordHash or ContainsRecord rebuild hash and key; without it they would
  // look up the previous row.
  FCurrentKeyValid = false;
}

void TDVERecordComparison::AddFieldHash(const TDVEVariant& fieldValue, int32_t fieldNo) {
  CheckFieldNo(fieldNo);
  SetSlot(fieldValue, fieldNo);
}

void TDVERecordComparison::AddFieldValue(const TDVEVariant& fieldValue, int32_t fieldNo, TDVEBaseFieldType resultType) {
  CheckFieldNo(fieldNo);
  if (resultType == bftUnknown || fieldValue.DataType() == resultType) {
    SetSlot(fieldValue, fieldNo);
    return;
  }
  // Conversion works on a local copy, leaving the caller's value alone. If Cast throws, the slot
  // still holds its earlier value.
  TDVEVariant converted;
  converted.Assign(&fieldValue, true, false);
  converted.Cast(resultType);
  SetSlot(converted, fieldNo);
}

void TDVERecordComparison::CalculateRecordHash() {
  // Slot 0 seeds the hash and each later slot is mixed in with its column number, cut to 8 bits:
  // column 257 is keyed as 1. Such repeats can only cause more collisions, which the key
  // comparison settles. Without columns the hash is 0.
  uint32_t h = FNumFields > 0 ? FFieldHashValues[0] : 0;
  for (int32_t i = 1; i < FNumFields; ++i)
    h = DVECombineHashValues(h, FFieldHashValues[static_cast<size_t>(i)], static_cast<uint8_t>(i));
  FCurrentHashValue = h;
  BuildCurrentKey();
}

void TDVERecordComparison::BuildCurrentKey() {
  FCurrentKey.clear();
  // The length before each slot keeps column boundaries apart, so bytes cannot shift from one
  // column to the next and still match. A NULL slot takes five bytes (length 1, then 0xFF), a slot
  // never set takes four (length 0).
  for (const std::vector<uint8_t>& slot : FFieldKeys) {
    const auto n = static_cast<uint32_t>(slot.size());
    uint8_t length[4];
    std::memcpy(length, &n, sizeof(length));
    FCurrentKey.insert(FCurrentKey.end(), length, length + sizeof(length));
    FCurrentKey.insert(FCurrentKey.end(), slot.begin(), slot.end());
  }
  FCurrentKeyValid = true;
}

bool TDVERecordComparison::IsStored(std::span<const uint8_t> key) const {
  // Looks under FCurrentHashValue, so key must belong to the same row as that hash; both callers
  // see to it by recalculating first. Rows whose hashes collide share the range and are told apart
  // by their bytes.
  auto [first, last] = FRecords.equal_range(FCurrentHashValue);
  for (auto it = first; it != last; ++it) {
    const TStoredRow& row = it->second;
    // Sizes are compared first because memcmp reads key.size() bytes from the stored row.
    if (row.Size == key.size() && std::memcmp(FKeyArena.data() + row.Offset, key.data(), key.size()) == 0) return true;
  }
  return false;
}

bool TDVERecordComparison::AppendRecordHash() {
  // A slot set after the last CalculateRecordHash counts too.
  if (!FCurrentKeyValid) CalculateRecordHash();
  if (IsStored(FCurrentKey)) return false;
  // Rows are remembered by offset, not by pointer, since the arena may move when it grows.
  const size_t offset = FKeyArena.size();
  FKeyArena.insert(FKeyArena.end(), FCurrentKey.begin(), FCurrentKey.end());
  FRecords.emplace(FCurrentHashValue, TStoredRow{offset, FCurrentKey.size()});
  return true;
}

bool TDVERecordComparison::ContainsRecord() {
  // The slots are left as they are, so AppendRecordHash can follow for the same row without
  // setting them again.
  if (!FCurrentKeyValid) CalculateRecordHash();
  return IsStored(FCurrentKey);
}

}  // namespace dve
