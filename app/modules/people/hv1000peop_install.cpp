/*
 * Ties the people panel to its window. A holder component owned by the window keeps the panel
 * alive, and InstallPeoplePanel registers the panel and publishes its methods as named slots and
 * callbacks, through which the frame and other modules reach it. The frame in turn calls the
 * passes below for layout, theme, opening, closing and going back. Detours and the calendar run
 * person commands on the current record of the contacts list; the calendar's link is made only if
 * its panel is already registered when this install runs.
 */
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/people/PeopleCardLinks.h"
#include "app/modules/people/hv1000peop.h"
#include "app/overview/Detours.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"

namespace dovra {

namespace {

// The panel's life on the window: made with the panel, it takes the panel
// along when the window goes.
class TPeoplePanelHolder : public platform::TComponent {
 public:
  // Passing the window as owner is what ties the lifetimes together: the window frees the holder,
  // and the holder frees the panel.
  explicit TPeoplePanelHolder(Tfm1000& window) : platform::TComponent(&window) { SetName(u"dovra_people_panel"); }
  ~TPeoplePanelHolder() override {
    // This body runs before the Panel member is destroyed, so the pointer is still valid when it
    // is unregistered. If the window is already in its base class's destructor, the cast gives
    // null and the step is skipped.
    if (Panel)
      if (auto* frame = dynamic_cast<Tfm1000*>(Owner())) frame->UnregisterPanel(Panel.get());
  }
  const char* ClassName() const override { return "TPeoplePanelHolder"; }
  std::unique_ptr<TPeoplePanel> Panel;
};

}  // namespace

// ---- The frame's passes ----

void TPeoplePanel::Relayout(int32_t W, int32_t H) {
  // Either side is enough to count as small: 1189 by 800 gets size 8, while 1190 by 670 gets size
  // 9.
  const bool small = W < 1190 || H < 670;
  for (vcl::TDBGrid* grid : {gr_peop_data, gr_peop_anni}) {
    grid->Font().SetName(FWindow.vgs_fontname);
    grid->Font().SetSize(small ? 8 : 9);
  }
  const bool contacts = pc_peop->ActivePageIndex() == 0;
  cx_peop_data_layout->SetVisible(contacts);
  cx_peop_data_filter->SetVisible(contacts);
  cx_peop_anni_layout->SetVisible(!contacts);
  ops::SetVisible(Named(u"nv_peop_deta"), false);
  ops::SetVisible(Named(u"nv_peop_anni"), false);
  // The font and visibility steps above run even while the panel is hidden, so it is right when it
  // appears. The steps below touch data and are skipped when the window is closing.
  if (FWindow.vgb_closing || !pn_peop->Visible()) return;
  if (contacts) {
    FWindow.Update_Data_Image(u"peop", true);
    dve::TDVEQuery& data = *FData.quhv_peop_data_recs;
    // A new layout moves no record, so the data source reports nothing; the handler is called by
    // hand, and only on an open set.
    if (data.Active()) ds_peop_data_recsDataChange(nullptr);
  }
}

void TPeoplePanel::MainActivated() {
  gr_peop_data->Repaint();
  gr_peop_anni->Repaint();
  dg_peop_image->Repaint();
}

void TPeoplePanel::ThemeChanged() {
  pn_peop->SetColor(FWindow.vgc_frame);
  pn_peop_head->SetColor(FWindow.vgc_frame);
  // The grids draw their own cells, so they must be painted again to pick up the new colours.
  gr_peop_data->Repaint();
  gr_peop_anni->Repaint();
}

void TPeoplePanel::CloseRecordSets() {
  FData.quhv_peop_data_recs->Close();
  FData.quhv_peop_anni_recs->Close();
  // The remembered statements go together with the sets they belong to, so neither outlives its
  // closed query.
  FStatement.Forget();
  FAnniStatement.Forget();
}

std::u16string TPeoplePanel::Open(const std::u16string&) {
  // The queries are opened before the view is shown, so the page finds its data. The text passed
  // in is not used, and the result is an empty string.
  proc_peop_Open_Queries(nullptr);
  lb_view_peopClick(nullptr);
  return {};
}

std::vector<TListPage> TPeoplePanel::ListPages() {
  // Looks a component up by name, for the parts that the design code keeps no member for. Renaming
  // one there means renaming it here.
  auto c = [this](const char16_t* name) { return ops::Control(Named(name)); };
  // The pages stand in the order of the tab indexes. The second one leaves out the alphabet bar,
  // the picture grid and the page control, which keep their default values.
  return {{.Navigator = c(u"nv_peop_deta"),
           .Score = pn_peop_score,
           .Right = c(u"asp_peop_data_right"),
           .Loading = pn_peop_deta_loaddata,
           .DataPanels = {c(u"pn_peop_data")},
           .AlphabetBar = c(u"pn_peop_alpha"),
           .Grid = gr_peop_data,
           .PictureGrid = dg_peop_image,
           .FindBar = pn_peop_data_find,
           .PageControl = pc_peop},
          {.Navigator = c(u"nv_peop_anni"),
           .Score = pn_anni_score,
           .Right = c(u"asp_peop_anni_right"),
           .Loading = pn_peop_anni_loaddata,
           .DataPanels = {c(u"pn_peop_anni")},
           .Grid = gr_peop_anni,
           .FindBar = pn_peop_anni_find}};
}

void TPeoplePanel::Arrived() {
  dve::TDVEQuery& data = *FData.quhv_peop_data_recs;
  // The set is asked whether it is empty only once it is known to be open. What passes is an open
  // contacts page without records, and that starts a new person at once.
  if (!pn_peop->Visible() || pc_peop->ActivePageIndex() != 0 || !data.Active() || !data.IsEmpty()) return;
  lb_peop_data_recnewClick(nullptr);
}

bool TPeoplePanel::BackOneLevel() {
  // There is one level to go back, from the anniversaries to the contacts. False tells the caller
  // that nothing was done.
  if (!pn_peop->Visible() || pc_peop->ActivePageIndex() != 1) return false;
  mm_peop_deta_show_pageClick(nullptr);
  return true;
}

// ---- Installing ----

TPeoplePanel& InstallPeoplePanel(Tfm1000& fm1000, Tdm9200& dm) {
  auto* holder = new TPeoplePanelHolder(fm1000);
  vcl::TWinControl* parent = dynamic_cast<vcl::TWinControl*>(fm1000.FindComponent(u"pn_apps_overview"));
  // If the overview panel is not found, or is not a control that can hold others, the window
  // itself becomes the parent.
  holder->Panel = std::make_unique<TPeoplePanel>(fm1000, parent ? *parent : fm1000, dm);
  TPeoplePanel* panel = holder->Panel.get();
  fm1000.RegisterPanel(u"pn_peop", panel);
  // The key is the name under which a method can be called, and two names may lead to one method:
  // lb_peop_data_recviewClick runs the grid's double click.
  const std::pair<const char16_t*, void (TPeoplePanel::*)(TObject*)> handlers[] = {
      {u"lb_view_peopClick", &TPeoplePanel::lb_view_peopClick},
      {u"pc_peopChange", &TPeoplePanel::pc_peopChange},
      {u"mm_peop_deta_show_pageClick", &TPeoplePanel::mm_peop_deta_show_pageClick},
      {u"mm_peop_anni_show_pageClick", &TPeoplePanel::mm_peop_anni_show_pageClick},
      {u"lb_peop_data_recnewClick", &TPeoplePanel::lb_peop_data_recnewClick},
      {u"bts_peop_copyClick", &TPeoplePanel::bts_peop_copyClick},
      {u"lb_peop_data_recmodClick", &TPeoplePanel::lb_peop_data_recmodClick},
      {u"lb_peop_data_recdelClick", &TPeoplePanel::lb_peop_data_recdelClick},
      {u"lb_peop_data_recviewClick", &TPeoplePanel::gr_peop_dataDblClick},
      {u"gr_peop_dataDblClick", &TPeoplePanel::gr_peop_dataDblClick},
      {u"gr_peop_anniDblClick", &TPeoplePanel::gr_peop_anniDblClick},
      {u"lb_peop_data_recimportClick", &TPeoplePanel::lb_peop_data_recimportClick},
      {u"lb_peop_data_reportClick", &TPeoplePanel::lb_peop_data_reportClick},
      {u"lb_peop_data_exportClick", &TPeoplePanel::lb_peop_data_exportClick},
      {u"lb_peop_data_mailClick", &TPeoplePanel::lb_peop_data_mailClick},
      {u"lb_peop_data_websClick", &TPeoplePanel::lb_peop_data_websClick},
      {u"lb_peop_data_searchClick", &TPeoplePanel::lb_peop_data_searchClick},
      {u"lb_peop_anni_searchClick", &TPeoplePanel::lb_peop_anni_searchClick},
      {u"bt_peop_imageClick", &TPeoplePanel::bt_peop_imageClick},
      {u"bt_peop_AClick", &TPeoplePanel::bt_peop_AClick},
      {u"proc_peop_data_exec_query", &TPeoplePanel::proc_peop_data_exec_query},
      {u"proc_peop_anni_exec_query", &TPeoplePanel::proc_peop_anni_exec_query},
  };
  for (const auto& [name, handler] : handlers)
    fm1000.Slot(name) = [panel, handler = handler](TObject* sender) { (panel->*handler)(sender); };
  fm1000.proc_peop_Open_Queries = [panel](TObject* s) { panel->proc_peop_Open_Queries(s); };
  fm1000.proc_peop_data_exec_query = [panel](TObject* s) { panel->proc_peop_data_exec_query(s); };
  fm1000.proc_peop_anni_exec_query = [panel](TObject* s) { panel->proc_peop_anni_exec_query(s); };
  overview::FilterHandler(fm1000, u"peop") = [panel](TObject* s) { panel->cx_peop_data_filterChange(s); };
  overview::FindCloseHandler(fm1000, u"peop_data") = [panel](TObject* s) { panel->bt_peop_data_find_closeClick(s); };
  overview::FindCloseHandler(fm1000, u"peop_anni") = [panel](TObject* s) { panel->bt_peop_anni_find_closeClick(s); };
  // The old callback is copied before it is replaced, so the new one can pass on queries of other
  // lists. Without this, those lists would lose their answer.
  auto previous = fm1000.ListRecordId;
  Tdm9200* data = &dm;
  fm1000.ListRecordId = [previous, data](const std::u16string& query) -> std::optional<int32_t> {
    if (query != u"quhv_peop_data_recs") return previous ? previous(query) : std::nullopt;
    // The current data module is compared with the one captured at install before the pointer is
    // used. If it has been replaced or is gone, there is no id to give.
    if (dm9200 != data) return std::nullopt;
    dve::TDVEQuery& list = *data->quhv_peop_data_recs;
    // A closed or empty list, a missing ID field and a null ID all give no value, so a caller can
    // tell "no record" from an id of 0.
    if (!list.Active() || list.IsEmpty()) return std::nullopt;
    platform::TField* id = list.FindField(u"ID");
    if (!id || id->IsNull()) return std::nullopt;
    return id->AsInteger();
  };
  LinkPeopleCards();
  // Alerts and search hits open the person's view on the contacts list.
  const auto list = [data](TMainWindowServices&) -> platform::TDataSet* {
    return dm9200 == data ? data->quhv_peop_data_recs : nullptr;
  };
  // Both codes get the same detour. The command ignores the number it is given and opens the
  // list's current record, so the list must stand on the right person before it runs.
  for (const char16_t* code : {u"peop", u"peop_hist"})
    overview::RegisterDetour(
        fm1000, code,
        {.Tile = u"tile_peop",
         .List = list,
         .KeyField = u"ID",
         .Grid = u"gr_peop_data",
         .Command = [panel](TMainWindowServices&, int32_t) { panel->gr_peop_dataDblClick(nullptr); }});
  // The calendar's anniversary rows run the person commands here.
  if (auto* plan = dynamic_cast<TPlanPanel*>(fm1000.PanelOf(u"pn_plan")))
    plan->Targets[u"P"] = TPlanTarget{.Tile = u"tile_peop",
                                      .List = list,
                                      .KeyField = u"id",
                                      .Grid = u"gr_peop_data",
                                      .View = [panel](TObject* s) { panel->gr_peop_dataDblClick(s); },
                                      .Modify = [panel](TObject* s) { panel->lb_peop_data_recmodClick(s); },
                                      .Delete = [panel](TObject* s) { panel->lb_peop_data_recdelClick(s); },
                                      .Copy = [panel](TObject* s) { panel->bts_peop_copyClick(s); }};
  // The reference stays owned by the holder; callers must not delete it or keep it longer than the
  // window.
  return *panel;
}

}  // namespace dovra
