#include "engine/storage/DVETableData.h"

#include <algorithm>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {

// The guard for page traffic of a table whose database has no page store
// (its back end brings its own cache).
inline constexpr int32_t kDVENoTableCacheError = 39998;

// ---- Construction ----

TDVETableData::TDVETableData(TDVEDatabaseData* aDatabaseData)
    : FThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(true, this, "Main")),
      FDatabaseData(aDatabaseData),
      FCursorListThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(true, this, "CursorList")) {
  FTableState.LastModificationDate = platform::Now();
  if (FDatabaseData && FDatabaseData->PageManager()) {
    TDVEPageManager* pm = FDatabaseData->PageManager();
    FCache = std::make_unique<TDVETableCache>(pm, &pm->Cache());
  }
}

TDVETableData::~TDVETableData() {
  FRecordBufferCache.reset();
  FFindRecordCache.reset();
  FIndexManager.reset();
  FFieldManager.reset();
  FConstraintManager.reset();
  FRecordManager.reset();
  FSequenceManager.reset();
  FCursorList.clear();
  FCache.reset();
}

void TDVETableData::SetTableName(const std::u16string& value) {
  FTableName = value;
  FTableNameCRC = DVECalcWideStringCRC(FTableName, true);
}

// ---- Table state ----

void TDVETableData::IncrementTableState(TDVELastTableOperation operation) {
  FTableState.TableState = FTableState.TableState == 0xFFFFFFFFu ? 0 : FTableState.TableState + 1;
  FTableState.LastTableOperation = operation;
  FTableState.LastModificationDate = platform::Now();
}

void TDVETableData::IncrementTableMetaDataState(TDVELastTableOperation operation) {
  FTableState.TableMetaDataState =
      FTableState.TableMetaDataState == 255 ? 0 : static_cast<uint8_t>(FTableState.TableMetaDataState + 1);
  FTableState.LastModificationDate = platform::Now();
  FTableState.LastTableOperation = operation;
}

// The same draw as a random object id, which never gives 0xFFFFFFFF either.
uint32_t TDVETableData::RandomTableState() {
  return static_cast<uint32_t>(DVEGetRandomObjectID());
}

uint8_t TDVETableData::RandomTableMetaDataState() {
  const uint32_t x = RandomTableState();
  const uint32_t y = RandomTableState();
  return static_cast<uint8_t>((x >> (y & 31)) & 0xFF);
}

void TDVETableData::SetTableFailureFlag(bool value, bool skip) {
  if (skip) return;
  if (value) {
    FTableState.TableFailureFlags |= 1;
  } else {
    FTableState.TableFailureFlags &= static_cast<uint16_t>(~1u);
  }
}

// ---- Managers ----

void TDVETableData::AssignNewObjectIds(TDVEMetaObjectDefs& defs) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) defs.GetDef(i)->ObjectID = FDatabaseData->GetNewObjectId();
}

void TDVETableData::CreateSequenceManager() {
  FSequenceManager.reset();
  FSequenceManager = std::make_unique<TDVEBaseSequenceManager>(FDatabaseData);
}

void TDVETableData::CreateFieldManager(TDVEFieldDefs& fieldDefs) {
  FFieldManager.reset();
  FFieldManager = std::make_unique<TDVEBaseFieldManager>(this, FSequenceManager.get());
  AssignNewObjectIds(fieldDefs);
  TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  defs.Assign(fieldDefs);
  defs.RecalcFieldOffsets();
  FBLOBFieldsPresent = false;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (!IsBLOBBaseFieldType(f.BaseFieldType)) continue;
    FBLOBFieldsPresent = true;
    if (f.BLOBBlockSize == 0) throw EDVEException(10421, u"BLOB block size should be > 0 for field %s", {f.Name()});
  }
}

void TDVETableData::CreateIndexManager(TDVEIndexDefs& indexDefs) {
  FIndexManager.reset();
  AssignNewObjectIds(indexDefs);
  FIndexManager = std::make_unique<TDVEBaseIndexManager>(this);
  FIndexManager->CreateIndexDefs(indexDefs);
}

void TDVETableData::CreateConstraintManager(TDVEConstraintDefs& constraintDefs) {
  FConstraintManager.reset();
  AssignNewObjectIds(constraintDefs);
  FConstraintManager = std::make_unique<TDVEBaseConstraintManager>(this);
  FConstraintManager->ConstraintDefs().Assign(constraintDefs);
  FConstraintManager->LinkObjectIds();
  FConstraintManager->FillConstraintAutoNames();
}

