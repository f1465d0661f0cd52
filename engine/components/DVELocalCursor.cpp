// Construction, destruction and the helpers the table-level operations share.
#include "engine/components/DVELocalCursor.h"

#include "engine/foundation/DVEStreams.h"

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVETableData.h"

namespace dve {

TDVELocalCursor::TDVELocalCursor(TDVEBaseSession* session) {
  Session = session;
}

TDVELocalCursor::~TDVELocalCursor() {
  try {
    CloseTable();
  } catch (...) {  // a destructor cannot report; the table object stays its database's
  }
  try {
    FTempRecordBuffer.Free();
  } catch (...) {  // as above
  }
  try {
    FreeSavedPosition();
  } catch (...) {  // as above
  }
}

TDVEDatabaseData* TDVELocalCursor::SessionDatabaseData() const {
  return Session ? Session->GetDatabaseData() : nullptr;
}

void TDVELocalCursor::CheckNoTransaction(int32_t code) const {
  if (IsDiskCursor() && Session && Session->GetInTransaction()) {
    throw EDVEException(code, u"Cannot perform this operation inside a transaction");
  }
}

}  // namespace dve
