#include "engine/foundation/DVETypesBits.h"

#include <array>
#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

constexpr char16_t kInvalidBit[] = u"Invalid bit no = %d, number of bits = %d";

// The set bits of each byte value, made once for every array: every
// temporary table makes two arrays.
constexpr std::array<uint8_t, 256> kBitsTable = [] {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    int n = 0;
    for (int v = i; v != 0; v >>= 1) n += v & 1;
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(n);
  }
  return table;
}();

}  // namespace

TDVEBitsArray::TDVEBitsArray() = default;

void TDVEBitsArray::SetSize(int32_t bitCount) {
  if (bitCount < 0) throw platform::ERangeError();
  if (bitCount == 0) {
    FBits.Free();
    FBitCount = 0;
    FNonZeroBitCount = 0;
    return;
  }
  const auto bytes = static_cast<int32_t>((int64_t{bitCount} + 7) / 8);  // no overflow near INT32_MAX
  if (!FBits) {
    FBits = TDVEMemoryBlock(bytes, true);
  } else if (bytes != StorageBytes()) {
    FBits.Resize(bytes, true);
  }
  uint8_t* bits = FBits.data();
  if (bitCount > FBitCount && FBitCount % 8 != 0) {
    // The old last byte may hold bits past the old end (SetAllBits).
    bits[FBitCount / 8] &= static_cast<uint8_t>((1u << (FBitCount % 8)) - 1);
  }
  if (bitCount < FBitCount) {
    int32_t count = 0;
    for (int32_t i = 0; i < bitCount / 8; ++i) count += kBitsTable[bits[i]];
    if (bitCount % 8 != 0) count += kBitsTable[bits[bitCount / 8] & ((1u << (bitCount % 8)) - 1)];
    FNonZeroBitCount = count;
  }
  FBitCount = bitCount;
}

bool TDVEBitsArray::GetBit(int32_t bitNo) const {
  if (bitNo < 0 || bitNo >= FBitCount) throw EDVEException(10394, kInvalidBit, {bitNo, FBitCount});
  return (FBits.data()[bitNo / 8] >> (bitNo % 8)) & 1;
}

void TDVEBitsArray::SetBit(int32_t bitNo, bool value) {
  if (bitNo < 0 || bitNo >= FBitCount) throw EDVEException(10395, kInvalidBit, {bitNo, FBitCount});
  uint8_t& byte = FBits.data()[bitNo / 8];
  const auto mask = static_cast<uint8_t>(1u << (bitNo % 8));
  if (((byte & mask) != 0) == value) return;
  if (value) {
    byte |= mask;
    ++FNonZeroBitCount;
  } else {
    byte &= static_cast<uint8_t>(~mask);
    --FNonZeroBitCount;
  }
}

void TDVEBitsArray::SetAllBits() {
  if (FBitCount == 0) return;
  std::memset(FBits.data(), 0xFF, static_cast<size_t>(StorageBytes()));
  FNonZeroBitCount = FBitCount;
}

bool TDVEBitsArray::Find(bool value, int32_t& bitNo) const {
  const uint8_t* bits = FBits.data();
  for (int32_t i = 0; i < FBitCount; ++i) {
    if (((bits[i / 8] >> (i % 8)) & 1) == (value ? 1 : 0)) {
      bitNo = i;
      return true;
    }
  }
  return false;
}

int32_t TDVEBitsArray::GetBitNoByBitPosition(int32_t bitPosition) const {
  if (bitPosition < 0 || bitPosition >= FNonZeroBitCount) {
    throw EDVEException(10428, kInvalidBit, {bitPosition, FNonZeroBitCount});
  }
  if (FBitCount == FNonZeroBitCount) return bitPosition;
  const uint8_t* bits = FBits.data();
  const int32_t bytes = StorageBytes();
  int32_t sum = 0;
  int32_t byte = 0;
  while (byte < bytes && sum + kBitsTable[bits[byte]] <= bitPosition) sum += kBitsTable[bits[byte++]];
  // A stored set-bit count may promise more bits than there are.
  if (byte >= bytes || int64_t{byte} * 8 >= FBitCount)
    throw EDVEException(10456, kInvalidBit, {bitPosition, FBitCount});
  const int32_t last = byte == bytes - 1 && FBitCount % 8 != 0 ? FBitCount % 8 : 8;
  for (int32_t k = 0; k < last; ++k) {
    if ((bits[byte] >> k) & 1) {
      if (++sum > bitPosition) return byte * 8 + k;
    }
  }
  throw EDVEException(10456, kInvalidBit, {bitPosition, FBitCount});
}

int32_t TDVEBitsArray::GetBitPositionByBitNo(int32_t bitNo) const {
  if (bitNo < 0 || bitNo >= FBitCount) throw EDVEException(10429, kInvalidBit, {bitNo, FBitCount});
  if (FBitCount == FNonZeroBitCount) return bitNo;
  const uint8_t* bits = FBits.data();
  int32_t count = 0;
  for (int32_t i = 0; i < bitNo / 8; ++i) count += kBitsTable[bits[i]];
  count += kBitsTable[bits[bitNo / 8] & ((2u << (bitNo % 8)) - 1)];
  return count > 0 ? count - 1 : 0;
}

void TDVEBitsArray::SaveToStream(platform::TStream& stream) const {
  DVEWriteInt32ToStream(FBitCount, stream, 10398);
  DVEWriteInt32ToStream(FNonZeroBitCount, stream, 10427);
  if (FBitCount > 0) {
    if (!FBits) throw EDVEException(10399, u"Nil pointer occured");
    DVEWriteBufferToStream(FBits.data(), StorageBytes(), stream, 10400);
  }
}

void TDVEBitsArray::LoadFromStream(platform::TStream& stream) {
  const int32_t bitCount = DVEReadInt32FromStream(stream, 10401);
  const int32_t setCount = DVEReadInt32FromStream(stream, 10426);
  const int64_t bytes = bitCount < 0 ? bitCount : (static_cast<int64_t>(bitCount) + 7) / 8;
  DVECheckStreamHolds(stream, bytes, 10402);
  SetSize(0);
  SetSize(bitCount);
  if (bitCount > 0) DVEReadBufferFromStream(FBits.data(), static_cast<int32_t>(bytes), stream, 10402);
  FNonZeroBitCount = setCount;
}

}  // namespace dve
