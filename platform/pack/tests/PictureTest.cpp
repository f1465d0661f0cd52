// Pictures: reading the user's pictures safely, one-colour drawing that
// keeps every alpha, drawing surfaces that start empty, and PNG files
// written whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "platform/pack/PictureStore.h"
#include "platform/pack/Recolour.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/rtl/Streams.h"
#include "platform/tests/TempFolder.h"

namespace platform::pack {
namespace {

using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;

// Feeds pictures through memory streams into TSmoothPicture, draws them in one colour on fresh
// surfaces and compares the results pixel by pixel. Encoded makes the bytes of a test image and
// Load hands them to a picture; DrawRecoloured then paints onto the canvas that StartDrawing
// returns, and Image or SaveToPngFile takes the result out. The failure tests check what stays
// behind as well as the error: the picture held before a bad load, and the file on disk before a
// failed save.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

void Load(TSmoothPicture& picture, const QByteArray& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.constData(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the stream at its end; without going back to 0 the picture would find nothing
  // to read. Errors from the load pass on to the caller, which the tests of bad input rely on.
  stream.SetPosition(0);
  picture.LoadFromStream(stream);
}

// A black disc with an anti-aliased edge on transparency, 32 x 32.
QImage Disc() {
  QImage image(32, 32, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be cleared before the disc is drawn.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The circle runs from 3.3 to 28.7, off the pixel grid, so its edge gets partial alphas. The
  // centre at (16, 16) is fully covered and the corners stay empty.
  p.drawEllipse(QRectF(3.3, 3.3, 25.4, 25.4));
  return image;
}

TEST(Picture, RecolouringTakesTheColourAndKeepsEveryAlpha) {
  TSmoothPicture disc;
  Load(disc, Encoded(Disc(), "PNG"));
  // This format keeps colour and alpha apart, so each can be compared by itself.
  const QImage source = disc.Image().convertToFormat(QImage::Format_ARGB32);
  int partial = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) partial += qAlpha(source.pixel(x, y)) > 0 && qAlpha(source.pixel(x, y)) < 255;
  }
  // Without enough half-covered pixels the comparison below would prove little about alpha.
  ASSERT_GT(partial, 20) << "the edge is anti-aliased";

  TSmoothPicture surface;
  DrawRecoloured(surface.StartDrawing(32, 32), disc, 0xFFFFFF00, Rect(0, 0, 32, 32));
  const QImage drawn = surface.Image().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb s = source.pixel(x, y);
      const QRgb d = drawn.pixel(x, y);
      ASSERT_EQ(qAlpha(d), qAlpha(s)) << x << "," << y;
      // A fully transparent pixel carries no colour to compare.
      if (qAlpha(d) == 0) continue;
      // The colour can be compared exactly at any alpha because its channels are 0 or 255: at
      // alpha 100 a premultiplied 255 is stored as 100 and comes back as 255.
      EXPECT_EQ(d & 0xFFFFFFu, 0xFFFF00u) << x << "," << y << " alpha " << qAlpha(d);
    }
  }
}

TEST(Picture, TColoursArePackedRedFirstWithFullAlpha) {
  // The low byte B2 is red and moves to the top of the colour: 0x2222B2 becomes 0xFFB22222.
  EXPECT_EQ(ArgbOf(0x2222B2), 0xFFB22222u);
  EXPECT_EQ(ArgbOf(vcl::clWhite), 0xFFFFFFFFu);
  TSmoothPicture disc;
  Load(disc, Encoded(Disc(), "PNG"));
  TSmoothPicture surface;
  DrawRecoloured(surface.StartDrawing(32, 32), disc, ArgbOf(0x2222B2), Rect(0, 0, 32, 32));
  const QRgb centre = surface.Image().pixel(16, 16);
  EXPECT_EQ(qRed(centre), 0xB2);
  EXPECT_EQ(qGreen(centre), 0x22);
  EXPECT_EQ(qBlue(centre), 0x22);
  EXPECT_EQ(qAlpha(centre), 255);
}

