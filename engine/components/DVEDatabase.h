// The database component: one database of the engine (a disk file, an
// in-memory database or the temporary database) reached by name through its
// session. It holds the connection parameters, owns the engine session (the
// handle) while it is connected, keeps the datasets bound to it, relays
// record, SQL and progress events, and offers the database-wide operations
// and the operations on the database as a whole file.
//
// Locks, in the order they are taken: the sessions lock (LockSession of the
// component's session, around making and connecting a handle), the engine's
// list of open databases, a database's own lock. The reference count has a
// lock of its own, never held while another is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/components/DVEDatabaseEditors.h"
#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVEBaseSession;
class TDVEDataSet;
class TDVEQuery;
class TDVESession;
class TDVESessionBoundDataSet;
class TDVEStream;

enum TDVEDatabaseOperation : uint8_t {
  dbopCompact,
  dbopRepair,
  dbopCopy,
  dbopChangeDatabaseSettings,
  dbopBackup,
  dbopRestore
};

enum TDVETableOperation : uint8_t {
  tbopImport,
  tbopExport,
  tbopCopy,
  tbopRestructure,
  tbopRepair,
  tbopBatchAppend,
  tbopBatchUpdate,
  tbopBatchAppendUpdate,
  tbopBatchCopy,
  tbopBatchDelete
};

// The values of a record's fields, in field order (not owned).
using TDVEFieldValues = std::span<TDVEVariant* const>;

// Progress in percent; a handler stops the operation by setting abort.
using TDVEDatabaseProgress =
    std::function<void(platform::TComponent* sender, double progress, TDVEDatabaseOperation operation, bool& abort)>;
using TDVETableProgress =
    std::function<void(platform::TComponent* sender, double progress, TDVETableOperation operation, bool& abort)>;
using TDVEBeforeInsertRecord =
    std::function<void(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues fieldValues, bool& abort)>;
using TDVEBeforeDeleteRecord = TDVEBeforeInsertRecord;
using TDVEAfterInsertRecord =
    std::function<void(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues fieldValues)>;
using TDVEAfterDeleteRecord = TDVEAfterInsertRecord;
using TDVEBeforeUpdateRecord =
    std::function<void(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues oldFieldValues,
                       TDVEFieldValues newFieldValues, bool& abort)>;
using TDVEAfterUpdateRecord = std::function<void(TDVEDataSet* sender, const std::u16string& tableName,
                                                 TDVEFieldValues oldFieldValues, TDVEFieldValues newFieldValues)>;
using TDVEBeforeExecuteSQL = std::function<void(TDVEQuery* sender, bool& abort)>;
using TDVEAfterExecuteSQL = std::function<void(TDVEQuery* sender)>;
using TDVEOnError = std::function<void(platform::TComponent* sender, int32_t errorCode, int32_t nativeError,
                                       const std::string& errorMessage)>;
using TDVEOnClientReceiveTextMessage = std::function<void(const std::string& text)>;
using TDVEOnClientReceiveUnicodeTextMessage = std::function<void(const std::u16string& text)>;
using TDVEOnClientReceiveBinaryMessage = std::function<void(const char* buffer, int32_t size)>;
using TDVEOnClientReceiveStreamMessage = std::function<void(platform::TStream& stream)>;

// A restore refused on what the backup gave back: not the bytes whose
// checksum the backup recorded, or (a backup without one) a database file
// that the consistency check finds damaged.
inline constexpr int32_t kDVEBackupChecksumMismatch = 50064;
inline constexpr int32_t kDVERestoredFileDamaged = 50065;

// What a backup file says about itself (GetBackupInfo).
struct TDVEBackupInfo {
  double Date = 0;  // date-time of the backup
  int64_t FileSize = 0;
  std::u16string Description;
  bool Encrypted = false;
  bool EncryptedByPassword = false;
  int32_t TableCount = 0;
};

class TDVEDatabase : public platform::TComponent {
 public:
  // Named "VivadozudDB_" with its serial number and the thread's id.
  // Made by a session, it joins that session; otherwise the default one.
  // Joining activates the session. Made on a design-time owner, it sets the
  // engine's design mode.
  explicit TDVEDatabase(platform::TComponent* owner);
  // Closes (a failing close handler is dropped) and leaves the session.
  ~TDVEDatabase() override;
  const char* ClassName() const override { return "TDVEDatabase"; }

