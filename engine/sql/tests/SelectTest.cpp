// SELECT from SQL text: the grammar and its errors, the operator tree built
// for FROM items, joins and query expressions, the result's rows and its
// live or read-only cursor, and the query component running statements on
// the engine's processor; on disk and memory databases whose tables are
// filled through the table component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEAOUnion.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "platform/db/Params.h"

namespace dve {
namespace {

using namespace dve::testing;
using Texts = std::vector<std::u16string>;
using Table = std::vector<Texts>;

using Row = SQLRig::Row;

class Select : public ::testing::TestWithParam<bool> {
 protected:
  Select() : rig(GetParam()) {}

  void Make(const std::u16string& name, const std::vector<Row>& rows) { rig.Make(name, rows); }
  // The three tables most tests read: T (1 x, 2 y, 3 z), U (2 Y2, 3 Z3, 4 W4)
  // and V (3 c, 4 d).
  void MakeTUV() {
    Make(u"T", {{1, u"x"}, {2, u"y"}, {3, u"z"}});
    Make(u"U", {{2, u"Y2"}, {3, u"Z3"}, {4, u"W4"}});
    Make(u"V", {{3, u"c"}, {4, u"d"}});
  }

  std::unique_ptr<TDVEQuery> Query(std::u16string_view sql) {
    auto q = std::make_unique<TDVEQuery>(nullptr);
    q->SetSessionName(rig.Database().SessionName());
    q->SetDatabaseName(rig.Database().DatabaseName());
    q->SetSQLText(sql);
    return q;
  }
  Table RowsOf(std::u16string_view sql) {
    auto q = Query(sql);
    q->Open();
    return Rows(*q);
  }
  // The statement run through a processor of the session; the processor
  // keeps its last command.
  std::unique_ptr<TDVELocalSQLProcessor> Run(std::u16string_view sql) {
    auto p = rig.Processor(sql);
    p->OpenQuery(nullptr);
    return p;
  }
  static TDVESQLUnion& UnionOf(TDVELocalSQLProcessor& p) { return dynamic_cast<TDVESQLUnion&>(*p.FQuery); }

  SQLRig rig;
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, Select, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

// The command the processor parses from sql (not run).
std::unique_ptr<TDVESQLUnion> Parsed(SQLRig& rig, std::u16string_view sql) {
  TDVELocalSQLProcessor p(rig.Session());
  TDVELexer lexer(sql, nullptr);
  EXPECT_TRUE(lexer.GetNextCommand());
  TToken token;
  lexer.GetCurrentToken(token);
  std::unique_ptr<TDVESQLCommand> command = p.ParseSQLCommand(lexer, token);
  return std::unique_ptr<TDVESQLUnion>(dynamic_cast<TDVESQLUnion*>(command.release()));
}
TDVESQLSelect& FirstSelect(TDVESQLUnion& u) {
  return *u.FRootNode->SelectCommand;
}

// The operator tree of sql, built and not run (a run lets the children go).
struct BuiltTree {
  std::unique_ptr<TDVESQLUnion> command;
  std::unique_ptr<TDVEAO> tree;  // goes first
};
BuiltTree Built(SQLRig& rig, std::u16string_view sql) {
  BuiltTree b{Parsed(rig, sql), nullptr};
  b.tree = b.command->BuildAOTree(&rig.Session(), nullptr);
  return b;
}

// The shape of an operator tree: tables by alias (else name), joins as
// (left, right), set operations as (left OP right), grouping as GROUP(...).
std::string Shape(const TDVEAO* ao) {
  if (ao == nullptr) return "-";
  if (ao->IsAOTable()) return platform::WideToAnsi(ao->TableAlias().empty() ? ao->TableName() : ao->TableAlias());
  if (const auto* u = dynamic_cast<const TDVEAOUnion*>(ao)) {
    const char* op = u->UnionType() == autUnion ? "UNION" : u->UnionType() == autIntersect ? "INTERSECT" : "EXCEPT";
    return "(" + Shape(ao->LeftAO()) + " " + op + " " + Shape(ao->RightAO()) + ")";
  }
  if (ao->IsAOGroupBy()) return "GROUP(" + Shape(ao->LeftAO()) + ")";
  return "(" + Shape(ao->LeftAO()) + ", " + Shape(ao->RightAO()) + ")";
}

// ---- The grammar ----

TEST_P(Select, TheSelectListAndItsAliases) {
  {
    auto u = Parsed(rig, u"SELECT * FROM T");
    EXPECT_TRUE(FirstSelect(*u).AllFields);
  }
  {
    auto u = Parsed(rig, u"SELECT T.*, A X, B DATE, A AS [FROM] FROM T");
    const auto& items = FirstSelect(*u).SelectList->Items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].AllFields);
    EXPECT_EQ(items[0].TableName, u"T");
    EXPECT_EQ(items[0].FieldName, u"*");
    EXPECT_EQ(items[1].Pseudonym, u"X");
    EXPECT_EQ(items[2].Pseudonym, u"DATE") << "a reserved word is an alias without AS";
    EXPECT_EQ(items[3].Pseudonym, u"FROM");
  }
  {
    auto u = Parsed(rig, u"SELECT A FROM T");
    EXPECT_EQ(FirstSelect(*u).SelectList->Items[0].Pseudonym, u"") << "FROM is never an alias";
  }
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT *, A FROM T"), 30184,
                   "Token 'FROM' expected, but ',' found at line 1, column 9 - Native error: 30184");
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT A AS FROM T"), 30184) << "AS takes FROM as the alias";
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT A AS"), 30162);
}

