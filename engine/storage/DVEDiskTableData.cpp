/*
 * Opens, closes, creates, recreates, renames, empties, drops and checks one table of a disk
 * database. An open finds the table in the database's list, takes a table lock for the cursor and
 * builds the managers from two internal files: the definitions first, then the sequences and the
 * page map. Changes run in a commit scope; when one fails, the handlers abort the commit, cancel
 * the cached pages and read the table state back. After the last cursor closes, the structures may
 * stay in memory, and the next open uses them again only if the list entry and the stored states
 * still match. Locks are taken in the order table data, table list, table, cursor list.
 */
#include "engine/storage/DVEDiskTableData.h"

#include <algorithm>
#include <bit>
#include <set>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Several places share one of these texts; the error code given with it at each throw tells them
// apart.
constexpr char16_t kInUse[] = u"Error - table '%s' is in use";
constexpr char16_t kNotExclusive[] = u"Error - table '%s' is not opened in exclusive mode";
constexpr char16_t kInTransaction[] = u"Cannot perform this operation inside a transaction";
constexpr char16_t kNotInDatabase[] = u"Table '%s' does not exist in the database file '%s'";
constexpr char16_t kInvalidSession[] = u"Error - invalid session ID = %d";
constexpr char16_t kCannotLockTable[] = u"Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d";
constexpr char16_t kNotSupported[] = u"Error - operation is not supported";
constexpr char16_t kNilPointer[] = u"Nil pointer occured";

// The table data's own lock for one operation.
class TableDataLock {
 public:
  // EmptyTable holds this lock while it calls OpenTable and CloseTable, which take it again, so
  // LockTableData has to admit the thread that already holds it. Write mode is the default; the
  // BLOB read asks for the shared mode.
  explicit TableDataLock(TDVETableData& table, bool writeMode = true) : FTable(table) {
    FTable.LockTableData(writeMode);
  }
  ~TableDataLock() { FTable.UnlockTableData(); }
  TableDataLock(const TableDataLock&) = delete;
  TableDataLock& operator=(const TableDataLock&) = delete;

 private:
  TDVETableData& FTable;
};

// The table lock of one read; Unlock reports a failed release, the
// destructor (on error paths) drops it.
class TableReadLock {
 public:
  TableReadLock(TDVETableData& table, TDVEBaseSession* session, int32_t errorCode) : FTable(table), LSession(session) {
    FTable.LockTable(false, LSession, errorCode, false);
    // Set only after LockTable has returned, so the flag stands for a lock that is really held.
    FLocked = true;
  }
  ~TableReadLock() {
    if (FLocked) DVECleanUpInDestructor([&] { FTable.UnlockTable(false, LSession, false); });
  }
  void Unlock() {
    // Cleared before the release: if UnlockTable raises, the destructor must not release the same
    // lock a second time.
    FLocked = false;
    FTable.UnlockTable(false, LSession, false);
  }
  TableReadLock(const TableReadLock&) = delete;
  TableReadLock& operator=(const TableReadLock&) = delete;

 private:
  TDVETableData& FTable;
  TDVEBaseSession* LSession;  // not owned
  bool FLocked = false;
};

// Holds the database's table-list lock; an explicit Unlock reports its
// failure, the destructor releases it quietly on error paths.
class TableListLock {
 public:
  TableListLock(TDVEDiskTableData& table, bool exclusive, int32_t errorCode) : FTable(table) {
    // A refused lock raises out of the constructor, so the destructor does not run and nothing is
    // unlocked that was not locked.
    if (!FTable.DiskDatabaseData()->InternalLockTableList(exclusive))
      throw EDVEException(errorCode, u"Error locking Tables in database '%s'", {FTable.DatabaseFileName()});
    FLocked = true;
  }
  ~TableListLock() {
    if (FLocked) DVECleanUpInDestructor([&] { (void)FTable.DiskDatabaseData()->InternalUnlockTableList(); });
  }
  void Unlock(int32_t errorCode) {
    // As in TableReadLock, the flag goes first, so that a release that fails is reported once and
    // not repeated by the destructor.
    FLocked = false;
    if (!FTable.DiskDatabaseData()->InternalUnlockTableList())
      throw EDVEException(errorCode, u"Error unlocking Tables in database '%s'", {FTable.DatabaseFileName()});
  }
  TableListLock(const TableListLock&) = delete;
  TableListLock& operator=(const TableListLock&) = delete;

 private:
  TDVEDiskTableData& FTable;
  bool FLocked = false;
};

}  // namespace

// ---- Construction ----

TDVEDiskTableData::TDVEDiskTableData(TDVEDiskDatabaseData* aDiskDatabaseData)
    : TDVEAdvancedTableData(aDiskDatabaseData),
      LPageManager(aDiskDatabaseData ? static_cast<TDVEDiskPageManager*>(aDiskDatabaseData->PageManager()) : nullptr),
      LDiskDatabaseData(aDiskDatabaseData) {
  FSequenceManager.reset();
  // The option is unsigned and the member signed: a setting of 3000000000 becomes 2147483647
  // instead of turning negative.
  if (aDiskDatabaseData)
    FRandomSearchRetryCount =
        static_cast<int32_t>(std::min<uint32_t>(aDiskDatabaseData->Options().RandomSearchRetryCount, INT32_MAX));
  FExclusive = false;
  FInMemory = false;
  FTemporary = false;
  // The value -1 means the table object belongs to no transaction. Opening, closing and index
  // changes test for it, for instance to decide whether pages are exchanged with the parent cache.
  FTransactionSessionID = -1;
  FLockManager = std::make_unique<TDVETableLockManager>(this, false);
}

TDVEDiskTableData::~TDVEDiskTableData() {
  // The record manager refers back to this object: it goes first.
  FRecordManager.reset();
  FSequenceManager.reset();
  FreeInternalFiles();
}

// The files are bound to the table ID and the cache when they are made, so both must be settled
// before this call. CreateTable therefore assigns the new ID first. Without a lock manager the
// lock file gets a waiting time of 0.
void TDVEDiskTableData::CreateInternalFiles() {
  FreeInternalFiles();
  const int32_t tableID = GetTableID();
  FTableMetaDataFile = std::make_unique<TDVEInternalDBFile>(LPageManager, diskformat::kPageTypeTableMetaData, tableID,
                                                            false, false, FCache.get());
  FTableMostUpdatedFile = std::make_unique<TDVEInternalDBFile>(LPageManager, diskformat::kPageTypeTableMostUpdatedData,
                                                               tableID, false, false, FCache.get());
  FTableLockFile = std::make_unique<TDVETableLockFile>(LPageManager, FCache.get(), tableID,
                                                       FLockManager ? FLockManager->MaxWaitLockTime() : 0);
}

void TDVEDiskTableData::FreeInternalFiles() {
  FTableMetaDataFile.reset();
  FTableMostUpdatedFile.reset();
  FTableLockFile.reset();
}

// ---- Simple overrides ----

TDVEPageManager* TDVEDiskTableData::GetPageManager() {
  return LPageManager;
}

TDVETableListFile& TDVEDiskTableData::TableList() {
  TDVETableListFile* list = LDiskDatabaseData ? LDiskDatabaseData->TableListFile() : nullptr;
  if (!list) throw EDVEException(10787, kNilPointer);
  return *list;
}

// Used for messages: the narrow name is widened when there is one, otherwise the Unicode name is
// taken. Without a database the result is empty, so building an error text does not itself raise.
std::u16string TDVEDiskTableData::DatabaseFileName() const {
  if (!LDiskDatabaseData) return {};
  if (!LDiskDatabaseData->DatabaseName().empty()) return platform::AnsiToWide(LDiskDatabaseData->DatabaseName());
  return LDiskDatabaseData->DatabaseNameUnicode();
}

// The state is located through FTableItem, so the list entry must have been copied there before a
// load or save of the state.
TDVETableState TDVEDiskTableData::LoadTableState() {
  return TableList().LoadTableState(FTableItem);
}

void TDVEDiskTableData::SaveTableState() {
  TableList().SaveTableState(FTableItem, FTableState);
}

