/*
 * Builds a dialog with three numbered steps and two commands, and runs those commands. Backup
 * asks, lets the user pick a folder, writes one archive there and leaves the dialog open. Restore
 * asks and takes an archive file; if that is read back, it stores the new dates and backup slot
 * and closes this form and then the main window, otherwise it reports and closes only this form.
 * Both commands disable the four tiles while they work. Their messages are looked up under 1080,
 * the number that belongs to the form fm1080.
 */
#include "app/maintenance/hv6000.h"

#include "app/maintenance/MaintenanceCommands.h"
#include "app/maintenance/MaintenanceFrame.h"
#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Clock.h"
#include "platform/pack/PictureView.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm6000", .Make = vcl::MakeForm<Tfm6000>});

constexpr int32_t kHeight = 440;
constexpr int32_t kStepHeight = 58;

}  // namespace

Tfm6000::Tfm6000(platform::TComponent* owner) : TMetroForm(owner, u"fm6000") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm6000");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
  lb_hvco_info2 = Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel3,
                                    {.Bounds = {86, 52, width - 100, 14},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .Caption = u"",
                                     .TextRole = vcl::trByCode,
                                     .Font = white});
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im6000_move", .Stretch = true});
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = width - 10 - 8;
  // The three panels are stacked 8 apart: with stepsH at 182, Panel1 spans 8 to 190, Panel2 198 to
  // 278 and Panel5 286 to 326. A change to kStepHeight moves the lower two along, but kHeight
  // doesn't follow and has to be adjusted by hand.
  const int32_t stepsH = 3 * kStepHeight + 8;
  Panel1 = Make<vcl::TPanel>(
      u"Panel1", pn_004,
      {.Bounds = {8, 8, inner - 16, stepsH}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  Panel2 = Make<vcl::TPanel>(
      u"Panel2", pn_004,
      {.Bounds = {8, 16 + stepsH, inner - 16, 80}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  Panel5 = Make<vcl::TPanel>(
      u"Panel5", pn_004,
      {.Bounds = {8, 24 + stepsH + 80, inner - 16, 40}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  const vcl::TFontProps big{.Name = u"Tahoma", .Height = -27, .Color = vcl::clWhite};
  struct TStep {
    const char16_t *Number, *Name, *Text, *English;
    vcl::TLabel **NumberOut, **TextOut;
  };
  const TStep steps[] = {
      {u"1", u"lb_step1", u"lb_text01", u"On this computer: click Backup and choose a folder, a USB stick for example.",
       &lb_step1, &lb_text01},
      {u"2", u"lb_step2", u"lb_text02", u"Take the file that is made there to the other computer.", &lb_step2,
       &lb_text02},
      {u"3", u"lb_step3", u"lb_text03", u"On the other computer: click Restore and choose that file.", &lb_step3,
       &lb_text03},
  };
  for (int32_t i = 0; i < 3; ++i) {
    const TStep& s = steps[i];
    const int32_t top = 8 + i * kStepHeight;
    *s.NumberOut = Make<vcl::TLabel>(s.Name, Panel1,
                                     {.Bounds = {12, top, 30, 40},
                                      .AutoSize = false,
                                      .Transparent = true,
                                      .Caption = s.Number,
                                      .TextRole = vcl::trFixed,
                                      .Font = big});
    *s.TextOut = Make<vcl::TLabel>(s.Text, Panel1,
                                   {.Bounds = {52, top + 2, inner - 16 - 64, kStepHeight - 8},
                                    .AutoSize = false,
                                    .WordWrap = true,
                                    .Transparent = true,
                                    .Caption = s.English,
                                    .Font = white});
  }
  // Panel2 is split in two and each tile is centred in its half. With a form 560 wide, inner is
  // 542 and half 263, so the 150 wide tiles start at 56 and 319.
  const int32_t half = (inner - 16) / 2;
  bt_backup = MakeDialogTile(u"bt_backup", Panel2,
                             {.Bounds = {(half - 150) / 2, 6, 150, 50},
                              .Picture = u"im1080_backup",
                              .PicturePosition = pack::ppLeft,
                              .Caption = u"Backup",
                              .Tag = 6000});
  bt_backup->OnClick = [this](platform::TObject* s) { bt_backupClick(s); };
  bt_restore = MakeDialogTile(u"bt_restore", Panel2,
                              {.Bounds = {half + (half - 150) / 2, 6, 150, 50},
                               .Picture = u"im1080_restore",
                               .PicturePosition = pack::ppLeft,
                               .Caption = u"Restore",
                               .Tag = 6000});
  bt_restore->OnClick = [this](platform::TObject* s) { bt_restoreClick(s); };
  const auto progress = [&](const char16_t* name, int32_t left) {
    return Make<vcl::TLabel>(name, Panel2,
                             {.Bounds = {left, 60, half - 8, 14},
                              .AutoSize = false,
                              .Transparent = true,
                              .Alignment = vcl::taCenter,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Font = white});
  };
  lb_labelhint_backup = progress(u"lb_labelhint_backup", 4);
  lb_labelhint_restore = progress(u"lb_labelhint_restore", half + 4);
  bt_question = MakeDialogTile(u"bt_question", Panel5,
                               {.Bounds = {8, 8, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeDialogTile(u"bt_close", Panel5,
                            {.Bounds = {inner - 16 - 128, 8, 120, 24},
                             .ModalResult = vcl::mrCancel,
                             .Cancel = true,
                             .Caption = u"Close",
                             .TextRole = vcl::trFixed});
  bt_close->OnClick = [this](platform::TObject* s) { bt_closeClick(s); };
  // lb_head isn't shown itself: FormShow copies its caption to the header after the text look-up,
  // so the title carries whatever the look-up left in it.
  lb_head = Make<vcl::TLabel>(u"lb_head", this, {.Caption = u"Move to another computer", .Visible = false});
  lb_hint = Make<vcl::TLabel>(u"lb_hint", this,
                              {.Caption = u"Take your data with you to another computer", .Visible = false});
  lb_action = Make<vcl::TLabel>(u"lb_action", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  OpenDialog1 = Make<vcl::TOpenDialog>(u"OpenDialog1", this);
}

void Tfm6000::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(6000, 0, this);
  if (vcl::TForm* maintenance = w->FindForm(u"fm1080")) w->proc_search_all_multi_text(1080, 0, maintenance);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  // The form can be shown again after an earlier command, so the action mark and both progress
  // lines start empty each time.
  lb_action->SetCaption(u"");
  lb_labelhint_backup->SetCaption(u"");
  lb_labelhint_restore->SetCaption(u"");
  bt_backup->SetHint(MaintenanceStep(*w, u"bt_backup"));
  bt_restore->SetHint(MaintenanceStep(*w, u"bt_restore"));
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info, lb_hvco_info2});
  for (vcl::TPanel* p : {Panel1, Panel2, Panel5}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  lb_hvco_progname->SetCaption(lb_head->Caption());
  lb_hvco_info->SetCaption(u"");
  lb_hvco_info2->SetCaption(u"");
  // The settings' texts are looked up before the close caption is read from that form; an empty
  // answer keeps the caption set in the constructor.
  if (vcl::TForm* settings = w->FindForm(u"fm1090")) w->proc_search_all_multi_text(1090, 0, settings);
  if (const std::u16string close = FormCaptionOf(*w, u"fm1090", 1090, u"bt_close"); !close.empty())
    bt_close->SetCaption(close);
  bt_question->SetCaption(MainCaptionOf(*w, u"asp_10015b") + u" (F1)");
}

// Closing is never refused here. The action mark is emptied so that it doesn't outlast the dialog.
void Tfm6000::FormCloseQuery(platform::TObject*, bool& canClose) {
  lb_action->SetCaption(u"");
  canClose = true;
}

void Tfm6000::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  MaintenanceHelpKey(MainWindowServices(), key, *bt_question);
}

void Tfm6000::bt_questionClick(platform::TObject* sender) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(sender);
}

void Tfm6000::bt_closeClick(platform::TObject*) {
  Close();
}

// Used around the long work so that a second command, the help or the close tile can't be clicked
// in the middle of it.
void Tfm6000::EnableTiles(bool on) {
  for (pack::TMetroTile* t : {bt_close, bt_question, bt_backup, bt_restore}) t->SetEnabled(on);
}

// Ends a restore, whether it worked or not; the backup does its own clearing and keeps the form
// open. After Close only the main window's things are touched, through the pointer fetched first.
// The hint hold is dropped before the empty hint is sent.
void Tfm6000::Finish() {
  TMainWindowServices* w = MainWindowServices();
  Close();
  if (!w) return;
  ops::SetCaption(w->FindComponent(u"lb_alerts_update_status"), u"");
  w->vgb_hint_hold = false;
  w->show_metro_hint(u"", u"");
  CopyMainTitle(*w);
}

void Tfm6000::bt_backupClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  lb_action->SetCaption(u"backup");
  if (!ConfirmMaintenance(*w, u"[M600001] ", w->TextByKey(u"lb_msg1", 1080, 108001))) return;
  // The timers stop only after the question is answered with yes. From here both a chosen folder
  // and a cancelled choice lead to the last line, which starts them again.
  MaintenanceTimers(*w, false);
  std::u16string folder;
  if (vcl::SelectDirectory(bt_backup->Caption(), w->vgs_dir_backup, folder)) {
    EnableTiles(false);
    // One trailing separator goes; the root stays itself.
    if (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    lb_labelhint_backup->SetCaption(MaintenanceStep(*w, u"bt_backup") + u" ...");
    // ArchiveLive runs right here in the click handler, so the text has to be painted at once or
    // it would not show while the work goes on.
    lb_labelhint_backup->Repaint();
    std::u16string archive;
    const TFileOutcome made = ArchiveLive(*w, folder, platform::Clock().Now(), archive);
    lb_labelhint_backup->SetCaption(u"");
    if (w->Load_Over_Data_Grid_Info) w->Load_Over_Data_Grid_Info(this);
    if (made.Done)
      TellMaintenance(*w, u"[M600002] ", w->TextByKey(u"lb_msg1", 1080, 108002) + u" \"" + folder + u"\".",
                      vcl::mtInformation);
    else
      TellMaintenance(*w, u"[M108018] ", TextWithReason(w->TextByKey(u"lb_msg1", 1080, 108018), made.Reason),
                      vcl::mtError);
    EnableTiles(true);
    ops::SetCaption(w->FindComponent(u"lb_alerts_update_status"), u"");
    w->vgb_hint_hold = false;
    w->show_metro_hint(u"", u"");
  }
  MaintenanceTimers(*w, true);
}

void Tfm6000::bt_restoreClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  lb_action->SetCaption(u"restore");
  if (!ConfirmMaintenance(*w, u"[M600015] ", w->TextByKey(u"lb_msg1", 1080, 108015))) return;
  EnableTiles(false);
  Repaint();
  // The time and the slot are fixed before anything is replaced: now serves the restore and both
  // stored dates, and slot serves either the restore or the refresh after a cancelled choice.
  const platform::TDateTime now = platform::Clock().Now();
  const int32_t slot = BackupSlot(SettingInt(u"hv_syst_master_backup_version"));
  w->proc_status(0, u"G");
  OpenDialog1->InitialDir = w->vgs_dir_backup;
  OpenDialog1->FileName.clear();
  OpenDialog1->Filter = MainCaptionOf(*w, u"mm_tool_maint_global") + u"|*.dovra";
  const bool chosen = OpenDialog1->Execute();
  // The status is 0 with G while the file dialog is open and 1 with R from here on. The failure
  // path can set it back; the successful one leaves it, as the program ends.
  w->proc_status(1, u"R");
  std::u16string reason;
  if (chosen) {
    lb_labelhint_restore->SetCaption(MaintenanceStep(*w, u"bt_restore") + u" ...");
    lb_labelhint_restore->Repaint();
    const TRestoreOutcome restored = RestoreLive(*w, OpenDialog1->FileName, true, slot, now);
    lb_labelhint_restore->SetCaption(u"");
    if (restored.Done) {
      // Stored only once the restore is done, since values written earlier would be replaced along
      // with the database. Both dates get the same moment, the one taken before the file was
      // chosen.
      StoreSettingDate(u"hv_syst_master_restore_last", now);
      StoreSettingDate(u"hv_syst_master_backup_last", now);
      // The next slot is counted on from the one RestoreLive reports in SafetySlot, not from the
      // slot read above.
      StoreSettingInt(u"hv_syst_master_backup_version", NextBackupSlot(restored.SafetySlot));
      TellMaintenance(*w, u"[M600016] ", w->TextByKey(u"lb_msg1", 1080, 108016), vcl::mtInformation);
      if (vcl::TForm* overlay = w->FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
      // Set before the main window is closed, so that the flag is already there for whatever runs
      // during that closing.
      w->vgb_db_replaced = true;
      // This form leaves the screen first, then the other screens are cleared and Finish closes
      // the form; the main window is closed last because that ends the program.
      Hide();
      ClearScreensForMaintenance(*w);
      Finish();
      w->Close();
      return;
    }
    reason = restored.Reason;
  } else {
    // A cancelled choice still refreshes the current slot.
    const TFileOutcome refreshed = BackupLive(*w, TBackupKind::Auto, {}, slot, now);
    if (!refreshed.Done) reason = refreshed.Reason;
  }
  // Reached by a failed restore and by a cancelled choice alike. After a cancelled choice with a
  // successful refresh the reason is still empty; otherwise it is the one given by the restore or
  // the refresh.
  TellMaintenance(*w, u"[M600017] ", WithReason(w->TextByKey(u"lb_msg1", 1080, 108017), reason), vcl::mtError);
  if (vcl::TForm* overlay = w->FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
  if (!w->vgb_busy) w->proc_status(0, u"G");
  EnableTiles(true);
  Finish();
}

}  // namespace dovra
