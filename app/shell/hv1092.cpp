/*
 * Lets the user pick one of eleven interface languages and then carries the running program over
 * to it. The dialog keeps the language in force in lb_current and the picked one in lb_choose;
 * bt_okxClick asks for confirmation and RunSwitch works through the steps in a fixed order. The
 * early steps quiet the program and go back to the start page, SwitchTexts changes the texts, and
 * the later ones copy captions from controls that must already be translated. The main window,
 * reached through MainWindowServices, holds the shared flags and optional hooks. EndSwitch undoes
 * the busy state, also after an exception.
 */
#include "app/shell/hv1092.h"

#include <algorithm>
#include <cmath>

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/HelpWindows.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Timers.h"

namespace dovra {

namespace {

// The initialiser does the work here: it enters the form under its name at start-up, and the
// constant itself is not read in this file. The name must stay the same as the one given to
// FindForm and to the base constructor.
const bool registered = vcl::RegisterForm({.Name = u"fm1092", .Make = vcl::MakeForm<Tfm1092>});

// The height adds up to 75 + 10 + 8 + 8 + 6 * 28 + 8 + 40 = 317. The body is then 232 high, the
// rows end at 8 + 168 = 176 and the tiles start at 192, so a change to the row height or count
// moves everything below with it.
constexpr int32_t kHeader = 75;
constexpr int32_t kRowHeight = 28;
constexpr int32_t kRowsPerColumn = 6;
constexpr int32_t kHeight = kHeader + 10 + 8 + 8 + kRowsPerColumn * kRowHeight + 8 + 40;
// A TColor holds blue, green and red from the high byte to the low one, so 0x0000FF is red and not
// blue.
constexpr vcl::TColor kGreen = 0x008000;
constexpr vcl::TColor kRed = 0x0000FF;

// The position in this table is also the index into Rows and the number the click handlers
// capture, so both must keep one order. Codes are compared exactly, in capitals, with the main
// window's pn_bott_lang and are stored as they stand. The two columns of six have room for twelve
// entries at most.
struct TLanguageName {
  const char16_t* Code;
  const char16_t* Name;
};
// The languages' own names, which no translation touches.
constexpr TLanguageName kLanguageNames[Tfm1092::kLanguages] = {
    {u"CZ", u"Čeština"},  {u"DE", u"Deutsch"},   {u"EN", u"English"},  {u"ES", u"Español"},
    {u"FR", u"Français"}, {u"HU", u"Magyar"},    {u"IT", u"Italiano"}, {u"NL", u"Nederlands"},
    {u"PL", u"Polski"},   {u"PT", u"Português"}, {u"RO", u"Română"}};

// Changes only A to Z, by adding 32, which is enough for the language codes: "CZ" becomes "cz" and
// gives the component name pn_cz. Letters outside ASCII pass through unchanged.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// Table A: the overview's module labels from the menu items.
constexpr const char16_t* kOverviewEntries[] = {u"book", u"disc", u"film", u"peop", u"docs", u"todo",
                                                u"comp", u"plan", u"wine", u"post", u"bank"};

// The text of a calendar alert as the calendar's alarm writes it: the
// "appointment on" text, the long date, " - ", the time as "hh:nn", " : ",
// the appointment and its place. Its own copy here: the calendar's module
// stands above this form and links after it.
std::u16string AlertTextOf(TMainWindowServices& main, platform::TDateTime when, const std::u16string& desc,
                           const std::u16string& info) {
  // The leading words come from the text lookup and therefore follow the language now in force, so
  // this has to run after SwitchTexts. The slash before the place is written even when info is
  // empty.
  const std::u16string on = main.proc_search_one_multi_text(u"lb_msg1", 1000, 100061, &main, main.lb_msg1);
  return on + u" " + main.proc_global_datecaption(when) + u" - " +
         platform::FormatDateTime(u"hh:nn", when, main.FormatSettings) + u" : " + desc + u"/" + info;
}

}  // namespace

// Builds the whole dialog in code. Header and body come first, because their panels are the
// parents of what follows. The last act hands the main window a callback that holds this form's
// pointer; the destructor takes it back.
Tfm1092::Tfm1092(platform::TComponent* owner) : TMetroForm(owner, u"fm1092") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1092");
  // KeyPreview lets the form see a key before the focused control does, which FormKeyDown needs to
  // catch F1 wherever the focus is. The form stays invisible until it is shown, and FormShow fills
  // in the translated captions then.
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im9920_lang", .Stretch = true});

