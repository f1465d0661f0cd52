/*
 * Plays discs and films from the current list, opens books for reading and runs the player bar on
 * the main window. A command stores its play mode in PlayState and calls PlayCommand, which goes
 * by vgs_bookmode: a book goes to ViewCommand, a disc builds a play list and starts the media
 * player on the Tfm2100 form, a film shows that form modally. The bar is not opened by the
 * commands; tm_disc_play watches vgb_disc_playing and shows or hides it, while tm_play_walk moves
 * the title along. InstallBookPlayer must fill the window's slots before it makes the timers,
 * because they copy them.
 */
#include "app/modules/books/hv1000books_play.h"

#include <algorithm>
#include <exception>

#include "app/modules/books/BookPlayRules.h"
#include "app/modules/books/hv2100.h"
#include "app/modules/books/hv9100.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "engine/components/DVEQuery.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace {

namespace vcl = platform::vcl;
using platform::TObject;

// Serves as component name on dm9100 and as key for ListRecordId, so it has to match the name the
// books panel answers to.
constexpr const char16_t* kListQuery = u"quhv_book_data_recs";

platform::TDataSet* ListQuery() {
  // Null when there is no data module or no such data set; callers test for that before use.
  return dm9100 ? dynamic_cast<platform::TDataSet*>(dm9100->FindComponent(kListQuery)) : nullptr;
}

vcl::TTimer* Timer(TMainWindowServices& w, const char16_t* name) {
  return dynamic_cast<vcl::TTimer*>(w.Named(name));
}

}  // namespace

std::optional<TDiscRecord> ReadDiscRecord(int32_t id) {
  // A query of its own, so reading a record does not move the list the user is looking at.
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  // The outer join keeps records without a matching author. Fields are read by position below, so
  // the order of the columns here must not change.
  q.SetSQLText(
      u"SELECT h.hv_book_hist_discfile, h.hv_book_hist_title, h.hv_book_hist_lend, a.hv_book_author_desc, "
      u"a.hv_book_author_id FROM hv_book_hist h LEFT OUTER JOIN hv_book_author a ON "
      u"a.hv_book_author_id = h.hv_book_hist_author_id AND a.hv_book_author_disc = 'disc' "
      u"WHERE h.hv_book_hist_id = :id");
  q.ParamByName(u"id")->SetAsInteger(id);
  q.Open();
  if (q.Eof()) return std::nullopt;
  TDiscRecord r;
  r.File = q.Fields(0)->AsWideString();
  r.Title = q.Fields(1)->AsWideString();
  // A null lend value counts as 1, the only value that LoadDiscPlay accepts as playable.
  r.Lend = q.Fields(2)->IsNull() ? 1 : q.Fields(2)->AsInteger();
  // The author's id tells whether the join found a row. Without one, Author stays unset, which the
  // title text treats differently from a name.
  if (!q.Fields(4)->IsNull()) r.Author = q.Fields(3)->AsWideString();
  return r;
}

std::u16string CloseCaption(TMainWindowServices& w, const std::u16string& fallback) {
  // An empty caption on the fm1190 button does not count; the caller then gets its fallback back.
  for (platform::TComponent* c : {w.NamedOn(u"fm1190", u"bt_close")}) {
    const std::u16string caption = ops::Caption(c);
    if (!caption.empty()) return caption;
  }
  return fallback;
}

TBookPlayer::TBookPlayer(TMainWindowServices& w, Tfm2100& player) : TComponent(&w), LWindow(w), LPlayer(player) {
  SetName(u"BookPlayer");
}

TBookPlayer::~TBookPlayer() = default;

std::optional<int32_t> TBookPlayer::SelectedId() {
  // Once the window has a lookup its answer is final: no value there means no selection, and the
  // list is not asked as a second try.
  if (LWindow.ListRecordId) return LWindow.ListRecordId(kListQuery);
  platform::TDataSet* list = ListQuery();
  if (!list || !list->Active() || list->IsEmpty()) return std::nullopt;
  return list->FieldByName(u"ID")->AsInteger();
}

void TBookPlayer::RefreshNowPlaying() {
  // The window's resize pass is run for this, although no size has changed.
  LWindow.FormResize(&LWindow);
}

// Three states are in use: playing is false, true, true; paused is false, true, false; stopped is
// true, false, false. Pause stays on in the paused state because the same tile resumes.
void TBookPlayer::SetBarTiles(bool play, bool pause, bool stop) {
  ops::SetEnabled(LWindow.Named(u"bts_disc_play_play"), play);
  ops::SetEnabled(LWindow.Named(u"bts_disc_play_pause"), pause);
  ops::SetEnabled(LWindow.Named(u"bts_disc_play_stop"), stop);
}

