// Select lists and the set of rows seen: ownership of the items'
// expressions, deep copies, and rows that are equal only when their values
// are, whatever their hashes say.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESelectList.h"

namespace dve {
namespace {

// The caller gets a bare pointer and must hand it on to an owner; in these tests that is a list,
// through Append. The constant node itself moves into the expression.
TDVEExpression* IntExpression(int32_t v) {
  auto c = std::make_unique<TDVEExprNodeConst>(nullptr);
  c->Value->SetAsInteger(v);
  return new TDVEExpression(nullptr, nullptr, std::move(c), nullptr);
}

// IsExpression follows from the pointer, so an item with an expression is marked as one without a
// separate argument. The item holds the pointer as given until Append takes it over.
TDVESelectListItem Item(const char16_t* table, const char16_t* field, TDVEExpression* expr = nullptr,
                        const char16_t* alias = u"") {
  TDVESelectListItem item;
  item.TableName = table;
  item.FieldName = field;
  item.IsExpression = expr != nullptr;
  item.ValueExpr = expr;
  item.Pseudonym = alias;
  return item;
}

// Deriving from TDVEFields lets an object of this class be passed to Assign, while its differing
// class name is what the refusal reports as the source.
class OtherFields final : public TDVEFields {
 public:
  const char* ClassName() const override { return "TOtherFields"; }
};

TEST(SelectList, AppendTakesTheExpressionAndClearFreesIt) {
  TDVEFields fields;
  TDVESelectListItem item = Item(u"", u"", IntExpression(7), u"Seven");
  // Saved before Append, which sets the item's own pointer to null. Comparing it with the stored
  // pointer later shows that the list holds the same object and not a copy.
  TDVEExpression* expr = item.ValueExpr;
  fields.Append(item);
  EXPECT_EQ(item.ValueExpr, nullptr);  // only the list frees it
  ASSERT_EQ(fields.ItemCount(), 1);
  EXPECT_EQ(fields.Items[0].ValueExpr, expr);
  EXPECT_EQ(fields.Items[0].Pseudonym, u"Seven");
  fields.Clear();
  EXPECT_EQ(fields.ItemCount(), 0);
}

TEST(SelectList, AssignCopiesItemsAndExpressionsDeeply) {
  TDVEFields source;
  TDVESelectListItem a = Item(u"T", u"A");
  a.AllFields = true;
  TDVESelectListItem b = Item(u"", u"", IntExpression(5), u"Five");
  source.Append(a);
  source.Append(b);
  // The source expression gets the opposite of the target list's flag, so the check on the copied
  // expression can tell which of the two decided the result.
  source.Items[1].ValueExpr->SetCaseInsensitive(false);

  TDVEFields copy;
  copy.CaseInsensitive = true;
  // An entry already in the target makes replacing and adding distinguishable: two items must
  // remain after Assign, not three.
  TDVESelectListItem old = Item(u"", u"Old", IntExpression(1));
  copy.Append(old);
  copy.Assign(&source);
  ASSERT_EQ(copy.ItemCount(), 2);
  EXPECT_EQ(copy.Items[0].TableName, u"T");
  EXPECT_EQ(copy.Items[0].FieldName, u"A");
  EXPECT_TRUE(copy.Items[0].AllFields);
  EXPECT_EQ(copy.Items[0].ValueExpr, nullptr);
  EXPECT_TRUE(copy.Items[1].IsExpression);
  EXPECT_EQ(copy.Items[1].Pseudonym, u"Five");
  ASSERT_NE(copy.Items[1].ValueExpr, nullptr);
  EXPECT_NE(copy.Items[1].ValueExpr, source.Items[1].ValueExpr);
  EXPECT_EQ(copy.Items[1].ValueExpr->GetValue(true)->AsInteger(), 5);
  EXPECT_TRUE(copy.Items[1].ValueExpr->CaseInsensitive());  // the list's flag
  // The copy lives on its own.
  source.Clear();
  // With a shared expression this would read an object already freed by the source's Clear.
  EXPECT_EQ(copy.Items[1].ValueExpr->GetValue(true)->AsInteger(), 5);
}

TEST(SelectList, AssignRefusesNilAndOtherClassesAndKeepsTheList) {
  TDVEFields fields;
  TDVESelectListItem kept = Item(u"", u"Kept");
  fields.Append(kept);
  EXPECT_DVE_ERROR(fields.Assign(nullptr), 12196, "Nil pointer occured - Native error: 12196");
  OtherFields other;
  EXPECT_DVE_ERROR(fields.Assign(&other), 12197,
                   "Error in Assign method - invalid source class. Self.ClassName = TDVEFields, "
                   "Source.ClassName = TOtherFields - Native error: 12197");
  // Both refusals must come before the list is emptied, or the item kept from the start would be
  // gone here.
  ASSERT_EQ(fields.ItemCount(), 1);
  EXPECT_EQ(fields.Items[0].FieldName, u"Kept");
}

TEST(SelectList, UpdateExpressionParamsReachesEveryExpression) {
  TDVEFields fields;
  TDVESelectListItem a = Item(u"", u"", IntExpression(1));
  // An item without an expression shares the list, so the update has to get past a null ValueExpr.
  TDVESelectListItem b = Item(u"", u"B");
  fields.Append(a);
  fields.Append(b);
  TDVESQLParams params;
  fields.UpdateExpressionParams(nullptr, nullptr, &params);
  EXPECT_EQ(fields.Items[0].ValueExpr->LocalParams(), &params);
}

// ---- The set of rows seen ----

TDVEVariant& Int(TDVEVariant& v, int32_t x) {
  // Clear with a type alone leaves a NULL of that type, which the NULL cases below rely on;
  // setting the number afterwards makes it a value.
  v.Clear(bftSignedInt32);
  v.SetAsInteger(x);
  return v;
}

TEST(RecordComparison, TheSameRowIsNewOnceAndSlotsAreChecked) {
  TDVERecordComparison rows(2, 10);
  TDVEVariant v;
  rows.AddFieldHash(Int(v, 1), 0);
  rows.AddFieldHash(Int(v, 2), 1);
  rows.CalculateRecordHash();
  EXPECT_TRUE(rows.AppendRecordHash());
  // No field is added again, so the slots still hold 1 and 2 and the same row is offered a second
  // time.
  rows.CalculateRecordHash();
  EXPECT_FALSE(rows.AppendRecordHash());
  EXPECT_EQ(rows.RecordCount(), 1);
  // Two slots are numbered 0 and 1, so 2 is the first number past the end.
  EXPECT_DVE_ERROR(rows.AddFieldHash(v, 2), 11661,
                   "Invalid item number - ItemNo = 2, ItemCount = 2 - Native error: 11661");
  EXPECT_DVE_ERROR(rows.AddFieldHash(v, -1), 11661);
}

// Values that are equal, or not, as a row key sees them.
TEST(RecordComparison, ValuesCompareAfterConversionToTheResultType) {
  struct Case {
    const char* what;
    std::function<void(TDVEVariant&)> first;
    std::function<void(TDVEVariant&)> second;
    TDVEBaseFieldType resultType;
    bool equal;
  };
  // NULL equals NULL even when the two variants started with different types, but never equals 0.
  // Texts count letter case and trailing spaces: "ab" and "ab " are two rows.
  const Case cases[] = {
      {"INTEGER 1 and DOUBLE 1.0 in a DOUBLE column", [](TDVEVariant& v) { Int(v, 1); },
       [](TDVEVariant& v) { v.Clear(bftDouble), v.SetAsDouble(1.0); }, bftDouble, true},
      {"texts differing in case", [](TDVEVariant& v) { v.Clear(bftChar), v.SetAsString("abc"); },
       [](TDVEVariant& v) { v.Clear(bftChar), v.SetAsString("ABC"); }, bftChar, false},
      {"NULL and 0", [](TDVEVariant& v) { v.Clear(bftSignedInt32); }, [](TDVEVariant& v) { Int(v, 0); }, bftSignedInt32,
       false},
      {"two NULLs", [](TDVEVariant& v) { v.Clear(bftSignedInt32); }, [](TDVEVariant& v) { v.Clear(bftDouble); },
       bftDouble, true},
      {"a text and its longer form", [](TDVEVariant& v) { v.Clear(bftChar), v.SetAsString("ab"); },
       [](TDVEVariant& v) { v.Clear(bftChar), v.SetAsString("ab "); }, bftChar, false},
  };
  for (const Case& c : cases) {
    // A new set for each case keeps earlier rows out, so the first append must succeed.
    TDVERecordComparison rows(1, 0);
    TDVEVariant v;
    c.first(v);
    // Both values go in with the same result type: INTEGER 1 becomes 1.0 in a DOUBLE column and so
    // matches DOUBLE 1.0.
    rows.AddFieldValue(v, 0, c.resultType);
    rows.CalculateRecordHash();
    ASSERT_TRUE(rows.AppendRecordHash()) << c.what;
    TDVEVariant w;
    c.second(w);
    rows.AddFieldValue(w, 0, c.resultType);
    rows.CalculateRecordHash();
    // Asked before the append, which would itself put the row in the set and make the answer true
    // every time.
    EXPECT_EQ(rows.ContainsRecord(), c.equal) << c.what;
    EXPECT_EQ(rows.AppendRecordHash(), !c.equal) << c.what;
  }
}

TEST(RecordComparison, RowsWithEqualHashesAreStillDifferentRows) {
  // Search two different rows of two integers with the same 32-bit hash.
  TDVERecordComparison probe(2, 0);
  // Maps each hash to the first row that produced it.
  std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> seen;
  std::pair<int32_t, int32_t> a{}, b{};
  bool found = false;
  TDVEVariant v;
  for (int32_t i = 0; i < 2000000 && !found; ++i) {
    // The first number is the counter, so no two rows are the same; i = 1 gives (1, 7932) and i =
    // 2 gives (2, 15851).
    const std::pair<int32_t, int32_t> row{i, i * 7919 + 13};
    probe.AddFieldHash(Int(v, row.first), 0);
    probe.AddFieldHash(Int(v, row.second), 1);
    probe.CalculateRecordHash();
    // When the hash is already taken, emplace leaves the old entry alone and returns it, which
    // yields the earlier row of the pair.
    auto [it, fresh] = seen.emplace(probe.CurrentHashValue(), row);
    if (!fresh) {
      a = it->second;
      b = row;
      found = true;
    }
  }
  ASSERT_TRUE(found) << "no two rows share a hash";
  ASSERT_NE(a, b);

  TDVERecordComparison rows(2, 2);
  // Fills both slots and computes the hash but does not append, so the caller can query the set
  // first. One variant serves both fields, so the row must not depend on it after each call.
  auto add = [&](std::pair<int32_t, int32_t> row) {
    rows.AddFieldValue(Int(v, row.first), 0, bftSignedInt32);
    rows.AddFieldValue(Int(v, row.second), 1, bftSignedInt32);
    rows.CalculateRecordHash();
    return rows.CurrentHashValue();
  };
  const uint32_t ha = add(a);
  EXPECT_TRUE(rows.AppendRecordHash());
  // The search used AddFieldHash and this set uses AddFieldValue, so the shared hash is confirmed
  // here before the checks below depend on it.
  EXPECT_EQ(add(b), ha);
  EXPECT_FALSE(rows.ContainsRecord());
  EXPECT_TRUE(rows.AppendRecordHash());
  // The first row must still be found now that another row with the same hash has joined it.
  add(a);
  EXPECT_FALSE(rows.AppendRecordHash());
  EXPECT_EQ(rows.RecordCount(), 2);
}

}  // namespace
}  // namespace dve
