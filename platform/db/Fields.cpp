#include "platform/db/Fields.h"

#include <cmath>
#include <cstring>

#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/db/VariantConvert.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace platform {
namespace {

const TFormatSettings& DefaultSettings() {
  static const TFormatSettings settings;
  return settings;
}

bool StartsWithBlind(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  return UpperCaseWide(text.substr(0, prefix.size())) == UpperCaseWide(prefix);
}

std::u16string BytesAsChars(const std::vector<uint8_t>& bytes) {
  std::u16string s;
  s.reserve(bytes.size());
  for (uint8_t b : bytes) s += static_cast<char16_t>(b);
  return s;
}

std::vector<uint8_t> CharsAsBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0xFF) DatabaseErrorFmt(dbtext::kInvalidVarBytes, {std::u16string(text)});
    bytes.push_back(static_cast<uint8_t>(c));
  }
  return bytes;
}

}  // namespace

int32_t FieldDataSize(TFieldType dataType, int32_t size) {
  switch (dataType) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return size + 1;
    case ftWideString:
    case ftFixedWideChar:
      return (size + 1) * 2;
    case ftShortint:
    case ftByte:
      return 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftLongWord:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftSingle:
    case ftExtended:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return 8;
    case ftTimeStamp:
      return static_cast<int32_t>(sizeof(TSQLTimeStamp));
    case ftBytes:
      return size;
    case ftVarBytes:
      return size + 2;
    default:
      return 0;
  }
}

