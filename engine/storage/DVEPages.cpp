#include "engine/storage/DVEPages.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/storage/DVEDiskFormat.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Exceptions.h"

using platform::GetI32, platform::GetU16, platform::PutI32, platform::PutU16, platform::PutU32;

namespace dve {

using namespace diskformat;

// ---------------------------------------------------------------- TDVEPage

namespace {

TDVEPageStore* RequirePageManager(TDVEPageStore* pm) {
  if (!pm) throw EDVEException(11867, u"Nil pointer occured");
  return pm;
}

}  // namespace

TDVEPage::TDVEPage(TDVEPageStore* aPageManager, TDVECache* aCache)
    : LPageManager(RequirePageManager(aPageManager)),
      LCache(aCache),
      FPageHeaderSize(aPageManager->PageHeaderSize()),
      FPageSize(aPageManager->PageSize()),
      FThreadSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FLastAccessTime(DVEGetTickCount()) {}

TDVEPage::~TDVEPage() {
  // A page goes only when nobody holds it: every GetPage or AddPage that
  // took it has been paired with its PutPage.
  DVE_ASSERT(UseCount() == 0);
  ReleasePageBuffer(false);
}

void TDVEPage::Touch() {
  FLastAccessTime.store(DVEGetTickCount(), std::memory_order_relaxed);
}

void TDVEPage::AllocPageBuffer(bool zeroed) {
  if (FPageSize <= 0) throw platform::ERangeError();
  void* block = zeroed ? DVEMemoryManager().AllocMem(FPageSize) : DVEMemoryManager().GetMem(FPageSize);
  FreeAndNilPageBuffer();
  FPageBuffer = static_cast<uint8_t*>(block);
  InitPageHeader();
}

void TDVEPage::FreeAndNilPageBuffer() {
  ReleasePageBuffer(true);
}

void TDVEPage::ReleasePageBuffer(bool raise) {
  if (!FPageBuffer) return;
  if (FOwnBuffer) {
    void* block = FPageBuffer;
    FPageBuffer = nullptr;
    TDVEMemoryManager& mm = DVEMemoryManager();
    if (DVEIsEncryptionInUse()) {
      // An enlarged buffer is wiped whole; a block too damaged to tell its
      // size at least loses the page's own bytes.
      int64_t size = FPageSize;
      if (raise) {
        size = mm.GetMemoryBufferSize(block);
      } else {
        try {
          size = mm.GetMemoryBufferSize(block);
        } catch (...) {
          // The page size is the least the block holds.
        }
      }
      std::memset(block, 0, static_cast<size_t>(size));
    }
    if (raise) {
      mm.FreeAndNilMem(block);
    } else {
      mm.ReleaseMem(block);
    }
  } else {
    FPageBuffer = nullptr;
  }
}

void TDVEPage::ClearPageBuffer() {
  if (FPageBuffer) std::memset(FPageBuffer, 0, static_cast<size_t>(FPageSize));
}

void TDVEPage::EnlargePageBuffer(int32_t newSize) {
  if (!FPageBuffer) throw EDVEException(20038, u"Invalid page buffer. Buffer is Nil");
  if (newSize < FPageSize) throw EDVEException(20039, u"Invalid page modification");
  if (FOwnBuffer) {
    void* block = FPageBuffer;
    DVEMemoryManager().ReallocMem(block, newSize, false);
    FPageBuffer = static_cast<uint8_t*>(block);
  } else {
    auto* block = static_cast<uint8_t*>(DVEMemoryManager().GetMem(newSize));
    std::memcpy(block, FPageBuffer, static_cast<size_t>(FPageSize));
    FPageBuffer = block;
    FOwnBuffer = true;
  }
}

void TDVEPage::BorrowPageBuffer(uint8_t* buffer) {
  FreeAndNilPageBuffer();
  FPageBuffer = buffer;
  FOwnBuffer = false;
}

bool TDVEPage::IsHeaderCorrupted() const {
  if (!FPageBuffer) return true;
  if (FStateType == dbstIndex && !LPageManager->IsSystemPage(FPageNo)) return false;
  return !HasPageSignature();
}

// Stores without a page header are never asked for its fields; a buffer
// shorter than the header is left alone.
void TDVEPage::InitPageHeader() {
  if (!FPageBuffer || FPageSize < kPageHeaderSize) return;
  SetPageSignature();
  SetPageType(0);
  SetNextPageNo(-1);
  PutU32(FPageBuffer + kPageCRC32Offset, 0);
  FPageBuffer[kPageCRCTypeOffset] = 0;
  FPageBuffer[kPageCipherTypeOffset] = 0;
  SetObjectID(-1);
}

bool TDVEPage::HasPageSignature() const {
  return FPageBuffer && FPageSize >= kPageHeaderSize &&
         std::memcmp(FPageBuffer + kPageSignatureOffset, DVEPageSignature, 4) == 0;
}

void TDVEPage::SetPageSignature() {
  std::memcpy(FPageBuffer + kPageSignatureOffset, DVEPageSignature, 4);
}
int32_t TDVEPage::NextPageNo() const {
  return GetI32(FPageBuffer + kPageNextPageNoOffset);
}
void TDVEPage::SetNextPageNo(int32_t pageNo) {
  PutI32(FPageBuffer + kPageNextPageNoOffset, pageNo);
}
int32_t TDVEPage::ObjectID() const {
  return GetI32(FPageBuffer + kPageObjectIDOffset);
}
void TDVEPage::SetObjectID(int32_t id) {
  PutI32(FPageBuffer + kPageObjectIDOffset, id);
}
uint16_t TDVEPage::PageType() const {
  return GetU16(FPageBuffer + kPageTypeOffset);
}
void TDVEPage::SetPageType(uint16_t type) {
  PutU16(FPageBuffer + kPageTypeOffset, type);
}

// ------------------------------------------------------- growth of arrays

namespace {

int32_t NextAllocBy(int32_t allocBy, int32_t maxAllocBy) {
  const int64_t doubled = static_cast<int64_t>(allocBy) * 2;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(doubled, maxAllocBy)));
}

