/*
 * Builds the bank data module: its constructor makes each table and query component through
 * DesignTable and DesignQuery and stores the pointer in the matching member. Nothing is opened
 * here; whoever owns the module opens the sets once the user database is there. After the
 * components are made, one pass over them derives every query's parameters from its SQL text, so
 * callers can set :ActualRecord, :instname and :instid by name. The global pointer is set last and
 * cleared by the destructor, provided it still names this module.
 */
#include "app/modules/bank/hv9500.h"

#include "app/system/DesignedSets.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra {

Tdm9500* dm9500 = nullptr;

namespace {

// Outer joins keep a movement in the list when its account, action, category or party row is
// missing; the joined text is then NULL. The text stops after the joins with a line break, so each
// user can append its own WHERE and ORDER BY. A clause that names a column needs the aliases given
// here, such as bh for the movement.
constexpr char16_t kMovements[] =
    u"SELECT TOP 1000000000 bh.hv_bank_hist_id AS ID, bh.hv_bank_hist_acct_id, bh.hv_bank_hist_debcred,\n"
    u"bh.hv_bank_hist_debit, bh.hv_bank_hist_credit, bh.hv_bank_hist_action_id, bh.hv_bank_hist_party_id,\n"
    u"bh.hv_bank_hist_catg_id, bh.hv_bank_hist_move_date AS MoveDate, bh.hv_bank_hist_info,\n"
    u"bh.hv_bank_hist_cheque, bh.hv_bank_hist_cheque_num, bh.hv_bank_hist_reconcile, bh.hv_bank_hist_alert,\n"
    u"bh.hv_bank_hist_reference, bh.hv_bank_hist_register_datetime AS Registered,\n"
    u"ba.hv_bank_acct_desc AS acctdesc, bn.hv_bank_action_desc AS actiondesc,\n"
    u"bc.hv_bank_catg_desc AS catgdesc, bp.hv_bank_party_name AS partydesc\n"
    u"FROM hv_bank_hist bh\n"
    u"LEFT OUTER JOIN hv_bank_acct ba ON ba.hv_bank_acct_id = bh.hv_bank_hist_acct_id\n"
    u"LEFT OUTER JOIN hv_bank_action bn ON bn.hv_bank_action_id = bh.hv_bank_hist_action_id\n"
    u"LEFT OUTER JOIN hv_bank_catg bc ON bc.hv_bank_catg_id = bh.hv_bank_hist_catg_id\n"
    u"LEFT OUTER JOIN hv_bank_party bp ON bp.hv_bank_party_id = bh.hv_bank_hist_party_id\n";

}  // namespace

