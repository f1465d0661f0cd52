/*
 * Builds the documents panel's controls in one pass from the constructor and ties their events to
 * the panel's methods. Under the outer panel sits one page, split into a right column of combos,
 * command tiles and navigation buttons, and a client area with the find bar, a text strip, the
 * grid and the alphabet bar. Rows come from the data module's query through a data source to the
 * grid, and a data change refreshes the row commands while the panel shows. Several controls are
 * kept in no member and are found later by component name, so renaming one breaks those lookups.
 */
#include <utility>

#include "app/modules/documents/hv1000docs.h"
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
// the find bar and the alphabet bar.
constexpr int32_t kHeadHeight = 34;
// Has to hold two tiles side by side: 6 + 84 + 4 + 84 + 6 = 184, with margins of 6 and a gap of 4.
// Widen a tile and this has to grow with it.
constexpr int32_t kRightWidth = 184;
constexpr int32_t kTileWidth = 84;
constexpr int32_t kTileHeight = 30;
constexpr int32_t kBarHeight = 30;
constexpr int32_t kLetterHeight = 22;
constexpr vcl::TColor kTitleText = 0x404040;

// Labels that carry the commands' texts for the tiles (never shown).
constexpr const char16_t* kCarriers[] = {u"lb_docs_data_recnew", u"lb_docs_data_recmod", u"lb_docs_data_recview",
                                         u"lb_docs_data_recdel", u"lb_docs_data_webs",   u"lb_docs_data_export",
                                         u"lb_docs_data_report", u"lb_docs_data_search", u"lb_docs_data_vcal",
                                         u"lb_docs_data_mail"};

// The texts the panel reads from the window, made where the window lacks
// them (menu items of the documents' menu and the password mode's words).
constexpr const char16_t* kWindowCarriers[] = {u"mm_docs",
                                               u"mm_docs_deta",
                                               u"mm_docs_deta_new",
                                               u"mm_docs_deta_mod",
                                               u"mm_docs_deta_view",
                                               u"mm_docs_deta_del",
                                               u"mm_docs_deta_export",
                                               u"mm_docs_deta_report",
                                               u"mm_docs_deta_mail",
                                               u"mm_docs_deta_webs",
                                               u"mm_docs_deta_first",
                                               u"mm_docs_deta_prev",
                                               u"mm_docs_deta_next",
                                               u"mm_docs_deta_last",
                                               u"mm_docs_deta_search",
                                               u"mm_docs_deta_vcal",
                                               u"lb_view_docs",
                                               u"lb_view_pass_HM",
                                               u"lb_view_pass_LM",
                                               u"lb_view_pass_LS",
                                               u"lb_scoredoc1",
                                               u"lb_pass_search_hint",
                                               u"lb_pass_new_hint",
                                               u"lb_pass_view_hint",
                                               u"lb_pass_del_hint",
                                               u"lb_hintviewfile",
                                               u"lb_filter_empty",
                                               u"mm_view_plan",
                                               u"mm_bank_maint_first",
                                               u"mm_bank_maint_prev",
                                               u"mm_bank_maint_next",
                                               u"mm_bank_maint_last",
                                               u"mm_search"};

// The three arguments share one type, so the compiler accepts a swapped fill, border and text;
// keep that order. Members of TTileColors not named here keep their defaults.
TTileColors Colors(vcl::TColor fill, vcl::TColor border, vcl::TColor text) {
  return TTileColors{.Color = fill, .BorderColor = border, .TextColor = text};
}

}  // namespace

// The handlers bound below hold this object's address, so the panel must stay where it was built.
// The data module's quhv_docs_data_recs is read during construction as well and has to exist by
// then.
TDocsPanel::TDocsPanel(Tfm1000& fm1000, vcl::TWinControl& parent, Tdm9300& dm) : FWindow(fm1000), FData(dm) {
  MakeComponents(parent);
}

