#include "app/shell/DialogParts.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {
constexpr vcl::TColor kGrey = 0x727272;
}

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
  f.asp_003 = vcl::Make<pack::TSmoothPanel>(u"asp_003", f.asp_002,
                                            {.Bounds = {1, 1, width - 4, height - 4},
                                             .Fill = {.Color = kGrey, .BorderColor = vcl::clWhite, .BorderWidth = 1},
                                             .Caption = u""});
  f.pn_004 = vcl::Make<vcl::TPanel>(
      u"pn_004", f.asp_003,
      {.Bounds = {2, 2, width - 8, height - 8}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = body});
  return f;
}

pack::TMetroTile* MakeDialogTile(std::u16string_view name, vcl::TWinControl* parent, pack::TMetroTileProps props) {
  if (!props.Normal) props.Normal = kDialogTileNormal;
  if (!props.Hover) props.Hover = kDialogTileHover;
  if (!props.Down) props.Down = kDialogTileHover;
  if (!props.Font.Given()) props.Font = {.Name = u"Tahoma", .Height = -11};
  return vcl::Make<pack::TMetroTile>(name, parent, props);
}

}  // namespace dovra
