// Rows of a disk table: sizes, slots, large rows, navigation, positions and
// the row's varchar and BLOB items.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/tests/support/DiskRowsFixture.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::DiskRowsFixture;
using testing::kRowsSession;
constexpr int32_t S = kRowsSession;

// One bytes field: the disk row is the NULL bitmap byte plus the field.
struct BytesTable : DiskRowsFixture {
  explicit BytesTable(int32_t rowSize) {
    Add(u"B", bftBytes, rowSize - 1);
    Build();
  }
};

TEST(DiskRecordManagerTest, RowSizeDecidesRowsPerPageAndLargeRows) {
  struct Case {
    int32_t rowSize;
    bool large;
    int32_t perPage;
  };
  // 4096-byte pages hold 4075 data bytes.
  const Case cases[] = {{2037, false, 2}, {2038, true, 1}, {100, false, 40}, {5000, true, 1}, {2, false, 1917}};
  for (const Case& c : cases) {
    BytesTable t(c.rowSize);
    EXPECT_EQ(t.rm->DiskRecordBufferSize(), c.rowSize);
    EXPECT_EQ(t.rm->LargeRows(), c.large) << c.rowSize;
    EXPECT_EQ(t.rm->RecordsPerPage(), c.perPage) << c.rowSize;
  }
}

TEST(DiskRecordManagerTest, TwoRowsOf2037BytesShareOnePage) {
  BytesTable t(2037);
  std::vector<uint8_t> r = t.NewRecord();
  std::vector<uint8_t> bytes(2036, 0x5A);
  SetRecordBufferFieldData(0, t.defs, bytes.data(), r.data());
  const TDVERecordID a = t.Insert(r);
  const TDVERecordID b = t.Insert(r);
  EXPECT_EQ(a.PageNo, b.PageNo);
  EXPECT_EQ(a.PageItemNo, 0);
  EXPECT_EQ(b.PageItemNo, 1);
  EXPECT_NE(t.Insert(r).PageNo, a.PageNo);
  EXPECT_EQ(t.Read(b), r);
}

TEST(DiskRecordManagerTest, LargeRowsSpanPageChainsAndComeBackWhole) {
  BytesTable t(9000);  // three pages: 4075 + 4075 + 850
  std::vector<uint8_t> r = t.NewRecord();
  std::vector<uint8_t> bytes(8999);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  SetRecordBufferFieldData(0, t.defs, bytes.data(), r.data());
  const size_t before = t.store.allocated.size();
  const TDVERecordID id = t.Insert(r);
  EXPECT_EQ(id.PageItemNo, 0);
  t.table.Commit();
  EXPECT_EQ(t.store.allocated.size() - before, 3u + 1u);  // chain and the map page
  EXPECT_EQ(t.Read(id), r);
  EXPECT_EQ(t.rm->GetRecordCount(), 1);

  bytes[8998] = 1;
  SetRecordBufferFieldData(0, t.defs, bytes.data(), r.data());
  t.rm->UpdateRecord(r.data(), id, S);
  EXPECT_EQ(t.Read(id), r);
  TDVERecordID del = id;
  t.rm->DeleteRecord(del, S);
  t.table.Commit();
  EXPECT_EQ(t.rm->GetRecordCount(), 0);
  EXPECT_EQ(t.store.allocated.size() - before, 1u);  // only the map page is left
}

TEST(DiskRecordManagerTest, DeletingTheLastRowOfAPageFreesIt) {
  BytesTable t(100);
  std::vector<uint8_t> r = t.NewRecord();
  const uint8_t one[99] = {1};
  SetRecordBufferFieldData(0, t.defs, one, r.data());
  TDVERecordID a = t.Insert(r);
  TDVERecordID b = t.Insert(r);
  t.rm->DeleteRecord(a, S);
  EXPECT_FALSE(t.rm->IsRecordExists(a, S));
  EXPECT_TRUE(t.rm->IsRecordExists(b, S));
  // The slot is marked free; its bytes stay.
  TDVEPage* page = t.table.GetPage(S, a.PageNo, dbstRow, 1, {.ReadPage = true});
  EXPECT_EQ(page->PageData()[0] & 1, 1);
  EXPECT_EQ(page->PageData()[disktable::SlotMapSize(40) + 1], 1);
  t.table.PutPage(page);
  t.rm->DeleteRecord(b, S);
  t.table.Commit();
  EXPECT_FALSE(t.store.allocated.count(a.PageNo));
  uint16_t value = 0;
  TDVETablePageType kind;
  t.rm->PageMaps().GetPageTypeAndRecordCount(S, a.PageNo, kind, value);
  EXPECT_EQ(value, 0xFFFF);
}

// A new row takes the lowest free slot of the page it goes to: slots freed
// anywhere in the slot map (its first and last byte, inside a byte, the last
// slot of a count that is no multiple of eight) are taken again lowest first,
// and only then does a row go to a new page.
TEST(DiskRecordManagerTest, ANewRowTakesTheLowestFreeSlotOfItsPage) {
  struct Case {
    int32_t rowSize;
    std::vector<uint16_t> freed;
  };
  const Case cases[] = {{100, {0}},     {100, {39}},       {100, {9, 17, 31}}, {100, {7, 8, 0}},
                        {2, {1916, 3}}, {2, {1000, 1001}}, {2, {1915}}};
  for (const Case& c : cases) {
    BytesTable t(c.rowSize);
    SCOPED_TRACE(::testing::PrintToString(c.freed) + " of " + std::to_string(t.rm->RecordsPerPage()));
    std::vector<uint8_t> r = t.NewRecord();
    std::vector<TDVERecordID> ids;
    for (int32_t i = 0; i < t.rm->RecordsPerPage(); ++i) ids.push_back(t.Insert(r));
    ASSERT_EQ(ids.front().PageNo, ids.back().PageNo);
    for (uint16_t slot : c.freed) {
      TDVERecordID id = ids[slot];
      t.rm->DeleteRecord(id, S);
    }
    std::vector<uint16_t> expected = c.freed;
    std::sort(expected.begin(), expected.end());
    for (uint16_t slot : expected) {
      const TDVERecordID id = t.Insert(r);
      EXPECT_EQ(id.PageNo, ids.front().PageNo);
      EXPECT_EQ(id.PageItemNo, slot);
    }
    EXPECT_NE(t.Insert(r).PageNo, ids.front().PageNo);
  }
}