TDVEFieldDefs& TDVEDiskTableData::TableFieldDefs() {
  if (!FFieldManager) throw EDVEException(10788, kNilPointer);
  return FFieldManager->FieldDefs();
}

// The cast is unchecked and relies on CreateRecordManager being what fills FRecordManager. The
// result is null while the managers are freed, so callers that may run then test it.
TDVEDiskRecordManager* TDVEDiskTableData::DiskRecordManager() const {
  return static_cast<TDVEDiskRecordManager*>(FRecordManager.get());
}

void TDVEDiskTableData::CreateRecordManager() {
  FRecordManager.reset();
  const TDVEFieldDefs& defs = TableFieldDefs();
  if (defs.GetCount() == 0) throw EDVEException(10515, u"Error creating table - no fields were specified");
  // The size of a row on disk is where its last field ends: an offset of 20 and a size of 4 give
  // 24 bytes. This needs the disk offsets worked out beforehand and the last definition to lie
  // last on disk.
  const TDVEFieldDef& last = *defs.GetDef(defs.GetCount() - 1);
  FRecordManager =
      std::make_unique<TDVEDiskRecordManager>(GetRecordBufferSize(), last.DiskOffset + last.DiskDataSize, this);
}

void TDVEDiskTableData::FreeIfNoSessionsConnected() {
  // The database owns this object: nothing may touch it afterwards.
  FDatabaseData->FreeTableDataIfUnused(this);
}

// A kept table counts as held although no cursor is open on it, so ForgetKeptTable or
// DropKeptTable has to run before the object can go. The transaction count is read under its own
// lock.
bool TDVEDiskTableData::FreeWhenNotHeld() const {
  if (FIsTableOpened || FKept) return false;
  TDVELockGuard guard(*FTransactionSync, false);
  return FTransactionCount == 0;
}

// Orders by page first and by place in the page second, so page 5 item 9 comes before page 6 item
// 0.
int TDVEDiskTableData::CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) {
  if (recordID1.PageNo != recordID2.PageNo) return recordID1.PageNo > recordID2.PageNo ? 1 : -1;
  if (recordID1.PageItemNo != recordID2.PageItemNo) return recordID1.PageItemNo > recordID2.PageItemNo ? 1 : -1;
  return 0;
}

uint32_t TDVEDiskTableData::BitmapBits() const {
  const TDVEDiskRecordManager* rm = DiskRecordManager();
  if (!rm) throw EDVEException(10784, kNilPointer);
  // Gives the bits needed for an item number. With 100 records per page the result is 7, which
  // leaves room for the numbers 0 to 127; with 64 it is also 7. The lower bound of 1 keeps the
  // result from being 0 bits.
  return static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(std::max(rm->RecordsPerPage(), 1))));
}

// Packs the page number above the item number. With 7 item bits, page 3 item 5 becomes 3 * 128 + 5
// = 389. The packed value has 32 bits in all, so the more records fit a page, the fewer bits are
// left for the page number.
int64_t TDVEDiskTableData::GetBitmapRecNoByRecordID(const TDVERecordID& recordID) {
  const uint32_t b = BitmapBits();
  const uint32_t mask = (1u << b) - 1;
  const uint32_t value = (static_cast<uint32_t>(recordID.PageNo) << b) | (recordID.PageItemNo & mask);
  return static_cast<int32_t>(value);
}

// Takes apart what GetBitmapRecNoByRecordID packed: with 7 item bits, 389 gives page 389 >> 7 = 3
// and item 389 & 127 = 5. Both directions must see the same RecordsPerPage, or the split falls at
// another bit.
TDVERecordID TDVEDiskTableData::GetRecordIDByBitmapRecNo(int64_t recordNo) {
  const uint32_t b = BitmapBits();
  const uint64_t mask = (uint64_t{1} << b) - 1;
  TDVERecordID id;
  id.PageNo = static_cast<int32_t>(static_cast<uint64_t>(recordNo) >> b);
  id.PageItemNo = static_cast<uint16_t>(static_cast<uint64_t>(recordNo) & mask);
  return id;
}

void TDVEDiskTableData::InternalSetRecNo(TDVECursor& cursor, int64_t recNo) {
  TDVEDiskRecordManager* rm = DiskRecordManager();
  if (!rm) throw EDVEException(10566, kNilPointer);
  const TDVERecordID id = rm->GetRecordIDByRecNo(recNo, SessionIDOf(cursor, 10566));
  // Page -1 is the record manager's answer for a number that has no row. The cursor is assigned
  // only after this test, so a failed call leaves its position as it was.
  if (id.PageNo == -1)
    throw EDVEException(10580, u"Error - cannot set RecNo = %d, TableName = '%s'", {recNo, FTableName});
  cursor.CurrentRecordID = id;
}

int64_t TDVEDiskTableData::InternalGetRecNo(TDVECursor& cursor) {
  TDVEDiskRecordManager* rm = DiskRecordManager();
  if (!rm) throw EDVEException(10567, kNilPointer);
  return rm->GetRecNoByRecordID(cursor.CurrentRecordID, SessionIDOf(cursor, 10567));
}

void TDVEDiskTableData::LoadTableFromStream(TDVECursor& /*cursor*/, TDVEStream& /*stream*/) {
  throw EDVEException(11668, kNotSupported);
}

void TDVEDiskTableData::SaveTableToStream(TDVEStream& /*stream*/, TDVECompressionAlgorithm /*compressionAlgorithm*/,
                                          uint8_t /*compressionMode*/, int32_t /*blockSize*/,
                                          bool /*skipCheckIsTableOpened*/) {
  throw EDVEException(11669, kNotSupported);
}

void TDVEDiskTableData::EmptyRecords(int32_t /*sessionID*/) {
  // Disk tables are emptied through EmptyTable, which works on the indexes and the record manager
  // directly; this entry point just raises.
  throw platform::EAbstractError();
}

int32_t TDVEDiskTableData::SessionIDOf(const TDVECursor& cursor, int32_t errorCode) const {
  // The caller passes its own error code, so the message tells which operation was called without
  // a session.
  if (!cursor.Session) throw EDVEException(errorCode, kNilPointer);
  return cursor.Session->SessionID;
}

// ---- Page traffic of the page map, items and rows ----

TDVEPage* TDVEDiskTableData::GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                                     TDVEPageUse use) {
  // The call has to name the base class: an unqualified GetPage would call this override again
  // without end. The same holds for the other forwards to TDVETableData below.
  return TDVETableData::GetPage(sessionID, pageNo, stateType, state, use);
}
void TDVEDiskTableData::PutPage(TDVEPage* page) {
  TDVETableData::PutPage(page);
}
TDVEPage* TDVEDiskTableData::HeldPageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType,
                                               uint32_t state) {
  return CheckedCache().HeldPageForUpdate(sessionID, pageNo, stateType, state);
}
uint64_t TDVEDiskTableData::PageChangeCount() {
  return CheckedCache().ChangeCount();
}
uint64_t TDVEDiskTableData::PageCancelCount() {
  return CheckedCache().CancelCount();
}
TDVEPage* TDVEDiskTableData::AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  return TDVETableData::AddPage(sessionID, stateType, state, doNotUse);
}
void TDVEDiskTableData::AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                                 TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  TDVETableData::AddPages(pages, numPagesToAdd, consecutiveOrder, sessionID, stateType, state, doNotUse);
}
void TDVEDiskTableData::RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) {
  TDVETableData::RemovePage(sessionID, pageNo, stateType, state);
}
void TDVEDiskTableData::RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                                    uint32_t numPagesFromEnd) {
  TDVETableData::RemovePages(pages, sessionID, stateType, state, numPagesFromEnd);
}
void TDVEDiskTableData::UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state,
                                   bool makeCopy) {
  TDVETableData::UpdatePage(sessionID, page, stateType, state, makeCopy);
}

// ---- Metadata and most-updated data ----

