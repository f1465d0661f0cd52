// The status line: one state machine over the mode tile's caption that
// writes the start page's bar, the module pages' bar and the overlay.
#include <array>
#include <vector>

#include "app/shell/StatusLine.h"
#include "app/shell/TextFitting.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Clock.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// One bar's status controls; any may be missing (nullptr).
struct TBar {
  pack::TMetroButton* Button = nullptr;
  vcl::TControl* Label = nullptr;
  vcl::TControl* Panel = nullptr;
  // Its caption doubles as the stored state of the line: "busy", "info" or empty. show_metro_hint
  // reads it back from the module pages' bar, so changing that caption elsewhere changes which
  // messages get through.
  pack::TMetroTile* Mode = nullptr;
};

// A snapshot of raw pointers looked up afresh by LineOf on each show_metro_hint call. It owns
// nothing and is not kept between calls.
struct TLine {
  std::array<TBar, 2> Bars;    // the start page's, the module pages'
  Tfm5000* Overlay = nullptr;  // while it shows
};

TLine LineOf(TMainWindowServices& main) {
  TLine line;
  const std::array<std::u16string_view, 2> suffixes{u"", u"q"};
  for (size_t i = 0; i < 2; ++i) {
    const std::u16string s(suffixes[i]);
    // The suffix picks the bar: the empty one gives im_metro_statusb, "q" gives im_metro_statusbq.
    // A new bar needs the same four base names with its own suffix.
    line.Bars[i] = {main.NamedAs<pack::TMetroButton>(u"im_metro_statusb" + s),
                    ops::Control(main.Named(u"lb_bott_hint" + s)), ops::Control(main.Named(u"pn_bott_hint" + s)),
                    main.NamedAs<pack::TMetroTile>(u"im_metro_status" + s)};
  }
  const TOverlayLink* link = main.Linked<TOverlayLink>();
  auto* overlay = link ? dynamic_cast<Tfm5000*>(link->Form) : nullptr;
  // A hidden overlay is left out of the line, so none of its controls are touched until a call
  // finds it visible.
  if (overlay && overlay->Visible()) line.Overlay = overlay;
  return line;
}

void SetModeTextColor(pack::TMetroTile* mode, vcl::TColor color) {
  if (!mode) return;
  // The whole look is read and written back, so the tile's other normal-state colours survive the
  // change of text colour.
  pack::TTileColors look = mode->Look(pack::tsNormal);
  look.TextColor = color;
  mode->SetLook(pack::tsNormal, look);
}

// Every mode tile of the line (the overlay's too).
std::vector<pack::TMetroTile*> Modes(const TLine& line) {
  // The two bar entries may be null, so callers test each pointer before use.
  std::vector<pack::TMetroTile*> modes{line.Bars[0].Mode, line.Bars[1].Mode};
  if (line.Overlay) modes.push_back(line.Overlay->im_metro_statusq5000);
  return modes;
}
std::vector<pack::TMetroButton*> Buttons(const TLine& line) {
  std::vector<pack::TMetroButton*> buttons{line.Bars[0].Button, line.Bars[1].Button};
  if (line.Overlay) buttons.push_back(line.Overlay->im_metro_statusbq5000);
  return buttons;
}

void ResetColours(TMainWindowServices& main, const TLine& line) {
  for (const TBar& bar : line.Bars) {
    if (bar.Button) {
      bar.Button->SetPictureColor(main.vgc_text);
      bar.Button->SetPictureColorDown(main.vgc_down);
      bar.Button->SetPictureColorHot(main.vgc_hover);
      bar.Button->SetCaption(u"");
    }
    if (bar.Label) bar.Label->Font().SetColor(main.vgc_text);
  }
  if (line.Overlay) line.Overlay->lb_bott_hintq5000->Font().SetColor(main.vgc_text);
  // Hiding the tile leaves its caption alone. That matters because the caption still holds the
  // state that show_metro_hint tests after this reset.
  for (pack::TMetroTile* mode : Modes(line))
    if (mode) mode->SetVisible(false);
}

