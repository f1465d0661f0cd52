// B-tree index pages: the key path (a position in the tree, one level per
// page from the root), the typed view over one index page, and the page
// controllers. A view hands every tree operation to its leaf or node
// controller by the page's kind; the common controller base carries the
// work inside one page (capacity, key search, entry insertion and removal)
// and the splits and merges with the neighbours. Byte layout:
// DVEBTreeFormat.h.
#pragma once

#include <array>
#include <cstdint>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVETypesRecordID.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEPages.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {

class TDVEBTree;
class TDVEBTreeKeyRef;
class TDVEBTreePage;
struct TDVEBTreeIntegrityState;

// 20026: an index page that is not one of the tree's, or a link to a page
// that cannot be one.
[[noreturn]] void DVERaiseInvalidIndexPage(int32_t pageNo);

struct TDVEKeyPathItem {
  int32_t PageNo = -1;
  int32_t EntryNo = 0;
  int32_t EntryCount = 0;
};

// A position in the tree: per level from the root (level 0) the page, the
// entry used and the page's entry count when it was recorded.
class TDVEKeyPath : public TDVEObject {
 public:
  TDVEKeyPath() = default;

  void Clear() { Count = ItemNo = 0; }
  void Assign(const TDVEKeyPath& source);
  // Writes level ItemNo and advances ItemNo and Count; an ItemNo outside
  // the 32 levels raises 11660.
  void AddItem(int32_t pageNo, int32_t entryNo, int32_t entryCount);
  void DeleteLastItem();
  // The level stays within the recorded ones (up to one past the last).
  void IncLevel() {
    DVE_ASSERT(ItemNo < Count);
    ++ItemNo;
  }
  void DecLevel() {
    DVE_ASSERT(ItemNo > 0);
    --ItemNo;
  }
  // Level ItemNo; outside the recorded levels 20069.
  TDVEKeyPathItem& Current();
  const TDVEKeyPathItem& Current() const;
  int32_t CurrentPageNo() const { return Current().PageNo; }
  void SetCurrentPageNo(int32_t pageNo) { Current().PageNo = pageNo; }
  bool PageExists(int32_t pageNo) const;
  // Different level counts raise 20051, different pages on a level 20052;
  // otherwise the first level whose entries differ decides.
  int Compare(const TDVEKeyPath& other) const;
  // The position as a fraction of the tree: 0 for the first entry,
  // approaching 1 for the last.
  double GetApproxRecNoInPercents() const;

  std::array<TDVEKeyPathItem, btreepage::kMaxLevels> Items{};
  int32_t Count = 0;
  int32_t ItemNo = 0;
};

// How FindKeyPosition settles on a run of equal keys.
enum class TDVEKeySearchMode : uint8_t { FirstEqual, LastEqual, AnyEqual };

// Operations inside one page, and the interface of the tree operations
// that the leaf and node controllers implement. Every operation runs within
// a change of the tree (TDVEBTree), which registers each page before it is
// changed.
class TDVEBTreePageController {
 public:
  explicit TDVEBTreePageController(TDVEBTreePage& page) : FPage(page) {}
  virtual ~TDVEBTreePageController() = default;
  TDVEBTreePageController(const TDVEBTreePageController&) = delete;
  TDVEBTreePageController& operator=(const TDVEBTreePageController&) = delete;