// Make takes the parent, so containers are made before what they hold. The three theme colours are
// read once at the start; after a theme change ThemeChanged sets the frame colour of pn_docs and
// pn_docs_head anew and repaints the grid.
void TDocsPanel::MakeComponents(vcl::TWinControl& parent) {
  const vcl::TColor frame = FWindow.vgc_frame;
  const vcl::TColor text = FWindow.vgc_text;
  const vcl::TColor dimmed = FWindow.vgc_dimmed;
  // The lookup comes first so that a component the window already has keeps its own text and no
  // second one appears under the same name.
  for (const char16_t* name : kWindowCarriers)
    if (!FWindow.FindComponent(name)) Make<TLabel>(name, &FWindow, {.TextRole = vcl::trTranslated, .Visible = false});
  // Starts hidden, and its visibility doubles as the sign that the documents are on screen: the
  // data change handler, Arrived and OpenRecord test it.
  pn_docs = Make<TPanel>(u"pn_docs", &parent,
                         {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  pn_docs_head = Make<TPanel>(u"pn_docs_head", pn_docs,
                              {.Bounds = {0, 0, 800, kHeadHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .BorderWidth = 8,
                               .Alignment = vcl::taRightJustify,
                               .Caption = u"",
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Size = 14, .Color = text}});
  pc_docs = Make<vcl::TPageControl>(u"pc_docs", pn_docs,
                                    {.Align = alClient, .OnChange = Bind(this, &TDocsPanel::pc_docsChange)});
  // The only page made here, so it needs no visible tab. It is attached to pc_docs before index 0
  // is made active, as that index needs a page to point at.
  ts_docs_data = Make<vcl::TTabSheet>(u"ts_docs_data", pc_docs, {.TabVisible = false, .TextRole = vcl::trByCode});
  ts_docs_data->SetPageControl(pc_docs);
  pc_docs->SetActivePageIndex(0);
  vcl::TTabSheet& page = *ts_docs_data;

  // A width of 0 keeps this docked panel from taking room from the page; it holds the hidden
  // carrier labels and the hidden list box.
  auto* left = Make<TPanel>(u"asp_docs_data_left", &page, {.Bounds = {0, 0, 0, 400}, .Align = vcl::alLeft});
  for (const char16_t* name : kCarriers) Make<TLabel>(name, left, {.TextRole = vcl::trByCode, .Visible = false});
  lbx_dragdrop = Make<vcl::TListBox>(u"lbx_dragdrop", left, {.Visible = false});

  auto* right = Make<TPanel>(u"asp_docs_right", &page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  // Text and background are both the frame colour, so a caption does not stand out until the font
  // gets another colour.
  pn_docs_score = Make<TPanel>(u"pn_docs_score", right,
                               {.Bounds = {6, 2, kRightWidth - 12, 20},
                                .BevelOuter = vcl::bvNone,
                                .TextRole = vcl::trByCode,
                                .Color = frame,
                                .Font = {.Color = frame}});
  cx_docs_data_layout = Make<vcl::TComboBox>(u"cx_docs_data_layout", right,
                                             {.Bounds = {6, 24, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TDocsPanel::cx_docs_data_layoutChange)});
  cx_docs_data_filter = Make<vcl::TComboBox>(u"cx_docs_data_filter", right,
                                             {.Bounds = {6, 50, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TDocsPanel::cx_docs_data_filterChange)});
  struct TTile {
    const char16_t* Name;
    void (TDocsPanel::*Click)(TObject*);
  };
  // The order is the layout: entries fill two columns row by row, so inserting one shifts those
  // after it.
  static constexpr TTile kTiles[] = {
      {u"bts_docs_new", &TDocsPanel::lb_docs_data_recnewClick},
      {u"bts_docs_copy", &TDocsPanel::bts_docs_copyClick},
      {u"bts_docs_mod", &TDocsPanel::lb_docs_data_recmodClick},
      {u"bts_docs_del", &TDocsPanel::lb_docs_data_recdelClick},
      {u"bts_docs_view", &TDocsPanel::lb_docs_data_recviewClick},
      {u"bts_docs_search", &TDocsPanel::lb_docs_data_searchClick},
      {u"bts_docs_report", &TDocsPanel::lb_docs_data_reportClick},
      {u"bts_docs_export", &TDocsPanel::lb_docs_data_exportClick},
      {u"bts_docs_data_vcal", &TDocsPanel::lb_docs_data_vcalClick},
      {u"bts_docs_mail", &TDocsPanel::lb_docs_data_mailClick},
      {u"bts_docs_webs", &TDocsPanel::lb_docs_data_websClick},
      {u"bts_docs_file", &TDocsPanel::bts_docs_fileClick},
      {u"bts_docs_googlemap", nullptr},
      {u"bts_docs_googlemap_all", nullptr},
      {u"bts_docs_meteo", nullptr},
      {u"bts_docs_to_pass", &TDocsPanel::bts_docs_to_passClick},
      {u"bts_docs_help", &TDocsPanel::bts_docs_helpClick},
  };
  int32_t i = 0;
  for (const TTile& t : kTiles) {
    // Even indexes go to the left column, odd ones to the right, and a row takes 34. For
    // bts_docs_del, i = 3: left is 6 + 1 * 88 = 94 and top is 80 + 1 * 34 = 114.
    auto* tile = Make<TMetroTile>(
        t.Name, right,
        {.Bounds = {6 + (i % 2) * (kTileWidth + 4), 80 + (i / 2) * (kTileHeight + 4), kTileWidth, kTileHeight},
         .Normal = Colors(frame, text, text),
         .Hover = Colors(kTheme.vgc_hover, text, text),
         .Down = Colors(kTheme.vgc_down, text, text),
         .Disabled = Colors(frame, dimmed, dimmed),
         .TextRole = vcl::trByCode,
         .Tag = 72});
    // Three entries carry a null method; they are left without a click handler here, as there is
    // nothing to bind.
    if (t.Click) tile->OnClick = Bind(this, t.Click);
    ++i;
  }
  // Adding 1 before halving rounds up, so an odd last tile still counts as a full row. With the 17
  // tiles above: 80 + 9 * 34 + 6 = 392.
  const int32_t navTop = 80 + ((i + 1) / 2) * (kTileHeight + 4) + 6;
  auto* nav = Make<platform::pack::TSmoothPanel>(
      u"pn_nav_docs", right,
      {.Bounds = {6, navTop, 2 * kTileWidth + 4, 28}, .Fill = {.Color = frame, .BorderColor = text, .BorderWidth = 1}});
  int32_t n = 0;
  for (const char16_t* name :
       {u"bt_nav_leftmax_docs", u"bt_nav_leftone_docs", u"bt_nav_rightone_docs", u"bt_nav_rightmax_docs"}) {
    auto* b = Make<TGlowButton>(name, nav, {.Bounds = {4 + n * 42, 2, 38, 24}, .TextRole = vcl::trByCode});
    // The slot name, such as bt_nav_leftone_docsClick, is built now but run only on the click, so
    // the window may get that slot after the panel is built. The lambda owns its copy of the
    // string, and the result of RunSlot is dropped.
    b->OnClick = [this, slot = std::u16string(name) + u"Click"](TObject*) { (void)FWindow.RunSlot(slot); };
    ++n;
  }
  Make<TGlowButton>(u"bt_docs_alpha_swap", right, {.TextRole = vcl::trByCode, .Visible = false});
  // Stays hidden, and Relayout hides it again on each pass; ListPages hands it out as the page's
  // navigator beside the four visible buttons.
  Make<vcl::TDBNavigator>(u"nv_docs_deta", right, {.Bounds = {6, navTop + 32, 100, 20}, .Visible = false});

  auto* data = Make<TPanel>(u"asp_docs_data", &page, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  auto* list = Make<TPanel>(u"pn_docs_data", data, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  pn_docs_find = Make<TPanel>(u"pn_docs_find", list,
                              {.Bounds = {0, 0, 600, kBarHeight},
                               .Align = alTop,
                               .BevelOuter = vcl::bvNone,
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Color = text},
                               .Visible = false});
  Make<TLabel>(u"lb_docs_find", pn_docs_find,
               {.Bounds = {6, 8, 90, 16}, .TextRole = vcl::trByCode, .Font = {.Color = text}});
  ed_docs_find = Make<vcl::TEdit>(
      u"ed_docs_find", pn_docs_find,
      {.Bounds = {100, 4, 220, 22}, .Font = {.Color = 0}, .OnChange = Bind(this, &TDocsPanel::ed_docs_findChange)});
  // Counts the two find tiles; the k++ in their bounds moves it on, giving lefts of 330 and 454
  // and a gap of 4 between tiles 120 wide.
  int32_t k = 0;
  for (const auto& [name, click] : {std::pair{u"bt_docs_find_empty", &TDocsPanel::bt_docs_find_emptyClick},
                                    std::pair{u"bt_docs_find_close", &TDocsPanel::bt_docs_find_closeClick}})
    Make<TMetroTile>(name, pn_docs_find,
                     {.Bounds = {330 + 124 * k++, 3, 120, 24},
                      .Normal = Colors(frame, text, text),
                      .Hover = Colors(kTheme.vgc_hover, text, text),
                      .Down = Colors(kTheme.vgc_down, text, text),
                      .TextRole = vcl::trByCode,
                      .Tag = 69,
                      .OnClick = Bind(this, click)});
  // Docks to the top in spite of its name. Its designed top of 30 is the find bar's lower edge,
  // which places it beneath that bar.
  pn_docs_data_bottom = Make<TPanel>(u"pn_docs_data_bottom", list,
                                     {.Bounds = {0, kBarHeight, 600, 24},
                                      .Align = alTop,
                                      .BevelOuter = vcl::bvNone,
                                      .TextRole = vcl::trByCode,
                                      .Color = frame,
                                      .Visible = false});
  pn_docs_data_bottom_text = Make<TPanel>(u"pn_docs_data_bottom_text", pn_docs_data_bottom,
                                          {.Align = alClient,
                                           .BevelOuter = vcl::bvNone,
                                           .Alignment = vcl::taLeftJustify,
                                           .TextRole = vcl::trByCode,
                                           .Color = frame,
                                           .Font = {.Size = 10, .Color = text}});
  auto* letters = Make<TPanel>(
      u"pn_docs_alpha", list,
      {.Bounds = {0, 400, 600, kLetterHeight}, .Align = alBottom, .BevelOuter = vcl::bvNone, .Color = frame});
  MakeLetterTiles(*letters, u"bt_docs_", kLetterHeight,
                  {.Frame = frame, .Text = text, .Dimmed = dimmed, .Hover = kTheme.vgc_hover, .Down = kTheme.vgc_down},
                  Bind(this, &TDocsPanel::bt_docs_AClick));
  // Holds the grid as its child. As the grid starts hidden, this panel's own grey text can show in
  // its place; ListPages names it as the loading panel.
  pn_docs_deta_loaddata = Make<TPanel>(u"pn_docs_deta_loaddata", list,
                                       {.Align = alClient,
                                        .BevelOuter = vcl::bvNone,
                                        .TextRole = vcl::trByCode,
                                        .Color = frame,
                                        .Font = {.Color = FWindow.vgc_grey}});
  // Owned by the window, so no delete is needed here; the raw new hands it over through the
  // constructor's owner argument.
  ds_docs_data_recs = new platform::TDataSource(&FWindow);
  ds_docs_data_recs->SetName(u"ds_docs_data_recs");
  ds_docs_data_recs->SetDataSet(FData.quhv_docs_data_recs);
  // Set after the query is attached, so an event raised by the attaching finds no handler while
  // the grid is not yet built. The query may also change while the panel is hidden, and then the
  // row commands are left alone.
  ds_docs_data_recs->OnDataChange = [this](TObject*, platform::TField*) {
    if (pn_docs->Visible()) RefreshRowCommands();
  };
  std::vector<vcl::TColumnProps> columns;
  for (const std::u16string& field : docs::GridColumns(0, u"D")) columns.push_back({.FieldName = field});
  // With DefaultDrawing off the cells are painted by gr_docs_dataDrawColumnCell, so the grid needs
  // that handler to show its rows and a Repaint to pick up new colours. It is read-only with whole
  // rows selected: changes go through the commands, not through the cells. The title colours are
  // fixed numbers and do not follow the theme.
  gr_docs_data = Make<vcl::TDBGrid>(u"gr_docs_data", pn_docs_deta_loaddata,
                                    {.Align = alClient,
                                     .DataSource = ds_docs_data_recs,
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
                                     .OnDrawColumnCell = Bind(this, &TDocsPanel::gr_docs_dataDrawColumnCell),
                                     .OnDblClick = Bind(this, &TDocsPanel::gr_docs_dataDblClick),
                                     .OnMouseMove = Bind(this, &TDocsPanel::gr_docs_dataMouseMove),
                                     .OnMouseLeave = Bind(this, &TDocsPanel::gr_docs_dataMouseLeave)});
  lb_docs_maincaption = Make<TLabel>(u"lb_docs_maincaption", right, {.TextRole = vcl::trByCode, .Visible = false});
  lb_docs_subcaption =
      Make<TLabel>(u"lb_docs_subcaption", letters,
                   {.Bounds = {600, 3, 400, 16}, .TextRole = vcl::trByCode, .Color = frame, .Font = {.Color = text}});
}

}  // namespace dovra
