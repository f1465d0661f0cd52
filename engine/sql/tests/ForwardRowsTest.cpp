// A unidirectional query over joins: where the root join makes one row per
// row of the table it scans (left joins that find a look-up row by its key,
// ordered by nothing or by the scanned table's primary or unique key), its rows go to
// the reader as it reads them, without a result table; everywhere else the
// result table is filled as before. Either way the rows, their order, their
// values and the count are those of the query read the usual way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/tests/support/OperatorRig.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;
using Table = std::vector<std::vector<std::u16string>>;

class ForwardRows : public ::testing::TestWithParam<bool> {
 protected:
  ForwardRows() : rig(GetParam()) {
    for (const char16_t* sql : {
             u"CREATE TABLE h (id INTEGER, name VARCHAR(10), own INTEGER, kind INTEGER, PRIMARY KEY (id))",
             u"CREATE INDEX h_kind ON h (kind)",
             u"CREATE TABLE o (oid INTEGER, title VARCHAR(10), PRIMARY KEY (oid))",
             u"CREATE TABLE k (kid INTEGER, label VARCHAR(10))",
             u"CREATE UNIQUE INDEX k_kid ON k (kid)",
             // A look-up whose key is not unique: a row can find two.
             u"CREATE TABLE d (did INTEGER, note VARCHAR(10))",
             u"INSERT INTO o VALUES (1, 'one')",
             u"INSERT INTO o VALUES (2, 'two')",
             u"INSERT INTO k VALUES (7, 'seven')",
             u"INSERT INTO k VALUES (NULL, 'none')",
             u"INSERT INTO k VALUES (2, 'two')",
             u"INSERT INTO k VALUES (1, 'one')",
             u"INSERT INTO d VALUES (1, 'a')",
             u"INSERT INTO d VALUES (1, 'b')",
             // Not in key order; an owner that is NULL, one without a row.
             u"INSERT INTO h VALUES (5, 'e', 2, 7)",
             u"INSERT INTO h VALUES (2, 'b', NULL, NULL)",
             u"INSERT INTO h VALUES (9, 'i', 1, 8)",
             u"INSERT INTO h VALUES (1, 'a', 3, 7)",
             u"INSERT INTO h VALUES (4, 'd', 1, NULL)",
             u"UPDATE h SET name = 'bb' WHERE id = 2",
         })
      rig.Exec(sql);
  }
  std::unique_ptr<TDVEQuery> Query(std::u16string_view sql, bool unidirectional) {
    auto q = std::make_unique<TDVEQuery>(nullptr);
    q->SetSessionName(rig.Database().SessionName());
    q->SetDatabaseName(rig.Database().DatabaseName());
    q->SetSQLText(sql);
    q->SetUnidirectional(unidirectional);
    return q;
  }
  // The rows as read the usual way and as read forward, with the count each
  // gave before its first row, and whether the rows were handed forward.
  struct Read {
    Table Rows;
    int32_t Count = 0;
    bool Forward = false;
  };
  Read ReadOnce(std::u16string_view sql, bool unidirectional) {
    auto q = Query(sql, unidirectional);
    const uint64_t before = DVEWorkCounts().RowsHandedForward.load();
    q->Open();
    Read read;
    read.Count = q->RecordCount();
    read.Rows = Rows(*q);
    read.Forward = DVEWorkCounts().RowsHandedForward.load() != before;
    q->Close();
    return read;
  }

  SQLRig rig;
};

