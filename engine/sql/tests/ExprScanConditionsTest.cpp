// The expression object's scan conditions over a real table: the
// comparisons an index serves leave the tree and come back, conjuncts are
// added and join conditions moved in; and the table layer's search driven by
// parsed filters over a temporary table, against the filters' own
// evaluation of every record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/tests/support/TreeDump.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/SearchTables.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::DumpTree;

// Field numbers in the order of the Add calls in SetUp; Insert uses them to place each value in
// the record.
enum { fK, fCode, fQty };

// A temporary table K integer, Code string[10], Qty integer with the
// indexes ByK and ByCode; its cursor lays its fields out like the table.
class ScanConditions : public ::testing::Test {
 protected:
  // The order matters: the table is created first, the cursor takes its fields from it, and only
  // then is the record size known for allocating the buffer.
  void SetUp() override {
    DVESetCollationLocale("en_US");
    TDVEFieldDefs fields;
    Add(fields, u"K", aftInteger, 0);
    Add(fields, u"Code", aftString, 10);
    Add(fields, u"Qty", aftInteger, 0);
    TDVEIndexDefs indexes;
    AddIndex(indexes, u"ByK", u"K");
    AddIndex(indexes, u"ByCode", u"Code");
    be.Create(fields, indexes);
    be.cursor.UseFields(be.Fields());
    current.assign(static_cast<size_t>(be.cursor.RecordBufferSize), 0);
    // The cursor keeps a plain pointer into the vector, so current must not be resized after this.
    be.cursor.CurrentRecordBuffer = current.data();
  }
  static void Add(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
  }
  // Leaves direction and case rule at their defaults. A text comparison can use ByCode only if its
  // own case rule agrees with the index's.
  static void AddIndex(TDVEIndexDefs& defs, const char16_t* name, const char16_t* field) {
    TDVEIndexDef* d = defs.AddCreated();
    d->SetName(name);
    d->SetColumnCount(1);
    d->GetIndexColumn(0).SetFieldName(field);
  }
  // Each call parses a fresh expression whose fields are bound to the table's cursor. Until it is
  // given another buffer, it reads the cursor's current one.
  std::unique_ptr<TDVEExpression> Filter(const std::u16string& text) {
    auto e = std::make_unique<TDVEExpression>(nullptr, nullptr);
    e->ParseForFilter(&be.cursor, text, false, false);
    return e;
  }
  // The definitions the table itself holds, not the list given to Create, so that the IDs compared
  // in the tests are the table's own.
  const TDVEIndexDefs& Indexes() { return be.Table().IndexManager()->IndexDefs(); }
  // The name must exist, as the result of the lookup is used without a check.
  int32_t Index(const char16_t* name) { return Indexes().GetDefByName(name)->ObjectID; }
  // Stores the record and keeps its bytes beside the ID it received, so that a filter can later be
  // evaluated on each row without going through the table's search.
  void Insert(int32_t k, const char* code, int32_t qty) {
    std::vector<uint8_t> r = be.NewRow();
    SetRecordBufferFieldData(fK, be.Fields(), &k, r.data());
    SetRecordBufferFieldData(fCode, be.Fields(), code, r.data());
    SetRecordBufferFieldData(fQty, be.Fields(), &qty, r.data());
    rows.push_back({be.Insert(r), r});
  }

  testing::TemporaryBackEnd be;
  std::vector<uint8_t> current;
  // In order of insertion; the search test builds its expected list from this order.
  std::vector<std::pair<TDVERecordID, std::vector<uint8_t>>> rows;
};

TEST_F(ScanConditions, AnIndexedEqualityLeavesTheExpressionEmptyAndComesBack) {
  auto e = Filter(u"K = 5");
  TDVEScanSearchConditionArray conditions;
  TDVEExtractedConditionsInfo info;
  // The comparison is the whole tree, so taking it out leaves no root. info keeps the node and
  // where it came from; without it the filter could not be restored.
  e->ExtractIndexScanConditions(&Indexes(), conditions, info);
  EXPECT_TRUE(e->IsEmpty());
  ASSERT_EQ(conditions.Count(), 1);
  EXPECT_EQ(conditions.Items[0]->Condition, scEqual);
  EXPECT_EQ(conditions.Items[0]->IndexID, Index(u"ByK"));
  ASSERT_EQ(info.size(), 1u);
  TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
  EXPECT_EQ(DumpTree(e->RootExprNode()), "(EQ K 5)");
}

