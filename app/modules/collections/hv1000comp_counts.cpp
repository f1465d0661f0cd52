/*
 * Keeps the panel in step with its list query: the count texts, the usable commands, the sum of
 * the numdesc field, and the find and filter state. A new filter choice or find text normally ends
 * in ed_comp_findChange, which filters the list, sums it through ShowNumberTotal and counts it
 * through comp_count_recs. The count goes through ListState to CompCommandStates, and the answer
 * is spread over the labels first, then the tiles that copy them, then the view on show. All of
 * this works on the one query in FData, with the filter condition kept in FWindow.vgs_list_filter.
 */
#include "app/modules/collections/hv1000comp.h"
#include "app/overview/Filters.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// The commands every count turns off first and on again for a list with
// rows (the web site's, the report's and the export's by their own rules).
constexpr const char16_t* kCountedCommands[] = {u"lb_comp_data_recmod", u"lb_comp_data_recdel", u"lb_comp_data_recview",
                                                u"lb_comp_data_webs",   u"tb_recmod",           u"tb_recdel",
                                                u"tb_recview",          u"tb_search",           u"bts_comp_move",
                                                u"bts_comp_hist"};

}  // namespace

// Gathers the facts that CompCommandStates and CompSupplierTiles decide on, read afresh at each
// call. The count comes from the caller, so SetSupplierTiles can pass 1 for the current row
// without counting again.
TCompListState TCompPanel::ListState(int64_t count) {
  return {.Count = count,
          .FindOpen = pn_comp_find->Visible(),
          .PictureView = View() == u"I",
          .WeatherAllowed = FWindow.vgb_meteo_ok && FWindow.vgb_web_weather,
          .ReportReady = FWindow.FindForm(u"fm8800") != nullptr,
          .ExportReady = FWindow.HasSlot(u"proc_export_views"),
          .MapReady = FWindow.FindForm(u"fm1098") != nullptr,
          .MapAllReady = FWindow.FindForm(u"fm1097") != nullptr,
          .WeatherReady = static_cast<bool>(FWindow.Meteo_Main)};
}

// ---- Counting ----

