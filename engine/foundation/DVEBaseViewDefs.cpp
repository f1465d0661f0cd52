#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEBaseDefItems.h"

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVETypesArrays.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Clock.h"

namespace dve {

using namespace defitems;

TDVEViewDef::TDVEViewDef()
    : ChildrenNames(std::make_unique<TDVEObjectNameArray>()),
      ChildrenCRC(std::make_unique<TDVEIntegerArray>(0, 10, 100)),
      ColumnNames(std::make_unique<TDVEObjectNameArray>()) {
  ObjectID = 0;
}

TDVEViewDef::TDVEViewDef(const std::u16string& name, const std::u16string& selectStatement,
                         TDVEWideStringList& childrenNames, TDVEWideStringList* columnNames, bool withCheckOption,
                         const std::u16string& comment)
    : TDVEViewDef() {
  SetName(name);
  SelectStatement = selectStatement;
  WithCheckOption = withCheckOption;
  Comment = comment;
  for (int32_t i = 0; i < childrenNames.Count(); ++i) ChildrenNames->Add(childrenNames.GetStrings(i));
  if (columnNames)
    for (int32_t i = 0; i < columnNames->Count(); ++i) ColumnNames->Add(columnNames->GetStrings(i));
  RebuildChildrenCRC();
  CreationDate = platform::Now();
}

TDVEViewDef::~TDVEViewDef() = default;

void TDVEViewDef::RebuildChildrenCRC() {
  ChildrenCRC->SetSize(0);
  for (int32_t i = 0; i < ChildrenNames->Count(); ++i)
    ChildrenCRC->Append(static_cast<int32_t>(DVECalcWideStringCRC(ChildrenNames->GetString(i), true)));
}

void TDVEViewDef::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  const auto* s = dynamic_cast<const TDVEViewDef*>(&source);
  if (!s || s == this) return;
  SelectStatement = s->SelectStatement;
  Comment = s->Comment;
  WithCheckOption = s->WithCheckOption;
  ChildrenNames->Assign(s->ChildrenNames.get());
  ChildrenCRC->Assign(*s->ChildrenCRC);
  ColumnNames->Assign(s->ColumnNames.get());
  CreationDate = s->CreationDate;
}

bool TDVEViewDef::FindChild(uint32_t nameCRC) const {
  return ChildrenCRC->IsValueExists(static_cast<int32_t>(nameCRC));
}

bool TDVEViewDef::FindChild(std::u16string_view name) const {
  const auto crc = static_cast<int32_t>(DVECalcWideStringCRC(name, true));
  for (int32_t i = 0; i < ChildrenCRC->ItemCount && i < ChildrenNames->Count(); ++i)
    if (ChildrenCRC->Items[i] == crc && DVESameNameText(ChildrenNames->GetString(i), name)) return true;
  return false;
}

// ---- TDVEViewDefs ----

TDVEMetaObjectDef* TDVEViewDefs::InternalAddCreated() {
  return AppendOwned(std::make_unique<TDVEViewDef>());
}

bool TDVEViewDefs::FindChildren(std::u16string_view name) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (GetDef(i)->FindChild(name)) return true;
  return false;
}

void TDVEViewDefs::DeleteChildren(std::u16string_view name) {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (GetDef(i)->FindChild(name)) Delete(i);
}

// ---- Stream forms ----

// ---- Views ----

void TDVEViewDef::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteText(stream, SelectStatement, 12558);
  WriteText(stream, Comment, 12559);
  WriteFlag(stream, WithCheckOption, 12575);
  ChildrenNames->SaveToStream(stream, false);
  ColumnNames->SaveToStream(stream, false);
}

void TDVEViewDef::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  SelectStatement = ReadText(stream, 12555);
  Comment = ReadText(stream, 12576);
  WithCheckOption = ReadFlag(stream, 12556);
  ChildrenNames->LoadFromStream(stream);
  ColumnNames->LoadFromStream(stream);
  RebuildChildrenCRC();
}

void TDVEViewDefs::SaveToStream(TDVEStream& stream) {
  TDVEMetaObjectDefs::SaveToStream(stream);
  for (int32_t i = 0; i < GetCount(); ++i) GetDef(i)->SaveToStream(stream);
}

void TDVEViewDefs::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDefs::LoadFromStream(stream);
  for (int32_t i = 0; i < LoadedItemCount; ++i) InternalAddCreated()->LoadFromStream(stream);
}

}  // namespace dve