  // ---- Tree operations (slot order of the original) ----
  virtual void InsertLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                               TDVEKeyPath& keyPath) = 0;
  virtual bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                               TDVEKeyPath& keyPath) = 0;
  // Frees the subtree, keeping the page numbered rootPageNo; depth guards
  // against cycles in a damaged tree.
  virtual void FreeAllPages(int32_t sessionID, int32_t rootPageNo, int32_t depth) = 0;
  // Checks the subtree (order, separators, links, depth, fill); the first
  // fault raises its 200xx error.
  virtual void CheckIntegrity(int32_t sessionID, TDVEKeyPath& keyPath, TDVEBTreeIntegrityState& state) = 0;
  // key may be null: then the reference alone is searched.
  virtual bool FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& position) = 0;
  virtual bool GetFirstPosition(int32_t sessionID, TDVEKeyPath& position) = 0;
  virtual bool GetLastPosition(int32_t sessionID, TDVEKeyPath& position) = 0;
  virtual bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op,
                               TDVEKeyPath& position) = 0;
  // Copy the smallest / largest key of the subtree into key; false when
  // the subtree holds none.
  virtual bool GetFirstKey(int32_t sessionID, uint8_t* key, int32_t depth) = 0;
  virtual bool GetLastKey(int32_t sessionID, uint8_t* key, int32_t depth) = 0;

  // ---- Inside the page ----
  bool HasRoomForEntry() const;
  bool IsOverflowed() const;
  bool IsUnderflowed() const;
  bool CanMergeWith(const TDVEBTreePage& page) const;
  void EnlargeForEntry();
  int CompareKeyAt(const uint8_t* key, int32_t keyPosition) const;
  bool ReferenceMatchesAt(const uint8_t* reference, int32_t refPosition) const;
  // Halving search over startPosition .. EntryCount - 1: found and the
  // position of an equal key by mode, or not found and the position of the
  // first greater key.
  bool FindKeyPosition(const uint8_t* key, int32_t startPosition, TDVEKeySearchMode mode, int32_t& position) const;
  // key may be null (zero key bytes).
  void InsertEntryAt(const uint8_t* key, const uint8_t* reference, int32_t keyPosition);
  // 20025 on a page without entries.
  void DeleteEntryAt(int32_t keyPosition);
  // Entries first .. first + n - 1, all on the page.
  void DeleteEntries(int32_t first, int32_t n);
  bool FindEntryPosition(const uint8_t* key, const uint8_t* reference, int32_t& position) const;
  // On a leaf: the first / last entry satisfying condition against key; on
  // success the level is added to path.
  bool FindFirstInPage(const uint8_t* key, TDVESearchCondition condition, TDVEKeyPath& path) const;
  bool FindLastInPage(const uint8_t* key, TDVESearchCondition condition, TDVEKeyPath& path) const;

  // ---- Splits and merges ----
  void Split(int32_t sessionID, TDVEKeyPath& keyPath);
  void SplitRoot(int32_t sessionID, TDVEKeyPath& keyPath);
  void SplitPage(int32_t sessionID, TDVEKeyPath& keyPath);
  // The first entry that moves to the new page of a split.
  int32_t SplitPosition() const;
  // Moves entries of an overflowed leaf to a neighbour under the same
  // parent that has room to spare; false when none has, and nothing changed.
  bool ShareWithNeighbour(int32_t sessionID, const TDVEKeyPath& keyPath);
  // Merges an underflowed page into its left, else its right neighbour;
  // true when the page was merged away.
  [[nodiscard]] bool TryMerge(int32_t sessionID, TDVEKeyPath& keyPath);
  bool MergeWithSibling(int32_t sessionID, int32_t siblingPageNo, TDVEKeyPath& keyPath);
  void MergeIntoLeft(int32_t sessionID, TDVEBTreePage& left, TDVEKeyPath& keyPath);
  void MergeIntoRight(int32_t sessionID, TDVEBTreePage& right, TDVEKeyPath& keyPath);

 protected:
  // Both merges: every entry goes to the neighbour, the links on that level
  // close over this page and the parent lets go of its entry.
  void MergeInto(int32_t sessionID, TDVEBTreePage& sibling, bool intoLeft, TDVEKeyPath& keyPath);

  TDVEBTreePage& FPage;
  int32_t FInsertedAt = -1;  // where InsertEntryAt last put an entry
};

class TDVEBTreeLeafController final : public TDVEBTreePageController {
 public:
  using TDVEBTreePageController::TDVEBTreePageController;

  void InsertLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath) override;
  bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath) override;
  void FreeAllPages(int32_t sessionID, int32_t rootPageNo, int32_t depth) override;
  void CheckIntegrity(int32_t sessionID, TDVEKeyPath& keyPath, TDVEBTreeIntegrityState& state) override;
  bool FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& position) override;
  bool GetFirstPosition(int32_t sessionID, TDVEKeyPath& position) override;
  bool GetLastPosition(int32_t sessionID, TDVEKeyPath& position) override;
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op,
                       TDVEKeyPath& position) override;
  bool GetFirstKey(int32_t sessionID, uint8_t* key, int32_t depth) override;
  bool GetLastKey(int32_t sessionID, uint8_t* key, int32_t depth) override;
};

