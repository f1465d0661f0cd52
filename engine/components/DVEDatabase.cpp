#include "engine/components/DVEDatabase.h"

#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

TDVEDatabase::TDVEDatabase(platform::TComponent* owner) : TComponent(owner) {
  auto* session = dynamic_cast<TDVESession*>(owner);
  SetSession(session != nullptr ? session : DVEDefaultSession());
}

TDVEDatabase::~TDVEDatabase() {
  Destroying();
  Close();
  SetSession(nullptr);
}

void TDVEDatabase::SetSession(TDVESession* session) {
  if (session == FSession) return;
  if (FSession != nullptr) {
    TDVESession* old = FSession;
    FSession = nullptr;
    old->UnregisterDatabase(this);
  }
  if (session == nullptr) return;
  session->RegisterDatabase(this);
  FSession = session;
  FSessionName = session->SessionName();
}

void TDVEDatabase::Open() {
  // Connecting makes the engine session of the database.
  DVERaiseNotAvailableYet(u"TDVEDatabase.Open");
}

void TDVEDatabase::Close() {
  // Nothing is connected until Open connects.
}

}  // namespace dve