void TBookPlayer::SetWalk(bool on) {
  if (vcl::TTimer* t = Timer(LWindow, u"tm_play_walk")) t->SetEnabled(on);
}

// ---- The play list ----

bool TBookPlayer::LoadDiscPlay(int32_t vpi_id, int32_t vpi_total, const std::u16string& vps_author,
                               const std::u16string& vps_title, const std::u16string& vps_file) {
  TMainWindowServices& w = LWindow;
  TPlayState& P = w.PlayState;
  w.proc_status(1, u"R");
  // Puts the status back on every way out, exceptions included.
  platform::TScopeExit ready([&] { w.proc_status(0, u"G"); });
  P.vgi_play_index = 0;
  P.vgi_play_last = 0;
  P.vga_playlist.clear();
  // Clamped because a negative total turned into size_t would ask for an enormous list.
  P.vga_playlist.reserve(static_cast<size_t>(std::max(0, vpi_total)));
  P.vgi_play_count = std::max(0, vpi_total);
  const auto entry = [&](int32_t id) {
    // An entry starts as ERROR, so a record that can no longer be read still takes its place and
    // the positions keep matching the list rows.
    TPlayEntry e{.ID = platform::IntToStr(id), .File = {}, .State = u"ERROR", .Title = {}};
    if (const std::optional<TDiscRecord> r = ReadDiscRecord(id)) {
      e.File = r->File;
      // Playable means that the file exists and the lend value is 1; a file that exists with any
      // other lend value is marked ERROR.
      e.State = w.my_widefile_exist(e.File) && r->Lend == 1 ? u"OK" : u"ERROR";
      e.Title = PlayTitleText(r->Title, r->Author ? &*r->Author : nullptr, true);
    }
    return e;
  };
  // A total of 1 with a real id loads that record, a total of 1 with a negative id takes the file
  // and texts passed in, and a larger total walks the list. A total of 0 or less loads nothing,
  // and the result is false.
  if (vpi_total == 1 && vpi_id >= 0) {
    P.vga_playlist.push_back(entry(vpi_id));
  } else if (vpi_total == 1) {
    P.vga_playlist.push_back({.ID = u"-1",
                              .File = vps_file,
                              .State = w.my_widefile_exist(vps_file) ? u"OK" : u"ERROR",
                              .Title = platform::Trim(vps_title + u" (" + vps_author + u")")});
  } else if (vpi_total > 1) {
    platform::TDataSet* list = ListQuery();
    if (list && list->Active()) {
      platform::TBookmark mark = list->GetBookmark();
      list->DisableControls();
      // The row is restored before the controls are enabled, so the screen does not follow the
      // walk. The bookmark is freed only after its use.
      platform::TScopeExit back([&] {
        if (!mark.empty()) list->GotoBookmark(mark);
        list->FreeBookmark(mark);
        list->EnableControls();
      });
      int32_t f = 0;
      // Stops at the end of the list or at the total, whichever comes first.
      for (list->First(); !list->Eof() && f < vpi_total; list->Next(), ++f) {
        const int32_t id = list->FieldByName(u"ID")->AsInteger();
        P.vga_playlist.push_back(entry(id));
        // With ids 12, 15, 9, 30 and 9 selected, the index becomes 2 and the last position 3. An
        // id that is not met leaves the index at 0.
        if (id == vpi_id) P.vgi_play_index = f;
        P.vgi_play_last = f;
      }
    }
    // The entries really loaded replace the requested number: if 10 were asked for and the list
    // holds 7, the count is 7.
    P.vgi_play_count = static_cast<int32_t>(P.vga_playlist.size());
  }
  if (P.vga_playlist.empty()) P.vgi_play_count = 0;
  // One playable entry is enough for true, so the list may still hold entries marked ERROR, the
  // first one included.
  return std::any_of(P.vga_playlist.begin(), P.vga_playlist.end(),
                     [](const TPlayEntry& e) { return e.State == u"OK"; });
}

// ---- The play commands ----

void TBookPlayer::bt_book_bookdiscfilm_playitClick(TObject*) {
  PlayCommand();
}

