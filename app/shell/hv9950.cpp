/*
 * Builds the help window, a page slider with a sheet of tiles and one topic page, and prepares it
 * on show and activation. The constructor makes every control once, mostly without texts. FormShow
 * then translates, copies captions and hints from the main window, decides whether printing is
 * offered and lays the pages out again from the window's real size. FormActivate follows and opens
 * the topic the main window asked for by acting as a click on its tile. Hidden buttons and labels
 * serve as stores for words that other steps read, so they must be filled before use.
 */
#include "app/shell/hv9950.h"

#include "app/shell/DialogWidths.h"
#include "app/shell/ReportHost.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// The tile tag of the help tiles, which no tile style lists: the form
// colours and lays out its tiles itself, and the restyle of a form that
// becomes active (which paints a tile of tag 0 in the frame's grey with its
// picture at the top) leaves them as they are.
constexpr int64_t kHelpTileTag = 9950;

const bool registered = vcl::RegisterForm({.Name = u"fm9950", .Make = vcl::MakeForm<Tfm9950>});

// The designed client size. FormShow works out the page bounds anew from the controls, so these
// numbers hold only until then.
constexpr int32_t kWidth = 988, kHeight = 556;
constexpr int32_t kContainerLeft = 21, kContainerTop = 80;
constexpr vcl::TColor kFrame = 0x727272;
constexpr vcl::TColor kWhite = vcl::clWhite;

// The tiles' pictures as designed.
constexpr std::u16string_view kTilePictures[kHelpTiles] = {
    u"im_metro_dovra_64",      u"im_book_empty_white_64", u"im_disc_empty_white_64",
    u"im_film_empty_white_64", u"im_plan_peop_64",        u"im_plan_docs_64",
    u"im_tile_pass",           u"im_plan_todo_64",        u"im_metro_bank_maint_banks_64",
    u"im_plan_plan_64",        u"im_imag_empty_white_64", u"im_tile_medc",
    u"im_comp_empty_white_64", u"im_wine_empty_white_64", u"im_post_empty_white_64",
    u"im_free_plus_48",        u"im_help_keys",           u"im_report_64",
    u"im_help_webs",           u"im_tile_exit_vide"};

}  // namespace

