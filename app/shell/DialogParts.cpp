/*
 * Builds the panels, labels and tiles that dialogs are made of, and fills them with colours,
 * times, languages and texts. The Make functions nest each new control in the parent passed to
 * them and return the pointers, with header and clock labels created blank. Later calls fill those
 * controls in: ThemeDialogHeader recolours a header and ShowDialogClock writes the clock labels.
 * Functions that fetch MainWindowServices themselves cope with null by keeping defaults or doing
 * less, while the text functions at the end take the services by reference and so need them to
 * exist.
 */
#include "app/shell/DialogParts.h"

#include <algorithm>
#include <vector>

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {
constexpr vcl::TColor kGrey = 0x727272;
}

// The labels' widths are derived from their left edges so that both end 10 pixels before the right
// edge: 85 + (width - 95) and 86 + (width - 96) both give width - 10. The height of 75 must match
// kHeader in MakeDialogBody, which starts the body right below.
TDialogHeader MakeDialogHeader(vcl::TWinControl* form, int32_t width) {
  TDialogHeader h;
  h.AdvSmoothPanel3 = vcl::Make<pack::TSmoothPanel>(u"AdvSmoothPanel3", form,
                                                    {.Bounds = {0, 0, width, 75},
                                                     .Align = vcl::alTop,
                                                     .Fill = {.Color = kGrey, .ColorTo = kGrey, .BorderWidth = 0},
                                                     .Caption = u""});
  h.lb_hvco_progname = vcl::Make<vcl::TLabel>(u"lb_hvco_progname", h.AdvSmoothPanel3,
                                              {.Bounds = {85, 8, width - 95, 24},
                                               .AutoSize = false,
                                               .Transparent = true,
                                               .Caption = u"",
                                               .TextRole = vcl::trFixed,
                                               .Font = {.Name = u"Tahoma", .Height = -19, .Color = vcl::clWhite}});
  h.lb_hvco_info =
      vcl::Make<vcl::TLabel>(u"lb_hvco_info", h.AdvSmoothPanel3,
                             {.Bounds = {86, 35, width - 96, 16},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = u"",
                              .TextRole = vcl::trFixed,
                              .Font = {.Name = u"Arial Unicode MS", .Height = -11, .Color = vcl::clWhite}});
  return h;
}

// Each panel is the parent of the next, so the bounds are relative and the insets add up: 1 + 1 +
// 2 puts pn_004 4 pixels inside asp_001 on every side. A width of 400 gives 400, 398, 396 and 392.
// Changing one inset means changing the sizes of the panels within it too.
TDialogFrame MakeDialogFrame(vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height,
                             vcl::TColor body) {
  TDialogFrame f;
  f.asp_001 = vcl::Make<pack::TSmoothPanel>(u"asp_001", parent,
                                            {.Bounds = {left, top, width, height},
                                             .Fill = {.Color = kGrey, .BorderColor = kGrey, .BorderWidth = 1},
                                             .Caption = u""});
  f.asp_002 = vcl::Make<pack::TSmoothPanel>(
      u"asp_002", f.asp_001,
      {.Bounds = {1, 1, width - 2, height - 2}, .Fill = {.Color = kGrey, .BorderWidth = 0}, .Caption = u""});
  // The white border here is the one visible line of the frame; the panels around it are grey, and
  // pn_004 starts 2 pixels in so as not to cover it.
  f.asp_003 = vcl::Make<pack::TSmoothPanel>(u"asp_003", f.asp_002,
                                            {.Bounds = {1, 1, width - 4, height - 4},
                                             .Fill = {.Color = kGrey, .BorderColor = vcl::clWhite, .BorderWidth = 1},
                                             .Caption = u""});
  f.pn_004 = vcl::Make<vcl::TPanel>(
      u"pn_004", f.asp_003,
      {.Bounds = {2, 2, width - 8, height - 8}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = body});
  return f;
}

void ThemeDialogHeader(pack::TSmoothPanel& header, std::initializer_list<vcl::TLabel*> labels) {
  TMainWindowServices* w = MainWindowServices();
  // Without the services the header keeps the grey fill and white text it was built with.
  if (!w) return;
  header.Fill().SetColor(w->vgc_metro);
  header.Fill().SetColorTo(w->vgc_metro_to);
  for (vcl::TLabel* l : labels) l->Font().SetColor(w->vgc_text);
}

