/*
 * Creates the tables and queries of the collections module and keeps the forms that show them in
 * step. The constructor wires the data events and then publishes the module through dm9800, which
 * the forms use to reach the shared cursors. When a cursor moves, its scroll handler looks up the
 * form by name, repaints its grid and passes on to NavigateList, which sets arrows and border. The
 * import table's post handler also recounts the chosen rows. Handlers give up quietly when their
 * form is not alive or not showing.
 */
#include "app/modules/collections/hv9800.h"

#include <string>

#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DesignedSets.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

namespace dovra {

namespace vcl = platform::vcl;
using platform::TComponent;

// Null before the module is built and again after it is destroyed, so users test it before each
// access.
Tdm9800* dm9800 = nullptr;

namespace {

// The item with every look-up: an item that lost one of its look-up rows
// is not found.
constexpr char16_t kLookUps[] =
    u"from hv_comp_hist ach, hv_syst_owner aso, hv_comp_catg acc, hv_comp_type act, hv_comp_class acl,\n"
    u"hv_comp_extern ace, hv_comp_location acl2\n"
    u"where ach.hv_comp_hist_owner_id = aso.hv_syst_owner_id\n"
    u"and ach.hv_comp_hist_catg_id = acc.hv_comp_catg_id\n"
    u"and ach.hv_comp_hist_type_id = act.hv_comp_type_id\n"
    u"and ach.hv_comp_hist_class_id = acl.hv_comp_class_id\n"
    u"and ach.hv_comp_hist_supplier_id = ace.hv_comp_extern_id\n"
    u"and ach.hv_comp_hist_location_id = acl2.hv_comp_location_id\n";

// Builds the export of one collection mode, chosen by :compwinepost and sorted by description.
// With stamps set, the second size and the second and third values are added; without it the list
// goes from sizedesc straight to colordesc. The shared look-up text ends with its where conditions
// and a line break, so further conditions must begin with "and".
std::u16string ExportSql(bool stamps) {
  return std::u16string(
             u"SELECT TOP 1000000000 ach.hv_comp_hist_desc compdesc, act.hv_comp_type_desc typedesc,\n"
             u"acc.hv_comp_catg_desc catgdesc, ach.hv_comp_hist_size sizedesc,\n") +
         (stamps ? u"ach.hv_comp_hist_size2 size2desc,\n" : u"") +
         u"ach.hv_comp_hist_color colordesc, ach.hv_comp_hist_value1 myvalue1,\n" +
         (stamps ? u"ach.hv_comp_hist_value2 myvalue2, ach.hv_comp_hist_value3 myvalue3,\n" : u"") +
         u"acl2.hv_comp_location_desc locationdesc, acl.hv_comp_class_desc classdesc,\n"
         u"ace.hv_comp_extern_desc suppdesc, ace.hv_comp_extern_web suppweb, aso.hv_syst_owner_desc ownerdesc,\n"
         u"ach.hv_comp_hist_number numdesc, ach.hv_comp_hist_year yeardesc, ach.hv_comp_hist_info info,\n"
         u"ach.hv_comp_hist_compfile compfile\n" +
         kLookUps + u"and ach.hv_comp_hist_compwinepost = :compwinepost\norder by ach.hv_comp_hist_desc";
}

// Reads one item by :ActualRecord, with its supplier's address. Some aliases differ from the
// export's: the colour is mycolor here and colordesc there, so code reading one result cannot
// simply be given the other.
std::u16string FullSql() {
  return std::u16string(
             u"SELECT TOP 1000000000 ach.hv_comp_hist_id ID, ach.hv_comp_hist_register_datetime registered,\n"
             u"ach.hv_comp_hist_desc compdesc, ach.hv_comp_hist_year yeardesc, ach.hv_comp_hist_number numdesc,\n"
             u"ach.hv_comp_hist_color mycolor, ach.hv_comp_hist_size mysize, ace.hv_comp_extern_address1 address1,\n"
             u"ace.hv_comp_extern_address2 address2, ace.hv_comp_extern_zipcode zipcode, ace.hv_comp_extern_city "
             u"city,\n"
             u"ace.hv_comp_extern_state state, ace.hv_comp_extern_country country, acc.hv_comp_catg_desc catgdesc,\n"
             u"act.hv_comp_type_desc typedesc, acl.hv_comp_class_desc classdesc, aso.hv_syst_owner_desc ownerdesc,\n"
             u"ace.hv_comp_extern_desc suppdesc, ace.hv_comp_extern_web suppweb,\n"
             u"acl2.hv_comp_location_desc locationdesc, ach.hv_comp_hist_reference reference,\n"
             u"ach.hv_comp_hist_compfile compfile, ach.hv_comp_hist_size2 mysize2, ach.hv_comp_hist_value1 myvalue1,\n"
             u"ach.hv_comp_hist_value2 myvalue2, ach.hv_comp_hist_value3 myvalue3, ach.hv_comp_hist_info info\n") +
         kLookUps + u"and ach.hv_comp_hist_id = :ActualRecord\norder by ach.hv_comp_hist_id";
}

// A form among those alive, looked for quietly: the history and import
// forms come with their own modules and may not be made.
vcl::TForm* FormAlive(std::u16string_view name) {
  // Walks the screen's list of forms and returns the first with this name, or null, which callers
  // must test for.
  vcl::TScreen& screen = vcl::Screen();
  for (int32_t i = 0; i < screen.FormCount(); ++i)
    if (screen.Forms(i)->Name() == name) return screen.Forms(i);
  return nullptr;
}

// The navigation of a list on a form: its four buttons (suffix after
// "bt_nav_leftmax" ...) and the border of its panel, light while it has
// rows and dimmed when empty. False for an empty list.
bool NavigateList(TMainWindowServices& w, platform::TDataSet& d, TComponent& form, TComponent* grid,
                  std::u16string_view suffix, std::u16string_view panel) {
  // The suffix tells apart several sets of arrows: "_comp" finds bt_nav_leftmax_comp on the main
  // window, while the history form passes an empty suffix and has the plain names.
  const auto named = [&](std::u16string_view n) {
    return form.FindComponent(std::u16string(n) + std::u16string(suffix));
  };
  TComponent* first = named(u"bt_nav_leftmax");
  TComponent* previous = named(u"bt_nav_leftone");
  TComponent* next = named(u"bt_nav_rightone");
  TComponent* last = named(u"bt_nav_rightmax");
  // Buttons and border start in their active state, so that nothing is left over from an earlier
  // empty list; SetNavigation then decides by the data.
  for (TComponent* b : {first, previous, next, last}) ops::SetEnabled(b, true);
  TComponent* border = form.FindComponent(panel);
  if (border) SetBorderColor(*border, w.vgc_text);
  const bool rows = SetNavigation(w, d, grid, first, previous, next, last);
  // Dimmed after the fact, because SetNavigation's answer is what tells whether there are rows.
  if (!rows && border) SetBorderColor(*border, w.vgc_dimmed);
  return rows;
}

}  // namespace

// Component names given here are also how the sets are known inside the module, and the module is
// made the owner of each set.
Tdm9800::Tdm9800(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9800");
  tbhv_comp_move = DesignTable(this, u"tbhv_comp_move", u"hv_comp_move");
  tbhv_comp_type = DesignTable(this, u"tbhv_comp_type", u"hv_comp_type");
  tbhv_comp_class = DesignTable(this, u"tbhv_comp_class", u"hv_comp_class");
  tbhv_comp_extern = DesignTable(this, u"tbhv_comp_extern", u"hv_comp_extern");
  tbhv_comp_location = DesignTable(this, u"tbhv_comp_location", u"hv_comp_location");
  tbhv_comp_hist = DesignTable(this, u"tbhv_comp_hist", u"hv_comp_hist");
  tbhv_comp_catg = DesignTable(this, u"tbhv_comp_catg", u"hv_comp_catg");
  tbhv_comp_reference = DesignTable(this, u"tbhv_comp_reference", u"hv_comp_reference");
  // The component's name differs from its table's: it works on hv_comp_query.
  tbhv_comp_data_query =
      DesignTable(this, u"tbhv_comp_data_query", u"hv_comp_query", "DBBrevane", u"", u"@hv_comp_query_numb");
  tbhv_comp_import = DesignTable(this, u"tbhv_comp_import", u"hv_comp_import");
  // Posting recounts the chosen rows, scrolling updates the arrows, and cancelling just repaints.
  tbhv_comp_import->AfterPost = [this](platform::TDataSet* d) { tbhv_comp_importAfterPost(d); };
  tbhv_comp_import->AfterScroll = [this](platform::TDataSet* d) { tbhv_comp_importAfterScroll(d); };
  tbhv_comp_import->AfterCancel = [this](platform::TDataSet* d) { tbhv_comp_importAfterCancel(d); };

  // Created without SQL, since the list's text depends on what is shown; it must be given one
  // before it is opened.
  quhv_comp_data_recs = DesignQuery(this, u"quhv_comp_data_recs", {}, true);
  quhv_comp_data_recs->AfterScroll = [this](platform::TDataSet* d) { quhv_comp_data_recsAfterScroll(d); };
  quhv_comp_hist_full = DesignQuery(this, u"quhv_comp_hist_full", FullSql());
  quhv_comp_hist_update = DesignQuery(this, u"quhv_comp_hist_update");
  // Removes the item's own row; its movements stay until quhv_comp_move_delete is run with the
  // same number.
  quhv_comp_hist_delete =
      DesignQuery(this, u"quhv_comp_hist_delete", u"delete from hv_comp_hist\nwhere hv_comp_hist_id = :ActualRecord");
  // Newest first, which FormShow of fm1895 relies on. The movement's item number is selected as
  // well, because that form reads it to find the rating.
  quhv_comp_move_hist =
      DesignQuery(this, u"quhv_comp_move_hist",
                  u"SELECT TOP 1000000000 ach.hv_comp_hist_desc compdesc, ach.hv_comp_hist_year yeardesc,\n"
                  u"acm.hv_comp_move_datetime mydate, acm.hv_comp_move_number numdesc,\n"
                  u"acm.hv_comp_move_compwinepost compwinepost, acm.hv_comp_move_hist_id\n"
                  u"from hv_comp_move acm, hv_comp_hist ach\n"
                  u"where ach.hv_comp_hist_id = acm.hv_comp_move_hist_id\n"
                  u"and acm.hv_comp_move_hist_id = :mynumb and acm.hv_comp_move_compwinepost = :myview\n"
                  u"order by acm.hv_comp_move_datetime desc",
                  true);
  quhv_comp_move_hist->AfterScroll = [this](platform::TDataSet* d) { quhv_comp_move_histAfterScroll(d); };
  // The number is the item's, not a movement's, so one run removes the item's whole history.
  quhv_comp_move_delete = DesignQuery(this, u"quhv_comp_move_delete",
                                      u"delete from hv_comp_move\nwhere hv_comp_move_hist_id = :ActualRecord");
  // Two texts of the same export; the second carries the additional size and values.
  quhv_comp_hist_export = DesignQuery(this, u"quhv_comp_hist_export", ExportSql(false));
  quhv_comp_hist_export_postonly = DesignQuery(this, u"quhv_comp_hist_export_postonly", ExportSql(true));
  // Fixed to the post collection, so it takes no parameter for the mode.
  quhv_comp_hist_report = DesignQuery(this, u"quhv_comp_hist_report",
                                      u"SELECT TOP 1000000000 *\nfrom hv_comp_hist\nwhere hv_comp_hist_compwinepost = "
                                      u"'post'\norder by hv_comp_hist_desc",
                                      true);
  // Adds up the quantities, not the rows: two items with 3 and 5 pieces give 8. In SQL the sum
  // over no rows is null, not 0.
  quhv_comp_count_numb = DesignQuery(this, u"quhv_comp_count_numb",
                                     u"select sum(hv_comp_hist_number) as mytotal from hv_comp_hist\n"
                                     u"where hv_comp_hist_compwinepost = :compwinepost");
  // Has no condition, so it empties the import table.
  quhv_comp_import_delete = DesignQuery(this, u"quhv_comp_import_delete", u"delete from hv_comp_import");
  // Counts the rows ticked for import; tbhv_comp_importAfterPost runs it again after each post
  // outside a filling.
  quhv_comp_import_realcount =
      DesignQuery(this, u"quhv_comp_import_realcount",
                  u"select count(*) as realcount from hv_comp_import\nwhere hv_comp_import_yesno = true");
  // Ticks all rows in one statement. It bypasses the table component, so no AfterPost fires and
  // the count is not refreshed by it.
  quhv_comp_import_update =
      DesignQuery(this, u"quhv_comp_import_update", u"update hv_comp_import set hv_comp_import_yesno = true");
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);
  // Done last, so that code finding the pointer set sees a finished module.
  dm9800 = this;
}

