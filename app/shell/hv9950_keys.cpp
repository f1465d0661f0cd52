/*
 * Fills and paints the keyboard shortcut grid. ShortcutFilter narrows the table held by dm9000 to
 * one language and hands it to ds_over_key; the draw handler then reads the current row of that
 * same source for the cell being painted. A row whose hv_syst_key_action_id is 0 becomes a
 * heading, so the data decides how the list is grouped.
 */
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv9950.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"

namespace dovra {

namespace {

// Only a code of two letters goes into the filter's text.
std::u16string FilterLanguage(const std::u16string& code) {
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // The code ends up between quotes in the filter, so an empty, longer or non-letter code gives
  // EN; "de" passes with its case unchanged.
  return code.size() == 2 && letter(code[0]) && letter(code[1]) ? code : u"EN";
}

}  // namespace

void Tfm9950::ShortcutFilter() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  dve::TDVETable& keys = *dm9000->tbhv_syst_key;
  // The table outlives this call and may still carry an earlier filter, so filtering is off while
  // the text changes.
  keys.SetFiltered(false);
  std::u16string filter = u"hv_syst_key_action_language = \"" + FilterLanguage(w->CurrentLanguage()) + u"\"";
  // F8 opens the classic menu, which only a small main window offers.
  if (!w->vgb_menu_button) filter += u" and hv_syst_key_action_function_key <> \" F8\"";
  keys.SetFilter(filter);
  keys.SetFiltered(true);
  if (!keys.Active()) keys.Open();
  keys.First();
  ds_over_key->SetDataSet(&keys);
  // The titles in the form's language, by the columns' fields.
  const std::pair<const char16_t*, vcl::TLabel*> titles[] = {{u"hv_syst_key_action_function_key", lb_key_function},
                                                             {u"hv_syst_key_action_enter_key", lb_key_other},
                                                             {u"hv_syst_key_action_control_key", lb_key_control},
                                                             {u"hv_syst_key_action_description", lb_key_action}};
  // Columns are matched by field name, so their order is free and a column on another field keeps
  // its title.
  for (int32_t i = 0; i < dg_over_key->Columns().Count(); ++i) {
    vcl::TColumn* column = dg_over_key->Columns()[i];
    for (const auto& [field, label] : titles)
      if (column->FieldName() == field) column->Title().SetCaption(label->Caption());
  }
}

void Tfm9950::dg_over_keyDrawColumnCell(platform::TObject*, const platform::TRect& rect, int32_t, vcl::TColumn* column,
                                        vcl::TGridDrawState) {
  TMainWindowServices* w = MainWindowServices();
  platform::TDataSet* data = ds_over_key->DataSet();
  if (dg_over_key->DrawingRow() == dg_over_key->TitleOffset()) {
    if (auto* main = dynamic_cast<Tfm1000*>(w)) dg_over_key->SetDefaultRowHeight(main->vgi_row_height);
    dg_over_key->SetTitleRowHeight(20);
  }
  vcl::TCanvas& canvas = dg_over_key->Canvas();
  const bool empty = !data || !data->Active() || data->IsEmpty();
  platform::TField* action = empty ? nullptr : data->FindField(u"hv_syst_key_action_id");
  // A null id is not a heading; only a stored 0 is.
  const bool heading = action && !action->IsNull() && action->AsInteger() == 0;
  const int32_t recNo = empty ? 0 : data->RecNo();
  const vcl::TColor frame = w ? w->vgc_frame : kTheme.vgc_frame;
  canvas.Brush.Style = vcl::bsSolid;
  // Odd record numbers take vgc_grid2 and even ones vgc_grid1; an empty list counts as 0.
  canvas.Brush.Color = heading ? vcl::clWhite : recNo % 2 == 1 ? kTheme.vgc_grid2 : kTheme.vgc_grid1;
  canvas.FillRect(rect);
  // The background is already filled here, so cells without data are still painted.
  if (empty || !column || !column->Field()) return;
  // Starting again from the column's font keeps a heading's bold from carrying over to the next
  // cell.
  canvas.Font.Assign(column->Font());
  canvas.Font.SetColor(heading ? frame : vcl::clWhite);
  if (heading) canvas.Font.SetStyle(canvas.Font.Style() | vcl::fsBold);
  canvas.Brush.Style = vcl::bsClear;
  const platform::TField* f = column->Field();
  canvas.TextOut(rect.Left + 2, rect.Top + (heading ? 3 : 5), f->IsNull() ? std::u16string() : f->DisplayText());
}

}  // namespace dovra
