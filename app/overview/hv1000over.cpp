/*
 * Runs the overview page, where one grid serves three modes: totals, messages and search hits. The
 * grid's data source is the mode, and painting and column fitting both read it from there. Showing
 * the page resets its texts, find bar and tiles; the info or messages command then binds its
 * source, loads the rows, measures the columns from their contents and lays the tiles out again.
 * Hits are loaded and opened by the search functions, reached through commands looked up by name.
 * Mouse moves record the hovered row, which the cell painting reads.
 */
#include <algorithm>
#include <map>

#include "app/overview/Detours.h"
#include "app/overview/Messages.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/overview/Totals.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/overview/hv9930.h"
#include "app/shell/ModuleList.h"
#include "app/shell/TextFitting.h"
#include "app/shell/hv0901.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"

namespace dovra::overview {

namespace {

// The hits view sets the same two heights. The cell painter puts back any other value, so a change
// has to be made in both places.
constexpr int32_t kRowHeight = 24;
constexpr int32_t kTitleHeight = 20;
constexpr int32_t kTileGap = 2;
constexpr vcl::TColor kOdd = 0x868686;         // #868686
constexpr vcl::TColor kEven = 0x727272;        // #727272
// A TColor holds blue, green and red from the high byte down, which is why #B22222 is written
// 0x2222B2; the greys above read the same both ways.
constexpr vcl::TColor kHoverColor = 0x2222B2;  // #B22222

// The info mode shows these commands and the messages mode hides them. Each name is also that of a
// component, and with "Click" added that of its handler.
const char16_t* const kCommandNames[] = {
    u"bt_communities",  u"bts_over_version", u"bts_over_cloud",    u"bts_over_email",     u"bts_over_webs",
    u"bts_over_syst",   u"bts_over_whoami",  u"bts_over_language", u"bts_over_about",     u"bts_over_free",
    u"bts_over_movePC", u"bts_over_history", u"bts_over_new",      u"bts_over_googlemap", u"bts_over_meteo2"};

std::u16string Caption(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}

// Gives null for a missing source, a missing data set and a closed one alike, so callers need a
// single check before reading rows.
platform::TDataSet* DataOf(const vcl::TDBGrid& grid) {
  platform::TDataSource* source = grid.DataSource();
  platform::TDataSet* data = source ? source->DataSet() : nullptr;
  return data && data->Active() ? data : nullptr;
}

// The tile's caption and hint: what the page says when the source has one.
void TextsFrom(TMainWindowServices& w, const char16_t* tile, const std::u16string& caption,
               const std::u16string& hint) {
  platform::TComponent* t = w.Named(tile);
  if (!caption.empty()) ops::SetCaption(t, caption);
  if (!hint.empty()) ops::SetHint(t, hint);
}

}  // namespace

std::u16string GroupedCount(int64_t count, char16_t separator) {
  // The sign is put on after the grouping; kept among the digits, it would make -123 come out as
  // "-,123".
  std::u16string digits = platform::IntToStr(count < 0 ? -count : count);
  // Works from the right, so an insertion does not shift the places still to come. For 1234567 the
  // separator goes in at 4 and then at 1, giving "1,234,567"; for 123 the start is 0 and nothing
  // is inserted.
  for (int64_t i = static_cast<int64_t>(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(static_cast<size_t>(i), 1, separator);
  return count < 0 ? u"-" + digits : digits;
}

TGridMode TOverviewPanel::Mode() const {
  // Loading code must bind the source before it fits columns or paints, or the rows are handled in
  // the mode shown before.
  const platform::TDataSource* source = gr_over_data_123->DataSource();
  if (source == ds_totals) return TGridMode::Totals;
  if (source == ds_mess) return TGridMode::Messages;
  if (source == ds_globsearch) return TGridMode::Hits;
  return TGridMode::None;
}

// ---- IModulePanel ----

void TOverviewPanel::Relayout(int32_t, int32_t) {
  if (ops::Visible(pn_over_find)) pn_over_find->SetHeight(30);
  // The captions stand right of the apps page's title, above the tiles.
  const int32_t right = pn_over_head->ClientWidth();
  imt_over_show->SetLeft(right - 420);
  lb_over_maincaption->SetLeft(right - 376);
  lb_over_subcaption->SetLeft(right - 375);
  for (const char16_t* bar : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"})
    ops::SetVisible(FWindow.Named(bar), false);
  // The tiles are stacked and the last column is fitted from the present sizes, so a resize has to
  // be finished before this runs.
  StackTiles();
  FitLastColumn();
  // The find bar's two buttons stand at the bottom text's right end.
  const int32_t barRight = pn_over_find->ClientWidth();
  // Both places are counted from the right edge: a bar 900 wide puts the empty button at 763 and
  // the search button at 613.
  bt_over_find_empty->SetLeft(barRight - 137);
  bt_over_globsearch->SetLeft(barRight - 137 - 150);
}

void TOverviewPanel::MainActivated() {
  if (gr_over_data_123->Visible()) gr_over_data_123->Invalidate();
}

void TOverviewPanel::WheelGrids(bool towardsUser) {
  if (!pn_over->Visible() || !gr_over_data_123->Visible()) return;
  // The wheel moves the current record by one instead of scrolling the view, so the selection and
  // its bottom text move along.
  if (platform::TDataSet* data = DataOf(*gr_over_data_123)) {
    if (towardsUser)
      data->Next();
    else
      data->Prior();
  }
}

void TOverviewPanel::ThemeChanged() {
  StylePage();
}

void TOverviewPanel::StackTiles() {
  int32_t top = 0;
  // A hidden control takes neither height nor gap. With a navigation panel 30 high at 0, the next
  // visible control starts at 36.
  const auto place = [&top](vcl::TControl* c, int32_t gapAfter) {
    if (!c->Visible()) return;
    c->SetTop(top);
    top += c->Height() + gapAfter;
  };
  place(pn_nav_over, 6);
  place(pn_over_score, kTileGap);
  for (vcl::TControl* c : {bts_over_mess, bts_over_info, bts_over_search}) place(c, kTileGap);
  place(bts_over_view, kTileGap);
  place(bts_over_report, 10);
  // Help is left out of the stack because it is placed separately below; stacked as well, it would
  // push up the top value used there.
  for (pack::TMetroTile* tile : FCommandTiles)
    if (tile->Name() != u"bts_over_help") place(tile, kTileGap);
  // Help stands at the column's foot in every mode.
  if (auto* help = ops::Control(FWindow.Named(u"bts_over_help")))
    help->SetTop(std::max(top, pn_over_tiles->ClientHeight() - help->Height()));
}

void TOverviewPanel::FitLastColumn() {
  vcl::TDBGrid& g = *gr_over_data_123;
  // Room for the vertical scroll bar is kept whether or not it shows, so its appearing does not
  // cover the last column.
  const int32_t room = g.ClientWidth() - vcl::SystemScrollBarWidth() - 8;
  // Hits use three columns and the other modes five, so the column that takes the rest is number 2
  // or number 4.
  const int32_t last = Mode() == TGridMode::Hits ? 2 : 4;
  int32_t used = 0;
  for (int32_t i = 0; i < last; ++i) used += g.Columns()[i]->Width();
  // With a client width of 800, a scroll bar of 17 and 400 used, the room is 775 and the last
  // column gets 375. If the others leave less than 20 it still gets 20. The other widths have to
  // be set before.
  g.Columns()[last]->SetWidth(std::max(20, room - used));
}

// ---- Styling and texts ----

void TOverviewPanel::StylePage() {
  const vcl::TColor frame = FWindow.vgc_frame;
  for (vcl::TWinControl* p : {pn_over, pn_over_head, pn_over_tiles, pn_over_metro, pn_over_grid_left, pn_over_grid_top,
                              pn_over_find, pn_over_score})
    p->SetColor(frame);
  gr_over_data_123->SetColor(frame);
  gr_over_data_123->TitleFont().SetColor(frame);
  gr_over_data_123->SetFixedColor(vcl::clWhite);
  lb_over_find->Font().SetColor(vcl::clWhite);
  pn_nav_over->SetColor(vcl::clWhite);
  pn_nav_over->Font().SetColor(frame);
  pn_nav_over->Font().SetName(FWindow.vgs_fontname);
  const char16_t* menus[] = {u"mm_bank_maint_first", u"mm_bank_maint_prev", u"mm_bank_maint_next",
                             u"mm_bank_maint_last"};
  pack::TMetroTile* nav[] = {bt_nav_leftmax_over, bt_nav_leftone_over, bt_nav_rightone_over, bt_nav_rightmax_over};
  // The loop below appends, and this runs at every theme change and showing of the page; without
  // the clearing the list would grow by four each time.
  nv_over_data->Hints().Clear();
  for (size_t i = 0; i < 4; ++i) {
    // The tile's own hover look is copied and only its colour replaced, so its other settings
    // stay; the pressed state gets the same look.
    pack::TTileColors hover = nav[i]->Look(pack::tsHover);
    hover.Color = FWindow.vgc_accent;
    nav[i]->SetLook(pack::tsHover, hover);
    nav[i]->SetLook(pack::tsDown, hover);
    nav[i]->SetHint(ops::Hint(FWindow.Named(menus[i])));
    // The hints go in as first, previous, next and last, the order of both arrays above;
    // reordering one alone would put hints on the wrong buttons.
    nv_over_data->Hints().Add(nav[i]->Hint());
  }
}

void TOverviewPanel::PageTexts() {
  TMainWindowServices& w = FWindow;
  w.proc_search_all_multi_text(1000, 0, &w);
  w.proc_search_all_multi_text(1000, 1, &w);
  lb_over_maincaption->SetCaption(Caption(w, u"lb_view_over"));
  // The head's caption is the sub-caption's text; the panel draws none.
  lb_over_subcaption->SetCaption(pn_over_head->Caption());
  // Has to follow the copy above. The next run reads this caption again, so it must have been
  // filled anew by then.
  pn_over_head->SetCaption(u"");
  const std::u16string about = MainCaption(w, u"mm_help_about") + u" " + w.vgs_release;
  TextsFrom(w, u"bts_over_about", about, about);
  const std::u16string whatsNew = MainCaption(w, u"mm_book_deta_new");
  TextsFrom(w, u"bts_over_new", whatsNew, w.vgs_progtitle + u" - " + whatsNew);
  TextsFrom(w, u"bts_over_email", MainCaption(w, u"mm_tool_mail"), MainCaption(w, u"mm_tool_mail"));
  TextsFrom(w, u"bts_over_webs", MainCaption(w, u"mm_tool_weba"), MainCaption(w, u"mm_tool_weba"));
  TextsFrom(w, u"bts_over_language", TextByKey(w, u"lb_sett_glob_language", 1090, 0), MainCaption(w, u"mm_tool_lang"));
  TextsFrom(w, u"bts_over_movePC", TextByKey(w, u"lb_head", 6000, 0), TextByKey(w, u"lb_hint", 6000, 0));
  TextsFrom(w, u"bts_over_view", u"", ops::Hint(w.Named(u"mm_bank_maint_view")));
  TextsFrom(w, u"bts_over_report", u"", ops::Hint(w.Named(u"mm_bank_maint_report")));
  TextsFrom(w, u"bts_over_free", u"", ops::Hint(w.Named(u"tile_free")));
  TextsFrom(w, u"bts_over_meteo2", u"", ops::Hint(w.Named(u"bts_over_meteo")));
  TextsFrom(w, u"bts_over_syst", u"", MainCaption(w, u"mm_tool_sett"));
  TextsFrom(w, u"bts_over_whoami", u"", MainCaption(w, u"mm_tool_whoami"));
  TextsFrom(w, u"bts_over_history", u"", MainCaption(w, u"mm_help_hvco"));
  TextsFrom(w, u"bts_over_version", u"", MainCaption(w, u"mm_help_version"));
  TextsFrom(w, u"bt_communities", MainCaption(w, u"lb_community"), ops::Hint(w.Named(u"lb_community")));
  // A command without a hint of its own tells its caption, which its
  // style keeps out of the tile.
  for (pack::TMetroTile* tile : FCommandTiles)
    if (vcl::GetShortHint(tile->Hint()).empty()) tile->SetHint(tile->Caption());
  gr_over_data_123->SetHint(ops::Hint(w.Named(u"gr_plan_data")));
  // The message kinds' texts.
  ops::SetCaption(w.Named(u"lb_over_stat_alert"), TextByKey(w, u"fm9930", 9930, 10));
  ops::SetCaption(w.Named(u"lb_over_stat_internet"), Caption(w, u"lb_newmess2"));
  ops::SetCaption(w.Named(u"lb_over_stat_history"), Caption(w, u"bts_over_history"));
  ops::SetCaption(w.Named(u"lb_over_stat_imag"), Caption(w, u"asp_10018b"));
  // The form fm9910 or its caption may be absent, in which case its text is left out.
  if (platform::TComponent* caption = w.NamedOn(u"fm9910", u"lb_form_caption"))
    ops::SetCaption(caption, TextByKey(w, u"lb_form_caption", 9910, 12));
}

// ---- The page ----

void TOverviewPanel::lb_view_overClick(TObject*) {
  TMainWindowServices& w = FWindow;
  pn_over->SetVisible(true);
  // Manage_Menu_1000 is called only when another entry is selected, so arriving from entry 10001
  // does not run it a second time.
  if (w.vgi_menu_selected != 10001 && w.Manage_Menu_1000) w.Manage_Menu_1000(10001, u"click");
  pn_over_old->SetWidth(0);
  pn_over_find->SetVisible(false);
  w.update_menu_totals(u"all");
  w.vgs_meteo_caller = u"hvco";
  w.vgs_meteo_address.clear();
  State(w).LastMeteo = {};
  StylePage();
  // Coming back from a search hit the word stays beside its hits.
  const bool returning = ops::Caption(w.Named(u"lb_tempmeteo")).find(u"TEMPOK") != std::u16string::npos;
  // On a return from a hit the text is left alone, because a change of the edit clears the stored
  // hits, and the list the user comes back to would be empty.
  if (!returning) ed_over_globsearch->SetText(u"");
  bt_over_globsearch_result->SetCaption(u"");
  bt_over_globsearch_result->SetVisible(false);
  for (const char16_t* bar : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"}) ops::SetVisible(w.Named(bar), false);
  // The search tile's caption is set anew at each showing, as is the scope list below.
  bt_over_globsearch->SetCaption(MainCaption(w, u"mm_search"));
  FillSearchScope(w);
  SetMapAndWeatherTiles(w);
  PageTexts();
  if (w.proc_show_date_in_top) w.proc_show_date_in_top(&w);
  pn_over->SetBorderWidth(4);
  pn_over->SetColor(w.vgc_frame);
  pn_over->SetAlign(vcl::alClient);
  pn_over->BringToFront();
  ops::SetCaption(w.Named(u"pn_bott_view"), Caption(w, u"lb_view_over"));
  if (pn_over_find->Visible())
    if (const auto& search = Command(w, u"bts_over_searchClick")) search(&w);
  // The window's sizes are settled first, since Relayout places tiles, captions and the last
  // column from the panels' client sizes.
  w.FormResize(&w);
  Relayout(0, 0);
}

void TOverviewPanel::DisableUnbuiltCommands() {
  TMainWindowServices& w = FWindow;
  for (pack::TMetroTile* tile : FCommandTiles) {
    // A command counts as built when a handler is registered under its name with "Click" added, so
    // the tile bts_over_new needs bts_over_newClick. The cloud tile needs the form fm7000 as well.
    const bool built = static_cast<bool>(Command(w, tile->Name() + u"Click")) &&
                       (tile->Name() != u"bts_over_cloud" || w.FindForm(u"fm7000") != nullptr);
    // Tiles are only switched off here, never on again, so whoever calls this has to do its
    // enabling before.
    if (!built) tile->SetEnabled(false);
  }
}

void TOverviewPanel::bts_over_infoClick(TObject*) {
  TMainWindowServices& w = FWindow;
  bts_over_view->SetDefault(true);
  // The picture is changed only when the store has it; otherwise the one shown before stays.
  if (auto* image = dynamic_cast<vcl::TImage*>(imt_over_show))
    if (const pack::TPictureStore& store = pack::TPictureStore::Instance(); store.Contains(u"im_over_info"))
      store.Picture(u"im_over_info").AssignTo(image->Picture());
  // The search command binds the grid to ds_globsearch, so it has to run before the binding to
  // ds_totals; the other way round the page would end up in the hits mode.
  if (pn_over_find->Visible())
    if (const auto& search = Command(w, u"bts_over_searchClick")) search(&w);
  gr_over_data_123->SetDataSource(ds_totals);
  auto* tag = w.Named(u"tile_over_tag");
  // The title is left as it is only when tile_over_tag exists with a Tag below -2.
  if (!tag || tag->Tag() >= -2)
    ops::SetCaption(w.Named(u"lb_imt_apps_page_title"), u"Dovra - " + TextByKey(w, u"lb_info", 8600, 0));
  pn_over_grid_left->SetColor(w.vgc_frame);
  pn_over_grid_top->SetColor(w.vgc_frame);
  // Hidden while the page is rearranged; Load_Over_Data_Grid_Info shows it again once its columns
  // are measured.
  gr_over_data_123->SetVisible(false);
  for (const char16_t* name : kCommandNames) ops::SetVisible(w.Named(name), true);
  for (const char16_t* name : {u"bt_communities", u"bts_over_version", u"bts_over_email", u"bts_over_webs",
                               u"bts_over_syst", u"bts_over_about", u"bts_over_history", u"bts_over_googlemap"})
    ops::SetEnabled(w.Named(name), true);
  // Overrides the loop above, which has just shown every command: the cloud tile appears only
  // while the window counts as online.
  ops::SetVisible(w.Named(u"bts_over_cloud"), w.vgb_inet_online);
  ops::SetEnabled(w.Named(u"bts_over_cloud"), w.vgb_inet_online);
  bts_over_report->SetVisible(true);
  bts_over_view->SetVisible(true);
  ops::SetCaption(w.Named(u"lb_meteo_check"), u"Yes");
  // Follows the state of bts_over_meteo; when that control is missing the tile is disabled.
  ops::SetEnabled(w.Named(u"bts_over_meteo2"),
                  ops::Control(w.Named(u"bts_over_meteo")) && ops::Control(w.Named(u"bts_over_meteo"))->Enabled());
  // Comes after all the enabling above, since it only switches off; run earlier, tiles without a
  // handler would be enabled again.
  DisableUnbuiltCommands();
  for (vcl::TControl* c : {bts_over_mess, bts_over_info, bts_over_search}) c->SetVisible(false);
  Load_Over_Data_Grid_Info(&w);
  pn_over_metro->SetAlign(vcl::alClient);
  pn_over_metro->SetVisible(true);
  w.FormResize(&w);
  Relayout(0, 0);
  if (gr_over_data_123->Visible()) {
    if (w.Move_Grid_Width_And_Back) w.Move_Grid_Width_And_Back(gr_over_data_123);
    gr_over_data_123->SetDefaultRowHeight(kRowHeight);
    gr_over_data_123->SetTitleRowHeight(kTitleHeight);
    ops::FocusIfShowing(gr_over_data_123);
  }
}

void TOverviewPanel::BindColumns(const char16_t* const fields[5], const std::u16string titles[5]) {
  vcl::TDBGridColumns& columns = gr_over_data_123->Columns();
  // Brings back columns 3 and 4 after the hits mode, which shows only three. The grid must own at
  // least five columns, as the next loop sets them without a check.
  for (int32_t i = 0; i < columns.Count(); ++i) columns[i]->SetVisible(i < 5);
  for (int32_t i = 0; i < 5; ++i) {
    columns[i]->SetFieldName(fields[i]);
    columns[i]->Title().SetCaption(titles[i]);
  }
}

void TOverviewPanel::ContentWidths(const int32_t extra[4], const bool iconColumn[4]) {
  vcl::TDBGrid& g = *gr_over_data_123;
  vcl::TCanvas& canvas = g.Canvas();
  // Measuring uses the grid's font, the one the cells are painted in.
  canvas.Font.Assign(g.Font());
  platform::TDataSet* data = DataOf(g);
  const int32_t n = data ? data->RecordCount() : 0;
  // Column 0 shows the row's position, so the digits of the row count set its width; the 30 leaves
  // room for separators and the selection mark.
  g.Columns()[0]->SetWidth(canvas.TextWidth(platform::IntToStr(n)) + 30);
  int32_t widest[4] = {0, 0, 0, 0};
  if (data && n > 0) {
    platform::TField* fields[4] = {};
    // The fields are looked up once, not for every row. One that is not found stays null, and its
    // column takes the width of its title.
    for (int32_t i = 1; i < 4; ++i) fields[i] = data->FindField(g.Columns()[i]->FieldName());
    // With the controls off the grid does not follow the walk through all rows. The cursor is left
    // on the first row, so a caller that needs another one has to set it afterwards.
    data->DisableControls();
    for (data->First(); !data->Eof(); data->Next())
      for (int32_t i = 1; i < 4; ++i)
        if (fields[i]) widest[i] = std::max(widest[i], canvas.TextWidth(fields[i]->DisplayText()));
    data->First();
    data->EnableControls();
  }
  for (int32_t i = 1; i < 4; ++i) {
    const int32_t title = canvas.TextWidth(g.Columns()[i]->Title().Caption());
    // The icon's 22 pixels count for the contents but not for the title. With a title of 40, a
    // widest text of 100, an icon and 15 extra, the width is 122 + 15 = 137. Entry 0 of both
    // arrays is not read, since column 0 is sized above.
    g.Columns()[i]->SetWidth(std::max(title, widest[i] + (iconColumn[i] ? 22 : 0)) + extra[i]);
  }
  // Column 4 takes what the four widths set above leave over.
  FitLastColumn();
  g.SetDefaultRowHeight(kRowHeight);
  g.SetTitleRowHeight(kTitleHeight);
}

void TOverviewPanel::ShowCount(int32_t n) {
  bts_over_view->SetEnabled(n > 0);
  bts_over_report->SetEnabled(n > 0);
  // The two buttons follow the count in any case, but the total is written only while this page is
  // visible, so that a load in the background does not change it.
  if (!pn_over->Visible()) return;
  platform::TComponent* total = FWindow.Named(u"lb_apps_recs_total");
  ops::SetCaption(total, CountCaption(n, FWindow.FormatSettings.ThousandSeparator));
  ops::SetVisible(total, n > 0);
}

void TOverviewPanel::RefreshKeepingRow() {
  platform::TDataSet* data = DataOf(*gr_over_data_123);
  if (!data) return;
  FWindow.vgb_grid_loading = true;
  // Row 0 stands for an empty list, where there is no place to go back to.
  const int32_t row = data->IsEmpty() ? 0 : data->RecNo();
  data->DisableControls();
  data->Refresh();
  // From row 7 the cursor returns to row 7 if that many rows are left, and otherwise goes to the
  // first.
  if (row > 0 && row <= data->RecordCount())
    data->SetRecNo(row);
  else
    data->First();
  data->EnableControls();
  gr_over_data_123->Invalidate();
  // Cleared last, so that handlers set off by the refresh or by the enabling of the controls still
  // see the grid as loading.
  FWindow.vgb_grid_loading = false;
}

int32_t TOverviewPanel::Load_Over_Data_Grid_Info(TObject*) {
  TMainWindowServices& w = FWindow;
  if (!dm9000) return 0;
  ds_totals->SetDataSet(dm9000->quhv_syst_totals);
  static const char16_t* const kFields[5] = {u"hv_syst_totals_id", u"hv_syst_totals_group", u"hv_syst_totals_text1",
                                             u"hv_syst_totals_numb1", u"hv_syst_totals_text2"};
  const std::u16string titles[5] = {u"", TextByKey(w, u"lb_type", 8600, 0), MainCaption(w, u"mm_view"),
                                    Caption(w, u"lb_infoentry"), TextByKey(w, u"lb_info", 8600, 0)};
  // The order of fields and titles is the column order the cell painter counts on: 2 carries the
  // icon and 3 the right-aligned count.
  BindColumns(kFields, titles);
  // The namespace is needed because the member of the same name hides the free function. It runs
  // before the measuring, which reads the rows it leaves.
  const int32_t n = overview::Load_Over_Data_Grid_Info(w);
  static constexpr int32_t kExtra[4] = {0, 15, 15, 25};
  // Has to agree with the cell painter, which draws an icon in column 2 and starts the text 24
  // pixels in; without the flag the widest text would be cut off.
  static constexpr bool kIcon[4] = {false, false, true, false};
  ContentWidths(kExtra, kIcon);
  // Shown even without rows, unlike the messages, whose grid is hidden when empty.
  gr_over_data_123->SetVisible(true);
  nv_over_data->SetDataSource(ds_totals);
  ShowCount(n);
  RefreshKeepingRow();
  return n;
}

void TOverviewPanel::Load_Over_Data_Grid_Mess(TObject*) {
  TMainWindowServices& w = FWindow;
  if (!dm9000) return;
  static const char16_t* const kFields[5] = {u"hv_syst_mess_id", u"hv_syst_mess_datetime_lang",
                                             u"hv_syst_mess_view_text", u"hv_syst_mess_type", u"hv_syst_mess_showinfo"};
  const std::u16string titles[5] = {u"", TextByKey(w, u"lb_orgdate", 1490, 0), MainCaption(w, u"mm_view"),
                                    TextByKey(w, u"lb_type", 8600, 0), TextByKey(w, u"lb_info", 8600, 0)};
  BindColumns(kFields, titles);
  dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
  // The controls stay off over the reopening and the measuring, so the grid does not show a
  // half-prepared list.
  q.DisableControls();
  q.Close();
  q.Open();
  static constexpr int32_t kExtra[4] = {0, 15, 15, 15};
  static constexpr bool kIcon[4] = {false, false, true, false};
  ContentWidths(kExtra, kIcon);
  q.EnableControls();
  const int32_t n = q.RecordCount();
  // An empty list hides the grid and turns the bottom bar to the frame colour on white with the
  // text for no entries. bts_over_messClick later reads the grid's visibility to tell the two
  // cases apart.
  if (n == 0) {
    for (vcl::TPanel* p : {pn_over_data_bottom_text, pn_over_data_bottom_left}) {
      p->SetColor(vcl::clWhite);
      p->Font().SetColor(w.vgc_frame);
    }
    pn_over_data_bottom_text->SetCaption(Caption(w, u"lb_plan_entry_null"));
    gr_over_data_123->SetVisible(false);
  } else {
    for (vcl::TPanel* p : {pn_over_data_bottom_text, pn_over_data_bottom_left}) {
      p->SetColor(w.vgc_frame);
      p->Font().SetColor(vcl::clWhite);
    }
    gr_over_data_123->SetVisible(true);
    q.First();
  }
  ShowCount(n);
  // Skipped for an empty list, whose grid has just been hidden.
  if (gr_over_data_123->Visible()) RefreshKeepingRow();
}

void TOverviewPanel::bts_over_messClick(TObject*) {
  TMainWindowServices& w = FWindow;
  if (!dm9000) return;
  dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
  // Disabled controls mean that the query is being walked or reloaded, and a click during that
  // time is ignored.
  if (q.ControlsDisabled()) return;
  bts_over_view->SetDefault(true);
  ds_mess->SetDataSet(&q);
  gr_over_data_123->SetDataSource(ds_mess);
  nv_over_data->SetDataSource(ds_mess);
  // Closed before the statement below runs and opened again only in Load_Over_Data_Grid_Mess, so
  // the list is read anew after it.
  q.Close();
  dve::TDVEQuery& keep = *dm9000->quhv_delete_from_mess;
  keep.ExecSQL();
  dve::TDVETable& mess = *dm9000->tbhv_syst_mess;
  // The table may have been open before the statement ran, so it is refreshed to make the count
  // below current.
  if (mess.Active())
    mess.Refresh();
  else
    mess.Open();
  if (const int32_t left = mess.RecordCount(); left > 0)
    ops::SetCaption(w.Named(u"lb_total_dovrafirst"), platform::IntToStr(left));
  gr_over_data_123->Repaint();
  pn_over_find->SetVisible(false);
  ops::SetCaption(w.Named(u"lb_imt_apps_page_title"), u"Dovra - " + Caption(w, u"lb_newmess2"));
  if (const pack::TPictureStore& store = pack::TPictureStore::Instance(); store.Contains(u"im_over_mess"))
    store.Picture(u"im_over_mess").AssignTo(imt_over_show->Picture());
  pn_over_grid_left->SetColor(w.vgc_frame);
  pn_over_grid_top->SetColor(w.vgc_frame);
  gr_over_data_123->SetVisible(false);
  for (const char16_t* name : kCommandNames) ops::SetVisible(w.Named(name), false);
  ops::SetEnabled(w.Named(u"bts_over_cloud"), false);
  for (vcl::TControl* c : {bts_over_mess, bts_over_info, bts_over_search}) c->SetVisible(false);
  // Both stay disabled while the messages are gathered; ShowCount enables them once there is at
  // least one row.
  for (vcl::TControl* c : {bts_over_report, bts_over_view}) {
    c->SetVisible(true);
    c->SetEnabled(false);
  }
  ops::SetEnabled(w.Named(u"bts_over_meteo2"), false);
  ops::SetCaption(w.Named(u"lb_meteo_check"), u"No");
  Find_Over_Data_Grid_Mess(w);
  // Hidden again ahead of the load, which shows the grid only when there are messages; the
  // visibility test further down relies on that.
  gr_over_data_123->SetVisible(false);
  Load_Over_Data_Grid_Mess(&w);
  pn_over_metro->SetAlign(vcl::alClient);
  pn_over_metro->SetVisible(true);
  w.FormResize(&w);
  Relayout(0, 0);
  if (gr_over_data_123->Visible()) {
    // The bottom bar is put away while messages are listed and shown only to say that there are
    // none.
    pn_over_data_bottom_global->SetVisible(false);
    if (w.Move_Grid_Width_And_Back) w.Move_Grid_Width_And_Back(gr_over_data_123);
    gr_over_data_123->SetDefaultRowHeight(kRowHeight);
    gr_over_data_123->SetTitleRowHeight(kTitleHeight);
    ops::FocusIfShowing(gr_over_data_123);
  } else {
    pn_over_data_bottom_text->SetCaption(Caption(w, u"lb_plan_entry_null"));
    pn_over_data_bottom_global->SetVisible(true);
  }
}

void TOverviewPanel::bts_over_viewClick(TObject*) {
  TMainWindowServices& w = FWindow;
  const platform::TComponent* tag = w.Named(u"tile_over_tag");
  // Without the start screen's marker the grid's data source tells the mode.
  const TGridMode mode = !tag              ? Mode()
                         : tag->Tag() == 1 ? TGridMode::Totals
                         : tag->Tag() == 2 ? TGridMode::Messages
                         : tag->Tag() == 3 ? TGridMode::Hits
                                           : TGridMode::None;
  if (mode == TGridMode::Totals) gr_over_data_info_go_there(w);
  if (mode == TGridMode::Messages) gr_over_data_mess_showit(w);
  // The hits handler is looked up by name. InstallSearch registers it only when given a page, and
  // without it the click does nothing.
  if (mode == TGridMode::Hits)
    if (const auto& view = Command(w, u"gr_over_data_search_View")) view(&w);
}

// ---- The grid ----

void TOverviewPanel::gr_over_data_123DrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                                    vcl::TColumn* column, vcl::TGridDrawState state) {
  TMainWindowServices& w = FWindow;
  vcl::TDBGrid& g = *gr_over_data_123;
  if (g.DefaultRowHeight() != kRowHeight) g.SetDefaultRowHeight(kRowHeight);
  if (g.TitleRowHeight() != kTitleHeight) g.SetTitleRowHeight(kTitleHeight);
  vcl::TCanvas& canvas = g.Canvas();
  platform::TDataSet* data = DataOf(g);
  const bool empty = !data || data->IsEmpty();
  // The grid puts the data set on the row it is painting, so RecNo is that row's position and not
  // the cursor's. It is 0 for an empty list.
  const int32_t recNo = empty ? 0 : data->RecNo();
  const bool selected = !empty && (state & vcl::gdSelected) != 0;
  // DrawingRow and the stored hover row both count grid lines, title included, so they compare
  // directly even in a scrolled list. The selected row is never treated as hovered.
  const bool hover = !empty && !selected && !w.vgb_page_changing && recNo > 0 && g.DrawingRow() == vgi_over_hover_row;
  const TCellLook look = ListCellLook(recNo, selected, hover,
                                      {.Odd = kOdd,
                                       .Even = kEven,
                                       .Hover = kHoverColor,
                                       .Selected = kHoverColor,
                                       .Text = w.vgc_text,
                                       .Highlighted = w.vgc_text});
  canvas.Font.Assign(g.Font());
  canvas.Font.SetColor(look.Text);
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Background;
  canvas.FillRect(rect);
  // The background is painted already; a clear brush keeps each text from filling a box of its own
  // over it.
  canvas.Brush.Style = vcl::bsClear;
  const TGridMode mode = Mode();
  // The bottom text is set as a side effect of painting the selected row, once for each of its
  // cells, so it follows the cursor whenever that row is repainted.
  if (selected && g.Visible() && recNo > 0 && mode == TGridMode::Totals) {
    pn_over_data_bottom_text->SetCaption(TextByKey(w, u"lb_info", 8600, 0) + u": [" +
                                         GroupedCount(recNo, w.FormatSettings.ThousandSeparator) + u"/" +
                                         GroupedCount(data->RecordCount(), w.FormatSettings.ThousandSeparator) + u"] " +
                                         data->FieldByName(u"hv_syst_totals_group")->AsString() + u" - " +
                                         data->FieldByName(u"hv_syst_totals_text1")->AsString());
  }
  // The line of a hit is written only while the find bar is open, the same condition under which
  // bts_over_searchClick shows the bar below the grid.
  if (selected && g.Visible() && recNo > 0 && mode == TGridMode::Hits && pn_over_find->Visible())
    pn_over_data_bottom_text->SetCaption(HitBottomText(
        w, recNo, data->RecordCount(), data->FieldByName(u"hv_syst_globsearch_searchdatetime")->AsDateTime(),
        data->FieldByName(u"hv_syst_globsearch_searchword")->AsString()));
  if (empty || !column) return;
  // The bound id is not shown: the column gives the row's position, so the numbers run without
  // gaps whatever the ids are.
  if (dataCol == 0) {
    canvas.TextOut(rect.Left + 2, rect.Top + 5, GroupedCount(recNo, w.FormatSettings.ThousandSeparator));
    if (selected) {
      PaintSelectionDot(canvas, rect);
      canvas.Font.SetName(w.vgs_fontname);
    }
    return;
  }
  platform::TField* field = column->Field();
  // A NULL value leaves just the painted background.
  if (!field || field->IsNull()) return;
  const std::u16string text = field->DisplayText();
  if (mode == TGridMode::Hits && dataCol == 1) {
    // The first four characters of the link are the icon's code, so "fm9945" looks up "fm99". A
    // shorter link is used whole.
    const std::u16string link = data->FieldByName(u"hv_syst_globsearch_table_link")->AsString();
    DrawIcon(canvas, rect.Left + 3, rect.Top + 4, link.substr(0, 4));
    canvas.TextOut(rect.Left + 24, rect.Top + 5, text);
    return;
  }
  if (mode == TGridMode::Hits && dataCol == 2) {
    // Shortened on the screen only: the stored title stays whole.
    const std::u16string title = platform::Trim(text);
    // The title is shortened once it comes within 20 pixels of the cell's width: in a cell of 300,
    // a title of 290 exceeds 280 and goes through Align_Text, while one of 270 is drawn whole.
    const int32_t width = rect.Right - rect.Left;
    canvas.TextOut(rect.Left + 2, rect.Top + 5,
                   canvas.TextWidth(title) > width - 20 ? Align_Text(title, g.Font(), {}, width, 20) : title);
    return;
  }
  const bool iconColumn = dataCol == 2 && (mode == TGridMode::Totals || mode == TGridMode::Messages);
  if (iconColumn) {
    // Each mode keeps the icon's code in a field of its own, separate from the text shown beside
    // it.
    const std::u16string code =
        data->FieldByName(mode == TGridMode::Totals ? u"hv_syst_totals_type" : u"hv_syst_mess_view_org")->AsString();
    DrawIcon(canvas, rect.Left + 3, rect.Top + 4, code);
    canvas.TextOut(rect.Left + 24, rect.Top + 5, text);
    return;
  }
  if (dataCol == 3 && mode == TGridMode::Totals) {
    const std::u16string count = GroupedCount(field->AsInteger(), w.FormatSettings.ThousandSeparator);
    // Set against the right edge with 3 pixels to spare, so that the digits of all rows line up.
    canvas.TextOut(rect.Right - canvas.TextWidth(count) - 3, rect.Top + 5, count);
    return;
  }
  const int32_t width = rect.Right - rect.Left;
  // Only the last column can be narrower than its text, since ContentWidths sizes the others to
  // their widest value; a blank text needs no shortening.
  if (dataCol >= 4 && !platform::Trim(text).empty() && canvas.TextWidth(text) > width - 20) {
    canvas.TextOut(rect.Left + 2, rect.Top + 5, Align_Text(text, g.Font(), {}, width, 20));
    return;
  }
  canvas.TextOut(rect.Left + 2, rect.Top + 5, text);
}

void TOverviewPanel::DrawIcon(vcl::TCanvas& canvas, int32_t x, int32_t y, const std::u16string& code) {
  auto* store = dynamic_cast<Tfm0901*>(FWindow.FindForm(u"fm0901"));
  auto* view = store ? dynamic_cast<pack::TPictureView*>(store->FindMyImage16(code)) : nullptr;
  // An unknown code or a missing picture draws nothing, and the text keeps its indent, so the rows
  // stay aligned.
  if (!view || view->Picture().Empty()) return;
  // Cells are painted often, so each picture is copied once and kept under the address of its
  // view. The kept copy does not follow a later change of the view's picture.
  std::unique_ptr<vcl::TPicture>& icon = FIcons[view];
  if (!icon) {
    icon = std::make_unique<vcl::TPicture>();
    view->Picture().AssignTo(*icon);
  }
  if (icon->Graphic()) canvas.Draw(x, y, *icon->Graphic());
}

void TOverviewPanel::gr_over_data_123CellClick(vcl::TColumn*) {
  if (!FWindow.vgb_page_changing) gr_over_data_123->SetCursor(vcl::crHandPoint);
}

void TOverviewPanel::gr_over_data_123DblClick(TObject* sender) {
  // A double click follows the view tile, which ShowCount disables for an empty list, so it cannot
  // open a row that is not there.
  if (bts_over_view->Visible() && bts_over_view->Enabled()) bts_over_viewClick(sender);
}

void TOverviewPanel::gr_over_data_123MouseMove(TObject*, vcl::TShiftState, int32_t x, int32_t y) {
  TMainWindowServices& w = FWindow;
  vcl::TDBGrid& g = *gr_over_data_123;
  const int32_t before = vgi_over_hover_row;
  if (w.vgb_page_changing) {
    g.SetCursor(vcl::crDefault);
    w.show_metro_hint(u"", u"");
    // No grid line has the number -1000, so no row is painted as hovered.
    vgi_over_hover_row = -1000;
    return;
  }
  const vcl::TGridCoord cell = g.MouseCoord(x, y);
  platform::TDataSet* data = DataOf(g);
  if (cell.X < 0 || cell.Y < 1 || !data || data->IsEmpty() || x >= g.ClientWidth()) {
    g.SetCursor(vcl::crDefault);
    w.show_metro_hint(u"", u"");
    vgi_over_hover_row = -1000;
  } else {
    // A cursor set for the whole screen, such as an hourglass, is respected: the hand is set only
    // while that one is the default.
    if (vcl::Screen().Cursor() == vcl::crDefault) g.SetCursor(vcl::crHandPoint);
    w.show_metro_hint(u"info", g.Hint());
    vgi_over_hover_row = cell.Y;
  }
  // Moves within one row repaint nothing; the grid is drawn again only when the hovered row
  // changes.
  if (vgi_over_hover_row != before) g.Invalidate();
}

void TOverviewPanel::gr_over_data_123MouseLeave(TObject*) {
  if (FWindow.vgb_page_changing) return;
  gr_over_data_123->SetCursor(vcl::crDefault);
  gr_over_data_123->Repaint();
  vgi_over_hover_row = -1000;
}

}  // namespace dovra::overview