Tdm9800::~Tdm9800() {
  // Tested first, so that destroying one module does not clear the pointer to another that has
  // taken its place.
  if (dm9800 == this) dm9800 = nullptr;
}

// Runs whenever the list's cursor moves, whether by the grid, the main window's arrows or the view
// form's Navigate.
void Tdm9800::quhv_comp_data_recsAfterScroll(platform::TDataSet* dataSet) {
  TMainWindowServices* w = MainWindowServices();
  // Nothing is updated while the main window is hidden.
  if (!w || !dataSet || !w->Visible()) return;
  TComponent* grid = w->FindComponent(u"gr_comp_data");
  TComponent* pictures = w->FindComponent(u"dg_comp_image");
  const bool rows = NavigateList(*w, *dataSet, *w, grid, u"_comp", u"pn_nav_comp");
  // Layout and filter can be chosen just while the list has rows.
  for (const char16_t* combo : {u"cx_comp_data_layout", u"cx_comp_data_filter"})
    ops::SetEnabled(w->FindComponent(combo), rows);
  // Repainting waits while a page changes, the grid loads or controls are disabled, since such
  // work can scroll many times. The arrows and the border above are brought up to date regardless.
  if (!w->vgb_page_changing && !w->vgb_grid_loading && !dataSet->ControlsDisabled()) {
    ops::Repaint(pictures);
    ops::Repaint(grid);
  }
  // Adds the vertical bar where it is not showing: a grid with a horizontal bar gets both, any
  // other setting becomes vertical alone.
  if (auto* g = dynamic_cast<vcl::TCustomGrid*>(grid); g && !g->VerticalBarShown())
    g->SetScrollBars(g->ScrollBars() == vcl::ssHorizontal ? vcl::ssBoth : vcl::ssVertical);
  // The picture view has its bar just while there are rows to scroll.
  if (auto* p = dynamic_cast<vcl::TDBCtrlGrid*>(pictures)) p->SetScrollBars(rows ? vcl::ssVertical : vcl::ssNone);
}