bool IsBlobType(TFieldType t) {
  switch (t) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

TField* CreateFieldForType(TFieldType t, TComponent* owner) {
  switch (t) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return new TStringField(owner, t);
    case ftWideString:
    case ftFixedWideChar:
      return new TWideStringField(owner, t);
    case ftSmallint:
      return new TSmallintField(owner);
    case ftWord:
      return new TWordField(owner);
    case ftAutoInc:
      return new TAutoIncField(owner);
    case ftInteger:
    case ftShortint:
    case ftByte:
    case ftLongWord:
      return new TIntegerField(owner, t);
    case ftLargeint:
      return new TLargeintField(owner);
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
    case ftSingle:
    case ftExtended:
      return new TFloatField(owner, t);
    case ftCurrency:
      return new TCurrencyField(owner);
    case ftBoolean:
      return new TBooleanField(owner);
    case ftDate:
      return new TDateField(owner);
    case ftTime:
      return new TTimeField(owner);
    case ftDateTime:
      return new TDateTimeField(owner);
    case ftTimeStamp:
      return new TSQLTimeStampField(owner);
    case ftBytes:
      return new TBytesField(owner);
    case ftVarBytes:
      return new TVarBytesField(owner);
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return new TMemoField(owner, t);
    case ftWideMemo:
      return new TWideMemoField(owner);
    case ftGraphic:
      return new TGraphicField(owner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return new TBlobField(owner, t);
    default:
      return nullptr;
  }
}

// ---- TField ----------------------------------------------------------------

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::TField(TComponent* owner, TFieldType dataType, int32_t size)
    : TComponent(owner), FDataType(dataType), FSize(size) {}

TField::~TField() {
  if (LDataSet != nullptr) LDataSet->Fields().Remove(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == LDataSet) return;
  if (dataSet != nullptr) {
    dataSet->CheckInactive();
    if (!FFieldName.empty() && dataSet->FindField(FFieldName) != nullptr) {
      DatabaseErrorFmt(dbtext::kDuplicateFieldName, {FFieldName}, dataSet);
    }
  }
  if (LDataSet != nullptr) {
    LDataSet->CheckInactive();
    LDataSet->Fields().Remove(this);
  }
  LDataSet = dataSet;
  if (LDataSet != nullptr) LDataSet->Fields().Add(this);
}

void TField::SetFieldName(const std::u16string& name) {
  if (LDataSet != nullptr && !SameFieldName(name, FFieldName)) {
    const TField* other = LDataSet->FindField(name);
    if (other != nullptr && other != this) DatabaseErrorFmt(dbtext::kDuplicateFieldName, {name}, LDataSet);
  }
  FFieldName = name;
  if (LDataSet != nullptr) LDataSet->Fields().NameChanged();
}

int32_t TField::Index() const {
  return LDataSet != nullptr ? LDataSet->Fields().IndexOf(this) : -1;
}

const TFormatSettings& TField::Settings() const {
  return LDataSet != nullptr ? LDataSet->FormatSettings() : DefaultSettings();
}

void TField::AccessError(std::u16string_view asWhat) const {
  DatabaseErrorFmt(dbtext::kFieldAccess, {DisplayName(), asWhat}, this);
}

bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (LDataSet == nullptr) DatabaseErrorFmt(dbtext::kFieldNoDataSet, {DisplayName()}, this);
  return LDataSet->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::CheckWritable() const {
  if (LDataSet == nullptr) DatabaseErrorFmt(dbtext::kFieldNoDataSet, {DisplayName()}, this);
  if (!FReadOnly) return;
  switch (LDataSet->State()) {
    case dsSetKey:
    case dsFilter:
    case dsCalcFields:
    case dsInternalCalc:
    case dsNewValue:
      return;
    default:
      DatabaseErrorFmt(dbtext::kFieldReadOnly, {DisplayName()}, this);
  }
}

void TField::SetData(const void* buffer, bool nativeFormat) {
  CheckWritable();
  LDataSet->SetFieldData(this, buffer, nativeFormat);
}

bool TField::IsNull() const {
  return !GetData(nullptr);
}

void TField::Clear() {
  SetData(nullptr);
}

void TField::Validate(const void*) {
  if (OnValidate) OnValidate(this);
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::Assign(const TPersistent* source) {
  if (auto* field = dynamic_cast<const TField*>(source)) {
    if (field->IsNull()) {
      Clear();
    } else {
      SetValue(field->Value());
    }
    return;
  }
  TPersistent::Assign(source);
}

std::u16string TField::AsString() const {
  AccessError(u"String");
}
void TField::SetAsString(const std::u16string&) {
  AccessError(u"String");
}
int32_t TField::AsInteger() const {
  AccessError(u"Integer");
}
void TField::SetAsInteger(int32_t) {
  AccessError(u"Integer");
}
int64_t TField::AsLargeInt() const {
  return AsInteger();
}
void TField::SetAsLargeInt(int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) throw ERangeError();
  SetAsInteger(static_cast<int32_t>(value));
}
double TField::AsFloat() const {
  AccessError(u"Float");
}
void TField::SetAsFloat(double) {
  AccessError(u"Float");
}
bool TField::AsBoolean() const {
  AccessError(u"Boolean");
}
void TField::SetAsBoolean(bool) {
  AccessError(u"Boolean");
}
TDateTime TField::AsDateTime() const {
  AccessError(u"DateTime");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError(u"DateTime");
}
Variant TField::Value() const {
  AccessError(u"Variant");
}
void TField::SetValue(const Variant&) {
  AccessError(u"Variant");
}

// ---- Strings ---------------------------------------------------------------

std::u16string TStringField::IntToText(int64_t v) {
  return IntToStr(v);
}

std::u16string TStringField::AsString() const {
  std::vector<char> buffer(static_cast<size_t>(DataSize()) + 1, 0);
  if (!GetData(buffer.data())) return u"";
  return AnsiToWide(std::string_view(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(Size()))));
}

void TStringField::SetAsString(const std::u16string& value) {
  std::string ansi = WideToAnsi(value);
  if (ansi.size() > static_cast<size_t>(Size())) ansi.resize(static_cast<size_t>(Size()));
  std::vector<char> buffer(static_cast<size_t>(DataSize()) + 1, 0);
  std::memcpy(buffer.data(), ansi.data(), ansi.size());
  SetData(buffer.data());
}

int32_t TStringField::AsInteger() const {
  return StrToInt(AsString());
}

int64_t TStringField::AsLargeInt() const {
  return StrToInt64(AsString());
}

double TStringField::AsFloat() const {
  return static_cast<double>(StrToFloat(AsString(), Settings()));
}

void TStringField::SetAsFloat(double value) {
  SetAsString(FloatToStr(value, Settings()));
}

bool TStringField::AsBoolean() const {
  const std::u16string s = AsString();
  return !s.empty() && (s[0] == u'T' || s[0] == u't' || s[0] == u'Y' || s[0] == u'y');
}

