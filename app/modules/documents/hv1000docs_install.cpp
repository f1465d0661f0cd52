/*
 * Puts the documents panel on the main window and answers the window's calls to it.
 * InstallDocsPanel builds the panel inside a holder the window owns, then fills the window's
 * slots, hooks, detours and calendar targets with lambdas that keep a bare pointer to it, so the
 * panel has to live as long as they can be called. Documents and password entries share one query
 * and one grid; the window's vgs_docsmode tells them apart, so Open sets the mode before it runs
 * the query and shows the page last.
 */
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/documents/DocsRecordView.h"
#include "app/modules/documents/DocsSave.h"
#include "app/modules/documents/hv1000docs.h"
#include "app/overview/Detours.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Shell.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// The panel's life on the window: made with the panel, it takes the panel
// along when the window goes.
class TDocsPanelHolder : public platform::TComponent {
 public:
  explicit TDocsPanelHolder(Tfm1000& window) : platform::TComponent(&window) { SetName(u"dovra_docs_panel"); }
  // Unregisters in the body, because the Panel member is destroyed only after it and the window
  // must drop the pointer first. If the window's own destructor has already finished, the cast
  // gives null and the step is skipped.
  ~TDocsPanelHolder() override {
    if (Panel)
      if (auto* frame = dynamic_cast<Tfm1000*>(Owner())) frame->UnregisterPanel(Panel.get());
  }
  const char* ClassName() const override { return "TDocsPanelHolder"; }
  std::unique_ptr<TDocsPanel> Panel;
};

}  // namespace

// ---- The frame's passes ----

void TDocsPanel::Relayout(int32_t W, int32_t H) {
  // Either side alone makes the window small: 1200 by 660 gives font size 8, and 1190 by 670 is
  // the least that gives 9.
  const bool small = W < 1190 || H < 670;
  gr_docs_data->Font().SetName(FWindow.vgs_fontname);
  gr_docs_data->Font().SetSize(small ? 8 : 9);
  ops::SetVisible(Named(u"nv_docs_deta"), false);
}

void TDocsPanel::MainActivated() {
  gr_docs_data->Repaint();
}

void TDocsPanel::ThemeChanged() {
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(pn_docs), static_cast<vcl::TControl*>(pn_docs_head)})
    c->SetColor(FWindow.vgc_frame);
  gr_docs_data->Repaint();
}

// The remembered statement goes with the rows; kept, it would describe a result that is no longer
// open.
void TDocsPanel::CloseRecordSets() {
  FData.quhv_docs_data_recs->Close();
  FStatement.Forget();
}

// The two known tiles switch the mode and query afresh; another name shows the panel in the mode
// it has. The answer is an empty string either way.
std::u16string TDocsPanel::Open(const std::u16string& tile) {
  if (tile == u"tile_pass" || tile == u"tile_docs") {
    FWindow.vgs_docsmode = tile == u"tile_pass" ? kPasswordMode : kDocumentMode;
    // The other mode's statement is not this one's, whatever the index.
    FStatement.Forget();
    proc_docs_Open_Queries(nullptr);
  }
  lb_view_docsClick(nullptr);
  return {};
}

std::vector<TListPage> TDocsPanel::ListPages() {
  auto c = [this](const char16_t* name) { return ops::Control(Named(name)); };
  return {{.Navigator = c(u"nv_docs_deta"),
           .NavButtons = {c(u"bt_nav_leftmax_docs"), c(u"bt_nav_leftone_docs"), c(u"bt_nav_rightone_docs"),
                          c(u"bt_nav_rightmax_docs")},
           .Score = pn_docs_score,
           .Nav = c(u"pn_nav_docs"),
           .Right = c(u"asp_docs_right"),
           .Loading = pn_docs_deta_loaddata,
           .DataPanels = {c(u"pn_docs_data")},
           .Grid = gr_docs_data,
           .FindBar = pn_docs_find,
           .PageControl = pc_docs}};
}

