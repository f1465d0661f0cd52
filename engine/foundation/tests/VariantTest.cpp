// The typed value: buffers and their ownership, the typed-slot rule, empty
// text as NULL, Assign, the hash, and the sizes of values by type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariant.h"
#include "platform/rtl/Encoding.h"
#include "support/ExpectDVEError.h"

namespace dve {
namespace {

class Variant : public ::testing::Test {
 protected:
  TDVEFormatSettingsScope settings{platform::TFormatSettings::Invariant()};
};

TEST_F(Variant, NewValueIsNullOfItsType) {
  TDVEVariant v(bftSignedInt32);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  EXPECT_EQ(v.DataSize(), 0);
  EXPECT_EQ(v.PData(), nullptr);
  EXPECT_FALSE(v.IsDataLinked());
  EXPECT_EQ(v.MaxStrLen(), 0);
  EXPECT_DVE_ERROR(v.AsInteger(), 30016, "Value is Null - Native error: 30016");
  EXPECT_EQ(v.AsString(), "");
  EXPECT_EQ(v.AsWideString(), u"");
  v.SetAsInteger(7);
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.AsInteger(), 7);
  EXPECT_EQ(v.AsString(), "7");
  EXPECT_EQ(v.DataSize(), 4);
}

TEST_F(Variant, TypedSlotRule) {
  struct Case {
    const char* name;
    TDVEBaseFieldType start;
    void (*assign)(TDVEVariant&);
    TDVEBaseFieldType type;
    int32_t size;
  };
  const Case cases[] = {
      {"double keeps its type", bftDouble, [](TDVEVariant& v) { v.SetAsInteger(5); }, bftDouble, 8},
      {"unknown takes the type", bftUnknown, [](TDVEVariant& v) { v.SetAsInteger(5); }, bftSignedInt32, 4},
      {"int8 from int32", bftSignedInt8, [](TDVEVariant& v) { v.SetAsInteger(5); }, bftSignedInt8, 1},
      {"text into int", bftSignedInt32, [](TDVEVariant& v) { v.SetAsString("42"); }, bftSignedInt32, 4},
      {"int into text", bftVarchar, [](TDVEVariant& v) { v.SetAsInteger(-12); }, bftVarchar, 4},
      {"wide into ansi", bftChar, [](TDVEVariant& v) { v.SetAsWideString(u"ab"); }, bftChar, 3},
      {"extended", bftUnknown, [](TDVEVariant& v) { v.SetAsExtended(1.5L); }, bftExtended, 10},
      {"logical", bftUnknown, [](TDVEVariant& v) { v.SetAsBoolean(true); }, bftLogical, 2},
      {"datetime", bftUnknown,
       [](TDVEVariant& v) {
         v.SetAsDVEDateTime({730120, 5});
       },
       bftDateTime, 8},
      {"empty text is NULL text", bftDouble, [](TDVEVariant& v) { v.SetAsString(""); }, bftVarchar, 0},
      {"empty wide is NULL wide", bftSignedInt32, [](TDVEVariant& v) { v.SetAsWideString(u""); }, bftWideVarchar, 0},
      {"large value takes the type", bftClob, [](TDVEVariant& v) { v.SetAsInteger(3); }, bftSignedInt32, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDVEVariant v(c.start);
    if (c.start == bftDouble || c.start == bftSignedInt32) v.SetAsDouble(1.0);  // with a buffer of its own
    c.assign(v);
    EXPECT_EQ(v.DataType(), c.type);
    EXPECT_EQ(v.DataSize(), c.size);
    EXPECT_EQ(v.IsNull(), c.size == 0);
    EXPECT_EQ(v.IsBlob(), IsBLOBBaseFieldType(c.type));
  }
  TDVEVariant d(bftDouble);
  d.SetAsInteger(5);
  EXPECT_EQ(d.AsDouble(), 5.0);
  TDVEVariant t(bftVarchar);
  t.SetAsInteger(-12);
  EXPECT_EQ(t.AsString(), "-12");
}

TEST_F(Variant, ReadsConvertFromTheValuesType) {
  TDVEVariant v(bftVarchar);
  v.SetAsString("300");
  EXPECT_EQ(v.AsInteger(), 300);
  EXPECT_EQ(v.AsDouble(), 300.0);
  EXPECT_DVE_ERROR(v.AsShortint(), 30051, "Cannot cast from 'STRING' to 'SIGNEDINT8' - Native error: 30051");
  TDVEVariant w(bftWideVarchar);
  w.SetAsWideString(u"\u00e9t\u00e9");
  EXPECT_EQ(w.AsString(), "\xe9t\xe9");
  TDVEVariant e(bftExtended);
  e.SetAsDouble(0.1);
  EXPECT_EQ(e.AsExtended(), static_cast<long double>(0.1));
  EXPECT_EQ(e.DataSize(), 10);
  TDVEVariant b(bftLogical);
  b.SetAsBoolean(true);
  EXPECT_EQ(0, std::memcmp(b.PData(), "\xFF\xFF", 2));
  EXPECT_TRUE(b.AsBoolean());
  EXPECT_EQ(b.AsInteger(), 1);
}

TEST_F(Variant, DatesThroughPlatformValues) {
  TDVEVariant v(bftDate);
  v.SetAsTDate(36526.75);
  EXPECT_EQ(v.AsDVEDate(), 730120);
  EXPECT_EQ(v.AsTDate(), 36526.0);
  TDVEVariant t(bftTime);
  t.SetAsTTime(0.25);
  EXPECT_EQ(t.AsDVETime(), 21600000);
  TDVEVariant dt(bftDateTime);
  dt.SetAsTDateTime(36526.5);
  EXPECT_EQ(dt.AsDVEDateTime(), (TDVEDateTime{730120, 43200000}));
  EXPECT_EQ(dt.AsTDateTime(), 36526.5);
}

TEST_F(Variant, SetNullKeepsTypeAndBuffer) {
  TDVEVariant v;
  v.SetAsInteger(9);
  uint8_t* buffer = v.PData();
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  EXPECT_EQ(v.DataSize(), 4);
  EXPECT_EQ(v.PData(), buffer);
  EXPECT_DVE_ERROR(v.AsInteger(), 30016);
  v.Clear(bftDouble);
  EXPECT_EQ(v.PData(), nullptr);
  EXPECT_EQ(v.DataType(), bftDouble);
}

TEST_F(Variant, SetDataOwnershipAndReuse) {
  int32_t source = 77;
  TDVEVariant v;
  v.SetData(&source, 4, bftSignedInt32, false, false);  // borrowed
  EXPECT_TRUE(v.IsDataLinked());
  EXPECT_EQ(v.PData(), reinterpret_cast<uint8_t*>(&source));
  EXPECT_EQ(v.AsInteger(), 77);
  v.SetAsInteger(1);  // never written through
  EXPECT_EQ(source, 77);
  EXPECT_FALSE(v.IsDataLinked());
  EXPECT_EQ(v.AsInteger(), 1);

  uint8_t* own = v.PData();
  int32_t next = 5;
  v.SetData(&next, 4, bftSignedInt32, true, false);  // same size: the buffer is reused
  EXPECT_EQ(v.PData(), own);
  EXPECT_EQ(v.AsInteger(), 5);
  v.SetAsInteger(6);  // same type in place
  EXPECT_EQ(v.PData(), own);

  auto* block = static_cast<uint8_t*>(DVEMemoryManager().GetMem(4));
  std::memcpy(block, &next, 4);
  TDVEVariant taken;
  taken.SetData(block, 4, bftSignedInt32, false, true);  // takes the caller's block
  EXPECT_FALSE(taken.IsDataLinked());
  EXPECT_EQ(taken.AsInteger(), 5);

  int32_t out = 0;
  EXPECT_TRUE(taken.CopyDataToAddress(&out, -1));
  EXPECT_EQ(out, 5);
  int16_t half = 0;
  EXPECT_TRUE(taken.CopyDataToAddress(&half, 2));
  EXPECT_EQ(half, 5);
  TDVEVariant none;
  EXPECT_FALSE(none.CopyDataToAddress(&out, -1));
}

TEST_F(Variant, SetDataSizeAndAdoptedBuffers) {
  TDVEVariant v(bftBytes);
  v.SetDataSize(3);
  EXPECT_FALSE(v.IsNull());
  std::memcpy(v.PData(), "abc", 3);
  v.SetDataSize(5);
  EXPECT_EQ(0, std::memcmp(v.PData(), "abc", 3));
  EXPECT_EQ(v.DataSize(), 5);
  v.SetDataSize(0);
  EXPECT_TRUE(v.IsNull());

  char outside[4] = "xyz";
  TDVEVariant linked;
  linked.SetData(outside, 4, bftBytes, false, false);
  linked.SetDataSize(2);  // gets a buffer of its own first
  EXPECT_FALSE(linked.IsDataLinked());
  EXPECT_NE(linked.PData(), reinterpret_cast<uint8_t*>(outside));
  EXPECT_EQ(std::string(outside), "xyz");

  TDVEVariant adopted(bftBytes);
  adopted.InternalSetBuffer(static_cast<uint8_t*>(DVEMemoryManager().AllocMem(6)), 6);
  EXPECT_EQ(adopted.DataSize(), 6);
  EXPECT_FALSE(adopted.IsNull());
  adopted.InternalSetBuffer(nullptr, 0);
  EXPECT_TRUE(adopted.IsNull());
  EXPECT_EQ(adopted.DataType(), bftBytes);
}

TEST_F(Variant, AssignLinksOrCopies) {
  TDVEVariant source;
  source.SetAsInteger(10);
  TDVEVariant link;
  link.Assign(&source, false, true);
  EXPECT_TRUE(link.IsDataLinked());
  EXPECT_EQ(link.PData(), source.PData());
  link.SetAsInteger(1);
  EXPECT_EQ(source.AsInteger(), 10);
  EXPECT_EQ(link.AsInteger(), 1);

  TDVEVariant copy;
  copy.Assign(&source, true, false);
  EXPECT_FALSE(copy.IsDataLinked());
  EXPECT_NE(copy.PData(), source.PData());
  EXPECT_EQ(copy.AsInteger(), 10);

  TDVEVariant nullSource(bftVarchar);
  copy.Assign(&nullSource, true, false);
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.DataType(), bftVarchar);

  EXPECT_DVE_ERROR(copy.Assign(nullptr, true, false), 12442, "Nil pointer occured - Native error: 12442");
}

TEST_F(Variant, AssignCutsTextToMaxStrLen) {
  TDVEVariant ansi(bftVarchar);
  ansi.SetAsString("abcdef");
  TDVEVariant a;
  a.SetMaxStrLen(3);
  a.Assign(&ansi, false, false);
  EXPECT_EQ(a.AsString(), "abc");
  EXPECT_EQ(a.DataSize(), 4);
  EXPECT_FALSE(a.IsDataLinked());  // a cut text is always its own

  TDVEVariant wide(bftWideVarchar);
  wide.SetAsWideString(u"abcdef");
  TDVEVariant w;
  w.SetMaxStrLen(3);
  w.Assign(&wide, true, false);
  EXPECT_EQ(w.AsWideString(), u"abc");
  EXPECT_EQ(w.DataSize(), 8);

  TDVEVariant shortText(bftVarchar);
  shortText.SetAsString("ab");
  a.Assign(&shortText, true, false);
  EXPECT_EQ(a.AsString(), "ab");
  // A source's limit cuts the copy of a target without one, and stays the
  // source's: the target's next text is whole.
  TDVEVariant limited;
  limited.SetMaxStrLen(2);
  limited.SetAsString("abcdef");
  TDVEVariant target;
  target.Assign(&limited, true, false);
  EXPECT_EQ(target.AsString(), "ab");
  EXPECT_EQ(target.MaxStrLen(), 0);
  target.Assign(&ansi, true, false);
  EXPECT_EQ(target.AsString(), "abcdef");
}

// Numbers, dates and texts of up to 16 bytes live in the value itself: a
// copy stays its own, grows into a block, and a large value never lives
// there (its block's size counts).
TEST_F(Variant, SmallValuesLiveInTheValueAndStayTheirOwn) {
  TDVEMemoryManager& mm = DVEMemoryManager();
  for (const int32_t chars : {1, 14, 15, 16, 17, 40}) {
    SCOPED_TRACE(chars);
    const std::string text(static_cast<size_t>(chars), 'k');
    TDVEVariant source(bftVarchar);
    source.SetAsString(text);
    const int64_t blocks = mm.GetMemCallCount() + mm.AllocMemCallCount();
    TDVEVariant assigned;
    assigned.Assign(&source, true, false);
    TDVEVariant set;
    set.SetData(source.PData(), source.DataSize(), bftVarchar, true, false);
    // A text and its zero: 16 bytes fit.
    EXPECT_EQ(mm.GetMemCallCount() + mm.AllocMemCallCount() - blocks, chars < 16 ? 0 : 2);
    source.SetAsString(std::string(static_cast<size_t>(chars), 'z'));
    EXPECT_EQ(assigned.AsString(), text);
    EXPECT_EQ(set.AsString(), text);
    EXPECT_FALSE(assigned.IsDataLinked());
    // Grown past the room, the leading bytes stay.
    assigned.SetDataSize(100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(assigned.PData()), static_cast<size_t>(chars)), text);
    set.Cast(bftWideVarchar);
    set.Cast(bftVarchar);
    EXPECT_EQ(set.AsString(), text);
    // A view of a small value reads it in place and leaves it whole.
    TDVEVariant view;
    view.Assign(&set, false, false);
    EXPECT_TRUE(view.IsDataLinked());
    EXPECT_EQ(view.PData(), set.PData());
    view.Clear(bftUnknown);
    EXPECT_EQ(set.AsString(), text);
  }
  TDVEVariant number;
  number.SetAsInt64(-5);
  TDVEVariant copy;
  const int64_t blocks = mm.GetMemCallCount() + mm.AllocMemCallCount();
  copy.Assign(&number, true, false);
  EXPECT_EQ(mm.GetMemCallCount() + mm.AllocMemCallCount(), blocks);
  number.SetAsInt64(9);
  EXPECT_EQ(copy.AsInt64(), -5);

