// The table component's restructure and repair through a work table: the
// work table is made with the new (or the same) structure, every record is
// copied into it, and it then takes the table's place; into another
// database it simply stays there under the table's name.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEDefConversions.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/DVETableFrame.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVEPageStore.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Closes the work table and deletes it, whatever fails on the way.
void DropWorkTable(TDVETable& work) {
  try {
    work.Close();
  } catch (...) {
    // A work table that cannot close is still deleted below when it can be.
  }
  try {
    work.DeleteTable(true);
  } catch (...) {
    // What cannot be deleted stays behind under its temporary name.
  }
}

void CloseQuietly(TDVETable& table) {
  try {
    table.Close();
  } catch (...) {
    // Closing after a failure; the failure is already in the log.
  }
}

// The foreign key of another table, referencing the work table, that takes
// the place of one referencing the table being rebuilt.
void RecreateReferencingKey(TDVETable& table, const TDVEConstraintDefForeignKeyAction& action,
                            const std::u16string& workTableName) {
  TDVETable referencing(nullptr);
  referencing.SetSessionName(table.SessionName());
  referencing.SetInMemory(table.InMemory());
  referencing.SetDatabaseName(table.DatabaseName());
  referencing.SetTableName(action.ReferencedTableName);
  referencing.SetExclusive(true);
  referencing.Open();
  const TDVEForeignKeyDef* key = referencing.ForeignKeyDefs().Find(action.ReferencedFKName);
  if (key == nullptr) throw EDVEException(11581, tbtext::kCannotFindForeignKey, {action.ReferencedFKName});
  const std::u16string columns = key->Columns;
  referencing.Close();

  TDVEForeignKeyDef copy;
  copy.Name = std::u16string(tbtext::kForeignKeyCopyPrefix) + action.ReferencedFKName;
  copy.Columns = columns;
  copy.ReferencedTableName = workTableName;
  copy.MatchType = static_cast<TDVEForeignKeyMatchType>(action.MatchType);
  copy.DeleteAction = static_cast<TDVEForeignKeyAction>(action.DeleteAction);
  copy.UpdateAction = static_cast<TDVEForeignKeyAction>(action.UpdateAction);
  referencing.AddForeignKey(copy);
}

}  // namespace

