// The start screen's page slider: its gate, the work during a slide and on
// arrival, the start of the start screen, the back arrow and the bounded
// waits; and the start tiles' actions, which slide to the apps page.
#include <algorithm>

#include "app/shell/StartScreen.h"
#include "app/shell/StatusLine.h"
#include "app/shell/ThemeRoutines.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// The timeout text in WaitFor says 5 s in words, so the two have to change together.
constexpr uint32_t kWaitLimitMs = 5000;

// Gives null when the settings form does not exist or has another class; callers test for that
// before they read its flags.
Tfm1090* Settings(TMainWindowServices& w) {
  return dynamic_cast<Tfm1090*>(w.FindForm(u"fm1090"));
}

bool Connected() {
  return dm9000 && dm9000->DovraDataBase->Connected();
}

// Decides whether a tile opens the overview panel or a module. tile_free belongs to both: to the
// overview until the free kind is active, to a module afterwards. The names must match the
// kOverview table in tile_infoClick, or a tile would show the overview without a code being stored
// for it.
bool IsOverviewTile(std::u16string_view name, bool freeActive) {
  return name == u"tile_info" || name == u"tile_mess" || name == u"tile_search" || name == u"tile_meto" ||
         name == u"tile_9945" || name == u"tile_syst_medc" || name == u"tile_search_back" ||
         (name == u"tile_free" && !freeActive);
}

// The first-use message (200002, 200001) once per flag, the flag written
// after it.
void FirstUseMessage(Tfm1000& w, const char16_t* field, int32_t number) {
  if (!dm9000 || !dm9000->tbhv_syst_master->Active()) return;
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  platform::TField* flag = master.FindField(field);
  if (!flag || flag->AsBoolean()) return;
  // Messages are keyed by their number's first four digits.
  const std::u16string* found = w.Texts().FindExact(u"lb_msg1", number / 100, number);
  const std::u16string text = found ? *found : std::u16string();
  w.lb_msg1->SetCaption(text);
  w.Hvco_Click(u"[M" + platform::IntToStr(number) + u"] " + text, platform::vcl::mtInformation, platform::vcl::mbOK,
               99999);
  // A dataset takes field changes only in edit state, and Post is what stores them.
  master.Edit();
  master.FieldByName(field)->SetAsBoolean(true);
  master.Post();
}

}  // namespace

// Keeps the program responsive until the flag turns true or the limit passes. The flag is a
// reference because the slider's arrival handlers change it while messages are processed; a copy
// would not see that. Callers must clear it first, or an old true ends the wait at once.
bool Tfm1000::WaitFor(const bool& flag, const std::u16string& caller) {
  const uint32_t start = platform::Clock().TickCount();
  while (!flag) {
    ops::ProcessMessages();
    // Tested again right after the messages, so an arrival that came just at the limit counts as
    // success.
    if (flag) break;
    if (platform::Clock().TickCount() - start >= kWaitLimitMs) {
      // On a timeout the busy state is undone here, because no arrival will do it. Otherwise the
      // hold would keep tile_infoClick ignoring clicks.
      vgl_wait_log.push_back(caller + u": the page slider did not arrive within 5 s");
      vgb_hint_hold = false;
      show_metro_hint(u"", u"");
      proc_status(0, u"G");
      return false;
    }
    platform::Clock().Sleep(10);
  }
  return true;
}

// Slides to the start page and returns once ArriveAtStart has run, or false after the time limit.
// It is called from within ArriveAtApps too, so the arrival at the start page can be handled while
// that method is still waiting.
bool Tfm1000::ReturnToStartAndWait(const std::u16string& caller) {
  // aps_globalPageChanging refuses slides while this is false, and aps_globalPageChanged sets it
  // back after each arrival.
  vgb_page_change_allowed = true;
  // ArriveAtStart refreshes messages and alerts only when this caption is empty, so "no update" is
  // left standing to skip that work.
  if (lb_alerts_update_status->Caption() != u"no update") lb_alerts_update_status->SetCaption(u"");
  if (aps_global->PageIndex() == -1 && !aps_global->Changing()) {
    // Already there: no slide will come to set the flag.
    vgb_on_start_page = true;
    return true;
  }
  if (aps_global->PageIndex() == 0) ShowBackSign(*this);
  // Cleared before the slide begins. Clearing it afterwards could wipe out an arrival that had
  // already been reported, and the wait would run to its limit.
  vgb_on_start_page = false;
  if (aps_global->PageIndex() != -1) aps_global->SetPageIndex(-1);
  return WaitFor(vgb_on_start_page, caller);
}

