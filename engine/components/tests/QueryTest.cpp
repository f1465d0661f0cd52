// The query component on the SQL processor's interface. The engine's own
// processor comes later; here a stand-in plays it over a real local cursor
// on a table of an in-memory database: a SELECT gives that cursor (the
// statement keeps it), any other text changes a given number of rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/tests/support/DatabaseErrors.h"
#include "engine/components/tests/support/LocalTableDataSet.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/db/DBError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;

// The database, the people table and each TestQuery give this one name, which is how they meet in
// the same in-memory database.
constexpr const char* kDatabase = "QueryTestDB";

// One run of a statement: its text and its parameters as "NAME=value".
struct Run {
  std::u16string sql;
  // A null value is written as "ID=<null>", so it can be told from an empty text, which gives
  // "ID=".
  std::vector<std::u16string> params;
};

// Records each run and then answers by the first word of the text alone. The rest of the SQL is
// not evaluated: "WHERE ID > :ID" still gives all rows of the table, so tests read parameter
// effects from the recorded runs and not from the rows.
class StandInProcessor : public TDVESQLProcessor {
 public:
  StandInProcessor(TDVEQuery* query, std::u16string table, int64_t changedRows, std::vector<Run>& runs)
      : TDVESQLProcessor(query), FQuery(query), FTable(std::move(table)), FChangedRows(changedRows), FRuns(runs) {}

  TDVECursor* OpenQuery(TDVEWideStringList* tableNames) override {
    TDVESQLProcessor::OpenQuery(tableNames);
    // Text and values are copied at the moment of the run, so a parameter set later does not
    // change an entry already recorded.
    Run run{SQLText, {}};
    for (int32_t i = 0; i < SQLParams->Count(); ++i) {
      const TDVESQLParam& p = *SQLParams->GetValue(i);
      run.params.push_back(p.Name() + u"=" + (p.IsNull() ? u"<null>" : p.AsWideString()));
    }
    FRuns.push_back(std::move(run));
    FNeverOpened = false;
    // The match is exact: only a text beginning with upper-case SELECT gives a cursor. One with a
    // leading blank or in lower case would count as a row-changing statement.
    if (SQLText.starts_with(u"SELECT")) {
      // A second run makes a new result; the dataset has forgotten the old.
      FResult.reset();
      // The read-only mark follows the request: a query that asked for a live result gets ReadOnly
      // false, any other gets true. The tests later read this through the query's ReadOnly().
      ReadOnly = !RequestLive;
      // Held locally until it is open: if opening throws, the cursor is freed here and FResult
      // stays empty.
      auto c = std::make_unique<TDVELocalCursor>(FQuery->GetBaseSession());
      c->TableName = FTable;
      c->InMemory = true;
      c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
      FResult = std::move(c);
      // The caller gets a plain pointer while FResult keeps the ownership. It is valid until the
      // next run that is a SELECT or until this processor is destroyed, whichever comes first.
      return FResult.get();
    }
    // Returning no cursor is how the query learns that the statement has no result; the count is
    // left in RowsAffected for it to read.
    RowsAffected = FChangedRows;
    return nullptr;
  }

 private:
  TDVEQuery* FQuery;  // not owned
  std::u16string FTable;
  // Copied when the processor is made. A test must set TestQuery::ChangedRows before the statement
  // is created, as a later change reaches only the next statement.
  int64_t FChangedRows;
  // Refers to TestQuery::Runs, so the record survives the processor, and the query object must
  // outlive it.
  std::vector<Run>& FRuns;
  std::unique_ptr<TDVELocalCursor> FResult;
};

class TestQuery : public TDVEQuery {
 public:
  TestQuery() : TDVEQuery(nullptr) {
    SetInMemory(true);
    SetDatabaseName(kDatabase);
  }
  ~TestQuery() override {
    Destroying();
    Close();
    UnPrepare();
  }
  // The stand-in processor is made only while a table is given.
  std::u16string Table;
  int64_t ChangedRows = 0;
  int Made = 0;
  std::vector<Run> Runs;

 protected:
  // Table and ChangedRows are read at this moment, so both must be set before the query prepares,
  // opens or executes.
  std::unique_ptr<TDVESQLProcessor> CreateSQLProcessor() override {
    if (Table.empty()) return TDVEQuery::CreateSQLProcessor();
    ++Made;
    return std::make_unique<StandInProcessor>(this, Table, ChangedRows, Runs);
  }
};