  // A short text's room turned into a large value of the same size: the
  // large value gets a block, which a copy then takes whole.
  TDVEVariant small(bftVarchar);
  small.SetAsString("abcd");
  TDVEVariant shortCopy;
  shortCopy.Assign(&small, true, false);
  const uint8_t* room = shortCopy.PData();
  const uint8_t bytes[5] = {'w', 'x', 'y', 'z', 0};
  shortCopy.SetData(bytes, 5, bftBlob, true, false);
  EXPECT_NE(shortCopy.PData(), room);
  small.Assign(&shortCopy, true, false);
  TDVEVariant blobCopy;
  blobCopy.Assign(&small, true, false);
  EXPECT_GE(mm.GetMemoryBufferSize(small.PData()), 5);
  EXPECT_EQ(blobCopy.DataSize(), 5);
  EXPECT_EQ(std::memcmp(blobCopy.PData(), bytes, 5), 0);
}

TEST_F(Variant, ASmallValueIsWipedWhenEncryptionIsInUse) {
  const bool was = DVEIsEncryptionInUse();
  DVESetEncryptionInUse(true);
  TDVEVariant secret(bftVarchar);
  secret.SetAsString("pin 4711");
  TDVEVariant copy;
  copy.Assign(&secret, true, false);
  const uint8_t* room = copy.PData();
  copy.Clear(bftUnknown);
  DVESetEncryptionInUse(was);
  // The room belongs to the value, which is still alive.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(room[i], 0) << i;
}

