// The container engine's small collections: a growable list of integers
// (page numbers, item numbers) and a list of owned values sorted by an
// integer key (page-map caches, open file handles).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/CFSFileCtrl.h"

namespace cfs {

class TIntegerArray {
 public:
  TIntegerArray() = default;
  explicit TIntegerArray(int32_t size) : Items(static_cast<size_t>(std::max(size, 0))) {}

  std::vector<int32_t> Items;

  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  int32_t& operator[](int32_t i) { return Items[static_cast<size_t>(i)]; }
  int32_t operator[](int32_t i) const { return Items[static_cast<size_t>(i)]; }
  int32_t Last() const { return Items.back(); }

  void SetSize(int32_t newSize) { Items.resize(static_cast<size_t>(std::max(newSize, 0))); }
  void Append(int32_t value) { Items.push_back(value); }
  void Insert(int32_t position, int32_t value) { Items.insert(Items.begin() + position, value); }
  void Delete(int32_t position) { Items.erase(Items.begin() + position); }
  void Clear() { Items.clear(); }
  void CopyTo(TIntegerArray& dest) const { dest.Items = Items; }
  void Sort(bool ascending) {
    if (ascending) {
      std::sort(Items.begin(), Items.end());
    } else {
      std::sort(Items.begin(), Items.end(), [](int32_t a, int32_t b) { return a > b; });
    }
  }
  // Moves item itemNo: to a higher place it ends just before newItemNo, to
  // a lower place at newItemNo.
  void MoveTo(int32_t itemNo, int32_t newItemNo) {
    if (newItemNo > itemNo) {
      std::rotate(Items.begin() + itemNo, Items.begin() + itemNo + 1, Items.begin() + newItemNo);
    } else if (newItemNo < itemNo) {
      std::rotate(Items.begin() + newItemNo, Items.begin() + itemNo, Items.begin() + itemNo + 1);
    }
  }
};

// Values owned by the array, found by their integer key (ascending).
template <typename T>
class TSortedPtrArray {
 public:
  T* Find(int32_t key) const {
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    if (it == FKeys.end() || *it != key) return nullptr;
    return FValues[static_cast<size_t>(it - FKeys.begin())].get();
  }
  void Insert(int32_t key, std::unique_ptr<T> value) {
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    const auto at = it - FKeys.begin();
    FKeys.insert(it, key);
    FValues.insert(FValues.begin() + at, std::move(value));
  }
  void Delete(int32_t key) {
    if (FKeys.empty()) CFSRaise("TSortedPtrArray.Delete - no elements in array!");
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    if (it == FKeys.end() || *it != key)
      CFSRaise("TSortedPtrArray.Delete - element not found, key = " + std::to_string(key) +
               ", itemCount = " + std::to_string(ItemCount()) + "!");
    const auto at = it - FKeys.begin();
    FKeys.erase(it);
    FValues.erase(FValues.begin() + at);
  }
  void Clear() {
    FKeys.clear();
    FValues.clear();
  }
  int32_t GetNextKeyValue() { return ++FUniqueKeyValue; }
  int32_t ItemCount() const { return static_cast<int32_t>(FKeys.size()); }
  int32_t KeyAt(int32_t i) const { return FKeys[static_cast<size_t>(i)]; }

 private:
  std::vector<int32_t> FKeys;
  std::vector<std::unique_ptr<T>> FValues;
  int32_t FUniqueKeyValue = -1;
};

}  // namespace cfs
