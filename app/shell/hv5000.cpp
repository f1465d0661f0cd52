/*
 * Lays a disabled, alpha-blended form over the main window, with a bottom bar that repeats the
 * main window's clock, date, hint, player, status and progress controls. The constructor builds
 * the copies once with starting sizes and hands the main window a link to the form and its
 * progress controls. Display then does the real work: it looks up each twin by name in the main
 * window, copies its place, text, colours and visibility, and shows the form last. State flows
 * only from the main window to the overlay there, so the copies are a snapshot that another
 * Display call brings up to date.
 */
#include "app/shell/hv5000.h"

#include <utility>

#include "app/system/ComponentOps.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using vcl::Make;

namespace {

// The position of a progress bar of any of the layer's kinds.
struct TProgress {
  int32_t Min = 0, Max = 100, Position = 0;
};
// Empty for null as well as for a control of another class, since dynamic_cast gives null for
// both; callers then leave their bar's range and position as they were.
std::optional<TProgress> ProgressOf(const TComponent* c) {
  if (auto* b = dynamic_cast<const vcl::TProgressBar*>(c)) return TProgress{b->Min(), b->Max(), b->Position()};
  if (auto* b = dynamic_cast<const pack::TMetroProgressBar*>(c)) return TProgress{b->Min(), b->Max(), b->Position()};
  return std::nullopt;
}
// A template because the two bar classes are handled through the same three setters, so a bar of
// one kind can take the values read from the other. The range goes in before the position, so that
// the position is not set against the old limits.
template <class Bar>
void SetProgress(Bar& bar, const TProgress& p) {
  bar.SetMin(p.Min);
  bar.SetMax(p.Max);
  bar.SetPosition(p.Position);
}

}  // namespace

// The offsets fit the label widths of 120 for the time and 250 for the date, so both end at the
// same right edge. With x0 = 1200 and no alarm the lefts are 1078 and 948, and both labels end at
// 1198; with an alarm they are 1024 and 894, and both end at 1144, which leaves 54 more free on
// the right.
TClockLefts ClockLefts(int32_t x0, bool alarmRunning) {
  return alarmRunning ? TClockLefts{x0 - 176, x0 - 306} : TClockLefts{x0 - 122, x0 - 252};
}

