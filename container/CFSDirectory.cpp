/*
 * Keeps the container's directory as one flat array of entries, each naming its parent by item
 * number, with -1 for the root. Two sorted lists of item numbers, by name and by parent, serve
 * path lookup and listings; deleted entries keep their place in the array but are in neither list.
 * The manager loads the array from a chain of directory pages and, for every change, updates the
 * array first and then rewrites the page holding the entry. Item numbers must therefore stay
 * fixed, because pages, parent links, open counts and search results all depend on them.
 */
#include "container/CFSDirectory.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "container/CFSLayout.h"
#include "container/CFSTime.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {

namespace L = layout;

namespace {

// Lies outside the -1, 0 and 1 that Compare returns, so the first round of the search can tell
// that no comparison came before it.
constexpr int32_t kNoComparison = 20000000;

// The one order of names. Sorting, insertion and lookup must all use it, or the bisection would
// miss entries that are present.
int32_t NameCompare(const std::string& a, const std::string& b) {
  return CFSStrIComp(a.c_str(), b.c_str());
}

// Stored names are cut to this length, so a name must be cut the same way before it is looked up.
std::string CutName(const std::string& name) {
  return name.size() > static_cast<size_t>(L::kMaxNameLength) ? name.substr(0, L::kMaxNameLength) : name;
}

// Names that a path cannot reach as an entry of their own.
bool IsReservedName(const std::string& name) {
  return name.empty() || name == "." || name == ".." ||
         std::any_of(name.begin(), name.end(), [](char c) { return IsPathSeparator(c); });
}

bool CharsEqual(unsigned char a, unsigned char b, bool ignoreCase) {
  if (a == b) return true;
  // 'A' (65) and 'a' (97) differ by 32 and share the bits of 65, which is above 64, so they match.
  // '@' (64) and '`' (96) also differ by 32 but share only 64, and do not.
  return ignoreCase && (a > b ? a - b : b - a) == 32 && (a & b) > 64;
}

}  // namespace

// ---------------------------------------------------------------- entries

void TDirectoryElement::Encode(uint8_t* out) const {
  // Clearing the whole entry first gives a short name its ending zero, which Decode looks for, and
  // leaves no stray bytes in unused places.
  std::memset(out, 0, L::kDirEntrySize);
  platform::PutI32(out + L::kDeFirstMapPageNo, FirstMapPageNo);
  platform::PutI64(out + L::kDeFileSize, FileSize);
  platform::PutU64(out + L::kDeCreationTime, CreationTime);
  platform::PutU64(out + L::kDeLastModifiedTime, LastModifiedTime);
  platform::PutU64(out + L::kDeLastAccessTime, LastAccessTime);
  platform::PutU32(out + L::kDeAttributes, Attributes);
  platform::PutI32(out + L::kDeParentID, ParentID);
  platform::PutU32(out + L::kDeFileCRC, FileCRC);
  std::memcpy(out + L::kDePasswordHeader, PasswordHeader.data(), PasswordHeader.size());
  out[L::kDeIsFolder] = IsFolder;
  out[L::kDeIsDeleted] = IsDeleted;
  out[L::kDeEncMethod] = EncMethod;
  out[223] = Reserved1;
  const std::string name = CutName(FileName);
  std::memcpy(out + L::kDeFileName, name.data(), name.size());
}

// The mirror of Encode; both must use the same offsets. Values are taken as they stand, so code
// that follows a ParentID checks its range itself.
void TDirectoryElement::Decode(const uint8_t* in) {
  FirstMapPageNo = platform::GetI32(in + L::kDeFirstMapPageNo);
  FileSize = platform::GetI64(in + L::kDeFileSize);
  CreationTime = platform::GetU64(in + L::kDeCreationTime);
  LastModifiedTime = platform::GetU64(in + L::kDeLastModifiedTime);
  LastAccessTime = platform::GetU64(in + L::kDeLastAccessTime);
  Attributes = platform::GetU32(in + L::kDeAttributes);
  ParentID = platform::GetI32(in + L::kDeParentID);
  FileCRC = platform::GetU32(in + L::kDeFileCRC);
  std::memcpy(PasswordHeader.data(), in + L::kDePasswordHeader, PasswordHeader.size());
  IsFolder = in[L::kDeIsFolder];
  IsDeleted = in[L::kDeIsDeleted];
  EncMethod = in[L::kDeEncMethod];
  Reserved1 = in[223];
  const char* name = reinterpret_cast<const char*>(in + L::kDeFileName);
  // A name of full length has no zero byte after it, so the search stops at the length limit.
  FileName.assign(name, static_cast<size_t>(std::find(name, name + L::kMaxNameLength, '\0') - name));
}

// ---------------------------------------------------------------- names

