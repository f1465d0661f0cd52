/*
 * Narrows the open list by the filter list and the find text, counts what is left and sets the
 * commands to match, and also paints the grid. The filter handler stores its condition in
 * vgs_list_filter and goes on through ed_docs_findChange, which joins it with the find text,
 * applies both, recounts through docs_count_recs and fits the columns. While the list query runs,
 * the filter is applied without that recount. The mouse handlers keep the hovered row and pointer
 * position that the cell painting reads.
 */
#include "app/modules/documents/DocsSave.h"
#include "app/modules/documents/hv1000docs.h"
#include "app/overview/Filters.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// Text and Highlighted are the same colour, so a row stands out by its background alone.
const TListColours kColours{.Odd = kTheme.vgc_grid1,
                            .Even = kTheme.vgc_grid2,
                            .Hover = kTheme.vgc_hover,
                            .Selected = kTheme.vgc_grid3,
                            .Text = kTheme.vgc_text,
                            .Highlighted = kTheme.vgc_text};

// The commands the count turns on and off.
constexpr const char16_t* kCountedCommands[] = {
    u"lb_docs_data_recmod", u"lb_docs_data_recdel", u"lb_docs_data_recview", u"lb_docs_data_mail",
    u"lb_docs_data_webs",   u"lb_docs_data_search", u"mm_docs_deta_mod",     u"mm_docs_deta_view",
    u"mm_docs_deta_del",    u"mm_docs_deta_mail",   u"mm_docs_deta_webs",    u"mm_docs_deta_search",
    u"tb_recmod",           u"tb_recdel",           u"tb_recview",           u"tb_search"};

// The tiles that follow their labels.
constexpr std::pair<const char16_t*, const char16_t*> kFollowers[] = {
    {u"bts_docs_view", u"lb_docs_data_recview"},  {u"bts_docs_mod", u"lb_docs_data_recmod"},
    {u"bts_docs_del", u"lb_docs_data_recdel"},    {u"bts_docs_mail", u"lb_docs_data_mail"},
    {u"bts_docs_search", u"lb_docs_data_search"}, {u"bts_docs_webs", u"lb_docs_data_webs"},
    {u"bts_docs_report", u"lb_docs_data_report"}, {u"bts_docs_export", u"lb_docs_data_export"}};

}  // namespace

// ---- Counting ----