// Sizes taken from the main window here are only a start, as Display reads them again. FormCreate
// uses the progress, date and time labels, so the creation event may only run once they have been
// made.
Tfm5000::Tfm5000(TComponent* owner, TMainWindowServices& main) : TForm(owner, u"fm5000") {
  Apply({.BorderStyle = vcl::bsNone,
         .Caption = u"",
         .TextRole = vcl::trFixed,
         .Color = kOverlayColor,
         .Enabled = false,
         .OnCreate = vcl::Bind(this, &Tfm5000::FormCreate)});
  SetBounds(main.Left(), main.Top(), main.Width(), main.Height());
  asp_5000_global_bottom =
      Make<pack::TSmoothPanel>(u"asp_5000_global_bottom", this,
                               {.Bounds = {0, main.Height() - 80, main.Width(), 80},
                                .Align = vcl::alBottom,
                                .Fill = {.Color = kOverlayColor, .ColorTo = kOverlayColor, .BorderWidth = 0}});
  // A negative height is the character height in pixels without the internal leading. Name and
  // size hold until Display finds the twin and assigns its font.
  vcl::TFontProps clockFont{.Name = u"Segoe UI Light", .Height = -40, .Color = vcl::clWhite};
  // Fixed width and right justification keep the text's right edge still while its length changes;
  // ClockLefts counts on this width and on that of the date below.
  lb_realtimeq5000 = Make<vcl::TLabel>(u"lb_realtimeq5000", asp_5000_global_bottom,
                                       {.Bounds = {0, 0, 120, 59},
                                        .AutoSize = false,
                                        .Alignment = vcl::taRightJustify,
                                        .TextRole = vcl::trByCode,
                                        .Font = clockFont});
  lb_realdateq5000 = Make<vcl::TLabel>(u"lb_realdateq5000", asp_5000_global_bottom,
                                       {.Bounds = {0, 50, 250, 30},
                                        .AutoSize = false,
                                        .Alignment = vcl::taRightJustify,
                                        .TextRole = vcl::trByCode,
                                        .Font = {.Height = -16, .Color = vcl::clWhite}});
  // The tile and the button after it start on the same spot; each gets its visibility from its own
  // twin in Display.
  im_metro_statusq5000 =
      Make<pack::TMetroTile>(u"im_metro_statusq5000", asp_5000_global_bottom,
                             {.Bounds = {100, 12, 55, 55}, .TextRole = vcl::trByCode, .Visible = false});
  im_metro_statusbq5000 = Make<pack::TMetroButton>(u"im_metro_statusbq5000", asp_5000_global_bottom,
                                                   {.Bounds = {100, 12, 55, 55}, .TextRole = vcl::trByCode});
  pn_bott_hintq5000 = Make<pack::TSmoothPanel>(
      u"pn_bott_hintq5000", asp_5000_global_bottom,
      {.Bounds = {165, 25, 256, 30}, .Fill = {.Color = kOverlayColor, .BorderWidth = 0}, .TextRole = vcl::trFixed});
  lb_bott_hintq5000 = Make<vcl::TLabel>(u"lb_bott_hintq5000", pn_bott_hintq5000,
                                        {.Bounds = {0, 4, 256, 22},
                                         .AutoSize = false,
                                         .Transparent = true,
                                         .TextRole = vcl::trByCode,
                                         .Font = {.Height = -16, .Color = vcl::clWhite}});
  pn_metro_disc_listenq5000 = Make<pack::TSmoothPanel>(u"pn_metro_disc_listenq5000", asp_5000_global_bottom,
                                                       {.Bounds = {165, 55, 400, 22},
                                                        .Fill = {.Color = kOverlayColor, .BorderWidth = 0},
                                                        .TextRole = vcl::trFixed,
                                                        .Visible = false});
  // The bar and the now-playing label are children of the player panel, so showing or hiding that
  // panel is enough for both.
  pb_progress_disc_1000q5000 =
      Make<vcl::TProgressBar>(u"pb_progress_disc_1000q5000", pn_metro_disc_listenq5000, {.Bounds = {0, 5, 80, 12}});
  lb_playingnowq5000 = Make<vcl::TLabel>(
      u"lb_playingnowq5000", pn_metro_disc_listenq5000,
      {.Bounds = {85, 2, 300, 18}, .Transparent = true, .TextRole = vcl::trByCode, .Font = {.Color = vcl::clWhite}});
  lb_progressq5000 = Make<vcl::TLabel>(u"lb_progressq5000", asp_5000_global_bottom,
                                       {.Bounds = {165, 5, 300, 16}, .TextRole = vcl::trByCode, .Visible = false});
  pb_progress_mainmenuq5000 = Make<pack::TMetroProgressBar>(u"pb_progress_mainmenuq5000", asp_5000_global_bottom,
                                                            {.Bounds = {165, 20, 300, 12}, .Visible = false});
  bts_disc_play_closeq5000 =
      Make<pack::TMetroTile>(u"bts_disc_play_closeq5000", asp_5000_global_bottom,
                             {.Bounds = {0, 0, 30, 30}, .TextRole = vcl::trByCode, .Visible = false, .Tag = 100099});
  bts_medc_alarm_5 =
      Make<pack::TMetroTile>(u"bts_medc_alarm_5", asp_5000_global_bottom,
                             {.Bounds = {0, 14, 48, 53}, .TextRole = vcl::trFixed, .Visible = false, .Tag = -5000});
  SetShownOver(&main);
  // Comes last because the link carries pointers to controls that must exist by now. They are good
  // only as long as this form lives.
  main.RegisterLink(TOverlayLink{
      .Form = this, .pb_progress_mainmenuq5000 = pb_progress_mainmenuq5000, .lb_progressq5000 = lb_progressq5000});
}

