// A walk over a disk table's records that names the fields it reads: of
// each record it steps to only those are read (a text it does not name stays
// in its item page), with the values and the NULLs the whole rows give; the
// dataset cannot be changed meanwhile, and once the walk ends its records
// read whole again and can be changed. A live query's walk reads the same
// rows as without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;

class SomeFieldsRead : public ::testing::Test {
 protected:
  SomeFieldsRead() : c("some", platform::AnsiToWide(folder.File("some.adb")), true) {
    ForgetMemoryTables();
    // Two texts and two numbers a row; every fifth row without a kind, every
    // seventh without a number.
    std::string sql =
        "CREATE TABLE t (id INTEGER PRIMARY KEY, kind VARCHAR(4), note VARCHAR(300), n INTEGER); "
        "START TRANSACTION;";
    for (int i = 1; i <= 300; ++i) {
      const std::string kind = i % 5 == 0 ? "NULL" : std::string("'") + "abc"[i % 3] + "'";
      const std::string n = i % 7 == 0 ? "NULL" : std::to_string(i * 3);
      sql += "INSERT INTO t VALUES (" + std::to_string(i) + ", " + kind + ", '" + std::string(100 + i % 50, 'x') +
             "', " + n + ");";
    }
    c.Run(platform::Utf8ToUtf16(sql + "COMMIT;"));
  }
  void Bind(dve::TDVEDataSet& dataSet) {
    dataSet.SetSessionName(c.Database().SessionName());
    dataSet.SetDatabaseName(c.Database().DatabaseName());
  }
  // Each record's kind and number as "kind:n", "-" for NULL.
  static std::string Row(dve::TDVEDataSet& t) {
    const auto text = [&](const char16_t* name) {
      platform::TField* f = t.FieldByName(name);
      return f->IsNull() ? std::string("-") : platform::Utf16ToUtf8(f->AsString());
    };
    return text(u"kind") + ":" + text(u"n");
  }
  static std::vector<std::string> Walk(dve::TDVEDataSet& t) {
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) rows.push_back(Row(t));
    return rows;
  }

  dve::testing::TempFolder folder;
  Connection c;
};

TEST_F(SomeFieldsRead, AWalkReadsTheNamedFieldsAsTheWholeRowsGiveThem) {
  dve::TDVETable t(nullptr);
  Bind(t);
  t.SetTableName(u"t");
  t.Open();
  const std::vector<std::string> whole = Walk(t);
  ASSERT_EQ(whole.size(), 300u);
  std::vector<std::string> some;
  uint64_t texts = 0;
  {
    dve::TDVEReadSomeFields walk(t, {u"kind", u"n"});
    const uint64_t before = dve::DVEWorkCounts().TextsRead.load();
    some = Walk(t);
    texts = dve::DVEWorkCounts().TextsRead.load() - before;
    // Nothing is written from records read in part.
    EXPECT_FALSE(t.CanModify());
    EXPECT_THROW(t.Edit(), platform::EDatabaseError);
    EXPECT_THROW(t.Append(), platform::EDatabaseError);
  }
  EXPECT_EQ(some, whole);
  // The 240 kinds (a record read again reads its kind again), and not one
  // of the 300 notes.
  EXPECT_GE(texts, 240u);
  EXPECT_LT(texts, 300u);
  // Whole again: the note reads, and a change keeps the fields not named.
  EXPECT_TRUE(t.CanModify());
  t.First();
  EXPECT_EQ(t.FieldByName(u"note")->AsString().size(), 101u);
  t.Edit();
  t.FieldByName(u"n")->SetAsInteger(-1);
  t.Post();
  EXPECT_EQ(c.Run(u"SELECT id, kind, LENGTH(note) AS l, n FROM t WHERE id IN (1, 2);"),
            "id\tkind\tl\tn\n1\tb\t101\t-1\n2\tc\t102\t6\n(2 rows)\n");
}