bool TDVETable::RestructureOrRepair(bool repair, std::string& log, TDVEDatabase* newDatabase,
                                    TDVEForeignKeyDefs* fkDefs) {
  CheckInactive();
  const bool savedExclusive = Exclusive();
  SetExclusive(true);
  SetRepair(repair);
  SetRepairing(repair);
  const std::u16string operation = repair ? u"repair" : u"restructure";
  std::unique_ptr<TDVETable> work;

  auto addLine = [&](std::u16string_view format, const std::u16string& error, const std::u16string* workName) {
    const std::u16string line = workName ? platform::Format(format, {operation, FTableName, *workName, error})
                                         : platform::Format(format, {operation, FTableName, error});
    log += platform::WideToAnsi(line);
  };

  // In place in a database file, the whole change is one commit of that
  // file: a crash anywhere in it leaves the table as it was or as it
  // becomes, never the work table beside it or in its place. The database
  // is held open for it.
  TDVEDatabase* held = nullptr;
  std::optional<TDVECommitScope> commit;

  // The result; every path ends here with the table closed and its flags
  // given back. A failure undoes the commit, the work table with it.
  auto finish = [&](bool result) {
    SetRepair(false);
    SetRepairing(false);
    work.reset();
    try {
      CloseQuietly(*this);
      SetExclusive(savedExclusive);
    } catch (...) {
      // The table is closed; Exclusive cannot refuse then.
    }
    if (commit) {
      if (result) {
        try {
          commit->Commit();
        } catch (...) {
          // The file is put back as it was before the change.
          addLine(tbtext::kRestructureCommit, tbtext::CurrentErrorText(), nullptr);
          result = false;
        }
      } else {
        DVECleanUpAfterError([&] { commit->Abort(nullptr); });
      }
      commit.reset();
    }
    if (held != nullptr) DVECleanUpAfterError([&] { CloseDatabase(held); });
    return result;
  };

  // A table that the work table replaces is deleted at the end, which a
  // transaction refuses: found out before the work table is made, which
  // would otherwise stay behind under its temporary name.
  if (newDatabase == nullptr) {
    // Looked up, not opened: opening would read the restructure definitions
    // back from the table.
    TDVESession* session = DBSession();
    TDVEDatabase* database =
        session != nullptr ? session->LookupDatabase(DatabaseName(), InMemory(), Owner(), Temporary()) : nullptr;
    if (database != nullptr && database->Connected() && database->Handle()->GetInTransaction()) {
      const EDVEException refused(11616, tbtext::kInTransaction);
      addLine(tbtext::kRestructureDelete, refused.Message(), nullptr);
      return finish(false);
    }
    if (!InMemory() && !Temporary()) {
      try {
        held = OpenDatabase();
        TDVEBaseSession* handle = held != nullptr && held->Connected() ? held->Handle() : nullptr;
        if (handle != nullptr && handle->GetInTransaction()) {
          const EDVEException refused(11616, tbtext::kInTransaction);
          addLine(tbtext::kRestructureDelete, refused.Message(), nullptr);
          return finish(false);
        }
        TDVEDatabaseData* data = handle != nullptr ? handle->GetDatabaseData() : nullptr;
        if (data != nullptr && data->PageManager() != nullptr) commit.emplace(data->PageManager());
      } catch (...) {
        // Written to the log; the operation answers with its result instead of raising.
        addLine(tbtext::kRestructureStructure, tbtext::CurrentErrorText(), nullptr);
        return finish(false);
      }
    }
  }

  try {
    work = std::make_unique<TDVETable>(nullptr);
    work->SetSessionName(SessionName());
    work->SetInMemory(InMemory());
    if (Temporary()) work->SetTemporary(true);
    if (newDatabase != nullptr) {
      if (newDatabase->Session() != nullptr) work->SetSessionName(newDatabase->Session()->SessionName());
      work->SetDatabaseName(newDatabase->DatabaseName());
      work->SetTableName(FTableName);
    } else {
      work->SetDatabaseName(DatabaseName());
      const std::string prefix = platform::WideToAnsi(std::u16string(tbtext::kWorkTablePrefix) + FTableName + u"_");
      std::string name;
      do {
        DVEMakeTemporaryObjectName(prefix, name);
        work->SetTableName(platform::AnsiToWide(name));
      } while (work->Exists());
    }
    work->FieldDefs().Clear();
    work->AdvIndexDefs().Clear();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureStructure, tbtext::CurrentErrorText(), nullptr);
    return finish(false);
  }
  const std::u16string workName = work->TableName();

  // 3. The work table's structure.
  try {
    if (repair) {
      Open();
      // A definition that lays the rows out wrong would copy garbage.
      if (Handle() != nullptr && Handle()->FieldDefs) {
        const std::u16string fault = DVEFieldDefsFault(*Handle()->FieldDefs);
        if (!fault.empty())
          throw EDVEException(kDVEFieldDefDamaged, u"Error - table '%s' cannot be rebuilt: its %s",
                              {FTableName, fault});
      }
      work->AdvFieldDefs().Assign(AdvFieldDefs());
      IndexDefsAssign(IndexDefs(), work->IndexDefs());
      if (newDatabase != nullptr) {
        if (fkDefs != nullptr) fkDefs->Assign(&ForeignKeyDefs());
        work->ForeignKeyDefs().Clear();
      } else {
        work->ForeignKeyDefs().Assign(&ForeignKeyDefs());
        RetargetForeignKeys(FTableName, workName, work->ForeignKeyDefs());
      }
      Close();
    } else {
      work->AdvFieldDefs().Assign(RestructureFieldDefs());
      IndexDefsAssign(RestructureIndexDefs(), work->IndexDefs());
      work->ForeignKeyDefs().Assign(&RestructureForeignKeyDefs());
      RetargetForeignKeys(FTableName, workName, work->ForeignKeyDefs());
    }
    // The table's own comment: a repair has just read it.
    work->SetComment(FComment);
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureStructure, tbtext::CurrentErrorText(), nullptr);
    return finish(false);
  }

  // 4, 5. The work table made and opened.
  try {
    work->CreateTable();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureCreate, tbtext::CurrentErrorText(), &workName);
    return finish(false);
  }
  try {
    work->Open();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureOpenWork, tbtext::CurrentErrorText(), &workName);
    DropWorkTable(*work);
    return finish(false);
  }

  // 6. The table itself.
  try {
    Open();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureOpenSource, tbtext::CurrentErrorText(), nullptr);
    CloseQuietly(*this);
    DropWorkTable(*work);
    return finish(false);
  }

  // 7. The records. A repair into another database keeps what was copied:
  // there the work table is the table's only copy, so dropping it for one
  // refused record would lose all the others. On a disk file the copy is
  // one transaction of the work table's database, not one commit a record:
  // the records reach the file together, and a copy that fails leaves none
  // of them. In place it ends before the table is replaced, which a
  // transaction refuses.
  bool copyFailed = false;
  TDVEDatabase* copyDatabase = newDatabase != nullptr ? newDatabase : held;
  const bool ownTransaction = copyDatabase != nullptr && copyDatabase->Connected() && !copyDatabase->InMemory() &&
                              !copyDatabase->InTransaction();
  const auto dropCopy = [&] {
    if (ownTransaction)
      DVECleanUpAfterError([&] {
        if (copyDatabase->InTransaction()) copyDatabase->Rollback();
      });
    CloseQuietly(*this);
    DropWorkTable(*work);
    return finish(false);
  };
  try {
    if (ownTransaction) copyDatabase->StartTransaction();
    // A rebuild copies no value whose chain of pages another value's chain
    // reaches: neither can be told to be its own (a compact then stops, a
    // repair copies the row without it).
    TDVEDiskTableData* chains = nullptr;
    int32_t chainsSession = 0;
    if (repair) {
      auto* local = dynamic_cast<TDVELocalCursor*>(Handle());
      chains = local != nullptr ? dynamic_cast<TDVEDiskTableData*>(local->TableData()) : nullptr;
      chainsSession = local != nullptr && local->Session != nullptr ? local->Session->SessionID : 0;
      if (chains != nullptr) chains->RefuseSharedChains(chainsSession, true);
    }
    platform::TScopeExit readAll([&] {
      if (chains != nullptr) chains->RefuseSharedChains(chainsSession, false);
    });
    std::u16string copyLog;
    CopyDataSetRecords(*this, *work, true, repair ? tbopRepair : tbopRestructure, true, nullptr, copyLog);
    if (!copyLog.empty()) {
      addLine(tbtext::kRestructureCopyErrors, copyLog, nullptr);
      if (!(repair && newDatabase != nullptr)) return dropCopy();
      copyFailed = true;
    }
    // A new file is synced whole before it takes the old one's place; in
    // place the restructure's own commit ends it.
    if (ownTransaction) copyDatabase->Commit(false);
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureCopyRaised, tbtext::CurrentErrorText(), nullptr);
    return dropCopy();
  }

  // 8.
  try {
    work->Close();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureCloseWork, tbtext::CurrentErrorText(), nullptr);
    CloseQuietly(*this);
    DropWorkTable(*work);
    return finish(false);
  }

  // 9. Keys of other tables that reference this one follow it to the work
  // table, which takes its name below.
  if (newDatabase == nullptr) {
    try {
      for (int32_t i = 0; i < DVEConstraintDefs().Count(); ++i) {
        const TDVEConstraintDef* def = DVEConstraintDefs().GetDef(i);
        if (def->ConstraintType() != ctFKAction) continue;
        RecreateReferencingKey(*this, static_cast<const TDVEConstraintDefForeignKeyAction&>(*def), workName);
      }
    } catch (...) {
      // Written to the log; the operation answers with its result instead of raising.
      addLine(tbtext::kRestructureForeignKeys, tbtext::CurrentErrorText(), nullptr);
      CloseQuietly(*this);
      DropWorkTable(*work);
      return finish(false);
    }
  }

  // 10.
  CloseQuietly(*this);
  if (newDatabase != nullptr) return finish(!copyFailed);
  try {
    DeleteTable(true);
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureDelete, tbtext::CurrentErrorText(), nullptr);
    CloseQuietly(*this);
    DropWorkTable(*work);
    return finish(false);
  }
  try {
    work->RenameTable(FTableName);
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    addLine(tbtext::kRestructureRename, tbtext::CurrentErrorText(), &workName);
    return finish(false);
  }
  return finish(true);
}