// A "||" chain of columns, whose choice between OR and concatenation waits
// for the columns' types, is one node however long: 3,000 columns prepare
// (each operand's type asked once, not again at every link) and concatenate,
// in the select list and in WHERE, over an empty table and a filled one.
TEST_P(Select, ALongChainOfColumnsConcatenates) {
  Make(u"T", {{1, u"x"}, {2, u"yz"}});
  Make(u"E", {});
  constexpr int32_t kTerms = 3000;
  std::u16string chain = u"B";
  for (int32_t i = 1; i < kTerms; ++i) chain += u" || B";
  auto repeated = [](std::u16string_view part) {
    std::u16string s;
    for (int32_t i = 0; i < kTerms; ++i) s += part;
    return s;
  };
  EXPECT_EQ(RowsOf(u"SELECT " + chain + u" AS R FROM E"), Table{});
  EXPECT_EQ(RowsOf(u"SELECT A, " + chain + u" AS R FROM T ORDER BY A"),
            (Table{{u"1", repeated(u"x")}, {u"2", repeated(u"yz")}}));
  EXPECT_EQ(RowsOf(u"SELECT A FROM T WHERE " + chain + u" = '" + repeated(u"yz") + u"'"), (Table{{u"2"}}));
  // A text operand part way decides the chain there.
  EXPECT_EQ(RowsOf(u"SELECT A FROM T WHERE B || B || '-' || " + chain + u" = 'xx-" + repeated(u"x") + u"'"),
            (Table{{u"1"}}));
}

