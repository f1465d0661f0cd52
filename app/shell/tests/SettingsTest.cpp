// The settings form fm1090 over a copy of the master: a row of values
// other than the shipped ones fills every control and copy and is written
// back the same, bad stored values load as their nearest entry, the
// change rules, the save's steps and its failure, the folders, the log-on
// entries and the background program (in a scratch autostart folder, with
// recorded processes), and the unit's actions.
#include <fstream>

#include "app/shell/hv1090.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Autostart.h"
#include "platform/os/Drives.h"
#include "platform/os/Processes.h"
#include "platform/os/Settings.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "SettingsTest";

using TRow = std::vector<std::pair<std::u16string, std::u16string>>;

class SettingsTest : public ServicesFixture {
 protected:
  // The form's folder, autostart and program fields are set straight after its construction,
  // before a test can show it or load the settings. Loading writes log-on entries, so with later
  // assignments the entries would not land in the scratch folder.
  void SetUp() override {
    dm = OpenMaster(folder);
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    forms.MessageWindow();
    Answering();
    std::filesystem::create_directories(folder.Path() / "programs");
    std::filesystem::create_directories(folder.Path() / "autostart");
    // The trailing slash belongs to the value: the tests build the program's path by plain
    // joining, as in programs + "dovra_bg".
    programs = platform::Utf8ToUtf16((folder.Path() / "programs").string() + "/");
    autostart = (folder.Path() / "autostart").string();
    form = std::make_unique<Tfm1090>(nullptr);
    form->vgs_own_folder = programs;
    form->vgs_autostart_dir = autostart;
    // The space in this path is deliberate. It makes the log-on entry depend on correct quoting,
    // which the autostart test reads back.
    form->vgs_program_file = u"/opt/dovra/my dovra";
    // The main window's routines are replaced by recorders, so a save can be checked for which
    // steps it called and in what order, without their work being done. Rows such a routine would
    // create therefore do not appear in the tables.
    window->tm_planTimer = [this](platform::TObject*) { slots.push_back(u"tm_planTimer"); };
    window->proc_block_finance_check = [this](platform::TObject*) { slots.push_back(u"proc_block_finance_check"); };
    window->Load_Over_Data_Grid_Info = [this](platform::TObject*) { slots.push_back(u"Load_Over_Data_Grid_Info"); };
    window->Medc_Fill_Usage_Table = [this](platform::TObject*) { slots.push_back(u"Medc_Fill_Usage_Table"); };
    // Only the kind is recorded; the two other arguments are dropped, so the tests say nothing
    // about them.
    window->background_export_details = [this](const std::u16string& kind, const std::u16string&,
                                               const std::u16string&) {
      slots.push_back(u"background_export_details " + kind);
    };
  }
  // Every box is answered: the next of answers, else Yes where it is asked,
  // else OK; its code is kept in asked.
  void Answering() {
    // The handler registers itself again before it clicks, so a second box opened as a result of
    // that click finds an answer waiting.
    seams.driver.OnModal(u"fm9910", [this](vcl::TForm& f) {
      Answering();  // for the next box
      // A box without the caption label still adds an empty entry, which keeps the length of asked
      // equal to the number of boxes answered.
      asked.push_back(f.FindComponent(u"lb_form2_caption")
                          ? static_cast<vcl::TLabel*>(f.FindComponent(u"lb_form2_caption"))->Caption()
                          : u"");
      std::u16string button;
      // Answers are used up from the front, and one that no box consumed stays for the next box.
      // Tests therefore assign the list just before the action that asks.
      if (!answers.empty()) {
        button = answers.front();
        answers.erase(answers.begin());
      } else {
        // Yes where it is asked, else OK.
        button = f.FindComponent(u"bt_yes") && static_cast<vcl::TControl*>(f.FindComponent(u"bt_yes"))->Visible()
                     ? u"bt_yes"
                     : u"bt_ok";
      }
      Testing::Click(f, button);
    });
  }
  void TearDown() override {
    // The form goes first, while the window and the data module it works with still exist; the
    // base fixture is taken down after it.
    form.reset();
    ServicesFixture::TearDown();
  }

  // The stream is a temporary, so the file is flushed and closed when the statement ends and is on
  // disk by the time the caller goes on.
  void BackgroundFile() { std::ofstream(folder.Path() / "programs" / "dovra_bg") << "#!/bin/sh\n"; }