void TDVEDiskTableData::LoadMetaData(int32_t sessionID) {
  // Definitions shared with cursors are dropped before the managers behind them are filled anew.
  DropSharedDefinitions();
  FTableMetaDataFile->ReadFile(sessionID, dbstTableMetaData, FTableState.TableMetaDataState);
  TDVEMemoryStream& stream = *FTableMetaDataFile->DataStream();
  stream.SetPosition(0);
  // The version from the database header is set before the stream is read, as SaveTableMetaData
  // sets it before writing, so both sides work with the same one.
  FFieldManager->SetEngineVersion(LPageManager->DBHeader().Version);
  FFieldManager->LoadFromStream(stream);
  // Field offsets are worked out again after each load, before CreateRecordManager and the row
  // buffers take their sizes from them.
  FFieldManager->FieldDefs().RecalcFieldOffsets();
  // The parts have no directory: each manager starts where the one before it stopped. Fields,
  // indexes and constraints must therefore be read in the order SaveTableMetaData writes them.
  FIndexManager->LoadFromStream(stream);
  FConstraintManager->LoadFromStream(stream);
  // Runs once all three managers are loaded, since the identifiers in use are spread over their
  // definitions.
  ReserveUsedObjectIds();
  FBLOBFieldsPresent = false;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBLOBBaseFieldType(defs.GetDef(i)->BaseFieldType)) FBLOBFieldsPresent = true;
}

void TDVEDiskTableData::SaveTableMetaData(int32_t sessionID) {
  TDVEMemoryStream& stream = *FTableMetaDataFile->DataStream();
  // The stream still holds the content last read or written; it is cut to nothing so that a
  // shorter set of definitions leaves no old bytes behind.
  stream.SetSize(0);
  stream.SetPosition(0);
  FFieldManager->SetEngineVersion(LPageManager->DBHeader().Version);
  FFieldManager->SaveToStream(stream);
  FIndexManager->SaveToStream(stream);
  FConstraintManager->SaveToStream(stream);
  FTableMetaDataFile->WriteFile(sessionID, dbstTableMetaData, FTableState.TableState);
}

void TDVEDiskTableData::LoadMostUpdatedData(int32_t sessionID) {
  // The read replaces the data saved last.
  WriteUnwrittenMostUpdatedData();
  FTableMostUpdatedFile->ReadFile(sessionID, dbstTableMostUpdatedData, FTableState.TableState);
  TDVEMemoryStream& stream = *FTableMostUpdatedFile->DataStream();
  stream.SetPosition(0);
  // Sequences come first and the page map second, as PutMostUpdatedDataInStream writes them. The
  // record manager must exist by now, because the map is loaded into it.
  LoadSequencesFromStream(stream);
  ReserveUsedObjectIds();
  DiskRecordManager()->LoadTablePFSMapFromStream(stream);
  // Remembers which table state the counters and the page map belong to; ReopenKeptTable compares
  // it with the stored state to see whether they must be read again.
  FMUDState = FTableState.TableState;
  FMUDLoaded = true;
}

int64_t TDVEDiskTableData::PutMostUpdatedDataInStream() {
  TDVEMemoryStream& stream = *FTableMostUpdatedFile->DataStream();
  // Saved with every row changed: the content is written over in place and
  // cut where it ends, so that its buffer is not freed and made again.
  stream.SetPosition(0);
  SaveSequencesToStream(stream);
  DiskRecordManager()->SaveTablePFSMapToStream(stream);
  const int64_t before = stream.Size();
  stream.SetSize(stream.Position());
  // The stream now agrees with memory. The number of map pages is noted with it, because
  // SaveMostUpdatedData may skip filling the stream again only while that number stays the same.
  FMUDUnsaved = false;
  FMUDSavedMapPages = DiskRecordManager()->PageMaps().TablePFSPageCount();
  return before;
}

// Either writes the counters and the page map or puts the write off. When a statement changes 1000
// rows and the map pages stay the same, the first save fills the stream, the other 999 only set
// FMUDUnsaved, and WriteUnwrittenMostUpdatedData makes one write at the end.
void TDVEDiskTableData::SaveMostUpdatedData(int32_t sessionID) {
  // Putting the write off is limited to the session that asked for it and only while it is in a
  // transaction; a save for any other session reaches the file at once.
  const bool deferred = sessionID == FMUDDeferSession && IsTransactionSession(sessionID);
  // Kept unwritten from the last row of the statement, with as many map
  // pages: only values change (counters, row counts), the size stays, so
  // the content is made once, when it is written.
  if (deferred && FMUDUnwritten && DiskRecordManager()->PageMaps().TablePFSPageCount() == FMUDSavedMapPages) {
    FMUDUnsaved = true;
    return;
  }
  const int64_t before = PutMostUpdatedDataInStream();
  // Kept for the end of a statement's rows while its size stays: the
  // stream held the size of the file's content, written or kept.
  if (deferred && FTableMostUpdatedFile->DataStream()->Size() == before) {
    FMUDUnwritten = true;
    return;
  }
  FMUDUnwritten = false;
  FTableMostUpdatedFile->WriteFile(sessionID, dbstTableMostUpdatedData, FTableState.TableState);
}

void TDVEDiskTableData::WriteUnwrittenMostUpdatedData() {
  if (!FMUDUnwritten) return;
  // FMUDUnwritten says that the file is behind the stream, FMUDUnsaved that the stream is behind
  // memory too. In the second case the stream is filled again before it is written.
  if (FMUDUnsaved) PutMostUpdatedDataInStream();
  FMUDUnwritten = false;
  FTableMostUpdatedFile->WriteFile(FMUDDeferSession, dbstTableMostUpdatedData, FTableState.TableState);
}

// ---- Opening and closing ----

bool TDVEDiskTableData::LockTableForCursor(int32_t sessionID, bool exclusive) {
  // An exclusive cursor takes the X lock, any other the IS lock. The release picks its counterpart
  // from the same flag, so it must be given the value the lock was taken with.
  return exclusive ? TryToLockTableX(sessionID) : TryToLockTableIS(sessionID);
}

bool TDVEDiskTableData::UnlockTableForCursor(int32_t sessionID, bool exclusive) {
  return exclusive ? TryToUnlockTableX(sessionID) : TryToUnlockTableIS(sessionID);
}

void TDVEDiskTableData::ReleaseTableLock(int32_t sessionID, bool exclusive) {
  LPageManager->NoteRelease(UnlockTableForCursor(sessionID, exclusive), u"The table lock");
}

// The field manager is freed before the sequence manager, because it was built with a pointer to
// it. Definitions shared with cursors go first of all.
void TDVEDiskTableData::FreeManagers() {
  DropSharedDefinitions();
  FRecordManager.reset();
  FIndexManager.reset();
  FConstraintManager.reset();
  FFieldManager.reset();
  FSequenceManager.reset();
}

// Builds the table in memory from its list entry. FTableItem must already be set, and the caller
// takes whatever locks the operation needs. On success the table counts as open although no cursor
// may be on it, as when a table is dropped or renamed.
void TDVEDiskTableData::InternalOpenTable(int32_t sessionID) {
  DropKeptTable();
  TDVETableCache& cache = CheckedCache();
  DVECountWork(DVEWorkCounts().TableStructuresLoaded);
  // Taken before anything is read. If the count has moved by the time a kept table is opened
  // again, what was loaded may come from a commit that was undone, and ReopenKeptTable loads
  // everything anew.
  FUndoneCommitsAtLoad = cache.ParentUndoneCommits();
  FDefinitionsChanged = false;
  cache.SetTableID(GetTableID());
  // Only a table object outside a transaction takes pages over from the parent cache; the failure
  // handler and the close hand them back under the same condition.
  if (FTransactionSessionID == -1) cache.ImportPagesFromParent();
  {
    platform::TOnFailure onFailure([&] {
      // A table that did not open holds nothing.
      FreeManagers();
      if (FTransactionSessionID == -1) DVECleanUpAfterError([&] { cache.ExportPagesToParent(); });
    });
    if (!FConstraintManager) FConstraintManager = std::make_unique<TDVEBaseConstraintManager>(this);
    // The sequence manager must exist before the field manager, which receives a pointer to it.
    if (!FSequenceManager) CreateSequenceManager();
    if (!FFieldManager) FFieldManager = std::make_unique<TDVEBaseFieldManager>(this, FSequenceManager.get());
    // The index manager starts without definitions; LoadMetaData fills it from the file.
    TDVEIndexDefs noIndexes;
    CreateIndexManager(noIndexes);
    CreateInternalFiles();
    FTableState = LoadTableState();
    FTableMetaDataFile->OpenFile(FTableItem.MetaDataFilePageNo);
    LoadMetaData(sessionID);
    FDefinitionFault = DVEFieldDefsFault(TableFieldDefs());
    // Needs the field definitions for the row sizes, and must come before LoadMostUpdatedData,
    // which loads the page map into the record manager.
    CreateRecordManager();
    FTableMostUpdatedFile->OpenFile(FTableItem.MostUpdatedDataFilePageNo);
    // Read a second time because the next read is stamped with TableState, which may have moved on
    // while the definitions were loaded.
    FTableState = LoadTableState();
    LoadMostUpdatedData(sessionID);
  }
  FMUDLoaded = true;
  FMUDState = FTableState.TableState;
  // Notes whether the counters were read as the transaction's own session sees them. Another
  // session opening the kept table later must not take over that view.
  FTransactionMUD = sessionID == FTransactionSessionID;
  FIsTableOpened = true;
}

