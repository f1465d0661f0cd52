// The work inside one index page, and the tree operations of leaves and
// nodes: recursive descent, splits upwards and merges with neighbours.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEBTree.h"
#include "engine/storage/DVEBTreePage.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {

using namespace btreepage;

namespace {

// Descents along child links call this at each level, so a damaged tree whose links run in a
// circle ends in an error instead of endless recursion. EntryNo is given as -1 because no single
// entry is at fault.
void CheckDepth(int32_t depth, int32_t pageNo) {
  if (depth >= kMaxLevels)
    throw EDVEException(20035, u"Index integrity violated. Invalid tree depth. PageNo=%d EntryNo=%d", {pageNo, -1});
}

}  // namespace

// ---- Inside one page --------------------------------------------------------

bool TDVEBTreePageController::HasRoomForEntry() const {
  // An entry that fills the page to its last byte still fits; only a total above PageSize() counts
  // as overflow, here and in IsOverflowed.
  return (FPage.EntryCount() + 1) * FPage.EntrySize() + FPage.PagePrefixSize() + kHeaderSize <= FPage.PageSize();
}

bool TDVEBTreePageController::IsOverflowed() const {
  return FPage.EntryCount() * FPage.EntrySize() + FPage.PagePrefixSize() + kHeaderSize > FPage.PageSize();
}

// Half is measured on the bytes left after header and page prefix. With 1000 such bytes and
// entries of 100, four entries (400 < 500) underflow and five do not. The root has no neighbour to
// merge with, so it never counts as underflowed.
bool TDVEBTreePageController::IsUnderflowed() const {
  if (FPage.IsRoot()) return false;
  return FPage.EntryCount() * FPage.EntrySize() < (FPage.PageSize() - FPage.PagePrefixSize() - kHeaderSize) / 2;
}

bool TDVEBTreePageController::CanMergeWith(const TDVEBTreePage& page) const {
  // An empty page always goes: merging it adds nothing to its neighbour,
  // and an empty page must not stay in the tree.
  if (FPage.EntryCount() == 0) return true;
  // The comparison is strict, so two pages whose entries would fill the target exactly stay apart.
  return (FPage.EntryCount() + page.EntryCount()) * FPage.EntrySize() + FPage.EntriesOffset() < page.PageSize();
}

// Makes room for just one entry beyond the page size. An insert may therefore overfill the page
// for a moment, and the caller has to split it or share its entries before the next insert.
void TDVEBTreePageController::EnlargeForEntry() {
  FPage.EnlargePageBuffer(FPage.PageSize() + FPage.EntrySize());
}

// The sign is that of the sought key against the entry: negative when the key sorts before it.
int TDVEBTreePageController::CompareKeyAt(const uint8_t* key, int32_t keyPosition) const {
  return FPage.KeyRef().CompareKeys(key, FPage.GetPKey(keyPosition));
}

bool TDVEBTreePageController::ReferenceMatchesAt(const uint8_t* reference, int32_t refPosition) const {
  return TDVEBTreeKeyRef::CompareReferences(reference, FPage.GetPReference(refPosition), FPage.ReferenceSize());
}

// Binary search over the entries from startPosition on. Nodes pass 1, because the key of their
// entry 0 is never compared. Without a match, position is where the key would go: with keys 10,
// 20, 20, 30 the key 25 gives 3. For key 20 the search hits 1, FirstEqual stays at 1 and LastEqual
// moves to 2.
bool TDVEBTreePageController::FindKeyPosition(const uint8_t* key, int32_t startPosition, TDVEKeySearchMode mode,
                                              int32_t& position) const {
  const int32_t count = FPage.EntryCount();
  if (count == 0) {
    position = 0;
    return false;
  }
  const TDVEBTreeKeyRef& keyRef = FPage.KeyRef();
  const uint8_t* entries = FPage.GetPKey(0);
  const int32_t entrySize = FPage.EntrySize();
  auto compareAt = [&](int32_t p) { return keyRef.CompareKeys(key, entries + static_cast<ptrdiff_t>(p) * entrySize); };
  int32_t low = startPosition;
  int32_t high = count - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int c = compareAt(middle);
    if (c < 0) {
      high = middle - 1;
    } else if (c > 0) {
      low = middle + 1;
    } else {
      position = middle;
      // The halving may land anywhere in a run of equal keys, so the ends of the run are reached
      // step by step. The walk down stops at startPosition, which keeps entry 0 of a node out of
      // it.
      if (mode == TDVEKeySearchMode::FirstEqual) {
        while (position - 1 >= startPosition && compareAt(position - 1) == 0) --position;
      } else if (mode == TDVEKeySearchMode::LastEqual) {
        while (position + 1 < count && compareAt(position + 1) == 0) ++position;
      }
      return true;
    }
  }
  // Here low is the first entry greater than the key, or count when there is none; callers rely on
  // this for their range conditions.
  position = low;
  return false;
}

// Opens a gap at keyPosition by moving the later entries up by one. keyPosition may equal the
// entry count, which appends. A null key leaves the key bytes zero.
void TDVEBTreePageController::InsertEntryAt(const uint8_t* key, const uint8_t* reference, int32_t keyPosition) {
  // Enlarging comes before the entry pointer is taken, so that the pointer refers to the buffer
  // which has room for the extra entry.
  if (!HasRoomForEntry()) EnlargeForEntry();
  // SplitPosition reads this afterwards to recognise an entry appended at the end of the last
  // leaf.
  FInsertedAt = keyPosition;
  const int32_t count = FPage.EntryCount();
  const auto entrySize = static_cast<size_t>(FPage.EntrySize());
  uint8_t* entry = FPage.MutableEntry(keyPosition);
  std::memmove(entry + entrySize, entry, static_cast<size_t>(count - keyPosition) * entrySize);
  std::memset(entry, 0, entrySize);
  if (key != nullptr) std::memcpy(entry, key, FPage.KeyPrefixSize());
  std::memcpy(entry + FPage.KeyPrefixSize(), reference, static_cast<size_t>(FPage.ReferenceSize()));
  FPage.SetEntryCount(count + 1);
}

