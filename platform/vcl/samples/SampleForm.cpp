/*
 * Builds a sample form of 480 by 320 in code and registers its maker and its two states with the
 * form registry during static initialisation. The constructor sets the form's own properties, then
 * makes each parent before its children, since Make takes the finished parent as an argument. The
 * handlers leave counts that a test can read, and OK also sets the modal result. EnterState can be
 * called repeatedly, as it sets the enabled flags outright and does not toggle them.
 */
#include "platform/vcl/samples/SampleForm.h"

#include "platform/vcl/FormRegistry.h"

namespace platform::vcl::samples {
namespace {

// The variable exists for its initialiser, which makes the RegisterForm call. The unchecked cast
// in EnterState holds because Make builds a TfmSample, so the lambda must only be given forms from
// this entry.
const bool registered = RegisterForm({
    .Name = u"fmsample",
    .Make = MakeForm<TfmSample>,
    .States = {u"enabled", u"disabled"},
    .EnterState = [](TComponent& form, std::u16string_view state) { static_cast<TfmSample&>(form).EnterState(state); },
});

}  // namespace

TfmSample::TfmSample(TComponent* owner) : TForm(owner, u"fmsample") {
  // The client width fixes the margins: pn_body ends at 12 + 456 = 468 and bt_cancel at 388 + 80 =
  // 468, which leaves 12 at the right as at the left.
  Apply({.ClientWidth = 480,
         .ClientHeight = 320,
         .BorderStyle = bsSingle,
         .Caption = u"Dovra",
         .TextRole = trFixed,
         .OnShow = Bind(this, &TfmSample::FormShow)});
  lb_title = Make<TLabel>(u"lb_title", this,
                          {.Bounds = {12, 10, 300, 17},
                           .Caption = u"A sample of the standard controls",
                           .Font = {.Size = 10, .Style = fsBold}});
  pn_body = Make<TPanel>(u"pn_body", this, {.Bounds = {12, 36, 456, 236}, .BevelOuter = bvLowered, .Color = clWindow});
  // Must come before mi_copy, which is made inside it, and before ed_name, whose PopupMenu takes
  // the pointer's value at that moment and would get nullptr.
  pm_body = Make<TPopupMenu>(u"pm_body", this, {});
  mi_copy = Make<TMenuItem>(u"mi_copy", pm_body,
                            {.Caption = u"&Copy", .Hint = u"Copy|Copies the name", .ShortCut = ShortCut('C', ssCtrl)});
  lb_name = Make<TLabel>(u"lb_name", pn_body, {.Bounds = {8, 12, 70, 17}, .Caption = u"&Name"});
  ed_name = Make<TEdit>(u"ed_name", pn_body,
                        {.Bounds = {90, 8, 200, 21},
                         .MaxLength = 50,
                         .TextHint = u"First and last name",
                         .Hint = u"Name|The person's full name",
                         .ShowHint = true,
                         .PopupMenu = pm_body});
  // Four items against a DropDownCount of 3, so the open list has one more than it shows at once.
  cx_kind = Make<TComboBox>(u"cx_kind", pn_body,
                            {.Bounds = {90, 36, 200, 21},
                             .Style = csDropDownList,
                             .DropDownCount = 3,
                             .Items = {u"Book", u"Film", u"Music", u"Picture"},
                             .ItemIndex = 0});
  lbx_items = Make<TListBox>(
      u"lbx_items", pn_body,
      {.Bounds = {300, 8, 148, 78}, .Items = {u"First line", u"Second line", u"Third line"}, .TextRole = trByCode});
  ck_done = Make<TCheckBox>(u"ck_done", pn_body, {.Bounds = {8, 68, 120, 17}, .Caption = u"&Done"});
  rb_day = Make<TRadioButton>(u"rb_day", pn_body, {.Bounds = {140, 68, 70, 17}, .Checked = true, .Caption = u"Day"});
  rb_week = Make<TRadioButton>(u"rb_week", pn_body, {.Bounds = {210, 68, 80, 17}, .Caption = u"Week"});
  // The counts must agree with the cells table and the loops at the end of the constructor. Four
  // rows of 20 take 80 of the 90 in height.
  sg_cells = Make<TStringGrid>(u"sg_cells", pn_body,
                               {.Bounds = {8, 96, 440, 90},
                                .ColCount = 3,
                                .RowCount = 4,
                                .DefaultColWidth = 80,
                                .DefaultRowHeight = 20,
                                .Hint = u"Cells"});
  pb_progress = Make<TProgressBar>(u"pb_progress", pn_body, {.Bounds = {8, 196, 350, 17}, .Position = 40});
  sh_frame =
      Make<TShape>(u"sh_frame", pn_body, {.Bounds = {370, 194, 78, 22}, .BrushColor = clWhite, .PenColor = clNavy});
  sb_bold = Make<TSpeedButton>(
      u"sb_bold", this, {.Bounds = {12, 282, 23, 22}, .Caption = u"B", .Hint = u"Bold", .Font = {.Style = fsBold}});
  // OK has no ModalResult of its own because bt_okClick counts the click and sets mrOk; Cancel
  // needs no handler, its ModalResult property does the work.
  bt_ok = Make<TButton>(
      u"bt_ok", this,
      {.Bounds = {300, 282, 80, 25}, .Default = true, .Caption = u"OK", .OnClick = Bind(this, &TfmSample::bt_okClick)});
  bt_cancel =
      Make<TButton>(u"bt_cancel", this,
                    {.Bounds = {388, 282, 80, 25}, .ModalResult = mrCancel, .Cancel = true, .Caption = u"Cancel"});
  tm_tick = Make<TTimer>(u"tm_tick", this, {.Interval = 1000, .Enabled = false});
  // The table is indexed row first but SetCells takes the column first: cells[1][2], "1937", goes
  // to column 2 of row 1.
  const char16_t* cells[4][3] = {{u"Title", u"Kind", u"Year"},
                                 {u"The hobbit", u"Book", u"1937"},
                                 {u"Metropolis", u"Film", u"1927"},
                                 {u"Kind of blue", u"Music", u"1959"}};
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t col = 0; col < 3; ++col) sg_cells->SetCells(col, row, cells[row][col]);
  }
}

// Any state other than "disabled" enables, an unknown name included. bt_ok is switched separately
// because its parent is the form, not pn_body.
void TfmSample::EnterState(std::u16string_view state) {
  const bool enabled = state != u"disabled";
  pn_body->SetEnabled(enabled);
  bt_ok->SetEnabled(enabled);
}

void TfmSample::FormShow(TObject*) {
  ++shows;
}

void TfmSample::bt_okClick(TObject*) {
  ++okClicks;
  SetModalResult(mrOk);
}

}  // namespace platform::vcl::samples
