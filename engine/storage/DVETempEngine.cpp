/*
 * Holds temporary tables and the database they belong to. A table keeps its rows in a record
 * manager, its BLOB values one after another in a temporary stream and its index keys in pages
 * reached through its own cache; a row refers to a BLOB value by its offset in that stream.
 * Inserts leave their index pages uncommitted and mark a fill as pending, and operations that
 * change or save the table commit that fill before their own work. Rows can be given a read order
 * in place of an index, and record numbers, bitmap numbers and comparisons then follow it. The
 * table lives as long as its cursors: closing the last one deletes it, unless it is still being
 * created.
 */
#include "engine/storage/DVETempEngine.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEBLOBValueFormat.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEBTreeKeys.h"
#include "engine/storage/DVEBTreeReplay.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

using platform::GetU32, platform::GetU64, platform::PutU32, platform::PutU64;

namespace dve {

using namespace streamitems;

namespace {

// A value's head in the BLOB file: the value block's head, then the stored
// size (8).
constexpr int kBLOBHeadStoredSizeOffset = blobvalue::kHeaderSize;
constexpr int kBLOBHeadSize = kBLOBHeadStoredSizeOffset + 8;
// Codes of this engine's own checks (the others are the layout's).
constexpr int32_t kForeignBLOBStreamCode = 10143;
constexpr int32_t kReadValueBytesCode = 10139;
constexpr int32_t kWriteBLOBFileCode = 11190;
constexpr int32_t kReadBLOBFileCode = 11192;
constexpr int32_t kInvalidBLOBHeadCode = 11229;

// The flag answers at once when it is set; otherwise the definitions themselves are searched by
// type, so a list whose flag is unset is still recognized. A null list has no foreign keys.
bool HasForeignKeys(const TDVEConstraintDefs* defs) {
  if (!defs) return false;
  if (defs->ForeignKeysExists) return true;
  for (int32_t i = 0; i < defs->GetCount(); ++i)
    if (dynamic_cast<const TDVEConstraintDefForeignKey*>(defs->GetDef(i))) return true;
  return false;
}

}  // namespace

// ---- TDVETemporaryTableData ----

TDVETemporaryTableData::TDVETemporaryTableData(TDVEDatabaseData* aDatabaseData, int32_t recordsPerPage,
                                               int32_t allocRecordsBy)
    : TDVETableData(aDatabaseData),
      FRecordsPerPage(recordsPerPage),
      FAllocRecordsBy(allocRecordsBy),
      FPageManager(std::make_unique<TDVETemporaryPageManager>()) {
  // The cache works on a raw pointer to the page manager, so the manager is made first, in the
  // initializer list, and the destructor releases it after the cache.
  FCache = std::make_unique<TDVETableCache>(FPageManager.get(), &FPageManager->Cache());
  FInMemory = false;
  FTemporary = true;
}

TDVETemporaryTableData::~TDVETemporaryTableData() {
  // A table freed with its database still has its index pages.
  try {
    // The pending fill is committed before the indexes are dropped, as two separate steps, so a
    // failure in the drop does not roll back the fill as well. Session id 0 is the one the
    // database gives its sessions. Nothing may leave a destructor as an exception, so a failure
    // here ends in a cancel and the members are still released below.
    ApplyPendingFill();
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) {
      FIndexManager->DropAllIndexes(0);
      ApplyTableChanges();
    }
  } catch (...) {
    CancelTableChanges();
  }
  DVECleanUpInDestructor([&] {
    if (FCache) FCache->ClearAllSharedPages();
  });
  // Everything that refers to the page manager goes before it.
  FIndexManager.reset();
  FRecordManager.reset();
  FBLOBFile.reset();
  FCache.reset();
  FPageManager.reset();
}

// Null when the table has no database or one of another kind; LoadTableFromStream then keeps the
// table name it has.
TDVETemporaryDatabaseData* TDVETemporaryTableData::TemporaryDatabase() const {
  return dynamic_cast<TDVETemporaryDatabaseData*>(FDatabaseData);
}