// Closes the gap left by n entries starting at first. There is no range check here: the caller
// must ensure that first + n does not exceed the entry count.
void TDVEBTreePageController::DeleteEntries(int32_t first, int32_t n) {
  const int32_t count = FPage.EntryCount();
  const auto entrySize = static_cast<size_t>(FPage.EntrySize());
  uint8_t* entry = FPage.MutableEntry(first);
  std::memmove(entry, entry + n * entrySize, static_cast<size_t>(count - first - n) * entrySize);
  FPage.SetEntryCount(count - n);
}

void TDVEBTreePageController::DeleteEntryAt(int32_t keyPosition) {
  const int32_t count = FPage.EntryCount();
  // A position outside the entries raises the same error as an empty page, before anything is
  // moved.
  if (count == 0 || keyPosition < 0 || keyPosition >= count) throw EDVEException(20025, u"Index error: page is empty");
  const auto entrySize = static_cast<size_t>(FPage.EntrySize());
  uint8_t* entry = FPage.MutableEntry(keyPosition);
  std::memmove(entry, entry + entrySize, static_cast<size_t>(count - keyPosition - 1) * entrySize);
  FPage.SetEntryCount(count - 1);
}

// With a key, only the run of entries equal to it is searched for the reference, since duplicates
// differ in nothing else. Without one, every entry of the page is looked at. On false, position is
// left untouched.
bool TDVEBTreePageController::FindEntryPosition(const uint8_t* key, const uint8_t* reference, int32_t& position) const {
  const int32_t count = FPage.EntryCount();
  if (key != nullptr) {
    int32_t p;
    if (!FindKeyPosition(key, 0, TDVEKeySearchMode::FirstEqual, p)) return false;
    for (; p < count && CompareKeyAt(key, p) == 0; ++p) {
      if (ReferenceMatchesAt(reference, p)) {
        position = p;
        return true;
      }
    }
    return false;
  }
  for (int32_t p = 0; p < count; ++p) {
    if (ReferenceMatchesAt(reference, p)) {
      position = p;
      return true;
    }
  }
  return false;
}

// Finds the first entry that stands in the given relation to the key, and adds a path item only on
// success. With keys 10, 20, 20, 30 and key 20: scEqual gives 1, scLower 0, scGreater 3,
// scLowerEqual 0 and scGreaterEqual 1.
bool TDVEBTreePageController::FindFirstInPage(const uint8_t* key, TDVESearchCondition condition,
                                              TDVEKeyPath& path) const {
  const int32_t count = FPage.EntryCount();
  if (count == 0) return false;
  int32_t p = 0;
  int32_t answer = -1;
  switch (condition) {
    case scNone:
      answer = 0;
      break;
    case scEqual:
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::FirstEqual, p)) answer = p;
      break;
    case scLower:
      // With FirstEqual, p is the number of entries below the key, whether or not the key is
      // found. If there is at least one, entry 0 is the first of them.
      FindKeyPosition(key, 0, TDVEKeySearchMode::FirstEqual, p);
      if (p - 1 >= 0) answer = 0;
      break;
    case scGreater:
      // On a match p is the last equal entry, so the first greater one follows it; without a match
      // p already is that entry.
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::LastEqual, p)) ++p;
      if (p < count) answer = p;
      break;
    case scLowerEqual:
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::FirstEqual, p) || p > 0) answer = 0;
      break;
    case scGreaterEqual:
      FindKeyPosition(key, 0, TDVEKeySearchMode::FirstEqual, p);
      if (p < count) answer = p;
      break;
  }
  if (answer < 0) return false;
  path.AddItem(FPage.PageNo(), answer, count);
  return true;
}

// The counterpart of FindFirstInPage from the other end. With keys 10, 20, 20, 30 and key 20:
// scEqual gives 2, scLower 0, scGreater 3, scLowerEqual 2 and scGreaterEqual 3.
bool TDVEBTreePageController::FindLastInPage(const uint8_t* key, TDVESearchCondition condition,
                                             TDVEKeyPath& path) const {
  const int32_t count = FPage.EntryCount();
  if (count == 0) return false;
  int32_t p = 0;
  int32_t answer = -1;
  switch (condition) {
    case scNone:
      answer = count - 1;
      break;
    case scEqual:
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::LastEqual, p)) answer = p;
      break;
    case scLower:
      FindKeyPosition(key, 0, TDVEKeySearchMode::FirstEqual, p);
      if (p - 1 >= 0) answer = p - 1;
      break;
    case scGreater:
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::LastEqual, p)) ++p;
      if (p < count) answer = count - 1;
      break;
    case scLowerEqual:
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::LastEqual, p)) {
        answer = p;
      } else if (p - 1 >= 0) {
        answer = p - 1;
      }
      break;
    case scGreaterEqual:
      // The answer is the last entry in any case, so it does not matter which of several equal
      // entries the search hits.
      if (FindKeyPosition(key, 0, TDVEKeySearchMode::AnyEqual, p) || p < count) answer = count - 1;
      break;
  }
  if (answer < 0) return false;
  path.AddItem(FPage.PageNo(), answer, count);
  return true;
}

