// The message box through a fixture message window named and linked as
// the dialogs' fm9910 will be: when it shows, what it shows, what it
// answers; and the notice without buttons.
#include <QApplication>
#include <QLabel>

#include "app/system/tests/SystemTesting.h"
#include "platform/os/Clock.h"

namespace dovra::testing {
namespace {

using platform::vcl::mbOK;
using platform::vcl::mbYesNo;
using platform::vcl::mtConfirmation;
using platform::vcl::mtCustom;
using platform::vcl::mtError;
using platform::vcl::mtInformation;
using platform::vcl::mtWarning;
namespace Testing = platform::vcl::Testing;

// The box is modal, so a test hands the driver a script before it calls Hvco_Click, and the script
// looks at the form and closes it. The form stays alive after closing, so its captions can still
// be read afterwards.
class MessageBoxTest : public ServicesFixture {
 protected:
  void SetUp() override {
    db = std::make_unique<FixtureDatabase>(std::vector<std::string>{});
    db->Execute({TextRow(u"EN", u"lb_form_caption", 10, u"Warning!", u"9910"),
                 TextRow(u"EN", u"lb_form_caption", 11, u"Error", u"9910"),
                 TextRow(u"EN", u"lb_form_caption", 12, u"Information", u"9910"),
                 TextRow(u"EN", u"lb_form_caption", 13, u"Question", u"9910"),
                 TextRow(u"EN", u"lb_scoreann1", 0, u"Happy birthday")});
    // The rows must be in the database and the texts loaded before a box is shown, since its
    // captions come from them.
    dm = OpenSystemData(db->File());
    window->vgb_texts_active = true;
    window->proc_load_multi_language(u"EN");
    box = &forms.MessageWindow();
  }
  // The cast to a reference throws if the component is no control, so a wrong type fails the test
  // instead of passing unseen.
  vcl::TControl& Control(std::u16string_view name) { return dynamic_cast<vcl::TControl&>(*box->FindComponent(name)); }
  std::u16string Caption(std::u16string_view name) { return Control(name).Caption(); }
  // The names come back in the order of this list, not in their order on the form; expected lists
  // must follow it.
  std::vector<std::u16string> VisibleButtons() {
    std::vector<std::u16string> shown;
    for (const char16_t* b : {u"bt_yes", u"bt_no", u"bt_ok", u"bt_cancel", u"bt_gotowebsite"})
      if (Control(b).Visible()) shown.emplace_back(b);
    return shown;
  }
  std::u16string Icon() { return PictureName(dynamic_cast<vcl::TImage&>(Control(u"imt_show"))); }
  // Shows the message with the boxes on and answers with the button.
  uint16_t Answer(const std::u16string& text, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons,
                  const char16_t* button = u"bt_ok", const std::function<void(vcl::TForm&)>& look = {}) {
    // Scripted first, since Hvco_Click returns only after the box is closed. The look function
    // runs before the click, while the box is still up.
    seams.driver.OnModal(u"fm9910", [this, button, look](vcl::TForm& f) {
      if (look) look(f);
      Testing::Click(f, button);
    });
    return window->Hvco_Click(text, type, buttons, 1);
  }
  vcl::TTimer& InfoTimer() { return window->Get<vcl::TTimer>(u"tm_infomess"); }

