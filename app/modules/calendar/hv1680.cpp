/*
 * Edits the rule by which an appointment recurs, previews its dates and hands both to the pending
 * rows of the data module. ShowPlanRecurrence prepares the form and runs it modally; FormShow then
 * loads a pending rule or sets defaults. User edits go through ResetPreview, which empties FDates
 * and disables OK until Show has calculated the dates again, so OK saves dates that match the
 * rule. FWriting is set while code fills the controls, so their handlers stay quiet. A nonzero
 * StoredSeries means a saved series, shown grey and locked until bt_delmod releases it.
 */
#include "app/modules/calendar/hv1680.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/modules/calendar/PlanFormData.h"
#include "app/modules/calendar/PlanFormParts.h"
#include "app/modules/calendar/PlanRuleRows.h"
#include "app/modules/calendar/hv9600.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1680", .Make = vcl::MakeForm<Tfm1680>});

constexpr int32_t kHeight = 320;
constexpr int32_t kTiles = 130;
// The range area starts at 5 and is 340 - 10 = 330 wide, so it ends at 335 and leaves a gap of 5.
constexpr int32_t kPreviewLeft = 340;  // the preview beside the range area
// More than a look: Repaint_All enables the editors only while pn_004 has exactly this colour.
constexpr vcl::TColor kWhiteForm = vcl::clWhite;
constexpr vcl::TColor kStoredGrey = 0xD6D6D6;  // red, green and blue 214
constexpr vcl::TColor kDisabledText = 0x808080;
const vcl::TFontProps kText{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

vcl::TPanel* Area(const char16_t* name, vcl::TWinControl* parent, vcl::TBoundsProp bounds, bool visible = true) {
  return vcl::Make<vcl::TPanel>(name, parent,
                                {.Bounds = bounds,
                                 .BevelOuter = vcl::bvNone,
                                 .Caption = u"",
                                 .Color = kWhiteForm,
                                 .Font = kText,
                                 .Visible = visible});
}

vcl::TRadioButton* Radio(const char16_t* name, vcl::TWinControl* parent, vcl::TBoundsProp bounds, int32_t tab,
                         vcl::TTextRole role = vcl::trTranslated) {
  return vcl::Make<vcl::TRadioButton>(
      name, parent, {.Bounds = bounds, .Caption = u"", .TextRole = role, .Font = kText, .TabOrder = tab});
}

// Callers pass the top of the editor beside the word; the label itself sits 3 lower to line up
// with the editor's text. Flow applies the same offset.
vcl::TLabel* Word(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top,
                  vcl::TTextRole role = vcl::trTranslated) {
  return vcl::Make<vcl::TLabel>(
      name, parent,
      {.Bounds = {left, top + 3, 40, 14}, .Transparent = true, .Caption = u"", .TextRole = role, .Font = kText});
}

vcl::TEdit* Number(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top, int32_t tab,
                   int32_t maxLength = 3) {
  return vcl::Make<vcl::TEdit>(
      name, parent,
      {.Bounds = {left, top, 36, 21}, .MaxLength = maxLength, .Text = u"1", .Font = kText, .TabOrder = tab});
}

vcl::TComboBox* List(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width,
                     int32_t tab) {
  return vcl::Make<vcl::TComboBox>(
      name, parent, {.Bounds = {left, top, width, 21}, .Style = vcl::csDropDownList, .Font = kText, .TabOrder = tab});
}

// Four boxes to a row. Index 5 gives column 1 and row 1, so left is 8 + 96 = 104, top is 34 + 24 =
// 58 and the tab order is 6.
vcl::TCheckBox* Weekday(const char16_t* name, vcl::TWinControl* parent, int32_t index) {
  return vcl::Make<vcl::TCheckBox>(name, parent,
                                   {.Bounds = {8 + (index % 4) * 96, 34 + (index / 4) * 24, 92, 20},
                                    .Caption = u"",
                                    .TextRole = vcl::trByCode,
                                    .Font = kText,
                                    .TabOrder = 1 + index});
}

vcl::TButton* Hidden(const char16_t* name, vcl::TWinControl* parent) {
  return vcl::Make<vcl::TButton>(name, parent, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

// A whole number as the dialog reads its editors; false for any other text.
bool WholeNumber(const std::u16string& text, int32_t& value) {
  return platform::TryStrToInt(platform::Trim(text), value);
}
// A text that is no number reads as 0 and cannot be told from a real 0, so the texts have to be
// checked before a rule is built from them.
int32_t NumberOf(const vcl::TEdit& edit) {
  int32_t v = 0;
  return WholeNumber(edit.Text(), v) ? v : 0;
}

void Fill(platform::TStrings& list, const std::vector<std::u16string>& items) {
  platform::TStringsUpdate update(list);
  list.Clear();
  for (const std::u16string& s : items) list.Add(s);
}

// The controls of one line of a rule panel side by side from left, each
// after the one before as its words are wide in the language shown; one
// that would pass the panel's edge begins a line under it.
void Flow(int32_t left, int32_t top, std::initializer_list<vcl::TControl*> line) {
  constexpr int32_t kGap = 4, kLine = 24;
  int32_t x = left;
  for (vcl::TControl* c : line) {
    // Without a parent the width counts as 0, and each control after the first then starts a line
    // of its own.
    const int32_t width = c->Parent() ? c->Parent()->ClientWidth() : 0;
    // In a panel 397 wide the limit is 393: a control 70 wide due at 326 would end at 396, so it
    // moves to left, 24 lower. The test x > left keeps the first control of a line in place even
    // if it is too wide by itself.
    if (x > left && x + c->Width() > width - kGap) {
      x = left;
      top += kLine;
    }
    const bool label = dynamic_cast<vcl::TLabel*>(c) != nullptr;
    c->SetBounds(x, label ? top + 3 : top, c->Width(), c->Height());
    x += c->Width() + kGap;
  }
}

// The VCL does not let a hidden or disabled control take the focus, so such a request is dropped.
// Callers may therefore ask without checking the state of the dialog.
void Focus(vcl::TWinControl* c) {
  if (c && c->Showing() && c->Enabled()) c->SetFocus();
}

// The caption of a component of another form, or its text while that
// form is still to come.
std::u16string CaptionOf(TMainWindowServices& w, std::u16string_view form, int32_t number, const char16_t* name) {
  if (vcl::TForm* f = w.FindForm(form)) return ops::Caption(f->FindComponent(name));
  return w.TextByKey(name, number, 0);
}

}  // namespace

Tfm1680::Tfm1680(platform::TComponent* owner) : TMetroForm(owner, u"fm1680") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1680");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight, kTiles);
  LinkPlanDialog(FDialog);
  // Leaves a margin of 5 on both sides, as the areas start at 5.
  const int32_t inner = FDialog.FieldWidth - 10;  // 537

  // The test of FWriting keeps values written by the code from wiping the preview.
  const auto reset = [this](platform::TObject*) {
    if (!FWriting) ResetPreview();
  };
  // A number or list of a variant ticks it and, as the area was entered,
  // the dates of the last Show no longer hold.
  const auto ticks = [this](vcl::TRadioButton** variant) {
    // The address of the member is kept, not the button itself, so the button is looked up when
    // the event fires.
    return [this, variant](platform::TObject*) {
      if (FWriting) return;
      ResetPreview();
      TickVariant(*variant);
    };
  };

  // The rule area: the kinds on the left, the chosen kind's panel beside.
  Panel207 = Area(u"Panel207", pn_004, {5, 4, inner, 100});
  // Entering the area is enough to drop the preview, even if nothing is changed afterwards; Show
  // then has to be pressed again.
  Panel207->OnEnter = reset;
  rb_day = Radio(u"rb_day", Panel207, {8, 8, 120, 20}, 0);
  // Checked before OnClick is assigned: rb_dayClick would call ChooseKind, which needs the four
  // kind panels that are made further down.
  rb_day->SetChecked(true);
  rb_day->OnClick = [this](platform::TObject* s) { rb_dayClick(s); };
  rb_week = Radio(u"rb_week", Panel207, {8, 30, 120, 20}, 1);
  rb_week->OnClick = [this](platform::TObject* s) { rb_weekClick(s); };
  rb_month = Radio(u"rb_month", Panel207, {8, 52, 120, 20}, 2);
  rb_month->OnClick = [this](platform::TObject* s) { rb_monthClick(s); };
  rb_year = Radio(u"rb_year", Panel207, {8, 74, 120, 20}, 3);
  rb_year->OnClick = [this](platform::TObject* s) { rb_yearClick(s); };
  // The four kind panels share this place and one is visible at a time. With inner at 537 they are
  // 397 wide and end at 532, 5 short of the area's edge.
  const vcl::TBoundsProp rule{135, 5, inner - 140, 90};

  pn_day = Area(u"pn_day", Panel207, rule);
  pn_day->OnEnter = reset;
  rb_day_every = Radio(u"rb_day_every", pn_day, {8, 8, 100, 20}, 0);
  ed_day = Number(u"ed_day", pn_day, 110, 6, 1);
  ed_day->OnChange = ticks(&rb_day_every);
  lb_day_text2 = Word(u"lb_day_text2", pn_day, 152, 6);
  rb_every_weekday = Radio(u"rb_every_weekday", pn_day, {8, 36, 300, 20}, 2);
  rb_every_weekday->OnClick = reset;

  pn_week = Area(u"pn_week", Panel207, rule, false);
  pn_week->OnEnter = reset;
  lb_week_text1 = Word(u"lb_week_text1", pn_week, 8, 6);
  ed_week_every = Number(u"ed_week_every", pn_week, 110, 6, 0);
  ed_week_every->OnChange = reset;
  lb_week_text2 = Word(u"lb_week_text2", pn_week, 152, 6);
  // The order Monday to Sunday is relied on by FormShow, EditedRule and Load_Multi, which list the
  // boxes the same way. The captions are set in FormShow.
  ck_monday = Weekday(u"ck_monday", pn_week, 0);
  ck_tuesday = Weekday(u"ck_tuesday", pn_week, 1);
  ck_wednesday = Weekday(u"ck_wednesday", pn_week, 2);
  ck_thursday = Weekday(u"ck_thursday", pn_week, 3);
  ck_friday = Weekday(u"ck_friday", pn_week, 4);
  ck_saturday = Weekday(u"ck_saturday", pn_week, 5);
  ck_sunday = Weekday(u"ck_sunday", pn_week, 6);
  for (vcl::TCheckBox* c : {ck_monday, ck_tuesday, ck_wednesday, ck_thursday, ck_friday, ck_saturday, ck_sunday})
    c->OnClick = reset;

  pn_month = Area(u"pn_month", Panel207, rule, false);
  pn_month->OnEnter = reset;
  rb_month_text1 = Radio(u"rb_month_text1", pn_month, {8, 8, 100, 20}, 0);
  ed_month_ed1 = Number(u"ed_month_ed1", pn_month, 110, 6, 1);
  ed_month_ed1->OnChange = ticks(&rb_month_text1);
  lb_day_text_of_every = Word(u"lb_day_text_of_every", pn_month, 152, 6);
  ed_month_ed2 = Number(u"ed_month_ed2", pn_month, 220, 6, 2);
  ed_month_ed2->OnChange = ticks(&rb_month_text1);
  lb_day_text_month = Word(u"lb_day_text_month", pn_month, 262, 6);
  // Its words are copied from rb_year_the in FormShow, as are those of the two labels below from
  // their twins in the first line.
  rb_month_text2 = Radio(u"rb_month_text2", pn_month, {8, 40, 100, 20}, 3, vcl::trByCode);
  cbx_month_first = List(u"cbx_month_first", pn_month, 110, 38, 70, 4);
  cbx_month_first->OnChange = ticks(&rb_month_text2);
  cbx_month_daytext = List(u"cbx_month_daytext", pn_month, 184, 38, 90, 5);
  cbx_month_daytext->OnChange = ticks(&rb_month_text2);
  lb_day_text_of_every2 = Word(u"lb_day_text_of_every2", pn_month, 278, 38, vcl::trByCode);
  ed_month_day = Number(u"ed_month_day", pn_month, 326, 38, 6);
  ed_month_day->OnChange = ticks(&rb_month_text2);
  lb_day_text_month2 = Word(u"lb_day_text_month2", pn_month, 326, 62, vcl::trByCode);

  pn_year = Area(u"pn_year", Panel207, rule, false);
  pn_year->OnEnter = reset;
  rb_year_every = Radio(u"rb_year_every", pn_year, {8, 8, 100, 20}, 0);
  cbx_year_month_text = List(u"cbx_year_month_text", pn_year, 110, 6, 100, 1);
  cbx_year_month_text->OnChange = ticks(&rb_year_every);
  ed_year_day = Number(u"ed_year_day", pn_year, 214, 6, 2);
  ed_year_day->OnChange = ticks(&rb_year_every);
  rb_year_the = Radio(u"rb_year_the", pn_year, {8, 40, 100, 20}, 3);
  cbx_year_first = List(u"cbx_year_first", pn_year, 110, 38, 70, 4);
  cbx_year_first->OnChange = ticks(&rb_year_the);
  cbx_year_daytext = List(u"cbx_year_daytext", pn_year, 184, 38, 90, 5);
  cbx_year_daytext->OnChange = ticks(&rb_year_the);
  lb_year_of = Word(u"lb_year_of", pn_year, 110, 62);
  cbx_year_month_text2 = List(u"cbx_year_month_text2", pn_year, 184, 62, 100, 6);
  cbx_year_month_text2->OnChange = ticks(&rb_year_the);

  // The range area.
  Panel209 = Area(u"Panel209", pn_004, {5, 108, kPreviewLeft - 10, 84});
  Panel209->OnEnter = reset;
  lb_range = Word(u"lb_range", Panel209, 8, 2);
  rb_end_after = Radio(u"rb_end_after", Panel209, {8, 26, 118, 20}, 0);
  rb_end_after->SetChecked(true);
  // Takes up to 7 characters where the other numbers take 3, and is widened on the next line to
  // hold them.
  ed_after_occur = Number(u"ed_after_occur", Panel209, 128, 24, 1, 7);
  ed_after_occur->SetBounds(128, 24, 50, 21);
  ed_after_occur->OnChange = ticks(&rb_end_after);
  lb_occurences = Word(u"lb_occurences", Panel209, 184, 24);
  rb_end_by = Radio(u"rb_end_by", Panel209, {8, 56, 118, 20}, 2);
  dt1 = MakePlanDateEditor(u"dt1", Panel209, 128, 54, 3);
  // Carries the user's date over to vpd_todate, which is the value EditedRange reads. SetEnd goes
  // the other way, from the value to the editor.
  dt1->Changed = [this] {
    if (FWriting) return;
    ResetPreview();
    TickVariant(rb_end_by);
    vpd_todate = dt1->Date();
  };

  dt_fromdate_show = MakePlanField(u"dt_fromdate_show", pn_004, 5, 196, kPreviewLeft - 10);
  // The width is chosen so that the right edge falls at inner + 5, level with that of Panel207.
  me_dates_show = Make<vcl::TRichEdit>(u"me_dates_show", pn_004,
                                       {.Bounds = {kPreviewLeft, 108, inner + 5 - kPreviewLeft, 109},
                                        .ReadOnly = true,
                                        .WordWrap = false,
                                        .PlainText = true,
                                        .Font = kText,
                                        .OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState sh) {
                                          me_dates_showKeyDown(s, key, sh);
                                        }});

  bt_ok = MakePlanTile(u"bt_ok", Panel3, 0, u"OK", vcl::trByCode);
  bt_ok->SetDefault(true);
  bt_ok->OnClick = [this](platform::TObject* s) { bt_okxClick(s); };
  bt_cancel = MakePlanTile(u"bt_cancel", Panel3, 36, u"Cancel", vcl::trByCode);
  bt_cancel->SetCancel(true);
  bt_cancel->OnClick = [this](platform::TObject* s) { bt_cancelxClick(s); };
  bt_show = MakePlanTile(u"bt_show", Panel3, 72, u"Show", vcl::trByCode);
  bt_show->OnClick = [this](platform::TObject* s) { bt_showxClick(s); };
  // Has no caption yet, because ShowPlanRecurrence decides for each call whether the tile offers
  // deleting or modifying.
  bt_delmod = MakePlanTile(u"bt_delmod", Panel3, 108, u"", vcl::trByCode);
  bt_delmod->OnClick = [this](platform::TObject* s) { bt_delmodxClick(s); };
  bt_question = MakePlanTile(u"bt_question", Panel3, FDialog.FieldHeight + 8 - 32, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_okx = Hidden(u"bt_okx", this);
  bt_okx->OnClick = [this](platform::TObject* s) { bt_okxClick(s); };
  bt_cancelx = Hidden(u"bt_cancelx", this);
  bt_cancelx->OnClick = [this](platform::TObject* s) { bt_cancelxClick(s); };
  bt_showx = Hidden(u"bt_showx", this);
  bt_showx->OnClick = [this](platform::TObject* s) { bt_showxClick(s); };
  bt_delmodx = Hidden(u"bt_delmodx", this);
  bt_delmodx->OnClick = [this](platform::TObject* s) { bt_delmodxClick(s); };
  bt_delete = Hidden(u"bt_delete", this);
  bt_delete->OnClick = [this](platform::TObject* s) { bt_delmodxClick(s); };
  bt_deletex = Hidden(u"bt_deletex", this);
  bt_deletex->OnClick = [this](platform::TObject* s) { bt_delmodxClick(s); };
  // Needs no handler: its caption is what ShowPlanRecurrence copies to bt_delmod for a stored
  // series.
  bt_mod = Hidden(u"bt_mod", this);
  bt_modx = Hidden(u"bt_modx", this);

  // Makes invisible labels that only hold words. FormShow reads the ordinals and the word for a
  // day from them to fill the lists, and Show_Real uses the last two for the dates of a series.
  const auto carrier = [this](const char16_t* name, const char16_t* text) {
    return Make<vcl::TLabel>(name, this, {.Caption = text, .Visible = false});
  };
  lb_first = carrier(u"lb_first", u"first");
  lb_second = carrier(u"lb_second", u"second");
  lb_third = carrier(u"lb_third", u"third");
  lb_fourth = carrier(u"lb_fourth", u"fourth");
  lb_last = carrier(u"lb_last", u"last");
  lb_day = carrier(u"lb_day", u"day");
  lb_deleted = carrier(u"lb_deleted", u"deleted");
  lb_modified = carrier(u"lb_modified", u"moved to");
  // The two lists repeat FDates entry by entry, one as shown to the user and one as yyyy-mm-dd, so
  // they are emptied wherever FDates is.
  lb_dates = Make<vcl::TListBox>(u"lb_dates", this, {.Visible = false});
  lb_dates_dates = Make<vcl::TListBox>(u"lb_dates_dates", this, {.Visible = false});
}

// The numbers are those of TPlanRule::Kind: 0 day, 1 week, 2 month, 3 year. Any other number gives
// the day panel.
vcl::TPanel* Tfm1680::KindPanel(int32_t kind) const {
  switch (kind) {
    case 1:
      return pn_week;
    case 2:
      return pn_month;
    case 3:
      return pn_year;
    default:
      return pn_day;
  }
}

// The visible panel, not the ticked radio button, decides which kind is edited; EditedRule and
// FocusFirstNumber both rely on it. Without a visible panel the answer is 0, the daily kind.
int32_t Tfm1680::VisibleKind() const {
  for (int32_t k = 0; k < 4; ++k)
    if (KindPanel(k)->Visible()) return k;
  return 0;
}

void Tfm1680::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Set up before the flag is raised, so that every way out, an exception included, leaves the
  // handlers working again.
  platform::TScopeExit writing([this] { FWriting = false; });
  FWriting = true;
  w->proc_search_all_multi_text(1680, 0, this);
  // These searches run before the captions of fm1610 and fm9910 are borrowed for OK and Cancel
  // below.
  if (vcl::TForm* f = w->FindForm(u"fm1610")) w->proc_search_all_multi_text(1610, 0, f);
  if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
  StylePlanDialog(*w, *this, FDialog, 2);
  // Repeats the constructor's sum with the width the panel has after styling: a client width of
  // 547 gives 547 - 5 - 340 = 202.
  me_dates_show->SetBounds(me_dates_show->Left(), me_dates_show->Top(), pn_004->ClientWidth() - 5 - kPreviewLeft,
                           me_dates_show->Height());

  bt_ok->SetCaption(CaptionOf(*w, u"fm1610", 1610, u"bt_save"));
  bt_cancel->SetCaption(CaptionOf(*w, u"fm9910", 9910, u"bt_cancel"));
  bt_show->SetCaption(MainCaption(*w, u"lb_plan_data_recview"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  rb_month_text2->SetCaption(rb_year_the->Caption());
  lb_day_text_of_every2->SetCaption(lb_day_text_of_every->Caption());
  lb_day_text_month2->SetCaption(lb_day_text_month->Caption());
  // The radio buttons start at 8 and are 100 wide, so the controls beside them begin at 108. Flow
  // has to run after the captions are set, since it places each control by the width of the one
  // before.
  constexpr int32_t kAfterRadio = 108;
  Flow(kAfterRadio, 6, {ed_day, lb_day_text2});
  Flow(8, 6, {lb_week_text1, ed_week_every, lb_week_text2});
  Flow(kAfterRadio, 6, {ed_month_ed1, lb_day_text_of_every, ed_month_ed2, lb_day_text_month});
  Flow(kAfterRadio, 38, {cbx_month_first, cbx_month_daytext, lb_day_text_of_every2, ed_month_day, lb_day_text_month2});
  Flow(kAfterRadio, 6, {cbx_year_month_text, ed_year_day});
  Flow(kAfterRadio, 38, {cbx_year_first, cbx_year_daytext, lb_year_of, cbx_year_month_text2});
  // The weekday names of the current week, Monday first.
  const platform::TDateTime today = std::floor(platform::Clock().Now());
  int isoYear = 0, isoWeek = 0, isoDay = 0;
  platform::DecodeDateWeek(today, isoYear, isoWeek, isoDay);
  const std::array<vcl::TCheckBox*, 7> days{ck_monday, ck_tuesday,  ck_wednesday, ck_thursday,
                                            ck_friday, ck_saturday, ck_sunday};
  for (int32_t k = 0; k < 7; ++k)
    days[static_cast<size_t>(k)]->SetCaption(w->proc_global_daycaption(today - (isoDay - 1) + k));
  // The positions in these lists are stored in the rule as they are: ordinals 0 to 4, then
  // weekdays 0 to 6 with the plain day at 7. Changing the order would change the meaning of saved
  // rules.
  std::vector<std::u16string> ordinals, kinds;
  for (vcl::TLabel* l : {lb_first, lb_second, lb_third, lb_fourth, lb_last}) ordinals.push_back(l->Caption());
  for (vcl::TCheckBox* c : days) kinds.push_back(platform::LowerCaseWide(c->Caption()));
  kinds.push_back(platform::LowerCaseWide(lb_day->Caption()));
  for (vcl::TComboBox* c : {cbx_month_first, cbx_year_first}) Fill(c->Items(), ordinals);
  for (vcl::TComboBox* c : {cbx_month_daytext, cbx_year_daytext}) Fill(c->Items(), kinds);
  for (vcl::TComboBox* c : {cbx_year_month_text, cbx_year_month_text2}) w->NewDates_SetMonths(*c);
  dt1->FillMonths(*w);

  // Comes before ChooseKind, because the defaults set there take the end date from vpd_fromdate.
  SetStart(Start);
  // An earlier showing may have left the panels grey. The colour has to be white before
  // Repaint_All, which derives the enabled state from it.
  SetFormColour(kWhiteForm);
  Repaint_All();

  if (dm9600 && PlanPendingCount(*dm9600) > 0) {
    Load_Multi();
    if (StoredSeries != 0) {
      SetFormColour(kStoredGrey);
      Repaint_All();
      // Has to follow Load_Multi, which resets the preview on its way and would wipe the list of
      // stored dates.
      Show_Real();
    } else {
      // A pending rule is previewed at once, as if the user had pressed Show; the handlers are
      // live for this call and muted again after it.
      FWriting = false;
      bt_showxClick(this);
      FWriting = true;
      // Has an effect only if the preview succeeded, since a refused rule leaves OK disabled and
      // the focus where Refuse put it.
      Focus(bt_ok);
    }
    me_dates_show->SetSelStart(0);
  } else {
    if (dm9600) PlanDiscardPending(*dm9600);
    // Only today's weekday is ticked to begin with, so a new weekly rule has one day.
    for (int32_t k = 0; k < 7; ++k) days[static_cast<size_t>(k)]->SetChecked(k == isoDay - 1);
    rb_day->SetChecked(true);
    // Called directly because rb_dayClick ignores clicks while FWriting is set.
    ChooseKind(0);
    ResetPreview();
  }

  bt_ok->SetHint(MainCaption(*w, u"lb_hintsave"));
  bt_delmod->SetHint(ops::Hint(w->Named(u"tb_recmod")));
  std::u16string info;
  if (vcl::TForm* chooser = w->FindForm(u"fm8600")) {
    w->proc_search_all_multi_text(8600, 0, chooser);
    info = ops::Caption(chooser->FindComponent(u"lb_info"));
  }
  bt_show->SetHint(info + u": " + platform::LowerCaseWide(MainCaption(*w, u"lb_over_details")));
}

void Tfm1680::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help) w->proc_help(Caption(), u"fm1680");
}

