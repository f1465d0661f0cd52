// The sub-query expression node over real operator trees of the engine's
// memory database: the forms decided on a result (with their NULL answers),
// a query run once or once per outer row, and copies that run on their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"
#include "engine/sql/DVESQLCommand.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/OperatorTables.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

// The nodes here compare texts whatever their letter case, whole values.
constexpr bool kCaseInsensitive = true;
constexpr bool kPartialKey = false;

using testing::MemoryTable;
using testing::Row;

// A query command whose tree is built by a function: the first column of
// the tree's result is the sub-query's. Counts its runs.
class TTreeQuery : public TDVESQLCommand {
 public:
  using TBuilder = std::function<std::unique_ptr<TDVEAO>()>;
  // Used by CreateCopy: the builder stays empty here, so the object cannot be prepared until
  // Assign has handed it one.
  TTreeQuery(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction)
      : TDVESQLCommand(databaseParams, storedFunction) {}
  TTreeQuery(TBuilder builder) : TDVESQLCommand(TDVESQLDatabaseParams{}, nullptr), FBuilder(std::move(builder)) {}
  const char16_t* ClassName() const override { return u"TTreeQuery"; }

  // Builds a fresh tree from the builder, so a second call would replace the first tree. The
  // return value tells whether the tree reads fields from outside itself, such as A.ID in a query
  // over B.
  bool PrepareSubQuery(bool in) override {
    FRoot = FBuilder();
    if (in) {
      // IN asks for its result ordered by the first column. The span points at this local, so it
      // is valid just for the duration of the call, and the order is set before the tree is set
      // up.
      TDVESortSpecification first;
      first.ColumnNumber = 1;
      FRoot->SetOrderBy(std::span<const TDVESortSpecification>(&first, 1), u"");
    }
    FRoot->SetupSubQuery();
    return FRoot->FindExternalFieldNodes();
  }
  // The run is counted first, so a run that fails further down still counts. Outer values go in
  // before Execute because the filter compares against them, and a materialized tree is told to
  // restart, or it could answer with rows gathered for an earlier outer row.
  void ExecuteSubQuery() override {
    ++Runs;
    FRoot->SetExternalFieldValues();
    if (FRoot->IsMaterialized()) FRoot->SetRestartMaterialization(true);
    FRoot->Execute(true);
  }
  // The query keeps ownership of the tree. The result is null until PrepareSubQuery has run.
  TDVEAO* SubQueryRootAO() const override { return FRoot.get(); }
  // Fails the running test if a node ever takes the ordinary execution path.
  void ExecSQL(bool, bool, bool&) override { ADD_FAILURE() << "a sub-query runs through ExecuteSubQuery"; }
  // Gives an object with the same parameters but no builder, tree or runs; Assign must follow to
  // make it usable.
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override {
    return std::make_unique<TTreeQuery>(DatabaseParams(), LStoredFunction);
  }
  // Takes over the recipe but not the tree or the run count, so the copy has to prepare its own
  // tree and counts from 0. The cast requires that the source is a TTreeQuery too.
  void Assign(const TDVESQLCommand* source) override {
    TDVESQLCommand::Assign(source);
    FBuilder = static_cast<const TTreeQuery*>(source)->FBuilder;
  }

  // Public so that tests can tell a kept result from a repeated run.
  int Runs = 0;

 private:
  TBuilder FBuilder;
  std::unique_ptr<TDVEAO> FRoot;
};

const std::vector<testing::ColumnDef> kV = {{u"V", platform::ftInteger}};
const std::vector<testing::ColumnDef> kId = {{u"ID", platform::ftInteger}};
// AID refers to the ID of an outer row, so several rows may share one AID.
const std::vector<testing::ColumnDef> kParent = {{u"AID", platform::ftInteger}, {u"V", platform::ftInteger}};

// SELECT column FROM table [WHERE condition].
TTreeQuery::TBuilder Select(const MemoryTable& table, const char16_t* alias, const char16_t* column,
                            std::u16string condition = u"") {
  // The table is captured by reference and must outlive each query holding this builder; the
  // condition is copied. Every call reads the table anew, so a query and its copy never share a
  // tree.
  return [&table, alias, column, condition] {
    std::unique_ptr<TDVEAO> ao = testing::Read(table, alias);
    std::vector<TDVESelectListItem> list{testing::ColumnItem(column, alias)};
    ao->SetResultFields(list, false);
    // The condition may name columns that are not in the select list, as B.AID is when just V is
    // selected.
    if (!condition.empty()) ao->SetFilter(testing::Condition(condition));
    return ao;
  };
}

