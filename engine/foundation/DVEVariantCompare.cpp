#include "engine/foundation/DVEVariantCompare.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/foundation/DVEVariantHelpers.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Extended.h"

namespace dve {

namespace {

using variant_detail::NotNumeric;
using variant_detail::SqlName;

// Texts end at their first zero character or at the end of their bytes
// (the large kinds carry no terminator).
std::string AnsiText(const uint8_t* p, int32_t size) {
  if (p == nullptr || size <= 0) return {};
  const void* z = std::memchr(p, 0, static_cast<size_t>(size));
  return std::string(reinterpret_cast<const char*>(p), z ? static_cast<const uint8_t*>(z) - p : size);
}

std::u16string WideText(const uint8_t* p, int32_t size) {
  std::u16string out;
  if (p == nullptr) return out;
  for (int32_t i = 0; i + 1 < size; i += 2) {
    const auto u = static_cast<char16_t>(platform::GetU16(p + i));
    if (u == 0) break;
    out.push_back(u);
  }
  return out;
}

template <class T>
T Scalar(const uint8_t* p, int32_t size) {
  T v{};
  std::memcpy(&v, p, std::min(sizeof(T), static_cast<size_t>(std::max(size, 0))));
  return v;
}

template <class T>
TDVECompareResult Order(T a, T b) {
  if (a < b) return cmprLower;
  if (b < a) return cmprGreater;
  return cmprEqual;
}

TDVECompareResult FromSign(int s) {
  return s < 0 ? cmprLower : (s > 0 ? cmprGreater : cmprEqual);
}

// partialLength < 0: whole texts.
TDVECompareResult CompareTexts(bool wide, const uint8_t* l, int32_t lSize, const uint8_t* r, int32_t rSize,
                               bool caseInsensitive, int32_t partialLength) {
  if (wide) {
    std::u16string a = WideText(l, lSize), b = WideText(r, rSize);
    if (partialLength >= 0) {
      if (a.size() > static_cast<size_t>(partialLength)) a.resize(static_cast<size_t>(partialLength));
      if (b.size() > static_cast<size_t>(partialLength)) b.resize(static_cast<size_t>(partialLength));
    }
    return FromSign(DVECompareWideText(a, b, caseInsensitive));
  }
  std::string a = AnsiText(l, lSize), b = AnsiText(r, rSize);
  if (partialLength >= 0) {
    if (a.size() > static_cast<size_t>(partialLength)) a.resize(static_cast<size_t>(partialLength));
    if (b.size() > static_cast<size_t>(partialLength)) b.resize(static_cast<size_t>(partialLength));
  }
  return FromSign(DVECompareAnsiText(a, b, caseInsensitive));
}

// An integer of its type's own size (as every column's and constant's is),
// as a 64-bit integer. Any two integer types meet in a common type that
// holds both values exactly, so their order is the order of these.
inline bool IntegerValue(const TDVEVariant& v, int64_t& n) {
  const uint8_t* p = v.PData();
  if (p == nullptr) return false;
  const auto read = [&]<class T>(T) {
    if (v.DataSize() != static_cast<int32_t>(sizeof(T))) return false;
    T x;
    std::memcpy(&x, p, sizeof x);
    n = x;
    return true;
  };
  switch (v.DataType()) {
    case bftSignedInt8:
      return read(int8_t{});
    case bftSignedInt16:
      return read(int16_t{});
    case bftSignedInt32:
      return read(int32_t{});
    case bftSignedInt64:
      return read(int64_t{});
    case bftUnsignedInt8:
      return read(uint8_t{});
    case bftUnsignedInt16:
      return read(uint16_t{});
    case bftUnsignedInt32:
      return read(uint32_t{});
    default:
      return false;
  }
}

TDVECompareResult NullAnswer(bool leftNull, bool rightNull) {
  if (leftNull && rightNull) return cmprBothNull;
  return leftNull ? cmprLeftNull : cmprRightNull;
}

// One operand of a comparison in the common type: its own bytes, or a
// converted copy released with the operand.
class Operand {
 public:
  Operand(const TDVEVariant& v, TDVEBaseFieldType common) {
    if (v.DataType() == common || DVEIsSameStringKind(v.DataType(), common)) {
      LData = v.PData();
      FSize = v.DataSize();
    } else if (!WidenInteger(v, common)) {
      FOwned = TDVEMemoryBlock::Adopt(DVEConvertValue(v.PData(), v.DataSize(), v.DataType(), common, FSize));
      LData = FOwned.data();
    }
  }
  const uint8_t* data() const { return LData; }
  int32_t size() const { return FSize; }

