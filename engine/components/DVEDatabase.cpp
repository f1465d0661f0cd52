#include "engine/components/DVEDatabase.h"

#include <atomic>
#include <cstdio>

#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVENotAvailable.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

constexpr char16_t kOpenDatabase[] = u"Cannot perform this operation on an open database";

std::atomic<uint32_t> gNextSerialNumber{1};

bool SameAnsiText(const std::string& a, const std::string& b) {
  return platform::UpperCaseWide(platform::AnsiToWide(a)) == platform::UpperCaseWide(platform::AnsiToWide(b));
}

std::u16string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return platform::AnsiToWide(text);
}

}  // namespace

TDVEDatabase::TDVEDatabase(platform::TComponent* owner) : TComponent(owner), FSerialNumber(gNextSerialNumber++) {
  if (owner != nullptr && owner->HasState(platform::csDesigning)) DVEDesignMode = true;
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

void TDVEDatabase::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  if (!FSkipDatabaseNameCheck) {
    Close();
    if (!HasState(platform::csLoading)) {
      CheckClosed();
      ValidateName(value);
    }
  }
  FDatabaseName = value;
}

void TDVEDatabase::SetInMemory(bool value) {
  if (value == FInMemory) return;
  if (Connected()) {
    Close();
    if (!HasState(platform::csLoading)) {
      CheckClosed();
      ValidateName(FDatabaseName);
    }
  }
  FInMemory = value;
}

double TDVEDatabase::FormatVersion() const {
  return FHandle != nullptr ? FHandle->GetFormatVersion() : 13.0;
}

void TDVEDatabase::ValidateName(const std::string& name) {
  if (FSkipDatabaseNameCheck || name.empty() || FSession == nullptr) return;
  TDVEDatabase* other = nullptr;
  FSession->LockSession(false);
  try {
    for (int32_t i = 0; i < FSession->DatabaseCount(); ++i) {
      TDVEDatabase* db = FSession->Databases(i);
      if (db != this && SameAnsiText(db->FDatabaseName, name) && db->FInMemory == FInMemory &&
          db->FTemporary == FTemporary) {
        other = db;
        break;
      }
    }
  } catch (...) {
    FSession->UnlockSession();
    throw;
  }
  FSession->UnlockSession();
  if (other == nullptr || (other->FHandleShared && FHandleShared)) return;
  int32_t count = 0;
  {
    std::lock_guard lock(other->FRefCountLock);
    count = other->FRefCount;
  }
  if (count <= 0) return;
  const std::u16string crlf = u"\r\n";
  platform::DatabaseError(std::u16string(kOpenDatabase) + u" 3" + crlf + u"Temporary = " +
                              (other->FTemporary ? u"True" : u"False") + crlf + u"RefCount = " +
                              platform::AnsiToWide(std::to_string(count)) + crlf + u"Name = " +
                              platform::AnsiToWide(name) + crlf + u"Database = " + Hex8(other->FSerialNumber) + crlf +
                              u"Self = " + Hex8(FSerialNumber),
                          this);
}

void TDVEDatabase::CheckClosed() {
  if (!Connected()) return;
  if (HasState(platform::csDesigning)) {
    Close();
    return;
  }
  platform::DatabaseError(std::u16string(kOpenDatabase) + u" 4", this);
}

void TDVEDatabase::CheckDisconnected() {
  if (Connected()) platform::DatabaseError(std::u16string(kOpenDatabase) + u" 2", this);
}

void TDVEDatabase::Open() {
  // Connecting makes the engine session of the database.
  DVERaiseNotAvailableYet(u"TDVEDatabase.Open");
}

void TDVEDatabase::Close() {
  // Nothing is connected until Open connects.
}

}  // namespace dve
