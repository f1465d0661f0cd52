// A join whose filtered side is searched through an index on one integer
// column reads that index into memory once and shows each scanned row's
// matches from it: every join below prints the same rows in the same order,
// and fails with the same message, as with the index search per row, and
// the joins that cannot take the index in memory keep the search.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEKeptRows.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEIndexKeyMap.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

// m: 300 people-like rows keyed by id, k repeating with NULLs; o: 400 rows
// pointing at m through an index with repeated keys; n: 250 rows without
// index, with SMALLINT and FLOAT keys; l: a look-up table of 20 codes; d:
// 3,000 rows without index, each key and text some fifty times over.
class JoinKeyMap : public SharedDatabaseSuite<JoinKeyMap> {
 protected:
  static void SetUpTestSuite() {
    OpenSharedDatabase("joins.adb");
    std::string script =
        "CREATE TABLE m (id INTEGER PRIMARY KEY, k INTEGER, s VARCHAR(8));\n"
        "CREATE TABLE o (id INTEGER PRIMARY KEY, mk INTEGER, t VARCHAR(8));\n"
        "CREATE INDEX o_mk ON o (mk);\n"
        "CREATE TABLE n (id INTEGER, k INTEGER, w SMALLINT, f FLOAT);\n"
        "CREATE TABLE l (code INTEGER PRIMARY KEY, name VARCHAR(8));\n"
        "CREATE TABLE d (id INTEGER, k INTEGER, s VARCHAR(6));\n"
        "START TRANSACTION;\n";
    for (int i = 1; i <= 300; ++i)
      script += "INSERT INTO m VALUES (" + std::to_string(i) + ", " +
                (i % 11 == 0 ? std::string("NULL") : std::to_string(i * 7 % 37)) + ", 's" + std::to_string(i % 5) +
                "');\n";
    for (int i = 1; i <= 400; ++i)
      script += "INSERT INTO o VALUES (" + std::to_string(i) + ", " +
                (i % 13 == 0 ? std::string("NULL") : std::to_string(i * 31 % 320)) + ", 's" + std::to_string(i % 3) +
                "');\n";
    for (int i = 1; i <= 250; ++i)
      script += "INSERT INTO n VALUES (" + std::to_string(i) + ", " +
                (i % 9 == 0 ? std::string("NULL") : std::to_string(i * 5 % 41)) + ", " + std::to_string(i % 23) + ", " +
                std::to_string(i % 40) + (i % 4 == 0 ? ".5" : ".0") + ");\n";
    for (int i = 0; i < 20; ++i)
      script += "INSERT INTO l VALUES (" + std::to_string(i) + ", 'c" + std::to_string(i) + "');\n";
    for (int i = 0; i < 3000; ++i)
      script += "INSERT INTO d VALUES (" + std::to_string(i) + ", " +
                (i % 31 == 0 ? std::string("NULL") : std::to_string(i * 13 % 59)) + ", 't" +
                std::to_string(i * 7 % 61) + "');\n";
    script += "COMMIT;\n";
    Run(script);
  }
};

