/*
 * Shows the stored hits of the global search in the overview grid and opens one of them in its
 * module. Entering the search mode binds the grid to the hits query and starts the read-ahead; the
 * load reopens the query, measures the columns and sets the count and buttons. Opening a hit
 * passes through the start screen to the module's tile with the view-only flag on, runs the
 * registered detour and comes back to the same row. During that trip the caption of lb_tempmeteo
 * marks a return, which the entry and load code test. Callers reach these functions through
 * commands registered by name at installation.
 */
#include "app/overview/Detours.h"
#include "app/overview/Filters.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/shell/StartScreen.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra::overview {

namespace vcl = platform::vcl;

namespace {

constexpr int32_t kRowHeight = 24;
constexpr int32_t kTitleHeight = 20;

// The callback is optional; while it is unset the grid is left as it is.
void RepaintTrick(TMainWindowServices& w, vcl::TControl* grid) {
  if (w.Move_Grid_Width_And_Back) w.Move_Grid_Width_And_Back(grid);
}

// The bottom text and its left part in the colours of an empty or a filled
// list.
void BottomColours(TMainWindowServices& w, TOverviewPanel& page, bool filled) {
  for (vcl::TPanel* p : {page.pn_over_data_bottom_text, page.pn_over_data_bottom_left}) {
    // A filled list shows white on the frame colour, an empty one the frame colour on white.
    p->SetColor(filled ? w.vgc_frame : vcl::clWhite);
    p->Font().SetColor(filled ? vcl::clWhite : w.vgc_frame);
  }
}

// Refreshes the hits keeping the current row, the grid's loading flag set
// meanwhile; a row no longer there gives the first.
void RefreshKeepingRow(TMainWindowServices& w, TOverviewPanel& page, dve::TDVEQuery& q) {
  // A closed query stays closed, and neither the loading flag nor the controls are touched.
  if (!q.Active()) return;
  w.vgb_grid_loading = true;
  platform::TScopeExit loaded([&w] { w.vgb_grid_loading = false; });
  const int32_t row = q.IsEmpty() ? 0 : q.RecNo();
  q.DisableControls();
  // Scope guards unwind in reverse order, so the controls come back on while vgb_grid_loading is
  // still true. Both are restored as well when Refresh throws.
  platform::TScopeExit enable([&q] { q.EnableControls(); });
  q.Refresh();
  q.First();
  q.Last();
  q.First();
  // With the cursor on row 7 of 9 and 5 rows left after the refresh, 7 <= 5 fails and the cursor
  // stays on the first row. Row 0 stands for a list that was empty before.
  if (row > 0 && row <= q.RecordCount()) q.SetRecNo(row);
  page.gr_over_data_123->Invalidate();
}

// The detour's way back and forth through the start screen, with the
// no-update marker held while it passes there.
void PassStart(TMainWindowServices& w) {
  platform::TComponent* marker = w.Named(u"lb_alerts_update_status");
  // The caption is still set on return; gr_over_data_search_View clears it after the second pass,
  // and its scope guard does so on an exception.
  ops::SetCaption(marker, u"no update");
  if (const TSlides& s = Slides(w); s.ToStart) s.ToStart();
}
void OpenTile(TMainWindowServices& w, const std::u16string& tile) {
  if (const TSlides& s = Slides(w); s.OpenTile && !tile.empty()) s.OpenTile(tile);
}

// The module's part of a detour: its tile, the record located and its
// view; nothing opens without an entry or when the record is gone.
void OpenRecord(TMainWindowServices& w, const std::u16string& link, int32_t id) {
  // The link is the text stored with the hit, and it has to equal the name a detour was registered
  // under, as "fm9945" is in InstallSearch.
  const TDetour* found = FindDetour(w, link);
  if (!found) return;
  const TDetour detour = *found;  // a command may register again
  OpenTile(w, detour.Tile);
  // The list is asked for after the tile is opened and has to be active by then. A detour without
  // a list skips the locating and goes straight on to its grid and command.
  if (detour.List) {
    platform::TDataSet* list = detour.List(w);
    if (!list || !list->Active() || !list->Locate(detour.KeyField, platform::Variant(id), {})) return;
  }
  if (!detour.Grid.empty()) {
    platform::TComponent* grid = w.Named(detour.Grid);
    auto* g = dynamic_cast<vcl::TDBGrid*>(grid);
    // Stays null for a component that is no TDBGrid or has no data source, and the repaint below
    // is then skipped.
    platform::TDataSet* data = g && g->DataSource() ? g->DataSource()->DataSet() : nullptr;
    if (data && data->RecordCount() <= 1) RepaintTrick(w, ops::Control(grid));
  }
  if (detour.Command) detour.Command(w, id);
}

}  // namespace

