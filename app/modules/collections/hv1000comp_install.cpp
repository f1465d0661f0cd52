/*
 * Builds the collections panel for a main window and connects it to that window. InstallCompPanel
 * creates a holder owned by the window, puts the panel in it, then fills the window's slots and
 * callbacks with closures that call the panel. The four collections share one query, one grid and
 * one panel, and the window's vgs_compmode tells which of them is open. The panel methods above
 * the installer lay out, repaint, describe and close that shared list, or open a collection and go
 * to one record in it.
 */
#include "app/modules/collections/CompWiring.h"
#include "app/modules/collections/hv1000comp.h"
#include "app/overview/Detours.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// The panel's life on the window: made with the panel, it takes the panel
// along when the window goes.
class TCompPanelHolder : public platform::TComponent {
 public:
  // The window is passed as owner, so the holder and the panel inside it are destroyed with the
  // window's other components.
  explicit TCompPanelHolder(Tfm1000& window) : platform::TComponent(&window) { SetName(u"dovra_comp_panel"); }
  ~TCompPanelHolder() override {
    // Panel is still null if its construction failed after the holder was made. The cast gives
    // null once the window's own destructor has finished and only its base part is left, so
    // UnregisterPanel is not called on a half-destroyed window.
    if (Panel)
      if (auto* frame = dynamic_cast<Tfm1000*>(Owner())) frame->UnregisterPanel(Panel.get());
  }
  const char* ClassName() const override { return "TCompPanelHolder"; }
  std::unique_ptr<TCompPanel> Panel;
};

// Each mode is also the tail of a tile name and the start of two detour names: wine gives
// tile_wine, wine and wine_hist.
constexpr const char16_t* kModes[] = {u"comp", u"wine", u"post", u"free"};

}  // namespace

// ---- The frame's passes ----

void TCompPanel::Relayout(int32_t W, int32_t H) {
  // Either side below its limit is enough: 1189 by 900 gets font size 8, while 1190 by 670 gets 9.
  const bool small = W < 1190 || H < 670;
  gr_comp_data->Font().SetName(FWindow.vgs_fontname);
  gr_comp_data->Font().SetSize(small ? 8 : 9);
  ops::SetVisible(Named(u"nv_comp_deta"), false);
  // The font and the hidden navigator above are set even for a hidden panel, so they are already
  // right when it is shown. The picture and row work below is only done for a visible panel in a
  // window that is not closing.
  if (FWindow.vgb_closing || !pn_comp->Visible()) return;
  FWindow.Update_Data_Image(FWindow.vgs_compmode, true);
  dve::TDVEQuery& data = *FData.quhv_comp_data_recs;
  // A new layout moves no row, so the data change handler is run by hand. It is left out on a
  // closed or empty list, which has no current row.
  if (data.Active() && !data.IsEmpty()) ds_comp_data_recsDataChange(nullptr);
}

void TCompPanel::MainActivated() {
  gr_comp_data->Repaint();
  dg_comp_image->Repaint();
}

void TCompPanel::ThemeChanged() {
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(pn_comp), static_cast<vcl::TControl*>(pn_comp_head)})
    c->SetColor(FWindow.vgc_frame);
  gr_comp_data->Repaint();
}

void TCompPanel::CloseRecordSets() {
  FData.quhv_comp_data_recs->Close();
  FStatement.Forget();
}

// Any name other than the three tested opens comp, tile_comp included. The caption is read after
// the click handler has run.
std::u16string TCompPanel::Open(const std::u16string& tile) {
  if (tile == u"tile_wine")
    bts_wineClick(nullptr);
  else if (tile == u"tile_post")
    bts_postClick(nullptr);
  else if (tile == u"tile_free")
    bts_freeClick(nullptr);
  else
    bts_compClick(nullptr);
  return lb_comp_maincaption->Caption();
}

