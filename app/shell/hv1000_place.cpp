// Placement and styling of dialogs, tiles, frames and fonts.
#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "app/shell/DialogWidths.h"
#include "app/shell/FormStyling.h"
#include "app/shell/HelpWindows.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/db/Fields.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/AdvancedGrid.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/ProgressBars.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using platform::TPoint;
using platform::TRect;
using vcl::TColor;

namespace {

// The dark grey that replaces the designs' dark-blue texts.
constexpr TColor vgc_font = 0x646464;
// TColor holds blue, green and red from the high byte down, so 0x804000 is blue 0x80, green 0x40
// and no red. SetFontsOf compares for this exact value; a design colour one step off is left as it
// is.
constexpr TColor kDesignBlue = 0x804000;
constexpr TColor kDesignCream = 0xF0FBFF;

// Resolves the monitor chosen by index. An index outside 0 to count - 1, such as one kept from a
// screen since unplugged, falls back to monitor 0. With no monitors at all the result is a
// default-constructed TMonitor, so Monitors() is not called with an invalid index.
vcl::TMonitor MonitorOf(int32_t index) {
  vcl::TScreen& screen = vcl::Screen();
  const int32_t count = screen.MonitorCount();
  if (count <= 0) return {};
  return screen.Monitors(index >= 0 && index < count ? index : 0);
}

// Steps 1 and 4 to 7 that both placements share: vgs_prevform and the place.
void PlaceDialog(TMainWindowServices& main, vcl::TForm& dialog, bool noNameDefault) {
  // The tag is taken from the form that is active at this moment, so this has to run before the
  // dialog itself becomes the active form.
  main.vgs_prevform = PrevFormTag(noNameDefault);
  const vcl::TMonitor monitor = MonitorOf(main.vgi_monitor);
  // Position depends on the dialog's present width and height, so callers must finish sizing
  // before they come here. The SetBounds below passes the same size back and changes only the
  // place.
  const TPoint at = DialogPosition({.MainVisible = main.Visible(),
                                    .Main = main.BoundsRect(),
                                    .WorkArea = monitor.WorkareaRect,
                                    .MonitorBounds = monitor.BoundsRect,
                                    .Width = dialog.Width(),
                                    .Height = dialog.Height()});
  dialog.SetBounds(at.X, at.Y, dialog.Width(), dialog.Height());
}

}  // namespace

// Centres the dialog across its reference rectangle and leaves a third of the spare height above
// it. With a main window at 0,0 of 1000 x 700 and a dialog of 400 x 300, X is 600 / 2 = 300 and Y
// is 400 / 3 = 133.
TPoint DialogPosition(const TDialogPlacement& p) {
  // A hidden main window has no useful rectangle to centre on, so the monitor's work area takes
  // its place.
  const TRect& r = p.MainVisible ? p.Main : p.WorkArea;
  // The spare space goes negative when the dialog is larger than the rectangle: 600 - 700 gives
  // -100 / 3 = -33 for Y, which the bound below then lifts to 50 on a monitor whose top is 0.
  TPoint at{r.Left + (r.Width() - p.Width) / 2, r.Top + (r.Height() - p.Height) / 3};
  // The bound counts from the monitor's own top, so that a monitor above
  // the primary keeps its dialogs.
  at.Y = std::max(at.Y, p.MonitorBounds.Top + 50);
  return at;
}

// Builds the tag from the active form's name, with a prefix telling whether a form of that name is
// a metro form. An active metro form fm1090 gives MET-fm1090. Without an active or named form,
// noNameDefault decides between fm0000 and an empty name.
std::u16string PrevFormTag(bool noNameDefault) {
  vcl::TForm* active = vcl::Screen().ActiveForm();
  std::u16string name = active ? active->Name() : std::u16string();
  if (name.empty() && noNameDefault) name = u"fm0000";
  bool metro = false;
  vcl::TScreen& screen = vcl::Screen();
  // The lookup goes by name over the screen's forms and not through the active pointer, because
  // the name may be the fm0000 default while no form is active. The loop stops at the first metro
  // match.
  for (int32_t i = 0; i < screen.FormCount() && !metro; ++i)
    metro = screen.Forms(i)->Name() == name && dynamic_cast<pack::TMetroForm*>(screen.Forms(i)) != nullptr;
  return (metro ? u"MET-" : u"NOR-") + name;
}