bool Tfm1000::OpenTileAndWait(const std::u16string& tile, const std::u16string& caller) {
  auto* t = NamedAs<TMetroTile>(tile);
  if (!t) return false;
  // Has to precede the click, which starts the slide that sets the flag.
  vgb_on_apps_page = false;
  tile_infoClick(t);
  // The click may have been ignored, for instance by a disabled tile or during a hold. With no
  // slide under way there is nothing to wait for, so this answers at once instead of after 5 s.
  if (aps_global->PageIndex() != 0 && !aps_global->Changing()) return false;
  return WaitFor(vgb_on_apps_page, caller);
}

// Brings the slider to the start page, shows it, and then opens the module whose code from 1 to 15
// was left in tile_over_tag.
void Tfm1000::StartMetroMenu(const std::u16string& vps_type) {
  vgb_on_apps_page = false;
  vgb_on_start_page = false;
  if (aps_global->PageIndex() != -1) aps_global->SetPageIndex(-1);
  Prepare_APS_Global(this);
  // Checked a second time so that the start page is selected whatever page Prepare_APS_Global
  // leaves behind.
  if (aps_global->PageIndex() != -1) aps_global->SetPageIndex(-1);
  if (tm_realtimeTimer) tm_realtimeTimer(this);
  vgb_page_changing = false;
  aps_global->SetVisible(true);
  apn_global->SetVisible(true);
  pn_dovra->SetVisible(false);
  aps_global->Repaint();
  (void)vps_type;
  const int64_t code = tile_over_tag->Tag();
  // While the window is hidden the code stays in the tag, so a later call can still use it.
  if (!Visible() || code < 1 || code > 15) return;
  // Cleared before the module opens, so the next start of the screen does not open it again. The
  // two refusals below use the code up as well.
  tile_over_tag->SetTag(0);
  Tfm1090* settings = Settings(*this);
  if (code == 12 && settings && settings->vgb_block_finance) return;
  if (code == 15 && !(settings && settings->vgb_free_active)) return;
  // tile_infoClick drops clicks while a hold is set, and this one must get through.
  vgb_hint_hold = false;
  if (auto* t = NamedAs<TMetroTile>(StartModuleTile(static_cast<int32_t>(code)))) tile_infoClick(t);
}

// Gate for page changes, closed unless a case below opens it. A rebuild passes with no side
// effects. While apn_global is visible only -1 to 0 and 0 to -1 pass, so a change from 0 to 1 is
// refused; while it is hidden other changes pass and just clear the filter.
void Tfm1000::aps_globalPageChanging(TObject*, int32_t fromPage, int32_t toPage, bool& allowChange) {
  allowChange = false;
  if (!vgb_page_change_allowed || fromPage == toPage) return;
  if (vgb_start_rebuild) {
    allowChange = true;
    return;
  }
  if (fromPage == -1 && toPage == 0) {
    vgb_page_changing = true;
    vgs_list_filter.clear();
    allowChange = true;
  } else if (fromPage == 0 && toPage == -1 && apn_global->Visible()) {
    vgb_page_changing = true;
    // The hold and the busy line go up before the totals are calculated, which takes place ahead
    // of the slide back to the start page.
    vgb_hint_hold = true;
    vgs_list_filter.clear();
    show_metro_hint(u"busy", lb_loaddata->Caption());
    if (Connected()) {
      update_menu_totals(u"info");
      CalcMetroGlobalMenu(u"all");
    }
    allowChange = true;
  } else if (!apn_global->Visible()) {
    vgs_list_filter.clear();
    allowChange = true;
  }
}

void Tfm1000::aps_globalPageChange(TObject*) {
  imt_apps_page_back->SetHint(ops::Caption(Named(u"lb_backbutton")));
  if (aps_global->PageIndex() != 0 || !Visible()) return;
  // The loop walks a copy, so a panel that changes FPanels during the call does not invalidate the
  // iteration.
  for (const auto& [name, panel] : std::vector(FPanels))
    if (ops::Visible(Named(name))) panel->PageChanging();
}