// Texts are left empty where FormShow supplies them. The slider comes before the two sheets it
// holds, and the tiles before the badges that sit on them.
Tfm9950::Tfm9950(platform::TComponent* owner) : TMetroForm(owner, u"fm9950") {
  using vcl::Make;
  Apply({.ClientWidth = kWidth,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& can) { AdvMetroFormCloseQuery(s, can); },
         .OnClose = [this](platform::TObject* s, vcl::TCloseAction& a) { AdvMetroFormClose(s, a); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnKeyPress = [this](platform::TObject* s, char16_t& key) { AdvMetroFormKeyPress(s, key); };
  const vcl::TFontProps white{.Name = u"Tahoma", .Size = 8, .Color = kWhite};

  // Begins below the caption strip that the metro form draws itself, and so loses that strip's
  // height.
  pn_metro_line =
      Make<vcl::TPanel>(u"pn_metro_line", this,
                        {.Bounds = {0, pack::kMetroCaptionHeight, kWidth, kHeight - pack::kMetroCaptionHeight},
                         .BevelOuter = vcl::bvNone,
                         .Caption = u"",
                         .TextRole = vcl::trFixed,
                         .Color = kFrame});
  const int32_t pageW = pn_metro_line->Width(), pageH = pn_metro_line->Height();
  // Stays hidden until FormShow has translated and placed its content, so the half-built sheet is
  // not seen.
  aps_help = Make<pack::TPageSlider>(
      u"aps_help", pn_metro_line,
      {.Bounds = {0, 0, pageW, pageH},
       .Fill = {.Color = kFrame, .BorderColor = kWhite, .BorderWidth = 0},
       .Visible = false,
       .OnPageChanging = [this](platform::TObject* s, int32_t f, int32_t t,
                                bool& a) { aps_helpPageChanging(s, f, t, a); },
       .OnPageChanged = [this](platform::TObject* s, int32_t p) { aps_helpPageChanged(s, p); }});

  // The tile page.
  const int32_t containerW = pageW - kContainerLeft - 35, containerH = pageH - kContainerTop - 119;
  lb_imt_help_main_title = Make<vcl::TLabel>(u"lb_imt_help_main_title", aps_help,
                                             {.Bounds = {kContainerLeft, 30, 600, 40},
                                              .Transparent = true,
                                              .Caption = u"",
                                              .TextRole = vcl::trByCode,
                                              .Font = {.Name = u"Segoe UI Light", .Size = 24, .Color = kWhite}});
  // The panel is 988 - 21 - 35 = 932 wide. FormShow repeats the same sum with the slider's real
  // width, so a changed margin has to be changed there too.
  pn_help_main_panel = Make<vcl::TPanel>(u"pn_help_main_panel", aps_help,
                                         {.Bounds = {kContainerLeft, 100, containerW, containerH},
                                          .BevelOuter = vcl::bvNone,
                                          .Caption = u"",
                                          .TextRole = vcl::trFixed,
                                          .Color = kFrame});
  im_names_02 = Make<pack::TPictureView>(u"im_names_02", aps_help,
                                         {.Bounds = {kContainerLeft + containerW - 36, 34, 48, 48},
                                          .Picture = u"im_whoami48",
                                          .Proportional = true,
                                          .Stretch = true});
  // Right-aligned against the picture with a gap of 10: the picture's left is 21 + 932 - 36 = 917,
  // so a label runs from 707 to 907.
  const auto nameLabel = [&](const char16_t* name, int32_t top, int32_t size) {
    return Make<vcl::TLabel>(name, aps_help,
                             {.Bounds = {im_names_02->Left() - 210, top, 200, 24},
                              .AutoSize = false,
                              .Transparent = true,
                              .Alignment = vcl::taRightJustify,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Font = {.Name = u"Tahoma", .Size = size, .Color = kWhite}});
  };
  lb_names_02_first = nameLabel(u"lb_names_02_first", 36, 14);
  lb_names_02_last = nameLabel(u"lb_names_02_last", 60, 10);
  // The index is also the value of THelpTile, so the enumeration, kTilePictures, Tiles and
  // TileLabels must keep one common order. A new tile needs an entry in each of them.
  for (int i = 0; i < kHelpTiles; ++i) {
    const auto which = static_cast<THelpTile>(i);
    // All tiles are made at 0,0 on top of each other; a layout step at show time has to spread
    // them. The tag keeps the restyle of the form off them.
    pack::TMetroTile* tile = Make<pack::TMetroTile>(std::u16string(HelpTileName(which)), pn_help_main_panel,
                                                    {.Bounds = {0, 0, 128, 128},
                                                     .Picture = std::u16string(kTilePictures[i]),
                                                     .PicturePosition = pack::ppTop,
                                                     .ShowFocus = false,
                                                     .Caption = u"",
                                                     .TextRole = vcl::trByCode,
                                                     .Cursor = vcl::crHandPoint,
                                                     .Tag = kHelpTileTag});
    Tiles[i] = tile;
    if (which == THelpTile::Webs)
      tile->OnClick = [this](platform::TObject* s) { tile_websClick(s); };
    else
      tile->OnClick = [this](platform::TObject* s) { tile_overClick(s); };
    // The label covers the lower strip of its tile and would swallow clicks there, so it passes
    // them on. It calls the handler directly, past the tile's own check, and therefore tests
    // Enabled itself. The tile goes along as sender, as in a real click.
    const auto forward = [tile](platform::TObject*) {
      if (tile->Enabled()) tile->OnClick(tile);
    };
    TileLabels[i] = Make<vcl::TLabel>(HelpTileLabel(which), tile,
                                      {.Bounds = {7, 110, 120, 16},
                                       .Transparent = true,
                                       .Caption = u"",
                                       .TextRole = vcl::trByCode,
                                       .Font = white,
                                       .Cursor = vcl::crHandPoint,
                                       .OnClick = forward});
  }
  // The exit tile's door opens under the pointer.
  pack::TMetroTile& exit = Tile(THelpTile::Exit);
  // The capture refers to the tile object and not to the local name, so it stays good after the
  // constructor returns, as long as the tile lives.
  exit.OnMouseEnter = [&exit](platform::TObject*) { pack::AssignStorePicture(exit.Picture(), u"im_tile_exit_show"); };
  // Has to name the same picture as the tile's entry in kTilePictures, or the tile would look
  // different after the first visit of the pointer.
  exit.OnMouseLeave = [&exit](platform::TObject*) { pack::AssignStorePicture(exit.Picture(), u"im_tile_exit_vide"); };
  // Makes a hidden mark in the upper right of a tile, from 63 to 127 of its 128. As a child of the
  // tile it moves along with it, and a click on it runs the tile's handler with the tile as
  // sender.
  const auto badge = [&](const char16_t* name, THelpTile on) {
    pack::TMetroTile& tile = Tile(on);
    return Make<pack::TPictureView>(name, &tile,
                                    {.Bounds = {63, 1, 64, 64},
                                     .Proportional = true,
                                     .Stretch = true,
                                     .Cursor = vcl::crHandPoint,
                                     .Visible = false,
                                     .OnClick = [&tile](platform::TObject*) { tile.OnClick(&tile); }});
  };
  im_over_new = badge(u"im_over_new", THelpTile::Over);
  im_medc_new = badge(u"im_medc_new", THelpTile::Medc);
  im_pass_new = badge(u"im_pass_new", THelpTile::Pass);
  im_wine_new = badge(u"im_wine_new", THelpTile::Wine);
  im_free_new = badge(u"im_free_new", THelpTile::Free);
  im_post_new = badge(u"im_post_new", THelpTile::Post);

  // The topic page.
  aps_help_01_page = Make<pack::TPageSliderPage>(u"aps_help_01_page", aps_help,
                                                 {.Fill = {.Color = kFrame, .BorderColor = kWhite, .BorderWidth = 0}});
  // Ends at 70, which leaves a gap of 10 above the topic's content at kContainerTop.
  aps_help_01_page_top = Make<vcl::TPanel>(u"aps_help_01_page_top", aps_help_01_page,
                                           {.Bounds = {0, 0, pageW, 70},
                                            .BevelOuter = vcl::bvNone,
                                            .Caption = u"",
                                            .TextRole = vcl::trFixed,
                                            .Color = kFrame});
  imt_help_page_back =
      Make<pack::TMetroTile>(u"imt_help_page_back", aps_help_01_page_top,
                             {.Bounds = {kContainerLeft, 14, 40, 40},
                              .Picture = u"im_apps_page_back",
                              .ShowFocus = false,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Cursor = vcl::crHandPoint,
                              .OnClick = [this](platform::TObject* s) { imt_help_page_back2Click(s); }});
  lb_imt_help_page_title = Make<vcl::TLabel>(u"lb_imt_help_page_title", aps_help_01_page_top,
                                             {.Bounds = {kContainerLeft + 56, 16, 700, 40},
                                              .Transparent = true,
                                              .Caption = u"",
                                              .TextRole = vcl::trByCode,
                                              .Font = {.Name = u"Segoe UI Light", .Size = 20, .Color = kWhite}});
  // Flush with the right edge of the content below: 21 + 932 - 48 = 905, and 48 more is 953, where
  // the container ends.
  im_tile_showtile_help = Make<pack::TPictureView>(
      u"im_tile_showtile_help", aps_help_01_page_top,
      {.Bounds = {kContainerLeft + containerW - 48, 16, 48, 48}, .Proportional = true, .Stretch = true});
  imt_help_page_show = Make<pack::TPictureView>(u"imt_help_page_show", aps_help_01_page_top,
                                                {.Bounds = {0, 0, 16, 16}, .Visible = false});
  aps_memo_container = Make<vcl::TPanel>(u"aps_memo_container", aps_help_01_page,
                                         {.Bounds = {kContainerLeft, kContainerTop, containerW, containerH + 20},
                                          .BevelOuter = vcl::bvNone,
                                          .Caption = u"",
                                          .TextRole = vcl::trFixed,
                                          .Color = kFrame});
  // Holds two panels that both fill it: aps_panel_data with the text of a topic and pn_func with
  // the grid of keys. The second starts hidden, so the text is what shows first.
  pn_help_views = Make<vcl::TPanel>(u"pn_help_views", aps_memo_container,
                                    {.Bounds = {0, 0, containerW, containerH + 20},
                                     .BevelOuter = vcl::bvNone,
                                     .Caption = u"",
                                     .TextRole = vcl::trFixed,
                                     .Color = kFrame});
  aps_panel_data = Make<vcl::TPanel>(
      u"aps_panel_data", pn_help_views,
      {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Caption = u"", .TextRole = vcl::trFixed, .Color = kFrame});
  // Read-only, but still a memo, so that long texts scroll and can be selected and copied.
  aps_memo_data_memoformat = Make<vcl::TMemo>(u"aps_memo_data_memoformat", aps_panel_data,
                                              {.Align = vcl::alClient,
                                               .ReadOnly = true,
                                               .ScrollBars = vcl::ssVertical,
                                               .TextRole = vcl::trFixed,
                                               .Color = kFrame,
                                               .Font = {.Name = u"Tahoma", .Size = 10, .Color = kWhite}});
  pn_func = Make<vcl::TPanel>(u"pn_func", pn_help_views,
                              {.Align = vcl::alClient,
                               .BevelOuter = vcl::bvNone,
                               .Caption = u"",
                               .TextRole = vcl::trFixed,
                               .Color = kFrame,
                               .Visible = false});
  // Both sources are given the form as owner, which frees them with itself; deleting them by hand
  // as well is not needed.
  ds_help = new platform::TDataSource(this);
  ds_help->SetName(u"ds_help");
  ds_over_key = new platform::TDataSource(this);
  ds_over_key->SetName(u"ds_over_key");
  const vcl::TFontProps bold{.Name = u"Tahoma", .Size = 9, .Color = kWhite, .Style = vcl::fsBold};
  // DefaultDrawing is off, so a cell shows what dg_over_keyDrawColumnCell paints. The invisible
  // columns keep the ids and the language of a row at hand without taking space; the visible ones
  // add up to 90 + 100 + 100 + 300 = 590.
  dg_over_key = Make<vcl::TDBGrid>(
      u"dg_over_key", pn_func,
      {.Align = vcl::alClient,
       .DataSource = ds_over_key,
       .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect,
       .ReadOnly = true,
       .DefaultDrawing = false,
       .DefaultRowHeight = 24,
       .TitleRowHeight = 20,
       .BorderStyle = vcl::bsNone,
       // The list is longer than the window is high: the keys at its end
       // (F10 among them) are reached by scrolling.
       .ScrollBars = vcl::ssVertical,
       .FixedColor = kFrame,
       .TitleFont = {.Color = kWhite},
       .Columns =
           {{.FieldName = u"hv_syst_key_action_function_key", .Width = 90, .Font = bold, .Title = {.Caption = u""}},
            {.FieldName = u"hv_syst_key_action_enter_key", .Width = 100, .Font = bold, .Title = {.Caption = u""}},
            {.FieldName = u"hv_syst_key_action_control_key", .Width = 100, .Font = bold, .Title = {.Caption = u""}},
            {.FieldName = u"hv_syst_key_id", .Visible = false},
            {.FieldName = u"hv_syst_key_action_id", .Visible = false},
            {.FieldName = u"hv_syst_key_action_description", .Width = 300, .Title = {.Caption = u""}},
            {.FieldName = u"hv_syst_key_action_language", .Visible = false}},
       .TextRole = vcl::trFixed,
       .Color = kFrame,
       .Font = {.Name = u"Tahoma", .Size = 9, .Color = kWhite},
       .OnDrawColumnCell = [this](platform::TObject* s, const platform::TRect& r, int32_t c, vcl::TColumn* col,
                                  vcl::TGridDrawState st) { dg_over_keyDrawColumnCell(s, r, c, col, st); }});

  // Hidden carriers.
  const auto hidden = [&](const char16_t* name, vcl::TTextRole role = vcl::trByCode) {
    return Make<vcl::TButton>(name, this,
                              {.Bounds = {0, 0, 200, 24}, .Caption = u"", .TextRole = role, .Visible = false});
  };
  // The ten buttons from here to bts_help get their captions in FormShow, from the main window's
  // view labels. Until then they are empty.
  bts_over = hidden(u"bts_over");
  bts_book = hidden(u"bts_book");
  bts_disc = hidden(u"bts_disc");
  bts_film = hidden(u"bts_film");
  bts_peop = hidden(u"bts_peop");
  bts_docs = hidden(u"bts_docs");
  bts_todo = hidden(u"bts_todo");
  bts_bank = hidden(u"bts_bank");
  bts_plan = hidden(u"bts_plan");
  bts_help = hidden(u"bts_help");
  // From here on the carriers bring an English text of their own, which stands when no translation
  // replaces it.
  bts_comp = hidden(u"bts_comp", vcl::trTranslated);
  bts_comp->SetCaption(u"Equipment");
  bts_wine = hidden(u"bts_wine", vcl::trTranslated);
  bts_wine->SetCaption(u"Wine");
  bts_post = hidden(u"bts_post", vcl::trTranslated);
  bts_post->SetCaption(u"Stamps");
  bts_webhelp = hidden(u"bts_webhelp", vcl::trTranslated);
  // The part before the bar is the short hint, the part after it the long one. FormShow hands the
  // whole string to the web tile.
  bts_webhelp->SetHint(u"Web help|Open the help pages on the web site");
  bts_webhelp->OnClick = [this](platform::TObject* s) { bts_webhelpClick(s); };
  // Its hint, in the same two-part form, becomes the hint of the keys tile in FormShow, after the
  // translation has run.
  lb_func = Make<vcl::TLabel>(
      u"lb_func", this,
      {.Caption = u"Keyboard shortcuts", .Hint = u"Keyboard shortcuts|The keys of every command", .Visible = false});
  const auto title = [&](const char16_t* name, const char16_t* caption) {
    return Make<vcl::TLabel>(name, this, {.Caption = caption, .Visible = false});
  };
  lb_key_function = title(u"lb_key_function", u"Function key");
  lb_key_other = title(u"lb_key_other", u"Other key");
  lb_key_control = title(u"lb_key_control", u"Ctrl key");
  lb_key_action = title(u"lb_key_action", u"What it does");
  imt_show_help_128 = Make<pack::TPictureView>(
      u"imt_show_help_128", this, {.Bounds = {0, 0, 128, 128}, .Picture = u"im_help_128", .Visible = false});
}

// Finds a caption or hint of the main window by name, in three steps: the control itself, then the
// loaded texts, then the tool bar button paired with a view label. Gives an empty string when all
// three fail or no services exist.
std::u16string Tfm9950::MainText(std::u16string_view name, bool hint) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return {};
  if (platform::TComponent* c = w->FindComponent(name)) {
    // The "&" that marks an access key in menus is taken out, since tiles and titles would show
    // it.
    const std::u16string shown = platform::ReplaceAll(hint ? ops::Hint(c) : ops::Caption(c), u"&", u"");
    // A control that exists but has no text does not end the search; the loaded texts get their
    // turn.
    if (!shown.empty()) return shown;
  }
  // The last argument chooses the kind of text: 1 for the hint, 0 for the caption. The lookup is
  // tried only once texts are loaded.
  if (const std::u16string* text = w->vgb_texts_active ? w->Texts().FindExact(name, 1000, hint ? 1 : 0) : nullptr)
    return *text;
  // The classic layer's view labels, not made: the tool bar's buttons
  // beside them.
  static constexpr std::pair<std::u16string_view, std::u16string_view> kMenus[] = {
      {u"lb_view_over", u"tb_view_over"}, {u"lb_view_book", u"tb_view_book"}, {u"lb_view_disc", u"tb_view_disc"},
      {u"lb_view_film", u"tb_view_film"}, {u"lb_view_peop", u"tb_view_peop"}, {u"lb_view_docs", u"tb_view_docs"},
      {u"lb_view_todo", u"tb_view_todo"}, {u"lb_view_bank", u"tb_view_bank"}, {u"lb_view_plan", u"tb_view_plan"},
      {u"lb_view_help", u"tb_help"}};
  // The call to itself goes one level deep at most, because no name on the right also stands on
  // the left: lb_view_book leads to tb_view_book, which matches no entry and ends with an empty
  // string.
  for (const auto& [label, menu] : kMenus)
    if (label == name) return MainText(menu, hint);
  return {};
}

// Sets the normal, hover and down looks together, so that no state keeps an old colour. Hover and
// down share one border, while the text colour stays the same in all three.
void Tfm9950::PaintTile(pack::TMetroTile& tile, vcl::TColor colour, vcl::TColor border, vcl::TColor hover,
                        vcl::TColor down, vcl::TColor activeBorder) {
  // Read before the looks are written, as it comes from the normal look that is about to be
  // replaced.
  const vcl::TColor text = tile.Look(pack::tsNormal).TextColor;
  tile.SetColor(colour);
  tile.SetLook(pack::tsNormal, {colour, border, text});
  tile.SetLook(pack::tsHover, {hover, activeBorder, text});
  tile.SetLook(pack::tsDown, {down, activeBorder, text});
}

// Empty until FormShow has filled bts_help, so callers must come after that step.
std::u16string Tfm9950::HelpWord() {
  return ops::Caption(bts_help);
}

// Runs at each show and redoes all that depends on language, colours and size. The numbered steps
// build on each other: texts before the captions copied from them, colours and bounds before the
// slider is made visible.
void Tfm9950::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // The services may be something other than Tfm1000, which leaves main null while w is set. That
  // is why the two are tested separately.
  auto* main = dynamic_cast<Tfm1000*>(w);
  // Open while the pages are being set up, and closed again on both ways out, in the early return
  // and at the end.
  vgb_help_slide_allowed = true;
  if (main) main->vgs_tile_keyrow = u"0";
  if (!w) {
    // Without the program around it (formview): the tiles as designed.
    Allowreport(false);
    LayTiles(true);
    for (int i = 0; i < kHelpTiles; ++i) TileTexts(*Tiles[i], *TileLabels[i]);
    ColorMenuTiles(this);
    aps_help->SetVisible(true);
    vgb_help_slide_allowed = false;
    return;
  }
  // 2. Texts, the overlay and the style.
  w->proc_search_all_multi_text(9950, 0, this);
  w->proc_search_all_multi_text(9950, 1, this);
  if (vcl::TForm* settings = w->FindForm(u"fm1090")) w->proc_search_all_multi_text(1090, 0, settings);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  aps_help->Fill().SetColor(w->vgc_frame);
  aps_help_01_page_top->SetColor(w->vgc_frame);
  imt_help_page_back->SetHint(MainText(u"lb_backbutton"));
  // 3. The view captions and the tiles' hints.
  const std::pair<vcl::TButton*, std::u16string_view> views[] = {
      {bts_over, u"lb_view_over"}, {bts_book, u"lb_view_book"}, {bts_disc, u"lb_view_disc"},
      {bts_film, u"lb_view_film"}, {bts_peop, u"lb_view_peop"}, {bts_docs, u"lb_view_docs"},
      {bts_todo, u"lb_view_todo"}, {bts_bank, u"lb_view_bank"}, {bts_plan, u"lb_view_plan"},
      {bts_help, u"lb_view_help"}};
  // Also fills bts_help, which HelpWord reads for the title in step 6.
  for (const auto& [button, label] : views) button->SetCaption(MainText(label));
  const std::pair<THelpTile, std::u16string_view> viewHints[] = {
      {THelpTile::Over, u"lb_view_over"},         {THelpTile::Book, u"lb_view_book"},
      {THelpTile::Disc, u"lb_view_disc"},         {THelpTile::Film, u"lb_view_film"},
      {THelpTile::Peop, u"lb_view_peop"},         {THelpTile::Docs, u"lb_view_docs"},
      {THelpTile::Todo, u"lb_view_todo"},         {THelpTile::Bank, u"lb_view_bank"},
      {THelpTile::Plan, u"lb_view_plan"},         {THelpTile::Comp, u"mm_view_comp"},
      {THelpTile::Wine, u"mm_view_wine"},         {THelpTile::Post, u"mm_view_post"},
      {THelpTile::Reps, u"mm_bank_maint_report"}, {THelpTile::Medc, u"tile_medc"}};
  // These are the hints, not the captions: the second argument makes MainText read the hint of the
  // same control.
  for (const auto& [tile, name] : viewHints) Tile(tile).SetHint(MainText(name, true));
  Tile(THelpTile::Keys).SetHint(lb_func->Hint());
  Tile(THelpTile::Webs).SetHint(bts_webhelp->Hint());
  Tile(THelpTile::Exit).SetHint(MainText(u"lb_dovra_close_hint"));
  // The hint lives on another form, which is asked for its label only if it exists.
  Tile(THelpTile::Imag).SetHint(ops::Hint(w->FindForm(u"fm1960") ? w->NamedOn(u"fm1960", u"lb_imag") : nullptr));
  Tile(THelpTile::Pass).SetHint(MainText(u"lb_tile_pass_hint"));
  // 4. Printing only with both templates, and not while a preview shows.
  const IReportHost* host = ReportHost();
  // All three conditions must hold: both template files pass the check and no visible report form
  // is there. A missing host counts as no preview.
  Allowreport(CheckReportFile(ReportTemplateFile(*w, u"9950")) && CheckReportFile(ReportTemplateFile(*w, u"9951")) &&
              !(host && const_cast<IReportHost*>(host)->Form().Visible()));
  // 5. The shortcuts of the language.
  ShortcutFilter();
  // 6. Colours and fonts.
  pn_help_main_panel->SetColor(w->vgc_frame);
  pn_func->SetColor(w->vgc_frame);
  dg_over_key->SetColor(w->vgc_frame);
  aps_memo_data_memoformat->Font().SetName(w->vgs_fontname);
  aps_memo_data_memoformat->Font().SetColor(kWhite);
  for (vcl::TLabel* l : {lb_imt_help_main_title, lb_imt_help_page_title, lb_names_02_first, lb_names_02_last})
    l->Font().SetColor(kWhite);
  // The word is the translated caption of the help view, so the title follows the language.
  lb_imt_help_main_title->SetCaption(HelpWord() + u" - Dovra");
  // 7. Layout. Back to the tiles only when away: a request for the page
  // shown would still arrive later and close the gate of the topic's own.
  if (aps_help->PageIndex() != -1) aps_help->SetPageIndex(-1);
  // Hidden while the bounds change, and shown again when the tiles are in place, so the moves are
  // not seen.
  aps_help->SetVisible(false);
  // The order counts: the slider takes the panel's size first, the container is worked out from
  // the slider, and the tile panel from the container.
  aps_help->SetBounds(0, 0, pn_metro_line->Width(), pn_metro_line->Height());
  aps_memo_container->SetBounds(kContainerLeft, kContainerTop, aps_help->Width() - kContainerLeft - 35,
                                aps_help->Height() - kContainerTop - 119);
  // Same left and size as the topic's container but a top of 100 instead of 80, which makes room
  // for the large title.
  pn_help_main_panel->SetBounds(aps_memo_container->Left(), 100, aps_memo_container->Width(),
                                aps_memo_container->Height());
  // 8. The status line.
  ClearStatus();
  // 9.
  CalcMetroHelpMenu(this);
  vgb_help_slide_allowed = false;
  aps_help->SetVisible(true);
  // The form can be shown again after a close, so the mark of an earlier closing is taken back.
  vgb_help_closing = false;
}