TEST_F(JoinKeyMap, EveryJoinPrintsWhatTheSearchPerRowPrints) {
  const struct {
    const char* sql;
    bool inMemory;  // the filtered side's index is held in memory
  } cases[] = {
      // Indexes on both sides: m is scanned, o searched by o_mk (repeated keys).
      {"SELECT m.id, o.id, o.t FROM m JOIN o ON (o.mk = m.id)", true},
      {"SELECT m.id, o.id FROM m LEFT JOIN o ON (o.mk = m.id)", true},
      {"SELECT m.id, o.id FROM m RIGHT JOIN o ON (o.mk = m.id)", true},
      {"SELECT m.id, o.id FROM m FULL OUTER JOIN o ON (o.mk = m.id)", true},
      // No index: one side is copied into a table indexed by its key.
      {"SELECT m.id, n.id FROM m JOIN n ON (m.k = n.k)", true},
      {"SELECT m.id, n.id FROM m LEFT JOIN n ON (m.k = n.k)", true},
      {"SELECT m.id, n.id FROM m, n WHERE (m.k = n.k) AND (m.id > 50) AND (n.w < 12)", true},
      // A SMALLINT key against INTEGER, and FLOAT keys cast to the indexed
      // column's type as the search casts them.
      {"SELECT m.id, n.id FROM m JOIN n ON (m.k = n.w)", true},
      {"SELECT n.id, o.id FROM n JOIN o ON (o.mk = n.f)", true},
      // Three tables, an ON part beside the key, a count, an order after.
      {"SELECT m.id, o.id, l.name FROM m JOIN o ON (o.mk = m.id) JOIN l ON (l.code = m.k)", true},
      {"SELECT m.id, o.id FROM m JOIN o ON (o.mk = m.id) AND (o.t <> m.s)", true},
      {"SELECT m.k, COUNT(*) AS c FROM m JOIN n ON (m.k = n.k) GROUP BY m.k", true},
      {"SELECT m.id, o.id FROM m JOIN o ON (o.mk = m.id) WHERE (m.id > 100) ORDER BY o.t, m.id DESC", true},
      // Look-ups of one record each beside keys of none or several: a chain
      // of outer joins read in place, the one candidate failing an ON part,
      // and the look-up rows no key found after a full outer join.
      {"SELECT m.id, l.name, o.id, o.t FROM m LEFT JOIN l ON (l.code = m.k) LEFT JOIN o ON (o.mk = m.id) "
       "LEFT JOIN l l2 ON (l2.code = o.id)",
       true},
      {"SELECT m.id, l.name FROM m LEFT JOIN l ON (l.code = m.k) AND (l.code < m.id - 150)", true},
      {"SELECT m.id, l.code, l.name FROM m FULL OUTER JOIN l ON (l.code = m.k)", true},
      // Kept searching: text keys, two key pairs, a short scan, a filtered
      // side with a WHERE of its own.
      {"SELECT m.id, o.id FROM m JOIN o ON (m.s = o.t)", false},
      {"SELECT m.id, n.id FROM m JOIN n ON (m.k = n.k) AND (m.id = n.id)", false},
      {"SELECT l.name, o.id FROM l JOIN o ON (o.mk = l.code)", false},
      {"SELECT m.id, o.id FROM m JOIN o ON (o.mk = m.id) WHERE (o.id > 100)", false},
      // A text that is no number fails alike, searched or held in memory.
      {"SELECT m.id, n.id FROM m JOIN n ON (m.s = n.k)", false},
      {"SELECT m.id, o.id FROM m JOIN o ON (o.mk = m.s)", false},
  };
  std::atomic<uint64_t>& probed = dve::DVEWorkCounts().JoinRowsProbedInMemory;
  for (const auto& c : cases) {
    const auto [mapped, searched, grown] = BothWays(std::string(c.sql) + ";", probed, dve::DVEJoinKeyMaps);
    EXPECT_EQ(mapped, searched) << c.sql;
    EXPECT_EQ(grown > 0, c.inMemory) << c.sql;
  }
}