std::u16string HitBottomText(TMainWindowServices& w, int32_t row, int32_t count, platform::TDateTime at,
                             const std::u16string& searchWord) {
  if (vcl::TForm* chooser = w.FindForm(u"fm8600")) w.proc_search_all_multi_text(8600, 0, chooser);
  const platform::TFormatSettings& fs = w.FormatSettings;
  // Row 3 of 12 for the word "r&b" found at 14:05 ends in [3/12], the day, the date, "@ 14:05" and
  // "r&&b" in quotes. The ampersand is doubled because a caption would take a single one as the
  // mark of a shortcut letter.
  return TextByKey(w, u"lb_info", 8600, 0) + u": [" + MyIntToStr(row, fs) + u"/" + MyIntToStr(count, fs) + u"] " +
         // The day and the date as the language writes them ("Monday",
         // "December"; lower-cased they were wrong in every language).
         w.proc_global_daycaption(at) + u", " + w.proc_global_datecaption(at) + u" @ " +
         platform::FormatDateTime(u"hh:nn", at, fs) + u" - \"" +
         platform::ReplaceAll(platform::Trim(searchWord), u"&", u"&&") + u"\"";
}

void bts_over_searchClick(TMainWindowServices& w, TOverviewPanel& page) {
  if (w.vgb_page_changing || !dm9000) return;
  page.pn_over_grid_left->SetColor(w.vgc_frame);
  page.pn_over_grid_top->SetColor(w.vgc_frame);
  page.ds_globsearch->SetDataSet(dm9000->quhv_syst_globsearch);
  // The data source is also the mode: TOverviewPanel::Mode compares it with ds_globsearch, so
  // painting and column fitting treat the rows as hits from here on.
  page.gr_over_data_123->SetDataSource(page.ds_globsearch);
  page.nv_over_data->SetDataSource(page.ds_globsearch);
  proc_search_and_find(w, u"over_data", ops::Caption(w.Named(u"lb_view_over")), MainCaption(w, u"mm_search"));
  // The bar below the grid carries the hit's line while the find bar is open.
  page.pn_over_data_bottom_global->SetVisible(page.pn_over_find->Visible());
  // "NOTEMPOK" contains "TEMPOK", so both captions set by gr_over_data_search_View count as a
  // return; an empty caption is a fresh entry.
  const bool returning = ops::Caption(w.Named(u"lb_tempmeteo")).find(u"TEMPOK") != std::u16string::npos;
  page.bt_over_globsearch->SetDefault(returning);
  page.bts_over_view->SetDefault(!returning);
  if (vcl::TDBGrid& g = *page.gr_over_data_123; g.Visible()) {
    g.SetDefaultRowHeight(kRowHeight);
    g.SetTitleRowHeight(kTitleHeight);
    if (dve::TDVEQuery& q = *dm9000->quhv_syst_globsearch; q.Active()) q.First();
    RepaintTrick(w, &g);
  }
  // While the word is typed the steps' rows are read on a worker.
  ReadSearchRowsAhead(w);
}

