// Which page numbers of a disk database are in use: bit-map pages inside the
// file, in the manner of page-free-space and allocation maps.
//
//   P = PageDataSize * 8   pages described by one PFS page
//   E = ExtentPageCount    pages per extent (at least 4; P a multiple of E)
//   G = P * E              pages of one GAM interval
//
// PFS pages sit at every multiple of P, one bit per page (set: in use). The
// GAM and SGAM pages of interval g are pages g*G + 1 and g*G + 2, one bit
// per extent: GAM set when the extent holds a page in use, SGAM set when all
// its pages are in use. Bit b is bit b mod 8 of data byte b div 8.
//
// Map pages are ordinary pages (fresh page header, the map in the page
// data), changed through the page manager's cache as the modification of
// session -3 and committed with the free-space header at the end of every
// operation; a failed operation leaves map and header as they were.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVETypesEnums.h"
#include "engine/storage/DVEDiskFormat.h"

namespace dve {

class TDVEDiskPageManager;
class TDVEPage;
class TDVEPageArray;

// Session under which the map pages are changed.
inline constexpr int32_t DVEFreeSpaceManagerSessionID = -3;

// The map arithmetic of one page size and extent page count.
struct TDVEFSMGeometry {
  int32_t PagePerPFSPage = 0;    // P
  int32_t PagePerExt = 0;        // G
  uint16_t ExtentPageCount = 0;  // E

  // Refuses what the maps cannot represent: E below 4 (50028), a page below
  // the store's smallest page (50031), P not a multiple of E or G beyond 32
  // bits (50030).
  static TDVEFSMGeometry Make(uint16_t pageSize, uint16_t extentPageCount);

  bool IsFSMPage(int32_t pageNo) const {
    if (pageNo < 0) return false;
    const int32_t inInterval = pageNo % PagePerExt;
    return pageNo % PagePerPFSPage == 0 || inInterval == 1 || inInterval == 2;
  }
  int32_t PFSPageOf(int32_t pageNo) const { return pageNo - pageNo % PagePerPFSPage; }
  int32_t PFSBitOf(int32_t pageNo) const { return pageNo % PagePerPFSPage; }
  int32_t GAMPageOf(int32_t pageNo) const { return pageNo - pageNo % PagePerExt + 1; }
  int32_t SGAMPageOf(int32_t pageNo) const { return GAMPageOf(pageNo) + 1; }
  int32_t ExtentBitOf(int32_t pageNo) const { return (pageNo % PagePerExt) / ExtentPageCount; }
};

class TDVEDatabaseFreeSpaceManager {
 public:
  // pageManager is the store (not owned); E comes from its database header.
  TDVEDatabaseFreeSpaceManager(TDVEDiskPageManager* pageManager, const TDVELockParams& lockParams);
  // Gives back any held map page.
  ~TDVEDatabaseFreeSpaceManager();
  TDVEDatabaseFreeSpaceManager(const TDVEDatabaseFreeSpaceManager&) = delete;
  TDVEDatabaseFreeSpaceManager& operator=(const TDVEDatabaseFreeSpaceManager&) = delete;

  // The map of a new database: pages 0 (PFS), 1 (GAM), 2 (SGAM) in use.
  void CreateFreeSpaceManager();
  // Allocates one page number: the lowest free page of the first extent
  // that is not full, else a page appended at the end.
  int32_t GetPage();
  // Frees one page; free pages at the end of the file are cut off.
  void FreePage(int32_t pageNo);
  // Allocates numPagesToAdd pages and appends their numbers to pages; with
  // consecutiveOrder all are appended at the end of the file.
  void GetPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder);
  // Frees the last numPagesFromEnd pages listed (all when 0), from the last
  // entry backwards; pages is not changed.
  void FreePages(TDVEPageArray* pages, uint32_t numPagesFromEnd);

  // The maps against the header, under the free-space lock, before a
  // read-write open lets anything allocate or free: every page below the
  // count that the map leaves clear is counted free, no page at or beyond
  // the count is marked in use, and each extent's GAM and SGAM bits follow
  // its pages. Raises 50061 or 50062 at the first disagreement.
  void CheckMaps();

  TDVEFSMHeader& Header() { return FHeader; }
  const TDVEFSMGeometry& Geometry() const { return FGeometry; }
  // Map bits of page pageNo as the cache holds them (for diagnosis).
  bool IsPageInUse(int32_t pageNo);
  bool IsExtentUsed(int32_t extentFirstPage);
  bool IsExtentFull(int32_t extentFirstPage);

 private:
  enum TMapKind { mkPFS, mkGAM, mkSGAM };
  template <class Work>
  void RunOperation(int32_t lockCode, const int32_t (&heldCodes)[3], int32_t unlockCode, Work&& work);
  uint8_t* LoadFSMPage(int32_t pageNo, TMapKind kind, bool updatePage, bool readPage);
  // A map page made anew: fresh header, map zeroed.
  uint8_t* NewFSMPage(int32_t pageNo, TMapKind kind);
  void ReleaseFSMPages() noexcept;
  // One bit of a map page, read under the free-space lock.
  bool ReadMapBit(int32_t pageNo, TMapKind kind, int32_t bit);
  void RecalcCounts();
  int32_t AllocatePage();
  int32_t AppendPage();
  void ReleasePage(int32_t pageNo);
  void TruncateFreeTail();
  [[noreturn]] void BitError(int32_t code, int32_t bitNo) const;
  // 50062, what is wrong in what.
  [[noreturn]] void MapDamaged(const std::u16string& what) const;

  TDVEDiskPageManager* LPageManager;
  TDVELockParams FLockParams;
  TDVEFSMHeader FHeader;
  TDVEFSMGeometry FGeometry;
  TDVEPage* FPages[3] = {nullptr, nullptr, nullptr};
  uint8_t* FMaps[3] = {nullptr, nullptr, nullptr};
  int32_t PFSCount = 0;
  int32_t GAMCount = 0;
};

}  // namespace dve