TEST_P(Select, TopAndOrderByClauses) {
  {
    auto u = Parsed(rig, u"SELECT TOP 10, 5 A, B FROM T ORDER BY 2 DESC NOCASE, T.A, B NOCASE");
    TDVESQLSelect& s = FirstSelect(*u);
    EXPECT_EQ(s.TopRowCount, 10);
    EXPECT_EQ(s.FirstRowNo, 5);
    ASSERT_EQ(s.OrderBySpecs.size(), 3u);
    EXPECT_EQ(s.OrderBySpecs[0].ColumnNumber, 2);
    EXPECT_TRUE(s.OrderBySpecs[0].Descending);
    EXPECT_TRUE(s.OrderBySpecs[0].CaseInsensitive);
    EXPECT_EQ(s.OrderBySpecs[1].TableName, u"T");
    EXPECT_EQ(s.OrderBySpecs[1].ColumnName, u"A");
    EXPECT_EQ(s.OrderBySpecs[1].ColumnNumber, -1);
    EXPECT_FALSE(s.OrderBySpecs[2].Descending);
    EXPECT_TRUE(s.OrderBySpecs[2].CaseInsensitive);
  }
  {
    auto u = Parsed(rig, u"SELECT A FROM T ORDER BY INDEX IX");
    EXPECT_EQ(FirstSelect(*u).OrderByIndex, u"IX");
    EXPECT_TRUE(FirstSelect(*u).OrderBySpecs.empty());
  }
  const std::vector<std::pair<const char16_t*, int32_t>> errors = {
      {u"SELECT TOP X A FROM T", 30158},
      {u"SELECT TOP 1, X A FROM T", 30159},
      {u"SELECT A FROM T ORDER BY ,", 30187},
      {u"SELECT A FROM T ORDER BY A,", 30189},
      {u"SELECT A FROM T ORDER A", 30188},
      {u"SELECT A FROM T ORDER BY INDEX", 11244},
      {u"SELECT A FROM T ORDER BY T.,", 30186},
      {u"SELECT A FROM T GROUP A", 30185},
      {u"SELECT A FROM T INTO U", 11337},
      {u"SELECT A INTO", 30165},
      {u"GET TABLE", 11978},
  };
  for (const auto& [sql, code] : errors) {
    SCOPED_TRACE(platform::WideToAnsi(sql));
    EXPECT_DVE_ERROR(Parsed(rig, sql), code);
  }
}

TEST_P(Select, ATokenAfterTheQueryAndAHavingWithoutGroupingRaise) {
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT * FROM T LIMIT 5"), kDVETokenAfterQueryError,
                   "Unexpected token '5' found at line 1, column 23 - Native error: 30190");
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT A FROM T ORDER BY A B"), kDVETokenAfterQueryError);
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT A FROM T HAVING A > 1"), kDVEHavingWithoutGroupingError,
                   "HAVING needs GROUP BY or an aggregate in the select list, line 1, column 17 - Native error: 12429");
  // Grouping by GROUP BY or by an aggregate lets HAVING apply.
  MakeTUV();
  EXPECT_EQ(RowsOf(u"SELECT A FROM T GROUP BY A HAVING A > 1"), (Table{{u"2"}, {u"3"}}));
  EXPECT_EQ(RowsOf(u"SELECT COUNT(*) FROM T HAVING COUNT(*) > 5"), Table{});
}

TEST_P(Select, RowsOfTheClauses) {
  MakeTUV();
  EXPECT_EQ(RowsOf(u"SELECT * FROM T"), (Table{{u"1", u"x"}, {u"2", u"y"}, {u"3", u"z"}}));
  EXPECT_EQ(RowsOf(u"SELECT COUNT(*) FROM T"), (Table{{u"3"}})) << "an aggregate groups without GROUP BY";
  EXPECT_EQ(RowsOf(u"SELECT B, A FROM T ORDER BY 2 DESC"), (Table{{u"z", u"3"}, {u"y", u"2"}, {u"x", u"1"}}));
  EXPECT_EQ(RowsOf(u"SELECT A FROM T ORDER BY T.A DESC"), (Table{{u"3"}, {u"2"}, {u"1"}}));
  EXPECT_EQ(RowsOf(u"SELECT A + 1 N FROM T WHERE N > 2"), (Table{{u"3"}, {u"4"}})) << "an alias in WHERE";
  EXPECT_EQ(RowsOf(u"SELECT TOP 2, 2 A FROM T ORDER BY A"), (Table{{u"2"}, {u"3"}}));
  EXPECT_EQ(RowsOf(u"SELECT DISTINCT A - A FROM T"), (Table{{u"0"}}));
  rig.Exec(u"CREATE INDEX IX ON T (B DESC)");
  EXPECT_EQ(RowsOf(u"SELECT A FROM T ORDER BY INDEX IX"), (Table{{u"3"}, {u"2"}, {u"1"}}));
  // Each command of a script ends at its ";": the last one gives the cursor.
  {
    auto p = Run(u"SELECT A FROM T; SELECT B FROM U WHERE A = 4;");
    EXPECT_EQ(FirstColumn(*UnionOf(*p).GetResultDataset()), Texts{u"W4"});
  }
  // TOP n, m and no LIMIT (kept on purpose).
  EXPECT_DVE_ERROR(RowsOf(u"SELECT A FROM T LIMIT 2"), kDVETokenAfterQueryError);
  // FROM is required (kept on purpose).
  EXPECT_DVE_ERROR(RowsOf(u"SELECT 1"), 30184);
  EXPECT_DVE_ERROR(RowsOf(u"SELECT A, B FROM T ORDER BY 3"), 11666);
  EXPECT_DVE_ERROR(RowsOf(u"SELECT A FROM T WHERE NOWHERE = 1"), 11764);
}