// Keeps the order of the list, so comparing the result checks the order of the parameters as well
// as their names.
std::vector<std::u16string> Names(const platform::TParams& params) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < params.Count(); ++i) out.push_back(params.Items(i)->Name());
  return out;
}

class QueryTest : public ::testing::Test {
 protected:
  // The database is opened before the table that lives in it, and the table is filled before a
  // query can open it. Each test starts with the rows (1, name1), (2, name2) and (3, name3).
  void SetUp() override {
    db = std::make_unique<TDVEDatabase>(nullptr);
    db->SetDatabaseName(kDatabase);
    db->SetInMemory(true);
    db->Open();
    people = std::make_unique<LocalTableDataSet>(std::vector<Column>{{u"ID", aftInteger}, {u"NAME", aftString, 20}},
                                                 kDatabase);
    people->Open();
    for (int32_t id = 1; id <= 3; ++id) {
      people->Append();
      people->FieldByName(u"ID")->SetAsInteger(id);
      people->FieldByName(u"NAME")->SetAsString(u"name" + platform::Utf8ToUtf16(std::to_string(id)));
      people->Post();
    }
    q.Table = people->TableName();
  }
  void TearDown() override {
    q.Close();
    q.UnPrepare();
    // A handler may capture locals of the test body, which no longer exist here. Dropping it keeps
    // it from being called while the members are destroyed.
    db->BeforeExecuteSQL = nullptr;
  }

  std::unique_ptr<TDVEDatabase> db;
  std::unique_ptr<LocalTableDataSet> people;
  // Declared last so that it is destroyed first, before the table and the database it works on.
  TestQuery q;
};

TEST_F(QueryTest, TheSameTextAgainDoesNothing) {
  q.SetSQLText(u"SELECT * FROM people WHERE ID > :ID");
  q.ParamByName(u"ID")->SetAsInteger(1);
  q.Prepare();
  q.Open();
  ASSERT_EQ(q.Made, 1);

  // Giving an equal text must be a true no-op: the cursor stays open, the statement stays, ID
  // keeps its 1 and no second run is recorded.
  q.SetSQLText(u"SELECT * FROM people WHERE ID > :ID");
  EXPECT_TRUE(q.Active());
  EXPECT_TRUE(q.Prepared());
  EXPECT_NE(q.StmtHandle(), nullptr);
  EXPECT_EQ(q.ParamByName(u"ID")->AsInteger(), 1);
  EXPECT_EQ(q.Runs.size(), 1u);

  // Another text closes and unprepares.
  q.SetSQLText(u"SELECT * FROM people WHERE ID < :ID");
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.StmtHandle(), nullptr);
  // The value survives although the statement does not, because the new text has a parameter named
  // ID too.
  EXPECT_EQ(q.ParamByName(u"ID")->AsInteger(), 1);
}

TEST_F(QueryTest, PositionalParametersAreNamedBeforeTheyAreParsed) {
  q.SetSQLText(u"UPDATE people SET NAME = ? WHERE ID = ?");
  const std::u16string text = q.SQL().GetText();
  // Question marks are numbered from 0, left to right, so the text becomes "SET NAME =
  // :DVE_MS_Param0 WHERE ID = :DVE_MS_Param1".
  EXPECT_EQ(text.find(u'?'), std::u16string::npos) << platform::Utf16ToUtf8(text);
  EXPECT_NE(text.find(u":DVE_MS_Param0"), std::u16string::npos);
  EXPECT_NE(text.find(u":DVE_MS_Param1"), std::u16string::npos);
  // The list holds the rewritten text's lines; the statement the text itself.
  EXPECT_EQ(q.Text() + u"\r\n", text);
  EXPECT_EQ(Names(q.Params()), (std::vector<std::u16string>{u"DVE_MS_Param0", u"DVE_MS_Param1"}));

  // A "?" inside a quoted text is no parameter.
  q.SetSQLText(u"SELECT * FROM people WHERE NAME = '?'");
  // The list's text ends its last line with a break too, hence the trailing "\r\n" that the given
  // text did not have.
  EXPECT_EQ(q.SQL().GetText(), u"SELECT * FROM people WHERE NAME = '?'\r\n");
  EXPECT_TRUE(q.Params().IsEmpty());
}