std::vector<TListPage> TCompPanel::ListPages() {
  auto c = [this](const char16_t* name) { return ops::Control(Named(name)); };
  // There is one page for all four collections, because they share these controls.
  return {{.Navigator = c(u"nv_comp_deta"),
           .NavButtons = {c(u"bt_nav_leftmax_comp"), c(u"bt_nav_leftone_comp"), c(u"bt_nav_rightone_comp"),
                          c(u"bt_nav_rightmax_comp")},
           .Score = pn_comp_score,
           .Nav = pn_nav_comp,
           .Right = c(u"asp_comp_right"),
           .Loading = pn_comp_deta_loaddata,
           .DataPanels = {c(u"pn_comp_data")},
           .Grid = gr_comp_data,
           .PictureGrid = dg_comp_image,
           .FindBar = pn_comp_find,
           .PageControl = pc_comp}};
}

void TCompPanel::Arrived() {
  dve::TDVEQuery& data = *FData.quhv_comp_data_recs;
  // Only a list that is open and has no rows leads to the new-item command; a closed query says
  // nothing about whether items exist.
  if (!pn_comp->Visible() || !data.Active() || !data.IsEmpty()) return;
  lb_comp_data_recnewClick(nullptr);
}

// ---- Detours ----

void TCompPanel::OpenRecord(const std::u16string& mode, int32_t id, const std::function<void()>& command) {
  // The collection is opened again only if another one is current or the panel is hidden. Mode
  // wine becomes tile_wine, the form that Open expects.
  if (FWindow.vgs_compmode != mode || !pn_comp->Visible()) Open(u"tile_" + mode);
  dve::TDVEQuery& data = *FData.quhv_comp_data_recs;
  // Locate moves the list to the wanted row. If the id is not in the list, the method stops here,
  // so the command can't act on some other row that happens to be current.
  if (!data.Active() || !data.Locate(u"ID", platform::Variant(id), {})) return;
  gr_comp_data->Repaint();
  if (command) command();
}

// ---- Installing ----

