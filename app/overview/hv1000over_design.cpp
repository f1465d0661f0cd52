/*
 * Builds the overview page's component tree, wires its events and hangs the page on the window.
 * One pass of MakeComponents works from the outer panel inwards, parents before children, and
 * obtains nearly all parts by name through a helper that keeps what the window already holds.
 * Clicks go one of two ways: to methods of the page, or to a command of the window looked up by
 * name when the click comes. The window's state owns the finished page, and the frame variant also
 * registers it and fills three command slots, so the page has to exist before those slots run.
 */
#include "app/overview/Messages.h"
#include "app/overview/Overview.h"
#include "app/overview/hv1000over.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/vcl/Forms.h"

namespace dovra::overview {

using vcl::alBottom;
using vcl::alClient;
using vcl::alLeft;
using vcl::alRight;
using vcl::alTop;
using vcl::Bind;
using vcl::TLabel;
using vcl::TPanel;

namespace {

// Geometry of our own: the header, the find bar, the tiles' column.
constexpr int32_t kHeadHeight = 64;
constexpr int32_t kFindHeight = 30;
// A tile in the column is 170 - 8 = 162 wide and starts at 4, which leaves 4 pixels on either
// side; the navigation panel and the count panel repeat the same sum.
constexpr int32_t kTilesWidth = 170;
constexpr int32_t kTileHeight = 24;
constexpr int32_t kBottomHeight = 28;
constexpr int32_t kRowHeight = 24;
constexpr int32_t kTitleHeight = 20;

constexpr vcl::TColor kFrame = 0x727272;
constexpr vcl::TColor kDark = 0x646464;
// The low byte is red and the high byte blue, so the digits stand in reverse of the web notation:
// 0x2222B2 has red B2, green 22 and blue 22.
constexpr vcl::TColor kAccent = 0x2222B2;  // #B22222
constexpr vcl::TColor kLight = 0x868686;

// The command tiles in their column's order, with their pictures.
constexpr std::pair<const char16_t*, const char16_t*> kCommandTiles[] = {
    {u"bts_over_about", u"im_over_about"},       {u"bts_over_new", u"im_over_new"},
    {u"bts_over_history", u"im_over_history"},   {u"bts_over_version", u"im_over_version"},
    {u"bts_over_syst", u"im_over_syst"},         {u"bts_over_whoami", u"im_over_whoami"},
    {u"bts_over_language", u"im_over_language"}, {u"bts_over_cloud", u"im_over_cloud"},
    {u"bts_over_free", u"im_over_free"},         {u"bts_over_movePC", u"im_over_movePC"},
    {u"bts_over_email", u"im_over_email"},       {u"bts_over_webs", u"im_over_webs"},
    {u"bt_communities", u"im_over_communities"}, {u"bts_over_googlemap", u"im_over_googlemap"},
    {u"bts_over_meteo2", u"im_over_meteo"},      {u"bts_over_help", u"im_over_help"}};

// The statistics panel's counters with their captions and buttons.
constexpr const char16_t* kCounters[] = {u"alert", u"marketing", u"internet", u"history", u"imag"};

// Hidden labels that carry texts and markers of the page.
constexpr const char16_t* kCarriers[] = {u"lb_meteo_check",      u"lb_tempmeteo",        u"lb_alerts_update_status",
                                         u"lb_dovrasearch",      u"lb_over_historytext", u"lb_over_mess_photo1",
                                         u"lb_over_mess_photo9", u"lb_mess_new_help",    u"lb_mess_new_syst",
                                         u"lb_infoentry",        u"lb_over_found",       u"lb_community",
                                         u"lb_weatherforecast",  u"lb_newmess2",         u"lb_view_over"};

const pack::TTileColors kNormal{.Color = kDark, .BorderColor = vcl::clWhite, .TextColor = vcl::clWhite};
const pack::TTileColors kHover{.Color = kAccent, .BorderColor = vcl::clWhite, .TextColor = vcl::clWhite};
// The fill equals the column's own background, so a disabled tile shows just its lighter border
// and text.
const pack::TTileColors kDisabled{.Color = kFrame, .BorderColor = kLight, .TextColor = kLight};

}  // namespace

// Finds or makes a component by name, with three outcomes: one of type T is kept, one of another
// type is replaced, and a missing one is made. The props apply only to a component made here; a
// kept one has its parent changed and nothing else, so whatever must hold in both cases has to be
// set on the returned pointer.
template <class T>
T* TOverviewPanel::Own(const char16_t* name, vcl::TWinControl* parent, const typename T::Props& props) {
  platform::TComponent* found = FWindow.FindComponent(name);
  // The cast of a null result is null too, so a name the window does not hold falls through to the
  // making below.
  if (auto* held = dynamic_cast<T*>(found)) {
    // The parent moves only when T is a visual control and a parent was given; timers are asked
    // for with a null parent and stay where they are.
    if (auto* control = dynamic_cast<vcl::TControl*>(held); control && parent) control->SetParent(parent);
    return held;
  }
  // A carrier of another kind under the name (the start screen's text of
  // the page's head) gives way to the page's own, which keeps its text.
  const std::u16string carried = found ? ops::Caption(found) : std::u16string();
  // The order matters: the caption is read while the old component still exists, and the old one
  // is gone before the new one takes its name. With nothing found, the delete does nothing.
  delete found;
  // Without a parent the window itself is passed in its place, which is how the timers are made.
  T* made = vcl::Make<T>(name, parent ? static_cast<platform::TComponent*>(parent) : &FWindow, props);
  // A carried text wins over the caption in props; an empty one leaves the props' caption as it
  // is.
  if (!carried.empty()) ops::SetCaption(made, carried);
  return made;
}

// Gives the tiles of the column one look, the hover colours serving for the pressed state as well.
// New tiles all start at top 0, one upon another, so their vertical places must be set after they
// are made.
pack::TMetroTile* TOverviewPanel::MakeTile(const char16_t* name, vcl::TWinControl* parent, const char16_t* picture) {
  return Own<pack::TMetroTile>(name, parent,
                               {.Bounds = {4, 0, kTilesWidth - 8, kTileHeight},
                                .Normal = kNormal,
                                .Hover = kHover,
                                .Down = kHover,
                                .Disabled = kDisabled,
                                .Picture = picture,
                                .PicturePosition = pack::ppLeft,
                                .TextMarginH = 30,
                                .Font = {.Name = u"Tahoma", .Height = -11},
                                .Tag = 72});
}

// FWindow is bound before the body runs, which MakeComponents needs because each lookup by name
// goes through it. The window's state does not point to this page until the constructor has
// returned.
TOverviewPanel::TOverviewPanel(TMainWindowServices& fm1000, vcl::TWinControl& parent) : FWindow(fm1000) {
  MakeComponents(parent);
}

// The order of the steps is part of the contract: a panel is made before the controls placed on
// it, since its pointer is passed on as their parent.
void TOverviewPanel::MakeComponents(vcl::TWinControl& parent) {
  TMainWindowServices& w = FWindow;
  const vcl::TColor text = vcl::clWhite;
  // The page starts hidden and fills its parent once shown; making it does not bring it to the
  // front.
  pn_over =
      Own<TPanel>(u"pn_over", &parent,
                  {.Align = alClient, .BevelOuter = vcl::bvNone, .BorderWidth = 4, .Color = kFrame, .Visible = false});
  pn_over_head = Own<TPanel>(u"pn_over_head", pn_over,
                             {.Bounds = {0, 0, 800, kHeadHeight},
                              .Align = alTop,
                              .BevelOuter = vcl::bvNone,
                              .Color = kFrame,
                              .Font = {.Color = text}});
  pn_over_head->SetTextRole(vcl::trFixed);
  imt_over_show = Own<vcl::TImage>(u"imt_over_show", pn_over_head, {.Bounds = {380, 14, 36, 36}, .Stretch = true});
  lb_over_maincaption = Own<TLabel>(
      u"lb_over_maincaption", pn_over_head,
      {.Bounds = {424, 13, 370, 22}, .Transparent = true, .Font = {.Name = u"Tahoma", .Height = -17, .Color = text}});
  lb_over_subcaption = Own<TLabel>(
      u"lb_over_subcaption", pn_over_head,
      {.Bounds = {425, 35, 370, 16}, .Transparent = true, .Font = {.Name = u"Tahoma", .Height = -11, .Color = text}});

  // The tiles' column.
  pn_over_tiles = Own<TPanel>(u"pn_over_tiles", pn_over,
                              {.Bounds = {630, kHeadHeight, kTilesWidth, 500},
                               .Align = alRight,
                               .BevelOuter = vcl::bvNone,
                               .Color = kFrame,
                               .Font = {.Color = text}});
  pn_nav_over = Own<TPanel>(u"pn_nav_over", pn_over_tiles,
                            {.Bounds = {4, 0, kTilesWidth - 8, 30},
                             .BevelOuter = vcl::bvNone,
                             .Color = vcl::clWhite,
                             .Font = {.Color = kFrame}});
  // (170 - 8 - 2) / 4 = 40, so the four tiles start at 1, 41, 81 and 121 and end at 161, one pixel
  // inside the 162-wide panel on both sides. The division is whole: a width that does not divide
  // by four leaves a gap at the right.
  const int32_t step = (kTilesWidth - 8 - 2) / 4;
  const auto nav = [&](const char16_t* name, int32_t i, const char16_t* picture, vcl::TNavigateBtn button) {
    auto* tile = Own<pack::TMetroTile>(name, pn_nav_over,
                                       {.Bounds = {1 + i * step, 1, step, 28},
                                        .Normal = kNormal,
                                        .Hover = kHover,
                                        .Down = kHover,
                                        .Disabled = kDisabled,
                                        .Picture = picture});
    // The handler outlives this function, so it captures the page and the button by value, unlike
    // the enclosing lambda, which captures by reference and runs only here.
    tile->OnClick = [this, button](TObject*) {
      // The source is read from the grid at the click, so the same four tiles move through
      // whichever data the current mode shows. It also lets them be wired here, before the grid is
      // made further down.
      platform::TDataSource* source = gr_over_data_123->DataSource();
      platform::TDataSet* data = source ? source->DataSet() : nullptr;
      // A grid with no source, a source with no dataset and a closed dataset all end here, and the
      // click has no effect.
      if (!data || !data->Active()) return;
      if (button == vcl::nbFirst) data->First();
      if (button == vcl::nbPrior) data->Prior();
      if (button == vcl::nbNext) data->Next();
      if (button == vcl::nbLast) data->Last();
    };
    return tile;
  };
  bt_nav_leftmax_over = nav(u"bt_nav_leftmax_over", 0, u"im9930_first", vcl::nbFirst);
  bt_nav_leftone_over = nav(u"bt_nav_leftone_over", 1, u"im9930_prior", vcl::nbPrior);
  bt_nav_rightone_over = nav(u"bt_nav_rightone_over", 2, u"im9930_next", vcl::nbNext);
  bt_nav_rightmax_over = nav(u"bt_nav_rightmax_over", 3, u"im9930_last", vcl::nbLast);
  // Top 34 leaves 4 pixels below the navigation panel, which is 30 high; the panel then ends at
  // 54.
  pn_over_score = Own<TPanel>(u"pn_over_score", pn_over_tiles,
                              {.Bounds = {4, 34, kTilesWidth - 8, 20},
                               .BevelOuter = vcl::bvNone,
                               .Color = kFrame,
                               .Font = {.Color = text},
                               .Visible = false});
  bts_over_mess = MakeTile(u"bts_over_mess", pn_over_tiles, u"im_over_mess");
  bts_over_info = MakeTile(u"bts_over_info", pn_over_tiles, u"im_over_info");
  bts_over_search = MakeTile(u"bts_over_search", pn_over_tiles, u"im_metro_find");
  bts_over_view = MakeTile(u"bts_over_view", pn_over_tiles, u"im_over_view");
  bts_over_report = MakeTile(u"bts_over_report", pn_over_tiles, u"im_over_report");
  // These three tiles call the page's own methods, so the page must live as long as they can be
  // clicked. Search and report go to commands of the window instead.
  bts_over_mess->OnClick = Bind(this, &TOverviewPanel::bts_over_messClick);
  bts_over_info->OnClick = Bind(this, &TOverviewPanel::bts_over_infoClick);
  bts_over_view->OnClick = Bind(this, &TOverviewPanel::bts_over_viewClick);
  // The window's address is captured by value in the handlers and timers below, so they need the
  // window but not the page.
  TMainWindowServices* p = &w;
  // The command is looked up by name at each click instead of being stored here; an empty one is
  // skipped, as calling it would throw.
  bts_over_search->OnClick = [p](TObject* s) {
    if (const auto& search = Command(*p, u"bts_over_searchClick")) search(s);
  };
  bts_over_report->OnClick = [p](TObject* s) {
    if (const auto& report = Command(*p, u"bts_over_reportClick")) report(s);
  };
  for (const auto& [name, picture] : kCommandTiles) {
    pack::TMetroTile* tile = MakeTile(name, pn_over_tiles, picture);
    // Their style draws the picture alone: the hint tells what each does.
    tile->SetShowHint(true);
    // The command's name is the tile's name plus "Click": bts_over_help runs bts_over_helpClick.
    // Renaming an entry of the table therefore changes the command it looks for.
    const std::u16string command = std::u16string(name) + u"Click";
    // The name is copied into the handler because the string lives for one turn of the loop only.
    tile->OnClick = [p, command](TObject* s) {
      if (const auto& run = Command(*p, command)) run(s);
    };
    // Keeps the table's order. The five mode, search, view and report tiles above are not in this
    // list, so code that walks it leaves them alone.
    FCommandTiles.push_back(tile);
  }
  // The header's weather tile, enabled by the owner's city.
  Own<pack::TMetroTile>(u"bts_over_meteo", pn_over_head,
                        {.Bounds = {700, 8, 28, 28}, .Normal = kNormal, .Hover = kHover, .Visible = false});

  // The find bar.
  pn_over_find = Own<TPanel>(u"pn_over_find", pn_over,
                             {.Bounds = {0, kHeadHeight, 600, kFindHeight},
                              .Align = alTop,
                              .BevelOuter = vcl::bvNone,
                              .Color = kFrame,
                              .Font = {.Color = text},
                              .Visible = false});
  lb_over_find = Own<TLabel>(u"lb_over_find", pn_over_find,
                             {.Bounds = {0, 4, 78, 16}, .Transparent = true, .Font = {.Color = text}});
  // The edit and the scope list keep the window text's colour on their
  // white boxes, not the bar's white.
  ed_over_globsearch = Own<vcl::TEdit>(
      u"ed_over_globsearch", pn_over_find,
      {.Bounds = {80, 1, 134, 22}, .MaxLength = 20, .Font = {.Color = vcl::clWindowText}, .OnChange = [p](TObject* s) {
         // This handler is part of the props, so it is set only on an edit made here; the tiles'
         // OnClick is assigned after the lookup and reaches kept tiles as well.
         if (const auto& change = Command(*p, u"ed_over_globsearchChange")) change(s);
       }});
  cx_over_search = Own<vcl::TComboBox>(
      u"cx_over_search", pn_over_find,
      {.Bounds = {220, 1, 180, 22}, .Style = vcl::csDropDownList, .Font = {.Color = vcl::clWindowText}});
  lb_over_globsearch_recs = Own<TLabel>(u"lb_over_globsearch_recs", pn_over_find,
                                        {.Bounds = {410, 5, 200, 16}, .Transparent = true, .Font = {.Color = text}});
  bt_over_globsearch = Own<pack::TMetroTile>(
      u"bt_over_globsearch", pn_over_find,
      {.Bounds = {420, 1, 145, 24}, .Normal = kNormal, .Hover = kHover, .Down = kHover, .Disabled = kDisabled});
  bt_over_find_empty = Own<pack::TMetroTile>(
      u"bt_over_find_empty", pn_over_find,
      {.Bounds = {570, 1, 132, 24}, .Normal = kNormal, .Hover = kHover, .Down = kHover, .Disabled = kDisabled});
  // Both find tiles follow the scheme of the command tiles: the work is done by a command of the
  // window, and without one the click does nothing.
  bt_over_globsearch->OnClick = [p](TObject* s) {
    if (const auto& run = Command(*p, u"bt_over_globsearchClick")) run(s);
  };
  bt_over_find_empty->OnClick = [p](TObject* s) {
    if (const auto& run = Command(*p, u"bt_over_find_emptyClick")) run(s);
  };
  bt_over_globsearch_result =
      Own<vcl::TButton>(u"bt_over_globsearch_result", pn_over_find, {.Bounds = {710, 1, 100, 24}, .Visible = false});

  // The grid in its frame.
  pn_over_metro =
      Own<TPanel>(u"pn_over_metro", pn_over, {.Align = alClient, .BevelOuter = vcl::bvNone, .Color = kFrame});
  pn_over_grid_left =
      Own<TPanel>(u"pn_over_grid_left", pn_over_metro,
                  {.Bounds = {0, 0, 4, 400}, .Align = alLeft, .BevelOuter = vcl::bvNone, .Color = kFrame});
  pn_over_grid_top =
      Own<TPanel>(u"pn_over_grid_top", pn_over_metro,
                  {.Bounds = {0, 0, 600, 4}, .Align = alTop, .BevelOuter = vcl::bvNone, .Color = kFrame});
  pn_over_data_bottom_global = Own<TPanel>(u"pn_over_data_bottom_global", pn_over_metro,
                                           {.Bounds = {0, 400, 600, kBottomHeight},
                                            .Align = alBottom,
                                            .BevelOuter = vcl::bvNone,
                                            .Color = kFrame,
                                            .Visible = false});
  pn_over_data_bottom_left =
      Own<TPanel>(u"pn_over_data_bottom_left", pn_over_data_bottom_global,
                  {.Bounds = {0, 0, 8, kBottomHeight}, .Align = alLeft, .BevelOuter = vcl::bvNone, .Color = kFrame});
  pn_over_data_bottom_text = Own<TPanel>(u"pn_over_data_bottom_text", pn_over_data_bottom_global,
                                         {.Align = alClient,
                                          .BevelOuter = vcl::bvNone,
                                          .Color = kFrame,
                                          .Font = {.Name = u"Tahoma", .Height = -11, .Color = text}});
  pn_over_data_bottom_text->SetTextRole(vcl::trFixed);
  // The three sources are made directly, not looked up first, and belong to the window. They get
  // no dataset here, and a newly made grid gets none of them, so the navigation tiles stay without
  // effect until a mode is loaded.
  ds_mess = new platform::TDataSource(&w);
  ds_mess->SetName(u"ds_mess");
  ds_totals = new platform::TDataSource(&w);
  ds_totals->SetName(u"ds_totals");
  ds_globsearch = new platform::TDataSource(&w);
  ds_globsearch->SetName(u"ds_globsearch");
  // DefaultDrawing is off, so the cells' contents come from the DrawColumnCell handler; without it
  // they would stay blank. Seven columns are made: 0 to 4 are visible, 5 and 6 are hidden. The
  // handlers are bound to this page, which must outlive their use.
  gr_over_data_123 =
      Own<vcl::TDBGrid>(u"gr_over_data_123", pn_over_metro,
                        {.Align = alClient,
                         .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect | vcl::dgAlwaysShowSelection,
                         .ReadOnly = true,
                         .DefaultDrawing = false,
                         .DefaultRowHeight = kRowHeight,
                         .TitleRowHeight = kTitleHeight,
                         .BorderStyle = vcl::bsNone,
                         .ScrollBars = vcl::ssVertical,
                         .FixedColor = vcl::clWhite,
                         .TitleFont = {.Color = kFrame},
                         .Columns = {{}, {}, {}, {}, {}, {.Visible = false}, {.Visible = false}},
                         .Color = kFrame,
                         .Font = {.Name = u"Tahoma", .Height = -11, .Color = text},
                         .Visible = false,
                         .OnDrawColumnCell = Bind(this, &TOverviewPanel::gr_over_data_123DrawColumnCell),
                         .OnCellClick = Bind(this, &TOverviewPanel::gr_over_data_123CellClick),
                         .OnDblClick = Bind(this, &TOverviewPanel::gr_over_data_123DblClick),
                         .OnMouseMove = Bind(this, &TOverviewPanel::gr_over_data_123MouseMove),
                         .OnMouseLeave = Bind(this, &TOverviewPanel::gr_over_data_123MouseLeave)});
  // Made hidden; the four navigation tiles act on the dataset themselves and do not go through it.
  nv_over_data = Own<pack::TGlowNavigator>(u"nv_over_data", pn_over_tiles,
                                           {.HotColor = kAccent, .DownColor = kAccent, .Visible = false});

  // The hidden statistics panel: the messages' counters, their captions
  // and buttons, and the product count; the today list of the start
  // screen's count sits on it when the window holds it.
  pn_over_stats = Own<TPanel>(u"pn_over_stats", pn_over, {.Bounds = {0, 0, 200, 200}, .Visible = false});
  // Each kind yields three controls: "alert" gives lb_stat_total_alert with the text 0, an empty
  // lb_over_stat_alert and a hidden bt_over_stat_alert. Code that finds them by name relies on
  // these prefixes.
  for (const char16_t* kind : kCounters) {
    const std::u16string k(kind);
    Own<TLabel>((u"lb_stat_total_" + k).c_str(), pn_over_stats, {.Caption = u"0"});
    Own<TLabel>((u"lb_over_stat_" + k).c_str(), pn_over_stats, {.Caption = u""});
    Own<vcl::TButton>((u"bt_over_stat_" + k).c_str(), pn_over_stats, {.Visible = false});
  }
  Own<TLabel>(u"lb_total_dovrafirst", pn_over_stats, {.Caption = u"0"});
  for (const char16_t* name : {u"lb_stat_total_today", u"lb_plan_today", u"pn_over_asplong"})
    if (auto* held = ops::Control(w.FindComponent(name))) held->SetParent(pn_over_stats);
  pn_over_old = Own<TPanel>(u"pn_over_old", pn_over, {.Bounds = {0, 0, 0, 100}, .Align = alLeft, .Visible = false});
  // A label the window already holds moves onto the hidden panel with its text; a component of
  // another kind is replaced by a label that takes over its caption.
  for (const char16_t* name : kCarriers) Own<TLabel>(name, pn_over_stats, {.Caption = u""});
  // Has to follow the loop, which makes sure the label exists. It also overwrites a text carried
  // over from before, so the marker starts as "No" in either case.
  ops::SetCaption(w.Named(u"lb_meteo_check"), u"No");

  // The two timers of the page.
  tm_marketing =
      Own<vcl::TTimer>(u"tm_marketing", nullptr,
                       {.Interval = 30000, .Enabled = false, .OnTimer = [p](TObject*) { tm_marketingTimer(*p); }});
  tm_meteo = Own<vcl::TTimer>(u"tm_meteo", nullptr,
                              {.Interval = 600000, .Enabled = false, .OnTimer = [p](TObject*) { tm_meteoTimer(*p); }});
}

// The state holds the page in a unique_ptr, so callers get a reference they must not delete. It
// stays valid until the state drops or replaces the page.
TOverviewPanel& MakeOverviewPage(TMainWindowServices& w, vcl::TWinControl& parent) {
  TOverviewState& state = State(w);
  state.Page = std::make_unique<TOverviewPanel>(w, parent);
  // The language switch restarts the product messages through the window's slot.
  TMainWindowServices* services = &w;
  // The slot and the timer's own event call the same function, so a run started through the window
  // does the same work as a tick.
  w.tm_marketingTimer = [services](TObject*) { tm_marketingTimer(*services); };
  return *state.Page;
}

// Does all that the general variant does, then ties the page to the frame. pn_apps_overview is
// dereferenced at once, so the frame must have made it before this call.
TOverviewPanel& MakeOverviewPage(Tfm1000& frame) {
  TOverviewPanel& page = MakeOverviewPage(frame, *frame.pn_apps_overview);
  // The frame receives a plain pointer; ownership stays with the window's state.
  frame.RegisterPanel(u"pn_over", &page);
  // The start screen's overview tiles run the page's view commands by name.
  TOverviewPanel* p = &page;
  // The three slots pass the sender on unchanged and hold the page by plain pointer, so they may
  // run only while it lives. The general variant does not fill them.
  frame.Slot(u"lb_view_overClick") = [p](TObject* sender) { p->lb_view_overClick(sender); };
  frame.Slot(u"bts_over_infoClick") = [p](TObject* sender) { p->bts_over_infoClick(sender); };
  frame.Slot(u"bts_over_messClick") = [p](TObject* sender) { p->bts_over_messClick(sender); };
  return page;
}

// Lends the pointer without giving up ownership. While the first page is still being constructed
// the result is null, so code reached from the constructor cannot find the page this way.
TOverviewPanel* OverviewPage(TMainWindowServices& w) {
  return State(w).Page.get();
}

}  // namespace dovra::overview