void TDocsPanel::docs_count_recs(const std::u16string& vps_type) {
  // vps_type "Y" may also close a find bar that finds nothing and refreshes the side menu at the
  // end; "N", sent while the user types, does neither.
  const std::u16string word = FilteredWord(FWindow.TextByKey(u"lb_filteredyesno", 8100, 0));
  const docs::TCountNouns nouns = docs::CountNouns(Mode());
  const auto noun = [&](const char16_t* name) {
    // Lower-case nouns are read from the text table, the others from a component's caption, as
    // CountNouns decides for the mode.
    const std::u16string text = nouns.LowerCase ? FWindow.TextByKey(name, 1000, 0) : Caption(name);
    return nouns.LowerCase ? platform::LowerCaseWide(text) : text;
  };
  const std::u16string plural = noun(nouns.Plural);
  const std::u16string singular = noun(nouns.Singular);
  dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
  // A closed list counts as 0 and takes the same path as an empty one.
  auto count = [&list] { return list.Active() ? static_cast<int64_t>(list.RecordCount()) : 0; };
  int64_t n = count();
  // The recount that a changed find text starts comes in with "N" and so cannot enter this branch
  // again. The number is read anew afterwards, as the rows have changed.
  if (n == 0 && vps_type == u"Y" && pn_docs_find->Visible()) {
    // A rerun that leaves the find nothing: the bar closes, the list comes
    // back unfound.
    lb_docs_data_searchClick(nullptr);
    n = count();
  }
  const char16_t separator = FWindow.FormatSettings.ThousandSeparator;
  const std::u16string line = ListCountText(n, separator, singular, plural);
  SetCaption(u"bts_docs_googlemap_all", Caption(u"bts_docs_googlemap") + u" (" + CountCaption(n, separator) + u")");
  // The total belongs to the window, so it is written only while this list is in view; at zero it
  // is hidden.
  if (pn_docs->Visible() && pc_docs->ActivePageIndex() == 0 && FWindow.lb_apps_recs_total) {
    FWindow.lb_apps_recs_total->SetCaption(CountCaption(n, separator));
    FWindow.lb_apps_recs_total->SetVisible(n >= 1);
  }
  pn_docs_score->SetCaption(line);
  // Item 0 of the filter list stands for no filter, and a find text of blanks alone does not count
  // as one.
  const bool filtered = cx_docs_data_filter->ItemIndex() > 0 || !platform::Trim(ed_docs_find->Text()).empty();
  lb_docs_subcaption->SetCaption(MarkFiltered(line, word, filtered));
  for (const char16_t* name : kCountedCommands) SetEnabled(name, n > 0);
  // The report waits for its chooser, the export for the views' writer.
  const bool report = n > 0 && FWindow.FindForm(u"fm8300") && FWindow.HasSlot(u"proc_docs_report");
  const bool exports = n > 0 && FWindow.HasSlot(u"proc_export_views");
  for (const char16_t* name : {u"lb_docs_data_report", u"mm_docs_deta_report", u"tb_report"}) SetEnabled(name, report);
  for (const char16_t* name : {u"lb_docs_data_export", u"mm_docs_deta_export", u"tb_export"}) SetEnabled(name, exports);
  // New stays on with no rows, or an empty list could never get its first record.
  SetEnabled(u"tb_recnew", true);
  SetEnabled(u"lb_docs_data_recnew", true);
  SetEnabled(u"bts_docs_new", true);
  // The order matters: labels first, then the tiles that copy them, then the tiles that copy those
  // tiles. With n = 0, lb_docs_data_recmod goes off, bts_docs_mod follows it and bts_docs_copy
  // follows that.
  for (const auto& [tile, label] : kFollowers) SetEnabled(tile, Enabled(label));
  SetEnabled(u"bts_docs_copy", Enabled(u"bts_docs_mod"));
  SetEnabled(u"bts_docs_to_pass", Enabled(u"bts_docs_view"));
  // Map, map of all and weather wait for their forms.
  for (const char16_t* name : {u"bts_docs_googlemap", u"bts_docs_googlemap_all", u"bts_docs_meteo"})
    SetEnabled(name, false);
  const bool letters = Enabled(u"bts_docs_view");
  for (char16_t c = u'A'; c <= u'Z'; ++c) SetEnabled(u"bt_docs_" + std::u16string(1, c), letters);
  // Must come after the tiles have copied their labels: a find without a hit has just turned this
  // tile off, and the user still needs it while the bar is open.
  if (pn_docs_find->Visible()) SetEnabled(u"bts_docs_search", true);
  for (const char16_t* name : docs::kDocumentOnlyTiles) ops::SetVisible(Named(name), !Passwords());
  if (n > 0) {
    pn_docs_data_bottom->SetVisible(false);
    // With its controls disabled the list is still being worked on, so the grid stays hidden even
    // though there are rows.
    gr_docs_data->SetVisible(pn_docs->Visible() && !list.ControlsDisabled());
    RefreshRowCommands();
  } else {
    pn_docs_data_bottom_text->SetCaption(Caption(u"lb_plan_entry_null"));
    gr_docs_data->SetVisible(false);
    pn_docs_data_bottom->SetVisible(true);
    for (const char16_t* name : {u"lb_docs_data_vcal", u"mm_docs_deta_vcal", u"bts_docs_data_vcal", u"bts_docs_file"})
      SetEnabled(name, false);
  }
  if (vps_type == u"Y" && FWindow.Show_New_Menu) FWindow.Show_New_Menu(u"pn_docs");
}

void TDocsPanel::RefreshRowCommands() {
  // These commands depend on the selected record, not on the count. docs_count_recs therefore
  // calls this when there are rows and turns the same four off itself when there are none.
  const std::optional<int32_t> id = SelectedId();
  docs::TRowCommands on;
  if (id) on = docs::RowCommands(FData, *id, [this](const std::u16string& f) { return FWindow.my_widefile_exist(f); });
  for (const char16_t* name : {u"lb_docs_data_vcal", u"mm_docs_deta_vcal", u"bts_docs_data_vcal"})
    SetEnabled(name, on.CalendarFile);
  SetEnabled(u"bts_docs_file", on.File);
  // Map and weather come with their forms; until then they stay off
  // whatever the institution holds.
  (void)on.Map;
}