// ---- Splits -------------------------------------------------------------------

void TDVEBTreePageController::Split(int32_t sessionID, TDVEKeyPath& keyPath) {
  // The root must keep its page number, so its entries move out into two new pages, whereas any
  // other page keeps its lower part and hands the rest on.
  if (FPage.IsRoot()) {
    SplitRoot(sessionID, keyPath);
  } else {
    SplitPage(sessionID, keyPath);
  }
}

// An overflowed page splits in half, except a leaf whose entry was added at
// the end of the last leaf, as rising keys are: then the leaf stays full and
// the new one takes that entry alone, so that a fill in key order leaves
// full leaves, not half-empty ones, behind it. Nodes keep halving: their
// entries then stand for subtrees of like size, which the range estimates
// assume.
int32_t TDVEBTreePageController::SplitPosition() const {
  // The result is the number of entries that stay; the rest move to the new page. The count
  // already includes the entry that overflowed the page: of 101 entries 50 stay and 51 move, but
  // after an append to the last leaf 100 stay and 1 moves.
  const int32_t count = FPage.EntryCount();
  if (FPage.IsLeaf() && count >= 2 && FPage.RightPageNo() == -1 && FInsertedAt == count - 1) return count - 1;
  return count / 2;
}

// Moves the root's entries into two new pages and turns the root into a node with one entry for
// each, which makes the tree one level deeper. Whether the halves are leaves or nodes follows from
// what the root was.
void TDVEBTreePageController::SplitRoot(int32_t sessionID, TDVEKeyPath& keyPath) {
  TDVEBTree& tree = FPage.Tree();
  const int32_t count = FPage.EntryCount();
  const int32_t half = SplitPosition();
  TDVEBTree::PagePtr left = tree.NewBTreePage(sessionID);
  TDVEBTree::PagePtr right = tree.NewBTreePage(sessionID);
  left->CopyFrom(FPage, 0, half);
  left->SetIsRoot(false);
  right->CopyFrom(FPage, half, count - half);
  right->SetIsRoot(false);
  left->SetLeftPageNo(-1);
  left->SetRightPageNo(right->PageNo());
  right->SetLeftPageNo(left->PageNo());
  right->SetRightPageNo(-1);

  // Only now, with both halves copied, may the root change its kind and drop its entries.
  FPage.SetIsLeaf(false);
  FPage.SetEntryCount(0);
  // Entry 0 of a node is never compared in a search, so a zero key serves there.
  std::vector<uint8_t> zeroKey(static_cast<size_t>(FPage.KeyPrefixSize()), 0);
  uint8_t reference[kNodeReferenceSize];
  platform::PutI32(reference, left->PageNo());
  // The root now has no entries, so this insert goes to position 0 and the next one to position 1
  // without consulting keyPath, which has no item for the root's own new entries.
  FPage.InsertNodeEntry(sessionID, zeroKey.data(), reference, keyPath);
  platform::PutI32(reference, right->PageNo());
  FPage.InsertNodeEntry(sessionID, right->GetPKey(0), reference, keyPath);
}

// A leaf filled out of key order shares its entries with a neighbour under
// the same parent before it splits, as long as that one has an eighth of a
// page to spare: the leaves of such a fill then stay fuller than the half a
// split leaves. The key in the parent of whichever page now starts with
// another entry becomes that entry's, as a split there would have made it.
bool TDVEBTreePageController::ShareWithNeighbour(int32_t sessionID, const TDVEKeyPath& keyPath) {
  // ItemNo is the level of this page, so the item before it names the parent and the entry leading
  // here. Without such an item there is no parent whose key could be adjusted.
  if (!FPage.IsLeaf() || keyPath.ItemNo < 1) return false;
  TDVEBTree& tree = FPage.Tree();
  const TDVEKeyPathItem& up = keyPath.Items[static_cast<size_t>(keyPath.ItemNo - 1)];
  TDVEBTree::PagePtr parent = tree.GetBTreePage(sessionID, up.PageNo);
  const int32_t at = up.EntryNo;
  // If the path does not lead to this page, nothing is shared and the ordinary split follows.
  if (parent->IsLeaf() || at < 0 || at >= parent->EntryCount() || parent->ChildPageNoAt(at) != FPage.PageNo())
    return false;
  const int32_t capacity = (FPage.PageSize() - FPage.PagePrefixSize() - kHeaderSize) / FPage.EntrySize();
  const int32_t count = FPage.EntryCount();
  // A neighbour that can take entries: a leaf of this level with room.
  const auto takes = [&](const TDVEBTreePage& page) {
    // The difference of at least 2 ensures that one entry or more moves, which is enough to end
    // the overflow. With a capacity of 80, a leaf of 81 entries and a neighbour of 61 (at most 70
    // is allowed) move 10 and end with 71 each.
    return page.IsLeaf() && !page.IsRoot() && page.EntrySize() == FPage.EntrySize() &&
           page.EntryCount() <= capacity - capacity / 8 && count - page.EntryCount() >= 2;
  };
  // The neighbour must hang under the same parent. Across parents the separator lies in a higher
  // ancestor, which this method does not touch.
  if (FPage.RightPageNo() != -1 && at + 1 < parent->EntryCount() &&
      parent->ChildPageNoAt(at + 1) == FPage.RightPageNo()) {
    TDVEBTree::PagePtr right = tree.GetBTreePage(sessionID, FPage.RightPageNo());
    if (right->LeftPageNo() == FPage.PageNo() && takes(*right)) {
      const int32_t moving = (count - right->EntryCount()) / 2;
      // The last entries of this leaf go in front of those of the right one. They are copied
      // before the count is cut, and the right leaf's new first key then becomes its separator.
      right->InsertFrom(FPage, count - moving, moving);
      FPage.SetEntryCount(count - moving);
      parent->UpdateKey(at + 1, right->GetPKey(0));
      return true;
    }
  }
  if (FPage.LeftPageNo() != -1 && at >= 1 && parent->ChildPageNoAt(at - 1) == FPage.LeftPageNo()) {
    TDVEBTree::PagePtr left = tree.GetBTreePage(sessionID, FPage.LeftPageNo());
    if (left->RightPageNo() == FPage.PageNo() && takes(*left)) {
      const int32_t moving = (count - left->EntryCount()) / 2;
      // The first entries go to the end of the left leaf, and this page then starts with a later
      // key. Its own separator has to rise with it; at is 1 or more here, so that separator is one
      // that searches compare.
      left->AppendFrom(FPage, 0, moving);
      DeleteEntries(0, moving);
      parent->UpdateKey(at, FPage.GetPKey(0));
      return true;
    }
  }
  return false;
}

