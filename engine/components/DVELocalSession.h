// The engine session of the caller's own process: it attaches itself to one
// open database object of the storage layer (a disk file, an in-memory
// database or "TEMP") found in or added to the global database list, and
// forwards almost every operation to it. Several sessions share one object;
// a disk database lives while a session is connected, the memory databases
// and "TEMP" for the rest of the run.
//
// Reaching the object: the forwarding operations use the attached one; the
// attaching ones (format version, page counts, TableExists, the database
// streams) attach the session without connecting it; the borrowing ones
// (encryption tests, file test, executable files) use the attached object
// or one found or made for the call alone, freed again afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVEBaseSession.h"

namespace dve {

class TDVEDatabaseData;
class TDVETransaction;

class TDVELocalSession : public TDVEBaseSession {
 public:
  // Detached; LockParams.RetryCount 1; empty session variables.
  TDVELocalSession();
  // Rolls an open transaction back, then disconnects.
  ~TDVELocalSession() override;

  // ---- The overridable operations, in their slot order ----
  // True exactly while attached (DatabaseData not nil).
  bool GetConnected() override;
  // Finds or makes the database object and connects to it, or rolls back,
  // disconnects and lets the object go; under the global database-list lock.
  void SetConnected(bool value) override;
  // 20092 "Cannot create database. Database is already open" when the
  // database is open in the process; detached afterwards in every case.
  void CreateDatabase() override;
  // 11235 "Nil pointer occured" when detached.
  void FlushFileBuffers() override;
  double GetFormatVersion() override;
  int32_t GetTotalPageCount() override;
  int32_t GetFreePageCount() override;
  bool IsDatabaseEncrypted() override;
  bool IsDatabaseEncryptedByPassword() override;
  bool IsCryptoParamsValid() override;
  bool GetDatabaseExists() override;
  // Detached: the list is left unchanged.
  void GetTablesList(TDVEWideStringList& list) override;
  TDVETableInfoArray GetTablesInfo(bool sortByTableName) override;
  TDVETableState GetTableState(const std::u16string& tableName) override;
  bool TableExists(const std::u16string& tableName) override;
  std::u16string ExportDatabaseToSQL(const TDVESQLExportChoices& choices) override;
  void LoadDatabaseFromStream(TDVEStream& stream) override;
  void SaveDatabaseToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                            int32_t blockSize) override;
  void MakeExeDatabase(const std::u16string& exeFileName, const std::u16string& exeDatabaseFileName) override;
  void RemoveDatabaseFromExe() override;
  bool IsVivadozudDatabaseFile() override;
  bool GetInTransaction() override;
  // 10813 detached, 10814 already started, 10831 on "TEMP".
  void StartTransaction() override;
  // 10815 detached, 10816 not started.
  void Commit(bool flushFileBuffers) override;
  // 10817 detached, 10818 not started.
  void Rollback() override;
  void RemoveAllLocks() override;
  void ClearCache() override;
  std::u16string GetTableComment(const std::u16string& tableName) override;
  // 11969 "Nil pointer occured" when detached.
  void SetTableComment(const std::u16string& tableName, const std::u16string& comment) override;
  // The stored-function forwards raise "Nil pointer occured" when detached,
  // each under a code of its own.
  void CreateStoredFunction(const std::u16string& sqlScript) override;
  void CreateStoredFunction(std::unique_ptr<TDVEObject> storedFunction, const std::u16string& sqlScript) override;
  void ParseStoredFunction(TDVELexer& lexer, TToken& token, std::unique_ptr<TDVEObject>& storedFunction,
                           std::u16string& sqlScript) override;
  void DropStoredFunction(const std::u16string& functionName) override;
  void AlterStoredFunction(const std::u16string& functionName, const std::u16string& newSQLScript) override;
  void AlterStoredFunctionRename(const std::u16string& functionName, const std::u16string& newFunctionName) override;
  bool ExecuteStoredFunction(const std::u16string& functionName, TDVEVariant& resultValue,
                             TDVESQLParams& params) override;
  std::u16string FindStoredFunction(const std::u16string& functionName) override;
  TDVEObject* GetStoredFunctionByName(const std::u16string& functionName) override;
  TDVEObject* ParseStoredFunctionParams(TDVELexer& lexer, TDVEObject* parentFunction, TToken& token,
                                        std::unique_ptr<TDVEObject>& params) override;
  void GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                          bool sortNamesByAlphabet) override;
  void GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                          bool sortNamesByAlphabet) override;
  void ExportStoredFunctionsToSQL(std::u16string& sql) override;
  TDVETransaction* GetTransaction() override { return FTransaction.get(); }
  bool IsLocalSession() const override { return true; }
  const char16_t* ClassName() const override { return u"TDVELocalSession"; }
  // 12565 detached, 12570 no tables read, 12577 more column names than
  // the query has fields.
  void CreateView(const std::u16string& viewName, const std::u16string& selectStatement, TDVEWideStringList* columns,
                  bool bWithCheckOption, const std::u16string& comment) override;
  // 12566 detached.
  void DropView(const std::u16string& viewName, bool bCascade) override;
  // Nil when detached or not found.
  std::unique_ptr<TDVEViewDef> FindView(const std::u16string& viewName) override;
  // Forgets the database object without disconnecting from it; the caller
  // then destroys the session.
  void CloseLocalSessionWithoutDatabase() override;
  // A new local cursor, not open, or with bOpenView and a view of that name
  // the view's query cursor (12574 when the query gives none).
  std::unique_ptr<TDVECursor> CreateCursor(const std::u16string& tableName, bool bOpenView) override;

  // ---- Operations of the local session ----
  // A new SQL processor with the session's database context and the
  // statement prepared; owned by the caller. Views run their statements
  // through it.
  virtual std::unique_ptr<TDVESQLProcessor> InternalCreateSQLProcessor(const std::u16string& sqlStatement);

  // ---- State ----
  // Nil while detached; owned by the global database list.
  TDVEDatabaseData* DatabaseData() const { return FDatabaseData; }
  TDVEDatabaseData* GetDatabaseData() override { return FDatabaseData; }
  // The open transaction; nil when none.
  TDVETransaction* Transaction() const { return FTransaction.get(); }

 private:
  // The object in the global database list that this session's names
  // denote, or nil; under the list's lock.
  TDVEDatabaseData* FindSessionDatabaseData();
  // A new, unopened object added to the global database list.
  TDVEDatabaseData* CreateSessionDatabaseData();
  TDVEDatabaseData* FindOrCreateSessionDatabaseData();
  // The attached object, or code "Nil pointer occured".
  TDVEDatabaseData& Attached(int32_t code);
  // Attaches without connecting when detached (the attaching operations).
  TDVEDatabaseData& AttachDatabaseData();
  // Runs work on the attached object, or on one found or made for the
  // call and let go afterwards (the borrowing operations).
  template <class Work>
  auto Borrow(Work&& work);
  // Rolls an open transaction back and frees it; errors are dropped.
  void EndTransactionQuietly() noexcept;

  TDVEDatabaseData* FDatabaseData = nullptr;  // not owned
  std::unique_ptr<TDVETransaction> FTransaction;
};

}  // namespace dve