TEST_F(Variant, AssignCopiesLargeValuesWholeBlock) {
  auto* block = static_cast<uint8_t*>(DVEMemoryManager().AllocMem(16));
  std::memcpy(block, "hello", 5);
  TDVEVariant blob;
  blob.SetData(block, 5, bftBlob, false, true);
  TDVEVariant copy;
  copy.Assign(&blob, true, false);
  EXPECT_EQ(copy.DataSize(), 5);
  EXPECT_EQ(DVEMemoryManager().GetMemoryBufferSize(copy.PData()), 16);
  EXPECT_EQ(copy.AsString(), "hello");
}

TEST_F(Variant, StrLen) {
  TDVEVariant v(bftVarchar);
  EXPECT_EQ(v.StrLen(), -1);
  v.SetAsString("abcd");
  EXPECT_EQ(v.StrLen(), 4);
  v.SetAsWideString(u"xyz");  // converted into the ANSI slot
  EXPECT_EQ(v.StrLen(), 3);
  TDVEVariant w(bftWideChar);
  w.SetAsWideString(u"xy");
  EXPECT_EQ(w.StrLen(), 2);
  TDVEVariant n(bftSignedInt32);
  n.SetAsInteger(4);
  EXPECT_EQ(n.StrLen(), -1);
  TDVEVariant clob(bftWideClob);
  clob.SetData(u"ab", 4, bftWideClob, true, false);
  EXPECT_EQ(clob.StrLen(), 4);  // bytes, for the large kinds
}

