/*
 * Builds the splash window in code, sets up on its first show what the start needs before a
 * database is open, and reads the texts the last run left. The constructor makes the controls,
 * hands some of them to the main window through a link and publishes the form in fm0000. FormShow
 * runs FirstShow once, then loads the month and day names and starts the clock. FirstShow works
 * mostly on the main window's shared state, and its steps build on each other: the data folder is
 * set before the start data are read, the sizes before the placement, and the colour scheme before
 * the theme's colours are copied. The small readers all go through Files(), which follows the main
 * window's current data folder.
 */
#include "app/startup/Splash.h"

#include <cmath>

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "data/Product.h"
#include "platform/os/Folders.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Forms.h"

namespace dovra {

// Set at the end of the constructor and cleared by the destructor. It does not own the form, so
// test it before each use and do not keep a copy.
Tfm0000* fm0000 = nullptr;

namespace {

// The constant exists for its initializer: registering the form is a side effect of initializing
// it, so no function here has to be called for it.
const bool registered = vcl::RegisterForm({.Name = u"fm0000", .Make = vcl::MakeForm<Tfm0000>});

// Index 0 is January. The names serve twice: as the arrays' first content in the constructor, and
// in FormShow for each month the start data have no name for.
constexpr std::array<const char16_t*, 12> kEnglishMonths = {u"January",   u"February", u"March",    u"April",
                                                            u"May",       u"June",     u"July",     u"August",
                                                            u"September", u"October",  u"November", u"December"};
// Index 0 is Monday, the order of vga_splash_days and of the day keys in FormShow. A Sunday-first
// list would shift each fallback name by one day.
constexpr std::array<const char16_t*, 7> kEnglishDays = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                                         u"Friday", u"Saturday", u"Sunday"};
// Used for the splash's own line and, in FirstShow, for the main window's pn_metro_line, so both
// show the same colour.
constexpr vcl::TColor kMetroLine = 9789981;
// The progress text as designed, and again in FirstShow when the start data hold no text of the
// last language.
constexpr char16_t kNoStartText[] = u"Data processing ...";

}  // namespace

// ---- The form as designed ----

