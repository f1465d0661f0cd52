/*
 * Records the way from the root to an entry and edits the header and the packed entry array of an
 * index page. A key path holds one item per level, root first, with the page, the entry taken and
 * the page's entry count; positions are compared and estimated from these numbers without reading
 * a page. Page edits work on the mutable buffer, which may grow by one entry beyond the page size
 * until the page is split. Inserting and deleting entries of inner pages is passed on to the node
 * controller.
 */
#include "engine/storage/DVEBTreePage.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEBTree.h"
#include "engine/storage/DVEBTreeKeys.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {

using namespace btreepage;

// ---- TDVEKeyPath ----------------------------------------------------------

void TDVEKeyPath::Assign(const TDVEKeyPath& source) {
  Count = source.Count;
  ItemNo = source.ItemNo;
  // Only the items in use are copied; those behind Count keep their old contents.
  std::copy_n(source.Items.begin(), std::clamp(source.Count, 0, kMaxLevels), Items.begin());
}

void TDVEKeyPath::AddItem(int32_t pageNo, int32_t entryNo, int32_t entryCount) {
  // ItemNo is the slot to fill here and moves one past it afterwards.
  if (ItemNo < 0 || ItemNo >= kMaxLevels)
    throw EDVEException(11660,
                        u"Error in index system: adding item to key path with invalid ItemNo = %d. PageNo = %d, "
                        u"EntryNo = %d, EntryCount = %d",
                        {ItemNo, pageNo, entryNo, entryCount});
  Items[static_cast<size_t>(ItemNo)] = {pageNo, entryNo, entryCount};
  ++ItemNo;
  Count = std::min(Count + 1, kMaxLevels);
}

void TDVEKeyPath::DeleteLastItem() {
  // Count and ItemNo each stop at 0, so calling this on an empty path is harmless.
  if (Count > 0) --Count;
  if (ItemNo > 0) --ItemNo;
}

TDVEKeyPathItem& TDVEKeyPath::Current() {
  // Adding to a path whose ItemNo equals Count leaves them equal again, so ItemNo must be set back
  // to an existing item before this call.
  if (ItemNo < 0 || ItemNo >= Count) throw EDVEException(20069, u"Index error: invalid position");
  return Items[static_cast<size_t>(ItemNo)];
}

const TDVEKeyPathItem& TDVEKeyPath::Current() const {
  return const_cast<TDVEKeyPath*>(this)->Current();
}

bool TDVEKeyPath::PageExists(int32_t pageNo) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[static_cast<size_t>(i)].PageNo == pageNo) return true;
  return false;
}

int TDVEKeyPath::Compare(const TDVEKeyPath& other) const {
  // Both paths must come from the same state of one tree. Up to the first differing entry they run
  // through the same pages, so another depth or page means that a path is stale. Entries 2, 5
  // against 2, 7 give -1 at the second level.
  if (Count != other.Count) throw EDVEException(20051, u"Invalid index key path");
  for (int32_t i = 0; i < Count; ++i) {
    const TDVEKeyPathItem& a = Items[static_cast<size_t>(i)];
    const TDVEKeyPathItem& b = other.Items[static_cast<size_t>(i)];
    if (a.PageNo != b.PageNo) throw EDVEException(20052, u"Invalid index key path");
    if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
  }
  return 0;
}

double TDVEKeyPath::GetApproxRecNoInPercents() const {
  // Works from the leaf up, taking each sibling subtree to be as full as the one on the path.
  // Entry 1 of 4 in the root and entry 5 of 10 in the leaf give b = 5 + 1 * 10 = 15 and a = 40,
  // hence 0.375: a fraction, not a percentage. An empty path or a page without entries gives 0.
  double b = 0;
  double a = 1;
  for (int32_t i = Count - 1; i >= 0; --i) {
    const TDVEKeyPathItem& item = Items[static_cast<size_t>(i)];
    b += item.EntryNo * a;
    a *= item.EntryCount;
  }
  return a > 0 ? b / a : 0;
}

// ---- TDVEBTreePage ----------------------------------------------------------

TDVEBTreePage::TDVEBTreePage(TDVEBTree& tree, TDVEPage* page)
    : TDVEPageController(page), FTree(tree), FLeafController(*this), FNodeController(*this) {}

const TDVEBTreeKeyRef& TDVEBTreePage::KeyRef() const {
  return FTree.KeyRef();
}

void TDVEBTreePage::Changing() {
  // Registers the page once per change: later calls under the same serial do nothing. A stored
  // serial of 0 never counts as registered.
  if (FRegisteredInChange != FTree.FChangeSerial || FRegisteredInChange == 0) {
    FTree.RegisterChange(*this);
    FRegisteredInChange = FTree.FChangeSerial;
  }
}

void TDVEBTreePage::SetIsRoot(bool value) {
  MutableBuffer()[kIsRootOffset] = value ? 1 : 0;
}
void TDVEBTreePage::SetIsLeaf(bool value) {
  MutableBuffer()[kIsLeafOffset] = value ? 1 : 0;
}
void TDVEBTreePage::SetLeftPageNo(int32_t pageNo) {
  WriteInt32(kLeftPageNoOffset, pageNo);
}
void TDVEBTreePage::SetRightPageNo(int32_t pageNo) {
  WriteInt32(kRightPageNoOffset, pageNo);
}
void TDVEBTreePage::SetEntryCount(int32_t count) {
  WriteUInt16(kEntryCountOffset, static_cast<uint16_t>(count));
}

int32_t TDVEBTreePage::ReferenceSize() const {
  // Leaf entries carry references of the size set in the key description, inner entries a child
  // page number of fixed size. The leaf flag must therefore be right before entry sizes or offsets
  // are used.
  return IsLeaf() ? KeyRef().ReferenceSize() : kNodeReferenceSize;
}

