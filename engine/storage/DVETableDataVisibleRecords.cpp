// The table data's changes to all the records a cursor sees.
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVENotAvailable.h"

namespace dve {

void TDVETableData::DeleteVisibleRecords(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.DeleteVisibleRecords");
}
void TDVETableData::UpdateVisibleRecords(TDVECursor&, TDVEWideStringList&, std::span<TDVEVariant* const>, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.UpdateVisibleRecords");
}

void TDVEAdvancedTableData::DeleteVisibleRecords(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.DeleteVisibleRecords");
}
void TDVEAdvancedTableData::UpdateVisibleRecords(TDVECursor&, TDVEWideStringList&, std::span<TDVEVariant* const>,
                                                 bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.UpdateVisibleRecords");
}

}  // namespace dve