 private:
  // An integer brought to a 64-bit integer or a double, as the conversion
  // does it, without a block of its own: every row of a scan compares so.
  bool WidenInteger(const TDVEVariant& v, TDVEBaseFieldType common) {
    if ((common != bftSignedInt64 && common != bftDouble) || v.PData() == nullptr) return false;
    int64_t n;
    switch (v.DataType()) {
      case bftSignedInt8:
        n = Read<int8_t>(v);
        break;
      case bftSignedInt16:
        n = Read<int16_t>(v);
        break;
      case bftSignedInt32:
        n = Read<int32_t>(v);
        break;
      case bftSignedInt64:
        n = Read<int64_t>(v);
        break;
      case bftUnsignedInt8:
        n = Read<uint8_t>(v);
        break;
      case bftUnsignedInt16:
        n = Read<uint16_t>(v);
        break;
      case bftUnsignedInt32:
        n = Read<uint32_t>(v);
        break;
      default:
        return false;
    }
    if (common == bftSignedInt64) {
      std::memcpy(FInline, &n, sizeof n);
    } else {
      const auto x = static_cast<double>(static_cast<long double>(n));
      std::memcpy(FInline, &x, sizeof x);
    }
    LData = FInline;
    FSize = 8;
    return true;
  }
  // The conversion's reading: a size below the type's reads that many bytes.
  template <class T>
  static T Read(const TDVEVariant& v) {
    T x{};
    const size_t n = v.DataSize() < 0 ? sizeof(T) : std::min(sizeof(T), static_cast<size_t>(v.DataSize()));
    std::memcpy(&x, v.PData(), n);
    return x;
  }

