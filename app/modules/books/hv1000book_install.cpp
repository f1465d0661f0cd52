/*
 * Builds the books panel, hands it to a holder component owned by the main window, and ties it
 * into the window's slots, detours and list lookups. InstallBookPanel runs once per window: it
 * creates holder and panel, registers the panel, then fills the slots with lambdas that carry the
 * raw panel pointer, so they are good only while the holder lives. Afterwards the window drives
 * the panel through the passes here, such as layout, theme, opening a tile and arriving on the
 * page. The window's vgs_bookmode (book, disc or film) decides which of the three lists the one
 * shared panel shows.
 */
#include "app/modules/books/hv1000book.h"
#include "app/overview/Detours.h"
#include "app/overview/Filters.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"

namespace dovra {

namespace {

// The panel's life on the window: made with the panel, it takes the panel
// along when the window goes.
class TBookPanelHolder : public platform::TComponent {
 public:
  explicit TBookPanelHolder(Tfm1000& window) : platform::TComponent(&window) { SetName(u"dovra_book_panel"); }
  // The body runs before the members are destroyed, so the frame drops its registration while the
  // panel pointer is still valid. The cast gives null once the Tfm1000 part of the owner has been
  // destroyed, and the call is then skipped.
  ~TBookPanelHolder() override {
    // While the window goes, it is a frame no more.
    if (Panel)
      if (auto* frame = dynamic_cast<Tfm1000*>(Owner())) frame->UnregisterPanel(Panel.get());
  }
  const char* ClassName() const override { return "TBookPanelHolder"; }
  std::unique_ptr<TBookPanel> Panel;
};

}  // namespace

// ---- The frame's passes ----

void TBookPanel::Relayout(int32_t W, int32_t H) {
  // One short side is enough: 1300 x 660 counts as small because 660 is below 670 and gets font
  // size 8, while exactly 1190 x 670 still gets 9.
  const bool small = W < 1190 || H < 670;
  gr_book_data->Font().SetName(FWindow.vgs_fontname);
  gr_book_data->Font().SetSize(small ? 8 : 9);
  // Page 0 is the record list and page 1 the label list, so the record layout and filter boxes and
  // the label layout box take turns.
  const bool list = pc_book->ActivePageIndex() == 0;
  cx_book_data_layout->SetVisible(list);
  cx_book_data_filter->SetVisible(list);
  cx_book_label_layout->SetVisible(!list);
  ops::SetVisible(Named(u"nv_book_deta"), false);
  ops::SetVisible(Named(u"nv_book_label"), false);
  // Fonts and boxes above are set even for a hidden panel, so they are right when it appears. The
  // picture and record work below is left out while the window closes or the panel is hidden.
  if (FWindow.vgb_closing || !pn_book->Visible()) return;
  FWindow.Update_Data_Image(FWindow.vgs_bookmode, true);
  dve::TDVEQuery& data = *FData.quhv_book_data_recs;
  // A resize moves no record, so the change handler is called by hand to run again for the current
  // row.
  if (data.Active() && !data.IsEmpty()) ds_book_data_recsDataChange(nullptr);
}

void TBookPanel::MainActivated() {
  gr_book_data->Repaint();
  dg_book_image->Repaint();
}

void TBookPanel::ThemeChanged() {
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(pn_book), static_cast<vcl::TControl*>(pn_book_head)})
    c->SetColor(FWindow.vgc_frame);
  gr_book_data->Repaint();
}

void TBookPanel::CloseRecordSets() {
  FData.quhv_book_data_recs->Close();
  FData.quhv_book_label_recs->Close();
  FStatement.Forget();
}

std::u16string TBookPanel::Open(const std::u16string& tile) {
  // Every name other than tile_disc and tile_film opens the book list, unknown names included. The
  // result is an empty string in all cases.
  if (tile == u"tile_disc")
    mm_disc_deta_show_pageClick(nullptr);
  else if (tile == u"tile_film")
    mm_film_deta_show_pageClick(nullptr);
  else
    mm_book_deta_show_pageClick(nullptr);
  return {};
}

