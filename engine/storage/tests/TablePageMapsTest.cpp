#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVETablePageMaps.h"
#include "engine/storage/tests/support/ScriptedPageStore.h"
#include "engine/storage/tests/support/TestDiskTable.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using testing::ScriptedPageStore;
using testing::TestDiskTable;

constexpr int32_t kSession = 1;

// Pages of 64 bytes: 43 bytes of data, 19 slots per map page, so that a
// few pages already span several ranges.
struct SmallMap {
  ScriptedPageStore store{64, 21};
  TestDiskTable table{store};
  std::unique_ptr<TDVETablePageMapsManager> map;
  explicit SmallMap(int32_t retries = 10) {
    table.retryCount = retries;
    map = std::make_unique<TDVETablePageMapsManager>(&table, retries);
  }
  int32_t Add(TDVETablePageType type) {
    TDVEPage* page = map->AddPage(kSession, type);
    const int32_t no = page->PageNo();
    table.PutPage(page);
    return no;
  }
  uint16_t Value(int32_t pageNo) {
    TDVETablePageType type;
    uint16_t value;
    map->GetPageTypeAndRecordCount(kSession, pageNo, type, value);
    return value;
  }
  TDVETablePageType Kind(int32_t pageNo) {
    TDVETablePageType type;
    uint16_t value;
    map->GetPageTypeAndRecordCount(kSession, pageNo, type, value);
    return type;
  }
};

TEST(TablePageMapsTest, SlotsPerMapPageFillThePage) {
  EXPECT_EQ(disktable::PFSItemsPerPage(4075), 1811);
  SmallMap m;
  EXPECT_EQ(m.map->PFSItemsPerPage(), 19);
}

TEST(TablePageMapsTest, MissingTableDatabaseOrStoreIsRefused) {
  EXPECT_DVE_ERROR(TDVETablePageMapsManager(nullptr, 1), 10500, "Nil pointer occured - Native error: 10500");
  SmallMap m;
  m.table.hasDatabase = false;
  EXPECT_DVE_ERROR(TDVETablePageMapsManager(&m.table, 1), 10501);
}

TEST(TablePageMapsTest, EmptyMapAnswersNothingAndAddsOnRequest) {
  SmallMap m;
  EXPECT_EQ(m.map->GetRecordCount(), 0);
  EXPECT_EQ(m.map->GetFirstRowBeginPageNo(kSession), -1);
  EXPECT_EQ(m.map->GetLastRowBeginPageNo(kSession), -1);
  EXPECT_EQ(m.map->GetNextRowBeginPageNo(kSession, 0), -1);
  EXPECT_EQ(m.map->GetPriorRowBeginPageNo(kSession, 5), -1);
  EXPECT_EQ(m.map->GetRecNoByRecordID(kSession, {0, 0}), -1);
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 0).PageNo, -1);

  uint16_t value = 0;
  TDVEPage* page = m.map->GetPageForAddingNewData(kSession, tptVarchar, 10, value);
  EXPECT_EQ(value, 0xFFFF);
  EXPECT_EQ(page->PageNo(), 0);
  EXPECT_TRUE(page->Updated());
  m.table.PutPage(page);
  EXPECT_EQ(m.map->TablePFSPageCount(), 1);
  EXPECT_EQ(m.map->PageCount(), 1);
  EXPECT_EQ(m.Kind(0), tptVarchar);
  EXPECT_EQ(m.Value(0), 0xFFFF);
}

TEST(TablePageMapsTest, SlotOperationsBeyondTheMapRaise) {
  SmallMap m;
  m.Add(tptRowStart);  // one map page: pages 0 to 18
  EXPECT_DVE_ERROR(m.map->SetPageRecordCount(kSession, 19, tptRowStart, 1), 10513,
                   "Invalid PageNo = 1, Count = 1 - Native error: 10513");
  EXPECT_DVE_ERROR(m.Value(40), 10515, "Invalid PageNo = 2, Count = 1 - Native error: 10515");
  EXPECT_DVE_ERROR(m.map->RemovePage(kSession, -1, tptRowStart), 10513);
  EXPECT_EQ(m.map->GetRecNoByRecordID(kSession, {19, 0}), -1);
}