// Unless a neighbour takes entries, the upper part moves to a new page linked in just right of
// this one, and the parent gets an entry for it. The parent may overflow in turn, so a split can
// climb up to the root.
void TDVEBTreePageController::SplitPage(int32_t sessionID, TDVEKeyPath& keyPath) {
  if (ShareWithNeighbour(sessionID, keyPath)) return;
  TDVEBTree& tree = FPage.Tree();
  const int32_t count = FPage.EntryCount();
  const int32_t half = SplitPosition();
  TDVEBTree::PagePtr page = tree.NewBTreePage(sessionID);
  page->CopyFrom(FPage, half, count - half);
  page->SetIsRoot(false);
  page->SetRightPageNo(FPage.RightPageNo());
  page->SetLeftPageNo(FPage.PageNo());
  // The old right neighbour must point back to the new page, or a backward scan would skip the
  // entries moved there. Its number is read before this page's own right link is changed.
  if (FPage.RightPageNo() != -1) {
    TDVEBTree::PagePtr oldRight = tree.GetBTreePage(sessionID, FPage.RightPageNo());
    oldRight->SetLeftPageNo(page->PageNo());
  }
  FPage.SetRightPageNo(page->PageNo());
  FPage.SetEntryCount(half);

  // The parent finds the place for the new entry through the path's current item, so the path has
  // to stand on the parent's level during the insert; it is set back afterwards.
  keyPath.DecLevel();
  TDVEBTree::PagePtr parent = tree.GetBTreePage(sessionID, keyPath.CurrentPageNo());
  uint8_t reference[kNodeReferenceSize];
  platform::PutI32(reference, page->PageNo());
  // The first key of the new page becomes the separator. In a node it comes from an entry above 0,
  // so it is a real key, although as the new page's entry 0 it is no longer compared.
  parent->InsertNodeEntry(sessionID, page->GetPKey(0), reference, keyPath);
  keyPath.IncLevel();
}

// ---- Merges -------------------------------------------------------------------

bool TDVEBTreePageController::TryMerge(int32_t sessionID, TDVEKeyPath& keyPath) {
  // The neighbours come from the page links, not from the parent, so a merge can cross from one
  // parent to another. DeleteNodeEntry then corrects the separator in a higher ancestor.
  if (FPage.LeftPageNo() != -1 && MergeWithSibling(sessionID, FPage.LeftPageNo(), keyPath)) return true;
  if (FPage.RightPageNo() != -1 && MergeWithSibling(sessionID, FPage.RightPageNo(), keyPath)) return true;
  return false;
}

bool TDVEBTreePageController::MergeWithSibling(int32_t sessionID, int32_t siblingPageNo, TDVEKeyPath& keyPath) {
  TDVEBTree& tree = FPage.Tree();
  TDVEBTree::PagePtr sibling = tree.GetBTreePage(sessionID, siblingPageNo);
  // A link to a page of another kind is damage; such a page is not merged.
  if (sibling->IsLeaf() != FPage.IsLeaf() || sibling->IsRoot()) return false;
  if (!CanMergeWith(*sibling)) return false;
  if (siblingPageNo == FPage.LeftPageNo()) {
    MergeIntoLeft(sessionID, *sibling, keyPath);
  } else {
    MergeIntoRight(sessionID, *sibling, keyPath);
  }
  // Freed last: while the parent's entry is being removed, DeleteNodeEntry may still read a
  // boundary key from this page.
  tree.FreeBTreePage(sessionID, FPage.PageNo());
  return true;
}

void TDVEBTreePageController::MergeIntoLeft(int32_t sessionID, TDVEBTreePage& left, TDVEKeyPath& keyPath) {
  MergeInto(sessionID, left, true, keyPath);
}

void TDVEBTreePageController::MergeIntoRight(int32_t sessionID, TDVEBTreePage& right, TDVEKeyPath& keyPath) {
  MergeInto(sessionID, right, false, keyPath);
}