std::vector<TListPage> TBookPanel::ListPages() {
  // Controls without a field of their own in the panel are found by name, so these strings must
  // match the component names.
  auto c = [this](const char16_t* name) { return ops::Control(Named(name)); };
  return {{.Navigator = c(u"nv_book_deta"),
           .NavButtons = {c(u"bt_nav_leftmax_book"), c(u"bt_nav_leftone_book"), c(u"bt_nav_rightone_book"),
                          c(u"bt_nav_rightmax_book")},
           .Score = pn_book_score,
           .Nav = pn_nav_book,
           .Right = c(u"asp_book_right"),
           .Loading = pn_book_deta_loaddata,
           .DataPanels = {c(u"pn_book_data")},
           .Grid = gr_book_data,
           .PictureGrid = dg_book_image,
           .FindBar = pn_book_find,
           .PageControl = pc_book}};
}

void TBookPanel::Arrived() {
  dve::TDVEQuery& data = *FData.quhv_book_data_recs;
  // Active is tested before IsEmpty, so a closed list does not count as an empty one. On an empty
  // open list the user is led straight on: to a new record for books, to the sync command for
  // discs and films.
  if (!pn_book->Visible() || pc_book->ActivePageIndex() != 0 || !data.Active() || !data.IsEmpty()) return;
  if (FWindow.vgs_bookmode == u"book")
    lb_book_data_recnewClick(nullptr);
  else
    lb_book_syncClick(nullptr);
}

// ---- Detours ----

void TBookPanel::OpenRecord(const std::u16string& mode, int32_t id, const std::function<void()>& command) {
  // The page is opened only when another mode or a hidden panel makes it necessary; mode disc
  // becomes tile_disc, which Open understands.
  if (FWindow.vgs_bookmode != mode || !pn_book->Visible()) Open(u"tile_" + mode);
  dve::TDVEQuery& data = *FData.quhv_book_data_recs;
  // If the list does not hold the ID, for instance because a filter hides it, the command is not
  // run. Otherwise it would act on whichever row happens to be current.
  if (!data.Active() || !data.Locate(u"ID", platform::Variant(id), {})) return;
  gr_book_data->Repaint();
  if (command) command();
}

// ---- Installing ----

