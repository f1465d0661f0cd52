/*
 * Puts the to-do module's table and query components together in code and keeps the main window's
 * to-do navigation matched to the list's position. The constructor designs the components with the
 * module as owner, then walks them once to read the queries' parameters from their SQL, so a query
 * has to be designed before that walk. The list query's AfterScroll leads to the handler, which
 * finds its controls by name through the main window's services. The global dm9400 is set as the
 * constructor's last step and cleared by the destructor.
 */
#include "app/modules/documents/hv9400.h"

#include <string>

#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DesignedSets.h"
#include "app/system/MainWindowServices.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra {

Tdm9400* dm9400 = nullptr;

namespace {

// An item's columns with its owner's and type's texts. The look-ups are
// outer joins: an item whose type or owner row went is still read, with
// "-" for the missing text, so that a modify save cannot write over it
// from an empty form.
constexpr char16_t kItemColumns[] =
    u"SELECT TOP 1000000000\n"
    u"thi.hv_todo_hist_id AS ID, thi.hv_todo_hist_desc AS Description, thi.hv_todo_hist_info AS MyInfo,\n";
// Kept apart from kItemColumns so that the full query can put the memo column between the two; the
// report joins them directly and so reads no memo. The last column has no comma after it because
// kItemJoins follows.
constexpr char16_t kItemRest[] =
    u"thi.hv_todo_hist_reference AS Reference, thi.hv_todo_hist_outstand AS Outstand,\n"
    u"thi.hv_todo_hist_alertyesno AS ALertYesNo, thi.hv_todo_hist_alert_date AS ALertDate,\n"
    u"thi.hv_todo_hist_alert_info_date AS ALertInfoDate, COALESCE(ton.hv_syst_owner_desc, '-') AS Owner,\n"
    u"COALESCE(tty.hv_todo_type_desc, '-') AS MyType, thi.hv_todo_hist_register_datetime AS Registered\n";
// The aliases thi, ton and tty are the ones the column pieces use, so a rename has to reach all
// the pieces. The text ends in a line break, so a WHERE or ORDER BY can be appended as it is.
constexpr char16_t kItemJoins[] =
    u"FROM hv_todo_hist thi\n"
    u"LEFT OUTER JOIN hv_syst_owner ton ON ton.hv_syst_owner_id = thi.hv_todo_hist_owner_id\n"
    u"LEFT OUTER JOIN hv_todo_type tty ON tty.hv_todo_type_id = thi.hv_todo_hist_type_id\n";

}  // namespace

Tdm9400::Tdm9400(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9400");
  tbhv_todo_hist = DesignTable(this, u"tbhv_todo_hist", u"hv_todo_hist");
  tbhv_todo_type = DesignTable(this, u"tbhv_todo_type", u"hv_todo_type");
  tbhv_todo_reference = DesignTable(this, u"tbhv_todo_reference", u"hv_todo_reference");
  tbhv_todo_data_query =
      DesignTable(this, u"tbhv_todo_data_query", u"hv_todo_query", "DBBrevane", u"", u"@hv_todo_query_numb");

  // The first piece is made a std::u16string because two character arrays cannot be joined with +.
  quhv_todo_hist_full = DesignQuery(this, u"quhv_todo_hist_full",
                                    std::u16string(kItemColumns) + u"thi.hv_todo_hist_memo AS MyMemo,\n" + kItemRest +
                                        kItemJoins + u"WHERE thi.hv_todo_hist_id = :ActualRecord");
  // Designed without a text, so the parameter walk below finds nothing in it.
  quhv_todo_data_recs = DesignQuery(this, u"quhv_todo_data_recs", {}, true);
  quhv_todo_hist_update =
      DesignQuery(this, u"quhv_todo_hist_update",
                  u"update hv_todo_hist set hv_todo_hist_desc = :desc, hv_todo_hist_info = :info,\n"
                  u"hv_todo_hist_owner_id = :ownerid, hv_todo_hist_alert_date = :alertdate,\n"
                  u"hv_todo_hist_alert_info_date = :alertinfodate, hv_todo_hist_alertyesno = :alertyesno,\n"
                  u"hv_todo_hist_outstand = :openyesno, hv_todo_hist_memo = :mymemo,\n"
                  u"hv_todo_hist_register_datetime = :mynow, hv_todo_hist_type_id = :typeid\n"
                  u"where hv_todo_hist_id = :ActualRecord");
  quhv_todo_hist_delete =
      DesignQuery(this, u"quhv_todo_hist_delete", u"delete from hv_todo_hist\nwhere hv_todo_hist_id = :ActualRecord");
  quhv_todo_hist_delete_closed = DesignQuery(this, u"quhv_todo_hist_delete_closed",
                                             u"delete from hv_todo_hist\nwhere hv_todo_hist_outstand = false");
  // Finds its calendar rows through the done items themselves, so it has to run before
  // quhv_todo_hist_delete_closed. Once those items are gone the inner select is empty and their
  // calendar rows would stay behind.
  quhv_todo_plan_delete_closed =
      DesignQuery(this, u"quhv_todo_plan_delete_closed",
                  u"delete from hv_plan_hist\nwhere hv_plan_hist_catg = 'T' and hv_plan_hist_link_todo_id in\n"
                  u"(select hv_todo_hist_id from hv_todo_hist where hv_todo_hist_outstand = false)");
  quhv_todo_plan_row = DesignQuery(this, u"quhv_todo_plan_row",
                                   u"SELECT hv_plan_hist_id, hv_plan_hist_org_datetime FROM hv_plan_hist\n"
                                   u"WHERE hv_plan_hist_catg = 'T' AND hv_plan_hist_link_todo_id = :ActualRecord",
                                   true);
  quhv_todo_hist_archive =
      DesignQuery(this, u"quhv_todo_hist_archive",
                  u"update hv_todo_hist set hv_todo_hist_outstand = false, hv_todo_hist_alertyesno = false\n"
                  u"where hv_todo_hist_id = :ActualRecord");
  // Opening an item does not bring back the alert that archiving turned off: both statements set
  // it to false.
  quhv_todo_hist_open =
      DesignQuery(this, u"quhv_todo_hist_open",
                  u"update hv_todo_hist set hv_todo_hist_outstand = true, hv_todo_hist_alertyesno = false\n"
                  u"where hv_todo_hist_id = :ActualRecord");
  quhv_todo_hist_report =
      DesignQuery(this, u"quhv_todo_hist_report", std::u16string(kItemColumns) + kItemRest + kItemJoins, true);
  quhv_todo_hist_export =
      DesignQuery(this, u"quhv_todo_hist_export",
                  u"SELECT TOP 1000000000\n"
                  u"thi.hv_todo_hist_desc AS Description, COALESCE(tty.hv_todo_type_desc, '-') AS MyType,\n"
                  u"thi.hv_todo_hist_outstand AS Outstanding, thi.hv_todo_hist_alertyesno AS AlertYesNo,\n"
                  u"COALESCE(ton.hv_syst_owner_desc, '-') AS Owner, thi.hv_todo_hist_alert_date AS AlertDate,\n"
                  u"thi.hv_todo_hist_info AS MyInfo\n" +
                      std::u16string(kItemJoins) + u"ORDER BY thi.hv_todo_hist_desc");
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);

  quhv_todo_data_recs->AfterScroll = [this](platform::TDataSet* s) { quhv_todo_data_recsAfterScroll(s); };
  dm9400 = this;
}