void TDVETableData::CreateAutoincSequences() {
  if (!FFieldManager || !FSequenceManager)
    throw EDVEException(10131, u"Error creating table - no fields were specified");
  TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TDVEFieldDef& f = *defs.GetDef(i);
    if (!IsAutoIncAdvancedFieldType(f.AdvancedFieldType)) continue;
    TDVESequenceDef* s = FSequenceManager->SequenceDefs().AddCreated();
    s->SetName(FSequenceManager->GenerateSequenceName(true, f.Name(), FTableName));
    s->ObjectID = FDatabaseData->GetNewObjectId();
    s->DataType = f.BaseFieldType;
    s->MinValue = f.AutoincMinValue;
    s->MaxValue = f.AutoincMaxValue;
    s->LastValue = f.AutoincInitialValue;
    s->Increment = f.AutoincIncrement;
    s->Cycled = f.AutoincCycled;
    f.SequenceDefObjectId = s->ObjectID;
  }
}

void TDVETableData::LinkForeignKeys(TDVECursor& /*cursor*/) {
  DVERaiseNotAvailableYet(u"TDVETableData.LinkForeignKeys");
}

namespace {
// Whether another definition of the list before or after position i has the
// same name, compared without case.
bool HasNameTwin(const TDVEMetaObjectDefs& defs, int32_t i) {
  const std::u16string upper = platform::UpperCaseWide(defs.GetDef(i)->Name());
  for (int32_t j = 0; j < defs.GetCount(); ++j)
    if (j != i && platform::UpperCaseWide(defs.GetDef(j)->Name()) == upper) return true;
  return false;
}
}  // namespace

void TDVETableData::CheckFieldDefs(const TDVEFieldDefs& fieldDefs) const {
  if (fieldDefs.GetCount() == 0)
    throw EDVEException(11429, u"Cannot create table '%s'. No fields were defined", {FTableName});
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    const std::u16string& name = fieldDefs.GetDef(i)->Name();
    if (name.empty())
      throw EDVEException(11432, u"Cannot create table '%s'. Unnamed fields are not allowed", {FTableName});
    if (HasNameTwin(fieldDefs, i))
      throw EDVEException(11430, u"Cannot create table '%s'. Duplicate field name '%s'",
                          {FTableName, platform::UpperCaseWide(name)});
  }
}

void TDVETableData::CheckIndexDefs(const TDVEIndexDefs& indexDefs) const {
  int32_t primaries = 0;
  for (int32_t i = 0; i < indexDefs.GetCount(); ++i) {
    const TDVEIndexDef& d = *indexDefs.GetDef(i);
    if (d.Name().empty())
      throw EDVEException(11433, u"Cannot create table '%s'. Unnamed indexes are not allowed", {FTableName});
    if (d.ColumnCount() == 0)
      throw EDVEException(11434, u"Cannot create table '%s'. No fields defined in index '%s'",
                          {FTableName, platform::UpperCaseWide(d.Name())});
    if (HasNameTwin(indexDefs, i))
      throw EDVEException(11428, u"Cannot create table '%s'. Duplicate index name '%s'",
                          {FTableName, platform::UpperCaseWide(d.Name())});
    if (d.Primary) ++primaries;
  }
  if (primaries > 1)
    throw EDVEException(
        11427, u"Cannot create table '%s'. Error in indexes definition - multiple primary indexes are not allowed",
        {FTableName});
}

void TDVETableData::CheckConstraintDefs(const TDVEConstraintDefs& constraintDefs) const {
  for (int32_t i = 0; i < constraintDefs.GetCount(); ++i) {
    const std::u16string& name = constraintDefs.GetDef(i)->Name();
    if (!name.empty() && HasNameTwin(constraintDefs, i))
      throw EDVEException(11431, u"Cannot create table '%s'. Duplicate constraint name '%s'",
                          {FTableName, platform::UpperCaseWide(name)});
  }
}