// Shows the panel of one kind and puts all editors back to their defaults, so stored values must
// be written after this call, as Load_Multi does. The first variant is ticked for each kind that
// has variants; the weekly kind has none.
void Tfm1680::ChooseKind(int32_t kind) {
  for (int32_t k = 0; k < 4; ++k) {
    vcl::TPanel* p = KindPanel(k);
    if (k == kind) p->SetBounds(135, 5, p->Width(), p->Height());
    p->SetVisible(k == kind);
  }
  LoadMasterData();
  {
    // The former value is restored rather than false, so that a call from within FormShow or
    // Load_Multi does not switch the handlers on too early.
    const bool was = FWriting;
    FWriting = true;
    platform::TScopeExit back([this, was] { FWriting = was; });
    if (kind == 0) rb_day_every->SetChecked(true);
    if (kind == 2) rb_month_text1->SetChecked(true);
    if (kind == 3) rb_year_every->SetChecked(true);
  }
  ResetPreview();
  // The area is disabled for a stored series, and the focus then stays where it is.
  if (Panel207->Enabled()) FocusFirstNumber();
}

// Clicks raised while code ticks the button are ignored, because that code calls ChooseKind
// itself.
void Tfm1680::rb_dayClick(platform::TObject*) {
  if (rb_day->Checked() && !FWriting) ChooseKind(0);
}
void Tfm1680::rb_weekClick(platform::TObject*) {
  if (rb_week->Checked() && !FWriting) ChooseKind(1);
}
void Tfm1680::rb_monthClick(platform::TObject*) {
  if (rb_month->Checked() && !FWriting) ChooseKind(2);
}
void Tfm1680::rb_yearClick(platform::TObject*) {
  if (rb_year->Checked() && !FWriting) ChooseKind(3);
}