Tdm9400::~Tdm9400() {
  // If a second module has been built meanwhile, dm9400 points to that one and must survive the
  // end of this one.
  if (dm9400 == this) dm9400 = nullptr;
}

// Sets both button groups from scratch at each call, so the result depends on the current row
// alone and not on the row before.
void Tdm9400::quhv_todo_data_recsAfterScroll(platform::TDataSet* set) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !set || !w->Visible()) return;
  // The controls not made yet are skipped.
  const auto find = [&](const char16_t* name) { return w->FindComponent(name); };
  const auto lead = [&](bool on) {
    for (const char16_t* name :
         {u"mm_todo_deta_first", u"mm_todo_deta_prev", u"bt_nav_leftmax_todo", u"bt_nav_leftone_todo"})
      ops::SetEnabled(find(name), on);
  };
  const auto tail = [&](bool on) {
    for (const char16_t* name :
         {u"mm_todo_deta_next", u"mm_todo_deta_last", u"bt_nav_rightone_todo", u"bt_nav_rightmax_todo"})
      ops::SetEnabled(find(name), on);
  };
  auto* grid = ops::Control(find(u"gr_todo_data"));
  // Acts for a list of one row or none, and only if the window has supplied the function. A single
  // row passes both end rules below and so is nudged twice.
  const auto nudge = [&] {
    if (grid && w->Move_Grid_Width_And_Back && set->RecordCount() <= 1) w->Move_Grid_Width_And_Back(grid);
  };
  // Active is asked first, so a closed set counts as empty without IsEmpty being called on it.
  const bool empty = !set->Active() || set->IsEmpty();
  lead(!empty);
  tail(!empty);
  if (platform::TComponent* frame = find(u"pn_nav_todo")) SetBorderColor(*frame, empty ? w->vgc_dimmed : w->vgc_text);
  ops::SetEnabled(find(u"cx_todo_data_layout"), !empty);
  ops::SetEnabled(find(u"cx_todo_data_filter"), !empty);
  if (empty) return;
  // By position: a list of one row is at both ends, and the end's rule
  // runs second.
  const int32_t at = set->RecNo();
  // Row 2 of 3 meets neither rule and keeps both groups enabled from above. Row 1 of 3 loses first
  // and previous. Row 1 of 1 meets both, and the second rule leaves first and previous enabled,
  // next and last disabled.
  if (at <= 1) {
    lead(false);
    tail(true);
    nudge();
  }
  if (at >= set->RecordCount()) {
    lead(true);
    tail(false);
    nudge();
  }
  // The buttons are already right at this point; just the repaint is left out while a page
  // changes, the grid loads, the grid is hidden or the set has its controls disabled.
  if (w->vgb_page_changing || w->vgb_grid_loading || !grid || !grid->Visible() || set->ControlsDisabled()) return;
  grid->Repaint();
}

}  // namespace dovra
