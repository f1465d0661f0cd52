/*
 * Plays discs and films through one media control and keeps the tiles, times and progress bars
 * here and in the main window in step with it. FormShow arms tm_start, whose tick runs StartPlay;
 * TryStart opens the file, and on failure AdvanceAfterFailure and PrepareEntry pick the next list
 * entry or arm Timer2 for the error message. While a file plays, Timer1 updates the progress and
 * medplayNotify turns the control's mode into tile states and, at the end of a disc, into the next
 * entry. The play list, its index and its mode live in the main window's PlayState, shared with
 * code outside this form. Seeks only note a start position, which is applied when play resumes.
 */
#include "app/modules/books/hv2100.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/modules/books/BookPlayRules.h"
#include "app/modules/books/hv1000books_play.h"
#include "app/shell/DialogParts.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Random.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

// Points at the form made last: the constructor sets it and the destructor clears it, so users
// must expect null.
Tfm2100* fm2100 = nullptr;

namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using platform::TObject;

const bool registered = vcl::RegisterForm({.Name = u"fm2100", .Make = vcl::MakeForm<Tfm2100>});

// Header and control strip have fixed heights; Layout gives the picture what is left, so a client
// height of 600 leaves 450.
constexpr int32_t kHeader = 75;
constexpr int32_t kStrip = 75;
// Starting colour of the frame panels; FormShow replaces it on Panel2010, Panel203 and pn_panel99
// with the main window's frame colour.
constexpr int32_t kFrame = 0x727272;

// The main window's progress bars of the now-playing strips, and the
// overlay's while it shows (a plain bar there).
struct TBars {
  // Borrowed from the main window like the overlay's bar. The struct is built anew for each use
  // and not kept, so it holds no pointer to a bar that has gone.
  std::vector<pack::TMetroProgressBar*> Metro;
  vcl::TProgressBar* Overlay = nullptr;  // not owned
  void SetRange(int32_t max) const {
    for (pack::TMetroProgressBar* b : Metro) b->SetMin(0), b->SetMax(max);
    if (Overlay) Overlay->SetMin(0), Overlay->SetMax(max);
  }
  void SetPosition(int32_t position) const {
    for (pack::TMetroProgressBar* b : Metro) b->SetPosition(position);
    if (Overlay) Overlay->SetPosition(position);
  }
};

// Looks the bars up by name on each call. One that is absent or of another type is left out, so
// callers need no tests of their own.
TBars MainBars(TMainWindowServices& w) {
  TBars bars;
  for (const char16_t* name : {u"pb_progress_disc_1000", u"pb_progress_disc_1000q"})
    if (auto* bar = dynamic_cast<pack::TMetroProgressBar*>(w.Named(name))) bars.Metro.push_back(bar);
  bars.Overlay = dynamic_cast<vcl::TProgressBar*>(w.OnOverlay(u"pb_progress_disc_1000q5000"));
  return bars;
}

// Reads the percentage back from the label that stores it; text that is no number counts as 0.
int32_t Shown(const vcl::TLabel& count) {
  int32_t v = 0;
  return platform::TryStrToInt(count.Caption(), v) ? v : 0;
}

// A state of OK is not enough, as the file may have vanished since the list was made. The
// const_cast is there only because the file check is not a const method.
bool IsPlayable(const TMainWindowServices& w, const TPlayEntry& e) {
  return e.State == u"OK" && const_cast<TMainWindowServices&>(w).my_widefile_exist(e.File);
}

}  // namespace

