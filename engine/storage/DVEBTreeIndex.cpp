#include "engine/storage/DVEBTreeIndex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- Key path cache -----------------------------------------------------------

void TDVEKeyPathCache::Clear(int32_t sessionID) {
  if (sessionID == -1) {
    FItems.clear();
    return;
  }
  FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [&](const Item& i) { return i.SessionID == sessionID; }),
               FItems.end());
}

std::unique_ptr<TDVEKeyPath> TDVEKeyPathCache::GetKeyPath(int32_t sessionID, const TDVERecordID& recordID, bool clear) {
  auto path = std::make_unique<TDVEKeyPath>();
  for (Item& item : FItems) {
    if (item.SessionID != sessionID) continue;
    if (!clear && item.RecordID == recordID) path->Assign(*item.KeyPath);
    return path;
  }
  FItems.push_back({sessionID, recordID, std::make_unique<TDVEKeyPath>()});
  return path;
}

void TDVEKeyPathCache::SetKeyPath(int32_t sessionID, const TDVERecordID& recordID, const TDVEKeyPath& keyPath) {
  for (Item& item : FItems) {
    if (item.SessionID != sessionID) continue;
    item.RecordID = recordID;
    item.KeyPath->Assign(keyPath);
    return;
  }
  throw EDVEException(11630,
                      u"Index error - cannot find the key path: SessionID = %d, RecordID.PageNo = %d, "
                      u"RecordID.PageItemNo = %d, Items.Count = %d",
                      {sessionID, recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo), Count()});
}

// ---- Index pages of the table -----------------------------------------------------

uint32_t TDVETableBTreePageStore::State() const {
  return FTableData.TableState().TableState;
}

TDVEPage* TDVETableBTreePageStore::AddIndexPage(int32_t sessionID) {
  return FTableData.AddPage(sessionID, dbstIndex, State(), false);
}

TDVEPage* TDVETableBTreePageStore::GetIndexPage(int32_t sessionID, int32_t pageNo) {
  return FTableData.GetPage(sessionID, pageNo, dbstIndex, State(), {.ReadPage = true});
}

void TDVETableBTreePageStore::PutIndexPage(TDVEPage* page) {
  FTableData.PutPage(page);
}

void TDVETableBTreePageStore::RemoveIndexPage(int32_t sessionID, int32_t pageNo) {
  FTableData.RemovePage(sessionID, pageNo, dbstIndex, State());
}

void TDVETableBTreePageStore::UpdateIndexPage(int32_t sessionID, TDVEPage* page) {
  FTableData.UpdatePage(sessionID, page, dbstIndex, State(), false);
}

// ---- The index ----------------------------------------------------------------

namespace {

int32_t CursorSessionID(const TDVECursor& cursor) {
  if (cursor.Session == nullptr) throw EDVEException(20063, u"Nil pointer occured");
  return cursor.Session->SessionID;
}

TDVEKeyPath* AsKeyPath(TDVEObject* position) {
  auto* path = dynamic_cast<TDVEKeyPath*>(position);
  if (path == nullptr) throw EDVEException(20068, u"Index error: invalid position");
  return path;
}

}  // namespace

TDVEBTreeIndex::TDVEBTreeIndex(TDVEBaseIndexManager* aIndexManager)
    : TDVEIndex(aIndexManager), FPageStore(*LTableData), FTree(&FPageStore) {}

TDVEBTreeIndex::~TDVEBTreeIndex() = default;

TDVEMemoryBlock TDVEBTreeIndex::MakeKey(const uint8_t* recordBuffer) {
  return FTree.MakeKey(recordBuffer);
}

void TDVEBTreeIndex::SyncRootPageNo() {
  if (FIndexDef) FIndexDef->RootPageNo = FTree.RootPageNo();
}

void TDVEBTreeIndex::ClearIndexCache(int32_t sessionID) {
  FKeyPathCache.Clear(sessionID);
}

