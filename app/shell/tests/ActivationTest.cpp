// The restyling of each form that becomes active (fixture forms through
// the screen), the activation pass of the main window, the message hook's
// hand cursor and wheel, and the hidden tool bar's commands and openers on
// a copy of the master.
#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "app/shell/hv1000.h"
#include "app/shell/tests/ShellTesting.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/os/NotAvailable.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroForm.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The frame with the routines of other files recorded.
class TRecordingFrame : public Tfm1000 {
 public:
  using Tfm1000::Tfm1000;
  // The overrides below write to this log and do not call the base class, so tests can compare
  // exactly which routines ran, with what arguments and in what order.
  std::vector<std::u16string> Calls;
  bool Set_MetroForm(vcl::TForm* form) override {
    Calls.push_back(u"form " + form->Name());
    return true;
  }
  // The busy word is logged after the name, which gives entries such as "tile bt_save busy".
  bool Set_MetroTile(vcl::TControl* tile, const std::u16string& busy) override {
    Calls.push_back(u"tile " + tile->Name() + u" " + busy);
    return true;
  }
  bool SetDovraMetroFormPos(vcl::TForm* form) override {
    Calls.push_back(u"place " + form->Name());
    return true;
  }
  void show_metro_hint(const std::u16string& type, const std::u16string& hint) override {
    Calls.push_back(u"hint " + type + u"|" + hint);
  }
};

// Stands in for a module panel: it counts activations and keeps the direction of each wheel turn,
// true meaning towards the user.
class TCountingPanel : public IModulePanel {
 public:
  int Activated = 0;
  std::vector<bool> Wheels;
  void Relayout(int32_t, int32_t) override {}
  void MainActivated() override { ++Activated; }
  void WheelGrids(bool towardsUser) override { Wheels.push_back(towardsUser); }
};

// Each test gets a fresh recording main window connected to the global screen, so setting the
// active form runs the same handler as in the program.
class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w->AfterConstruction();
    vcl::Screen().OnActiveFormChange = w->OnMyScreenFormChange;
  }
  // The screen is global and outlives the window, so the handler is taken off before the window it
  // belongs to is destroyed.
  void TearDown() override { vcl::Screen().OnActiveFormChange = nullptr; }

  // Members are destroyed in reverse order: forms, which is built on the window, goes before it,
  // and the seams go last.
  vcl::testing::FormSeams seams;
  std::unique_ptr<TRecordingFrame> w = std::make_unique<TRecordingFrame>(nullptr);
  testing::TLinkedForms forms{*w};
};

TEST_F(ActivationTest, TheMainWindowActiveTakesItsColoursAndKeysAndClosesTheOverlay) {
  auto* plan = vcl::Make<vcl::TPanel>(u"pn_plan", w.get());
  // Registered like pn_plan but invisible, so the counts at the end show that activation reaches
  // only the panel on view.
  vcl::Make<vcl::TPanel>(u"pn_book", w.get(), {.Visible = false});
  TCountingPanel planPanel, bookPanel;
  w->RegisterPanel(u"pn_plan", &planPanel);
  w->RegisterPanel(u"pn_book", &bookPanel);
  vcl::TForm& overlay = forms.Overlay();
  overlay.Show();
  // Colour, key preview and the minimise tile are first set to the wrong state, so the
  // expectations can pass only if the activation corrects them.
  w->pn_metro_top->SetColor(0);
  w->SetKeyPreview(false);
  w->bts_metro_top_min->SetEnabled(false);
  vcl::Screen().SetActiveForm(w.get());
  EXPECT_EQ(w->pn_metro_top->Color(), 0x2222B2);
  EXPECT_TRUE(w->KeyPreview());
  EXPECT_TRUE(w->bts_metro_top_min->Enabled());
  EXPECT_FALSE(overlay.Visible());
  EXPECT_EQ(planPanel.Activated, 1);
  EXPECT_EQ(bookPanel.Activated, 0);
  // The main window's own tiles are styled through the tile styles.
  EXPECT_NE(std::find(w->Calls.begin(), w->Calls.end(), u"tile bts_metro_top_close normal"), w->Calls.end());
  EXPECT_NE(plan, nullptr);
}

