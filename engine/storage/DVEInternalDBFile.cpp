/*
 * Stores a byte content in a chain of database pages, each naming the next and the first also
 * holding a small file header. In stream mode ReadFile gathers the content into FDataStream and
 * WriteFile spreads it over the pages again, compressed where that pays; in direct mode only
 * headers are read and byte ranges go straight to the file. Pages come from the cache when there
 * is one, else through one private page. CreateFile, or OpenFile and then ReadFile, must come
 * first: FPages has to list the whole chain before the file is written, emptied or deleted.
 */
#include "engine/storage/DVEInternalDBFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/DVECompressedBlocks.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ScopeGuard.h"

using platform::GetU32, platform::PutU32;

namespace dve {

using namespace diskformat;

namespace {

// Content byte n lies at n + kHeader in the joined data areas of the chain, which is why this sum
// appears wherever a position is turned into a page.
constexpr int64_t kHeader = kInternalFileHeaderSize;

// The content of an internal file is never encrypted as a whole.
const TDVECryptoInfo& NoCipher() {
  static const TDVECryptoInfo none;
  return none;
}

}  // namespace

// The page manager and the cache are not owned; the cache may be nil. With directAccess no stream
// exists, so WriteFile, PackContent and UnpackContent refuse to run.
TDVEInternalDBFile::TDVEInternalDBFile(TDVEDiskPageManager* pageManager, uint16_t pageTypeID, int32_t objectID,
                                       bool directAccess, bool compressed, TDVECache* cache)
    : LPageManager(pageManager),
      LCache(cache),
      FDataStream(directAccess ? nullptr : std::make_unique<TDVEMemoryStream>()),
      FPageTypeID(pageTypeID),
      FObjectID(objectID),
      FDirectAccess(directAccess),
      FCompressed(compressed) {
  if (!LPageManager) throw EDVEException(11867, u"Nil pointer occured");
}

TDVEInternalDBFile::~TDVEInternalDBFile() = default;

// Made on first use and then reused for each page, so its content holds only until the next page
// is taken. It serves the paths without a cache.
TDVEPage& TDVEInternalDBFile::PrivatePage() {
  if (!FPrivatePage) {
    FPrivatePage = std::make_unique<TDVEPage>(LPageManager, nullptr);
    LPageManager->InitPage(*FPrivatePage);
  }
  return *FPrivatePage;
}

// The bytes of a page that describe the file rather than carry content. In direct mode this is all
// that ReadFile reads, and all that EmptyFile writes.
int32_t TDVEInternalDBFile::HeaderPartSize(bool isFirst) const {
  return kPageHeaderSize + (isFirst ? static_cast<int32_t>(kHeader) : 0);
}

// Stores the current FSize and compression fields, so ResizeFile and PackContent must have run
// before it. A nextPageNo of -1 ends the chain. FSize is the stored length, which is the packed
// one when the content is compressed.
void TDVEInternalDBFile::FillPageHeader(TDVEPage& page, bool isFirst, int32_t nextPageNo) {
  page.SetPageSignature();
  page.SetPageType(FPageTypeID);
  page.SetObjectID(FObjectID);
  page.SetNextPageNo(nextPageNo);
  if (isFirst) {
    uint8_t* data = page.PageData();
    std::memcpy(data + kInternalFileSignatureOffset, DVEInternalFileSignature, 4);
    PutU32(data + kInternalFileSizeOffset, FSize);
    data[kInternalFileCompressionAlgorithmOffset] = FCompressionAlgorithm;
    data[kInternalFileCompressionModeOffset] = FCompressionMode;
  }
}

// Pairs with GivePage, which returns a cache page or writes the private one. Nothing is read into
// the private page, so it still holds the bytes of its last use until the caller overwrites them.
TDVEPage* TDVEInternalDBFile::TakePageForWrite(int32_t pageNo, int32_t sessionID, TDVEDBStateType stateType,
                                               uint32_t state) {
  if (LCache) return LCache->GetPage(sessionID, pageNo, stateType, state, {.UpdatePage = true});
  TDVEPage& page = PrivatePage();
  page.SetPageNo(pageNo);
  page.SetStateType(stateType);
  return &page;
}

void TDVEInternalDBFile::GivePage(TDVEPage* page, bool isFirst, bool wholePage) {
  if (LCache) {
    // With a cache the page is only handed back; the two other branches write it to the file at
    // once.
    LCache->PutPage(page);
  } else if (FDirectAccess) {
    // Plain, as direct files are never encrypted as pages.
    LPageManager->DirectWritePageData(page->PageBuffer(), page->PageNo(), true,
                                      wholePage ? page->PageSize() : HeaderPartSize(isFirst), 0);
  } else {
    LPageManager->DirectWritePage(page);
  }
}

// Brings the chain to the length newSize needs and sets FSize, FTotalSize and FStartPageNo. It
// writes no links or headers: the callers do that afterwards, from the new FPages.
void TDVEInternalDBFile::ResizeFile(uint32_t newSize, int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  const int64_t dataSize = LPageManager->PageDataSize();
  const int64_t total = static_cast<int64_t>(newSize) + kHeader;
  // Rounded up to whole pages. With D data bytes per page, a content of D - kHeader bytes takes
  // one page and one byte more takes two. Even size 0 needs one page, for the file header.
  const int64_t needed = (total + dataSize - 1) / dataSize;
  const int32_t current = FPages.ItemCount();
  {
    // If adding fails part way, page numbers already appended are dropped again, so FPages keeps
    // describing the chain as it was.
    platform::TOnFailure onFailure([&] {
      if (FPages.ItemCount() > current) FPages.SetSize(current);
    });
    if (needed > current) {
      const auto missing = static_cast<uint32_t>(needed - current);
      if (LCache) {
        if (missing == 1) {
          TDVEPage* page = LCache->AddPage(sessionID, stateType, state, true);
          FPages.Insert(page->PageNo(), false);
        } else {
          LCache->AddPages(FPages, missing, !FDirectAccess, sessionID, stateType, state, true);
        }
      } else if (missing == 1) {
        FPages.Insert(LPageManager->DirectAddPage(), false);
      } else {
        LPageManager->InternalAddPages(FPages, missing, !FDirectAccess);
      }
    } else if (needed < current) {
      // Surplus pages leave from the end. As needed is at least 1, the first page stays, and with
      // it the page number by which the file is opened.
      const auto surplus = static_cast<uint32_t>(current - needed);
      if (LCache) {
        if (surplus == 1) {
          LCache->RemovePage(sessionID, FPages.Items(current - 1), stateType, state);
        } else {
          LCache->RemovePages(FPages, sessionID, stateType, state, surplus);
        }
      } else if (surplus == 1) {
        LPageManager->DirectRemovePage(FPages.Items(current - 1));
      } else {
        LPageManager->InternalRemovePages(FPages, surplus);
      }
      // The list is shortened only after the pages were removed: the calls above take the numbers
      // from it, and if one throws, this cut is not made.
      FPages.SetSize(static_cast<int32_t>(needed));
    }
  }
  FSize = newSize;
  FTotalSize = total;
  FStartPageNo = FPages.Items(0);
}

void TDVEInternalDBFile::CreateFile(uint32_t fileSize, int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  if (FDataStream) FDataStream->SetSize(0);
  FCompressionAlgorithm = acaNone;
  FCompressionMode = 0;
  ResizeFile(fileSize, sessionID, stateType, state);
  for (int32_t i = 0; i < FPages.ItemCount(); ++i) {
    TDVEPage* page = TakePageForWrite(FPages.Items(i), sessionID, stateType, state);
    // Cleared before the header is filled in, because the first page's file header lies inside
    // this data area.
    std::memset(page->PageData(), 0, static_cast<size_t>(page->PageDataSize()));
    FillPageHeader(*page, i == 0, i + 1 < FPages.ItemCount() ? FPages.Items(i + 1) : -1);
    // New pages of a direct file are written whole, so that every content
    // byte can be read before anything wrote it.
    GivePage(page, i == 0, true);
  }
  // FPages already lists the whole chain, so the file can be written or accessed directly without
  // a ReadFile.
  FFileRead = true;
}

// Only notes where the chain begins and reads nothing. FFileRead stays false, so the operations
// that need the chain refuse until ReadFile has run. Pages 0 to 2 always belong to the free-space
// maps, hence the lower bound of 3.
void TDVEInternalDBFile::OpenFile(int32_t startPageNo) {
  if (startPageNo < 3)
    throw EDVEException(10698, u"Error - cannot open internal file, type = %d, pageNo = %d",
                        {static_cast<int32_t>(FPageTypeID), startPageNo});
  FPages.SetSize(0);
  FPages.Insert(startPageNo, false);
  FStartPageNo = startPageNo;
  FSize = 0;
  FTotalSize = kHeader;
  if (FDataStream) FDataStream->SetSize(0);
  FFileRead = false;
}

// Follows the chain from the start page, rebuilding FPages, and in stream mode collects and
// unpacks the content. Every failure leaves FFileRead false, so a chain known only in part is
// never rewritten or freed.
void TDVEInternalDBFile::ReadFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  if (FStartPageNo == -1)
    throw EDVEException(11849, u"Error - internal file is not opened, type = %d", {static_cast<int32_t>(FPageTypeID)});
  FPages.SetSize(0);
  FPages.Insert(FStartPageNo, false);
  FFileRead = false;
  if (FDataStream) {
    FDataStream->SetSize(0);
    FDataStream->SetPosition(0);
  }
  const int64_t dataSize = LPageManager->PageDataSize();
  int32_t pageNo = FStartPageNo;
  int64_t stored = 0;  // content bytes taken from the pages so far
  for (int32_t index = 0; pageNo != -1; ++index) {
    // A chain that comes back to a page it passed is refused here.
    if (index > 0) FPages.Insert(pageNo, false);
    const bool isFirst = index == 0;
    TDVEPage* page = nullptr;
    if (LCache) {
      page = LCache->GetPage(sessionID, pageNo, stateType, state, {.ReadPage = true});
    } else {
      page = &PrivatePage();
      page->SetPageNo(pageNo);
      page->SetStateType(stateType);
      if (FDirectAccess) {
        // Only the header part is loaded, as the content of a direct file is fetched later by
        // range. The page signature is therefore tested here.
        LPageManager->DirectReadPageData(page->PageBuffer(), pageNo, true, HeaderPartSize(isFirst), 0);
        if (!page->HasPageSignature())
          throw EDVEException(50033, u"Error - page header is corrupted, pageNo = %d, StateType = %d",
                              {pageNo, static_cast<int>(stateType)});
      } else {
        LPageManager->DirectReadPage(page);
      }
    }
    // Runs at the end of each round and also when a check below throws, so no cache page stays
    // held. The next page number is read before that.
    platform::TScopeExit back([&] {
      if (LCache) LCache->PutPage(page);
    });
    // Every page of the chain is the file's own: a link into another
    // structure's page must not have it read, rewritten or freed as this
    // file's.
    if (page->PageType() != FPageTypeID || page->ObjectID() != FObjectID)
      throw EDVEException(kDVEPageOfAnotherObject,
                          u"Error - page %d, reached as page %d of the internal file of type %d (object %d) that "
                          u"begins at page %d, is of type %d (object %d); the file is damaged",
                          {pageNo, index, static_cast<int32_t>(FPageTypeID), FObjectID, FStartPageNo,
                           static_cast<int32_t>(page->PageType()), page->ObjectID()});
    const uint8_t* data = page->PageData();
    if (isFirst) {
      if (std::memcmp(data + kInternalFileSignatureOffset, DVEInternalFileSignature, 4) != 0)
        throw EDVEException(
            11847, u"Invalid signature = %s. Should be %s",
            {std::string(reinterpret_cast<const char*>(data), 4), std::string(DVEInternalFileSignature, 4)});
      FSize = GetU32(data + kInternalFileSizeOffset);
      FTotalSize = static_cast<int64_t>(FSize) + kHeader;
      FCompressionAlgorithm = static_cast<TDVECompressionAlgorithm>(data[kInternalFileCompressionAlgorithmOffset]);
      FCompressionMode = data[kInternalFileCompressionModeOffset];
    }
    if (FDataStream) {
      const int64_t from = isFirst ? kHeader : 0;
      const int64_t left = FSize - stored;
      // With 1000 data bytes per page and a content of 1000, the first page gives 1000 - kHeader
      // bytes, the second gives kHeader, and a further page gives 0 but is still listed in FPages.
      const int64_t share = std::max<int64_t>(0, std::min(left, dataSize - from));
      if (share > 0) {
        FDataStream->WriteBuffer(data + from, static_cast<int32_t>(share));
        stored += share;
      }
    }
    pageNo = page->NextPageNo();
  }
  if (FDataStream) {
    // A chain that ends before its content does is damaged.
    if (stored < FSize)
      throw EDVEException(11872, u"Invalid stream size = %d. Should be = %d", {stored, static_cast<int64_t>(FSize)});
    UnpackContent();
  }
  FFileRead = true;
}