void TDVEBTreeIndex::OpenIndex(const TDVEIndexDef& aIndexDef) {
  TDVEIndex::OpenIndex(aIndexDef);
  TDVEBaseFieldManager* fields = LTableData->FieldManager();
  if (fields == nullptr) throw EDVEException(20044, u"Pointer is nil");
  KeyRef().Assign(*FIndexDef, &fields->FieldDefs());
  KeyRef().SetReferenceSize(btreepage::kLeafReferenceSize);
  FTree.SetRootPageNo(FIndexDef->RootPageNo);
}

void TDVEBTreeIndex::InsertKey(int32_t sessionID, const uint8_t* recordBuffer, const TDVERecordID& recordID) {
  TDVEMemoryBlock key = MakeKey(recordBuffer);
  FTree.InsertEntry(sessionID, key.data(), recordID);
  SyncRootPageNo();
}

namespace {

// The most memory the keys of a played index build may take, and what each
// row takes besides its key (its record, ranks, places and played entry).
constexpr int64_t kPlayedBytes = int64_t{64} << 20;
constexpr int64_t kPlayedBytesPerRow = 96;

}  // namespace

void TDVEBTreeIndex::CreateIndex(TDVECursor& cursor, TDVEIndexDef& aIndexDef) {
  OpenIndex(aIndexDef);
  const int32_t sessionID = CursorSessionID(cursor);
  TDVEBaseRecordManager* records = LTableData->RecordManager();
  // A temporary table's index is nobody else's while it is made: its pages
  // come from playing the inserts (TDVEBTree::BuildFromKeys), the same
  // pages the inserts make, unless the keys do not fit in memory. A unique
  // index keeps its inserts, each checked against the ones before it.
  bool played = LTableData->Temporary() && !FIndexDef->Primary && !FIndexDef->Unique && FTree.KeysCanBePlayed();
  FTree.Change(sessionID, [&] {
    FTree.SetRootPageNo(-1);
    FTree.CreateRoot(sessionID);
    if (records == nullptr) return;
    const auto keySize = static_cast<size_t>(KeyRef().KeySize());
    std::vector<uint8_t> keys;
    std::vector<TDVERecordID> recordIDs;
    // Every record of the table, in physical order.
    const int32_t bufferSize = std::max({records->RecordBufferSize(), cursor.RecordBufferSize, 1});
    TDVEMemoryBlock buffer(bufferSize, true);
    TDVENavigationInfo info;
    info.SessionID = sessionID;
    info.GetRecordMode = grmNext;
    info.RecordBuffer = buffer.data();
    info.FirstPosition = true;
    // Of each row the fields its key takes: a text no key holds stays in its
    // item page, as a filtered scan leaves the texts it does not look at.
    std::vector<bool> keyFields;
    for (const TDVEKeyPart& part : KeyRef().Parts) {
      if (part.FieldNo < 0) continue;
      if (static_cast<size_t>(part.FieldNo) >= keyFields.size())
        keyFields.resize(static_cast<size_t>(part.FieldNo) + 1);
      keyFields[static_cast<size_t>(part.FieldNo)] = true;
    }
    info.ReadFields = &keyFields;
    // A record manager that never ends is cut off after every record it
    // counts (and one more) was read.
    for (int64_t left = records->GetRecordCount() + 1; left >= 0; --left) {
      info.GetRecordResult = grrOK;
      records->GetRecordBuffer(info);
      if (info.GetRecordResult != grrOK) break;
      info.FirstPosition = false;
      // A unique index over rows that already break it would leave the
      // table with a key it cannot keep: the build fails as an insert of
      // the second row would.
      if (!CanInsertRecord(sessionID, info.RecordBuffer)) {
        if (FIndexDef->Primary)
          throw EDVEException(30319, u"Primary Key constraint '%s' violated. Duplicate found.", {FIndexDef->Name()});
        throw EDVEException(30320, u"Constraint unique '%s' violated. Duplicate found.", {FIndexDef->Name()});
      }
      if (played && static_cast<int64_t>(recordIDs.size() + 1) * (static_cast<int64_t>(keySize) + kPlayedBytesPerRow) >
                        kPlayedBytes) {
        // Too many to keep: the rows so far go in as inserts, as the rest.
        for (size_t n = 0; n < recordIDs.size(); ++n) FTree.InsertEntry(sessionID, &keys[n * keySize], recordIDs[n]);
        played = false;
        keys = {};
        recordIDs = {};
      }
      if (played) {
        keys.resize(keys.size() + keySize);
        KeyRef().MakeKeyFromRecordBuffer(info.RecordBuffer, keys.data() + keys.size() - keySize);
        recordIDs.push_back(info.RecordID);
        continue;
      }
      TDVEMemoryBlock key = MakeKey(info.RecordBuffer);
      FTree.InsertEntry(sessionID, key.data(), info.RecordID);
    }
    if (played && !recordIDs.empty()) FTree.BuildFromKeys(sessionID, keys, recordIDs);
  });
  SyncRootPageNo();
  aIndexDef.RootPageNo = FTree.RootPageNo();
}

