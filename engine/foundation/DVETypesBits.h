// The engine's bitmap: a run of bits with the count of those set, rank and
// select operations, and a stream form. Allocation maps of the memory and
// temporary page managers.
//
// Bit n is bit (n mod 8) of byte (n div 8), bit 0 the least significant.
// Stream form (little-endian):
//   0  4  bit count, signed 32-bit
//   4  4  set-bit count, signed 32-bit (taken as stored when loaded)
//   8  -  ceil(bit count / 8) storage bytes, only when the bit count > 0
#pragma once

#include <cstdint>

#include "engine/foundation/DVEMemory.h"
#include "platform/rtl/Streams.h"

namespace dve {

class TDVEBitsArray {
 public:
  TDVEBitsArray();
  TDVEBitsArray(const TDVEBitsArray&) = delete;
  TDVEBitsArray& operator=(const TDVEBitsArray&) = delete;

  int32_t Size() const { return FBitCount; }
  // Bits that join by growing read 0 (also in a last byte already in use);
  // 0 releases the storage. A negative size raises ERangeError.
  void SetSize(int32_t bitCount);
  int32_t NonZeroBitCount() const { return FNonZeroBitCount; }

  // Outside 0 .. Size - 1: 10394 / 10395 "Invalid bit no = %d, number of bits = %d".
  bool GetBit(int32_t bitNo) const;
  void SetBit(int32_t bitNo, bool value);
  // Every storage byte becomes FF (the bits past the end too).
  void SetAllBits();
  // The lowest bit whose value is value.
  bool Find(bool value, int32_t& bitNo) const;
  // The number of the set bit of rank bitPosition (0: the lowest set bit).
  int32_t GetBitNoByBitPosition(int32_t bitPosition) const;
  // The rank among the set bits of bits 0 .. bitNo (0 when none is set).
  int32_t GetBitPositionByBitNo(int32_t bitNo) const;

  void SaveToStream(platform::TStream& stream) const;
  // A stored bit count that is negative or larger than the stream can hold
  // raises the storage read error (10402) before anything is allocated.
  void LoadFromStream(platform::TStream& stream);

  const uint8_t* Bits() const { return FBits.data(); }
  int32_t StorageBytes() const { return static_cast<int32_t>((int64_t{FBitCount} + 7) / 8); }

 private:
  TDVEMemoryBlock FBits;
  int32_t FBitCount = 0;
  int32_t FNonZeroBitCount = 0;
};

}  // namespace dve