// Swaps the stream's plain content for its packed form and keeps the plain block in FTempBuffer.
// Must be followed by RestorePlainContent, or the stream would go on holding packed bytes.
void TDVEInternalDBFile::PackContent() {
  if (FDirectAccess) throw EDVEException(11859, u"Error - operation is not supported");
  FCompressionAlgorithm = acaNone;
  FCompressionMode = 0;
  const int64_t size = FDataStream->Size();
  // Sizes at or below the threshold stay plain, as do those beyond INT32_MAX, since the packing
  // call takes a 32-bit length.
  if (FCompressed && size > DVEInternalFileCompressionThreshold.load(std::memory_order_relaxed) && size <= INT32_MAX) {
    TDVEMemoryBlock packed;
    int32_t packedSize = 0;
    // When zlib gives nothing, the content is stored plain.
    if (CompressAndEncryptBuffer(NoCipher(), acaZLIB, 1, packedSize, packed, static_cast<int32_t>(size),
                                 FDataStream->Buffer()) == TDVEPackResult::Packed) {
      FCompressionAlgorithm = acaZLIB;
      FCompressionMode = 1;
      FTempSize = size;
      FTempBuffer = FDataStream->SetBuffer(std::move(packed), packedSize);
      FTempSet = true;
    }
  }
  FDataStream->SetPosition(0);
}