void TDVEBTreeIndex::CreateIndex(int32_t sessionID, int32_t pageNo, TDVEIndexDef& aIndexDef) {
  TDVEIndex::CreateIndex(sessionID, pageNo, aIndexDef);
  FTree.InitRoot(sessionID, pageNo);
  SyncRootPageNo();
  aIndexDef.RootPageNo = pageNo;
}

void TDVEBTreeIndex::DropIndex(int32_t sessionID, bool emptyIndex) {
  FTree.Drop(sessionID, emptyIndex);
  SyncRootPageNo();
}

void TDVEBTreeIndex::GetRecordBuffer(int32_t sessionID, TDVENavigationInfo& navigationInfo) {
  if (navigationInfo.GetRecordMode == grmCurrent)
    throw EDVEException(20053, u"Invalid get record mode for index: grmCurrent");
  if (FTree.RootPageNo() == -1) {
    navigationInfo.GetRecordResult = grrEOF;
    return;
  }
  std::unique_ptr<TDVEKeyPath> path = FKeyPathCache.GetKeyPath(
      sessionID, navigationInfo.RecordID, navigationInfo.FirstPosition || navigationInfo.LastPosition);
  bool positioned;
  bool moved = false;
  if (navigationInfo.FirstPosition) {
    positioned = moved = FTree.GetFirstPosition(sessionID, *path);
  } else if (navigationInfo.LastPosition) {
    positioned = moved = FTree.GetLastPosition(sessionID, *path);
  } else {
    positioned = path->Count > 0 ||
                 GetIndexPosition(sessionID, navigationInfo.RecordID, navigationInfo.RecordBuffer, path.get());
    if (positioned) {
      moved = navigationInfo.GetRecordMode == grmNext ? FTree.MoveToNextPosition(sessionID, *path)
                                                      : FTree.MoveToPriorPosition(sessionID, *path);
    }
  }
  if (!positioned) {
    navigationInfo.GetRecordResult = grrError;
    return;
  }
  if (!moved) {
    if (navigationInfo.GetRecordMode == grmNext) {
      navigationInfo.GetRecordResult = grrEOF;
      navigationInfo.LastPosition = true;
    } else {
      navigationInfo.GetRecordResult = grrBOF;
      navigationInfo.FirstPosition = true;
    }
    return;
  }
  navigationInfo.GetRecordResult = grrOK;
  navigationInfo.FirstPosition = false;
  navigationInfo.LastPosition = false;
  navigationInfo.RecordID = FTree.GetReferenceAtPosition(sessionID, *path);
  if (TDVEBaseRecordManager* records = LTableData->RecordManager()) {
    const TDVEGetRecordMode mode = navigationInfo.GetRecordMode;
    navigationInfo.GetRecordMode = grmCurrent;
    platform::TScopeExit restore([&info = navigationInfo, mode = mode] { info.GetRecordMode = mode; });
    records->GetRecordBuffer(navigationInfo);
  }
  FKeyPathCache.SetKeyPath(sessionID, navigationInfo.RecordID, *path);
}

std::unique_ptr<TDVEObject> TDVEBTreeIndex::CreateIndexPosition() {
  return std::make_unique<TDVEKeyPath>();
}