// The capacity after a resize to newSize, adjusting the steps on the way.
int32_t NewCapacity(int32_t newSize, int32_t count, int32_t capacity, int32_t& allocBy, int32_t& deAllocBy,
                    int32_t maxAllocBy) {
  if (newSize < 0) throw platform::ERangeError();
  if (newSize == 0) return 0;
  if (newSize > capacity) {
    allocBy = NextAllocBy(allocBy, maxAllocBy);
    const int64_t grown = static_cast<int64_t>(capacity) + allocBy;
    return grown > newSize ? static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX)) : newSize;
  }
  if (newSize < count && capacity - newSize > deAllocBy) {
    deAllocBy = NextAllocBy(deAllocBy, maxAllocBy);
    return newSize;
  }
  return capacity;
}

}  // namespace

// ------------------------------------------------------ TDVESortedPageArray

TDVESortedPageArray::TDVESortedPageArray(int32_t size, int32_t defaultAllocBy, int32_t maximumAllocBy)
    : FAllocBy(defaultAllocBy), FDeAllocBy(defaultAllocBy), FMaxAllocBy(maximumAllocBy) {
  SetSize(size);
}

void TDVESortedPageArray::SetSize(int32_t newSize) {
  const int32_t capacity = NewCapacity(newSize, FItemCount, FAllocItemCount, FAllocBy, FDeAllocBy, FMaxAllocBy);
  if (capacity != FAllocItemCount) {
    FKeyItems.resize(static_cast<size_t>(capacity));
    FValueItems.resize(static_cast<size_t>(capacity));
    if (capacity == 0) {
      FKeyItems.shrink_to_fit();
      FValueItems.shrink_to_fit();
    }
    FAllocItemCount = capacity;
  }
  for (int32_t i = FItemCount; i < newSize; ++i) {
    FKeyItems[static_cast<size_t>(i)] = 0;
    FValueItems[static_cast<size_t>(i)] = nullptr;
  }
  FItemCount = newSize;
}

