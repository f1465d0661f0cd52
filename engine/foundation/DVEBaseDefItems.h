// The item routines of the schema definitions' stream forms: little-endian
// integers, flag bytes and texts, each moved exactly under its own native
// error code (shared by the definition sources only).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/DVEBaseMetaDefs.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "platform/rtl/ByteOrder.h"

namespace dve::defitems {

inline void WriteU8(TDVEStream& s, uint8_t v, int32_t code) {
  DVEWriteBufferToStream(&v, 1, s, code);
}
inline void WriteFlag(TDVEStream& s, bool v, int32_t code) {
  DVESaveBooleanToStream(v, s, code);
}
inline void WriteI32(TDVEStream& s, int32_t v, int32_t code) {
  DVEWriteInt32ToStream(v, s, code);
}
inline void WriteI64(TDVEStream& s, int64_t v, int32_t code) {
  uint8_t b[8];
  platform::PutI64(b, v);
  DVEWriteBufferToStream(b, 8, s, code);
}
inline void WriteText(TDVEStream& s, const std::u16string& v, int32_t code) {
  DVESaveWideStringToStream(v, s, code);
}

inline uint8_t ReadU8(TDVEStream& s, int32_t code) {
  uint8_t v = 0;
  DVEReadBufferFromStream(&v, 1, s, code);
  return v;
}
inline bool ReadFlag(TDVEStream& s, int32_t code) {
  bool v = false;
  return DVELoadBooleanFromStream(v, s, code);
}
inline int32_t ReadI32(TDVEStream& s, int32_t code) {
  return DVEReadInt32FromStream(s, code);
}
inline int64_t ReadI64(TDVEStream& s, int32_t code) {
  uint8_t b[8];
  DVEReadBufferFromStream(b, 8, s, code);
  return platform::GetI64(b);
}
inline std::u16string ReadText(TDVEStream& s, int32_t code) {
  std::u16string v;
  DVELoadWideStringFromStream(v, s, code);
  return v;
}

// A negative count reads as no items, as the loops that use it run none.
inline int32_t ReadCount(TDVEStream& s, int32_t code) {
  return ReadI32(s, code);
}

}  // namespace dve::defitems
