/*
 * Builds the data module's table and query components with their SQL texts, and keeps the
 * navigation of the two people lists and of the import form in step with their data sets. The
 * constructor makes the components first, then declares the parameters found in the query texts,
 * then attaches the handlers. From then on a scroll, post or cancel in a data set drives the
 * screen: the two lists share one routine fed by a table of control names, while the import table
 * has handlers of its own. Controls are looked up by name at each event, so a form that has not
 * been made is passed over. The count of selected import rows is the state that the post handler
 * refreshes here.
 */
#include "app/modules/people/hv9200.h"

#include <string>

#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DesignedSets.h"
#include "app/system/MainWindowServices.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"

namespace dovra {

Tdm9200* dm9200 = nullptr;

namespace {

namespace vcl = platform::vcl;

// A person's columns with the texts of its owner, country, category and
// two phone types; every person has all five (the saves find or make them).
constexpr char16_t kFullColumns[] =
    u"SELECT TOP 1000000000\n"
    u"ph.hv_peop_hist_id AS ID, ph.hv_peop_hist_last AS LastName, ph.hv_peop_hist_first1 AS FirstName,\n"
    u"ph.hv_peop_hist_first2 AS PartnerName, ph.hv_peop_hist_birthdate1 AS BirthDate1,\n"
    u"ph.hv_peop_hist_birthdate2 AS BirthDate2, ph.hv_peop_hist_address1 AS Address1,\n"
    u"ph.hv_peop_hist_address2 AS Address2, ph.hv_peop_hist_zipcode AS Zipcode, ph.hv_peop_hist_city AS City,\n"
    u"ph.hv_peop_hist_state AS State, ph.hv_peop_hist_phone1_num AS Phone1_Num,\n"
    u"ph.hv_peop_hist_phone2_num AS Phone2_Num, ph.hv_peop_hist_email AS Email,\n"
    u"ph.hv_peop_hist_website AS Website, ph.hv_peop_hist_info AS MyInfo,\n"
    u"ph.hv_peop_hist_register_datetime AS Registered, ph.hv_peop_hist_reference AS Reference,\n"
    u"so.hv_syst_owner_desc AS Owner, sc.hv_syst_coun_desc AS Country, pc.hv_peop_catg_desc AS Category,\n"
    u"p1.hv_peop_phone_desc AS Phone1_desc, p2.hv_peop_phone_desc AS Phone2_desc";

// Joins hv_peop_phone twice, as p1 and p2, so that each of the two numbers gets the text of its
// own type. These are inner joins: a person whose owner, country, category or phone type id
// matches no row drops out of the view, the reports and the export alike. The text ends in a line
// break, so a WHERE or ORDER BY can follow directly. The aliases must stay as they are, because
// the column lists of three queries use them.
constexpr char16_t kFullJoins[] =
    u"FROM hv_peop_hist ph\n"
    u"INNER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ph.hv_peop_hist_owner_id\n"
    u"INNER JOIN hv_syst_coun sc ON sc.hv_syst_coun_id = ph.hv_peop_hist_coun_id\n"
    u"INNER JOIN hv_peop_catg pc ON pc.hv_peop_catg_id = ph.hv_peop_hist_catg_id\n"
    u"INNER JOIN hv_peop_phone p1 ON p1.hv_peop_phone_id = ph.hv_peop_hist_phone1_id\n"
    u"INNER JOIN hv_peop_phone p2 ON p2.hv_peop_phone_id = ph.hv_peop_hist_phone2_id\n";

// The names of one list's navigation on the main window.
struct TListControls {
  // First to Last and ButtonFirst to ButtonLast name two sets of controls for the same four steps.
  // ListScrolled switches both sets together, so a step has the same state in either place.
  const char16_t* First;
  const char16_t* Prior;
  const char16_t* Next;
  const char16_t* Last;
  const char16_t* ButtonFirst;
  const char16_t* ButtonPrior;
  const char16_t* ButtonNext;
  const char16_t* ButtonLast;
  const char16_t* Frame;
  const char16_t* Filter;  // null: the list has none
  const char16_t* Layout;
  // True keeps the layout control disabled even when the list has rows; false lets it follow
  // whether the list is empty.
  bool LayoutAlwaysOff;
  const char16_t* Grid;
  const char16_t* PictureGrid;  // null: none
};

constexpr TListControls kDataList{.First = u"mm_peop_deta_first",
                                  .Prior = u"mm_peop_deta_prev",
                                  .Next = u"mm_peop_deta_next",
                                  .Last = u"mm_peop_deta_last",
                                  .ButtonFirst = u"bt_nav_leftmax_peop",
                                  .ButtonPrior = u"bt_nav_leftone_peop",
                                  .ButtonNext = u"bt_nav_rightone_peop",
                                  .ButtonLast = u"bt_nav_rightmax_peop",
                                  .Frame = u"pn_nav_peop",
                                  .Filter = u"cx_peop_data_filter",
                                  .Layout = u"cx_peop_data_layout",
                                  .LayoutAlwaysOff = false,
                                  .Grid = u"gr_peop_data",
                                  .PictureGrid = u"dg_peop_image"};

// The null Filter and PictureGrid make the lookup return null without searching, so the same
// routine serves this list with those two steps doing nothing.
constexpr TListControls kAnniList{.First = u"mm_peop_anni_first",
                                  .Prior = u"mm_peop_anni_prev",
                                  .Next = u"mm_peop_anni_next",
                                  .Last = u"mm_peop_anni_last",
                                  .ButtonFirst = u"bt_nav_leftmax_anni",
                                  .ButtonPrior = u"bt_nav_leftone_anni",
                                  .ButtonNext = u"bt_nav_rightone_anni",
                                  .ButtonLast = u"bt_nav_rightmax_anni",
                                  .Frame = u"pn_nav_anni",
                                  .Filter = nullptr,
                                  .Layout = u"cx_peop_anni_layout",
                                  .LayoutAlwaysOff = true,
                                  .Grid = u"gr_peop_anni",
                                  .PictureGrid = nullptr};

// The controls not made yet are skipped.
void ListScrolled(TMainWindowServices& w, platform::TDataSet& set, const TListControls& c) {
  // A null name must not reach FindComponent, hence the test before the lookup.
  const auto find = [&](const char16_t* name) { return name ? w.FindComponent(name) : nullptr; };
  const auto lead = [&](bool on) {
    for (const char16_t* name : {c.First, c.Prior, c.ButtonFirst, c.ButtonPrior}) ops::SetEnabled(find(name), on);
  };
  const auto tail = [&](bool on) {
    for (const char16_t* name : {c.Next, c.Last, c.ButtonNext, c.ButtonLast}) ops::SetEnabled(find(name), on);
  };
  auto* grid = ops::Control(find(c.Grid));
  // Works only through an installed Move_Grid_Width_And_Back and only with at most one row. A
  // single row meets both end rules below, so the grid is then moved twice; with two or more rows
  // this does nothing.
  const auto nudge = [&] {
    if (grid && w.Move_Grid_Width_And_Back && set.RecordCount() <= 1) w.Move_Grid_Width_And_Back(grid);
  };
  // A closed set counts as empty. Active is tested first, so IsEmpty is not asked of a closed set.
  const bool empty = !set.Active() || set.IsEmpty();
  // Start state: all steps on for a list with rows, all off for an empty one. The end rules below
  // only correct this at the first and last row, so a row in the middle keeps both directions.
  lead(!empty);
  tail(!empty);
  if (platform::TComponent* frame = find(c.Frame)) SetBorderColor(*frame, empty ? w.vgc_dimmed : w.vgc_text);
  ops::SetEnabled(find(c.Filter), !empty);
  ops::SetEnabled(find(c.Layout), !empty && !c.LayoutAlwaysOff);
  if (empty) return;
  // By position, not by a move's end: a list of one row is at both ends,
  // and the last-record rule runs second.
  const int32_t at = set.RecNo();
  // With 5 rows, row 1 gives lead off and tail on, row 3 meets neither rule, and row 5 gives lead
  // on and tail off. With 1 row both rules run and the second one stands: lead on, tail off.
  if (at <= 1) {
    lead(false);
    tail(true);
    nudge();
  }
  if (at >= set.RecordCount()) {
    lead(true);
    tail(false);
    nudge();
  }
  // The repaint is left out while the page changes, the grid loads, the grid is hidden or the set
  // has its controls disabled, so a bulk walk through the rows does not paint at each step. The
  // navigation state above is set even then.
  if (w.vgb_page_changing || w.vgb_grid_loading || !grid || !grid->Visible() || set.ControlsDisabled()) return;
  grid->Repaint();
  ops::Repaint(find(c.PictureGrid));
}

// The import form's components while it is made (its link names them).
platform::TComponent* ImportPart(const char16_t* name) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TForm* form = w ? w->FindForm(u"fm1215") : nullptr;
  return form ? form->FindComponent(name) : nullptr;
}

// The grid draws from the staging table, so it is repainted after a row is posted or cancelled.
// Without the main window or the form the lookup ends in null.
void ImportGridRowSelect() {
  TMainWindowServices* w = MainWindowServices();
  vcl::TForm* form = w ? w->FindForm(u"fm1215") : nullptr;
  ops::Repaint(form ? form->FindComponent(u"gr_peop_import") : nullptr);
}

}  // namespace

