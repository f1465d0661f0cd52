/*
 * Shows the progress of database work on the screens that are open and keeps navigation buttons in
 * step with the record a list stands on. The engine's callbacks come in through the data module's
 * handlers, which ask MainWindowServices for the main window and look up its controls by name and
 * other forms through links; whatever is absent or hidden is passed over. The scroll handlers feed
 * one routine for the overview grid and one template for list windows, and both end in
 * SetNavigation. The constructor publishes the module in the global dm9000 and the destructor
 * withdraws it.
 */
#include "app/system/hv9000.h"

#include <algorithm>
#include <cmath>

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;
using platform::TComponent;

Tdm9000* dm9000 = nullptr;

namespace {

// nearbyint follows the current rounding mode, by default halves to the even number: 2.5 gives 2
// and 3.5 gives 4.
double Nearest(double v) {
  return std::nearbyint(v);
}

using ops::ProcessMessages;
using ops::Repaint;
constexpr auto ControlVisible = ops::Visible;
constexpr auto Enable = ops::SetEnabled;

// The main window or the maintenance form is on screen: the main window's
// bars and labels show a database operation's progress.
bool MainBarsShow(TMainWindowServices& w) {
  return w.Visible() || w.LinkedVisible<TMaintenanceFormLink>();
}

}  // namespace

bool SetNavigation(TMainWindowServices& w, platform::TDataSet& d, TComponent* grid, TComponent* first,
                   TComponent* previous, TComponent* next, TComponent* last) {
  // Runs only for a list of at most one record, and only when the main window has supplied the
  // callback, which may be unset.
  const auto nudge = [&] {
    if (d.RecordCount() <= 1 && w.Move_Grid_Width_And_Back) w.Move_Grid_Width_And_Back(dynamic_cast<TControl*>(grid));
  };
  if (d.Bof()) {
    Enable(first, false), Enable(previous, false), Enable(next, true), Enable(last, true);
    nudge();
  }
  if (d.Eof()) {
    Enable(first, true), Enable(previous, true), Enable(next, false), Enable(last, false);
    nudge();
  }
  // Must stay the last step: an empty dataset reports both Bof and Eof, so the steps above have
  // already switched some buttons on, and this one overrides them.
  if (d.IsEmpty()) {
    for (TComponent* b : {first, previous, next, last}) Enable(b, false);
    return false;
  }
  return true;
}

Tdm9000::Tdm9000(TComponent* owner) : TDataModule(owner) {
  // Tested before anything is built, so a refused second module leaves the first one and its
  // global untouched.
  if (dm9000) throw platform::EComponentError(u"The system data module dm9000 exists already");
  SetName(u"dm9000");
  Design();
  DoCreate();
  // Set only after Design and DoCreate succeeded: if either throws, dm9000 stays nullptr and the
  // module can be created again.
  dm9000 = this;
}

Tdm9000::~Tdm9000() {
  if (dm9000 == this) dm9000 = nullptr;
  // Needs no null test, because a destructor runs only for a fully constructed object and Design
  // has then made all three databases.
  for (dve::TDVEDatabase* db : {DovraDataBase, DovraMasterDataBase, DovraEmptyDB}) db->Close();
}

// ---- Progress ----

void Tdm9000::DovraEmptyDBProgress(TComponent*, double percent, dve::TDVEDatabaseOperation, bool&) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (MainBarsShow(*w)) {
    TComponent* bar = w->Named(u"pb_progress");
    TComponent* start = w->Named(u"pb_progress_mainmenu");
    TComponent* startq = w->Named(u"pb_progress_mainmenuq");
    // pb_progress is the master copy: the two menu bars take maximum and position from it, so
    // without it they keep their old values. The maximum goes first so that the position is set on
    // the new scale.
    if (bar) {
      SetBarPosition(*bar, Nearest(percent));
      for (TComponent* s : {start, startq}) {
        if (!s) continue;
        SetBarMaximum(*s, Nearest(BarMaximum(*bar)));
        SetBarPosition(*s, Nearest(BarPosition(*bar)));
      }
    }
    // The overlay's bar copies startq rather than percent, so it has to come after the loop above
    // and needs startq to exist.
    if (const TOverlayLink* overlay = w->Linked<TOverlayLink>(); overlay && overlay->Form->Visible() && startq) {
      SetBarMaximum(*overlay->pb_progress_mainmenuq5000, BarMaximum(*startq));
      SetBarPosition(*overlay->pb_progress_mainmenuq5000, BarPosition(*startq));
      overlay->pb_progress_mainmenuq5000->Repaint();
    }
    for (TComponent* c : {bar, start, startq}) Repaint(c);
    ProcessMessages();
  }
  if (const TEncryptionOverlayLink* crypt = w->Linked<TEncryptionOverlayLink>(); crypt && crypt->Form->Visible()) {
    // Capped before rounding, so a report of 100.7 shows as 100.
    SetBarPosition(*crypt->dba_progress, Nearest(std::min(percent, 100.0)));
    ProcessMessages();
  }
}

