/*
 * Stores fixed-size pages either in memory blocks alone or split between memory blocks and a
 * temporary file. The memory store takes page numbers from an allocation bit map, keeps one block
 * per number and lends that block to the page, so changes made through the page land in the store
 * without a copy. The temporary store passes page numbers below its memory limit to an inner
 * memory store, puts the others into the file, and keeps its own bit map and counters over both. A
 * page must be added before it can be read or written. Each store can also save itself to a stream
 * and load itself back, field by field in the same order.
 */
#include "engine/storage/DVEMemoryPageManagers.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

using namespace streamitems;

namespace {

// Null while no report function is set; destructors then stay silent. Atomic, so that it can be
// replaced while a store on another thread is being destroyed.
std::atomic<TDVEStoreReport> gStoreReport{nullptr};

// Called from destructors: a report that fails itself is lost.
void Report(int32_t code, const char16_t* text) noexcept {
  DVECleanUpInDestructor([&] {
    // The pointer is loaded once into a local, so that a change to null between the test and the
    // call cannot matter. The exception is built only to get the message text for the code and is
    // not thrown.
    if (TDVEStoreReport report = gStoreReport.load()) report(code, EDVEException(code, text).Message());
  });
}

// A stored size the store cannot have is damage, refused before anything is
// allocated for it.
void CheckStoredValue(bool ok, int32_t code, const char16_t* what, int64_t value) {
  // For example, the name "page count" with the value -3 gives "Error - invalid page count = -3".
  if (!ok) throw EDVEException(code, u"Error - invalid %s = %d", {what, value});
}

void StartUnit() {
  DVEAcquireMemoryManager();
}
void StopUnit() {
  DVEReleaseMemoryManager();
}
// Both units are registered with the same two functions, so a start or stop of either acquires or
// releases the memory manager separately from the other.
const TDVEUnitRegistration kMemEngineUnit(uoMemEngine, "DVEMemEngine", &StartUnit, &StopUnit);
const TDVEUnitRegistration kTempEngineUnit(uoTempEngine, "DVETempEngine", &StartUnit, &StopUnit);

}  // namespace

void DVESetStoreReport(TDVEStoreReport report) {
  gStoreReport.store(report);
}

// ------------------------------------------------------ TDVEMemoryPageManager

TDVEMemoryPageManager::TDVEMemoryPageManager()
    : FThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(false, this)) {
  FPageSize = DVEMemoryPageSize;
  FPageHeaderSize = 0;
  FPageDataSize = DVEMemoryPageSize;
  FPageCount = 0;
}

// The cache goes first because its pages may still borrow blocks of FDataPtrs. Pages still counted
// after that were never removed by their users; this is reported, since a destructor must not
// throw.
TDVEMemoryPageManager::~TDVEMemoryPageManager() {
  DestroyCache();
  FDataPtrs.clear();
  if (FPageCount > 0) Report(20023, u"Index pages are not released");
}

// The range is tested before the bit, so any page number may be passed, also a negative one or one
// past the map.
bool TDVEMemoryPageManager::IsAllocated(int32_t pageNo) const {
  return pageNo >= 0 && pageNo < FAllocatedPageMap.Size() && FAllocatedPageMap.GetBit(pageNo);
}

// Checks only that a block exists, not that the page is allocated: a removed page still has its
// block. Callers that need a live page test IsAllocated first.
uint8_t* TDVEMemoryPageManager::Block(int32_t pageNo) const {
  if (pageNo < 0 || static_cast<size_t>(pageNo) >= FDataPtrs.size()) throw platform::ERangeError();
  return FDataPtrs[static_cast<size_t>(pageNo)].data();
}

