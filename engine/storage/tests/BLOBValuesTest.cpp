// BLOB values in record buffers: streams on BLOB fields, temporary values,
// their release, and their way into a disk row and back.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/tests/support/DiskRowsFixture.h"

namespace dve {
namespace {

using testing::DiskRowsFixture;
using testing::kRowsSession;

struct BLOBTable : DiskRowsFixture {
  explicit BLOBTable(TDVECompressionAlgorithm algorithm = acaZLIB, uint8_t mode = 1) {
    Add(u"ID", bftSignedInt32);
    TDVEFieldDef* b = Add(u"B", bftBlob);
    b->BLOBCompressionAlgorithm = algorithm;
    b->BLOBCompressionMode = mode;
    b->BLOBBlockSize = 65536;
    Add(u"C", bftClob);
    Build();
  }
  const TDVEFieldDef& B() const { return *defs.GetDef(1); }
  // Writes bytes into field 1 of r through a stream, as a cursor does.
  void WriteValue(std::vector<uint8_t>& r, const std::vector<uint8_t>& bytes) {
    auto stream = DVECreateBLOBValueStream(B(), 1, r.data(), bomWrite, blobs);
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->SetModified(true);
    DVEWriteBLOBStreamToRecordBuffer(B(), 1, *stream, r.data(), blobs,
                                     [&] { DVEClearBLOBValue(B(), 1, r.data(), blobs, false); });
  }
  std::vector<uint8_t> ReadValue(const std::vector<uint8_t>& r) {
    auto stream = DVECreateBLOBValueStream(B(), 1, r.data(), bomRead, blobs);
    std::vector<uint8_t> out(static_cast<size_t>(stream->Size()));
    if (!out.empty()) stream->ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
  }
  // The stored value of a row's field 1, read as a stream over its item.
  std::vector<uint8_t> ReadStored(const std::vector<uint8_t>& r) {
    TDVEMemoryBlock data;
    TDVEDiskItemHeader h;
    const int32_t n = rm->ReadItem(kRowsSession, DVELoadRecordID(r.data() + B().MemoryOffset), data, h, false);
    TDVEBLOBDescriptor d = DVENewBLOBDescriptor(B());
    d.NumBlocks = h.NumBlocks;
    d.UncompressedSize = h.UncompressedSize;
    TDVEBLOBValueStream stream(d, data.data(), n, false, 1, bomRead);
    std::vector<uint8_t> out(static_cast<size_t>(stream.Size()));
    if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
  }
};

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>((x >> 16) % 7);  // compressible but not trivial
  }
  return v;
}

TEST(BLOBValuesTest, AWrittenValueIsATemporaryValueTheBufferOwns) {
  BLOBTable t;
  std::vector<uint8_t> r = t.NewRecord();
  const std::vector<uint8_t> value = Bytes(200000, 1);
  t.WriteValue(r, value);
  EXPECT_FALSE(DVEIsFieldNull(r.data(), 1));
  EXPECT_TRUE(IsBLOBModified(r.data(), t.B()));
  EXPECT_EQ(t.blobs.Count(), 1);
  // Reading works on a copy; the buffer keeps its value.
  EXPECT_EQ(t.ReadValue(r), value);
  EXPECT_EQ(t.ReadValue(r), value);
  EXPECT_EQ(t.blobs.Count(), 1);
  // A new value replaces the old one.
  t.WriteValue(r, Bytes(10, 2));
  EXPECT_EQ(t.blobs.Count(), 1);
  EXPECT_EQ(t.ReadValue(r), Bytes(10, 2));
}

TEST(BLOBValuesTest, EmptyWritesMakeNullAndUnmodifiedStreamsChangeNothing) {
  BLOBTable t;
  std::vector<uint8_t> r = t.NewRecord();
  t.WriteValue(r, Bytes(100, 3));
  t.WriteValue(r, {});
  EXPECT_TRUE(DVEIsFieldNull(r.data(), 1));
  EXPECT_EQ(t.blobs.Count(), 0);

  t.WriteValue(r, Bytes(100, 3));
  const std::vector<uint8_t> before = r;
  auto stream = DVECreateBLOBValueStream(t.B(), 1, r.data(), bomReadWrite, t.blobs);
  DVEWriteBLOBStreamToRecordBuffer(t.B(), 1, *stream, r.data(), t.blobs, [] { FAIL() << "nothing to clear"; });
  EXPECT_EQ(r, before);
  EXPECT_EQ(t.blobs.Count(), 1);
}

