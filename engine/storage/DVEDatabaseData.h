// One open database: its connected sessions, the table data objects open in
// it (which it owns), its page manager, lock parameters, object-id sequence
// and stored-function manager. The base of the disk, memory and temporary
// databases. Every open database is in one process-wide list where sessions
// find it by name (FindDatabaseData); the list owns them.
//
// Lock order: the database's own lock (FThreadSync) guards its two lists;
// the process-wide list's lock is taken before a database's, never inside.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/DVEBase.h"
#include "engine/foundation/DVECriticalSection.h"

namespace platform {
class TStrings;
}

namespace dve {

class TDVEPageManager;
class TDVEStoredFunctionManager;
class TDVEStoredFunctionObject;
class TDVEStoredFunctionHold;
class TDVEStream;
class TDVETableData;

class TDVEDatabaseData {
 public:
  // The lock, both lists and the object-id sequence; no page manager, no
  // stored-function manager.
  TDVEDatabaseData();
  // Frees every table data and the stored-function manager. The object must
  // no longer be in the process-wide list (DVEDatabaseDataList removes it
  // before destroying it).
  virtual ~TDVEDatabaseData();
  TDVEDatabaseData(const TDVEDatabaseData&) = delete;
  TDVEDatabaseData& operator=(const TDVEDatabaseData&) = delete;

  // Asked by the list of open databases before it frees the object; raises
  // when the object refuses to go (the base never does).
  virtual void BeforeDestroy() {}

  // ---- The overridable operations, in their slot order ----
  // Adds the name of every open table data.
  virtual void InternalGetTablesList(TDVEBaseSession& session, TDVEWideStringList& list);
  // Appends (removes) the session under the write lock; the back end then
  // gives the session its id.
  virtual void ConnectSession(TDVEBaseSession& session);
  virtual void DisconnectSession(TDVEBaseSession& session);
  virtual void FreeIfNoSessionsConnected() {}
  // InternalGetTablesList under the read lock.
  virtual void GetTablesList(TDVEBaseSession& session, TDVEWideStringList& list);
  virtual TDVETableInfoArray GetTablesInfo(bool sortByTableName);
  // The state of the open table data of that name; all zero when none.
  virtual TDVETableState GetTableState(const std::u16string& tableName);
  // An open table data has that name; false for an empty name.
  virtual bool TableExists(TDVEBaseSession& session, const std::u16string& tableName);
  virtual void LoadDatabaseFromStream(TDVEBaseSession& session, TDVEStream& stream) = 0;
  virtual void SaveDatabaseToStream(TDVEBaseSession& session, TDVEStream& stream,
                                    TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                                    int32_t blockSize) = 0;
  virtual void CreateDatabase(TDVEBaseSession& /*session*/) {}
  // A new table data registered in this database (owned by it).
  virtual TDVETableData* CreateTableData(TDVECursor& cursor) = 0;
  // The open table data whose name matches the cursor's table name, or nil.
  virtual TDVETableData* FindTableData(TDVECursor& cursor);
  // As FindTableData, or a new table data when there is none, held for the
  // caller (new ones are too): until LetGoTableData no other thread frees it.
  virtual TDVETableData* FindOrCreateTableData(TDVECursor& cursor);
  // One more hold of a table data the caller knows is there.
  void HoldTableData(TDVETableData& tableData);
  // Gives a hold back; with none left, frees the object when nothing else
  // keeps it (FreeWhenNotHeld), deciding and unregistering under one lock.
  void LetGoTableData(TDVETableData* tableData);
  // The same without a hold of the caller's.
  void FreeTableDataIfUnused(TDVETableData* tableData);
  virtual void FlushFileBuffers() {}
  virtual double GetFormatVersion(TDVEBaseSession& /*session*/) { return 0; }
  virtual int32_t GetTotalPageCount(TDVEBaseSession& /*session*/) { return 0; }
  virtual int32_t GetFreePageCount(TDVEBaseSession& /*session*/) { return 0; }
  virtual bool IsDatabaseEncrypted(TDVEBaseSession& /*session*/) { return false; }
  virtual bool IsDatabaseEncryptedByPassword(TDVEBaseSession& /*session*/) { return true; }
  virtual bool IsCryptoParamsValid(TDVEBaseSession& /*session*/) { return true; }
  virtual void MakeExeDatabase(TDVEBaseSession& /*session*/, const std::u16string& /*exeFileName*/,
                               const std::u16string& /*exeDatabaseFileName*/) {}
  virtual void RemoveDatabaseFromExe(TDVEBaseSession& /*session*/) {}
  virtual bool IsVivadozudDatabaseFile(TDVEBaseSession& /*session*/) { return false; }
  virtual std::u16string GetTableComment(const std::u16string& /*tableName*/) { return {}; }
  virtual void SetTableComment(const std::u16string& /*tableName*/, const std::u16string& /*comment*/) {}
  // Takes the definition over. 12562 "Error - operation is not supported".
  virtual void CreateView(TDVEBaseSession& session, const std::u16string& viewName,
                          std::unique_ptr<TDVEViewDef> viewDef);
  // 12563 "Error - operation is not supported".
  virtual void DropView(TDVEBaseSession& session, const std::u16string& viewName, bool bCascade);
  // A copy owned by the caller; nil here.
  virtual std::unique_ptr<TDVEViewDef> FindView(TDVEBaseSession& session, const std::u16string& viewName);

