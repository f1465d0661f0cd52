/*
 * Ranks index keys and plays their insertion, row by row, into a B-tree held in memory, giving the
 * leaf order of the rows or the resulting pages without touching a store. DVERankKeys turns key
 * bytes into class numbers that order like the keys, so the played tree compares plain integers.
 * TReplay descends from the root, remembers the path, inserts into a leaf and lets overflows climb
 * that path by sharing or splitting. Pages refer to each other by index in one growing vector. The
 * sequence of inserts matters, since it decides both the page boundaries and the order among equal
 * keys.
 */
#include "engine/storage/DVEBTreeReplay.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEBTreeFormat.h"
#include "engine/storage/DVEBTreeKeys.h"

namespace dve {

namespace {

// A page of the played tree: per entry its key's class, the row the key was
// taken from and its reference (a row on a leaf, a page of the tree on a
// node). A node's entry 0 never has its key compared, as in the tree.
struct TPage {
  // The three vectors run in parallel: index i describes one entry in each. A change to one has to
  // be made in the others, and Count looks at Keys alone.
  std::vector<uint32_t> Keys;
  std::vector<int64_t> KeyRows;
  std::vector<int64_t> Refs;
  // Neighbours on the same level as page indexes, -1 at either end.
  int32_t Left = -1;
  int32_t Right = -1;
  bool Leaf = true;
  bool Root = false;

  int32_t Count() const { return static_cast<int32_t>(Keys.size()); }
  void Insert(int32_t at, uint32_t key, int64_t keyRow, int64_t ref) {
    Keys.insert(Keys.begin() + at, key);
    KeyRows.insert(KeyRows.begin() + at, keyRow);
    Refs.insert(Refs.begin() + at, ref);
  }
  void Truncate(int32_t count) {
    Keys.resize(static_cast<size_t>(count));
    KeyRows.resize(static_cast<size_t>(count));
    Refs.resize(static_cast<size_t>(count));
  }
  // Entries first .. last - 1 of from, put before entry at.
  void Take(int32_t at, const TPage& from, int32_t first, int32_t last) {
    // The range is copied and stays in from, so the caller removes it there afterwards. from must
    // be another page, because a vector cannot insert a range of its own elements.
    Keys.insert(Keys.begin() + at, from.Keys.begin() + first, from.Keys.begin() + last);
    KeyRows.insert(KeyRows.begin() + at, from.KeyRows.begin() + first, from.KeyRows.begin() + last);
    Refs.insert(Refs.begin() + at, from.Refs.begin() + first, from.Refs.begin() + last);
  }
  void Erase(int32_t first, int32_t last) {
    Keys.erase(Keys.begin() + first, Keys.begin() + last);
    KeyRows.erase(KeyRows.begin() + first, KeyRows.begin() + last);
    Refs.erase(Refs.begin() + first, Refs.begin() + last);
  }
};

// One step of a descent: the node's page index and the entry whose child was followed.
struct TStep {
  int32_t Page;
  int32_t Entry;
};

class TReplay {
 public:
  // A capacity counts the whole entries that fit behind the header. With 1000 bytes left, a
  // 12-byte key and an 8-byte reference, a leaf holds 50. SplitRoot leaves two entries in the root
  // without testing for overflow, so a node needs room for at least two.
  TReplay(int32_t pageSize, int32_t keySize, int32_t leafReferenceSize)
      : FLeafCapacity((pageSize - btreepage::kHeaderSize) / (keySize + leafReferenceSize)),
        FNodeCapacity((pageSize - btreepage::kHeaderSize) / (keySize + btreepage::kNodeReferenceSize)) {
    // The tree refuses such keys (20040) before its first insert.
    if (FLeafCapacity < 2 || FNodeCapacity < 2)
      throw EDVEException(20040, u"Index key is too long for the index page. KeySize = %d, PageSize = %d",
                          {keySize, pageSize});
    // A default page is an empty leaf, so the tree starts as a leaf root at index 0.
    FPages.emplace_back();
    FPages[0].Root = true;
  }