bool MaskMatch(const std::string& name, const std::string& mask, bool ignoreCase) {
  // Taken as "every name", even one without a dot, which the general rule would refuse.
  if (mask == "*.*") return true;
  const size_t n = name.size(), m = mask.size();
  // Outcome per (name position, mask position): 0 unknown, 1 no, 2 yes, so
  // that masks with many stars stay linear in the name.
  std::vector<uint8_t> memo((n + 1) * (m + 1), 0);
  auto match = [&](auto&& self, size_t ni, size_t mi) -> bool {
    // The reference stays valid through the recursion because memo is sized once and not changed
    // afterwards.
    uint8_t& known = memo[ni * (m + 1) + mi];
    if (known) return known == 2;
    bool result;
    if (mi == m) {
      result = ni == n;
    } else if (mask[mi] == '*') {
      // A star at the end takes whatever is left, including nothing.
      if (mi + 1 == m) {
        result = true;
      } else {
        result = false;
        // A star may also take no characters: for "ab" and "a*b" it is reached at name position 1,
        // where the rest of the mask, "b", matches at once.
        for (size_t pos = ni; pos < n && !result; ++pos) result = self(self, pos, mi + 1);
      }
    } else if (ni == n) {
      result = false;
    } else if (mask[mi] == '?' ||
               CharsEqual(static_cast<unsigned char>(mask[mi]), static_cast<unsigned char>(name[ni]), ignoreCase)) {
      result = self(self, ni + 1, mi + 1);
    } else {
      result = false;
    }
    known = result ? 2 : 1;
    return result;
  };
  return match(match, 0, 0);
}

// Cuts a path at its last separator, not counting one at the very end: "\a\b\" gives folder "\a"
// and name "b", and "\a" gives folder "\" and name "a". When it returns false, folder and name are
// untouched and the caller treats the text as a plain name.
bool SplitPath(const std::string& text, std::string& folder, std::string& name) {
  if (text.size() < 2) return false;
  size_t sep = std::string::npos;
  for (size_t i = text.size() - 1; i-- > 0;)
    if (IsPathSeparator(text[i])) {
      sep = i;
      break;
    }
  if (sep == std::string::npos) return false;
  folder = sep == 0 ? std::string("\\") : text.substr(0, sep);
  name = text.substr(sep + 1);
  if (!name.empty() && IsPathSeparator(name.back())) name.pop_back();
  return true;
}

// ---------------------------------------------------------------- array

void TDIRArray::SetSize(int32_t newSize) {
  // Size 0 empties the array, both indexes and all running searches. A larger size only reserves
  // memory; the item count grows through AppendItem.
  if (newSize == 0) {
    Items.clear();
    NameIndex.Clear();
    ParentIndex.Clear();
    FoundItems.clear();
    return;
  }
  if (newSize < ItemCount())
    CFSRaise("TDIRArray.SetSize - newSize < itemCount error.  newSize = " + std::to_string(newSize) +
             " itemCount = " + std::to_string(ItemCount()));
  Items.reserve(static_cast<size_t>(newSize));
}

// Compares the entry at a place of the chosen index with the key. A positive result means that the
// search must go on to the right.
int32_t TDIRArray::Compare(int32_t indexPosition, const TDirectoryElement& key, bool byName) const {
  const TIntegerArray& index = byName ? NameIndex : ParentIndex;
  const TDirectoryElement& e = Items[static_cast<size_t>(index[indexPosition])];
  int32_t c;
  if (byName) {
    c = NameCompare(e.FileName, key.FileName);
  } else {
    c = e.ParentID < key.ParentID ? -1 : e.ParentID > key.ParentID ? 1 : 0;
  }
  // +1 when the entry sorts before the key.
  return c < 0 ? 1 : c > 0 ? -1 : 0;
}

// Bisects the chosen index. With insert set it returns the place where the value belongs, from 0
// to n; otherwise the place of an equal entry, or -1. Among equal keys an insertion takes the
// place where the search happens to land, so a change to the stepping would change the order in
// which files of one folder are listed.
int32_t TDIRArray::FindPositionForInsert(const TDirectoryElement& value, bool byName, bool first, bool insert) const {
  const int32_t n = (byName ? NameIndex : ParentIndex).ItemCount();
  if (n == 0) return insert ? 0 : -1;
  // Parents 1, 3, 5, 7 and key 4: the search starts at place 2, swings between places 1 and 2 with
  // step 1, and ends with 2, between 3 and 5. turns counts these changes of direction; the closing
  // test starts once there have been two.
  int32_t pos = n / 2, step = n / 2, result = 0, turns = 0, last = kNoComparison;
  for (;;) {
    step = std::max(step / 2, 1);
    const int32_t prev = last;
    last = Compare(pos, value, byName);
    if (last == 0) {
      result = pos;
      break;
    }
    pos += last < 0 ? -step : step;
    // Leaving either end with step 1 means the key sorts before the first or after the last entry.
    // With a larger step the place is only pulled back into range and the search goes on.
    if (pos < 0 && step == 1) {
      result = 0;
      break;
    }
    if (pos > n - 1 && step == 1) {
      result = n;
      break;
    }
    pos = std::clamp(pos, 0, n - 1);
    if (step == 1 && turns > 1) {
      // Compares the place just moved to. If its answer is the opposite of the one before, the key
      // lies between the two neighbours.
      last = Compare(pos, value, byName);
      if (last == 0) {
        // Landing on an equal key is a place as good as any among equals.
        result = pos;
        break;
      }
      if (last < 0 && prev > 0) result = pos;
      if (last > 0 && prev < 0) result = pos + 1;
      if (last != prev) break;
    } else if (last != prev && step == 1 && prev != kNoComparison) {
      ++turns;
    }
  }
  // A lookup must confirm the place, as the search also ends where the key would belong without
  // being there. With first set it steps back to the start of the run of equal keys, from which
  // callers scan forward.
  if (!insert) {
    if (result >= n || result < 0) return -1;
    if (Compare(result, value, byName) != 0) return -1;
    if (first)
      while (result > 0 && Compare(result - 1, value, byName) == 0) --result;
    return result;
  }
  return std::max(result, 0);
}

int32_t TDIRArray::InsertPosition(const TDirectoryElement& value, TDIRIndex index) const {
  return FindPositionForInsert(value, index == TDIRIndex::Name, /*first=*/false, /*insert=*/true);
}