// Puts the plain block back and frees the packed one; does nothing when PackContent left the
// content plain. The compression fields and FSize keep describing what is stored in the pages.
void TDVEInternalDBFile::RestorePlainContent() noexcept {
  if (!FTempSet) return;
  FTempSet = false;
  TDVEMemoryBlock packed = FDataStream->SetBuffer(std::move(FTempBuffer), FTempSize);
  FTempSize = 0;
  FDataStream->SetPosition(0);
}

// Turns the stored bytes gathered by ReadFile into the plain content, by the algorithm and mode
// read from the first page. Uncompressed content is only rewound.
void TDVEInternalDBFile::UnpackContent() {
  if (FDirectAccess) throw EDVEException(11860, u"Error - operation is not supported");
  if (FCompressionAlgorithm == acaNone) {
    FDataStream->SetPosition(0);
    return;
  }
  const int64_t inSize = FDataStream->Size();
  if (inSize <= 0)
    throw EDVEException(11872, u"Invalid stream size = %d. Should be = %d", {inSize, static_cast<int64_t>(FSize)});
  // The packed form records the plain length; a result of another length is
  // damage as much as one that does not unpack.
  const int64_t recorded = inSize >= 4 ? GetU32(FDataStream->Buffer()) : -1;
  // Goes in as the packed length and comes back as the plain one. An input beyond INT32_MAX
  // becomes 0 and fails below; one shorter than 4 bytes has recorded = -1, which no plain length
  // equals.
  int32_t plainSize = inSize > INT32_MAX ? 0 : static_cast<int32_t>(inSize);
  TDVEMemoryBlock buffer = FDataStream->ReleaseBuffer();
  const bool ok = plainSize > 0 &&
                  DecryptAndDecompressBuffer(NoCipher(), FCompressionAlgorithm, FCompressionMode, plainSize, buffer);
  if (!ok || plainSize <= 0 || plainSize != recorded)
    throw EDVEException(11873, u"Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        {static_cast<int32_t>(FCompressionAlgorithm), inSize, ok ? plainSize : 0});
  FDataStream->SetBuffer(std::move(buffer), plainSize);
  FDataStream->SetPosition(0);
}

// Packs the content, fits the chain to the packed size, then rewrites every page with its header
// and share. That order matters: the headers carry the size and the links that the first two steps
// settle.
void TDVEInternalDBFile::WriteFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  if (!FFileRead)
    throw EDVEException(11850, u"Error - internal file is not read, type = %d", {static_cast<int32_t>(FPageTypeID)});
  if (FDirectAccess) throw EDVEException(11851, u"Error - operation is not supported");
  PackContent();
  // Also runs when resizing or writing throws, so the caller's stream is plain again in every
  // case.
  platform::TScopeExit back([&] { RestorePlainContent(); });
  const int64_t size = FDataStream->Size();
  // FSize is 32 bits wide, so the content must fit it together with the file header.
  if (size > UINT32_MAX - kHeader) throw EDVEException(11872, u"Invalid stream size = %d. Should be = %d", {size, 0});
  ResizeFile(static_cast<uint32_t>(size), sessionID, stateType, state);
  const int64_t dataSize = LPageManager->PageDataSize();
  const uint8_t* content = FDataStream->Buffer();
  int64_t done = 0;
  for (int32_t i = 0; i < FPages.ItemCount(); ++i) {
    TDVEPage* page = TakePageForWrite(FPages.Items(i), sessionID, stateType, state);
    FillPageHeader(*page, i == 0, i + 1 < FPages.ItemCount() ? FPages.Items(i + 1) : -1);
    const int64_t from = i == 0 ? kHeader : 0;
    const int64_t share = std::max<int64_t>(0, std::min(size - done, dataSize - from));
    uint8_t* data = page->PageData();
    if (share > 0) std::memcpy(data + from, content + done, static_cast<size_t>(share));
    // Zeroes what the content does not reach. With 1000 data bytes per page and 100 bytes left for
    // the last of several pages, bytes 100 to 999 are cleared, so nothing from an earlier use is
    // stored.
    std::memset(data + from + share, 0, static_cast<size_t>(dataSize - from - share));
    done += share;
    GivePage(page, i == 0, true);
  }
}