TEST_F(ActivationTest, APlainDialogOpenedFromTheMainWindowTakesTheKeys) {
  vcl::TForm& dialog = forms.Plain(u"fm1220");
  const struct {
    const char16_t* prevform;
    bool keyPreview;
  } cases[] = {{u"NOR-fm1000", false}, {u"MET-fm1000", true}, {u"NOR-fm0000", true}};
  // Key preview is switched on at the start of each round, so a false can come only from the
  // activation. Of the three earlier forms, just the plain main window, NOR-fm1000, makes the
  // dialog take the keys.
  for (const auto& c : cases) {
    w->SetKeyPreview(true);
    w->vgs_prevform = c.prevform;
    vcl::Screen().SetActiveForm(&dialog);
    EXPECT_EQ(w->KeyPreview(), c.keyPreview) << platform::Utf16ToUtf8(c.prevform);
    // Clears the active form, so that the next round is a real change again and fires the handler.
    vcl::Screen().SetActiveForm(nullptr);
  }
}

// One component of each kind, in a state the styling must change, with two panels that differ only
// in their Tag to show that the Tag decides.
TEST_F(ActivationTest, AMetroFormIsStyledComponentByComponent) {
  pack::TMetroForm form(nullptr, u"fm1234");
  form.AfterConstruction();
  using vcl::Make;
  auto* tile = Make<TMetroTile>(u"bt_save", &form, {.Tag = 69});
  auto* label = Make<vcl::TLabel>(u"lb_name", &form, {.Transparent = false});
  vcl::TDBGrid* grid = testing::MakeGrid(u"gr_data", &form);
  // Tag 9945 should give the border the text colour, and the 892015 of the next panel should bring
  // a picture into the fill.
  auto* framed = Make<TSmoothPanel>(u"asp_frame", &form, {.Tag = 9945});
  auto* coloured = Make<TSmoothPanel>(u"asp_colour", &form, {.Tag = 892015});
  auto* panel = Make<TPanel>(u"pn_99", &form, {.Color = 0x123456, .Tag = 99});
  auto* plain = Make<TPanel>(u"pn_0", &form, {.Color = 0x123456});
  auto* navigator = Make<pack::TGlowNavigator>(u"nv_data", &form, {.Enabled = false});
  // Makes sure column sizing is on beforehand; otherwise finding it off later would prove nothing.
  ASSERT_TRUE(grid->Options() & vcl::dgColumnResize);

  vcl::Screen().SetActiveForm(&form);
  // The whole log is compared, so the form must come first and its single tile must be styled
  // exactly once.
  EXPECT_EQ(w->Calls, (std::vector<std::u16string>{u"form fm1234", u"tile bt_save normal"}));
  EXPECT_TRUE(label->Transparent());
  EXPECT_FALSE(label->ShowAccelChar());
  EXPECT_FALSE(grid->Options() & vcl::dgColumnResize);
  EXPECT_EQ(framed->Fill().BorderColor(), w->vgc_text);
  EXPECT_FALSE(coloured->Fill().Picture().Empty());
  EXPECT_EQ(panel->Color(), w->vgc_frame);
  // Without a Tag the panel keeps its own colour, while pn_99 beside it takes the frame colour.
  EXPECT_EQ(plain->Color(), 0x123456);
  EXPECT_TRUE(navigator->Enabled());

  // While a busy line is held the tiles are told so.
  w->Calls.clear();
  w->vgb_hint_hold = true;
  // The form is already active, so it is left and entered again to be styled a second time.
  vcl::Screen().SetActiveForm(nullptr);
  vcl::Screen().SetActiveForm(&form);
  EXPECT_EQ(w->Calls, (std::vector<std::u16string>{u"form fm1234", u"tile bt_save busy"}));
  EXPECT_NE(tile, nullptr);
}

TEST_F(ActivationTest, UnnamedFormsAndTheReportDialogsKeepTheirLooks) {
  // An empty name and two names of report dialogs. The label starts opaque, so it would turn
  // transparent if the styling reached it.
  for (const char16_t* name : {u"", u"frxPrintDialog", u"frxProgress"}) {
    pack::TMetroForm form(nullptr, name);
    form.AfterConstruction();
    auto* label = vcl::Make<vcl::TLabel>(u"lb_name", &form, {.Transparent = false});
    w->Calls.clear();
    vcl::Screen().SetActiveForm(&form);
    EXPECT_TRUE(w->Calls.empty());
    EXPECT_FALSE(label->Transparent());
    vcl::Screen().SetActiveForm(nullptr);
  }
}

