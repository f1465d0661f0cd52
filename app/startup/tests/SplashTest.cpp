// The splash's first show (folders, monitor and placement, release and
// build, the main window's state), its start data on the form, its clock
// in each language's date form, and its screenshots.
#include <sys/stat.h>

#include <fstream>

#include "app/shell/hv1000.h"
#include "app/startup/Entry.h"
#include "app/startup/Monitors.h"
#include "app/startup/Splash.h"
#include "app/startup/tests/StartupTesting.h"
#include "platform/os/Clock.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
namespace pack = platform::pack;
using platform::vcl::TMonitor;
namespace Testing = platform::vcl::Testing;

// Both rectangles of the fake monitor are the same, so no strip is set aside at an edge. Right and
// bottom are derived: Monitor(1920, 0, 1024, 768) spans 1920 to 2944 across and 0 to 768 down.
TMonitor Monitor(int32_t left, int32_t top, int32_t width, int32_t height, bool primary = false) {
  const platform::TRect r{left, top, left + width, top + height};
  return {r, r, primary};
}

// The two-letter keys run BA to BL for the months and DA to DG for the days, Monday first. Index 2
// of the months is therefore März and index 5 of the days Samstag, which the start data test
// relies on.
const std::vector<std::u16string> kGermanNames = {
    u"BA Januar",   u"BB Februar",    u"BC März",    u"BD April",    u"BE Mai",      u"BF Juni",   u"BG Juli",
    u"BH August",   u"BI September",  u"BJ Oktober", u"BK November", u"BL Dezember", u"DA Montag", u"DB Dienstag",
    u"DC Mittwoch", u"DD Donnerstag", u"DE Freitag", u"DF Samstag",  u"DG Sonntag"};

// Members are destroyed in reverse order, so a splash still open at a test's end goes before the
// fake monitors and the home folders it was shown with, and before the inherited window.
class SplashTest : public StartupFixture {
 protected:
  // The clock is set first because the splash's date and time and the start file's age are both
  // taken against it. The labels and the panel must be on the window before a splash shows, as the
  // first show writes its texts there.
  void SetUp() override {
    seams.clock.SetNow(SaturdayMorning());
    RegisterPackControlKinds();
    for (const char16_t* label :
         {u"lb_tile_info", u"lb_hvco_progname", u"lb_hvco_version", u"lb_meteo_check", u"lb_loaddata"})
      Ensure<vcl::TLabel>(*window, label);
    Ensure<vcl::TPanel>(*window, u"pn_hvco_1000");
  }
  // The start file of the lines, a minute old.
  void StartData(std::vector<std::u16string> lines) { WriteStartFile(home.Background(), kName, lines, 60); }
  // Show does the start's work, so clock, monitors, start file and window must be ready before
  // this call. The reference stays valid until splash is reset or the next call replaces it.
  Tfm0000& ShowSplash() {
    splash = std::make_unique<Tfm0000>(nullptr);
    splash->Show();
    return *splash;
  }
  std::string Caption(vcl::TControl* c) { return Utf8(c->Caption()); }

  // The stamp in the name does not make the file old enough to be read: its age comes from the
  // last write, which StartData puts 60 seconds back.
  static constexpr char kName[] = "dvbg - strt - 20160305090000.txt";
  ScratchHome home;
  // Held by pointer so that a test can end these fakes before it sets up others.
  std::unique_ptr<Testing::FakeMonitors> monitors =
      std::make_unique<Testing::FakeMonitors>(std::vector<TMonitor>{Monitor(0, 0, 1920, 1080, true)});
  std::unique_ptr<Tfm0000> splash;
};

