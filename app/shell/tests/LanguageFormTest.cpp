// The language form fm1092 and its switch over a copy of the master, with
// the settings form and recording slots: OK only for another language, the
// steps in their order with the calls of later modules between them, what
// is stored and made again in the new language, the waits for the start
// page, and a failing step that leaves the program ready.
#include "app/shell/hv1090.h"
#include "app/shell/hv1092.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Timers.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "LanguageFormTest";

// SetUp builds the controls and hooks that the switch touches, Switch drives the form through its
// modal loop, and the tests then read the log, the database and the window. The form's steps and
// the recorded hook calls share one log, so a single vector comparison proves the order between
// them.
class LanguageFormTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    forms.MessageWindow();
    window->vgb_validate_clicks = true;  // the question is asked
    // Later expectations are worked out from this fixed moment, Saturday 5 March 2016 at 9:00: the
    // stored dates that lie 90 and 100 days back, and the alert set for 9:30 the same day.
    seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 0, 0, 0));
    // What the main window carries that the switch copies and counts.
    const auto label = [this](const char16_t* name, const char16_t* caption, const char16_t* hint = u"") {
      vcl::Make<vcl::TLabel>(name, window.get(),
                             {.Caption = caption, .Hint = hint, .TextRole = vcl::trByCode, .Visible = false});
    };
    vcl::Make<vcl::TMenuItem>(u"mm_book", window->Menu, {.Caption = u"Books", .TextRole = vcl::trByCode});
    // The dash is a placeholder. After a switch to German it must have given way to the caption of
    // mm_book, which shows that the copy really took place.
    label(u"lb_over_entry_book", u"-");
    label(u"lb_showmenu", u"Menu", u"Show the menu");
    // A stale count on purpose: the tests expect 0 or 2 afterwards, so a switch that forgot to
    // count again would leave the 7 and be noticed.
    label(u"lb_stat_total_alert", u"7");
    vcl::Make<vcl::TPanel>(u"pn_metro_top", window.get(), {.Caption = u"Weather", .TextRole = vcl::trByCode});
    vcl::Make<vcl::TComboBox>(u"cx_over_search", window.get(), {.TextRole = vcl::trByCode});
    vcl::Make<vcl::TPanel>(u"asp_10015b", window.get(),
                           {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
    window->Get<vcl::TControl>(u"pn_menu_1000").SetTextRole(vcl::trByCode);  // a copy of lb_showmenu
    // The calls of later modules, in one log with the steps.
    window->GlobalDovraSearchClear = Recording(u"GlobalDovraSearchClear");
    window->proc_block_menu = Recording(u"proc_block_menu");
    // Both timer hooks insert a row of their own type. The table must hold exactly M and W after a
    // switch, which proves that the old messages were deleted before these calls and not after
    // them.
    window->tm_marketingTimer = [this](platform::TObject*) {
      log.push_back(u"tm_marketingTimer");
      // The log has a NotReady step before this call, so the flag has to be true again by the time
      // the marketing timer is run.
      EXPECT_TRUE(window->vgb_ready) << "the marketing timer works only while ready";
      ExecuteSql(u"insert into hv_syst_mess (hv_syst_mess_type) values ('M')");
    };
    window->tm_infomessTimer = [this](platform::TObject*) {
      log.push_back(u"tm_infomessTimer");
      ExecuteSql(u"insert into hv_syst_mess (hv_syst_mess_type) values ('W')");
    };
    window->Prepare_APS_Global = Recording(u"Prepare_APS_Global");
    window->proc_start_alerts = [this](const std::u16string& from) { log.push_back(u"proc_start_alerts " + from); };
    window->CalcMetroGlobalMenu = [this](const std::u16string& type) { log.push_back(u"CalcMetroGlobalMenu " + type); };
    // The settings form must exist before a switch: the tests read the fourth collection's names
    // from its fields and expect it to be closed at the end.
    settings = std::make_unique<Tfm1090>(nullptr);
    languages = std::make_unique<Tfm1092>(nullptr);
    languages->AfterConstruction();
    // The form reports a step by name as it begins. The log keeps the order with repeats, while
    // the map keeps one time for a name, so a second switch overwrites the times of the first.
    languages->OnStep = [this](const std::u16string& step) {
      log.push_back(step);
      waited[step] = seams.clock.TickCount();
    };
  }
  // The fixture's members are destroyed only after TearDown has returned. The forms are therefore
  // released by hand here, before the base class takes down what they were built on.
  void TearDown() override {
    languages.reset();
    settings.reset();
    ServicesFixture::TearDown();
  }
  // The returned handler keeps the bare pointer and makes the string when it is called, so pass a
  // literal or other text that outlives the hook.
  platform::TNotifyEvent Recording(const char16_t* name) {
    return [this, name](platform::TObject*) { log.push_back(name); };
  }
  // Both forms closed, the program ready, its reminders on.
  void ExpectTheEnd() {
    EXPECT_FALSE(languages->Visible());
    EXPECT_FALSE(settings->Visible());
    EXPECT_FALSE(window->vgb_busy);
    EXPECT_TRUE(window->vgb_ready);
    // The tests that call this set the flag to true before the switch, so the check tells whether
    // the reminders are on again after it, also when a step has failed.
    EXPECT_TRUE(window->vgb_medc_remind);
    EXPECT_FALSE(window->vgb_hint_hold);
    EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_bott_stat").Color(), vcl::TColor{0x008000}) << "status G";
  }
  // The box's answer: the button clicked, each box once.
  void Answer(const char16_t* button) {
    // This registers the script for the next showing of the box and does not wait for it, so it
    // has to be called before the click that raises the question.
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      ++boxes;
      Testing::Click(f, button);
    });
  }
  // Shows the form, checks the language's row and confirms.
  void Switch(std::u16string_view code, const char16_t* answer = u"bt_yes") {
    // The modal loops are nested: ShowModal runs the script, the click on OK raises the question
    // inside it, and the answer registered first lets the steps run before Click returns. The call
    // comes back when the form is closed, so the captured references stay valid throughout.
    Answer(answer);
    seams.driver.OnModal(u"fm1092", [&, code](vcl::TForm&) {
      languages->Row(code).Radio->SetChecked(true);
      Testing::Click(*languages, u"bt_ok");
      // After a completed switch the form has closed itself. In the other cases it is still open
      // and has to be closed here, or ShowModal would not return.
      if (languages->Visible()) languages->Close();
    });
    languages->ShowModal();
  }

  // Members are destroyed in reverse order, so dm lets go of the copied database before the folder
  // that holds it goes away. Keep this declaration above dm.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1090> settings;
  std::unique_ptr<Tfm1092> languages;
  std::vector<std::u16string> log;
  std::map<std::u16string, uint32_t> waited;  // the clock at each step's start
  // Counted in Answer's script, so it tells how many times the question was really shown.
  int boxes = 0;
};