void Tfm1000::aps_globalPageChanged(TObject*, int32_t page) {
  if (vgb_start_rebuild) return;
  vgs_tile_keyrow = u"0";
  // Each permission serves one slide; the next one has to be allowed again by a tile, the back
  // arrow or ReturnToStartAndWait.
  vgb_page_change_allowed = false;
  if (page == -1) {
    ArriveAtStart();
  } else if (page == 0) {
    ArriveAtApps();
  }
  // Code -6 goes on from the settings to the medication tile, so the busy line stays up between
  // the two slides. The hold set here is why tile_infoClick has an exception for that jump.
  if (tile_over_tag->Tag() == -6) {
    vgb_hint_hold = true;
    show_metro_hint(u"busy", lb_loaddata->Caption());
    proc_status(1, u"R");
  } else {
    vgb_hint_hold = false;
    show_metro_hint(u"", u"");
    proc_status(0, u"G");
  }
  if (page == -1 && Visible()) SetFocus();
}

// Hides the panels and releases a waiting caller first, then refreshes the message and alert
// counts if the conditions allow it.
void Tfm1000::ArriveAtStart() {
  for (const auto& spec : FPanelSpecs) ops::SetVisible(Named(spec.Container), false);
  for (const char16_t* name : {u"pn_over", u"pn_book", u"pn_comp", u"pn_imag", u"pn_peop", u"pn_docs", u"pn_todo",
                               u"pn_plan", u"pn_bank", u"pn_medc"})
    ops::SetVisible(Named(name), false);
  // Set ahead of the early return below, so a wait in ReturnToStartAndWait ends even when no
  // refresh is due.
  vgb_on_start_page = true;
  vgb_on_apps_page = false;
  vgb_page_changing = false;
  if (!Visible() || !lb_alerts_update_status->Caption().empty() || !apn_global->Visible() ||
      aps_global->PageIndex() != -1 || !dm9000)
    return;
  dm9000->quhv_syst_mess->Close();
  dm9000->quhv_delete_from_mess->Close();
  // The delete statement runs before the table is refreshed and counted, so the count is taken
  // after the removal.
  dm9000->quhv_delete_from_mess->ExecSQL();
  dve::TDVETable& mess = *dm9000->tbhv_syst_mess;
  if (!mess.Active()) mess.Open();
  mess.Refresh();
  if (!mess.IsEmpty()) ops::SetCaption(Named(u"lb_total_dovrafirst"), platform::IntToStr(mess.RecordCount()));
  // Runs ahead of the alert table's count, so that the count reflects what this step leaves.
  if (proc_start_alerts) proc_start_alerts(u"self");
  dve::TDVETable& alerts = *dm9000->tbhv_syst_alert;
  if (!alerts.Active()) alerts.Open();
  platform::TComponent* count = Named(u"lb_stat_total_alert");
  if (alerts.IsEmpty()) {
    ops::SetCaption(count, u"0");
    if (auto* c = ops::Control(count)) c->Font().SetStyle({});
    ops::SetVisible(Named(u"bt_over_stat_alert"), false);
  } else {
    ops::SetCaption(count, platform::IntToStr(alerts.RecordCount()));
    if (auto* c = ops::Control(count)) c->Font().SetStyle(vcl::fsBold);
    ops::SetVisible(Named(u"bt_over_stat_alert"), true);
  }
  Update_Tile_Mess(this);
  update_menu_totals(u"all");
}

