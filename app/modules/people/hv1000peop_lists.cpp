/*
 * Fills and paints the two list pages of the people panel, the contacts and the anniversaries.
 * Opening the panel sets its texts and selects the contacts page, then goes through pc_peopChange,
 * which the layout boxes use as well. That method switches commands off, starts the active page's
 * query run and then places the focus. A query run looks up the layout chosen in the box, runs its
 * statement, puts the earlier filter back, shapes the grid columns and ends in a count. The count
 * sets the totals and switches on the commands that the number of rows permits, so the order has
 * to stay disable, run, count, focus. Painting and mouse handlers share the stored pointer
 * position, and painting the selected row also decides whether map and weather are on offer.
 */
#include <utility>

#include "app/modules/books/BookDialog.h"
#include "app/modules/people/PeopleFormLinks.h"
#include "app/modules/people/hv1000peop.h"
#include "app/overview/Filters.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// Positions 0 to 3 of the contacts layout box get their columns bound from PeopleGridColumns. A
// higher position keeps whatever fields the grid columns already have.
constexpr int32_t kLayouts = 4;
// Has to match the length of the lists in PeopleGridColumns, because the binding loop indexes
// those lists up to this count.
constexpr int32_t kColumns = 7;

// Both layout tables, for contacts and for anniversaries, are read through these same column
// names.
const TLayoutColumns kLayoutColumns{.Number = u"hv_peop_query_numb",
                                    .Type = u"hv_peop_query_type",
                                    .Query = u"hv_peop_query_query",
                                    .NonVisible = u"hv_peop_query_non_visio"};

// Text and Highlighted share one colour, so these settings tell rows apart by their background
// alone.
const TListColours kColours{.Odd = kTheme.vgc_grid1,
                            .Even = kTheme.vgc_grid2,
                            .Hover = kTheme.vgc_hover,
                            .Selected = kTheme.vgc_grid3,
                            .Text = kTheme.vgc_text,
                            .Highlighted = kTheme.vgc_text};

// Puts " - " between parts, but only once some text has been collected. An empty first part
// therefore leaves no leading dash: "" and "B" give "B". An empty part further on still gets its
// separator, so "A", "" and "C" give "A -  - C".
std::u16string Joined(std::initializer_list<std::u16string> parts) {
  std::u16string s;
  for (const std::u16string& p : parts) s += (s.empty() ? u"" : u" - ") + p;
  return s;
}

// The text of a key of the window's texts, or the fallback while the
// catalogue lacks it.
std::u16string TextOr(TMainWindowServices& w, std::u16string_view key, int32_t form, int32_t tag,
                      const char16_t* fallback) {
  const std::u16string t = w.TextByKey(key, form, tag);
  return t.empty() ? std::u16string(fallback) : t;
}

}  // namespace

// Field names in grid order for a layout position. Layout 2 moves Category up behind ID and layout
// 3 does so with Owner, while 0, 1 and anything unlisted take the default order. ID has to stay
// first, since the drawing code treats column 0 as the row number cell, and Reference is last in
// each list.
std::vector<const char16_t*> PeopleGridColumns(int32_t layout) {
  switch (layout) {
    case 2:
      return {u"ID", u"Category", u"Peopname", u"PeopAdress1", u"PeopCity", u"Owner", u"Reference"};
    case 3:
      return {u"ID", u"Owner", u"Peopname", u"PeopAdress1", u"PeopCity", u"Category", u"Reference"};
    default:
      return {u"ID", u"Peopname", u"PeopAdress1", u"PeopCity", u"Category", u"Owner", u"Reference"};
  }
}

// ---- Small helpers ----

platform::TComponent* TPeoplePanel::Named(std::u16string_view name) {
  return FWindow.FindComponent(name);
}

// Prefers what the component shows at the moment. When that comes back empty, the text is fetched
// by the same name from the texts of form 1000, so callers can pass names of items that have no
// caption of their own.
std::u16string TPeoplePanel::Caption(std::u16string_view name) {
  const std::u16string shown = ops::Caption(Named(name));
  return shown.empty() ? DialogBorrowedText(FWindow, name, 1000, 0) : shown;
}

void TPeoplePanel::SetCaption(std::u16string_view name, const std::u16string& text) {
  ops::SetCaption(Named(name), text);
}

void TPeoplePanel::SetEnabled(std::u16string_view name, bool on) {
  ops::SetEnabled(Named(name), on);
}

// The target comes first and the source second. Caption and hint fall back to the stored texts
// independently of each other, tag 0 for the caption and tag 1 for the hint, so a source that has
// only a caption still yields a hint by key. With caption false the target keeps its caption and
// takes just the hint.
void TPeoplePanel::CopyCaptionHint(std::u16string_view to, std::u16string_view from, bool caption) {
  // A menu item the window does not make gives its texts by key.
  platform::TComponent* source = Named(from);
  std::u16string text = source ? ops::Caption(source) : std::u16string();
  std::u16string hint = source ? ops::Hint(source) : std::u16string();
  if (text.empty()) text = DialogBorrowedText(FWindow, from, 1000, 0);
  if (hint.empty()) hint = DialogBorrowedText(FWindow, from, 1000, 1);
  if (caption) SetCaption(to, text);
  ops::SetHint(Named(to), hint);
}

int32_t TPeoplePanel::Position() const {
  // A box with nothing selected reports -1. Raising that to 0 lets the result serve directly as a
  // layout position.
  return std::max(0, cx_peop_data_layout->ItemIndex());
}

