#include "engine/foundation/DVETypesArrays.h"

#include <algorithm>

#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {

// Block headers.

void DVEStoreBlockHeader(const TDVECompressedStreamBlockHeader& header, uint8_t (&bytes)[blockheader::kSize]) {
  platform::PutI32(bytes + blockheader::kCompressedSizeOffset, header.CompressedSize);
  platform::PutI32(bytes + blockheader::kUncompressedSizeOffset, header.UncompressedSize);
  platform::PutU32(bytes + blockheader::kCrc32Offset, header.Crc32);
  platform::PutI64(bytes + blockheader::kOffsetToNextHeaderOffset, header.OffsetToNextHeader);
}

TDVECompressedStreamBlockHeader DVELoadBlockHeader(const uint8_t (&bytes)[blockheader::kSize]) {
  TDVECompressedStreamBlockHeader h;
  h.CompressedSize = platform::GetI32(bytes + blockheader::kCompressedSizeOffset);
  h.UncompressedSize = platform::GetI32(bytes + blockheader::kUncompressedSizeOffset);
  h.Crc32 = platform::GetU32(bytes + blockheader::kCrc32Offset);
  h.OffsetToNextHeader = platform::GetI64(bytes + blockheader::kOffsetToNextHeaderOffset);
  return h;
}

void TDVECompressedStreamBlockHeadersArray::SetSize(int64_t newSize) {
  const int64_t alloc = DVEGrowthRule(newSize, ItemCount, AllocItemCount, AllocBy, DeAllocBy, MaxAllocBy);
  if (alloc != AllocItemCount || newSize == 0) {
    Items.Resize(alloc);
    Positions.Resize(alloc);
    AllocItemCount = alloc;
  }
  ItemCount = newSize;
}

void TDVECompressedStreamBlockHeadersArray::AppendItem(const TDVECompressedStreamBlockHeader& value, int64_t pos) {
  const TDVECompressedStreamBlockHeader copy = value;
  SetSize(platform::CheckedAdd<int64_t>(ItemCount, 1));
  Items[ItemCount - 1] = copy;
  Positions[ItemCount - 1] = pos;
}

int32_t TDVECompressedStreamBlockHeadersArray::FindPosition(int64_t pos) const {
  if (ItemCount <= 0) return 0;
  // Binary search for the first start after pos; the block before it holds pos.
  std::span<const int64_t> starts = Positions.Slice(0, ItemCount);
  const auto after = std::upper_bound(starts.begin(), starts.end(), pos);
  const int64_t block = std::max<int64_t>(after - starts.begin() - 1, 0);
  return platform::RangeChecked<int32_t>(block);
}

// Pointer list.

TDVEList::TDVEList(int32_t size, int32_t defaultAllocBy, int32_t maximumAllocBy)
    : FDeAllocBy(defaultAllocBy), FAllocBy(defaultAllocBy), FMaxAllocBy(maximumAllocBy) {
  TDVEList::SetCount(0);
  TDVEList::SetCapacity(size);
}

void TDVEList::SetCapacity(int32_t value) {
  if (value < 0) throw EDVEException(11613, u"Invalid capacity %d", {value});
  if (value == 0) {
    FCount = 0;
    FCapacity = 0;
    FItems.clear();
    FItems.shrink_to_fit();
    return;
  }
  auto doubled = [this](int32_t step) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{2} * step, FMaxAllocBy));
  };
  if (value > FCapacity) {
    FAllocBy = doubled(FAllocBy);
    FCapacity = static_cast<int32_t>(std::clamp<int64_t>(int64_t{FCapacity} + FAllocBy, value, INT32_MAX));
  } else if (FCapacity - value > FDeAllocBy) {
    // Never below the items in use, whatever was asked.
    FCapacity = std::max(FCapacity - FDeAllocBy, FCount);
    FDeAllocBy = doubled(FDeAllocBy);
  }
  const bool shrink = static_cast<size_t>(FCapacity) < FItems.size();
  FItems.resize(static_cast<size_t>(FCapacity), nullptr);
  if (shrink) FItems.shrink_to_fit();
}

void TDVEList::SetCount(int32_t value) {
  if (value < 0) throw EDVEException(11613, u"Invalid capacity %d", {value});
  if (value == 0) {
    SetCapacity(0);
    return;
  }
  if (value > FCapacity) SetCapacity(value);
  // Slots that come into use hold no item, not a stale one.
  for (int32_t i = FCount; i < value; ++i) FItems[static_cast<size_t>(i)] = nullptr;
  FCount = value;
}

void TDVEList::Clear() {
  SetCapacity(0);
}

int32_t TDVEList::IndexOf(const void* item) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)] == item) return i;
  return -1;
}

void TDVEList::Add(void* item) {
  if (FCount == FCapacity) SetCapacity(platform::CheckedAdd(FCount, 1));
  FItems[static_cast<size_t>(FCount)] = item;
  ++FCount;
}

void TDVEList::Remove(const void* item) {
  const int32_t i = IndexOf(item);
  if (i >= 0) Delete(i);
}

void TDVEList::Delete(int32_t index) {
  if (index < 0 || index >= FCount) throw EDVEException(11612, u"Invalid index %d, count = %d", {index, FCount});
  if (FCount == 1) {
    SetCapacity(0);
    return;
  }
  std::copy(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
  --FCount;
  FItems[static_cast<size_t>(FCount)] = nullptr;
  SetCapacity(FCount);
}

void* TDVEList::GetItem(int32_t index) const {
  if (index < 0 || index >= FCount) throw EDVEException(11611, u"Invalid index %d, count = %d", {index, FCount});
  return FItems[static_cast<size_t>(index)];
}

void TDVEList::SetItem(int32_t index, void* item) {
  if (index < 0 || index >= FCount) throw EDVEException(11610, u"Invalid index %d, count = %d", {index, FCount});
  FItems[static_cast<size_t>(index)] = item;
}

// Ordered pointer list.

void* TDVESortedStringPtrArray::Get(int32_t index) const {
  if (index < 0 || index >= Count()) throw platform::ERangeError();
  return FItems[static_cast<size_t>(index)];
}

void TDVESortedStringPtrArray::Set(int32_t index, void* item) {
  if (index < 0 || index >= Count()) throw platform::ERangeError();
  FItems[static_cast<size_t>(index)] = item;
}

int32_t TDVESortedStringPtrArray::Add(void* item) {
  FItems.push_back(item);
  return Count() - 1;
}

void TDVESortedStringPtrArray::Insert(int32_t index, void* item) {
  if (index < 0 || index > Count()) throw platform::ERangeError();
  FItems.insert(FItems.begin() + index, item);
}

void TDVESortedStringPtrArray::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw platform::ERangeError();
  FItems.erase(FItems.begin() + index);
}

int32_t TDVESortedStringPtrArray::IndexOf(const void* item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

}  // namespace dve