TEST_P(ForwardRows, GiveTheRowsOrderAndCountOfTheResultTable) {
  struct Case {
    const char16_t* Sql;
    bool Forward;
  };
  const Case cases[] = {
      // Ordered by the scanned table's key, through an alias or its name;
      // a NULL key and a key without a row give the NULL-extended row.
      {u"SELECT h.id ID, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY ID", true},
      {u"SELECT h.id, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY h.id", true},
      // Two look-ups, one by a unique index with a NULL key among its rows,
      // and a WHERE on the scanned table.
      {u"SELECT h.id ID, o.title, k.label FROM h LEFT OUTER JOIN o ON o.oid = h.own "
       u"LEFT OUTER JOIN k ON k.kid = h.kind WHERE h.name <> 'e' ORDER BY ID",
       true},
      // A WHERE an index of another column serves, and a range of the key.
      {u"SELECT h.id ID, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE h.kind = 7 ORDER BY ID", true},
      {u"SELECT h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE h.id > 1 AND h.id < 9 ORDER BY ID",
       true},
      // Ordered by a unique key, its NULL key among them, by name and alias.
      {u"SELECT k.kid, k.label, o.title FROM k LEFT OUTER JOIN o ON o.oid = k.kid ORDER BY k.kid", true},
      {u"SELECT k.kid KID, o.title FROM k LEFT OUTER JOIN o ON o.oid = k.kid ORDER BY KID", true},
      // No order: the scan's.
      {u"SELECT h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own", true},
      // Conditions on the look-up side, in the ON and in the WHERE.
      {u"SELECT h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own AND o.title = 'one' ORDER BY ID", true},
      {u"SELECT h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE o.title = 'one' ORDER BY ID", false},
      {u"SELECT h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE o.title IS NULL ORDER BY ID", false},
      {u"SELECT h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own AND h.name > 'c' ORDER BY ID", false},
      // Orders the key does not give, a look-up that finds two rows, an
      // inner join, a computed column, a TOP, DISTINCT: the result table.
      {u"SELECT h.id ID, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY ID DESC", false},
      {u"SELECT h.id, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY h.name", false},
      {u"SELECT h.id, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY o.title, h.id", false},
      {u"SELECT h.id ID, d.note FROM h LEFT OUTER JOIN d ON d.did = h.own ORDER BY ID", false},
      // A key without an index of its own order: ties the sort would order.
      {u"SELECT d.did, d.note, o.title FROM d LEFT OUTER JOIN o ON o.oid = d.did ORDER BY d.did", false},
      {u"SELECT k.kid, o.title FROM k LEFT OUTER JOIN o ON o.oid = k.kid ORDER BY k.kid DESC", false},
      {u"SELECT h.id ID, o.title FROM h INNER JOIN o ON o.oid = h.own ORDER BY ID", false},
      {u"SELECT h.id ID, o.title || '!' t FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY ID", false},
      {u"SELECT TOP 2 h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY ID", false},
      {u"SELECT DISTINCT o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.Sql));
    const Read usual = ReadOnce(c.Sql, false);
    const Read forward = ReadOnce(c.Sql, true);
    EXPECT_FALSE(usual.Forward);
    EXPECT_EQ(forward.Forward, c.Forward);
    EXPECT_EQ(forward.Rows, usual.Rows);
    EXPECT_EQ(forward.Count, usual.Count);
    EXPECT_EQ(forward.Count, static_cast<int32_t>(usual.Rows.size()));
  }
  const Read keyed = ReadOnce(cases[0].Sql, true);
  EXPECT_EQ(keyed.Rows, (Table{{u"1", u"a", u"NULL"},
                               {u"2", u"bb", u"NULL"},
                               {u"4", u"d", u"one"},
                               {u"5", u"e", u"two"},
                               {u"9", u"i", u"one"}}));
}

// Inside a transaction the scanned table's records a WHERE's index finds are
// put in the key's order with the session's own changes: rows it added,
// changed and removed, and keys it gave to other records.
TEST_P(ForwardRows, OrderTheSessionsOwnChangesAsTheResultTableDoes) {
  // Enough records for the WHERE's many and few ones to be ordered both
  // ways: by a walk of the key's index and by a look-up of each.
  for (int32_t i = 10; i < 200; ++i)
    rig.Exec(u"INSERT INTO h VALUES (" + platform::IntToStr((i * 37) % 190 + 10) + u", 'n', " +
             platform::IntToStr(i % 3) + u", " + platform::IntToStr(i % 90 == 0 ? 99 : i % 2 + 7) + u")");
  rig.Database().StartTransaction();
  for (const char16_t* sql : {
           u"INSERT INTO h VALUES (3, 'c', 1, 7)",
           u"INSERT INTO h VALUES (300, 'z', 2, 99)",
           u"DELETE FROM h WHERE id = 5",
           u"UPDATE h SET id = 6 WHERE id = 9",
           u"UPDATE h SET kind = 99 WHERE id = 41",
       })
    rig.Exec(sql);
  for (const char16_t* sql : {
           u"SELECT h.id ID, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE h.kind = 7 ORDER BY ID",
           u"SELECT h.id ID, h.name, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE h.kind = 99 ORDER BY ID",
       }) {
    SCOPED_TRACE(platform::WideToAnsi(sql));
    const Read usual = ReadOnce(sql, false);
    const Read forward = ReadOnce(sql, true);
    EXPECT_TRUE(forward.Forward);
    EXPECT_EQ(forward.Rows, usual.Rows);
    EXPECT_EQ(forward.Count, usual.Count);
  }
  const Read few =
      ReadOnce(u"SELECT h.id ID FROM h LEFT OUTER JOIN o ON o.oid = h.own WHERE h.kind = 99 ORDER BY ID", true);
  EXPECT_EQ(few.Rows, (Table{{u"20"}, {u"41"}, {u"110"}, {u"300"}}));
  rig.Database().Rollback();
}

TEST_P(ForwardRows, ReadOnceForwardAndRefuseAnyOtherMove) {
  auto q = Query(u"SELECT h.id ID, o.title FROM h LEFT OUTER JOIN o ON o.oid = h.own ORDER BY ID", true);
  q->Open();
  ASSERT_TRUE(dynamic_cast<TDVELocalCursor*>(q->Handle())->HandsRowsOn());
  EXPECT_EQ(q->FieldByName(u"ID")->AsInteger(), 1);
  // The first row again, as long as it is the only one read.
  q->First();
  EXPECT_EQ(q->FieldByName(u"ID")->AsInteger(), 1);
  q->Next();
  EXPECT_EQ(q->FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(q->RecordCount(), 5);
  // The dataset reports the cursor's refusal as a record it cannot read.
  const std::string refused =
      "Cannot retreive record: A forward-only result cannot go back - Native error: 10980 - Native error: 10026";
  EXPECT_DVE_ERROR(q->Prior(), 10026, refused);
  EXPECT_DVE_ERROR(q->First(), 10026, refused);
  q->Close();
  // Opened again, it runs again from its first row.
  q->Open();
  EXPECT_EQ(FirstColumn(*q), (std::vector<std::u16string>{u"1", u"2", u"4", u"5", u"9"}));
  q->Close();
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, ForwardRows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

}  // namespace
}  // namespace dve