void TBookPlayer::PlayCommand() {
  TMainWindowServices& w = LWindow;
  TPlayState& P = w.PlayState;
  w.proc_status(1, u"R");
  platform::TScopeExit ready([&] { w.proc_status(0, u"G"); });
  if (vcl::TForm* view = w.FindForm(u"fm1190")) w.proc_search_all_multi_text(1190, 0, view);
  ops::SetCaption(w.Named(u"bts_disc_play_close"), u"");
  ops::SetCaption(w.Named(u"bts_disc_play_closeq"), u"");
  ops::SetCaption(w.OnOverlay(u"bts_disc_play_closeq5000"), u"");

  const std::optional<int32_t> id = SelectedId();
  std::u16string title, file;
  // Without a selection title and file stay empty. Only the film branch uses them; discs are read
  // again in LoadDiscPlay.
  if (id)
    if (const std::optional<TDiscRecord> r = ReadDiscRecord(*id)) title = r->Title, file = r->File;

  // A copy, so the branches below go by the mode at the time of the click even if a called handler
  // changes the window's mode.
  const std::u16string mode = w.vgs_bookmode;
  if (mode == u"book") {
    // Set before the view is called, so the view finds it when it opens.
    P.vgb_view_autoread = true;
    if (ViewCommand) ViewCommand(this);
    return;
  }
  if (mode == u"disc") {
    platform::TDataSet* list = ListQuery();
    // Play mode 1 takes a single entry, the other modes the whole list. Without an open list the
    // size falls back to 1, which loads just the selected record.
    const int32_t size = P.vgi_play_mode == 1 ? 1 : (list && list->Active() ? list->RecordCount() : 1);
    if (id && LoadDiscPlay(*id, size, u"", u"", u"")) {
      vcl::TMediaPlayer& m = *LPlayer.medplay;
      m.SetStartPos(0);
      // The old file is closed before the new name is set and the walk returns to 0, so nothing of
      // the previous title carries over.
      m.Close();
      P.vgi_play_walk = 0;
      m.SetFileName(LPlayer.EntryFile(w, true));
      if (const TPlayEntry* e = P.Current()) ops::SetCaption(w.Named(u"pn_play_filename"), e->Title);
      // This flag is what tm_disc_play watches; the bar appears on a later tick, not in this call.
      P.vgb_disc_playing = true;
      RefreshNowPlaying();
      P.vgi_play_walk = 0;
      w.proc_status(0, u"G");
      SetBarTiles(false, true, true);
      LPlayer.StartPlay();
    } else {
      // Reached when no record is selected and also when none of the loaded entries is playable.
      w.Hvco_Click(u"[M210001] " + w.TextByKey(u"lb_msg1", 2100, 210001), vcl::mtError, vcl::mbOK, 99999);
    }
    return;
  }
  if (mode == u"film") {
    // A running disc is closed first, because the film uses the same media player.
    bts_disc_play_closeClick(this);
    w.Repaint();
    P.vgb_disc_playing = false;
    LPlayer.SetCaption(w.vgs_progname);
    LPlayer.SetBounds(LPlayer.Left(), LPlayer.Top(), 500, 100);
    LPlayer.bt_close->SetCaption(CloseCaption(w, LPlayer.bt_close->Caption()));
    LPlayer.medplay->SetStartPos(0);
    LPlayer.medplay->Close();
    // A file that does not exist is replaced by an empty name, so the form opens without a file;
    // its path still shows in the second info line.
    LPlayer.medplay->SetFileName(w.my_widefile_exist(file) ? file : std::u16string());
    LPlayer.lb_hvco_info->SetCaption(title);
    LPlayer.lb_hvco_info2->SetCaption(file);
    w.SetDovraMetroFormPos(&LPlayer);
    // Blocks until the film form is closed, so the detail line is refreshed only after that.
    LPlayer.ShowModal();
    if (ops::Visible(w.Named(u"dg_book_image")) && LPlayer.RefreshDetailLine) LPlayer.RefreshDetailLine();
  }
}

void TBookPlayer::bt_book_disc_playit_oneClick(TObject*) {
  LWindow.PlayState.vgi_play_mode = 1;
  // With a single entry there is nothing to go on to, so the next tile is hidden; the all and mix
  // commands show it again.
  ops::SetVisible(LWindow.Named(u"bts_disc_play_next"), false);
  PlayCommand();
}

void TBookPlayer::bt_book_disc_playit_allClick(TObject*) {
  if (LWindow.vgb_page_changing) return;
  LWindow.PlayState.vgi_play_mode = 2;
  // Cleared for each new run, so that failures of an earlier one do not count towards it.
  LWindow.PlayState.vgi_play_failures = 0;
  ops::SetVisible(LWindow.Named(u"bts_disc_play_next"), true);
  PlayCommand();
}

