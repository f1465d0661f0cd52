// The fields of a dataset: one object per column of its records, reading
// and writing the value of the active record through the dataset's
// get-field-data and set-field-data steps, in the platform's field-buffer
// formats (see FieldDataSize). Texts use the dataset's format settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/FieldType.h"
#include "platform/db/SQLTimeStamp.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

namespace platform {

class TDataSet;
class TField;
class TStream;
struct TFormatSettings;

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

using TFieldNotifyEvent = std::function<void(TField* sender)>;

// Bytes one value takes in a field buffer: strings hold Size characters
// and a terminating zero (one byte each, or two for the wide kinds); small
// integers, words and Booleans 2; integers and auto-increments 4; large
// integers, floats, currency, dates, times and date-times 8 (a double, the
// date-time number for the date kinds); timestamps 16 (TSQLTimeStamp);
// bytes Size; variable bytes a 2-byte length and Size; BLOB kinds none.
int32_t FieldDataSize(TFieldType dataType, int32_t size);
bool IsBlobType(TFieldType dataType);

class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  ~TField() override;
  const char* ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return LDataSet; }
  // Adds the field to the dataset's fields (removing it from its former
  // one); the dataset must be closed.
  void SetDataSet(TDataSet* dataSet);

  const std::u16string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::u16string& name);
  const std::u16string& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const std::u16string& label) { FDisplayLabel = label; }
  // The name in messages.
  const std::u16string& DisplayName() const { return DisplayLabel(); }
  // From 1 for data fields, as the dataset's field definitions number them;
  // 0 until bound, negative for calculated fields.
  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t value) { FFieldNo = value; }
  TFieldType DataType() const { return FDataType; }
  int32_t Size() const { return FSize; }
  virtual void SetSize(int32_t size) { FSize = size; }
  int32_t DataSize() const { return FieldDataSize(FDataType, FSize); }
  // The flag byte of a calculated field in the calculated-field area.
  int32_t Offset() const { return FOffset; }
  void SetOffset(int32_t value) { FOffset = value; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind) { FFieldKind = kind; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  // The position among the dataset's fields, -1 without dataset.
  int32_t Index() const;

  bool IsNull() const;
  virtual void Clear();

  // The value as the kind of field allows; a kind that cannot give or take
  // it raises EDatabaseError "Field '%s' cannot be read or written as %s".
  // Null reads as 0, false or an empty text.
  virtual std::u16string AsString() const;
  virtual void SetAsString(const std::u16string& value);
  virtual std::u16string AsWideString() const { return AsString(); }
  virtual void SetAsWideString(const std::u16string& value) { SetAsString(value); }
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual double AsCurrency() const { return AsFloat(); }
  virtual void SetAsCurrency(double value) { SetAsFloat(value); }
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  // Null for a null field.
  virtual Variant Value() const;
  virtual void SetValue(const Variant& value);
  Variant AsVariant() const { return Value(); }
  void SetAsVariant(const Variant& value) { SetValue(value); }
  // The text shown for the value.
  virtual std::u16string DisplayText() const { return AsString(); }
  std::u16string Text() const { return AsString(); }
  void SetText(const std::u16string& value) { SetAsString(value); }

  // Copies the value of another field (null clears); anything else as
  // TPersistent.
  void Assign(const TPersistent* source) override;
  // Runs OnValidate for a value about to be written (buffer nullptr: null).
  virtual void Validate(const void* buffer);
  // Runs OnChange; the dataset calls it when the field's value changed.
  void Change();

  // The raw value in the field-buffer format: false for null. The buffer
  // holds DataSize bytes; nullptr only asks whether there is a value.
  bool GetData(void* buffer, bool nativeFormat = true) const;
  // nullptr writes null.
  void SetData(const void* buffer, bool nativeFormat = true);

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;

 protected:
  TField(TComponent* owner, TFieldType dataType, int32_t size);
  void SetDataType(TFieldType t) { FDataType = t; }
  [[noreturn]] void AccessError(std::u16string_view asWhat) const;
  const TFormatSettings& Settings() const;
  void CheckWritable() const;

 private:
  friend class TDataSet;
  TDataSet* LDataSet = nullptr;  // not owned; the dataset lists the field
  std::u16string FFieldName;
  std::u16string FDisplayLabel;
  TFieldType FDataType = ftUnknown;
  int32_t FSize = 0;
  int32_t FFieldNo = 0;
  int32_t FOffset = 0;
  TFieldKind FFieldKind = fkData;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
};