int32_t TDIRArray::FirstPosition(const TDirectoryElement& key, TDIRIndex index) const {
  return FindPositionForInsert(key, index == TDIRIndex::Name, /*first=*/true, /*insert=*/false);
}

// A deleted entry takes its item number but no index place, so later entries keep their numbers
// and the slot can be reused.
void TDIRArray::AppendItem(const TDirectoryElement& value) {
  Items.push_back(value);
  if (value.IsDeleted) return;
  const int32_t item = ItemCount() - 1;
  const int32_t byName = InsertPosition(value, TDIRIndex::Name);
  const int32_t byParent = InsertPosition(value, TDIRIndex::Parent);
  NameIndex.Insert(byName, item);
  ParentIndex.Insert(byParent, item);
}

const TDirectoryElement& TDIRArray::ReadItem(int32_t position) const {
  if (position < 0 || position >= ItemCount())
    CFSRaise("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(position));
  return Items[static_cast<size_t>(position)];
}

// Finds the index place of an item whose value has just been replaced in Items: a bisection to the
// first entry not below the old key, then a scan through the equal keys for this very item number.
// Returns -1 if the item is in no place at all.
int32_t TDIRArray::FindIndexPosition(const TIntegerArray& index, const TDirectoryElement& old, int32_t position,
                                     bool byName) const {
  // The old value is searched for in an index whose entries compare by the
  // value held now, so the key is compared through the old value itself.
  const int32_t n = index.ItemCount();
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TDirectoryElement& e = index[mid] == position ? old : Items[static_cast<size_t>(index[mid])];
    const int32_t c = byName ? NameCompare(e.FileName, old.FileName)
                             : (e.ParentID < old.ParentID   ? -1
                                : e.ParentID > old.ParentID ? 1
                                                            : 0);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (int32_t k = lo; k < n; ++k) {
    if (index[k] == position) return k;
    const TDirectoryElement& e = index[k] == position ? old : Items[static_cast<size_t>(index[k])];
    const int32_t c = byName ? NameCompare(e.FileName, old.FileName) : (e.ParentID != old.ParentID ? 1 : 0);
    if (c != 0) break;
  }
  // Not where the order says: look everywhere, as a damaged order may hide it.
  for (int32_t k = 0; k < n; ++k)
    if (index[k] == position) return k;
  return -1;
}

// Replaces an entry and brings both indexes into line. Two deleted values change no index, a
// revived entry is inserted, a newly deleted one is removed, and a live one is moved if its key
// now belongs elsewhere.
void TDIRArray::UpdateItem(const TDirectoryElement& value, int32_t position) {
  if (position < 0 || position >= ItemCount())
    CFSRaise("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(position));
  // A copy, because the old name and parent are still needed to find the index places after the
  // entry is overwritten.
  const TDirectoryElement old = Items[static_cast<size_t>(position)];
  Items[static_cast<size_t>(position)] = value;
  if (old.IsDeleted && value.IsDeleted) return;
  int32_t oldName = -1, oldParent = -1;
  if (!old.IsDeleted) {
    oldName = FindIndexPosition(NameIndex, old, position, true);
    if (oldName < 0)
      CFSRaise("TDIRArray.UpdateItem - old name position not found. Position = " + std::to_string(position) +
               ", ItemCount = " + std::to_string(ItemCount()) + ", FileName = " + CFSQuoted(old.FileName));
    oldParent = FindIndexPosition(ParentIndex, old, position, false);
    if (oldParent < 0)
      CFSRaise("TDIRArray.UpdateItem - old parentID position not found. Position = " + std::to_string(position) +
               ", ItemCount = " + std::to_string(ItemCount()) + ", ParentID = " + std::to_string(old.ParentID));
  }
  if (old.IsDeleted) {
    // Both places are found before either index grows.
    const int32_t byName = InsertPosition(value, TDIRIndex::Name);
    const int32_t byParent = InsertPosition(value, TDIRIndex::Parent);
    NameIndex.Insert(byName, position);
    ParentIndex.Insert(byParent, position);
    return;
  }
  if (value.IsDeleted) {
    NameIndex.Delete(oldName);
    ParentIndex.Delete(oldParent);
    return;
  }
  const int32_t newName = InsertPosition(value, TDIRIndex::Name);
  const int32_t newParent = InsertPosition(value, TDIRIndex::Parent);
  // Both the old place and the one after it mean that the entry already stands right: an item at
  // place 3 stays there whether the search answers 3 or 4.
  if (newName != oldName && newName != oldName + 1) NameIndex.MoveTo(oldName, newName);
  if (newParent != oldParent && newParent != oldParent + 1) ParentIndex.MoveTo(oldParent, newParent);
}

// Makes both indexes anew from the array. The stable sorts leave entries with equal keys in item
// order.
void TDIRArray::BuildIndexes() {
  NameIndex.Clear();
  ParentIndex.Clear();
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (!Items[static_cast<size_t>(i)].IsDeleted) {
      NameIndex.Append(i);
      ParentIndex.Append(i);
    }
  std::stable_sort(NameIndex.Items.begin(), NameIndex.Items.end(), [&](int32_t a, int32_t b) {
    return NameCompare(Items[static_cast<size_t>(a)].FileName, Items[static_cast<size_t>(b)].FileName) < 0;
  });
  std::stable_sort(ParentIndex.Items.begin(), ParentIndex.Items.end(), [&](int32_t a, int32_t b) {
    return Items[static_cast<size_t>(a)].ParentID < Items[static_cast<size_t>(b)].ParentID;
  });
}

// Walks a path part by part from startDir and returns the item number, or -1 for the root. Below
// that, -2 stands for a malformed path or a name found nowhere in the directory, and -3 for a name
// that exists but not under the folder reached, or for a damaged parent link.
int32_t TDIRArray::FindFileByName(const std::string& fileName, int32_t startDir) const {
  if (fileName.empty() || startDir < -1 || startDir >= ItemCount()) return -2;
  if (fileName == "\\" || fileName == "/") return -1;
  std::vector<std::string> parts;
  std::string current;
  for (char c : fileName) {
    if (IsPathSeparator(c)) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  const bool trailing = IsPathSeparator(fileName.back());
  if (!trailing) parts.push_back(current);
  int32_t d = startDir;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) {
      // "\a\b" splits into "", "a" and "b"; the empty first part sends the walk to the root. An
      // empty part further on comes from a doubled separator and is refused.
      if (i == 0) {
        d = -1;
        continue;
      }
      return -2;
    }
    if (part == "..") {
      if (d >= ItemCount()) return -3;
      // At the root, ".." stays at the root.
      if (d >= 0) {
        d = Items[static_cast<size_t>(d)].ParentID;
        // A damaged parent number leads nowhere.
        if (d < -1 || d >= ItemCount()) return -3;
      }
      continue;
    }
    TDirectoryElement key;
    key.FileName = CutName(part);
    const int32_t pos = FirstPosition(key, TDIRIndex::Name);
    if (pos < 0) return -2;
    // Entries of one name stand together in the name index, under any parent. The scan stops at
    // the first entry whose parent is d; if the name there is another one, the run ended without a
    // match. Deleted entries are not in the index and so are not found.
    int32_t k = pos;
    while (k < IndexElementsCount() && Items[static_cast<size_t>(NameIndex[k])].ParentID != d) ++k;
    if (k >= IndexElementsCount() || NameCompare(Items[static_cast<size_t>(NameIndex[k])].FileName, key.FileName) != 0)
      return -3;
    d = NameIndex[k];
  }
  return d;
}

// Collects names from the entry up to the root and joins them in reverse, each with a leading
// separator. Numbers outside the array, -1 among them, give the root path.
std::string TDIRArray::GetFullFilePath(int32_t itemNo) const {
  if (itemNo < 0 || itemNo >= ItemCount()) return "\\";
  std::vector<const std::string*> names;
  // A cycle of parent numbers in a damaged directory ends the walk.
  for (int32_t d = itemNo, steps = 0; d >= 0 && d < ItemCount() && steps <= ItemCount(); ++steps) {
    names.push_back(&Items[static_cast<size_t>(d)].FileName);
    d = Items[static_cast<size_t>(d)].ParentID;
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "\\" + **it;
  return path;
}

void TDIRArray::PrepareSearchRecord(int32_t itemNo, TSearchRec& f) const {
  const TDirectoryElement& e = Items[static_cast<size_t>(itemNo)];
  f.Attr = static_cast<int32_t>(e.Attributes);
  f.Time = FileTimeToDosLocal(e.LastModifiedTime);
  f.Size = e.FileSize;
  f.Name = e.FileName;
  f.FindData.dwFileAttributes = e.Attributes;
  f.FindData.ftCreationTime = e.CreationTime;
  f.FindData.ftLastAccessTime = e.LastAccessTime;
  f.FindData.ftLastWriteTime = e.LastModifiedTime;
  // The 64-bit size is split into two halves: 5 GiB, or 5368709120 bytes, gives high 1 and low
  // 1073741824.
  f.FindData.nFileSizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(e.FileSize) >> 32);
  f.FindData.nFileSizeLow = static_cast<uint32_t>(e.FileSize);
  f.FindData.cFileName = e.FileName;
}

// Gathers the item numbers of all matches at once and returns the first. Later calls of FindNext
// walk this stored list, but read each entry as it is at that moment.
int32_t TDIRArray::FindFirst(const std::string& path, int32_t attr, TSearchRec& f, int32_t currentDir) {
  int32_t slot = -1;
  // Takes the first slot freed by FindClose before adding a new one. The slot number is the handle
  // and is set even when nothing matches, so a failed search must be closed too.
  for (size_t i = 0; i < FoundItems.size() && slot < 0; ++i)
    if (!FoundItems[i]) slot = static_cast<int32_t>(i);
  if (slot < 0) {
    FoundItems.push_back(nullptr);
    slot = static_cast<int32_t>(FoundItems.size()) - 1;
  }
  FoundItems[static_cast<size_t>(slot)] = std::make_unique<Found>();
  Found& found = *FoundItems[static_cast<size_t>(slot)];
  f.FindHandle = slot;
  // Only the four bits of 0x1E can shut an entry out, and only when the caller did not ask for
  // them: attr 0x10 leaves 0x0E excluded. Asking for folders therefore does not keep plain files
  // out.
  f.ExcludeAttr = ~attr & 0x1E;
  std::string folder, mask;
  int32_t d = currentDir;
  if (SplitPath(path, folder, mask)) {
    d = FindFileByName(folder, currentDir);
  } else {
    mask = path;
  }
  // -1 is the root and a valid folder; only values below it mean that the folder was not found.
  if (d < -1) return -2;
  TDirectoryElement key;
  key.ParentID = d;
  // Children of one folder stand side by side in the parent index, so the loop can stop at the
  // first other parent.
  const int32_t start = FirstPosition(key, TDIRIndex::Parent);
  if (start < 0) return -5;
  for (int32_t k = start; k < IndexElementsCount(); ++k) {
    const int32_t item = ParentIndex[k];
    const TDirectoryElement& e = Items[static_cast<size_t>(item)];
    if (e.ParentID != d) break;
    if ((e.Attributes & static_cast<uint32_t>(f.ExcludeAttr)) == 0 && MaskMatch(e.FileName, mask, true))
      found.items.Append(item);
  }
  if (found.items.ItemCount() == 0) return -5;
  PrepareSearchRecord(found.items[0], f);
  return 0;
}

// Moves on before reading, as FindFirst has already delivered item 0 of the list. Returns -4 for a
// closed handle and -5 at the end of the list or for a number that was not given out.
int32_t TDIRArray::FindNext(TSearchRec& f) {
  if (f.FindHandle < 0 || f.FindHandle >= static_cast<int32_t>(FoundItems.size())) return -5;
  Found* found = FoundItems[static_cast<size_t>(f.FindHandle)].get();
  if (!found) return -4;
  if (found->position + 1 >= found->items.ItemCount()) return -5;
  ++found->position;
  PrepareSearchRecord(found->items[found->position], f);
  return 0;
}

void TDIRArray::FindClose(TSearchRec& f) {
  if (f.FindHandle < 0 || f.FindHandle >= static_cast<int32_t>(FoundItems.size())) return;
  // Only the slot's content is released; the vector keeps its length, so other handles stay valid.
  FoundItems[static_cast<size_t>(f.FindHandle)].reset();
}

// ---------------------------------------------------------------- manager

TDIRManager::TDIRManager(TPageFileManager& pfm, TFreeSpaceManager& fsm)
    : PFMHandle(pfm),
      FSMHandle(fsm),
      FDIRElementsPerPage(pfm.PageDataSize() / L::kDirEntrySize),
      FDIRPageSize(FDIRElementsPerPage * L::kDirEntrySize) {
  // The page size used here is cut to a whole number of entries, so no entry crosses a page
  // border. Load relies on this when it reads all pages as one run.
  Load();
}

// Rebuilds the whole state from the file: resets it, follows the page chain, deciphers each page,
// decodes the entries and starts all open counts at 0. Any page that fails a check raises.
void TDIRManager::Load() {
  const TContainerFileHeader& h = PFMHandle.FHeader;
  FDIR.SetSize(0);
  FDIRPageMap.Clear();
  FOpenedFiles.clear();
  // Directory pages are in use, so they lie inside the host file: a count
  // beyond it is damage, found before memory is taken for it.
  if (h.DIRPageCount > PFMHandle.CFSFile().Size() / h.PageSize)
    CFSRaise("TDIRManager.Load - can not load page, pageNo = " + std::to_string(h.DIRFirstPageNo));
  // The pages are read one after another into this buffer. As each holds whole entries only, entry
  // i lies at i times the entry size, whichever page it came from.
  std::vector<uint8_t> all(static_cast<size_t>(h.DIRPageCount) * static_cast<size_t>(FDIRPageSize));
  // Catches a chain that leads back to a page already read.
  std::set<int32_t> seen;
  TFFPage page;
  int32_t pageNo = h.DIRFirstPageNo;
  for (int32_t i = 0; i < h.DIRPageCount; ++i) {
    // A chain link read from the file is checked before it is followed.
    if (!FSMHandle.IsPageInUse(pageNo) || !seen.insert(pageNo).second)
      CFSRaise("TDIRManager.Load - can not load page, pageNo = " + std::to_string(pageNo));
    page.pData = all.data() + static_cast<size_t>(i) * static_cast<size_t>(FDIRPageSize);
    // The page is read straight into its part of the buffer and deciphered there. Its type and
    // encryption method must agree with what the container header says.
    if (!PFMHandle.ReadPage(page, pageNo, FDIRPageSize, "", true) || page.PageHeader.PageType != L::ptDirectory ||
        page.PageHeader.EncType != h.EncMethod ||
        !PFMHandle.DecodeBuffer(page.pData, FDIRPageSize, page.PageHeader.EncType, PFMHandle.FKey))
      CFSRaise("TDIRManager.Load - can not load page, pageNo = " + std::to_string(pageNo));
    FDIRPageMap.Append(pageNo);
    pageNo = page.PageHeader.NextPageNo;
  }
  // Appended one by one in item order, the entries take their index
  // places by the insertion rule, which fixes the order of listings.
  FDIR.SetSize(h.DIRElementsCount);
  TDirectoryElement e;
  for (int32_t i = 0; i < h.DIRElementsCount; ++i) {
    e.Decode(all.data() + static_cast<size_t>(i) * L::kDirEntrySize);
    FDIR.AppendItem(e);
  }
  FOpenedFiles.assign(static_cast<size_t>(h.DIRElementsCount), 0);
}

// Writes the page that holds itemNo, built from the array in memory, so the array must be updated
// before the call.
void TDIRManager::WriteEntryPage(int32_t itemNo, const char* operation) {
  const int32_t pageIndex = itemNo / FDIRElementsPerPage;
  const int32_t pageNo = FDIRPageMap[pageIndex];
  TFFPage page;
  const std::string op = std::string("TDIRManager.") + operation;
  // operation is more than text for messages. An item in the first slot of its page starts a new
  // page with a fresh header when added, but when rewritten the stored header must be read, or the
  // link to the next page would be lost. With 10 entries a page, adding item 20 makes a new
  // header; "WriteItem" for item 20 reads the old one.
  if (itemNo % FDIRElementsPerPage != 0 || std::string(operation) == "WriteItem") {
    if (!PFMHandle.ReadPage(page, pageNo, 0, "", false))
      CFSRaise(op + " - can not load  page, pageNo = " + std::to_string(pageNo));
  } else {
    page.PageHeader = TPageHeader{};
  }
  page.PageHeader.PageType = L::ptDirectory;
  page.PageHeader.EncType = PFMHandle.FHeader.EncMethod;
  page.PageHeader.CrcType = kCrcTypeWordXor;
  // A fresh buffer: the page is enciphered in place.
  std::vector<uint8_t> data(static_cast<size_t>(FDIRPageSize), 0);
  // All entries of the page are encoded again, not just the changed one; places past the last item
  // stay zero.
  for (int32_t s = 0; s < FDIRElementsPerPage; ++s) {
    const int32_t item = pageIndex * FDIRElementsPerPage + s;
    if (item >= FDIR.ItemCount()) break;
    FDIR.Items[static_cast<size_t>(item)].Encode(data.data() + static_cast<size_t>(s) * L::kDirEntrySize);
  }
  page.pData = data.data();
  if (!PFMHandle.WritePage(page, pageNo, FDIRPageSize, ""))
    CFSRaise(op + " - can not save page, pageNo = " + std::to_string(pageNo));
}

// Stores a new entry in the first deleted slot, or else at the end, with a new page when the last
// is full. FileCreate makes the same scan to learn the item number, so the two must choose alike.
bool TDIRManager::AddItem(const TDirectoryElement& item) {
  for (int32_t i = 0; i < FDIR.ItemCount(); ++i)
    if (FDIR.Items[static_cast<size_t>(i)].IsDeleted) {
      WriteItem(i, item);
      return true;
    }
  TContainerFileHeader& h = PFMHandle.FHeader;
  // Equal means every slot is taken: 3 pages of 10 entries and a count of 30. An empty directory,
  // 0 and 0, also lands here and gets its first page.
  if (static_cast<int64_t>(h.DIRPageCount) * FDIRElementsPerPage == h.DIRElementsCount) {
    const int32_t start = FDIRPageMap.ItemCount() > 0 ? FDIRPageMap.Last() : h.DIRFirstPageNo;
    TIntegerArray pages;
    // The page is requested before any count or link changes, so a full container leaves the
    // directory as it was.
    if (!FSMHandle.GetPages(1, start, h.DIRPageCount > 8, pages) || pages.ItemCount() == 0) {
      FLastError = -17;
      return false;
    }
    const int32_t newPage = pages[0];
    if (h.DIRPageCount > 0) {
      TFFPage last;
      if (!PFMHandle.ReadPage(last, FDIRPageMap.Last(), 0, "", false))
        CFSRaise("TDIRManager.AddItem - can not load last page, pageNo = " + std::to_string(FDIRPageMap.Last()));
      // The old last page must point to the new one, since Load finds pages only by following
      // these links. The first page is reached from the container header instead.
      last.PageHeader.NextPageNo = newPage;
      if (!PFMHandle.WritePage(last, FDIRPageMap.Last(), 0, ""))
        CFSRaise("TDIRManager.AddItem - can not save last page, pageNo = " + std::to_string(FDIRPageMap.Last()));
    } else {
      h.DIRFirstPageNo = newPage;
    }
    FDIRPageMap.Append(newPage);
    ++h.DIRPageCount;
  }
  // Count, array and open counts grow together before the page is written, because WriteEntryPage
  // encodes from the array. The container header with the new counts is saved last.
  ++h.DIRElementsCount;
  FDIR.AppendItem(item);
  FOpenedFiles.push_back(0);
  WriteEntryPage(FDIR.ItemCount() - 1, "AddItem");
  PFMHandle.SaveSFHeader();
  return true;
}

// The common way to change an entry. UpdateItem comes first, as the page is built from the array.
void TDIRManager::WriteItem(int32_t itemNo, const TDirectoryElement& item) {
  FDIR.UpdateItem(item, itemNo);
  // AddItem may give this slot to another file, which must not inherit the old open count.
  if (item.IsDeleted) FOpenedFiles[static_cast<size_t>(itemNo)] = 0;
  WriteEntryPage(itemNo, "WriteItem");
}

// Splits the path of an entry to be created into parent number and stored name. False if the
// folder is not found, or if the name, once cut, is one that no path could reach.
bool TDIRManager::ResolveNew(const std::string& path, int32_t& parent, std::string& name) const {
  std::string folder;
  if (SplitPath(path, folder, name)) {
    parent = FDIR.FindFileByName(folder, CurrentDir);
  } else {
    parent = CurrentDir;
    name = path;
  }
  name = CutName(name);
  return parent >= -1 && !IsReservedName(name);
}

// Returns the item number of the new file, -17 when no directory page could be had, or -1 for
// other failures.
int32_t TDIRManager::FileCreate(const std::string& fileName, const std::string& password, const std::string& question,
                                const std::string& answer) {
  if (fileName.empty() || fileName == "\\" || fileName == "/") return -1;
  TDirectoryElement e;
  if (!ResolveNew(fileName, e.ParentID, e.FileName)) return -1;
  if (!password.empty()) {
    // A non-zero method is what later makes FileOpen and the password calls use the password
    // header.
    e.EncMethod = 1;
    CFSMakePasswordHeader(e.PasswordHeader, password, question, answer);
  }
  const uint64_t now = CFSNowFileTime();
  e.CreationTime = e.LastModifiedTime = e.LastAccessTime = now;
  // AddItem only tells whether it succeeded, so the slot it will take is worked out beforehand:
  // the first deleted one, or the end of the array.
  int32_t slot = FDIR.ItemCount();
  for (int32_t i = 0; i < FDIR.ItemCount(); ++i)
    if (FDIR.Items[static_cast<size_t>(i)].IsDeleted) {
      slot = i;
      break;
    }
  if (!AddItem(e)) return FLastError == -17 ? -17 : -1;
  return slot;
}

int32_t TDIRManager::FileOpen(const std::string& fileName, const std::string& password, std::string& key) {
  const int32_t item = FindByName(fileName);
  if (item < 0 || FDIR.Items[static_cast<size_t>(item)].IsFolder) return -1;
  ++FOpenedFiles[static_cast<size_t>(item)];
  key.clear();
  // Changes are made on a copy and handed to WriteItem, since UpdateItem needs the entry still
  // held in the array to find its old index places.
  TDirectoryElement e = FDIR.Items[static_cast<size_t>(item)];
  if (e.EncMethod) CFSCheckPassword(e.PasswordHeader, password, key);
  // Opening a file writes its access time, so a read-only container skips this step.
  if (!PFMHandle.FReadOnly) {
    e.LastAccessTime = CFSNowFileTime();
    WriteItem(item, e);
  }
  return item;
}

// Raises the open count only, with no password check and no access time; numbers out of range are
// ignored.
void TDIRManager::FileOpenByNumber(int32_t itemNo) {
  if (itemNo >= 0 && itemNo < FDIR.ItemCount()) ++FOpenedFiles[static_cast<size_t>(itemNo)];
}

void TDIRManager::FileClose(int32_t itemNo) {
  // The count stops at 0, so an extra close does no harm to later ones.
  if (itemNo >= 0 && itemNo < FDIR.ItemCount() && FOpenedFiles[static_cast<size_t>(itemNo)] > 0)
    --FOpenedFiles[static_cast<size_t>(itemNo)];
}

int32_t TDIRManager::GetOpenFiles(int32_t itemNo) const {
  if (itemNo < 0 || itemNo >= FDIR.ItemCount()) return -1;
  return FOpenedFiles[static_cast<size_t>(itemNo)];
}

// Climbs from folder towards the root and is true when item is met on the way, folder itself
// included. The step limit ends the walk if damaged parent numbers form a circle.
bool TDIRManager::IsInside(int32_t item, int32_t folder) const {
  for (int32_t d = folder, steps = 0; d >= 0 && d < FDIR.ItemCount() && steps <= FDIR.ItemCount(); ++steps) {
    if (d == item) return true;
    d = FDIR.Items[static_cast<size_t>(d)].ParentID;
  }
  return false;
}

// Renames or moves a file or folder, making missing target folders on the way. Refused when the
// entry is open or the new name belongs to another entry.
bool TDIRManager::RenameFile(const std::string& oldName, const std::string& newName) {
  const int32_t oldItem = FindByName(oldName);
  const int32_t newItem = FindByName(newName);
  // The new name may resolve to the entry itself, for instance when only its spelling changes in a
  // way NameCompare does not tell apart.
  if (newItem >= 0 && newItem != oldItem) return false;
  if (oldItem < 0 || FOpenedFiles[static_cast<size_t>(oldItem)] > 0) return false;
  std::string folder, name;
  int32_t parent = CurrentDir;
  if (SplitPath(newName, folder, name)) {
    parent = FDIR.FindFileByName(folder, CurrentDir);
    if (parent < -1) {
      if (!ForceDirectories(folder)) return false;
      parent = FDIR.FindFileByName(folder, CurrentDir);
      if (parent < -1) return false;
    }
  } else {
    name = newName;
  }
  name = CutName(name);
  // A folder moved into itself would leave the tree.
  if (IsReservedName(name) || IsInside(oldItem, parent)) return false;
  // Read after ForceDirectories, which may have grown the array. The number oldItem still holds,
  // because adding folders moves no live entry.
  TDirectoryElement e = FDIR.Items[static_cast<size_t>(oldItem)];
  TDirectoryElement gone = e;
  // Marking the entry deleted and writing it again takes it out of both indexes and puts it back
  // under its new keys. It keeps its item number, so the children of a renamed folder need no
  // change.
  gone.IsDeleted = 1;
  WriteItem(oldItem, gone);
  e.ParentID = parent;
  e.FileName = name;
  e.LastModifiedTime = e.LastAccessTime = CFSNowFileTime();
  WriteItem(oldItem, e);
  return true;
}

// False for the root, for a folder that already exists and for a path whose parent folder is
// missing; ForceDirectories makes the parents too.
bool TDIRManager::CreateDir(const std::string& dir) {
  if (dir.empty() || dir == "\\" || dir == "/" || DirectoryExists(dir)) return false;
  TDirectoryElement e;
  if (!ResolveNew(dir, e.ParentID, e.FileName)) return false;
  const uint64_t now = CFSNowFileTime();
  e.CreationTime = e.LastModifiedTime = e.LastAccessTime = now;
  // Both marks are needed: searches filter by the attribute, while FileOpen and RemoveDir look at
  // IsFolder.
  e.Attributes = faDirectory;
  e.IsFolder = 1;
  return AddItem(e);
}

// Makes every missing folder of a path by recursion from the right: for "\a\b\c" it first ensures
// "\a\b", which in turn ensures "\a". Raises if a parent cannot be made.
bool TDIRManager::ForceDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  std::string folder, name;
  if (SplitPath(dir, folder, name)) {
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
      CFSRaise("TDIRManager.ForceDirectories - ForceDirectories error!");
    // The root's folder part already ends with its separator.
    const std::string full = IsPathSeparator(folder.back()) ? folder + name : folder + "\\" + name;
    if (!DirectoryExists(full)) CreateDir(full);
  } else if (!DirectoryExists(dir)) {
    CreateDir(dir);
  }
  // The answer comes from a fresh look at the directory, not from the result of CreateDir.
  return DirectoryExists(dir);
}

