// The engine's growable arrays: one growth rule (the step doubles at each
// growth up to a maximum; storage shrinks only when much more is allocated
// than used) shared by the integer, 64-bit, record-id and block-header
// arrays, plus the pointer list of expression nodes.
//
// Every position is checked: the storage refuses an index outside itself
// with platform::ERangeError, and the operations refuse positions outside
// the items in use the same way, so nothing is read or written out of bounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Checked.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

// The storage of an array: a buffer whose every access is range checked.
// New slots read as zero.
template <class T>
class TDVEArrayStorage {
 public:
  T& operator[](int64_t index) {
    Check(index);
    return FItems[static_cast<size_t>(index)];
  }
  const T& operator[](int64_t index) const {
    Check(index);
    return FItems[static_cast<size_t>(index)];
  }
  int64_t size() const { return static_cast<int64_t>(FItems.size()); }
  T* data() { return FItems.data(); }
  const T* data() const { return FItems.data(); }
  // The slots first .. first + count - 1, checked as a whole.
  std::span<T> Slice(int64_t first, int64_t count) {
    CheckRange(first, count);
    return {FItems.data() + first, static_cast<size_t>(count)};
  }
  std::span<const T> Slice(int64_t first, int64_t count) const {
    CheckRange(first, count);
    return {FItems.data() + first, static_cast<size_t>(count)};
  }
  // Keeps the leading items; a smaller size gives the memory back.
  void Resize(int64_t n) {
    const bool shrink = n < size();
    FItems.resize(static_cast<size_t>(n));
    if (shrink) FItems.shrink_to_fit();
  }

 private:
  void Check(int64_t index) const {
    if (index < 0 || index >= size()) throw platform::ERangeError();
  }
  void CheckRange(int64_t first, int64_t count) const {
    if (first < 0 || count < 0 || first > size() || count > size() - first) throw platform::ERangeError();
  }
  std::vector<T> FItems;
};

// The growth rule, applied by SetSize. Returns the new storage length
// (unchanged when the storage stays as it is).
template <class CountT, class StepT>
CountT DVEGrowthRule(CountT newSize, CountT itemCount, CountT allocItemCount, StepT& allocBy, StepT& deAllocBy,
                     StepT maxAllocBy) {
  if (newSize < 0) throw platform::ERangeError();
  if (newSize == 0) return 0;
  auto doubled = [maxAllocBy](StepT step) {
    return static_cast<StepT>(std::min<int64_t>(int64_t{2} * step, maxAllocBy));
  };
  if (newSize > allocItemCount) {
    // The step is doubled before it is used.
    allocBy = doubled(allocBy);
    const int64_t grown = static_cast<int64_t>(allocItemCount) + allocBy;
    if (grown <= newSize) return newSize;
    return static_cast<CountT>(std::min<int64_t>(grown, std::numeric_limits<CountT>::max()));
  }
  if (newSize<itemCount&& static_cast<int64_t>(allocItemCount) - newSize> deAllocBy) {
    deAllocBy = doubled(deAllocBy);
    return newSize;
  }
  return allocItemCount;
}

// The shared body of the arrays of plain values. CountT is the type of
// counts and positions, StepT that of the growth steps.
template <class T, class CountT, class StepT>
class TDVEGrowableArray {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");

 public:
  TDVEGrowableArray(CountT size, StepT defaultAllocBy, StepT maximumAllocBy)
      : AllocBy(defaultAllocBy), deAllocBy(defaultAllocBy), MaxAllocBy(maximumAllocBy) {
    SetSize(size);
  }
  TDVEGrowableArray(const TDVEGrowableArray&) = delete;
  TDVEGrowableArray& operator=(const TDVEGrowableArray&) = delete;
  TDVEGrowableArray(TDVEGrowableArray&&) noexcept = default;
  TDVEGrowableArray& operator=(TDVEGrowableArray&&) noexcept = default;

  // Storage; its length is AllocItemCount. Items 0 .. ItemCount - 1 are in use.
  TDVEArrayStorage<T> Items;
  CountT ItemCount = 0;
  StepT AllocBy;
  StepT deAllocBy;
  StepT MaxAllocBy;
  CountT AllocItemCount = 0;

  // Sets the number of items; new items read as zero.
  void SetSize(CountT newSize) {
    const CountT alloc = DVEGrowthRule(newSize, ItemCount, AllocItemCount, AllocBy, deAllocBy, MaxAllocBy);
    if (alloc != AllocItemCount || newSize == 0) {
      Items.Resize(alloc);
      AllocItemCount = alloc;
    }
    ItemCount = newSize;
  }