TEST_F(ActivationTest, TheHandOverTilesAndOneKeyPerWheelTurn) {
  auto* tile = w->NamedAs<TMetroTile>(u"tile_book");  // a start tile, Tag 1000
  // The hand depends on the Tag, so the test stops here if the start tile does not carry the
  // expected one.
  ASSERT_EQ(tile->Tag(), 1000);
  auto* help = vcl::Make<TMetroTile>(u"tile_help_x", w.get(), {.Tag = 9900});
  auto* untagged = vcl::Make<TMetroTile>(u"tile_none", w.get(), {.Tag = 0});
  vcl::TScreen& screen = vcl::Screen();
  bool handled = false;
  // Sends one mouse message for a control through the hook and returns the cursor that results;
  // mouse enter is the default message.
  const auto over = [&](vcl::TControl* c, uint32_t message = vcl::CM_MOUSEENTER) {
    vcl::TMsg msg{.message = message, .control = c};
    w->AppMessage(msg, handled);
    return screen.Cursor();
  };
  EXPECT_EQ(over(tile), vcl::crHandPoint);
  // Moving over a control that is no tile takes the hand away again, so the next checks start from
  // the default cursor.
  EXPECT_EQ(over(w->pn_metro_top, vcl::WM_MOUSEMOVE), vcl::crDefault);
  // Tags 9900 and 0 both leave the cursor alone, so being a tile is not enough to get the hand.
  EXPECT_EQ(over(help), vcl::crDefault);
  EXPECT_EQ(over(untagged), vcl::crDefault);
  // A sizing cursor is not replaced by the hand.
  screen.SetCursor(vcl::crSizeNS);
  EXPECT_EQ(over(tile), vcl::crSizeNS);
  screen.SetCursor(vcl::crDefault);

  vcl::Make<vcl::TPanel>(u"pn_book", w.get());
  TCountingPanel book;
  w->RegisterPanel(u"pn_book", &book);
  // A negative delta is a turn towards the user: -120 is logged as true and 120 as false, one
  // entry for each turn.
  for (int32_t delta : {-120, 120}) {
    vcl::TMsg msg{.message = vcl::WM_MOUSEWHEEL, .wheelDelta = delta};
    w->AppMessage(msg, handled);
  }
  EXPECT_EQ(book.Wheels, (std::vector<bool>{true, false}));
  // The hook leaves the flag false for all these messages, so they still go on to their normal
  // handling.
  EXPECT_FALSE(handled);
}

// ---- Tool bar and openers ----

TEST_F(ActivationTest, TheToolBarsSizesAndItsShowAndHide) {
  // The menu items in the main menu and in the tool bar's own menu must agree, so the checks look
  // at both sets after each change of size.
  w->tm_tb_main_large_iconsClick(w.get());
  EXPECT_EQ(w->tb_main->ButtonWidth(), 36);
  EXPECT_EQ(w->tb_main->ButtonHeight(), 36);
  EXPECT_TRUE(w->tb_main->ShowCaptions());
  // The panel is one pixel higher than the bar: 42 and 43 with large icons, 28 and 29 with small
  // ones.
  EXPECT_EQ(w->pn_toolbar_main->Height(), 43);
  EXPECT_EQ(w->tb_main->Height(), 42);
  EXPECT_TRUE(w->tm_tb_main_large_icons->Checked());
  EXPECT_TRUE(w->mm_tool_bar_large_icons->Checked());
  EXPECT_FALSE(w->mm_tool_bar_small_icons->Checked());
  EXPECT_FALSE(w->vgb_small_icons);

  w->tm_tb_main_small_iconsClick(w.get());
  EXPECT_EQ(w->tb_main->ButtonWidth(), 25);
  EXPECT_EQ(w->tb_main->ButtonHeight(), 25);
  EXPECT_FALSE(w->tb_main->ShowCaptions());
  EXPECT_EQ(w->pn_toolbar_main->Height(), 29);
  EXPECT_EQ(w->tb_main->Height(), 28);
  EXPECT_TRUE(w->mm_tool_bar_small_icons->Checked());
  EXPECT_FALSE(w->tm_tb_main_large_icons->Checked());
  EXPECT_TRUE(w->vgb_small_icons);

  // Forty buttons wrap at 1190 pixels with large icons.
  for (int i = w->tb_main->ButtonCount(); i < 40; ++i)
    vcl::Make<TToolButton>(u"tb_extra_" + platform::IntToStr(i), w->tb_main);
  w->tm_tb_main_large_iconsClick(w.get());
  // At 36 pixels each, 33 buttons fit in 1190, so forty need two rows: 2 x 42 + 1 = 85. At 25
  // pixels 47 fit, and the small bar keeps its single row and 29.
  EXPECT_EQ(w->pn_toolbar_main->Height(), 85);
  w->tm_tb_main_small_iconsClick(w.get());
  EXPECT_EQ(w->pn_toolbar_main->Height(), 29);

  // The four size items make sense only while the bar is shown: hiding it must disable them and
  // showing it must enable them again.
  const std::vector<TMenuItem*> sizes = {w->tm_tb_main_large_icons, w->mm_tool_bar_large_icons,
                                         w->tm_tb_main_small_icons, w->mm_tool_bar_small_icons};
  w->tm_tb_main_hide_toolbarClick(w.get());
  EXPECT_FALSE(w->vgb_toolbar_show);
  EXPECT_FALSE(w->pn_toolbar_main->Visible());
  EXPECT_TRUE(w->mm_tool_bar_hide_toolbar->Checked());
  EXPECT_FALSE(w->tm_tb_main_show_toolbar->Checked());
  for (TMenuItem* item : sizes) EXPECT_FALSE(item->Enabled());
  w->tm_tb_main_show_toolbarClick(w.get());
  EXPECT_TRUE(w->vgb_toolbar_show);
  EXPECT_TRUE(w->pn_toolbar_main->Visible());
  for (TMenuItem* item : sizes) EXPECT_TRUE(item->Enabled());
  // The hidden layer never gets a widget, and no picture is decoded.
  EXPECT_EQ(w->tb_main->Widget(), nullptr);
  EXPECT_EQ(w->pn_dovra->Widget(), nullptr);
}

