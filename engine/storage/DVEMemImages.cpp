// Memory table and database images: the writer and reader of the layout in
// DVEMemImageFormat.h.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/foundation/DVEBaseTableState.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVEMemImageFormat.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "engine/storage/DVEStoredFunctions.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ScopeGuard.h"

using platform::GetU64, platform::PutU64;

namespace dve {

using namespace streamitems;

namespace {

// Codes of this engine's own checks on images (the rest are the layout's).
constexpr int32_t kInvalidRecordCountCode = 10165;
constexpr int32_t kInvalidBLOBItemCode = 10167;
constexpr int32_t kMissingBLOBValueCode = 10196;
constexpr int32_t kCompressCode = 10848;
constexpr int32_t kDecompressCode = 10849;
constexpr int32_t kWriteCompressedBodyCode = 11987;
constexpr int32_t kReadCompressedBodyCode = 11988;

// The one text for the four version checks in LoadTableFromStream; the error code tells which
// limit was missed. The expected version it prints is the 13.0 being written, though older
// versions down to 1.020001 load too.
constexpr const char16_t* kInvalidVersion = u"Invalid version number = %f. Should be %f";

bool IsBLOBField(const TDVEFieldDef& f) {
  return IsBLOBBaseFieldType(f.BaseFieldType);
}

// A BLOB slot of a memory row: the handle in bytes 0-3, the marker after
// the disk width; in an image all 8 bytes hold a position.
int64_t LoadSlotPosition(const uint8_t* row, const TDVEFieldDef& f) {
  return static_cast<int64_t>(GetU64(row + f.MemoryOffset));
}
// Overwrites all 8 bytes of the slot, the BLOB handle included, so it may be used only on a copy
// of a row and after the handle was read.
void StoreSlotPosition(uint8_t* row, const TDVEFieldDef& f, int64_t position) {
  PutU64(row + f.MemoryOffset, static_cast<uint64_t>(position));
}

}  // namespace

// ---- Writing a table image ----

void TDVEMemoryTableData::WriteImageHead(TDVEStream& stream, const void* headerPtr) {
  // The pointer arrives untyped and must be to a memimage::THeader; nothing here can check that.
  const auto& header = *static_cast<const memimage::THeader*>(headerPtr);
  uint8_t bytes[memimage::kHeaderSize];
  memimage::EncodeHeader(header, bytes);
  DVEWriteBufferToStream(bytes, memimage::kHeaderSize, stream, 10156);
  DVESaveWideStringToStream(FTableName, stream, 10157);
  WriteF64(stream, FCreationDate, 11982);
  uint8_t state[tablestate::kSize];
  FTableState.Encode(state);
  DVEWriteBufferToStream(state, tablestate::kSize, stream, 11983);
  DVESaveWideStringToStream(FComment, stream, 11962);
  // A table without a database writes 0, so the field keeps its place in the head either way.
  WriteI64(stream, FDatabaseData ? FDatabaseData->LastObjectId() : 0, 10416);
}

// Writes the parts in the order in which ReadImageBody takes them. BLOB positions count from the
// start of the stream passed in: for a compressed image that is the body alone, for a plain one
// the target stream with whatever precedes the image. A plain image with BLOB values must
// therefore be read back at the stream position it was written at.
void TDVEMemoryTableData::WriteImageBody(TDVEStream& body) {
  if (!FFieldManager || !FIndexManager || !FConstraintManager || !FSequenceManager)
    throw EDVEException(10131, u"Error creating table - no fields were specified");
  SaveSequencesToStream(body);
  // A table loaded from an older image still has that image's version set in its field manager.
  // The header announces 13.0, so the definitions must go out as that version.
  FFieldManager->SetEngineVersion(memimage::kVersion);
  FFieldManager->SaveToStream(body);
  FConstraintManager->SaveToStream(body);
  FIndexManager->SaveToStream(body);
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  // An empty table's body ends here, without a row table. The reader stops at the same point
  // because the header's row count is 0.
  if (!records || records->GetRecordCount() <= 0) return;
  records->SaveToStream(body);

  const int32_t recordSize = records->RecordBufferSize();
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  // Each row is copied here, so the positions put into its BLOB slots never reach the stored row.
  TDVEMemoryBlock row(recordSize);
  std::vector<TDVEMemoryBlock*> blobs;
  TDVENavigationInfo nav;
  nav.RecordBuffer = row.data();
  // Starts the walk at the first live slot. GetRecordBuffer clears the flag and leaves the slot in
  // nav.RecordID, from which the next call steps on.
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  for (;;) {
    records->GetRecordBuffer(nav);
    if (nav.GetRecordResult != grrOK) break;
    blobs.clear();
    if (FBLOBFieldsPresent) {
      // The items follow the row; their positions go into the row first.
      int64_t position = body.Position() + recordSize;
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TDVEFieldDef& f = *defs.GetDef(i);
        if (!IsBLOBField(f) || DVEIsFieldNull(row.data(), i)) continue;
        TDVEMemoryBlock* block = FBLOBValues.Find(DVEGetBLOBHandle(row.data(), f));
        if (!block || block->size() < memimage::kBLOBBlockHeadSize)
          throw EDVEException(kMissingBLOBValueCode, u"Nil pointer occured");
        // The handle was looked up first because the position takes its place in the slot.
        StoreSlotPosition(row.data(), f, position);
        // With the row at position 1000 and 50-byte rows, the first item lies at 1050. If its
        // value block has 112 bytes, 100 of them follow the 12-byte block head, so the item takes
        // 20 + 100 bytes and the next one lies at 1170.
        position += memimage::kBLOBItemHeadSize + (block->size() - memimage::kBLOBBlockHeadSize);
        blobs.push_back(block);
      }
    }
    DVEWriteBufferToStream(row.data(), recordSize, body, FBLOBFieldsPresent ? 10197 : 10200);
    // Same order as the positions were given out in, so each item lands where the row says it is.
    for (TDVEMemoryBlock* block : blobs) {
      const int64_t stored = block->size() - memimage::kBLOBBlockHeadSize;
      uint8_t head[memimage::kBLOBItemHeadSize];
      // The block's own 12-byte head opens the item's head unchanged; the stored size fills the
      // other 8 bytes.
      std::memcpy(head, block->data(), memimage::kBLOBBlockHeadSize);
      PutU64(head + memimage::kBLOBBlockHeadSize, static_cast<uint64_t>(stored));
      DVEWriteBufferToStream(head, memimage::kBLOBItemHeadSize, body, 10198);
      WriteBytes(body, block->data() + memimage::kBLOBBlockHeadSize, stored, 10199);
    }
    nav.GetRecordMode = grmNext;
  }
}

