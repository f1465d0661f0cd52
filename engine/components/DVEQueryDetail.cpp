// The detail query: its master data source, parameters taken from the
// master's fields, and the link that opens the query again as the master
// moves.
#include <vector>

#include "engine/components/DVEQuery.h"
#include "platform/db/DBError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

platform::TDataSource* TDVEQuery::DataSource() {
  return FDataLink->DataSource();
}

void TDVEQuery::SetDataSource(platform::TDataSource* value) {
  // Checked before the link changes, so a refused source leaves the old one in place. Null passes
  // and detaches the query from its master.
  if (value != nullptr && value->IsLinkedTo(this)) platform::DatabaseError(u"Circular datalinks are not allowed", this);
  FDataLink->SetDataSource(value);
}

// ExecuteStatement calls this once the statement is prepared and before BindParams, so the values
// read here are the ones the run uses.
void TDVEQuery::SetParamsFromMaster() {
  platform::TDataSet* master = FDataLink->DataSet();
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int32_t i = 0; i < FParams->Count(); ++i) {
    platform::TParam* param = FParams->Items(i);
    // A bound parameter keeps its own value; every other one needs a master field of its name.
    if (param->Bound()) continue;
    param->AssignField(master->FieldByName(param->Name()));
    // Not bound again: the parameter follows the master on every run.
    param->SetBound(false);
  }
}

void TDVEQuery::RefreshParams() {
  DisableControls();
  // The guard enables the controls again even when Close or Open raises.
  platform::TScopeExit enable([&query = *this] { query.EnableControls(); });
  platform::TDataSet* master = FDataLink->DataSet();
  // In dsSetKey the master's fields hold search key values, not a record to follow.
  if (master != nullptr && master->Active() && master->State() != platform::dsSetKey) {
    Close();
    Open();
  }
}

void TDVEQuery::GetDetailLinkFields(std::vector<platform::TField*>& masterFields,
                                    std::vector<platform::TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  platform::TDataSet* master = FDataLink->DataSet();
  if (master == nullptr) return;
  for (int32_t i = 0; i < FParams->Count(); ++i) {
    const platform::TParam* param = FParams->Items(i);
    platform::TField* masterField = master->FindField(param->Name());
    if (masterField == nullptr) continue;
    masterFields.push_back(masterField);
    // The lists can differ in length: with parameters A and B both in the master but only B in the
    // query, they hold A, B and B, so never pair them by index.
    if (platform::TField* own = FindField(param->Name())) detailFields.push_back(own);
  }
}

// ---- TDVEQueryDataLink ----

platform::TDataSet* TDVEQueryDataLink::DetailDataSet() const {
  return FQuery;
}

void TDVEQueryDataLink::ActiveChanged() {
  if (FQuery->Active()) FQuery->RefreshParams();
}

void TDVEQueryDataLink::RecordChanged(platform::TField* field) {
  // A null field means the record as a whole changed; an edit to a single master field does not
  // reopen the query.
  if (field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

void TDVEQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

}  // namespace dve
