/*
 * Builds the component tree of the people panel in code: a docked root with a head bar and a page
 * control whose two sheets hold the contacts and the anniversaries. The constructor runs
 * MakeComponents, which makes the sheets first and then hands each to its own page builder. Both
 * builders follow one pattern: a fixed strip of commands on the right, and on the left a find bar,
 * a text bar, a letter bar and a grid fed by a data source. Clicks, edits and grid events are
 * bound to the panel's methods here, so the window and the data module must exist before the panel
 * does.
 */
#include "app/modules/people/hv1000peop.h"

#include <utility>

#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/Forms.h"

namespace dovra {

using platform::pack::TMetroTile;
using platform::pack::TTileColors;
using vcl::alBottom;
using vcl::alClient;
using vcl::alRight;
using vcl::alTop;
using vcl::Bind;
using vcl::Make;
using vcl::TLabel;
using vcl::TPanel;

namespace {

// The sizes are in pixels and shared by both pages, so the same parts line up when the user
// switches between them.
constexpr int32_t kHeadHeight = 34;
// The width fits two columns of tiles: 6 for the margin, 84, a gap of 4, 84 and 6 again make 184.
// Change it together with kTileWidth, or the right column no longer ends at the margin.
constexpr int32_t kRightWidth = 184;
constexpr int32_t kTileWidth = 84;
constexpr int32_t kTileHeight = 30;
// Height of the find bar. Its tiles start at 3 and are 24 high, which leaves 3 below them. The
// text bar under it uses the same value as its top.
constexpr int32_t kBarHeight = 30;
// Two more than the letter tiles need: they are 20 high and sit one pixel from the upper edge, so
// one pixel stays free below.
constexpr int32_t kLetterHeight = 22;
// Dark grey for the grid titles. The three channels are equal, so the order of the colour bytes
// makes no difference.
constexpr vcl::TColor kTitleText = 0x404040;

// Labels that carry the commands' texts for the tiles and menus (never shown).
constexpr const char16_t* kCarriers[] = {u"lb_peop_data_recview", u"lb_peop_data_recnew", u"lb_peop_data_recimport",
                                         u"lb_peop_data_recmod",  u"lb_peop_data_recdel", u"lb_peop_data_export",
                                         u"lb_peop_data_report",  u"lb_peop_data_mail",   u"lb_peop_data_webs",
                                         u"lb_peop_data_anni",    u"lb_peop_data_search", u"lb_anni_repclick"};
// The anniversaries page has its own, shorter set of carriers; the names differ from those above,
// so both sets can live in one window.
constexpr const char16_t* kAnniCarriers[] = {u"lb_peop_anni_view", u"lb_peop_anni_deta", u"lb_peop_anni_search"};

// The texts the panel reads from the window, made where the window lacks
// them.
constexpr std::pair<const char16_t*, const char16_t*> kWindowCarriers[] = {
    {u"lb_view_peop", u"People"}, {u"lb_scoreann1", u"Anniversary"}, {u"lb_plan_entry_null", u"No entries"}};

// The three parameters have the same type, so swapped arguments still compile. Keep the order
// fill, border, text. Passing the same colour for fill and border gives a tile without a visible
// outline.
TTileColors Colors(vcl::TColor fill, vcl::TColor border, vcl::TColor text) {
  return TTileColors{.Color = fill, .BorderColor = border, .TextColor = text};
}

}  // namespace

// The window and the data module are kept for as long as the panel lives and must outlive it. The
// whole component tree is made here, so the component pointers are set once construction is over.
TPeoplePanel::TPeoplePanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9200& dm) : FWindow(fm1000), FData(dm) {
  MakeComponents(parent);
}

// Nothing is deleted by hand here, although the builders call new for the data sources: those are
// given the window as their owner, and the owner frees them.
TPeoplePanel::~TPeoplePanel() = default;