TEST_F(ActivationTest, TheToolBarsButtonsReachTheFramesCommandsAndWaitForThePanels) {
  std::vector<std::u16string> ran;
  w->tb_file_exit->Click();  // slots not set yet: nothing
  // Assigned after the buttons were made and clicked once, so a button must look up the command at
  // each click and not keep an early copy.
  w->mm_file_exitClick = [&](TObject*) { ran.push_back(u"exit"); };
  w->lb_view_webaClick = [&](TObject*) { ran.push_back(u"weba"); };
  w->tb_file_exit->Click();
  w->tb_view_weba->Click();
  // The log has just these two entries, in click order, so the earlier click on the empty slot
  // left no trace.
  EXPECT_EQ(ran, (std::vector<std::u16string>{u"exit", u"weba"}));
  // The record buttons wait, disabled, for a panel to bind and enable them.
  for (TToolButton* b : {w->tb_recnew, w->tb_recmod, w->tb_recdel, w->tb_recview, w->tb_search, w->tb_lend,
                         w->tb_report, w->tb_export, w->tb_password})
    EXPECT_FALSE(b->Enabled()) << platform::Utf16ToUtf8(b->Name());
  // The captions other forms copy.
  EXPECT_EQ(w->tb_report->Caption(), u"Report");
  EXPECT_EQ(w->tb_export->Caption(), u"Export");
}

TEST_F(ActivationTest, StoringTheToolBarSettingsWritesTheRowAndConfirms) {
  // Declared before the system data, so the folder with the copied database is still there when
  // the data is closed.
  testing::ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(testing::CopyOfMaster(folder, "Dovra.adb"), true);
  w->vgb_texts_active = true;
  // The messages compared below are the English ones.
  w->proc_load_multi_language(u"EN");
  w->vgb_validate_clicks = true;
  forms.MessageWindow();
  std::vector<std::u16string> shown;
  // Has to be called before each save, because the save waits for its confirmation and the answer
  // must be ready by then.
  const auto answer = [&] { testing::AnswerMessage(seams.driver, shown); };
  dve::TDVETable& master = *dm->tbhv_syst_master;
  w->tm_tb_main_hide_toolbarClick(w.get());
  answer();
  w->tm_file_save_toolbar_settClick(w.get());
  // Goes to the first row again before the field is read, so the check uses the row in the table.
  master.First();
  EXPECT_FALSE(master.FieldByName(u"hv_syst_master_toolbar_show")->AsBoolean());
  w->tm_tb_main_small_iconsClick(w.get());
  answer();
  w->tm_file_save_icon_settClick(w.get());
  master.First();
  EXPECT_TRUE(master.FieldByName(u"hv_syst_master_small_icon")->AsBoolean());
  // Compared after two saves, before the third one below brings its own message.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M100013] The tool bar setting is kept for the next start.",
                                                u"[M100012] The icon size is kept for the next start."}));
  w->tm_tb_main_show_toolbarClick(w.get());
  answer();
  w->tm_file_save_toolbar_settClick(w.get());
  master.First();
  EXPECT_TRUE(master.FieldByName(u"hv_syst_master_toolbar_show")->AsBoolean());
  EXPECT_FALSE(w->vgb_busy);
}