// Alpha blending works on the whole window, child controls included, not just on its background.
// The labels are made transparent so that the bar's colour shows behind their text.
void Tfm5000::FormCreate(TObject*) {
  SetAlphaBlend(true);
  SetAlphaBlendValue(kOverlayAlpha);
  SetBorderStyle(vcl::bsNone);
  lb_progressq5000->SetTransparent(true);
  lb_realdateq5000->SetTransparent(true);
  lb_realtimeq5000->SetTransparent(true);
}

// May be called again at any time to refresh the copies. A twin that isn't found either hides its
// copy or leaves it with its earlier values, depending on the control.
void Tfm5000::Display(TMainWindowServices& main) {
  // The result can be null, so each use below checks it first.
  auto named = [&](std::u16string_view name) { return ops::Control(main.Named(name)); };
  // 1-2: the colour, the bar's height, the main window's bounds, no input.
  SetColor(kOverlayColor);
  asp_5000_global_bottom->Fill().SetColor(kOverlayColor);
  asp_5000_global_bottom->Fill().SetColorTo(kOverlayColor);
  if (vcl::TControl* bar = named(u"asp_apps_global_bottom")) asp_5000_global_bottom->SetHeight(bar->Height());
  // Read anew each time, since the main window may have been moved or resized since the last call.
  SetBounds(main.Left(), main.Top(), main.Width(), main.Height());
  SetEnabled(false);
  // 3: the clock and the date right of the main panel's right edge.
  vcl::TControl* global = named(u"apn_global");
  vcl::TControl* panel = named(u"pn_global_main_panel");
  // The panel's left is added to that of apn_global: 40 + 160 + 1000 gives x0 = 1200. A control
  // that isn't found counts as 0.
  const int32_t x0 = (global ? global->Left() : 0) + (panel ? panel->Left() + panel->Width() : 0);
  // The callback is tested before it is called; when none is set, the alarm counts as not running.
  const TClockLefts lefts = ClockLefts(x0, main.MedicationAlarmRunning && main.MedicationAlarmRunning());
  lb_realdateq5000->SetBounds(lefts.Date, 50, lb_realdateq5000->Width(), lb_realdateq5000->Height());
  lb_realtimeq5000->SetBounds(lefts.Time, 0, lb_realtimeq5000->Width(), lb_realtimeq5000->Height());
  // 4-5: the hint's width, the now-playing line where main's is.
  vcl::TControl* hint = named(u"pn_bott_hintq");
  if (hint) pn_bott_hintq5000->SetWidth(hint->Width());
  // Color() is the overlay colour set at the top of this method, so the panel blends into the bar.
  pn_metro_disc_listenq5000->Fill().SetColor(Color());
  if (vcl::TControl* listen = named(u"pn_metro_disc_listenq")) {
    pn_metro_disc_listenq5000->SetAlign(listen->Align());
    // Place and width follow the twin, but the height stays the copy's own.
    pn_metro_disc_listenq5000->SetBounds(listen->Left(), listen->Top(), listen->Width(),
                                         pn_metro_disc_listenq5000->Height());
    pn_metro_disc_listenq5000->SetVisible(listen->Visible());
  } else {
    pn_metro_disc_listenq5000->SetVisible(false);
  }
  // 6-7: the clock's, the date's and the player's texts.
  // In the twins' fonts, so that the copies cover the dimmed texts.
  for (const auto& [copy, name] : {std::pair{lb_realtimeq5000, u"lb_realtimeq"}, {lb_realdateq5000, u"lb_realdateq"}}) {
    if (vcl::TControl* twin = named(name)) {
      copy->Font().Assign(twin->Font());
      copy->SetCaption(twin->Caption());
    }
    // Must follow Assign, which brings the twin's colour along with its font. It also runs when
    // the twin isn't found.
    copy->Font().SetColor(main.vgc_text);
  }
  if (vcl::TControl* playing = named(u"lb_playingnowq")) {
    lb_playingnowq5000->SetCaption(playing->Caption());
    lb_playingnowq5000->Font().SetColor(playing->Font().Color());
  }
  // 8: the player's progress.
  if (vcl::TControl* disc = named(u"pb_progress_disc_1000q")) {
    pb_progress_disc_1000q5000->SetColor(disc->Color());
    // The twin may be a bar of either kind; with any other class only the colour has been copied.
    if (auto p = ProgressOf(disc)) SetProgress(*pb_progress_disc_1000q5000, *p);
  }
  // 9: the player's close tile, always hidden here.
  if (vcl::TControl* close = named(u"bts_disc_play_closeq")) {
    bts_disc_play_closeq5000->SetBounds(close->Left(), close->Top(), bts_disc_play_closeq5000->Width(),
                                        bts_disc_play_closeq5000->Height());
    bts_disc_play_closeq5000->SetHint(close->Hint());
    bts_disc_play_closeq5000->SetCaption(close->Caption());
  }
  bts_disc_play_closeq5000->SetVisible(false);
  // 10: the status button.
  im_metro_statusbq5000->SetPictureColor(main.vgc_text);
  im_metro_statusbq5000->SetPictureColorDown(main.vgc_down);
  im_metro_statusbq5000->SetPictureColorHot(main.vgc_hover);
  if (auto* button = main.NamedAs<pack::TMetroButton>(u"im_metro_statusbq")) {
    im_metro_statusbq5000->SetCaption(button->Caption());
    im_metro_statusbq5000->Picture().Assign(button->Picture());
    im_metro_statusbq5000->SetBounds(button->Left(), button->Top(), button->Width(), button->Height());
    im_metro_statusbq5000->SetVisible(button->Visible());
  } else {
    im_metro_statusbq5000->SetVisible(false);
  }
  // 11-12: the hint's visibility, the mode tile.
  vcl::TControl* hintLabel = named(u"lb_bott_hintq");
  lb_bott_hintq5000->SetVisible(hintLabel && hintLabel->Visible());
  if (auto* mode = main.NamedAs<pack::TMetroTile>(u"im_metro_statusq")) {
    im_metro_statusq5000->SetCaption(mode->Caption());
    im_metro_statusq5000->SetVisible(mode->Visible());
    // The look is taken as a copy, changed in its text colour alone and set back whole, so the
    // tile's other normal-state colours survive.
    pack::TTileColors look = im_metro_statusq5000->Look(pack::tsNormal);
    look.TextColor = mode->Look(pack::tsNormal).TextColor;
    im_metro_statusq5000->SetLook(pack::tsNormal, look);
  } else {
    im_metro_statusq5000->SetVisible(false);
  }
  // 13-14: the progress caption and bar.
  vcl::TControl* progressLabel = named(u"lb_progressq");
  lb_progressq5000->SetVisible(progressLabel && progressLabel->Visible());
  if (progressLabel) {
    // Only the left edge follows the twin; top and size stay as built. The bar below is treated
    // the same way.
    lb_progressq5000->SetLeft(progressLabel->Left());
    lb_progressq5000->Font().SetColor(progressLabel->Font().Color());
    lb_progressq5000->SetCaption(progressLabel->Caption());
  }
  vcl::TControl* progress = named(u"pb_progress_mainmenuq");
  pb_progress_mainmenuq5000->SetVisible(progress && progress->Visible());
  if (progress) {
    pb_progress_mainmenuq5000->SetLeft(progress->Left());
    pb_progress_mainmenuq5000->SetColor(progress->Color());
    if (auto p = ProgressOf(progress)) SetProgress(*pb_progress_mainmenuq5000, *p);
  }
  // 15: the hint panel and its text.
  if (hint) pn_bott_hintq5000->SetBounds(hint->Left(), hint->Top(), hint->Width(), pn_bott_hintq5000->Height());
  pn_bott_hintq5000->Fill().SetColor(Color());
  pn_bott_hintq5000->Fill().SetColorTo(Color());
  // The label's bounds are relative to its panel, which has just been put where the main window's
  // hint panel stands. Both steps are needed for the copied text to land on the original.
  if (hintLabel) {
    // Where the twin stands, so that the text covers the dimmed one.
    lb_bott_hintq5000->SetBounds(hintLabel->Left(), hintLabel->Top(), hintLabel->Width(), hintLabel->Height());
    lb_bott_hintq5000->Font().Assign(hintLabel->Font());
    lb_bott_hintq5000->SetCaption(hintLabel->Caption());
  }
  // 16.
  Show();
}

}  // namespace dovra
