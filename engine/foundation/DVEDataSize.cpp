#include "engine/foundation/DVEDataSize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

void StartDataSize() {
  DVEAcquireMemoryManager();
}
void StopDataSize() {
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kUnit(uoDataSize, "DVEDataSize", &StartDataSize, &StopDataSize);

}  // namespace

int32_t DVEGetDataSize(TDVEBaseFieldType dataType, int32_t length) {
  switch (dataType) {
    case bftChar:
    case bftVarchar:
      return length + 1;
    case bftWideChar:
    case bftWideVarchar:
      return 2 * (length + 1);
    case bftSignedInt8:
    case bftUnsignedInt8:
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftDateTime:
    case bftBlob:
    case bftClob:
    case bftWideClob:
    case bftCurrency:
      return 8;
    case bftExtended:
      return 10;
    case bftBytes:
    case bftVarBytes:
      return length;
    default:
      throw EDVEException(30050, u"Unknown DataType: '%s'", {platform::AnsiToWide(BaseFieldTypeToSqlName(dataType))});
  }
}

void DVECopyValueToNewBuffer(TDVEBaseFieldType dataType, const void* data, uint8_t*& buffer, int32_t& bufferSize) {
  buffer = nullptr;
  bufferSize = 0;
  const void* from = data;
  int64_t copyBytes;
  int64_t size;
  bool zeroFill = false;
  if (dataType == bftChar || dataType == bftVarchar) {
    const auto& text = *static_cast<const std::string*>(data);
    if (text.empty()) return;
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw EDVEException(30054, u"Cannot copy data into new memory");
    from = text.data();
    copyBytes = static_cast<int64_t>(text.size());
    size = DVEGetDataSize(dataType, static_cast<int32_t>(text.size()));
    zeroFill = true;
  } else if (dataType == bftWideChar || dataType == bftWideVarchar) {
    const auto& text = *static_cast<const std::u16string*>(data);
    if (text.empty()) return;
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2 - 1))
      throw EDVEException(30054, u"Cannot copy data into new memory");
    from = text.data();
    copyBytes = 2 * static_cast<int64_t>(text.size());
    size = DVEGetDataSize(dataType, static_cast<int32_t>(text.size()));
    zeroFill = true;
  } else {
    size = DVEGetDataSize(dataType, 0);
    copyBytes = size;
    if (size <= 0) return;
  }
  // An allocation failure passes on: a value must not turn NULL silently.
  TDVEMemoryBlock block(size, zeroFill);
  std::memcpy(block.data(), from, static_cast<size_t>(copyBytes));
  buffer = static_cast<uint8_t*>(block.release());
  bufferSize = static_cast<int32_t>(size);
}

int32_t DVEVarBytesLength(const uint8_t* stored, int32_t size) {
  if (stored == nullptr || size < kDVEVarBytesLengthSize) return 0;
  const int32_t length = stored[0] | (stored[1] << 8);
  return std::min(length, size - kDVEVarBytesLengthSize);
}

}  // namespace dve
