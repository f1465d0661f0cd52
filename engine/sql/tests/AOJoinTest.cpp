// The join operator over tables of the engine's memory database: inner,
// outer, full and cross joins, NATURAL resolution, where an index is asked
// for and which side is scanned, NULL keys, and the ON parts that decide
// matches of an outer join.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DVETable.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorTables.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::ColumnDef;
using testing::Columns;
using testing::Condition;
using testing::IndexDef;
using testing::MemoryTable;
using testing::Read;
using testing::Rows;
using Lines = std::vector<std::string>;

const std::vector<ColumnDef> kIdName = {{u"ID", platform::ftInteger}, {u"NAME", platform::ftString, 10}};

// All columns of the join, materialised as the root.
void RunAll(TDVEAO& ao) {
  std::vector<TDVESelectListItem> all;
  ao.SetResultFields(all, false);
  ao.Execute(true);
}

class Join : public ::testing::Test {
 protected:
  void SetUp() override { DVESetCollationLocale("en_US"); }
};

// A join of two table reads on one pair of columns.
std::unique_ptr<TDVEAOJoin> JoinOn(const MemoryTable& a, const MemoryTable& b, TDVEJoinType type,
                                   const char16_t* columnA, const char16_t* columnB) {
  auto l1 = Columns({{u"A", columnA}});
  auto l2 = Columns({{u"B", columnB}});
  return std::make_unique<TDVEAOJoin>(nullptr, nullptr, Read(a, u"A"), Read(b, u"B"), type, false, false, l1.get(),
                                      l2.get());
}

TEST_F(Join, InnerJoinWithAnEmptyFilterTableGivesNoRowWithoutScanning) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}, {u"3", u"z"}});
  // The empty side has the only usable index: it is the filter table.
  MemoryTable b(u"B", kIdName, {}, {{u"BY_ID", u"ID"}});
  auto join = JoinOn(a, b, ajtInner, u"ID", u"ID");
  // Kept children show where the scan stopped.
  join->SetParametrized(true);
  RunAll(*join);
  EXPECT_TRUE(join->ScanLeft());
  EXPECT_EQ(Rows(*join), Lines{});
  TDVEDataSet* scanned = join->LeftAO()->ResultDataset();
  ASSERT_NE(scanned, nullptr);
  EXPECT_FALSE(scanned->Eof());
  EXPECT_EQ(scanned->RecNo(), 1);
}

TEST_F(Join, LeftOuterJoinWithoutAMatchGivesTheRightColumnsNull) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}});
  MemoryTable b(u"B", kIdName, {{u"1", u"p"}});
  auto join = JoinOn(a, b, ajtLeftOuter, u"ID", u"ID");
  RunAll(*join);
  EXPECT_EQ(Rows(*join), (Lines{"1|x|1|p", "2|y|NULL|NULL"}));
}

TEST_F(Join, FullOuterJoinWithAnEmptyScannedSideGivesEveryOtherRowOnce) {
  MemoryTable a(u"A", kIdName, {});
  MemoryTable b(u"B", kIdName, {{u"1", u"p"}, {u"2", u"q"}}, {{u"BY_ID", u"ID"}});
  auto join = JoinOn(a, b, ajtFullOuter, u"ID", u"ID");
  RunAll(*join);
  EXPECT_TRUE(join->ScanLeft());
  EXPECT_EQ(Rows(*join), (Lines{"NULL|NULL|1|p", "NULL|NULL|2|q"}));
}

TEST_F(Join, FullOuterJoinDoesNotRepeatARowThatMatchedSeveralTimes) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"1", u"y"}, {u"2", u"z"}});
  MemoryTable b(u"B", kIdName, {{u"1", u"p"}, {u"3", u"q"}}, {{u"BY_ID", u"ID"}});
  auto join = JoinOn(a, b, ajtFullOuter, u"ID", u"ID");
  RunAll(*join);
  EXPECT_EQ(Rows(*join), (Lines{"1|x|1|p", "1|y|1|p", "2|z|NULL|NULL", "NULL|NULL|3|q"}));
}

TEST_F(Join, CrossJoinPairsEveryRowAndAnEmptySideGivesNone) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}});
  MemoryTable b(u"B", kIdName, {{u"7", u"p"}, {u"8", u"q"}});
  MemoryTable empty(u"E", kIdName, {});
  TDVEAOJoin cross(nullptr, nullptr, Read(a, u"A"), Read(b, u"B"), ajtCross, false, false, nullptr, nullptr);
  RunAll(cross);
  EXPECT_EQ(Rows(cross), (Lines{"1|x|7|p", "1|x|8|q", "2|y|7|p", "2|y|8|q"}));
  TDVEAOJoin none(nullptr, nullptr, Read(a, u"A"), Read(empty, u"B"), ajtCross, false, false, nullptr, nullptr);
  RunAll(none);
  EXPECT_EQ(Rows(none), Lines{});
}