TBookPanel& InstallBookPanel(Tfm1000& fm1000, Tdm9100& dm) {
  // No delete is needed here: the constructor passes the window on as owner, and the holder owns
  // the panel.
  auto* holder = new TBookPanelHolder(fm1000);
  vcl::TWinControl* parent = dynamic_cast<vcl::TWinControl*>(fm1000.FindComponent(u"pn_apps_overview"));
  holder->Panel = std::make_unique<TBookPanel>(fm1000, parent ? *parent : fm1000, dm);
  TBookPanel* panel = holder->Panel.get();
  dm.LWindow = &fm1000;
  fm1000.RegisterPanel(u"pn_book", panel);
  // Names on the left are the slot keys the window calls by and must be kept letter for letter. A
  // new command needs a row here to become reachable by name.
  const std::pair<const char16_t*, void (TBookPanel::*)(TObject*)> handlers[] = {
      {u"mm_book_deta_show_pageClick", &TBookPanel::mm_book_deta_show_pageClick},
      {u"mm_disc_deta_show_pageClick", &TBookPanel::mm_disc_deta_show_pageClick},
      {u"mm_film_deta_show_pageClick", &TBookPanel::mm_film_deta_show_pageClick},
      {u"lb_view_bookClick", &TBookPanel::lb_view_bookClick},
      {u"pc_bookChange", &TBookPanel::pc_bookChange},
      {u"gr_book_dataDblClick", &TBookPanel::gr_book_dataDblClick},
      {u"lb_book_data_recnewClick", &TBookPanel::lb_book_data_recnewClick},
      {u"bts_book_copyClick", &TBookPanel::bts_book_copyClick},
      {u"lb_book_data_recmodClick", &TBookPanel::lb_book_data_recmodClick},
      {u"lb_book_data_recdelClick", &TBookPanel::lb_book_data_recdelClick},
      {u"lb_book_data_recviewClick", &TBookPanel::lb_book_data_recviewClick},
      {u"lb_book_data_reclendClick", &TBookPanel::lb_book_data_reclendClick},
      {u"lb_book_data_recimportClick", &TBookPanel::lb_book_data_recimportClick},
      {u"lb_book_data_searchClick", &TBookPanel::lb_book_data_searchClick},
      {u"lb_book_syncClick", &TBookPanel::lb_book_syncClick},
      {u"bt_book_imageClick", &TBookPanel::bt_book_imageClick},
      {u"bt_book_alpha_swapClick", &TBookPanel::bt_book_alpha_swapClick},
      {u"bt_book_AClick", &TBookPanel::bt_book_AClick},
      {u"bt_book_find_closeClick", &TBookPanel::bt_book_find_closeClick},
      {u"lb_book_data_labelClick", &TBookPanel::lb_book_data_labelClick},
      {u"lb_book_label_detaClick", &TBookPanel::lb_book_label_detaClick},
      {u"bts_book_label_viewClick", &TBookPanel::bts_book_label_viewClick},
      {u"lb_book_label_printClick", &TBookPanel::lb_book_label_printClick},
      {u"lb_book_label_toggle_ynClick", &TBookPanel::lb_book_label_toggle_ynClick},
      {u"lb_book_label_delete_histClick", &TBookPanel::lb_book_label_delete_histClick},
      {u"proc_book_data_exec_query", &TBookPanel::proc_book_data_exec_query},
      {u"proc_book_label_exec_query", &TBookPanel::proc_book_label_exec_query},
  };
  // The table is local to this call, so each lambda takes its own copy of the member pointer.
  for (const auto& [name, handler] : handlers)
    fm1000.Slot(name) = [panel, handler = handler](TObject* sender) { (panel->*handler)(sender); };
  fm1000.proc_book_Open_Queries = [panel](TObject* s) { panel->proc_book_Open_Queries(s); };
  fm1000.proc_book_label_show = [panel](TObject* s) { panel->proc_book_label_show(s); };
  overview::FilterHandler(fm1000, u"book") = [panel](TObject* s) { panel->cx_book_data_filterChange(s); };
  for (const char16_t* view : {u"book_data", u"disc_data", u"film_data"})
    overview::FindCloseHandler(fm1000, view) = [panel](TObject* s) { panel->bt_book_find_closeClick(s); };
  // The earlier lookup is kept and asked for every other query name, so several modules can share
  // this one slot.
  auto previous = fm1000.ListRecordId;
  Tdm9100* data = &dm;
  fm1000.ListRecordId = [previous, data](const std::u16string& query) -> std::optional<int32_t> {
    if (query != u"quhv_book_data_recs") return previous ? previous(query) : std::nullopt;
    // The captured pointer is compared with the current dm9100 before it is used, so a data module
    // that was replaced or cleared there is not touched.
    if (dm9100 != data) return std::nullopt;
    dve::TDVEQuery& list = *data->quhv_book_data_recs;
    // A closed list, an empty list and a null ID all give no value, so callers cannot mistake them
    // for record 0.
    if (!list.Active() || list.IsEmpty()) return std::nullopt;
    platform::TField* id = list.FindField(u"ID");
    if (!id || id->IsNull()) return std::nullopt;
    return id->AsInteger();
  };
  // The Show_New_Menu slot on screen: only the e-book import tile is ours.
  auto menu = fm1000.Show_New_Menu;
  // The earlier menu handler runs first, so the visibility set here for the import tile has the
  // last word. On pn_book in disc mode, for example, the tile ends up hidden.
  fm1000.Show_New_Menu = [menu, w = &fm1000](const std::u16string& page) {
    if (menu) menu(page);
    if (page == u"pn_book") ops::SetVisible(w->FindComponent(u"bt_book_epub_import"), w->vgs_bookmode == u"book");
  };
  // Lent-item alerts open the lending, search hits the view, each on its
  // mode's list.
  for (const char16_t* mode : books::kModes) {
    const std::u16string m = mode;
    // The data module is checked when the detour runs, not when it is registered, since it may
    // have changed in between.
    const auto list = [data](TMainWindowServices&) -> platform::TDataSet* {
      return dm9100 == data ? data->quhv_book_data_recs : nullptr;
    };
    overview::RegisterDetour(fm1000, m,
                             {.Tile = u"tile_" + m,
                              .List = list,
                              .KeyField = u"ID",
                              .Grid = u"gr_book_data",
                              .Command = [panel](TMainWindowServices&, int32_t) {
                                panel->gr_book_data->Repaint();
                                panel->lb_book_data_reclendClick(nullptr);
                              }});
    // Mode disc thus gets two detours, disc and disc_hist, with the same tile, list and key; only
    // the final command differs.
    overview::RegisterDetour(
        fm1000, m + u"_hist",
        {.Tile = u"tile_" + m,
         .List = list,
         .KeyField = u"ID",
         .Grid = u"gr_book_data",
         .Command = [panel](TMainWindowServices&, int32_t) { panel->lb_book_data_recviewClick(nullptr); }});
  }
  return *panel;
}

}  // namespace dovra
