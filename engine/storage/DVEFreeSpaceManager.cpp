/*
 * Hands out and takes back the pages of a database file, and keeps the bit maps that say which are
 * in use. The file is split into intervals that start with a PFS, a GAM and an SGAM page. A set
 * PFS bit means a page in use, a set GAM bit an extent with some page in use, a set SGAM bit a
 * full extent. GetPage, FreePage, GetPages and FreePages run through RunOperation, which applies
 * maps and header together or drops both. Map pages are reached through LoadFSMPage, which holds
 * one page of each kind, and must be released before an operation ends.
 */
#include "engine/storage/DVEFreeSpaceManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEPages.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {
namespace {

// Bits are numbered from the lowest bit of byte 0 upwards: bit 10 is in byte 1 under mask 4. No
// range check is made here, so callers keep bit below PagePerPFSPage.
bool GetBit(const uint8_t* map, int32_t bit) {
  return (map[bit >> 3] >> (bit & 7)) & 1;
}
void SetBit(uint8_t* map, int32_t bit) {
  map[bit >> 3] = static_cast<uint8_t>(map[bit >> 3] | (1 << (bit & 7)));
}
void ClearBit(uint8_t* map, int32_t bit) {
  map[bit >> 3] = static_cast<uint8_t>(map[bit >> 3] & ~(1 << (bit & 7)));
}

// Indexed by TMapKind, so the order must follow that enum's values.
const char16_t* const kKindNames[3] = {u"PFS", u"GAM", u"SGAM"};

// The first %s takes the database file names, the second the finding passed to MapDamaged.
constexpr const char16_t* kMapDamaged =
    u"Error - the free-space map of database file '%s' is damaged: %s; nothing is written to it";

}  // namespace

// Derives the page counts from the fact that one map page holds one bit per page or extent. With
// 4096-byte pages and the 21-byte header, a PFS page covers 4075 * 8 = 32600 pages; with extents
// of 8 an interval is 260800 pages, whose 32600 extents fill one GAM and one SGAM page exactly.
// Extents of 16 are refused, because 32600 is not a multiple of 16.
TDVEFSMGeometry TDVEFSMGeometry::Make(uint16_t pageSize, uint16_t extentPageCount) {
  // The three map pages that start an interval and the first page after them must lie in one
  // extent: AppendPage marks all four under extent bit 0.
  if (extentPageCount < 4) throw EDVEException(50028, u"Error - Too small ExtentPageCount: < 4");
  if (pageSize < DVEMinDiskPageSize) throw EDVEException(50031, u"Error - invalid PageSize = %d", {pageSize});
  TDVEFSMGeometry g;
  g.ExtentPageCount = extentPageCount;
  g.PagePerPFSPage = (static_cast<int32_t>(pageSize) - diskformat::kPageHeaderSize) * 8;
  // Computed in 64 bits so that the limit below is tested before the value is narrowed.
  const int64_t perInterval = static_cast<int64_t>(g.PagePerPFSPage) * extentPageCount;
  // An extent must not straddle two PFS pages, and an interval must be
  // numbered in 32 bits.
  if (g.PagePerPFSPage % extentPageCount != 0 || perInterval > INT32_MAX)
    throw EDVEException(50030, u"Error - invalid ExtentPageCount = %d for PageSize = %d", {extentPageCount, pageSize});
  g.PagePerExt = static_cast<int32_t>(perInterval);
  return g;
}

TDVEDatabaseFreeSpaceManager::TDVEDatabaseFreeSpaceManager(TDVEDiskPageManager* pageManager,
                                                           const TDVELockParams& lockParams)
    : LPageManager(pageManager), FLockParams(lockParams) {
  FGeometry = TDVEFSMGeometry::Make(pageManager->DBHeader().PageSize, pageManager->DBHeader().ExtentPageCount);
}

TDVEDatabaseFreeSpaceManager::~TDVEDatabaseFreeSpaceManager() {
  ReleaseFSMPages();
}

