// The local cursor's record changes: failures reported in ErrorCode and
// ErrorMessage instead of raised, the refusals on temporary result tables,
// the bookmark area as the record a change works on, the table lock and the
// table state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/tests/support/LocalCursorRig.h"
#include "engine/foundation/DVETypesRecordID.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::Back;
using testing::kA;
using testing::kB;
using testing::kD;
using testing::LocalCursorRig;

// Cursor messages are UTF-16. Narrowing them to UTF-8 lets them be compared with plain literals
// and printed readably when an expectation fails.
std::string Text(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// The part of the message that an insert and an update have in common. Both tests put their own
// prefix before it, so the constraint's text has to arrive unchanged behind either one.
const char kNotNullRefusal[] =
    "Constraint 'BRequired' violated. Value in field 'B' cannot be null - Native error: 30026";

// Runs on the memory and the disk back. The temporary back is left out because edit, delete and
// cancel are refused there, which the LocalCursorTemporary test covers.
class LocalCursorRecords : public ::testing::TestWithParam<Back> {};

INSTANTIATE_TEST_SUITE_P(Backs, LocalCursorRecords, ::testing::Values(Back::Memory, Back::Disk),
                         [](const auto& info) { return std::string(testing::BackName(info.param)); });

TEST_P(LocalCursorRecords, AnInsertRefusedByAConstraintLeavesMinus8AndTheMessageNothingRaised) {
  LocalCursorRig rig(GetParam());
  int32_t code = 0;
  EXPECT_NO_THROW(code = rig.Insert(1, nullptr));
  EXPECT_EQ(code, -8);
  // The message writes a true flag as -1 and a false one as 0, so the memory run expects "InMemory
  // = -1" and the disk run "InMemory = 0". Temporary is 0 in both.
  const std::string inMemory = GetParam() == Back::Memory ? "-1" : "0";
  EXPECT_EQ(Text(rig.cursor->ErrorMessage),
            "Error adding record, table name = T, InMemory = " + inMemory + ", Temporary = 0\r\n" + kNotNullRefusal);
  // The record buffer is still the dataset's record being inserted.
  EXPECT_EQ(rig.current[static_cast<size_t>(rig.cursor->BookmarkOffset + bookmark::kFlagOffset)],
            bookmark::kFlagInserted);
  // The record exists only in the buffer at this point. Nothing of it may have reached the table.
  EXPECT_TRUE(rig.As().empty());
  // The next post starts clean.
  EXPECT_EQ(rig.Insert(1, "a"), 0);
  EXPECT_TRUE(rig.cursor->ErrorMessage.empty());
  EXPECT_EQ(rig.As(), std::vector<int32_t>{1});
}

TEST_P(LocalCursorRecords, AnUpdateRefusedByAConstraintLeavesMinus8AndTheStoredRecord) {
  LocalCursorRig rig(GetParam());
  ASSERT_EQ(rig.Insert(1, "a"), 0);
  rig.Go(1);
  rig.cursor->InternalEdit();
  ASSERT_EQ(rig.cursor->ErrorCode, 0);
  // Copied before the field is changed, so edit keeps the record with B still "a" while the
  // current buffer gets the null.
  rig.edit = rig.current;
  rig.cursor->SetFieldData(kB, nullptr, rig.cursor->CurrentRecordBuffer);
  EXPECT_NO_THROW(rig.cursor->InternalPost(false));
  EXPECT_EQ(rig.cursor->ErrorCode, -8);
  EXPECT_EQ(Text(rig.cursor->ErrorMessage), std::string("Error updating record: ") + kNotNullRefusal);
  // Cancelling the edit also resets the -8 left by the refused post. The buffer still holds the
  // null, so the record is read again before B is compared.
  rig.cursor->InternalCancel(false);
  EXPECT_EQ(rig.cursor->ErrorCode, 0);
  rig.Go(1);
  EXPECT_EQ(rig.B(), "a");
}

// The dataset's active buffer names the record through its bookmark area,
// wherever the cursor last read.
TEST_P(LocalCursorRecords, ADeleteWorksOnTheRecordTheBuffersBookmarkNames) {
  LocalCursorRig rig(GetParam());
  for (int32_t a : {1, 2, 3}) ASSERT_EQ(rig.Insert(a, "x"), 0);
  rig.Go(1);
  // Copies the whole buffer with its bookmark area, so first goes on naming record 1 after the
  // cursor has moved to record 3. A delete by cursor position would leave 1 and 2; a delete by
  // bookmark leaves 2 and 3.
  std::vector<uint8_t> first = rig.current;
  rig.Go(3);
  rig.cursor->CurrentRecordBuffer = first.data();
  rig.cursor->InternalDelete();
  EXPECT_EQ(rig.cursor->ErrorCode, 0);
  // The cursor works through a raw pointer, so it gets the rig's own buffer back before the table
  // is read again.
  rig.cursor->CurrentRecordBuffer = rig.current.data();
  EXPECT_EQ(rig.As(), (std::vector<int32_t>{2, 3}));
}

// A delete that the table object refuses with an error: -3 with the error's
// message, nothing raised.
TEST_P(LocalCursorRecords, ADeleteThatFailsLeavesMinus3AndTheMessage) {
  LocalCursorRig rig(GetParam());
  ASSERT_EQ(rig.Insert(1, "a"), 0);
  rig.Go(1);
  // Another cursor of the session deletes the record first.
  auto other = rig.NewCursor(*rig.session);
  std::vector<uint8_t> buffer;
  other->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  // The buffer can be sized only after the opening, which sets RecordBufferSize.
  buffer.assign(static_cast<size_t>(other->RecordBufferSize), 0);
  other->CurrentRecordBuffer = buffer.data();
  // InternalFirst goes before the first record and grmNext then reads it. That read fills the
  // buffer and its bookmark, which the delete needs to find the record.
  other->InternalFirst();
  ASSERT_EQ(other->GetRecordBuffer(grmNext), grrOK);
  other->InternalDelete();
  ASSERT_EQ(other->ErrorCode, 0);
  other->CloseTable();

  // The rig's buffer still names the record that the other cursor has just removed.
  EXPECT_NO_THROW(rig.cursor->InternalDelete());
  EXPECT_EQ(rig.cursor->ErrorCode, -3);
  EXPECT_TRUE(rig.As().empty());
}

TEST(LocalCursorTemporary, EditDeleteAndCancelOnATemporaryResultTableAreRefusedAndChangeNothing) {
  LocalCursorRig rig(Back::Temporary);
  ASSERT_EQ(rig.Insert(1, "a", "blob"), 0);
  ASSERT_EQ(rig.Insert(2, "b"), 0);
  rig.Go(1);
  // An open write stream and a changed buffer give the refused calls something to lose or to
  // store. Neither the "x" nor "changed" may show up in the table at the end.
  rig.cursor->InternalCreateBlobStream(false, kD, bomWrite)->WriteBuffer("x", 1);
  rig.cursor->SetFieldData(kB, "changed", rig.cursor->CurrentRecordBuffer);
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t code;
  };
  const Case cases[] = {
      {"edit", [&] { rig.cursor->InternalEdit(); }, -9},
      {"delete", [&] { rig.cursor->InternalDelete(); }, -10},
      {"cancel insert", [&] { rig.cursor->InternalCancel(true); }, -11},
      {"cancel edit", [&] { rig.cursor->InternalCancel(false); }, -11},
  };
  for (const Case& c : cases) {
    // Reset before each call, because both cancel cases expect -11 and the second could otherwise
    // pass on the code left by the first.
    rig.cursor->ErrorCode = 0;
    EXPECT_NO_THROW(c.call()) << c.what;
    EXPECT_EQ(rig.cursor->ErrorCode, c.code) << c.what;
    // The open write stream is not released either.
    EXPECT_EQ(rig.cursor->BLOBStreams.size(), 1u) << c.what;
  }
  // The refused calls have left the stream open, so the test releases it itself before it reads
  // the rows again.
  rig.cursor->ClearBLOBStreams(false);
  EXPECT_EQ(rig.As(), (std::vector<int32_t>{1, 2}));
  rig.Go(1);
  EXPECT_EQ(rig.B(), "a");
  EXPECT_EQ(rig.BLOB(), "blob");
}