// Finishes a slide to the apps page. For the overview it runs the action that matches the code
// tile_infoClick stored; for a module panel it shows first-use messages and tells the panel that
// it has arrived.
void Tfm1000::ArriveAtApps() {
  vgb_on_apps_page = true;
  vgb_on_start_page = false;
  vgb_page_changing = false;
  Set_MetroTiles_Colors(*this, u"all");
  // Lifts the busy state before an action starts, because the hold would make tile_infoClick
  // ignore clicks during it.
  auto ready = [this] {
    vgb_hint_hold = false;
    show_metro_hint(u"", u"");
    proc_status(0, u"G");
  };
  if (ops::Visible(Named(u"pn_over"))) {
    switch (tile_over_tag->Tag()) {
      case -6:
        ready();
        RunSlot(u"bts_over_systClick");
        vgb_hint_hold = true;
        show_metro_hint(u"busy", lb_loaddata->Caption());
        proc_status(1, u"R");
        // The medication tile is clicked only if the start page was reached in time; after a
        // timeout the jump ends here.
        if (ReturnToStartAndWait(u"settings for medication")) tile_infoClick(NamedAs<TMetroTile>(u"tile_medc"));
        break;
      case -5:
        ready();
        RunSlot(u"bts_over_whoamiClick");
        ReturnToStartAndWait(u"owner profile");
        break;
      case -4:
        ready();
        FirstUseMessage(*this, u"hv_syst_master_new_free", 200002);
        RunSlot(u"bts_over_freeClick");
        ReturnToStartAndWait(u"kind chooser");
        break;
      case -3:
        ready();
        RunSlot(u"bts_over_meteoClick");
        ReturnToStartAndWait(u"weather");
        break;
      case 1:
        ready();
        if (dm9000 && dm9000->tbhv_syst_master->Active()) {
          dve::TDVETable& master = *dm9000->tbhv_syst_master;
          platform::TField* first = master.FindField(u"hv_syst_master_internet_first");
          // A closing window opens no form: the next start shows it.
          if (first && first->AsBoolean() && !vgb_closing) {
            master.Edit();
            // The flag is stored before the profile opens, so the first-start window is not
            // offered again even if it is left early.
            first->SetAsBoolean(false);
            master.Post();
            mm_tool_whoamiClick(this);
            ReturnToStartAndWait(u"first start");
          }
        }
        break;
      default:
        ready();
        break;
    }
  }
  // The panel shown: its first-use actions, wine and stamps their first
  // message.
  for (const auto& [name, panel] : std::vector(FPanels)) {
    if (!ops::Visible(Named(name))) continue;
    ready();
    if (name == u"pn_comp") {
      // The three kinds share message 200002 but have a flag each, so it appears once for wine,
      // once for stamps and once for the free kind.
      if (vgs_compmode == u"wine") FirstUseMessage(*this, u"hv_syst_master_new_wine", 200002);
      if (vgs_compmode == u"post") FirstUseMessage(*this, u"hv_syst_master_new_post", 200002);
      if (vgs_compmode == u"free") FirstUseMessage(*this, u"hv_syst_master_new_free", 200002);
    }
    if (name == u"pn_docs" && vgs_docsmode == u"Q") FirstUseMessage(*this, u"hv_syst_master_new_pass", 200001);
    panel->Arrived();
  }
}

// The back arrow first offers the step to the visible panels. Only when none of them goes back a
// level does the slider return to the start page, without waiting for the arrival.
void Tfm1000::imt_apps_page_backClick(TObject*) {
  vgb_hint_hold = true;
  vgb_page_change_allowed = true;
  imt_apps_page_back->Repaint();
  Set_MetroTiles_Colors(*this, u"all");
  show_metro_hint(u"busy", lb_loaddata->Caption());
  bool handled = false;
  // Every visible panel is asked, even after one has handled the step.
  for (const auto& [name, panel] : std::vector(FPanels))
    if (ops::Visible(Named(name)) && panel->BackOneLevel()) handled = true;
  if (handled) {
    vgb_hint_hold = false;
    show_metro_hint(u"", u"");
    return;
  }
  ops::SetVisible(Named(u"pn_over"), false);
  if (aps_global->PageIndex() == 0) ShowBackSign(*this);
  // Opened again directly before the slide, since a page change completed in between would have
  // closed the gate.
  vgb_page_change_allowed = true;
  // Cleared even when it reads "no update", unlike in ReturnToStartAndWait, so the arrival does
  // its refresh.
  lb_alerts_update_status->SetCaption(u"");
  if (aps_global->PageIndex() != -1) aps_global->SetPageIndex(-1);
}

// ---- The tiles' actions ----

namespace {

// The settings' head in the language in force.
std::u16string SettingsHead(Tfm1000& w) {
  vcl::TForm* settings = w.FindForm(u"fm1090");
  if (!settings) return {};
  // Loads the settings form's texts first; the caption read below would otherwise still be in the
  // former language.
  w.proc_search_all_multi_text(1090, 0, settings);
  return ops::Caption(settings->FindComponent(u"pn_sett_head"));
}

}  // namespace