// Always throws; the code tells which range check failed.
void TDVEDatabaseFreeSpaceManager::BitError(int32_t code, int32_t bitNo) const {
  throw EDVEException(code, u"Error - invalid BitNo = %d, PageDataSize = %d", {bitNo, LPageManager->PageDataSize()});
}

// Rounds up, so a partly filled range counts as one: with 32600 pages per PFS page, 32600 pages
// give PFSCount 1 and 32601 give 2. AppendPage depends on this to see that the page count stands
// exactly at the end of a range.
void TDVEDatabaseFreeSpaceManager::RecalcCounts() {
  PFSCount = (FHeader.TotalPageCount - 1) / FGeometry.PagePerPFSPage + 1;
  GAMCount = (FHeader.TotalPageCount - 1) / FGeometry.PagePerExt + 1;
}

void TDVEDatabaseFreeSpaceManager::MapDamaged(const std::u16string& what) const {
  throw EDVEException(kDVEFreeSpaceMapDamaged, kMapDamaged, {LPageManager->GetDatabaseFileNames(), what});
}

// Reads every map page up to the counted end and compares the three maps with each other and with
// the header. It changes nothing, and the first disagreement raises. The PFS bits are taken as the
// basis: the extent bits and the free count are worked out from them and compared with what is
// stored.
void TDVEDatabaseFreeSpaceManager::CheckMaps() {
  const int64_t total = FHeader.TotalPageCount;
  const int32_t P = FGeometry.PagePerPFSPage;
  const int32_t E = FGeometry.ExtentPageCount;
  int64_t freeCount = 0;
  {
    platform::TOnFailure onFailure([&] { ReleaseFSMPages(); });
    // Steps from one PFS page to the next, since they stand at multiples of P. The last one may
    // cover pages beyond the count, hence inRange.
    for (int64_t pfsNo = 0; pfsNo < total; pfsNo += P) {
      const uint8_t* pfs = LoadFSMPage(static_cast<int32_t>(pfsNo), mkPFS, false, true);
      const int32_t inRange = static_cast<int32_t>(std::min<int64_t>(P, total - pfsNo));
      for (int32_t b = 0; b < inRange; ++b) freeCount += GetBit(pfs, b) ? 0 : 1;
      // What lies beyond the count is no page of the file: in use, the count
      // is short of what the file holds.
      for (int32_t b = inRange; b < P; ++b)
        if (GetBit(pfs, b))
          throw EDVEException(kDVEPageCountDisagrees,
                              u"Error - database file '%s' is damaged: its free-space header counts %d pages, but its "
                              u"free-space map marks page %d beyond them as in use; it is not opened for writing",
                              {LPageManager->GetDatabaseFileNames(), total, pfsNo + b});
      // An extent never straddles two PFS pages (P is a multiple of E).
      for (int32_t first = 0; first < inRange; first += E) {
        // The last extent may be cut off by the end of the file; only its counted pages are looked
        // at.
        const int32_t end = std::min(first + static_cast<int32_t>(E), inRange);
        bool any = false;
        bool all = true;
        for (int32_t b = first; b < end; ++b) {
          const bool used = GetBit(pfs, b);
          any = any || used;
          all = all && used;
        }
        const int32_t page = static_cast<int32_t>(pfsNo) + first;
        const bool gam =
            GetBit(LoadFSMPage(FGeometry.GAMPageOf(page), mkGAM, false, true), FGeometry.ExtentBitOf(page));
        const bool sgam =
            GetBit(LoadFSMPage(FGeometry.SGAMPageOf(page), mkSGAM, false, true), FGeometry.ExtentBitOf(page));
        // The used mark must hold for a cut-off extent too, because AppendPage sets it with the
        // extent's first page.
        if (gam != any)
          MapDamaged(platform::Format(any ? u"the extent at page %d holds pages in use but is marked empty"
                                          : u"the extent at page %d holds no page in use but is marked used",
                                      {page}));
        // The full mark is compared only for whole extents, since AppendPage sets it no earlier
        // than with the extent's last page. With extents of 8 and 20 counted pages, the extent at
        // page 16 is skipped here.
        if (end - first == E && sgam != all)
          MapDamaged(platform::Format(all ? u"the extent at page %d is full but not marked full"
                                          : u"the extent at page %d is marked full but has free pages",
                                      {page}));
      }
      // The map pages are in use: the PFS page, and at an interval's start
      // its GAM and SGAM pages after it.
      for (int32_t b = 0; b < std::min(inRange, 3); ++b)
        if (FGeometry.IsFSMPage(static_cast<int32_t>(pfsNo) + b) && !GetBit(pfs, b))
          MapDamaged(platform::Format(u"its own page %d is marked free", {pfsNo + b}));
    }
  }
  ReleaseFSMPages();
  // Compared only after the whole walk, as the header's number covers all PFS pages together.
  if (freeCount != FHeader.FreePageCount)
    MapDamaged(platform::Format(u"its header counts %d free pages, the map %d",
                                {static_cast<int32_t>(FHeader.FreePageCount), freeCount}));
}

