/*
 * Shows one appointment read-only in a dialog and deletes it, either on its own date or together
 * with its whole series. FormShow puts the texts in place and calls LoadMasterData, which reads
 * the current record into FRow; both delete handlers work from that copy and do nothing while its
 * Id is 0. Each of them asks first, deletes with vgb_busy set, calls a hook of the main window if
 * one is set, reports the result and closes the form. On the way out FormCloseQuery closes
 * quhv_plan_hist_full.
 */
#include "app/modules/calendar/hv1650.h"

#include "app/modules/calendar/hv1681.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1650", .Make = vcl::MakeForm<Tfm1650>});

// Comes to 101 plus the height of the record view, so the dialog grows with the view.
constexpr int32_t kHeight = 75 + 10 + 8 + kPlanRecordViewHeight + 8;

// The carrier is compared by its characters, not by its pointer. Any name other than lb_msg1 is
// looked up with the label lb_msg2.
std::u16string Message(TMainWindowServices& w, vcl::TForm& form, const char16_t* carrier, int32_t tag) {
  return w.proc_search_one_multi_text(carrier, 1650, tag, &form,
                                      carrier == std::u16string_view(u"lb_msg1") ? w.lb_msg1 : w.lb_msg2);
}

}  // namespace

Tfm1650::Tfm1650(platform::TComponent* owner) : TMetroForm(owner, u"fm1650") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1650");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  // Has to come before the view and the tiles, whose sizes and positions are taken from FDialog.
  FDialog = MakePlanDialog(this, width, kHeight);
  LinkPlanDialog(FDialog);
  View = MakePlanRecordView(this, pn_004, FDialog.FieldWidth);

  bt_delete = MakePlanTile(u"bt_delete", Panel3, 0, u"Delete", vcl::trTranslated);
  bt_delete->SetDefault(true);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_delete_multi = MakePlanTile(u"bt_delete_multi", Panel3, 36, u"Delete the series", vcl::trTranslated);
  bt_delete_multi->OnClick = [this](platform::TObject* s) { bt_delete_multixClick(s); };
  bt_plan_multi = MakePlanTile(u"bt_plan_multi", Panel3, 72, u"Series dates", vcl::trTranslated);
  bt_plan_multi->OnClick = [this](platform::TObject* s) { bt_plan_multixClick(s); };
  // The two lower tiles hang from the bottom edge: Help 68 above it and Close 32 above it, which
  // keeps the step of 36 used by the upper tiles.
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = MakePlanTile(u"bt_question", Panel3, bottom - 68, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakePlanTile(u"bt_close", Panel3, bottom - 32, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // The invisible buttons run the same handlers as the tiles, so a change to a handler reaches
  // both.
  bt_closex = Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_deletex = Make<vcl::TButton>(u"bt_deletex", this, {.Caption = u"&Delete", .Visible = false});
  bt_deletex->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_delete_multix =
      Make<vcl::TButton>(u"bt_delete_multix", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  bt_delete_multix->OnClick = [this](platform::TObject* s) { bt_delete_multixClick(s); };
  pn_plan_recdel =
      Make<vcl::TPanel>(u"pn_plan_recdel", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

void Tfm1650::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1650, 0, this);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_plan") + u" - " + MainCaption(*w, u"mm_plan_deta_del"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  // Copied after the text search above, so that the button gets the caption the tile has by then.
  bt_delete_multix->SetCaption(bt_delete_multi->Caption());
  LoadMasterData();
  vcl::TForm* view = w->FindForm(u"fm1690");
  // Without the form fm1690 a null component is handed to ops::Caption.
  const auto ofView = [view](const char16_t* name) { return ops::Caption(view ? view->FindComponent(name) : nullptr); };
  bt_plan_multi->SetHint(ofView(u"lb_occurencehint"));
  bt_delete->SetHint(ops::Hint(w->Named(u"bts_plan_data_recdel")));
  bt_delete_multi->SetHint(ofView(u"lb_occurencedelmultiple"));
}

void Tfm1650::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  Repaint();
  // FRow is filled only here. After an early return above it keeps its former content, which is
  // what the delete handlers would then use.
  FRow = LoadPlanRecordView(*w, *dm9600, View, PlanCurrentHistId(*dm9600));
  bt_plan_multi->SetEnabled(FRow.MultiYesNo);
  bt_delete_multi->SetVisible(FRow.MultiYesNo);
  bt_delete_multix->SetEnabled(FRow.MultiYesNo);
  // The closing bracket is added here, so an opening one has to come from the looked-up text.
  lb_hvco_info->SetCaption(w->proc_search_one_multi_text(u"pn_plan_recdel", 1650, 10, this, pn_plan_recdel) + u" " +
                           FRow.Reference + u")");
}

void Tfm1650::bt_deletexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600 || FRow.Id == 0) return;
  if (w->Hvco_Click(u"[M165001] " + Message(*w, *this, u"lb_msg1", 165001), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  {
    // Read before vgb_busy is set below. If other work was already busy, the status is left to
    // that work and is neither raised nor lowered here.
    const bool bracket = !w->vgb_busy;
    if (bracket) w->proc_status(1, u"R");
    platform::TScopeExit ready([&] {
      if (bracket) w->proc_status(0, u"G");
    });
    w->vgb_busy = true;
    {
      // The inner block ends before the hook is called, so pc_planChange runs with vgb_busy
      // cleared while the status still shows work. The flag is also cleared if the deletion
      // throws.
      platform::TScopeExit idle([&] { w->vgb_busy = false; });
      // The DatesId is passed only for a date of a series; a single appointment passes 0.
      PlanDeleteDate(*dm9600, FRow.Id, FRow.MultiYesNo ? FRow.DatesId : 0);
    }
    if (w->pc_planChange) w->pc_planChange(this);
  }
  // The reference can still be named after the deletion because FRow is a copy in the form.
  w->Hvco_Click(u"[M165002] " + Message(*w, *this, u"lb_msg1", 165002) + u" " + FRow.Reference + u" " +
                    Message(*w, *this, u"lb_msg2", 165002) + u".",
                vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
}

void Tfm1650::bt_delete_multixClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // MultiYesNo is tested as well, so the MultiId of a single appointment does not reach
  // PlanDeleteSeries.
  if (!w || !dm9600 || FRow.Id == 0 || !FRow.MultiYesNo) return;
  if (w->Hvco_Click(u"[M165011] " + Message(*w, *this, u"lb_msg1", 165011), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  {
    const bool bracket = !w->vgb_busy;
    if (bracket) w->proc_status(1, u"R");
    platform::TScopeExit ready([&] {
      if (bracket) w->proc_status(0, u"G");
    });
    w->vgb_busy = true;
    {
      platform::TScopeExit idle([&] { w->vgb_busy = false; });
      PlanDeleteSeries(*dm9600, FRow.MultiId);
    }
    // The status guard of the outer block is still open here, so the new query runs before the
    // status goes back.
    if (w->proc_plan_data_exec_query) w->proc_plan_data_exec_query(this);
  }
  w->Hvco_Click(u"[M165012] " + Message(*w, *this, u"lb_msg1", 165012) + u" " + FRow.Reference + u" " +
                    Message(*w, *this, u"lb_msg2", 165012) + u".",
                vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
}

void Tfm1650::bt_plan_multixClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices()) ShowPlanSeriesDates(*w, View.lb_occurences->Caption());
}

void Tfm1650::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // F1 follows the Help tile: while the tile is disabled, the key does nothing.
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1650");
}

void Tfm1650::FormCloseQuery(platform::TObject*, bool& canClose) {
  canClose = true;
  // Closing is not refused here; the event only serves to close the query before the form goes.
  if (dm9600) dm9600->quhv_plan_hist_full->Close();
}

void Tfm1650::bt_closexClick(platform::TObject*) {
  Close();
}

void Tfm1650::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

}  // namespace dovra