// OK follows the comparison of the checked row with the current language, not the mere fact of a
// click: going back to EN turns it off again. Clicks on a row's name or code label must have the
// same effect as its radio button.
TEST_F(LanguageFormTest, OkIsForAnotherLanguageOnlyAndAPanelActsAsItsRadio) {
  seams.driver.OnModal(u"fm1092", [&](vcl::TForm& form) {
    Tfm1092& f = static_cast<Tfm1092&>(form);
    // The form opens with the row of the current language checked, which is why OK starts
    // disabled.
    EXPECT_TRUE(f.Row(u"EN").Radio->Checked());
    EXPECT_EQ(f.lb_current->Caption(), u"EN");
    EXPECT_FALSE(f.bt_ok->Enabled());
    EXPECT_EQ(f.Row(u"CZ").Name->Caption(), u"Čeština");
    Testing::Grab(f, u"en", kTest);
    f.Row(u"DE").Radio->SetChecked(true);
    EXPECT_TRUE(f.bt_ok->Enabled());
    // Choosing another language also moves the focus to OK, so the choice can be confirmed from
    // the keyboard at once.
    EXPECT_TRUE(f.bt_ok->Focused());
    f.Row(u"EN").Radio->SetChecked(true);
    EXPECT_FALSE(f.bt_ok->Enabled());
    // A real mouse click at point 5,5 of the label, not a call of its handler, so the path from
    // the label to the radio button is tested as well.
    Testing::UserClick(f.Row(u"DE").Name->HandleNeeded(), 5, 5);
    EXPECT_TRUE(f.Row(u"DE").Radio->Checked());
    EXPECT_EQ(f.lb_choose->Caption(), u"DE");
    EXPECT_TRUE(f.bt_ok->Enabled());
    Testing::UserClick(f.Row(u"EN").Code->HandleNeeded(), 5, 5);
    EXPECT_TRUE(f.Row(u"EN").Radio->Checked());
    EXPECT_FALSE(f.bt_ok->Enabled());
    Testing::UserClick(f.Row(u"RO").Code->HandleNeeded(), 5, 5);
    EXPECT_EQ(f.lb_choose->Caption(), u"RO");
    Testing::Grab(f, u"ro", kTest);
    f.Close();
  });
  languages->ShowModal();
}

