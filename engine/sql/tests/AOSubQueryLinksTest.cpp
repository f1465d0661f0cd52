// Correlated sub-query trees over tables of the engine's memory database:
// their outer columns bound by the outer operator, read through its
// expression columns, and the tree materialised again for each outer row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVESQLParams.h"

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorTables.h"

namespace dve {
namespace {

using testing::Condition;
using testing::MemoryTable;
using testing::Read;
using testing::Rows;
using Lines = std::vector<std::string>;

const std::vector<testing::ColumnDef> kIdName = {{u"ID", platform::ftInteger}, {u"NAME", platform::ftString, 10}};
// The tests compare AID with a value of the outer row, so several rows with the same AID give that
// outer row several results.
const std::vector<testing::ColumnDef> kParent = {{u"AID", platform::ftInteger}, {u"V", platform::ftInteger}};

class SubQueryLinks : public ::testing::Test {
 protected:
  void SetUp() override { DVESetCollationLocale("en_US"); }

  // Runs the sub-query once for the outer operator's current row.
  static Lines RunFor(TDVEAO& sub) {
    // The outer row's values have to be in place before the run, because the filters compare with
    // them. Moving the outer operator alone would leave the previous row's values there.
    sub.SetExternalFieldValues();
    // The first run has no result yet and simply executes. From the second run on a result exists,
    // and the restart request makes Execute build it again for the new outer row.
    if (sub.IsMaterialized()) sub.SetRestartMaterialization(true);
    sub.Execute(true);
    return Rows(sub);
  }
};

TEST_F(SubQueryLinks, AnOuterColumnTheOuterTableLacksIsRefused) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}});
  MemoryTable b(u"B", kParent, {{u"1", u"3"}});
  auto sub = Read(b, u"B");
  sub->SetFilter(Condition(u"B.AID = A.NOPE"));
  sub->SetupSubQuery();
  // NOPE is no column of B, so the search counts it as an outer column. Whether the outer table
  // has it is checked only when the nodes are assigned, which is where the error is expected.
  ASSERT_TRUE(sub->FindExternalFieldNodes());
  auto outer = Read(a, u"A");
  EXPECT_DVE_ERROR(outer->AssignExternalFieldNodes(sub.get()), 12432,
                   "Cannot find field NOPE in table A - Native error: 12432");
}

TEST_F(SubQueryLinks, AnOuterExpressionColumnIsReadThroughTheOuterOperator) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}});
  MemoryTable b(u"B", kParent, {{u"10", u"1"}, {u"20", u"2"}, {u"20", u"3"}});
  auto outer = Read(a, u"A");
  std::vector<TDVESelectListItem> list(1);
  list[0].IsExpression = true;
  // The select list item takes a raw pointer, so the unique_ptr has to give the expression up
  // here; otherwise it would be destroyed at the end of the statement.
  list[0].ValueExpr = testing::ValueExpression(u"A.ID * 10").release();
  list[0].Pseudonym = u"X";
  outer->SetResultFields(list, false);

  auto sub = Read(b, u"B");
  std::vector<TDVESelectListItem> all;
  sub->SetResultFields(all, false);
  sub->SetFilter(Condition(u"B.AID = X"));
  sub->SetupSubQuery();
  ASSERT_TRUE(sub->FindExternalFieldNodes());
  // X is no field of A's table: bound to its cursor it would fail (12433).
  outer->AssignExternalFieldNodes(sub.get());
  std::vector<Lines> seen;
  for (outer->First(); !outer->Eof(); outer->Next()) seen.push_back(RunFor(*sub));
  // X is 10 for the first outer row and matches one row of B; for the second it is 20 and matches
  // two.
  EXPECT_EQ(seen, (std::vector<Lines>{{"10|1"}, {"20|2", "20|3"}}));
}

