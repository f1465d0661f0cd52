/*
 * Builds the tables and SQL statements through which calendar rows, series and alerts are read and
 * changed. The constructor makes them as components of the module, then walks over its components
 * to parse the parameters out of each query's text, and sets the global pointer last. Statements
 * that must agree share one text: the single row query and PlanHistSearchSql use the same columns
 * and joins, and the two statements on due alarms use the same condition, so an edit to either
 * text reaches both users. The letter in hv_plan_hist_catg decides which link column a delete
 * tests.
 */
#include "app/modules/calendar/hv9600.h"

#include "app/system/DesignedSets.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra {

// Set at the end of the constructor and cleared by the destructor, so code that may run without
// the module has to test it first.
Tdm9600* dm9600 = nullptr;

namespace {

// The columns of one calendar row with its owner's and its type's names.
constexpr char16_t kFullColumns[] =
    u"SELECT TOP 1000000000\n"
    u"hv_plan_hist.hv_plan_hist_id AS ID, hv_plan_hist.hv_plan_hist_desc AS Description,\n"
    u"hv_plan_hist.hv_plan_hist_info AS MyInfo, hv_plan_hist.hv_plan_hist_reference AS Reference,\n"
    u"hv_syst_owner.hv_syst_owner_desc AS Owner, hv_plan_type.hv_plan_type_desc AS MyType,\n"
    u"hv_plan_hist.hv_plan_hist_datetime AS MyDateTime, hv_plan_hist.hv_plan_hist_org_datetime AS MyDateOrgTime,\n"
    u"hv_plan_hist.hv_plan_hist_end_datetime AS MyDateEndTime,\n"
    u"hv_plan_hist.hv_plan_hist_alert_datetime AS MyDateAlertTime,\n"
    u"hv_plan_hist.hv_plan_hist_multi_yesno AS MultiYesNo, hv_plan_hist.hv_plan_hist_multi_id AS Multi_ID,\n"
    u"hv_plan_hist.hv_plan_hist_dates_id AS Dates_ID, hv_plan_hist.hv_plan_hist_register_datetime AS Registered\n"
    u"FROM hv_plan_hist\n"
    u"INNER JOIN hv_syst_owner ON hv_plan_hist.hv_plan_hist_owner_id = hv_syst_owner.hv_syst_owner_id\n"
    u"INNER JOIN hv_plan_type ON hv_plan_hist.hv_plan_hist_type_id = hv_plan_type.hv_plan_type_id\n";

// Due appointments whose alarm has not run.
constexpr char16_t kDue[] =
    u"where hv_plan_hist_catg = 'A' and hv_plan_hist_alert_datetime <= CURRENT_TIMESTAMP\n"
    u"and hv_plan_hist_alert_done = false";

}  // namespace

