// The main window's re-layout, its moves between monitors, its grips and
// top bar, the manager's commands and the application's message hook.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/shell/FormStyling.h"
#include "app/shell/FrameRules.h"
#include "app/shell/StatusLine.h"
#include "app/shell/TextFitting.h"
#include "app/shell/ThemeRoutines.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// The sizing cursor of a drag kind; crDefault for none.
vcl::TCursor DragCursor(const std::u16string& kind) {
  // The match is exact. Any other text, the empty one included, falls through to crDefault, and
  // the last step of FormResize relies on that to recognise a leftover sizing cursor.
  if (kind == u"NWSE") return vcl::crSizeNWSE;
  if (kind == u"NS") return vcl::crSizeNS;
  if (kind == u"WE") return vcl::crSizeWE;
  return vcl::crDefault;
}

// These are the three sizing cursors DragCursor can return. The two lists have to agree, or
// FormResize would not clear a cursor that is missing here.
bool IsSizingCursor(vcl::TCursor c) {
  return c == vcl::crSizeNWSE || c == vcl::crSizeNS || c == vcl::crSizeWE;
}

// Null does nothing, so the result of a lookup by name can be passed in directly. SetBounds takes
// all four values, so the present size is handed back to keep it.
void SetLeftTop(vcl::TControl* c, int32_t left, int32_t top) {
  if (c) c->SetBounds(left, top, c->Width(), c->Height());
}

void CopyLeftTop(platform::TComponent* to, const vcl::TControl& from) {
  SetLeftTop(ops::Control(to), from.Left(), from.Top());
}

void SetWidthOf(vcl::TControl* c, int32_t width) {
  if (c) c->SetWidth(width);
}

}  // namespace

// The empty result means that there is no slider yet. It is kept apart from page -1, which the key
// handlers read as the start page.
std::optional<int32_t> Tfm1000::GlobalSliderPage() {
  return aps_global ? std::optional<int32_t>(aps_global->PageIndex()) : std::nullopt;
}