// Writes the head with provisional sizes, then the body, then the head again, since the compressed
// size is known only at the end. The stream must therefore allow seeking back.
void TDVEMemoryTableData::SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                            uint8_t compressionMode, int32_t blockSize, bool skipCheckIsTableOpened) {
  // Held for the whole save: the row count taken for the header must still be that of the rows
  // written after it.
  TDVELockGuard guard(*FThreadSync, true);
  TDVETableData::SaveTableToStream(stream, compressionAlgorithm, compressionMode, blockSize, skipCheckIsTableOpened);
  memimage::THeader header;
  header.RecordCount = FRecordManager ? FRecordManager->GetRecordCount() : 0;
  header.CompressionAlgorithm = compressionAlgorithm;
  header.CompressionMode = compressionMode == 0 ? 1 : compressionMode;
  header.StoredSize = blockSize;
  // The image may start anywhere in the stream, for instance after other tables of a database
  // image.
  const int64_t headerPosition = stream.Position();
  WriteImageHead(stream, &header);

  // The head is written again with the final sizes, also after a failure,
  // and the stream left after what was written.
  auto rewriteHead = [&] {
    const int64_t end = stream.Position();
    DVESetStreamPosition(stream, 10155, headerPosition);
    // The second head must be exactly as long as the first or it would run into the body. It holds
    // two strings of variable length, so the table's name and comment must not change during the
    // save.
    WriteImageHead(stream, &header);
    DVESetStreamPosition(stream, 10155, end);
  };
  {
    platform::TOnFailure onFailure([&] { rewriteHead(); });
    if (compressionAlgorithm != acaNone) {
      // The body is built apart because it is compressed as one buffer.
      TDVEMemoryStream body;
      WriteImageBody(body);
      const int64_t size = body.StreamSize();
      TDVEMemoryBlock packed;
      int32_t packedSize = 0;
      // The compressor takes 32-bit sizes, so a body over 2147483647 bytes is refused before the
      // cast could cut its size.
      if (size > std::numeric_limits<int32_t>::max() ||
          !DVECompressBuffer(compressionAlgorithm, header.CompressionMode, body.Buffer(), static_cast<int32_t>(size),
                             packed, packedSize))
        throw EDVEException(
            kCompressCode, u"Error - cannot compress table '%s', compression algorithm = %d, compression mode = %d",
            {FTableName, static_cast<int32_t>(compressionAlgorithm), static_cast<int32_t>(header.CompressionMode)});
      // Both sizes enter the header only after compression succeeded. If writing the packed bytes
      // then fails, the rewritten head already has them.
      header.StoredSize = packedSize;
      header.UncompressedSize = size;
      WriteBytes(stream, packed.data(), packedSize, kWriteCompressedBodyCode);
    } else {
      WriteImageBody(stream);
    }
  }
  // Outside the failure guard's scope, so that an error in this rewrite does not start another
  // one.
  rewriteHead();
}

