#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/FakePageStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Threads.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using platform::testing::TFaultInjectionFileSystem;
using testing::FakePageStore;

constexpr TDVEDBStateType kData = dbstData;

// Commits one byte into page pageNo through session 1.
void CommitByte(FakePageStore& store, int32_t pageNo, uint8_t value, uint32_t state) {
  TDVEPage* p = store.GetPage(1, pageNo, kData, state, {.ReadPage = true, .UpdatePage = true});
  p->PageBuffer()[0] = value;
  store.PutPage(p);
  store.ApplyChanges(state, dbstNone, 0);
}

TEST(Cache, OneModifyingSessionAtATime) {
  FakePageStore store;
  store.Preallocate(4);
  TDVEPage* p = store.GetPage(1, 0, kData, 0, {.ReadPage = true, .UpdatePage = true});
  EXPECT_EQ(store.Cache().ActiveSessionID(), 1);
  const std::string text =
      "Error in TDVECache - data modification already started. SessionID = 2, FActiveSessionID = 1, StateType = 3, "
      "State = 7, ClassName = TDVEDatabaseCache, Self = " +
      platform::Utf16ToUtf8(DVEObjectIdentity(&store.Cache())) + " - Native error: 11828";
  EXPECT_DVE_ERROR(store.GetPage(2, 1, kData, 7, {.ReadPage = true, .UpdatePage = true}), 11828, text);
  EXPECT_DVE_ERROR(store.Cache().AddPage(2, kData, 7, false), 11828);
  EXPECT_DVE_ERROR(store.Cache().RemovePage(2, 1, kData, 7), 11828);
  // Reading stays open to every session.
  TDVEPage* r = store.GetPage(2, 1, kData, 0, {.ReadPage = true});
  store.PutPage(r);
  store.PutPage(p);
  store.ApplyChanges(1, dbstNone, 0);
  EXPECT_FALSE(store.Cache().IsModifying());
  TDVEPage* q = store.GetPage(2, 1, kData, 1, {.ReadPage = true, .UpdatePage = true});
  store.PutPage(q);
  store.CancelChanges();

  EXPECT_DVE_ERROR(store.GetPage(1, 0, kData, 0, {.ReadPage = true, .MakeCopy = true}), 11801,
                   "Error in TDVECache.GetPage - invalid parameters. PageNo = 0, SessionID = 1 - Native error: 11801");
  EXPECT_DVE_ERROR(store.GetPage(-1, 0, kData, 0, {.ReadPage = true}), 11801);
}

TEST(Cache, CommitWritesAndPublishesRollbackDrops) {
  FakePageStore store;
  store.Preallocate(3);
  CommitByte(store, 1, 0x11, 5);
  EXPECT_EQ(store.StoredByte(1, 0), 0x11);
  TDVEPage* shared = store.Cache().FindSharedPage(1);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->State(), 5u);
  EXPECT_FALSE(shared->Updated());

  // A rollback throws the private content away.
  TDVEPage* p = store.GetPage(1, 1, kData, 5, {.ReadPage = true, .UpdatePage = true});
  p->PageBuffer()[0] = 0x22;
  store.PutPage(p);
  store.CancelChanges();
  EXPECT_EQ(store.StoredByte(1, 0), 0x11);
  TDVEPage* r = store.GetPage(2, 1, kData, 5, {.ReadPage = true});
  EXPECT_EQ(r->PageBuffer()[0], 0x11);
  store.PutPage(r);

  // With a copy, readers keep seeing the committed content until the commit.
  TDVEPage* w = store.GetPage(1, 1, kData, 5, {.ReadPage = true, .UpdatePage = true, .MakeCopy = true});
  w->PageBuffer()[0] = 0x33;
  TDVEPage* other = store.GetPage(2, 1, kData, 5, {.ReadPage = true});
  EXPECT_NE(other, w);
  EXPECT_EQ(other->PageBuffer()[0], 0x11);
  store.PutPage(w);
  store.ApplyChanges(6, dbstNone, 0);
  // The reader's page left the cache but lives until it is given back.
  EXPECT_EQ(other->PageBuffer()[0], 0x11);
  store.PutPage(other);
  TDVEPage* now = store.GetPage(2, 1, kData, 6, {.ReadPage = true});
  EXPECT_EQ(now->PageBuffer()[0], 0x33);
  store.PutPage(now);
}

// Three data pages of a disk store, committed.
std::vector<int32_t> AddThreePages(TDVEDiskPageManager& store) {
  TDVETableCache table(&store, &store.Cache());
  table.SetTableID(1);
  std::vector<int32_t> pages;
  for (int i = 0; i < 3; ++i) {
    TDVEPage* p = table.AddPage(1, kData, 0, false);
    pages.push_back(p->PageNo());
    table.PutPage(p);
  }
  table.ApplyChanges(1, dbstNone, 0);
  return pages;
}

TEST(Cache, AFailedWriteLeavesTheModificationOpenAndNothingPublished) {
  FakePageStore fake;
  fake.Preallocate(3);
  testing::TempFolder dir;
  TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  std::unique_ptr<TDVEDiskPageManager> disk = testing::CreateDiskStore(dir.File("cache.adb"));
  const std::vector<int32_t> diskPages = AddThreePages(*disk);
  // The fake fails inside the store, the disk store at its file.
  struct Store {
    const char* name;
    TDVEPageManager& store;
    int32_t first, third;
    std::function<void(bool)> failWrites;
    int32_t code;
  };
  const Store stores[] = {
      {"fake store", fake, 0, 2, [&](bool on) { fake.failWrites = on; }, 99003},
      {"disk store", *disk, diskPages[0], diskPages[2], [&](bool on) { on ? fs.FailWrite(1, true) : fs.ClearFaults(); },
       10469},
  };
  for (const Store& s : stores) {
    // Through PageData: the disk store keeps its page header in front.
    TDVEPageManager& store = s.store;
    TDVEPage* first = store.GetPage(1, s.first, kData, 1, {.ReadPage = true, .UpdatePage = true});
    first->PageData()[0] = 1;
    store.PutPage(first);
    store.ApplyChanges(1, dbstNone, 0);
    TDVEPage* a = store.GetPage(1, s.first, kData, 1, {.ReadPage = true, .UpdatePage = true});
    TDVEPage* b = store.GetPage(1, s.third, kData, 1, {.ReadPage = true, .UpdatePage = true});
    a->PageData()[0] = 9;
    store.PutPage(a);
    store.PutPage(b);
    s.failWrites(true);
    EXPECT_DVE_ERROR(store.ApplyChanges(2, dbstNone, 0), s.code);
    s.failWrites(false);
    EXPECT_TRUE(store.Cache().IsModifying()) << s.name;
    EXPECT_EQ(store.Cache().FindSharedPage(s.third), nullptr) << s.name;
    store.CancelChanges();
    TDVEPage* r = store.GetPage(2, s.first, kData, 1, {.ReadPage = true});
    EXPECT_EQ(r->PageData()[0], 1) << s.name;
    store.PutPage(r);
  }
}

