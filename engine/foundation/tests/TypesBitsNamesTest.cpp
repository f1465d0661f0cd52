// The bit array and the packed object name array, with their stream forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesBits.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies from the start of the buffer whatever the stream's position is, so it can be called
// straight after a save without a seek.
Bytes StreamBytes(TDVEMemoryStream& s) {
  return Bytes(s.Buffer(), s.Buffer() + s.StreamSize());
}

// Leaves the stream at its start, because the write ends at the last byte and a load would find
// nothing there. An empty vector is not written, so its possibly null data pointer is never passed
// on.
void Fill(TDVEMemoryStream& s, const Bytes& b) {
  if (!b.empty()) s.Write(b.data(), static_cast<int32_t>(b.size()));
  s.Seek(0, platform::soBeginning);
}

TEST(BitsArray, SetGetRankSelectAndStreamForm) {
  TDVEBitsArray bits;
  int32_t found = -1;
  EXPECT_EQ(bits.Size(), 0);
  EXPECT_EQ(bits.NonZeroBitCount(), 0);
  EXPECT_FALSE(bits.Find(true, found));
  bits.SetSize(10);
  bits.SetBit(3, true);
  bits.SetBit(9, true);
  // The second set of bit 9 must not raise the count: it stays 2.
  bits.SetBit(9, true);
  EXPECT_EQ(bits.NonZeroBitCount(), 2);
  // Bits are numbered from the low end of each byte: bit 3 is 0x08 in byte 0, and bit 9 is bit 1
  // of byte 1, 0x02.
  EXPECT_EQ(Bytes(bits.Bits(), bits.Bits() + 2), (Bytes{0x08, 0x02}));
  EXPECT_TRUE(bits.Find(true, found));
  EXPECT_EQ(found, 3);
  EXPECT_TRUE(bits.Find(false, found));
  EXPECT_EQ(found, 0);
  // A position is the zero-based rank among the set bits, here 3 and 9.
  EXPECT_EQ(bits.GetBitNoByBitPosition(0), 3);
  EXPECT_EQ(bits.GetBitNoByBitPosition(1), 9);
  EXPECT_EQ(bits.GetBitPositionByBitNo(9), 1);
  // For a clear bit the answer is the rank of the nearest set bit before it. Bit 5 gives 0 because
  // of bit 3, and bit 2, with no set bit before it, gives 0 as well, so 0 alone does not prove
  // that a set bit was found.
  EXPECT_EQ(bits.GetBitPositionByBitNo(5), 0);
  EXPECT_EQ(bits.GetBitPositionByBitNo(2), 0);

  TDVEMemoryStream s;
  bits.SaveToStream(s);
  // The bit count and the set-bit count, each four bytes with the low byte first, then the packed
  // bits.
  EXPECT_EQ(StreamBytes(s), (Bytes{0x0A, 0, 0, 0, 0x02, 0, 0, 0, 0x08, 0x02}));
  s.Seek(0, platform::soBeginning);
  TDVEBitsArray back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Size(), 10);
  EXPECT_EQ(back.NonZeroBitCount(), 2);
  EXPECT_TRUE(back.GetBit(9));
  EXPECT_FALSE(back.GetBit(8));

  EXPECT_DVE_ERROR(bits.GetBit(10), 10394, "Invalid bit no = 10, number of bits = 10 - Native error: 10394");
  EXPECT_DVE_ERROR(bits.SetBit(-1, true), 10395);
  // The limit in this message is the number of set bits, 2, not the array size of 10.
  EXPECT_DVE_ERROR(bits.GetBitNoByBitPosition(2), 10428,
                   "Invalid bit no = 2, number of bits = 2 - Native error: 10428");
  EXPECT_DVE_ERROR(bits.GetBitPositionByBitNo(10), 10429);
}

