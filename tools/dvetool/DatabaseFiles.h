// The reading of whole database files that dvetool's info, check and dump
// do, shared with the other workbenches that print what they print.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dve {
class TDVECryptoParamsEditor;
}

namespace dvetool {

// The session through which the tool reaches one database file: settings
// only; no operation of a connected session is asked of it.
class ToolSession final : public dve::TDVEBaseSession {
 public:
  explicit ToolSession(const std::string& path) {
    const auto wide = platform::Utf8ToUtf16Strict(path);
    if (!wide) throw UsageError("FILE is not UTF-8");
    // One name only: the engine's messages show both names one after the
    // other. The ANSI name when the path has one, else the wide name.
    if (const auto ansi = platform::WideToAnsiStrict(*wide)) {
      DatabaseFileName = *ansi;
    } else {
      DatabaseFileNameUnicode = *wide;
    }
    // The database component's defaults.
    Options = {.MaxSessionCount = 2, .PageSize = 4096, .ExtentPageCount = 8, .RandomSearchRetryCount = 10};
    LockParams = {.RetryCount = 1000, .Delay = 1};
  }

  bool GetConnected() override { return Connected; }
  void SetConnected(bool value) override { Connected = value; }
  void FlushFileBuffers() override { Unused(); }
  double GetFormatVersion() override { Unused(); }
  int32_t GetTotalPageCount() override { Unused(); }
  int32_t GetFreePageCount() override { Unused(); }
  bool IsDatabaseEncrypted() override { Unused(); }
  bool IsDatabaseEncryptedByPassword() override { Unused(); }
  bool IsCryptoParamsValid() override { Unused(); }
  bool GetDatabaseExists() override { Unused(); }
  void GetTablesList(dve::TDVEWideStringList&) override { Unused(); }
  dve::TDVETableInfoArray GetTablesInfo(bool) override { Unused(); }
  dve::TDVETableState GetTableState(const std::u16string&) override { Unused(); }
  bool TableExists(const std::u16string&) override { Unused(); }
  std::u16string ExportDatabaseToSQL(const dve::TDVESQLExportChoices&) override { Unused(); }
  void LoadDatabaseFromStream(dve::TDVEStream&) override { Unused(); }
  void SaveDatabaseToStream(dve::TDVEStream&, dve::TDVECompressionAlgorithm, uint8_t, int32_t) override { Unused(); }
  void MakeExeDatabase(const std::u16string&, const std::u16string&) override { Unused(); }
  void RemoveDatabaseFromExe() override { Unused(); }
  bool IsVivadozudDatabaseFile() override { Unused(); }
  bool GetInTransaction() override { return false; }
  void StartTransaction() override { Unused(); }
  void Commit(bool) override { Unused(); }
  void Rollback() override { Unused(); }
  void CreateStoredFunction(const std::u16string&) override { Unused(); }
  void CreateStoredFunction(std::unique_ptr<dve::TDVEObject>, const std::u16string&) override { Unused(); }
  void ParseStoredFunction(dve::TDVELexer&, dve::TToken&, std::unique_ptr<dve::TDVEObject>&, std::u16string&) override {
    Unused();
  }
  void DropStoredFunction(const std::u16string&) override { Unused(); }
  void AlterStoredFunction(const std::u16string&, const std::u16string&) override { Unused(); }
  void AlterStoredFunctionRename(const std::u16string&, const std::u16string&) override { Unused(); }
  bool ExecuteStoredFunction(const std::u16string&, dve::TDVEVariant&, dve::TDVESQLParams&) override { Unused(); }
  std::u16string FindStoredFunction(const std::u16string&) override { Unused(); }
  dve::TDVEObject* GetStoredFunctionByName(const std::u16string&) override { Unused(); }
  dve::TDVEObject* ParseStoredFunctionParams(dve::TDVELexer&, dve::TDVEObject*, dve::TToken&,
                                             std::unique_ptr<dve::TDVEObject>&) override {
    Unused();
  }
  void GetStoredFunctions(platform::TStrings&, platform::TStrings*, bool) override { Unused(); }
  void GetStoredFunctions(dve::TDVEWideStringList&, dve::TDVEWideStringList*, bool) override { Unused(); }
  void ExportStoredFunctionsToSQL(std::u16string&) override { Unused(); }
  void CreateView(const std::u16string&, const std::u16string&, dve::TDVEWideStringList*, bool,
                  const std::u16string&) override {
    Unused();
  }
  void DropView(const std::u16string&, bool) override { Unused(); }
  std::unique_ptr<dve::TDVEViewDef> FindView(const std::u16string&) override { Unused(); }
  void CloseLocalSessionWithoutDatabase() override { Unused(); }
  std::unique_ptr<dve::TDVECursor> CreateCursor(const std::u16string&, bool) override { Unused(); }

  bool Connected = false;

 private:
  [[noreturn]] static void Unused() { throw std::logic_error("dvetool does not use this session operation"); }
};

// The file opened read-only for one of the tools' questions, under the
// given encryption settings (a password or a key; nullptr: none); closed
// again when the scope ends.
class OpenDatabase {
 public:
  OpenDatabase(const std::string& path, const dve::TDVECryptoInfo* crypto);
  ~OpenDatabase();
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;
  ToolSession session;
  dve::TDVEDiskDatabaseData db;
};

// Commits go unsynced while a tool builds a new database file that nothing
// else reads yet; one flush before the file takes its place makes the
// whole of it durable.
class UnsyncedCommits {
 public:
  UnsyncedCommits();
  ~UnsyncedCommits();
  UnsyncedCommits(const UnsyncedCommits&) = delete;
  UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;

 private:
  bool FWas;
};

// Puts the closed database file built at from in the place of to with one
// rename, after removing from's journal (nothing is left to recover).
void ReplaceDatabaseFile(const std::string& from, const std::string& to);

// The settings of --password (nullopt without the option).
std::optional<dve::TDVECryptoInfo> PasswordCryptoInfo(const Context& c);

// dvetool info's lines: the header, the cipher, each table with its row
// count, each view.
void PrintDatabaseInfo(Context& c, OpenDatabase& open);

// dvetool dump's text: the whole database as the engine's SQL, opened
// read-only through a database component after putKey has put its
// encryption settings on it. problems (may be nil) gets a line for each
// table whose rows the text does not hold all of: fewer read than the
// table counts, or none that could be read.
std::string DatabaseDumpText(const std::string& path, const std::function<void(dve::TDVECryptoParamsEditor&)>& putKey,
                             std::vector<std::string>* problems = nullptr);

}  // namespace dvetool
