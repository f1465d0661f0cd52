/*
 * Turns page numbers into checked reads and writes on a container's host file, and keeps the
 * container header. The constructor creates or opens the file, writes or loads the header, then
 * checks the password and fills FKey, the key page calls use when given no password. ReadPage and
 * WritePage both start in BeginPageIO and then mirror each other: a write enciphers, computes the
 * checksum and stores, while a read loads, checks the checksum and deciphers. Failed page I/O
 * returns false with a code in FLastError, but misuse by the caller raises. AppendPages raises the
 * page count in FHeader, which bounds the page numbers accepted.
 */
#include "container/CFSPageFile.h"

#include <cstring>
#include <limits>
#include <new>

#include "container/CFSDisk.h"
#include "container/CFSLayout.h"
#include "container/CFSUtil.h"
#include "platform/os/Threads.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {

namespace L = layout;

namespace {

// Relaxed order is enough for this atomic: it is a lone number, and no other data is published
// through it. The constructor tests its page size argument against it, while HeaderIsSound applies
// a separate lower bound to the size stored in a file.
std::atomic<int32_t> gMinPageSize{544};

}  // namespace

int32_t MinPageSize() {
  return gMinPageSize.load(std::memory_order_relaxed);
}
void SetMinPageSize(int32_t value) {
  gMinPageSize.store(value, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- headers

void TContainerFileHeader::Encode(uint8_t* out) const {
  // Clearing first gives the bytes between the fields a fixed value, so the checksum SaveSFHeader
  // takes over the encoded header does not depend on what the buffer held. The caller must supply
  // kContainerHeaderSize bytes.
  std::memset(out, 0, L::kContainerHeaderSize);
  std::memcpy(out, L::kContainerSignature, 8);
  platform::PutU32(out + L::kHdrCRC, CRC);
  platform::PutF32(out + L::kHdrVersion, Version);
  platform::PutI32(out + L::kHdrPageSize, PageSize);
  platform::PutI32(out + L::kHdrExtentPageCount, ExtentPageCount);
  platform::PutI32(out + L::kHdrHDRPageCount, HDRPageCount);
  platform::PutI32(out + L::kHdrGAMPageCount, GAMPageCount);
  platform::PutI32(out + L::kHdrPFSPageCount, PFSPageCount);
  platform::PutI32(out + L::kHdrDIRPageCount, DIRPageCount);
  platform::PutI32(out + L::kHdrDIRFirstPageNo, DIRFirstPageNo);
  platform::PutI32(out + L::kHdrDIRElementsCount, DIRElementsCount);
  platform::PutI32(out + L::kHdrTOTALPageCount, TOTALPageCount);
  std::memcpy(out + L::kHdrPasswordHeader, PasswordHeader.data(), PasswordHeader.size());
  out[L::kHdrEncMethod] = EncMethod;
  out[L::kHdrCompressionLevel] = CompressionLevel;
}

// A wrong signature returns false before any field changes. The values are taken as they stand:
// InternalLoadHeader compares the checksum and HeaderIsSound judges the ranges.
bool TContainerFileHeader::Decode(const uint8_t* in) {
  if (std::memcmp(in, L::kContainerSignature, 8) != 0) return false;
  CRC = platform::GetU32(in + L::kHdrCRC);
  Version = platform::GetF32(in + L::kHdrVersion);
  PageSize = platform::GetI32(in + L::kHdrPageSize);
  ExtentPageCount = platform::GetI32(in + L::kHdrExtentPageCount);
  HDRPageCount = platform::GetI32(in + L::kHdrHDRPageCount);
  GAMPageCount = platform::GetI32(in + L::kHdrGAMPageCount);
  PFSPageCount = platform::GetI32(in + L::kHdrPFSPageCount);
  DIRPageCount = platform::GetI32(in + L::kHdrDIRPageCount);
  DIRFirstPageNo = platform::GetI32(in + L::kHdrDIRFirstPageNo);
  DIRElementsCount = platform::GetI32(in + L::kHdrDIRElementsCount);
  TOTALPageCount = platform::GetI32(in + L::kHdrTOTALPageCount);
  std::memcpy(PasswordHeader.data(), in + L::kHdrPasswordHeader, PasswordHeader.size());
  EncMethod = in[L::kHdrEncMethod];
  CompressionLevel = in[L::kHdrCompressionLevel];
  return true;
}

void TPageHeader::Encode(uint8_t* out) const {
  platform::PutI32(out + L::kPgNextPageNo, NextPageNo);
  platform::PutU32(out + L::kPgCRC, CRC);
  out[L::kPgPageType] = PageType;
  out[L::kPgEncType] = EncType;
  out[L::kPgCrcType] = CrcType;
  // The reserved bytes are carried through both ways, so a page that is read and written back with
  // the same header keeps them.
  out[11] = reserved1;
  std::memcpy(out + 12, reserved2, sizeof reserved2);
}

void TPageHeader::Decode(const uint8_t* in) {
  NextPageNo = platform::GetI32(in + L::kPgNextPageNo);
  CRC = platform::GetU32(in + L::kPgCRC);
  PageType = in[L::kPgPageType];
  EncType = in[L::kPgEncType];
  CrcType = in[L::kPgCrcType];
  reserved1 = in[11];
  std::memcpy(reserved2, in + 12, sizeof reserved2);
}

// ---------------------------------------------------------------- geometry

TAllocationGeometry TAllocationGeometry::Make(int64_t pageDataSize, int64_t extentPageCount) {
  // Worked example: 4080 data bytes and extents of 8 pages give 32640 bits, so a PFS page covers
  // 4080 extents and PFSStep is 32640 pages. A GAM page then has 32640 extents and GAMStep is
  // 261120 pages.
  TAllocationGeometry g;
  if (pageDataSize < 1 || extentPageCount < 1) return g;
  const int64_t bits = 8 * pageDataSize;
  // The bits left over after whole extents are cut off, then the rest is rounded down to bytes.
  // With 100 data bytes and extents of 3 pages, 800 bits become 798, which is 99 bytes, and 792
  // bits hold 264 extents.
  g.PFSPageSize = (bits - bits % extentPageCount) / 8;
  g.PFSExtentsPerPage = 8 * g.PFSPageSize / extentPageCount;
  // An extent count that is neither small nor a multiple of 8 leaves no
  // whole extent in a PFS page: every count below would divide by zero.
  if (g.PFSExtentsPerPage < 1) return g;
  // The remainder is taken by PFSExtentsPerPage, so that count must be at least 1 here. With 100
  // bytes and extents of 799 pages it would be 792 / 799 = 0, which the return above catches.
  g.GAMPageSize = (bits - bits % g.PFSExtentsPerPage) / 8;
  g.GAMExtentsPerPage = 8 * g.GAMPageSize;
  g.PFSStep = g.PFSExtentsPerPage * extentPageCount;
  g.GAMStep = g.GAMExtentsPerPage * extentPageCount;
  return g;
}

// PFSStep must fit in 32 bits because page numbers are int32_t. A geometry that Make gave up on
// for want of a whole extent has PFSExtentsPerPage 0 and fails here.
bool TAllocationGeometry::Sound() const {
  return PFSPageSize >= 1 && PFSExtentsPerPage >= 1 && GAMPageSize >= 1 && GAMExtentsPerPage >= 1 &&
         PFSStep <= std::numeric_limits<int32_t>::max();
}

// ---------------------------------------------------------------- manager

TPageFileManager::TPageFileManager(const std::string& fileName, uint16_t mode, const std::string& password,
                                   const std::string& question, const std::string& answer, bool isInMemory,
                                   int32_t pageSize, int32_t extentPageCount, int64_t partFileSize) {
  // These limits apply to the arguments even when an existing file is opened, although the page
  // size then comes from the loaded header.
  if (pageSize < MinPageSize())
    CFSRaise("TPageFileManager.Create - page size should be >= " + std::to_string(MinPageSize()) + "bytes .");
  if (pageSize > kMaxPageSize)
    CFSRaise("TPageFileManager.Create - page size should be <= " + std::to_string(kMaxPageSize) + "bytes .");
  if (extentPageCount <= 0) CFSRaise("TPageFileManager.Create - extent page count should be >= 1 Page.");
  FFileName = fileName;
  FInMemory = isInMemory;
  FPassword = password;
  FReadOnly = (mode & 3) == 0;
  FExclusive = (mode & kModeExclusive) == kModeExclusive;
  // Creation is matched on the whole mode value and overrides both flags taken from its bits.
  // FReadOnly has to be false here, or SaveSFHeader would return without writing the new header.
  if (mode == kModeCreate) {
    FReadOnly = false;
    FExclusive = true;
    FHeader = TContainerFileHeader{};
    FHeader.Version = L::kNewContainerVersion;
    FHeader.PageSize = pageSize;
    FHeader.ExtentPageCount = extentPageCount;
    FHeader.HDRPageCount = 1;
    // Page 0 is the header page and counts toward the total, so the first page appended is number
    // 1.
    FHeader.TOTALPageCount = 1;
    FHeader.EncMethod = 0;
    // The password block is made first: a refused password leaves no file.
    if (!password.empty()) {
      FHeader.EncMethod = L::kEncRijndael;
      CFSMakePasswordHeader(FHeader.PasswordHeader, password, question, answer);
    }
    FCfsFile = std::make_unique<TCFSHugeFile>(fileName, FileMode(), partFileSize);
    if (!FCfsFile->Open(true, false)) CFSRaise("File '" + fileName + "' can not be created");
    SaveSFHeader();
  } else {
    if (!DiskFileExists(fileName)) CFSRaise("File '" + fileName + "' not found");
    FCfsFile = std::make_unique<TCFSHugeFile>(fileName, FileMode(), -1);
    if (!FCfsFile->Open(false, true)) {
      FCfsFile.reset();
      CFSRaise("File " + ExtractFileName(fileName) + " has corrupted header.");
    }
    LoadSFHeader();
  }
  // This runs for new and opened containers alike, after the header is in place, because the
  // password block in it is what FKey is obtained from.
  if (FHeader.EncMethod != 0) CFSCheckPassword(FHeader.PasswordHeader, FPassword, FKey);
}

TPageFileManager::~TPageFileManager() = default;

bool TPageFileManager::InternalLoadHeader(int64_t fileOffset) {
  uint8_t h[L::kContainerHeaderSize];
  try {
    if (fileOffset > FCfsFile->Size()) return false;
    FCfsFile->SetPosition(fileOffset);
    if (FCfsFile->Read(h, L::kContainerHeaderSize) != L::kContainerHeaderSize) return false;
  } catch (const platform::Exception&) {
    return false;
  }
  // Decoding goes into a local header, so a bad signature or checksum leaves FHeader as it was.
  TContainerFileHeader header;
  if (!header.Decode(h)) return false;
  if (CalcCRC(h + L::kHdrCRCStart, L::kContainerHeaderSize - L::kHdrCRCStart, kCrcTypeWordXor) != header.CRC)
    return false;
  FHeader = header;
  return true;
}

bool TPageFileManager::HeaderIsSound() const {
  const TContainerFileHeader& h = FHeader;
  // A page must hold its own header and at least one directory entry. That also keeps d positive
  // and the entries per page, used below, at 1 or more.
  if (h.PageSize < L::kPageHeaderSize + L::kDirEntrySize || h.PageSize > kMaxPageSize) return false;
  const int64_t d = h.PageSize - L::kPageHeaderSize;
  if (h.ExtentPageCount < 1 || h.ExtentPageCount > 8 * d) return false;
  // An extent count within range can still leave no whole extent in a PFS page, so the derived
  // geometry is tested as well.
  if (!TAllocationGeometry::Make(d, h.ExtentPageCount).Sound()) return false;
  if (h.HDRPageCount != 1 || h.TOTALPageCount < 1) return false;
  if (h.GAMPageCount < 0 || h.PFSPageCount < 0 || h.DIRPageCount < 0 || h.DIRElementsCount < 0) return false;
  if (h.DIRPageCount >= h.TOTALPageCount) return false;
  // The product is taken in 64 bits, as two int32_t counts could overflow. With 3 directory pages
  // of 10 entries each, at most 30 elements are accepted.
  if (static_cast<int64_t>(h.DIRElementsCount) > static_cast<int64_t>(h.DIRPageCount) * (d / L::kDirEntrySize))
    return false;
  if (h.DIRPageCount > 0 && (h.DIRFirstPageNo < 1 || h.DIRFirstPageNo >= h.TOTALPageCount)) return false;
  return h.EncMethod <= L::kEncRijndael;
}

void TPageFileManager::LoadSFHeader() {
  if (!InternalLoadHeader(0) || !HeaderIsSound())
    CFSRaise("TContainerFileSystem.LoadHeader - Invalid CFS file, header is corrupted.");
}

void TPageFileManager::SaveSFHeader() {
  if (FReadOnly) return;
  uint8_t h[L::kContainerHeaderSize];
  // The checksum is computed over the encoded bytes and then patched in. InternalLoadHeader checks
  // the same range with the stored CRC already in place, so that range must leave the CRC field
  // out.
  FHeader.CRC = 0;
  FHeader.Encode(h);
  FHeader.CRC = CalcCRC(h + L::kHdrCRCStart, L::kContainerHeaderSize - L::kHdrCRCStart, kCrcTypeWordXor);
  platform::PutU32(h + L::kHdrCRC, FHeader.CRC);
  FCfsFile->SetPosition(0);
  FCfsFile->WriteBuffer(h, L::kContainerHeaderSize);
}

// Clears the last error, checks the page number and replaces a negative size, through the
// reference, with the full data size. A bad page number is reported by code, while an oversized
// request raises.
bool TPageFileManager::BeginPageIO(int32_t pageNo, int32_t& size, const char* operation) {
  FLastError = 0;
  // Page 0 is the container header; pages past the end do not exist.
  if (pageNo < 1 || pageNo >= FHeader.TOTALPageCount) {
    FLastError = kErrPageNumber;
    return false;
  }
  if (size < 0) size = PageDataSize();
  if (size > PageDataSize())
    CFSRaise(std::string("TPageFileManager.") + operation + " - size is larger than the page.");
  return true;
}

bool TPageFileManager::ReadPage(TFFPage& buffer, int32_t pageNo, int32_t size, const std::string& password,
                                bool ignoreEncrypted) {
  if (!BeginPageIO(pageNo, size, "ReadPage")) return false;
  const std::string& key = password.empty() ? FKey : password;
  if (size > 0 && !buffer.pData) CFSRaise("TPageFileManager.ReadPage - pData is nil.");
  uint8_t h[L::kPageHeaderSize];
  try {
    const int64_t offset = GetPageOffset(pageNo);
    // An offset exactly at the end passes this test, and the short header read below then reports
    // the same error.
    if (offset > FCfsFile->Size()) {
      FLastError = kErrPageHeaderRead;
      return false;
    }
    FCfsFile->SetPosition(offset);
    if (FCfsFile->Read(h, L::kPageHeaderSize) != L::kPageHeaderSize) {
      FLastError = kErrPageHeaderRead;
      return false;
    }
    buffer.PageHeader.Decode(h);
    // A header byte out of its range is damage, not a type to skip.
    if (buffer.PageHeader.CrcType > kCrcTypeCRC16) {
      FLastError = kErrPageChecksum;
      return false;
    }
    if (buffer.PageHeader.EncType > L::kEncRijndael) {
      FLastError = kErrPageDecipher;
      return false;
    }
    // A size of 0 asks for the header alone: no data buffer is needed and no checksum is compared.
    if (size == 0) return true;
    if (FCfsFile->Read(buffer.pData, size) != size) {
      FLastError = kErrPageDataRead;
      return false;
    }
  } catch (const platform::Exception&) {
    FLastError = kErrPageDataRead;
    return false;
  }
  // The checksum covers the stored, possibly enciphered bytes, so it is compared before
  // deciphering and holds even when ignoreEncrypted leaves the data enciphered. It spans size
  // bytes, so a read must ask for the same size that was written.
  if (!CheckCRC(buffer.pData, static_cast<uint32_t>(size), buffer.PageHeader.CrcType, buffer.PageHeader.CRC)) {
    FLastError = kErrPageChecksum;
    return false;
  }
  if (!ignoreEncrypted && !DecodeBuffer(buffer.pData, size, buffer.PageHeader.EncType, key)) {
    FLastError = kErrPageDecipher;
    return false;
  }
  return true;
}

bool TPageFileManager::WritePage(TFFPage& buffer, int32_t pageNo, int32_t size, const std::string& password) {
  if (!BeginPageIO(pageNo, size, "WritePage")) return false;
  if (FCfsFile->ChainDamaged()) {
    FLastError = kErrPartChain;
    return false;
  }
  const std::string& key = password.empty() ? FKey : password;
  if (buffer.pData && size > 0) {
    // Enciphering happens in the caller's buffer, so after this call an encrypted page no longer
    // holds plain data there. The checksum comes next because ReadPage compares it with the bytes
    // as stored.
    if (!EncodeBuffer(buffer.pData, size, buffer.PageHeader.EncType, key)) {
      FLastError = kErrPageEncipher;
      return false;
    }
    buffer.PageHeader.CRC = CalcCRC(buffer.pData, static_cast<uint32_t>(size), buffer.PageHeader.CrcType);
  }
  uint8_t h[L::kPageHeaderSize];
  buffer.PageHeader.Encode(h);
  try {
    FCfsFile->SetPosition(GetPageOffset(pageNo));
    if (FCfsFile->Write(h, L::kPageHeaderSize) != L::kPageHeaderSize) {
      FLastError = kErrPageHeaderWrite;
      return false;
    }
    if (buffer.pData && size > 0 && FCfsFile->Write(buffer.pData, size) != size) {
      FLastError = kErrPageDataWrite;
      return false;
    }
  } catch (const platform::Exception&) {
    FLastError = kErrPageDataWrite;
    return false;
  } catch (const std::bad_alloc&) {
    FLastError = kErrPageDataWrite;
    return false;
  }
  return true;
}

bool TPageFileManager::EncodeBuffer(uint8_t* buffer, int32_t size, uint8_t encType, const std::string& key) {
  if (encType == L::kEncNone) return true;
  // An unknown type raises here because the caller chose it; DecodeBuffer returns false instead,
  // since there the type comes from the file.
  if (encType != L::kEncRijndael) CFSRaise("TPageFileManager.EncodeBuffer - Unknown encryption type");
  return CFSCodePageBuffer(buffer, size, key, true);
}

bool TPageFileManager::DecodeBuffer(uint8_t* buffer, int32_t size, uint8_t encType, const std::string& key) {
  if (encType == L::kEncNone) return true;
  if (encType != L::kEncRijndael) return false;
  return CFSCodePageBuffer(buffer, size, key, false);
}

void TPageFileManager::AllocPageBuffer(TFFPage& page) const {
  page.PageHeader = TPageHeader{};
  page.Buffer.assign(static_cast<size_t>(PageDataSize()), 0);
  page.pData = page.Buffer.data();
}

void TPageFileManager::FreePageBuffer(TFFPage& page) const {
  page.Buffer.clear();
  page.Buffer.shrink_to_fit();
  // With pData null, ReadPage raises for any size above 0, and WritePage stores only the page
  // header.
  page.pData = nullptr;
}

bool TPageFileManager::AppendPages(int32_t qty) {
  const int64_t total = static_cast<int64_t>(FHeader.TOTALPageCount) + qty;
  if (qty <= 0 || total > std::numeric_limits<int32_t>::max()) return false;
  const int64_t newSize = total * FHeader.PageSize;
  try {
    // The file grows before the count does, so a failed resize leaves the header describing the
    // old pages. Appending 8 pages of 4096 bytes to a total of 1 asks for 9 * 4096 = 36864 bytes.
    FCfsFile->SetSize(newSize);
    if (FCfsFile->Size() != newSize) return false;
  } catch (const std::exception&) {
    return false;
  }
  FHeader.TOTALPageCount = static_cast<int32_t>(total);
  SaveSFHeader();
  return true;
}

bool TPageFileManager::RenameFile(const std::string& newName) {
  if (!FCfsFile->RenameFile(newName)) return false;
  FFileName = FCfsFile->FileName();
  return true;
}

bool TPageFileManager::DeleteFile() {
  return FCfsFile->DeleteFile();
}

void TPageFileManager::FlushFileBuffers() {
  FCfsFile->FlushBuffers();
}

void TPageFileManager::SetInMemory(bool value) {
  FCfsFile->SetInMemory(value);
  FInMemory = value;
}

void TPageFileManager::LoadFromStream(platform::TStream& stream) {
  if (!FCfsFile) CFSRaise("TPageFileManager.LoadFromStream - CFSFile = nil");
  FCfsFile->LoadFromStream(stream);
  LoadSFHeader();
  // The new contents bring their own password block, so FKey is derived again from the password
  // given at construction.
  if (FHeader.EncMethod != 0) CFSCheckPassword(FHeader.PasswordHeader, FPassword, FKey);
}

void TPageFileManager::SaveToStream(platform::TStream& stream) {
  FCfsFile->SaveToStream(stream);
}

int64_t TPageFileManager::DiskFree() const {
  if (FInMemory) return platform::AvailablePhysicalMemory();
  // A name without a slash lies in the current directory, so "." is queried in its place.
  return DiskFreeSpace(FFileName.find('/') == std::string::npos ? std::string(".") : FFileName);
}

void TPageFileManager::CloseHostFile() {
  FCfsFile->Close();
}

bool TPageFileManager::ReopenHostFile() {
  // A file that is already open counts as success. FHeader and FKey are kept from before the close
  // and are not loaded again.
  return FCfsFile->IsFileOpen() || FCfsFile->Open(false, true);
}

}  // namespace cfs