TEST_F(LanguageFormTest, NoToTheQuestionChangesNothingAndKeepsTheForm) {
  seams.driver.OnModal(u"fm1092", [&](vcl::TForm&) {
    // Registered inside the running script but still ahead of the click on OK, which is the moment
    // that matters.
    Answer(u"bt_no");
    languages->Row(u"DE").Radio->SetChecked(true);
    Testing::Click(*languages, u"bt_ok");
    // A No returns to the form with the choice still open, so the user can pick again; the script
    // must close it itself.
    EXPECT_TRUE(languages->Visible());
    EXPECT_EQ(window->CurrentLanguage(), u"EN");
    languages->Close();
  });
  languages->ShowModal();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(SelectRows(u"select hv_syst_master_lang_code from hv_syst_master")[0], u"EN");
  // The step Confirm is reported before the question is asked, so it stands in the log even when
  // the answer is No. A second entry would mean that the switch had begun.
  EXPECT_EQ(log, std::vector<std::u16string>{u"Confirm"});
}

TEST_F(LanguageFormTest, YesRunsTheStepsInOrderAndEndsReadyInTheNewLanguage) {
  // A message left from the old language. It must be gone at the end, when just the rows of the
  // two timer hooks remain.
  ExecuteSql(u"insert into hv_syst_mess (hv_syst_mess_type) values ('old')");
  window->vgb_medc_remind = true;
  Switch(u"DE");
  // Names of steps and hooks are mixed here. A hook stands directly behind the step that calls it,
  // such as GlobalDovraSearchClear behind ClearSearch, and the hooks with an argument show it
  // after a blank. A step that is added or moved in the form has to be entered here at its place.
  const std::vector<std::u16string> expected = {u"Confirm",
                                                u"GoBusy",
                                                u"HideForms",
                                                u"Close_Screens_AndGoBack",
                                                u"StopWebMessages",
                                                u"ZeroOverviewCounters",
                                                u"DeleteOverviewMessages",
                                                u"BackToStartPage",
                                                u"ShowLoadingHint",
                                                u"ClearSearch",
                                                u"GlobalDovraSearchClear",
                                                u"PausePlayer",
                                                u"NotReady",
                                                u"SwitchTexts",
                                                u"RefreshMainWindow",
                                                u"proc_block_menu",
                                                u"CopyOverviewCaptions",
                                                u"StoreChoice",
                                                u"RestartBackgroundContent",
                                                u"tm_marketingTimer",
                                                u"tm_infomessTimer",
                                                u"TopBarCaptions",
                                                u"TranslatePeople",
                                                u"UpdateCloud",
                                                u"FourthCollectionNames",
                                                u"FourthCollectionHeader",
                                                u"OwnersWeather",
                                                u"StartScreenAndCounts",
                                                u"Prepare_APS_Global",
                                                u"proc_start_alerts self",
                                                u"SearchList",
                                                u"Update_Text_Alert_Plan",
                                                u"RebuildMenu",
                                                u"CalcMetroGlobalMenu all",
                                                u"EndSwitch"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(window->CurrentLanguage(), u"DE");
  EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_bott_lang").Caption(), u"DE");
  // Read from the table and not from the window, so this proves that the choice was stored and
  // will outlast the program.
  EXPECT_EQ(SelectRows(u"select hv_syst_master_lang_code from hv_syst_master")[0], u"DE");
  dve::TDVEQuery marketing(nullptr);
  marketing.SetDatabaseName("DBBrevane");
  marketing.SQL().Add(u"select hv_syst_master_marketing from hv_syst_master");
  marketing.Open();
  // Dates count in days, so 90 is taken straight from the moment: 5 March 2016 9:00 becomes 6
  // December 2015 9:00. The query is written out because the value is compared as a date and
  // SelectRows gives text.
  EXPECT_DOUBLE_EQ(marketing.Fields(0)->AsDateTime(), seams.clock.Now() - 90);
  EXPECT_EQ(SelectRows(u"select hv_syst_mess_type from hv_syst_mess"), (std::vector<std::u16string>{u"M", u"W"}));
  EXPECT_TRUE(window->vgb_add_program_messages);
  // Counted from the day without its time: 5 March 2016 less 100 days is 26 November 2015 at
  // midnight.
  EXPECT_DOUBLE_EQ(window->vgd_web_info_day, platform::EncodeDate(2016, 3, 5) - 100);
  // Tables A and C: copies of their sources.
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_over_entry_book").Caption(), u"Bücher");
  EXPECT_EQ(window->Get<vcl::TMenuItem>(u"mm_book").Caption(), u"Bücher");
  // The panel takes caption and hint from lb_showmenu. They are still English because SetUp wrote
  // that label's texts and the switch leaves them as they are.
  EXPECT_EQ(window->Get<vcl::TControl>(u"pn_menu_1000").Caption(), u"Menu");
  EXPECT_EQ(window->Get<vcl::TControl>(u"pn_menu_1000").Hint(), u"Show the menu");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_alert").Caption(), u"0") << "no alert";
  // The search list: all modules, Dovra, twelve big buttons, passwords and
  // medication; no fourth collection.
  EXPECT_EQ(window->Get<vcl::TComboBox>(u"cx_over_search").Items().Count(), 16);
  ExpectTheEnd();
  EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_metro_top").Caption(), u" Dovra") << "no weather counts as off";
  EXPECT_EQ(boxes, 1);
  // An error inside a step is shown and does not reach the test as an exception, so the list of
  // shown errors has to be checked as well.
  EXPECT_TRUE(seams.dialogs.exceptions.empty());
}

TEST_F(LanguageFormTest, TheCalendarsAlertsAreWrittenAgainInTheNewLanguage) {
  ExecuteSql(u"insert into hv_plan_hist (hv_plan_hist_desc, hv_plan_hist_info) values ('Zahnarzt', 'Raum 4')");
  // The entry was inserted a moment ago and the ids grow, so the highest one is its own.
  const std::u16string plan = SelectRows(u"select max(hv_plan_hist_id) from hv_plan_hist")[0];
  const platform::TDateTime at = platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 30, 0, 0);
  // The second id is the first with a 0 put behind it, so plan 1 gives 10. No calendar entry has
  // that id, since the first is the highest, and the alert stands for one whose entry no longer
  // exists.
  for (const auto& [id, text] : {std::pair{plan, u"old"}, std::pair{plan + u"0", u"gone"}}) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SQL().Add(
        u"insert into hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_detail, hv_syst_alert_view_id, "
        u"hv_syst_alert_datetime, hv_syst_alert_message) values ('plan', 'hist', :id, :at, :text)");
    q.ParamByName(u"id")->SetAsInteger(platform::StrToInt(id));
    q.ParamByName(u"at")->SetAsDateTime(at);
    q.ParamByName(u"text")->SetAsWideString(text);
    q.ExecSQL();
  }
  Switch(u"DE");
  // Looked up after the switch, so it is the German wording. The text must exist, since the result
  // is dereferenced without a check.
  const std::u16string on = *window->Texts().FindExact(u"lb_msg1", 1000, 100061);
  // Ordering by id puts the real entry first, as the other id is ten times as large. Its message
  // is built from the text, the date and time of the alert, then description and info joined by a
  // slash. The alert without an entry keeps its old message.
  EXPECT_EQ(SelectRows(u"select hv_syst_alert_message from hv_syst_alert order by hv_syst_alert_view_id"),
            (std::vector<std::u16string>{on + u" 5. März 2016 - 09:30 : Zahnarzt/Raum 4", u"gone"}));
  // Both alerts count, also the one whose message could not be written again.
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_alert").Caption(), u"2");
}