TEST(DiskRecordManagerTest, RowsWithoutARowAreNeitherUpdatedNorDeleted) {
  DiskRowsFixture t;
  t.Add(u"I", bftSignedInt32);
  t.Build();
  std::vector<uint8_t> r = t.NewRecord();
  t.Set(r, 0, int32_t{5});
  const TDVERecordID a = t.Insert(r);
  t.Insert(r);
  TDVERecordID ghost{a.PageNo, 7};
  EXPECT_DVE_ERROR(t.rm->UpdateRecord(r.data(), ghost, S), 10548,
                   "Error updating record - record does not exist. TableName = 'T', PageNo = " +
                       std::to_string(a.PageNo) + ", PageItemNo = 7 - Native error: 10548");
  EXPECT_DVE_ERROR(t.rm->DeleteRecord(ghost, S), 10530);
  EXPECT_EQ(t.rm->GetRecordCount(), 2);
  EXPECT_EQ(t.Walk().size(), 2u);
  TDVERecordID beyond{40000, 0};
  EXPECT_DVE_ERROR(t.rm->UpdateRecord(r.data(), beyond, S), 10515);
}

// Ids that name no row, for small and for large rows: neither an update
// nor a delete may touch a page, and the table stays sound.
TEST(DiskRecordManagerTest, IdsWithoutARowAreRefusedForSmallAndLargeRows) {
  for (const int32_t rowSize : {100, 5000}) {
    BytesTable t(rowSize);
    std::vector<uint8_t> r = t.NewRecord();
    std::vector<uint8_t> bytes(static_cast<size_t>(rowSize - 1), 0x33);
    SetRecordBufferFieldData(0, t.defs, bytes.data(), r.data());
    // No row at all yet.
    TDVERecordID none{0, 0};
    EXPECT_DVE_ERROR(t.rm->UpdateRecord(r.data(), none, S), 10548) << rowSize;
    EXPECT_DVE_ERROR(t.rm->DeleteRecord(none, S), 10530) << rowSize;

    const TDVERecordID a = t.Insert(r);
    TDVERecordID gone = t.Insert(r);
    t.rm->DeleteRecord(gone, S);
    std::vector<TDVERecordID> ghosts = {gone};
    if (rowSize == 100) {
      ghosts.push_back({a.PageNo, 5});    // a free slot of a used page
      ghosts.push_back({a.PageNo, 200});  // past the page's slots
    } else {
      TDVEPage* first = t.table.GetPage(S, a.PageNo, dbstRow, 1, {.ReadPage = true});
      const int32_t continuation = first->NextPageNo();
      t.table.PutPage(first);
      ASSERT_NE(continuation, -1);
      ghosts.push_back({continuation, 0});  // the second page of a row
    }
    bytes.assign(bytes.size(), 0x44);
    std::vector<uint8_t> changed = t.NewRecord();
    SetRecordBufferFieldData(0, t.defs, bytes.data(), changed.data());
    for (TDVERecordID ghost : ghosts) {
      EXPECT_DVE_ERROR(t.rm->UpdateRecord(changed.data(), ghost, S), 10548)
          << rowSize << " " << ghost.PageNo << ":" << ghost.PageItemNo;
      EXPECT_DVE_ERROR(t.rm->DeleteRecord(ghost, S), 10530) << rowSize << " " << ghost.PageNo;
    }
    EXPECT_EQ(t.rm->GetRecordCount(), 1);
    EXPECT_EQ(t.Walk(), std::vector<TDVERecordID>{a});
    EXPECT_EQ(t.Read(a), r);
    const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
    EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
  }
}

// The navigation contract shared with the other back ends is in
// RecordNavigationTest.cpp; these are the disk back end's own answers about
// the id an end leaves behind.
TEST(DiskRecordManagerTest, NavigationAtTheEnds) {
  DiskRowsFixture t;
  t.Add(u"I", bftSignedInt32);
  t.Build();
  TDVENavigationInfo nav;
  nav.SessionID = S;
  std::vector<uint8_t> r = t.NewRecord();
  nav.RecordBuffer = r.data();

  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  t.rm->GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  EXPECT_EQ(nav.RecordID.PageNo, -1);

  for (int32_t v = 0; v < 3; ++v) {
    t.Set(r, 0, v);
    t.Insert(r);
  }
  const std::vector<TDVERecordID> ids = t.Walk();
  ASSERT_EQ(ids.size(), 3u);
  nav.FirstPosition = false;
  nav.RecordID = ids[0];
  nav.GetRecordMode = grmPrior;
  t.rm->GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrBOF);
  EXPECT_EQ(nav.RecordID, ids[0]);
}

TEST(DiskRecordManagerTest, OrdinalsCountUsedSlotsOnly) {
  BytesTable t(100);
  std::vector<uint8_t> r = t.NewRecord();
  const uint8_t one[99] = {1};
  SetRecordBufferFieldData(0, t.defs, one, r.data());
  std::vector<TDVERecordID> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(t.Insert(r));
  for (int s : {0, 1, 2, 4, 5, 6}) t.rm->DeleteRecord(ids[s], S);
  // Rows in slots 3 and 7.
  EXPECT_EQ(t.rm->GetRecordIDByRecNo(1, S), ids[3]);
  EXPECT_EQ(t.rm->GetRecordIDByRecNo(2, S), ids[7]);
  EXPECT_EQ(t.rm->GetRecordIDByRecNo(3, S).PageNo, -1);
  EXPECT_EQ(t.rm->GetRecNoByRecordID(ids[7], S), 2);
  EXPECT_EQ(t.rm->GetRecNoByRecordID(ids[3], S), 1);
  // A free slot counts as the row after it.
  EXPECT_EQ(t.rm->GetRecNoByRecordID(ids[5], S), 2);
  EXPECT_EQ(t.rm->GetApproximateRecNo(ids[7], S), 1);
  EXPECT_EQ(t.rm->GetRecNoByRecordID({90000, 0}, S), -1);
}

// Six rows of 2036 bytes, two to a page.
std::vector<TDVERecordID> FillThreePages(BytesTable& t, std::vector<uint8_t>& r) {
  std::vector<uint8_t> bytes(2036, 3);
  SetRecordBufferFieldData(0, t.defs, bytes.data(), r.data());
  std::vector<TDVERecordID> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(t.Insert(r));
  return ids;
}