// The order matters at the end only: the parameter pass needs all queries to exist, and dm9500 is
// set when every member is filled.
Tdm9500::Tdm9500(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9500");
  tbhv_bank_balance = DesignTable(this, u"tbhv_bank_balance", u"hv_bank_balance");
  // Three components share the table hv_bank_query and differ by filter: type '1' here, '0' and
  // '2' in the next two. Each has its own cursor, so moving in one leaves the others where they
  // are.
  tbhv_bank_acts_query =
      DesignTable(this, u"tbhv_bank_acts_query", u"hv_bank_query", "DBBrevane", u"hv_bank_query_type = '1'");
  tbhv_bank_1acc_query =
      DesignTable(this, u"tbhv_bank_1acc_query", u"hv_bank_query", "DBBrevane", u"hv_bank_query_type = '0'");
  tbhv_bank_maint_query =
      DesignTable(this, u"tbhv_bank_maint_query", u"hv_bank_query", "DBBrevane", u"hv_bank_query_type = '2'");
  tbhv_bank_party = DesignTable(this, u"tbhv_bank_party", u"hv_bank_party");
  tbhv_bank_acct = DesignTable(this, u"tbhv_bank_acct", u"hv_bank_acct");
  tbhv_bank_hist = DesignTable(this, u"tbhv_bank_hist", u"hv_bank_hist");
  tbhv_bank_catg = DesignTable(this, u"tbhv_bank_catg", u"hv_bank_catg");
  tbhv_bank_reference = DesignTable(this, u"tbhv_bank_reference", u"hv_bank_reference");
  tbhv_bank_cheque = DesignTable(this, u"tbhv_bank_cheque", u"hv_bank_cheque");
  tbhv_bank_action = DesignTable(this, u"tbhv_bank_action", u"hv_bank_action");
  tbhv_bank_type = DesignTable(this, u"tbhv_bank_type", u"hv_bank_type");
  tbhv_bank_inst = DesignTable(this, u"tbhv_bank_inst", u"hv_bank_inst");
  tbhv_bank_statement = DesignTable(this, u"tbhv_bank_statement", u"hv_bank_statement");
  tbhv_bank_stathist = DesignTable(this, u"tbhv_bank_stathist", u"hv_bank_stathist");
  tbhv_bank_statcode = DesignTable(this, u"tbhv_bank_statcode", u"hv_bank_statcode");
  tbhv_bank_import = DesignTable(this, u"tbhv_bank_import", u"hv_bank_import");
  tbhv_bank_repo_5200 = DesignTable(this, u"tbhv_bank_repo_5200", u"hv_bank_repo_5200");
  tbhv_bank_repo_5300 = DesignTable(this, u"tbhv_bank_repo_5300", u"hv_bank_repo_5300");
  tbhv_bank_repo_5400 = DesignTable(this, u"tbhv_bank_repo_5400", u"hv_bank_repo_5400");
  // The filters of the two working tables hide the totals rows, so a walk over either meets
  // account rows only. The id column has a different name in each table.
  tbhv_bank_1acc_show =
      DesignTable(this, u"tbhv_bank_1acc_show", u"hv_bank_1acc_show", "DBBrevane", u"hv_bank_1acc_show_acct_id <> -1");
  tbhv_bank_acts_show =
      DesignTable(this, u"tbhv_bank_acts_show", u"hv_bank_acts_show", "DBBrevane", u"hv_bank_show_acct_id <> -1");
  quhv_bank_hist_search =
      DesignQuery(this, u"quhv_bank_hist_search", std::u16string(kMovements) + u"ORDER BY ID", true);
  // A NULL mark is no "R": the movement is not reconciled.
  quhv_bank_hist_search_without_reconciled =
      DesignQuery(this, u"quhv_bank_hist_search_without_reconciled",
                  std::u16string(kMovements) +
                      u"WHERE bh.hv_bank_hist_reconcile IS NULL OR bh.hv_bank_hist_reconcile <> 'R'\n"
                      u"ORDER BY ID",
                  true);
  // The joins are inner ones, written in the WHERE clause, so the account comes back only when all
  // four look-up rows exist.
  quhv_bank_acct_full =
      DesignQuery(this, u"quhv_bank_acct_full",
                  u"SELECT ba.*, so.hv_syst_owner_desc AS ownerdesc, sc.hv_syst_curr_desc AS currdesc,\n"
                  u"bt.hv_bank_type_desc AS typedesc, bi.hv_bank_inst_name AS instdesc\n"
                  u"FROM hv_bank_acct ba, hv_syst_owner so, hv_syst_curr sc, hv_bank_type bt, hv_bank_inst bi\n"
                  u"WHERE ba.hv_bank_acct_id = :ActualRecord AND so.hv_syst_owner_id = ba.hv_bank_acct_owner_id\n"
                  u"AND sc.hv_syst_curr_id = ba.hv_bank_acct_curr_id AND bt.hv_bank_type_id = ba.hv_bank_acct_type_id\n"
                  u"AND bi.hv_bank_inst_id = ba.hv_bank_acct_inst_id",
                  true);
  // This and the next four statements do not cover the account's party row, which has no account
  // id to match here; that one goes through tbhv_bank_party.
  quhv_bank_acct_delete =
      DesignQuery(this, u"quhv_bank_acct_delete", u"DELETE FROM hv_bank_acct WHERE hv_bank_acct_id = :ActualRecord");
  quhv_bank_balance_acct_delete =
      DesignQuery(this, u"quhv_bank_balance_acct_delete",
                  u"DELETE FROM hv_bank_balance WHERE hv_bank_balance_acct_id = :ActualRecord");
  quhv_bank_hist_acct_delete = DesignQuery(this, u"quhv_bank_hist_acct_delete",
                                           u"DELETE FROM hv_bank_hist WHERE hv_bank_hist_acct_id = :ActualRecord");
  quhv_bank_cheque_delete = DesignQuery(this, u"quhv_bank_cheque_delete",
                                        u"DELETE FROM hv_bank_cheque WHERE hv_bank_cheque_acct_id = :ActualRecord");
  quhv_bank_action_delete = DesignQuery(this, u"quhv_bank_action_delete",
                                        u"DELETE FROM hv_bank_action WHERE hv_bank_action_acct_id = :ActualRecord");
  // Rows are matched by institution id, not by the old name, so the statement works whatever text
  // the copies hold.
  quhv_bank_balance_inst_update = DesignQuery(this, u"quhv_bank_balance_inst_update",
                                              u"UPDATE hv_bank_balance SET hv_bank_balance_inst_desc = :instname\n"
                                              u"WHERE hv_bank_balance_inst_id = :instid");
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);
  dm9500 = this;
}

// The test matters when a second module was made later: dm9500 then names that one and must stay.
Tdm9500::~Tdm9500() {
  if (dm9500 == this) dm9500 = nullptr;
}

}  // namespace dovra
