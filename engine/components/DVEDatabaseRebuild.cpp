// The database component's rebuild: compact, repair, copy and change of the
// creation settings copy every table, through the table component, into a
// new database file. Except for a copy the new file is made beside the old
// one and, once both are closed, takes its place with one rename made under
// the old file's exclusive lock; the old file is never deleted first, so
// that a failure at any step leaves it as it was.
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEFileReplacement.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDatabaseData.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr char16_t kOnlyOnDisk[] = u"Operation can be performed only on disk database";
constexpr char16_t kNotExclusive[] = u"Database '%s' is not opened in exclusive mode";
// A copy whose new file is the database file itself.
constexpr int32_t kDVESameFileErrorCode = 50049;

using tbtext::CurrentErrorText;

void AppendLine(std::string& log, std::u16string_view format, std::initializer_list<platform::FormatArg> args) {
  log += platform::WideToAnsi(platform::Format(format, args));
}

// Both paths name one existing file (links and relative names included).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// The file a repair replaces stays beside it under a name of its own
// ("-before-repair", then "-before-repair-2" and on), a second name of the
// same file: what the repair could not read may still be in it. Empty when
// it cannot be kept.
std::string KeepBeforeRepair(const std::string& path) {
  for (int n = 1; n <= 1000; ++n) {
    const std::string kept = path + "-before-repair" + (n == 1 ? std::string() : "-" + std::to_string(n));
    std::error_code error;
    if (std::filesystem::symlink_status(kept, error).type() != std::filesystem::file_type::not_found) continue;
    error.clear();
    std::filesystem::create_hard_link(path, kept, error);
    if (!error) return kept;
    // A file system without links keeps a copy.
    if (std::filesystem::copy_file(path, kept, error)) return kept;
    errno = error.value();
    return {};
  }
  return {};
}

// Makes the view of that definition in the database.
void CreateViewFrom(TDVEDatabase& db, const TDVEViewDef& view) {
  TDVEWideStringList columns;
  for (int32_t i = 0; i < view.ColumnNames->Count(); ++i) columns.Add(view.ColumnNames->GetString(i));
  db.CreateView(view.Name(), view.SelectStatement, columns.Count() > 0 ? &columns : nullptr, view.WithCheckOption,
                view.Comment);
}

// Gives ReadOnly back however the rebuild ends.
class TReadOnlyKeeper {
 public:
  explicit TReadOnlyKeeper(TDVEDatabase& db) : FDatabase(db), FSaved(db.ReadOnly()) { db.SetReadOnly(true); }
  ~TReadOnlyKeeper() { FDatabase.SetReadOnly(FSaved); }
  TReadOnlyKeeper(const TReadOnlyKeeper&) = delete;
  TReadOnlyKeeper& operator=(const TReadOnlyKeeper&) = delete;

 private:
  TDVEDatabase& FDatabase;
  bool FSaved;
};

}  // namespace

