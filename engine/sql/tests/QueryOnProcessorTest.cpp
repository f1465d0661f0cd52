// The session's views and the query component on the engine's own SQL
// processor: views made from real SELECT statements, opened as cursors and
// exported; the inactive check of ExecSQL and parameters bound as the
// processor receives them, on disk and in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "platform/db/DBError.h"
#include "platform/db/Params.h"

namespace dve {
namespace {

using namespace dve::testing;
using Texts = std::vector<std::u16string>;

// Outside Windows-1252 and outside the BMP.
const std::u16string kWide = u"\u0416\u4E2D \U0001F600";

// Exercises views and query components on a database whose table T holds the rows (1, x) and (2,
// y), added by the constructor before each test. The view tests go through the session, which
// creates a view and then opens it as a cursor or exports it as SQL. The query tests build a
// TDVEQuery, set its parameters and run it; where they insert, a second query reads the rows back,
// so values make the whole trip through storage.
class QueryOnProcessor : public ::testing::TestWithParam<bool> {
 protected:
  // The rows are added through the table component, so this setup does not depend on INSERT
  // working. The table is closed at the end so that it is not left open during the test.
  QueryOnProcessor() : rig(GetParam()) {
    rig.CreateTable(u"T");
    auto t = rig.Table(u"T");
    t->Open();
    for (int32_t a : {1, 2}) {
      t->Append();
      t->FieldByName(u"A")->SetAsInteger(a);
      t->FieldByName(u"B")->SetAsString(a == 1 ? u"x" : u"y");
      t->Post();
    }
    t->Close();
  }
  // The query finds its database by session and database name, so it works only while the rig
  // exists. The rig is a fixture member and outlives the queries local to a test.
  std::unique_ptr<TDVEQuery> Query(std::u16string_view sql) {
    auto q = std::make_unique<TDVEQuery>(nullptr);
    q->SetSessionName(rig.Database().SessionName());
    q->SetDatabaseName(rig.Database().DatabaseName());
    q->SetSQLText(sql);
    return q;
  }
  static Texts FieldNames(TDVECursor& cursor) {
    Texts names;
    for (int32_t i = 0; i < cursor.VisibleFieldDefs->GetCount(); ++i)
      names.push_back(cursor.VisibleFieldDefs->GetDef(i)->Name());
    return names;
  }