void TBookPlayer::bt_book_disc_playit_mixClick(TObject*) {
  if (LWindow.vgb_page_changing) return;
  // Mode 3 loads the same entries in the same order as mode 2, since LoadDiscPlay does not look at
  // the mode; only the stored number tells the two apart.
  LWindow.PlayState.vgi_play_mode = 3;
  LWindow.PlayState.vgi_play_failures = 0;
  ops::SetVisible(LWindow.Named(u"bts_disc_play_next"), true);
  PlayCommand();
}

void TBookPlayer::bt_book_film_playit_oneClick(TObject*) {
  LWindow.PlayState.vgi_play_mode = 1;
  PlayCommand();
}

void TBookPlayer::bts_book_readoneClick(TObject* sender) {
  TMainWindowServices& w = LWindow;
  if (w.vgb_page_changing) return;
  if (w.vgs_bookmode == u"book") {
    PlayCommand();
  } else if (w.vgs_bookmode == u"disc") {
    bt_book_disc_playit_oneClick(sender);
  } else if (w.vgs_bookmode == u"film") {
    // The film form is modal, so the two tiles stay swapped for as long as it is open. The guard
    // swaps them back even if playing throws.
    ops::SetVisible(w.Named(u"bts_book_readone"), false);
    ops::SetVisible(w.Named(u"bts_disc_play_close2"), true);
    platform::TScopeExit back([&] {
      ops::SetVisible(w.Named(u"bts_book_readone"), true);
      ops::SetVisible(w.Named(u"bts_disc_play_close2"), false);
    });
    bt_book_film_playit_oneClick(sender);
  }
}

bool TBookPlayer::Activate_Menus_Actions(int32_t command) {
  const std::u16string& mode = LWindow.vgs_bookmode;
  // True means that the number is known, not that something was played: 50211 in film mode does
  // nothing and still returns true. Only unknown numbers give false.
  switch (command) {
    case 50111:
      if (mode == u"book") bt_book_bookdiscfilm_playitClick(this);
      if (mode == u"disc") bt_book_disc_playit_oneClick(this);
      if (mode == u"film") bt_book_film_playit_oneClick(this);
      return true;
    case 50211:
      if (mode == u"disc") bt_book_disc_playit_allClick(this);
      return true;
    case 50311:
      if (mode == u"disc") bt_book_disc_playit_mixClick(this);
      return true;
    default:
      return false;
  }
}

// ---- The player bar ----

void TBookPlayer::bts_disc_play_playClick(TObject*) {
  vcl::TMediaPlayer& m = *LPlayer.medplay;
  // With no medium ready the tiles and the title walk are left alone.
  if (m.Mode() == vcl::mpNotReady) return;
  m.SetPosition(0);
  try {
    m.Play();
  } catch (const std::exception&) {
    // A failed start goes to the form's failure handler, and the tiles are not switched to
    // playing.
    LPlayer.medplayFailure(&m);
    return;
  }
  LPlayer.medplayNotify(&m);
  m.SetNotify(true);
  SetWalk(true);
  SetBarTiles(false, true, true);
}

void TBookPlayer::bts_disc_play_pauseClick(TObject*) {
  TMainWindowServices& w = LWindow;
  vcl::TMediaPlayer& m = *LPlayer.medplay;
  // Pause works both ways, holding a playing medium and resuming a paused one. The mode is
  // therefore read after the call to learn which of the two happened.
  m.Pause();
  if (m.Mode() == vcl::mpPaused) {
    SetBarTiles(false, true, false);
    SetWalk(false);
    // The walk may have left the title shifted, so the plain title is put back; with the walk at 0
    // it starts from its beginning after resuming.
    if (const TPlayEntry* e = w.PlayState.Current()) ops::SetCaption(w.Named(u"pn_play_filename"), e->Title);
    RefreshNowPlaying();
    w.PlayState.vgi_play_walk = 0;
  } else if (m.Mode() == vcl::mpPlaying) {
    SetBarTiles(false, true, true);
    SetWalk(true);
  }
}