TEST(DiskRecordManagerTest, NavigationGoesOnWhenTheCurrentRowsPageIsGone) {
  BytesTable t(2037);
  std::vector<uint8_t> r = t.NewRecord();
  std::vector<TDVERecordID> ids = FillThreePages(t, r);
  // The middle page loses both rows and is freed.
  t.rm->DeleteRecord(ids[2], S);
  t.rm->DeleteRecord(ids[3], S);
  TDVENavigationInfo nav;
  nav.SessionID = S;
  nav.RecordBuffer = r.data();
  nav.RecordID = ids[3];
  nav.GetRecordMode = grmNext;
  t.rm->GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID, ids[4]);
  nav.RecordID = ids[2];
  nav.GetRecordMode = grmPrior;
  t.rm->GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID, ids[1]);
}

// A scan keeps its navigation info from row to row, and with it the note
// that the current page is one of the table's row pages: a change of the
// pages in between (here the page's last rows deleted) makes it ask the map
// again instead of reading the freed page's old slots.
TEST(DiskRecordManagerTest, AKeptNavigationNoticesThatItsPageWentMeanwhile) {
  BytesTable t(2037);
  std::vector<uint8_t> r = t.NewRecord();
  std::vector<TDVERecordID> ids = FillThreePages(t, r);
  TDVENavigationInfo nav;
  nav.SessionID = S;
  nav.RecordBuffer = r.data();
  nav.RecordID = ids[1];
  nav.GetRecordMode = grmNext;
  t.rm->GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  ASSERT_EQ(nav.RecordID, ids[2]);
  t.rm->GetRecordBuffer(nav);
  ASSERT_EQ(nav.RecordID, ids[3]);
  nav.RecordID = ids[2];
  t.rm->DeleteRecord(ids[2], S);
  t.rm->DeleteRecord(ids[3], S);
  t.rm->GetRecordBuffer(nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID, ids[4]);
}

// ---- Items ----

struct ItemsTable : DiskRowsFixture {
  ItemsTable() {
    Add(u"V", bftVarchar, 100);
    Build();
  }
  const TDVEFieldDef& V() const { return *defs.GetDef(0); }
  TDVERecordID Write(int32_t dataSize, uint8_t fill) {
    std::vector<uint8_t> data(static_cast<size_t>(dataSize), fill);
    TDVEDiskItemHeader h;
    h.UncompressedSize = h.CompressedSize = dataSize;
    return rm->WriteItem(S, h, true, data.data());
  }
  std::vector<uint8_t> ReadBack(const TDVERecordID& ref) {
    TDVEMemoryBlock data;
    TDVEDiskItemHeader h;
    const int32_t n = rm->ReadItem(S, ref, data, h, true);
    return std::vector<uint8_t>(data.data(), data.data() + n);
  }
  uint16_t PageType(int32_t pageNo) {
    TDVEPage* page = table.GetPage(S, pageNo, dbstVarchar, 1, {.ReadPage = true});
    const uint16_t type = page->PageType();
    table.PutPage(page);
    return type;
  }
  uint16_t MapValue(int32_t pageNo) {
    TDVETablePageType kind;
    uint16_t value = 0;
    rm->PageMaps().GetPageTypeAndRecordCount(S, pageNo, kind, value);
    return value;
  }
};

TEST(DiskItemsTest, ItemsBelowPageSizeLess6GoToItemPagesTheRestToChains) {
  ItemsTable t;
  const int32_t d = t.rm->PageDataSize();
  const TDVERecordID small = t.Write(d - 7 - 20, 1);  // 20 + data = D - 7
  EXPECT_EQ(t.PageType(small.PageNo), disktable::kPageTypeItems);
  EXPECT_EQ(t.MapValue(small.PageNo), 1);             // D - T - 6
  const TDVERecordID chain = t.Write(d - 6 - 20, 2);  // one chain page
  EXPECT_EQ(t.PageType(chain.PageNo), disktable::kPageTypeItemChain);
  EXPECT_EQ(chain.PageItemNo, 0);
  EXPECT_EQ(t.MapValue(chain.PageNo), 0);
  EXPECT_EQ(t.ReadBack(small), std::vector<uint8_t>(static_cast<size_t>(d - 27), 1));
  EXPECT_EQ(t.ReadBack(chain), std::vector<uint8_t>(static_cast<size_t>(d - 26), 2));
  const TDVERecordID big = t.Write(3 * d, 3);  // ceil((3D + 20) / D) = 4 pages
  EXPECT_EQ(t.ReadBack(big), std::vector<uint8_t>(static_cast<size_t>(3 * d), 3));
}

TEST(DiskItemsTest, NewItemTakesTheSmallestFreeIdAfterTheLastItem) {
  ItemsTable t;
  std::vector<TDVERecordID> refs;
  for (uint8_t i = 0; i < 4; ++i) refs.push_back(t.Write(10 + i, i));
  for (const auto& ref : refs) EXPECT_EQ(ref.PageNo, refs[0].PageNo);
  t.rm->DeleteItemByReference(S, refs[2], t.V());
  const TDVERecordID again = t.Write(50, 9);
  EXPECT_EQ(again.PageItemNo, 2);
  TDVEPage* page = t.table.GetPage(S, again.PageNo, dbstVarchar, 1, {.ReadPage = true});
  const TDVEDataItemsMap items = t.rm->ReadItemsMap(*page, 1);
  t.table.PutPage(page);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].ItemID, 2);  // appended, ids 0, 1, 3, 2
  EXPECT_EQ(items[3].DataSize, 70);
  EXPECT_EQ(t.ReadBack(refs[3]), std::vector<uint8_t>(13, 3));
  EXPECT_EQ(t.ReadBack(again), std::vector<uint8_t>(50, 9));
}