  // Writes the columns into the first row of the table.
  static void Write(dve::TDVETable& t, const TRow& values) {
    // Opens the table on demand, so a test may call this before the form has touched it. Columns
    // not named in values keep what they hold, and the values go in as text whatever the column's
    // type.
    if (!t.Active()) t.Open();
    t.First();
    t.Edit();
    for (const auto& [column, value] : values) t.FieldByName(column)->SetAsWideString(value);
    t.Post();
  }
  // Returns the whole first row as name and text pairs in field order. Comparing two such rows
  // with == therefore catches a change in any column, including ones the test does not name.
  static TRow Read(dve::TDVETable& t) {
    if (!t.Active()) t.Open();
    // The refresh comes before the reading so that the comparison is made with the stored row and
    // not with what the table had buffered.
    t.Refresh();
    t.First();
    TRow row;
    for (int32_t i = 0; i < t.FieldCount(); ++i)
      row.emplace_back(t.Fields(i)->FieldName(), t.Fields(i)->AsWideString());
    return row;
  }
  // Unlike Read, this does not open the table, so it must already be open when a test calls it.
  std::u16string Column(const char16_t* name) {
    dve::TDVETable& t = *dm->tbhv_syst_master;
    t.Refresh();
    t.First();
    return t.FieldByName(name)->AsWideString();
  }
  static std::u16string Chosen(vcl::TComboBox* c) {
    // An empty choice has index -1, which is no valid position in the list. The placeholder text
    // lets such a case fail as a readable mismatch.
    return c->ItemIndex() < 0 ? u"(none)" : c->Items().Strings(c->ItemIndex());
  }
  // The user's choice of an entry: the combo's change runs.
  static void Choose(vcl::TComboBox* c, std::u16string_view text) {
    const int32_t index = c->Items().IndexOf(std::u16string(text));
    // A failed assertion here leaves this helper alone; the calling test runs on with the combo
    // unchanged.
    ASSERT_GE(index, 0) << platform::Utf16ToUtf8(text);
    c->SetItemIndex(index);
    // The handler is called by hand after the index is set, since it is the handler that carries
    // the change rules under test. Setting the index alone stands for a value placed by the
    // program, not by the user.
    if (c->OnChange) c->OnChange(c);
  }
  // Choosing by position suits lists whose wording depends on the language. There is no range
  // check here, so the index must exist in the list.
  static void Choose(vcl::TComboBox* c, int32_t index) {
    c->SetItemIndex(index);
    if (c->OnChange) c->OnChange(c);
  }
  std::vector<std::u16string> Run(std::u16string_view sql) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SQL().Add(std::u16string(sql));
    std::vector<std::u16string> rows;
    // The test is on the first six characters, in lower case. A statement written as "SELECT"
    // would be executed and give back no rows, so queries passed here must start with "select".
    if (sql.substr(0, 6) != u"select") {
      q.ExecSQL();
      return rows;
    }
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      std::u16string row;
      // Columns are joined with a bar, so a row holding A and False comes back as "A|False". A
      // single column has no bar.
      for (int32_t i = 0; i < q.FieldCount(); ++i) row += (i ? u"|" : u"") + q.Fields(i)->AsWideString();
      rows.push_back(row);
    }
    return rows;
  }

  // A statement whose one parameter is a date.
  void RunDated(const std::u16string& sql, double date) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SQL().Add(sql);
    // The date is bound as a parameter, which keeps the statement free of any date format. The SQL
    // must hold at least one parameter, as the first is taken without a check.
    q.Params()[0]->SetAsDateTime(date);
    q.ExecSQL();
  }
  double DateOf(std::u16string_view sql) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SQL().Add(std::u16string(sql));
    q.Open();
    q.First();
    // With no row the result is -1, a value none of the dates expected in these tests has.
    return q.Eof() ? -1 : q.Fields(0)->AsDateTime();
  }

  // A row with a value other than the shipped one in every column the form
  // shows or keeps.
  const TRow kFullRow = {{u"hv_syst_master_allow_hint", u"True"},
                         {u"hv_syst_master_allow_meteo", u"True"},
                         {u"hv_syst_master_alpha_rightyn", u"True"},
                         {u"hv_syst_master_autofill", u"True"},
                         {u"hv_syst_master_autorun", u"True"},
                         {u"hv_syst_master_background_exe", u"True"},
                         {u"hv_syst_master_backup_auto", u"True"},
                         {u"hv_syst_master_block_finance", u"True"},
                         {u"hv_syst_master_book_labelyn", u"True"},
                         {u"hv_syst_master_book_readyn", u"True"},
                         {u"hv_syst_master_clean_auto", u"True"},
                         {u"hv_syst_master_compact_auto", u"True"},
                         {u"hv_syst_master_disc_labelyn", u"True"},
                         {u"hv_syst_master_disc_readyn", u"True"},
                         {u"hv_syst_master_film_labelyn", u"True"},
                         {u"hv_syst_master_film_readyn", u"True"},
                         {u"hv_syst_master_over_view", u"True"},
                         {u"hv_syst_master_todo_open_only", u"True"},
                         {u"hv_syst_master_toolbar_show", u"True"},
                         {u"hv_syst_master_validate_clicks", u"True"},
                         {u"hv_syst_master_small_icon", u"True"},
                         {u"hv_syst_master_internet", u"True"},
                         {u"hv_syst_master_keep_plan_alerts_days", u"3"},
                         {u"hv_syst_master_over_start", u"4"},
                         {u"hv_syst_master_peop_signal", u"7"},
                         {u"hv_syst_master_todo_signal", u"2"},
                         {u"hv_syst_master_medc_early_time", u"630"},
                         {u"hv_syst_master_medc_morning_time", u"945"},
                         {u"hv_syst_master_medc_noon_time", u"1315"},
                         {u"hv_syst_master_medc_evening_time", u"1700"},
                         {u"hv_syst_master_medc_late_time", u"2245"},
                         {u"hv_syst_master_backup_frequency", u"3"},
                         {u"hv_syst_master_clean_frequency", u"9"},
                         {u"hv_syst_master_compact_frequency", u"6"},
                         {u"hv_syst_master_lang_code", u"DE"}};
  // These folders are not created by the tests; the form is expected to show and keep the text as
  // stored.
  const TRow kFolders = {{u"hv_syst_directory_backup", u"/home/u/Backups"},
                         {u"hv_syst_directory_import", u"/home/u/In"},
                         {u"hv_syst_directory_export", u"/home/u/Out"},
                         {u"hv_syst_directory_report", u"/home/u/Reports"}};

  // Members are destroyed in reverse order, so the scratch folder outlives the data module whose
  // tables lie in it. Keep it declared before dm and form.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1090> form;
  std::u16string programs;
  std::string autostart;
  platform::RecordingProcesses processes;
  // The scoped object holds the recorder for as long as the fixture lives. It has to be declared
  // after processes, so that it is built later and gone earlier; the registry pair below follows
  // the same order.
  platform::ScopedProcesses useProcesses{processes};
  platform::MemoryRegistry registry;
  platform::ScopedRegistry useRegistry{registry};
  std::vector<std::u16string> asked;    // the codes of the boxes shown
  std::vector<std::u16string> answers;  // the buttons clicked, in turn (then OK)
  std::vector<std::u16string> slots;    // the main window's slots called
};

