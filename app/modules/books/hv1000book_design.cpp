/*
 * Builds the panel's component tree in code: the head, a page control and its two pages, one for
 * the list and one for the labels. The constructor stores the window and the data module and calls
 * MakeComponents, which makes the sheets and hands them to MakeListPage and MakeLabelPage. Parents
 * are made before their children, and the data sources before the grids that use them. Components
 * are named because other methods look them up by name, and most start without a text of their
 * own. Tiles either call a method of the panel or run a slot of the window by name.
 */
#include "app/modules/books/hv1000book.h"

#include <utility>

#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/Forms.h"

namespace dovra {

using platform::pack::TGlowButton;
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

// Geometry of our own: the head, the right column of commands and tiles,
// the find bar, the detail line and the alphabet bar.
constexpr int32_t kHeadHeight = 34;
// Room for two tile columns with a margin of 6 at both sides and a gap of 4: 6 + 84 + 4 + 84 + 6 =
// 184. A change to kTileWidth needs a matching change here.
constexpr int32_t kRightWidth = 184;
constexpr int32_t kTileWidth = 84;
// Tiles are stacked with a gap of 4, so a row takes 34.
constexpr int32_t kTileHeight = 30;
// The height of the find bar, and also the starting top of the empty-list strip below it.
constexpr int32_t kBarHeight = 30;
constexpr int32_t kLetterHeight = 22;
// The column titles on the grids' light title row.
constexpr vcl::TColor kTitleText = 0x404040;

// Labels that carry a mode's texts for the tiles and menus (never shown).
constexpr const char16_t* kListCarriers[] = {
    u"lb_book_data_recnew",  u"lb_book_data_recmod",    u"lb_book_data_recdel", u"lb_book_data_recview",
    u"lb_book_data_reclend", u"lb_book_data_recimport", u"lb_book_data_export", u"lb_book_data_report",
    u"lb_book_data_label",   u"lb_book_data_search",    u"lb_book_sync",        u"lb_labelrepclick"};
// The same kind of hidden text labels for the label page, made by MakeLabelPage.
constexpr const char16_t* kLabelCarriers[] = {u"lb_book_label_print", u"lb_book_label_toggle_yn",
                                              u"lb_book_label_delete_hist", u"lb_book_label_deta"};
// Hidden buttons whose captions and hints the tiles read.
constexpr const char16_t* kHiddenButtons[] = {u"bt_book_epub_readit_one", u"bt_book_disc_playit_one",
                                              u"bt_book_film_playit_one", u"bt_book_disc_playit",
                                              u"bt_book_film_playit"};

// The texts the panel reads from the window, made where the window lacks
// them: the module names, the count nouns and the no-entries text.
constexpr std::pair<const char16_t*, const char16_t*> kWindowCarriers[] = {
    {u"lb_view_book", u"Books"},      {u"lb_view_disc", u"Music"},          {u"lb_view_film", u"Films"},
    {u"lb_book_text1", u"book"},      {u"lb_disc_text1", u"disc"},          {u"lb_film_text1", u"film"},
    {u"lb_label_text1", u"label"},    {u"lb_label_text9", u"labels"},       {u"lb_filter_empty", u"(all)"},
    {u"lb_epub_click_info", u"Read"}, {u"lb_stop_playing", u"Stop playing"}};

// A command tile's picture sits left of its caption, scaled to the tile's
// height.
void PictureLeft(TMetroTile& tile) {
  tile.SetPicturePosition(platform::pack::ppLeft);
  tile.SetPictureMarginH(4);
  tile.SetPictureMarginV(3);
  tile.SetPictureAutoSize(true);
  tile.SetTextMarginH(2);
}

// Bundles the three colours of one tile state; other members of TTileColors keep their defaults.
TTileColors Colors(vcl::TColor fill, vcl::TColor border, vcl::TColor text) {
  return TTileColors{.Color = fill, .BorderColor = border, .TextColor = text};
}

}  // namespace

// Both arguments are kept as references, so the window and the data module must be there for as
// long as the panel uses them. They are bound before the body runs, which MakeComponents relies
// on.
TBookPanel::TBookPanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9100& dm) : FWindow(fm1000), FData(dm) {
  MakeComponents(parent);
}

