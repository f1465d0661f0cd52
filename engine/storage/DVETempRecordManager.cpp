/*
 * Keeps fixed-size rows that are appended and read back by number. They go first into memory
 * blocks of FAllocRecordsBy rows, then, once no block can be added, into one record file. A row's
 * number is its place of insertion and also makes up its record id; numbers below
 * FCachedRecordCount lie in memory, the rest in the file. An optional read order, set once the
 * rows are in, maps places to row numbers, and navigation steps through places while ids keep
 * naming rows. Saving writes the rows in read order, and loading fills memory and file by the same
 * scheme.
 */
#include "engine/storage/DVETempRecordManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETempStreams.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "platform/os/Files.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace streamitems;

namespace {

// Codes of the record file's bytes inside the image.
constexpr int32_t kWriteRecordFileCode = 11212;
constexpr int32_t kReadRecordFileCode = 11223;

}  // namespace

TDVETemporaryRecordManager::TDVETemporaryRecordManager(int32_t recordBufferSize, int32_t recordsPerPage,
                                                       int32_t allocRecordsBy, TDVEMemoryManager* memory)
    : LMemory(memory ? memory : &DVEMemoryManager()),
      FRecordsPerPage(recordsPerPage <= 0 ? 1 : recordsPerPage),
      FPageSize(0),
      FAllocRecordsBy(allocRecordsBy <= 0 ? 1 : allocRecordsBy) {
  // The row size must be positive, while the two counts are raised to 1 instead of refused:
  // MemoryRow divides by FAllocRecordsBy.
  if (recordBufferSize <= 0) throw EDVEException(10124, u"Invalid record size = %d", {recordBufferSize});
  FRecordBufferSize = recordBufferSize;
  // Multiplied in 64 bits and then capped: 10 rows of 300,000,000 bytes make 3,000,000,000, which
  // an int32_t cannot hold.
  const int64_t pageSize = static_cast<int64_t>(FRecordsPerPage) * recordBufferSize;
  FPageSize = pageSize > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                             : static_cast<int32_t>(pageSize);
}

TDVETemporaryRecordManager::~TDVETemporaryRecordManager() {
  DVECleanUpInDestructor([&] { Empty(0); });
}

// PageNo carries the low 32 bits and PageItemNo the 16 above. Row 4294967301 (2^32 + 5) is PageNo
// 5, PageItemNo 1. The cast to uint32_t matters from row 2^31 on, where PageNo is negative and
// sign extension would overwrite the upper bits.
int64_t TDVETemporaryRecordManager::RecordNoOf(const TDVERecordID& recordID) {
  return static_cast<int64_t>(static_cast<uint32_t>(recordID.PageNo)) | static_cast<int64_t>(recordID.PageItemNo) << 32;
}

// The inverse of RecordNoOf, exact for numbers below 2^48; AddRecord and LoadFromStream refuse
// counts beyond that.
TDVERecordID TDVETemporaryRecordManager::RecordIDOf(int64_t recordNo) {
  TDVERecordID id;
  id.PageNo = static_cast<int32_t>(static_cast<uint32_t>(recordNo & 0xFFFFFFFF));
  id.PageItemNo = static_cast<uint16_t>((recordNo >> 32) & 0xFFFF);
  return id;
}

// Tells the kind of file from the stream's type, so the answer is also false while no record file
// is open.
bool TDVETemporaryRecordManager::RecordFileEncrypted() const {
  return dynamic_cast<const TDVETempFileStream*>(FTempPageFile.get()) != nullptr;
}

void TDVETemporaryRecordManager::CloseRecordFile() noexcept {
  // The stream goes first, since some platforms refuse to delete an open file. The name is deleted
  // here only when OpenRecordFile created the file itself; otherwise it belongs to the stream.
  FTempPageFile.reset();
  if (FTempPageFileOwnsName && !FTempPageFileName.empty()) {
    DVEBestEffort(FSuspect, [&] {
      if (!platform::DeleteFile(DVEWideFileNameToSystem(FTempPageFileName)))
        throw platform::EInOutError(u"Cannot delete the record file " + FTempPageFileName);
    });
  }
  FTempPageFileName.clear();
  FTempPageFileOwnsName = false;
}

