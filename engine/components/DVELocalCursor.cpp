// Construction, destruction and the helpers the table-level operations share.
#include "engine/components/DVELocalCursor.h"

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVETableData.h"

namespace dve {

TDVELocalCursor::TDVELocalCursor(TDVEBaseSession* session) {
  Session = session;
}

TDVELocalCursor::~TDVELocalCursor() {
  // Each step has its own guard, so a failing CloseTable does not keep the buffer and the saved
  // position from being freed.
  DVECleanUpInDestructor([&] { CloseTable(); });
  DVECleanUpInDestructor([&] { FTempRecordBuffer.Free(); });
  DVECleanUpInDestructor([&] { FreeSavedPosition(); });
}

TDVEDatabaseData* TDVELocalCursor::SessionDatabaseData() const {
  return Session ? Session->GetDatabaseData() : nullptr;
}

void TDVELocalCursor::CheckNoTransaction(int32_t code) const {
  // Memory and temporary cursors pass, as does a cursor without a session. The caller supplies the
  // code, so the error number tells which operation was refused.
  if (IsDiskCursor() && Session && Session->GetInTransaction()) {
    throw EDVEException(code, u"Cannot perform this operation inside a transaction");
  }
}

}  // namespace dve
