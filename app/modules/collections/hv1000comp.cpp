/*
 * Runs the collections panel of the main window, from the choice of a collection to the filled
 * list. Choose stores the collection in the window's vgs_compmode, loads its layouts and calls
 * StartComp, which sets the texts and goes on to pc_compChange; that one refreshes titles, shared
 * captions and filters and then runs the list query. Most steps read vgs_compmode and the selected
 * layout position instead of taking them as arguments, so both must be set before a later step
 * runs. A change of layout enters at pc_compChange, and proc_comp_data_exec_query can also be
 * called alone to rerun the list.
 */
#include "app/modules/collections/hv1000comp.h"

#include <utility>

#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// The forms whose captions the page change copies, translated first.
constexpr std::pair<int32_t, const char16_t*> kTranslatedForms[] = {
    {1510, u"fm1510"}, {1410, u"fm1410"}, {1310, u"fm1310"}, {1210, u"fm1210"}, {1120, u"fm1120"},
    {1320, u"fm1320"}, {1350, u"fm1350"}, {9930, u"fm9930"}, {1820, u"fm1820"}, {8100, u"fm8100"}};

// The captions the collection forms share with other forms: target
// component, its forms, the source form and component.
struct TSharedCaption {
  // Target and Source may differ in name: lb_compfile takes its text from lb_docfile. Forms does
  // not own its names, so an entry built inside a function must not outlive that function.
  const char16_t* Target;
  std::initializer_list<const char16_t*> Forms;
  const char16_t* SourceForm;
  int32_t SourceNumber;
  const char16_t* Source;
};
// bt_clear has two entries because fm1810 and fm1820 take its text from different source forms.
const TSharedCaption kSharedCaptions[] = {
    {u"lb_desc", {u"fm1810", u"fm1820", u"fm1890", u"fm1825"}, u"fm1410", 1410, u"lb_desc"},
    {u"lb_ref", {u"fm1820", u"fm1890"}, u"fm1320", 1320, u"lb_ref"},
    {u"lb_regdate", {u"fm1820", u"fm1890"}, u"fm1320", 1320, u"lb_regdate"},
    {u"pn_action", {u"fm1810", u"fm1820", u"fm1890", u"fm1825"}, u"fm1410", 1410, u"pn_action"},
    {u"lb_owner", {u"fm1810", u"fm1820", u"fm1890"}, u"fm1410", 1410, u"lb_owner"},
    {u"lb_info", {u"fm1810", u"fm1820", u"fm1890"}, u"fm1410", 1410, u"lb_info"},
    {u"lb_compfile", {u"fm1810", u"fm1820", u"fm1890"}, u"fm1310", 1310, u"lb_docfile"},
    {u"bt_save", {u"fm1810", u"fm1820", u"fm1825"}, u"fm1310", 1310, u"bt_save"},
    {u"bt_close", {u"fm1810", u"fm1820", u"fm1825", u"fm1890"}, u"fm1410", 1410, u"bt_close"},
    {u"bt_clear", {u"fm1810"}, u"fm1410", 1410, u"bt_clear"},
    {u"bt_clear", {u"fm1820"}, u"fm1320", 1320, u"bt_clear"},
    {u"bt_image", {u"fm1810", u"fm1820"}, u"fm1210", 1210, u"bt_image"},
    {u"bt_imagedel", {u"fm1810", u"fm1820"}, u"fm1210", 1210, u"bt_imagedel"},
    {u"lb_catg", {u"fm1810", u"fm1820", u"fm1890", u"fm1825"}, u"fm1310", 1310, u"lb_catg"},
    {u"lb_type", {u"fm1810", u"fm1820", u"fm1890", u"fm1825"}, u"fm1410", 1410, u"lb_type"},
};

// Null when the data module is not there or its master table is closed or empty. The callers then
// go without a remembered layout: the first one is selected, and a change is not saved.
dve::TDVETable* Master() {
  if (!dm9000 || !dm9000->tbhv_syst_master->Active() || dm9000->tbhv_syst_master->IsEmpty()) return nullptr;
  return dm9000->tbhv_syst_master;
}

}  // namespace

// ---- Small helpers ----

platform::TComponent* TCompPanel::Named(std::u16string_view name) {
  return FWindow.FindComponent(name);
}

std::u16string TCompPanel::Caption(std::u16string_view name) {
  return ops::Caption(Named(name));
}