bool TDVEDatabase::RebuildDatabase(std::string& log, TDVEDatabaseOperation operation, bool useLowLevelTableAccess,
                                   const std::string& newFileName, const std::u16string& newFileNameUnicode,
                                   TDVEOptionsEditor* options, TDVECryptoParamsEditor* cryptoParams) {
  log.clear();
  FLastRepairLosses = 0;
  std::vector<std::u16string> lost;  // tables a repair could not copy whole
  const TReadOnlyKeeper readOnly(*this);
  const bool lowLevel = operation == dbopRepair && useLowLevelTableAccess;
  CheckClosed();
  if (!FExclusive && operation != dbopCopy)
    throw EDVEException(10743, kNotExclusive, {platform::AnsiToWide(FDatabaseName)});
  if (FSession == nullptr) BindSession(true);

  // The new file: the named one for a copy, else a new file beside this
  // one (a rename within one folder stays on one file system). Declared
  // before the new component, which closes its file before the file goes.
  std::unique_ptr<TDVEReplacementFile> replacement;
  if (operation != dbopCopy) {
    try {
      replacement = std::make_unique<TDVEReplacementFile>(SystemFileName());
    } catch (...) {
      // The file is made with the new database: its failure is that step's.
      AppendLine(log, u"Cannot create database file '%s' due to error: %s",
                 {DVEFolderOfFile(ShownFileName()) + u"DVE*", CurrentErrorText()});
      return false;
    }
  }
  auto target = std::make_unique<TDVEDatabase>(nullptr);
  target->SetSession(FSession);
  std::string targetName;
  DVEMakeTemporaryObjectName("TempDatabase", targetName);
  target->SetDatabaseName(targetName);
  if (replacement)
    target->SetDatabaseFileNameUnicode(replacement->WidePath());
  else if (!newFileName.empty())
    target->SetDatabaseFileNameAnsi(newFileName);
  else
    target->SetDatabaseFileNameUnicode(newFileNameUnicode);
  target->Options().Assign(options != nullptr ? options : FOptions.get());
  target->CryptoParams().Assign(cryptoParams != nullptr ? cryptoParams : FCryptoParams.get());
  target->LockParams().Assign(FLockParams.get());
  target->SetExclusive(true);
  const std::u16string targetShown = target->ShownFileName();
  const std::u16string shown = ShownFileName();

  std::vector<std::unique_ptr<TDVEForeignKeyDefs>> foreignKeys;
  std::vector<std::unique_ptr<TDVEViewDef>> views;
  std::unique_ptr<TDVETable> table;

  // The abort ending: the new database goes, both are closed. The rebuild
  // has failed already; a failure of this clean-up tells nothing more.
  auto aborted = [&] {
    log += "\r\nOperation aborted";
    table.reset();
    DVECleanUpAfterError([&] { target->Close(); });
    DVECleanUpAfterError([&] { target->DeleteDatabase(); });
    DVECleanUpAfterError([&] { Close(); });
    return false;
  };
  auto progress = [&](double percent) {
    bool abort = false;
    DoDatabaseProgress(operation, abort, percent);
    return abort;
  };

  try {
    // A copy onto the database's own file would empty it before reading it.
    if (!replacement && SameFile(SystemFileName(), target->SystemFileName()))
      throw EDVEException(kDVESameFileErrorCode, u"Error - database file '%s' cannot be copied onto itself", {shown});
    target->CreateDatabase();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    AppendLine(log, u"Cannot create database file '%s' due to error: %s", {targetShown, CurrentErrorText()});
    return false;
  }
  try {
    Open();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    AppendLine(log, u"Cannot open database file '%s' due to error: %s", {shown, CurrentErrorText()});
    DVECleanUpAfterError([&] { Close(); });
    return false;
  }
  TDVEWideStringList tableNames;
  try {
    GetTablesList(&tableNames);
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    AppendLine(log, u"Cannot get table names list from database file %s due to error: '%s'",
               {shown, CurrentErrorText()});
    DVECleanUpAfterError([&] { Close(); });
    return false;
  }
  if (progress(0)) return aborted();
  try {
    target->Open();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    AppendLine(log, u"Cannot open database file '%s' due to error: %s", {targetShown, CurrentErrorText()});
    DVECleanUpAfterError([&] { Close(); });
    return false;
  }

  // Anything raised on the way (not a table's copy, which logs) leaves
  // neither database open.
  {
    platform::TOnFailure onFailure([&] {
      table.reset();
      DVECleanUpAfterError([&] { target->Close(); });
      DVECleanUpAfterError([&] { Close(); });
    });
    // Stored functions go over as they are stored, unparsed: made again
    // one by one, a function that calls itself or one listed after it
    // would not parse in the new database and would be lost.
    if (IsStoredFunctionManagerExists()) {
      try {
        TDVEDatabaseData* from = Handle()->GetDatabaseData();
        TDVEDatabaseData* to = target->Handle() != nullptr ? target->Handle()->GetDatabaseData() : nullptr;
        if (from == nullptr || to == nullptr) throw EDVEException(12308, u"Nil pointer occured");
        to->CopyStoredFunctions(*from);
      } catch (...) {
        // Written to the log; the operation answers with its result instead of raising.
        AppendLine(log, u"Cannot copy stored functions to database file '%s' due to error: %s",
                   {targetShown, CurrentErrorText()});
        if (operation != dbopRepair) return aborted();
      }
    }

    const int32_t count = tableNames.Count();
    if (count > 0) {
      table = std::make_unique<TDVETable>(nullptr);
      table->SetSessionName(FSessionName);
      table->SetInMemory(FInMemory);
      table->SetDatabaseName(FDatabaseName);
      table->SetExclusive(true);
      for (int32_t i = 0; i < count; ++i) {
        foreignKeys.push_back(std::make_unique<TDVEForeignKeyDefs>());
        // A view is made again from its definition once every table
        // exists: copied through the table component it would become a
        // table of its rows.
        if (std::unique_ptr<TDVEViewDef> view = Handle()->FindView(tableNames.GetStrings(i))) {
          views.push_back(std::move(view));
          if (progress(static_cast<double>(i + 1) * 100 / count)) return aborted();
          continue;
        }
        table->OnProgress = OnTableProgress;
        table->Close();
        table->SetTableName(tableNames.GetStrings(i));
        bool copied = false;
        try {
          copied = lowLevel ? table->RepairTable(log, true, target.get(), foreignKeys.back().get())
                            : table->RestructureOrRepair(true, log, target.get(), foreignKeys.back().get());
        } catch (...) {
          // Written to the log; the operation answers with its result instead of raising.
          AppendLine(log, u"Error - repair table '%s' failed due to error: \r\n%s\r\n",
                     {tableNames.GetStrings(i), CurrentErrorText()});
          DVECleanUpAfterError([&] { table->Close(); });
        }
        if (!copied && operation != dbopRepair) return aborted();
        if (!copied) lost.push_back(tableNames.GetStrings(i));
        if (progress(static_cast<double>(i + 1) * 100 / count)) return aborted();
      }

      // The foreign keys once every table exists.
      for (int32_t i = 0; i < count; ++i) {
        if (foreignKeys[static_cast<size_t>(i)]->Count() == 0) continue;
        table->Close();
        table->SetInMemory(target->InMemory());
        table->SetDatabaseName(target->DatabaseName());
        table->SetTableName(tableNames.GetStrings(i));
        const TDVEForeignKeyDefs& keys = *foreignKeys[static_cast<size_t>(i)];
        for (int32_t k = 0; k < keys.Count(); ++k) {
          TDVEForeignKeyDef& key = *keys.Defs(k);
          try {
            table->AddForeignKey(key);
          } catch (...) {
            // Written to the log; the operation answers with its result instead of raising.
            AppendLine(log, u"Cannot add foreign key '%s' to table '%s' due to error: \r\n%s\r\n",
                       {key.Name, tableNames.GetStrings(i), CurrentErrorText()});
          }
        }
      }
      table.reset();

      // Views that read other views are made in rounds, until a round
      // makes none.
      std::vector<const TDVEViewDef*> pending;
      for (const auto& view : views) pending.push_back(view.get());
      while (!pending.empty()) {
        std::vector<const TDVEViewDef*> failed;
        std::vector<std::u16string> errors;
        for (const TDVEViewDef* view : pending) {
          try {
            CreateViewFrom(*target, *view);
          } catch (...) {
            // Tried again in the next round; written to the log when no
            // round makes it.
            failed.push_back(view);
            errors.push_back(CurrentErrorText());
          }
        }
        if (failed.size() == pending.size()) {
          for (size_t v = 0; v < failed.size(); ++v)
            AppendLine(log, u"Cannot create view '%s' due to error: \r\n%s\r\n", {failed[v]->Name(), errors[v]});
          if (operation != dbopRepair) return aborted();
          break;
        }
        pending = std::move(failed);
      }
    }
  }

  try {
    target->Close();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    AppendLine(log, u"Cannot close database file '%s' due to error: %s", {targetShown, CurrentErrorText()});
    DVECleanUpAfterError([&] { Close(); });
    return false;
  }
  try {
    Close();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    AppendLine(log, u"Cannot close database file '%s' due to error: %s", {shown, CurrentErrorText()});
    return false;
  }

  if (replacement) {
    // No one may have the old file open while it is replaced, and no
    // journal of it may be left to be applied to the new one.
    if (FileInUse()) throw DatabaseInUseError();
    const std::unique_ptr<platform::TFile> lock =
        DVELockFileForReplacement(replacement->TargetPath(), [&] { return DatabaseInUseError(); });
    RefuseUnfinishedCommit();
    // A repair that met damage keeps the file it replaces.
    if (operation == dbopRepair && !log.empty()) {
      const std::string kept = KeepBeforeRepair(replacement->TargetPath());
      if (kept.empty()) {
        AppendLine(log, u"Cannot keep database file '%s' beside its repaired copy: %s; it was not replaced",
                   {shown, platform::SystemErrorMessage(static_cast<uint32_t>(errno))});
        return false;
      }
      AppendLine(log, u"The database file as it was before the repair is kept as '%s'\r\n",
                 {platform::Utf8ToUtf16(kept)});
    }
    replacement->ReplaceTarget();
  }
  if (!lost.empty()) {
    // The file holds what could be read; what could not is said last.
    std::u16string names;
    for (const std::u16string& name : lost) names += (names.empty() ? u"'" : u", '") + name + u"'";
    AppendLine(log, u"Repair lost data: %d table(s) could not be copied whole: %s",
               {static_cast<int32_t>(lost.size()), names});
    log += "\r\n";
    FLastRepairLosses = static_cast<int32_t>(lost.size());
  }
  bool ignored = false;
  DoDatabaseProgress(operation, ignored, 100);
  return true;
}