// Items written one after another into the same page, between deletes
// that change its directory, texts replaced in their own place (the same
// count, other sizes) and ids above the page's count still in use: each
// new item takes the smallest id no other item of its page has, at the end
// of the page's data, and every item reads back as written.
TEST(DiskItemsTest, NewItemsTakeTheSmallestFreeIdAcrossWritesAndDeletes) {
  ItemsTable t;
  std::mt19937 rng(20261220);
  std::vector<std::pair<TDVERecordID, std::vector<uint8_t>>> live;
  auto check = [&](const TDVERecordID& written) {
    TDVEPage* page = t.table.GetPage(S, written.PageNo, dbstVarchar, 1, {.ReadPage = true});
    const TDVEDataItemsMap items = t.rm->ReadItemsMap(*page, 1);
    t.table.PutPage(page);
    ASSERT_FALSE(items.empty());
    // Written last, so last in the directory.
    EXPECT_EQ(items.back().ItemID, written.PageItemNo);
    std::vector<bool> taken(items.size() + 1, false);
    for (size_t k = 0; k + 1 < items.size(); ++k) {
      EXPECT_NE(items[k].ItemID, written.PageItemNo) << "id twice on page " << written.PageNo;
      if (items[k].ItemID < taken.size()) taken[items[k].ItemID] = true;
    }
    const auto smallest = static_cast<uint16_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    EXPECT_EQ(written.PageItemNo, smallest);
  };
  // Ids 0 to 5, then 1 to 4 gone: 5 stays above the count of two.
  for (uint8_t i = 0; i < 6; ++i) live.push_back({t.Write(20, i), std::vector<uint8_t>(20, i)});
  for (int i = 4; i >= 1; --i) {
    t.rm->DeleteItemByReference(S, live[static_cast<size_t>(i)].first, t.V());
    live.erase(live.begin() + i);
  }
  for (int step = 0; step < 400; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      const int32_t size = 1 + static_cast<int32_t>(rng() % 90);
      const auto fill = static_cast<uint8_t>(step);
      const TDVERecordID ref = t.Write(size, fill);
      ASSERT_NO_FATAL_FAILURE(check(ref)) << "step " << step;
      live.push_back({ref, std::vector<uint8_t>(static_cast<size_t>(size), fill)});
    } else if (rng() % 2 == 0) {
      // Mostly the last one written, on the page the next write takes.
      const size_t k = rng() % 2 == 0 ? live.size() - 1 : rng() % live.size();
      const int32_t size = 1 + static_cast<int32_t>(rng() % 90);
      std::vector<uint8_t> bytes(static_cast<size_t>(size), static_cast<uint8_t>(step));
      TDVEDiskItemHeader h;
      h.UncompressedSize = h.CompressedSize = size;
      live[k] = {t.rm->ReplaceVarcharItem(S, 0, live[k].first, t.V(), h, bytes.data()), bytes};
    } else {
      const size_t k = rng() % live.size();
      t.rm->DeleteItemByReference(S, live[k].first, t.V());
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  for (const auto& [ref, bytes] : live) EXPECT_EQ(t.ReadBack(ref), bytes);
}

// A scan keeps the item page it reads its texts from, and where the page's
// items lie: a change of the page in between (an item before the others
// deleted, the rest moving up; one added in its place) makes it read the
// page's directory again, also for the ids it read before, and a deleted
// id is refused as from a fresh read.
TEST(DiskItemsTest, AKeptItemPageIsReadByItsDirectoryAsItIsNow) {
  ItemsTable t;
  const TDVERecordID a = t.Write(30, 1);
  const TDVERecordID b = t.Write(40, 2);
  const TDVERecordID c = t.Write(50, 3);
  ASSERT_TRUE(a.PageNo == b.PageNo && b.PageNo == c.PageNo);
  TDVENavigationInfo nav;
  nav.SessionID = S;
  auto read = [&](const TDVERecordID& ref) {
    TDVEMemoryBlock buffer;
    TDVEDiskItemHeader header;
    TDVEHeldPage page(t.table, nullptr);
    const uint8_t* bytes = nullptr;
    const int32_t n = t.rm->ReadItemBytes(S, ref, buffer, header, true, page, bytes, &nav);
    return std::vector<uint8_t>(bytes, bytes + n);
  };
  EXPECT_EQ(read(b), std::vector<uint8_t>(40, 2));
  EXPECT_EQ(read(c), std::vector<uint8_t>(50, 3));
  t.rm->DeleteItemByReference(S, a, t.V());
  EXPECT_EQ(read(c), std::vector<uint8_t>(50, 3));
  EXPECT_EQ(read(b), std::vector<uint8_t>(40, 2));
  EXPECT_DVE_ERROR(read(a), 10549);
  const TDVERecordID again = t.Write(20, 9);
  ASSERT_EQ(again.PageNo, a.PageNo);
  EXPECT_EQ(read(again), std::vector<uint8_t>(20, 9));
  EXPECT_EQ(read(b), std::vector<uint8_t>(40, 2));
}

TEST(DiskItemsTest, DeletingCompactsThePageAndTheLastItemFreesIt) {
  ItemsTable t;
  const TDVERecordID a = t.Write(30, 1);
  const TDVERecordID b = t.Write(40, 2);
  const TDVERecordID c = t.Write(50, 3);
  const uint16_t before = t.MapValue(a.PageNo);
  t.rm->DeleteItemByReference(S, b, t.V());
  EXPECT_EQ(t.MapValue(a.PageNo), before + 60 + 4);
  EXPECT_EQ(t.ReadBack(c), std::vector<uint8_t>(50, 3));
  EXPECT_DVE_ERROR(t.ReadBack(b), 10549);
  EXPECT_DVE_ERROR(t.rm->DeleteItemByReference(S, b, t.V()), 10546);
  t.rm->DeleteItemByReference(S, a, t.V());
  t.rm->DeleteItemByReference(S, c, t.V());
  EXPECT_EQ(t.MapValue(a.PageNo), 0xFFFF);
  t.table.Commit();
  EXPECT_FALSE(t.store.allocated.count(a.PageNo));
}

// Reads that go from page to page, between deletes and writes that move
// the items of the pages read: each read finds its own item's bytes, also
// when more pages are read in turn than the reader keeps directories of,
// and when two pages' directories hold the same entries.
TEST(DiskItemsTest, ReadsAcrossPagesFindTheirItemsWhileThePagesChange) {
  ItemsTable t;
  std::mt19937 rng(41);
  struct Item {
    TDVERecordID ref;
    std::vector<uint8_t> bytes;
  };
  std::vector<Item> items;
  uint8_t fill = 0;
  const auto write = [&](int32_t size) {
    ++fill;
    items.push_back({t.Write(size, fill), std::vector<uint8_t>(static_cast<size_t>(size), fill)});
  };
  // Pages of items of one size: their directories hold the same entries.
  for (int32_t k = 0; k < 120; ++k) write(80);
  for (int32_t k = 0; k < 600; ++k) write(static_cast<int32_t>(rng() % 200) + 1);
  std::set<int32_t> pages;
  for (const Item& item : items) pages.insert(item.ref.PageNo);
  ASSERT_GT(pages.size(), 8u);
  for (int32_t step = 0; step < 4000; ++step) {
    const size_t at = rng() % items.size();
    const uint32_t what = rng() % 10;
    if (what == 0 && items.size() > 50) {
      t.rm->DeleteItemByReference(S, items[at].ref, t.V());
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (what == 1) {
      write(static_cast<int32_t>(rng() % 200) + 1);
    } else {
      ASSERT_EQ(t.ReadBack(items[at].ref), items[at].bytes) << "step " << step;
    }
  }
  for (const Item& item : items) EXPECT_EQ(t.ReadBack(item.ref), item.bytes);
}

TEST(DiskItemsTest, AChainThatEndsEarlyIsAnError) {
  ItemsTable t;
  const TDVERecordID chain = t.Write(6000, 4);  // two pages
  t.table.Commit();
  std::vector<uint8_t>& first = t.store.Stored(chain.PageNo);
  platform::PutI32(first.data() + diskformat::kPageNextPageNoOffset, -1);
  t.table.Cache().ClearAllSharedPages();
  EXPECT_DVE_ERROR(t.ReadBack(chain), 10538,
                   "Error reading row data - invalid DataSize. DataSize = 4055, CompressedSize = 6000, TableName = "
                   "'T', PageNo = " +
                       std::to_string(chain.PageNo) + " - Native error: 10538");
}

TEST(DiskItemsTest, DamagedItemPagesGiveErrorsNotWildReads) {
  ItemsTable t;
  const TDVERecordID a = t.Write(30, 1);
  t.table.Commit();
  const int32_t d = t.rm->PageDataSize();
  struct Case {
    const char* what;
    int offset;
    uint16_t value;
    int32_t code;
  };
  const Case cases[] = {
      {"no items", d - 2, 0, 10537},
      {"too many items", d - 2, 2000, 10537},
      {"item larger than the page", d - 4, 5000, 10534},
      {"header disagrees", 12, 29, 10516},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> saved = t.store.Stored(a.PageNo);
    std::vector<uint8_t>& page = t.store.Stored(a.PageNo);
    platform::PutU16(page.data() + 21 + c.offset, c.value);
    t.table.Cache().ClearAllSharedPages();
    EXPECT_DVE_ERROR(t.ReadBack(a), c.code) << c.what;
    t.store.Stored(a.PageNo) = saved;
    t.table.Cache().ClearAllSharedPages();
  }
  EXPECT_EQ(t.ReadBack(a).size(), 30u);
}

// A chain whose link leads back into itself is not walked for ever, and a
// link to a page of another kind frees nothing of it: each runs on past the
// pages the value's bytes need, which stops the delete before it frees a
// page, and the session's pages are given up.
TEST(DiskItemsTest, DeletingADamagedChainEnds) {
  struct Case {
    const char* what;
    int link;  // 0: the first page, 1: the second page itself, 2: a row page
    int32_t code;
  };
  for (const Case c : {Case{"back to the first page", 0, kDVEItemChainShared},
                       Case{"to itself", 1, kDVEItemChainShared}, Case{"to a page of rows", 2, kDVEItemChainShared}}) {
    ItemsTable t;
    std::vector<uint8_t> r = t.NewRecord();
    t.SetText(r, 0, "row");
    const TDVERecordID row = t.Insert(r);
    const TDVERecordID chain = t.Write(6000, 4);  // two pages
    t.table.Commit();
    TDVEPage* first = t.table.GetPage(S, chain.PageNo, dbstVarchar, 1, {.ReadPage = true});
    const int32_t second = first->NextPageNo();
    t.table.PutPage(first);
    ASSERT_NE(second, -1);
    const int32_t target = c.link == 0 ? chain.PageNo : c.link == 1 ? second : row.PageNo;
    platform::PutI32(t.store.Stored(second).data() + diskformat::kPageNextPageNoOffset, target);
    t.table.Cache().ClearAllSharedPages();
    EXPECT_DVE_ERROR(t.rm->DeleteItemByReference(S, chain, t.V()), c.code) << c.what;
    t.table.Rollback();
    // The row and its page are untouched in every case.
    EXPECT_TRUE(t.store.allocated.count(row.PageNo)) << c.what;
    EXPECT_EQ(t.Text(t.Read(row), 0), "row") << c.what;
  }
}

// A scan that keeps its pages reads each row page and item page once while
// nothing changes, and reads them again once the cache changed: a row
// rewritten and a row deleted between two steps show as a fresh read would
// show them. A copy of the info keeps no page.
TEST(DiskRecordManagerTest, AScanKeepsItsPagesUntilTheCacheChanges) {
  DiskRowsFixture t;
  t.Add(u"ID", bftSignedInt32);
  t.Add(u"TXT", bftVarchar, 20);
  t.Build();
  std::vector<uint8_t> r = t.NewRecord();
  for (int32_t v = 0; v < 40; ++v) {
    t.Set(r, 0, v);
    t.SetText(r, 1, "text " + std::to_string(v));
    t.Insert(r);
  }
  t.table.Commit();
  const std::vector<TDVERecordID> ids = t.Walk();
  ASSERT_EQ(ids.size(), 40u);

  std::vector<uint8_t> row = t.NewRecord();
  TDVENavigationInfo nav;
  nav.SessionID = S;
  nav.RecordBuffer = row.data();
  nav.KeepPages = true;
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  const int64_t before = t.table.pageGets;
  std::vector<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    t.rm->GetRecordBuffer(nav);
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    seen.push_back(t.Text(row, 1));
  }
  EXPECT_EQ(seen[19], "text 19");
  // One row page, one item page and the map's look-ups, not two a row.
  EXPECT_LT(t.table.pageGets - before, 10);
  EXPECT_EQ(TDVENavigationInfo(nav).KeptPages.get(), nullptr);

  // Row 20 rewritten and row 21 deleted in the session, both on the kept
  // pages.
  std::vector<uint8_t> changed = t.Read(ids[20]);
  t.Set(changed, 0, int32_t{2000});
  t.SetText(changed, 1, "changed");
  ASSERT_TRUE(t.rm->UpdateRecord(changed.data(), ids[20], S));
  TDVERecordID gone = ids[21];
  ASSERT_TRUE(t.rm->DeleteRecord(gone, S));
  t.rm->GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID, ids[20]);
  EXPECT_EQ(t.Text(row, 1), "changed");
  t.rm->GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID, ids[22]);
  EXPECT_EQ(t.Text(row, 1), "text 22");

  // The same after a rollback puts the committed rows back.
  t.table.Rollback();
  nav.RecordID = ids[19];
  t.rm->GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID, ids[20]);
  EXPECT_EQ(t.Text(row, 1), "text 20");
}

