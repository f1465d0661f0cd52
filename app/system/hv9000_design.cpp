// dm9000's components as designed: every one closed, on its alias.
#include "app/system/hv9000.h"

#include "app/system/DesignedSets.h"

namespace dovra {

namespace {

// The overview's list queries and their report copies: every row (TOP
// keeps the engine from planning a limit), in the list's order.
constexpr char16_t kHelpReport[] =
    u"SELECT TOP 1000000000\n\n * from hv_syst_help\nwhere hv_syst_help_lang = 'FR'\norder by hv_syst_help_num";
// Has no order by, so callers must not count on a row order.
constexpr char16_t kHelpKeys[] = u"SELECT TOP 1000000000\n\n * from hv_syst_key";
// Names its columns instead of using *, so a field that the alert list is to show or read must be
// added here first.
constexpr char16_t kAlerts[] =
    u"SELECT TOP 1000000000\n\nhv_syst_alert_datetime, hv_syst_alert_datetime_text, hv_syst_alert_view_text, "
    u"hv_syst_alert_message, hv_syst_alert_added_datetime\nfrom hv_syst_alert\n"
    u"order by hv_syst_alert_view, hv_syst_alert_datetime";
// Shared by quhv_syst_mess and quhv_repo_mess, so a change of the order reaches the list on screen
// and its report together.
constexpr char16_t kMessages[] =
    u"SELECT TOP 1000000000\n\n * from hv_syst_mess\n"
    u"order by hv_syst_mess_datetime, hv_syst_mess_view_text, hv_syst_mess_type, hv_syst_mess_showinfo";
// Keeps messages with status N, R, S or H and deletes those with another letter: a row with 'X'
// goes, a row with 'R' stays. The letters must match those in kDeleteTheFour, or a status would be
// removed by both statements or by neither.
constexpr char16_t kDeleteMessages[] =
    u"delete from hv_syst_mess\nwhere (hv_syst_mess_status <> 'N' and hv_syst_mess_status <> 'R' and "
    u"hv_syst_mess_status <> 'S' and hv_syst_mess_status <> 'H')";
// The counterpart of kDeleteMessages: it removes just the four statuses that the other one spares.
constexpr char16_t kDeleteTheFour[] =
    u"delete from hv_syst_mess\nwhere (hv_syst_mess_status = 'N' or hv_syst_mess_status = 'R' or "
    u"hv_syst_mess_status = 'S' or hv_syst_mess_status = 'H')";
// The parameter is compared with the status, not with a record id, so one run removes every
// message of that status. It must be given a value before the statement runs.
constexpr char16_t kDeleteSome[] = u"delete from hv_syst_mess \nwhere hv_syst_mess_status = :ActualRecord";
constexpr char16_t kTotals[] =
    u"SELECT TOP 1000000000\n\n * from hv_syst_totals\n"
    u"order by hv_syst_totals_group, hv_syst_totals_text1, hv_syst_totals_text2";
// Sorting by table first keeps the hits of one table together in the list and in its report.
constexpr char16_t kSearchHits[] =
    u"SELECT TOP 1000000000\n\n * from hv_syst_globsearch\n"
    u"order by hv_syst_globsearch_table, hv_syst_globsearch_table_title";
// Both conditions must hold, so a message whose shown flag is set drops out the next time the
// query is opened. :param1 needs a value before each opening, in the list query and in the report
// copy alike.
constexpr char16_t kWebMessages[] =
    u"SELECT TOP 1000000000\n\n * from hv_syst_webinfo\nwhere hv_syst_webinfo_langcode = :param1\n"
    u"and hv_syst_webinfo_shown = False\norder by hv_syst_webinfo_datetime";
constexpr char16_t kSocialSites[] = u"SELECT TOP 1000000000\n\n* from hv_syst_socialsite";
// The comparison is strict: with :mydate at 10 March a row last dated 9 March is deleted and one
// dated exactly 10 March stays.
constexpr char16_t kOldWeather[] = u"delete from hv_syst_meteo_et\nWHERE hv_syst_meteo_et_last_date < :mydate";
// Used by quhv_syst_cloud_repo, which therefore lists contract rows and not rows of hv_syst_cloud.
constexpr char16_t kContract[] = u"SELECT TOP 1000000000\n\n * from hv_syst_contract";

}  // namespace

// Gives every database the same session, lock and backup settings; callers choose only the
// component name, the alias and the page size. The module is the owner, so the component is freed
// with it and callers must not delete it.
dve::TDVEDatabase* Tdm9000::Database(const char16_t* name, const char* alias, uint32_t pageSize) {
  auto* db = new dve::TDVEDatabase(this);
  db->SetName(name);
  db->SetDatabaseName(alias);
  db->Options().SetMaxSessionCount(1);
  db->Options().SetPageSize(pageSize);
  db->Options().SetExtentPageCount(8);
  db->Options().SetRandomSearchRetryCount(10);
  db->LockParams().SetDelay(500);
  db->LockParams().SetRetryCount(10);
  db->BackupParams().SetBlockSize(102400);
  // Capturing this is sound because the module owns the database and so outlives it. All databases
  // made here report to the same handler.
  db->OnProgress = [this](platform::TComponent* sender, double percent, dve::TDVEDatabaseOperation op, bool& abort) {
    DovraEmptyDBProgress(sender, percent, op, abort);
  };
  return db;
}

// Supplies the module as owner; a call without an alias gets the header's default, the user
// database.
dve::TDVETable* Tdm9000::Table(const char16_t* name, const char16_t* table, const char* alias) {
  return DesignTable(this, name, table, alias);
}

// Without further arguments the query has no text and is not read-only, which is what the delete
// statements and the queries filled in later rely on.
dve::TDVEQuery* Tdm9000::Query(const char16_t* name, std::u16string_view sql, bool readOnly) {
  return DesignQuery(this, name, sql, readOnly);
}

// Runs once, from the constructor, before dm9000 is set, so nothing called from here may go
// through that global. A component newly declared in the header stays nullptr until it gets its
// line here.
void Tdm9000::Design() {
  // The databases come first, and their aliases must be spelled exactly as in the Table calls
  // below, since a table is tied to its database by that text alone.
  DovraDataBase = Database(u"DovraDataBase", "DBBrevane", 4096);
  DovraDataBase->SetKeepConnection(false);
  // Only the user database gets this event, so work on the tables of the other two does not move
  // the encryption overlay's table bar or the percentage labels.
  DovraDataBase->OnTableProgress = [this](platform::TComponent* sender, double percent, dve::TDVETableOperation op,
                                          bool& abort) { DovraDataBaseTableProgress(sender, percent, op, abort); };
  DovraMasterDataBase = Database(u"DovraMasterDataBase", "DBHvMaster", 3072);
  DovraEmptyDB = Database(u"DovraEmptyDB", "DBBrevaneEmpty", 3072);

  tbhv_syst_master = Table(u"tbhv_syst_master", u"hv_syst_master");
  tbhv_syst_multi = Table(u"tbhv_syst_multi", u"hv_syst_multi");
  // Same table name as tbhv_syst_multi but on the master's alias, so the two copies can be open
  // side by side; tbhv_syst_tables and tbhv_master_tables form the same kind of pair.
  tbhv_master_multi = Table(u"tbhv_master_multi", u"hv_syst_multi", "DBHvMaster");
  tbhv_syst_tables = Table(u"tbhv_syst_tables", u"hv_syst_tables");
  tbhv_master_tables = Table(u"tbhv_master_tables", u"hv_syst_tables", "DBHvMaster");
  tbhv_syst_index = Table(u"tbhv_syst_index", u"hv_syst_index");
  quhv_syst_index = Query(u"quhv_syst_index");
  tbhv_batch_fromtable = Table(u"tbhv_batch_fromtable", u"");
  tbhv_batch_totable = Table(u"tbhv_batch_totable", u"", "DBHvMaster");
  // This is the table's own event, apart from the database events above; the handler lets only
  // imports through to the upgrade form.
  tbhv_batch_totable->OnProgress = [this](platform::TComponent* sender, double percent, dve::TDVETableOperation op,
                                          bool& abort) { tbhv_batch_totableProgress(sender, percent, op, abort); };
  tbhv_syst_whoami = Table(u"tbhv_syst_whoami", u"hv_syst_whoami");
  tbhv_syst_directory = Table(u"tbhv_syst_directory", u"hv_syst_directory");
  tbhv_syst_coun = Table(u"tbhv_syst_coun", u"hv_syst_coun");
  tbhv_syst_owner = Table(u"tbhv_syst_owner", u"hv_syst_owner");
  tbhv_syst_lang = Table(u"tbhv_syst_lang", u"hv_syst_lang");
  tbhv_syst_curr = Table(u"tbhv_syst_curr", u"hv_syst_curr");
  tbhv_syst_enable_lang = Table(u"tbhv_syst_enable_lang", u"hv_syst_enable_lang");
  tbhv_syst_help = Table(u"tbhv_syst_help", u"hv_syst_help");
  quhv_repo_help = Query(u"quhv_repo_help", kHelpReport, true);
  // Calls DesignTable directly because Table has no arguments for a filter and an index. With this
  // filter on, a search by action id finds French rows only, so another language needs the filter
  // changed first.
  tbhv_syst_key = DesignTable(this, u"tbhv_syst_key", u"hv_syst_key", "DBBrevane",
                              u"hv_syst_key_action_language = 'FR'", u"@hv_syst_key_action_id");
  quhv_help_func = Query(u"quhv_help_func", kHelpKeys, true);
  tbhv_syst_hvco = Table(u"tbhv_syst_hvco", u"hv_syst_hvco");
  quhv_repo_hvco = Query(u"quhv_repo_hvco");
  tbhv_syst_repo = Table(u"tbhv_syst_repo", u"hv_syst_repo");

  tbhv_syst_alert = Table(u"tbhv_syst_alert", u"hv_syst_alert");
  quhv_syst_alert = Query(u"quhv_syst_alert", kAlerts, true);
  quhv_syst_alert->AfterScroll = [this](platform::TDataSet* d) { quhv_syst_alertAfterScroll(d); };
  quhv_syst_alert_delete = Query(u"quhv_syst_alert_delete", u"delete from hv_syst_alert");

  tbhv_syst_mess = Table(u"tbhv_syst_mess", u"hv_syst_mess");
  quhv_syst_mess = Query(u"quhv_syst_mess", kMessages, true);
  quhv_repo_mess = Query(u"quhv_repo_mess", kMessages, true);
  // Both queries call the same handler, which still checks the grid's source and the main query
  // before it touches a button.
  for (dve::TDVEQuery* q : {quhv_syst_mess, quhv_repo_mess})
    q->AfterScroll = [this](platform::TDataSet* d) { quhv_syst_messAfterScroll(d); };
  quhv_delete_from_mess = Query(u"quhv_delete_from_mess", kDeleteMessages);
  quhv_delete_from_mess_the4 = Query(u"quhv_delete_from_mess_the4", kDeleteTheFour);
  quhv_delete_some_from_mess = Query(u"quhv_delete_some_from_mess", kDeleteSome);
  // Has no condition: it empties the table whatever the status of its messages.
  quhv_delete_from_mess_full = Query(u"quhv_delete_from_mess_full", u"delete from hv_syst_mess");

  tbhv_syst_totals = Table(u"tbhv_syst_totals", u"hv_syst_totals");
  quhv_syst_totals = Query(u"quhv_syst_totals", kTotals, true);
  quhv_repo_totals = Query(u"quhv_repo_totals", kTotals, true);
  for (dve::TDVEQuery* q : {quhv_syst_totals, quhv_repo_totals})
    q->AfterScroll = [this](platform::TDataSet* d) { quhv_syst_totalsAfterScroll(d); };
  quhv_over_total = Query(u"quhv_over_total");
  quhv_menu_total = Query(u"quhv_menu_total");

  tbhv_syst_globsearch = Table(u"tbhv_syst_globsearch", u"hv_syst_globsearch");
  quhv_syst_globsearch = Query(u"quhv_syst_globsearch", kSearchHits, true);
  quhv_repo_globsearch = Query(u"quhv_repo_globsearch", kSearchHits, true);
  quhv_delete_from_globsearch = Query(u"quhv_delete_from_globsearch", u"delete from hv_syst_globsearch");
  for (dve::TDVEQuery* q : {quhv_syst_globsearch, quhv_repo_globsearch, quhv_delete_from_globsearch})
    q->AfterScroll = [this](platform::TDataSet* d) { quhv_syst_globsearchAfterScroll(d); };
  quhv_global_search = Query(u"quhv_global_search");
  quhv_syst_filters = Query(u"quhv_syst_filters");

  tbhv_syst_webinfo = Table(u"tbhv_syst_webinfo", u"hv_syst_webinfo");
  quhv_syst_webinfo = Query(u"quhv_syst_webinfo", kWebMessages, true);
  // Only the list query is hooked up, so moving through quhv_repo_webinfo for a report leaves the
  // web-info window's buttons alone.
  quhv_syst_webinfo->AfterScroll = [this](platform::TDataSet* d) { quhv_syst_webinfoAfterScroll(d); };
  quhv_repo_webinfo = Query(u"quhv_repo_webinfo", kWebMessages, true);
  tbhv_syst_socialsite = Table(u"tbhv_syst_socialsite", u"hv_syst_socialsite");
  // Not opened read-only, unlike the alert, message, totals and search lists.
  quhv_syst_socialsite = Query(u"quhv_syst_socialsite", kSocialSites);
  tbhv_syst_meteo_et = Table(u"tbhv_syst_meteo_et", u"hv_syst_meteo_et");
  quhv_meteo_et = Query(u"quhv_meteo_et", kOldWeather);

  tbhv_inet_histfavo = Table(u"tbhv_inet_histfavo", u"hv_inet_histfavo");
  quhv_inet_histfavo = Query(u"quhv_inet_histfavo");
  quhv_inet_delete = Query(u"quhv_inet_delete");
  quhv_inet_report = Query(u"quhv_inet_report");
  tbhv_inet_repo = Table(u"tbhv_inet_repo", u"hv_inet_repo");
  tbhv_inet_import = Table(u"tbhv_inet_import", u"hv_inet_import");

  tbhv_syst_cloud = Table(u"tbhv_syst_cloud", u"hv_syst_cloud");
  tbhv_syst_cloud_ctrl = Table(u"tbhv_syst_cloud_ctrl", u"hv_syst_cloud_ctrl");
  quhv_syst_cloud_repo = Query(u"quhv_syst_cloud_repo", kContract, true);
  tbhv_syst_contract = Table(u"tbhv_syst_contract", u"hv_syst_contract");
  tbhv_syst_like = Table(u"tbhv_syst_like", u"hv_syst_like");
  quhv_syst_clean = Query(u"quhv_syst_clean");
  quhv_master_data = Query(u"quhv_master_data");
  tbhv_syst_all = Table(u"tbhv_syst_all", u"");
  // Lies on the third database, while tbhv_syst_all lies on the user's, so a table can be reached
  // in both at once.
  tbhv_syst_all_empty = Table(u"tbhv_syst_all_empty", u"", "DBBrevaneEmpty");
}

}  // namespace dovra