Tfm0000::Tfm0000(platform::TComponent* owner) : pack::TMetroForm(owner, u"fm0000") {
  using vcl::Make;
  Apply({.Bounds = {0, 0, 625, 300},
         .BorderIcons = 0,
         .Shadow = true,
         .Caption = u"Dovra",
         .TextRole = vcl::trFixed,
         .Color = 0x727272,
         .Cursor = vcl::crHourGlass,
         .OnShow = vcl::Bind(this, &Tfm0000::FormShow),
         .OnClose = vcl::Bind(this, &Tfm0000::FormClose)});
  // Shared by the date and the two newdirs texts; it names no size, unlike the fonts written out
  // at the other labels. FirstShow later replaces the white with the theme's text colour.
  const vcl::TFontProps white = {.Name = u"Segoe UI", .Color = vcl::clWhite};
  AdvSmoothPanel1 = Make<pack::TSmoothPanel>(u"AdvSmoothPanel1", this,
                                             {.Align = vcl::alClient,
                                              .Fill = {.Color = 0x727272, .ColorTo = 0x5A5A5A, .BorderWidth = 0},
                                              .Cursor = vcl::crHourGlass});
  pn_metro_line = Make<vcl::TPanel>(u"pn_metro_line", AdvSmoothPanel1,
                                    {.Bounds = {0, 0, 625, 4},
                                     .BevelOuter = vcl::bvNone,
                                     .Caption = u"",
                                     .TextRole = vcl::trFixed,
                                     .Color = kMetroLine});
  asp_001 = Make<pack::TSmoothPanel>(u"asp_001", AdvSmoothPanel1,
                                     {.Bounds = {0, 4, 8, 246}, .Fill = {.Color = 0x5A5A5A, .BorderWidth = 0}});
  lb_head = Make<vcl::TLabel>(u"lb_head", AdvSmoothPanel1,
                              {.Bounds = {24, 22, 420, 40},
                               .Transparent = true,
                               .Caption = u"Dovra",
                               .TextRole = vcl::trByCode,
                               .Font = {.Name = u"Segoe UI Light", .Size = 24, .Color = vcl::clWhite}});
  lb_hvco_version = Make<vcl::TLabel>(u"lb_hvco_version", AdvSmoothPanel1,
                                      {.Bounds = {26, 66, 200, 17},
                                       .Transparent = true,
                                       .Caption = u"",
                                       .TextRole = vcl::trByCode,
                                       .Font = {.Name = u"Segoe UI", .Size = 9, .Color = vcl::clWhite}});
  // This panel and the two after it are never drawn; they carry the title, build and release as
  // captions, which FirstShow fills in step 13. This one is also part of the link given to the
  // main window.
  pn_hv_0000 = Make<vcl::TPanel>(u"pn_hv_0000", AdvSmoothPanel1,
                                 {.Bounds = {24, 22, 420, 40}, .TextRole = vcl::trByCode, .Visible = false});
  pn_hv_0000_build = Make<vcl::TPanel>(u"pn_hv_0000_build", AdvSmoothPanel1,
                                       {.Bounds = {24, 90, 100, 17}, .TextRole = vcl::trByCode, .Visible = false});
  pn_hv_0000_release = Make<vcl::TPanel>(u"pn_hv_0000_release", AdvSmoothPanel1,
                                         {.Bounds = {130, 90, 100, 17}, .TextRole = vcl::trByCode, .Visible = false});
  pn_whoami01 = Make<vcl::TPanel>(u"pn_whoami01", AdvSmoothPanel1,
                                  {.Bounds = {24, 120, 420, 30},
                                   .BevelOuter = vcl::bvNone,
                                   .ParentBackground = true,
                                   .Caption = u"",
                                   .TextRole = vcl::trByCode,
                                   .Font = {.Name = u"Segoe UI", .Size = 14, .Color = vcl::clWhite}});
  // AutoSize is off so that the label keeps its 420 pixels whatever its caption: FirstShow
  // measures the text against this width and would otherwise measure against the caption's own.
  lb_hvco_text = Make<vcl::TLabel>(u"lb_hvco_text", AdvSmoothPanel1,
                                   {.Bounds = {26, 164, 420, 19},
                                    .AutoSize = false,
                                    .Transparent = true,
                                    .Caption = kNoStartText,
                                    .TextRole = vcl::trByCode,
                                    .Font = {.Name = u"Segoe UI", .Size = 10, .Color = vcl::clWhite}});
  lb_oldhvcotext_hidden =
      Make<vcl::TLabel>(u"lb_oldhvcotext_hidden", AdvSmoothPanel1,
                        {.Bounds = {26, 186, 420, 17}, .TextRole = vcl::trByCode, .Visible = false});
  asp_002 = Make<pack::TSmoothPanel>(
      u"asp_002", AdvSmoothPanel1,
      {.Bounds = {462, 84, 148, 110}, .Fill = {.Color = 0x5A5A5A, .ColorTo = 0x4E4E4E, .BorderWidth = 0}});
  lb_realtime = Make<vcl::TLabel>(u"lb_realtime", asp_002,
                                  {.Bounds = {4, 14, 140, 50},
                                   .AutoSize = false,
                                   .Transparent = true,
                                   .Alignment = vcl::taRightJustify,
                                   .Caption = u"",
                                   .TextRole = vcl::trByCode,
                                   .Font = {.Name = u"Segoe UI Light", .Size = 28, .Color = vcl::clWhite}});
  lb_realdate = Make<vcl::TLabel>(u"lb_realdate", AdvSmoothPanel1,
                                  {.Bounds = {300, 200, 310, 17},
                                   .AutoSize = false,
                                   .Transparent = true,
                                   .Alignment = vcl::taRightJustify,
                                   .Caption = u"",
                                   .TextRole = vcl::trByCode,
                                   .Font = white});
  pn_9940_newdirs = Make<vcl::TPanel>(u"pn_9940_newdirs", asp_002,
                                      {.Bounds = {4, 72, 140, 24},
                                       .BevelOuter = vcl::bvNone,
                                       .ParentBackground = true,
                                       .Caption = u"",
                                       .TextRole = vcl::trByCode,
                                       .Font = white});
  lb_0000_newdirs = Make<vcl::TLabel>(
      u"lb_0000_newdirs", AdvSmoothPanel1,
      {.Bounds = {26, 200, 200, 17}, .Transparent = true, .Caption = u"", .TextRole = vcl::trByCode, .Font = white});
  asp_003 = Make<pack::TSmoothPanel>(u"asp_003", AdvSmoothPanel1,
                                     {.Bounds = {0, 250, 625, 50}, .Fill = {.Color = 0x5A5A5A, .BorderWidth = 0}});
  pn_004 = Make<vcl::TPanel>(u"pn_004", asp_003,
                             {.Bounds = {20, 14, 585, 24},
                              .BevelOuter = vcl::bvNone,
                              .ParentBackground = true,
                              .Caption = u"",
                              .TextRole = vcl::trFixed});
  // Hidden until an import shows it. It takes rows 0 to 6 of pn_004 and pg_new rows 12 to 20, so
  // both can be seen at once within the panel's 24 pixels.
  pg_cfs = Make<pack::TMetroProgressBar>(
      u"pg_cfs", pn_004,
      {.Bounds = {0, 0, 585, 6}, .Min = 0, .Max = 100, .Position = 0, .Color = vcl::clWhite, .Visible = false});
  pg_new = Make<pack::TMetroProgressBar>(
      u"pg_new", pn_004, {.Bounds = {0, 12, 585, 8}, .Min = 0, .Max = 100, .Position = 0, .Color = vcl::clWhite});
  pg_0000 =
      Make<vcl::TProgressBar>(u"pg_0000", this, {.Bounds = {0, 0, 100, 10}, .Min = 0, .Max = 100, .Visible = false});
  pg_0001 =
      Make<vcl::TProgressBar>(u"pg_0001", this, {.Bounds = {0, 0, 100, 10}, .Min = 0, .Max = 100, .Visible = false});
  lbx_files = Make<vcl::TListBox>(u"lbx_files", this, {.Bounds = {0, 0, 10, 10}, .Visible = false});
  lbx_lines = Make<vcl::TListBox>(u"lbx_lines", this, {.Bounds = {0, 0, 10, 10}, .Visible = false});
  // Runs from the construction on, unlike the clock's timer below, and FormClose leaves it
  // running.
  tm_00_timer =
      Make<vcl::TTimer>(u"tm_00_timer", this,
                        {.Interval = 2000, .Enabled = true, .OnTimer = vcl::Bind(this, &Tfm0000::tm_00_timerTimer)});
  // Starts disabled: FormShow switches it on after the month and day names are loaded, and
  // FormClose switches it off.
  tm_nodb_timer =
      Make<vcl::TTimer>(u"tm_nodb_timer", this,
                        {.Interval = 777, .Enabled = false, .OnTimer = vcl::Bind(this, &Tfm0000::tm_nodb_timerTimer)});
  // Filled here already, so that a date asked for before the first show finds names instead of
  // empty strings.
  for (size_t i = 0; i < 12; ++i) vga_splash_months[i] = kEnglishMonths[i];
  for (size_t i = 0; i < 7; ++i) vga_splash_days[i] = kEnglishDays[i];
  // The link holds plain pointers to this form's controls, so it can be made only after all of
  // them exist. Without a main window at this moment no link is registered, and FormShow does not
  // make up for it.
  if (TMainWindowServices* w = MainWindowServices())
    w->RegisterLink(TSplashLink{.Form = this,
                                .pg_0000 = pg_0000,
                                .pg_new = pg_new,
                                .pn_hv_0000 = pn_hv_0000,
                                .pn_whoami01 = pn_whoami01,
                                .lb_hvco_text = lb_hvco_text});
  // Last on purpose of order: whoever finds fm0000 set finds a form with all its controls made.
  fm0000 = this;
}