std::u16string TCompPanel::ItemCaption(std::u16string_view item) {
  std::u16string caption = Caption(item);
  // The items the documents' menu names share its captions; until that
  // menu stands they are read by its keys.
  static constexpr std::u16string_view kShared[] = {u"_deta",        u"_deta_show_page", u"_deta_view",
                                                    u"_deta_new",    u"_deta_mod",       u"_deta_del",
                                                    u"_deta_report", u"_deta_export",    u"_deta_webs"};
  if (!caption.empty() || item.size() <= 7) return caption;
  // Drops a prefix of 7 characters, which fits "mm_" plus a four-letter collection name:
  // "mm_wine_deta_view" leaves "_deta_view" and is then read under the key "mm_docs_deta_view". An
  // ending that matches none of the cases gives back the empty caption.
  const std::u16string_view ending = item.substr(7);
  for (std::u16string_view shared : kShared)
    if (ending == shared) return FWindow.TextByKey(u"mm_docs" + std::u16string(ending), 1000, 0);
  // The import is the books' word, the history the modify form's tile.
  if (ending == u"_deta_import") return Caption(u"mm_book_deta_import");
  if (ending == u"_deta_hist") return ops::Caption(FWindow.NamedOn(u"fm1820", u"bt_history"));
  return caption;
}

std::u16string TCompPanel::Hint(std::u16string_view name) {
  return ops::Hint(Named(name));
}

void TCompPanel::SetCaption(std::u16string_view name, const std::u16string& text) {
  ops::SetCaption(Named(name), text);
}

void TCompPanel::SetEnabled(std::u16string_view name, bool on) {
  ops::SetEnabled(Named(name), on);
}

// A name that is not found, or is not a control, counts as disabled.
bool TCompPanel::Enabled(std::u16string_view name) {
  auto* c = ops::Control(Named(name));
  return c && c->Enabled();
}

// Returns a reference to the window's own field, so a write through it changes the view remembered
// for that collection. The query shows the grid for "D" and the pictures for "I"; a mode without
// its own case shares the field of "comp".
std::u16string& TCompPanel::View() {
  const std::u16string& mode = FWindow.vgs_compmode;
  if (mode == u"wine") return FWindow.vgs_view_wine;
  if (mode == u"post") return FWindow.vgs_view_post;
  if (mode == u"free") return FWindow.vgs_view_free;
  return FWindow.vgs_view_comp;
}

// The combo box reports -1 when nothing is selected; that becomes 0, so the layout and column
// lookups get no negative position.
int32_t TCompPanel::Position() const {
  return std::max(0, cx_comp_data_layout->ItemIndex());
}

std::u16string TCompPanel::ViewText() {
  if (FWindow.vgs_compmode != u"free") return Caption(CompCollection(FWindow.vgs_compmode).ViewLabel);
  // The fourth collection's name comes from a field of the settings form, so while that form does
  // not exist a dash stands in for it.
  auto* settings = dynamic_cast<Tfm1090*>(FWindow.FindForm(u"fm1090"));
  return settings ? settings->vgs_free_text_cp : u"-";
}

// ---- Choosing a collection ----

void TCompPanel::Choose(const std::u16string& mode) {
  const TCompCollection& c = CompCollection(mode);
  if (!c.Button.empty()) ops::Repaint(Named(c.Button));
  // Has to come before the calls below, which read vgs_compmode to find the labels and the
  // layouts. The value stored is the one in the collection's table entry, not the argument itself.
  FWindow.vgs_compmode = std::u16string(c.Mode);
  if (!c.SideEntry.empty())
    if (auto* side = ops::Control(Named(c.SideEntry)); side && side->Color() == 0xEDE5E0 && FWindow.Manage_Menu_1000)
      FWindow.Manage_Menu_1000(c.SideTag, u"click");
  // A collection without a side entry has no menu caption to copy, so its view text is used as the
  // title.
  lb_comp_maincaption->SetCaption(c.SideEntry.empty() ? ViewText() : Caption(c.SideEntry));
  lb_comp_subcaption->SetCaption(Caption(u"lb_loaddata"));
  if (c.Mode == u"free") {
    auto* chosen = dynamic_cast<vcl::TImage*>(FWindow.NamedOn(u"fm3001", u"im_free_chosen_64"));
    im_comp_top->Picture().Assign(chosen ? chosen->Picture().Graphic() : nullptr);
  } else if (auto* top = dynamic_cast<vcl::TImage*>(Named(c.HeaderPicture))) {
    im_comp_top->Picture().Assign(top->Picture().Graphic());
  } else {
    const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
    // For "wine" the name is "im_wine_empty_white_64". If the store does not have it either, the
    // picture is cleared, so that the one of the collection chosen before does not stay in the
    // header.
    const std::u16string name = u"im_" + std::u16string(c.Mode) + u"_empty_white_64";
    if (store.Contains(name)) {
      store.Picture(name).AssignTo(im_comp_top->Picture());
    } else {
      im_comp_top->Picture().Assign(nullptr);
    }
  }
  // The layouts must be in the combo box before StartComp, because StartComp ends up running the
  // list for the selected position.
  proc_comp_Open_Queries(nullptr);
  StartComp(FWindow.vgs_compmode);
}

