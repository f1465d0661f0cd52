#include "engine/storage/DVEPageManager.h"

#include <cstdint>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEPages.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

std::u16string DVEObjectIdentity(const void* object) {
  return platform::Format(u"%.8x", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object))});
}

TDVECommitScope::~TDVECommitScope() {
  if (FStore) DVECleanUpAfterError([&] { FStore->AbortCommit(nullptr); });
}

TDVEPageManager::TDVEPageManager() : FCache(std::make_unique<TDVEDatabaseCache>(this)) {}

TDVEPageManager::~TDVEPageManager() {
  DestroyCache();
}

void TDVEPageManager::DestroyCache() noexcept {
  FCache.reset();
}

void TDVEPageManager::NoteRelease(bool released, const char16_t* what) {
  if (released) return;
  DVEBestEffort(FSuspect, [&] { throw platform::Exception(std::u16string(what) + u" could not be released"); });
}

void TDVEPageManager::LoadFromStream(TDVEStream&) {}
void TDVEPageManager::SaveToStream(TDVEStream&) {}
void TDVEPageManager::InitPage(TDVEPage&) {}

void TDVEPageManager::InternalAddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool) {
  if (numPagesToAdd == 0) return;
  TDVEPage scratch(this, nullptr);
  for (uint32_t i = 0; i < numPagesToAdd; ++i) {
    scratch.SetPageNo(-1);
    InternalAddPage(scratch);
    pages.Insert(scratch.PageNo(), false);
  }
}

void TDVEPageManager::InternalRemovePages(TDVEPageArray& pages, uint32_t numPagesFromEnd) {
  const int32_t count = pages.ItemCount();
  const int32_t stop = (numPagesFromEnd == 0 || numPagesFromEnd >= static_cast<uint32_t>(count))
                           ? 0
                           : count - static_cast<int32_t>(numPagesFromEnd);
  for (int32_t i = count - 1; i >= stop; --i) InternalRemovePage(pages.Items(i));
}

void TDVEPageManager::DirectReadPage(TDVEPage* page) {
  if (!page) throw EDVEException(11868, u"Nil pointer occured");
  if (!page->PageBuffer()) throw EDVEException(11869, u"Nil pointer occured");
  InternalReadPage(*page);
}

void TDVEPageManager::DirectWritePage(TDVEPage* page) {
  if (!page) throw EDVEException(11870, u"Nil pointer occured");
  if (!page->PageBuffer()) throw EDVEException(11871, u"Nil pointer occured");
  InternalWritePage(*page);
}

TDVEPage* TDVEPageManager::GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                                   TDVEPageUse use) {
  return FCache->GetPage(sessionID, pageNo, stateType, state, use);
}

void TDVEPageManager::PutPage(TDVEPage* page) {
  FCache->PutPage(page);
}

void TDVEPageManager::UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state,
                                 bool makeCopy) {
  FCache->UpdatePage(sessionID, page, stateType, state, makeCopy);
}

void TDVEPageManager::ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) {
  FCache->ApplyChanges(state1, stateType2, state2);
}

void TDVEPageManager::CancelChanges() {
  FCache->CancelChanges();
}

void TDVEPageManager::ClearCache() {
  FCache->ClearAllSharedPages();
}

}  // namespace dve