void TCompPanel::comp_count_recs(const std::u16string& vps_type) {
  const std::u16string& mode = FWindow.vgs_compmode;
  const TCompCollection& c = CompCollection(mode);
  const std::u16string word = FilteredWord(FWindow.TextByKey(u"lb_filteredyesno", 8100, 0));
  const TCompCountWords words = CompCountWords(mode, Caption(c.Plural), Caption(c.Singular));
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  // A closed query counts as 0, so everything below treats it like an empty list.
  auto count = [&list] { return list.Active() ? static_cast<int64_t>(list.RecordCount()) : 0; };
  int64_t n = count();
  if (n == 0 && vps_type == u"Y" && pn_comp_find->Visible()) {
    // A re-run that leaves the find nothing: the bar closes, the list
    // comes back unfound.
    lb_comp_data_searchClick(nullptr);
    // The search may have changed the rows, and every text and state below has to use the new
    // number.
    n = count();
  }
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  const std::u16string line = CompCountText(mode, n, separator, words);
  SetCaption(u"bts_comp_googlemap_all", CompMapAllCaption(Caption(u"bts_comp_googlemap"), n, separator));
  if (pn_comp->Visible() && FWindow.lb_apps_recs_total) {
    FWindow.lb_apps_recs_total->SetCaption(CountCaption(n, separator));
    FWindow.lb_apps_recs_total->SetVisible(n >= 1);
  }
  pn_comp_score->SetCaption(line);
  // Index 0 and index -1 (nothing chosen) both mean no filter, and a find text made of blanks
  // alone does not mark the line as filtered.
  const bool filtered = cx_comp_data_filter->ItemIndex() > 0 || !platform::Trim(ed_comp_find->Text()).empty();
  lb_comp_subcaption->SetCaption(MarkFiltered(line, word, filtered));
  const TCompCommands on = CompCommandStates(ListState(n));
  for (const char16_t* name : kCountedCommands) SetEnabled(name, on.Record);
  for (const char16_t* name : {u"lb_comp_data_report", u"tb_report"}) SetEnabled(name, on.Report);
  for (const char16_t* name : {u"lb_comp_data_export", u"tb_export"}) SetEnabled(name, on.Export);
  SetEnabled(u"bts_comp_googlemap_all", on.MapAll);
  SetEnabled(u"bts_comp_search", on.Search);
  SetEnabled(u"tb_recnew", true);
  SetEnabled(u"lb_comp_data_recnew", on.New);
  // The supplier tiles follow the current item's supplier.
  if (on.Record) {
    SetSupplierTiles();
  } else {
    for (const char16_t* name : {u"bts_comp_googlemap", u"bts_comp_meteo", u"btc_menu_018", u"btc_menu_020"})
      SetEnabled(name, false);
  }
  // The tiles follow their labels.
  SetEnabled(u"bts_comp_view", Enabled(u"lb_comp_data_recview"));
  SetEnabled(u"bts_comp_new", Enabled(u"lb_comp_data_recnew"));
  SetEnabled(u"bts_comp_mod", Enabled(u"lb_comp_data_recmod"));
  // Reads the tile set one line above, so the order matters: both copy controls open and close
  // with the modify command.
  SetEnabled(u"bts_comp_copy", Enabled(u"bts_comp_mod"));
  SetEnabled(u"bts_comp_copyx", Enabled(u"bts_comp_mod"));
  SetEnabled(u"bts_comp_del", Enabled(u"lb_comp_data_recdel"));
  SetEnabled(u"bts_comp_report", Enabled(u"lb_comp_data_report"));
  SetEnabled(u"bts_comp_export", Enabled(u"lb_comp_data_export"));
  SetEnabled(u"bts_comp_webs", Enabled(u"lb_comp_data_webs"));
  // The rating tile and the 26 letter tiles need a row to act on, so they follow the view tile.
  const bool letters = Enabled(u"bts_comp_view");
  SetEnabled(u"bts_comp_like", letters);
  for (char16_t ch = u'A'; ch <= u'Z'; ++ch) SetEnabled(u"bt_comp_" + std::u16string(1, ch), letters);
  SetEnabled(u"bt_comp_image", on.ViewSwitch);
  // An emptied picture view goes back to the list.
  if (on.BackToList) bt_comp_imageClick(nullptr);
  if (View() == u"D") {
    if (n > 0) {
      pn_comp_image_bottom->SetVisible(false);
      // While the list's controls are off the grid stays hidden, and the caption of the panel
      // behind it is what can be seen.
      gr_comp_data->SetVisible(!list.ControlsDisabled() && pn_comp->Visible());
      pn_comp_deta_loaddata->SetCaption(Caption(u"lb_loaddata"));
    } else {
      pn_comp_deta_loaddata->SetCaption(u"");
      pn_comp_image_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
      gr_comp_data->SetVisible(false);
      pn_comp_image_bottom->SetVisible(true);
    }
  } else if (n == 0) {
    pn_comp_image_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    pn_comp_image_bottom->SetVisible(true);
  }
  if (FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"pn_comp");
}

// ---- The number total ----

void TCompPanel::ShowNumberTotal() {
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  // A closed list leaves the last total and column title as they were.
  if (!list.Active()) return;
  // Summed in 64 bits, since many rows together can pass the range of a 32-bit number.
  int64_t total = 0;
  {
    // The walk leaves the grids alone: the scroll handler repaints nothing
    // while the grid loads and the controls are off.
    const bool loading = std::exchange(FWindow.vgb_grid_loading, true);
    // Scope exits run in reverse order, so the controls come back on while the loading flag is
    // still set, and the flag returns to its earlier value last.
    const platform::TScopeExit loaded([this, loading] { FWindow.vgb_grid_loading = loading; });
    const platform::TBookmark mark = list.GetBookmark();
    list.DisableControls();
    const platform::TScopeExit enable([&list] { list.EnableControls(); });
    {
      // Nor do the list's buttons follow every row: the move back below
      // sets them once.
      auto scrolled = std::exchange(list.AfterScroll, nullptr);
      const platform::TScopeExit back([&list, &scrolled] { list.AfterScroll = std::move(scrolled); });
      // Without a numdesc field the walk adds nothing and the total is 0; rows where it is null
      // are skipped.
      platform::TField* number = list.FindField(u"numdesc");
      for (list.First(); !list.Eof(); list.Next())
        if (number && !number->IsNull()) total += number->AsInteger();
    }
    // By now the inner block has put AfterScroll back, so this one move raises the handler for the
    // final row. A row that is gone falls back to the first.
    if (!mark.empty() && list.BookmarkValid(mark)) {
      try {
        list.GotoBookmark(mark);
      } catch (const platform::Exception&) {
        list.First();
      }
    } else {
      list.First();
    }
  }
  FNumberTotal = total;
  if (kCompNumberColumn < gr_comp_data->Columns().Count())
    gr_comp_data->Columns()[kCompNumberColumn]->Title().SetCaption(CompNumberTitle(
        FWindow.TextByKey(u"gr_comp_data", 1000, 1003), total, FWindow.FormatSettings.ThousandSeparator));
}

