// What the table data's searches share among their files: the link by
// which a condition list names a filter expression, and the scratch record
// buffer a scan borrows.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVETableData.h"

namespace dve {

// One filter expression as the condition list holds it: the list's
// conditions name index-scan expressions, the evaluation needs the base
// expression, and an expression of the SQL layer is both.
class TDVETableData::TDVESearchExpressionLink final : public TDVEIndexScanExpression {
 public:
  explicit TDVESearchExpressionLink(TDVEBaseExpression* expression)
      : LExpression(expression), LScan(dynamic_cast<TDVEIndexScanExpression*>(expression)) {}
  void ExtractIndexScanConditions(const TDVEIndexDefs* indexDefs, TDVEScanSearchConditionArray& conditions,
                                  TDVEExtractedConditionsInfo& info) override {
    if (LScan) LScan->ExtractIndexScanConditions(indexDefs, conditions, info);
  }
  // Comparisons go back to the expression they came from, which the
  // extracted-conditions list names itself.
  void AddNode(TDVEExpressionNode* node) override {
    if (LScan) LScan->AddNode(node);
  }
  TDVEBaseExpression* Expression() const { return LExpression; }

 private:
  TDVEBaseExpression* LExpression;  // not owned
  TDVEIndexScanExpression* LScan;   // not owned; nil when the expression offers no comparisons
};

// A scratch record buffer lent by the table's cache (or made for the scan
// when the cursor's buffers are larger than the cache's), given back on
// every path.
class TDVETableData::TDVEScratchBuffer {
 public:
  TDVEScratchBuffer(TDVETableData& table, int32_t size) : FCache(table.FRecordBufferCache.get()) {
    if (FCache && FCache->BufferSize() >= size) {
      FBuffer = FCache->GetBuffer();
      std::memset(FBuffer, 0, static_cast<size_t>(FCache->BufferSize()));
    } else {
      FCache = nullptr;
      FOwn.assign(static_cast<size_t>(std::max(size, table.GetRecordBufferSize())), 0);
      FBuffer = FOwn.data();
    }
  }
  ~TDVEScratchBuffer() {
    if (FCache) FCache->FreeBuffer(FBuffer);
  }
  TDVEScratchBuffer(const TDVEScratchBuffer&) = delete;
  TDVEScratchBuffer& operator=(const TDVEScratchBuffer&) = delete;
  uint8_t* Data() const { return FBuffer; }

 private:
  TDVERecordBufferCache* FCache;  // not owned
  std::vector<uint8_t> FOwn;
  uint8_t* FBuffer = nullptr;
};

}  // namespace dve
