#include "platform/rtl/Variant.h"

#include <cmath>

#include "platform/rtl/Encoding.h"

namespace platform {

Variant Variant::Null() {
  Variant v;
  v.FType = varNull;
  return v;
}

Variant Variant::Currency(double amount) {
  Variant v;
  v.FType = varCurrency;
  v.FInt = static_cast<int64_t>(std::nearbyint(amount * 10000.0));
  return v;
}

Variant Variant::Date(double dateTime) {
  Variant v;
  v.FType = varDate;
  v.FFloat = dateTime;
  return v;
}

Variant Variant::OleStr(std::u16string s) {
  Variant v;
  v.FType = varOleStr;
  v.FWide = std::move(s);
  return v;
}

Variant Variant::AnsiString(std::string s) {
  Variant v;
  v.FType = varString;
  v.FAnsi = std::move(s);
  return v;
}

Variant Variant::WithText(uint16_t varType, std::u16string text) {
  Variant v;
  v.FType = varType;
  v.FWide = std::move(text);
  return v;
}

Variant Variant::ByteArray(std::vector<uint8_t> bytes, int32_t lowBound) {
  Variant v;
  v.FType = varArray | varByte;
  v.FBytes = std::move(bytes);
  v.FLowBound = lowBound;
  return v;
}

Variant Variant::VariantArray(std::vector<Variant> items, int32_t lowBound) {
  Variant v;
  v.FType = varArray | varVariant;
  v.FItems = std::move(items);
  v.FLowBound = lowBound;
  return v;
}

std::u16string Variant::Text() const {
  if (FType == varString) return AnsiToWide(FAnsi);
  return FWide;
}

int32_t Variant::HighBound() const {
  const size_t n = (FType & varTypeMask) == varByte ? FBytes.size() : FItems.size();
  return FLowBound + static_cast<int32_t>(n) - 1;
}

}  // namespace platform