  const int32_t bodyW = width - 10, bodyH = kHeight - kHeader - 10;
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = bodyW - 8;
  // The 24 pixels are three gaps of 8: left, between and right. With an inner width of 424 a
  // column is 200 wide, the first runs from 8 to 208 and the second from 216 to 416.
  const int32_t columnW = (inner - 24) / 2;
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -13, .Color = vcl::clWhite};
  Panel201 = Make<vcl::TPanel>(u"Panel201", pn_004,
                               {.Bounds = {8, 8, columnW, kRowsPerColumn * kRowHeight},
                                .BevelOuter = vcl::bvNone,
                                .Caption = u"",
                                .Color = 0x727272});
  Panel202 = Make<vcl::TPanel>(u"Panel202", pn_004,
                               {.Bounds = {16 + columnW, 8, columnW, kRowsPerColumn * kRowHeight},
                                .BevelOuter = vcl::bvNone,
                                .Caption = u"",
                                .Color = 0x727272});
  for (int32_t i = 0; i < kLanguages; ++i) {
    const std::u16string code = kLanguageNames[i].Code;
    // The first six languages fill the left column and the rest the right one. Index 7, for
    // instance, gives column 1 and row 1, so its top is 8 + 28 = 36.
    const int32_t column = i < kRowsPerColumn ? 0 : 1, row = i % kRowsPerColumn;
    const int32_t left = column == 0 ? Panel201->Left() : Panel202->Left(), top = 8 + row * kRowHeight;
    TRow& r = Rows[static_cast<size_t>(i)];
    // One parent for all eleven, so that one only is checked.
    r.Radio =
        Make<vcl::TRadioButton>(u"rb_tool_lang_" + code, pn_004,
                                {.Bounds = {left + 6, top + 5, 18, 18}, .Caption = u"", .TextRole = vcl::trFixed});
    // The index is captured by value, since the loop variable is gone by the time a click arrives.
    r.Radio->OnClick = [this, i](platform::TObject*) { RadioClick(i); };
    r.Code = Make<vcl::TPanel>(u"pn_code_" + Lower(code), pn_004,
                               {.Bounds = {left + 28, top + 2, 44, 24},
                                .BevelOuter = vcl::bvNone,
                                .Caption = u"[" + code + u"]",
                                .TextRole = vcl::trFixed,
                                .Color = 0x727272,
                                .Font = white});
    r.Name = Make<vcl::TPanel>(u"pn_" + Lower(code), pn_004,
                               {.Bounds = {left + 76, top + 2, columnW - 80, 24},
                                .BevelOuter = vcl::bvNone,
                                .Caption = kLanguageNames[i].Name,
                                .TextRole = vcl::trFixed,
                                .Color = 0x727272,
                                .Font = white});
    // Code and name are plain panels, so they pass their click on to the radio button of the same
    // row. The selection thus stays with the radio buttons, and these panels need no state of
    // their own.
    for (vcl::TPanel* p : {r.Code, r.Name})
      p->OnClick = [this, i](platform::TObject*) { Rows[static_cast<size_t>(i)].Radio->SetChecked(true); };
  }
  // Two hidden labels serve as the form's memory: lb_current has the code in force, set on
  // activation, and lb_choose the code last picked. RadioClick compares them and bt_okxClick takes
  // the new language from lb_choose.
  lb_current = Make<vcl::TLabel>(u"lb_current", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  lb_choose = Make<vcl::TLabel>(u"lb_choose", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});

  const int32_t tilesTop = bodyH - 8 - 32;
  bt_question = MakeDialogTile(u"bt_question", pn_004,
                               {.Bounds = {8, tilesTop, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  // The handler captures nothing and looks up the form and its tile by name at the click. If the
  // form is not found, the help hook gets a null sender.
  bt_question->OnClick = [](platform::TObject*) {
    if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click)
      w->Generic_help_click(w->FindForm(u"fm1092") ? w->FindForm(u"fm1092")->FindComponent(u"bt_question") : nullptr);
  };
  // Starts disabled, because at first the picked language is the one in force and there is nothing
  // to save. RadioClick is what enables it.
  bt_ok = MakeDialogTile(u"bt_ok", pn_004,
                         {.Bounds = {inner - 256, tilesTop, 120, 24},
                          .Default = true,
                          .Caption = u"Save",
                          .TextRole = vcl::trByCode,
                          .Enabled = false});
  bt_ok->OnClick = [this](platform::TObject* s) { bt_okxClick(s); };
  bt_close = MakeDialogTile(
      u"bt_close", pn_004,
      {.Bounds = {inner - 128, tilesTop, 120, 24}, .Cancel = true, .Caption = u"Close", .TextRole = vcl::trByCode});
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
  // A hidden second button on the same handler as bt_ok. Its click does not depend on whether
  // bt_ok is enabled, so the confirmation question is asked either way.
  bt_okx = Make<vcl::TButton>(u"bt_okx", this, {.Caption = u"Go", .TextRole = vcl::trFixed, .Visible = false});
  bt_okx->OnClick = [this](platform::TObject* s) { bt_okxClick(s); };
  // The start rewrites the calendar alerts' texts through this form.
  if (TMainWindowServices* w = MainWindowServices())
    w->Update_Text_Alert_Plan = [this](platform::TObject*) { Update_Text_Alert_Plan(); };
}

// The callback set in the constructor captured this form, so it has to be cleared before the form
// goes; a later call would otherwise reach a destroyed object.
Tfm1092::~Tfm1092() {
  if (TMainWindowServices* w = MainWindowServices()) w->Update_Text_Alert_Plan = nullptr;
}

// Looks a row up by its exact code, so "de" does not match "DE". An unknown code throws instead of
// returning some default row.
Tfm1092::TRow& Tfm1092::Row(std::u16string_view code) {
  for (int32_t i = 0; i < kLanguages; ++i)
    if (kLanguageNames[i].Code == code) return Rows[static_cast<size_t>(i)];
  throw std::out_of_range("no language row");
}

// Without a main window the form keeps the captions it was built with. Otherwise the texts of the
// settings form are looked up first, because title, Save and Close copy their captions from it
// further down.
void Tfm1092::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  vcl::TForm* settings = w->FindForm(u"fm1090");
  if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
  if (settings) w->proc_search_all_multi_text(1090, 0, settings);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
  AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
  for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info}) l->Font().SetColor(w->vgc_text);
  for (vcl::TPanel* p : {Panel201, Panel202}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  const auto ofSettings = [settings](std::u16string_view name) {
    return ops::Caption(settings ? settings->FindComponent(name) : nullptr);
  };
  lb_hvco_progname->SetCaption(ofSettings(u"lb_sett_glob_language"));
  lb_hvco_info->SetCaption(u"");
  bt_ok->SetCaption(ofSettings(u"bt_save"));
  bt_ok->SetHint(ops::Caption(w->Named(u"lb_hintsave")));
  bt_close->SetCaption(ofSettings(u"bt_close"));
  bt_question->SetCaption(HelpTileCaption(*w));
  // Every showing starts with nothing to save; a pick that differs from the current language
  // enables the button again.
  bt_ok->SetEnabled(false);
}

