/*
 * Asks for the start password in a modal dialog with a running clock and ends in mrOk or mrCancel.
 * The constructor builds the hidden controls and wires their events; FormShow then takes texts and
 * colours from the main window and resets what an earlier showing left behind, and FormActivate
 * starts the timer and focuses the edit. bt_okClick checks the entry, may replace a plainly stored
 * password by its hash, and counts failures in FWrong. Closing without mrOk passes through a short
 * pause in AdvMetroFormCloseQuery. The main window services can be null, so the handlers test them
 * before use.
 */
#include "app/shell/hv1005.h"

#include <algorithm>

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/HelpWindows.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/StartPassword.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// The value itself is not read; its initializer matters, since it runs at static initialisation
// and lets the form be made by its name.
const bool registered = vcl::RegisterForm({.Name = u"fm1005", .Make = vcl::MakeForm<Tfm1005>});

constexpr int32_t kHeight = 272;
// Taken off the height together with 10 for the borders: 272 - 75 - 10 leaves a body of 187.
constexpr int32_t kHeader = 75;
constexpr uint32_t kExitWaitMs = 200;

// Makes a title of a menu caption: "Lock ..." becomes "Lock". The trim has to follow the
// replacement, because the space reaches the end of the text once the dots are gone.
std::u16string WithoutDots(const std::u16string& text) {
  return platform::Trim(platform::ReplaceAll(text, u"...", u""));
}

}  // namespace