// Returns the bit map of a map page and keeps the page held in the slot of its kind. The pointer
// is good until another page of the same kind is loaded or ReleaseFSMPages runs; loading a page of
// another kind leaves it alone. With updatePage the page is announced as changed, which must
// happen before a bit is set or cleared. A failure of any step is raised as 11809 with the page
// and kind.
uint8_t* TDVEDatabaseFreeSpaceManager::LoadFSMPage(int32_t pageNo, TMapKind kind, bool updatePage, bool readPage) {
  TDVEPage*& held = FPages[kind];
  try {
    // A page first loaded for reading is turned into one for update here, without being given
    // back. AllocatePage uses this to look first and announce only the maps it changes.
    if (held && held->PageNo() == pageNo) {
      if (updatePage && !held->Updated())
        LPageManager->UpdatePage(DVEFreeSpaceManagerSessionID, held, dbstFreeSpaceManager, FHeader.State, false);
      return FMaps[kind];
    }
    if (held) {
      // The slot is emptied before PutPage, so that if PutPage throws, ReleaseFSMPages does not
      // give the same page back twice.
      TDVEPage* old = held;
      held = nullptr;
      FMaps[kind] = nullptr;
      LPageManager->PutPage(old);
    }
    held = LPageManager->GetPage(DVEFreeSpaceManagerSessionID, pageNo, dbstFreeSpaceManager, FHeader.State,
                                 {.ReadPage = readPage, .UpdatePage = updatePage});
    if (!held) throw EDVEException(11809, u"Nil pointer occured");
  } catch (const std::exception& e) {
    throw EDVEException(11809, u"Error in FreeSpaceManager - GetPage failed. PageNo = %d, PageType = %s.\r\n%s",
                        {pageNo, kKindNames[kind], platform::ExceptionMessage(e)});
  }
  FMaps[kind] = held->PageData();
  return FMaps[kind];
}

// Sets up a map page that is new to the file, so its old content is not read. All bits start
// clear, meaning every page free or every extent empty; the caller then marks the map pages
// themselves as in use.
uint8_t* TDVEDatabaseFreeSpaceManager::NewFSMPage(int32_t pageNo, TMapKind kind) {
  uint8_t* map = LoadFSMPage(pageNo, kind, true, false);
  TDVEPage* page = FPages[kind];
  page->SetPageSignature();
  page->SetPageType(diskformat::kPageTypeFresh);
  page->SetNextPageNo(-1);
  page->SetObjectID(-1);
  std::memset(map, 0, static_cast<size_t>(page->PageDataSize()));
  return map;
}

// Gives back whatever map pages are held; empty slots are skipped, so a repeated call does
// nothing. It is noexcept because failure handlers and the destructor call it; errors from PutPage
// go through DVEBestEffort.
void TDVEDatabaseFreeSpaceManager::ReleaseFSMPages() noexcept {
  for (int k = 0; k < 3; ++k) {
    if (TDVEPage* page = FPages[k]) {
      FPages[k] = nullptr;
      FMaps[k] = nullptr;
      DVEBestEffort(LPageManager->Suspect(), [&] { LPageManager->PutPage(page); });
    }
  }
}

