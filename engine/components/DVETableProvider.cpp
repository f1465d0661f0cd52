// The table component's provider steps.
#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

using namespace platform;

void TDVETable::PSSetCommandText(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.PSSetCommandText");
}
std::u16string TDVETable::PSGetKeyFields() {
  DVERaiseNotAvailableYet(u"TDVETable.PSGetKeyFields");
}
TIndexDef* TDVETable::PSGetDefaultOrder() {
  DVERaiseNotAvailableYet(u"TDVETable.PSGetDefaultOrder");
}
void TDVETable::PSSetParams(const TParams*) {
  DVERaiseNotAvailableYet(u"TDVETable.PSSetParams");
}

}  // namespace dve