// While a form is read, the streamed parameters are the query's: the text
// is only named and parsed, no parameter made.
TEST_F(QueryTest, ATextReadWithItsFormCreatesNoParameters) {
  q.BeginLoading();
  q.SQL().SetText(u"SELECT * FROM people WHERE ID = ? AND NAME = :N");
  const std::u16string text = q.SQL().GetText();
  EXPECT_NE(text.find(u":DVE_MS_Param0"), std::u16string::npos) << platform::Utf16ToUtf8(text);
  // Set through the list and not with SetSQLText, the text is the list's own, closing line break
  // included.
  EXPECT_EQ(q.Text(), text);
  EXPECT_TRUE(q.Params().IsEmpty());
  q.EndLoading();
  EXPECT_TRUE(q.Params().IsEmpty());
  EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, ATextTheLexerRefusesRaisesItsErrorAndTheQueryTakesTheNextText) {
  // The quote before the 1 is never closed, so the lexer fails after a "?" has already appeared in
  // the same text.
  EXPECT_DVE_ERROR(q.SetSQLText(u"SELECT * FROM people WHERE NAME = ? AND ID = '1"), 30061);
  q.SetSQLText(u"SELECT * FROM people WHERE ID = ?");
  // Numbering starts again at 0: the refused text leaves neither a parameter nor a shifted count
  // behind.
  EXPECT_EQ(Names(q.Params()), (std::vector<std::u16string>{u"DVE_MS_Param0"}));
  q.ParamByName(u"DVE_MS_Param0")->SetAsInteger(2);
  q.Open();
  EXPECT_EQ(q.Runs.back().params, (std::vector<std::u16string>{u"DVE_MS_Param0=2"}));
}

TEST_F(QueryTest, ANewTextKeepsTheValuesOfTheNamesItStillHas) {
  struct Case {
    bool paramCheck;
    std::vector<std::u16string> names;
    std::u16string a, b, c;  // the values afterwards; "-" for a parameter not there
  };
  // With checking on, the list is rebuilt from the new text: C is new and null, A keeps 1, B is
  // gone. With checking off, the list of the first text stays as it was, B=2 and A=1, and C is
  // never made.
  const Case cases[] = {
      {true, {u"C", u"A"}, u"1", u"-", u"<null>"},
      {false, {u"B", u"A"}, u"1", u"2", u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramCheck);
    TestQuery query;
    query.SetSQLText(u"UPDATE people SET NAME = :B WHERE ID = :A");
    query.ParamByName(u"A")->SetAsInteger(1);
    query.ParamByName(u"B")->SetAsInteger(2);
    // Set between the two texts, so the first one has made A and B in both cases and only the
    // second is affected.
    query.SetParamCheck(c.paramCheck);
    query.SetSQLText(u"UPDATE people SET NAME = :C WHERE ID = :A");
    EXPECT_EQ(Names(query.Params()), c.names);
    auto value = [&](const char16_t* name) -> std::u16string {
      platform::TParam* p = query.Params().FindParam(name);
      if (p == nullptr) return u"-";
      return p->IsNull() ? u"<null>" : p->AsString();
    };
    EXPECT_EQ(value(u"A"), c.a);
    EXPECT_EQ(value(u"B"), c.b);
    EXPECT_EQ(value(u"C"), c.c);
  }
}

TEST_F(QueryTest, WithoutSQLNothingRunsAndTheDatabaseIsReleased) {
  // Open and ExecSQL share one error code while Prepare has its own, though the message text is
  // the same. Made staying 0 shows that the refusal comes before a processor is created.
  EXPECT_DVE_ERROR(q.Open(), 20034, "No SQL statement available - Native error: 20034");
  EXPECT_DVE_ERROR(q.ExecSQL(), 20034, "No SQL statement available - Native error: 20034");
  EXPECT_DVE_ERROR(q.Prepare(), 30142, "No SQL statement available - Native error: 30142");
  EXPECT_EQ(q.Made, 0);
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.Database(), nullptr);
}