// Emptying the mode captions is what ends a busy or info state; until then a busy line turns
// information away. The labels are only emptied, not hidden, while the buttons lose their picture
// and are hidden.
void Clear(TMainWindowServices& main, const TLine& line) {
  for (pack::TMetroTile* mode : Modes(line)) {
    if (!mode) continue;
    SetModeTextColor(mode, main.vgc_caption);
    mode->SetCaption(u"");
  }
  for (pack::TMetroButton* button : Buttons(line)) {
    if (!button) continue;
    button->Picture().Clear();
    button->SetVisible(false);
  }
  for (const TBar& bar : line.Bars)
    if (bar.Label) bar.Label->SetCaption(u"");
  if (line.Overlay) line.Overlay->lb_bott_hintq5000->SetCaption(u"");
}

// The busy text of the loading-data label: without its dots, then the
// please-wait text of the shutdown form.
std::u16string LoadDataText(TMainWindowServices& main, const std::u16string& caption) {
  // This runs before lb_pleasewait is read, so the caption used below is the one it leaves on the
  // form.
  if (platform::vcl::TForm* shutdown = main.FindForm(u"fm9998")) main.proc_search_all_multi_text(9998, 0, shutdown);
  const std::u16string wait = ops::Caption(main.NamedOn(u"fm9998", u"lb_pleasewait"));
  // For example, "Loading data..." and "Please wait" give "Loading data, please wait ...". The
  // closing dots also keep Show from adding a full stop.
  return platform::Trim(platform::ReplaceAll(platform::Trim(caption), u"...", u"")) + u", " +
         platform::LowerCaseWide(wait) + u" ...";
}

void Show(const TLine& line, const std::u16string& mode, const std::u16string& hint) {
  const std::u16string picture = mode == u"busy" ? u"im_status_hourglass" : u"im_status_info";
  for (pack::TMetroButton* button : Buttons(line)) {
    if (!button) continue;
    pack::AssignStorePicture(button->Picture(), picture);
    button->SetVisible(true);
  }
  // This records the new state for later calls, including those that pass an empty type.
  for (pack::TMetroTile* m : Modes(line))
    if (m) m->SetCaption(mode);
  for (const TBar& bar : line.Bars) {
    if (!bar.Label) continue;
    bar.Label->SetVisible(true);
    // The text is fitted to the panel around the label; the label's own width serves only when the
    // panel is missing.
    const int32_t width = bar.Panel ? bar.Panel->Width() : bar.Label->Width();
    std::u16string shown = Align_Text(hint, bar.Label->Font(), bar.Label->Font().Style(), width, kStatusMargin);
    // Each message ends as a sentence: "Saved" becomes "Saved.", while "Continue?" stays as it is.
    if (!shown.ends_with(u".") && !shown.ends_with(u"!") && !shown.ends_with(u"?")) shown += u".";
    bar.Label->SetCaption(shown);
    bar.Label->Repaint();
  }
  if (line.Overlay) {
    // The overlay repeats the module pages' label, already fitted and punctuated, so this has to
    // follow the loop over the bars. Without that label the copy is blank.
    vcl::TControl* q = line.Bars[1].Label;
    vcl::TLabel* copy = line.Overlay->lb_bott_hintq5000;
    copy->SetCaption(q ? q->Caption() : u"");
    if (mode == u"busy" || (q && q->Visible())) copy->SetVisible(true);
    copy->Repaint();
  }
}

}  // namespace