TEST_F(ActivationTest, TheSettingsOpenerShowsTheFormOnceAndRestoresTheViewCaption) {
  // The inner handler checks the wording and throws again, so the outer check still sees the
  // exception type. No settings form is registered at this point.
  EXPECT_THROW(
      {
        try {
          w->lb_view_settClick(w.get());
        } catch (const platform::ENotAvailable& e) {
          EXPECT_EQ(platform::Utf16ToUtf8(e.Message()), "The fm1090 window is not available on this system");
          throw;
        }
      },
      platform::ENotAvailable);

  vcl::TForm& settings = forms.Plain(u"fm1090");
  auto* database = vcl::Make<TMetroTile>(u"bts_database", &settings);
  w->RegisterLink(TSettingsFormLink{.Form = &settings, .bts_database = database});
  std::vector<std::u16string> menu;
  // Logs each menu entry with its action; the opener should click its own entry first and then the
  // one selected before.
  w->Manage_Menu_1000 = [&](int32_t entry, const std::u16string& action) {
    menu.push_back(platform::IntToStr(entry) + u" " + action);
  };
  // The state to be restored: entry 10003 and the caption Books must both be back once the
  // settings window has closed.
  w->vgi_menu_selected = 10003;
  w->pn_bott_view->SetCaption(u"Books");
  w->lb_view_sett->SetCaption(u"Settings");
  int shows = 0;
  // Runs while the window is modal, the one moment when the caption Settings and the held hint can
  // be seen. The modal result then ends it.
  seams.driver.OnModal(u"fm1090", [&](vcl::TForm& f) {
    ++shows;
    EXPECT_EQ(w->pn_bott_view->Caption(), u"Settings");
    EXPECT_TRUE(w->vgb_hint_hold);
    f.SetModalResult(vcl::mrOk);
  });
  w->lb_view_settClick(w.get());
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(w->pn_bott_view->Caption(), u"Books");
  // 10014 is clicked on opening and 10003, the entry chosen above, on return.
  EXPECT_EQ(menu, (std::vector<std::u16string>{u"10014 click", u"10003 click"}));
  EXPECT_EQ(w->Calls, (std::vector<std::u16string>{u"place fm1090", u"hint busy|Loading data ..."}));

  // Asked while it shows: no second one, the caption still restored.
  settings.Show();
  w->lb_view_settClick(w.get());
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(w->pn_bott_view->Caption(), u"Books");
  // Hidden again so that the next command meets a settings form that is not showing.
  settings.Hide();

  // The maintenance command clicks the settings form's maintenance tile.
  int clicks = 0;
  database->OnClick = [&](platform::TObject*) { ++clicks; };
  w->mm_tool_maintClick(w.get());
  EXPECT_EQ(clicks, 1);
  // The opener also copies the command's caption to the tile it clicks.
  EXPECT_EQ(database->Caption(), w->mm_tool_maint->Caption());
  EXPECT_TRUE(w->mm_tool_maint->Enabled());
}

TEST_F(ActivationTest, TheProfileOpenerAlwaysWritesTheInternetChoice) {
  testing::ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = testing::OpenSystemData(testing::CopyOfMaster(folder, "Dovra.adb"), true);
  // With no profile form registered the command must fail in the same way as the settings opener,
  // before any choice is written.
  EXPECT_THROW(w->mm_tool_whoamiClick(w.get()), platform::ENotAvailable);
  vcl::TForm& profile = forms.Plain(u"fm9945");
  w->RegisterLink(TProfileFormLink{.Form = &profile});
  int toggles = 0;
  w->proc_toggle_internet = [&](platform::TObject*) { ++toggles; };
  dve::TDVETable& master = *dm->tbhv_syst_master;
  // The second false repeats the stored value on purpose: the choice must be written and the
  // toggle called even when nothing changed.
  for (bool allowed : {true, false, false}) {
    // Registered anew in each round, as every opening needs its own answer. The choice is set
    // inside the dialog, as a user would do it.
    seams.driver.OnModal(u"fm9945", [&](vcl::TForm& f) {
      EXPECT_EQ(f.Caption(), u"Dovra");
      w->vgb_whoami_internet = allowed;
      f.SetModalResult(vcl::mrOk);
    });
    w->mm_tool_whoamiClick(w.get());
    master.First();
    // The stored row and the flag in memory must both follow the dialog.
    EXPECT_EQ(master.FieldByName(u"hv_syst_master_internet")->AsBoolean(), allowed);
    EXPECT_EQ(w->vgb_internet, allowed);
  }
  // Three rounds give three calls, the unchanged one included; a toggle only on change would give
  // fewer.
  EXPECT_EQ(toggles, 3);
}

}  // namespace
}  // namespace dovra