// The order matters: the loop over Components reaches only the queries already made, so a query
// added after it would have no parameters declared. The handlers come after that, and dm9200 is
// set last, so other code never finds a half-built module through it.
Tdm9200::Tdm9200(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9200");
  tbhv_peop_hist = DesignTable(this, u"tbhv_peop_hist", u"hv_peop_hist");
  tbhv_peop_anni = DesignTable(this, u"tbhv_peop_anni", u"hv_peop_anni");
  tbhv_peop_catg = DesignTable(this, u"tbhv_peop_catg", u"hv_peop_catg");
  tbhv_peop_phone = DesignTable(this, u"tbhv_peop_phone", u"hv_peop_phone");
  tbhv_peop_reference = DesignTable(this, u"tbhv_peop_reference", u"hv_peop_reference");
  // This component and the next stand on the same table, hv_peop_query. The anniversaries one is
  // also given the condition on type '0', so the two keep separate positions and settings over
  // shared rows.
  tbhv_peop_data_query =
      DesignTable(this, u"tbhv_peop_data_query", u"hv_peop_query", "DBBrevane", u"", u"@hv_peop_query_numb");
  tbhv_peop_anni_query =
      DesignTable(this, u"tbhv_peop_anni_query", u"hv_peop_query", "DBBrevane", u"hv_peop_query_type = '0'");
  tbhv_peop_child = DesignTable(this, u"tbhv_peop_child", u"hv_peop_child");
  tbhv_peop_social = DesignTable(this, u"tbhv_peop_social", u"hv_peop_social");
  tbhv_peop_wema = DesignTable(this, u"tbhv_peop_wema", u"hv_peop_wema");
  tbhv_peop_import = DesignTable(this, u"tbhv_peop_import", u"hv_peop_import");
  tbhv_peop_repo_outlook = DesignTable(this, u"tbhv_peop_repo_outlook", u"hv_peop_repo_outlook");
  tbhv_peop_calendar =
      DesignTable(this, u"tbhv_peop_calendar", u"hv_peop_calendar", "DBBrevane", u"", u"@hv_peop_calendar_month");
  tbhv_peop_calendar_photo = DesignTable(this, u"tbhv_peop_calendar_photo", u"hv_peop_calendar_photo");

  // The two list queries get no text here, so the parameter loop below has nothing to declare for
  // them.
  quhv_peop_data_recs = DesignQuery(this, u"quhv_peop_data_recs");
  quhv_peop_anni_recs = DesignQuery(this, u"quhv_peop_anni_recs");
  quhv_peop_hist_full = DesignQuery(this, u"quhv_peop_hist_full",
                                    std::u16string(kFullColumns) + u"\n" + kFullJoins +
                                        u"WHERE ph.hv_peop_hist_id = :ActualRecord\nORDER BY ph.hv_peop_hist_id");
  // The shared column text ends without a comma or line break, which lets this query add
  // imageyesno to it before the joins. It sets no WHERE and no order.
  quhv_peop_hist_report =
      DesignQuery(this, u"quhv_peop_hist_report",
                  std::u16string(kFullColumns) + u", ph.hv_peop_hist_image_yn AS imageyesno\n" + kFullJoins, true);
  // Has its own column list, without the id, the reference and the registration time, but uses the
  // aliases of the shared joins. Rows are sorted by last name, then first name.
  quhv_peop_hist_export = DesignQuery(
      this, u"quhv_peop_hist_export",
      u"SELECT TOP 1000000000\n"
      u"ph.hv_peop_hist_last AS LastName, ph.hv_peop_hist_first1 AS FirstName,\n"
      u"ph.hv_peop_hist_birthdate1 AS BirthDate1, ph.hv_peop_hist_first2 AS PartnerName,\n"
      u"ph.hv_peop_hist_birthdate2 AS BirthDate2, ph.hv_peop_hist_address1 AS Address1,\n"
      u"ph.hv_peop_hist_address2 AS Address2, ph.hv_peop_hist_zipcode AS Zipcode, ph.hv_peop_hist_city AS City,\n"
      u"ph.hv_peop_hist_state AS State, sc.hv_syst_coun_desc AS Country, so.hv_syst_owner_desc AS Owner,\n"
      u"pc.hv_peop_catg_desc AS Category, ph.hv_peop_hist_phone1_num AS Phone1_Num,\n"
      u"p1.hv_peop_phone_desc AS Phone1_desc, ph.hv_peop_hist_phone2_num AS Phone2_Num,\n"
      u"p2.hv_peop_phone_desc AS Phone2_desc, ph.hv_peop_hist_email AS Email,\n"
      u"ph.hv_peop_hist_website AS Website, ph.hv_peop_hist_info AS MyInfo\n" +
          std::u16string(kFullJoins) + u"ORDER BY ph.hv_peop_hist_last, ph.hv_peop_hist_first1",
      true);
  // Takes the phone numbers from the person and their type texts from two joins on the phone
  // table. An anniversary whose person no longer exists does not appear, as the joins are inner.
  quhv_peop_anni = DesignQuery(this, u"quhv_peop_anni",
                               u"SELECT TOP 1000000000\n"
                               u"pa.hv_peop_anni_name, pa.hv_peop_anni_date, ph.hv_peop_hist_phone1_num,\n"
                               u"ph.hv_peop_hist_phone2_num, p1.hv_peop_phone_desc AS phdesc1,\n"
                               u"p2.hv_peop_phone_desc AS phdesc2\n"
                               u"FROM hv_peop_anni pa\n"
                               u"INNER JOIN hv_peop_hist ph ON ph.hv_peop_hist_id = pa.hv_peop_anni_hist_id\n"
                               u"INNER JOIN hv_peop_phone p1 ON p1.hv_peop_phone_id = ph.hv_peop_hist_phone1_id\n"
                               u"INNER JOIN hv_peop_phone p2 ON p2.hv_peop_phone_id = ph.hv_peop_hist_phone2_id\n"
                               u"ORDER BY pa.hv_peop_anni_date",
                               true);
  // Overwrites each listed column at once, so a caller has to fill every parameter and not just
  // the changed ones. The reference and the image flag are not in the list and keep their values.
  quhv_peop_hist_update = DesignQuery(
      this, u"quhv_peop_hist_update",
      u"update hv_peop_hist set hv_peop_hist_first1 = :first1, hv_peop_hist_first2 = :first2,\n"
      u"hv_peop_hist_birthdate1 = :birthdate1, hv_peop_hist_birthdate2 = :birthdate2,\n"
      u"hv_peop_hist_address1 = :address1, hv_peop_hist_address2 = :address2, hv_peop_hist_zipcode = :zipcode,\n"
      u"hv_peop_hist_city = :city, hv_peop_hist_state = :state, hv_peop_hist_coun_id = :counid,\n"
      u"hv_peop_hist_owner_id = :ownerid, hv_peop_hist_catg_id = :catgid, hv_peop_hist_phone1_num = :tel1,\n"
      u"hv_peop_hist_phone2_num = :tel2, hv_peop_hist_phone1_id = :phone1id, hv_peop_hist_phone2_id = :phone2id,\n"
      u"hv_peop_hist_email = :email, hv_peop_hist_website = :website, hv_peop_hist_register_datetime = :mynow,\n"
      u"hv_peop_hist_info = :myinfo, hv_peop_hist_last = :last, hv_peop_hist_inputtype = :myinputtype\n"
      u"where hv_peop_hist_id = :ActualRecord");
  // Names only the person's own row. The children, social, e-mail and web, and anniversary rows
  // carry the person's id in their own tables and have their own deletes by :ActualRecord below.
  quhv_peop_hist_delete =
      DesignQuery(this, u"quhv_peop_hist_delete", u"delete from hv_peop_hist\nwhere hv_peop_hist_id = :ActualRecord");
  // Has no person in its condition, so it takes the pending children of the whole table. A row
  // whose status is null is not equal to false and stays.
  quhv_peop_child_delete =
      DesignQuery(this, u"quhv_peop_child_delete", u"delete from hv_peop_child\nwhere hv_peop_child_status = false");
  quhv_peop_social_delete =
      DesignQuery(this, u"quhv_peop_social_delete", u"delete from hv_peop_social\nwhere hv_peop_social_status = false");
  // E-mail and web rows share this table, so :type decides which of the two kinds loses its
  // pending rows; the other kind is untouched.
  quhv_peop_wema_delete =
      DesignQuery(this, u"quhv_peop_wema_delete",
                  u"delete from hv_peop_wema\nwhere hv_peop_wema_status = false and hv_peop_wema_type = :type");
  quhv_peop_child_delete_id = DesignQuery(this, u"quhv_peop_child_delete_id",
                                          u"delete from hv_peop_child\nwhere hv_peop_child_hist_id = :ActualRecord");
  quhv_peop_social_delete_id = DesignQuery(this, u"quhv_peop_social_delete_id",
                                           u"delete from hv_peop_social\nwhere hv_peop_social_hist_id = :ActualRecord");
  quhv_peop_wema_delete_id = DesignQuery(
      this, u"quhv_peop_wema_delete_id",
      u"delete from hv_peop_wema\nwhere hv_peop_wema_hist_id = :ActualRecord and hv_peop_wema_type = :type");
  quhv_peop_anni_delete = DesignQuery(this, u"quhv_peop_anni_delete",
                                      u"delete from hv_peop_anni\nwhere hv_peop_anni_hist_id = :ActualRecord");
  // Takes only the rows of type 'Main', so rows of a person's other types, such as 'Partner' or
  // 'Child', remain.
  quhv_peop_anni_delete_no_partner = DesignQuery(
      this, u"quhv_peop_anni_delete_no_partner",
      u"delete from hv_peop_anni\nwhere hv_peop_anni_hist_id = :ActualRecord and hv_peop_anni_type = 'Main'");
  quhv_peop_import_delete = DesignQuery(this, u"quhv_peop_import_delete", u"delete from hv_peop_import");
  // Marks all staging rows in one statement. It does not post through tbhv_peop_import, so
  // AfterPost does not run for it and vgi_import_count keeps its old value until the next count.
  quhv_peop_import_update =
      DesignQuery(this, u"quhv_peop_import_update", u"update hv_peop_import set hv_peop_import_yesno = true");
  quhv_peop_import_realcount =
      DesignQuery(this, u"quhv_peop_import_realcount",
                  u"SELECT COUNT(*) AS realcount\nfrom hv_peop_import\nwhere hv_peop_import_yesno = true", true);
  // Finds the people that came from Outlook and whose registration time differs from :param1.
  // Given the time stamped on a run's rows, it returns those the run did not stamp. A row with no
  // registration time is not returned, because a comparison with null is not true.
  quhv_peop_check_outlook = DesignQuery(this, u"quhv_peop_check_outlook",
                                        u"SELECT TOP 1000000000 *\nfrom hv_peop_hist\n"
                                        u"where hv_peop_hist_inputtype = 'Outlook' and "
                                        u"hv_peop_hist_register_datetime <> :param1",
                                        true);
  quhv_peop_delete_outlook = DesignQuery(this, u"quhv_peop_delete_outlook", u"delete from hv_peop_repo_outlook");
  quhv_peop_owner = DesignQuery(this, u"quhv_peop_owner");
  quhv_peop_anni_calendar = DesignQuery(this, u"quhv_peop_anni_calendar");
  // Clears the names but keeps the rows, so the calendar's fixed set of days stays in place. Rows
  // already blank are not written again.
  quhv_peop_empty_fixed_calendar =
      DesignQuery(this, u"quhv_peop_empty_fixed_calendar",
                  u"update hv_peop_calendar set hv_peop_calendar_name = ''\nwhere hv_peop_calendar_name <> ''");
  quhv_peop_calendar_final = DesignQuery(this, u"quhv_peop_calendar_final",
                                         u"SELECT TOP 1000000000 *\nfrom hv_peop_calendar\n"
                                         u"order by hv_peop_calendar_month, hv_peop_calender_orderphoto",
                                         true);
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);

  // A data set calls these on each change of row, also when it is opened, so the handlers must
  // cope with a main window that is missing or not yet shown.
  quhv_peop_data_recs->AfterScroll = [this](platform::TDataSet* s) { quhv_peop_data_recsAfterScroll(s); };
  quhv_peop_anni_recs->AfterScroll = [this](platform::TDataSet* s) { quhv_peop_anni_recsAfterScroll(s); };
  // Both tables share the post and cancel handlers. A calendar post therefore recounts the
  // import's selection too, which leaves the number as it was, since the count reads only
  // hv_peop_import.
  for (dve::TDVETable* t : {tbhv_peop_import, tbhv_peop_calendar}) {
    t->AfterPost = [this](platform::TDataSet* s) { tbhv_peop_importAfterPost(s); };
    t->AfterCancel = [this](platform::TDataSet* s) { tbhv_peop_importAfterCancel(s); };
  }
  // Only the import table gets the scroll handler, because it sets the navigation of the import
  // form from the set it is handed.
  tbhv_peop_import->AfterScroll = [this](platform::TDataSet* s) { tbhv_peop_importAfterScroll(s); };
  dm9200 = this;
}

