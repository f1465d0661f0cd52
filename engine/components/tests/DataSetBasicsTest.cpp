// The engine dataset without a database: bookmarks that are not there,
// record numbers that cannot be, the version text and the provider's
// statement rewrite.
#include <gtest/gtest.h>

#include <string>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using platform::TBookmark;

TEST(DataSetBasicsTest, NilBookmarksCompareWithoutACursor) {
  TDVEDataSet d(nullptr);
  // Only the first part is nonzero, which is enough to tell this bookmark from a nil one. A set
  // bookmark sorts before a nil one (-1), and two nil ones are equal.
  const TBookmark some{1, 0, 0, 0, 0, 0, 0};
  struct Case {
    TBookmark a, b;
    int32_t expected;
  };
  const Case cases[] = {
      {{}, {}, 0},
      {some, {}, -1},
      {{}, some, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(d.CompareBookmarks(c.a, c.b), c.expected);
  EXPECT_FALSE(d.BookmarkValid({}));
}

// The dataset has no owner and is never opened, so error 11622 can only appear if the value is
// checked before the dataset's state. Zero is the boundary case.
TEST(DataSetBasicsTest, RecNoOfZeroOrLessIsRefusedBeforeAnythingElse) {
  TDVEDataSet d(nullptr);
  for (int32_t value : {0, -1}) {
    EXPECT_DVE_ERROR(d.SetRecNo(value), 11622,
                     "Invalid value = " + std::to_string(value) + " for SetRecNo - Native error: 11622");
  }
}

TEST(DataSetBasicsTest, CurrentVersionAlwaysReadsTheEngineVersion) {
  TDVEDataSet d(nullptr);
  // The text passed in has no effect on the reading: "1.0" goes in and "13.00 " comes out,
  // trailing blank included.
  d.SetCurrentVersion("1.0");
  EXPECT_EQ(d.CurrentVersion(), "13.00 ");
  EXPECT_EQ(d.PSGetQuoteChar(), u" @ ");
}

TEST(DataSetBasicsTest, ProviderStatementsReachTheEngineWithQuotedNamesInBrackets) {
  struct Case {
    std::u16string sql;
    std::u16string expected;
  };
  // The first case uses the " @ " quote text that PSGetQuoteChar returns. In the second, the
  // doubled quote in 'it''s' collapses to one and the literal is requoted in double quotes. Each
  // statement ends in " ;" and a line break, whether or not the input had a semicolon.
  const Case cases[] = {
      {u"SELECT * FROM @ bank_accounts @ WHERE a = 1", u"SELECT * FROM [bank_accounts] WHERE a = 1 ;\r\n"},
      {u"UPDATE t SET a = 'it''s' WHERE b = :p1", u"UPDATE t SET a = \"it's\" WHERE b = :p1 ;\r\n"},
      {u"DELETE FROM [x y]; DELETE FROM t", u"DELETE FROM [x y] ;\r\nDELETE FROM t ;\r\n"},
      {u"SELECT a.b, c FROM t", u"SELECT a . b , c FROM t ;\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TDVEDataSet::ProviderSQLToEngineSQL(c.sql), c.expected);
}

}  // namespace
}  // namespace dve