TEST_F(Join, ANaturalJoinColumnResolvesToTheLeftColumnAlone) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}});
  MemoryTable b(u"B", {{u"ID", platform::ftInteger}, {u"TOWN", platform::ftString, 10}}, {{u"2", u"Bern"}});
  TDVEAOJoin join(nullptr, nullptr, Read(a, u"A"), Read(b, u"B"), ajtInner, true, false, nullptr, nullptr);
  ASSERT_EQ(join.Fields1(), std::vector<int32_t>{0});
  ASSERT_EQ(join.Fields2(), std::vector<int32_t>{2});
  TDVEIntegerArray matches(0, 10, 100);
  EXPECT_EQ(join.FieldExists(u"ID", u"", false, &matches, false), 1);
  ASSERT_EQ(matches.ItemCount, 1);
  EXPECT_EQ(matches.Items[0], 0);
  std::vector<TDVESelectListItem> list(2);
  list[0].FieldName = u"ID";
  list[1].FieldName = u"TOWN";
  join.SetResultFields(list, false);
  join.Execute(true);
  EXPECT_EQ(Rows(join), Lines{"2|Bern"});
}

// A column name both sides have: a USING list names each side's own, an ON
// condition's unqualified name takes the left table's.
TEST_F(Join, AJoinColumnBothSidesHaveIsResolvedPerSide) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}});
  MemoryTable b(u"B", kIdName, {{u"2", u"q"}, {u"3", u"r"}});
  struct Case {
    bool Using;
    const char16_t* RightTable;
  } cases[] = {{true, u""}, {false, u"B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Using);
    auto l1 = Columns({{u"", u"ID"}});
    auto l2 = Columns({{c.RightTable, u"ID"}});
    TDVEAOJoin join(nullptr, nullptr, Read(a, u"A"), Read(b, u"B"), ajtInner, false, c.Using, l1.get(), l2.get());
    EXPECT_EQ(join.Fields1(), std::vector<int32_t>{0});
    EXPECT_EQ(join.Fields2(), std::vector<int32_t>{2});
    RunAll(join);
    EXPECT_EQ(Rows(join), Lines{"2|y|2|q"});
  }
}

// TOP ends the fill while the filter table still holds the join filter; it
// comes back before the children go.
TEST_F(Join, TopStopsTheScanAndTheJoinFilterComesBackBeforeTheChildrenGo) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"1", u"y"}, {u"2", u"z"}});
  MemoryTable b(u"B", kIdName, {{u"1", u"p"}, {u"1", u"q"}}, {{u"BY_ID", u"ID"}});
  auto join = JoinOn(a, b, ajtInner, u"ID", u"ID");
  join->SetTopRowCount(-1, 1);
  RunAll(*join);
  EXPECT_EQ(Rows(*join).size(), 1u);
  EXPECT_EQ(join->LeftAO(), nullptr);
}

