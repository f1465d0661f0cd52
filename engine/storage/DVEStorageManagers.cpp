#include "engine/storage/DVEStorageManagers.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- TDVEIndex ----

TDVEIndex::TDVEIndex(TDVEBaseIndexManager* aIndexManager) : LIndexManager(aIndexManager), LTableData(nullptr) {
  if (!aIndexManager) throw EDVEException(11881, u"Nil pointer occured");
  LTableData = aIndexManager->TableData();
  if (!LTableData) throw EDVEException(11882, u"Nil pointer occured");
}

TDVEIndex::~TDVEIndex() = default;

void TDVEIndex::StoreIndexDef(const TDVEIndexDef& aIndexDef) {
  auto copy = std::make_unique<TDVEIndexDef>();
  copy->Assign(aIndexDef);
  FIndexDef = std::move(copy);
}

void TDVEIndex::CreateIndex(TDVECursor& /*cursor*/, TDVEIndexDef& aIndexDef) {
  StoreIndexDef(aIndexDef);
}
void TDVEIndex::CreateIndex(int32_t /*sessionID*/, int32_t /*pageNo*/, TDVEIndexDef& aIndexDef) {
  StoreIndexDef(aIndexDef);
}
void TDVEIndex::OpenIndex(const TDVEIndexDef& aIndexDef) {
  StoreIndexDef(aIndexDef);
}

// ---- TDVEBaseFieldManager ----

TDVEBaseFieldManager::TDVEBaseFieldManager(TDVETableData* tableData, TDVEBaseSequenceManager* sequenceManager)
    : FFieldDefs(std::make_unique<TDVEFieldDefs>()), FTableData(tableData), FSequenceManager(sequenceManager) {}

TDVEBaseFieldManager::~TDVEBaseFieldManager() = default;

void TDVEBaseFieldManager::LoadFromStream(TDVEStream& stream) {
  FFieldDefs->EngineVersion = FEngineVersion;
  FFieldDefs->LoadFromStream(stream);
}

void TDVEBaseFieldManager::SaveToStream(TDVEStream& stream) {
  FFieldDefs->EngineVersion = FEngineVersion;
  FFieldDefs->SaveToStream(stream);
}

void TDVEBaseFieldManager::ApplyAutoIncValuesToRecordBuffer(TDVEBaseSession& session, uint8_t* recordBuffer) {
  if (!FFieldDefs->AutoIncFieldsExists) return;
  if (!FSequenceManager) throw EDVEException(30010, u"Sequence #%d not found", {-1});
  for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
    const TDVEFieldDef& f = *FFieldDefs->GetDef(i);
    if (!IsAutoIncAdvancedFieldType(f.AdvancedFieldType)) continue;
    // Auto-increment fields are at most 8 bytes wide.
    const auto width = static_cast<size_t>(std::clamp(f.MemoryDataSize, 0, 8));
    uint8_t* field = recordBuffer + f.MemoryOffset;
    int64_t v;
    if (DVEIsFieldNull(recordBuffer, i)) {
      v = FSequenceManager->GetNextVal(session, f.SequenceDefObjectId);
    } else {
      v = static_cast<int64_t>(platform::GetUN(field, static_cast<int>(width)));
      FSequenceManager->GetNextVal(session, f.SequenceDefObjectId, v);
    }
    platform::PutUN(field, static_cast<int>(width), static_cast<uint64_t>(v));
    DVESetFieldNull(recordBuffer, i, false);
  }
}

// ---- TDVEBaseIndexManager ----

TDVEBaseIndexManager::TDVEBaseIndexManager(TDVETableData* aTableData)
    : LTableData(aTableData), FIndexDefs(std::make_unique<TDVEIndexDefs>()) {}

TDVEBaseIndexManager::~TDVEBaseIndexManager() {
  FOpenIndexList.clear();
}

void TDVEBaseIndexManager::LoadFromStream(TDVEStream& stream) {
  FIndexDefs->LoadFromStream(stream);
  if (TDVEPageManager* pm = LTableData ? LTableData->PageManager() : nullptr) pm->LoadFromStream(stream);
}

void TDVEBaseIndexManager::SaveToStream(TDVEStream& stream) {
  FIndexDefs->SaveToStream(stream);
  if (TDVEPageManager* pm = LTableData ? LTableData->PageManager() : nullptr) pm->SaveToStream(stream);
}

void TDVEBaseIndexManager::CreateIndexDefs(const TDVEIndexDefs& aIndexDefs) {
  FIndexDefs->Assign(aIndexDefs);
}