// Works from the outside in, because a component needs its parent at the time it is made: root,
// head and page control, then the sheets, then their contents.
void TPeoplePanel::MakeComponents(vcl::TWinControl& parent) {
  // The theme's colours are read once and handed out by value, so a later change of the theme
  // reaches these components only where code sets the colour again, as ThemeChanged does for the
  // root and the head.
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  // The lookup comes first so that a label the window already has keeps its place and its text.
  // These labels have the translated role, unlike the panel's other labels, whose texts are set by
  // code.
  for (const auto& [name, caption] : kWindowCarriers)
    if (!FWindow.FindComponent(name))
      Make<TLabel>(name, &FWindow,
                   {.Caption = std::u16string(caption), .TextRole = vcl::trTranslated, .Visible = false});
  // The root starts hidden and fills its parent. Other methods, such as Relayout and Arrived, take
  // its visibility as the sign that the panel is on screen.
  pn_peop = Make<TPanel>(u"pn_peop", &parent,
                         {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  // The 800 is only a starting width: docking to the top stretches the bar to the width of its
  // parent, and only the height counts. The same holds for the other docked panels below, where
  // docking to a side keeps the width instead.
  pn_peop_head = Make<TPanel>(u"pn_peop_head", pn_peop,
                              {.Bounds = {0, 0, 800, kHeadHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .BorderWidth = 8,
                               .Alignment = vcl::taRightJustify,
                               .Caption = u"",
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Size = 14, .Color = text}});
  // The pages change through code and tiles, since both sheets hide their tabs.
  pc_peop = Make<vcl::TPageControl>(u"pc_peop", pn_peop,
                                    {.Align = alClient, .OnChange = Bind(this, &TPeoplePanel::pc_peopChange)});
  // The order of the two sheets is a rule of the class: contacts must be attached first to get
  // index 0, and anniversaries second to get index 1. Relayout, Arrived and BackOneLevel test
  // these numbers.
  ts_peop_data = Make<vcl::TTabSheet>(u"ts_peop_data", pc_peop, {.TabVisible = false, .TextRole = vcl::trByCode});
  ts_peop_data->SetPageControl(pc_peop);
  ts_peop_anni = Make<vcl::TTabSheet>(u"ts_peop_anni", pc_peop, {.TabVisible = false, .TextRole = vcl::trByCode});
  ts_peop_anni->SetPageControl(pc_peop);
  // Both sheets are attached by now, so index 0 exists and the panel starts on the contacts.
  pc_peop->SetActivePageIndex(0);
  MakeContactsPage(*ts_peop_data);
  MakeAnniversariesPage(*ts_peop_anni);
}

namespace {

// One row of a tile table: the component's name and the method its click runs. The row's place in
// the table sets the tile's place on the page. A null Click is allowed only in the contacts table,
// whose loop tests for it; the anniversaries loop binds without a test.
struct TTileSpec {
  const char16_t* Name;
  void (TPeoplePanel::*Click)(platform::TObject*);
};

}  // namespace

// Fills the first sheet: hidden carriers at the left, the command strip at the right, and the list
// in the room that remains. The list has two views on one data source, a grid and a picture grid,
// which share the same place.
void TPeoplePanel::MakeContactsPage(vcl::TTabSheet& page) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  const vcl::TColor dimmed = FWindow.vgc_dimmed;
  // With a width of 0 this panel takes no room; it serves as the parent of the hidden carrier
  // labels.
  auto* left = Make<TPanel>(u"asp_peop_data_left", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  for (const char16_t* name : kCarriers) Make<TLabel>(name, left, {.TextRole = vcl::trByCode, .Visible = false});
  Make<TPanel>(u"pn_peop_data_space_5", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  auto* right = Make<TPanel>(u"asp_peop_data_right", &page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  // The font has the same colour as the panel, so a text set here does not stand out from the
  // background until code gives it another colour. ListPages hands the panel to the frame as the
  // page's score.
  pn_peop_score = Make<TPanel>(u"pn_peop_score", right,
                               {.Bounds = {6, 2, kRightWidth - 12, 20},
                                .BevelOuter = vcl::bvNone,
                                .TextRole = vcl::trByCode,
                                .Color = frame,
                                .Font = {.Color = frame}});
  // The drop-down list style lets the user pick an entry but not type one. This box covers 24 to
  // 46 and the filter below it 50 to 72, so the tiles can start at 80.
  cx_peop_data_layout = Make<vcl::TComboBox>(u"cx_peop_data_layout", right,
                                             {.Bounds = {6, 24, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TPeoplePanel::cx_peop_data_layoutChange)});
  cx_peop_data_filter = Make<vcl::TComboBox>(u"cx_peop_data_filter", right,
                                             {.Bounds = {6, 50, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TPeoplePanel::cx_peop_data_filterChange)});
  // Several rows share a method: the view tile does what a double click in the grid does, and both
  // import tiles run the same handler. Rows with nullptr get a tile whose click is not set in this
  // function. A new row in the middle moves all the later tiles on by one place.
  static constexpr TTileSpec kTiles[] = {
      {u"bts_peop_new", &TPeoplePanel::lb_peop_data_recnewClick},
      {u"bts_peop_copy", &TPeoplePanel::bts_peop_copyClick},
      {u"bts_peop_mod", &TPeoplePanel::lb_peop_data_recmodClick},
      {u"bts_peop_del", &TPeoplePanel::lb_peop_data_recdelClick},
      {u"bts_peop_view", &TPeoplePanel::gr_peop_dataDblClick},
      {u"bts_peop_anni", &TPeoplePanel::mm_peop_anni_show_pageClick},
      {u"bts_peop_search", &TPeoplePanel::lb_peop_data_searchClick},
      {u"bts_peop_import", &TPeoplePanel::lb_peop_data_recimportClick},
      {u"bts_peop_import_outlook", &TPeoplePanel::lb_peop_data_recimportClick},
      {u"bts_peop_report", &TPeoplePanel::lb_peop_data_reportClick},
      {u"bts_peop_export", &TPeoplePanel::lb_peop_data_exportClick},
      {u"bts_peop_mail", &TPeoplePanel::lb_peop_data_mailClick},
      {u"bts_peop_web", &TPeoplePanel::lb_peop_data_websClick},
      {u"bts_peop_googlemap", nullptr},
      {u"bts_peop_googlemap_all", nullptr},
      {u"bts_peop_meteo", nullptr},
      {u"bt_peop_image", &TPeoplePanel::bt_peop_imageClick},
  };
  int32_t i = 0;
  for (const TTileSpec& t : kTiles) {
    // Tiles fill two columns row by row: i % 2 picks the column and i / 2 the row. For i = 3 that
    // gives x = 6 + 88 = 94 and y = 80 + 34 = 114. The last tile, i = 16, stands alone at x = 6, y
    // = 352 and ends at 382, above the navigator's 400.
    auto* tile = Make<TMetroTile>(
        t.Name, right,
        {.Bounds = {6 + (i % 2) * (kTileWidth + 4), 80 + (i / 2) * (kTileHeight + 4), kTileWidth, kTileHeight},
         .Normal = Colors(frame, text, text),
         .Hover = Colors(kTheme.vgc_hover, text, text),
         .Down = Colors(kTheme.vgc_down, text, text),
         .Disabled = Colors(frame, dimmed, dimmed),
         .TextRole = vcl::trByCode,
         .Tag = 72});
    // The test is needed because a null method pointer must not be bound: calling through it on a
    // click would be undefined.
    if (t.Click) tile->OnClick = Bind(this, t.Click);
    ++i;
  }
  // Made hidden, and hidden again by each Relayout; it is there for ListPages, which finds it by
  // this name.
  Make<vcl::TDBNavigator>(u"nv_peop_deta", right, {.Bounds = {6, 400, 100, 20}, .Visible = false});

  // Takes the room left by the command strip. The list panel inside fills it in turn and is the
  // parent of the bars and the grids.
  auto* data = Make<TPanel>(u"asp_peop_data", &page, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  auto* list = Make<TPanel>(u"pn_peop_data", data, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  // Hidden at first, so the bar takes no room at the top of the list until it is shown.
  pn_peop_data_find = Make<TPanel>(u"pn_peop_data_find", list,
                                   {.Bounds = {0, 0, 600, kBarHeight},
                                    .Align = alTop,
                                    .BevelOuter = vcl::bvNone,
                                    .TextRole = vcl::trByCode,
                                    .Color = frame,
                                    .Font = {.Color = text},
                                    .Visible = false});
  Make<TLabel>(u"lb_peop_data_find", pn_peop_data_find,
               {.Bounds = {6, 8, 90, 16}, .TextRole = vcl::trByCode, .Font = {.Color = text}});
  // The handler runs at each change of the text, not just on Enter, and also when the text is
  // emptied. The box sets no background of its own, so it uses black letters, not the theme's text
  // colour.
  ed_peop_data_find = Make<vcl::TEdit>(u"ed_peop_data_find", pn_peop_data_find,
                                       {.Bounds = {100, 4, 220, 22},
                                        .Font = {.Color = 0},
                                        .OnChange = Bind(this, &TPeoplePanel::ed_peop_data_findChange)});
  // Both rows must have the same pair type, or the braced list has no type to deduce. The name
  // decides the place: one that ends in "close" goes to 454, any other to 330. With a width of 120
  // the first tile ends at 450, so 4 pixels stay between them. A renamed close tile would land on
  // top of the other.
  for (const auto& [name, click] : {std::pair{u"bt_peop_data_find_empty", &TPeoplePanel::bt_peop_data_find_emptyClick},
                                    std::pair{u"bt_peop_data_find_close", &TPeoplePanel::bt_peop_data_find_closeClick}})
    Make<TMetroTile>(name, pn_peop_data_find,
                     {.Bounds = {std::u16string_view(name).ends_with(u"close") ? 454 : 330, 3, 120, 24},
                      .Normal = Colors(frame, text, text),
                      .Hover = Colors(kTheme.vgc_hover, text, text),
                      .Down = Colors(kTheme.vgc_down, text, text),
                      .TextRole = vcl::trByCode,
                      .Tag = 69,
                      .OnClick = Bind(this, click)});
  // Its top of 30 is the find bar's height, which puts this bar below the find bar when both are
  // docked to the top and visible.
  pn_peop_image_bottom = Make<TPanel>(u"pn_peop_image_bottom", list,
                                      {.Bounds = {0, kBarHeight, 600, 24},
                                       .Align = alTop,
                                       .BevelOuter = vcl::bvNone,
                                       .TextRole = vcl::trByCode,
                                       .Color = frame,
                                       .Visible = false});
  // The inner panel fills the bar and carries its text, aligned to the left.
  pn_peop_image_bottom_text = Make<TPanel>(u"pn_peop_image_bottom_text", pn_peop_image_bottom,
                                           {.Align = alClient,
                                            .BevelOuter = vcl::bvNone,
                                            .Alignment = vcl::taLeftJustify,
                                            .TextRole = vcl::trByCode,
                                            .Color = frame,
                                            .Font = {.Size = 10, .Color = text}});
  auto* letters = Make<TPanel>(
      u"pn_peop_alpha", list,
      {.Bounds = {0, 400, 600, kLetterHeight}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame});
  // The letter tiles get one common click handler, bt_peop_AClick. The install code also puts this
  // method into the window's slots, so it can be reached by name as well.
  MakeLetterTiles(*letters, u"bt_peop_", kLetterHeight,
                  {.Frame = frame, .Text = text, .Dimmed = dimmed, .Hover = kTheme.vgc_hover, .Down = kTheme.vgc_down},
                  Bind(this, &TPeoplePanel::bt_peop_AClick));
  lb_peop_data_subcaption =
      Make<TLabel>(u"lb_peop_data_subcaption", letters,
                   {.Bounds = {600, 3, 400, 16}, .TextRole = vcl::trByCode, .Color = frame, .Font = {.Color = text}});
  // Parent of both views of the list. Both start hidden, so at first the panel itself is seen,
  // with its text in the window's grey. Each view fills the whole panel, so only one of them
  // should be visible at a time.
  pn_peop_deta_loaddata = Make<TPanel>(u"pn_peop_deta_loaddata", list,
                                       {.Align = alClient,
                                        .BevelOuter = vcl::bvNone,
                                        .TextRole = vcl::trByCode,
                                        .Color = frame,
                                        .Font = {.Color = FWindow.vgc_grey}});
  // The grid and the picture grid both use this one source, so they stand on the same record, and
  // switching the view does not lose the place.
  ds_peop_data_recs = new platform::TDataSource(&FWindow);
  ds_peop_data_recs->SetName(u"ds_peop_data_recs");
  ds_peop_data_recs->SetDataSet(FData.quhv_peop_data_recs);
  // The field that changed is dropped, because the method takes only a sender. Relayout calls the
  // same method with a null sender, so it must not rely on one.
  ds_peop_data_recs->OnDataChange = [this](TObject* s, platform::TField*) { ds_peop_data_recsDataChange(s); };
  std::vector<vcl::TColumnProps> columns;
  // The starting columns come from PeopleGridColumns, in the order it returns them; the
  // anniversaries page lists its fields in place.
  for (const char16_t* field : PeopleGridColumns(0)) columns.push_back({.FieldName = field});
  // With DefaultDrawing off the grid leaves the cell contents to gr_peop_dataDrawColumnCell;
  // without that handler the rows would show no text. The grid is read-only and selects whole
  // rows, so a double click acts on a record, not on a cell. Relayout later sets the font's name
  // again and its size to 8 or 9.
  gr_peop_data = Make<vcl::TDBGrid>(u"gr_peop_data", pn_peop_deta_loaddata,
                                    {.Align = alClient,
                                     .DataSource = ds_peop_data_recs,
                                     .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect,
                                     .ReadOnly = true,
                                     .DefaultDrawing = false,
                                     .DefaultRowHeight = 24,
                                     .TitleRowHeight = 20,
                                     .BorderStyle = vcl::bsNone,
                                     .FixedColor = 0xF1F1F1,
                                     .TitleFont = {.Color = kTitleText},
                                     .Columns = columns,
                                     .TextRole = vcl::trByCode,
                                     .Color = frame,
                                     .Font = {.Name = FWindow.vgs_fontname, .Color = text},
                                     .Visible = false,
                                     .OnDrawColumnCell = Bind(this, &TPeoplePanel::gr_peop_dataDrawColumnCell),
                                     .OnDblClick = Bind(this, &TPeoplePanel::gr_peop_dataDblClick),
                                     .OnMouseMove = Bind(this, &TPeoplePanel::gr_peop_dataMouseMove),
                                     .OnMouseLeave = Bind(this, &TPeoplePanel::gr_peop_dataMouseLeave)});
  // Shows four columns by three rows, so up to 12 records at once. The selected panel has the same
  // colour as the others, which leaves any mark of the selection to dg_peop_imagePaintPanel. A
  // double click does the same as in the grid.
  dg_peop_image = Make<vcl::TDBCtrlGrid>(u"dg_peop_image", pn_peop_deta_loaddata,
                                         {.Align = alClient,
                                          .DataSource = ds_peop_data_recs,
                                          .ColCount = 4,
                                          .RowCount = 3,
                                          .SelectedColor = frame,
                                          .TextRole = vcl::trByCode,
                                          .Color = frame,
                                          .Visible = false,
                                          .OnPaintPanel = Bind(this, &TPeoplePanel::dg_peop_imagePaintPanel),
                                          .OnDblClick = Bind(this, &TPeoplePanel::gr_peop_dataDblClick)});
  lb_peop_data_maincaption =
      Make<TLabel>(u"lb_peop_data_maincaption", right, {.TextRole = vcl::trByCode, .Visible = false});
}

// Fills the second sheet after the pattern of the first, with fewer parts: no filter box, no
// picture grid, one column of tiles and letters that cannot be clicked. A change to the shared
// layout of one page usually has to be made in both.
void TPeoplePanel::MakeAnniversariesPage(vcl::TTabSheet& page) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  const vcl::TColor dimmed = FWindow.vgc_dimmed;
  auto* left = Make<TPanel>(u"asp_peop_anni_left", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  for (const char16_t* name : kAnniCarriers) Make<TLabel>(name, left, {.TextRole = vcl::trByCode, .Visible = false});
  Make<TPanel>(u"pn_peop_anni_space_5", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  auto* right = Make<TPanel>(u"asp_peop_anni_right", &page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  pn_anni_score = Make<TPanel>(u"pn_anni_score", right,
                               {.Bounds = {6, 2, kRightWidth - 12, 20},
                                .BevelOuter = vcl::bvNone,
                                .TextRole = vcl::trByCode,
                                .Color = frame,
                                .Font = {.Color = frame}});
  cx_peop_anni_layout = Make<vcl::TComboBox>(u"cx_peop_anni_layout", right,
                                             {.Bounds = {6, 24, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TPeoplePanel::cx_peop_anni_layoutChange)});
  // The box is shown on this page but cannot be opened, so the user does not reach the change
  // handler bound above.
  cx_peop_anni_layout->SetEnabled(false);
  // Each row needs a method here, since the loop below does not test for null. The report tile
  // runs the same method as the one on the contacts page, and the third tile leads back to that
  // page.
  static constexpr TTileSpec kTiles[] = {
      {u"bts_peop_anni_view", &TPeoplePanel::gr_peop_anniDblClick},
      {u"bts_peop_anni_search", &TPeoplePanel::lb_peop_anni_searchClick},
      {u"bts_peop_anni_deta", &TPeoplePanel::mm_peop_deta_show_pageClick},
      {u"bts_peop_anni_report", &TPeoplePanel::lb_peop_data_reportClick},
  };
  int32_t i = 0;
  for (const TTileSpec& t : kTiles) {
    // One column of wide tiles: 2 * 84 + 4 = 172 is the width of the box above them, 184 - 12.
    // They start at 54 and are 34 apart, so the fourth has its top at 54 + 3 * 34 = 156.
    auto* tile = Make<TMetroTile>(t.Name, right,
                                  {.Bounds = {6, 54 + i * (kTileHeight + 4), 2 * kTileWidth + 4, kTileHeight},
                                   .Normal = Colors(frame, text, text),
                                   .Hover = Colors(kTheme.vgc_hover, text, text),
                                   .Down = Colors(kTheme.vgc_down, text, text),
                                   .Disabled = Colors(frame, dimmed, dimmed),
                                   .TextRole = vcl::trByCode,
                                   .Tag = 72});
    tile->OnClick = Bind(this, t.Click);
    ++i;
  }
  Make<vcl::TDBNavigator>(u"nv_peop_anni", right, {.Bounds = {6, 400, 100, 20}, .Visible = false});
  auto* data = Make<TPanel>(u"asp_peop_anni", &page, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  auto* list = Make<TPanel>(u"pn_peop_anni", data, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  // The same measures as on the contacts page, but a separate bar with its own edit box, so each
  // page keeps its own search text.
  pn_peop_anni_find = Make<TPanel>(u"pn_peop_anni_find", list,
                                   {.Bounds = {0, 0, 600, kBarHeight},
                                    .Align = alTop,
                                    .BevelOuter = vcl::bvNone,
                                    .TextRole = vcl::trByCode,
                                    .Color = frame,
                                    .Font = {.Color = text},
                                    .Visible = false});
  Make<TLabel>(u"lb_peop_anni_find", pn_peop_anni_find,
               {.Bounds = {6, 8, 90, 16}, .TextRole = vcl::trByCode, .Font = {.Color = text}});
  ed_peop_anni_find = Make<vcl::TEdit>(u"ed_peop_anni_find", pn_peop_anni_find,
                                       {.Bounds = {100, 4, 220, 22},
                                        .Font = {.Color = 0},
                                        .OnChange = Bind(this, &TPeoplePanel::ed_peop_anni_findChange)});
  // As on the contacts page, the end of the name picks the place, 330 or 454.
  for (const auto& [name, click] : {std::pair{u"bt_peop_anni_find_empty", &TPeoplePanel::bt_peop_anni_find_emptyClick},
                                    std::pair{u"bt_peop_anni_find_close", &TPeoplePanel::bt_peop_anni_find_closeClick}})
    Make<TMetroTile>(name, pn_peop_anni_find,
                     {.Bounds = {std::u16string_view(name).ends_with(u"close") ? 454 : 330, 3, 120, 24},
                      .Normal = Colors(frame, text, text),
                      .Hover = Colors(kTheme.vgc_hover, text, text),
                      .Down = Colors(kTheme.vgc_down, text, text),
                      .TextRole = vcl::trByCode,
                      .Tag = 69,
                      .OnClick = Bind(this, click)});
  pn_peop_anni_bottom = Make<TPanel>(u"pn_peop_anni_bottom", list,
                                     {.Bounds = {0, kBarHeight, 600, 24},
                                      .Align = alTop,
                                      .BevelOuter = vcl::bvNone,
                                      .TextRole = vcl::trByCode,
                                      .Color = frame,
                                      .Visible = false});
  pn_peop_anni_bottom_text = Make<TPanel>(u"pn_peop_anni_bottom_text", pn_peop_anni_bottom,
                                          {.Align = alClient,
                                           .BevelOuter = vcl::bvNone,
                                           .Alignment = vcl::taLeftJustify,
                                           .TextRole = vcl::trByCode,
                                           .Color = frame,
                                           .Font = {.Size = 10, .Color = text}});
  // The anniversaries' letters are shown but off.
  auto* letters = Make<TPanel>(
      u"pn_peop_anni_alpha", list,
      {.Bounds = {0, 400, 600, kLetterHeight}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame});
  // The loop includes Z, and k counts from 0 to 25. Each tile takes 22 pixels, 20 wide and 2 of
  // gap: A starts at 2 and Z at 2 + 25 * 22 = 552, so the row ends at 572, before the caption at
  // 600.
  for (char16_t c = u'A'; c <= u'Z'; ++c) {
    const int32_t k = c - u'A';
    // The letter serves both as the end of the name and as the caption. Fill and border are the
    // same colour, so only the letter shows, in the dimmed colour while the tile is off.
    Make<TMetroTile>(u"bt_peop_anni_" + std::u16string(1, c), letters,
                     {.Bounds = {2 + k * 22, 1, 20, kLetterHeight - 2},
                      .Normal = Colors(frame, frame, text),
                      .Disabled = Colors(frame, frame, dimmed),
                      .Caption = std::u16string(1, c),
                      .TextRole = vcl::trByCode,
                      .Enabled = false});
  }
  lb_peop_anni_subcaption =
      Make<TLabel>(u"lb_peop_anni_subcaption", letters,
                   {.Bounds = {600, 3, 400, 16}, .TextRole = vcl::trByCode, .Color = frame, .Font = {.Color = text}});
  // Holds a single grid, which starts hidden like those of the contacts, so the panel's own text
  // can be seen first.
  pn_peop_anni_loaddata = Make<TPanel>(u"pn_peop_anni_loaddata", list,
                                       {.Align = alClient,
                                        .BevelOuter = vcl::bvNone,
                                        .TextRole = vcl::trByCode,
                                        .Color = frame,
                                        .Font = {.Color = FWindow.vgc_grey}});
  // Unlike the contacts' source, this one gets no change handler: moving to another record here
  // calls no method of the panel.
  ds_peop_anni_recs = new platform::TDataSource(&FWindow);
  ds_peop_anni_recs->SetName(u"ds_peop_anni_recs");
  ds_peop_anni_recs->SetDataSet(FData.quhv_peop_anni_recs);
  std::vector<vcl::TColumnProps> columns;
  // These names must match fields of the anniversaries query, and their order is the order of the
  // columns on screen.
  for (const char16_t* field : {u"ID", u"Anniversary", u"Name", u"Owner", u"MyDone"})
    columns.push_back({.FieldName = field});
  // Cells are drawn by gr_peop_anniDrawColumnCell for the same reason as in the contacts grid. No
  // handler for the mouse leaving the grid is set here.
  gr_peop_anni = Make<vcl::TDBGrid>(u"gr_peop_anni", pn_peop_anni_loaddata,
                                    {.Align = alClient,
                                     .DataSource = ds_peop_anni_recs,
                                     .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect,
                                     .ReadOnly = true,
                                     .DefaultDrawing = false,
                                     .DefaultRowHeight = 24,
                                     .TitleRowHeight = 20,
                                     .BorderStyle = vcl::bsNone,
                                     .FixedColor = 0xF1F1F1,
                                     .TitleFont = {.Color = kTitleText},
                                     .Columns = columns,
                                     .TextRole = vcl::trByCode,
                                     .Color = frame,
                                     .Font = {.Name = FWindow.vgs_fontname, .Color = text},
                                     .Visible = false,
                                     .OnDrawColumnCell = Bind(this, &TPeoplePanel::gr_peop_anniDrawColumnCell),
                                     .OnDblClick = Bind(this, &TPeoplePanel::gr_peop_anniDblClick),
                                     .OnMouseMove = Bind(this, &TPeoplePanel::gr_peop_anniMouseMove)});
  lb_peop_anni_maincaption =
      Make<TLabel>(u"lb_peop_anni_maincaption", right, {.TextRole = vcl::trByCode, .Visible = false});
}

}  // namespace dovra