// Handles a click on a start tile: checks, common header, pressed look, then one of three ways.
// Exit, help and lock act at once and stay on the page; overview tiles store a code and run their
// slots; the others go to OpenModuleTile. The last two end with a slide to page 0, where
// ArriveAtApps takes over.
void Tfm1000::tile_infoClick(TObject* sender) {
  auto* tile = dynamic_cast<TMetroTile*>(sender);
  // A disabled tile's caption, value or badge forwards nothing either.
  if (!tile || !tile->Enabled()) return;
  const std::u16string name = tile->Name();
  // A second click while an action runs is ignored, unless the medication
  // settings jump lets its click through.
  const std::u16string medc = ops::Caption(NamedOn(u"fm1090", u"lb_syst_medc"));
  if (vgb_hint_hold && !medc.starts_with(u"MEDC")) return;
  // Prologue.
  aps_global_apps->BringToFront();
  vgb_page_change_allowed = true;
  proc_status(1, u"R");
  vgs_tile_keyrow = u"0";
  RunSlot(u"proc_toggle_alpha_right");
  // Runs on each way out from here on, including the early return for exit, help and lock, so the
  // gate does not stay open. The slide is requested before this closes it.
  const platform::TScopeExit epilogue([this] {
    vgb_page_change_allowed = false;
    proc_status(0, u"G");
  });
  pack::AssignStorePicture(tile_9945->Picture(), u"im_whoami48");
  imt_apps_page_back->SetColor(vgc_frame);
  imt_apps_page_back->SetLook(pack::tsNormal, {vgc_frame, vgc_frame, vgc_text});
  imt_apps_page_back->Repaint();
  lb_apps_recs_total->SetVisible(false);
  asp_apps_global_client->Fill().SetColor(vgc_frame);
  asp_apps_global_bottom->Fill().SetColor(vgc_frame);
  pn_metro_disc_listenq->SetColor(vgc_frame);
  pn_bott_hintq->SetColor(vgc_frame);
  // The header: the tile's picture (the weather's sun for the weather).
  if (name == u"tile_meto") {
    pack::AssignStorePicture(im_tile_showtile_apps->Picture(), u"im_meteo_sun_metro");
  } else {
    im_tile_showtile_apps->Picture().Assign(tile->Picture());
  }
  im_tile_showtile_apps->SetBounds(165, imt_apps_page_back->Top() + 1, 48, 48);
  lb_apps_recs_total->Font().SetName(lb_imt_apps_page_title->Font().Name());
  lb_apps_recs_total->Font().SetSize(24);
  // With the picture at 165 the label starts at 5 and ends at 155, which leaves 10 pixels between
  // them.
  lb_apps_recs_total->SetBounds(im_tile_showtile_apps->Left() - 160, lb_imt_apps_page_title->Top() + 3, 150,
                                lb_apps_recs_total->Height());
  // Drawn pressed.
  tile->SetColor(vgc_down);
  tile->SetLook(pack::tsNormal, {vgc_down, vgc_text, tile->Look(pack::tsNormal).TextColor});
  tile->SetLook(pack::tsHover, {vgc_down, vgc_text, tile->Look(pack::tsHover).TextColor});
  tile->Repaint();

  // Immediate tiles.
  if (name == u"tile_exit" || name == u"tile_help" || name == u"tile_lock") {
    show_metro_hint(u"busy", lb_loaddata->Caption());
    if (name == u"tile_exit") {
      if (mm_file_exitClick) mm_file_exitClick(this);
    } else if (name == u"tile_help") {
      mm_help_helpClick(this);
    } else if (mm_file_passwordClick) {
      mm_file_passwordClick(this);
    }
    // These tiles start no slide, so the colours that ArriveAtApps would otherwise reset are reset
    // here.
    Set_MetroTiles_Colors(*this, u"all");
    return;
  }
  Tfm1090* settings = Settings(*this);
  const bool freeActive = settings && settings->vgb_free_active;
  vcl::Screen().SetCursor(vcl::crHourGlass);
  vgb_hint_hold = true;
  show_metro_hint(u"busy", lb_loaddata->Caption());
  if (IsOverviewTile(name, freeActive)) {
    // Ties a tile to its code and its view. Codes 1 to 3 open their view directly; -3 to -6 show
    // the info view during the slide, and ArriveAtApps then runs the real action by the code.
    struct TOverviewTile {
      std::u16string_view Tile;
      int32_t Code;
      std::u16string_view View;
    };
    static constexpr TOverviewTile kOverview[] = {
        {u"tile_info", 1, u"bts_over_infoClick"},     {u"tile_mess", 2, u"bts_over_messClick"},
        {u"tile_search", 3, u"bts_over_searchClick"}, {u"tile_search_back", 3, u"bts_over_searchClick"},
        {u"tile_meto", -3, u"bts_over_infoClick"},    {u"tile_free", -4, u"bts_over_infoClick"},
        {u"tile_9945", -5, u"bts_over_infoClick"},    {u"tile_syst_medc", -6, u"bts_over_infoClick"}};
    for (const TOverviewTile& t : kOverview) {
      if (t.Tile != name) continue;
      // Stored before the slots run and before the slide, because ArriveAtApps reads it on
      // arrival.
      tile_over_tag->SetTag(t.Code);
      RunSlot(u"lb_view_overClick");
      if (name == u"tile_mess") lb_tile_mess_special->SetCaption(u"tile_mess_down");
      // tile_search starts with an empty search, while tile_search_back has the same code and view
      // but keeps the previous one.
      if (name == u"tile_search") RunSlot(u"GlobalDovraSearchClear");
      RunSlot(t.View);
      if (t.Code == 3 && lb_tempmeteo->Caption().find(u"TEMPOK") != std::u16string::npos)
        RunSlot(u"Load_Over_Data_Grid_Search");
      if (name == u"tile_mess") lb_tile_mess_special->SetCaption(u"");
      if (t.Code <= -3 && t.Code >= -6) {
        const std::u16string title = name == u"tile_meto"   ? ops::Caption(Named(u"lb_weatherforecast"))
                                     : name == u"tile_free" ? ops::Caption(Named(u"lb_tile_free"))
                                     : name == u"tile_9945" ? mm_tool_whoami->Caption()
                                                            : SettingsHead(*this);
        // Captions may carry an ampersand as accelerator mark, which has no place in the title, so
        // it is removed.
        lb_imt_apps_page_title->SetCaption(u"Dovra - " + platform::ReplaceAll(title, u"&", u""));
      }
      if (t.Code == -3 || t.Code == -5 || t.Code == -6) CalcMetroGlobalMenu(u"all");
    }
    ShowFrames(u"pn_over");
  } else {
    OpenModuleTile(*tile);
  }
  // Comes last, so the panel and header are in place before the page moves into view.
  aps_global->SetPageIndex(0);
}