void TPeoplePanel::FocusList() {
  // The find box is asked after the list, so that it ends up with the focus while its panel is
  // open. The anniversaries page returns early to keep the contacts controls out of it.
  if (pc_peop->ActivePageIndex() == 1) {
    ops::FocusIfShowing(gr_peop_anni);
    if (pn_peop_anni_find->Visible()) ops::FocusIfShowing(ed_peop_anni_find);
    return;
  }
  if (gr_peop_data->Visible()) ops::FocusIfShowing(gr_peop_data);
  if (dg_peop_image->Visible()) ops::FocusIfShowing(dg_peop_image);
  if (pn_peop_data_find->Visible()) ops::FocusIfShowing(ed_peop_data_find);
}

// ---- Opening the panel ----

void TPeoplePanel::lb_view_peopClick(TObject*) {
  // Prepares every text and tile first and loads the list last, through pc_peopChange. The steps
  // in between depend on one another: the labels are filled from the menu items, the tiles from
  // the labels, and a few tiles are then adjusted.
  ops::Repaint(Named(u"bts_peop"));
  // The menu click is sent only while the side control has exactly this colour and a menu handler
  // is assigned.
  if (auto* side = ops::Control(Named(u"asp_10009b")); side && side->Color() == 0xEDE5E0 && FWindow.Manage_Menu_1000)
    FWindow.Manage_Menu_1000(10009, u"click");
  for (const char16_t* name :
       {u"asp_peop_data_left", u"asp_peop_anni_left", u"pn_peop_data_space_5", u"pn_peop_anni_space_5"})
    if (auto* c = ops::Control(Named(name))) c->SetWidth(0);
  lb_peop_data_maincaption->SetCaption(Caption(u"asp_10009b"));
  lb_peop_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
  // The copy tile borrows its texts from another module's tile. If the window has no such
  // component, both texts are looked up by key under the same name.
  if (Named(u"bts_comp_copy")) {
    CopyCaptionHint(u"bts_peop_copy", u"bts_comp_copy");
  } else {
    SetCaption(u"bts_peop_copy", FWindow.TextByKey(u"bts_comp_copy", 1000, 0));
    ops::SetHint(Named(u"bts_peop_copy"), FWindow.TextByKey(u"bts_comp_copy", 1000, 1));
  }
  // Both contact views stay hidden until the query run has decided which of them may show, so no
  // old rows appear behind the loading text.
  gr_peop_data->SetVisible(false);
  dg_peop_image->SetVisible(false);
  if (FWindow.proc_show_date_in_top) FWindow.proc_show_date_in_top(&FWindow);
  FWindow.proc_block_menu();
  for (const char16_t* name :
       {u"tb_recnew", u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search", u"tb_lend"})
    SetEnabled(name, false);
  // Each pair names the target first and the source second. This table has to be worked through
  // before the tiles table further down, which reads several of the labels written here.
  const std::pair<const char16_t*, const char16_t*> labels[] = {{u"lb_peop_data_recview", u"mm_peop_deta_view"},
                                                                {u"lb_peop_data_recnew", u"mm_peop_deta_new"},
                                                                {u"lb_peop_data_recimport", u"mm_peop_deta_import"},
                                                                {u"lb_peop_data_recmod", u"mm_peop_deta_mod"},
                                                                {u"lb_peop_data_recdel", u"mm_peop_deta_del"},
                                                                {u"lb_peop_data_export", u"mm_peop_deta_export"},
                                                                {u"lb_peop_data_report", u"mm_peop_deta_report"},
                                                                {u"lb_peop_data_mail", u"mm_peop_deta_mail"},
                                                                {u"lb_peop_data_webs", u"mm_peop_deta_webs"},
                                                                {u"mm_peop_deta_anni", u"mm_peop_anni"},
                                                                {u"lb_peop_data_anni", u"mm_peop_anni"},
                                                                {u"mm_peop_anni_view", u"mm_peop_deta_view"},
                                                                {u"mm_peop_anni_deta", u"mm_peop_deta"},
                                                                {u"lb_peop_anni_deta", u"mm_peop_deta"},
                                                                {u"lb_peop_anni_view", u"mm_peop_deta_view"}};
  for (const auto& [to, from] : labels) CopyCaptionHint(to, from);
  // A navigator matches its hints to its buttons by position, hence the fixed order first, prev,
  // next, last. Clearing beforehand keeps a second opening of the panel from appending four more
  // behind the old ones.
  if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(Named(u"nv_peop_deta"))) {
    nav->Hints().Clear();
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"})
      nav->Hints().Add(ops::Hint(Named(u"mm_peop_deta_" + std::u16string(e))));
  }
  if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(Named(u"nv_peop_anni"))) {
    nav->Hints().Clear();
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"})
      nav->Hints().Add(ops::Hint(Named(u"mm_peop_anni_" + std::u16string(e))));
  }
  ts_peop_data->SetCaption(Caption(u"mm_peop_deta"));
  ts_peop_anni->SetCaption(Caption(u"mm_peop_anni"));
  // The component names are put together from the page name: "peop_data" leads to
  // bt_peop_data_find_empty and bt_peop_data_find_close.
  for (const char16_t* bar : {u"peop_data", u"peop_anni"}) {
    ops::SetHint(Named(u"bt_" + std::u16string(bar) + u"_find_empty"), ops::Hint(Named(u"bt_over_find_empty")));
    ops::SetHint(Named(u"bt_" + std::u16string(bar) + u"_find_close"), Caption(u"lb_dovra_close_hint"));
  }
  pn_peop->SetColor(FWindow.vgc_frame);
  // Opening starts on the contacts page. pc_peopChange reads this index at the end of the method
  // to choose what to load.
  pc_peop->SetActivePageIndex(0);
  FWindow.ShowFrames(u"pn_peop");
  lb_peop_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
  lb_peop_anni_subcaption->SetCaption(Caption(u"lb_loaddata"));
  gr_peop_anni->SetVisible(false);
  const std::pair<const char16_t*, const char16_t*> tiles[] = {
      {u"bts_peop_view", u"lb_peop_data_recview"},     {u"bts_peop_new", u"lb_peop_data_recnew"},
      {u"bts_peop_mod", u"lb_peop_data_recmod"},       {u"bts_peop_del", u"lb_peop_data_recdel"},
      {u"bts_peop_import", u"lb_peop_data_recimport"}, {u"bts_peop_anni", u"lb_peop_data_anni"},
      {u"bts_peop_mail", u"lb_peop_data_mail"},        {u"bts_peop_anni_view", u"lb_peop_anni_view"},
      {u"bts_peop_anni_deta", u"lb_peop_anni_deta"}};
  // Needs the labels to be filled already, since bts_peop_view, for example, takes its texts from
  // lb_peop_data_recview.
  for (const auto& [tile, label] : tiles) CopyCaptionHint(tile, label);
  SetCaption(u"bts_peop_search", Caption(u"mm_search"));
  SetCaption(u"bts_peop_anni_search", Caption(u"mm_search"));
  SetCaption(u"bts_peop_report", Caption(u"tb_report"));
  SetCaption(u"bts_peop_anni_report", Caption(u"tb_report"));
  SetCaption(u"bts_peop_export", Caption(u"tb_export"));
  SetCaption(u"bts_peop_web", Caption(u"lb_view_weba"));
  SetCaption(u"bts_peop_googlemap", FWindow.TextByKey(u"bt_googlemap", 1210, 0));
  SetCaption(u"bts_peop_meteo", Caption(u"bts_over_meteo"));
  SetCaption(u"bt_peop_image", FWindow.TextByKey(u"bt_peop_image", 1000, 0));
  // Has to follow the tiles loop, which has just given this tile the hint of its label; the
  // toolbar's hint replaces that one.
  ops::SetHint(Named(u"bts_peop_mod"), ops::Hint(Named(u"tb_recmod")));
  // Reads back the caption that the tiles loop gave to the import tile, so it cannot move above
  // that loop.
  SetCaption(u"bts_peop_import_outlook", Caption(u"bts_peop_import") + u" Outlook");
  for (const char16_t* name : {u"bts_peop_search", u"bts_peop_anni_search"})
    if (auto* search = dynamic_cast<platform::pack::TMetroTile*>(Named(name)))
      ShowStorePicture(search->Picture(), u"im_metro_find");
  // Called directly to load the page selected above. This is where the contacts query is run and
  // the focus is set.
  pc_peopChange(nullptr);
  SetCaption(u"pn_bott_view", Caption(u"lb_view_peop"));
  FWindow.FormResize(&FWindow);
}