// Builds the form hidden, with all timers and tiles off; nothing is opened until FormShow has
// armed tm_start. Many bounds are placeholders that the closing Layout call overwrites.
Tfm2100::Tfm2100(platform::TComponent* owner) : TMetroForm(owner, u"fm2100") {
  using vcl::Make;
  fm2100 = this;
  // A replaceable source of the random step for mixed play; Step clamps whatever it returns.
  RandomStep = [](int32_t range) { return platform::Random(range); };
  Apply({.ClientWidth = 500,
         .ClientHeight = 100,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };

  const TDialogHeader header = MakeDialogHeader(this, 500);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  lb_hvco_progname->SetTextRole(vcl::trByCode);
  lb_hvco_info->SetTextRole(vcl::trByCode);
  lb_hvco_info2 = Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel3,
                                    {.Bounds = {86, 53, 400, 16},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .TextRole = vcl::trByCode,
                                     .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});

  Panel2010 = Make<vcl::TPanel>(
      u"Panel2010", this, {.Bounds = {0, kHeader, 500, 0}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kFrame});
  const TDialogFrame frame = MakeDialogFrame(Panel2010, 20, 20, 460, 0, vcl::clBlack);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  Panel201 = Make<vcl::TPanel>(
      u"Panel201", pn_004, {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = vcl::clBlack});

  Panel202 = Make<vcl::TPanel>(
      u"Panel202", this, {.Bounds = {0, 25, 500, kStrip}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kFrame});
  Panel203 = Make<vcl::TPanel>(u"Panel203", Panel202,
                               {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kFrame});
  pn_panel99 = Make<vcl::TPanel>(
      u"pn_panel99", Panel203, {.Bounds = {0, 0, 500, 2}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kFrame});

  // Puts each tile into Panel203 with no hint, so the lines below set the text roles and move the
  // three header tiles to their real parent.
  const auto tile = [&](const char16_t* name, int32_t left, int32_t width, const char16_t* caption,
                        const char16_t* hint) {
    return MakeDialogTile(name, Panel203,
                          {.Bounds = {left, 8, width, 24},
                           .Caption = caption,
                           .Hint = hint ? std::optional<std::u16string>(hint) : std::nullopt,
                           .ShowHint = true,
                           .TextRole = hint ? vcl::trTranslated : vcl::trByCode});
  };
  mp_green = tile(u"mp_green", 8, 48, u"Play", nullptr);
  mp_yellow = tile(u"mp_yellow", 60, 48, u"Pause", nullptr);
  mp_red = tile(u"mp_red", 112, 48, u"Stop", nullptr);
  sb_first = tile(u"sb_first", 168, 28, u"|<", nullptr);
  sb_prev = tile(u"sb_prev", 200, 28, u"<<", nullptr);
  sb_next = tile(u"sb_next", 232, 28, u">>", nullptr);
  sb_last = tile(u"sb_last", 264, 28, u">|", nullptr);
  for (pack::TMetroTile* t : {mp_green, mp_yellow, mp_red}) t->SetTextRole(vcl::trTranslated);
  for (pack::TMetroTile* t : {sb_first, sb_prev, sb_next, sb_last}) t->SetTextRole(vcl::trFixed);
  bt_maxmin = tile(u"bt_maxmin", 0, 24, u"+", nullptr);
  bt_maxmin->SetParent(AdvSmoothPanel3);
  bt_maxmin->SetTextRole(vcl::trFixed);
  bt_maxmin->SetVisible(false);
  bt_question = tile(u"bt_question", 0, 70, u"Help (F1)", nullptr);
  bt_question->SetTextRole(vcl::trFixed);
  bt_question->SetParent(AdvSmoothPanel3);
  bt_close = tile(u"bt_close", 0, 70, u"Close", nullptr);
  bt_close->SetTextRole(vcl::trTranslated);
  bt_close->SetParent(AdvSmoothPanel3);
  bt_close->SetCancel(true);
  pn_count = Make<vcl::TPanel>(u"pn_count", Panel203,
                               {.Bounds = {294, 8, 50, 24},
                                .BevelOuter = vcl::bvNone,
                                .Caption = u"0 %",
                                .TextRole = vcl::trByCode,
                                .Color = kFrame,
                                .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
  // This hidden label is working state, not decoration: it holds the played percentage as text.
  // The seeks start from it, and Timer1Timer ends play when it reads 100.
  lb_count = Make<vcl::TLabel>(u"lb_count", Panel203, {.Caption = u"0", .TextRole = vcl::trByCode, .Visible = false});
  medplay = Make<vcl::TMediaPlayer>(
      u"medplay", Panel203,
      {.Bounds = {8, 42, 100, 24},
       .OnNotify = [this](TObject* s) { medplayNotify(s); },
       .OnPostClick = [this](TObject* s, vcl::TMPBtnType b) { medplayPostClick(s, b); },
       .OnFailure = [this](TObject* s) { medplayFailure(s); },
       .OnClick = [this](TObject* s, vcl::TMPBtnType b, bool& doDefault) { medplayClick(s, b, doDefault); }});
  // The control draws the film into Panel201, so whoever resizes that panel must also set the
  // display rectangle again.
  medplay->SetDisplay(Panel201);
  pb_progress_2100 = Make<pack::TMetroProgressBar>(u"pb_progress_2100", Panel203, {.Bounds = {116, 52, 100, 4}});
  pn_time =
      Make<vcl::TPanel>(u"pn_time", Panel203,
                        {.Bounds = {0, 40, 186, 26}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = vcl::clWhite});
  const auto time = [&](const char16_t* name, int32_t left) {
    return Make<vcl::TPanel>(name, pn_time,
                             {.Bounds = {left, 0, 52, 24},
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = vcl::clWhite,
                              .Font = {.Name = u"Tahoma", .Height = -11, .Color = 0x646464}});
  };
  pn_ytime = time(u"pn_ytime", 2);
  pn_ztime = time(u"pn_ztime", 54);
  pn_xtime = time(u"pn_xtime", 106);
  // The two hidden labels only carry hint texts; FormShow copies them to the tiles once the texts
  // for the form have been loaded.
  lb_filminfohint = Make<vcl::TLabel>(u"lb_filminfohint", this,
                                      {.Caption = u"Play, pause, stop and move through the film", .Visible = false});
  lb_filmbigsmallhint =
      Make<vcl::TLabel>(u"lb_filmbigsmallhint", this, {.Caption = u"A larger or smaller picture", .Visible = false});
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trFixed, .Visible = false});

  mp_green->OnClick = [this](TObject* s) { mp_greenClick(s); };
  mp_yellow->OnClick = [this](TObject* s) { mp_yellowClick(s); };
  mp_red->OnClick = [this](TObject* s) { mp_redClick(s); };
  sb_first->OnClick = [this](TObject* s) { sb_firstxClick(s); };
  sb_prev->OnClick = [this](TObject* s) { sb_prevxClick(s); };
  sb_next->OnClick = [this](TObject* s) { sb_nextxClick(s); };
  sb_last->OnClick = [this](TObject* s) { sb_lastxClick(s); };
  bt_maxmin->OnClick = [this](TObject* s) { bt_maxminxClick(s); };
  bt_close->OnClick = [this](TObject* s) { bt_closexClick(s); };
  bt_closex->OnClick = [this](TObject* s) { bt_closexClick(s); };
  bt_question->OnClick = [this](TObject* s) { bt_questionClick(s); };

  // Three timers with separate jobs: Timer1 refreshes the progress four times a second, Timer2
  // reports a failure, and tm_start begins play. The last two switch themselves off on their first
  // tick.
  Timer1 = Make<vcl::TTimer>(u"Timer1", this,
                             {.Interval = 250, .Enabled = false, .OnTimer = [this](TObject* s) { Timer1Timer(s); }});
  Timer2 = Make<vcl::TTimer>(u"Timer2", this,
                             {.Interval = 1, .Enabled = false, .OnTimer = [this](TObject* s) { Timer2Timer(s); }});
  tm_start = Make<vcl::TTimer>(
      u"tm_start", this, {.Interval = 100, .Enabled = false, .OnTimer = [this](TObject* s) { tm_startTimer(s); }});
  SetSeekTiles(false);
  SetTiles(false, false, false);
  Layout();
}