TEST(Picture, EmptyPicturesAndRectanglesDrawNothing) {
  TSmoothPicture empty;
  TSmoothPicture disc;
  Load(disc, Encoded(Disc(), "PNG"));
  TSmoothPicture surface;
  vcl::TCanvas& canvas = surface.StartDrawing(16, 16);
  DrawRecoloured(canvas, empty, 0xFF000000, Rect(0, 0, 16, 16));
  // Left and right are both 4, so the target has height but no width.
  DrawRecoloured(canvas, disc, 0xFF000000, Rect(4, 4, 4, 10));
  const QImage pixels = surface.Image();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(qAlpha(pixels.pixel(x, y)), 0);
  }
  try {
    // At 4 bytes a pixel this target would take 40 GB. The error is caught by hand so that its
    // message can be compared too.
    DrawRecoloured(canvas, disc, 0xFF000000, Rect(0, 0, 100000, 100000));
    ADD_FAILURE() << "no error for a target that cannot be made";
  } catch (const EPictureMemory& e) {
    EXPECT_EQ(e.Message(), u"Could not allocate memory for image");
  }
}

TEST(Picture, UserPicturesAreReadByTheirBytesAndBadOnesAreRefused) {
  QImage photo(40, 30, QImage::Format_RGB32);
  photo.fill(QColor(10, 200, 30));
  // Load passes no format name, so the kind must be found from the bytes. Only the sizes are
  // compared, as JPEG does not keep exact colours.
  for (const char* format : {"PNG", "JPEG", "BMP"}) {
    TSmoothPicture p;
    Load(p, Encoded(photo, format));
    EXPECT_EQ(p.Width(), 40) << format;
    EXPECT_EQ(p.Height(), 30) << format;
    EXPECT_TRUE(p.Decoded());
  }

  // A PNG header that claims 100000 x 100000 pixels: refused by the
  // reader's limit, not allocated.
  QByteArray liar = Encoded(photo, "PNG");
  // PNG stores its numbers with the highest byte first.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) liar[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  // The width follows 8 bytes of signature, 4 of length and 4 of type, at 16; the height follows
  // at 20.
  put32(16, 100000);
  put32(20, 100000);
  // The header's checksum over its type and data, so that the lie is read.
  uint32_t crc = 0xFFFFFFFFu;
  // Bytes 12 to 28 are the 4 of the type and the 13 of the header's data; the checksum itself lies
  // at 29.
  for (int i = 12; i < 29; ++i) {
    crc ^= static_cast<uint8_t>(liar[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(29, ~crc);

  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
      "height=\"8\"/></svg>";
  // 60 bytes keep the signature and the whole header, 33 bytes, so the size can still be read but
  // the pixels cannot.
  const QByteArray truncated = Encoded(photo, "PNG").left(60);
  for (const QByteArray& bad : {QByteArray("not a picture"), QByteArray(), liar, svg, truncated}) {
    TSmoothPicture p;
    // A good picture goes in first, so that the check after the refusal can tell an untouched
    // picture from an emptied one.
    Load(p, Encoded(photo, "PNG"));
    EXPECT_THROW(Load(p, bad), vcl::EInvalidGraphic);
    EXPECT_EQ(p.Width(), 40) << "the picture stays as it was";
  }
}

TEST(Picture, CopiesShareUntilOneIsDrawnOn) {
  TSmoothPicture a;
  Load(a, Encoded(Disc(), "PNG"));
  TSmoothPicture b;
  b.Assign(a);
  // After Assign both pictures may share their pixels; asking for the canvas must give b its own
  // before anything is painted, or a's transparent corner would turn red.
  b.Canvas().Brush.Color = vcl::clRed;
  b.Canvas().FillRect(Rect(0, 0, 32, 32));
  EXPECT_EQ(qAlpha(a.Image().pixel(0, 0)), 0);
  EXPECT_EQ(b.Image().pixel(0, 0), qRgb(255, 0, 0));
  int changes = 0;
  // Set only after the drawing, so the count covers Clear alone.
  b.OnChange = [&] { ++changes; };
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(changes, 1);
}

// A PNG that a store SVG drawn black at 128 x 128 makes.
TEST(Picture, ReportPictureIsABlackSilhouetteOnTransparency) {
  TempFolder folder;
  const std::string file = folder.Path() + "/imt_report_head.png";
  const TSmoothPicture& book = TPictureStore::Instance().Picture(u"im_book_empty_white_64");
  TSmoothPicture surface;
  DrawRecoloured(surface.StartDrawing(128, 128), book, 0xFF000000, Rect(0, 0, 128, 128));
  surface.SaveToPngFile(file);

  QImage read(QString::fromStdString(file));
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.width(), 128);
  EXPECT_EQ(read.height(), 128);
  EXPECT_TRUE(read.hasAlphaChannel());
  EXPECT_EQ(qAlpha(read.pixel(0, 0)), 0);
  int black = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const QRgb px = read.pixel(x, y);
      if (qAlpha(px) == 255) {
        ++black;
        // The sum is 0 only if all three channels are.
        ASSERT_EQ(qRed(px) + qGreen(px) + qBlue(px), 0);
      }
    }
  }
  EXPECT_GT(black, 500);

  // The second drawing on the surface starts from an empty picture.
  const TSmoothPicture& eye = TPictureStore::Instance().Picture(u"im_eye");
  DrawRecoloured(surface.StartDrawing(128, 128), eye, 0xFF000000, Rect(0, 0, 128, 128));
  TSmoothPicture alone;
  DrawRecoloured(alone.StartDrawing(128, 128), eye, 0xFF000000, Rect(0, 0, 128, 128));
  // Compared with a drawing on a fresh surface, any rest of the book would show.
  EXPECT_EQ(surface.Image(), alone.Image());
  // Shows that the two icons differ, so the equality above means something. QImage's comparison
  // looks at the format too, hence the conversion.
  EXPECT_NE(surface.Image(), read.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  // Saved over the first file, it replaces it.
  surface.SaveToPngFile(file);
  EXPECT_EQ(QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32_Premultiplied), alone.Image());
}

