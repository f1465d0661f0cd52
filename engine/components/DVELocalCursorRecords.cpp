// Records, filters, ranges, projection, searching, BLOB streams and table
// locks of the local cursor.
#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVEStreams.h"

namespace dve {

bool TDVELocalCursor::IsRecordExists() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.IsRecordExists");
}
int64_t TDVELocalCursor::GetRecordCount() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.GetRecordCount");
}
TDVEGetRecordResult TDVELocalCursor::GetRecordBuffer(TDVEGetRecordMode) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.GetRecordBuffer");
}
void TDVELocalCursor::SetRecNo(int64_t) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.SetRecNo");
}
int64_t TDVELocalCursor::GetRecNo() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.GetRecNo");
}
void TDVELocalCursor::InternalEdit() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.InternalEdit");
}
void TDVELocalCursor::InternalCancel(bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.InternalCancel");
}
void TDVELocalCursor::InternalPost(bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.InternalPost");
}
void TDVELocalCursor::InternalDelete() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.InternalDelete");
}
void TDVELocalCursor::DeleteVisibleRecords() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.DeleteVisibleRecords");
}
void TDVELocalCursor::UpdateVisibleRecords(TDVEWideStringList&, std::span<TDVEVariant* const>, bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.UpdateVisibleRecords");
}
void TDVELocalCursor::DisableRecordBitmap() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.DisableRecordBitmap");
}
void TDVELocalCursor::ApplyProjection(TDVEWideStringList&, TDVEWideStringList&) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.ApplyProjection");
}
void TDVELocalCursor::ActivateFilters(const std::u16string&, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.ActivateFilters");
}
void TDVELocalCursor::DeactivateFilters() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.DeactivateFilters");
}
bool TDVELocalCursor::Locate(const std::u16string&, const platform::Variant&, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.Locate");
}
bool TDVELocalCursor::FindKey(TDVESearchCondition) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.FindKey");
}
void TDVELocalCursor::ResetRange() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.ResetRange");
}
void TDVELocalCursor::ApplyRange(uint8_t*, uint8_t*, int32_t, int32_t, bool, bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.ApplyRange");
}
std::unique_ptr<TDVEBaseExpression> TDVELocalCursor::SetSQLFilter(std::unique_ptr<TDVEBaseExpression>) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.SetSQLFilter");
}
TDVEStream* TDVELocalCursor::InternalCreateBlobStream(bool, int32_t, TDVEBLOBOpenMode) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.InternalCreateBlobStream");
}
void TDVELocalCursor::InternalCloseBLOB(int32_t) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.InternalCloseBLOB");
}
// Closing must work before the stream half exists: the list is only emptied.
void TDVELocalCursor::ClearBLOBStreams(bool) {
  BLOBStreams.clear();
}
int64_t TDVELocalCursor::LastAutoincValue(int32_t) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.LastAutoincValue");
}
void TDVELocalCursor::SetLastAutoincValue(int64_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.SetLastAutoincValue");
}
TDVETableState TDVELocalCursor::GetTableState() {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.GetTableState");
}
void TDVELocalCursor::LockTable(bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.LockTable");
}
void TDVELocalCursor::UnlockTable(bool) {
  DVERaiseNotAvailableYet(u"TDVELocalCursor.UnlockTable");
}

}  // namespace dve