bool TDVEBaseIndexManager::IsIndexExists(TDVEWideStringList* fieldNames, TDVEWideStringList* ascDescList,
                                         TDVEWideStringList* caseSensitivityList) const {
  return FIndexDefs->IsIndexExists(fieldNames, ascDescList, caseSensitivityList);
}

int32_t TDVEBaseIndexManager::FindIndex(TDVEWideStringList* fieldNames, TDVEWideStringList* ascDescList,
                                        TDVEWideStringList* caseSensitivityList) const {
  return FIndexDefs->FindIndex(fieldNames, ascDescList, caseSensitivityList);
}

std::unique_ptr<TDVEIndex> TDVEBaseIndexManager::CreateIndexObject() {
  return std::make_unique<TDVEBTreeIndex>(this);
}

void TDVEBaseIndexManager::ClearIndexCache(int32_t sessionID) {
  std::lock_guard lock(FOpenIndexLock);
  for (const auto& index : FOpenIndexList) index->ClearIndexCache(sessionID);
}

TDVEIndex* TDVEBaseIndexManager::FindOpenIndex(int32_t indexID) const {
  std::lock_guard lock(FOpenIndexLock);
  for (const auto& index : FOpenIndexList)
    if (index->IndexDef() && index->IndexDef()->ObjectID == indexID) return index.get();
  return nullptr;
}

TDVEIndex* TDVEBaseIndexManager::OpenIndex(int32_t indexID) {
  if (TDVEIndex* open = FindOpenIndex(indexID)) return open;
  const TDVEIndexDef* def = FIndexDefs->GetDefByObjectId(indexID);
  if (!def) throw EDVEException(20018, u"Index not found");
  std::unique_ptr<TDVEIndex> index = CreateIndexObject();
  index->OpenIndex(*def);
  std::lock_guard lock(FOpenIndexLock);
  FOpenIndexList.push_back(std::move(index));
  return FOpenIndexList.back().get();
}

void TDVEBaseIndexManager::CloseIndex(int32_t indexID) {
  std::lock_guard lock(FOpenIndexLock);
  auto it = std::find_if(FOpenIndexList.begin(), FOpenIndexList.end(), [indexID](const auto& index) {
    return index->IndexDef() && index->IndexDef()->ObjectID == indexID;
  });
  if (it != FOpenIndexList.end()) FOpenIndexList.erase(it);
}

namespace {
// Closes an index when the scope ends, whatever happened.
struct IndexCloser {
  TDVEBaseIndexManager& manager;
  int32_t indexID;
  ~IndexCloser() { manager.CloseIndex(indexID); }
};
}  // namespace

int32_t TDVEBaseIndexManager::CreateIndex(TDVECursor& cursor, TDVEIndexDef& indexDef) {
  indexDef.ObjectID = LTableData->DatabaseData()->GetNewObjectId();
  auto stored = std::make_unique<TDVEIndexDef>();
  stored->Assign(indexDef);
  TDVEIndexDef* storedDef = stored.get();
  FIndexDefs->Add(std::move(stored));
  {
    platform::TOnFailure onFailure([&] {
      const int32_t at = FIndexDefs->GetDefNumberByObjectId(indexDef.ObjectID);
      if (at >= 0) FIndexDefs->Delete(at);
    });
    std::unique_ptr<TDVEIndex> builder = CreateIndexObject();
    builder->CreateIndex(cursor, indexDef);
    storedDef->Assign(indexDef);
  }
  return indexDef.ObjectID;
}

void TDVEBaseIndexManager::CreateAllIndexes(int32_t sessionID) {
  const int32_t n = FIndexDefs->GetCount();
  if (n == 0) return;
  TDVEPageArray pages;
  LTableData->AddPages(pages, static_cast<uint32_t>(n), false, sessionID, dbstIndex,
                       LTableData->TableState().TableState, true);
  for (int32_t i = 0; i < n; ++i) {
    TDVEIndexDef& def = *FIndexDefs->GetDef(i);
    TDVEIndex* index = OpenIndex(def.ObjectID);
    IndexCloser closer{*this, def.ObjectID};
    index->CreateIndex(sessionID, pages.Items(i), def);
  }
}

void TDVEBaseIndexManager::DropIndex(int32_t sessionID, int32_t indexID) {
  {
    TDVEIndex* index = OpenIndex(indexID);
    IndexCloser closer{*this, indexID};
    index->DropIndex(sessionID, false);
  }
  const int32_t at = FIndexDefs->GetDefNumberByObjectId(indexID);
  if (at >= 0) FIndexDefs->Delete(at);
}

