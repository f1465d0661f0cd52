// Three small objects that serve a table data: the record bitmap (the
// records visible through one filtered cursor, owned by that cursor), the
// pool of scratch record buffers and the cache of parsed search
// expressions. Navigation through a bitmap and its filling come with the
// search layer; here they exist with their state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypes.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve {

class TDVETableData;

class TDVERecordBitmap : public TDVEBaseRecordBitmap {
 public:
  // 10425 "Nil pointer occured" without table; the id array takes the
  // table's record-id order.
  explicit TDVERecordBitmap(TDVETableData* aTableData);
  ~TDVERecordBitmap() override;

  bool Active() const { return FActive; }
  // Clears Distinct; switching off empties the set.
  void SetActive(bool value);
  bool Indexed() const { return FIndexed; }
  void SetIndexed(bool value) { FIndexed = value; }

  int64_t GetRecordCount() const { return FVisibleRecords->ItemCount; }
  int64_t GetRecNoByRecordID(const TDVERecordID& recordID) const;
  TDVERecordID GetRecordIDByRecNo(int64_t recNo) const;
  bool IsRecordVisible(const TDVERecordID& recordID);
  void InsertVisibleRecord(TDVERecordID& recordID, const TDVERecordID& priorRecordID, bool bFirst, bool bLast);
  void ShowRecord(const TDVERecordID& recordID);
  void HideRecord(const TDVERecordID& recordID);
  void ClearVisibleRecords();
  void GetRecord(TDVENavigationInfo& navigationInfo);
  void PrepareBitmapForActivation();

  TDVERecordIDArray& VisibleRecords() const { return *FVisibleRecords; }
  TDVETableData* TableData() const { return FTableData; }

  // Every record is visible; the set fills as records are visited.
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool value) { FDistinct = value; }

 private:
  bool FDistinct = false;
  const std::unique_ptr<TDVERecordIDArray> FVisibleRecords;
  TDVETableData* FTableData;  // not owned
  bool FActive = false;
  bool FIndexed = false;
};

// Lends scratch record buffers of one size.
class TDVERecordBufferCache {
 public:
  explicit TDVERecordBufferCache(int32_t aBufferSize);
  ~TDVERecordBufferCache();
  TDVERecordBufferCache(const TDVERecordBufferCache&) = delete;
  TDVERecordBufferCache& operator=(const TDVERecordBufferCache&) = delete;

  // A buffer of BufferSize() bytes, lent until FreeBuffer.
  uint8_t* GetBuffer();
  void FreeBuffer(uint8_t* buffer);
  int32_t BufferSize() const { return FBufferSize; }

 private:
  std::mutex FSync;
  std::vector<TDVEMemoryBlock> FBuffers;
  std::vector<bool> FUsedBuffers;
  const int32_t FBufferSize;
};

// One cached search expression.
struct TDVEFindRecordCacheItem {
  uint32_t FieldNamesCRC = 0;
  std::unique_ptr<TDVEBaseExpression> SearchExpression;
  uint32_t UseCount = 0;
};

// Keeps parsed search expressions for repeated look-ups by the same keys.
class TDVEFindRecordCache {
 public:
  explicit TDVEFindRecordCache(TDVETableData* aTableData);
  ~TDVEFindRecordCache();
  TDVEFindRecordCache(const TDVEFindRecordCache&) = delete;
  TDVEFindRecordCache& operator=(const TDVEFindRecordCache&) = delete;

  void Clear(bool bClearAll);
  TDVEFindRecordCacheItem* GetCacheItem(TDVECursor& cursor, const std::u16string& keyFields,
                                        const platform::Variant& keyValues, bool caseInsensitive, bool partialKey);
  void PutCacheItem(TDVEFindRecordCacheItem* item);
  int32_t Count();

 private:
  std::mutex FSync;
  std::vector<std::unique_ptr<TDVEFindRecordCacheItem>> FItems;
  TDVETableData* LTableData;  // not owned
};

}  // namespace dve