// The frame of every operation that changes the maps. The work runs under the commit and the
// free-space lock, then the changed pages are applied under a new state number, the header is
// written and the file is lengthened to its pages. The work must leave no map page held, because
// the next operation raises one of heldCodes when a slot is still filled.
template <class Work>
void TDVEDatabaseFreeSpaceManager::RunOperation(int32_t lockCode, const int32_t (&heldCodes)[3], int32_t unlockCode,
                                                Work&& work) {
  // A commit of its own, or a part of the one open; the commit lock comes
  // before the free-space lock. Pages appended are in the file before the
  // operation ends, so that the file is never shorter than its header.
  TDVECommitScope commit(LPageManager);
  {
    platform::TOnFailure onFailure([&] { commit.Abort(); });
    auto fsm = LPageManager->HoldFSM(true, lockCode);
    for (int k = 0; k < 3; ++k)
      if (FPages[k]) throw EDVEException(heldCodes[k], u"Error in FreeSpaceManager - page is not free");
    {
      // Runs while the free-space lock is still held, since fsm outlives this block. The held
      // pages go back first, then their changes are dropped, and the header is read again because
      // the work may already have altered its counts and state in memory.
      platform::TOnFailure onFailure([&] {
        ReleaseFSMPages();
        DVECleanUpAfterError([&] { LPageManager->CancelChanges(); });
        DVECleanUpAfterError([&] { LPageManager->ReadFSMHeader(FHeader); });
      });
      work();
      // LoadFSMPage asks for map pages under the header's state, so the pages and the header must
      // carry the same new number.
      ++FHeader.State;
      LPageManager->ApplyChanges(FHeader.State, dbstNone, 0);
      LPageManager->WriteFSMHeader(FHeader);
      LPageManager->ExtendFileToPages();
    }
    if (!fsm.Unlock())
      throw EDVEException(unlockCode, u"Error unlocking FreeSpaceManager in database '%s'",
                          {LPageManager->GetDatabaseFileNames()});
  }
  // The change that asked for the pages commits them with its own.
  LPageManager->AllowDeferredEnd();
  commit.Commit();
}

// Lays out the maps of a new file, whose first three pages are the map pages. They take PFS bits 0
// to 2 and make extent 0 used. No SGAM bit is set, as an extent has at least four pages and three
// cannot fill it.
void TDVEDatabaseFreeSpaceManager::CreateFreeSpaceManager() {
  FHeader = TDVEFSMHeader{3, 0, 0};
  platform::TOnFailure onFailure([&] {
    ReleaseFSMPages();
    DVECleanUpAfterError([&] { LPageManager->CancelChanges(); });
  });
  uint8_t* gam = NewFSMPage(diskformat::kFirstGAMPage, mkGAM);
  NewFSMPage(diskformat::kFirstSGAMPage, mkSGAM);
  uint8_t* pfs = NewFSMPage(diskformat::kFirstPFSPage, mkPFS);
  SetBit(pfs, 0);
  SetBit(pfs, 1);
  SetBit(pfs, 2);
  SetBit(gam, 0);
  LPageManager->AdjustFileSize();
  ReleaseFSMPages();
  LPageManager->ApplyChanges(FHeader.State, dbstNone, 0);
  LPageManager->WriteFSMHeader(FHeader);
}

