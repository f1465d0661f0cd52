#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseDefItems.h"

#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantCore.h"

namespace dve {

using namespace defitems;

// ---- Definitions ----

TDVEConstraintDefNotNull::TDVEConstraintDefNotNull() : TDVEConstraintDef(ctNotNull) {
  ObjectID = 0;
}

void TDVEConstraintDefNotNull::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  if (const auto* s = dynamic_cast<const TDVEConstraintDefNotNull*>(&source); s && s != this) {
    ColumnName = s->ColumnName;
    ColumnObjectID = s->ColumnObjectID;
  }
}

TDVEConstraintDefCheck::TDVEConstraintDefCheck()
    : TDVEConstraintDef(ctCheck),
      MinValue(std::make_unique<TDVEVariant>(bftUnknown)),
      MaxValue(std::make_unique<TDVEVariant>(bftUnknown)) {
  ObjectID = 0;
}

TDVEConstraintDefCheck::~TDVEConstraintDefCheck() = default;

void TDVEConstraintDefCheck::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  if (const auto* s = dynamic_cast<const TDVEConstraintDefCheck*>(&source); s && s != this) {
    ColumnName = s->ColumnName;
    ColumnObjectID = s->ColumnObjectID;
    MinValue->Assign(s->MinValue.get(), true, false);
    MaxValue->Assign(s->MaxValue.get(), true, false);
  }
}

TDVEConstraintDefUnique::TDVEConstraintDefUnique() : TDVEConstraintDefUnique(ctUnique) {}

TDVEConstraintDefUnique::TDVEConstraintDefUnique(TDVEConstraintType type) : TDVEConstraintDef(type) {
  ObjectID = -1;
}

void TDVEConstraintDefUnique::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  if (const auto* s = dynamic_cast<const TDVEConstraintDefUnique*>(&source); s && s != this) {
    IndexName = s->IndexName;
    IndexObjectID = s->IndexObjectID;
    Columns = s->Columns;
  }
}

TDVEConstraintDefPrimary::TDVEConstraintDefPrimary() : TDVEConstraintDefUnique(ctPK) {}

TDVEConstraintDefForeignKeyAction::TDVEConstraintDefForeignKeyAction()
    : TDVEConstraintDefForeignKeyAction(ctFKAction) {}

TDVEConstraintDefForeignKeyAction::TDVEConstraintDefForeignKeyAction(TDVEConstraintType type)
    : TDVEConstraintDef(type) {
  ObjectID = -1;
}

void TDVEConstraintDefForeignKeyAction::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  if (const auto* s = dynamic_cast<const TDVEConstraintDefForeignKeyAction*>(&source); s && s != this) {
    ReferencedTableName = s->ReferencedTableName;
    ReferencedTableObjectID = s->ReferencedTableObjectID;
    ReferencedFKName = s->ReferencedFKName;
    ReferencedFKObjectID = s->ReferencedFKObjectID;
    DeleteAction = s->DeleteAction;
    UpdateAction = s->UpdateAction;
    MatchType = s->MatchType;
    Columns = s->Columns;
  }
}

TDVEConstraintDefForeignKey::TDVEConstraintDefForeignKey() : TDVEConstraintDefForeignKeyAction(ctFK) {}

std::unique_ptr<TDVEConstraintDef> DVECreateConstraintDef(TDVEConstraintType type, int32_t unknownTypeCode) {
  switch (type) {
    case ctPK:
      return std::make_unique<TDVEConstraintDefPrimary>();
    case ctFK:
      return std::make_unique<TDVEConstraintDefForeignKey>();
    case ctUnique:
      return std::make_unique<TDVEConstraintDefUnique>();
    case ctNotNull:
      return std::make_unique<TDVEConstraintDefNotNull>();
    case ctCheck:
      return std::make_unique<TDVEConstraintDefCheck>();
    case ctFKAction:
      return std::make_unique<TDVEConstraintDefForeignKeyAction>();
  }
  throw EDVEException(unknownTypeCode, u"Not implemented yet");
}

// ---- TDVEConstraintDefs ----

TDVEConstraintDef* TDVEConstraintDefs::AppendKind(TDVEConstraintType type, int32_t unknownTypeCode) {
  auto* def = static_cast<TDVEConstraintDef*>(AppendOwned(DVECreateConstraintDef(type, unknownTypeCode)));
  if (type == ctFK) ForeignKeysExists = true;
  if (type == ctFKAction) ForeignKeysActionsExists = true;
  return def;
}

