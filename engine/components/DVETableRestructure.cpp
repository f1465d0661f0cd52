// The table component's restructure and repair through a work table.
#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

bool TDVETable::RestructureOrRepair(bool, std::string&, TDVEDatabase*, TDVEForeignKeyDefs*) {
  DVERaiseNotAvailableYet(u"TDVETable.RestructureOrRepair");
}
bool TDVETable::RestructureTable(std::string& log) {
  return RestructureOrRepair(false, log, nullptr, nullptr);
}
bool TDVETable::RestructureTable() {
  std::string log;
  return RestructureTable(log);
}
bool TDVETable::RepairTable(std::string&, bool, TDVEDatabase*, TDVEForeignKeyDefs*) {
  DVERaiseNotAvailableYet(u"TDVETable.RepairTable");
}
bool TDVETable::RepairTable(bool useLowLevelTableAccess) {
  std::string log;
  return RepairTable(log, useLowLevelTableAccess, nullptr, nullptr);
}

}  // namespace dve
