// The language chooser fm9920 over a copy of the master: each pick stored
// and applied before OK, a cancel after a pick back to English, its place
// on the chosen monitor, and the clock.
#include "app/shell/hv9920.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// Drives the language chooser as a modal dialog and checks what a pick changes in the database, in
// the main window's language and in the dialog's own texts. SetUp prepares the main window's
// controls, a fixed clock and one fake monitor before it builds the chooser. Run then hands a
// script to the modal driver and returns the dialog's answer, while Pick, Store and Stored act on
// the list and on the master row. Each script has to end the dialog itself, by a button or a modal
// result.
constexpr const char* kTest = "ChooserTest";

class ChooserTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    // What the main window carries and the chooser reads.
    vcl::Make<vcl::TMenuItem>(u"mm_file_exit", window->Menu, {.Caption = u"E&xit", .Hint = u"Close the program"});
    vcl::Make<vcl::TLabel>(u"lb_bg_hvco_start", window.get(), {.Caption = u"Start Dovra", .Visible = false});
    vcl::Make<vcl::TPanel>(u"pn_quit_1000", window.get(), {.Caption = u"Quit", .Visible = false});
    vcl::Make<vcl::TPanel>(u"asp_10001b", window.get(),
                           {.Caption = u"Overview", .TextRole = vcl::trByCode, .Visible = false});
    // Set a second time because the menu item, label and panels did not exist at the first call.
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    // A fixed moment makes the expected date and time texts exact. It is set before the chooser is
    // built, so the form never sees the real time.
    seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 5, 30, 0));
    chooser = std::make_unique<Tfm9920>(nullptr);
    chooser->AfterConstruction();
  }
  // The script is registered before ShowModal, which runs it while the dialog is up and returns
  // once the script has ended it.
  uint16_t Run(const std::function<void(Tfm9920&)>& script) {
    seams.driver.OnModal(u"fm9920", [this, script](vcl::TForm&) { script(*chooser); });
    return static_cast<uint16_t>(chooser->ShowModal());
  }
  // Finds the first entry that begins with the code, as "EN" finds "EN - English". OnChange is
  // called by hand so that the handler runs as for a user's choice. A missing entry fails the test
  // but lets the script go on and close the dialog.
  void Pick(Tfm9920& f, std::u16string_view code) {
    for (int32_t i = 0; i < f.cx_lang->Items().Count(); ++i) {
      if (!f.cx_lang->Items().Strings(i).starts_with(code)) continue;
      f.cx_lang->SetItemIndex(i);
      f.cx_lang->OnChange(f.cx_lang);
      return;
    }
    ADD_FAILURE() << "no entry " << platform::Utf16ToUtf8(code);
  }
  std::u16string Stored() {
    dve::TDVETable& master = *dm->tbhv_syst_master;
    // Refreshes first, so that a value written elsewhere since the last read is seen. Unlike Store
    // this does not open the table; the tests that use it call Store before.
    master.Refresh();
    master.First();
    return master.FieldByName(u"hv_syst_master_lang_code")->AsWideString();
  }
  void Store(const std::u16string& code) {
    dve::TDVETable& master = *dm->tbhv_syst_master;
    if (!master.Active()) master.Open();
    master.First();
    master.Edit();
    master.FieldByName(u"hv_syst_master_lang_code")->SetAsWideString(code);
    master.Post();
  }

  // Declared ahead of the chooser, so the fake screen is there before the form is built and
  // outlives it.
  vcl::Testing::FakeMonitors monitors{
      {{.BoundsRect = {0, 0, 1920, 1080}, .WorkareaRect = {0, 0, 1920, 1040}, .Primary = true}}};
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm9920> chooser;
};

