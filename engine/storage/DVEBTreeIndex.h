// The B-tree index of a table: the implementation of the abstract index
// over index pages of the table's page cache. It keeps the index's key
// description and tree (TDVEBTree), maintains the tree when records are
// inserted, updated and deleted, navigates in index order, scans key
// ranges, translates between record numbers and record ids and estimates
// range sizes. Each session's last navigation position is kept, so that
// the next or prior record follows without a new search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DVEBTree.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve {

// One key path per session, with the record it leads to.
class TDVEKeyPathCache {
 public:
  TDVEKeyPathCache() = default;
  TDVEKeyPathCache(const TDVEKeyPathCache&) = delete;
  TDVEKeyPathCache& operator=(const TDVEKeyPathCache&) = delete;

  // Forgets a session's path; -1: every session's.
  void Clear(int32_t sessionID);
  // A copy of the session's path; empty when clear is set, when the
  // session's path led to another record, or when the session had none
  // (it gets an entry then).
  std::unique_ptr<TDVEKeyPath> GetKeyPath(int32_t sessionID, const TDVERecordID& recordID, bool clear);
  // Remembers the path and its record for a session that has an entry
  // (11630 otherwise).
  void SetKeyPath(int32_t sessionID, const TDVERecordID& recordID, const TDVEKeyPath& keyPath);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

 private:
  struct Item {
    int32_t SessionID;
    TDVERecordID RecordID;
    std::unique_ptr<TDVEKeyPath> KeyPath;
  };
  std::vector<Item> FItems;
};

// The table's page operations for index pages: dbstIndex pages stamped
// with the table's current state.
class TDVETableBTreePageStore final : public TDVEBTreePageStore {
 public:
  explicit TDVETableBTreePageStore(TDVETableData& tableData) : FTableData(tableData) {}

  TDVEPage* AddIndexPage(int32_t sessionID) override;
  TDVEPage* GetIndexPage(int32_t sessionID, int32_t pageNo) override;
  void PutIndexPage(TDVEPage* page) override;
  void RemoveIndexPage(int32_t sessionID, int32_t pageNo) override;
  void UpdateIndexPage(int32_t sessionID, TDVEPage* page) override;

 private:
  uint32_t State() const;
  TDVETableData& FTableData;  // not owned
};

class TDVEBTreeIndex final : public TDVEIndex {
 public:
  explicit TDVEBTreeIndex(TDVEBaseIndexManager* aIndexManager);
  ~TDVEBTreeIndex() override;

  // ---- The index operations, in their slot order ----
  void ClearIndexCache(int32_t sessionID) override;
  // Opens the index on aIndexDef, makes a new empty root and fills the
  // tree from every record of the table, all as one change: a failure
  // leaves no page behind. The root's number goes into aIndexDef.
  void CreateIndex(TDVECursor& cursor, TDVEIndexDef& aIndexDef) override;
  // The page pageNo, just added for this index, becomes its empty root.
  void CreateIndex(int32_t sessionID, int32_t pageNo, TDVEIndexDef& aIndexDef) override;
  void DropIndex(int32_t sessionID, bool emptyIndex) override;
  // The key description from aIndexDef and the table's field definitions
  // (20044 without field manager).
  void OpenIndex(const TDVEIndexDef& aIndexDef) override;
  // grmNext / grmPrior from the record in navigationInfo, or the first /
  // last record; 20053 for grmCurrent.
  void GetRecordBuffer(int32_t sessionID, TDVENavigationInfo& navigationInfo) override;
  // Positions are key paths.
  std::unique_ptr<TDVEObject> CreateIndexPosition() override;
  void FreeIndexPosition(std::unique_ptr<TDVEObject>& indexPosition) override;
  bool GetIndexPosition(int32_t sessionID, const TDVERecordID& recordID, const uint8_t* recordBuffer,
                        TDVEObject* indexPosition) override;
  // 10384 / 10385 "Nil pointer occured" for a missing position.
  int CompareRecordPositionsInIndex(const TDVEObject* recordPosition1, const TDVEObject* recordPosition2) override;
  int64_t GetRecNoByRecordID(int32_t sessionID, const TDVERecordID& recordID, const uint8_t* recordBuffer,
                             TDVERecordBitmap* bitmap) override;
  TDVERecordID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo, TDVERecordBitmap* bitmap) override;
  std::unique_ptr<TDVEObject> CreateSearchInfo() override;
  void FreeSearchInfo(std::unique_ptr<TDVEObject>& searchInfo) override;
  bool FindRecord(int32_t sessionID, bool restart, bool goForward, const TDVEScanSearchCondition* startScanCondition,
                  const TDVEScanSearchCondition* endScanCondition, uint8_t* recordBuffer, TDVERecordID& recordID,
                  TDVEObject* searchInfo) override;
  // Over the first indexFieldCount columns (every column when 0 or less).
  int CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2, int32_t indexFieldCount) override;
  int CompareConditions(const TDVEScanSearchCondition& condition1, const TDVEScanSearchCondition& condition2) override;
  int64_t GetApproxRangeRecordCount(int32_t sessionID, int64_t tableRecordCount,
                                    const TDVEScanSearchCondition* rangeCondition1,
                                    const TDVEScanSearchCondition* rangeCondition2) override;
  // False when the index is unique or primary and holds the record's key
  // (two NULL keys are equal).
  bool CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) override;
  bool CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer) override;
  void InsertRecord(TDVECursor& cursor) override;
  // 20027 when the cursor's record has no entry.
  void DeleteRecord(TDVECursor& cursor) override;
  // The entry moves from the key of the edit buffer to the key of the
  // current buffer, as one change; equal keys touch no page.
  void UpdateRecord(TDVECursor& cursor) override;

  // ---- Other operations ----
  TDVEBTreeKeyRef& KeyRef() { return FTree.KeyRef(); }
  TDVEBTree& Tree() { return FTree; }
  TDVEKeyPathCache& KeyPathCache() { return FKeyPathCache; }
  // The integrity check of the tree (TDVEBTree::CheckIntegrity).
  TDVEBTreeIntegrityInfo CheckIntegrity(int32_t sessionID) { return FTree.CheckIntegrity(sessionID); }
  // Adds the entry of one record and keeps the definition's root page
  // number with the tree's.
  void InsertKey(int32_t sessionID, const uint8_t* recordBuffer, const TDVERecordID& recordID);

 private:
  TDVEMemoryBlock MakeKey(const uint8_t* recordBuffer);
  void SyncRootPageNo();

  TDVETableBTreePageStore FPageStore;
  TDVEBTree FTree;
  TDVEKeyPathCache FKeyPathCache;
};

// What the check of one index of a table found.
struct TDVEIndexCheckResult {
  int32_t IndexID = -1;
  std::u16string IndexName;
  TDVEBTreeIntegrityInfo Info;
  // The first fault's message; empty for a sound index.
  std::u16string Problem;
};

// Checks every B-tree index of a table: the tree's integrity (order,
// separators, links, depth, fill) and one entry per record of the table
// (20064). A fault is reported in its index's result, not raised.
std::vector<TDVEIndexCheckResult> DVECheckTableIndexes(TDVETableData& tableData, int32_t sessionID);

}  // namespace dve