Tfm0000::~Tfm0000() {
  // Compared first because a second splash may have been made meanwhile; destroying the older one
  // must not clear the pointer to the newer.
  if (fm0000 == this) fm0000 = nullptr;
}

// ---- Start data ----

std::filesystem::path Tfm0000::StartDataFolder() const {
  return Files().Folder;
}

// Worked out anew on each call and not kept, so the readers follow vgs_datadir as soon as
// FirstShow sets it. Before that, or without a main window, the folder passed on is whatever is
// there, possibly an empty string.
TStartDataFiles Tfm0000::Files() const {
  const TMainWindowServices* w = MainWindowServices();
  return StartDataFilesOf(w ? w->vgs_datadir : std::u16string());
}

// An empty answer means there is no text to use; FirstShow then shows kNoStartText.
std::u16string Tfm0000::ReadStrtFile_ForText() {
  return ReadStartData(Files(), u"AZ.");
}
std::u16string Tfm0000::ReadStrtFile_ForLanguage() {
  return ReadStartData(Files(), u"F.");
}
// The scheme's number comes back as text; FirstShow converts it and takes 0 when it is no number.
std::u16string Tfm0000::ReadStrtFile_ForColor() {
  return ReadStartData(Files(), u"CA.");
}
// The code is the whole key of one month, "BA" to "BL" from FormShow. An empty answer makes
// FormShow use the English name.
std::u16string Tfm0000::ReadStrtFile_For_MonthNames(const std::u16string& vps_code) {
  return ReadStartData(Files(), vps_code);
}
std::u16string Tfm0000::ReadStrtFile_For_DayNames(const std::u16string& vps_code) {
  return ReadStartData(Files(), vps_code);
}
// The number of monitors present now goes along with the files, since the last run may have had a
// different number.
int32_t Tfm0000::ReadStrtFile_ForMonitor() {
  return ReadStartMonitor(Files(), vcl::Screen().MonitorCount());
}

