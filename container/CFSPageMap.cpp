#include "container/CFSPageMap.h"

#include <algorithm>
#include <limits>
#include <set>

#include "container/CFSLayout.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ScopeGuard.h"

namespace cfs {

namespace L = layout;

namespace {

constexpr int32_t kMaxCachedFiles = 100;

int32_t CeilDiv(int64_t a, int64_t b) {
  return static_cast<int32_t>(L::PagesForSize(a, b));
}

}  // namespace

TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& pfm, TFreeSpaceManager& fsm,
                                                 const TIntegerArray* reserved)
    : PFMHandle(pfm), FSMHandle(fsm), LReserved(reserved), FPagesPerMapPage(pfm.PageDataSize() / 4) {}

int32_t TUserFilePageMapManager::CountPages(int64_t size) const {
  const int64_t n = L::PagesForSize(size, PFMHandle.PageDataSize());
  if (n > std::numeric_limits<int32_t>::max()) CFSRaise("TUserFilePageMapManager.CountPages - file is too large.");
  return static_cast<int32_t>(n);
}

void TUserFilePageMapManager::ClearCaches() {
  UFPMMaps.Clear();
  UFMaps.Clear();
}

void TUserFilePageMapManager::MapDamaged() const {
  CFSRaise("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
}

bool TUserFilePageMapManager::Reserved(int32_t pageNo) const {
  return LReserved && std::find(LReserved->Items.begin(), LReserved->Items.end(), pageNo) != LReserved->Items.end();
}

void TUserFilePageMapManager::TrimCaches() {
  // Both caches hold the same files, so they are dropped together.
  if (UFPMMaps.ItemCount() > kMaxCachedFiles || UFMaps.ItemCount() > kMaxCachedFiles) ClearCaches();
}

void TUserFilePageMapManager::GetMaps(const TDirectoryElement& fileRec, TIntegerArray*& mapPages,
                                      TIntegerArray*& dataPages) {
  TrimCaches();
  LoadMaps(fileRec, mapPages, dataPages);
}

void TUserFilePageMapManager::LoadMaps(const TDirectoryElement& fileRec, TIntegerArray*& mapPages,
                                       TIntegerArray*& dataPages) {
  if (fileRec.FirstMapPageNo == -1)
    CFSRaise("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
  mapPages = UFPMMaps.Find(fileRec.FirstMapPageNo);
  dataPages = UFMaps.Find(fileRec.FirstMapPageNo);
  if (!mapPages || !dataPages) {
    if (mapPages) UFPMMaps.Delete(fileRec.FirstMapPageNo);
    if (dataPages) UFMaps.Delete(fileRec.FirstMapPageNo);
    // Every number read from the file is checked before it is used: a
    // damaged map must not make a write land on another owner's page.
    const int64_t total = PFMHandle.FHeader.TOTALPageCount;
    if (fileRec.FileSize < 0 || fileRec.FileSize / PFMHandle.PageDataSize() >= total) MapDamaged();
    const int32_t n = CountPages(fileRec.FileSize);
    const int32_t m = CeilDiv(n, FPagesPerMapPage);
    auto maps = std::make_unique<TIntegerArray>();
    auto data = std::make_unique<TIntegerArray>();
    std::set<int32_t> seen;
    auto check = [&](int32_t pageNo) {
      if (!FSMHandle.IsPageInUse(pageNo) || Reserved(pageNo) || !seen.insert(pageNo).second) MapDamaged();
    };
    if (m == 0) {
      check(fileRec.FirstMapPageNo);
      maps->Append(fileRec.FirstMapPageNo);
    } else {
      TFFPage page;
      PFMHandle.AllocPageBuffer(page);
      int32_t pageNo = fileRec.FirstMapPageNo;
      for (int32_t i = 0; i < m; ++i) {
        if (pageNo == -1) MapDamaged();
        check(pageNo);
        if (!PFMHandle.ReadPage(page, pageNo, -1, "", true) || page.PageHeader.EncType != L::kEncNone)
          CFSRaise("TUserFilePageMapManager.GetMaps - Error on reading map page.");
        if (page.PageHeader.PageType != L::ptPageMap) MapDamaged();
        maps->Append(pageNo);
        for (int32_t k = 0; k < FPagesPerMapPage && data->ItemCount() < n; ++k) {
          const int32_t dataPage = platform::GetI32(page.pData + 4 * k);
          check(dataPage);
          data->Append(dataPage);
        }
        pageNo = page.PageHeader.NextPageNo;
      }
    }
    mapPages = maps.get();
    dataPages = data.get();
    UFPMMaps.Insert(fileRec.FirstMapPageNo, std::move(maps));
    UFMaps.Insert(fileRec.FirstMapPageNo, std::move(data));
  }
  if (!mapPages) CFSRaise("TUserFilePageMapManager.GetMaps - Cannot find UFPM page map");
  if (!dataPages) CFSRaise("TUserFilePageMapManager.GetMaps - Cannot find user file page map");
  if (mapPages->ItemCount() == 0 || (*mapPages)[0] != fileRec.FirstMapPageNo)
    CFSRaise("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
}

void TUserFilePageMapManager::WriteMapPages(int32_t first, int32_t count, const TIntegerArray& dataPages,
                                            const TIntegerArray& mapPages) {
  TFFPage page;
  PFMHandle.AllocPageBuffer(page);
  page.PageHeader.PageType = L::ptPageMap;
  for (int32_t i = first; i < first + count; ++i) {
    page.PageHeader.NextPageNo = i + 1 < mapPages.ItemCount() ? mapPages[i + 1] : -1;
    std::fill(page.Buffer.begin(), page.Buffer.end(), 0);
    const int64_t from = static_cast<int64_t>(i) * FPagesPerMapPage;
    for (int32_t k = 0; k < FPagesPerMapPage && from + k < dataPages.ItemCount(); ++k)
      platform::PutI32(page.pData + 4 * k, dataPages[static_cast<int32_t>(from + k)]);
    // A lost map page loses the file: the failure is reported.
    if (!PFMHandle.WritePage(page, mapPages[i], -1, ""))
      CFSRaise("TUserFilePageMapManager.WriteMapPages - can not save page, pageNo = " + std::to_string(mapPages[i]));
  }
}

bool TUserFilePageMapManager::AppendPages(TDirectoryElement& fileRec, int32_t pageCount, bool writeAppendedPages) {
  if (pageCount <= 0) CFSRaise("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  TIntegerArray* maps = nullptr;
  TIntegerArray* data = nullptr;
  int32_t writeFirst, writeCount;
  TIntegerArray taken;
  const bool newMap = fileRec.FirstMapPageNo == -1;
  if (newMap) {
    const int32_t need = CeilDiv(pageCount, FPagesPerMapPage);
    if (!FSMHandle.GetPages(need, 1, false, taken)) {
      FLastError = -17;
      return false;
    }
    fileRec.FirstMapPageNo = taken[0];
    auto m = std::make_unique<TIntegerArray>(taken);
    auto d = std::make_unique<TIntegerArray>();
    maps = m.get();
    data = d.get();
    UFPMMaps.Insert(fileRec.FirstMapPageNo, std::move(m));
    UFMaps.Insert(fileRec.FirstMapPageNo, std::move(d));
    writeFirst = 0;
    writeCount = need;
  } else {
    LoadMaps(fileRec, maps, data);
    const int32_t extra =
        CeilDiv(static_cast<int64_t>(data->ItemCount()) + pageCount, FPagesPerMapPage) - maps->ItemCount();
    if (extra <= 0) {
      writeFirst = maps->ItemCount() - 1;
      writeCount = 1;
    } else {
      if (!FSMHandle.GetPages(extra, maps->Last() + 1, false, taken)) {
        FLastError = -17;
        return false;
      }
      writeFirst = maps->ItemCount() - 1;
      writeCount = extra + 1;
      maps->Items.insert(maps->Items.end(), taken.Items.begin(), taken.Items.end());
    }
  }
  TIntegerArray got;
  const int32_t start = data->ItemCount() == 0 ? 1 : data->Last() + 1;
  const bool uniform = PFMHandle.FHeader.ExtentPageCount < static_cast<int64_t>(data->ItemCount()) + pageCount;
  // The map pages taken for this growth go back when the data pages cannot
  // be had, so that nothing leaks.
  auto giveBackMapPages = [&] {
    if (taken.ItemCount() == 0) return;
    if (newMap) {
      UFPMMaps.Delete(fileRec.FirstMapPageNo);
      UFMaps.Delete(fileRec.FirstMapPageNo);
      fileRec.FirstMapPageNo = -1;
    } else {
      maps->Items.resize(maps->Items.size() - taken.Items.size());
    }
    FSMHandle.FreePages(taken);
  };
  bool gotPages = false;
  {
    platform::TOnFailure onFailure([&] { giveBackMapPages(); });
    gotPages = FSMHandle.GetPages(pageCount, start, uniform, got);
  }
  if (!gotPages) {
    giveBackMapPages();
    FLastError = -17;
    return false;
  }
  data->Items.insert(data->Items.end(), got.Items.begin(), got.Items.end());
  WriteMapPages(writeFirst, writeCount, *data, *maps);
  if (writeAppendedPages) {
    // Plain pages are written without changing the buffer: one zero page
    // serves them all.
    TFFPage page;
    PFMHandle.AllocPageBuffer(page);
    page.PageHeader.PageType = L::ptUserData;
    for (int32_t pageNo : got.Items) {
      if (!PFMHandle.WritePage(page, pageNo, -1, ""))
        CFSRaise("TUserFilePageMapManager.AppendPages - can not save page, pageNo = " + std::to_string(pageNo));
    }
  }
  return true;
}

void TUserFilePageMapManager::DeletePagesFromEOF(TDirectoryElement& fileRec, int32_t count) {
  if (fileRec.FirstMapPageNo == -1) CFSRaise("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  TIntegerArray* maps = nullptr;
  TIntegerArray* data = nullptr;
  LoadMaps(fileRec, maps, data);
  count = std::min(count, data->ItemCount());
  const int32_t remaining = data->ItemCount() - count;
  const int32_t k = CeilDiv(remaining, FPagesPerMapPage);
  TIntegerArray give;
  give.Items.assign(maps->Items.begin() + k, maps->Items.end());
  give.Items.insert(give.Items.end(), data->Items.begin() + remaining, data->Items.end());
  maps->Items.resize(static_cast<size_t>(k));
  data->Items.resize(static_cast<size_t>(remaining));
  const int32_t key = fileRec.FirstMapPageNo;
  if (k == 0) {
    UFPMMaps.Delete(key);
    UFMaps.Delete(key);
    fileRec.FirstMapPageNo = -1;
  } else {
    // The map stops naming the pages before they are given back.
    WriteMapPages(k - 1, 1, *data, *maps);
  }
  FSMHandle.FreePages(give);
}

bool TUserFilePageMapManager::SetSize(TDirectoryElement& fileRec, int64_t newSize, bool writeAppendedPages) {
  TrimCaches();
  return InternalSetSize(fileRec, newSize, writeAppendedPages);
}

bool TUserFilePageMapManager::InternalSetSize(TDirectoryElement& fileRec, int64_t newSize, bool writeAppendedPages) {
  if (newSize < 0) CFSRaise("TUserFilePageMapManager.SetSize - NewSize < 0.");
  FLastError = 0;
  if (fileRec.FirstMapPageNo == -1) {
    if (newSize == 0) return true;
    return AppendPages(fileRec, CountPages(newSize), writeAppendedPages);
  }
  TIntegerArray* maps = nullptr;
  TIntegerArray* data = nullptr;
  LoadMaps(fileRec, maps, data);
  if (newSize == fileRec.FileSize) return true;
  const int32_t want = CountPages(newSize);
  if (newSize < fileRec.FileSize) {
    if (data->ItemCount() - want > 0) DeletePagesFromEOF(fileRec, data->ItemCount() - want);
    return true;
  }
  if (want - data->ItemCount() > 0) return AppendPages(fileRec, want - data->ItemCount(), writeAppendedPages);
  return true;
}

bool TUserFilePageMapManager::GetPages(TDirectoryElement& fileRec, int64_t offset, int64_t size, bool isAllocateAllowed,
                                       TIntegerArray& pages) {
  if (offset < 0 || size < 0) CFSRaise("TUserFilePageMapManager.GetPages - invalid range.");
  // Dropped before the work, never inside it: a map just grown is ahead of
  // the entry's size, and a reload from the entry would lose its new pages.
  TrimCaches();
  const int64_t end = offset + size;
  TIntegerArray* maps = nullptr;
  TIntegerArray* data = nullptr;
  if (fileRec.FirstMapPageNo == -1 && isAllocateAllowed && !InternalSetSize(fileRec, end, true)) return false;
  if (fileRec.FirstMapPageNo != -1) LoadMaps(fileRec, maps, data);
  if (end > fileRec.FileSize && isAllocateAllowed) {
    if (!InternalSetSize(fileRec, end, true)) return false;
    if (fileRec.FirstMapPageNo != -1) LoadMaps(fileRec, maps, data);
  }
  pages.Clear();
  if (fileRec.FirstMapPageNo == -1 || size == 0) return true;
  const int64_t d = PFMHandle.PageDataSize();
  for (int64_t i = offset / d; i <= (end - 1) / d && i < data->ItemCount(); ++i) {
    const int32_t pageNo = (*data)[static_cast<int32_t>(i)];
    // Cached pages are checked again: another, damaged map may have given
    // the same page back in the meantime.
    if (!FSMHandle.IsPageInUse(pageNo)) MapDamaged();
    pages.Append(pageNo);
  }
  return true;
}

}  // namespace cfs