TEST_F(ScanConditions, OnlyConjunctsAnIndexServesLeave) {
  // Qty has no index. The OR stays although both its sides name K, because only direct conjuncts
  // may be taken: dropping one side of an OR would lose rows.
  auto e = Filter(u"K > 5 AND Qty = 3 AND Code = 'x' AND (K = 1 OR K = 2)");
  TDVEScanSearchConditionArray conditions;
  TDVEExtractedConditionsInfo info;
  e->ExtractIndexScanConditions(&Indexes(), conditions, info);
  EXPECT_EQ(DumpTree(e->RootExprNode()), "(AND (EQ Qty 3) (OR (EQ K 1) (EQ K 2)))");
  ASSERT_EQ(conditions.Count(), 2);
  EXPECT_EQ(conditions.Items[0]->IndexID, Index(u"ByK"));
  EXPECT_EQ(conditions.Items[0]->Condition, scGreater);
  EXPECT_EQ(conditions.Items[1]->IndexID, Index(u"ByCode"));
  // Returned comparisons are appended at the end and do not regain their old places. The meaning
  // of the AND is unchanged, but its order of evaluation is not.
  TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
  EXPECT_EQ(DumpTree(e->RootExprNode()), "(AND (EQ Qty 3) (OR (EQ K 1) (EQ K 2)) (GT K 5) (EQ Code 'x'))");
  // Every conjunct taken: the AND goes too, and the comparisons come back
  // under a new one.
  auto both = Filter(u"K > 5 AND K < 9");
  both->ExtractIndexScanConditions(&Indexes(), conditions, info);
  EXPECT_TRUE(both->IsEmpty());
  TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
  EXPECT_EQ(DumpTree(both->RootExprNode()), "(AND (GT K 5) (LT K 9))");
}

TEST_F(ScanConditions, ATextTooLongForItsColumnCanNeverBeEqual) {
  EXPECT_TRUE(Filter(u"Code = 'ABCDEFGHIJK'")->IsIncompatible());
  EXPECT_FALSE(Filter(u"Code = 'ABCDEFGHIJ'")->IsIncompatible());
  // One conjunct that can never hold makes the whole AND impossible, whatever K is.
  EXPECT_TRUE(Filter(u"K = 1 AND Code = 'ABCDEFGHIJK'")->IsIncompatible());
}

TEST_F(ScanConditions, AddedNodesAndJoinConditionsGatherUnderOneAnd) {
  TDVEExpression e(nullptr, nullptr);
  // AddNode takes over the raw pointer. The node has to be released from its parsed expression
  // first, because that temporary is destroyed at the end of the statement.
  e.AddNode(Filter(u"K = 1")->ReleaseRootExprNode().release());
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(EQ K 1)");
  e.AddNode(Filter(u"Qty > 2")->ReleaseRootExprNode().release());
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ K 1) (GT Qty 2))");
  // An AND already at the root takes the new node as a further child, so the tree stays flat
  // instead of nesting a second AND.
  e.AddNode(Filter(u"Qty < 9")->ReleaseRootExprNode().release());
  EXPECT_EQ(e.RootExprNode()->ChildrenCount(), 3);

  EXPECT_DVE_ERROR(e.AddJoinCondition(nullptr), 12168, "Nil pointer occured - Native error: 12168");
  TDVEExpression empty(nullptr, nullptr);
  // An expression without conditions adds nothing, whereas a null pointer is an error.
  e.AddJoinCondition(&empty);
  EXPECT_EQ(e.RootExprNode()->ChildrenCount(), 3);
  auto join = Filter(u"Code = 'x'");
  // The condition is moved and not copied: the source is empty afterwards, and the target has one
  // child more.
  e.AddJoinCondition(join.get());
  EXPECT_TRUE(join->IsEmpty());
  EXPECT_EQ(e.RootExprNode()->ChildrenCount(), 4);
  TDVEExpression single(nullptr, nullptr);
  auto first = Filter(u"K = 2");
  // With no root yet the condition becomes the root itself; an AND appears only with the second
  // one.
  single.AddJoinCondition(first.get());
  EXPECT_EQ(DumpTree(single.RootExprNode()), "(EQ K 2)");
  auto second = Filter(u"K = 3");
  single.AddJoinCondition(second.get());
  EXPECT_EQ(DumpTree(single.RootExprNode()), "(AND (EQ K 2) (EQ K 3))");
}

