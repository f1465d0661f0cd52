/*
 * Builds and fills a modal list of a series' dates. ShowPlanSeriesDates is the way in: it finds
 * the form, sets its texts and position and blocks in ShowModal, which triggers FormShow. FormShow
 * reads Multi_ID from the current row of dm9600->quhv_plan_hist_full, so the caller must have that
 * query open on the wanted row beforehand. Nothing is written back to the data.
 */
#include "app/modules/calendar/hv1681.h"

#include "app/modules/calendar/PlanFormData.h"
#include "app/shell/DialogWidths.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1681", .Make = vcl::MakeForm<Tfm1681>});

constexpr int32_t kHeight = 320;
constexpr int32_t kTiles = 100;

}  // namespace

Tfm1681::Tfm1681(platform::TComponent* owner) : TMetroForm(owner, u"fm1681") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1681");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight, kTiles);
  // Has to come before the memo and the tiles, which take pn_004 and Panel3 as their parents.
  LinkPlanDialog(FDialog);
  me_dates_show = Make<vcl::TRichEdit>(u"me_dates_show", pn_004,
                                       {.Bounds = {5, 5, FDialog.FieldWidth - 10, FDialog.FieldHeight - 10},
                                        .ReadOnly = true,
                                        .WordWrap = false,
                                        .PlainText = true,
                                        .Font = {.Name = u"Tahoma", .Height = -11, .Color = 0x000000},
                                        .OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState sh) {
                                          me_dates_showKeyDown(s, key, sh);
                                        }});
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = MakePlanTile(u"bt_question", Panel3, bottom - 68, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakePlanTile(u"bt_close", Panel3, bottom - 32, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  // Never displayed: FormShow reads both captions after the form's text pass and hands them to
  // PlanSeriesLines as the wording for deleted and moved dates.
  lb_deleted = Make<vcl::TLabel>(u"lb_deleted", this, {.Caption = u"deleted", .Visible = false});
  lb_modified = Make<vcl::TLabel>(u"lb_modified", this, {.Caption = u"moved to", .Visible = false});
}

// The memo is emptied before the first early return, so a form shown a second time cannot keep the
// dates of an earlier series.
void Tfm1681::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  me_dates_show->Clear();
  if (!w) return;
  w->proc_search_all_multi_text(1681, 0, this);
  StylePlanDialog(*w, *this, FDialog, 5);
  // Measured again after StylePlanDialog so the 5 pixel margin fits the panel's present size: a
  // client width of 400 gives a memo 390 wide.
  me_dates_show->SetBounds(5, 5, pn_004->ClientWidth() - 10, pn_004->ClientHeight() - 10);
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  // Without a data module, an open query or a row the window still opens, with an empty list.
  if (!dm9600 || !dm9600->quhv_plan_hist_full->Active() || dm9600->quhv_plan_hist_full->IsEmpty()) return;
  const int32_t multiId = dm9600->quhv_plan_hist_full->FieldByName(u"Multi_ID")->AsInteger();
  for (const std::u16string& line :
       PlanSeriesLines(*w, *dm9600, multiId, lb_deleted->Caption(), lb_modified->Caption()))
    me_dates_show->Lines().Add(line);
  me_dates_show->SetSelStart(0);
}

void Tfm1681::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help) w->proc_help(Caption(), u"fm1681");
}

// Escape pressed inside the memo closes the window from here; FormKeyDown reacts to F1 alone.
void Tfm1681::me_dates_showKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  if (key == kPlanKeyEscape) Close();
}

void Tfm1681::bt_closexClick(platform::TObject*) {
  Close();
}

void Tfm1681::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// Does nothing if the form is not found or is already visible, since a visible form cannot be
// shown modally. All texts are set before ShowModal because that call returns only once the window
// is closed.
void ShowPlanSeriesDates(TMainWindowServices& w, const std::u16string& subtitle) {
  auto* form = dynamic_cast<Tfm1681*>(w.FindForm(u"fm1681"));
  if (!form || form->Visible()) return;
  form->SetCaption(w.vgs_progname);
  w.SetDovraMetroFormPos(form);
  form->lb_hvco_progname->SetCaption(MainCaption(w, u"mm_view_plan"));
  form->lb_hvco_info->SetCaption(subtitle);
  form->ShowModal();
}

}  // namespace dovra