TEST_F(SubQueryLinks, TheTreeRunsAgainForEachOuterRowWithItsChildrenKept) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}, {u"3", u"z"}});
  MemoryTable b(u"B", kParent, {{u"1", u"10"}, {u"2", u"20"}, {u"2", u"21"}});
  MemoryTable c(u"C", kIdName, {{u"10", u"p"}, {u"20", u"q"}, {u"21", u"r"}});
  auto left = Read(b, u"B");
  // The outer reference sits in the join's left child, not in the join itself, so finding and
  // assigning the nodes through the join has to reach down the tree.
  left->SetFilter(Condition(u"B.AID = A.ID"));
  auto l1 = testing::Columns({{u"B", u"V"}});
  auto l2 = testing::Columns({{u"C", u"ID"}});
  TDVEAOJoin sub(nullptr, nullptr, std::move(left), Read(c, u"C"), ajtInner, false, false, l1.get(), l2.get());
  std::vector<TDVESelectListItem> all;
  sub.SetResultFields(all, false);
  sub.SetupSubQuery();
  ASSERT_TRUE(sub.FindExternalFieldNodes());
  auto outer = Read(a, u"A");
  outer->AssignExternalFieldNodes(&sub);

  // Taken before the first run. Comparing it after each run shows that the join still has the same
  // child object, neither released nor rebuilt.
  TDVEAO* kept = sub.LeftAO();
  std::vector<Lines> seen;
  for (outer->First(); !outer->Eof(); outer->Next()) {
    seen.push_back(RunFor(sub));
    EXPECT_EQ(sub.LeftAO(), kept);
  }
  // For A.ID = 2 the filter leaves V = 20 and 21, which join with q and r. A.ID = 3 has no row in
  // B, so its run gives an empty result and not the rows of the run before.
  EXPECT_EQ(seen, (std::vector<Lines>{{"1|10|10|p"}, {"2|20|20|q", "2|21|21|r"}, {}}));
}

// The walk over a tree's expressions reaches the filter of every operator,
// whatever filters lie above or beside it.
TEST_F(SubQueryLinks, TheExpressionWalkReachesEveryFilterOfTheTree) {
  MemoryTable a(u"A", kIdName, {});
  MemoryTable b(u"B", kParent, {});
  MemoryTable c(u"C", kIdName, {});
  auto ta = Read(a, u"A");
  auto tb = Read(b, u"B");
  auto tc = Read(c, u"C");
  // The operators are moved into the joins below, so their addresses are taken now to compare the
  // owners with later.
  TDVEAO* readA = ta.get();
  TDVEAO* readC = tc.get();
  readA->SetFilter(Condition(u"A.ID = 1"));
  readC->SetFilter(Condition(u"C.ID = 2"));
  auto l1 = testing::Columns({{u"A", u"ID"}});
  auto l2 = testing::Columns({{u"B", u"AID"}});
  auto inner = std::make_unique<TDVEAOJoin>(nullptr, nullptr, std::move(ta), std::move(tb), ajtInner, false, false,
                                            l1.get(), l2.get());
  auto r1 = testing::Columns({{u"A", u"ID"}});
  auto r2 = testing::Columns({{u"C", u"ID"}});
  TDVEAOJoin root(nullptr, nullptr, std::move(inner), std::move(tc), ajtInner, false, false, r1.get(), r2.get());
  root.SetFilter(Condition(u"A.ID > B.V"));
  std::vector<TDVEAO*> owners;
  // The walk keeps its place in this variable between calls, so it starts at 0 and is not touched
  // inside the loop.
  int32_t position = 0;
  TDVEAO* owner = nullptr;
  while (root.GetNextExpression(position, false, owner)) owners.push_back(owner);
  // The root's own filter comes first, then the left branch, then the right. The inner join and
  // the read of B have no filter and do not appear.
  EXPECT_EQ(owners, (std::vector<TDVEAO*>{&root, readA, readC}));
  EXPECT_EQ(root.GetFirstResultFieldNo(), -1);
  EXPECT_EQ(root.GetFirstResultDatasetFieldNo(), -1);
}