// ---- The filter list ----

void TDocsPanel::cx_docs_data_filterChange(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Emptied first, so that choosing item 0 leaves no condition behind.
  FWindow.vgs_list_filter.clear();
  if (pn_docs_find->Visible() && !FQueryRunning) overview::proc_search_and_find(FWindow, u"docs_data", u"", u"");
  if (cx_docs_data_filter->ItemIndex() > 0)
    FWindow.vgs_list_filter =
        ListFilterCondition(docs::KeyColumn(Position(), Mode()), platform::Trim(cx_docs_data_filter->Text()));
  if (FQueryRunning) {
    // The list query's run counts and fits the grid itself.
    dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
    // The direct way during a query run: ed_docs_findChange would also count and fit columns in
    // the middle of it.
    if (list.Active()) ApplyListFilter(list, docs::ListFilter(ed_docs_find->Text(), FWindow.vgs_list_filter, Mode()));
    return;
  }
  // Not only for typing: this applies the new condition together with the find text, keeps the
  // current row where it can, recounts and fits the columns.
  ed_docs_findChange(nullptr);
  FocusList();
}

// ---- The find bar ----

void TDocsPanel::ed_docs_findChange(TObject*) {
  const std::u16string typed = ed_docs_find->Text();
  const std::u16string clean = CleanFindText(typed);
  if (clean != typed) {
    // Written back: the edit's own change runs this again on the clean text.
    ed_docs_find->SetText(clean);
    return;
  }
  TBusyState busy(FWindow);
  dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
  if (list.Active()) {
    // Taken before the filter is applied, which can move the current row. The mark may still be
    // valid for a record the filter now hides, so a failed jump goes to the first row.
    const platform::TBookmark mark = list.GetBookmark();
    ApplyListFilter(list, docs::ListFilter(clean, FWindow.vgs_list_filter, Mode()));
    if (!mark.empty() && list.BookmarkValid(mark)) {
      try {
        list.GotoBookmark(mark);
      } catch (const platform::Exception&) {
        list.First();  // filtered out
      }
    }
  }
  // "N" keeps the bar open: with "Y", typing a letter that matches nothing would close it under
  // the user's hands.
  docs_count_recs(u"N");
  FWindow.ChangeColumnWidths(gr_docs_data, false);
}

// Also called by docs_count_recs to close an open bar when a rerun leaves no rows.
void TDocsPanel::lb_docs_data_searchClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  if (!pn_docs->Visible()) lb_view_docsClick(nullptr);
  if (pc_docs->ActivePageIndex() != 0) {
    pc_docs->SetActivePageIndex(0);
    pc_docsChange(nullptr);
  }
  overview::proc_search_and_find(FWindow, u"docs_data", Caption(u"lb_view_docs"), Caption(u"mm_search"));
}

void TDocsPanel::bt_docs_find_closeClick(TObject*) {
  // Hidden before it is emptied: clearing the text refilters and recounts, and that count must no
  // longer see an open bar. The focus then goes to the grid.
  pn_docs_find->SetVisible(false);
  ed_docs_find->SetText(u"");
  FocusList();
}

void TDocsPanel::bt_docs_find_emptyClick(TObject*) {
  ed_docs_find->SetText(u"");
  if (pn_docs_find->Visible()) ops::FocusIfShowing(ed_docs_find);
}

// ---- The alphabet bar ----

void TDocsPanel::bt_docs_AClick(TObject* sender) {
  if (FWindow.vgb_page_changing) return;
  // One handler serves the whole bar: the letter is the first character of the clicked button's
  // caption, looked up in the key column of the current layout and mode.
  const std::u16string caption = ops::Caption(dynamic_cast<platform::TComponent*>(sender));
  if (caption.empty()) return;
  LocateLetter(*FData.quhv_docs_data_recs, docs::KeyColumn(Position(), Mode()), caption[0]);
}