void Load_Over_Data_Grid_Search(TMainWindowServices& w, TOverviewPanel& page) {
  if (!dm9000) return;
  if (vcl::TForm* todo = w.FindForm(u"fm1490")) w.proc_search_all_multi_text(1490, 0, todo);
  vcl::TDBGrid& g = *page.gr_over_data_123;
  page.ds_globsearch->SetDataSet(dm9000->quhv_syst_globsearch);
  g.SetDataSource(page.ds_globsearch);
  vcl::TDBGridColumns& columns = g.Columns();
  // The totals and messages use five columns of the same grid, so the others are hidden here;
  // BindColumns shows them again.
  for (int32_t i = 0; i < columns.Count(); ++i) columns[i]->SetVisible(i < 3);
  static const char16_t* const kFields[3] = {u"hv_syst_globsearch_id", u"hv_syst_globsearch_table",
                                             u"hv_syst_globsearch_table_title"};
  const std::u16string titles[3] = {u"", MainCaption(w, u"mm_view"), TextByKey(w, u"lb_desc", 1490, 0)};
  for (int32_t i = 0; i < 3; ++i) {
    columns[i]->SetFieldName(kFields[i]);
    columns[i]->Title().SetCaption(titles[i]);
  }
  dve::TDVETable& table = *dm9000->tbhv_syst_globsearch;
  if (!table.Active()) table.Open();
  table.First();
  dve::TDVEQuery& q = *dm9000->quhv_syst_globsearch;
  // Closing and opening runs the statement again, so hits written since the last load appear.
  q.Close();
  q.Open();
  // Column 1 holds the module's caption after its icon.
  vcl::TCanvas& canvas = g.Canvas();
  // Widths are measured in the font the cells are painted with; another font left on the canvas
  // would give wrong columns.
  canvas.Font.Assign(g.Font());
  int32_t w1 = canvas.TextWidth(titles[1]);
  q.DisableControls();
  {
    platform::TScopeExit enable([&q] { q.EnableControls(); });
    platform::TField* caption = q.FieldByName(u"hv_syst_globsearch_table");
    // The 22 pixels make room for the icon, as the painter starts this text 24 pixels in. A widest
    // caption of 90 gives 112, and with the 15 added below a column of 127, where the text ends at
    // 114.
    for (q.First(); !q.Eof(); q.Next()) w1 = std::max(w1, canvas.TextWidth(caption->AsString()) + 22);
    q.First();
  }
  RepaintTrick(w, &g);
  g.SetVisible(true);
  const int32_t n = q.RecordCount();
  columns[0]->SetWidth(canvas.TextWidth(platform::IntToStr(n)) + 30);
  columns[1]->SetWidth(w1 + 15);
  // Gives column 2 the room left over, so columns 0 and 1 must have their widths by now.
  page.FitLastColumn();
  g.SetDefaultRowHeight(kRowHeight);
  g.SetTitleRowHeight(kTitleHeight);
  q.First();
  RepaintTrick(w, &g);

  const std::u16string none = ops::Caption(w.Named(u"lb_plan_entry_null"));
  const char16_t separator = w.FormatSettings.ThousandSeparator;
  if (n == 0) {
    page.pn_over_score->SetCaption(none);
    BottomColours(w, page, false);
  } else {
    page.pn_over_score->SetCaption(n == 1 ? ops::Caption(w.Named(u"lb_plan_entry_one"))
                                          : CountCaption(n, separator) + u" " +
                                                ops::Caption(w.Named(u"lb_plan_entry_more")));
    BottomColours(w, page, true);
  }
  page.bts_over_report->SetEnabled(n > 0);
  page.bts_over_view->SetEnabled(n > 0);
  platform::TComponent* total = w.Named(u"lb_apps_recs_total");
  if (n == 0) {
    ops::SetCaption(total, u"");
    ops::SetVisible(total, false);
  }
  // The total is written only while the page is visible; with no hits it has already been emptied
  // and hidden above.
  if (page.pn_over->Visible()) {
    ops::SetCaption(total, CountCaption(n, separator));
    ops::SetVisible(total, n > 0);
  }
  RefreshKeepingRow(w, page, q);
  // Back from an opened hit the find bar hands the focus to the hits, which
  // may only now show.
  if (ops::Caption(w.Named(u"lb_tempmeteo")).find(u"TEMPOK") != std::u16string::npos && page.pn_over_find->Visible())
    ops::FocusIfShowing(&g);
}