// The order of the steps matters: the metro layer is sized from the outside in, and the bottom
// bar, main panel, clock and hint panels each read bounds set just before them. The module panels
// come after that and get the window's outer size.
void Tfm1000::FormResize(TObject*) {
  if (!pb_progress_mainmenuq) return;  // still being made
  vcl::TScreen& screen = vcl::Screen();

  // 1. The cursor of a grip drag under way.
  const std::u16string drag = lb_dragstat->Caption();
  // The caption is the drag kind that GripMouseDown stored and GripMouseUp clears. With no drag
  // under way the cursor is left alone here.
  if (!drag.empty()) screen.SetCursor(DragCursor(drag));

  // 2. The overlay lies over the window.
  if (const TOverlayLink* overlay = Linked<TOverlayLink>()) overlay->Form->SetBounds(Left(), Top(), Width(), Height());

  // 3. The size, the slider without shadow.
  const int32_t W = Width();
  const int32_t H = Height();
  aps_global->Fill().SetShadowOffset(0);
  aps_global_apps->Fill().SetShadowOffset(0);

  // 4. The max tile's picture: to maximise while the window is smaller than
  // its monitor's work area.
  if (Visible() && vgi_monitor >= 0 && vgi_monitor < screen.MonitorCount()) {
    const platform::TRect work = screen.Monitors(vgi_monitor).WorkareaRect;
    // Both sides must be smaller. On a 1920 x 1040 work area a 1200 x 1040 window is not, so it
    // gets the tomin picture. pn_metro_topDblClick decides by the same test, which keeps the
    // picture and the action in step.
    const bool smaller = H < std::abs(work.Height()) && W < std::abs(work.Width());
    pack::AssignStorePicture(bts_metro_top_max->Picture(),
                             smaller ? u"im_topform_plus_tomax" : u"im_topform_plus_tomin");
    // The look is a local copy, so the new text colour has no effect until SetLook hands it back.
    pack::TTileColors look = bts_metro_top_max->Look(pack::tsNormal);
    look.TextColor = vcl::clWhite;
    bts_metro_top_max->SetLook(pack::tsNormal, look);
    bts_metro_top_max->Repaint();
  }

  // 5. The metro layer.
  if (apn_global->Visible()) {
    // The layer takes the client size, not W and H, which are the window's outer size.
    apn_global->SetBounds(apn_global->Left(), apn_global->Top(), ClientWidth(), ClientHeight());
    // The player bar, while it shows, takes its height off the bottom.
    const int32_t playerBar = pn_bott_all_atop->Visible() ? pn_bott_all_atop->Height() : 0;
    // With a layer 900 high, a top strip of 40 and a player bar of 60, the top is 900 - 40 - 60 -
    // 80 = 720, so the bar's lower edge lies at 800.
    apn_global_bottom->SetBounds(0, apn_global->Height() - pn_metro_top->Height() - playerBar - 80, apn_global->Width(),
                                 80);
    // This reads the height of the bottom bar, so it has to follow the line that sets it. 35
    // pixels stay free on the right: a slider 1400 wide with the panel's left at 0 gives a width
    // of 1365.
    pn_global_main_panel->SetBounds(pn_global_main_panel->Left(), pn_global_main_panel->Top(),
                                    aps_global->Width() - pn_global_main_panel->Left() - 35,
                                    aps_global->Height() - apn_global_bottom->Height() - pn_global_main_panel->Top());
    // The three tiles hang from the strip's right edge, 17 pixels apart. On a strip 1000 wide,
    // close lies at 980, min at 963 and max at 946.
    bts_metro_top_close->SetBounds(pn_metro_top->Width() - 20, 8, bts_metro_top_close->Width(),
                                   bts_metro_top_close->Height());
    bts_metro_top_min->SetBounds(pn_metro_top->Width() - 37, 8, bts_metro_top_min->Width(),
                                 bts_metro_top_min->Height());
    bts_metro_top_max->SetBounds(pn_metro_top->Width() - 54, 8, bts_metro_top_max->Width(),
                                 bts_metro_top_max->Height());
    pn_metro_size_bottom->SetHeight(0);
    asp_apps_global_client->Fill().SetColor(vgc_frame);
    asp_apps_global_top_nep->SetBounds(asp_apps_global_client->Width() - 250, 0, 250,
                                       asp_apps_global_top_nep->Height());
    // 96 pixels stay free on the left and 27 on the right: a client 1200 wide gives a panel of
    // 1077 that ends at 1173.
    pn_apps_overview->SetBounds(96, 3, asp_apps_global_client->Width() - 96 - 27,
                                asp_apps_global_client->Height() - asp_apps_global_bottom->Height() - 3);
    pn_apps_overview->SetColor(vgc_frame);

    // The clock, with room for the alarm tile while the medication alarm
    // runs.
    const int32_t x = apn_global->Left() + pn_global_main_panel->Left() + pn_global_main_panel->Width();
    // The hook may be unset, which counts as no alarm.
    const bool alarm = MedicationAlarmRunning && MedicationAlarmRunning();
    const TClockLefts clock = ClockLefts(x, alarm);
    // Each label and its q twin get the same place, so the two sets stay aligned.
    for (vcl::TLabel* time : {lb_realtime, lb_realtimeq}) SetLeftTop(time, clock.Time, 0);
    for (vcl::TLabel* date : {lb_realdate, lb_realdateq}) SetLeftTop(date, clock.Date, 50);
    // The overlay's labels copy the q labels, so this must come after the two loops that place
    // those.
    CopyLeftTop(OnOverlay(u"lb_realdateq5000"), *lb_realdateq);
    CopyLeftTop(OnOverlay(u"lb_realtimeq5000"), *lb_realtimeq);

    // The hint and now-playing panels up to the date.
    pn_bott_hint->SetWidth(lb_realdate->Left() - 175);
    // The widths follow the date label's new left, so the clock has to be placed first. A date at
    // 900 gives a hint panel 725 wide.
    pn_bott_hintq->SetWidth(lb_realdateq->Left() - 175);
    SetWidthOf(ops::Control(OnOverlay(u"pn_bott_hintq5000")), pn_bott_hintq->Width());
    pn_metro_disc_listen->SetWidth(lb_realdate->Left() - pn_metro_disc_listenq->Left() - 25);
    pn_metro_disc_listenq->SetWidth(lb_realdateq->Left() - pn_metro_disc_listenq->Left() - 25);
    SetWidthOf(ops::Control(OnOverlay(u"pn_metro_disc_listenq5000")), pn_metro_disc_listenq->Width());
    pb_progress_disc_1000->SetColor(vgc_text);
    pb_progress_disc_1000q->SetColor(vgc_text);
    // The overlay's bar may be absent. When it is there, it repeats the colour just given to the q
    // bar.
    if (vcl::TControl* bar = ops::Control(OnOverlay(u"pb_progress_disc_1000q5000")))
      bar->SetColor(pb_progress_disc_1000q->Color());
    // The hook may be unset, and the track is then empty. Otherwise a caption "Playing " and a
    // track "Song" join to "Playing Song.", the trimmed caption avoiding a double blank.
    const std::u16string track = NowPlayingTrack ? NowPlayingTrack() : std::u16string();
    const std::u16string playing = platform::Trim(pn_playingnow->Caption()) + u" " + track + u".";
    for (auto [panel, label] :
         {std::pair{pn_metro_disc_listen, lb_playingnow}, std::pair{pn_metro_disc_listenq, lb_playingnowq}}) {
      if (!panel->Visible()) continue;
      // The text is fitted again at each resize, because the panel widths have just changed. 85
      // pixels of the panel's width are kept from the text.
      label->SetCaption(Align_Text(playing, label->Font(), label->Font().Style(), panel->Width() - 85, 25));
    }
    // The overlay takes the text already fitted for lb_playingnowq, so this follows the loop.
    if (ops::Visible(OnOverlay(u"pn_metro_disc_listenq5000")))
      ops::SetCaption(OnOverlay(u"lb_playingnowq5000"), lb_playingnowq->Caption());
  }

  // 6. The classic menu button below 1280 x 768, which the help's shortcut
  // list reads.
  vgb_menu_button = W < 1280 || H < 768;
  // One short side is enough: 1400 x 760 shows the button, 1280 x 768 does not.
  pn_menu_1000->SetVisible(vgb_menu_button);

  // 7-11. Each visible module panel lays itself out.
  for (const auto& [name, panel] : std::vector(FPanels)) {
    // The loop runs over a copy of FPanels, so a Relayout that changed the list would not upset
    // it. Hidden panels are passed over.
    if (ops::Visible(Named(name))) panel->Relayout(W, H);
  }

  // 12. A sizing cursor left from another drag kind goes.
  const vcl::TCursor cursor = screen.Cursor();
  // With no drag the caption is empty and DragCursor gives crDefault, so a sizing cursor is
  // cleared. During a drag the matching cursor stays.
  if (IsSizingCursor(cursor) && cursor != DragCursor(lb_dragstat->Caption())) screen.SetCursor(vcl::crDefault);
}