TEST(TablePageMapsTest, RowStartCountsFollowSlotChanges) {
  SmallMap m;
  const int32_t p = m.Add(tptRowStart);
  const int32_t q = m.Add(tptVarchar);
  m.map->SetPageRecordCount(kSession, p, tptRowStart, 3);
  EXPECT_EQ(m.map->GetRecordCount(), 3);
  m.map->SetPageRecordCount(kSession, p, tptRowStart, 5);
  EXPECT_EQ(m.map->GetRecordCount(), 5);
  m.map->SetPageRecordCount(kSession, p, tptRowStart, 0xFFFF);
  EXPECT_EQ(m.map->GetRecordCount(), 0);
  m.map->SetPageRecordCount(kSession, p, tptRowStart, 1);
  EXPECT_EQ(m.map->GetRecordCount(), 1);
  // Free bytes of item pages are no rows.
  m.map->SetPageRecordCount(kSession, q, tptVarchar, 30);
  EXPECT_EQ(m.map->GetRecordCount(), 1);
  EXPECT_EQ(m.Value(q), 30);
  EXPECT_EQ(m.Kind(q), tptVarchar);
  EXPECT_EQ(m.Kind(p), tptRowStart);
}

// While the cache holds the session's changed pages (a statement of many
// rows), the map page is written in place instead of taken and given back:
// the session, another session and the store see what plain writes give,
// before and after the commit or the rollback.
TEST(TablePageMapsTest, SlotWritesOnAHeldMapPageAreThoseOfPlainWrites) {
  for (const bool held : {false, true}) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(held ? "held" : "plain") + (commit ? ", committed" : ", rolled back"));
      SmallMap m;
      const int32_t rows = m.Add(tptRowStart);
      const int32_t texts = m.Add(tptVarchar);
      m.map->SetPageRecordCount(kSession, rows, tptRowStart, 2);
      m.map->SetPageRecordCount(kSession, texts, tptVarchar, 30);
      m.table.Commit();
      TDVEMemoryStream saved;
      m.map->SaveFileToStream(saved);
      auto valueFor = [&](int32_t session, int32_t pageNo) {
        TDVETablePageType type;
        uint16_t value;
        m.map->GetPageTypeAndRecordCount(session, pageNo, type, value);
        return value;
      };

      if (held) m.table.Cache().BeginHoldingChangedPages(kSession);
      const int64_t gets = m.table.pageGets;
      for (uint16_t i = 3; i <= 8; ++i) {
        m.map->SetPageRecordCount(kSession, rows, tptRowStart, i);
        m.map->SetPageRecordCount(kSession, texts, tptVarchar, static_cast<uint16_t>(30 - i));
      }
      // Held, only the first write takes the map page.
      EXPECT_EQ(m.table.pageGets - gets, held ? 1 : 12);
      EXPECT_EQ(m.map->GetRecordCount(), 8);
      EXPECT_EQ(valueFor(kSession, rows), 8);
      EXPECT_EQ(valueFor(kSession, texts), 22);
      EXPECT_EQ(m.Kind(texts), tptVarchar);
      // Another session reads the committed map meanwhile.
      EXPECT_EQ(valueFor(kSession + 1, rows), 2);
      EXPECT_EQ(valueFor(kSession + 1, texts), 30);

      if (commit) {
        m.table.Commit();
      } else {
        m.table.Rollback();
        saved.SetPosition(0);
        m.map->LoadFileFromStream(saved);
      }
      if (held) m.table.Cache().EndHoldingChangedPages();
      const uint16_t rowsNow = commit ? 8 : 2;
      const uint16_t textsNow = commit ? 22 : 30;
      EXPECT_EQ(m.map->GetRecordCount(), rowsNow);
      for (const int32_t session : {kSession, kSession + 1}) {
        EXPECT_EQ(valueFor(session, rows), rowsNow) << session;
        EXPECT_EQ(valueFor(session, texts), textsNow) << session;
      }
    }
  }
}