TEST_F(SettingsTest, AFullRowFillsEveryControlAndCopyAndAnUnchangedSaveWritesItBack) {
  // The file must exist before the form loads. Without it the background setting would be shown as
  // No although the row says True, and the check of item 0 below would fail.
  BackgroundFile();
  Write(*dm->tbhv_syst_master, kFullRow);
  Write(*dm->tbhv_syst_directory, kFolders);
  form->Show();
  Tfm1090& f = *form;
  // Item 0 is Yes everywhere.
  for (vcl::TComboBox* c :
       {f.cx_sett_allow_hint,   f.cx_sett_allow_meteo,     f.cx_sett_glob_alpha_right,  f.cx_sett_glob_autofill,
        f.cx_sett_glob_autorun, f.cx_sett_glob_background, f.cx_sett_glob_mt_backup,    f.cx_sett_block_finance,
        f.cx_sett_book_labelyn, f.cx_sett_book_readyn,     f.cx_sett_glob_mt_clean,     f.cx_sett_glob_mt_compact,
        f.cx_sett_disc_labelyn, f.cx_sett_disc_readyn,     f.cx_sett_film_labelyn,      f.cx_sett_film_readyn,
        f.cx_sett_glob_view,    f.cx_sett_todo_openyn,     f.cx_sett_glob_show_toolbar, f.cx_sett_glob_hvco_click,
        f.cx_sett_glob_iconsize})
    EXPECT_EQ(c->ItemIndex(), 0) << platform::Utf16ToUtf8(c->Name());
  // Intake times are stored as hour times 100 plus minutes and shown in two combos with two
  // digits: 945 gives "09" and "45", 1700 gives "17" and "00".
  const std::pair<vcl::TComboBox*, std::u16string> shown[] = {{f.cx_sett_plan_signal, u"3"},
                                                              {f.cx_sett_peop_signal, u"7"},
                                                              {f.cx_sett_todo_signal, u"2"},
                                                              {f.cx_sett_glob_dt_backup, u"3"},
                                                              {f.cx_sett_glob_dt_clean, u"9"},
                                                              {f.cx_sett_glob_dt_compact, u"6"},
                                                              {f.cx_hour[0], u"06"},
                                                              {f.cx_minu[0], u"30"},
                                                              {f.cx_hour[1], u"09"},
                                                              {f.cx_minu[1], u"45"},
                                                              {f.cx_hour[2], u"13"},
                                                              {f.cx_minu[2], u"15"},
                                                              {f.cx_hour[3], u"17"},
                                                              {f.cx_minu[3], u"00"},
                                                              {f.cx_hour[4], u"22"},
                                                              {f.cx_minu[4], u"45"},
                                                              {f.cx_sett_glob_language, u"DE - Deutsch"}};
  for (const auto& [combo, text] : shown) EXPECT_EQ(Chosen(combo), text) << platform::Utf16ToUtf8(combo->Name());
  EXPECT_EQ(f.cx_sett_glob_start->ItemIndex(), 4);
  EXPECT_EQ(f.vgi_start_page, 4);
  EXPECT_EQ(f.vgi_plan_alert_days, 3);
  EXPECT_EQ(f.vgi_peop_signal, 7);
  EXPECT_EQ(f.vgi_todo_signal, 2);
  EXPECT_EQ(f.vga_medc_times, (std::array<int32_t, 5>{630, 945, 1315, 1700, 2245}));
  EXPECT_EQ(f.vgs_lang, u"DE");
  // These are the form's own copies. The confirmation and weather flags live on the main window
  // and are checked there, a few lines further down.
  for (bool copy :
       {f.vgb_allow_hint, f.vgb_allow_meteo, f.vgb_alpha_right, f.vgb_autofill, f.vgb_autorun, f.vgb_backup_auto,
        f.vgb_block_finance, f.vgb_book_label_open, f.vgb_book_read_yes, f.vgb_clean_auto, f.vgb_compact_auto,
        f.vgb_disc_label_open, f.vgb_disc_read_yes, f.vgb_film_label_open, f.vgb_film_read_yes, f.vgb_todo_open_only,
        f.vgb_small_icons, f.vgb_internet})
    EXPECT_TRUE(copy);
  // Kept in the row, never applied.
  EXPECT_FALSE(f.vgb_over_view);
  // The row holds True for both columns while the copies stay false. The comparison of whole rows
  // after the save shows that the stored True survives all the same.
  EXPECT_FALSE(f.vgb_show_toolbar);
  EXPECT_TRUE(window->vgb_validate_clicks);
  EXPECT_TRUE(window->vgb_meteo_ok);
  EXPECT_EQ(f.pn_diry_backup->Caption(), u"/home/u/Backups");
  EXPECT_EQ(f.pn_diry_report->Caption(), u"/home/u/Reports");
  EXPECT_EQ(f.pn_diry_exe->Caption(), programs);
  // The import folder is checked through the main window's copy, so this also shows that loading
  // passes folders on beyond the form.
  EXPECT_EQ(window->vgs_dir_import, u"/home/u/In");
  // The log-on entries follow the row.
  EXPECT_EQ(platform::ReadAutostartValue(autostart, kAutorunValue), u"/opt/dovra/my dovra");
  EXPECT_EQ(platform::ReadAutostartValue(autostart, kBackgroundValue), programs + u"dovra_bg");
  for (int32_t page = 0; page < f.pc_sett->PageCount(); ++page) {
    f.pc_sett->SetActivePageIndex(page);
    Testing::Grab(f, platform::IntToStr(page), kTest);
  }

  // The reference is taken after the form has loaded, not from kFullRow, so it covers the columns
  // that the test did not set as well.
  const TRow master = Read(*dm->tbhv_syst_master);
  const TRow directory = Read(*dm->tbhv_syst_directory);
  // One answer is enough for two boxes: Yes goes to the question, and the second box falls back to
  // the default button.
  answers = {u"bt_yes"};
  f.bt_savexClick(nullptr);
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"[M109001] ", u"[M109002] "}));
  // Nothing was changed in the controls, so the save rebuilds the row from what they show. A
  // control that lost or rounded its value on loading would turn up here as a difference.
  EXPECT_EQ(Read(*dm->tbhv_syst_master), master);
  EXPECT_EQ(Read(*dm->tbhv_syst_directory), directory);
  // A save that succeeds closes the form, which is why tests that save twice show it again.
  EXPECT_FALSE(f.Visible());
}

