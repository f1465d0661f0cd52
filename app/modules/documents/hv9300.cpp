/*
 * Holds the documents module's tables and queries and keeps the main window in step with its list.
 * The constructor designs the data sets, parses the parameters out of each query's text, hooks the
 * list's scroll event and only then publishes itself through dm9300. When the list scrolls,
 * quhv_docs_data_recsAfterScroll checks that the main window shows this module, and ListScrolled
 * sets its menu items, buttons and grid by the row's position. Documents and password entries
 * share the table hv_docs_hist, told apart by hv_docs_hist_docspass_info, 'D' or 'Q'.
 */
#include "app/modules/documents/hv9300.h"

#include <string>

#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DesignedSets.h"
#include "app/system/MainWindowServices.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra {

// Null until a module has been built and again after it is destroyed, so users test it before each
// use.
Tdm9300* dm9300 = nullptr;

namespace {

// Outer joins throughout: a record whose category, owner, institution or
// country row went missing still loads, its text "-", so that a modify
// save does not write "-" over the fields that are there.
constexpr char16_t kFullQuery[] =
    u"SELECT TOP 1000000000\n"
    u"dh.hv_docs_hist_id AS ID, dh.hv_docs_hist_reference AS Reference, dh.hv_docs_hist_doctype AS doctype,\n"
    u"dh.hv_docs_hist_inst_name AS instname,\n"
    u"COALESCE(di.hv_docs_inst_address1, '-') AS instadd1, COALESCE(di.hv_docs_inst_address2, '-') AS instadd2,\n"
    u"COALESCE(di.hv_docs_inst_zipcode, '-') AS instzipc, COALESCE(di.hv_docs_inst_city, '-') AS instcity,\n"
    u"COALESCE(di.hv_docs_inst_telnumb, '-') AS instteln, COALESCE(di.hv_docs_inst_email, '-') AS instmail,\n"
    u"COALESCE(di.hv_docs_inst_website, '-') AS instwebs, COALESCE(di.hv_docs_inst_faxnumb, '-') AS instfax,\n"
    u"COALESCE(di.hv_docs_inst_contact, '-') AS instcontact, COALESCE(di.hv_docs_inst_state, '-') AS inststate,\n"
    u"COALESCE(sc.hv_syst_coun_desc, '-') AS coundesc, COALESCE(dc.hv_docs_catg_desc, '-') AS catgdesc,\n"
    u"dh.hv_docs_hist_docdesc AS docdesc, dh.hv_docs_hist_docref AS docref,\n"
    u"dh.hv_docs_hist_login_name AS loginname, dh.hv_docs_hist_login_code AS loginpassword,\n"
    u"dh.hv_docs_hist_login_auto AS loginauto, dh.hv_docs_hist_docdate AS docdate, dh.hv_docs_hist_info AS info,\n"
    u"dh.hv_docs_hist_pass_website AS passwebs, dh.hv_docs_hist_docfile AS MyDocFile,\n"
    u"COALESCE(so.hv_syst_owner_desc, '-') AS ownerdesc, dh.hv_docs_hist_alert_date AS alertdate,\n"
    u"dh.hv_docs_hist_alertyesno AS alertyesno, dh.hv_docs_hist_register_datetime AS Registered\n"
    u"FROM hv_docs_hist dh\n"
    u"LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = dh.hv_docs_hist_owner_id\n"
    u"LEFT OUTER JOIN hv_docs_inst di ON di.hv_docs_inst_id = dh.hv_docs_hist_inst_id\n"
    u"LEFT OUTER JOIN hv_syst_coun sc ON sc.hv_syst_coun_id = di.hv_docs_inst_coun_id\n"
    u"LEFT OUTER JOIN hv_docs_catg dc ON dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id\n"
    u"WHERE dh.hv_docs_hist_id = :ActualRecord AND dh.hv_docs_hist_docspass_info = :docspass";

// Follows the column list in both exports, so the aliases dh, so, di, sc and dc must stay as those
// lists use them. The country hangs on the institution, hence di is joined before sc. Being outer
// joins, they keep a record whose linked rows are missing. The last line break parts them from the
// WHERE added later.
constexpr char16_t kExportJoins[] =
    u"FROM hv_docs_hist dh\n"
    u"LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = dh.hv_docs_hist_owner_id\n"
    u"LEFT OUTER JOIN hv_docs_inst di ON di.hv_docs_inst_id = dh.hv_docs_hist_inst_id\n"
    u"LEFT OUTER JOIN hv_syst_coun sc ON sc.hv_syst_coun_id = di.hv_docs_inst_coun_id\n"
    u"LEFT OUTER JOIN hv_docs_catg dc ON dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id\n";

// The aliases are the column names of the exported set. COALESCE stands only on columns from the
// joined tables, where a missing row gives NULL; the record's own columns come as stored. No FROM
// here: kExportJoins adds it.
constexpr char16_t kDocsExport[] =
    u"SELECT TOP 1000000000\n"
    u"dh.hv_docs_hist_doctype AS DocumentType, dh.hv_docs_hist_docdesc AS DocumentDescription,\n"
    u"dh.hv_docs_hist_alertyesno AS AlertYesNo, dh.hv_docs_hist_docref AS DocumentRef,\n"
    u"COALESCE(so.hv_syst_owner_desc, '-') AS MyUser, dh.hv_docs_hist_alert_date AS AlertDate,\n"
    u"COALESCE(dc.hv_docs_catg_desc, '-') AS MyCategory, dh.hv_docs_hist_docdate AS DocumentDate,\n"
    u"dh.hv_docs_hist_info AS MyInformation, dh.hv_docs_hist_inst_name AS InstanceName,\n"
    u"COALESCE(di.hv_docs_inst_contact, '-') AS InstanceContact,\n"
    u"COALESCE(di.hv_docs_inst_address1, '-') AS InstanceAddress1,\n"
    u"COALESCE(di.hv_docs_inst_address2, '-') AS InstanceAddress2,\n"
    u"COALESCE(di.hv_docs_inst_zipcode, '-') AS InstanceZipcode, COALESCE(di.hv_docs_inst_city, '-') AS InstanceCity,\n"
    u"COALESCE(di.hv_docs_inst_state, '-') AS InstanceState, COALESCE(sc.hv_syst_coun_desc, '-') AS InstanceCountry,\n"
    u"COALESCE(di.hv_docs_inst_telnumb, '-') AS InstanceTelephone, COALESCE(di.hv_docs_inst_faxnumb, '-') AS "
    u"InstanceFax,\n"
    u"COALESCE(di.hv_docs_inst_email, '-') AS InstanceEmail, COALESCE(di.hv_docs_inst_website, '-') AS "
    u"InstanceWebsite,\n"
    u"dh.hv_docs_hist_login_name AS LoginName, dh.hv_docs_hist_login_code AS LoginPassword\n";

// The shorter list for password entries, with their own web site and no institution or alert
// columns. The institution and country joins are still appended, but nothing is selected from
// them.
constexpr char16_t kPassExport[] =
    u"SELECT TOP 1000000000\n"
    u"dh.hv_docs_hist_doctype AS DocumentType, dh.hv_docs_hist_docdesc AS DocumentDescription,\n"
    u"dh.hv_docs_hist_pass_website AS PassWebsite, COALESCE(so.hv_syst_owner_desc, '-') AS MyUser,\n"
    u"COALESCE(dc.hv_docs_catg_desc, '-') AS MyCategory, dh.hv_docs_hist_info AS MyInformation,\n"
    u"dh.hv_docs_hist_login_name AS LoginName, dh.hv_docs_hist_login_code AS LoginPassword\n";

// Sets the main window's navigation for the row the list now stands on. In a list of five, row 1
// turns first and previous off, row 3 leaves both pairs on, and row 5 turns next and last off.
void ListScrolled(TMainWindowServices& w, platform::TDataSet& set) {
  const auto find = [&](const char16_t* name) { return w.FindComponent(name); };
  // Switches the menu items and buttons that lead towards the start as one group; tail does the
  // same towards the end. They are looked up by name on every call, so a renamed component has to
  // be changed here too.
  const auto lead = [&](bool on) {
    for (const char16_t* name :
         {u"mm_docs_deta_first", u"mm_docs_deta_prev", u"bt_nav_leftmax_docs", u"bt_nav_leftone_docs"})
      ops::SetEnabled(find(name), on);
  };
  const auto tail = [&](bool on) {
    for (const char16_t* name :
         {u"mm_docs_deta_next", u"mm_docs_deta_last", u"bt_nav_rightone_docs", u"bt_nav_rightmax_docs"})
      ops::SetEnabled(find(name), on);
  };
  auto* grid = ops::Control(find(u"gr_docs_data"));
  // Only for a list of at most one row, and only when there is a grid and the main window has
  // supplied the function.
  const auto nudge = [&] {
    if (grid && w.Move_Grid_Width_And_Back && set.RecordCount() <= 1) w.Move_Grid_Width_And_Back(grid);
  };
  const bool empty = !set.Active() || set.IsEmpty();
  // Both pairs start on for a list with rows, which is already the answer for a row in the middle;
  // the tests below correct it at the ends. An empty list leaves both off and returns before its
  // position is read.
  lead(!empty);
  tail(!empty);
  if (platform::TComponent* frame = find(u"pn_nav_docs")) SetBorderColor(*frame, empty ? w.vgc_dimmed : w.vgc_text);
  ops::SetEnabled(find(u"cx_docs_data_layout"), !empty);
  ops::SetEnabled(find(u"cx_docs_data_filter"), !empty);
  if (empty) return;
  // By position: a list of one row is at both ends, and the last-row rule
  // runs second.
  const int32_t at = set.RecNo();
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
  // No repaint while a page change or a grid load is running, while the grid is hidden, or while
  // the list's controls are disabled; the position rules above have been applied by then in any
  // case.
  if (w.vgb_page_changing || w.vgb_grid_loading || !grid || !grid->Visible() || set.ControlsDisabled()) return;
  grid->Repaint();
}

}  // namespace

