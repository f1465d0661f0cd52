#include "engine/foundation/DVETypesNames.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace namearray;

int32_t GrowthStep(int32_t size) {
  if (size < 128) return 128;
  if (size < 512) return 256;
  if (size < 1024) return 512;
  if (size < 5120) return 1024;
  if (size < 51200) return 5120;
  if (size <= 102400) return 10240;
  return 102400;
}

int32_t ByteLength(std::u16string_view name) {
  return platform::CheckedMul<int32_t>(static_cast<int32_t>(std::min<size_t>(name.size(), INT32_MAX)), 2);
}

}  // namespace

TDVEObjectNameArray::TDVEObjectNameArray() {
  MakeEmpty();
}

int32_t TDVEObjectNameArray::ReadInt(int32_t offset) const {
  return static_cast<int32_t>(platform::GetU32(FBuffer.data() + offset));
}

void TDVEObjectNameArray::WriteInt(int32_t offset, int32_t value) {
  platform::PutU32(FBuffer.data() + offset, static_cast<uint32_t>(value));
}

void TDVEObjectNameArray::MakeEmpty() {
  FBuffer = TDVEMemoryBlock(kHeaderSize, true);
  FAllocatedSize = kHeaderSize;
  WriteInt(kUsedSizeOffset, kHeaderSize);
  FItemOffsets.SetSize(0);
}

void TDVEObjectNameArray::Clear() {
  MakeEmpty();
}

void TDVEObjectNameArray::SetUsedSize(int32_t size) {
  const int32_t used = UsedSize();
  if (size == used) return;
  if (size > FAllocatedSize) {
    const int32_t grown =
        platform::CheckedAdd<int32_t>(FAllocatedSize, std::max(GrowthStep(size), size - FAllocatedSize));
    FBuffer.Resize(grown);
    FAllocatedSize = grown;
  } else if (size < used && FAllocatedSize - size > FAllocatedSize / 10) {
    FBuffer.Resize(size);
    FAllocatedSize = size;
  }
  WriteInt(kUsedSizeOffset, size);
}

int32_t TDVEObjectNameArray::Add(std::u16string_view name) {
  const int32_t length = ByteLength(name);
  const int32_t offset = UsedSize();
  SetUsedSize(platform::CheckedAdd<int32_t>(offset, platform::CheckedAdd<int32_t>(kLengthSize, length)));
  FItemOffsets.Append(offset);
  WriteInt(offset, length);
  platform::StoreUtf16LE(name, FBuffer.data() + offset + kLengthSize);
  WriteInt(kCountOffset, FItemOffsets.ItemCount);
  return FItemOffsets.ItemCount - 1;
}

std::u16string TDVEObjectNameArray::GetString(int32_t itemIndex) const {
  if (itemIndex < 0 || itemIndex >= Count()) return {};
  const int32_t offset = FItemOffsets.Items[itemIndex];
  const int32_t length = ReadInt(offset);
  return platform::LoadUtf16LE(FBuffer.data() + offset + kLengthSize, static_cast<size_t>(length / 2));
}

void TDVEObjectNameArray::SetString(int32_t itemIndex, std::u16string_view name) {
  if (itemIndex < 0 || itemIndex >= Count()) return;
  const int32_t offset = FItemOffsets.Items[itemIndex];
  const int32_t oldLength = ReadInt(offset);
  const int32_t newLength = ByteLength(name);
  const int32_t next = offset + kLengthSize + oldLength;
  const int32_t used = UsedSize();
  if (newLength > oldLength) {
    const int32_t d = newLength - oldLength;
    SetUsedSize(platform::CheckedAdd<int32_t>(used, d));
    std::memmove(FBuffer.data() + next + d, FBuffer.data() + next, static_cast<size_t>(used - next));
    for (int32_t i = itemIndex + 1; i < Count(); ++i) FItemOffsets.Items[i] += d;
  } else if (newLength < oldLength) {
    const int32_t d = oldLength - newLength;
    std::memmove(FBuffer.data() + next - d, FBuffer.data() + next, static_cast<size_t>(used - next));
    for (int32_t i = itemIndex + 1; i < Count(); ++i) FItemOffsets.Items[i] -= d;
    SetUsedSize(used - d);
  }
  platform::StoreUtf16LE(name, FBuffer.data() + offset + kLengthSize);
  if (newLength != oldLength) WriteInt(offset, newLength);
}

void TDVEObjectNameArray::Delete(int32_t itemIndex) {
  if (itemIndex < 0 || itemIndex >= Count()) return;
  const int32_t offset = FItemOffsets.Items[itemIndex];
  const int32_t entry = kLengthSize + ReadInt(offset);
  const int32_t used = UsedSize();
  std::memmove(FBuffer.data() + offset, FBuffer.data() + offset + entry, static_cast<size_t>(used - offset - entry));
  FItemOffsets.Delete(itemIndex);
  for (int32_t i = itemIndex; i < Count(); ++i) FItemOffsets.Items[i] -= entry;
  SetUsedSize(used - entry);
  WriteInt(kCountOffset, Count());
}

void TDVEObjectNameArray::Assign(const TDVEObjectNameArray* source) {
  if (source == nullptr || source == this) return;
  if (source->Count() == 0) {
    Clear();
    return;
  }
  TDVEMemoryBlock copy(source->FAllocatedSize);
  std::memcpy(copy.data(), source->FBuffer.data(), static_cast<size_t>(source->FAllocatedSize));
  FBuffer = std::move(copy);
  FAllocatedSize = source->FAllocatedSize;
  FItemOffsets.Assign(source->FItemOffsets);
}

int32_t TDVEObjectNameArray::SaveToStream(platform::TStream& stream, bool countSize) const {
  if (countSize) return UsedSize();
  DVEWriteBufferToStream(FBuffer.data(), UsedSize(), stream, 11954);
  return 0;
}

void TDVEObjectNameArray::LoadFromStream(platform::TStream& stream) {
  uint8_t head[4];
  DVEReadBufferFromStream(head, 4, stream, 11955);
  const auto used = static_cast<int32_t>(platform::GetU32(head));
  if (used <= 0) {
    MakeEmpty();
    return;
  }
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  auto damaged = [&] { return EDVEException(11956, kDVEStreamReadErrorText, {position, size, used - 4, 0}); };
  if (used < kHeaderSize || used - 4 > size - position) throw damaged();
  TDVEMemoryBlock buffer(used);
  std::memcpy(buffer.data(), head, 4);
  DVEReadBufferFromStream(buffer.data() + 4, used - 4, stream, 11956);
  // Rebuild the offsets, checking every entry against the used size.
  const uint8_t* p = buffer.data();
  auto at = [p](int32_t offset) { return static_cast<int32_t>(platform::GetU32(p + offset)); };
  const int32_t count = at(kCountOffset);
  if (count < 0 || count > (used - kHeaderSize) / kLengthSize) throw damaged();
  TDVEIntegerArray offsets(0, 10, 100);
  int32_t offset = kHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    if (used - offset < kLengthSize) throw damaged();
    const int32_t length = at(offset);
    if (length < 0 || length > used - offset - kLengthSize) throw damaged();
    offsets.Append(offset);
    offset += kLengthSize + length;
  }
  FBuffer = std::move(buffer);
  FAllocatedSize = used;
  FItemOffsets.Assign(offsets);
}

}  // namespace dve