TDVEConstraintDefNotNull* TDVEConstraintDefs::AddNotNull() {
  return static_cast<TDVEConstraintDefNotNull*>(AppendKind(ctNotNull, 30035));
}
TDVEConstraintDefCheck* TDVEConstraintDefs::AddCheck() {
  return static_cast<TDVEConstraintDefCheck*>(AppendKind(ctCheck, 30035));
}
TDVEConstraintDefPrimary* TDVEConstraintDefs::AddPK() {
  return static_cast<TDVEConstraintDefPrimary*>(AppendKind(ctPK, 30035));
}
TDVEConstraintDefUnique* TDVEConstraintDefs::AddUnique() {
  return static_cast<TDVEConstraintDefUnique*>(AppendKind(ctUnique, 30035));
}
TDVEConstraintDefForeignKey* TDVEConstraintDefs::AddFK() {
  return static_cast<TDVEConstraintDefForeignKey*>(AppendKind(ctFK, 30035));
}
TDVEConstraintDefForeignKeyAction* TDVEConstraintDefs::AddFKAction() {
  return static_cast<TDVEConstraintDefForeignKeyAction*>(AppendKind(ctFKAction, 30035));
}

void TDVEConstraintDefs::Assign(const TDVEMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  ForeignKeysExists = false;
  ForeignKeysActionsExists = false;
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TDVEMetaObjectDef* item = source.GetDef(i);
    const auto* c = dynamic_cast<const TDVEConstraintDef*>(item);
    if (!c) throw EDVEException(30035, u"Not implemented yet");
    AppendKind(c->ConstraintType(), 30035)->Assign(*c);
  }
}

void TDVEConstraintDefs::RecalcFlags() {
  ForeignKeysExists = false;
  ForeignKeysActionsExists = false;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TDVEConstraintType t = GetDef(i)->ConstraintType();
    if (t == ctFK) ForeignKeysExists = true;
    if (t == ctFKAction) ForeignKeysActionsExists = true;
  }
}

void TDVEConstraintDefs::Delete(int32_t index) {
  TDVETypedDefs::Delete(index);
  RecalcFlags();
}

bool TDVEConstraintDefs::AnyActionOtherThanNoAction(
    TDVEConstraintForeignKeyAction TDVEConstraintDefForeignKeyAction::*action) const {
  if (!ForeignKeysActionsExists) return false;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (const auto* a = dynamic_cast<const TDVEConstraintDefForeignKeyAction*>(GetDef(i));
        a && a->ConstraintType() == ctFKAction && a->*action != cfkaNoAction)
      return true;
  return false;
}

bool TDVEConstraintDefs::ForeignKeysActionsUpdateExists() const {
  return AnyActionOtherThanNoAction(&TDVEConstraintDefForeignKeyAction::UpdateAction);
}

bool TDVEConstraintDefs::ForeignKeysActionsDeleteExists() const {
  return AnyActionOtherThanNoAction(&TDVEConstraintDefForeignKeyAction::DeleteAction);
}

void TDVEConstraintDefs::ExtractForeignKeys(TDVEConstraintDefs* destination) {
  for (int32_t i = 0; i < GetCount();) {
    const TDVEConstraintDef* c = GetDef(i);
    if (c->ConstraintType() != ctFK && c->ConstraintType() != ctFKAction) {
      ++i;
      continue;
    }
    if (destination && c->ConstraintType() == ctFK) destination->AddFK()->Assign(*c);
    TDVETypedDefs::Delete(i);
  }
  ForeignKeysExists = false;
  ForeignKeysActionsExists = false;
}

// ---- Stream forms ----

// ---- Constraints ----

void TDVEConstraintDefNotNull::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteI32(stream, ColumnObjectID, 10242);
  WriteText(stream, ColumnName, 10247);
}

void TDVEConstraintDefNotNull::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  ColumnObjectID = ReadI32(stream, 10251);
  ColumnName = ReadText(stream, 10256);
}

void TDVEConstraintDefCheck::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteI32(stream, ColumnObjectID, 10229);
  WriteText(stream, ColumnName, 10225);
  MinValue->SaveToStream(stream);
  MaxValue->SaveToStream(stream);
}

void TDVEConstraintDefCheck::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  ColumnObjectID = ReadI32(stream, 10232);
  ColumnName = ReadText(stream, 10237);
  MinValue->LoadFromStream(stream);
  MaxValue->LoadFromStream(stream);
}

