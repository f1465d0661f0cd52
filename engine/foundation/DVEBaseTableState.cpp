#include "engine/foundation/DVEBaseTableState.h"

#include <cstring>
#include "platform/rtl/ByteOrder.h"

namespace dve {

void TDVETableState::Encode(uint8_t* out) const {
  using namespace tablestate;
  platform::PutU32(out + kTableStateOffset, TableState);
  out[kTableMetaDataStateOffset] = TableMetaDataState;
  platform::PutU16(out + kTableFailureFlagsOffset, TableFailureFlags);
  out[kLastTableOperationOffset] = static_cast<uint8_t>(LastTableOperation);
  platform::PutF64(out + kLastModificationDateOffset, LastModificationDate);
}

TDVETableState TDVETableState::Decode(const uint8_t* in) {
  using namespace tablestate;
  TDVETableState s;
  s.TableState = platform::GetU32(in + kTableStateOffset);
  s.TableMetaDataState = in[kTableMetaDataStateOffset];
  s.TableFailureFlags = platform::GetU16(in + kTableFailureFlagsOffset);
  s.LastTableOperation = static_cast<TDVELastTableOperation>(in[kLastTableOperationOffset]);
  s.LastModificationDate = platform::GetF64(in + kLastModificationDateOffset);
  return s;
}

}  // namespace dve