TDateTime TStringField::AsDateTime() const {
  return StrToDateTime(AsString(), Settings());
}

void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateTimeToStr(value, Settings()));
}

Variant TStringField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TStringField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  SetAsString(VarToText(value, Settings()));
}

std::u16string TWideStringField::AsString() const {
  std::u16string text;
  ReadText(text);
  return text;
}

void TWideStringField::ReadText(std::u16string& text) const {
  if (DataSet() == nullptr) DatabaseErrorFmt(dbtext::kFieldNoDataSet, {DisplayName()}, this);
  DataSet()->GetFieldText(const_cast<TWideStringField*>(this), Size(), text);
}

void TWideStringField::SetAsString(const std::u16string& value) {
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 2, 0);
  const size_t n = std::min(value.size(), static_cast<size_t>(Size()));
  std::memcpy(buffer.data(), value.data(), n * sizeof(char16_t));
  SetData(buffer.data());
}

// ---- Integers --------------------------------------------------------------

int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case ftShortint:
      return INT8_MIN;
    case ftSmallint:
      return INT16_MIN;
    case ftByte:
    case ftWord:
    case ftLongWord:
      return 0;
    case ftLargeint:
      return INT64_MIN;
    default:
      return INT32_MIN;
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case ftShortint:
      return INT8_MAX;
    case ftSmallint:
      return INT16_MAX;
    case ftByte:
      return UINT8_MAX;
    case ftWord:
      return UINT16_MAX;
    case ftLongWord:
      return UINT32_MAX;
    case ftLargeint:
      return INT64_MAX;
    default:
      return INT32_MAX;
  }
}

int64_t TIntegerField::AsLargeInt() const {
  uint8_t buffer[8] = {};
  if (!GetData(buffer)) return 0;
  switch (DataType()) {
    case ftShortint: {
      int8_t v;
      std::memcpy(&v, buffer, 1);
      return v;
    }
    case ftByte:
      return buffer[0];
    case ftSmallint: {
      int16_t v;
      std::memcpy(&v, buffer, 2);
      return v;
    }
    case ftWord: {
      uint16_t v;
      std::memcpy(&v, buffer, 2);
      return v;
    }
    case ftLongWord: {
      uint32_t v;
      std::memcpy(&v, buffer, 4);
      return v;
    }
    case ftLargeint: {
      int64_t v;
      std::memcpy(&v, buffer, 8);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, buffer, 4);
      return v;
    }
  }
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  if (value < MinValue() || value > MaxValue()) {
    DatabaseErrorFmt(dbtext::kFieldRangeError,
                     {IntToStr(value), DisplayName(), IntToStr(MinValue()), IntToStr(MaxValue())}, this);
  }
  uint8_t buffer[8] = {};
  if (DataType() == ftLargeint) {
    std::memcpy(buffer, &value, 8);
  } else {
    // The value fits the field's width: its low bytes are the value.
    const auto u = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) buffer[i] = static_cast<uint8_t>(u >> (8 * i));
  }
  SetData(buffer);
}

int32_t TIntegerField::AsInteger() const {
  const int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) throw ERangeError();
  return static_cast<int32_t>(v);
}

std::u16string TIntegerField::AsString() const {
  if (IsNull()) return u"";
  return IntToStr(AsLargeInt());
}

void TIntegerField::SetAsString(const std::u16string& value) {
  if (value.empty()) return Clear();
  int64_t n = 0;
  if (!TryStrToInt64(value, n)) DatabaseErrorFmt(dbtext::kInvalidIntegerValue, {value, DisplayName()}, this);
  SetAsLargeInt(n);
}

void TIntegerField::SetAsFloat(double value) {
  const double r = std::nearbyint(value);
  if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) {
    DatabaseErrorFmt(dbtext::kFieldRangeError,
                     {FloatToStr(value, Settings()), DisplayName(), IntToStr(MinValue()), IntToStr(MaxValue())}, this);
  }
  SetAsLargeInt(static_cast<int64_t>(r));
}