void TBookPlayer::bts_disc_play_stopClick(TObject*) {
  TMainWindowServices& w = LWindow;
  vcl::TMediaPlayer& m = *LPlayer.medplay;
  m.Stop();
  m.SetPosition(0);
  m.SetStartPos(0);
  // Comes after the position is reset, so the time shown is that of the start.
  LPlayer.ShowTime(u"actpos");
  // vgb_disc_playing is not cleared here, so a stopped disc keeps the bar open with its play tile
  // on.
  SetBarTiles(true, false, false);
  SetWalk(false);
  if (const TPlayEntry* e = w.PlayState.Current()) ops::SetCaption(w.Named(u"pn_play_filename"), e->Title);
  RefreshNowPlaying();
  w.PlayState.vgi_play_walk = 0;
}

void TBookPlayer::bts_disc_play_nextClick(TObject*) {
  SetBarTiles(false, true, true);
  LPlayer.medplaynext();
}

void TBookPlayer::bts_disc_play_closeClick(TObject*) {
  LPlayer.my_own_close_query();
}

void TBookPlayer::show_pn_bott_all_music() {
  vcl::TControl* frame = ops::Control(LWindow.Named(u"asp_bott_all_music"));
  vcl::TControl* inner = ops::Control(LWindow.Named(u"pn_bott_all_music"));
  if (!frame || !inner) return;
  // Leaves 3 pixels at the left and top: a client area of 400 x 33 gives a strip of 375 x 27.
  inner->SetBounds(3, 3, frame->ClientWidth() - 25, frame->ClientHeight() - 6);
}

void TBookPlayer::tm_disc_playTimer(TObject*) {
  TMainWindowServices& w = LWindow;
  if (!w.vgb_ready) return;
  vcl::TControl* bar = ops::Control(w.Named(u"pn_bott_all_atop"));
  if (!bar) return;
  // Acts only when flag and bar disagree, so most ticks change nothing although the timer runs ten
  // times a second.
  if (w.PlayState.vgb_disc_playing && !bar->Visible()) {
    // The height is set before the strip and the window are laid out, because both work from the
    // sizes they find.
    bar->SetHeight(33);
    bar->SetVisible(true);
    RefreshNowPlaying();
    show_pn_bott_all_music();
    bar->SetEnabled(true);
    SetWalk(true);
    w.FormResize(&w);
  } else if (!w.PlayState.vgb_disc_playing && bar->Visible()) {
    // Undoes the opening: the height goes to 0, then the tiles that belong to playing are hidden,
    // and the last FormResize lets the window lay itself out without the bar.
    bar->SetHeight(0);
    bar->SetVisible(false);
    for (const char16_t* strip : {u"pn_metro_disc_listen", u"pn_metro_disc_listenq"})
      ops::SetVisible(w.Named(strip), false);
    ops::SetVisible(w.OnOverlay(u"pn_metro_disc_listenq5000"), false);
    if (ops::Visible(w.Named(u"pn_book")) && ops::Visible(w.Named(u"dg_book_image")) && LPlayer.RefreshDetailLine)
      LPlayer.RefreshDetailLine();
    for (const char16_t* name : {u"bts_disc_play_close", u"bts_disc_play_closeq", u"bts_disc_play_close2"}) {
      ops::SetVisible(w.Named(name), false);
      ops::Repaint(w.Named(name));
    }
    ops::SetVisible(w.OnOverlay(u"bts_disc_play_closeq5000"), false);
    bar->SetEnabled(false);
    SetWalk(false);
    w.FormResize(&w);
  }
}

void TBookPlayer::tm_play_walkTimer(TObject*) {
  TMainWindowServices& w = LWindow;
  if (!w.vgb_ready) return;
  TPlayState& P = w.PlayState;
  vcl::TControl* label = ops::Control(w.Named(u"pn_play_filename"));
  const TPlayEntry* e = P.Current();
  if (!label || !e) return;
  // A walk of 0 marks a fresh title, so the strip is fitted to its frame once before the text
  // starts moving.
  if (P.vgi_play_walk == 0) show_pn_bott_all_music();
  vcl::TCanvas canvas;
  canvas.Font.Assign(w.Font());
  // The width of a blank is raised to at least 1, so a font that measures it as 0 cannot pass a
  // zero width on.
  const int32_t blanks =
      TitleBlanks(label->Width(), canvas.TextWidth(e->Title), std::max<int32_t>(1, canvas.TextWidth(u" ")));
  const std::u16string padded = e->Title + std::u16string(static_cast<size_t>(blanks), u' ');
  // The walk counts characters of the padded title, so the length with the blanks is what limits
  // it.
  P.vgi_play_walk = NextWalk(P.vgi_play_walk, static_cast<int32_t>(padded.size()));
  label->SetCaption(WalkedTitle(padded, P.vgi_play_walk));
  label->Repaint();
}