// ---- The page change ----

void TPeoplePanel::pc_peopChange(TObject*) {
  // Common path for opening the panel, switching pages and changing a layout. All commands that
  // depend on rows go off first, so none can be used against a list that is being replaced. The
  // counting methods and SelectedRowTiles turn them on again as the new rows allow.
  SetCaption(u"lb_anni_repclick", u"");
  for (const char16_t* name :
       {u"lb_peop_data_recmod", u"lb_peop_data_recdel", u"lb_peop_data_recview", u"lb_peop_data_export",
        u"lb_peop_data_report", u"lb_peop_data_mail",   u"lb_peop_data_webs",    u"lb_peop_data_anni",
        u"mm_peop_deta_mod",    u"mm_peop_deta_view",   u"mm_peop_deta_del",     u"mm_peop_deta_export",
        u"mm_peop_deta_report", u"mm_peop_deta_mail",   u"mm_peop_googlemap",    u"mm_peop_googlemap_all",
        u"mm_peop_deta_webs",   u"mm_peop_deta_anni",   u"mm_peop_anni_view",    u"mm_peop_anni_deta",
        u"lb_peop_anni_view",   u"lb_peop_anni_deta"})
    SetEnabled(name, false);
  FWindow.Update_Data_Image(u"peop", false);
  const std::u16string side = Caption(u"asp_10009b");
  const std::u16string anniversaries = Caption(u"mm_peop_anni");
  // Each page clears the score panel of the other one, so the total of the page being left does
  // not linger.
  if (pc_peop->ActivePageIndex() == 0) {
    SetCaption(u"pn_anni_score", u"");
    {
      // The flag is up while the filter box is being filled. The scope exit restores the previous
      // value instead of plain false, so a fill that happens inside another run does not end that
      // run's flag too early.
      const bool running = std::exchange(FQueryRunning, true);
      const platform::TScopeExit done([this, running] { FQueryRunning = running; });
      overview::load_filters_in_screen(FWindow, *cx_peop_data_filter, u"peop", Position(), true);
    }
    // The heading joins three parts: the panel's name, the tab's caption and the name of the
    // chosen layout, with " - " between them.
    pn_peop_head->SetCaption(Joined({Caption(u"lb_view_peop"), ts_peop_data->Caption(), cx_peop_data_layout->Text()}));
    lb_peop_data_maincaption->SetCaption(side);
    lb_peop_anni_maincaption->SetCaption(Joined({side, anniversaries}));
    lb_peop_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
    lb_peop_anni_subcaption->SetCaption(Caption(u"lb_loaddata"));
    SetCaption(u"lb_imt_apps_page_title", lb_peop_data_maincaption->Caption());
    if (FWindow.im_tile_showtile_apps) ShowStorePicture(FWindow.im_tile_showtile_apps->Picture(), u"im_plan_peop_64");
    FWindow.RunSlot(u"show_pn_peop_data");
    if (pn_peop_data_find->Visible()) lb_peop_data_searchClick(nullptr);
    // Adding a contact needs no existing row, so this button is on before the query has run, while
    // the others wait for the count.
    SetEnabled(u"tb_recnew", true);
    for (const char16_t* name : {u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search"})
      SetEnabled(name, false);
    if (!FWindow.Visible()) FWindow.Show();
    gr_peop_data->SetVisible(false);
    proc_peop_data_exec_query(nullptr);
    // Has to come after the query run. The list was hidden just above and the run decides whether
    // it shows again, and FocusList passes over a contact view that is hidden.
    FocusList();
  } else {
    SetCaption(u"pn_peop_score", u"");
    pn_peop_head->SetCaption(Joined({Caption(u"lb_view_peop"), ts_peop_anni->Caption(), cx_peop_anni_layout->Text()}));
    lb_peop_anni_maincaption->SetCaption(Joined({side, anniversaries}));
    lb_peop_anni_subcaption->SetCaption(Caption(u"lb_loaddata"));
    SetCaption(u"lb_imt_apps_page_title", lb_peop_anni_maincaption->Caption());
    FWindow.RunSlot(u"show_pn_peop_anni");
    if (pn_peop_anni_find->Visible()) lb_peop_anni_searchClick(nullptr);
    // On this page the new button goes off together with the rest; the anniversaries count does
    // not switch it on again.
    for (const char16_t* name :
         {u"tb_recnew", u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search"})
      SetEnabled(name, false);
    if (!FWindow.Visible()) FWindow.Show();
    gr_peop_anni->SetVisible(false);
    proc_peop_anni_exec_query(nullptr);
    FocusList();
  }
}

// ---- The layout lists ----

void TPeoplePanel::proc_peop_Open_Queries(TObject*) {
  // Refills both layout boxes from their tables. The item index of a box is later passed to
  // FindLayout as the layout position, so the items have to be added in the order of the layout
  // numbers.
  TBusyState busy(FWindow);
  dve::TDVETable& layouts = *FData.tbhv_peop_data_query;
  // Closed first so that the table reopens under the index by number, which a table left open by
  // an earlier call may not have been using.
  layouts.Close();
  layouts.SetIndexName(u"@hv_peop_query_numb");
  layouts.Open();
  cx_peop_data_layout->Items().Clear();
  for (const int32_t number : LayoutNumbers(layouts, kLayoutColumns, 100 + kLayouts, u"1"))
    cx_peop_data_layout->Items().Add(FWindow.TextByKey(u"cx_peop_data_layout", 1000, number));
  // The layout remembered by cx_peop_data_layoutChange. The first layout is used when the master
  // table is closed or empty, when it lacks the field or when the field is null.
  int32_t last = 0;
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty())
    if (platform::TField* f = dm9000->tbhv_syst_master->FindField(u"hv_syst_master_last_order_peop"))
      last = f->IsNull() ? 0 : f->AsInteger();
  cx_peop_data_layout->SetItemIndex(last);
  dve::TDVETable& anni = *FData.tbhv_peop_anni_query;
  if (!anni.Active()) anni.Open();
  cx_peop_anni_layout->Items().Clear();
  for (const int32_t number : LayoutNumbers(anni, kLayoutColumns, 1000, u"0"))
    cx_peop_anni_layout->Items().Add(FWindow.TextByKey(u"cx_peop_anni_layout", 1000, number));
  // The anniversaries layout is not remembered in the master record, so its box starts at the
  // first entry after each refill.
  cx_peop_anni_layout->SetItemIndex(0);
  FStatement.Forget();
  FAnniStatement.Forget();
}

void TPeoplePanel::cx_peop_data_layoutChange(TObject*) {
  // While the window is changing pages, a change of the box must neither overwrite the remembered
  // layout nor start a query.
  if (FWindow.vgb_page_changing) return;
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty()) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    if (platform::TField* f = master.FindField(u"hv_syst_master_last_order_peop")) {
      // The record has to be in edit mode before the field is set, and Post writes it. The number
      // stored is the position in the box, which proc_peop_Open_Queries gives back to the box as
      // its item index.
      master.Edit();
      f->SetAsInteger(Position());
      master.Post();
    }
  }
  pc_peopChange(nullptr);
}

void TPeoplePanel::cx_peop_anni_layoutChange(TObject*) {
  if (FWindow.vgb_page_changing) return;
  pc_peopChange(nullptr);
}

// ---- The list runs ----

void TPeoplePanel::proc_peop_data_exec_query(TObject*) {
  // Runs the chosen contacts layout and shows the result. The busy state is an object of this
  // scope, so it ends on the early return as well as at the bottom.
  TBusyState busy(FWindow);
  const int32_t position = Position();
  // Recorded on every way out, also when no layout is found. The position is captured up front, so
  // a change of the box during the run cannot alter what is recorded.
  const platform::TScopeExit last([this, position] { vgi_peop_last_layout = position; });
  lb_peop_data_subcaption->SetCaption(Caption(u"lb_loaddata"));
  // Paints at once, because the query that follows holds up the message loop and the loading text
  // would otherwise not be seen.
  pn_peop->Repaint();
  dve::TDVETable& layouts = *FData.tbhv_peop_data_query;
  if (!layouts.Active()) layouts.Open();
  const std::optional<TLayout> layout = FindLayout(layouts, kLayoutColumns, 100, position, u"1");
  // Without a layout there is nothing to run, and the count at the end is skipped too. When
  // pc_peopChange made the call, the contacts grid stays hidden and the row commands stay off.
  if (!layout) {
    FStatement.Skip(position);
    return;
  }
  gr_peop_data->SetVisible(false);
  dg_peop_image->SetVisible(false);
  pn_peop_deta_loaddata->Repaint();
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  // Taken before the run and applied again after it, so that changing the layout or reloading
  // keeps the filter in force.
  const std::u16string filter = list.Filter();
  FPhotos.clear();
  // Contacts drop the layout's empty lines.
  std::u16string text;
  size_t from = 0;
  const std::u16string& q = layout->Query;
  // Splits the statement at line feeds, drops a trailing carriage return from each line and skips
  // blank lines. "A\r\n\r\nB" has six characters: the first pass takes "A", the second finds only
  // "\r" and adds nothing, the third finds no further line feed and takes "B" up to position 6.
  // Then from becomes 7 and the loop ends with "A\nB". The test with <= permits one last empty
  // line when the text ends in a line feed.
  while (from <= q.size()) {
    size_t end = q.find(u'\n', from);
    if (end == std::u16string::npos) end = q.size();
    std::u16string line = q.substr(from, end - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    // Trim serves only for the test. The line is added untrimmed, so its indentation survives.
    if (!platform::Trim(line).empty()) text += (text.empty() ? u"" : u"\n") + line;
    from = end + 1;
  }
  FStatement.Run(list, position, text);
  ApplyListFilter(list, filter);
  // Every run shows all seven columns, then hides the layout's.
  if (position < kLayouts) {
    const auto fields = PeopleGridColumns(position);
    // The second bound guards against a grid that has fewer columns than the field list.
    for (int32_t c = 0; c < kColumns && c < gr_peop_data->Columns().Count(); ++c)
      gr_peop_data->Columns()[c]->SetFieldName(fields[static_cast<size_t>(c)]);
  }
  // Serves as a cut-off point: columns before it show and the rest are hidden. A value of 5 shows
  // columns 0 to 4 and hides 5 and 6, while 7 shows them all. Every column is set on each run, so
  // one hidden by the previous layout comes back.
  const int32_t hidden = FirstHiddenColumn(layout->NonVisible, kColumns);
  for (int32_t c = 0; c < kColumns && c < gr_peop_data->Columns().Count(); ++c)
    gr_peop_data->Columns()[c]->SetVisible(c < hidden);
  // The views, the filter box and the column widths are handled only while the panel is on screen.
  // The count below runs in either case.
  if (pn_peop->Visible()) {
    gr_peop_data->Columns()[0]->Title().Font().SetColor(0xFFFFFF);
    const bool rows = list.Active() && !list.IsEmpty();
    // "D" selects the grid and "I" the picture view. The grid also waits until the query's
    // controls are enabled, since it could not follow the records before that.
    if (FWindow.vgs_view_peop == u"D") gr_peop_data->SetVisible(rows && !list.ControlsDisabled());
    if (FWindow.vgs_view_peop == u"I") dg_peop_image->SetVisible(rows);
    FWindow.proc_grid_language(u"gr_peop_data", position);
    {
      const bool running = std::exchange(FQueryRunning, true);
      const platform::TScopeExit done([this, running] { FQueryRunning = running; });
      // The last argument is false here and true in pc_peopChange, where the box is filled ahead
      // of the query.
      overview::load_filters_in_screen(FWindow, *cx_peop_data_filter, u"peop", position, false);
    }
    // A refill that keeps its choice keeps its condition too: the next
    // find text must not drop it.
    if (cx_peop_data_filter->ItemIndex() > 0)
      FWindow.vgs_list_filter =
          PeopleFilterCondition(position, cx_peop_data_filter->ItemIndex(), cx_peop_data_filter->Text());
    if (FWindow.vgs_view_peop == u"I") PreparePhotos();
    FWindow.ChangeColumnWidths(gr_peop_data, false);
  }
  FWindow.update_menu_totals(u"peop");
  // Comes after the filter has been applied again, so the total covers the filtered rows. "Y" lets
  // the count retry through the find panel and refresh the menu.
  peop_data_count_recs(u"Y");
  if (FWindow.background_export_details) FWindow.background_export_details(u"peop", u"", u"yes");
}

void TPeoplePanel::proc_peop_anni_exec_query(TObject*) {
  // Follows the same steps as the contacts run, with its own box, table and statement. The
  // layout's text is run as it stands, without dropping blank lines, and there is no filter box to
  // refill.
  TBusyState busy(FWindow);
  const int32_t position = std::max(0, cx_peop_anni_layout->ItemIndex());
  const platform::TScopeExit last([this, position] { vgi_anni_last_layout = position; });
  lb_peop_anni_subcaption->SetCaption(Caption(u"lb_loaddata"));
  dve::TDVETable& layouts = *FData.tbhv_peop_anni_query;
  if (!layouts.Active()) layouts.Open();
  const std::optional<TLayout> layout = FindLayout(layouts, kLayoutColumns, 100, position, u"0");
  if (!layout) {
    FAnniStatement.Skip(position);
    return;
  }
  gr_peop_anni->SetVisible(false);
  pn_peop_anni_loaddata->Repaint();
  dve::TDVEQuery& list = *FData.quhv_peop_anni_recs;
  const std::u16string filter = list.Filter();
  FAnniStatement.Run(list, position, layout->Query);
  ApplyListFilter(list, filter);
  // Only the first layout binds fields here; other positions keep the bindings that the grid has.
  // The check on the column count lets a grid with fewer columns take just the first names of the
  // list.
  if (position == 0) {
    int32_t c = 0;
    for (const char16_t* field : {u"ID", u"Anniversary", u"Name", u"Owner", u"MyDone"})
      if (c < gr_peop_anni->Columns().Count()) gr_peop_anni->Columns()[c++]->SetFieldName(field);
  }
  gr_peop_anni->Columns()[0]->Title().Font().SetColor(0xFFFFFF);
  // In the first layout this is the MyDone column. Its field stays bound to the grid but is not
  // shown.
  if (gr_peop_anni->Columns().Count() > 4) gr_peop_anni->Columns()[4]->SetVisible(false);
  if (pn_peop->Visible()) {
    gr_peop_anni->SetVisible(list.Active() && !list.IsEmpty() && !list.ControlsDisabled());
    FWindow.proc_grid_language(u"gr_peop_anni", position);
    FWindow.ChangeColumnWidths(gr_peop_anni, false);
  }
  peop_anni_count_recs(u"Y");
}

// ---- Counting ----

std::u16string TPeoplePanel::CountLine(int64_t n, const std::u16string& singular, const std::u16string& plural) const {
  return ListCountText(n, FWindow.FormatSettings.ThousandSeparator, singular, plural);
}

// Counts the contacts and brings totals, commands and the empty-list notice into line with the
// number. Only "Y" permits the retry through the find panel and the menu refresh; any other value
// just updates the display.
void TPeoplePanel::peop_data_count_recs(const std::u16string& vps_type) {
  const std::u16string word = FilteredWord(TextOr(FWindow, u"lb_filteredyesno", 8100, 0, u"(filtered)"));
  const std::u16string plural = platform::LowerCaseWide(TextOr(FWindow, u"mm_peop", 1000, 0, u"People"));
  const std::u16string singular = platform::LowerCaseWide(TextOr(FWindow, u"gr_bank_maint", 1000, 1014, u"person"));
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  // A query that is not open counts as zero rows, so its record count is not read in that state.
  auto count = [&list] { return list.Active() ? static_cast<int64_t>(list.RecordCount()) : 0; };
  int64_t n = count();
  // An empty result while the find panel is open triggers the search command once, and the rows
  // are counted again because that command may have changed the list.
  if (n == 0 && vps_type == u"Y" && pn_peop_data_find->Visible()) {
    lb_peop_data_searchClick(nullptr);
    n = count();
  }
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  const std::u16string line = CountLine(n, singular, plural);
  SetCaption(u"bts_peop_googlemap_all", Caption(u"bts_peop_googlemap") + u" (" + CountCaption(n, separator) + u")");
  // The total label is shared by both pages. Each count checks that its own page is the active
  // one, so a count for the page in the background cannot overwrite the number on display.
  if (pn_peop->Visible() && pc_peop->ActivePageIndex() == 0 && FWindow.lb_apps_recs_total) {
    FWindow.lb_apps_recs_total->SetCaption(CountCaption(n, separator));
    FWindow.lb_apps_recs_total->SetVisible(n >= 1);
  }
  pn_peop_score->SetCaption(line);
  // Entry 0 of the filter box stands for no filter. Text made only of blanks in the find box does
  // not count as a filter either.
  const bool filtered = cx_peop_data_filter->ItemIndex() > 0 || !platform::Trim(ed_peop_data_find->Text()).empty();
  lb_peop_data_subcaption->SetCaption(MarkFiltered(line, word, filtered));
  const bool rows = n > 0;
  for (const char16_t* name :
       {u"lb_peop_data_recmod", u"lb_peop_data_recdel", u"lb_peop_data_recview", u"lb_peop_data_mail",
        u"lb_peop_data_webs",   u"lb_peop_data_anni",   u"mm_peop_deta_mod",     u"mm_peop_deta_view",
        u"mm_peop_deta_del",    u"mm_peop_deta_mail",   u"mm_peop_deta_webs",    u"mm_peop_deta_anni",
        u"tb_recmod",           u"tb_recdel",           u"tb_recview",           u"tb_search",
        u"mm_search_peop",      u"mm_peop_deta_search", u"lb_peop_data_search",  u"bts_peop_view",
        u"bts_peop_mod",        u"bts_peop_copy",       u"bts_peop_del",         u"bts_peop_search",
        u"bts_peop_anni",       u"bts_peop_mail",       u"bts_peop_web"})
    SetEnabled(name, rows);
  // A new contact can be entered into an empty list, so these two do not depend on the rows.
  SetEnabled(u"tb_recnew", true);
  SetEnabled(u"bts_peop_new", true);
  // Forms not built yet leave their commands off: import, reports, export,
  // maps and weather.
  const bool import = vcl::FindRegisteredForm(u"fm1215") != nullptr;
  SetEnabled(u"bts_peop_import", import);
  SetEnabled(u"bts_peop_import_outlook", import);
  // Needs rows and also an assigned report handler.
  const bool report = rows && static_cast<bool>(PeopleFormLinks().OpenPeopleReport);
  for (const char16_t* name : {u"bts_peop_report", u"tb_report", u"lb_peop_data_report", u"mm_peop_deta_report"})
    SetEnabled(name, report);
  const bool exports = rows && FWindow.HasSlot(u"proc_export_views");
  for (const char16_t* name : {u"bts_peop_export", u"tb_export", u"lb_peop_data_export", u"mm_peop_deta_export"})
    SetEnabled(name, exports);
  SetEnabled(u"bts_peop_googlemap_all", rows && vcl::FindRegisteredForm(u"fm1097"));
  SetEnabled(u"mm_peop_googlemap_all", rows && vcl::FindRegisteredForm(u"fm1097"));
  // Overrides the loop above, which has just switched this tile off. Otherwise a find text without
  // a match would leave the user unable to reach the search tile while its panel is open.
  if (!rows && pn_peop_data_find->Visible()) SetEnabled(u"bts_peop_search", true);
  // The letter buttons follow the state that the view tile has after the loop above, so this must
  // stay below it. If the tile does not exist, the letters are off.
  const bool letters = ops::Control(Named(u"bts_peop_view")) && ops::Control(Named(u"bts_peop_view"))->Enabled();
  for (char16_t c = u'A'; c <= u'Z'; ++c) SetEnabled(u"bt_peop_" + std::u16string(1, c), letters);
  if (!rows) {
    SetEnabled(u"bt_peop_image", false);
    // This click can change the view, which is why vgs_view_peop is read afresh below instead of
    // being kept in a variable from before.
    if (!pn_peop_data_find->Visible() && FWindow.vgs_view_peop == u"I") bt_peop_imageClick(nullptr);
  } else {
    SetEnabled(u"bt_peop_image", true);
  }
  // In the grid view, the grid and the empty-list notice take turns. The grid shows under the same
  // conditions as in the query run, so a count made on its own does not reveal it too early.
  if (FWindow.vgs_view_peop == u"D") {
    if (rows) {
      pn_peop_image_bottom->SetVisible(false);
      gr_peop_data->SetVisible(!list.ControlsDisabled() && pn_peop->Visible());
    } else {
      pn_peop_image_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
      gr_peop_data->SetVisible(false);
      pn_peop_image_bottom->SetVisible(true);
    }
  } else if (!rows) {
    pn_peop_image_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    pn_peop_image_bottom->SetVisible(true);
  }
  if (vps_type == u"Y" && FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"pn_peop");
}

void TPeoplePanel::peop_anni_count_recs(const std::u16string& vps_type) {
  // The counterpart for anniversaries. Only the find text marks this list as filtered, as no
  // filter box is taken into account here.
  const std::u16string word = FilteredWord(TextOr(FWindow, u"lb_filteredyesno", 8100, 0, u"(filtered)"));
  const std::u16string plural = platform::LowerCaseWide(TextOr(FWindow, u"mm_peop_anni", 1000, 0, u"Anniversaries"));
  const std::u16string singular = platform::LowerCaseWide(TextOr(FWindow, u"lb_scoreann1", 1000, 0, u"Anniversary"));
  dve::TDVEQuery& list = *FData.quhv_peop_anni_recs;
  auto count = [&list] { return list.Active() ? static_cast<int64_t>(list.RecordCount()) : 0; };
  int64_t n = count();
  if (n == 0 && vps_type == u"Y" && pn_peop_anni_find->Visible()) {
    lb_peop_anni_searchClick(nullptr);
    n = count();
  }
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  const std::u16string line = CountLine(n, singular, plural);
  if (pn_peop->Visible() && pc_peop->ActivePageIndex() == 1 && FWindow.lb_apps_recs_total) {
    FWindow.lb_apps_recs_total->SetCaption(CountCaption(n, separator));
    FWindow.lb_apps_recs_total->SetVisible(n >= 1);
  }
  pn_anni_score->SetCaption(line);
  lb_peop_anni_subcaption->SetCaption(MarkFiltered(line, word, !platform::Trim(ed_peop_anni_find->Text()).empty()));
  const bool rows = n > 0;
  for (const char16_t* name :
       {u"mm_peop_anni_view", u"lb_peop_anni_view", u"lb_peop_anni_search", u"mm_peop_anni_search",
        u"mm_search_peop_anni", u"tb_search", u"bts_peop_anni_view", u"bts_peop_anni_search"})
    SetEnabled(name, rows);
  // Off whatever the number of rows, unlike the report tile of the contacts page.
  SetEnabled(u"bts_peop_anni_report", false);
  // These lead to the contacts page and need no anniversary, so they stay on when the list is
  // empty.
  for (const char16_t* name : {u"mm_peop_anni_deta", u"lb_peop_anni_deta", u"bts_peop_anni_deta"})
    SetEnabled(name, true);
  // As on the contacts page, the search tile has to stay usable when the find text itself has
  // emptied the list.
  if (!rows && pn_peop_anni_find->Visible()) SetEnabled(u"bts_peop_anni_search", true);
  if (rows) {
    pn_peop_anni_bottom->SetVisible(false);
    gr_peop_anni->SetVisible(!list.ControlsDisabled() && pn_peop->Visible());
  } else {
    pn_peop_anni_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    gr_peop_anni->SetVisible(false);
    pn_peop_anni_bottom->SetVisible(true);
  }
  if (vps_type == u"Y" && FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"pn_peop");
}

// ---- Painting ----

void TPeoplePanel::SelectedRowTiles() {
  // Map and weather need the person's city and country.
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  // Starts from the ID of the list's current row, finds that person in tbhv_peop_hist and follows
  // the country number to its description. Any step that fails leaves this false and the commands
  // off. Both Locate calls move the record position of their tables, so code that relies on those
  // positions must not expect them to survive a repaint.
  bool located = false;
  platform::TField* id = list.FindField(u"ID");
  if (id && !id->IsNull()) {
    dve::TDVETable& hist = *FData.tbhv_peop_hist;
    if (!hist.Active()) hist.Open();
    if (hist.Locate(u"hv_peop_hist_id", platform::Variant(id->AsInteger()), {})) {
      const std::u16string city = platform::Trim(hist.FieldByName(u"hv_peop_hist_city")->AsString());
      std::u16string country;
      if (dm9000 && dm9000->tbhv_syst_coun) {
        dve::TDVETable& coun = *dm9000->tbhv_syst_coun;
        if (!coun.Active()) coun.Open();
        if (coun.Locate(u"hv_syst_coun_id", platform::Variant(hist.FieldByName(u"hv_peop_hist_coun_id")->AsInteger()),
                        {}))
          country = platform::Trim(coun.FieldByName(u"hv_syst_coun_desc")->AsString());
      }
      // A lone "-" counts as not filled in. The city "Lyon" with the country "-" is therefore not
      // located, whereas "Lyon" with "France" is.
      located = !city.empty() && city != u"-" && !country.empty() && country != u"-";
    }
  }
  // A known place is not enough: the form that would show it must be registered, and for the
  // weather vgb_meteo_ok must be set too.
  const bool map = located && vcl::FindRegisteredForm(u"fm1098");
  const bool weather = located && FWindow.vgb_meteo_ok && vcl::FindRegisteredForm(u"fm0003");
  SetEnabled(u"bts_peop_googlemap", map);
  SetEnabled(u"mm_peop_googlemap", map);
  SetEnabled(u"btc_menu_018", map);
  SetEnabled(u"bts_peop_meteo", weather);
  SetEnabled(u"btc_menu_020", weather);
  // The timer runs under the same condition as the weather commands, so it stops once a person
  // without a usable place is selected.
  if (auto* timer = dynamic_cast<vcl::TTimer*>(Named(u"tm_meteo"))) timer->SetEnabled(weather);
}

void TPeoplePanel::gr_peop_dataDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                              vcl::TColumn* column, vcl::TGridDrawState state) {
  // The grid calls this for each cell, with the query positioned on the row being drawn. RecNo and
  // the field values therefore belong to that row and not necessarily to the selected one.
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  if (!list.Active() || list.IsEmpty()) return;
  vcl::TCanvas& canvas = gr_peop_data->Canvas();
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  // Noted at the first column only, so one pass over a row adds its number once and not once per
  // column.
  if (dataCol == 0) PaintedRows.push_back(recNo);
  // Built from the position that the mouse move handler stored. The scroll bar's width is taken
  // off, so the strip it covers is not counted as part of the row.
  const THoverState hover{.PointerRow = FHoverRow,
                          .PointerX = FHoverX,
                          .ClientWidth = gr_peop_data->ClientWidth() - vcl::SystemScrollBarWidth(),
                          .PageChanging = FWindow.vgb_page_changing,
                          .Empty = false};
  const bool hovered = IsHoveredRow(hover, gr_peop_data->DrawingRow(), selected);
  const TCellLook look = ListCellLook(recNo, selected, hovered, kColours);
  // Drawing the selected row is what keeps map and weather in step with the selection. The lookups
  // read two tables, so they are tied to the first cell and not repeated for every column.
  if (selected && dataCol == 0) SelectedRowTiles();
  // The solid brush fills the cell with the row's background. It must be set to clear before any
  // text is drawn, or the text would bring its own filled box.
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Background;
  canvas.FillRect(rect);
  canvas.Font.SetName(FWindow.vgs_fontname);
  canvas.Font.SetColor(look.Text);
  canvas.Brush.Style = vcl::bsClear;
  // A null field, or a column without a field, gives an empty text, but the cell is still drawn
  // over its new background.
  if (dataCol > 0) {
    const std::u16string text =
        column && column->Field() && !column->Field()->IsNull() ? column->Field()->AsString() : std::u16string();
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, text);
    return;
  }
  // Column 0 is bound to ID but shows the row's number in the list, so the figure changes with
  // order and filter and does not identify the person.
  canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, FWindow.FormatSettings.ThousandSeparator));
  if (selected) PaintSelectionDot(canvas, rect);
}