Tfm1005::Tfm1005(platform::TComponent* owner) : TMetroForm(owner, u"fm1005") {
  using vcl::Make;
  // The layout below counts on at least 493, so a smaller width from the table is raised to that.
  const int32_t width = std::max(SetMetroFormWidth(u"fm1005"), 493);
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { AdvMetroFormCloseQuery(s, canClose); },
         .OnMoveSizeEnd = [this](platform::TObject*) { PlaceOnMonitor(); },
         .OnClick = [this](platform::TObject* s) { bt_cancel2Click(s); }});
  // With KeyPreview on, the form sees a key before the focused edit does, so F1 and Esc work while
  // a password is being typed.
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) {
    AdvMetroFormKeyDown(s, key, shift);
  };
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  lb_hvco_progname->SetWidth(width - 260);
  lb_hvco_info->SetVisible(false);
  imt_show = Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                                      {.Bounds = {15, 5, 64, 64}, .Picture = u"im1005_lock", .Stretch = true});
  const TDialogClock clock = MakeDialogClock(AdvSmoothPanel3, width);
  lb_realtime = clock.lb_realtime;
  lb_realdate = clock.lb_realdate;
  // lb_pw and lb_empty stay hidden and just store words: the first for the title that counts wrong
  // entries, the second for the text hint of the edit.
  lb_pw = Make<vcl::TLabel>(u"lb_pw", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  lb_empty = Make<vcl::TLabel>(u"lb_empty", this, {.Caption = u"Password", .Visible = false});

  const int32_t bodyW = width - 10, bodyH = kHeight - kHeader - 10;
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = bodyW - 8;
  // Centres the edit (245), a gap (10) and the go tile (55) as one group. At width 493, inner is
  // 475 and editLeft is 165 / 2 = 82, so the tile starts at 82 + 255 = 337.
  const int32_t editLeft = (inner - 245 - 10 - 55) / 2;
  ed_password = Make<vcl::TEdit>(u"ed_password", pn_004,
                                 {.Bounds = {editLeft, 34, 245, 26},
                                  .MaxLength = 100,
                                  .PasswordChar = u'*',
                                  .Text = u"",
                                  .Color = vcl::clWhite,
                                  .Font = {.Name = u"Tahoma", .Height = -15, .Color = 0x646464},
                                  .TabOrder = 0});
  bt_go = MakeDialogTile(u"bt_go", pn_004,
                         {.Bounds = {editLeft + 255, 20, 55, 55},
                          .Picture = u"im1005_go",
                          .Default = true,
                          .Caption = u"",
                          .TextRole = vcl::trFixed,
                          .TabOrder = 1});
  bt_go->OnClick = [this](platform::TObject* s) { bt_okClick(s); };
  lb_hint_1005 = Make<vcl::TLabel>(u"lb_hint_1005", pn_004,
                                   {.Bounds = {editLeft, 66, 245, 16},
                                    .AutoSize = false,
                                    .Transparent = true,
                                    .Caption = u"",
                                    .TextRole = vcl::trFixed,
                                    .Font = white});
  bt_question = MakeDialogTile(
      u"bt_question", pn_004,
      {.Bounds = {8, bodyH - 8 - 32, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed, .TabOrder = 2});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_cancel = MakeDialogTile(u"bt_cancel", pn_004,
                             {.Bounds = {inner - 128, bodyH - 8 - 32, 120, 24},
                              .Cancel = true,
                              .Caption = u"Quit",
                              .TextRole = vcl::trFixed,
                              .TabOrder = 3});
  bt_cancel->OnClick = [this](platform::TObject* s) { bt_cancel2Click(s); };
  // A click on the bare body, like one on the form itself, leaves the dialog just as Quit does.
  pn_004->OnClick = [this](platform::TObject* s) { bt_cancel2Click(s); };

  // Hints of the tiles under the mouse.
  const auto hover = [this](pack::TMetroTile* tile, std::function<std::u16string()> text) {
    HoverHint(*tile, std::move(text), [this](const std::u16string& t) { ShowHintLine(t); });
  };
  // Returns a function that looks the component up at hover time, so the hint follows the main
  // window's current texts. The name is copied into the closure, which outlives this constructor.
  const auto fromWindow = [](std::u16string_view name, bool hint) {
    return [name = std::u16string(name), hint]() -> std::u16string {
      TMainWindowServices* w = MainWindowServices();
      if (!w) return u"";
      platform::TComponent* c = w->Named(name);
      return (hint ? ops::Hint(c) : ops::Caption(c)) + u".";
    };
  };
  hover(bt_cancel, fromWindow(u"mm_file_exit", true));
  hover(bt_go, fromWindow(u"lb_bg_hvco_start", false));
  hover(bt_question, []() -> std::u16string {
    TMainWindowServices* w = MainWindowServices();
    if (!w || !w->vgb_texts_active) return u".";
    // FindExact answers with a pointer that is null when the text is not found; the hint is then a
    // lone full stop.
    const std::u16string* text = w->Texts().FindExact(u"lb_title", 8000, 9950);
    return (text ? *text : std::u16string()) + u".";
  });

  // Made stopped: FormActivate turns it on, and a right password turns it off again.
  tm_realtime = Make<vcl::TTimer>(u"tm_realtime", this, {.Interval = 777, .Enabled = false});
  tm_realtime->OnTimer = [this](platform::TObject* s) { tm_realtimeTimer(s); };
}

void Tfm1005::PlaceOnMonitor() {
  PlaceOnWorkArea(*this);
}

// Runs at each showing, so it must undo the state of the one before. Without a main window the
// captions and colours of the constructor stay, but the reset below still takes place.
void Tfm1005::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  PlaceOnMonitor();
  if (w) {
    w->Set_MetroForm(this);
    ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info, lb_realtime, lb_realdate, lb_hint_1005});
    ed_password->SetColor(w->vgc_text);
    ed_password->Font().SetColor(w->vgc_dark);
    ed_password->Font().SetName(w->vgs_fontname);
    lb_hint_1005->Font().SetName(w->vgs_fontname);
    w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
    lb_hvco_progname->SetCaption(WithoutDots(ops::Caption(w->Named(u"mm_file_password"))));
    w->proc_search_all_multi_text(1005, 0, this);
    if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
    bt_question->SetCaption(HelpTileCaption(*w));
    bt_cancel->SetCaption(ops::Caption(w->Named(u"pn_quit_1000")));
    bt_go->SetHint(ops::Caption(w->Named(u"lb_bg_hvco_start")));
    lb_pw->SetCaption(ops::Caption(w->Named(u"mm_file_password")));
  }
  lb_hvco_info->SetCaption(u"");
  for (pack::TMetroTile* t : {bt_go, bt_cancel, bt_question}) t->SetEnabled(true);
  // Takes back the accent colour that AdvMetroFormCloseQuery gives the Quit tile on the way out.
  bt_cancel->SetLook(pack::tsNormal, kDialogTileNormal);
  ed_password->SetText(u"");
  // Read after the text pass above, so that a caption set there is the one that shows.
  ed_password->SetTextHint(lb_empty->Caption());
  lb_hint_1005->SetCaption(u"");
  lb_hint_1005->SetVisible(false);
  FWrong = 0;
  // Fills the clock at once; otherwise it would wait for the timer, which is not yet running here.
  tm_realtimeTimer(this);
}