  uint8_t FInline[8] = {};
  TDVEMemoryBlock FOwned;
  const uint8_t* LData = nullptr;
  int32_t FSize = 0;
};

}  // namespace

// ---- Comparison ---------------------------------------------------------------

TDVECompareResult TDVEVariant::Compare(const TDVEVariant& value, TDVECompareOptions options) const {
  const auto [trueFalseNullLogic, caseInsensitive, partialKey] = options;
  // Every row of a scan compares a column with a constant so: no copy into
  // the common type. (An integer is never a BLOB, and a value is NULL only
  // without data or with its flag.)
  if (int64_t a, b; FIsNull == 0 && value.FIsNull == 0 && IntegerValue(*this, a) && IntegerValue(value, b))
    return Order(a, b);
  const auto fold = [&](TDVECompareResult r) { return trueFalseNullLogic ? r : DVEFoldNullCompareResult(r); };
  const auto plainText = [](TDVEBaseFieldType t) { return IsStringBaseFieldType(t) && !IsBLOBBaseFieldType(t); };
  if (!value.IsNull() && FIsNull == 0 && value.IsBlob() && plainText(FDataType))
    return fold(value.CompareMemoAndAnsiString(true, *this, options));
  if (!IsNull() && value.FIsNull == 0 && FIsBLOB && plainText(value.DataType()))
    return fold(CompareMemoAndAnsiString(false, value, options));
  if (IsNull() || value.IsNull()) return fold(NullAnswer(IsNull(), value.IsNull()));

  TDVEBaseFieldType common = FDataType;
  if (FDataType != value.DataType()) {
    common = GetCommonBaseFieldType(FDataType, value.DataType());
    if (common == bftUnknown)
      throw EDVEException(30044, u"Cannot compare Incompatible DataTypes: '%s' and '%s'",
                          {SqlName(FDataType), SqlName(value.DataType())});
  }
  const Operand left(*this, common), right(value, common);
  if (left.data() == nullptr || right.data() == nullptr) throw EDVEException(30140, u"Value is Null");
  const uint8_t* l = left.data();
  const uint8_t* r = right.data();
  switch (common) {
    case bftChar:
    case bftVarchar:
    case bftClob:
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob: {
      const bool wide = IsWideStringBaseFieldType(common);
      int32_t n = -1;
      if (partialKey) {
        // The key's length in characters: the right text as it is compared.
        n = wide ? static_cast<int32_t>(WideText(r, right.size()).size())
                 : static_cast<int32_t>(AnsiText(r, right.size()).size());
      }
      return CompareTexts(wide, l, left.size(), r, right.size(), caseInsensitive, n);
    }
    case bftSignedInt8:
      return Order(Scalar<int8_t>(l, left.size()), Scalar<int8_t>(r, right.size()));
    case bftSignedInt16:
      return Order(Scalar<int16_t>(l, left.size()), Scalar<int16_t>(r, right.size()));
    case bftSignedInt32:
    case bftDate:
    case bftTime:
      return Order(Scalar<int32_t>(l, left.size()), Scalar<int32_t>(r, right.size()));
    case bftSignedInt64:
      return Order(Scalar<int64_t>(l, left.size()), Scalar<int64_t>(r, right.size()));
    case bftUnsignedInt8:
      return Order(Scalar<uint8_t>(l, left.size()), Scalar<uint8_t>(r, right.size()));
    case bftUnsignedInt16:
      return Order(Scalar<uint16_t>(l, left.size()), Scalar<uint16_t>(r, right.size()));
    case bftUnsignedInt32:
      return Order(Scalar<uint32_t>(l, left.size()), Scalar<uint32_t>(r, right.size()));
    case bftSingle:
      return Order(Scalar<float>(l, left.size()), Scalar<float>(r, right.size()));
    case bftDouble:
    case bftCurrency:
      return Order(Scalar<double>(l, left.size()), Scalar<double>(r, right.size()));
    case bftExtended: {
      uint8_t a[platform::kExtendedSize] = {}, b[platform::kExtendedSize] = {};
      std::memcpy(a, l, std::min<size_t>(sizeof a, static_cast<size_t>(std::max(left.size(), 0))));
      std::memcpy(b, r, std::min<size_t>(sizeof b, static_cast<size_t>(std::max(right.size(), 0))));
      return Order(platform::ExtendedFromBytes(a), platform::ExtendedFromBytes(b));
    }
    case bftDateTime: {
      const auto a = Scalar<TDVEDateTime>(l, left.size());
      const auto b = Scalar<TDVEDateTime>(r, right.size());
      if (a.Date != b.Date) return Order(a.Date, b.Date);
      return Order(a.Time, b.Time);
    }
    case bftLogical:
      return Order(Scalar<uint16_t>(l, left.size()) != 0, Scalar<uint16_t>(r, right.size()) != 0);
    default:
      throw EDVEException(30047, u"Unknown DataType: '%s'", {SqlName(common)});
  }
}

TDVECompareResult TDVEVariant::CompareMemoAndAnsiString(bool reverseResult, const TDVEVariant& str,
                                                        TDVECompareOptions options) const {
  const bool caseInsensitive = options.CaseInsensitive;
  const bool partialKey = options.PartialKey;
  if (!IsStringBaseFieldType(str.DataType()))
    throw EDVEException(
        30044, u"Cannot compare Incompatible DataTypes: '%s' and '%s'",
        {SqlName(reverseResult ? str.DataType() : FDataType), SqlName(reverseResult ? FDataType : str.DataType())});
  const bool leftNull = reverseResult ? str.IsNull() : IsNull();
  const bool rightNull = reverseResult ? IsNull() : str.IsNull();
  if (leftNull || rightNull) return NullAnswer(leftNull, rightNull);
  const bool wide = IsWideStringBaseFieldType(str.DataType());
  // The large value's bytes are read in the width of the text it meets.
  const int32_t n = partialKey ? str.StrLen() : -1;
  const uint8_t* memo = FPData;
  const int32_t memoSize = std::max(FDataSize, 0);
  const uint8_t* text = str.PData();
  const int32_t textSize = str.DataSize();
  if (reverseResult) return CompareTexts(wide, text, textSize, memo, memoSize, caseInsensitive, n);
  return CompareTexts(wide, memo, memoSize, text, textSize, caseInsensitive, n);
}

// ---- Arithmetic -----------------------------------------------------------------

namespace {

enum class ArithOp { Add, Sub, Mul, Div };

const char16_t* OpName(ArithOp op) {
  switch (op) {
    case ArithOp::Add:
      return u"+";
    case ArithOp::Sub:
      return u"-";
    case ArithOp::Mul:
      return u"*";
    default:
      return u"/";
  }
}

int32_t OpCode(ArithOp op) {
  switch (op) {
    case ArithOp::Add:
      return 30124;
    case ArithOp::Sub:
      return 30125;
    case ArithOp::Mul:
      return 30126;
    default:
      return 30127;
  }
}

int64_t ReadInt(const TDVEVariant& v, TDVEBaseFieldType t) {
  switch (t) {
    case bftSignedInt8:
      return v.AsShortint();
    case bftSignedInt16:
      return v.AsSmallint();
    case bftSignedInt32:
      return v.AsInteger();
    case bftSignedInt64:
      return v.AsInt64();
    case bftUnsignedInt8:
      return v.AsByte();
    case bftUnsignedInt16:
      return v.AsWord();
    default:
      return v.AsCardinal();
  }
}

// 8- and 16-bit results must lie in the type's range; 32- and 64-bit ones
// wrap (x holds the exact result of a 64-bit wrapping operation).
void WriteInt(TDVEVariant& v, TDVEBaseFieldType t, int64_t x) {
  switch (t) {
    case bftSignedInt8:
      return v.SetAsShortint(platform::RangeChecked<int8_t>(x));
    case bftSignedInt16:
      return v.SetAsSmallint(platform::RangeChecked<int16_t>(x));
    case bftUnsignedInt8:
      return v.SetAsByte(platform::RangeChecked<uint8_t>(x));
    case bftUnsignedInt16:
      return v.SetAsWord(platform::RangeChecked<uint16_t>(x));
    case bftSignedInt32:
      return v.SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(x)));
    case bftUnsignedInt32:
      return v.SetAsCardinal(static_cast<uint32_t>(x));
    default:
      return v.SetAsInt64(x);
  }
}

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int32_t Wrap32(int64_t x) {
  return static_cast<int32_t>(static_cast<uint32_t>(x));
}