// Takes a clear bit of the map if there is one, so numbers of removed pages are used again;
// otherwise the number after the highest one ever given out. The block of a reused number is not
// cleared here.
int32_t TDVEMemoryPageManager::DirectAddPage() {
  TDVELockGuard lock(*FThreadSync, true);
  int32_t candidate = -1;
  if (!FAllocatedPageMap.Find(false, candidate)) {
    candidate = LastAllocatedPageNo + 1;
    // With 10 slots all in use, the last page 9 and a step of 10, the candidate is 10, and count
    // and map grow to 20.
    if (candidate >= FAllocatedPageCount) {
      FAllocatedPageCount += FAllocateBy;
      FAllocatedPageMap.SetSize(FAllocatedPageCount);
    }
  }
  if (candidate < FPageCount - 1 && FAllocatedPageMap.GetBit(candidate))
    throw EDVEException(20037, u"Not released page is allocated");
  if (static_cast<size_t>(candidate) >= FDataPtrs.size()) {
    // Grows by at least one allocation step, and further if the candidate lies beyond that. With
    // 10 blocks, a step of 10 and candidate 10 this is max(11, 20) = 20.
    const size_t grown = std::max(static_cast<size_t>(candidate) + 1, FDataPtrs.size() + FAllocateBy);
    FDataPtrs.reserve(grown);
    while (FDataPtrs.size() < grown) FDataPtrs.emplace_back(FPageSize, true);
  }
  // The bit and the counters change only once the block exists, so a failed block allocation
  // leaves no page marked as taken.
  FAllocatedPageMap.SetBit(candidate, true);
  ++FPageCount;
  LastAllocatedPageNo = std::max(LastAllocatedPageNo, candidate);
  return candidate;
}

// The page gets a pointer into the store, not a copy, and does not own it.
void TDVEMemoryPageManager::InitPage(TDVEPage& page) {
  TDVELockGuard lock(*FThreadSync, false);
  page.BorrowPageBuffer(Block(page.PageNo()));
}

// DirectAddPage and InitPage each take the lock themselves; the number is already marked as taken
// when the first lock is released, so no other thread can get it in between.
void TDVEMemoryPageManager::InternalAddPage(TDVEPage& page) {
  page.SetPageNo(DirectAddPage());
  InitPage(page);
}

void TDVEMemoryPageManager::InternalRemovePage(int32_t pageNo) {
  TDVELockGuard lock(*FThreadSync, true);
  // A page freed twice does not count twice.
  if (!IsAllocated(pageNo)) return;
  // Only the bit and the count change. The block stays in FDataPtrs for the next page with this
  // number, and LastAllocatedPageNo is not lowered.
  --FPageCount;
  FAllocatedPageMap.SetBit(pageNo, false);
}

void TDVEMemoryPageManager::InternalReadPage(TDVEPage& page) {
  if (!IsAllocated(page.PageNo())) throw EDVEException(10392, u"Not released page is allocated");
  // A buffer the page owns is freed before InitPage puts the borrowed block in its place.
  if (page.OwnBuffer()) page.FreeAndNilPageBuffer();
  InitPage(page);
}

void TDVEMemoryPageManager::InternalWritePage(TDVEPage& page) {
  if (page.IsHeaderCorrupted())
    throw EDVEException(12295,
                        u"Error - cannot write page. Page header is corrupted, pageNo = %d, StateType = %d, "
                        u"PageManager.ClassName = %s, PageManager = %s",
                        {page.PageNo(), static_cast<int>(page.StateType()), ClassName(), DVEObjectIdentity(this)});
  if (!IsAllocated(page.PageNo())) throw EDVEException(10393, u"Not released page is allocated");
  TDVELockGuard lock(*FThreadSync, false);
  uint8_t* block = Block(page.PageNo());
  // A page that borrowed its block has already changed the store in place; only a page with a
  // buffer of its own needs the copy.
  if (page.PageBuffer() != block) std::memcpy(block, page.PageBuffer(), FPageSize);
}

// The order of the fields is the format: LoadFromStream reads them back in exactly this order,
// then the bit map, then one full page per allocated slot, free slots included.
void TDVEMemoryPageManager::SaveToStream(TDVEStream& stream) {
  TDVELockGuard lock(*FThreadSync, false);
  WriteI32(stream, FAllocatedPageCount, 10362);
  WriteI32(stream, LastAllocatedPageNo, 10363);
  WriteI32(stream, FAllocateBy, 10364);
  WriteU16(stream, FPageSize, 10365);
  WriteU16(stream, FPageHeaderSize, 10366);
  WriteI32(stream, FPageCount, 10367);
  FAllocatedPageMap.SaveToStream(stream);
  // The allocated count can be ahead of the blocks created so far. Such slots are written as
  // zeros, so that the image always holds as many pages as its count says.
  const std::vector<uint8_t> zeros(FPageSize, 0);
  for (int32_t i = 0; i < FAllocatedPageCount; ++i) {
    const uint8_t* block =
        static_cast<size_t>(i) < FDataPtrs.size() ? FDataPtrs[static_cast<size_t>(i)].data() : zeros.data();
    DVEWriteBufferToStream(block, FPageSize, stream, 10368);
  }
}

