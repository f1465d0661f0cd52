// Sub-queries inside expressions from SQL text: the forms the expression
// parser reads, and queries with IN, EXISTS, ANY, ALL and scalar sub-queries
// run through the query component on disk and memory databases.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "engine/sql/tests/support/SQLRig.h"

namespace dve {
namespace {

using namespace dve::testing;
using Table = std::vector<std::vector<std::u16string>>;

using Row = SQLRig::Row;

Table RowsOf(SQLRig& rig, std::u16string_view sql, bool live = false) {
  auto q = std::make_unique<TDVEQuery>(nullptr);
  q->SetRequestLive(live);
  q->SetSessionName(rig.Database().SessionName());
  q->SetDatabaseName(rig.Database().DatabaseName());
  q->SetSQLText(sql);
  q->Open();
  return Rows(*q);
}

class SubQuerySQL : public ::testing::TestWithParam<bool> {
 protected:
  SubQuerySQL() : rig(GetParam()) {}

  void Make(const std::u16string& name, const std::vector<Row>& rows) { rig.Make(name, rows); }
  // T (1 x, 2 y, 3 z), U (2 Y2, 3 Z3, 4 W4, NULL n), E empty.
  void MakeTUE() {
    Make(u"T", {{1, u"x"}, {2, u"y"}, {3, u"z"}});
    Make(u"U", {{2, u"Y2"}, {3, u"Z3"}, {4, u"W4"}, {std::nullopt, u"n"}});
    Make(u"E", {});
  }
  Table RowsOf(std::u16string_view sql) { return dve::RowsOf(rig, sql); }
  // A condition parsed in the rig's session (its tables must exist).
  std::unique_ptr<TDVEExpression> Parse(const std::u16string& text) {
    TDVELexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.GetNextCommand());
    auto e = std::make_unique<TDVEExpression>(&rig.Session(), nullptr);
    e->SetDatabaseName(rig.Database().DatabaseName());
    e->SetInMemory(!rig.OnDisk());
    e->ParseForBooleanExpression(lexer);
    return e;
  }