TEST(TablePageMapsTest, AJumpFarBeyondTheMapAddsSeveralInitialisedMapPages) {
  SmallMap m;
  m.store.Preallocate(60);  // taken by other tables
  const int32_t p = m.Add(tptBLOB);
  EXPECT_EQ(p, 60);
  // ceil(61 / 19) = 4 ranges, their map pages in one consecutive run.
  ASSERT_EQ(m.map->TablePFSPageCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.map->Items()[i].PageNo, 61 + i);
  EXPECT_EQ(m.map->PageCount(), 61);
  for (int32_t pageNo = 0; pageNo < 60; ++pageNo) EXPECT_EQ(m.Value(pageNo), 0xFFFF) << pageNo;
  EXPECT_EQ(m.Kind(60), tptBLOB);
  m.table.Commit();
  TDVEPage* pfs = m.table.GetPage(kSession, 62, dbstTablePFS, 1, {.ReadPage = true});
  EXPECT_EQ(pfs->PageType(), disktable::kPageTypePFS);
  EXPECT_EQ(pfs->ObjectID(), 77);
  m.table.PutPage(pfs);
}

// The map's ranges are fixed by the items' positions: a map page that gets
// a lower page number than an older one must not take over its range.
TEST(TablePageMapsTest, ALowerNumberedNewMapPageKeepsTheRangesOfTheOthers) {
  SmallMap m;
  m.store.nextNumbers = {0, 50};  // data page 0, its map page 50
  const int32_t first = m.Add(tptRowStart);
  m.map->SetPageRecordCount(kSession, first, tptRowStart, 2);
  m.store.nextNumbers = {19, 10};  // data page 19 (range 1), its map page 10
  const int32_t second = m.Add(tptRowStart);
  m.map->SetPageRecordCount(kSession, second, tptRowStart, 3);

  ASSERT_EQ(m.map->TablePFSPageCount(), 2);
  EXPECT_EQ(m.map->Items()[0].PageNo, 50);
  EXPECT_EQ(m.map->Items()[1].PageNo, 10);
  EXPECT_EQ(m.Value(0), 2);
  EXPECT_EQ(m.Value(19), 3);
  EXPECT_EQ(m.map->GetRecNoByRecordID(kSession, {19, 0}), 2);
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 2), (TDVERecordID{19, 0}));
  EXPECT_EQ(m.map->GetLastRowBeginPageNo(kSession), 19);

  // The stored form keeps the order, so a reopened table reads the same.
  TDVEMemoryStream stream;
  m.map->SaveFileToStream(stream);
  m.table.Commit();
  TDVETablePageMapsManager reopened(&m.table, 10);
  stream.SetPosition(0);
  reopened.LoadFileFromStream(stream);
  EXPECT_EQ(reopened.Items()[1].PageNo, 10);
  EXPECT_EQ(reopened.GetRecNoByRecordID(kSession, {19, 0}), 2);
  EXPECT_EQ(reopened.GetRecordCount(), 5);
}

TEST(TablePageMapsTest, SearchForRoomUsesTheNewestRangeFirst) {
  SmallMap m;
  const int32_t a = m.Add(tptVarchar);
  const int32_t b = m.Add(tptVarchar);
  const int32_t r = m.Add(tptRowStart);
  m.map->SetPageRecordCount(kSession, a, tptVarchar, 100);
  m.map->SetPageRecordCount(kSession, b, tptVarchar, 20);
  m.map->SetPageRecordCount(kSession, r, tptRowStart, 4);
  uint16_t value = 0;
  // First slot in slot order with enough free bytes and of the same kind.
  TDVEPage* page = m.map->GetPageForAddingNewData(kSession, tptVarchar, 20, value);
  EXPECT_EQ(page->PageNo(), a);
  EXPECT_EQ(value, 100);
  m.table.PutPage(page);
  page = m.map->GetPageForAddingNewData(kSession, tptVarchar, 101, value);
  EXPECT_EQ(value, 0xFFFF);
  m.table.PutPage(page);
  // Rows: a page with fewer rows than the limit.
  page = m.map->GetPageForAddingNewData(kSession, tptRowStart, 5, value);
  EXPECT_EQ(page->PageNo(), r);
  EXPECT_EQ(value, 4);
  m.table.PutPage(page);
  page = m.map->GetPageForAddingNewData(kSession, tptRowStart, 4, value);
  EXPECT_EQ(value, 0xFFFF);
  m.table.PutPage(page);
}