// Keeps the file and its start page but drops the content: the chain shrinks to one page, whose
// header is rewritten with size 0, no compression and no next page.
void TDVEInternalDBFile::EmptyFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  if (!FFileRead)
    throw EDVEException(11852, u"Error - internal file is not read, type = %d", {static_cast<int32_t>(FPageTypeID)});
  ResizeFile(0, sessionID, stateType, state);
  FCompressionAlgorithm = acaNone;
  FCompressionMode = 0;
  if (FDataStream) FDataStream->SetSize(0);
  TDVEPage* page = TakePageForWrite(FStartPageNo, sessionID, stateType, state);
  FillPageHeader(*page, true, -1);
  GivePage(page, true, false);
}

// Frees the whole chain and returns the object to the unopened state; with FStartPageNo at -1,
// ReadFile raises until OpenFile or CreateFile is called.
void TDVEInternalDBFile::DeleteFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  if (!FFileRead)
    throw EDVEException(11835, u"Error - internal file is not read, type = %d", {static_cast<int32_t>(FPageTypeID)});
  FPrivatePage.reset();
  // All pages of the chain, the first included (0: all of them).
  if (LCache) {
    LCache->RemovePages(FPages, sessionID, stateType, state, 0);
  } else {
    LPageManager->InternalRemovePages(FPages, 0);
  }
  FPages.SetSize(0);
  FStartPageNo = -1;
  FSize = 0;
  FTotalSize = kHeader;
  FFileRead = false;
  if (FDataStream) FDataStream->SetSize(0);
}