// An empty optional becomes a NULL that still has an integer type, which is how a NULL left
// operand is written in the cases below.
std::unique_ptr<TDVEExprNode> Constant(std::optional<int> value) {
  auto c = std::make_unique<TDVEExprNodeConst>(nullptr);
  if (value)
    c->Value->SetAsInteger(*value);
  else
    c->Value->Clear(bftSignedInt32);
  return c;
}

// NULL is tested first, so an unknown truth value reads "NULL" and not "false".
std::string Text(TDVEVariant& v) {
  if (v.IsNull()) return "NULL";
  if (v.DataType() == bftLogical) return v.AsBoolean() ? "true" : "false";
  return platform::Utf16ToUtf8(v.AsWideString());
}

class SubQueryNode : public ::testing::Test {
 protected:
  void SetUp() override { DVESetCollationLocale("en_US"); }
};

// Value and truth are listed separately because one does not follow from the other. A NULL value
// goes with false for "= ANY, no match beside a NULL", but with true for "= ALL, matches and one
// NULL".
struct TFormCase {
  const char* name;
  std::vector<Row> rows;  // of the sub-query's table, one column V
  TDVEDataOperator op;
  bool bNot;
  TDVEDataOperator comparison;
  // An empty optional means a NULL operand for these three forms; for EXISTS and the scalar form
  // it is ignored.
  std::optional<int> left;  // the left operand of IN, ANY and ALL
  const char* value;        // GetDataValue
  bool truth;               // GetBooleanValue
};

TEST_F(SubQueryNode, EachFormDecidesOnItsResult) {
  const std::optional<int> none;
  // Two readings as examples. "> ANY above one" compares 3 > 5, false, and 3 > 1, true, so one hit
  // is enough. "<> NOT ANY" compares 2 <> 2, false, and 2 <> 3, true; ANY is therefore true and
  // the NOT turns it into false.
  const std::vector<TFormCase> cases = {
      {"IN over an empty result", {}, doSubQueryIN, false, doEQ, 1, "false", false},
      {"NOT IN over an empty result", {}, doSubQueryIN, true, doEQ, 1, "true", true},
      {"NOT IN of NULL over an empty result", {}, doSubQueryIN, true, doEQ, none, "true", true},
      {"IN found", {{u"3"}, {u"1"}, {u"2"}}, doSubQueryIN, false, doEQ, 2, "true", true},
      {"IN not found", {{u"3"}, {u"1"}}, doSubQueryIN, false, doEQ, 2, "false", false},
      {"NOT IN not found", {{u"3"}, {u"1"}}, doSubQueryIN, true, doEQ, 2, "true", true},
      {"NOT IN found", {{u"3"}, {u"2"}}, doSubQueryIN, true, doEQ, 2, "false", false},
      // NULL is neither in a result nor outside it, even beside a NULL; a
      // value not found beside a NULL is unknown too: neither form holds.
      {"IN of NULL", {{std::nullopt}, {u"1"}}, doSubQueryIN, false, doEQ, none, "NULL", false},
      {"NOT IN of NULL", {{u"1"}}, doSubQueryIN, true, doEQ, none, "NULL", false},
      {"IN not found beside a NULL", {{u"3"}, {std::nullopt}}, doSubQueryIN, false, doEQ, 2, "NULL", false},
      {"NOT IN not found beside a NULL", {{u"3"}, {std::nullopt}}, doSubQueryIN, true, doEQ, 2, "NULL", false},
      {"IN found beside a NULL", {{std::nullopt}, {u"2"}}, doSubQueryIN, false, doEQ, 2, "true", true},
      {"NOT IN found beside a NULL", {{std::nullopt}, {u"2"}}, doSubQueryIN, true, doEQ, 2, "false", false},
      {"> ANY above one", {{u"5"}, {u"1"}}, doSubQueryANY, false, doGT, 3, "true", true},
      {"> ANY above none", {{u"5"}, {u"3"}}, doSubQueryANY, false, doGT, 3, "false", false},
      {"> ALL above every", {{u"1"}, {u"2"}}, doSubQueryALL, false, doGT, 3, "true", true},
      {"> ALL not above one", {{u"1"}, {u"3"}}, doSubQueryALL, false, doGT, 3, "false", false},
      {"<= ALL", {{u"3"}, {u"4"}}, doSubQueryALL, false, doLE, 3, "true", true},
      {"ANY over an empty result", {}, doSubQueryANY, false, doGT, 3, "false", false},
      {"ALL over an empty result", {}, doSubQueryALL, false, doGT, 3, "true", true},
      {"= ANY, no match beside a NULL", {{u"1"}, {std::nullopt}, {u"3"}}, doSubQueryANY, false, doEQ, 2, "NULL", false},
      {"= ANY, a match beside a NULL", {{std::nullopt}, {u"2"}}, doSubQueryANY, false, doEQ, 2, "true", true},
      {"= ALL, matches and one NULL", {{u"2"}, {std::nullopt}, {u"2"}}, doSubQueryALL, false, doEQ, 2, "NULL", true},
      {"= ALL, a mismatch beside a NULL",
       {{u"2"}, {std::nullopt}, {u"3"}},
       doSubQueryALL,
       false,
       doEQ,
       2,
       "false",
       false},
      {"NULL = ANY", {{u"2"}}, doSubQueryANY, false, doEQ, none, "NULL", false},
      {"<> NOT ANY", {{u"2"}, {u"3"}}, doSubQueryANY, true, doNE, 2, "false", false},
      {"EXISTS over an empty result", {}, doSubQueryEXISTS, false, doEQ, none, "false", false},
      {"NOT EXISTS over an empty result", {}, doSubQueryEXISTS, true, doEQ, none, "true", true},
      {"EXISTS", {{std::nullopt}}, doSubQueryEXISTS, false, doEQ, none, "true", true},
      {"scalar without rows", {}, doSubQuery, false, doEQ, none, "NULL", false},
      {"scalar of several rows: the first", {{u"7"}, {u"1"}, {u"9"}}, doSubQuery, false, doEQ, none, "7", true},
      {"scalar zero", {{u"0"}}, doSubQuery, false, doEQ, none, "0", false},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the node, so it is destroyed after it; the query's builder refers to this
    // table.
    MemoryTable b(u"B", kV, c.rows);
    // Just these forms get an operand node; the others get a null pointer, not a NULL constant.
    const bool withLeft = c.op == doSubQueryIN || c.op == doSubQueryANY || c.op == doSubQueryALL;
    TDVEExprNodeSubQuery node(nullptr, c.op, std::make_unique<TTreeQuery>(Select(b, u"B", u"V")), c.bNot,
                              withLeft ? Constant(c.left) : nullptr, c.comparison, kCaseInsensitive, kPartialKey);
    // The truth is asked first on a new node, so this call has to prepare and run the query
    // itself.
    EXPECT_EQ(node.GetBooleanValue(), c.truth);
    EXPECT_EQ(Text(node.GetDataValue()), c.value);
    EXPECT_EQ(node.GetBooleanValue(), c.truth);  // the value does not disturb the truth
    EXPECT_FALSE(node.Correlated());
  }
}

