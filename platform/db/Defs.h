// Field and index definitions of a dataset: what the dataset's table holds,
// as the dataset reads it from its cursor or as a component keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldType.h"
#include "platform/rtl/Classes.h"

namespace platform {

class TDataSet;
class TFieldDefs;

class TFieldDef {
 public:
  TFieldDef(TFieldDefs* owner, std::u16string name, TFieldType dataType, int32_t size, bool required, int32_t fieldNo);
  TFieldDef(const TFieldDef&) = delete;
  TFieldDef& operator=(const TFieldDef&) = delete;

  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string name) { name_ = std::move(name); }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType t) { dataType_ = t; }
  int32_t Size() const { return size_; }
  void SetSize(int32_t size) { size_ = size; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  int32_t Precision() const { return precision_; }
  void SetPrecision(int32_t value) { precision_ = value; }
  // Counted from 1, in the order of the definitions.
  int32_t FieldNo() const { return fieldNo_; }
  void SetFieldNo(int32_t value) { fieldNo_ = value; }
  TFieldDefs* Collection() const { return owner_; }
  int32_t Index() const;

 private:
  TFieldDefs* owner_;  // not owned
  std::u16string name_;
  TFieldType dataType_;
  int32_t size_;
  bool required_;
  int32_t precision_ = 0;
  int32_t fieldNo_;
};

class TFieldDefs : public TPersistent {
 public:
  explicit TFieldDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
  const char* ClassName() const override { return "TFieldDefs"; }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFieldDef* Items(int32_t index) const;
  TFieldDef* operator[](int32_t index) const { return Items(index); }
  // Appended with the next field number.
  TFieldDef* Add(const std::u16string& name, TFieldType dataType, int32_t size = 0, bool required = false);
  TFieldDef* AddFieldDef() { return Add(u"", ftUnknown); }
  void Delete(int32_t index);
  void Clear();
  // By name without regard to case; -1 / nullptr when none; Find raises.
  int32_t IndexOf(std::u16string_view name) const;
  TFieldDef* FindDef(std::u16string_view name) const;
  TFieldDef* Find(std::u16string_view name) const;
  void Assign(const TPersistent* source) override;

  // Up to date: cleared when the dataset's structure may have changed; Update
  // asks the dataset to read them again while they are not.
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  void Update();
  TDataSet* DataSet() const { return dataSet_; }

 private:
  TDataSet* dataSet_;  // not owned
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
};

enum TIndexOption : uint8_t {
  ixPrimary = 0x01,
  ixUnique = 0x02,
  ixDescending = 0x04,
  ixCaseInsensitive = 0x08,
  ixExpression = 0x10,
  ixNonMaintained = 0x20,
};
using TIndexOptions = uint8_t;

class TIndexDefs;

class TIndexDef {
 public:
  TIndexDef(TIndexDefs* owner, std::u16string name, std::u16string fields, TIndexOptions options)
      : owner_(owner), name_(std::move(name)), fields_(std::move(fields)), options_(options) {}
  TIndexDef(const TIndexDef&) = delete;
  TIndexDef& operator=(const TIndexDef&) = delete;

  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string v) { name_ = std::move(v); }
  // Field names separated by ";".
  const std::u16string& Fields() const { return fields_; }
  void SetFields(std::u16string v) { fields_ = std::move(v); }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions v) { options_ = v; }
  bool HasOption(TIndexOption o) const { return (options_ & o) != 0; }
  const std::u16string& DescFields() const { return descFields_; }
  void SetDescFields(std::u16string v) { descFields_ = std::move(v); }
  const std::u16string& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(std::u16string v) { caseInsFields_ = std::move(v); }
  const std::u16string& Expression() const { return expression_; }
  void SetExpression(std::u16string v) { expression_ = std::move(v); }
  TIndexDefs* Collection() const { return owner_; }
  void Assign(const TIndexDef& source);

 private:
  TIndexDefs* owner_;  // not owned
  std::u16string name_;
  std::u16string fields_;
  TIndexOptions options_;
  std::u16string descFields_;
  std::u16string caseInsFields_;
  std::u16string expression_;
};

class TIndexDefs : public TPersistent {
 public:
  explicit TIndexDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
  const char* ClassName() const override { return "TIndexDefs"; }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TIndexDef* Items(int32_t index) const;
  TIndexDef* operator[](int32_t index) const { return Items(index); }
  TIndexDef* Add(const std::u16string& name, const std::u16string& fields, TIndexOptions options);
  TIndexDef* AddIndexDef() { return Add(u"", u"", 0); }
  void Delete(int32_t index);
  void Clear();
  int32_t IndexOf(std::u16string_view name) const;
  TIndexDef* FindIndexDef(std::u16string_view name) const;
  TIndexDef* Find(std::u16string_view name) const;
  void Assign(const TPersistent* source) override;

  // The index for a field list ("a;b", names compared without regard to case
  // and blanks around them): an ascending, non-expression index whose fields
  // are exactly these, else one whose fields begin with them; with
  // caseInsensitive only case-insensitive indexes count. nullptr when none;
  // FindIndexForFields raises "No index for fields '%s'".
  TIndexDef* GetIndexForFields(std::u16string_view fields, bool caseInsensitive) const;
  TIndexDef* FindIndexForFields(std::u16string_view fields) const;

  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  void Update();
  TDataSet* DataSet() const { return dataSet_; }

 private:
  TDataSet* dataSet_;  // not owned
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

// The names of a list separated by ";", blanks around each name removed;
// empty names are left out.
std::vector<std::u16string> SplitFieldNames(std::u16string_view names);
bool SameFieldName(std::u16string_view a, std::u16string_view b);

}  // namespace platform
