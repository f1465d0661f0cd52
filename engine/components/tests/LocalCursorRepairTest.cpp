// Repair of a table through the local cursor: what it refuses, and the copy
// of a damaged disk table into a new table that takes its place.
#include <gtest/gtest.h>

#include <string>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/tests/support/StorageCursors.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using testing::DiskCursorDatabase;
using testing::Fields;
using testing::InsertId;
using testing::MemoryCursorDatabase;

TEST(LocalCursorRepair, AMemoryTableIsRepairedAtOnce) {
  MemoryCursorDatabase m;
  auto fields = Fields({{u"Id", aftInteger}});
  m.CreateTable(u"T", *fields);
  auto cursor = m.Cursor(u"T");
  std::string log = "before\r\n";
  EXPECT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
  EXPECT_EQ(log, "before\r\n");
  EXPECT_FALSE(cursor->IsOpen);
  EXPECT_EQ(m.db.TableDataCount(), 1);
}

TEST(LocalCursorRepair, ADiskTableNeedsAnExclusiveCursor) {
  DiskCursorDatabase d;
  auto fields = Fields({{u"Id", aftInteger}});
  d.CreateTable(u"T", *fields);
  auto cursor = d.Cursor(u"T");
  std::string log;
  EXPECT_DVE_ERROR(cursor->RepairTable(log, nullptr, nullptr), 11165,
                   "Error - table 'T' is not opened in exclusive mode - Native error: 11165");
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(cursor->IsOpen);
}

TEST(LocalCursorRepair, ATableThatCannotBeOpenedGivesFalseWithoutALogLine) {
  DiskCursorDatabase d;
  auto cursor = d.Cursor(u"Missing", true);
  std::string log;
  EXPECT_FALSE(cursor->RepairTable(log, nullptr, nullptr));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(cursor->IsOpen);
  EXPECT_EQ(d.db->TableDataCount(), 0);
}

}  // namespace
}  // namespace dve
