/*
 * Opens what an overview message points to and brings the user back to the message list. Modules
 * register a TDetour under a code, and OpenSource slides to the start screen, opens the module's
 * tile, locates the record and runs the detour's command. gr_over_data_mess_showit picks the route
 * by the status of the current row of quhv_syst_mess: open the source, or run a named command, for
 * some kinds after deleting the notice. Detours, slides and commands live in the window's State;
 * unset ones are skipped.
 */
#include "app/overview/Detours.h"

#include "app/overview/Alerts.h"
#include "app/overview/Overview.h"
#include "app/overview/hv9930.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Convert.h"

namespace dovra::overview {

namespace vcl = platform::vcl;

namespace {

// The grid's rows; -1 without a grid or a data set.
int32_t GridRows(platform::TComponent* c) {
  auto* grid = dynamic_cast<vcl::TDBGrid*>(c);
  if (!grid || !grid->DataSource() || !grid->DataSource()->DataSet()) return -1;
  return grid->DataSource()->DataSet()->RecordCount();
}

// The repaint trick on a grid whose list holds at most one row.
void RepaintSmallGrid(TMainWindowServices& w, std::u16string_view name) {
  platform::TComponent* c = w.Named(name);
  const int32_t rows = GridRows(c);
  // GridRows gives -1 without a data set, which the lower bound shuts out; an empty list and a
  // list of one row pass.
  if (rows >= 0 && rows <= 1 && w.Move_Grid_Width_And_Back) w.Move_Grid_Width_And_Back(ops::Control(c));
}

// The alert status text is cleared even when no slider has been set.
void ToStart(TMainWindowServices& w) {
  ops::SetCaption(w.Named(u"lb_alerts_update_status"), u"");
  if (const TSlides& s = Slides(w); s.ToStart) s.ToStart();
}
void OpenTile(TMainWindowServices& w, const std::u16string& tile) {
  if (const TSlides& s = Slides(w); s.OpenTile && !tile.empty()) s.OpenTile(tile);
}

// The command of the overview by its name; unset does nothing.
void Run(TMainWindowServices& w, const std::u16string& name) {
  // Uses find, so running an unknown name adds no entry, unlike Command(), which creates one.
  const auto& commands = State(w).Commands;
  if (auto it = commands.find(name); it != commands.end() && it->second) it->second(&w);
}

// The messages after a delete: n rows, the grid on its first or hidden
// with the no-entries text below, the view and report tiles, the count.
void CountUpdate(TMainWindowServices& w) {
  // Closing and opening runs the query again, which is what makes the deleted rows leave the grid.
  dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
  q.Close();
  q.Open();
  const int32_t n = q.RecordCount();
  if (n == 0) {
    ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), ops::Caption(w.Named(u"lb_plan_entry_null")));
    ops::SetVisible(w.Named(u"gr_over_data_123"), false);
  } else {
    q.First();
    ops::Repaint(w.Named(u"gr_over_data_123"));
  }
  ops::SetEnabled(w.Named(u"bts_over_view"), n >= 1);
  ops::SetEnabled(w.Named(u"bts_over_report"), n >= 1);
  // While the overview panel is hidden the count label is left alone.
  if (ops::Visible(w.Named(u"pn_over"))) {
    platform::TComponent* total = w.Named(u"lb_apps_recs_total");
    ops::SetCaption(total, CountCaption(n, w.FormatSettings.ThousandSeparator));
    ops::SetVisible(total, n > 0);
  }
}

// The delete has a query of its own, so quhv_syst_mess keeps its statement and is only reopened by
// CountUpdate.
void DeleteWhere(TMainWindowServices& w, const std::u16string& sql) {
  dve::TDVEQuery del(nullptr);
  del.SetDatabaseName("DBBrevane");
  del.SetSQLText(sql);
  del.ExecSQL();
  CountUpdate(w);
}
void DeleteKind(TMainWindowServices& w, const std::u16string& status) {
  DeleteWhere(w, u"DELETE FROM hv_syst_mess WHERE hv_syst_mess_status = '" + status + u"'");
}
void DeleteRow(TMainWindowServices& w, int32_t id) {
  DeleteWhere(w, u"DELETE FROM hv_syst_mess WHERE hv_syst_mess_id = " + platform::IntToStr(id));
}

// Back to the messages, on the row of (S, V, I) when asked and there, else
// on row 1.
void ReturnToMessages(TMainWindowServices& w, const std::u16string* s = nullptr, const std::u16string& v = u"",
                      int32_t i = 0) {
  ToStart(w);
  OpenTile(w, u"tile_mess");
  ops::SetCaption(w.Named(u"lb_tempmeteo"), u"");
  dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
  // The module just visited may have left the query closed, and Locate needs it open.
  if (!q.Active()) q.Open();
  // Without a status nothing is searched. Otherwise status, module code and record id must all
  // match, or the first row is taken.
  if (!s ||
      !q.Locate(u"hv_syst_mess_status;hv_syst_mess_view_org;hv_syst_mess_view_org_id",
                platform::Variant::VariantArray({platform::Variant(*s), platform::Variant(v), platform::Variant(i)}),
                {}))
    q.First();
  RepaintSmallGrid(w, u"gr_over_data_123");
}

}  // namespace

void RegisterDetour(TMainWindowServices& w, const std::u16string& code, TDetour detour) {
  State(w).Detours[code] = std::move(detour);
}