TEST_F(SplashTest, TheFirstShowSetsTheFoldersTheTextsAndTheMainWindow) {
  // The folder exists before the show, so the 0700 expected below has to be set on an existing
  // folder too. Of the three files the show removes the sound and the settings file but keeps the
  // database.
  fs::create_directories(home.Data() / "Dovra");
  for (const char* file : {"dovra.wav", "dovra.ini", "Dovra.adb"}) std::ofstream(home.Data() / "Dovra" / file) << "x";
  // Set to true beforehand, so that the false values expected after the show are its own doing and
  // not just the defaults.
  window->vgb_web_isbn = window->vgb_inet_probed = window->vgb_started = window->vgb_db_texts = true;
  Tfm0000& s = ShowSplash();
  const std::string data = home.Data().string() + "/Dovra/";
  EXPECT_EQ(Utf8(window->vgs_datadir), data);
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Utf8(window->vgs_mydocsdir), home.Documents().string() + "/Dovra");
  EXPECT_EQ(Utf8(window->vgs_commondocsdir), home.Documents().string() + "/");
  EXPECT_FALSE(fs::exists(data + "dovra.wav"));
  EXPECT_FALSE(fs::exists(data + "dovra.ini"));
  EXPECT_TRUE(fs::exists(data + "Dovra.adb"));

  EXPECT_EQ(Caption(s.lb_head), "Dovra 2016");
  EXPECT_EQ(Caption(s.pn_hv_0000), "Dovra 2016");
  EXPECT_EQ(Utf8(window->vgs_progtitle), "Dovra 2016");
  EXPECT_EQ(Caption(s.pn_hv_0000_build), "16.160430");
  EXPECT_EQ(Caption(s.lb_hvco_version), "16.160430");
  EXPECT_EQ(Caption(s.pn_hv_0000_release), "2016");
  EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_build").Caption(), u"16.160430  ");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_tile_info").Caption(), u"Dovra - 16.160430");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_hvco_version").Caption(), u"16.160430");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_hvco_progname").Caption(), u"Dovra 2016");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_meteo_check").Caption(), u"Yes");
  EXPECT_EQ(Utf8(window->vgs_prevform), "NOR-fm0000");
  EXPECT_EQ(window->Width(), 1190);
  EXPECT_EQ(window->Height(), 670);
  EXPECT_TRUE(window->vgb_web_dovra && window->vgb_web_google && window->vgb_web_weather && window->vgb_web_isbn);
  EXPECT_FALSE(window->vgb_inet_probed || window->vgb_inet_online || window->vgb_started || window->vgb_db_texts);
  EXPECT_EQ(Caption(s.lb_hvco_text), "Data processing ...");
  EXPECT_EQ(window->vgi_color_scheme, 0);
  // A scheme of 0 could also be the field's initial value; the recorded call proves that the
  // colours were applied as well.
  EXPECT_NE(std::find(window->Calls.begin(), window->Calls.end(), "colour 0"), window->Calls.end());
  EXPECT_FALSE(s.pg_cfs->Visible());
  EXPECT_TRUE(s.tm_nodb_timer->Enabled());
  EXPECT_EQ(s.tm_nodb_timer->Interval(), 777u);
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crHourGlass);
  EXPECT_EQ(s.Width(), 625);
  EXPECT_EQ(s.Height(), 300);
  // The frame's hooks are routed, the hints' pauses set.
  EXPECT_EQ(vcl::Application()->HintPause(), 150);
  EXPECT_EQ(vcl::Application()->HintHidePause(), 4000);
  int changes = 0;
  // The handler counts in a local variable, so it is taken off again before the test ends. Raising
  // the screen's event by hand shows that it is passed on to the window's own handler.
  window->OnMyScreenFormChange = [&](platform::TObject*) { ++changes; };
  ASSERT_TRUE(vcl::Screen().OnActiveFormChange);
  vcl::Screen().OnActiveFormChange(&s);
  EXPECT_EQ(changes, 1);
  window->OnMyScreenFormChange = nullptr;
  // The splash linked itself: the services' greeting reaches it.
  ASSERT_NE(window->Linked<TSplashLink>(), nullptr);
  EXPECT_EQ(window->Linked<TSplashLink>()->pg_new, s.pg_new);
  s.pg_new->SetPosition(50);
  Testing::Grab(s, u"defaults", "startup_splash_test");
}