// Returns a free page from the first extent not marked full, or appends one when there is none.
// The maps are read before anything is announced as changed, so an interval without room costs
// reads only.
int32_t TDVEDatabaseFreeSpaceManager::AllocatePage() {
  RecalcCounts();
  const int32_t P = FGeometry.PagePerPFSPage;
  const int32_t G = FGeometry.PagePerExt;
  const int32_t E = FGeometry.ExtentPageCount;
  // Without free pages the scan could find nothing, so the maps are not searched.
  if (FHeader.FreePageCount > 0) {
    for (int32_t g = 0; g < GAMCount; ++g) {
      const bool lastInterval = g == GAMCount - 1;
      const int32_t base = g * G;
      uint8_t* sgam = LoadFSMPage(base + 2, mkSGAM, false, true);
      uint8_t* gam = LoadFSMPage(base + 1, mkGAM, false, true);
      // An interval filled to its end has extents 0 to P - 1 only.
      const int32_t lastExtent = lastInterval ? std::min((FHeader.TotalPageCount - base) / E, P - 1) : P - 1;
      int32_t extent = -1;
      for (int32_t x = 0; x <= lastExtent; ++x) {
        if (!GetBit(sgam, x)) {
          extent = x;
          break;
        }
      }
      if (extent < 0) {
        if (lastInterval) break;
        ReleaseFSMPages();
        continue;
      }
      const int32_t start = base + extent * E;
      const int32_t pfsNo = FGeometry.PFSPageOf(start);
      uint8_t* pfs = LoadFSMPage(pfsNo, mkPFS, false, true);
      const int32_t firstBit = start - pfsNo;
      const int32_t lastBit = firstBit + E - 1;
      if (firstBit < 0 || firstBit > P - 1) BitError(11826, firstBit);
      if (lastBit < 0 || lastBit > P - 1) BitError(11827, lastBit);
      int32_t used = 0;
      int32_t candidate = -1;
      for (int32_t b = firstBit; b <= lastBit; ++b) {
        if (GetBit(pfs, b)) {
          ++used;
        } else if (candidate < 0) {
          candidate = pfsNo + b;
        }
      }
      // In the last interval the first clear bit may belong to a page beyond the count, such as
      // page 20 of a 20-page file; the loop then ends and the page is appended instead. In an
      // earlier interval every page exists, so the maps contradict each other and 50026 is raised.
      if (candidate < 0 || candidate >= FHeader.TotalPageCount) {
        if (lastInterval) break;
        BitError(50026, candidate < 0 ? lastBit : candidate - pfsNo);
      }
      const int32_t candidateBit = candidate - pfsNo;
      if (candidateBit < 0 || candidateBit > P - 1) BitError(50026, candidateBit);
      if (extent < 0 || extent > P - 1) BitError(50027, extent);
      // A page is reused only when every map says it is free: its extent's
      // GAM bit follows the pages in use, and a map page is never free.
      if (GetBit(gam, extent) != (used > 0) || FGeometry.IsFSMPage(candidate))
        MapDamaged(platform::Format(u"page %d is marked free, but the extent at page %d is marked %s",
                                    {candidate, start, used > 0 ? u"empty" : u"used"}));
      // The same page is already held; this call announces the change before the bit is set.
      pfs = LoadFSMPage(pfsNo, mkPFS, true, true);
      SetBit(pfs, candidateBit);
      if (used == 0 && !GetBit(gam, extent)) {
        gam = LoadFSMPage(base + 1, mkGAM, true, true);
        SetBit(gam, extent);
      }
      // used was counted before this page was taken, so with extents of 8 a count of 7 means the
      // extent is now full.
      if (used >= E - 1 && !GetBit(sgam, extent)) {
        sgam = LoadFSMPage(base + 2, mkSGAM, true, true);
        SetBit(sgam, extent);
      }
      FHeader.FreePageCount = FHeader.FreePageCount < 1 ? 0 : FHeader.FreePageCount - 1;
      ReleaseFSMPages();
      return candidate;
    }
  }
  const int32_t appended = AppendPage();
  ReleaseFSMPages();
  return appended;
}