  void Append(const T& value) {
    const T copy = value;  // value may live in Items
    SetSize(platform::CheckedAdd<CountT>(ItemCount, 1));
    Items[ItemCount - 1] = copy;
  }

  // Inserts at itemNo; a position at or past the end appends.
  void Insert(CountT itemNo, const T& value) {
    if (itemNo < 0) throw platform::ERangeError();
    if (itemNo >= ItemCount) {
      Append(value);
      return;
    }
    const T copy = value;
    SetSize(platform::CheckedAdd<CountT>(ItemCount, 1));
    std::span<T> moved = Items.Slice(itemNo, ItemCount - itemNo);
    std::memmove(moved.data() + 1, moved.data(), (moved.size() - 1) * sizeof(T));
    Items[itemNo] = copy;
  }

  // Removes the item at itemNo (0 <= itemNo < ItemCount); never shrinks the storage.
  void Delete(CountT itemNo) {
    if (itemNo < 0 || itemNo >= ItemCount) throw platform::ERangeError();
    std::span<T> moved = Items.Slice(itemNo, ItemCount - itemNo);
    std::memmove(moved.data(), moved.data() + 1, (moved.size() - 1) * sizeof(T));
    // The count drops first, so the rule sees no shrink: Delete keeps storage.
    --ItemCount;
    SetSize(ItemCount);
  }

  void Assign(const TDVEGrowableArray& v) {
    if (&v == this) return;
    SetSize(v.ItemCount);
    if (v.ItemCount > 0) std::memcpy(Items.data(), v.Items.data(), static_cast<size_t>(v.ItemCount) * sizeof(T));
  }

  // The storage becomes newAllocItemCount long, both steps the smaller of
  // MaxAllocBy and that length, and ItemCount newItemCount.
  void Realloc(int32_t newItemCount, int32_t newAllocItemCount) {
    if (newAllocItemCount < 0 || newItemCount < 0 || newItemCount > newAllocItemCount) throw platform::ERangeError();
    Items.Resize(newAllocItemCount);
    AllocItemCount = newAllocItemCount;
    AllocBy = deAllocBy = static_cast<StepT>(std::min<int64_t>(MaxAllocBy, newAllocItemCount));
    ItemCount = newItemCount;
  }

 protected:
  ~TDVEGrowableArray() = default;
};

// The operations of the arrays of numbers.
template <class T, class CountT, class StepT>
class TDVENumberArray : public TDVEGrowableArray<T, CountT, StepT> {
  using Base = TDVEGrowableArray<T, CountT, StepT>;

 public:
  using Base::Base;
  using Base::ItemCount;
  using Base::Items;

  // Position of the first item equal to value, -1 when none.
  CountT IndexOf(T value) const {
    for (CountT i = 0; i < ItemCount; ++i)
      if (Items[i] == value) return i;
    return -1;
  }
  bool IsValueExists(T value) const { return IndexOf(value) >= 0; }
  // Appends value unless present; true when it was appended.
  bool Add(T value) {
    if (IsValueExists(value)) return false;
    this->Append(value);
    return true;
  }
  void Remove(T value) {
    const CountT i = IndexOf(value);
    if (i >= 0) this->Delete(i);
  }

  // Neighbours are exchanged; a move down puts the item at newItemNo, a
  // move up puts it before the item that was at newItemNo (newItemNo may be
  // ItemCount: to the end).
  void MoveTo(CountT itemNo, CountT newItemNo) {
    if (itemNo < 0 || itemNo >= ItemCount || newItemNo < 0 || newItemNo > ItemCount) throw platform::ERangeError();
    if (itemNo == newItemNo) return;
    if (newItemNo == itemNo + 1 || newItemNo == itemNo - 1) {
      if (newItemNo == ItemCount) throw platform::ERangeError();  // no neighbour there
      std::swap(Items[itemNo], Items[newItemNo]);
      return;
    }
    const T item = Items[itemNo];
    if (newItemNo < itemNo) {
      std::span<T> moved = Items.Slice(newItemNo, itemNo - newItemNo + 1);
      std::memmove(moved.data() + 1, moved.data(), (moved.size() - 1) * sizeof(T));
      Items[newItemNo] = item;
    } else {
      std::span<T> moved = Items.Slice(itemNo, newItemNo - itemNo);
      std::memmove(moved.data(), moved.data() + 1, (moved.size() - 1) * sizeof(T));
      Items[newItemNo - 1] = item;
    }
  }