// The frame as the main window: its status line, bars, players and top
// line as a start begins, its bottom bar laid out for the first size.
TEST_F(SplashTest, TheFirstShowResetsTheFramesDisplay) {
  // A real frame takes the recording window's place here, created before the splash so that the
  // splash finds it as the main window.
  window.reset();
  Tfm1000 frame(nullptr);
  frame.AfterConstruction();
  frame.SetBounds(0, 0, 1600, 1000);
  // A line left from before, written while the window showed.
  frame.Show();
  frame.show_metro_hint(u"info", u"Left from before");
  frame.Hide();
  // Checks the starting state: without a visible status picture the later expectation that it is
  // hidden would prove nothing.
  ASSERT_TRUE(frame.im_metro_statusb->Visible());
  // A colour unlike the frame's text colour, so that the show has to put vgc_text back.
  frame.lb_bott_hint->Font().SetColor(0x123456);
  frame.lb_bott_hintq->Font().SetColor(0x123456);
  for (vcl::TControl* c :
       std::initializer_list<vcl::TControl*>{frame.pb_progress_mainmenu, frame.pb_progress_mainmenuq,
                                             frame.pn_metro_disc_listen, frame.pn_metro_disc_listenq})
    c->SetVisible(true);
  frame.pn_metro_line->SetCaption(u"x");
  frame.pn_metro_line->SetBorderWidth(3);
  ShowSplash();
  // The status line cleared (the hidden window writes no busy line).
  for (vcl::TLabel* hint : {frame.lb_bott_hint, frame.lb_bott_hintq}) {
    EXPECT_EQ(hint->Caption(), u"");
    EXPECT_EQ(hint->Font().Color(), frame.vgc_text);
  }
  for (pack::TMetroButton* status : {frame.im_metro_statusb, frame.im_metro_statusbq}) {
    EXPECT_FALSE(status->Visible());
    EXPECT_TRUE(status->Picture().Empty());
  }
  for (vcl::TControl* c :
       std::initializer_list<vcl::TControl*>{frame.pb_progress_mainmenu, frame.pb_progress_mainmenuq,
                                             frame.pn_metro_disc_listen, frame.pn_metro_disc_listenq})
    EXPECT_FALSE(c->Visible()) << Utf8(c->Name());
  EXPECT_FALSE(frame.apn_global->Visible());
  EXPECT_EQ(frame.pn_metro_line->Color(), 9789981);
  EXPECT_EQ(frame.pn_metro_line->Caption(), u"");
  EXPECT_EQ(frame.pn_metro_line->BorderWidth(), 0);
  // The frame began at 1600 x 1000, so the bar's top and the clock's left edge below hold only if
  // the layout follows the change to the first size.
  EXPECT_EQ(frame.Width(), 1190);
  EXPECT_EQ(frame.apn_global_bottom->Top(), 564);
  EXPECT_EQ(frame.lb_realtime->Left(), 1033);
  // The frame is local while the splash belongs to the fixture, so the splash must go first or it
  // would outlive its main window.
  splash.reset();
}

TEST_F(SplashTest, TheStartDataOnTheSplash) {
  std::vector<std::u16string> lines = kGermanNames;
  // Two language lines on purpose: the last one wins, so the form speaks DE. The AZ text is long
  // enough to need cutting to the label's width.
  lines.insert(lines.end(),
               {u"F. FR", u"F. DE", u"CA. 3",
                u"AZ. Die Daten Ihres Haushalts werden geladen, die Bücher, die Filme und die Termine des Kalenders"});
  StartData(lines);
  Tfm0000& s = ShowSplash();
  const std::u16string text = s.lb_hvco_text->Caption();
  // Guards the lines below: with fewer than 4 characters the unsigned subtraction would wrap and
  // substr would throw.
  ASSERT_GT(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), u" ...");
  EXPECT_TRUE(text.starts_with(u"Die Daten Ihres Haushalts"));
  vcl::TCanvas canvas;
  // The width depends on the font, so the text is measured in the label's own. Only the part
  // before the 4 characters of " ..." has to fit, within the label's width less 20 pixels.
  canvas.Font.Assign(s.lb_hvco_text->Font());
  EXPECT_LE(canvas.TextWidth(text.substr(0, text.size() - 4)), s.lb_hvco_text->Width() - 20);
  EXPECT_EQ(window->vgi_color_scheme, 3);
  EXPECT_EQ(s.vga_splash_months[2], u"März");
  EXPECT_EQ(s.vga_splash_days[5], u"Samstag");
  EXPECT_EQ(Utf8(s.lb_realdate->Caption()), "Samstag, 5. März 2016");
  s.pg_new->SetPosition(24);
  Testing::Grab(s, u"german", "startup_splash_test");
}