TEST_F(QueryTest, ABeforeExecuteSQLAbortStopsOpenAndExecSQL) {
  int asked = 0;
  db->BeforeExecuteSQL = [&](TDVEQuery* sender, bool& abort) {
    EXPECT_EQ(sender, &q);
    ++asked;
    abort = true;
  };
  q.SetSQLText(u"SELECT * FROM people");
  EXPECT_EQ(DatabaseErrorOf([&] { q.Open(); }), "Execute SQL script is blocked by database event");
  q.SetSQLText(u"DELETE FROM people");
  EXPECT_EQ(DatabaseErrorOf([&] { q.ExecSQL(); }), "Execute SQL script is blocked by database event");
  // Asked once per attempt, and with Made still 0 the question comes before any statement exists.
  // An abort therefore has nothing to free but the database binding.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(q.Made, 0);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.Database(), nullptr);
}

TEST_F(QueryTest, ADataSourceLinkedBackToTheQueryIsRefused) {
  platform::TDataSource own(nullptr);
  own.SetDataSet(&q);
  // The source already delivers q, so accepting it would make the query its own master.
  EXPECT_EQ(DatabaseErrorOf([&] { q.SetDataSource(&own); }), "Circular datalinks are not allowed");
  EXPECT_EQ(q.DataSource(), nullptr);

  // Through a detail of the query as well.
  TestQuery detail;
  detail.SetDataSource(&own);
  platform::TDataSource ofDetail(nullptr);
  ofDetail.SetDataSet(&detail);
  // The loop here is one step longer: ofDetail delivers detail, whose master is own, which
  // delivers q. The check has to follow the chain of masters and not just look at the first
  // dataset.
  EXPECT_EQ(DatabaseErrorOf([&] { q.SetDataSource(&ofDetail); }), "Circular datalinks are not allowed");
  detail.SetDataSource(nullptr);
}

TEST_F(QueryTest, AFailingRunOfTheEngineProcessorLeavesNothingBound) {
  // With no table given, CreateSQLProcessor falls back to the engine's processor, which does parse
  // the text.
  q.Table.clear();
  q.SetSQLText(u"SELECT * FROM people LIMIT 5");
  // Columns count from 1: "SELECT * FROM people LIMIT " takes 27 characters, so the 5 stands at
  // column 28.
  EXPECT_DVE_ERROR(q.Open(), 30190, "Unexpected token '5' found at line 1, column 28 - Native error: 30190");
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.Database(), nullptr);
}

TEST_F(QueryTest, ASelectOpensOnTheStatementsCursor) {
  q.SetSQLText(u"SELECT * FROM people");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
  q.Last();
  EXPECT_EQ(q.FieldByName(u"NAME")->AsString(), u"name3");
  EXPECT_EQ(q.RowsAffected(), 0) << "the statement's own count while open";
  q.Close();
  // Without parameters the statement went with its cursor.
  EXPECT_EQ(q.StmtHandle(), nullptr);
  EXPECT_FALSE(q.Prepared());
  // While open the count came from the statement, 0 for a SELECT. With the statement gone and no
  // rows changed, the query reports -1 again.
  EXPECT_EQ(q.RowsAffected(), -1);
  EXPECT_EQ(q.Database(), nullptr);
  // Opened again: a new statement, a new cursor.
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.Made, 2);
}

TEST_F(QueryTest, ATextGivenWholeKeepsItsLineBreaksUntilItsLinesChange) {
  const std::u16string sql = u"SELECT ID FROM people WHERE NAME = 'a\nb' OR\rNAME = 'c\r\nd'";
  q.SetSQLText(sql);
  q.Prepare();
  ASSERT_NE(q.StmtHandle(), nullptr);
  EXPECT_EQ(q.StmtHandle()->SQLText, sql);
  // A lone "\n", a lone "\r" and a "\r\n" each end a line, so the text splits at three places into
  // four lines.
  EXPECT_EQ(q.SQL().Count(), 4);

  // The same lines with other breaks are another statement.
  const std::u16string crlf = u"SELECT ID FROM people WHERE NAME = 'a\r\nb' OR\r\nNAME = 'c\r\nd'";
  // Both texts give the same four lines, so sameness has to be judged on the whole text. Comparing
  // lines would miss a change inside the quoted values.
  q.SetSQLText(crlf);
  EXPECT_FALSE(q.Prepared());
  q.Prepare();
  EXPECT_EQ(q.StmtHandle()->SQLText, crlf);

  // A change of the lines gives the list's own text.
  q.SetSQLText(sql);
  // After an edit the text given whole no longer matches the lines, so the statement must be built
  // from the list with its uniform breaks.
  q.SQL().Add(u"AND ID > 0");
  q.Prepare();
  EXPECT_EQ(q.StmtHandle()->SQLText, q.SQL().GetText());
}

