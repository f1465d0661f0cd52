#include "app/modules/calendar/PlanDialog.h"

#include "app/system/ComponentOps.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

constexpr int32_t kHeader = 75;
constexpr vcl::TColor kGrey = 0x727272;
const vcl::TFontProps kWhite{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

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
  const int32_t fieldsW = width - tilesWidth - 15, bodyH = height - kHeader - 10;
  d.Frame = MakeDialogFrame(d.Panel2, 5, 5, fieldsW, bodyH, kGrey);
  d.Panel3 = vcl::Make<vcl::TPanel>(u"Panel3", d.Panel2,
                                    {.Bounds = {width - tilesWidth - 5, 5, tilesWidth, bodyH},
                                     .BevelOuter = vcl::bvNone,
                                     .Caption = u"",
                                     .Color = kGrey});
  d.FieldWidth = fieldsW - 8;
  d.FieldHeight = bodyH - 8;
  return d;
}

pack::TMetroTile* MakePlanTile(const char16_t* name, vcl::TPanel* column, int32_t top, const char16_t* caption,
                               vcl::TTextRole role) {
  return MakeDialogTile(name, column, {.Bounds = {0, top, column->Width(), 32}, .Caption = caption, .TextRole = role});
}

vcl::TLabel* MakePlanLabel(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width) {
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
  d.Panel2->SetColor(w.vgc_frame);
  d.Panel3->SetColor(w.vgc_frame);
  w.Make_Asp(d.Frame.asp_001, d.Frame.asp_002, d.Frame.asp_003, d.Frame.pn_004, margin);
}

std::u16string PlanYesWord(TMainWindowServices& w) {
  return BookWord(w, 10);
}
std::u16string PlanNoWord(TMainWindowServices& w) {
  return BookWord(w, 11);
}

std::u16string MainCaption(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}

}  // namespace dovra
