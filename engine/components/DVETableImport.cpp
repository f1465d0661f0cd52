// The table component's import from and export to another dataset.
#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

using namespace platform;

bool TDVETable::ImportTable(TDataSet&, std::string&) {
  DVERaiseNotAvailableYet(u"TDVETable.ImportTable");
}
bool TDVETable::ImportTable(TDataSet& sourceTable) {
  std::string log;
  return ImportTable(sourceTable, log);
}
bool TDVETable::ExportTable(TDataSet&, const std::function<void()>&, std::string&) {
  DVERaiseNotAvailableYet(u"TDVETable.ExportTable");
}
bool TDVETable::ExportTable(TDataSet& destinationTable, const std::function<void()>& createTablePointer) {
  std::string log;
  return ExportTable(destinationTable, createTablePointer, log);
}

}  // namespace dve