// Adds a page at the end of the file and returns its number, never reusing a free one. Where the
// end falls on the start of an interval or of a PFS range, the map pages due there are added first
// and skipped in the result. The map pages it used stay held, so the caller releases them.
int32_t TDVEDatabaseFreeSpaceManager::AppendPage() {
  // The counts follow the header, whatever ran before.
  RecalcCounts();
  const int32_t P = FGeometry.PagePerPFSPage;
  const int32_t G = FGeometry.PagePerExt;
  const int32_t E = FGeometry.ExtentPageCount;
  const int32_t r = FHeader.TotalPageCount;
  // The file ends exactly at an interval boundary. With intervals of 260800 pages and r = 260800,
  // pages 260800 to 260802 become the PFS, GAM and SGAM pages, 260803 is returned and the count
  // grows by 4.
  if (static_cast<int64_t>(r) == static_cast<int64_t>(GAMCount) * G) {
    const int32_t total = platform::CheckedAdd<int32_t>(r, 4);
    ReleaseFSMPages();
    uint8_t* pfs = NewFSMPage(r, mkPFS);
    uint8_t* gam = NewFSMPage(r + 1, mkGAM);
    uint8_t* sgam = NewFSMPage(r + 2, mkSGAM);
    for (int32_t b = 0; b < 4; ++b) SetBit(pfs, b);
    SetBit(gam, 0);
    // With extents of 4, the three map pages and the returned page already fill the first extent.
    if (E == 4) SetBit(sgam, 0);
    ++GAMCount;
    ++PFSCount;
    FHeader.TotalPageCount = total;
    return r + 3;
  }
  // Inside an interval only a new PFS page is due: it takes page r, r + 1 is returned and the
  // count grows by 2. Its extent becomes used but cannot be full, as extents have at least 4
  // pages. The GAM page is that of the running interval and is read, not made anew.
  if (static_cast<int64_t>(r) == static_cast<int64_t>(PFSCount) * P) {
    const int32_t total = platform::CheckedAdd<int32_t>(r, 2);
    ReleaseFSMPages();
    uint8_t* pfs = NewFSMPage(r, mkPFS);
    uint8_t* gam = LoadFSMPage(FGeometry.GAMPageOf(r), mkGAM, true, true);
    SetBit(pfs, 0);
    SetBit(pfs, 1);
    SetBit(gam, FGeometry.ExtentBitOf(r));
    ++PFSCount;
    FHeader.TotalPageCount = total;
    return r + 1;
  }
  const int32_t total = platform::CheckedAdd<int32_t>(r, 1);
  const int32_t pfsNo = FGeometry.PFSPageOf(r);
  uint8_t* pfs = LoadFSMPage(pfsNo, mkPFS, true, true);
  // The page after the last one counted is no page yet.
  if (GetBit(pfs, FGeometry.PFSBitOf(r)))
    throw EDVEException(kDVEPageCountDisagrees,
                        u"Error - database file '%s' is damaged: its free-space header counts %d pages, but its "
                        u"free-space map marks page %d beyond them as in use; nothing is written to it",
                        {LPageManager->GetDatabaseFileNames(), r, r});
  SetBit(pfs, FGeometry.PFSBitOf(r));
  // The first page of an extent marks it used. For later pages the mark is already there, since
  // page r - 1 is in the same extent and the file does not end in a free page: ReleasePage cuts
  // those off.
  if (r % E == 0) {
    uint8_t* gam = LoadFSMPage(FGeometry.GAMPageOf(r), mkGAM, true, true);
    SetBit(gam, FGeometry.ExtentBitOf(r));
  }
  if (r % E == E - 1) {
    // The extent is full only when no page of it was freed meanwhile.
    const int32_t firstBit = FGeometry.PFSBitOf(r) - (E - 1);
    bool full = true;
    for (int32_t b = firstBit; b < firstBit + E && full; ++b) full = GetBit(pfs, b);
    if (full) {
      uint8_t* sgam = LoadFSMPage(FGeometry.SGAMPageOf(r), mkSGAM, true, true);
      SetBit(sgam, FGeometry.ExtentBitOf(r));
    }
  }
  FHeader.TotalPageCount = total;
  return r;
}

