// Record buffers: the NULL bitmap and the two field routines, BLOB slot
// markers and handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVERecordBuffer.h"

namespace dve {
namespace {

// Field definitions with one record buffer laid out for them. Call Add for each field first and
// Layout afterwards, since Layout sets the offsets and the buffer size that the field routines and
// Field rely on.
struct Table {
  TDVEFieldDefs defs;
  std::vector<uint8_t> rec;

  void Add(TDVEAdvancedFieldType type, int32_t size = 0) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(u"F" + std::u16string(1, static_cast<char16_t>(u'A' + defs.GetCount())));
    f->SetFieldDefDataType(type, size);
  }
  void Layout() {
    defs.RecalcFieldOffsets();
    // The filler makes bytes that a routine should have written stand out. The NULL bitmap at the
    // start is then set to ones, and as a set bit means NULL, each field starts out NULL.
    rec.assign(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0xAA);
    std::memset(rec.data(), 0xFF, static_cast<size_t>(defs.NullBitmapSize()));
  }
  const uint8_t* Field(int i) const { return rec.data() + defs.GetDef(i)->MemoryOffset; }
};

TEST(RecordBuffer, NinthFieldIsBitZeroOfTheSecondByte) {
  Table t;
  for (int i = 0; i < 9; ++i) t.Add(aftByte);
  t.Layout();
  const uint8_t one = 1;
  // Field 8 belongs to byte 8 / 8 = 1 and bit 8 % 8 = 0. Storing a value clears that bit, so 0xFF
  // becomes 0xFE and the first byte stays as it was.
  SetRecordBufferFieldData(8, t.defs, &one, t.rec.data());
  EXPECT_EQ(t.rec[0], 0xFF);
  EXPECT_EQ(t.rec[1], 0xFE);
  // Without a destination the call just tells whether the field has a value.
  EXPECT_TRUE(GetRecordBufferFieldData(8, t.defs, nullptr, t.rec.data()));
  EXPECT_FALSE(GetRecordBufferFieldData(7, t.defs, nullptr, t.rec.data()));
}

TEST(RecordBuffer, StringsAreCutToTheFieldWithTheirTerminator) {
  Table t;
  t.Add(aftString, 10);
  t.Add(aftWideString, 10);
  t.Layout();
  // The text has 12 characters and the field holds 10, so the last two are dropped and a zero byte
  // follows as the eleventh.
  SetRecordBufferFieldData(0, t.defs, "twelve chars", t.rec.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Field(0)), 11), std::string("twelve cha\0", 11));
  const std::u16string wide = u"twelve chars";
  // Ten wide characters take bytes 0 to 19, and the terminator takes 20 and 21.
  SetRecordBufferFieldData(1, t.defs, wide.c_str(), t.rec.data());
  EXPECT_EQ(std::memcmp(t.Field(1), wide.data(), 20), 0);
  EXPECT_EQ(t.Field(1)[20], 0);
  EXPECT_EQ(t.Field(1)[21], 0);

  // Getting copies the length and terminator, never past the field.
  std::vector<uint8_t> out(64, 0x55);
  ASSERT_TRUE(GetRecordBufferFieldData(1, t.defs, out.data(), t.rec.data()));
  // The copy is 22 bytes long, so byte 22 still has its filler.
  EXPECT_EQ(out[21], 0);
  EXPECT_EQ(out[22], 0x55);
  SetRecordBufferFieldData(1, t.defs, u"ab", t.rec.data());
  std::fill(out.begin(), out.end(), 0x55);
  GetRecordBufferFieldData(1, t.defs, out.data(), t.rec.data());
  // A short string copies just its own length: 4 bytes of text and 2 of terminator, with byte 6
  // untouched.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7), (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0, 0x55}));
}

TEST(RecordBuffer, EmptyStringsAndNilSourcesMakeTheFieldNull) {
  Table t;
  t.Add(aftString, 5);
  t.Add(aftWideString, 5);
  t.Add(aftInteger);
  t.Layout();
  // Clears the bits that Layout set. The 0x07 below then proves that each of the three calls set
  // its own bit: 1 + 2 + 4.
  t.rec[0] = 0;
  SetRecordBufferFieldData(0, t.defs, "", t.rec.data());
  SetRecordBufferFieldData(1, t.defs, u"", t.rec.data());
  SetRecordBufferFieldData(2, t.defs, nullptr, t.rec.data());
  EXPECT_EQ(t.rec[0], 0x07);
  char out[8];
  EXPECT_FALSE(GetRecordBufferFieldData(0, t.defs, out, t.rec.data()));
}