TEST_F(SplashTest, TheClockInEachLanguagesDateForm) {
  // An unknown language such as XX gives the day's name with nothing after it, while a missing one
  // falls back to the English form. The names stay English throughout, as these start files carry
  // no name lines.
  const std::pair<const char16_t*, const char*> cases[] = {{u"EN", "Saturday, March 5, 2016"},
                                                           {u"RO", "Saturday, 5 March 2016"},
                                                           {u"PL", "Saturday, 5 March 2016"},
                                                           {u"XX", "Saturday, "},
                                                           {u"", "Saturday, March 5, 2016"}};
  StartData({u"F. EN"});
  Tfm0000& s = ShowSplash();
  EXPECT_EQ(Caption(s.lb_realtime), "9:05");
  for (const auto& [lang, expected] : cases) {
    SCOPED_TRACE(Utf8(lang));
    // The language is read again at each tick.
    StartData({lang[0] ? u"F. " + std::u16string(lang) : u"CA. 0"});
    // The handler is called directly, so no real interval has to pass. Each turn rewrites the same
    // file, and the new language must reach a splash already on screen.
    s.tm_nodb_timerTimer(nullptr);
    EXPECT_EQ(Caption(s.lb_realdate), expected);
  }
  EXPECT_EQ(SplashDateText(u"März", u"DE", SaturdayMorning()), u"5. März 2016");
  EXPECT_EQ(SplashDateText(u"mars", u"FR", SaturdayMorning()), u"5 mars 2016");
  // A day has 86400000 milliseconds, so the last term adds half of one. The time then lies between
  // two whole milliseconds, and the text must still read 23:59.
  seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(23, 59, 0, 0) + 0.5 / 86400000.0);
  s.tm_nodb_timerTimer(nullptr);
  EXPECT_EQ(Caption(s.lb_realtime), "23:59");
  // Closing stops the clock.
  vcl::TCloseAction action = vcl::caHide;
  s.FormClose(&s, action);
  EXPECT_FALSE(s.tm_nodb_timer->Enabled());
}

// Each row gives the preferred index (-1 for none), the expected choice and how many examined
// monitors can hold 1190 x 670. A width of 1189 misses by one pixel. With ten monitors and number
// 9 preferred, that one is not examined, and the choice is the primary at 0, not the highest
// usable at 8.
TEST(MonitorChoice, TheRulesAsATable) {
  struct Case {
    const char* name;
    std::vector<TMonitor> monitors;
    int32_t preferred;
    int32_t chosen;
    int32_t usable;
  };
  std::vector<TMonitor> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Monitor(i * 1920, 0, 1920, 1080, i == 0));
  const Case cases[] = {
      {"the preferred one too small", {Monitor(0, 0, 1920, 1080, true), Monitor(1920, 0, 1024, 768)}, 1, 0, 1},
      {"the usable one of highest index",
       {Monitor(0, 0, 1024, 768, true), Monitor(1024, 0, 1920, 1080), Monitor(2944, 0, 1920, 1080)},
       0,
       2,
       2},
      {"one monitor", {Monitor(0, 0, 1920, 1080, true)}, 0, 0, 1},
      {"none preferred", {Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 1920, 1080, true)}, -1, 1, 2},
      {"out of range", {Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 1920, 1080, true)}, 5, 1, 2},
      {"none usable", {Monitor(0, 0, 1189, 700, true)}, -1, 0, 0},
      {"ten monitors, nine examined", ten, 9, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMonitorChoice choice = ChooseMonitor(c.monitors, c.preferred, 1190, 670);
    EXPECT_EQ(choice.Chosen, c.chosen);
    EXPECT_EQ(choice.UsableCount, c.usable);
    EXPECT_EQ(choice.Records.size(), std::min<size_t>(c.monitors.size(), 9));
    // The chosen record carries 10 and the others 0. This holds even when none is usable: the
    // choice is then 0 and record 0 is still marked.
    for (const TMonitorRecord& r : choice.Records) EXPECT_EQ(r.Chosen, r.Index == c.chosen ? 10 : 0);
  }
}

