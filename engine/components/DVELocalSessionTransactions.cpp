// The session's one transaction on its database object.
#include <mutex>

#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVETransaction.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

constexpr char16_t kNilPointer[] = u"Nil pointer occured";
constexpr char16_t kNotStarted[] = u"Transaction is not started in database '%s'";

std::u16string NameOf(const TDVEDatabaseData& d) {
  return platform::AnsiToWide(d.DatabaseName());
}

}  // namespace

bool TDVELocalSession::GetInTransaction() {
  return FTransaction != nullptr;
}

void TDVELocalSession::StartTransaction() {
  TDVEDatabaseData& d = Attached(10813);
  if (FTransaction) throw EDVEException(10814, u"Transaction already started in database '%s'", {NameOf(d)});
  std::lock_guard lock(DVEDatabaseDataList());
  if (d.DatabaseName() == "TEMP")
    throw EDVEException(10831, u"Cannot start transaction. Only disk databases are allowed for this");
  FTransaction = std::make_unique<TDVETransaction>(this, &d);
}

void TDVELocalSession::Commit(bool flushFileBuffers) {
  TDVEDatabaseData& d = Attached(10815);
  if (!FTransaction) throw EDVEException(10816, kNotStarted, {NameOf(d)});
  // A commit that raises has rolled back; the object stays until the next
  // rollback, disconnect or destruction.
  FTransaction->Commit(flushFileBuffers);
  FTransaction.reset();
}

void TDVELocalSession::Rollback() {
  TDVEDatabaseData& d = Attached(10817);
  if (!FTransaction) throw EDVEException(10818, kNotStarted, {NameOf(d)});
  std::unique_ptr<TDVETransaction> t = std::move(FTransaction);
  t->Rollback();
}

void TDVELocalSession::EndTransactionQuietly() noexcept {
  std::unique_ptr<TDVETransaction> t = std::move(FTransaction);
  if (!t || t->IsFinished()) return;
  // The session goes on detaching; a failed rollback has nobody to tell.
  DVECleanUpAfterError([&] { t->Rollback(); });
}

}  // namespace dve