// Tries to make a file instead of reading the mode bits, which do not bind the super-user. The
// probe is removed again, so the folder stays empty.
bool CanCreateIn(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

TEST(Picture, FailedSavesRaiseAndLeaveTheOldFile) {
  TSmoothPicture picture;
  Load(picture, Encoded(Disc(), "PNG"));

  // A folder that takes no file (the super-user writes into a mode-0555
  // folder, so then the process file system stands for it).
  TempFolder folder;
  const std::string closed = folder.Path() + "/closed";
  ASSERT_EQ(::mkdir(closed.c_str(), 0555), 0);
  const std::string readOnly = CanCreateIn(closed) ? std::string("/proc") : closed;
  const std::string target = readOnly + "/dovra-report.png";
  EXPECT_THROW(picture.SaveToPngFile(target), EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(target));
  ::chmod(closed.c_str(), 0755);

  // A write that fails half-way (the file-size limit) leaves the old file
  // byte for byte, and no temporary file beside it.
  const std::string file = folder.Path() + "/old.png";
  WriteTextFile(file, "old contents");
  QImage noise(256, 256, QImage::Format_ARGB32);
  uint32_t seed = 1;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // A fixed seed gives the same noise on every run. Noise hardly compresses, so the PNG grows
      // far beyond the 4096 bytes allowed below.
      seed = seed * 1103515245u + 12345u;
      noise.setPixel(x, y, seed | 0xFF000000u);
    }
  }
  TSmoothPicture big;
  Load(big, Encoded(noise, "PNG"));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 4096;
  // By default this signal ends the process when the limit is passed; ignored, it lets the write
  // fail with an error instead. It must be set before the limit.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcome is kept in a flag and checked once the limit is lifted, since the limit holds for
  // every file the process writes.
  bool raised = false;
  try {
    big.SaveToPngFile(file);
  } catch (const EFCreateError&) {
    raised = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(raised);
  EXPECT_EQ(ReadTextFile(file), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2) << "old.png and closed only";

  // An empty picture has nothing to encode and raises a different error from a file that cannot be
  // written.
  EXPECT_THROW(TSmoothPicture().SaveToPngFile(file), vcl::EInvalidGraphic);
}

}  // namespace
}  // namespace platform::pack