// Reads no stored data: it sets the defaults of all four kinds from the current date and the range
// from vpd_fromdate.
void Tfm1680::LoadMasterData() {
  const bool was = FWriting;
  FWriting = true;
  platform::TScopeExit back([this, was] { FWriting = was; });
  const platform::TDateTime now = platform::Clock().Now();
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(now, y, m, d);
  int isoYear = 0, isoWeek = 0, isoDay = 0;
  platform::DecodeDateWeek(now, isoYear, isoWeek, isoDay);
  cbx_year_month_text->SetItemIndex(m - 1);
  cbx_year_month_text2->SetItemIndex(m - 1);
  ed_year_day->SetText(platform::IntToStr(d));
  ed_month_ed1->SetText(platform::IntToStr(d));
  // Gives which occurrence of its weekday the day is: the 15th gives 14 / 7 = 2, the third; the
  // 29th to the 31st give 4, which the lists show as the last.
  const int32_t ordinal = std::min((d - 1) / 7, 4);
  cbx_year_first->SetItemIndex(ordinal);
  cbx_month_first->SetItemIndex(ordinal);
  cbx_year_daytext->SetItemIndex(isoDay - 1);
  cbx_month_daytext->SetItemIndex(isoDay - 1);
  for (vcl::TEdit* e : {ed_day, ed_week_every, ed_month_ed2, ed_month_day}) e->SetText(u"1");
  SetEnd(vpd_fromdate);
  rb_end_after->SetChecked(true);
  ed_after_occur->SetText(u"1");
}