void TDVETableData::SaveSequencesToStream(TDVEStream& stream) {
  const TDVEFieldDefs* defs = FFieldManager ? &FFieldManager->FieldDefs() : nullptr;
  std::vector<int32_t> sequenceIds;
  int32_t autoIncFields = 0;
  for (int32_t i = 0; defs && i < defs->GetCount(); ++i) {
    const TDVEFieldDef& f = *defs->GetDef(i);
    if (!IsAutoIncAdvancedFieldType(f.AdvancedFieldType)) continue;
    ++autoIncFields;
    if (std::find(sequenceIds.begin(), sequenceIds.end(), f.SequenceDefObjectId) == sequenceIds.end())
      sequenceIds.push_back(f.SequenceDefObjectId);
  }
  uint8_t count[4];
  platform::PutI32(count, autoIncFields);
  DVEWriteBufferToStream(count, 4, stream, 10205);
  for (int32_t id : sequenceIds) FSequenceManager->GetSequenceDef(id)->SaveToStream(stream);
}

void TDVETableData::LoadSequencesFromStream(TDVEStream& stream) {
  TDVESequenceDefs& defs = FSequenceManager->SequenceDefs();
  defs.Clear();
  uint8_t b[4];
  DVEReadBufferFromStream(b, 4, stream, 10218);
  const int32_t count = platform::GetI32(b);
  // Definitions are made as they are read: a count larger than the stream
  // ends in the short-read error of the first missing item.
  for (int32_t i = 0; i < count; ++i) defs.AddCreated()->LoadFromStream(stream);
}

int32_t TDVETableData::GetRecordBufferSize() const {
  if (!FFieldManager || FFieldManager->FieldDefs().GetCount() == 0)
    throw EDVEException(10131, u"Error creating table - no fields were specified");
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  const TDVEFieldDef& last = *defs.GetDef(defs.GetCount() - 1);
  return last.MemoryOffset + last.MemoryDataSize;
}

void TDVETableData::InitCursorRecordSizes(TDVECursor& cursor) {
  const int32_t size = GetRecordBufferSize();
  cursor.FieldValuesOffset = FFieldManager->FieldDefs().GetDef(0)->MemoryOffset;
  cursor.RecordSize = size;
}

// ---- Locks ----

void TDVETableData::LockTableData(bool writeMode) {
  FThreadSync->Lock(writeMode);
}
void TDVETableData::UnlockTableData() {
  FThreadSync->Unlock();
}
void TDVETableData::LockCursorList(bool writeMode) {
  FCursorListThreadSync->Lock(writeMode);
}
void TDVETableData::UnlockCursorList() {
  FCursorListThreadSync->Unlock();
}

bool TDVETableData::CheckCannotOpenExclusive(TDVECursor& cursor) {
  if (!cursor.Exclusive) return false;
  TDVELockGuard guard(*FCursorListThreadSync, false);
  for (TDVECursor* c : FCursorList)
    if (c != &cursor && c->Session != cursor.Session) return true;
  return false;
}

// ---- Opening and closing ----

void TDVETableData::OpenTable(TDVECursor& cursor) {
  FCursorList.push_back(&cursor);
  if (!FRecordBufferCache) FRecordBufferCache = std::make_unique<TDVERecordBufferCache>(GetRecordBufferSize());
  if (!FFindRecordCache) FFindRecordCache = std::make_unique<TDVEFindRecordCache>(this);
  cursor.IsOpen = true;
  cursor.UpdateTableDefinitions();
  cursor.Comment = FComment;
}

void TDVETableData::CloseTable(TDVECursor& cursor) {
  FCursorList.erase(std::remove(FCursorList.begin(), FCursorList.end(), &cursor), FCursorList.end());
  if (!cursor.Session) throw EDVEException(11631, u"Nil pointer occured");
  if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) {
    bool sessionStillUsesTable = false;
    bool exclusive = false;
    for (TDVECursor* c : FCursorList) {
      if (!c->Session) continue;
      if (c->Session == cursor.Session) {
        sessionStillUsesTable = true;
      } else {
        exclusive = exclusive || c->Exclusive;
      }
    }
    if (!sessionStillUsesTable) FIndexManager->ClearIndexCache(cursor.Session->SessionID);
    FExclusive = exclusive;
  }
  if (FCursorList.empty()) {
    FRecordBufferCache.reset();
    FFindRecordCache.reset();
  }
}

// ---- Streams ----

void TDVETableData::LoadTableFromStream(TDVECursor& /*cursor*/, TDVEStream& /*stream*/) {
  if (!FCursorList.empty())
    throw EDVEException(10152, u"Cannot load table '%s'. Table is open by another dataset", {FTableName});
}

