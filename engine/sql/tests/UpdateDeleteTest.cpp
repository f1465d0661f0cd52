// UPDATE and DELETE through a processor of a local session on disk and
// memory databases: which rows change, the bulk and record-by-record paths
// (the command tells which one its last run took), the handlers that force
// the record path, parameters through the query component, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVESQLInsert.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/sql/DVESQLUpdateDelete.h"
#include "engine/sql/tests/support/SQLRig.h"

namespace dve {
namespace {

using namespace dve::testing;

class UpdateDelete : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10), m MEMO)");
    for (const char16_t* v : {u"(1, 'x', 'one')", u"(1, 'y', NULL)", u"(2, 'z', NULL)", u"(3, NULL, NULL)"})
      Run(std::u16string(u"INSERT INTO t VALUES ") + v);
  }
  // The column values of every row, sorted.
  std::vector<std::u16string> Column(const std::u16string& name) {
    auto t = rig.Table(u"t");
    t->Open();
    std::vector<std::u16string> values;
    for (t->First(); !t->Eof(); t->Next()) {
      platform::TField* f = t->FieldByName(name);
      values.push_back(f->IsNull() ? u"-" : f->AsString());
    }
    std::sort(values.begin(), values.end());
    return values;
  }
  // Runs the statement; its count, and whether it took the bulk path.
  int64_t Run(std::u16string_view sql, bool* bulk = nullptr) {
    p = rig.Processor(sql);
    p->ExecuteQuery();
    if (bulk) {
      if (auto* u = dynamic_cast<TDVESQLUpdate*>(p->FQuery.get())) *bulk = u->LastRunWasBulk;
      if (auto* d = dynamic_cast<TDVESQLDelete*>(p->FQuery.get())) *bulk = d->LastRunWasBulk;
    }
    return p->RowsAffected;
  }

  SQLRig rig{GetParam()};
  std::unique_ptr<TDVELocalSQLProcessor> p;
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, UpdateDelete, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

TEST_P(UpdateDelete, AConstantUpdateWithoutWhereIsOneBulkCall) {
  bool bulk = false;
  EXPECT_EQ(Run(u"UPDATE t SET b = 'k', a = 7", &bulk), 4);
  EXPECT_TRUE(bulk);
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"7", u"7", u"7", u"7"}));
  EXPECT_EQ(Column(u"b"), (std::vector<std::u16string>{u"k", u"k", u"k", u"k"}));
}

TEST_P(UpdateDelete, WhichPathAnUpdateTakes) {
  struct Case {
    const char16_t* sql;
    bool bulk;
    int64_t rows;
  };
  const Case cases[] = {
      {u"UPDATE t SET b = 'q' WHERE a = 1", true, 2},
      {u"UPDATE t SET m = NULL WHERE a = 1", true, 2},
      {u"UPDATE t SET m = 'text' WHERE a = 1", false, 2},
      {u"UPDATE t SET b = b + '!' WHERE a = 1", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql, c.sql + std::char_traits<char16_t>::length(c.sql)));
    bool bulk = !c.bulk;
    EXPECT_EQ(Run(c.sql, &bulk), c.rows);
    EXPECT_EQ(bulk, c.bulk);
  }
  EXPECT_EQ(Column(u"m"), (std::vector<std::u16string>{u"-", u"-", u"text", u"text"}));
  EXPECT_EQ(Column(u"b"), (std::vector<std::u16string>{u"-", u"q!", u"q!", u"z"}));
}

TEST_P(UpdateDelete, RecordByRecordEveryMatchingRowChangesExactlyOnce) {
  EXPECT_EQ(Run(u"UPDATE t SET a = a + 1 WHERE a < 3"), 3);
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"2", u"2", u"3", u"3"}));
  // Rows that leave the result skip none after them.
  EXPECT_EQ(Run(u"UPDATE t SET a = a * 0 + 5 WHERE a = 2"), 2);
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"3", u"3", u"5", u"5"}));
  // Every value reads the row as it was before the statement changed it.
  EXPECT_EQ(Run(u"UPDATE t SET a = a + 1, b = a WHERE a = 3"), 2);
  EXPECT_EQ(Column(u"b"), (std::vector<std::u16string>{u"3", u"3", u"x", u"y"}));
}