TEST_F(LanguageFormTest, TheFourthCollectionTakesItsNamesInTheNewLanguageOnlyWhileOn) {
  ExecuteSql(
      u"insert into hv_free_sett (hv_free_sett_active, hv_free_sett_lang, hv_free_sett_number, hv_free_sett_text_CP, "
      u"hv_free_sett_text_CS, hv_free_sett_text_LP, hv_free_sett_text_LS) values (true, 'EN', 1, '-', '-', '-', '-')");
  ExecuteSql(
      u"insert into hv_free_lang (hv_free_lang_lang, hv_free_lang_number, hv_free_lang_main_CP, "
      u"hv_free_lang_main_CS, hv_free_lang_main_LP, hv_free_lang_main_LS) values ('DE', 1, 'Weine', 'Wein', "
      u"'Die Weine', 'Der Wein')");
  // A decoy: the setting has number 1, so these names for number 2 must not be picked, although
  // their language is right.
  ExecuteSql(
      u"insert into hv_free_lang (hv_free_lang_lang, hv_free_lang_number, hv_free_lang_main_CP, "
      u"hv_free_lang_main_CS, hv_free_lang_main_LP, hv_free_lang_main_LS) values ('DE', 2, 'x', 'x', 'x', 'x')");
  // SelectRows joins the columns of a row with a bar, so this one string can be compared with the
  // form's four fields joined in the same way.
  const std::vector<std::u16string> german = SelectRows(
      u"select hv_free_lang_main_CP, hv_free_lang_main_CS, hv_free_lang_main_LP, hv_free_lang_main_LS from "
      u"hv_free_lang where hv_free_lang_lang = 'DE' and hv_free_lang_number = 1");
  // Stops the test here if the row is missing, since german[0] is read further down.
  ASSERT_EQ(german.size(), 1u);
  const auto stored = [this] {
    return SelectRows(
        u"select hv_free_sett_lang, hv_free_sett_text_CP, hv_free_sett_text_CS, hv_free_sett_text_LP, "
        u"hv_free_sett_text_LS from hv_free_sett")[0];
  };
  Switch(u"DE");
  EXPECT_EQ(stored(), u"EN|-|-|-|-") << "off: untouched";

  // DE is the current language now and OK works only for another one, so the test goes back to EN
  // before it switches to DE again.
  Switch(u"EN");
  settings->vgb_free_active = true;
  Switch(u"DE");
  EXPECT_EQ(stored(), u"DE|Weine|Wein|Die Weine|Der Wein");
  // The names must reach the settings form's fields too, not just the table, because the search
  // list takes its last entry from there.
  EXPECT_EQ(settings->vgs_free_text_cp + u"|" + settings->vgs_free_text_cs + u"|" + settings->vgs_free_text_lp + u"|" +
                settings->vgs_free_text_ls,
            german[0]);
  const platform::TStringList& search = window->Get<vcl::TComboBox>(u"cx_over_search").Items();
  // The sixteen entries of a program without a fourth collection and one more, which is added at
  // the end with index 16.
  EXPECT_EQ(search.Count(), 17);
  EXPECT_EQ(search.Strings(16), settings->vgs_free_text_cp);
}