// The cast is unchecked: it relies on CreateRecordManager putting a TDVETemporaryRecordManager
// here. Without a record manager the result is null, so callers test for that before they use it.
TDVETemporaryRecordManager* TDVETemporaryTableData::TemporaryRecordManager() const {
  return static_cast<TDVETemporaryRecordManager*>(FRecordManager.get());
}

void TDVETemporaryTableData::ApplyTableChanges() {
  // The mark is cleared before the commit, so if the commit raises, a later ApplyPendingFill does
  // not try it again. The work count rises only when the cache has changes to commit, not on each
  // call.
  FFillPending = false;
  if (FCache && FCache->IsModifying()) DVECountWork(DVEWorkCounts().TemporaryCommits);
  TDVETableData::ApplyChanges(FTableState.TableState, dbstNone, 0);
}

void TDVETemporaryTableData::ApplyPendingFill() {
  // Callers run this before their own changes, because a cancel discards whatever the cache has
  // not committed: without it, a failed EmptyTable would take the keys of rows inserted earlier
  // with it.
  if (FFillPending) ApplyTableChanges();
}

void TDVETemporaryTableData::CancelTableChanges() noexcept {
  // Only after a failure, which is raised or recorded already.
  DVECleanUpAfterError([&] {
    if (FCache) FCache->CancelChanges();
  });
}

// The row size comes from the field definitions, so the field manager has to be in place first;
// CreateTable and LoadTableFromStream both call this after making it. Rows of an earlier manager
// are gone afterwards.
void TDVETemporaryTableData::CreateRecordManager() {
  FRecordManager.reset();
  FRecordManager =
      std::make_unique<TDVETemporaryRecordManager>(GetRecordBufferSize(), FRecordsPerPage, FAllocRecordsBy);
}

void TDVETemporaryTableData::CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                                         TDVEConstraintDefs* constraintDefs) {
  if (!fieldDefs || fieldDefs->GetCount() == 0)
    throw EDVEException(10132, u"Error creating table - no fields were specified");
  TakeTableName(cursor.TableName);
  if (HasForeignKeys(constraintDefs)) throw EDVEException(11426, u"Foreign keys are not supported in temporary tables");
  // Empty lists stand in for missing definitions, so the index and constraint managers exist even
  // for a table without either, and SaveTableToStream can rely on the index manager.
  TDVEIndexDefs noIndexes;
  TDVEConstraintDefs noConstraints;
  CreateFieldManager(*fieldDefs);
  CreateIndexManager(indexDefs ? *indexDefs : noIndexes);
  CreateConstraintManager(constraintDefs ? *constraintDefs : noConstraints);
  CreateRecordManager();
  InitCursorRecordSizes(cursor);
  FBLOBFile.reset();
  // Without BLOB fields there is no stream, and opening or writing a BLOB value then raises 10140
  // or 10144.
  if (FBLOBFieldsPresent) FBLOBFile = std::make_unique<TDVETemporaryStream>();
  FCreationDate = platform::Now();
}

void TDVETemporaryTableData::DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode) {
  ApplyPendingFill();
  {
    // The failure guard refers to this object, so its block closes before FreeTableData, after
    // which the object no longer exists.
    platform::TOnFailure onFailure([&] { CancelTableChanges(); });
    TDVETableData::DeleteTable(session, cascade, designMode);
    int32_t sessionID = 0;
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) {
      // A session is needed only to drop indexes. A table without them can be deleted with a null
      // session, and its rows are then emptied under id 0.
      if (!session) throw EDVEException(11886, u"Nil pointer occured");
      sessionID = session->SessionID;
      FIndexManager->DropAllIndexes(sessionID);
    }
    if (FRecordManager) FRecordManager->Empty(sessionID);
    FBLOBFile.reset();
    ApplyTableChanges();
  }
  // In design mode, cursors that are still open keep the emptied table object alive. In the other
  // cases the object is freed, and the caller must not touch it after this call.
  if (designMode && !FCursorList.empty()) return;
  // The database owns the table data; from here on this object is gone.
  if (FDatabaseData) FDatabaseData->FreeTableData(this);
}