  void Insert(uint32_t key, int64_t row) {
    FPath.clear();
    int32_t p = FRoot;
    while (!FPages[static_cast<size_t>(p)].Leaf) {
      const TPage& node = FPages[static_cast<size_t>(p)];
      int32_t at;
      // The search starts at entry 1 because entry 0 stands for everything below the first
      // separator. Without an equal separator, at is the first greater one, and the child before
      // it covers the key. With separators 5 and 9 at entries 1 and 2, key 7 yields 2 and descends
      // through 1, key 3 yields 1 and descends through 0, and key 9 is found at 2.
      if (!Find(node, key, 1, at)) --at;
      FPath.push_back({p, at});
      p = static_cast<int32_t>(node.Refs[static_cast<size_t>(at)]);
    }
    int32_t at;
    // Whether the key was found does not matter: a duplicate goes in front of the equal entry the
    // search hit. In a leaf with classes 5, 5, 5 that is entry 1, so equal keys do not stay in row
    // order.
    Find(FPages[static_cast<size_t>(p)], key, 0, at);
    FPages[static_cast<size_t>(p)].Insert(at, key, row, row);
    // The leaf itself is not in FPath, so the path's length is the number of steps above it.
    if (Overflowed(p)) Split(p, static_cast<int32_t>(FPath.size()), at);
  }

  const std::vector<TPage>& Pages() const { return FPages; }

  std::vector<int64_t> Leaves() const {
    std::vector<int64_t> rows;
    int32_t p = FRoot;
    while (!FPages[static_cast<size_t>(p)].Leaf) p = static_cast<int32_t>(FPages[static_cast<size_t>(p)].Refs[0]);
    // The Right links join the leaves in key order, so no return to the nodes is needed. An empty
    // tree gives an empty list.
    for (; p != -1; p = FPages[static_cast<size_t>(p)].Right) {
      const TPage& leaf = FPages[static_cast<size_t>(p)];
      rows.insert(rows.end(), leaf.Refs.begin(), leaf.Refs.end());
    }
    return rows;
  }

 private:
  // TDVEBTreePageController::FindKeyPosition with TDVEKeySearchMode::AnyEqual.
  static bool Find(const TPage& page, uint32_t key, int32_t start, int32_t& position) {
    int32_t low = start;
    int32_t high = page.Count() - 1;
    while (low <= high) {
      // The rounding decides which of several equal keys is hit first, and with it where a
      // duplicate lands. Another way of halving would still search correctly but give a different
      // leaf order.
      const int32_t middle = (low + high) / 2;
      const uint32_t there = page.Keys[static_cast<size_t>(middle)];
      if (key < there) {
        high = middle - 1;
      } else if (key > there) {
        low = middle + 1;
      } else {
        position = middle;
        return true;
      }
    }
    position = low;
    return false;
  }

  bool Overflowed(int32_t p) const {
    const TPage& page = FPages[static_cast<size_t>(p)];
    // A page may hold one entry more than its capacity until the split or share that follows the
    // insert.
    return page.Count() > (page.Leaf ? FLeafCapacity : FNodeCapacity);
  }

  int32_t NewPage(bool leaf) {
    // Growing the vector can move the pages, which invalidates references into FPages. Callers
    // therefore create pages first and take their references afterwards.
    FPages.emplace_back();
    FPages.back().Leaf = leaf;
    return static_cast<int32_t>(FPages.size() - 1);
  }

  // TDVEBTreePageController::SplitPosition.
  int32_t SplitPosition(int32_t p, int32_t insertedAt) const {
    const TPage& page = FPages[static_cast<size_t>(p)];
    const int32_t count = page.Count();
    // An entry added at the end of the last leaf moves to the new page alone, so ascending input
    // leaves full leaves behind. With capacity 4, the fifth entry at the end splits 4 and 1;
    // anywhere else the split is 2 and 3.
    if (page.Leaf && count >= 2 && page.Right == -1 && insertedAt == count - 1) return count - 1;
    return count / 2;
  }

  // level: the steps of FPath above page p.
  void Split(int32_t p, int32_t level, int32_t insertedAt) {
    if (FPages[static_cast<size_t>(p)].Root) {
      SplitRoot(p, insertedAt);
    } else {
      SplitPage(p, level, insertedAt);
    }
  }

  void SplitRoot(int32_t p, int32_t insertedAt) {
    const int32_t half = SplitPosition(p, insertedAt);
    const bool leaf = FPages[static_cast<size_t>(p)].Leaf;
    const int32_t left = NewPage(leaf);
    const int32_t right = NewPage(leaf);
    TPage& root = FPages[static_cast<size_t>(p)];
    TPage& l = FPages[static_cast<size_t>(left)];
    TPage& r = FPages[static_cast<size_t>(right)];
    // Both halves are copied out before the root's own entries are overwritten below.
    l.Take(0, root, 0, half);
    r.Take(0, root, half, root.Count());
    l.Right = right;
    r.Left = left;
    root.Leaf = false;
    // The root keeps its index and becomes a node over the two new pages. Entry 0 gets a
    // placeholder key and row -1, as its key is not compared; entry 1 is separated by the right
    // page's first key.
    root.Keys = {0, r.Keys[0]};
    root.KeyRows = {-1, r.KeyRows[0]};
    root.Refs = {left, right};
  }

