// The table component's import from and export to another dataset: the
// table (or the destination) is made from the other side's definitions and
// every record copied by field name; problems go to the log.
#include <string>

#include "engine/components/DVETable.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace dve {

using namespace platform;

namespace {

std::string LogLine(std::u16string_view format, const std::u16string& error) {
  return WideToAnsi(Format(format, {error}));
}

// The engine has no BCD, no variable platform string and no Oracle types.
TFieldType ImportFieldType(TFieldType type) {
  switch (type) {
    case ftBCD:
      return ftFloat;
    case ftString:
      return ftFixedChar;
    case ftOraBlob:
      return ftBlob;
    case ftOraClob:
      return ftMemo;
    default:
      return type;
  }
}

}  // namespace

bool TDVETable::ImportTable(TDataSet& sourceTable, std::string& log) {
  const std::string savedLog = log;
  CheckInactive();
  IndexDefs().Clear();
  AdvIndexDefs().Clear();
  FieldDefs().Clear();
  AdvFieldDefs().Clear();
  ForeignKeyDefs().Clear();

  if (auto* source = dynamic_cast<TDVEDataSet*>(&sourceTable)) {
    AssignDefinitions(*source);
  } else {
    FieldDefs().Assign(&sourceTable.FieldDefs());
  }
  for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef* def = FieldDefs()[i];
    def->SetDataType(ImportFieldType(def->DataType()));
  }

  try {
    CreateTable();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    log += LogLine(tbtext::kImportCreate, tbtext::CurrentErrorText());
    return false;
  }

  Open();
  if (Handle() == nullptr) throw EDVEException(10259, tbtext::kNilPointer);
  std::u16string copyLog;
  CopyDataSetRecords(sourceTable, *this, false, tbopImport, true, nullptr, copyLog);
  if (!copyLog.empty()) log += LogLine(tbtext::kImportCopy, copyLog);
  if (Temporary()) Handle()->CreateTableStarted = true;
  Close();
  return log == savedLog;
}
bool TDVETable::ImportTable(TDataSet& sourceTable) {
  std::string log;
  return ImportTable(sourceTable, log);
}

bool TDVETable::ExportTable(TDataSet& destinationTable, const std::function<void()>& createTablePointer,
                            std::string& log) {
  const std::string savedLog = log;
  const bool wasActive = Active();
  destinationTable.Close();
  TBookmark bookmark;
  if (wasActive) bookmark = GetBookmark();
  Close();
  Open();
  if (Handle() == nullptr) throw EDVEException(10262, tbtext::kNilPointer);

  if (auto* dest = dynamic_cast<TDVEDataSet*>(&destinationTable)) {
    dest->AdvFieldDefs().Assign(AdvFieldDefs());
  } else {
    destinationTable.FieldDefs().Assign(&FieldDefs());
  }
  try {
    if (createTablePointer) createTablePointer();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    log += LogLine(tbtext::kExportCreate, tbtext::CurrentErrorText());
    return false;
  }
  try {
    destinationTable.Open();
  } catch (...) {
    // Written to the log; the operation answers with its result instead of raising.
    log += LogLine(tbtext::kExportOpen, tbtext::CurrentErrorText());
    return false;
  }

  std::u16string copyLog;
  CopyDataSetRecords(*this, destinationTable, true, tbopExport, true, nullptr, copyLog);
  if (!copyLog.empty()) log += LogLine(tbtext::kExportCopy, copyLog);

  if (wasActive) {
    if (BookmarkValid(bookmark)) GotoBookmark(bookmark);
  } else {
    Close();
  }
  return log == savedLog;
}
bool TDVETable::ExportTable(TDataSet& destinationTable, const std::function<void()>& createTablePointer) {
  std::string log;
  return ExportTable(destinationTable, createTablePointer, log);
}

}  // namespace dve
