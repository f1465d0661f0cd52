#include "engine/foundation/DVETypesHashArray.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"

namespace dve {

namespace {

uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreWord(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

}  // namespace

TDVEHashArray::TDVEHashArray(int32_t dataSize, int32_t allocBy, int32_t keyStartBitNo, int32_t keySize)
    : FDataSize(dataSize), FAllocBy(allocBy < 1 ? 1 : allocBy), FKeyStartBitNo(keyStartBitNo), FKeySize(keySize) {
  if (keySize < 1 || keySize >= 32)
    throw EDVEException(11662, u"Error setting Key, invalid KeySize = %d. KeySize should be >= 0 and < %d",
                        {keySize, 32});
  FKeyElementSize = kDVEHashKeyWordSize + kDVEHashPageReferenceSize;
  FValueElementSize = kDVEHashKeyWordSize + (dataSize > 0 ? dataSize : 0);
  FPageSize = FAllocBy * FValueElementSize;
  FMaxKeyCount = static_cast<uint32_t>((uint64_t{1} << keySize) - 1);
  FMaxElementCount = static_cast<uint32_t>(uint64_t{1} << (32 - keySize));
  const int64_t keyBytes = static_cast<int64_t>(FKeyElementSize) * (static_cast<int64_t>(FMaxKeyCount) + 1);
  FKeyData = static_cast<uint8_t*>(DVEMemoryManager().AllocMem(keyBytes));
  FKeyMemAllocated += keyBytes;
  FTotalMemAllocated += keyBytes;
  const uint64_t bits = (uint64_t{1} << keySize) - 1;
  if (keyStartBitNo <= 0) {
    FKeyMask = static_cast<uint32_t>(bits);
  } else if (keyStartBitNo >= 31) {
    FKeyMask = static_cast<uint32_t>(bits << (32 - keySize));
  } else {
    FKeyMask = static_cast<uint32_t>(bits << keyStartBitNo);
  }
  for (uint32_t i = 0; i <= FMaxKeyCount; ++i) StoreWord(KeyEntry(i), i << (32 - keySize));
}

TDVEHashArray::~TDVEHashArray() {
  // A destructor does not raise: damaged blocks are recorded by the manager.
  TDVEMemoryManager& mm = DVEMemoryManager();
  for (uint32_t i = 0; i <= FMaxKeyCount; ++i) {
    void* page = PageOf(i);
    mm.ReleaseMem(page);
  }
  void* keys = FKeyData;
  FKeyData = nullptr;
  mm.ReleaseMem(keys);
}

uint8_t* TDVEHashArray::KeyEntry(uint32_t bucket) const {
  return FKeyData + static_cast<int64_t>(bucket) * FKeyElementSize;
}

uint8_t* TDVEHashArray::PageOf(uint32_t bucket) const {
  uint8_t* page;
  std::memcpy(&page, KeyEntry(bucket) + kDVEHashKeyWordSize, sizeof page);
  return page;
}

void TDVEHashArray::SetPage(uint32_t bucket, uint8_t* page) {
  std::memcpy(KeyEntry(bucket) + kDVEHashKeyWordSize, &page, sizeof page);
}

uint32_t TDVEHashArray::GetHashKey(uint32_t hashValue, uint32_t count) const {
  if (GetHashKeyFromHashFunction) return GetHashKeyFromHashFunction(hashValue, count);
  if (count > FMaxElementCount)
    throw EDVEException(11663, u"Invalid count = %d, max count = %d", {count, FMaxElementCount});
  // The selected bits move to the top KeySize bits of the key word.
  const int lowBit = FKeyStartBitNo <= 0 ? 0 : (FKeyStartBitNo >= 31 ? 32 - FKeySize : FKeyStartBitNo);
  const int shift = 32 - FKeySize - lowBit;
  const uint32_t selected = hashValue & FKeyMask;
  const uint32_t key = shift >= 0 ? selected << shift : selected >> -shift;
  return key | count;
}

uint32_t TDVEHashArray::GetCountFromHashKey(uint32_t keyWord) const {
  if (GetCountFromHashKeyPtr) return GetCountFromHashKeyPtr(keyWord);
  return keyWord & (0xFFFFFFFFu >> FKeySize);
}

uint32_t TDVEHashArray::SetCountToHashKey(uint32_t keyWord, uint32_t count) const {
  if (SetCountToHashKeyPtr) return SetCountToHashKeyPtr(keyWord, count);
  if (count >= FMaxElementCount)
    throw EDVEException(11664, u"Invalid count = %d, max count = %d", {count, FMaxElementCount});
  return (keyWord & (0xFFFFFFFFu << (32 - FKeySize))) | count;
}

void TDVEHashArray::WriteEntry(uint8_t* at, uint32_t hashValue, const void* data) const {
  StoreWord(at, hashValue);
  if (data != nullptr) std::memcpy(at + kDVEHashKeyWordSize, data, static_cast<size_t>(FDataSize));
}

bool TDVEHashArray::Append(uint32_t hashValue, const void* data) {
  const uint32_t key = GetHashKey(hashValue, 0);
  const uint32_t bucket = (key >> (32 - FKeySize)) & FMaxKeyCount;
  uint8_t* page = PageOf(bucket);
  // Data without room for it is refused before anything changes.
  const auto checkData = [&] {
    if (data != nullptr && FDataSize <= 0) throw EDVEException(11665, u"Invalid data size = %d", {FDataSize});
  };
  TDVEMemoryManager& mm = DVEMemoryManager();
  if (page == nullptr) {
    checkData();
    page = static_cast<uint8_t*>(mm.GetMem(FPageSize));
    FKeyElementCount += 1;
    StoreWord(KeyEntry(bucket), key);
    FTotalMemAllocated += FPageSize;
    FDataMemAllocated += FPageSize;
    SetPage(bucket, page);
    WriteEntry(page, hashValue, data);
    FValueElementCount += 1;
    return true;
  }
  const uint32_t keyWord = LoadWord(KeyEntry(bucket));
  const uint32_t n = GetCountFromHashKey(keyWord) + 1;
  const int64_t pageBytes = mm.GetMemoryBufferSize(page);
  // Never read past the page, whatever a hook says the count is.
  const int64_t entries = std::min<int64_t>(n, pageBytes / FValueElementSize);
  for (int64_t i = 0; i < entries; ++i)
    if (LoadWord(page + i * FValueElementSize) == hashValue) return false;
  checkData();
  const uint32_t newKeyWord = SetCountToHashKey(keyWord, n);
  if (pageBytes < (static_cast<int64_t>(n) + 1) * FValueElementSize) {
    mm.ReallocMem(page, pageBytes + FPageSize, false);
    SetPage(bucket, page);
    FReallocMemCount += 1;
    FTotalMemAllocated += FPageSize;
    FDataMemAllocated += FPageSize;
  }
  WriteEntry(page + static_cast<int64_t>(n) * FValueElementSize, hashValue, data);
  StoreWord(KeyEntry(bucket), newKeyWord);
  FValueElementCount += 1;
  return true;
}

uint32_t TDVEHashArray::KeyWord(uint32_t bucket) const {
  return bucket <= FMaxKeyCount ? LoadWord(KeyEntry(bucket)) : 0;
}

int64_t TDVEHashArray::BucketPageSize(uint32_t bucket) const {
  return bucket <= FMaxKeyCount ? DVEMemoryManager().GetMemoryBufferSize(PageOf(bucket)) : 0;
}

const uint8_t* TDVEHashArray::BucketEntry(uint32_t bucket, uint32_t index) const {
  if (bucket > FMaxKeyCount) return nullptr;
  const uint8_t* page = PageOf(bucket);
  if (page == nullptr) return nullptr;
  if ((static_cast<int64_t>(index) + 1) * FValueElementSize > BucketPageSize(bucket)) return nullptr;
  return page + static_cast<int64_t>(index) * FValueElementSize;
}

uint32_t DVECombineHashValues(uint32_t a, uint32_t b, uint8_t seed) {
  // For each seed mod 12: the byte of b for result bytes 3, 2, 1, 0.
  static constexpr uint8_t kOrder[12][4] = {
      {0, 1, 2, 3}, {0, 3, 1, 2}, {3, 1, 2, 0}, {2, 3, 1, 0}, {2, 0, 3, 1}, {2, 1, 0, 3},
      {3, 0, 2, 1}, {1, 3, 0, 2}, {1, 0, 3, 2}, {0, 3, 2, 1}, {2, 1, 3, 0}, {1, 0, 2, 3},
  };
  const uint8_t* order = kOrder[seed % 12];
  uint32_t mixed = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t byteOfB = (b >> (8 * order[3 - k])) & 0xFF;
    mixed |= byteOfB << (8 * k);
  }
  return a ^ mixed;
}

}  // namespace dve
