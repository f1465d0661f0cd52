#include "platform/db/Defs.h"

#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Encoding.h"

namespace platform {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool SameNameList(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b, size_t count) {
  if (a.size() < count || b.size() < count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!SameFieldName(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::u16string> SplitFieldNames(std::u16string_view names) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t stop = names.find(u';', start);
    if (stop == std::u16string_view::npos) stop = names.size();
    size_t b = start, e = stop;
    while (b < e && IsBlank(names[b])) ++b;
    while (e > b && IsBlank(names[e - 1])) --e;
    if (e > b) out.emplace_back(names.substr(b, e - b));
    start = stop + 1;
  }
  return out;
}

std::u16string FieldNameKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = UpperCaseWideChar(c);
  return key;
}

bool SameFieldName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseWideChar(a[i]) != UpperCaseWideChar(b[i])) return false;
  }
  return true;
}

// ---- Field definitions -----------------------------------------------------

TFieldDef::TFieldDef(TFieldDefs* owner, std::u16string name, TFieldType dataType, int32_t size, bool required,
                     int32_t fieldNo)
    : LOwner(owner), FName(std::move(name)), FDataType(dataType), FSize(size), FRequired(required), FFieldNo(fieldNo) {}

int32_t TFieldDef::Index() const {
  if (LOwner == nullptr) return -1;
  for (int32_t i = 0; i < LOwner->Count(); ++i) {
    if (LOwner->Items(i) == this) return i;
  }
  return -1;
}

void TFieldDef::SetName(std::u16string name) {
  FName = std::move(name);
  if (LOwner != nullptr) LOwner->NameChanged();
}

TFieldDef* TFieldDefs::Add(const std::u16string& name, TFieldType dataType, int32_t size, bool required) {
  if (!name.empty() && IndexOf(name) >= 0) DatabaseErrorFmt(dbtext::kDuplicateFieldName, {name}, LDataSet);
  return Append(std::make_unique<TFieldDef>(this, name, dataType, size, required, Count() + 1));
}

void TFieldDefs::Delete(int32_t index) {
  Erase(index);
  for (int32_t i = index; i < Count(); ++i) FItems[static_cast<size_t>(i)]->SetFieldNo(i + 1);
}

TFieldDef* TFieldDefs::Find(std::u16string_view name) const {
  TFieldDef* def = FindDef(name);
  if (def == nullptr) DatabaseErrorFmt(dbtext::kFieldDefNotFound, {name}, LDataSet);
  return def;
}

void TFieldDefs::Assign(const TPersistent* source) {
  auto* from = dynamic_cast<const TFieldDefs*>(source);
  if (from == nullptr) return TPersistent::Assign(source);
  if (from == this) return;
  Clear();
  for (const auto& d : from->FItems) {
    TFieldDef* copy = Add(d->Name(), d->DataType(), d->Size(), d->Required());
    copy->SetPrecision(d->Precision());
  }
}

void TFieldDefs::Update() {
  if (!FUpdated && LDataSet != nullptr) LDataSet->InitFieldDefs();
  FUpdated = true;
}

// ---- Index definitions -----------------------------------------------------

void TIndexDef::SetName(std::u16string v) {
  FName = std::move(v);
  if (LOwner != nullptr) LOwner->NameChanged();
}

void TIndexDef::Assign(const TIndexDef& source) {
  FName = source.FName;
  if (LOwner != nullptr) LOwner->NameChanged();
  FFields = source.FFields;
  FOptions = source.FOptions;
  FDescFields = source.FDescFields;
  FCaseInsFields = source.FCaseInsFields;
  FExpression = source.FExpression;
}

TIndexDef* TIndexDefs::Add(const std::u16string& name, const std::u16string& fields, TIndexOptions options) {
  return Append(std::make_unique<TIndexDef>(this, name, fields, options));
}

TIndexDef* TIndexDefs::Find(std::u16string_view name) const {
  TIndexDef* def = FindIndexDef(name);
  if (def == nullptr) DatabaseErrorFmt(dbtext::kIndexNotFound, {name}, LDataSet);
  return def;
}

void TIndexDefs::Assign(const TPersistent* source) {
  auto* from = dynamic_cast<const TIndexDefs*>(source);
  if (from == nullptr) return TPersistent::Assign(source);
  if (from == this) return;
  Clear();
  for (const auto& d : from->FItems) Add(u"", u"", 0)->Assign(*d);
}

TIndexDef* TIndexDefs::GetIndexForFields(std::u16string_view fields, bool caseInsensitive) const {
  const std::vector<std::u16string> wanted = SplitFieldNames(fields);
  if (wanted.empty()) return nullptr;
  for (const bool exact : {true, false}) {
    for (const auto& d : FItems) {
      if (d->HasOption(ixDescending) || d->HasOption(ixExpression)) continue;
      if (caseInsensitive && !d->HasOption(ixCaseInsensitive)) continue;
      const std::vector<std::u16string> has = SplitFieldNames(d->Fields());
      if (exact ? (has.size() == wanted.size() && SameNameList(has, wanted, wanted.size()))
                : SameNameList(has, wanted, wanted.size())) {
        return d.get();
      }
    }
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::u16string_view fields) const {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseErrorFmt(dbtext::kNoIndexForFields, {fields}, LDataSet);
  return def;
}

void TIndexDefs::Update() {
  if (!FUpdated && LDataSet != nullptr) LDataSet->UpdateIndexDefs();
  FUpdated = true;
}

}  // namespace platform
