#include "engine/storage/DVERecordBitmap.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/storage/DVETableData.h"

namespace dve {

// ---- TDVERecordBitmap ----

TDVERecordBitmap::TDVERecordBitmap(TDVETableData* aTableData)
    : FVisibleRecords(std::make_unique<TDVERecordIDArray>(0, 10, 100)), FTableData(aTableData) {
  if (!aTableData) throw EDVEException(10425, u"Nil pointer occured");
  FVisibleRecords->SetInMemory(aTableData->InMemory());
  FVisibleRecords->SetTemporary(aTableData->Temporary());
}

TDVERecordBitmap::~TDVERecordBitmap() = default;

void TDVERecordBitmap::SetActive(bool value) {
  FActive = value;
  FDistinct = false;
  if (!value) ClearVisibleRecords();
}

int64_t TDVERecordBitmap::GetRecNoByRecordID(const TDVERecordID& recordID) const {
  const int32_t at = FVisibleRecords->FindRecordByID(recordID);
  return at < 0 ? -1 : int64_t{at} + 1;
}

TDVERecordID TDVERecordBitmap::GetRecordIDByRecNo(int64_t recNo) const {
  if (recNo < 1 || recNo > FVisibleRecords->ItemCount)
    throw EDVEException(11326, u"Invalid item number - ItemNo = %d, ItemCount = %d",
                        {recNo - 1, FVisibleRecords->ItemCount});
  return FVisibleRecords->Items[recNo - 1];
}

bool TDVERecordBitmap::IsRecordVisible(const TDVERecordID& recordID) {
  if (FDistinct) {
    ShowRecord(recordID);
    return true;
  }
  return FVisibleRecords->FindRecordByID(recordID) >= 0;
}

void TDVERecordBitmap::InsertVisibleRecord(TDVERecordID&, const TDVERecordID&, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVERecordBitmap.InsertVisibleRecord");
}

void TDVERecordBitmap::ShowRecord(const TDVERecordID&) {
  DVERaiseNotAvailableYet(u"TDVERecordBitmap.ShowRecord");
}
void TDVERecordBitmap::HideRecord(const TDVERecordID&) {
  DVERaiseNotAvailableYet(u"TDVERecordBitmap.HideRecord");
}

void TDVERecordBitmap::ClearVisibleRecords() {
  FVisibleRecords->SetSize(0);
  FVisibleRecords->SetSorted(true);
}

void TDVERecordBitmap::GetRecord(TDVENavigationInfo&) {
  DVERaiseNotAvailableYet(u"TDVERecordBitmap.GetRecord");
}

void TDVERecordBitmap::PrepareBitmapForActivation() {
  DVERaiseNotAvailableYet(u"TDVERecordBitmap.PrepareBitmapForActivation");
}

// ---- TDVERecordBufferCache ----

TDVERecordBufferCache::TDVERecordBufferCache(int32_t aBufferSize) : FBufferSize(aBufferSize) {}

TDVERecordBufferCache::~TDVERecordBufferCache() = default;

uint8_t* TDVERecordBufferCache::GetBuffer() {
  std::lock_guard<std::mutex> guard(FSync);
  for (size_t i = 0; i < FBuffers.size(); ++i)
    if (!FUsedBuffers[i]) {
      FUsedBuffers[i] = true;
      return FBuffers[i].data();
    }
  FBuffers.emplace_back(FBufferSize);
  FUsedBuffers.push_back(true);
  return FBuffers.back().data();
}

void TDVERecordBufferCache::FreeBuffer(uint8_t* buffer) {
  std::lock_guard<std::mutex> guard(FSync);
  for (size_t i = 0; i < FBuffers.size(); ++i)
    if (FBuffers[i].data() == buffer) FUsedBuffers[i] = false;
}

// ---- TDVEFindRecordCache ----

TDVEFindRecordCache::TDVEFindRecordCache(TDVETableData* aTableData) : LTableData(aTableData) {}

TDVEFindRecordCache::~TDVEFindRecordCache() = default;

void TDVEFindRecordCache::Clear(bool bClearAll) {
  std::lock_guard<std::mutex> guard(FSync);
  std::erase_if(FItems, [bClearAll](const auto& item) { return bClearAll || item->UseCount == 0; });
}

TDVEFindRecordCacheItem* TDVEFindRecordCache::GetCacheItem(TDVECursor&, const std::u16string&, const platform::Variant&,
                                                           bool, bool) {
  DVERaiseNotAvailableYet(u"TDVEFindRecordCache.GetCacheItem");
}

void TDVEFindRecordCache::PutCacheItem(TDVEFindRecordCacheItem* item) {
  std::lock_guard<std::mutex> guard(FSync);
  if (item && item->UseCount > 0) --item->UseCount;
}

int32_t TDVEFindRecordCache::Count() {
  std::lock_guard<std::mutex> guard(FSync);
  return static_cast<int32_t>(FItems.size());
}

}  // namespace dve
