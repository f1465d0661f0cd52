// The data module dm9500 of bank accounts and statements: the table and query components the
// start opens on the user database, as designed, each made closed.
#pragma once

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9500 : public platform::TDataModule {
 public:
  // Named "dm9500"; the module becomes dm9500 until it goes.
  explicit Tdm9500(platform::TComponent* owner);
  ~Tdm9500() override;
  const char* ClassName() const override { return "Tdm9500"; }

  dve::TDVETable* tbhv_bank_balance = nullptr;
  dve::TDVETable* tbhv_bank_acts_query = nullptr;   // table hv_bank_query
  dve::TDVETable* tbhv_bank_1acc_query = nullptr;   // table hv_bank_query
  dve::TDVETable* tbhv_bank_maint_query = nullptr;  // table hv_bank_query
  dve::TDVETable* tbhv_bank_party = nullptr;
  dve::TDVETable* tbhv_bank_acct = nullptr;
  dve::TDVETable* tbhv_bank_hist = nullptr;
  dve::TDVETable* tbhv_bank_catg = nullptr;
  dve::TDVETable* tbhv_bank_reference = nullptr;
  dve::TDVETable* tbhv_bank_cheque = nullptr;
  dve::TDVETable* tbhv_bank_action = nullptr;
  dve::TDVETable* tbhv_bank_type = nullptr;
  dve::TDVETable* tbhv_bank_inst = nullptr;
  dve::TDVETable* tbhv_bank_statement = nullptr;
  dve::TDVETable* tbhv_bank_stathist = nullptr;
  dve::TDVETable* tbhv_bank_statcode = nullptr;
  dve::TDVETable* tbhv_bank_import = nullptr;
  dve::TDVETable* tbhv_bank_repo_5200 = nullptr;
  dve::TDVETable* tbhv_bank_repo_5300 = nullptr;
  dve::TDVETable* tbhv_bank_repo_5400 = nullptr;
  // The working tables of the overview and the movements page (their
  // totals rows have the account id -1).
  dve::TDVETable* tbhv_bank_1acc_show = nullptr;
  dve::TDVETable* tbhv_bank_acts_show = nullptr;
  // Every movement with its account, action, category and party, by key,
  // and the same without the reconciled ones (the global search's lists).
  dve::TDVEQuery* quhv_bank_hist_search = nullptr;
  dve::TDVEQuery* quhv_bank_hist_search_without_reconciled = nullptr;
  // One account with its owner, currency, type and institution texts
  // (:ActualRecord the account's id; none when a look-up row is missing).
  dve::TDVEQuery* quhv_bank_acct_full = nullptr;
  // An account's delete, each by :ActualRecord the account's id: its row,
  // its balance row, its movements, cheque counters and predefined ones.
  dve::TDVEQuery* quhv_bank_acct_delete = nullptr;
  dve::TDVEQuery* quhv_bank_balance_acct_delete = nullptr;
  dve::TDVEQuery* quhv_bank_hist_acct_delete = nullptr;
  dve::TDVEQuery* quhv_bank_cheque_delete = nullptr;
  dve::TDVEQuery* quhv_bank_action_delete = nullptr;
  // An institution's new name (:instname) into its accounts' balance rows
  // (:instid).
  dve::TDVEQuery* quhv_bank_balance_inst_update = nullptr;
};

// The module while it exists (not owned), else nullptr.
extern Tdm9500* dm9500;

}  // namespace dovra
