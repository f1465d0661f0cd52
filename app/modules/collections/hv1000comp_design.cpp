/*
 * Builds the whole comp panel in code: the head, the right column of commands, the find bar, the
 * two grids and the alphabet bar. The constructor hands the parent to MakeComponents, which runs
 * from the outside in, because each control needs its parent to exist first. Controls are made
 * under fixed names, and the rest of the class finds many of them again by name, so a name here
 * and its use elsewhere have to agree. Both grids hang on one data source over the same query, and
 * the panel, its find bar and the grids start hidden until other methods show them.
 */
#include <tuple>
#include <utility>

#include "app/modules/collections/hv1000comp.h"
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

// Geometry of our own, as the books panel's: the head, the right column of
// commands and tiles, the find bar, the detail line and the alphabet bar.
constexpr int32_t kHeadHeight = 34;
// Two tiles with their gaps fill the column exactly: 6 + 84 + 4 + 84 + 6 = 184. A change of the
// tile width has to be carried over here.
constexpr int32_t kRightWidth = 184;
// Tiles stand in two columns with 4 between them, so the second column starts at 6 + 84 + 4 = 94.
constexpr int32_t kTileWidth = 84;
// With the gap of 4 each row of tiles takes 34.
constexpr int32_t kTileHeight = 30;
constexpr int32_t kBarHeight = 30;
// Serves both as the height of the alphabet bar and as the size handed to MakeLetterTiles, so bar
// and letters change together.
constexpr int32_t kLetterHeight = 22;
constexpr vcl::TColor kTitleText = 0x404040;

// Labels that carry a collection's texts for the tiles and menus (never
// shown).
constexpr const char16_t* kListCarriers[] = {u"lb_comp_data_webs",   u"lb_comp_data_recview", u"lb_comp_data_recnew",
                                             u"lb_comp_data_recmod", u"lb_comp_data_recdel",  u"lb_comp_data_export",
                                             u"lb_comp_data_report", u"lb_comp_data_search"};

// The texts the panel reads from the window, made where the window lacks
// them: the collections' names and count nouns, the fourth collection's
// hints and the web site's tile.
constexpr const char16_t* kWindowCarriers[] = {
    u"lb_view_comp",          u"lb_view_wine",        u"lb_view_post",         u"lb_scorecom1",
    u"lb_scorewin1",          u"lb_scorepos1",        u"lb_free_data_recview", u"lb_free_data_recnew",
    u"lb_free_data_recmod",   u"lb_free_data_recdel", u"lb_free_data_export",  u"lb_free_data_report",
    u"lb_free_data_search",   u"lb_free_data_move",   u"lb_free_data_history", u"lb_free_deta_import",
    u"lb_free_data_addition", u"lb_view_weba"};

// The collections' menu items whose captions and hints the panel reads:
// made hidden where the window's menus lack them.
constexpr const char16_t* kMenuEndings[] = {
    u"deta",        u"deta_show_page", u"deta_view",   u"deta_new",  u"deta_mod",    u"deta_del",
    u"deta_search", u"deta_report",    u"deta_export", u"deta_webs", u"deta_import", u"deta_move",
    u"deta_hist",   u"deta_first",     u"deta_prev",   u"deta_next", u"deta_last"};

// Lets the tiles below give each of their states, normal, hover, down and disabled, as one short
// call.
TTileColors Colors(vcl::TColor fill, vcl::TColor border, vcl::TColor text) {
  return TTileColors{.Color = fill, .BorderColor = border, .TextColor = text};
}

}  // namespace

// Keeps references to the window and the data module, so both have to outlive the panel. The query
// in the data module must already exist, because the data source is tied to it here.
TCompPanel::TCompPanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9800& dm) : FWindow(fm1000), FData(dm) {
  MakeComponents(parent);
}

TCompPanel::~TCompPanel() = default;