bool TDIRManager::DirectoryExists(const std::string& name) {
  if (name == "\\" || name == "/" || name == ".") return true;
  TSearchRec f;
  // The attribute is tested again because FindFirst with faDirectory lets plain files through as
  // well.
  const bool found = FindFirst(name, faDirectory, f) == 0 && (f.Attr & faDirectory) != 0;
  FindClose(f);
  return found;
}

// Removes a folder only when nothing is listed in it. The entry is marked deleted and its slot
// becomes free for reuse.
bool TDIRManager::RemoveDir(const std::string& dir) {
  const int32_t item = FindByName(dir);
  if (item < 0 || !FDIR.Items[static_cast<size_t>(item)].IsFolder) return false;
  TSearchRec f;
  const std::string mask = !dir.empty() && IsPathSeparator(dir.back()) ? dir + "*.*" : dir + "\\*.*";
  const bool empty = FindFirst(mask, faAnyFile, f) != 0;
  FindClose(f);
  if (!empty) return false;
  TDirectoryElement e = FDIR.Items[static_cast<size_t>(item)];
  e.IsDeleted = 1;
  e.LastModifiedTime = e.LastAccessTime = CFSNowFileTime();
  WriteItem(item, e);
  // The current folder may be the one removed. It goes back to the root, since the freed number
  // could soon stand for a different entry.
  if (IsInside(item, CurrentDir) || CurrentDir == item) {
    CurrentDir = -1;
    CurrentPath.assign(1, '\\');  // not from a literal: GCC 12 sees a false overlap (-Wrestrict)
  }
  return true;
}

