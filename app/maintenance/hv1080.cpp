/*
 * Builds the maintenance form and runs its five commands: compact, back up, restore, clean up and
 * empty. Each command asks first, disables the tiles and stops the timers, does its file work,
 * stores and shows the new date, and ends through MaintenanceCommandEnd. The dates are kept as
 * settings, and FPrefixes holds the label texts they are appended to. Compacting and emptying go
 * ahead only after a fresh backup. A successful restore or emptying also sets vgb_db_replaced and
 * closes the main window.
 */
#include "app/maintenance/hv1080.h"

#include <sys/stat.h>

#include "app/maintenance/MaintenanceCommands.h"
#include "app/maintenance/MaintenanceFrame.h"
#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Clock.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Timers.h"

namespace dovra {

namespace {

// The initializer runs at program start for its effect: it registers the form under its name, from
// which it can be made on request.
const bool registered = vcl::RegisterForm({.Name = u"fm1080", .Make = vcl::MakeForm<Tfm1080>});

constexpr int32_t kHeight = 483;
constexpr int32_t kGroupTops[] = {10, 80, 160, 240, 320};
constexpr int32_t kCommandTag = 79;
constexpr int32_t kEmptyTag = 799;
constexpr int32_t kIconTag = 1020;
constexpr int32_t kColumnTag = 69;

// Names of the settings that hold the last date of each command; kSlot names the one with the next
// automatic backup slot.
constexpr const char16_t* kBackupLast = u"hv_syst_master_backup_last";
constexpr const char16_t* kCleanLast = u"hv_syst_master_clean_last";
constexpr const char16_t* kRestoreLast = u"hv_syst_master_restore_last";
constexpr const char16_t* kCompactLast = u"hv_syst_master_compact_last";
constexpr const char16_t* kEmptyLast = u"hv_syst_master_emptydb_last";
constexpr const char16_t* kSlot = u"hv_syst_master_backup_version";

platform::TDateTime Now() {
  return platform::Clock().Now();
}

// The slot of a label among the kept prefixes (backup, clean, restore,
// compact, emptydb).
size_t PrefixIndex(const std::u16string& name) {
  // This order fixes the places in FPrefixes and differs from the order of the groups on the form.
  // An unknown label name falls back to 0, the place of the backup label, so a new date label
  // needs an entry here.
  static constexpr const char16_t* kOrder[] = {u"lb_backup_lastdate", u"lb_clean_lastdate", u"lb_restore_lastdate",
                                               u"lb_compact_lastdate", u"lb_emptydb_lastdate"};
  for (size_t i = 0; i < 5; ++i)
    if (name == kOrder[i]) return i;
  return 0;
}

// The messages share the key lb_msg1 of form 1080 and are told apart by number, the same number
// that stands in the bracketed code.
std::u16string Message(TMainWindowServices& w, int32_t number) {
  return w.TextByKey(u"lb_msg1", 1080, number);
}

// A backup not made, or another command not done, with its reason.
void TellBackupNotMade(TMainWindowServices& w, const std::u16string& reason) {
  TellMaintenance(w, u"[M108018] ", TextWithReason(Message(w, 108018), reason), vcl::mtError);
}
void TellNotDone(TMainWindowServices& w, const std::u16string& reason) {
  TellMaintenance(w, u"[M108019] ", TextWithReason(Message(w, 108019), reason), vcl::mtError);
}

}  // namespace

// Builds the controls in code, parents before children. Positions are fixed except where the
// form's width, taken from SetMetroFormWidth, decides them. Texts given here are defaults;
// FormShow puts several of them in their final form.
Tfm1080::Tfm1080(platform::TComponent* owner) : TMetroForm(owner, u"fm1080") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1080");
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
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im1080_maint", .Stretch = true});
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  pn_004->SetTag(kColumnTag);
  // What is left of the width after 10 and 8 are taken off; it places the right-hand panel. At a
  // width of 600 inner is 582, and Panel202 starts at 582 - 150 - 6 = 426.
  const int32_t inner = width - 10 - 8;
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
  Panel1 = Make<vcl::TPanel>(
      u"Panel1", pn_004, {.Bounds = {6, 0, 412, 390}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  Panel202 = Make<vcl::TPanel>(
      u"Panel202", pn_004,
      {.Bounds = {inner - 150 - 6, 0, 150, 390}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});

  // One row describes a whole group: its box, date label, visible tile, hidden twin button, texts,
  // picture and tag.
  struct TGroupDesign {
    const char16_t *Group, *Label, *Tile, *Twin, *Caption, *Prefix, *Picture;
    int64_t Tag;
  };
  static constexpr TGroupDesign kGroups[] = {
      {u"AdvGroupBox1", u"lb_compact_lastdate", u"bt_compact", u"bt_compactx", u"Compact the database",
       u"Last compaction:", u"im1080_compact", kCommandTag},
      {u"AdvGroupBox2", u"lb_backup_lastdate", u"bt_backup", u"bt_backupx", u"Back up the database", u"Last backup:",
       u"im1080_backup", kCommandTag},
      {u"AdvGroupBox3", u"lb_restore_lastdate", u"bt_restore", u"bt_restorex", u"Restore a backup", u"Last restore:",
       u"im1080_restore", kCommandTag},
      {u"AdvGroupBox4", u"lb_clean_lastdate", u"bt_cleanrefs", u"bt_cleanrefsx", u"Clean up the list values",
       u"Last clean-up:", u"im1080_cleanrefs", kCommandTag},
      {u"AdvGroupBox5", u"lb_emptydb_lastdate", u"bt_emptydb", u"bt_emptydbx", u"Empty the database", u"Last emptying:",
       u"im1080_emptydb", kEmptyTag},
  };
  // The four arrays from here on run parallel to kGroups: entry i of each belongs to row i.
  // Reordering one alone would tie a tile to another command's label or handler.
  vcl::TGroupBox** groups[] = {&AdvGroupBox1, &AdvGroupBox2, &AdvGroupBox3, &AdvGroupBox4, &AdvGroupBox5};
  vcl::TLabel** labels[] = {&lb_compact_lastdate, &lb_backup_lastdate, &lb_restore_lastdate, &lb_clean_lastdate,
                            &lb_emptydb_lastdate};
  pack::TMetroTile** tiles[] = {&bt_compact, &bt_backup, &bt_restore, &bt_cleanrefs, &bt_emptydb};
  vcl::TButton** twins[] = {&bt_compactx, &bt_backupx, &bt_restorex, &bt_cleanrefsx, &bt_emptydbx};
  void (Tfm1080::*handlers[])(platform::TObject*) = {&Tfm1080::bt_compactxClick, &Tfm1080::bt_backupxClick,
                                                     &Tfm1080::bt_restorexClick, &Tfm1080::bt_cleanrefsxClick,
                                                     &Tfm1080::bt_emptydbxClick};
  for (size_t i = 0; i < 5; ++i) {
    const TGroupDesign& d = kGroups[i];
    // The handler pointer is copied into the lambda, because the array is gone once the
    // constructor returns. The tile and its hidden twin get the same lambda, so clicking either
    // runs the same command.
    const auto click = [this, h = handlers[i]](platform::TObject* s) { (this->*h)(s); };
    vcl::TGroupBox* g = Make<vcl::TGroupBox>(
        d.Group, Panel1,
        {.Bounds = {6, kGroupTops[i], 400, 60}, .Caption = u"", .TextRole = vcl::trFixed, .Font = white});
    *groups[i] = g;
    // The names run from AdvMetroTile1 to AdvMetroTile5, one above the loop index.
    AdvMetroTiles[i] = MakeDialogTile(u"AdvMetroTile" + platform::IntToStr(static_cast<int32_t>(i + 1)), g,
                                      {.Bounds = {8, 20, 32, 32},
                                       .Picture = d.Picture,
                                       .TextMarginH = 100,
                                       .Caption = u"",
                                       .TextRole = vcl::trFixed,
                                       .Tag = kIconTag});
    *labels[i] = Make<vcl::TLabel>(d.Label, g,
                                   {.Bounds = {50, 7, 340, 13},
                                    .AutoSize = false,
                                    .Transparent = true,
                                    .Alignment = vcl::taCenter,
                                    .Caption = d.Prefix,
                                    .Font = white});
    *tiles[i] = MakeDialogTile(d.Tile, g, {.Bounds = {50, 22, 340, 24}, .Caption = d.Caption, .Tag = d.Tag});
    (*tiles[i])->OnClick = click;
    *twins[i] = Make<vcl::TButton>(d.Twin, this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
    (*twins[i])->OnClick = click;
    Make<vcl::TImage>(u"Image" + platform::IntToStr(static_cast<int32_t>(i + 1)), g, {.Visible = false});
  }
  bt_question = MakeDialogTile(u"bt_question", Panel202,
                               {.Bounds = {0, 10, 150, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  bt_question->SetTag(kColumnTag);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeDialogTile(u"bt_close", Panel202,
                            {.Bounds = {0, 352, 150, 24},
                             .ModalResult = vcl::mrCancel,
                             .Cancel = true,
                             .Caption = u"Close",
                             .TextRole = vcl::trFixed});
  bt_close->SetTag(kColumnTag);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trByCode, .Visible = false});
  // The invisible button is both default and cancel button and leads to the same handler as the
  // visible Close tile.
  bt_closex->SetDefault(true);
  bt_closex->SetCancel(true);
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  OpenDialog1 = Make<vcl::TOpenDialog>(u"OpenDialog1", this);
  // Makes this form known to the main window services; if they do not exist yet, nothing is
  // registered.
  if (TMainWindowServices* w = MainWindowServices()) w->RegisterLink(TMaintenanceFormLink{.Form = this});
}

// The tiles a command locks while it runs. Close and Help are among them, so the Close tile cannot
// be used halfway through a command, and F1 is off too because MaintenanceHelpKey checks
// bt_question.
std::vector<vcl::TControl*> Tfm1080::Tiles() const {
  return {bt_close, bt_question, bt_backup, bt_compact, bt_cleanrefs, bt_emptydb, bt_restore};
}

int64_t Tfm1080::Hvco_FileSize(const std::u16string& fileName) {
  struct stat st;
  // Gives -1 for a missing path and for anything but a regular file, so an empty file, with size
  // 0, can be told from no file.
  if (::stat(platform::Utf16ToUtf8(fileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

void Tfm1080::ShowLastDate(vcl::TLabel* label, const char16_t* field) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The caption is rebuilt from the kept prefix instead of the label's present text, so repeated
  // calls replace the date rather than adding another.
  const std::u16string& prefix = FPrefixes[PrefixIndex(label->Name())];
  label->SetCaption(prefix + u" " + w->proc_global_datecaption(SettingDate(field)));
}

// Prepares the form at each showing: texts first, then colours, title and dates. The order matters
// for the dates, whose prefixes are read from the label captions.
void Tfm1080::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1080, 0, this);
  // Two other forms get their texts here as well, if they exist at this moment.
  if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
  if (vcl::TForm* prescriptions = w->FindForm(u"fm1799")) w->proc_search_all_multi_text(1799, 0, prescriptions);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  for (vcl::TPanel* p : {Panel1, Panel202}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  lb_hvco_progname->SetCaption(MainCaptionOf(*w, u"mm_tool_maint_global"));
  lb_hvco_info->SetCaption(u"");
  const std::pair<vcl::TLabel*, const char16_t*> dates[] = {{lb_backup_lastdate, kBackupLast},
                                                            {lb_clean_lastdate, kCleanLast},
                                                            {lb_restore_lastdate, kRestoreLast},
                                                            {lb_compact_lastdate, kCompactLast},
                                                            {lb_emptydb_lastdate, kEmptyLast}};
  for (const auto& [label, field] : dates) {
    // The prefix must be saved before ShowLastDate, which overwrites the caption with prefix and
    // date.
    FPrefixes[PrefixIndex(label->Name())] = label->Caption();
    ShowLastDate(label, field);
  }
  // Each command tile's hint is its own step: the communities' "open the
  // program" text, which it borrowed, tells of writing a mail.
  for (pack::TMetroTile* t : {bt_compact, bt_backup, bt_restore, bt_cleanrefs, bt_emptydb}) t->SetHint(t->Caption());
  // An empty text leaves the caption that the tile already has.
  if (const std::u16string close = FormCaptionOf(*w, u"fm1090", 1090, u"bt_close"); !close.empty())
    bt_close->SetCaption(close);
  bt_question->SetCaption(MainCaptionOf(*w, u"asp_10015b") + u" (F1)");
}

void Tfm1080::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  MaintenanceHelpKey(MainWindowServices(), key, *bt_question);
}

void Tfm1080::bt_questionClick(platform::TObject* sender) {
  // The help handler is an optional callback; when it is not set the click does nothing.
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(sender);
}

void Tfm1080::bt_closexClick(platform::TObject*) {
  Close();
}

// Makes a manual backup in the user's backup folder. No automatic slot is used up, so kSlot stays
// as it is.
void Tfm1080::bt_backupxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // The null test comes first, because the question itself needs the services. Answering No leaves
  // before anything has been disabled or hidden.
  if (!w || !ConfirmMaintenance(*w, u"[M108001] ", Message(*w, 108001))) return;
  MaintenanceCommandStart(*w, Tiles());
  // Read once, so the backup and the stored date carry the same moment.
  const platform::TDateTime now = Now();
  const TFileOutcome made = BackupLive(*w, TBackupKind::Manual, w->vgs_dir_backup, 0, now);
  if (made.Done) {
    // The date is stored only after success; after a failure the label goes on showing the last
    // backup that worked.
    StoreSettingDate(kBackupLast, now);
    if (w->Load_Over_Data_Grid_Info) w->Load_Over_Data_Grid_Info(this);
    ShowLastDate(lb_backup_lastdate, kBackupLast);
  } else {
    TellBackupNotMade(*w, made.Reason);
  }
  // Reached after success and failure alike; without it the tiles and timers would stay off.
  MaintenanceCommandEnd(*w, Tiles());
}

// Backs up into the current automatic slot, then compacts. If the backup fails, the database is
// left uncompacted and the stored dates and slot stay unchanged.
void Tfm1080::bt_compactxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !ConfirmMaintenance(*w, u"[M108005] ", Message(*w, 108005))) return;
  MaintenanceCommandStart(*w, Tiles());
  const platform::TDateTime now = Now();
  const int32_t slot = BackupSlot(SettingInt(kSlot));
  // No compaction without the backup before it.
  const TFileOutcome made = BackupLive(*w, TBackupKind::Auto, {}, slot, now);
  if (!made.Done) {
    TellBackupNotMade(*w, made.Reason);
  } else {
    StoreSettingDate(kBackupLast, now);
    // The slot moves on as soon as the backup exists, before the compaction, so a failed
    // compaction does not make the next automatic backup reuse this slot.
    StoreSettingInt(kSlot, NextBackupSlot(slot));
    const TFileOutcome compacted = CompactLive(*w);
    if (compacted.Done)
      StoreSettingDate(kCompactLast, now);
    else
      TellNotDone(*w, compacted.Reason);
    // Both labels are redrawn even if the compaction failed: the backup date is new in either
    // case, and the compaction label then shows its old date again.
    ShowLastDate(lb_backup_lastdate, kBackupLast);
    ShowLastDate(lb_compact_lastdate, kCompactLast);
  }
  MaintenanceCommandEnd(*w, Tiles());
}

// Cleans up the look-up values. Unlike compacting and emptying, this handler makes no backup of
// its own first.
void Tfm1080::bt_cleanrefsxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !ConfirmMaintenance(*w, u"[M108003] ", Message(*w, 108003))) return;
  MaintenanceCommandStart(*w, Tiles());
  const TFileOutcome cleaned = CleanLive(*w);
  if (cleaned.Done) {
    // The clock is read after the work, so the stored date is the end of the clean-up, not its
    // start.
    StoreSettingDate(kCleanLast, Now());
    ShowLastDate(lb_clean_lastdate, kCleanLast);
  } else {
    TellNotDone(*w, cleaned.Reason);
  }
  MaintenanceCommandEnd(*w, Tiles());
}