TEST_F(QueryTest, TheStatementGetsTheTextAndTheQuerysSettingsAndTheResultItsReadOnlyMark) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live);
    const std::u16string sql = live ? u"SELECT * FROM people" : u"SELECT ID FROM people";
    q.SetSQLText(sql);
    q.SetRequestLive(live);
    q.SetCaseInsensitive(live);
    // Prepared separately from opening, so the settings can be read on the statement before it has
    // run.
    q.Prepare();
    ASSERT_NE(q.StmtHandle(), nullptr);
    EXPECT_EQ(q.StmtHandle()->SQLText, sql);
    EXPECT_EQ(q.StmtHandle()->RequestLive, live);
    EXPECT_EQ(q.StmtHandle()->CaseInsensitive, live);
    EXPECT_TRUE(q.StmtHandle()->InMemory);
    q.Open();
    EXPECT_EQ(q.ReadOnly(), !live);
    q.Close();
    q.UnPrepare();
  }
}

// A live result is writable unless the query was set read-only or its
// database is read-only; either holds at every opening.
TEST_F(QueryTest, ALiveResultKeepsTheReadOnlyOfTheQueryAndOfItsDatabase) {
  q.SetSQLText(u"SELECT * FROM people");
  q.SetRequestLive(true);
  q.SetReadOnly(true);
  // The second round checks that the first opening and closing did not overwrite the query's own
  // read-only setting.
  for (int run = 0; run < 2; ++run) {
    q.Open();
    EXPECT_TRUE(q.ReadOnly());
    EXPECT_FALSE(q.CanModify());
    q.Close();
  }
  q.SetReadOnly(false);
  q.Open();
  EXPECT_FALSE(q.ReadOnly());
  q.Close();
  db->SetReadOnly(true);
  // The query itself is writable here and asked for a live result, so the mark can only come from
  // the database.
  q.Open();
  EXPECT_TRUE(q.ReadOnly());
  q.Close();
  db->SetReadOnly(false);
  // A copy stays read-only whatever was asked.
  q.SetRequestLive(false);
  q.Open();
  EXPECT_TRUE(q.ReadOnly());
}

TEST_F(QueryTest, TheDatabaseClosingItsQueriesFreesTheirStatements) {
  q.SetSQLText(u"SELECT * FROM people WHERE ID > :ID");
  q.ParamByName(u"ID")->SetAsInteger(0);
  q.Prepare();
  q.Open();
  // The query is open and prepared at this point, so closing the database has to close the cursor
  // and free the statement that owns it.
  db->Close();
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.StmtHandle(), nullptr);
  // Nothing is prepared any more; unpreparing again must do no harm and leave the query able to
  // open.
  q.UnPrepare();
  q.Open();
  // The three rows are still expected, so the in-memory table outlasts the closing of this
  // database component.
  EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(QueryTest, OpeningAStatementWithoutAResultIsRefusedAndBindsNothing) {
  q.ChangedRows = 4;
  q.SetSQLText(u"UPDATE people SET NAME = 'x'");
  EXPECT_DVE_ERROR(q.Open(), 20001);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.Database(), nullptr);
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.RowsAffected(), 4) << "the statement ran";
}