Tfm2100::~Tfm2100() {
  // Clears the pointer only if it still names this form, so that destroying an older one does not
  // lose a newer one.
  if (fm2100 == this) fm2100 = nullptr;
}

// Places everything from the client size. At a height of 600 the strip starts at 525 and the
// picture area is 450 high; at 100 the strip stays at 75, under the header, and the picture area
// is 0 rather than negative.
void Tfm2100::Layout() {
  const int32_t W = ClientWidth();
  const int32_t H = ClientHeight();
  AdvSmoothPanel3->SetBounds(0, 0, W, kHeader);
  Panel202->SetBounds(0, std::max(kHeader, H - kStrip), W, kStrip);
  Panel2010->SetBounds(0, kHeader, W, std::max(0, H - kHeader - kStrip));
  pn_panel99->SetWidth(W);
  // The narrowest film window is 320 wide: the tiles in the first row,
  // the control's buttons, the percentage and the times in the second,
  // close, help and size in the header.
  bt_close->SetBounds(W - 78, 8, 70, 24);
  bt_question->SetBounds(W - 78, 40, 70, 24);
  bt_maxmin->SetBounds(W - 106, 8, 24, 24);
  pb_progress_2100->SetBounds(8, 36, std::max(10, W - 16), 3);
  pn_count->SetBounds(112, 42, 44, 24);
  pn_time->SetBounds(W - 168, 42, 160, 24);
  // The texts start at 86 and leave 110 free for the tiles at the right: 304 wide in a window of
  // 500, and never below 10.
  for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info, lb_hvco_info2}) l->SetWidth(std::max(10, W - 86 - 110));
}

// Layout must come first, since the nested panels are measured from Panel2010. A picture area of
// 500 by 450 gives an outer frame of 460 by 410 and, inside a border of 2, a picture of 456 by
// 406.
void Tfm2100::FrameVideo() {
  Layout();
  if (TMainWindowServices* w = MainWindowServices()) w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 20);
  asp_001->SetBounds(20, 20, std::max(0, Panel2010->Width() - 40), std::max(0, Panel2010->Height() - 40));
  asp_002->SetBounds(0, 0, asp_001->Width(), asp_001->Height());
  asp_003->SetBounds(0, 0, asp_001->Width(), asp_001->Height());
  pn_004->SetBounds(2, 2, std::max(0, asp_001->Width() - 4), std::max(0, asp_001->Height() - 4));
  Panel201->SetBounds(0, 0, pn_004->Width(), pn_004->Height());
}

// Gives an empty text when there is no current entry, when playable is false, or when the entry
// cannot be played now.
std::u16string Tfm2100::EntryFile(const TMainWindowServices& w, bool playable) const {
  const TPlayEntry* e = w.PlayState.Current();
  return e && playable && IsPlayable(w, *e) ? e->File : std::u16string();
}

// ---- Tiles and bars ----

void Tfm2100::SetTiles(bool play, bool pause, bool stop) {
  mp_green->SetEnabled(play);
  mp_yellow->SetEnabled(pause);
  mp_red->SetEnabled(stop);
}

// The same three states for the main window's disc tiles; kept apart from SetTiles because a
// stopped film leaves those alone.
void Tfm2100::SetBarTiles(bool play, bool pause, bool stop) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  ops::SetEnabled(w->Named(u"bts_disc_play_play"), play);
  ops::SetEnabled(w->Named(u"bts_disc_play_pause"), pause);
  ops::SetEnabled(w->Named(u"bts_disc_play_stop"), stop);
}

void Tfm2100::SetSeekTiles(bool on) {
  for (pack::TMetroTile* t : {sb_first, sb_prev, sb_next, sb_last}) t->SetEnabled(on);
}

void Tfm2100::SetProgress(int32_t position) {
  pb_progress_2100->SetPosition(position);
  if (TMainWindowServices* w = MainWindowServices()) MainBars(*w).SetPosition(position);
}

// Callers pass 1 when the control reports no length, and Timer1Timer takes a maximum of 1 as the
// sign to work out no percentage.
void Tfm2100::SetProgressMax(int32_t max) {
  pb_progress_2100->SetMin(0);
  pb_progress_2100->SetMax(max);
  if (TMainWindowServices* w = MainWindowServices()) MainBars(*w).SetRange(max);
}

void Tfm2100::RefreshNowPlaying() {
  // Reuses the main window's resize handler to lay out its now-playing strips again.
  if (TMainWindowServices* w = MainWindowServices()) w->FormResize(w);
}

// ---- Showing and starting ----