// ftString, ftFixedChar, ftGuid: Windows-1252 bytes in the buffer.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner, TFieldType t = ftString, int32_t size = 20) : TField(owner, t, size) {}
  const char* ClassName() const override { return "TStringField"; }
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsString(IntToText(value)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsString(IntToText(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override { SetAsString(value ? u"T" : u"F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;

 private:
  static std::u16string IntToText(int64_t v);
};

// ftWideString, ftFixedWideChar: UTF-16 code units in the buffer.
class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* owner, TFieldType t = ftWideString, int32_t size = 20)
      : TStringField(owner, t, size) {}
  const char* ClassName() const override { return "TWideStringField"; }
  std::u16string AsString() const override;
  // AsString into text, whose buffer is reused: a reader of many rows
  // makes no new text for each value.
  void ReadText(std::u16string& text) const;
  void SetAsString(const std::u16string& value) override;
};

// The numeric kinds share their text and variant forms.
class TNumericField : public TField {
 public:
  const char* ClassName() const override { return "TNumericField"; }

 protected:
  using TField::TField;
};

// ftSmallint, ftInteger, ftWord, ftAutoInc, ftShortint, ftByte, ftLongWord
// (the buffer width follows the kind; values out of its range are refused).
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner, TFieldType t = ftInteger) : TNumericField(owner, t, 0) {}
  const char* ClassName() const override { return "TIntegerField"; }
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double value) override;
  bool AsBoolean() const override { return AsLargeInt() != 0; }
  void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
  Variant Value() const override;
  void SetValue(const Variant& value) override;
  int64_t MinValue() const;
  int64_t MaxValue() const;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}
  const char* ClassName() const override { return "TSmallintField"; }
};
class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord) {}
  const char* ClassName() const override { return "TWordField"; }
};
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc) {}
  const char* ClassName() const override { return "TAutoIncField"; }
};

// ftLargeint: 64-bit integers.
class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(TComponent* owner) : TIntegerField(owner, ftLargeint) {}
  const char* ClassName() const override { return "TLargeintField"; }
};

// ftFloat, ftCurrency, ftBCD, ftFMTBcd, ftSingle, ftExtended: an 8-byte
// double in the buffer.
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner, TFieldType t = ftFloat) : TNumericField(owner, t, 0) {}
  const char* ClassName() const override { return "TFloatField"; }
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {}
  const char* ClassName() const override { return "TCurrencyField"; }
  Variant Value() const override;
};

// ftBoolean: a 2-byte Boolean (0 false, any other value true). Its texts
// are DisplayValues, "True;False" unless set ("Yes;No": true text, then
// the false text).
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean, 0) {}
  const char* ClassName() const override { return "TBooleanField"; }
  const std::u16string& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const std::u16string& value);
  std::u16string AsString() const override;
  // An empty text clears; otherwise a text that begins the true or the false
  // text, without regard to case.
  void SetAsString(const std::u16string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }
  Variant Value() const override;
  void SetValue(const Variant& value) override;

 private:
  std::u16string FDisplayValues;
  std::u16string FTrueText = u"True";
  std::u16string FFalseText = u"False";
};

// ftDateTime, ftDate, ftTime: the date-time number (8-byte double).
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner, TFieldType t = ftDateTime) : TField(owner, t, 0) {}
  const char* ClassName() const override { return "TDateTimeField"; }
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
  const char* ClassName() const override { return "TDateField"; }
};
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
  const char* ClassName() const override { return "TTimeField"; }
};