// Marks a page free and brings its extent's bits into line. Map pages, pages outside the count and
// pages already free are refused. It runs inside RunOperation, which drops the announced changes
// when a check raises.
void TDVEDatabaseFreeSpaceManager::ReleasePage(int32_t pageNo) {
  const int32_t P = FGeometry.PagePerPFSPage;
  const int32_t E = FGeometry.ExtentPageCount;
  if (FGeometry.IsFSMPage(pageNo))
    throw EDVEException(11818,
                        u"Invalid PageNo = %d - system page. TotalPageCount = %d, PagePerExt = %d, PagePerPFSPage = %d",
                        {pageNo, FHeader.TotalPageCount, FGeometry.PagePerExt, P});
  if (pageNo < 0 || pageNo >= FHeader.TotalPageCount)
    throw EDVEException(11816, u"Invalid PageNo = %d, TotalPageCount = %d", {pageNo, FHeader.TotalPageCount});
  const int32_t pfsNo = FGeometry.PFSPageOf(pageNo);
  uint8_t* pfs = LoadFSMPage(pfsNo, mkPFS, true, true);
  const int32_t bit = pageNo - pfsNo;
  if (!GetBit(pfs, bit)) throw EDVEException(11817, u"Error - page is already deleted. PageNo = %d", {pageNo});
  // In use, its extent is marked used.
  if (!GetBit(LoadFSMPage(FGeometry.GAMPageOf(pageNo), mkGAM, false, true), FGeometry.ExtentBitOf(pageNo)))
    MapDamaged(platform::Format(u"page %d is marked in use, but its extent is marked empty", {pageNo}));
  ClearBit(pfs, bit);
  // Taken from the map before it is released, to decide below whether a free tail may have formed.
  const bool nextFree = bit + 1 < P && !GetBit(pfs, bit + 1);

  const int32_t start = (pageNo / E) * E;
  const int32_t firstBit = start - pfsNo;
  const int32_t lastBit = firstBit + E - 1;
  if (firstBit < 0 || firstBit > P - 1) BitError(50006, firstBit);
  if (lastBit < 0 || lastBit > P - 1) BitError(50007, lastBit);
  int32_t used = 0;
  // Counted after the bit was cleared. With extents of 8, a result of 7 means the extent was full
  // until now and loses its SGAM mark; 0 means it became empty and loses its GAM mark.
  for (int32_t b = firstBit; b <= lastBit; ++b) used += GetBit(pfs, b) ? 1 : 0;
  const int32_t extent = FGeometry.ExtentBitOf(pageNo);
  if (used == 0) {
    if (extent < 0 || extent > P - 1) BitError(11829, extent);
    uint8_t* gam = LoadFSMPage(FGeometry.GAMPageOf(pageNo), mkGAM, true, true);
    ClearBit(gam, extent);
  }
  if (used == E - 1) {
    if (extent < 0 || extent > P - 1) BitError(11830, extent);
    uint8_t* sgam = LoadFSMPage(FGeometry.SGAMPageOf(pageNo), mkSGAM, true, true);
    ClearBit(sgam, extent);
  }
  ReleaseFSMPages();
  FHeader.FreePageCount = platform::CheckedAdd<int32_t>(FHeader.FreePageCount, 1);
  if (pageNo == FHeader.TotalPageCount - 1 || nextFree) TruncateFreeTail();
}

// Lowers the page count past the free pages at the end of the file. Map pages met on the way are
// dropped with them but were never counted as free, so freeCount leaves them out. With 20 pages,
// 17 to 19 free and 16 in use, the count becomes 17 and the free count falls by 3.
void TDVEDatabaseFreeSpaceManager::TruncateFreeTail() {
  const int32_t last = FHeader.TotalPageCount - 1;
  const int32_t lastBit = FGeometry.PFSBitOf(last);
  if (lastBit < 0 || lastBit > FGeometry.PagePerPFSPage - 1) BitError(11831, lastBit);
  if (lastBit == 0) return;
  int32_t page = last;
  int32_t freeCount = 0;
  int32_t stop = -1;
  while (page > diskformat::kFirstSGAMPage && stop < 0) {
    const int32_t pfsNo = FGeometry.PFSPageOf(page);
    const uint8_t* pfs = LoadFSMPage(pfsNo, mkPFS, false, true);
    // Walks down within one PFS page; when it passes that page's own number, the outer loop loads
    // the PFS page before it.
    for (; page >= pfsNo && page > diskformat::kFirstSGAMPage; --page) {
      if (!GetBit(pfs, page - pfsNo)) {
        ++freeCount;
      } else if (!FGeometry.IsFSMPage(page)) {
        stop = page;
        break;
      }
    }
  }
  ReleaseFSMPages();
  // No page in use was found above the first three map pages, so the file keeps just those.
  if (stop < 0) stop = page;
  if (stop < last) {
    FHeader.TotalPageCount = stop + 1;
    FHeader.FreePageCount = std::max(0, FHeader.FreePageCount - freeCount);
  }
}