// Over a map page of many slots the search still takes the first slot in
// slot order that fits, wherever it lies among its neighbours, passing over
// empty slots and pages of other kinds whose value would fit.
TEST(TablePageMapsTest, SearchForRoomTakesTheFirstFittingSlotOfAFullMapPage) {
  ScriptedPageStore store{1024, 21};
  TestDiskTable table{store};
  table.retryCount = 10;
  TDVETablePageMapsManager map(&table, 10);
  const int32_t perPage = map.PFSItemsPerPage();
  ASSERT_GT(perPage, 100);
  const TDVETablePageType kinds[] = {tptRowStart, tptVarchar, tptBLOB};
  std::vector<int32_t> pages;
  while (static_cast<int32_t>(pages.size()) < perPage - 2) {
    TDVEPage* page = map.AddPage(kSession, kinds[pages.size() % 3]);
    pages.push_back(page->PageNo());
    table.PutPage(page);
  }
  ASSERT_EQ(map.TablePFSPageCount(), 1);
  // Every page full: 50 rows of a limit of 10, 3 bytes free of 100 asked.
  auto kindAt = [&](size_t i) { return kinds[i % 3]; };
  auto full = [&](size_t i) { return kindAt(i) == tptRowStart ? uint16_t{50} : uint16_t{3}; };
  auto set = [&](size_t i, uint16_t value) { map.SetPageRecordCount(kSession, pages[i], kindAt(i), value); };
  auto ask = [&](TDVETablePageType kind, uint16_t size, uint16_t& value) {
    TDVEPage* page = map.GetPageForAddingNewData(kSession, kind, size, value);
    const int32_t no = page->PageNo();
    table.PutPage(page);
    return no;
  };
  for (size_t i = 0; i < pages.size(); ++i) set(i, full(i));

  for (size_t i = 0; i < pages.size(); ++i) {
    const TDVETablePageType kind = kindAt(i);
    const bool rows = kind == tptRowStart;
    set(i, rows ? 4 : 200);
    // Before it: an empty slot and a page of the other kinds with a value
    // that would fit.
    if (i >= 1) set(i - 1, rows ? 0 : 1000);
    if (i >= 3) map.RemovePage(kSession, pages[i - 3], kindAt(i - 3));
    uint16_t value = 0;
    EXPECT_EQ(ask(kind, rows ? 10 : 100, value), pages[i]) << "slot " << i;
    EXPECT_EQ(value, rows ? 4 : 200) << "slot " << i;
    set(i, full(i));
    if (i >= 1) set(i - 1, full(i - 1));
    if (i >= 3) set(i - 3, full(i - 3));
  }

  // At the limit nothing fits: a new page.
  struct Case {
    const char* name;
    size_t at;
    uint16_t value;
    uint16_t size;
  };
  for (const Case& c : {Case{"rows at the limit", 3 * 5, 10, 10}, Case{"text one byte short", 3 * 7 + 1, 99, 100}}) {
    set(c.at, c.value);
    uint16_t value = 0;
    const int32_t no = ask(kindAt(c.at), c.size, value);
    EXPECT_EQ(value, 0xFFFF) << c.name;
    EXPECT_EQ(std::count(pages.begin(), pages.end(), no), 0) << c.name;
    map.RemovePage(kSession, no, kindAt(c.at));
    table.RemovePage(kSession, no, TDVETablePageMapsManager::StateTypeOf(kindAt(c.at)), 1);
    set(c.at, full(c.at));
  }
}