// The pointer leads into the registry itself and RegisterDetour overwrites that entry in place, so
// copy the detour before running anything that may register.
const TDetour* FindDetour(TMainWindowServices& w, std::u16string_view code) {
  const auto& detours = State(w).Detours;
  auto it = detours.find(std::u16string(code));
  return it == detours.end() ? nullptr : &it->second;
}

TSlides& Slides(TMainWindowServices& w) {
  return State(w).Slides;
}

// The first use of a name creates an empty slot, so the result can be assigned to as well as
// tested before a call.
TMainWindowServices::TNotifySlot& Command(TMainWindowServices& w, const std::u16string& name) {
  return State(w).Commands[name];
}

// The slide to the start screen comes first, also for an unknown code. The module's tile is opened
// before the record is looked up, so a missing record skips only the repaint and the command.
bool OpenSource(TMainWindowServices& w, std::u16string_view code, int32_t id) {
  ToStart(w);
  const TDetour* d = FindDetour(w, code);
  if (!d) return false;
  const TDetour detour = *d;  // a command may register again
  OpenTile(w, detour.Tile);
  if (detour.List) {
    platform::TDataSet* list = detour.List(w);
    // A list that is not open counts as a record not found.
    if (!list || !list->Active() || !list->Locate(detour.KeyField, platform::Variant(id), {})) return false;
  }
  if (!detour.Grid.empty()) RepaintSmallGrid(w, detour.Grid);
  if (detour.Command) detour.Command(w, id);
  return true;
}

// "3" becomes "2"; "0" would give -1 and is held at "0".
void LowerProductCount(TMainWindowServices& w) {
  platform::TComponent* count = w.Named(u"lb_total_dovrafirst");
  int32_t n = 0;
  (void)platform::TryStrToInt(platform::Trim(ops::Caption(count)), n);
  ops::SetCaption(count, platform::IntToStr(n - 1 < 0 ? 0 : n - 1));
}

void gr_over_data_mess_showit(TMainWindowServices& w) {
  if (!dm9000) return;
  dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
  if (!q.Active() || q.IsEmpty()) return;
  w.proc_status(1, u"R");
  // The row's values are copied now, because the slides, commands and deletes below can move or
  // reopen the query.
  const std::u16string s = q.FieldByName(u"hv_syst_mess_status")->AsString();
  const std::u16string v = q.FieldByName(u"hv_syst_mess_view_org")->AsString();
  const int32_t i = q.FieldByName(u"hv_syst_mess_view_org_id")->AsInteger();
  const int32_t m = q.FieldByName(u"hv_syst_mess_id")->AsInteger();
  // These kinds keep their row. The result of OpenSource is not needed, since the way back is the
  // same whether or not the source was found.
  if (s == u"1" || s == u"B" || s == u"P" || s == u"D" || s == u"T" || s == u"A") {
    (void)OpenSource(w, v, i);
    ReturnToMessages(w, &s, v, i);
  } else if (s == u"2") {
    // Deletes every message of this status, not just the current row, before the command runs.
    DeleteKind(w, s);
    Run(w, u"bt_over_marketingClick");
  } else if (s == u"3") {
    DeleteKind(w, s);
    Run(w, u"bt_newmessClick");
  } else if (s == u"4") {
    // Only this row goes, so the return below takes the first row: there is nothing left to
    // locate.
    DeleteRow(w, m);
    ToStart(w);
    OpenTile(w, u"tile_info");
    RepaintSmallGrid(w, u"gr_over_data_123");
    Run(w, u"bts_over_historyClick");
    ReturnToMessages(w);
  } else if (s == u"5") {
    ToStart(w);
    OpenTile(w, u"tile_imag");
    Run(w, u"bts_imag_syncClick");
    ReturnToMessages(w, &s, v, i);
  } else if (s == u"Z") {
    // The greeting is a box over the messages, so there is no slide and no way back to take.
    proc_whoami_signal(w);
    RepaintSmallGrid(w, u"gr_over_data_123");
  } else if (s == u"N" || s == u"H" || s == u"S") {
    // The row is deleted and the product count lowered before the command runs, so both are up to
    // date while its dialog is open.
    DeleteRow(w, m);
    LowerProductCount(w);
    ToStart(w);
    // "H" stays on the start screen; "N" and "S" open tile_info first.
    if (s != u"H") {
      OpenTile(w, u"tile_info");
      RepaintSmallGrid(w, u"gr_over_data_123");
    }
    Run(w, s == u"N" ? u"bts_over_newClick" : s == u"H" ? u"bts_over_helpClick" : u"bts_over_systClick");
    ReturnToMessages(w);
  }
  if (q.Active() && !q.IsEmpty() && (q.RecordCount() <= 1 || q.RecNo() == 1)) q.First();
  // Called by hand so that whatever follows the current row is refreshed even when the cursor has
  // not moved.
  if (q.Active() && q.AfterScroll) q.AfterScroll(&q);
  w.proc_status(0, u"G");
}

// The entry has no list, so OpenSource runs the command at once, and the record id is not used.
void RegisterOverviewDetours(TMainWindowServices& w) {
  RegisterDetour(w, u"sclo",
                 {.Tile = u"tile_info", .Grid = u"gr_over_data_123", .Command = [](TMainWindowServices& win, int32_t) {
                    Run(win, u"bts_over_cloudClick");
                  }});
}

}  // namespace dovra::overview