// (A JOIN B ON A.ID = B.ID) JOIN C ON B.ID = C.ID: the inner join's result
// names B's ID "B_ID"; the outer join finds it under that name.
TEST_F(Join, AJoinOverAJoinFindsTheRenamedColumn) {
  struct Case {
    TDVEJoinType Type;
    Lines Expected;
  } cases[] = {
      {ajtInner, {"3|a3|3|b3|3|c3"}},
      {ajtLeftOuter, {"1|a1|NULL|NULL|NULL|NULL", "2|a2|2|b2|NULL|NULL", "3|a3|3|b3|3|c3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Type));
    MemoryTable a(u"A", kIdName, {{u"1", u"a1"}, {u"2", u"a2"}, {u"3", u"a3"}});
    MemoryTable b(u"B", kIdName, {{u"2", u"b2"}, {u"3", u"b3"}, {u"4", u"b4"}});
    MemoryTable t(u"C", kIdName, {{u"3", u"c3"}, {u"4", u"c4"}});
    auto inner = JoinOn(a, b, c.Type, u"ID", u"ID");
    auto l1 = Columns({{u"B", u"ID"}});
    auto l2 = Columns({{u"C", u"ID"}});
    TDVEAOJoin outer(nullptr, nullptr, std::move(inner), Read(t, u"C"), c.Type, false, false, l1.get(), l2.get());
    RunAll(outer);
    EXPECT_EQ(Rows(outer), c.Expected);
  }
}

TEST_F(Join, ConstructionChecksTheJoinColumns) {
  MemoryTable a(u"A", kIdName, {});
  MemoryTable b(u"B", kIdName, {});
  struct Case {
    std::vector<std::pair<const char16_t*, const char16_t*>> Left, Right;
    int32_t Code;
  } cases[] = {
      {{{u"A", u"ID"}}, {}, 10330},
      {{{u"A", u"NOPE"}}, {{u"B", u"ID"}}, 10331},
      {{{u"A", u"ID"}}, {{u"B", u"NOPE"}}, 10332},
      {{}, {}, 10333},
      {{{u"A", u"ID"}}, {{u"A", u"NAME"}}, 10334},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    auto l1 = std::make_unique<TDVEFields>();
    auto l2 = std::make_unique<TDVEFields>();
    for (auto [list, names] : {std::pair{l1.get(), &c.Left}, std::pair{l2.get(), &c.Right}}) {
      for (auto [table, field] : *names) {
        TDVESelectListItem item;
        item.TableName = table;
        item.FieldName = field;
        list->Append(item);
      }
    }
    EXPECT_DVE_ERROR(
        TDVEAOJoin(nullptr, nullptr, Read(a, u"A"), Read(b, u"B"), ajtInner, false, false, l1.get(), l2.get()), c.Code);
  }
}

// The join compares texts case-sensitively, so an index that ignores case
// cannot serve it: the other side is ordered and filtered instead.
TEST_F(Join, ACaseInsensitiveIndexIsNoUsableIndexForATextColumn) {
  struct Case {
    platform::TIndexOptions Options;
    bool ScanLeft;
  } cases[] = {{platform::ixCaseInsensitive, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ScanLeft);
    MemoryTable a(u"A", kIdName, {{u"1", u"abc"}, {u"2", u"Abd"}});
    MemoryTable b(u"B", kIdName, {{u"3", u"ABC"}, {u"4", u"abc"}}, {{u"BY_NAME", u"NAME", c.Options}});
    auto join = JoinOn(a, b, ajtInner, u"NAME", u"NAME");
    RunAll(*join);
    EXPECT_EQ(join->ScanLeft(), c.ScanLeft);
    EXPECT_EQ(Rows(*join), Lines{"1|abc|4|abc"});
  }
}

// Two join columns: the index serves X, the filter compares K row by row.
TEST_F(Join, NullKeysNeverMatch) {
  const std::vector<ColumnDef> columns = {
      {u"ID", platform::ftInteger}, {u"X", platform::ftInteger}, {u"K", platform::ftString, 10}};
  const Lines inner = {"2|1|k|2|1|k"};
  const Lines outer = {"1|1|NULL|NULL|NULL|NULL", "2|1|k|2|1|k"};
  struct Case {
    bool CaseInsensitive;
    bool Indexed;
    TDVEJoinType Type;
    const Lines& Expected;
  } cases[] = {
      {false, false, ajtInner, inner},     {true, false, ajtInner, inner},     {false, true, ajtInner, inner},
      {true, true, ajtInner, inner},       {false, true, ajtLeftOuter, outer}, {true, true, ajtLeftOuter, outer},
      {false, false, ajtLeftOuter, outer}, {true, false, ajtLeftOuter, outer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.CaseInsensitive << c.Indexed << int(c.Type));
    MemoryTable a(u"A", columns, {{u"1", u"1", std::nullopt}, {u"2", u"1", u"k"}});
    std::vector<IndexDef> indexes;
    if (c.Indexed) indexes.push_back({u"BY_X", u"X"});
    MemoryTable b(u"B", columns, {{u"1", u"1", std::nullopt}, {u"2", u"1", u"k"}}, indexes);
    auto l1 = Columns({{u"A", u"X"}, {u"A", u"K"}});
    auto l2 = Columns({{u"B", u"X"}, {u"B", u"K"}});
    TDVEAOJoin join(nullptr, nullptr, Read(a, u"A"), Read(b, u"B"), c.Type, false, false, l1.get(), l2.get());
    join.SetCaseInsensitive(c.CaseInsensitive);
    RunAll(join);
    EXPECT_EQ(Rows(join), c.Expected);
  }
}

const std::vector<ColumnDef> kLeftLimit = {{u"ID", platform::ftInteger}, {u"LIM", platform::ftInteger}};
const std::vector<ColumnDef> kRightValue = {{u"AID", platform::ftInteger}, {u"V", platform::ftInteger}};

// ON A.ID = B.AID AND <rest>: the rest decides which candidates match.
TEST_F(Join, TheRestOfAnOuterJoinsOnConditionDecidesMatches) {
  struct Case {
    TDVEJoinType Type;
    const char16_t* Rest;
    Lines Expected;
  } cases[] = {
      // A condition on the preserved side keeps every preserved row.
      {ajtLeftOuter, u"A.LIM = 5", {"1|5|1|3", "1|5|1|7", "2|5|2|1", "3|0|NULL|NULL"}},
      {ajtLeftOuter, u"B.V > A.LIM", {"1|5|1|7", "2|5|NULL|NULL", "3|0|NULL|NULL"}},
      {ajtRightOuter, u"B.V > A.LIM", {"1|5|1|7", "NULL|NULL|1|3", "NULL|NULL|2|1"}},
      // The rest phase gives the right rows whose candidates all failed.
      {ajtFullOuter, u"B.V > A.LIM", {"1|5|1|7", "2|5|NULL|NULL", "3|0|NULL|NULL", "NULL|NULL|1|3", "NULL|NULL|2|1"}},
      {ajtInner, u"B.V > A.LIM", {"1|5|1|7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.Rest));
    MemoryTable a(u"A", kLeftLimit, {{u"1", u"5"}, {u"2", u"5"}, {u"3", u"0"}});
    MemoryTable b(u"B", kRightValue, {{u"1", u"3"}, {u"1", u"7"}, {u"2", u"1"}});
    auto join = JoinOn(a, b, c.Type, u"ID", u"AID");
    join->AddMatchCondition(Condition(c.Rest));
    RunAll(*join);
    EXPECT_EQ(Rows(*join), c.Expected);
  }
}

// With an index on both sides the cheaper side is scanned: its rows, five
// times over for a disk table with variable-length texts.
TEST_F(Join, TheCheaperSideIsScannedAndADiskTableWithTextsCostsFiveTimesItsRows) {
  testing::OperatorRig rig;
  std::vector<testing::RigRow> three, ten;
  for (int32_t i = 1; i <= 3; ++i) three.push_back({platform::Variant(i), platform::Variant(u"a")});
  for (int32_t i = 1; i <= 10; ++i) ten.push_back({platform::Variant(i), platform::Variant(u"b")});
  const std::vector<testing::RigColumn> columns = {{u"ID", aftInteger}, {u"NAME", aftString, 10}};
  for (bool disk : {false, true}) {
    SCOPED_TRACE(disk);
    const std::u16string small = rig.MakeTable(disk, u"SMALL", columns, three, {{u"BY_ID", u"ID"}});
    const std::u16string large = rig.MakeTable(false, u"LARGE", columns, ten, {{u"BY_ID", u"ID"}});
    auto l1 = Columns({{u"A", u"ID"}});
    auto l2 = Columns({{u"B", u"ID"}});
    TDVEAOJoin join(nullptr, nullptr, rig.TableOperator(disk, small, u"A"), rig.TableOperator(false, large, u"B"),
                    ajtInner, false, false, l1.get(), l2.get());
    RunAll(join);
    EXPECT_EQ(join.ScanLeft(), !disk);
    EXPECT_EQ(Rows(join), (Lines{"1|a|1|b", "2|a|2|b", "3|a|3|b"}));
  }
}

// The ON condition as a query hands it over: the equality becomes the join
// columns, the rest is pushed down the tree.
TEST_F(Join, ALeftOuterJoinKeepsEveryLeftRowWhateverItsOnConditionSaysOfThem) {
  MemoryTable a(u"A", kLeftLimit, {{u"1", u"5"}, {u"2", u"5"}, {u"3", u"0"}});
  MemoryTable b(u"B", kRightValue, {{u"1", u"3"}, {u"1", u"7"}, {u"2", u"1"}});
  auto left = Read(a, u"A");
  auto right = Read(b, u"B");
  auto on = Condition(u"A.ID = B.AID AND A.LIM = 5 AND B.V > 2");
  TDVEFields l1, l2;
  ASSERT_EQ(on->ExtractJoinConditions(left.get(), right.get(), l1, l2), 1);
  TDVEAOJoin join(nullptr, nullptr, std::move(left), std::move(right), ajtLeftOuter, false, false, &l1, &l2);
  on->ApplyFilterParts(&join, fcOn, false, true);
  EXPECT_EQ(join.FilterExpr(), nullptr);
  RunAll(join);
  EXPECT_EQ(Rows(join), (Lines{"1|5|1|3", "1|5|1|7", "2|5|NULL|NULL", "3|0|NULL|NULL"}));
}

}  // namespace
}  // namespace dve