// A search may start at, and take without reading the map page, the slot
// where the last search of its kind found room, with the value written
// there since. What the slots hold after a rollback of the cache's pages is
// read from the map again, the table's map not yet read back: the slot's
// committed value, and room before it.
TEST(TablePageMapsTest, SearchForRoomAfterARollbackReadsTheSlotsAgain) {
  struct Case {
    const char* name;
    TDVETablePageType kind;
    uint16_t committed;  // the found page's slot when committed
    uint16_t written;    // what the caller wrote there after the find
    uint16_t size;
    uint16_t before;  // an earlier page of the kind: committed with room, written full
    uint16_t beforeFull;
  };
  const Case cases[] = {
      {"rows", tptRowStart, 2, 3, 10, 4, 10},
      {"texts", tptVarchar, 300, 260, 40, 200, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallMap m;
    const int32_t early = m.Add(c.kind);
    const int32_t page = m.Add(c.kind);
    m.map->SetPageRecordCount(kSession, early, c.kind, c.beforeFull);
    m.map->SetPageRecordCount(kSession, page, c.kind, c.committed);
    m.table.Commit();
    auto ask = [&](uint16_t& value) {
      TDVEPage* got = m.map->GetPageForAddingNewData(kSession, c.kind, c.size, value);
      const int32_t no = got->PageNo();
      m.table.PutPage(got);
      return no;
    };
    uint16_t value = 0;
    ASSERT_EQ(ask(value), page);
    EXPECT_EQ(value, c.committed);
    m.map->SetPageRecordCount(kSession, page, c.kind, c.written);
    EXPECT_EQ(ask(value), page);
    EXPECT_EQ(value, c.written) << "the kept find's value";
    m.table.Rollback();
    EXPECT_EQ(ask(value), page);
    EXPECT_EQ(value, c.committed) << "the committed value after the rollback";

    // Room before the find that only the committed map shows.
    m.map->SetPageRecordCount(kSession, early, c.kind, c.before);
    m.table.Commit();
    m.map->SetPageRecordCount(kSession, early, c.kind, c.beforeFull);
    EXPECT_EQ(ask(value), page);
    m.table.Rollback();
    EXPECT_EQ(ask(value), early);
    EXPECT_EQ(value, c.before);
  }
}

TEST(TablePageMapsTest, WithoutRetriesEveryRequestAddsAPage) {
  SmallMap m(0);
  const int32_t a = m.Add(tptVarchar);
  m.map->SetPageRecordCount(kSession, a, tptVarchar, 40);
  uint16_t value = 0;
  TDVEPage* page = m.map->GetPageForAddingNewData(kSession, tptVarchar, 1, value);
  EXPECT_NE(page->PageNo(), a);
  EXPECT_EQ(value, 0xFFFF);
  m.table.PutPage(page);
}

TEST(TablePageMapsTest, RandomSearchFindsRoomInOlderRanges) {
  SmallMap m(2);
  // Six ranges; only the first has room.
  m.store.Preallocate(6 * 19 - 1);
  m.store.allocated.erase(3);
  m.store.nextNumbers = {3};
  const int32_t roomy = m.Add(tptBLOB);
  m.map->SetPageRecordCount(kSession, roomy, tptBLOB, 30);
  m.store.allocated.erase(100);
  m.store.nextNumbers = {100};  // range 5
  m.Add(tptRowStart);
  ASSERT_EQ(m.map->TablePFSPageCount(), 6);
  bool found = false;
  for (int attempt = 0; attempt < 200 && !found; ++attempt) {
    uint16_t value = 0;
    TDVEPage* page = m.map->GetPageForAddingNewData(kSession, tptBLOB, 30, value);
    found = page->PageNo() == roomy;
    if (!found) {
      // A page added in the last attempt is not the one looked for; drop it.
      EXPECT_EQ(value, 0xFFFF);
      const int32_t no = page->PageNo();
      m.table.PutPage(page);
      m.map->RemovePage(kSession, no, tptBLOB);
      m.table.RemovePage(kSession, no, dbstBLOB, 1);
    } else {
      m.table.PutPage(page);
    }
  }
  EXPECT_TRUE(found);
}

TEST(TablePageMapsTest, NavigationAndOrdinalsFollowPageOrder) {
  SmallMap m;
  m.store.nextNumbers = {2, 45};
  const int32_t p2 = m.Add(tptRowStart);
  m.store.nextNumbers = {7, 21, 46, 30};
  const int32_t p7 = m.Add(tptRowContinue);
  const int32_t p21 = m.Add(tptRowStart);
  const int32_t p30 = m.Add(tptRowStart);
  m.map->SetPageRecordCount(kSession, p2, tptRowStart, 5);
  m.map->SetPageRecordCount(kSession, p7, tptRowContinue, 0);
  m.map->SetPageRecordCount(kSession, p21, tptRowStart, 2);
  m.map->SetPageRecordCount(kSession, p30, tptRowStart, 1);

  EXPECT_EQ(m.map->GetFirstRowBeginPageNo(kSession), 2);
  EXPECT_EQ(m.map->GetNextRowBeginPageNo(kSession, 2), 21);  // page 7 continues a row
  EXPECT_EQ(m.map->GetNextRowBeginPageNo(kSession, 21), 30);
  EXPECT_EQ(m.map->GetNextRowBeginPageNo(kSession, 30), -1);
  EXPECT_EQ(m.map->GetLastRowBeginPageNo(kSession), 30);
  EXPECT_EQ(m.map->GetPriorRowBeginPageNo(kSession, 30), 21);
  EXPECT_EQ(m.map->GetPriorRowBeginPageNo(kSession, 21), 2);
  EXPECT_EQ(m.map->GetPriorRowBeginPageNo(kSession, 2), -1);
  EXPECT_EQ(m.map->GetPriorRowBeginPageNo(kSession, 500), 30);

  EXPECT_EQ(m.map->GetRecNoByRecordID(kSession, {2, 0}), 0);
  EXPECT_EQ(m.map->GetRecNoByRecordID(kSession, {21, 1}), 5);
  EXPECT_EQ(m.map->GetRecNoByRecordID(kSession, {30, 0}), 7);
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 0), (TDVERecordID{2, 0}));
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 4), (TDVERecordID{2, 4}));
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 5), (TDVERecordID{21, 0}));
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 7), (TDVERecordID{30, 0}));
  EXPECT_EQ(m.map->GetRecordIDByRecNo(kSession, 8).PageNo, -1);
  EXPECT_EQ(m.map->GetRecordCount(), 8);
}

