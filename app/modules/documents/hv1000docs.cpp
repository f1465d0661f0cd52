/*
 * Drives the documents panel of the main window, which lists documents or password entries
 * depending on the window's mode. Showing the panel sets its texts and then enters the page
 * change, which loads the filters, sets the buttons and runs the list query. The query takes its
 * statement and hidden columns from the layout row chosen in the layout box. Choosing another
 * layout stores the choice for the mode and enters at the page change again. The layout box has to
 * be filled for the current mode first, because its position selects the layout.
 */
#include "app/modules/documents/hv1000docs.h"

#include <utility>

#include "app/modules/documents/DocsSave.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/hv9000.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// Tells the general layout helpers which columns of the documents' layout table to read, so the
// filling of the box and the query look at the same rows.
constexpr TLayoutColumns kLayoutColumns{.Number = u"hv_docs_query_numb",
                                        .Type = u"hv_docs_query_type",
                                        .Query = u"hv_docs_query_query",
                                        .NonVisible = u"hv_docs_query_non_visio"};

// The setting that keeps the mode's last layout.
std::u16string LastOrderField(const std::u16string& mode) {
  // Each mode has its own setting, so switching between documents and passwords brings back the
  // layout last used in each. Any mode but the password one counts as documents.
  return mode == kPasswordMode ? u"hv_syst_master_last_order_pass" : u"hv_syst_master_last_order_docs";
}

}  // namespace

// ---- Small helpers ----

platform::TComponent* TDocsPanel::Named(std::u16string_view name) {
  // Many of the components belong to the main window, not to this panel, and are therefore found
  // by name. The result is null when the window has no such component, as with parts that are
  // created later.
  return FWindow.FindComponent(name);
}

std::u16string TDocsPanel::Caption(std::u16string_view name) {
  return ops::Caption(Named(name));
}

void TDocsPanel::SetCaption(std::u16string_view name, const std::u16string& text) {
  ops::SetCaption(Named(name), text);
}

void TDocsPanel::SetEnabled(std::u16string_view name, bool on) {
  ops::SetEnabled(Named(name), on);
}

// A menu item is not a control and has to be tested first. A name that fits neither kind counts as
// disabled.
bool TDocsPanel::Enabled(std::u16string_view name) {
  platform::TComponent* c = Named(name);
  if (auto* item = dynamic_cast<vcl::TMenuItem*>(c)) return item->Enabled();
  vcl::TControl* control = ops::Control(c);
  return control && control->Enabled();
}

// A missing source leaves the target's texts as they were. With caption false only the hint is
// copied, for targets that keep a caption of their own.
void TDocsPanel::CopyCaptionHint(std::u16string_view to, std::u16string_view from, bool caption) {
  platform::TComponent* source = Named(from);
  if (!source) return;
  if (caption) SetCaption(to, ops::Caption(source));
  ops::SetHint(Named(to), ops::Hint(source));
}

int32_t TDocsPanel::Position() const {
  // The box reports -1 when nothing is selected; that becomes 0, so the first layout is used.
  return std::max(0, cx_docs_data_layout->ItemIndex());
}

const std::u16string& TDocsPanel::Mode() const {
  // Read from the window on each call and not kept here, so a change of mode counts from the next
  // call on. The texts already on the panel change only when it is shown again.
  return FWindow.vgs_docsmode;
}

bool TDocsPanel::Passwords() const {
  return Mode() == kPasswordMode;
}

std::optional<int32_t> TDocsPanel::SelectedId() {
  dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
  if (!list.Active() || list.IsEmpty()) return std::nullopt;
  // The statement comes from the layout table, so its columns are not fixed in code. FindField
  // gives null for a missing ID column where FieldByName would raise an error.
  platform::TField* id = list.FindField(u"ID");
  if (!id || id->IsNull()) return std::nullopt;
  return id->AsInteger();
}

// ---- Layout list ----

void TDocsPanel::proc_docs_Open_Queries(TObject*) {
  TBusyState busy(FWindow);
  dve::TDVETable& layouts = *FData.tbhv_docs_data_query;
  // Closed and opened again even if it was open, so the index is set on a closed table and the
  // rows are read afresh in the order of their numbers.
  layouts.Close();
  layouts.SetIndexName(u"@hv_docs_query_numb");
  layouts.Open();
  cx_docs_data_layout->Items().Clear();
  // The names depend on the mode as well as on the number, so this has to run again after the mode
  // changes.
  for (const int32_t number : LayoutNumbers(layouts, kLayoutColumns, 200))
    cx_docs_data_layout->Items().Add(
        FWindow.TextByKey(u"cx_docs_data_layout", 1000, docs::LayoutNameTag(number, Mode())));
  // The first layout serves as the fallback when the setting is missing or null, or lies outside
  // the list. With 5 layouts a stored 7 gives 0, and a stored 4 selects the fifth.
  int32_t last = 0;
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty())
    if (platform::TField* f = dm9000->tbhv_syst_master->FindField(LastOrderField(Mode())))
      last = f->IsNull() ? 0 : f->AsInteger();
  if (last < 0 || last >= cx_docs_data_layout->Items().Count()) last = 0;
  cx_docs_data_layout->SetItemIndex(last);
}

