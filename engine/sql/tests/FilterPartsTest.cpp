// Pushing the conjuncts of a condition down a tree of real table reads and
// joins, and taking equality join conditions out of a condition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorTables.h"
#include "engine/sql/tests/support/TreeDump.h"

namespace dve {
namespace {

using testing::Columns;
using testing::Condition;
using testing::MemoryTable;
using testing::Read;

// Parses conditions from text, hands them to small operator trees over in-memory tables, and
// compares text dumps of what each operator and the condition itself hold afterwards. A table read
// can hold a filter; a join can hold a filter of its rows and a match condition as well. Pushing
// moves conjuncts out of the condition, so the tests look at both ends of the move. A missing
// expression and an emptied one both dump as "none". One test also runs its join, to show the
// moved conjuncts still work.
std::string Dump(const TDVEExpression* e) {
  return e && e->RootExprNode() ? testing::DumpTree(e->RootExprNode()) : "none";
}

// a: X, Z; b: Y.
class FilterParts : public ::testing::Test {
 protected:
  // The rows matter just to the test that runs a join; the others look at where conditions end up.
  MemoryTable a{u"A", {{u"X", platform::ftInteger}, {u"Z", platform::ftInteger}}, {{u"1", u"7"}, {u"2", u"3"}}};
  MemoryTable b{u"B", {{u"Y", platform::ftInteger}}, {{u"1"}, {u"2"}}};