// Freeing pages in the store is the last step of a commit (removed pages) and
// of a rollback (added pages): it cannot stop the operation, but a store that
// fails it is marked suspect with its first failure instead of staying quiet.
TEST(Cache, AStoreThatCannotFreePagesIsMarkedSuspect) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    FakePageStore store;
    store.Preallocate(2);
    int32_t pageNo = 1;
    if (commit) {
      store.Cache().RemovePage(1, pageNo, kData, 1);
    } else {
      pageNo = store.Cache().AddPage(1, kData, 1, true)->PageNo();
    }
    store.failRemovals = true;
    if (commit) {
      store.ApplyChanges(2, dbstNone, 0);
    } else {
      store.CancelChanges();
    }
    EXPECT_FALSE(store.Cache().IsModifying());
    EXPECT_TRUE(store.IsAllocated(pageNo));
    EXPECT_TRUE(store.Suspect().IsSuspect());
    EXPECT_EQ(store.Suspect().FirstErrorCode(), 99004);
    EXPECT_EQ(store.Suspect().FirstErrorMessage(), u"removal failed - Native error: 99004");
  }
}

TEST(Cache, PagesRemovedWhileInUseGoWithTheirLastUser) {
  FakePageStore store;
  store.Preallocate(2);
  TDVEPage* p = store.GetPage(1, 1, kData, 0, {.ReadPage = true, .UpdatePage = true});
  TDVEPage* again = store.GetPage(1, 1, kData, 0, {.ReadPage = true, .UpdatePage = true});
  EXPECT_EQ(p, again);
  store.Cache().RemovePage(1, 1, kData, 0);
  EXPECT_TRUE(p->Deleted());
  EXPECT_DVE_ERROR(store.Cache().RemovePage(1, 1, kData, 0), 11807,
                   "Error - page already exists. PageNo = 1, index = 0 - Native error: 11807");
  store.PutPage(again);
  EXPECT_EQ(store.Cache().UpdatedPageCount(), 1);
  p->PageBuffer()[0] = 1;  // still alive
  store.PutPage(p);
  EXPECT_EQ(store.Cache().UpdatedPageCount(), 0);
  store.ApplyChanges(1, dbstNone, 0);
  EXPECT_FALSE(store.IsAllocated(1));

  // Removed, still held across the commit: detached, freed by PutPage.
  TDVEPage* q = store.GetPage(1, 0, kData, 1, {.ReadPage = true, .UpdatePage = true});
  store.Cache().RemovePage(1, 0, kData, 1);
  store.ApplyChanges(2, dbstNone, 0);
  q->PageBuffer()[0] = 2;
  store.PutPage(q);
  EXPECT_FALSE(store.IsAllocated(0));
}

TEST(Cache, PagesHeldForAStatementAreTheSessionsOwnOnlyUntilACommitARollbackOrTheirRemoval) {
  // Session 1 holds pages 0 to 2 for a statement and has written 0x22 into
  // each; then one event ends what it owns. Afterwards every page behaves
  // as without holding: what was committed or rolled back is what the next
  // take sees, and no use is left behind.
  struct Way {
    const char* name;
    std::function<void(FakePageStore&)> end;
    uint8_t seen;  // what page 1 holds for the session afterwards
  };
  const Way ways[] = {
      {"commit", [](FakePageStore& store) { store.ApplyChanges(6, dbstNone, 0); }, 0x22},
      {"rollback", [](FakePageStore& store) { store.CancelChanges(); }, 0x11},
      {"removal and commit",
       [](FakePageStore& store) {
         store.Cache().RemovePage(1, 1, kData, 5);
         // The number is free for the modification at once, as unheld.
         TDVEPage* p = store.Cache().AddPage(1, kData, 5, false);
         EXPECT_EQ(p->PageNo(), 1);
         store.PutPage(p);
         store.Cache().RemovePage(1, 1, kData, 5);
         store.ApplyChanges(6, dbstNone, 0);
       },
       0x00},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    FakePageStore store;
    store.Preallocate(3);
    for (int32_t pageNo = 0; pageNo < 3; ++pageNo) CommitByte(store, pageNo, 0x11, 5);
    TDVECache& cache = store.Cache();
    cache.BeginHoldingChangedPages(1);
    TDVEPage* pages[3];
    for (int32_t pageNo = 0; pageNo < 3; ++pageNo) {
      pages[pageNo] = cache.GetPage(1, pageNo, kData, 5, {.ReadPage = true, .UpdatePage = true});
      pages[pageNo]->PageBuffer()[0] = 0x22;
      cache.PutPage(pages[pageNo]);
    }
    // Taken again from the held pages: the same objects, and a change is
    // still counted, as the navigation notes need.
    const uint64_t changes = cache.ChangeCount();
    TDVEPage* again = cache.GetPage(1, 1, kData, 5, {.ReadPage = true, .UpdatePage = true});
    EXPECT_EQ(again, pages[1]);
    EXPECT_GT(cache.ChangeCount(), changes);
    cache.PutPage(again);
    TDVEPage* read = cache.GetPage(1, 1, kData, 5, {.ReadPage = true});
    EXPECT_EQ(read, pages[1]);
    EXPECT_EQ(read->PageBuffer()[0], 0x22);
    cache.PutPage(read);

    way.end(store);
    EXPECT_FALSE(cache.IsModifying());
    if (way.seen != 0x00) {
      // Taken for change again the pages are listed anew and their changes
      // written by the next commit.
      for (int32_t pageNo : {1, 0}) {
        TDVEPage* p = cache.GetPage(1, pageNo, kData, 6, {.ReadPage = true, .UpdatePage = true});
        EXPECT_EQ(p->PageBuffer()[0], way.seen);
        p->PageBuffer()[0] = 0x33;
        cache.PutPage(p);
      }
      EXPECT_EQ(cache.UpdatedPageCount(), 2);
      store.ApplyChanges(7, dbstNone, 0);
      EXPECT_EQ(store.StoredByte(1, 0), 0x33);
      EXPECT_EQ(store.StoredByte(0, 0), 0x33);
    } else {
      EXPECT_FALSE(store.IsAllocated(1));
      // The number comes back as a new private page, the only one listed.
      TDVEPage* p = cache.AddPage(1, kData, 6, false);
      EXPECT_EQ(p->PageNo(), 1);
      EXPECT_EQ(cache.UpdatedPageCount(), 1);
      EXPECT_EQ(cache.GetPage(1, 1, kData, 6, {.ReadPage = true}), p);
      cache.PutPage(p);
      cache.PutPage(p);
      store.CancelChanges();
    }
    cache.EndHoldingChangedPages();
    for (int32_t pageNo : {0, 2}) {
      const TDVEPage* shared = cache.FindSharedPage(pageNo);
      if (shared != nullptr) {
        EXPECT_EQ(shared->UseCount(), 0) << pageNo;
      }
    }
    EXPECT_EQ(store.StoredByte(2, 0), way.seen == 0x11 ? 0x11 : 0x22);
  }
}