  std::unique_ptr<FixtureDatabase> db;
  std::unique_ptr<Tdm9000> dm;
  vcl::TForm* box = nullptr;
};

TEST_F(MessageBoxTest, WithBoxesOffOnlyTheForcedOnesShow) {
  window->vgb_validate_clicks = false;
  // Nothing is shown: the driver fails the test for a modal form it has
  // no script for.
  EXPECT_EQ(window->Hvco_Click(u"[M123401] Sure?", mtConfirmation, mbYesNo, 6), 6);
  EXPECT_EQ(window->Hvco_Click(u"[M123402] Done.", mtInformation, mbOK, 1), 1);
  EXPECT_EQ(window->Hvco_Click(u"[M123402] Done.", mtInformation, mbOK, 0), 0);

  seams.driver.OnModal(u"fm9910", [](vcl::TForm& f) { Testing::Click(f, u"bt_no"); });
  // 99999 shows the box all the same, and the answer is the button clicked and not the number
  // passed.
  EXPECT_EQ(window->Hvco_Click(u"[M123401] Sure?", mtConfirmation, mbYesNo, 99999), vcl::mrNo);

  seams.driver.OnModal(u"fm9910", [](vcl::TForm& f) { Testing::Click(f, u"bt_ok"); });
  EXPECT_EQ(window->Hvco_Click(u"[M100090] No database.", mtWarning, mbOK, 99998), vcl::mrOk);
  // 99998 also forces the box but does not use the loaded texts: the database says "Warning!", the
  // box says "Warning". The number is left in lb_special, which stays empty for an ordinary
  // message.
  EXPECT_EQ(Caption(u"lb_form_caption"), u"Warning");
  EXPECT_EQ(Caption(u"bt_ok"), u"Ok");
  EXPECT_EQ(Caption(u"lb_special"), u"99998");
  EXPECT_EQ(Icon(), u"im_warning");
}

// A code is "[M", six or seven digits and "]", at the start of the text. It moves to its own label
// together with the blank after it, and the rest keeps its line breaks. Five digits make no code,
// so the brackets stay in the text.
TEST_F(MessageBoxTest, TheCodeAndTheTextGoToTheirLabels) {
  window->vgb_validate_clicks = true;
  EXPECT_EQ(Answer(u"[M123401] Text\r\nLine", mtError, mbOK), vcl::mrOk);
  EXPECT_EQ(Caption(u"lb_form2_caption"), u"[M123401] ");
  EXPECT_EQ(Caption(u"lb_text"), u"Text\r\nLine");
  EXPECT_EQ(Caption(u"lb_special"), u"");
  // A text without a code is shown whole.
  Answer(u"Hello", mtInformation, mbOK);
  EXPECT_EQ(Caption(u"lb_form2_caption"), u"");
  EXPECT_EQ(Caption(u"lb_text"), u"Hello");
  Answer(u"[M12340] Five digits", mtInformation, mbOK);
  EXPECT_EQ(Caption(u"lb_text"), u"[M12340] Five digits");
  Answer(u"[M1234567] Seven", mtInformation, mbOK);
  EXPECT_EQ(Caption(u"lb_form2_caption"), u"[M1234567] ");
  EXPECT_EQ(Caption(u"lb_text"), u"Seven");
}

TEST_F(MessageBoxTest, TheTypeGivesCaptionAndIcon) {
  window->vgb_validate_clicks = true;
  struct Case {
    const char16_t* text;
    vcl::TMsgDlgType type;
    const char16_t* caption;
    const char16_t* icon;
  };
  // A custom message borrows the caption "Information" but has its own icon. Code M100058 changes
  // caption and icon just for an information; the same code as a warning looks like any other
  // warning.
  const Case cases[] = {
      {u"[M123401] a", mtWarning, u"Warning!", u"im_warning"},
      {u"[M123401] a", mtError, u"Error", u"im_error"},
      {u"[M123401] a", mtInformation, u"Information", u"im_information"},
      {u"[M123401] a", mtConfirmation, u"Question", u"im_confirmation"},
      {u"[M123401] a", mtCustom, u"Information", u"im_custom"},
      {u"[M100058] Many happy returns", mtInformation, u"Happy birthday", u"im_anni"},
      {u"[M100058] Many happy returns", mtWarning, u"Warning!", u"im_warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.caption));
    Answer(c.text, c.type, mbOK);
    EXPECT_EQ(Caption(u"lb_form_caption"), c.caption);
    EXPECT_EQ(Icon(), c.icon);
  }
}

TEST_F(MessageBoxTest, TheButtonsAreTheBitsGiven) {
  window->vgb_validate_clicks = true;
  std::vector<std::u16string> shown;
  // The buttons are read while the box is up, so the lists show what the user could click.
  const auto look = [&](vcl::TForm&) { shown = VisibleButtons(); };
  EXPECT_EQ(Answer(u"[M123401] a", mtConfirmation, mbYesNo, u"bt_yes", look), vcl::mrYes);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"bt_yes", u"bt_no"}));
  Answer(u"[M123401] a", mtInformation, mbOK, u"bt_ok", look);
  // The yes and no of the box before must be hidden again, as one form serves all messages.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"bt_ok"}));
  EXPECT_EQ(Answer(u"[M123401] a", mtConfirmation, vcl::mbOKCancel, u"bt_cancel", look), vcl::mrCancel);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"bt_ok", u"bt_cancel"}));
}

// The two codes override the type: a custom message and an information both get the caption
// "Version" and the same icon. The site's button comes with M100030 alone, and the second box
// proves that it is taken away again.
TEST_F(MessageBoxTest, TheVersionMessagesShowTheVersionTile) {
  window->vgb_validate_clicks = true;
  std::vector<std::u16string> shown;
  const auto look = [&](vcl::TForm&) { shown = VisibleButtons(); };
  Answer(u"[M100030] A newer version (16.170101).\r\n\r\nGet it", mtCustom, mbOK, u"bt_ok", look);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"bt_ok", u"bt_gotowebsite"}));
  EXPECT_EQ(Caption(u"lb_form_caption"), u"Version");
  EXPECT_EQ(Icon(), u"im_newversion");
  Answer(u"[M100031] Up to date (16.160430).", mtInformation, mbOK, u"bt_ok", look);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"bt_ok"}));
  EXPECT_EQ(Caption(u"lb_form_caption"), u"Version");
  EXPECT_EQ(Icon(), u"im_newversion");
}