// The handlers bound in here hold a plain pointer to this object, so it has to live as long as its
// controls can still raise events.
void TCompPanel::MakeComponents(vcl::TWinControl& parent) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  const vcl::TColor dimmed = FWindow.vgc_dimmed;
  // A label the window already has is kept with its text; a second one under the same name would
  // make the lookup by name ambiguous.
  for (const char16_t* name : kWindowCarriers)
    if (!FWindow.FindComponent(name)) Make<TLabel>(name, &FWindow, {.TextRole = vcl::trTranslated, .Visible = false});
  for (const char16_t* collection : {u"comp", u"wine", u"post"})
    for (const char16_t* ending : kMenuEndings) {
      // Joins the parts into names such as mm_wine_deta_view, 3 collections times 17 endings, 51
      // names in all.
      const std::u16string name = u"mm_" + std::u16string(collection) + u"_" + ending;
      if (!FWindow.FindComponent(name)) Make<vcl::TMenuItem>(name, &FWindow, {.TextRole = vcl::trTranslated});
    }
  // The stand-in's page, when it was made, gives way to the panel.
  if (auto* standIn = dynamic_cast<TPanel*>(FWindow.FindComponent(u"pn_comp"))) delete standIn;
  // Made after the old page of the same name is gone, so a lookup of pn_comp finds this one. It
  // starts hidden, and comp_count_recs takes its visibility as the sign that the collection is on
  // show.
  pn_comp = Make<TPanel>(u"pn_comp", &parent,
                         {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  pn_comp_head = Make<TPanel>(u"pn_comp_head", pn_comp,
                              {.Bounds = {0, 0, 800, kHeadHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .BorderWidth = 8,
                               .Alignment = vcl::taRightJustify,
                               .Caption = u"",
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Size = 14, .Color = text}});
  im_comp_top = Make<vcl::TImage>(u"im_comp_top", pn_comp_head,
                                  {.Bounds = {8, 2, 30, 30}, .Stretch = true, .Proportional = true});
  pc_comp = Make<vcl::TPageControl>(u"pc_comp", pn_comp,
                                    {.Align = alClient, .OnChange = Bind(this, &TCompPanel::pc_compChange)});
  // The sheet's tab is hidden, so the page control shows its content without a tab row.
  ts_comp_data = Make<vcl::TTabSheet>(u"ts_comp_data", pc_comp, {.TabVisible = false, .TextRole = vcl::trByCode});
  ts_comp_data->SetPageControl(pc_comp);
  pc_comp->SetActivePageIndex(0);
  vcl::TTabSheet& page = *ts_comp_data;

  // Has no width and takes no room: it is there to hold the carrier labels.
  auto* left = Make<TPanel>(u"asp_comp_left", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  // The labels carry state as well as text: comp_count_recs enables or disables
  // lb_comp_data_recmod, for example, and then copies that to the tile bts_comp_mod.
  for (const char16_t* name : kListCarriers) Make<TLabel>(name, left, {.TextRole = vcl::trByCode, .Visible = false});
  Make<TPanel>(u"pn_comp_space_5", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});

  // Aligned right, so the list area made later with alClient gets the width that is left.
  auto* right = Make<TPanel>(u"asp_comp_right", &page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  pn_comp_score = Make<TPanel>(u"pn_comp_score", right,
                               {.Bounds = {6, 2, kRightWidth - 12, 20},
                                .BevelOuter = vcl::bvNone,
                                .TextRole = vcl::trByCode,
                                .Color = frame,
                                .Font = {.Color = frame}});
  cx_comp_data_layout = Make<vcl::TComboBox>(u"cx_comp_data_layout", right,
                                             {.Bounds = {6, 24, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TCompPanel::cx_comp_data_layoutChange)});
  // A drop-down list accepts no typed text, so what cx_comp_data_filterChange turns into a
  // condition is one of the list's entries. Entry 0 stands for no filter.
  cx_comp_data_filter = Make<vcl::TComboBox>(u"cx_comp_data_filter", right,
                                             {.Bounds = {6, 50, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TCompPanel::cx_comp_data_filterChange)});
  // One row of the tile table: the control's name, the method its click runs, and whether its text
  // is translated or set by code.
  struct TTile {
    const char16_t* Name;
    void (TCompPanel::*Click)(TObject*);
    vcl::TTextRole Role;
  };
  // The order of the rows is the order on screen, left to right and then down. Several tiles run
  // the click method of a label, such as lb_comp_data_recnewClick, so the label and the tile share
  // one command.
  static constexpr TTile kTiles[] = {
      {u"bts_comp_new", &TCompPanel::lb_comp_data_recnewClick, vcl::trByCode},
      {u"bts_comp_copy", &TCompPanel::bts_comp_copyxClick, vcl::trTranslated},
      {u"bts_comp_mod", &TCompPanel::lb_comp_data_recmodClick, vcl::trByCode},
      {u"bts_comp_del", &TCompPanel::lb_comp_data_recdelClick, vcl::trByCode},
      {u"bts_comp_view", &TCompPanel::lb_comp_data_recviewClick, vcl::trByCode},
      {u"bts_comp_search", &TCompPanel::lb_comp_data_searchClick, vcl::trByCode},
      {u"bts_comp_move", &TCompPanel::bts_comp_moveClick, vcl::trByCode},
      {u"bts_comp_hist", &TCompPanel::bts_comp_histClick, vcl::trByCode},
      {u"bts_comp_import", &TCompPanel::bts_comp_importClick, vcl::trByCode},
      {u"bts_comp_report", &TCompPanel::lb_comp_data_reportClick, vcl::trByCode},
      {u"bts_comp_export", &TCompPanel::lb_comp_data_exportClick, vcl::trByCode},
      {u"bts_comp_webs", &TCompPanel::lb_comp_data_websClick, vcl::trByCode},
      {u"bts_comp_meteo", &TCompPanel::bts_comp_meteoClick, vcl::trTranslated},
      {u"bts_comp_googlemap", &TCompPanel::bts_comp_googlemapClick, vcl::trTranslated},
      {u"bts_comp_googlemap_all", &TCompPanel::bts_comp_googlemap_allClick, vcl::trByCode},
      {u"bt_comp_image", &TCompPanel::bt_comp_imageClick, vcl::trTranslated},
      {u"bts_comp_help", &TCompPanel::bts_comp_helpClick, vcl::trTranslated},
  };
  int32_t i = 0;
  // The index gives the place: i % 2 is the column and i / 2 the row. The fourth tile, i = 3,
  // lands at left 6 + 1 * 88 = 94 and top 80 + 1 * 34 = 114.
  for (const TTile& t : kTiles) {
    Make<TMetroTile>(
        t.Name, right,
        {.Bounds = {6 + (i % 2) * (kTileWidth + 4), 80 + (i / 2) * (kTileHeight + 4), kTileWidth, kTileHeight},
         .Normal = Colors(frame, text, text),
         .Hover = Colors(kTheme.vgc_hover, text, text),
         .Down = Colors(kTheme.vgc_down, text, text),
         .Disabled = Colors(frame, dimmed, dimmed),
         .TextRole = t.Role,
         .Tag = 72,
         .OnClick = Bind(this, t.Click)});
    ++i;
  }
  // The copy command's second control, which follows the copy tile.
  Make<TGlowButton>(u"bts_comp_copyx", right, {.TextRole = vcl::trByCode, .Visible = false})->OnClick =
      Bind(this, &TCompPanel::bts_comp_copyxClick);
  // Rounds up to whole rows, so an odd last tile keeps its row. With 17 tiles that is 9 rows and a
  // top of 80 + 9 * 34 = 386, just below the last tile, which starts at 352 and ends at 382.
  const int32_t likeTop = 80 + ((i + 1) / 2) * (kTileHeight + 4);
  // As wide as both tile columns and the gap between them, 2 * 84 + 4 = 172. Entering and leaving
  // have their own handlers because the face changes while the pointer is on it.
  bts_comp_like = Make<TMetroTile>(u"bts_comp_like", right,
                                   {.Bounds = {6, likeTop, 2 * kTileWidth + 4, 44},
                                    .Normal = Colors(frame, text, text),
                                    .Hover = Colors(kTheme.vgc_hover, text, text),
                                    .Down = Colors(kTheme.vgc_down, text, text),
                                    .Disabled = Colors(frame, dimmed, dimmed),
                                    .TextRole = vcl::trByCode,
                                    .Tag = 728,
                                    .OnClick = Bind(this, &TCompPanel::bts_comp_likeClick),
                                    .OnMouseEnter = Bind(this, &TCompPanel::bts_comp_likeMouseEnter),
                                    .OnMouseLeave = Bind(this, &TCompPanel::bts_comp_likeMouseLeave)});
  // Starts 50 below the rating tile's top, which leaves a gap of 6 under its height of 44.
  pn_nav_comp = Make<platform::pack::TSmoothPanel>(u"pn_nav_comp", right,
                                                   {.Bounds = {6, likeTop + 50, 2 * kTileWidth + 4, 28},
                                                    .Fill = {.Color = frame, .BorderColor = text, .BorderWidth = 1}});
  int32_t n = 0;
  for (const char16_t* name :
       {u"bt_nav_leftmax_comp", u"bt_nav_leftone_comp", u"bt_nav_rightone_comp", u"bt_nav_rightmax_comp"}) {
    // Buttons of 38 stand 42 apart, at 4, 46, 88 and 130, so the last ends at 168 inside the
    // panel's 172.
    auto* b = Make<TGlowButton>(name, pn_nav_comp, {.Bounds = {4 + n * 42, 2, 38, 24}, .TextRole = vcl::trByCode});
    // The click is passed to the window by slot name, for example bt_nav_leftone_compClick, and
    // the name is stored in the handler itself.
    b->OnClick = [this, slot = std::u16string(name) + u"Click"](TObject*) { (void)FWindow.RunSlot(slot); };
    ++n;
  }
  Make<TGlowButton>(u"bt_comp_alpha_swap", right, {.TextRole = vcl::trByCode, .Visible = false});
  // Hidden, but placed below the navigation buttons so that it would not cover them.
  Make<vcl::TDBNavigator>(u"nv_comp_deta", right, {.Bounds = {6, likeTop + 82, 100, 20}, .Visible = false});

  // Takes what the right column leaves; the bars and grids of the list are nested inside it.
  auto* data = Make<TPanel>(u"asp_comp_data", &page, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  auto* list = Make<TPanel>(u"pn_comp_data", data, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  // Its visibility doubles as the open or closed state of the find, which ListState, the count and
  // the focus rule read.
  pn_comp_find = Make<TPanel>(u"pn_comp_find", list,
                              {.Bounds = {0, 0, 600, kBarHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Color = text},
                               .Visible = false});
  Make<TLabel>(u"lb_comp_find", pn_comp_find,
               {.Bounds = {6, 8, 90, 16}, .TextRole = vcl::trByCode, .Font = {.Color = text}});
  // A text set from code raises the same change event as typing, and the find handlers rely on
  // that to filter the list again after they clear the edit.
  ed_comp_find = Make<vcl::TEdit>(
      u"ed_comp_find", pn_comp_find,
      {.Bounds = {100, 4, 220, 22}, .Font = {.Color = 0}, .OnChange = Bind(this, &TCompPanel::ed_comp_findChange)});
  // The empty and close tiles differ in name, method and left edge alone. The first ends at 330 +
  // 120 = 450, and the second starts 4 further on.
  for (const auto& [name, click, left] : {std::tuple{u"bt_comp_find_empty", &TCompPanel::bt_comp_find_emptyClick, 330},
                                          std::tuple{u"bt_comp_find_close", &TCompPanel::bt_comp_find_closeClick, 454}})
    Make<TMetroTile>(name, pn_comp_find,
                     {.Bounds = {left, 3, 120, 24},
                      .Normal = Colors(frame, text, text),
                      .Hover = Colors(kTheme.vgc_hover, text, text),
                      .Down = Colors(kTheme.vgc_down, text, text),
                      .TextRole = vcl::trByCode,
                      .Tag = 69,
                      .OnClick = Bind(this, click)});
  // Its top equals the height of the find bar, which orders it below that bar among the controls
  // aligned to the top.
  pn_comp_image_bottom = Make<TPanel>(u"pn_comp_image_bottom", list,
                                      {.Bounds = {0, kBarHeight, 600, 24},
                                       .Align = alTop,
                                       .BevelOuter = vcl::bvNone,
                                       .TextRole = vcl::trByCode,
                                       .Color = frame,
                                       .Visible = false});
  // Holds either the detail line of the current row or the text for an empty list, so both are
  // written to this one caption.
  pn_comp_image_bottom_text = Make<TPanel>(u"pn_comp_image_bottom_text", pn_comp_image_bottom,
                                           {.Align = alClient,
                                            .BevelOuter = vcl::bvNone,
                                            .Alignment = vcl::taLeftJustify,
                                            .TextRole = vcl::trByCode,
                                            .Color = frame,
                                            .Font = {.Size = 10, .Color = text}});
  auto* letters = Make<TPanel>(
      u"pn_comp_alpha", list,
      {.Bounds = {0, 400, 600, kLetterHeight}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame});
  // The prefix plus a letter gives bt_comp_A to bt_comp_Z, the names comp_count_recs builds when
  // it switches the letters. All of them share one click method.
  MakeLetterTiles(*letters, u"bt_comp_", kLetterHeight,
                  {.Frame = frame, .Text = text, .Dimmed = dimmed, .Hover = kTheme.vgc_hover, .Down = kTheme.vgc_down},
                  Bind(this, &TCompPanel::bt_comp_AClick));
  // Parent of both grids, each of which fills it when visible. Its own caption shows through while
  // neither is.
  pn_comp_deta_loaddata = Make<TPanel>(u"pn_comp_deta_loaddata", list,
                                       {.Align = alClient,
                                        .BevelOuter = vcl::bvNone,
                                        .TextRole = vcl::trByCode,
                                        .Color = frame,
                                        .Font = {.Color = FWindow.vgc_grey}});
  // The window is its owner and frees it, so the panel must not delete it.
  ds_comp_data_recs = new platform::TDataSource(&FWindow);
  ds_comp_data_recs->SetName(u"ds_comp_data_recs");
  ds_comp_data_recs->SetDataSet(FData.quhv_comp_data_recs);
  // Attached once the detail line's panels exist, because the handler writes to them without a
  // check.
  ds_comp_data_recs->OnDataChange = [this](TObject* s, platform::TField*) { ds_comp_data_recsDataChange(s); };
  std::vector<vcl::TColumnProps> columns;
  // The columns start with the field names for position 0. Their order matters: column 0 is
  // painted as the row number, and kCompNumberColumn picks the numeric one by index.
  for (std::u16string_view field : CompColumnFields(0)) columns.push_back({.FieldName = std::u16string(field)});
  // Default drawing is off, so cell text appears only through gr_comp_dataDrawColumnCell. The grid
  // is read-only and selects whole rows; comp_count_recs makes it visible once there are rows.
  gr_comp_data = Make<vcl::TDBGrid>(u"gr_comp_data", pn_comp_deta_loaddata,
                                    {.Align = alClient,
                                     .DataSource = ds_comp_data_recs,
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
                                     .OnDrawColumnCell = Bind(this, &TCompPanel::gr_comp_dataDrawColumnCell),
                                     .OnDblClick = Bind(this, &TCompPanel::gr_comp_dataDblClick),
                                     .OnMouseMove = Bind(this, &TCompPanel::gr_comp_dataMouseMove),
                                     .OnMouseLeave = Bind(this, &TCompPanel::gr_comp_dataMouseLeave)});
  // Shares the data source with the list grid, so both stand on the same row when the view is
  // switched, and a double click opens the item in the same way.
  dg_comp_image = Make<vcl::TDBCtrlGrid>(u"dg_comp_image", pn_comp_deta_loaddata,
                                         {.Align = alClient,
                                          .DataSource = ds_comp_data_recs,
                                          .ColCount = 5,
                                          .RowCount = 3,
                                          .SelectedColor = frame,
                                          .TextRole = vcl::trByCode,
                                          .Color = frame,
                                          .Visible = false,
                                          .OnPaintPanel = Bind(this, &TCompPanel::dg_comp_imagePaintPanel),
                                          .OnDblClick = Bind(this, &TCompPanel::gr_comp_dataDblClick)});
  // The paint handler hides this image and draws the picture on the grid's canvas instead.
  im_comp_imggrid = Make<vcl::TImage>(u"im_comp_imggrid", dg_comp_image,
                                      {.Bounds = {10, 10, 100, 100},
                                       .Stretch = true,
                                       .Proportional = true,
                                       .Center = true,
                                       .Transparent = true,
                                       .Cursor = vcl::crHandPoint});
  lb_comp_maincaption = Make<TLabel>(u"lb_comp_maincaption", right, {.TextRole = vcl::trByCode, .Visible = false});
  // Sits on the alphabet bar to the right of the letters and shows the count line, marked when a
  // filter or find text is active.
  lb_comp_subcaption =
      Make<TLabel>(u"lb_comp_subcaption", letters,
                   {.Bounds = {600, 3, 400, 16}, .TextRole = vcl::trByCode, .Color = frame, .Font = {.Color = text}});
}

}  // namespace dovra
