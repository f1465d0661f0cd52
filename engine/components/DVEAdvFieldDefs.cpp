/*
 * Keeps the ordered list of a table's field definitions, each owning its default, minimum and
 * maximum as separate variant objects. Entries are reached by position through a range-checked
 * accessor, or by name through one case-blind lookup that finding and deleting share. Copying goes
 * through the definitions' own assignment, so two lists hold equal contents but share no object.
 */
#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariant.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

uint32_t UpperNameCRC(std::u16string_view name) {
  return DVECalcWideStringCRC(platform::UpperCaseWide(name), false);
}

}  // namespace

TDVEAdvFieldDef::TDVEAdvFieldDef()
    : DefaultValue(std::make_unique<TDVEVariant>(bftUnknown)),
      MinValue(std::make_unique<TDVEVariant>(bftUnknown)),
      MaxValue(std::make_unique<TDVEVariant>(bftUnknown)) {}

TDVEAdvFieldDef::~TDVEAdvFieldDef() = default;

// The variants are filled in place, not replaced, so pointers to this definition's three variants
// stay valid.
void TDVEAdvFieldDef::Assign(const TDVEAdvFieldDef& source) {
  if (&source == this) return;
  Name = source.Name;
  DataType = source.DataType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue->Assign(source.DefaultValue.get(), true, false);
  MinValue->Assign(source.MinValue.get(), true, false);
  MaxValue->Assign(source.MaxValue.get(), true, false);
  AutoincIncrement = source.AutoincIncrement;
  AutoincInitialValue = source.AutoincInitialValue;
  AutoincMinValue = source.AutoincMinValue;
  AutoincMaxValue = source.AutoincMaxValue;
  AutoincCycled = source.AutoincCycled;
  BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  BlobCompressionMode = source.BlobCompressionMode;
  BlobBlockSize = source.BlobBlockSize;
}

TDVEAdvFieldDef* TDVEAdvFieldDefs::Defs(int32_t index) const {
  if (index < 0 || index >= Count())
    throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FDefs[static_cast<size_t>(index)].get();
}

// The accessor is called only for its range check. The definition that stood there is freed, so
// pointers to it obtained earlier dangle.
void TDVEAdvFieldDefs::SetDefs(int32_t index, std::unique_ptr<TDVEAdvFieldDef> def) {
  (void)Defs(index);
  FDefs[static_cast<size_t>(index)] = std::move(def);
}

// The list holds pointers to the definitions, so the returned one stays valid while the list
// grows, until its entry is erased or replaced.
TDVEAdvFieldDef* TDVEAdvFieldDefs::AddFieldDef() {
  FDefs.push_back(std::make_unique<TDVEAdvFieldDef>());
  return FDefs.back().get();
}

TDVEAdvFieldDef* TDVEAdvFieldDefs::Add(std::u16string_view name, TDVEAdvancedFieldType dataType, int32_t size,
                                       bool required) {
  TDVEAdvFieldDef* def = AddFieldDef();
  def->Name = name;
  def->DataType = dataType;
  def->Size = size;
  def->Required = required;
  return def;
}

// An unknown name raises 30349. Later definitions move down one index, so indexes kept from before
// are stale.
void TDVEAdvFieldDefs::DeleteFieldDef(std::u16string_view fieldName) {
  const int32_t index = IndexOf(fieldName);
  if (index < 0) throw EDVEException(30349, u"Field '%s' not found", {std::u16string(fieldName)});
  FDefs.erase(FDefs.begin() + index);
}

// Gives the first match, or -1. "Name" finds "NAME", as both sides are upper-cased. The checksum
// comparison comes first; the texts are compared too because different names can share a CRC.
int32_t TDVEAdvFieldDefs::IndexOf(std::u16string_view name) const {
  const std::u16string upper = platform::UpperCaseWide(name);
  const uint32_t crc = DVECalcWideStringCRC(upper, false);
  for (size_t i = 0; i < FDefs.size(); ++i) {
    const std::u16string& candidate = FDefs[i]->Name;
    if (UpperNameCRC(candidate) == crc && platform::UpperCaseWide(candidate) == upper) return static_cast<int32_t>(i);
  }
  return -1;
}

TDVEAdvFieldDef* TDVEAdvFieldDefs::Find(std::u16string_view name) const {
  const int32_t index = IndexOf(name);
  return index < 0 ? nullptr : FDefs[static_cast<size_t>(index)].get();
}

bool TDVEAdvFieldDefs::IsVarcharExists() const {
  for (const auto& def : FDefs)
    if (def->DataType == aftString || def->DataType == aftWideString) return true;
  return false;
}

void TDVEAdvFieldDefs::Assign(const TDVEAdvFieldDefs& source) {
  // Without this test the clearing below would empty the source before it is read.
  if (&source == this) return;
  Clear();
  for (const auto& def : source.FDefs) AddFieldDef()->Assign(*def);
}

}  // namespace dve