// A look-up row met again within one scan is taken as it was read: the
// rows, their order, the NULL-extended rows of NULL and missing keys and
// the several rows of a key that is not unique are those of a new read.
TEST_F(JoinKeyMap, LookUpRowsMetAgainPrintWhatNewReadsPrint) {
  const char* const cases[] = {
      // m.k: NULL, codes l has (0 to 19) and codes it has not (20 to 36).
      "SELECT m.id, m.k, l.name FROM m LEFT JOIN l ON (l.code = m.k)",
      "SELECT m.id, l.name FROM m JOIN l ON (l.code = m.k)",
      // o.mk is no unique key: each of a key's rows, in the index's order.
      "SELECT m.id, o.id, o.t FROM m LEFT JOIN o ON (o.mk = m.k)",
      // A chain of look-ups, the same table twice by one key, and a
      // candidate failing an ON part of both sides.
      "SELECT m.id, l.name, o.id, l2.name FROM m LEFT JOIN l ON (l.code = m.k) LEFT JOIN o ON (o.mk = m.id) "
      "LEFT JOIN l l2 ON (l2.code = m.k)",
      "SELECT m.id, l.name FROM m LEFT JOIN l ON (l.code = m.k) AND (l.code < m.id - 150)",
      // The rows of l no key found.
      "SELECT m.id, l.code, l.name FROM m FULL OUTER JOIN l ON (l.code = m.k)",
      "SELECT l.name, COUNT(*) AS c FROM m JOIN l ON (l.code = m.k) GROUP BY l.name",
  };
  std::atomic<uint64_t>& taken = dve::DVEWorkCounts().RowsTakenKept;
  for (const char* sql : cases) {
    const auto [kept, read, grown] = BothWays(std::string(sql) + ";", taken, dve::DVEKeepLookUpRows);
    EXPECT_EQ(kept, read) << sql;
    EXPECT_EQ(kept.rfind("ERROR", 0), std::string::npos) << sql << "\n" << kept;
    EXPECT_GT(grown, 0u) << sql;
  }
}

