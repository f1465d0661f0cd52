/*
 * Copies single field values between a caller's memory and a row image, and keeps BLOB values in a
 * table numbered by handle. Reads and writes both go through the row's NULL bits first, then
 * choose by field type between a fixed-width copy and a copy bounded by the string's terminator.
 * The same two routines are also offered behind an interface object, which the engine unit's start
 * function installs and its stop function withdraws.
 */
#include "engine/storage/DVERecordBuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskFormat.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {

namespace {

constexpr const char16_t* kInvalidFieldNumber = u"Invalid field number - FieldNo = %d, FieldCount = %d";

bool IsWideString(TDVEAdvancedFieldType t) {
  return t == aftWideChar || t == aftWideString;
}

// The bytes of a string before its terminator, looked for only within
// limit bytes (a wide terminator counts at even positions only).
int32_t StringLength(const uint8_t* p, int32_t limit, bool wide) {
  if (wide) {
    // With limit 10 and no terminator, n runs 0, 2, 4, 6, 8, 10; an odd last byte is never
    // counted.
    int32_t n = 0;
    while (n + 1 < limit && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    return std::min(n, limit);
  }
  const void* zero = std::memchr(p, 0, static_cast<size_t>(std::max(limit, 0)));
  return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - p) : std::max(limit, 0);
}

class TableLayerAccess final : public TDVERecordBufferFieldAccess {
 public:
  bool GetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, void* dest,
                                const uint8_t* recordBuffer) const override {
    // The dve:: prefix is needed: the bare name would find this member and call itself without
    // end.
    return dve::GetRecordBufferFieldData(fieldNo, fieldDefs, dest, recordBuffer);
  }
  void SetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, const void* source,
                                uint8_t* recordBuffer) const override {
    dve::SetRecordBufferFieldData(fieldNo, fieldDefs, source, recordBuffer);
  }
};

const TableLayerAccess kAccess;

void StartBaseEngine() {
  DVESetRecordBufferFieldAccess(&kAccess);
}
void StopBaseEngine() {
  DVESetRecordBufferFieldAccess(nullptr);
}

const TDVEUnitRegistration kUnit(uoBaseEngine, "DVEBaseEngine", &StartBaseEngine, &StopBaseEngine);

}  // namespace

const TDVERecordBufferFieldAccess& DVETableLayerRecordBufferFieldAccess() {
  return kAccess;
}

// Field 10 is bit 2 of byte 1, mask 0x04. The number is not checked here, so callers must keep it
// within the field list.
bool DVEIsFieldNull(const uint8_t* recordBuffer, int32_t fieldNo) {
  return (recordBuffer[fieldNo / 8] & (1u << (fieldNo % 8))) != 0;
}

void DVESetFieldNull(uint8_t* recordBuffer, int32_t fieldNo, bool isNull) {
  const auto bit = static_cast<uint8_t>(1u << (fieldNo % 8));
  if (isNull) {
    recordBuffer[fieldNo / 8] |= bit;
  } else {
    recordBuffer[fieldNo / 8] &= static_cast<uint8_t>(~bit);
  }
}

bool GetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, void* dest,
                              const uint8_t* recordBuffer) {
  if (!recordBuffer) throw EDVEException(10003, u"Nil pointer occured");
  // Checked before the bitmap is read, also without a destination: a field
  // number past the list would read outside the bitmap.
  if (fieldNo < 0 || fieldNo >= fieldDefs.GetCount())
    throw EDVEException(10000, kInvalidFieldNumber, {fieldNo, fieldDefs.GetCount()});
  if (DVEIsFieldNull(recordBuffer, fieldNo)) return false;
  if (!dest) return true;
  const TDVEFieldDef& f = *fieldDefs.GetDef(fieldNo);
  // The answer is true but dest stays untouched; a BLOB slot is read through the handle and marker
  // functions.
  if (IsBLOBAdvancedFieldType(f.AdvancedFieldType)) return true;
  const uint8_t* field = recordBuffer + f.MemoryOffset;
  const int32_t width = std::max(f.MemoryDataSize, 0);
  int32_t count = width;
  if (IsStringAdvancedFieldType(f.AdvancedFieldType)) {
    const bool wide = IsWideString(f.AdvancedFieldType);
    // "abc" in a 10-byte field copies 4 bytes. Without a terminator inside the field the count is
    // capped at width, and dest then gets no terminator either.
    count = std::min(StringLength(field, width, wide) + (wide ? 2 : 1), width);
  }
  std::memcpy(dest, field, static_cast<size_t>(count));
  return true;
}

void SetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, const void* source,
                              uint8_t* recordBuffer) {
  if (fieldNo < 0 || fieldNo >= fieldDefs.GetCount())
    throw EDVEException(10004, kInvalidFieldNumber, {fieldNo, fieldDefs.GetCount()});
  if (!recordBuffer) throw EDVEException(10004, u"Nil pointer occured");
  // Only the NULL bit changes; the old value's bytes stay in the buffer, so the bit must be tested
  // before the field is read.
  if (!source) {
    DVESetFieldNull(recordBuffer, fieldNo, true);
    return;
  }
  DVESetFieldNull(recordBuffer, fieldNo, false);
  const TDVEFieldDef& f = *fieldDefs.GetDef(fieldNo);
  uint8_t* field = recordBuffer + f.MemoryOffset;
  const int32_t width = std::max(f.MemoryDataSize, 0);
  const auto* src = static_cast<const uint8_t*>(source);
  if (!IsStringAdvancedFieldType(f.AdvancedFieldType)) {
    // The source must supply the field's whole memory width, as nothing here knows its real size.
    std::memcpy(field, src, static_cast<size_t>(width));
    return;
  }
  const bool wide = IsWideString(f.AdvancedFieldType);
  const int32_t terminator = wide ? 2 : 1;
  // The source is read no further than the field can hold.
  int32_t d = StringLength(src, width, wide);
  if (d == 0) {
    DVESetFieldNull(recordBuffer, fieldNo, true);
    return;
  }
  // Room is kept for the terminator: a 7-character source for a 5-byte field is measured as 5, cut
  // to 4, and the zero goes into byte 4.
  if (d + terminator > width) d = std::max(width - terminator, 0);
  std::memcpy(field, src, static_cast<size_t>(d));
  std::memset(field + d, 0, static_cast<size_t>(std::min(terminator, width - d)));
}

bool IsBLOBModified(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  return platform::GetU16(recordBuffer + fieldDef.MemoryOffset + blobslot::kMarkerOffset) == blobslot::kModified;
}

// Writes bytes 6-7 of the slot, so it must not be used where the slot holds a full 8-byte file
// position.
void SetBLOBModified(bool modified, uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  platform::PutU16(recordBuffer + fieldDef.MemoryOffset + blobslot::kMarkerOffset,
                   modified ? blobslot::kModified : blobslot::kNotModified);
}

uint32_t DVEGetBLOBHandle(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  return platform::GetU32(recordBuffer + fieldDef.MemoryOffset);
}

// Overwrites the first four bytes of a stored reference and leaves the marker alone;
// SetBLOBModified has to be called separately.
void DVESetBLOBHandle(uint8_t* recordBuffer, const TDVEFieldDef& fieldDef, uint32_t handle) {
  platform::PutU32(recordBuffer + fieldDef.MemoryOffset, handle);
}

// ---- TDVEBLOBValueTable ----

uint32_t TDVEBLOBValueTable::Add(TDVEMemoryBlock block) {
  std::lock_guard<std::mutex> guard(FLock);
  // Handles wrap after 2^32 - 1 values; one still in use is skipped.
  while (FNextHandle == 0 || FBlocks.count(FNextHandle)) ++FNextHandle;
  const uint32_t handle = FNextHandle++;
  FBlocks.emplace(handle, std::move(block));
  return handle;
}

// The lock covers only the search. The pointer survives later Add calls, since an unordered_map
// does not move its elements, but ends when the handle is taken or freed.
TDVEMemoryBlock* TDVEBLOBValueTable::Find(uint32_t handle) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FBlocks.find(handle);
  return it == FBlocks.end() ? nullptr : &it->second;
}

TDVEMemoryBlock TDVEBLOBValueTable::Take(uint32_t handle) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FBlocks.find(handle);
  if (it == FBlocks.end()) return {};
  TDVEMemoryBlock block = std::move(it->second);
  FBlocks.erase(it);
  return block;
}

void TDVEBLOBValueTable::Free(uint32_t handle) {
  // Take has released the lock when it returns, so the block is destroyed here without holding up
  // other threads.
  TDVEMemoryBlock released = Take(handle);
}

int32_t TDVEBLOBValueTable::Count() {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int32_t>(FBlocks.size());
}

}  // namespace dve