TEST_F(QueryTest, RowsAffectedAfterExecSQLWithAndWithoutPrepare) {
  EXPECT_EQ(q.RowsAffected(), -1);
  q.ChangedRows = 3;
  q.SetSQLText(u"UPDATE people SET NAME = 'x'");
  // Without Prepare the statement lives only for this call, so its count has to be taken over by
  // the query before the statement is freed.
  q.ExecSQL();
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.RowsAffected(), 3);
  EXPECT_EQ(q.Database(), nullptr);

  // Changed before the next statement is made; the new processor then copies 2 while the query
  // still remembers 3.
  q.ChangedRows = 2;
  q.SetSQLText(u"UPDATE people SET NAME = :N");
  q.ParamByName(u"N")->SetAsString(u"y");
  q.Prepare();
  q.ExecSQL();
  EXPECT_TRUE(q.Prepared());
  EXPECT_EQ(q.RowsAffected(), 2);
  // Set by hand to a number no run gave, so the 5 read next can only come from the statement
  // itself.
  q.StmtHandle()->RowsAffected = 5;
  EXPECT_EQ(q.RowsAffected(), 5) << "read from the statement while prepared";
  q.UnPrepare();
  // Unpreparing hands the statement's last count to the query.
  EXPECT_EQ(q.RowsAffected(), 5);
  EXPECT_EQ(q.Database(), nullptr);
}

TEST_F(QueryTest, ExecSQLOnAnOpenQueryAndPreparingWhileOpenAreRefused) {
  q.SetSQLText(u"SELECT * FROM people");
  q.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { q.ExecSQL(); }), "Cannot perform this operation on an open dataset");
  EXPECT_TRUE(q.Active());
  // The cursor belongs to the statement, so freeing the statement under an open query would leave
  // it reading a destroyed cursor; the query must close first.
  q.UnPrepare();
  EXPECT_FALSE(q.Active()) << "the statement's cursor is not kept past its statement";
  q.Open();
  EXPECT_DVE_ERROR(q.Prepare(), 30141, "Cannot perform this operation on an open dataset - Native error: 30141");
}

TEST_F(QueryTest, APreparedQueryWithParametersRunsAgainWithNewValuesWithoutANewStatement) {
  q.SetSQLText(u"SELECT * FROM people WHERE ID = :ID");
  q.ParamByName(u"ID")->SetAsInteger(1);
  q.Prepare();
  q.Open();
  q.Close();
  // Closing keeps this statement, unlike the query without parameters that was never prepared by
  // its caller. The second Open runs the same processor: one made, two runs.
  EXPECT_TRUE(q.Prepared());
  q.ParamByName(u"ID")->SetAsInteger(2);
  q.Open();
  EXPECT_EQ(q.Made, 1);
  ASSERT_EQ(q.Runs.size(), 2u);
  EXPECT_EQ(q.Runs[0].params, (std::vector<std::u16string>{u"ID=1"}));
  EXPECT_EQ(q.Runs[1].params, (std::vector<std::u16string>{u"ID=2"}));
}