// Bypasses this page in the links, moves its entries to the sibling and removes its entry from the
// parent. This page's own links and entries stay as they are throughout, since the later steps
// still read them.
void TDVEBTreePageController::MergeInto(int32_t sessionID, TDVEBTreePage& sibling, bool intoLeft,
                                        TDVEKeyPath& keyPath) {
  TDVEBTree& tree = FPage.Tree();
  // The neighbour on the far side links past this page.
  const int32_t farPageNo = intoLeft ? FPage.RightPageNo() : FPage.LeftPageNo();
  if (farPageNo != -1) {
    TDVEBTree::PagePtr far = tree.GetBTreePage(sessionID, farPageNo);
    if (intoLeft) {
      far->SetLeftPageNo(FPage.LeftPageNo());
    } else {
      far->SetRightPageNo(FPage.RightPageNo());
    }
  }
  // On nodes, the entry 0 that stops being the first of its page gets the
  // smallest key of its subtree.
  TDVEBTreePage& upper = intoLeft ? FPage : sibling;
  // The upper page is the one whose entries end up behind the others. Its entry 0 may carry a zero
  // key, which would then lie at a position that searches do compare and would send them to the
  // wrong child.
  if (!upper.IsLeaf() && upper.EntryCount() > 0) {
    TDVEMemoryBlock firstKey = upper.KeyRef().AllocKeyBuffer();
    if (upper.GetFirstKey(sessionID, firstKey.data(), 0)) upper.UpdateKey(0, firstKey.data());
  }
  if (intoLeft) {
    sibling.AppendFrom(FPage, 0, FPage.EntryCount());
    sibling.SetRightPageNo(FPage.RightPageNo());
  } else {
    sibling.InsertFrom(FPage, 0, FPage.EntryCount());
    sibling.SetLeftPageNo(FPage.LeftPageNo());
  }

  // As in a split, the path is moved to the parent's level, because DeleteNodeEntry takes the
  // entry to remove from the path's current item.
  keyPath.DecLevel();
  TDVEBTree::PagePtr parent = tree.GetBTreePage(sessionID, keyPath.CurrentPageNo());
  parent->DeleteNodeEntry(sessionID, keyPath, intoLeft);
  keyPath.IncLevel();
}

// ---- Leaves -------------------------------------------------------------------

void TDVEBTreeLeafController::InsertLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                              TDVEKeyPath& keyPath) {
  // An equal key is put in front of whichever equal entry the search hits, so duplicates do not
  // keep the order of their insertion. With keys 10, 20, 20, 30 another 20 goes to position 1.
  int32_t position;
  FindKeyPosition(key, 0, TDVEKeySearchMode::AnyEqual, position);
  InsertEntryAt(key, reference, position);
  if (IsOverflowed()) Split(sessionID, keyPath);
}

bool TDVEBTreeLeafController::DeleteLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                              TDVEKeyPath& keyPath) {
  int32_t position;
  // False tells the node above to try its next child, as equal keys can be spread over several
  // leaves.
  if (!FindEntryPosition(key, reference, position)) return false;
  DeleteEntryAt(position);
  // A page that cannot merge stays underflowed; the tree is sound either way.
  if (IsUnderflowed()) (void)TryMerge(sessionID, keyPath);
  return true;
}

void TDVEBTreeLeafController::FreeAllPages(int32_t sessionID, int32_t rootPageNo, int32_t) {
  // Nodes pass -1 to their children, so a leaf below a node is always freed; it is spared only
  // when it is itself the root to be kept.
  if (FPage.PageNo() != rootPageNo) FPage.Tree().FreeBTreePage(sessionID, FPage.PageNo());
}

void TDVEBTreeLeafController::CheckIntegrity(int32_t, TDVEKeyPath&, TDVEBTreeIntegrityState& state) {
  const int32_t count = FPage.EntryCount();
  for (int32_t i = 0; i + 1 < count; ++i) {
    // Equal neighbours are allowed, since duplicate keys are kept; only a falling key is an error.
    if (FPage.KeyRef().CompareKeys(FPage.GetPKey(i), FPage.GetPKey(i + 1)) > 0)
      throw EDVEException(20028, u"Index integrity violated. PageNo=%d EntryNo=%d", {FPage.PageNo(), i});
  }
  ++state.Info.LeafPageCount;
  state.Info.EntryCount += count;
}

bool TDVEBTreeLeafController::FindEntry(int32_t, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& position) {
  int32_t p;
  if (!FindEntryPosition(key, reference, p)) return false;
  position.AddItem(FPage.PageNo(), p, FPage.EntryCount());
  return true;
}

bool TDVEBTreeLeafController::GetFirstPosition(int32_t, TDVEKeyPath& position) {
  if (FPage.EntryCount() == 0) return false;
  position.AddItem(FPage.PageNo(), 0, FPage.EntryCount());
  return true;
}

bool TDVEBTreeLeafController::GetLastPosition(int32_t, TDVEKeyPath& position) {
  if (FPage.EntryCount() == 0) return false;
  position.AddItem(FPage.PageNo(), FPage.EntryCount() - 1, FPage.EntryCount());
  return true;
}

bool TDVEBTreeLeafController::FindByCondition(int32_t, bool first, const uint8_t* key, TDVESearchCondition op,
                                              TDVEKeyPath& position) {
  return first ? FindFirstInPage(key, op, position) : FindLastInPage(key, op, position);
}

// The recursion of GetFirstKey ends here, so depth is not needed. key must hold KeyPrefixSize()
// bytes, and it stays unchanged when the leaf is empty.
bool TDVEBTreeLeafController::GetFirstKey(int32_t, uint8_t* key, int32_t) {
  if (FPage.EntryCount() == 0) return false;
  std::memcpy(key, FPage.GetPKey(0), FPage.KeyPrefixSize());
  return true;
}

bool TDVEBTreeLeafController::GetLastKey(int32_t, uint8_t* key, int32_t) {
  if (FPage.EntryCount() == 0) return false;
  std::memcpy(key, FPage.GetPKey(FPage.EntryCount() - 1), FPage.KeyPrefixSize());
  return true;
}