// Check_Dates reports a bad number itself, while OccurrencesValid only answers, so the refusal is
// made here for the second test alone.
void Tfm1680::bt_showxClick(platform::TObject*) {
  if (!Check_Dates()) return;
  if (!OccurrencesValid()) {
    Refuse();
    return;
  }
  Calculate_dates();
  me_dates_show->SetSelStart(0);
  bt_ok->SetEnabled(true);
}

// Tidies the six rule numbers in their editors and tests them. FWriting is set because the texts
// are written back, which would otherwise tick variants and drop the preview.
bool Tfm1680::Check_Dates() {
  const bool was = FWriting;
  FWriting = true;
  platform::TScopeExit back([this, was] { FWriting = was; });
  std::array<int32_t, 6> numbers{};
  // PlanRuleInvalidNumber receives the numbers by position, so this order is part of the call.
  const std::array<vcl::TEdit*, 6> editors{ed_day,       ed_week_every, ed_month_ed1,
                                           ed_month_ed2, ed_month_day,  ed_year_day};
  bool whole = true;
  for (size_t k = 0; k < editors.size() && whole; ++k) {
    std::u16string text = platform::Trim(editors[k]->Text());
    // A blank editor becomes a visible 0 and is judged as 0.
    if (text.empty()) text = u"0";
    if (text != editors[k]->Text()) editors[k]->SetText(text);
    // The first text that is no whole number counts as 0 and ends the loop, so the editors after
    // it count as 0 too.
    whole = WholeNumber(text, numbers[k]);
    if (!whole) numbers[k] = 0;
  }
  const bool passed = PlanRuleInvalidNumber(numbers, cbx_year_month_text->ItemIndex() + 1) < 0;
  // An end before the start is moved to the start without a message, even if the numbers are
  // refused below.
  if (vpd_todate < vpd_fromdate) SetEnd(vpd_fromdate);
  if (!passed) {
    // Put back before the message and the change of focus; the guard above would do so only on
    // return.
    FWriting = was;
    Refuse();
  }
  return passed;
}