// Follows FormShow and also runs whenever the window becomes active again, so the topic stored in
// the main window is looked at each time.
void Tfm9950::FormActivate(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  auto* main = dynamic_cast<Tfm1000*>(w);
  if (!w) return;
  if (main) main->vgs_tile_keyrow = u"0";
  if (auto* help = w->NamedAs<pack::TMetroTile>(u"tile_help")) {
    const vcl::TColor tile1 = kTheme.vgc_tile[0];
    // The down colour and the active border are read from the tile's present looks and handed
    // back, so they stay as they are; the normal colours and the hover colour are what changes.
    PaintTile(*help, tile1, tile1, w->vgc_hover, help->Look(pack::tsDown).Color, help->Look(pack::tsHover).BorderColor);
  }
  if (!main) return;
  // The number asked for is resolved together with the current book and document modes, then
  // written back, so that the main window holds the topic really meant.
  const std::u16string topic = HelpTopicNumber(main->vgs_help_numb, w->vgs_bookmode, w->vgs_docsmode);
  main->vgs_help_numb = topic;
  int32_t n = 0;
  // Text that is not a number counts as 0, which stands for no topic: the tiles stay and the
  // status line is cleared.
  if (!platform::TryStrToInt(topic, n)) n = 0;
  if (n != 0) BusyHint();
  // Opens the topic the way a click would, with the tile as sender. A number that belongs to no
  // tile gives an empty optional, and nothing is opened.
  if (std::optional<THelpTile> tile = HelpTileOfTopic(n)) tile_overClick(&Tile(*tile));
  if (n == 0) ClearStatus();
}

}  // namespace dovra