// ---- Nodes --------------------------------------------------------------------

void TDVEBTreeNodeController::GetChildRange(const uint8_t* key, TDVESearchCondition op, int32_t& first,
                                            int32_t& last) const {
  // Narrows the children to those that can hold a match. A separator is no smaller than the keys
  // left of it and no greater than those right of it, so keys equal to it can lie on both sides.
  // With the separators 10, 20, 20, 30 at entries 1 to 4, scEqual for 20 gives children 1 to 3,
  // and for 15 child 1 alone.
  const int32_t count = FPage.EntryCount();
  first = 0;
  last = count - 1;
  if (key == nullptr || op == scNone || count == 0) return;
  int32_t p;
  switch (op) {
    case scEqual:
      if (FindKeyPosition(key, 1, TDVEKeySearchMode::FirstEqual, p)) {
        // The child before the first equal separator may still end with that same key, so the
        // range starts one earlier.
        first = p - 1;
        FindKeyPosition(key, 1, TDVEKeySearchMode::LastEqual, p);
        last = p;
      } else {
        first = last = p - 1;
      }
      break;
    case scLower:
      // Children from the first equal separator on hold nothing below the key, so the range ends
      // just before it.
      FindKeyPosition(key, 1, TDVEKeySearchMode::FirstEqual, p);
      last = p - 1;
      break;
    case scGreater:
      first = FindKeyPosition(key, 1, TDVEKeySearchMode::LastEqual, p) ? p : p - 1;
      break;
    case scLowerEqual:
      last = FindKeyPosition(key, 1, TDVEKeySearchMode::LastEqual, p) ? p : p - 1;
      break;
    case scGreaterEqual:
      // Starts one child early for the same reason as scEqual: equal keys may close the child
      // before the separator.
      FindKeyPosition(key, 1, TDVEKeySearchMode::FirstEqual, p);
      first = p - 1;
      break;
    case scNone:
      break;
  }
  first = std::clamp(first, 0, count - 1);
  last = std::clamp(last, 0, count - 1);
}

void TDVEBTreeNodeController::InsertLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                              TDVEKeyPath& keyPath) {
  // A node without entries has no child to go down to, so it is treated as damage.
  if (FPage.EntryCount() == 0) DVERaiseInvalidIndexPage(FPage.PageNo());
  int32_t position;
  // Without a match the search gives the first greater separator, and the child before it covers
  // the key. With separators 10 and 20 at entries 1 and 2, key 15 goes to child 1 and key 5 to
  // child 0.
  if (!FindKeyPosition(key, 1, TDVEKeySearchMode::AnyEqual, position)) --position;
  keyPath.AddItem(FPage.PageNo(), position, FPage.EntryCount());
  TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(position));
  child->InsertLeafEntry(sessionID, key, reference, keyPath);
}

void TDVEBTreeNodeController::InsertNodeEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                              TDVEKeyPath& keyPath) {
  const int32_t count = FPage.EntryCount();
  // The new page belongs directly behind the child that was split: after a split at entry 2 it
  // goes to 3. With no entry or one, the position is the count itself, which lets SplitRoot refill
  // the root without a matching path.
  const int32_t position = count <= 1 ? count : std::min(keyPath.Current().EntryNo + 1, count);
  InsertEntryAt(key, reference, position);
  if (IsOverflowed()) Split(sessionID, keyPath);
}

bool TDVEBTreeNodeController::DeleteLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                              TDVEKeyPath& keyPath) {
  if (FPage.EntryCount() == 0) return false;
  int32_t first, last;
  GetChildRange(key, scEqual, first, last);
  // Each child that may hold the key is tried until one deletes the entry. The loop must end at
  // that point, because merges below may have removed entries from this node, and first, last and
  // i would no longer fit it.
  for (int32_t i = first; i <= last; ++i) {
    keyPath.AddItem(FPage.PageNo(), i, FPage.EntryCount());
    bool deleted;
    {
      TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(i));
      deleted = child->DeleteLeafEntry(sessionID, key, reference, keyPath);
    }
    if (deleted) return true;
    keyPath.DeleteLastItem();
  }
  return false;
}

void TDVEBTreeNodeController::ReplaceAncestorKey(int32_t sessionID, const TDVEKeyPath& keyPath, int32_t level,
                                                 int32_t entryNo, const uint8_t* newKey) {
  const int32_t pageNo = keyPath.Items[static_cast<size_t>(level)].PageNo;
  // Callers may pass a pointer into a page's entries; the copy keeps the key independent of what
  // happens to page buffers while the ancestor is fetched and changed.
  std::vector<uint8_t> key(newKey, newKey + FPage.KeyPrefixSize());
  TDVEBTree::PagePtr ancestor = FPage.Tree().GetBTreePage(sessionID, pageNo);
  if (ancestor->IsLeaf() || entryNo < 0 || entryNo >= ancestor->EntryCount()) DVERaiseInvalidIndexPage(pageNo);
  ancestor->UpdateKey(entryNo, key.data());
}