  // ---- Other operations ----
  void LockDatabaseData(bool exclusive);
  void UnlockDatabaseData();
  // Takes a table data over, held once for the caller (LetGoTableData); the
  // write lock is taken.
  TDVETableData* RegisterTableData(std::unique_ptr<TDVETableData> tableData);
  TDVETableData* AddTableData(std::unique_ptr<TDVETableData> tableData);
  // Hands a table data back to the caller (nil when it is not registered).
  std::unique_ptr<TDVETableData> UnregisterTableData(TDVETableData* tableData);
  // Unregisters and destroys one table data.
  void FreeTableData(TDVETableData* tableData);
  // Frees every table data under the write lock; an error of one is dropped.
  void FreeAllTableData();
  int32_t GetSessionsCount();
  int32_t SessionsCount() { return GetSessionsCount(); }
  // A session that uses the object without connecting to it (a question
  // about the file) keeps it from being freed until it detaches.
  void AttachSession(TDVEBaseSession& session);
  void DetachSession(TDVEBaseSession& session);
  bool HasAttachedSessions();
  // The smallest id from 1 up that no connected session has.
  int32_t GetNewSessionID();
  // The next value of the object-id sequence (a value outside 32 bits
  // raises platform::ERangeError).
  int32_t GetNewObjectId();
  // The sequence's last value raised to highest when below it, and read,
  // under the lock GetNewObjectId takes (tables of several sessions load at
  // once).
  void ReserveObjectIdsUpTo(int64_t highest);
  int64_t LastObjectId();
  // Frees the shared pages of the page manager's cache.
  void ClearCache();
  // Every open transactional table releases the session's locks.
  void RemoveAllLocks(int32_t sessionID);
  int32_t TableDataCount();
  TDVETableData* TableDataAt(int32_t index);