TEST(Cache, PagesHeldByOneThreadAreLookedUpAsEverByAnother) {
  FakePageStore store;
  store.Preallocate(2);
  TDVECache& cache = store.Cache();
  cache.BeginHoldingChangedPages(1);
  TDVEPage* p = cache.GetPage(1, 0, kData, 0, {.ReadPage = true, .UpdatePage = true});
  p->PageBuffer()[0] = 0x44;
  cache.PutPage(p);
  // The session's other thread finds the same private page by the lists,
  // and its give-back counts down as any other.
  std::thread([&] {
    TDVEPage* q = cache.GetPage(1, 0, kData, 0, {.ReadPage = true});
    EXPECT_EQ(q, p);
    EXPECT_EQ(q->UseCount(), 2);
    cache.PutPage(q);
  }).join();
  EXPECT_EQ(p->UseCount(), 1);  // the cache's own use
  cache.EndHoldingChangedPages();
  EXPECT_EQ(p->UseCount(), 0);
  // Ended, nothing is held: a rollback frees the page at once.
  store.CancelChanges();
  EXPECT_EQ(cache.UpdatedPageCount(), 0);
}

TEST(Cache, AHeldPageThatLeftTheSharedListCanStillBeTakenForUpdate) {
  // A page a session reads may leave the shared list while it is held: it
  // goes stale at another session's commit, or every shared page is let go.
  // Taken for update it belongs to the modification from then on.
  const std::function<void(FakePageStore&)> ways[] = {
      [](FakePageStore& store) {
        TDVEPage* other = store.GetPage(1, 1, kData, 3, {.ReadPage = true, .UpdatePage = true});
        store.PutPage(other);
        store.ApplyChanges(5, dbstNone, 0);  // stamp 0 is neither 3 nor 5
      },
      [](FakePageStore& store) { store.Cache().ClearAllSharedPages(); },
  };
  for (const auto& leave : ways) {
    FakePageStore store;
    store.Preallocate(2);
    TDVEPage* p = store.GetPage(2, 0, kData, 0, {.ReadPage = true});
    leave(store);
    EXPECT_NE(store.Cache().FindSharedPage(0), p);
    store.UpdatePage(2, p, kData, 5, false);
    p->PageBuffer()[0] = 0x42;
    store.PutPage(p);
    EXPECT_EQ(store.Cache().UpdatedPageCount(), 1);
    store.ApplyChanges(6, dbstNone, 0);
    EXPECT_EQ(store.StoredByte(0, 0), 0x42);
    EXPECT_EQ(store.Cache().FindSharedPage(0), p);
  }
}

TEST(Cache, RemovedNumbersAreReusedWithoutTheStore) {
  FakePageStore store;
  store.Preallocate(5);
  // An existing page removed and added again: a commit writes it.
  store.Cache().RemovePage(1, 3, kData, 0);
  TDVEPage* p = store.Cache().AddPage(1, kData, 0, false);
  EXPECT_EQ(p->PageNo(), 3);
  EXPECT_EQ(store.allocations.load(), 0);
  p->PageBuffer()[0] = 0x5A;
  store.PutPage(p);
  store.ApplyChanges(1, dbstNone, 0);
  EXPECT_EQ(store.StoredByte(3, 0), 0x5A);
  EXPECT_TRUE(store.IsAllocated(3));

  // A rollback just drops it, leaving the store as it was.
  store.Cache().RemovePage(1, 3, kData, 1);
  TDVEPage* again = store.Cache().AddPage(1, kData, 1, true);
  EXPECT_EQ(again->PageNo(), 3);
  store.CancelChanges();
  EXPECT_TRUE(store.IsAllocated(3));
  EXPECT_EQ(store.removals.load(), 0);

  // A page added, removed and added again in one modification that is
  // rolled back goes back to the store.
  TDVEPage* fresh = store.Cache().AddPage(1, kData, 1, false);
  const int32_t n = fresh->PageNo();
  EXPECT_EQ(n, 5);
  store.PutPage(fresh);
  store.Cache().RemovePage(1, n, kData, 1);
  TDVEPageArray pages;
  store.Cache().AddPages(pages, 3, false, 1, kData, 1, true);
  EXPECT_EQ(pages.Items(0), n);
  EXPECT_EQ(pages.ItemCount(), 3);
  store.CancelChanges();
  for (int32_t i = 0; i < pages.ItemCount(); ++i) EXPECT_FALSE(store.IsAllocated(pages.Items(i))) << pages.Items(i);

  TDVEPageArray consecutive;
  store.Cache().RemovePage(1, 4, kData, 1);
  store.Cache().AddPages(consecutive, 2, true, 1, kData, 1, true);
  EXPECT_EQ(consecutive.Find(4), -1);  // consecutive pages never reuse
  TDVEPageArray withRemoved;
  withRemoved.Insert(consecutive.Items(0), false);
  withRemoved.Insert(4, false);
  EXPECT_DVE_ERROR(store.Cache().RemovePages(withRemoved, 1, kData, 1, 0), 11846,
                   "Error - page already exists. PageNo = 4, index = 0 - Native error: 11846");
  EXPECT_EQ(store.Cache().DeletedPageCount(), 1);  // checked before anything changed
  store.CancelChanges();
}