Tdm9200::~Tdm9200() {
  // Cleared only if it still points here. If a second module was made meanwhile, the global names
  // that one, and the end of the first must not take it away.
  if (dm9200 == this) dm9200 = nullptr;
}

// Does nothing until the main window is visible, so lists opened during the start leave the
// controls alone. The state is then set by the first scroll after the window shows.
void Tdm9200::quhv_peop_data_recsAfterScroll(platform::TDataSet* set) {
  TMainWindowServices* w = MainWindowServices();
  if (w && set && w->Visible()) ListScrolled(*w, *set, kDataList);
}

void Tdm9200::quhv_peop_anni_recsAfterScroll(platform::TDataSet* set) {
  TMainWindowServices* w = MainWindowServices();
  if (w && set && w->Visible()) ListScrolled(*w, *set, kAnniList);
}

void Tdm9200::tbhv_peop_importAfterPost(platform::TDataSet*) {
  if (vgb_import_filling) return;
  // Counted whether or not the import form is made.
  dve::TDVEQuery& count = *quhv_peop_import_realcount;
  // Closed before it is opened so that the statement runs again and sees the row just posted; an
  // open query would still hold the old count. It is closed again once the number is taken.
  count.Close();
  count.Open();
  vgi_import_count = count.IsEmpty() ? 0 : count.FieldByName(u"realcount")->AsInteger();
  count.Close();
  // The score is shown for 0 as well. If the post raises the selection from 4 to 5, the caption
  // becomes 5 and bt_save stays enabled; if it drops from 1 to 0, the caption becomes 0 and
  // bt_save is disabled.
  if (platform::TComponent* score = ImportPart(u"pn_score")) {
    ops::SetCaption(score, std::u16string(platform::IntToStr(vgi_import_count)));
    ops::SetVisible(score, true);
    ops::Repaint(score);
  }
  ops::SetEnabled(ImportPart(u"bt_save"), vgi_import_count > 0);
  ImportGridRowSelect();
}

