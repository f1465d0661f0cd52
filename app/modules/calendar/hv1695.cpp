/*
 * Collects a period and a choice of four kinds of calendar rows, then writes the matching rows out
 * in two calendar formats. The constructor only builds the controls; FormShow fills the texts and
 * resets period and kinds, so the form depends on being shown before OK is used. The OK handler
 * stores the period in Start and End, checks it and the kinds, and then calls proc_export_vcal,
 * which reads those two fields and the check boxes again. Texts, status, message boxes and the
 * export folder come from the main window's services, and without them showing and exporting do
 * nothing.
 */
#include "app/modules/calendar/hv1695.h"

#include <cmath>

#include "app/modules/calendar/PlanExport.h"
#include "app/modules/calendar/hv9600.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Registration is a side effect of initializing this constant, so the form can be made by name
// without other code including its class.
const bool registered = vcl::RegisterForm({.Name = u"fm1695", .Make = vcl::MakeForm<Tfm1695>});

constexpr int32_t kHeight = 279;
constexpr int32_t kTiles = 130;
const vcl::TFontProps kWhite{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

// The caption stays blank and is marked as set by code, because FormShow takes it from the main
// window's texts.
vcl::TCheckBox* Kind(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t tab) {
  return vcl::Make<vcl::TCheckBox>(
      name, parent,
      {.Bounds = {left, 20, 100, 20}, .Caption = u"", .TextRole = vcl::trByCode, .Font = kWhite, .TabOrder = tab});
}

}  // namespace

