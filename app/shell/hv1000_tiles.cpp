// The start screen as designed: the 22 tiles with their caption labels and
// "new" badges, the hidden tiles and markers, the titles, the owner area and
// the apps page's header; and their layout for the panel's size.
#include <algorithm>

#include "app/shell/StartScreen.h"
#include "app/shell/ThemeRoutines.h"
#include "app/shell/hv0901.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/shell/hv1092.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/pack/AdvancedGrid.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// In both colours the red, green and blue bytes are equal, so the byte order of a TColor does not
// matter here. A colour with unequal bytes would need that order checked first.
constexpr vcl::TColor kFrame = 0x727272;
constexpr vcl::TColor kWhite = 0xFFFFFF;

// The tile pictures of the design.
std::u16string_view DesignPicture(std::u16string_view tile) {
  // Holds views, not copies, so the texts must outlive the table; string literals do.
  struct Row {
    std::u16string_view tile, picture;
  };
  // These are the pictures the tiles start with. CalcMetroGlobalMenu later sets those of
  // tile_info, tile_mess and tile_free again, and Prepare_APS_Global those of tile_lock and
  // tile_exit, so a change for one of these five has to be made there too.
  static constexpr Row kRows[] = {
      {u"tile_info", u"im_metro_dovra_64"},      {u"tile_mess", u"im_dovra_mess_no"},
      {u"tile_search", u"im_metro_find"},        {u"tile_book", u"im_book_empty_white_64"},
      {u"tile_disc", u"im_disc_empty_white_64"}, {u"tile_film", u"im_film_empty_white_64"},
      {u"tile_peop", u"im_plan_peop_64"},        {u"tile_pass", u"im_tile_pass"},
      {u"tile_docs", u"im_plan_docs_64"},        {u"tile_todo", u"im_plan_todo_64"},
      {u"tile_plan", u"im_plan_plan_64"},        {u"tile_medc", u"im_tile_medc"},
      {u"tile_comp", u"im_comp_empty_white_64"}, {u"tile_wine", u"im_wine_empty_white_64"},
      {u"tile_post", u"im_post_empty_white_64"}, {u"tile_free", u"im_free_empty_color_64"},
      {u"tile_imag", u"im_imag_empty_white_64"}, {u"tile_bank", u"im_metro_bank_maint_banks_64"},
      {u"tile_exit", u"im_tile_exit_vide"},      {u"tile_lock", u"im_tile_lock_open"},
      {u"tile_meto", u"im_meteo_sun_metro"},     {u"tile_help", u"im_report_64"},
  };
  // The names are compared exactly, case included. A plain scan is enough for 22 rows read while
  // the screen is built.
  for (const Row& r : kRows)
    if (r.tile == tile) return r.picture;
  // A tile without a row gets an empty picture name, not an error, so a misspelt tile name shows
  // up only on the screen.
  return {};
}

// The captions the tiles' labels copy, as the design gives them; the
// language switch translates them like every caption.
struct TCaptionSource {
  // The name is a lookup key: later code finds the control by this text and copies its caption.
  // Renaming an entry means changing the places that ask for it as well.
  std::u16string_view Name, Caption;
};
// CalcMetroGlobalMenu copies eleven of these to the tile labels through its fromMenu table, and
// the search caption separately because it adds the key name to it.
constexpr TCaptionSource kMenuItems[] = {
    {u"mm_book", u"Books"},  {u"mm_disc", u"Music"},
    {u"mm_film", u"Films"},  {u"mm_comp", u"Equipment"},
    {u"mm_wine", u"Wine"},   {u"mm_post", u"Stamps"},
    {u"mm_peop", u"People"}, {u"mm_docs", u"Documents"},
    {u"mm_todo", u"To-do"},  {u"mm_plan", u"Calendar"},
    {u"mm_bank", u"Bank"},   {u"mm_search", u"Search"},
    {u"mm_view", u"View"},   {u"mm_peop_anni", u"Anniversaries"},
};
// Prepare_APS_Global cuts the last four characters off the pn_over_head text before using it as
// the title, so that text, translated or not, has to end in a four-digit year. Despite its prefix,
// pn_over_head is made as a label like the others.
constexpr TCaptionSource kCarriers[] = {
    {u"lb_medc_main_desc", u"Medication"},
    {u"lb_view_pass_HM", u"Passwords"},
    {u"lb_newmess2", u"Messages"},
    {u"lb_showmess", u"Alerts, today's dates and news of Dovra"},
    {u"lb_over_search", u"Search every module at once"},
    {u"lb_tile_pass_hint", u"Your user names and passwords, kept encrypted"},
    {u"lb_startdovra", u"Starting Dovra"},
    {u"lb_backbutton", u"Back"},
    {u"lb_alphabet", u"Show the records that begin with this letter"},
    {u"lb_plan_entry_null", u"There are no entries for today."},
    {u"lb_plan_entry_one", u"There is one entry for today."},
    {u"lb_plan_entry_more", u"entries for today."},
    {u"lb_plan_today", u"Today"},
    {u"lb_over_namelength", u"Open"},
    {u"pn_over_head", u"Dovra, your household organiser 2016"},
};
// The classic big buttons whose captions and hints the tiles take.
struct TBigButton {
  // Caption and hint go different ways: CalcMetroGlobalMenu puts captions on tile labels, while
  // Prepare_APS_Global copies the hints to the tiles.
  std::u16string_view Name, Caption, Hint;
};
// The word Dovra in the hint of asp_10001b is a placeholder as well as text: Prepare_APS_Global
// replaces it with the name, release and build. The help button asp_10015b is not in the table,
// because DesignStartScreen sets it through its own member.
constexpr TBigButton kBigButtons[] = {
    {u"asp_10001b", u"Dovra", u"About Dovra"},
    {u"asp_10002b", u"Close", u"Close Dovra"},
    {u"asp_10003b", u"Books", u"Your books"},
    {u"asp_10004b", u"Music", u"Your music"},
    {u"asp_10005b", u"Films", u"Your films"},
    {u"asp_10006b", u"Equipment", u"Your computers and equipment"},
    {u"asp_10007b", u"Wine", u"Your wine cellar"},
    {u"asp_10008b", u"Stamps", u"Your stamps"},
    {u"asp_10009b", u"People", u"Your family, friends and contacts"},
    {u"asp_10010b", u"Documents", u"Your documents"},
    {u"asp_10011b", u"To-do", u"What is still to do"},
    {u"asp_10012b", u"Calendar", u"Your appointments and dates"},
    {u"asp_10013b", u"Bank", u"Your bank accounts"},
    {u"asp_10016b", u"Lock", u"Lock Dovra with your start password"},
    {u"asp_10018b", u"Pictures", u"Your pictures and albums"},
};

}  // namespace