// ---- The dialogs' routines: the placement's and styling's own ----

bool Tfm1000::SetDovraMetroFormPos(vcl::TForm* vpf_form) {
  // Null gives false before the form is dereferenced. The dovra:: prefix is needed because the
  // plain name would find this member first, not the free routine.
  return vpf_form && dovra::SetDovraMetroFormPos(*this, *vpf_form);
}

bool Tfm1000::SetDovraNormalFormPos(vcl::TForm* vpf_form) {
  return vpf_form && dovra::SetDovraNormalFormPos(*this, *vpf_form);
}

bool Tfm1000::Set_MetroForm(vcl::TForm* vpf_form) {
  // The cast gives null both for a null form and for one of another class, so either way the
  // answer is false and nothing is styled.
  auto* form = dynamic_cast<pack::TMetroForm*>(vpf_form);
  return form && dovra::Set_MetroForm(*this, *form);
}

bool Tfm1000::Set_MetroTile(vcl::TControl* vpf_tile, const std::u16string&) {
  auto* tile = dynamic_cast<TMetroTile*>(vpf_tile);
  return tile && dovra::Set_MetroTile(*this, *tile);
}

void Tfm1000::Make_Asp(vcl::TControl* vsp_001, vcl::TControl* vsp_002, vcl::TControl* vsp_003, vcl::TControl* vpn_004,
                       int32_t vpi_width) {
  auto* outer = dynamic_cast<TSmoothPanel*>(vsp_001);
  auto* middle = dynamic_cast<TSmoothPanel*>(vsp_002);
  auto* inner = dynamic_cast<TSmoothPanel*>(vsp_003);
  // All four controls must be there and the three panels of the right class. Otherwise nothing is
  // done, rather than half of the nested frame.
  if (outer && middle && inner && vpn_004) dovra::Make_Asp(*this, *outer, *middle, *inner, *vpn_004, vpi_width);
}

void Tfm1000::ShowEmptyFormAndClose(TObject*) {
  dovra::ShowEmptyFormAndClose(*this);
}

