// The main window's components as designed. Positions are those of a
// 1190 x 670 window; FormResize places what depends on the size.
#include "app/shell/hv1000.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// The low byte of a TColor is red, so 0x2222B2 has B2 of red and 22 each of green and blue, which
// gives the bar its red. These constants are starting colours: ActivateMainWindow repaints the top
// bar with vgc_accent and the page areas with vgc_frame.
constexpr vcl::TColor kAccent = 0x2222B2;
// Equal bytes make a neutral grey. The panels, page fills and grips below share it, so their edges
// do not show against each other.
constexpr vcl::TColor kFrame = 0x727272;
constexpr vcl::TColor kWhite = 0xFFFFFF;

// A hidden label that carries a translated text or a state.
vcl::TLabel* HiddenLabel(vcl::TWinControl* where, const char16_t* name, const char16_t* caption, vcl::TTextRole role) {
  // The caption is stored on a control that is not drawn, so other code can read the text back
  // through Caption(), as EnterState does with lb_loaddata.
  return vcl::Make<vcl::TLabel>(name, where, {.Caption = caption, .TextRole = role, .Visible = false});
}

// Brings a freshly built form into one of the states listed in the registration. The cast is
// unchecked and relies on the registration pairing this function with MakeForm<Tfm1000>.
void EnterState(platform::TComponent& form, std::u16string_view state) {
  auto& w = static_cast<Tfm1000&>(form);
  w.SetBounds(0, 0, 1190, 670);
  // Design creates apn_global hidden, so without this line the window would show without its metro
  // layer.
  w.apn_global->SetVisible(true);
  w.Show();
  // Called directly so that the layout is computed for the bounds set above, whether or not Show
  // has raised a resize of its own.
  w.FormResize(&w);
  // The hint comes last, over a window already laid out. Its text is read from the hidden label,
  // so it follows whatever caption that label holds at this moment. The state "frame" needs
  // nothing beyond the steps above.
  if (state == u"busy") w.show_metro_hint(u"busy", w.lb_loaddata->Caption());
}

// The initialiser is the point here: it runs during static initialisation and enters the form
// under the name fm1000. A new state has to be added to States and, if it differs from the plain
// frame, handled in EnterState.
const bool registered = vcl::RegisterForm(
    {.Name = u"fm1000", .Make = vcl::MakeForm<Tfm1000>, .States = {u"frame", u"busy"}, .EnterState = EnterState});

}  // namespace

// Design runs first, so the window's panels, pn_global_main_panel among them, exist by the time
// DesignStartScreen starts.
Tfm1000::Tfm1000(TComponent* owner) : TMainWindowServices(owner) {
  Design();
  DesignStartScreen();
}

Tfm1000::~Tfm1000() = default;