// Asking for an unknown handler adds an empty entry and returns a reference to it, so a caller can
// assign the command directly. Such an empty entry still counts as not set in HasSlot and RunSlot.
TMainWindowServices::TNotifySlot& Tfm1000::Slot(std::u16string_view handler) {
  auto it = FSlots.find(handler);
  if (it == FSlots.end()) it = FSlots.emplace(std::u16string(handler), TNotifySlot()).first;
  return it->second;
}

// Tests the command as well as the entry, since Slot can leave an entry without a command.
// CalcMetroGlobalMenu uses the answer to enable or disable tiles.
bool Tfm1000::HasSlot(std::u16string_view handler) const {
  const auto it = FSlots.find(handler);
  return it != FSlots.end() && static_cast<bool>(it->second);
}

// Returns false when there was no command to run and true once it has run. The result says nothing
// about whether the command itself succeeded.
bool Tfm1000::RunSlot(std::u16string_view handler) {
  auto it = FSlots.find(handler);
  if (it == FSlots.end() || !it->second) return false;
  const TNotifySlot slot = it->second;  // a command may set its slot again
  // The command gets the form as its sender, not the control that was clicked, so it must not cast
  // the sender to a tile or button.
  slot(this);
  return true;
}

// Builds the controls once, in an order that matters: the carrier panel comes before the controls
// placed on it, and the tiles before the value labels that lie on them. It relies on pn_dovra,
// pn_global_main_panel, aps_global, asp_apps_global_client, imt_apps_page_back and asp_10015b
// being there already. Most positions given here are provisional; CalcMetroGlobalMenu and
// Prepare_APS_Global set the real ones.
void Tfm1000::DesignStartScreen() {
  using vcl::Bind;
  using vcl::Make;
  // Carriers of texts and markers, never shown.
  pn_start_tiles_carriers = Make<TPanel>(u"pn_start_tiles_carriers", pn_dovra, {.Bounds = {0, 0, 10, 10}});
  // The menu items are made on the form itself and not on the carrier panel, but are found by name
  // in the same way as the carriers.
  for (const TCaptionSource& item : kMenuItems)
    Make<TMenuItem>(std::u16string(item.Name), this,
                    {.Caption = std::u16string(item.Caption), .TextRole = vcl::trByCode});
  // Its Enabled state has a second use: CalcMetroGlobalMenu shows the lock tile only while this
  // item is enabled.
  Make<TMenuItem>(u"mm_file_password", this, {.Caption = u"Lock", .TextRole = vcl::trByCode});
  // The exit command's caption and hint, which the side menu, the exit tile,
  // the lock screen and the language chooser take.
  Make<TMenuItem>(u"mm_file_exit", this, {.Caption = u"Exit", .Hint = u"Close the program", .TextRole = vcl::trByCode});
  for (const TCaptionSource& c : kCarriers)
    Make<vcl::TLabel>(std::u16string(c.Name), pn_start_tiles_carriers,
                      {.Caption = std::u16string(c.Caption), .TextRole = vcl::trByCode, .Visible = false});
  for (const TBigButton& b : kBigButtons)
    Make<TSmoothPanel>(std::u16string(b.Name), pn_start_tiles_carriers,
                       {.Caption = std::u16string(b.Caption),
                        .Hint = std::u16string(b.Hint),
                        .TextRole = vcl::trByCode,
                        .Visible = false});
  // This button exists already, so it is changed and not made. Its hint follows the VCL form of a
  // short and a long text divided by a bar, and Prepare_APS_Global passes it on to tile_help and
  // then to bt1000_help.
  asp_10015b->SetCaption(u"Help");
  asp_10015b->SetHint(u"Help|Opens the help centre");
  // The pointer may be dropped, as several calls below do, because the label stays reachable by
  // its name.
  auto hidden = [&](const char16_t* name) {
    return Make<vcl::TLabel>(name, pn_start_tiles_carriers, {.TextRole = vcl::trByCode, .Visible = false});
  };
  lb_tile_mess_special = hidden(u"lb_tile_mess_special");
  lb_alerts_update_status = hidden(u"lb_alerts_update_status");
  lb_tempmeteo = hidden(u"lb_tempmeteo");
  // Must start at "0" and not at "...": CalcMetroGlobalMenu takes any text here other than an
  // empty one or "0" as something to report, so dots would count as news before anything was
  // counted.
  hidden(u"lb_stat_total_today")->SetCaption(u"0");
  // The modules' count labels: "..." until counted.
  for (const char16_t* name :
       {u"lb_total_book", u"lb_total_book2", u"lb_total_disc", u"lb_total_film", u"lb_total_peop", u"lb_total_docs",
        u"lb_total_pass", u"lb_total_todo", u"lb_total_comp", u"lb_total_wine", u"lb_total_post", u"lb_total_comp2",
        u"lb_total_wine2", u"lb_total_post2", u"lb_total_plan", u"lb_total_bank_bank", u"lb_total_imag"})
    hidden(name)->SetCaption(u"...");
  hidden(u"lb_total_bank_acts")->SetCaption(u"0");
  // Tag 0 sets these apart from the visible tiles, which get 1000. The click handler is bound for
  // all of them and then taken off again where a tile must not react.
  auto hiddenTile = [&](const char16_t* name) {
    return Make<TMetroTile>(
        name, pn_start_tiles_carriers,
        {.TextRole = vcl::trByCode, .Visible = false, .Tag = 0, .OnClick = Bind(this, &Tfm1000::tile_infoClick)});
  };
  tile_over_tag = hiddenTile(u"tile_over_tag");
  tile_over_tag->OnClick = nullptr;
  tile_keyboard_az = hiddenTile(u"tile_keyboard_az");
  tile_keyboard_az->OnClick = nullptr;
  // Serves as the sender for the owner area: the frame and the picture there call tile_infoClick
  // with this tile, so that the click goes through the same method as the clicks on visible tiles.
  tile_9945 = hiddenTile(u"tile_9945");
  tile_9945->OnClick = nullptr;  // clicked by code only
  tile_syst_medc = hiddenTile(u"tile_syst_medc");
  tile_syst_medc->OnClick = nullptr;
  // The one hidden tile that keeps the tile_infoClick handler; the four above have theirs removed.
  tile_search_back = hiddenTile(u"tile_search_back");

  // The tiles, each with its caption label and badge.
  for (const TStartTile& t : kStartTileList) {
    // All tiles start at the same place and size, one on top of the other. They spread out when
    // CalcMetroGlobalMenu runs with "all" and gives them the cells of the grid.
    auto* tile = Make<TMetroTile>(std::u16string(t.Tile), pn_global_main_panel,
                                  {.Bounds = {157, 306, 133, 82},
                                   .Picture = std::u16string(DesignPicture(t.Tile)),
                                   .PicturePosition = pack::ppTop,
                                   .TextMarginH = 5,
                                   .TextMarginV = 5,
                                   .ShowFocus = false,
                                   .TextRole = vcl::trByCode,
                                   .Cursor = vcl::crHandPoint,
                                   .Tag = 1000,
                                   .OnClick = Bind(this, &Tfm1000::tile_infoClick)});
    // The label and the badge lie on the tile and receive the clicks made on them. They pass the
    // tile on as the sender, so a click counts for the tile wherever it lands.
    auto forward = [this, tile](TObject*) { tile_infoClick(tile); };
    Make<vcl::TLabel>(std::u16string(t.Label), tile,
                      {.Bounds = {7, 62, 120, 16},
                       .Transparent = true,
                       .TextRole = vcl::trByCode,
                       .Font = {.Name = u"Tahoma", .Size = 9, .Color = kWhite},
                       .Cursor = vcl::crHandPoint,
                       .OnClick = forward});
    // Not every tile has a badge. One that is made stays hidden until CalcMetroGlobalMenu finds
    // that its module was never opened, and it must be a child of the tile, because its size is
    // taken from its parent.
    if (!t.Badge.empty())
      Make<pack::TPictureView>(std::u16string(t.Badge), tile,
                               {.Bounds = {66, 1, 66, 41},
                                .Proportional = true,
                                .Stretch = true,
                                .Cursor = vcl::crHandPoint,
                                .Visible = false,
                                .OnClick = forward});
  }
  // These lookups work only after the loop above, which makes the two tiles.
  auto* meto = NamedAs<TMetroTile>(u"tile_meto");
  auto* mess = NamedAs<TMetroTile>(u"tile_mess");
  const vcl::TFontProps valueFont{.Name = u"Tahoma", .Size = 14, .Color = kWhite, .Style = vcl::fsBold};
  // The caption "0" is also the remembered state: CalcMetroGlobalMenu compares the new count with
  // it. It matches the picture im_dovra_mess_no that the tile starts with, so nothing is redrawn
  // while there are no messages.
  lb_tile_mess_value = Make<vcl::TLabel>(u"lb_tile_mess_value", mess,
                                         {.Bounds = {100, 50, 30, 24},
                                          .Transparent = true,
                                          .Alignment = vcl::taRightJustify,
                                          .Caption = u"0",
                                          .TextRole = vcl::trByCode,
                                          .Font = valueFont,
                                          .OnClick = [this, mess](TObject*) { tile_infoClick(mess); }});
  lb_tile_meto_value = Make<vcl::TLabel>(u"lb_tile_meto_value", meto,
                                         {.Bounds = {100, 50, 30, 24},
                                          .Transparent = true,
                                          .Alignment = vcl::taRightJustify,
                                          .TextRole = vcl::trByCode,
                                          .Font = valueFont,
                                          .OnClick = [this, meto](TObject*) { tile_infoClick(meto); }});
  NamedAs<vcl::TLabel>(u"lb_tile_info")->SetCaption(u"Information");
  // Left empty on purpose, because CalcMetroGlobalMenu reads an empty caption as no weather yet
  // and then does not show the tile on the strength of the timer.
  NamedAs<vcl::TLabel>(u"lb_tile_meto")->SetCaption(u"");
  NamedAs<vcl::TLabel>(u"lb_tile_mess")->SetCaption(u"Messages");
  // Not placed in the grid: the start page's help is bt1000_help.
  NamedAs<TMetroTile>(u"tile_help")->SetVisible(false);

  // The start page's title and owner area.
  lb_imt_global_main_title = Make<vcl::TLabel>(u"lb_imt_global_main_title", aps_global,
                                               {.Bounds = {100, 40, 600, 40},
                                                .Transparent = true,
                                                .TextRole = vcl::trByCode,
                                                .Font = {.Name = u"Segoe UI Light", .Size = 24, .Color = kWhite}});
  // Only the top and the size last; CalcMetroGlobalMenu moves the frame sideways to follow the
  // grid's right edge.
  asp_im_names_01 = Make<TSmoothPanel>(u"asp_im_names_01", aps_global,
                                       {.Bounds = {1055, 40, 48, 48},
                                        .Fill = {.Color = kFrame, .BorderColor = kFrame, .BorderWidth = 1},
                                        .Cursor = vcl::crHandPoint,
                                        .OnClick = [this](TObject*) { tile_infoClick(tile_9945); }});
  // The picture leaves a rim of 2 pixels in the 48-pixel frame (2 + 44 + 2). It covers nearly all
  // of it, so it needs the click handler as well as the frame.
  im_names_01 = Make<pack::TPictureView>(u"im_names_01", asp_im_names_01,
                                         {.Bounds = {2, 2, 44, 44},
                                          .Picture = u"im_whoami48",
                                          .Proportional = true,
                                          .Stretch = true,
                                          .Cursor = vcl::crHandPoint,
                                          .OnClick = [this](TObject*) { tile_infoClick(tile_9945); }});
  // Starts 52 pixels right of the owner's frame (1055 + 52 = 1107), which is the frame's 48 pixels
  // and a gap of 4. CalcMetroGlobalMenu keeps the same distance.
  bt1000_help = Make<TMetroButton>(u"bt1000_help", aps_global,
                                   {.Bounds = {1107, 40, 32, 32},
                                    .Picture = u"im_apps_help",
                                    .TextRole = vcl::trByCode,
                                    .Cursor = vcl::crHandPoint,
                                    .OnClick = Bind(this, &Tfm1000::bt1000_helpClick)});
  // AutoSize is off so that the width stays 200 and the right-justified names end at a fixed edge:
  // 845 + 200 = 1045, 10 pixels before the owner's frame at 1055.
  auto nameLabel = [&](const char16_t* name, int32_t top, int32_t size) {
    return Make<vcl::TLabel>(name, aps_global,
                             {.Bounds = {845, top, 200, 24},
                              .AutoSize = false,
                              .Transparent = true,
                              .Alignment = vcl::taRightJustify,
                              .TextRole = vcl::trByCode,
                              .Font = {.Name = u"Tahoma", .Size = size, .Color = kWhite}});
  };
  lb_names_01_first = nameLabel(u"lb_names_01_first", 42, 14);
  lb_names_01_last = nameLabel(u"lb_names_01_last", 66, 10);

  // The apps page's header.
  im_tile_showtile_apps = Make<pack::TPictureView>(
      u"im_tile_showtile_apps", asp_apps_global_client,
      {.Bounds = {165, imt_apps_page_back->Top() + 1, 48, 48}, .Proportional = true, .Stretch = true});
  lb_imt_apps_page_title = Make<vcl::TLabel>(u"lb_imt_apps_page_title", asp_apps_global_client,
                                             {.Bounds = {225, 14, 700, 40},
                                              .Transparent = true,
                                              .TextRole = vcl::trByCode,
                                              .Font = {.Name = u"Segoe UI Light", .Size = 20, .Color = kWhite}});
  // Right-justified in a fixed width, so the number grows to the left and ends at 5 + 150 = 155,
  // 10 pixels before the picture at 165.
  lb_apps_recs_total = Make<vcl::TLabel>(u"lb_apps_recs_total", asp_apps_global_client,
                                         {.Bounds = {5, 17, 150, 40},
                                          .AutoSize = false,
                                          .Transparent = true,
                                          .Alignment = vcl::taRightJustify,
                                          .TextRole = vcl::trByCode,
                                          .Font = {.Name = u"Segoe UI Light", .Size = 24, .Color = kWhite},
                                          .Visible = false});
  imt_apps_page_back->OnClick = Bind(this, &Tfm1000::imt_apps_page_backClick);

  // Today's list, which the overview's page takes by name.
  auto* asplong =
      Make<TPanel>(u"pn_over_asplong", pn_start_tiles_carriers,
                   {.Bounds = {0, 0, 700, 188}, .BevelOuter = vcl::bvNone, .Color = kFrame, .Visible = false});
  Make<vcl::TLabel>(u"lb_over_total_text", asplong, {.Bounds = {10, 8, 600, 18}, .TextRole = vcl::trByCode});
  Make<vcl::TLabel>(u"lb_asp_over_today", asplong, {.Bounds = {10, 28, 600, 18}, .TextRole = vcl::trByCode});
  auto* todayPanel = Make<TPanel>(u"pn_over_today", asplong, {.Bounds = {10, 50, 680, 118}, .BevelOuter = vcl::bvNone});
  Make<pack::TAdvancedStringGrid>(u"sg_over_total", todayPanel,
                                  {.Align = vcl::alClient, .ColCount = 6, .FixedCols = 1, .FixedRows = 1});
  // Has no alignment and is hidden, so it takes no room from sg_over_total, which fills the panel.
  Make<pack::TAdvancedStringGrid>(u"sg_over_namelength", todayPanel, {.ColCount = 2, .RowCount = 2, .Visible = false});
  hidden(u"lb_plantextpeop3")->SetCaption(u"years");

  // The stand-in's label, moved onto the panel it stands in for.
  lb_module_unavailable = Make<vcl::TLabel>(u"lb_module_unavailable", pn_start_tiles_carriers,
                                            {.Bounds = {40, 40, 800, 30},
                                             .Transparent = true,
                                             .Caption = u"This part of Dovra is not available in this version yet.",
                                             .Font = {.Name = u"Tahoma", .Size = 14, .Color = kWhite},
                                             .Visible = false});

  // The slider's events and the keys.
  aps_global->OnPageChanging = Bind(this, &Tfm1000::aps_globalPageChanging);
  aps_global->OnPageChange = Bind(this, &Tfm1000::aps_globalPageChange);
  aps_global->OnPageChanged = Bind(this, &Tfm1000::aps_globalPageChanged);
  OnKeyDown = Bind(this, &Tfm1000::FormKeyDown);
  OnKeyPress = Bind(this, &Tfm1000::FormKeyPress);
  // Enter, as the window previews it before any control: the shown page's
  // search, view or open (CaptureEnterKeyExecute).
  auto* enter = new vcl::TAction(this);
  // The action was created with the form as its owner, and in the VCL an owner frees its
  // components, so nothing here deletes it.
  enter->SetName(u"CaptureEnterKey");
  enter->Apply({.SecondaryShortCuts = {vcl::TextToShortCut(u"Enter")},
                .OnExecute = Bind(this, &Tfm1000::CaptureEnterKeyExecute)});
  DesignModelMenus();
  DesignViewSlots();
  // The flag stays false when there is no data module, no open table, no record or no such field,
  // so the bank is then not blocked. ApplyFinanceBlock is called in either case, which lets a
  // block be lifted as well as set.
  proc_block_finance_check = [this](TObject*) {
    bool hidden = false;
    if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty())
      if (platform::TField* f = dm9000->tbhv_syst_master->FindField(u"hv_syst_master_block_finance"))
        hidden = f->AsBoolean();
    ApplyFinanceBlock(hidden);
  };
  proc_help = [this](const std::u16string& screen, const std::u16string& numb) { OpenHelpCentre(screen, numb); };
  Generic_help_click = Bind(this, &Tfm1000::DialogHelpClick);
  // The start sequence's and the shutdown's way to the start screen. A
  // click sent by another than a tile is its tile's.
  TMainWindowServices& base = *this;
  // The base class has callable members with the same names as methods of this class. A plain name
  // here finds the method, so the members have to be set through the base reference, while the
  // bodies still call the methods.
  base.StartMetroMenu = [this](const std::u16string& mode) { StartMetroMenu(mode); };
  base.CalcMetroGlobalMenu = [this](const std::u16string& type) { CalcMetroGlobalMenu(type); };
  base.Prepare_APS_Global = Bind(this, &Tfm1000::Prepare_APS_Global);
  base.imt_apps_page_backClick = Bind(this, &Tfm1000::imt_apps_page_backClick);
  // A null sender fails the cast as well and so also counts as a click on tile_info.
  base.tile_infoClick = [this](TObject* sender) {
    tile_infoClick(dynamic_cast<TMetroTile*>(sender) ? sender : NamedAs<TMetroTile>(u"tile_info"));
  };
  base.tile_messClick = [this](TObject*) { tile_infoClick(NamedAs<TMetroTile>(u"tile_mess")); };
}

