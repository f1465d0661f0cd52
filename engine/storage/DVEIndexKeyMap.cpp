/*
 * Copies a whole one-column integer index into memory once, then answers equality lookups from it
 * by filling a cursor's record bitmap. Build runs Read under the table's read lock to gather keys
 * and record IDs, then Hash after the lock, which works on those copies alone. ShowMatches needs a
 * finished Build; it takes the lock again for each probe and gives up when the table state differs
 * from the one Read kept. Entries of one key are chained through FNext in index order, and FSlots
 * leads to the head of each chain.
 */
#include "engine/storage/DVEIndexKeyMap.h"

#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableDataLocking.h"

namespace dve {

namespace {

int32_t SessionIDOf(const TDVECursor& cursor) {
  return cursor.Session ? cursor.Session->SessionID : 0;
}

// Integer keys are equal exactly when their bytes are: a NULL flag of 0 and
// the same value.
bool IsIntegerKeyPart(const TDVEKeyPart& part) {
  return part.DataType >= bftSignedInt8 && part.DataType <= bftUnsignedInt32;
}

}  // namespace

TDVEIndexKeyMap::~TDVEIndexKeyMap() = default;

std::unique_ptr<TDVEIndexKeyMap> TDVEIndexKeyMap::Build(TDVETableData& table, TDVECursor& cursor, int32_t indexID,
                                                        int64_t maxEntries) {
  std::unique_ptr<TDVEIndexKeyMap> map(new TDVEIndexKeyMap(table, indexID));
  try {
    if (!tablelocking::ReadLocked(table, cursor.Session, 11894, [&] { return map->Read(cursor, maxEntries); }))
      return nullptr;
  } catch (const EDVEException&) {
    // The search this map stands in for meets the same failure and reports it.
    return nullptr;
  }
  map->Hash();
  return map;
}

bool TDVEIndexKeyMap::Read(TDVECursor& cursor, int64_t maxEntries) {
  TDVEBaseIndexManager* indexes = FTable.IndexManager();
  if (!indexes) return false;
  const TDVEIndexDef* def = indexes->IndexDefs().GetDefByObjectId(FIndexID);
  if (!def || def->ColumnCount() != 1 || FTable.InternalGetRecordCount() > maxEntries) return false;
  auto* index = dynamic_cast<TDVEBTreeIndex*>(indexes->OpenIndex(FIndexID));
  if (!index) return false;
  TDVEBTree& tree = index->Tree();
  const TDVEBTreeKeyRef& keyRef = tree.KeyRef();
  // A key is one NULL flag byte and the value, so 9 bytes is the most whose value still fits the
  // 64-bit packed key: 9 - 1 = 8.
  if (keyRef.PartCount() != 1 || !IsIntegerKeyPart(keyRef.Parts[0]) || keyRef.KeySize() > 9) return false;
  FKeySize = keyRef.KeySize();
  // Taken under the same lock as the leaves, so the state and the copied entries belong together.
  FState = FTable.TableState();
  // Leaf after leaf along the right links, as a scan in index order steps.
  return tree.VisitLeaves(SessionIDOf(cursor), [&](const TDVEBTreePage& page) {
    if (page.HasSuffixes() || page.KeyPrefixSize() != FKeySize) return false;
    const int32_t count = page.EntryCount();
    if (static_cast<int64_t>(FRecordIDs.size()) + count > maxEntries) return false;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* key = page.GetPKey(i);
      FKeys.insert(FKeys.end(), key, key + FKeySize);
      FRecordIDs.push_back(page.RecordIDAt(i));
    }
    DVECountWork(DVEWorkCounts().IndexEntriesRead, static_cast<uint64_t>(count));
    return true;
  });
}

uint64_t TDVEIndexKeyMap::PackedKey(const uint8_t* key) const {
  // After the NULL flag, which is 0 for every key kept.
  uint64_t packed = 0;
  // A 32-bit column has FKeySize 5: 4 bytes are copied and the other 4 stay zero. All keys of a
  // map have one size, so the padding never makes two different keys equal.
  std::memcpy(&packed, key + 1, static_cast<size_t>(FKeySize - 1));
  return packed;
}