TEST(RecordBuffer, BLOBFieldsReportPresenceAndCopyNothing) {
  Table t;
  t.Add(aftBlob);
  t.Layout();
  uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(GetRecordBufferFieldData(0, t.defs, out, t.rec.data()));
  const uint8_t slot[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  SetRecordBufferFieldData(0, t.defs, slot, t.rec.data());  // the slot is copied whole
  EXPECT_EQ(std::memcmp(t.Field(0), slot, 8), 0);
  // The field now has a value, yet the destination keeps its old 1 instead of the slot's 9.
  EXPECT_TRUE(GetRecordBufferFieldData(0, t.defs, out, t.rec.data()));
  EXPECT_EQ(out[0], 1);
}

TEST(RecordBuffer, FieldNumbersAndBuffersAreChecked) {
  Table t;
  t.Add(aftInteger);
  t.Layout();
  int32_t v = 0;
  EXPECT_DVE_ERROR(GetRecordBufferFieldData(1, t.defs, &v, t.rec.data()), 10000,
                   "Invalid field number - FieldNo = 1, FieldCount = 1 - Native error: 10000");
  // Also without a destination: the bitmap is never read past its end.
  EXPECT_DVE_ERROR(GetRecordBufferFieldData(-1, t.defs, nullptr, t.rec.data()), 10000);
  // Setting checks the field number too, under a code of its own.
  EXPECT_DVE_ERROR(SetRecordBufferFieldData(1, t.defs, &v, t.rec.data()), 10004);
  EXPECT_DVE_ERROR(GetRecordBufferFieldData(0, t.defs, &v, nullptr), 10003,
                   "Nil pointer occured - Native error: 10003");
}

TEST(RecordBuffer, FixedFieldsCopyTheirWholeWidth) {
  Table t;
  t.Add(aftLargeint);
  t.Layout();
  // The eight bytes all differ, so a copy that is too short or out of order would change the
  // value.
  const int64_t in = 0x0102030405060708;
  SetRecordBufferFieldData(0, t.defs, &in, t.rec.data());
  int64_t out = 0;
  ASSERT_TRUE(GetRecordBufferFieldData(0, t.defs, &out, t.rec.data()));
  EXPECT_EQ(out, in);
}

TEST(BLOBSlot, MarkerAndHandleLayout) {
  Table t;
  t.Add(aftBlob);
  t.Layout();
  const TDVEFieldDef& f = *t.defs.GetDef(0);
  // The marker fills the last two bytes of the 8-byte slot, 0x0F for modified and 0xF0 for not
  // modified.
  SetBLOBModified(true, t.rec.data(), f);
  EXPECT_TRUE(IsBLOBModified(t.rec.data(), f));
  EXPECT_EQ(t.Field(0)[6], 0x0F);
  EXPECT_EQ(t.Field(0)[7], 0x0F);
  SetBLOBModified(false, t.rec.data(), f);
  EXPECT_EQ(t.Field(0)[6], 0xF0);
  EXPECT_FALSE(IsBLOBModified(t.rec.data(), f));
  // The handle starts at byte 0 with its lowest byte first, and its four bytes end before the
  // marker in bytes 6 and 7.
  DVESetBLOBHandle(t.rec.data(), f, 0x11223344);
  EXPECT_EQ(t.Field(0)[0], 0x44);
  EXPECT_EQ(DVEGetBLOBHandle(t.rec.data(), f), 0x11223344u);
}

TEST(BLOBValueTable, HandlesStandForBlocksAndAreNeverZero) {
  TDVEBLOBValueTable table;
  const uint32_t a = table.Add(TDVEMemoryBlock(12));
  const uint32_t b = table.Add(TDVEMemoryBlock(20));
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  ASSERT_NE(table.Find(b), nullptr);
  // Find leaves the block in the table, while Take hands it to the caller and ends its handle, so
  // looking up that handle afterwards gives null.
  EXPECT_EQ(table.Find(b)->size(), 20);
  TDVEMemoryBlock taken = table.Take(a);
  EXPECT_EQ(taken.size(), 12);
  EXPECT_EQ(table.Find(a), nullptr);
  table.Free(b);
  table.Free(12345);  // unknown: nothing happens
  // One block was taken and the other freed, so none remain.
  EXPECT_EQ(table.Count(), 0);
}

}  // namespace
}  // namespace dve