void Tfm2100::FormShow(TObject*) {
  // Stopped here and started again as the last step, so showing the form a second time cannot
  // start play halfway through this setup.
  tm_start->SetEnabled(false);
  TMainWindowServices* w = MainWindowServices();
  if (w) {
    // The texts must be loaded before the hints are copied further down, because the hints are
    // taken from two of these labels.
    w->proc_search_all_multi_text(2100, 0, this);
    w->proc_search_all_multi_text(2100, 1, this);
    w->ShowEmptyFormAndClose(this);
    w->Set_MetroForm(this);
    if (auto* loading = w->Named(u"lb_loaddata")) lb_hvco_progname->SetCaption(ops::Caption(loading));
    ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info, lb_hvco_info2});
    for (vcl::TPanel* p : {Panel2010, Panel203, pn_panel99}) p->SetColor(w->vgc_frame);
    pb_progress_2100->SetColor(w->vgc_text);
    // The size tile is offered only when the main window is at least 850 high, the same limit that
    // bt_maxminxClick tests.
    bt_maxmin->SetVisible(w->Height() >= 850);
    bt_close->SetCaption(CloseCaption(*w, bt_close->Caption()));
  }
  FrameVideo();
  bt_maxmin->SetCaption(u"+");
  pn_time->SetColor(vcl::clWhite);
  SetTiles(false, false, false);
  for (pack::TMetroTile* t : {mp_green, mp_yellow, mp_red, sb_first, sb_prev, sb_next, sb_last})
    t->SetHint(lb_filminfohint->Caption());
  bt_maxmin->SetHint(lb_filmbigsmallhint->Caption());
  // Play begins from the timer's tick, after this handler has returned, and not within it.
  tm_start->SetEnabled(true);
}

void Tfm2100::tm_startTimer(TObject*) {
  // Switched off first, so that one showing gives one start even if starting takes longer than the
  // interval.
  tm_start->SetEnabled(false);
  StartPlay();
}

void Tfm2100::StartPlay() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // A failing start moves on to the next entry until one plays or as many
  // failed in a row as the list has entries: a loop, not a recursion, so
  // that a long list of missing files cannot run the stack out.
  for (int32_t guard = 0; guard <= w->PlayState.vgi_play_count + 1; ++guard) {
    // With 3 entries the loop makes at most 5 tries. It usually ends sooner, when an entry plays
    // or AdvanceAfterFailure gives up and has armed Timer2 itself; running out of tries arms it
    // below.
    if (TryStart(*w)) return;
    if (!AdvanceAfterFailure(*w)) return;
  }
  Timer2->SetEnabled(true);
}

