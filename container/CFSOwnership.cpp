// Which pages the files and the directory of an open container claim: made
// once, at the first write, so that a damaged map can never make a write
// free, reuse or rewrite a page that belongs to another file.
#include <algorithm>
#include <set>

#include "container/CFSFileSystem.h"
#include "container/CFSLayout.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {

namespace L = layout;

void TContainerFileSystem::ClaimPages() {
  TFreeSpaceManager& fsm = *FSMHandle;
  if (fsm.ClaimsTracked()) return;
  fsm.TrackClaims();
  FOwnersChecked.clear();
  for (int32_t p : DMHandle->DIRPageMap().Items) fsm.Claim(p);
  const int32_t total = PFMHandle->FHeader.TOTALPageCount;
  const int32_t perMapPage = UFMHandle->PagesPerMapPage();
  const int64_t d = PFMHandle->PageDataSize();
  TFFPage page;
  PFMHandle->AllocPageBuffer(page);
  for (int32_t i = 0; i < DMHandle->ItemCount(); ++i) {
    TDirectoryElement e;
    DMHandle->ReadItem(i, e);
    if (e.IsDeleted || e.IsFolder || e.FirstMapPageNo == -1) continue;
    // What a damaged map names is claimed as far as it can be read: those
    // pages are then no file's alone, and no write trusts them.
    const int64_t pages = std::min<int64_t>(L::PagesForSize(e.FileSize, d), total);
    const int64_t mapPages = std::max<int64_t>(1, (pages + perMapPage - 1) / perMapPage);
    std::set<int32_t> walked;
    int32_t pageNo = e.FirstMapPageNo;
    int64_t listed = 0;
    for (int64_t m = 0; m < mapPages && pageNo >= 1 && pageNo < total && walked.insert(pageNo).second; ++m) {
      fsm.Claim(pageNo);
      if (pages == 0) break;
      if (!PFMHandle->ReadPage(page, pageNo, -1, "", true) || page.PageHeader.PageType != L::ptPageMap) break;
      for (int32_t k = 0; k < perMapPage && listed < pages; ++k, ++listed) {
        const int32_t dataPage = platform::GetI32(page.pData + 4 * k);
        if (dataPage >= 1 && dataPage < total) fsm.Claim(dataPage);
      }
      pageNo = page.PageHeader.NextPageNo;
    }
  }
}

bool TContainerFileSystem::OwnsItsPages(int32_t itemNo) {
  ClaimPages();
  if (FOwnersChecked.count(itemNo)) return true;
  const TDirectoryElement entry = FDirEntry(itemNo);
  if (entry.FirstMapPageNo != -1) {
    TIntegerArray* maps = nullptr;
    TIntegerArray* data = nullptr;
    UFMHandle->GetMaps(entry, maps, data);
    for (const TIntegerArray* list : {maps, data})
      for (int32_t p : list->Items)
        if (FSMHandle->Claims(p) != 1) {
          FLastError = kErrPageOwner;
          return false;
        }
  }
  FOwnersChecked.insert(itemNo);
  return true;
}

}  // namespace cfs