  // Copies iCount items from itemNo into ar (which must hold them).
  void CopyTo(std::span<T> ar, CountT itemNo, CountT iCount) const {
    if (ItemCount == 0) return;
    if (itemNo < 0 || iCount < 0 || iCount > ItemCount - itemNo || static_cast<size_t>(iCount) > ar.size())
      throw platform::ERangeError();
    std::span<const T> from = Items.Slice(itemNo, iCount);
    std::copy(from.begin(), from.end(), ar.begin());
  }
};

class TDVEIntegerArray final : public TDVENumberArray<int32_t, int32_t, int32_t> {
 public:
  using TDVENumberArray::TDVENumberArray;
};

class TDVEInt64Array final : public TDVENumberArray<int64_t, int64_t, int32_t> {
 public:
  using TDVENumberArray::TDVENumberArray;
};

// The block header of a compressed BLOB stream (20 bytes on disk,
// little-endian; see DVEStoreBlockHeader).
struct TDVECompressedStreamBlockHeader {
  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t OffsetToNextHeader = 0;
  bool operator==(const TDVECompressedStreamBlockHeader&) const = default;
};

namespace blockheader {
inline constexpr int kCompressedSizeOffset = 0;
inline constexpr int kUncompressedSizeOffset = 4;
inline constexpr int kCrc32Offset = 8;
inline constexpr int kOffsetToNextHeaderOffset = 12;
inline constexpr int kSize = 20;
}  // namespace blockheader

// The 20-byte stored form of a block header.
void DVEStoreBlockHeader(const TDVECompressedStreamBlockHeader& header, uint8_t (&bytes)[blockheader::kSize]);
TDVECompressedStreamBlockHeader DVELoadBlockHeader(const uint8_t (&bytes)[blockheader::kSize]);

// The block directory of a compressed BLOB stream: each block's header with
// the position at which the block starts, in ascending order.
class TDVECompressedStreamBlockHeadersArray {
 public:
  TDVECompressedStreamBlockHeadersArray() = default;
  TDVECompressedStreamBlockHeadersArray(const TDVECompressedStreamBlockHeadersArray&) = delete;
  TDVECompressedStreamBlockHeadersArray& operator=(const TDVECompressedStreamBlockHeadersArray&) = delete;

  TDVEArrayStorage<TDVECompressedStreamBlockHeader> Items;
  TDVEArrayStorage<int64_t> Positions;
  int64_t ItemCount = 0;
  int64_t AllocItemCount = 0;
  int64_t AllocBy = 10;
  int64_t DeAllocBy = 10;
  int64_t MaxAllocBy = 10000;

  // The growth rule, applied to both arrays together.
  void SetSize(int64_t newSize);
  void AppendItem(const TDVECompressedStreamBlockHeader& value, int64_t pos);
  // The number of the block that holds pos: the greatest i with
  // Positions[i] <= pos, 0 when none or empty.
  int32_t FindPosition(int64_t pos) const;
};

// A list of pointers that does not own its items, with index checks that
// raise engine errors.
class TDVEList {
 public:
  TDVEList(int32_t size, int32_t defaultAllocBy, int32_t maximumAllocBy);
  virtual ~TDVEList() = default;
  TDVEList(const TDVEList&) = delete;
  TDVEList& operator=(const TDVEList&) = delete;

  virtual void SetCount(int32_t value);
  virtual void SetCapacity(int32_t value);
  virtual void Clear();
  virtual int32_t IndexOf(const void* item) const;
  virtual void Add(void* item);
  virtual void Remove(const void* item);
  virtual void Delete(int32_t index);

  void* GetItem(int32_t index) const;
  void SetItem(int32_t index, void* item);
  template <class T>
  T* Get(int32_t index) const {
    return static_cast<T*>(GetItem(index));
  }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

 protected:
  std::vector<void*> FItems;  // length FCapacity
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FDeAllocBy;
  int32_t FAllocBy;
  int32_t FMaxAllocBy;
};

// A pointer list kept in order by its users.
class TDVESortedStringPtrArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void* Get(int32_t index) const;
  void Set(int32_t index, void* item);
  int32_t Add(void* item);
  void Insert(int32_t index, void* item);
  void Delete(int32_t index);
  int32_t IndexOf(const void* item) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<void*> FItems;
};

}  // namespace dve
