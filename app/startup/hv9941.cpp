/*
 * Builds a small borderless progress form in code and dresses it when it is activated over a
 * visible splash. The constructor creates the controls and then hands the form and its two bars to
 * the main window's services as a link. Activation takes its colours from those services, passes
 * the operation's caption on to the splash and looks for the label texts in the start data.
 */
#include "app/startup/hv9941.h"

#include "app/startup/StartData.h"
#include "app/startup/StartFiles.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

namespace {
constexpr vcl::TColor kWhite = 0xFFFFFF;
}

Tfm9941::Tfm9941(platform::TComponent* owner) : TForm(owner, u"fm9941") {
  using vcl::Make;
  Apply({.ClientWidth = 323,
         .ClientHeight = 50,
         .BorderStyle = vcl::bsNone,
         .Visible = false,
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); }});
  pn_all = Make<vcl::TPanel>(u"pn_all", this, {.Align = vcl::alClient, .Caption = u""});
  pn_move = Make<vcl::TPanel>(u"pn_move", pn_all, {.Bounds = {0, 0, 323, 4}, .Caption = u""});
  lb01 = Make<vcl::TLabel>(u"lb01", pn_all,
                           {.Bounds = {8, 12, 90, 14}, .AutoSize = false, .Transparent = true, .Caption = u"Tables :"});
  lb02 = Make<vcl::TLabel>(
      u"lb02", pn_all, {.Bounds = {8, 30, 90, 14}, .AutoSize = false, .Transparent = true, .Caption = u"Records :"});
  dba_progress = Make<vcl::TProgressBar>(u"dba_progress", pn_all, {.Bounds = {97, 13, 218, 12}});
  table_progress = Make<vcl::TProgressBar>(u"table_progress", pn_all, {.Bounds = {97, 31, 218, 12}});
  pn_security2 = Make<vcl::TPanel>(u"pn_security2", pn_all, {.Caption = u"Encrypting Database", .Visible = false});
  pn_encrypt = Make<vcl::TLabel>(u"pn_encrypt", pn_all, {.Caption = u"Encrypting Database", .Visible = false});
  pn_convert = Make<vcl::TLabel>(u"pn_convert", pn_all, {.Caption = u"Converting Database", .Visible = false});
  lbx_files = Make<vcl::TListBox>(u"lbx_files", pn_all, {.Visible = false});
  lbx_lines = Make<vcl::TListBox>(u"lbx_lines", pn_all, {.Visible = false});
  // The link carries the bars' pointers, so it is built only after both exist. Without the
  // services the form is still built, just not linked.
  if (TMainWindowServices* w = MainWindowServices())
    w->RegisterLink(
        TEncryptionOverlayLink{.Form = this, .dba_progress = dba_progress, .table_progress = table_progress});
}

void Tfm9941::FormActivate(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // Without a visible splash the form keeps its designed colours and English captions.
  if (!w || !w->LinkedVisible<TSplashLink>()) return;
  SetColor(w->vgc_frame);
  pn_all->SetColor(w->vgc_frame);
  for (vcl::TLabel* l : {lb01, lb02}) l->Font().SetColor(kWhite);
  for (vcl::TProgressBar* b : {dba_progress, table_progress}) b->SetColor(kWhite);
  pn_move->SetColor(w->vgc_metro);
  // pn_security2 is hidden and serves only as the holder of the text: its default gives
  // "Encrypting Database ..." on the splash.
  SetSplashText(*w, pn_security2->Caption() + u" ...");
  const std::u16string tables = ReadStrtFile_For_Labels(u"ED"), records = ReadStrtFile_For_Labels(u"EE");
  // The colon is added here, so a start data text must come without it. An empty result gives
  // "Tables :".
  lb01->SetCaption((tables.empty() ? u"Tables" : tables) + u" :");
  lb02->SetCaption((records.empty() ? u"Records" : records) + u" :");
}

std::u16string Tfm9941::ReadStrtFile_For_Labels(const std::u16string& vps_code) {
  const TMainWindowServices* w = MainWindowServices();
  if (!w) return {};
  return ReadStartData(StartDataFilesOf(w->vgs_datadir), vps_code);
}

}  // namespace dovra
