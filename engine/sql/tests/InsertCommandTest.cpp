// INSERT through a processor of a local session on disk and memory
// databases, read back through a table component; its parse errors and end
// checks, and the value-to-field assignment it writes with.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/tests/support/SQLRig.h"

namespace dve {
namespace {

using namespace dve::testing;

// Adds rows with INSERT and compares the stored table with the rows expected. Run executes one
// statement on a new processor and returns its affected row count, while Rows reads through a
// separate table component, so the two checks are independent. Tests that repeat a statement use a
// prepared TDVEQuery instead, setting parameters before each ExecSQL and changing the table
// between runs. Each test creates its own tables.
class InsertCommand : public ::testing::TestWithParam<bool> {
 protected:
  // Each row of the table as "field|field|..." (NULL as "-").
  std::vector<std::u16string> Rows(const std::u16string& table) {
    auto t = rig.Table(table);
    t->Open();
    std::vector<std::u16string> rows;
    // No index is chosen here, so rows come in the table component's own order, which the tests
    // expect to be the order of insertion.
    for (t->First(); !t->Eof(); t->Next()) {
      std::u16string row;
      for (int32_t i = 0; i < t->FieldCount(); ++i) {
        if (i) row += u"|";
        platform::TField* f = t->Fields().Fields(i);
        // The dash keeps NULL apart from an empty string, which would leave nothing between the
        // bars. A stored dash would look the same, so test data should not contain one.
        row += f->IsNull() ? u"-" : f->AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }
  int64_t Run(std::u16string_view sql) {
    auto p = rig.Processor(sql);
    p->ExecuteQuery();
    return p->RowsAffected;
  }

  SQLRig rig{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, InsertCommand, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

TEST_P(InsertCommand, ValuesFillTheFirstColumnsInTableOrderOrTheListedOnes) {
  Run(u"CREATE TABLE t (a INTEGER, b INTEGER, c VARCHAR(10))");
  // Two values for three columns fill a and b and leave c NULL, giving 1|2|-. In the next
  // statement the list (b, a) reverses the targets, so the same values give 2|1|-.
  EXPECT_EQ(Run(u"INSERT INTO t VALUES (1, 2)"), 1);
  EXPECT_EQ(Run(u"INSERT INTO t (b, a) VALUES (1, 2)"), 1);
  EXPECT_EQ(Run(u"INSERT INTO t (c) VALUES ('x' + 'y')"), 1);
  EXPECT_EQ(Run(u"INSERT INTO t (a, b, c) VALUES (NULL, 3 * 3, NULL)"), 1);
  EXPECT_EQ(Rows(u"t"), (std::vector<std::u16string>{u"1|2|-", u"2|1|-", u"-|-|xy", u"-|9|-"}));
}

TEST_P(InsertCommand, WithoutValuesOrWithDefaultValuesARowOfDefaultsIsAdded) {
  Run(u"CREATE TABLE d (a INTEGER DEFAULT 7, b VARCHAR(5) DEFAULT 'z', c INTEGER)");
  // Neither this form nor DEFAULT VALUES names a value, so both give 7|z|-: c has no default and
  // stays NULL. Listing c alone still fills a and b from their defaults.
  EXPECT_EQ(Run(u"INSERT INTO d"), 1);
  EXPECT_EQ(Run(u"INSERT INTO d DEFAULT VALUES"), 1);
  EXPECT_EQ(Run(u"INSERT INTO d (c) VALUES (1)"), 1);
  EXPECT_EQ(Rows(u"d"), (std::vector<std::u16string>{u"7|z|-", u"7|z|-", u"7|z|1"}));
}

TEST_P(InsertCommand, ARowRefusedByAConstraintLeavesNoRow) {
  Run(u"CREATE TABLE k (a INTEGER PRIMARY KEY, b INTEGER NOT NULL)");
  Run(u"INSERT INTO k VALUES (1, 1)");
  // The first statement repeats key 1 and the second leaves b without a value. Both fail after the
  // statement has parsed, so the row being built must be discarded.
  EXPECT_ANY_THROW(Run(u"INSERT INTO k VALUES (1, 2)"));
  EXPECT_ANY_THROW(Run(u"INSERT INTO k (a) VALUES (2)"));
  EXPECT_EQ(Rows(u"k"), (std::vector<std::u16string>{u"1|1"}));
}

TEST_P(InsertCommand, AMemoColumnStoresTheTextAndANullClearsIt) {
  Run(u"CREATE TABLE m (a INTEGER, n MEMO, x LARGEINT)");
  // 12345678901234 does not fit in 32 bits, so a value passed through an INTEGER on its way would
  // come back changed.
  Run(u"INSERT INTO m VALUES (1, 'some text', 12345678901234)");
  Run(u"INSERT INTO m VALUES (2, NULL, NULL)");
  auto t = rig.Table(u"m");
  t->Open();
  t->First();
  EXPECT_EQ(t->FieldByName(u"n")->AsString(), u"some text");
  EXPECT_EQ(t->FieldByName(u"x")->AsLargeInt(), 12345678901234);
  t->Next();
  EXPECT_TRUE(t->FieldByName(u"n")->IsNull());
  EXPECT_TRUE(t->FieldByName(u"x")->IsNull());
}

TEST_P(InsertCommand, ParseErrorsAndEndChecksAddNoRow) {
  Run(u"CREATE TABLE t (a INTEGER, b INTEGER)");
  struct Case {
    const char16_t* sql;
    int32_t code;
  };
  // Some codes cover several places: 30212 is a missing comma in the column list or the value
  // list, 30207 is text after a complete statement, and 30208 is a value count that differs from
  // the column count in either direction.
  const Case cases[] = {
      {u"INSERT", 30205},
      {u"INSERT t VALUES (1)", 30206},
      {u"INSERT INTO t (a b) VALUES (1)", 30212},
      {u"INSERT INTO t (1) VALUES (1)", 2156},
      {u"INSERT INTO t (a)", 30213},
      {u"INSERT INTO t VALUES 1", 30214},
      {u"INSERT INTO t VALUES (1 2)", 30212},
      {u"INSERT INTO t VALUES (1), (2)", 30207},
      {u"INSERT INTO t DEFAULT VALUES (1)", 30207},
      {u"INSERT INTO t DEFAULT (1)", 30210},
      {u"INSERT INTO t (a, b) VALUES (1)", 30208},
      {u"INSERT INTO t (a) VALUES (1, 2)", 30208},
      {u"INSERT INTO t VALUE (1)", 30209},
  };
  for (const Case& c : cases) {
    // Narrows the text one UTF-16 unit at a time, which is correct for ASCII statements only.
    SCOPED_TRACE(std::string(c.sql, c.sql + std::char_traits<char16_t>::length(c.sql)));
    EXPECT_DVE_ERROR(Run(c.sql), c.code);
  }
  EXPECT_TRUE(Rows(u"t").empty());
}

TEST_P(InsertCommand, AQueryComponentRunsItAgainWithNewParameterValues) {
  Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(5))");
  TDVEQuery q(nullptr);
  q.SetSessionName(rig.Database().SessionName());
  q.SetDatabaseName(rig.Database().DatabaseName());
  q.SetSQLText(u"INSERT INTO t VALUES (:v, ?)");
  q.Prepare();
  for (int32_t v : {1, 5}) {
    q.ParamByName(u"v")->SetAsInteger(v);
    // The ? has no name and is reached by position. Positions count from 0 and :v is item 0, so
    // this is item 1.
    q.Params().Items(1)->SetAsString(v == 1 ? u"one" : u"five");
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
  }
  q.UnPrepare();
  EXPECT_EQ(Rows(u"t"), (std::vector<std::u16string>{u"1|one", u"5|five"}));
}

// Each run opens the target as it stands then: a column added between runs
// gets its default, a table dropped is missing, one made again with other
// columns is written by name, and a run that failed leaves the next one as
// a first run would.
TEST_P(InsertCommand, ARunAgainSeesTheTableAsItIsThen) {
  Run(u"CREATE TABLE t (a INTEGER NOT NULL, b VARCHAR(5))");
  TDVEQuery q(nullptr);
  q.SetSessionName(rig.Database().SessionName());
  q.SetDatabaseName(rig.Database().DatabaseName());
  q.SetSQLText(u"INSERT INTO t (a) VALUES (:v)");
  q.Prepare();
  const auto insert = [&](int32_t v) {
    q.ParamByName(u"v")->SetAsInteger(v);
    q.ExecSQL();
    return q.RowsAffected();
  };
  EXPECT_EQ(insert(1), 1);
  // The query stays prepared while the table changes under it. The default also reaches the row
  // already stored, so row 1 reads 1|-|9.
  Run(u"ALTER TABLE t ADD (c INTEGER DEFAULT 9)");
  EXPECT_EQ(insert(2), 1);
  EXPECT_EQ(Rows(u"t"), (std::vector<std::u16string>{u"1|-|9", u"2|-|9"}));

  // Clearing v makes a NULL, which its NOT NULL refuses. The insert after it must succeed without
  // another Prepare, leaving three rows: 1, 2 and 3.
  q.ParamByName(u"v")->Clear();
  EXPECT_THROW(q.ExecSQL(), std::exception);  // a must have a value
  EXPECT_EQ(insert(3), 1);
  EXPECT_EQ(Rows(u"t").size(), 3U);

  Run(u"DROP TABLE t");
  q.ParamByName(u"v")->SetAsInteger(4);
  // The code for a missing table depends on the database: 10797 on disk and 12434 in memory. The
  // failed run must not create the table either.
  EXPECT_DVE_ERROR(q.ExecSQL(), GetParam() ? 10797 : 12434);
  EXPECT_FALSE(rig.Database().TableExists(u"t"));

  // Column a is now second, so writing by the old position would put 5 into x. The result new|5
  // shows that a is looked up by name.
  Run(u"CREATE TABLE t (x VARCHAR(5) DEFAULT 'new', a INTEGER)");
  EXPECT_EQ(insert(5), 1);
  q.UnPrepare();
  EXPECT_EQ(Rows(u"t"), (std::vector<std::u16string>{u"new|5"}));
}

}  // namespace
}  // namespace dve