void TDVEBaseIndexManager::DropAllIndexes(int32_t sessionID) {
  while (FIndexDefs->GetCount() > 0) DropIndex(sessionID, FIndexDefs->GetDef(0)->ObjectID);
}

void TDVEBaseIndexManager::EmptyIndex(int32_t sessionID, int32_t indexID) {
  TDVEIndex* index = OpenIndex(indexID);
  IndexCloser closer{*this, indexID};
  index->DropIndex(sessionID, true);
}

void TDVEBaseIndexManager::EmptyAllIndexes(int32_t sessionID) {
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) EmptyIndex(sessionID, FIndexDefs->GetDef(i)->ObjectID);
}

void TDVEBaseIndexManager::GetRecordBuffer(int32_t sessionID, TDVENavigationInfo& navigationInfo) {
  TDVENavigationInfo start = navigationInfo;
  start.SessionID = sessionID;
  start.GetRecordResult = grrOK;
  if (!navigationInfo.FirstPosition && !navigationInfo.LastPosition) {
    start.GetRecordMode = grmCurrent;
    LTableData->RecordManager()->GetRecordBuffer(start);
    if (start.GetRecordResult == grrError) {
      navigationInfo.GetRecordResult = grrError;
      return;
    }
  }
  OpenIndex(navigationInfo.IndexID)->GetRecordBuffer(sessionID, navigationInfo);
}

void TDVEBaseIndexManager::InsertRecord(TDVECursor& cursor) {
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
    TDVEIndexDef& def = *FIndexDefs->GetDef(i);
    TDVEIndex* index = OpenIndex(def.ObjectID);
    index->InsertRecord(cursor);
    index->ClearIndexCache(-1);
    // A B-tree's root moves when it grows.
    if (index->IndexDef() && index->IndexDef()->RootPageNo != def.RootPageNo)
      def.RootPageNo = index->IndexDef()->RootPageNo;
  }
}

void TDVEBaseIndexManager::UpdateRecord(TDVECursor& cursor) {
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
    TDVEIndex* index = OpenIndex(FIndexDefs->GetDef(i)->ObjectID);
    index->UpdateRecord(cursor);
    index->ClearIndexCache(-1);
  }
}

void TDVEBaseIndexManager::DeleteRecord(TDVECursor& cursor) {
  TDVENavigationInfo info;
  info.SessionID = cursor.Session ? cursor.Session->SessionID : -1;
  info.GetRecordMode = grmCurrent;
  info.RecordID = cursor.CurrentRecordID;
  info.RecordBuffer = cursor.CurrentRecordBuffer;
  LTableData->RecordManager()->GetRecordBuffer(info);
  // A record another session removed already has no index entries left.
  if (info.GetRecordResult == grrError) return;
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
    TDVEIndex* index = OpenIndex(FIndexDefs->GetDef(i)->ObjectID);
    index->DeleteRecord(cursor);
    index->ClearIndexCache(-1);
  }
}

int TDVEBaseIndexManager::CompareRecordBuffersByIndex(int32_t indexID, const uint8_t* buffer1, const uint8_t* buffer2,
                                                      int32_t indexFieldCount) {
  if (indexFieldCount == 0) {
    const TDVEIndexDef* def = FIndexDefs->GetDefByObjectId(indexID);
    if (!def) throw EDVEException(11497, u"Cannot find index by ID = %d", {indexID});
    indexFieldCount = def->ColumnCount();
  }
  // An index opened for the comparison alone is closed again; one that was
  // open already stays open for whoever holds it (a scan in progress).
  if (TDVEIndex* open = FindOpenIndex(indexID))
    return open->CompareRecordBuffersByIndex(buffer1, buffer2, indexFieldCount);
  TDVEIndex* index = OpenIndex(indexID);
  IndexCloser closer{*this, indexID};
  return index->CompareRecordBuffersByIndex(buffer1, buffer2, indexFieldCount);
}

// ---- TDVEBaseSequenceManager ----

TDVEBaseSequenceManager::TDVEBaseSequenceManager(TDVEDatabaseData* databaseData)
    : FSequenceDefs(std::make_unique<TDVESequenceDefs>()), FDatabaseData(databaseData) {}

TDVEBaseSequenceManager::~TDVEBaseSequenceManager() = default;

TDVESequenceDef* TDVEBaseSequenceManager::GetOrCreateSequenceDefByName(const std::u16string& sequenceName) {
  if (TDVESequenceDef* s = FSequenceDefs->GetSequenceDefByName(sequenceName)) return s;
  TDVESequenceDef* s = FSequenceDefs->AddCreated();
  s->SetName(sequenceName);
  s->ObjectID = FDatabaseData->GetNewObjectId();
  return s;
}