// ---- Show ----

std::u16string FitWithEllipsis(const std::u16string& text, const vcl::TFont& font, int32_t width) {
  // A canvas of its own with the label's font, so the text can be measured without a control being
  // painted.
  vcl::TCanvas canvas;
  canvas.Font.Assign(font);
  if (canvas.TextWidth(text) <= width) return text;
  // Shortened by one UTF-16 unit at a time and measured again after each. When the last unit
  // removed was the second half of a pair, its first half stands alone at the end and is dropped
  // too: D83D DE00 loses DE00, then D83D.
  std::u16string cut = text;
  while (!cut.empty() && canvas.TextWidth(cut) > width) cut.pop_back();
  // A surrogate pair is not split.
  if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
  // The width bounds the kept text only; the dots come on top of it. A caller whose space is fixed
  // has to pass less than that space, as FirstShow does.
  return cut + u" ...";
}

// FirstShow has to come before the names are read, because it sets the data folder they are read
// from. The rest runs on every show, so a splash shown again reloads the names and restarts the
// clock that FormClose stopped.
void Tfm0000::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!FShown && w) FirstShow(*w);
  FShown = true;
  if (w) w->vgb_db_texts = false;
  // Position i belongs to month i of vga_splash_months: "BA" is January, "BC" March, "BL"
  // December. The order must not change on one side alone.
  static constexpr const char16_t* kMonthKeys[12] = {u"BA", u"BB", u"BC", u"BD", u"BE", u"BF",
                                                     u"BG", u"BH", u"BI", u"BJ", u"BK", u"BL"};
  static constexpr const char16_t* kDayKeys[7] = {u"DA", u"DB", u"DC", u"DD", u"DE", u"DF", u"DG"};
  for (size_t i = 0; i < 12; ++i) {
    const std::u16string name = ReadStrtFile_For_MonthNames(kMonthKeys[i]);
    // Each name falls back by itself, so start data with gaps give a mix of their own names and
    // English ones, never an empty name.
    vga_splash_months[i] = name.empty() ? kEnglishMonths[i] : name;
  }
  for (size_t i = 0; i < 7; ++i) {
    const std::u16string name = ReadStrtFile_For_DayNames(kDayKeys[i]);
    vga_splash_days[i] = name.empty() ? kEnglishDays[i] : name;
  }
  // Called once directly so the time stands there at once; the timer's first tick would come only
  // after 777 ms.
  tm_nodb_timerTimer(this);
  tm_nodb_timer->SetEnabled(true);
  vcl::Screen().SetCursor(vcl::crHourGlass);
}