void TCompPanel::bts_compClick(TObject*) {
  Choose(u"comp");
}

void TCompPanel::bts_wineClick(TObject*) {
  Choose(u"wine");
}

void TCompPanel::bts_postClick(TObject*) {
  Choose(u"post");
}

void TCompPanel::bts_freeClick(TObject*) {
  Choose(u"free");
}

// ---- The layout list ----

void TCompPanel::proc_comp_Open_Queries(TObject*) {
  TBusyState busy(FWindow);
  const std::u16string& mode = FWindow.vgs_compmode;
  dve::TDVETable& layouts = *FData.tbhv_comp_data_query;
  // The table is closed before its index and filter change, and reopened with just the type "1"
  // layouts of this collection. FilterLiteral turns the mode into a literal for the filter
  // expression.
  layouts.Close();
  layouts.SetIndexName(u"@hv_comp_query_numb");
  layouts.SetFilter(u"hv_comp_query_type = \"1\" and hv_comp_query_compwinepost = " + FilterLiteral(mode));
  layouts.SetFiltered(true);
  layouts.Open();
  cx_comp_data_layout->Items().Clear();
  // The combo box keeps the order in which the rows are read, and its item index later serves as
  // the layout position, so sorting the items would make a choice open another layout. The texts
  // come from the translation keys, not from the table.
  for (layouts.First(); !layouts.Eof(); layouts.Next())
    cx_comp_data_layout->Items().Add(
        FWindow.TextByKey(u"cx_comp_data_layout", 1000,
                          CompLayoutNameTag(mode, layouts.FieldByName(u"hv_comp_query_numb")->AsInteger())));
  // Switching the filter off leaves the table open and whole for FindLayout, which looks for the
  // layout by the collection's base and the position.
  layouts.SetFiltered(false);
  // Stays 0, the first layout, when there is no master row, when it lacks the collection's field,
  // or when the field is null.
  int32_t last = 0;
  if (dve::TDVETable* master = Master())
    if (platform::TField* f = master->FindField(CompCollection(mode).LastOrder))
      last = f->IsNull() ? 0 : f->AsInteger();
  cx_comp_data_layout->SetItemIndex(last);
  // The same position stands for a different statement in another collection, so nothing
  // remembered from the last run may be taken over.
  FStatement.Forget();
}

void TCompPanel::cx_comp_data_layoutChange(TObject*) {
  // While the flag is set neither the stored position nor the list is touched, so a selection
  // changed by code during a page change has no effect here.
  if (FWindow.vgb_page_changing) return;
  if (dve::TDVETable* master = Master()) {
    if (platform::TField* f = master->FindField(CompCollection(FWindow.vgs_compmode).LastOrder)) {
      // Each collection has its own field for the last layout, which proc_comp_Open_Queries reads
      // back. The page change below runs even if the position could not be saved.
      master->Edit();
      f->SetAsInteger(Position());
      master->Post();
    }
  }
  pc_compChange(nullptr);
}

// ---- Opening the panel ----

