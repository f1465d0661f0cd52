// Record buffers: the in-memory image of one table row, and the two
// primitive operations that copy one field's value out of and into it.
//
// Layout (from the table's field definitions): a NULL bitmap of ceil(n / 8)
// bytes (bit i mod 8 of byte i div 8 set = field i NULL), then each field at
// its memory offset and width, no padding. Strings hold their characters
// and one zero character; an empty string is never stored (it is NULL).
//
// A BLOB field's 8-byte slot:
//   disk tables       bytes 0-5 the stored item reference while unmodified;
//                     bytes 0-3 a BLOB handle and bytes 6-7 the marker 0F0F
//                     while the buffer owns a new value
//   memory tables     bytes 0-3 a BLOB handle, bytes 6-7 the marker
//   temporary tables  an 8-byte position in the table's BLOB file, no marker
// A BLOB handle is a number in the owner's TDVEBLOBValueTable, never an
// address, so that the 4 bytes mean the same on every platform.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEMemory.h"

namespace dve {

namespace blobslot {
inline constexpr int kSize = 8;
// The marker sits right after the stored reference (the disk width).
inline constexpr int kMarkerOffset = kDVEDiskItemReferenceSize;
inline constexpr uint16_t kModified = 0x0F0F;
inline constexpr uint16_t kNotModified = 0xF0F0;
}  // namespace blobslot

// False when the field is NULL (nothing is copied). Otherwise copies the
// value into dest: a string its characters and terminator, capped at the
// field's memory width; a BLOB field nothing; any other field its whole
// memory width. A nil dest only asks whether the field holds a value.
// Raises 10003 "Nil pointer occured" for a nil record buffer and 10000
// "Invalid field number - FieldNo = %d, FieldCount = %d".
bool GetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, void* dest, const uint8_t* recordBuffer);
// A nil source, or an empty string, makes the field NULL; otherwise the NULL
// bit is cleared and the value copied (a string cut to the field's width
// with its terminator; any other type, BLOB slots included, exactly the
// memory width). Raises 10004 for a field number outside the list.
void SetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, const void* source,
                              uint8_t* recordBuffer);

bool DVEIsFieldNull(const uint8_t* recordBuffer, int32_t fieldNo);
void DVESetFieldNull(uint8_t* recordBuffer, int32_t fieldNo, bool isNull);

// The marker of a BLOB slot: modified is 0F0F only.
bool IsBLOBModified(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef);
void SetBLOBModified(bool modified, uint8_t* recordBuffer, const TDVEFieldDef& fieldDef);
uint32_t DVEGetBLOBHandle(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef);
void DVESetBLOBHandle(uint8_t* recordBuffer, const TDVEFieldDef& fieldDef, uint32_t handle);

// The BLOB value blocks that record buffers refer to by handle. Handle 0 is
// never given out. Thread-safe.
class TDVEBLOBValueTable {
 public:
  TDVEBLOBValueTable() = default;
  TDVEBLOBValueTable(const TDVEBLOBValueTable&) = delete;
  TDVEBLOBValueTable& operator=(const TDVEBLOBValueTable&) = delete;

  // Takes the block over and returns its handle.
  uint32_t Add(TDVEMemoryBlock block);
  // The block of a handle, or nil (not owned by the caller).
  TDVEMemoryBlock* Find(uint32_t handle);
  // Hands the block back to the caller; an empty block for an unknown handle.
  TDVEMemoryBlock Take(uint32_t handle);
  // Frees the block; an unknown handle changes nothing.
  void Free(uint32_t handle);
  int32_t Count();

 private:
  std::mutex FLock;
  std::unordered_map<uint32_t, TDVEMemoryBlock> FBlocks;
  uint32_t FNextHandle = 1;
};

// The table layer's record-buffer routines as the foundation's cursor calls
// them; installed when the engine starts.
const TDVERecordBufferFieldAccess& DVETableLayerRecordBufferFieldAccess();

}  // namespace dve