TEST(BLOBValuesTest, OpeningNullFieldsGivesEmptyStreamsAndBadSlotsErrors) {
  BLOBTable t;
  std::vector<uint8_t> r = t.NewRecord();
  EXPECT_EQ(DVECreateBLOBValueStream(t.B(), 1, r.data(), bomRead, t.blobs)->Size(), 0);
  EXPECT_EQ(DVECreateBLOBValueStream(t.B(), 1, nullptr, bomRead, t.blobs)->Size(), 0);
  DVESetFieldNull(r.data(), 1, false);
  DVESetBLOBHandle(r.data(), t.B(), 999);
  EXPECT_DVE_ERROR(DVECreateBLOBValueStream(t.B(), 1, r.data(), bomRead, t.blobs), 10112,
                   "Nil pointer occured - Native error: 10112");
  EXPECT_DVE_ERROR(DVEClearBLOBValue(t.B(), 1, r.data(), t.blobs, true), 10118);
  TDVEFieldDef noBlocks;
  noBlocks.Assign(t.B());
  noBlocks.BLOBBlockSize = 0;
  EXPECT_DVE_ERROR(DVECreateBLOBValueStream(noBlocks, 1, r.data(), bomWrite, t.blobs), 10420,
                   "Stream block size = 0 is not allowed - Native error: 10420");
}

TEST(BLOBValuesTest, ClearingTwiceFreesOnce) {
  BLOBTable t;
  std::vector<uint8_t> r = t.NewRecord();
  t.WriteValue(r, Bytes(50, 4));
  DVEEncryptionInUse.store(true);
  DVEClearBLOBValue(t.B(), 1, r.data(), t.blobs, false);
  DVEEncryptionInUse.store(false);
  EXPECT_TRUE(DVEIsFieldNull(r.data(), 1));
  EXPECT_EQ(t.blobs.Count(), 0);
  DVEClearBLOBValue(t.B(), 1, r.data(), t.blobs, false);
  EXPECT_EQ(t.blobs.Count(), 0);
  // A stored (unmodified) disk value is only made NULL.
  DVESetFieldNull(r.data(), 1, false);
  SetBLOBModified(false, r.data(), t.B());
  DVEClearBLOBValue(t.B(), 1, r.data(), t.blobs, false);
  EXPECT_TRUE(DVEIsFieldNull(r.data(), 1));
}

// A value the field's compression cannot pack is an error when written,
// and the field does not silently end up NULL or empty in a stored row.
TEST(BLOBValuesTest, AValueThatCannotBeCompressedIsAnError) {
  for (TDVECompressionAlgorithm algorithm : {acaBZIP, acaPPM}) {
    BLOBTable t(algorithm, 0);
    std::vector<uint8_t> r = t.NewRecord();
    EXPECT_DVE_ERROR(t.WriteValue(r, Bytes(1000, 3)), 10085) << int(algorithm);
    EXPECT_TRUE(DVEIsFieldNull(r.data(), 1));
    EXPECT_EQ(t.blobs.Count(), 0) << int(algorithm);
  }
}

// The values the done-when asks for: one byte and several megabytes, with
// and without compression, through a disk row and back after reopening.
TEST(BLOBValuesTest, OneByteAndSeveralMegabytesComeBackFromTheDisk) {
  for (TDVECompressionAlgorithm algorithm : {acaNone, acaZLIB, acaBZIP}) {
    BLOBTable t(algorithm, algorithm == acaNone ? 0 : 1);
    std::vector<TDVERecordID> ids;
    const std::vector<std::vector<uint8_t>> values = {Bytes(1, 5), Bytes(5 * 1024 * 1024 + 17, 6), {}};
    for (const auto& value : values) {
      std::vector<uint8_t> r = t.NewRecord();
      t.WriteValue(r, value);
      ids.push_back(t.Insert(r));
    }
    EXPECT_EQ(t.blobs.Count(), 0);
    t.Reopen();
    for (size_t i = 0; i < values.size(); ++i) {
      const std::vector<uint8_t> back = t.Read(ids[i]);
      if (values[i].empty()) {
        EXPECT_TRUE(DVEIsFieldNull(back.data(), 1));
        continue;
      }
      EXPECT_EQ(t.ReadStored(back), values[i]) << int(algorithm) << " " << i;
    }
  }
}

}  // namespace
}  // namespace dve
