// The parameters of an SQL text: their names, types and values, and the
// search of an SQL text for the names the engine's lexer takes as
// parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldType.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"

namespace platform {

class TField;
class TParams;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(TParams* owner, std::u16string name, TFieldType dataType = ftUnknown, TParamType paramType = ptUnknown)
      : LOwner(owner), FName(std::move(name)), FDataType(dataType), FParamType(paramType) {}
  TParam(const TParam&) = delete;
  TParam& operator=(const TParam&) = delete;

  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name) { FName = std::move(name); }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType t) { FDataType = t; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType t) { FParamType = t; }
  // Set by every value written; a detail query clears it again so that the
  // parameter follows its master.
  bool Bound() const { return FBound; }
  void SetBound(bool value) { FBound = value; }
  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  void Clear();
  TParams* Collection() const { return LOwner; }
  int32_t Index() const;

  const Variant& Value() const { return FValue; }
  // An unknown data type takes the variant's kind.
  void SetValue(const Variant& value);
  // The As setters also set the data type.
  std::u16string AsString() const;
  void SetAsString(const std::u16string& v);
  std::u16string AsWideString() const { return AsString(); }
  void SetAsWideString(const std::u16string& v);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t v);
  double AsFloat() const;
  void SetAsFloat(double v);
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  // The date alone: the time part is dropped.
  TDateTime AsDate() const;
  void SetAsDate(TDateTime v);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime v);
  TDateTime AsTime() const;
  void SetAsTime(TDateTime v);
  std::vector<uint8_t> AsBlob() const;
  void SetAsBlob(std::vector<uint8_t> bytes);
  void SetAsMemo(const std::u16string& v);
  // The size of the BLOB bytes, 0 for any other value.
  int32_t GetDataSize() const;

  // Value, type, parameter type and bound mark of another parameter.
  void Assign(const TParam& source);
  // The field's name, data type and value.
  void AssignField(const TField* field);
  // The field's data type with a given value.
  void AssignFieldValue(const TField* field, const Variant& value);

 private:
  TParams* LOwner;  // not owned
  std::u16string FName;
  TFieldType FDataType;
  TParamType FParamType;
  Variant FValue;
  bool FBound = false;
};

class TParams : public TPersistent {
 public:
  explicit TParams(TPersistent* owner = nullptr) : LOwner(owner) {}
  const char* ClassName() const override { return "TParams"; }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TParam* Items(int32_t index) const;
  TParam* operator[](int32_t index) const { return Items(index); }
  TParam* CreateParam(TFieldType dataType, const std::u16string& name, TParamType paramType);
  TParam* AddParameter() { return CreateParam(ftUnknown, u"", ptUnknown); }
  void RemoveParam(TParam* param);
  void Clear() { FItems.clear(); }
  bool IsEmpty() const { return FItems.empty(); }
  // By name without regard to case; ParamByName raises EDatabaseError
  // "Parameter '%s' not found".
  TParam* FindParam(std::u16string_view name) const;
  TParam* ParamByName(std::u16string_view name) const;
  // Values of the parameters of source whose names are here; others stay.
  void AssignValues(const TParams& source);
  void Assign(const TPersistent* source) override;
  TPersistent* Owner() const { return LOwner; }

  // The parameter names of an SQL text in the order of their first
  // appearance, as the engine's lexer finds them: a colon, blanks allowed,
  // then a name or a quoted name; not ":=", not a colon before a digit, and
  // nothing inside quotes, brackets, back quotes or comments. With doCreate
  // a missing parameter is appended (input, unknown type).
  std::vector<std::u16string> ParseSQL(std::u16string_view sql, bool doCreate);

 private:
  TPersistent* LOwner;  // not owned
  std::vector<std::unique_ptr<TParam>> FItems;
};

}  // namespace platform
