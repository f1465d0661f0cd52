/*
 * Exercises the in-memory record manager, where a row is found by its slot number and a deletion
 * leaves the other rows in their slots. The tests build small tables with Fill, Add and Delete,
 * then compare counts, record numbers and bytes with hand-worked values. WalkForward also checks
 * row contents, so a table it walks must hold slot + 1 in the bytes of each row. SaveImage and
 * LoadImage have to agree on the stream order: the row table first, then the live rows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEMemRecordManager.h"

namespace dve {
namespace {

// Expected sizes below rest on this width, for example 1024 / 8 = 128 slots for a growth step and
// 9 * 8 = 72 row bytes in a saved image.
constexpr int32_t kRecordSize = 8;

// A row whose bytes all hold the value v.
std::vector<uint8_t> Row(uint8_t v) {
  return std::vector<uint8_t>(kRecordSize, v);
}

// Returns the slot the row landed in, taken from PageNo. The checks are EXPECT and not ASSERT
// because a gtest ASSERT returns without a value and so needs a void function.
int32_t Add(TDVEMemoryRecordManager& m, uint8_t v) {
  std::vector<uint8_t> row = Row(v);
  TDVERecordID id;
  EXPECT_TRUE(m.AddRecord(row.data(), id, 0));
  EXPECT_EQ(id.PageItemNo, 0);
  return id.PageNo;
}

// DeleteRecord may rewrite the id it is given, so newLast is read from the local id after the
// call. Deleting slot 5 when slot 4 is already gone hands back 3, the last live slot.
bool Delete(TDVEMemoryRecordManager& m, int32_t slot, int32_t* newLast = nullptr) {
  TDVERecordID id{slot, 0};
  const bool ok = m.DeleteRecord(id, 0);
  if (newLast) *newLast = id.PageNo;
  return ok;
}

// The slots a walk with next from the first position visits.
std::vector<int32_t> WalkForward(TDVEMemoryRecordManager& m) {
  std::vector<int32_t> slots;
  std::vector<uint8_t> buffer(kRecordSize);
  TDVENavigationInfo nav;
  nav.RecordBuffer = buffer.data();
  // Set once before the loop. Each call must itself leave the first position and advance RecordID,
  // since the loop changes nothing in nav; otherwise the walk would not end.
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  for (;;) {
    m.GetRecordBuffer(nav);
    if (nav.GetRecordResult != grrOK) break;
    // Fails for a row added with any value but its slot + 1, so a test that calls Add before a
    // walk has to pass the matching value, such as 4 for slot 3.
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(nav.RecordID.PageNo + 1)) << "slot " << nav.RecordID.PageNo;
    slots.push_back(nav.RecordID.PageNo);
  }
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  return slots;
}

// Rows carry their slot + 1, so that a walk can check what it copied.
void Fill(TDVEMemoryRecordManager& m, int32_t n) {
  // Needs a manager without rows, as row i must land in slot i. A failed ASSERT leaves only Fill;
  // the calling test carries on.
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(Add(m, static_cast<uint8_t>(i + 1)), i);
}

TEST(MemoryRecordManager, RecordSizeMustBePositive) {
  EXPECT_DVE_ERROR(TDVEMemoryRecordManager(nullptr, 0, 10), 10011, "Invalid record size = 0 - Native error: 10011");
}

TEST(MemoryRecordManager, SlotsAreNeverReusedWhileRowsRemain) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 10);
  Fill(m, 3);
  ASSERT_TRUE(Delete(m, 1));
  EXPECT_FALSE(m.NoRecordsDeleted());
  // Slot 1 is free but stays so: the new row goes one past the last row, slot 2, and therefore
  // into slot 3.
  EXPECT_EQ(Add(m, 4), 3);
  EXPECT_EQ(m.GetRecordCount(), 3);
  EXPECT_EQ(WalkForward(m), (std::vector<int32_t>{0, 2, 3}));
  // Record numbers count live rows in slot order.
  const int64_t expected[] = {1, 1, 2, 3};
  // A slot's number is the count of live rows up to and including it, so deleted slot 1 gives 1,
  // the same as slot 0.
  for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(m.GetRecNoBySlot(slot), expected[slot]) << slot;
  for (int64_t recNo = 1; recNo <= 3; ++recNo) {
    int32_t slot = -1;
    ASSERT_TRUE(m.GetSlotByRecNo(recNo, slot));
    EXPECT_EQ(slot, (std::vector<int32_t>{0, 2, 3})[recNo - 1]);
  }
  int32_t slot = -1;
  // Record numbers start at 1 and end at the live row count, here 3, so 0 and 4 are the nearest
  // misses on either side.
  EXPECT_FALSE(m.GetSlotByRecNo(0, slot));
  EXPECT_FALSE(m.GetSlotByRecNo(4, slot));
  EXPECT_EQ(m.GetRecNoBySlot(m.AllocatedRecordCount()), -1);

  TDVERecordID deleted{1, 0};
  EXPECT_FALSE(m.IsRecordExists(deleted, 0));
  TDVERecordID live{2, 0};
  EXPECT_TRUE(m.IsRecordExists(live, 0));
  EXPECT_FALSE(Delete(m, 1)) << "a flagged slot cannot be deleted twice";
  std::vector<uint8_t> row = Row(9);
  EXPECT_FALSE(m.UpdateRecord(row.data(), deleted, 0)) << "a deleted slot must not come back";
  EXPECT_TRUE(m.UpdateRecord(row.data(), live, 0));
  std::vector<uint8_t> out(kRecordSize);
  // GetRecordMode keeps its default, which here reads the row named by RecordID.
  TDVENavigationInfo nav;
  nav.RecordBuffer = out.data();
  nav.RecordID = live;
  m.GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(out, row);
}

TEST(MemoryRecordManager, DeletingTheEndsMovesFirstAndLast) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 0);
  Fill(m, 6);
  ASSERT_TRUE(Delete(m, 1));
  // Slot 1 went first while slot 0 was still the first row, so this deletion has to search past a
  // flagged slot. Slots 4 and 5 below repeat the case at the other end.
  ASSERT_TRUE(Delete(m, 0));
  EXPECT_EQ(m.FirstRecordID(), 2) << "the next live slot, past the deleted slot 1";
  ASSERT_TRUE(Delete(m, 4));
  int32_t newLast = -1;
  ASSERT_TRUE(Delete(m, 5, &newLast));
  EXPECT_EQ(newLast, 3);
  EXPECT_EQ(m.LastRecordID(), 3);
  EXPECT_EQ(WalkForward(m), (std::vector<int32_t>{2, 3}));
  TDVERecordID outside{5, 0};
  std::vector<uint8_t> row = Row(1);
  EXPECT_FALSE(m.UpdateRecord(row.data(), outside, 0));
  EXPECT_FALSE(Delete(m, 5));
}

TEST(MemoryRecordManager, DeletingTheOnlyRowEmptiesTheTable) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 10);
  Fill(m, 1);
  ASSERT_TRUE(Delete(m, 0));
  EXPECT_EQ(m.GetRecordCount(), 0);
  // Removing the last remaining row gives up the whole slot array, not just one slot, which is why
  // the next row starts at slot 0 again.
  EXPECT_EQ(m.AllocatedRecordCount(), 0);
  EXPECT_FALSE(Delete(m, 0));
  EXPECT_EQ(Add(m, 1), 0);
  EXPECT_EQ(WalkForward(m), (std::vector<int32_t>{0}));
}

TEST(MemoryRecordManager, SlotArrayGrowsInBlockSizeSteps) {
  // One slot at a time without a first allocation.
  TDVEMemoryRecordManager single(nullptr, kRecordSize, 0);
  Fill(single, 3);
  EXPECT_EQ(single.AllocatedRecordCount(), 3);

  TDVEMemoryRecordManager m(nullptr, kRecordSize, 10);
  Fill(m, 10);
  EXPECT_EQ(m.AllocatedRecordCount(), 10);
  // The 11th row: 88 bytes are in the 1024-byte step, 128 slots more.
  Add(m, 11);
  EXPECT_EQ(m.AllocatedRecordCount(), 10 + 1024 / kRecordSize);
  // Slots beyond the last row count as holding no row.
  TDVERecordID beyond{20, 0};
  // Slot 20 lies within the 138 allocated slots but after slot 10, the last row, so a range check
  // against the allocation alone would not be enough.
  EXPECT_FALSE(m.IsRecordExists(beyond, 0));
}

TEST(MemoryRecordManager, ApproximateRecordNumber) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 100);
  EXPECT_EQ(m.GetApproximateRecNo({0, 0}, 0), -1);
  Fill(m, 1);
  EXPECT_EQ(m.GetApproximateRecNo({0, 0}, 0), 1);
  // These rows all hold 1 and not slot + 1, so WalkForward cannot be used on this table.
  for (int32_t i = 1; i < 100; ++i) Add(m, 1);
  // 50 / 100 * 99 = 49.5, a half rounded to even, plus one.
  EXPECT_EQ(m.GetApproximateRecNo({50, 0}, 0), 51);
  EXPECT_EQ(m.GetApproximateRecNo({0, 0}, 0), 1);
  EXPECT_EQ(m.GetApproximateRecNo({100, 0}, 0), -1);
}

TEST(MemoryRecordManager, RecordNumberLookupSkipsWholeFlagBytes) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 0);
  Fill(m, 20);
  // Flags are kept one bit per slot, so these eight deletions fill the first flag byte. The 12
  // live rows are slots 8 to 19, which makes record 1 slot 8 and record 12 slot 19.
  for (int32_t slot = 0; slot < 8; ++slot) ASSERT_TRUE(Delete(m, slot));
  int32_t slot = -1;
  ASSERT_TRUE(m.GetSlotByRecNo(1, slot));
  EXPECT_EQ(slot, 8);
  ASSERT_TRUE(m.GetSlotByRecNo(12, slot));
  EXPECT_EQ(slot, 19);
  EXPECT_EQ(m.GetRecNoBySlot(19), 12);
}

// The navigation contract shared with the other back ends is in
// RecordNavigationTest.cpp; these are the memory back end's own answers.
TEST(MemoryRecordManager, NavigationWithoutAPositionOrABuffer) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 10);
  std::vector<uint8_t> buffer(kRecordSize);
  TDVENavigationInfo nav;
  nav.RecordBuffer = buffer.data();
  nav.GetRecordMode = grmNext;
  m.GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF) << "no rows";

  Fill(m, 5);
  ASSERT_TRUE(Delete(m, 0));
  ASSERT_TRUE(Delete(m, 2));
  ASSERT_TRUE(Delete(m, 4));  // live: 1, 3
  nav.FirstPosition = false;
  nav.LastPosition = false;
  // Slot 3 is live and the mode is valid, which leaves the null buffer as the only cause of the
  // error.
  nav.RecordID = {3, 0};
  nav.GetRecordMode = grmCurrent;
  nav.RecordBuffer = nullptr;
  EXPECT_DVE_ERROR(m.GetRecordBuffer(nav), 10019, "Error retreiving record - Native error: 10019");
}

// Saves the row table and the live rows, as a table image holds them.
void SaveImage(TDVEMemoryRecordManager& m, TDVEMemoryStream& s) {
  // The row table must precede the rows: they are written in slot order without slot numbers, and
  // only the flags tell a loader which slot each belongs to.
  m.SaveToStream(s);
  std::vector<uint8_t> buffer(kRecordSize);
  for (int32_t slot = 0; slot < m.AllocatedRecordCount(); ++slot)
    if (!m.IsSlotDeleted(slot)) s.Write(m.SlotBuffer(slot), kRecordSize);
}

// The caller gives the number of rows to read, so a test can supply fewer than the live slots.
// CheckLoadedRecords is left to the caller for the same reason.
std::vector<int32_t> LoadImage(TDVEMemoryRecordManager& m, TDVEMemoryStream& s, int64_t rows) {
  m.LoadFromStream(s);
  std::vector<int32_t> slots;
  std::vector<uint8_t> row(kRecordSize);
  for (int64_t i = 0; i < rows; ++i) {
    s.Read(row.data(), kRecordSize);
    int32_t pos = -1;
    m.AddLoadedRecord(row.data(), pos);
    slots.push_back(pos);
  }
  return slots;
}

TEST(MemoryRecordManager, RowTableBringsEveryRowBackToItsSlot) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 0);
  Fill(m, 12);
  for (int32_t slot : {1, 8, 9}) ASSERT_TRUE(Delete(m, slot));
  TDVEMemoryStream s;
  SaveImage(m, s);
  // allocated 4 | flag 1 | first 4 | last 4 | ceil(12 / 8) = 2 flag bytes
  ASSERT_EQ(s.Size(), 15 + 9 * kRecordSize);
  const uint8_t* b = s.Buffer();
  EXPECT_EQ(b[0], 12);
  EXPECT_EQ(b[4], 0) << "a row was deleted";
  // The lowest bit stands for the lowest slot, so slot 1 alone gives 0x02. The flags start at byte
  // 13, after 4 + 1 + 4 + 4 header bytes.
  EXPECT_EQ(b[13], 0x02);
  EXPECT_EQ(b[14], 0x03 | 0xF0) << "slots 8, 9 and the four pad bits";

  s.SetPosition(0);
  TDVEMemoryRecordManager loaded(nullptr, kRecordSize, 0);
  EXPECT_EQ(LoadImage(loaded, s, 9), (std::vector<int32_t>{0, 2, 3, 4, 5, 6, 7, 10, 11}));
  EXPECT_EQ(loaded.GetRecordCount(), 9);
  EXPECT_EQ(WalkForward(loaded), WalkForward(m));
  int32_t slot = -1;
  // Live slots in order are 0, 2, 3, 4, 5, 6, 7, 10, 11, and the eighth is 10.
  ASSERT_TRUE(loaded.GetSlotByRecNo(8, slot));
  EXPECT_EQ(slot, 10);

  loaded.CheckLoadedRecords();
  // A row more than the flags have room for.
  std::vector<uint8_t> extra = Row(1);
  int32_t pos = -1;
  // The number in the message counts from 0: nine rows took 0 to 8.
  EXPECT_DVE_ERROR(loaded.AddLoadedRecord(extra.data(), pos), 10454, "Invalid record No = 9 - Native error: 10454");

  // With the pad bits clear the same image loads alike, and the slots past
  // the last are no rows when the array grows over them.
  std::vector<uint8_t> padless(s.Buffer(), s.Buffer() + s.Size());
  padless[14] = 0x03;
  TDVEMemoryStream p;
  p.Write(padless.data(), static_cast<int32_t>(padless.size()));
  p.SetPosition(0);
  TDVEMemoryRecordManager other(nullptr, kRecordSize, 4);
  LoadImage(other, p, 9);
  other.CheckLoadedRecords();
  EXPECT_EQ(Add(other, 13), 12);
  // Makes sure slot 13 is inside the array, so that the check below tests its flag and not merely
  // the array's bounds.
  ASSERT_GT(other.AllocatedRecordCount(), 14);
  TDVERecordID pad{13, 0};
  EXPECT_FALSE(other.IsRecordExists(pad, 0));
  EXPECT_EQ(WalkForward(other), (std::vector<int32_t>{0, 2, 3, 4, 5, 6, 7, 10, 11, 12}));
}

TEST(MemoryRecordManager, RowTableWithoutDeletionsFillsSlotsInOrder) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 4);
  Fill(m, 3);
  TDVEMemoryStream s;
  SaveImage(m, s);
  s.SetPosition(0);
  TDVEMemoryRecordManager loaded(nullptr, kRecordSize, 4);
  EXPECT_EQ(LoadImage(loaded, s, 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(loaded.NoRecordsDeleted());
  EXPECT_EQ(loaded.AllocatedRecordCount(), 4);
  std::vector<uint8_t> row = Row(4);
  int32_t pos = -1;
  // Four slots were allocated for three rows, so one more fits. The next is refused with 10847,
  // not the 10454 seen when a table has deletion flags.
  loaded.AddLoadedRecord(row.data(), pos);
  EXPECT_EQ(pos, 3);
  EXPECT_DVE_ERROR(loaded.AddLoadedRecord(row.data(), pos), 10847, "Invalid record No = 4 - Native error: 10847");
}

TEST(MemoryRecordManager, LoadedRowsMustFillTheLiveSlots) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 0);
  Fill(m, 4);
  ASSERT_TRUE(Delete(m, 1));
  TDVEMemoryStream s;
  SaveImage(m, s);
  s.SetPosition(0);
  // Two of the three live slots get their rows.
  TDVEMemoryRecordManager loaded(nullptr, kRecordSize, 0);
  LoadImage(loaded, s, 2);
  EXPECT_DVE_ERROR(loaded.CheckLoadedRecords(), 10458);
}

TEST(MemoryRecordManager, MalformedRowTablesAreRefused) {
  // The first four cases cut the 13-byte header short, each within or before a different field:
  // slot count, flag, first, last. Each field has its own error code.
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  const Case cases[] = {
      {{1, 0}, 10449},
      {{1, 0, 0, 0}, 10450},
      {{1, 0, 0, 0, 0, 0, 0}, 10451},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10452},
      // first 0, last 5 of one allocated slot
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, 10458},
      // a negative slot count
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10458},
      // 2^30 slots announced, no flag bytes follow: refused before anything is allocated
      {{0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10453},
  };
  for (const Case& c : cases) {
    TDVEMemoryStream s;
    s.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    s.SetPosition(0);
    TDVEMemoryRecordManager m(nullptr, kRecordSize, 0);
    EXPECT_DVE_ERROR(m.LoadFromStream(s), c.code) << "bytes " << c.bytes.size();
    EXPECT_EQ(m.AllocatedRecordCount(), 0);
  }
}

TEST(MemoryRecordManager, UndoLogPutsRowsBackToAMark) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 2);
  Fill(m, 3);
  m.SetUndoLogging(true);
  TDVESuspectMark suspect;
  const size_t start = m.UndoMark();
  std::vector<uint8_t> changed = Row(9);
  ASSERT_TRUE(m.UpdateRecord(changed.data(), {1, 0}, 0));
  ASSERT_TRUE(Delete(m, 2));
  // Deleting slot 2 moved the last row back to slot 1, so one past it is slot 2 again, even though
  // rows remain.
  EXPECT_EQ(Add(m, 3), 2);
  const size_t middle = m.UndoMark();
  // Deleting every row empties the arrays; a new row starts at slot 0 again.
  for (int32_t slot = 0; slot < 3; ++slot) ASSERT_TRUE(Delete(m, slot));
  EXPECT_EQ(m.GetRecordCount(), 0);
  EXPECT_EQ(Add(m, 1), 0);

  m.UndoTo(middle, suspect);
  EXPECT_EQ(m.GetRecordCount(), 3);
  std::vector<uint8_t> buffer(kRecordSize);
  TDVENavigationInfo nav;
  nav.RecordBuffer = buffer.data();
  nav.GetRecordMode = grmCurrent;
  nav.RecordID = {1, 0};
  m.GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  // The update came before the middle mark, so undoing to that mark must keep it.
  EXPECT_EQ(buffer[0], 9);

  m.UndoTo(start, suspect);
  // The walk expects 2 in slot 1, so it also proves that the update to 9 was taken back.
  EXPECT_EQ(WalkForward(m), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(m.GetRecordCount(), 3);
  EXPECT_EQ(m.FirstRecordID(), 0);
  EXPECT_EQ(m.LastRecordID(), 2);
  EXPECT_TRUE(m.NoRecordsDeleted());
  EXPECT_EQ(m.UndoMark(), 0u);
  EXPECT_FALSE(suspect.IsSuspect());
}

TEST(MemoryRecordManager, ChangesOutsideTheUndoLogAreNotLogged) {
  TDVEMemoryRecordManager m(nullptr, kRecordSize, 2);
  Fill(m, 2);
  EXPECT_EQ(m.UndoMark(), 0u);
  m.SetUndoLogging(true);
  ASSERT_TRUE(Delete(m, 0));
  TDVESuspectMark suspect;
  m.CommitUndo(suspect);
  m.SetUndoLogging(false);
  EXPECT_EQ(m.UndoMark(), 0u);
  // The deletion was committed, so nothing is left to take back and slot 0 stays deleted.
  m.UndoTo(0, suspect);
  EXPECT_EQ(WalkForward(m), (std::vector<int32_t>{1}));
  EXPECT_FALSE(suspect.IsSuspect());
}

}  // namespace
}  // namespace dve