void TDVETemporaryTableData::EmptyTable(TDVECursor& cursor, bool skipFKCheck) {
  ApplyPendingFill();
  platform::TOnFailure onFailure([&] { CancelTableChanges(); });
  // A fresh stream replaces the old one instead of its values being removed singly. The offsets in
  // the old rows mean nothing afterwards, which is why the rows are emptied in the same operation.
  if (FBLOBFieldsPresent) FBLOBFile = std::make_unique<TDVETemporaryStream>();
  TDVETableData::EmptyTable(cursor, skipFKCheck);
  if (FRecordManager) FRecordManager->Empty(cursor.Session ? cursor.Session->SessionID : 0);
  ApplyTableChanges();
}

void TDVETemporaryTableData::AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) {
  // Keys of earlier inserts are committed apart from the new index, whose own pages are committed
  // as soon as it is built.
  ApplyPendingFill();
  TDVETableData::AddIndex(indexDef, cursor);
  ApplyTableChanges();
}

void TDVETemporaryTableData::OpenTable(TDVECursor& cursor) {
  // Other threads make temporary names against the list meanwhile.
  TakeTableName(cursor.TableName);
  TDVETableData::OpenTable(cursor);
}

void TDVETemporaryTableData::CloseTable(TDVECursor& cursor) {
  TDVETableData::CloseTable(cursor);
  // The last cursor to leave deletes the table, and with design mode off that frees this object,
  // so nothing may follow this line. A cursor that is still creating the table is spared, since
  // the list can be empty at that point.
  if (FCursorList.empty() && !cursor.CreateTableStarted) DeleteTable(cursor.Session, true, false);
}

// Numbers and comparisons follow the read order where the rows have one.
int64_t TDVETemporaryTableData::ReadPositionOf(const TDVERecordID& recordID) const {
  // The record number tells where a row is stored, the position where it is read. If rows are read
  // in the order 2, 0, 1, record 0 has position 1. Without a record manager the number is returned
  // as it is.
  const int64_t n = TDVETemporaryRecordManager::RecordNoOf(recordID);
  return FRecordManager ? TemporaryRecordManager()->PositionOf(n) : n;
}

int64_t TDVETemporaryTableData::GetBitmapRecNoByRecordID(const TDVERecordID& recordID) {
  return ReadPositionOf(recordID);
}

// The way back from GetBitmapRecNoByRecordID: a bitmap number is a read position, turned here into
// the record stored there. Both directions have to use the same order, or a bitmap would mark the
// wrong rows.
TDVERecordID TDVETemporaryTableData::GetRecordIDByBitmapRecNo(int64_t recordNo) {
  return TDVETemporaryRecordManager::RecordIDOf(FRecordManager ? TemporaryRecordManager()->RecordAt(recordNo)
                                                               : recordNo);
}

