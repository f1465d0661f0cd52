// The database component as far as its session needs it: its name, kind and
// binding to a session, and the reference count of the datasets that use it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/components/DVEDatabaseEditors.h"
#include "engine/foundation/DVEBaseSession.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVEBaseSession;
class TDVESession;

class TDVEDatabase : public platform::TComponent {
 public:
  // Named "VivadozudDB_" with its serial number and the thread's id.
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
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  void SetCaseInsensitive(bool value);
  // Setting one file name form clears the other.
  const std::string& DatabaseFileNameAnsi() const { return FDatabaseFileNameAnsi; }
  void SetDatabaseFileNameAnsi(const std::string& value);
  const std::u16string& DatabaseFileNameUnicode() const { return FDatabaseFileNameUnicode; }
  void SetDatabaseFileNameUnicode(const std::u16string& value);
  const std::u16string& DatabaseFileName() const { return FDatabaseFileNameUnicode; }
  void SetDatabaseFileName(const std::u16string& value) { SetDatabaseFileNameUnicode(value); }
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
  // "Database is not opened" while disconnected.
  void CheckConnected() const;

  // Forwarded to the connection; each raises "Database is not opened"
  // while disconnected.
  bool InTransaction();
  void StartTransaction();
  void Commit(bool flushFileBuffers = true);
  void Rollback();
  void FlushFileBuffers();
  std::u16string GetTableComment(const std::u16string& tableName);
  void SetTableComment(const std::u16string& tableName, const std::u16string& comment);
  void CreateStoredFunction(const std::u16string& sqlScript);
  void DropStoredFunction(const std::u16string& functionName);
  void AlterStoredFunction(const std::u16string& functionName, const std::u16string& newSQLScript);
  bool ExecuteStoredFunction(const std::u16string& functionName, TDVEVariant& resultValue, TDVESQLParams& params);
  std::u16string FindStoredFunction(const std::u16string& functionName);
  void GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                          bool sortNamesByAlphabet);
  void GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                          bool sortNamesByAlphabet);
  void ExportStoredFunctionsToSQL(std::u16string& sql);
  void CreateView(const std::u16string& viewName, const std::u16string& selectStatement, TDVEWideStringList* columns,
                  bool bWithCheckOption, const std::u16string& comment);
  void DropView(const std::u16string& viewName, bool bCascade);
  // Forwarded when connected; nothing otherwise.
  void RemoveAllLocks();
  void ClearCache();
  // In memory, or a file of format 5.10 or later; needs no connection.
  bool IsStoredFunctionManagerExists() const;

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
  TDVEBaseSession& Connection();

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
  bool FExclusive = true;
  bool FReadOnly = false;
  bool FCaseInsensitive = false;
  std::string FDatabaseFileNameAnsi;
  std::u16string FDatabaseFileNameUnicode;
  std::unique_ptr<TDVEBackupParamsEditor> FBackupParams = std::make_unique<TDVEBackupParamsEditor>();
  std::unique_ptr<TDVELockParamsEditor> FLockParams = std::make_unique<TDVELockParamsEditor>();
  std::unique_ptr<TDVEOptionsEditor> FOptions = std::make_unique<TDVEOptionsEditor>();
  std::unique_ptr<TDVECryptoParamsEditor> FCryptoParams = std::make_unique<TDVECryptoParamsEditor>();
  std::mutex FRefCountLock;
  int32_t FRefCount = 0;
};

}  // namespace dve