bool Tfm1680::OccurrencesValid() {
  int32_t n = 0;
  // Zero is accepted, but a blank text is not, as it is no number; Check_Dates would turn it into
  // 0. The test applies whichever end of the range is ticked.
  return WholeNumber(ed_after_occur->Text(), n) && n >= 0;
}

void Tfm1680::Refuse() {
  if (TMainWindowServices* w = MainWindowServices())
    w->Hvco_Click(u"[M168026] " + w->proc_search_one_multi_text(u"lb_msg1", 1680, 168026, this, w->lb_msg1),
                  vcl::mtError, vcl::mbOK, 99999);
  FocusFirstNumber();
}

void Tfm1680::FocusFirstNumber() {
  switch (VisibleKind()) {
    case 1:
      Focus(ed_week_every);
      break;
    case 2:
      Focus(ed_month_ed1);
      break;
    case 3:
      Focus(ed_year_day);
      break;
    default:
      Focus(ed_day);
      break;
  }
}

// Collects the fields of all kinds, not just those of the visible one; Kind tells which of them
// count. A list without a selection reports -1 and is taken as its first entry. Months are stored
// from 1, so index 11 becomes 12.
TPlanRule Tfm1680::EditedRule() const {
  TPlanRule r;
  r.Kind = VisibleKind();
  r.DailyVariant = rb_every_weekday->Checked() ? 1 : 0;
  r.DailyEvery = NumberOf(*ed_day);
  r.WeeklyEvery = NumberOf(*ed_week_every);
  r.Weekdays =
      PlanWeekdayDigits({ck_monday->Checked(), ck_tuesday->Checked(), ck_wednesday->Checked(), ck_thursday->Checked(),
                         ck_friday->Checked(), ck_saturday->Checked(), ck_sunday->Checked()});
  r.MonthlyVariant = rb_month_text2->Checked() ? 1 : 0;
  r.MonthDay = NumberOf(*ed_month_ed1);
  r.MonthEvery = NumberOf(*ed_month_ed2);
  r.MonthOrdinal = std::max(cbx_month_first->ItemIndex(), 0);
  r.MonthDayKind = std::max(cbx_month_daytext->ItemIndex(), 0);
  r.MonthOrdinalEvery = NumberOf(*ed_month_day);
  r.YearlyVariant = rb_year_the->Checked() ? 1 : 0;
  r.YearMonth = std::max(cbx_year_month_text->ItemIndex(), 0) + 1;
  r.YearDay = NumberOf(*ed_year_day);
  r.YearOrdinal = std::max(cbx_year_first->ItemIndex(), 0);
  r.YearDayKind = std::max(cbx_year_daytext->ItemIndex(), 0);
  r.YearOrdinalMonth = std::max(cbx_year_month_text2->ItemIndex(), 0) + 1;
  return r;
}