// ------------------------------------------------------------ direct transfers

void TDVEInternalDBFile::CheckRange(int64_t position, int64_t count, int32_t firstCode, int32_t lastCode,
                                    int32_t sizeCode, const char16_t* message) {
  const int64_t dataSize = LPageManager->PageDataSize();
  const int64_t pageCount = FPages.ItemCount();
  // Page indexes within the chain, not page numbers. For count 0 the last page equals the first,
  // so an empty range only needs its position to lie in a page of the chain and not beyond FSize.
  const int64_t first = (position + kHeader) / dataSize;
  // The last page holds the range's last byte.
  const int64_t last = count > 0 ? (position + count - 1 + kHeader) / dataSize : first;
  const FormatArg args[] = {position, count, static_cast<int32_t>(pageCount), FSize};
  if (position < 0 || first >= pageCount) throw EDVEException(firstCode, message, args);
  if (last >= pageCount) throw EDVEException(lastCode, message, args);
  // The last page usually has room behind the content; a range reaching into it passes the page
  // tests and is refused here.
  if (count < 0 || position + count > FSize) throw EDVEException(sizeCode, message, args);
}

// Cuts a content range at page borders, since neighbours in the chain need not be neighbours in
// the file. Each piece gets its file position, its offset in the caller's buffer and its length.
template <class Piece>
void TDVEInternalDBFile::ForEachPiece(int64_t position, int64_t count, Piece&& piece) {
  const int64_t dataSize = LPageManager->PageDataSize();
  int64_t done = 0;
  while (done < count) {
    const int64_t at = position + done + kHeader;
    const int32_t pageNo = FPages.Items(static_cast<int32_t>(at / dataSize));
    const int64_t offset = at % dataSize;
    // With 1000 data bytes per page, at = 1990 and 30 bytes to go, the first piece is 10 bytes at
    // offset 990 of page index 1, the second 20 bytes at offset 0 of index 2.
    const int64_t length = std::min(count - done, dataSize - offset);
    piece(LPageManager->GetPageOffset(pageNo) + kPageHeaderSize + offset, done, length);
    done += length;
  }
}