// Sizes, places and dresses a metro dialog. The order matters: the width comes first because
// PlaceDialog centres by it and the question button is set from the right edge.
bool SetDovraMetroFormPos(TMainWindowServices& main, vcl::TForm& dialog) {
  // A width of 0 means that there is no special width for this dialog, so the designed one stays.
  const int32_t width = SetMetroFormWidth(dialog.Name());
  if (width != 0) dialog.SetWidth(width);
  if (auto* metro = dynamic_cast<pack::TMetroForm*>(&dialog)) metro->SetShadow(true);
  // This fixed size replaces whatever width was set above, and must precede PlaceDialog so that
  // the centring uses 627 x 287.
  if (dialog.Name() == u"fm0003") dialog.SetBounds(dialog.Left(), dialog.Top(), 627, 287);
  PlaceDialog(main, dialog, true);

  const std::u16string helpHint = ops::Hint(main.Named(u"mm_help"));
  pack::TMetroTile* save = nullptr;
  pack::TMetroTile* clear = nullptr;
  pack::TMetroTile* close = nullptr;
  // The walk runs from the last component to the first and the slots below keep the first hit. If
  // a dialog has both bt_close and bt_cancel, the one with the higher index gets the close hint.
  for (int32_t i = dialog.ComponentCount() - 1; i >= 0; --i) {
    TComponent* c = dialog.Components(i);
    const std::u16string& name = c->Name();
    if (auto* button = dynamic_cast<pack::TMetroButton*>(c)) {
      const bool question = name == u"bt_question";
      // Other metro buttons keep their designed look; just the question button and those whose
      // names start with bt_nav are recoloured.
      if (!question && !name.starts_with(u"bt_nav")) continue;
      button->SetCursor(vcl::crHandPoint);
      if (question) {
        // The button sits 6 pixels from the right edge: in a dialog 627 wide it starts at 596 and
        // ends at 621. It has to be recomputed if the width changes later.
        button->SetBounds(dialog.Width() - 31, 2, 25, 25);
        button->SetHint(helpHint);
      }
      button->SetPictureColor(main.vgc_text);
      button->SetPictureColorDown(main.vgc_down);
      button->SetPictureColorHot(main.vgc_hover);
      button->SetShowHint(true);
    } else if (auto* tile = dynamic_cast<pack::TMetroTile*>(c)) {
      if (name == u"bt_question") {
        tile->SetHint(helpHint);
        tile->SetCaption(HelpTileCaption(main));
      } else if (name == u"bt_save" && !save) {
        save = tile;
      } else if (name == u"bt_clear" && !clear) {
        clear = tile;
      } else if ((name == u"bt_close" || name == u"bt_cancel") && !close) {
        close = tile;
      }
    }
  }
  // Each of the three tiles may be absent from a dialog, so the hints are set after the walk and
  // only for those found.
  if (save) save->SetHint(ops::Caption(main.Named(u"lb_hintsave")));
  if (clear) clear->SetHint(ops::Caption(main.Named(u"lb_hintclear")));
  if (close) close->SetHint(ops::Caption(main.Named(u"lb_dovra_close_hint")));
  return true;
}

// Keeps the dialog's designed size and look and sets just its place. Passing false leaves the name
// part of vgs_prevform empty when no named form is active, where the metro variant would write
// fm0000.
bool SetDovraNormalFormPos(TMainWindowServices& main, vcl::TForm& dialog) {
  PlaceDialog(main, dialog, false);
  return true;
}

// Applies the palette to a metro form's frame, title and icons. A form captioned exactly Dovra
// gets the frame and text colours with a red active caption; other forms get the caption and metro
// colours. The fonts come from vgs_fontname, so Proc_SetFonts has to choose it before this runs.
bool Set_MetroForm(TMainWindowServices& main, pack::TMetroForm& form) {
  const bool dovra = form.Caption() == u"Dovra";
  // 0x2222B2 is red 0xB2 with green and blue 0x22, since the low byte of a TColor is red.
  form.SetCaptionActiveColor(dovra ? 0x2222B2 : main.vgc_caption);
  form.SetCaptionColor(dovra ? main.vgc_frame : main.vgc_caption);
  form.SetColor(dovra ? main.vgc_text : main.vgc_metro);
  form.SetSystemIconColor(dovra ? main.vgc_text : main.vgc_metro);
  form.SetTitleColor(dovra ? main.vgc_text : main.vgc_metro);
  form.CaptionFont().SetName(main.vgs_fontname);
  form.CaptionFont().SetStyle(0);
  form.Font().SetName(main.vgs_fontname);
  form.SetSystemIconColorDisabled(0x808080);
  form.SetSystemIconColorPressed(0x0000B9);
  form.SetSystemIconColorHot(0x0000FF);
  form.SetTitleAlignment(pack::taTitleLeft);
  // Tag selects the title buttons: 0 gives the system menu and help, 1 gives none, and another
  // value keeps the icons from the design.
  if (form.Tag() == 0) form.SetBorderIcons(pack::biSystemMenu | pack::biHelp);
  if (form.Tag() == 1) form.SetBorderIcons(0);
  for (int32_t i = 0; i < form.ComponentCount(); ++i) {
    TComponent* c = form.Components(i);
    if (c->Name() == u"imt_show") {
      if (auto* image = dynamic_cast<vcl::TImage*>(c)) image->SetTransparent(true);
    } else if (c->Name() == u"pn_metro_line") {
      if (auto* line = dynamic_cast<vcl::TPanel*>(c)) {
        line->SetColor(main.vgc_metro);
        line->SetCaption(u"");
        line->SetBevelOuter(vcl::bvNone);
        line->SetBorderWidth(dovra ? 0 : 1);
        // A panel that takes its parent's background can ignore its own colour under themes, so
        // this is switched off for the colour set above to show.
        line->SetParentBackground(false);
        break;
      }
    }
  }
  return true;
}