  // TDVEBTreePageController::ShareWithNeighbour.
  bool Share(int32_t p, int32_t level) {
    TPage& page = FPages[static_cast<size_t>(p)];
    if (!page.Leaf || level < 1) return false;
    const TStep up = FPath[static_cast<size_t>(level - 1)];
    TPage& parent = FPages[static_cast<size_t>(up.Page)];
    const int32_t at = up.Entry;
    // The path entry must still point at this page, since the separators changed below are found
    // relative to it.
    if (parent.Leaf || at < 0 || at >= parent.Count() || parent.Refs[static_cast<size_t>(at)] != p) return false;
    const int32_t capacity = FLeafCapacity;
    const int32_t count = page.Count();
    const auto takes = [&](const TPage& other) {
      // A neighbour qualifies when it is at most about seven eighths full and at least two entries
      // shorter, so that at least one entry moves. With capacity 40 the limit is 35: a page of 41
      // beside one of 31 moves 5, leaving 36 in each.
      return other.Leaf && !other.Root && other.Count() <= capacity - capacity / 8 && count - other.Count() >= 2;
    };
    // The parent's next entry and the Right link must name the same page. A neighbour under
    // another parent is passed over, because its separator lies in a different node.
    if (page.Right != -1 && at + 1 < parent.Count() && parent.Refs[static_cast<size_t>(at + 1)] == page.Right) {
      TPage& right = FPages[static_cast<size_t>(page.Right)];
      if (right.Left == p && takes(right)) {
        const int32_t moving = (count - right.Count()) / 2;
        right.Take(0, page, count - moving, count);
        page.Truncate(count - moving);
        // The right page now starts with a smaller key, so its separator has to follow, or
        // searches for the moved keys would end in the wrong leaf.
        parent.Keys[static_cast<size_t>(at + 1)] = right.Keys[0];
        parent.KeyRows[static_cast<size_t>(at + 1)] = right.KeyRows[0];
        return true;
      }
    }
    if (page.Left != -1 && at >= 1 && parent.Refs[static_cast<size_t>(at - 1)] == page.Left) {
      TPage& left = FPages[static_cast<size_t>(page.Left)];
      if (left.Right == p && takes(left)) {
        const int32_t moving = (count - left.Count()) / 2;
        left.Take(left.Count(), page, 0, moving);
        page.Erase(0, moving);
        // Here this page lost its first entries, so its own separator changes. at is at least 1,
        // so the uncompared entry 0 is not involved.
        parent.Keys[static_cast<size_t>(at)] = page.Keys[0];
        parent.KeyRows[static_cast<size_t>(at)] = page.KeyRows[0];
        return true;
      }
    }
    return false;
  }

  void SplitPage(int32_t p, int32_t level, int32_t insertedAt) {
    // Sharing avoids a new page and leaves the parent's entry count alone. For a node Share
    // returns false and the split goes on.
    if (Share(p, level)) return;
    const int32_t half = SplitPosition(p, insertedAt);
    const int32_t q = NewPage(FPages[static_cast<size_t>(p)].Leaf);
    TPage& page = FPages[static_cast<size_t>(p)];
    TPage& next = FPages[static_cast<size_t>(q)];
    next.Take(0, page, half, page.Count());
    next.Right = page.Right;
    next.Left = p;
    // The old right neighbour has to point back to the new page; this needs page.Right before it
    // is redirected.
    if (page.Right != -1) FPages[static_cast<size_t>(page.Right)].Left = q;
    page.Right = q;
    page.Truncate(half);
    // The lower half stays in p, so the parent's entry for it remains valid and only the new page
    // needs one. Key and row are passed by value, because a split further up can add pages and
    // invalidate next.
    InsertNodeEntry(level - 1, next.Keys[0], next.KeyRows[0], q);
  }

