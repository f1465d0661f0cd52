// The table component: key entry and key search, ranges, and the
// master/detail link as a single-key range.
#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

using namespace platform;

TDVEKeyBufferHeader DVEReadKeyBufferHeader(const uint8_t*, int32_t) {
  DVERaiseNotAvailableYet(u"DVEReadKeyBufferHeader");
}
void DVEWriteKeyBufferHeader(uint8_t*, int32_t, const TDVEKeyBufferHeader&) {
  DVERaiseNotAvailableYet(u"DVEWriteKeyBufferHeader");
}
TDataSource* TDVETable::MasterSource() const {
  return FMasterLink->DataSource();
}
void TDVETable::SetMasterSource(TDataSource*) {
  DVERaiseNotAvailableYet(u"TDVETable.MasterSource");
}
const std::u16string& TDVETable::MasterFields() const {
  return FMasterLink->FieldNames();
}
void TDVETable::SetMasterFields(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.MasterFields");
}
TDataSource* TDVETable::DataSource() {
  return FMasterLink->DataSource();
}
void TDVETable::SetKey() {
  DVERaiseNotAvailableYet(u"TDVETable.SetKey");
}
void TDVETable::EditKey() {
  DVERaiseNotAvailableYet(u"TDVETable.EditKey");
}
bool TDVETable::GotoKey() {
  DVERaiseNotAvailableYet(u"TDVETable.GotoKey");
}
void TDVETable::GotoNearest() {
  DVERaiseNotAvailableYet(u"TDVETable.GotoNearest");
}
bool TDVETable::FindKey(const TDVEKeyValues&) {
  DVERaiseNotAvailableYet(u"TDVETable.FindKey");
}
void TDVETable::FindNearest(const TDVEKeyValues&) {
  DVERaiseNotAvailableYet(u"TDVETable.FindNearest");
}
bool TDVETable::KeyExclusive() {
  DVERaiseNotAvailableYet(u"TDVETable.KeyExclusive");
}
void TDVETable::SetKeyExclusive(bool) {
  DVERaiseNotAvailableYet(u"TDVETable.KeyExclusive");
}
int32_t TDVETable::KeyFieldCount() {
  DVERaiseNotAvailableYet(u"TDVETable.KeyFieldCount");
}
void TDVETable::SetKeyFieldCount(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.KeyFieldCount");
}
void TDVETable::Post() {
  TDVEDataSet::Post();
}
void TDVETable::SetRangeStart() {
  DVERaiseNotAvailableYet(u"TDVETable.SetRangeStart");
}
void TDVETable::SetRangeEnd() {
  DVERaiseNotAvailableYet(u"TDVETable.SetRangeEnd");
}
void TDVETable::EditRangeStart() {
  DVERaiseNotAvailableYet(u"TDVETable.EditRangeStart");
}
void TDVETable::EditRangeEnd() {
  DVERaiseNotAvailableYet(u"TDVETable.EditRangeEnd");
}
void TDVETable::ApplyRange() {
  DVERaiseNotAvailableYet(u"TDVETable.ApplyRange");
}
void TDVETable::CancelRange() {
  DVERaiseNotAvailableYet(u"TDVETable.CancelRange");
}
void TDVETable::SetRange(const TDVEKeyValues&, const TDVEKeyValues&) {
  DVERaiseNotAvailableYet(u"TDVETable.SetRange");
}
void TDVETable::AfterCursorOpened() {}
void TDVETable::InitRecord(TRecordBuffer buffer) {
  TDVEDataSet::InitRecord(buffer);
}
void TDVETable::BeginKeyEdit(int32_t, bool, int32_t) {}
void TDVETable::EndKeyEdit() {}
uint8_t* TDVETable::CurrentKeyBuffer(int32_t) {
  return nullptr;
}
void TDVETable::SetKeyFields(int32_t, const TDVEKeyValues&) {}
void TDVETable::SetLinkRanges() {}
void TDVETable::ApplyMasterRange() {}
void TDVETable::MasterChanged(TObject*) {}
void TDVETable::MasterDisabled(TObject*) {}
bool TDVETable::SetCursorRange() {
  return false;
}

}  // namespace dve
