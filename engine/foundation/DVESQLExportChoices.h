// What an export to SQL text writes: for each table its structure (with a
// DROP TABLE before it), its secondary indexes (with DROP INDEX), its rows
// (BLOB values only with ExportBLOBFields) and its foreign keys; names in
// brackets. A database's export also writes its stored functions and views.
#pragma once

namespace dve {

struct TDVESQLExportChoices {
  bool ExportStructure = false;
  bool AddDropTableCommand = false;
  bool ExportIndexes = false;
  bool AddDropIndexCommand = false;
  bool ExportData = false;
  bool ExportBLOBFields = false;
  bool UseBracketsForNames = false;
  bool ExportForeignKeys = false;
  bool ExportStoredFunctions = false;
  bool ExportViews = false;
};

}  // namespace dve