  // TDVEBTreeNodeController::InsertNodeEntry into the page of FPath[level].
  void InsertNodeEntry(int32_t level, uint32_t key, int64_t keyRow, int32_t child) {
    const TStep step = FPath[static_cast<size_t>(level)];
    TPage& node = FPages[static_cast<size_t>(step.Page)];
    const int32_t count = node.Count();
    // The place comes from the path and not from a key search, so the new page stands directly
    // after the one it was split from, even among equal separators.
    const int32_t at = count <= 1 ? count : std::min(step.Entry + 1, count);
    node.Insert(at, key, keyRow, child);
    // This page is step number level of the path, so exactly level steps lie above it.
    if (Overflowed(step.Page)) Split(step.Page, level, at);
  }

  const int32_t FLeafCapacity;
  const int32_t FNodeCapacity;
  std::vector<TPage> FPages;
  int32_t FRoot = 0;
  // Rebuilt by each Insert and valid until that insert's splits are done.
  std::vector<TStep> FPath;
};

}  // namespace

namespace {

// With few distinct key bytes (a grouping's), each row finds its run of the
// same bytes in a table and only the runs are compared; false, with ranks
// untouched, past kFewKeys runs.
constexpr size_t kFewKeys = 4096;

// Numbers the distinct byte strings as they appear, sorts one representative of each, then
// distributes the rows by counting. ranks.Classes must already have count elements; Order is sized
// here.
bool RankFewKeys(const TDVEBTreeKeyRef& keyRef, const std::vector<uint8_t>& keys, size_t count, TDVEKeyRanks& ranks) {
  const auto size = static_cast<size_t>(keyRef.KeySize());
  auto key = [&](size_t n) { return keys.data() + n * size; };
  // The views point into keys, so no key bytes are copied.
  std::unordered_map<std::string_view, uint32_t> runOf;
  std::vector<size_t> runFirst;
  std::vector<uint32_t> runOfRow(count);
  for (size_t n = 0; n < count; ++n) {
    auto [it, added] = runOf.try_emplace(std::string_view(reinterpret_cast<const char*>(key(n)), size),
                                         static_cast<uint32_t>(runFirst.size()));
    if (added) {
      if (runFirst.size() >= kFewKeys) return false;
      runFirst.push_back(n);
    }
    runOfRow[n] = it->second;
  }
  std::vector<uint32_t> sorted(runFirst.size());
  std::iota(sorted.begin(), sorted.end(), uint32_t{0});
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](uint32_t a, uint32_t b) { return keyRef.CompareKeys(key(runFirst[a]), key(runFirst[b])) < 0; });
  // Each run's rank and its first place in the order.
  std::vector<uint32_t> rankOfRun(runFirst.size());
  std::vector<size_t> start(runFirst.size() + 1, 0);
  // Counts are stored one slot up, so length can be copied from the second element on. For runs 0,
  // 1, 0 the lengths are 2 and 1. If run 1 sorts first, its place is 0 and run 0 starts at 1,
  // which gives the row order 1, 0, 2.
  for (size_t n = 0; n < count; ++n) ++start[runOfRow[n] + 1];
  std::vector<size_t> length(start.begin() + 1, start.end());
  uint32_t rank = 0;
  size_t place = 0;
  for (size_t r = 0; r < sorted.size(); ++r) {
    if (r > 0) {
      if (keyRef.CompareKeys(key(runFirst[sorted[r - 1]]), key(runFirst[sorted[r]])) != 0) {
        ++rank;
      } else {
        // Different bytes can still compare equal. Such runs share a rank, and the flag tells the
        // caller that a class does not stand for one byte string.
        ranks.EqualKeysDiffer = true;
      }
    }
    rankOfRun[sorted[r]] = rank;
    start[sorted[r]] = place;
    place += length[sorted[r]];
  }
  ranks.Order.assign(count, 0);
  for (size_t n = 0; n < count; ++n) {
    // start now serves as a write cursor per run, so rows of one run keep their row order.
    ranks.Order[start[runOfRow[n]]++] = static_cast<int64_t>(n);
    ranks.Classes[n] = rankOfRun[runOfRow[n]];
  }
  return true;
}

// An integer value of the part's type, as CompareKeys orders them.
template <class T>
int64_t LoadInteger(const uint8_t* p) {
  T v;
  // The value follows a flag byte and may be unaligned, so it is copied instead of read through a
  // cast pointer.
  std::memcpy(&v, p, sizeof v);
  return static_cast<int64_t>(v);
}

using TIntegerLoad = int64_t (*)(const uint8_t*);

