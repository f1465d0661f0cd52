#include "engine/foundation/DVESQLParams.h"

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVETypesHashArray.h"
#include "engine/foundation/DVETypesText.h"

namespace dve {

namespace {

// A name may have been typed with a secret in it: it is overwritten every
// time, not only while encryption is in use.
void WipeText(std::u16string& s) {
  DVEWipeWideString(s, false);
}

}  // namespace

// ---- TDVESQLParam ---------------------------------------------------------------

TDVESQLParam::TDVESQLParam() : TDVEVariant(bftUnknown) {}

TDVESQLParam::~TDVESQLParam() {
  WipeText(FName);
}

void TDVESQLParam::SetName(const std::u16string& name) {
  WipeText(FName);
  FName = name;
  FNameCRC = DVECalcWideStringCRC(FName, true);
}

void TDVESQLParam::Assign(const TDVEVariant* source, bool copyDataFlag, bool assignName) {
  TDVEVariant::Assign(source, copyDataFlag, assignName);
  if (assignName)
    if (const auto* param = dynamic_cast<const TDVESQLParam*>(source)) SetName(param->FName);
}

void TDVESQLParam::SaveToStream(platform::TStream& stream) const {
  DVESaveWideStringToStream(FName, stream, 11193);
  TDVEVariant::SaveToStream(stream);
}

void TDVESQLParam::LoadFromStream(platform::TStream& stream) {
  std::u16string name;
  DVELoadWideStringFromStream(name, stream, 11191);
  SetName(name);
  WipeText(name);
  TDVEVariant::LoadFromStream(stream);
}

// ---- TDVESQLParams ----------------------------------------------------------------

TDVESQLParams::TDVESQLParams() : FParamList(0, 10, 100) {}

TDVESQLParams::~TDVESQLParams() {
  Clear();
}

TDVESQLParam* TDVESQLParams::GetValue(int32_t index) const {
  return FParamList.Get<TDVESQLParam>(index);
}

void TDVESQLParams::SetValue(int32_t index, std::unique_ptr<TDVESQLParam> value) {
  std::unique_ptr<TDVESQLParam> old(FParamList.Get<TDVESQLParam>(index));
  FParamList.SetItem(index, value.release());
}

TDVESQLParam* TDVESQLParams::AddCreated() {
  auto param = std::make_unique<TDVESQLParam>();
  FParamList.Add(param.get());
  return param.release();
}

void TDVESQLParams::Clear() {
  for (int32_t i = 0; i < FParamList.Count(); ++i) {
    try {
      delete FParamList.Get<TDVESQLParam>(i);
    } catch (...) {
      // One parameter that cannot be freed does not keep the others.
    }
  }
  FParamList.Clear();
}

void TDVESQLParams::Assign(const TDVESQLParams* source) {
  if (source == nullptr) throw EDVEException(12092, u"Nil pointer occured");
  if (source == this) return;
  Clear();
  for (int32_t i = 0; i < source->Count(); ++i) AddCreated()->Assign(source->GetValue(i), true, true);
}

int32_t TDVESQLParams::FindByNameCRC(uint32_t nameCRC) const {
  for (int32_t i = 0; i < FParamList.Count(); ++i)
    if (FParamList.Get<TDVESQLParam>(i)->NameCRC() == nameCRC) return i;
  return -1;
}

int32_t TDVESQLParams::GetParamIndexByName(const std::u16string& name) const {
  const uint32_t crc = DVECalcWideStringCRC(name, true);
  for (int32_t i = 0; i < FParamList.Count(); ++i) {
    const TDVESQLParam* p = FParamList.Get<TDVESQLParam>(i);
    if (p->NameCRC() == crc && DVESameNameText(p->Name(), name)) return i;
  }
  return -1;
}

TDVESQLParam* TDVESQLParams::GetParamByName(const std::u16string& name) const {
  const int32_t i = GetParamIndexByName(name);
  return i < 0 ? nullptr : GetValue(i);
}

void TDVESQLParams::SaveToStream(platform::TStream& stream) const {
  const int32_t n = Count();
  DVEWriteInt32ToStream(n, stream, 11189);
  for (int32_t i = 0; i < n; ++i) GetValue(i)->SaveToStream(stream);
}

void TDVESQLParams::LoadFromStream(platform::TStream& stream) {
  const int32_t n = DVEReadInt32FromStream(stream, 11188);
  Clear();
  // A damaged count ends with the stream: each parameter needs its bytes.
  for (int32_t i = 0; i < n; ++i) AddCreated()->LoadFromStream(stream);
}

uint32_t TDVESQLParams::GetHashValue() const {
  uint32_t h = DVEParamsHashSeed;
  // The position is the seed as a byte; past 256 parameters it wraps.
  for (int32_t i = 0; i < Count(); ++i)
    h = DVECombineHashValues(h, GetValue(i)->GetBinaryHash(), static_cast<uint8_t>(i));
  return h;
}

platform::Variant TDVESQLParams::AsVariant() const {
  const int32_t n = Count();
  if (n == 0) return platform::Variant::Null();
  if (n == 1) return GetValue(0)->AsVariant();
  std::vector<platform::Variant> items;
  items.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) items.push_back(GetValue(i)->AsVariant());
  return platform::Variant::VariantArray(std::move(items), 0);
}

void TDVESQLParams::SetAsVariant(const platform::Variant& value) {
  if (value.IsNull()) return Clear();
  if (value.IsArray()) {
    const bool bytes = (value.VarType() & platform::varTypeMask) == platform::varByte;
    const int64_t n = static_cast<int64_t>(value.HighBound()) - value.LowBound() + 1;
    while (Count() < n) AddCreated();
    for (int32_t k = 0; k < n; ++k) {
      const platform::Variant element =
          bytes ? platform::Variant(value.Bytes()[static_cast<size_t>(k)]) : value.Items()[static_cast<size_t>(k)];
      GetValue(k)->SetAsVariant(element);
    }
    return;
  }
  if (Count() == 0) AddCreated();
  GetValue(0)->SetAsVariant(value);
}

}  // namespace dve