TEST_F(MessageBoxTest, EscapeCancelsAndASecondBoxIsAnsweredAtOnce) {
  window->vgb_validate_clicks = true;
  seams.driver.OnModal(u"fm9910", [](vcl::TForm& f) { Testing::UserKey(f.HandleNeeded(), Qt::Key_Escape); });
  // Escape gives mrCancel even though the box offers just yes and no, so callers asking a
  // yes-or-no question must expect a third answer.
  EXPECT_EQ(window->Hvco_Click(u"[M123401] Sure?", mtConfirmation, mbYesNo, 6), vcl::mrCancel);

  // Both start with values the test does not expect, so they show that the script really ran.
  uint16_t second = 0;
  bool timerDuring = true;
  seams.driver.OnModal(u"fm9910", [&](vcl::TForm& f) {
    timerDuring = InfoTimer().Enabled();
    // A message raised while a box is up, as a timer could do, must not reuse the one form and
    // overwrite its text. It is refused with mrCancel even when it is forced.
    second = window->Hvco_Click(u"[M999901] From a timer", mtInformation, mbOK, 99999);
    // The box up keeps its text and its timer off.
    EXPECT_EQ(Caption(u"lb_text"), u"First");
    EXPECT_FALSE(InfoTimer().Enabled());
    Testing::Click(f, u"bt_yes");
  });
  EXPECT_EQ(window->Hvco_Click(u"[M123401] First", mtConfirmation, mbYesNo, 6), vcl::mrYes);
  EXPECT_EQ(second, vcl::mrCancel);
  EXPECT_FALSE(timerDuring);
  // The timer is off while the box is up and runs again once the box has closed.
  EXPECT_TRUE(InfoTimer().Enabled());
  EXPECT_GE(window->Placed, 2);
}

// A QLabel left to its default guesses the format and would take these tags as rich text, hiding
// them and trying to load the picture. Set to plain text, it shows the tags as characters.
TEST_F(MessageBoxTest, TextsShowAsTheyStand) {
  window->vgb_validate_clicks = true;
  ScratchFolder folder;
  Answer(Wide("[M123401] <b>Anna</b> <img src=\"" + folder.File("probe.png") + "\">"), mtInformation, mbOK, u"bt_ok",
         [](vcl::TForm& f) { Testing::Grab(f, u"plain-text", "MessageBoxTest.TextsShowAsTheyStand"); });
  // Just the code is cut off; the tags reach the label unchanged.
  EXPECT_EQ(Caption(u"lb_text"), Wide("<b>Anna</b> <img src=\"" + folder.File("probe.png") + "\">"));
  auto* text = qobject_cast<QLabel*>(Control(u"lb_text").HandleNeeded());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
}

TEST_F(MessageBoxTest, TheNoticeShowsWithoutButtonsAndWaitsOnTheClock) {
  Answer(u"[M100030] a", mtCustom, mbOK, u"bt_ok");  // leaves the site's button shown
  window->vgb_validate_clicks = true;
  const uint32_t before = seams.clock.TickCount();
  // Unlike the box, the notice takes its code and caption as given, and it comes back after the
  // wait with the form still showing.
  window->Show_9910_Temp_Only(u"M90000", u"Exporting", u"Please wait", 500);
  // The time is read from the test's own clock, so it can be exactly 500. The unsigned difference
  // also holds if the counter wraps in between.
  EXPECT_EQ(seams.clock.TickCount() - before, 500u);
  EXPECT_TRUE(box->Visible());
  // The site's button left by the first message must be gone too.
  EXPECT_TRUE(VisibleButtons().empty());
  EXPECT_EQ(Caption(u"lb_form_caption"), u"Exporting");
  EXPECT_EQ(Caption(u"lb_form2_caption"), u"M90000");
  EXPECT_EQ(Caption(u"lb_text"), u"Please wait");
  EXPECT_EQ(Icon(), u"im_information");
  EXPECT_FALSE(InfoTimer().Enabled());
  // The notice does not close itself; whoever shows it has to.
  box->Close();
}

// An unforced question with the boxes off needs no window and still gives its preset answer. A
// forced one cannot be answered without asking, so it throws instead of making up a result.
TEST_F(MessageBoxTest, WithoutTheMessageWindowABoxCannotShow) {
  forms.Forms.clear();
  window->vgb_validate_clicks = false;
  EXPECT_EQ(window->Hvco_Click(u"[M123401] a", mtConfirmation, mbYesNo, 6), 6);
  try {
    window->Hvco_Click(u"[M123401] a", mtError, mbOK, 99999);
    ADD_FAILURE() << "no error";
  } catch (const platform::EComponentError& e) {
    EXPECT_STREQ(e.what(), "The message window is not available");
  }
}

}  // namespace
}  // namespace dovra::testing