// ---- Reading a table image ----

void TDVEMemoryTableData::ReadImageBody(TDVEStream& body) {
  // Expects the managers and FLoadedRecordCount to be set up by LoadTableFromStream, and the
  // stream to stand at the first byte of the body.
  LoadSequencesFromStream(body);
  FFieldManager->LoadFromStream(body);
  TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  // Must come before the row size is compared and before any row is read, since both rest on the
  // fields' offsets in memory.
  defs.RecalcFieldOffsets();
  FConstraintManager->LoadFromStream(body);
  FIndexManager->LoadFromStream(body);
  FBLOBFieldsPresent = false;
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBLOBField(*defs.GetDef(i))) FBLOBFieldsPresent = true;
  // An existing record manager serves again only if its row size fits the loaded definitions.
  if (!FRecordManager || FRecordManager->RecordBufferSize() != GetRecordBufferSize()) CreateRecordManager();
  if (FLoadedRecordCount <= 0) return;

  TDVEMemoryRecordManager* records = MemoryRecordManager();
  // Reads the slot flags but no rows, and leaves the record count at 0 for AddLoadedRecord to
  // count up.
  records->LoadFromStream(body);
  const int32_t recordSize = records->RecordBufferSize();
  TDVEMemoryBlock row(recordSize);
  for (int32_t n = 0; n < FLoadedRecordCount; ++n) {
    // After a row's last BLOB item the stream stands where the next row begins, so no seek is
    // needed between rows.
    DVEReadBufferFromStream(row.data(), recordSize, body, 10201);
    for (int32_t i = 0; FBLOBFieldsPresent && i < defs.GetCount(); ++i) {
      const TDVEFieldDef& f = *defs.GetDef(i);
      if (!IsBLOBField(f) || DVEIsFieldNull(row.data(), i)) continue;
      DVESetStreamPosition(body, 10202, LoadSlotPosition(row.data(), f));
      uint8_t head[memimage::kBLOBItemHeadSize];
      DVEReadBufferFromStream(head, memimage::kBLOBItemHeadSize, body, 10203);
      const auto stored = static_cast<int64_t>(GetU64(head + memimage::kBLOBBlockHeadSize));
      // The block in memory is the 12-byte head plus the stored bytes and its size must fit 32
      // bits, so 2147483635 is the largest stored size accepted.
      if (stored < 0 || stored > std::numeric_limits<int32_t>::max() - memimage::kBLOBBlockHeadSize)
        throw EDVEException(kInvalidBLOBItemCode, u"Error - invalid BLOB item, position = %d, size = %d",
                            {LoadSlotPosition(row.data(), f), stored});
      // Checked before the block is allocated, so a size the stream cannot hold costs no memory.
      CheckBytesLeft(body, stored, 10204);
      TDVEMemoryBlock block(memimage::kBLOBBlockHeadSize + stored);
      std::memcpy(block.data(), head, memimage::kBLOBBlockHeadSize);
      ReadBytes(body, block.data() + memimage::kBLOBBlockHeadSize, stored, 10204);
      // The value gets a new handle here; the handle it had when the image was written is not in
      // the image.
      const uint32_t handle = FBLOBValues.Add(std::move(block));
      // The position filled all 8 bytes but the handle takes only the first 4. Without clearing,
      // the rest of the position would be taken for the slot's marker.
      std::memset(row.data() + f.MemoryOffset, 0, blobslot::kSize);
      DVESetBLOBHandle(row.data(), f, handle);
      SetBLOBModified(false, row.data(), f);
    }
    int32_t slot = -1;
    records->AddLoadedRecord(row.data(), slot);
  }
  // Only now can the flags be compared with the rows, as AddLoadedRecord has counted them all.
  records->CheckLoadedRecords();
}