void TDVEBTreeIndex::FreeIndexPosition(std::unique_ptr<TDVEObject>& indexPosition) {
  indexPosition.reset();
}

bool TDVEBTreeIndex::GetIndexPosition(int32_t sessionID, const TDVERecordID& recordID, const uint8_t* recordBuffer,
                                      TDVEObject* indexPosition) {
  TDVEKeyPath* path = AsKeyPath(indexPosition);
  path->Clear();
  if (FTree.RootPageNo() == -1) return false;
  return FTree.FindRecordEntry(sessionID, recordBuffer, recordID, *path);
}

int TDVEBTreeIndex::CompareRecordPositionsInIndex(const TDVEObject* recordPosition1,
                                                  const TDVEObject* recordPosition2) {
  const auto* path1 = dynamic_cast<const TDVEKeyPath*>(recordPosition1);
  const auto* path2 = dynamic_cast<const TDVEKeyPath*>(recordPosition2);
  if (path1 == nullptr) throw EDVEException(10384, u"Nil pointer occured");
  if (path2 == nullptr) throw EDVEException(10385, u"Nil pointer occured");
  return path1->Compare(*path2);
}

namespace {

TDVERecordVisibility VisibilityOf(TDVERecordBitmap* bitmap) {
  if (bitmap == nullptr || !bitmap->Active()) return {};
  return [bitmap](const TDVERecordID& id) { return bitmap->IsRecordVisible(id); };
}

}  // namespace

int64_t TDVEBTreeIndex::GetRecNoByRecordID(int32_t sessionID, const TDVERecordID& recordID, const uint8_t* recordBuffer,
                                           TDVERecordBitmap* bitmap) {
  if (recordBuffer == nullptr) return FTree.GetRecNo(sessionID, nullptr, recordID, VisibilityOf(bitmap));
  TDVEMemoryBlock key = MakeKey(recordBuffer);
  return FTree.GetRecNo(sessionID, key.data(), recordID, VisibilityOf(bitmap));
}

TDVERecordID TDVEBTreeIndex::GetRecordIDByRecNo(int32_t sessionID, int64_t recNo, TDVERecordBitmap* bitmap) {
  return FTree.GetRecordIDByRecNo(sessionID, recNo, VisibilityOf(bitmap));
}

std::unique_ptr<TDVEObject> TDVEBTreeIndex::CreateSearchInfo() {
  return std::make_unique<TDVEBTreeSearchInfo>();
}

void TDVEBTreeIndex::FreeSearchInfo(std::unique_ptr<TDVEObject>& searchInfo) {
  searchInfo.reset();
}

bool TDVEBTreeIndex::FindRecord(int32_t sessionID, bool restart, bool goForward,
                                const TDVEScanSearchCondition* startScanCondition,
                                const TDVEScanSearchCondition* endScanCondition, uint8_t* recordBuffer,
                                TDVERecordID& recordID, TDVEObject* searchInfo) {
  return FTree.FindRecord(sessionID, restart, goForward, startScanCondition, endScanCondition, recordBuffer, recordID,
                          dynamic_cast<TDVEBTreeSearchInfo*>(searchInfo));
}

int TDVEBTreeIndex::CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2,
                                                int32_t indexFieldCount) {
  TDVEMemoryBlock key1 = MakeKey(buffer1);
  TDVEMemoryBlock key2 = MakeKey(buffer2);
  TDVECompareFieldCountScope scope(KeyRef(), indexFieldCount > 0 ? indexFieldCount : KeyRef().PartCount());
  return KeyRef().CompareKeys(key1.data(), key2.data());
}

int TDVEBTreeIndex::CompareConditions(const TDVEScanSearchCondition& condition1,
                                      const TDVEScanSearchCondition& condition2) {
  return TDVEBTree::CompareConditions(&condition1, &condition2);
}

int64_t TDVEBTreeIndex::GetApproxRangeRecordCount(int32_t sessionID, int64_t tableRecordCount,
                                                  const TDVEScanSearchCondition* rangeCondition1,
                                                  const TDVEScanSearchCondition* rangeCondition2) {
  return FTree.GetApproxRangeRecordCount(sessionID, tableRecordCount, rangeCondition1, rangeCondition2);
}