void gr_over_data_search_View(TMainWindowServices& w, TOverviewPanel& page) {
  if (!dm9000) return;
  dve::TDVEQuery& q = *dm9000->quhv_syst_globsearch;
  if (!q.Active() || q.IsEmpty()) return;
  w.proc_status(1, u"R");
  // Row, link and id are read before leaving, because the trip may move or close the query; it is
  // reopened below if it was closed.
  const int32_t r = q.RecNo();
  const std::u16string link = q.FieldByName(u"hv_syst_globsearch_table_link")->AsString();
  const int32_t id = q.FieldByName(u"hv_syst_globsearch_table_id")->AsInteger();
  platform::TComponent* returnMarker = w.Named(u"lb_tempmeteo");
  platform::TComponent* noUpdate = w.Named(u"lb_alerts_update_status");
  ops::SetCaption(returnMarker, ops::Visible(w.Named(u"tile_meto")) ? u"TEMPOK" : u"NOTEMPOK");
  // Whichever way the detour ends, its markers and the view-only flag go.
  platform::TScopeExit ended([&] {
    ops::SetCaption(noUpdate, u"");
    ops::SetCaption(returnMarker, u"");
    w.vgb_view_only = false;
  });
  PassStart(w);
  // Set only after the first pass through the start screen and cleared after the second, so the
  // flag covers the module's opening.
  w.vgb_view_only = true;
  OpenRecord(w, link, id);
  PassStart(w);
  // These two are cleared here instead of by the guard, because the return tile must open without
  // them, while the return marker has to stay set until that tile has opened.
  ops::SetCaption(noUpdate, u"");
  w.vgb_view_only = false;
  OpenTile(w, u"tile_search_back");
  ops::SetCaption(returnMarker, u"");
  if (!q.Active()) q.Open();
  const int32_t n = q.RecordCount();
  // From row 5 of 9 the cursor goes back to row 5; with fewer rows than r it is not moved here.
  if (n >= r) q.SetRecNo(r);
  if (n <= 1) {
    RepaintTrick(w, page.gr_over_data_123);
    if (n == 1) q.First();
  } else if (q.RecNo() == 1) {
    q.First();
  }
  // Called by hand so that the handler runs even when the steps above did not change the row.
  if (q.AfterScroll) q.AfterScroll(&q);
  w.proc_status(0, u"G");
}

void InstallSearch(TMainWindowServices& w, TOverviewPanel* page) {
  // The commands keep plain pointers to the window and the page, so both must outlive every call
  // of them.
  TMainWindowServices* p = &w;
  Command(w, u"GlobalDovraSearchClear") = [p](platform::TObject*) { GlobalDovraSearchClear(*p); };
  Command(w, u"ed_over_globsearchChange") = [p](platform::TObject*) { ed_over_globsearchChange(*p); };
  Command(w, u"bt_over_globsearchClick") = [p](platform::TObject*) { bt_over_globsearchClick(*p); };
  Command(w, u"bt_over_globsearch_resultClick") = [p](platform::TObject*) { bt_over_globsearch_resultClick(*p); };
  w.GlobalDovraSearchClear = [p](platform::TObject*) { GlobalDovraSearchClear(*p); };
  w.StopBackgroundReads = [p](platform::TObject*) { EndSearchRowsAhead(*p); };
  // This entry has no list, so OpenRecord locates nothing, and the record's id is ignored by its
  // command.
  RegisterDetour(w, u"fm9945",
                 {.Tile = u"tile_info", .Grid = u"gr_over_data_123", .Command = [](TMainWindowServices& win, int32_t) {
                    if (const auto& whoami = Command(win, u"bts_over_whoamiClick")) whoami(&win);
                  }});
  // The commands above need no page; those below work on its controls and are left unregistered
  // without one.
  if (!page) return;
  const auto searchMode = [p, page](platform::TObject*) { bts_over_searchClick(*p, *page); };
  const auto load = [p, page](platform::TObject*) { Load_Over_Data_Grid_Search(*p, *page); };
  Command(w, u"bts_over_searchClick") = searchMode;
  Command(w, u"Load_Over_Data_Grid_Search") = load;
  Command(w, u"gr_over_data_search_View") = [p, page](platform::TObject*) { gr_over_data_search_View(*p, *page); };
  // A Tfm1000 also holds these handlers in its own slots, and both places must lead to the same
  // functions.
  if (auto* frame = dynamic_cast<Tfm1000*>(&w)) {
    frame->Slot(u"bts_over_searchClick") = searchMode;
    frame->Slot(u"Load_Over_Data_Grid_Search") = load;
    frame->Slot(u"GlobalDovraSearchClear") = [p](platform::TObject*) { GlobalDovraSearchClear(*p); };
  }
}

}  // namespace dovra::overview