// Loads in two stages with different ways back. A failure up to the unpacking of the body only
// puts the cursor's table name back; a failure while the body is read deletes the table, whose
// definitions and rows are by then partly replaced. On success the stream stands right behind the
// image, where the next table of a database image begins.
void TDVEMemoryTableData::LoadTableFromStream(TDVECursor& cursor, TDVEStream& stream) {
  TDVELockGuard guard(*FThreadSync, true);
  TDVETableData::LoadTableFromStream(cursor, stream);
  const std::u16string cursorTableName = cursor.TableName;
  // What an earlier load left behind goes first.
  if (FRecordManager) ReleaseStorage();
  // Comes before the field manager, which is given a pointer to the new sequence manager.
  CreateSequenceManager();
  DropSharedDefinitions();
  // Reset first, so the old manager is gone before the new one's constructor runs; a plain
  // assignment would have both alive for a moment.
  FFieldManager.reset();
  FFieldManager = std::make_unique<TDVEBaseFieldManager>(this, FSequenceManager.get());
  if (!FConstraintManager) FConstraintManager = std::make_unique<TDVEBaseConstraintManager>(this);
  FIndexManager.reset();
  FIndexManager = std::make_unique<TDVEBaseIndexManager>(this);

  memimage::THeader header;
  // Declared outside the scope below because ReadImageBody still reads from it after that scope
  // has ended.
  std::unique_ptr<TDVEMemoryStream> unpacked;
  {
    platform::TOnFailure onFailure([&] { SetTableName(cursorTableName); });
    uint8_t bytes[memimage::kHeaderSize];
    DVEReadBufferFromStream(bytes, memimage::kHeaderSize, stream, 10160);
    header = memimage::DecodeHeader(bytes);
    if (std::memcmp(header.Signature, memimage::kSignature, 4) != 0)
      throw EDVEException(10161, u"Invalid signature = %s. Should be %s",
                          {std::string(header.Signature, 4), std::string(memimage::kSignature, 4)});
    // Written so that a version that is not a number fails too.
    const double v = header.Version;
    if (!(v <= memimage::kMaxReadVersion)) throw EDVEException(10162, kInvalidVersion, {v, memimage::kVersion});
    // The limits rise, so the code tells how old the image is: version 1.0 fails here with 10443,
    // 1.005 with 10454 and 1.015 with 10455.
    if (!(v >= memimage::kMinReadVersion1)) throw EDVEException(10443, kInvalidVersion, {v, memimage::kVersion});
    if (!(v >= memimage::kMinReadVersion2)) throw EDVEException(10454, kInvalidVersion, {v, memimage::kVersion});
    if (!(v >= memimage::kMinReadVersion3)) throw EDVEException(10455, kInvalidVersion, {v, memimage::kVersion});
    std::u16string name;
    DVELoadWideStringFromStream(name, stream, 10163);
    SetTableName(name);
    if (v >= memimage::kTableInfoVersion) {
      FCreationDate = ReadF64(stream, 11980);
      uint8_t state[tablestate::kSize];
      DVEReadBufferFromStream(state, tablestate::kSize, stream, 11981);
      FTableState = TDVETableState::Decode(state);
      DVELoadWideStringFromStream(FComment, stream, 11963);
    } else {
      // An older image has no comment, and one left from an earlier load must not stay.
      FComment.clear();
    }
    // Read even when there is no database to take it, because the body starts right after it.
    const int64_t objectIdCounter = ReadI64(stream, 10417);
    if (FDatabaseData) FDatabaseData->ReserveObjectIdsUpTo(objectIdCounter);
    if (header.RecordCount < 0 || header.RecordCount > std::numeric_limits<int32_t>::max())
      throw EDVEException(kInvalidRecordCountCode, u"Invalid record count = %d", {header.RecordCount});
    FLoadedRecordCount = static_cast<int32_t>(header.RecordCount);
    // Must be set before ReadImageBody loads the field definitions, which are in the image's
    // version and not the current one.
    FFieldManager->SetEngineVersion(v);
    if (header.CompressionAlgorithm != acaNone) {
      const auto algorithm = static_cast<TDVECompressionAlgorithm>(header.CompressionAlgorithm);
      auto refuse = [&] {
        return EDVEException(kDecompressCode,
                             u"Error - cannot decompress table '%s', compression algorithm = %d, stored size = %d, "
                             u"uncompressed size = %d",
                             {FTableName, static_cast<int32_t>(header.CompressionAlgorithm), header.StoredSize,
                              header.UncompressedSize});
      };
      if (header.StoredSize <= 0 || header.UncompressedSize <= 0 ||
          header.UncompressedSize > std::numeric_limits<int32_t>::max())
        throw refuse();
      CheckBytesLeft(stream, header.StoredSize, kReadCompressedBodyCode);
      TDVEMemoryBlock packed(header.StoredSize);
      DVEReadBufferFromStream(packed.data(), header.StoredSize, stream, kReadCompressedBodyCode);
      TDVEMemoryBlock plain;
      int32_t plainSize = static_cast<int32_t>(header.UncompressedSize);
      // A buffer that unpacks to another length than the header states is refused as well.
      if (!DVEDecompressBuffer(algorithm, packed.data(), header.StoredSize, plain, plainSize) ||
          plainSize != header.UncompressedSize)
        throw refuse();
      unpacked = std::make_unique<TDVEMemoryStream>(std::move(plain), plainSize);
    }
  }
  {
    platform::TOnFailure onFailure([&] {
      // The half-loaded table goes.
      try {
        DeleteTable(cursor.Session, true, false);
      } catch (...) {
        // Deleting failed too: at least its storage goes; the load's error passes on.
        ReleaseStorage();
      }
    });
    ReadImageBody(unpacked ? static_cast<TDVEStream&>(*unpacked) : stream);
  }
  cursor.Comment = FComment;
}