// The later call wins: with the find bar open the focus ends in its edit, so typing can go on
// after a recount.
void TDocsPanel::FocusList() {
  if (gr_docs_data->Visible()) ops::FocusIfShowing(gr_docs_data);
  if (pn_docs_find->Visible()) ops::FocusIfShowing(ed_docs_find);
}

// ---- Painting and the mouse ----

void TDocsPanel::gr_docs_dataDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                            vcl::TColumn* column, vcl::TGridDrawState state) {
  dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
  if (!list.Active() || list.IsEmpty()) return;
  vcl::TCanvas& canvas = gr_docs_data->Canvas();
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  // Column 0 stands for the row, so a row is noted once and not once for each of its cells.
  if (dataCol == 0) PaintedRows.push_back(recNo);
  const THoverState hover{.PointerRow = FHoverRow,
                          .PointerX = FHoverX,
                          .ClientWidth = gr_docs_data->ClientWidth() - vcl::SystemScrollBarWidth(),
                          .PageChanging = FWindow.vgb_page_changing,
                          .Empty = false};
  // Hover is matched by grid row, as the mouse reports it, while the look goes by record number,
  // so a record keeps its stripe as the list scrolls.
  const bool hovered = IsHoveredRow(hover, gr_docs_data->DrawingRow(), selected);
  const TCellLook look = ListCellLook(recNo, selected, hovered, kColours);
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Background;
  canvas.FillRect(rect);
  canvas.Font.SetName(FWindow.vgs_fontname);
  canvas.Font.SetColor(look.Text);
  // The background is already filled; a clear brush lets the text go over it without painting a
  // box of its own.
  canvas.Brush.Style = vcl::bsClear;
  if (dataCol > 0) {
    const std::u16string text =
        column && column->Field() && !column->Field()->IsNull() ? column->Field()->AsString() : std::u16string();
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, text);
    return;
  }
  // Column 0 shows the record number instead of a field, and the dot of the selected row.
  canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, FWindow.FormatSettings.ThousandSeparator));
  if (selected) PaintSelectionDot(canvas, rect);
}

void TDocsPanel::gr_docs_dataMouseMove(TObject*, vcl::TShiftState, int x, int y) {
  const vcl::TGridCoord at = gr_docs_data->MouseCoord(x, y);
  const int32_t row = at.Y;
  dve::TDVEQuery& list = *FData.quhv_docs_data_recs;
  const bool rows = list.Active() && !list.IsEmpty();
  // Row 0 is the title row and negative values lie outside the cells; neither gets the hand or the
  // hint.
  if (FWindow.vgb_page_changing || !rows || row < 1 || at.X < 0) {
    gr_docs_data->SetCursor(vcl::crDefault);
    FWindow.show_metro_hint(u"info", u"");
  } else {
    gr_docs_data->SetCursor(vcl::crHandPoint);
    FWindow.show_metro_hint(u"info", gr_docs_data->Hint());
  }
  const int32_t edge = gr_docs_data->ClientWidth() - vcl::SystemScrollBarWidth();
  // Repaints only when the row changes or the pointer crosses the scroll bar's edge. With a client
  // width of 600 and a bar of 17 the edge is 583: moving from 582 to 583 repaints, from 300 to 310
  // does not.
  if (row != FHoverRow || (x < edge) != (FHoverX < edge)) {
    FHoverRow = row;
    FHoverX = x;
    gr_docs_data->Repaint();
  }
  FHoverX = x;
}

void TDocsPanel::gr_docs_dataMouseLeave(TObject*) {
  gr_docs_data->SetCursor(vcl::crDefault);
  // No drawn row has the number -1, so the repaint removes the hover colour.
  FHoverRow = -1;
  gr_docs_data->Repaint();
}

void TDocsPanel::gr_docs_dataDblClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Follows the view label, which docs_count_recs turns off for an empty list, so a double click
  // there opens nothing.
  if (Enabled(u"lb_docs_data_recview")) lb_docs_data_recviewClick(nullptr);
}

}  // namespace dovra
