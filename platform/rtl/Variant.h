// The platform's OLE-style variant, as far as the data-access layer and the
// engine's typed values exchange it: the type code (the library's varXxx
// numbers), the scalar kinds, texts, and one-dimensional arrays of bytes or
// of variants with their low bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varStrArg = 0x0048,
  varString = 0x0100,  // ANSI string
  varAny = 0x0101,
  varUString = 0x0102,  // Unicode string
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000,
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(int16_t v) : FType(varSmallint), FInt(v) {}
  Variant(int32_t v) : FType(varInteger), FInt(v) {}
  Variant(int64_t v) : FType(varInt64), FInt(v) {}
  Variant(int8_t v) : FType(varShortInt), FInt(v) {}
  Variant(uint8_t v) : FType(varByte), FInt(v) {}
  Variant(uint16_t v) : FType(varWord), FInt(v) {}
  Variant(uint32_t v) : FType(varLongWord), FInt(v) {}
  Variant(uint64_t v) : FType(varUInt64), FInt(static_cast<int64_t>(v)) {}
  Variant(float v) : FType(varSingle), FFloat(v) {}
  Variant(double v) : FType(varDouble), FFloat(v) {}
  Variant(bool v) : FType(varBoolean), FInt(v ? -1 : 0) {}
  // A Unicode string (varUString).
  Variant(std::u16string v) : FType(varUString), FWide(std::move(v)) {}
  Variant(const char16_t* v) : Variant(std::u16string(v)) {}

  static Variant Null();
  // The amount is kept as the library does, scaled by 10000.
  static Variant Currency(double amount);
  static Variant Date(double dateTime);
  static Variant OleStr(std::u16string v);
  // varString: Windows-1252 bytes.
  static Variant AnsiString(std::string v);
  // Any other type code with a text (string arguments, custom types).
  static Variant WithText(uint16_t varType, std::u16string text);
  // varArray | varByte, indexed lowBound ..
  static Variant ByteArray(std::vector<uint8_t> bytes, int32_t lowBound = 0);
  // varArray | varVariant, indexed lowBound ..
  static Variant VariantArray(std::vector<Variant> items, int32_t lowBound = 0);

  uint16_t VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsArray() const { return (FType & varArray) != 0; }

  // The raw content for the type code.
  int64_t IntValue() const { return FInt; }
  double FloatValue() const { return FFloat; }
  double CurrencyValue() const { return static_cast<double>(FInt) / 10000.0; }
  bool BoolValue() const { return FInt != 0; }
  const std::u16string& WideValue() const { return FWide; }
  const std::string& AnsiValue() const { return FAnsi; }
  // The variant's text for the text kinds (ANSI ones converted).
  std::u16string Text() const;
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  const std::vector<Variant>& Items() const { return FItems; }
  int32_t LowBound() const { return FLowBound; }
  int32_t HighBound() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  uint16_t FType = varEmpty;
  int64_t FInt = 0;
  double FFloat = 0;
  std::u16string FWide;
  std::string FAnsi;
  std::vector<uint8_t> FBytes;
  std::vector<Variant> FItems;
  int32_t FLowBound = 0;
};

}  // namespace platform