// Removes the entry of a child whose contents went to a neighbour, after correcting the separator
// that this move made wrong. The node may then underflow and merge itself, so a deletion can climb
// to the root as a split does.
void TDVEBTreeNodeController::DeleteNodeEntry(int32_t sessionID, TDVEKeyPath& keyPath, bool mergeWithLeft) {
  TDVEBTree& tree = FPage.Tree();
  const int32_t level = keyPath.ItemNo;
  const int32_t count = FPage.EntryCount();
  const int32_t e = keyPath.Current().EntryNo;
  if (e < 0 || e >= count) DVERaiseInvalidIndexPage(FPage.PageNo());

  // The keys of the page that went now lie in its neighbour's subtree; the
  // separator above that neighbour must still divide the subtrees. Where
  // this node has no key to give (it keeps no other entry, or only an
  // uncompared entry 0), the merged page's own boundary key serves.
  auto mergedBoundaryKey = [&](bool last, std::vector<uint8_t>& key) {
    key.assign(static_cast<size_t>(FPage.KeyPrefixSize()), 0);
    TDVEBTree::PagePtr merged = tree.GetBTreePage(sessionID, FPage.ChildPageNoAt(e));
    return last ? merged->GetLastKey(sessionID, key.data(), 0) : merged->GetFirstKey(sessionID, key.data(), 0);
  };
  std::vector<uint8_t> fallback;
  if (mergeWithLeft) {
    // For e above 0 the left neighbour is a child of this node, and removing entry e is enough. At
    // entry 0 the keys went to another subtree, so the separator in the nearest ancestor not
    // passed through its entry 0 has to rise. With the path at entry 2 of the root, the root's key
    // 2 becomes this node's key 1, the lower bound of what remains here.
    if (e == 0) {
      int32_t l = level - 1;
      while (l >= 0 && keyPath.Items[static_cast<size_t>(l)].EntryNo == 0) --l;
      if (l >= 0) {
        const int32_t p = keyPath.Items[static_cast<size_t>(l)].EntryNo;
        if (count >= 2) {
          ReplaceAncestorKey(sessionID, keyPath, l, p, FPage.GetPKey(1));
        } else if (mergedBoundaryKey(true, fallback)) {
          // This node is about to become empty. The last key of the merged page is the smallest
          // separator that still keeps all the moved keys to its left.
          ReplaceAncestorKey(sessionID, keyPath, l, p, fallback.data());
        }
      }
    }
  } else {
    if (e < count - 1) {
      // The right neighbour now begins with the merged keys, so it takes over the lower separator
      // of the page that goes. The copy avoids overwriting the page from a pointer into itself.
      std::vector<uint8_t> key(FPage.GetPKey(e), FPage.GetPKey(e) + FPage.KeyPrefixSize());
      FPage.UpdateKey(e + 1, key.data());
    } else {
      // The right neighbour lies under another parent. The climb ends at the first ancestor whose
      // path entry is not its last, and the separator behind that entry is lowered. With the path
      // at entry 1 of 4 in the root, the root's key 2 becomes this node's key e.
      int32_t l = level - 1;
      while (l >= 0 &&
             keyPath.Items[static_cast<size_t>(l)].EntryNo >= keyPath.Items[static_cast<size_t>(l)].EntryCount - 1)
        --l;
      if (l >= 0) {
        const int32_t p = keyPath.Items[static_cast<size_t>(l)].EntryNo;
        if (e >= 1) {
          ReplaceAncestorKey(sessionID, keyPath, l, p + 1, FPage.GetPKey(e));
        } else if (mergedBoundaryKey(false, fallback)) {
          ReplaceAncestorKey(sessionID, keyPath, l, p + 1, fallback.data());
        }
      }
    }
  }

  // Only now may the entry go, because the steps above read its key and its child page number.
  DeleteEntryAt(e);
  if (FPage.IsRoot()) {
    // The root does not merge. Left with a single child it takes over that child's contents, which
    // makes the tree one level lower.
    if (FPage.EntryCount() == 1) CollapseRoot(sessionID);
    return;
  }
  // A page that cannot merge stays underflowed; the tree is sound either way.
  if (IsUnderflowed()) (void)TryMerge(sessionID, keyPath);
}

void TDVEBTreeNodeController::CollapseRoot(int32_t sessionID) {
  TDVEBTree& tree = FPage.Tree();
  // A root node with one child gives way to it, as often as it takes.
  while (!FPage.IsLeaf() && FPage.EntryCount() == 1) {
    // Read before the copy, which overwrites the entry holding it.
    const int32_t childNo = FPage.ChildPageNoAt(0);
    {
      TDVEBTree::PagePtr child = tree.GetBTreePage(sessionID, childNo);
      FPage.CopyFrom(*child, 0, child->EntryCount());
    }
    // The child's root mark and neighbour links came along with the copy and have to be set to
    // those of a root again.
    FPage.SetIsRoot(true);
    FPage.SetLeftPageNo(-1);
    FPage.SetRightPageNo(-1);
    tree.FreeBTreePage(sessionID, childNo);
  }
}

// Frees the subtree from the bottom up, so that each node is freed only after its child numbers
// have been read.
void TDVEBTreeNodeController::FreeAllPages(int32_t sessionID, int32_t rootPageNo, int32_t depth) {
  if (FPage.PageNo() == -1) return;
  CheckDepth(depth, FPage.PageNo());
  TDVEBTree& tree = FPage.Tree();
  for (int32_t i = 0; i < FPage.EntryCount(); ++i) {
    TDVEBTree::PagePtr child = tree.GetBTreePage(sessionID, FPage.ChildPageNoAt(i));
    child->FreeAllPages(sessionID, -1, depth + 1);
  }
  if (FPage.PageNo() != rootPageNo) tree.FreeBTreePage(sessionID, FPage.PageNo());
}

bool TDVEBTreeNodeController::FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                        TDVEKeyPath& position) {
  if (FPage.EntryCount() == 0) return false;
  int32_t first, last;
  // Without a key nothing narrows the search, so the whole subtree is walked until the reference
  // turns up.
  GetChildRange(key, key != nullptr ? scEqual : scNone, first, last);
  for (int32_t i = first; i <= last; ++i) {
    position.AddItem(FPage.PageNo(), i, FPage.EntryCount());
    TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(i));
    if (child->FindEntry(sessionID, key, reference, position)) return true;
    // A child without the entry is taken off the path again, so that on success position holds
    // just the way from the root to the entry.
    position.DeleteLastItem();
  }
  return false;
}