void TPeoplePanel::gr_peop_anniDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                              vcl::TColumn* column, vcl::TGridDrawState state) {
  // Draws as the contacts grid does, using this grid's own pointer position. It does not record
  // painted rows or touch the map and weather commands.
  dve::TDVEQuery& list = *FData.quhv_peop_anni_recs;
  if (!list.Active() || list.IsEmpty()) return;
  vcl::TCanvas& canvas = gr_peop_anni->Canvas();
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  const THoverState hover{.PointerRow = FAnniHoverRow,
                          .PointerX = FAnniHoverX,
                          .ClientWidth = gr_peop_anni->ClientWidth() - vcl::SystemScrollBarWidth(),
                          .PageChanging = FWindow.vgb_page_changing,
                          .Empty = false};
  const bool hovered = IsHoveredRow(hover, gr_peop_anni->DrawingRow(), selected);
  const TCellLook look = ListCellLook(recNo, selected, hovered, kColours);
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Background;
  canvas.FillRect(rect);
  canvas.Font.SetName(FWindow.vgs_fontname);
  canvas.Font.SetColor(look.Text);
  canvas.Brush.Style = vcl::bsClear;
  if (dataCol > 0) {
    platform::TField* f = column ? column->Field() : nullptr;
    std::u16string text;
    // The date column is recognised by its field name, not its position, so it is still formatted
    // as a date if the columns are bound in another order. Null dates stay empty.
    if (f && !f->IsNull())
      text = column->FieldName() == u"Anniversary" ? FWindow.proc_global_datecaption(f->AsDateTime()) : f->AsString();
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, text);
    return;
  }
  canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, FWindow.FormatSettings.ThousandSeparator));
  if (selected) PaintSelectionDot(canvas, rect);
}