TEST(Cache, CommitKeepsCurrentSharedPagesAndDropsStaleOnes) {
  FakePageStore store;
  store.Preallocate(4);
  // Shared pages stamped 10 (the state the modification starts from) and 3.
  TDVEPage* a = store.GetPage(2, 0, kData, 10, {.ReadPage = true});
  TDVEPage* b = store.GetPage(2, 1, kData, 3, {.ReadPage = true});
  store.PutPage(a);
  TDVEPage* w = store.GetPage(1, 2, kData, 10, {.ReadPage = true, .UpdatePage = true});
  store.PutPage(w);
  store.ApplyChanges(11, dbstNone, 0);
  ASSERT_NE(store.Cache().FindSharedPage(0), nullptr);
  EXPECT_EQ(store.Cache().FindSharedPage(0)->State(), 11u);
  EXPECT_EQ(store.Cache().FindSharedPage(1), nullptr);
  EXPECT_EQ(store.Cache().FindSharedPage(2)->State(), 11u);
  // The stale page was held: it survives until it is given back.
  b->PageBuffer()[1] = 7;
  EXPECT_EQ(b->UseCount(), 1);
  store.PutPage(b);

  // Pages of the second state type are stamped with the second state.
  TDVEPage* meta = store.GetPage(1, 3, dbstTableMetaData, 20, {.ReadPage = true, .UpdatePage = true});
  store.PutPage(meta);
  store.PutPage(store.GetPage(1, 2, kData, 11, {.ReadPage = true, .UpdatePage = true}));
  store.ApplyChanges(12, dbstTableMetaData, 21);
  EXPECT_EQ(store.Cache().FindSharedPage(3)->State(), 21u);
  EXPECT_EQ(store.Cache().FindSharedPage(0)->State(), 12u);
}

// A commit keeps a listed page whose stamp is the state the modification
// began from or the new one, restamping it, and drops the others; pages
// read and changed at the cache's own states and at others, commits of data
// and table metadata apart and alike, removals, rollbacks, clearings, the
// table closed and opened again (its pages handed to the database cache and
// back) and pages held while they leave the list, against a model of that
// rule: after each step every number is listed exactly when the model keeps
// it, with the model's stamp, and a held page that left the list keeps the
// stamp it had.
TEST(Cache, CommitsKeepAndRestampExactlyThePagesTheRuleKeeps) {
  constexpr int32_t kPages = 10;
  constexpr int32_t kFirstMetaData = 7;
  const auto typeOf = [](int32_t n) { return n >= kFirstMetaData ? dbstTableMetaData : kData; };
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    FakePageStore store;
    store.Preallocate(kPages);
    auto table = std::make_unique<TDVETableCache>(&store, &store.Cache());
    table->SetTableID(7);
    table->ImportPagesFromParent();

    std::map<int32_t, uint32_t> listed;  // the model: stamp of each listed number
    std::set<int32_t> changed, removed;
    uint32_t remembered[2] = {0, 0};  // what modifications began from: data, metadata
    uint32_t current[2] = {10, 500};  // the table's states
    uint32_t foreign = 900;
    struct Held {
      int32_t pageNo;
      TDVEPage* page;
      uint32_t kept;  // its stamp when it was last listed or changed
    };
    std::vector<Held> held;
    const auto stateFor = [&](int32_t n) {
      const int kind = typeOf(n) == dbstTableMetaData ? 1 : 0;
      const uint32_t roll = below(10);
      return roll < 7 ? current[kind] : roll < 8 ? current[kind] - 1 : ++foreign;
    };
    const auto check = [&](const char* step) {
      SCOPED_TRACE(step);
      for (int32_t n = 0; n < kPages; ++n) {
        TDVEPage* page = table->FindSharedPage(n);
        const auto it = listed.find(n);
        ASSERT_EQ(page != nullptr, it != listed.end()) << "page " << n;
        if (page) {
          EXPECT_EQ(page->State(), it->second) << "page " << n;
        }
      }
      for (Held& h : held) {
        if (table->FindSharedPage(h.pageNo) == h.page) {
          h.kept = h.page->State();
        } else if (!changed.count(h.pageNo)) {
          EXPECT_EQ(h.page->State(), h.kept) << "held page " << h.pageNo;
        }
      }
    };
    const auto beforeLeaving = [&] {
      for (Held& h : held)
        if (table->FindSharedPage(h.pageNo) == h.page || changed.count(h.pageNo)) h.kept = h.page->State();
    };

    for (int step = 0; step < 400; ++step) {
      const int32_t n = static_cast<int32_t>(below(kPages));
      const uint32_t kind = below(100);
      if (kind < 30) {
        const uint32_t state = stateFor(n);
        TDVEPage* page = table->GetPage(2, n, typeOf(n), state, {.ReadPage = true});
        if (!listed.count(n)) listed[n] = state;
        if (below(6) == 0 && held.size() < 3) {
          held.push_back({n, page, state});
        } else {
          table->PutPage(page);
        }
        check("read");
      } else if (kind < 55) {
        if (removed.count(n)) continue;
        const bool copy = below(3) == 0;
        const uint32_t state = below(7) == 0 ? ++foreign : current[typeOf(n) == dbstTableMetaData ? 1 : 0];
        TDVEPage* page =
            table->GetPage(1, n, typeOf(n), state, {.ReadPage = true, .UpdatePage = true, .MakeCopy = copy});
        remembered[typeOf(n) == dbstTableMetaData ? 1 : 0] = state;
        if (!changed.count(n)) {
          if (copy && !listed.count(n)) listed[n] = state;
          if (!copy) listed.erase(n);
          changed.insert(n);
        }
        page->PageBuffer()[0] = static_cast<uint8_t>(step);
        table->PutPage(page);
        check("change");
      } else if (kind < 60) {
        if (removed.count(n) || !changed.empty() || !removed.empty()) continue;
        const uint32_t state = current[typeOf(n) == dbstTableMetaData ? 1 : 0];
        table->RemovePage(1, n, typeOf(n), state);
        remembered[typeOf(n) == dbstTableMetaData ? 1 : 0] = state;
        removed.insert(n);
        check("removal");
      } else if (kind < 80) {
        if (changed.empty() && removed.empty()) continue;
        const bool apart = below(2) == 0;
        const uint32_t state1 = below(8) == 0 ? ++foreign : current[0] + 1;
        const uint32_t state2 = apart ? current[1] + 1 : 0;
        beforeLeaving();
        table->ApplyChanges(state1, apart ? dbstTableMetaData : dbstNone, state2);
        for (auto it = listed.begin(); it != listed.end();) {
          const bool metaData = apart && typeOf(it->first) == dbstTableMetaData;
          const uint32_t candidate = metaData ? state2 : state1;
          const uint32_t from = metaData ? remembered[1] : remembered[0];
          if (changed.count(it->first) || it->second == candidate || it->second == from) {
            it->second = candidate;
            ++it;
          } else {
            it = listed.erase(it);
          }
        }
        for (int32_t c : changed) listed[c] = apart && typeOf(c) == dbstTableMetaData ? state2 : state1;
        for (int32_t r : removed) listed.erase(r);
        changed.clear();
        removed.clear();
        store.Preallocate(kPages);
        current[0] = state1;
        if (apart) current[1] = state2;
        check("commit");
      } else if (kind < 88) {
        if (changed.empty() && removed.empty()) continue;
        beforeLeaving();
        table->CancelChanges();
        changed.clear();
        removed.clear();
        check("rollback");
      } else if (kind < 91) {
        beforeLeaving();
        table->ClearAllSharedPages();
        listed.clear();
        check("clearing");
      } else if (kind < 96) {
        if (!changed.empty() || !removed.empty()) continue;
        // Nothing holds a page of a table that closes.
        for (const Held& h : held) table->PutPage(h.page);
        held.clear();
        table.reset();
        table = std::make_unique<TDVETableCache>(&store, &store.Cache());
        table->SetTableID(7);
        table->ImportPagesFromParent();
        remembered[0] = remembered[1] = 0;  // a new cache's
        check("reopening");
      } else if (!held.empty()) {
        const size_t i = below(static_cast<uint32_t>(held.size()));
        table->PutPage(held[i].page);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (HasFatalFailure()) break;
    }
    for (const Held& h : held) table->PutPage(h.page);
    held.clear();
    table->CancelChanges();
  }
}

