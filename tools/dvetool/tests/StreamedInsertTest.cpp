// INSERT ... SELECT reading its source table while it writes the target: a
// source row that cannot be read part-way fails the statement with the
// error the query's own read gives, and leaves no row in the target, as
// when the query's rows were all read before the first was written (the
// statement inside a transaction still reads them so). The target's
// most-updated data (counters, page map), written once for the copy's rows,
// is what the next statements, another session and the file read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVETable.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/InProcessCheck.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;
namespace df = dve::diskformat;

class StreamedInsert : public ::testing::Test {
 protected:
  StreamedInsert() : file(platform::AnsiToWide(folder.File("streamed.adb"))) { ForgetMemoryTables(); }

  std::string Sql(const std::string& sql) { return c->Run(platform::Utf8ToUtf16(sql)); }
  void Open(bool create) { c = std::make_unique<Connection>("main", file, create); }
  void Close() { c.reset(); }

  // Changes the signature of the last row page of the file: the page's
  // header check fails when a read reaches it.
  void DamageLastRowPage() {
    const std::string path = platform::WideToAnsi(file);
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), static_cast<size_t>(df::kDBHeaderSize));
    const uint16_t pageSize = platform::GetU16(bytes.data() + df::kPageSizeOffset);
    const uint32_t reserved = platform::GetU32(bytes.data() + df::kReservedSizeOffset);
    int64_t last = -1;
    for (int32_t page = 0;; ++page) {
      const int64_t at = df::PageFileOffset(page, pageSize, reserved);
      if (at + pageSize > static_cast<int64_t>(bytes.size())) break;
      if (platform::GetU16(bytes.data() + at + df::kPageTypeOffset) == dve::disktable::kPageTypeRows) last = at;
    }
    ASSERT_GE(last, 0) << "no row page";
    bytes[static_cast<size_t>(last + df::kPageSignatureOffset)] ^= 0x5A;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  dve::testing::TempFolder folder;
  std::u16string file;
  std::unique_ptr<Connection> c;
};

TEST_F(StreamedInsert, AnUnreadableSourceRowLeavesNoRowAndTheQuerysError) {
  Open(true);
  std::string fill =
      "CREATE TABLE s (a INTEGER, b VARCHAR(40)); CREATE TABLE t (a INTEGER, b VARCHAR(40)); "
      "START TRANSACTION;";
  for (int i = 1; i <= 3000; ++i)
    fill += "INSERT INTO s VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + "');";
  Sql(fill + "COMMIT;");
  Close();
  DamageLastRowPage();
  Open(false);

  const std::string read = Sql("SELECT a, b FROM s;");
  const size_t at = read.find("ERROR: ");
  ASSERT_NE(at, std::string::npos) << "the damage went unseen";
  const std::string error = read.substr(at);
  const std::string none = "n\n0\n(1 rows)\n";

  // Read while written, and read in full first inside a transaction.
  EXPECT_EQ(Sql("INSERT INTO t SELECT a, b FROM s;"), error);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n FROM t;"), none);
  EXPECT_EQ(Sql("START TRANSACTION; INSERT INTO t SELECT a, b FROM s;"), "(0 rows affected)\n" + error);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n FROM t; ROLLBACK;"), none + "(0 rows affected)\n");
  // Nothing of the statement is left holding the target.
  EXPECT_EQ(Sql("INSERT INTO t VALUES (1, 'one');"), "(1 rows affected)\n");
  Close();
  Open(false);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n FROM t;"), "n\n1\n(1 rows)\n");
}

TEST_F(StreamedInsert, TheTargetsCountersAndPagesAreThoseTheRowsWrote) {
  Open(true);
  std::string fill =
      "CREATE TABLE s (a INTEGER, b VARCHAR(60)); CREATE TABLE t (n AUTOINC, a INTEGER, b VARCHAR(60)); "
      "START TRANSACTION;";
  for (int i = 1; i <= 2000; ++i)
    fill += "INSERT INTO s VALUES (" + std::to_string(i) + ", '" + std::string(20 + i % 40, 'v') + "');";
  Sql(fill + "COMMIT;");
  // Inside a transaction, then another session's look at the target, then
  // more rows of the transaction: each sees the counter and pages the copy
  // left.
  EXPECT_EQ(Sql("START TRANSACTION; INSERT INTO t (a, b) SELECT a, b FROM s;"),
            "(0 rows affected)\n(2000 rows affected)\n");
  {
    Connection other("other", file, false);
    EXPECT_EQ(other.Run(u"SELECT COUNT(*) AS n FROM t;"), "n\n0\n(1 rows)\n");
  }
  EXPECT_EQ(Sql("INSERT INTO t (a, b) VALUES (0, 'last'); COMMIT; SELECT MAX(n) AS m, COUNT(*) AS c FROM t;"),
            "(1 rows affected)\n(0 rows affected)\nm\tc\n2001\t2001\n(1 rows)\n");
  // Outside a transaction: the statement's own commit.
  EXPECT_EQ(Sql("INSERT INTO t (a, b) SELECT a, b FROM s WHERE a <= 500;"), "(500 rows affected)\n");
  EXPECT_EQ(Sql("INSERT INTO t (a, b) SELECT a, b FROM s;"), "(2000 rows affected)\n");
  Close();
  EXPECT_EQ(dve::testing::Check(platform::WideToAnsi(file)), "ok\n");
  Open(false);
  EXPECT_EQ(Sql("INSERT INTO t (a, b) VALUES (0, 'after'); SELECT MAX(n) AS m, COUNT(*) AS c, SUM(a) AS s FROM t;"),
            "(1 rows affected)\nm\tc\ts\n4502\t4502\t4127250\n(1 rows)\n");
}