// A row written record by record keeps the texts it leaves and stores those
// it changes, whether or not a key changed before the row (which changes
// pages between the row's read and its write): swapped texts, a text set to
// itself, one set to another row's old value, NULLs both ways.
TEST_P(UpdateDelete, RecordByRecordTextsThatStayAndTextsThatChange) {
  Run(u"CREATE TABLE w (k INTEGER, x VARCHAR(8), y VARCHAR(8), z VARCHAR(8))");
  Run(u"CREATE INDEX wy ON w (y)");
  for (const char16_t* v : {u"(1, 'a', 'b', 'c')", u"(2, 'd', NULL, 'f')", u"(3, 'g', 'h', NULL)"})
    Run(std::u16string(u"INSERT INTO w VALUES ") + v);
  auto rows = [&] {
    auto t = rig.Table(u"w");
    t->Open();
    std::vector<std::u16string> out;
    for (t->First(); !t->Eof(); t->Next()) {
      std::u16string row;
      for (const char16_t* f : {u"k", u"x", u"y", u"z"}) {
        platform::TField* field = t->FieldByName(f);
        row += (field->IsNull() ? std::u16string(u"-") : field->AsString()) + u" ";
      }
      out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    const char16_t* sql;
    std::vector<std::u16string> rows;
  };
  const Case cases[] = {
      // x is in no key: no page changes before each row's write.
      {u"UPDATE w SET x = z, z = x WHERE k + 0 > 0", {u"1 c b a ", u"2 f - d ", u"3 - h g "}},
      {u"UPDATE w SET x = x, z = z + '' WHERE k + 0 < 3", {u"1 c b a ", u"2 f - d ", u"3 - h g "}},
      // y is a key: its entry moves before the row is written.
      {u"UPDATE w SET y = x, x = y WHERE k + 0 > 0", {u"1 b c a ", u"2 - f d ", u"3 h - g "}},
      {u"UPDATE w SET y = 'c', z = y WHERE k + 0 <> 2", {u"1 b c c ", u"2 - f d ", u"3 h c - "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql, c.sql + std::char_traits<char16_t>::length(c.sql)));
    bool bulk = true;
    Run(c.sql, &bulk);
    EXPECT_FALSE(bulk);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_P(UpdateDelete, AnUpdateOrDeleteHandlerMakesEveryStatementGoRecordByRecord) {
  int updates = 0, deletes = 0;
  rig.Database().BeforeUpdateRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, TDVEFieldValues,
                                          bool&) { ++updates; };
  rig.Database().BeforeDeleteRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, bool&) { ++deletes; };
  bool bulk = true;
  EXPECT_EQ(Run(u"UPDATE t SET b = 'h'", &bulk), 4);
  EXPECT_FALSE(bulk);
  EXPECT_EQ(updates, 4);
  bulk = true;
  EXPECT_EQ(Run(u"DELETE FROM t WHERE a = 1", &bulk), 2);
  EXPECT_FALSE(bulk);
  EXPECT_EQ(deletes, 2);
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"2", u"3"}));
}

// A statement that goes record by record is one commit on disk: one that
// fails part way (a value that cannot be computed, a handler that refuses
// a row) leaves every row as it was, the rows before the failure included.
TEST_P(UpdateDelete, ARecordByRecordStatementThatFailsPartWayChangesNothing) {
  if (!GetParam()) GTEST_SKIP() << "tables in memory have no commit";
  const std::vector<std::u16string> a = Column(u"a");
  const std::vector<std::u16string> b = Column(u"b");
  // The rows go in the order they were stored: a = 2 is the third.
  EXPECT_DVE_ERROR(Run(u"UPDATE t SET a = a + 10, b = 'w' + CAST(10 / (a - 2) AS VARCHAR(5))"), 30128);
  int seen = 0;
  rig.Database().BeforeUpdateRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, TDVEFieldValues,
                                          bool&) {
    if (++seen == 3) throw EDVEException(50099, u"refused");
  };
  EXPECT_DVE_ERROR(Run(u"UPDATE t SET b = 'h'"), 50099);
  EXPECT_EQ(seen, 3);
  seen = 0;
  rig.Database().BeforeDeleteRecord = [&](TDVEDataSet*, const std::u16string&, TDVEFieldValues, bool&) {
    if (++seen == 2) throw EDVEException(50099, u"refused");
  };
  EXPECT_DVE_ERROR(Run(u"DELETE FROM t WHERE a < 3"), 50099);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(Column(u"a"), a);
  EXPECT_EQ(Column(u"b"), b);
  // Once nothing refuses, they run to the end.
  rig.Database().BeforeUpdateRecord = nullptr;
  rig.Database().BeforeDeleteRecord = nullptr;
  EXPECT_EQ(Run(u"UPDATE t SET a = a + 10"), 4);
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"11", u"11", u"12", u"13"}));
}

TEST_P(UpdateDelete, DeleteWithAndWithoutWhere) {
  bool bulk = false;
  EXPECT_EQ(Run(u"DELETE FROM t WHERE a = 1 OR b = 'z'", &bulk), 3);
  EXPECT_TRUE(bulk);
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"3"}));
  EXPECT_EQ(Run(u"DELETE FROM t", &bulk), 1);
  EXPECT_TRUE(Column(u"a").empty());
  EXPECT_EQ(Run(u"DELETE FROM t"), 0);
}