bool TDVEBTreeNodeController::GetFirstPosition(int32_t sessionID, TDVEKeyPath& position) {
  if (FPage.EntryCount() == 0) return false;
  position.AddItem(FPage.PageNo(), 0, FPage.EntryCount());
  TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(0));
  return child->GetFirstPosition(sessionID, position);
}

bool TDVEBTreeNodeController::GetLastPosition(int32_t sessionID, TDVEKeyPath& position) {
  const int32_t count = FPage.EntryCount();
  if (count == 0) return false;
  position.AddItem(FPage.PageNo(), count - 1, count);
  TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(count - 1));
  return child->GetLastPosition(sessionID, position);
}

bool TDVEBTreeNodeController::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op,
                                              TDVEKeyPath& position) {
  const int32_t count = FPage.EntryCount();
  if (count == 0) return false;
  int32_t lo, hi;
  GetChildRange(key, op, lo, hi);
  // The child at the edge of the range may hold no match, so the next one has to be tried. For
  // scGreaterEqual 20 with separators 10 and 20, child 1 comes first because it could end with 20;
  // if it ends with 15, child 2 has the answer. A search for the last entry goes from the upper
  // end down.
  for (int32_t n = 0; n <= hi - lo; ++n) {
    const int32_t i = first ? lo + n : hi - n;
    position.AddItem(FPage.PageNo(), i, count);
    TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(i));
    if (child->FindByCondition(sessionID, first, key, op, position)) return true;
    position.DeleteLastItem();
  }
  return false;
}

// Follows entry 0 down to the leftmost leaf, because the key stored in a node's own entry 0 need
// not be the real smallest key.
bool TDVEBTreeNodeController::GetFirstKey(int32_t sessionID, uint8_t* key, int32_t depth) {
  CheckDepth(depth, FPage.PageNo());
  if (FPage.EntryCount() == 0) return false;
  TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(0));
  return child->GetFirstKey(sessionID, key, depth + 1);
}

bool TDVEBTreeNodeController::GetLastKey(int32_t sessionID, uint8_t* key, int32_t depth) {
  CheckDepth(depth, FPage.PageNo());
  if (FPage.EntryCount() == 0) return false;
  TDVEBTree::PagePtr child = FPage.Tree().GetBTreePage(sessionID, FPage.ChildPageNoAt(FPage.EntryCount() - 1));
  return child->GetLastKey(sessionID, key, depth + 1);
}

// Checks all children with their subtrees first and the separators of this node afterwards, so
// that the descents for the boundary keys run through pages that have already passed their checks.
void TDVEBTreeNodeController::CheckIntegrity(int32_t sessionID, TDVEKeyPath& keyPath, TDVEBTreeIntegrityState& state) {
  TDVEBTree& tree = FPage.Tree();
  const TDVEBTreeKeyRef& keyRef = FPage.KeyRef();
  const int32_t pageNo = FPage.PageNo();
  const int32_t count = FPage.EntryCount();
  const int32_t level = keyPath.Count;
  for (int32_t i = 0; i < count; ++i) {
    // This node's own item is removed after every child, so finding its number on the path means
    // that it was reached again from below itself.
    if (keyPath.PageExists(pageNo))
      throw EDVEException(20032, u"Index integrity violated. Circular links. PageNo=%d EntryNo=%d", {pageNo, i});
    keyPath.AddItem(pageNo, i, count);
    {
      const int32_t childNo = FPage.ChildPageNoAt(i);
      TDVEBTree::PagePtr child = tree.GetBTreePage(sessionID, childNo);
      tree.CheckPageInTree(*child, level + 1, pageNo, i, state);
      child->CheckIntegrity(sessionID, keyPath, state);
    }
    keyPath.DeleteLastItem();
  }

  std::vector<uint8_t> bound(static_cast<size_t>(FPage.KeyPrefixSize()), 0);
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* separator = FPage.GetPKey(i);
    // Starts with the pair of entries 1 and 2, since the key of entry 0 carries no meaning.
    if (i >= 2 && keyRef.CompareKeys(FPage.GetPKey(i - 1), separator) > 0)
      throw EDVEException(20029, u"Index integrity violated. PageNo=%d EntryNo=%d", {pageNo, i - 1});
    {
      TDVEBTree::PagePtr before = tree.GetBTreePage(sessionID, FPage.ChildPageNoAt(i - 1));
      // Equality is allowed on both sides, because a run of duplicates can cross the boundary. For
      // separator 20, a left subtree ending with 20 is sound and one ending with 21 raises 20030;
      // a right subtree starting with 19 raises 20031.
      if (before->GetLastKey(sessionID, bound.data(), level + 1) && keyRef.CompareKeys(bound.data(), separator) > 0)
        throw EDVEException(20030, u"Index integrity violated. PageNo=%d EntryNo=%d", {pageNo, i});
    }
    {
      TDVEBTree::PagePtr after = tree.GetBTreePage(sessionID, FPage.ChildPageNoAt(i));
      if (after->GetFirstKey(sessionID, bound.data(), level + 1) && keyRef.CompareKeys(bound.data(), separator) < 0)
        throw EDVEException(20031, u"Index integrity violated. PageNo=%d EntryNo=%d", {pageNo, i});
    }
  }
}

}  // namespace dve