int TDVETemporaryTableData::CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) {
  const int64_t a = ReadPositionOf(recordID1);
  const int64_t b = ReadPositionOf(recordID2);
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

std::unique_ptr<TDVEStream> TDVETemporaryTableData::InternalCreateBlobStream(TDVECursor& cursor, bool toInsert,
                                                                             int32_t fieldNo,
                                                                             TDVEBLOBOpenMode openMode) {
  if (!FBLOBFile) throw EDVEException(10140, u"Nil pointer occured");
  const TDVEFieldDef& f = *FFieldManager->FieldDefs().GetDef(fieldNo);
  TDVEBLOBDescriptor descriptor = DVENewBLOBDescriptor(f);
  const uint8_t* row = cursor.CurrentRecordBuffer;
  // An insert, an open for writing, a missing row and a NULL field all start from an empty value,
  // so nothing is read from the stream and an old value is not carried over.
  if (toInsert || openMode == bomWrite || !row || DVEIsFieldNull(row, fieldNo))
    return std::make_unique<TDVEBLOBValueStream>(descriptor, nullptr, 0, true, fieldNo, openMode);
  // The row holds only the 8-byte offset of the value's head; the stored size in the head tells
  // how many bytes follow it.
  const auto position = static_cast<int64_t>(GetU64(row + f.MemoryOffset));
  DVESetStreamPosition(*FBLOBFile, 10141, position);
  uint8_t head[kBLOBHeadSize];
  DVEReadBufferFromStream(head, kBLOBHeadSize, *FBLOBFile, 10142);
  const auto stored = static_cast<int64_t>(GetU64(head + kBLOBHeadStoredSizeOffset));
  // The size is checked for its sign and against the bytes left before memory is taken for it, so
  // a damaged head raises an error instead of causing a huge allocation. A stored size of 0 still
  // gets a block of one byte.
  if (stored < 0) throw EDVEException(kInvalidBLOBHeadCode, u"Error - invalid BLOB value at position %d", {position});
  CheckBytesLeft(*FBLOBFile, stored, 10142);
  TDVEMemoryBlock bytes(std::max<int64_t>(stored, 1));
  ReadBytes(*FBLOBFile, bytes.data(), stored, 10142);
  descriptor.NumBlocks = static_cast<int32_t>(GetU32(head + blobvalue::kNumBlocksOffset));
  descriptor.UncompressedSize = static_cast<int64_t>(GetU64(head + blobvalue::kUncompressedSizeOffset));
  // The bytes are passed on without their head, so the value starts at 0 of what the new stream
  // receives, not at its offset in the BLOB file.
  descriptor.StartPosition = 0;
  return std::make_unique<TDVEBLOBValueStream>(descriptor, bytes.data(), stored, false, fieldNo, openMode);
}

void TDVETemporaryTableData::WriteBLOBFieldToRecordBuffer(TDVECursor& cursor, int32_t fieldNo, TDVEStream& blobStream) {
  if (!FBLOBFile) throw EDVEException(10144, u"Nil pointer occured");
  // An unchanged value keeps the offset the row already has. An empty value is stored as NULL and
  // takes no room in the stream.
  if (!blobStream.Modified()) return;
  auto* value = dynamic_cast<TDVEBLOBValueStream*>(&blobStream);
  uint8_t* row = cursor.CurrentRecordBuffer;
  if (!value || !row) throw EDVEException(kForeignBLOBStreamCode, u"Nil pointer occured");
  if (value->Size() == 0) {
    DVESetFieldNull(row, fieldNo, true);
    return;
  }
  const TDVEFieldDef& f = *FFieldManager->FieldDefs().GetDef(fieldNo);
  const TDVEBLOBDescriptor& d = value->CompressedStream().BLOBDescriptor();
  // The block count is stored in 32 bits, so a larger one is refused before anything is written.
  if (d.NumBlocks < std::numeric_limits<int32_t>::min() || d.NumBlocks > std::numeric_limits<int32_t>::max())
    throw platform::ERangeError();
  TDVEStream& bytes = value->BaseStream();
  const int64_t stored = bytes.Size();
  uint8_t head[kBLOBHeadSize];
  PutU32(head + blobvalue::kNumBlocksOffset, static_cast<uint32_t>(static_cast<int32_t>(d.NumBlocks)));
  PutU64(head + blobvalue::kUncompressedSizeOffset, static_cast<uint64_t>(value->Size()));
  PutU64(head + kBLOBHeadStoredSizeOffset, static_cast<uint64_t>(stored));
  // Values are only ever appended. With 1000 bytes in the stream, the head goes to offset 1000,
  // the stored bytes follow it, and the row receives 1000. An earlier value of the field stays in
  // the stream, unreferenced, until the stream is replaced or released.
  const int64_t end = FBLOBFile->Size();
  DVESetStreamPosition(*FBLOBFile, 10422, end);
  DVEWriteBufferToStream(head, kBLOBHeadSize, *FBLOBFile, 10145);
  bytes.SetPosition(0);
  CopyBytes(bytes, *FBLOBFile, stored, kReadValueBytesCode, 10145);
  // The row is changed only after head and bytes are written, so a write that raises leaves it
  // pointing to its former value.
  PutU64(row + f.MemoryOffset, static_cast<uint64_t>(end));
  DVESetFieldNull(row, fieldNo, false);
}

bool TDVETemporaryTableData::InsertRecord(TDVECursor*& cursorRef) {
  if (!FRecordManager) throw EDVEException(10134, u"Nil pointer occured");
  TDVECursor& cursor = *cursorRef;
  if (!cursor.CurrentRecordBuffer) throw EDVEException(10135, u"Nil pointer occured");
  // Where the cursor stood, for the record bitmap.
  const TDVERecordID prior = cursor.CurrentRecordID;
  const bool wasFirst = cursor.FirstPosition;
  const bool wasLast = cursor.LastPosition;
  const int32_t sessionID = cursor.Session ? cursor.Session->SessionID : 0;
  TDVERecordID id;
  // When no record is added, the cursor keeps its position and no index or bitmap is touched.
  if (!FRecordManager->AddRecord(cursor.CurrentRecordBuffer, id, sessionID)) return false;
  cursor.CurrentRecordID = id;
  if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) {
    // The keys' pages are committed with the whole fill, by the next
    // operation that is not an insert: every reader of the table has
    // session id 0, the modifying one, and reads them as they are.
    FFillPending = true;
    FIndexManager->InsertRecord(cursor);
  }
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  // The bitmap is told where the cursor stood before the insert, because CurrentRecordID and the
  // position flags already describe the new row by now.
  if (TDVERecordBitmap* bitmap = ActiveRecordBitmap(cursor))
    bitmap->InsertVisibleRecord(cursor.CurrentRecordID, prior, wasFirst, wasLast);
  return true;
}

