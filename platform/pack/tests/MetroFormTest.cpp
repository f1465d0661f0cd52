// The metro form: its caption strip with title and system icons, controls
// sitting on the strip, the close and help icons; and tiles as the form's
// default, cancel and Alt-letter buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::pack {
namespace {

using Log = std::vector<std::string>;

// A form with a default tile, a cancel tile and a hidden glow button, each with its own modal
// result (6, 7 and 1) and its own log entry. The handlers capture this, so the struct must stay
// where it was built and not be copied or moved.
struct YesNoForm {
  YesNoForm() : form(nullptr, u"fm_pack") {
    form.Apply({.Bounds = {0, 0, 300, 150}, .Caption = u"Question"});
    yes = Make<TMetroTile>(u"bt_yes", &form,
                           {.Bounds = {20, 60, 120, 40},
                            .ModalResult = 6,
                            .Default = true,
                            .Caption = u"&Yes",
                            .OnClick = [this](TObject*) {
                              log.push_back("yes");
                              // This keeps the form open only if the tile's 6 is already in the
                              // form when OnClick runs; set afterwards, it would overwrite the
                              // mrNone.
                              if (keepOpen) form.SetModalResult(mrNone);
                            }});
    no = Make<TMetroTile>(u"bt_no", &form,
                          {.Bounds = {160, 60, 120, 40},
                           .ModalResult = 7,
                           .Cancel = true,
                           .Caption = u"<B>No</B>",
                           .OnClick = [this](TObject*) { log.push_back("no"); }});
    save = Make<TGlowButton>(u"bt_savex", &form,
                             {.Bounds = {0, 0, 10, 10},
                              .ModalResult = 1,
                              .Caption = u"&Save",
                              .Visible = false,
                              .OnClick = [this](TObject*) { log.push_back("save"); }});
    form.AfterConstruction();
  }
  // The key goes to the form's own widget, not to a button, so the form has to find the button it
  // is meant for.
  void Key(TForm& f, int qtKey, const char16_t* text, int modifiers = 0) {
    Testing::UserKey(f.HandleNeeded(), qtKey, text, modifiers);
  }
  // Declared before the form, so that the seams are in place when it is built and outlast it.
  vcl::testing::FormSeams seams;
  TMetroForm form;
  TMetroTile* yes = nullptr;
  TMetroTile* no = nullptr;
  TGlowButton* save = nullptr;
  bool keepOpen = false;
  Log log;
};

TEST(MetroForm, TilesAreTheDefaultCancelAndAltLetterButtons) {
  YesNoForm f;
  EXPECT_EQ(f.form.DefaultButton(), f.yes);
  EXPECT_EQ(f.form.CancelButton(), f.no);
  // The handler is set before ShowModal because that call returns only once the form has a result.
  // It runs inside the modal loop, and each ShowModal below gets a handler of its own.
  f.seams.driver.OnModal(u"fm_pack", [&](TForm& m) { f.Key(m, Qt::Key_Return, u"\r"); });
  EXPECT_EQ(f.form.ShowModal(), 6);
  f.seams.driver.OnModal(u"fm_pack", [&](TForm& m) { f.Key(m, Qt::Key_Escape, u"\x1b"); });
  EXPECT_EQ(f.form.ShowModal(), 7);
  // A click whose OnClick sets mrNone keeps the form open; so does Alt and
  // the tile's marked letter; Alt+S is the hidden glow button's.
  f.keepOpen = true;
  f.seams.driver.OnModal(u"fm_pack", [&](TForm& m) {
    Testing::UserClick(f.yes->Widget(), 10, 10);
    EXPECT_EQ(m.ModalResult(), mrNone);
    f.Key(m, Qt::Key_Y, u"y", Qt::AltModifier);
    EXPECT_EQ(m.ModalResult(), mrNone);
    // The click and Alt+Y both left mrNone, so this key has to bring the result that ends
    // ShowModal: the hidden button's 1.
    f.Key(m, Qt::Key_S, u"s", Qt::AltModifier);
  });
  EXPECT_EQ(f.form.ShowModal(), 1);
  // In order: Return, Escape, the click on the tile, Alt+Y and Alt+S.
  EXPECT_EQ(f.log, (Log{"yes", "no", "yes", "yes", "save"}));
}

// A form 400 wide with close and help icons and a button laid partly over the close icon. Its
// handlers log what reaches them, and closing is refused until allowClose is set. As they capture
// this, the struct must not be copied or moved.
struct StripForm {
  StripForm() : form(nullptr, u"fm_pack") {
    form.Apply(
        {.Bounds = {0, 0, 400, 300},
         .KeyPreview = true,
         .BorderIcons = biSystemMenu | biHelp,
         .CaptionActiveColor = 0x2222B2,
         .CaptionColor = 0x2222B2,
         .Caption = u"Dovra",
         .Color = clWhite,
         .Tag = 0,
         .OnCloseQuery =
             [this](TObject*, bool& canClose) {
               log.push_back("close query");
               canClose = allowClose;
             },
         .OnClose = [this](TObject*, TCloseAction&) { log.push_back("close"); },
         .OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) { log.push_back("key " + std::to_string(key)); }});
    // The button covers x 369 to 394 and the close icon 370 to 400, which leaves a strip 6 pixels
    // wide where the icon itself can be clicked.
    button = Make<TMetroButton>(u"bt_question", &form,
                                {.Bounds = {369, 2, 25, 25}, .Picture = u"im_information", .OnClick = [this](TObject*) {
                                   log.push_back("button");
                                 }});
    form.AfterConstruction();
  }
  vcl::testing::FormSeams seams;
  TMetroForm form;
  TMetroButton* button = nullptr;
  bool allowClose = false;
  Log log;
};