void Tfm1000::Proc_SetFonts(const std::u16string& vpi_type, vcl::TForm* vpf_form) {
  dovra::Proc_SetFonts(*this, vpi_type, vpf_form);
}

bool Tfm1000::New_Color(int32_t vpi_color) {
  return dovra::New_Color(*this, vpi_color);
}

void Tfm1000::show_metro_hint(const std::u16string& vps_type, const std::u16string& vps_hint) {
  dovra::show_metro_hint(*this, vps_type, vps_hint);
}

// ---- Moving between monitors ----

void Tfm1000::FormMoveSizeStart(TObject*) {
  // The label holds the index as text until FormMoveSizeEnd reads it back, so the start has to run
  // before the end.
  lb_oldact->SetCaption(platform::IntToStr(vgi_monitor));
}

// The monitor is settled first, then its mark, and the window's position last. When no other
// monitor is chosen, the one stored at the start stays in force.
void Tfm1000::FormMoveSizeEnd(TObject*) {
  vcl::TScreen& screen = vcl::Screen();
  // At most nine monitors are looked at; any beyond that cannot be chosen here.
  const int32_t count = std::min(screen.MonitorCount(), 9);
  vgi_monitor = platform::StrToInt(lb_oldact->Caption());
  // All marks are cleared first, so that after the move at most one monitor carries the 10.
  for (TMonitorMark& mark : vga_monitors) mark.Marker = 0;
  std::vector<TMonitorArea> monitors;
  for (int32_t i = 0; i < count; ++i) {
    const platform::TRect work = screen.Monitors(i).WorkareaRect;
    // A monitor the start did not record counts as usable when its work
    // area holds the window's least size, the start's own rule.
    const bool usable = i < static_cast<int32_t>(vga_monitors.size())
                            ? vga_monitors[static_cast<size_t>(i)].Usable
                            : work.Width() >= vgi_min_width && work.Height() >= vgi_min_height;
    // Entries are added in the screen's order, so an index into this list is also a monitor index.
    // The lookups below depend on that.
    monitors.push_back({work, usable});
  }
  // Where the compositor keeps the position to itself, the window's screen
  // is its monitor and the window stays where it was put.
  const bool hidden = vcl::WindowPositionsHidden();
  std::optional<int32_t> chosen;
  if (hidden) {
    // MonitorIndex is taken only if it is in range and differs from the starting monitor, so a
    // move within one monitor chooses nothing.
    if (const int32_t on = MonitorIndex(); on >= 0 && on < count && on != vgi_monitor) chosen = on;
  } else {
    chosen = MonitorAfterMove(monitors, BoundsRect(), vgi_monitor);
  }
  if (chosen) {
    vgi_monitor = *chosen;
    // The optional hook runs only after a change of monitor, when vgi_monitor already holds the
    // new index.
    if (background_export_details) background_export_details(u"strt", pn_bott_lang->Caption(), u"yes");
  }
  // The stored index may no longer fit, for instance when a monitor has gone during the move. It
  // is checked here because it indexes two lists below.
  if (vgi_monitor < 0 || vgi_monitor >= count) return;
  // The list only grows, so the Usable flags already recorded are kept.
  if (vga_monitors.size() < static_cast<size_t>(count)) vga_monitors.resize(static_cast<size_t>(count));
  vga_monitors[static_cast<size_t>(vgi_monitor)].Marker = 10;
  if (hidden) return;
  // The window is centred even when its monitor did not change: where it was dropped decides the
  // monitor, not the final position.
  const platform::TPoint at = CentredIn(monitors[static_cast<size_t>(vgi_monitor)].WorkArea, Width(), Height());
  SetBounds(at.X, at.Y, Width(), Height());
  if (const TOverlayLink* overlay = Linked<TOverlayLink>()) overlay->Form->SetBounds(Left(), Top(), Width(), Height());
}

// ---- Grips and top bar ----

namespace {

// The sender is compared by address with the three grips. Anything else gives an empty kind, which
// DragCursor turns into crDefault.
std::u16string GripKind(const Tfm1000& w, const platform::TObject* grip) {
  if (grip == w.pn_metro_size_bottom) return u"NS";
  if (grip == w.aapn_metro_size_right) return u"WE";
  if (grip == w.pn_metro_size_corner_br) return u"NWSE";
  return {};
}

// Qt's edges: right and bottom.
constexpr int kBottomRight = 0x04 | 0x08;

}  // namespace

