// The restyling of each form that becomes active, the activation pass of
// the main window itself, and the application's message hook (the hand
// cursor over tiles, the wheel over the picture grids).
#include "app/shell/FormStyling.h"
#include "app/shell/ThemeRoutines.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

void Tfm1000::ScreenFormChange(TObject*) {
  vcl::TForm* active = vcl::Screen().ActiveForm();
  if (active) {
    const std::u16string& name = active->Name();
    // The report component's dialogs and unnamed forms keep their looks.
    if (name.empty() || name == u"frxPrintDialog" || name == u"frxProgress") return;
    lb_bott_hint->Font().SetColor(vgc_text);
    lb_bott_hintq->Font().SetColor(vgc_text);
    if (vcl::TControl* overlayHint = ops::Control(OnOverlay(u"lb_bott_hintq5000")))
      overlayHint->Font().SetColor(lb_bott_hintq->Font().Color());
    if (dynamic_cast<pack::TMetroForm*>(active)) RestyleComponents(*this, *active, true);
    if (active == this) ActivateMainWindow();
  }
  // A plain dialog opened from the main window takes the keys.
  if (vgs_prevform.substr(0, 3) == u"MET" || vgs_prevform.size() < 5) return;
  const std::u16string from = vgs_prevform.substr(4, 10);
  vcl::TScreen& screen = vcl::Screen();
  for (int32_t i = 0; i < screen.FormCount(); ++i) {
    const vcl::TForm* form = screen.Forms(i);
    if (form->Name() != from) continue;
    if ((!active || form->Name() != active->Name()) && from != u"fm0000" && from == u"fm1000") SetKeyPreview(false);
    break;
  }
}

void Tfm1000::ActivateMainWindow() {
  pn_metro_top->SetColor(vgc_accent);
  // The two tiles' glyphs (their text colour) in the text colour, on the
  // bar's red.
  for (TMetroTile* tile : {bts_metro_top_close, bts_metro_top_min}) {
    pack::TTileColors look = tile->Look(pack::tsNormal);
    look.TextColor = vgc_text;
    tile->SetLook(pack::tsNormal, look);
    tile->SetEnabled(true);
  }
  if (aps_global->PageIndex() == -1) {
    aps_global->Fill().SetColor(vgc_frame);
    pn_global_client->SetColor(vgc_frame);
  } else if (aps_global_apps->Visible() && aps_global->PageIndex() == 0) {
    aps_global_apps->Fill().SetColor(vgc_frame);
    pn_global_client->SetColor(vgc_frame);
    asp_apps_global_top->Fill().SetColor(vgc_frame);
    asp_apps_global_top_nep->Fill().SetColor(vgc_frame);
  }
  // The panels recolour their pictures and redraw their hover.
  for (const auto& [name, panel] : std::vector(FPanels)) {
    if (ops::Visible(Named(name))) panel->MainActivated();
  }
  RestyleComponents(*this, *this, false);
  KeepWaitingStartTiles(*this);
  for (int32_t i = 0; i < ComponentCount(); ++i) {
    auto* grid = dynamic_cast<vcl::TDBGrid*>(Components(i));
    if (!grid) continue;
    const bool totals = grid->Name() == u"gt_bank_acts" || grid->Name() == u"gt_bank_1acc";
    grid->SetScrollBars(totals ? vcl::ssNone : vcl::ssVertical);
    grid->Repaint();
  }
  if (const TOverlayLink* overlay = Linked<TOverlayLink>(); overlay && overlay->Form->Visible()) overlay->Form->Close();
  SetKeyPreview(true);
  Repaint();
}

void Tfm1000::ApplicationMessage(vcl::TMsg& msg, bool&) {
  vcl::TScreen& screen = vcl::Screen();
  if (msg.message == vcl::CM_MOUSEENTER || msg.message == vcl::WM_MOUSEMOVE) {
    auto* tile = dynamic_cast<TMetroTile*>(msg.control);
    if (!tile) {
      if (screen.Cursor() == vcl::crHandPoint) screen.SetCursor(vcl::crDefault);
    } else if (tile->Tag() > 0 && tile->Tag() != 9900 && tile->Tag() != 1020 && vgb_wait_cursor) {
      screen.SetCursor(vcl::crHourGlass);
    } else if (tile->Tag() > 0 && screen.Cursor() == vcl::crDefault && tile->Tag() != 9900 && tile->Tag() != 1020) {
      screen.SetCursor(vcl::crHandPoint);
    }
  } else if (msg.message == vcl::WM_MOUSEWHEEL) {
    const bool towardsUser = msg.wheelDelta < 0;
    for (const auto& [name, panel] : std::vector(FPanels)) {
      if (ops::Visible(Named(name))) panel->WheelGrids(towardsUser);
    }
  }
}

}  // namespace dovra
