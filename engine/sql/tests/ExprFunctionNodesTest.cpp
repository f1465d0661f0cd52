// Function nodes where a script cannot reach: columns of a record buffer,
// aggregates over rows of a cursor, copies, inserted casts and the clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLTypeNames.h"
#include "engine/sql/tests/support/TreeDump.h"
#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::FakeCursor;

// The values serve as field numbers, so their order has to match the order of the Add calls in
// SetUp. A new column goes into both places.
enum Field { kQty, kCode, kWCode, kData, kDay };

class ExprFunctionNodes : public ::testing::Test {
 protected:
  // The fields are given to the cursor before the record buffer is allocated, since the buffer has
  // to fit them. The buffer is then initialized and made the cursor's current record, which is
  // where field nodes read their values.
  void SetUp() override {
    DVESetCollationLocale("en_US");
    TDVEFieldDefs defs;
    Add(defs, u"Qty", aftInteger, 0);
    Add(defs, u"Code", aftString, 10);
    Add(defs, u"WCode", aftWideString, 10);
    Add(defs, u"Data", aftBlob, 0);
    Add(defs, u"Day", aftDate, 0);
    cursor.UseFields(defs);
    record = cursor.AllocateRecordBuffer();
    cursor.InternalInitRecord(record, false);
    cursor.CurrentRecordBuffer = record;
  }
  // The cursor lets go of the buffer before it is freed, so it is not left pointing at released
  // memory.
  void TearDown() override {
    cursor.CurrentRecordBuffer = nullptr;
    cursor.FreeRecordBuffer(record);
  }

  static void Add(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
  }
  // Every row in these tests is this one buffer, overwritten in place. A node that keeps a value
  // from an earlier row therefore needs a copy of it.
  void Set(int32_t fieldNo, TDVEVariant& v) { cursor.SetFieldValue(v, fieldNo, true, record); }
  void SetInt(int32_t fieldNo, int32_t v) {
    TDVEVariant x;
    x.SetAsInteger(v);
    Set(fieldNo, x);
  }
  void SetText(int32_t fieldNo, const std::string& v) {
    TDVEVariant x;
    x.SetAsString(v);
    Set(fieldNo, x);
  }
  // The record starts with one null bit for each field, and a set bit means NULL. For kDay, number
  // 4, this sets bit 4 of byte 0, the mask 0x10. The stored value is left alone. Setting a value
  // later makes the field not NULL again, which the row loops rely on.
  void SetNull(int32_t fieldNo) { record[fieldNo / 8] |= static_cast<uint8_t>(1u << (fieldNo % 8)); }
  // The node is bound to the cursor, not to a value: it gives whatever the current record holds
  // when it is asked, so a test can build it first and fill the row later.
  std::unique_ptr<TDVEExprNode> FieldNode(const std::u16string& name) {
    return std::make_unique<TDVEExprNodeField>(nullptr, &cursor, name, u"");
  }
  static std::unique_ptr<TDVEExprNode> Int(int32_t v) {
    auto c = std::make_unique<TDVEExprNodeConst>(nullptr);
    c->Value->SetAsInteger(v);
    return c;
  }
  static std::unique_ptr<TDVEExprNode> Text(const std::string& v) {
    auto c = std::make_unique<TDVEExprNodeConst>(nullptr);
    c->Value->SetAsString(v);
    return c;
  }
  // The aggregate takes over the operand node, which may be null for tests of a missing operand.
  static std::unique_ptr<TDVEExprNodeAggregated> Aggregate(TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node,
                                                           bool distinct = false) {
    return std::make_unique<TDVEExprNodeAggregated>(nullptr, op, distinct, std::move(node), false);
  }
  // Runs the aggregates over rows of Qty values (nullopt: a NULL Qty).
  void AccumulateQty(const std::vector<std::optional<int32_t>>& rows,
                     const std::vector<TDVEExprNodeAggregated*>& nodes) {
    // Init starts the group, so calling this with no rows gives the state of an empty group, and
    // calling it twice gives two separate groups.
    for (TDVEExprNodeAggregated* n : nodes) n->Init();
    for (const std::optional<int32_t>& qty : rows) {
      if (qty)
        SetInt(kQty, *qty);
      else
        SetNull(kQty);
      // All the nodes see the same row before the buffer is overwritten with the next one.
      for (TDVEExprNodeAggregated* n : nodes) n->Accumulate(1);
    }
  }

  FakeCursor cursor;
  uint8_t* record = nullptr;
};