// A look-up table that changes between two reads of a query that hands its
// rows forward (the join runs as the reader reads): the rows read after the
// change show it, whoever made it.
TEST(JoinKeptRows, AChangeOfTheLookUpTableBetweenReadsIsSeen) {
  const struct {
    const char* name;
    bool otherSession;
    const char16_t* change;
    const char16_t* after;  // run by the reader once every row is read
  } cases[] = {
      {"same session", false, u"UPDATE l SET name = 'new' WHERE code = 3;", u""},
      {"same session in a transaction", false, u"START TRANSACTION; UPDATE l SET name = 'new' WHERE code = 3;",
       u"ROLLBACK;"},
      {"another session's commit", true, u"UPDATE l SET name = 'new' WHERE code = 3;", u""},
      {"another session's insert", true, u"INSERT INTO l VALUES (25, 'new');", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dve::testing::TempFolder folder;
    const std::u16string file = platform::AnsiToWide(folder.File("kept.adb"));
    Connection reader("reader", file, true);
    std::u16string script =
        u"CREATE TABLE h (id INTEGER PRIMARY KEY, k INTEGER);"
        u"CREATE TABLE l (code INTEGER PRIMARY KEY, name VARCHAR(8));"
        u"START TRANSACTION;";
    // k: codes 0 to 4 again and again, a code l has not (25) and NULL.
    for (int i = 1; i <= 120; ++i) {
      const std::string k = i % 10 == 0 ? "NULL" : i % 10 == 9 ? "25" : std::to_string(i % 5);
      script += platform::AnsiToWide("INSERT INTO h VALUES (" + std::to_string(i) + ", " + k + ");");
    }
    for (int code = 0; code < 5; ++code)
      script +=
          platform::AnsiToWide("INSERT INTO l VALUES (" + std::to_string(code) + ", 'c" + std::to_string(code) + "');");
    script += u"COMMIT;";
    reader.Run(script);
    Connection writer("writer", file, false);

    dve::TDVEQuery q(nullptr);
    q.SetSessionName(reader.Database().SessionName());
    q.SetDatabaseName(reader.Database().DatabaseName());
    q.SetSQLText(u"SELECT h.id ID, h.k, l.name FROM h LEFT OUTER JOIN l ON l.code = h.k ORDER BY ID");
    q.SetUnidirectional(true);
    const uint64_t takenBefore = dve::DVEWorkCounts().RowsTakenKept.load();
    const uint64_t handedBefore = dve::DVEWorkCounts().RowsHandedForward.load();
    q.Open();
    const auto name = [&] { return q.FieldByName(u"name")->IsNull() ? u"NULL" : q.FieldByName(u"name")->AsString(); };
    const auto expected = [](int id, const char16_t* three, bool inserted) -> std::u16string {
      if (id % 10 == 0) return u"NULL";
      if (id % 10 == 9) return inserted ? u"new" : u"NULL";
      const int k = id % 5;
      return k == 3 ? std::u16string(three) : platform::AnsiToWide("c" + std::to_string(k));
    };
    const bool inserted = std::u16string(c.change).find(u"INSERT") != std::u16string::npos;
    int id = 0;
    for (; id < 60 && !q.Eof(); q.Next()) {
      id = q.FieldByName(u"ID")->AsInteger();
      EXPECT_EQ(name(), expected(id, u"c3", false)) << id;
    }
    ASSERT_EQ(id, 60);
    EXPECT_GT(dve::DVEWorkCounts().RowsTakenKept.load(), takenBefore);
    const std::string changed = (c.otherSession ? writer : reader).Run(c.change);
    EXPECT_EQ(changed.find("ERROR"), std::string::npos) << changed;
    for (; !q.Eof(); q.Next()) {
      id = q.FieldByName(u"ID")->AsInteger();
      EXPECT_EQ(name(), expected(id, inserted ? u"c3" : u"new", inserted)) << id;
    }
    EXPECT_EQ(id, 120);
    EXPECT_GT(dve::DVEWorkCounts().RowsHandedForward.load(), handedBefore);
    q.Close();
    reader.Run(c.after);
  }
}

// A side without index is copied into a table that gets its index once
// every row is in, from the rows in their order: the repeated keys of the
// index end in the order row-by-row keying gives them, which a TOP that
// keeps every row still asks for.
TEST_F(JoinKeyMap, AnIndexBuiltAfterTheRowsGivesTheOrderOfOneBuiltRowByRow) {
  const struct {
    const char* join;
    const char* keyedRowByRow;
  } cases[] = {
      {"SELECT d.id, m.id FROM d JOIN m ON (d.k = m.k)",
       "SELECT d.id, m.id FROM (SELECT TOP 100000 id, k FROM d) d JOIN m ON (d.k = m.k)"},
      {"SELECT d.id, m.id FROM m LEFT JOIN d ON (d.k = m.k)",
       "SELECT d.id, m.id FROM m LEFT JOIN (SELECT TOP 100000 id, k FROM d) d ON (d.k = m.k)"},
      {"SELECT d.id, m.id FROM d FULL OUTER JOIN m ON (d.k = m.k)",
       "SELECT d.id, m.id FROM (SELECT TOP 100000 id, k FROM d) d FULL OUTER JOIN m ON (d.k = m.k)"},
      // Text keys and two key pairs are searched per row, in the same index.
      {"SELECT d.id, o.id FROM d JOIN o ON (d.s = o.t)",
       "SELECT d.id, o.id FROM (SELECT TOP 100000 id, s FROM d) d JOIN o ON (d.s = o.t)"},
      {"SELECT d.id, n.id FROM d JOIN n ON (d.k = n.k) AND (d.id = n.w)",
       "SELECT d.id, n.id FROM (SELECT TOP 100000 id, k FROM d) d JOIN n ON (d.k = n.k) AND (d.id = n.w)"},
  };
  for (const auto& c : cases) {
    const std::string out = Run(std::string(c.join) + ";");
    EXPECT_EQ(out, Run(std::string(c.keyedRowByRow) + ";")) << c.join;
    EXPECT_EQ(out.rfind("ERROR", 0), std::string::npos) << c.join << "\n" << out;
  }
}

// A change of the filtered side between two statements is seen by the
// next join, which reads the index again.
TEST_F(JoinKeyMap, AJoinAfterAChangeSeesIt) {
  const std::string join = "SELECT COUNT(*) AS c FROM m JOIN o ON (o.mk = m.id);";
  const std::string before = Run(join);
  Run("INSERT INTO o VALUES (1001, 7, 'x'); INSERT INTO o VALUES (1002, 7, 'y');");
  const std::string after = Run(join);
  Run("DELETE FROM o WHERE (id > 1000);");
  ASSERT_EQ(before.rfind("c\n", 0), 0u) << before;
  EXPECT_EQ(std::stoi(after.substr(2)), std::stoi(before.substr(2)) + 2) << before << after;
  EXPECT_EQ(Run(join), before);
}

// The map answers for the table as it read it: once another session has
// committed a change, it answers no more and the join searches again.
TEST(JoinKeyMapState, AnotherSessionsCommitEndsTheMapsAnswers) {
  dve::testing::TempFolder folder;
  const std::u16string file = platform::AnsiToWide(folder.File("state.adb"));
  Connection reader("reader", file, true);
  reader.Run(
      u"CREATE TABLE o (id INTEGER, mk INTEGER); CREATE INDEX o_mk ON o (mk);"
      u"INSERT INTO o VALUES (1, 5); INSERT INTO o VALUES (2, 6); INSERT INTO o VALUES (3, 5);");
  Connection writer("writer", file, false);
  dve::TDVETable table(nullptr);
  table.SetSessionName(reader.Database().SessionName());
  table.SetDatabaseName(reader.Database().DatabaseName());
  table.SetTableName(u"o");
  table.Open();
  auto* cursor = dynamic_cast<dve::TDVELocalCursor*>(table.Handle());
  ASSERT_TRUE(cursor && cursor->TableData());
  dve::TDVETableData& data = *cursor->TableData();
  const int32_t indexID = data.IndexManager()->IndexDefs().GetIndexDefByName(u"o_mk")->ObjectID;
  auto map = dve::TDVEIndexKeyMap::Build(data, *cursor, indexID, 1000);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->EntryCount(), 3);
  // No room for the entries: no map.
  EXPECT_FALSE(dve::TDVEIndexKeyMap::Build(data, *cursor, indexID, 2));

  uint8_t* key = cursor->AllocateRecordBuffer();
  std::memset(key, 0xFF, static_cast<size_t>(cursor->FieldDefs->NullBitmapSize()));
  dve::TDVEVariant five;
  five.SetAsInteger(5);
  cursor->SetFieldValue(five, cursor->FieldDefs->GetDefNumberByName(u"mk"), true, key);
  const auto shown = [&] { return static_cast<dve::TDVERecordBitmap&>(*cursor->RecordBitmap).GetRecordCount(); };
  ASSERT_TRUE(map->ShowMatches(*cursor, key));
  EXPECT_EQ(shown(), 2);
  writer.Run(u"INSERT INTO o VALUES (4, 5);");
  EXPECT_FALSE(map->ShowMatches(*cursor, key));
  EXPECT_EQ(shown(), 2);
  cursor->FreeRecordBuffer(key);
  table.Close();
}