// A commit puts its pages back among the shared ones one by one or, when
// there are many, in one merge: either way every page is found again with
// its new content and stamp, and the pages it did not touch stay.
TEST(Cache, ACommitOfFewOrManyPagesPublishesEachAmongTheSharedOnes) {
  constexpr int32_t kPages = 80;
  FakePageStore store;
  store.Preallocate(kPages);
  for (int32_t n = 1; n < kPages; n += 2) store.PutPage(store.GetPage(2, n, kData, 10, {.ReadPage = true}));
  struct Commit {
    std::vector<int32_t> pages;
    uint32_t state;
  };
  std::vector<int32_t> many;
  for (int32_t n = 0; n < kPages; n += 3) many.push_back(n);  // even and odd, shared and not
  const Commit commits[] = {{{4, 40, 78}, 10}, {many, 11}, {{79, 0}, 12}};
  std::vector<int> written(kPages, -1);
  uint32_t state = 10;
  for (const Commit& c : commits) {
    for (int32_t n : c.pages) {
      TDVEPage* p = store.GetPage(1, n, kData, state, {.ReadPage = true, .UpdatePage = true});
      p->PageBuffer()[0] = static_cast<uint8_t>(n + c.state);
      written[static_cast<size_t>(n)] = n + static_cast<int>(c.state);
      store.PutPage(p);
    }
    state = c.state + 1;
    store.ApplyChanges(state, dbstNone, 0);
    for (int32_t n = 0; n < kPages; ++n) {
      SCOPED_TRACE(n);
      TDVEPage* shared = store.Cache().FindSharedPage(n);
      const bool expected = n % 2 == 1 || written[static_cast<size_t>(n)] >= 0;
      ASSERT_EQ(shared != nullptr, expected);
      if (!shared) continue;
      EXPECT_EQ(shared->State(), state);
      EXPECT_FALSE(shared->Updated());
      if (written[static_cast<size_t>(n)] >= 0) {
        EXPECT_EQ(shared->PageBuffer()[0], static_cast<uint8_t>(written[static_cast<size_t>(n)]));
        EXPECT_EQ(store.StoredByte(n, 0), static_cast<uint8_t>(written[static_cast<size_t>(n)]));
      }
    }
  }
  const auto evenWritten =
      std::count_if(written.begin(), written.end(), [n = 0](int w) mutable { return n++ % 2 == 0 && w >= 0; });
  EXPECT_EQ(store.Cache().SharedPageCount(), kPages / 2 + evenWritten);
}

