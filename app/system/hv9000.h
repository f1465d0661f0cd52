// The system data module dm9000: the program's database components (the
// user database "DBBrevane", the master "DBHvMaster", the empty reference
// database "DBBrevaneEmpty"), the system and internet tables, the upgrade's
// two work tables and the queries of the overview, the reports and the
// maintenance over them. Its own logic is its event handlers: the progress
// of long database operations on whichever screen shows it, and the
// navigation buttons of the overview and list windows after a scroll.
//
// Every component is made closed; the opening of the databases names the
// files, puts the encryption on and opens them. Files: hv9000_design.cpp
// (the components as designed), hv9000.cpp (the handlers).
#pragma once

#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9000 : public platform::TDataModule {
 public:
  // Named "dm9000"; the module becomes dm9000 until it goes. A second one
  // while the first lives raises EComponentError (the aliases are the
  // session's).
  explicit Tdm9000(platform::TComponent* owner);
  ~Tdm9000() override;
  const char* ClassName() const override { return "Tdm9000"; }

  // ---- Databases ----
  dve::TDVEDatabase* DovraDataBase = nullptr;        // "DBBrevane", the user's Dovra.adb
  dve::TDVEDatabase* DovraMasterDataBase = nullptr;  // "DBHvMaster", DvMaster.adb
  dve::TDVEDatabase* DovraEmptyDB = nullptr;         // "DBBrevaneEmpty", set by the maintenance

  // ---- Tables ----
  dve::TDVETable* tbhv_syst_master = nullptr;
  dve::TDVETable* tbhv_syst_multi = nullptr;
  dve::TDVETable* tbhv_master_multi = nullptr;  // on DBHvMaster
  dve::TDVETable* tbhv_syst_tables = nullptr;
  dve::TDVETable* tbhv_master_tables = nullptr;  // on DBHvMaster
  dve::TDVETable* tbhv_syst_index = nullptr;
  dve::TDVETable* tbhv_batch_fromtable = nullptr;  // table named per step
  dve::TDVETable* tbhv_batch_totable = nullptr;    // on DBHvMaster, named per step
  dve::TDVETable* tbhv_syst_whoami = nullptr;
  dve::TDVETable* tbhv_syst_directory = nullptr;
  dve::TDVETable* tbhv_syst_coun = nullptr;
  dve::TDVETable* tbhv_syst_owner = nullptr;
  dve::TDVETable* tbhv_syst_lang = nullptr;
  dve::TDVETable* tbhv_syst_curr = nullptr;
  dve::TDVETable* tbhv_syst_enable_lang = nullptr;
  dve::TDVETable* tbhv_syst_help = nullptr;
  dve::TDVETable* tbhv_syst_key = nullptr;  // by "@hv_syst_key_action_id", filtered to a language
  dve::TDVETable* tbhv_syst_hvco = nullptr;
  dve::TDVETable* tbhv_syst_repo = nullptr;
  dve::TDVETable* tbhv_syst_alert = nullptr;
  dve::TDVETable* tbhv_syst_mess = nullptr;
  dve::TDVETable* tbhv_syst_totals = nullptr;
  dve::TDVETable* tbhv_syst_globsearch = nullptr;
  dve::TDVETable* tbhv_syst_webinfo = nullptr;
  dve::TDVETable* tbhv_syst_socialsite = nullptr;
  dve::TDVETable* tbhv_syst_meteo_et = nullptr;
  dve::TDVETable* tbhv_inet_histfavo = nullptr;
  dve::TDVETable* tbhv_inet_repo = nullptr;
  dve::TDVETable* tbhv_inet_import = nullptr;
  dve::TDVETable* tbhv_syst_cloud = nullptr;
  dve::TDVETable* tbhv_syst_cloud_ctrl = nullptr;
  dve::TDVETable* tbhv_syst_contract = nullptr;
  dve::TDVETable* tbhv_syst_like = nullptr;
  dve::TDVETable* tbhv_syst_all = nullptr;        // any table of the user database
  dve::TDVETable* tbhv_syst_all_empty = nullptr;  // on DBBrevaneEmpty

  // ---- Queries (without text: their users give it) ----
  dve::TDVEQuery* quhv_syst_index = nullptr;
  dve::TDVEQuery* quhv_repo_help = nullptr;
  dve::TDVEQuery* quhv_help_func = nullptr;
  dve::TDVEQuery* quhv_repo_hvco = nullptr;
  dve::TDVEQuery* quhv_syst_alert = nullptr;
  dve::TDVEQuery* quhv_syst_alert_delete = nullptr;
  dve::TDVEQuery* quhv_syst_mess = nullptr;
  dve::TDVEQuery* quhv_repo_mess = nullptr;
  dve::TDVEQuery* quhv_delete_from_mess = nullptr;
  dve::TDVEQuery* quhv_delete_from_mess_the4 = nullptr;
  dve::TDVEQuery* quhv_delete_some_from_mess = nullptr;  // :ActualRecord, the kind
  dve::TDVEQuery* quhv_delete_from_mess_full = nullptr;
  dve::TDVEQuery* quhv_syst_totals = nullptr;
  dve::TDVEQuery* quhv_repo_totals = nullptr;
  dve::TDVEQuery* quhv_over_total = nullptr;
  dve::TDVEQuery* quhv_menu_total = nullptr;
  dve::TDVEQuery* quhv_syst_globsearch = nullptr;
  dve::TDVEQuery* quhv_repo_globsearch = nullptr;
  dve::TDVEQuery* quhv_delete_from_globsearch = nullptr;
  dve::TDVEQuery* quhv_global_search = nullptr;
  dve::TDVEQuery* quhv_syst_filters = nullptr;
  dve::TDVEQuery* quhv_syst_webinfo = nullptr;  // :param1, the language
  dve::TDVEQuery* quhv_repo_webinfo = nullptr;
  dve::TDVEQuery* quhv_syst_socialsite = nullptr;
  dve::TDVEQuery* quhv_meteo_et = nullptr;  // :mydate
  dve::TDVEQuery* quhv_inet_histfavo = nullptr;
  dve::TDVEQuery* quhv_inet_delete = nullptr;
  dve::TDVEQuery* quhv_inet_report = nullptr;
  dve::TDVEQuery* quhv_syst_cloud_repo = nullptr;
  dve::TDVEQuery* quhv_syst_clean = nullptr;
  dve::TDVEQuery* quhv_master_data = nullptr;

  // ---- Progress ----
  // OnProgress of the three databases: the main window's bars while it or
  // the maintenance form shows, then the encryption overlay's database bar.
  void DovraEmptyDBProgress(platform::TComponent* sender, double percent, dve::TDVEDatabaseOperation operation,
                            bool& abort);
  // OnTableProgress of the user database: the overlay's table bar, then the
  // percentage labels while the main window or the maintenance form shows.
  void DovraDataBaseTableProgress(platform::TComponent* sender, double percent, dve::TDVETableOperation operation,
                                  bool& abort);
  // OnProgress of the upgrade's destination table: the upgrade form's
  // second bar, for an import only.
  void tbhv_batch_totableProgress(platform::TComponent* sender, double percent, dve::TDVETableOperation operation,
                                  bool& abort);

  // ---- After scroll ----
  // The overview grid gr_over_data_123 while it shows the family's source
  // (ds_globsearch, ds_mess, ds_totals); the main query's disabled controls
  // stop each, also when the report copy scrolled.
  void quhv_syst_globsearchAfterScroll(platform::TDataSet* dataSet);
  void quhv_syst_messAfterScroll(platform::TDataSet* dataSet);
  void quhv_syst_totalsAfterScroll(platform::TDataSet* dataSet);
  // The alert window's and the web-info window's grids and buttons.
  void quhv_syst_alertAfterScroll(platform::TDataSet* dataSet);
  void quhv_syst_webinfoAfterScroll(platform::TDataSet* dataSet);

 private:
  void Design();
  dve::TDVEDatabase* Database(const char16_t* name, const char* alias, uint32_t pageSize);
  dve::TDVETable* Table(const char16_t* name, const char16_t* table, const char* alias = "DBBrevane");
  dve::TDVEQuery* Query(const char16_t* name, std::u16string_view sql = {}, bool readOnly = false);
  void OverviewAfterScroll(platform::TDataSet* scrolled, dve::TDVEQuery* mainQuery, std::u16string_view source);
};

// The system data module while it exists (not owned), else nullptr.
extern Tdm9000* dm9000;

class TMainWindowServices;

// The four navigation buttons after a scroll of a list, each step after
// the other: at the first record first and previous off, at the end next
// and last off, nothing to move through all off; a list of at most one
// record is nudged so that its grid redraws. The caller enables the four
// first. Returns false when the list is empty.
bool SetNavigation(TMainWindowServices& w, platform::TDataSet& d, platform::TComponent* grid,
                   platform::TComponent* first, platform::TComponent* previous, platform::TComponent* next,
                   platform::TComponent* last);

}  // namespace dovra