  SQLRig rig;
};

TEST_P(SubQuerySQL, TheParserReadsEachForm) {
  MakeTUE();
  struct TCase {
    const char16_t* text;
    TDVEDataOperator op;
    bool bNot;
    TDVEDataOperator comparison;
    bool withLeft;
  };
  const std::vector<TCase> cases = {
      {u"A IN (SELECT A FROM U)", doSubQueryIN, false, doEQ, true},
      {u"A NOT IN (SELECT A FROM U)", doSubQueryIN, true, doEQ, true},
      {u"A > ALL (SELECT A FROM U)", doSubQueryALL, false, doGT, true},
      {u"A <= ANY (SELECT A FROM U)", doSubQueryANY, false, doLE, true},
      {u"A <> NOT SOME (SELECT A FROM U)", doSubQueryANY, true, doNE, true},
      {u"EXISTS (SELECT A FROM U)", doSubQueryEXISTS, false, doEQ, false},
      {u"NOT EXISTS (SELECT A FROM U)", doSubQueryEXISTS, true, doEQ, false},
      {u"(SELECT A FROM U WHERE A = 2)", doSubQuery, false, doEQ, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    auto e = Parse(c.text);
    auto* node = dynamic_cast<TDVEExprNodeSubQuery*>(e->RootExprNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Operator, c.op);
    EXPECT_EQ(node->Not(), c.bNot);
    EXPECT_EQ(node->ComparisonOperator(), c.comparison);
    EXPECT_EQ(node->SourceNode() != nullptr, c.withLeft);
    EXPECT_NE(dynamic_cast<TDVESQLUnion*>(node->Query()), nullptr);
  }
}

TEST_P(SubQuerySQL, AComparisonWithASubQueryOnTheRightAndAPredicateAfterIt) {
  MakeTUE();
  // The scalar sub-query is an operand; what follows its ")" goes on.
  EXPECT_EQ(RowsOf(u"SELECT A FROM T WHERE A = (SELECT A FROM U WHERE B = 'Z3') OR A = 1"), (Table{{u"1"}, {u"3"}}));
  EXPECT_EQ(RowsOf(u"SELECT A FROM T WHERE (SELECT A FROM E) IS NULL AND A > 2"), (Table{{u"3"}}));
}

TEST_P(SubQuerySQL, QueriesWithSubQueries) {
  MakeTUE();
  struct TCase {
    const char16_t* sql;
    Table rows;
  };
  const std::vector<TCase> cases = {
      {u"SELECT A FROM T WHERE A IN (SELECT A FROM U)", {{u"2"}, {u"3"}}},
      {u"SELECT A FROM T WHERE A NOT IN (SELECT A FROM U WHERE A IS NOT NULL)", {{u"1"}}},
      {u"SELECT A FROM T WHERE A IN (SELECT A FROM E)", {}},
      {u"SELECT A FROM T WHERE A NOT IN (SELECT A FROM E)", {{u"1"}, {u"2"}, {u"3"}}},
      {u"SELECT A FROM T WHERE A > ANY (SELECT A FROM U)", {{u"3"}}},
      {u"SELECT A FROM T WHERE A >= ALL (SELECT A FROM U WHERE A < 4)", {{u"3"}}},
      {u"SELECT A FROM T WHERE A > ALL (SELECT A FROM E)", {{u"1"}, {u"2"}, {u"3"}}},
      {u"SELECT A FROM T WHERE A > ANY (SELECT A FROM E)", {}},
      // A NULL among the values: ALL over matches stays true.
      {u"SELECT A FROM T WHERE 2 = ALL (SELECT A FROM U WHERE A = 2 OR A IS NULL)", {{u"1"}, {u"2"}, {u"3"}}},
      {u"SELECT A FROM T WHERE EXISTS (SELECT A FROM U WHERE U.A = T.A)", {{u"2"}, {u"3"}}},
      {u"SELECT A FROM T WHERE NOT EXISTS (SELECT A FROM U WHERE U.A = T.A)", {{u"1"}}},
      {u"SELECT A FROM T WHERE EXISTS (SELECT A FROM E)", {}},
      // Several rows: the first.
      {u"SELECT A FROM T WHERE A = (SELECT A FROM U)", {{u"2"}}},
      {u"SELECT A FROM T WHERE B = (SELECT B FROM U WHERE U.A = T.A + 1)", {}},
      {u"SELECT A FROM T WHERE (A + 1) IN (SELECT A FROM U WHERE U.A <> T.A + 2)", {{u"1"}, {u"2"}, {u"3"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.sql));
    EXPECT_EQ(RowsOf(c.sql), c.rows);
  }
}

// A sub-query that names no outer column keeps its result within a run; a
// query opened again (a parsed statement re-run with its parameters) runs it
// again: IN, NOT IN, EXISTS and a scalar one, over changed tables and values.
TEST_P(SubQuerySQL, AReopenedQueryRunsItsUncorrelatedSubQueriesAgain) {
  MakeTUE();
  auto q = std::make_unique<TDVEQuery>(nullptr);
  q->SetSessionName(rig.Database().SessionName());
  q->SetDatabaseName(rig.Database().DatabaseName());
  q->SetSQLText(
      u"SELECT A, (SELECT MAX(B) FROM E) FROM T WHERE A IN (SELECT A FROM U WHERE A <= :P) "
      u"AND A NOT IN (SELECT A FROM E) AND NOT EXISTS (SELECT * FROM E WHERE A = 9)");
  q->ParamByName(u"P")->SetAsInteger(9);
  q->Prepare();
  q->Open();
  EXPECT_EQ(Rows(*q), (Table{{u"2", u"NULL"}, {u"3", u"NULL"}}));
  q->Close();
  rig.Exec(u"INSERT INTO E VALUES (3, 'e')");
  q->Open();
  EXPECT_EQ(Rows(*q), (Table{{u"2", u"e"}}));
  q->Close();
  q->ParamByName(u"P")->SetAsInteger(2);
  rig.Exec(u"INSERT INTO E VALUES (NULL, 'f')");
  q->Open();
  EXPECT_EQ(Rows(*q), Table{}) << "NOT IN over a NULL row holds for no row";
  q->Close();
  rig.Exec(u"DELETE FROM E WHERE A IS NULL");
  rig.Exec(u"INSERT INTO E VALUES (9, 'g')");
  q->Open();
  EXPECT_EQ(Rows(*q), Table{});
  q->Close();
  rig.Exec(u"DELETE FROM E WHERE A = 9");
  q->Open();
  EXPECT_EQ(Rows(*q), (Table{{u"2", u"e"}}));
  q->Close();
  q->UnPrepare();

  // A parameter inside the sub-query; a derived table.
  struct TCase {
    const char16_t* sql;
    Table first, second;  // P = 3, then P = 2 after E takes 2
  };
  const std::vector<TCase> cases = {
      {u"SELECT A FROM T WHERE A IN (SELECT A FROM U WHERE A <= :P) AND A NOT IN (SELECT A FROM E)", {{u"2"}}, {}},
      {u"SELECT q.A FROM (SELECT A FROM E) q WHERE q.A <= :P", {{u"3"}}, {{u"2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.sql));
    auto r = std::make_unique<TDVEQuery>(nullptr);
    r->SetSessionName(rig.Database().SessionName());
    r->SetDatabaseName(rig.Database().DatabaseName());
    r->SetSQLText(c.sql);
    r->ParamByName(u"P")->SetAsInteger(3);
    r->Prepare();
    r->Open();
    EXPECT_EQ(Rows(*r), c.first);
    r->Close();
    rig.Exec(u"INSERT INTO E VALUES (2, 'h')");
    r->ParamByName(u"P")->SetAsInteger(2);
    r->Open();
    EXPECT_EQ(Rows(*r), c.second);
    r->Close();
    rig.Exec(u"DELETE FROM E WHERE A = 2");
  }
}

TEST_P(SubQuerySQL, AScalarSubQueryInTheSelectList) {
  MakeTUE();
  EXPECT_EQ(RowsOf(u"SELECT A, (SELECT B FROM U WHERE U.A = T.A) FROM T"),
            (Table{{u"1", u"NULL"}, {u"2", u"Y2"}, {u"3", u"Z3"}}));
  EXPECT_EQ(RowsOf(u"SELECT A, (SELECT B FROM E) FROM T WHERE A = 1"), (Table{{u"1", u"NULL"}}));
  // An arithmetic operand asks the sub-query's type while the text is parsed.
  EXPECT_EQ(RowsOf(u"SELECT A + (SELECT A FROM U WHERE A = 4) FROM T"), (Table{{u"5"}, {u"6"}, {u"7"}}));
  EXPECT_EQ(RowsOf(u"SELECT A + (SELECT A FROM U WHERE U.A = T.A) FROM T"), (Table{{u"NULL"}, {u"4"}, {u"6"}}));
}

TEST_P(SubQuerySQL, ACopyOfAnExpressionRunsItsOwnSubQuery) {
  MakeTUE();
  auto source = Parse(u"3 IN (SELECT A FROM U WHERE A > 2)");
  ASSERT_TRUE(source->RootExprNode()->GetBooleanValue());
  {
    TDVEExpression copy(&rig.Session(), nullptr);
    copy.Assign(*source, true);
    auto* node = dynamic_cast<TDVEExprNodeSubQuery*>(copy.RootExprNode());
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->Query(), static_cast<TDVEExprNodeSubQuery*>(source->RootExprNode())->Query());
    EXPECT_TRUE(node->GetBooleanValue());
    node->SourceNode()->Value->SetAsInteger(2);
    EXPECT_FALSE(node->GetBooleanValue());
  }
  EXPECT_TRUE(source->RootExprNode()->GetBooleanValue());
}

TEST_P(SubQuerySQL, AnUnclosedSubQueryFails) {
  MakeTUE();
  EXPECT_DVE_ERROR(Parse(u"A IN (SELECT A FROM U WHERE A > 2 3)"), 12518,
                   "')' symbol expected, but '3' found at line 1, column 35 - Native error: 12518");
}

// The nesting of queries counts against the expression limit: sub-queries,
// derived tables, joined tables and set operators, alone and together. At
// the limit the query runs; one level more is refused while it is parsed.
TEST(QueryNesting, TheLimitOfExpressionsCoversQueriesDerivedTablesAndJoins) {
  SQLRig rig(true);
  rig.Make(u"T", {{1, u"x"}});
  const int32_t limit = kDVEMaxExpressionDepth;
  auto scalar = [](int32_t n, std::u16string q = u"SELECT A FROM T") {
    for (int32_t i = 0; i < n; ++i) q = u"SELECT (" + q + u") AS A FROM T";
    return q;
  };
  auto exists = [](int32_t n) {
    std::u16string q = u"SELECT A FROM T";
    for (int32_t i = 0; i < n; ++i) q = u"SELECT A FROM T WHERE EXISTS (" + q + u")";
    return q;
  };
  auto in = [](int32_t n) {
    std::u16string q = u"SELECT A FROM T";
    for (int32_t i = 0; i < n; ++i) q = u"SELECT A FROM T WHERE A IN (" + q + u")";
    return q;
  };
  auto derived = [](int32_t n, std::u16string q) {
    for (int32_t i = 0; i < n; ++i) q = u"SELECT Q.A FROM (" + q + u") Q";
    return q;
  };
  auto joins = [](int32_t n, const char16_t* join) {
    std::u16string q = u"SELECT COUNT(*) FROM T T0";
    for (int32_t i = 1; i <= n; ++i) {
      const std::u16string t = u"T" + platform::AnsiToWide(std::to_string(i));
      q += join + (u" T " + t);
      if (join == std::u16string_view(u" JOIN"))
        q += u" ON " + t + u".A = T" + platform::AnsiToWide(std::to_string(i - 1)) + u".A";
    }
    return q;
  };
  auto commas = [](int32_t n) {
    std::u16string q = u"SELECT COUNT(*) FROM T T0";
    for (int32_t i = 1; i <= n; ++i) q += u", T T" + platform::AnsiToWide(std::to_string(i));
    return q;
  };
  auto unions = [](int32_t n) {
    std::u16string q = u"SELECT A FROM T";
    for (int32_t i = 0; i < n; ++i) q += u" UNION SELECT A FROM T";
    return q;
  };
  struct TCase {
    const char* name;
    std::u16string sql;
  };
  const std::vector<TCase> tooDeep = {
      {"scalar", scalar(limit + 1)},
      {"EXISTS", exists(limit + 1)},
      {"IN", in(limit + 1)},
      {"derived tables", derived(limit + 1, u"SELECT A FROM T")},
      {"derived tables in sub-queries", scalar(limit / 2, derived(limit / 2 + 1, u"SELECT A FROM T"))},
      {"sub-queries in derived tables", derived(limit / 2, scalar(limit / 2 + 1))},
      {"a join chain", joins(limit + 1, u" JOIN")},
      {"a FROM list", commas(limit + 1)},
      {"a set operator chain", unions(limit + 1)},
  };
  for (const TCase& c : tooDeep) {
    SCOPED_TRACE(c.name);
    EXPECT_DVE_ERROR(RowsOf(rig, c.sql), kDVEExpressionTooDeepError);
  }
  // At the SELECT of the first query one level too deep: each level's text
  // is «SELECT A FROM T WHERE A IN (», 28 characters.
  EXPECT_DVE_ERROR(RowsOf(rig, in(limit + 1)), kDVEExpressionTooDeepError,
                   "Expression is too deeply nested (more than 512 levels) at line 1, column " +
                       std::to_string(28 * (limit + 1) + 1) + " - Native error: 12547");

  // Each level costs its own work, not again that of the levels inside it:
  // EXISTS, IN and a chain of joins with their conditions run at the limit
  // too.
  const std::vector<TCase> atTheLimit = {
      {"scalar", scalar(limit)},
      {"EXISTS", exists(limit)},
      {"IN", in(limit)},
      {"derived tables", derived(limit, u"SELECT A FROM T")},
      {"sub-queries in derived tables", derived(limit / 2, scalar(limit / 2))},
      {"a join chain", joins(limit, u" CROSS JOIN")},
      {"a join chain with conditions", joins(limit, u" JOIN")},
      {"a set operator chain", unions(limit)},
  };
  for (const TCase& c : atTheLimit) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowsOf(rig, c.sql, true), (Table{{u"1"}})) << "live, as a tool asks";
  }
}

// A table that cannot open under derived tables 512 deep is reported once,
// naming it: each level wrapped the whole message again with its own text,
// megabytes and seconds of copying.
TEST(QueryNesting, AFailureDeepInsideDerivedTablesIsReportedOnce) {
  SQLRig rig(true);
  rig.Make(u"T", {{1, u"x"}});
  std::u16string q = u"SELECT A FROM NOSUCH";
  for (int32_t i = 0; i < kDVEMaxExpressionDepth; ++i) q = u"SELECT Q.A FROM (" + q + u") Q";
  try {
    RowsOf(rig, q);
    ADD_FAILURE() << "no error";
  } catch (const EDVEException& e) {
    EXPECT_EQ(e.NativeError, 10303);
    const std::u16string message = platform::ExceptionMessage(e);
    EXPECT_EQ(message.find(u"Cannot open table or sub-query."), message.rfind(u"Cannot open table or sub-query."));
    EXPECT_NE(message.find(u"TableName = NOSUCH"), std::u16string::npos) << platform::Utf16ToUtf8(message);
    EXPECT_LT(message.size(), 2000u);
  }
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, SubQuerySQL, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

}  // namespace
}  // namespace dve