// The height is that of the whole form, header included. For 600 by 400 the panel is 600 by 325
// and the frame, 5 pixels in on each side, 590 by 315.
TDialogFrame MakeDialogBody(vcl::TWinControl* form, int32_t width, int32_t height) {
  constexpr int32_t kHeader = 75;
  auto* body = vcl::Make<vcl::TPanel>(
      u"Panel4", form,
      {.Bounds = {0, kHeader, width, height - kHeader}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  return MakeDialogFrame(body, 5, 5, width - 10, height - kHeader - 10, kGrey);
}

// The props are a copy, so filling the gaps leaves the caller's own untouched. Only what is
// missing gets a default, and a given font is kept whole, not merged with Tahoma.
pack::TMetroTile* MakeDialogTile(std::u16string_view name, vcl::TWinControl* parent, pack::TMetroTileProps props) {
  if (!props.Normal) props.Normal = kDialogTileNormal;
  if (!props.Hover) props.Hover = kDialogTileHover;
  // Falls back to the standard hover colour, not to a Hover the caller chose; a tile with its own
  // Hover needs its own Down as well if the two are to match.
  if (!props.Down) props.Down = kDialogTileHover;
  if (!props.Font.Given()) props.Font = {.Name = u"Tahoma", .Height = -11};
  // The tile style that keeps these colours and writes the caption in the
  // theme's text colour: untagged, the styling of an activated form would
  // paint the tile, its border and its caption in the dialog's own grey.
  if (!props.Tag) props.Tag = kDialogTileTag;
  return vcl::Make<pack::TMetroTile>(name, parent, props);
}

// Both labels are right-aligned and end at width - 15 (width - 170 + 155 and width - 330 + 315),
// so time and date line up whatever their length. The width must be that of the header.
TDialogClock MakeDialogClock(vcl::TWinControl* header, int32_t width) {
  TDialogClock c;
  c.lb_realtime = vcl::Make<vcl::TLabel>(u"lb_realtime", header,
                                         {.Bounds = {width - 170, 6, 155, 34},
                                          .AutoSize = false,
                                          .Transparent = true,
                                          .Alignment = vcl::taRightJustify,
                                          .Caption = u"",
                                          .TextRole = vcl::trFixed,
                                          .Font = {.Name = u"Tahoma", .Height = -28, .Color = vcl::clWhite}});
  c.lb_realdate = vcl::Make<vcl::TLabel>(u"lb_realdate", header,
                                         {.Bounds = {width - 330, 44, 315, 16},
                                          .AutoSize = false,
                                          .Transparent = true,
                                          .Alignment = vcl::taRightJustify,
                                          .Caption = u"",
                                          .TextRole = vcl::trFixed,
                                          .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
  return c;
}

void ShowDialogClock(vcl::TLabel& time, vcl::TLabel& date) {
  // Read once, so that time and date come from the same moment even around midnight.
  const platform::TDateTime now = platform::Clock().Now();
  TMainWindowServices* w = MainWindowServices();
  time.SetCaption(platform::FormatDateTime(u"h:nn", now, w ? w->FormatSettings : platform::TFormatSettings{}));
  // The time can be shown with default format settings, but the day and date texts come from the
  // services; without them the date label stays as it was.
  if (!w) return;
  const std::u16string day = platform::Trim(w->proc_global_daycaption(now));
  const std::u16string when = platform::Trim(w->proc_global_datecaption(now));
  // If either part is blank after trimming, the label is emptied rather than showing a stray
  // comma.
  date.SetCaption(day.empty() || when.empty() ? std::u16string() : day + u", " + when);
}

void PlaceOnWorkArea(vcl::TForm& form) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TScreen& screen = vcl::Screen();
  // Must come before the clamp, whose upper bound would otherwise be -1, below its lower bound.
  if (screen.MonitorCount() == 0) return;
  // A stored monitor that is no longer attached falls back to the nearest index: 5 with two
  // monitors becomes 1.
  const int32_t index = w ? std::clamp(w->vgi_monitor, 0, screen.MonitorCount() - 1) : 0;
  const platform::TRect area = screen.Monitors(index).WorkareaRect;
  const int32_t areaW = area.Right - area.Left, areaH = area.Bottom - area.Top;
  // Centred across, but with a third of the free height above: an 800 by 440 form on a 1920 by
  // 1040 area sits 560 from its left and 200 from its top.
  form.SetBounds(area.Left + (areaW - form.Width()) / 2, area.Top + (areaH - form.Height()) / 3, form.Width(),
                 form.Height());
}

// The handlers hold their own copies of both functions, so whatever those refer to must live as
// long as the tile can raise mouse events. The text is asked for anew on every enter and move, so
// it can change while the pointer is over the tile.
void HoverHint(pack::TMetroTile& tile, std::function<std::u16string()> text,
               std::function<void(const std::u16string&)> show) {
  tile.OnMouseEnter = [text, show](platform::TObject*) { show(text()); };
  tile.OnMouseMove = [text, show](platform::TObject*, vcl::TShiftState, int32_t, int32_t) { show(text()); };
  tile.OnMouseLeave = [show](platform::TObject*) { show(u""); };
}

std::u16string FillEnabledLanguages(vcl::TComboBox& list, const std::u16string& stored) {
  TMainWindowServices* w = MainWindowServices();
  platform::TStringList& items = list.Items();
  items.Clear();
  // Runs parallel to the list's items: codes[i] belongs to item i. Both are added to together,
  // after the skip of disabled rows, and the items must keep that order for the index below to be
  // right.
  std::vector<std::u16string> codes;
  // Without the system data (a form shown on its own) the list stays empty.
  if (!dm9000) return stored;
  dve::TDVETable& enabled = *dm9000->tbhv_syst_enable_lang;
  if (!enabled.Active()) enabled.Open();
  // Moves the table's own cursor and leaves it at the end, with the table still open.
  for (enabled.First(); !enabled.Eof(); enabled.Next()) {
    if (!enabled.FieldByName(u"hv_syst_enable_lang_enable")->AsBoolean()) continue;
    const std::u16string code = enabled.FieldByName(u"hv_syst_enable_lang_desc")->AsWideString();
    items.Add(code + u" - " + enabled.FieldByName(u"hv_syst_enable_lang_long")->AsWideString());
    codes.push_back(code);
  }
  const auto find = [&](const std::u16string& code) {
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? -1 : static_cast<int32_t>(it - codes.begin());
  };
  int32_t index = find(stored);
  // The stored code may be missing or disabled. With FR stored but not enabled and DE current and
  // enabled, DE is selected and returned, so the result can differ from what was passed in.
  if (index < 0 && w) index = find(w->CurrentLanguage());
  if (index < 0) index = find(u"EN");
  list.SetItemIndex(index);
  // With no match at all nothing is selected, and the stored code goes back unchanged rather than
  // being lost.
  return index >= 0 ? codes[static_cast<size_t>(index)] : stored;
}

// The caption the main window's component has now wins; the text table is asked only when that is
// empty, and an empty string is the answer when neither has one. DialogMainHint follows the same
// path with tag 1 instead of 0.
std::u16string DialogMainCaption(TMainWindowServices& w, std::u16string_view name) {
  const std::u16string shown = ops::Caption(w.Named(name));
  if (!shown.empty()) return shown;
  // Looked up, not asked for: a name the texts lack is no missing text.
  const std::u16string* text = w.vgb_texts_active ? w.Texts().FindExact(name, 1000, 0) : nullptr;
  return text ? *text : std::u16string();
}

std::u16string DialogMainHint(TMainWindowServices& w, std::u16string_view name) {
  const std::u16string shown = ops::Hint(w.Named(name));
  if (!shown.empty()) return shown;
  const std::u16string* text = w.vgb_texts_active ? w.Texts().FindExact(name, 1000, 1) : nullptr;
  return text ? *text : std::u16string();
}

// Goes straight to the text table, without looking at a live component first. Inactive texts and
// an unknown key both give an empty string.
std::u16string DialogBorrowedText(TMainWindowServices& w, std::u16string_view component, int32_t form, int32_t tag) {
  const std::u16string* text = w.vgb_texts_active ? w.Texts().FindExact(component, form, tag) : nullptr;
  return text ? *text : std::u16string();
}

// The code is put in front of the text, so code 12 begins with "[M12] " whatever the lookup
// returns. Unlike the functions above, this one does not check vgb_texts_active itself.
std::u16string DialogMessage(TMainWindowServices& w, int32_t form, int32_t code) {
  return u"[M" + platform::IntToStr(code) + u"] " + w.TextByKey(u"lb_msg1", form, code);
}

}  // namespace dovra