// ---- The filter list ----

void TCompPanel::cx_comp_data_filterChange(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Cleared before the choice is read, so going back to entry 0 leaves no condition behind.
  FWindow.vgs_list_filter.clear();
  if (pn_comp_find->Visible())
    overview::proc_search_and_find(FWindow, std::u16string(CompCollection(FWindow.vgs_compmode).FindView), ViewText(),
                                   Caption(u"mm_search"));
  if (cx_comp_data_filter->ItemIndex() > 0)
    FWindow.vgs_list_filter = CompFilterCondition(Position(), cx_comp_data_filter->Text());
  if (FQueryRunning) {
    // The list query's run totals, counts and fits the grid itself.
    dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
    if (list.Active())
      ApplyListFilter(list, ListFilterText(CompFindCondition(ed_comp_find->Text()), FWindow.vgs_list_filter));
    return;
  }
  // Applies the new condition together with the find text, then totals and counts, just as typing
  // does.
  ed_comp_findChange(nullptr);
  FocusList();
}

// ---- The find bar ----

void TCompPanel::ed_comp_findChange(TObject*) {
  const std::u16string typed = ed_comp_find->Text();
  const std::u16string clean = CleanFindText(typed);
  if (clean != typed) {
    // Written back: the edit's own change runs this again on the clean text.
    ed_comp_find->SetText(clean);
    return;
  }
  TBusyState busy(FWindow);
  dve::TDVEQuery& list = *FData.quhv_comp_data_recs;
  if (list.Active()) {
    // Taken before the filter moves the list, so the row the user was on can be found again if it
    // still matches.
    const platform::TBookmark mark = list.GetBookmark();
    ApplyListFilter(list, ListFilterText(CompFindCondition(clean), FWindow.vgs_list_filter));
    ShowNumberTotal();
    // N keeps the count from running the search command when nothing matches, so the find bar
    // stays open while the user types.
    comp_count_recs(u"N");
    if (!mark.empty() && list.BookmarkValid(mark)) {
      try {
        list.GotoBookmark(mark);
      } catch (const platform::Exception&) {
        // filtered out: the grid stays where the filter left it
      }
    }
  } else {
    comp_count_recs(u"N");
  }
  FWindow.ChangeColumnWidths(gr_comp_data, false);
}

void TCompPanel::lb_comp_data_searchClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // The collection's own page has to be open before its list can be searched.
  if (!pn_comp->Visible()) FWindow.RunSlot(CompCollection(FWindow.vgs_compmode).Click);
  overview::proc_search_and_find(FWindow, std::u16string(CompCollection(FWindow.vgs_compmode).FindView), ViewText(),
                                 Caption(u"mm_search"));
}

void TCompPanel::bt_comp_find_closeClick(TObject*) {
  if (auto* search = dynamic_cast<platform::pack::TMetroTile*>(Named(u"bts_comp_search"))) {
    ShowStorePicture(search->Picture(), u"im_metro_find");
    search->Repaint();
  }
  // Hidden before the edit is emptied: the edit's change runs a count, which then already sees the
  // bar as closed, and FocusList leaves the edit alone.
  pn_comp_find->SetVisible(false);
  ed_comp_find->SetText(u"");
  FocusList();
}

void TCompPanel::bt_comp_find_emptyClick(TObject*) {
  ed_comp_find->SetText(u"");
  if (pn_comp_find->Visible()) ops::FocusIfShowing(ed_comp_find);
}

// ---- The alphabet bar ----

void TCompPanel::bt_comp_AClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  const std::u16string caption = ops::Caption(dynamic_cast<platform::TComponent*>(sender));
  if (caption.empty()) return;
  // All letter tiles share this handler, so the letter is the first character of the sender's
  // caption, looked up in the leading field of the current collection.
  LocateLetter(*FData.quhv_comp_data_recs, CompLeadingField(Position()), caption[0]);
}

void TCompPanel::FocusList() {
  // The last control that qualifies gets the focus: an open find bar wins over either grid, so
  // typing can go on after a filter change.
  if (gr_comp_data->Visible()) ops::FocusIfShowing(gr_comp_data);
  if (dg_comp_image->Visible()) ops::FocusIfShowing(dg_comp_image);
  if (pn_comp_find->Visible()) ops::FocusIfShowing(ed_comp_find);
}

}  // namespace dovra