// Parsed filters through the table's search: the records found are those
// the filter itself accepts, and the filter is whole again afterwards.
TEST_F(ScanConditions, SearchesWithParsedFiltersFindWhatTheFiltersAccept) {
  // "b" and "B" differ only in case, so an index and a filter that disagreed on case would find
  // different rows.
  const char* codes[] = {"a", "b", "B", "c", "ab"};
  // K repeats after 17 rows and Code after 5, so equal keys come with different codes. K = 5, for
  // example, occurs at i = 5, 22 and 39 with "a", "B" and "ab".
  for (int32_t i = 0; i < 40; ++i) Insert(i % 17, codes[i % 5], i);
  TDVETableData& table = be.Table();
  for (const char16_t* text :
       {u"K >= 10 AND K < 14", u"K = 5 AND K = 6", u"Code = 'b' AND K > 3", u"K < 5 OR K > 15", u"Code = 'ABCDEFGHIJK'",
        u"Qty > 30 AND K <= 8", u"K = 4", u"Code >= 'b' AND Qty < 20"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    // Each filter runs with no index active and with each of the two, since the cursor's order
    // must not change which records are found.
    for (int32_t cursorIndex : {-1, Index(u"ByK"), Index(u"ByCode")}) {
      SCOPED_TRACE(cursorIndex);
      be.cursor.IndexID = cursorIndex;
      auto filter = Filter(text);
      std::vector<TDVERecordID> expected;
      std::vector<uint8_t> row(current.size(), 0);
      for (const auto& [id, stored] : rows) {
        std::copy(stored.begin(), stored.end(), row.begin());
        // The filter judges the copied row directly, which gives a result independent of any
        // index. For K >= 10 AND K < 14 these are the rows 10 to 13 and 27 to 30.
        filter->AssignCursorBuffer(row.data());
        if (filter->GetResult()) expected.push_back(id);
      }
      // Back to the cursor's buffer before searching; otherwise the filter would go on judging the
      // last row copied.
      filter->AssignCursorBuffer(be.cursor.CurrentRecordBuffer);
      const std::string before = DumpTree(filter->RootExprNode());
      TDVERecordBitmap bitmap(&table);
      table.FindRecord(be.cursor, filter.get(), nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
      std::vector<TDVERecordID> found;
      for (int32_t i = 0; i < bitmap.VisibleRecords().ItemCount; ++i) found.push_back(bitmap.VisibleRecords().Items[i]);
      // Index order may differ from record order, so the result is sorted by ID. The expected list
      // is not, which relies on IDs growing with insertion.
      std::sort(found.begin(), found.end(),
                [&](const auto& a, const auto& b) { return table.CompareRecordID(a, b) < 0; });
      EXPECT_EQ(found, expected);
      // Only the length is compared, because comparisons that were taken out come back at the end
      // of the AND and the text may differ in order.
      EXPECT_EQ(DumpTree(filter->RootExprNode()).size(), before.size()) << "the comparisons went back";
      TDVERecordID first;
      // Searches again with the same filter, this time for a single record, which also needs the
      // comparisons to be back in the tree.
      const bool ok = table.FindRecord(be.cursor, filter.get(), nullptr, {.ResultRecordID = &first});
      EXPECT_EQ(ok, !expected.empty());
    }
  }
  be.cursor.IndexID = -1;
}

}  // namespace
}  // namespace dve
