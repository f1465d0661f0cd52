/*
 * Checks how B-tree keys are laid out, built and ordered. A key is a run of parts, each one NULL
 * flag byte followed by a fixed number of value bytes, and a TDVEBTreeKeyRef holds the list of
 * parts that says how to read it. Small helpers write one-part keys by hand, so that the ordering
 * rules can be tried without a record. The later tests add parts first and then build keys from
 * records with a NULL bitmap, compare two records directly, or take the parts from index and field
 * definitions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBTreeKeys.h"

namespace dve {
namespace {

// A key of one part with the given value bytes (null flag 0), or NULL.
std::vector<uint8_t> PartKey(const void* value, size_t size, bool isNull = false) {
  // The extra byte is the flag. For a NULL the value bytes stay zero and the pointer is not read,
  // so nullptr may be passed.
  std::vector<uint8_t> key(size + 1, 0);
  key[0] = isNull ? 1 : 0;
  if (!isNull) std::memcpy(key.data() + 1, value, size);
  return key;
}

template <class T>
std::vector<uint8_t> ValueKey(T v) {
  // The value keeps the machine's own byte order, and the key does not record its type: int32_t -1
  // and uint32_t 4294967295 give the same four bytes, and the type of the part decides how they
  // sort.
  return PartKey(&v, sizeof v);
}

std::vector<uint8_t> TextKey(const std::string& text, int32_t size) {
  // Zero bytes fill the space after the text, which must not be longer than size or the copy runs
  // past the vector. "abc" in size 4 becomes 0, 'a', 'b', 'c', 0.
  std::vector<uint8_t> key(static_cast<size_t>(size) + 1, 0);
  std::memcpy(key.data() + 1, text.data(), text.size());
  return key;
}

std::vector<uint8_t> WideKey(const std::u16string& text, int32_t size) {
  // The size counts bytes, not characters: u"abc" fills 6 of 8 bytes, low byte of each character
  // first.
  std::vector<uint8_t> key(static_cast<size_t>(size) + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    key[1 + 2 * i] = static_cast<uint8_t>(text[i]);
    key[2 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
  }
  return key;
}

int Compare(TDVEBaseFieldType type, int32_t size, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
            bool descending = false, bool caseInsensitive = false) {
  TDVEBTreeKeyRef ref;
  // Record offset and field number are 0 because the keys come ready made and no record is read.
  // The size leaves out the flag byte, so keys must be size + 1 bytes long.
  ref.AddPart(0, 0, size, type, descending, caseInsensitive);
  return ref.CompareKeys(a.data(), b.data());
}

TEST(BTreeKeys, ComparisonByTypeNullAndDirection) {
  // The text cases depend on the locale: this collation puts "abc" before "ABC", while plain byte
  // order would put 'A' (65) before 'a' (97).
  DVESetCollationLocale("en_US");
  const auto nullInt = PartKey(nullptr, 4, true);
  struct Case {
    const char* what;
    TDVEBaseFieldType type;
    int32_t size;
    std::vector<uint8_t> a, b;
    bool descending, caseInsensitive;
    int expected;
  };
  // Results are compared exactly, so -1, 0 and 1 are required and not just the sign. Descending
  // reverses the place of NULL along with that of the values. A NaN is neither below nor above a
  // number and so yields 0, and logical 1 and 0xFFFF are equal because both are nonzero.
  const Case cases[] = {
      {"NULL = NULL", bftSignedInt32, 4, nullInt, nullInt, false, false, 0},
      {"NULL < 0", bftSignedInt32, 4, nullInt, ValueKey<int32_t>(0), false, false, -1},
      {"NULL last when descending", bftSignedInt32, 4, nullInt, ValueKey<int32_t>(0), true, false, 1},
      {"-1 < 0 signed", bftSignedInt32, 4, ValueKey<int32_t>(-1), ValueKey<int32_t>(0), false, false, -1},
      {"4294967295 > 0 unsigned", bftUnsignedInt32, 4, ValueKey<uint32_t>(4294967295u), ValueKey<uint32_t>(0), false,
       false, 1},
      {"int8", bftSignedInt8, 1, ValueKey<int8_t>(-5), ValueKey<int8_t>(3), false, false, -1},
      {"uint8", bftUnsignedInt8, 1, ValueKey<uint8_t>(200), ValueKey<uint8_t>(3), false, false, 1},
      {"int16", bftSignedInt16, 2, ValueKey<int16_t>(-300), ValueKey<int16_t>(-299), false, false, -1},
      {"uint16", bftUnsignedInt16, 2, ValueKey<uint16_t>(65535), ValueKey<uint16_t>(1), false, false, 1},
      {"int64", bftSignedInt64, 8, ValueKey<int64_t>(-(int64_t{1} << 40)), ValueKey<int64_t>(1), false, false, -1},
      {"descending int", bftSignedInt32, 4, ValueKey<int32_t>(1), ValueKey<int32_t>(2), true, false, 1},
      {"double", bftDouble, 8, ValueKey<double>(-0.5), ValueKey<double>(0.25), false, false, -1},
      {"NaN equals", bftDouble, 8, ValueKey<double>(std::nan("")), ValueKey<double>(1), false, false, 0},
      {"single", bftSingle, 4, ValueKey<float>(2.5f), ValueKey<float>(2.25f), false, false, 1},
      {"currency as double", bftCurrency, 8, ValueKey<double>(1), ValueKey<double>(1), false, false, 0},
      {"date", bftDate, 4, ValueKey<int32_t>(730000), ValueKey<int32_t>(730001), false, false, -1},
      {"logical false < true", bftLogical, 2, ValueKey<uint16_t>(0), ValueKey<uint16_t>(1), false, false, -1},
      {"logical true = true", bftLogical, 2, ValueKey<uint16_t>(1), ValueKey<uint16_t>(0xFFFF), false, false, 0},
      {"abc = ABC without case", bftChar, 4, TextKey("abc", 4), TextKey("ABC", 4), false, true, 0},
      {"abc < ABC with case", bftChar, 4, TextKey("abc", 4), TextKey("ABC", 4), false, false, -1},
      {"abc < abd", bftVarchar, 4, TextKey("abc", 4), TextKey("abd", 4), false, false, -1},
      {"wide without case", bftWideChar, 8, WideKey(u"abc", 8), WideKey(u"ABC", 8), false, true, 0},
      {"wide order", bftWideVarchar, 8, WideKey(u"b", 8), WideKey(u"ab", 8), false, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compare(c.type, c.size, c.a, c.b, c.descending, c.caseInsensitive), c.expected) << c.what;

  // A date-time with the same date is ordered by its time.
  int32_t dt1[2] = {730000, 1000};
  int32_t dt2[2] = {730000, 999};
  EXPECT_EQ(Compare(bftDateTime, 8, PartKey(dt1, 8), PartKey(dt2, 8)), 1);
  // The earlier date wins although its time, 5000, is larger than 999.
  int32_t dt3[2] = {729999, 5000};
  EXPECT_EQ(Compare(bftDateTime, 8, PartKey(dt3, 8), PartKey(dt2, 8)), -1);
}

TEST(BTreeKeys, ComparesOnlyTheLeadingPartsAsked) {
  TDVEBTreeKeyRef ref;
  ref.AddPart(1, 0, 4, bftSignedInt32);
  ref.AddPart(5, 1, 4, bftSignedInt32);
  // Each part takes 1 + 4 bytes, so the flag of the second part sits at byte 5 of the key.
  EXPECT_EQ(ref.KeySize(), 10);
  EXPECT_EQ(ref.CompareFieldCount(), 2);
  // Record buffers: NULL bitmap byte, then the two columns.
  uint8_t r1[9] = {0}, r2[9] = {0};
  const int32_t a = 7, b1 = 1, b2 = 2;
  std::memcpy(r1 + 1, &a, 4);
  std::memcpy(r1 + 5, &b1, 4);
  std::memcpy(r2 + 1, &a, 4);
  std::memcpy(r2 + 5, &b2, 4);
  TDVEMemoryBlock k1 = ref.AllocKeyBuffer(), k2 = ref.AllocKeyBuffer();
  ref.MakeKeyFromRecordBuffer(r1, k1.data());
  ref.MakeKeyFromRecordBuffer(r2, k2.data());
  EXPECT_EQ(ref.CompareKeys(k1.data(), k2.data()), -1);
  {
    // With one part compared, both keys hold 7 and are equal. The scope puts the old count back
    // when it ends, which is checked after the block.
    TDVECompareFieldCountScope scope(ref, 1);
    EXPECT_EQ(ref.CompareKeys(k1.data(), k2.data()), 0);
  }
  EXPECT_EQ(ref.CompareFieldCount(), 2);

  // A NULL column gives flag 1 and no value bytes.
  r1[0] = 0x02;
  // Bit n of the bitmap belongs to field n, so 0x02 makes field 1 NULL. The buffer is reused, so
  // the flag left by the earlier key has to be overwritten.
  ref.MakeKeyFromRecordBuffer(r1, k1.data());
  EXPECT_EQ(k1.data()[5], 1);
  EXPECT_EQ(ref.CompareKeys(k1.data(), k2.data()), -1);
}

// An update skips an index whose key bytes both record buffers share: a
// difference anywhere in a part, its NULL bit alone included, must show.
TEST(BTreeKeys, SameKeyInRecordBuffersSeesEveryPartAndItsNullBit) {
  TDVEBTreeKeyRef ref;
  ref.AddPart(1, 0, 4, bftSignedInt32);
  ref.AddPart(5, 1, 6, bftVarchar);
  // Record buffers: NULL bitmap byte, an integer, six bytes of text, and a
  // column of no part.
  using Record = std::array<uint8_t, 12>;
  // The integer lies at bytes 1 to 4, the text at 5 to 10, and byte 11 belongs to no part.
  const Record base = {0, 7, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 42};
  auto with = [&](size_t at, uint8_t v) {
    Record r = base;
    r[at] = v;
    return r;
  };
  struct Case {
    const char* what;
    Record other;
    bool same;
  };
  // Bytes are compared, not meanings: setting byte 9 changes only the padding behind "ab", yet the
  // keys count as different. Setting byte 2 to 1 turns the integer 7 into 263.
  const Case cases[] = {
      {"identical", base, true},
      {"a column of no part", with(11, 43), true},
      {"NULL bit of a column of no part", with(0, 0x04), true},
      {"the first part's value", with(2, 1), false},
      {"the second part's text", with(6, 'c'), false},
      {"bytes after the text's end", with(9, 'z'), false},
      {"the first part's NULL bit alone", with(0, 0x01), false},
      {"the second part's NULL bit alone", with(0, 0x02), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ref.SameKeyInRecordBuffers(base.data(), c.other.data()), c.same);
    // The answer must not depend on which record is the old one.
    EXPECT_EQ(ref.SameKeyInRecordBuffers(c.other.data(), base.data()), c.same);
  }
  // Two NULLs compare equal whatever bytes lie under them.
  Record null1 = with(0, 0x01), null2 = with(0, 0x01);
  null2[1] = 99;
  EXPECT_TRUE(ref.SameKeyInRecordBuffers(null1.data(), null2.data()));
  // A part whose type has no key order answers no, so that its comparison
  // still raises its error.
  TDVEBTreeKeyRef blob;
  // Adding the part succeeds; even a record compared with itself then gives false.
  blob.AddPart(1, 0, 8, bftBlob);
  EXPECT_FALSE(blob.SameKeyInRecordBuffers(base.data(), base.data()));
}

TEST(BTreeKeys, TypesWithoutOrderAndUndersizedParts) {
  // The error comes from the comparison, since a blob part of this size can be added.
  EXPECT_DVE_ERROR(Compare(bftBlob, 8, ValueKey<int64_t>(1), ValueKey<int64_t>(2)), 30047,
                   "Unknown DataType: 'bftBlob' - Native error: 30047");
  TDVEBTreeKeyRef ref;
  // A part too small for its type would make the comparison read past it.
  EXPECT_DVE_ERROR(ref.AddPart(0, 0, 2, bftSignedInt64), 30047);
}

TEST(BTreeKeys, FromIndexAndFieldDefinitions) {
  TDVEBTreeKeyRef ref;
  TDVEFieldDefs fields;
  TDVEFieldDef* id = fields.AddCreated();
  id->SetName(u"ID");
  id->SetFieldDefDataType(bftSignedInt32, 0);
  TDVEFieldDef* name = fields.AddCreated();
  name->SetName(u"Name");
  name->SetFieldDefDataType(bftWideVarchar, 20);
  // The offsets must be worked out before Assign, which takes them over into the parts.
  fields.RecalcFieldOffsets();

  TDVEIndexDef index;
  index.SetColumnCount(2);
  index.GetIndexColumn(0).SetFieldName(u"name");
  index.GetIndexColumn(0).Descending = true;
  index.GetIndexColumn(1).SetFieldName(u"ID");
  // Parts follow the order of the index columns, not of the fields, and "name" finds "Name"
  // because case is ignored.
  ref.Assign(index, &fields);
  ASSERT_EQ(ref.PartCount(), 2);
  EXPECT_EQ(ref.Parts[0].FieldNo, 1);
  EXPECT_EQ(ref.Parts[0].OffsetInRecordBuffer, name->MemoryOffset);
  // Unlike the size given to AddPart, the stored size includes the flag byte.
  EXPECT_EQ(ref.Parts[0].Size, name->MemoryDataSize + 1);
  EXPECT_TRUE(ref.Parts[0].Descending);
  EXPECT_EQ(ref.Parts[1].OffsetInKeyBuffer, ref.Parts[0].Size);
  EXPECT_EQ(ref.KeySize(), name->MemoryDataSize + id->MemoryDataSize + 2);

  index.GetIndexColumn(1).SetFieldName(u"Missing");
  // The first column is found before the second one fails, so a list filled in place would be left
  // half built.
  EXPECT_DVE_ERROR(ref.Assign(index, &fields), 20043, "Cannot find index field 'Missing' - Native error: 20043");
  EXPECT_EQ(ref.PartCount(), 2);  // unchanged by the failure
  EXPECT_DVE_ERROR(ref.Assign(index, nullptr), 20045, "Pointer is nil - Native error: 20045");
}

}  // namespace
}  // namespace dve