void TDVEInternalDBFile::DirectReadBuffer(void* buffer, uint32_t count, uint32_t position, bool doNotEncrypt) {
  if (!FFileRead)
    throw EDVEException(11853, u"Error - internal file is not read, type = %d", {static_cast<int32_t>(FPageTypeID)});
  const char16_t* message = u"Cannot read from file. Position = %d, Count = %d, PageCount = %d, FSize = %d";
  CheckRange(position, count, 10647, 10648, 10649, message);
  auto* out = static_cast<uint8_t*>(buffer);
  ForEachPiece(position, count, [&](int64_t filePos, int64_t done, int64_t length) {
    LPageManager->DirectReadFileBuffer(out + done, 10650, filePos, static_cast<int32_t>(length));
  });
  // Decrypted as one unit after the pieces are joined, just as DirectWriteBuffer encrypts the
  // range before cutting it up.
  if (!doNotEncrypt && LPageManager->IsEncrypted() && count > 0) {
    DVEDecryptBuffer(LPageManager->CryptoInfo(), buffer, static_cast<int32_t>(count));
    DVECountDecrypted(count, false);
  }
}

// Overwrites bytes inside the present content and never grows the file, as CheckRange refuses a
// range that ends beyond FSize.
void TDVEInternalDBFile::DirectWriteBuffer(const void* buffer, uint32_t count, uint32_t position, bool doNotEncrypt) {
  if (!FFileRead)
    throw EDVEException(11854, u"Error - internal file is not read, type = %d", {static_cast<int32_t>(FPageTypeID)});
  const char16_t* message = u"Cannot read from file. Position = %d, Count = %d, PageCount = %d, FSize = %d";
  CheckRange(position, count, 10651, 10652, 10653, message);
  const auto* in = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> copy;
  if (!doNotEncrypt && LPageManager->IsEncrypted() && count > 0) {
    // Encryption works in place, so it is done on a copy and the caller's buffer stays as it was.
    copy.assign(in, in + count);
    DVEEncryptBuffer(LPageManager->CryptoInfo(), copy.data(), static_cast<int32_t>(count));
    in = copy.data();
  }
  ForEachPiece(position, count, [&](int64_t filePos, int64_t done, int64_t length) {
    LPageManager->DirectWriteFileBuffer(in + done, 10654, filePos, static_cast<int32_t>(length));
  });
}