// ---- Layout ----

namespace {

// Looks the control up by name on each call, so a caption changed since the last layout, for
// example by a language switch, is picked up the next time the tiles are laid out.
std::u16string CaptionOf(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}
std::u16string HintOf(TMainWindowServices& w, std::u16string_view name) {
  return ops::Hint(w.Named(name));
}

// The settings form's copy of the settings; nullptr while it is not made.
Tfm1090* Settings(TMainWindowServices& w) {
  // The cast gives nullptr both when there is no such form and when the form found is of another
  // class, so callers test the result before reading a setting.
  return dynamic_cast<Tfm1090*>(w.FindForm(u"fm1090"));
}

// True means the module was opened before and needs no badge. A field that the table does not have
// also gives true, so doubt hides a badge and never shows one.
bool MasterFlag(std::u16string_view field) {
  if (!dm9000 || !dm9000->tbhv_syst_master->Active()) return true;  // unknown: no badge
  platform::TField* f = dm9000->tbhv_syst_master->FindField(field);
  return !f || f->AsBoolean();
}

// Only dm9000 is tested for null; its DovraDataBase is expected to be there whenever dm9000 is.
bool Connected() {
  return dm9000 && dm9000->DovraDataBase->Connected();
}

}  // namespace

// The callers here set the tile's size, picture and caption first and call this last, so that the
// label is placed for what the tile then shows.
void Tfm1000::LayoutStartTile(TMetroTile& tile, vcl::TLabel& label) {
  Set_Tile_Label(*this, tile, label);
}