void Tdm9000::DovraDataBaseTableProgress(TComponent*, double percent, dve::TDVETableOperation, bool&) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (const TEncryptionOverlayLink* crypt = w->Linked<TEncryptionOverlayLink>(); crypt && crypt->Form->Visible()) {
    percent = std::min(percent, 100.0);
    SetBarPosition(*crypt->table_progress, Nearest(percent));
    ProcessMessages();
  }
  if (!MainBarsShow(*w)) return;
  // 41.6 becomes "(42 %)" followed by five spaces, which are part of the caption.
  const std::u16string text = u"(" + platform::IntToStr(static_cast<int64_t>(Nearest(percent))) + u" %)     ";
  const auto write = [&](TComponent* bar, TComponent* label) {
    if (!ControlVisible(bar) || !label) return;
    SetCaptionOf(*label, text);
    Repaint(label);
    ProcessMessages();
  };
  write(w->Named(u"pb_progress_mainmenu"), w->Named(u"lb_progress"));
  write(w->Named(u"pb_progress_mainmenuq"), w->Named(u"lb_progressq"));
  if (const TOverlayLink* overlay = w->Linked<TOverlayLink>(); overlay && overlay->Form->Visible())
    write(overlay->pb_progress_mainmenuq5000, overlay->lb_progressq5000);
}

void Tdm9000::tbhv_batch_totableProgress(TComponent*, double percent, dve::TDVETableOperation operation, bool&) {
  if (operation != dve::tbopImport) return;
  TMainWindowServices* w = MainWindowServices();
  const TUpgradeFormLink* upgrade = w ? w->Linked<TUpgradeFormLink>() : nullptr;
  if (!upgrade) return;
  SetBarPosition(*upgrade->pb9940_02, Nearest(std::min(percent, 100.0)));
  ProcessMessages();
}

// ---- After scroll ----

void Tdm9000::OverviewAfterScroll(platform::TDataSet* scrolled, dve::TDVEQuery* mainQuery, std::u16string_view source) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !scrolled || mainQuery->ControlsDisabled()) return;
  TComponent* grid = w->Named(u"gr_over_data_123");
  if (!grid || !ControlVisible(grid) || !IsDataGrid(*grid)) return;
  // Compared by identity: the same grid can show another family's source, and a scroll in a query
  // that is not on display must not change the buttons.
  platform::TDataSource* shown = GridDataSource(*grid);
  if (!shown || shown != dynamic_cast<platform::TDataSource*>(w->Named(source))) return;
  TComponent* first = w->Named(u"bt_nav_leftmax_over");
  TComponent* previous = w->Named(u"bt_nav_leftone_over");
  TComponent* next = w->Named(u"bt_nav_rightone_over");
  TComponent* last = w->Named(u"bt_nav_rightmax_over");
  TComponent* panel = w->Named(u"pn_nav_over");
  // SetNavigation changes nothing in the middle of a list, so buttons switched off at an end
  // earlier have to come back on here.
  for (TComponent* b : {first, previous, next, last}) Enable(b, true);
  if (panel) SetBorderColor(*panel, w->vgc_text);
  const bool rows = SetNavigation(*w, *scrolled, grid, first, previous, next, last);
  if (!rows && panel) SetBorderColor(*panel, w->vgc_dimmed);
  // ControlsDisabled is asked again because SetNavigation may have run the window's grid callback
  // since the first test.
  if (!w->vgb_page_changing && rows && !w->vgb_grid_loading && !mainQuery->ControlsDisabled()) Repaint(grid);
}

void Tdm9000::quhv_syst_globsearchAfterScroll(platform::TDataSet* dataSet) {
  OverviewAfterScroll(dataSet, quhv_syst_globsearch, u"ds_globsearch");
}

void Tdm9000::quhv_syst_messAfterScroll(platform::TDataSet* dataSet) {
  OverviewAfterScroll(dataSet, quhv_syst_mess, u"ds_mess");
}

void Tdm9000::quhv_syst_totalsAfterScroll(platform::TDataSet* dataSet) {
  OverviewAfterScroll(dataSet, quhv_syst_totals, u"ds_totals");
}

namespace {

// Link must offer Form, the four bt_nav buttons and Grid(); any list window link with these can
// use this handler.
template <class Link>
void ListWindowAfterScroll(platform::TDataSet* scrolled) {
  TMainWindowServices* w = MainWindowServices();
  const Link* link = w ? w->template Linked<Link>() : nullptr;
  if (!scrolled || !link || !link->Form->Visible()) return;
  for (TControl* b : {link->bt_nav_leftmax, link->bt_nav_leftone, link->bt_nav_rightone, link->bt_nav_rightmax})
    b->SetEnabled(true);
  // The result is not used, so unlike the overview an empty list is repainted too.
  SetNavigation(*w, *scrolled, link->Grid(), link->bt_nav_leftmax, link->bt_nav_leftone, link->bt_nav_rightone,
                link->bt_nav_rightmax);
  if (!w->vgb_page_changing && link->Grid()->Visible() && !w->vgb_grid_loading) link->Grid()->Repaint();
}

}  // namespace

void Tdm9000::quhv_syst_alertAfterScroll(platform::TDataSet* dataSet) {
  ListWindowAfterScroll<TAlertWindowLink>(dataSet);
}

void Tdm9000::quhv_syst_webinfoAfterScroll(platform::TDataSet* dataSet) {
  ListWindowAfterScroll<TWebInfoWindowLink>(dataSet);
}

}  // namespace dovra