void TDVETableData::SaveTableToStream(TDVEStream& /*stream*/, TDVECompressionAlgorithm /*compressionAlgorithm*/,
                                      uint8_t /*compressionMode*/, int32_t /*blockSize*/, bool skipCheckIsTableOpened) {
  if (!skipCheckIsTableOpened && !FCursorList.empty())
    throw EDVEException(10153, u"Cannot save table '%s'. Table is open by another dataset", {FTableName});
}

// ---- Operations of the later layers ----

void TDVETableData::DeleteTable(TDVEBaseSession*, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteTable");
}
void TDVETableData::EmptyTable(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.EmptyTable");
}
void TDVETableData::RenameTable(TDVECursor&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameTable");
}
void TDVETableData::AddForeignKey(TDVECursor&, TDVEConstraintDefForeignKey&) {
  DVERaiseNotAvailableYet(u"TDVETableData.AddForeignKey");
}
void TDVETableData::DeleteConstraint(TDVECursor&, const std::u16string&, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteConstraint");
}
void TDVETableData::RenameReferenceTableName(TDVECursor&, const std::u16string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameReferenceTableName");
}
void TDVETableData::RenameField(TDVECursor&, const std::u16string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETableData.RenameField");
}
void TDVETableData::AddIndex(TDVEIndexDef&, TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.AddIndex");
}
void TDVETableData::DeleteIndex(int32_t, TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteIndex");
}
void TDVETableData::EmptyIndex(int32_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableData.EmptyIndex");
}
void TDVETableData::DeleteAllIndexes(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteAllIndexes");
}
void TDVETableData::EmptyAllIndexes(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableData.EmptyAllIndexes");
}

TDVEConstraintDefForeignKeyAction* TDVETableData::AddForeignKeyAction(TDVECursor& cursor,
                                                                      TDVEConstraintDefForeignKey& constraintDef,
                                                                      const std::u16string& referencedTableName,
                                                                      int32_t referencedTableObjectID) {
  TDVEConstraintDefForeignKeyAction* action =
      FConstraintManager
          ? FConstraintManager->AddForeignKeyAction(cursor, constraintDef, referencedTableName, referencedTableObjectID)
          : nullptr;
  if (!action) throw EDVEException(11875, u"Nil pointer occured");
  IncrementTableMetaDataState(ltoAddForeignKey);
  return action;
}

bool TDVETableData::FindRecord(TDVECursor&, TDVEBaseExpression*, const TDVEScanSearchCondition*, bool, bool,
                               TDVERecordID*, TDVERecordBitmap*, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.FindRecord");
}
bool TDVETableData::IsRecordExists(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.IsRecordExists");
}
void TDVETableData::ShowInsertedRecord(TDVECursor&, const void*) {
  DVERaiseNotAvailableYet(u"TDVETableData.ShowInsertedRecord");
}
void TDVETableData::ShowUpdatedRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.ShowUpdatedRecord");
}
TDVEGetRecordResult TDVETableData::GetRecordBuffer(TDVECursor&, TDVEGetRecordMode) {
  DVERaiseNotAvailableYet(u"TDVETableData.GetRecordBuffer");
}
// ---- BLOB values in record buffers ----

namespace {
const TDVEFieldDef& BLOBFieldDef(TDVEBaseFieldManager* fieldManager, int32_t fieldNo) {
  if (!fieldManager) throw EDVEException(10632, u"Nil pointer occured");
  const TDVEFieldDefs& defs = fieldManager->FieldDefs();
  if (fieldNo < 0 || fieldNo >= defs.GetCount())
    throw EDVEException(10632, u"Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, defs.GetCount()});
  return *defs.GetDef(fieldNo);
}
}  // namespace

std::unique_ptr<TDVEStream> TDVETableData::InternalCreateBlobStream(TDVECursor& cursor, bool /*toInsert*/,
                                                                    int32_t fieldNo, TDVEBLOBOpenMode openMode) {
  return DVECreateBLOBValueStream(BLOBFieldDef(FFieldManager.get(), fieldNo), fieldNo, cursor.CurrentRecordBuffer,
                                  openMode, FBLOBValues);
}

void TDVETableData::WriteBLOBFieldToRecordBuffer(TDVECursor& cursor, int32_t fieldNo, TDVEStream& blobStream) {
  const TDVEFieldDef& f = BLOBFieldDef(FFieldManager.get(), fieldNo);
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!recordBuffer) throw EDVEException(10632, u"Nil pointer occured");
  DVEWriteBLOBStreamToRecordBuffer(f, fieldNo, blobStream, recordBuffer, FBLOBValues,
                                   [&] { ClearBLOBFieldInRecordBuffer(recordBuffer, fieldNo); });
}