// The listed types all fit into int64_t without loss. Any other type gives nullptr, which sends
// the caller to a general comparison.
TIntegerLoad IntegerLoadOf(TDVEBaseFieldType type) {
  switch (type) {
    case bftSignedInt8:
      return &LoadInteger<int8_t>;
    case bftSignedInt16:
      return &LoadInteger<int16_t>;
    case bftSignedInt32:
    case bftDate:
    case bftTime:
      return &LoadInteger<int32_t>;
    case bftSignedInt64:
      return &LoadInteger<int64_t>;
    case bftUnsignedInt8:
      return &LoadInteger<uint8_t>;
    case bftUnsignedInt16:
      return &LoadInteger<uint16_t>;
    case bftUnsignedInt32:
      return &LoadInteger<uint32_t>;
    default:
      return nullptr;
  }
}

// A key of one integer part: the values sorted as numbers, each row's place
// breaking ties, which is the order the stable sort by CompareKeys gives
// without a call through the key's parts per comparison. False, with ranks
// untouched, for any other key.
bool RankIntegerKeys(const TDVEBTreeKeyRef& keyRef, const std::vector<uint8_t>& keys, size_t count,
                     TDVEKeyRanks& ranks) {
  if (keyRef.Parts.size() != 1 || keyRef.CompareFieldCount() != 1) return false;
  const TDVEKeyPart& part = keyRef.Parts[0];
  const TIntegerLoad load = IntegerLoadOf(part.DataType);
  if (load == nullptr) return false;
  const auto size = static_cast<size_t>(keyRef.KeySize());
  auto key = [&](size_t n) { return keys.data() + n * size + part.OffsetInKeyBuffer; };
  struct TEntry {
    bool Value;  // not NULL
    int64_t Number;
    int64_t Row;
  };
  std::vector<TEntry> entries(count);
  for (size_t n = 0; n < count; ++n) {
    const uint8_t* p = key(n);
    const bool value = p[0] == 0;
    // A NULL gets number 0, so whatever bytes follow its flag cannot influence the order.
    entries[n] = {value, value ? load(p + 1) : 0, static_cast<int64_t>(n)};
  }
  // NULL first, a descending part reversed whole (NULL last then).
  const bool descending = part.Descending;
  auto order = [&](const TEntry& a, const TEntry& b) {
    // Ascending, a comes first when b has the value and a is NULL; descending, when a has the
    // value.
    if (a.Value != b.Value) return descending ? a.Value : b.Value;
    if (a.Number != b.Number) return descending ? a.Number > b.Number : a.Number < b.Number;
    return false;
  };
  std::sort(entries.begin(), entries.end(), [&](const TEntry& a, const TEntry& b) {
    if (order(a, b)) return true;
    if (order(b, a)) return false;
    // std::sort is not stable; the distinct row numbers make the order of equal keys definite.
    return a.Row < b.Row;
  });
  ranks.Order.resize(count);
  uint32_t rank = 0;
  for (size_t i = 0; i < count; ++i) {
    const TEntry& e = entries[i];
    if (i > 0) {
      const TEntry& before = entries[i - 1];
      // The entries are sorted, so if before does not order ahead of e the two are equal and keep
      // the same rank.
      if (order(before, e)) {
        ++rank;
      } else if (std::memcmp(keys.data() + static_cast<size_t>(before.Row) * size,
                             keys.data() + static_cast<size_t>(e.Row) * size, size) != 0) {
        ranks.EqualKeysDiffer = true;
      }
    }
    ranks.Order[i] = e.Row;
    ranks.Classes[static_cast<size_t>(e.Row)] = rank;
  }
  return true;
}

}  // namespace