// Everything is read and checked in locals first; the members change only after the last page has
// been read, so a damaged or short image leaves the store as it was.
void TDVEMemoryPageManager::LoadFromStream(TDVEStream& stream) {
  TDVELockGuard lock(*FThreadSync, true);
  const int32_t allocated = ReadI32(stream, 10369);
  const int32_t last = ReadI32(stream, 10370);
  const int32_t allocateBy = ReadI32(stream, 10371);
  const uint16_t pageSize = ReadU16(stream, 10372);
  const uint16_t headerSize = ReadU16(stream, 10373);
  const int32_t pageCount = ReadI32(stream, 10374);
  CheckStoredValue(pageSize == DVEMemoryPageSize, 10372, u"page size", pageSize);
  CheckStoredValue(headerSize == 0, 10373, u"page header size", headerSize);
  // The rest of the stream must have room for that many pages, which keeps a damaged count from
  // causing a huge allocation below.
  CheckStoredValue(allocated >= 0 && (stream.Size() - stream.Position()) / FPageSize >= allocated, 10369,
                   u"allocated page count", allocated);
  CheckStoredValue(last >= -1 && last < std::max(allocated, 0) + 1, 10370, u"last allocated page", last);
  CheckStoredValue(allocateBy > 0, 10371, u"allocation step", allocateBy);
  CheckStoredValue(pageCount >= 0 && pageCount <= allocated, 10374, u"page count", pageCount);
  TDVEBitsArray map;
  map.LoadFromStream(stream);
  CheckStoredValue(map.Size() == allocated, 10369, u"allocated page count", map.Size());
  std::vector<TDVEMemoryBlock> blocks;
  blocks.reserve(static_cast<size_t>(allocated));
  for (int32_t i = 0; i < allocated; ++i) {
    blocks.emplace_back(FPageSize, true);
    DVEReadBufferFromStream(blocks.back().data(), FPageSize, stream, 10375);
  }
  FAllocatedPageCount = allocated;
  LastAllocatedPageNo = last;
  FAllocateBy = allocateBy;
  FPageCount = pageCount;
  // Only set bits are copied from the loaded map, so the old map is cut to 0 first; otherwise bits
  // of the former pages would survive.
  FAllocatedPageMap.SetSize(0);
  FAllocatedPageMap.SetSize(allocated);
  for (int32_t i = 0; i < allocated; ++i)
    if (map.GetBit(i)) FAllocatedPageMap.SetBit(i, true);
  FDataPtrs = std::move(blocks);
}

// --------------------------------------------------- TDVETemporaryPageManager

TDVETemporaryPageManager::TDVETemporaryPageManager(int32_t maxMemoryPageCount)
    : FMaxMemoryPageCount(maxMemoryPageCount >= 0 ? maxMemoryPageCount : DVETemporaryMaxMemoryPageCount.load()),
      FMemoryPageManager(std::make_unique<TDVEMemoryPageManager>()) {
  // A negative limit given by the caller has been replaced by the global default at this point. A
  // limit of 0 is kept and sends every page to the file.
  FPageSize = DVETemporaryPageSize;
  FPageHeaderSize = 0;
  FPageDataSize = DVETemporaryPageSize;
  FPageCount = 0;
}

// Pages left over in the memory part are reported twice: here with 20036, and with 20023 when the
// inner memory store is destroyed afterwards.
TDVETemporaryPageManager::~TDVETemporaryPageManager() {
  DestroyCache();
  if (FPageCount > 0) Report(20036, u"Index pages are not released");
  FTempPageFile.reset();
}

// Marks a newly added page as allocated, growing count and map to reach it. The page count goes up
// without a look at the old bit, so this must be called exactly once per added page.
void TDVETemporaryPageManager::CoverPage(int32_t pageNo) {
  if (pageNo + 1 > FAllocatedPageCount) FAllocatedPageCount = pageNo + 1;
  if (FAllocatedPageMap.Size() < FAllocatedPageCount) FAllocatedPageMap.SetSize(FAllocatedPageCount);
  FAllocatedPageMap.SetBit(pageNo, true);
  ++FPageCount;
}