// Both ends are passed on whichever is ticked, so the one not in use is handed over as well. The
// date comes from vpd_todate, not from the editor.
TPlanRange Tfm1680::EditedRange() const {
  return {.ByDate = rb_end_by->Checked(), .Occurrences = NumberOf(*ed_after_occur), .EndBy = vpd_todate};
}

void Tfm1680::Calculate_dates() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_status(1, u"R");
  platform::TScopeExit ready([w] { w->proc_status(0, u"G"); });
  // Expects texts that have been checked, because a bad number would reach the rule as 0.
  FDates = PlanRecurrenceDates(EditedRule(), vpd_fromdate, EditedRange());
  std::vector<std::u16string> shown, days;
  shown.reserve(FDates.size());
  for (platform::TDateTime d : FDates) {
    shown.push_back(w->proc_global_daycaption(d) + u", " + w->proc_global_datecaption(d));
    days.push_back(platform::FormatDateTime(u"yyyy-mm-dd", d, w->FormatSettings));
  }
  Fill(lb_dates->Items(), shown);
  Fill(lb_dates_dates->Items(), days);
  platform::TStrings& lines = me_dates_show->Lines();
  platform::TStringsUpdate update(lines);
  lines.Clear();
  // The preview is a line with the count, a line of hyphens and then one line per date, built from
  // the same words that fill lb_dates.
  lines.Add(PlanCountLine(static_cast<int64_t>(FDates.size()), w->FormatSettings.ThousandSeparator,
                          MainCaption(*w, u"lb_plan_entry_one"), MainCaption(*w, u"lb_plan_entry_more")));
  lines.Add(kPlanHyphens);
  for (const std::u16string& s : shown) lines.Add(s);
}

