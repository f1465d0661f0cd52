// The table data's record search.
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVENotAvailable.h"

namespace dve {

bool TDVETableData::FindRecord(TDVECursor&, TDVEBaseExpression*, const TDVEScanSearchCondition*, bool, bool,
                               TDVERecordID*, TDVERecordBitmap*, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.FindRecord");
}

bool TDVEAdvancedTableData::FindRecord(TDVECursor&, TDVEBaseExpression*, const TDVEScanSearchCondition*, bool, bool,
                                       TDVERecordID*, TDVERecordBitmap*, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.FindRecord");
}

}  // namespace dve
