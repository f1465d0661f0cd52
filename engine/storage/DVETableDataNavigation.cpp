// The table data's record navigation: record numbers, counts, the current record's buffer and the
// active record bitmaps kept in step.
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVENotAvailable.h"

namespace dve {

bool TDVETableData::IsRecordExists(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.IsRecordExists");
}
void TDVETableData::ShowInsertedRecord(TDVECursor&, const void*) {
  DVERaiseNotAvailableYet(u"TDVETableData.ShowInsertedRecord");
}
void TDVETableData::ShowUpdatedRecord(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.ShowUpdatedRecord");
}
TDVEGetRecordResult TDVETableData::GetRecordBuffer(TDVECursor&, TDVEGetRecordMode) {
  DVERaiseNotAvailableYet(u"TDVETableData.GetRecordBuffer");
}

int64_t TDVETableData::GetRecordCount(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVETableData.GetRecordCount");
}
void TDVETableData::SetRecNo(TDVECursor&, int64_t) {
  DVERaiseNotAvailableYet(u"TDVETableData.SetRecNo");
}
int64_t TDVETableData::GetRecNo(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVETableData.GetRecNo");
}

bool TDVEAdvancedTableData::IsRecordExists(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.IsRecordExists");
}
TDVEGetRecordResult TDVEAdvancedTableData::GetRecordBuffer(TDVECursor&, TDVEGetRecordMode) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.GetRecordBuffer");
}

int64_t TDVEAdvancedTableData::GetRecordCount(TDVECursor&, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.GetRecordCount");
}
void TDVEAdvancedTableData::SetRecNo(TDVECursor&, int64_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.SetRecNo");
}
int64_t TDVEAdvancedTableData::GetRecNo(TDVECursor&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.GetRecNo");
}

}  // namespace dve