bool TDVEBTreeIndex::CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) {
  if (FTree.RootPageNo() == -1 || FIndexDef == nullptr || !(FIndexDef->Primary || FIndexDef->Unique)) return true;
  TDVEMemoryBlock key = MakeKey(recordBuffer);
  TDVEKeyPath position;
  return !FTree.FindByCondition(sessionID, true, key.data(), scEqual, KeyRef().PartCount(), position);
}

bool TDVEBTreeIndex::CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer,
                                     const uint8_t* newRecordBuffer) {
  if (KeyRef().SameKeyInRecordBuffers(oldRecordBuffer, newRecordBuffer)) return true;
  TDVEMemoryBlock oldKey = MakeKey(oldRecordBuffer);
  TDVEMemoryBlock newKey = MakeKey(newRecordBuffer);
  if (KeyRef().CompareKeys(oldKey.data(), newKey.data()) == 0) return true;
  return CanInsertRecord(sessionID, newRecordBuffer);
}

void TDVEBTreeIndex::InsertRecord(TDVECursor& cursor) {
  InsertKey(CursorSessionID(cursor), cursor.CurrentRecordBuffer, cursor.CurrentRecordID);
}

void TDVEBTreeIndex::DeleteRecord(TDVECursor& cursor) {
  const int32_t sessionID = CursorSessionID(cursor);
  TDVEMemoryBlock key = MakeKey(cursor.CurrentRecordBuffer);
  if (!FTree.DeleteEntry(sessionID, key.data(), cursor.CurrentRecordID))
    throw EDVEException(20027, u"Index error: cannot delete entry. Entry not found");
}

void TDVEBTreeIndex::UpdateRecord(TDVECursor& cursor) {
  // Columns of no key part changed: the keys would be built only to compare
  // equal.
  if (KeyRef().SameKeyInRecordBuffers(cursor.EditRecordBuffer, cursor.CurrentRecordBuffer)) return;
  const int32_t sessionID = CursorSessionID(cursor);
  TDVEMemoryBlock oldKey = MakeKey(cursor.EditRecordBuffer);
  TDVEMemoryBlock newKey = MakeKey(cursor.CurrentRecordBuffer);
  if (KeyRef().CompareKeys(oldKey.data(), newKey.data()) == 0) return;
  FTree.Change(sessionID, [&] {
    if (!FTree.DeleteEntry(sessionID, oldKey.data(), cursor.CurrentRecordID))
      throw EDVEException(20027, u"Index error: cannot delete entry. Entry not found");
    FTree.InsertEntry(sessionID, newKey.data(), cursor.CurrentRecordID);
  });
  SyncRootPageNo();
}

// ---- Checks ---------------------------------------------------------------------

std::vector<TDVEIndexCheckResult> DVECheckTableIndexes(TDVETableData& tableData, int32_t sessionID) {
  std::vector<TDVEIndexCheckResult> results;
  TDVEBaseIndexManager* manager = tableData.IndexManager();
  if (manager == nullptr) return results;
  const int64_t recordCount = tableData.RecordManager() ? tableData.RecordManager()->GetRecordCount() : 0;
  const TDVEIndexDefs& defs = manager->IndexDefs();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TDVEIndexDef& def = *defs.GetDef(i);
    TDVEIndexCheckResult result;
    result.IndexID = def.ObjectID;
    result.IndexName = def.Name();
    try {
      auto* index = dynamic_cast<TDVEBTreeIndex*>(manager->OpenIndex(def.ObjectID));
      if (index == nullptr) throw EDVEException(20064, u"Index '%s' is not a B-tree", {def.Name()});
      result.Info = index->CheckIntegrity(sessionID);
      if (result.Info.EntryCount != recordCount)
        throw EDVEException(20065, u"Index integrity violated. Index '%s' holds %d entries for %d records",
                            {def.Name(), result.Info.EntryCount, recordCount});
    } catch (const std::exception& e) {
      result.Problem = platform::ExceptionMessage(e);
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace dve