// Just the address of FData is compared with the global dm9100, so a module that has already gone
// is not touched. LWindow is cleared so that a surviving module does not keep a pointer to this
// panel's window.
TBookPanel::~TBookPanel() {
  // The data module may have gone first.
  if (dm9100 == &FData) FData.LWindow = nullptr;
}

// Makes the outer frame first and fills the two pages last, as their contents need a sheet for a
// parent. The colours are read from the window once, at the time of building.
void TBookPanel::MakeComponents(vcl::TWinControl& parent) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  // A label the window already has is left alone, so its text wins over the English default given
  // here. The count line finds these labels by names built from the mode, such as lb_view_film.
  for (const auto& [name, caption] : kWindowCarriers)
    if (!FWindow.FindComponent(name))
      Make<TLabel>(name, &FWindow,
                   {.Caption = std::u16string(caption), .TextRole = vcl::trTranslated, .Visible = false});
  // Starts hidden. The commands test Visible on this panel and run lb_view_bookClick when it is
  // not showing.
  pn_book = Make<TPanel>(u"pn_book", &parent,
                         {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  pn_book_head = Make<TPanel>(u"pn_book_head", pn_book,
                              {.Bounds = {0, 0, 800, kHeadHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .BorderWidth = 8,
                               .Alignment = vcl::taRightJustify,  // the frame's page title holds the left
                               .Caption = u"",
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Size = 14, .Color = text}});
  // The change handler is bound here, but code that sets the page index also calls pc_bookChange
  // itself.
  pc_book = Make<vcl::TPageControl>(u"pc_book", pn_book,
                                    {.Align = alClient, .OnChange = Bind(this, &TBookPanel::pc_bookChange)});
  // The order in which the two sheets are made gives their index: the list is 0 and the labels are
  // 1. Other methods test and set these numbers, so the order must stay. The tabs are invisible,
  // which leaves page changes to the code.
  ts_book_data = Make<vcl::TTabSheet>(u"ts_book_data", pc_book, {.TabVisible = false, .TextRole = vcl::trByCode});
  ts_book_data->SetPageControl(pc_book);
  ts_book_label = Make<vcl::TTabSheet>(u"ts_book_label", pc_book, {.TabVisible = false, .TextRole = vcl::trByCode});
  ts_book_label->SetPageControl(pc_book);
  pc_book->SetActivePageIndex(0);
  MakeListPage(*ts_book_data);
  MakeLabelPage(*ts_book_label);
}

// Lays out the list page: a left panel without width for hidden carriers, a right column for the
// count, the two boxes, the tiles and the navigation, and the remaining area for the find bar, the
// grids and the letters. The carriers come first and the grids near the end, once their data
// source exists.
void TBookPanel::MakeListPage(vcl::TTabSheet& page) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  const vcl::TColor dimmed = FWindow.vgc_dimmed;
  // A width of 0 keeps this panel out of sight; it is there to be the parent of the hidden labels
  // and buttons.
  auto* left = Make<TPanel>(u"asp_book_data_left", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  for (const char16_t* name : kListCarriers) Make<TLabel>(name, left, {.TextRole = vcl::trByCode, .Visible = false});
  for (const char16_t* name : kHiddenButtons)
    Make<TGlowButton>(name, left, {.TextRole = vcl::trByCode, .Visible = false});

  // The count, boxes and tiles below are placed by fixed bounds relative to this panel, not by
  // alignment.
  auto* right = Make<TPanel>(u"asp_book_right", &page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  // A white band (the frame's restyling) with the count in the frame's grey.
  pn_book_score = Make<TPanel>(u"pn_book_score", right,
                               {.Bounds = {6, 2, kRightWidth - 12, 20},
                                .BevelOuter = vcl::bvNone,
                                .TextRole = vcl::trByCode,
                                .Color = frame,
                                .Font = {.Color = frame}});
  // The box gets no entries here; its handler runs when the user picks another layout.
  cx_book_data_layout = Make<vcl::TComboBox>(u"cx_book_data_layout", right,
                                             {.Bounds = {6, 24, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TBookPanel::cx_book_data_layoutChange)});
  // The entries are filled elsewhere, but their order matters: the count treats entry 0 as no
  // filter, and the handler passes the index on to books::FilterCondition.
  cx_book_data_filter = Make<vcl::TComboBox>(u"cx_book_data_filter", right,
                                             {.Bounds = {6, 50, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TBookPanel::cx_book_data_filterChange)});
  // One row of the tile table. A null Click leaves the tile without a handler for the play loop
  // further down, and a null Picture means that no picture is loaded here.
  struct TTile {
    const char16_t* Name;
    void (TBookPanel::*Click)(TObject*);
    int64_t Tag;
    const char16_t* Picture = nullptr;
  };
  // The order of the rows is the order on screen, left to right and then down. A row put in
  // between moves the tiles after it, and a new pair of tiles also moves the like tile and the
  // navigation below.
  static constexpr TTile kTiles[] = {
      {u"bts_book_new", &TBookPanel::lb_book_data_recnewClick, 72},
      {u"bts_book_copy", &TBookPanel::bts_book_copyClick, 72},
      {u"bts_book_mod", &TBookPanel::lb_book_data_recmodClick, 72},
      {u"bts_book_del", &TBookPanel::lb_book_data_recdelClick, 722},
      {u"bts_book_view", &TBookPanel::lb_book_data_recviewClick, 72},
      {u"bts_book_lend", &TBookPanel::lb_book_data_reclendClick, 72},
      {u"bts_book_import", &TBookPanel::lb_book_data_recimportClick, 72},
      {u"bts_book_search", &TBookPanel::lb_book_data_searchClick, 72},
      {u"bts_book_report", &TBookPanel::lb_book_data_reportClick, 72},
      {u"bts_book_export", &TBookPanel::lb_book_data_exportClick, 72},
      {u"bts_book_label", &TBookPanel::lb_book_data_labelClick, 72},
      {u"bts_book_sync", &TBookPanel::lb_book_syncClick, 72, u"im_book_sync24"},
      {u"bt_book_epub_import", &TBookPanel::bt_book_epub_importClick, 72},
      {u"bts_book_readone", nullptr, 72},
      {u"bt_book_disc_playit_all", nullptr, 72, u"im_book_play_all24"},
      {u"bt_book_disc_playit_mix", nullptr, 72, u"im_book_play_mix24"},
      {u"bts_disc_play_close2", nullptr, 72, u"im_book_play_stop24"},
      {u"bt_book_image", &TBookPanel::bt_book_imageClick, 72},
      {u"bts_book_help", &TBookPanel::bts_book_helpClick, 72, u"im_book_help24"},
  };
  // Counts the tiles made; it is used again after the loop to find the top of the like tile.
  int32_t i = 0;
  for (const TTile& t : kTiles) {
    // The column is i % 2 and the row i / 2. For bts_book_del, i is 3: left is 6 + 1 * 88 = 94 and
    // top is 80 + 1 * 34 = 114.
    auto* tile = Make<TMetroTile>(
        t.Name, right,
        {.Bounds = {6 + (i % 2) * (kTileWidth + 4), 80 + (i / 2) * (kTileHeight + 4), kTileWidth, kTileHeight},
         .Normal = Colors(frame, text, text),
         .Hover = Colors(kTheme.vgc_hover, text, text),
         .Down = Colors(kTheme.vgc_down, text, text),
         .Disabled = Colors(frame, dimmed, dimmed),
         .TextRole = vcl::trByCode,
         .Tag = t.Tag});
    PictureLeft(*tile);
    if (t.Picture) ShowStorePicture(tile->Picture(), t.Picture);
    // Binding a null member pointer would leave a handler that fails when clicked, so rows without
    // one are passed over.
    if (t.Click) tile->OnClick = Bind(this, t.Click);
    ++i;
  }
  // The play tiles run the player's commands by name, which do nothing
  // while no player is installed.
  static constexpr std::pair<const char16_t*, const char16_t*> kPlayTiles[] = {
      {u"bts_book_readone", u"bts_book_readoneClick"},
      {u"bt_book_disc_playit_all", u"bt_book_disc_playit_allClick"},
      {u"bt_book_disc_playit_mix", u"bt_book_disc_playit_mixClick"},
      {u"bts_disc_play_close2", u"bts_disc_play_closeClick"},
  };
  // The tiles are looked up by name, so this must follow the loop that makes them. The slot is
  // copied into the lambda as a pointer, which stays valid because it points at a string literal.
  // The stop tile's slot name lacks the 2 of the tile's own name.
  for (const auto& [name, slot] : kPlayTiles)
    if (auto* tile = dynamic_cast<TMetroTile*>(Named(name)))
      tile->OnClick = [this, slot = slot](TObject*) { (void)FWindow.RunSlot(slot); };
  // The stop tile starts hidden but keeps its place in the tile grid, so showing it later moves
  // nothing.
  ops::SetVisible(Named(u"bts_disc_play_close2"), false);
  // Half the tile count, rounded up, gives the number of rows, so a last row with one tile is
  // cleared too. With 19 tiles that is 10 rows: 80 + 10 * 34 = 420.
  const int32_t likeTop = 80 + ((i + 1) / 2) * (kTileHeight + 4);
  // Spans both tile columns, 2 * 84 + 4 = 172 wide. Unlike the tiles in the table it is kept in a
  // member and also gets mouse enter and leave handlers.
  bts_book_like = Make<TMetroTile>(u"bts_book_like", right,
                                   {.Bounds = {6, likeTop, 2 * kTileWidth + 4, 44},
                                    .Normal = Colors(frame, text, text),
                                    .Hover = Colors(kTheme.vgc_hover, text, text),
                                    .Down = Colors(kTheme.vgc_down, text, text),
                                    .Disabled = Colors(frame, dimmed, dimmed),
                                    .TextRole = vcl::trByCode,
                                    .Tag = 728,
                                    .OnClick = Bind(this, &TBookPanel::bts_book_likeClick),
                                    .OnMouseEnter = Bind(this, &TBookPanel::bts_book_likeMouseEnter),
                                    .OnMouseLeave = Bind(this, &TBookPanel::bts_book_likeMouseLeave)});
  // Sits 50 below the like tile's top, which leaves a gap of 6 under its height of 44.
  pn_nav_book = Make<platform::pack::TSmoothPanel>(u"pn_nav_book", right,
                                                   {.Bounds = {6, likeTop + 50, 2 * kTileWidth + 4, 28},
                                                    .Fill = {.Color = frame, .BorderColor = text, .BorderWidth = 1}});
  // The buttons are 38 wide at steps of 42, so the fourth ends at 4 + 3 * 42 + 38 = 168, inside
  // the panel's 172.
  int32_t n = 0;
  for (const char16_t* name :
       {u"bt_nav_leftmax_book", u"bt_nav_leftone_book", u"bt_nav_rightone_book", u"bt_nav_rightmax_book"}) {
    auto* b = Make<TGlowButton>(name, pn_nav_book, {.Bounds = {4 + n * 42, 2, 38, 24}, .TextRole = vcl::trByCode});
    // The slot is the button's name with Click added, such as bt_nav_leftmax_bookClick. The lambda
    // owns the built string, because the temporary would be gone by the time of the click.
    b->OnClick = [this, slot = std::u16string(name) + u"Click"](TObject*) { (void)FWindow.RunSlot(slot); };
    ++n;
  }
  // Made invisible but with its handler bound, so a click raised from code can still reach
  // bt_book_alpha_swapClick.
  Make<TGlowButton>(
      u"bt_book_alpha_swap", right,
      {.TextRole = vcl::trByCode, .Visible = false, .OnClick = Bind(this, &TBookPanel::bt_book_alpha_swapClick)});
  Make<vcl::TDBNavigator>(u"nv_book_deta", right, {.Bounds = {6, likeTop + 82, 100, 20}, .Visible = false});

  // Takes the room left beside the right column. The panel inside it is the parent of the find
  // bar, the empty-list strip, the letters and the grids' panel.
  auto* data = Make<TPanel>(u"asp_book_data", &page, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  auto* list = Make<TPanel>(u"pn_book_data", data, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  // Visible on this panel is the sign that a find is open: the count, the filter box and FocusList
  // test it, so it must start hidden.
  pn_book_find = Make<TPanel>(u"pn_book_find", list,
                              {.Bounds = {0, 0, 600, kBarHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Color = text},
                               .Visible = false});
  Make<TLabel>(u"lb_book_find", pn_book_find,
               {.Bounds = {6, 8, 90, 16}, .TextRole = vcl::trByCode, .Font = {.Color = text}});
  // A change of the text runs the filter at once, whether it is typed or set by code, as the empty
  // and close tiles do.
  ed_book_find = Make<vcl::TEdit>(
      u"ed_book_find", pn_book_find,
      {.Bounds = {100, 4, 220, 22}, .Font = {.Color = 0}, .OnChange = Bind(this, &TBookPanel::ed_book_findChange)});
  // std::pair is written out so that the braced list has one element type for the loop; the two
  // handlers share the same signature.
  for (const auto& [name, click] : {std::pair{u"bt_book_find_empty", &TBookPanel::bt_book_find_emptyClick},
                                    std::pair{u"bt_book_find_close", &TBookPanel::bt_book_find_closeClick}})
    Make<TMetroTile>(name, pn_book_find,
                     {.Bounds = {330, 3, 120, 24},
                      .Normal = Colors(frame, text, text),
                      .Hover = Colors(kTheme.vgc_hover, text, text),
                      .Down = Colors(kTheme.vgc_down, text, text),
                      .TextRole = vcl::trByCode,
                      .Tag = 69,
                      .OnClick = Bind(this, click)});
  // Shown when the list has no records. Its top of kBarHeight lies below the find bar's, which
  // keeps the two in that order when both are aligned to the top.
  pn_book_image_bottom = Make<TPanel>(u"pn_book_image_bottom", list,
                                      {.Bounds = {0, kBarHeight, 600, 24},
                                       .Align = alTop,
                                       .BevelOuter = vcl::bvNone,
                                       .TextRole = vcl::trByCode,
                                       .Color = frame,
                                       .Visible = false});
  // The message has its own panel filling the strip, so the count sets the text here and shows or
  // hides the strip around it.
  pn_book_image_bottom_text = Make<TPanel>(u"pn_book_image_bottom_text", pn_book_image_bottom,
                                           {.Align = alClient,
                                            .BevelOuter = vcl::bvNone,
                                            .Alignment = vcl::taLeftJustify,
                                            .TextRole = vcl::trByCode,
                                            .Color = frame,
                                            .Font = {.Size = 10, .Color = text}});
  // Aligned to the bottom, so the client-aligned panel of the grids ends above the letters. The
  // count line is placed in this panel as well.
  auto* letters = Make<TPanel>(
      u"pn_book_alpha", list,
      {.Bounds = {0, 400, 600, kLetterHeight}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame});
  // One handler is given for the letters, as it reads the letter from the sender's caption. The
  // prefix must stay bt_book_, because book_count_recs turns the tiles on and off by the names
  // bt_book_A to bt_book_Z.
  MakeLetterTiles(*letters, u"bt_book_", kLetterHeight,
                  {.Frame = frame, .Text = text, .Dimmed = dimmed, .Hover = kTheme.vgc_hover, .Down = kTheme.vgc_down},
                  Bind(this, &TBookPanel::bt_book_AClick));
  // The parent of both the grid and the picture view. They fill it when shown, so its own caption,
  // the loading text, is seen just while neither covers it.
  pn_book_deta_loaddata = Make<TPanel>(u"pn_book_deta_loaddata", list,
                                       {.Align = alClient,
                                        .BevelOuter = vcl::bvNone,
                                        .TextRole = vcl::trByCode,
                                        .Color = frame,
                                        .Font = {.Color = FWindow.vgc_grey}});
  // The window is given as the owner and so frees the data source; the panel's destructor has
  // nothing to do for it.
  ds_book_data_recs = new platform::TDataSource(&FWindow);
  ds_book_data_recs->SetName(u"ds_book_data_recs");
  ds_book_data_recs->SetDataSet(FData.quhv_book_data_recs);
  // The lambda drops the field argument, since the panel's handler takes just the sender.
  ds_book_data_recs->OnDataChange = [this](TObject* s, platform::TField*) { ds_book_data_recsDataChange(s); };
  // The grid starts with the columns of position 0, so it has a valid set before a layout is
  // chosen.
  std::vector<vcl::TColumnProps> columns;
  for (const char16_t* field : books::GridColumns(0)) columns.push_back({.FieldName = field});
  // DefaultDrawing is off, so the cells are painted by gr_book_dataDrawColumnCell and would stay
  // without content if that handler were unbound. The grid is read-only and selects whole rows;
  // changes to a record go through the forms. It starts hidden, and book_count_recs shows it once
  // there are records to list.
  gr_book_data = Make<vcl::TDBGrid>(u"gr_book_data", pn_book_deta_loaddata,
                                    {.Align = alClient,
                                     .DataSource = ds_book_data_recs,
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
                                     .OnDrawColumnCell = Bind(this, &TBookPanel::gr_book_dataDrawColumnCell),
                                     .OnCellClick = Bind(this, &TBookPanel::gr_book_dataCellClick),
                                     .OnDblClick = Bind(this, &TBookPanel::gr_book_dataDblClick),
                                     .OnMouseMove = Bind(this, &TBookPanel::gr_book_dataMouseMove),
                                     .OnMouseLeave = Bind(this, &TBookPanel::gr_book_dataMouseLeave)});
  // Shows 5 by 3 cells, so up to 15 records at a time. It uses the same data source as the grid,
  // which keeps both on the same current record when the view is switched. Both also share one
  // double-click handler.
  dg_book_image = Make<vcl::TDBCtrlGrid>(u"dg_book_image", pn_book_deta_loaddata,
                                         {.Align = alClient,
                                          .DataSource = ds_book_data_recs,
                                          .ColCount = 5,
                                          .RowCount = 3,
                                          .SelectedColor = frame,
                                          .TextRole = vcl::trByCode,
                                          .Color = frame,
                                          .Visible = false,
                                          .OnPaintPanel = Bind(this, &TBookPanel::dg_book_imagePaintPanel),
                                          .OnClick = Bind(this, &TBookPanel::dg_book_imageClick),
                                          .OnDblClick = Bind(this, &TBookPanel::gr_book_dataDblClick),
                                          .OnMouseMove = Bind(this, &TBookPanel::dg_book_imageMouseMove),
                                          .OnMouseLeave = Bind(this, &TBookPanel::dg_book_imageMouseLeave)});
  // The control grid repeats this one image for its records. The image lies over the cell and
  // receives the mouse there, so it needs click, move and leave handlers of its own beside those
  // of the grid.
  im_book_imggrid = Make<vcl::TImage>(u"im_book_imggrid", dg_book_image,
                                      {.Bounds = {10, 10, 100, 100},
                                       .Stretch = true,
                                       .Proportional = true,
                                       .Center = true,
                                       .Transparent = true,
                                       .Cursor = vcl::crHandPoint,
                                       .OnClick = Bind(this, &TBookPanel::im_book_imggridClick),
                                       .OnDblClick = Bind(this, &TBookPanel::gr_book_dataDblClick),
                                       .OnMouseMove = Bind(this, &TBookPanel::im_book_imggridMouseMove),
                                       .OnMouseLeave = Bind(this, &TBookPanel::im_book_imggridMouseLeave)});
  // Never placed or shown here; it just holds a text under its name.
  lb_book_data_maincaption =
      Make<TLabel>(u"lb_book_data_maincaption", right, {.TextRole = vcl::trByCode, .Visible = false});
  // The count line beside the letters: the frame's page title holds the
  // head's left.
  lb_book_data_subcaption =
      Make<TLabel>(u"lb_book_data_subcaption", letters,
                   {.Bounds = {600, 3, 400, 16}, .TextRole = vcl::trByCode, .Color = frame, .Font = {.Color = text}});
}

// Lays out the label page on the same plan as the list page: hidden carriers at the left, a right
// column with count, layout box, tiles and navigation, and the grid in the remaining area. It has
// no find bar, letters or picture view, so there is less to keep in order.
void TBookPanel::MakeLabelPage(vcl::TTabSheet& page) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  const vcl::TColor dimmed = FWindow.vgc_dimmed;
  // As on the list page, the panel has no width and serves as parent for the hidden text labels.
  auto* left = Make<TPanel>(u"asp_book_label_left", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  for (const char16_t* name : kLabelCarriers) Make<TLabel>(name, left, {.TextRole = vcl::trByCode, .Visible = false});
  auto* right = Make<TPanel>(u"asp_book_label_right", &page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  // The band is filled with the theme's text colour and written in the frame's colour, the reverse
  // of the column around it.
  pn_book_label_score = Make<TPanel>(u"pn_book_label_score", right,
                                     {.Bounds = {6, 2, kRightWidth - 12, 20},
                                      .BevelOuter = vcl::bvNone,
                                      .TextRole = vcl::trByCode,
                                      .Color = kTheme.vgc_text,
                                      .Font = {.Color = frame}});
  // Has its own handler and entries, apart from the layout box of the list page.
  cx_book_label_layout = Make<vcl::TComboBox>(u"cx_book_label_layout", right,
                                              {.Bounds = {6, 24, kRightWidth - 12, 22},
                                               .Style = vcl::csDropDownList,
                                               .Font = {.Color = 0},
                                               .OnChange = Bind(this, &TBookPanel::cx_book_label_layoutChange)});
  // A shorter row than on the list page: the tag is the same for the whole table and each row has
  // a handler, so the loop below binds without a null test.
  struct TTile {
    const char16_t* Name;
    void (TBookPanel::*Click)(TObject*);
  };
  // The last two rows reuse the list page's report and help handlers, so a change to either of
  // those methods acts on both pages.
  static constexpr TTile kTiles[] = {
      {u"bts_book_label_print", &TBookPanel::lb_book_label_printClick},
      {u"bts_book_label_show", &TBookPanel::lb_book_label_toggle_ynClick},
      {u"bts_book_label_del", &TBookPanel::lb_book_label_delete_histClick},
      {u"bts_book_label_details", &TBookPanel::lb_book_label_detaClick},
      {u"bts_book_label_view", &TBookPanel::bts_book_label_viewClick},
      {u"bts_book_label_report", &TBookPanel::lb_book_data_reportClick},
      {u"bts_book_label_help", &TBookPanel::bts_book_helpClick},
  };
  int32_t i = 0;
  for (const TTile& t : kTiles) {
    // One column of wide tiles here, so the row is simply i: the seventh tile, with i at 6, has
    // its top at 54 + 6 * 34 = 258 and ends at 288.
    auto* tile = Make<TMetroTile>(t.Name, right,
                                  {.Bounds = {6, 54 + i * (kTileHeight + 4), 2 * kTileWidth + 4, kTileHeight},
                                   .Normal = Colors(frame, text, text),
                                   .Hover = Colors(kTheme.vgc_hover, text, text),
                                   .Down = Colors(kTheme.vgc_down, text, text),
                                   .Disabled = Colors(frame, dimmed, dimmed),
                                   .TextRole = vcl::trByCode,
                                   .Tag = 72});
    PictureLeft(*tile);
    // The table has no picture column, so the help tile is recognised by its handler. Another row
    // using bts_book_helpClick would get the same picture.
    if (t.Click == &TBookPanel::bts_book_helpClick) ShowStorePicture(tile->Picture(), u"im_book_help24");
    tile->OnClick = Bind(this, t.Click);
    ++i;
  }
  // i now holds the tile count, 7, which puts the panel at 60 + 7 * 34 = 298, 10 below the last
  // tile. A new row in the table moves it down by itself.
  auto* nav = Make<platform::pack::TSmoothPanel>(u"pn_nav_book_label", right,
                                                 {.Bounds = {6, 60 + i * (kTileHeight + 4), 2 * kTileWidth + 4, 28},
                                                  .Fill = {.Color = frame, .BorderColor = text, .BorderWidth = 1}});
  int32_t n = 0;
  // The names end in _label to keep them apart from the list page's buttons, and the slots follow:
  // bt_nav_leftmax_book_label runs bt_nav_leftmax_book_labelClick.
  for (const char16_t* name : {u"bt_nav_leftmax_book_label", u"bt_nav_leftone_book_label",
                               u"bt_nav_rightone_book_label", u"bt_nav_rightmax_book_label"}) {
    auto* b = Make<TGlowButton>(name, nav, {.Bounds = {4 + n * 42, 2, 38, 24}, .TextRole = vcl::trByCode});
    // The string is built into the lambda, which keeps its own copy after the loop has moved on to
    // the next name.
    b->OnClick = [this, slot = std::u16string(name) + u"Click"](TObject*) { (void)FWindow.RunSlot(slot); };
    ++n;
  }
  Make<vcl::TDBNavigator>(u"nv_book_label", right, {.Bounds = {6, 400, 100, 20}, .Visible = false});
  auto* data = Make<TPanel>(u"asp_book_label", &page, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  auto* list = Make<TPanel>(u"pn_book_label", data, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  // The strip for a message above the label grid. It starts at top 0 because no find bar lies over
  // it, and it is hidden until there is something to say.
  pn_book_label_bottom = Make<TPanel>(u"pn_book_label_bottom", list,
                                      {.Bounds = {0, 0, 600, 24},
                                       .Align = alTop,
                                       .BevelOuter = vcl::bvNone,
                                       .TextRole = vcl::trByCode,
                                       .Color = frame,
                                       .Visible = false});
  // Holds the message's text, while the strip around it is what gets shown or hidden.
  pn_book_label_bottom_text = Make<TPanel>(u"pn_book_label_bottom_text", pn_book_label_bottom,
                                           {.Align = alClient,
                                            .BevelOuter = vcl::bvNone,
                                            .Alignment = vcl::taLeftJustify,
                                            .TextRole = vcl::trByCode,
                                            .Color = frame,
                                            .Font = {.Size = 10, .Color = text}});
  // Needed here just as the parent of the label grid, so no member keeps it; its name is the way
  // to reach it later.
  auto* loading =
      Make<TPanel>(u"pn_book_label_loaddata", list,
                   {.Align = alClient, .BevelOuter = vcl::bvNone, .TextRole = vcl::trByCode, .Color = frame});
  // Owned and freed by the window like the list's data source. It serves the label query, so
  // moving in the labels does not move the book list, and no change handler is bound.
  ds_book_label_recs = new platform::TDataSource(&FWindow);
  ds_book_label_recs->SetName(u"ds_book_label_recs");
  ds_book_label_recs->SetDataSet(FData.quhv_book_label_recs);
  // The column set is fixed here, where the list page takes its own from books::GridColumns. These
  // names must match the fields of the label query.
  std::vector<vcl::TColumnProps> columns;
  for (const char16_t* field :
       {u"ID", u"To_print", u"Title", u"Author", u"Registered", u"Printed", u"Owner", u"Reference"})
    columns.push_back({.FieldName = field});
  // Painted by its own draw handler, as DefaultDrawing is off here too. It differs from the list's
  // grid in its ground colour and in having no double-click handler, so a double click opens
  // nothing. It starts hidden.
  gr_book_label = Make<vcl::TDBGrid>(u"gr_book_label", loading,
                                     {.Align = alClient,
                                      .DataSource = ds_book_label_recs,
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
                                      .Color = kTheme.vgc_grid1,
                                      .Font = {.Name = FWindow.vgs_fontname, .Color = text},
                                      .Visible = false,
                                      .OnDrawColumnCell = Bind(this, &TBookPanel::gr_book_labelDrawColumnCell),
                                      .OnCellClick = Bind(this, &TBookPanel::gr_book_labelCellClick),
                                      .OnMouseMove = Bind(this, &TBookPanel::gr_book_labelMouseMove),
                                      .OnMouseLeave = Bind(this, &TBookPanel::gr_book_labelMouseLeave)});
  // This label and the next are hidden holders for the page's caption texts, reached through their
  // members or names.
  lb_book_label_maincaption =
      Make<TLabel>(u"lb_book_label_maincaption", right, {.TextRole = vcl::trByCode, .Visible = false});
  lb_book_label_subcaption =
      Make<TLabel>(u"lb_book_label_subcaption", right, {.TextRole = vcl::trByCode, .Visible = false});
}

}  // namespace dovra