  // Stored functions, forwarded to the manager. Without one: the message
  // "Error - Stored Function Manager is not created. ..." under the code of
  // each operation; ParseStoredFunctionParams answers nil instead.
  void CreateStoredFunction(TDVEBaseSession& session, const std::u16string& sqlScript);
  // The manager takes storedFunction when the call succeeds; when it raises
  // the caller keeps it.
  void CreateStoredFunction(std::unique_ptr<TDVEStoredFunctionObject>& storedFunction, const std::u16string& sqlScript);
  void ParseStoredFunction(TDVEBaseSession& session, TDVELexer& lexer, TToken& token,
                           std::unique_ptr<TDVEStoredFunctionObject>& storedFunction, std::u16string& sqlScript);
  void DropStoredFunction(TDVEBaseSession& session, const std::u16string& functionName);
  void AlterStoredFunction(TDVEBaseSession& session, const std::u16string& functionName,
                           const std::u16string& newSQLScript);
  void AlterStoredFunctionRename(TDVEBaseSession& session, const std::u16string& functionName,
                                 const std::u16string& newFunctionName);
  bool ExecuteStoredFunction(TDVEBaseSession& session, const std::u16string& functionName, TDVEVariant& resultValue,
                             TDVESQLParams& params);
  std::u16string FindStoredFunction(const std::u16string& functionName);
  // Owned by the manager; nil when there is none.
  TDVEStoredFunctionObject* GetStoredFunctionByName(const std::u16string& functionName, TDVEBaseSession& session);
  // Held (its use count raised under the manager's lock); empty when absent.
  TDVEStoredFunctionHold AcquireStoredFunction(const std::u16string& functionName, TDVEBaseSession& session);
  // functionName is the text of token.
  TDVEStoredFunctionObject* ParseStoredFunctionParams(TDVEBaseSession& session, TDVELexer& lexer,
                                                      TDVEStoredFunctionObject* parentFunction, TToken& token,
                                                      const std::u16string& functionName,
                                                      std::unique_ptr<TDVEObject>& params);
  // functionSQLScripts may be nil.
  void GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                          bool sortNamesByAlphabet);
  void GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                          bool sortNamesByAlphabet);
  void ExportStoredFunctionsToSQL(std::u16string& sql);
  // Source's stored functions, as they are stored there, in place of this
  // database's (12306 without a manager here, 12307 without one there).
  void CopyStoredFunctions(TDVEDatabaseData& source);

  const std::string& DatabaseName() const { return FDatabaseName; }
  const std::u16string& DatabaseNameUnicode() const { return FDatabaseNameUnicode; }
  TDVEPageManager* PageManager() const { return FPageManager.get(); }
  bool InMemory() const { return FInMemory; }
  bool Temporary() const { return FTemporary; }
  const TDVELockParams& LockParams() const { return FLockParams; }
  TDVEStoredFunctionManager* StoredFunctionsManager() const { return FStoredFunctionsManager.get(); }
  TDVESequenceDef& ObjectIdSequence() const { return *FObjectIdSequence; }
  // The class name messages show.
  virtual const char16_t* ClassName() const { return u"TDVEDatabaseData"; }

 protected:
  // The manager or the forwarding error under code.
  TDVEStoredFunctionManager& CheckedStoredFunctionsManager(int32_t code);
  // The open table data of that name (case-insensitive checksum, then the
  // upper-cased text), or nil; the caller holds the lock.
  TDVETableData* FindTableDataByName(const std::u16string& tableName) const;
  const std::vector<TDVEBaseSession*>& SessionList() const { return FSessionList; }

  const std::unique_ptr<TDVEReadWriteThreadSync> FThreadSync;
  std::vector<TDVEBaseSession*> FSessionList;       // connected sessions; not owned
  std::vector<TDVEBaseSession*> FAttachedSessions;  // attached without connecting; not owned
  std::vector<std::unique_ptr<TDVETableData>> FTableDataList;
  std::string FDatabaseName;
  std::u16string FDatabaseNameUnicode;
  const std::unique_ptr<TDVESequenceDef> FObjectIdSequence;
  std::mutex FObjectIdLock;  // over FObjectIdSequence's values
  std::unique_ptr<TDVEPageManager> FPageManager;
  bool FInMemory = false;
  bool FTemporary = false;
  TDVELockParams FLockParams;
  std::unique_ptr<TDVEStoredFunctionManager> FStoredFunctionsManager;
};

// A random id for new tables: Random(2147483647) xor the tick count xor
// Random(2147483647), drawn again while it is -1.
int32_t DVEGetRandomObjectID();
inline int32_t GenerateRandomID() {
  return DVEGetRandomObjectID();
}

// The process-wide list of open databases; it owns them. Thread-safe.
class TDVEDatabaseDataList {
 public:
  TDVEDatabaseDataList();
  ~TDVEDatabaseDataList();
  TDVEDatabaseDataList(const TDVEDatabaseDataList&) = delete;
  TDVEDatabaseDataList& operator=(const TDVEDatabaseDataList&) = delete;

  // Re-entrant within a thread: a session holds it around find-or-create.
  void LockList();
  void UnlockList();
  // For std::lock_guard.
  void lock() { LockList(); }
  void unlock() { UnlockList(); }
  // Takes a database over.
  TDVEDatabaseData* Add(std::unique_ptr<TDVEDatabaseData> databaseData);
  // Takes a database out and destroys it (nothing for one not in the list);
  // a database that refuses (BeforeDestroy) stays in the list.
  void Free(TDVEDatabaseData* databaseData);
  // Takes a database out and hands it to the caller.
  std::unique_ptr<TDVEDatabaseData> Remove(TDVEDatabaseData* databaseData);
  // Destroys every database (the engine's shutdown).
  void FreeAll();
  int32_t Count();
  TDVEDatabaseData* Get(int32_t index);

 private:
  platform::TRTLCriticalSection FLock;
  std::vector<std::unique_ptr<TDVEDatabaseData>> FItems;
};

// The engine's one list; made when the engine starts.
TDVEDatabaseDataList& DVEDatabaseDataList();

// The open database asked for: a memory database by name, the temporary
// database by name, a disk database by its Unicode file name (its ANSI name
// when that is empty) compared with both names; by case-insensitive
// checksum, under the list's lock. Nil when none.
TDVEDatabaseData* FindDatabaseData(bool inMemory, bool temporary, const std::string& databaseName,
                                   const std::u16string& databaseFileNameUnicode);

}  // namespace dve
