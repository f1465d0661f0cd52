/*
 * Lets the user pick the program's language and puts the pick into force at once. Showing fills
 * the list and notes the language then in force; a pick stores its code, reloads the texts and
 * rereads the captions; OK merely ends the dialog, while Cancel compares against the noted
 * language and switches to English if it differs. The code is kept in step in this form, in the
 * settings form if that exists, and in the first row of the master table. A timer drives the
 * header clock and is stopped around the slow text load and before the dialog ends.
 */
#include "app/shell/hv9920.h"

#include <algorithm>

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/FormLinks.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm9920", .Make = vcl::MakeForm<Tfm9920>});

constexpr int32_t kHeight = 272;
constexpr int32_t kHeader = 75;

}  // namespace

Tfm9920::Tfm9920(platform::TComponent* owner) : TMetroForm(owner, u"fm9920") {
  using vcl::Make;
  // The table's width may be smaller than the layout can bear, so 583 is the least used.
  const int32_t width = std::max(SetMetroFormWidth(u"fm9920"), 583);
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnMoveSizeEnd = [this](platform::TObject*) { PlaceOnWorkArea(*this); }});
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  lb_hvco_progname->SetWidth(width - 260);
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im9920_lang", .Stretch = true});
  const TDialogClock clock = MakeDialogClock(AdvSmoothPanel3, width);
  lb_realtime = clock.lb_realtime;
  lb_realdate = clock.lb_realdate;
  // Stays hidden. It gives the translation a control to write to, and CaptionFromWindow then
  // copies the result into the header.
  lb_choose_lang =
      Make<vcl::TLabel>(u"lb_choose_lang", this, {.Caption = u"Choose the language of the program", .Visible = false});

  const int32_t bodyW = width - 10, bodyH = kHeight - kHeader - 10;
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = bodyW - 8;
  // Centres the row of list, gap of 10 and tile of 55. At a width of 583, inner is 573 - 8 = 565
  // and the left is (565 - 365) / 2 = 100, so the tile starts at 410.
  const int32_t listW = 300, listLeft = (inner - listW - 10 - 55) / 2;
  cx_lang = Make<vcl::TComboBox>(u"cx_lang", pn_004,
                                 {.Bounds = {listLeft, 34, listW, 26},
                                  .Style = vcl::csDropDownList,
                                  .DropDownCount = 10,
                                  .TextRole = vcl::trByCode,
                                  .Color = vcl::clWhite,
                                  .Font = {.Name = u"Tahoma", .Height = -15, .Color = 0x646464},
                                  .TabOrder = 0});
  cx_lang->OnChange = [this](platform::TObject* s) { cx_langChange(s); };
  pg_9920 = Make<pack::TSmoothProgressBar>(u"pg_9920", pn_004,
                                           {.Bounds = {listLeft, 64, listW, 4}, .Position = 1, .Visible = false});
  lb_hint_9920 = Make<vcl::TLabel>(u"lb_hint_9920", pn_004,
                                   {.Bounds = {listLeft, 70, listW, 16},
                                    .AutoSize = false,
                                    .Transparent = true,
                                    .Caption = u"",
                                    .TextRole = vcl::trFixed,
                                    .Font = white});
  bt_ok = MakeDialogTile(u"bt_ok", pn_004,
                         {.Bounds = {listLeft + listW + 10, 20, 55, 55},
                          .Picture = u"im1005_go",
                          .Default = true,
                          .Caption = u"",
                          .TextRole = vcl::trFixed,
                          .TabOrder = 1});
  bt_ok->SetTag(100501);
  bt_ok->OnClick = [this](platform::TObject* s) { bt_okClick(s); };
  bt_cancel = MakeDialogTile(u"bt_cancel", pn_004,
                             {.Bounds = {inner - 128, bodyH - 8 - 32, 120, 24},
                              .Cancel = true,
                              .Caption = u"Quit",
                              .TextRole = vcl::trByCode,
                              .TabOrder = 2});
  bt_cancel->OnClick = [this](platform::TObject* s) { bt_cancelClick(s); };

  // Returns a function that looks the text up when the hint is wanted, not now, so that the line
  // follows a language picked later. The name is copied into a string of its own because the
  // function outlives this call.
  const auto fromWindow = [](std::u16string_view name, bool hint) {
    return [name = std::u16string(name), hint]() -> std::u16string {
      TMainWindowServices* w = MainWindowServices();
      platform::TComponent* c = w ? w->Named(name) : nullptr;
      return (hint ? ops::Hint(c) : ops::Caption(c)) + u".";
    };
  };
  HoverHint(*bt_cancel, fromWindow(u"mm_file_exit", true), [this](const std::u16string& t) { ShowHintLine(t); });
  HoverHint(*bt_ok, fromWindow(u"lb_bg_hvco_start", false), [this](const std::u16string& t) { ShowHintLine(t); });

  // Made disabled; FormActivate starts it. At 777 ms the clock is never refreshed less often than
  // once a second while messages are handled.
  tm_realtime = Make<vcl::TTimer>(u"tm_realtime", this, {.Interval = 777, .Enabled = false});
  tm_realtime->OnTimer = [this](platform::TObject* s) { tm_realtimeTimer(s); };

  if (TMainWindowServices* w = MainWindowServices())
    w->RegisterLink(TLanguageChooserLink{.Form = this, .pg_9920 = pg_9920});
}

