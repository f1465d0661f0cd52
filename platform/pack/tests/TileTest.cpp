// Metro tiles and metro buttons as the user sees them: the look of each
// state, the picture and caption places, children over a tile, and the
// silhouette's colours.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::pack {
namespace {

using test::GrabImage;
using test::Rgb;

struct TileForm {
  TileForm() : form(nullptr, u"fm_pack") {
    form.SetBounds(0, 0, 300, 200);
    form.SetColor(clBlack);
    tile = Make<TMetroTile>(u"tile_state", &form,
                            {.Bounds = {10, 10, 120, 80},
                             .Normal = TTileColors{clGray, clWhite, clWhite},
                             .Hover = TTileColors{clRed, clWhite, clYellow},
                             .Down = TTileColors{clNavy, clWhite, clLime},
                             .Disabled = TTileColors{clSilver, clWhite, 0x404040},
                             .Caption = u"<B>MMM</B>",
                             .Font = {.Size = 20}});
    form.AfterConstruction();
  }
  vcl::testing::FormSeams seams;
  TForm form;
  TMetroTile* tile = nullptr;
};

TEST(MetroTile, EachStateHasItsFillBorderAndTextColour) {
  TileForm f;
  f.form.Show();
  ProcessMessages();
  const struct {
    const char16_t* state;
    TTileState expected;
    TColor fill;
    TColor text;
    std::function<void()> enter;
  } states[] = {
      {u"tile-normal", tsNormal, clGray, clWhite, [] {}},
      {u"tile-hover", tsHover, clRed, clYellow, [&] { test::Hover(*f.tile); }},
      {u"tile-pressed", tsDown, clNavy, clLime, [&] { test::Press(*f.tile); }},
      {u"tile-disabled", tsDisabled, clSilver, 0x404040,
       [&] {
         test::Release(*f.tile);
         test::Leave(*f.tile);
         f.tile->SetEnabled(false);
       }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(Utf16ToUtf8(s.state));
    s.enter();
    EXPECT_EQ(f.tile->State(), s.expected);
    const QImage image = GrabImage(f.form, s.state);
    EXPECT_TRUE(test::Near(image.pixelColor(10 + 3, 10 + 3), Rgb(s.fill), 0));
    EXPECT_TRUE(test::Near(image.pixelColor(10, 10), Rgb(clWhite), 0));
    EXPECT_TRUE(test::Near(image.pixelColor(10 + 119, 10 + 79), Rgb(clWhite), 0));
    TRect text = f.tile->TextRect();
    text = Rect(text.Left + 10, text.Top + 10, text.Right + 10, text.Bottom + 10);
    EXPECT_TRUE(test::AnyPixelNear(image, text, Rgb(s.text), 8));
  }
  // Hover is red as RGB.
  EXPECT_EQ(Rgb(clRed), QColor(255, 0, 0));
}

TEST(MetroTile, PressedIsDrawnOnlyWhileTheButtonIsHeldInsideAndAClickSetsTheResult) {
  TileForm f;
  f.tile->SetModalResult(mrOk);
  int clicks = 0;
  f.tile->OnClick = [&](TObject*) { ++clicks; };
  f.form.Show();
  ProcessMessages();
  test::Hover(*f.tile);
  test::Press(*f.tile);
  EXPECT_EQ(f.tile->State(), tsDown);
  test::Leave(*f.tile);
  EXPECT_EQ(f.tile->State(), tsNormal);  // held, but outside
  test::Hover(*f.tile);
  test::Release(*f.tile);
  EXPECT_EQ(f.tile->State(), tsHover);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(f.form.ModalResult(), mrOk);
  // Space on the focused tile clicks it too.
  f.tile->PerformKeyDown(32);
  EXPECT_EQ(clicks, 2);
}

TEST(MetroTile, PictureAndCaptionPlacesComeFromTheStorePicturesSize) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  auto* big = Make<TMetroTile>(u"tile_big", &form,
                               {.Bounds = {0, 0, 150, 150},
                                .Picture = u"im_metro_dovra_64",
                                .PicturePosition = ppTop,
                                .PictureMarginV = 30,
                                .PictureAutoSize = false,
                                .TextMarginH = kHiddenTextMargin,
                                .TextMarginV = kHiddenTextMargin,
                                .Caption = u"hidden"});
  auto* row = Make<TMetroTile>(u"tile_row", &form,
                               {.Bounds = {0, 160, 200, 21},
                                .Picture = u"im16_book",
                                .PicturePosition = ppLeft,
                                .PictureMarginH = 5,
                                .PictureMarginV = 2,
                                .TextMarginH = 5,
                                .TextMarginV = 1,
                                .Caption = u"Books"});
  form.AfterConstruction();
  EXPECT_EQ(big->PictureRect(), Bounds(43, 30, 64, 64));
  EXPECT_EQ(big->TextRect(), TRect{});
  EXPECT_EQ(row->PictureRect(), Bounds(5, 2, 16, 16));
  EXPECT_EQ(row->TextRect(), Rect(26, 1, 195, 20));
}

// 7.121: a tile holds caption labels and "new" badges, drawn over it.
TEST(MetroTile, ChildrenSitOnTheTile) {
  TileForm f;
  auto* badge = Make<TPanel>(u"pn_new", f.tile, {.Bounds = {90, 4, 26, 16}, .Color = clYellow});
  auto* label = Make<TLabel>(u"lb_tile", f.tile,
                             {.Bounds = {7, 60, 80, 17},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = u"Books",
                              .Font = {.Size = 9, .Color = clWhite}});
  f.form.Show();
  ASSERT_NE(badge->Widget(), nullptr);
  EXPECT_EQ(badge->Widget()->parentWidget(), f.tile->Widget());
  EXPECT_EQ(label->Widget()->parentWidget(), f.tile->Widget());
  const QImage image = GrabImage(f.form, u"tile-badge");
  EXPECT_TRUE(test::Near(image.pixelColor(10 + 100, 10 + 10), Rgb(clYellow), 0));
  // The caption label shows the tile through it.
  EXPECT_TRUE(test::AnyPixelNear(image, Bounds(10 + 7, 10 + 60, 80, 17), Rgb(clWhite), 8));
  EXPECT_TRUE(test::Near(image.pixelColor(10 + 80, 10 + 74), Rgb(clGray), 0));
}

TEST(MetroButton, TheSilhouetteTakesTheColourOfTheState) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 200, 100);
  form.SetColor(clBlack);
  auto* button = Make<TMetroButton>(u"bt_nav_find", &form,
                                    {.Bounds = {10, 10, 40, 40},
                                     .Picture = u"im_metro_find",
                                     .PictureColor = clWhite,
                                     .PictureColorHot = clRed,
                                     .PictureColorDown = clLime});
  form.AfterConstruction();
  form.Show();
  ProcessMessages();
  const TRect area = Bounds(10, 10, 40, 40);
  const struct {
    const char16_t* state;
    TColor color;
    std::function<void()> enter;
  } states[] = {
      {u"button-normal", clWhite, [] {}},
      {u"button-hot", clRed, [&] { test::Hover(*button); }},
      {u"button-down", clLime, [&] { test::Press(*button); }},
      {u"button-disabled", kDisabledGrey,
       [&] {
         test::Release(*button);
         button->SetEnabled(false);
       }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(Utf16ToUtf8(s.state));
    s.enter();
    EXPECT_EQ(button->DrawnColor(), s.color);
    const QImage image = GrabImage(form, s.state);
    EXPECT_TRUE(test::AnyPixelNear(image, area, Rgb(s.color), 0));
    // What lies beneath shows around the picture.
    EXPECT_TRUE(test::Near(image.pixelColor(10, 10), Rgb(clBlack), 0));
  }
}

}  // namespace
}  // namespace platform::pack
