/*
 * Builds the calendar panel's control tree in one pass, called from the constructor, and binds the
 * controls' events to the panel's handlers. A caption strip and a control bar are stacked at the
 * top, a column of tiles stands at the right, and the period grid and the day page share the
 * remaining area, with the day page starting hidden. Other code finds many of these controls
 * through the window by name, so the names must stay as they are. Labels that carry state or text
 * are reused when the window already has them. The colouring at the end relies on the panel's
 * controls having been made before it.
 */
#include <initializer_list>

#include "app/modules/calendar/PlanPeriods.h"
#include "app/modules/calendar/hv1000plan.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

using platform::pack::TGlowButton;
using platform::pack::TMetroTile;
using platform::pack::TTileColors;
using vcl::alBottom;
using vcl::alClient;
using vcl::alLeft;
using vcl::alRight;
using vcl::alTop;
using vcl::Bind;
using vcl::Make;
using vcl::TLabel;
using vcl::TPanel;

namespace {

// The labels that only carry texts for the panel (never shown).
constexpr const char16_t* kTextCarriers[] = {u"lb_loaddata",
                                             u"lb_plan_today",
                                             u"lb_plan_ofyear",
                                             u"lb_plan_text1",
                                             u"lb_plan_text9",
                                             u"lb_scoreann1",
                                             u"lb_scoredoc1",
                                             u"lb_plan_hint_goto_previous",
                                             u"lb_plan_hint_goto_next",
                                             u"lb_plan_num_peop",
                                             u"lb_plan_num_docs",
                                             u"lb_plan_num_todo",
                                             u"lb_plan_num_plan",
                                             u"lb_plan_data_recview"};

// Geometry of our own: the tiles' column and the bars.
constexpr int32_t kHeadHeight = 34;
// Together with the 34 pixels of the head this puts the start of the tile column and the grid area
// at 70.
constexpr int32_t kBarHeight = 36;
// Tiles keep 6 pixels free on both sides, so each is 150 - 12 = 138 wide.
constexpr int32_t kTilesWidth = 150;
constexpr int32_t kTileHeight = 26;
// Used for both the header strip and the header grid's single row, so that the row fills the strip
// exactly; change them together.
constexpr int32_t kHeaderGridHeight = 20;
// The frame draws its page picture and record count over the left of the
// panel's first 56 pixels (Left 165 and 5 on its page, whose panels start
// at Left 96): the bar's controls start right of them, so that the clicks
// are theirs.
constexpr int32_t kBarLeft = 120;

}  // namespace

// Adds up the columns to the left and the rows above, then the cell's own size. With columns 100
// wide and rows 20 high, cell (2, 1) gives left 200, top 20, right 300, bottom 40. The cell must
// exist in the grid, since its own width and height are read as well.
platform::TRect TPlanGrid::CellBounds(int32_t col, int32_t row) const {
  int32_t left = 0, top = 0;
  for (int32_t c = 0; c < col; ++c) left += ColWidths(c);
  for (int32_t r = 0; r < row; ++r) top += RowHeights(r);
  return {left, top, left + ColWidths(col), top + RowHeights(row)};
}

TPlanPanel::TPlanPanel(TMainWindowServices& fm1000, vcl::TWinControl& parent, Tdm9600& dm)
    : vgs_action(fm1000.vgs_action), FWindow(fm1000), FData(dm) {
  // The scroll hook below is set after this call, so that no scroll of the day page's table
  // reaches the panel while its component pointers are still null.
  MakeComponents(parent);
  FData.OnDpageScrolled = Bind(this, &TPlanPanel::tbhv_plan_DpageAfterScroll);
}

// The controls are not deleted here, as the window owns them; only the hook into the data module
// is undone. The test compares addresses without touching FData, whose reference may no longer be
// valid when dm9600 has changed.
TPlanPanel::~TPlanPanel() {
  // The data module may have gone first (the application frees its forms
  // and modules in the reverse order of their making).
  if (dm9600 == &FData) FData.OnDpageScrolled = nullptr;
}