class TDVEBTreeNodeController final : public TDVEBTreePageController {
 public:
  using TDVEBTreePageController::TDVEBTreePageController;

  void InsertLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath) override;
  bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath) override;
  void FreeAllPages(int32_t sessionID, int32_t rootPageNo, int32_t depth) override;
  void CheckIntegrity(int32_t sessionID, TDVEKeyPath& keyPath, TDVEBTreeIntegrityState& state) override;
  bool FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& position) override;
  bool GetFirstPosition(int32_t sessionID, TDVEKeyPath& position) override;
  bool GetLastPosition(int32_t sessionID, TDVEKeyPath& position) override;
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op,
                       TDVEKeyPath& position) override;
  bool GetFirstKey(int32_t sessionID, uint8_t* key, int32_t depth) override;
  bool GetLastKey(int32_t sessionID, uint8_t* key, int32_t depth) override;

  // The new entry goes after the entry the path descended through (at the
  // end while the node holds at most one entry).
  void InsertNodeEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath);
  // Removes the entry of the path's current level, whose page was merged
  // into its left (mergeWithLeft) or right neighbour, repairing the
  // separator above that neighbour.
  void DeleteNodeEntry(int32_t sessionID, TDVEKeyPath& keyPath, bool mergeWithLeft);
  // The first and last child that can hold keys satisfying op against key
  // (key null or op scNone: every child).
  void GetChildRange(const uint8_t* key, TDVESearchCondition op, int32_t& first, int32_t& last) const;

 private:
  void CollapseRoot(int32_t sessionID);
  // Writes newKey into the separator of an ancestor level.
  void ReplaceAncestorKey(int32_t sessionID, const TDVEKeyPath& keyPath, int32_t level, int32_t entryNo,
                          const uint8_t* newKey);
};

// The view over one index page of a tree. The page is held from the page
// cache while the view lives and given back by the tree (see
// TDVEBTree::PagePtr); the view's setters register the page as changed
// before its first change.
class TDVEBTreePage final : public TDVEPageController {
 public:
  TDVEBTreePage(TDVEBTree& tree, TDVEPage* page);
  TDVEBTreePage(const TDVEBTreePage&) = delete;
  TDVEBTreePage& operator=(const TDVEBTreePage&) = delete;

  TDVEBTree& Tree() const { return FTree; }
  const TDVEBTreeKeyRef& KeyRef() const;

  // ---- Header ----
  bool IsRoot() const { return PageBuffer()[btreepage::kIsRootOffset] != 0; }
  void SetIsRoot(bool value);
  bool IsLeaf() const { return PageBuffer()[btreepage::kIsLeafOffset] != 0; }
  void SetIsLeaf(bool value);
  int32_t LeftPageNo() const { return ReadInt32(btreepage::kLeftPageNoOffset); }
  void SetLeftPageNo(int32_t pageNo);
  int32_t RightPageNo() const { return ReadInt32(btreepage::kRightPageNoOffset); }
  void SetRightPageNo(int32_t pageNo);
  bool HasKeys() const { return PageBuffer()[btreepage::kHasKeysOffset] != 0; }
  bool HasSuffixes() const { return PageBuffer()[btreepage::kHasSuffixesOffset] != 0; }
  uint16_t KeyPrefixSize() const { return ReadUInt16(btreepage::kKeyPrefixSizeOffset); }
  uint16_t EntryCount() const { return ReadUInt16(btreepage::kEntryCountOffset); }
  void SetEntryCount(int32_t count);
  uint16_t PagePrefixSize() const { return ReadUInt16(btreepage::kPagePrefixSizeOffset); }
  int32_t EntriesOffset() const { return PagePrefixSize() + btreepage::kHeaderSize; }
  int32_t ReferenceSize() const;
  int32_t SuffixPtrSize() const { return btreepage::kSuffixPtrSize; }
  int32_t EntrySize() const {
    return KeyPrefixSize() + ReferenceSize() + (HasSuffixes() ? btreepage::kSuffixPtrSize : 0);
  }