// The file is created on first use, so a store that never passes its memory limit has none.
TDVETemporaryStream& TDVETemporaryPageManager::PageFile() {
  if (!FTempPageFile) FTempPageFile = std::make_unique<TDVETemporaryStream>();
  return *FTempPageFile;
}

// Valid only for page numbers from the memory limit on. With a limit of 100, page 103 starts at 3
// times the page size.
int64_t TDVETemporaryPageManager::StreamOffset(int32_t pageNo) const {
  return static_cast<int64_t>(pageNo - FMaxMemoryPageCount) * FPageSize;
}

// The choice depends on the highest number reached, not on the pages in use. Below the limit the
// memory store may give a removed number again, and the count then stays as it is. Once the count
// has reached the limit, each new page gets the next number in the file, even if lower ones are
// free.
int32_t TDVETemporaryPageManager::DirectAddPage() {
  int32_t pageNo;
  if (FAllocatedPageCount < FMaxMemoryPageCount) {
    pageNo = FMemoryPageManager->DirectAddPage();
  } else {
    pageNo = FAllocatedPageCount;
    PageFile();
  }
  CoverPage(pageNo);
  return pageNo;
}

// File pages have no block to borrow, so the page is given a buffer of its own.
void TDVETemporaryPageManager::InitPage(TDVEPage& page) {
  if (page.PageNo() < FMaxMemoryPageCount) {
    FMemoryPageManager->InitPage(page);
  } else {
    page.SetOwnBuffer(true);
    page.AllocPageBuffer();
  }
}

// Follows the same choice as DirectAddPage but also gives the page its number and buffer. Nothing
// is written to the file here; a file page gets there with InternalWritePage.
void TDVETemporaryPageManager::InternalAddPage(TDVEPage& page) {
  if (FAllocatedPageCount < FMaxMemoryPageCount) {
    FMemoryPageManager->InternalAddPage(page);
    CoverPage(page.PageNo());
    return;
  }
  const int32_t pageNo = FAllocatedPageCount;
  CoverPage(pageNo);
  PageFile();
  page.SetPageNo(pageNo);
  if (!page.PageBuffer()) {
    page.SetOwnBuffer(true);
    page.AllocPageBuffer();
  }
}

void TDVETemporaryPageManager::InternalRemovePage(int32_t pageNo) {
  // An unknown or already removed page is ignored, so that it is not subtracted from the count
  // twice.
  if (pageNo < 0 || pageNo >= FAllocatedPageMap.Size() || !FAllocatedPageMap.GetBit(pageNo)) return;
  --FPageCount;
  FAllocatedPageMap.SetBit(pageNo, false);
  // The memory store has its own map and count, which must follow so that the number can be given
  // out again. Space in the file is not given back.
  if (pageNo < FMaxMemoryPageCount) FMemoryPageManager->InternalRemovePage(pageNo);
}

void TDVETemporaryPageManager::InternalReadPage(TDVEPage& page) {
  const int32_t pageNo = page.PageNo();
  if (pageNo < 0 || pageNo >= FAllocatedPageMap.Size() || !FAllocatedPageMap.GetBit(pageNo))
    throw EDVEException(10396, u"Not released page is allocated");
  if (pageNo < FMaxMemoryPageCount) {
    FMemoryPageManager->InternalReadPage(page);
    return;
  }
  // A borrowed buffer is a block of the memory store; reading file data into it would overwrite
  // another page, so the page gets its own buffer first.
  if (!page.PageBuffer() || !page.OwnBuffer()) {
    page.SetOwnBuffer(true);
    page.AllocPageBuffer();
  }
  TDVETemporaryStream& file = PageFile();
  file.SetPosition(StreamOffset(pageNo));
  file.ReadBuffer(page.PageBuffer(), FPageSize);
}

void TDVETemporaryPageManager::InternalWritePage(TDVEPage& page) {
  if (page.IsHeaderCorrupted())
    throw EDVEException(12293,
                        u"Error - cannot write page. Page header is corrupted, pageNo = %d, StateType = %d, "
                        u"PageManager.ClassName = %s, PageManager = %s",
                        {page.PageNo(), static_cast<int>(page.StateType()), ClassName(), DVEObjectIdentity(this)});
  const int32_t pageNo = page.PageNo();
  if (pageNo < 0 || pageNo >= FAllocatedPageMap.Size() || !FAllocatedPageMap.GetBit(pageNo))
    throw EDVEException(10397, u"Not released page is allocated");
  if (pageNo < FMaxMemoryPageCount) {
    FMemoryPageManager->InternalWritePage(page);
    return;
  }
  TDVETemporaryStream& file = PageFile();
  // Reads, writes, saving and loading share one file position, so it is set before each transfer.
  file.SetPosition(StreamOffset(pageNo));
  file.WriteBuffer(page.PageBuffer(), FPageSize);
}

