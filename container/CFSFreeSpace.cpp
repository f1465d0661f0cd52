/*
 * Hands out and takes back the container's pages in extents of a fixed number of pages, using
 * three bitmaps that are held in memory and mirrored on map pages in the file. A set PFS bit marks
 * a free page, a set GAM bit a wholly free extent, a set SGAM bit a mixed extent open to shared
 * use. Bit r of PFS stands for page r + 1. GetPages searches the existing extents first and grows
 * the file when they fall short; FreePages sets the bits again and may cut the file's tail. Both
 * change memory first and write the touched map pages near the end. Once claim tracking is on, a
 * page that the maps call free but that has an owner is refused.
 */
#include "container/CFSFreeSpace.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "container/CFSLayout.h"
#include "platform/rtl/ScopeGuard.h"

namespace cfs {

namespace L = layout;

namespace {

// A map page read into place: it must be a plain page of its type.
bool ReadMapPage(TPageFileManager& pfm, int32_t pageNo, uint8_t type, uint8_t* into, int32_t size) {
  // The data goes straight into the caller's map, so the map must already be sized to hold size
  // bytes at this position. A page that is enciphered or of another type gives false, which the
  // loaders turn into an exception.
  TFFPage page;
  page.pData = into;
  return pfm.ReadPage(page, pageNo, size, "", true) && page.PageHeader.EncType == L::kEncNone &&
         page.PageHeader.PageType == type;
}

// The page number of the next map page of a kind; the container's page
// numbers end at the 32-bit range.
int32_t NextMapPageNo(const TIntegerArray& pages, int32_t first, int64_t step) {
  // Map pages of one kind lie a fixed step apart. With 4,000 extents per PFS page and 8 pages per
  // extent the step is 32,000, so page 1 is followed by page 32,001. The 64-bit sum lets the range
  // check see an overflow before the cast.
  const int64_t pageNo = pages.ItemCount() == 0 ? first : pages.Last() + step;
  if (pageNo > std::numeric_limits<int32_t>::max())
    CFSRaise("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
  return static_cast<int32_t>(pageNo);
}

}  // namespace

// Everything GetPages puts back when growth fails, including the two map page counts that live in
// the container header. Claims are not part of it, because GetPages claims pages only after its
// last possible restore.
struct TFreeSpaceManager::Snapshot {
  std::vector<uint8_t> pfs, gam, sgam;
  TIntegerArray pfsPageMap, gamPageMap;
  int32_t freeExtents, mixedExtents, extents, pfsPages, gamPages;
};

// The geometry fields must be set before the maps are loaded, since the loaders compute page
// positions from them. PFS comes before GAM because LoadGAM ends by correcting bits in PFS. The
// extent counters are then taken from the loaded bits.
TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& pfm) : PFMHandle(pfm) {
  const TContainerFileHeader& h = pfm.FHeader;
  FPageSize = pfm.PageDataSize();
  FExtentPageCount = h.ExtentPageCount;
  const TAllocationGeometry g = TAllocationGeometry::Make(FPageSize, FExtentPageCount);
  // The header check refuses such a header at open; a header changed in
  // memory since is refused here before anything divides by a zero count.
  if (!g.Sound()) CFSRaise("TContainerFileSystem.LoadHeader - Invalid CFS file, header is corrupted.");
  FPFSPageSize = static_cast<int32_t>(g.PFSPageSize);
  FPFSExtentsPerPage = static_cast<int32_t>(g.PFSExtentsPerPage);
  FGAMPageSize = static_cast<int32_t>(g.GAMPageSize);
  FGAMExtentsPerPage = static_cast<int32_t>(g.GAMExtentsPerPage);
  // The division drops an incomplete extent at the end: 20 pages with 1 header page and 8 pages
  // per extent give 19 / 8 = 2 extents, and the 3 pages left over belong to none.
  FExtentCount = (h.TOTALPageCount - h.HDRPageCount) / FExtentPageCount;
  FPageCount = h.TOTALPageCount - h.HDRPageCount;
  // Each extent needs its bits on a map page; with too few map pages the lookups by extent number
  // would run past the end of the maps.
  if (static_cast<int64_t>(h.PFSPageCount) * FPFSExtentsPerPage < FExtentCount)
    CFSRaise("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  if (static_cast<int64_t>(h.GAMPageCount) * FGAMExtentsPerPage < FExtentCount)
    CFSRaise("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
  LoadPFS();
  LoadGAM();
  for (int32_t j = 0; j < FExtentCount; ++j) {
    if (Bit(GAM, j)) ++FFreeExtentCount;
    if (Bit(SGAM, j)) ++FMixedExtentCount;
  }
}

void TFreeSpaceManager::LoadPFS() {
  const TContainerFileHeader& h = PFMHandle.FHeader;
  const int64_t step = static_cast<int64_t>(FPFSExtentsPerPage) * FExtentPageCount;
  // Every map page must lie inside the file before memory is taken for it.
  if (h.PFSPageCount > 0 && 1 + (h.PFSPageCount - 1) * step >= h.TOTALPageCount)
    CFSRaise("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " +
             std::to_string(1 + (h.PFSPageCount - 1) * step));
  // Sized in full before the loop, because each page is read through a pointer into this buffer,
  // which a later resize could move.
  PFS.assign(static_cast<size_t>(h.PFSPageCount) * static_cast<size_t>(FPFSPageSize), 0xFF);
  for (int32_t k = 0; k < h.PFSPageCount; ++k) {
    const auto pageNo = static_cast<int32_t>(1 + k * step);
    FPFSPageMap.Append(pageNo);
    uint8_t* into = PFS.data() + static_cast<size_t>(k) * static_cast<size_t>(FPFSPageSize);
    if (!ReadMapPage(PFMHandle, pageNo, L::ptPFS, into, FPFSPageSize))
      CFSRaise("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " + std::to_string(pageNo));
  }
}

void TFreeSpaceManager::LoadGAM() {
  const TContainerFileHeader& h = PFMHandle.FHeader;
  const int64_t step = static_cast<int64_t>(FGAMExtentsPerPage) * FExtentPageCount;
  // The bound uses 3, not 2, because the SGAM page directly after the last GAM page must lie
  // inside the file too. The message still names the GAM page.
  if (h.GAMPageCount > 0 && 3 + (h.GAMPageCount - 1) * step >= h.TOTALPageCount)
    CFSRaise("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " +
             std::to_string(2 + (h.GAMPageCount - 1) * step));
  GAM.assign(static_cast<size_t>(h.GAMPageCount) * static_cast<size_t>(FGAMPageSize), 0);
  SGAM.assign(GAM.size(), 0);
  for (int32_t k = 0; k < h.GAMPageCount; ++k) {
    const auto pageNo = static_cast<int32_t>(2 + k * step);
    FGAMPageMap.Append(pageNo);
    const size_t at = static_cast<size_t>(k) * static_cast<size_t>(FGAMPageSize);
    if (!ReadMapPage(PFMHandle, pageNo, L::ptGAM, GAM.data() + at, FGAMPageSize))
      CFSRaise("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " + std::to_string(pageNo));
    if (!ReadMapPage(PFMHandle, pageNo + 1, L::ptSGAM, SGAM.data() + at, FGAMPageSize))
      CFSRaise("TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " + std::to_string(pageNo));
  }
  // The allocation pages are in use whatever a damaged map says, so that
  // they are never handed out as data pages.
  for (int32_t pageNo = 1; pageNo < h.TOTALPageCount && pageNo - 1 < static_cast<int32_t>(PFS.size() * 8); ++pageNo)
    if (IsAllocationPage(pageNo)) SetBit(PFS, pageNo - 1, false);
}

// Works from positions alone, without reading the page. PFS page k is 1 + k * pfsStep, and the
// comparison with the page count keeps a position whose map page has not been made yet an ordinary
// page. With a step of 32,000, page 32,001 is a PFS page only when there are at least two of them.
bool TFreeSpaceManager::IsAllocationPage(int32_t pageNo) const {
  const TContainerFileHeader& h = PFMHandle.FHeader;
  const int64_t pfsStep = static_cast<int64_t>(FPFSExtentsPerPage) * FExtentPageCount;
  const int64_t gamStep = static_cast<int64_t>(FGAMExtentsPerPage) * FExtentPageCount;
  const int64_t r = pageNo - 1;
  if (r >= 0 && r % pfsStep == 0 && r / pfsStep < h.PFSPageCount) return true;
  // GAM page k is 2 + k * gamStep, its SGAM page the next one.
  for (const int64_t g : {int64_t{pageNo} - 2, int64_t{pageNo} - 3})
    if (g >= 0 && g % gamStep == 0 && g / gamStep < h.GAMPageCount) return true;
  return false;
}

// A page number the map does not cover, such as the header page 0, counts as free. Callers that
// need a real page must check the range themselves, as IsPageInUse does.
bool TFreeSpaceManager::IsPageFree(int32_t pageNo) const {
  const int64_t r = pageNo - 1;
  return r < 0 || r >= static_cast<int64_t>(PFS.size()) * 8 || Bit(PFS, r);
}

// True just for a data page that may be freed: inside the file, not a map page and marked used.
// FreePages relies on this to refuse bad page numbers.
bool TFreeSpaceManager::IsPageInUse(int32_t pageNo) const {
  return pageNo >= 1 && pageNo < PFMHandle.FHeader.TOTALPageCount && !IsAllocationPage(pageNo) && !IsPageFree(pageNo);
}

// Keeps FMixedExtentCount equal to the number of set SGAM bits by changing it only when the bit
// really flips; repeated calls with the same value do nothing.
void TFreeSpaceManager::SetMixed(int32_t j, bool value) {
  if (Bit(SGAM, j) == value) return;
  SetBit(SGAM, j, value);
  FMixedExtentCount += value ? 1 : -1;
}

// Takes free pages of extent j in ascending order until pages holds pageCount entries. It does not
// look at the GAM or SGAM bit to decide whether the extent may be used; that choice is the
// caller's. The map pages it touches are flagged in the two vectors, to be written later.
void TFreeSpaceManager::AllocFromExtent(int32_t j, int32_t pageCount, bool uniform, TIntegerArray& pages,
                                        std::vector<bool>& pfsChanged, std::vector<bool>& gamChanged) {
  const int64_t first = static_cast<int64_t>(j) * FExtentPageCount;
  const int64_t last = first + FExtentPageCount - 1;
  for (int64_t p = first; p <= last && pages.ItemCount() < pageCount; ++p) {
    if (!Bit(PFS, p)) continue;
    pfsChanged[static_cast<size_t>(j / FPFSExtentsPerPage)] = true;
    SetBit(PFS, p, false);
    pages.Append(static_cast<int32_t>(p + 1));
    const size_t gamPage = static_cast<size_t>(j / FGAMExtentsPerPage);
    // Taking the first page ends the extent's wholly free state. The counter is adjusted before
    // the GAM bit is cleared because its test reads that bit. After a uniform request the extent
    // is not marked mixed, so if 3 of 8 pages are taken, the scan in GetPages passes over the
    // other 5, and a later call reaches them through its start page.
    if (p == first) {
      if (FFreeExtentCount > 0 && Bit(GAM, j) && !Bit(SGAM, j)) --FFreeExtentCount;
      SetBit(GAM, j, false);
      // The count follows the bit: an extent that was already mixed is not
      // counted twice.
      SetMixed(j, !uniform);
      gamChanged[gamPage] = true;
    }
    // Pages are taken upwards, so once the last one goes nothing before it is free and the extent
    // is neither free nor mixed. With one page per extent both branches run, and this one clears
    // the mixed bit the first may have set.
    if (p == last) {
      SetMixed(j, false);
      SetBit(GAM, j, false);
      gamChanged[gamPage] = true;
    }
  }
}

// Extends the maps and header counts in memory until the new extents offer at least the missing
// pages, and returns the number of extents added. The file itself is not touched; the caller must
// append the pages. FExtentCount changes only at the end, so q + s is the number of the next
// extent throughout.
int32_t TFreeSpaceManager::AddExtents(int32_t missing, bool uniform, std::vector<bool>& pfsChanged,
                                      std::vector<bool>& gamChanged) {
  TContainerFileHeader& h = PFMHandle.FHeader;
  const int32_t E = FExtentPageCount;
  const int64_t q = FExtentCount;
  int64_t s = 0, r = 0;
  while (r < missing) {
    // A map is full when the extents so far equal its capacity. In an empty container both sides
    // are 0, so the first pass creates pages 1 (PFS), 2 (GAM) and 3 (SGAM).
    const bool needPFS = q + s == static_cast<int64_t>(FPFSExtentsPerPage) * h.PFSPageCount;
    const bool needGAM = q + s == static_cast<int64_t>(FGAMExtentsPerPage) * h.GAMPageCount;
    if (!needPFS && !needGAM) {
      // The bits of an added map page start out as free, so a plain new extent needs no bit change
      // here, just the counters.
      r += E;
      ++FFreeExtentCount;
      ++s;
      continue;
    }
    const int32_t pfsPageNo = NextMapPageNo(FPFSPageMap, 1, static_cast<int64_t>(FPFSExtentsPerPage) * E);
    ++h.PFSPageCount;
    PFS.resize(PFS.size() + static_cast<size_t>(FPFSPageSize), 0xFF);
    FPFSPageMap.Append(pfsPageNo);
    pfsChanged.push_back(true);
    // Bit (q + s) * E is page (q + s) * E + 1, the first page of the new extent, which is where
    // the PFS page goes. Unless it is marked used, it would be handed out as data.
    SetBit(PFS, (q + s) * E, false);
    if (needGAM) {
      const int32_t gamPageNo = NextMapPageNo(FGAMPageMap, 2, static_cast<int64_t>(FGAMExtentsPerPage) * E);
      ++h.GAMPageCount;
      GAM.resize(GAM.size() + static_cast<size_t>(FGAMPageSize), 0xFF);
      SGAM.resize(SGAM.size() + static_cast<size_t>(FGAMPageSize), 0);
      SetBit(PFS, (q + s) * E + 1, false);
      SetBit(PFS, (q + s) * E + 2, false);
      FGAMPageMap.Append(gamPageNo);
      gamChanged.push_back(true);
    }
    const int32_t c = needGAM ? 3 : 1;
    // Extents needed to hold the c map pages, rounded up. With 8 pages per extent, 3 map pages
    // take 1 extent; with 2 pages per extent they take 2.
    const int32_t d = (c + E - 1) / E;
    for (int32_t i = 0; i < d; ++i) {
      const int64_t j = q + s + i;
      SetBit(GAM, j, false);
      SetBit(SGAM, j, false);
      gamChanged[static_cast<size_t>(j / FGAMExtentsPerPage)] = true;
    }
    // The last of these extents has room left, so it becomes mixed: 3 map pages in 8 leave 5 free.
    // These 5 count towards the request only when it is not uniform, as a uniform scan skips mixed
    // extents.
    if (c % E > 0) {
      SetBit(SGAM, q + s + d - 1, true);
      ++FMixedExtentCount;
      if (!uniform) r += E - c % E;
    }
    s += d;
  }
  FExtentCount = static_cast<int32_t>(q + s);
  return static_cast<int32_t>(s);
}

// Fills pages with pageCount page numbers, near startPageNo if possible. It returns false with
// pages empty when the file cannot grow, and raises on damaged maps. A count of zero or less
// succeeds with no pages. A uniform request searches wholly free extents, others mixed ones as
// well.
bool TFreeSpaceManager::GetPages(int32_t pageCount, int32_t startPageNo, bool uniform, TIntegerArray& pages) {
  pages.Clear();
  TContainerFileHeader& h = PFMHandle.FHeader;
  // A failed growth puts everything back, so that memory never counts pages
  // that the maps on disk do not.
  const Snapshot before{PFS,
                        GAM,
                        SGAM,
                        FPFSPageMap,
                        FGAMPageMap,
                        FFreeExtentCount,
                        FMixedExtentCount,
                        FExtentCount,
                        h.PFSPageCount,
                        h.GAMPageCount};
  auto restore = [&] {
    PFS = before.pfs;
    GAM = before.gam;
    SGAM = before.sgam;
    FPFSPageMap = before.pfsPageMap;
    FGAMPageMap = before.gamPageMap;
    FFreeExtentCount = before.freeExtents;
    FMixedExtentCount = before.mixedExtents;
    FExtentCount = before.extents;
    h.PFSPageCount = before.pfsPages;
    h.GAMPageCount = before.gamPages;
    pages.Clear();
  };
  // One flag per map page. AddExtents appends a flag with each map page it adds, and the save
  // routines raise if the sizes differ.
  std::vector<bool> pfsChanged(static_cast<size_t>(h.PFSPageCount), false);
  std::vector<bool> gamChanged(static_cast<size_t>(h.GAMPageCount), false);
  if (pageCount <= 0) return true;

  // With one header page and 8 pages per extent, start page 20 gives 19 / 8 = extent 2, pages 17
  // to 24. The division truncates towards zero, so a start page of 0 lands in extent 0. An extent
  // outside the file means no preference.
  int32_t j = (startPageNo - h.HDRPageCount) / FExtentPageCount;
  if (j >= 0 && j < FExtentCount) {
    AllocFromExtent(j, pageCount, uniform, pages, pfsChanged, gamChanged);
  } else {
    j = 0;
  }
  auto scan = [&] {
    for (; j < FExtentCount && pages.ItemCount() < pageCount; ++j)
      if (Bit(GAM, j) || (Bit(SGAM, j) && !uniform))
        AllocFromExtent(j, pageCount, uniform, pages, pfsChanged, gamChanged);
  };
  // The counters save a walk over the maps when no extent can qualify. Rescanning the start extent
  // does no harm, since its taken pages are no longer free in PFS.
  if ((uniform && FFreeExtentCount > 0) || (!uniform && (FMixedExtentCount > 0 || FFreeExtentCount > 0))) {
    j = 0;
    scan();
  }
  // A page the maps call free but somebody's map names: damage, found before
  // anything was written or grown.
  auto refuseClaimed = [&] {
    const auto claimed = std::find_if(pages.Items.begin(), pages.Items.end(), [&](int32_t p) { return Claims(p) > 0; });
    if (claimed == pages.Items.end()) return;
    const int32_t p = *claimed;
    restore();
    CFSRaise("TFreeSpaceManager.GetPages - free page " + std::to_string(p) + " belongs to another owner.");
  };
  refuseClaimed();
  if (pages.ItemCount() < pageCount) {
    int32_t added = 0;
    {
      // AddExtents can raise after it has already enlarged the maps, when a map page number leaves
      // the 32-bit range; the guard then puts the old state back.
      platform::TOnFailure onFailure([&] { restore(); });
      added = AddExtents(pageCount - pages.ItemCount(), uniform, pfsChanged, gamChanged);
    }
    if (added == 0) {
      restore();
      CFSRaise("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
    }
    if (!PFMHandle.AppendPages(FExtentPageCount * added)) {
      restore();
      return false;
    }
    FPageCount = h.TOTALPageCount - h.HDRPageCount;
    // Goes on from where j stopped. After a first scan that fell short, this is the first of the
    // new extents.
    scan();
    if (pages.ItemCount() < pageCount) CFSRaise("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
    refuseClaimed();
  }
  int32_t highest = 0;
  for (int32_t p : pages.Items) highest = std::max(highest, p);
  bool result = true;
  // Page numbers must stay below TOTALPageCount. With 18 pages and a highest page of 20, 20 - 18 +
  // 1 = 3 pages are appended: 18, 19 and 20.
  if (highest >= h.TOTALPageCount) {
    result = PFMHandle.AppendPages(highest - h.TOTALPageCount + 1);
    if (!result) {
      restore();
      return false;
    }
  }
  for (int32_t p : pages.Items) Claim(p);
  SaveGAM(gamChanged);
  SavePFS(pfsChanged);
  return result;
}

bool TFreeSpaceManager::CheckExtentFree(int32_t j) const {
  const int64_t first = static_cast<int64_t>(j) * FExtentPageCount;
  for (int64_t p = first; p < first + FExtentPageCount; ++p)
    if (!Bit(PFS, p)) return false;
  return true;
}

// Checks the whole list before changing anything, so a bad page number leaves maps and file as
// they were. Sorting puts equal numbers side by side, where the check finds them, and it reorders
// the caller's array.
void TFreeSpaceManager::FreePages(TIntegerArray& pages) {
  TContainerFileHeader& h = PFMHandle.FHeader;
  pages.Sort(false);
  for (int32_t i = 0; i < pages.ItemCount(); ++i) {
    const int32_t p = pages[i];
    // Freeing a page twice, or a map page, would hand it to two owners.
    if (!IsPageInUse(p) || (i > 0 && pages[i - 1] == p))
      CFSRaise("TFreeSpaceManager.FreePages - invalid page, pageNo = " + std::to_string(p));
  }
  // The last page in use, as an absolute page number (0 when none).
  int64_t last = 0;
  // Searches from the top; a byte of 0xFF holds eight free pages and is skipped. Bits past the end
  // of the file are ignored. If the highest clear bit is 19, last is page 20.
  for (int64_t byte = static_cast<int64_t>(PFS.size()) - 1; byte >= 0 && last == 0; --byte) {
    if (PFS[static_cast<size_t>(byte)] == 0xFF) continue;
    for (int64_t r = byte * 8 + 7; r >= byte * 8; --r)
      if (r < h.TOTALPageCount - 1 && !Bit(PFS, r)) {
        last = r + 1;
        break;
      }
  }
  std::vector<bool> pfsChanged(static_cast<size_t>(h.PFSPageCount), false);
  std::vector<bool> gamChanged(static_cast<size_t>(h.GAMPageCount), false);
  std::set<int32_t> touched;
  int64_t b = last;
  for (int32_t p : pages.Items) {
    // A count of 255 may stand for more owners than that, so it is left alone rather than lowered
    // to a wrong number.
    if (FClaimsTracked && Claims(p) > 0 && Claims(p) < 255) --FClaims[static_cast<size_t>(p)];
    // b is the last page to keep. Freeing page 20 when it is the last one in use makes b 19. Map
    // pages cannot be freed, so b does not move below one.
    if (p >= b) b = p - 1;
    const int64_t r = p - 1;
    SetBit(PFS, r, true);
    const auto j = static_cast<int32_t>(r / FExtentPageCount);
    touched.insert(j);
    pfsChanged[static_cast<size_t>(j / FPFSExtentsPerPage)] = true;
  }
  // GAM and SGAM change only for extents that are now wholly free. The set makes sure an extent is
  // looked at once, however many of its pages were freed.
  for (int32_t j : touched) {
    if (!CheckExtentFree(j)) continue;
    SetMixed(j, false);
    if (!Bit(GAM, j)) {
      SetBit(GAM, j, true);
      ++FFreeExtentCount;
    }
    gamChanged[static_cast<size_t>(j / FGAMExtentsPerPage)] = true;
  }
  SaveGAM(gamChanged);
  SavePFS(pfsChanged);
  if (b < last) {
    // Pages count from 0, so keeping pages up to b = 19 takes 20 pages. The comparison makes sure
    // that this step can shrink the file but not extend it.
    const int64_t size = (b + 1) * h.PageSize;
    if (size < PFMHandle.CFSFile().Size()) PFMHandle.CFSFile().SetSize(size);
  }
}

// Starts counting from zero and drops all earlier claims, so the owners have to claim their pages
// again afterwards.
void TFreeSpaceManager::TrackClaims() {
  FClaimsTracked = true;
  FClaims.assign(static_cast<size_t>(std::max(PFMHandle.FHeader.TOTALPageCount, 1)), 0);
}

void TFreeSpaceManager::Claim(int32_t pageNo) {
  if (!FClaimsTracked || pageNo < 1) return;
  // Pages appended after tracking began lie past the end of the vector, so it grows on demand. The
  // count stops at 255 instead of wrapping to 0, which would make an owned page look unclaimed.
  if (static_cast<size_t>(pageNo) >= FClaims.size()) FClaims.resize(static_cast<size_t>(pageNo) + 1, 0);
  uint8_t& c = FClaims[static_cast<size_t>(pageNo)];
  if (c < 255) ++c;
}

// Without tracking the vector holds no claims and the answer is 0, so the ownership check in
// GetPages lets the page through.
int32_t TFreeSpaceManager::Claims(int32_t pageNo) const {
  if (pageNo < 1 || static_cast<size_t>(pageNo) >= FClaims.size()) return 0;
  return FClaims[static_cast<size_t>(pageNo)];
}

// Compares the three maps with each other and adds one text per contradiction, changing nothing.
// An extent that is not completely inside the file ends the first loop.
void TFreeSpaceManager::CheckMaps(std::vector<std::string>& problems) const {
  const TContainerFileHeader& h = PFMHandle.FHeader;
  const int64_t pages = h.TOTALPageCount - h.HDRPageCount;
  const int64_t E = FExtentPageCount;
  for (int32_t j = 0; j < FExtentCount; ++j) {
    if (static_cast<int64_t>(j) * E + E > pages) break;
    const int64_t first = static_cast<int64_t>(j) * E;
    int64_t used = -1, free = 0;
    for (int64_t r = first; r < first + E; ++r) {
      if (Bit(PFS, r)) {
        ++free;
      } else if (used < 0) {
        used = r;
      }
    }
    const std::string extent = "extent " + std::to_string(j) + " (pages " + std::to_string(first + 1) + " to " +
                               std::to_string(first + E) + ")";
    if (Bit(GAM, j) && used >= 0)
      problems.push_back(extent + " is marked wholly free, but page " + std::to_string(used + 1) + " is in use");
    if (Bit(GAM, j) && Bit(SGAM, j)) problems.push_back(extent + " is marked both wholly free and mixed");
    if (!Bit(GAM, j) && free == E) problems.push_back(extent + " is wholly free, but not marked so");
    if (Bit(SGAM, j) && free == 0) problems.push_back(extent + " is marked mixed, but has no free page");
  }
  // Bits past the end of the file should all say free. One report is enough, so the loop stops at
  // the first that does not.
  for (int64_t r = pages; r < static_cast<int64_t>(PFS.size()) * 8; ++r)
    if (!Bit(PFS, r)) {
      problems.push_back("page " + std::to_string(r + 1) + " lies past the last page " +
                         std::to_string(h.TOTALPageCount - 1) + " but is marked in use");
      break;
    }
}

// The result is in bytes of page data, not pages: 2 free extents of 8 pages with 4,000 data bytes
// each give 64,000. Free pages in partly used extents are not counted.
int64_t TFreeSpaceManager::GetFreePageCount() const {
  return static_cast<int64_t>(FFreeExtentCount) * FExtentPageCount * FPageSize;
}

// Writes one page's worth of the map directly from memory, without a copy. On failure it raises,
// and for an SGAM page the message names the GAM page before it, as loading does.
void TFreeSpaceManager::WriteMapPage(int32_t pageNo, uint8_t type, std::vector<uint8_t>& map, int64_t offset,
                                     int32_t size, const char* what, const char* subject) {
  TFFPage page;
  page.PageHeader.PageType = type;
  page.pData = map.data() + offset;
  if (!PFMHandle.WritePage(page, pageNo, size, ""))
    CFSRaise(std::string("TFreeSpaceManager.") + what + " - can not save " + subject +
             "page, pageNo = " + std::to_string(type == L::ptSGAM ? pageNo - 1 : pageNo));
}

// One flag covers a GAM page and its SGAM page, so both are written even if just one changed. The
// size check catches a flag list made for a different number of map pages.
void TFreeSpaceManager::SaveGAM(const std::vector<bool>& changed) {
  if (static_cast<int32_t>(changed.size()) != FGAMPageMap.ItemCount())
    CFSRaise("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
  for (int32_t k = 0; k < FGAMPageMap.ItemCount(); ++k) {
    if (!changed[static_cast<size_t>(k)]) continue;
    const int64_t at = static_cast<int64_t>(k) * FGAMPageSize;
    WriteMapPage(FGAMPageMap[k], L::ptGAM, GAM, at, FGAMPageSize, "SaveGAM", "");
    WriteMapPage(FGAMPageMap[k] + 1, L::ptSGAM, SGAM, at, FGAMPageSize, "SaveGAM", "SGAM ");
  }
}

void TFreeSpaceManager::SavePFS(const std::vector<bool>& changed) {
  if (static_cast<int32_t>(changed.size()) != FPFSPageMap.ItemCount())
    CFSRaise("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
  for (int32_t k = 0; k < FPFSPageMap.ItemCount(); ++k)
    if (changed[static_cast<size_t>(k)])
      WriteMapPage(FPFSPageMap[k], L::ptPFS, PFS, static_cast<int64_t>(k) * FPFSPageSize, FPFSPageSize, "SavePFS", "");
}

}  // namespace cfs