// Sessions on threads of their own read look-up joins of one file at once,
// each scan showing its matches from the look-up index held in memory and
// reading them under one lock of the look-up table, while another session
// commits changes of that table: every reader gets every row, in order,
// each with its own look-up row as one of the committed states holds it,
// and nobody waits for ever.
TEST(JoinKeyMapThreads, ReadersOfOneLookUpTableAtOnceGetTheirRowsWhileAnotherSessionCommits) {
  dve::testing::TempFolder folder;
  const std::u16string file = platform::AnsiToWide(folder.File("threads.adb"));
  constexpr int kRows = 600;
  constexpr int kReaders = 4;
  constexpr int kChanges = 12;
  {
    Connection setup("setup", file, true);
    std::u16string script =
        u"CREATE TABLE h (id INTEGER PRIMARY KEY, k INTEGER, j INTEGER);"
        u"CREATE TABLE l (code INTEGER PRIMARY KEY, name VARCHAR(8));"
        u"START TRANSACTION;";
    // k: codes 0 to 4, a code l has not (25) and NULL; j: the codes again,
    // in another order, for a second look-up of the same table.
    for (int i = 1; i <= kRows; ++i) {
      const std::string k = i % 10 == 0 ? "NULL" : i % 10 == 9 ? "25" : std::to_string(i % 5);
      script += platform::AnsiToWide("INSERT INTO h VALUES (" + std::to_string(i) + ", " + k + ", " +
                                     std::to_string(i * 3 % 5) + ");");
    }
    for (int code = 0; code < 5; ++code)
      script +=
          platform::AnsiToWide("INSERT INTO l VALUES (" + std::to_string(code) + ", 'c" + std::to_string(code) + "');");
    script += u"COMMIT;";
    setup.Run(script);
  }
  std::vector<std::unique_ptr<Connection>> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.push_back(std::make_unique<Connection>("reader" + std::to_string(r), file, false));
  Connection writer("writer", file, false);
  // Code 3's name is c3 or one of the names the writer commits.
  std::set<std::u16string> three = {u"c3"};
  for (int v = 0; v < kChanges; ++v) three.insert(platform::AnsiToWide("v" + std::to_string(v)));
  const auto fits = [&](dve::TDVEQuery& q, const char16_t* column, int code, bool missing) {
    const platform::TField* f = q.FindField(column);
    if (missing) return f->IsNull();
    if (f->IsNull()) return false;
    return code == 3 ? three.count(f->AsString()) == 1
                     : f->AsString() == platform::AnsiToWide("c" + std::to_string(code));
  };
  std::atomic<int> scans{0};
  const uint64_t probed = dve::DVEWorkCounts().JoinRowsProbedInMemory.load();
  std::vector<std::string> problems(kReaders);
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&, r] {
      dve::TDVEDatabase& db = readers[static_cast<size_t>(r)]->Database();
      dve::TDVEQuery q(nullptr);
      q.SetSessionName(db.SessionName());
      q.SetDatabaseName(db.DatabaseName());
      q.SetSQLText(
          u"SELECT h.id ID, h.k, h.j, l.name, l2.name AS name2 FROM h LEFT OUTER JOIN l ON l.code = h.k "
          u"LEFT OUTER JOIN l l2 ON l2.code = h.j ORDER BY ID");
      q.SetRequestLive(true);
      try {
        for (int run = 0; run < 6 && problems[static_cast<size_t>(r)].empty(); ++run) {
          // Every other run hands its rows forward instead of filling a
          // result table.
          q.SetUnidirectional(run % 2 == 1);
          q.Open();
          int id = 0;
          for (; !q.Eof(); q.Next()) {
            ++id;
            const int k = id % 5;
            if (q.FieldByName(u"ID")->AsInteger() != id || !fits(q, u"name", k, id % 10 == 0 || id % 10 == 9) ||
                !fits(q, u"name2", id * 3 % 5, false)) {
              problems[static_cast<size_t>(r)] = "run " + std::to_string(run) + ": row " + std::to_string(id);
              break;
            }
          }
          if (problems[static_cast<size_t>(r)].empty() && id != kRows)
            problems[static_cast<size_t>(r)] = "run " + std::to_string(run) + ": " + std::to_string(id) + " rows";
          q.Close();
          ++scans;
        }
      } catch (const std::exception& e) {
        problems[static_cast<size_t>(r)] = e.what();
      }
    });
  for (int v = 0; v < kChanges; ++v) {
    const std::string out =
        writer.Run(platform::AnsiToWide("UPDATE l SET name = 'v" + std::to_string(v) + "' WHERE code = 3;"));
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    std::this_thread::yield();
  }
  for (std::thread& t : threads) t.join();
  for (int r = 0; r < kReaders; ++r) EXPECT_EQ(problems[static_cast<size_t>(r)], "") << "reader " << r;
  EXPECT_EQ(scans.load(), kReaders * 6);
  EXPECT_GT(dve::DVEWorkCounts().JoinRowsProbedInMemory.load(), probed) << "the look-ups came from the index in memory";
}

}  // namespace
