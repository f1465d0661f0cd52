// The engine's object for one database kept in a single database file: one
// per file, shared by every session connected to it. It opens the file when
// the first session connects and closes it when the last one leaves; it
// owns the file's system directory, active-session file and table list
// while the file is open, and the stored-function manager; it creates new
// database files, answers file questions whether or not the file is open,
// serves the table list, comments and views, and makes and undoes a
// database appended to a program file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/DVECrypto.h"
#include "engine/storage/DVEDatabaseData.h"

namespace dve {

class TDVEActiveSessionFile;
class TDVEDiskPageManager;
class TDVESystemDirectory;
class TDVETableListFile;
struct TDVETableListItem;

// The most sessions one database object takes.
inline constexpr int32_t kDVEMaxConnectedSessions = 1000000;
// A database file is made under its name followed by this, and renamed
// once whole.
inline constexpr const char* kDVECreatingSuffix = "-creating";

class TDVEDiskDatabaseData : public TDVEDatabaseData {
 public:
  // Closed: no page manager, directory, session file or table list.
  // fileName is ANSI (Windows-1252); fileNameUnicode wins when not empty.
  TDVEDiskDatabaseData(const std::string& fileName, const std::u16string& fileNameUnicode);
  // An object still open is closed quietly first; DVEDatabaseDataList
  // refuses to free an open one (BeforeDestroy).
  ~TDVEDiskDatabaseData() override;

  // 10499 "Error - database file is not closed" while the file is open.
  void BeforeDestroy() override;

  // ---- The overridable operations of the database ----
  void ConnectSession(TDVEBaseSession& session) override;
  void DisconnectSession(TDVEBaseSession& session) override;
  // Frees the object through the list of open databases when no session is
  // connected: the caller must not use it afterwards.
  void FreeIfNoSessionsConnected() override;
  void GetTablesList(TDVEBaseSession& session, TDVEWideStringList& list) override;
  TDVETableInfoArray GetTablesInfo(bool sortByTableName) override;
  TDVETableState GetTableState(const std::u16string& tableName) override;
  bool TableExists(TDVEBaseSession& session, const std::u16string& tableName) override;
  // The platform's abstract-call error: a disk database is not a stream.
  void LoadDatabaseFromStream(TDVEBaseSession& session, TDVEStream& stream) override;
  void SaveDatabaseToStream(TDVEBaseSession& session, TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                            uint8_t compressionMode, int32_t blockSize) override;
  // Writes a new database file and leaves it closed.
  void CreateDatabase(TDVEBaseSession& session) override;
  TDVETableData* CreateTableData(TDVECursor& cursor) override;
  void FlushFileBuffers() override;
  double GetFormatVersion(TDVEBaseSession& session) override;
  int32_t GetTotalPageCount(TDVEBaseSession& session) override;
  int32_t GetFreePageCount(TDVEBaseSession& session) override;
  bool IsDatabaseEncrypted(TDVEBaseSession& session) override;
  bool IsDatabaseEncryptedByPassword(TDVEBaseSession& session) override;
  bool IsCryptoParamsValid(TDVEBaseSession& session) override;
  void MakeExeDatabase(TDVEBaseSession& session, const std::u16string& exeFileName,
                       const std::u16string& exeDatabaseFileName) override;
  void RemoveDatabaseFromExe(TDVEBaseSession& session) override;
  bool IsVivadozudDatabaseFile(TDVEBaseSession& session) override;
  std::u16string GetTableComment(const std::u16string& tableName) override;
  void SetTableComment(const std::u16string& tableName, const std::u16string& comment) override;
  void CreateView(TDVEBaseSession& session, const std::u16string& viewName,
                  std::unique_ptr<TDVEViewDef> viewDef) override;
  void DropView(TDVEBaseSession& session, const std::u16string& viewName, bool bCascade) override;
  std::unique_ptr<TDVEViewDef> FindView(TDVEBaseSession& session, const std::u16string& viewName) override;
  const char16_t* ClassName() const override { return u"TDVEDiskDatabaseData"; }

  // ---- Direct access for the table objects (the caller locks the list) ----
  [[nodiscard]] bool InternalLockTableList(bool exclusive);
  [[nodiscard]] bool InternalUnlockTableList();
  bool GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName, TDVETableListItem& tableItem);
  bool GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName, TDVETableListItem& tableItem,
                            std::u16string& comment);
  bool GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName, TDVETableListItem& tableItem,
                            int32_t& itemIndex);
  void UpdateTableItem(int32_t itemIndex, const TDVETableListItem& tableItem, const std::u16string& comment);
  TDVETableState LoadTableState(const TDVETableListItem& tableItem);
  void SaveTableState(const TDVETableListItem& tableItem, const TDVETableState& tableState);

  // The number of records of a table (its most-updated data).
  int64_t GetTableRecordCount(const std::u16string& tableName);

  // ---- State ----
  bool IsOpened() const { return FPageManager != nullptr; }
  // Nil while closed.
  TDVEDiskPageManager* DiskPageManager() const;
  TDVESystemDirectory* SystemDirectory() const { return FSystemDir.get(); }
  TDVEActiveSessionFile* ActiveSessionsFile() const { return FActiveSessionsFile.get(); }
  TDVETableListFile* TableListFile() const { return FTableListFile.get(); }
  const TDVEOptions& Options() const { return FOptions; }
  void SetOptions(const TDVEOptions& options) { FOptions = options; }
  const TDVECryptoInfo& CryptoParams() const { return FCryptoParams; }
  void SetCryptoParams(const TDVECryptoInfo& cryptoParams) { FCryptoParams = cryptoParams; }
  void SetLockParams(const TDVELockParams& lockParams) { FLockParams = lockParams; }

 private:
  void InternalOpenDatabase(TDVEBaseSession& session);
  void InternalCloseDatabase();
  // Runs work on the open store, or on a temporary one opened read-only,
  // not exclusive and without the key check, freed afterwards.
  template <class Work>
  auto WithFile(TDVEBaseSession& session, Work&& work);
  // How work uses the table list: the lock it takes, whether the list is
  // saved afterwards, the error codes of a failed lock and unlock, and
  // whether a failure leaves the list to be read again.
  struct TTableListUse {
    int32_t LockCode = 0;
    int32_t UnlockCode = 0;
    bool Exclusive = false;
    bool Save = false;
    bool MarkNotLoadedOnFailure = false;
  };
  // The table-list cycle: lock, load, work, save after a change, unlock.
  template <class Work>
  auto WithTableList(const TTableListUse& use, Work&& work);
  std::string FileNameAnsi(const TDVEBaseSession& session) const;
  std::u16string FileNameUnicode(const TDVEBaseSession& session) const;

  std::unique_ptr<TDVESystemDirectory> FSystemDir;
  std::unique_ptr<TDVEActiveSessionFile> FActiveSessionsFile;
  std::unique_ptr<TDVETableListFile> FTableListFile;
  TDVEOptions FOptions;
  TDVECryptoInfo FCryptoParams;
};

}  // namespace dve