// A shared page taken for change without a copy leaves its number to other
// sessions as not cached: they read the committed content from the store,
// and it is listed again; the commit then lists the changed page, a
// rollback or a removal leaves no number without a page behind.
TEST(Cache, APageTakenForChangeIsNotCachedForOthersUntilTheEnd) {
  enum class End { Commit, Rollback, Removal };
  struct Case {
    const char* name;
    bool throughUpdatePage;  // a page held for reading turned into a changed one
    bool clearMeanwhile;     // a clearing pass while the page is being changed
    bool readMeanwhile;      // another session reads the page meanwhile
    End end;
  };
  const Case cases[] = {
      {"get for change, commit", false, false, false, End::Commit},
      {"get for change, read meanwhile, commit", false, false, true, End::Commit},
      {"update a read page, read meanwhile, commit", true, false, true, End::Commit},
      {"get for change, cleared meanwhile, commit", false, true, false, End::Commit},
      {"get for change, read meanwhile, rollback", false, false, true, End::Rollback},
      {"update a read page, rollback", true, false, false, End::Rollback},
      {"get for change, read meanwhile, removed", false, false, true, End::Removal},
      {"update a read page, removed", true, false, false, End::Removal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePageStore store;
    store.Preallocate(4);
    store.StoreByte(1, 0, 0x11);
    for (int32_t n = 0; n < 3; ++n) store.PutPage(store.GetPage(2, n, kData, 10, {.ReadPage = true}));
    ASSERT_EQ(store.Cache().SharedPageCount(), 3);

    TDVEPage* w = nullptr;
    if (c.throughUpdatePage) {
      w = store.GetPage(1, 1, kData, 10, {.ReadPage = true});
      store.Cache().UpdatePage(1, w, kData, 10, false);
    } else {
      w = store.GetPage(1, 1, kData, 10, {.ReadPage = true, .UpdatePage = true});
    }
    w->PageBuffer()[0] = 0x22;
    EXPECT_EQ(store.Cache().FindSharedPage(1), nullptr);
    EXPECT_EQ(store.Cache().SharedPageCount(), 2);
    if (c.clearMeanwhile) {
      // Only what is idle for an hour goes: the number without a page does.
      store.Cache().ClearSharedPagesIdleFor(DVEGetTickCount(), DVESharedPageMaxIdleTime);
      EXPECT_EQ(store.Cache().SharedPageCount(), 2);
    }
    if (c.readMeanwhile) {
      TDVEPage* r = store.GetPage(2, 1, kData, 10, {.ReadPage = true});
      EXPECT_NE(r, w);
      EXPECT_EQ(r->PageBuffer()[0], 0x11);
      EXPECT_EQ(store.Cache().FindSharedPage(1), r);
      EXPECT_EQ(store.Cache().SharedPageCount(), 3);
      store.PutPage(r);
    }
    if (c.end == End::Removal) store.Cache().RemovePage(1, 1, kData, 10);
    store.PutPage(w);
    if (c.end == End::Rollback) {
      store.CancelChanges();
    } else {
      store.ApplyChanges(11, dbstNone, 0);
    }

    // What every session finds now, and that the page can be cached again.
    const uint32_t state = c.end == End::Rollback ? 10 : 11;
    switch (c.end) {
      case End::Commit:
        ASSERT_NE(store.Cache().FindSharedPage(1), nullptr);
        EXPECT_EQ(store.Cache().FindSharedPage(1)->State(), 11u);
        EXPECT_EQ(store.Cache().SharedPageCount(), 3);
        break;
      case End::Rollback:
        EXPECT_EQ(store.Cache().SharedPageCount(), c.readMeanwhile ? 3 : 2);
        break;
      case End::Removal:
        EXPECT_EQ(store.Cache().FindSharedPage(1), nullptr);
        EXPECT_EQ(store.Cache().SharedPageCount(), 2);
        EXPECT_FALSE(store.IsAllocated(1));
        break;
    }
    for (int32_t n = 0; n < 3; ++n) {
      if (c.end == End::Removal && n == 1) continue;
      SCOPED_TRACE(n);
      TDVEPage* r = store.GetPage(2, n, kData, state, {.ReadPage = true});
      EXPECT_FALSE(r->Updated());
      if (n == 1) {
        EXPECT_EQ(r->PageBuffer()[0], c.end == End::Commit ? 0x22 : 0x11);
      }
      EXPECT_EQ(store.Cache().FindSharedPage(n), r);
      store.PutPage(r);
    }
    // A new change of the page after the end: taken and published again.
    if (c.end != End::Removal) {
      CommitByte(store, 1, 0x33, state);
      TDVEPage* r = store.GetPage(2, 1, kData, state, {.ReadPage = true});
      EXPECT_EQ(r->PageBuffer()[0], 0x33);
      store.PutPage(r);
      EXPECT_EQ(store.Cache().SharedPageCount(), 3);
    }
  }
}

TEST(Cache, ASharedPageIsReadAgainWhenItsStampDiffers) {
  FakePageStore store;
  store.Preallocate(2);
  store.StoreByte(0, 0, 1);
  TDVEPage* p = store.GetPage(2, 0, kData, 1, {.ReadPage = true});
  store.PutPage(p);
  store.StoreByte(0, 0, 2);
  const int readsBefore = store.reads.load();
  p = store.GetPage(2, 0, kData, 1, {.ReadPage = true});
  EXPECT_EQ(store.reads.load(), readsBefore);
  EXPECT_EQ(p->PageBuffer()[0], 1);
  store.PutPage(p);
  p = store.GetPage(2, 0, kData, 2, {.ReadPage = true});
  EXPECT_EQ(p->PageBuffer()[0], 2);
  store.PutPage(p);

  // A failed re-read takes the page out of the cache.
  TDVEPage* held = store.GetPage(3, 0, kData, 2, {});
  store.failReads = true;
  EXPECT_DVE_ERROR(store.GetPage(2, 0, kData, 9, {.ReadPage = true}), 99002);
  store.failReads = false;
  EXPECT_EQ(store.Cache().FindSharedPage(0), nullptr);
  held->PageBuffer()[0] = 3;  // the other holder's object is still alive
  store.PutPage(held);
}

TEST(Cache, OnlyAReadIntoAPageObjectSomeoneMayHoldCountsAsAChange) {
  // Session 2 keeps page 0 held, as a navigation keeps its row page, with
  // the count it saw; session 3 then reads. The count must move exactly
  // when the content behind a held object may differ from what its holder
  // read: a cold read of another page into a new object leaves it.
  struct Read {
    const char* name;
    int32_t pageNo;
    uint32_t state;
    bool counted;
    uint8_t seen;  // what session 3 reads
  };
  const Read reads[] = {
      {"another page, not cached", 1, 1, false, 0x21},
      {"the held page, same stamp", 0, 1, false, 0x11},
      {"another page, cached", 1, 1, false, 0x21},
      {"the held page read again for another stamp", 0, 2, true, 0x12},
  };
  FakePageStore store;
  store.Preallocate(2);
  store.StoreByte(0, 0, 0x11);
  store.StoreByte(1, 0, 0x21);
  TDVEPage* held = store.GetPage(2, 0, kData, 1, {.ReadPage = true});
  ASSERT_EQ(held->PageBuffer()[0], 0x11);
  store.StoreByte(0, 0, 0x12);
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    const uint64_t changes = store.Cache().ChangeCount();
    TDVEPage* p = store.GetPage(3, read.pageNo, kData, read.state, {.ReadPage = true});
    EXPECT_EQ(p->PageBuffer()[0], read.seen);
    EXPECT_EQ(store.Cache().ChangeCount() != changes, read.counted);
    EXPECT_EQ(store.Cache().FindSharedPage(read.pageNo), p);
    store.PutPage(p);
  }
  // The holder's object is the one read again.
  EXPECT_EQ(held->PageBuffer()[0], 0x12);
  store.PutPage(held);
}