// Runs at each activation, so a pick that was not yet saved falls back to the language in force.
// If the main window's code matches no row, no radio button is checked and lb_choose keeps what it
// had.
void Tfm1092::FormActivate(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  const std::u16string current = w ? ops::Caption(w->Named(u"pn_bott_lang")) : std::u16string();
  // The language in force first, so that its own check leaves OK disabled.
  lb_current->SetCaption(current);
  // All rows are cleared first, so that checking the current one is a real change of state. The
  // clearing itself has no effect on lb_choose, since RadioClick leaves at once for an unchecked
  // button.
  for (TRow& r : Rows) r.Radio->SetChecked(false);
  for (int32_t i = 0; i < kLanguages; ++i)
    if (kLanguageNames[i].Code == current) Rows[static_cast<size_t>(i)].Radio->SetChecked(true);
}

// Enables saving only for a language other than the current one. With DE in force, picking FR
// enables bt_ok and gives it the focus; going back to DE disables it again.
void Tfm1092::RadioClick(int32_t row) {
  if (!Rows[static_cast<size_t>(row)].Radio->Checked()) return;
  lb_choose->SetCaption(kLanguageNames[row].Code);
  if (lb_choose->Caption() != lb_current->Caption()) {
    bt_ok->SetEnabled(true);
    bt_ok->SetDefault(true);
    bt_ok->SetFocus();
  } else {
    bt_ok->SetEnabled(false);
  }
}

void Tfm1092::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // The key is set to 0 before the help opens, so that it counts as handled and is not passed on
  // to the focused control.
  if (key == 112 && bt_question->Enabled() && w && w->proc_help) {  // F1
    key = 0;
    w->proc_help(Caption(), u"-1");
  }
}

// ---- The switch ----

void Tfm1092::Step(const char16_t* name) {
  // Reports the name of the step about to run to whoever has set OnStep. Without a listener the
  // switch runs just the same.
  if (OnStep) OnStep(name);
}

// The hold flag goes up before the hint is shown and stays up until EndSwitch releases it. The
// text is read anew on each call, so the call in CopyOverviewCaptions, after SwitchTexts, can show
// the hint in the new language.
void Tfm1092::BusyHint() {
  TMainWindowServices& w = *MainWindowServices();
  w.vgb_hint_hold = true;
  w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
}

// A Tfm1000 main window does its own return and wait. For another window the page change is
// allowed and the wait lasts until the slider reports -1, with vgi_start_page_wait_ms passed as
// the limit. The result of the wait is not looked at, so the switch goes on in either case.
void Tfm1092::WaitForStartPage() {
  TMainWindowServices& w = *MainWindowServices();
  ops::SetCaption(w.Named(u"lb_alerts_update_status"), u"no update");
  if (auto* frame = dynamic_cast<Tfm1000*>(&w)) {
    frame->ReturnToStartAndWait(u"fm1092");
    return;
  }
  // Another window: its slider's page, while it has one.
  w.vgb_page_change_allowed = true;
  if (!w.GlobalSliderPage()) return;
  vcl::WaitUntil([&w] { return w.GlobalSliderPage() == -1; }, vgi_start_page_wait_ms);
}

void Tfm1092::bt_okxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The code is copied before the question is asked, because FormActivate rewrites lb_choose, and
  // a read after the message box could give the old language back.
  const std::u16string code = lb_choose->Caption();
  // 1.
  Step(u"Confirm");
  // Any answer other than Yes leaves before the first change, so the form stays open with its
  // pick.
  if (w->Hvco_Click(u"[M109201] " + w->proc_search_one_multi_text(u"lb_msg1", 1092, 109201, w, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, 6) != vcl::mrYes)
    return;
  RunSwitch(code);
}

// Checks the main window once for all the steps, which then use it without a test of their own.
// The order matters: texts are switched at 13, and what follows copies captions from translated
// controls or reads values that an earlier step has set. An exception skips the remaining steps,
// cancels an edit left open in the master table by StoreChoice, and still reaches EndSwitch.
void Tfm1092::RunSwitch(const std::u16string& code) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  try {
    GoBusy();                   // 2.
    HideForms();                // 3.
    Close_Screens_AndGoBack();  // 4.
    StopWebMessages();          // 5.
    ZeroOverviewCounters();     // 6.
    DeleteOverviewMessages();   // 7.
    Step(u"BackToStartPage");   // 8.
    WaitForStartPage();
    Step(u"ShowLoadingHint");  // 9.
    BusyHint();
    Step(u"ClearSearch");  // 10.
    // Hooks of the main window are optional and are tested before the call, here as in the later
    // steps. An unset one is skipped and the switch carries on.
    if (w->GlobalDovraSearchClear) w->GlobalDovraSearchClear(this);
    ops::SetCaption(w->Named(u"lb_stat_total_imag"), u"0");
    if (vcl::TControl* imag = ops::Control(w->Named(u"lb_stat_total_imag"))) imag->Font().SetStyle({});
    ops::SetVisible(w->Named(u"bt_over_stat_imag"), false);
    w->Update_Tile_Mess(this);
    ops::SetVisible(w->Named(u"pn_over_asplong"), false);
    Step(u"PausePlayer");  // 11.
    // The player's button is pressed only when its bar is visible and a track is named; with an
    // empty track name there is nothing to pause.
    if (ops::Visible(w->Named(u"pn_bott_all_atop")) && w->NowPlayingTrack && !w->NowPlayingTrack().empty() &&
        w->bts_disc_play_pauseClick)
      w->bts_disc_play_pauseClick(this);
    Step(u"NotReady");  // 12.
    // From here the program counts as not ready. RestartBackgroundContent raises the flag for a
    // short while, and EndSwitch sets it for good.
    w->vgb_ready = false;
    SwitchTexts(code);                // 13.
    RefreshMainWindow();              // 14.
    CopyOverviewCaptions();           // 15.
    StoreChoice(code);                // 16.
    RestartBackgroundContent();       // 17.
    TopBarCaptions();                 // 18.
    TranslatePeople();                // 19.
    UpdateCloud();                    // 20.
    FourthCollectionNames(code);      // 21.
    FourthCollectionHeader(code);     // 22.
    OwnersWeather();                  // 23.
    StartScreenAndCounts();           // 24.
    SearchList();                     // 25.
    Step(u"Update_Text_Alert_Plan");  // 26.
    Update_Text_Alert_Plan();
    RebuildMenu();  // 27.
  } catch (const std::exception& e) {
    // What was stored stays; the program is left ready, with no hidden
    // form open over it.
    if (dve::TDVETable* t = dm9000->tbhv_syst_master;
        t && (t->State() == platform::dsEdit || t->State() == platform::dsInsert))
      t->Cancel();
    if (vcl::Application()) vcl::Application()->ShowException(e);
  }
  EndSwitch();  // 28.
}

