// The table component: life, properties, opening the table's cursor, its
// definitions, and the questions asked of the table or its database.
#include <string>

#include "engine/components/DVETable.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVENotAvailable.h"
#include "platform/db/DBError.h"

namespace dve {

using namespace platform;

TDVETable::TDVETable(TComponent* owner) : TDVEDataSet(owner), FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  SetIsTable(true);
  TDVEDataSet::SetTemporary(false);
  FMasterLink->OnMasterChange = [this](TObject* sender) { MasterChanged(sender); };
  FMasterLink->OnMasterDisable = [this](TObject* sender) { MasterDisabled(sender); };
}

TDVETable::~TDVETable() {
  Destroying();
  // Closed here, while the table's own steps still run; a destructor
  // cannot report a failure.
  try {
    Close();
  } catch (...) {
    InternalHandleException();
  }
  FMasterLink->SetDataSource(nullptr);
}

void TDVETable::SetTableName(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.SetTableName");
}
void TDVETable::SetExclusive(bool) {
  DVERaiseNotAvailableYet(u"TDVETable.SetExclusive");
}
void TDVETable::SetTemporary(bool) {
  DVERaiseNotAvailableYet(u"TDVETable.SetTemporary");
}
bool TDVETable::Exists() {
  DVERaiseNotAvailableYet(u"TDVETable.Exists");
}
TField* TDVETable::IndexFields(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.IndexFields");
}
void TDVETable::SetIndexFields(int32_t, TField*) {
  DVERaiseNotAvailableYet(u"TDVETable.IndexFields");
}
void TDVETable::GetIndexNames(TStrings&) {
  DVERaiseNotAvailableYet(u"TDVETable.GetIndexNames");
}
std::u16string TDVETable::FindIndex(TDVEWideStringList&, TDVEWideStringList&, TDVEWideStringList&) {
  DVERaiseNotAvailableYet(u"TDVETable.FindIndex");
}
void TDVETable::GetTableNames(TStrings&) {
  DVERaiseNotAvailableYet(u"TDVETable.GetTableNames");
}
int64_t TDVETable::LastAutoincValue(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.LastAutoincValue");
}
int64_t TDVETable::LastAutoincValue(const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.LastAutoincValue");
}
void TDVETable::SetLastAutoincValue(int64_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.SetLastAutoincValue");
}
void TDVETable::SetLastAutoincValue(int64_t, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.SetLastAutoincValue");
}
TDVETableState TDVETable::GetTableState() {
  DVERaiseNotAvailableYet(u"TDVETable.GetTableState");
}
TDVECursorHandle TDVETable::CreateCursorHandle() {
  DVERaiseNotAvailableYet(u"TDVETable.CreateCursorHandle");
}
void TDVETable::InternalInitFieldDefs() {
  TDVEDataSet::InternalInitFieldDefs();
}
void TDVETable::UpdateIndexDefs() {
  TDVEDataSet::UpdateIndexDefs();
}
void TDVETable::DataEvent(TDataEvent event, intptr_t info) {
  TDVEDataSet::DataEvent(event, info);
}
std::unique_ptr<TDVECursor> TDVETable::OpenTableCursor() {
  DVERaiseNotAvailableYet(u"TDVETable.OpenTableCursor");
}
void TDVETable::AddPersistentFieldDefs() {}
TDVEDatabase* TDVETable::DatabaseForQuestion(bool& release) {
  release = false;
  return nullptr;
}

}  // namespace dve