  // ---- Names and settings ----
  const std::string& DatabaseName() const { return FDatabaseName; }
  // Unless SkipDatabaseNameCheck: the component is closed, and outside
  // loading it must be closed (CheckClosed) and the name free (ValidateName).
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  // While loading only stored; otherwise CheckClosed, then a changed name is
  // stored and the component joins the session of that name when one exists
  // (none is made; joining a session activates it).
  void SetSessionName(const std::string& value);
  // Stored without any check or binding.
  void StoreSessionName(const std::string& value) { FSessionName = value; }
  TDVESession* Session() const { return FSession; }
  // Leaves the old session and joins the new one (nil: none), taking its
  // name.
  void SetSession(TDVESession* session);

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool KeepConnection() const { return FKeepConnection; }
  // Turned off while no dataset uses the component, it closes at once.
  void SetKeepConnection(bool value);
  bool HandleShared() const { return FHandleShared; }
  void SetHandleShared(bool value) { FHandleShared = value; }
  // Take effect at the next connection; while connected ReadOnly is what
  // the database reports.
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  // Passed to the handle and to every bound dataset.
  void SetCaseInsensitive(bool value);
  // Setting one file name form clears the other; a changed name disconnects.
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

  // ---- Checks ----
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

  // ---- Connection ----
  // The engine session while connected; nil while disconnected.
  TDVEBaseSession* Handle() const { return FHandle; }
  // Closes, then adopts a handle made elsewhere for this component's
  // session ("Database handle owned by a different session" otherwise); an
  // adopted handle is never freed here. Nil only closes.
  void SetHandle(TDVEBaseSession* value);
  bool Connected() const { return FHandle != nullptr; }
  // Opens or closes when the value changes; while loading only remembered;
  // at design time a failure goes to the application's handler.
  void SetConnected(bool value);
  // Connects when needed; every call counts one more user.
  void Open();
  // Ends the connection whatever the count.
  void Close();

  // The count of users; read and changed under RefCountLock.
  std::mutex& RefCountLock() { return FRefCountLock; }
  int32_t& RefCount() { return FRefCount; }
  // Read under RefCountLock.
  int32_t ReadRefCount();

  // ---- Bound datasets (not owned) ----
  int32_t DataSetCount() const { return static_cast<int32_t>(FDataSets.size()); }
  // Nil outside the list.
  TDVESessionBoundDataSet* GetDataSet(int32_t index) const;
  void AddDataSet(TDVESessionBoundDataSet* dataSet);
  // Removes the first matching entry.
  void RemoveDataset(TDVESessionBoundDataSet* dataSet);
  // The last first; a closing dataset leaves the list itself.
  void CloseDataSets();

  // ---- Database-wide operations ----
  // The table names. Disconnected, it connects for the call. A nil list
  // raises 10877 (11952 for the string list).
  void GetTablesList(TDVEWideStringList* list);
  void GetTablesList(platform::TStrings* list);
  TDVETableInfoArray GetTablesInfo(bool sortByTableName);
  TDVETableState GetTableState(const std::u16string& tableName);
  // False for an empty name, and when connecting for the call fails.
  bool TableExists(const std::u16string& tableName);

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
  // Renames the function (the session argument is not used).
  void AlterStoredFunctionRename(TDVEBaseSession* session, const std::u16string& functionName,
                                 const std::u16string& newFunctionName);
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
  // A local database has no server to send to: "Error - operation is not
  // supported".
  void SendMessage(const std::string& text);
  void SendMessage(const std::u16string& text);
  void SendMessage(const char* buffer, int32_t size);
  void SendMessage(platform::TStream& stream);