Variant TIntegerField::Value() const {
  if (IsNull()) return Variant::Null();
  const int64_t v = AsLargeInt();
  switch (DataType()) {
    case ftShortint:
      return Variant(static_cast<int8_t>(v));
    case ftByte:
      return Variant(static_cast<uint8_t>(v));
    case ftSmallint:
      return Variant(static_cast<int16_t>(v));
    case ftWord:
      return Variant(static_cast<uint16_t>(v));
    case ftLongWord:
      return Variant(static_cast<uint32_t>(v));
    case ftLargeint:
      return Variant(v);
    default:
      return Variant(static_cast<int32_t>(v));
  }
}

void TIntegerField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  SetAsLargeInt(VarToInt64(value, Settings()));
}

// ---- Floats ----------------------------------------------------------------

double TFloatField::AsFloat() const {
  double v = 0;
  if (!GetData(&v)) return 0;
  return v;
}

void TFloatField::SetAsFloat(double value) {
  SetData(&value);
}

std::u16string TFloatField::AsString() const {
  double v = 0;
  if (!GetData(&v)) return u"";
  return FloatToStr(v, Settings());
}

void TFloatField::SetAsString(const std::u16string& value) {
  if (value.empty()) return Clear();
  long double v = 0;
  if (!TryStrToFloat(value, v, Settings())) DatabaseErrorFmt(dbtext::kInvalidFloatValue, {value, DisplayName()}, this);
  SetAsFloat(static_cast<double>(v));
}

int32_t TFloatField::AsInteger() const {
  const double r = std::nearbyint(AsFloat());
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw ERangeError();
  return static_cast<int32_t>(r);
}

int64_t TFloatField::AsLargeInt() const {
  const double r = std::nearbyint(AsFloat());
  if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) throw ERangeError();
  return static_cast<int64_t>(r);
}

Variant TFloatField::Value() const {
  double v = 0;
  if (!GetData(&v)) return Variant::Null();
  return Variant(v);
}

void TFloatField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  SetAsFloat(VarToDouble(value, Settings()));
}

Variant TCurrencyField::Value() const {
  double v = 0;
  if (!GetData(&v)) return Variant::Null();
  return Variant::Currency(v);
}

// ---- Booleans --------------------------------------------------------------

void TBooleanField::SetDisplayValues(const std::u16string& value) {
  FDisplayValues = value;
  if (value.empty()) {
    FTrueText = u"True";
    FFalseText = u"False";
    return;
  }
  const size_t p = value.find(u';');
  FTrueText = value.substr(0, p);
  FFalseText = p == std::u16string::npos ? u"" : value.substr(p + 1);
}

bool TBooleanField::AsBoolean() const {
  int16_t v = 0;
  if (!GetData(&v)) return false;
  return v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  // True as the engine's values write it (all bits set), so that a stored
  // true has one form; it reads as true whether the store keeps one byte or
  // two.
  const int16_t v = value ? -1 : 0;
  SetData(&v);
}

std::u16string TBooleanField::AsString() const {
  int16_t v = 0;
  if (!GetData(&v)) return u"";
  return v != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsString(const std::u16string& value) {
  if (value.empty()) return Clear();
  if (StartsWithBlind(FFalseText, value)) return SetAsBoolean(false);
  if (StartsWithBlind(FTrueText, value)) return SetAsBoolean(true);
  DatabaseErrorFmt(dbtext::kInvalidBoolValue, {value, DisplayName()}, this);
}

Variant TBooleanField::Value() const {
  int16_t v = 0;
  if (!GetData(&v)) return Variant::Null();
  return Variant(v != 0);
}

void TBooleanField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  if (VarIsText(value)) return SetAsString(value.Text());
  SetAsBoolean(VarToBool(value));
}

// ---- Dates and times -------------------------------------------------------

TDateTime TDateTimeField::AsDateTime() const {
  double v = 0;
  if (!GetData(&v)) return 0;
  return v;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  if (DataType() == ftDate) value = std::trunc(value);
  if (DataType() == ftTime) value = std::fabs(value - std::trunc(value));
  SetData(&value);
}

std::u16string TDateTimeField::AsString() const {
  double v = 0;
  if (!GetData(&v)) return u"";
  switch (DataType()) {
    case ftDate:
      return DateToStr(v, Settings());
    case ftTime:
      return TimeToStr(v, Settings());
    default:
      return DateTimeToStr(v, Settings());
  }
}