TEST_F(SettingsTest, EveryControlLiesInsideItsPageAndNoneOverlap) {
  form->Show();
  for (int32_t page = 0; page < form->pc_sett->PageCount(); ++page) {
    form->pc_sett->SetActivePageIndex(page);
    vcl::TWinControl* sheet = form->pc_sett->Pages(page);
    SCOPED_TRACE(platform::Utf16ToUtf8(sheet->Name()));
    // Hidden controls are left out, so two controls may share a place as long as they are not
    // visible together.
    std::vector<vcl::TControl*> shown;
    for (int32_t i = 0; i < sheet->ControlCount(); ++i)
      if (sheet->Controls(i)->Visible()) shown.push_back(sheet->Controls(i));
    // Guards the loops below, which would pass without checking anything on a page with no visible
    // controls.
    EXPECT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
      const platform::TRect r = shown[i]->BoundsRect();
      EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= sheet->ClientWidth() && r.Bottom <= sheet->ClientHeight())
          << platform::Utf16ToUtf8(shown[i]->Name());
      // Starting at i + 1 compares a pair once and keeps a control from being compared with
      // itself.
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const platform::TRect o = shown[j]->BoundsRect();
        // Two rectangles are apart if one ends at or before the start of the other in either
        // direction. Touching edges are allowed: a right edge of 100 and a left edge of 100 do not
        // overlap.
        const bool apart = r.Right <= o.Left || o.Right <= r.Left || r.Bottom <= o.Top || o.Bottom <= r.Top;
        EXPECT_TRUE(apart) << platform::Utf16ToUtf8(shown[i]->Name()) << " / "
                           << platform::Utf16ToUtf8(shown[j]->Name());
      }
    }
  }
}

// The hour and minute combos are joined into one number on saving: "06" and "30" become 630,
// without a leading zero, and "22" and "45" become 2245.
TEST_F(SettingsTest, IntakeTimesAreTheHourAndQuarterChosen) {
  form->Show();
  const struct {
    size_t intake;
    const char16_t* hour;
    const char16_t* minute;
    const char16_t* column;
    const char16_t* stored;
  } cases[] = {{0, u"06", u"30", u"hv_syst_master_medc_early_time", u"630"},
               {2, u"13", u"15", u"hv_syst_master_medc_noon_time", u"1315"},
               {4, u"22", u"45", u"hv_syst_master_medc_late_time", u"2245"}};
  // All choices are made before the single save, so an intake that wrote into another one's combo
  // or column would be noticed.
  for (const auto& c : cases) {
    Choose(form->cx_hour[c.intake], c.hour);
    Choose(form->cx_minu[c.intake], c.minute);
  }
  form->bt_savexClick(nullptr);
  for (const auto& c : cases) EXPECT_EQ(Column(c.column), c.stored) << platform::Utf16ToUtf8(c.column);
}

TEST_F(SettingsTest, BadStoredValuesLoadAsTheNearestEntryAndTheRowIsMendedOnlyBySaving) {
  // The window's language is set apart from the default because the stored code XX matches no
  // entry. The form then falls back to the current language, and DE shows that this is not merely
  // the first or the usual one.
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  Write(*dm->tbhv_syst_master, {{u"hv_syst_master_over_start", u"99"},
                                {u"hv_syst_master_backup_auto", u"True"},
                                {u"hv_syst_master_backup_frequency", u"0"},
                                {u"hv_syst_master_compact_frequency", u"50"},
                                {u"hv_syst_master_todo_signal", u"-3"},
                                {u"hv_syst_master_keep_plan_alerts_days", u"9"},
                                {u"hv_syst_master_medc_early_time", u"945"},
                                {u"hv_syst_master_lang_code", u"XX"},
                                {u"hv_syst_master_icontray", u"False"},
                                {u"hv_syst_master_wave", u"False"}});
  const TRow before = Read(*dm->tbhv_syst_master);
  form->Show();
  Tfm1090& f = *form;
  // An unknown start page falls back to entry 0, while the numbers below are clamped to the ends
  // of their lists: 0 days becomes 1, 50 becomes 10, -3 becomes 0 and 9 becomes 5.
  EXPECT_EQ(f.cx_sett_glob_start->ItemIndex(), 0);
  EXPECT_EQ(Chosen(f.cx_sett_glob_dt_backup), u"1");
  EXPECT_EQ(Chosen(f.cx_sett_glob_dt_compact), u"10");
  EXPECT_EQ(Chosen(f.cx_sett_todo_signal), u"0");
  EXPECT_EQ(Chosen(f.cx_sett_plan_signal), u"5");
  // Hour and minute fall back separately. For the stored 945, hour 09 is not kept for the early
  // intake and becomes 06, while minute 45 is kept, so the save below writes 645.
  EXPECT_EQ(Chosen(f.cx_hour[0]) + u":" + Chosen(f.cx_minu[0]), u"06:45");
  // Comparing the first two letters is enough, since the entry begins with its language code.
  EXPECT_EQ(f.cx_sett_glob_language->Items().Strings(f.cx_sett_glob_language->ItemIndex()).substr(0, 2), u"DE");
  // The corrections exist in the controls alone at this point. Loading must not post them, or
  // merely opening the form would change the user's row.
  EXPECT_EQ(Read(*dm->tbhv_syst_master), before);

  // The save takes its values from the controls, and so the corrected entries replace the bad ones
  // in the row.
  f.bt_savexClick(nullptr);
  const std::pair<const char16_t*, const char16_t*> saved[] = {{u"hv_syst_master_over_start", u"0"},
                                                               {u"hv_syst_master_backup_frequency", u"1"},
                                                               {u"hv_syst_master_compact_frequency", u"10"},
                                                               {u"hv_syst_master_todo_signal", u"0"},
                                                               {u"hv_syst_master_keep_plan_alerts_days", u"5"},
                                                               {u"hv_syst_master_medc_early_time", u"645"},
                                                               {u"hv_syst_master_lang_code", u"DE"}};
  for (const auto& [column, value] : saved) EXPECT_EQ(Column(column), value) << platform::Utf16ToUtf8(column);
}