// The same choice, now fed by the start file's FB line. A number beyond the monitors, as FB. 2
// with one monitor, ends at 0; no file or a value that is no number counts as no preference.
TEST_F(SplashTest, TheMonitorFromTheStartDataAndThePlacementOnIt) {
  struct Case {
    const char* name;
    std::vector<TMonitor> monitors;
    std::u16string line;  // empty: no start file
    int32_t monitor;
    int32_t usable;
  };
  const Case cases[] = {
      {"preferred too small", {Monitor(0, 0, 1920, 1080, true), Monitor(1920, 0, 1024, 768)}, u"FB. 1", 0, 1},
      {"highest usable",
       {Monitor(0, 0, 1024, 768, true), Monitor(1024, 0, 1920, 1080), Monitor(2944, 0, 1920, 1080)},
       u"FB. 0",
       2,
       2},
      {"one monitor, preferred 2", {Monitor(0, 0, 1920, 1080, true)}, u"FB. 2", 0, 1},
      {"no file", {Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 1920, 1080, true)}, u"", 1, 2},
      {"not a number", {Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 1920, 1080, true)}, u"FB. abc", 1, 2},
      {"too small", {Monitor(0, 0, 1189, 700, true)}, u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left from the turn before would still be read in the cases that have none.
    fs::remove_all(home.Background());
    if (!c.line.empty()) StartData({c.line});
    monitors.reset();  // a scope's fakes end with it
    // Assigning without the reset above would create the new fakes before the old ones end.
    monitors = std::make_unique<Testing::FakeMonitors>(c.monitors);
    window = std::make_unique<TRecordingWindow>();
    ShowSplash();
    EXPECT_EQ(window->vgi_monitor, c.monitor);
    EXPECT_EQ(window->vgi_monitor_count, c.usable);
    // Released before the next turn replaces the window and the monitors it was shown with.
    splash.reset();
  }
  // Two full-HD monitors side by side, the second preferred.
  StartData({u"FB. 1"});
  monitors.reset();
  monitors = std::make_unique<Testing::FakeMonitors>(
      std::vector<TMonitor>{Monitor(0, 0, 1920, 1080, true), Monitor(1920, 0, 1920, 1080)});
  window = std::make_unique<TRecordingWindow>();
  vcl::TForm overlay(nullptr, u"fm5000");
  auto* bar = vcl::Make<TTestBar>(u"pb_progress_mainmenuq5000", &overlay);
  auto* label = vcl::Make<vcl::TLabel>(u"lb_progressq5000", &overlay);
  // The link is how the splash's show reaches the overlay, which must end up exactly over the main
  // window, in place and size.
  window->RegisterLink(TOverlayLink{.Form = &overlay, .pb_progress_mainmenuq5000 = bar, .lb_progressq5000 = label});
  Tfm0000& s = ShowSplash();
  // Centred across on the second monitor: 1920 + (1920 - 625) / 2 = 2567, rounded down. Down, a
  // third of the free height lies above: (1080 - 300) / 3 = 260.
  EXPECT_EQ(s.Left(), 2567);
  EXPECT_EQ(s.Top(), 260);
  // The window is centred both ways: 1920 + (1920 - 1190) / 2 = 2285 and (1080 - 670) / 2 = 205.
  EXPECT_EQ(window->Left(), 2285);
  EXPECT_EQ(window->Top(), 205);
  EXPECT_EQ(overlay.Left(), 2285);
  EXPECT_EQ(overlay.Top(), 205);
  EXPECT_EQ(overlay.Width(), 1190);
  EXPECT_EQ(overlay.Height(), 670);
}

}  // namespace
}  // namespace dovra::testing