TEST_F(ExprFunctionNodes, SumOfAnIntegerColumnIsExactPastTwoToThe31) {
  auto sum = Aggregate(doSUM, FieldNode(u"Qty"));
  auto avg = Aggregate(doAVG, FieldNode(u"Qty"));
  auto count = Aggregate(doCOUNT, FieldNode(u"Qty"));
  auto countAll = std::make_unique<TDVEExprNodeAggregated>(nullptr, doCOUNTALL);
  // The three values add up to 6000000001, far past the 32-bit limit of 2147483647. The NULL row
  // in the middle tells COUNT(Qty), which gives 3, from COUNT(*), which gives 4.
  AccumulateQty({2000000000, std::nullopt, 2000000000, 2000000001},
                {sum.get(), avg.get(), count.get(), countAll.get()});
  EXPECT_EQ(sum->GetDataValue().AsInt64(), 6000000001);
  EXPECT_EQ(sum->GetDataValue().DataType(), bftSignedInt64);
  EXPECT_EQ(sum->GetDataType(), aftLargeint);
  // The integer average truncates, over the rows that are not NULL.
  EXPECT_EQ(avg->GetDataValue().AsInt64(), 2000000000);
  // The declared type is double although the value is an integer: 6000000001 / 3 is 2000000000.33,
  // and 2000000000 is what comes out.
  EXPECT_EQ(avg->GetDataType(), aftDouble);
  EXPECT_EQ(count->GetDataValue().AsInteger(), 3);
  EXPECT_EQ(countAll->GetDataValue().AsInteger(), 4);
  EXPECT_TRUE(countAll->IsCountAll());
  EXPECT_FALSE(count->IsCountAll());

  // A new group starts afresh.
  AccumulateQty({}, {sum.get(), avg.get(), count.get()});
  EXPECT_TRUE(sum->GetDataValue().IsNull());
  EXPECT_TRUE(avg->GetDataValue().IsNull());
  EXPECT_EQ(count->GetDataValue().AsInteger(), 0);
  // A group that has rows, all of them NULL, sums to 0. This differs from the empty group above,
  // where the sum is NULL.
  AccumulateQty({std::nullopt, std::nullopt}, {sum.get()});
  EXPECT_EQ(sum->GetDataValue().AsInt64(), 0);
}

TEST_F(ExprFunctionNodes, MinAndMaxOfATextColumnSkipNullsAndDeclareItsSize) {
  auto min = Aggregate(doMIN, FieldNode(u"Code"));
  auto max = Aggregate(doMAX, FieldNode(u"Code"));
  min->Init();
  max->Init();
  // The empty string stands for a row whose Code is NULL. It comes after pear, so a NULL is met
  // when both aggregates already hold a value.
  for (const char* code : {"pear", "", "apple", "quince"}) {
    if (*code)
      SetText(kCode, code);
    else
      SetNull(kCode);
    min->Accumulate(1);
    max->Accumulate(1);
  }
  // The result is a copy: it outlives the row it came from.
  SetText(kCode, "zzz");
  EXPECT_EQ(min->GetDataValue().AsString(), "apple");
  EXPECT_EQ(max->GetDataValue().AsString(), "quince");
  EXPECT_EQ(max->GetDataType(), aftString);
  EXPECT_EQ(max->GetDataSize(), 1024);  // a variable-length text column
}