TEST_F(SettingsTest, AStartOnTheFourthCollectionWhileItIsOffIsPostedAsTheStartScreen) {
  Write(*dm->tbhv_syst_master, {{u"hv_syst_master_over_start", u"15"}});
  // Loading runs here without the form being shown or saved, and yet the row changes. This start
  // page is the exception to the rule of the test above, where a start page of 99 is shown as 0
  // but left in the row.
  form->proc_global_Load_Settings(nullptr);
  EXPECT_EQ(Column(u"hv_syst_master_over_start"), u"0");
  EXPECT_EQ(form->vgi_start_page, 0);
}

TEST_F(SettingsTest, TheOneClickMarkStandsBetweenDateAndLanguageOnlyWhileConfirmationsAreOff) {
  // Both passes use the same window, with confirmations off first. The second pass thus also shows
  // that a mark set earlier is taken away again.
  for (const bool confirmations : {false, true}) {
    SCOPED_TRACE(confirmations);
    Write(*dm->tbhv_syst_master, {{u"hv_syst_master_validate_clicks", confirmations ? u"True" : u"False"}});
    form->proc_global_Load_Settings(nullptr);
    // The parts are read from their own panels and then looked for in the summary, so the test
    // depends on neither the wording of the mark nor the format of the date.
    const std::u16string mark = window->Get<vcl::TPanel>(u"pn_bott_hvco_click").Caption();
    const std::u16string summary = window->Get<vcl::TPanel>(u"pn_bott_allinfo").Caption();
    const std::u16string date = window->Get<vcl::TLabel>(u"lbs_system_date").Caption();
    const std::u16string lang = window->Get<vcl::TPanel>(u"pn_bott_lang").Caption();
    if (confirmations) {
      EXPECT_EQ(mark, u"");
      // With no mark, date and language must be direct neighbours; an empty part between two bars
      // would fail the search.
      EXPECT_NE(summary.find(date + u" | " + lang), std::u16string::npos) << platform::Utf16ToUtf8(summary);
    } else {
      EXPECT_NE(mark, u"");
      EXPECT_NE(summary.find(date + u" | " + mark + u" | " + lang), std::u16string::npos)
          << platform::Utf16ToUtf8(summary);
    }
  }
}

TEST_F(SettingsTest, ChangesFollowTheRulesAndClosingWithChangesAsks) {
  Write(*dm->tbhv_syst_master, {{u"hv_syst_master_validate_clicks", u"False"}});
  form->Show();
  Tfm1090& f = *form;
  Choose(f.cx_sett_glob_start, 12);  // the bank
  EXPECT_EQ(f.cx_sett_glob_start->ItemIndex(), 12);
  // Item 0 is Yes, so this hides the bank. The start page just chosen is no longer available and
  // goes back to entry 0.
  Choose(f.cx_sett_block_finance, 0);
  EXPECT_EQ(f.cx_sett_glob_start->ItemIndex(), 0) << "a hidden bank is no start page";
  // Item 1 is No. Backup is switched off first so that the next choice has something to switch on
  // again.
  Choose(f.cx_sett_glob_mt_backup, 1);
  Choose(f.cx_sett_glob_mt_compact, 0);
  EXPECT_EQ(f.cx_sett_glob_mt_backup->ItemIndex(), 0) << "compaction needs a backup";
  // Switching cleaning off disables its own interval. The backup interval stays enabled, because
  // compaction has just forced backup back to Yes.
  Choose(f.cx_sett_glob_mt_clean, 1);
  EXPECT_FALSE(f.cx_sett_glob_dt_clean->Enabled());
  EXPECT_TRUE(f.cx_sett_glob_dt_backup->Enabled());
  EXPECT_TRUE(f.vgb_sett_changed);
  // The expected text is built from the form's base caption and the window's text table, which
  // keeps the check independent of the language.
  EXPECT_EQ(f.lb_hvco_info->Caption(),
            f.vgs_recmod_base + u" " + *window->Texts().FindExact(u"pn_peop_recmod", 1220, 11));
  // Boxes are off in the shipped row; the close asks all the same.
  ASSERT_FALSE(window->vgb_validate_clicks);
  answers = {u"bt_no"};
  // The answer No cancels the close, so the form stays visible with its changes.
  f.Close();
  EXPECT_EQ(asked, std::vector<std::u16string>{u"[M109003] "});
  EXPECT_TRUE(f.Visible());
}

