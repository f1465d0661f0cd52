// Pages a back end keeps held for a reader from one read to the next: the
// holder is the reader's (a navigation's info, a cursor's), what it holds
// is the back end's.
#pragma once

#include <memory>
#include <utility>

namespace dve {

// Pages a back end keeps held from one read of a navigation to the next,
// for a scan that asks for it (TDVENavigationInfo::KeepPages); they are
// given back when the info goes.
class TDVEKeptPages {
 public:
  // owner: the back end object that keeps them (not owned; only compared),
  // so that it knows its own kind without a cast that asks.
  explicit TDVEKeptPages(const void* owner) : LOwner(owner) {}
  virtual ~TDVEKeptPages() = default;
  TDVEKeptPages(const TDVEKeptPages&) = delete;
  TDVEKeptPages& operator=(const TDVEKeptPages&) = delete;
  const void* Owner() const { return LOwner; }

 private:
  const void* LOwner;
};

// The kept pages of one info: a copy of the info keeps none of them.
class TDVEKeptPagesSlot {
 public:
  TDVEKeptPagesSlot() = default;
  TDVEKeptPagesSlot(const TDVEKeptPagesSlot&) {}
  TDVEKeptPagesSlot& operator=(const TDVEKeptPagesSlot& other) {
    if (this != &other) FPages.reset();
    return *this;
  }
  TDVEKeptPagesSlot(TDVEKeptPagesSlot&&) noexcept = default;
  TDVEKeptPagesSlot& operator=(TDVEKeptPagesSlot&&) noexcept = default;
  TDVEKeptPages* get() const { return FPages.get(); }
  void reset(std::unique_ptr<TDVEKeptPages> pages = nullptr) { FPages = std::move(pages); }

 private:
  std::unique_ptr<TDVEKeptPages> FPages;
};

}  // namespace dve
