// Free space of the container: the PFS map (one bit per page, 1 = free), the
// GAM map (one bit per extent, 1 = wholly free) and the SGAM map (one bit per
// extent, 1 = mixed: shares its free pages), held in memory and stored in
// allocation pages of their own (PFS type 4, GAM type 2, SGAM type 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/CFSArrays.h"
#include "container/CFSPageFile.h"

namespace cfs {

class TFreeSpaceManager {
 public:
  // pfm must outlive this manager.
  explicit TFreeSpaceManager(TPageFileManager& pfm);
  TFreeSpaceManager(const TFreeSpaceManager&) = delete;
  TFreeSpaceManager& operator=(const TFreeSpaceManager&) = delete;

  // Fills pages with pageCount pages now in use for the caller; false when
  // the host file cannot grow (nothing is changed then).
  bool GetPages(int32_t pageCount, int32_t startPageNo, bool uniform, TIntegerArray& pages);
  // Gives pages back (pages ends sorted in descending order); a page that
  // is not in use, an allocation page or page 0 raises before any change.
  void FreePages(TIntegerArray& pages);
  // Bytes in the wholly free extents.
  int64_t GetFreePageCount() const;

  // True for a page that may belong to a file or the directory: inside the
  // container, not an allocation page, and marked in use.
  bool IsPageInUse(int32_t pageNo) const;
  bool IsAllocationPage(int32_t pageNo) const;
  bool IsPageFree(int32_t pageNo) const;

  // Claims on pages, kept from the first write of an open container on: the
  // writer claims the directory's pages and every page each file's map
  // names, and from then on every page handed out is claimed and every page
  // given back released. A page named twice belongs to nobody a write may
  // trust; a page handed out must have no claim, else GetPages raises
  // before anything changes.
  void TrackClaims();
  bool ClaimsTracked() const { return FClaimsTracked; }
  void Claim(int32_t pageNo);
  int32_t Claims(int32_t pageNo) const;

  // Compares the maps with each other, read-only: an extent the GAM calls
  // wholly free must have every page free and no SGAM bit, a wholly free
  // extent its GAM bit, a mixed one a free page; PFS bits past the last page
  // must be free. One text per disagreement goes to problems.
  void CheckMaps(std::vector<std::string>& problems) const;

  int32_t FreeExtentCount() const { return FFreeExtentCount; }
  int32_t MixedExtentCount() const { return FMixedExtentCount; }
  int32_t ExtentCount() const { return FExtentCount; }
  bool GAMBit(int32_t extent) const { return Bit(GAM, extent); }
  bool SGAMBit(int32_t extent) const { return Bit(SGAM, extent); }
  const TIntegerArray& PFSPageMap() const { return FPFSPageMap; }
  const TIntegerArray& GAMPageMap() const { return FGAMPageMap; }

 private:
  struct Snapshot;
  static bool Bit(const std::vector<uint8_t>& map, int64_t n) {
    return (map[static_cast<size_t>(n >> 3)] >> (n & 7)) & 1;
  }
  static void SetBit(std::vector<uint8_t>& map, int64_t n, bool value) {
    const auto mask = static_cast<uint8_t>(1u << (n & 7));
    auto& byte = map[static_cast<size_t>(n >> 3)];
    byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  }
  void LoadPFS();
  void LoadGAM();
  void AllocFromExtent(int32_t j, int32_t pageCount, bool uniform, TIntegerArray& pages, std::vector<bool>& pfsChanged,
                       std::vector<bool>& gamChanged);
  int32_t AddExtents(int32_t missing, bool uniform, std::vector<bool>& pfsChanged, std::vector<bool>& gamChanged);
  bool CheckExtentFree(int32_t j) const;
  void SaveGAM(const std::vector<bool>& changed);
  void SavePFS(const std::vector<bool>& changed);
  void SetMixed(int32_t j, bool value);
  void WriteMapPage(int32_t pageNo, uint8_t type, std::vector<uint8_t>& map, int64_t offset, int32_t size,
                    const char* what, const char* subject);

  TPageFileManager& PFMHandle;
  std::vector<uint8_t> PFS, GAM, SGAM;
  TIntegerArray FPFSPageMap, FGAMPageMap;
  int32_t FPageSize;  // page data size
  int32_t FGAMPageSize, FGAMExtentsPerPage, FPFSExtentsPerPage, FPFSPageSize, FExtentPageCount;
  int32_t FFreeExtentCount = 0, FMixedExtentCount = 0, FExtentCount = 0, FPageCount = 0;
  bool FClaimsTracked = false;
  std::vector<uint8_t> FClaims;  // per page number, saturating at 255
};

}  // namespace cfs
