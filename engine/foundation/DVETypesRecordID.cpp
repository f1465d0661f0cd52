#include "engine/foundation/DVETypesRecordID.h"

#include <utility>

#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {

void DVEStoreRecordID(const TDVERecordID& id, uint8_t* bytes) {
  platform::PutI32(bytes, id.PageNo);
  platform::PutU16(bytes + 4, id.PageItemNo);
}

TDVERecordID DVELoadRecordID(const uint8_t* bytes) {
  return {platform::GetI32(bytes), platform::GetU16(bytes + 4)};
}

namespace {

template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int TDVERecordIDArray::CompareRecordID(const TDVERecordID& r1, const TDVERecordID& r2) const {
  if (FInMemory) return Order(r1.PageNo, r2.PageNo);
  if (FTemporary) {
    const int high = Order(r1.PageItemNo, r2.PageItemNo);
    return high != 0 ? high : Order(static_cast<uint32_t>(r1.PageNo), static_cast<uint32_t>(r2.PageNo));
  }
  const int page = Order(r1.PageNo, r2.PageNo);
  return page != 0 ? page : Order(r1.PageItemNo, r2.PageItemNo);
}

void TDVERecordIDArray::Sort() {
  if (ItemCount >= 2) QuickSort(0, ItemCount - 1);
  FSorted = true;
}

void TDVERecordIDArray::QuickSort(int32_t lo, int32_t hi) {
  // The smaller part is sorted by recursion, the larger by the loop, so the
  // depth stays logarithmic; the parts are disjoint, so the result is the
  // same as sorting both by recursion.
  while (lo < hi) {
    int32_t i = lo;
    int32_t j = hi;
    const TDVERecordID pivot = Items[lo + (hi - lo) / 2];
    while (i <= j) {
      while (CompareRecordID(Items[i], pivot) < 0 && i < hi) ++i;
      while (CompareRecordID(Items[j], pivot) > 0 && j > 0) --j;
      if (i <= j) {
        std::swap(Items[i], Items[j]);
        ++i;
        --j;
      }
    }
    if (lo < j && j == hi)
      throw EDVEException(11329,
                          u"Sorting error in TDVERecordIDArray: Hi = %d, Lo = %d, iHi = %d, iLo = %d, ItemCount = %d",
                          {j, i, hi, lo, ItemCount});
    const bool leftPart = lo < j;
    const bool rightPart = i < hi;
    if (leftPart && rightPart) {
      if (j - lo < hi - i) {
        QuickSort(lo, j);
        lo = i;
      } else {
        QuickSort(i, hi);
        hi = j;
      }
    } else if (leftPart) {
      hi = j;
    } else if (rightPart) {
      lo = i;
    } else {
      return;
    }
  }
}

int32_t TDVERecordIDArray::FindRecordByID(const TDVERecordID& recordID) const {
  if (FSorted && ItemCount > 10) {
    int32_t low = 0;
    int32_t high = ItemCount - 1;
    while (low <= high) {
      const int32_t mid = low + (high - low) / 2;
      const int c = CompareRecordID(Items[mid], recordID);
      if (c == 0) return mid;
      if (c < 0) {
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    return -1;
  }
  for (int32_t i = 0; i < ItemCount; ++i)
    if (Items[i].PageNo == recordID.PageNo && Items[i].PageItemNo == recordID.PageItemNo) return i;
  return -1;
}

}  // namespace dve
