// The master database from its sources: a new encrypted file beside the
// master, filled by the schema scripts, the shipped rows, the table list
// and the index list, then by the further steps of later sources, checked,
// and put in the master's place in one rename. A failure anywhere leaves
// the master as it was and no new file behind.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/dvmaster/MasterSources.h"

namespace dve {
class TDVEDatabase;
class TDVEQuery;
}  // namespace dve

namespace dvmaster {

// A row file's parameter: a text, or a date and time (days since
// 1899-12-30).
struct ParameterValue {
  std::u16string Text;
  std::optional<double> DateTime;
};

struct MasterBuildSettings {
  std::string Out;        // the master file
  std::string SourceDir;  // the data folder: schema/, rows/ ...
  // Values of the row files' parameters (":product_build" ...), by name
  // without the colon.
  std::map<std::u16string, ParameterValue> Parameters;
};

class MasterBuild;

// A step that puts a further source into the master after the schema, the
// rows and the two lists (the interface texts, the help rows, the report
// rows of later modules): its name for messages and what it does.
struct BuildStep {
  const char* Name;
  std::function<void(MasterBuild&)> Run;
};
// The further steps, in the order they run.
const std::vector<BuildStep>& FurtherBuildSteps();

class MasterBuild {
 public:
  explicit MasterBuild(MasterBuildSettings settings);
  ~MasterBuild();
  MasterBuild(const MasterBuild&) = delete;
  MasterBuild& operator=(const MasterBuild&) = delete;

  // The whole build. A fault of the sources raises SourceError ("file:line:
  // message"); other failures raise as they come.
  void Run();

  // ---- For the steps ----
  // The open new file (not owned by the caller).
  dve::TDVEDatabase& Database() { return *FDatabase; }
  // tables.txt, in table order.
  const std::vector<TableListEntry>& Tables() const { return FTables; }
  // A source's path and its name in messages ("data/schema/book.sql").
  std::string SourcePath(const std::string& relative) const;
  std::string Shown(const std::string& relative) const;
  // Runs a statement of a source file; a failure raises SourceError with
  // its file and line and the engine's message. Parameters take their
  // values from the settings.
  void RunStatement(const Statement& statement, const std::string& shownFile);
  // The rows a table holds now.
  int64_t RowCount(const std::u16string& table);
  // Runs work in one transaction of the new file: one commit for many rows.
  void InOneTransaction(const std::function<void()>& work);
  // The width of a text column, 0 for a column without one (memo); a
  // missing column raises.
  int32_t TextWidth(const std::u16string& table, const std::u16string& column, const std::string& shownFile, int line);

 private:
  void CreateNewFile();
  void RunSchemaScripts();
  void RunRowFiles();
  void FillTableList();
  void FillIndexList();
  void CheckShippedRows();
  void CheckComponents();
  void PutInPlace();
  void Discard() noexcept;
  const TableListEntry* FindTable(const std::u16string& name) const;

  MasterBuildSettings FSettings;
  std::string FNewFile;  // beside Out
  std::unique_ptr<dve::TDVEDatabase> FDatabase;
  std::unique_ptr<dve::TDVEQuery> FQuery;
  std::vector<TableListEntry> FTables;
  std::string FTablesShown;
  // Text widths per table and column (upper case), read once per table.
  std::map<std::u16string, std::map<std::u16string, int32_t>> FWidths;
};

}  // namespace dvmaster