// Opens and plays the file name already set on the control, and returns false when a step throws.
// What was shown by then stays as it is, and the caller decides what to do next.
bool Tfm2100::TryStart(TMainWindowServices& w) {
  TPlayState& P = w.PlayState;
  const bool disc = w.vgs_bookmode == u"disc";
  // Drops a seek left over from the previous file; otherwise medplayNotify would apply its start
  // position to this one.
  vgb_seek_pending = false;
  SetSeekTiles(false);
  lb_count->SetCaption(u"0");
  pn_count->SetCaption(u"0 %");
  SetProgress(0);
  bt_maxmin->SetVisible(false);
  vgi_video_width = vgi_video_height = 0;
  vgb_size_large = false;
  try {
    // The control is closed before it is opened again, and inside the try block, so that a failure
    // here is treated like a failing open.
    medplay->Close();
    if (disc) {
      if (const TPlayEntry* e = P.Current()) ops::SetCaption(w.Named(u"pn_play_filename"), e->Title);
      P.vgi_play_walk = 0;
      for (const char16_t* grid : {u"gr_book_data", u"dg_book_image"})
        if (ops::Visible(w.Named(grid))) ops::Repaint(w.Named(grid));
    }
    medplay->Open();
    // The now-playing strips appear only after the file has opened, so an entry that fails to open
    // does not bring them up.
    if (disc) {
      for (const char16_t* strip : {u"pn_metro_disc_listen", u"pn_metro_disc_listenq"})
        ops::SetVisible(w.Named(strip), true);
      ops::SetVisible(w.OnOverlay(u"pn_metro_disc_listenq5000"), true);
      if (ops::Visible(w.Named(u"dg_book_image")) && RefreshDetailLine) RefreshDetailLine();
      const std::u16string hint = ops::Caption(w.Named(u"lb_stop_playing"));
      for (const char16_t* name : {u"bts_disc_play_close", u"bts_disc_play_closeq", u"bts_disc_play_close2"}) {
        ops::SetHint(w.Named(name), hint);
        ops::SetCaption(w.Named(name), u"");
        ops::SetVisible(w.Named(name), true);
      }
      // The overlay's stop tile, hidden while the overlay shows, stops the
      // player as the apps page's does.
      if (vcl::TControl* stop = ops::Control(w.OnOverlay(u"bts_disc_play_closeq5000"))) {
        stop->SetVisible(false);
        // The handler keeps a reference to the main window's services, so those must live as long
        // as this tile can be clicked.
        stop->OnClick = [&w](TObject* s) {
          if (w.bts_disc_play_closeClick) w.bts_disc_play_closeClick(s);
        };
      }
      for (const char16_t* name : {u"lb_playingnow", u"lb_playingnowq"})
        if (vcl::TControl* c = ops::Control(w.Named(name))) c->Font().SetColor(w.vgc_text);
      for (pack::TMetroProgressBar* bar : MainBars(w).Metro) bar->SetColor(w.vgc_text);
      RefreshNowPlaying();
    }
    // Read before SetDisplayRect below replaces it with the panel's size. The right and bottom
    // edges serve as the film's width and height, which bt_maxminxClick uses again later.
    const platform::TRect video = medplay->DisplayRect();
    vgi_video_width = video.Right;
    vgi_video_height = video.Bottom;
    medplay->SetEnabledButtons(vcl::kMPAllButtons);
    if (!disc && w.vgs_bookmode == u"film") {
      if (ops::Visible(w.Named(u"dg_book_image")) && RefreshDetailLine) RefreshDetailLine();
      // The difference between outer and client width is the window's border, which the size
      // calculation needs because SetBounds takes outer sizes.
      const TFilmWindow f =
          FilmStartSize(vgi_video_width, vgi_video_height, Width() - ClientWidth(), w.Width(), w.Height());
      SetBounds(Left(), Top(), f.Width, f.Height);
      w.SetDovraMetroFormPos(this);
      bt_maxmin->SetVisible(w.Height() >= 850);
      FrameVideo();
      vgb_size_large = false;
    }
    // Comes after FrameVideo, since a film has just changed the size of the panel.
    medplay->SetDisplayRect(Panel201->ClientRect());
    const int64_t length = medplay->Length();
    SetProgressMax(length > 0 ? static_cast<int32_t>(length) : 1);
    lb_hvco_progname->SetCaption(ops::Caption(w.Named(u"lb_view_film")) + u" - " +
                                 ops::Caption(w.Named(u"bt_book_film_playit_one")));
    medplay->Play();
    ShowTime(u"actpos");
    // Called directly rather than waiting for the control, so that the tiles, the range and Timer1
    // are set up as soon as play starts.
    medplayNotify(medplay);
    medplay->SetNotify(true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Returns true when another entry has been prepared and a start should be tried. A single file, a
// film or an empty list has no next entry, so Timer2 is armed to report the error and the answer
// is false.
bool Tfm2100::AdvanceAfterFailure(TMainWindowServices& w) {
  TPlayState& P = w.PlayState;
  if (P.vgi_play_mode == 1 || !P.vgb_disc_playing || P.vga_playlist.empty()) {
    Timer2->SetEnabled(true);
    return false;
  }
  // Marked so that IsPlayable skips this entry when the list comes round again; CheckIfDiscPlaying
  // can set it back to OK.
  if (TPlayEntry* e = P.Current()) e->State = u"ERROR";
  // Mode 2 goes through the list in order, and the remaining modes take the mixed step with a
  // random part.
  P.vgi_play_index = P.vgi_play_mode == 2 ? NextAllIndex(P.vgi_play_index, P.vgi_play_last)
                                          : NextMixedIndex(P.vgi_play_index, P.vgi_play_last, Step(P));
  return PrepareEntry(w);
}

// Keeps the step within 0 and vgi_play_last - 1, for example 0 to 3 when the last index is 4. With
// a last index of 0 no random number is asked for.
int32_t Tfm2100::Step(const TPlayState& P) const {
  return P.vgi_play_last > 0 && RandomStep ? std::clamp(RandomStep(P.vgi_play_last), 0, P.vgi_play_last - 1) : 0;
}

// Loads the current entry's file name into the control without opening it. An entry that cannot be
// played still gives true, but with an empty name and one more failure counted; false means that
// the search is over.
bool Tfm2100::PrepareEntry(TMainWindowServices& w) {
  TPlayState& P = w.PlayState;
  // With vgi_play_last 2, three failures in a row bring the counter to 3 and the next call gives
  // up. One playable entry sets the counter back to 0.
  if (P.vgi_play_failures > P.vgi_play_last) {
    Timer2->SetEnabled(true);
    return false;
  }
  const TPlayEntry* e = P.Current();
  if (e && IsPlayable(w, *e)) {
    medplay->SetFileName(e->File);
    P.vgi_play_failures = 0;
  } else {
    medplay->SetFileName(u"");
    ++P.vgi_play_failures;
  }
  medplay->SetStartPos(0);
  medplay->Close();
  return true;
}

// Goes on after a disc has run to its end. Unlike AdvanceAfterFailure it leaves the finished
// entry's state alone, so that entry can play again.
void Tfm2100::medplaynext() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TPlayState& P = w->PlayState;
  if (!P.vgb_disc_playing || P.vgi_play_mode == 1 || P.vga_playlist.empty()) return;
  P.vgi_play_index = P.vgi_play_mode == 2 ? NextAllIndex(P.vgi_play_index, P.vgi_play_last)
                                          : NextMixedIndex(P.vgi_play_index, P.vgi_play_last, Step(P));
  if (PrepareEntry(*w)) StartPlay();
}

void Tfm2100::Timer2Timer(TObject*) {
  // Off at once, as the message below waits for the user and the timer would otherwise fire again
  // every millisecond.
  Timer2->SetEnabled(false);
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (auto* walk = dynamic_cast<vcl::TTimer*>(w->Named(u"tm_play_walk"))) walk->SetEnabled(false);
  // Remembered now, because my_own_close_query clears the flag that the last line of this method
  // depends on.
  const bool discs = w->PlayState.vgb_disc_playing;
  if (discs) my_own_close_query();
  // A form that is not modal is hidden before the message is shown; a modal one stays until Close.
  if (Visible() && !Modal()) Hide();
  w->Hvco_Click(u"[M210001] " + w->TextByKey(u"lb_msg1", 2100, 210001), vcl::mtError, vcl::mbOK, 99999);
  if (!discs) Close();
}

// ---- The control's notifications ----

void Tfm2100::medplayNotify(TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TPlayState& P = w->PlayState;
  switch (medplay->Mode()) {
    case vcl::mpPlaying: {
      SetTiles(false, true, true);
      SetBarTiles(false, true, true);
      // A seek has only set the start position so far; now that the control plays again, it is
      // moved there. The flag is cleared so that later notifications do not jump back.
      if (vgb_seek_pending) {
        medplay->SetPosition(medplay->StartPos());
        medplay->Play();
        vgb_seek_pending = false;
      }
      Timer1->SetEnabled(true);
      const int64_t length = medplay->Length();
      // The range is set before the position, so that the bar does not measure the new position
      // against the old file's length.
      SetProgressMax(length > 0 ? static_cast<int32_t>(length) : 1);
      SetProgress(static_cast<int32_t>(medplay->Position()));
      medplay->SetEnabledButtons(vcl::MPButton(vcl::btPause) | vcl::MPButton(vcl::btStop));
      SetSeekTiles(true);
      if (P.vgb_disc_playing)
        if (auto* walk = dynamic_cast<vcl::TTimer*>(w->Named(u"tm_play_walk"))) walk->SetEnabled(true);
      break;
    }
    case vcl::mpPaused:
      medplay->SetEnabledButtons(vcl::MPButton(vcl::btPause));
      // While paused only the pause tile stays enabled, so it is also the way to resume; play and
      // stop come back with the next playing state.
      SetTiles(false, true, false);
      SetBarTiles(false, true, false);
      break;
    case vcl::mpStopped: {
      SetTiles(true, false, false);
      Timer1->SetEnabled(false);
      // Both are read before the position is set back to 0, because the test for the end of the
      // disc below needs them.
      const int64_t position = medplay->Position();
      const int64_t length = medplay->Length();
      medplay->SetStartPos(0);
      medplay->SetPosition(0);
      SetProgress(0);
      medplay->SetEnabledButtons(vcl::MPButton(vcl::btPlay));
      lb_count->SetCaption(u"0");
      pn_count->SetCaption(u"0 %");
      SetSeekTiles(false);
      // A film is finished here; what follows concerns the main window's strips and the play list.
      if (!P.vgb_disc_playing) break;
      SetBarTiles(true, false, false);
      if (auto* walk = dynamic_cast<vcl::TTimer*>(w->Named(u"tm_play_walk"))) walk->SetEnabled(false);
      if (const TPlayEntry* e = P.Current()) ops::SetCaption(w->Named(u"pn_play_filename"), e->Title);
      RefreshNowPlaying();
      P.vgi_play_walk = 0;
      // Tells the end of the file from a stop by the user. Position 4000 of 9000 is a plain stop
      // and nothing follows; 9000 of 9000 counts as the end. FRanOut covers the case where
      // Timer1Timer stopped play at 100 percent.
      const bool ranOut = FRanOut || (length > 0 && position >= length);
      // Cleared before the next entry starts, as that start leads back into this method.
      FRanOut = false;
      if (ranOut) {
        if (P.vgi_play_mode == 1) {
          if (w->bts_disc_play_closeClick) w->bts_disc_play_closeClick(this);
        } else {
          medplaynext();
        }
      }
      break;
    }
    default:
      break;
  }
}

// A file that goes bad while it plays takes the failure path as a failed
// start does, instead of leaving the player "playing" with its bar up.
void Tfm2100::medplayFailure(TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Stops the progress updates first, so that no tick reads the failed file while the next one is
  // looked for.
  Timer1->SetEnabled(false);
  if (AdvanceAfterFailure(*w)) StartPlay();
}

// Sets buttons and tiles to the state the click is about to bring. The last argument is left
// untouched, so the control's own action still follows, and medplayPostClick then goes by the mode
// really reached.
void Tfm2100::medplayClick(TObject*, vcl::TMPBtnType button, bool&) {
  switch (button) {
    case vcl::btPlay:
      medplay->SetEnabledButtons(vcl::MPButton(vcl::btPause) | vcl::MPButton(vcl::btStop));
      SetTiles(false, true, true);
      break;
    case vcl::btPause:
      medplay->SetEnabledButtons(vcl::MPButton(vcl::btPause));
      SetTiles(false, true, false);
      break;
    case vcl::btStop:
      medplay->SetEnabledButtons(vcl::MPButton(vcl::btPlay));
      SetTiles(true, false, false);
      break;
  }
  medplay->SetNotify(true);
}

void Tfm2100::medplayPostClick(TObject*, vcl::TMPBtnType) {
  medplayNotify(medplay);
  medplay->SetNotify(true);
}

// A file that cannot be played takes the same path as one that breaks off, and returns before the
// tiles would claim that it plays.
void Tfm2100::mp_greenClick(TObject*) {
  try {
    medplay->Play();
  } catch (const std::exception&) {
    medplayFailure(medplay);
    return;
  }
  medplay->SetEnabledButtons(vcl::MPButton(vcl::btPause) | vcl::MPButton(vcl::btStop));
  SetTiles(false, true, true);
  medplay->SetNotify(true);
  medplayNotify(medplay);
}

// The tiles are first set for a pause; medplayNotify then corrects them from the control's real
// mode.
void Tfm2100::mp_yellowClick(TObject*) {
  medplay->Pause();
  medplay->SetEnabledButtons(vcl::MPButton(vcl::btPause));
  SetTiles(false, true, false);
  medplay->SetNotify(true);
  medplayNotify(medplay);
}

// The stop passes through medplayNotify, which winds back to the start. It moves on to the next
// disc only if the position had already reached the end.
void Tfm2100::mp_redClick(TObject*) {
  medplay->Stop();
  medplay->SetEnabledButtons(vcl::MPButton(vcl::btPlay));
  SetTiles(true, false, false);
  medplay->SetNotify(true);
  medplayNotify(medplay);
}

// ---- Progress and times ----

void Tfm2100::Timer1Timer(TObject*) {
  const int64_t length = medplay->Length();
  // Play can reach its end between two ticks; this case still lets the display reach 100 percent
  // although the control has already stopped.
  const bool atEnd = medplay->Mode() == vcl::mpStopped && length > 0 && medplay->Position() >= length;
  if ((medplay->Mode() == vcl::mpPlaying || atEnd) && pb_progress_2100->Max() != 1) {
    const int32_t percent = PlayedPercent(medplay->Position(), length);
    lb_count->SetCaption(platform::IntToStr(percent));
    pn_count->SetCaption(platform::IntToStr(percent) + u" %");
    ShowTime(u"actpos");
  }
  // Ends play by the shown percentage. FRanOut must be set before the notification, which reads it
  // to go on to the next disc; the notification also puts the label back to 0, so the next tick
  // does not stop again.
  if (lb_count->Caption() == u"100") {
    medplay->Stop();
    FRanOut = true;
    medplayNotify(medplay);
    medplay->SetNotify(true);
  }
}

void Tfm2100::ShowTime(const std::u16string& pls_type) {
  // Any text other than "actpos" means the start position, so that a seek can show its target
  // before the control has moved there.
  const int64_t position = pls_type == u"actpos" ? medplay->Position() : medplay->StartPos();
  pb_progress_2100->SetPosition(static_cast<int32_t>(position));
  const TTimeTexts t = TimeTexts(medplay->Length(), position);
  pn_ztime->SetCaption(t.Length);
  pn_ytime->SetCaption(t.Elapsed);
  pn_xtime->SetCaption(t.Remaining);
  if (TMainWindowServices* w = MainWindowServices()) {
    ops::SetCaption(w->Named(u"pn_ytime"), t.Bar);
    const TBars bars = MainBars(*w);
    // A bar in a hidden strip is left alone; one without a parent counts as visible.
    for (pack::TMetroProgressBar* bar : bars.Metro)
      if (bar->Parent() == nullptr || ops::Visible(bar->Parent())) bar->SetPosition(static_cast<int32_t>(position));
    if (bars.Overlay) bars.Overlay->SetPosition(static_cast<int32_t>(position));
  }
}

// ---- Seeks ----

bool Tfm2100::BeginSeek() {
  // At position 0 nothing has been played, so there is nothing to seek in and the caller stops.
  // Otherwise Timer1 is halted, so that its tick does not overwrite the percentage being chosen.
  if (medplay->Position() <= 0) return false;
  Timer1->SetEnabled(false);
  if (medplay->Mode() == vcl::mpPlaying) {
    // A playing file is paused, and its further notification is switched off. Play does not resume
    // by itself: the new position takes effect in medplayNotify when the control plays again.
    medplay->Pause();
    medplayNotify(medplay);
    medplay->SetNotify(false);
  }
  return true;
}

// Turns the percentage into a start position and shows it, but does not move the control;
// vgb_seek_pending leaves that to medplayNotify. Several clicks in a row thus add up in the label
// before one single move.
void Tfm2100::SeekTo(int32_t percent, bool) {
  lb_count->SetCaption(platform::IntToStr(percent));
  pn_count->SetCaption(platform::IntToStr(percent) + u" %");
  medplay->SetStartPos(SeekStart(percent, medplay->Length()));
  pb_progress_2100->SetPosition(static_cast<int32_t>(medplay->StartPos()));
  ShowTime(u"startpos");
  vgb_seek_pending = true;
}

// Sets the start to 0 without going through SeekTo, so the times and the bar follow only when play
// resumes.
void Tfm2100::sb_firstxClick(TObject*) {
  if (!BeginSeek()) return;
  lb_count->SetCaption(u"0");
  pn_count->SetCaption(u"0 %");
  medplay->SetStartPos(0);
  vgb_seek_pending = true;
}

void Tfm2100::sb_prevxClick(TObject*) {
  if (!BeginSeek()) return;
  const int32_t shown = Shown(*lb_count);
  // At 0 the value is kept as it is instead of being stepped back further.
  SeekTo(lb_count->Caption() == u"0" ? shown : SeekBack(shown), false);
}

void Tfm2100::sb_nextxClick(TObject*) {
  if (!BeginSeek()) return;
  const int32_t shown = Shown(*lb_count);
  SeekTo(lb_count->Caption() == u"100" ? shown : SeekOn(shown), false);
}

void Tfm2100::sb_lastxClick(TObject*) {
  if (!BeginSeek()) return;
  // Goes to 99 and not 100, because a label reading 100 would make Timer1Timer end the file at
  // once.
  SeekTo(99, false);
}

// ---- Size, close, help ----

void Tfm2100::bt_maxminxClick(TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (!vgb_size_large) {
    if (w->Height() < 850) return;
    // The video area takes the new height at once (it fills the form
    // between the header and the strip), before the width is worked out.
    const int32_t height = static_cast<int32_t>(std::lround(w->Height() * 0.9));
    // The picture height is worked out beforehand, since the window still has its old size. With a
    // main window 1000 high the target is 900; less a border of 30, the header and the strip, 720
    // remain for the film.
    const TFilmWindow f = FilmLargeSize(vgi_video_width, vgi_video_height, ClientWidth(),
                                        height - (Height() - ClientHeight()) - kHeader - kStrip,
                                        Panel2010->ClientWidth(), w->Width(), w->Height());
    SetBounds(Left(), Top(), f.Width, f.Height);
    w->SetDovraMetroFormPos(this);
    FrameVideo();
    // Must follow FrameVideo, which gives Panel201 the new size that the picture is fitted to.
    medplay->SetDisplayRect(Panel201->ClientRect());
    vgb_size_large = true;
    bt_maxmin->SetCaption(u"-");
  } else {
    // Goes back to the size that TryStart chose, worked out again from the stored film size
    // because the main window may have changed meanwhile.
    const TFilmWindow f =
        FilmStartSize(vgi_video_width, vgi_video_height, Width() - ClientWidth(), w->Width(), w->Height());
    SetBounds(Left(), Top(), f.Width, f.Height);
    w->SetDovraMetroFormPos(this);
    FrameVideo();
    medplay->SetDisplayRect(platform::Rect(0, 0, Panel201->ClientWidth(), Panel201->ClientHeight()));
    vgb_size_large = false;
    bt_maxmin->SetCaption(u"+");
  }
}

void Tfm2100::bt_closexClick(TObject*) {
  Close();
}

// Never refuses to close; it uses the event to release the player first.
void Tfm2100::FormCloseQuery(TObject*, bool& canClose) {
  my_own_close_query();
  canClose = true;
}

// Returns the player to its idle state; used on closing and by Timer2Timer when a disc list has
// failed.
void Tfm2100::my_own_close_query() {
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  // Notifications go off before Stop, so that stopping here is not announced as the end of a disc,
  // which could start the next entry.
  medplay->SetNotify(false);
  medplay->SetFileName(u"");
  if (medplay->Mode() == vcl::mpPlaying) medplay->Stop();
  medplay->SetStartPos(0);
  medplay->Close();
  SetSeekTiles(false);
  lb_count->SetCaption(u"0");
  pn_count->SetCaption(u"0 %");
  SetProgress(0);
  bt_maxmin->SetVisible(false);
  vgi_video_width = vgi_video_height = 0;
  // Marks the end of disc play for the shared state; from here on medplaynext, AdvanceAfterFailure
  // and CloseOrNext start no further entry.
  if (TMainWindowServices* w = MainWindowServices()) w->PlayState.vgb_disc_playing = false;
}

void Tfm2100::FormKeyDown(TObject*, uint16_t& key, vcl::TShiftState) {
  if (key == 112 && bt_question->Enabled()) {
    // The key (112 is F1) is used up here, so nothing else handles it after the help has opened.
    key = 0;
    bt_questionClick(this);
  }
}

void Tfm2100::bt_questionClick(TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (w && w->proc_help) w->proc_help(Caption(), u"fm1101");
}

// ---- Record changes ----

void Tfm2100::CloseOrNext() {
  // Called when the entry now playing may no longer be played. A single disc closes the player, a
  // list moves on through the main window's next command, and without disc play nothing happens.
  TMainWindowServices* w = MainWindowServices();
  if (!w || !w->PlayState.vgb_disc_playing) return;
  if (w->PlayState.vgi_play_mode == 1) {
    if (w->bts_disc_play_closeClick) w->bts_disc_play_closeClick(this);
  } else if (w->bts_disc_play_nextClick) {
    w->bts_disc_play_nextClick(this);
  }
}

// Brings the play list in line with a record that was changed, deleted, lent or returned. Entries
// are matched by their ID as text, and the loop runs on after a match, so a disc listed twice is
// updated twice. The result is 1 in every case.
int32_t Tfm2100::CheckIfDiscPlaying(int32_t vpi_id, const std::u16string& vls_action) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return 1;
  TPlayState& P = w->PlayState;
  const std::u16string id = platform::IntToStr(vpi_id);
  // Takes the smaller of the list's real size and the stored count, with a negative count taken as
  // 0, so the loop stays within the list.
  const size_t n = std::min(P.vga_playlist.size(), static_cast<size_t>(std::max(0, P.vgi_play_count)));
  for (size_t i = 0; i < n; ++i) {
    TPlayEntry& e = P.vga_playlist[i];
    if (e.ID != id) continue;
    const bool current = static_cast<int32_t>(i) == P.vgi_play_index;
    bool playable = false;
    if (vls_action == u"MODIFY") {
      // The file and title may have changed, so the record is read again. If it cannot be read,
      // the entry keeps its old texts and is marked ERROR.
      const std::optional<TDiscRecord> r = ReadDiscRecord(vpi_id);
      if (r) {
        e.File = r->File;
        e.Title = PlayTitleText(r->Title, r->Author ? &*r->Author : nullptr, false);
      }
      // Needs a record that was read, a Lend value of 1 and an existing file; the path tested is
      // the one just copied into the entry.
      playable = r && r->Lend == 1 && w->my_widefile_exist(e.File);
      e.State = playable ? u"OK" : u"ERROR";
      if (playable && current && P.vgb_disc_playing) RefreshNowPlaying();
    } else if (vls_action == u"DELETE" || vls_action == u"LEND-YES") {
      // The entry is marked and not removed, so that vgi_play_index and the other positions in the
      // list stay valid.
      e.State = u"ERROR";
    } else if (vls_action == u"LEND-NO") {
      playable = w->my_widefile_exist(e.File);
      e.State = playable ? u"OK" : u"ERROR";
    } else {
      continue;
    }
    // Only the current entry interrupts play; another one that has become unplayable is simply
    // passed over when its turn comes.
    if (!playable && current) CloseOrNext();
  }
  return 1;
}

}  // namespace dovra