TEST(MetroForm, TheStripShowsTheTitleAndIconsAndControlsOnItGetTheirClicks) {
  StripForm f;
  EXPECT_EQ(f.form.BorderStyle(), bsNone);
  // The icons are 30 pixel squares set from the right edge inwards: close at 400 - 30 = 370, help
  // at 340.
  EXPECT_EQ(f.form.IconRect(biSystemMenu), Rect(370, 0, 400, 30));
  EXPECT_EQ(f.form.IconRect(biHelp), Rect(340, 0, 370, 30));
  // An icon that is not in BorderIcons has an empty rectangle.
  EXPECT_EQ(f.form.IconRect(biMinimize), TRect{});
  const QImage image = test::GrabImage(f.form, u"metro-form");
  // The form's 0x2222B2 is in blue, green, red order, so its red is the low byte, B2.
  const QColor strip(0xB2, 0x22, 0x22);
  EXPECT_TRUE(test::Near(image.pixelColor(200, 15), strip, 0));
  EXPECT_TRUE(test::AnyPixelNear(image, Rect(0, 0, 80, 30), QColor(255, 255, 255), 16));     // the title
  // The area stops at 368, short of the button's left edge at 369, so that white in the button's
  // picture cannot pass for the help icon.
  EXPECT_TRUE(test::AnyPixelNear(image, Rect(340, 0, 368, 30), QColor(255, 255, 255), 16));  // help
  EXPECT_TRUE(test::Near(image.pixelColor(200, 100), QColor(255, 255, 255), 0));             // the client
  // The close icon lies under the button.
  f.button->SetVisible(false);
  const QImage icons = test::GrabImage(f.form, u"metro-form-icons");
  EXPECT_TRUE(test::AnyPixelNear(icons, Rect(370, 0, 400, 30), QColor(255, 255, 255), 16));
  f.button->SetVisible(true);

  // The button sits over the close icon and takes the clicks there.
  test::ClickInWindow(f.form, 380, 12);
  // The point (380, 12) lies in both the button and the close icon. The single entry shows that
  // the strip did not get the click as well.
  EXPECT_EQ(f.log, (Log{"button"}));
  // The help icon sends F1 through the form's key path.
  test::ClickInWindow(f.form, 355, 15);
  // 112 is the virtual key code of F1. KeyPreview is on, so the form's OnKeyDown sees it.
  EXPECT_EQ(f.log, (Log{"button", "key 112"}));
  // The close icon (where the button leaves it) runs Close.
  f.log.clear();
  // x 397 is right of the button's edge at 394 and still inside the icon, which ends at 400.
  test::ClickInWindow(f.form, 397, 15);
  EXPECT_EQ(f.log, (Log{"close query"}));
  EXPECT_TRUE(f.form.Visible());
  f.allowClose = true;
  test::ClickInWindow(f.form, 397, 15);
  // The log was not cleared after the refused close, so its query comes first; only the second
  // query is followed by OnClose.
  EXPECT_EQ(f.log, (Log{"close query", "close query", "close"}));
  EXPECT_FALSE(f.form.Visible());
}

TEST(MetroForm, IconsShowTheirStatesColours) {
  StripForm f;
  // The strip is dark red and its icons are normally white, so lime or yellow in the icon's area
  // can only come from these two settings.
  f.form.SetSystemIconColorHot(clLime);
  f.form.SetSystemIconColorPressed(clYellow);
  f.form.Show();
  ProcessMessages();
  // The point is used both in the window and, in the events below, in the strip's own coordinates.
  // That works only while the strip starts at the window's top left corner.
  QWidget* strip = f.form.HandleNeeded()->childAt(355, 15);
  ASSERT_NE(strip, nullptr);
  const QPointF at(355, 15);
  QEnterEvent enter(at, at, strip->mapToGlobal(at));
  QApplication::sendEvent(strip, &enter);
  QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(strip, &move);
  QImage image = test::GrabImage(f.form, u"metro-form-hot");
  EXPECT_TRUE(test::AnyPixelNear(image, Rect(340, 0, 368, 30), test::Rgb(clLime), 16));
  QMouseEvent press(QEvent::MouseButtonPress, at, strip->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(strip, &press);
  image = test::GrabImage(f.form, u"metro-form-pressed");
  EXPECT_TRUE(test::AnyPixelNear(image, Rect(340, 0, 368, 30), test::Rgb(clYellow), 16));
  // No release or leave was sent, so the pointer is still on the icon with the button down; the
  // grey has to win over both the hot and the pressed colour.
  f.form.SetEnabled(false);
  image = test::GrabImage(f.form, u"metro-form-disabled");
  EXPECT_TRUE(test::AnyPixelNear(image, Rect(340, 0, 368, 30), QColor(0x80, 0x80, 0x80), 16));
}

}  // namespace
}  // namespace platform::pack