// Only "busy" and "info" draw or clear anything; another type merely gets the colour reset. Text
// under "busy" replaces whatever is shown, and blank text under "busy" is the way out of the busy
// state.
void show_metro_hint(TMainWindowServices& main, const std::u16string& vps_type, const std::u16string& vps_hint) {
  const TLine line = LineOf(main);
  // The reset comes before the visibility test, so the line's colours follow the theme even when
  // the main window is hidden and no message is drawn.
  ResetColours(main, line);
  if (!main.Visible()) return;
  std::u16string type = vps_type;
  // An empty type means "go on in the current mode". With "busy" in the module pages' tile, a new
  // text updates the busy line and a blank one ends it; with an empty caption neither branch below
  // runs. vgb_hint_hold blocks only these calls.
  if (type.empty()) {
    if (main.vgb_hint_hold) return;
    for (pack::TMetroTile* mode : Modes(line)) SetModeTextColor(mode, main.vgc_text);
    type = line.Bars[1].Mode ? line.Bars[1].Mode->Caption() : u"";
  }
  const bool text = !platform::Trim(vps_hint).empty();
  if (type == u"busy") {
    if (!text) {
      Clear(main, line);
      return;
    }
    const std::u16string loadData = ops::Caption(main.Named(u"lb_loaddata"));
    // Only an exact match with the caption of lb_loaddata gets the longer please-wait wording;
    // other busy texts are shown as passed.
    Show(line, u"busy", vps_hint == loadData ? LoadDataText(main, loadData) : vps_hint);
  } else if (type == u"info") {
    // The module pages' tile alone decides this, and without it the line never counts as busy. The
    // test precedes the blank-text case, so an empty info hint cannot wipe a busy message either.
    const bool busy = line.Bars[1].Mode && line.Bars[1].Mode->Caption() == u"busy";
    if (busy) return;  // information never replaces a busy line
    if (text) {
      Show(line, u"info", vps_hint);
    } else {
      Clear(main, line);
    }
  }
}

// Hints go out as "info", so they give way to a busy line, and a blank hint clears the previous
// one.
void global_displayhint(TMainWindowServices& main, const std::u16string& hint) {
  if (!main.Visible()) return;
  show_metro_hint(main, u"info", vcl::GetLongHint(platform::Trim(hint)));
}

void MyShowHint(TMainWindowServices& main, bool vgb_show_hints, std::u16string& hintStr, bool& canShow,
                vcl::THintInfo& hintInfo) {
  // The text and the width are written back even when canShow ends up false; only the position is
  // skipped then.
  hintStr = vcl::GetLongHint(platform::Trim(hintStr));
  hintInfo.HintMaxWidth = 175;
  const TOverlayLink* link = main.Linked<TOverlayLink>();
  const bool dialogOpen = link && link->Form->Visible();
  // The pop-up hint needs a visible linked overlay form as well as the main window and the
  // caller's switch.
  canShow = main.Visible() && dialogOpen && vgb_show_hints;
  vcl::TControl* under = hintInfo.HintControl;
  if (!canShow || !under) return;
  // A control whose name starts with bt_nav has its hint placed against its parent, so the hint
  // clears the whole parent and not just the button.
  vcl::TControl* anchor = under->Name().starts_with(u"bt_nav") && under->Parent() ? under->Parent() : under;
  const platform::TPoint origin = anchor->ClientToScreen({0, 0});
  // The hint sits 3 to the right of the anchor's left edge and 3 below its bottom: an anchor at
  // (100, 200) with height 40 puts it at (103, 243).
  hintInfo.HintPos = {origin.X + 3, origin.Y + anchor->Height() + 3};
}

// Highlights the back tile and then holds the caller up so the highlight can be seen. The repaint
// therefore has to come before the sleep. The old colours are not put back here, and the wait
// happens even when the tile is missing.
void ShowBackSign(TMainWindowServices& main) {
  if (auto* back = main.NamedAs<pack::TMetroTile>(u"imt_apps_page_back")) {
    pack::TTileColors look = back->Look(pack::tsNormal);
    look.BorderColor = vcl::clWhite;
    look.Color = main.vgc_hover;
    back->SetLook(pack::tsNormal, look);
    back->SetColor(main.vgc_hover);
    back->Repaint();
  }
  platform::Clock().Sleep(150);
}

}  // namespace dovra