Tdm9600::Tdm9600(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9600");
  tbhv_plan_hist = DesignTable(this, u"tbhv_plan_hist", u"hv_plan_hist");
  tbhv_plan_data_query = DesignTable(this, u"tbhv_plan_data_query", u"hv_plan_query");
  tbhv_plan_reference = DesignTable(this, u"tbhv_plan_reference", u"hv_plan_reference");
  tbhv_plan_type = DesignTable(this, u"tbhv_plan_type", u"hv_plan_type");
  tbhv_plan_repo_6000 = DesignTable(this, u"tbhv_plan_repo_6000", u"hv_plan_repo_6000");
  tbhv_plan_repo_month = DesignTable(this, u"tbhv_plan_repo_month", u"hv_plan_repo_month");
  tbhv_plan_repo_week = DesignTable(this, u"tbhv_plan_repo_week", u"hv_plan_repo_week");
  tbhv_plan_dates = DesignTable(this, u"tbhv_plan_dates", u"hv_plan_dates");
  tbhv_plan_multi = DesignTable(this, u"tbhv_plan_multi", u"hv_plan_multi");
  tbhv_plan_Dpage = DesignTable(this, u"tbhv_plan_Dpage", u"hv_plan_DPage");
  // Passes the table as the sender, whatever data set the event reports.
  tbhv_plan_Dpage->AfterScroll = [this](platform::TDataSet*) { tbhv_plan_DpageAfterScroll(tbhv_plan_Dpage); };

  quhv_plan_hist_delete_P =
      DesignQuery(this, u"quhv_plan_hist_delete_P",
                  u"delete from hv_plan_hist\nwhere hv_plan_hist_catg = 'P' and hv_plan_hist_link_peop_id = :param");
  // Narrower than the delete above: of the person's rows, just those whose information equals the
  // given name go, and the others stay.
  quhv_plan_hist_delete_P_no_partner =
      DesignQuery(this, u"quhv_plan_hist_delete_P_no_partner",
                  u"delete from hv_plan_hist\nwhere hv_plan_hist_catg = 'P' and hv_plan_hist_link_peop_id = :param1\n"
                  u"and hv_plan_hist_info = :param2");
  quhv_plan_hist_delete_D =
      DesignQuery(this, u"quhv_plan_hist_delete_D",
                  u"delete from hv_plan_hist\nwhere hv_plan_hist_catg = 'D' and hv_plan_hist_link_docs_id = :param");
  quhv_plan_hist_delete_T =
      DesignQuery(this, u"quhv_plan_hist_delete_T",
                  u"delete from hv_plan_hist\nwhere hv_plan_hist_catg = 'T' and hv_plan_hist_link_todo_id = :param");
  // The category test guards the id: the id of a row copied in under P, D or T deletes nothing
  // here.
  quhv_plan_hist_delete_A =
      DesignQuery(this, u"quhv_plan_hist_delete_A",
                  u"delete from hv_plan_hist\nwhere hv_plan_hist_catg = 'A' and hv_plan_hist_id = :param");
  // The parameter is the series id, not a row's id. With 7, the appointments of series 7 go first,
  // then its dates, then its rule, so no part of the series is left behind.
  quhv_plan_hist_delete_A_multi =
      DesignQuery(this, u"quhv_plan_hist_delete_A_multi",
                  u"delete from hv_plan_hist where hv_plan_hist_catg = 'A' and hv_plan_hist_multi_id = :param;\n"
                  u"delete from hv_plan_dates where hv_plan_dates_multi_id = :param;\n"
                  u"delete from hv_plan_multi where hv_plan_multi_id = :param;");
  // The shared columns end with a line break, so the condition can be appended directly. Their
  // inner joins mean that a row whose owner or type has no match yields no result, even if its id
  // exists.
  quhv_plan_hist_full =
      DesignQuery(this, u"quhv_plan_hist_full",
                  std::u16string(kFullColumns) +
                      u"WHERE hv_plan_hist.hv_plan_hist_id = :ActualRecord\nORDER BY hv_plan_hist.hv_plan_hist_id");
  // Made without text; whoever opens it has to set one first.
  quhv_plan_hist_search = DesignQuery(this, u"quhv_plan_hist_search", {}, true);
  // Reads the calendar table alone, so rows without a matching owner or type appear here, unlike
  // in the joined queries.
  quhv_plan_hist_view = DesignQuery(this, u"quhv_plan_hist_view",
                                    u"SELECT TOP 1000000000 *\nfrom hv_plan_hist\norder by hv_plan_hist_datetime");

  // The shared condition ends without a line break, so the order clause brings its own; otherwise
  // "false" and "order" would run together.
  quhv_plan_alert_select = DesignQuery(this, u"quhv_plan_alert_select",
                                       u"SELECT TOP 1000000000 *\nfrom hv_plan_hist\n" + std::u16string(kDue) +
                                           u"\norder by hv_plan_hist_alert_datetime");
  // Has to run after the select above has been read: it sets the very flag the condition tests, so
  // the rows it marks no longer count as due.
  quhv_plan_alert_update =
      DesignQuery(this, u"quhv_plan_alert_update",
                  u"update hv_plan_hist set hv_plan_hist_alert_done = true\n" + std::u16string(kDue));
  // Tests the flag alone, not the alert time, so it also returns appointments marked done whose
  // alert time was later moved ahead.
  quhv_plan_alert_select_done =
      DesignQuery(this, u"quhv_plan_alert_select_done",
                  u"SELECT TOP 1000000000 *\nfrom hv_plan_hist\nwhere hv_plan_hist_catg = 'A' and "
                  u"hv_plan_hist_alert_done = true");
  // The id alone is not enough, because alerts of other views can carry the same number: with 12,
  // a 'docs' alert for its own row 12 stays.
  quhv_plan_alert_deletemodone = DesignQuery(
      this, u"quhv_plan_alert_deletemodone",
      u"delete from hv_syst_alert\nwhere hv_syst_alert_view = 'plan' and hv_syst_alert_view_id = :ditrecord");
  quhv_plan_alert_delete9940all = DesignQuery(this, u"quhv_plan_alert_delete9940all",
                                              u"delete from hv_syst_alert\nwhere hv_syst_alert_view = 'plan'");
  // Leaves the calendar alerts that are not yet handled, while the statement above removes them as
  // well.
  quhv_plan_alert_delete_done =
      DesignQuery(this, u"quhv_plan_alert_delete_done",
                  u"delete from hv_syst_alert\nwhere hv_syst_alert_view = 'plan' and hv_syst_alert_handled = true");

  quhv_plan_multi_temp = DesignQuery(this, u"quhv_plan_multi_temp");
  // Takes no parameter and names no series, so it removes the rows with status -1 of all series at
  // once, from the dates and the rules alike.
  quhv_plan_multi_temp_delete = DesignQuery(this, u"quhv_plan_multi_temp_delete",
                                            u"delete from hv_plan_dates where hv_plan_dates_stat_id = -1;\n"
                                            u"delete from hv_plan_multi where hv_plan_multi_stat_id = -1;");
  quhv_plan_multi_delete = DesignQuery(this, u"quhv_plan_multi_delete");

  // These six are still without text when the loop below parses the parameters, so a text set
  // later has to bring its own.
  quhv_plan_Dpage_delete = DesignQuery(this, u"quhv_plan_Dpage_delete");
  quhv_plan_repo_month = DesignQuery(this, u"quhv_plan_repo_month");
  quhv_plan_repo_week = DesignQuery(this, u"quhv_plan_repo_week");
  quhv_plan_repo_day = DesignQuery(this, u"quhv_plan_repo_day");
  quhv_plan_repo_6000 = DesignQuery(this, u"quhv_plan_repo_6000");
  quhv_plan_hist_report = DesignQuery(this, u"quhv_plan_hist_report");
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);
  // Comes last, so code that finds the pointer set also finds each table and query made. A second
  // module would take the pointer over from the first.
  dm9600 = this;
}

// Gives other files the joined select, whose column text is local to this one. It has no
// condition, so it covers every row that has a matching owner and type.
std::u16string PlanHistSearchSql() {
  return std::u16string(kFullColumns) + u"ORDER BY hv_plan_hist.hv_plan_hist_id";
}

Tdm9600::~Tdm9600() {
  // The test matters when two modules overlap: if a second one has taken the pointer over,
  // destroying the first leaves it alone, and destroying the second clears it.
  if (dm9600 == this) dm9600 = nullptr;
}

void Tdm9600::tbhv_plan_DpageAfterScroll(platform::TObject* sender) {
  // The handler is optional; until one is assigned, moving through the day page has no further
  // effect.
  if (OnDpageScrolled) OnDpageScrolled(sender);
}

}  // namespace dovra
