/*
 * Empties chosen modules of the database from a dialog with one check box per module. FormShow
 * rewrites the captions and clears the choice, and CxBookClick then decides whether the start tile
 * is enabled. bt_emptyqClick asks and brackets the run with the timer calls; bt_emptyxClick locks
 * the controls and hands the chosen indexes to EmptyModules, with callbacks for backup, compaction
 * and progress. A box's index is the shared key, so Boxes, kModuleNames and ModulesToEmpty must
 * keep the same order. The main window's busy and hint flags are raised for the run and lowered at
 * its end.
 */
#include "app/maintenance/hv1083.h"

#include <stdexcept>
#include <vector>

#include "app/maintenance/EmptyModules.h"
#include "app/maintenance/MaintenanceCommands.h"
#include "app/maintenance/MaintenanceFrame.h"
#include "app/overview/Alerts.h"
#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Runs during static initialisation, so the form can be made by its name without other code naming
// the class.
const bool registered = vcl::RegisterForm({.Name = u"fm1083", .Make = vcl::MakeForm<Tfm1083>});

constexpr int32_t kHeight = 330;
constexpr int32_t kRows = 5;
// A box is 22 high, so a row of 28 leaves a gap of 6.
constexpr int32_t kRowHeight = 28;

// The main window's names of the modules, in the boxes' order; the
// fourth collection's is worked out.
constexpr const char16_t* kModuleNames[Tfm1083::kModules] = {
    u"lb_view_book", u"lb_view_disc",    u"lb_view_film", u"lb_view_peop",      u"asp_10018b",
    u"lb_view_docs", u"lb_view_pass_HM", u"lb_view_todo", u"lb_medc_main_desc", u"lb_view_bank",
    u"lb_view_plan", u"lb_view_comp",    u"lb_view_wine", u"lb_view_post",      nullptr};

// The title of help topic 83 in the language, or empty.
std::u16string HelpHeader(const std::u16string& lang) {
  // Without the data module the title is empty, which FormShow treats like a missing row.
  if (!dm9000 || !dm9000->quhv_master_data) return {};
  dve::TDVEQuery& q = *dm9000->quhv_master_data;
  // The query object is shared, so it is closed before its text is replaced and again after the
  // read. The title is copied out before that second close.
  q.Close();
  q.SetSQLText(
      u"SELECT hv_syst_help_header FROM hv_syst_help WHERE hv_syst_help_num = 83 AND hv_syst_help_lang = "
      u":lang");
  q.ParamByName(u"lang")->SetAsWideString(lang);
  q.Open();
  // Only the first row counts; no row gives an empty title.
  const std::u16string header = q.Eof() ? std::u16string() : q.Fields(0)->AsWideString();
  q.Close();
  return header;
}

}  // namespace