  SQLRig rig;
};

TEST_P(QueryOnProcessor, AViewNamesItsFirstColumnsAndOpensAsItsQueryCursor) {
  TDVELocalSession& s = rig.Session();
  TDVEWideStringList one;
  one.Add(u"NUM");
  s.CreateView(u"V", u"SELECT A, B FROM T", &one, false, u"");
  ASSERT_NE(s.FindView(u"V"), nullptr);

  std::unique_ptr<TDVECursor> view = s.CreateCursor(u"V", true);
  EXPECT_TRUE(view->IsView);
  EXPECT_EQ(view->ViewName, u"V");
  EXPECT_EQ(FieldNames(*view), (Texts{u"NUM", u"B"})) << "the one name covers the first column";
  // Releases the view's cursor before another cursor is made under the same name.
  view.reset();
  // Without bOpenView the name is a table's: a plain cursor, not opened.
  std::unique_ptr<TDVECursor> plain = s.CreateCursor(u"V", false);
  EXPECT_FALSE(plain->IsView);
  // No table V exists. The cursor merely carries the name, and nothing fails because it is not
  // opened.
  EXPECT_EQ(plain->TableName, u"V");
}

TEST_P(QueryOnProcessor, TheDatabaseExportWritesViewsOnlyWhenAskedTo) {
  TDVELocalSession& s = rig.Session();
  s.CreateView(u"V", u"SELECT A FROM T", nullptr, false, u"");
  // ExportViews is not named here and keeps its default, which the test expects to leave views
  // out. The second call differs in that one option.
  const std::u16string without = s.ExportDatabaseToSQL({.ExportStructure = true,
                                                        .ExportIndexes = true,
                                                        .ExportData = true,
                                                        .ExportBLOBFields = true,
                                                        .ExportForeignKeys = true,
                                                        .ExportStoredFunctions = true});
  const std::u16string with = s.ExportDatabaseToSQL({.ExportStructure = true,
                                                     .ExportIndexes = true,
                                                     .ExportData = true,
                                                     .ExportBLOBFields = true,
                                                     .ExportForeignKeys = true,
                                                     .ExportStoredFunctions = true,
                                                     .ExportViews = true});
  // Shows that the export has content; an empty text would also pass the check that VIEW is
  // absent.
  EXPECT_NE(without.find(u"CREATE TABLE"), std::u16string::npos);
  EXPECT_EQ(without.find(u"VIEW"), std::u16string::npos) << platform::WideToAnsi(without);
  EXPECT_NE(with.find(u"CREATE VIEW"), std::u16string::npos) << platform::WideToAnsi(with);
  EXPECT_NE(with.find(u"SELECT A FROM T"), std::u16string::npos);
}

TEST_P(QueryOnProcessor, ExecSQLOnAnOpenQueryFailsTheInactiveCheck) {
  auto q = Query(u"SELECT A FROM T");
  q->Open();
  EXPECT_THROW(q->ExecSQL(), platform::EDatabaseError);
  // The refused ExecSQL must not disturb the open cursor: the query stays active and both rows can
  // still be read.
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(FirstColumn(*q), (Texts{u"1", u"2"}));
  q->Close();
}

TEST_P(QueryOnProcessor, ANullParameterBindsAsANullOfNoType) {
  auto q = Query(u"INSERT INTO T (A, B) VALUES (:P, 'n')");
  q->ParamByName(u"P")->Clear();
  q->Prepare();
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), 1);
  // Read while the query is still prepared, since the statement handle belongs to the prepared
  // state. The reference must not be used after UnPrepare.
  const TDVESQLParam& bound = *q->StmtHandle()->SQLParams->GetValue(0);
  EXPECT_TRUE(bound.IsNull());
  EXPECT_EQ(bound.DataType(), bftUnknown);
  q->UnPrepare();
  // The two starting rows have A set to 1 and 2, so this condition finds just the row inserted
  // above.
  auto read = Query(u"SELECT B FROM T WHERE A IS NULL");
  read->Open();
  EXPECT_EQ(FirstColumn(*read), Texts{u"n"});
}

TEST_P(QueryOnProcessor, WideAndTextParametersKeepCharactersOutsideWindows1252) {
  // kWide takes five UTF-16 units, because its last character needs a surrogate pair, and six with
  // the exclamation mark, so both values fit into 20.
  rig.Exec(u"CREATE TABLE W (K INTEGER, B WIDESTRING(20))");
  auto insert = Query(u"INSERT INTO W VALUES (:K, :B)");
  insert->ParamByName(u"K")->SetAsInteger(1);
  insert->ParamByName(u"B")->SetAsWideString(kWide);
  insert->ExecSQL();
  insert->ParamByName(u"K")->SetAsInteger(2);
  // The second row goes through SetAsString instead of SetAsWideString, and both must store the
  // same characters. The added mark tells the rows apart.
  insert->ParamByName(u"B")->SetAsString(kWide + u"!");
  insert->ExecSQL();
  auto all = Query(u"SELECT B FROM W ORDER BY K");
  all->Open();
  EXPECT_EQ(FirstColumn(*all), (Texts{kWide, kWide + u"!"}));
  all->Close();
  // A text parameter compares as the wide text it holds.
  auto find = Query(u"SELECT K FROM W WHERE B = :B");
  // Row 2 differs from the parameter by its final mark alone, so finding just key 1 shows that the
  // whole text is compared and that no character was replaced on the way.
  find->ParamByName(u"B")->SetAsString(kWide);
  find->Open();
  EXPECT_EQ(FirstColumn(*find), Texts{u"1"});
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, QueryOnProcessor, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

}  // namespace
}  // namespace dve