void TDVEDatabase::CompactDatabase() {
  if (FInMemory || FTemporary) throw EDVEException(10740, kOnlyOnDisk);
  std::string log;
  if (!RebuildDatabase(log, dbopCompact, false, {}, {}, nullptr, nullptr))
    throw EDVEException(10739, u"Cannot compact database file '%s', repair database is recommended. Error log: %s",
                        {ShownFileName(), platform::AnsiToWide(log)});
}

bool TDVEDatabase::RepairDatabase(std::string& log, bool useLowLevelTableAccess) {
  if (FInMemory || FTemporary) throw EDVEException(10741, kOnlyOnDisk);
  return RebuildDatabase(log, dbopRepair, useLowLevelTableAccess, {}, {}, nullptr, nullptr);
}

bool TDVEDatabase::RepairDatabase(bool useLowLevelTableAccess) {
  std::string log;
  return RepairDatabase(log, useLowLevelTableAccess);
}

bool TDVEDatabase::CopyDatabase(std::string& log, const std::string& newDatabaseFileName,
                                const std::u16string& newDatabaseFileNameUnicode) {
  CheckDisconnected();
  return RebuildDatabase(log, dbopCopy, false, newDatabaseFileName, newDatabaseFileNameUnicode, nullptr, nullptr);
}

bool TDVEDatabase::CopyDatabase(const std::string& newDatabaseFileName,
                                const std::u16string& newDatabaseFileNameUnicode) {
  std::string log;
  return CopyDatabase(log, newDatabaseFileName, newDatabaseFileNameUnicode);
}

bool TDVEDatabase::ChangeDatabaseSettings(TDVEOptionsEditor* options, TDVECryptoParamsEditor* cryptoParams) {
  if (FInMemory || FTemporary) throw EDVEException(50029, kOnlyOnDisk);
  std::string log;
  return RebuildDatabase(log, dbopChangeDatabaseSettings, false, {}, {}, options, cryptoParams);
}

}  // namespace dve