// Runs once per form, from the first FormShow that finds a main window to work on. The numbered
// steps depend on their order: step 4 before the readers in 6, 8 and 9, step 3 before the
// placement in 7, step 9 before 11, and step 10 before 13.
void Tfm0000::FirstShow(TMainWindowServices& w) {
  vcl::TApplication* app = vcl::Application();
  // 1. The frame's hooks; the hints' pauses.
  // Through the window alive when the event comes: the hooks outlive it.
  vcl::Screen().OnActiveFormChange = [](platform::TObject* sender) {
    if (TMainWindowServices* main = MainWindowServices(); main && main->OnMyScreenFormChange)
      main->OnMyScreenFormChange(sender);
  };
  if (app) {
    app->OnMessage = [](vcl::TMsg& msg, bool& handled) {
      if (TMainWindowServices* main = MainWindowServices(); main && main->AppMessage) main->AppMessage(msg, handled);
    };
    app->SetHintPause(150);
    app->SetHintHidePause(4000);
  }
  // 2. The main window's display as at a start, and what the start's state
  // begins with.
  // The status line cleared on both bars (the hidden window's status line
  // writes nothing itself): its labels empty in the text colour, its button
  // hidden without a picture.
  for (const std::u16string bar : {u"", u"q"}) {
    // The suffix picks the bar: lb_bott_hint and lb_bott_hintq, and likewise for the button below.
    // A control that is not found, or is of another class, is passed over.
    if (auto* hint = w.NamedAs<vcl::TLabel>(u"lb_bott_hint" + bar)) {
      hint->SetCaption(u"");
      hint->Font().SetColor(w.vgc_text);
    }
    if (auto* status = w.NamedAs<pack::TMetroButton>(u"im_metro_statusb" + bar)) {
      status->Picture().Clear();
      status->SetVisible(false);
    }
  }
  for (const char16_t* weather : {u"bts_over_meteo", u"bts_over_meteo2"}) ops::SetCaption(w.Named(weather), u"");
  ops::SetVisible(w.Named(u"apn_global"), false);
  ops::SetVisible(w.Named(u"tile_help"), false);
  for (const char16_t* bar : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq", u"lb_progress", u"lb_progressq"})
    ops::SetVisible(w.Named(bar), false);
  ops::SetCaption(w.Named(u"lb_meteo_check"), u"Yes");
  ops::SetCaption(w.Named(u"lb_total_dovrafirst"), u"0");
  if (auto* line = w.NamedAs<vcl::TPanel>(u"pn_metro_line")) {
    line->SetColor(kMetroLine);
    line->SetCaption(u"");
    line->SetBevelOuter(vcl::bvNone);
    line->SetBorderWidth(0);
  }
  pn_metro_line->SetColor(kMetroLine);
  w.vgi_menu_selected = 10001;
  w.vgb_closing = false;
  w.vgb_started = false;
  w.vgb_db_texts = false;
  w.vgb_page_change_allowed = false;
  w.vgb_meteo_ok = false;
  w.vgb_start_rebuild = false;
  w.vgb_web_dovra = w.vgb_web_google = w.vgb_web_weather = w.vgb_web_isbn = true;
  w.vgb_inet_probed = false;
  w.vgb_inet_online = false;
  w.vgs_meteo_caller = u"hvco";
  w.vgs_meteo_celsfahr = u"C";
  w.vgs_meteo_address.clear();
  // The timer may come from the window's design with its own enabled state, so it is switched off
  // here whatever that was.
  if (auto* plan = w.NamedAs<vcl::TTimer>(u"tm_plan")) plan->SetEnabled(false);
  w.vgs_prevform = u"NOR-" + Name();
  w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
  // 3. The main window's least and first size; the overlay's the same.
  w.vgi_min_width = 1190;
  w.vgi_min_height = 670;
  w.SetBounds(w.Left(), w.Top(), w.vgi_min_width, w.vgi_min_height);
  vcl::TForm* overlay = w.Linked<TOverlayLink>() ? w.Linked<TOverlayLink>()->Form : nullptr;
  // Takes the size the window really has after SetBounds, not the two constants, so the overlay
  // still matches if the window took another size.
  if (overlay) overlay->SetBounds(overlay->Left(), overlay->Top(), w.Width(), w.Height());
  // 4. Folders.
  const std::u16string data = w.GetSpecialFolderPath(platform::CSIDL_COMMON_APPDATA);
  // This path and vgs_commondocsdir end with a slash, vgs_mydocsdir does not; file names are
  // appended directly, as in step 15. With "/srv" as the folder the result is "/srv/Dovra/". An
  // unknown folder stays empty, as "/Dovra/" would point to the root of the disk.
  w.vgs_datadir = data.empty() ? std::u16string() : data + u"/Dovra/";
  const std::u16string mine = w.GetSpecialFolderPath(platform::CSIDL_PERSONAL);
  w.vgs_mydocsdir = mine.empty() ? std::u16string() : mine + u"/Dovra";
  const std::u16string common = w.GetSpecialFolderPath(platform::CSIDL_COMMON_DOCUMENTS);
  w.vgs_commondocsdir = common.empty() ? std::u16string() : common + u"/";
  w.vgs_progname = u"Dovra";
  // 5. The interface font.
  w.Proc_SetFonts(u"0000", this);
  // 6 and 7. The monitor, and where the splash, the main window and the
  // overlay go on it.
  std::vector<vcl::TMonitor> monitors;
  // Kept in the screen's order, because choice.Chosen is used below as an index into this list.
  for (int32_t i = 0; i < vcl::Screen().MonitorCount(); ++i) monitors.push_back(vcl::Screen().Monitors(i));
  const TMonitorChoice choice = ChooseMonitor(monitors, ReadStrtFile_ForMonitor(), w.vgi_min_width, w.vgi_min_height);
  w.vgi_monitor_count = choice.UsableCount;
  w.vgi_monitor = choice.Chosen;
  w.vga_monitors.clear();
  for (const TMonitorRecord& r : choice.Records) w.vga_monitors.push_back({r.Usable != 0, r.Chosen});
  // Without monitors there is no work area to index, and all three windows keep the places they
  // have.
  if (!monitors.empty()) {
    const platform::TRect area = monitors[static_cast<size_t>(choice.Chosen)].WorkareaRect;
    const platform::TPoint splash = PlaceInWorkArea(area, Width(), Height(), 3);
    SetBounds(splash.X, splash.Y, Width(), Height());
    const platform::TPoint main = PlaceInWorkArea(area, w.Width(), w.Height(), 2);
    w.SetBounds(main.X, main.Y, w.Width(), w.Height());
    // The same corner as the main window; with the size taken over in step 3 the overlay covers it
    // exactly.
    if (overlay) overlay->SetBounds(main.X, main.Y, overlay->Width(), overlay->Height());
  }
  // 8. The progress text of the last language.
  const std::u16string text = ReadStrtFile_ForText();
  // The label is 420 wide, so the text may take 400 pixels, and the 20 held back are for the dots
  // added to a text that was cut.
  lb_hvco_text->SetCaption(FitWithEllipsis(text.empty() ? std::u16string(kNoStartText) : text, lb_hvco_text->Font(),
                                           lb_hvco_text->Width() - 20));
  // 9. The colour scheme.
  int32_t scheme = 0;
  // The converted value counts only when the conversion succeeded; empty or unreadable start data
  // give scheme 0.
  w.vgi_color_scheme = platform::TryStrToInt(ReadStrtFile_ForColor(), scheme) ? scheme : 0;
  w.New_Color(w.vgi_color_scheme);
  // 10. Release and build, on the main window too.
  pg_cfs->SetVisible(false);
  w.vgs_release = ProductRelease();
  w.vgs_build = ProductBuild();
  ops::SetCaption(w.Named(u"lb_tile_info"), u"Dovra - " + w.vgs_build);
  ops::SetCaption(w.Named(u"lb_hvco_progname"), w.vgs_progname + u" " + w.vgs_release);
  ops::SetCaption(w.Named(u"pn_hvco_1000"), w.vgs_progname + u" " + w.vgs_release);
  // The main window's label of this name; the splash has its own lb_hvco_version, which gets the
  // same build in step 13.
  ops::SetCaption(w.Named(u"lb_hvco_version"), w.vgs_build);
  // 11. The theme's colours.
  AdvSmoothPanel1->Fill().SetColor(w.vgc_metro);
  AdvSmoothPanel1->Fill().SetColorTo(w.vgc_metro_to);
  // Both ends of the fill get one colour, so the bands are flat, while the background behind them
  // runs from vgc_metro to vgc_metro_to.
  for (pack::TSmoothPanel* band : {asp_001, asp_002, asp_003}) {
    band->Fill().SetColor(w.vgc_metro_to);
    band->Fill().SetColorTo(w.vgc_metro_to);
  }
  for (vcl::TControl* label :
       std::initializer_list<vcl::TControl*>{lb_head, lb_hvco_version, lb_hvco_text, lb_realtime, lb_realdate,
                                             pn_whoami01, pn_9940_newdirs, lb_0000_newdirs})
    label->Font().SetColor(w.vgc_text);
  pg_new->SetColor(w.vgc_text);
  pg_cfs->SetColor(w.vgc_text);
  // 12. The hourglass over the whole splash.
  SetCursor(vcl::crHourGlass);
  // Timers are components too but no controls; the cast leaves them out.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* control = dynamic_cast<vcl::TControl*>(Components(i))) control->SetCursor(vcl::crHourGlass);
  // 13. The product's title.
  w.vgs_progtitle = w.vgs_progname + u" " + w.vgs_release;
  pn_hv_0000->SetCaption(w.vgs_progtitle);
  lb_head->SetCaption(w.vgs_progtitle);
  pn_hv_0000_release->SetCaption(w.vgs_release);
  pn_hv_0000_build->SetCaption(w.vgs_build);
  lb_hvco_version->SetCaption(w.vgs_build);
  ops::SetCaption(w.Named(u"pn_build"), w.vgs_build + u"  ");
  // 14. The bottom bars laid out for the window's size with the players
  // hidden (nothing plays yet), and the status summary.
  for (const char16_t* player : {u"pn_metro_disc_listen", u"pn_metro_disc_listenq"})
    ops::SetVisible(w.Named(player), false);
  // Needs the final bounds from steps 3 and 7 and the players already hidden, since the bars are
  // laid out from both.
  w.FormResize(&w);
  w.ComposeStatusSummary();
  // 15. What older versions left behind.
  if (w.proc_wavefile) w.proc_wavefile(this);
  // With an empty folder the names below would be relative, and files of the same name in the
  // working directory would be deleted.
  if (!w.vgs_datadir.empty()) {
    for (const char16_t* obsolete : {u"dovra.wav", u"dovra.ini"}) {
      const std::u16string file = w.vgs_datadir + obsolete;
      std::error_code ec;
      // The form with the error code does not throw: a file that is locked or write-protected
      // stays, and the start goes on.
      if (w.my_widefile_exist(file)) std::filesystem::remove(platform::Utf16ToUtf8(file), ec);
    }
  }
}

// Only the clock is stopped; the form and its link remain, and the next FormShow starts the clock
// again.
void Tfm0000::FormClose(platform::TObject*, vcl::TCloseAction&) {
  tm_nodb_timer->SetEnabled(false);
}

void Tfm0000::tm_00_timerTimer(platform::TObject*) {
  Repaint();
}

// Rounded to the nearest whole step of the bar's 0 to 100: 42.4 shows 42, 99.5 shows 100. The
// cancel flag is left untouched, so the splash never stops an import.
void Tfm0000::cfs_0000_onprogress(platform::TObject*, bool&, double percentDone) {
  pg_cfs->SetPosition(static_cast<int32_t>(std::lround(percentDone)));
}

}  // namespace dovra