void TDVETableData::ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) {
  if (!FBLOBFieldsPresent || !recordBuffer) return;
  DVEClearBLOBValue(BLOBFieldDef(FFieldManager.get(), fieldNo), fieldNo, recordBuffer, FBLOBValues, true);
}

void TDVETableData::ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer) {
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBLOBBaseFieldType(defs.GetDef(i)->BaseFieldType)) ClearBLOBFieldInRecordBuffer(recordBuffer, i);
}

void TDVETableData::ClearTemporaryBLOBValues(TDVECursor& cursor) {
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, i) && IsBLOBModified(recordBuffer, f))
      ClearBLOBFieldInRecordBuffer(recordBuffer, i);
  }
}

void TDVETableData::SetBLOBValuesModified(bool modified, TDVECursor& cursor) {
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, i))
      SetBLOBModified(modified, recordBuffer, f);
  }
}

void TDVETableData::CheckConstraints(TDVECursor& cursor, int32_t sessionID, uint8_t* newRecordBuffer,
                                     uint8_t* oldRecordBuffer, bool toInsert, const TDVERecordID& currentRecordID,
                                     bool skipFKCheck) {
  if (FConstraintManager && !FConstraintManager->Empty())
    FConstraintManager->CheckConstraints(cursor, sessionID, newRecordBuffer, oldRecordBuffer, toInsert, currentRecordID,
                                         skipFKCheck);
}

void TDVETableData::CancelRecord(TDVECursor& cursor, bool /*toInsert*/) {
  ClearTemporaryBLOBValues(cursor);
}

void TDVETableData::DeleteVisibleRecords(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteVisibleRecords");
}
void TDVETableData::UpdateVisibleRecords(TDVECursor&, TDVEWideStringList&, std::span<TDVEVariant* const>, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.UpdateVisibleRecords");
}
int64_t TDVETableData::GetRecordCount(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.GetRecordCount");
}
void TDVETableData::SetRecNo(TDVECursor&, int64_t) {
  DVERaiseNotAvailableYet(u"TDVETableData.SetRecNo");
}
int64_t TDVETableData::GetRecNo(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.GetRecNo");
}

void TDVETableData::ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) {
  CheckedCache().ApplyChanges(state1, stateType2, state2);
}

// ---- Page operations ----

TDVETableCache& TDVETableData::CheckedCache() {
  if (!FCache) throw EDVEException(kDVENoTableCacheError, u"Error - table '%s' has no page cache", {FTableName});
  return *FCache;
}

TDVEPage* TDVETableData::GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                                 bool readPage, bool updatePage, bool makeCopy) {
  return CheckedCache().GetPage(sessionID, pageNo, stateType, state, readPage, updatePage, makeCopy);
}
void TDVETableData::PutPage(TDVEPage* page) {
  CheckedCache().PutPage(page);
}
TDVEPage* TDVETableData::AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  return CheckedCache().AddPage(sessionID, stateType, state, doNotUse);
}
void TDVETableData::AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                             TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  CheckedCache().AddPages(pages, numPagesToAdd, consecutiveOrder, sessionID, stateType, state, doNotUse);
}
void TDVETableData::RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) {
  CheckedCache().RemovePage(sessionID, pageNo, stateType, state);
}
void TDVETableData::RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                                uint32_t numPagesFromEnd) {
  CheckedCache().RemovePages(pages, sessionID, stateType, state, numPagesFromEnd);
}
void TDVETableData::UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state,
                               bool makeCopy) {
  CheckedCache().UpdatePage(sessionID, page, stateType, state, makeCopy);
}
void TDVETableData::CancelChanges() {
  CheckedCache().CancelChanges();
}

bool TDVETableData::IsBLOBModified(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  return dve::IsBLOBModified(recordBuffer, fieldDef);
}
void TDVETableData::SetBLOBModified(bool modified, uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  dve::SetBLOBModified(modified, recordBuffer, fieldDef);
}