// Returns true once a read order is set. False leaves the table as it was, so the caller can still
// build an index; this covers a table already ordered or indexed, too little memory and a row that
// cannot be read.
bool TDVETemporaryTableData::OrderRowsByKeys(const TDVEIndexDef& indexDef, int64_t maxBytes, bool wholeRows) {
  TDVETemporaryRecordManager* records = TemporaryRecordManager();
  if (!records || !FFieldManager || records->HasReadOrder()) return false;
  if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) return false;
  TDVEBTreeKeyRef keyRef;
  keyRef.Assign(indexDef, &FFieldManager->FieldDefs());
  const int64_t count = records->GetRecordCount();
  // Per row its key, its places in the orders by bytes and by keys and its
  // key's rank; a played tree needs room for its entries on top, counted
  // only when ties show, so that a grouping keeps the memory it had.
  constexpr int64_t kPerRow = 2 * int64_t{sizeof(int64_t)} + 4;
  constexpr int64_t kPerPlayedRow = 40;
  const int64_t keySize = keyRef.KeySize();
  // Dividing the limit avoids an overflow in count times size. With 10-byte keys a row costs 30
  // bytes, so a maxBytes of 3000 admits 100 rows. The count must also stay below the 32-bit
  // maximum, since the ranks are 32-bit numbers.
  if (keySize <= 0 || count > maxBytes / (keySize + kPerRow) || count >= int64_t{std::numeric_limits<uint32_t>::max()})
    return false;
  std::vector<uint8_t> keys(static_cast<size_t>(count * keySize));
  auto key = [&](int64_t n) { return keys.data() + n * keySize; };
  const auto rowSize = static_cast<size_t>(std::max(records->RecordBufferSize(), 1));
  TDVEMemoryBlock row(static_cast<int64_t>(rowSize), true);
  // A row in memory is read where it lies; one of the record file through
  // the given buffer.
  const auto rowAt = [&](int64_t n, uint8_t* buffer) -> const uint8_t* {
    if (const uint8_t* inMemory = records->RowInMemory(n)) return inMemory;
    return records->ReadRecord(n, buffer) ? buffer : nullptr;
  };
  for (int64_t n = 0; n < count; ++n) {
    const uint8_t* data = rowAt(n, row.data());
    if (!data) return false;
    keyRef.MakeKeyFromRecordBuffer(data, key(n));
  }
  TDVEKeyRanks ranks = DVERankKeys(keyRef, keys);
  // A float key may not order at all (NaN): keys of it that compare equal
  // but differ in bytes keep the index.
  if (ranks.EqualKeysDiffer && keyRef.HasFloatPart()) return false;
  // Whether rows of one rank could show an order among them: keys that
  // differ in bytes, a NULL (each is a group of its own) or, with
  // wholeRows, rows that differ. Then they take the index's order, played;
  // otherwise no order among them shows.
  bool tiesShow = ranks.EqualKeysDiffer;
  // A nonzero first byte of a key part marks a NULL. Testing one row of a pair is enough: the loop
  // below runs only while keys of equal rank are also equal in bytes, so both rows have the same
  // NULLs.
  const auto hasNull = [&](int64_t n) {
    return std::any_of(keyRef.Parts.begin(), keyRef.Parts.end(),
                       [&](const TDVEKeyPart& part) { return key(n)[part.OffsetInKeyBuffer] != 0; });
  };
  // Two rows are compared at once and both may have to be read from the record file, so each needs
  // a buffer of its own. Without wholeRows this one is not used.
  TDVEMemoryBlock prior(wholeRows ? static_cast<int64_t>(rowSize) : 1, true);
  std::vector<int64_t>& order = ranks.Order;
  const std::vector<uint32_t>& classes = ranks.Classes;
  // Rows of equal rank are neighbours in the order, so comparing adjacent pairs is enough. For
  // ranks 1, 0, 1 of rows 0 to 2 the order is 1, 0, 2: the pair 1 and 0 is skipped, and the pair 0
  // and 2 is examined. The first tie that shows ends the search.
  for (size_t i = 1; i < order.size() && !tiesShow; ++i) {
    const int64_t a = order[i - 1];
    const int64_t b = order[i];
    if (classes[static_cast<size_t>(a)] != classes[static_cast<size_t>(b)]) continue;
    if (hasNull(b)) {
      tiesShow = true;
    } else if (wholeRows) {
      // Rows of one run are alike when each is like the one before it.
      const uint8_t* first = rowAt(a, prior.data());
      const uint8_t* second = rowAt(b, row.data());
      if (!first || !second) return false;
      tiesShow = std::memcmp(first, second, rowSize) != 0;
    }
  }
  if (tiesShow) {
    // The limit is tested again with the room for the played tree. With 10-byte keys a row now
    // costs 70 bytes, so 3000 bytes admit 42 rows: a table of 60 passes the first test but is left
    // to the index here.
    if (count > maxBytes / (keySize + kPerRow + kPerPlayedRow)) return false;
    // The inserts are played with ranks instead of keys, in record order, using the page, key and
    // reference sizes of the index. Those sizes decide where pages split, and so where equal keys
    // end up.
    order = DVEReplayBTreeInserts(ranks.Classes, DVETemporaryPageSize, static_cast<int32_t>(keySize),
                                  btreepage::kLeafReferenceSize);
    DVECountWork(DVEWorkCounts().RowsOrderedByReplay);
  } else {
    DVECountWork(DVEWorkCounts().RowsOrderedInMemory);
  }
  records->SetReadOrder(std::move(order));
  return true;
}

