// The rows one reader read of a table, by record, as the table gave them:
// a join that looks rows up by key again and again has each look-up row
// read once for the length of its scan. A row is given back only while the
// stamp it was read under holds (the table's state, its cache's change
// count, the session and the fields the reader reads); any other stamp
// forgets every row, so what comes back is what a new read would give.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/foundation/DVEBaseTableState.h"
#include "engine/foundation/DVETypesRecordID.h"

namespace dve {

// Whether readers that ask for it keep their rows: on, and off only where
// a test compares with the reads it stands in for.
inline std::atomic<bool> DVEKeepLookUpRows{true};

class TDVEKeptRows {
 public:
  struct TStamp {
    TDVETableState TableState;
    uint64_t Changes = 0;
    int32_t SessionID = -1;
    const void* ReadFields = nullptr;
    const void* OnlyFieldNos = nullptr;
    int32_t RowSize = 0;
    bool operator==(const TStamp&) const = default;
  };

  explicit TDVEKeptRows(size_t maxBytes) : FMaxBytes(maxBytes) {}

  // Copies the row of id into row (stamp.RowSize bytes) where it was kept
  // under stamp.
  bool Take(const TDVERecordID& id, const TStamp& stamp, uint8_t* row) {
    if (!(stamp == FStamp)) {
      Forget(stamp);
      return false;
    }
    const auto found = FPlaces.find(Key(id));
    if (found == FPlaces.end()) return false;
    std::memcpy(row, FRows.data() + found->second, static_cast<size_t>(stamp.RowSize));
    return true;
  }

  // Keeps row as read under stamp (taken after the read), while room lasts.
  void Keep(const TDVERecordID& id, const TStamp& stamp, const uint8_t* row) {
    if (!(stamp == FStamp)) Forget(stamp);
    const auto size = static_cast<size_t>(stamp.RowSize);
    if (size == 0 || FRows.size() + size > FMaxBytes) return;
    const auto [place, added] = FPlaces.try_emplace(Key(id), FRows.size());
    if (!added) {
      std::memcpy(FRows.data() + place->second, row, size);
      return;
    }
    FRows.insert(FRows.end(), row, row + size);
  }

  size_t RowCount() const { return FPlaces.size(); }

 private:
  static uint64_t Key(const TDVERecordID& id) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(id.PageNo)) << 16) | id.PageItemNo;
  }
  void Forget(const TStamp& stamp) {
    FStamp = stamp;
    FPlaces.clear();
    FRows.clear();
  }

  const size_t FMaxBytes;
  TStamp FStamp;
  std::unordered_map<uint64_t, size_t> FPlaces;
  std::vector<uint8_t> FRows;
};

}  // namespace dve