// An UPDATE of a key range to a constant reads of each row only the texts
// that something of it looks at: the keys of the indexes of a column it
// sets and the column of a range check, or every text where a foreign key
// looks at the row. The texts it leaves unread keep their values, an index on one of
// them still finds its rows, and the rows outside the range are as before.
TEST_F(SomeFieldsRead, AnUpdateReadsOnlyTheTextsItsIndexesAndConstraintsLookAt) {
  std::string parents = "CREATE TABLE p (k INTEGER PRIMARY KEY); START TRANSACTION;";
  for (int i = 1; i <= 300; ++i) parents += "INSERT INTO p VALUES (" + std::to_string(i * 3) + ");";
  parents += "COMMIT; ALTER TABLE t ADD CONSTRAINT fkn FOREIGN KEY (n) REFERENCES p;";
  struct Case {
    const char* what;
    const char* kind;  // the kind's column
    std::string setUp;
    uint64_t texts;  // of ids 100 to 199: 80 kinds and 100 notes
  };
  const Case cases[] = {
      {"no index on a text", "VARCHAR(4)", "", 0},
      {"an index on the kind", "VARCHAR(4)", "CREATE INDEX t_kind ON t (kind);", 0},
      {"an index on the note it sets", "VARCHAR(4)", "CREATE INDEX t_note ON t (note);", 100},
      {"an index on the kind and the note", "VARCHAR(4)", "CREATE INDEX t_kn ON t (kind, note);", 180},
      {"a range check on the kind", "VARCHAR(4) MINVALUE 'a' MAXVALUE 'c'", "", 80},
      {"a foreign key", "VARCHAR(4)", parents, 180},
  };
  const std::u16string update = u"UPDATE t SET note = 'moved' WHERE (id >= 100) AND (id < 200);";
  const std::u16string outside = u"SELECT id, kind, note, n FROM t WHERE (id < 100) OR (id >= 200);";
  const std::u16string unchanged = u"SELECT id, kind, n FROM t;";
  const std::u16string byKind = u"SELECT COUNT(*) AS c FROM t WHERE kind = 'b';";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dve::testing::TempFolder folder;
    Connection u("upd", platform::AnsiToWide(folder.File("u.adb")), true);
    u.Run(platform::Utf8ToUtf16(std::string("CREATE TABLE t (id INTEGER PRIMARY KEY, kind ") + k.kind +
                                ", note VARCHAR(300), n INTEGER); START TRANSACTION;"));
    std::string rows;
    for (int i = 1; i <= 300; ++i) {
      const std::string kind = i % 5 == 0 ? "NULL" : std::string("'") + "abc"[i % 3] + "'";
      const std::string n = i % 7 == 0 ? "NULL" : std::to_string(i * 3);
      rows += "INSERT INTO t VALUES (" + std::to_string(i) + ", " + kind + ", '" + std::string(100 + i % 50, 'x') +
              "', " + n + ");";
    }
    u.Run(platform::Utf8ToUtf16(rows + "COMMIT;" + k.setUp));
    ASSERT_TRUE(u.Failures().empty());
    const std::string outsideBefore = u.Run(outside), unchangedBefore = u.Run(unchanged), kindBefore = u.Run(byKind);
    // Beside the rows' texts, the statement reads those of the table's first
    // rows, as one over no row does.
    uint64_t before = dve::DVEWorkCounts().TextsRead.load();
    u.Run(u"UPDATE t SET note = 'moved' WHERE (id >= 1000) AND (id < 1100);");
    const uint64_t opening = dve::DVEWorkCounts().TextsRead.load() - before;
    before = dve::DVEWorkCounts().TextsRead.load();
    u.Run(update);
    const uint64_t texts = dve::DVEWorkCounts().TextsRead.load() - before - opening;
    ASSERT_TRUE(u.Failures().empty());
    EXPECT_EQ(texts, k.texts);
    EXPECT_EQ(u.Run(outside), outsideBefore);
    EXPECT_EQ(u.Run(unchanged), unchangedBefore);
    EXPECT_EQ(u.Run(byKind), kindBefore);
    EXPECT_EQ(u.Run(u"SELECT COUNT(*) AS c, MIN(id) AS lo, MAX(id) AS hi FROM t WHERE note = 'moved';"),
              "c\tlo\thi\n100\t100\t199\n(1 rows)\n");
  }
}

TEST_F(SomeFieldsRead, ALiveQueryWalksTheSameRows) {
  dve::TDVEQuery q(nullptr);
  Bind(q);
  q.SetRequestLive(true);
  q.SetSQLText(u"SELECT kind, n FROM t WHERE (kind = 'a' AND n > 300) OR id < 20");
  q.Open();
  const std::vector<std::string> whole = Walk(q);
  EXPECT_EQ(whole.size(), 64u);
  {
    dve::TDVEReadSomeFields walk(q, {u"kind", u"n"});
    EXPECT_EQ(Walk(q), whole);
  }
  q.Close();
}

TEST_F(SomeFieldsRead, ANameTheTableLacksOrAClosedDataSetReadsEveryField) {
  dve::TDVETable t(nullptr);
  Bind(t);
  t.SetTableName(u"t");
  {
    // Not open: nothing to restrict, and the walk's end leaves it closed.
    dve::TDVEReadSomeFields walk(t, {u"kind"});
    EXPECT_TRUE(t.CanModify());
  }
  EXPECT_FALSE(t.Active());
  t.Open();
  dve::TDVEReadSomeFields walk(t, {u"kind", u"nothing"});
  const uint64_t before = dve::DVEWorkCounts().TextsRead.load();
  Walk(t);
  EXPECT_GE(dve::DVEWorkCounts().TextsRead.load() - before, 540u);
  EXPECT_TRUE(t.CanModify());
}

TEST_F(SomeFieldsRead, ADataSetClosedDuringTheWalkEndsItClosed) {
  dve::TDVETable t(nullptr);
  Bind(t);
  t.SetTableName(u"t");
  t.Open();
  {
    dve::TDVEReadSomeFields walk(t, {u"n"});
    t.First();
    t.Close();
  }
  EXPECT_FALSE(t.Active());
  EXPECT_TRUE(t.CanModify());
  t.Open();
  EXPECT_EQ(t.FieldByName(u"note")->AsString().size(), 101u);
}

}  // namespace
