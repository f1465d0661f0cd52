/*
 * Keeps the list of record ids one filtered cursor shows, steps a cursor along it, and lends
 * scratch record buffers from a pool. A fill adds ids through ShowRecord, which notes whether they
 * arrive in id order; that decides how FindVisibleRecord searches later. Changes that shift places
 * call PositionsChanged, which drops the hash index and the remembered step position, while
 * appends leave earlier places alone. The bitmap takes no lock; the buffer pool guards its two
 * lists with one mutex.
 */
#include "engine/storage/DVERecordBitmap.h"

#include <algorithm>
#include <climits>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVETableData.h"

namespace dve {

// ---- TDVERecordBitmap ----

TDVERecordBitmap::TDVERecordBitmap(TDVETableData* aTableData)
    : FVisibleRecords(std::make_unique<TDVERecordIDArray>(0, 10, 100)), FTableData(aTableData) {
  if (!aTableData) throw EDVEException(10425, u"Nil pointer occured");
  FVisibleRecords->SetInMemory(aTableData->InMemory());
  FVisibleRecords->SetTemporary(aTableData->Temporary());
}

TDVERecordBitmap::~TDVERecordBitmap() = default;

// Distinct is dropped in both directions, so a caller that wants it must set it after this call.
void TDVERecordBitmap::SetActive(bool value) {
  FActive = value;
  FDistinct = false;
  if (!value) {
    ClearVisibleRecords();
    FCut = false;
  }
}

int32_t TDVERecordBitmap::FindVisibleRecord(const TDVERecordID& recordID) const {
  const TDVERecordIDArray& ids = *FVisibleRecords;
  if (ids.Sorted() || ids.ItemCount <= 10) return ids.FindRecordByID(recordID);
  // The first look-up after a change searches the ids themselves: a run of
  // inserts at places, each after a look-up, would otherwise rebuild the
  // index every time. A second look-up without a change between rebuilds it.
  if (!FPositionsValid && FLookupsSinceChange++ == 0) return ids.FindRecordByID(recordID);
  if (!FPositionsValid) {
    FPositions.clear();
    FPositions.reserve(static_cast<size_t>(ids.ItemCount));
    // An entry that is already there is kept by emplace, so an id listed twice maps to its first
    // position.
    for (int32_t i = 0; i < ids.ItemCount; ++i) FPositions.emplace(HashKey(ids.Items[i]), i);
    FPositionsValid = true;
    FPositionsBuilt = true;
  }
  const auto it = FPositions.find(HashKey(recordID));
  return it == FPositions.end() ? -1 : it->second;
}

void TDVERecordBitmap::Append(const TDVERecordID& recordID) {
  FVisibleRecords->Append(recordID);
  if (!FPositionsBuilt) {
    // No look-up has needed the index yet: the first one after the fill
    // builds it (or searches the ids), as after any change of positions.
    FPositionsValid = false;
  } else if (FPositionsValid) {
    FPositions.emplace(HashKey(recordID), FVisibleRecords->ItemCount - 1);
  }
}

int64_t TDVERecordBitmap::GetRecNoByRecordID(const TDVERecordID& recordID) const {
  const int32_t at = FindVisibleRecord(recordID);
  return at < 0 ? -1 : int64_t{at} + 1;
}

TDVERecordID TDVERecordBitmap::GetRecordIDByRecNo(int64_t recNo) const {
  // A cut set is read only forward: a position in it needs the whole set.
  DVE_ASSERT(!FCut);
  // The message shows the zero-based index: recNo 5 in a set of 3 reports ItemNo = 4, ItemCount =
  // 3.
  if (recNo < 1 || recNo > FVisibleRecords->ItemCount)
    throw EDVEException(11326, u"Invalid item number - ItemNo = %d, ItemCount = %d",
                        {recNo - 1, FVisibleRecords->ItemCount});
  return FVisibleRecords->Items[recNo - 1];
}

bool TDVERecordBitmap::IsRecordVisible(const TDVERecordID& recordID) {
  if (FDistinct) {
    ShowRecord(recordID);
    return true;
  }
  return FindVisibleRecord(recordID) >= 0;
}

// bLast wins over bFirst, and priorRecordID is read only when neither is set. The place is found
// before the sorted flag is cleared, so a missing prior record raises with the set unchanged.
void TDVERecordBitmap::InsertVisibleRecord(TDVERecordID& recordID, const TDVERecordID& priorRecordID, bool bFirst,
                                           bool bLast) {
  TDVERecordIDArray& ids = *FVisibleRecords;
  int32_t at = ids.ItemCount;
  if (!bLast) {
    if (bFirst) {
      at = 0;
    } else {
      const int32_t prior = FindVisibleRecord(priorRecordID);
      if (prior < 0)
        throw EDVEException(11332,
                            u"Record does not exist, ID = %d, %d. Probably it was deleted by other sessions or by the "
                            u"transaction Rollback.",
                            {priorRecordID.PageNo, priorRecordID.PageItemNo});
      at = prior + 1;
    }
  }
  ids.SetSorted(false);
  // An insert after the last id moves nothing, so the index can be kept up; any other place shifts
  // the ids behind it.
  if (at == ids.ItemCount) {
    Append(recordID);
  } else {
    ids.Insert(at, recordID);
    PositionsChanged();
  }
}

void TDVERecordBitmap::ShowRecord(const TDVERecordID& recordID) {
  TDVERecordIDArray& ids = *FVisibleRecords;
  if (ids.ItemCount == 0) {
    Append(recordID);
    ids.SetMaxRecordID(recordID);
    return;
  }
  // The comparison runs before the append so that a duplicate raises with the set untouched. Only
  // the largest id is compared: after 5 and 9, another 9 raises, while 7 gives c < 0, is appended
  // and marks the set unsorted.
  int c = 0;
  if (ids.Sorted()) {
    c = ids.CompareRecordID(recordID, ids.MaxRecordID());
    if (c == 0)
      throw EDVEException(11328, u"Error adding record to record map - duplicate record ID = %d %d",
                          {recordID.PageNo, recordID.PageItemNo});
  }
  Append(recordID);
  if (ids.Sorted()) {
    if (c < 0) {
      ids.SetSorted(false);
    } else {
      ids.SetMaxRecordID(recordID);
    }
  }
}

void TDVERecordBitmap::HideRecord(const TDVERecordID& recordID) {
  const int32_t at = FindVisibleRecord(recordID);
  if (at < 0)
    throw EDVEException(11327,
                        u"Record does not exist, ID = %d, %d. Probably it was deleted by other sessions or by the "
                        u"transaction Rollback.",
                        {recordID.PageNo, recordID.PageItemNo});
  FVisibleRecords->Delete(at);
  PositionsChanged();
}

void TDVERecordBitmap::ClearVisibleRecords() {
  FVisibleRecords->SetSize(0);
  FVisibleRecords->SetSorted(true);
  FPositions.clear();
  // An empty index is correct for an empty set; the first Append turns this off again because
  // FPositionsBuilt is false.
  FPositionsValid = true;
  FPositionsBuilt = false;
  FLookupsSinceChange = 0;
  FLastPosition = -1;
}

void TDVERecordBitmap::GetRecord(TDVENavigationInfo& navigationInfo) {
  const TDVERecordIDArray& ids = *FVisibleRecords;
  TDVENavigationInfo& nav = navigationInfo;
  if (!FActive) {
    nav.GetRecordResult = grrError;
    return;
  }
  if (ids.ItemCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  int32_t at = -1;
  if (nav.FirstPosition) {
    if (nav.GetRecordMode == grmCurrent) {
      nav.GetRecordResult = grrError;
      return;
    }
    if (nav.GetRecordMode == grmPrior) {
      nav.GetRecordResult = grrBOF;
      return;
    }
    at = 0;
  } else if (nav.LastPosition) {
    if (nav.GetRecordMode == grmCurrent) {
      nav.GetRecordResult = grrError;
      return;
    }
    if (nav.GetRecordMode == grmNext) {
      nav.GetRecordResult = grrEOF;
      return;
    }
    at = ids.ItemCount - 1;
  } else {
    // The remembered position counts only if the same id still stands there; otherwise the id is
    // looked up.
    const bool stepFromLast =
        FLastPosition >= 0 && FLastPosition < ids.ItemCount && ids.Items[FLastPosition] == nav.RecordID;
    at = stepFromLast ? FLastPosition : FindVisibleRecord(nav.RecordID);
    if (at < 0) {
      nav.GetRecordResult = grrError;
      return;
    }
    if (nav.GetRecordMode == grmNext) {
      // On the last of 3 ids, at goes from 2 to 3 and the answer is grrEOF; nav.RecordID is
      // written only on success and keeps its id.
      if (++at >= ids.ItemCount) {
        nav.GetRecordResult = grrEOF;
        return;
      }
    } else if (nav.GetRecordMode == grmPrior) {
      if (--at < 0) {
        nav.GetRecordResult = grrBOF;
        return;
      }
    }
  }
  nav.RecordID = ids.Items[at];
  nav.GetRecordResult = grrOK;
  FLastPosition = at;
}

void TDVERecordBitmap::PrepareBitmapForActivation() {
  // 50000 records give n = 5000 and step = 50, so AllocBy is 50 and MaxAllocBy 5000. Fewer than 10
  // records give n = 0, replaced by 1000, and AllocBy 10.
  int64_t n = FTableData->InternalGetRecordCount() / 10;
  if (n <= 0) n = 1000;
  const int64_t step = n / 100;
  FVisibleRecords->AllocBy = static_cast<int32_t>(step <= 10 ? 10 : std::min<int64_t>(step, INT32_MAX));
  FVisibleRecords->MaxAllocBy = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

void TDVERecordBitmap::SortVisibleRecords() {
  TDVERecordIDArray& ids = *FVisibleRecords;
  ids.Sort();
  // ShowRecord compares later ids with this maximum, so it has to follow the new last item.
  if (ids.ItemCount > 0) ids.SetMaxRecordID(ids.Items[ids.ItemCount - 1]);
  PositionsChanged();
}

// Ids go straight into the array and positions are invalidated once at the end. recordIDs must not
// view this set's own items, because the array is emptied before the span is read.
void TDVERecordBitmap::ReorderVisibleRecords(std::span<const TDVERecordID> recordIDs) {
  TDVERecordIDArray& ids = *FVisibleRecords;
  ids.SetSize(0);
  for (const TDVERecordID& id : recordIDs) ids.Append(id);
  ids.SetSorted(false);
  PositionsChanged();
}

// ---- TDVERecordBufferCache ----

TDVERecordBufferCache::TDVERecordBufferCache(int32_t aBufferSize) : FBufferSize(aBufferSize) {}

TDVERecordBufferCache::~TDVERecordBufferCache() = default;

// FBuffers and FUsedBuffers run in parallel by index. The first free buffer is reused without
// being cleared; a new one is added only when all are lent.
uint8_t* TDVERecordBufferCache::GetBuffer() {
  std::lock_guard<std::mutex> guard(FSync);
  for (size_t i = 0; i < FBuffers.size(); ++i)
    if (!FUsedBuffers[i]) {
      FUsedBuffers[i] = true;
      return FBuffers[i].data();
    }
  FBuffers.emplace_back(FBufferSize);
  FUsedBuffers.push_back(true);
  return FBuffers.back().data();
}

// The buffer is recognised by its address, so a pointer that is not from this cache changes
// nothing.
void TDVERecordBufferCache::FreeBuffer(uint8_t* buffer) {
  std::lock_guard<std::mutex> guard(FSync);
  for (size_t i = 0; i < FBuffers.size(); ++i)
    if (FBuffers[i].data() == buffer) FUsedBuffers[i] = false;
}

}  // namespace dve