void TDVETemporaryTableData::DeleteVisibleRecords(TDVECursor& /*cursor*/) {
  throw EDVEException(11301, u"Error - operation is not supported");
}

void TDVETemporaryTableData::InternalSetRecNo(TDVECursor& cursor, int64_t recNo) {
  if (!FRecordManager) throw EDVEException(10136, u"Nil pointer occured");
  // Record numbers count from 1 and positions from 0, so 5 goes to position 4; 0 and negative
  // numbers go to the first row. InternalGetRecNo adds the 1 back.
  cursor.CurrentRecordID =
      TDVETemporaryRecordManager::RecordIDOf(TemporaryRecordManager()->RecordAt(recNo <= 1 ? 0 : recNo - 1));
}

int64_t TDVETemporaryTableData::InternalGetRecNo(TDVECursor& cursor) {
  if (!FRecordManager) throw EDVEException(10137, u"Nil pointer occured");
  return ReadPositionOf(cursor.CurrentRecordID) + 1;
}

void TDVETemporaryTableData::SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm /*compressionAlgorithm*/,
                                               uint8_t /*compressionMode*/, int32_t /*blockSize*/,
                                               bool /*skipCheckIsTableOpened*/) {
  if (!FFieldManager || !FIndexManager || !FRecordManager)
    throw EDVEException(10132, u"Error creating table - no fields were specified");
  // The order of the parts is the format: fields, indexes, rows, BLOB length, BLOB bytes.
  // LoadTableFromStream reads them in the same order, so a change here needs the same change
  // there.
  ApplyPendingFill();
  FFieldManager->SaveToStream(stream);
  FIndexManager->SaveToStream(stream);
  FRecordManager->SaveToStream(stream);
  const int64_t blobSize = FBLOBFile ? FBLOBFile->Size() : 0;
  // The length is written even when it is 0, because the reader expects it. The stream is copied
  // whole from its start, so the offsets stored in the rows stay valid.
  WriteI64(stream, blobSize, 11194);
  if (blobSize > 0) {
    FBLOBFile->SetPosition(0);
    CopyBytes(*FBLOBFile, stream, blobSize, kReadBLOBFileCode, kWriteBLOBFileCode);
  }
}