void Tfm1680::bt_okxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // The hidden bt_okx shares this handler, so the state of the visible tile is tested here and not
  // left to the button.
  if (!w || !bt_ok->Enabled()) return;
  // The number of dates is read again here: nothing is written for a text
  // that is no number.
  if (!OccurrencesValid()) {
    Refuse();
    return;
  }
  if (w->Hvco_Click(u"[M168004] " + w->proc_search_one_multi_text(u"lb_msg1", 1680, 168004, this, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
    FocusFirstNumber();
    return;
  }
  {
    w->proc_status(1, u"R");
    platform::TScopeExit ready([w] { w->proc_status(0, u"G"); });
    Save_Multi();
  }
  SetModalResult(vcl::mrOk);
}

// Writes the dates of the last Show, not newly calculated ones. FDates is emptied only after the
// call, and the last argument says whether the rule belongs to a stored series.
void Tfm1680::Save_Multi() {
  if (!dm9600) return;
  PlanWritePendingRule(*dm9600, {.Rule = EditedRule(), .Range = EditedRange(), .Start = vpd_fromdate}, FDates,
                       StoredSeries != 0);
  FDates.clear();
  lb_dates->Items().Clear();
  lb_dates_dates->Items().Clear();
  me_dates_show->Clear();
}

void Tfm1680::Load_Multi() {
  if (!dm9600) return;
  const std::optional<TPlanStoredRule> stored = PlanReadPendingRule(*dm9600);
  if (!stored) return;
  const TPlanRule& r = stored->Rule;
  // A stored kind outside the range goes to the nearest one: 7 is treated as 3, the yearly kind.
  const int32_t kind = std::clamp(r.Kind, 0, 3);
  const bool was = FWriting;
  FWriting = true;
  platform::TScopeExit back([this, was] { FWriting = was; });
  const std::array<vcl::TRadioButton*, 4> kinds{rb_day, rb_week, rb_month, rb_year};
  kinds[static_cast<size_t>(kind)]->SetChecked(true);
  // Must come before the stored values are written, since it sets every editor back to its
  // default.
  ChooseKind(kind);
  FWriting = true;
  const auto number = [](vcl::TEdit* e, int32_t v) { e->SetText(platform::IntToStr(v)); };
  // A position that the list does not have falls back to the first entry, so that something stays
  // selected.
  const auto index = [](vcl::TComboBox* c, int32_t v) { c->SetItemIndex(v >= 0 && v < c->Items().Count() ? v : 0); };
  // For other kinds than the weekly one only Monday is ticked, in place of the digits stored with
  // the rule.
  const std::array<bool, 7> ticked = kind == 1 ? PlanWeekdaysOfDigits(r.Weekdays)
                                               : std::array<bool, 7>{true, false, false, false, false, false, false};
  const std::array<vcl::TCheckBox*, 7> days{ck_monday, ck_tuesday,  ck_wednesday, ck_thursday,
                                            ck_friday, ck_saturday, ck_sunday};
  for (size_t k = 0; k < days.size(); ++k) days[k]->SetChecked(ticked[k]);
  switch (kind) {
    case 0:
      (r.DailyVariant == 1 ? rb_every_weekday : rb_day_every)->SetChecked(true);
      number(ed_day, r.DailyEvery);
      break;
    case 1:
      number(ed_week_every, r.WeeklyEvery);
      break;
    case 2:
      (r.MonthlyVariant == 1 ? rb_month_text2 : rb_month_text1)->SetChecked(true);
      number(ed_month_ed1, r.MonthDay);
      number(ed_month_ed2, r.MonthEvery);
      index(cbx_month_first, r.MonthOrdinal);
      index(cbx_month_daytext, r.MonthDayKind);
      number(ed_month_day, r.MonthOrdinalEvery);
      break;
    default:
      (r.YearlyVariant == 1 ? rb_year_the : rb_year_every)->SetChecked(true);
      index(cbx_year_month_text, r.YearMonth - 1);
      number(ed_year_day, r.YearDay);
      index(cbx_year_first, r.YearOrdinal);
      index(cbx_year_daytext, r.YearDayKind);
      index(cbx_year_month_text2, r.YearOrdinalMonth - 1);
      break;
  }
  if (kind != 1) ed_week_every->SetText(u"1");
  // The start kept with the rule replaces the one the caller gave. Start and end follow
  // ChooseKind, which had set the end to the former start.
  SetStart(stored->Start);
  SetEnd(stored->Range.EndBy);
  (stored->Range.ByDate ? rb_end_by : rb_end_after)->SetChecked(true);
  number(ed_after_occur, stored->Range.Occurrences);
}

// Lists the dates of the saved series from the data module, not those the rule would give. FDates
// stays empty here and OK stays disabled.
void Tfm1680::Show_Real() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600 || StoredSeries == 0) return;
  if (vcl::TForm* dates = w->FindForm(u"fm1681")) {
    w->proc_search_all_multi_text(1681, 0, dates);
    lb_deleted->SetCaption(ops::Caption(dates->FindComponent(u"lb_deleted")));
    lb_modified->SetCaption(ops::Caption(dates->FindComponent(u"lb_modified")));
  }
  const std::vector<std::u16string> shown =
      PlanSeriesLines(*w, *dm9600, StoredSeries, lb_deleted->Caption(), lb_modified->Caption());
  Fill(me_dates_show->Lines(), shown);
}

// Does one of two things. For a stored series it unlocks the dialog for editing; otherwise it
// asks, discards the pending rows and closes with mrAbort.
void Tfm1680::bt_delmodxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !bt_delmod->Enabled()) return;
  if (StoredSeries != 0) {
    // White comes first, because Repaint_All enables the editors by the colour. Panel207 and
    // Panel209 were disabled separately in ShowPlanRecurrence and are released separately.
    SetFormColour(kWhiteForm);
    Repaint_All();
    Panel207->SetEnabled(true);
    Panel209->SetEnabled(true);
    bt_delmod->SetEnabled(false);
    bt_show->SetEnabled(true);
    bt_ok->SetEnabled(true);
    // Replaces the list of saved dates by those calculated from the rule. StoredSeries keeps its
    // value, so Save_Multi still knows that a saved series is being changed.
    bt_showxClick(this);
    return;
  }
  if (w->Hvco_Click(u"[M168005] " + w->proc_search_one_multi_text(u"lb_msg1", 1680, 168005, this, w->lb_msg1),
                    vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) {
    FocusFirstNumber();
    return;
  }
  if (dm9600) PlanDiscardPending(*dm9600);
  FDates.clear();
  lb_dates->Items().Clear();
  lb_dates_dates->Items().Clear();
  me_dates_show->Clear();
  // A result of its own lets the caller tell a discarded rule from a saved or a cancelled one.
  SetModalResult(vcl::mrAbort);
}

