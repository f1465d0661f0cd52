// The stream form of a typed value:
//   0  1  DataType ordinal
//   1  1  NULL byte as stored (0 or 255)
//   2  4  DataSize, signed 32-bit little-endian   } only when the
//   6  n  the data bytes                          } NULL byte is 0
#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEVariantCore.h"

namespace dve {

void TDVEVariant::SaveToStream(platform::TStream& stream) const {
  const uint8_t type = FDataType;
  DVEWriteBufferToStream(&type, 1, stream, 10179);
  DVEWriteBufferToStream(&FIsNull, 1, stream, 10180);
  if (FIsNull != 0) return;
  DVEWriteInt32ToStream(FDataSize, stream, 10181);
  // A value whose flag is clear but has no buffer writes its size alone.
  if (FPData != nullptr && FDataSize > 0) DVEWriteBufferToStream(FPData, FDataSize, stream, 10182);
}

void TDVEVariant::LoadFromStream(platform::TStream& stream) {
  Clear(bftUnknown);
  uint8_t type = 0;
  DVEReadBufferFromStream(&type, 1, stream, 10183);
  FDataType = static_cast<TDVEBaseFieldType>(type);
  FIsBLOB = IsBLOBBaseFieldType(FDataType);
  uint8_t nullByte = 0;
  DVEReadBufferFromStream(&nullByte, 1, stream, 10184);
  if (nullByte != 0) {
    FIsNull = nullByte;
    return;
  }
  const int32_t size = DVEReadInt32FromStream(stream, 10185);
  if (size <= 0) return;  // NULL of the type, without buffer
  // A damaged size must not allocate what the stream cannot hold; the error
  // is the one a short read of the data gives.
  DVECheckStreamHolds(stream, size, 10186);
  TDVEMemoryBlock data(size);
  DVEReadBufferFromStream(data.get(), size, stream, 10186);
  FPData = static_cast<uint8_t*>(data.release());
  FDataSize = size;
  FIsNull = 0;
}

}  // namespace dve