Tfm1083::Tfm1083(platform::TComponent* owner) : TMetroForm(owner, u"fm1083") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1083");
  // KeyPreview lets the form see a key before the focused control does, which FormKeyDown needs
  // for the help key.
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im1083_empty", .Stretch = true});
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = width - 10 - 8;
  // Five rows of 28 plus 16 of margin make 156, so the tile panel below starts at 172.
  const int32_t boxesH = kRows * kRowHeight + 16;
  Panel106 = Make<vcl::TPanel>(
      u"Panel106", pn_004,
      {.Bounds = {8, 8, inner - 16, boxesH}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  Panel203 = Make<vcl::TPanel>(
      u"Panel203", pn_004,
      {.Bounds = {8, 16 + boxesH, inner - 16, 40}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
  // The panel is inner - 16 wide and gives up another 16 for margins. For a width of 592, inner is
  // 574 and each of the three columns gets 180.
  const int32_t columnW = (inner - 16 - 16) / 3;
  const std::vector<TModuleToEmpty>& modules = ModulesToEmpty();
  for (size_t i = 0; i < kModules; ++i) {
    // Boxes run down a column first, then on to the next: index 7 lands in column 1, row 2.
    const int32_t column = static_cast<int32_t>(i) / kRows, row = static_cast<int32_t>(i) % kRows;
    // The component name comes from the module list, which must therefore hold at least kModules
    // entries in the order of the boxes.
    Boxes[i] = Make<vcl::TCheckBox>(modules[i].Box, Panel106,
                                    {.Bounds = {8 + column * columnW, 8 + row * kRowHeight, columnW - 8, 22},
                                     .Caption = u"",
                                     .TextRole = vcl::trByCode,
                                     .Font = white,
                                     .TabOrder = static_cast<int32_t>(i)});
    Boxes[i]->OnClick = [this](platform::TObject* s) { CxBookClick(s); };
  }
  // Both are second names for boxes in the array, not controls of their own: the first takes the
  // focus after a refusal, the last is the fourth collection.
  CxBook = Boxes[0];
  cxfree = Boxes[kModules - 1];
  bt_question = MakeDialogTile(u"bt_question", Panel203,
                               {.Bounds = {8, 8, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // Starts disabled, since nothing is checked yet. Its right edge stays 8 short of the close tile:
  // for inner 574 it spans 302 to 422 and the close tile begins at 430.
  bt_empty = MakeDialogTile(
      u"bt_empty", Panel203,
      {.Bounds = {inner - 16 - 256, 8, 120, 24}, .Caption = u"", .TextRole = vcl::trByCode, .Enabled = false});
  bt_empty->OnClick = [this](platform::TObject* s) { bt_emptyqClick(s); };
  bt_close = MakeDialogTile(
      u"bt_close", Panel203,
      {.Bounds = {inner - 16 - 128, 8, 120, 24}, .Cancel = true, .Caption = u"Close", .TextRole = vcl::trFixed});
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // This hidden button starts the run directly, without the question and the timer calls that
  // bt_emptyqClick puts around it.
  bt_emptyx =
      Make<vcl::TButton>(u"bt_emptyx", this, {.Caption = u"XEmpty", .TextRole = vcl::trFixed, .Visible = false});
  bt_emptyx->OnClick = [this](platform::TObject* s) { bt_emptyxClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trByCode, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
}

// Does its work on each show rather than in the constructor, because the captions depend on the
// current language and settings. Without the main window's services the form keeps its built-in
// texts.
void Tfm1083::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  for (vcl::TPanel* p : {Panel106, Panel203}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  lb_hvco_progname->SetCaption(ModuleMenuCaption(*w));
  lb_hvco_info->SetCaption(u"");
  for (vcl::TCheckBox* b : Boxes) b->SetChecked(false);
  if (vcl::TForm* maintenance = w->FindForm(u"fm1080")) w->proc_search_all_multi_text(1080, 0, maintenance);
  // Comes before the close button's caption is read from this form further down.
  if (vcl::TForm* settings = w->FindForm(u"fm1090"))
    for (int32_t tag : {0, 1}) w->proc_search_all_multi_text(1090, tag, settings);
  const std::u16string empty = MainCaptionOf(*w, u"lb_emptymodule");
  // Stops one short of the end: the last name is null, and that box gets its caption below.
  for (size_t i = 0; i + 1 < kModules; ++i) Boxes[i]->SetCaption(empty + u" " + MainCaptionOf(*w, kModuleNames[i]));
  auto* settings = dynamic_cast<Tfm1090*>(w->FindForm(u"fm1090"));
  // A missing settings form counts as the fourth collection being off.
  FFreeActive = settings && settings->vgb_free_active;
  if (FFreeActive) {
    cxfree->SetCaption(empty + u" " + settings->vgs_free_text_cp);
  } else {
    const std::u16string help = HelpHeader(w->CurrentLanguage());
    // Without a help title the blank is left out too, so the caption has no trailing space.
    cxfree->SetCaption(help.empty() ? empty : empty + u" " + help);
  }
  // The fourth collection can be chosen here only while the settings have it active.
  cxfree->SetEnabled(FFreeActive);
  bt_empty->SetHint(MainCaptionOf(*w, u"lb_hintsave"));
  bt_empty->SetCaption(empty);
  bt_empty->SetEnabled(false);
  // An empty text leaves the caption as it was.
  if (const std::u16string close = FormCaptionOf(*w, u"fm1090", 1090, u"bt_close"); !close.empty())
    bt_close->SetCaption(close);
  bt_question->SetCaption(MainCaptionOf(*w, u"asp_10015b") + u" (F1)");
}

void Tfm1083::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  MaintenanceHelpKey(MainWindowServices(), key, *bt_question);
}

void Tfm1083::bt_questionClick(platform::TObject* sender) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(sender);
}

void Tfm1083::bt_closexClick(platform::TObject*) {
  Close();
}

// Looks at all the boxes rather than the sender, so unchecking one of two checked boxes leaves the
// tile enabled and unchecking the second disables it.
void Tfm1083::CxBookClick(platform::TObject*) {
  bool any = false;
  for (vcl::TCheckBox* b : Boxes) any = any || b->Checked();
  bt_empty->SetEnabled(any);
}

// A refusal changes nothing and returns the focus to the first box.
void Tfm1083::bt_emptyqClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (!ConfirmMaintenance(*w, u"[M108307] ", w->TextByKey(u"lb_msg1", 1083, 108307))) {
    ops::FocusIfShowing(CxBook);
    return;
  }
  // The run does not touch the timers itself, so this pair of calls must stay around it.
  MaintenanceTimers(*w, false);
  bt_emptyxClick(sender);
  MaintenanceTimers(*w, true);
}

// Runs in one pass on the calling thread: raise the flags, lock the controls, empty the modules,
// report, then undo the locks. The steps after the report are shared by success, failure and an
// empty choice.
void Tfm1083::bt_emptyxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The maintenance form's tiles name the clean-up's and the compaction's
  // steps.
  if (vcl::TForm* maintenance = w->FindForm(u"fm1080")) w->proc_search_all_multi_text(1080, 0, maintenance);
  if (vcl::TForm* settings = w->FindForm(u"fm1090"))
    for (int32_t tag : {0, 1}) w->proc_search_all_multi_text(1090, tag, settings);
  // The flag is down while the hint and the status are set, then stays up until the closing steps.
  w->vgb_busy = false;
  w->vgb_hint_hold = true;
  w->show_metro_hint(u"busy", MainCaptionOf(*w, u"lb_loaddata"));
  w->proc_status(1, u"R");
  w->vgb_busy = true;
  // While the program is still starting, no forms are hidden and no screens cleared.
  if (!w->vgb_starting) {
    HideMaintenanceForms(*w, false);
    ClearScreensForMaintenance(*w);
  }
  // The choice must not change during the run, as Progress reads captions by the same indexes.
  for (vcl::TCheckBox* b : Boxes) b->SetEnabled(false);
  for (pack::TMetroTile* t : {bt_empty, bt_close, bt_question}) t->SetEnabled(false);
  // Draws the disabled controls at once, before the long work holds up normal painting.
  Repaint();

  // Holds indexes in ascending order: checking the first and seventh boxes gives 0 and 6.
  std::vector<size_t> chosen;
  for (size_t i = 0; i < kModules; ++i)
    if (Boxes[i]->Checked()) chosen.push_back(i);
  // Read once, so the backup and the emptying work with the same moment even when the run passes
  // midnight.
  const platform::TDateTime now = platform::Clock().Now();
  // backupMade starts true, so a failure before the backup is attempted is not reported as a
  // failed backup.
  bool backupMade = true, deleted = false;
  // The callbacks capture locals by reference and must not be kept beyond this call.
  FLast = EmptyModules({.Backup =
                            [&] {
                              const TFileOutcome made = BackupLive(*w, TBackupKind::Manual, {}, 0, now);
                              // Noted here because FLast alone does not tell which step failed.
                              backupMade = made.Done;
                              return made;
                            },
                        .Database = [] { return dm9000 ? dm9000->DovraDataBase : nullptr; },
                        .Container = [w] { return w->vgo_cfs.get(); },
                        .Reminders =
                            [w](const std::u16string& kind) {
                              if (w->background_export_details) w->background_export_details(kind, u"", u"yes");
                            },
                        .MedicationUsage =
                            [w, this] {
                              if (w->Medc_Fill_Usage_Table) w->Medc_Fill_Usage_Table(this);
                              // Lowered whether or not the usage hook is set.
                              w->vgb_medc_remind = false;
                            },
                        .Compact =
                            [w] {
                              const TFileOutcome compacted = CompactLive(*w);
                              // This callback returns no outcome, so a failed compaction leaves as
                              // an exception. The reason is turned into UTF-8 because
                              // std::runtime_error carries narrow text.
                              if (!compacted.Done) throw std::runtime_error(platform::Utf16ToUtf8(compacted.Reason));
                            },
                        .Now = [now] { return now; },
                        .Progress =
                            [&](size_t module) {
                              const std::u16string caption = Boxes[module]->Caption();
                              lb_hvco_info->SetCaption(caption);
                              // Painted immediately, since the handler does not return to the
                              // message loop between modules.
                              lb_hvco_info->Repaint();
                              w->show_metro_hint(u"busy", caption);
                            },
                        .Deleted = [&] { deleted = true; }},
                       chosen);
  // An empty choice gives neither a refresh nor a message.
  if (!chosen.empty()) {
    // The order of the tests picks the message: a failed backup gives 108018, a failure after the
    // deletion 108308, any other failure 108019. Success instead refreshes the totals and alerts,
    // skipping hooks that are not set.
    if (FLast.Done) {
      if (w->BAAS_Update_Cloud_All) w->BAAS_Update_Cloud_All(u"all");
      w->vgb_hint_hold = true;
      // Progress left the last module's caption in the hint, so the loading text is put back.
      w->show_metro_hint(u"busy", MainCaptionOf(*w, u"lb_loaddata"));
      w->proc_status(1, u"R");
      if (w->Initalize_Imag_and_Check_Imag_new) w->Initalize_Imag_and_Check_Imag_new(this);
      w->update_menu_totals(u"all");
      if (w->proc_start_alerts) w->proc_start_alerts(u"self");
      overview::ShowAlertCount(*w);
    } else if (!backupMade) {
      TellMaintenance(*w, u"[M108018] ", TextWithReason(w->TextByKey(u"lb_msg1", 1080, 108018), FLast.Reason),
                      vcl::mtError);
    } else if (deleted) {
      // The modules are empty; the clean-up or the compaction after it
      // was not done.
      TellMaintenance(*w, u"[M108308] ", TextWithReason(w->TextByKey(u"lb_msg1", 1083, 108308), FLast.Reason),
                      vcl::mtError);
    } else {
      TellMaintenance(*w, u"[M108019] ", TextWithReason(w->TextByKey(u"lb_msg1", 1080, 108019), FLast.Reason),
                      vcl::mtError);
    }
  }
  lb_hvco_info->SetCaption(u"");
  HideMaintenanceForms(*w, false);
  // The picture is copied only when both components are found.
  if (platform::TComponent* from = w->FindComponent(u"tile_info"), *to = w->FindComponent(u"im_tile_showtile_apps");
      from && to)
    CopyPicture(*from, *to);
  if (vcl::TForm* overlay = w->FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
  w->vgb_busy = false;
  w->proc_status(0, u"G");
  // Clears the choice, so a further run needs new checks.
  for (vcl::TCheckBox* b : Boxes) {
    b->SetChecked(false);
    b->SetEnabled(true);
  }
  for (pack::TMetroTile* t : {bt_empty, bt_close, bt_question}) t->SetEnabled(true);
  HideMaintenanceForms(*w, true);
  ops::SetCaption(w->FindComponent(u"lb_alerts_update_status"), u"");
  w->vgb_hint_hold = false;
  w->show_metro_hint(u"", u"");
  CopyMainTitle(*w);
  if (w->CalcMetroGlobalMenu) w->CalcMetroGlobalMenu(u"all");
}

}  // namespace dovra