TEST(TablePageMapsTest, EmptyFreesEveryPageOfTheMap) {
  SmallMap m;
  m.store.Preallocate(5);
  for (int i = 0; i < 30; ++i) {
    const int32_t no = m.Add(i % 2 ? tptRowStart : tptVarchar);
    m.map->SetPageRecordCount(kSession, no, i % 2 ? tptRowStart : tptVarchar, 1);
  }
  m.table.Commit();
  EXPECT_EQ(m.store.allocated.size(), 5u + 30u + 2u);
  m.map->Empty(kSession);
  m.table.Commit();
  EXPECT_EQ(m.store.allocated.size(), 5u);
  EXPECT_EQ(m.map->TablePFSPageCount(), 0);
  EXPECT_EQ(m.map->PageCount(), 0);
  EXPECT_EQ(m.map->GetRecordCount(), 0);
}

TEST(TablePageMapsTest, StoredFormIsCountsThenItems) {
  SmallMap m;
  const int32_t p = m.Add(tptRowStart);
  m.map->SetPageRecordCount(kSession, p, tptRowStart, 7);
  TDVEMemoryStream stream;
  m.map->SaveFileToStream(stream);
  ASSERT_EQ(stream.Size(), 16);
  uint8_t bytes[16];
  stream.SetPosition(0);
  stream.ReadBuffer(bytes, 16);
  EXPECT_EQ(platform::GetI32(bytes), 1);       // PageCount
  EXPECT_EQ(platform::GetI32(bytes + 4), 1);   // map pages
  EXPECT_EQ(platform::GetI32(bytes + 8), 1);   // its PageNo
  EXPECT_EQ(platform::GetI32(bytes + 12), 7);  // its rows
}