TEST_F(Variant, BinaryHash) {
  TDVEVariant nullInt(bftSignedInt32), nullText(bftVarchar);
  EXPECT_EQ(nullInt.GetBinaryHash(), 0x73B58EAFu);
  EXPECT_EQ(nullText.GetBinaryHash(), 0x73B58EAFu);
  TDVEVariant empty;
  empty.SetData("\0", 1, bftVarchar, true, false);
  EXPECT_EQ(empty.GetBinaryHash(), 0xDE3C6A08u);
  // Bytes after the first zero of a text do not count.
  TDVEVariant a, b;
  a.SetData("ab\0x", 4, bftVarchar, true, false);
  b.SetData("ab\0y", 4, bftVarchar, true, false);
  EXPECT_EQ(a.GetBinaryHash(), b.GetBinaryHash());
  // Short values add their bytes: 1 and 256 differ in more than the CRC.
  TDVEVariant one, other;
  one.SetAsInteger(1);
  other.SetAsInteger(2);
  EXPECT_NE(one.GetBinaryHash(), other.GetBinaryHash());
  EXPECT_EQ(one.GetBinaryHash(), DVECalcCRC32(0xDE3C6A08u, one.PData(), 4) + 1u);
  TDVEVariant sameAsOne(bftSignedInt32);
  sameAsOne.SetAsString("1");
  EXPECT_EQ(sameAsOne.GetBinaryHash(), one.GetBinaryHash());
}