// With "all" it lays out the whole grid and then goes on to the messages tile; with another value,
// such as "mess", it does the messages tile and the colours alone. The grid is worked out from the
// panel's current size, so Prepare_APS_Global, which sets that size, belongs before a call with
// "all". The result is -1 on both ways out and carries no information.
int32_t Tfm1000::CalcMetroGlobalMenu(const std::u16string& vps_typs) {
  auto tile = [this](std::u16string_view name) { return NamedAs<TMetroTile>(name); };
  auto label = [this](std::u16string_view name) { return NamedAs<vcl::TLabel>(name); };
  if (vps_typs == u"all") {
    // Without a connection an "all" call leaves everything as it was, the messages tile and the
    // colours included.
    if (!Connected()) return -1;
    Tfm1090* settings = Settings(*this);
    // While the settings form is not made, this and freeActive are false: the bank tile is not
    // held back and the fourth collection counts as not chosen.
    const bool bankHidden = settings && settings->vgb_block_finance;
    const bool freeActive = settings && settings->vgb_free_active;
    // The owner's name.
    if (dm9000->tbhv_syst_whoami->Active() && !dm9000->tbhv_syst_whoami->IsEmpty()) {
      // With no owner record these lines are skipped and the labels keep their former text.
      lb_names_01_first->SetCaption(dm9000->tbhv_syst_whoami->FieldByName(u"hv_syst_whoami_firstname")->AsString());
      lb_names_01_last->SetCaption(dm9000->tbhv_syst_whoami->FieldByName(u"hv_syst_whoami_lastname")->AsString());
    }
    // Rule 5: the weather tile.
    auto* meteoTimer = dynamic_cast<vcl::TTimer*>(Named(u"tm_meteo"));
    // There are two independent ways to show the weather. Either the timer runs, the tile has a
    // caption and vgb_meteo_ok is set, all three together, or lb_tempmeteo holds the marker
    // TEMPOK, whatever the timer does.
    const bool weather =
        (meteoTimer && meteoTimer->Enabled() && !label(u"lb_tile_meto")->Caption().empty() && vgb_meteo_ok) ||
        lb_tempmeteo->Caption() == u"TEMPOK";
    auto* lock = dynamic_cast<TMenuItem*>(Named(u"mm_file_password"));
    const TStartGrid grid =
        StartTileGrid(pn_global_main_panel->Width(), pn_global_main_panel->Height(),
                      {.BankHidden = bankHidden, .LockEnabled = lock && lock->Enabled(), .WeatherShown = weather});
    for (const TStartCell& cell : grid.Cells) {
      TMetroTile* t = tile(cell.Tile);
      if (!t) continue;
      // A hidden tile keeps its old bounds, so its position must not be used to work out others.
      if (cell.Visible) t->SetBounds(cell.Left, cell.Top, cell.Width, cell.Height);
      t->SetVisible(cell.Visible);
    }
    // A tile whose arrival opens a form not built yet is disabled: the
    // weather, and the fourth collection while it has no kind and its
    // chooser is not built.
    tile(u"tile_meto")->SetEnabled(HasSlot(u"bts_over_meteoClick"));
    // Enabled when the collection has a kind already or when there is a command that lets the user
    // choose one.
    tile(u"tile_free")->SetEnabled(freeActive || HasSlot(u"bts_over_freeClick"));
    // Pictures: the gift on the owner's birthday.
    bool birthday = false;
    if (dm9000->tbhv_syst_whoami->Active() && !dm9000->tbhv_syst_whoami->IsEmpty()) {
      platform::TField* born = dm9000->tbhv_syst_whoami->FindField(u"hv_syst_whoami_birthdate");
      if (born && !born->IsNull()) {
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
        platform::DecodeDate(born->AsDateTime(), y1, m1, d1);
        platform::DecodeDate(platform::Now(), y2, m2, d2);
        // Month and day are compared and the year is left out: a birth date of 12 May 1980 matches
        // on 12 May of any year. A birth date of 29 February matches in leap years only.
        birthday = m1 == m2 && d1 == d2;
      }
    }
    // Set on each "all" call and not just on the birthday, so the usual picture returns at the
    // first layout after that day.
    pack::AssignStorePicture(tile(u"tile_info")->Picture(), birthday ? u"im_metro_gift_64" : u"im_metro_dovra_64");
    pack::AssignStorePicture(tile(u"tile_free")->Picture(), u"im_free_empty_color_64");
    // Badges: half the tile at its upper right corner, while the module was
    // never opened.
    const bool accentTop = pn_metro_top->Color() == vgc_accent;
    // Pairs each badge with the field in the master table that says whether its module was opened.
    const std::pair<std::u16string_view, std::u16string_view> badges[] = {
        {u"im_info_new", u"hv_syst_master_new_dovra"}, {u"im_medc_new", u"hv_syst_master_new_medc"},
        {u"im_pass_new", u"hv_syst_master_new_pass"},  {u"im_wine_new", u"hv_syst_master_new_wine"},
        {u"im_free_new", u"hv_syst_master_new_free"},  {u"im_post_new", u"hv_syst_master_new_post"}};
    for (const auto& [name, flag] : badges) {
      auto* badge = NamedAs<pack::TPictureView>(name);
      if (!badge) continue;
      const vcl::TControl* owner = badge->Parent();
      // Whole-number division rounds down. On a tile of 133 by 82 the badge is 66 by 41 and starts
      // at 133 - 66 - 1 = 66, which leaves one pixel free at the right and gives the bounds used
      // in DesignStartScreen.
      const int32_t bw = owner->Width() / 2;
      const int32_t bh = owner->Height() / 2;
      badge->SetBounds(owner->Width() - bw - 1, 1, bw, bh);
      const bool seen = MasterFlag(flag);
      // Has to come before the test below, which leaves the round early for a seen module; the
      // button's tag is set in both cases.
      if (name == u"im_info_new")
        if (auto* cloud = ops::Control(Named(u"bts_over_cloud"))) cloud->SetTag(seen ? 72 : 75);
      if (seen) {
        // Emptied as well as hidden, so no old picture is left in a badge that is no longer
        // needed.
        badge->Picture().Clear();
        badge->SetVisible(false);
        continue;
      }
      // The information and medication badges are red in every case. The other four are red only
      // while the top bar has the accent colour, and grey otherwise.
      const bool red = name == u"im_info_new" || name == u"im_medc_new" || accentTop;
      const std::u16string lang = platform::LowerCaseWide(CurrentLanguage());
      // The name is built from colour and language: a grey badge with the language "FR" loads
      // im_new_gray_fr. An empty language falls back to en. A new language needs both a red and a
      // grey picture.
      pack::AssignStorePicture(badge->Picture(),
                               std::u16string(red ? u"im_new_red_" : u"im_new_gray_") + (lang.empty() ? u"en" : lang));
      badge->SetVisible(true);
    }
    // Captions.
    const std::pair<std::u16string_view, std::u16string_view> fromMenu[] = {
        {u"lb_tile_docs", u"mm_docs"}, {u"lb_tile_todo", u"mm_todo"}, {u"lb_tile_wine", u"mm_wine"},
        {u"lb_tile_film", u"mm_film"}, {u"lb_tile_plan", u"mm_plan"}, {u"lb_tile_peop", u"mm_peop"},
        {u"lb_tile_post", u"mm_post"}, {u"lb_tile_disc", u"mm_disc"}, {u"lb_tile_book", u"mm_book"},
        {u"lb_tile_comp", u"mm_comp"}, {u"lb_tile_bank", u"mm_bank"}};
    // In a menu caption "&" marks the shortcut letter, which a tile has no use for, so "&Books"
    // becomes "Books".
    for (const auto& [l, item] : fromMenu)
      label(l)->SetCaption(platform::ReplaceAll(CaptionOf(*this, item), u"&", u""));
    // The key name is added in code, giving "Help (F1)", so the source caption can be translated
    // without it and is used unchanged elsewhere.
    label(u"lb_tile_help")->SetCaption(CaptionOf(*this, u"asp_10015b") + u" (F1)");
    label(u"lb_tile_search")->SetCaption(platform::ReplaceAll(CaptionOf(*this, u"mm_search"), u"&", u"") + u" (F3)");
    label(u"lb_tile_exit")->SetCaption(CaptionOf(*this, u"asp_10002b"));
    label(u"lb_tile_lock")->SetCaption(CaptionOf(*this, u"asp_10016b") + u" (F10)");
    label(u"lb_tile_imag")->SetCaption(CaptionOf(*this, u"asp_10018b"));
    label(u"lb_tile_medc")->SetCaption(CaptionOf(*this, u"lb_medc_main_desc"));
    // Stands before the line that reads vgs_free_header and gets the language now in use, so a
    // layout after a language switch starts here.
    RefreshFreeHeader(*this, CurrentLanguage());
    const std::u16string freeHeader = vgs_free_header.empty() ? u"Your own collection" : vgs_free_header;
    // The user's own name for the collection wins once a kind is chosen; until then the general
    // header is shown.
    label(u"lb_tile_free")->SetCaption(freeActive && settings ? settings->vgs_free_text_cp : freeHeader);
    label(u"lb_tile_pass")->SetCaption(CaptionOf(*this, u"lb_view_pass_HM"));
    // The messages tile too: its picture and caption follow its new size.
    for (const TStartTile& t : kStartTileList) LayoutStartTile(*tile(t.Tile), *label(t.Label));
    // The owner area, 100 pixels left of the grid's right edge.
    const TMetroTile* exit = tile(u"tile_exit");
    // The exit tile marks the grid's right edge. The tile's position counts from its panel, so the
    // panel's own left is added first. With a panel at 60 and an exit tile at 900, 133 wide, the
    // frame starts at 60 + 900 + 133 - 100 = 993. The help button then covers 1045 to 1077, 16
    // pixels short of the edge at 1093.
    const int32_t frameLeft = pn_global_main_panel->Left() + exit->Left() + exit->Width() - 100;
    asp_im_names_01->SetBounds(frameLeft, asp_im_names_01->Top(), asp_im_names_01->Width(), asp_im_names_01->Height());
    bt1000_help->SetBounds(frameLeft + 52, asp_im_names_01->Top(), bt1000_help->Width(), bt1000_help->Height());
    for (vcl::TLabel* name : {lb_names_01_first, lb_names_01_last})
      name->SetBounds(frameLeft - 210, name->Top(), name->Width(), name->Height());
    // The weather value, 7 pixels from the tile's right edge.
    auto placeValue = [this](vcl::TLabel& value, const TMetroTile& on) {
      value.Font().SetColor(vgc_text);
      value.Font().SetSize(14);
      value.Font().SetStyle(vcl::fsBold);
      // The font is set first because the width of a label that sizes itself depends on it. For a
      // value 20 wide on a tile of 133 by 82 the left is 133 - 20 - 7 = 106 and the top 82 - 27 =
      // 55, which leaves 3 pixels below its 24.
      value.SetBounds(on.Width() - value.Width() - 7, on.Height() - 27, value.Width(), 24);
    };
    placeValue(*lb_tile_meto_value, *tile(u"tile_meto"));
    std::u16string freeHint = TextByKey(u"lb_free_hint", 3001, 0);
    if (freeHint.empty()) freeHint = u"Choose what your own collection holds";
    // With a kind chosen, the hint is the general text, a colon and the collection's own long
    // name; without one it is the general text alone.
    tile(u"tile_free")->SetHint(freeActive && settings ? freeHint + u": " + settings->vgs_free_text_lp : freeHint);
  }
  // The messages tile (all of "mess").
  TMetroTile* mess = tile(u"tile_mess");
  vcl::TLabel* caption = label(u"lb_tile_mess");
  {
    // Places the count as placeValue does the weather value. That helper exists only inside the
    // "all" branch, while this part also runs for "mess", so a change of the distances has to be
    // made in both.
    const TMetroTile& on = *mess;
    vcl::TLabel& value = *lb_tile_mess_value;
    value.Font().SetColor(vgc_text);
    value.Font().SetSize(14);
    value.Font().SetStyle(vcl::fsBold);
    value.SetBounds(on.Width() - value.Width() - 7, on.Height() - 27, value.Width(), 24);
  }
  bool report = false;
  // One visible button of the five is enough for a report, whatever its counter says. The two
  // counters read below can call for a report on their own.
  for (const char16_t* button : {u"bt_over_stat_internet", u"bt_over_stat_marketing", u"bt_over_stat_history",
                                 u"bt_over_stat_imag", u"bt_over_stat_alert"})
    report = report || ops::Visible(Named(button));
  const std::u16string first = CaptionOf(*this, u"lb_total_dovrafirst");
  const std::u16string today = CaptionOf(*this, u"lb_stat_total_today");
  report = report || (!first.empty() && first != u"0") || (!today.empty() && today != u"0");
  // A counter not there, or not yet counted ("..."), adds nothing.
  auto read = [this](std::u16string_view name) {
    const std::u16string text = CaptionOf(*this, name);
    // Both cases are caught before the conversion, which is meant for digits.
    if (text.empty() || text == u"...") return 0;
    return MyStrToInt(text, FormatSettings);
  };
  if (report) {
    int32_t count = 0;
    for (const char16_t* counter : {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
                                    u"lb_stat_total_history", u"lb_total_dovrafirst", u"lb_stat_total_today"})
      count += read(counter);
    // New pictures add one message in all, not one for each picture. With 2 alerts, 1 internet
    // message and 40 pictures the tile shows 2 + 1 + 1 = 4.
    if (read(u"lb_stat_total_imag") > 0) ++count;
    const std::u16string text = platform::IntToStr(count);
    // Compares with the text already shown, so an unchanged count does not load the picture or lay
    // out the tile again. This makes the label's caption part of the logic: other code must not
    // change it for looks.
    if (lb_tile_mess_value->Caption() != text) {
      caption->SetCaption(CaptionOf(*this, u"lb_newmess2"));
      pack::AssignStorePicture(mess->Picture(), u"im_dovra_mess");
      LayoutStartTile(*mess, *caption);
      lb_tile_mess_value->SetCaption(text);
      vgi_mess_count = count;
    }
  } else if (lb_tile_mess_value->Caption() != u"0") {
    mess->SetCaption(u"");
    caption->SetCaption(CaptionOf(*this, u"lb_newmess2"));
    pack::AssignStorePicture(mess->Picture(), u"im_dovra_mess_no");
    // Back to "0", which is what keeps this branch from running again until a count has been shown
    // in between.
    lb_tile_mess_value->SetCaption(u"0");
    vgi_mess_count = 0;
    LayoutStartTile(*mess, *caption);
  }
  // Runs on each call that gets this far, also when the messages did not change, so a call with
  // "mess" is enough to renew the colours for that type.
  Set_MetroTiles_Colors(*this, vps_typs);
  show_metro_hint(u"", u"");
  return -1;
}

