// The local cursor's BLOB streams: one write stream per field beside any
// number of read streams, the write-back when the field is closed, the
// release of write streams by a post or a cancel, and the streams of a
// dataset linked to them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DVELocalBLOBStream.h"
#include "engine/components/tests/support/LocalCursorRig.h"
#include "engine/components/tests/support/StreamText.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVETableData.h"

namespace dve {
namespace {

using testing::ReadAll;

using testing::Back;
using testing::kA;
using testing::kB;
using testing::kD;
using testing::LocalCursorRig;

class LocalCursorBLOBs : public ::testing::TestWithParam<Back> {
 protected:
  // A stored record 1 with D "abc", read and being edited.
  void EditStoredRecord() {
    ASSERT_EQ(rig.Insert(1, "a", "abc"), 0);
    rig.Go(1);
    rig.cursor->InternalEdit();
    rig.edit = rig.current;
  }
  LocalCursorRig rig{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backs, LocalCursorBLOBs, ::testing::Values(Back::Memory, Back::Disk),
                         [](const auto& info) { return std::string(testing::BackName(info.param)); });

TEST_P(LocalCursorBLOBs, OneWriteStreamPerFieldWhileReadStreamsCoexist) {
  EditStoredRecord();
  TDVELocalCursor& c = *rig.cursor;
  TDVEStream* reader = c.InternalCreateBlobStream(false, kD, bomRead);
  TDVEStream* writer = c.InternalCreateBlobStream(false, kD, bomReadWrite);
  for (TDVEBLOBOpenMode mode : {bomWrite, bomReadWrite})
    EXPECT_DVE_ERROR(c.InternalCreateBlobStream(false, kD, mode), 10115,
                     "BLOB field already opened. FieldNo = 2, FieldName = D - Native error: 10115");
  TDVEStream* secondReader = c.InternalCreateBlobStream(false, kD, bomRead);
  EXPECT_EQ(c.BLOBStreams.size(), 3u);
  // Each stream holds its own copy of the value.
  writer->Seek(0, platform::soEnd);
  writer->WriteBuffer("d", 1);
  EXPECT_EQ(ReadAll(*reader), "abc");
  EXPECT_EQ(ReadAll(*secondReader), "abc");
  // Closing the field ends all three and writes the writer back.
  c.InternalCloseBLOB(kD);
  EXPECT_TRUE(c.BLOBStreams.empty());
  EXPECT_EQ(rig.BLOB(), "abcd");
  c.InternalCreateBlobStream(false, kD, bomWrite);
  c.InternalCloseBLOB(kD);
  c.InternalCancel(false);
}

TEST_P(LocalCursorBLOBs, AReadStreamRefusesWritesAndLeavesTheValue) {
  EditStoredRecord();
  TDVEStream* reader = rig.cursor->InternalCreateBlobStream(false, kD, bomRead);
  EXPECT_DVE_ERROR(reader->Write("x", 1), 10115, "Cannot write to read only stream - Native error: 10115");
  EXPECT_DVE_ERROR(reader->SetSize(0), 10116, "Cannot write to read only stream - Native error: 10116");
  rig.cursor->InternalCloseBLOB(kD);
  EXPECT_EQ(rig.BLOB(), "abc");
  rig.cursor->InternalCancel(false);
}

TEST_P(LocalCursorBLOBs, ClosingAWriteStreamStoresWhatItHolds) {
  struct Case {
    const char* what;
    std::function<void(TDVEStream&)> write;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"cut to 0 bytes", [](TDVEStream& s) { s.SetSize(0); }, std::nullopt},
      {"untouched", [](TDVEStream&) {}, "abc"},
      {"rewritten",
       [](TDVEStream& s) {
         s.SetSize(0);
         s.WriteBuffer("xy", 2);
       },
       "xy"},
  };
  int32_t a = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(rig.Insert(++a, "a", "abc"), 0);
    rig.Go(a);
    rig.cursor->InternalEdit();
    rig.edit = rig.current;
    c.write(*rig.cursor->InternalCreateBlobStream(false, kD, bomReadWrite));
    rig.cursor->InternalCloseBLOB(kD);
    EXPECT_EQ(rig.BLOB(), c.expected) << c.what;
    rig.cursor->InternalPost(false);
    EXPECT_EQ(rig.cursor->ErrorCode, 0) << c.what;
    rig.Go(a);
    EXPECT_EQ(rig.BLOB(), c.expected) << c.what;
  }
}

// The dataset's stream as the dataset layer links it: its end closes the
// field through the dataset.
class DatasetStream : public TDVELinkedBLOBStream {
 public:
  DatasetStream(TDVELocalCursor& cursor, int32_t fieldNo, bool closesField)
      : LCursor(cursor), FFieldNo(fieldNo), FClosesField(closesField) {}
  void CloseByCursor() override {
    closed = true;
    if (FClosesField) LCursor.InternalCloseBLOB(FFieldNo);
  }
  void LocalStreamGone() override { gone = true; }
  bool closed = false;
  bool gone = false;