// Frees the managers but not the internal file objects; the next full open or creation replaces
// those. Pages go back to the parent cache only from a table outside a transaction.
void TDVEDiskTableData::InternalCloseTable(int32_t /*sessionID*/) {
  FreeManagers();
  FMUDLoaded = false;
  FIsTableOpened = false;
  FKept = false;
  if (FTransactionSessionID == -1 && FCache) FCache->ExportPagesToParent();
}

// Keeping is refused when a part is missing, when the definitions changed or a transaction failed,
// and when the store is suspect. Outside a transaction, a cache with changes still in it also
// rules it out; inside one, such changes are expected.
bool TDVEDiskTableData::CanKeepClosedTable() const {
  if (!FCache || !FRecordManager || !FTableMetaDataFile || !FTableMostUpdatedFile || !FTableLockFile) return false;
  if (FDefinitionsChanged || FTransactionFailed || !LPageManager || LPageManager->Suspect().IsSuspect()) return false;
  return FTransactionSessionID != -1 || !FCache->IsModifying();
}

void TDVEDiskTableData::ForgetKeptTable() {
  if (!FKept) return;
  TableDataLock lock(*this);
  // Tested again under the lock, since another thread may have opened or dropped the kept table
  // between the first test and the lock.
  if (!FKept) return;
  FKept = false;
  FreeManagers();
  FreeInternalFiles();
  FMUDLoaded = false;
}

// Does what ForgetKeptTable does and also gives the pages back to the parent cache, completing the
// close that was put off when the table was kept.
void TDVEDiskTableData::DropKeptTable() {
  if (!FKept) return;
  ForgetKeptTable();
  if (FTransactionSessionID == -1 && FCache) FCache->ExportPagesToParent();
}

void TDVEDiskTableData::ReopenKeptTable(int32_t sessionID) {
  const TDVETableState state = LoadTableState();
  // A different metadata state means that the definitions changed, so all is loaded anew. If only
  // TableState moved, say from 40 to 41, the definitions stand and just the counters and the page
  // map are read again below.
  if (state.TableMetaDataState != FTableState.TableMetaDataState ||
      CheckedCache().ParentUndoneCommits() != FUndoneCommitsAtLoad) {
    InternalOpenTable(sessionID);
    return;
  }
  FTableState = state;
  const bool transactionView = sessionID == FTransactionSessionID;
  if (!FMUDLoaded || FMUDState != FTableState.TableState || FTransactionMUD != transactionView) {
    LoadMostUpdatedData(sessionID);
    FTransactionMUD = transactionView;
  }
  FKept = false;
  FIsTableOpened = true;
}

void TDVEDiskTableData::OpenTable(TDVECursor& cursor) {
  TableDataLock lock(*this);
  const int32_t sessionID = cursor.Session ? cursor.Session->SessionID : -1;
  // A cursor without a session gets -1 above and is refused here like a negative ID, before any
  // lock on the list or the table is asked for.
  if (sessionID < 0) throw EDVEException(10669, kInvalidSession, {sessionID});
  platform::TOnFailure onFailure([&] {
    // What an open that failed leaves kept is read again at the next one.
    DVECleanUpAfterError([&] { DropKeptTable(); });
  });
  OpenTableLocked(cursor, sessionID);
}

// Runs with the table data lock held. The first cursor finds the table in the list and loads it or
// takes up the kept one; later cursors only pass the exclusive-mode test, take their own table
// lock and join the cursor list.
void TDVEDiskTableData::OpenTableLocked(TDVECursor& cursor, int32_t sessionID) {
  if (!FIsTableOpened) {
    if (!FKept) FreeInternalFiles();
    TableListLock list(*this, false, 10796);
    TableList().Load();
    std::u16string comment;
    TDVETableListItem item;
    if (!TableList().GetTableItemIfExists(DVECalcWideStringCRC(cursor.TableName, true), cursor.TableName, item,
                                          comment))
      throw EDVEException(10797, kNotInDatabase, {cursor.TableName, DatabaseFileName()});
    // The list lock is given back before the table lock is asked for, so waiting for a busy table
    // does not hold up other users of the list.
    list.Unlock(10798);
    // A kept table is this entry's only while the entry names its files.
    if (FKept && (item.TableID != FTableItem.TableID || item.MetaDataFilePageNo != FTableItem.MetaDataFilePageNo ||
                  item.MostUpdatedDataFilePageNo != FTableItem.MostUpdatedDataFilePageNo ||
                  item.LockFilePageNo != FTableItem.LockFilePageNo))
      DropKeptTable();
    FTableItem = item;
    FComment = comment;
    TakeTableName(cursor.TableName);
  } else if (CheckCannotOpenExclusive(cursor)) {
    throw EDVEException(10810, u"Error - table '%s' is already opened in exclusive mode", {FTableName});
  }
  // Copied so that the lock, its release and the error text all go by one value.
  const bool exclusive = cursor.Exclusive;
  // Held by the cursor once it is open; given back when the open fails.
  TDVEAnsweredLockGuard tableLock([&] { return LockTableForCursor(sessionID, exclusive); },
                                  [&] { return UnlockTableForCursor(sessionID, exclusive); },
                                  [&] {
                                    return exclusive
                                               ? EDVEException(10799, kCannotLockTable, {u"X", FTableName, sessionID})
                                               : EDVEException(10800, kCannotLockTable, {u"IS", FTableName, sessionID});
                                  });
  if (exclusive) FExclusive = true;
  {
    TDVELockGuard cursors(*FCursorListThreadSync, true);
    if (!FIsTableOpened) {
      // The first cursor decides the mode. This also clears a true left by an operation such as
      // CreateTable or DeleteTable, which sets FExclusive without a cursor being open.
      FExclusive = exclusive;
      if (FKept) {
        ReopenKeptTable(sessionID);
      } else {
        InternalOpenTable(sessionID);
      }
    }
    TDVETableData::OpenTable(cursor);
  }
  // From here the lock belongs to the cursor, and CloseTable gives it back. Until this line a
  // failure releases it through the guard.
  tableLock.Keep();
}

void TDVEDiskTableData::CloseTable(TDVECursor& cursor) {
  TableDataLock lock(*this);
  if (!FIsTableOpened) return;
  {
    TDVELockGuard cursors(*FCursorListThreadSync, true);
    // A cursor that is not on the list holds no table lock of this table, so closing it twice must
    // not reach the release at the end.
    if (std::find(FCursorList.begin(), FCursorList.end(), &cursor) == FCursorList.end()) return;
    TDVETableData::CloseTable(cursor);
    if (FCursorList.empty()) {
      if (CanKeepClosedTable()) {
        // As a close, but the structures and pages stay for the next open.
        FIsTableOpened = false;
        FKept = true;
      } else {
        InternalCloseTable(cursor.Session ? cursor.Session->SessionID : -1);
      }
    }
  }
  const int32_t sessionID = cursor.Session ? cursor.Session->SessionID : -1;
  if (sessionID < 0) throw EDVEException(10801, kInvalidSession, {sessionID});
  // The lock goes last: the structures are taken down and the pages handed back while other
  // connections are still held off.
  ReleaseTableLock(sessionID, cursor.Exclusive);
}