// Used on show and again after each pick. The translation of this form must come first, since
// lb_choose_lang is read from it right afterwards.
void Tfm9920::CaptionFromWindow() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(9920, 0, this);
  if (vcl::TForm* books = w->FindForm(u"fm1110")) w->proc_search_all_multi_text(1110, 0, books);
  lb_hvco_progname->SetCaption(ops::Caption(w->Named(u"asp_10001b")));
  lb_hvco_info->SetCaption(lb_choose_lang->Caption());
  // The translation may have given the tile a caption; it shows a picture alone, so the text is
  // emptied again and the wording goes into the hint.
  bt_ok->SetCaption(u"");
  bt_ok->SetHint(ops::Caption(w->Named(u"lb_bg_hvco_start")));
}

void Tfm9920::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  PlaceOnWorkArea(*this);
  lb_hint_9920->SetCaption(u"");
  if (w) {
    w->ShowEmptyFormAndClose(this);
    w->Set_MetroForm(this);
    ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info, lb_realtime, lb_realdate, lb_hint_9920});
    CaptionFromWindow();
    bt_cancel->SetCaption(ops::Caption(w->Named(u"pn_quit_1000")));
    cx_lang->Font().SetName(w->vgs_fontname);
    cx_lang->Font().SetColor(w->vgc_dark);
    pg_9920->SetProgressColor(w->vgc_text);
    lb_hint_9920->Font().SetName(w->vgs_fontname);
    // A first value for the language; a code held by the settings form replaces it below.
    vgs_lang = w->CurrentLanguage();
  }
  // The settings form's list: its entries and its choice.
  if (auto* settings = dynamic_cast<Tfm1090*>(w ? w->FindForm(u"fm1090") : nullptr)) {
    cx_lang->Items().Assign(&settings->cx_sett_glob_language->Items());
    cx_lang->SetItemIndex(settings->cx_sett_glob_language->ItemIndex());
    if (!settings->vgs_lang.empty()) vgs_lang = settings->vgs_lang;
  } else {
    // Without the settings form the list is filled directly, and vgs_lang is handed over for the
    // choice.
    FillEnabledLanguages(*cx_lang, vgs_lang);
  }
  pg_9920->SetPosition(1);
  // Taken only after the settings form had its say. Noted earlier, a differing code from there
  // would look to bt_cancelClick like a pick by the user.
  vgs_lang_before = vgs_lang;
  // Called by hand so that the clock has its text before the first tick.
  tm_realtimeTimer(this);
}