// Restores a backup chosen by the user. It does not use MaintenanceCommandStart, because the forms
// are to stay up during the file dialog: timers and tiles go off first, and hiding and clearing
// follow after the choice.
void Tfm1080::bt_restorexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !ConfirmMaintenance(*w, u"[M108015] ", Message(*w, 108015))) return;
  MaintenanceTimers(*w, false);
  for (vcl::TControl* t : Tiles()) t->SetEnabled(false);
  Repaint();
  const platform::TDateTime now = Now();
  const int32_t slot = BackupSlot(SettingInt(kSlot));
  w->proc_status(0, u"G");
  OpenDialog1->InitialDir = w->vgs_dir_backup;
  // The dialog object lives as long as the form, so the name from an earlier choice is removed
  // before it opens again.
  OpenDialog1->FileName.clear();
  OpenDialog1->Filter = MainCaptionOf(*w, u"mm_tool_maint_global") + u"|*.adb";
  const bool chosen = OpenDialog1->Execute();
  w->proc_status(1, u"R");
  HideMaintenanceForms(*w, false);
  ClearScreensForMaintenance(*w);
  std::u16string reason;
  if (chosen) {
    // The slot was read before this call, while the settings still came from the data about to be
    // replaced.
    const TRestoreOutcome restored = RestoreLive(*w, OpenDialog1->FileName, false, slot, now);
    if (restored.Done) {
      // The restored data's settings: the restore, the safety backup and
      // the slot after it.
      StoreSettingDate(kRestoreLast, now);
      StoreSettingDate(kBackupLast, now);
      // The next slot is counted from the one the safety backup reports, not from the local slot
      // value.
      StoreSettingInt(kSlot, NextBackupSlot(restored.SafetySlot));
      ShowLastDate(lb_backup_lastdate, kBackupLast);
      ShowLastDate(lb_restore_lastdate, kRestoreLast);
      TellMaintenance(*w, u"[M108016] ", Message(*w, 108016), vcl::mtInformation);
      if (vcl::TForm* overlay = w->FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
      // Set before the main window is asked to close, so the flag is already in place while the
      // program shuts down.
      w->vgb_db_replaced = true;
      MaintenanceCommandEnd(*w, Tiles());
      // The program ends; the next start opens the restored data.
      w->Close();
      return;
    }
    reason = restored.Reason;
  } else {
    // A cancelled choice still refreshes the current slot.
    const TFileOutcome refreshed = BackupLive(*w, TBackupKind::Auto, {}, slot, now);
    // When the refresh succeeds the reason stays empty. The message below is shown all the same,
    // because nothing was restored.
    if (!refreshed.Done) reason = refreshed.Reason;
  }
  // Both a failed restore and a cancelled choice arrive here; the successful path has already
  // returned.
  TellMaintenance(*w, u"[M108017] ", WithReason(Message(*w, 108017), reason), vcl::mtError);
  if (vcl::TForm* overlay = w->FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
  if (!w->vgb_busy) w->proc_status(0, u"G");
  MaintenanceCommandEnd(*w, Tiles());
}

// Empties the whole database and then closes the program. The order is cloud contract, backup,
// cloud user, emptying; a failed backup or emptying is told, and the handler leaves through
// MaintenanceCommandEnd without closing the main window.
void Tfm1080::bt_emptydbxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !ConfirmMaintenance(*w, u"[M108007] ", Message(*w, 108007))) return;
  MaintenanceCommandStart(*w, Tiles());
  for (const char16_t* timer : {u"tm_marketing", u"tm_plan"})
    if (auto* t = dynamic_cast<vcl::TTimer*>(w->FindComponent(timer))) t->SetEnabled(false);
  // The cloud account is given up first (its own errors swallowed).
  RunCloudSlot(MaintenanceCloudSlots().BAAS_Delete_Contract);
  // The hold is set before the busy hint and taken back by MaintenanceCommandEnd, which also
  // blanks the hint on each way out.
  w->vgb_hint_hold = true;
  w->show_metro_hint(u"busy", MainCaptionOf(*w, u"lb_loaddata"));
  const platform::TDateTime now = Now();
  const TFileOutcome made = BackupLive(*w, TBackupKind::Manual, {}, 0, now);
  // Nothing is emptied unless the backup was made.
  if (!made.Done) {
    TellBackupNotMade(*w, made.Reason);
    MaintenanceCommandEnd(*w, Tiles());
    return;
  }
  // May be null when the settings form does not exist, hence the test before its switches are used
  // below.
  auto* settings = dynamic_cast<Tfm1090*>(w->FindForm(u"fm1090"));
  // The cloud user goes while still signed in and the internet answers.
  if (w->vgb_cloud_logged_in && w->Check_Internet_Connection()) RunCloudSlot(MaintenanceCloudSlots().BAAS_Delete_User);
  const TFileOutcome emptied = EmptyLiveDatabase(*w, now);
  if (!emptied.Done) {
    TellNotDone(*w, emptied.Reason);
    MaintenanceCommandEnd(*w, Tiles());
    return;
  }
  // No maintenance at this close; the background program stops.
  if (settings) {
    // The three switches are cleared in one chain, so the close requested at the end does not
    // start the automatic jobs on the emptied data.
    settings->vgb_backup_auto = settings->vgb_compact_auto = settings->vgb_clean_auto = false;
    settings->proc_background_run(false);
  }
  // ShowLastDate reads the settings afresh, so the labels show what they hold after the emptying.
  // The restore label is not among the four.
  for (auto [label, field] : {std::pair{lb_emptydb_lastdate, kEmptyLast}, std::pair{lb_backup_lastdate, kBackupLast},
                              std::pair{lb_compact_lastdate, kCompactLast}, std::pair{lb_clean_lastdate, kCleanLast}})
    ShowLastDate(label, field);
  if (vcl::TForm* overlay = w->FindForm(u"fm5000"); overlay && overlay->Visible()) overlay->Close();
  w->vgb_db_replaced = true;
  MaintenanceCommandEnd(*w, Tiles());
  w->vgb_texts_active = false;
  // Closing the main window comes last, after the tiles, hint and title have been put back.
  w->Close();
}

}  // namespace dovra