void TDVEBTreePage::Init() {
  uint8_t* p = MutableBuffer();
  // Clearing comes first, since it would wipe out the links set below. Bytes behind the header are
  // not touched.
  std::memset(p, 0, kHeaderSize);
  SetLeftPageNo(-1);
  SetRightPageNo(-1);
}

void TDVEBTreePage::InitAsRoot() {
  Init();
  // The first root is also a leaf. Its key prefix size is the full key size, which CheckHeader
  // later insists on.
  uint8_t* p = MutableBuffer();
  p[kIsRootOffset] = 1;
  p[kIsLeafOffset] = 1;
  p[kHasKeysOffset] = 1;
  p[kHasSuffixesOffset] = 0;
  WriteUInt16(kPagePrefixSizeOffset, 0);
  WriteUInt16(kKeyPrefixSizeOffset, static_cast<uint16_t>(KeyRef().KeySize()));
}

namespace {

// Makes the page's buffer hold entryCount entries of its own size; only an
// overflowed page needs more than the page size, and only until it splits.
void EnsureRoomForEntries(TDVEBTreePage& page, int32_t entryCount) {
  // Computed in 64 bits so that the product cannot overflow. With a page size of 4096 and entries
  // of 20 bytes, up to 4116 bytes are granted; more raises 20041.
  const int64_t required = page.EntriesOffset() + static_cast<int64_t>(entryCount) * page.EntrySize();
  if (required > page.PageSize()) {
    if (required > page.PageSize() + page.EntrySize()) throw EDVEException(20041, u"Internal index error");
    page.EnlargePageBuffer(static_cast<int32_t>(required));
  }
}

}  // namespace

void TDVEBTreePage::CopyFrom(const TDVEBTreePage& source, int32_t startNo, int32_t count) {
  const int32_t entriesOffset = source.EntriesOffset();
  const int32_t entrySize = source.EntrySize();
  uint8_t* dest = MutableBuffer();
  // Everything before the entries is taken over first, because the room check below reads the
  // entry size from this page's own header. The source's flags and neighbour links come along too,
  // so the caller must set those that differ.
  std::memmove(dest, source.PageBuffer(), static_cast<size_t>(entriesOffset));
  SetEntryCount(0);
  EnsureRoomForEntries(*this, count);
  // The buffer is asked for again, as dest may be stale once the buffer has been enlarged.
  std::memmove(MutableBuffer() + entriesOffset, source.PageBuffer() + entriesOffset + startNo * entrySize,
               static_cast<size_t>(count) * static_cast<size_t>(entrySize));
  SetEntryCount(count);
}

void TDVEBTreePage::AppendFrom(const TDVEBTreePage& source, int32_t startNo, int32_t count) {
  if (count <= 0) return;
  const int32_t own = EntryCount();
  // Both pages must have the same entry size. Keys are not compared, so the caller must pick
  // entries that belong behind the present ones.
  EnsureRoomForEntries(*this, own + count);
  std::memmove(MutableEntry(own), source.GetPKey(startNo), static_cast<size_t>(count) * EntrySize());
  SetEntryCount(own + count);
}

void TDVEBTreePage::InsertFrom(const TDVEBTreePage& source, int32_t startNo, int32_t count) {
  if (count <= 0) return;
  const int32_t own = EntryCount();
  const auto entrySize = static_cast<size_t>(EntrySize());
  EnsureRoomForEntries(*this, own + count);
  // The present entries move up before the new ones are written over their places: with 3 own and
  // 2 new entries, 0..2 go to 2..4 and the new ones fill 0..1.
  std::memmove(MutableEntry(count), MutableEntry(0), static_cast<size_t>(own) * entrySize);
  std::memmove(MutableEntry(0), source.GetPKey(startNo), static_cast<size_t>(count) * entrySize);
  SetEntryCount(own + count);
}

void TDVEBTreePage::UpdateKey(int32_t position, const uint8_t* key) {
  // Replaces only the key bytes; the entry's reference stays.
  std::memmove(MutableEntry(position), key, KeyPrefixSize());
}

int32_t TDVEBTreePage::ChildPageNoAt(int32_t position) const {
  // Meaningful for inner pages only, as a leaf's reference is not a page number.
  return platform::GetI32(GetPReference(position));
}

void DVERaiseInvalidIndexPage(int32_t pageNo) {
  throw EDVEException(20026, u"Index integrity violated. Invalid page header. PageNo=%d", {pageNo});
}

void TDVEBTreePage::CheckHeader() const {
  // The order matters: the buffer and its minimum size are tested before any header field is read.
  // The last test keeps a damaged entry count from leading past the page.
  const bool sound = PageBuffer() != nullptr && PageSize() >= kHeaderSize && KeyPrefixSize() == KeyRef().KeySize() &&
                     EntriesOffset() + static_cast<int64_t>(EntryCount()) * EntrySize() <= PageSize();
  if (!sound) DVERaiseInvalidIndexPage(PageNo());
}

void TDVEBTreePage::InsertNodeEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                    TDVEKeyPath& keyPath) {
  if (IsLeaf()) throw EDVEException(20020, u"Internal index error");
  FNodeController.InsertNodeEntry(sessionID, key, reference, keyPath);
}

void TDVEBTreePage::DeleteNodeEntry(int32_t sessionID, TDVEKeyPath& keyPath, bool mergeWithLeft) {
  if (IsLeaf()) throw EDVEException(20024, u"Internal index error");
  FNodeController.DeleteNodeEntry(sessionID, keyPath, mergeWithLeft);
}

}  // namespace dve