// Acts according to what is on view. On the start page, index -1, it counts again and repaints; on
// page 0 with the overview open it runs the overview's own command. In other cases it does
// nothing, so it may be called at any time.
void Tfm1000::Update_Tile_Mess(TObject*) {
  if (!Visible()) return;
  if (apn_global->Visible() && aps_global->PageIndex() == -1) {
    CalcMetroGlobalMenu(u"mess");
    Repaint();
  } else if (apn_global->Visible() && aps_global->PageIndex() == 0 && ops::Visible(Named(u"pn_over"))) {
    // The result is not used: while no command is set, the call simply has no effect.
    RunSlot(u"bts_over_messClick");
  }
}

// Gets the start page ready for the current window size and refreshes the title and the hints. It
// sizes the panel but does not place the tiles; that is left to CalcMetroGlobalMenu with "all",
// which needs the size set here.
void Tfm1000::Prepare_APS_Global(TObject*) {
  apn_global_top->SetHeight(0);
  apn_global->SetBounds(0, 0, ClientWidth(), ClientHeight());
  // Index -1 is the start page, as Update_Tile_Mess also takes it. The test avoids a page change
  // when that page is already shown.
  if (aps_global->PageIndex() != -1) aps_global->SetPageIndex(-1);
  for (auto* fill : {&aps_global->Fill(), &aps_global_apps->Fill()}) {
    fill->SetBorderColor(kWhite);
    fill->SetBorderWidth(0);
    fill->SetColor(vgc_frame);
  }
  // Set before the panel's height is worked out, because that height leaves room for this bar.
  apn_global_bottom->SetHeight(80);
  // Left and top stay, and the panel fills the rest but for 35 pixels at the right. With
  // aps_global at 1366 by 768 and the panel at 100, 120 it becomes 1231 wide and 768 - 80 - 120 =
  // 568 high.
  pn_global_main_panel->SetBounds(pn_global_main_panel->Left(), pn_global_main_panel->Top(),
                                  aps_global->Width() - pn_global_main_panel->Left() - 35,
                                  aps_global->Height() - apn_global_bottom->Height() - pn_global_main_panel->Top());
  if (vgb_start_rebuild) {
    lb_imt_global_main_title->SetCaption(CaptionOf(*this, u"lb_startdovra") + u" ...");
  } else {
    // (kept while the overview, which takes that caption into its heading,
    // has cleared it)
    std::u16string head = CaptionOf(*this, u"pn_over_head");
    // Drops the year and the blank before it: "Dovra, your household organiser 2016" becomes
    // "Dovra, your household organiser". A text of four characters or fewer gives an empty
    // heading, and the title then stays as it is.
    head = head.size() > 4 ? platform::Trim(head.substr(0, head.size() - 4)) : std::u16string();
    if (!head.empty()) lb_imt_global_main_title->SetCaption(head);
  }
  for (vcl::TLabel* l :
       {lb_imt_global_main_title, lb_imt_apps_page_title, lb_realdate, lb_realdateq, lb_realtime, lb_realtimeq})
    l->Font().SetColor(vgc_text);
  // The version in the information tile's hint.
  std::u16string release = vgs_release, build = vgs_build;
  // The values in the database take the place of vgs_release and vgs_build wherever the field
  // exists; without an open table or a record the program's own values stay.
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty()) {
    if (platform::TField* f = dm9000->tbhv_syst_master->FindField(u"hv_syst_master_minimum_version"))
      release = platform::Trim(f->AsString());
    if (platform::TField* f = dm9000->tbhv_syst_master->FindField(u"hv_syst_master_version"))
      build = platform::Trim(f->AsString());
  }
  const std::u16string version = u"Dovra " + release + u" (" + build + u")";
  std::u16string hint = HintOf(*this, u"asp_10001b");
  // Searches an upper-case copy, so Dovra is found in any spelling, and relies on that copy being
  // as long as the hint. The search goes on behind the inserted text, which itself contains Dovra
  // and would otherwise be replaced without end. With release 1.0 and build 100, "About Dovra" has
  // its match at 6, becomes "About Dovra 1.0 (100)", and the next search starts at 6 + 15 = 21,
  // the end.
  for (size_t at = platform::UpperCaseWide(hint).find(u"DOVRA"); at != std::u16string::npos;
       at = platform::UpperCaseWide(hint).find(u"DOVRA", at + version.size()))
    hint.replace(at, 5, version);
  NamedAs<TMetroTile>(u"tile_info")->SetHint(hint);
  // The tile_help entry matters although that tile is hidden, because the help button takes its
  // hint from there. The information tile is absent, as its hint was built above.
  const std::pair<std::u16string_view, std::u16string_view> hints[] = {
      {u"tile_exit", u"asp_10002b"}, {u"tile_help", u"asp_10015b"}, {u"tile_lock", u"asp_10016b"},
      {u"tile_book", u"asp_10003b"}, {u"tile_disc", u"asp_10004b"}, {u"tile_film", u"asp_10005b"},
      {u"tile_comp", u"asp_10006b"}, {u"tile_wine", u"asp_10007b"}, {u"tile_post", u"asp_10008b"},
      {u"tile_imag", u"asp_10018b"}, {u"tile_peop", u"asp_10009b"}, {u"tile_docs", u"asp_10010b"},
      {u"tile_todo", u"asp_10011b"}, {u"tile_plan", u"asp_10012b"}, {u"tile_bank", u"asp_10013b"}};
  for (const auto& [t, from] : hints) NamedAs<TMetroTile>(t)->SetHint(HintOf(*this, from));
  // Has to follow the loop, which gives tile_help its hint.
  bt1000_help->SetHint(NamedAs<TMetroTile>(u"tile_help")->Hint());
  asp_im_names_01->SetHint(mm_tool_whoami->Hint());
  // For this tile and the next two the hint is the caption of a hidden label, not a hint, so
  // CaptionOf is used.
  NamedAs<TMetroTile>(u"tile_search")->SetHint(CaptionOf(*this, u"lb_over_search"));
  NamedAs<TMetroTile>(u"tile_mess")->SetHint(CaptionOf(*this, u"lb_showmess"));
  NamedAs<TMetroTile>(u"tile_pass")->SetHint(CaptionOf(*this, u"lb_tile_pass_hint"));
  NamedAs<TMetroTile>(u"tile_meto")->SetHint(HintOf(*this, u"bts_over_meteo"));
  // Puts the lock and exit tiles back to their starting pictures, whatever they showed before.
  pack::AssignStorePicture(NamedAs<TMetroTile>(u"tile_lock")->Picture(), u"im_tile_lock_open");
  pack::AssignStorePicture(NamedAs<TMetroTile>(u"tile_exit")->Picture(), u"im_tile_exit_vide");
}

}  // namespace dovra