int32_t TDVESortedPageArray::FindPosition(int32_t key) const {
  // Lower bound by halving: the first index whose key is not below key.
  int32_t lo = 0;
  int32_t hi = FItemCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (FKeyItems[static_cast<size_t>(mid)] < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int32_t TDVESortedPageArray::IndexOfKey(int32_t key) const {
  const int32_t pos = FindPosition(key);
  return pos < FItemCount && FKeyItems[static_cast<size_t>(pos)] == key ? pos : -1;
}

int32_t TDVESortedPageArray::Find(int32_t key, TDVEPage*& value) const {
  const int32_t index = IndexOfKey(key);
  value = index >= 0 ? FValueItems[static_cast<size_t>(index)] : nullptr;
  return index;
}

void TDVESortedPageArray::Insert(int32_t key, TDVEPage* value) {
  const int32_t pos = FindPosition(key);
  if (pos < FItemCount && FKeyItems[static_cast<size_t>(pos)] == key) {
    if (FItemCount == 1) throw EDVEException(11802, u"Error - page already exists. PageNo = %d, index = %d", {key, 0});
    throw EDVEException(11803, u"Error - page already exists. PageNo = %d, index = %d", {key, pos});
  }
  InsertAt(pos, key, value);
}

void TDVESortedPageArray::InsertAt(int32_t index, int32_t key, TDVEPage* value) {
  if (index < 0 || index > FItemCount) throw platform::ERangeError();
  const int32_t oldCount = FItemCount;
  SetSize(oldCount + 1);
  // One block move per array: a cache's page list holds thousands of pages.
  std::copy_backward(FKeyItems.begin() + index, FKeyItems.begin() + oldCount, FKeyItems.begin() + oldCount + 1);
  std::copy_backward(FValueItems.begin() + index, FValueItems.begin() + oldCount, FValueItems.begin() + oldCount + 1);
  FKeyItems[static_cast<size_t>(index)] = key;
  FValueItems[static_cast<size_t>(index)] = value;
}

void TDVESortedPageArray::Delete(int32_t key, bool ignoreErrors) {
  if (FItemCount == 0) {
    if (ignoreErrors) return;
    throw EDVEException(11799, u"Invalid item count - ItemCount = %d", {FItemCount});
  }
  const int32_t index = IndexOfKey(key);
  if (index < 0) {
    if (ignoreErrors) return;
    throw EDVEException(11800, u"Error - element not found. Key = %d, itemCount = %d", {key, FItemCount});
  }
  DeleteAt(index);
}

void TDVESortedPageArray::DeleteAt(int32_t index) {
  if (index < 0 || index >= FItemCount) throw platform::ERangeError();
  std::copy(FKeyItems.begin() + index + 1, FKeyItems.begin() + FItemCount, FKeyItems.begin() + index);
  std::copy(FValueItems.begin() + index + 1, FValueItems.begin() + FItemCount, FValueItems.begin() + index);
  SetSize(FItemCount - 1);
}

int32_t TDVESortedPageArray::GetKey(int32_t index) const {
  return index >= 0 && index < FItemCount ? FKeyItems[static_cast<size_t>(index)] : -1;
}

void TDVESortedPageArray::SetKey(int32_t index, int32_t key) {
  if (index >= 0 && index < FItemCount) FKeyItems[static_cast<size_t>(index)] = key;
}

TDVEPage* TDVESortedPageArray::GetValue(int32_t index) const {
  return index >= 0 && index < FItemCount ? FValueItems[static_cast<size_t>(index)] : nullptr;
}

void TDVESortedPageArray::SetValue(int32_t index, TDVEPage* value) {
  if (index >= 0 && index < FItemCount) FValueItems[static_cast<size_t>(index)] = value;
}

// ------------------------------------------------------------ TDVEPageArray

TDVEPageArray::TDVEPageArray(int32_t size, int32_t defaultAllocBy, int32_t maximumAllocBy)
    : FAllocBy(defaultAllocBy), FDeAllocBy(defaultAllocBy), FMaxAllocBy(maximumAllocBy) {
  SetSize(size);
}

void TDVEPageArray::SetSize(int32_t newSize) {
  const int32_t capacity = NewCapacity(newSize, FItemCount, FAllocItemCount, FAllocBy, FDeAllocBy, FMaxAllocBy);
  if (capacity != FAllocItemCount) {
    FItems.resize(static_cast<size_t>(capacity));
    if (capacity == 0) FItems.shrink_to_fit();
    FAllocItemCount = capacity;
  }
  for (int32_t i = FItemCount; i < newSize; ++i) FItems[static_cast<size_t>(i)] = 0;
  FItemCount = newSize;
}

int32_t TDVEPageArray::Find(int32_t value) const {
  for (int32_t i = 0; i < FItemCount; ++i)
    if (FItems[static_cast<size_t>(i)] == value) return i;
  return -1;
}

int32_t TDVEPageArray::Insert(int32_t value, bool insertIfNotExist) {
  const int32_t present = Find(value);
  if (present >= 0) {
    if (insertIfNotExist) return -1;
    throw EDVEException(11812, u"Error - page already exists. PageNo = %d, index = %d", {value, present});
  }
  SetSize(FItemCount + 1);
  FItems[static_cast<size_t>(FItemCount - 1)] = value;
  return FItemCount - 1;
}

void TDVEPageArray::Delete(int32_t value) {
  const int32_t index = Find(value);
  if (index >= 0) DeleteByPosition(index);
}

void TDVEPageArray::DeleteByPosition(int32_t pos) {
  if (pos < 0 || pos >= FItemCount) return;
  for (int32_t i = pos; i + 1 < FItemCount; ++i) FItems[static_cast<size_t>(i)] = FItems[static_cast<size_t>(i + 1)];
  SetSize(FItemCount - 1);
}

void TDVEPageArray::Assign(const TDVEPageArray& v) {
  if (&v == this) return;
  SetSize(v.FItemCount);
  std::copy_n(v.FItems.begin(), v.FItemCount, FItems.begin());
}

uint32_t TDVEPageArray::AppendFrom(const TDVEPageArray& v, uint32_t numPagesToAdd) {
  const int32_t count = v.FItemCount;
  const int32_t n = (numPagesToAdd == 0 || numPagesToAdd >= static_cast<uint32_t>(count))
                        ? count
                        : static_cast<int32_t>(numPagesToAdd);
  if (n == 0) return 0;
  // v may be this array: copy the entries out first.
  std::vector<int32_t> tail(v.FItems.begin() + (count - n), v.FItems.begin() + count);
  const int32_t start = FItemCount;
  SetSize(start + n);
  std::copy(tail.begin(), tail.end(), FItems.begin() + start);
  return static_cast<uint32_t>(n);
}

uint32_t TDVEPageArray::MoveFrom(TDVEPageArray& v, uint32_t numPagesToAdd) {
  if (&v == this) return 0;
  const uint32_t n = AppendFrom(v, numPagesToAdd);
  v.SetSize(v.FItemCount - static_cast<int32_t>(n));
  return n;
}

int32_t TDVEPageArray::Items(int32_t index) const {
  return index >= 0 && index < FItemCount ? FItems[static_cast<size_t>(index)] : -1;
}

void TDVEPageArray::SetItems(int32_t index, int32_t value) {
  if (index >= 0 && index < FItemCount) FItems[static_cast<size_t>(index)] = value;
}

}  // namespace dve