TEST_F(SubQueryNode, AScalarHasTheTypeOfItsColumnTheOthersAreBoolean) {
  MemoryTable b(u"B", {{u"S", platform::ftString, 12}}, {{u"abc"}});
  TDVEExprNodeSubQuery scalar(nullptr, doSubQuery, std::make_unique<TTreeQuery>(Select(b, u"B", u"S")), false, nullptr,
                              doEQ, kCaseInsensitive, kPartialKey);
  // Type and size are asked before any value is read, so they have to be known without a prior
  // evaluation by the caller.
  EXPECT_EQ(scalar.GetDataType(), aftString);
  EXPECT_EQ(scalar.GetDataSize(), 12);
  // A text value is no truth value, and asking for the value never reads it as one.
  EXPECT_EQ(Text(scalar.GetDataValue()), "abc");
  TDVEExprNodeSubQuery exists(nullptr, doSubQueryEXISTS, std::make_unique<TTreeQuery>(Select(b, u"B", u"S")), false,
                              nullptr, doEQ, kCaseInsensitive, kPartialKey);
  // The same text column of size 12 lies underneath, yet it does not show through: EXISTS reports
  // its own type and size 0.
  EXPECT_EQ(exists.GetDataType(), aftBoolean);
  EXPECT_EQ(exists.GetDataSize(), 0);
}