// The busy flag is down while proc_status sets the status and goes up only afterwards; EndSwitch
// likewise lowers it before its own status call. The reminder flag and the cloud timer turned off
// here are turned on again there.
void Tfm1092::GoBusy() {
  Step(u"GoBusy");
  TMainWindowServices& w = *MainWindowServices();
  w.vgb_busy = false;
  w.proc_status(1, u"R");
  w.vgb_busy = true;
  w.vgb_medc_remind = false;
  if (auto* cloud = dynamic_cast<vcl::TTimer*>(w.NamedOn(u"fm7000", u"tm_dovracloud"))) cloud->SetEnabled(false);
}

// The forms are hidden and not closed, because later steps still need them: the code in this
// object is running, and fm1090 is asked for its collection names. EndSwitch closes both.
void Tfm1092::HideForms() {
  Step(u"HideForms");
  Hide();
  if (vcl::TForm* settings = MainWindowServices()->FindForm(u"fm1090")) settings->Hide();
}

void Tfm1092::Close_Screens_AndGoBack() {
  Step(u"Close_Screens_AndGoBack");
  TMainWindowServices& w = *MainWindowServices();
  // 1. The overlay.
  if (vcl::TForm* overlay = w.FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
  // 2.-3.
  if (TComponent* from = w.Named(u"tile_info"), *to = w.Named(u"im_tile_showtile_apps"); from && to)
    CopyPicture(*from, *to);
  // The count is shown only for an open dataset behind the grid. 42 records give "42"; a missing
  // grid, source or dataset, or a closed one, gives an empty caption instead of "0".
  TComponent* grid = w.Named(u"gr_over_data_123");
  platform::TDataSource* source = grid ? GridDataSource(*grid) : nullptr;
  platform::TDataSet* data = source ? source->DataSet() : nullptr;
  ops::SetCaption(w.Named(u"lb_apps_recs_total"),
                  data && data->Active() ? platform::IntToStr(data->RecordCount()) : std::u16string());
  // 4. The apps page's title, by the reports' text.
  if (vcl::TForm* reports = w.FindForm(u"fm8600")) w.proc_search_all_multi_text(8600, 0, reports);
  // If the reports form exists, its freshly translated label is used. Otherwise the same text is
  // looked up by its key, so the title does not depend on that form having been created.
  const std::u16string info = w.FindForm(u"fm8600") ? ops::Caption(w.NamedOn(u"fm8600", u"lb_info"))
                                                    : w.proc_search_one_multi_text(u"lb_info", 8600, 0, &w, nullptr);
  ops::SetCaption(w.Named(u"lb_imt_apps_page_title"), u"Dovra - " + info);
  // 5. The player.
  if (ops::Visible(w.Named(u"pn_metro_disc_listen")) && w.bts_disc_play_closeClick) w.bts_disc_play_closeClick(this);
  // 6.-9.
  PictureColorMainForm();
  BusyHint();
  ops::SetCaption(w.Named(u"lb_imt_global_main_title"), ops::Caption(w.Named(u"lb_startdovra")) + u" ...");
  WaitForStartPage();
  BusyHint();
}

// Sets the accent and frame colours first and then repaints the controls that lie on top of them.
// A control that is not found under its name is skipped, so the lists may name parts that the
// current window does not have.
void Tfm1092::PictureColorMainForm() {
  TMainWindowServices& w = *MainWindowServices();
  if (vcl::TControl* top = ops::Control(w.Named(u"pn_metro_top"))) top->SetColor(w.vgc_accent);
  for (const char16_t* name : {u"bts_metro_top_min", u"bts_metro_top_close"}) {
    if (auto* tile = dynamic_cast<pack::TMetroTile*>(w.Named(name))) {
      // The normal look is fetched, changed in two fields and written back, so its other settings
      // stay as they were. The tile's other states are not touched.
      pack::TTileColors look = tile->Look(pack::tsNormal);
      look.Color = w.vgc_accent;
      look.TextColor = w.vgc_text;
      tile->SetLook(pack::tsNormal, look);
    }
  }
  if (vcl::TControl* over = ops::Control(w.Named(u"pn_over"))) over->SetColor(w.vgc_frame);
  for (const char16_t* name :
       {u"aps_global_apps", u"aps_global", u"pn_global_client", u"asp_apps_global_top", u"asp_apps_global_top_nep"})
    if (vcl::TControl* c = ops::Control(w.Named(name))) c->SetColor(w.vgc_frame);
  for (const char16_t* name :
       {u"imt_apps_page_back", u"asp_apps_global", u"pn_apps_overview", u"pn_global_main_panel", u"apn_global_bottom",
        u"im_metro_statusb", u"im_metro_statusbq", u"pn_metro_disc_listen", u"pn_metro_disc_listenq",
        u"bts_disc_play_close", u"bts_disc_play_closeq", u"pn_bott_hint", u"pn_bott_hintq", u"lb_realtime",
        u"lb_realtimeq", u"lb_realdate", u"lb_realdateq"})
    if (vcl::TControl* c = ops::Control(w.Named(name))) c->Repaint();
  if (vcl::TForm* overlay = w.FindForm(u"fm5000"); overlay && overlay->Visible())
    for (const char16_t* name : {u"im_metro_statusbq5000", u"pn_metro_disc_listenq5000", u"bts_disc_play_closeq5000",
                                 u"pn_bott_hintq5000", u"lb_realtimeq5000", u"lb_realdateq5000"})
      if (vcl::TControl* c = ops::Control(overlay->FindComponent(name))) c->Repaint();
}

// Keeps the timer from firing while the texts are half switched, above all when a wait lets events
// through. RestartBackgroundContent starts it again.
void Tfm1092::StopWebMessages() {
  Step(u"StopWebMessages");
  if (auto* timer = dynamic_cast<vcl::TTimer*>(MainWindowServices()->Named(u"tm_infomess"))) timer->SetEnabled(false);
}

// The labels outnumber the buttons because lb_total_dovrafirst and lb_stat_total_today have no
// button in this list. The alert count and its button are set again from the database in
// StartScreenAndCounts.
void Tfm1092::ZeroOverviewCounters() {
  Step(u"ZeroOverviewCounters");
  TMainWindowServices& w = *MainWindowServices();
  for (const char16_t* name :
       {u"lb_total_dovrafirst", u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
        u"lb_stat_total_history", u"lb_stat_total_today", u"lb_stat_total_imag"})
    ops::SetCaption(w.Named(name), u"0");
  for (const char16_t* name : {u"bt_over_stat_alert", u"bt_over_stat_marketing", u"bt_over_stat_internet",
                               u"bt_over_stat_history", u"bt_over_stat_imag"})
    ops::SetVisible(w.Named(name), false);
}

void Tfm1092::DeleteOverviewMessages() {
  Step(u"DeleteOverviewMessages");
  dm9000->quhv_delete_from_mess_full->ExecSQL();
  // The rows were deleted by a separate statement, so both datasets are closed and reopened to
  // read the table again. The casts give the query and the table one common type, which the loop's
  // list needs.
  for (platform::TDataSet* d : {static_cast<platform::TDataSet*>(dm9000->quhv_syst_mess),
                                static_cast<platform::TDataSet*>(dm9000->tbhv_syst_mess)}) {
    d->Close();
    d->Open();
  }
  MainWindowServices()->Update_Tile_Mess(this);
}

// The turning point of the switch: captions read before this call are in the old language, and the
// steps after it rely on the new texts being in place.
void Tfm1092::SwitchTexts(const std::u16string& code) {
  Step(u"SwitchTexts");
  MainWindowServices()->proc_Dovra_SystemLanguage(1092, code);
}

void Tfm1092::RefreshMainWindow() {
  Step(u"RefreshMainWindow");
  TMainWindowServices& w = *MainWindowServices();
  if (w.proc_block_menu) w.proc_block_menu(this);
  w.texts_comp(this);
  // The clock's timer handler is called directly, so that time and date are written again now and
  // not at the next tick.
  if (w.tm_realtimeTimer) w.tm_realtimeTimer(this);
  for (const char16_t* name : {u"lb_realdate", u"lb_realdateq"})
    if (vcl::TControl* c = ops::Control(w.Named(name))) c->Repaint();
  if (vcl::TForm* overlay = w.FindForm(u"fm5000"); overlay && overlay->Visible())
    for (const char16_t* name : {u"lb_realtimeq5000", u"lb_realdateq5000"})
      if (vcl::TControl* c = ops::Control(overlay->FindComponent(name))) c->Repaint();
}

// The entries pair up by name: "book" takes the caption of mm_book into lb_over_entry_book. The
// picture entry is not in the list and takes its text from asp_10018b. FAlertsTitle is fetched
// here for RestartBackgroundContent, which therefore has to come later.
void Tfm1092::CopyOverviewCaptions() {
  Step(u"CopyOverviewCaptions");
  TMainWindowServices& w = *MainWindowServices();
  for (const char16_t* entry : kOverviewEntries)
    ops::SetCaption(w.Named(u"lb_over_entry_" + std::u16string(entry)),
                    ops::Caption(w.Named(u"mm_" + std::u16string(entry))));
  ops::SetCaption(w.Named(u"lb_over_entry_imag"), ops::Caption(w.Named(u"asp_10018b")));
  ops::SetCaption(w.Named(u"lb_imt_global_main_title"), ops::Caption(w.Named(u"lb_startdovra")) + u" ...");
  BusyHint();
  w.Repaint();
  FAlertsTitle = w.proc_search_one_multi_text(u"fm9930", 9930, 10, &w, nullptr);
}

// Writes to the first record of the master table. An exception between Edit and Post leaves the
// record in edit state, and the handler in RunSwitch then cancels it. The date is in days, so
// subtracting 90 puts it ninety days back.
void Tfm1092::StoreChoice(const std::u16string& code) {
  Step(u"StoreChoice");
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  master.Edit();
  master.FieldByName(u"hv_syst_master_marketing")->SetAsDateTime(platform::Clock().Now() - 90);
  master.FieldByName(u"hv_syst_master_lang_code")->SetAsWideString(code);
  master.Post();
}

// Calls the two message timers' handlers at once, and raises vgb_ready only around those calls.
// The status panel follows the flag, green while it is up and red after it. The captions of the
// overview are then filled from controls that are already translated.
void Tfm1092::RestartBackgroundContent() {
  Step(u"RestartBackgroundContent");
  TMainWindowServices& w = *MainWindowServices();
  const auto caption = [&w](std::u16string_view name) { return ops::Caption(w.Named(name)); };
  const auto hint = [&w](std::u16string_view name) { return ops::Hint(w.Named(name)); };
  w.vgb_add_program_messages = true;
  vcl::TControl* status = ops::Control(w.Named(u"pn_bott_stat"));
  if (status) status->SetColor(kGreen);
  w.vgb_ready = true;
  // Trunc drops the time of day, so the result is a whole day: 45000.75 gives 45000 and then
  // 44900.
  w.vgd_web_info_day = std::trunc(platform::Clock().Now()) - 100;
  // The pairs hold the addresses of the hooks, not copies, so the test and the call work on the
  // main window's own members. A missing timer does not keep its handler from being called.
  for (const auto& [timer, handler] :
       {std::pair{u"tm_marketing", &w.tm_marketingTimer}, std::pair{u"tm_infomess", &w.tm_infomessTimer}}) {
    if (auto* t = dynamic_cast<vcl::TTimer*>(w.Named(timer))) t->SetEnabled(true);
    if (*handler) (*handler)(this);
  }
  w.vgb_ready = false;
  if (status) status->SetColor(kRed);
  // Table B.
  const auto set = [&w](std::u16string_view name, const std::u16string& text) { ops::SetCaption(w.Named(name), text); };
  // The same helper as for captions, but for hints. The alerts title comes from FAlertsTitle, and
  // the about text joins the menu caption and the release with a space; TopBarCaptions reuses that
  // caption afterwards.
  const auto setHint = [&w](std::u16string_view name, const std::u16string& text) {
    ops::SetHint(w.Named(name), text);
  };
  set(u"lb_over_maincaption", caption(u"asp_10001b"));
  set(u"lb_over_subcaption", caption(u"pn_over_head"));
  set(u"bts_over_about", caption(u"mm_help_about") + u" " + w.vgs_release);
  setHint(u"bts_over_about", caption(u"mm_help_about") + u" " + w.vgs_release);
  set(u"bts_over_new", caption(u"mm_book_deta_new"));
  setHint(u"bts_over_new", w.vgs_progtitle + u" - " + caption(u"mm_book_deta_new"));
  setHint(u"bts_over_history", hint(u"mm_help_hvco"));
  setHint(u"bts_over_version", hint(u"mm_help_version"));
  set(u"bts_over_email", caption(u"mm_tool_mail"));
  setHint(u"bts_over_email", hint(u"mm_tool_mail"));
  set(u"bts_over_webs", caption(u"mm_tool_weba"));
  setHint(u"bts_over_webs", hint(u"mm_tool_weba"));
  set(u"lb_over_stat_lib", caption(u"asl_02"));
  set(u"lb_over_stat_org", caption(u"asl_03"));
  set(u"lb_over_stat_alert", FAlertsTitle);
  set(u"lb_over_stat_internet", caption(u"lb_newmess2"));
  set(u"lb_over_stat_history", caption(u"bts_over_history"));
  set(u"lb_over_stat_imag", caption(u"asp_10018b"));
}

void Tfm1092::TopBarCaptions() {
  Step(u"TopBarCaptions");
  TMainWindowServices& w = *MainWindowServices();
  if (vcl::TForm* box = w.FindForm(u"fm9910"))
    ops::SetCaption(
        box->FindComponent(u"lb_form_caption"),
        w.proc_search_one_multi_text(u"lb_form_caption", 9910, 12, box, box->FindComponent(u"lb_form_caption")));
  // Table C.
  ops::SetCaption(w.Named(u"pn_menu_1000"), ops::Caption(w.Named(u"lb_showmenu")));
  ops::SetHint(w.Named(u"pn_menu_1000"), ops::Hint(w.Named(u"lb_showmenu")));
  ops::SetCaption(w.Named(u"pn_quit_1000"), ops::Caption(w.Named(u"asp_10002b")));
  ops::SetHint(w.Named(u"pn_quit_1000"), ops::Hint(w.Named(u"asp_10002b")));
  // Takes the about caption with the release that RestartBackgroundContent has just written, so
  // this step must not run before that one.
  ops::SetHint(w.Named(u"pn_hvco_1000"), ops::Caption(w.Named(u"bts_over_about")));
}

void Tfm1092::TranslatePeople() {
  Step(u"TranslatePeople");
  TMainWindowServices& w = *MainWindowServices();
  if (vcl::TForm* people = w.FindForm(u"fm1210")) {
    w.proc_search_all_multi_text(1210, 0, people);
    w.proc_search_all_multi_text(1210, 1, people);
  }
  ops::SetCaption(w.Named(u"bt_communities"), ops::Caption(w.Named(u"lb_community")));
  ops::SetHint(w.Named(u"bt_communities"), ops::Hint(w.Named(u"lb_community")));
  // One caption is read once and given to five buttons. They may be hidden at this point; setting
  // the text does not show them.
  const std::u16string length = ops::Caption(w.Named(u"lb_over_namelength"));
  for (const char16_t* name : {u"bt_over_stat_alert", u"bt_over_stat_marketing", u"bt_over_stat_internet",
                               u"bt_over_stat_history", u"bt_over_stat_imag"})
    ops::SetCaption(w.Named(name), length);
}

// Nothing is sent unless the user is logged in to the cloud. It runs after StoreChoice, so the new
// language is already in the master table by then.
void Tfm1092::UpdateCloud() {
  Step(u"UpdateCloud");
  TMainWindowServices& w = *MainWindowServices();
  if (!w.vgb_cloud_logged_in) return;
  if (w.BAAS_Update_User_Information) w.BAAS_Update_User_Information(this);
  if (w.BAAS_Kinvey_Create_Logs) w.BAAS_Kinvey_Create_Logs(u"User", u"Modify language", 1);
  if (w.BAAS_Update_Cloud_All) w.BAAS_Update_Cloud_All(u"all");
}

// Leaves everything as it was if the collection is not active, has no settings record or has no
// names in the new language. On success the database and the settings form's copies get the same
// four texts. SearchList reads one of those copies, so this step comes first.
void Tfm1092::FourthCollectionNames(const std::u16string& code) {
  Step(u"FourthCollectionNames");
  auto* settings = dynamic_cast<Tfm1090*>(MainWindowServices()->FindForm(u"fm1090"));
  if (!settings || !settings->vgb_free_active) return;
  dve::TDVETable sett(nullptr);
  sett.SetDatabaseName("DBBrevane");
  sett.SetTableName(u"hv_free_sett");
  sett.Open();
  if (sett.Eof()) return;
  dve::TDVEQuery names(nullptr);
  names.SetDatabaseName("DBBrevane");
  names.SQL().Add(u"select * from hv_free_lang where hv_free_lang_lang = :lang and hv_free_lang_number = :number");
  names.ParamByName(u"lang")->SetAsWideString(code);
  names.ParamByName(u"number")->SetAsInteger(sett.FieldByName(u"hv_free_sett_number")->AsInteger());
  names.Open();
  if (names.Eof()) return;
  // The edit starts only after a row of names has been found, so none of the early returns leaves
  // a record in edit state.
  sett.Edit();
  sett.FieldByName(u"hv_free_sett_lang")->SetAsWideString(code);
  std::u16string* copies[] = {&settings->vgs_free_text_cp, &settings->vgs_free_text_cs, &settings->vgs_free_text_lp,
                              &settings->vgs_free_text_ls};
  const char16_t* forms[] = {u"CP", u"CS", u"LP", u"LS"};
  // Both arrays must keep the same order, since one index serves them. For i = 0 the text of
  // hv_free_lang_main_CP goes to hv_free_sett_text_CP and to vgs_free_text_cp.
  for (size_t i = 0; i < 4; ++i) {
    const std::u16string text = names.FieldByName(u"hv_free_lang_main_" + std::u16string(forms[i]))->AsWideString();
    sett.FieldByName(u"hv_free_sett_text_" + std::u16string(forms[i]))->SetAsWideString(text);
    *copies[i] = text;
  }
  sett.Post();
}

void Tfm1092::FourthCollectionHeader(const std::u16string& code) {
  Step(u"FourthCollectionHeader");
  RefreshFreeHeader(*MainWindowServices(), code);
}

// Sets the header in two stages. The translated label, from the form or by its key, is the
// fallback; a help header stored for the given language then replaces it. If the query finds no
// row, the fallback stays.
void RefreshFreeHeader(TMainWindowServices& w, const std::u16string& code) {
  if (vcl::TForm* kinds = w.FindForm(u"fm3001")) {
    w.proc_search_all_multi_text(3001, 0, kinds);
    w.vgs_free_header = ops::Caption(kinds->FindComponent(u"lb_free_head"));
  } else {
    w.vgs_free_header = w.TextByKey(u"lb_free_head", 3001, 0);
  }
  dve::TDVEQuery help(nullptr);
  help.SetDatabaseName("DBBrevane");
  help.SQL().Add(
      u"select hv_syst_help_header from hv_syst_help where hv_syst_help_num = '83' and hv_syst_help_lang = :lang");
  help.ParamByName(u"lang")->SetAsWideString(code);
  help.Open();
  if (!help.Eof()) w.vgs_free_header = help.FieldByName(u"hv_syst_help_header")->AsWideString();
}

// Clears the person and address left by an earlier request before asking again with empty fields.
// A result of 0 means no weather is shown, and the top panel then gets the plain program title.
void Tfm1092::OwnersWeather() {
  Step(u"OwnersWeather");
  TMainWindowServices& w = *MainWindowServices();
  w.vgs_meteo_caller = u"hvco";
  for (std::u16string* part : {&w.vgs_meteo_person, &w.vgs_meteo_address, &w.vgs_meteo_zipcode, &w.vgs_meteo_city,
                               &w.vgs_meteo_state, &w.vgs_meteo_country})
    part->clear();
  w.vgb_hint_hold = true;
  // Without the weather module the weather counts as off.
  const int32_t weather = w.Meteo_Main ? w.Meteo_Main(u"over", u"hvco", u"", u"", u"", u"", u"", u"") : 0;
  if (weather == 0) ops::SetCaption(w.Named(u"pn_metro_top"), u" Dovra");
}

void Tfm1092::StartScreenAndCounts() {
  Step(u"StartScreenAndCounts");
  TMainWindowServices& w = *MainWindowServices();
  if (w.Prepare_APS_Global) w.Prepare_APS_Global(this);
  w.Repaint();
  if (w.Show_New_Menu) w.Show_New_Menu(u"pn_over_clear");
  w.Repaint();
  if (w.Initalize_Imag_and_Check_Imag_new) w.Initalize_Imag_and_Check_Imag_new(this);
  w.update_menu_totals(u"all");
  if (w.proc_start_alerts) w.proc_start_alerts(u"self");
  dve::TDVEQuery count(nullptr);
  count.SetDatabaseName("DBBrevane");
  count.SQL().Add(u"select count(*) as mycount from hv_syst_alert");
  count.Open();
  // A count query gives one row even for an empty table, so no test for the end is needed. With 3
  // alerts the label reads "3" in bold and the button shows; with 0 it reads "0" in plain type and
  // the button is hidden. The alerts are started above, before they are counted.
  const int32_t alerts = count.FieldByName(u"mycount")->AsInteger();
  ops::SetCaption(w.Named(u"lb_stat_total_alert"), platform::IntToStr(alerts));
  if (vcl::TControl* label = ops::Control(w.Named(u"lb_stat_total_alert")))
    label->Font().SetStyle(alerts > 0 ? vcl::TFontStyles{vcl::fsBold} : vcl::TFontStyles{});
  ops::SetVisible(w.Named(u"bt_over_stat_alert"), alerts > 0);
  w.Update_Tile_Mess(this);
}

void Tfm1092::SearchList() {
  Step(u"SearchList");
  TMainWindowServices& w = *MainWindowServices();
  const auto caption = [&w](std::u16string_view name) { return ops::Caption(w.Named(name)); };
  // These forms are translated first, because the first entry of the list below is read from
  // fm8100 when that form exists.
  for (const auto& [number, name] : {std::pair{1190, u"fm1190"}, std::pair{8100, u"fm8100"}})
    if (vcl::TForm* f = w.FindForm(name)) w.proc_search_all_multi_text(number, 0, f);
  ops::SetCaption(w.Named(u"bt_over_globsearch"), caption(u"mm_search"));
  auto* list = dynamic_cast<vcl::TComboBox*>(w.Named(u"cx_over_search"));
  if (!list) return;
  platform::TStringList& items = list->Items();
  items.Clear();
  items.Add(w.FindForm(u"fm8100") ? ops::Caption(w.NamedOn(u"fm8100", u"rb_lendall"))
                                  : w.proc_search_one_multi_text(u"rb_lendall", 8100, 0, &w, nullptr));
  items.Add(u"Dovra");
  // The zero pads the number to two digits: 3 gives asp_10003b and 10 gives asp_10010b. The order
  // of the numbers is the order in the list, which is why 18 stands between 8 and 9.
  for (int32_t n : {3, 4, 5, 6, 7, 8, 18, 9, 10, 11, 12, 13})
    items.Add(caption(u"asp_100" + std::u16string(n < 10 ? u"0" : u"") + platform::IntToStr(n) + u"b"));
  items.Add(caption(u"lb_view_pass_HM"));
  items.Add(caption(u"lb_medc_main_desc"));
  auto* settings = dynamic_cast<Tfm1090*>(w.FindForm(u"fm1090"));
  // The fourth collection is listed only while it is active, under the name that
  // FourthCollectionNames has stored. The list then has 17 entries instead of 16, and the
  // drop-down count below follows, so that all of them show without scrolling.
  if (settings && settings->vgb_free_active) items.Add(settings->vgs_free_text_cp);
  list->SetDropDownCount(items.Count());
  list->SetItemIndex(0);
}

// Rewrites the stored alert texts in the current language. It serves as step 26 and also as the
// main window's callback, so it opens both tables itself and does not rely on earlier steps. Only
// alerts for "plan" and "hist" are touched.
bool Tfm1092::Update_Text_Alert_Plan() {
  TMainWindowServices& w = *MainWindowServices();
  dve::TDVETable& alerts = *dm9000->tbhv_syst_alert;
  dve::TDVETable plans(nullptr);
  plans.SetDatabaseName("DBBrevane");
  plans.SetTableName(u"hv_plan_hist");
  for (dve::TDVETable* t : {&alerts, &plans}) {
    t->Close();
    t->Open();
    t->First();
  }
  const std::u16string calendar = ops::Caption(w.Named(u"mm_plan"));
  for (alerts.First(); !alerts.Eof(); alerts.Next()) {
    if (alerts.FieldByName(u"hv_syst_alert_view")->AsWideString() != u"plan" ||
        alerts.FieldByName(u"hv_syst_alert_view_detail")->AsWideString() != u"hist")
      continue;
    const platform::TDateTime when = alerts.FieldByName(u"hv_syst_alert_datetime")->AsDateTime();
    // An alert whose appointment is not found keeps its old text. Locate also moves the plans
    // table to the right record, from which description and place are read below; the date is the
    // alert's own.
    if (!plans.Locate(u"hv_plan_hist_id", alerts.FieldByName(u"hv_syst_alert_view_id")->AsInteger(), {})) continue;
    alerts.Edit();
    alerts.FieldByName(u"hv_syst_alert_view_text")->SetAsWideString(calendar);
    alerts.FieldByName(u"hv_syst_alert_message")
        ->SetAsWideString(AlertTextOf(w, when, plans.FieldByName(u"hv_plan_hist_desc")->AsWideString(),
                                      plans.FieldByName(u"hv_plan_hist_info")->AsWideString()));
    alerts.Post();
  }
  for (dve::TDVETable* t : {&alerts, &plans}) {
    t->Close();
    t->Open();
  }
  return true;
}

// Runs last among the steps, when the texts and the collection names the menu may show are in
// place. The menu's heading gets its word again and the text beside it is emptied.
void Tfm1092::RebuildMenu() {
  Step(u"RebuildMenu");
  TMainWindowServices& w = *MainWindowServices();
  if (w.CalcMetroGlobalMenu) w.CalcMetroGlobalMenu(u"all");
  if (vcl::TControl* panel = ops::Control(w.Named(u"pn_global_main_panel"))) panel->Repaint();
  ops::SetCaption(w.Named(u"lb_menu_menu"), ops::Caption(w.Named(u"lb_menuword")));
  ops::SetCaption(w.Named(u"lb_menu_text"), u"");
}

// Ends the switch on both paths, after success and after an exception. The hint's hold is released
// before the empty hint is shown, and the busy flag is lowered before the status goes back to "G".
void Tfm1092::EndSwitch() {
  Step(u"EndSwitch");
  TMainWindowServices& w = *MainWindowServices();
  if (vcl::TForm* settings = w.FindForm(u"fm1090")) settings->Close();
  Close();
  w.vgb_ready = true;
  w.vgb_busy = false;
  ops::SetCaption(w.Named(u"lb_alerts_update_status"), u"");
  w.vgb_hint_hold = false;
  w.show_metro_hint(u"", u"");
  // Cuts the last four characters off the heading and trims the rest, so "Welcome ..." with 11
  // characters becomes "Welcome". A heading shorter than four gives an empty title, and the size
  // test keeps the subtraction from wrapping round.
  const std::u16string head = ops::Caption(w.Named(u"pn_over_head"));
  ops::SetCaption(w.Named(u"lb_imt_global_main_title"),
                  platform::Trim(head.substr(0, head.size() >= 4 ? head.size() - 4 : 0)));
  w.vgb_medc_remind = true;
  if (auto* cloud = dynamic_cast<vcl::TTimer*>(w.NamedOn(u"fm7000", u"tm_dovracloud"))) cloud->SetEnabled(true);
  if (!w.vgb_busy) w.proc_status(0, u"G");
}

}  // namespace dovra
