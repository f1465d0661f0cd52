// The database component as far as its session needs it: its name, kind and
// binding to a session, and the reference count of the datasets that use it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/rtl/Classes.h"

namespace dve {

class TDVEBaseSession;
class TDVESession;

class TDVEDatabase : public platform::TComponent {
 public:
  // Made by a session, it joins that session; otherwise the default one.
  // Joining activates the session.
  explicit TDVEDatabase(platform::TComponent* owner);
  ~TDVEDatabase() override;
  const char* ClassName() const override { return "TDVEDatabase"; }

  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value) { FDatabaseName = value; }
  const std::string& SessionName() const { return FSessionName; }
  void StoreSessionName(const std::string& value) { FSessionName = value; }
  TDVESession* Session() const { return FSession; }
  // Leaves the old session and joins the new one (nil: none).
  void SetSession(TDVESession* session);

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value) { FInMemory = value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value) { FKeepConnection = value; }
  bool HandleShared() const { return FHandleShared; }
  void SetHandleShared(bool value) { FHandleShared = value; }

  // The engine session while connected; nil while disconnected.
  TDVEBaseSession* Handle() const { return FHandle; }
  bool Connected() const { return FHandle != nullptr; }
  void Open();
  void Close();

  // The count of users; read and changed under RefCountLock.
  std::mutex& RefCountLock() { return FRefCountLock; }
  int32_t& RefCount() { return FRefCount; }

 private:
  std::string FDatabaseName;
  std::string FSessionName;
  TDVESession* FSession = nullptr;  // not owned
  TDVEBaseSession* FHandle = nullptr;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FKeepConnection = true;
  bool FHandleShared = false;
  std::mutex FRefCountLock;
  int32_t FRefCount = 0;
};

}  // namespace dve
