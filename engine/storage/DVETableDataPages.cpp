// The table data's page operations, forwarded to its table cache.
#include "engine/storage/DVECache.h"
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVEExcept.h"

namespace dve {

// The guard for page traffic of a table whose database has no page store
// (its back end brings its own cache).
inline constexpr int32_t kDVENoTableCacheError = 39998;

void TDVETableData::ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) {
  CheckedCache().ApplyChanges(state1, stateType2, state2);
}

// ---- Page operations ----

TDVETableCache& TDVETableData::CheckedCache() {
  // Each page operation below, and ApplyChanges above, passes through this test, so a null FCache
  // ends in an exception naming the table instead of a null dereference. Code that must also work
  // without a cache tests FCache itself, as KeepsRows does.
  if (!FCache) throw EDVEException(kDVENoTableCacheError, u"Error - table '%s' has no page cache", {FTableName});
  // The reference is fetched anew for each operation and not stored, so a replaced FCache is
  // picked up by the next call.
  return *FCache;
}

// The cache's pointer is handed on untested, and nothing here records which pages are out.
TDVEPage* TDVETableData::GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                                 TDVEPageUse use) {
  return CheckedCache().GetPage(sessionID, pageNo, stateType, state, use);
}
// This raises too when there is no cache, which matters to a caller giving a page back during
// cleanup.
void TDVETableData::PutPage(TDVEPage* page) {
  CheckedCache().PutPage(page);
}
TDVEPage* TDVETableData::AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  return CheckedCache().AddPage(sessionID, stateType, state, doNotUse);
}
void TDVETableData::AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                             TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  CheckedCache().AddPages(pages, numPagesToAdd, consecutiveOrder, sessionID, stateType, state, doNotUse);
}
void TDVETableData::RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) {
  CheckedCache().RemovePage(sessionID, pageNo, stateType, state);
}
void TDVETableData::RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                                uint32_t numPagesFromEnd) {
  CheckedCache().RemovePages(pages, sessionID, stateType, state, numPagesFromEnd);
}
void TDVETableData::UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state,
                               bool makeCopy) {
  CheckedCache().UpdatePage(sessionID, page, stateType, state, makeCopy);
}
// Without a cache this raises rather than counting as nothing to cancel.
void TDVETableData::CancelChanges() {
  CheckedCache().CancelChanges();
}

}  // namespace dve