// Finds the panel that lists the tile, prepares it and opens it. The first matching spec is used.
// Without a panel for its container the method returns with the frames unchanged.
void Tfm1000::OpenModuleTile(TMetroTile& tile) {
  const std::u16string name = tile.Name();
  const bool listed = std::any_of(FPanelSpecs.begin(), FPanelSpecs.end(), [&](const TPanelSpec& s) {
    return std::find(s.Tiles.begin(), s.Tiles.end(), name) != s.Tiles.end();
  });
  // A tile that no spec lists is handed to StandInFor, and the loop below then finds no match for
  // it.
  if (!listed) StandInFor(name);
  // The modes are set before the panel opens because tiles share panels. ArriveAtApps reads
  // vgs_docsmode again to choose the password message.
  if (name == u"tile_docs") vgs_docsmode = u"D";
  if (name == u"tile_pass") vgs_docsmode = u"Q";
  if (name == u"tile_book") vgs_bookmode = u"book";
  if (name == u"tile_disc") vgs_bookmode = u"disc";
  if (name == u"tile_film") vgs_bookmode = u"film";
  for (const TPanelSpec& spec : FPanelSpecs) {
    if (std::find(spec.Tiles.begin(), spec.Tiles.end(), name) == spec.Tiles.end()) continue;
    IModulePanel* panel = PanelOf(spec.Container);
    if (!panel) return;
    RestylePanel(*panel);
    // The collections' kinds go through their openers.
    if (name == u"tile_comp") btc_menu_compClick(this);
    if (name == u"tile_wine") btc_menu_wineClick(this);
    if (name == u"tile_post") btc_menu_postClick(this);
    if (name == u"tile_free") btc_menu_freeClick(this);
    ShowFrames(spec.Container);
    const std::u16string title = panel->Open(name);
    // An empty title means that the panel gave none, and the header keeps its text.
    if (!title.empty()) {
      lb_imt_apps_page_title->SetCaption(title);
      lb_imt_apps_page_title->Repaint();
    }
    return;
  }
}

}  // namespace dovra