// An aggregate over a CASE or COALESCE takes the operand's null test and
// value from one evaluation when nothing under it runs statements of its
// own; a stored function under it still runs for the test and the value.
TEST_P(Select, AggregatesOverCaseAndCoalesceCountTheirOwnRows) {
  Make(u"T", {{1, u"x"}, {2, nullptr}, {std::nullopt, u"x"}, {4, u"y"}, {std::nullopt, nullptr}});
  EXPECT_EQ(RowsOf(u"SELECT SUM(CASE WHEN B = 'x' THEN 1 ELSE 0 END), SUM(CASE WHEN B = 'x' THEN A END), "
                   u"COUNT(CASE WHEN A > 1 THEN B END), SUM(COALESCE(A, 10)), MAX(CASE WHEN B <> 'x' THEN A END), "
                   u"AVG(COALESCE(A, 0)), SUM(CASE WHEN B = 'z' THEN 1 END) FROM T"),
            (Table{{u"2", u"1", u"1", u"27", u"4", u"1", u"0"}}));
  rig.Exec(u"CREATE FUNCTION BUMP(V: INTEGER): INTEGER; BEGIN @RUNS := COALESCE(@RUNS, 0) + 1; RESULT := V; END;");
  auto p = Run(u"SELECT SUM(CASE WHEN A > 1 THEN BUMP(A) END) FROM T");
  EXPECT_EQ(FirstColumn(*UnionOf(*p).GetResultDataset()), Texts{u"6"});
  TDVESQLParam* runs = rig.Session().SessionVariables->GetParamByName(u"@RUNS");
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->AsInteger(), 4) << "a null test and a value for each of the two rows";
}

TEST_P(Select, GetTablesListsTheTablesOrderedByTheColumnGiven) {
  MakeTUV();
  auto byName = RowsOf(u"GET TABLES");
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName[0][0], u"T");
  EXPECT_EQ(byName[2][0], u"V");
  auto u = Parsed(rig, u"GET TABLES 2");
  EXPECT_EQ(FirstSelect(*u).OrderBySpecs.at(0).ColumnNumber, 2);
  EXPECT_EQ(RowsOf(u"GET TABLES 2").size(), 3u);
}