// Looks at the start of an image without consuming it: the position is put back on success and
// failure alike, so LoadTableFromStream can follow on the same stream. The version is not checked
// here.
std::u16string TDVEMemoryTableData::ReadTableNameFromStream(TDVEStream& stream) {
  const int64_t position = stream.Position();
  std::u16string name;
  try {
    uint8_t bytes[memimage::kHeaderSize];
    DVEReadBufferFromStream(bytes, memimage::kHeaderSize, stream, 10160);
    if (std::memcmp(bytes + memimage::kSignatureOffset, memimage::kSignature, 4) == 0)
      DVELoadWideStringFromStream(name, stream, 10163);
  } catch (...) {
    // A stream that holds no image has no name: the caller reads that as "not an image".
    name.clear();
  }
  stream.SetPosition(position);
  return name;
}

// ---- Database images ----

namespace {

// The private cursor of a database image: in memory, read-only, shared,
// without the table-existence check; the session it came from is let go
// again on every path.
// Runs end once the scope is done: End() runs it now and lets its error
// pass; on an error path the destructor runs it and drops its error.
template <class F>
class TAtEnd {
 public:
  explicit TAtEnd(F end) : FEnd(std::move(end)) {}
  ~TAtEnd() {
    if (FPending) DVECleanUpInDestructor(FEnd);
  }
  TAtEnd(const TAtEnd&) = delete;
  TAtEnd& operator=(const TAtEnd&) = delete;
  void End() {
    // Cleared before the call: if FEnd throws, the destructor that runs during unwinding must not
    // call it a second time.
    FPending = false;
    FEnd();
  }

