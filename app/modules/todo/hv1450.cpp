/*
 * Builds a dialog that shows the list's current to-do item read-only and deletes it once the user
 * agrees. Each show clears the fields and loads the item into FRecord, which the delete click
 * needs: without a record it only folds the memo down. A deletion goes through both data modules,
 * has the list run again, drops FRecord, reports the reference and closes the form. Closing folds
 * the memo down and closes the history query.
 */
#include "app/modules/todo/hv1450.h"

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoSave.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1450", .Make = vcl::MakeForm<Tfm1450>});

// The field area plus 101 fixed pixels, so a change of kTodoFieldHeight carries the form's height
// with it.
constexpr int32_t kHeight = 75 + 10 + 8 + kTodoFieldHeight + 8;

}  // namespace

Tfm1450::Tfm1450(platform::TComponent* owner) : TMetroForm(owner, u"fm1450") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1450");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight);
  LinkPlanDialog(FDialog);
  View = MakeTodoView(pn_004, FDialog.FieldWidth);

  bt_delete = MakePlanTile(u"bt_delete", Panel3, 0, u"Delete", vcl::trTranslated);
  bt_delete->SetDefault(true);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_memobigsmall = MakePlanTile(u"bt_memobigsmall", Panel3, 36, u"Memo", vcl::trTranslated);
  bt_memobigsmall->OnClick = [this](platform::TObject* s) { bt_memobigsmallxClick(s); };
  // Help and Close count up from the lower edge, 36 apart, the same step as from Delete to Memo.
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = MakePlanTile(u"bt_question", Panel3, bottom - 68, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakePlanTile(u"bt_close", Panel3, bottom - 32, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_deletex =
      Make<vcl::TButton>(u"bt_deletex", this, {.Caption = u"&Delete", .TextRole = vcl::trFixed, .Visible = false});
  bt_deletex->OnClick = [this](platform::TObject* s) { bt_deletexClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trFixed, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  pn_todo_recdel =
      Make<vcl::TPanel>(u"pn_todo_recdel", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

void Tfm1450::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1450, 0, this);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_todo") + u" - " + MainCaption(*w, u"mm_todo_deta_del"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  // The form can be shown again for another item. A load that finds no record skips ShowTodoView,
  // and without this the former item would stay on view.
  ClearFields();
  LoadMasterData();
  bt_delete->SetHint(ops::Hint(w->Named(u"bts_todo_del")));
  // The hint is kept under the view form's number, 1490, whose own label lb_bigsmallhint carries
  // it.
  bt_memobigsmall->SetHint(TodoText(*w, u"lb_bigsmallhint", 1490, 0));
}

void Tfm1450::ClearFields() {
  ClearTodoView(View);
}

void Tfm1450::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9400) return;
  TBusyState busy(*w);
  ShowHideMemo(u"DOWN");
  Repaint();
  FRecord = LoadTodoRecord(*dm9400, dm9600, TodoCurrentId());
  if (FRecord) ShowTodoView(*w, *this, 1450, View, *FRecord);
  // The looked-up text holds the opening bracket: "To-do item to delete (reference" + " " +
  // "A-00000001" + ")". With no record the brackets hold no reference.
  lb_hvco_info->SetCaption(w->proc_search_one_multi_text(u"pn_todo_recdel", 1450, 10, this, pn_todo_recdel) + u" " +
                           (FRecord ? FRecord->Reference : u"") + u")");
}

void Tfm1450::ShowHideMemo(const std::u16string& vps_type) {
  TodoViewMemo(View, vps_type);
}

void Tfm1450::bt_deletexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  ShowHideMemo(u"DOWN");
  if (!w || !dm9400 || !dm9600 || !FRecord) return;
  if (w->Hvco_Click(TodoMessage(*w, u"[M145001]"), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) return;
  // Copied before the deletion, because the last message still has to name the item.
  const std::u16string reference = View.pn_reference->Caption();
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    // Clears the flag even when the deletion or the list's run throws. The block ends before the
    // message, so the box no longer opens in the busy state.
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    TodoDelete(*dm9400, *dm9600, FRecord->Id);
    if (TodoLinks().proc_todo_data_exec_query) TodoLinks().proc_todo_data_exec_query();
  }
  // From here the item is gone, so a further click must stop at the FRecord check.
  FRecord.reset();
  w->Hvco_Click(TodoMessage(*w, u"[M145002]") + u" " + reference + u" " + w->TextByKey(u"lb_msg2", 1450, 145002) + u".",
                vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
}

void Tfm1450::bt_closexClick(platform::TObject*) {
  Close();
}

void Tfm1450::bt_memobigsmallxClick(platform::TObject*) {
  ShowHideMemo(TodoMemoToggle(View.re_memo->Height()));
}

void Tfm1450::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void Tfm1450::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1450");
  else if (key == kTodoKeyEscape)
    Close();
}

void Tfm1450::FormCloseQuery(platform::TObject*, bool& canClose) {
  ShowHideMemo(u"DOWN");
  // Nothing is edited here, so a close is never refused.
  canClose = true;
  if (dm9400) dm9400->quhv_todo_hist_full->Close();
}

}  // namespace dovra