// Drops only the preview; the pending rows stay as they were when the dialog opened.
void Tfm1680::bt_cancelxClick(platform::TObject*) {
  FDates.clear();
  lb_dates->Items().Clear();
  lb_dates_dates->Items().Clear();
  me_dates_show->Clear();
  SetModalResult(vcl::mrCancel);
}

void Tfm1680::me_dates_showKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState) {
  if (key == kPlanKeyEscape) bt_cancelxClick(sender);
}

void Tfm1680::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// Goes back to the state before Show: the calculated dates are gone, OK is disabled and the text
// names the start date alone. That line is for display only, as FDates is empty.
void Tfm1680::ResetPreview() {
  FDates.clear();
  lb_dates->Items().Clear();
  lb_dates_dates->Items().Clear();
  TMainWindowServices* w = MainWindowServices();
  platform::TStrings& lines = me_dates_show->Lines();
  platform::TStringsUpdate update(lines);
  lines.Clear();
  if (w) {
    lines.Add(MainCaption(*w, u"lb_plan_entry_one"));
    lines.Add(kPlanHyphens);
    lines.Add(w->proc_global_daycaption(vpd_fromdate) + u", " + w->proc_global_datecaption(vpd_fromdate));
  }
  bt_ok->SetEnabled(false);
}

void Tfm1680::SetStart(platform::TDateTime start) {
  // Set before ResetPreview, which writes this date into the preview.
  vpd_fromdate = start;
  if (TMainWindowServices* w = MainWindowServices()) dt_fromdate_show->SetCaption(w->proc_global_datecaption(start));
  ResetPreview();
}

// Its callers hold FWriting, so a change reported by dt1 during this call does not tick rb_end_by.
void Tfm1680::SetEnd(platform::TDateTime end) {
  vpd_todate = end;
  dt1->Show(end);
}

// Ticking a VCL radio button from code raises its OnClick, so FWriting is held to keep that click
// from resetting the preview a second time.
void Tfm1680::TickVariant(vcl::TRadioButton* variant) {
  const bool was = FWriting;
  FWriting = true;
  platform::TScopeExit back([this, was] { FWriting = was; });
  if (variant && !variant->Checked()) variant->SetChecked(true);
}

void Tfm1680::SetFormColour(vcl::TColor colour) {
  for (vcl::TPanel* p : {pn_004, Panel207, Panel209, pn_day, pn_week, pn_month, pn_year}) p->SetColor(colour);
}

// Goes through the children of all four kind panels, hidden ones included, so a panel shown later
// is in the same state. The parts of dt1 are named one by one.
void Tfm1680::EnableDisable(bool vps_enabled) {
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
           rb_day, rb_week, rb_month, rb_year, lb_range, rb_end_after, rb_end_by, dt1->DayEdit, dt1->DaySpin,
           dt1->Month, dt1->YearEdit, dt1->YearSpin, dt_fromdate_show, ed_after_occur, lb_occurences})
    c->SetEnabled(vps_enabled);
  for (vcl::TPanel* p : {pn_day, pn_week, pn_month, pn_year})
    for (int32_t i = 0; i < p->ControlCount(); ++i) p->Controls(i)->SetEnabled(vps_enabled);
  dt_fromdate_show->Font().SetColor(vps_enabled ? 0x000000 : kDisabledText);
}

// The colour of pn_004 serves as the switch: white means editable, anything else locked. Call
// SetFormColour first.
void Tfm1680::Repaint_All() {
  EnableDisable(pn_004->Color() == kWhiteForm);
  Invalidate();
}

int32_t ShowPlanRecurrence(TMainWindowServices& w, const TPlanRuleCall& call) {
  auto* form = dynamic_cast<Tfm1680*>(w.FindForm(u"fm1680"));
  // Returns 0 without showing anything if the form is missing or already open, or if there is no
  // data module.
  if (!form || form->Visible() || !dm9600) return 0;
  Tdm9600& dm = *dm9600;
  w.proc_status(1, u"R");
  form->bt_delete->SetCaption(MainCaption(w, u"bts_plan_data_recdel"));
  form->bt_mod->SetCaption(MainCaption(w, u"bts_plan_data_recmod"));
  // To modify, the rows of the given series count, and none if it has no id; otherwise the rows
  // still pending count.
  const int64_t count =
      call.Modify ? (call.SeriesId > 0 ? PlanSeriesCount(dm, call.SeriesId) : 0) : PlanPendingCount(dm);
  const bool stored = call.Modify && count > 0;
  // Makes the saved series look pending, which is how FormShow finds it through PlanPendingCount
  // and Load_Multi reads its rule.
  if (stored) PlanMarkSeriesPending(dm, call.SeriesId);
  // The stored series is saved again whatever the dialog did.
  platform::TScopeExit back([&] {
    if (stored) PlanMarkSeriesSaved(dm, call.SeriesId);
    form->StoredSeries = 0;
  });
  if (count == 0) PlanDiscardPending(dm);
  // Set before ShowModal, because FormShow chooses by it between the locked view and the live
  // preview.
  form->StoredSeries = stored ? call.SeriesId : 0;
  form->bt_delmod->SetCaption(stored ? form->bt_mod->Caption() : form->bt_delete->Caption());
  form->bt_delmod->SetEnabled(count > 0);
  form->bt_delmod->SetVisible(call.Modify);
  // Show and both areas are locked for a stored series until bt_delmodxClick opens them.
  form->bt_show->SetEnabled(!stored);
  form->Panel207->SetEnabled(!stored);
  form->Panel209->SetEnabled(!stored);
  form->bt_ok->SetEnabled(false);
  form->SetCaption(w.vgs_progname);
  w.SetDovraMetroFormPos(form);
  form->lb_hvco_progname->SetCaption(call.Title);
  form->lb_hvco_info->SetCaption(call.Info);
  form->Start = call.Start;
  w.proc_status(0, u"G");
  // FormShow runs inside this call and reads Start and StoredSeries. The guard above acts after
  // the modal result has been taken, so the result is the one set by OK, Cancel or bt_delmod.
  return form->ShowModal();
}

}  // namespace dovra