TEST_F(ChooserTest, APickIsStoredAndSpokenBeforeOk) {
  Store(u"EN");
  const uint16_t answer = Run([&](Tfm9920& f) {
    EXPECT_EQ(f.Width(), 625);
    EXPECT_EQ(f.Height(), 272);
    // On the 1920 wide screen (1920 - 625) / 2 gives 647. The top of 256 is a third of the height
    // left in the work area, 1040 - 272 = 768.
    EXPECT_EQ(f.Left(), 647);
    EXPECT_EQ(f.Top(), 256);
    EXPECT_EQ(f.cx_lang->Text(), u"EN - English");
    // This text and those of the two buttons below come from the main window's controls made in
    // SetUp.
    EXPECT_EQ(f.lb_hvco_progname->Caption(), u"Overview");
    EXPECT_EQ(f.lb_hvco_info->Caption(), u"Choose the language of the program");
    EXPECT_EQ(f.bt_cancel->Caption(), u"Quit");
    EXPECT_EQ(f.bt_ok->Hint(), u"Start Dovra");
    EXPECT_EQ(f.lb_realdate->Caption(), u"Saturday, March 5, 2016");
    Testing::Grab(f, u"first", kTest);
    Pick(f, u"DE");
    EXPECT_EQ(Stored(), u"DE") << "stored before OK";
    EXPECT_EQ(window->CurrentLanguage(), u"DE");
    EXPECT_EQ(f.lb_hvco_info->Caption(), u"Wählen Sie die Sprache des Programms");
    EXPECT_EQ(f.bt_cancel->Caption(), u"Beenden");
    // The date is written anew in the picked language at once, without waiting for the dialog to
    // be reopened.
    EXPECT_EQ(f.lb_realdate->Caption(), u"Samstag, 5. März 2016");
    EXPECT_FALSE(f.pg_9920->Visible());
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    Testing::Grab(f, u"de", kTest);
    Testing::Click(f, u"bt_ok");
  });
  EXPECT_EQ(answer, vcl::mrOk);
  EXPECT_EQ(Stored(), u"DE");
  // The clock's timer must not go on running behind a closed dialog.
  EXPECT_FALSE(chooser->tm_realtime->Enabled());
}

TEST_F(ChooserTest, ACancelAfterAPickEndsInEnglishAndWithoutOneChangesNothing) {
  Store(u"EN");
  EXPECT_EQ(Run([&](Tfm9920& f) {
              Pick(f, u"FR");
              // A second pick leaves DE as the last stored language, so the cancel has to undo
              // more than the latest step to reach English.
              Pick(f, u"DE");
              Testing::Click(f, u"bt_cancel");
            }),
            vcl::mrCancel);
  EXPECT_EQ(Stored(), u"EN");
  EXPECT_EQ(window->CurrentLanguage(), u"EN");
  EXPECT_EQ(window->Get<vcl::TMenuItem>(u"mm_file_exit").Caption(), u"Exit") << "the program's texts English again";
  EXPECT_EQ(chooser->cx_lang->ItemIndex(), 2);

  // The same chooser is shown again. A pick still remembered from the first showing would turn
  // this cancel into English too, instead of leaving NL alone.
  Store(u"NL");
  window->proc_Dovra_SystemLanguage(1000, u"NL");
  EXPECT_EQ(Run([&](Tfm9920& f) { Testing::Click(f, u"bt_cancel"); }), vcl::mrCancel);
  EXPECT_EQ(Stored(), u"NL");
  EXPECT_EQ(window->CurrentLanguage(), u"NL");
}

TEST_F(ChooserTest, ItGoesBackToItsPlaceAfterADrag) {
  Run([&](Tfm9920& f) {
    // The three calls imitate a drag by the title bar: begin, move to 10, 10, end. The form
    // returns to its place at the end of the drag.
    f.MoveSizeBegan();
    f.SetBounds(10, 10, f.Width(), f.Height());
    f.MoveSizeEnded();
    EXPECT_EQ(f.Left(), 647);
    EXPECT_EQ(f.Top(), 256);
    f.SetModalResult(vcl::mrOk);
  });
}

TEST_F(ChooserTest, TheClockShowsNoDateWithoutTexts) {
  window->vgb_texts_active = false;
  Run([&](Tfm9920& f) {
    // The time needs no language texts and still appears, without a leading zero and without the
    // thirty seconds of the fixed clock. The date needs them and stays empty.
    EXPECT_EQ(f.lb_realtime->Caption(), u"9:05");
    EXPECT_EQ(f.lb_realdate->Caption(), u"");
    f.SetModalResult(vcl::mrOk);
  });
}

}  // namespace
}  // namespace dovra::testing