TEST_F(SubQueryLinks, MoveParamNodesGathersEachParameterOfTheTreeOnce) {
  MemoryTable a(u"A", kIdName, {{u"1", u"x"}, {u"2", u"y"}});
  MemoryTable b(u"B", kIdName, {{u"2", u"q"}});
  // The lexers and expressions get a pointer to this list. Declared before the operators, it is
  // destroyed after them.
  TDVESQLParams params;
  TDVESQLParam* p = params.AddCreated();
  p->SetName(u"P");
  p->SetAsInteger(0);
  auto parsed = [&](const std::u16string& text) {
    TDVELexer lexer(text, &params);
    EXPECT_TRUE(lexer.GetNextCommand());
    auto e = std::make_unique<TDVEExpression>(nullptr, &params);
    e->ParseForBooleanExpression(lexer);
    return e;
  };
  auto left = Read(a, u"A");
  left->SetFilter(parsed(u"A.ID > :P"));
  auto l1 = testing::Columns({{u"A", u"ID"}});
  auto l2 = testing::Columns({{u"B", u"ID"}});
  TDVEAOJoin join(nullptr, nullptr, std::move(left), Read(b, u"B"), ajtInner, false, false, l1.get(), l2.get());
  join.SetFilter(parsed(u"B.ID < :P + 5"));
  std::vector<TDVESelectListItem> all;
  join.SetResultFields(all, false);
  join.Execute(true);
  EXPECT_TRUE(join.Parametrized());
  std::vector<TDVEExprNode*> nodes;
  join.MoveParamNodes(nodes);
  // P is named once in the left table's filter and once in the join's, which makes two nodes for
  // one parameter.
  EXPECT_EQ(nodes.size(), 2u);
  // The nodes are moved, not copied, so neither the join nor its child still has a list. The child
  // can be asked after the run because a parametrized join keeps its children.
  EXPECT_EQ(join.ParamNodes(), nullptr);
  EXPECT_EQ(join.LeftAO()->ParamNodes(), nullptr);
}

// Names are found by their checksums; two tables whose names share one are
// still two tables.
TEST_F(SubQueryLinks, AnOuterColumnIsBoundOnlyToACursorOfItsTable) {
  // Found by a random search over names of nine letters.
  const std::u16string first = u"TGIBPXCLD";
  const std::u16string second = u"TWVFJHOAR";
  // Without equal checksums the test would pass without trying the case it is meant for, so this
  // is checked first.
  ASSERT_EQ(DVECalcWideStringCRC(first, true), DVECalcWideStringCRC(second, true));
  MemoryTable other(first, kIdName, {{u"1", u"x"}}, {});
  MemoryTable outer(second, kIdName, {{u"1", u"x"}}, {});
  MemoryTable b(u"B", kParent, {{u"1", u"3"}});
  TDVECursor* otherCursor = other.Component().Handle();
  TDVECursor* outerCursor = outer.Component().Handle();
  ASSERT_EQ(otherCursor->Session, outerCursor->Session);
  auto sub = Read(b, u"B", outerCursor->Session);
  sub->SetFilter(Condition(u"B.AID = " + second + u".ID"));
  sub->SetupSubQuery();
  ASSERT_TRUE(sub->FindExternalFieldNodes());
  TDVEExprNode* node = sub->ExternalFieldNodes()->FieldNodes.at(0).get();
  // The checksums agree but the table names differ, so the node must stay unbound and open to a
  // later cursor.
  sub->SetExternalFieldNodesCursor(otherCursor);
  EXPECT_FALSE(node->DoNotReassign());
  sub->SetExternalFieldNodesCursor(outerCursor);
  EXPECT_TRUE(node->DoNotReassign());
  sub->SetExternalFieldValues();
  // The value of ID in the outer table's row has reached the constant that stands in for the
  // column.
  EXPECT_EQ(sub->ExternalFieldNodes()->ConstNodes.at(0)->Value->AsInteger(), 1);
}

}  // namespace
}  // namespace dve