void TDateTimeField::SetAsString(const std::u16string& value) {
  if (value.empty()) return Clear();
  switch (DataType()) {
    case ftDate:
      return SetAsDateTime(StrToDate(value, Settings()));
    case ftTime:
      return SetAsDateTime(StrToTime(value, Settings()));
    default:
      return SetAsDateTime(StrToDateTime(value, Settings()));
  }
}

Variant TDateTimeField::Value() const {
  double v = 0;
  if (!GetData(&v)) return Variant::Null();
  return Variant::Date(v);
}

void TDateTimeField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  SetAsDateTime(VarToDateTime(value, Settings()));
}

TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() const {
  TSQLTimeStamp v;
  if (!GetData(&v, false)) return {};
  return v;
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& value) {
  SetData(&value, false);
}

TDateTime TSQLTimeStampField::AsDateTime() const {
  if (IsNull()) return 0;
  return SQLTimeStampToDateTime(AsSQLTimeStamp());
}

void TSQLTimeStampField::SetAsDateTime(TDateTime value) {
  SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(value));
}

std::u16string TSQLTimeStampField::AsString() const {
  if (IsNull()) return u"";
  return DateTimeToStr(AsDateTime(), Settings());
}

void TSQLTimeStampField::SetAsString(const std::u16string& value) {
  if (value.empty()) return Clear();
  SetAsDateTime(StrToDateTime(value, Settings()));
}

Variant TSQLTimeStampField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant::Date(AsDateTime());
}

void TSQLTimeStampField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  SetAsDateTime(VarToDateTime(value, Settings()));
}

// ---- Bytes -----------------------------------------------------------------

std::vector<uint8_t> TBytesField::AsBytes() const {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()) + 2, 0);
  if (!GetData(buffer.data())) return {};
  if (DataType() == ftVarBytes) {
    uint16_t n = 0;
    std::memcpy(&n, buffer.data(), 2);
    n = std::min<uint16_t>(n, static_cast<uint16_t>(std::min(Size(), 65535)));
    return std::vector<uint8_t>(buffer.begin() + 2, buffer.begin() + 2 + n);
  }
  buffer.resize(static_cast<size_t>(Size()));
  return buffer;
}

void TBytesField::SetAsBytes(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()) + 2, 0);
  const size_t n = std::min(bytes.size(), static_cast<size_t>(Size()));
  if (DataType() == ftVarBytes) {
    const auto len = static_cast<uint16_t>(std::min<size_t>(n, 65535));
    std::memcpy(buffer.data(), &len, 2);
    std::memcpy(buffer.data() + 2, bytes.data(), len);
  } else {
    std::memcpy(buffer.data(), bytes.data(), n);
  }
  SetData(buffer.data());
}

std::u16string TBytesField::AsString() const {
  if (IsNull()) return u"";
  return BytesAsChars(AsBytes());
}

void TBytesField::SetAsString(const std::u16string& value) {
  SetAsBytes(CharsAsBytes(value));
}

Variant TBytesField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant::ByteArray(AsBytes());
}

void TBytesField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  if (value.VarType() == (varArray | varByte)) return SetAsBytes(value.Bytes());
  SetAsString(VarToText(value, Settings()));
}

// ---- BLOBs -----------------------------------------------------------------

namespace {

std::unique_ptr<TStream> OpenBlob(TField& field, TBlobStreamMode mode) {
  if (field.DataSet() == nullptr) DatabaseErrorFmt(dbtext::kFieldNoDataSet, {field.DisplayName()}, &field);
  std::unique_ptr<TStream> stream = field.DataSet()->CreateBlobStream(&field, mode);
  if (!stream) DatabaseErrorFmt(dbtext::kBlobNotSupported, {field.DisplayName()}, &field);
  return stream;
}

}  // namespace