TEST(BitsArray, GrowingReadsZeroAndAllBitsSet) {
  TDVEBitsArray bits;
  bits.SetSize(16);
  bits.SetAllBits();
  EXPECT_EQ(bits.NonZeroBitCount(), 16);
  EXPECT_EQ(bits.GetBitNoByBitPosition(7), 7);
  // Bits 10 to 15 share their byte with bits 8 and 9, so the storage does not get shorter. They
  // must still read as zero when the array grows back to 16.
  bits.SetSize(10);
  EXPECT_EQ(bits.NonZeroBitCount(), 10);
  bits.SetSize(16);
  EXPECT_EQ(bits.NonZeroBitCount(), 10);
  for (int i = 10; i < 16; ++i) EXPECT_FALSE(bits.GetBit(i)) << i;
  // Bit 12 is clear and bits 0 to 9 are set, so the nearest set bit before it has rank 9.
  EXPECT_EQ(bits.GetBitPositionByBitNo(12), 9);
  EXPECT_DVE_ERROR(bits.GetBitNoByBitPosition(10), 10428);

  TDVEBitsArray ten;
  ten.SetSize(10);
  ten.SetAllBits();
  // Whole bytes are filled, so the six spare bits of the second byte are set too, yet the count
  // stays within the size.
  EXPECT_EQ(Bytes(ten.Bits(), ten.Bits() + 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(ten.NonZeroBitCount(), 10);
  ten.SetSize(0);
  EXPECT_EQ(ten.Bits(), nullptr);
  EXPECT_EQ(ten.NonZeroBitCount(), 0);

  // The largest size: the storage size is counted without overflow.
  TDVEBitsArray largest;
  largest.SetSize(INT32_MAX);
  // 268435455 full bytes hold 2147483640 bits, and the last seven bits need one byte more.
  EXPECT_EQ(largest.StorageBytes(), 268435456);
  largest.SetBit(INT32_MAX - 1, true);
  EXPECT_TRUE(largest.GetBit(INT32_MAX - 1));
  EXPECT_EQ(largest.NonZeroBitCount(), 1);
}

TEST(BitsArray, DamagedStreamsAreRefusedBeforeUse) {
  // A bit count far beyond the stream, or negative.
  for (const Bytes& b : {Bytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0xFF}, Bytes{0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}}) {
    TDVEMemoryStream s;
    Fill(s, b);
    TDVEBitsArray bits;
    // The first head claims 2147483647 bits with one byte behind it, the second reads as -16.
    EXPECT_DVE_ERROR(bits.LoadFromStream(s), 10402);
  }
  TDVEMemoryStream shortHead;
  Fill(shortHead, {1, 0});
  TDVEBitsArray bits;
  // Two bytes cannot hold the four-byte bit count, which has its own code.
  EXPECT_DVE_ERROR(bits.LoadFromStream(shortHead), 10401);
  // A stored set-bit count that promises more bits than there are.
  TDVEMemoryStream liar;
  Fill(liar, {16, 0, 0, 0, 9, 0, 0, 0, 0x01, 0x00});
  // The stored count is taken as it stands, 9 for a single set bit. Position 5 therefore passes
  // the range check against 9, and the search itself reports 10456 when it runs out of bits.
  bits.LoadFromStream(liar);
  EXPECT_EQ(bits.NonZeroBitCount(), 9);
  EXPECT_EQ(bits.GetBitNoByBitPosition(0), 0);
  EXPECT_DVE_ERROR(bits.GetBitNoByBitPosition(5), 10456);
}

TEST(ObjectNameArray, PackedBufferIsTheStreamForm) {
  TDVEObjectNameArray names;
  TDVEMemoryStream empty;
  names.SaveToStream(empty, false);
  EXPECT_EQ(StreamBytes(empty), (Bytes{8, 0, 0, 0, 0, 0, 0, 0}));

  EXPECT_EQ(names.Add(u"AB"), 0);
  EXPECT_EQ(names.AllocatedSize(), 136);
  EXPECT_EQ(names.Add(u""), 1);
  // With true the size of the stream form is returned, with false 0.
  EXPECT_EQ(names.SaveToStream(empty, true), 20);
  TDVEMemoryStream s;
  EXPECT_EQ(names.SaveToStream(s, false), 0);
  // Total size 20, two names, then each name as a byte length and its UTF-16 text without a
  // terminator: 8 + (4 + 4) + (4 + 0).
  const Bytes twenty = {0x14, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 'A', 0, 'B', 0, 0, 0, 0, 0};
  EXPECT_EQ(StreamBytes(s), twenty);
  EXPECT_EQ(names.GetString(1), u"");
  // Reading past the last name gives an empty text, not an error.
  EXPECT_EQ(names.GetString(5), u"");

  TDVEObjectNameArray loaded;
  TDVEMemoryStream in;
  Fill(in, twenty);
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GetString(0), u"AB");
  loaded.SetString(1, u"xyz");
  EXPECT_EQ(loaded.GetString(1), u"xyz");
  // Three characters add six bytes to the 20 loaded.
  EXPECT_EQ(loaded.UsedSize(), 26);

  // The longer name moves the one behind it: 20 + 2 = 22 bytes.
  names.SetString(0, u"ABC");
  EXPECT_EQ(names.GetString(0), u"ABC");
  EXPECT_EQ(names.UsedSize(), 22);
  // An index past the end is ignored. Deleting name 0 then leaves the empty name alone, 8 + 4 = 12
  // bytes.
  names.Delete(5);
  names.Delete(0);
  TDVEMemoryStream after;
  names.SaveToStream(after, false);
  EXPECT_EQ(StreamBytes(after), (Bytes{0x0C, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

  TDVEObjectNameArray copy;
  copy.Assign(&loaded);
  EXPECT_EQ(copy.GetString(1), u"xyz");
  // Assigning null changes nothing, so both names remain.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 2);
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.UsedSize(), 8);
}

TEST(ObjectNameArray, DamagedStreamsAreRefused) {
  // 11955 stands for a size field that cannot be read whole, 11956 for a size or content that
  // contradicts itself.
  const struct {
    Bytes bytes;
    int32_t code;
  } kCases[] = {
      {{0x05, 0, 0, 0, 1}, 11956},                                          // shorter than its header
      {{0xFF, 0xFF, 0, 0, 1, 0, 0, 0}, 11956},                              // more than the stream holds
      {{0x10, 0, 0, 0, 1, 0, 0, 0, 0x40, 0, 0, 0, 'a', 0, 'b', 0}, 11956},  // name runs past the size
      {{0x0C, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}, 11956},                  // too many names
      {{0x0C, 0}, 11955},
  };
  for (const auto& c : kCases) {
    TDVEMemoryStream s;
    Fill(s, c.bytes);
    TDVEObjectNameArray names;
    EXPECT_DVE_ERROR(names.LoadFromStream(s), c.code);
  }
  TDVEMemoryStream zero;
  Fill(zero, {0, 0, 0, 0});
  TDVEObjectNameArray names;
  names.Add(u"x");
  // A total size of 0 is accepted as an empty array, although it is less than the 8-byte header,
  // and it replaces the name added before.
  names.LoadFromStream(zero);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(names.UsedSize(), 8);
}

}  // namespace
}  // namespace dve
