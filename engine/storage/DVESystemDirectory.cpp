#include "engine/storage/DVESystemDirectory.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetI32, platform::PutI32;

namespace dve {

using namespace diskformat;

TDVESystemDirectory::TDVESystemDirectory(TDVEDiskPageManager* pageManager)
    : LPageManager(pageManager),
      FHandle(std::make_unique<TDVEInternalDBFile>(pageManager, kPageTypeSystemDirectory, -1, false, true, nullptr)) {}

TDVESystemDirectory::~TDVESystemDirectory() = default;

void TDVESystemDirectory::CreateDirectory() {
  FHandle->CreateFile(0, 0, dbstNone, 0);
  if (FHandle->StartPageNo() != kSystemDirectoryPage)
    throw EDVEException(30392, u"Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                        {FHandle->StartPageNo(), kSystemDirectoryPage});
}

void TDVESystemDirectory::CreateFile(TDVEDBFileType fileType, int32_t firstPageNo) {
  FFileList.push_back(TDVESystemDirectoryListItem{firstPageNo, fileType});
}

void TDVESystemDirectory::SaveDirectory() {
  TDVECommitScope commit(LPageManager);
  TDVEMemoryStream& stream = *FHandle->DataStream();
  stream.SetSize(0);
  stream.SetPosition(0);
  for (const TDVESystemDirectoryListItem& item : FFileList) {
    uint8_t bytes[kSystemDirectoryItemSize];
    PutI32(bytes, item.FirstPageNo);
    bytes[4] = item.FileID;
    DVEWriteBufferToStream(bytes, kSystemDirectoryItemSize, stream, 11834);
  }
  FHandle->WriteFile(-1, dbstNone, 0);
  commit.Commit();
}

void TDVESystemDirectory::LoadDirectory() {
  FHandle->OpenFile(kSystemDirectoryPage);
  FHandle->ReadFile(-1, dbstNone, 0);
  TDVEMemoryStream& stream = *FHandle->DataStream();
  const int64_t count = stream.Size() / kSystemDirectoryItemSize;
  if (count < 2)
    throw EDVEException(10633, u"Error loading system directory, files count - %d, PageNo = %d",
                        {count, kSystemDirectoryPage});
  std::vector<TDVESystemDirectoryListItem> items;
  items.reserve(static_cast<size_t>(count));
  stream.SetPosition(0);
  for (int64_t i = 0; i < count; ++i) {
    uint8_t bytes[kSystemDirectoryItemSize];
    DVEReadBufferFromStream(bytes, kSystemDirectoryItemSize, stream, 11833);
    items.push_back(TDVESystemDirectoryListItem{GetI32(bytes), static_cast<TDVEDBFileType>(bytes[4])});
  }
  FFileList = std::move(items);
}

int32_t TDVESystemDirectory::GetFileFirstPageNo(TDVEDBFileType fileType) const {
  for (const TDVESystemDirectoryListItem& item : FFileList)
    if (item.FileID == fileType) return item.FirstPageNo;
  return -1;
}

// --------------------------------------------------------- active sessions

TDVEActiveSessionFile::TDVEActiveSessionFile(TDVEDiskPageManager* pageManager, const TDVELockParams& lockParams)
    : LPageManager(pageManager), FLockParams(lockParams) {}

TDVEActiveSessionFile::~TDVEActiveSessionFile() {
  CloseFile();
}

void TDVEActiveSessionFile::NewHandle() {
  FHandle = std::make_unique<TDVEInternalDBFile>(LPageManager, kPageTypeActiveSessions, -1, true, false, nullptr);
}

int32_t TDVEActiveSessionFile::CreateFile(uint32_t maxSessionCount) {
  CloseFile();
  NewHandle();
  FHandle->CreateFile(maxSessionCount, -1, dbstNone, 0);
  const int32_t startPageNo = FHandle->StartPageNo();
  CloseFile();
  return startPageNo;
}

void TDVEActiveSessionFile::OpenFile(int32_t startPageNo) {
  CloseFile();
  NewHandle();
  FHandle->OpenFile(startPageNo);
  FHandle->ReadFile(-1, dbstNone, 0);
}

void TDVEActiveSessionFile::CloseFile() {
  FHandle.reset();
}

int32_t TDVEActiveSessionFile::Connect() {
  const uint32_t maxSessions = LPageManager->DBHeader().MaxSessionCount;
  if (FHandle) {
    for (uint32_t n = 0; n < maxSessions && n < FHandle->Size(); ++n)
      if (FHandle->LockByte(n)) return static_cast<int32_t>(n);
  }
  throw EDVEException(10842, u"Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d",
                      {maxSessions});
}

void TDVEActiveSessionFile::Disconnect(int32_t sessionID) {
  if (!FHandle || sessionID < 0 || !FHandle->UnlockByte(static_cast<uint32_t>(sessionID)))
    throw EDVEException(20095, u"Cannot disconnect session");
}

bool TDVEActiveSessionFile::IsAnySessionConnected() {
  if (!FHandle) return false;
  const uint32_t maxSessions = LPageManager->DBHeader().MaxSessionCount;
  const uint32_t count = std::min(maxSessions, FHandle->Size());
  return count > 0 && FHandle->IsRegionLocked(0, static_cast<int32_t>(count));
}

}  // namespace dve