int32_t TDVEDatabaseFreeSpaceManager::GetPage() {
  int32_t result = -1;
  RunOperation(11808, {11813, 11814, 11815}, 11707, [&] { result = AllocatePage(); });
  return result;
}

void TDVEDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
  RunOperation(11708, {11819, 11820, 11821}, 11709, [&] { ReleasePage(pageNo); });
}

// With consecutiveOrder the pages come from the end of the file in rising order, with gaps only
// where map pages fall between them; otherwise free pages are taken first. All pages belong to one
// operation, so a failure midway undoes the map changes of the earlier ones too.
void TDVEDatabaseFreeSpaceManager::GetPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder) {
  RunOperation(11839, {11836, 11837, 11838}, 11840, [&] {
    for (uint32_t i = 0; i < numPagesToAdd; ++i) {
      const int32_t pageNo = consecutiveOrder ? AppendPage() : AllocatePage();
      pages.Insert(pageNo, false);
    }
    ReleaseFSMPages();
  });
}

// Frees the last numPagesFromEnd pages of the array, or all of them when the number is 0 or not
// less than the count: of 10 entries with 3 asked for, entries 9, 8 and 7. Going backwards lets
// pages at the end of the file be cut off one after another. The array's entries are not removed
// here.
void TDVEDatabaseFreeSpaceManager::FreePages(TDVEPageArray* pages, uint32_t numPagesFromEnd) {
  if (!pages || pages->ItemCount() == 0) return;
  RunOperation(11844, {11841, 11842, 11843}, 11845, [&] {
    const int32_t count = pages->ItemCount();
    const int32_t stop = (numPagesFromEnd == 0 || numPagesFromEnd >= static_cast<uint32_t>(count))
                             ? 0
                             : count - static_cast<int32_t>(numPagesFromEnd);
    for (int32_t i = count - 1; i >= stop; --i) ReleasePage(pages->Items(i));
    ReleaseFSMPages();
  });
}

// Reads one map bit under the free-space lock and leaves no map page held, so it must not be
// called from inside an operation's work, whose pages it would release.
bool TDVEDatabaseFreeSpaceManager::ReadMapBit(int32_t pageNo, TMapKind kind, int32_t bit) {
  // Refused, it raises: the bit must not be read while another process
  // changes the map.
  auto fsm = LPageManager->HoldFSM(true, 50034);
  bool set = false;
  {
    platform::TOnFailure onFailure([&] { ReleaseFSMPages(); });
    set = GetBit(LoadFSMPage(pageNo, kind, false, true), bit);
  }
  ReleaseFSMPages();
  // The bit has been read by now, so a refused release is only noted and the answer stands.
  LPageManager->NoteRelease(fsm.Unlock(), u"The free-space lock");
  return set;
}

// A number outside the counted pages is answered with false, without taking the lock.
bool TDVEDatabaseFreeSpaceManager::IsPageInUse(int32_t pageNo) {
  if (pageNo < 0 || pageNo >= FHeader.TotalPageCount) return false;
  return ReadMapBit(FGeometry.PFSPageOf(pageNo), mkPFS, FGeometry.PFSBitOf(pageNo));
}

bool TDVEDatabaseFreeSpaceManager::IsExtentUsed(int32_t extentFirstPage) {
  return ReadMapBit(FGeometry.GAMPageOf(extentFirstPage), mkGAM, FGeometry.ExtentBitOf(extentFirstPage));
}

bool TDVEDatabaseFreeSpaceManager::IsExtentFull(int32_t extentFirstPage) {
  return ReadMapBit(FGeometry.SGAMPageOf(extentFirstPage), mkSGAM, FGeometry.ExtentBitOf(extentFirstPage));
}

}  // namespace dve
