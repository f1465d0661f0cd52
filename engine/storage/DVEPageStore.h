// What a page and the page caches use of the store beneath them: the page
// geometry, which pages are the store's own, and the store's page traffic
// under the caches. The page manager (DVEPageManager.h) implements it, so
// that pages and caches depend on this much of the store and the page
// manager on them, never the other way round.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace dve {

class TDVEPage;
class TDVEPageArray;
class TDVESuspectMark;

// What GetPage does with a page: ReadPage reads it from the store when it is
// not cached; UpdatePage gives it to the session for changing; MakeCopy (with
// UpdatePage only) keeps a shared twin with the committed content.
struct TDVEPageUse {
  bool ReadPage = false;
  bool UpdatePage = false;
  bool MakeCopy = false;
};

class TDVEPageStore {
 public:
  virtual ~TDVEPageStore() = default;

  virtual uint16_t PageSize() const = 0;
  virtual uint16_t PageHeaderSize() const = 0;
  // System pages carry a page header even when their type is an index.
  virtual bool IsSystemPage(int32_t pageNo) = 0;

  // Gives a new page object its buffer.
  virtual void InitPage(TDVEPage& page) = 0;
  // The same for a page object that the store's read fills at once: what
  // the buffer holds before that read matters to nobody.
  virtual void InitPageToRead(TDVEPage& page) { InitPage(page); }
  // Allocates a page number.
  virtual int32_t DirectAddPage() = 0;
  virtual void DirectReadPage(TDVEPage* page) = 0;
  virtual void DirectWritePage(TDVEPage* page) = 0;
  // Allocates numPagesToAdd pages and appends their numbers to pages.
  virtual void InternalAddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder) = 0;
  // How many pages a cache that keeps adding pages in one change may take
  // from the store at once: 1 where each allocation costs little.
  virtual uint32_t MaxPageRun() const { return 1; }
  // Frees the last numPagesFromEnd pages listed (all when 0).
  virtual void InternalRemovePages(TDVEPageArray& pages, uint32_t numPagesFromEnd) = 0;
  // Where a secondary failure under the caches marks the store suspect.
  virtual TDVESuspectMark& Suspect() = 0;

  // Commits: every write between the outermost BeginCommit and its
  // EndCommit reaches the store all or nothing. Scopes nest on one thread;
  // an inner one joins the outer. AbortCommit of the outermost puts the
  // store back; cause is the error that ended the scope (may be null). A
  // store that keeps no journal only counts the scopes.
  virtual void BeginCommit() {}
  virtual void EndCommit() {}
  virtual void AbortCommit(std::exception_ptr /*cause*/) {}
  // Keeps what page pageNo holds before the commit writes it; the pages of
  // one cache commit are kept together before the first is written.
  virtual void JournalPage(int32_t /*pageNo*/) {}
};

// One commit for a scope: Commit() ends it; leaving the scope without it
// (an error on its way) aborts it, putting the store back.
class TDVECommitScope {
 public:
  explicit TDVECommitScope(TDVEPageStore* store) : FStore(store) {
    if (FStore) FStore->BeginCommit();
  }
  ~TDVECommitScope();
  TDVECommitScope(const TDVECommitScope&) = delete;
  TDVECommitScope& operator=(const TDVECommitScope&) = delete;

  void Commit() {
    TDVEPageStore* store = FStore;
    FStore = nullptr;
    if (store) store->EndCommit();
  }
  // Aborts now, inside a catch block: cause is the error being handled. A
  // restore that fails raises its own error.
  void Abort(std::exception_ptr cause = std::current_exception()) {
    TDVEPageStore* store = FStore;
    FStore = nullptr;
    if (store) store->AbortCommit(cause);
  }

 private:
  TDVEPageStore* FStore;
};

// The store's identity as messages show it (8 hexadecimal digits).
std::u16string DVEObjectIdentity(const void* object);

}  // namespace dve