int64_t IntOp(ArithOp op, TDVEBaseFieldType t, int64_t a, int64_t b) {
  switch (op) {
    case ArithOp::Add:
      return WrapAdd(a, b);
    case ArithOp::Sub:
      return WrapSub(a, b);
    case ArithOp::Mul:
      return WrapMul(a, b);
    default:
      // Truncating division in the operands' own width.
      if (t == bftSignedInt32) return platform::CheckedDiv(static_cast<int32_t>(a), static_cast<int32_t>(b));
      return platform::CheckedDiv(a, b);
  }
}

long double FloatOp(ArithOp op, long double a, long double b) {
  switch (op) {
    case ArithOp::Add:
      return a + b;
    case ArithOp::Sub:
      return a - b;
    case ArithOp::Mul:
      return a * b;
    default:
      if (b == 0) {
        if (a == 0 || std::isnan(a)) throw platform::EInvalidOp();
        throw platform::EZeroDivide();
      }
      return a / b;
  }
}

// A finite result beyond the type overflows, as the floating-point unit
// reports it.
long double CheckFloat(long double x, long double a, long double b, long double max) {
  if (std::isfinite(a) && std::isfinite(b) && (!std::isfinite(x) || std::fabs(x) > max)) {
    if (std::isnan(x)) throw platform::EInvalidOp();
    throw platform::EOverflow();
  }
  return x;
}

int32_t DayOp(ArithOp op, int32_t a, int32_t b) {
  if (op == ArithOp::Div) return platform::CheckedDiv(a, b);
  return Wrap32(IntOp(op, bftSignedInt64, a, b));
}

void Arith(TDVEVariant& left, const TDVEVariant& right, ArithOp op) {
  TDVEBaseFieldType common = left.DataType();
  if (left.DataType() != right.DataType()) common = GetCommonBaseFieldType(left.DataType(), right.DataType());
  if (common == bftUnknown || IsStringBaseFieldType(common) || common == bftBlob || common >= bftBytes)
    NotNumeric(OpCode(op), OpName(op));
  left.Cast(common);
  switch (common) {
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
      return WriteInt(left, common, IntOp(op, common, ReadInt(left, common), ReadInt(right, common)));
    case bftSingle: {
      const long double a = left.AsSingle(), b = right.AsSingle();
      return left.SetAsSingle(static_cast<float>(CheckFloat(FloatOp(op, a, b), a, b, FLT_MAX)));
    }
    case bftDouble: {
      const long double a = left.AsDouble(), b = right.AsDouble();
      return left.SetAsDouble(static_cast<double>(CheckFloat(FloatOp(op, a, b), a, b, DBL_MAX)));
    }
    case bftCurrency: {
      const long double a = left.AsCurrency(), b = right.AsCurrency();
      return left.SetAsCurrency(static_cast<double>(CheckFloat(FloatOp(op, a, b), a, b, DBL_MAX)));
    }
    case bftExtended: {
      const long double a = left.AsExtended(), b = right.AsExtended();
      return left.SetAsExtended(CheckFloat(FloatOp(op, a, b), a, b, LDBL_MAX));
    }
    case bftDate:
      return left.SetAsDVEDate(DayOp(op, left.AsDVEDate(), right.AsDVEDate()));
    case bftTime:
      return left.SetAsDVETime(DayOp(op, left.AsDVETime(), right.AsDVETime()));
    case bftDateTime: {
      const TDVEDateTime a = left.AsDVEDateTime(), b = right.AsDVEDateTime();
      TDVEDateTime r{DayOp(op, a.Date, b.Date), DayOp(op, a.Time, b.Time)};
      // Only a time past the day's last millisecond carries into the date.
      if (r.Time > kDVEMSecsPerDay - 1) {
        r.Date = Wrap32(static_cast<int64_t>(r.Date) + r.Time / kDVEMSecsPerDay);
        r.Time %= kDVEMSecsPerDay;
      }
      return left.SetAsDVEDateTime(r);
    }
    case bftLogical:
      return left.SetAsBoolean(left.AsBoolean() || right.AsBoolean());
    default:
      NotNumeric(OpCode(op), OpName(op));
  }
}

}  // namespace