// ---- TDVEAdvancedTableData ----

TDVEAdvancedTableData::TDVEAdvancedTableData(TDVEDatabaseData* aDatabaseData)
    : TDVETableData(aDatabaseData),
      FLockSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FSessionsSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FTransactionSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()) {}

TDVEAdvancedTableData::~TDVEAdvancedTableData() {
  FLockManager.reset();
}

void TDVEAdvancedTableData::LoadMostUpdatedData(int32_t /*sessionID*/) {
  FMUDState = FTableState.TableState;
  FMUDLoaded = true;
}

void TDVEAdvancedTableData::LockTable(bool, TDVEBaseSession*, int32_t, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.LockTable");
}
void TDVEAdvancedTableData::UnlockTable(bool, TDVEBaseSession*, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.UnlockTable");
}
bool TDVEAdvancedTableData::FindRecord(TDVECursor&, TDVEBaseExpression*, const TDVEScanSearchCondition*, bool, bool,
                                       TDVERecordID*, TDVERecordBitmap*, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.FindRecord");
}
bool TDVEAdvancedTableData::IsRecordExists(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.IsRecordExists");
}
TDVEGetRecordResult TDVEAdvancedTableData::GetRecordBuffer(TDVECursor&, TDVEGetRecordMode) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.GetRecordBuffer");
}
bool TDVEAdvancedTableData::InsertRecord(TDVECursor*&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.InsertRecord");
}
bool TDVEAdvancedTableData::DeleteRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.DeleteRecord");
}
bool TDVEAdvancedTableData::UpdateRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.UpdateRecord");
}
void TDVEAdvancedTableData::EditRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.EditRecord");
}
void TDVEAdvancedTableData::CancelRecord(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.CancelRecord");
}
void TDVEAdvancedTableData::DeleteVisibleRecords(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.DeleteVisibleRecords");
}
void TDVEAdvancedTableData::UpdateVisibleRecords(TDVECursor&, TDVEWideStringList&, std::span<TDVEVariant* const>,
                                                 bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.UpdateVisibleRecords");
}
int64_t TDVEAdvancedTableData::GetRecordCount(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.GetRecordCount");
}
void TDVEAdvancedTableData::SetRecNo(TDVECursor&, int64_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.SetRecNo");
}
int64_t TDVEAdvancedTableData::GetRecNo(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.GetRecNo");
}
int64_t TDVEAdvancedTableData::LastAutoincValue(int32_t, TDVEBaseSession*) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.LastAutoincValue");
}
void TDVEAdvancedTableData::SetLastAutoincValue(int64_t, int32_t, TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.SetLastAutoincValue");
}
void TDVEAdvancedTableData::ApplyChanges(uint32_t, TDVEDBStateType, uint32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.ApplyChanges");
}

#define DVE_LATER_BOOL(name)                                  \
  bool TDVEAdvancedTableData::name(int32_t) {                 \
    DVERaiseNotAvailableYet(u"TDVEAdvancedTableData." #name); \
  }
DVE_LATER_BOOL(TryToLockTableRW)
DVE_LATER_BOOL(TryToLockTableX)
DVE_LATER_BOOL(TryToLockTableIS)
DVE_LATER_BOOL(TryToUnlockTableS)
DVE_LATER_BOOL(TryToUnlockTableIRW)
DVE_LATER_BOOL(TryToUnlockTableRW)
DVE_LATER_BOOL(TryToUnlockTableX)
DVE_LATER_BOOL(TryToUnlockTableIS)
DVE_LATER_BOOL(TryToLockRWForCommit)
#undef DVE_LATER_BOOL

bool TDVEAdvancedTableData::TryToLockTableS(int32_t, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToLockTableS");
}
bool TDVEAdvancedTableData::TryToLockTableIRW(int32_t, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToLockTableIRW");
}
bool TDVEAdvancedTableData::TryToLockRecordU(int32_t, const TDVERecordID&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToLockRecordU");
}
bool TDVEAdvancedTableData::TryToUnlockRecordU(int32_t, const TDVERecordID&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToUnlockRecordU");
}
void TDVEAdvancedTableData::RemoveAllSessionLocks(int32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.RemoveAllSessionLocks");
}
void TDVEAdvancedTableData::Commit(int32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.Commit");
}
void TDVEAdvancedTableData::Rollback(int32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.Rollback");
}

}  // namespace dve