// Gives each row a class counted from 0 without gaps, equal for keys that compare equal, and lists
// the rows in key order. The table of few distinct keys is tried first, then plain integers, then
// a sort by CompareKeys; keys with a text part are grouped by bytes before that comparison.
TDVEKeyRanks DVERankKeys(const TDVEBTreeKeyRef& keyRef, const std::vector<uint8_t>& keys) {
  const auto size = static_cast<size_t>(keyRef.KeySize());
  // A key size of 0 means no rows, which also avoids the division.
  const size_t count = size == 0 ? 0 : keys.size() / size;
  auto key = [&](int64_t n) { return keys.data() + static_cast<size_t>(n) * size; };
  TDVEKeyRanks ranks;
  ranks.Classes.resize(count);
  if (RankFewKeys(keyRef, keys, count, ranks)) return ranks;
  const bool texts = std::any_of(keyRef.Parts.begin(), keyRef.Parts.end(),
                                 [](const TDVEKeyPart& part) { return IsStringBaseFieldType(part.DataType); });
  if (!texts) {
    if (RankIntegerKeys(keyRef, keys, count, ranks)) return ranks;
    // A comparison of numbers costs no more than one of bytes.
    ranks.Order.resize(count);
    std::iota(ranks.Order.begin(), ranks.Order.end(), int64_t{0});
    std::stable_sort(ranks.Order.begin(), ranks.Order.end(),
                     [&](int64_t a, int64_t b) { return keyRef.CompareKeys(key(a), key(b)) < 0; });
    uint32_t rank = 0;
    for (size_t i = 0; i < count; ++i) {
      const int64_t n = ranks.Order[i];
      if (i > 0) {
        const int64_t before = ranks.Order[i - 1];
        if (keyRef.CompareKeys(key(before), key(n)) != 0) {
          ++rank;
        } else if (std::memcmp(key(before), key(n), size) != 0) {
          ranks.EqualKeysDiffer = true;
        }
      }
      ranks.Classes[static_cast<size_t>(n)] = rank;
    }
    return ranks;
  }
  std::vector<int64_t> byBytes(count);
  std::iota(byBytes.begin(), byBytes.end(), int64_t{0});
  // Sorting by bytes brings identical keys together, so CompareKeys is later called on one key per
  // run and not on each row.
  std::stable_sort(byBytes.begin(), byBytes.end(),
                   [&](int64_t a, int64_t b) { return std::memcmp(key(a), key(b), size) < 0; });
  // Runs of the same bytes, then the runs in the keys' order.
  std::vector<size_t> runs;
  // runs holds where each run begins in byBytes. Keys b, a, b give byBytes 1, 0, 2 and runs 0, 1.
  for (size_t i = 0; i < count; ++i)
    if (i == 0 || std::memcmp(key(byBytes[i - 1]), key(byBytes[i]), size) != 0) runs.push_back(i);
  std::vector<size_t> sorted(runs.size());
  std::iota(sorted.begin(), sorted.end(), size_t{0});
  auto first = [&](size_t run) { return key(byBytes[runs[run]]); };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](size_t a, size_t b) { return keyRef.CompareKeys(first(a), first(b)) < 0; });
  ranks.Order.reserve(count);
  uint32_t rank = 0;
  for (size_t r = 0; r < sorted.size(); ++r) {
    if (r > 0) {
      if (keyRef.CompareKeys(first(sorted[r - 1]), first(sorted[r])) != 0) {
        ++rank;
      } else {
        ranks.EqualKeysDiffer = true;
      }
    }
    const size_t run = sorted[r];
    // A run ends where the next in byte order begins, the last one at count.
    const size_t end = run + 1 < runs.size() ? runs[run + 1] : count;
    for (size_t i = runs[run]; i < end; ++i) {
      ranks.Order.push_back(byBytes[i]);
      ranks.Classes[static_cast<size_t>(byBytes[i])] = rank;
    }
  }
  return ranks;
}

std::vector<int64_t> DVEReplayBTreeInserts(const std::vector<uint32_t>& classes, int32_t pageSize, int32_t keySize,
                                           int32_t leafReferenceSize) {
  TReplay replay(pageSize, keySize, leafReferenceSize);
  // Rows are inserted in index order, with the class as key and the index as reference, so the
  // result is a list of indexes into classes.
  for (size_t n = 0; n < classes.size(); ++n) replay.Insert(classes[n], static_cast<int64_t>(n));
  return replay.Leaves();
}

std::vector<TDVEPlayedBTreePage> DVEPlayBTreeInserts(const std::vector<uint32_t>& classes, int32_t pageSize,
                                                     int32_t keySize, int32_t leafReferenceSize) {
  TReplay replay(pageSize, keySize, leafReferenceSize);
  for (size_t n = 0; n < classes.size(); ++n) replay.Insert(classes[n], static_cast<int64_t>(n));
  std::vector<TDVEPlayedBTreePage> pages;
  pages.reserve(replay.Pages().size());
  // Pages keep their index, so Left, Right and the references of nodes are positions in the
  // returned vector, with the root first. A KeyRows value of -1 marks a node's leading entry that
  // has no key.
  for (const TPage& page : replay.Pages()) {
    TDVEPlayedBTreePage& played = pages.emplace_back();
    played.Leaf = page.Leaf;
    played.Root = page.Root;
    played.Left = page.Left;
    played.Right = page.Right;
    played.KeyRows = page.KeyRows;
    played.Refs = page.Refs;
  }
  return pages;
}

}  // namespace dve
