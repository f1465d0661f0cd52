// The record bitmap: the visible records of one cursor, their growth steps,
// navigation over them, and the places records are added and removed at.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/tests/support/FakeTableLayer.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeDatabaseData;
using testing::FakeTableData;
using testing::ListRecordManager;

// A record manager that claims as many records as a test says.
class CountingRecordManager : public ListRecordManager {
 public:
  // Lets the growth test pose as a table of a million records without storing one.
  int64_t GetRecordCount() override { return Count; }
  int64_t Count = 0;
};

class BitmapTable : public FakeTableData {
 public:
  using FakeTableData::FakeTableData;
  // Creates the manager on the first call and returns the same one afterwards. The cast relies on
  // nothing else having put a manager of another type into FRecordManager.
  CountingRecordManager& Records() {
    if (!FRecordManager) FRecordManager = std::make_unique<CountingRecordManager>();
    return static_cast<CountingRecordManager&>(*FRecordManager);
  }
};

// The member order matters: the table is built with the address of the database and the bitmap
// with that of the table. The constructor body then gives the table its record manager before a
// test uses the bitmap.
struct Fixture {
  Fixture() { table.Records(); }
  FakeDatabaseData db;
  BitmapTable table{&db};
  TDVERecordBitmap bitmap{&table};
};

TDVERecordID Id(int32_t n) {
  return {n, 0};
}

TEST(RecordBitmap, ABitmapBelongsToATable) {
  EXPECT_DVE_ERROR(TDVERecordBitmap{nullptr}, 10425, "Nil pointer occured - Native error: 10425");
}