// Another session reading the target between the copy's rows loads the
// table's committed state into the table object; the copy's next row loads
// its own again, with what its rows saved so far. The other session's read
// may be the last to load the table, kept closed between the statements:
// the commit publishes the transaction's own, which the session itself and
// every other one read at once, not the pages the read had loaded.
TEST_F(StreamedInsert, ReadsOfAnotherThreadBetweenTheRowsSeeNoHalfState) {
  Open(true);
  std::string fill =
      "CREATE TABLE s (a INTEGER, b VARCHAR(60)); CREATE TABLE t (a INTEGER, b VARCHAR(60)); START TRANSACTION;";
  for (int i = 1; i <= 3000; ++i)
    fill += "INSERT INTO s VALUES (" + std::to_string(i) + ", '" + std::string(20 + i % 40, 'w') + "');";
  Sql(fill + "COMMIT; INSERT INTO t VALUES (0, 'first');");
  std::atomic<bool> copied{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    Connection other("other", file, false);
    while (!copied.load()) {
      EXPECT_EQ(other.Run(u"SELECT COUNT(*) AS n FROM t;"), "n\n1\n(1 rows)\n");
      ++reads;
    }
  });
  const std::string out = Sql("START TRANSACTION; INSERT INTO t SELECT a, b FROM s; INSERT INTO t SELECT a, b FROM s;");
  copied = true;
  reader.join();
  EXPECT_EQ(out, "(0 rows affected)\n(3000 rows affected)\n(3000 rows affected)\n");
  EXPECT_EQ(Sql("COMMIT;"), "(0 rows affected)\n");
  EXPECT_GT(reads.load(), 0);
  // The session's own reads right after its commit, and another session's.
  const std::string all = "n\ts\n6001\t9003000\n(1 rows)\n";
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n, SUM(a) AS s FROM t;"), all);
  const std::string rows = Sql("SELECT a, b FROM t;");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 6003) << rows.substr(0, 200);
  EXPECT_EQ(Connection("after", file, false).Run(u"SELECT COUNT(*) AS n, SUM(a) AS s FROM t;"), all);
  Close();
  EXPECT_EQ(dve::testing::Check(platform::WideToAnsi(file)), "ok\n");
  Open(false);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n, SUM(a) AS s FROM t;"), "n\ts\n6001\t9003000\n(1 rows)\n");
}

// The source is read under the read lock the statement took when it
// opened its query, held to the copy's end: another session's UPDATE of
// the source waits for it (or gives up), so that the copy holds one
// version of the source, never rows of two; once the copy is done the
// lock is gone and a writer gets through at once.
TEST_F(StreamedInsert, AWriterOfTheSourceGetsInOnlyBeforeOrAfterTheCopy) {
  constexpr int kRows = 3000;
  constexpr int64_t kStep = 1000000;
  Open(true);
  std::string fill =
      "CREATE TABLE s (a INTEGER, b VARCHAR(60)); CREATE TABLE t (a INTEGER, b VARCHAR(60)); START TRANSACTION;";
  for (int i = 1; i <= kRows; ++i)
    fill += "INSERT INTO s VALUES (" + std::to_string(i) + ", '" + std::string(20 + i % 40, 'x') + "');";
  Sql(fill + "COMMIT;");
  std::atomic<bool> done{false};
  std::atomic<int> updates{0};
  std::thread writer([&] {
    Connection other("writer", file, false);
    while (!done.load()) {
      const std::string out = other.Run(u"UPDATE s SET a = a + 1000000;");
      if (out == "(3000 rows affected)\n") ++updates;
    }
  });
  std::vector<int64_t> sums;
  for (int copy = 0; copy < 5; ++copy) {
    Sql("DELETE FROM t;");
    EXPECT_EQ(Sql("INSERT INTO t SELECT a, b FROM s;"), "(3000 rows affected)\n");
    const std::string out = Sql("SELECT SUM(a) AS s FROM t;");
    sums.push_back(std::stoll(out.substr(2)));
  }
  done = true;
  writer.join();
  // Every copy is the source after some number of whole updates.
  const int64_t base = int64_t{kRows} * (kRows + 1) / 2;
  for (const int64_t sum : sums) EXPECT_EQ((sum - base) % (kStep * kRows), 0) << sum;
  EXPECT_EQ(Sql("UPDATE s SET a = a - 1;"), "(3000 rows affected)\n");
  EXPECT_EQ(Connection("late", file, false).Run(u"UPDATE s SET a = a + 1;"), "(3000 rows affected)\n");
  RecordProperty("updates", updates.load());
}