TEST_P(Select, ALiveRequestIsLiveOnlyWhenTheTableItselfIsTheResult) {
  MakeTUV();
  struct Case {
    const char16_t* sql;
    bool live;
  };
  for (const Case& c : {Case{u"SELECT * FROM T", true}, Case{u"SELECT A FROM T WHERE A > 1", true},
                        Case{u"SELECT DISTINCT A FROM T", false}, Case{u"SELECT COUNT(*) FROM T", false},
                        Case{u"SELECT * FROM T, U WHERE T.A = U.A", false}}) {
    SCOPED_TRACE(platform::WideToAnsi(c.sql));
    auto p = rig.Processor(c.sql);
    TDVECursor* cursor = p->OpenQuery(nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(p->ReadOnly, !c.live);
    EXPECT_EQ(cursor->ReadOnly, !c.live);
    auto notLive = rig.Processor(c.sql);
    notLive->RequestLive = false;
    notLive->OpenQuery(nullptr);
    EXPECT_TRUE(notLive->ReadOnly) << "without a live request every result is read-only";
  }
}

// ---- FROM and query expressions ----

TEST_P(Select, JoinsNestAsWritten) {
  MakeTUV();
  struct Case {
    const char16_t* sql;
    const char* shape;
  };
  for (const Case& c : {
           Case{u"SELECT * FROM T A LEFT JOIN U B ON A.A = B.A LEFT JOIN V C ON B.A = C.A", "((A, B), C)"},
           Case{u"SELECT * FROM T A CROSS JOIN U B CROSS JOIN V C", "(A, (B, C))"},
           Case{u"SELECT * FROM T, U, V", "((T, U), V)"},
           Case{u"SELECT * FROM (T A JOIN U B USING (A)) JOIN V C ON A.A = C.A", "((A, B), C)"},
       }) {
    SCOPED_TRACE(platform::WideToAnsi(c.sql));
    EXPECT_EQ(Shape(Built(rig, c.sql).tree.get()), c.shape);
  }
}

TEST_P(Select, JoinRows) {
  MakeTUV();
  EXPECT_EQ(RowsOf(u"SELECT T.A, U.B FROM T, U WHERE T.A = U.A ORDER BY 1"), (Table{{u"2", u"Y2"}, {u"3", u"Z3"}}))
      << "a comma list with a WHERE equality is an inner join";
  EXPECT_EQ(RowsOf(u"SELECT T.A, U.A FROM T, U").size(), 9u) << "without one a cross join";
  // A join whose columns nobody reads still holds its rows.
  EXPECT_EQ(RowsOf(u"SELECT COUNT(*) FROM T, U"), (Table{{u"9"}}));
  EXPECT_EQ(RowsOf(u"SELECT COUNT(*) FROM T CROSS JOIN U WHERE T.A = 1"), (Table{{u"3"}}));
  EXPECT_EQ(RowsOf(u"SELECT T.A, U.B FROM T LEFT JOIN U ON T.A = U.A ORDER BY 1"),
            (Table{{u"1", u"NULL"}, {u"2", u"Y2"}, {u"3", u"Z3"}}));
  // A WHERE equality between the sides of an outer join filters the joined
  // rows; it never becomes a join key.
  EXPECT_EQ(RowsOf(u"SELECT T.A, U.B FROM T LEFT JOIN U ON T.A = U.A WHERE T.B = U.B"), Table{});
  // An ON part neither side can take decides the matches of an outer join.
  EXPECT_EQ(RowsOf(u"SELECT T.A, U.B FROM T LEFT JOIN U ON T.A = U.A AND T.A + U.A > 5 ORDER BY 1"),
            (Table{{u"1", u"NULL"}, {u"2", u"NULL"}, {u"3", u"Z3"}}));
  EXPECT_EQ(RowsOf(u"SELECT T.A, V.B FROM T JOIN U USING (A) JOIN V ON T.A = V.A"), (Table{{u"3", u"c"}}));
  EXPECT_DVE_ERROR(RowsOf(u"SELECT * FROM T JOIN U ON T.A = U.A JOIN V ON V.A = U.A AND V.B = W.B"), 12230);
  EXPECT_DVE_ERROR(RowsOf(u"SELECT * FROM T LEFT JOIN U"), 10333) << "a join without columns";
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT * FROM T LEFT U"), 30171);
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT * FROM T INNER ON"), 30175);
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT * FROM T JOIN"), 30176);
}

TEST_P(Select, ASubQueryInFromRunsWithItsTextRebuilt) {
  Make(u"T", {{1, u"it's"}, {2, u"y"}, {3, u"z"}});
  auto q = Query(u"SELECT S.A FROM (SELECT A, B FROM T WHERE B = 'it''s' OR A = :P) S ORDER BY 1");
  q->ParamByName(u"P")->SetAsInteger(3);
  q->Open();
  EXPECT_EQ(Rows(*q), (Table{{u"1"}, {u"3"}}));
  q->Close();

  auto u = Parsed(rig, u"SELECT * FROM (SELECT A FROM T WHERE B = 'it''s' OR B = :P OR (A = 1)) AS S");
  const TDVETableReference& item = *FirstSelect(*u).FromTables.at(0);
  EXPECT_EQ(item.TableType, attSubQuery);
  EXPECT_EQ(item.Pseudonym, u"S");
  EXPECT_EQ(item.SubQuerySQL, u"SELECT A FROM T WHERE B = 'it''s' OR B = :'P' OR ( A = 1 )");
}

TEST_P(Select, QueryExpressions) {
  MakeTUV();
  struct Case {
    const char16_t* sql;
    const char* shape;
  };
  for (const Case& c : {
           Case{u"SELECT A FROM T INTERSECT SELECT A FROM U UNION SELECT A FROM V", "((T INTERSECT U) UNION V)"},
           Case{u"SELECT A FROM T UNION SELECT A FROM U INTERSECT SELECT A FROM V", "(T UNION (U INTERSECT V))"},
           Case{u"(SELECT A FROM T UNION SELECT A FROM U) EXCEPT SELECT A FROM V", "((T UNION U) EXCEPT V)"},
           Case{u"SELECT A FROM T MINUS SELECT A FROM U", "(T EXCEPT U)"},
       }) {
    SCOPED_TRACE(platform::WideToAnsi(c.sql));
    EXPECT_EQ(Shape(Built(rig, c.sql).tree.get()), c.shape);
  }
  EXPECT_EQ(RowsOf(u"SELECT A FROM T UNION SELECT A FROM U ORDER BY 1"), (Table{{u"1"}, {u"2"}, {u"3"}, {u"4"}}));
  EXPECT_EQ(RowsOf(u"SELECT A FROM T UNION ALL SELECT A FROM U").size(), 6u);
  EXPECT_EQ(RowsOf(u"(SELECT A FROM T) EXCEPT SELECT A FROM U"), (Table{{u"1"}}));
  EXPECT_EQ(RowsOf(u"(SELECT A FROM T) ORDER BY A DESC"), (Table{{u"3"}, {u"2"}, {u"1"}}));
  EXPECT_EQ(RowsOf(u"SELECT A FROM T UNION SELECT A FROM U ORDER BY A DESC").front(), Texts{u"4"});
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT A FROM T UNION T"), 30194);
  EXPECT_DVE_ERROR(Parsed(rig, u"SELECT A FROM T UNION CORRESPONDING BY A SELECT A FROM U"), 30193);
}

TEST_P(Select, TheIntoOfAUnionsFirstSelectReceivesTheWholeResult) {
  MakeTUV();
  Run(u"SELECT A INTO W FROM T UNION SELECT A FROM U");
  EXPECT_EQ(RowsOf(u"SELECT A FROM W ORDER BY A"), (Table{{u"1"}, {u"2"}, {u"3"}, {u"4"}}));
  // Under EXCEPT it would get one member's rows: it is not applied.
  auto p = Run(u"SELECT A INTO X FROM T EXCEPT SELECT A FROM U");
  EXPECT_TRUE(UnionOf(*p).IntoTable.empty());
}

TEST_P(Select, ACopyOfAParsedQueryRunsOnItsOwn) {
  MakeTUV();
  auto source = Parsed(rig, u"SELECT T.A, U.B FROM T JOIN U ON T.A = U.A WHERE T.A > 2 ORDER BY 1");
  std::unique_ptr<TDVESQLCommand> copy = source->MakeCopy(&rig.Session(), nullptr);
  bool readOnly = false;
  copy->ExecSQL(true, false, readOnly);
  EXPECT_EQ(Rows(*copy->GetResultDataset()), (Table{{u"3", u"Z3"}}));
  copy.reset();
  // The source keeps its clauses and builds a tree of its own.
  source->ExecSQL(true, false, readOnly);
  EXPECT_EQ(Rows(*source->GetResultDataset()), (Table{{u"3", u"Z3"}}));

  TDVESQLSelect select(source->DatabaseParams(), nullptr);
  EXPECT_DVE_ERROR(select.Assign(source.get()), 12185,
                   "Error in Assign method - invalid source class. Self.ClassName = TDVESQLSelect, "
                   "Source.ClassName = TDVESQLUnion - Native error: 12185");
}

TEST_P(Select, AViewIsMadeFromTheTablesItsQueryReads) {
  MakeTUV();
  rig.Session().CreateView(u"VW", u"SELECT T.A FROM T, U WHERE T.A = U.A", nullptr, false, u"");
  std::unique_ptr<TDVEViewDef> view = rig.Session().FindView(u"VW");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->FindChild(std::u16string_view(u"T")));
  EXPECT_TRUE(view->FindChild(std::u16string_view(u"U")));
  EXPECT_EQ(RowsOf(u"SELECT A FROM VW ORDER BY A"), (Table{{u"2"}, {u"3"}}));
}

