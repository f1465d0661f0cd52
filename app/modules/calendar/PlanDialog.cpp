/*
 * Builds the parts that the calendar's dialogs share: header, body and tile column, labels and
 * fields, a date editor and time lists, and it fetches words from the main window's texts.
 * MakePlanDialog lays out the panels and returns them in a TPlanDialog, which StylePlanDialog then
 * needs for colouring. The date editor corrects its own fields after a change; its Writing flag is
 * up while code fills them, so that such writes do not count as input.
 */
#include "app/modules/calendar/PlanDialog.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/ScopeGuard.h"

#include "app/modules/calendar/PlanFormParts.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

constexpr int32_t kHeader = 75;
constexpr vcl::TColor kGrey = 0x727272;
const vcl::TFontProps kWhite{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

// Gives an empty text both when the texts are not active and when the tag has no entry, so callers
// must cope with an empty word.
std::u16string BookWord(TMainWindowServices& w, int32_t tag) {
  if (!w.vgb_texts_active) return {};
  const std::u16string* text = w.Texts().FindExact(u"cx_readyesno", 1110, tag);
  return text ? *text : std::u16string();
}

}  // namespace

TPlanDialog MakePlanDialog(pack::TMetroForm* form, int32_t width, int32_t height, int32_t tilesWidth) {
  TPlanDialog d;
  d.Header = MakeDialogHeader(form, width);
  d.Panel2 = vcl::Make<vcl::TPanel>(
      u"Panel2", form,
      {.Bounds = {0, kHeader, width, height - kHeader}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  // The 15 pixels are three gaps of 5: left of the fields, between them and the tiles, and right
  // of the tiles. With width 600 and tilesWidth 150 the fields take 435 pixels, from 5 to 440, and
  // the column starts at 445.
  const int32_t fieldsW = width - tilesWidth - 15, bodyH = height - kHeader - 10;
  d.Frame = MakeDialogFrame(d.Panel2, 5, 5, fieldsW, bodyH, kGrey);
  d.Panel3 = vcl::Make<vcl::TPanel>(u"Panel3", d.Panel2,
                                    {.Bounds = {width - tilesWidth - 5, 5, tilesWidth, bodyH},
                                     .BevelOuter = vcl::bvNone,
                                     .Caption = u"",
                                     .Color = kGrey});
  // The room offered to the caller's controls is 8 pixels less than the frame each way.
  d.FieldWidth = fieldsW - 8;
  d.FieldHeight = bodyH - 8;
  return d;
}

pack::TMetroTile* MakePlanTile(const char16_t* name, vcl::TPanel* column, int32_t top, const char16_t* caption,
                               vcl::TTextRole role) {
  // The width is read from the column at this moment, so the column needs its final width before
  // its tiles are made.
  return MakeDialogTile(name, column, {.Bounds = {0, top, column->Width(), 32}, .Caption = caption, .TextRole = role});
}

vcl::TLabel* MakePlanLabel(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width) {
  // Set 3 pixels lower so that the label reads on one line with a 21 pixel high field given the
  // same top.
  return vcl::Make<vcl::TLabel>(
      name, parent,
      {.Bounds = {left, top + 3, width, 16}, .AutoSize = false, .Transparent = true, .Caption = u"", .Font = kWhite});
}

vcl::TLabel* MakePlanField(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width) {
  // A white box of one line, its text from the left (a panel would centre it).
  return vcl::Make<vcl::TLabel>(name, parent,
                                {.Bounds = {left, top, width, 21},
                                 .AutoSize = false,
                                 .Transparent = false,
                                 .Caption = u"",
                                 .TextRole = vcl::trByCode,
                                 .Color = vcl::clWhite,
                                 .Font = {.Name = u"Tahoma", .Height = -13, .Color = 0x000000}});
}

void StylePlanDialog(TMainWindowServices& w, pack::TMetroForm& form, const TPlanDialog& d, int32_t margin) {
  w.ShowEmptyFormAndClose(&form);
  w.Set_MetroForm(&form);
  ThemeDialogHeader(*d.Header.AdvSmoothPanel3, {d.Header.lb_hvco_progname, d.Header.lb_hvco_info});
  // Replaces the fixed grey the panels were made with by the window's current frame colour.
  d.Panel2->SetColor(w.vgc_frame);
  d.Panel3->SetColor(w.vgc_frame);
  w.Make_Asp(d.Frame.asp_001, d.Frame.asp_002, d.Frame.asp_003, d.Frame.pn_004, margin);
}

std::unique_ptr<TPlanDateEditor> MakePlanDateEditor(const std::u16string& prefix, vcl::TWinControl* parent,
                                                    int32_t left, int32_t top, int32_t tabOrder) {
  auto e = std::make_unique<TPlanDateEditor>();
  const vcl::TFontProps field{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};
  // The handlers keep this plain pointer. Moving the unique_ptr leaves the object where it is, but
  // the editor has to live as long as its controls can still report changes.
  TPlanDateEditor* editor = e.get();
  const auto changed = [editor](platform::TObject*) {
    if (editor->Writing) return;
    // Changed runs before the fields are corrected, so a listener should ask Date, which corrects
    // for itself, and not read the edits.
    if (editor->Changed) editor->Changed();
    editor->Correct();
  };
  e->DayEdit = vcl::Make<vcl::TEdit>(prefix + u"_dayedit", parent,
                                     {.Bounds = {left, top, 28, 21},
                                      .MaxLength = 2,
                                      .Text = u"1",
                                      .Font = field,
                                      .TabOrder = tabOrder,
                                      .OnChange = changed});
  // The limits bind the spinner alone and are the same for every month; what the edits hold is put
  // right through PlanCorrectDate.
  e->DaySpin = vcl::Make<vcl::TUpDown>(
      prefix + u"_dayspin", parent,
      {.Bounds = {left + 28, top, 16, 21}, .Min = 1, .Max = 31, .Position = 1, .Associate = e->DayEdit});
  e->Month = vcl::Make<vcl::TComboBox>(prefix + u"_month", parent,
                                       {.Bounds = {left + 48, top, 88, 21},
                                        .Style = vcl::csDropDownList,
                                        .Font = field,
                                        .TabOrder = tabOrder + 1,
                                        .OnChange = changed});
  e->YearEdit = vcl::Make<vcl::TEdit>(prefix + u"_yearedit", parent,
                                      {.Bounds = {left + 140, top, 40, 21},
                                       .MaxLength = 4,
                                       .Text = u"2016",
                                       .Font = field,
                                       .TabOrder = tabOrder + 2,
                                       .OnChange = changed});
  e->YearSpin = vcl::Make<vcl::TUpDown>(
      prefix + u"_yearspin", parent,
      {.Bounds = {left + 180, top, 16, 21}, .Min = 1900, .Max = 2099, .Position = 2016, .Associate = e->YearEdit});
  return e;
}

void TPlanDateEditor::FillMonths(TMainWindowServices& w) {
  // Refilling the list can lose the selection, so it is noted first and restored by position:
  // index 2 stays the third month under its new name. With nothing selected the first month is
  // taken.
  const int32_t index = Month->ItemIndex();
  Writing = true;
  platform::TScopeExit back([this] { Writing = false; });
  w.NewDates_SetMonths(*Month);
  Month->SetItemIndex(index >= 0 && index < Month->Items().Count() ? index : 0);
}

void TPlanDateEditor::Show(platform::TDateTime date) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(date, y, m, d);
  // The fields change one after another and pass through mixed dates. Going from February to 31
  // March, the 31 is written while February is still selected and would be corrected at once
  // without the flag. The scope exit lowers it even if a write throws. The months must be filled
  // before, or the index finds no item.
  Writing = true;
  platform::TScopeExit back([this] { Writing = false; });
  DayEdit->SetText(platform::IntToStr(d));
  Month->SetItemIndex(m - 1);
  YearEdit->SetText(platform::IntToStr(y));
}

platform::TDateTime TPlanDateEditor::Date() const {
  // Leaves the fields as they are. No selected month is index -1, which becomes 0 and is raised to
  // 1, January.
  return PlanCorrectDate(DayEdit->Text(), std::max(Month->ItemIndex() + 1, 1), YearEdit->Text()).Date;
}

void TPlanDateEditor::Correct() {
  const TPlanEditorDate c = PlanCorrectDate(DayEdit->Text(), std::max(Month->ItemIndex() + 1, 1), YearEdit->Text());
  Writing = true;
  platform::TScopeExit back([this] { Writing = false; });
  // Written only when different, since setting an edit's text moves the caret and would disturb
  // someone typing a valid date.
  if (DayEdit->Text() != c.Day) DayEdit->SetText(c.Day);
  if (YearEdit->Text() != c.Year) YearEdit->SetText(c.Year);
}

vcl::TComboBox* MakePlanTimeList(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top,
                                 int32_t count, int32_t step, int32_t tabOrder) {
  std::vector<std::u16string> items;
  for (int32_t i = 0; i < count; ++i) {
    // The value is the index times the step: 24 with step 1 gives 00 to 23, 12 with step 5 gives
    // 00 to 55.
    std::u16string two = platform::IntToStr(i * step);
    items.push_back(two.size() < 2 ? u"0" + two : two);
  }
  return vcl::Make<vcl::TComboBox>(name, parent,
                                   {.Bounds = {left, top, 44, 21},
                                    .Style = vcl::csDropDownList,
                                    .Items = items,
                                    .ItemIndex = 0,
                                    .Font = {.Name = u"Tahoma", .Height = -11, .Color = 0x000000},
                                    .TabOrder = tabOrder});
}

platform::TDateTime PlanListTime(const vcl::TComboBox& hour, const vcl::TComboBox& minute) {
  int32_t h = 0, n = 0;
  if (!platform::TryStrToInt(hour.Text(), h)) h = 0;
  if (!platform::TryStrToInt(minute.Text(), n)) n = 0;
  // The result is a fraction of a day to be added to a date: 09:30 is 9.5 / 24, about 0.396. A
  // text that is no number counts as 0.
  return platform::EncodeTime(h, n, 0, 0);
}

std::u16string PlanYesWord(TMainWindowServices& w) {
  return BookWord(w, 10);
}
std::u16string PlanNoWord(TMainWindowServices& w) {
  return BookWord(w, 11);
}

std::u16string MainCaption(TMainWindowServices& w, std::u16string_view name) {
  // The caption on show wins; the stored text is consulted only when that is empty, and an empty
  // result means neither exists.
  const std::u16string shown = ops::Caption(w.Named(name));
  if (!shown.empty()) return shown;
  // A menu item the window does not make (its classic menus): its text of
  // the main window in the current language.
  // Looked up, not asked for: a name the texts lack is no missing text.
  const std::u16string* text = w.vgb_texts_active ? w.Texts().FindExact(name, 1000, 0) : nullptr;
  return text ? *text : std::u16string();
}

}  // namespace dovra
