// The data module dm9600 of the calendar: the calendar table, its types,
// reference counters, series, the layouts' work tables and the day page,
// and the queries every writer and reader of calendar rows runs, each made
// closed on the user database.
#pragma once

#include <string>

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Classes.h"

namespace dovra {

class Tdm9600 : public platform::TDataModule {
 public:
  // Named "dm9600"; the module becomes dm9600 until it goes.
  explicit Tdm9600(platform::TComponent* owner);
  ~Tdm9600() override;
  const char* ClassName() const override { return "Tdm9600"; }

  dve::TDVETable* tbhv_plan_hist = nullptr;
  dve::TDVETable* tbhv_plan_data_query = nullptr;  // table hv_plan_query
  dve::TDVETable* tbhv_plan_reference = nullptr;
  dve::TDVETable* tbhv_plan_type = nullptr;
  dve::TDVETable* tbhv_plan_repo_6000 = nullptr;
  dve::TDVETable* tbhv_plan_repo_month = nullptr;
  dve::TDVETable* tbhv_plan_repo_week = nullptr;
  dve::TDVETable* tbhv_plan_dates = nullptr;
  dve::TDVETable* tbhv_plan_multi = nullptr;
  dve::TDVETable* tbhv_plan_Dpage = nullptr;  // table hv_plan_DPage

  // The rows other modules copy in are deleted by their link (":param").
  dve::TDVEQuery* quhv_plan_hist_delete_P = nullptr;
  dve::TDVEQuery* quhv_plan_hist_delete_P_no_partner = nullptr;  // :param1 person, :param2 name
  dve::TDVEQuery* quhv_plan_hist_delete_D = nullptr;
  dve::TDVEQuery* quhv_plan_hist_delete_T = nullptr;
  dve::TDVEQuery* quhv_plan_hist_delete_A = nullptr;        // one appointment by its id
  dve::TDVEQuery* quhv_plan_hist_delete_A_multi = nullptr;  // a series: its rows, dates and rule
  // One row with its owner and type (:ActualRecord).
  dve::TDVEQuery* quhv_plan_hist_full = nullptr;
  dve::TDVEQuery* quhv_plan_hist_view = nullptr;
  // The same columns and joins for every row; its user sets its text from
  // PlanHistSearchSql().
  dve::TDVEQuery* quhv_plan_hist_search = nullptr;
  // The alarm's statements.
  dve::TDVEQuery* quhv_plan_alert_select = nullptr;
  dve::TDVEQuery* quhv_plan_alert_update = nullptr;
  dve::TDVEQuery* quhv_plan_alert_select_done = nullptr;
  dve::TDVEQuery* quhv_plan_alert_deletemodone = nullptr;  // :ditrecord
  dve::TDVEQuery* quhv_plan_alert_delete9940all = nullptr;
  dve::TDVEQuery* quhv_plan_alert_delete_done = nullptr;
  // The series' statements.
  dve::TDVEQuery* quhv_plan_multi_temp = nullptr;  // its text is set where used
  dve::TDVEQuery* quhv_plan_multi_temp_delete = nullptr;
  dve::TDVEQuery* quhv_plan_multi_delete = nullptr;  // its text is set where used
  // Texts set where used: the day page's emptying, the layouts' reads and
  // the reports'.
  dve::TDVEQuery* quhv_plan_Dpage_delete = nullptr;
  dve::TDVEQuery* quhv_plan_repo_month = nullptr;
  dve::TDVEQuery* quhv_plan_repo_week = nullptr;
  dve::TDVEQuery* quhv_plan_repo_day = nullptr;
  dve::TDVEQuery* quhv_plan_repo_6000 = nullptr;
  dve::TDVEQuery* quhv_plan_hist_report = nullptr;

  // The day page's cursor moved (the panel sets the controls' states).
  platform::TNotifyEvent OnDpageScrolled;
  void tbhv_plan_DpageAfterScroll(platform::TObject* sender);
};

// The module while it exists (not owned), else nullptr.
extern Tdm9600* dm9600;

// The text of quhv_plan_hist_search: the columns and joins of
// quhv_plan_hist_full over every row, by key.
std::u16string PlanHistSearchSql();

}  // namespace dovra