// ---- The processor and the query component ----

TEST_P(Select, AStatementWithParametersParsesOnceAndSeesNewValues) {
  MakeTUV();
  auto p = rig.Processor(u"SELECT B FROM T WHERE A = :P");
  TDVESQLParam* param = p->SQLParams->AddCreated();
  param->SetName(u"P");
  param->SetAsInteger(1);
  p->OpenQuery(nullptr);
  ASSERT_NE(p->FQueryList, nullptr);
  auto* command = dynamic_cast<TDVESQLUnion*>((*p->FQueryList)[0].get());
  ASSERT_NE(command, nullptr);
  const uint64_t parsed = DVEWorkCounts().CommandsParsed.load();
  auto value = [&] {
    TDVEDataSet* result = command->GetResultDataset();
    return FirstColumn(*result);
  };
  EXPECT_EQ(value(), Texts{u"x"});
  p->OpenQuery(nullptr);
  EXPECT_FALSE(p->FParamsChanged) << "the same values are not pushed again";
  EXPECT_EQ(value(), Texts{u"x"});
  param->SetAsInteger(3);
  p->OpenQuery(nullptr);
  EXPECT_TRUE(p->FParamsChanged);
  EXPECT_EQ((*p->FQueryList)[0].get(), command) << "not parsed again";
  EXPECT_EQ(DVEWorkCounts().CommandsParsed.load(), parsed) << "not parsed again";
  EXPECT_EQ(value(), Texts{u"z"});
}

