// The abstract session: the contract through which the components reach one
// database (connecting, creating and inspecting it, tables and their state,
// transactions, stored functions, views, exports, cursors). The base keeps
// the session's identity and settings and its session-scoped named objects
// (the last values of sequences), and fills the database context of an SQL
// processor. TDVESQLProcessor is the base of the engine's SQL processor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEBaseTableState.h"
#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVESQLExportChoices.h"
#include "platform/rtl/DateTime.h"

namespace platform {
class TParams;
class TStrings;
}  // namespace platform

namespace dve {

class TDVECursor;
class TDVEStream;
class TDVEVariant;
class TDVESQLParams;
class TDVEViewDef;
class TDVEWideStringList;

// Settings for creating a database.
struct TDVEOptions {
  uint32_t MaxSessionCount = 0;
  uint32_t PageSize = 0;
  uint16_t ExtentPageCount = 0;
  // How many free-space pages of a table a search for room may read.
  uint32_t RandomSearchRetryCount = 0;
};

// Lock waiting: RetryCount tries, Delay ms apart.
struct TDVELockParams {
  int32_t RetryCount = 0;
  int32_t Delay = 0;
};

// Client/server connection settings, kept with the session; no engine code
// reads them.
struct TDVEConnectParams {
  std::string RemoteHost;
  int32_t RemotePort = 0;
  std::string LocalHost;
  int32_t LocalPort = 0;
  int32_t ServerID = 0;
  int32_t PacketSize = 0;
  int32_t ThreadCount = 0;
  int32_t ConnectRetryCount = 0;
  int32_t SendRetryCount = 0;
  int32_t ConnectTimeout = 0;
  int32_t SendTimeout = 0;
  int32_t ReceiveTimeout = 0;
  int32_t ConnectSleep = 0;
  int32_t SendSleep = 0;
  bool KeepConnection = false;
  bool KeepConnectionAlive = false;
  TDVECryptoInfo CryptoParams;
  uint8_t CompressionAlgorithm = 0;
  uint8_t CompressionMode = 0;
  uint8_t Protocol = 0;
};

// One row of a tables list.
struct TDVETableInfo {
  std::u16string TableName;
  std::u16string Comment;
  TDVETableState TableState;
  platform::TDateTime CreationDate = 0;
};
using TDVETableInfoArray = std::vector<TDVETableInfo>;

// A session-scoped named object; only sequence values are ever stored.
class TDVESessionNamedObject {
 public:
  explicit TDVESessionNamedObject(std::u16string name) : Name(std::move(name)) {}
  virtual ~TDVESessionNamedObject() = default;
  std::u16string Name;
};

// The last value a sequence delivered in this session.
class TDVESessionNamedObjectSequenceValue : public TDVESessionNamedObject {
 public:
  TDVESessionNamedObjectSequenceValue(std::u16string name, int64_t value)
      : TDVESessionNamedObject(std::move(name)), Value(value) {}
  int64_t Value;
};

class TDVEBaseSession;
class TDVEDatabaseData;  // the storage layer's
class TDVETransaction;   // the storage layer's

// The database context of an SQL processor; copied by value.
struct TDVESQLDatabaseParams {
  TDVEBaseSession* Session = nullptr;  // not owned
  bool ParamsSet = false;
  std::string DatabaseName;
  std::string SessionName;
  bool InMemory = false;
  bool RequestLive = false;
  platform::TParams* Params = nullptr;  // not owned
  bool CaseInsensitive = false;
};

class TDVEBaseSession {
 public:
  // An empty named-object list; SessionID -1; not temporary, not in memory.
  TDVEBaseSession();
  // Wipes the passwords and destroys what the base owns. A derived session
  // disconnects in its own destructor (SetConnected(false)): the base cannot
  // call the derived override from here.
  virtual ~TDVEBaseSession();
  TDVEBaseSession(const TDVEBaseSession&) = delete;
  TDVEBaseSession& operator=(const TDVEBaseSession&) = delete;