// ---- Varchar and BLOB fields in rows ----

struct MixedTable : DiskRowsFixture {
  MixedTable(TDVECompressionAlgorithm algorithm = acaNone, uint8_t mode = 0) {
    Add(u"ID", bftSignedInt32);
    TDVEFieldDef* v = Add(u"TXT", bftVarchar, 5000);
    v->BLOBCompressionAlgorithm = algorithm;
    v->BLOBCompressionMode = mode;
    Add(u"W", bftWideVarchar, 20);
    Add(u"B", bftBlob);
    Build();
  }
};

TEST(DiskRowItemsTest, VarcharsAndBLOBsRoundTrip) {
  MixedTable t;
  std::vector<uint8_t> r = t.NewRecord();
  t.Set(r, 0, int32_t{1});
  t.SetText(r, 1, std::string(4500, 'x'));
  t.SetWideText(r, 2, u"wide");
  const std::vector<uint8_t> blob(20000, 0xB1);
  t.SetBLOB(r, 3, blob);
  const TDVERecordID id = t.Insert(r);
  // The buffer's value went to storage: the slot now holds its reference.
  EXPECT_FALSE(IsBLOBModified(r.data(), *t.defs.GetDef(3)));
  EXPECT_EQ(t.blobs.Count(), 0);
  t.Reopen();
  std::vector<uint8_t> back = t.Read(id);
  EXPECT_EQ(t.Text(back, 1), std::string(4500, 'x'));
  std::u16string wide(21, 0);
  ASSERT_TRUE(GetRecordBufferFieldData(2, t.defs, wide.data(), back.data()));
  EXPECT_EQ(std::u16string(wide.c_str()), u"wide");
  EXPECT_EQ(t.BLOB(back, 3), blob);
}