// Writes the complete image of the inner memory store first, then this store's map, counters and
// the file's bytes preceded by their length; the length is 0 when there is no file.
void TDVETemporaryPageManager::SaveToStream(TDVEStream& stream) {
  FMemoryPageManager->SaveToStream(stream);
  FAllocatedPageMap.SaveToStream(stream);
  WriteI32(stream, FAllocatedPageCount, 11196);
  WriteI32(stream, FMaxMemoryPageCount, 11197);
  WriteU16(stream, FPageSize, 11198);
  WriteU16(stream, FPageHeaderSize, 11199);
  WriteI32(stream, FPageCount, 11200);
  const int64_t size = FTempPageFile ? FTempPageFile->Size() : 0;
  WriteI64(stream, size, 11201);
  if (size > 0) {
    FTempPageFile->SetPosition(0);
    std::vector<uint8_t> chunk(65536);
    int64_t done = 0;
    while (done < size) {
      // Copies in pieces of at most 65536 bytes: a file of 150000 bytes goes out as 65536, 65536
      // and 18928.
      const auto n = static_cast<int32_t>(std::min<int64_t>(size - done, static_cast<int64_t>(chunk.size())));
      FTempPageFile->ReadBuffer(chunk.data(), n);
      DVEWriteBufferToStream(chunk.data(), n, stream, 11201);
      done += n;
    }
  }
}

// The inner memory store is loaded first, as its image comes first. This store's own fields are
// all read and checked before any of them is set.
void TDVETemporaryPageManager::LoadFromStream(TDVEStream& stream) {
  FMemoryPageManager->LoadFromStream(stream);
  TDVEBitsArray map;
  map.LoadFromStream(stream);
  const int32_t allocated = ReadI32(stream, 11202);
  const int32_t maxMemory = ReadI32(stream, 11203);
  const uint16_t pageSize = ReadU16(stream, 11204);
  const uint16_t headerSize = ReadU16(stream, 11205);
  const int32_t pageCount = ReadI32(stream, 11206);
  const int64_t size = ReadI64(stream, 11207);
  CheckStoredValue(pageSize == DVETemporaryPageSize, 11204, u"page size", pageSize);
  CheckStoredValue(headerSize == 0, 11205, u"page header size", headerSize);
  CheckStoredValue(allocated >= 0 && map.Size() >= allocated, 11202, u"allocated page count", allocated);
  CheckStoredValue(maxMemory >= 0, 11203, u"memory page count", maxMemory);
  CheckStoredValue(pageCount >= 0 && pageCount <= allocated, 11206, u"page count", pageCount);
  CheckStoredValue(size >= 0 && size <= stream.Size() - stream.Position(), 11207, u"stream size", size);
  FAllocatedPageMap.SetSize(0);
  FAllocatedPageMap.SetSize(map.Size());
  for (int32_t i = 0; i < map.Size(); ++i)
    if (map.GetBit(i)) FAllocatedPageMap.SetBit(i, true);
  FAllocatedPageCount = allocated;
  // The limit of the image replaces the one given at construction, because the offsets in the file
  // depend on it: page 103 saved under a limit of 100 is the fourth page of the file, and under
  // another limit it would be looked for elsewhere.
  FMaxMemoryPageCount = maxMemory;
  FPageCount = pageCount;
  if (size > 0) {
    TDVETemporaryStream& file = PageFile();
    // Drops the bytes of former pages, so that the file ends up exactly as long as the saved one.
    file.SetSize(0);
    file.SetPosition(0);
    std::vector<uint8_t> chunk(65536);
    int64_t done = 0;
    while (done < size) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(size - done, static_cast<int64_t>(chunk.size())));
      DVEReadBufferFromStream(chunk.data(), n, stream, 11207);
      file.WriteBuffer(chunk.data(), n);
      done += n;
    }
  }
}

}  // namespace dve