void TDocsPanel::cx_docs_data_layoutChange(TObject*) {
  // While the window itself is changing pages, a change of the box is not the user's choice: it
  // must neither overwrite the stored layout nor run the query.
  if (FWindow.vgb_page_changing) return;
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty()) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    if (platform::TField* f = master.FindField(LastOrderField(Mode()))) {
      // The setting takes a value only in edit state, and Post stores it at once. Without an open
      // master table or this field the choice still takes effect, but is not remembered.
      master.Edit();
      f->SetAsInteger(Position());
      master.Post();
    }
  }
  pc_docsChange(nullptr);
}

// ---- Showing the panel ----

void TDocsPanel::lb_view_docsClick(TObject*) {
  ops::Repaint(Named(u"bts_docs"));
  // The menu is handled only while the side entry has another colour, so showing the panel again
  // does not repeat it. Manage_Menu_1000 is a slot and may be unset.
  if (auto* side = ops::Control(Named(u"asp_10010b")); side && side->Color() == 0xEDE5E0 && FWindow.Manage_Menu_1000)
    FWindow.Manage_Menu_1000(10010, u"click");
  if (auto* c = ops::Control(Named(u"asp_docs_data_left"))) c->SetWidth(0);
  lb_docs_maincaption->SetCaption(Passwords() ? Caption(u"lb_view_pass_HM") : Caption(u"asp_10010b"));
  gr_docs_data->SetHint(FWindow.TextByKey(u"gr_docs_data", 1000, Passwords() ? 11 : 1));
  lb_docs_subcaption->SetCaption(Caption(u"lb_loaddata"));
  // The copy tile normally takes its texts from another tile. While that one does not exist, they
  // are read from the same text key, with tag 0 for the caption and tag 1 for the hint.
  if (Named(u"bts_comp_copy")) {
    CopyCaptionHint(u"bts_docs_copy", u"bts_comp_copy");
  } else {
    SetCaption(u"bts_docs_copy", FWindow.TextByKey(u"bts_comp_copy", 1000, 0));
    ops::SetHint(Named(u"bts_docs_copy"), FWindow.TextByKey(u"bts_comp_copy", 1000, 1));
  }
  if (FWindow.proc_show_date_in_top) FWindow.proc_show_date_in_top(&FWindow);
  FWindow.proc_block_menu();
  // Everything is switched off before the panel is built up. The page change at the end turns
  // tb_recnew on again, so this has to come before it; tb_lend stays off in this panel.
  for (const char16_t* name :
       {u"tb_recnew", u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search", u"tb_lend"})
    SetEnabled(name, false);
  const std::pair<const char16_t*, const char16_t*> labels[] = {
      {u"lb_docs_data_mail", u"mm_docs_deta_mail"},     {u"lb_docs_data_webs", u"mm_docs_deta_webs"},
      {u"lb_docs_data_recview", u"mm_docs_deta_view"},  {u"lb_docs_data_recnew", u"mm_docs_deta_new"},
      {u"lb_docs_data_recmod", u"mm_docs_deta_mod"},    {u"lb_docs_data_recdel", u"mm_docs_deta_del"},
      {u"lb_docs_data_export", u"mm_docs_deta_export"}, {u"lb_docs_data_report", u"mm_docs_deta_report"}};
  // The labels take their texts from the menu first, because the tiles further down copy from the
  // labels and would otherwise get old ones.
  for (const auto& [to, from] : labels) CopyCaptionHint(to, from);
  ts_docs_data->SetCaption(Caption(u"mm_docs_deta"));
  if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(Named(u"nv_docs_deta"))) {
    // Cleared first, or each showing would add four more hints. They are matched to the buttons by
    // position, so the order first, prev, next, last matters. For passwords a general hint is
    // joined with the noun, so "Next" and "password" give "Next: password".
    nav->Hints().Clear();
    const std::u16string noun = Caption(u"lb_view_pass_LM");
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"})
      nav->Hints().Add(Passwords() ? ops::Hint(Named(u"mm_bank_maint_" + std::u16string(e))) + u": " + noun
                                   : ops::Hint(Named(u"mm_docs_deta_" + std::u16string(e))));
  }
  pn_docs->SetColor(FWindow.vgc_frame);
  FWindow.ShowFrames(u"pn_docs");
  // The page must be 0 before pc_docsChange is called below, as that method does nothing on
  // another page.
  pc_docs->SetActivePageIndex(0);
  // Hidden until the query has run and found rows, so the rows of an earlier mode or layout do not
  // show in the meantime.
  gr_docs_data->SetVisible(false);
  // The tiles take the labels' texts.
  const std::pair<const char16_t*, const char16_t*> tiles[] = {
      {u"bts_docs_view", u"lb_docs_data_recview"}, {u"bts_docs_new", u"lb_docs_data_recnew"},
      {u"bts_docs_mod", u"lb_docs_data_recmod"},   {u"bts_docs_del", u"lb_docs_data_recdel"},
      {u"bts_docs_mail", u"lb_docs_data_mail"},    {u"bts_docs_report", u"lb_docs_data_report"},
      {u"bts_docs_export", u"lb_docs_data_export"}};
  for (const auto& [tile, label] : tiles) CopyCaptionHint(tile, label);
  SetCaption(u"bts_docs_search", Caption(u"mm_search"));
  SetCaption(u"bts_docs_data_vcal", Caption(u"mm_view_plan"));
  // The browser's caption once it is there; the menu's until then.
  SetCaption(u"bts_docs_webs", Named(u"lb_view_weba") ? Caption(u"lb_view_weba") : Caption(u"mm_docs_deta_webs"));
  ops::SetHint(Named(u"bts_docs_webs"), ops::Hint(Named(u"lb_docs_data_webs")));
  ops::SetHint(Named(u"bts_docs_data_vcal"), ops::Hint(Named(u"mm_docs_deta_vcal")));
  // Replaces the hint that the loop above has just copied from the label, so it has to stay after
  // that loop.
  ops::SetHint(Named(u"bts_docs_mod"), ops::Hint(Named(u"tb_recmod")));
  ops::SetHint(Named(u"bts_docs_file"), Caption(u"lb_hintviewfile"));
  SetCaption(u"bts_docs_file", FWindow.TextByKey(u"bts_docs_file", 1000, 0));
  SetCaption(u"bts_docs_to_pass", FWindow.TextByKey(u"bts_docs_to_pass", 1000, 0));
  ops::SetHint(Named(u"bts_docs_to_pass"), FWindow.TextByKey(u"bts_docs_to_pass", 1000, 1));
  SetCaption(u"bts_docs_help", Caption(u"asp_10015b"));
  // Map and weather take the view's words (the tiles stay off until their
  // forms come).
  SetCaption(u"bts_docs_googlemap", FWindow.TextByKey(u"bt_googlemap", 1390, 0));
  SetCaption(u"bts_docs_meteo", FWindow.TextByKey(u"bts_docs_view_meteo", 1390, 0));
  // These hints replace those copied from the labels. Coming back to documents needs no undoing
  // for view, new and delete, because the loop above has already given them the document hints
  // again.
  if (Passwords()) {
    ops::SetHint(Named(u"bts_docs_search"), Caption(u"lb_pass_search_hint"));
    ops::SetHint(Named(u"bts_docs_view"), Caption(u"lb_pass_view_hint"));
    ops::SetHint(Named(u"bts_docs_new"), Caption(u"lb_pass_new_hint"));
    ops::SetHint(Named(u"bts_docs_del"), Caption(u"lb_pass_del_hint"));
  } else {
    ops::SetHint(Named(u"bts_docs_search"), ops::Hint(Named(u"mm_docs_deta_search")));
  }
  ops::SetHint(Named(u"bt_docs_find_empty"), ops::Hint(Named(u"bt_over_find_empty")));
  ops::SetHint(Named(u"bt_docs_find_close"), Caption(u"lb_dovra_close_hint"));
  FWindow.RunSlot(u"show_pn_docs_data");
  // Called directly because setting the page index in code does not raise the change event. It
  // needs the main caption and the page's caption set above, which it uses for the titles.
  pc_docsChange(nullptr);
  SetCaption(u"pn_bott_view", Caption(u"lb_view_docs"));
  FWindow.FormResize(&FWindow);
}

// ---- The page change ----

void TDocsPanel::pc_docsChange(TObject*) {
  if (pc_docs->ActivePageIndex() != 0) return;
  {
    // The previous value is put back, not simply false, so a nested run does not clear the flag of
    // the outer one. The scope guard does this even when loading the filters throws.
    const bool running = std::exchange(FQueryRunning, true);
    const platform::TScopeExit done([this, running] { FQueryRunning = running; });
    overview::load_filters_in_screen(FWindow, *cx_docs_data_filter, u"docs", Position(), true);
  }
  pn_docs_head->SetCaption(Caption(u"lb_view_docs") + u" - " + ts_docs_data->Caption() + u" - " +
                           cx_docs_data_layout->Text());
  if (pn_docs_find->Visible()) lb_docs_data_searchClick(nullptr);
  // A new record needs no current row, so it is offered even for an empty list. The other actions
  // are off before the query runs, as there may be no row to act on.
  SetEnabled(u"tb_recnew", true);
  for (const char16_t* name : {u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search"})
    SetEnabled(name, false);
  SetCaption(u"lb_imt_apps_page_title", lb_docs_maincaption->Caption());
  // Comes before FocusList, since a control of a hidden form cannot take the focus.
  if (!FWindow.Visible()) FWindow.Show();
  gr_docs_data->SetVisible(false);
  proc_docs_data_exec_query(nullptr);
  FocusList();
}

// ---- The list query ----

void TDocsPanel::proc_docs_data_exec_query(TObject*) {
  TBusyState busy(FWindow);
  lb_docs_subcaption->SetCaption(Caption(u"lb_loaddata"));
  dve::TDVETable& layouts = *FData.tbhv_docs_data_query;
  if (!layouts.Active()) layouts.Open();
  const int32_t position = Position();
  // The mode gives the base and the box the position within it, so the same position leads to
  // different layouts for documents and for passwords.
  const std::optional<TLayout> layout = FindLayout(layouts, kLayoutColumns, docs::LayoutBase(Mode()), position);
  // Without a layout row there is no statement to run: the list, the columns and the totals are
  // left as they were.
  if (!layout) {
    FStatement.Skip(position);
    return;
  }
  gr_docs_data->SetVisible(false);
  pn_docs_deta_loaddata->Repaint();
  dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
  // Read before the new statement runs and applied again after it, so a search in the list
  // outlives a change of layout or a rerun after a save.
  const std::u16string filter = list.Filter();
  FStatement.Run(list, position, layout->Query);
  ApplyListFilter(list, filter);
  // Every run shows all seven columns before the layout hides some: a
  // column hidden by one layout does not stay hidden in the next.
  const std::vector<std::u16string> fields = docs::GridColumns(position, Mode());
  // This is the index of the first column to hide, and all columns after it are hidden too. A
  // result of 5 shows columns 0 to 4 and hides 5 and 6.
  const int32_t hidden = FirstHiddenColumn(layout->NonVisible, docs::kGridColumns);
  for (int32_t c = 0; c < docs::kGridColumns && c < gr_docs_data->Columns().Count(); ++c) {
    // A layout may name fewer fields than the grid has columns; the rest keep their old field and
    // depend on the visibility set below.
    if (static_cast<size_t>(c) < fields.size())
      gr_docs_data->Columns()[c]->SetFieldName(fields[static_cast<size_t>(c)]);
    gr_docs_data->Columns()[c]->SetVisible(c < hidden);
  }
  // Titles, filters and widths are needed only while the panel shows. The data itself, the totals
  // and the count are brought up to date in either case.
  if (pn_docs->Visible()) {
    gr_docs_data->Columns()[0]->Title().Font().SetColor(0xFFFFFF);
    {
      const bool running = std::exchange(FQueryRunning, true);
      const platform::TScopeExit done([this, running] { FQueryRunning = running; });
      overview::load_filters_in_screen(FWindow, *cx_docs_data_filter, u"docs", position, false);
    }
    // An empty or closed list keeps the grid hidden, as does one whose controls are disabled while
    // its rows are being moved through.
    gr_docs_data->SetVisible(list.Active() && !list.IsEmpty() && !list.ControlsDisabled());
    // Sets the titles for the layout, so it must run before the last column's title is replaced
    // below and before the widths are worked out.
    FWindow.proc_grid_language(u"gr_docs_data", position);
    // The reference's title is the record form's label.
    if (platform::TComponent* reference = FWindow.NamedOn(u"fm1310", u"lb_ref"))
      SetGridColumnTitle(*gr_docs_data, docs::kGridColumns - 1, ops::Caption(reference));
    FWindow.ChangeColumnWidths(gr_docs_data, false);
  }
  FWindow.update_menu_totals(Passwords() ? u"pass" : u"docs");
  docs_count_recs(u"Y");
  // The reminder file holds the documents only: no login data leaves the
  // database.
  if (!Passwords() && FWindow.background_export_details) FWindow.background_export_details(u"docs", u"", u"yes");
}

}  // namespace dovra