// ------------------------------------------------------------------- locks

bool TDVEInternalDBFile::LockFile(bool exclusive) {
  while (!LPageManager->LockPageByte(FStartPageNo, 0, exclusive)) platform::Sleep(1);
  // Reached only once the lock is held, as the loop above retries every millisecond without a
  // limit. Byte 0 of the start page stands for the whole file.
  FExclusiveLock = exclusive;
  return true;
}

// Releases the same byte 0 that LockFile takes, so exclusive must be given as it was there.
bool TDVEInternalDBFile::UnlockFile(bool exclusive) {
  const bool result = LPageManager->UnlockPageByte(FStartPageNo, 0, exclusive);
  if (exclusive) FExclusiveLock = false;
  return result;
}

namespace {
constexpr char16_t kByteMessage[] =
    u"Cannot access byte in the file. Position = %d, Count = %d, PageCount = %d, FSize = %d";
}

// Maps a content byte to its page and the offset inside that page. The offset is at least
// kPageHeaderSize, so a byte lock never meets byte 0, which LockFile uses.
TDVEInternalDBFile::TBytePlace TDVEInternalDBFile::PlaceOfByte(uint32_t byteNo, int32_t code, bool withinSize) const {
  const int64_t dataSize = LPageManager->PageDataSize();
  const int64_t index = (static_cast<int64_t>(byteNo) + kHeader) / dataSize;
  if (index >= FPages.ItemCount() || (withinSize && byteNo >= FSize))
    throw EDVEException(code, kByteMessage, {byteNo, 1, FPages.ItemCount(), FSize});
  return {FPages.Items(static_cast<int32_t>(index)),
          static_cast<uint16_t>(kPageHeaderSize + (byteNo + kHeader) % dataSize)};
}

bool TDVEInternalDBFile::LockByte(uint32_t byteNo) {
  const TBytePlace at = PlaceOfByte(byteNo, 10655, true);
  return LPageManager->LockPageByte(at.pageNo, at.offset, true);
}

bool TDVEInternalDBFile::UnlockByte(uint32_t byteNo) {
  // Unlike LockByte, this accepts a byte beyond FSize while its page is still in the chain, so a
  // lock taken before the content became shorter can be released.
  const TBytePlace at = PlaceOfByte(byteNo, 10656, false);
  return LPageManager->UnlockPageByte(at.pageNo, at.offset, true);
}

bool TDVEInternalDBFile::IsByteLocked(uint32_t byteNo) {
  const TBytePlace at = PlaceOfByte(byteNo, 10657, false);
  return LPageManager->IsPageByteLocked(at.pageNo, at.offset);
}

// Answers true as soon as one piece of the range is locked. The range may span pages, so each
// piece is asked about at its own file position; an empty range is refused.
bool TDVEInternalDBFile::IsRegionLocked(int64_t position, int32_t count) {
  if (count <= 0) throw EDVEException(10729, u"Invalid item count - ItemCount = %d", {count});
  CheckRange(position, count, 10658, 10659, 10660,
             u"Cannot read from file. Position = %d, Count = %d, PageCount = %d, FSize = %d");
  bool locked = false;
  ForEachPiece(position, count, [&](int64_t filePos, int64_t, int64_t length) {
    // Once a locked piece is found the remaining pieces are passed over without asking.
    if (!locked) locked = LPageManager->IsFileRegionLocked(static_cast<int32_t>(length), filePos);
  });
  return locked;
}

}  // namespace dve