void TDVETemporaryRecordManager::Empty(int32_t /*sessionID*/) {
  // Dropping the read order also lets AddRecord take rows again, as it asserts that none is set.
  FReadOrder.clear();
  FReadPositions.clear();
  FLastReadRow = FLastReadPosition = -1;
  FRecordCount = 0;
  FCachedRecordCount = 0;
  FAllocatedRecordCount = 0;
  FTempPageRecordCount = 0;
  // While encryption is in use, the rows are overwritten before their memory goes back to the
  // manager.
  const bool wipe = DVEIsEncryptionInUse();
  for (TDVEMemoryBlock& block : FBufferList) {
    try {
      if (wipe && block) std::memset(block.data(), 0, static_cast<size_t>(block.size()));
      block.Free();
    } catch (...) {
      // A damaged block must not keep the others from being released.
    }
  }
  FBufferList.clear();
  CloseRecordFile();
}

bool TDVETemporaryRecordManager::TryAddBuffer() {
  try {
    TDVEMemoryBlock block(*LMemory, static_cast<int64_t>(FAllocRecordsBy) * FRecordBufferSize);
    FBufferList.push_back(std::move(block));
    // Counted after the block is in the list, so FAllocatedRecordCount covers just the places
    // MemoryRow can reach.
    FAllocatedRecordCount += FAllocRecordsBy;
    return true;
  } catch (...) {
    // The manager's limit: the rows go on in the record file.
    return false;
  }
}

void TDVETemporaryRecordManager::OpenRecordFile() {
  if (FTempPageFile) return;
  if (DVEIsEncryptionInUse()) {
    // Rows of an encrypted database must not reach the disk in the clear.
    auto file = std::make_unique<TDVETempFileStream>();
    FTempPageFileName = file->FileName();
    FTempPageFileOwnsName = false;
    FTempPageFile = std::move(file);
    return;
  }
  std::u16string name;
  const int handle = DVECreateTemporaryFile(name);
  FTempPageFileName = name;
  FTempPageFileOwnsName = true;
  // Name and ownership are set before this guard, because CloseRecordFile needs both to delete the
  // new file if the stream cannot be made.
  platform::TOnFailure onFailure([&] { CloseRecordFile(); });
  FTempPageFile = std::make_unique<TDVEFileStream>(handle, name);
}

// With 1000 rows to a block and 40-byte rows, row 2345 is in block 2 at place 345, byte 13,800.
// Nothing is checked here: the caller must pass a number below FAllocatedRecordCount.
uint8_t* TDVETemporaryRecordManager::MemoryRow(int64_t recordNo) const {
  const auto buffer = static_cast<size_t>(recordNo / FAllocRecordsBy);
  const int64_t place = recordNo % FAllocRecordsBy;
  return FBufferList[buffer].data() + place * FRecordBufferSize;
}

bool TDVETemporaryRecordManager::AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t /*sessionID*/) {
  // A read order lists exactly the rows present when it was set, so a later row would have no
  // place in it.
  DVE_ASSERT(FReadOrder.empty());
  if (!recordBuffer || FRecordCount >= (int64_t{1} << 48) - 1) return false;
  try {
    bool toMemory = false;
    // Once one row is in the file, all later ones follow it there, even if memory is free again.
    // ReadRecord relies on this: with 2000 rows in memory, row 2003 must be place 3 of the file.
    if (FTempPageRecordCount == 0) {
      toMemory = FCachedRecordCount < FAllocatedRecordCount || TryAddBuffer();
      // A row count beyond 32 bits cannot be counted in memory.
      if (toMemory && FCachedRecordCount == std::numeric_limits<int32_t>::max()) toMemory = false;
    }
    if (toMemory) {
      std::memcpy(MemoryRow(FRecordCount), recordBuffer, static_cast<size_t>(FRecordBufferSize));
      ++FCachedRecordCount;
    } else {
      if (FTempPageRecordCount == std::numeric_limits<int32_t>::max()) return false;
      OpenRecordFile();
      const int64_t position = static_cast<int64_t>(FTempPageRecordCount) * FRecordBufferSize;
      // ReadRecord and SaveToStream move the position of this same stream, so each append seeks to
      // its own place.
      if (FTempPageFile->Seek(position, platform::soBeginning) != position) return false;
      if (FTempPageFile->Write(recordBuffer, FRecordBufferSize) != FRecordBufferSize) return false;
      // Counters move after the whole row is written. A failed write therefore adds no row, and
      // the next attempt starts at the same position.
      ++FTempPageRecordCount;
    }
    recordID = RecordIDOf(FRecordCount);
    ++FRecordCount;
    return true;
  } catch (...) {
    return false;
  }
}