TEST(DiskRowItemsTest, AnEmptyVarcharIsAnItemOfItsTerminator) {
  MixedTable t;
  std::vector<uint8_t> r = t.NewRecord();
  // Record buffers make empty texts NULL; the manager stores what it is given.
  DVESetFieldNull(r.data(), 1, false);
  DVESetFieldNull(r.data(), 2, false);
  t.Insert(r);
  const uint8_t* disk = t.rm->DiskRecordBuffer();
  for (int f : {1, 2}) {
    TDVEMemoryBlock data;
    TDVEDiskItemHeader h;
    const int32_t n = t.rm->ReadItem(S, DVELoadRecordID(disk + t.defs.GetDef(f)->DiskOffset), data, h, true);
    EXPECT_EQ(n, f == 1 ? 1 : 2);
    EXPECT_EQ(h.NumBlocks, -1);
  }
}

TEST(DiskRowItemsTest, UpdatesKeepUnchangedBLOBsAndDropReplacedItems) {
  MixedTable t;
  std::vector<uint8_t> r = t.NewRecord();
  t.Set(r, 0, int32_t{1});
  t.SetText(r, 1, "first");
  t.SetBLOB(r, 3, std::vector<uint8_t>(100, 1));
  const TDVERecordID id = t.Insert(r);
  std::vector<uint8_t> current = t.Read(id);
  const TDVERecordID blobRef = DVELoadRecordID(current.data() + t.defs.GetDef(3)->MemoryOffset);

  t.SetText(current, 1, "second");
  t.rm->UpdateRecord(current.data(), id, S);
  std::vector<uint8_t> back = t.Read(id);
  EXPECT_EQ(t.Text(back, 1), "second");
  EXPECT_EQ(DVELoadRecordID(back.data() + t.defs.GetDef(3)->MemoryOffset), blobRef);

  // A BLOB set to NULL gives its item up.
  DVESetFieldNull(back.data(), 3, true);
  t.rm->UpdateRecord(back.data(), id, S);
  // Its page is free (or reused for the new varchar, never a BLOB page).
  TDVETablePageType kind;
  uint16_t value = 0;
  t.rm->PageMaps().GetPageTypeAndRecordCount(S, blobRef.PageNo, kind, value);
  EXPECT_TRUE(value == 0xFFFF || kind != tptBLOB);
  const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
  EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
  EXPECT_EQ(check.RowCount, 1);
  EXPECT_EQ(check.ItemCount, 1);  // the varchar only
}

// An update that leaves a text as it was keeps that text's item (a later
// row's item on the same page would otherwise push the new one to another
// id); every other change stores the new text, and no item is left
// without its row or shared by two.
TEST(DiskRowItemsTest, UpdatesKeepTheItemsOfTextsTheyLeaveAsTheyWere) {
  struct Case {
    const char* before;  // nullptr: NULL
    const char* after;
    bool kept;
  };
  const Case cases[] = {
      {"same", "same", true},   {"same", "samE", false}, {"same", "sam", false},
      {"same", "samey", false}, {nullptr, "now", false}, {"gone", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "NULL") + " to " + (c.after ? c.after : "NULL"));
    MixedTable t;
    auto setText = [&](std::vector<uint8_t>& r, const char* text) {
      if (text) {
        t.SetText(r, 1, text);
      } else {
        DVESetFieldNull(r.data(), 1, true);
      }
    };
    std::vector<uint8_t> r = t.NewRecord();
    t.Set(r, 0, int32_t{1});
    setText(r, c.before);
    t.SetWideText(r, 2, u"wide");
    const TDVERecordID id = t.Insert(r);
    std::vector<uint8_t> other = t.NewRecord();
    t.Set(other, 0, int32_t{2});
    t.SetText(other, 1, "other");
    t.SetWideText(other, 2, u"other");
    t.Insert(other);

    std::vector<uint8_t> current = t.Read(id);
    auto reference = [&](int field) {
      return DVELoadRecordID(t.rm->DiskRecordBuffer() + t.defs.GetDef(field)->DiskOffset);
    };
    const TDVERecordID text = reference(1);
    const TDVERecordID wide = reference(2);
    setText(current, c.after);
    t.rm->UpdateRecord(current.data(), id, S);
    EXPECT_EQ(reference(2), wide) << "the unchanged wide text";
    if (c.kept) {
      EXPECT_EQ(reference(1), text);
    }

    std::vector<uint8_t> back = t.Read(id);
    if (c.after) {
      EXPECT_EQ(t.Text(back, 1), c.after);
    } else {
      EXPECT_TRUE(DVEIsFieldNull(back.data(), 1));
    }
    std::u16string w(21, 0);
    ASSERT_TRUE(GetRecordBufferFieldData(2, t.defs, w.data(), back.data()));
    EXPECT_EQ(std::u16string(w.c_str()), u"wide");
    const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
    EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
    EXPECT_EQ(check.ItemCount, (c.after ? 1 : 0) + 3);
  }
}