void Tdm9200::tbhv_peop_importAfterScroll(platform::TDataSet* set) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TForm* form = w ? w->FindForm(u"fm1215") : nullptr;
  // Needs the form to be visible, not just made, so moves through the table while it is being
  // prepared do not touch its controls.
  if (!form || !form->Visible() || !set) return;
  const auto part = [&](const char16_t* name) { return form->FindComponent(name); };
  auto* grid = ops::Control(part(u"gr_peop_import"));
  ops::Repaint(grid);
  const auto nudge = [&] {
    if (grid && w->Move_Grid_Width_And_Back && set->RecordCount() <= 1) w->Move_Grid_Width_And_Back(grid);
  };
  const auto left = [&](bool on) {
    for (const char16_t* n : {u"bt_nav_leftmax_peop_import", u"bt_nav_leftone_peop_import"})
      ops::SetEnabled(part(n), on);
  };
  const auto right = [&](bool on) {
    for (const char16_t* n : {u"bt_nav_rightone_peop_import", u"bt_nav_rightmax_peop_import"})
      ops::SetEnabled(part(n), on);
  };
  const bool empty = !set->Active() || set->IsEmpty();
  // Same start state as for the main lists, but the end rules below only switch off and never
  // switch the other side back on. With 1 row, left and right both end up off; with 3 rows, row 1
  // loses left, row 2 keeps both and row 3 loses right.
  left(!empty);
  right(!empty);
  if (platform::TComponent* frame = part(u"pn_nav_peop_import"))
    SetBorderColor(*frame, empty ? w->vgc_dimmed : w->vgc_text);
  if (empty) {
    // An empty staging table also moves the grid, where the main lists return without doing so.
    nudge();
    return;
  }
  const int32_t at = set->RecNo();
  if (at <= 1) {
    left(false);
    nudge();
  }
  if (at >= set->RecordCount()) {
    right(false);
    nudge();
  }
}

void Tdm9200::tbhv_peop_importAfterCancel(platform::TDataSet*) {
  ImportGridRowSelect();
}

}  // namespace dovra
