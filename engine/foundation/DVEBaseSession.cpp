#include "engine/foundation/DVEBaseSession.h"

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVESQLParams.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- TDVEBaseSession ----

TDVEBaseSession::TDVEBaseSession() = default;

TDVEBaseSession::~TDVEBaseSession() {
  WipeCryptoSettings();
}

void TDVEBaseSession::WipeCryptoSettings() noexcept {
  // The records wipe what they give back: the old password bytes and keys
  // are zeroed as the empty records replace them.
  CryptoParams = TDVECryptoInfo();
  ConnectParams.CryptoParams = TDVECryptoInfo();
}

void TDVEBaseSession::CreateDatabase() {
  throw EDVEException(10888, u"Error - operation is not supported");
}

TDVESessionNamedObject* TDVEBaseSession::GetNamedObject(std::u16string_view objectName) const {
  for (const auto& o : FSessionNamedObjectList)
    if (o->Name == objectName) return o.get();
  return nullptr;
}

void TDVEBaseSession::SetSequenceValue(const std::u16string& name, int64_t value) {
  if (auto* o = dynamic_cast<TDVESessionNamedObjectSequenceValue*>(GetNamedObject(name))) {
    o->Value = value;
    return;
  }
  FSessionNamedObjectList.push_back(std::make_unique<TDVESessionNamedObjectSequenceValue>(name, value));
}

void TDVEBaseSession::SetDatabaseParams(TDVESQLDatabaseParams& dbParams) {
  dbParams.Session = this;
  dbParams.ParamsSet = true;
  dbParams.DatabaseName = DatabaseName;
  dbParams.SessionName = SessionName;
  dbParams.InMemory = InMemory;
  dbParams.RequestLive = true;
  dbParams.Params = nullptr;
  dbParams.CaseInsensitive = CaseInsensitive;
}

// ---- TDVESQLProcessor ----

TDVESQLProcessor::TDVESQLProcessor() : SQLParams(std::make_unique<TDVESQLParams>()) {}

TDVESQLProcessor::TDVESQLProcessor(TDVECursorDataset* query) : TDVESQLProcessor() {
  DVEQuery = query;
}

TDVESQLProcessor::~TDVESQLProcessor() = default;

TDVECursor* TDVESQLProcessor::OpenQuery(TDVEWideStringList* /*tableNames*/) {
  FParamsChanged = false;
  if (SQLParams->Count() > 0) {
    const uint32_t hash = SQLParams->GetHashValue();
    if (!FNeverOpened && hash != FParamsHash) UpdateParams();
    FParamsHash = hash;
  }
  RowsAffected = 0;
  return nullptr;
}

std::unique_ptr<TDVECursor> TDVESQLProcessor::ResetRootAOCursorInResultDataset() {
  return nullptr;
}

void TDVESQLProcessor::ExecuteQuery() {
  OpenQuery(nullptr);
}

void DVECommitOwnTransaction(TDVEBaseSession& session, bool flushFileBuffers) {
  platform::TOnFailure onFailure([&] {
    if (session.GetInTransaction()) session.Rollback();
  });
  session.Commit(flushFileBuffers);
}

}  // namespace dve