// An update walk's rows: the write of a row compares the texts it leaves
// with the items the walk read, but only while those items are as read.
// Here the row's item is replaced behind it by one of other bytes under the
// same reference: the write must see the new bytes and store its own text.
TEST(DiskRowItemsTest, AnUpdateWalkComparesWithTheTextsItReadOnlyWhileTheyAreAsRead) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "item replaced after the read" : "item as read");
    MixedTable t;
    std::vector<uint8_t> r = t.NewRecord();
    t.Set(r, 0, int32_t{1});
    t.SetText(r, 1, "same");
    t.SetWideText(r, 2, u"wide");
    const TDVERecordID id = t.Insert(r);
    t.rm->SetRememberReadTexts(true);
    std::vector<uint8_t> current = t.Read(id);
    const TDVERecordID text = DVELoadRecordID(t.rm->DiskRecordBuffer() + t.defs.GetDef(1)->DiskOffset);
    if (replaced) {
      t.rm->DeleteItemByReference(S, text, *t.defs.GetDef(1));
      const char other[] = "samE";
      TDVEDiskItemHeader h;
      h.UncompressedSize = h.CompressedSize = sizeof other;
      ASSERT_EQ(t.rm->WriteItem(S, h, true, reinterpret_cast<const uint8_t*>(other)), text)
          << "the new item takes the old one's reference";
    }
    t.rm->UpdateRecord(current.data(), id, S);
    t.rm->SetRememberReadTexts(false);
    if (!replaced) {
      EXPECT_EQ(DVELoadRecordID(t.rm->DiskRecordBuffer() + t.defs.GetDef(1)->DiskOffset), text);
    }
    EXPECT_EQ(t.Text(t.Read(id), 1), "same");
    const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
    EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
    EXPECT_EQ(check.ItemCount, 2);
  }
}

TEST(DiskRowItemsTest, AnInsertedRowNeverSharesAnotherRowsBLOB) {
  MixedTable t;
  std::vector<uint8_t> r = t.NewRecord();
  t.Set(r, 0, int32_t{1});
  t.SetBLOB(r, 3, std::vector<uint8_t>(10, 7));
  const TDVERecordID first = t.Insert(r);
  std::vector<uint8_t> copy = t.Read(first);  // unmodified reference
  const TDVERecordID second = t.Insert(copy);
  TDVERecordID del = first;
  t.rm->DeleteRecord(del, S);
  EXPECT_EQ(t.BLOB(t.Read(second), 3), std::vector<uint8_t>(10, 7));
}

TEST(DiskRowItemsTest, CompressedVarcharsRoundTripAndFailuresAreErrors) {
  MixedTable zlib(acaZLIB, 6);
  std::vector<uint8_t> r = zlib.NewRecord();
  zlib.SetText(r, 1, std::string(3000, 'z'));
  const TDVERecordID id = zlib.Insert(r);
  TDVEMemoryBlock data;
  TDVEDiskItemHeader h;
  zlib.rm->ReadItem(S, DVELoadRecordID(zlib.rm->DiskRecordBuffer() + zlib.defs.GetDef(1)->DiskOffset), data, h, true);
  EXPECT_EQ(h.UncompressedSize, 3001);
  EXPECT_LT(h.CompressedSize, 100);
  EXPECT_EQ(zlib.Text(zlib.Read(id), 1), std::string(3000, 'z'));

  MixedTable bzip(acaBZIP, 0);  // no block size: cannot compress
  std::vector<uint8_t> b = bzip.NewRecord();
  bzip.SetText(b, 1, "lost?");
  EXPECT_DVE_ERROR(bzip.Insert(b), 10550,
                   "Error compressing field data. TableName = 'T', FieldName = 'TXT', CompressionAlgorithm = 2, "
                   "CompressionMode = 0 - Native error: 10550");
  EXPECT_EQ(bzip.rm->GetRecordCount(), 0);
}

// An update whose new text cannot be compressed fails before the row is
// written; the session's pages are discarded and the old value is intact.
// A stored value that does not decompress is an error on reading.
TEST(DiskRowItemsTest, TextsThatDoNotCompressOrDecompressAreErrorsNotLostValues) {
  MixedTable t(acaZLIB, 6);
  std::vector<uint8_t> r = t.NewRecord();
  t.Set(r, 0, int32_t{1});
  t.SetText(r, 1, std::string(3000, 'k'));
  const TDVERecordID id = t.Insert(r);
  t.table.Commit();

  std::vector<uint8_t> changed = t.Read(id);
  t.SetText(changed, 1, "new value");
  TDVEFieldDef& text = *t.defs.GetDef(1);
  text.BLOBCompressionAlgorithm = acaPPM;
  text.BLOBCompressionMode = 0;
  EXPECT_DVE_ERROR(t.rm->UpdateRecord(changed.data(), id, S), 10550);
  t.table.Rollback();
  text.BLOBCompressionAlgorithm = acaZLIB;
  text.BLOBCompressionMode = 6;
  EXPECT_EQ(t.Text(t.Read(id), 1), std::string(3000, 'k'));

  // Damage the stored bytes: the first data byte after the item header.
  const TDVERecordID item = DVELoadRecordID(t.rm->DiskRecordBuffer() + text.DiskOffset);
  std::vector<uint8_t>& page = t.store.Stored(item.PageNo);
  ASSERT_FALSE(page.empty());
  page[21 + 20] ^= 0xFF;
  page[21 + 21] ^= 0xFF;
  t.table.Cache().ClearAllSharedPages();
  TDVENavigationInfo nav;
  nav.SessionID = S;
  nav.RecordID = id;
  std::vector<uint8_t> back = t.NewRecord();
  nav.RecordBuffer = back.data();
  EXPECT_DVE_ERROR(t.rm->GetRecordBuffer(nav), 10519);
  const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
  ASSERT_EQ(check.Problems.size(), 1u);
  EXPECT_NE(platform::Utf16ToUtf8(check.Problems[0]).find("Native error: 10551"), std::string::npos)
      << platform::Utf16ToUtf8(check.Problems[0]);
}

