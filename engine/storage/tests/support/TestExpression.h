// A filter expression for tests of the table layer's searches: a conjunction
// of comparisons of one field with a constant, evaluated on the bound record
// buffer (NULL is false), that gives up the comparisons an index can serve
// the way the SQL layer's expression does (the first column of the first
// index that fits, the relation turned for a descending column).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/storage/DVERecordBuffer.h"

namespace dve::testing {

enum class TestOp { Equal, Lower, Greater, LowerEqual, GreaterEqual };

// One comparison: field op constant; a text constant for a text field.
class TestComparison final : public TDVEExpressionNode {
 public:
  TestComparison(int32_t fieldNo, TestOp op, int32_t number) : FieldNo(fieldNo), Op(op), Number(number) {}
  TestComparison(int32_t fieldNo, TestOp op, std::string text) : FieldNo(fieldNo), Op(op), Text(std::move(text)) {}

  // NULL fields and NULL constants make the comparison false.
  bool Holds(const TDVEFieldDefs& defs, const uint8_t* buffer, bool caseInsensitive) const {
    if (DVEIsFieldNull(buffer, FieldNo)) return false;
    int c = 0;
    if (Text) {
      std::vector<char> value(static_cast<size_t>(defs.GetDef(FieldNo)->MemoryDataSize) + 1, 0);
      GetRecordBufferFieldData(FieldNo, defs, value.data(), buffer);
      c = DVECompareAnsiText(value.data(), *Text, caseInsensitive);
    } else {
      int32_t value = 0;
      GetRecordBufferFieldData(FieldNo, defs, &value, buffer);
      c = value < Number ? -1 : value > Number ? 1 : 0;
    }
    switch (Op) {
      case TestOp::Equal:
        return c == 0;
      case TestOp::Lower:
        return c < 0;
      case TestOp::Greater:
        return c > 0;
      case TestOp::LowerEqual:
        return c <= 0;
      case TestOp::GreaterEqual:
        return c >= 0;
    }
    return false;
  }

  int32_t FieldNo;
  TestOp Op;
  int32_t Number = 0;
  std::optional<std::string> Text;
};

class TestExpression final : public TDVEBaseExpression, public TDVEIndexScanExpression {
 public:
  // defs: the table's fields (not owned); recordSize: of the key buffers.
  TestExpression(const TDVEFieldDefs& defs, int32_t recordSize, bool caseInsensitive = false)
      : LDefs(&defs), FRecordSize(recordSize), FCaseInsensitive(caseInsensitive) {}
  ~TestExpression() override = default;

  TestExpression& Add(std::unique_ptr<TestComparison> c) {
    FConjuncts.push_back(std::move(c));
    return *this;
  }
  int32_t Count() const { return static_cast<int32_t>(FConjuncts.size()); }

  // ---- TDVEBaseExpression ----
  void AssignCursor(TDVECursor*) override {}
  void AssignCursorBuffer(uint8_t* buffer) override { LBuffer = buffer; }
  bool GetResult() override {
    ++Evaluations;
    for (const auto& c : FConjuncts)
      if (!c->Holds(*LDefs, LBuffer, FCaseInsensitive)) return false;
    return true;
  }
  bool IsEmpty() const override { return FConjuncts.empty(); }
  bool IsIncompatible() override { return Incompatible; }

  // Whether a record buffer satisfies every comparison, without counting.
  bool Accepts(const uint8_t* buffer) const {
    for (const auto& c : FConjuncts)
      if (!c->Holds(*LDefs, buffer, FCaseInsensitive)) return false;
    return true;
  }

  // ---- TDVEIndexScanExpression ----
  void ExtractIndexScanConditions(const TDVEIndexDefs* indexDefs, TDVEScanSearchConditionArray& conditions,
                                  TDVEExtractedConditionsInfo& info) override {
    if (!indexDefs || !Extractable) return;
    for (size_t i = 0; i < FConjuncts.size();) {
      TestComparison& c = *FConjuncts[i];
      const TDVEIndexDef* index = IndexFor(*indexDefs, c);
      if (!index) {
        ++i;
        continue;
      }
      auto* key = static_cast<uint8_t*>(DVEMemoryManager().GetMem(FRecordSize));
      std::memset(key, 0, static_cast<size_t>(FRecordSize));
      std::memset(key, 0xFF, static_cast<size_t>(LDefs->NullBitmapSize()));
      if (c.Text) {
        SetRecordBufferFieldData(c.FieldNo, *LDefs, c.Text->c_str(), key);
      } else {
        SetRecordBufferFieldData(c.FieldNo, *LDefs, &c.Number, key);
      }
      TDVEScanSearchCondition condition;
      condition.Condition = Relation(c.Op, index->GetIndexColumn(0).Descending);
      condition.KeyRecordBuffer = key;
      condition.KeyFieldCount = 1;
      condition.IndexID = index->ObjectID;
      conditions.AddCondition(condition);
      auto entry = std::make_unique<TDVEExtractedConditionInfo>();
      entry->KeyRecordBuffer = key;
      entry->Node = FConjuncts[i].release();
      entry->Expression = this;
      info.push_back(std::move(entry));
      FConjuncts.erase(FConjuncts.begin() + static_cast<std::ptrdiff_t>(i));
      ++Extractions;
    }
  }
  void AddNode(TDVEExpressionNode* node) override { FConjuncts.emplace_back(static_cast<TestComparison*>(node)); }

  bool Incompatible = false;
  bool Extractable = true;
  int64_t Evaluations = 0;
  int32_t Extractions = 0;

 private:
  const TDVEIndexDef* IndexFor(const TDVEIndexDefs& defs, const TestComparison& c) const {
    const std::u16string& name = LDefs->GetDef(c.FieldNo)->Name();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      const TDVEIndexDef* d = defs.GetDef(i);
      if (d->ColumnCount() == 0 || d->GetIndexColumn(0).FieldName() != name) continue;
      if (c.Text && d->GetIndexColumn(0).CaseInsensitive != FCaseInsensitive) continue;
      return d;
    }
    return nullptr;
  }
  static TDVESearchCondition Relation(TestOp op, bool descending) {
    switch (op) {
      case TestOp::Equal:
        return scEqual;
      case TestOp::Lower:
        return descending ? scGreater : scLower;
      case TestOp::Greater:
        return descending ? scLower : scGreater;
      case TestOp::LowerEqual:
        return descending ? scGreaterEqual : scLowerEqual;
      case TestOp::GreaterEqual:
        return descending ? scLowerEqual : scGreaterEqual;
    }
    return scNone;
  }

  const TDVEFieldDefs* LDefs;  // not owned
  int32_t FRecordSize;
  bool FCaseInsensitive;
  uint8_t* LBuffer = nullptr;  // not owned
  std::vector<std::unique_ptr<TestComparison>> FConjuncts;
};

}  // namespace dve::testing