TEST(Cache, ClearingFreesOnlyUnusedPages) {
  FakePageStore store;
  store.Preallocate(3);
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  TDVEPage* held = store.GetPage(2, 0, kData, 0, {.ReadPage = true});
  store.PutPage(store.GetPage(2, 1, kData, 0, {.ReadPage = true}));
  clock.Advance(DVESharedPageMaxIdleTime);
  store.Cache().ClearSharedCache();
  EXPECT_EQ(store.Cache().SharedPageCount(), 2);  // exactly one hour is not more
  clock.Advance(1);
  store.Cache().ClearSharedCache();
  EXPECT_EQ(store.Cache().SharedPageCount(), 1);
  EXPECT_EQ(store.Cache().FindSharedPage(0), held);

  store.ClearCache();
  EXPECT_EQ(store.Cache().SharedPageCount(), 0);
  held->PageBuffer()[0] = 1;  // freeing every page still spares a held one
  store.PutPage(held);
}

TEST(Cache, TableCachesReturnTheirPagesToTheDatabaseCache) {
  FakePageStore store;
  store.Preallocate(4);
  TDVEDatabaseCache& parent = store.Cache();
  {
    TDVETableCache table(&store, &parent);
    EXPECT_DVE_ERROR(table.ImportPagesFromParent(), 11865, "Error - invalid TableID = -1 - Native error: 11865");
    table.SetTableID(42);
    table.ImportPagesFromParent();
    EXPECT_EQ(parent.ChildCount(), 1);
    TDVEPage* p = table.GetPage(1, 2, kData, 0, {.ReadPage = true, .UpdatePage = true});
    EXPECT_EQ(p->TableID(), 42);
    table.PutPage(p);
    table.ApplyChanges(1, dbstNone, 0);
  }
  EXPECT_EQ(parent.ChildCount(), 0);
  ASSERT_NE(parent.FindSharedPage(2), nullptr);
  store.PutPage(store.GetPage(2, 3, kData, 0, {.ReadPage = true}));  // another owner's page stays

  TDVETableCache reopened(&store, &parent);
  reopened.SetTableID(42);
  reopened.ImportPagesFromParent();
  EXPECT_EQ(reopened.SharedPageCount(), 1);
  EXPECT_EQ(parent.FindSharedPage(2), nullptr);
  EXPECT_NE(parent.FindSharedPage(3), nullptr);
}

TEST(Cache, ConcurrentReadersCommitsAndClearingKeepPagesAlive) {
  FakePageStore store;
  store.Preallocate(16);
  // Past the memory threshold every unused page may go at any pass.
  TDVEMemoryBlock ballast(DVECacheMemoryThreshold, false);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> touched{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      uint32_t sum = 0;
      for (int i = 0; i < 3000; ++i) {
        TDVEPage* p = store.GetPage(10 + t, i % 16, kData, static_cast<uint32_t>(i % 3), {.ReadPage = true});
        {
          // Both ends of the page, read only and under the page's buffer
          // lock: a page got for reading is shared with the other readers,
          // read again in place for one that asks another state, and copied
          // by the writer.
          TDVELockGuard buffer(p->BufferSync(), false);
          sum += p->PageBuffer()[0] + p->PageBuffer()[p->PageSize() - 1];
        }
        store.PutPage(p);
      }
      touched += sum;
    });
  }
  std::thread cleaner([&] {
    while (!stop.load()) store.Cache().ClearSharedCache();
  });
  for (int i = 0; i < 300; ++i) {
    TDVEPage* p = store.GetPage(1, i % 16, kData, static_cast<uint32_t>(i % 3),
                                {.ReadPage = true, .UpdatePage = true, .MakeCopy = i % 2 == 0});
    p->PageBuffer()[0] = static_cast<uint8_t>(i);
    store.PutPage(p);
    if (i % 5 == 4) {
      store.CancelChanges();
    } else {
      store.ApplyChanges(static_cast<uint32_t>(i % 3), dbstNone, 0);
    }
  }
  for (auto& r : readers) r.join();
  stop = true;
  cleaner.join();
  EXPECT_FALSE(store.Cache().IsModifying());
}

TEST(CacheManagerThread, FreesIdlePagesOnItsPasses) {
  FakePageStore store;
  store.Preallocate(2);
  TDVECacheManagerThread* thread = DVECacheManager();
  ASSERT_NE(thread, nullptr);
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  // Waits (in real time) until the thread has made no pass for a while:
  // with the test clock standing still none is due then.
  auto settle = [&] {
    uint64_t seen = thread->PassCount();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3 * DVECacheManagerSleep));
      if (thread->PassCount() == seen) return;
      seen = thread->PassCount();
    }
    ADD_FAILURE() << "the thread keeps clearing";
  };
  // Moves the clock on and waits for the one pass that makes due.
  auto advanceToPass = [&](uint32_t ms) {
    const uint64_t target = thread->PassCount() + 1;
    clock.Advance(ms);
    for (int i = 0; i < 2000 && thread->PassCount() < target; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return thread->PassCount() >= target;
  };
  settle();
  ASSERT_LT(DVEMemoryManager().TotalMemAllocated(), DVECacheMemoryThreshold);
  store.PutPage(store.GetPage(2, 0, kData, 0, {.ReadPage = true}));
  ASSERT_TRUE(advanceToPass(DVECacheClearInterval + 1));
  EXPECT_EQ(store.Cache().SharedPageCount(), 1);  // idle for 10 s only: kept
  ASSERT_TRUE(advanceToPass(DVESharedPageMaxIdleTime - DVECacheClearInterval - 1));
  EXPECT_EQ(store.Cache().SharedPageCount(), 1);  // idle for exactly one hour: kept
  ASSERT_TRUE(advanceToPass(DVECacheClearInterval + 1));
  EXPECT_EQ(store.Cache().SharedPageCount(), 0);

  // Past 20 MB an unused page goes at the next pass; a held one stays.
  store.PutPage(store.GetPage(2, 1, kData, 0, {.ReadPage = true}));
  TDVEPage* held = store.GetPage(2, 0, kData, 0, {.ReadPage = true});
  TDVEMemoryBlock ballast(DVECacheMemoryThreshold, false);
  ASSERT_TRUE(advanceToPass(DVECacheClearInterval + 1));
  EXPECT_EQ(store.Cache().SharedPageCount(), 1);
  EXPECT_EQ(store.Cache().FindSharedPage(0), held);
  store.PutPage(held);
}