// Takes the insertion number, not a place in the read order. Null means the row is in the file or
// does not exist; the pointer holds until Empty frees the blocks.
const uint8_t* TDVETemporaryRecordManager::RowInMemory(int64_t recordNo) const {
  if (recordNo < 0 || recordNo >= FCachedRecordCount) return nullptr;
  return MemoryRow(recordNo);
}

bool TDVETemporaryRecordManager::ReadRecord(int64_t recordNo, uint8_t* recordBuffer) {
  if (recordNo < 0 || recordNo >= FRecordCount || !recordBuffer) return false;
  try {
    if (recordNo < FCachedRecordCount) {
      std::memcpy(recordBuffer, MemoryRow(recordNo), static_cast<size_t>(FRecordBufferSize));
      return true;
    }
    if (!FTempPageFile) return false;
    const int64_t position = (recordNo - FCachedRecordCount) * FRecordBufferSize;
    DVESetStreamPosition(*FTempPageFile, 10129, position);
    DVEReadBufferFromStream(recordBuffer, FRecordBufferSize, *FTempPageFile, 10130);
    return true;
  } catch (...) {
    return false;
  }
}

void TDVETemporaryRecordManager::SetReadOrder(std::vector<int64_t> order) {
  DVE_ASSERT(order.empty() || static_cast<int64_t>(order.size()) == FRecordCount);
  // The inverse of the order: {2, 0, 1} reads row 2 first and gives positions {1, 2, 0}, so row 0
  // is at place 1.
  std::vector<int64_t> positions(order.size(), -1);
  for (size_t p = 0; p < order.size(); ++p) {
    const int64_t n = order[p];
    // No row may appear twice; together with the size check above, this makes the order a full
    // permutation.
    DVE_ASSERT(n >= 0 && n < FRecordCount && positions[static_cast<size_t>(n)] < 0);
    positions[static_cast<size_t>(n)] = static_cast<int64_t>(p);
  }
  FReadOrder = std::move(order);
  FReadPositions = std::move(positions);
  // The remembered place belonged to the previous order.
  FLastReadRow = FLastReadPosition = -1;
}

int64_t TDVETemporaryRecordManager::PositionOf(int64_t recordNo) const {
  // Numbers out of range come back unchanged, so the bounds checks in GetRecordBuffer still see
  // them as out of range.
  if (FReadOrder.empty() || recordNo < 0 || recordNo >= static_cast<int64_t>(FReadPositions.size())) return recordNo;
  return FReadPositions[static_cast<size_t>(recordNo)];
}

int64_t TDVETemporaryRecordManager::RecordAt(int64_t position) const {
  if (FReadOrder.empty() || position < 0 || position >= static_cast<int64_t>(FReadOrder.size())) return position;
  return FReadOrder[static_cast<size_t>(position)];
}

bool TDVETemporaryRecordManager::IsRecordExists(TDVERecordID& recordID, int32_t /*sessionID*/) {
  const int64_t n = RecordNoOf(recordID);
  return n >= 0 && n < FRecordCount;
}