TEST_F(SettingsTest, SavingAsksFirstAndAppliesEveryStepInOrder) {
  // The two day counts start equal, at 5. The first gives the save a known value to compare with,
  // the second sets how far ahead of the birthday below its notice is dated.
  Write(*dm->tbhv_syst_master, {{u"hv_syst_master_validate_clicks", u"True"},
                                {u"hv_syst_master_keep_plan_alerts_days", u"5"},
                                {u"hv_syst_master_peop_signal", u"5"}});
  RunDated(u"insert into hv_peop_anni (hv_peop_anni_date, hv_peop_anni_name) values (:d, 'Anna')",
           platform::EncodeDate(2016, 3, 20));
  for (const char16_t* row : {u"('plan', 'one')", u"('plan', 'two')", u"('todo', 'three')"})
    Run(std::u16string(u"insert into hv_syst_alert (hv_syst_alert_view, hv_syst_alert_message) values ") + row);
  for (const char16_t* row : {u"('A', true)", u"('B', true)"})
    Run(std::u16string(u"insert into hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) values ") + row);
  form->Show();
  const TRow before = Read(*dm->tbhv_syst_master);
  // A No at the first box has to stop the save before any effect: the row is unchanged, no slot
  // has been called and the form is still open.
  answers = {u"bt_no"};
  form->bt_savexClick(nullptr);
  EXPECT_EQ(asked, std::vector<std::u16string>{u"[M109001] "});
  EXPECT_EQ(Read(*dm->tbhv_syst_master), before);
  EXPECT_TRUE(slots.empty());
  EXPECT_TRUE(form->Visible());

  // Days unchanged: the calendar's alarms stay.
  asked.clear();
  answers = {u"bt_yes"};
  form->bt_savexClick(nullptr);
  EXPECT_EQ(Run(u"select count(*) from hv_syst_alert where hv_syst_alert_view = 'plan'"),
            std::vector<std::u16string>{u"2"});
  // Counted instead of comparing the whole list, since the save calls other slots even when the
  // calendar's days are the same.
  EXPECT_EQ(std::count(slots.begin(), slots.end(), u"tm_planTimer"), 0);
  // The notice date is the birthday less the signal days: 20 March minus 5 days is 15 March.
  EXPECT_EQ(DateOf(u"select hv_peop_anni_info_date from hv_peop_anni"), platform::EncodeDate(2016, 3, 15));

  // 5 -> 3 days: the calendar's alarms are made again.
  form->Show();
  asked.clear();
  // Cleared so that the list compared below holds the calls of this save alone.
  slots.clear();
  Choose(form->cx_sett_plan_signal, u"3");
  answers = {u"bt_yes"};
  form->bt_savexClick(nullptr);
  // Both calendar alerts are gone and the to-do alert is left. None come back here because the
  // timer that would make them is a recorder.
  EXPECT_EQ(Run(u"select hv_syst_alert_view from hv_syst_alert"), std::vector<std::u16string>{u"todo"});
  // Both rows started with the done mark set. The mark is taken off category A, so its alarm can
  // be raised again, while category B keeps it.
  EXPECT_EQ(Run(u"select hv_plan_hist_catg, hv_plan_hist_alert_done from hv_plan_hist order by hv_plan_hist_catg"),
            (std::vector<std::u16string>{u"A|False", u"B|True"}));
  // The order is part of the check: the calendar's timer comes first, before the bank check and
  // the overview, and the medicine table is filled last.
  EXPECT_EQ(slots, (std::vector<std::u16string>{u"tm_planTimer", u"proc_block_finance_check",
                                                u"Load_Over_Data_Grid_Info", u"background_export_details strt",
                                                u"background_export_details medc", u"background_export_details todo",
                                                u"background_export_details peop", u"Medc_Fill_Usage_Table"}));
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"[M109001] ", u"[M109002] "}));
}

TEST_F(SettingsTest, ALanguageChosenIsSwitchedToAndStoredAtTheClose) {
  // The clock is fixed because the date checked at the end is worked out from it.
  seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 0, 0, 0));
  const double marketing = DateOf(u"select hv_syst_master_marketing from hv_syst_master");
  form->Show();
  form->Close();
  // Showing and closing without a choice must leave the date as it was.
  EXPECT_EQ(DateOf(u"select hv_syst_master_marketing from hv_syst_master"), marketing) << "no switch, no new check";

  form->Show();
  Choose(form->cx_sett_glob_language, u"DE - Deutsch");
  // The change flag is cleared by hand so that the close does not ask. The language is switched
  // even so, which shows that the switch does not hang on this flag.
  form->vgb_sett_changed = false;
  form->Close();
  EXPECT_EQ(window->CurrentLanguage(), u"DE");
  EXPECT_EQ(Column(u"hv_syst_master_lang_code"), u"DE");
  // The switch sets the date to 90 days before now: from 5 March 2016, 9:00, that is 6 December
  // 2015, 9:00.
  EXPECT_DOUBLE_EQ(DateOf(u"select hv_syst_master_marketing from hv_syst_master"), seams.clock.Now() - 90);
}

TEST_F(SettingsTest, AFailingSaveLeavesTheProgramReadyAndTheFormOpen) {
  form->Show();
  dve::TDVETable& directory = *dm->tbhv_syst_directory;
  // The table is closed before it is made read-only, as this property belongs to a closed table.
  // The save then fails when it comes to write the folders.
  directory.Close();
  directory.SetReadOnly(true);
  // Set beforehand so that the check below can tell whether a save broken off midway leaves the
  // reminder on.
  window->vgb_medc_remind = true;
  form->bt_savexClick(nullptr);
  // The error reaches the user through the dialogs, once, and does not escape from the click.
  EXPECT_EQ(seams.dialogs.exceptions.size(), 1u);
  EXPECT_FALSE(window->vgb_busy);
  EXPECT_TRUE(window->vgb_medc_remind);
  for (pack::TMetroTile* t : {form->bt_save, form->bt_clear, form->bt_close, form->bt_question})
    EXPECT_TRUE(t->Enabled()) << platform::Utf16ToUtf8(t->Name());
  EXPECT_TRUE(form->Visible());
  // The master table must not be left in the middle of an edit, or the next code to use it would
  // meet a half-written row.
  EXPECT_EQ(dm->tbhv_syst_master->State(), platform::dsBrowse);
}

TEST_F(SettingsTest, AFolderIsKeptAsChosenAndATooLongOneIsRefused) {
  form->Show();
  const std::u16string before = form->pn_diry_backup->Caption();
  seams.dialogs.folderAnswers = {u"/home/u/Backups Old"};
  Testing::Click(*form, u"bt_diry_backup");
  EXPECT_EQ(form->pn_diry_backup->Caption(), u"/home/u/Backups Old");
  EXPECT_TRUE(form->vgb_sett_changed);

  // A slash and 299 letters make a path of 300 characters, which is refused with a message while
  // the earlier choice stays.
  seams.dialogs.folderAnswers = {u"/" + std::u16string(299, u'x')};
  Testing::Click(*form, u"bt_diry_backup");
  EXPECT_EQ(asked, std::vector<std::u16string>{u"[M109005] "});
  EXPECT_EQ(form->pn_diry_backup->Caption(), u"/home/u/Backups Old");

  seams.dialogs.folderAnswers.clear();  // cancelled
  Testing::Click(*form, u"bt_diry_backup");
  EXPECT_EQ(form->pn_diry_backup->Caption(), u"/home/u/Backups Old");
  // Makes sure the first choice was a real change; had the caption held this folder from the
  // start, the checks above would prove nothing.
  EXPECT_NE(before, u"/home/u/Backups Old");
}