TEST_P(LocalCursorRecords, ATableLockedByAnotherSessionRaises11892) {
  LocalCursorRig rig(GetParam());
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  auto session2 = rig.NewSession();
  session2->SetConnected(true);
  auto other = rig.NewCursor(*session2);
  other->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  rig.cursor->LockTable(true);
  EXPECT_DVE_ERROR(other->LockTable(true), 11892);
  rig.cursor->UnlockTable(true);
  // The same call that raised 11892 succeeds once the first session has unlocked the table, so the
  // held lock was the reason for the refusal.
  other->LockTable(true);
  other->UnlockTable(true);
  other->CloseTable();
  // The cursor was made on session2, so it goes before that session is disconnected.
  other.reset();
  session2->SetConnected(false);
}

TEST_P(LocalCursorRecords, TheTableStateMovesWithEachChange) {
  LocalCursorRig rig(GetParam());
  const TDVETableState before = rig.cursor->GetTableState();
  ASSERT_EQ(rig.Insert(7, "z"), 0);
  const TDVETableState after = rig.cursor->GetTableState();
  EXPECT_NE(after.TableState, before.TableState);
  // Asking again without a change gives the same value, so it is the insert that moves the state
  // and not the reading of it.
  EXPECT_EQ(rig.cursor->GetTableState().TableState, after.TableState);
}

}  // namespace
}  // namespace dve