// Builds the control tree from the outside in. Make takes the parent as its second argument, so a
// parent's field has to be assigned before the children that name it; keep that order when moving
// blocks. The local lambdas capture by reference and may be used only within this call, whereas
// the handlers they hand out capture this and a member pointer by value.
void Tfm1000::Design() {
  using vcl::Bind;
  using vcl::Make;
  // With bsNone the system draws no caption or sizing border, so the top bar, its tiles and the
  // grips below take over moving, closing and sizing. KeyPreview lets the form see keys before the
  // focused control; ScreenFormChange can turn it off and ActivateMainWindow turns it on again.
  Apply({.ClientWidth = 1190,
         .ClientHeight = 670,
         .BorderStyle = vcl::bsNone,
         .KeyPreview = true,
         .Color = kFrame,
         .OnMoveSizeStart = Bind(this, &Tfm1000::FormMoveSizeStart),
         .OnMoveSizeEnd = Bind(this, &Tfm1000::FormMoveSizeEnd),
         .OnResize = Bind(this, &Tfm1000::FormResize),
         .OnContextPopup = Bind(this, &Tfm1000::FormContextPopup)});
  // The limits are globals read at this point, so they must hold their values before the form is
  // constructed.
  SetMinimumSize(vgi_min_width, vgi_min_height);
  OnCloseCommand = Bind(this, &Tfm1000::FormCloseCommand);

  // ---- The classic layer, hidden for good ----
  pn_dovra = Make<TPanel>(u"pn_dovra", this, {.Align = vcl::alClient, .Visible = false});
  // Children of pn_dovra need no Visible = false of their own: the hidden parent keeps them off
  // the screen while their captions and handlers stay usable.
  pn_menu_1000 = Make<TPanel>(u"pn_menu_1000", pn_dovra, {.Bounds = {0, 0, 60, 40}});
  // The classic quit button, whose caption the lock screen's and the
  // language chooser's cancel tiles show.
  Make<TPanel>(u"pn_quit_1000", pn_dovra, {.Bounds = {60, 0, 60, 40}, .Caption = u"Quit"});
  pn_bott_view = Make<TPanel>(u"pn_bott_view", pn_dovra, {.Bounds = {0, 640, 200, 30}, .TextRole = vcl::trByCode});
  // One of three ways to the same handler: this label, tb_view_sett and mm_tool_sett all run
  // lb_view_settClick. The owner label below shares mm_tool_whoamiClick with its button and menu
  // item in the same way.
  lb_view_sett = Make<vcl::TLabel>(
      u"lb_view_sett", pn_dovra,
      {.Bounds = {0, 60, 120, 14}, .Caption = u"Settings", .OnClick = Bind(this, &Tfm1000::lb_view_settClick)});
  lb_view_whoami = Make<vcl::TLabel>(
      u"lb_view_whoami", pn_dovra,
      {.Bounds = {0, 80, 120, 14}, .Caption = u"Owner", .OnClick = Bind(this, &Tfm1000::mm_tool_whoamiClick)});
  // Must be made before tb_main, which takes the value of this pointer as its PopupMenu; a later
  // assignment to the field would not reach the tool bar.
  pm_icontool = Make<TPopupMenu>(u"pm_icontool", this);
  // Takes the handler as a member function pointer and binds it to this form. The items get no
  // caption here, unlike their counterparts made by menuItem further down.
  auto popupItem = [&](const char16_t* name, void (Tfm1000::*click)(TObject*)) {
    return Make<TMenuItem>(name, pm_icontool, {.TextRole = vcl::trByCode, .OnClick = Bind(this, click)});
  };
  tm_tb_main_large_icons = popupItem(u"tm_tb_main_large_icons", &Tfm1000::tm_tb_main_large_iconsClick);
  tm_tb_main_small_icons = popupItem(u"tm_tb_main_small_icons", &Tfm1000::tm_tb_main_small_iconsClick);
  tm_tb_main_show_toolbar = popupItem(u"tm_tb_main_show_toolbar", &Tfm1000::tm_tb_main_show_toolbarClick);
  tm_tb_main_hide_toolbar = popupItem(u"tm_tb_main_hide_toolbar", &Tfm1000::tm_tb_main_hide_toolbarClick);
  tm_file_save_icon_sett = popupItem(u"tm_file_save_icon_sett", &Tfm1000::tm_file_save_icon_settClick);
  tm_file_save_toolbar_sett = popupItem(u"tm_file_save_toolbar_sett", &Tfm1000::tm_file_save_toolbar_settClick);
  // One pixel taller than the 42 of the tool bar inside it, so a single row of the panel remains
  // below the bar.
  pn_toolbar_main = Make<TPanel>(u"pn_toolbar_main", pn_dovra, {.Bounds = {0, 40, 1190, 43}, .Align = vcl::alTop});
  tb_main = Make<TToolBar>(u"tb_main", pn_toolbar_main,
                           {.Bounds = {0, 0, 1190, 42},
                            .Align = vcl::alTop,
                            .ButtonWidth = 36,
                            .ButtonHeight = 36,
                            .ShowCaptions = true,
                            .Wrapable = true,
                            .PopupMenu = pm_icontool});
  // The buttons in the bar's order. The module panels bind the view and
  // record buttons to their own commands (and enable the record ones); the
  // frame binds its own openers and the exit and web-site slots. Texts
  // without a row are written by the language switch or never shown.
  const auto button = [&](const char16_t* name, vcl::TToolButtonProps props) {
    // The parent is fixed to tb_main, so the order of the calls below is the order of the buttons.
    // Moving a call moves its button.
    return Make<TToolButton>(name, tb_main, std::move(props));
  };
  // Wraps a notify slot of the base class so that it is looked up at click time. The lambda keeps
  // the member pointer, not the slot's present content, so a slot filled or replaced after Design
  // still takes effect, and an empty one makes the click do nothing. Passing the slot's value
  // directly would freeze what it holds now.
  const auto slot = [this](TNotifySlot TMainWindowServices::*member) {
    return [this, member](TObject* sender) {
      if (this->*member) (this->*member)(sender);
    };
  };
  // By VCL convention the part of a hint before the bar is the short text for the pop-up and the
  // part after it the long text for a hint line. Keep both halves when editing: "Exit" and "Close
  // the program" here.
  tb_file_exit = button(u"tb_file_exit", {.Caption = u"Exit",
                                          .Hint = u"Exit|Close the program",
                                          .OnClick = slot(&TMainWindowServices::mm_file_exitClick)});
  tb_view_over = button(u"tb_view_over",
                        {.Caption = u"Overview", .Hint = u"Overview|Dovra at a glance: messages, totals and search"});
  tb_view_book = button(u"tb_view_book", {.Caption = u"Books", .Hint = u"Books|Show the books"});
  tb_view_disc = button(u"tb_view_disc", {.Caption = u"Music", .Hint = u"Music|Show the music"});
  tb_view_film = button(u"tb_view_film", {.TextRole = vcl::trByCode});
  tb_view_peop = button(u"tb_view_peop", {.Caption = u"People", .Hint = u"People|Show the people"});
  tb_view_docs = button(u"tb_view_docs", {.Caption = u"Documents", .Hint = u"Documents|Show the documents"});
  tb_view_todo = button(u"tb_view_todo", {.Caption = u"To-do", .Hint = u"To-do|Show the to-do list"});
  tb_view_plan = button(u"tb_view_plan", {.Caption = u"Calendar", .Hint = u"Calendar|Show the calendar"});
  tb_view_bank = button(u"tb_view_bank", {.Caption = u"Bank", .Hint = u"Bank|Show the bank accounts"});
  tb_view_inet = button(u"tb_view_inet", {.Caption = u"Internet", .Hint = u"Internet|Open the browser"});
  tb_view_weba = button(u"tb_view_weba", {.OnClick = slot(&TMainWindowServices::lb_view_webaClick)});
  tb_view_mail = button(u"tb_view_mail", {.OnClick = slot(&TMainWindowServices::lb_view_mailClick)});
  // This button and those that follow, up to tb_export, start disabled, so a record command cannot
  // be clicked before a panel has enabled it.
  tb_recnew = button(u"tb_recnew", {.Enabled = false});
  tb_recmod =
      button(u"tb_recmod", {.Caption = u"Modify", .Hint = u"Modify|Change the selected record", .Enabled = false});
  tb_recdel = button(u"tb_recdel", {.Enabled = false});
  tb_recview = button(u"tb_recview", {.Enabled = false});
  tb_search = button(u"tb_search", {.Hint = u"Search|Search the records of the shown module (F3)", .Enabled = false});
  tb_lend = button(u"tb_lend", {.Enabled = false});
  tb_report = button(u"tb_report",
                     {.Caption = u"Report", .Hint = u"Report|Print a list of the shown records", .Enabled = false});
  tb_export = button(u"tb_export",
                     {.Caption = u"Export", .Hint = u"Export|Write the shown records to a file", .Enabled = false});
  // The handler is a method of this class and known now, so it is bound directly instead of
  // through slot.
  tb_view_sett = button(u"tb_view_sett", {.Caption = u"Settings", .OnClick = Bind(this, &Tfm1000::lb_view_settClick)});
  tb_view_whoami = button(u"tb_view_whoami", {.Hint = u"Owner|Your name, address, picture and start password",
                                              .OnClick = Bind(this, &Tfm1000::mm_tool_whoamiClick)});
  tb_password = button(u"tb_password", {.TextRole = vcl::trByCode, .Enabled = false});
  tb_help = button(u"tb_help", {.Caption = u"Help", .Hint = u"Help|Open the help centre (F1)"});

  // The main menu's items that the frame's commands and hints use (the menu
  // itself is never shown).
  mm_help = Make<TMenuItem>(u"mm_help", this, {.Caption = u"&Help", .Hint = u"Help|Opens the help centre"});
  // Made before its children: mm_tool_bar, mm_tool_sett, mm_tool_whoami and mm_tool_maint name it
  // as their parent.
  mm_tool = Make<TMenuItem>(u"mm_tool", this, {.TextRole = vcl::trByCode});
  mm_tool_bar = Make<TMenuItem>(u"mm_tool_bar", mm_tool, {.TextRole = vcl::trByCode});
  // Binds the same six handlers as the tool bar's pop-up menu. For example,
  // mm_tool_bar_large_icons and tm_tb_main_large_icons both end in tm_tb_main_large_iconsClick, so
  // a change to that method affects both menus.
  auto menuItem = [&](const char16_t* name, const char16_t* caption, void (Tfm1000::*click)(TObject*)) {
    return Make<TMenuItem>(name, mm_tool_bar, {.Caption = caption, .OnClick = Bind(this, click)});
  };
  mm_tool_bar_large_icons = menuItem(u"mm_tool_bar_large_icons", u"Large icons", &Tfm1000::tm_tb_main_large_iconsClick);
  mm_tool_bar_small_icons = menuItem(u"mm_tool_bar_small_icons", u"Small icons", &Tfm1000::tm_tb_main_small_iconsClick);
  mm_tool_bar_show_toolbar =
      menuItem(u"mm_tool_bar_show_toolbar", u"Show the tool bar", &Tfm1000::tm_tb_main_show_toolbarClick);
  mm_tool_bar_hide_toolbar =
      menuItem(u"mm_tool_bar_hide_toolbar", u"Hide the tool bar", &Tfm1000::tm_tb_main_hide_toolbarClick);
  mm_tool_bar_save_icon_sett =
      menuItem(u"mm_tool_bar_save_icon_sett", u"Store the icon size", &Tfm1000::tm_file_save_icon_settClick);
  mm_tool_bar_save_toolbar_sett =
      menuItem(u"mm_tool_bar_save_toolbar_sett", u"Store the tool bar", &Tfm1000::tm_file_save_toolbar_settClick);
  mm_tool_sett = Make<TMenuItem>(u"mm_tool_sett", mm_tool,
                                 {.Caption = u"Settings", .OnClick = Bind(this, &Tfm1000::lb_view_settClick)});
  mm_tool_whoami = Make<TMenuItem>(u"mm_tool_whoami", mm_tool,
                                   {.Caption = u"Owner", .OnClick = Bind(this, &Tfm1000::mm_tool_whoamiClick)});
  mm_tool_maint = Make<TMenuItem>(u"mm_tool_maint", mm_tool,
                                  {.Caption = u"Maintenance", .OnClick = Bind(this, &Tfm1000::mm_tool_maintClick)});

  // ---- Carriers of texts and state ----
  lb_dragstat = HiddenLabel(this, u"lb_dragstat", u"", vcl::trByCode);
  // State kept as text. It starts as "0", not empty as lb_dragstat does, so a reader finds a
  // number from the beginning.
  lb_oldact = HiddenLabel(this, u"lb_oldact", u"0", vcl::trByCode);
  // EnterState shows this caption as the hint of the state "busy".
  lb_loaddata = HiddenLabel(this, u"lb_loaddata", u"Loading data ...", vcl::trTranslated);
  lb_hintsave = HiddenLabel(this, u"lb_hintsave", u"", vcl::trTranslated);
  lb_hintclear = HiddenLabel(this, u"lb_hintclear", u"", vcl::trTranslated);
  lb_dovra_close_hint = HiddenLabel(this, u"lb_dovra_close_hint", u"", vcl::trTranslated);
  pn_playingnow = Make<TPanel>(u"pn_playingnow", pn_dovra, {.Caption = u"Playing now :", .Visible = false});
  asp_10015b = Make<TSmoothPanel>(u"asp_10015b", pn_dovra, {.TextRole = vcl::trByCode, .Visible = false});
  // This style accepts no typed text, so the single entry "-" is the one choice until other items
  // are loaded.
  cx_imag_data_filter = Make<vcl::TComboBox>(u"cx_imag_data_filter", pn_dovra,
                                             {.Style = vcl::csDropDownList, .Items = {u"-"}, .Visible = false});

  // ---- The metro layer ----
  apn_global = Make<TPanel>(u"apn_global", this,
                            {.Bounds = {0, 0, 1190, 670},
                             .BevelOuter = vcl::bvNone,
                             .Color = kFrame,
                             .Visible = false,
                             .OnContextPopup = Bind(this, &Tfm1000::FormContextPopup)});
  // Stands in for the missing system caption. A double click runs the same handler as the
  // bts_metro_top_max tile. The accent set here lasts until the main window is activated, when
  // ActivateMainWindow replaces it with vgc_accent.
  pn_metro_top = Make<TPanel>(u"pn_metro_top", apn_global,
                              {.Bounds = {0, 0, 1190, 26},
                               .Align = vcl::alTop,
                               .BevelOuter = vcl::bvNone,
                               .Caption = u" Dovra",
                               .TextRole = vcl::trFixed,
                               .Color = kAccent,
                               .Font = {.Color = kWhite},
                               .OnDblClick = Bind(this, &Tfm1000::pn_metro_topDblClick),
                               .OnMouseDown = Bind(this, &Tfm1000::pn_metro_topMouseDown),
                               .OnMouseLeave = Bind(this, &Tfm1000::pn_metro_topMouseLeave)});
  // Border and fill are the same colour, so a tile shows as a bare glyph on the bar. TextColor is
  // what tints the glyph; ActivateMainWindow later sets it to vgc_text on the close and minimise
  // tiles.
  const pack::TTileColors topLook{.Color = kAccent, .BorderColor = kAccent, .TextColor = kWhite};
  // Places a 10 x 10 tile at top 8, which centres it in the 26 pixel bar: 8 above, 10 for the
  // tile, 8 below.
  auto topTile = [&](const char16_t* name, int32_t left, const char16_t* picture, bool visible,
                     void (Tfm1000::*click)(TObject*)) {
    // Normal and Down share one look, so the hover's grey glyph is the sole colour change. Tag
    // 1001 matters to ApplicationMessage: it is above 0 and neither 9900 nor 1020, so the tile
    // gets the hand cursor, or the hourglass while vgb_wait_cursor is set.
    return Make<TMetroTile>(
        name, pn_metro_top,
        {.Bounds = {left, 8, 10, 10},
         .Normal = topLook,
         .Hover = pack::TTileColors{.Color = kAccent, .BorderColor = kAccent, .TextColor = 0xC0C0C0},
         .Down = topLook,
         .Picture = picture,
         .TextRole = vcl::trFixed,
         .Visible = visible,
         .Tag = 1001,
         .OnClick = Bind(this, click)});
  };
  // The three tiles stand 17 pixels apart, at 1136, 1153 and 1170, leaving 7 between neighbours.
  // The last ends at 1180, 10 short of the designed width.
  bts_metro_top_min = topTile(u"bts_metro_top_min", 1153, u"im_topform_min", true, &Tfm1000::bts_metro_top_minClick);
  bts_metro_top_close =
      topTile(u"bts_metro_top_close", 1170, u"im_topform_close", true, &Tfm1000::bts_metro_top_closeClick);
  bts_metro_top_max =
      topTile(u"bts_metro_top_max", 1136, u"im_topform_plus_tomax", true, &Tfm1000::pn_metro_topDblClick);

  // Takes what the top bar leaves: 670 - 26 = 644 pixels of height, the number that recurs in the
  // positions below.
  pn_metro_line =
      Make<TPanel>(u"pn_metro_line", apn_global, {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Color = kFrame});
  // Makes a sizing grip. The properties come in by value, so the four mouse handlers, the flat
  // bevel and the colour can be written over the copy; a caller's own values for these would be
  // lost. The right, corner and bottom grips share the handlers and differ in bounds, alignment
  // and cursor.
  const auto gripEvents = [&](const char16_t* name, vcl::TWinControl* where, TPanel::Props p) {
    p.BevelOuter = vcl::bvNone;
    p.Color = kFrame;
    p.OnMouseDown = Bind(this, &Tfm1000::GripMouseDown);
    p.OnMouseUp = Bind(this, &Tfm1000::GripMouseUp);
    p.OnMouseEnter = Bind(this, &Tfm1000::GripMouseEnter);
    p.OnMouseLeave = Bind(this, &Tfm1000::GripMouseLeave);
    return Make<TPanel>(name, where, p);
  };
  // Starts with no width at the right edge and hidden, so it takes nothing from the client area
  // beside it.
  aapn_metro_size_right =
      gripEvents(u"aapn_metro_size_right", pn_metro_line,
                 {.Bounds = {1190, 0, 0, 644}, .Align = vcl::alRight, .Cursor = vcl::crSizeWE, .Visible = false});
  // A child of the right grip, filling its lowest 10 pixels (634 + 10 = 644). It cannot show while
  // that grip is hidden, even if its own Visible is set.
  pn_metro_size_corner_br =
      gripEvents(u"pn_metro_size_corner_br", aapn_metro_size_right,
                 {.Bounds = {0, 634, 0, 10}, .Align = vcl::alBottom, .Cursor = vcl::crSizeNWSE, .Visible = false});
  pn_global_client = Make<TPanel>(u"pn_global_client", pn_metro_line,
                                  {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Color = kFrame});
  // The start page's controls are placed directly on this slider and not on a page of it.
  // ActivateMainWindow therefore takes PageIndex -1 for the start page and colours the slider's
  // own fill, while index 0 with aps_global_apps visible stands for the apps page.
  aps_global = Make<TPageSlider>(u"aps_global", pn_global_client,
                                 {.Align = vcl::alClient,
                                  .AnimationFactor = 1,
                                  .Fill = {.Color = kFrame, .ColorTo = vcl::clNone, .BorderWidth = 0}});
  apn_global_top =
      Make<TPanel>(u"apn_global_top", pn_global_client,
                   {.Bounds = {0, 0, 1190, 15}, .BevelOuter = vcl::bvNone, .Color = kFrame, .Visible = false});

  // The start page: the tiles' panel and the bar.
  pn_global_main_panel = Make<TPanel>(u"pn_global_main_panel", aps_global,
                                      {.Bounds = {100, 100, 1055, 464}, .BevelOuter = vcl::bvNone, .Color = kFrame});
  // Follows directly on the tiles' panel, which ends at 100 + 464 = 564, and reaches the bottom of
  // the area: 564 + 80 = 644.
  apn_global_bottom = Make<TPanel>(u"apn_global_bottom", aps_global,
                                   {.Bounds = {0, 564, 1190, 80}, .BevelOuter = vcl::bvNone, .Color = kFrame});
  // Lies at the lower edge of the bar. Unlike the right grip it is not hidden; its zero height is
  // what keeps it from being seen or hit.
  pn_metro_size_bottom = gripEvents(u"pn_metro_size_bottom", apn_global_bottom,
                                    {.Bounds = {0, 80, 1190, 0}, .Align = vcl::alBottom, .Cursor = vcl::crSizeNS});

  // One bar's controls; the apps page's twin takes the suffix q.
  struct Bar {
    // Addresses of the form's fields, through which makeBar stores the controls it creates. Both
    // calls fill this struct by position, so the order here must match their lists. Several
    // neighbours have the same type: swapping date and time in a list would still compile and
    // would put each label in the other's field.
    vcl::TLabel** date;
    vcl::TLabel** time;
    // The panel is the parent of hintLabel, so makeBar has to store it before it creates the
    // label.
    TPanel** hint;
    vcl::TLabel** hintLabel;
    TMetroButton** statusButton;
    TMetroTile** statusMode;
    // Parent of playing and discBar, which are shown and hidden along with it. It covers 48 to 74
    // in the bar's height.
    TPanel** listen;
    vcl::TLabel** playing;
    TMetroProgressBar** discBar;
    // A child of the bar itself, not of the listen panel. At top 74 it lies just below that panel,
    // so the two can show together.
    TMetroProgressBar** menuBar;
  };
  // Creates one full set of bar controls on the given parent. Both parents are 1190 x 80, so one
  // set of positions serves both. Time and date are right-aligned to a common edge: 1033 + 110 and
  // 903 + 240 both give 1143. The hint panel ends at 130 + 728 = 858, clear of the date.
  auto makeBar = [&](vcl::TWinControl* where, const std::u16string& q, const Bar& b) {
    // Adds the suffix to the stem, so that controls found by name stay distinct between the two
    // bars: "lb_realtime" with "q" gives lb_realtimeq, and with an empty suffix the stem stands
    // alone.
    auto name = [&](const char16_t* stem) { return std::u16string(stem) + q; };
    *b.time = Make<vcl::TLabel>(name(u"lb_realtime"), where,
                                {.Bounds = {1033, 0, 110, 50},
                                 .AutoSize = false,
                                 .Transparent = true,
                                 .Alignment = vcl::taRightJustify,
                                 .Caption = u"0:00",
                                 .TextRole = vcl::trByCode,
                                 .Font = {.Name = u"Tahoma", .Size = 30, .Color = kWhite}});
    *b.date = Make<vcl::TLabel>(name(u"lb_realdate"), where,
                                {.Bounds = {903, 50, 240, 20},
                                 .AutoSize = false,
                                 .Transparent = true,
                                 .Alignment = vcl::taRightJustify,
                                 .TextRole = vcl::trByCode,
                                 .Font = {.Name = u"Tahoma", .Size = 10, .Color = kWhite}});
    *b.statusButton = Make<TMetroButton>(name(u"im_metro_statusb"), where,
                                         {.Bounds = {100, 22, 22, 22}, .TextRole = vcl::trByCode, .Visible = false});
    *b.statusMode = Make<TMetroTile>(name(u"im_metro_status"), where,
                                     {.Bounds = {70, 22, 22, 22}, .TextRole = vcl::trByCode, .Visible = false});
    *b.hint = Make<TPanel>(
        name(u"pn_bott_hint"), where,
        {.Bounds = {130, 20, 728, 26}, .BevelOuter = vcl::bvNone, .TextRole = vcl::trByCode, .Color = kFrame});
    *b.hintLabel = Make<vcl::TLabel>(name(u"lb_bott_hint"), *b.hint,
                                     {.Bounds = {0, 4, 700, 18},
                                      .Transparent = true,
                                      .TextRole = vcl::trByCode,
                                      .Font = {.Name = u"Tahoma", .Size = 10, .Color = kWhite}});
    *b.listen =
        Make<TPanel>(name(u"pn_metro_disc_listen"), where,
                     {.Bounds = {130, 48, 700, 26}, .BevelOuter = vcl::bvNone, .Color = kFrame, .Visible = false});
    *b.playing = Make<vcl::TLabel>(
        name(u"lb_playingnow"), *b.listen,
        {.Bounds = {30, 4, 600, 18}, .Transparent = true, .TextRole = vcl::trByCode, .Font = {.Color = kWhite}});
    *b.discBar = Make<TMetroProgressBar>(name(u"pb_progress_disc_1000"), *b.listen,
                                         {.Bounds = {30, 22, 600, 3}, .Color = kWhite});
    *b.menuBar = Make<TMetroProgressBar>(name(u"pb_progress_mainmenu"), where,
                                         {.Bounds = {130, 74, 600, 3}, .Color = kWhite, .Visible = false});
  };
  // The addresses go in the order of Bar's fields, date before time, although makeBar creates the
  // time label first.
  makeBar(apn_global_bottom, u"",
          {&lb_realdate, &lb_realtime, &pn_bott_hint, &lb_bott_hint, &im_metro_statusb, &im_metro_status,
           &pn_metro_disc_listen, &lb_playingnow, &pb_progress_disc_1000, &pb_progress_mainmenu});
  pn_bott_lang = Make<TPanel>(u"pn_bott_lang", apn_global_bottom,
                              {.Bounds = {0, 0, 30, 20}, .TextRole = vcl::trByCode, .Visible = false});

  // The apps page: the module pages' client, its strips and its bar.
  aps_global_apps =
      Make<TPageSliderPage>(u"aps_global_apps", aps_global, {.Fill = {.Color = kFrame, .BorderWidth = 0}});
  // This panel and asp_apps_global_client each fill their parent, so both follow the page's size
  // without being placed.
  asp_apps_global = Make<TSmoothPanel>(u"asp_apps_global", aps_global_apps,
                                       {.Align = vcl::alClient, .Fill = {.Color = kFrame, .BorderWidth = 0}});
  asp_apps_global_client = Make<TSmoothPanel>(u"asp_apps_global_client", asp_apps_global,
                                              {.Align = vcl::alClient, .Fill = {.Color = kFrame, .BorderWidth = 0}});
  // A strip 3 pixels high above the overview panel. ActivateMainWindow recolours it, and the piece
  // at its right end, when the apps page is the current one.
  asp_apps_global_top = Make<TSmoothPanel>(u"asp_apps_global_top", asp_apps_global_client,
                                           {.Bounds = {0, 0, 1190, 3}, .Fill = {.Color = kFrame, .BorderWidth = 0}});
  // Ends flush with the strip: 940 + 250 = 1190.
  asp_apps_global_top_nep =
      Make<TSmoothPanel>(u"asp_apps_global_top_nep", asp_apps_global_top,
                         {.Bounds = {940, 0, 250, 3}, .Fill = {.Color = kFrame, .BorderWidth = 0}});
  // Stands in the left margin, from 30 to 70, clear of pn_apps_overview, which begins at 96. The
  // border repeats the fill, so only the picture shows.
  imt_apps_page_back = Make<TMetroTile>(u"imt_apps_page_back", asp_apps_global_client,
                                        {.Bounds = {30, 10, 40, 40},
                                         .Normal = pack::TTileColors{.Color = kFrame, .BorderColor = kFrame},
                                         .Picture = u"im_apps_page_back",
                                         .TextRole = vcl::trFixed,
                                         .Tag = 1000});
  // Same position and height as the start page's bar, so clock, hint and progress stay in place
  // when the page changes.
  asp_apps_global_bottom = Make<TSmoothPanel>(
      u"asp_apps_global_bottom", asp_apps_global_client,
      {.Bounds = {0, 564, 1190, 80}, .Align = vcl::alBottom, .Fill = {.Color = kFrame, .BorderWidth = 0}});
  // Fills the height between the strip and the bar: 3 + 561 = 564.
  pn_apps_overview = Make<TPanel>(u"pn_apps_overview", asp_apps_global_client,
                                  {.Bounds = {96, 3, 1067, 561}, .BevelOuter = vcl::bvNone, .Color = kFrame});
  // The twin set for the apps page. Code that updates a text on one bar has to write the q field
  // too, or the other page keeps the old text; ScreenFormChange colours both hint labels for this
  // reason.
  makeBar(asp_apps_global_bottom, u"q",
          {&lb_realdateq, &lb_realtimeq, &pn_bott_hintq, &lb_bott_hintq, &im_metro_statusbq, &im_metro_statusq,
           &pn_metro_disc_listenq, &lb_playingnowq, &pb_progress_disc_1000q, &pb_progress_mainmenuq});

  // ---- The player bar and the stop tiles ----
  const auto slotOf = [this](TNotifySlot TMainWindowServices::*member) {
    // Same late lookup as slot above: the player's commands may be assigned after Design, and a
    // click or timer tick on an empty slot does nothing.
    return [this, member](TObject* sender) {
      if (this->*member) (this->*member)(sender);
    };
  };
  // White border and glyph on the frame's grey. barHover changes only the fill, to the accent, and
  // serves as the pressed look as well.
  const pack::TTileColors barLook{.Color = kFrame, .BorderColor = kWhite, .TextColor = kWhite};
  const pack::TTileColors barHover{.Color = kAccent, .BorderColor = kWhite, .TextColor = kWhite};
  // A grey little lighter than the frame makes a disabled tile recede. It is given to the player's
  // tiles; the stop tiles get no disabled look here.
  const pack::TTileColors barOff{.Color = kFrame, .BorderColor = 0x868686, .TextColor = 0x868686};
  // Makes the stop tile for one bar; both copies run the same slot. At 100 to 122 across and 50 to
  // 72 down it sits just left of the listen panel, which begins at 130, and like that panel it
  // starts hidden.
  const auto stopTile = [&](const char16_t* name, vcl::TWinControl* where) {
    return Make<TMetroTile>(name, where,
                            {.Bounds = {100, 50, 22, 22},
                             .Normal = barLook,
                             .Hover = barHover,
                             .Down = barHover,
                             .Picture = u"im_media_stop",
                             .TextRole = vcl::trByCode,
                             .Visible = false,
                             .Tag = 1000,
                             .OnClick = slotOf(&TMainWindowServices::bts_disc_play_closeClick)});
  };
  bts_disc_play_close = stopTile(u"bts_disc_play_close", apn_global_bottom);
  bts_disc_play_closeq = stopTile(u"bts_disc_play_closeq", asp_apps_global_bottom);
  lb_stop_playing = HiddenLabel(this, u"lb_stop_playing", u"Stop playing", vcl::trTranslated);
  // Starts with no height, hidden and disabled, so it takes no room from the pages and its tiles
  // accept no clicks. To show the player, its height, Visible and Enabled all have to be set.
  pn_bott_all_atop = Make<TPanel>(u"pn_bott_all_atop", pn_metro_line,
                                  {.Bounds = {0, 644, 1190, 0},
                                   .Align = vcl::alBottom,
                                   .BevelOuter = vcl::bvNone,
                                   .Color = kFrame,
                                   .Visible = false,
                                   .Enabled = false});
  asp_bott_all_music = Make<TSmoothPanel>(u"asp_bott_all_music", pn_bott_all_atop,
                                          {.Align = vcl::alClient, .Fill = {.Color = kFrame, .BorderWidth = 0}});
  // Ends at 3 + 27 = 30, so the bar around it needs a height of at least 30 to show it uncut.
  pn_bott_all_music = Make<TPanel>(u"pn_bott_all_music", asp_bott_all_music,
                                   {.Bounds = {3, 3, 1165, 27}, .BevelOuter = vcl::bvNone, .Color = kFrame});
  // The parameter slot hides the lambda of that name above, which is why the handler is built with
  // slotOf. Passing a disabled look lets a command that does not apply be greyed without removing
  // its tile.
  const auto barTile = [&](const char16_t* name, int32_t left, const char16_t* caption,
                           TNotifySlot TMainWindowServices::*slot) {
    return Make<TMetroTile>(name, pn_bott_all_music,
                            {.Bounds = {left, 1, 32, 24},
                             .Normal = barLook,
                             .Hover = barHover,
                             .Down = barHover,
                             .Disabled = barOff,
                             .Caption = caption,
                             .TextRole = vcl::trFixed,
                             .Font = {.Name = u"Tahoma", .Size = 9, .Style = vcl::fsBold},
                             .Tag = 1000,
                             .OnClick = slotOf(slot)});
  };
  // The symbols are characters in the caption, not pictures, so the font has to contain them: a
  // triangle, a double bar, a square and, for the next track, two triangles. Tiles are 32 wide and
  // placed 36 apart, which leaves gaps of 4.
  bts_disc_play_play = barTile(u"bts_disc_play_play", 4, u"\u25B6", &TMainWindowServices::bts_disc_play_playClick);
  bts_disc_play_pause = barTile(u"bts_disc_play_pause", 40, u"\u2016", &TMainWindowServices::bts_disc_play_pauseClick);
  bts_disc_play_stop = barTile(u"bts_disc_play_stop", 76, u"\u25A0", &TMainWindowServices::bts_disc_play_stopClick);
  bts_disc_play_next =
      barTile(u"bts_disc_play_next", 112, u"\u25B6\u25B6", &TMainWindowServices::bts_disc_play_nextClick);
  // Begins 12 pixels after the last tile, which ends at 112 + 32 = 144, and runs to 156 + 930 =
  // 1086, short of the time field at 1095.
  pn_play_filename = Make<TPanel>(u"pn_play_filename", pn_bott_all_music,
                                  {.Bounds = {156, 1, 930, 24},
                                   .BevelOuter = vcl::bvNone,
                                   .Alignment = vcl::taLeftJustify,
                                   .TextRole = vcl::trByCode,
                                   .Color = kFrame,
                                   .Font = {.Name = u"Tahoma", .Size = 10, .Color = kWhite}});
  // Ends at 1095 + 66 = 1161, inside the 1165 of its parent.
  pn_ytime = Make<TPanel>(u"pn_ytime", pn_bott_all_music,
                          {.Bounds = {1095, 1, 66, 24},
                           .BevelOuter = vcl::bvNone,
                           .TextRole = vcl::trByCode,
                           .Color = kFrame,
                           .Font = {.Name = u"Tahoma", .Size = 10, .Color = kWhite}});
  // An interval of 125 ms gives about eight ticks a second once enabled. It starts off, so nothing
  // ticks until playing code turns it on.
  tm_play_walk = Make<vcl::TTimer>(
      u"tm_play_walk", this,
      {.Interval = 125, .Enabled = false, .OnTimer = slotOf(&TMainWindowServices::tm_play_walkTimer)});

  // ---- The screen's and the application's hooks ----
  OnMyScreenFormChange = Bind(this, &Tfm1000::ScreenFormChange);
  // The two hooks are set after the controls exist. ScreenFormChange uses lb_bott_hint, and
  // through ActivateMainWindow the top tiles, without a null check, so setting the hooks earlier
  // could let a change of form reach fields not yet assigned.
  AppMessage = Bind(this, &Tfm1000::ApplicationMessage);
}

}  // namespace dovra