TEST_F(SubQueryNode, InAnyAndAllNeedALeftOperand) {
  MemoryTable b(u"B", kV, {});
  for (TDVEDataOperator op : {doSubQueryIN, doSubQueryANY, doSubQueryALL}) {
    // The constructor is the whole expression under test, so the missing operand is refused there
    // and not at the first evaluation.
    EXPECT_DVE_ERROR(TDVEExprNodeSubQuery(nullptr, op, std::make_unique<TTreeQuery>(Select(b, u"B", u"V")), false,
                                          nullptr, doEQ, kCaseInsensitive, kPartialKey),
                     10850, "Error parsing subquery - no argumnet passed - Native error: 10850");
  }
}

TEST_F(SubQueryNode, AnUncorrelatedQueryRunsOnceForEveryLeftValue) {
  MemoryTable b(u"B", kV, {{u"1"}, {u"2"}, {u"4"}});
  auto left = std::make_unique<TDVEExprNodeConst>(nullptr);
  // Raw pointers to the operand and the query are taken before ownership moves into the node, and
  // they stay valid as long as the node lives.
  TDVEExprNodeConst* x = left.get();
  auto query = std::make_unique<TTreeQuery>(Select(b, u"B", u"V"));
  TTreeQuery* q = query.get();
  TDVEExprNodeSubQuery node(nullptr, doSubQueryIN, std::move(query), false, std::move(left), doEQ, kCaseInsensitive,
                            kPartialKey);
  std::vector<bool> found;
  // The order mixes hits and misses, passes the largest row with 5 and then goes back to 2, so a
  // lookup may not depend on where the previous one ended.
  for (int v : {1, 3, 4, 5, 2}) {
    x->Value->SetAsInteger(v);
    found.push_back(node.GetBooleanValue());
  }
  EXPECT_EQ(found, (std::vector<bool>{true, false, true, false, true}));
  // Five left values, one run: the result is kept, and just the comparison is repeated.
  EXPECT_EQ(q->Runs, 1);
}

// SELECT B.V FROM B WHERE B.AID = A.ID, for each row of A.
class CorrelatedSubQuery : public SubQueryNode {
 protected:
  // The members are created in this order and destroyed in reverse, so the table outlives the
  // operator that reads it. By AID, ID 1 finds 10, ID 2 finds 0, and ID 3 finds 30 and 31.
  MemoryTable a{u"A", kId, {{u"1"}, {u"2"}, {u"3"}}};
  MemoryTable b{u"B", kParent, {{u"1", u"10"}, {u"3", u"30"}, {u"3", u"31"}, {u"2", u"0"}}};
  std::unique_ptr<TDVEAO> outer = testing::Read(a, u"A");

  // The node owns the query; the reference parameter lends the caller a pointer for counting runs.
  // A.ID does not belong to B's tree, which makes the query correlated.
  std::unique_ptr<TDVEExprNodeSubQuery> Node(TDVEDataOperator op, TTreeQuery*& query) {
    auto q = std::make_unique<TTreeQuery>(Select(b, u"B", u"V", u"B.AID = A.ID"));
    query = q.get();
    return std::make_unique<TDVEExprNodeSubQuery>(nullptr, op, std::move(q), false, nullptr, doEQ, kCaseInsensitive,
                                                  kPartialKey);
  }
};

TEST_F(CorrelatedSubQuery, AScalarRunsOncePerOuterRow) {
  TTreeQuery* query = nullptr;
  auto node = Node(doSubQuery, query);
  // Already answered before an outer operator is assigned, since it depends on the sub-query's
  // tree alone.
  EXPECT_TRUE(node->Correlated());
  // Supplies the operator whose current row gives A.ID; without it, evaluation fails, as a later
  // test shows.
  node->AssignAO(outer.get());
  std::vector<std::string> values;
  std::vector<bool> truths;
  for (outer->First(); !outer->Eof(); outer->Next()) {
    values.push_back(Text(node->GetDataValue()));
    truths.push_back(node->GetBooleanValue());
  }
  // The first of several rows; a zero value is false as a condition.
  EXPECT_EQ(values, (std::vector<std::string>{"10", "0", "30"}));
  EXPECT_EQ(truths, (std::vector<bool>{true, false, true}));
  // Three outer rows with two reads each make 6 runs: a correlated query runs again for each read,
  // even when the outer row has not moved.
  EXPECT_EQ(query->Runs, 6);
}