TDVESequenceDef* TDVEBaseSequenceManager::GetSequenceDef(int32_t sequenceID) const {
  TDVESequenceDef* s = FSequenceDefs->GetDefByObjectId(sequenceID);
  if (!s) throw EDVEException(30013, u"Sequence #%d not found", {sequenceID});
  return s;
}

int64_t TDVEBaseSequenceManager::GetNextVal(TDVEBaseSession& session, int32_t sequenceID) {
  TDVESequenceDef* s = FSequenceDefs->GetDefByObjectId(sequenceID);
  if (!s) throw EDVEException(30010, u"Sequence #%d not found", {sequenceID});
  const int64_t value = s->GetNextVal();
  session.SetSequenceValue(s->Name(), value);
  return value;
}

int64_t TDVEBaseSequenceManager::GetNextVal(TDVEBaseSession& session, int32_t sequenceID, int64_t value) {
  TDVESequenceDef* s = FSequenceDefs->GetDefByObjectId(sequenceID);
  if (!s) throw EDVEException(12296, u"Sequence #%d not found", {sequenceID});
  if (s->Increment > 0) {
    if (value > s->LastValue) s->LastValue = value;
  } else if (value < s->LastValue) {
    s->LastValue = value;
  }
  session.SetSequenceValue(s->Name(), value);
  return value;
}

int64_t TDVEBaseSequenceManager::GetLastVal(TDVEBaseSession& session, int32_t sequenceID) const {
  const TDVESequenceDef* s = FSequenceDefs->GetDefByObjectId(sequenceID);
  if (!s) throw EDVEException(30011, u"Sequence #%d not found", {sequenceID});
  const auto* v = dynamic_cast<const TDVESessionNamedObjectSequenceValue*>(session.GetNamedObject(s->Name()));
  if (!v)
    throw EDVEException(30012, u"No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                        {s->Name()});
  return v->Value;
}

std::u16string TDVEBaseSequenceManager::GenerateSequenceName(bool isAutoinc, const std::u16string& columnName,
                                                             const std::u16string& tableName) const {
  // Appended piece by piece: GCC 12 sees a false overlap in a literal
  // prepended to a temporary string (-Wrestrict).
  std::u16string base = u"$";
  base.append(isAutoinc ? u"S_Autoinc" : u"S_Linked").append(u"$").append(tableName).append(u"$").append(columnName);
  std::u16string name = base;
  while (FSequenceDefs->GetDefNumberByName(name) >= 0) name = base + platform::Format(u"%d", {platform::Random(65535)});
  return name;
}

// ---- TDVEBaseConstraintManager ----

TDVEBaseConstraintManager::TDVEBaseConstraintManager(TDVETableData* aTableData)
    : LTableData(aTableData), FConstraintDefs(std::make_unique<TDVEConstraintDefs>()) {}

TDVEBaseConstraintManager::~TDVEBaseConstraintManager() = default;

void TDVEBaseConstraintManager::LoadFromStream(TDVEStream& stream) {
  FConstraintDefs->LoadFromStream(stream);
}
void TDVEBaseConstraintManager::SaveToStream(TDVEStream& stream) {
  FConstraintDefs->SaveToStream(stream);
}

TDVEConstraintDefForeignKeyAction* TDVEBaseConstraintManager::AddForeignKeyAction(
    TDVECursor& /*cursor*/, TDVEConstraintDefForeignKey& constraintDef, const std::u16string& referencedTableName,
    int32_t referencedTableObjectID) {
  std::u16string name = constraintDef.Name() + u"_Action";
  if (FConstraintDefs->GetDefByName(name)) {
    const std::string prefix = platform::WideToAnsi(constraintDef.Name() + u"_Action_");
    std::string generated;
    do {
      DVEMakeTemporaryObjectName(prefix, generated);
      name = platform::AnsiToWide(generated);
    } while (FConstraintDefs->GetDefByName(name));
  }
  TDVEConstraintDefForeignKeyAction* action = FConstraintDefs->AddFKAction();
  action->SetName(name);
  action->ObjectID = LTableData->DatabaseData()->GetNewObjectId();
  action->ReferencedTableName = referencedTableName;
  action->ReferencedTableObjectID = referencedTableObjectID;
  action->ReferencedFKName = constraintDef.Name();
  action->ReferencedFKObjectID = constraintDef.ObjectID;
  action->Columns = constraintDef.Columns;
  action->DeleteAction = constraintDef.DeleteAction;
  action->UpdateAction = constraintDef.UpdateAction;
  action->MatchType = constraintDef.MatchType;
  return action;
}

}  // namespace dve
