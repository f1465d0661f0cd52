// The visible records and fields of the local cursor: the filter, the SQL
// filter and the key range (each change of the filter or the range switches
// the record bitmap off, so that the table object builds the visible set
// again), the projection, and finding records with Locate and FindKey.
#include <memory>
#include <string>
#include <utility>

#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEExpression.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVETableData.h"

namespace dve {

void TDVELocalCursor::DisableRecordBitmap() {
  if (RecordBitmap) static_cast<TDVERecordBitmap&>(*RecordBitmap).SetActive(false);
}

void TDVELocalCursor::ActivateFilters(const std::u16string& filterText, bool caseInsensitive, bool partialKey) {
  FilterExpression.reset();
  // Before parsing: a text that does not parse leaves no filter, and the
  // visible set must not keep the old one's records.
  DisableRecordBitmap();
  auto expression = std::make_unique<TDVEExpression>(Session, nullptr);
  expression->ParseForFilter(this, filterText, caseInsensitive, partialKey);
  FilterExpression = std::move(expression);
}

void TDVELocalCursor::DeactivateFilters() {
  // The SQL layer's filter and the dataset's filter stay together.
  if (SQLFilterExpression) return;
  FilterExpression.reset();
  DisableRecordBitmap();
}

std::unique_ptr<TDVEBaseExpression> TDVELocalCursor::SetSQLFilter(std::unique_ptr<TDVEBaseExpression> filterExpr) {
  std::unique_ptr<TDVEBaseExpression> previous = std::move(SQLFilterExpression);
  SQLFilterExpression = std::move(filterExpr);
  if (SQLFilterExpression) SQLFilterExpression->AssignCursor(this);
  return previous;
}

void TDVELocalCursor::ApplyRange(uint8_t* startBuffer, uint8_t* endBuffer, int32_t startKeyFieldCount,
                                 int32_t endKeyFieldCount, bool startExclusive, bool endExclusive) {
  RangeStartBuffer = startBuffer;
  RangeEndBuffer = endBuffer;
  RangeStartKeyFieldCount = startKeyFieldCount;
  RangeEndKeyFieldCount = endKeyFieldCount;
  RangeStartExclusive = startExclusive;
  RangeEndExclusive = endExclusive;
  DisableRecordBitmap();
}

void TDVELocalCursor::ResetRange() {
  RangeStartBuffer = nullptr;
  RangeEndBuffer = nullptr;
  DisableRecordBitmap();
}

void TDVELocalCursor::ApplyProjection(TDVEWideStringList& fieldNamesList, TDVEWideStringList& aliasList) {
  if (fieldNamesList.Count() != aliasList.Count())
    throw EDVEException(10321, u"Error - different lists length. L1 = %d, L2 = %d",
                        {fieldNamesList.Count(), aliasList.Count()});
  if (fieldNamesList.Count() == 0) throw EDVEException(10322, u"No fields were specified while setting projection");
  // Built aside: a name that is not a field leaves the visible fields as
  // they were.
  auto visible = std::make_unique<TDVEFieldDefs>();
  const TDVEFieldDefs* shown = ViewFieldDefs ? ViewFieldDefs.get() : FieldDefs.get();
  for (int32_t i = 0; i < fieldNamesList.Count(); ++i) {
    const std::u16string name = fieldNamesList.GetStrings(i);
    const int32_t fieldNo = shown ? shown->GetDefNumberByName(name) : -1;
    if (fieldNo < 0) throw EDVEException(10323, u"Cannot find field %s", {name});
    TDVEFieldDef* copy = visible->AddCreated();
    copy->Assign(*shown->GetDef(fieldNo));
    copy->FieldNoReference = ViewFieldDefs ? shown->GetDef(fieldNo)->FieldNoReference : fieldNo;
    const std::u16string alias = aliasList.GetStrings(i);
    if (!alias.empty()) copy->SetName(alias);
  }
  VisibleFieldDefs = std::move(visible);
}

bool TDVELocalCursor::Locate(const std::u16string& keyFields, const platform::Variant& keyValues, bool caseInsensitive,
                             bool partialKey) {
  TDVETableData& table = CheckedTableData();
  TDVEExpression expression(Session, nullptr);
  expression.ParseForLocate(this, keyFields, keyValues, caseInsensitive, partialKey);
  return table.Locate(*this, &expression);
}

bool TDVELocalCursor::FindKey(TDVESearchCondition searchCondition) {
  return CheckedTableData().FindKey(*this, searchCondition);
}

}  // namespace dve