void Tfm9920::FormActivate(platform::TObject*) {
  tm_realtime->SetEnabled(true);
  bt_ok->SetFocus();
}

// Writes the code to every place that keeps it. The data module and its master table must exist by
// now; the table is opened if needed and stays open.
void Tfm9920::StoreLanguage(const std::u16string& code) {
  vgs_lang = code;
  if (auto* settings =
          dynamic_cast<Tfm1090*>(MainWindowServices() ? MainWindowServices()->FindForm(u"fm1090") : nullptr))
    settings->vgs_lang = code;
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  // The field can be set only between Edit and Post, and the row is written by Post.
  master.Edit();
  master.FieldByName(u"hv_syst_master_lang_code")->SetAsWideString(code);
  master.Post();
}

void Tfm9920::cx_langChange(platform::TObject*) {
  const int32_t index = cx_lang->ItemIndex();
  // An index of -1 means that nothing is selected, and there is no entry to take a code from.
  if (index < 0) return;
  TMainWindowServices* w = MainWindowServices();
  vcl::Screen().SetCursor(vcl::crHourGlass);
  // Puts the cursor back on every way out, the early return included.
  platform::TScopeExit cursorBack([] { vcl::Screen().SetCursor(vcl::crDefault); });
  // The first two characters of an entry are its language code, so entries in the list have to
  // begin with it.
  StoreLanguage(cx_lang->Items().Strings(index).substr(0, 2));
  pg_9920->SetPosition(1);
  pg_9920->SetVisible(true);
  bt_ok->SetFocus();
  // Painted at once, because the load that follows keeps the message loop from doing it.
  pg_9920->Repaint();
  // No clock tick falls into the load; the timer starts again once the captions are new.
  tm_realtime->SetEnabled(false);
  if (!w) return;
  w->proc_Dovra_SystemLanguage(9920, vgs_lang);
  CaptionFromWindow();
  tm_realtimeTimer(this);
  tm_realtime->SetEnabled(true);
  pg_9920->SetVisible(false);
  // Menu captions mark their access key with "&", which a tile would show: "&Quit" becomes "Quit".
  bt_cancel->SetCaption(platform::Trim(platform::ReplaceAll(ops::Caption(w->Named(u"mm_file_exit")), u"&", u"")));
  Repaint();
}

void Tfm9920::bt_okClick(platform::TObject*) {
  tm_realtime->SetEnabled(false);
  SetModalResult(vcl::mrOk);
}

void Tfm9920::bt_cancelClick(platform::TObject*) {
  // Compares codes, not clicks: going to another language and back to the first leaves nothing to
  // undo.
  if (vgs_lang != vgs_lang_before) {
    // A language was picked: the program ends in English.
    vcl::Screen().SetCursor(vcl::crHourGlass);
    platform::TScopeExit cursorBack([] { vcl::Screen().SetCursor(vcl::crDefault); });
    // Index 2 needs at least three entries; a shorter list keeps its selection, while the stored
    // code becomes EN in both cases.
    if (cx_lang->Items().Count() > 2) cx_lang->SetItemIndex(2);
    StoreLanguage(u"EN");
    pg_9920->SetPosition(1);
    pg_9920->SetVisible(true);
    pg_9920->Repaint();
    if (TMainWindowServices* w = MainWindowServices()) w->proc_Dovra_SystemLanguage(9920, u"EN");
  }
  tm_realtime->SetEnabled(false);
  SetModalResult(vcl::mrCancel);
}

void Tfm9920::tm_realtimeTimer(platform::TObject*) {
  ShowDialogClock(*lb_realtime, *lb_realdate);
}

void Tfm9920::ShowHintLine(const std::u16string& text) {
  lb_hint_9920->SetCaption(text);
  // Repainted right away so that the line changes with the pointer even if other messages are
  // waiting.
  lb_hint_9920->Repaint();
}

}  // namespace dovra
