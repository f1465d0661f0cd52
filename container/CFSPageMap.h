// The page map of a file inside the container: a chain of map pages (type 5)
// that list the file's data pages in order, cached per file by its first
// map page. Grows a file from the free-space manager and shrinks it back.
#pragma once

#include <cstdint>
#include <memory>

#include "container/CFSArrays.h"
#include "container/CFSDirectory.h"
#include "container/CFSFreeSpace.h"
#include "container/CFSPageFile.h"

namespace cfs {

class TUserFilePageMapManager {
 public:
  // pfm and fsm must outlive the manager; reserved (the directory's pages,
  // may be null) names pages no file may own.
  TUserFilePageMapManager(TPageFileManager& pfm, TFreeSpaceManager& fsm, const TIntegerArray* reserved = nullptr);
  TUserFilePageMapManager(const TUserFilePageMapManager&) = delete;
  TUserFilePageMapManager& operator=(const TUserFilePageMapManager&) = delete;

  // The data pages holding bytes offset .. offset + size - 1, in file
  // order; with isAllocateAllowed the file first grows to offset + size.
  bool GetPages(TDirectoryElement& fileRec, int64_t offset, int64_t size, bool isAllocateAllowed, TIntegerArray& pages);
  // Gives the file exactly CountPages(newSize) data pages; the caller
  // stores the size in the entry.
  bool SetSize(TDirectoryElement& fileRec, int64_t newSize, bool writeAppendedPages);

  // The cached map-page and data-page lists of a file (changed in place by
  // the operations above). Raises for a damaged map.
  void GetMaps(const TDirectoryElement& fileRec, TIntegerArray*& mapPages, TIntegerArray*& dataPages);
  int32_t CountPages(int64_t size) const;
  int32_t PagesPerMapPage() const { return FPagesPerMapPage; }
  // Forgets every cached map (after the container was rebuilt).
  void ClearCaches();

  int32_t FLastError = 0;

 private:
  // A cache of more than 100 files is dropped, at the start of a public
  // operation only.
  void TrimCaches();
  // GetMaps and SetSize without dropping the caches.
  void LoadMaps(const TDirectoryElement& fileRec, TIntegerArray*& mapPages, TIntegerArray*& dataPages);
  bool InternalSetSize(TDirectoryElement& fileRec, int64_t newSize, bool writeAppendedPages);
  bool AppendPages(TDirectoryElement& fileRec, int32_t pageCount, bool writeAppendedPages);
  void DeletePagesFromEOF(TDirectoryElement& fileRec, int32_t count);
  void WriteMapPages(int32_t first, int32_t count, const TIntegerArray& dataPages, const TIntegerArray& mapPages);
  [[noreturn]] void MapDamaged() const;
  bool Reserved(int32_t pageNo) const;

  TPageFileManager& PFMHandle;
  TFreeSpaceManager& FSMHandle;
  const TIntegerArray* LReserved;
  TSortedPtrArray<TIntegerArray> UFPMMaps;
  TSortedPtrArray<TIntegerArray> UFMaps;
  int32_t FPagesPerMapPage;
};

}  // namespace cfs