  // The two lists pair up by position, here a.X with b.Y. They are destroyed on return while the
  // join lives on, so its constructor must be finished with them.
  std::unique_ptr<TDVEAOJoin> Join(TDVEJoinType type) {
    auto left = Columns({{u"a", u"X"}});
    auto right = Columns({{u"b", u"Y"}});
    return std::make_unique<TDVEAOJoin>(nullptr, nullptr, Read(a, u"a"), Read(b, u"b"), type, false, false, left.get(),
                                        right.get());
  }
};

TEST_F(FilterParts, EachConjunctGoesToTheDeepestOperatorTheJoinTypeLets) {
  const char* kLeft = "(EQ a.X 1)";
  const char* kRight = "(EQ b.Y 2)";
  const char* kJoin = "(EQ a.X b.Y)";
  struct Case {
    TDVEJoinType type;
    bool joinOn;
    // Expected dumps, in order: the filter on the read of a, the filter on the read of b, the
    // join's own filter, the join's match condition.
    std::string left, right, filter, match;
  };
  const std::string all = "(AND (EQ a.X 1) (EQ b.Y 2) (EQ a.X b.Y))";
  // Why the sides differ for a left outer join: with WHERE b.Y = 2, the row X = 1 meets Y = 1 and
  // must be dropped. Filtering b first would leave X = 1 without a match, and it would come out
  // NULL-extended instead. In an ON, b.Y = 2 may go down to b, since a b row removed early simply
  // does not match, but a.X = 1 must not remove rows of a.
  const Case cases[] = {
      // WHERE
      {ajtInner, false, kLeft, kRight, kJoin, "none"},
      {ajtLeftOuter, false, kLeft, "none", "(AND (EQ b.Y 2) (EQ a.X b.Y))", "none"},
      {ajtRightOuter, false, "none", kRight, "(AND (EQ a.X 1) (EQ a.X b.Y))", "none"},
      {ajtFullOuter, false, "none", "none", all, "none"},
      // ON: an outer join's own part decides matches, never filters its rows
      {ajtInner, true, kLeft, kRight, kJoin, "none"},
      {ajtLeftOuter, true, "none", kRight, "none", "(AND (EQ a.X 1) (EQ a.X b.Y))"},
      {ajtRightOuter, true, kLeft, "none", "none", "(AND (EQ b.Y 2) (EQ a.X b.Y))"},
      {ajtFullOuter, true, "none", "none", "none", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "join type " << int(c.type) << (c.joinOn ? " ON" : " WHERE"));
    auto join = Join(c.type);
    auto condition = Condition(u"a.X = 1 AND b.Y = 2 AND a.X = b.Y");
    EXPECT_FALSE(condition->ApplyFilterParts(join.get(), c.joinOn ? fcOn : fcWhere, false, true));
    // The conjuncts are moved, not copied: once each has found an operator, nothing is left to
    // apply a second time.
    EXPECT_TRUE(condition->IsEmpty());
    EXPECT_EQ(Dump(join->LeftAO()->FilterExpr()), c.left);
    EXPECT_EQ(Dump(join->RightAO()->FilterExpr()), c.right);
    EXPECT_EQ(Dump(join->FilterExpr()), c.filter);
    EXPECT_EQ(Dump(join->MatchCondition()), c.match);
  }
}

// Below the top join the rules of each join hold for WHERE and ON parts
// alike: an inner join's ON is a filter of its rows, so nothing of it may
// go below the NULL side of an outer join under it.
TEST_F(FilterParts, TheRulesHoldAtEveryJoinOfATree) {
  MemoryTable c{u"C", {{u"W", platform::ftInteger}}, {{u"1"}, {u"2"}}};
  for (const bool joinOn : {false, true}) {
    SCOPED_TRACE(joinOn ? "ON" : "WHERE");
    auto leftJoin = Join(ajtLeftOuter);
    // Ownership of the lower join passes to the top one below, so this plain pointer is kept to
    // inspect it.
    TDVEAOJoin* lower = leftJoin.get();
    auto left = Columns({{u"a", u"X"}});
    auto right = Columns({{u"c", u"W"}});
    TDVEAOJoin top(nullptr, nullptr, std::move(leftJoin), Read(c, u"c"), ajtInner, false, false, left.get(),
                   right.get());
    auto condition = Condition(u"a.X = 1 AND b.Y = 2 AND c.W = 3 AND a.X = c.W");
    condition->ApplyFilterParts(&top, joinOn ? fcOn : fcWhere, false, true);
    EXPECT_TRUE(condition->IsEmpty());
    EXPECT_EQ(Dump(lower->LeftAO()->FilterExpr()), "(EQ a.X 1)");
    EXPECT_EQ(Dump(lower->RightAO()->FilterExpr()), "none");
    // b.Y = 2 passes the inner join but stops here, above the NULL side of the left join. It
    // arrives as a filter even when it came from the ON, because that ON belongs to the top join;
    // hence the empty match condition below.
    EXPECT_EQ(Dump(lower->FilterExpr()), "(EQ b.Y 2)");
    EXPECT_EQ(Dump(lower->MatchCondition()), "none");
    EXPECT_EQ(Dump(top.RightAO()->FilterExpr()), "(EQ c.W 3)");
    EXPECT_EQ(Dump(top.FilterExpr()), "(EQ a.X c.W)");
  }
}

TEST_F(FilterParts, WithHavingNothingGoesBelowTheOperator) {
  auto join = Join(ajtInner);
  auto condition = Condition(u"a.X = 1 AND b.Y = 2 AND a.X = b.Y");
  // The same condition on the same inner join splits three ways as a WHERE. A HAVING is decided
  // after grouping, so thinning out the input rows would change the aggregates it tests.
  condition->PushHaving(join.get(), false, true);
  EXPECT_EQ(Dump(join->LeftAO()->FilterExpr()), "none");
  EXPECT_EQ(Dump(join->RightAO()->FilterExpr()), "none");
  EXPECT_EQ(Dump(join->FilterExpr()), "(AND (EQ a.X 1) (EQ b.Y 2) (EQ a.X b.Y))");
}

TEST_F(FilterParts, AConjunctNoOperatorCanTakeStaysAndAnOperatorsFilterGrows) {
  auto read = Read(a, u"a");
  read->SetFilter(Condition(u"a.Z > 0"));
  auto condition = Condition(u"a.X = 1 AND c.W = 2");
  EXPECT_FALSE(condition->PushWhere(read.get(), false, true));
  // The new conjunct is appended to the filter already there, in one flat AND, rather than
  // replacing it.
  EXPECT_EQ(Dump(read->FilterExpr()), "(AND (GT a.Z 0) (EQ a.X 1))");
  // What stays keeps its AND node even with a single operand left.
  EXPECT_EQ(Dump(condition.get()), "(AND (EQ c.W 2))");
  // The top operator of a sub-query takes a condition on the outer query
  // too, and says so.
  EXPECT_TRUE(condition->PushWhere(read.get(), true, true));
  EXPECT_TRUE(condition->IsEmpty());
  EXPECT_EQ(Dump(read->FilterExpr()), "(AND (GT a.Z 0) (EQ a.X 1) (EQ c.W 2))");
}

TEST_F(FilterParts, PushedConjunctsFilterTheJoinAfterTheirConditionIsGone) {
  auto join = Join(ajtInner);
  // The condition is a temporary destroyed at the end of this statement, before the join runs, so
  // the operators must own the conjuncts they took.
  Condition(u"a.X = 2 AND b.Y = 2 AND a.X = b.Y")->PushWhere(join.get(), false, true);
  TDVESelectListItem z, y;
  z.TableName = u"a";
  z.FieldName = u"Z";
  y.TableName = u"b";
  y.FieldName = u"Y";
  TDVESelectListItem items[] = {z, y};
  join->SetResultFields(items, false);
  join->Execute(true);
  // X = 2 selects the row of a with Z = 3, and Y = 2 its partner in b.
  EXPECT_EQ(testing::Rows(*join), (std::vector<std::string>{"3|2"}));
}

TEST_F(FilterParts, ExtractJoinConditionsTakesTheEqualitiesBetweenTheTwoOperators) {
  auto left = Read(a, u"a");
  auto right = Read(b, u"b");
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "b.Y = a.X" : "a.X = b.Y");
    auto condition = Condition(reversed ? u"b.Y = a.X AND a.Z > 5" : u"a.X = b.Y AND a.Z > 5");
    // Fresh lists for each pass, so the item counts below are those of one call.
    TDVEFields list1, list2;
    EXPECT_EQ(condition->ExtractJoinConditions(left.get(), right.get(), list1, list2), 1);
    EXPECT_EQ(Dump(condition.get()), "(AND (GT a.Z 5))");
    ASSERT_EQ(list1.ItemCount(), 1);
    ASSERT_EQ(list2.ItemCount(), 1);
    // As written, whichever operator each side belongs to.
    EXPECT_EQ(list1.Items[0].TableName + u"." + list1.Items[0].FieldName, reversed ? u"b.Y" : u"a.X");
    // The lists follow the sides of the equality, not the operators: reversed, the first list gets
    // b.Y although a is the left operator.
    EXPECT_EQ(list2.Items[0].TableName + u"." + list2.Items[0].FieldName, reversed ? u"a.X" : u"b.Y");
  }
  auto lone = Condition(u"a.X = b.Y");
  TDVEFields list1, list2;
  EXPECT_EQ(lone->ExtractJoinConditions(left.get(), right.get(), list1, list2), 1);
  // Here the equality is the root itself, with no AND around it, and taking it out empties the
  // condition.
  EXPECT_TRUE(lone->IsEmpty());
  auto none = Condition(u"a.X = 1");
  // A comparison with a constant joins nothing, so it is left in place.
  EXPECT_EQ(none->ExtractJoinConditions(left.get(), right.get(), list1, list2), 0);
  EXPECT_EQ(Dump(none.get()), "(EQ a.X 1)");
}

TEST_F(FilterParts, ExtractFilterConditionsAssignedToAOListsWithoutTakingOut) {
  auto read = Read(a, u"a");
  auto condition = Condition(u"a.X = 1 AND c.W = 2 AND a.Z > 0");
  std::vector<TDVEExprNode*> found;
  condition->ExtractFilterConditionsAssignedToAO(read.get(), found);
  // The nodes found still belong to the condition, as the full dump at the end shows, so these
  // pointers are good only while it lives.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(testing::DumpTree(found[0]), "(EQ a.X 1)");
  EXPECT_EQ(testing::DumpTree(found[1]), "(GT a.Z 0)");
  EXPECT_EQ(Dump(condition.get()), "(AND (EQ a.X 1) (EQ c.W 2) (GT a.Z 0))");
}

}  // namespace
}  // namespace dve