TEST(TablePageMapsTest, MalformedStoredMapsAreRefused) {
  struct Case {
    const char* what;
    std::vector<int32_t> words;
    int32_t code;
  };
  const Case cases[] = {
      {"short", {1}, 11774},
      {"negative count", {0, -1}, 11774},
      {"count beyond the stream", {0, 1000}, 11774},
      {"pages beyond the ranges", {40, 1, 5, 0}, 11774},
      {"negative rows", {1, 1, 5, -3}, 11775},
      {"one map page twice", {20, 2, 5, 0, 5, 0}, 11775},
      {"empty stream", {}, 11773},
  };
  for (const auto& c : cases) {
    SmallMap m;
    TDVEMemoryStream stream;
    for (int32_t w : c.words) {
      uint8_t b[4];
      platform::PutI32(b, w);
      stream.WriteBuffer(b, 4);
    }
    stream.SetPosition(0);
    EXPECT_DVE_ERROR(m.map->LoadFileFromStream(stream), c.code) << c.what;
    EXPECT_EQ(m.map->TablePFSPageCount(), 0) << c.what;
  }
}

// The search for room must choose exactly the page a plain first-fit over
// the map's slots chooses (newest range first, then slot order), whatever
// came before: pages added, filled, emptied and freed, commits, rollbacks
// with the map read back, new table states and another session. A search
// may start where the last one of its kind found room: the copy-like cases
// ask for a few text sizes over and over, as the rows of one statement do,
// between changes of the pages before that find.
TEST(TablePageMapsTest, SearchForRoomMatchesPlainFirstFitOverRandomHistories) {
  struct Case {
    const char* name;
    uint16_t pageSize;
    uint32_t seed;
    int steps;
    uint16_t rowLimit;
    uint16_t textSizes = 0;  // 0: any size; else sizes 1 to textSizes times 7
    bool held = false;       // the cache holds the session's changed pages
  };
  const Case cases[] = {
      {"small map pages, many ranges", 64, 7, 1500, 10},
      {"several blocks per map page", 512, 11, 4000, 12},
      {"large map pages, tight rows", 1024, 23, 6000, 3},
      {"several blocks, other seed", 512, 4242, 4000, 40},
      {"several blocks, rows filled to a tight limit", 512, 97, 5000, 2},
      {"copy-like, a map page of many blocks", 1024, 5, 8000, 30, 3},
      {"copy-like, several blocks", 512, 61, 6000, 8, 2},
      {"copy-like, held changed pages", 1024, 5, 8000, 30, 3, true},
      {"several blocks, held changed pages", 512, 4242, 4000, 40, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPageStore store{c.pageSize, 21};
    TestDiskTable table{store};
    table.retryCount = 100000;
    auto map = std::make_unique<TDVETablePageMapsManager>(&table, table.retryCount);
    std::mt19937 random(c.seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const TDVETablePageType kinds[] = {tptRowStart, tptRowContinue, tptVarchar, tptBLOB};
    const TDVETablePageType searched[] = {tptRowStart, tptVarchar, tptBLOB};
    int32_t session = kSession;

    auto slotOf = [&](int32_t pageNo, TDVETablePageType& kind, uint16_t& value) {
      map->GetPageTypeAndRecordCount(session, pageNo, kind, value);
    };
    auto fits = [&](TDVETablePageType kind, uint16_t value, TDVETablePageType wanted, uint16_t size) {
      if (value == 0xFFFF || kind != wanted) return false;
      return wanted == tptRowStart ? value < size : value >= size;
    };
    // -1: no page fits, a new one is due.
    auto reference = [&](TDVETablePageType wanted, uint16_t size) {
      const int32_t n = map->PFSItemsPerPage();
      for (int32_t index = map->TablePFSPageCount() - 1; index >= 0; --index) {
        for (int32_t slot = 0; slot <= map->LastSlot(index); ++slot) {
          TDVETablePageType kind;
          uint16_t value;
          slotOf(index * n + slot, kind, value);
          if (fits(kind, value, wanted, size)) return index * n + slot;
        }
      }
      return -1;
    };
    auto randomValue = [&](TDVETablePageType kind) {
      return static_cast<uint16_t>(kind == tptRowStart ? pick(c.rowLimit + 1) : pick(c.pageSize));
    };
    // A used data page (not a map page), or -1.
    auto usedPage = [&]() {
      const int32_t count = map->PageCount();
      for (int tries = 0; tries < 20 && count > 0; ++tries) {
        const int32_t pageNo = pick(count);
        TDVETablePageType kind;
        uint16_t value;
        slotOf(pageNo, kind, value);
        if (value != 0xFFFF) return pageNo;
      }
      return -1;
    };

    TDVEMemoryStream saved;
    map->SaveFileToStream(saved);
    table.Commit();
    if (c.held) table.Cache().BeginHoldingChangedPages(session);
    int asked = 0;
    int found = 0;
    for (int step = 0; step < c.steps; ++step) {
      const int op = pick(100);
      if (op < 45) {
        const TDVETablePageType kind = searched[pick(3)];
        const uint16_t size = kind == tptRowStart
                                  ? static_cast<uint16_t>(pick(4) == 0 ? 1 + pick(c.rowLimit) : c.rowLimit)
                              : c.textSizes ? static_cast<uint16_t>(7 * (1 + pick(c.textSizes)))
                                            : static_cast<uint16_t>(1 + pick(c.pageSize));
        const int32_t expected = reference(kind, size);
        uint16_t value = 0;
        TDVEPage* page = map->GetPageForAddingNewData(session, kind, size, value);
        const int32_t pageNo = page->PageNo();
        table.PutPage(page);
        ++asked;
        if (expected >= 0) {
          ++found;
          ASSERT_EQ(pageNo, expected) << "step " << step;
        } else {
          ASSERT_EQ(value, 0xFFFF) << "step " << step;
        }
        // The caller fills what it was given.
        uint16_t next = randomValue(kind);
        if (value != 0xFFFF)
          next = kind == tptRowStart ? static_cast<uint16_t>(value + 1) : static_cast<uint16_t>(value - size);
        map->SetPageRecordCount(session, pageNo, kind, next);
      } else if (op < 60) {
        const TDVETablePageType kind = kinds[pick(4)];
        TDVEPage* page = map->AddPage(session, kind);
        const int32_t pageNo = page->PageNo();
        table.PutPage(page);
        map->SetPageRecordCount(session, pageNo, kind, randomValue(kind));
      } else if (op < 80) {
        // A page gains or loses room.
        const int32_t pageNo = usedPage();
        if (pageNo < 0) continue;
        TDVETablePageType kind;
        uint16_t value;
        slotOf(pageNo, kind, value);
        map->SetPageRecordCount(session, pageNo, kind, randomValue(kind));
      } else if (op < 88) {
        const int32_t pageNo = usedPage();
        if (pageNo < 0) continue;
        TDVETablePageType kind;
        uint16_t value;
        slotOf(pageNo, kind, value);
        map->RemovePage(session, pageNo, kind);
        table.RemovePage(session, pageNo, TDVETablePageMapsManager::StateTypeOf(kind), table.state);
      } else if (op < 97) {
        saved.SetSize(0);
        saved.SetPosition(0);
        map->SaveFileToStream(saved);
        table.Commit();
        // The next statement may run in a new table state or session.
        if (pick(2) == 0) ++table.state;
        if (pick(3) == 0) {
          session = session == kSession ? kSession + 1 : kSession;
          if (c.held) table.Cache().BeginHoldingChangedPages(session);
        }
      } else {
        // The change is undone and the table reads its map back.
        table.Rollback();
        saved.SetPosition(0);
        map->LoadFileFromStream(saved);
      }
    }
    if (c.held) table.Cache().EndHoldingChangedPages();
    // The histories must have reached past the first map page and found
    // room often enough to say something.
    EXPECT_GT(map->TablePFSPageCount(), 1);
    EXPECT_GT(found, asked / 4);
  }
}

}  // namespace
}  // namespace dve
