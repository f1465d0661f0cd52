// The theme put to work on a main window of start tiles and fixed panels,
// the one-colour drawing, the icon sets' targets and the tile label.
#include <gtest/gtest.h>

#include <QImage>

#include "app/shell/Theme.h"
#include "app/shell/ThemeRoutines.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/Recolour.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using vcl::Make;

// The window's eleven theme fields as one value, so a test can compare a whole theme at once. The
// members all have one type and are filled by position, so Of and the expected literal below must
// keep this order: a swapped pair would still compile.
struct Colours {
  vcl::TColor metro, metro_to, caption, text, accent, frame, hover, down, light, dark, dimmed;
  friend bool operator==(const Colours&, const Colours&) = default;
};
// Copies the fields by value, so a snapshot keeps its colours while the window's own fields are
// overwritten afterwards.
Colours Of(const TMainWindowServices& m) {
  return {m.vgc_metro, m.vgc_metro_to, m.vgc_caption, m.vgc_text, m.vgc_accent, m.vgc_frame,
          m.vgc_hover, m.vgc_down,     m.vgc_light,   m.vgc_dark, m.vgc_dimmed};
}

// Colours are written blue first: 0x2222B2 is red 0xB2, green 0x22, blue 0x22. The label's caption
// tile_mess_down marks the messages view as open, and New_Color must then leave that tile's look
// alone.
TEST(NewColor, OneThemeWhateverTheNumber) {
  TMainWindowServices main(nullptr);
  auto* info = Make<pack::TMetroTile>(u"tile_info", &main, {});
  auto* mess = Make<pack::TMetroTile>(u"tile_mess", &main, {});
  auto* special = Make<vcl::TLabel>(u"lb_tile_mess_special", &main, {.Caption = u"tile_mess_down"});
  auto* header = Make<pack::TSmoothPanel>(u"book_asp_data_top", &main, {});
  auto* caption = Make<vcl::TLabel>(u"lb_book_maincaption", header, {});
  auto* classic = Make<vcl::TPanel>(u"Panel36", &main, {});
  // Three values that no theme entry has, so finding them again after New_Color proves the tile
  // was skipped and not painted alike.
  const pack::TTileColors pressed{0x010203, 0x040506, 0x070809};
  mess->SetLook(pack::tsNormal, pressed);

  // The fields are spoiled before each call; without that, the second comparison could pass with
  // New_Color writing nothing.
  main.vgc_metro = main.vgc_frame = main.vgc_text = 0;
  EXPECT_TRUE(New_Color(main, 0));
  const Colours zero = Of(main);
  main.vgc_metro = main.vgc_hover = 0;
  EXPECT_TRUE(New_Color(main, 5));
  EXPECT_EQ(Of(main), zero);
  EXPECT_EQ(zero, (Colours{kTheme.vgc_metro, kTheme.vgc_metro_to, kTheme.vgc_caption[0], kTheme.vgc_text,
                           kTheme.vgc_accent[0], kTheme.vgc_frame, kTheme.vgc_hover, kTheme.vgc_down, kTheme.vgc_light,
                           kTheme.vgc_dark, kTheme.vgc_dimmed}));

  EXPECT_EQ(info->Look(pack::tsNormal).Color, 0x2222B2u);  // vgc_tile5
  EXPECT_EQ(info->Look(pack::tsHover).BorderColor, 0xFFFFFFu);
  EXPECT_EQ(mess->Look(pack::tsNormal), pressed) << "the messages view is open";
  // With the caption empty the view counts as closed, and the same tile now takes its theme
  // colour.
  special->SetCaption(u"");
  Set_MetroTiles_Colors(main, u"mess");
  EXPECT_EQ(mess->Look(pack::tsNormal).Color, 0x59BB9Bu);  // vgc_tile4
  EXPECT_EQ(header->Fill().Color(), 0x727272u);
  EXPECT_EQ(caption->Font().Color(), 0x727272u);
  EXPECT_EQ(classic->Color(), 0x727272u);
}

TEST(ColorMyPicture, TakesTheColourKeepsTheAlpha) {
  // A black disc on transparent, with soft edges.
  QImage black(32, 32, QImage::Format_ARGB32_Premultiplied);
  // The alpha differs from pixel to pixel and covers 0 to 255: (10, 5) gets 85, and (31, 31) gets
  // 279 % 256 = 23.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) black.setPixelColor(x, y, QColor(0, 0, 0, (x * 8 + y) % 256));
  vcl::TPngImage png;
  png.Image() = black;
  pack::TSmoothPicture picture;
  picture.Assign(&png);
  QImage out(32, 32, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  vcl::TCanvas canvas;
  canvas.SetTarget(&out);
  // This colour is alpha, red, green, blue, not blue first like a TColor: 0xFFFFFF00 is opaque
  // yellow, hence the high red and green and low blue expected below.
  pack::DrawRecoloured(canvas, picture, 0xFFFFFF00, platform::Rect(0, 0, 32, 32));
  canvas.SetTarget(nullptr);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QColor c = out.pixelColor(x, y);
      ASSERT_NEAR(c.alpha(), (x * 8 + y) % 256, 1) << x << "," << y;
      // Premultiplied pixels keep little colour at low alpha, where rounding would swamp the
      // check, so only the more opaque half is compared.
      if (c.alpha() > 128) {
        ASSERT_GE(c.red(), 250);
        ASSERT_GE(c.green(), 250);
        ASSERT_LE(c.blue(), 4);
      }
    }
  }
}