void Tfm1005::FormActivate(platform::TObject*) {
  tm_realtime->SetEnabled(true);
  if (TMainWindowServices* w = MainWindowServices()) {
    w->vgb_hint_hold = false;
    w->show_metro_hint(u"", u"");
  }
  // FormShow hid the line; it comes back, still empty, when the form becomes active.
  lb_hint_1005->SetVisible(true);
  ed_password->SetFocus();
}

// Reads the stored password, checks the entry against it and either closes with mrOk or counts a
// failure and stays open.
void Tfm1005::bt_okClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (w) w->vgs_prevform = u"MET-" + Name();
  std::u16string stored;
  dve::TDVETable* whoami = dm9000 ? dm9000->tbhv_syst_whoami : nullptr;
  if (whoami && whoami->Active()) {
    // The first row holds the password. With no row, a closed table or no data module, stored
    // stays empty and goes to the check like that.
    whoami->First();
    if (!whoami->Eof()) stored = whoami->FieldByName(u"hv_syst_whoami_password")->AsWideString();
  }
  std::u16string typed = ed_password->Text();
  // Emptied before the check, so the text is gone from the screen whatever the result and the next
  // try starts blank.
  ed_password->SetText(u"");
  const TStartPasswordCheck check = VerifyStartPassword(typed, stored);
  // Rewriting needs a right entry, a password still stored plainly and a table to write to; an
  // entry of blanks alone is left as it is.
  if (check.Right && check.StoredPlain && whoami && !platform::Trim(typed).empty()) {
    // An earlier version kept the password as typed: it is stored hashed now.
    whoami->Edit();
    whoami->FieldByName(u"hv_syst_whoami_password")->SetAsWideString(HashStartPassword(typed));
    whoami->Post();
  }
  // Overwrites the local copy with zeros. This has to follow the hashing above, which still needs
  // the text.
  std::fill(typed.begin(), typed.end(), u'\0');
  if (check.Right) {
    // Locks the tiles so that no second click arrives while the dialog is closing.
    for (pack::TMetroTile* t : {bt_cancel, bt_go, bt_question}) t->SetEnabled(false);
    tm_realtime->SetEnabled(false);
    SetModalResult(vcl::mrOk);
    return;
  }
  ed_password->SetFocus();
  ++FWrong;
  // Shows the count in the title, for example "Password (2)" after the second failure.
  lb_hvco_progname->SetCaption(lb_pw->Caption() + u" (" + platform::IntToStr(FWrong) + u")");
  // The count was raised just before, so the fifth failure makes 5 > 4 and cancels the dialog.
  if (FWrong > 4) SetModalResult(vcl::mrCancel);
}

void Tfm1005::bt_cancel2Click(platform::TObject*) {
  SetModalResult(vcl::mrCancel);
}

void Tfm1005::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1005::AdvMetroFormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // Setting key to 0 marks it as handled, so the focused control does not get it as well.
  if (key == 112 && bt_question->Enabled() && w && w->proc_help) {  // F1
    key = 0;
    w->proc_help(lb_hvco_progname->Caption(), u"-1");
  } else if (key == 27) {
    key = 0;
    SetModalResult(vcl::mrCancel);
  }
}

void Tfm1005::AdvMetroFormCloseQuery(platform::TObject*, bool& canClose) {
  canClose = true;
  // The right password closes without delay; the other ways out go through the pause below.
  if (ModalResult() == vcl::mrOk) return;
  // The way out shows for a moment before the program ends.
  TMainWindowServices* w = MainWindowServices();
  ShowHintLine((w ? ops::Hint(w->Named(u"mm_file_exit")) : std::u16string()) + u".");
  bt_cancel->SetLook(pack::tsNormal,
                     {.Color = w ? w->vgc_accent : 0x2222B2, .BorderColor = vcl::clWhite, .TextColor = vcl::clWhite});
  // Drawn now, because the sleep holds this thread and a queued paint would come too late to be
  // seen.
  bt_cancel->Repaint();
  platform::Clock().Sleep(kExitWaitMs);
}

void Tfm1005::tm_realtimeTimer(platform::TObject*) {
  // Serves both the timer and the direct call in FormShow.
  ShowDialogClock(*lb_realtime, *lb_realdate);
}

void Tfm1005::ShowHintLine(const std::u16string& text) {
  lb_hint_1005->SetCaption(text);
  // Draws the text at once, which the close query relies on before it sleeps.
  lb_hint_1005->Repaint();
}

}  // namespace dovra