TEST(RecordBitmap, GrowthStepsFollowTheTableSize) {
  // The step is a thousandth of the record count but at least 10, and the maximum is a tenth of
  // it: 9999 records give 10 and 999, 100000 give 100 and 10000. For 0 and 5 records a tenth would
  // be zero, and the maximum is 1000 instead.
  const struct {
    int64_t records;
    int32_t step, maximumStep;
  } cases[] = {
      {0, 10, 1000}, {5, 10, 1000}, {9999, 10, 999}, {10000, 10, 1000}, {100000, 100, 10000}, {1000000, 1000, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    Fixture f;
    f.table.Records().Count = c.records;
    f.bitmap.PrepareBitmapForActivation();
    EXPECT_EQ(f.bitmap.VisibleRecords().AllocBy, c.step);
    EXPECT_EQ(f.bitmap.VisibleRecords().MaxAllocBy, c.maximumStep);
  }
}

TEST(RecordBitmap, NavigationAnswersAtTheEndsAndOffTheSet) {
  Fixture f;
  TDVENavigationInfo nav;
  f.bitmap.GetRecord(nav);
  EXPECT_EQ(nav.GetRecordResult, grrError) << "inactive";
  f.bitmap.SetActive(true);
  f.bitmap.GetRecord(nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF) << "empty";
  // The gaps matter: 4 is missing between 3 and 5, which the last cases below start from.
  for (int32_t n : {3, 5, 9}) f.bitmap.ShowRecord(Id(n));
  // With the first or last flag set there is no current record, so grmCurrent is an error. Moving
  // inward lands on the end record, 3 or 9, and moving outward gives BOF or EOF. Without a flag
  // the step starts at the given record, and a record outside the set gives grrError in each mode.
  const struct {
    bool first, last;
    int32_t from;
    TDVEGetRecordMode mode;
    TDVEGetRecordResult result;
    int32_t to;
  } cases[] = {
      {true, false, 0, grmNext, grrOK, 3},       {true, false, 0, grmPrior, grrBOF, 0},
      {true, false, 0, grmCurrent, grrError, 0}, {false, true, 0, grmPrior, grrOK, 9},
      {false, true, 0, grmNext, grrEOF, 0},      {false, true, 0, grmCurrent, grrError, 0},
      {false, false, 5, grmCurrent, grrOK, 5},   {false, false, 5, grmNext, grrOK, 9},
      {false, false, 5, grmPrior, grrOK, 3},     {false, false, 9, grmNext, grrEOF, 0},
      {false, false, 3, grmPrior, grrBOF, 0},    {false, false, 4, grmNext, grrError, 0},
      {false, false, 4, grmPrior, grrError, 0},  {false, false, 4, grmCurrent, grrError, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << c.last << " from " << c.from << " mode " << int(c.mode));
    // GetRecord writes its answer into the same structure, so each case starts from a fresh one.
    nav = {};
    nav.FirstPosition = c.first;
    nav.LastPosition = c.last;
    nav.RecordID = Id(c.from);
    nav.GetRecordMode = c.mode;
    f.bitmap.GetRecord(nav);
    EXPECT_EQ(nav.GetRecordResult, c.result);
    // The record ID is compared just for grrOK; for the other results the test leaves it open.
    if (c.result == grrOK) {
      EXPECT_EQ(nav.RecordID, Id(c.to));
    }
  }
}

TEST(RecordBitmap, ADistinctBitmapGrowsWithEachNewRecordVisited) {
  Fixture f;
  f.bitmap.SetActive(true);
  // Has to come after SetActive, which switches distinct off again, as the end of this test
  // checks.
  f.bitmap.SetDistinct(true);
  // In a distinct bitmap the question itself adds the record: two calls leave two records,
  // numbered in the order they were asked for.
  EXPECT_TRUE(f.bitmap.IsRecordVisible(Id(4)));
  EXPECT_TRUE(f.bitmap.IsRecordVisible(Id(7)));
  EXPECT_EQ(f.bitmap.GetRecordCount(), 2);
  EXPECT_EQ(f.bitmap.GetRecNoByRecordID(Id(7)), 2);
  f.bitmap.SetActive(true);
  EXPECT_FALSE(f.bitmap.Distinct());
}

TEST(RecordBitmap, MissingRecordsRaiseWhereAPlaceIsNeeded) {
  Fixture f;
  for (int32_t n : {1, 2, 3}) f.bitmap.ShowRecord(Id(n));
  const std::string missing =
      "Record does not exist, ID = 8, 0. Probably it was deleted by other sessions or by the transaction Rollback.";
  EXPECT_DVE_ERROR(f.bitmap.HideRecord(Id(8)), 11327, missing + " - Native error: 11327");
  TDVERecordID id = Id(10);
  // With neither flag set, the new record goes right after the given one, so a missing record 8
  // leaves no place for it. The count below shows that record 10 was not added.
  EXPECT_DVE_ERROR(f.bitmap.InsertVisibleRecord(id, Id(8), false, false), 11332, missing + " - Native error: 11332");
  EXPECT_EQ(f.bitmap.GetRecordCount(), 3);
  EXPECT_DVE_ERROR(f.bitmap.ShowRecord(Id(3)), 11328,
                   "Error adding record to record map - duplicate record ID = 3 0 - Native error: 11328");
  // Record numbers start at 1 and item numbers at 0, so the messages show one less: number 0
  // becomes item -1, and number 4 becomes item 3, one past the last.
  EXPECT_DVE_ERROR(f.bitmap.GetRecordIDByRecNo(0), 11326,
                   "Invalid item number - ItemNo = -1, ItemCount = 3 - Native error: 11326");
  EXPECT_DVE_ERROR(f.bitmap.GetRecordIDByRecNo(4), 11326,
                   "Invalid item number - ItemNo = 3, ItemCount = 3 - Native error: 11326");
}

TEST(RecordBitmap, ShownRecordsStaySortedUntilALowerOneComes) {
  Fixture f;
  for (int32_t n : {2, 4, 6}) f.bitmap.ShowRecord(Id(n));
  EXPECT_TRUE(f.bitmap.VisibleRecords().Sorted());
  // ShowRecord appends without moving the others, so record 1 lands in fourth place behind 6 and
  // the set is no longer in order until it is sorted.
  f.bitmap.ShowRecord(Id(1));
  EXPECT_FALSE(f.bitmap.VisibleRecords().Sorted());
  EXPECT_EQ(f.bitmap.GetRecNoByRecordID(Id(1)), 4);
  f.bitmap.SortVisibleRecords();
  EXPECT_EQ(f.bitmap.GetRecNoByRecordID(Id(1)), 1);
  // Duplicates are still found after the sort.
  EXPECT_DVE_ERROR(f.bitmap.ShowRecord(Id(6)), 11328);
}

// Inserts at places, hides and navigation over a large unsorted set, each
// step checked against a plain list (the set is searched through its hash
// index then).
TEST(RecordBitmap, UnsortedSetsAgreeWithAListThroughChanges) {
  Fixture f;
  f.bitmap.SetActive(true);
  // Holds the expected records in their expected order; each change to the bitmap is repeated
  // here.
  std::vector<TDVERecordID> model;
  // With a fixed seed this generator gives the same numbers on each run, so a failing step can be
  // repeated.
  std::mt19937 random(19);
  int32_t next = 1;
  for (int step = 0; step < 3000; ++step) {
    // 0 to 2 insert at the front, at the end or after a random record, 3 hides one, and 4 and 5
    // step forward or back. Half the steps insert and a sixth hide, so the set keeps growing.
    const int what = static_cast<int>(random() % 6);
    TDVERecordID id = Id(next);
    // The other actions need a record to start from, so an empty set gets an insert at the front
    // whatever was drawn. IDs come from a counter and are not used twice, so no insert meets a
    // duplicate.
    if (what <= 2 || model.empty()) {
      ++next;
      if (model.empty() || what == 0) {
        f.bitmap.InsertVisibleRecord(id, {}, true, false);
        model.insert(model.begin(), id);
      } else if (what == 1) {
        f.bitmap.InsertVisibleRecord(id, {}, false, true);
        model.push_back(id);
      } else {
        const size_t prior = random() % model.size();
        f.bitmap.InsertVisibleRecord(id, model[prior], false, false);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(prior) + 1, id);
      }
    } else if (what == 3) {
      const size_t at = random() % model.size();
      f.bitmap.HideRecord(model[at]);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      const size_t at = random() % model.size();
      TDVENavigationInfo nav;
      nav.RecordID = model[at];
      nav.GetRecordMode = what == 4 ? grmNext : grmPrior;
      f.bitmap.GetRecord(nav);
      // Stepping past either end gives EOF or BOF; elsewhere the step must land on the neighbour
      // in the list, not on the next higher or lower ID.
      if (what == 4 && at + 1 == model.size()) {
        ASSERT_EQ(nav.GetRecordResult, grrEOF);
      } else if (what == 5 && at == 0) {
        ASSERT_EQ(nav.GetRecordResult, grrBOF);
      } else {
        ASSERT_EQ(nav.GetRecordResult, grrOK);
        ASSERT_EQ(nav.RecordID, model[what == 4 ? at + 1 : at - 1]);
      }
      // Record numbers start at 1, so list index 0 is record number 1.
      ASSERT_EQ(f.bitmap.GetRecNoByRecordID(model[at]), static_cast<int64_t>(at) + 1);
    }
    ASSERT_EQ(f.bitmap.GetRecordCount(), static_cast<int64_t>(model.size()));
  }
  EXPECT_FALSE(f.bitmap.VisibleRecords().Sorted());
  // This ID was never handed out. Looking up its number answers -1, where HideRecord would raise.
  EXPECT_EQ(f.bitmap.GetRecNoByRecordID(Id(next + 5)), -1);
  // Deactivating empties the set, and an empty set counts as sorted again.
  f.bitmap.SetActive(false);
  EXPECT_EQ(f.bitmap.GetRecordCount(), 0);
  EXPECT_TRUE(f.bitmap.VisibleRecords().Sorted());
}

// Scratch buffers are lent one caller at a time and reused once given back.
TEST(RecordBufferCache, AGivenBackBufferIsLentAgain) {
  TDVERecordBufferCache cache(16);
  uint8_t* first = cache.GetBuffer();
  uint8_t* second = cache.GetBuffer();
  ASSERT_NE(first, second);
  // Different fill values make it visible below that the buffer lent again still has its old
  // contents.
  std::fill(first, first + 16, uint8_t{1});
  std::fill(second, second + 16, uint8_t{2});
  cache.FreeBuffer(first);
  EXPECT_EQ(cache.GetBuffer(), first);
  EXPECT_EQ(first[0], 1) << "a buffer is not cleared when lent";
  uint8_t stranger[16] = {};
  cache.FreeBuffer(stranger);  // not the cache's: ignored
  // Both known buffers are lent out at this point, so the cache must come up with another. Had it
  // accepted the stranger, it could have lent it here.
  uint8_t* third = cache.GetBuffer();
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_NE(third, stranger);
}

}  // namespace
}  // namespace dve