TEST_F(Variant, EqualValuesHashAlike) {
  // Each pair compares equal in its own bytes: a true stored as 1 and as
  // FFFF, and the zeros of both signs.
  const uint16_t trueOne = 1;
  const float singleZero = -0.0f;
  const double doubleZero = -0.0;
  const uint8_t extendedZero[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  struct Case {
    TDVEBaseFieldType type;
    const void* bytes;
    int32_t size;
  };
  for (const Case& c : {Case{bftLogical, &trueOne, 2}, Case{bftSingle, &singleZero, 4}, Case{bftDouble, &doubleZero, 8},
                        Case{bftExtended, extendedZero, 10}}) {
    TDVEVariant odd, usual;
    odd.SetData(c.bytes, c.size, c.type, true, false);
    if (c.type == bftLogical) {
      usual.SetAsBoolean(true);
    } else {
      usual.Clear(c.type);
      usual.SetAsDouble(0.0);
    }
    ASSERT_EQ(odd.Compare(usual, {.TrueFalseNullLogic = true}), cmprEqual) << c.type;
    EXPECT_EQ(odd.GetBinaryHash(), usual.GetBinaryHash()) << c.type;
  }
  TDVEVariant falseValue, zero;
  falseValue.SetAsBoolean(false);
  zero.SetAsDouble(0.0);
  TDVEVariant trueValue, one;
  trueValue.SetAsBoolean(true);
  one.SetAsDouble(1.0);
  EXPECT_NE(falseValue.GetBinaryHash(), trueValue.GetBinaryHash());
  EXPECT_NE(zero.GetBinaryHash(), one.GetBinaryHash());
}

TEST_F(Variant, WideTextBecomesAnsiWhenItFits) {
  TDVEVariant v(bftWideVarchar);
  v.SetAsWideString(u"abc");
  v.ConvertWideStringToAnsiStringIfNotUnicode();
  EXPECT_EQ(v.DataType(), bftChar);
  EXPECT_EQ(v.AsString(), "abc");
  TDVEVariant u(bftWideVarchar);
  u.SetAsWideString(u"a\u0100");
  u.ConvertWideStringToAnsiStringIfNotUnicode();
  EXPECT_EQ(u.DataType(), bftWideVarchar);
  TDVEVariant n(bftWideChar);
  n.ConvertWideStringToAnsiStringIfNotUnicode();
  EXPECT_EQ(n.DataType(), bftChar);
  TDVEVariant clob;
  clob.SetData(u"\u00e9t\u00e9", 6, bftWideClob, true, false);
  clob.ConvertWideStringToAnsiStringIfNotUnicode();
  EXPECT_EQ(clob.DataType(), bftClob);
  EXPECT_EQ(clob.DataSize(), 3);
  EXPECT_EQ(clob.AsString(), "\xe9t\xe9");
}

// Wide texts whose characters all have a byte of the code page become
// exactly what the cast to single-byte text makes of them: the same type,
// size, bytes and errors, for texts of one character and of many, with
// characters at the edges of the ranges that keep their number, a zero
// character inside, a last byte left over, and no text at all.
TEST_F(Variant, WideTextBecomesTheAnsiTextTheCastMakes) {
  const std::vector<std::u16string> texts = {
      u"a",
      u"thirteen thousand five hundred seventy three",
      std::u16string(u"\u0001~\u007f\u00a0\u00ff"),
      u"\u00e9t\u00e9 \u00e0 No\u00ebl",
      u"a\u0080b",
      u"\u009f",
      u"\u20ac",
      std::u16string(u"ab\0cd", 5),
      std::u16string(u"\0ab", 3),
      u"",
  };
  for (const std::u16string& text : texts) {
    for (const bool oddByte : {false, true}) {
      for (const TDVEBaseFieldType type : {bftWideChar, bftWideVarchar}) {
        SCOPED_TRACE(::testing::Message() << platform::Utf16ToUtf8(text) << " odd " << oddByte << " type " << type);
        std::vector<uint8_t> bytes(text.size() * 2 + (oddByte ? 1 : 0), 0);
        if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size() * 2);
        if (oddByte) bytes.back() = 'z';
        TDVEVariant converted(type), cast(type);
        converted.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), type, true, false);
        cast.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), type, true, false);
        std::string convertedError, castError;
        try {
          converted.ConvertWideStringToAnsiStringIfNotUnicode();
        } catch (const std::exception& e) {
          convertedError = e.what();
        }
        // A wide character anywhere keeps the text wide.
        if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; })) {
          try {
            cast.Cast(bftChar);
          } catch (const std::exception& e) {
            castError = e.what();
          }
        }
        EXPECT_EQ(convertedError, castError);
        EXPECT_EQ(converted.DataType(), cast.DataType());
        EXPECT_EQ(converted.IsNull(), cast.IsNull());
        ASSERT_EQ(converted.DataSize(), cast.DataSize());
        if (converted.PData() != nullptr && cast.PData() != nullptr) {
          EXPECT_EQ(0, std::memcmp(converted.PData(), cast.PData(), static_cast<size_t>(cast.DataSize())));
        }
      }
    }
  }
}