void TPeoplePanel::gr_peop_dataMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  // Row 0 is the title row and -1 means outside the cells, so the hand cursor and the hint appear
  // only over actual records.
  const vcl::TGridCoord at = gr_peop_data->MouseCoord(x, y);
  dve::TDVEQuery& list = *FData.quhv_peop_data_recs;
  const bool rows = list.Active() && !list.IsEmpty();
  if (FWindow.vgb_page_changing || !rows || at.Y < 1 || at.X < 0) {
    gr_peop_data->SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  } else {
    gr_peop_data->SetCursor(vcl::crHandPoint);
    FWindow.show_metro_hint(u"info", gr_peop_data->Hint());
  }
  // The horizontal position counts as well, because the hover test uses it along with the row.
  // Moving up or down inside one row at the same x causes no repaint.
  if (at.Y != FHoverRow || x != FHoverX) {
    FHoverRow = at.Y;
    FHoverX = x;
    gr_peop_data->Repaint();
  }
}

void TPeoplePanel::gr_peop_anniMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  // Tracks only the hover position for this grid; cursor and hint are left alone.
  const vcl::TGridCoord at = gr_peop_anni->MouseCoord(x, y);
  if (at.Y != FAnniHoverRow || x != FAnniHoverX) {
    FAnniHoverRow = at.Y;
    FAnniHoverX = x;
    gr_peop_anni->Repaint();
  }
}

void TPeoplePanel::gr_peop_dataMouseLeave(TObject*) {
  gr_peop_data->SetCursor(vcl::crDefault);
  // No cell has row -1, so no record stays marked after the pointer has left. It also makes the
  // next move over the grid differ from the stored row, which forces a repaint even at the same x.
  FHoverRow = -1;
  gr_peop_data->Repaint();
}

}  // namespace dovra