// ftTimeStamp: TSQLTimeStamp, read and written through the dataset's
// data-conversion step.
class TSQLTimeStampField : public TField {
 public:
  explicit TSQLTimeStampField(TComponent* owner) : TField(owner, ftTimeStamp, 0) {}
  const char* ClassName() const override { return "TSQLTimeStampField"; }
  TSQLTimeStamp AsSQLTimeStamp() const;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& value);
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  double AsFloat() const override { return AsDateTime(); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftBytes (Size bytes) and ftVarBytes (a 2-byte length, then up to Size
// bytes). The text value holds one character U+0000..U+00FF per byte.
class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner, TFieldType t = ftBytes, int32_t size = 16) : TField(owner, t, size) {}
  const char* ClassName() const override { return "TBytesField"; }
  std::vector<uint8_t> AsBytes() const;
  void SetAsBytes(const std::vector<uint8_t>& bytes);
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};
class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner, int32_t size = 16) : TBytesField(owner, ftVarBytes, size) {}
  const char* ClassName() const override { return "TVarBytesField"; }
};

// ftBlob and the other BLOB kinds: the value is read and written whole
// through the dataset's BLOB stream. The text of a plain BLOB holds one
// character per byte; memo fields hold Windows-1252 text, wide memo fields
// UTF-16LE.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner, TFieldType t = ftBlob) : TField(owner, t, 0) {}
  const char* ClassName() const override { return "TBlobField"; }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& utf8Path);
  void SaveToFile(const std::string& utf8Path) const;
  std::vector<uint8_t> AsBytes() const;
  void SetAsBytes(const std::vector<uint8_t>& bytes);
  std::u16string AsString() const override;
  void SetAsString(const std::u16string& value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
  void Clear() override;
  bool IsBlob() const { return true; }
  // The text as lines, and lines as the text.
  void GetLines(TStrings& lines) const { lines.SetText(AsString()); }
  void SetLines(const TStrings& lines) { SetAsString(lines.Text()); }
  // Set when the value was written through a stream since the record was
  // read.
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }

 protected:
  virtual std::u16string BytesToText(const std::vector<uint8_t>& bytes) const;
  virtual std::vector<uint8_t> TextToBytes(std::u16string_view text) const;

 private:
  bool FModified = false;
};
class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner, TFieldType t = ftMemo) : TBlobField(owner, t) {}
  const char* ClassName() const override { return "TMemoField"; }
  Variant Value() const override;

 protected:
  std::u16string BytesToText(const std::vector<uint8_t>& bytes) const override;
  std::vector<uint8_t> TextToBytes(std::u16string_view text) const override;
};
class TWideMemoField : public TMemoField {
 public:
  explicit TWideMemoField(TComponent* owner) : TMemoField(owner, ftWideMemo) {}
  const char* ClassName() const override { return "TWideMemoField"; }

 protected:
  std::u16string BytesToText(const std::vector<uint8_t>& bytes) const override;
  std::vector<uint8_t> TextToBytes(std::u16string_view text) const override;
};
class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
  const char* ClassName() const override { return "TGraphicField"; }
};

// The field class for a data type, made with owner (who then owns it; the
// caller owns a field made without one); nullptr for a type no field class
// serves.
TField* CreateFieldForType(TFieldType dataType, TComponent* owner);

// The fields of a dataset in order (not owned: default fields belong to the
// dataset as components, persistent ones to their form).
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : LDataSet(dataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TField* operator[](int32_t index) const { return Fields(index); }
  // "List index out of bounds (%d)" outside the list.
  TField* Fields(int32_t index) const;
  TField* FindField(std::u16string_view name) const;
  TField* FieldByName(std::u16string_view name) const;
  TField* FieldByNumber(int32_t fieldNo) const;
  int32_t IndexOf(const TField* field) const;
  void Add(TField* field);
  void Remove(TField* field);
  void Clear() {
    FItems.clear();
    FByName.clear();
  }
  // A field of the list was renamed.
  void NameChanged() { FByName.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  TDataSet* LDataSet;  // not owned
  std::vector<TField*> FItems;
  // The first field of each name, by the name in upper case: made at the
  // first look-up in a list too long to walk (a result of hundreds of
  // columns looks each of them up), added to as fields are added, dropped
  // at a removal or a rename.
  mutable std::unordered_map<std::u16string, TField*> FByName;
};

}  // namespace platform