TEST(DiskRowItemsTest, FieldsThatCannotCompressAreRefusedWhenDefined) {
  struct Case {
    TDVECompressionAlgorithm algorithm;
    uint8_t mode;
    bool ok;
  };
  const Case cases[] = {{acaZLIB, 0, true},  {acaNone, 0, true}, {acaBZIP, 9, true},  {acaPPM, 1, true},
                        {acaBZIP, 0, false}, {acaPPM, 0, false}, {acaZLIB, 10, false}};
  for (const Case& c : cases) {
    TDVEFieldDefs defs;
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(u"B");
    f->SetFieldDefDataType(bftBlob, 0);
    f->BLOBCompressionAlgorithm = c.algorithm;
    f->BLOBCompressionMode = c.mode;
    if (c.ok) {
      EXPECT_NO_THROW(DVECheckFieldCompressionSettings(defs, u"T"));
    } else {
      EXPECT_DVE_ERROR(DVECheckFieldCompressionSettings(defs, u"T"), 10533);
    }
  }
}

// A row's text that takes another value is written over its old item where
// the old item's page has room for the new one beside the others (the same
// reference, no new page); the items after it on the page move and keep
// their bytes. Where the room is short by a byte, or the new text needs a
// chain, the old item goes and the new one is stored elsewhere; an old
// chain goes whole. Either way the page map's free bytes agree with the
// pages and every row reads its own texts.
TEST(DiskRowItemsTest, AChangedTextTakesItsOldItemsPlaceWhereItsPageHasRoom) {
  struct Case {
    const char* what;
    int32_t before;  // the middle row's text length; 1000 for the others
    // The new length: extra plus the old page's free bytes (-1: none).
    int32_t after;
    int32_t afterPlusFree;
    bool inPlace;
  };
  const Case cases[] = {
      {"same length", 1000, 1000, -1, true},
      {"shorter", 1000, 10, -1, true},
      {"longer by exactly the room", 1000, 0, 1000, true},
      {"longer by a byte more than the room", 1000, 0, 1001, false},
      {"a chain", 1000, 4500, -1, false},
      {"from a chain", 4500, 10, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixedTable t;
    std::vector<TDVERecordID> ids;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 3; ++i) {
      std::vector<uint8_t> r = t.NewRecord();
      t.Set(r, 0, i);
      texts.push_back(std::string(static_cast<size_t>(i == 1 ? c.before : 1000), static_cast<char>('a' + i)));
      t.SetText(r, 1, texts.back());
      ids.push_back(t.Insert(r));
    }
    std::vector<uint8_t> current = t.Read(ids[1]);
    auto reference = [&] { return DVELoadRecordID(t.rm->DiskRecordBuffer() + t.defs.GetDef(1)->DiskOffset); };
    const TDVERecordID old = reference();
    auto freeOn = [&](int32_t pageNo) {
      TDVETablePageType kind;
      uint16_t value = 0;
      t.rm->PageMaps().GetPageTypeAndRecordCount(S, pageNo, kind, value);
      return static_cast<int32_t>(value);
    };
    const int32_t oldFree = freeOn(old.PageNo);
    const int32_t length = c.afterPlusFree >= 0 ? c.afterPlusFree + oldFree : c.after;
    texts[1] = std::string(static_cast<size_t>(length), 'n');
    t.SetText(current, 1, texts[1]);
    t.rm->UpdateRecord(current.data(), ids[1], S);
    const TDVERecordID now = reference();
    EXPECT_EQ(now == old, c.inPlace);
    if (c.inPlace) {
      EXPECT_EQ(freeOn(old.PageNo), oldFree + (c.before + 21) - (length + 21));
    } else if (c.before == 1000) {
      EXPECT_EQ(freeOn(old.PageNo), oldFree + c.before + 21 + 4) << "as after a delete";
    } else {
      EXPECT_EQ(freeOn(old.PageNo), 0xFFFF) << "the old chain's page is free";
    }
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(t.Text(t.Read(ids[i]), 1), texts[i]) << "row " << i;
    t.Reopen();
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(t.Text(t.Read(ids[i]), 1), texts[i]) << "row " << i;
    const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
    EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
    EXPECT_EQ(check.ItemCount, 3);
  }
}

// Thousands of rows with items, changed at random, then read back in order.
TEST(DiskRowItemsTest, ManyRowsSurviveChangesAndReopening) {
  MixedTable t;
  std::mt19937 rng(7);
  std::map<int32_t, std::pair<TDVERecordID, std::string>> rows;
  for (int32_t i = 0; i < 3000; ++i) {
    std::vector<uint8_t> r = t.NewRecord();
    t.Set(r, 0, i);
    const std::string text(rng() % 300 + 1, static_cast<char>('a' + i % 26));
    t.SetText(r, 1, text);
    rows[i] = {t.Insert(r), text};
  }
  for (int32_t i = 0; i < 3000; i += 7) {
    TDVERecordID id = rows[i].first;
    t.rm->DeleteRecord(id, S);
    rows.erase(i);
  }
  for (int32_t i = 1; i < 3000; i += 5) {
    if (!rows.count(i)) continue;
    std::vector<uint8_t> r = t.Read(rows[i].first);
    const std::string text(rng() % 2000 + 1, 'U');
    t.SetText(r, 1, text);
    t.rm->UpdateRecord(r.data(), rows[i].first, S);
    rows[i].second = text;
  }
  t.Reopen();
  EXPECT_EQ(t.rm->GetRecordCount(), static_cast<int64_t>(rows.size()));
  std::map<int32_t, std::string> seen;
  for (const TDVERecordID& id : t.Walk()) {
    std::vector<uint8_t> r = t.Read(id);
    int32_t key = 0;
    ASSERT_TRUE(GetRecordBufferFieldData(0, t.defs, &key, r.data()));
    EXPECT_EQ(rows.at(key).first, id);
    seen[key] = t.Text(r, 1);
  }
  ASSERT_EQ(seen.size(), rows.size());
  for (const auto& [key, row] : rows) EXPECT_EQ(seen[key], row.second) << key;
  const TDVEDiskTableCheckResult check = t.rm->CheckTable(S);
  EXPECT_TRUE(check.Problems.empty()) << (check.Problems.empty() ? "" : platform::Utf16ToUtf8(check.Problems[0]));
  EXPECT_EQ(check.RowCount, static_cast<int64_t>(rows.size()));
}

}  // namespace
}  // namespace dve
