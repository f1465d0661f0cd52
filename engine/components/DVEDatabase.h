// The database component as far as its session needs it: its name, kind and
// binding to a session, and the reference count of the datasets that use it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/components/DVEDatabaseEditors.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVEBaseSession;
class TDVESession;

class TDVEDatabase : public platform::TComponent {
 public:
  // Made by a session, it joins that session; otherwise the default one.
  // Joining activates the session. Made on a design-time owner, it sets the
  // engine's design mode.
  explicit TDVEDatabase(platform::TComponent* owner);
  ~TDVEDatabase() override;
  const char* ClassName() const override { return "TDVEDatabase"; }

  const std::string& DatabaseName() const { return FDatabaseName; }
  // Unless SkipDatabaseNameCheck: the component must be closed and the
  // name free (ValidateName).
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  void StoreSessionName(const std::string& value) { FSessionName = value; }
  TDVESession* Session() const { return FSession; }
  // Leaves the old session and joins the new one (nil: none).
  void SetSession(TDVESession* session);

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value) { FKeepConnection = value; }
  bool HandleShared() const { return FHandleShared; }
  void SetHandleShared(bool value) { FHandleShared = value; }
  bool SkipDatabaseNameCheck() const { return FSkipDatabaseNameCheck; }
  void SetSkipDatabaseNameCheck(bool value) { FSkipDatabaseNameCheck = value; }

  TDVEOptionsEditor& Options() { return *FOptions; }
  TDVELockParamsEditor& LockParams() { return *FLockParams; }
  TDVEBackupParamsEditor& BackupParams() { return *FBackupParams; }
  TDVECryptoParamsEditor& CryptoParams() { return *FCryptoParams; }

  // The connected file's format version; 13.0 while disconnected.
  double FormatVersion() const;
  // Has no effect.
  void SetFormatVersion(double /*value*/) {}

  // Raises "Cannot perform this operation on an open database 3" naming
  // both components when another component of the session with that name,
  // InMemory and Temporary is in use (unless both share their handle).
  void ValidateName(const std::string& name);
  // A connected component is closed at design time; otherwise " 4".
  void CheckClosed();
  // " 2" when connected.
  void CheckDisconnected();
  // Given when the component is made; names it in messages.
  uint32_t SerialNumber() const { return FSerialNumber; }

  // The engine session while connected; nil while disconnected.
  TDVEBaseSession* Handle() const { return FHandle; }
  bool Connected() const { return FHandle != nullptr; }
  void Open();
  void Close();

  // The count of users; read and changed under RefCountLock.
  std::mutex& RefCountLock() { return FRefCountLock; }
  int32_t& RefCount() { return FRefCount; }

 private:
  uint32_t FSerialNumber;
  std::string FDatabaseName;
  std::string FSessionName;
  TDVESession* FSession = nullptr;  // not owned
  TDVEBaseSession* FHandle = nullptr;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FKeepConnection = true;
  bool FHandleShared = false;
  bool FSkipDatabaseNameCheck = false;
  std::unique_ptr<TDVEBackupParamsEditor> FBackupParams = std::make_unique<TDVEBackupParamsEditor>();
  std::unique_ptr<TDVELockParamsEditor> FLockParams = std::make_unique<TDVELockParamsEditor>();
  std::unique_ptr<TDVEOptionsEditor> FOptions = std::make_unique<TDVEOptionsEditor>();
  std::unique_ptr<TDVECryptoParamsEditor> FCryptoParams = std::make_unique<TDVECryptoParamsEditor>();
  std::mutex FRefCountLock;
  int32_t FRefCount = 0;
};

}  // namespace dve