TEST_F(CorrelatedSubQuery, ExistsFollowsTheOuterRow) {
  MemoryTable c(u"C", kParent, {{u"2", u"5"}});
  auto q = std::make_unique<TTreeQuery>(Select(c, u"C", u"V", u"C.AID = A.ID"));
  TTreeQuery* query = q.get();
  // The true argument makes this NOT EXISTS. C has a row for ID 2 alone, so just the second outer
  // row gives false.
  TDVEExprNodeSubQuery node(nullptr, doSubQueryEXISTS, std::move(q), true, nullptr, doEQ, kCaseInsensitive,
                            kPartialKey);
  node.AssignAO(outer.get());
  std::vector<bool> notExists;
  for (outer->First(); !outer->Eof(); outer->Next()) notExists.push_back(node.GetBooleanValue());
  EXPECT_EQ(notExists, (std::vector<bool>{true, false, true}));
  // One read per outer row here, hence 3 runs.
  EXPECT_EQ(query->Runs, 3);
}

// AssignAO is left out on purpose. The second call must fail like the first, so a failed attempt
// may not leave the node looking ready.
TEST_F(CorrelatedSubQuery, RunningBeforeTheOuterOperatorIsKnownFails) {
  TTreeQuery* query = nullptr;
  auto node = Node(doSubQuery, query);
  EXPECT_DVE_ERROR(node->GetDataValue(), 12425, "Nil pointer occured - Native error: 12425");
  EXPECT_DVE_ERROR(node->GetBooleanValue(), 12425, "Nil pointer occured - Native error: 12425");
  // ExecuteSubQuery counts before anything else, so 0 shows that the error came before execution
  // began.
  EXPECT_EQ(query->Runs, 0);
}

TEST_F(SubQueryNode, ACopyPreparesAndRunsOnItsOwnAndLeavesTheSourceWhole) {
  MemoryTable b(u"B", kV, {{u"1"}, {u"5"}});
  auto query = std::make_unique<TTreeQuery>(Select(b, u"B", u"V"));
  TTreeQuery* sourceQuery = query.get();
  TDVEExprNodeSubQuery node(nullptr, doSubQueryANY, std::move(query), false, Constant(3), doGT, kCaseInsensitive,
                            kPartialKey);
  // 3 > 1 holds, so ANY is true. This also prepares and runs the source before it is copied.
  ASSERT_TRUE(node.GetBooleanValue());
  ASSERT_EQ(sourceQuery->Runs, 1);
  {
    std::unique_ptr<TDVEExprNode> copy = node.MakeCopy(nullptr);
    auto* c = dynamic_cast<TDVEExprNodeSubQuery*>(copy.get());
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Query(), sourceQuery);
    ASSERT_NE(c->SourceNode(), node.SourceNode());
    EXPECT_EQ(c->Operator, doSubQueryANY);
    EXPECT_EQ(c->ComparisonOperator(), doGT);
    EXPECT_EQ(static_cast<TTreeQuery*>(c->Query())->Runs, 0);  // unprepared until first used
    EXPECT_TRUE(c->GetBooleanValue());
    EXPECT_EQ(static_cast<TTreeQuery*>(c->Query())->Runs, 1);
    // Just the copy's operand changes: 0 > 1 and 0 > 5 are both false. The source still compares
    // with 3, which is checked after the copy is gone.
    c->SourceNode()->Value->SetAsInteger(0);
    EXPECT_FALSE(c->GetBooleanValue());
  }
  EXPECT_TRUE(node.GetBooleanValue());
  EXPECT_EQ(Text(node.GetDataValue()), "true");
  // Still the single run from before the copy: neither the copy's life nor its end made the source
  // run again.
  EXPECT_EQ(sourceQuery->Runs, 1);
}

TEST_F(SubQueryNode, ACommandThatIsNoQueryIsNoSubQuery) {
  // Overrides none of the sub-query methods, so the node meets the base class behaviour.
  struct TNoQuery : TDVESQLCommand {
    TNoQuery() : TDVESQLCommand(TDVESQLDatabaseParams{}, nullptr) {}
    const char16_t* ClassName() const override { return u"TNoQuery"; }
    void ExecSQL(bool, bool, bool&) override {}
    std::unique_ptr<TDVESQLCommand> CreateCopy() const override { return std::make_unique<TNoQuery>(); }
  };
  TDVEExprNodeSubQuery node(nullptr, doSubQueryEXISTS, std::make_unique<TNoQuery>(), false, nullptr, doEQ,
                            kCaseInsensitive, kPartialKey);
  // Construction succeeds and the error appears at the first evaluation; the name in the message
  // is the one ClassName returns.
  EXPECT_DVE_ERROR(node.GetBooleanValue(), 12421, "Command TNoQuery cannot be a sub-query - Native error: 12421");
}

}  // namespace
}  // namespace dve
