/*
 * Checks the Qt-backed colours, fonts, canvas, bitmaps, JPEG, PNG and picture holder by drawing
 * off screen and comparing pixels, text metrics and error messages. Encoded pictures pass through
 * memory streams, or through files in a temporary directory, and are loaded into a second object
 * so that saving and loading are both exercised. A stream has one shared position, so it has to be
 * rewound between writing and reading. The widgets, pixmaps and palette used here need a live
 * QApplication before the tests run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QtMath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

// Encodes into a byte array first, because QImage saves to a QIODevice, then copies the bytes
// across and rewinds so the caller can load straight away. A failed encode is recorded but does
// not stop the calling test.
void WriteImage(const QImage& image, const char* format, TMemoryStream& stream) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  stream.WriteBuffer(bytes.constData(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

TEST(Graphics, ColoursAreBgrAndSystemColoursComeFromThePalette) {
  // Red sits in the low byte: 0x0000FF is full red, where the usual web order would make it blue.
  EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
  // Three different channel values, so that any swapped pair would show.
  EXPECT_EQ(ToQColor(RGB(0x12, 0x34, 0x56)), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(ToQColor(clWindow), QApplication::palette().color(QPalette::Base));
  // A system colour has to resolve to a plain one with nothing left in the top byte.
  EXPECT_EQ(ColorToRGB(clWindowText) & 0xFF000000, 0);
}

TEST(Graphics, FontSizeAndHeight) {
  TFont font;
  // Points and pixels convert at 96 per inch, and a negative height holds the pixel size: 8 * 96 /
  // 72 = 10.67, rounded to 11; 10 points give 13.33, so 13; 16 pixels give back 12 points.
  EXPECT_EQ(font.Size(), 8);
  EXPECT_EQ(font.Height(), -11);
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -13);
  font.SetHeight(-16);
  EXPECT_EQ(font.Size(), 12);
  EXPECT_EQ(ToQFont(font).pixelSize(), 16);
}

TEST(Graphics, DesignFontsAreRegisteredAndSegoeIsNot) {
  const auto families = FontFamilies();
  auto has = [&](const std::u16string& name) {
    return std::find(families.begin(), families.end(), name) != families.end();
  };
  EXPECT_TRUE(has(u"Tahoma"));
  EXPECT_TRUE(has(u"Wingdings"));
  EXPECT_FALSE(has(u"Segoe UI"));
  // QFontInfo reports the face Qt really picked, while QFont would merely repeat the name asked
  // for.
  EXPECT_EQ(QFontInfo(ToQFont(TFont())).family(), QStringLiteral("Tahoma"));
}

TEST(Graphics, CanvasTextWidthEqualsTheWidgetsWidth) {
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  QLabel label;
  label.setFont(ToQFont(TFont()));
  for (const std::u16string text : {u"Dovra", u"Ein längerer Satz ...", u"W"}) {
    EXPECT_EQ(bitmap.Canvas().TextWidth(text), label.fontMetrics().horizontalAdvance(ToQString(text)));
  }
  // Guards the equalities above: they would also hold if both sides measured every letter alike,
  // as with a fixed-pitch fallback.
  EXPECT_GT(bitmap.Canvas().TextWidth(u"WWW"), bitmap.Canvas().TextWidth(u"iii"));
}

TEST(Graphics, ACanvasGoingThroughManyFontsMeasuresAndDrawsAsAFreshOne) {
  // More fonts than a canvas keeps, differing in one property each, twice
  // over: every measure and text is the one a new canvas gives.
  struct Face {
    const char16_t* name;
    int32_t height;
    TFontStyles style;
  };
  // Name, height and style each vary while the others recur, so a font looked up by just some of
  // the three would come back wrong for one of the entries.
  const Face faces[] = {{u"Tahoma", -11, 0},          {u"Tahoma", -11, fsBold},   {u"Tahoma", -14, 0},
                        {u"DejaVu Sans", -11, 0},     {u"Tahoma", -11, fsItalic}, {u"Tahoma", -20, fsBold},
                        {u"DejaVu Sans", -14, fsBold}};
  const auto use = [](TCanvas& c, const Face& f) {
    c.Font.SetName(f.name);
    c.Font.SetHeight(f.height);
    c.Font.SetStyle(f.style);
    c.Font.SetColor(clWhite);
    c.Brush.Color = clNavy;
  };
  TBitmap kept;
  kept.SetSize(120, 40);
  // The second round returns to each face after all the others have been used, which is when a
  // stale or dropped font would show.
  for (int round = 0; round < 2; ++round) {
    for (const Face& f : faces) {
      for (const std::u16string text : {u"12", u"Wg", u"28 Dec."}) {
        TBitmap fresh;
        fresh.SetSize(120, 40);
        use(kept.Canvas(), f);
        use(fresh.Canvas(), f);
        EXPECT_EQ(kept.Canvas().TextWidth(text), fresh.Canvas().TextWidth(text)) << round;
        EXPECT_EQ(kept.Canvas().TextHeight(text), fresh.Canvas().TextHeight(text)) << round;
        // The kept bitmap still carries the previous text, so both are painted black all over
        // before the images are compared. Filling uses the same brush, hence the return to navy
        // before the text is drawn.
        for (TBitmap* b : {&kept, &fresh}) {
          b->Canvas().Brush.Color = clBlack;
          b->Canvas().FillRect(Rect(0, 0, 120, 40));
          b->Canvas().Brush.Color = clNavy;
          b->Canvas().TextOut(3, 4, text);
        }
        EXPECT_EQ(kept.Image(), fresh.Image()) << round;
      }
    }
  }
}

TEST(Graphics, CanvasFillsAndFramesInBgr) {
  TBitmap bitmap;
  bitmap.SetSize(6, 5);
  TCanvas& c = bitmap.Canvas();
  c.Brush.Color = clRed;
  c.FillRect(Rect(0, 0, 6, 5));
  c.Brush.Color = clBlue;
  // The rectangle spans columns 1 to 4 and rows 1 to 3, so (4, 3) is the frame's last corner.
  c.FrameRect(Rect(1, 1, 5, 4));
  const QImage& img = bitmap.Image();
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(4, 3), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));  // inside the frame
  EXPECT_EQ(img.pixelColor(5, 4), QColor(255, 0, 0));  // right and bottom edges are exclusive
}

TEST(Graphics, JpegStretchedOntoAWhiteBitmapSavesAndReloads) {
  QImage source(400, 200, QImage::Format_RGB32);
  source.fill(Qt::darkGreen);
  TMemoryStream in;
  WriteImage(source, "JPEG", in);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(in);
  EXPECT_EQ(jpeg.Width(), 400);

  TBitmap bitmap;
  bitmap.SetSize(250, 250);
  bitmap.Canvas().Brush.Color = clWhite;
  bitmap.Canvas().FillRect(Rect(0, 0, 250, 250));
  // The source is 400 by 200, so filling the square changes its proportions; nothing of the white
  // should remain at the centre.
  bitmap.Canvas().StretchDraw(Rect(0, 0, 250, 250), jpeg);

  TJPEGImage out;
  out.Assign(bitmap);
  EXPECT_EQ(out.CompressionQuality(), 90);
  TMemoryStream saved;
  out.SaveToStream(saved);
  saved.SetPosition(0);
  TJPEGImage again;
  again.LoadFromStream(saved);
  EXPECT_EQ(again.Width(), 250);
  EXPECT_EQ(again.Height(), 250);
  // The colour has been through two lossy encodings, so green may be off by up to 7 from 128.
  EXPECT_LT(std::abs(again.Image().pixelColor(125, 125).green() - QColor(Qt::darkGreen).green()), 8);
}

TEST(Graphics, BadBytesRaiseEachFormatsError) {
  TMemoryStream junk;
  // 13 is the text's length without its terminating zero.
  junk.WriteBuffer("not a picture", 13);
  junk.SetPosition(0);
  TJPEGImage jpeg;
  try {
    jpeg.LoadFromStream(junk);
    FAIL() << "no error";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), u"JPEG error #53");
  }
  // The failed read may have moved the position, so each format starts again from the first byte.
  junk.SetPosition(0);
  TBitmap bitmap;
  EXPECT_THROW(bitmap.LoadFromStream(junk), EInvalidGraphic);
  junk.SetPosition(0);
  TPngImage png;
  EXPECT_THROW(png.LoadFromStream(junk), EInvalidGraphic);
  EXPECT_TRUE(png.Empty());
}

TEST(Graphics, PngKeepsAlphaThroughThePicture) {
  QImage source(3, 2, QImage::Format_ARGB32);
  source.fill(QColor(10, 20, 30, 0));
  source.setPixelColor(1, 1, QColor(200, 100, 50, 128));
  TMemoryStream in;
  WriteImage(source, "PNG", in);
  TPngImage png;
  png.LoadFromStream(in);
  TPicture picture;
  picture.Assign(&png);
  // The picture must still hold a PNG, not a converted bitmap. The assertion is fatal because the
  // pointer is used next.
  ASSERT_NE(dynamic_cast<TPngImage*>(picture.Graphic()), nullptr);
  TMemoryStream out;
  picture.Graphic()->SaveToStream(out);
  out.SetPosition(0);
  TPngImage again;
  again.LoadFromStream(out);
  EXPECT_EQ(again.Image().pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(again.Image().pixelColor(1, 1), QColor(200, 100, 50, 128));
  EXPECT_EQ(picture.Bitmap().Width(), 3);
  EXPECT_EQ(picture.Bitmap().Image().pixelColor(1, 1).alpha(), 128);
}

TEST(Graphics, PicturesReadFilesByTheirExtensionAndKeepTheirPictureOnAFailure) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char dir[] = "/tmp/vclpicturesXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  TBitmap red;
  red.SetSize(7, 5);
  red.Canvas().Brush.Color = clRed;
  red.Canvas().FillRect(Rect(0, 0, 7, 5));
  TJPEGImage jpeg;
  jpeg.Assign(red);
  TPngImage png;
  png.Assign(red);
  const struct {
    std::string file;
    const TGraphic* graphic;
  } cases[] = {{"/a.bmp", &red}, {"/b.JPG", &jpeg}, {"/c.jpeg", &jpeg}, {"/d.png", &png}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    c.graphic->SaveToFile(base + c.file);
    TPicture picture;
    picture.LoadFromFile(base + c.file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_STREQ(picture.Graphic()->ClassName(), c.graphic->ClassName());
    EXPECT_EQ(picture.Width(), 7);
    EXPECT_EQ(picture.Height(), 5);
    EXPECT_LT(std::abs(picture.Bitmap().Image().pixelColor(3, 2).red() - 255), 8);
  }
  TPicture kept;
  kept.LoadFromFile(base + "/a.bmp");
  try {
    // No such file was ever written, yet the error expected is about the extension, so that has to
    // be checked before the file is opened.
    kept.LoadFromFile(base + "/e.gif");
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Unknown picture file extension (.gif)");
  }
  std::rename((base + "/d.png").c_str(), (base + "/f.jpg").c_str());  // named for the wrong format
  // PNG bytes under a .jpg name must fail as JPEG: the extension picks the reader, not the
  // content. The bitmap loaded earlier has to survive both failures.
  EXPECT_THROW(kept.LoadFromFile(base + "/f.jpg"), EJPEG);
  EXPECT_STREQ(kept.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(kept.Width(), 7);
  // d.png is missing from the list because it now exists as f.jpg. rmdir removes nothing but an
  // empty directory, so the files go first.
  for (const char* f : {"/a.bmp", "/b.JPG", "/c.jpeg", "/f.jpg"}) std::remove((base + f).c_str());
  rmdir(dir);
}

TEST(Graphics, CanvasDrawsAtItsOffsetAndMeasuresTheFontsLineHeight) {
  TBitmap dot;
  dot.SetSize(2, 2);
  dot.Canvas().Brush.Color = clBlue;
  dot.Canvas().FillRect(Rect(0, 0, 2, 2));
  TBitmap target;
  target.SetSize(6, 6);
  target.Canvas().Brush.Color = clWhite;
  target.Canvas().FillRect(Rect(0, 0, 6, 6));
  // The 2 by 2 dot covers columns 3 to 4 and rows 1 to 2; the two white checks lie just outside
  // it.
  target.Canvas().Draw(3, 1, dot);
  const QImage& img = target.Image();
  EXPECT_EQ(img.pixelColor(3, 1), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(4, 2), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(2, 1), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(5, 3), QColor(255, 255, 255));
  TFont big;
  big.SetHeight(-20);
  target.Canvas().Font.Assign(big);
  EXPECT_EQ(target.Canvas().TextHeight(u"Ág"), QFontMetrics(ToQFont(big)).height());
  // The height follows the font's line, not the letters: even a low x gives more than the 20 pixel
  // character size.
  EXPECT_GT(target.Canvas().TextHeight(u"x"), 20);
  // "Arial Unicode MS" is drawn with DejaVu Sans.
  TFont wide;
  wide.SetName(u"Arial Unicode MS");
  EXPECT_EQ(QFontInfo(ToQFont(wide)).family(), QStringLiteral("DejaVu Sans"));
}

// Faces the Parts name that Linux lacks draw with the registered ones; bold
// Tahoma draws with DejaVu Sans Condensed Bold (Wine's Tahoma Bold is no
// darker than its regular face).
TEST(Graphics, ThePartsFacesMapToRegisteredFacesAndBoldIsBold) {
  const struct {
    const char16_t* name;
    bool bold;
    const char* family;
  } faces[] = {{u"Tahoma", false, "Tahoma"},
               {u"MS Sans Serif", false, "Tahoma"},
               {u"Segoe UI", false, "Tahoma"},
               {u"Tahoma", true, "DejaVu Sans Condensed"},
               {u"Segoe UI", true, "DejaVu Sans Condensed"},
               {u"Arial Unicode MS", false, "DejaVu Sans"}};
  for (const auto& face : faces) {
    TFont font;
    font.SetName(face.name);
    if (face.bold) font.SetStyle(fsBold);
    // Reads the resolved face, so a bold request that ended on a regular face would fail the check
    // below.
    const QFontInfo info(ToQFont(font));
    EXPECT_EQ(info.family(), QString::fromLatin1(face.family)) << QString::fromUtf16(face.name).toStdString();
    EXPECT_EQ(info.bold(), face.bold);
  }
}

// Dark pixels and width of a word drawn black on white.
std::pair<int, int> Ink(const TFont& font, const QString& word) {
  QImage image(200, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(ToQFont(font));
  p.setPen(Qt::black);
  p.drawText(2, 20, word);
  p.end();
  int dark = 0;
  int right = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Antialiased edge pixels lighter than mid-grey are not counted as ink.
      if (qGray(image.pixel(x, y)) < 128) {
        ++dark;
        right = std::max(right, x);
      }
    }
  }
  return {dark, right};
}

// The text widths the design relies on (D2: within 2 % of Tahoma's), with
// Tahoma 8 (11 px): the regular face is Wine's Tahoma, the bold one within
// 2 % of Wine's Tahoma Bold, which is read from its file, not registered.
TEST(Graphics, BoldTahomaIsWiderAndDarkerAndWithinTwoPercentOfTahomaBold) {
  TFont regular;
  TFont bold;
  bold.SetStyle(fsBold);
  const auto [regularInk, regularRight] = Ink(regular, QStringLiteral("Collection"));
  const auto [boldInk, boldRight] = Ink(bold, QStringLiteral("Collection"));
  EXPECT_GT(boldRight, regularRight);
  // Bold needs over a quarter more ink. Multiplying before the integer division keeps the
  // precision: 101 gives 126, whereas 5 / 4 alone would be 1.
  EXPECT_GT(boldInk, regularInk * 5 / 4) << regularInk << " dark pixels regular, " << boldInk << " bold";

  const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog, 1234567890.");
  const qreal regularWidth = QFontMetricsF(ToQFont(regular)).horizontalAdvance(sample);
  const qreal boldWidth = QFontMetricsF(ToQFont(bold)).horizontalAdvance(sample);
  const QRawFont wineBold(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"), 11);
  // Fatal, since an unreadable font would leave a width of 0 to divide by below.
  ASSERT_TRUE(wineBold.isValid());
  qreal wineWidth = 0;
  const QList<quint32> glyphs = wineBold.glyphIndexesForString(sample);
  for (const QPointF& advance : wineBold.advancesForGlyphIndexes(glyphs)) wineWidth += advance.x();
  // With the widths recorded below, 330.20 / 327.77 is about 1.007.
  EXPECT_NEAR(boldWidth / wineWidth, 1.0, 0.02) << boldWidth << " px against Tahoma Bold's " << wineWidth;
  // As measured when the faces were chosen (issue 45): bold +0.7 % against
  // Tahoma Bold; Tahoma Bold itself is 13.5 % wider than regular.
  EXPECT_NEAR(regularWidth, 288.73, 0.5);
  EXPECT_NEAR(boldWidth, 330.20, 0.5);
  EXPECT_NEAR(wineWidth, 327.77, 0.5);
}

// One-pixel frames stay one device pixel on every side at fractional scales.
TEST(Graphics, AOnePixelFrameIsOneDevicePixelOnEverySideAtFractionalScales) {
  for (const qreal scale : {1.0, 1.25, 1.5}) {
    // Four consecutive sizes move the far edge through different fractions: at scale 1.25 the
    // right side falls at (5 + size) * 1.25, which is 56.25, 57.5, 58.75 and 60.
    for (const int size : {40, 41, 42, 43}) {
      QPixmap pixmap(qCeil(60 * scale), qCeil(60 * scale));
      pixmap.setDevicePixelRatio(scale);
      pixmap.fill(Qt::white);
      {
        // The inner block ends the painter before the pixmap is read back.
        QPainter p(&pixmap);
        p.translate(3, 5);
        TCanvas canvas;
        canvas.SetPainter(&p);
        // A clear brush leaves the inside white, so a scan stops counting right after the line.
        canvas.Brush.Style = bsClear;
        canvas.Pen.Color = clBlack;
        canvas.Rectangle(Rect(2, 2, 2 + size, 2 + size));
        // Detached while the painter is still alive, so the canvas does not keep a pointer to a
        // finished one.
        canvas.SetPainter(nullptr);
      }
      const QImage image = pixmap.toImage();
      // A device row halfway down the frame, clear of its corners: for size 41 at scale 1.25 it is
      // 27 * 1.25 = 33.75, so row 34.
      const int middle = qRound((5 + 2 + size / 2) * scale);
      const int centre = qRound((3 + 2 + size / 2) * scale);
      // Walks from an image edge over light pixels, then counts the dark ones that follow. If it
      // meets no line it runs off the image and returns 0, so a missing side fails just as a
      // doubled one does.
      auto run = [&](int x, int y, int dx, int dy) {
        int n = 0;
        while (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) >= 128) {
          x += dx, y += dy;
        }
        while (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128) {
          x += dx, y += dy, ++n;
        }
        return n;
      };
      const int left = run(0, middle, 1, 0);
      const int right = run(image.width() - 1, middle, -1, 0);
      const int top = run(centre, 0, 0, 1);
      const int bottom = run(centre, image.height() - 1, 0, -1);
      // Comparing all four sides as one vector shows every thickness in a single failure message.
      EXPECT_EQ((std::vector<int>{left, right, top, bottom}), (std::vector<int>{1, 1, 1, 1}))
          << "scale " << scale << ", size " << size;
    }
  }
}

}  // namespace
}  // namespace platform::vcl
