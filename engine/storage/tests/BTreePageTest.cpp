/*
 * Checks single B-tree pages and the key paths that lead to their entries. The tests create a root
 * or fill a small tree, fetch a page and work on it through its controller, with page edits
 * wrapped in the tree's Change call. They cover the layout of a fresh root, searches within a
 * leaf, the byte limits at which a page overflows, splits or underflows, and the errors raised for
 * misuse. Expected counts follow from 4096-byte pages with an 18-byte header, which leaves 4078
 * bytes for entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBTree.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/tests/support/BTreeTestSupport.h"

namespace dve {
namespace {

using testing::IntTree;
using testing::kSession;

// The second number stays between 0 and 6 for n of zero or more. Equal keys inserted with Rid(v)
// also share the same record ID.
TDVERecordID Rid(int32_t n) {
  return {n, static_cast<uint16_t>(n % 7)};
}

TEST(BTreePage, FreshRootLayout) {
  IntTree t(4096);
  const int32_t rootNo = t.tree.CreateRoot(kSession);
  TDVEBTree::PagePtr root = t.tree.GetBTreePage(kSession, rootNo);
  const uint8_t* b = root->PageBuffer();
  EXPECT_EQ(b[btreepage::kIsRootOffset], 1);
  EXPECT_EQ(b[btreepage::kIsLeafOffset], 1);
  EXPECT_EQ(root->LeftPageNo(), -1);
  EXPECT_EQ(root->RightPageNo(), -1);
  EXPECT_EQ(b[btreepage::kHasKeysOffset], 1);
  EXPECT_EQ(b[btreepage::kHasSuffixesOffset], 0);
  // One flag byte plus a four-byte integer. A leaf entry adds a six-byte record reference to it,
  // hence 5 + 6 below.
  EXPECT_EQ(root->KeyPrefixSize(), 5);
  EXPECT_EQ(root->EntryCount(), 0);
  EXPECT_EQ(root->PagePrefixSize(), 0);
  EXPECT_EQ(root->EntriesOffset(), 18);
  EXPECT_EQ(root->EntrySize(), 5 + 6);
}

// In-page searches over a leaf holding 1, 3, 3, 3, 5.
TEST(BTreePage, SearchesInsideALeaf) {
  IntTree t(4096);
  for (int v : {1, 3, 3, 3, 5}) t.Insert(v, Rid(v));
  TDVEBTree::PagePtr leaf = t.tree.GetBTreePage(kSession, t.tree.RootPageNo());
  ASSERT_EQ(leaf->EntryCount(), 5);
  TDVEBTreePageController& c = leaf->Controller();
  struct Case {
    int key;
    TDVEKeySearchMode mode;
    bool found;
    int position;
  };
  // On a miss the position is where the key would go: 4 belongs before the 5 at position 4, and 9
  // gives 5, one past the last entry. Among the three equal keys at 1 to 3 the mode picks the end.
  const Case cases[] = {{3, TDVEKeySearchMode::FirstEqual, true, 1}, {3, TDVEKeySearchMode::LastEqual, true, 3},
                        {4, TDVEKeySearchMode::AnyEqual, false, 4},  {0, TDVEKeySearchMode::AnyEqual, false, 0},
                        {9, TDVEKeySearchMode::AnyEqual, false, 5},  {1, TDVEKeySearchMode::LastEqual, true, 0}};
  for (const Case& k : cases) {
    int32_t p = -1;
    EXPECT_EQ(c.FindKeyPosition(t.Key(k.key).data(), 0, k.mode, p), k.found) << k.key;
    EXPECT_EQ(p, k.position) << k.key;
  }

  struct CondCase {
    bool first;
    TDVESearchCondition cond;
    int key;
    int entry;  // -1: fails
  };
  // The flag chooses the first or last entry that meets the condition. The last entry lower than 3
  // is entry 0, the last one not above 4 is entry 3, and scNone ignores the key and gives an end
  // of the page.
  const CondCase conds[] = {
      {true, scGreater, 3, 4},        {false, scLower, 3, 0},       {false, scGreater, 5, -1},
      {true, scEqual, 3, 1},          {false, scEqual, 3, 3},       {true, scEqual, 4, -1},
      {true, scLower, 1, -1},         {true, scLower, 2, 0},        {true, scLowerEqual, 1, 0},
      {true, scLowerEqual, 0, -1},    {true, scGreaterEqual, 3, 1}, {true, scGreaterEqual, 6, -1},
      {false, scLowerEqual, 4, 3},    {false, scLowerEqual, 3, 3},  {false, scGreaterEqual, 5, 4},
      {false, scGreaterEqual, 6, -1}, {true, scNone, 0, 0},         {false, scNone, 0, 4},
  };
  for (const CondCase& k : conds) {
    TDVEKeyPath path;
    const std::vector<uint8_t> key = t.Key(k.key);
    const bool ok = k.first ? c.FindFirstInPage(key.data(), k.cond, path) : c.FindLastInPage(key.data(), k.cond, path);
    EXPECT_EQ(ok, k.entry >= 0) << k.first << " " << int(k.cond) << " " << k.key;
    // The path is read only after a success, since a failed search need not leave an item in it.
    if (ok && k.entry >= 0) {
      EXPECT_EQ(path.Count, 1);
      EXPECT_EQ(path.Items[0].EntryNo, k.entry) << k.first << " " << int(k.cond) << " " << k.key;
      EXPECT_EQ(path.Items[0].EntryCount, 5);
    }
  }
}

// Two one-byte columns make a 4-byte key and 10-byte leaf entries.
class TenByteEntries : public ::testing::Test {
 protected:
  TenByteEntries() : t(4096) {
    // The integer part set up by IntTree has to go before the root is created, so that the page is
    // laid out for the two one-byte parts.
    t.tree.KeyRef().Parts.clear();
    t.tree.KeyRef().AddPart(1, 0, 1, bftUnsignedInt8);
    t.tree.KeyRef().AddPart(2, 1, 1, bftUnsignedInt8);
  }
  // The high byte goes into the first part, so keys sort like n from 0 to 65535: 255 is {0, 0, 0,
  // 255} and 256 is {0, 1, 0, 0}.
  std::vector<uint8_t> Key(int n) { return {0, static_cast<uint8_t>(n >> 8), 0, static_cast<uint8_t>(n)}; }
  IntTree t;
};

TEST_F(TenByteEntries, CapacityOverflowAndTheSplitOfAFullRoot) {
  const int32_t rootNo = t.tree.CreateRoot(kSession);
  t.tree.Change(kSession, [&] {
    TDVEBTree::PagePtr root = t.tree.GetBTreePage(kSession, rootNo);
    ASSERT_EQ(root->EntrySize(), 10);
    TDVEBTreePageController& c = root->Controller();
    uint8_t ref[6] = {};
    // 406 entries use 18 + 4060 = 4078 bytes, so one more still fits in 4096.
    for (int i = 0; i < 406; ++i) c.InsertEntryAt(Key(i + 1).data(), ref, i);
    EXPECT_TRUE(c.HasRoomForEntry());
    c.InsertEntryAt(Key(407).data(), ref, 406);
    EXPECT_FALSE(c.HasRoomForEntry());  // 4088 bytes used
    EXPECT_FALSE(c.IsOverflowed());
    c.InsertEntryAt(Key(408).data(), ref, 407);  // the buffer grows for it
    EXPECT_TRUE(c.IsOverflowed());               // 4098 bytes
    EXPECT_EQ(root->EntryCount(), 408);
    // Back to 407 entries, so that the page fits again before the change ends.
    c.DeleteEntryAt(407);
  });
  // The 408th insertion through the tree, below every key, splits the root
  // in two halves (one at the end would leave the left page full).
  t.tree.InsertEntry(kSession, Key(0).data(), {407, 0});
  // The root is fetched again because the split has turned it from a leaf into a node; its page
  // number stays the same and the entries move to two children.
  TDVEBTree::PagePtr root = t.tree.GetBTreePage(kSession, rootNo);
  ASSERT_FALSE(root->IsLeaf());
  ASSERT_EQ(root->EntryCount(), 2);
  TDVEBTree::PagePtr left = t.tree.GetBTreePage(kSession, root->ChildPageNoAt(0));
  TDVEBTree::PagePtr right = t.tree.GetBTreePage(kSession, root->ChildPageNoAt(1));
  EXPECT_EQ(left->EntryCount(), 204);
  EXPECT_EQ(right->EntryCount(), 204);
  // Each root entry carries the lowest key of its child: Key(0), four zero bytes, on the left and
  // Key(204) on the right.
  EXPECT_EQ(std::vector<uint8_t>(root->GetPKey(0), root->GetPKey(0) + 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(std::memcmp(root->GetPKey(1), right->GetPKey(0), 4), 0);
  EXPECT_EQ(left->RightPageNo(), right->PageNo());
  EXPECT_EQ(right->LeftPageNo(), left->PageNo());
  EXPECT_FALSE(left->IsRoot());
  EXPECT_TRUE(right->IsLeaf());
  EXPECT_EQ(t.tree.RootPageNo(), rootNo);

  // A non-root page is underflowed below half of 4078 bytes.
  t.tree.Change(kSession, [&] {
    TDVEBTreePageController& c = left->Controller();
    while (left->EntryCount() > 204) c.DeleteEntryAt(0);
    // Half of 4078 is 2039. 204 entries take 2040 bytes and just pass, while 203 take 2030 and
    // fall below.
    EXPECT_FALSE(c.IsUnderflowed());
    c.DeleteEntryAt(0);
    EXPECT_EQ(left->EntryCount(), 203);
    EXPECT_TRUE(c.IsUnderflowed());
    EXPECT_FALSE(root->Controller().IsUnderflowed());  // never the root
  });
}

TEST(BTreePage, KeyPathLevelsAndComparison) {
  TDVEKeyPath a, b;
  // The arguments are page number, entry number and entry count, added from the root downwards.
  a.AddItem(4, 1, 3);
  a.AddItem(9, 2, 10);
  b.Assign(a);
  EXPECT_EQ(a.Compare(b), 0);
  // The first level is equal, so the second decides: entry 2 comes before entry 5.
  b.Items[1].EntryNo = 5;
  EXPECT_EQ(a.Compare(b), -1);
  EXPECT_EQ(b.Compare(a), 1);
  // 1/3 + 2/30
  EXPECT_DOUBLE_EQ(a.GetApproxRecNoInPercents(), 0.4);
  // Both paths take entry 1 of page 4, so they must reach the same page below it; 9 against 8
  // cannot be ordered and raises an error.
  b.Items[1].PageNo = 8;
  EXPECT_DVE_ERROR(a.Compare(b), 20052, "Invalid index key path - Native error: 20052");
  // Paths of different depth cannot be compared either.
  b.DeleteLastItem();
  EXPECT_DVE_ERROR(a.Compare(b), 20051, "Invalid index key path - Native error: 20051");
  EXPECT_TRUE(a.PageExists(9));
  EXPECT_FALSE(b.PageExists(9));

  TDVEKeyPath deep;
  // Items 0 to 31 fill the path, and the next one is refused with its number, 32, in the message.
  for (int i = 0; i < 32; ++i) deep.AddItem(i, 0, 1);
  EXPECT_DVE_ERROR(deep.AddItem(77, 1, 2), 11660,
                   "Error in index system: adding item to key path with invalid ItemNo = 32. PageNo = 77, EntryNo = "
                   "1, EntryCount = 2 - Native error: 11660");
}

TEST(BTreePage, PageErrors) {
  IntTree t(4096);
  const int32_t rootNo = t.tree.CreateRoot(kSession);
  TDVEBTree::PagePtr root = t.tree.GetBTreePage(kSession, rootNo);
  TDVEKeyPath path;
  uint8_t ref[4] = {};
  // The fresh root is a leaf and the path is empty, so both node operations must raise an error
  // instead of editing the page.
  EXPECT_DVE_ERROR(root->InsertNodeEntry(kSession, t.Key(1).data(), ref, path), 20020,
                   "Internal index error - Native error: 20020");
  EXPECT_DVE_ERROR(root->DeleteNodeEntry(kSession, path, true), 20024);
  t.tree.Change(kSession, [&] {
    EXPECT_DVE_ERROR(root->Controller().DeleteEntryAt(0), 20025, "Index error: page is empty - Native error: 20025");
  });
}

}  // namespace
}  // namespace dve