// Each data set is created with this module as owner, so the module frees them and they turn up
// among its components, where the loop further down finds the queries.
Tdm9300::Tdm9300(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9300");
  tbhv_docs_hist = DesignTable(this, u"tbhv_docs_hist", u"hv_docs_hist");
  tbhv_docs_catg = DesignTable(this, u"tbhv_docs_catg", u"hv_docs_catg");
  tbhv_docs_type = DesignTable(this, u"tbhv_docs_type", u"hv_docs_type");
  tbhv_docs_inst = DesignTable(this, u"tbhv_docs_inst", u"hv_docs_inst");
  tbhv_docs_reference = DesignTable(this, u"tbhv_docs_reference", u"hv_docs_reference");
  tbhv_docs_data_query =
      DesignTable(this, u"tbhv_docs_data_query", u"hv_docs_query", "DBBrevane", u"", u"@hv_docs_query_numb");

  // Designed without a text, as is the report query below, so the loop that parses parameters
  // finds none in it.
  quhv_docs_data_recs = DesignQuery(this, u"quhv_docs_data_recs", {}, true);
  quhv_docs_hist_full = DesignQuery(this, u"quhv_docs_hist_full", kFullQuery, true);
  // Writes all its columns at once, so each parameter needs a value even when only one field was
  // changed. The reference and hv_docs_hist_docspass_info are not among them: a save cannot turn a
  // document into a password entry.
  quhv_docs_hist_update = DesignQuery(
      this, u"quhv_docs_hist_update",
      u"update hv_docs_hist set hv_docs_hist_inst_name = :instname, hv_docs_hist_catg_id = :catgid,\n"
      u"hv_docs_hist_docdesc = :docdesc, hv_docs_hist_docdate = :docdate, hv_docs_hist_info = :info,\n"
      u"hv_docs_hist_docfile = :docfile, hv_docs_hist_owner_id = :ownerid, hv_docs_hist_alert_date = :alertdate,\n"
      u"hv_docs_hist_alertyesno = :alertyesno, hv_docs_hist_register_datetime = :mynow,\n"
      u"hv_docs_hist_doctype = :doctype, hv_docs_hist_type_id = :doctypeid, hv_docs_hist_inst_id = :instid,\n"
      u"hv_docs_hist_docref = :docref, hv_docs_hist_login_name = :loginname,\n"
      u"hv_docs_hist_login_code = :loginpassword, hv_docs_hist_login_auto = :loginauto,\n"
      u"hv_docs_hist_pass_website = :passwebs\n"
      u"where hv_docs_hist_id = :ActualRecord");
  // ActualRecord is the institution's id here, not the document's. The row is shared, so new
  // address data shows in every record linked to it, while the institution's name is kept in
  // hv_docs_hist and is not touched.
  quhv_docs_inst_update = DesignQuery(
      this, u"quhv_docs_inst_update",
      u"update hv_docs_inst set hv_docs_inst_address1 = :instadd1, hv_docs_inst_address2 = :instadd2,\n"
      u"hv_docs_inst_zipcode = :instzipc, hv_docs_inst_city = :instcity, hv_docs_inst_telnumb = :instteln,\n"
      u"hv_docs_inst_email = :instmail, hv_docs_inst_website = :instwebs, hv_docs_inst_contact = :instcontact,\n"
      u"hv_docs_inst_faxnumb = :instfax, hv_docs_inst_state = :inststate, hv_docs_inst_coun_id = :counid\n"
      u"where hv_docs_inst_id = :ActualRecord");
  // Removes the one row in hv_docs_hist and no others. Rows elsewhere that belong to the record,
  // such as its alerts, need statements of their own in the same transaction.
  quhv_docs_hist_delete =
      DesignQuery(this, u"quhv_docs_hist_delete", u"delete from hv_docs_hist\nwhere hv_docs_hist_id = :ActualRecord");
  quhv_docs_hist_report = DesignQuery(this, u"quhv_docs_hist_report", {}, true);
  // Made of three parts: columns, joins, then the filter for documents. The first is wrapped in a
  // string because two character arrays cannot be added with +.
  quhv_docs_hist_export =
      DesignQuery(this, u"quhv_docs_hist_export",
                  std::u16string(kDocsExport) + kExportJoins +
                      u"WHERE dh.hv_docs_hist_docspass_info = 'D'\nORDER BY dh.hv_docs_hist_doctype",
                  true);
  quhv_pass_hist_export =
      DesignQuery(this, u"quhv_pass_hist_export",
                  std::u16string(kPassExport) + kExportJoins +
                      u"WHERE dh.hv_docs_hist_docspass_info = 'Q'\nORDER BY dh.hv_docs_hist_doctype",
                  true);
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);

  // Hooked after the queries are made, since it writes to one of them.
  quhv_docs_data_recs->AfterScroll = [this](platform::TDataSet* s) { quhv_docs_data_recsAfterScroll(s); };
  // Published last, so that code reaching the module through the pointer finds its data sets in
  // place. A second module would take the pointer over.
  dm9300 = this;
}

// Clears the pointer only when it still means this module; destroying an older one must not take
// away the one in use.
Tdm9300::~Tdm9300() {
  if (dm9300 == this) dm9300 = nullptr;
}

// The list may scroll while the main window is absent or hidden, or in a mode other than these
// two. The components that ListScrolled would set are then left as they are.
void Tdm9300::quhv_docs_data_recsAfterScroll(platform::TDataSet* set) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !set || !w->Visible()) return;
  if (w->vgs_docsmode != u"D" && w->vgs_docsmode != u"Q") return;
  ListScrolled(*w, *set);
}

}  // namespace dovra
