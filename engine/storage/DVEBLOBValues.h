// BLOB values in record buffers: the stream a cursor reads and writes a BLOB
// field through, and the temporary value a written stream leaves in the
// field's slot until the record manager stores it. The table data's BLOB
// operations are made of these; the back ends differ only in where a value
// that is not temporary comes from. Block layout: DVEBLOBValueFormat.h;
// slot layout: DVERecordBuffer.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/DVECompressedBLOBStream.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETempStreams.h"
#include "engine/foundation/DVETypesEnums.h"

namespace dve {

class TDVEBLOBValueTable;
class TDVEFieldDef;

// A BLOB field's value as one plain byte stream: a compressed BLOB stream
// over a temporary stream of the compressed bytes, both owned. Writing
// marks it modified.
class TDVEBLOBValueStream final : public TDVEStream {
 public:
  // A new, empty value with the descriptor's settings, or (toCreate false)
  // the value whose compressed bytes are given.
  TDVEBLOBValueStream(const TDVEBLOBDescriptor& descriptor, const uint8_t* compressedBytes, int64_t compressedSize,
                      bool toCreate, int32_t fieldNo, TDVEBLOBOpenMode openMode);
  ~TDVEBLOBValueStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override;

  TDVECompressedBLOBStream& CompressedStream() const { return *FCompressed; }
  TDVETemporaryStream& BaseStream() const { return *FBase; }
  int32_t FieldNo() const { return FFieldNo; }
  TDVEBLOBOpenMode OpenMode() const { return FOpenMode; }

 private:
  std::unique_ptr<TDVETemporaryStream> FBase;
  std::unique_ptr<TDVECompressedBLOBStream> FCompressed;
  int32_t FFieldNo;
  TDVEBLOBOpenMode FOpenMode;
};

// The descriptor of a field's new value: its block size, algorithm, mode.
TDVEBLOBDescriptor DVENewBLOBDescriptor(const TDVEFieldDef& fieldDef);

// A stream on BLOB field fieldNo of recordBuffer (nil allowed). Empty for
// bomWrite, a nil buffer or a NULL field; otherwise a copy of the temporary
// value its slot refers to (the buffer keeps its own). A field block size
// of 0 raises 10420, a slot without a value 10112.
std::unique_ptr<TDVEBLOBValueStream> DVECreateBLOBValueStream(const TDVEFieldDef& fieldDef, int32_t fieldNo,
                                                              const uint8_t* recordBuffer, TDVEBLOBOpenMode openMode,
                                                              TDVEBLOBValueTable& values);

// Turns a written stream into the field's temporary value: nothing for an
// unmodified stream; an empty one makes the field NULL. A temporary value
// the slot held is released first through clearTemporaryValue (the table's
// clearing of that field). A short read raises 10117.
void DVEWriteBLOBStreamToRecordBuffer(const TDVEFieldDef& fieldDef, int32_t fieldNo, TDVEStream& blobStream,
                                      uint8_t* recordBuffer, TDVEBLOBValueTable& values,
                                      const std::function<void()>& clearTemporaryValue);

// Releases the value a non-NULL BLOB field's slot holds (wiped first while
// encryption is in use) and makes the field NULL. storedValuesToo: every
// value is a block (memory and temporary tables; a slot without one raises
// 10118); otherwise only a modified slot holds one (disk tables, 10118 for a
// modified slot without one).
void DVEClearBLOBValue(const TDVEFieldDef& fieldDef, int32_t fieldNo, uint8_t* recordBuffer, TDVEBLOBValueTable& values,
                       bool storedValuesToo);

}  // namespace dve