// Pages 1 to 3 read and put back a second apart (idle 3, 2 and 1 s), the
// engine's memory brought to `mark` plus some half pages, and the cache
// cleared: which of them stay.
std::vector<int32_t> KeptAfterClearing(FakePageStore& store, TDVECacheManagerThread& thread, platform::TestClock& clock,
                                       int64_t mark, int64_t overInHalfPages) {
  for (int32_t pageNo = 1; pageNo < 4; ++pageNo) {
    store.PutPage(store.GetPage(2, pageNo, kData, 0, {.ReadPage = true}));
    clock.Advance(1000);
  }
  const int64_t pageSize = store.PageSize();
  const int64_t room = mark - DVEMemoryManager().TotalMemAllocated();
  EXPECT_GT(room, pageSize * 10);
  TDVEMemoryBlock ballast(room + overInHalfPages * pageSize / 2, false);
  thread.ClearCaches();
  std::vector<int32_t> kept;
  for (int32_t pageNo = 1; pageNo < 4; ++pageNo)
    if (store.Cache().FindSharedPage(pageNo)) kept.push_back(pageNo);
  return kept;
}

TEST(CacheManagerThread, PastTwentyMegabytesFreesTheLongestIdlePagesFirst) {
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  // By how many pages the engine is over the threshold, and which of pages
  // 1 to 3 (idle 3, 2 and 1 s) stay; page 0, idle longest, is held.
  const struct {
    int64_t overInHalfPages;
    std::vector<int32_t> kept;
  } cases[] = {
      {0, {2, 3}},  // at the threshold: one page brings it under
      {1, {2, 3}},  // half a page over
      {3, {3}},     // one and a half
      {20, {}},     // more than all unused pages: every one goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overInHalfPages);
    FakePageStore store;
    // The first cache made starts the manager thread, so look it up only now:
    // run alone, this test makes the process's first cache.
    TDVECacheManagerThread* thread = DVECacheManager();
    ASSERT_NE(thread, nullptr);
    store.Preallocate(4);
    TDVEPage* held = store.GetPage(2, 0, kData, 0, {.ReadPage = true});
    EXPECT_EQ(KeptAfterClearing(store, *thread, clock, DVECacheMemoryThreshold, c.overInHalfPages), c.kept);
    EXPECT_EQ(store.Cache().FindSharedPage(0), held);
    store.PutPage(held);
  }
}

TEST(CacheManagerThread, ASetMemoryLimitTakesThePlaceOfTwentyMegabytes) {
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  const platform::TScopeExit restore([] { DVESetCacheMemoryLimit(0); });
  constexpr int64_t kRaised = 2 * DVECacheMemoryThreshold;
  // The limit set, the engine's memory as the limit in force plus some half
  // pages (or 20 MB plus them), and which of pages 1 to 3 (idle 3, 2 and
  // 1 s) stay.
  const struct {
    const char* name;
    int64_t limit;
    bool overTwentyMegabytes;
    int64_t overInHalfPages;
    std::vector<int32_t> kept;
  } cases[] = {
      {"raised, past 20 MB but under it", kRaised, true, 3, {1, 2, 3}},
      {"raised, past it", kRaised, false, 3, {3}},
      {"set back by 0", 0, true, 3, {3}},
      {"set back by a negative value", -1, true, 3, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DVESetCacheMemoryLimit(c.limit);
    EXPECT_EQ(DVECacheMemoryLimit(), c.limit > 0 ? c.limit : DVECacheMemoryThreshold);
    FakePageStore store;
    TDVECacheManagerThread* thread = DVECacheManager();
    ASSERT_NE(thread, nullptr);
    store.Preallocate(4);
    const int64_t mark = c.overTwentyMegabytes ? DVECacheMemoryThreshold : DVECacheMemoryLimit();
    EXPECT_EQ(KeptAfterClearing(store, *thread, clock, mark, c.overInHalfPages), c.kept);
  }
}

TEST(CacheManagerThread, TheMachinesLimitIsAQuarterOfItsMemoryWithinAFloorAndACap) {
  constexpr int64_t kMB = int64_t{1} << 20;
  const struct {
    int64_t physical;
    int64_t limit;
  } cases[] = {
      {0, 64 * kMB},
      {-1, 64 * kMB},
      {128 * kMB, 64 * kMB},
      {256 * kMB, 64 * kMB},
      {260 * kMB, 65 * kMB},
      {2048 * kMB, 512 * kMB},
      {4096 * kMB, 1024 * kMB},
      {4100 * kMB, 1024 * kMB},
      {int64_t{64} << 30, 1024 * kMB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.physical);
    EXPECT_EQ(DVECacheMemoryLimitFor(c.physical), c.limit);
  }
}

TEST(CacheManagerThread, TheMachinesLimitLeavesALimitSetBefore) {
  const platform::TScopeExit restore([] { DVESetCacheMemoryLimit(0); });
  DVESetCacheMemoryLimit(0);
  const int64_t fitted = DVEFitCacheMemoryLimitToMachine();
  EXPECT_EQ(fitted, DVECacheMemoryLimitFor(platform::PhysicalMemory()));
  EXPECT_EQ(DVECacheMemoryLimit(), fitted);
  // Set by hand, the limit stays; set back by 0, the machine's applies again.
  DVESetCacheMemoryLimit(DVECacheMemoryThreshold);
  EXPECT_EQ(DVEFitCacheMemoryLimitToMachine(), DVECacheMemoryThreshold);
  DVESetCacheMemoryLimit(0);
  EXPECT_EQ(DVECacheMemoryLimit(), DVECacheMemoryThreshold);
  EXPECT_EQ(DVEFitCacheMemoryLimitToMachine(), fitted);
}

}  // namespace
}  // namespace dve
