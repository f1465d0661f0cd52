// The stored-function list kept inside a disk database: its 8-byte header
// in the file's header area, the rest in an internal file (type 17) that
// the system directory records. Every change is a locked read-change-write
// cycle; readers reload the list when the header's state moved on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/storage/DVEStoredFunctions.h"

namespace dve {

class TDVEDiskPageManager;
class TDVEInternalDBFile;

class TDVEDiskStoredFunctionManager : public TDVEStoredFunctionManager {
 public:
  // pageManager is the database's store (not owned). With bCreate a new,
  // empty list is made and startPageNo returns its first page; otherwise
  // the list at startPageNo is read on first use.
  TDVEDiskStoredFunctionManager(TDVEDatabaseData* databaseData, TDVEDiskPageManager* pageManager, bool bCreate,
                                int32_t& startPageNo);
  ~TDVEDiskStoredFunctionManager() override;

  void InternalCreateStoredFunction(TDVEStoredFunctionObject* storedFunction, const std::u16string& sqlScript) override;
  void InternalDropStoredFunction(const std::u16string& functionName) override;
  void InternalAlterStoredFunction(TDVEBaseSession* session, const std::u16string& functionName,
                                   const std::u16string& newSQLScript) override;
  void InternalAlterStoredFunctionRename(TDVEBaseSession* session, const std::u16string& functionName,
                                         const std::u16string& newFunctionName) override;
  std::u16string FindStoredFunction(const std::u16string& functionName) override;
  TDVEStoredFunctionObject* GetStoredFunctionByName(const std::u16string& functionName,
                                                    TDVEBaseSession* session) override;
  // Re-reads the list header once per statement (and the list when another
  // connection changed it).
  TDVEStoredFunctionHold AcquireStoredFunction(const std::u16string& functionName, TDVEBaseSession* session) override;
  void GetStoredFunctions(TDVEWideStringList* functionNames, TDVEWideStringList* sqlScripts,
                          bool sortNamesByAlphabet) override;
  void ExportStoredFunctionsToSQL(std::u16string& sql) override;
  void SaveCopy(TDVEMemoryStream& stream) override;

  // Reads the list when it is not loaded or another connection changed it.
  void LoadFunctions(bool doLock, bool doThreadLock);
  void SaveFunctions();
  bool NotLoaded() const { return FNotLoaded; }
  TDVEInternalDBFile& File() const { return *FHandle; }

 protected:
  void InternalLoadCopy(platform::TStream& stream) override;

 private:
  // LoadFunctions with the locks it was asked for taken.
  void LoadUnderLocks();
  template <class Change>
  void ChangeCycle(int32_t lockCode, Change&& change);

  std::unique_ptr<TDVEInternalDBFile> FHandle;
  TDVEDiskPageManager* LPageManager;
  // Written by loads and change cycles, read by look-ups without the list's
  // lock (a stale answer loads, or reads the list a moment older).
  std::atomic<bool> FNotLoaded{true};
  uint32_t FState = 0;
  std::atomic<uint64_t> FCheckedSerial{0};  // the statement whose look-ups re-read the header
};

}  // namespace dve