void Tfm1000::GripMouseDown(TObject* sender, vcl::TMouseButton button, vcl::TShiftState, int, int) {
  if (button != vcl::mbLeft) return;
  const std::u16string kind = GripKind(*this, sender);
  // The kind is stored before the system resize begins, since FormResize reads it to choose the
  // cursor.
  lb_dragstat->SetCaption(kind);
  lb_dragstat->Repaint();
  StartSystemResize(kBottomRight);
  vcl::Screen().SetCursor(DragCursor(kind));
}

void Tfm1000::GripMouseUp(TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  // The empty caption marks the end of the drag for FormResize and GripMouseLeave.
  lb_dragstat->SetCaption(u"");
  vcl::Screen().SetCursor(vcl::crDefault);
}

void Tfm1000::GripMouseEnter(TObject* sender) {
  vcl::Screen().SetCursor(DragCursor(GripKind(*this, sender)));
}

void Tfm1000::GripMouseLeave(TObject* sender) {
  // While this grip is being dragged the caption equals its kind and the cursor stays. With no
  // drag the caption is empty, differs from a grip's kind, and the cursor is reset.
  if (lb_dragstat->Caption() != GripKind(*this, sender)) vcl::Screen().SetCursor(vcl::crDefault);
}

void Tfm1000::pn_metro_topMouseDown(TObject*, vcl::TMouseButton button, vcl::TShiftState, int, int) {
  if (button == vcl::mbLeft) StartSystemMove();
}

void Tfm1000::pn_metro_topMouseLeave(TObject*) {
  vcl::Screen().SetCursor(vcl::crDefault);
}

void Tfm1000::pn_metro_topDblClick(TObject*) {
  // The window keeps its designed size; the caption strip's double click
  // and its max tile give it its monitor's whole work area, and back.
  vcl::TScreen& screen = vcl::Screen();
  if (vgi_monitor < 0 || vgi_monitor >= screen.MonitorCount()) return;
  const platform::TRect work = screen.Monitors(vgi_monitor).WorkareaRect;
  const int32_t workW = std::abs(work.Width()), workH = std::abs(work.Height());
  // A window that fills the work area in just one direction already counts as large and goes on to
  // the restoring part below.
  if (Height() < workH && Width() < workW) {
    // The bounds must be saved before SetBounds replaces them.
    FRestoreBounds = BoundsRect();
    SetBounds(work.Left, work.Top, workW, workH);
    return;
  }
  // Back where it was, or at its least size centred on the work area.
  platform::TRect back = FRestoreBounds.value_or(platform::TRect{});
  // An unset FRestoreBounds becomes an empty rectangle, which is too small and so takes the same
  // fallback as a stored one that no longer fits. On a work area 1920 wide, stored bounds 1920
  // wide are refused too, as they would not make the window smaller.
  if (back.Width() < MinimumSize().X || back.Height() < MinimumSize().Y || back.Width() >= workW ||
      back.Height() >= workH) {
    const int32_t w = MinimumSize().X, h = MinimumSize().Y;
    // On a work area that starts at 1920 and is 1920 wide, a least width of 1280 gives a left of
    // 1920 + 320 = 2240.
    back = platform::Bounds(work.Left + (workW - w) / 2, work.Top + (workH - h) / 2, w, h);
  }
  // Saved bounds serve once; the next enlargement stores new ones.
  FRestoreBounds.reset();
  SetBounds(back.Left, back.Top, back.Width(), back.Height());
}

void Tfm1000::bts_metro_top_minClick(TObject*) {
  if (vcl::TApplication* app = vcl::Application()) app->Minimize();
}

void Tfm1000::bts_metro_top_closeClick(TObject*) {
  // The busy hint is put up before the exit command runs. That command is an optional slot and is
  // tested before the call.
  show_metro_hint(u"busy", lb_loaddata->Caption());
  if (mm_file_exitClick) mm_file_exitClick(this);
}

void Tfm1000::FormCloseCommand(TObject*) {
  // This only raises the flag; the handler closes nothing itself.
  vgb_closing = true;
}

void Tfm1000::FormContextPopup(TObject*, platform::TPoint, bool& handled) {
  // Reporting the event as handled keeps the default context menu from opening.
  handled = true;
}

}  // namespace dovra