// The copy keeps a row's pages held for the next row's read: over many row
// and text pages, with texts of every length and NULLs, the target gets the
// source's rows in their order, statement after statement, and once the
// statement ends no page of the source is held by anything.
TEST_F(StreamedInsert, TheCopyReadsEveryRowAndHoldsNoSourcePageAfterwards) {
  Open(true);
  std::string fill =
      "CREATE TABLE s (a INTEGER, b VARCHAR(200), c VARCHAR(5)); CREATE TABLE t (a INTEGER, b VARCHAR(200), c "
      "VARCHAR(5)); START TRANSACTION;";
  for (int i = 1; i <= 3000; ++i) {
    const std::string text = i % 7 == 0 ? "NULL" : "'" + std::string(static_cast<size_t>(i % 201), 'a' + i % 26) + "'";
    const std::string code = i % 5 == 0 ? "NULL" : "'" + std::to_string(i % 1000) + "'";
    fill += "INSERT INTO s VALUES (" + std::to_string(i) + ", " + text + ", " + code + ");";
  }
  Sql(fill + "COMMIT;");
  const std::string source = Sql("SELECT a, b, c FROM s;");
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(Sql("INSERT INTO t SELECT a, b, c FROM s;"), "(3000 rows affected)\n");
    EXPECT_EQ(Sql("SELECT a, b, c FROM t;"), source) << "run " << run;
    Sql("DELETE FROM t;");
  }
  dve::TDVETable table(nullptr);
  table.SetSessionName(c->Database().SessionName());
  table.SetDatabaseName(c->Database().DatabaseName());
  table.SetTableName(u"s");
  table.Open();
  auto* cursor = dynamic_cast<dve::TDVELocalCursor*>(table.Handle());
  ASSERT_TRUE(cursor && cursor->TableData() && cursor->TableData()->Cache() && cursor->TableData()->GetPageManager());
  dve::TDVETableCache& cache = *cursor->TableData()->Cache();
  const int32_t pages = cursor->TableData()->GetPageManager()->GetPageCount();
  int32_t cached = 0;
  for (int32_t pageNo = 0; pageNo < pages; ++pageNo) {
    const dve::TDVEPage* page = cache.FindSharedPage(pageNo);
    if (page == nullptr) continue;
    ++cached;
    EXPECT_EQ(page->UseCount(), 0) << "page " << pageNo;
  }
  EXPECT_GT(cached, 10);
  table.Close();
}

// 25,000 rows with a key refused at row 12,000: that row alone stays out,
// named in the statement's log, and the others are committed.
TEST_F(StreamedInsert, AKeyRefusedPartWayLeavesTheOtherRows) {
  Open(true);
  std::string fill = "CREATE TABLE digits (d INTEGER); CREATE TABLE big (n INTEGER, t VARCHAR(20));";
  for (int d = 0; d <= 9; ++d) fill += "INSERT INTO digits VALUES (" + std::to_string(d) + ");";
  fill +=
      "INSERT INTO big SELECT a.d * 100 + b.d * 10 + e.d + 1, 'row' FROM digits a, digits b, digits e;"
      "INSERT INTO big SELECT n + 1000, t FROM big; INSERT INTO big SELECT n + 2000, t FROM big;"
      "INSERT INTO big SELECT n + 4000, t FROM big; INSERT INTO big SELECT n + 8000, t FROM big;"
      "INSERT INTO big SELECT n + 16000, t FROM big WHERE n <= 9000;"
      "CREATE TABLE keyed (n INTEGER, t VARCHAR(20)); CREATE UNIQUE INDEX kn ON keyed (n);"
      "INSERT INTO keyed VALUES (12000, 'kept');";
  Sql(fill);
  EXPECT_EQ(Sql("INSERT INTO keyed SELECT n, t FROM big;"),
            "ERROR: Error - INSERT from SELECT failed, table name = keyed, error log: Error copying table. Record "
            "#12000 was not imported due to error: Error adding record, table name = keyed, InMemory = 0, Temporary = "
            "0\\r\\nConstraint unique 'kn' violated. Duplicate found. - Native error: 30320\\r\\n - Native error: "
            "11350\n");
  Close();
  Open(false);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS c, MIN(n) AS lo, MAX(n) AS hi, SUM(n) AS s FROM keyed; SELECT t FROM keyed WHERE "
                "n = 12000;"),
            "c\tlo\thi\ts\n25000\t1\t25000\t312512500\n(1 rows)\nt\nkept\n(1 rows)\n");
}

}  // namespace