TBookPlayer& InstallBookPlayer(TMainWindowServices& w) {
  // An existing player form is reused, so installing does not add a second one. Form and player
  // get the window as owner, which is why neither is deleted here.
  auto* form = dynamic_cast<Tfm2100*>(w.FindComponent(u"fm2100"));
  if (!form) form = new Tfm2100(&w);
  auto* p = new TBookPlayer(w, *form);
  w.bts_disc_play_closeClick = [p](TObject* s) { p->bts_disc_play_closeClick(s); };
  w.bts_disc_play_pauseClick = [p](TObject* s) { p->bts_disc_play_pauseClick(s); };
  w.bts_disc_play_playClick = [p](TObject* s) { p->bts_disc_play_playClick(s); };
  w.bts_disc_play_stopClick = [p](TObject* s) { p->bts_disc_play_stopClick(s); };
  w.bts_disc_play_nextClick = [p](TObject* s) { p->bts_disc_play_nextClick(s); };
  w.tm_disc_playTimer = [p](TObject* s) { p->tm_disc_playTimer(s); };
  w.tm_play_walkTimer = [p](TObject* s) { p->tm_play_walkTimer(s); };
  w.bts_book_readoneClick = [p](TObject* s) { p->bts_book_readoneClick(s); };
  w.bt_book_disc_playit_allClick = [p](TObject* s) { p->bt_book_disc_playit_allClick(s); };
  w.bt_book_disc_playit_mixClick = [p](TObject* s) { p->bt_book_disc_playit_mixClick(s); };
  w.CheckIfDiscPlaying = [form](int32_t id, const std::u16string& action) {
    return form->CheckIfDiscPlaying(id, action);
  };
  w.NowPlayingTrack = [&w]() -> std::u16string {
    // No track is reported while nothing plays, even if the play list still has a current entry.
    const TPlayEntry* e = w.PlayState.Current();
    return w.PlayState.vgb_disc_playing && e ? e->Title : std::u16string();
  };
  // The bar's timers run the slots (the start sequence makes tm_disc_play
  // with the same handler when it runs first).
  const auto timer = [&](const char16_t* name, uint32_t interval, bool enabled, TMainWindowServices::TNotifySlot slot) {
    // Interval and enabled state count only for a timer made here; one that already exists keeps
    // its own and just gets the handler. The slot is held by value, so replacing it in the window
    // later does not reach the timer.
    auto* t = dynamic_cast<vcl::TTimer*>(w.FindComponent(name));
    if (!t) t = vcl::Make<vcl::TTimer>(name, &w, {.Interval = interval, .Enabled = enabled});
    t->OnTimer = [slot](TObject* s) { slot(s); };
  };
  timer(u"tm_disc_play", 100, true, w.tm_disc_playTimer);
  // Starts switched off, as SetWalk turns it on once something plays; the other timer must run
  // from the start to notice that.
  timer(u"tm_play_walk", 125, false, w.tm_play_walkTimer);
  // The frame's commands by name: the side menu's numbers and the books
  // panel's tiles reach the player through them.
  if (auto* frame = dynamic_cast<Tfm1000*>(&w)) {
    // The side menu commands go through Activate_Menus_Actions, so its check of the mode applies.
    // The slots further down copy the window's handlers and need those to be filled already.
    frame->Slot(u"mm_book_play_oneClick") = [p](TObject*) { p->Activate_Menus_Actions(50111); };
    frame->Slot(u"mm_book_play_allClick") = [p](TObject*) { p->Activate_Menus_Actions(50211); };
    frame->Slot(u"mm_book_play_mixClick") = [p](TObject*) { p->Activate_Menus_Actions(50311); };
    frame->Slot(u"bts_book_readoneClick") = w.bts_book_readoneClick;
    frame->Slot(u"bt_book_disc_playit_allClick") = w.bt_book_disc_playit_allClick;
    frame->Slot(u"bt_book_disc_playit_mixClick") = w.bt_book_disc_playit_mixClick;
    frame->Slot(u"bts_disc_play_closeClick") = w.bts_disc_play_closeClick;
  }
  // The overlay's stop tile mirrors the apps page's and stops as it does.
  if (vcl::TForm* overlay = w.FindForm(u"fm5000"))
    if (auto* stop = dynamic_cast<vcl::TControl*>(overlay->FindComponent(u"bts_disc_play_closeq5000")))
      stop->OnClick = [p](TObject* s) { p->bts_disc_play_closeClick(s); };
  return *p;
}

}  // namespace dovra