// How each kind of parameter reaches the statement.
TEST(QueryParamsTest, ParametersBindByDataType) {
  struct Case {
    const char* what;
    std::function<void(platform::TParam&)> set;
    TDVEBaseFieldType type;
    bool null;
    std::u16string text;
  };
  // The first text fits Windows-1252 and binds as 8-bit text; the kind is chosen by the
  // characters, not by the setter alone. A typed null loses its type, while an empty BLOB counts
  // as null but stays a BLOB.
  const Case cases[] = {
      {"null", [](platform::TParam& p) { p.SetDataType(platform::ftString); }, bftUnknown, true, u""},
      {"8-bit text", [](platform::TParam& p) { p.SetAsString(u"Caf\u00e9 \u20ac"); }, bftVarchar, false,
       u"Caf\u00e9 \u20ac"},
      // Not in Windows-1252: as wide text, every character kept.
      {"other script", [](platform::TParam& p) { p.SetAsString(u"\u0416\u0443\u043a"); }, bftWideChar, false,
       u"\u0416\u0443\u043a"},
      {"wide text", [](platform::TParam& p) { p.SetAsWideString(u"\u4e2d\u6587"); }, bftWideChar, false,
       u"\u4e2d\u6587"},
      {"integer", [](platform::TParam& p) { p.SetAsInteger(42); }, bftSignedInt32, false, u"42"},
      {"empty BLOB", [](platform::TParam& p) { p.SetAsBlob({}); }, bftBlob, true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TParams params;
    platform::TParam& p = *params.CreateParam(platform::ftUnknown, u"P", platform::ptInput);
    c.set(p);
    TDVESQLParams target;
    DVEBindQueryParam(p, target);
    ASSERT_EQ(target.Count(), 1);
    const TDVESQLParam& bound = *target.GetValue(0);
    EXPECT_EQ(bound.Name(), u"P");
    EXPECT_EQ(bound.DataType(), c.type);
    EXPECT_EQ(bound.IsNull(), c.null);
    if (!c.null) {
      EXPECT_EQ(bound.AsWideString(), c.text);
    }
  }

  platform::TParams params;
  platform::TParam& blob = *params.CreateParam(platform::ftUnknown, u"B", platform::ptInput);
  // The zero byte in the middle shows that the length is carried with the data: three bytes
  // arrive, and the 2 after the zero is still there.
  blob.SetAsBlob({1, 0, 2});
  TDVESQLParams target;
  DVEBindQueryParam(blob, target);
  const TDVESQLParam& bound = *target.GetValue(0);
  EXPECT_EQ(bound.DataType(), bftBlob);
  ASSERT_EQ(bound.DataSize(), 3);
  EXPECT_EQ(bound.PData()[2], 2);
}

// A re-run binds into the parameters of the last run where the names are
// the same and in the same order: each takes its new type and value, the
// old value and its text limit gone; other names replace the list.
TEST(QueryParamsTest, ARebindTakesTheNewValuesWhereTheNamesStay) {
  platform::TParams params;
  platform::TParam& a = *params.CreateParam(platform::ftUnknown, u"A", platform::ptInput);
  platform::TParam& b = *params.CreateParam(platform::ftUnknown, u"B", platform::ptInput);
  a.SetAsWideString(u"\u4e2d\u6587 long enough to need a buffer");
  b.SetAsInteger(7);
  TDVESQLParams target;
  DVEBindQueryParams(params, target);
  ASSERT_EQ(target.Count(), 2);
  const TDVESQLParam* first = target.GetValue(0);
  // A limit left over from the last run would cut a later text to two characters; the rebind must
  // put it back to 0.
  target.GetValue(0)->SetMaxStrLen(2);

  // Too large for 32 bits, so a binding that narrowed the value would be seen.
  a.SetAsLargeInt(int64_t{1} << 40);
  b.Clear();
  b.SetDataType(platform::ftString);
  DVEBindQueryParams(params, target);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.GetValue(0), first) << "the same parameter, bound again";
  EXPECT_EQ(target.GetValue(0)->Name(), u"A");
  EXPECT_EQ(target.GetValue(0)->DataType(), bftSignedInt64);
  EXPECT_EQ(target.GetValue(0)->AsInt64(), int64_t{1} << 40);
  EXPECT_EQ(target.GetValue(0)->MaxStrLen(), 0);
  EXPECT_TRUE(target.GetValue(1)->IsNull());
  // Lookup ignores case: "b" finds the parameter named B.
  EXPECT_EQ(target.GetParamByName(u"b"), target.GetValue(1));

  a.SetAsString(u"Caf\u00e9 and more text");
  DVEBindQueryParams(params, target);
  EXPECT_EQ(target.GetValue(0)->DataType(), bftVarchar);
  EXPECT_EQ(target.GetValue(0)->AsWideString(), u"Caf\u00e9 and more text");

  // The same names in the other order. Reusing parameters by position alone would put B's 1 under
  // the name A, so the list has to be replaced.
  platform::TParams other;
  other.CreateParam(platform::ftUnknown, u"B", platform::ptInput)->SetAsInteger(1);
  other.CreateParam(platform::ftUnknown, u"A", platform::ptInput)->SetAsInteger(2);
  DVEBindQueryParams(other, target);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.GetValue(0)->Name(), u"B");
  EXPECT_EQ(target.GetParamByName(u"A")->AsInt64(), 2);
  EXPECT_EQ(target.GetParamByName(u"B")->AsInt64(), 1);
  // An empty source also empties the target, so no value of an earlier run stays bound.
  DVEBindQueryParams(platform::TParams(), target);
  EXPECT_EQ(target.Count(), 0);
}

