// The entries of a one-column index held in memory by key. A join that
// would search its filtered side's index once per scanned row (through a
// record filter of one equality) reads the index once into this map
// instead and then, per row, shows the records of that key in the cursor's
// record bitmap: the same records in the same order (index order) as the
// search would show, without its condition extraction, plan choice and
// tree descent.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/DVEBaseTableState.h"
#include "engine/foundation/DVETypesRecordID.h"

namespace dve {

class TDVECursor;
class TDVETableData;

// Whether joins may hold an index in memory: on, and off only where a test
// compares with the search it stands in for.
inline std::atomic<bool> DVEJoinKeyMaps{true};

class TDVEIndexKeyMap {
 public:
  // Reads the index indexID of the cursor's table under the table's read
  // lock. Nil (nothing kept) when the index is not a B-tree index of one
  // integer column, a page keeps key suffixes, the table has more than
  // maxEntries records or the lock or a page read fails: the caller then
  // searches as before, and meets the failure there.
  static std::unique_ptr<TDVEIndexKeyMap> Build(TDVETableData& table, TDVECursor& cursor, int32_t indexID,
                                                int64_t maxEntries);
  ~TDVEIndexKeyMap();
  TDVEIndexKeyMap(const TDVEIndexKeyMap&) = delete;
  TDVEIndexKeyMap& operator=(const TDVEIndexKeyMap&) = delete;

  // Under the table's read lock, when the table's state is still the one
  // read: fills the cursor's record bitmap with the records whose key
  // equals the key of keyRecordBuffer's indexed field (not NULL), as the
  // cursor's search for that key fills it, and answers true; shown (when
  // given) gets the number of records it holds. False, with the bitmap
  // untouched, when the table changed since or the lock fails.
  bool ShowMatches(TDVECursor& cursor, const uint8_t* keyRecordBuffer, int64_t* shown = nullptr);

  int64_t EntryCount() const { return static_cast<int64_t>(FRecordIDs.size()); }
  // The table whose index is held.
  TDVETableData& Table() const { return FTable; }

 private:
  TDVEIndexKeyMap(TDVETableData& table, int32_t indexID) : FTable(table), FIndexID(indexID) {}
  bool Read(TDVECursor& cursor, int64_t maxEntries);
  void Hash();
  const uint8_t* KeyAt(int32_t entry) const { return FKeys.data() + static_cast<size_t>(entry) * FKeySize; }
  uint64_t PackedKey(const uint8_t* key) const;
  static uint64_t HashKey(uint64_t packed);
  // The first entry of key, -1 when none.
  int32_t FindFirst(const uint8_t* key) const;

  TDVETableData& FTable;
  const int32_t FIndexID;
  TDVETableState FState;
  int32_t FKeySize = 0;
  // Per entry in index order: its key (FKeySize bytes) and record; FNext
  // links each entry to the next one of the same key (-1 at the last).
  std::vector<uint8_t> FKeys;
  std::vector<TDVERecordID> FRecordIDs;
  std::vector<int32_t> FNext;
  // Open addressing over the first entry of each key (Head -1: free), with
  // the key's value bytes beside it (zero-padded; at most 8).
  struct TSlot {
    uint64_t Key = 0;
    int32_t Head = -1;
  };
  std::vector<TSlot> FSlots;
  uint64_t FMask = 0;
  // The key of a probe.
  std::vector<uint8_t> FProbe;
};

}  // namespace dve
