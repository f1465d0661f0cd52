#include "engine/foundation/DVETypesScanConditions.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

void TDVEScanSearchCondition::Assign(const TDVEScanSearchCondition& source) {
  Condition = source.Condition;
  KeyRecordBuffer = source.KeyRecordBuffer;
  KeyFieldCount = source.KeyFieldCount;
  IndexID = source.IndexID;
  Expression = source.Expression;
}

void TDVEScanSearchConditionArray::AddExpression(TDVEIndexScanExpression* expression) {
  auto condition = std::make_unique<TDVEScanSearchCondition>();
  condition->Expression = expression;
  Items.push_back(std::move(condition));
}

void TDVEScanSearchConditionArray::AddCondition(const TDVEScanSearchCondition& condition) {
  if (condition.Expression == nullptr && condition.IndexID == -1)
    throw EDVEException(10388, u"Invalid scan condition - indexID = %d, count = %d", {condition.IndexID, Count()});
  auto copy = std::make_unique<TDVEScanSearchCondition>();
  copy->Assign(condition);
  Items.push_back(std::move(copy));
}

void TDVEScanSearchConditionArray::Delete(int32_t itemNo) {
  if (itemNo < 0 || itemNo >= Count())
    throw EDVEException(10413, u"Invalid item number - ItemNo = %d, ItemCount = %d", {itemNo, Count()});
  if (!Items[static_cast<size_t>(itemNo)]) throw EDVEException(10414, u"Nil pointer occured");
  Items.erase(Items.begin() + itemNo);
}

void TDVEScanSearchConditionArray::ExtractConditionsFromExpressions(const TDVEIndexDefs* indexDefs,
                                                                    TDVEExtractedConditionsInfo& info) {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    // The expression may append to Items, so the slot is looked up afresh.
    TDVEScanSearchCondition* condition = Items[static_cast<size_t>(i)].get();
    if (condition != nullptr && condition->Expression != nullptr)
      condition->Expression->ExtractIndexScanConditions(indexDefs, *this, info);
  }
}

void TDVEScanSearchConditionArray::ReturnConditionsToExpressions(TDVEExtractedConditionsInfo& info) {
  size_t done = 0;
  platform::TScopeExit eraseDone(
      [&info = info, &done = done] { info.erase(info.begin(), info.begin() + static_cast<std::ptrdiff_t>(done)); });
  for (; done < info.size(); ++done) {
    TDVEExtractedConditionInfo* entry = info[done].get();
    if (entry == nullptr || entry->Expression == nullptr) throw EDVEException(20060, u"Pointer is nil");
    if (entry->Node == nullptr) throw EDVEException(20061, u"Pointer is nil");
    if (entry->KeyRecordBuffer == nullptr) throw EDVEException(20062, u"Pointer is nil");
    entry->Expression->AddNode(entry->Node);
    entry->Node = nullptr;
    DVEMemoryManager().FreeAndNilMem(entry->KeyRecordBuffer);
    info[done].reset();
  }
}

}  // namespace dve