TEST_F(QueryTest, ADetailQueryFollowsItsMastersRecordButNotItsFieldChanges) {
  platform::TDataSource master(nullptr);
  master.SetDataSet(people.get());
  people->First();
  q.SetSQLText(u"SELECT * FROM people WHERE ID = :ID");
  q.SetDataSource(&master);
  // No value is set for ID: the query takes it from the master's field of the same name, 1 on the
  // first record.
  q.Open();
  ASSERT_EQ(q.Runs.size(), 1u);
  EXPECT_EQ(q.Runs[0].params, (std::vector<std::u16string>{u"ID=1"}));
  EXPECT_FALSE(q.ParamByName(u"ID")->Bound()) << "follows the master on every run";

  // Moving the master is enough to run the detail again, now with ID=2; the test does not call
  // Open a second time.
  people->Next();
  ASSERT_EQ(q.Runs.size(), 2u);
  EXPECT_EQ(q.Runs[1].params, (std::vector<std::u16string>{u"ID=2"}));

  people->Edit();
  // Taken after Edit, so the comparison measures the field change alone.
  const size_t runs = q.Runs.size();
  people->FieldByName(u"NAME")->SetAsString(u"renamed");
  EXPECT_EQ(q.Runs.size(), runs) << "a field change is no new record";
  people->Cancel();

  std::vector<platform::TField*> masterFields, detailFields;
  // The link is found through the parameter: ID names a field of the master and a field of the
  // query's own result, and the two are returned as a pair at the same index.
  q.GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], people->FieldByName(u"ID"));
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(detailFields[0], q.FieldByName(u"ID"));
  // The data source is a local and dies before q, so the query is closed and unlinked first.
  q.Close();
  q.SetDataSource(nullptr);
}

TEST_F(QueryTest, AProviderStatementRunsThroughANewQueryAndGivesItsFlagBack) {
  // The new query runs its DELETE through the engine's processor.
  platform::TParams params;
  // The engine's processor looks the table up by name, so the text needs the dataset's actual
  // table name here.
  const std::u16string sql = u"DELETE FROM " + people->TableName() + u" WHERE ID = 1";
  EXPECT_EQ(people->PSExecuteStatement(sql, &params), 1);
  EXPECT_FALSE(people->DatabaseUse(dbuse::kProvider));
  std::unique_ptr<TDVEQuery> resultSet;
  // The same DELETE again finds no row with ID 1 and reports 0. The query is handed over even so,
  // and the caller then owns it.
  EXPECT_EQ(people->PSExecuteStatement(sql, &params, &resultSet), 0) << "the row is gone";
  ASSERT_NE(resultSet, nullptr) << "a caller that asks for the query gets it";
  EXPECT_EQ(resultSet->DatabaseName(), kDatabase);
  EXPECT_FALSE(people->DatabaseUse(dbuse::kProvider));
}

// The caller's values go by position into the names of the statement; a
// statement without names takes the caller's parameters whole.
TEST_F(QueryTest, AProviderQueryTakesTheCallersParameterValues) {
  platform::TParams caller;
  caller.CreateParam(platform::ftString, u"X", platform::ptInput)->SetAsString(u"new");
  caller.CreateParam(platform::ftInteger, u"Y", platform::ptInput)->SetAsInteger(2);
  caller.CreateParam(platform::ftInteger, u"Z", platform::ptInput)->SetAsInteger(3);
  // The name between the two "@" marks comes out in brackets, as "[people]".
  auto query = DVENewProviderQuery(*people, u"UPDATE @ people @ SET NAME = :N WHERE ID = :I", &caller);
  EXPECT_EQ(query->DatabaseName(), kDatabase);
  EXPECT_TRUE(query->InMemory());
  EXPECT_NE(query->SQL().GetText().find(u"[people]"), std::u16string::npos)
      << platform::Utf16ToUtf8(query->SQL().GetText());
  EXPECT_EQ(Names(query->Params()), (std::vector<std::u16string>{u"N", u"I", u"Z"}));
  EXPECT_EQ(query->ParamByName(u"N")->AsString(), u"new");
  EXPECT_EQ(query->ParamByName(u"I")->AsInteger(), 2);
  EXPECT_EQ(query->ParamByName(u"Z")->AsInteger(), 3);

  auto plain = DVENewProviderQuery(*people, u"DELETE FROM people", &caller);
  EXPECT_EQ(Names(plain->Params()), (std::vector<std::u16string>{u"X", u"Y", u"Z"}));
}

}  // namespace
}  // namespace dve
