// The picture store: every entry the build lists is in the library and
// draws at its size; names outside it are refused; nothing is decoded
// before it is painted.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "platform/pack/PictureStore.h"
#include "platform/rtl/Encoding.h"

namespace platform::pack {
namespace {

TEST(PictureStore, EveryEntryIsAResourceAndDrawsAtItsSize) {
  const TPictureStore& store = TPictureStore::Instance();
  ASSERT_FALSE(store.Entries().empty());
  for (const TStoreEntry& e : store.Entries()) {
    SCOPED_TRACE(Utf16ToUtf8(e.Name));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(e.Resource)));
    const TSmoothPicture& p = store.Picture(e.Name);
    EXPECT_EQ(p.Width(), e.Width);
    EXPECT_EQ(p.Height(), e.Height);
    const QImage image = p.Image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(e.Width, e.Height));
    int drawn = 0;
    QRgb colour = 0;
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // Some icons are drawn half transparent (fill-opacity); the colour
        // is read where most of it shows.
        const QRgb px = image.pixel(x, y);
        drawn += qAlpha(px) > 0;
        if (qAlpha(px) > strongest) strongest = qAlpha(px), colour = px & 0xFFFFFF;
      }
    }
    EXPECT_GT(drawn, 0) << "an empty drawing";
    if (e.Rgb == kOwnColours) continue;  // a badge in its colours
    if (strongest == 255) {
      EXPECT_EQ(colour, e.Rgb);
    } else {
      for (int shift : {0, 8, 16}) EXPECT_NEAR((colour >> shift) & 0xFF, (e.Rgb >> shift) & 0xFF, 2);
    }
  }
}

TEST(PictureStore, NamesSizesAndTwins) {
  const TPictureStore& store = TPictureStore::Instance();
  EXPECT_EQ(store.Picture(u"im16_book").Width(), 16);
  EXPECT_EQ(store.Picture(u"im16_book").Height(), 16);
  EXPECT_TRUE(store.Contains(u"im_pencil_disabled"));
  const TStoreEntry* twin = nullptr;
  for (const TStoreEntry& e : store.Entries()) {
    if (e.Name == u"im_pencil_disabled") twin = &e;
  }
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->Rgb, 0x868686u);
  EXPECT_FALSE(store.Contains(u"IM16_BOOK"));
  try {
    store.Picture(u"im_nowhere");
    ADD_FAILURE() << "no error";
  } catch (const EPictureStoreError& e) {
    EXPECT_EQ(e.Message(), u"Picture 'im_nowhere' is not in the picture store");
  }
}

TEST(PictureStore, CopiesDecodeNothingUntilPainted) {
  // A store picture as the store makes it, painted by no test before.
  TSmoothPicture mess;
  mess.SetSource(TSmoothPicture::StoreSource(QString::fromStdString(TPictureStore::Instance().Entries()[0].Resource),
                                             64, 64, 0xFFFFFF));
  const uint64_t before = PicturesDecoded();
  TSmoothPicture copies[20];
  for (TSmoothPicture& c : copies) c.Assign(mess);
  EXPECT_EQ(copies[3].Width(), 64);
  EXPECT_FALSE(copies[3].Decoded());
  EXPECT_EQ(PicturesDecoded(), before);
  EXPECT_FALSE(copies[7].Rendered(48, 48).isNull());
  EXPECT_EQ(PicturesDecoded(), before + 1);
  EXPECT_TRUE(copies[0].Decoded()) << "one drawing serves every copy";
}

}  // namespace
}  // namespace platform::pack