  // ---- Operations on the database as a whole ----
  // Each starts with the usual checks: a name unless Temporary ("Database
  // name missing"), the session bound and active, and disconnected (" 2").
  // Creates the file (or the in-memory database) under Options and
  // CryptoParams; stays disconnected.
  void CreateDatabase();
  // Deletes the file with its journal. 12166 (nothing deleted) while the
  // engine holds the file open in this process or another process holds
  // its lock; 11945 for an in-memory database with connected sessions;
  // 12167 for the temporary database.
  void DeleteDatabase();
  // Moves the file and takes the new name; a move that fails, a database in
  // use or a journal of an unfinished commit change nothing, silently.
  void RenameDatabase(const std::string& newDatabaseFileName, const std::u16string& newDatabaseFileNameUnicode);
  bool Exists();
  // False for a missing file.
  bool IsVivadozudDatabaseFile();
  // A missing file raises 10735, 10736, 10737.
  bool IsDatabaseEncrypted();
  bool IsDatabaseEncryptedByPassword();
  bool IsCryptoParamsValid();
  // 0 while disconnected.
  int32_t TotalPageCount();
  int32_t FreePageCount();
  int32_t UsedPageCount();
  // Used pages in percent of all pages.
  double Density();
  // Connects for the call when disconnected.
  void SaveDatabaseToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                            int32_t blockSize);

  // The multi-table stream: a 32-bit count of tables, then each table's
  // stream, written and read through one table component made for the call
  // (DVETableStreams.cpp). 11609 for a nil list, 11339 / 11342 when the
  // count cannot be written / read.
  void SaveTablesToStream(TDVEWideStringList* tableList, TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm,
                          uint8_t compressionMode, int32_t blockSize);
  void SaveAllTablesToStream(TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                             int32_t blockSize);
  void LoadAllTablesFromStream(TDVEStream& stream);

  // The database as SQL text; connects for the call when disconnected.
  std::u16string ExportDatabaseToSQL(const TDVESQLExportChoices& choices);

  // The rebuild (DVEDatabaseRebuild.cpp): every table, with its records, is
  // copied through the table component into a new database file, stored
  // functions and foreign keys after them; problems go to the log. A
  // rebuild in place (all but the copy) makes the new file beside the old
  // one and, when both are closed, puts it in the old one's place with one
  // rename; a failed or aborted rebuild leaves the old file as it was and
  // no new file behind. The component must be closed (" 4") and, except
  // for a copy, Exclusive (10743); it is left closed. The settings of the
  // new file are Options and CryptoParams as they stand (Open reads them
  // from the file). Replacing the file raises 12166 when another holds it
  // open, 50036 for an unfinished commit of it, 50047 when the rename fails.
  // 10740 in memory or temporary; a false rebuild raises 10739 with its log.
  void CompactDatabase();
  // Goes on past tables that cannot be copied; 10741 in memory or temporary.
  // A table not copied, or copied without some of the rows it counts, is a
  // loss: the log's last line names them and LastRepairLosses counts them.
  bool RepairDatabase(std::string& log, bool useLowLevelTableAccess);
  bool RepairDatabase(bool useLowLevelTableAccess);
  int32_t LastRepairLosses() const { return FLastRepairLosses; }
  // Into the named file, which the old one does not replace.
  bool CopyDatabase(std::string& log, const std::string& newDatabaseFileName,
                    const std::u16string& newDatabaseFileNameUnicode);
  bool CopyDatabase(const std::string& newDatabaseFileName, const std::u16string& newDatabaseFileNameUnicode);
  // The new file under these settings (nil: the component's own); the
  // component's editors stay as they are. The editors are not owned. 50029
  // in memory or temporary.
  bool ChangeDatabaseSettings(TDVEOptionsEditor* options, TDVECryptoParamsEditor* cryptoParams);
  // Appends the database file to a copy of a program file / takes an
  // appended database out of its program file. The usual checks; a missing
  // file 11286 / 11297, not Exclusive 11287 / 11299.
  void MakeExeDatabase(const std::string& exeFileName, const std::string& exeDatabaseFileName);
  void RemoveDatabaseFromExe();
  // Replaces an in-memory database by the one in the stream; open bound
  // datasets are closed and opened again. A disk database has no stream
  // form: platform::EAbstractError before anything is closed or deleted.
  void LoadDatabaseFromStream(TDVEStream& stream);
  // The stream operations on a file (the ANSI name when given): saving
  // creates it, loading reads it while others may not write to it.
  void SaveDatabaseToFile(const std::string& fileName, const std::u16string& fileNameUnicode,
                          TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode, int32_t blockSize);
  void LoadDatabaseFromFile(const std::string& fileName, const std::u16string& fileNameUnicode);

  // ---- The backup file (DVEBackupFormat.h) ----
  // Each uses the ANSI name when it is not empty, else the wide name, and
  // refuses an in-memory or temporary database ("Error - operation is not
  // supported"). The component must be closed (" 4").
  // Writes the database file into a new backup file under BackupParams and
  // then puts it in the place of an existing one, so that a failed or
  // aborted backup leaves the previous backup as it was. 11745 for empty
  // names; 50036 for a database file with an unfinished commit.
  void Backup(const std::string& backupFileName, const std::u16string& backupFileNameUnicode);
  // Rebuilds the database file from a backup: the data goes into a new file
  // beside the database file, which replaces it only when the whole data
  // section was read and matches the size the header gives. Every refusal,
  // failure and abort leaves the database file as it was. Only the key or
  // password comes from BackupParams; the cipher is the backup's. 11746 for
  // empty names; "Error - backup file does not exists", "Error - invalid
  // backup file", "Error - invalid crypto parameters for the backup file";
  // 12166 while the database is open in this process or another; 50036
  // when the database file has an unfinished commit. The bytes given back
  // must have the checksum the backup recorded (kDVEBackupChecksumMismatch);
  // from a backup without one (written before it), the file must pass the
  // consistency check (kDVERestoredFileDamaged, with what it found; a file
  // encrypted under a key CryptoParams does not hold cannot be checked and
  // is taken as it is).
  void Restore(const std::string& backupFileName, const std::u16string& backupFileNameUnicode);
  // 11747 for empty names. A key or password of BackupParams that does not
  // fit answers Encrypted (and EncryptedByPassword) only, with tables (may
  // be nil, not owned) untouched.
  TDVEBackupInfo GetBackupInfo(const std::string& backupFileName, TDVEWideStringList* tables,
                               const std::u16string& backupFileNameUnicode);
  // False for a missing, unreadable or short file; never raises otherwise.
  bool IsVivadozudBackupFile(const std::string& backupFileName, const std::u16string& backupFileNameUnicode);
  // Also whether BackupParams' key or password opens an encrypted backup.
  bool IsVivadozudBackupFileCryptoParamsValid(const std::string& backupFileName,
                                              const std::u16string& backupFileNameUnicode);

  // ---- Relays for the datasets, queries and long operations ----
  // Each Before relay clears abort before it asks the handler.
  void DoBeforeInsertRecord(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues fieldValues,
                            bool& abort);
  void DoAfterInsertRecord(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues fieldValues);
  void DoBeforeUpdateRecord(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues oldFieldValues,
                            TDVEFieldValues newFieldValues, bool& abort);
  void DoAfterUpdateRecord(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues oldFieldValues,
                           TDVEFieldValues newFieldValues);
  void DoBeforeDeleteRecord(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues fieldValues,
                            bool& abort);
  void DoAfterDeleteRecord(TDVEDataSet* sender, const std::u16string& tableName, TDVEFieldValues fieldValues);
  void DoBeforeExecuteSQL(TDVEQuery* sender, bool& abort);
  void DoAfterExecuteSQL(TDVEQuery* sender);
  // OnProgress with this component as sender.
  void DoDatabaseProgress(TDVEDatabaseOperation operation, bool& abort, double progress);
  void DoBackupProgress(bool& abort, double progress) { DoDatabaseProgress(dbopBackup, abort, progress); }
  void DoRestoreProgress(bool& abort, double progress) { DoDatabaseProgress(dbopRestore, abort, progress); }

  // Given when the component is made; names it in messages.
  uint32_t SerialNumber() const { return FSerialNumber; }

  // ---- Events ----
  TDVEOnError OnError;
  platform::TNotifyEvent AfterConnect;
  platform::TNotifyEvent AfterDisconnect;
  platform::TNotifyEvent BeforeConnect;
  platform::TNotifyEvent BeforeDisconnect;
  // Kept for streamed forms; a local database never fires them.
  platform::TNotifyEvent AfterServerShutdown;
  platform::TNotifyEvent BeforeServerShutdown;
  platform::TNotifyEvent AfterConnectionLost;
  platform::TNotifyEvent BeforeConnectionLost;
  TDVEBeforeInsertRecord BeforeInsertRecord;
  TDVEBeforeUpdateRecord BeforeUpdateRecord;
  TDVEBeforeDeleteRecord BeforeDeleteRecord;
  TDVEBeforeExecuteSQL BeforeExecuteSQL;
  TDVEAfterInsertRecord AfterInsertRecord;
  TDVEAfterUpdateRecord AfterUpdateRecord;
  TDVEAfterDeleteRecord AfterDeleteRecord;
  TDVEAfterExecuteSQL AfterExecuteSQL;
  TDVEDatabaseProgress OnProgress;
  TDVETableProgress OnTableProgress;
  TDVEOnClientReceiveTextMessage OnReceiveTextMessage;
  TDVEOnClientReceiveUnicodeTextMessage OnReceiveUnicodeTextMessage;
  TDVEOnClientReceiveBinaryMessage OnReceiveBinaryMessage;
  TDVEOnClientReceiveStreamMessage OnReceiveStreamMessage;

 protected:
  void Loaded() override;
  void Notification(platform::TComponent* component, platform::TOperation operation) override;

 private:
  friend class TDVESession;  // tells a component that its session goes

  TDVEBaseSession& Connection();
  // The consistency check of a restored file not yet in its place, read
  // through a component of its own under this one's session and key.
  std::vector<std::string> CheckRestoredFile(const std::u16string& path);
  // Finds the session named SessionName (with activate: made when missing,
  // then activated) and moves the component there.
  void BindSession(bool activate);
  void JoinSession(TDVESession* session);
  // A new engine session from the settings, not connected.
  std::unique_ptr<TDVEBaseSession> CreateSessionHandle() const;
  // Disconnects and frees an own handle, dropping failures.
  static void FreeSessionHandle(std::unique_ptr<TDVEBaseSession> handle) noexcept;
  // Runs call under the session lock on the own handle, or on a handle made
  // for the call and freed after it ("Cannot create database" when none).
  void WithHandle(const std::function<void(TDVEBaseSession& handle)>& call);
  // The owner is still being built: open failures stay quiet.
  bool OwnerBeingCreated() const;
  // The usual checks of the file operations.
  void CheckFileOperation();
  // Connects for a call when disconnected; true when it did.
  bool ConnectForCall();
  // The database file as the system names it (the wide form when set).
  std::string SystemFileName() const;
  std::u16string ShownFileName() const;
  // The common routine of the rebuilds; new names only for dbopCopy, the
  // editors (not owned, nil: the component's own) for a change of settings.
  bool RebuildDatabase(std::string& log, TDVEDatabaseOperation operation, bool useLowLevelTableAccess,
                       const std::string& newFileName, const std::u16string& newFileNameUnicode,
                       TDVEOptionsEditor* options, TDVECryptoParamsEditor* cryptoParams);
  // The engine, or another process, holds the file open.
  bool FileInUse() const;
  // 12166, naming the file.
  EDVEException DatabaseInUseError() const;
  // 50036 when the file has a journal of an unfinished commit: no file may
  // take its place, nor be read as its content, before a read-write open
  // has put the commit back; 12166 when another process holds the journal.
  void RefuseUnfinishedCommit() const;

  uint32_t FSerialNumber;
  std::string FDatabaseName;
  std::string FSessionName;
  TDVESession* FSession = nullptr;     // not owned
  TDVEBaseSession* FHandle = nullptr;  // owned unless FAcquiredHandle
  bool FAcquiredHandle = false;
  bool FStreamedConnected = false;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FKeepConnection = true;
  bool FHandleShared = false;
  bool FSkipDatabaseNameCheck = false;
  bool FExclusive = true;
  bool FReadOnly = false;
  int32_t FLastRepairLosses = 0;
  bool FCaseInsensitive = false;
  std::string FDatabaseFileNameAnsi;
  std::u16string FDatabaseFileNameUnicode;
  std::vector<TDVESessionBoundDataSet*> FDataSets;  // not owned
  std::unique_ptr<TDVEBackupParamsEditor> FBackupParams = std::make_unique<TDVEBackupParamsEditor>();
  std::unique_ptr<TDVELockParamsEditor> FLockParams = std::make_unique<TDVELockParamsEditor>();
  std::unique_ptr<TDVEOptionsEditor> FOptions = std::make_unique<TDVEOptionsEditor>();
  std::unique_ptr<TDVECryptoParamsEditor> FCryptoParams = std::make_unique<TDVECryptoParamsEditor>();
  std::mutex FRefCountLock;
  int32_t FRefCount = 0;
};

}  // namespace dve