void TDVEVariant::Add(const TDVEVariant& value) {
  if (IsStringBaseFieldType(FDataType) || IsStringBaseFieldType(value.DataType())) {
    // A NULL text reads as the empty text: it does not make the sum NULL.
    if (IsWideStringBaseFieldType(FDataType) || IsWideStringBaseFieldType(value.DataType())) {
      SetAsWideString(AsWideString() + value.AsWideString());
    } else {
      SetAsString(AsString() + value.AsString());
    }
    return;
  }
  if (value.IsNull()) {
    SetNull(FDataType);
    return;
  }
  if (IsNull()) {
    Assign(&value, true, true);
    return;
  }
  Arith(*this, value, ArithOp::Add);
}

void TDVEVariant::Sub(const TDVEVariant& value) {
  if (value.IsNull()) return SetNull(FDataType);
  if (IsNull()) return;
  Arith(*this, value, ArithOp::Sub);
}

void TDVEVariant::Mul(const TDVEVariant& value) {
  if (value.IsNull()) return SetNull(FDataType);
  if (IsNull()) return;
  Arith(*this, value, ArithOp::Mul);
}

void TDVEVariant::Division(const TDVEVariant& value) {
  if (value.IsNull()) return SetNull(FDataType);
  if (IsNull()) return;
  DVEGuarded(30128, u"Division error: %s", [&] { Arith(*this, value, ArithOp::Div); });
}

void TDVEVariant::InvertValue() {
  if (IsNull()) return;
  switch (FDataType) {
    case bftSignedInt8:
      return SetAsShortint(platform::RangeChecked<int8_t>(-static_cast<int32_t>(AsShortint())));
    case bftSignedInt16:
      return SetAsSmallint(platform::RangeChecked<int16_t>(-static_cast<int32_t>(AsSmallint())));
    case bftSignedInt32:
      return SetAsInteger(platform::CheckedSub<int32_t>(0, AsInteger()));
    case bftSignedInt64:
      return SetAsInt64(platform::CheckedSub<int64_t>(0, AsInt64()));
    // Negated in the signed type of the same width, then converted back by
    // the typed-slot rule: 5 becomes 251.
    case bftUnsignedInt8:
      return SetAsShortint(platform::RangeChecked<int8_t>(-static_cast<int32_t>(AsByte())));
    case bftUnsignedInt16:
      return SetAsSmallint(platform::RangeChecked<int16_t>(-static_cast<int32_t>(AsWord())));
    case bftUnsignedInt32:
      return SetAsInteger(platform::RangeChecked<int32_t>(-static_cast<int64_t>(AsCardinal())));
    case bftSingle:
      return SetAsSingle(-AsSingle());
    case bftDouble:
      return SetAsDouble(-AsDouble());
    case bftExtended:
      return SetAsExtended(-AsExtended());
    case bftCurrency:
      return SetAsCurrency(-AsCurrency());
    case bftDate:
      return SetAsDVEDate(platform::CheckedSub<int32_t>(0, AsDVEDate()));
    case bftTime:
      return SetAsDVETime(platform::CheckedSub<int32_t>(kDVEMSecsPerDay, AsDVETime()));
    case bftDateTime: {
      const TDVEDateTime v = AsDVEDateTime();
      return SetAsDVEDateTime({platform::CheckedSub<int32_t>(0, v.Date), platform::CheckedSub<int32_t>(0, v.Time)});
    }
    case bftLogical:
      return SetAsBoolean(!AsBoolean());
    default:
      throw EDVEException(30123, u"Cannot invert value with not numeric type '%s'", {SqlName(FDataType)});
  }
}

