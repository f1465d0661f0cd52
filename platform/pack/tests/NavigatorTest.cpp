// Glow buttons' faces and clicks; the glow navigator over a three-row
// engine table: the enabled rule of the data navigator it derives from, and
// its hot and down faces.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "engine/foundation/DVEEngine.h"
#include "platform/dbctrls/tests/support/PeopleDatabase.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"

namespace platform::pack {
namespace {

using dovra::dbctrls_testing::CountingTable;
using dovra::dbctrls_testing::PeopleDatabase;

// A caption stands out from both halves of the face in every state: a
// white one (the theme's text colour that a panel's font hands down) is
// written dark on the light faces, a dark one stays as it is.
TEST(GlowButton, TheCaptionStandsOutFromTheFaceInEveryState) {
  TForm form(nullptr, u"fm_pack");
  auto* button = Make<TGlowButton>(u"bt_glow", &form, {.Caption = u"Today"});
  // Two light and two dark fonts. Each meets the normal, hot and pressed faces; down without hot
  // is not tried.
  for (const TColor font : {clWhite, TColor{0xF0F0F0}, clBlack, TColor{0x646464}}) {
    for (const auto& [hot, down] : {std::pair{false, false}, {true, false}, {true, true}}) {
      const TGlowColors face = button->Look(hot, down);
      const TColor drawn = GlowCaptionColor(font, face);
      SCOPED_TRACE(std::to_string(font) + (hot ? " hot" : "") + (down ? " down" : ""));
      for (const TColor half : {face.Color, face.MirrorColor}) {
        // The mean of the three channels, so the order of red and blue does not matter: 0x646464
        // gives 100, 0xF0F0F0 gives 240.
        const auto g = [](TColor c) { return int((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3; };
        // A font of level 100 that is kept as it is needs both halves of the face at 196 or
        // lighter to pass.
        EXPECT_GE(std::abs(g(drawn) - g(half)), 96);
      }
      // The distance alone would let black be swapped for another dark colour; this holds it to
      // exactly black.
      if (font == clBlack) {
        EXPECT_EQ(drawn, clBlack);
      }
    }
  }
}

TEST(GlowButton, TheFaceFollowsThePointerAndAClickNeedsTheReleaseInside) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 200, 120);
  int clicks = 0;
  auto* button = Make<TGlowButton>(u"bt_glow", &form,
                                   {.Bounds = {10, 10, 120, 40},
                                    .InitRepeatPause = 0,
                                    .RepeatPause = 0,
                                    .ModalResult = mrOk,
                                    .Caption = u"&Search",
                                    .Font = {.Size = 12, .Color = clBlack},
                                    .OnClick = [&](TObject*) { ++clicks; }});
  form.AfterConstruction();
  form.Show();
  ProcessMessages();
  // The rows are steps of one walk, not separate cases: each enter starts from the state the row
  // before left, so their order matters. The last row lets go while still inside, which makes the
  // one click counted below, and only then disables the button.
  const struct {
    const char16_t* state;
    bool hot, down;
    TColor text;
    std::function<void()> enter;
  } states[] = {
      {u"glow-normal", false, false, clBlack, [] {}},
      {u"glow-hot", true, false, clBlack, [&] { test::Hover(*button); }},
      {u"glow-down", true, true, clBlack, [&] { test::Press(*button); }},
      {u"glow-disabled", false, false, kDisabledGrey,
       [&] {
         test::Release(*button);
         test::Leave(*button);
         button->SetEnabled(false);
       }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(Utf16ToUtf8(s.state));
    s.enter();
    const TGlowColors look = button->Look(s.hot, s.down);
    const QImage image = test::GrabImage(form, s.state);
    // The button starts at (10, 10) and is 40 high. Three pixels in clears the border; row 3 lies
    // in the upper half of the face and row 36 in the lower. The corner pixel itself is border.
    EXPECT_TRUE(test::Near(image.pixelColor(10 + 3, 10 + 3), test::Rgb(look.Color), 0));
    EXPECT_TRUE(test::Near(image.pixelColor(10 + 3, 10 + 36), test::Rgb(look.MirrorColor), 0));
    EXPECT_TRUE(test::Near(image.pixelColor(10, 10), test::Rgb(look.BorderColor), 0));
    // The area spans x 30 to 110 and y 15 to 45, clear of the border. The tolerance is wide
    // because the edges of letters blend into the face.
    EXPECT_TRUE(test::AnyPixelNear(image, Bounds(30, 15, 80, 30), test::Rgb(s.text), 24));
  }
  // If two states shared a face, the pixel checks above could pass without the button changing at
  // all.
  EXPECT_NE(button->Look(true, false), button->Look(false, false));
  EXPECT_NE(button->Look(true, true), button->Look(true, false));
  // The click of the state walk above came with the release inside.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form.ModalResult(), mrOk);

  // Pressed inside, released after leaving: no click; a held button
  // repeats nothing.
  button->SetEnabled(true);
  // The first click left mrOk here; without clearing it, the last check could not show that no
  // second click came.
  form.SetModalResult(mrNone);
  test::Hover(*button);
  test::Press(*button);
  // Time moves on while the button is held and pending messages are run, so that a repeat, if one
  // were due, would have clicked by the time of the check.
  seams.clock.Advance(1000);
  ProcessMessages();
  test::Leave(*button);
  // The point is in the button's own coordinates: x 150 is beyond its width of 120.
  test::Release(*button, 150, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form.ModalResult(), mrNone);
}

// The order is first, prior, next, last, so {false, false, true, true} is what the first row
// gives.
std::array<bool, 4> EnabledButtons(const TGlowNavigator& n) {
  return {n.Buttons(nbFirst)->Enabled(), n.Buttons(nbPrior)->Enabled(), n.Buttons(nbNext)->Enabled(),
          n.Buttons(nbLast)->Enabled()};
}

// A form with a navigator on a table of three rows. The colours of the normal, hot and down faces
// all differ, so a single pixel tells which state was drawn and in which half.
struct NavigatorForm {
  NavigatorForm() : form(nullptr, u"fm_pack") {
    db.Exec(u"CREATE TABLE THREE (ID AUTOINC, NAME VARCHAR(10))");
    db.Exec(
        u"INSERT INTO THREE (NAME) VALUES ('one'); INSERT INTO THREE (NAME) VALUES ('two'); "
        u"INSERT INTO THREE (NAME) VALUES ('three')");
    table = db.Table(u"THREE");
    table->Open();
    form.SetBounds(0, 0, 300, 100);
    source = Make<TDataSource>(u"ds_three", &form);
    source->SetDataSet(table.get());
    navigator = Make<TGlowNavigator>(u"dn_three", &form,
                                     {.Bounds = {10, 10, 240, 30},
                                      .DataSource = source,
                                      .MirrorColor = 0xE0E0E0,
                                      .BorderColor = clGray,
                                      .HotColor = clYellow,
                                      .HotMirrorColor = clLime,
                                      .HotBorderColor = clBlack,
                                      .DownColor = clRed,
                                      .DownMirrorColor = clMaroon,
                                      .DownBorderColor = clBlack,
                                      .Color = clWhite});
    form.AfterConstruction();
  }
  // The body runs before any member is destroyed, so the table closes while the form, its data
  // source and the database are still there.
  ~NavigatorForm() { table->Close(); }
  // The order of the members matters. They are destroyed from the bottom up: the form first, then
  // the table, the seams and the database, and the engine scope last.
  dve::TDVEEngineScope engine;
  PeopleDatabase db;
  vcl::testing::FormSeams seams;
  std::unique_ptr<CountingTable> table;
  TForm form;
  TDataSource* source = nullptr;
  TGlowNavigator* navigator = nullptr;
};

TEST(GlowNavigator, ButtonsFollowTheRowAndTheFacesTheirState) {
  NavigatorForm f;
  using Enabled = std::array<bool, 4>;
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{false, false, true, true}));
  f.table->Next();
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{true, true, true, true}));
  // A Next onto the last row does not know it is the last.
  f.table->Next();
  // A data set reports Eof once a move runs into the end or Last is called, not when Next merely
  // lands on the last row.
  EXPECT_FALSE(f.table->Eof());
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{true, true, true, true}));
  f.table->First();
  f.table->Last();
  EXPECT_EQ(f.table->RecNo(), 3);
  // This is the same record 3 as before, but Last has set Eof, and so the next and last buttons go
  // off.
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{true, true, false, false}));

  // Hot and pressed faces, on the enabled first button.
  f.form.Show();
  ProcessMessages();
  TNavButton& first = *f.navigator->Buttons(nbFirst);
  const TRect face = first.BoundsRect();
  // The navigator is at (10, 10) and 30 high, and face.Left is the button's place within it. Rows
  // 3 and 26 fall in the upper and the lower half, clear of the border.
  auto upper = [&](const QImage& image) { return image.pixelColor(10 + face.Left + 3, 10 + 3); };
  auto lower = [&](const QImage& image) { return image.pixelColor(10 + face.Left + 3, 10 + 26); };
  QImage image = test::GrabImage(f.form, u"navigator-normal");
  EXPECT_TRUE(test::Near(upper(image), test::Rgb(clWhite), 0));
  EXPECT_TRUE(test::Near(lower(image), QColor(0xE0, 0xE0, 0xE0), 0));
  test::Hover(first);
  image = test::GrabImage(f.form, u"navigator-hot");
  EXPECT_TRUE(test::Near(upper(image), test::Rgb(clYellow), 0));
  EXPECT_TRUE(test::Near(lower(image), test::Rgb(clLime), 0));
  test::Press(first);
  image = test::GrabImage(f.form, u"navigator-down");
  EXPECT_TRUE(test::Near(upper(image), test::Rgb(clRed), 0));
  EXPECT_TRUE(test::Near(lower(image), test::Rgb(clMaroon), 0));
  test::Release(first);
  // The release inside the button is its click, which moves the table from record 3 to 1. The
  // button thereby disables itself under the pointer.
  EXPECT_EQ(f.table->RecNo(), 1);
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{false, false, true, true}));
}

}  // namespace
}  // namespace platform::pack
