#include "engine/foundation/DVEBaseMetaDefs.h"
#include "engine/foundation/DVEBaseDefItems.h"

#include <string>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

using namespace defitems;

// ---- TDVEMetaObjectDef ----

void TDVEMetaObjectDef::SetName(std::u16string_view name) {
  FName = name;
  FNameCRC = DVECalcWideStringCRC(FName, true);
}

void TDVEMetaObjectDef::Assign(const TDVEMetaObjectDef& source) {
  if (&source == this) return;
  FName = source.FName;
  FNameCRC = source.FNameCRC;
  ObjectID = source.ObjectID;
}

// ---- TDVESequenceDef ----

void TDVESequenceDef::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  if (const auto* s = dynamic_cast<const TDVESequenceDef*>(&source); s && s != this) {
    DataType = s->DataType;
    MinValue = s->MinValue;
    MaxValue = s->MaxValue;
    LastValue = s->LastValue;
    Increment = s->Increment;
    Cycled = s->Cycled;
  }
}

int64_t TDVESequenceDef::GetNextVal() {
  LastValue = platform::CheckedAdd<int64_t>(LastValue, Increment);
  if (LastValue > MaxValue) {
    if (!Cycled) throw EDVEException(30009, u"Sequence '%s' overflow", {Name()});
    LastValue = MinValue;
  }
  return LastValue;
}

// ---- TDVEMetaObjectDefs ----

TDVEMetaObjectDefs::~TDVEMetaObjectDefs() = default;

void TDVEMetaObjectDefs::CheckIndex(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(FItems.size())) throw platform::ERangeError();
}

TDVEMetaObjectDef* TDVEMetaObjectDefs::InternalAddCreated() {
  throw EDVEException(30339, u"The method '%s' not overrided in class '%s'", {u"InternalAddCreated", ClassName()});
}

void TDVEMetaObjectDefs::Assign(const TDVEMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TDVEMetaObjectDef* item = source.GetDef(i);
    // A named item's checksum is its name's: it need not be worked out again.
    const int32_t existing =
        item->Name().empty() ? GetDefNumberByName(item->Name()) : DefNumberByNameCRC(item->NameCRC(), item->Name());
    if (existing >= 0) throw EDVEException(10424, u"Duplicate field name %s", {item->Name()});
    InternalAddCreated()->Assign(*item);
  }
}

TDVEMetaObjectDef* TDVEMetaObjectDefs::AppendOwned(std::unique_ptr<TDVEMetaObjectDef> def) {
  FItems.push_back(std::move(def));
  return FItems.back().get();
}

int32_t TDVEMetaObjectDefs::Add(std::unique_ptr<TDVEMetaObjectDef> def) {
  if (!def || !AcceptsDef(*def)) throw platform::EInvalidCast();
  AppendOwned(std::move(def));
  return static_cast<int32_t>(FItems.size()) - 1;
}

void TDVEMetaObjectDefs::Delete(int32_t index) {
  CheckIndex(index);
  // The item goes before the slot, as the list's own destruction order.
  FItems[static_cast<size_t>(index)].reset();
  FItems.erase(FItems.begin() + index);
}

void TDVEMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TDVEMetaObjectDef> def) {
  if (index < 0 || index > static_cast<int32_t>(FItems.size())) throw platform::ERangeError();
  if (!def || !AcceptsDef(*def)) throw platform::EInvalidCast();
  FItems.insert(FItems.begin() + index, std::move(def));
}

void TDVEMetaObjectDefs::Move(int32_t curIndex, int32_t newIndex) {
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (curIndex == newIndex) return;
  std::unique_ptr<TDVEMetaObjectDef> item = std::move(FItems[static_cast<size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
}

void TDVEMetaObjectDefs::Clear() {
  while (GetCount() > 0) Delete(0);
}

TDVEMetaObjectDef* TDVEMetaObjectDefs::GetDef(int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TDVEMetaObjectDefs::SetDef(int32_t index, std::unique_ptr<TDVEMetaObjectDef> def) {
  CheckIndex(index);
  if (!def || !AcceptsDef(*def)) throw platform::EInvalidCast();
  FItems[static_cast<size_t>(index)] = std::move(def);
}

int32_t TDVEMetaObjectDefs::GetDefNumberByCRC(uint32_t nameCRC) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->NameCRC() == nameCRC) return static_cast<int32_t>(i);
  return -1;
}

// The checksum comes first; two names that share one are still told apart
// by their upper-cased text.
int32_t TDVEMetaObjectDefs::GetDefNumberByName(std::u16string_view name) const {
  return DefNumberByNameCRC(DVECalcWideStringCRC(name, true), name);
}

int32_t TDVEMetaObjectDefs::DefNumberByNameCRC(uint32_t nameCRC, std::u16string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->NameCRC() == nameCRC && DVESameNameText(FItems[i]->Name(), name)) return static_cast<int32_t>(i);
  return -1;
}

TDVEMetaObjectDef* TDVEMetaObjectDefs::GetDefByName(std::u16string_view name) const {
  const int32_t i = GetDefNumberByName(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

int32_t TDVEMetaObjectDefs::GetDefNumberByObjectId(int32_t objectID) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ObjectID == objectID) return static_cast<int32_t>(i);
  return -1;
}

TDVEMetaObjectDef* TDVEMetaObjectDefs::GetDefByObjectId(int32_t objectID) const {
  const int32_t i = GetDefNumberByObjectId(objectID);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

// ---- TDVESequenceDefs ----

TDVEMetaObjectDef* TDVESequenceDefs::InternalAddCreated() {
  return AppendOwned(std::make_unique<TDVESequenceDef>());
}

// ---- Stream forms ----

// ---- Base part ----

void TDVEMetaObjectDef::SaveToStream(TDVEStream& stream) const {
  WriteText(stream, FName, 10164);
  WriteI32(stream, ObjectID, 10168);
}

void TDVEMetaObjectDef::LoadFromStream(TDVEStream& stream) {
  SetName(ReadText(stream, 10166));
  ObjectID = ReadI32(stream, 10169);
}

// ---- Sequence ----

void TDVESequenceDef::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteU8(stream, static_cast<uint8_t>(DataType), 10206);
  WriteI64(stream, MinValue, 10207);
  WriteI64(stream, MaxValue, 10208);
  WriteI64(stream, LastValue, 10209);
  WriteI64(stream, Increment, 10210);
  WriteU8(stream, Cycled ? defstream::kCycledTrue : defstream::kCycledFalse, 10211);
}

void TDVESequenceDef::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  DataType = static_cast<TDVEBaseFieldType>(ReadU8(stream, 10212));
  MinValue = ReadI64(stream, 10213);
  MaxValue = ReadI64(stream, 10214);
  LastValue = ReadI64(stream, 10215);
  Increment = ReadI64(stream, 10216);
  Cycled = ReadFlag(stream, 10217);
}

// ---- Lists ----

void TDVEMetaObjectDefs::SaveToStream(TDVEStream& stream) {
  WriteI32(stream, GetCount(), 10158);
}

void TDVEMetaObjectDefs::LoadFromStream(TDVEStream& stream) {
  Clear();
  LoadedItemCount = ReadCount(stream, 10159);
}

}  // namespace dve