// ---- Bit and logical operations ---------------------------------------------------

namespace {

enum class BitOp { And, Or, Xor, Shl, Shr };

int32_t BitCode(BitOp op) {
  switch (op) {
    case BitOp::And:
      return 11645;
    case BitOp::Or:
      return 11646;
    case BitOp::Xor:
      return 11650;
    case BitOp::Shl:
      return 11648;
    default:
      return 11649;
  }
}

// The 32-bit pattern of a narrower value: sign-extended for the signed types.
int64_t Shift(TDVEBaseFieldType t, int64_t value, int64_t count, bool left) {
  if (t == bftSignedInt64) {
    const unsigned c = static_cast<unsigned>(static_cast<uint64_t>(count) & 127u);
    if (c >= 64) return 0;
    const auto u = static_cast<uint64_t>(value);
    return static_cast<int64_t>(left ? u << c : u >> c);
  }
  const unsigned c = static_cast<unsigned>(static_cast<uint64_t>(count) & 31u);
  const auto pattern = static_cast<uint32_t>(value);
  const uint32_t shifted = left ? pattern << c : pattern >> c;
  // The unsigned 32-bit type keeps the pattern; the others read it signed
  // (a logical right shift of a negative number gives a large positive one).
  if (t == bftUnsignedInt32) return shifted;
  return static_cast<int32_t>(shifted);
}

void BitBinary(TDVEVariant& left, const TDVEVariant& right, BitOp op) {
  if (right.IsNull()) return left.Clear(left.DataType());
  if (left.IsNull()) return;
  TDVEBaseFieldType common = left.DataType();
  if (left.DataType() != right.DataType()) common = GetCommonBaseFieldType(left.DataType(), right.DataType());
  const bool integer = IsIntegerBaseFieldType(common);
  const bool logical = common == bftLogical && op != BitOp::Shl && op != BitOp::Shr;
  if (!integer && !logical) NotNumeric(BitCode(op), u"*");
  left.Cast(common);
  if (logical) {
    const bool a = left.AsBoolean(), b = right.AsBoolean();
    return left.SetAsBoolean(op == BitOp::And ? (a && b) : op == BitOp::Or ? (a || b) : (a != b));
  }
  const int64_t a = ReadInt(left, common), b = ReadInt(right, common);
  int64_t r;
  switch (op) {
    case BitOp::And:
      r = a & b;
      break;
    case BitOp::Or:
      r = a | b;
      break;
    case BitOp::Xor:
      r = a ^ b;
      break;
    case BitOp::Shl:
      r = Shift(common, a, b, true);
      break;
    default:
      r = Shift(common, a, b, false);
      break;
  }
  WriteInt(left, common, r);
}

}  // namespace

void TDVEVariant::AndData(const TDVEVariant& value) {
  BitBinary(*this, value, BitOp::And);
}
void TDVEVariant::OrData(const TDVEVariant& value) {
  BitBinary(*this, value, BitOp::Or);
}
void TDVEVariant::XorData(const TDVEVariant& value) {
  BitBinary(*this, value, BitOp::Xor);
}
void TDVEVariant::ShlData(const TDVEVariant& value) {
  BitBinary(*this, value, BitOp::Shl);
}
void TDVEVariant::ShrData(const TDVEVariant& value) {
  BitBinary(*this, value, BitOp::Shr);
}

void TDVEVariant::NotData() {
  if (IsNull()) return;
  if (FDataType == bftLogical) return SetAsBoolean(!AsBoolean());
  if (!IsIntegerBaseFieldType(FDataType)) NotNumeric(11647, u"*");
  switch (FDataType) {
    case bftSignedInt8:
      return SetAsShortint(static_cast<int8_t>(~AsShortint()));
    case bftSignedInt16:
      return SetAsSmallint(static_cast<int16_t>(~AsSmallint()));
    case bftSignedInt32:
      return SetAsInteger(~AsInteger());
    case bftSignedInt64:
      return SetAsInt64(~AsInt64());
    case bftUnsignedInt8:
      return SetAsByte(static_cast<uint8_t>(~AsByte()));
    case bftUnsignedInt16:
      return SetAsWord(static_cast<uint16_t>(~AsWord()));
    default:
      return SetAsCardinal(~AsCardinal());
  }
}

}  // namespace dve