std::vector<uint8_t> TBlobField::AsBytes() const {
  auto stream = OpenBlob(const_cast<TBlobField&>(*this), bmRead);
  const int64_t size = stream->Size();
  if (size > INT32_MAX) throw EOutOfMemory(u"Out of memory");
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  stream->SetPosition(0);
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

void TBlobField::SetAsBytes(const std::vector<uint8_t>& bytes) {
  CheckWritable();
  auto stream = OpenBlob(*this, bmWrite);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TBlobField::LoadFromStream(TStream& source) {
  CheckWritable();
  auto stream = OpenBlob(*this, bmWrite);
  stream->CopyFrom(source, 0);
}

void TBlobField::SaveToStream(TStream& dest) const {
  auto stream = OpenBlob(const_cast<TBlobField&>(*this), bmRead);
  if (stream->Size() > 0) dest.CopyFrom(*stream, 0);
}

void TBlobField::LoadFromFile(const std::string& utf8Path) {
  TFileStream file(utf8Path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TBlobField::SaveToFile(const std::string& utf8Path) const {
  TFileStream file(utf8Path, fmCreate);
  SaveToStream(file);
}

void TBlobField::Clear() {
  TField::Clear();
}

std::u16string TBlobField::BytesToText(const std::vector<uint8_t>& bytes) const {
  return BytesAsChars(bytes);
}

std::vector<uint8_t> TBlobField::TextToBytes(std::u16string_view text) const {
  return CharsAsBytes(text);
}

std::u16string TBlobField::AsString() const {
  if (IsNull()) return u"";
  return BytesToText(AsBytes());
}

void TBlobField::SetAsString(const std::u16string& value) {
  if (value.empty()) return Clear();
  SetAsBytes(TextToBytes(value));
}

Variant TBlobField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant::ByteArray(AsBytes());
}

void TBlobField::SetValue(const Variant& value) {
  if (VarIsNullOrEmpty(value)) return Clear();
  if (value.VarType() == (varArray | varByte)) return SetAsBytes(value.Bytes());
  SetAsString(VarToText(value, Settings()));
}

Variant TMemoField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

std::u16string TMemoField::BytesToText(const std::vector<uint8_t>& bytes) const {
  return AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> TMemoField::TextToBytes(std::u16string_view text) const {
  const std::string ansi = WideToAnsi(text);
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

std::u16string TWideMemoField::BytesToText(const std::vector<uint8_t>& bytes) const {
  return LoadUtf16LE(bytes.data(), bytes.size() / 2);
}

std::vector<uint8_t> TWideMemoField::TextToBytes(std::u16string_view text) const {
  std::vector<uint8_t> bytes(text.size() * 2);
  StoreUtf16LE(text, bytes.data());
  return bytes;
}

// ---- TFields ---------------------------------------------------------------

TField* TFields::Fields(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

namespace {

// A short list is walked; a longer one is looked up by its names.
constexpr size_t kFieldsWalked = 16;

}  // namespace

TField* TFields::FindField(std::u16string_view name) const {
  if (FItems.size() <= kFieldsWalked) {
    for (TField* f : FItems) {
      if (SameFieldName(f->FieldName(), name)) return f;
    }
    return nullptr;
  }
  if (FByName.empty()) {
    FByName.reserve(FItems.size());
    for (TField* f : FItems) FByName.emplace(FieldNameKey(f->FieldName()), f);
  }
  const auto found = FByName.find(FieldNameKey(name));
  return found != FByName.end() ? found->second : nullptr;
}

TField* TFields::FieldByName(std::u16string_view name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseErrorFmt(dbtext::kFieldNotFound, {name}, LDataSet);
  return f;
}

TField* TFields::FieldByNumber(int32_t fieldNo) const {
  for (TField* f : FItems) {
    if (f->FieldNo() == fieldNo) return f;
  }
  return nullptr;
}

int32_t TFields::IndexOf(const TField* field) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i] == field) return static_cast<int32_t>(i);
  }
  return -1;
}

void TFields::Add(TField* field) {
  if (IndexOf(field) >= 0) return;
  FItems.push_back(field);
  // Kept while fields are added one by one, each first looked up by its name.
  if (!FByName.empty()) FByName.emplace(FieldNameKey(field->FieldName()), field);
}

void TFields::Remove(TField* field) {
  const int32_t i = IndexOf(field);
  if (i < 0) return;
  FItems.erase(FItems.begin() + i);
  FByName.clear();
}

}  // namespace platform