// InvertColorTarget gives the slot name for a size and kind, or an empty name where there is none.
// InvertColor still answers true in that case.
TEST(InvertColor, WritesOnlyItsTarget) {
  EXPECT_EQ(InvertColorTarget(64, u"wine"), u"im_wine_empty_color_64");
  EXPECT_EQ(InvertColorTarget(16, u"wine"), u"");
  EXPECT_EQ(InvertColorTarget(128, u"todo"), u"im_plan_todo_128");
  EXPECT_EQ(InvertColorTarget(20, u"plan"), u"");
  vcl::TForm store(nullptr, u"fm0901");
  const auto slot = [&](const char16_t* name) {
    return Make<pack::TPictureView>(name, &store, {.Bounds = {0, 0, 64, 64}});
  };
  auto* wine = slot(u"im_wine_empty_color_64");
  auto* comp = slot(u"im_comp_empty_color_64");
  auto* staging = slot(u"im_plan_tile_transpose_64");
  auto* staging16 = slot(u"im_plan_tile_transpose_16");
  pack::TSmoothPicture source;
  pack::AssignStorePicture(source, u"im_pencil");
  // Size 16 has no wine slot, so the call succeeds but leaves both the wine picture and the 16
  // staging slot empty.
  EXPECT_TRUE(InvertColor(store, source, 16, 0x2222B2, u"wine"));
  EXPECT_TRUE(wine->Picture().Empty());
  EXPECT_TRUE(staging16->Picture().Empty());
  EXPECT_TRUE(InvertColor(store, source, 64, 0x2222B2, u"wine"));
  ASSERT_FALSE(wine->Picture().Empty());
  EXPECT_TRUE(comp->Picture().Empty());
  EXPECT_FALSE(staging->Picture().Empty());
  // Drawn in the colour (red 0xB2 of the BGR 0x2222B2) where opaque.
  vcl::TPngImage copy;
  vcl::TPicture holder;
  wine->Picture().AssignTo(holder);
  ASSERT_NE(holder.Graphic(), nullptr);
  const QImage& pixels = holder.Graphic()->Image();
  // The search stops at the first fully opaque pixel. The flag is checked afterwards, so a picture
  // without such a pixel fails instead of skipping the colour check.
  bool opaque = false;
  for (int y = 0; y < pixels.height() && !opaque; ++y)
    for (int x = 0; x < pixels.width() && !opaque; ++x)
      if (pixels.pixelColor(x, y).alpha() == 255) {
        opaque = true;
        EXPECT_EQ(pixels.pixelColor(x, y), QColor(0xB2, 0x22, 0x22));
      }
  EXPECT_TRUE(opaque);
}

TEST(SetTileLabel, MarginsByHeightAndTheLabel) {
  TMainWindowServices main(nullptr);
  Make<pack::TMetroTile>(u"tile_info", &main, {.Bounds = {0, 0, 148, 148}});
  vcl::TForm start(nullptr, u"fm9008");
  // The margin follows the tile's height, not its width: 148 and 296 both give 30, while 305 gives
  // 110. The label sits 20 above the bottom edge, so at 128 for height 148.
  for (const auto& [height, margin] : {std::pair{148, 30}, {296, 30}, {305, 110}, {462, 188}}) {
    SCOPED_TRACE(height);
    auto* tile = Make<pack::TMetroTile>(u"", &start, {.Bounds = {0, 0, 148, height}, .Caption = u"Books"});
    auto* label = Make<vcl::TLabel>(u"", tile, {.Font = {.Size = 12, .Color = 0}});
    Set_Tile_Label(main, *tile, *label);
    EXPECT_EQ(tile->PictureMarginV(), margin);
    EXPECT_EQ(tile->PictureMarginH(), 0);
    EXPECT_EQ(tile->PicturePosition(), pack::ppTop);
    EXPECT_FALSE(tile->PictureAutoSize());
    EXPECT_EQ(tile->Caption(), u"");
    EXPECT_EQ(label->Left(), 7);
    EXPECT_EQ(label->Top(), height - 20);
    EXPECT_EQ(label->Font().Color(), vcl::clWhite);
    EXPECT_EQ(label->Font().Size(), 9);
  }
}

}  // namespace
}  // namespace dovra