TEST_F(SettingsTest, TheLogOnEntryIsOursAlone) {
  // An entry of another program in the same folder, there to show that neither switching on nor
  // switching off touches it.
  std::ofstream(autostart + "/other.desktop") << "[Desktop Entry]\nExec=other\n";
  form->proc_ex_autorun(true);
  std::ifstream entry(autostart + "/dovra-dovra.desktop");
  ASSERT_TRUE(entry);
  std::string line, exec;
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  // The path contains a space, so the entry holds it quoted. Reading it back through the unquoting
  // function checks the meaning and not one particular way of quoting.
  EXPECT_EQ(platform::UnquoteExecArgument(exec), std::optional<std::string>("/opt/dovra/my dovra"));
  form->proc_ex_autorun(false);
  EXPECT_FALSE(std::filesystem::exists(autostart + "/dovra-dovra.desktop"));
  EXPECT_TRUE(std::filesystem::exists(autostart + "/other.desktop"));
}

TEST_F(SettingsTest, TheBackgroundProgramStartsAndEndsOnlyAsOurLocalFile) {
  const std::string path = platform::Utf16ToUtf8(programs) + "dovra_bg";
  BackgroundFile();
  EXPECT_TRUE(form->proc_background_run(true));
  EXPECT_EQ(platform::ReadAutostartValue(autostart, kBackgroundValue), programs + u"dovra_bg");
  // One start with the path as its sole argument is expected; a space in the path would not split
  // it.
  EXPECT_EQ(processes.spawns, (std::vector<std::vector<std::string>>{{path}}));

  // The running program is listed in capitals. It must still be recognised as the same one, so the
  // count of starts stays at 1 and no second copy runs.
  processes.processes = {{.pid = 40, .exe = platform::Utf16ToUtf8(programs) + "DOVRA_BG"}};
  EXPECT_TRUE(form->proc_background_run(true));
  EXPECT_EQ(processes.spawns.size(), 1u) << "running already";

  EXPECT_TRUE(form->proc_background_run(false));
  EXPECT_EQ(platform::ReadAutostartValue(autostart, kBackgroundValue), std::nullopt);
  // Asserted before the element is read, as indexing an empty record would be undefined.
  ASSERT_EQ(processes.kills.size(), 1u);
  // The program is ended by folder and name together, so one of the same name in another folder is
  // not meant, and its child processes are ended with it.
  EXPECT_EQ(processes.kills[0].folder, platform::Utf16ToUtf8(programs));
  EXPECT_EQ(processes.kills[0].name, "dovra_bg");
  EXPECT_TRUE(processes.kills[0].tree);

  // Not ours to start: missing, or on a network file system.
  const auto notOurs = [&](const char* why) {
    SCOPED_TRACE(why);
    processes.spawns.clear();
    processes.kills.clear();
    processes.processes.clear();
    // A marker value stands in the entry. If it is still there after both calls, neither switching
    // on nor switching off wrote to the entry or removed it.
    platform::WriteAutostartValue(autostart, kBackgroundValue, u"/kept");
    EXPECT_FALSE(form->proc_background_run(true));
    EXPECT_FALSE(form->proc_background_run(false));
    EXPECT_EQ(platform::ReadAutostartValue(autostart, kBackgroundValue), u"/kept");
    EXPECT_TRUE(processes.spawns.empty());
    EXPECT_TRUE(processes.kills.empty());
    // The row asks for the background program, yet the control must show No, because loading
    // applies the same test of the file as the two calls above.
    Write(*dm->tbhv_syst_master, {{u"hv_syst_master_background_exe", u"True"}});
    form->proc_global_Load_Settings(nullptr);
    EXPECT_EQ(form->cx_sett_glob_background->ItemIndex(), 1) << "shown as No";
  };
  platform::SetFileSystemTypeHook([](const std::string&) -> int64_t { return 0x6969; });  // NFS
  notOurs("network");
  // The hook is taken away before the next case, so that the missing file alone is the reason for
  // the refusal there, and later tests see the real file system type.
  platform::SetFileSystemTypeHook(nullptr);
  std::filesystem::remove(path);
  notOurs("missing");
}

TEST_F(SettingsTest, TheObsoleteValuesAreRemovedAndOthersKept) {
  const std::u16string key = u"\\Software\\Tormalin";
  for (const char16_t* name :
       {u"Brevane WaveFile", u"Brevane AlertColor", u"Brevane PanelColor", u"Dovra WaveFile", u"Other"})
    registry.WriteValue(platform::HKEY_CURRENT_USER, key, name, std::u16string(u"x"));
  // The values live in the in-memory registry, so the user's own is not touched. Four names are
  // removed, and the fifth shows that the key is not cleared as a whole.
  form->proc_wavefile(nullptr);
  for (const char16_t* name : {u"Brevane WaveFile", u"Brevane AlertColor", u"Brevane PanelColor", u"Dovra WaveFile"})
    EXPECT_EQ(registry.ReadValue(platform::HKEY_CURRENT_USER, key, name), std::nullopt);
  EXPECT_TRUE(registry.ReadValue(platform::HKEY_CURRENT_USER, key, u"Other").has_value());
  // The main window's routine is the form's.
  ASSERT_TRUE(window->proc_wavefile);
  registry.WriteValue(platform::HKEY_CURRENT_USER, key, u"Dovra WaveFile", std::u16string(u"x"));
  window->proc_wavefile(nullptr);
  EXPECT_EQ(registry.ReadValue(platform::HKEY_CURRENT_USER, key, u"Dovra WaveFile"), std::nullopt);
}