uint64_t TDVEIndexKeyMap::HashKey(uint64_t packed) {
  packed *= 0x9E3779B97F4A7C15ull;
  // The mask keeps only low bits, so the shift folds high bits of the product into them. Different
  // keys may still meet at one slot, which is why the packed key is compared there.
  return packed ^ (packed >> 31);
}

void TDVEIndexKeyMap::Hash() {
  const auto count = static_cast<int32_t>(FRecordIDs.size());
  // A power of two at least twice the entry count: 100 entries give 256 slots. The mask relies on
  // the power of two, and the free half is what ends the probe loops.
  size_t slots = 16;
  while (slots < static_cast<size_t>(count) * 2) slots *= 2;
  FSlots.assign(slots, TSlot());
  FMask = slots - 1;
  FNext.assign(static_cast<size_t>(count), -1);
  // The last entry of each key seen so far, by the key's first entry.
  std::vector<int32_t> last(static_cast<size_t>(count), -1);
  for (int32_t e = 0; e < count; ++e) {
    const uint8_t* key = KeyAt(e);
    // A NULL key matches no join value.
    if (key[0] != 0) continue;
    const uint64_t packed = PackedKey(key);
    for (uint64_t s = HashKey(packed) & FMask;; s = (s + 1) & FMask) {
      const int32_t head = FSlots[s].Head;
      if (head == -1) {
        FSlots[s] = {.Key = packed, .Head = e};
        last[static_cast<size_t>(e)] = e;
        break;
      }
      if (FSlots[s].Key != packed) continue;
      // Appending at the tail keeps index order. Entries 3, 4 and 5 of one key give head 3,
      // FNext[3] = 4 and FNext[4] = 5, while last[3] moves from 3 to 5.
      FNext[static_cast<size_t>(last[static_cast<size_t>(head)])] = e;
      last[static_cast<size_t>(head)] = e;
      break;
    }
  }
}

int32_t TDVEIndexKeyMap::FindFirst(const uint8_t* key) const {
  const uint64_t packed = PackedKey(key);
  for (uint64_t s = HashKey(packed) & FMask;; s = (s + 1) & FMask) {
    const TSlot& slot = FSlots[s];
    if (slot.Head == -1 || slot.Key == packed) return slot.Head;
  }
}

bool TDVEIndexKeyMap::ShowMatches(TDVECursor& cursor, const uint8_t* keyRecordBuffer, int64_t* shown) {
  int64_t count = 0;
  bool filled = false;
  try {
    filled = tablelocking::ReadLocked(FTable, cursor.Session, 11894, [&] {
      if (!(FTable.TableState() == FState)) return false;
      auto* index = dynamic_cast<TDVEBTreeIndex*>(FTable.IndexManager()->OpenIndex(FIndexID));
      if (!index) return false;
      FProbe.assign(static_cast<size_t>(FKeySize), 0);
      index->Tree().KeyRef().MakeKeyFromRecordBuffer(keyRecordBuffer, FProbe.data());
      // FindFirst does not look at the flag byte, so a NULL probe has to be turned away here,
      // before the bitmap is changed.
      if (FProbe[0] != 0) return false;
      // The steps of a bitmap's fill by a search, with the search's finds.
      TDVERecordBitmap& bitmap = FTable.CursorRecordBitmap(cursor);
      bitmap.SetActive(false);
      bitmap.SetIndexed(cursor.IsIndexApplied());
      bitmap.PrepareBitmapForActivation();
      if (FTable.InternalGetRecordCount() <= 0) return true;
      for (int32_t e = FindFirst(FProbe.data()); e != -1; e = FNext[static_cast<size_t>(e)]) {
        bitmap.ShowRecord(FRecordIDs[static_cast<size_t>(e)]);
        ++count;
      }
      const bool distinct = bitmap.Distinct();
      bitmap.SetActive(true);
      bitmap.SetDistinct(distinct);
      return true;
    });
  } catch (const EDVEException&) {
    return false;
  }
  if (filled && shown) *shown = count;
  return filled;
}

}  // namespace dve