// Only results below -1 are failures, as -1 is the root. The path is rebuilt from the stored
// names, so it is absolute even when dir was relative; on failure both values stay as they were.
bool TDIRManager::SetCurrentDir(const std::string& dir) {
  const int32_t item = FindByName(dir);
  if (item < -1) return false;
  CurrentDir = item;
  CurrentPath = FDIR.GetFullFilePath(item);
  return true;
}

int32_t TDIRManager::FindFirst(const std::string& path, int32_t attr, TSearchRec& f) {
  // A leading separator starts the search at the root, anything else at the current folder.
  const int32_t start = !path.empty() && IsPathSeparator(path[0]) ? -1 : CurrentDir;
  return FDIR.FindFirst(path, attr, f, start);
}

bool TDIRManager::IsPasswordValid(const std::string& fileName, const std::string& password) const {
  const int32_t item = FindByName(fileName);
  if (item < 0) return false;
  const TDirectoryElement& e = FDIR.Items[static_cast<size_t>(item)];
  std::string key;
  // A file without encryption accepts any password. The key that the check yields is dropped here;
  // FileOpen is the call that hands it out.
  return !e.EncMethod || CFSCheckPassword(e.PasswordHeader, password, key);
}

bool TDIRManager::RestorePasswordByControlAnswer(const std::string& fileName, const std::string& answer,
                                                 std::string& password) const {
  const int32_t item = FindByName(fileName);
  if (item < 0) return false;
  const TDirectoryElement& e = FDIR.Items[static_cast<size_t>(item)];
  // True for a file without encryption too, in which case password is left as the caller passed
  // it.
  return !e.EncMethod || CFSRecoverPassword(e.PasswordHeader, answer, password);
}