TEST_F(SettingsTest, ACloudPasswordNeedsAnUpperAndALowerLetterAndADigitOfASCII) {
  // Spaces and punctuation may stand beside the required characters, and "aA1" passes, so length
  // is not judged here. Accented letters do not count as letters, nor does the Arabic digit one,
  // U+0661, as a digit.
  const std::pair<std::u16string, bool> cases[] = {{u"aA1", true},        {u"a A 1!", true},    {u"password1", false},
                                                   {u"PASSWORD1", false}, {u"Password", false}, {u"", false},
                                                   {u"Éé1", false},       {u"aA\u0661", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(Tfm1090::CheckPWCharacters(text), ok) << platform::Utf16ToUtf8(text);
}

TEST_F(SettingsTest, FinishedMedicinesEndOnceAndTheirPrescriptionCountsDown) {
  // The date decides which lines are over: an end on 4 March lies before today, one on 5 March
  // does not.
  seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(8, 0, 0, 0));
  Run(u"insert into hv_medc_recept (hv_medc_recept_items_open, hv_medc_recept_active_status) values (1, 0)");
  Run(u"insert into hv_medc_recept (hv_medc_recept_items_open, hv_medc_recept_active_status) values (0, 0)");
  Run(u"insert into hv_medc_recept (hv_medc_recept_items_open, hv_medc_recept_active_status) values (3, 0)");
  // The keys are read back in rising order, so ids[0], ids[1] and ids[2] are the prescriptions
  // with 1, 0 and 3 items open.
  const std::vector<std::u16string> ids =
      Run(u"select hv_medc_recept_id from hv_medc_recept order by hv_medc_recept_id");
  ASSERT_EQ(ids.size(), 3u);
  const auto line = [&](int day, int status, const std::u16string& recept) {
    RunDated(
        u"insert into hv_medc_hist (hv_medc_hist_poso_date_end, hv_medc_hist_active_status, "
        u"hv_medc_hist_recept_id) values (:d, " +
            platform::IntToStr(status) + u", " + recept + u")",
        platform::EncodeDate(2016, 3, day));
  };
  line(4, 0, ids[0]);   // ended yesterday
  line(5, 0, ids[0]);   // ends today
  line(1, -1, ids[1]);  // ended before
  line(2, 0, ids[1]);   // its prescription has none open
  line(3, 0, u"999");   // no prescription
  line(1, 0, ids[2]);   // two lines of one prescription end
  line(2, 0, ids[2]);
  form->Medc_Check_And_Update_End(nullptr);
  // The order is that of the inserts. The second line, ending today, is the one still active; the
  // line without a prescription ends like the others.
  EXPECT_EQ(Run(u"select hv_medc_hist_active_status from hv_medc_hist order by hv_medc_hist_id"),
            (std::vector<std::u16string>{u"-1", u"0", u"-1", u"-1", u"-1", u"-1", u"-1"}));
  // The first prescription goes from 1 to 0 and is closed. The second stays at 0, not -1, and is
  // closed too. The third loses one for each of its two lines, 3 to 1, and stays active.
  EXPECT_EQ(Run(u"select hv_medc_recept_items_open, hv_medc_recept_active_status from hv_medc_recept "
                u"order by hv_medc_recept_id"),
            (std::vector<std::u16string>{u"0|-1", u"0|-1", u"1|0"}));
  // The table is filled once for the whole run, not once for each line that ended.
  EXPECT_EQ(slots, std::vector<std::u16string>{u"Medc_Fill_Usage_Table"});
}

TEST_F(SettingsTest, TheResetSetsTheSevenMarksAndTheCloudTileTag) {
  // The test makes this tile itself, under the name the reset looks for in the main window, and
  // gives it to the window to own.
  auto* cloud = vcl::Make<vcl::TPanel>(u"bts_over_cloud", window.get(), {.Caption = u""});
  form->SetReset(nullptr);
  for (const char16_t* on :
       {u"hv_syst_master_new_pass", u"hv_syst_master_new_wine", u"hv_syst_master_new_free", u"hv_syst_master_new_post"})
    EXPECT_EQ(Column(on), u"True") << platform::Utf16ToUtf8(on);
  for (const char16_t* off : {u"hv_syst_master_new_medc", u"hv_syst_master_new_dovra", u"hv_syst_master_new_cloud"})
    EXPECT_EQ(Column(off), u"False") << platform::Utf16ToUtf8(off);
  EXPECT_EQ(cloud->Tag(), 75);
}

TEST_F(SettingsTest, TheAlphabetBarsStandRightWhateverTheSetting) {
  auto* book = vcl::Make<vcl::TPanel>(u"pn_book_alpha", window.get(), {.Align = vcl::alLeft, .Caption = u""});
  auto* plan = vcl::Make<vcl::TPanel>(u"pn_plan_alpha", window.get(), {.Align = vcl::alLeft, .Caption = u""});
  // Both bars begin on the left and the flag says not right, so a routine that followed the flag
  // would leave them where they are and fail.
  form->vgb_alpha_right = false;
  form->proc_toggle_alpha_right(nullptr);
  EXPECT_EQ(book->Align(), vcl::alRight);
  EXPECT_EQ(plan->Align(), vcl::alRight);
}

TEST_F(SettingsTest, AShowThatClosesAppliesTheSettingsAndClosesAHundredthOfASecondLater) {
  Write(*dm->tbhv_syst_master, {{u"hv_syst_master_todo_signal", u"8"}});
  // The flag has to be set before the form is shown, because it is the showing that reads it and
  // starts the delayed close.
  form->vgb_sett_autoclose = true;
  form->Show();
  // The settings are already applied when Show returns, before the clock has moved.
  EXPECT_EQ(form->vgi_todo_signal, 8);
  // Advancing by 99 and then by 1 pins the close to exactly 100 on the test clock; the form must
  // still be visible one step earlier.
  seams.clock.Advance(99);
  EXPECT_TRUE(form->Visible());
  seams.clock.Advance(1);
  EXPECT_FALSE(form->Visible());
}

}  // namespace
}  // namespace dovra::testing