// ---- Tile styles ----

namespace {

// The colours of the style table: design keeps the tile's own.
enum class C : uint8_t { Design, W, S, R, G, M, F, T, H, D, L, X, Cap, A, A2, Cloud };
// One state's three colours, held as palette codes and not as values, so that Resolve reads the
// main window's palette as it is when a tile is styled.
struct TLookRow {
  C Color, Border, Text;
};
// How a tile lays out its picture beside its caption.
enum class Layout : uint8_t {
  Keep,
  ByPicture,    // above the text without a picture, left of it with one
  PictureLeft,  // left of the text, with one or without
};

// One row of the style table, found by the tile's Tag. An unset optional or a false flag means
// that the tile keeps what it has, so a row states just its differences.
struct TTileStyle {
  int64_t Tag;
  // Indexed by the tile state's number in Set_MetroTile, so the four rows must stay in the order
  // normal, hover, pressed, disabled.
  std::array<TLookRow, 4> Looks;  // normal, hover, pressed, disabled
  // Used for both the horizontal and the vertical picture margin. MarginTileMargins is looked at
  // only when this is set.
  std::optional<int32_t> PictureMargins = {};
  std::u16string_view MarginTile = {};  // the tile whose picture margins differ
  int32_t MarginTileMargins = 0;
  std::optional<int32_t> TextMarginH = {};
  std::optional<int32_t> TextMarginV = {};
  bool ShowHint = false;
  bool NoFocus = false;  // not a tab stop, no focus rectangle
  Layout PictureLayout = Layout::Keep;
  // Read only by the ByPicture layout; at other heights the tile's vertical picture margin is left
  // alone.
  int32_t SmallPictureMarginV = 0;           // vertical picture margin of a 21-pixel tile with a picture
  // In a ByPicture row without a picture this value is not consulted, because ApplyPictureLayout
  // then turns auto-size on.
  std::optional<bool> PictureAutoSize = {};  // with a picture (ByPicture) or always
  bool EmptyCaption = false;
};

constexpr TLookRow kD{C::Design, C::Design, C::Design};
constexpr int32_t kOut = pack::kHiddenTextMargin;

// The array size must match the number of rows: too many do not compile, and too few leave blank
// rows with Tag 0 at the end. StyleOf takes the first row with a matching Tag, so a second row for
// the same Tag would have no effect. Reading one row: Tag 2 at rest has the caption fill, a silver
// border and white text, and when disabled a white fill with light border and text.
const std::array<TTileStyle, 33> kTileStyles{{
    {.Tag = 0,
     .Looks = {{{C::M, C::M, C::F}, {C::M, C::M, C::F}, {C::M, C::M, C::F}, {C::M, C::M, C::L}}},
     .PictureMargins = 0,
     .MarginTile = u"im_ebook_top",
     .MarginTileMargins = 4},
    {.Tag = 100099,
     .Looks = {{{C::F, C::F, C::W}, {C::H, C::W, C::W}, {C::D, C::W, C::W}, {C::W, C::W, C::L}}},
     .PictureMargins = 4},
    {.Tag = 100501,
     .Looks = {{{C::F, C::F, C::W}, {C::H, C::W, C::W}, {C::D, C::W, C::W}, {C::W, C::W, C::L}}},
     .PictureMargins = 2},
    {.Tag = 100502,
     .Looks = {{{C::F, C::W, C::W}, {C::H, C::W, C::W}, {C::D, C::W, C::W}, {C::W, C::W, C::L}}},
     .PictureMargins = 3},
    {.Tag = 100503,
     .Looks = {{{C::F, C::F, C::W}, {C::H, C::W, C::W}, {C::D, C::W, C::W}, {C::W, C::W, C::L}}},
     .PictureMargins = 6},
    {.Tag = 1020,
     .Looks = {{{C::W, C::W, C::F}, {C::W, C::W, C::F}, {C::W, C::W, C::F}, {C::W, C::W, C::L}}},
     .PictureMargins = 0},
    {.Tag = 2,
     .Looks = {{{C::Cap, C::S, C::W}, {C::H, C::S, C::W}, {C::D, C::S, C::W}, {C::W, C::L, C::L}}},
     .TextMarginH = kOut,
     .TextMarginV = kOut},
    {.Tag = 62,
     .Looks = {{{C::W, C::S, C::F}, {C::H, C::S, C::W}, {C::D, C::S, C::W}, {C::L, C::S, C::W}}},
     .TextMarginH = kOut,
     .TextMarginV = kOut,
     .ShowHint = true},
    {.Tag = 72,
     .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .TextMarginH = kOut,
     .TextMarginV = kOut},
    {.Tag = 172,  // the vertical picture margin follows the font (below)
     .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .TextMarginH = 2,
     .TextMarginV = 2},
    {.Tag = 722,
     .Looks = {{{C::F, C::T, C::T}, {C::R, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .TextMarginH = kOut,
     .TextMarginV = kOut},
    {.Tag = 728, .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}}},
    {.Tag = 73, .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}}},
    {.Tag = 729,
     .Looks = {{{C::F, C::F, C::T}, {C::H, C::H, C::T}, {C::D, C::D, C::T}, {C::F, C::F, C::X}}},
     .TextMarginH = kOut,
     .TextMarginV = kOut},
    {.Tag = 75,
     .Looks = {{{C::Cloud, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .TextMarginH = kOut,
     .TextMarginV = kOut},
    {.Tag = -99,  // the font and the calendar's group panels too (below)
     .Looks = {{{C::F, C::F, C::T}, {C::F, C::F, C::T}, {C::F, C::F, C::T}, {C::F, C::F, C::T}}}},
    {.Tag = 3,
     .Looks = {{{C::M, C::M, C::Cap}, {C::M, C::M, C::H}, {C::M, C::M, C::D}, {C::M, C::M, C::L}}},
     .PictureMargins = 0,
     .MarginTile = u"bt_question",
     .MarginTileMargins = 3,
     .TextMarginH = kOut,
     .TextMarginV = kOut},
    {.Tag = 4, .Looks = {{{C::Cap, C::S, C::M}, {C::H, C::S, C::M}, {C::D, C::S, C::M}, {C::W, C::L, C::L}}}},
    {.Tag = 88,
     .Looks = {{{C::M, C::M, C::T}, {C::M, C::M, C::H}, {C::M, C::M, C::D}, {C::M, C::M, C::L}}},
     .PictureMargins = 0},
    {.Tag = 9900,  // the default cursor too (below)
     .Looks = {{{C::F, C::F, C::T}, {C::F, C::F, C::T}, {C::F, C::F, C::T}, {C::F, C::F, C::F}}},
     .EmptyCaption = true},
    {.Tag = 1001,  // the minimise tile hovers with silver text (below)
     .Looks = {{{C::A, C::A, C::T}, {C::A, C::A, C::R}, {C::A, C::A, C::D}, {C::A, C::A, C::A}}},
     .EmptyCaption = true},
    {.Tag = 1000,
     .Looks = {{{C::Design, C::Design, C::T},
                {C::Design, C::Design, C::T},
                {C::Design, C::Design, C::T},
                {C::W, C::L, C::L}}}},
    {.Tag = 9,
     .Looks = {{{C::Cap, C::S, C::M}, {C::H, C::S, C::M}, {C::D, C::S, C::M}, {C::W, C::L, C::L}}},
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 2,
     .PictureAutoSize = false},
    {.Tag = 19,
     .Looks = {{{C::Cap, C::S, C::M}, {C::H, C::S, C::M}, {C::D, C::S, C::M}, {C::W, C::L, C::L}}},
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 2,
     .PictureAutoSize = true},
    {.Tag = 29,
     .Looks = {{{C::Cap, C::S, C::M}, {C::H, C::S, C::M}, {C::D, C::S, C::M}, {C::W, C::L, C::L}}},
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 2},
    {.Tag = 6000,
     .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .PictureMargins = 5,
     .TextMarginH = 5,
     .TextMarginV = 2,
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::PictureLeft,
     .PictureAutoSize = false},
    {.Tag = 59,
     .Looks = {{{C::A2, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::A2, C::X, C::X}}},
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 3,
     .PictureAutoSize = false},
    {.Tag = 69,
     .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 3,
     .PictureAutoSize = false},
    {.Tag = 699,
     .Looks = {{{C::F, C::T, C::T}, {C::R, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 3,
     .PictureAutoSize = false},
    {.Tag = 1770,  // the picture-left layout only with a picture (below)
     .Looks = {{{C::G, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 3,
     .PictureAutoSize = false},
    {.Tag = 691,
     .Looks = {{{C::F, C::T, C::T}, {C::H, C::T, C::T}, {C::D, C::T, C::T}, {C::F, C::X, C::X}}},
     .ShowHint = true,
     .NoFocus = true},
    {.Tag = 79,
     .Looks = {{{C::T, C::F, C::F}, {C::H, C::F, C::T}, {C::D, C::F, C::T}, {C::T, C::L, C::L}}},
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 2,
     .PictureAutoSize = true},
    {.Tag = 799,
     .Looks = {{{C::T, C::F, C::F}, {C::R, C::F, C::T}, {C::D, C::F, C::T}, {C::T, C::L, C::L}}},
     .ShowHint = true,
     .NoFocus = true,
     .PictureLayout = Layout::ByPicture,
     .SmallPictureMarginV = 2,
     .PictureAutoSize = true},
}};

// Searches the rows from the top and returns a pointer into the constant table, which stays valid
// for the whole run. A Tag without a row gives null, and Set_MetroTile then leaves the tile alone.
const TTileStyle* StyleOf(int64_t tag) {
  const auto row =
      std::find_if(kTileStyles.begin(), kTileStyles.end(), [&](const TTileStyle& s) { return s.Tag == tag; });
  return row == kTileStyles.end() ? nullptr : &*row;
}

// Turns a palette code into a colour. No value means keep the tile's own, which the caller must
// tell apart from black, whose value is 0. The cloud argument matters for C::Cloud alone.
std::optional<TColor> Resolve(C c, const TMainWindowServices& m, bool cloud) {
  switch (c) {
    case C::Design:
      return std::nullopt;
    case C::W:
      return vcl::clWhite;
    case C::S:
      return 0xC0C0C0;
    case C::R:
      return 0x0000FF;
    case C::G:
      return 0x008000;
    case C::M:
      return m.vgc_metro;
    case C::F:
      return m.vgc_frame;
    case C::T:
      return m.vgc_text;
    case C::H:
      return m.vgc_hover;
    case C::D:
      return m.vgc_down;
    case C::L:
      return m.vgc_light;
    case C::X:
      return m.vgc_dimmed;
    case C::Cap:
      return m.vgc_caption;
    case C::A:
    case C::A2:
      return m.vgc_accent;  // both accent colours are the same
    case C::Cloud:
      // Green when the cloud account is active, red when not. This shows on tiles with Tag 75 at
      // rest; their other states use the hover, down and frame colours.
      return cloud ? TColor{0x008000} : TColor{0x0000FF};
  }
  // Reached only by a value that is not one of the enumerators, which is then treated like Design.
  return std::nullopt;
}

// Places the picture relative to the caption according to what the tile holds now. A tile whose
// picture is added or removed later has to be styled again to change its layout.
void ApplyPictureLayout(const TTileStyle& s, pack::TMetroTile& tile) {
  // The margins for this layout come from the row itself. Tag 6000, for example, has already
  // received picture margins of 5 and text margins of 5 and 2 from Set_MetroTile.
  if (s.PictureLayout == Layout::PictureLeft) {
    tile.SetPicturePosition(pack::ppLeft);
    if (s.PictureAutoSize) tile.SetPictureAutoSize(*s.PictureAutoSize);
    return;
  }
  if (s.PictureLayout != Layout::ByPicture) return;
  if (tile.Picture().Empty()) {
    // Tag 1770 without a picture keeps its designed position, margins and auto-size.
    if (s.Tag == 1770) return;
    tile.SetPicturePosition(pack::ppTop);
    tile.SetPictureMarginH(0);
    // Tag 29 is the exception among the tiles without a picture: it gets text margins of 0 and 4
    // where the others get 2 and 2.
    tile.SetTextMarginH(s.Tag == 29 ? 0 : 2);
    tile.SetTextMarginV(s.Tag == 29 ? 4 : 2);
    tile.SetPictureAutoSize(true);
    return;
  }
  tile.SetPicturePosition(pack::ppLeft);
  tile.SetPictureMarginH(5);
  tile.SetTextMarginH(5);
  tile.SetTextMarginV(2);
  // A 21-pixel tile has little room for the usual margins. A Tag 59 tile of that height with a
  // picture ends with a vertical text margin of 1 and a vertical picture margin of 3.
  if (tile.Height() == 21) {
    tile.SetTextMarginV(1);
    tile.SetPictureMarginV(s.SmallPictureMarginV);
  }
  if (s.PictureAutoSize) tile.SetPictureAutoSize(*s.PictureAutoSize);
}

}  // namespace

// Answers false whenever the state cannot be read: no data module, no table, a closed table, a
// missing field or a null value. The tests run from left to right, so the table is not touched
// before it is known to exist.
bool CloudAccountActive() {
  if (!dm9000 || !dm9000->tbhv_syst_master || !dm9000->tbhv_syst_master->Active()) return false;
  platform::TField* field = dm9000->tbhv_syst_master->FindField(u"hv_syst_master_cloud_active");
  return field && !field->IsNull() && field->AsBoolean();
}

// Styles one tile from its Tag: colours for the four states first, then margins, flags and layout,
// and last the few Tags that need more than the table can say. An unknown Tag changes nothing and
// still returns true.
bool Set_MetroTile(TMainWindowServices& main, pack::TMetroTile& tile) {
  const TTileStyle* s = StyleOf(tile.Tag());
  if (!s) return true;
  // The master table is consulted for Tag 75 alone, so styling the other tiles does not depend on
  // the database.
  const bool cloud = s->Tag == 75 && CloudAccountActive();
  // Counting from tsNormal to tsDisabled relies on the states being consecutive and numbered like
  // the Looks array, from 0 to 3.
  for (int state = pack::tsNormal; state <= pack::tsDisabled; ++state) {
    const TLookRow& row = s->Looks[static_cast<size_t>(state)];
    // Starting from the tile's present look is what lets a Design entry keep its colour: Resolve
    // returns nothing and the field is not overwritten. Tag 1000 changes just the text in its
    // first three states this way.
    pack::TTileColors look = tile.Look(static_cast<pack::TTileState>(state));
    if (auto c = Resolve(row.Color, main, cloud)) look.Color = *c;
    if (auto c = Resolve(row.Border, main, cloud)) look.BorderColor = *c;
    if (auto c = Resolve(row.Text, main, cloud)) look.TextColor = *c;
    // Has to follow the text colour from the table, which for this Tag is red on hover; the
    // minimise tile gets silver instead.
    if (s->Tag == 1001 && state == pack::tsHover && tile.Name() == u"bts_metro_top_min") look.TextColor = 0xC0C0C0;
    tile.SetLook(static_cast<pack::TTileState>(state), look);
    // The normal fill is the control's colour.
    if (state == pack::tsNormal) tile.SetColor(look.Color);
  }
  if (s->PictureMargins) {
    // The named tile gets its own margins in place of the row's. With Tag 3, bt_question gets 3
    // and another tile gets 0.
    const int32_t m =
        !s->MarginTile.empty() && tile.Name() == s->MarginTile ? s->MarginTileMargins : *s->PictureMargins;
    tile.SetPictureMarginH(m);
    tile.SetPictureMarginV(m);
  }
  if (s->TextMarginH) tile.SetTextMarginH(*s->TextMarginH);
  if (s->TextMarginV) tile.SetTextMarginV(*s->TextMarginV);
  if (s->ShowHint) tile.SetShowHint(true);
  if (s->NoFocus) {
    tile.SetTabStop(false);
    tile.SetShowFocus(false);
  }
  if (s->EmptyCaption) tile.SetCaption(u"");
  // Runs after the margins, so a ByPicture layout would overwrite text margins given in a row. No
  // ByPicture row in the table gives margins of its own.
  ApplyPictureLayout(*s, tile);
  switch (s->Tag) {
    case 172:
      // Depends on the font in force, so tiles with Tag 172 need styling again after Proc_SetFonts
      // changes it. Segoe UI gives 5, and the Tahoma fallback gives 9.
      tile.SetPictureMarginV(main.vgs_fontname == u"Segoe UI" ? 5 : 9);
      break;
    case 9900:
      tile.SetCursor(vcl::crDefault);
      break;
    case -99:
      tile.Font().SetName(main.vgs_fontname);
      // These panels belong to the main window and not to the tile. Each is skipped when the main
      // window has no panel of that name and type.
      if (auto* views = main.NamedAs<pack::TSmoothPanel>(u"plan_group_views")) views->Fill().SetColor(main.vgc_frame);
      if (auto* grouped = main.NamedAs<pack::TSmoothPanel>(u"plan_group_views_grouped")) {
        grouped->Fill().SetColor(main.vgc_frame);
        grouped->Fill().SetBorderColor(main.vgc_dimmed);
      }
      break;
    default:
      break;
  }
  return true;
}

// Reapplies the theme to a form's components in two passes, styling first and repainting second.
// The dialog flag adds the work that the main window's own surface does not get: the form's look,
// the border of panels with Tag 9945 and enabled navigators.
void RestyleComponents(TMainWindowServices& main, vcl::TForm& form, bool dialog) {
  // The form's look and the tiles' go through the main window's routines,
  // which a frame may replace; tiles hear whether a busy line is held.
  if (dialog && dynamic_cast<pack::TMetroForm*>(&form)) main.Set_MetroForm(&form);
  const std::u16string style = main.vgb_hint_hold ? u"busy" : u"normal";
  for (int32_t i = 0; i < form.ComponentCount(); ++i) {
    TComponent* c = form.Components(i);
    if (auto* tile = dynamic_cast<pack::TMetroTile*>(c)) {
      main.Set_MetroTile(tile, style);
    } else if (auto* label = dynamic_cast<vcl::TLabel*>(c)) {
      // Without this an ampersand in a caption would be taken as an accelerator mark and vanish
      // from the text.
      label->SetShowAccelChar(false);
      label->SetTransparent(true);
    } else if (auto* grid = dynamic_cast<vcl::TDBGrid*>(c)) {
      // Clears the one option bit and keeps the grid's other options.
      grid->SetOptions(grid->Options() & ~vcl::dgColumnResize);
    } else if (auto* strings = dynamic_cast<vcl::TStringGrid*>(c)) {
      strings->Repaint();
    } else if (auto* smooth = dynamic_cast<pack::TSmoothPanel*>(c)) {
      if (smooth->Tag() == 9945 && dialog) smooth->Fill().SetBorderColor(main.vgc_text);
      if (smooth->Tag() == 892015) pack::AssignStorePicture(smooth->Fill().Picture(), u"im_w10_color");
    } else if (auto* panel = dynamic_cast<vcl::TPanel*>(c)) {
      if (panel->Tag() == 99) panel->SetColor(main.vgc_frame);
    } else if (auto* navigator = dynamic_cast<pack::TGlowNavigator*>(c); navigator && dialog) {
      navigator->SetEnabled(true);
    }
  }
  // Repainting waits for a second pass so that the grids and metro buttons are drawn once the
  // components around them have their final colours.
  for (int32_t i = 0; i < form.ComponentCount(); ++i) {
    TComponent* c = form.Components(i);
    if (dynamic_cast<vcl::TDBGrid*>(c) || dynamic_cast<pack::TMetroButton*>(c)) ops::Repaint(c);
  }
}

// ---- Frames ----

void Make_Asp(TMainWindowServices& main, pack::TSmoothPanel& outer, pack::TSmoothPanel& middle,
              pack::TSmoothPanel& inner, vcl::TControl& plain, int32_t width) {
  // Start and end colour are the same, which makes the fill flat instead of a gradient; rounding
  // and shadow are removed to leave a plain rectangle.
  const auto frame = [&](pack::TSmoothPanel& p, TColor fill, TColor border, int32_t borderWidth) {
    p.SetCaption(u"");
    p.Fill().SetColor(fill);
    p.Fill().SetColorTo(fill);
    p.Fill().SetBorderColor(border);
    p.Fill().SetBorderWidth(borderWidth);
    p.Fill().SetRounding(0);
    p.Fill().SetShadowOffset(0);
  };
  // Tag 69 marks a panel that stands on the frame colour. The inner panel does not use this and
  // takes the metro colour whatever its Tag.
  const auto fillOf = [&](const pack::TSmoothPanel& p) { return p.Tag() == 69 ? main.vgc_frame : main.vgc_metro; };
  frame(outer, fillOf(outer), fillOf(outer), 1);
  frame(middle, fillOf(middle), fillOf(middle), 0);
  // The sizes are worked out from the outside in, each from the bounds just set. An outer panel of
  // 200 x 100 gives a middle of 198 x 98 and an inner of 196 x 96; with a width of 3 the plain
  // control sits at 3,3 and measures 190 x 90.
  middle.SetBounds(1, 1, outer.Width() - 2, outer.Height() - 2);
  frame(inner, main.vgc_metro, vcl::clWhite, 1);
  inner.SetBounds(1, 1, middle.Width() - 2, middle.Height() - 2);
  plain.SetBounds(width, width, inner.Width() - 2 * width, inner.Height() - 2 * width);
}

// ---- Overlay ----

void ShowEmptyFormAndClose(TMainWindowServices& main) {
  const TOverlayLink* link = main.Linked<TOverlayLink>();
  // Gives null when there is no link, no form in it or a form of another class, and the routine
  // then does nothing.
  auto* overlay = link ? dynamic_cast<Tfm5000*>(link->Form) : nullptr;
  if (!overlay) return;
  // An overlay already showing is closed first, so Display starts from a hidden form. With the
  // main window hidden the routine ends here, and the overlay stays closed.
  if (overlay->Visible()) overlay->Close();
  if (main.Visible()) {
    overlay->Display(main);
    overlay->Repaint();
  }
}

// ---- Fonts ----

namespace {

// Gives a form's controls the current font and replaces the design's colours. Running it again
// does no harm: the replaced colours no longer match the tests, and fixed values are just written
// once more.
void SetFontsOf(TMainWindowServices& main, vcl::TForm& form) {
  const std::u16string& font = main.vgs_fontname;
  for (int32_t i = 0; i < form.ComponentCount(); ++i) {
    auto* control = dynamic_cast<vcl::TControl*>(form.Components(i));
    // Timers, menus, datasets and other components that are not controls have no font to set here.
    if (!control) continue;
    control->Font().SetName(font);
    if (control->Font().Color() == kDesignCream) control->Font().SetColor(vcl::clWhite);
    if (control->Font().Color() == kDesignBlue) control->Font().SetColor(vgc_font);
    // The types below carry further fonts beside Font, and the general assignment above does not
    // reach those.
    if (auto* bar = dynamic_cast<pack::TSmoothProgressBar*>(control)) {
      bar->TextFont().SetName(font);
      bar->ProgressFont().SetName(font);
    } else if (auto* glow = dynamic_cast<pack::TGlowButton*>(control)) {
      glow->SetInitRepeatPause(0);
      glow->SetRepeatPause(0);
    } else if (auto* panel = dynamic_cast<pack::TSmoothPanel*>(control)) {
      panel->CaptionFont().SetName(font);
      panel->CaptionHTMLFont().SetName(font);
      if (panel->CaptionColorStart() == 0xB0721C) panel->SetCaptionColorStart(vcl::clWhite);
    } else if (auto* shape = dynamic_cast<vcl::TShape*>(control)) {
      if (shape->Pen().Color == kDesignBlue) shape->Pen().Color = vgc_font;
    } else if (auto* label = dynamic_cast<vcl::TLabel*>(control)) {
      // Only labels exactly 13 pixels high grow. After the first run they are 15 high, so a later
      // run does not enlarge them again.
      if (label->Height() == 13) label->SetHeight(15);
    } else if (auto* advanced = dynamic_cast<pack::TAdvancedStringGrid*>(control)) {
      advanced->FixedFont().SetName(font);
      advanced->FixedFont().SetColor(0x606060);
    } else if (auto* grid = dynamic_cast<vcl::TDBGrid*>(control)) {
      grid->TitleFont().SetName(font);
      // Data grids get the grey text whatever their colour was, unlike other controls, where just
      // the design blue is replaced.
      grid->Font().SetColor(vgc_font);
      grid->TitleFont().SetColor(main.vgc_frame);
    }
  }
}

}  // namespace

// Picks the font and spreads it over one form or over the screen's forms. Anything other than
// "all" with a null form just refreshes vgs_fontname, which Set_MetroForm and Set_MetroTile read.
void Proc_SetFonts(TMainWindowServices& main, const std::u16string& vpi_type, vcl::TForm* vpf_form) {
  // When work is already in progress the caller owns the status light, and switching it to green
  // here would end its busy display early. The answer is kept in a local so that both status calls
  // follow the same decision.
  const bool bracket = !main.vgb_busy;
  if (bracket) main.proc_status(1, u"R");
  vcl::TScreen& screen = vcl::Screen();
  const std::vector<std::u16string> fonts = screen.Fonts();
  // Must come before SetFontsOf, which reads vgs_fontname. Tahoma is taken without a check that it
  // is installed.
  main.vgs_fontname = std::find(fonts.begin(), fonts.end(), u"Segoe UI") != fonts.end() ? u"Segoe UI" : u"Tahoma";
  if (vpi_type == u"all") {
    for (int32_t i = 0; i < screen.FormCount(); ++i) SetFontsOf(main, *screen.Forms(i));
  } else if (vpf_form) {
    SetFontsOf(main, *vpf_form);
  }
  if (bracket) main.proc_status(0, u"G");
}

}  // namespace dovra