void Tdm9800::quhv_comp_move_histAfterScroll(platform::TDataSet* dataSet) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TForm* history = FormAlive(u"fm1895");
  // OpenCompHistory opens the query before showing the form, so a scroll caused by that opening
  // ends here.
  if (!w || !dataSet || !history || !history->Visible()) return;
  TComponent* grid = history->FindComponent(u"gr_move_hist");
  // The grid draws its selected row itself, so both the row left and the row reached need painting
  // again.
  ops::Repaint(grid);
  NavigateList(*w, *dataSet, *history, grid, u"", u"pn_nav");
}

void Tdm9800::tbhv_comp_importAfterPost(platform::TDataSet*) {
  TMainWindowServices* w = MainWindowServices();
  // While the import table is being filled, rows are posted in bulk and a recount after each would
  // be wasted.
  if (!w || w->vgb_comp_import_filling) return;
  // Closing and opening runs the count again; an open query would keep its old figure.
  quhv_comp_import_realcount->Close();
  quhv_comp_import_realcount->Open();
  // Stored before the form is looked for, so the count is right even when no import form is alive.
  w->vgi_import_selected =
      quhv_comp_import_realcount->IsEmpty() ? 0 : quhv_comp_import_realcount->FieldByName(u"realcount")->AsInteger();
  vcl::TForm* import = FormAlive(u"fm1815");
  if (!import) return;
  TComponent* score = import->FindComponent(u"pn_score");
  ops::SetCaption(score, platform::IntToStr(w->vgi_import_selected));
  ops::SetVisible(score, true);
  ops::Repaint(score);
  // Saving needs at least one ticked row: 3 ticked rows show "3" and enable the button, none shows
  // "0" and disables it.
  ops::SetEnabled(import->FindComponent(u"bt_save"), w->vgi_import_selected > 0);
  ops::Repaint(import->FindComponent(u"gr_comp_import"));
  // Called after the count and the button are up to date, and not reached when the form is
  // missing.
  if (OnImportRowSelect) OnImportRowSelect(this);
}

// Brings the import form's arrows and border into line with the row reached; a hidden form is
// skipped.
void Tdm9800::tbhv_comp_importAfterScroll(platform::TDataSet* dataSet) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TForm* import = FormAlive(u"fm1815");
  if (!w || !dataSet || !import || !import->Visible()) return;
  TComponent* grid = import->FindComponent(u"gr_comp_import");
  ops::Repaint(grid);
  NavigateList(*w, *dataSet, *import, grid, u"_comp_import", u"pn_nav_comp_import");
}

// A cancelled edit stores nothing, so the count stands and a repaint is enough. Unlike after a
// post, the callback runs here even without an import form, so it must not count on one.
void Tdm9800::tbhv_comp_importAfterCancel(platform::TDataSet*) {
  vcl::TForm* import = FormAlive(u"fm1815");
  if (import) ops::Repaint(import->FindComponent(u"gr_comp_import"));
  if (OnImportRowSelect) OnImportRowSelect(this);
}

}  // namespace dovra