  // ---- The overridable operations, in their slot order ----
  virtual bool GetConnected() = 0;
  virtual void SetConnected(bool value) = 0;
  virtual void SetCaseInsensitive(bool value) { CaseInsensitive = value; }
  // 10888 "Error - operation is not supported".
  virtual void CreateDatabase();
  virtual void FlushFileBuffers() = 0;
  virtual double GetFormatVersion() = 0;
  virtual int32_t GetTotalPageCount() = 0;
  virtual int32_t GetFreePageCount() = 0;
  virtual bool IsDatabaseEncrypted() = 0;
  virtual bool IsDatabaseEncryptedByPassword() = 0;
  virtual bool IsCryptoParamsValid() = 0;
  virtual bool GetDatabaseExists() = 0;
  virtual void GetTablesList(TDVEWideStringList& list) = 0;
  virtual TDVETableInfoArray GetTablesInfo(bool sortByTableName) = 0;
  virtual TDVETableState GetTableState(const std::u16string& tableName) = 0;
  virtual bool TableExists(const std::u16string& tableName) = 0;
  virtual std::u16string ExportDatabaseToSQL(const TDVESQLExportChoices& choices) = 0;
  virtual void LoadDatabaseFromStream(TDVEStream& stream) = 0;
  virtual void SaveDatabaseToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                    uint8_t compressionMode, int32_t blockSize) = 0;
  virtual void MakeExeDatabase(const std::u16string& exeFileName, const std::u16string& exeDatabaseFileName) = 0;
  virtual void RemoveDatabaseFromExe() = 0;
  virtual bool IsVivadozudDatabaseFile() = 0;
  virtual bool GetInTransaction() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit(bool flushFileBuffers) = 0;
  virtual void Rollback() = 0;
  virtual void ReceiveData(const void* /*buffer*/, int32_t /*bufferSize*/) {}
  virtual void OnDisconnect() {}
  virtual void RemoveAllLocks() {}
  virtual void ClearCache() {}
  virtual std::u16string GetTableComment(const std::u16string& /*tableName*/) { return {}; }
  virtual void SetTableComment(const std::u16string& /*tableName*/, const std::u16string& /*comment*/) {}
  // The error hook.
  virtual void DoOnError(int32_t /*errorCode*/, int32_t /*nativeError*/, const std::string& /*errorMessage*/) {}
  virtual void CreateStoredFunction(const std::u16string& sqlScript) = 0;
  // Takes the parsed function (an object of the SQL layer) over.
  virtual void CreateStoredFunction(std::unique_ptr<TDVEObject> storedFunction, const std::u16string& sqlScript) = 0;
  virtual void ParseStoredFunction(TDVELexer& lexer, TToken& token, std::unique_ptr<TDVEObject>& storedFunction,
                                   std::u16string& sqlScript) = 0;
  virtual void DropStoredFunction(const std::u16string& functionName) = 0;
  virtual void AlterStoredFunction(const std::u16string& functionName, const std::u16string& newSQLScript) = 0;
  virtual void AlterStoredFunctionRename(const std::u16string& functionName, const std::u16string& newFunctionName) = 0;
  virtual bool ExecuteStoredFunction(const std::u16string& functionName, TDVEVariant& resultValue,
                                     TDVESQLParams& params) = 0;
  virtual std::u16string FindStoredFunction(const std::u16string& functionName) = 0;
  // The parsed function, owned by the stored-function manager; nil when none.
  virtual TDVEObject* GetStoredFunctionByName(const std::u16string& functionName) = 0;
  virtual TDVEObject* ParseStoredFunctionParams(TDVELexer& lexer, TDVEObject* parentFunction, TToken& token,
                                                std::unique_ptr<TDVEObject>& params) = 0;
  // The platform's string lists (ANSI texts); functionSQLScripts may be nil.
  virtual void GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                                  bool sortNamesByAlphabet) = 0;
  virtual void GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                                  bool sortNamesByAlphabet) = 0;
  virtual void ExportStoredFunctionsToSQL(std::u16string& sql) = 0;
  // The session's running transaction; nil outside one and for sessions
  // that keep none.
  virtual TDVETransaction* GetTransaction() { return nullptr; }
  // The database object the session is attached to (the local session's);
  // nil when detached and for sessions that keep none. Not owned.
  virtual TDVEDatabaseData* GetDatabaseData() { return nullptr; }
  // Whether this is the component layer's local session, the only one
  // whose transactions the tables join.
  virtual bool IsLocalSession() const { return false; }
  // The class name messages show.
  virtual const char16_t* ClassName() const { return u"TDVEBaseSession"; }
  virtual void CreateView(const std::u16string& viewName, const std::u16string& selectStatement,
                          TDVEWideStringList* columns, bool bWithCheckOption, const std::u16string& comment) = 0;
  virtual void DropView(const std::u16string& viewName, bool bCascade) = 0;
  // A copy owned by the caller; nil when there is none.
  virtual std::unique_ptr<TDVEViewDef> FindView(const std::u16string& viewName) = 0;
  virtual void CloseLocalSessionWithoutDatabase() = 0;
  // A new cursor owned by the caller.
  virtual std::unique_ptr<TDVECursor> CreateCursor(const std::u16string& tableName, bool bOpenView) = 0;

  // ---- Operations of the base ----
  // The first named object whose Name equals objectName exactly, or nil.
  TDVESessionNamedObject* GetNamedObject(std::u16string_view objectName) const;
  // Updates the object of that name or appends a new sequence value.
  void SetSequenceValue(const std::u16string& name, int64_t value);
  void SetDatabaseParams(TDVESQLDatabaseParams& dbParams);
  int32_t NamedObjectCount() const { return static_cast<int32_t>(FSessionNamedObjectList.size()); }

  // ---- State ----
  TDVESessionComponentManager* SessionComponentManager = nullptr;  // not owned
  std::string DatabaseName;
  std::string SessionName;
  std::string DatabaseFileName;
  std::u16string DatabaseFileNameUnicode;
  // Given by the database; -1 until connected.
  int32_t SessionID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool Temporary = false;
  bool InMemory = false;
  TDVEOptions Options;
  TDVELockParams LockParams;
  TDVECryptoInfo CryptoParams;
  // Owned when set; nil at creation.
  std::unique_ptr<TDVESQLParams> SessionVariables;
  bool CaseInsensitive = false;
  TDVEConnectParams ConnectParams;

 protected:
  // Overwrites the passwords and clears both crypto records; every
  // destructor of a session runs it (the base's destructor too).
  void WipeCryptoSettings() noexcept;

 private:
  std::vector<std::unique_ptr<TDVESessionNamedObject>> FSessionNamedObjectList;
};