bool TDVETable::RestructureTable(std::string& log) {
  return RestructureOrRepair(false, log, nullptr, nullptr);
}
bool TDVETable::RestructureTable() {
  std::string log;
  return RestructureTable(log);
}

bool TDVETable::RepairTable(std::string& log, bool useLowLevelTableAccess, TDVEDatabase* newDatabase,
                            TDVEForeignKeyDefs* fkDefs) {
  if (!useLowLevelTableAccess) return RestructureOrRepair(true, log, newDatabase, fkDefs);

  // The cursor repairs the table itself, with the database held meanwhile.
  TDVETableFrame frame(*this, {.CursorCode = 11166, .NeedsName = true, .RefusesReadOnly = false, .AllowsView = true});
  TDVECursor& cursor = frame.Cursor();
  TDVEBaseSession* newSession = newDatabase != nullptr ? newDatabase->Handle() : nullptr;
  if (fkDefs == nullptr) return cursor.RepairTable(log, newSession, nullptr);
  TDVEConstraintDefs constraints;
  const bool result = cursor.RepairTable(log, newSession, &constraints);
  ConstraintsToForeignKeyDefs(constraints, *fkDefs, true);
  return result;
}
bool TDVETable::RepairTable(bool useLowLevelTableAccess) {
  std::string log;
  return RepairTable(log, useLowLevelTableAccess, nullptr, nullptr);
}

}  // namespace dve