std::string TDIRManager::GetControlQuestion(const std::string& fileName) const {
  const int32_t item = FindByName(fileName);
  // An empty text is returned both for a missing file and for one without encryption.
  if (item < 0 || !FDIR.Items[static_cast<size_t>(item)].EncMethod) return {};
  return CFSReadQuestion(FDIR.Items[static_cast<size_t>(item)].PasswordHeader);
}

bool TDIRManager::GetPasswordHeader(const std::string& fileName, TPasswordHeaderBytes& header) const {
  const int32_t item = FindByName(fileName);
  if (item < 0) return false;
  header = FDIR.Items[static_cast<size_t>(item)].PasswordHeader;
  return true;
}

// Replaces the header bytes and writes the entry's page; EncMethod stays as it is, so this alone
// does not turn encryption on or off.
bool TDIRManager::SetPasswordHeader(const std::string& fileName, const TPasswordHeaderBytes& header) {
  const int32_t item = FindByName(fileName);
  if (item < 0) return false;
  TDirectoryElement e = FDIR.Items[static_cast<size_t>(item)];
  e.PasswordHeader = header;
  WriteItem(item, e);
  return true;
}

bool TDIRManager::IsFileEncrypted(const std::string& fileName) const {
  const int32_t item = FindByName(fileName);
  // A file that is not found also gives false.
  return item >= 0 && FDIR.Items[static_cast<size_t>(item)].EncMethod != 0;
}

}  // namespace cfs