void TDVETemporaryTableData::LoadTableFromStream(TDVECursor& /*cursor*/, TDVEStream& stream) {
  if (TDVETemporaryDatabaseData* db = TemporaryDatabase()) {
    SetTableName(db->MakeTableName());
  }
  // What an earlier table left behind goes first.
  // What an earlier table's indexes cannot give back marks the store suspect.
  if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0 && !DVEBestEffort(FPageManager->Suspect(), [&] {
        // The old indexes are dropped while the managers that know their pages still exist;
        // further down they are replaced.
        ApplyPendingFill();
        FIndexManager->DropAllIndexes(0);
        ApplyTableChanges();
      }))
    CancelTableChanges();
  DropSharedDefinitions();
  FFieldManager.reset();
  FFieldManager = std::make_unique<TDVEBaseFieldManager>(this, FSequenceManager.get());
  FFieldManager->LoadFromStream(stream);
  TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  // The offsets have to be settled before CreateRecordManager below, which takes its row size from
  // these fields.
  defs.RecalcFieldOffsets();
  FBLOBFieldsPresent = false;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (!IsBLOBBaseFieldType(f.BaseFieldType)) continue;
    FBLOBFieldsPresent = true;
    if (f.BLOBBlockSize <= 0) throw EDVEException(11333, u"BLOB block size should be > 0 for field %s", {f.Name()});
  }
  FConstraintManager.reset();
  FConstraintManager = std::make_unique<TDVEBaseConstraintManager>(this);
  FIndexManager.reset();
  FIndexManager = std::make_unique<TDVEBaseIndexManager>(this);
  FIndexManager->LoadFromStream(stream);
  CreateRecordManager();
  FRecordManager->LoadFromStream(stream);
  const int64_t blobSize = ReadI64(stream, 11195);
  if (blobSize < 0) throw EDVEException(kInvalidBLOBHeadCode, u"Error - invalid BLOB value at position %d", {blobSize});
  FBLOBFile.reset();
  // BLOB fields need a stream even when no bytes follow, for later writes; bytes without such
  // fields need one as the target of the copy.
  if (FBLOBFieldsPresent || blobSize > 0) FBLOBFile = std::make_unique<TDVETemporaryStream>();
  if (blobSize > 0) {
    CheckBytesLeft(stream, blobSize, kReadBLOBFileCode);
    CopyBytes(stream, *FBLOBFile, blobSize, kReadBLOBFileCode, kWriteBLOBFileCode);
  }
}