// Commits the transaction the caller started on session. A commit that
// raises has rolled back but leaves the session in its transaction: it is
// ended too, or the session's next change would join the spent one and
// never reach the file.
void DVECommitOwnTransaction(TDVEBaseSession& session, bool flushFileBuffers);

// The base of the engine's SQL processor: keeps the SQL text and the
// parameters and decides when the parameter values have changed.
class TDVESQLProcessor {
 public:
  TDVESQLProcessor();
  // query: the query dataset that owns the processor (not owned).
  explicit TDVESQLProcessor(TDVECursorDataset* query);
  virtual ~TDVESQLProcessor();
  TDVESQLProcessor(const TDVESQLProcessor&) = delete;
  TDVESQLProcessor& operator=(const TDVESQLProcessor&) = delete;

  // The base part every implementation runs first: clears FParamsChanged;
  // with parameters, hashes their values, calls UpdateParams when the
  // statement was opened before and the hash moved, and keeps the hash;
  // RowsAffected becomes 0. The result cursor belongs to the statement
  // (freed with the processor unless given away); the base gives none.
  virtual TDVECursor* OpenQuery(TDVEWideStringList* tableNames);
  // Gives the last query's result cursor away, so that it outlives the
  // processor; the one place that does. Nil when there is none.
  virtual std::unique_ptr<TDVECursor> ResetRootAOCursorInResultDataset();
  // The base sets FParamsChanged.
  virtual void UpdateParams() { FParamsChanged = true; }
  // The result cursor was closed: a statement kept for the next run lets go
  // of what the last run still holds (tables, result). The base holds none.
  virtual void ReleaseRun() {}

  void PrepareStatement(std::u16string_view sqlText) { SQLText = sqlText; }
  // OpenQuery(nil), for statements without a result set.
  void ExecuteQuery();

  TDVECursorDataset* DVEQuery = nullptr;  // not owned
  bool ReadOnly = false;
  bool RequestLive = false;
  // The query's reader reads the result once, forward, right after it
  // opens (a unidirectional dataset): the statement may hand its rows on as
  // it makes them (TDVEAO::OfferRowsForward).
  bool ReadForwardOnce = false;
  bool InMemory = false;
  int64_t RowsAffected = 0;
  std::u16string SQLText;
  // Owned, never null.
  const std::unique_ptr<TDVESQLParams> SQLParams;
  TDVECursor* FCursor = nullptr;  // the implementation's last result; not owned
  // True until the statement has been prepared.
  bool FNeverOpened = true;
  uint32_t FParamsHash = 0;
  bool FParamsChanged = false;
  bool CaseInsensitive = false;
};

}  // namespace dve