// ---- Creating ----

void TDVEDiskTableData::CreateManagersFromDefinitions(TDVECursor& cursor, TDVEFieldDefs& fieldDefs,
                                                      TDVEIndexDefs* indexDefs, TDVEConstraintDefs* constraintDefs) {
  // Empty lists take the place of missing ones, so the managers exist even for a table without
  // indexes or constraints and the callers can ask them for their counts.
  TDVEIndexDefs noIndexes;
  TDVEConstraintDefs noConstraints;
  // The order follows what each step builds on: sequences before the fields, field definitions
  // before the autoincrement sequences and the record manager, and the cursor's buffer sizes at
  // the end.
  CreateSequenceManager();
  CreateFieldManager(fieldDefs);
  CreateIndexManager(indexDefs ? *indexDefs : noIndexes);
  CreateConstraintManager(constraintDefs ? *constraintDefs : noConstraints);
  CreateAutoincSequences();
  CreateRecordManager();
  InitCursorRecordSizes(cursor);
}

// Creates the table or, when the name is already in the list, recreates it under its existing
// entry. Both ways leave the table closed, so a cursor has to open it afterwards. The definitions
// are checked before the list or any page is touched.
void TDVEDiskTableData::CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                                    TDVEConstraintDefs* constraintDefs) {
  TableDataLock lock(*this);
  DropKeptTable();
  FExclusive = true;
  if (!fieldDefs || fieldDefs->GetCount() == 0)
    throw EDVEException(10025, u"Error creating table - no fields were specified");
  // The name is set ahead of the checks so that their messages can show it; an open table keeps
  // its name.
  if (!FIsTableOpened) SetTableName(cursor.TableName);
  CheckFieldDefs(*fieldDefs);
  if (indexDefs) CheckIndexDefs(*indexDefs);
  if (constraintDefs) CheckConstraintDefs(*constraintDefs);
  DVECheckFieldCompressionSettings(*fieldDefs, cursor.TableName);
  if (FIsTableOpened) throw EDVEException(10779, kInUse, {FTableName});
  const int32_t sessionID = SessionIDOf(cursor, 10779);
  const std::u16string name = cursor.TableName;
  const uint32_t crc = DVECalcWideStringCRC(name, true);

  TDVETableListItem listed;
  int32_t itemIndex = -1;
  bool exists;
  {
    TableListLock list(*this, true, 10616);
    TableList().Load();
    exists = TableList().GetTableItemIfExists(crc, name, listed, itemIndex);
    // The list is free while the table is built, which may take long with indexes. Both branches
    // therefore lock and load it again before they change it.
    list.Unlock(10617);
  }

  if (exists) {
    // RecreateTable opens the existing table through this entry, so it must be in place before the
    // call.
    FTableItem = listed;
    SetTableName(name);
    FComment = cursor.Comment;
    RecreateTable(cursor, *fieldDefs, constraintDefs, indexDefs);
    TableListLock list(*this, true, 12385);
    TableList().Load();
    // Looked up again because the list was unlocked in the meantime: the position found earlier
    // may no longer be that of this table, and UpdateTableItem writes by position.
    TableList().GetTableItemIfExists(crc, name, listed, itemIndex);
    FCreationDate = platform::Now();
    FTableItem = listed;
    FTableItem.CreationDate = FCreationDate;
    TableList().UpdateTableItem(itemIndex, FTableItem, FComment);
    TableList().Save();
    list.Unlock(12386);
  } else {
    FTableState = TDVETableState{};
    FTableState.TableState = RandomTableState();
    FTableState.TableMetaDataState = RandomTableMetaDataState();
    FTableState.TableFailureFlags = 0;
    FTableState.LastTableOperation = ltoCreateTable;
    SetTableName(name);
    FComment = cursor.Comment;
    FTableItem = TDVETableListItem{};
    FTableItem.TableNameCRC = FTableNameCRC;
    FTableItem.TableID = TableList().GetNewTableID();
    // The cache and the internal files are bound to the ID, so it is assigned before either is
    // used for the new table.
    CheckedCache().SetTableID(FTableItem.TableID);
    // The table's pages and its entry in the list are one commit.
    TDVECommitScope commit(LPageManager);
    {
      platform::TOnFailure onFailure([&] {
        // Nothing of a table that was not made stays in the session's pages.
        FreeManagers();
        FreeInternalFiles();
        DVECleanUpAfterError([&] { commit.Abort(); });
        UndoChanges();
      });
      CreateInternalFiles();
      CreateManagersFromDefinitions(cursor, *fieldDefs, indexDefs, constraintDefs);
      // The referenced tables' actions join this commit, so that a table
      // that is not made leaves none behind in the file.
      if (FConstraintManager->ForeignKeysExists()) LinkForeignKeys(cursor);
      if (FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->CreateAllIndexes(sessionID);
      FTableMetaDataFile->CreateFile(0, sessionID, dbstTableMetaData, FTableState.TableMetaDataState);
      // Creating a file settles its first page. The three page numbers collected here are what the
      // list entry stores and what later opens start from.
      FTableItem.MetaDataFilePageNo = FTableMetaDataFile->StartPageNo();
      FTableMostUpdatedFile->CreateFile(0, sessionID, dbstTableMostUpdatedData, FTableState.TableState);
      FTableItem.MostUpdatedDataFilePageNo = FTableMostUpdatedFile->StartPageNo();
      FTableItem.LockFilePageNo = FTableLockFile->CreateFile(sessionID, FTableState.TableState);
      FCreationDate = platform::Now();
      FTableItem.CreationDate = FCreationDate;
      // Written after the indexes were created, so the stored definitions and page map are those
      // that CreateAllIndexes left.
      SaveTableMetaData(sessionID);
      SaveMostUpdatedData(sessionID);
      // The new table is not left open: what was built here is dropped, and the next open reads it
      // back from the files.
      FreeManagers();
      FreeInternalFiles();
      ApplyChanges(FTableState.TableState, dbstTableMetaData, FTableState.TableMetaDataState);
      FTableState.LastModificationDate = platform::Now();
    }
    TableListLock list(*this, true, 12387);
    TableList().Load();
    // The entry is added only after the table's pages were applied, with the start pages found
    // above. The state is saved after the list, since it belongs to this entry.
    TableList().CreateTable(FTableItem, FTableState, name, FComment);
    TableList().Save();
    SaveTableState();
    list.Unlock(12388);
    commit.Commit();
  }
  CheckedCache().ExportPagesToParent();
}

void TDVEDiskTableData::RecreateTable(TDVECursor& cursor, TDVEFieldDefs& fieldDefs, TDVEConstraintDefs* constraintDefs,
                                      TDVEIndexDefs* indexDefs) {
  FExclusive = true;
  const int32_t sessionID = SessionIDOf(cursor, 10779);
  // The old table has to be open, because its own managers know which rows and index pages are to
  // be given back.
  InternalOpenTable(sessionID);
  // One commit: the old table's pages go and the new definitions arrive together.
  TDVECommitScope commit(LPageManager);
  {
    platform::TOnFailure onFailure([&] {
      DVECleanUpAfterError([&] { commit.Abort(); });
      UndoChanges();
      InternalCloseTable(sessionID);
    });
    // Names the base class on purpose: the override in this class would refuse an open table, and
    // would also take the entry out of the list and delete the files, which are used again here.
    TDVETableData::DeleteTable(cursor.Session, true, false);
    // The old indexes give their pages up; the new definitions get new ones.
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->DropAllIndexes(sessionID);
    // Must come before the managers are replaced, as only the old record manager has the map of
    // the old rows' pages.
    DiskRecordManager()->Empty(sessionID);
    CreateManagersFromDefinitions(cursor, fieldDefs, indexDefs, constraintDefs);
    if (FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->CreateAllIndexes(sessionID);
    SaveTableMetaData(sessionID);
    SaveMostUpdatedData(sessionID);
    FTableState.TableState = RandomTableState();
    // A new metadata state tells holders of a kept copy that their definitions are out of date:
    // ReopenKeptTable compares it and loads the table anew.
    FTableState.TableMetaDataState = RandomTableMetaDataState();
    FTableState.TableFailureFlags = 0;
    FTableState.LastTableOperation = ltoCreateTable;
    ApplyChanges(FTableState.TableState, dbstTableMetaData, FTableState.TableMetaDataState);
    FTableState.LastModificationDate = platform::Now();
    SaveTableState();
    commit.Commit();
  }
  // Stands outside the guarded block, whose handler closes the table on failure, so each way out
  // closes it once.
  InternalCloseTable(sessionID);
}

// ---- Deleting, emptying, renaming ----

void TDVEDiskTableData::UndoChanges() {
  DVECleanUpAfterError([&] { CancelChanges(); });
  DVECleanUpAfterError([&] { FTableState = LoadTableState(); });
}

// Drops the table or view of this name. A table goes in stages within one commit: it leaves the
// list, then its constraints, indexes and rows are dealt with, and finally its three files are
// deleted. A name that is neither raises.
void TDVEDiskTableData::DeleteTable(TDVEBaseSession* session, bool cascade, bool /*designMode*/) {
  TableDataLock lock(*this);
  DropKeptTable();
  FExclusive = true;
  if (FIsTableOpened) throw EDVEException(10782, kInUse, {FTableName});
  if (!session) throw EDVEException(10782, kNilPointer);
  const int32_t sessionID = session->SessionID;
  TableListLock list(*this, true, 10781);
  {
    // A list that was read only in part must not serve the next caller, so it is marked for a
    // fresh read.
    platform::TOnFailure onFailure([&] { TableList().SetNotLoaded(); });
    TableList().Load();
  }
  TDVETableListItem item;
  std::u16string comment;
  if (TableList().GetTableItemIfExists(FTableNameCRC, FTableName, item, comment)) {
    TableList().DeleteViewsByTable(FTableName, cascade);
    // The X lock shows that no other connection has the table open. Without it, the pages of a
    // table in use would be given away.
    TDVEAnsweredLockGuard tableLock([&] { return LockTableForCursor(sessionID, true); },
                                    [&] { return UnlockTableForCursor(sessionID, true); },
                                    [&] { return EDVEException(11891, kNotExclusive, {FTableName}); });
    // One commit: the table leaves the list and gives its pages and files
    // back together. A failure puts the file back, the table with it.
    TDVECommitScope commit(LPageManager);
    const auto undo = [&] {
      DVECleanUpAfterError([&] { commit.Abort(); });
      TableList().SetNotLoaded();
      UndoChanges();
    };
    {
      platform::TOnFailure onFailure([&] { undo(); });
      TableList().DeleteTable(FTableNameCRC, FTableName);
      TableList().Save();
    }
    // Keep takes the lock out of the guard's hands so that the next line can release it without a
    // second release when the guard goes.
    tableLock.Keep();
    ReleaseTableLock(sessionID, true);
    list.Unlock(12171);

    // The entry has left the list, but the copy taken before still names the table's files, and
    // the open below works from it.
    FTableItem = item;
    InternalOpenTable(sessionID);
    {
      platform::TOnFailure onFailure([&] {
        undo();
        InternalCloseTable(sessionID);
      });
      TDVETableData::DeleteTable(session, cascade, false);
    }
    // What the indexes and rows cannot give back stays allocated and the
    // store is suspect; the table goes all the same.
    DVEBestEffort(LPageManager->Suspect(), [&] {
      if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->DropAllIndexes(sessionID);
    });
    DVEBestEffort(LPageManager->Suspect(), [&] { DiskRecordManager()->Empty(sessionID); });
    // The managers are taken down before the files go, and the failure handlers below then have no
    // open table to close.
    InternalCloseTable(sessionID);
    {
      platform::TOnFailure onFailure([&] {
        FreeInternalFiles();
        undo();
      });
      CreateInternalFiles();
      FTableMetaDataFile->OpenFile(item.MetaDataFilePageNo);
      // A file is read before it is deleted so that its object knows every page of the chain that
      // has to be given back.
      FTableMetaDataFile->ReadFile(sessionID, dbstTableMetaData, FTableState.TableMetaDataState);
      FTableMetaDataFile->DeleteFile(sessionID, dbstTableMetaData, FTableState.TableMetaDataState);
      FTableMostUpdatedFile->OpenFile(item.MostUpdatedDataFilePageNo);
      FTableMostUpdatedFile->ReadFile(sessionID, dbstTableMostUpdatedData, FTableState.TableState);
      FTableMostUpdatedFile->DeleteFile(sessionID, dbstTableMostUpdatedData, FTableState.TableState);
      FTableLockFile->DeleteFile(item.LockFilePageNo, sessionID, FTableState.TableState);
      FreeInternalFiles();
      ApplyChanges(FTableState.TableState, dbstNone, 0);
      commit.Commit();
    }
    // Pages of the dropped table may still be in the shared cache; their numbers are free now, so
    // the old contents must not be found under them.
    CheckedCache().ClearAllSharedPages();
    return;
  }
  // No table has this name, so it may be a view. A view has no pages of its own here: the list is
  // all that changes, and no table lock or commit scope is opened.
  if (TableList().ViewExists(FTableName)) {
    {
      platform::TOnFailure onFailure([&] { TableList().SetNotLoaded(); });
      TableList().DropView(FTableName, cascade);
      TableList().Save();
    }
    list.Unlock(12171);
    return;
  }
  throw EDVEException(10780, kNotInDatabase, {FTableName, DatabaseFileName()});
}

void TDVEDiskTableData::EmptyTable(TDVECursor& cursor, bool skipFKCheck) {
  TableDataLock lock(*this);
  if (FIsTableOpened) throw EDVEException(10785, kInUse, {FTableName});
  if (cursor.Session && cursor.Session->GetInTransaction()) throw EDVEException(10836, kInTransaction);
  // Opening through the cursor takes its table lock and loads the definitions, which the foreign
  // key test below needs.
  OpenTable(cursor);
  {
    platform::TOnFailure onFailure([&] { CloseTable(cursor); });
    if (!skipFKCheck && FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists())
      throw EDVEException(11493,
                          u"Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists",
                          {FTableName});
    const int32_t sessionID = SessionIDOf(cursor, 10785);
    TDVECommitScope commit(LPageManager);
    {
      platform::TOnFailure onFailure([&] {
        DVECleanUpAfterError([&] { commit.Abort(); });
        UndoChanges();
      });
      // Indexes are emptied and not dropped: their definitions stay, which is why no metadata is
      // saved in this method.
      if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->EmptyAllIndexes(sessionID);
      DiskRecordManager()->Empty(sessionID);
      // The state is raised before the saves, so that the counters, the pages and the list entry
      // all carry the new value.
      IncrementTableState(ltoEmpty);
      SaveMostUpdatedData(sessionID);
      ApplyChanges(FTableState.TableState, dbstNone, 0);
      SaveTableState();
    }
    commit.Commit();
  }
  // Outside the guarded block, so that a close that fails is not followed by a second one from the
  // handler.
  CloseTable(cursor);
}

void TDVEDiskTableData::RenameTable(TDVECursor& cursor, const std::u16string& newTableName) {
  TableDataLock lock(*this);
  FExclusive = true;
  const std::u16string oldName = FTableName;
  const uint32_t newCRC = DVECalcWideStringCRC(newTableName, true);
  if (FIsTableOpened) throw EDVEException(10789, kInUse, {FTableName});
  DropKeptTable();
  const int32_t sessionID = SessionIDOf(cursor, 11506);

  // A shared lock is enough for the name checks and the open; the list is locked exclusively only
  // for the change further down.
  TableListLock list(*this, false, 10790);
  TableList().Load();
  // Tables and views share one name space.
  TDVETableListItem other;
  if (TableList().GetTableItemIfExists(newCRC, newTableName, other) || TableList().ViewExists(newTableName))
    throw EDVEException(11490, u"Cannot rename table '%s' to '%s' - table with such name already exists",
                        {oldName, newTableName});
  std::u16string comment;
  if (!TableList().GetTableItemIfExists(FTableNameCRC, FTableName, FTableItem, comment))
    throw EDVEException(10791, kNotInDatabase, {FTableName, DatabaseFileName()});
  InternalOpenTable(sessionID);
  // Declared before the commit and the failure handler, so it runs after them: the undo still
  // finds the table open. It closes the table after success as well.
  platform::TScopeExit back([&] { InternalCloseTable(sessionID); });
  list.Unlock(10794);
  // One commit with the keys of the tables that name this one: a crash
  // between them would leave those keys naming a table that is not there.
  TDVECommitScope commit(LPageManager);
  platform::TOnFailure onFailure([&] {
    TableList().SetNotLoaded();
    SetTableName(oldName);
    FTableItem.TableNameCRC = FTableNameCRC;
    DVECleanUpAfterError([&] { commit.Abort(); });
    UndoChanges();
  });
  TDVETableData::RenameTable(cursor, newTableName);
  TableListLock change(*this, true, 12169);
  TableList().Load();
  // The list entry still carries the old name at this point, so this object goes back to it and
  // takes the new one only after the list and the state are saved.
  SetTableName(oldName);
  TableList().RenameTable(oldName, newTableName);
  // SaveTableState finds the table through this item, so it has to follow the entry that was just
  // renamed.
  FTableItem.TableNameCRC = newCRC;
  SaveTableMetaData(sessionID);
  ApplyChanges(FTableState.TableState, dbstTableMetaData, FTableState.TableMetaDataState);
  TableList().Save();
  SaveTableState();
  SetTableName(newTableName);
  change.Unlock(12170);
  // A part that failed inside fails the commit here: undone as well.
  commit.Commit();
}

// ---- Definition changes ----

template <class Change>
void TDVEDiskTableData::ChangeDefinitions(int32_t sessionID, bool saveMostUpdatedData, Change&& change) {
  // The definitions in memory are read again at the next open after the
  // last close, whether this change stands or not.
  FDefinitionsChanged = true;
  // The cursors opened after it read the definitions as the change left
  // them, also when it failed half-way.
  DropSharedDefinitions();
  // Destroyed after the commit and the failure handler below, so definitions that were shared
  // while the change ran are dropped once the result is settled.
  platform::TScopeExit dropAgain([this] { DropSharedDefinitions(); });
  // One commit: the pages, the definitions and the table state together.
  TDVECommitScope commit(LPageManager);
  {
    // The commit is aborted before UndoChanges, which then reads the state as it stood before the
    // change.
    platform::TOnFailure onFailure([&] {
      DVECleanUpAfterError([&] { commit.Abort(); });
      UndoChanges();
    });
    change();
    SaveTableMetaData(sessionID);
    // The three index operations ask for this save; the constraint and field name changes do not
    // and leave the counters and the page map unwritten.
    if (saveMostUpdatedData) SaveMostUpdatedData(sessionID);
    ApplyChanges(FTableState.TableState, dbstTableMetaData, FTableState.TableMetaDataState);
    SaveTableState();
  }
  commit.Commit();
}

void TDVEDiskTableData::AddForeignKey(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef) {
  TableDataLock lock(*this);
  ChangeDefinitions(SessionIDOf(cursor, 11874), false, [&] { TDVETableData::AddForeignKey(cursor, constraintDef); });
}

void TDVEDiskTableData::DeleteConstraint(TDVECursor& cursor, const std::u16string& name, bool cascade,
                                         bool fkPartialDelete) {
  TableDataLock lock(*this);
  ChangeDefinitions(SessionIDOf(cursor, 11874), false,
                    [&] { TDVETableData::DeleteConstraint(cursor, name, cascade, fkPartialDelete); });
}

void TDVEDiskTableData::RenameReferenceTableName(TDVECursor& cursor, const std::u16string& oldName,
                                                 const std::u16string& newName) {
  ChangeDefinitions(SessionIDOf(cursor, 11874), false,
                    [&] { TDVETableData::RenameReferenceTableName(cursor, oldName, newName); });
}

void TDVEDiskTableData::RenameField(TDVECursor& cursor, const std::u16string& fieldName,
                                    const std::u16string& newFieldName) {
  TableDataLock lock(*this);
  // Renaming needs the table open in exclusive mode, since other connections would go on using the
  // old field name from definitions they already loaded.
  if (!FIsTableOpened || !FExclusive) throw EDVEException(10804, kNotExclusive, {FTableName});
  if (cursor.Session && cursor.Session->GetInTransaction()) throw EDVEException(10837, kInTransaction);
  ChangeDefinitions(SessionIDOf(cursor, 10804), false,
                    [&] { TDVETableData::RenameField(cursor, fieldName, newFieldName); });
}

void TDVEDiskTableData::AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) {
  TableDataLock lock(*this);
  if (!cursor.Exclusive) throw EDVEException(10609, kNotExclusive, {FTableName});
  // Looks at the table object's own transaction, not at the session of the cursor as RenameField
  // does.
  if (FTransactionSessionID != -1) throw EDVEException(10834, kInTransaction);
  ChangeDefinitions(SessionIDOf(cursor, 10609), true, [&] {
    // Keeps cursors from joining or leaving while the base class changes the indexes. The lock
    // covers only the change itself and is free again before the definitions are saved.
    TDVELockGuard cursors(*FCursorListThreadSync, true);
    TDVETableData::AddIndex(indexDef, cursor);
  });
}

void TDVEDiskTableData::DeleteIndex(int32_t indexID, TDVECursor& cursor) {
  TableDataLock lock(*this);
  if (!cursor.Exclusive) throw EDVEException(10610, kNotExclusive, {FTableName});
  if (FTransactionSessionID != -1) throw EDVEException(10835, kInTransaction);
  ChangeDefinitions(SessionIDOf(cursor, 10610), true, [&] {
    TDVELockGuard cursors(*FCursorListThreadSync, true);
    TDVETableData::DeleteIndex(indexID, cursor);
  });
}

void TDVEDiskTableData::DeleteAllIndexes(TDVECursor& cursor) {
  TableDataLock lock(*this);
  if (!cursor.Exclusive) throw EDVEException(10611, kNotExclusive, {FTableName});
  ChangeDefinitions(SessionIDOf(cursor, 10611), true, [&] { TDVETableData::DeleteAllIndexes(cursor); });
}

TDVEConstraintDefForeignKeyAction* TDVEDiskTableData::AddForeignKeyAction(TDVECursor& cursor,
                                                                          TDVEConstraintDefForeignKey& constraintDef,
                                                                          const std::u16string& referencedTableName,
                                                                          int32_t referencedTableObjectID) {
  // Foreign keys of other tables are recorded in the table they refer to, so that table must be
  // open in exclusive mode as well: its own metadata is rewritten here.
  if (!FIsTableOpened || !FExclusive) throw EDVEException(11874, kNotExclusive, {FTableName});
  TDVEConstraintDefForeignKeyAction* action = nullptr;
  ChangeDefinitions(SessionIDOf(cursor, 11874), false, [&] {
    action = TDVETableData::AddForeignKeyAction(cursor, constraintDef, referencedTableName, referencedTableObjectID);
  });
  return action;
}

// ---- BLOB values ----

std::unique_ptr<TDVEStream> TDVEDiskTableData::InternalCreateBlobStream(TDVECursor& cursor, bool /*toInsert*/,
                                                                        int32_t fieldNo, TDVEBLOBOpenMode openMode) {
  const TDVEFieldDefs& defs = TableFieldDefs();
  if (fieldNo < 0 || fieldNo >= defs.GetCount())
    throw EDVEException(10632, u"Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, defs.GetCount()});
  const TDVEFieldDef& f = *defs.GetDef(fieldNo);
  const uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  // In these cases nothing is read from the table: the stream is for writing, there is no row, the
  // field is null, or the row buffer holds a changed value that lives in FBLOBValues. Only an
  // unchanged, stored value goes on to the disk read.
  if (openMode == bomWrite || !recordBuffer || DVEIsFieldNull(recordBuffer, fieldNo) || IsBLOBModified(recordBuffer, f))
    return DVECreateBLOBValueStream(f, fieldNo, recordBuffer, openMode, FBLOBValues);

  if (f.BLOBBlockSize == 0) throw EDVEException(10628, u"Stream block size = 0 is not allowed");
  TableReadLock tableLock(*this, cursor.Session, 10629);
  std::unique_ptr<TDVEStream> stream;
  {
    // In an unchanged row the slot holds the record ID of the item with the value; a changed slot
    // holds a handle instead, which is why IsBLOBModified had to be asked first.
    const TDVERecordID reference = DVELoadRecordID(recordBuffer + f.MemoryOffset);
    TDVEMemoryBlock data;
    TDVEDiskItemHeader header;
    int32_t read = 0;
    {
      // The shared data lock covers just the read of the item; the stream is built after it is
      // free. The table lock stays until the end.
      TableDataLock tableData(*this, false);
      TDVEDiskRecordManager* rm = DiskRecordManager();
      if (!rm) throw EDVEException(10631, kNilPointer);
      read = rm->ReadItem(SessionIDOf(cursor, 10631), reference, data, header, false);
    }
    if (read <= 0 || !data) throw EDVEException(10631, kNilPointer);
    TDVEBLOBDescriptor descriptor = DVENewBLOBDescriptor(f);
    // The number of blocks and the uncompressed size come from the stored item and not from the
    // field definition, because they differ from value to value.
    descriptor.NumBlocks = header.NumBlocks;
    descriptor.UncompressedSize = header.UncompressedSize;
    descriptor.StartPosition = 0;
    stream = std::make_unique<TDVEBLOBValueStream>(descriptor, data.data(), read, false, fieldNo, openMode);
  }
  // Released by hand so that a failed release reaches the caller; the destructor would swallow it.
  tableLock.Unlock();
  return stream;
}

void TDVEDiskTableData::ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) {
  // A missing buffer, a field number out of range or a table without BLOB fields is passed over
  // silently, so callers need not test for them.
  if (!FBLOBFieldsPresent || !recordBuffer) return;
  const TDVEFieldDefs& defs = TableFieldDefs();
  if (fieldNo < 0 || fieldNo >= defs.GetCount()) return;
  DVEClearBLOBValue(*defs.GetDef(fieldNo), fieldNo, recordBuffer, FBLOBValues, false);
}

// ---- Consistency walk ----

void TDVEDiskTableData::RefuseSharedChains(int32_t sessionID, bool refuse) {
  TableDataLock lock(*this);
  // Goes by whether the table is open: a kept table still has its record manager but is left
  // alone.
  TDVEDiskRecordManager* records = FIsTableOpened ? DiskRecordManager() : nullptr;
  if (records == nullptr) return;
  if (refuse) {
    records->RefuseSharedChains(sessionID);
  } else {
    records->ClearRefusedChains();
  }
}

// Walks the definitions, rows, internal files and indexes, and collects what it finds as text in
// Problems and the pages met in OwnedPages. An open table is checked as it is; a closed one is
// opened for the walk and closed again.
TDVEDiskTableCheckResult TDVEDiskTableData::CheckTable(int32_t sessionID) {
  TableDataLock lock(*this);
  const bool openHere = !FIsTableOpened;
  if (openHere) {
    TableListLock list(*this, false, 10796);
    TableList().Load();
    if (!TableList().GetTableItemIfExists(FTableNameCRC, FTableName, FTableItem, FComment))
      throw EDVEException(10797, kNotInDatabase, {FTableName, DatabaseFileName()});
    list.Unlock(10798);
    InternalOpenTable(sessionID);
  }
  TDVEDiskTableCheckResult result;
  {
    platform::TOnFailure onFailure([&] {
      if (openHere) InternalCloseTable(sessionID);
    });
    // Every field as its definition lays it out: a damaged definition reads
    // every row wrong without any read failing.
    const TDVEFieldDefs& defs = TableFieldDefs();
    // Collected separately because the record manager's check returns a whole new result; the
    // faults are then put in front of its problems.
    std::vector<std::u16string> faults;
    for (int32_t i = 0; i < defs.GetCount(); ++i)
      if (const std::u16string fault = DVEFieldDefFault(*defs.GetDef(i)); !fault.empty())
        faults.push_back(u"Field '" + defs.GetDef(i)->Name() + u"': " + fault);
    result = DiskRecordManager()->CheckTable(sessionID);
    result.Problems.insert(result.Problems.begin(), faults.begin(), faults.end());
    // Compares the rows met in the walk with the total the page map keeps: 98 found against 100
    // counted becomes a problem in the result, not an exception.
    if (static_cast<int64_t>(result.RowCount) != DiskRecordManager()->GetRecordCount())
      result.Problems.push_back(platform::Format(u"%d rows found, the page map counts %d",
                                                 {result.RowCount, DiskRecordManager()->GetRecordCount()}));
    auto addFile = [&](const TDVEInternalDBFile& file) {
      for (int32_t i = 0; i < file.Pages().ItemCount(); ++i) result.OwnedPages.push_back(file.Pages().Items(i));
    };
    addFile(*FTableMetaDataFile);
    addFile(*FTableMostUpdatedFile);
    // The lock file is read through a temporary object to learn its pages. A failure here becomes
    // a problem in the list, and the index check still runs.
    try {
      TDVEInternalDBFile lockFile(LPageManager, diskformat::kPageTypeTableLockFile, GetTableID(), false, false,
                                  FCache.get());
      lockFile.OpenFile(FTableItem.LockFilePageNo);
      lockFile.ReadFile(sessionID, dbstTableLockFile, FTableState.TableState);
      addFile(lockFile);
    } catch (const std::exception& e) {
      result.Problems.push_back(u"Lock file: " + platform::ExceptionMessage(e));
    }
    // Every B-tree: its order, counts and separators; its pages are the
    // table's too, and none may also serve the rows or the files.
    std::set<int32_t> owned(result.OwnedPages.begin(), result.OwnedPages.end());
    for (const TDVEIndexCheckResult& index : DVECheckTableIndexes(*this, sessionID)) {
      const std::u16string name = u"Index '" + index.IndexName + u"': ";
      if (!index.Problem.empty()) result.Problems.push_back(name + index.Problem);
      for (int32_t pageNo : index.Info.Pages) {
        // An insert that is refused means that the page was met before: if page 57 holds rows and
        // is also part of an index, the index is reported. The page still goes into OwnedPages and
        // then appears there twice.
        if (!owned.insert(pageNo).second)
          result.Problems.push_back(name + platform::Format(u"page %d is also another page of the table", {pageNo}));
        result.OwnedPages.push_back(pageNo);
      }
    }
  }
  if (openHere) InternalCloseTable(sessionID);
  return result;
}

// ---- Record counts without opening the table ----

int64_t DVEReadDiskTableRecordCount(TDVEDiskPageManager& pageManager, const TDVETableListItem& tableItem) {
  // Reads the table's counters straight from its file, without the table cache, a session or a
  // table lock. The result is the count as stored, which leaves out changes that others have not
  // written yet.
  TDVEInternalDBFile file(&pageManager, diskformat::kPageTypeTableMostUpdatedData, tableItem.TableID, false, false,
                          nullptr);
  file.OpenFile(tableItem.MostUpdatedDataFilePageNo);
  file.ReadFile(-1, dbstNone, 0);
  TDVEMemoryStream& stream = *file.DataStream();
  stream.SetPosition(0);
  // The sequences part comes first; only its length matters here.
  uint8_t head[4];
  DVEReadBufferFromStream(head, 4, stream, 10218);
  const int32_t sequences = platform::GetI32(head);
  TDVESequenceDefs defs;
  // Sequences are loaded only to move the stream to the page map behind them. With a count of 2,
  // two are read and thrown away; with 0 the map follows at once.
  for (int32_t i = 0; i < sequences; ++i) defs.AddCreated()->LoadFromStream(stream);
  int64_t rows = 0;
  // The map is read with the number of items that fit a page of this database, which depends on
  // its page data size.
  const TDVETablePFSMapFile map =
      DVEReadTablePFSMapFromStream(stream, disktable::PFSItemsPerPage(pageManager.PageDataSize()));
  // The row count is the sum over the map's items: 40, 40 and 13 give 93. No row page is read for
  // it.
  for (const TDVETablePFSPageMapItem& item : map.Items) rows += item.PageRecordCount;
  return rows;
}

}  // namespace dve