TEST_P(UpdateDelete, ParseErrorsAndEndChecksChangeNothing) {
  Run(u"CREATE TABLE u (a INTEGER)");
  struct Case {
    const char16_t* sql;
    int32_t code;
  };
  const Case cases[] = {
      {u"UPDATE", 30217},
      {u"UPDATE t a = 1", 30220},
      {u"UPDATE t SET", 30223},
      {u"UPDATE t SET a 1", 30221},
      {u"UPDATE t SET a = 1 b = 2", 30222},
      {u"UPDATE t SET a = 1,", 30223},
      {u"UPDATE t SET a = 1 WHERE a = 1 b", 30190},
      {u"UPDATE t SET nothere = 1", 11590},
      {u"DELETE t", 30184},
      {u"DELETE FROM t WHERE a = 1 b", 30190},
      {u"DELETE FROM t, u", 12431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql, c.sql + std::char_traits<char16_t>::length(c.sql)));
    EXPECT_DVE_ERROR(Run(c.sql), c.code);
  }
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"1", u"1", u"2", u"3"}));
}

TEST_P(UpdateDelete, AQueryComponentRunsThemAgainWithNewParameterValues) {
  TDVEQuery q(nullptr);
  q.SetSessionName(rig.Database().SessionName());
  q.SetDatabaseName(rig.Database().DatabaseName());
  q.SetSQLText(u"UPDATE t SET b = ? WHERE a = ?");
  q.Prepare();
  ASSERT_EQ(q.Params().Count(), 2);
  EXPECT_EQ(q.Params().Items(0)->Name(), u"DVE_MS_Param0");
  EXPECT_EQ(q.Params().Items(1)->Name(), u"DVE_MS_Param1");
  q.Params().Items(0)->SetAsString(u"p");
  q.Params().Items(1)->SetAsInteger(1);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 2);
  q.Params().Items(0)->SetAsString(u"r");
  q.Params().Items(1)->SetAsInteger(3);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  q.UnPrepare();
  EXPECT_EQ(Column(u"b"), (std::vector<std::u16string>{u"p", u"p", u"r", u"z"}));

  TDVEQuery d(nullptr);
  d.SetSessionName(rig.Database().SessionName());
  d.SetDatabaseName(rig.Database().DatabaseName());
  d.SetSQLText(u"UPDATE t SET a = 9 WHERE a < 3");
  d.ExecSQL();
  EXPECT_EQ(d.RowsAffected(), 3) << "without Prepare";
}

// Parameters only in the WHERE: every run finds the rows of its own values,
// the UPDATE's and the DELETE's alike, however often they run.
TEST_P(UpdateDelete, ParametersOnlyInTheWhereTakeEachRunsValues) {
  auto query = [&](const char16_t* sql) {
    auto q = std::make_unique<TDVEQuery>(nullptr);
    q->SetSessionName(rig.Database().SessionName());
    q->SetDatabaseName(rig.Database().DatabaseName());
    q->SetSQLText(sql);
    q->Prepare();
    return q;
  };
  auto update = query(u"UPDATE t SET b = 'u' WHERE (a >= :lo) AND (a < :hi)");
  struct Run {
    int lo, hi, rows;
  };
  for (const Run& r : {Run{1, 2, 2}, Run{3, 9, 1}, Run{0, 1, 0}, Run{2, 3, 1}}) {
    update->ParamByName(u"lo")->SetAsInteger(r.lo);
    update->ParamByName(u"hi")->SetAsInteger(r.hi);
    update->ExecSQL();
    EXPECT_EQ(update->RowsAffected(), r.rows) << r.lo << " to " << r.hi;
  }
  update->UnPrepare();
  EXPECT_EQ(Column(u"b"), (std::vector<std::u16string>{u"u", u"u", u"u", u"u"}));

  auto remove = query(u"DELETE FROM t WHERE a = :a");
  for (const auto& [a, rows] : {std::pair{1, 2}, std::pair{1, 0}, std::pair{3, 1}}) {
    remove->ParamByName(u"a")->SetAsInteger(a);
    remove->ExecSQL();
    EXPECT_EQ(remove->RowsAffected(), rows) << a;
  }
  remove->UnPrepare();
  EXPECT_EQ(Column(u"a"), (std::vector<std::u16string>{u"2"}));
}

TEST_P(UpdateDelete, TheProcessorGivesTheCursorOfAnInsertFollowedByASelectAndNoneForADelete) {
  auto p1 = rig.Processor(u"INSERT INTO t VALUES (8, 'w', NULL); SELECT * FROM t");
  EXPECT_NE(p1->OpenQuery(nullptr), nullptr);
  EXPECT_EQ(p1->RowsAffected, 1);
  p1.reset();
  auto p2 = rig.Processor(u"SELECT * FROM t; DELETE FROM t WHERE a = 8");
  EXPECT_EQ(p2->OpenQuery(nullptr), nullptr);
  EXPECT_EQ(p2->RowsAffected, 1);
  p2.reset();
  TDVESQLDatabaseParams params;
  TDVESQLSelect select(params, nullptr);
  TDVESQLInsert insert(params, nullptr);
  EXPECT_DVE_ERROR(insert.Assign(&select), 12185);
}

}  // namespace
}  // namespace dve
