/*
 * Builds the progress form in code and supplies what its other methods share: the controls, the
 * built-in text lookup and the stored refusal. The constructor makes the hidden form, then its
 * controls and timer, and registers with the main window last. Colours wait for FormShow, and
 * Refuse fills what Refusal() hands out.
 */
#include "app/startup/hv9940.h"

#include "app/startup/hv9941.h"
#include "app/system/MainWindowServices.h"
#include "data/StartTexts.h"

namespace dovra {

namespace {
constexpr vcl::TColor kWhite = 0xFFFFFF;
}

Tfm9940::Tfm9940(platform::TComponent* owner, Tfm9941* overlay) : TForm(owner, u"fm9940"), FOverlay(overlay) {
  using vcl::Make;
  // Made by the entry after the overlay, it finds it among the forms.
  for (int32_t i = 0; !FOverlay && i < vcl::Screen().FormCount(); ++i)
    FOverlay = dynamic_cast<Tfm9941*>(vcl::Screen().Forms(i));
  Apply({.ClientWidth = 323,
         .ClientHeight = 65,
         .BorderStyle = vcl::bsNone,
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  pn_all = Make<vcl::TPanel>(u"pn_all", this, {.Align = vcl::alClient, .Caption = u""});
  pn_move = Make<vcl::TPanel>(u"pn_move", pn_all, {.Bounds = {0, 0, 323, 4}, .Caption = u""});
  pn_upgrade = Make<vcl::TPanel>(u"pn_upgrade", pn_all, {.Bounds = {0, 4, 323, 10}, .Caption = u""});
  // The three rows are 16 apart. Each bar starts 1 below its label and is 2 lower in height, so it
  // sits centred: label 17 to 31, bar 18 to 30.
  lb01 = Make<vcl::TLabel>(u"lb01", pn_all,
                           {.Bounds = {8, 17, 90, 14}, .AutoSize = false, .Transparent = true, .Caption = u"Tables :"});
  lb02 = Make<vcl::TLabel>(
      u"lb02", pn_all, {.Bounds = {8, 33, 90, 14}, .AutoSize = false, .Transparent = true, .Caption = u"Records :"});
  lb03 = Make<vcl::TLabel>(u"lb03", pn_all,
                           {.Bounds = {8, 49, 90, 14}, .AutoSize = false, .Transparent = true, .Caption = u"Index :"});
  pb9940_01 = Make<vcl::TProgressBar>(u"pb9940_01", pn_all, {.Bounds = {97, 18, 218, 12}});
  pb9940_02 = Make<vcl::TProgressBar>(u"pb9940_02", pn_all, {.Bounds = {97, 34, 218, 12}});
  pb9940_03 = Make<vcl::TProgressBar>(u"pb9940_03", pn_all, {.Bounds = {97, 50, 218, 12}});
  lb_upgrade_table = Make<vcl::TLabel>(u"lb_upgrade_table", pn_all, {.Caption = u"Tables", .Visible = false});
  lb_upgrade_record = Make<vcl::TLabel>(u"lb_upgrade_record", pn_all, {.Caption = u"Records", .Visible = false});
  // Hidden work list: MyFileDirSearch appends to it, and the conversion clears it before each
  // step.
  lbx_filedir = Make<vcl::TListBox>(u"lbx_filedir", pn_all, {.Sorted = true, .Visible = false});
  tm9940_2 = Make<vcl::TTimer>(u"tm9940_2", this, {.Interval = 1000, .OnTimer = [this](platform::TObject*) {
                                                     if (Visible()) Repaint();
                                                   }});
  // Must follow the making of the bars, because the link takes the pointer's value here and would
  // otherwise carry nullptr.
  if (TMainWindowServices* w = MainWindowServices())
    w->RegisterLink(TUpgradeFormLink{.Form = this, .pb9940_02 = pb9940_02});
}

void Tfm9940::FormShow(platform::TObject*) {
  for (vcl::TLabel* l : {lb01, lb02, lb03}) l->Font().SetColor(kWhite);
  for (vcl::TProgressBar* b : {pb9940_01, pb9940_02, pb9940_03}) b->SetColor(kWhite);
  // Read at each showing, so changed theme colours are picked up; without a main window the panels
  // keep their colours.
  if (TMainWindowServices* w = MainWindowServices()) {
    SetColor(w->vgc_frame);
    pn_all->SetColor(w->vgc_frame);
    pn_move->SetColor(w->vgc_metro);
  }
}

// Reads no field of the form. The callers that run before any database is open replace an empty
// language with EN first.
std::u16string Tfm9940::SearchTexts(const std::u16string& vps_lang, const std::u16string& vps_type, int32_t vpi_leng) {
  return texts::SearchStartTexts(texts::BuiltInStartTexts(), vps_lang, vps_type, vpi_leng);
}

// Replaces code and reason together, so a reference kept from Refusal() shows the newest refusal.
void Tfm9940::Refuse(const std::u16string& code, const std::u16string& reason) {
  FRefusal = {code, reason};
}

}  // namespace dovra
