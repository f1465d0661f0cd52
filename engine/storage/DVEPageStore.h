// What a page and the page caches use of the store beneath them: the page
// geometry, which pages are the store's own, and the store's page traffic
// under the caches. The page manager (DVEPageManager.h) implements it, so
// that pages and caches depend on this much of the store and the page
// manager on them, never the other way round.
#pragma once

#include <cstdint>
#include <string>

namespace dve {

class TDVEPage;
class TDVEPageArray;
class TDVESuspectMark;

class TDVEPageStore {
 public:
  virtual ~TDVEPageStore() = default;

  virtual uint16_t PageSize() const = 0;
  virtual uint16_t PageHeaderSize() const = 0;
  // System pages carry a page header even when their type is an index.
  virtual bool IsSystemPage(int32_t pageNo) = 0;

  // Gives a new page object its buffer.
  virtual void InitPage(TDVEPage& page) = 0;
  // Allocates a page number.
  virtual int32_t DirectAddPage() = 0;
  virtual void DirectReadPage(TDVEPage* page) = 0;
  virtual void DirectWritePage(TDVEPage* page) = 0;
  // Allocates numPagesToAdd pages and appends their numbers to pages.
  virtual void InternalAddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder) = 0;
  // Frees the last numPagesFromEnd pages listed (all when 0).
  virtual void InternalRemovePages(TDVEPageArray& pages, uint32_t numPagesFromEnd) = 0;
  // Where a secondary failure under the caches marks the store suspect.
  virtual TDVESuspectMark& Suspect() = 0;
};

// The store's identity as messages show it (8 hexadecimal digits).
std::u16string DVEObjectIdentity(const void* object);

}  // namespace dve
