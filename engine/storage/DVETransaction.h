// A session's transaction over the tables of one database: the tables it
// touched, committed together under one commit of the database file, or all
// rolled back.
#pragma once

#include <cstdint>
#include <vector>

namespace dve {

class TDVEAdvancedTableData;
class TDVEBaseSession;
class TDVEDatabaseData;
class TDVETableData;

class TDVETransaction {
 public:
  TDVETransaction(TDVEBaseSession* aSession, TDVEDatabaseData* aDatabaseData);
  // Rolls back when neither Commit nor Rollback ran.
  ~TDVETransaction();
  TDVETransaction(const TDVETransaction&) = delete;
  TDVETransaction& operator=(const TDVETransaction&) = delete;

  // Adds a transactional table not yet in the list; true when added. Other
  // table classes are ignored (false); nil raises 11908.
  bool AddTableData(TDVETableData* tableData);
  // Locks every written table for writing within the wait limit (10826 and
  // a rollback when that fails), then commits every table; a failure rolls
  // the whole transaction back and goes on.
  void Commit(bool flushFileBuffers);
  void Rollback();

  bool IsFinished() const { return FIsFinished; }
  TDVEBaseSession* Session() const { return FSession; }
  int32_t SessionID() const { return FSessionID; }
  TDVEDatabaseData* DatabaseData() const { return FDatabaseData; }
  // In the order first touched.
  const std::vector<TDVEAdvancedTableData*>& TableDataList() const { return FTableDataList; }

 private:
  // Whether every written table took its commit lock within the wait limit.
  bool LockTablesForCommit();

  TDVEBaseSession* FSession;  // not owned
  int32_t FSessionID;
  TDVEDatabaseData* FDatabaseData;  // not owned
  bool FIsFinished = false;
  std::vector<TDVEAdvancedTableData*> FTableDataList;  // not owned
};

}  // namespace dve