TEST_F(Variant, SetDataTypeTurnsFailuresIntoNull) {
  TDVEVariant v(bftVarchar);
  v.SetAsString("12");
  v.SetDataType(bftSignedInt16);
  EXPECT_EQ(v.AsSmallint(), 12);
  TDVEVariant bad(bftVarchar);
  bad.SetAsString("x");
  bad.SetDataType(bftSignedInt16);
  EXPECT_TRUE(bad.IsNull());
  EXPECT_EQ(bad.DataType(), bftSignedInt16);
  TDVEVariant n(bftSignedInt8);
  n.SetDataType(bftClob);
  EXPECT_TRUE(n.IsBlob());
}

TEST_F(Variant, ClearWipesWhileEncrypting) {
  // The freed block cannot be inspected; the wipe must not touch a linked one.
  char outside[8] = "secret";
  TDVEVariant v;
  v.SetData(outside, 7, bftVarchar, false, false);
  DVESetEncryptionInUse(true);
  v.Clear(bftUnknown);
  TDVEVariant own(bftVarchar);
  own.SetAsString("secret");
  own.Clear(bftUnknown);
  DVESetEncryptionInUse(false);
  EXPECT_EQ(std::string(outside), "secret");
}

TEST(DataSize, BySizeTable) {
  struct Case {
    TDVEBaseFieldType type;
    int32_t length;
    int32_t size;
  };
  const Case cases[] = {
      {bftChar, 3, 4},       {bftVarchar, 0, 1},       {bftWideVarchar, 3, 8}, {bftWideChar, 0, 2},
      {bftSignedInt8, 0, 1}, {bftUnsignedInt16, 0, 2}, {bftLogical, 9, 2},     {bftDate, 0, 4},
      {bftTime, 0, 4},       {bftSingle, 0, 4},        {bftDateTime, 0, 8},    {bftClob, 100, 8},
      {bftCurrency, 0, 8},   {bftExtended, 0, 10},     {bftBytes, 7, 7},       {bftVarBytes, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DVEGetDataSize(c.type, c.length), c.size) << int(c.type);
  EXPECT_DVE_ERROR(DVEGetDataSize(bftBFile, 0), 30050, "Unknown DataType: 'Unknown' - Native error: 30050");
  EXPECT_DVE_ERROR(DVEGetDataSize(bftUnknown, 0), 30050);
}

TEST(DataSize, CopyValueToNewBuffer) {
  uint8_t* buffer = nullptr;
  int32_t size = -1;
  const std::string empty;
  DVECopyValueToNewBuffer(bftVarchar, &empty, buffer, size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  const std::u16string wide = u"ab";
  DVECopyValueToNewBuffer(bftWideVarchar, &wide, buffer, size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(0, std::memcmp(buffer, "a\0b\0\0\0", 6));
  DVEMemoryManager().FreeAndNilMem(buffer);
  const uint8_t ext[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  DVECopyValueToNewBuffer(bftExtended, ext, buffer, size);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(0, std::memcmp(buffer, ext, 10));
  DVEMemoryManager().FreeAndNilMem(buffer);
}

}  // namespace
}  // namespace dve