TEST_F(LanguageFormTest, TheTopBarSaysDovraOnlyWhenTheWeatherIsOffOrObtained) {
  // An answer of 0 puts the product's name on the bar, while -1 leaves the caption that was there.
  for (const auto& [answer, caption] : {std::pair{0, u" Dovra"}, std::pair{-1, u"Weather"}}) {
    // Set again in both passes, because the first one leaves the product's name and the second
    // must show that its caption stays untouched.
    window->Get<vcl::TPanel>(u"pn_metro_top").SetCaption(u"Weather");
    std::vector<std::u16string> asked;
    // The answer is a structured binding, so it gets a copy of its own in the capture list. The
    // unnamed arguments play no part in the check.
    window->Meteo_Main = [&, answer = answer](const std::u16string& type, const std::u16string& who,
                                              const std::u16string& person, const std::u16string&,
                                              const std::u16string&, const std::u16string&, const std::u16string&,
                                              const std::u16string&) {
      asked.push_back(type + u" " + who + u" [" + person + u"]");
      return answer;
    };
    // Somebody is set here on purpose: the call must still go out with an empty person, as the
    // brackets in the expected text show.
    window->vgs_meteo_person = u"Anna";
    // Each pass needs a language other than the current one, so the first goes to DE and the
    // second back to EN.
    Switch(window->CurrentLanguage() == u"EN" ? u"DE" : u"EN");
    EXPECT_EQ(asked, std::vector<std::u16string>{u"over hvco []"});
    EXPECT_EQ(window->Get<vcl::TPanel>(u"pn_metro_top").Caption(), caption);
  }
}

