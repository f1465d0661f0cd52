/*
 * Checks the list of index scan conditions and the exchange between that list and the expressions
 * it was built from. An expression is added as an entry of its own; extraction asks it for
 * comparisons, which it appends as conditions while recording node, key buffer and owner in a
 * separate info list. Returning that info hands the nodes back to their expressions, frees the
 * buffers and empties the list. A fake expression plays the other side, so calls, returned nodes
 * and held memory can be counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

// The SQL layer defines the nodes; the scan list only passes them along.
TDVEExpressionNode* AsNode(int* id) {
  // The result is only a disguised int pointer. It may be passed around and cast back, as AddNode
  // does, but must not be used as a real node.
  return reinterpret_cast<TDVEExpressionNode*>(id);
}

// An expression that gives up a fixed number of comparisons and takes
// them back.
class FakeExpression final : public TDVEIndexScanExpression {
 public:
  explicit FakeExpression(int conditions) : FConditions(conditions) {
    // The vector gets its full size here and does not grow later, because extraction hands out the
    // addresses of its elements.
    for (int i = 0; i < conditions; ++i) FNodes.push_back(i);
  }
  void ExtractIndexScanConditions(const TDVEIndexDefs*, TDVEScanSearchConditionArray& array,
                                  TDVEExtractedConditionsInfo& info) override {
    ++extractCalls;
    for (int i = 0; i < FConditions; ++i) {
      auto entry = std::make_unique<TDVEExtractedConditionInfo>();
      // The info entry carries the buffer until it is returned; the condition below only points
      // into the same memory.
      entry->KeyRecordBuffer = DVEMemoryManager().AllocMem(8);
      entry->Node = AsNode(&FNodes[static_cast<size_t>(i)]);
      entry->Expression = this;
      TDVEScanSearchCondition c;
      c.Condition = scEqual;
      c.KeyRecordBuffer = static_cast<const uint8_t*>(entry->KeyRecordBuffer);
      c.KeyFieldCount = 1;
      c.IndexID = 7;
      array.AddCondition(c);
      info.push_back(std::move(entry));
    }
  }
  // Stores the number behind the pointer, so a test can compare which nodes came back and in which
  // order.
  void AddNode(TDVEExpressionNode* node) override { returned.push_back(*reinterpret_cast<int*>(node)); }

  int extractCalls = 0;
  std::vector<int> returned;

 private:
  int FConditions;
  std::vector<int> FNodes;
};

TEST(ScanConditions, AddAndDelete) {
  TDVEScanSearchCondition fresh;
  EXPECT_EQ(fresh.Condition, scNone);
  EXPECT_EQ(fresh.IndexID, -1);
  EXPECT_EQ(fresh.KeyFieldCount, 0);
  TDVEScanSearchConditionArray array;
  // The defaults, index -1 and no key fields, are not a usable condition, so a caller has to fill
  // both before adding.
  EXPECT_DVE_ERROR(array.AddCondition(fresh), 10388,
                   "Invalid scan condition - indexID = -1, count = 0 - Native error: 10388");

  FakeExpression first(0), second(0);
  array.AddExpression(&first);
  array.AddExpression(&second);
  array.Delete(0);
  ASSERT_EQ(array.Count(), 1);
  // Deleting the first entry moves the second one to position 0.
  EXPECT_EQ(array.Items[0]->Expression, &second);
  EXPECT_EQ(array.Items[0]->IndexID, -1);
  EXPECT_DVE_ERROR(array.Delete(1), 10413, "Invalid item number - ItemNo = 1, ItemCount = 1 - Native error: 10413");
  EXPECT_DVE_ERROR(array.Delete(-1), 10413);
  // The position is still valid but its entry is now null, which has an error code of its own,
  // apart from the range error above.
  array.Items[0].reset();
  EXPECT_DVE_ERROR(array.Delete(0), 10414, "Nil pointer occured - Native error: 10414");

  // A copy shares the key buffer.
  uint8_t key[4] = {};
  TDVEScanSearchCondition indexed;
  indexed.Condition = scLowerEqual;
  indexed.KeyRecordBuffer = key;
  indexed.KeyFieldCount = 2;
  indexed.IndexID = 3;
  TDVEScanSearchConditionArray other;
  other.AddCondition(indexed);
  EXPECT_EQ(other.Items[0]->KeyRecordBuffer, key);
  EXPECT_EQ(other.Items[0]->Condition, scLowerEqual);
  EXPECT_EQ(other.Items[0]->KeyFieldCount, 2);
}

TEST(ScanConditions, ExtractionVisitsOnlyTheExpressionsPresentAndGivesBack) {
  TDVEScanSearchConditionArray array;
  FakeExpression expression(2);
  array.AddExpression(&expression);
  TDVEExtractedConditionsInfo info;
  // Taken before extraction, so equality at the end means that both 8-byte key buffers were
  // released.
  const int64_t heldBefore = DVEMemoryManager().TotalMemAllocated();
  array.ExtractConditionsFromExpressions(nullptr, info);
  // The expression's own entry plus the two conditions it added. The single call counted below
  // shows that entries appended during the pass are not asked for conditions in turn.
  EXPECT_EQ(array.Count(), 3);
  EXPECT_EQ(expression.extractCalls, 1);
  ASSERT_EQ(info.size(), 2u);

  TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
  EXPECT_EQ(expression.returned, (std::vector<int>{0, 1}));
  EXPECT_TRUE(info.empty());
  EXPECT_EQ(DVEMemoryManager().TotalMemAllocated(), heldBefore);
}

TEST(ScanConditions, IncompleteEntriesAreRefused) {
  FakeExpression expression(0);
  int nodeId = 5;
  TDVEExpressionNode* node = AsNode(&nodeId);
  struct Case {
    bool expression, node, buffer;
    int32_t code;
  };
  // Each case leaves out exactly one of the three pointers, so each error code belongs to one
  // missing part.
  for (const Case& c :
       {Case{false, true, true, 20060}, Case{true, false, true, 20061}, Case{true, true, false, 20062}}) {
    TDVEExtractedConditionsInfo info;
    auto entry = std::make_unique<TDVEExtractedConditionInfo>();
    entry->Expression = c.expression ? &expression : nullptr;
    entry->Node = c.node ? node : nullptr;
    entry->KeyRecordBuffer = c.buffer ? DVEMemoryManager().AllocMem(4) : nullptr;
    // Remembered before the entry is moved away: a refused return does not free the buffer, so the
    // test has to do it.
    void* buffer = entry->KeyRecordBuffer;
    info.push_back(std::move(entry));
    EXPECT_DVE_ERROR(TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info), c.code,
                     "Pointer is nil - Native error: " + std::to_string(c.code));
    ASSERT_EQ(info.size(), 1u);  // the entry stays with the caller
    if (buffer != nullptr) DVEMemoryManager().FreeAndNilMem(buffer);
  }
  // Even the case that lacks only its buffer gave no node back, so the entry is checked before the
  // expression is touched.
  EXPECT_TRUE(expression.returned.empty());
}

}  // namespace
}  // namespace dve