void TDocsPanel::Arrived() {
  dve::TDVEQuery& data = *FData.quhv_docs_data_recs;
  // Active is tested before IsEmpty, so a closed query is not taken for an empty list. Only an
  // open list without rows goes straight to the new-record command.
  if (!pn_docs->Visible() || !data.Active() || !data.IsEmpty()) return;
  lb_docs_data_recnewClick(nullptr);
}

// ---- Detours ----

void TDocsPanel::OpenRecord(const std::u16string& mode, int32_t id, const std::function<void()>& command) {
  // Opens again only for the other mode or a hidden panel; otherwise the list on screen stays as
  // it is.
  if (Mode() != mode || !pn_docs->Visible()) Open(mode == kPasswordMode ? u"tile_pass" : u"tile_docs");
  dve::TDVEQuery& data = *FData.quhv_docs_data_recs;
  // Locate makes the record current, which the command relies on. When the id is not found the
  // command is not run, so it cannot act on another row.
  if (!data.Active() || !data.Locate(u"ID", platform::Variant(id), {})) return;
  gr_docs_data->Repaint();
  if (command) command();
}

// ---- Installing ----

TDocsPanel& InstallDocsPanel(Tfm1000& fm1000, Tdm9300& dm) {
  auto* holder = new TDocsPanelHolder(fm1000);
  vcl::TWinControl* parent = dynamic_cast<vcl::TWinControl*>(fm1000.FindComponent(u"pn_apps_overview"));
  holder->Panel = std::make_unique<TDocsPanel>(fm1000, parent ? *parent : fm1000, dm);
  TDocsPanel* panel = holder->Panel.get();
  panel->OpenTarget = [](std::u16string_view target) { return platform::ShellOpen(target); };
  fm1000.RegisterPanel(u"pn_docs", panel);
  const std::pair<const char16_t*, void (TDocsPanel::*)(TObject*)> handlers[] = {
      {u"lb_view_docsClick", &TDocsPanel::lb_view_docsClick},
      {u"pc_docsChange", &TDocsPanel::pc_docsChange},
      {u"cx_docs_data_layoutChange", &TDocsPanel::cx_docs_data_layoutChange},
      {u"gr_docs_dataDblClick", &TDocsPanel::gr_docs_dataDblClick},
      {u"lb_docs_data_recnewClick", &TDocsPanel::lb_docs_data_recnewClick},
      {u"bts_docs_copyClick", &TDocsPanel::bts_docs_copyClick},
      {u"lb_docs_data_recmodClick", &TDocsPanel::lb_docs_data_recmodClick},
      {u"lb_docs_data_recdelClick", &TDocsPanel::lb_docs_data_recdelClick},
      {u"lb_docs_data_recviewClick", &TDocsPanel::lb_docs_data_recviewClick},
      {u"lb_docs_data_searchClick", &TDocsPanel::lb_docs_data_searchClick},
      {u"lb_docs_data_reportClick", &TDocsPanel::lb_docs_data_reportClick},
      {u"lb_docs_data_exportClick", &TDocsPanel::lb_docs_data_exportClick},
      {u"lb_docs_data_mailClick", &TDocsPanel::lb_docs_data_mailClick},
      {u"lb_docs_data_websClick", &TDocsPanel::lb_docs_data_websClick},
      {u"lb_docs_data_vcalClick", &TDocsPanel::lb_docs_data_vcalClick},
      {u"bts_docs_fileClick", &TDocsPanel::bts_docs_fileClick},
      {u"bts_docs_to_passClick", &TDocsPanel::bts_docs_to_passClick},
      {u"bts_docs_helpClick", &TDocsPanel::bts_docs_helpClick},
      {u"bt_docs_AClick", &TDocsPanel::bt_docs_AClick},
      {u"bt_docs_find_closeClick", &TDocsPanel::bt_docs_find_closeClick},
      {u"mm_docs_deta_show_pageClick", &TDocsPanel::mm_docs_deta_show_pageClick},
  };
  // The table is local to this function, so the lambdas take copies of the panel pointer and the
  // method pointer, not references into it.
  for (const auto& [name, handler] : handlers)
    fm1000.Slot(name) = [panel, handler = handler](TObject* sender) { (panel->*handler)(sender); };
  fm1000.proc_docs_Open_Queries = [panel](TObject* s) { panel->proc_docs_Open_Queries(s); };
  fm1000.proc_docs_data_exec_query = [panel](TObject* s) { panel->proc_docs_data_exec_query(s); };
  // The window's drop hands on its first file: only while the window is
  // the active one, and only an existing regular file.
  fm1000.proc_docs_drop_file = [panel, w = &fm1000](const std::u16string& file) {
    panel->DropFiles({file}, vcl::Screen().ActiveForm() == w);
  };
  overview::FilterHandler(fm1000, u"docs") = [panel](TObject* s) { panel->cx_docs_data_filterChange(s); };
  overview::FindCloseHandler(fm1000, u"docs_data") = [panel](TObject* s) { panel->bt_docs_find_closeClick(s); };
  auto previous = fm1000.ListRecordId;
  Tdm9300* data = &dm;
  // Chained: other queries go on to the handler that was here before, or to nullopt if there was
  // none. The captured data module is compared with the current dm9300 before it is used, so a
  // replaced one is not touched.
  fm1000.ListRecordId = [previous, data](const std::u16string& query) -> std::optional<int32_t> {
    if (query != u"quhv_docs_data_recs") return previous ? previous(query) : std::nullopt;
    if (dm9300 != data) return std::nullopt;
    return DocsCurrentId(*data);
  };
  const auto list = [data](TMainWindowServices&) -> platform::TDataSet* {
    return dm9300 == data ? data->quhv_docs_data_recs : nullptr;
  };
  // A document's alert opens its modify form, a search hit its view; a
  // password entry's hit opens in its own mode whatever the panel shows.
  overview::RegisterDetour(
      fm1000, u"docs",
      {.Tile = u"tile_docs",
       .List = list,
       .KeyField = u"ID",
       .Grid = u"gr_docs_data",
       .Command = [panel](TMainWindowServices&, int32_t) { panel->lb_docs_data_recmodClick(nullptr); }});
  overview::RegisterDetour(
      fm1000, u"docs_hist",
      {.Tile = u"tile_docs",
       .List = list,
       .KeyField = u"ID",
       .Grid = u"gr_docs_data",
       .Command = [panel](TMainWindowServices&, int32_t) { panel->lb_docs_data_recviewClick(nullptr); }});
  // Same list and grid as above; tile_pass is what makes Open switch to the password mode. The id
  // handed to the command is ignored, so the row has to be current by then.
  overview::RegisterDetour(
      fm1000, u"pass_hist",
      {.Tile = u"tile_pass",
       .List = list,
       .KeyField = u"ID",
       .Grid = u"gr_docs_data",
       .Command = [panel](TMainWindowServices&, int32_t) { panel->lb_docs_data_recviewClick(nullptr); }});
  // The calendar's document entries run the panel's four commands.
  if (auto* plan = dynamic_cast<TPlanPanel*>(fm1000.PanelOf(u"pn_plan")))
    plan->Targets[u"D"] = {.Tile = u"tile_docs",
                           .List = list,
                           .KeyField = u"id",
                           .Grid = u"gr_docs_data",
                           .View = [panel](TObject* s) { panel->lb_docs_data_recviewClick(s); },
                           .Modify = [panel](TObject* s) { panel->lb_docs_data_recmodClick(s); },
                           .Delete = [panel](TObject* s) { panel->lb_docs_data_recdelClick(s); },
                           .Copy = [panel](TObject* s) { panel->bts_docs_copyClick(s); }};
  // The reference stays good while the window keeps the holder. Calendar targets are set only if
  // the plan panel was registered before this call, so that one has to be installed first.
  return *panel;
}

}  // namespace dovra