  // An empty page that is neither root nor leaf, without neighbours.
  void Init();
  // An empty leaf root for the tree's key.
  void InitAsRoot();
  // Source's header and page prefix, then count of its entries from
  // startNo.
  void CopyFrom(const TDVEBTreePage& source, int32_t startNo, int32_t count);
  // Appends count of source's entries from startNo after the last entry.
  void AppendFrom(const TDVEBTreePage& source, int32_t startNo, int32_t count);
  // Puts count of source's entries from startNo in front of the entries.
  void InsertFrom(const TDVEBTreePage& source, int32_t startNo, int32_t count);

  // Entries; positions are not checked here.
  const uint8_t* GetPKey(int32_t keyPosition) const {
    return PageBuffer() + EntriesOffset() + keyPosition * EntrySize();
  }
  const uint8_t* GetPReference(int32_t refPosition) const { return GetPKey(refPosition) + KeyPrefixSize(); }
  void UpdateKey(int32_t position, const uint8_t* key);
  // The child page of a node entry; the record of a leaf entry.
  int32_t ChildPageNoAt(int32_t position) const;
  TDVERecordID RecordIDAt(int32_t position) const { return DVELoadRecordID(GetPReference(position)); }

  // A page read from the store must describe entries of this tree that fit
  // in the page; otherwise 20026, before anything reads its entries.
  void CheckHeader() const;

  // ---- Tree operations, by the page's kind ----
  TDVEBTreePageController& Controller() {
    return IsLeaf() ? static_cast<TDVEBTreePageController&>(FLeafController) : FNodeController;
  }
  TDVEBTreeNodeController& NodeController() { return FNodeController; }
  void InsertLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath) {
    Controller().InsertLeafEntry(sessionID, key, reference, keyPath);
  }
  bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath) {
    return Controller().DeleteLeafEntry(sessionID, key, reference, keyPath);
  }
  bool FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& position) {
    return Controller().FindEntry(sessionID, key, reference, position);
  }
  bool GetFirstPosition(int32_t sessionID, TDVEKeyPath& position) {
    return Controller().GetFirstPosition(sessionID, position);
  }
  bool GetLastPosition(int32_t sessionID, TDVEKeyPath& position) {
    return Controller().GetLastPosition(sessionID, position);
  }
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op,
                       TDVEKeyPath& position) {
    return EntryCount() != 0 && Controller().FindByCondition(sessionID, first, key, op, position);
  }
  void FreeAllPages(int32_t sessionID, int32_t rootPageNo, int32_t depth) {
    Controller().FreeAllPages(sessionID, rootPageNo, depth);
  }
  void CheckIntegrity(int32_t sessionID, TDVEKeyPath& keyPath, TDVEBTreeIntegrityState& state) {
    Controller().CheckIntegrity(sessionID, keyPath, state);
  }
  bool GetFirstKey(int32_t sessionID, uint8_t* key, int32_t depth) {
    return Controller().GetFirstKey(sessionID, key, depth);
  }
  bool GetLastKey(int32_t sessionID, uint8_t* key, int32_t depth) {
    return Controller().GetLastKey(sessionID, key, depth);
  }
  // On a leaf 20020 / 20024 "Internal index error".
  void InsertNodeEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TDVEKeyPath& keyPath);
  void DeleteNodeEntry(int32_t sessionID, TDVEKeyPath& keyPath, bool mergeWithLeft);

 private:
  friend class TDVEBTreePageController;
  friend class TDVEBTree;

  // Registers the page as changed with the tree before its first change.
  void Changing();
  uint8_t* MutableBuffer() {
    Changing();
    return PageBuffer();
  }
  uint8_t* MutableEntry(int32_t position) { return MutableBuffer() + EntriesOffset() + position * EntrySize(); }
  int32_t ReadInt32(int32_t offset) const { return platform::GetI32(PageBuffer() + offset); }
  uint16_t ReadUInt16(int32_t offset) const { return platform::GetU16(PageBuffer() + offset); }
  void WriteInt32(int32_t offset, int32_t value) { platform::PutI32(MutableBuffer() + offset, value); }
  void WriteUInt16(int32_t offset, uint16_t value) { platform::PutU16(MutableBuffer() + offset, value); }

  TDVEBTree& FTree;
  TDVEBTreeLeafController FLeafController;
  TDVEBTreeNodeController FNodeController;
  // The change of the tree in which the page was registered (0: none).
  uint64_t FRegisteredInChange = 0;
};

}  // namespace dve