Tfm1695::Tfm1695(platform::TComponent* owner) : TMetroForm(owner, u"fm1695") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1695");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight, kTiles);
  LinkPlanDialog(FDialog);
  const int32_t inner = FDialog.FieldWidth - 16;

  gx_views = Make<vcl::TGroupBox>(
      u"gx_views", pn_004, {.Bounds = {8, 6, inner, 50}, .Caption = u"", .TextRole = vcl::trByCode, .Font = kWhite});
  // Four equal columns after 8 pixels of margin on both sides: an inner width of 416 gives a step
  // of 100 and left edges 8, 108, 208 and 308, where the boxes, 100 wide, just touch.
  const int32_t step = (inner - 16) / 4;
  cx_peop = Kind(u"cx_peop", gx_views, 8, 0);
  cx_docs = Kind(u"cx_docs", gx_views, 8 + step, 1);
  cx_todo = Kind(u"cx_todo", gx_views, 8 + 2 * step, 2);
  cx_plan = Kind(u"cx_plan", gx_views, 8 + 3 * step, 3);

  gx_date = Make<vcl::TGroupBox>(
      u"gx_date", pn_004, {.Bounds = {8, 64, inner, 100}, .Caption = u"", .TextRole = vcl::trByCode, .Font = kWhite});
  lb_from = MakePlanLabel(u"lb_from", gx_date, 10, 26, 60);
  lb_from->SetCaption(u"From");
  lb_to = MakePlanLabel(u"lb_to", gx_date, 10, 60, 60);
  lb_to->SetCaption(u"To");
  const int32_t x = 74, times = x + kPlanDateEditorWidth + 10;
  // The last argument is the tab position. The editor starts at 4 and the hour list follows at 7,
  // which leaves 5 and 6 for the editor's further fields; the second row repeats this from 9 to
  // 12.
  dt1 = MakePlanDateEditor(u"dt1", gx_date, x, 26, 4);
  cx_from_hour = MakePlanTimeList(u"cx_from_hour", gx_date, times, 26, 24, 1, 7);
  // Four entries in steps of 15 give the minutes 0, 15, 30 and 45.
  cx_from_minu = MakePlanTimeList(u"cx_from_minu", gx_date, times + 50, 26, 4, 15, 8);
  dt2 = MakePlanDateEditor(u"dt2", gx_date, x, 60, 9);
  cx_to_hour = MakePlanTimeList(u"cx_to_hour", gx_date, times, 60, 24, 1, 12);
  cx_to_minu = MakePlanTimeList(u"cx_to_minu", gx_date, times + 50, 60, 4, 15, 13);
  // Never visible: it carries the word for the period, which FormShow reads to head the date
  // group.
  lb_date = Make<vcl::TLabel>(u"lb_date", this, {.Caption = u"Period", .Visible = false});

  bt_ok = MakePlanTile(u"bt_ok", Panel3, 0, u"OK", vcl::trByCode);
  bt_ok->OnClick = [this](platform::TObject* s) { bt_okxClick(s); };
  bt_cancel = MakePlanTile(u"bt_cancel", Panel3, 36, u"Cancel", vcl::trByCode);
  bt_cancel->OnClick = [this](platform::TObject* s) { bt_cancelxClick(s); };
  bt_question = MakePlanTile(u"bt_question", Panel3, FDialog.FieldHeight + 8 - 32, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // The hidden buttons share the tiles' handlers, so OK runs the same checks whichever of the two
  // controls triggers it.
  bt_okx = Make<vcl::TButton>(u"bt_okx", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  bt_okx->SetDefault(true);
  bt_okx->OnClick = [this](platform::TObject* s) { bt_okxClick(s); };
  bt_cancelx = Make<vcl::TButton>(u"bt_cancelx", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  bt_cancelx->SetCancel(true);
  bt_cancelx->OnClick = [this](platform::TObject* s) { bt_cancelxClick(s); };
  lx_vcs = Make<vcl::TListBox>(u"lx_vcs", this, {.Visible = false});
  lx_vcs_old = Make<vcl::TListBox>(u"lx_vcs_old", this, {.Visible = false});
}

void Tfm1695::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The text lookups for this form and for fm9910 come first, because captions below are read from
  // lb_date and from that box's OK and Cancel buttons.
  w->proc_search_all_multi_text(1695, 0, this);
  vcl::TForm* box = w->FindForm(u"fm9910");
  if (box) w->proc_search_all_multi_text(9910, 0, box);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_plan") + u" - " + MainCaption(*w, u"tb_export"));
  lb_hvco_info->SetCaption(MainCaption(*w, u"lb_plan_data_export"));
  const auto ofBox = [box](const char16_t* name) { return ops::Caption(box ? box->FindComponent(name) : nullptr); };
  bt_ok->SetCaption(ofBox(u"bt_ok"));
  bt_cancel->SetCaption(ofBox(u"bt_cancel"));
  bt_ok->SetHint(MainCaption(*w, u"lb_hintsave"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  gx_views->SetCaption(u" " + MainCaption(*w, u"lb_view_acti") + u" ");
  gx_date->SetCaption(u" " + lb_date->Caption() + u" ");
  cx_peop->SetCaption(MainCaption(*w, u"mm_peop_anni"));
  cx_docs->SetCaption(MainCaption(*w, u"lb_view_docs"));
  cx_todo->SetCaption(MainCaption(*w, u"lb_view_todo"));
  cx_plan->SetCaption(MainCaption(*w, u"lb_view_plan"));
  // The kinds are set anew at each show, so a choice from an earlier show does not survive.
  cx_peop->SetChecked(false);
  for (vcl::TCheckBox* c : {cx_docs, cx_todo, cx_plan}) c->SetChecked(true);
  dt1->FillMonths(*w);
  dt2->FillMonths(*w);
  // The whole part of a date value is the day and the fraction the time: 5 January 2016 18:00 is
  // 42374.75 and becomes 42374, so the time comes from the lists alone.
  const platform::TDateTime today = std::floor(platform::Clock().Now());
  dt1->Show(today);
  dt2->Show(PlanDefaultPeriodEnd(today));
  for (vcl::TComboBox* c : {cx_from_hour, cx_from_minu, cx_to_hour, cx_to_minu}) c->SetItemIndex(0);
}

void Tfm1695::FormActivate(platform::TObject*) {
  // The test keeps the focus away from a tile that is hidden or disabled and could not take it.
  if (bt_ok->Visible() && bt_ok->Enabled()) bt_ok->SetFocus();
}

// Sees the keys before the focused control does, since the constructor turns KeyPreview on. F1
// passes the heading set by FormShow as the help title.
void Tfm1695::FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1695");
  else if (key == kPlanKeyEscape)
    bt_cancelxClick(sender);
}

void Tfm1695::bt_okxClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The tag serves twice, as the number shown in front of the message and as the key its text is
  // looked up by, so 169501 appears as [M169501].
  const auto refuse = [&](int32_t tag) {
    w->Hvco_Click(u"[M" + platform::IntToStr(tag) + u"] " +
                      w->proc_search_one_multi_text(u"lb_msg1", 1695, tag, this, w->lb_msg1),
                  vcl::mtError, vcl::mbOK, 99999);
  };
  // Both fields are written before the checks, so after a refusal they still hold the refused
  // period.
  Start = dt1->Date() + PlanListTime(*cx_from_hour, *cx_from_minu);
  End = dt2->Date() + PlanListTime(*cx_to_hour, *cx_to_minu);
  // Equal bounds are refused too, as the period would be empty.
  if (End <= Start) {
    refuse(169501);
    // Proposes the day after the start: for 5 January 14:00 the To date becomes 6 January. Its
    // midnight is already later than Start, so the period passes with whatever To time is still
    // selected.
    dt2->Show(std::floor(Start) + 1);
    // The form's own focus: the error box has just had the window's.
    SetActiveControl(dt2->DayEdit);
    return;
  }
  if (!cx_peop->Checked() && !cx_docs->Checked() && !cx_todo->Checked() && !cx_plan->Checked()) {
    refuse(169502);
    SetActiveControl(cx_peop);
    return;
  }
  // Exports before the modal result is set, so the form and its choices are still there while the
  // rows are read and the message shows.
  proc_export_vcal(sender);
  SetModalResult(vcl::mrOk);
}

void Tfm1695::proc_export_vcal(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  std::vector<TPlanExportRow> rows;
  {
    // If the window is already busy, the status belongs to whoever set it, and this export neither
    // raises nor resets it.
    const bool bracket = !w->vgb_busy;
    if (bracket) w->proc_status(1, u"R");
    // Resets the status on every way out of the block, including the return for no rows and an
    // exception. The block ends before the closing message, so the status is back to ready while
    // that box waits.
    platform::TScopeExit ready([&] {
      if (bracket) w->proc_status(0, u"G");
    });
    // Taken once and passed on for both formats, so their files carry the same stamp; nn stands
    // for minutes, and 5 January 2016 10:00 gives 20160105-100000.
    const std::u16string stamp =
        platform::FormatDateTime(u"yyyymmdd-hhnnss", platform::Clock().Now(), w->FormatSettings);
    rows = PlanPeriodRows(*w, *dm9600, Start, End,
                          {.Peop = cx_peop->Checked(),
                           .Docs = cx_docs->Checked(),
                           .Todo = cx_todo->Checked(),
                           .Plan = cx_plan->Checked()});
    // With no rows in the period nothing is written, and this return also skips the message that
    // names the export folder.
    if (rows.empty()) return;
    // Both texts are built from the same rows, so the two formats cannot differ in what they
    // contain.
    PlanWriteCalendarFiles(*w, stamp, PlanPeriodExportLines(rows, TPlanCalendarFormat::VCalendar, w->vgs_progname),
                           PlanPeriodExportLines(rows, TPlanCalendarFormat::ICalendar, w->vgs_progname), false);
  }
  w->Hvco_Click(u"[M169503] " + w->proc_search_one_multi_text(u"lb_msg1", 1695, 169503, this, w->lb_msg1) + u" " +
                    w->vgs_dir_export + u".",
                vcl::mtInformation, vcl::mbOK, 99999);
}

void Tfm1695::bt_cancelxClick(platform::TObject*) {
  SetModalResult(vcl::mrCancel);
}

void Tfm1695::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

}  // namespace dovra