TCompPanel& InstallCompPanel(Tfm1000& fm1000, Tdm9800& dm) {
  // No delete is needed here, as the window owns the holder from its constructor on.
  auto* holder = new TCompPanelHolder(fm1000);
  // The window itself becomes the parent if the component is absent or is not a windowed control.
  vcl::TWinControl* parent = dynamic_cast<vcl::TWinControl*>(fm1000.FindComponent(u"pn_apps_overview"));
  holder->Panel = std::make_unique<TCompPanel>(fm1000, parent ? *parent : fm1000, dm);
  TCompPanel* panel = holder->Panel.get();
  fm1000.RegisterPanel(u"pn_comp", panel);
  // Pairs each slot name with the panel method that serves it. A new handler of this signature
  // needs only one more row, and its name must match the slot name exactly.
  const std::pair<const char16_t*, void (TCompPanel::*)(TObject*)> handlers[] = {
      {u"bts_compClick", &TCompPanel::bts_compClick},
      {u"bts_wineClick", &TCompPanel::bts_wineClick},
      {u"bts_postClick", &TCompPanel::bts_postClick},
      {u"bts_freeClick", &TCompPanel::bts_freeClick},
      {u"pc_compChange", &TCompPanel::pc_compChange},
      {u"proc_comp_data_exec_query", &TCompPanel::proc_comp_data_exec_query},
      {u"gr_comp_dataDblClick", &TCompPanel::gr_comp_dataDblClick},
      {u"lb_comp_data_recnewClick", &TCompPanel::lb_comp_data_recnewClick},
      {u"bts_comp_copyxClick", &TCompPanel::bts_comp_copyxClick},
      {u"lb_comp_data_recviewClick", &TCompPanel::lb_comp_data_recviewClick},
      {u"lb_comp_data_recmodClick", &TCompPanel::lb_comp_data_recmodClick},
      {u"lb_comp_data_recdelClick", &TCompPanel::lb_comp_data_recdelClick},
      {u"lb_comp_data_reportClick", &TCompPanel::lb_comp_data_reportClick},
      {u"lb_comp_data_exportClick", &TCompPanel::lb_comp_data_exportClick},
      {u"lb_comp_data_websClick", &TCompPanel::lb_comp_data_websClick},
      {u"lb_comp_data_searchClick", &TCompPanel::lb_comp_data_searchClick},
      {u"bts_comp_meteoClick", &TCompPanel::bts_comp_meteoClick},
      {u"bts_comp_googlemapClick", &TCompPanel::bts_comp_googlemapClick},
      {u"bts_comp_googlemap_allClick", &TCompPanel::bts_comp_googlemap_allClick},
      {u"bts_comp_moveClick", &TCompPanel::bts_comp_moveClick},
      {u"bts_comp_histClick", &TCompPanel::bts_comp_histClick},
      {u"bts_comp_importClick", &TCompPanel::bts_comp_importClick},
      {u"bt_comp_imageClick", &TCompPanel::bt_comp_imageClick},
      {u"bt_comp_AClick", &TCompPanel::bt_comp_AClick},
      {u"bt_comp_find_closeClick", &TCompPanel::bt_comp_find_closeClick},
  };
  // The table is local and gone when this function returns, so each closure keeps its own copy of
  // the method pointer. The panel is held as a plain pointer, valid as long as the holder lives.
  for (const auto& [name, handler] : handlers)
    fm1000.Slot(name) = [panel, handler = handler](TObject* sender) { (panel->*handler)(sender); };
  fm1000.proc_comp_Open_Queries = [panel](TObject* s) { panel->proc_comp_Open_Queries(s); };
  overview::FilterHandler(fm1000, u"comp") = [panel](TObject* s) { panel->cx_comp_data_filterChange(s); };
  for (const char16_t* view : {u"comp_data", u"wine_data", u"post_data", u"free_data"})
    overview::FindCloseHandler(fm1000, view) = [panel](TObject* s) { panel->bt_comp_find_closeClick(s); };
  // Copied before the callback is replaced, so that queries of other lists still reach the
  // callback installed earlier. Without this copy their record ids would be lost.
  auto previous = fm1000.ListRecordId;
  Tdm9800* data = &dm;
  fm1000.ListRecordId = [previous, data](const std::u16string& query) -> std::optional<int32_t> {
    if (query != u"quhv_comp_data_recs") return previous ? previous(query) : std::nullopt;
    // The captured pointer is compared with the current data module before it is used, so a module
    // that has been replaced is never read.
    if (dm9800 != data) return std::nullopt;
    dve::TDVEQuery& list = *data->quhv_comp_data_recs;
    // A closed list, an empty one and a null ID all give no value, so callers can't mistake them
    // for an id of 0.
    if (!list.Active() || list.IsEmpty()) return std::nullopt;
    platform::TField* id = list.FindField(u"ID");
    if (!id || id->IsNull()) return std::nullopt;
    return id->AsInteger();
  };
  // Search hits open the item's view, read-only, on its collection's list.
  for (const char16_t* mode : kModes) {
    const std::u16string m = mode;
    const auto list = [data](TMainWindowServices&) -> platform::TDataSet* {
      return dm9800 == data ? data->quhv_comp_data_recs : nullptr;
    };
    const auto view = [panel](TMainWindowServices& w, int32_t) {
      // The flag holds only while the view command runs. The scope guard clears it on an exception
      // too, so later commands don't stay read-only.
      w.vgb_view_only = true;
      const platform::TScopeExit done([&w] { w.vgb_view_only = false; });
      panel->lb_comp_data_recviewClick(nullptr);
    };
    // Both registrations lead to the same tile, list and command: for wine, the names wine and
    // wine_hist both open tile_wine and look up the hit by ID.
    overview::RegisterDetour(
        fm1000, m, {.Tile = u"tile_" + m, .List = list, .KeyField = u"ID", .Grid = u"gr_comp_data", .Command = view});
    overview::RegisterDetour(
        fm1000, m + u"_hist",
        {.Tile = u"tile_" + m, .List = list, .KeyField = u"ID", .Grid = u"gr_comp_data", .Command = view});
  }
  LinkCompPanelAndForms(fm1000, dm, *panel);
  return *panel;
}

}  // namespace dovra