// Turns the current row's id into a place, steps to the neighbouring place and turns that back
// into a row. With order {2, 0, 1}, grmNext from row 2 (place 0) goes to place 1, which is row 0.
// An empty table answers grrEOF in every mode, grmPrior included.
void TDVETemporaryRecordManager::GetRecordBuffer(TDVENavigationInfo& nav) {
  nav.GetRecordResult = grrOK;
  if (FRecordCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  int64_t n = -1;
  if (nav.FirstPosition) {
    if (nav.GetRecordMode == grmNext) {
      n = 0;
    } else {
      nav.GetRecordResult = nav.GetRecordMode == grmPrior ? grrBOF : grrError;
    }
  } else if (nav.LastPosition) {
    if (nav.GetRecordMode == grmPrior) {
      n = FRecordCount - 1;
    } else {
      nav.GetRecordResult = nav.GetRecordMode == grmNext ? grrEOF : grrError;
    }
  } else {
    // Places in the read order from here on; the row read is the one at n.
    const int64_t from = RecordNoOf(nav.RecordID);
    // A scan usually continues from the row just read, whose place is remembered, which saves the
    // lookup. The pair stays true for other callers too, as it depends on the read order alone.
    const int64_t current = from == FLastReadRow ? FLastReadPosition : PositionOf(from);
    switch (nav.GetRecordMode) {
      case grmCurrent:
        if (current >= FRecordCount) {
          nav.GetRecordResult = grrError;
        } else {
          n = current;
        }
        break;
      case grmNext:
        if (current >= FRecordCount - 1) {
          nav.GetRecordResult = grrEOF;
        } else {
          n = current + 1;
        }
        break;
      case grmPrior:
        // A place equal to FRecordCount, one past the end, is accepted and leads to the last row:
        // with 5 rows, place 5 steps to place 4.
        if (current == 0) {
          nav.GetRecordResult = grrBOF;
        } else if (current > FRecordCount) {
          nav.GetRecordResult = grrError;
        } else {
          n = current - 1;
        }
        break;
    }
  }
  if (nav.GetRecordResult != grrOK) return;
  const int64_t position = n;
  n = RecordAt(n);
  if (!ReadRecord(n, nav.RecordBuffer)) {
    nav.GetRecordResult = grrError;
    return;
  }
  // The id and the position flags change after a successful read, so a failed one leaves the
  // cursor where it was.
  FLastReadRow = n;
  FLastReadPosition = position;
  nav.RecordID = RecordIDOf(n);
  nav.FirstPosition = false;
  nav.LastPosition = false;
}

// Counts from 1 along the read order: with {2, 0, 1}, row 2 has number 1. An id past the last row
// gives -1.
int64_t TDVETemporaryRecordManager::GetApproximateRecNo(const TDVERecordID& recordID, int32_t /*sessionID*/) {
  const int64_t n = RecordNoOf(recordID);
  return n < FRecordCount ? PositionOf(n) + 1 : -1;
}

void TDVETemporaryRecordManager::SaveToStream(TDVEStream& stream) {
  // LoadFromStream reads these five fields in the same order and with the same widths.
  WriteI32(stream, FRecordBufferSize, 11215);
  WriteI64(stream, FRecordCount, 11216);
  WriteI32(stream, FRecordsPerPage, 11208);
  WriteI32(stream, FPageSize, 11209);
  WriteI32(stream, FAllocRecordsBy, 11213);
  if (!FReadOrder.empty()) {
    // The image holds the rows in their read order, which is its order.
    std::vector<uint8_t> row(static_cast<size_t>(FRecordBufferSize));
    // The order itself is not saved, so rows are renumbered on loading: with {2, 0, 1}, row 2
    // becomes row 0, and ids taken before the save no longer fit.
    for (const int64_t n : FReadOrder) {
      if (n < FCachedRecordCount) {
        WriteBytes(stream, MemoryRow(n), FRecordBufferSize, 11211);
        continue;
      }
      DVE_ASSERT(FTempPageFile != nullptr);
      DVESetStreamPosition(*FTempPageFile, 10129, (n - FCachedRecordCount) * FRecordBufferSize);
      DVEReadBufferFromStream(row.data(), FRecordBufferSize, *FTempPageFile, 10130);
      WriteBytes(stream, row.data(), FRecordBufferSize, 11211);
    }
    return;
  }
  // Just the filled places are written: 2345 rows in blocks of 1000 go out as 1000, 1000 and 345.
  int64_t left = FCachedRecordCount;
  for (const TDVEMemoryBlock& block : FBufferList) {
    if (left <= 0) break;
    if (left >= FAllocRecordsBy) {
      WriteBytes(stream, block.data(), static_cast<int64_t>(FAllocRecordsBy) * FRecordBufferSize, 11211);
      left -= FAllocRecordsBy;
    } else {
      WriteBytes(stream, block.data(), left * FRecordBufferSize, 11210);
      left = 0;
    }
  }
  if (FTempPageRecordCount > 0 && FTempPageFile) {
    DVESetStreamPosition(*FTempPageFile, kReadRecordFileCode, 0);
    CopyBytes(*FTempPageFile, stream, static_cast<int64_t>(FTempPageRecordCount) * FRecordBufferSize,
              kReadRecordFileCode, kWriteRecordFileCode);
  }
}

void TDVETemporaryRecordManager::LoadFromStream(TDVEStream& stream) {
  Empty(0);
  const int32_t recordSize = ReadI32(stream, 11217);
  const int64_t recordCount = ReadI64(stream, 11218);
  const int32_t recordsPerPage = ReadI32(stream, 11219);
  const int32_t pageSize = ReadI32(stream, 11220);
  const int32_t allocRecordsBy = ReadI32(stream, 11224);
  // Rows of another size would be copied past the table's record buffers.
  if (recordSize != FRecordBufferSize)
    throw EDVEException(11225, u"Error - invalid record size = %d in the table image, expected %d",
                        {recordSize, FRecordBufferSize});
  // The division tests the byte size without overflowing, which the multiplication below depends
  // on.
  if (recordCount < 0 || recordCount >= (int64_t{1} << 48) || allocRecordsBy <= 0 ||
      recordCount > std::numeric_limits<int64_t>::max() / FRecordBufferSize)
    throw EDVEException(11226, u"Error - invalid row count = %d or buffer size = %d in the table image",
                        {recordCount, allocRecordsBy});
  CheckBytesLeft(stream, recordCount * FRecordBufferSize, 11221);
  FRecordsPerPage = recordsPerPage <= 0 ? 1 : recordsPerPage;
  FPageSize = pageSize;
  // Taken over while no block exists, since Empty has run: MemoryRow assumes one block size for
  // all of them.
  FAllocRecordsBy = allocRecordsBy;
  int64_t left = recordCount;
  while (left > 0) {
    if (FCachedRecordCount == std::numeric_limits<int32_t>::max() || !TryAddBuffer()) {
      // Out of memory: the rest goes to a new record file.
      if (left > std::numeric_limits<int32_t>::max())
        throw EDVEException(11227, u"Error - invalid row count = %d or buffer size = %d in the table image",
                            {recordCount, allocRecordsBy});
      OpenRecordFile();
      CopyBytes(stream, *FTempPageFile, left * FRecordBufferSize, 11221, kWriteRecordFileCode);
      FTempPageRecordCount = static_cast<int32_t>(left);
      FRecordCount += left;
      left = 0;
      break;
    }
    // Each block but the last is filled completely, as finding a row by division requires;
    // AddRecord can later use the places left in the last one.
    const int64_t rows = std::min<int64_t>(left, FAllocRecordsBy);
    ReadBytes(stream, FBufferList.back().data(), rows * FRecordBufferSize, rows == FAllocRecordsBy ? 11222 : 11221);
    // Raised once the bytes have arrived, so a read that throws leaves its block uncounted.
    FCachedRecordCount += static_cast<int32_t>(rows);
    FRecordCount += rows;
    left -= rows;
  }
}

}  // namespace dve