TEST_F(LanguageFormTest, BothWaitsForTheStartPageEndWhenTheSliderArrives) {
  Switch(u"DE");
  // The time between the starts of two neighbouring steps is the time the first one took. With the
  // start page already shown, neither wait may cost a millisecond.
  EXPECT_EQ(waited[u"StopWebMessages"] - waited[u"Close_Screens_AndGoBack"], 0u) << "already there";
  EXPECT_EQ(waited[u"ShowLoadingHint"] - waited[u"BackToStartPage"], 0u);

  window->Page = 0;  // the apps page
  vcl::TTimer arrives(nullptr);
  arrives.SetInterval(300);
  // The page number -1 stands for the start page. The handler stops its own timer, so the slider
  // arrives once. The wait in the form has to let timers run, or the page would not change while
  // it lasts.
  arrives.OnTimer = [&](platform::TObject*) {
    window->Page = -1;
    arrives.SetEnabled(false);
  };
  log.clear();
  // Replaces the handler from SetUp: steps are timed but no longer logged, and the step that waits
  // is the one that sets the slider moving.
  languages->OnStep = [&](const std::u16string& step) {
    if (step == u"Close_Screens_AndGoBack") arrives.SetEnabled(true);
    waited[step] = seams.clock.TickCount();
  };
  Switch(u"EN");
  const uint32_t first = waited[u"StopWebMessages"] - waited[u"Close_Screens_AndGoBack"];
  // The wait must last until the slider arrives at 300 ms and end soon after it. The upper bound
  // of 400 catches a wait that runs on for a fixed time.
  EXPECT_GE(first, 300u);
  EXPECT_LT(first, 400u);
  EXPECT_EQ(waited[u"ShowLoadingHint"] - waited[u"BackToStartPage"], 0u) << "the slider is there now";
}

TEST_F(LanguageFormTest, AFailingStepShowsOneErrorAndLeavesTheProgramReadyWithBothFormsClosed) {
  window->vgb_medc_remind = true;
  // Opened so that the check in ExpectTheEnd means something: the form has to be closed by the
  // switch even though a step failed.
  settings->Show();
  ASSERT_TRUE(seams.dialogs.exceptions.empty());
  dve::TDVETable& master = *dm->tbhv_syst_master;
  // With the master read-only, the language can't be stored, so the switch breaks off by
  // StoreChoice, after the texts have been changed.
  master.Close();
  master.SetReadOnly(true);
  Switch(u"DE");
  EXPECT_EQ(seams.dialogs.exceptions.size(), 1u) << ::testing::PrintToString(seams.dialogs.exceptions);
  // The closing step runs in spite of the error. It has to, since the program would otherwise stay
  // busy with its reminders off.
  EXPECT_EQ(log.back(), u"EndSwitch");
  EXPECT_EQ(std::count(log.begin(), log.end(), u"RestartBackgroundContent"), 0) << "nothing after the failing step";
  ExpectTheEnd();
  // There is no way back to the old language: the texts were switched before the failure, so the
  // running program is German although the choice was not stored.
  EXPECT_EQ(window->CurrentLanguage(), u"DE") << "what ran stays";
}

}  // namespace
}  // namespace dovra::testing