 private:
  F FEnd;
  bool FPending = true;
};

struct TImageCursor {
  std::unique_ptr<TDVECursor> Cursor;
  explicit TImageCursor(TDVEBaseSession& session) : Cursor(session.CreateCursor(u"", false)) {
    if (!Cursor) throw EDVEException(11228, u"Nil pointer occured");
    Cursor->Session = &session;
    Cursor->InMemory = true;
    Cursor->ReadOnly = true;
    Cursor->Exclusive = false;
    Cursor->SkipTableExistsCheck = true;
  }
  ~TImageCursor() {
    // The destructor's body runs before the members are destroyed, so the cursor no longer points
    // to the session when it goes.
    if (Cursor) Cursor->Session = nullptr;
  }
};

}  // namespace

// Saves the tables one after the other through a single cursor, opened, locked, unlocked and
// closed anew for each. The database lock is held throughout, and the count goes first because the
// reader has no other way to tell how many images follow.
void TDVEMemoryDatabaseData::SaveDatabaseToStream(TDVEBaseSession& session, TDVEStream& stream,
                                                  TDVECompressionAlgorithm compressionAlgorithm,
                                                  uint8_t compressionMode, int32_t blockSize) {
  TDVELockGuard guard(*FThreadSync, true);
  TImageCursor image(session);
  TDVECursor& cursor = *image.Cursor;
  TDVEWideStringList names;
  InternalGetTablesList(session, names);
  WriteI32(stream, names.Count(), 11759);
  for (int32_t i = 0; i < names.Count(); ++i) {
    cursor.TableName = names.GetStrings(i);
    cursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    TAtEnd close([&] { cursor.CloseTable(); });
    cursor.LockTable(false);
    // Declared after the closing guard and so destroyed before it: on an error, too, the table is
    // unlocked before it is closed.
    TAtEnd unlock([&] { cursor.UnlockTable(false); });
    cursor.InternalInitFieldDefs();
    cursor.SaveTableToStream(stream, compressionAlgorithm, compressionMode, blockSize, true, true);
    // Ended by hand so that an error in unlocking or closing stops the save instead of being
    // dropped by the destructor.
    unlock.End();
    close.End();
  }
  if (FStoredFunctionsManager) FStoredFunctionsManager->Save(stream);
}

void TDVEMemoryDatabaseData::LoadDatabaseFromStream(TDVEBaseSession& session, TDVEStream& stream) {
  TDVELockGuard guard(*FThreadSync, true);
  TImageCursor image(session);
  const int32_t count = ReadI32(stream, 11760);
  // Relies on each load leaving the stream right behind its image. A count of zero or less loads
  // no table.
  for (int32_t i = 0; i < count; ++i) image.Cursor->LoadTableFromStream(stream);
  // An image saved without a stored functions manager ends after the last table, hence the look at
  // the bytes left.
  if (FStoredFunctionsManager && BytesLeft(stream) > 0) FStoredFunctionsManager->Load(stream, false);
}

}  // namespace dve