// DISTINCT aggregates, GROUP_CONCAT and STDDEV keep the group's values in a
// temporary table of the engine.
TEST_F(ExprFunctionNodes, AggregatesThatKeepTheGroupsValues) {
  struct Case {
    const char16_t* text;
    std::vector<std::optional<int32_t>> qty;  // rows of Qty (nullopt: NULL)
    std::vector<std::string> code;            // or rows of Code
    std::string result;                       // "NULL" or the value as text
  };
  // The cases rely on some rules. GROUP_CONCAT sorts its values, so b, a comes out as a,b, and
  // repeats stay unless DISTINCT is given. STDDEV divides by one less than the number of values:
  // for 2 and 4 the mean is 3, the squares add up to 2, and 2 / 1 has the root 1.41421. A single
  // value gives 0.
  const Case cases[] = {
      {u"COUNT(DISTINCT Qty)", {1, 1, 2, std::nullopt}, {}, "2"},
      {u"COUNT(DISTINCT Qty)", {}, {}, "0"},
      {u"SUM(DISTINCT Qty)", {1, 1, 2}, {}, "3"},
      {u"SUM(DISTINCT Qty)", {std::nullopt}, {}, "0"},
      {u"AVG(DISTINCT Qty)", {1, 1, 3}, {}, "2"},
      {u"COUNT(DISTINCT Code)", {}, {"a", "A", "a"}, "2"},  // letter case counts
      {u"GROUP_CONCAT(Code)", {}, {"b", "a"}, "a,b"},
      {u"GROUP_CONCAT(DESC Code)", {}, {"a", "c", "b"}, "c,b,a"},
      {u"GROUP_CONCAT(Code, ';')", {}, {"b", "a"}, "a;b"},
      {u"GROUP_CONCAT(DISTINCT Code)", {}, {"a", "a"}, "a"},
      {u"GROUP_CONCAT(Code)", {}, {"a", "a"}, "a,a"},
      {u"GROUP_CONCAT(Code)", {}, {}, "NULL"},
      {u"GROUP_CONCAT(Qty)", {2, std::nullopt, 1}, {}, "1,2"},
      {u"STDDEV(Qty)", {5}, {}, "0"},
      {u"STDDEV(Qty)", {2, 4}, {}, "1.41421"},
      {u"STDDEV(Qty)", {2, std::nullopt, 4}, {}, "1.41421"},
      {u"STDDEV(DISTINCT Qty)", {2, 2, 4}, {}, "1.41421"},
      {u"STDDEV(Qty)", {}, {}, "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    TDVEExpression expr(nullptr, nullptr);
    expr.ParseForFilter(&cursor, c.text, false, false);
    ASSERT_TRUE(expr.IsAggregated());
    // A first group with values of the case: every group starts empty.
    expr.Init();
    // This first group exists to leave something behind. If Init kept its values, COUNT(DISTINCT
    // Qty) over no rows would give 1 instead of 0.
    SetInt(kQty, 1);
    SetText(kCode, "a");
    expr.Accumulate(1);
    expr.Accumulate(1);
    // The first group is also read out, so the new group starts from an aggregate that has already
    // delivered a result.
    ASSERT_NE(expr.GetValue(true), nullptr);
    expr.Init();
    // At most one of the two row lists is filled in a case, so just one of the loops runs; with
    // both empty the group has no rows.
    for (const std::optional<int32_t>& qty : c.qty) {
      if (qty)
        SetInt(kQty, *qty);
      else
        SetNull(kQty);
      expr.Accumulate(1);
    }
    for (const std::string& code : c.code) {
      SetText(kCode, code);
      expr.Accumulate(1);
    }
    // A missing value object and a null value are told apart here. Doubles are written with %g,
    // whose six significant digits turn the root of 2 into 1.41421, so the results can be compared
    // as text.
    auto result = [&] {
      TDVEVariant* v = expr.GetValue(true);
      if (v == nullptr) return std::string("no value");
      if (v->IsNull()) return std::string("NULL");
      if (v->DataType() != bftDouble) return v->AsString();
      char text[32];
      std::snprintf(text, sizeof text, "%g", v->AsDouble());
      return std::string(text);
    };
    EXPECT_EQ(result(), c.result);
    // Reading may have to work through the stored values, so a second read checks that they, or
    // the result, are still there.
    EXPECT_EQ(result(), c.result) << "reading the value does not end the group";
  }
}

TEST_F(ExprFunctionNodes, AggregatesThatKeepValuesNeedAnOperand) {
  // The constructor accepts the missing operand. The error comes first from Init and then again
  // from Accumulate, which must not count on Init having succeeded.
  auto noOperand = Aggregate(doSUM, nullptr, true);
  EXPECT_DVE_ERROR(noOperand->Init(), 11338, "Error - no children in expression node - Native error: 11338");
  EXPECT_DVE_ERROR(noOperand->Accumulate(1), 11338);
  auto groupConcat =
      std::make_unique<TDVEExprNodeAggregated>(nullptr, doGROUP_CONCAT, false, FieldNode(u"Code"), Text("; "), true);
  EXPECT_EQ(groupConcat->GetDataType(), aftString);
  EXPECT_TRUE(groupConcat->Desc());
  groupConcat->Init();
  for (const char* code : {"x", "y"}) {
    SetText(kCode, code);
    groupConcat->Accumulate(1);
  }
  EXPECT_EQ(groupConcat->GetDataValue().AsString(), "y; x");
  // A copy keeps the result but not the values: its next group starts empty.
  auto copy = groupConcat->MakeCopy(nullptr);
  copy->Init();
  SetText(kCode, "z");
  copy->Accumulate(1);
  // Only z appears. Had the copy taken the stored values along, x and y would be joined to it.
  EXPECT_EQ(copy->GetDataValue().AsString(), "z");
}

TEST_F(ExprFunctionNodes, NodesGivenAForeignOperatorRefuseIt) {
  // The constructors take any operator, and the refusal comes when a value or a type is asked for.
  // The value and the type have different codes, so the error tells which of the two calls met the
  // operator.
  TDVEExprNodeDateFunction date(nullptr, doADD, nullptr, u"");
  EXPECT_DVE_ERROR(date.GetDataValue(), 30130, "Unknown operator: '+' - Native error: 30130");
  EXPECT_DVE_ERROR(date.GetDataType(), 30287, "Unknown operator: '+' - Native error: 30287");
  TDVEExprNodeBLOBFunction blob(nullptr, doSUB, "AQID", bvfMIME64);
  EXPECT_DVE_ERROR(blob.GetDataValue(), 11343, "Unknown operator: '-' - Native error: 11343");
  TDVEExprNodeAggregated aggregate(nullptr, doMUL);
  // Init lets the foreign operator through, and only the first row raises the error.
  aggregate.Init();
  EXPECT_DVE_ERROR(aggregate.Accumulate(1), 30134, "Unknown operator: '*' - Native error: 30134");
}

TEST_F(ExprFunctionNodes, IsNullOfANullTextColumnAndABlobColumnRaises11600) {
  auto isNull =
      std::make_unique<TDVEExprNodeIsNullFunction>(nullptr, doISNULLFUNCTION, FieldNode(u"Code"), FieldNode(u"Data"));
  // While Code has a value it is returned and the BLOB operand does no harm. The mismatch is
  // raised only once Code is NULL and the replacement is needed.
  SetText(kCode, "abc");
  EXPECT_EQ(isNull->GetDataValue().AsString(), "abc");
  SetNull(kCode);
  EXPECT_DVE_ERROR(isNull->GetDataValue(), 11600,
                   "Types mismatches in SQL function ISNULL: 2, 31 - Native error: 11600");

  // A NULL integer column takes a text replacement in its own type.
  auto qty = std::make_unique<TDVEExprNodeIsNullFunction>(nullptr, doISNULLFUNCTION, FieldNode(u"Qty"), Text("7"));
  SetNull(kQty);
  // The text 7 is converted to the column's 32-bit integer, so the result's type does not depend
  // on which operand supplied it.
  EXPECT_EQ(qty->GetDataValue().DataType(), bftSignedInt32);
  EXPECT_EQ(qty->GetDataValue().AsInteger(), 7);
}

TEST_F(ExprFunctionNodes, ConcatenationOfNullColumnsAndItsInsertedCast) {
  SetNull(kCode);
  // A NULL operand counts as empty text on either side, so the result is ab and not NULL.
  TDVEExprNodeStringFunction first(nullptr, doCONCAT, FieldNode(u"Code"), Text("ab"), attBoth, true, false);
  EXPECT_EQ(first.GetDataValue().AsString(), "ab");
  TDVEExprNodeStringFunction second(nullptr, doCONCAT, Text("ab"), FieldNode(u"Code"), attBoth, true, false);
  EXPECT_EQ(second.GetDataValue().AsString(), "ab");
  TDVEExprNodeStringFunction wide(nullptr, doCONCAT, FieldNode(u"WCode"), Text("ab"), attBoth, true, false);
  SetNull(kWCode);
  // The result is wide because of the column's type, even though the column is NULL and the only
  // text comes from the narrow operand.
  EXPECT_TRUE(wide.GetDataValue().IsWideStringDataType());

  // A date operand gets a cast to the text type above it, once.
  TDVEVariant day;
  day.SetAsTDate(platform::EncodeDate(2016, 4, 3));
  Set(kDay, day);
  SetText(kCode, "d=");
  TDVEExprNodeStringFunction withDate(nullptr, doCONCAT, FieldNode(u"Code"), FieldNode(u"Day"), attBoth, true, false);
  // Asking for the type is what inserts the cast, so this call has to come before the children are
  // looked at.
  EXPECT_EQ(withDate.GetDataType(), aftString);
  EXPECT_EQ(withDate.GetDataSize(), 1024);
  ASSERT_EQ(withDate.ChildrenCount(), 2);
  // The pointer is borrowed from withDate, which owns the cast.
  auto* cast = dynamic_cast<TDVEExprNodeCast*>(withDate.Child(1));
  ASSERT_NE(cast, nullptr);
  EXPECT_EQ(cast->CastType(), aftString);
  EXPECT_NE(dynamic_cast<TDVEExprNodeField*>(cast->Child(0)), nullptr);
  // The type is asked for a second time. The cast found earlier must still hold the field
  // directly; a cast inside a cast would mean that the operand was wrapped again.
  withDate.GetDataType();
  EXPECT_NE(dynamic_cast<TDVEExprNodeCast*>(withDate.Child(1)), nullptr);
  EXPECT_EQ(dynamic_cast<TDVEExprNodeCast*>(cast->Child(0)), nullptr);
  EXPECT_EQ(withDate.GetDataValue().AsString(), "d=4/3/2016");

  // A copy works its type out again from its own operands.
  std::unique_ptr<TDVEExprNode> copy = withDate.MakeCopy(nullptr);
  EXPECT_EQ(copy->GetDataType(), aftString);
  EXPECT_EQ(copy->GetDataValue().AsString(), "d=4/3/2016");
}

TEST_F(ExprFunctionNodes, CopiesEvaluateAsTheirModels) {
  // CASE Qty WHEN 1 THEN 'one' WHEN NULL THEN 'none' ELSE 'other' END
  std::vector<std::unique_ptr<TDVEExprNode>> list;
  // The list holds the CASE operand, then a WHEN and a THEN node for each branch, then ELSE: 1 + 2
  // * 2 + 1 = 6 nodes. The count 2 passed to the constructor is the number of branches and has to
  // agree with this layout.
  list.push_back(FieldNode(u"Qty"));
  list.push_back(Int(1));
  list.push_back(Text("one"));
  // A constant whose value is never set is NULL, which makes it the node for WHEN NULL.
  list.push_back(std::make_unique<TDVEExprNodeConst>(nullptr));
  list.push_back(Text("none"));
  list.push_back(Text("other"));
  TDVEExprNodeCase model(nullptr, true, 2, std::move(list));
  std::unique_ptr<TDVEExprNode> copy = model.MakeCopy(nullptr);
  ASSERT_NE(dynamic_cast<TDVEExprNodeCase*>(copy.get()), nullptr);
  EXPECT_TRUE(static_cast<TDVEExprNodeCase&>(*copy).SimpleForm());
  EXPECT_EQ(static_cast<TDVEExprNodeCase&>(*copy).NumWhen(), 2);
  for (std::optional<int32_t> qty : {std::optional<int32_t>(1), std::optional<int32_t>(), std::optional<int32_t>(5)}) {
    if (qty)
      SetInt(kQty, *qty);
    else
      SetNull(kQty);
    // Model and copy read the same cursor, so each round compares them on the same row. The last
    // round leaves Qty at 5, which matches no branch and gives the ELSE text below.
    EXPECT_EQ(copy->GetDataValue().AsString(), model.GetDataValue().AsString());
  }
  EXPECT_EQ(copy->GetDataValue().AsString(), "other");

  // The date-add copy links its own operands, date first.
  TDVEExprNodeDateAddFunction add(nullptr, dpMONTH, Int(1), FieldNode(u"Day"));
  std::unique_ptr<TDVEExprNode> addCopy = add.MakeCopy(nullptr);
  auto& added = static_cast<TDVEExprNodeDateAddFunction&>(*addCopy);
  EXPECT_EQ(added.Date(), added.Child(0));
  EXPECT_EQ(added.Number(), added.Child(1));
  EXPECT_EQ(added.DatePart(), dpMONTH);
  TDVEVariant day;
  day.SetAsTDate(platform::EncodeDate(2016, 1, 31));
  Set(kDay, day);
  // The 31st does not exist in February, so adding a month to 31 January 2016 stops at the month's
  // last day, the 29th in that leap year.
  EXPECT_EQ(added.GetDataValue().AsTDate(), platform::EncodeDate(2016, 2, 29));

  TDVEExprNodeDateDiffFunction diff(nullptr, dpDAY, FieldNode(u"Day"),
                                    std::make_unique<TDVEExprNodeCast>(nullptr, Text("2016-02-01"), aftDate, nullptr));
  std::unique_ptr<TDVEExprNode> diffCopy = diff.MakeCopy(nullptr);
  auto& diffed = static_cast<TDVEExprNodeDateDiffFunction&>(*diffCopy);
  // As with the date-add node, the two accessors must lead to the copy's children; pointers still
  // aimed at the model would dangle once the model is gone.
  EXPECT_EQ(diffed.StartDate(), diffed.Child(0));
  EXPECT_EQ(diffed.EndDate(), diffed.Child(1));

  // An aggregate copy carries the group's running sum.
  auto sum = Aggregate(doSUM, FieldNode(u"Qty"));
  AccumulateQty({2000000000, 2000000000}, {sum.get()});
  std::unique_ptr<TDVEExprNode> sumCopy = sum->MakeCopy(nullptr);
  // The copy is read without an Init of its own, so the 4000000000 can only have come over from
  // the model.
  EXPECT_EQ(sumCopy->GetDataValue().AsInt64(), 4000000000);
  EXPECT_TRUE(sumCopy->IsAggregated());

  // The BLOB literal keeps its bytes.
  TDVEExprNodeBLOBFunction blob(nullptr, doTOBLOB, "010203", bvfHEX);
  std::unique_ptr<TDVEExprNode> blobCopy = blob.MakeCopy(nullptr);
  // Six hexadecimal digits make three bytes, 01 02 03. The size is asserted first because the next
  // line reads the byte at index 2.
  ASSERT_EQ(blobCopy->GetDataValue().DataSize(), 3);
  EXPECT_EQ(blobCopy->GetDataValue().PData()[2], 3);

  // The text to trim off comes before the text being trimmed. With attLeading only the front x of
  // xax goes, which leaves ax.
  TDVEExprNodeStringFunction trim(nullptr, doTRIM, Text("x"), Text("xax"), attLeading, true, false);
  std::unique_ptr<TDVEExprNode> trimCopy = trim.MakeCopy(nullptr);
  EXPECT_EQ(static_cast<TDVEExprNodeStringFunction&>(*trimCopy).TrimType(), attLeading);
  EXPECT_EQ(trimCopy->GetDataValue().AsString(), "ax");

  // A node of another class is refused.
  EXPECT_DVE_ERROR(copy->Assign(&blob), 12192);
}

// The aggregates as the grouping operator drives them: parsed from text
// against the cursor, Init per group, Accumulate per row.
TEST_F(ExprFunctionNodes, ParsedAggregatesOverRows) {
  struct Case {
    const char16_t* text;
    std::vector<std::optional<int32_t>> rows;
    std::string result;  // "NULL" or the value as a 64-bit integer
  };
  // Two cases cross the 32-bit limits: 2147483647 twice plus 2 is 4294967296, and -2147483648 - 1
  // + 1 only comes back to -2147483648 if the sum in between is kept in 64 bits. In the last case
  // Qty + NULL is NULL in every row, so nothing is counted.
  const Case cases[] = {
      {u"SUM(Qty)", {}, "NULL"},
      {u"SUM(Qty)", {std::nullopt, std::nullopt}, "0"},
      {u"SUM(Qty)", {2147483647, 2147483647, 2}, "4294967296"},
      {u"SUM(Qty) + 1", {-2147483647 - 1, -1}, "-2147483648"},
      {u"AVG(Qty)", {1, 2}, "1"},
      {u"AVG(Qty)", {}, "NULL"},
      {u"MIN(Qty)", {std::nullopt, 5, 3, std::nullopt}, "3"},
      {u"MAX(Qty)", {std::nullopt, 5, 7, std::nullopt}, "7"},
      {u"MAX(Qty)", {std::nullopt}, "NULL"},
      {u"COUNT(Qty)", {1, std::nullopt, 2}, "2"},
      {u"COUNT(*)", {1, std::nullopt, 2}, "3"},
      {u"COUNT(Qty + NULL)", {1, 2}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    // Each case has its own expression, so no running total passes from one case to the next.
    TDVEExpression expr(nullptr, nullptr);
    expr.ParseForFilter(&cursor, c.text, false, false);
    ASSERT_TRUE(expr.IsAggregated());
    expr.Init();
    for (const std::optional<int32_t>& qty : c.rows) {
      if (qty)
        SetInt(kQty, *qty);
      else
        SetNull(kQty);
      expr.Accumulate(1);
    }
    TDVEVariant* v = expr.GetValue(true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->IsNull() ? "NULL" : std::to_string(v->AsInt64()), c.result);
  }
}

TEST_F(ExprFunctionNodes, ParsedFunctionsOverAColumn) {
  // Each call parses anew and reads the row as it is at that moment. The result is turned into a
  // string before returning, because the value belongs to the local expression.
  auto value = [&](const char16_t* text) {
    TDVEExpression expr(nullptr, nullptr);
    expr.ParseForFilter(&cursor, text, false, false);
    TDVEVariant* v = expr.GetValue(true);
    return v->IsNull() ? std::string("NULL") : platform::Utf16ToUtf8(v->AsWideString());
  };
  SetNull(kCode);
  EXPECT_EQ(value(u"CONCAT(Code, 'ab')"), "ab");
  EXPECT_EQ(value(u"Code + 'ab'"), "ab");
  // A NULL column has the length 0 and not a NULL length, in line with the concatenations above
  // that treat it as empty text.
  EXPECT_EQ(value(u"LENGTH(Code)"), "0");
  EXPECT_DVE_ERROR(value(u"ISNULL(Code, Data)"), 11600,
                   "Types mismatches in SQL function ISNULL: 2, 31 - Native error: 11600");
  SetText(kCode, "a");
  EXPECT_EQ(value(u"ISNULL(Code, Data)"), "a");
  // The node made by the parser ignores case until a cursor says otherwise.
  EXPECT_EQ(value(u"NULLIF(Code, 'A')"), "NULL");
  TDVEExpression bound(nullptr, nullptr);
  bound.ParseForFilter(&cursor, u"NULLIF(Code, 'A')", false, false);
  // Binding the cursor changes the comparison. Before it a and A count as equal, so NULLIF gives
  // NULL; after it they differ and NULLIF gives back the a.
  bound.AssignCursor(&cursor);
  EXPECT_EQ(bound.GetValue(true)->AsString(), "a");
  // UPPER turns the a into A, and TRIM with BOTH takes the x from both ends of xxbxx, which leaves
  // b.
  EXPECT_EQ(value(u"UPPER(Code) || TRIM(BOTH 'x' FROM 'xxbxx')"), "Ab");
}

// "+" and "||" concatenate when an operand is text, by the columns' types.
TEST_F(ExprFunctionNodes, ParsedOperatorsFollowTheColumnTypes) {
  struct Case {
    const char16_t* text;
    const char* tree;
  };
  // One text operand on either side is enough to turn + into CONCAT. Without text it stays ADD,
  // for the date as well, and || between two comparisons is OR. Only the date operand gets a cast;
  // the integer goes into CONCAT as it is.
  const Case cases[] = {
      {u"Code + ' x'", "(CONCAT Code ' x')"},
      {u"Qty + 1", "(ADD Qty 1)"},
      {u"[Day] + 1", "(ADD Day 1)"},
      {u"Code || WCode", "(CONCAT Code WCode)"},
      {u"Qty > 1 || Qty < 0", "(OR (GT Qty 1) (LT Qty 0))"},
      {u"'n=' + Qty", "(CONCAT 'n=' Qty)"},
      {u"Code + [Day]", "(CONCAT Code (CAST STRING Day))"},
      {u"Qty + Code", "(CONCAT Qty Code)"},
      {u"LENGTH(Code) + Qty", "(ADD (LENGTH Code) Qty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    TDVEExpression expr(nullptr, nullptr);
    expr.ParseForFilter(&cursor, c.text, false, false);
    // Without this call the tree of Code + [Day] would still lack its CAST when it is dumped.
    expr.GetDataType();  // a concatenation puts its casts in when first asked
    EXPECT_EQ(testing::DumpTree(expr.RootExprNode()), c.tree);
  }
}

TEST_F(ExprFunctionNodes, ClockFunctionsReadTheInstalledClock) {
  // The clock is declared before the scope that installs it. Locals are destroyed in reverse
  // order, so the scope ends while the clock still exists.
  platform::TestClock clock;
  const platform::TDateTime now =
      platform::ComposeDateTime(platform::EncodeDate(2016, 4, 3), platform::EncodeTime(13, 5, 0, 0));
  clock.SetNow(now);
  platform::ScopedClock use(clock);
  TDVEExprNodeDateFunction sysdate(nullptr, doSYSDATE, nullptr, u"");
  EXPECT_EQ(sysdate.GetDataValue().DataType(), bftDateTime);
  // Times are fractions of a day, so the tolerance of 1e-6 is a little under a tenth of a second.
  EXPECT_NEAR(sysdate.GetDataValue().AsTDateTime(), now, 1e-6);
  TDVEExprNodeDateFunction date(nullptr, doCURRENT_DATE, nullptr, u"");
  EXPECT_EQ(date.GetDataValue().DataType(), bftDate);
  // CURRENT_DATE drops the 13:05 of the clock and CURRENT_TIME drops the day, so each is compared
  // with only its own part.
  EXPECT_EQ(date.GetDataValue().AsTDate(), platform::EncodeDate(2016, 4, 3));
  TDVEExprNodeDateFunction time(nullptr, doCURRENT_TIME, nullptr, u"");
  EXPECT_EQ(time.GetDataValue().DataType(), bftTime);
  EXPECT_NEAR(time.GetDataValue().AsTTime(), platform::EncodeTime(13, 5, 0, 0), 1e-6);
  EXPECT_EQ(sysdate.GetDataType(), aftDateTime);
}

}  // namespace
}  // namespace dve

namespace dve {
namespace {

TEST(SQLTypeNames, FirstRowOfTheTableWinsBothWays) {
  struct Case {
    const char16_t* name;
    TDVEAdvancedFieldType type;
  };
  // Names are matched without regard to letter case but otherwise exactly: VAR CHAR with a space
  // is not found. An unknown or empty name gives aftUnknown and raises no error.
  const Case byName[] = {
      {u"varchar", aftString},      {u"VARCHAR2", aftString},         {u"Float", aftDouble},
      {u"GUID", aftChar},           {u"AutoIncWord", aftAutoIncWord}, {u"clob", aftMemo},
      {u"TIMESTAMP", aftTimeStamp}, {u"NOSUCH", aftUnknown},          {u"", aftUnknown},
      {u"VAR CHAR", aftUnknown},
  };
  for (const Case& c : byName) EXPECT_EQ(FindAdvancedTypeBySQLName(c.name), c.type) << platform::Utf16ToUtf8(c.name);
  // Several names can lead to one type, but a type leads back to one name. GUID is found as
  // aftChar above, yet aftChar gives CHAR here, and aftString gives STRING although varchar also
  // leads to it.
  const Case byType[] = {
      {u"FLOAT", aftDouble}, {u"CHAR", aftChar},       {u"STRING", aftString},
      {u"BLOB", aftBlob},    {u"LOGICAL", aftBoolean}, {u"", aftUnknown},
  };
  for (const Case& c : byType) EXPECT_EQ(GetSQLTypeNameOfFieldType(c.type), c.name);
}

}  // namespace
}  // namespace dve

namespace dve {
namespace {

// Mutated function forms: every text parses (and evaluates) or fails with
// an error; nothing crashes, hangs or leaks. Fixed seed, bounded.
TEST(FunctionFormMutations, EveryTextParsesOrFailsWithAnError) {
  DVESetCollationLocale("en_US");
  const char16_t* const corpus[] = {
      u"ISNULL(NULL, 5) + ISNULL(1)",
      u"NULLIF('a', 'b')",
      u"COALESCE(NULL, 'x', 'yz')",
      u"IFNULL(NULL, 2)",
      u"CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'other' END",
      u"CASE WHEN 1 = 1 THEN 10 ELSE 20 END",
      u"COUNT(*) + COUNT(DISTINCT 1) + SUM(1) + AVG(2) + MIN(3) + MAX(4)",
      u"GROUP_CONCAT(DISTINCT DESC 'a', ';') || STDDEV(1, 2)",
      u"ABS(-1) + CEIL(1.5) + FLOOR(1.5) + MOD(7, 3) + POWER(2, 3) + ROUND(1.25, 1)",
      u"RANDOM + RAND(6) + PI + SIGN(-3) + TRUNC(1.5) + HEX(255, 2)",
      u"EXP(1) + LOG(8, 2) + LN(2) + LOG10(100) + COS(0) + ATAN2(1, 1) + SQRT(4) + DEGREES(1)",
      u"POS('b', 'abc') + POSITION('c' IN 'abc') + LENGTH('abc')",
      u"UPPER('a') || LOWER('B') || LTRIM(' a') || RTRIM('a ') || ASCII('A') || CHR(66)",
      u"TRIM(LEADING 'x' FROM 'xxa') || TRIM('  a  ') || TRIM('x' FROM 'xax')",
      u"SUBSTRING('abcdef' FROM 2 FOR 3) || SUBSTRING('abc', 2)",
      u"CONCAT('a', 'b') || REPEAT('ab', 3) || REPLACE('aaa', 'a', 'b')",
      u"TOSTRING(TODATE('03.04.2016', 'DD.MM.YYYY'), 'DD-MON-YYYY HH24:NN')",
      u"DATEADD(MONTH, 1, CURRENT_DATE) > DATEDIFF(DAY, SYSDATE, NOW)",
      u"EXTRACT(YEAR FROM CURRENT_DATE) + YEAR(NOW) + MONTH(NOW) + WEEK(NOW) + ISOWEEK(NOW)",
      u"DAYNAME(NOW) || MONTHNAME(NOW) || DAYOFYEAR(NOW) || QUARTER(CURRENT_TIMESTAMP)",
      u"TOBLOB('AQID', MIME64) = TOBLOB('010203', HEX)",
      u"CAST('12' AS INTEGER) + CAST(1.5, VARCHAR(10)) || CAST(NULL AS DATE)",
      u"LASTAUTOINC(MEMORY db t, id)",
  };
  // Single characters are picked from this text, not whole words, so the letters of the keywords
  // serve only as likely characters to insert.
  const char16_t pieces[] = u"(),'* +-|=;AS FROM IN x 1 0 9 NULL WHEN THEN END";
  std::mt19937 random(20161217);
  int parsed = 0, failed = 0;
  for (const char16_t* text : corpus) {
    for (int round = 0; round < 150; ++round) {
      std::u16string mutated = text;
      // One to three changes are made to each copy, so much of the original form survives and the
      // parser gets past the first token.
      const int steps = 1 + static_cast<int>(random() % 3);
      // An erase can leave the text empty. The test for that must come before each step, since the
      // position is taken modulo the length.
      for (int i = 0; i < steps && !mutated.empty(); ++i) {
        const size_t at = random() % mutated.size();
        switch (random() % 4) {
          case 0:
            mutated.erase(at, 1 + random() % 4);
            break;
          case 1:
            // The size of the array includes the terminating zero, and the subtraction keeps it
            // from being inserted.
            mutated.insert(at, 1, pieces[random() % (std::size(pieces) - 1)]);
            break;
          case 2:
            // A piece of one to six characters is copied out of the text first and inserted
            // afterwards, which repeats names, quotes or parentheses in odd places.
            mutated.insert(at, mutated.substr(random() % mutated.size(), 1 + random() % 6));
            break;
          default:
            // Both positions may be the same, and the step then changes nothing.
            std::swap(mutated[at], mutated[random() % mutated.size()]);
            break;
        }
      }
      try {
        TDVEExpression expr(nullptr, nullptr);
        // There is no cursor, so a mutated word cannot turn into a column; the corpus uses only
        // constants and functions.
        expr.ParseForFilter(nullptr, mutated, false, false);
        expr.Init();
        expr.Accumulate(1);
        expr.GetValue(true);
        // This is reached only if Init, one row and the evaluation have gone through as well, so a
        // text that parses but cannot be evaluated counts as failed.
        ++parsed;
      } catch (const platform::Exception&) {
        ++failed;  // every refusal is an engine or platform error
      }
    }
  }
  // The corpus still parses after some mutations and fails after others.
  EXPECT_GT(parsed, 100);
  EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace dve