TEST_P(Select, APreparedQueryReopensWithNewValuesWithoutParsingAgain) {
  MakeTUV();
  auto q = Query(u"SELECT B FROM T WHERE A = :P");
  q->ParamByName(u"P")->SetAsInteger(2);
  q->Prepare();
  q->Open();
  EXPECT_EQ(FirstColumn(*q), Texts{u"y"});
  auto* p = dynamic_cast<TDVELocalSQLProcessor*>(q->StmtHandle());
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->FQueryList, nullptr);
  const TDVESQLCommand* command = (*p->FQueryList)[0].get();
  q->Close();
  q->ParamByName(u"P")->SetAsInteger(3);
  q->Open();
  EXPECT_EQ(FirstColumn(*q), Texts{u"z"});
  EXPECT_EQ(q->StmtHandle(), p);
  EXPECT_EQ((*p->FQueryList)[0].get(), command);
  q->Close();
  q->UnPrepare();
  EXPECT_EQ(q->RowsAffected(), -1) << "a SELECT changes nothing";
  auto once = Query(u"SELECT * FROM T");
  once->Open();
  once->Close();
  EXPECT_EQ(once->RowsAffected(), -1);
}

// A text constant of the other width than the column it is compared with
// (an 8-bit literal or parameter against wide text, a wide one against 8-bit
// text, in a comparison or an IN list) is converted once for the run, not
// for each row: a prepared query
// given another value, of the same length too, finds the rows a query made
// anew for that value finds, on either side of the comparison.
TEST_P(Select, TextConstantsOfTheOtherWidthMatchTheirRowsOnEveryRun) {
  rig.Exec(u"CREATE TABLE TW (ID INTEGER, W WIDESTRING(5), S VARCHAR(5))");
  for (const char16_t* row : {u"1, 'a', 'a'", u"2, 'b', 'b'", u"3, 'A', 'A'", u"4, 'ab', 'ab'", u"5, '\u0142', 'x'",
                              u"6, '\u00e9', '\u00e9'", u"7, NULL, NULL", u"8, 'q', '?'"})
    rig.Exec(std::u16string(u"INSERT INTO TW VALUES (") + row + u")");
  struct TValue {
    std::u16string text;
    bool wide;  // bound as wide text, else as 8-bit text where it fits
    Texts ids;
  };
  struct TCase {
    const char16_t* sql;
    std::vector<TValue> runs;
  };
  const std::vector<TCase> cases = {
      {u"SELECT ID FROM TW WHERE W = :P ORDER BY ID",
       {{u"a", false, {u"1"}},
        {u"b", false, {u"2"}},
        {u"A", false, {u"3"}},
        {u"ab", false, {u"4"}},
        {u"\u00e9", false, {u"6"}},
        {u"\u0142", true, {u"5"}},
        {u"b", true, {u"2"}},
        {u"a", false, {u"1"}}}},
      {u"SELECT ID FROM TW WHERE :P < W ORDER BY ID",
       {{u"aa", false, {u"2", u"4", u"5", u"6", u"8"}},
        {u"b", false, {u"5", u"6", u"8"}},
        {u"aa", true, {u"2", u"4", u"5", u"6", u"8"}}}},
      {u"SELECT ID FROM TW WHERE W IN ('b', :P, 'ab') ORDER BY ID",
       {{u"a", false, {u"1", u"2", u"4"}},
        {u"A", false, {u"2", u"3", u"4"}},
        {u"q", false, {u"2", u"4", u"8"}},
        {u"\u0142", true, {u"2", u"4", u"5"}},
        {u"a", true, {u"1", u"2", u"4"}}}},
      {u"SELECT ID FROM TW WHERE (S = :P) OR (W = 'ab') ORDER BY ID",
       {{u"a", true, {u"1", u"4"}},
        {u"b", true, {u"2", u"4"}},
        {u"\u00e9", true, {u"4", u"6"}},
        {u"x", false, {u"4", u"5"}},
        {u"\u0142", true, {u"4", u"8"}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.sql));
    auto kept = Query(c.sql);
    auto bind = [](TDVEQuery& q, const TValue& v) {
      if (v.wide)
        q.ParamByName(u"P")->SetAsWideString(v.text);
      else
        q.ParamByName(u"P")->SetAsString(v.text);
    };
    bind(*kept, c.runs.front());
    kept->Prepare();
    for (const TValue& v : c.runs) {
      SCOPED_TRACE(platform::WideToAnsi(v.text));
      bind(*kept, v);
      kept->Open();
      const Texts ids = FirstColumn(*kept);
      kept->Close();
      EXPECT_EQ(ids, v.ids);
      auto fresh = Query(c.sql);
      bind(*fresh, v);
      fresh->Open();
      EXPECT_EQ(FirstColumn(*fresh), ids) << "as the statement prepared anew";
    }
    kept->UnPrepare();
  }
}

TEST_P(Select, ADetailQueryFollowsItsMastersRecordNotItsFields) {
  MakeTUV();
  auto master = rig.Table(u"T");
  master->Open();
  platform::TDataSource source(nullptr);
  source.SetDataSet(master.get());
  auto detail = Query(u"SELECT B FROM U WHERE A = :A");
  detail->SetDataSource(&source);
  detail->Open();
  EXPECT_EQ(FirstColumn(*detail), Texts{}) << "T's first A (1) is not in U";
  master->Next();
  EXPECT_EQ(FirstColumn(*detail), Texts{u"Y2"});
  master->Next();
  EXPECT_EQ(FirstColumn(*detail), Texts{u"Z3"});
  master->Edit();
  master->Fields().Fields(0)->SetAsInteger(4);
  EXPECT_EQ(FirstColumn(*detail), Texts{u"Z3"}) << "a field change alone does not reopen it";
  master->Cancel();
  detail->Close();
  detail->SetDataSource(nullptr);
}

}  // namespace
}  // namespace dve