void TCompPanel::StartComp(const std::u16string& vps_compwinepost) {
  const TCompCollection& c = CompCollection(vps_compwinepost);
  for (const char16_t* name : {u"pn_comp_space_5", u"asp_comp_left"})
    if (auto* control = ops::Control(Named(name))) control->SetWidth(0);
  for (const auto& [number, name] : kTranslatedForms)
    if (vcl::TForm* form = FWindow.FindForm(name)) FWindow.proc_search_all_multi_text(number, 0, form);
  gr_comp_data->SetVisible(false);
  dg_comp_image->SetVisible(false);
  if (FWindow.proc_show_date_in_top) FWindow.proc_show_date_in_top(&FWindow);
  FWindow.proc_block_menu();
  for (const char16_t* name :
       {u"tb_recnew", u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search", u"tb_lend"})
    SetEnabled(name, false);
  // The collection's texts, from its menu's items (the fourth collection's
  // hints from its own labels).
  const auto texts = [&](const char16_t* command) { return CompCommandTexts(c.Mode, command); };
  // Where the command's texts ask for an addition, the hint is combined with the text of
  // lb_free_data_addition; otherwise it is taken as it is.
  const auto hintOf = [&](const TCommandTexts& t) {
    return t.Addition ? FreeHint(Hint(t.Hint), Caption(u"lb_free_data_addition")) : Hint(t.Hint);
  };
  const std::pair<const char16_t*, const char16_t*> labels[] = {
      {u"lb_comp_data_recview", u"view"}, {u"lb_comp_data_recnew", u"new"},    {u"lb_comp_data_recmod", u"mod"},
      {u"lb_comp_data_recdel", u"del"},   {u"lb_comp_data_export", u"export"}, {u"lb_comp_data_report", u"report"}};
  // The labels come before the tiles, because the loop for view, new, mod and del further down
  // copies captions and hints from these labels.
  for (const auto& [label, command] : labels) {
    const TCommandTexts t = texts(command);
    SetCaption(label, ItemCaption(t.Caption));
    ops::SetHint(Named(label), hintOf(t));
  }
  // The web site keeps the stamps' item hint for the fourth collection.
  const std::u16string webs = std::u16string(c.Menu) + u"_webs";
  SetCaption(u"lb_comp_data_webs", ItemCaption(webs));
  ops::SetHint(Named(u"lb_comp_data_webs"), Hint(webs));
  ops::SetHint(Named(u"lb_comp_data_search"), hintOf(texts(u"search")));
  for (const auto& [tile, label] :
       {std::pair{u"bts_comp_view", u"lb_comp_data_recview"}, std::pair{u"bts_comp_new", u"lb_comp_data_recnew"},
        std::pair{u"bts_comp_mod", u"lb_comp_data_recmod"}, std::pair{u"bts_comp_del", u"lb_comp_data_recdel"}}) {
    SetCaption(tile, Caption(label));
    ops::SetHint(Named(tile), Hint(label));
  }
  SetCaption(u"bts_comp_search", ItemCaption(u"mm_comp_deta_search"));
  ops::SetHint(Named(u"bts_comp_search"), Hint(u"lb_comp_data_search"));
  SetCaption(u"bts_comp_report", Caption(u"tb_report"));
  ops::SetHint(Named(u"bts_comp_report"), Hint(u"lb_comp_data_report"));
  SetCaption(u"bts_comp_export", Caption(u"tb_export"));
  ops::SetHint(Named(u"bts_comp_export"), Hint(u"lb_comp_data_export"));
  SetCaption(u"bts_comp_webs", Caption(u"lb_view_weba"));
  ops::SetHint(Named(u"bts_comp_webs"), Hint(u"lb_comp_data_webs"));
  for (const auto& [tile, command] : {std::pair{u"bts_comp_import", u"import"}, std::pair{u"bts_comp_move", u"move"},
                                      std::pair{u"bts_comp_hist", u"hist"}}) {
    const TCommandTexts t = texts(command);
    SetCaption(tile, ItemCaption(t.Caption));
    ops::SetHint(Named(tile), hintOf(t));
  }
  if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(Named(u"nv_comp_deta"))) {
    nav->Hints().Clear();
    // The navigator matches hints to its buttons by place, so the order first, prev, next, last
    // must be kept.
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"}) nav->Hints().Add(hintOf(texts(e)));
  }
  SetCaption(u"pn_bott_view", Caption(c.StatusView));
  ops::SetHint(Named(u"bt_comp_find_empty"), Hint(u"bt_over_find_empty"));
  ops::SetHint(Named(u"bt_comp_find_close"), Caption(u"lb_dovra_close_hint"));
  ts_comp_data->SetCaption(ItemCaption(u"mm_comp_deta"));
  pn_comp->SetColor(FWindow.vgc_frame);
  FWindow.ShowFrames(u"pn_comp");
  pc_comp->SetActivePageIndex(0);
  lb_comp_subcaption->SetCaption(Caption(u"lb_loaddata"));
  gr_comp_data->SetVisible(false);
  if (auto* search = dynamic_cast<platform::pack::TMetroTile*>(Named(u"bts_comp_search")))
    ShowStorePicture(search->Picture(), u"im_metro_find");
  FWindow.RunSlot(u"show_pn_comp_data");
  // Loads the list, and comes after the texts because the page change uses the caption of
  // ts_comp_data and the labels set above.
  pc_compChange(nullptr);
  // The tool bar's record buttons run this panel's commands while it shows.
  const std::pair<const char16_t*, void (TCompPanel::*)(TObject*)> tools[] = {
      {u"tb_recdel", &TCompPanel::lb_comp_data_recdelClick}, {u"tb_recmod", &TCompPanel::lb_comp_data_recmodClick},
      {u"tb_recnew", &TCompPanel::lb_comp_data_recnewClick}, {u"tb_recview", &TCompPanel::lb_comp_data_recviewClick},
      {u"tb_report", &TCompPanel::lb_comp_data_reportClick}, {u"tb_export", &TCompPanel::lb_comp_data_exportClick},
      {u"tb_search", &TCompPanel::lb_comp_data_searchClick}};
  // The buttons belong to the window's tool bar, so each start of the panel puts its own handlers
  // on them again, replacing what was there.
  for (const auto& [name, handler] : tools)
    if (auto* button = ops::Control(Named(name)))
      button->OnClick = [this, handler = handler](TObject* sender) {
        // The handlers stay attached after another panel is shown; this test keeps them from
        // acting on a list that is out of sight. They hold a plain pointer to the panel, which
        // must outlive them.
        if (pn_comp->Visible()) (this->*handler)(sender);
      };
  FWindow.FormResize(&FWindow);
}

// ---- The page change ----

void TCompPanel::pc_compChange(TObject*) {
  TBusyState busy(FWindow);
  const std::u16string& mode = FWindow.vgs_compmode;
  const int32_t position = Position();
  // The shared titles by position; the year and number titles are the
  // grid's own (proc_grid_language).
  const TCompTitleColumns at = CompTitleColumns(position);
  // A column beyond the grid's present count is skipped, so a position may name columns the grid
  // does not have.
  const auto title = [&](int32_t column, const std::u16string& text) {
    if (column < gr_comp_data->Columns().Count()) gr_comp_data->Columns()[column]->Title().SetCaption(text);
  };
  title(at.Description, FWindow.TextByKey(u"gr_todo_data", 1000, 1000));
  title(at.Category, FWindow.TextByKey(u"gr_peop_data", 1000, 1003));
  title(at.Owner, FWindow.TextByKey(u"gr_todo_data", 1000, 1004));
  title(at.Reference, FWindow.TextByKey(u"gr_todo_data", 1000, 1005));
  // The collection forms' shared captions, from the other forms' current
  // texts (by key while a source form is absent).
  for (const TSharedCaption& s : kSharedCaptions) {
    // The targets are gathered first, so the source text is not looked up when none of the forms
    // exists. One source text then goes to each target found.
    std::vector<platform::TComponent*> targets;
    for (const char16_t* form : s.Forms)
      if (platform::TComponent* target = FWindow.NamedOn(form, s.Target)) targets.push_back(target);
    if (targets.empty()) continue;
    platform::TComponent* source = FWindow.NamedOn(s.SourceForm, s.Source);
    const std::u16string text = source ? ops::Caption(source) : FWindow.TextByKey(s.Source, s.SourceNumber, 0);
    for (platform::TComponent* target : targets) ops::SetCaption(target, text);
  }
  {
    // The flag is raised while the filters load and put back to its former value at the end of the
    // block, also when an exception leaves it. Keeping the old value instead of writing false lets
    // a call nested in another running query end without clearing the outer one's mark.
    const bool running = std::exchange(FQueryRunning, true);
    const platform::TScopeExit done([this, running] { FQueryRunning = running; });
    overview::load_filters_in_screen(FWindow, *cx_comp_data_filter, mode, position, true);
  }
  FWindow.Update_Data_Image(mode, false);
  pn_comp_head->SetCaption(CompPanelHead(ViewText(), ts_comp_data->Caption(), cx_comp_data_layout->Text()));
  // With the search box open, its command is run again so that it fits the new collection or
  // layout.
  if (pn_comp_find->Visible()) lb_comp_data_searchClick(nullptr);
  // A new item needs no current row, so its button comes on before the query. The others act on
  // existing rows and start switched off.
  SetEnabled(u"tb_recnew", true);
  for (const char16_t* name : {u"tb_recmod", u"tb_recdel", u"tb_recview", u"tb_report", u"tb_export", u"tb_search"})
    SetEnabled(name, false);
  SetCaption(u"lb_imt_apps_page_title", lb_comp_maincaption->Caption());
  if (!FWindow.Visible()) FWindow.Show();
  gr_comp_data->SetVisible(false);
  gr_comp_data->Repaint();
  dg_comp_image->Repaint();
  proc_comp_data_exec_query(nullptr);
  // Comes after the query, because the grid is hidden until then.
  FocusList();
}

// ---- The list query ----

void TCompPanel::proc_comp_data_exec_query(TObject*) {
  TBusyState busy(FWindow);
  const std::u16string& mode = FWindow.vgs_compmode;
  lb_comp_subcaption->SetCaption(Caption(u"lb_loaddata"));
  pn_comp->Repaint();
  dve::TDVETable& layouts = *FData.tbhv_comp_data_query;
  if (!layouts.Active()) layouts.Open();
  const int32_t position = Position();
  // The layout is searched by the collection's base and the position, and supplies both the query
  // and the columns to hide. Without one the method ends here and the query is not run.
  const std::optional<TLayout> layout = FindLayout(layouts,
                                                   {.Number = u"hv_comp_query_numb",
                                                    .Type = u"hv_comp_query_type",
                                                    .Query = u"hv_comp_query_query",
                                                    .NonVisible = u"hv_comp_query_non_visio"},
                                                   CompLayoutBase(mode), position);
  if (!layout) return;
  gr_comp_data->SetVisible(false);
  pn_comp_deta_loaddata->Repaint();
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  // The list's filter is kept across the run: the query reopens with it.
  const std::u16string filter = list.Filter();
  // These pictures belong to the rows of the last run, so they go before the rows change.
  FPictures.clear();
  FStatement.Run(list, position, layout->Query);
  ApplyListFilter(list, filter);
  const auto fields = CompColumnFields(position);
  const int32_t hidden = FirstHiddenColumn(layout->NonVisible, kCompColumnCount);
  for (int32_t c = 0; c < kCompColumnCount && c < gr_comp_data->Columns().Count(); ++c) {
    gr_comp_data->Columns()[c]->SetFieldName(std::u16string(fields[static_cast<size_t>(c)]));
    // The columns before the first hidden one are shown and the rest hidden: with a result of 6,
    // columns 0 to 5 are visible and those from 6 on are not. The loop stops at the shorter of the
    // fixed column count and the grid's own.
    gr_comp_data->Columns()[c]->SetVisible(c < hidden);
  }
  // A rerun can arrive while the panel is hidden, for example through the link CompWiring sets up.
  // The query and the column fields are then renewed, but views, filters and titles are left
  // alone.
  if (pn_comp->Visible()) {
    const bool rows = list.Active() && !list.IsEmpty();
    // An empty list shows neither view. The grid also stays hidden while the query's controls are
    // disabled.
    if (View() == u"D") gr_comp_data->SetVisible(rows && !list.ControlsDisabled());
    if (View() == u"I") dg_comp_image->SetVisible(rows);
    gr_comp_data->Columns()[0]->Title().Font().SetColor(0xFFFFFF);
    {
      const bool running = std::exchange(FQueryRunning, true);
      const platform::TScopeExit done([this, running] { FQueryRunning = running; });
      overview::load_filters_in_screen(FWindow, *cx_comp_data_filter, mode, position, false);
    }
    FWindow.proc_grid_language(u"gr_comp_data", position);
    // The titles the grid's language step gave, then the shared ones again.
    const TCompTitleColumns at = CompTitleColumns(position);
    const auto title = [&](int32_t column, const std::u16string& text) {
      gr_comp_data->Columns()[column]->Title().SetCaption(text);
    };
    title(at.Description, FWindow.TextByKey(u"gr_todo_data", 1000, 1000));
    title(at.Category, FWindow.TextByKey(u"gr_peop_data", 1000, 1003));
    title(at.Owner, FWindow.TextByKey(u"gr_todo_data", 1000, 1004));
    title(at.Reference, FWindow.TextByKey(u"gr_todo_data", 1000, 1005));
    // Comes after the titles are final, so that the widths are set for the texts really shown.
    FWindow.ChangeColumnWidths(gr_comp_data, false);
  }
  // Outside the visibility test, so the menu totals and record counts are renewed even when the
  // list is rerun behind another panel.
  FWindow.update_menu_totals(mode);
  ShowNumberTotal();
  comp_count_recs(u"Y");
}

}  // namespace dovra
