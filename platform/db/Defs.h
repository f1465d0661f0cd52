// Field and index definitions of a dataset: what the dataset's table holds,
// as the dataset reads it from its cursor or as a component keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/FieldType.h"
#include "platform/rtl/Classes.h"

namespace platform {

// The names of a list separated by ";", blanks around each name removed;
// empty names are left out.
std::vector<std::u16string> SplitFieldNames(std::u16string_view names);
bool SameFieldName(std::u16string_view a, std::u16string_view b);
// The name in upper case: names SameFieldName finds equal have one key.
std::u16string FieldNameKey(std::u16string_view name);

class TDataSet;
class TFieldDefs;

// What the field and the index definitions share: an owned list in order,
// looked up by name without regard to case, and the flag that says it was
// read from the dataset since its structure last changed.
template <class Def>
class TDefList : public TPersistent {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // "List index out of bounds (%d)" outside 0..Count()-1.
  Def* Items(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].get();
  }
  Def* operator[](int32_t index) const { return Items(index); }
  void Clear() {
    FItems.clear();
    FByName.clear();
  }
  // By name without regard to case; -1 when none.
  int32_t IndexOf(std::u16string_view name) const {
    if (FItems.size() <= kWalked) {
      for (size_t i = 0; i < FItems.size(); ++i) {
        if (SameFieldName(FItems[i]->Name(), name)) return static_cast<int32_t>(i);
      }
      return -1;
    }
    if (FByName.empty()) {
      FByName.reserve(FItems.size());
      for (size_t i = 0; i < FItems.size(); ++i)
        FByName.emplace(FieldNameKey(FItems[i]->Name()), static_cast<int32_t>(i));
    }
    const auto found = FByName.find(FieldNameKey(name));
    return found != FByName.end() ? found->second : -1;
  }
  // A definition of the list was renamed.
  void NameChanged() { FByName.clear(); }

  // Up to date: cleared when the dataset's structure may have changed; Update
  // asks the dataset to read them again while they are not.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }
  TDataSet* DataSet() const { return LDataSet; }

 protected:
  explicit TDefList(TDataSet* dataSet) : LDataSet(dataSet) {}
  Def* ByName(std::u16string_view name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
  }
  Def* Append(std::unique_ptr<Def> def) {
    FItems.push_back(std::move(def));
    // Kept while definitions are added one by one, each first looked up.
    if (!FByName.empty()) FByName.emplace(FieldNameKey(FItems.back()->Name()), Count() - 1);
    return FItems.back().get();
  }
  void Erase(int32_t index) {
    (void)Items(index);
    FItems.erase(FItems.begin() + index);
    FByName.clear();
  }

  TDataSet* LDataSet;  // not owned
  std::vector<std::unique_ptr<Def>> FItems;
  bool FUpdated = false;

 private:
  // A short list is walked; a longer one is looked up through FByName: the
  // first definition of each name by its key, made at the first look-up,
  // added to as definitions are added, dropped at a removal or a rename (a
  // result of hundreds of columns adds each after looking it up).
  static constexpr size_t kWalked = 16;
  mutable std::unordered_map<std::u16string, int32_t> FByName;
};

class TFieldDef {
 public:
  TFieldDef(TFieldDefs* owner, std::u16string name, TFieldType dataType, int32_t size, bool required, int32_t fieldNo);
  TFieldDef(const TFieldDef&) = delete;
  TFieldDef& operator=(const TFieldDef&) = delete;

  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name);
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType t) { FDataType = t; }
  int32_t Size() const { return FSize; }
  void SetSize(int32_t size) { FSize = size; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  int32_t Precision() const { return FPrecision; }
  void SetPrecision(int32_t value) { FPrecision = value; }
  // Counted from 1, in the order of the definitions.
  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t value) { FFieldNo = value; }
  TFieldDefs* Collection() const { return LOwner; }
  int32_t Index() const;

 private:
  TFieldDefs* LOwner;  // not owned
  std::u16string FName;
  TFieldType FDataType;
  int32_t FSize;
  bool FRequired;
  int32_t FPrecision = 0;
  int32_t FFieldNo;
};

class TFieldDefs : public TDefList<TFieldDef> {
 public:
  explicit TFieldDefs(TDataSet* dataSet = nullptr) : TDefList(dataSet) {}
  const char* ClassName() const override { return "TFieldDefs"; }

  // Appended with the next field number.
  TFieldDef* Add(const std::u16string& name, TFieldType dataType, int32_t size = 0, bool required = false);
  TFieldDef* AddFieldDef() { return Add(u"", ftUnknown); }
  // The definitions after it are numbered again.
  void Delete(int32_t index);
  // nullptr when none; Find raises.
  TFieldDef* FindDef(std::u16string_view name) const { return ByName(name); }
  TFieldDef* Find(std::u16string_view name) const;
  void Assign(const TPersistent* source) override;
  void Update();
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
      : LOwner(owner), FName(std::move(name)), FFields(std::move(fields)), FOptions(options) {}
  TIndexDef(const TIndexDef&) = delete;
  TIndexDef& operator=(const TIndexDef&) = delete;

  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string v);
  // Field names separated by ";".
  const std::u16string& Fields() const { return FFields; }
  void SetFields(std::u16string v) { FFields = std::move(v); }
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions v) { FOptions = v; }
  bool HasOption(TIndexOption o) const { return (FOptions & o) != 0; }
  const std::u16string& DescFields() const { return FDescFields; }
  void SetDescFields(std::u16string v) { FDescFields = std::move(v); }
  const std::u16string& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(std::u16string v) { FCaseInsFields = std::move(v); }
  const std::u16string& Expression() const { return FExpression; }
  void SetExpression(std::u16string v) { FExpression = std::move(v); }
  TIndexDefs* Collection() const { return LOwner; }
  void Assign(const TIndexDef& source);

 private:
  TIndexDefs* LOwner;  // not owned
  std::u16string FName;
  std::u16string FFields;
  TIndexOptions FOptions;
  std::u16string FDescFields;
  std::u16string FCaseInsFields;
  std::u16string FExpression;
};

class TIndexDefs : public TDefList<TIndexDef> {
 public:
  explicit TIndexDefs(TDataSet* dataSet = nullptr) : TDefList(dataSet) {}
  const char* ClassName() const override { return "TIndexDefs"; }

  TIndexDef* Add(const std::u16string& name, const std::u16string& fields, TIndexOptions options);
  TIndexDef* AddIndexDef() { return Add(u"", u"", 0); }
  void Delete(int32_t index) { Erase(index); }
  // nullptr when none; Find raises.
  TIndexDef* FindIndexDef(std::u16string_view name) const { return ByName(name); }
  TIndexDef* Find(std::u16string_view name) const;
  void Assign(const TPersistent* source) override;

  // The index for a field list ("a;b", names compared without regard to case
  // and blanks around them): an ascending, non-expression index whose fields
  // are exactly these, else one whose fields begin with them; with
  // caseInsensitive only case-insensitive indexes count. nullptr when none;
  // FindIndexForFields raises "No index for fields '%s'".
  TIndexDef* GetIndexForFields(std::u16string_view fields, bool caseInsensitive) const;
  TIndexDef* FindIndexForFields(std::u16string_view fields) const;
  void Update();
};

}  // namespace platform