namespace {
void SaveColumns(TDVEStream& s, const std::vector<TDVEConstraintColumn>& columns, int32_t countCode, int32_t idCode,
                 int32_t nameCode) {
  WriteI32(s, static_cast<int32_t>(columns.size()), countCode);
  for (const auto& c : columns) {
    WriteI32(s, c.ColumnObjectID, idCode);
    WriteText(s, c.ColumnName, nameCode);
  }
}
void LoadColumns(TDVEStream& s, std::vector<TDVEConstraintColumn>& columns, int32_t countCode, int32_t idCode,
                 int32_t nameCode) {
  const int32_t n = ReadCount(s, countCode);
  columns.clear();
  for (int32_t i = 0; i < n; ++i) {
    TDVEConstraintColumn c;
    c.ColumnObjectID = ReadI32(s, idCode);
    c.ColumnName = ReadText(s, nameCode);
    columns.push_back(std::move(c));
  }
}
}  // namespace

void TDVEConstraintDefUnique::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteI32(stream, IndexObjectID, 30318);
  WriteText(stream, IndexName, 30400);
  SaveColumns(stream, Columns, 30394, 30395, 30397);
}

void TDVEConstraintDefUnique::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  IndexObjectID = ReadI32(stream, 30317);
  IndexName = ReadText(stream, 30396);
  LoadColumns(stream, Columns, 30309, 30310, 30311);
}

void TDVEConstraintDefForeignKeyAction::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteText(stream, ReferencedTableName, 11408);
  WriteI32(stream, ReferencedTableObjectID, 11410);
  WriteText(stream, ReferencedFKName, 11436);
  WriteI32(stream, ReferencedFKObjectID, 11438);
  WriteU8(stream, static_cast<uint8_t>(DeleteAction), 11412);
  WriteU8(stream, static_cast<uint8_t>(UpdateAction), 11413);
  WriteU8(stream, static_cast<uint8_t>(MatchType), 11411);
  SaveColumns(stream, Columns, 11414, 11415, 11416);
}

void TDVEConstraintDefForeignKeyAction::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  ReferencedTableName = ReadText(stream, 11398);
  ReferencedTableObjectID = ReadI32(stream, 11400);
  ReferencedFKName = ReadText(stream, 11439);
  ReferencedFKObjectID = ReadI32(stream, 11441);
  DeleteAction = static_cast<TDVEConstraintForeignKeyAction>(ReadU8(stream, 11402));
  UpdateAction = static_cast<TDVEConstraintForeignKeyAction>(ReadU8(stream, 11403));
  MatchType = static_cast<TDVEConstraintForeignKeyMatchType>(ReadU8(stream, 11401));
  LoadColumns(stream, Columns, 11404, 11405, 11406);
}

void TDVEConstraintDefs::SaveToStream(TDVEStream& stream) {
  TDVEMetaObjectDefs::SaveToStream(stream);
  for (int32_t i = 0; i < GetCount(); ++i) {
    WriteU8(stream, static_cast<uint8_t>(GetDef(i)->ConstraintType()), 10219);
    GetDef(i)->SaveToStream(stream);
  }
}

void TDVEConstraintDefs::LoadFromStream(TDVEStream& stream) {
  ForeignKeysExists = false;
  ForeignKeysActionsExists = false;
  TDVEMetaObjectDefs::LoadFromStream(stream);
  for (int32_t i = 0; i < LoadedItemCount; ++i) {
    const uint8_t type = ReadU8(stream, 10220);
    if (type > ctFKAction) throw EDVEException(30316, u"Unknown Constraint Type: '%d'", {static_cast<int32_t>(type)});
    AppendKind(static_cast<TDVEConstraintType>(type), 30316)->LoadFromStream(stream);
  }
}

// ---- Constraints of indexes ----

TDVEConstraintDefUnique* AddIndexConstraintDef(const TDVEIndexDef& indexDef, TDVEConstraintDefs& constraintDefs) {
  TDVEConstraintDefUnique* def = nullptr;
  if (indexDef.Primary)
    def = constraintDefs.AddPK();
  else if (indexDef.Unique)
    def = constraintDefs.AddUnique();
  else
    return nullptr;
  def->SetName(indexDef.Name());
  def->IndexName = indexDef.Name();
  def->IndexObjectID = indexDef.ObjectID;
  def->Columns.clear();
  for (int32_t i = 0; i < indexDef.ColumnCount(); ++i)
    def->Columns.push_back({.ColumnName = indexDef.GetIndexColumn(i).FieldName(), .ColumnObjectID = 0});
  return def;
}

std::unique_ptr<TDVEConstraintDefs> DVECopyDefs(const TDVEConstraintDefs& source) {
  auto copy = std::make_unique<TDVEConstraintDefs>();
  copy->Assign(source);
  return copy;
}

}  // namespace dve