void TPlanPanel::MakeComponents(vcl::TWinControl& parent) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  pn_plan = Make<TPanel>(u"pn_plan", &parent,
                         {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  pn_plan_head = Make<TPanel>(u"pn_plan_head", pn_plan,
                              {.Bounds = {0, 0, 800, kHeadHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .BorderWidth = 8,
                               .Alignment = vcl::taRightJustify,  // the frame's page title holds the left
                               .Color = frame,
                               .Font = {.Size = 14, .Color = text}});
  // Head and bar are both aligned to the top, where siblings stack by their Top; starting at
  // kHeadHeight keeps the bar under the head.
  auto* bar = Make<TPanel>(u"pn_plan_bar", pn_plan,
                           {.Bounds = {0, kHeadHeight, 800, kBarHeight},
                            .Align = alTop,
                            .BevelOuter = vcl::bvNone,
                            .Color = frame,
                            .Font = {.Color = text}});
  // The drop-down list style allows no typing, so a change can come only from the listed layouts.
  cx_plan_data_layout = Make<vcl::TComboBox>(u"cx_plan_data_layout", bar,
                                             {.Bounds = {kBarLeft + 8, 7, 150, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TPlanPanel::cx_plan_data_layoutChange)});
  Make<TGlowButton>(
      u"bt_plan_data_left", bar,
      {.Bounds = {kBarLeft + 166, 5, 28, 26}, .OnClick = Bind(this, &TPlanPanel::bt_plan_data_leftClick)});
  Make<TGlowButton>(
      u"bt_plan_data_right", bar,
      {.Bounds = {kBarLeft + 198, 5, 28, 26}, .OnClick = Bind(this, &TPlanPanel::bt_plan_data_rightClick)});
  Make<TGlowButton>(u"bt_plan_today", bar,
                    {.Bounds = {kBarLeft + 234, 5, 190, 26}, .OnClick = Bind(this, &TPlanPanel::bt_plan_todayClick)});
  pn_plan_data_show = Make<TPanel>(
      u"pn_plan_data_show", bar,
      {.Bounds = {kBarLeft + 432, 5, 220, 26}, .BevelOuter = vcl::bvNone, .Color = frame, .Font = {.Color = text}});
  pn_nav_plan = Make<TPanel>(u"pn_nav_plan", bar,
                             {.Bounds = {kBarLeft + 660, 5, 100, 26}, .BevelOuter = vcl::bvNone, .Color = frame});
  // The outer two of the four buttons start hidden, and the positions count on it: this one spans
  // 4 to 26 while its neighbour begins at 16. The same first and last moves are offered by tiles
  // in the column.
  Make<TGlowButton>(
      u"bt_nav_leftmax_plan", pn_nav_plan,
      {.Bounds = {4, 1, 22, 24}, .Visible = false, .OnClick = Bind(this, &TPlanPanel::bts_plan_firstClick)});
  Make<TGlowButton>(u"bt_nav_leftone_plan", pn_nav_plan,
                    {.Bounds = {16, 1, 22, 24}, .OnClick = Bind(this, &TPlanPanel::bts_plan_priorClick)});
  Make<TGlowButton>(u"bt_nav_rightone_plan", pn_nav_plan,
                    {.Bounds = {64, 1, 22, 24}, .OnClick = Bind(this, &TPlanPanel::bts_plan_nextClick)});
  Make<TGlowButton>(
      u"bt_nav_rightmax_plan", pn_nav_plan,
      {.Bounds = {76, 1, 22, 24}, .Visible = false, .OnClick = Bind(this, &TPlanPanel::bts_plan_lastClick)});
  // Starts hidden at the same left as the sub-caption, so that only the latter is seen in this
  // place on the bar.
  lb_plan_maincaption =
      Make<TLabel>(u"lb_plan_maincaption", bar, {.Bounds = {kBarLeft + 770, 4, 120, 14}, .Visible = false});
  lb_plan_subcaption =
      Make<TLabel>(u"lb_plan_subcaption", bar, {.Bounds = {kBarLeft + 770, 11, 160, 14}, .Font = {.Color = text}});
  // The record count is the start screen's where the frame has one.
  lb_apps_recs_total = dynamic_cast<TLabel*>(FWindow.FindComponent(u"lb_apps_recs_total"));
  if (!lb_apps_recs_total)
    lb_apps_recs_total =
        Make<TLabel>(u"lb_apps_recs_total", bar,
                     {.Bounds = {kBarLeft + 940, 11, 40, 14}, .Font = {.Color = text, .Style = vcl::fsBold}});

  auto* tiles = Make<TPanel>(u"pn_plan_tiles", pn_plan,
                             {.Bounds = {800, kHeadHeight + kBarHeight, kTilesWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  // The next tile's top, captured by reference and advanced by the tile lambda with each call; the
  // order of the calls is therefore the order on screen. A tile takes 26 pixels and a gap of 4, so
  // plain tiles follow each other every 30.
  int32_t top = 4;
  // The column's commands are the theme's tiles (the delete tile the
  // destructive command's): a white caption on the frame's grey.
  auto tile = [&](const char16_t* name, platform::TNotifyEvent click) {
    // Wrapped in a string_view so that the characters are compared; two char16_t pointers would
    // compare by address.
    const bool destructive = std::u16string_view(name) == u"bts_plan_data_recdel";
    auto* b = Make<TMetroTile>(name, tiles,
                               {.Bounds = {6, top, kTilesWidth - 12, kTileHeight},
                                .Normal = TTileColors{.Color = frame, .BorderColor = text, .TextColor = text},
                                .Hover = TTileColors{.Color = 0x2222B2, .BorderColor = text, .TextColor = text},
                                .Down = TTileColors{.Color = 0x2222B2, .BorderColor = text, .TextColor = text},
                                .Disabled = TTileColors{.Color = frame, .BorderColor = 0x868686, .TextColor = 0x868686},
                                .Tag = destructive ? 699 : 69});
    // May be empty: several tiles below are made with nullptr and so have no click handler until
    // one is assigned.
    b->OnClick = std::move(click);
    top += kTileHeight + 4;
    return b;
  };
  auto* todayTile = tile(u"bts_plan_set_today_tile", Bind(this, &TPlanPanel::bt_plan_todayClick));
  todayTile->SetHeight(44);
  // The tile was made 26 high and then raised to 44, so the 18 pixels of difference are added by
  // hand: top goes from 34 to 52, which is 4 + 44 + 4. Changing the height means changing this
  // too.
  top += 18;
  Make<TLabel>(u"lb_plan_today_top", todayTile, {.Bounds = {6, 4, 40, 14}, .Font = {.Color = text}});
  Make<TLabel>(u"lb_plan_today_bottom", todayTile, {.Bounds = {6, 24, 40, 14}, .Font = {.Color = text}});
  // These five get their place and colours here but no click handler; they fill the tops 52 to
  // 172.
  for (const char16_t* name :
       {u"bt_plan_tile_peop", u"bt_plan_tile_docs", u"bt_plan_tile_todo", u"bt_plan_tile_plan", u"bt_plan_tile_all"})
    tile(name, nullptr);
  top += 8;
  // Made in display order first and bound by name afterwards; bts_plan_data_report is the one that
  // gets no handler in this method.
  for (const char16_t* name :
       {u"bts_plan_data_recnew", u"bts_plan_data_recview", u"bts_plan_data_recmod", u"bts_plan_data_recdel",
        u"bts_plan_data_reccopy", u"bts_plan_data_report", u"bts_plan_data_export"})
    tile(name, nullptr);
  // The cast's result is used at once, so the names in these assignments must match the list above
  // letter for letter. The view tile calls the double-click handler itself rather than the grid's
  // lambda below, so FDrilledFromYear is not touched: a click on the tile leaves no press and
  // release to come on the grid.
  dynamic_cast<TMetroTile*>(Named(u"bts_plan_data_recview"))->OnClick = Bind(this, &TPlanPanel::gr_plan_dataDblClick);
  dynamic_cast<TMetroTile*>(Named(u"bts_plan_data_recnew"))->OnClick =
      Bind(this, &TPlanPanel::lb_plan_data_recnewClick);
  dynamic_cast<TMetroTile*>(Named(u"bts_plan_data_recmod"))->OnClick =
      Bind(this, &TPlanPanel::lb_plan_data_recmodClick);
  dynamic_cast<TMetroTile*>(Named(u"bts_plan_data_recdel"))->OnClick =
      Bind(this, &TPlanPanel::lb_plan_data_recdelClick);
  dynamic_cast<TMetroTile*>(Named(u"bts_plan_data_reccopy"))->OnClick =
      Bind(this, &TPlanPanel::bts_plan_data_reccopyClick);
  dynamic_cast<TMetroTile*>(Named(u"bts_plan_data_export"))->OnClick =
      Bind(this, &TPlanPanel::lb_plan_data_exportClick);
  // The second gap between groups puts the four navigation tiles at 428, 458, 488 and 518, so the
  // column needs 544 pixels of height to show the last one whole.
  top += 8;
  tile(u"bts_plan_first", Bind(this, &TPlanPanel::bts_plan_firstClick));
  tile(u"bts_plan_prior", Bind(this, &TPlanPanel::bts_plan_priorClick));
  tile(u"bts_plan_next", Bind(this, &TPlanPanel::bts_plan_nextClick));
  tile(u"bts_plan_last", Bind(this, &TPlanPanel::bts_plan_lastClick));

  // Takes what the head, the bar and the tile column leave over, and is the parent of the header
  // strip, the period grid and the day page.
  pn_plan_data_grid =
      Make<TPanel>(u"pn_plan_data_grid", pn_plan, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  pn_plan_line_above_grid =
      Make<TPanel>(u"pn_plan_line_above_grid", pn_plan_data_grid,
                   {.Bounds = {0, 0, 800, 3}, .Align = alTop, .BevelOuter = vcl::bvNone, .Color = frame});
  // Its Top of 3 places it below the 3-pixel line made before, by the same stacking of top-aligned
  // siblings as the head and the bar.
  pn_grid_plan_top = Make<TPanel>(u"pn_grid_plan_top", pn_plan_data_grid,
                                  {.Bounds = {0, 3, 800, kHeaderGridHeight},
                                   .Align = alTop,
                                   .BevelOuter = vcl::bvNone,
                                   .Color = frame,
                                   .Visible = false});
  gr_plan_data_headers = Make<TPlanGrid>(u"gr_plan_data_headers", pn_grid_plan_top);
  gr_plan_data_headers->Apply({.Align = alClient,
                               .ColCount = 8,
                               .RowCount = 1,
                               .FixedCols = 0,
                               .FixedRows = 0,
                               .DefaultRowHeight = kHeaderGridHeight,
                               .DefaultDrawing = false,
                               .BorderStyle = vcl::bsNone,
                               .ScrollBars = vcl::ssNone,
                               .Color = frame,
                               .OnDrawCell = Bind(this, &TPlanPanel::gr_plan_data_headersDrawCell)});
  // Made with no height and hidden, so it takes no room from the grid until a layout gives it
  // some. Its line docks at the top and its text fills the rest.
  pn_grid_plan_bottom = Make<TPanel>(
      u"pn_grid_plan_bottom", pn_plan_data_grid,
      {.Bounds = {0, 400, 800, 0}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  pn_grid_plan_bottom_line =
      Make<TPanel>(u"pn_grid_plan_bottom_line", pn_grid_plan_bottom,
                   {.Bounds = {0, 0, 800, 1}, .Align = alTop, .BevelOuter = vcl::bvNone, .Color = text});
  pn_grid_plan_bottom_text =
      Make<TPanel>(u"pn_grid_plan_bottom_text", pn_grid_plan_bottom,
                   {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Font = {.Size = 12, .Color = text}});
  // This strip and the one at the right start with a thickness of 0: they are in the alignment but
  // cover nothing until they are sized.
  pn_plan_data_grid_left_line_bottom =
      Make<TPanel>(u"pn_plan_data_grid_left_line_bottom", pn_plan_data_grid,
                   {.Bounds = {0, 400, 800, 0}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame});
  pn_plan_top_line_right =
      Make<TPanel>(u"pn_plan_top_line_right", pn_plan_data_grid,
                   {.Bounds = {800, 0, 0, 400}, .Align = alRight, .BevelOuter = vcl::bvNone, .Color = frame});
  gr_plan_data = Make<TPlanGrid>(u"gr_plan_data", pn_plan_data_grid);
  // With no border, scroll bars or fixed cells, a cell's place is the plain sum of the widths and
  // heights before it, which is what CellBounds computes. Default drawing is off, so what the
  // cells show comes from the draw handler alone.
  gr_plan_data->Apply({.Align = alClient,
                       .ColCount = 1,
                       .RowCount = 1,
                       .FixedCols = 0,
                       .FixedRows = 0,
                       .DefaultDrawing = false,
                       .BorderStyle = vcl::bsNone,
                       .ScrollBars = vcl::ssNone,
                       .Color = frame,
                       .Font = {.Name = u"Arial Unicode MS"},
                       .OnDrawCell = Bind(this, &TPlanPanel::gr_plan_dataDrawCell),
                       .OnSelectCell = Bind(this, &TPlanPanel::gr_plan_dataSelectCell),
                       .OnClick = Bind(this, &TPlanPanel::gr_plan_dataClick),
                       .OnDblClick =
                           [this](TObject* sender) {
                             // The pointer's double click on the year: its press and release to
                             // come land on the month and select nothing.
                             const bool year = State.vgs_plan_layout == u"Y";
                             // The layout was read before this call because the handler itself may
                             // switch it.
                             gr_plan_dataDblClick(sender);
                             // True only for a change from "Y" to "M". A double click that stays
                             // on the year, or one made on another layout, clears the flag, so an
                             // old value cannot swallow a later click.
                             FDrilledFromYear = year && State.vgs_plan_layout == u"M";
                           },
                       .OnMouseDown = Bind(this, &TPlanPanel::gr_plan_dataMouseDown),
                       .OnMouseUp = Bind(this, &TPlanPanel::gr_plan_dataMouseUp),
                       .OnMouseMove = Bind(this, &TPlanPanel::gr_plan_dataMouseMove),
                       .OnMouseEnter = Bind(this, &TPlanPanel::gr_plan_dataMouseEnter),
                       .OnMouseLeave = Bind(this, &TPlanPanel::gr_plan_dataMouseLeave)});

  // Created with new but owned by the window, which frees it along with its other components. It
  // must exist before the day page and its texts, which take it as their data source.
  ds_Plan_DPage = new platform::TDataSource(&FWindow);
  ds_Plan_DPage->SetName(u"ds_Plan_DPage");
  ds_Plan_DPage->SetDataSet(FData.tbhv_plan_Dpage);
  // Fills the same area as gr_plan_data, so one of the two has to be hidden at a time. One column
  // of nine rows gives the panels 1 to 9 that the hover counts, and inserting and deleting are off
  // so that keys in the grid cannot add or remove records of the table.
  gr_plan_DPage = Make<vcl::TDBCtrlGrid>(u"gr_plan_DPage", pn_plan_data_grid,
                                         {.Align = alClient,
                                          .DataSource = ds_Plan_DPage,
                                          .ColCount = 1,
                                          .RowCount = 9,
                                          .SelectedColor = FWindow.vgc_hover,
                                          .AllowInsert = false,
                                          .AllowDelete = false,
                                          .Color = frame,
                                          .Font = {.Color = text},
                                          .Visible = false,
                                          .OnPaintPanel = Bind(this, &TPlanPanel::gr_plan_DPagePaintPanel),
                                          .OnClick = Bind(this, &TPlanPanel::gr_plan_DPageClick),
                                          .OnDblClick = Bind(this, &TPlanPanel::gr_plan_DPageDblClick),
                                          .OnMouseMove = Bind(this, &TPlanPanel::gr_plan_DPageMouseMove),
                                          .OnMouseLeave = Bind(this, &TPlanPanel::gr_plan_DPageMouseLeave)});
  // The rectangle is used as left, top, width and height, although the type calls the last two
  // Right and Bottom: {44, 10, 100, 16} reaches from 44 to 144, not to 100.
  auto dbText = [&](const char16_t* name, const char16_t* field, platform::TRect r, bool bold) {
    Make<vcl::TDBText>(name, gr_plan_DPage,
                       {.Bounds = {r.Left, r.Top, r.Right, r.Bottom},
                        .DataSource = ds_Plan_DPage,
                        .DataField = std::u16string(field),
                        .Transparent = true,
                        .Font = {.Color = text, .Style = static_cast<vcl::TFontStyles>(bold ? vcl::fsBold : 0)}});
  };
  // Two lines per panel: tops 10 and 27 with a height of 16 leave one pixel between them. The
  // picture ends at 38, the left texts run from 44 to 144, the middle ones start at 150 and the
  // last one stands at 700.
  dbText(u"DBText5", u"hv_plan_DPage_text5", {44, 10, 100, 16}, true);
  dbText(u"DBText1", u"hv_plan_DPage_text1", {150, 10, 500, 16}, false);
  dbText(u"DBText2", u"hv_plan_DPage_text2", {150, 27, 500, 16}, false);
  dbText(u"DBText3", u"hv_plan_DPage_text3", {700, 10, 60, 16}, false);
  dbText(u"DBText4", u"hv_plan_DPage_text4", {44, 27, 100, 16}, false);
  Make<vcl::TImage>(u"im_plan_DPage", gr_plan_DPage, {.Bounds = {6, 8, 32, 32}});

  // The hidden state carriers.
  auto hidden = [&](const char16_t* name) {
    // An existing label of the window is taken over, so that its other users and the panel share
    // one caption and the name stays unique. New ones are invisible children of pn_plan.
    if (auto* existing = dynamic_cast<TLabel*>(FWindow.FindComponent(name))) return existing;
    return Make<TLabel>(name, pn_plan, {.Visible = false});
  };
  lb_check_move = hidden(u"lb_check_move");
  lb_plan_mousedown_col = hidden(u"lb_plan_mousedown_col");
  lb_plan_mousedown_row = hidden(u"lb_plan_mousedown_row");
  lb_imt_apps_page_title = hidden(u"lb_imt_apps_page_title");
  for (const char16_t* name : kTextCarriers) hidden(name);
  MakePlanTextCarriers(FWindow);

  // The panel's buttons in the theme's light grey, its labels on the
  // panel's colour.
  for (int32_t i = 0; i < FWindow.ComponentCount(); ++i) {
    // The window's whole component list is walked, so controls of other panels turn up here as
    // well. A component that is no control gives null, skips the parent walk and is passed over.
    auto* control = dynamic_cast<vcl::TControl*>(FWindow.Components(i));
    bool inside = false;
    // Climbs the parents until pn_plan is met or the chain ends. For lb_plan_today_top the steps
    // are the today tile, pn_plan_tiles and pn_plan, so it counts as inside; a label reused from
    // elsewhere on the window does not and keeps its look.
    for (vcl::TControl* p = control; p && !inside; p = p->Parent()) inside = p == pn_plan;
    if (!inside) continue;
    if (auto* b = dynamic_cast<TGlowButton*>(control)) b->SetColor(FWindow.vgc_light);
    if (auto* l = dynamic_cast<TLabel*>(control)) l->SetTransparent(true);
  }

  // The report chooser's texts the panel reads, on a form never shown
  // until the chooser itself stands behind it.
  if (!FWindow.FindComponent(u"fm8600")) {
    // Owned by the window and found by its name, so the check above makes it at most once and
    // leaves an existing fm8600 alone.
    auto* chooser = new vcl::TForm(&FWindow, u"fm8600");
    for (const char16_t* name : {u"lb_semaine", u"lb_info", u"lb_type"}) Make<TLabel>(name, chooser, {});
  }
}

}  // namespace dovra