 private:
  TDVELocalCursor& LCursor;
  int32_t FFieldNo;
  bool FClosesField;
};

// Write streams go before the table object cancels the record: a linked
// one that the dataset writes back as it closes leaves no value behind.
TEST_P(LocalCursorBLOBs, CancellingAnInsertStoresNoBLOB) {
  for (const bool linked : {false, true}) {
    TDVELocalCursor& c = *rig.cursor;
    TDVETableData& table = *c.TableData();
    c.InternalInitRecord(c.CurrentRecordBuffer, true);
    const int32_t a = 1;
    c.SetFieldData(kA, &a, c.CurrentRecordBuffer);
    c.SetFieldData(kB, "a", c.CurrentRecordBuffer);
    // One value written into the record, one stream still open.
    rig.WriteBLOB("closed");
    auto* open = static_cast<TDVELocalBLOBStream*>(c.InternalCreateBlobStream(true, kD, bomWrite));
    open->WriteBuffer("open", 4);
    DatasetStream dataset(c, kD, true);
    if (linked) open->SetUserBLOBStream(&dataset);
    ASSERT_EQ(table.BLOBValues().Count(), 1);
    c.InternalCancel(true);
    EXPECT_EQ(c.ErrorCode, 0);
    EXPECT_EQ(dataset.closed, linked);
    EXPECT_TRUE(c.BLOBStreams.empty());
    EXPECT_EQ(table.BLOBValues().Count(), 0) << (linked ? "linked" : "unlinked");
    EXPECT_TRUE(rig.As().empty());
  }
}

TEST_P(LocalCursorBLOBs, APostWritesLinkedStreamsBackThroughTheDatasetAndDropsUnlinkedOnes) {
  struct Case {
    const char* what;
    bool linked;
    bool datasetClosesField;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"linked", true, true, "kept"},
      {"unlinked", false, false, std::nullopt},
      // A dataset stream that does not close the field still lets go.
      {"linked, field left open", true, false, std::nullopt},
  };
  int32_t a = 0;
  for (const Case& k : cases) {
    TDVELocalCursor& c = *rig.cursor;
    c.InternalInitRecord(c.CurrentRecordBuffer, true);
    ++a;
    c.SetFieldData(kA, &a, c.CurrentRecordBuffer);
    c.SetFieldData(kB, "a", c.CurrentRecordBuffer);
    auto* stream = static_cast<TDVELocalBLOBStream*>(c.InternalCreateBlobStream(true, kD, bomWrite));
    stream->WriteBuffer("kept", 4);
    DatasetStream dataset(c, kD, k.datasetClosesField);
    if (k.linked) stream->SetUserBLOBStream(&dataset);
    c.InternalInsert();
    c.InternalPost(true);
    EXPECT_EQ(c.ErrorCode, 0) << k.what;
    EXPECT_TRUE(c.BLOBStreams.empty()) << k.what;
    EXPECT_EQ(dataset.closed, k.linked) << k.what;
    EXPECT_EQ(dataset.gone, k.linked) << k.what;
    rig.Go(a);
    EXPECT_EQ(rig.BLOB(), k.stored) << k.what;
  }
}

TEST_P(LocalCursorBLOBs, BadFieldNumbersAndAClosedCursorAreRefused) {
  TDVELocalCursor& c = *rig.cursor;
  EXPECT_DVE_ERROR(c.InternalCreateBlobStream(false, 3, bomRead), 10110,
                   "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10110");
  EXPECT_DVE_ERROR(c.InternalCreateBlobStream(false, -1, bomRead), 10110);
  EXPECT_DVE_ERROR(c.InternalCloseBLOB(3), 10118,
                   "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10118");
  // Closed while a projection is being set: the visible fields stay, the
  // stream list is gone.
  c.FSettingProjection = true;
  c.CloseTable();
  EXPECT_DVE_ERROR(c.InternalCreateBlobStream(false, kD, bomRead), 10113, "Nil pointer occured - Native error: 10113");
  EXPECT_DVE_ERROR(c.InternalCloseBLOB(kD), 10119, "Nil pointer occured - Native error: 10119");
  c.FSettingProjection = false;
  rig.Open(c);
}

}  // namespace
}  // namespace dve
