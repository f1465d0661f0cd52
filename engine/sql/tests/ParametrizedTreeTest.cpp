// A tree with parameters runs again and again with new values: each run
// gives what a fresh tree with those values gives, and once the tree goes,
// the engine's memory manager holds nothing more than before it was made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::ColumnItem;
using testing::OperatorRig;
using testing::OrderItem;
using testing::Rows;
using testing::ValueItem;

std::unique_ptr<TDVEExpression> Parsed(const std::u16string& text, TDVESQLParams* params) {
  TDVELexer lexer(text, params);
  EXPECT_TRUE(lexer.GetNextCommand());
  auto e = std::make_unique<TDVEExpression>(nullptr, params);
  e->ParseForBooleanExpression(lexer);
  return e;
}

// SELECT TOP 3 NAME, ID * 10 FROM people WHERE <condition> ORDER BY NAME DESC
std::unique_ptr<TDVEAOTable> Tree(OperatorRig& rig, const std::u16string& table,
                                  std::unique_ptr<TDVEExpression> filter) {
  auto ao = rig.TableOperator(false, table);
  TDVEFields fields;
  for (TDVESelectListItem item : {ColumnItem(u"NAME"), ValueItem(u"ID * 10", u"TEN")}) fields.Append(item);
  ao->SetResultFields(fields.Items, false);
  ao->SetTopRowCount(1, 3);
  const TDVESortSpecification byName[] = {OrderItem(u"NAME", true)};
  ao->SetOrderBy(byName, u"");
  ao->SetFilter(std::move(filter));
  return ao;
}

std::vector<std::vector<std::u16string>> Execute(TDVEAO& ao) {
  return Rows(testing::RunLocked(ao));
}

// Builds one tree on "<column> > :P" and runs it again and again with the
// value boundOf(run) given to P: each run must give what a fresh tree with
// the value written in gives, and the runs together must leave no memory
// behind. afterRun(tree, run) checks what else a run must keep.
template <class Build, class BoundOf, class AfterRun>
void ExpectRerunsLikeFreshTrees(const std::u16string& column, int32_t runs, Build build, BoundOf boundOf,
                                AfterRun afterRun) {
  auto fresh = [&](int32_t bound) {
    auto ao = build(Parsed(column + u" > " + platform::AnsiToWide(std::to_string(bound)), nullptr));
    return Execute(*ao);
  };
  // Whatever the first run leaves in the engine's caches stays out of the
  // count.
  fresh(0);
  const int64_t before = DVEMemoryManager().TotalMemAllocated();
  {
    TDVESQLParams params;
    TDVESQLParam* p = params.AddCreated();
    p->SetName(u"P");
    p->SetAsInteger(0);
    auto ao = build(Parsed(column + u" > :P", &params));
    for (int32_t run = 0; run < runs; ++run) {
      const int32_t bound = boundOf(run);
      SCOPED_TRACE(::testing::Message() << "run " << run << ", " << platform::WideToAnsi(column) << " > " << bound);
      if (run > 0) {
        ASSERT_NE(ao->ParamNodes(), nullptr);
        for (TDVEExprNode* node : *ao->ParamNodes()) node->Value->SetAsInteger(bound);
        ao->SetRestartMaterialization(true);
      }
      ASSERT_EQ(Execute(*ao), fresh(bound));
      afterRun(*ao, run);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(DVEMemoryManager().TotalMemAllocated(), before);
}

TEST(ParametrizedTree, HundredRunsGiveWhatFreshTreesGiveAndLeakNothing) {
  OperatorRig rig;
  const std::u16string people =
      rig.MakeTable(false, u"PEOPLE", {{u"ID", aftInteger}, {u"NAME", aftString, 20}},
                    {{1, u"Anna"}, {2, u"Carl"}, {3, u"Bea"}, {4, u"Dora"}, {5, u"Emil"}, {6, u"Finn"}});
  ExpectRerunsLikeFreshTrees(
      u"ID", 100, [&](std::unique_ptr<TDVEExpression> filter) { return Tree(rig, people, std::move(filter)); },
      [](int32_t run) { return run % 7; },
      [](TDVEAOTable& ao, int32_t run) {
        if (run == 0) {
          EXPECT_TRUE(ao.Parametrized());
        }
      });
}

// SELECT A.ID, B.NAME FROM people A JOIN pets B ON A.ID = B.ID WHERE <condition>, the condition on the
// join or, with onLeft, on A's table operator.
std::unique_ptr<TDVEAOJoin> JoinTree(OperatorRig& rig, const std::u16string& people, const std::u16string& pets,
                                     std::unique_ptr<TDVEExpression> filter, bool onLeft = false) {
  TDVEFields left, right;
  TDVESelectListItem a = ColumnItem(u"ID", u"A");
  TDVESelectListItem b = ColumnItem(u"ID", u"B");
  left.Append(a);
  right.Append(b);
  auto tableA = rig.TableOperator(false, people, u"A");
  if (onLeft) tableA->SetFilter(std::move(filter));
  auto join = std::make_unique<TDVEAOJoin>(nullptr, nullptr, std::move(tableA), rig.TableOperator(false, pets, u"B"),
                                           ajtInner, false, false, &left, &right);
  TDVEFields fields;
  for (TDVESelectListItem item : {ColumnItem(u"ID", u"A"), ColumnItem(u"NAME", u"B")}) fields.Append(item);
  join->SetResultFields(fields.Items, false);
  const TDVESortSpecification byName[] = {OrderItem(u"NAME")};
  join->SetOrderBy(byName, u"");
  if (!onLeft) join->SetFilter(std::move(filter));
  return join;
}

class ParametrizedJoin : public ::testing::TestWithParam<bool> {};

TEST_P(ParametrizedJoin, KeepsItsChildrenBetweenRunsAndGivesWhatAFreshTreeGives) {
  const bool onLeft = GetParam();
  OperatorRig rig;
  const std::u16string people = rig.MakeTable(false, u"PEOPLE", {{u"ID", aftInteger}, {u"NAME", aftString, 20}},
                                              {{1, u"Anna"}, {2, u"Carl"}, {3, u"Bea"}, {4, u"Dora"}});
  const std::u16string pets = rig.MakeTable(false, u"PETS", {{u"ID", aftInteger}, {u"NAME", aftString, 20}},
                                            {{4, u"Bo"}, {2, u"Tom"}, {3, u"Kit"}, {1, u"Rex"}, {2, u"Ada"}});
  ExpectRerunsLikeFreshTrees(
      u"A.ID", 20,
      [&](std::unique_ptr<TDVEExpression> filter) { return JoinTree(rig, people, pets, std::move(filter), onLeft); },
      [](int32_t run) { return (run * 3) % 5; },
      [](TDVEAOJoin& ao, int32_t) { ASSERT_NE(ao.LeftAO(), nullptr) << "the children stay for the next run"; });
}

// The parameter in the join's own filter, and in the filter of a table
// operator below it (found by the walk over the tree's expressions).
INSTANTIATE_TEST_SUITE_P(FilterOnJoinOrChild, ParametrizedJoin, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnChild" : "OnJoin"; });

}  // namespace
}  // namespace dve
