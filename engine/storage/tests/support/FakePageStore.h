// A page store in memory for cache tests: it counts what reaches the store,
// remembers which numbers are allocated, and can be told to fail.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVEPages.h"

namespace dve::testing {

class FakePageStore final : public TDVEPageManager {
 public:
  explicit FakePageStore(uint16_t pageSize = 64, uint16_t headerSize = 0) {
    FPageSize = pageSize;
    FPageHeaderSize = headerSize;
    FPageDataSize = static_cast<uint16_t>(pageSize - headerSize);
  }
  ~FakePageStore() override { DestroyCache(); }

  const char16_t* ClassName() const override { return u"FakePageStore"; }

  int32_t DirectAddPage() override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++allocations;
    int32_t n = 0;
    while (FAllocated.count(n)) ++n;
    FAllocated.insert(n);
    return n;
  }
  void InitPage(TDVEPage& page) override { page.AllocPageBuffer(); }
  void InternalAddPage(TDVEPage& page) override {
    page.SetPageNo(DirectAddPage());
    InitPage(page);
  }
  void InternalRemovePage(int32_t pageNo) override {
    if (failRemovals.load()) throw EDVEException(99004, u"removal failed");
    std::lock_guard<std::mutex> lock(FMutex);
    if (!FAllocated.erase(pageNo)) throw EDVEException(99001, u"page %d is not allocated", {pageNo});
    ++removals;
  }
  void InternalReadPage(TDVEPage& page) override {
    ++reads;
    if (failReads.load()) throw EDVEException(99002, u"read failed");
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FBlocks.find(page.PageNo());
    if (it == FBlocks.end()) {
      std::memset(page.PageBuffer(), 0, static_cast<size_t>(page.PageSize()));
    } else {
      std::memcpy(page.PageBuffer(), it->second.data(), it->second.size());
    }
  }
  void InternalWritePage(TDVEPage& page) override {
    ++writes;
    if (failWrites.load()) throw EDVEException(99003, u"write failed");
    std::lock_guard<std::mutex> lock(FMutex);
    FBlocks[page.PageNo()].assign(page.PageBuffer(), page.PageBuffer() + page.PageSize());
  }

  // Marks numbers as allocated, as pages written before the test began.
  void Preallocate(int32_t count) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (int32_t i = 0; i < count; ++i) FAllocated.insert(i);
  }
  bool IsAllocated(int32_t pageNo) {
    std::lock_guard<std::mutex> lock(FMutex);
    return FAllocated.count(pageNo) != 0;
  }
  uint8_t StoredByte(int32_t pageNo, int32_t offset) {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FBlocks.find(pageNo);
    return it == FBlocks.end() ? 0 : it->second[static_cast<size_t>(offset)];
  }
  void StoreByte(int32_t pageNo, int32_t offset, uint8_t value) {
    std::lock_guard<std::mutex> lock(FMutex);
    auto& block = FBlocks[pageNo];
    block.resize(FPageSize);
    block[static_cast<size_t>(offset)] = value;
  }

  std::atomic<int> reads{0}, writes{0}, allocations{0}, removals{0};
  std::atomic<bool> failReads{false}, failWrites{false}, failRemovals{false};

 private:
  std::mutex FMutex;
  std::set<int32_t> FAllocated;
  std::map<int32_t, std::vector<uint8_t>> FBlocks;
};

}  // namespace dve::testing