// ---- TDVETemporaryDatabaseData ----

TDVETemporaryDatabaseData::TDVETemporaryDatabaseData() {
  FTemporary = true;
  FInMemory = false;
  FDatabaseName = "TEMP";
}

TDVETemporaryDatabaseData::~TDVETemporaryDatabaseData() {
  // The tables are freed here, while this object is still whole, because they keep a pointer back
  // to their database.
  FreeAllTableData();
}

void TDVETemporaryDatabaseData::ConnectSession(TDVEBaseSession& session) {
  TDVEDatabaseData::ConnectSession(session);
  // Set after the base class has connected the session, so that this value stands. With the same
  // id for its sessions, index pages that an insert has not committed yet can be read by the
  // others.
  session.SessionID = 0;
}

std::u16string TDVETemporaryDatabaseData::MakeTableName() {
  // CreateTableData already holds this lock when it calls here, so the lock must allow the same
  // thread to enter twice. A name returned to another caller is free but not reserved.
  TDVELockGuard guard(*FThreadSync, true);
  for (;;) {
    std::string ansi;
    DVEMakeTemporaryObjectName(kDVETemporaryTablePrefix, ansi);
    std::u16string name = platform::AnsiToWide(ansi);
    const uint32_t crc = DVECalcWideStringCRC(name, true);
    // Names are compared by their CRC, so a new name that merely shares the CRC of an existing one
    // is also passed over, and the loop makes another.
    const bool taken = std::any_of(FTableDataList.begin(), FTableDataList.end(),
                                   [crc](const auto& t) { return t && t->TableNameCRC() == crc; });
    if (!taken) return name;
  }
}

TDVETableData* TDVETemporaryDatabaseData::CreateTableData(TDVECursor& cursor) {
  auto table = std::make_unique<TDVETemporaryTableData>(this, kDVETemporaryRecordsPerPage, kDVETemporaryAllocRecordsBy);
  // Named and registered under one hold of the lock, so that two threads
  // cannot both take a name that is free.
  TDVELockGuard guard(*FThreadSync, true);
  const std::u16string name = MakeTableName();
  table->SetTableName(name);
  // The cursor receives the name so that it can open the table by it. Registering hands the table
  // over to the database, which frees it later.
  cursor.TableName = name;
  return RegisterTableData(std::move(table));
}

// A temporary database is not streamed as a whole, in either direction; single tables are, through
// SaveTableToStream and LoadTableFromStream.
void TDVETemporaryDatabaseData::LoadDatabaseFromStream(TDVEBaseSession& /*session*/, TDVEStream& /*stream*/) {
  throw platform::EAbstractError();
}

void TDVETemporaryDatabaseData::SaveDatabaseToStream(TDVEBaseSession& /*session*/, TDVEStream& /*stream*/,
                                                     TDVECompressionAlgorithm /*compressionAlgorithm*/,
                                                     uint8_t /*compressionMode*/, int32_t /*blockSize*/) {
  throw platform::EAbstractError();
}

}  // namespace dve
