// Small copies in the picture container and the records of new pictures: the name rule, unchanged
// copies up to 30000 bytes, thumbnails beyond, the dates and camera data from EXIF, and the two
// clean-ups.
#include <sys/stat.h>
#include <utime.h>

#include <QBuffer>
#include <QImage>
#include <ctime>
#include <fstream>

#include "ExifBuilder.h"
#include "app/modules/pictures/SmallCopies.h"
#include "app/modules/pictures/tests/PicturesTesting.h"
#include "platform/os/Drives.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Graphics.h"

namespace dovra::testing {
namespace {

using pictures::testing::TBytes;
using pictures::testing::TExifWriter;

// A one-colour picture compresses well, which leaves room for the tests to pad it to an exact
// size.
std::string Jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// The JPEG with an APP1 segment of the tiff block behind its start marker, padded by a comment
// segment (and zero bytes after the end) to exactly size bytes when size is given.
std::string WithExif(const std::string& jpeg, const TBytes& tiff, size_t size = 0) {
  const TBytes segment = pictures::testing::ExifSegment(tiff);
  // The first two bytes are the JPEG start marker; the EXIF segment has to follow them directly,
  // ahead of the remaining segments.
  std::string out = jpeg.substr(0, 2) + std::string(segment.begin(), segment.end()) + jpeg.substr(2);
  if (size) {
    // A fatal ASSERT cannot be used in a function that returns a value. A failed EXPECT marks the
    // test, but the resize still runs and would cut the picture short.
    EXPECT_LE(out.size(), size);
    out.resize(size, '\0');
  }
  return out;
}

// Zero bytes behind the JPEG's end marker change the file size without changing the picture, so a
// test can sit exactly on a size limit.
std::string Padded(std::string bytes, size_t size) {
  EXPECT_LE(bytes.size(), size);
  bytes.resize(size, '\0');
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

void SetFileTime(const std::string& path, int y, int m, int d) {
  struct tm local {};
  // struct tm counts years from 1900 and months from 0: 3 March 2009 is stored as 109, 2 and 3.
  local.tm_year = y - 1900;
  local.tm_mon = m - 1;
  local.tm_mday = d;
  // Noon keeps the day the same even if daylight saving moves the time by an hour; -1 below leaves
  // it to mktime to find out whether it applies.
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const time_t t = ::mktime(&local);
  // Sets the access time and the modification time to the same moment.
  const struct utimbuf times { t, t };
  ::utime(path.c_str(), &times);
}

// The container's copy of a file, read back through a disk file.
std::string ContainerBytes(TMainWindowServices& window, const ScratchFolder& folder, const std::string& name) {
  const std::string disk = folder.File("container-copy");
  // A name the container cannot deliver gives an empty string, which makes the caller's comparison
  // fail instead of reading a stale file.
  if (!window.cfs_file_save(platform::Utf8ToUtf16(name), disk)) return {};
  std::ifstream in(disk, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Removed after use, so the next call cannot pick up this call's bytes.
  std::filesystem::remove(disk);
  return bytes;
}

// Hands out the given numbers in turn and starts over at the end, in place of random ones. The
// list and the position are held by shared pointers, so copies of the function go on counting
// together: with {7, 7, 8} a first picture that takes one number leaves 7 and 8 for the second.
// The list must not be empty, since its size is the divisor.
TCopyNumbers Numbers(std::vector<uint32_t> values) {
  auto list = std::make_shared<std::vector<uint32_t>>(std::move(values));
  auto at = std::make_shared<size_t>(0);
  return [list, at] { return (*list)[(*at)++ % list->size()]; };
}

// The cases cover number 0, a repeated extension, a name without extension, and a backslash and a
// tab that both turn into underscores.
TEST(SmallCopyNames, TheNameRule) {
  const std::u16string long300(300, u'a');
  const std::u16string accents(200, u'\u00E9');
  const std::tuple<std::u16string, uint32_t, std::u16string> cases[] = {
      {u"IMG_0042.JPG", 31562980, u"imag_31562980x_hvco_xIMG_0042.JPG"},
      {u"IMG_0001.JPG", 0, u"imag_0x_hvco_xIMG_0001.JPG"},
      {u"a.jpg.b.jpg", 7, u"imag_7x_hvco_xa.jpg"},  // the own name ends at the extension's first occurrence
      {u"noextension", 7, u"imag_7x_hvco_xnoextension"},
      {u"back\\slash\t.jpg", 7, u"imag_7x_hvco_xback_slash_.jpg"},
  };
  for (const auto& [file, number, name] : cases) EXPECT_EQ(Utf8(SmallCopyName(file, number)), Utf8(name));
  const std::u16string cut = SmallCopyName(long300 + u".JPG", 99999998);
  // The whole name stops at 250 characters and the extension survives the cut. Here the prefix
  // takes 21 and .JPG takes 4, which leaves 225 of the 300 letters.
  EXPECT_EQ(cut.size(), 250u);
  EXPECT_TRUE(cut.ends_with(u"aaa.JPG"));
  // At 14 characters of prefix, 200 accented letters and 4 of extension this name has 218
  // characters and passes the character limit, but each é takes two bytes in UTF-8, 418 bytes in
  // all. The cut has to count bytes here, and must fall between letters: 119 or 120 of them fit
  // the two bounds below.
  const std::u16string wide = SmallCopyName(accents + u".jpg", 5);
  EXPECT_LE(platform::Utf16ToUtf8(wide).size(), 259u);
  EXPECT_GT(platform::Utf16ToUtf8(wide).size(), 255u);
  EXPECT_TRUE(wide.ends_with(u"\u00E9.jpg"));
}

TEST(SmallCopyNames, ExifMoments) {
  platform::TDateTime moment = 0;
  ASSERT_TRUE(ExifMoment(u"Original DateTime: 2012:05:06 14:22:33", moment));
  EXPECT_EQ(moment, platform::EncodeDate(2012, 5, 6) + platform::EncodeTime(14, 22, 33, 0));
  // Each of these lines has to be refused: blanks, zeros, the year 1900, 30 February, hour 25, a
  // date without a time, and nothing at all.
  for (const char16_t* line :
       {u"Original DateTime:                    ", u"Original DateTime: 0000:00:00 00:00:00",
        u"Original DateTime: 1900:05:06 14:22:33", u"Original DateTime: 2012:02:30 14:22:33",
        u"Original DateTime: 2012:05:06 25:22:33", u"Original DateTime: 2012:05:06", u"Original DateTime: "})
    EXPECT_FALSE(ExifMoment(line, moment)) << Utf8(line);
  // Together with the 1900 line above this pins the lower limit: 1901 is the first year accepted,
  // and midnight is a valid time.
  EXPECT_TRUE(ExifMoment(u"Original DateTime: 1901:01:01 00:00:00", moment));
}

// Adds a fresh picture container, the images folder and a folder of source pictures to the
// catalogue. A test writes files under pics, catalogues them by name, then looks at the records
// and at the container's copies.
struct SmallCopies : PicturesCatalogue {
  SmallCopies() {
    const std::string file = folder.File("Dovra_img.cfs");
    OpenNewContainer(*window, file);
    std::filesystem::create_directories(folder.File("images"));
    std::filesystem::create_directories(folder.File("pics/a"));
    window->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
    // Ends in a slash because file names are appended to it directly and it is also passed on as
    // the directory. The records hold the directory without that slash.
    pics = folder.File("pics") + "/";
  }
  // The hook is a global setting, so it is cleared even when a test stops early at an ASSERT;
  // otherwise later tests would inherit it.
  ~SmallCopies() override { platform::SetFileSystemTypeHook(nullptr); }
  // The default argument is built anew for each call, so every call without numbers starts at 7
  // and two files of the same name would clash. The fixed 1, 2, 3 come back as the people, place
  // and event ids of the record.
  bool Catalogue(const std::string& dir, const std::string& name, TCopyNumbers numbers = Numbers({7})) {
    return JPG_CopyDir_Into_Smaller_Files(*window, *dm, platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(dir),
                                          window->vgs_dir_images + u"/", 1, 2, 3, numbers);
  }
  // Rows come in the order the pictures were catalogued, with the columns joined by a bar. The
  // small name and directory stand first and the three ids last, so a test can check either end.
  std::vector<std::u16string> Records() {
    return SelectRows(
        u"SELECT hv_imag_hist_filename_small, hv_imag_hist_filename_dir, hv_imag_hist_file_year, "
        u"hv_imag_hist_file_yearmonth, hv_imag_hist_file_make, hv_imag_hist_file_model, hv_imag_hist_file_pixelx, "
        u"hv_imag_hist_file_pixely, hv_imag_hist_showyn, hv_imag_hist_foundbigyn, hv_imag_hist_foundsmallyn, "
        u"hv_imag_hist_peopl_id, hv_imag_hist_place_id, hv_imag_hist_event_id FROM hv_imag_hist ORDER BY "
        u"hv_imag_hist_id");
  }
  // Measures the copy by loading it as a picture; -1 by -1 means the container could not deliver
  // one, which no real size can equal.
  std::pair<int, int> ContainerPictureSize(const std::string& name) {
    vcl::TImage image(nullptr);
    if (!window->cfs_file_read(platform::Utf8ToUtf16(name), image)) return {-1, -1};
    return {image.Picture().Width(), image.Picture().Height()};
  }
  std::string pics;
};

TEST_F(SmallCopies, UnchangedUpTo30000BytesElseAThumbnail) {
  // Exactly on the limit, so the copy must match byte for byte; one more byte, as in over.jpg, and
  // a thumbnail is made although the picture is the same.
  const std::string exact = Padded(Jpeg(300, 200), 30000);
  WriteBytes(pics + "exact.jpg", exact);
  WriteBytes(pics + "over.jpg", Padded(Jpeg(300, 200), 30001));
  WriteBytes(pics + "wide.jpg", Jpeg(4000, 3000));
  WriteBytes(pics + "tall.jpg", Jpeg(3000, 4000));
  for (const char* name : {"exact.jpg", "over.jpg", "wide.jpg", "tall.jpg"}) EXPECT_TRUE(Catalogue(pics, name));
  // A file that does not exist gives false and leaves no record, which is why four rows are
  // expected after five calls.
  EXPECT_FALSE(Catalogue(pics, "missing.jpg"));
  const std::vector<std::u16string> rows = Records();
  ASSERT_EQ(rows.size(), 4u);
  // Each name was free when drawn: the same number gives the same prefix.
  EXPECT_EQ(ContainerBytes(*window, folder, "imag_7x_hvco_xexact.jpg"), exact);
  // The longer side becomes 125 and the other follows, rounded to the nearest pixel: 200 * 125 /
  // 300 = 83.3 gives 83, and 3000 * 125 / 4000 = 93.75 gives 94.
  EXPECT_EQ(ContainerPictureSize("imag_7x_hvco_xover.jpg"), std::make_pair(125, 83));
  EXPECT_EQ(ContainerPictureSize("imag_7x_hvco_xwide.jpg"), std::make_pair(125, 94));
  EXPECT_EQ(ContainerPictureSize("imag_7x_hvco_xtall.jpg"), std::make_pair(94, 125));
  // Thumbnails must leave nothing behind in the images folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("images")));
  const std::u16string dir = platform::Utf8ToUtf16(folder.File("pics"));
  EXPECT_TRUE(rows[0].starts_with(u"imag_7x_hvco_xexact.jpg|" + dir + u"|")) << Utf8(rows[0]);
  EXPECT_TRUE(rows[0].ends_with(u"|1|2|3")) << Utf8(rows[0]);
}

TEST_F(SmallCopies, AThumbnailStandsUprightByItsOrientation) {
  // A picture whose top left quarter is red: where that quarter ends up tells the turn.
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  const std::string jpeg(data.constData(), static_cast<size_t>(data.size()));
  struct TCase {
    uint16_t Orientation;
    int Width, Height;
    bool RedRight, RedBottom;
  };
  // Orientations 5 to 8 swap width and height, so 125 by 83 becomes 83 by 125. The value 9 lies
  // outside the EXIF range of 1 to 8 and has to be treated like 1.
  const TCase cases[] = {{1, 125, 83, false, false}, {2, 125, 83, true, false},  {3, 125, 83, true, true},
                         {4, 125, 83, false, true},  {5, 83, 125, false, false}, {6, 83, 125, true, false},
                         {7, 83, 125, true, true},   {8, 83, 125, false, true},  {9, 125, 83, false, false}};
  for (const TCase& c : cases) {
    // Both byte orders of the TIFF block are tried; the letter in the file name keeps the two
    // files, and so their container names, apart.
    for (bool big : {false, true}) {
      TExifWriter w(big);
      const std::string name = "o" + std::to_string(c.Orientation) + (big ? "m" : "i") + ".jpg";
      // Tag 274 is the EXIF orientation. The size of 30001 forces the thumbnail path, because a
      // smaller file would be stored unchanged and not turned.
      const std::string bytes = WithExif(jpeg, w.Tiff({w.Short(274, c.Orientation)}), 30001);
      WriteBytes(pics + name, bytes);
      ASSERT_TRUE(Catalogue(pics, name));
      vcl::TImage shown(nullptr);
      ASSERT_TRUE(window->cfs_file_read(platform::Utf8ToUtf16("imag_7x_hvco_x" + name), shown));
      EXPECT_EQ(shown.Picture().Width(), c.Width) << name;
      EXPECT_EQ(shown.Picture().Height(), c.Height) << name;
      const std::string stored = ContainerBytes(*window, folder, "imag_7x_hvco_x" + name);
      QImage copy;
      ASSERT_TRUE(copy.loadFromData(reinterpret_cast<const uchar*>(stored.data()), int(stored.size()), "JPEG"));
      // Probes the middle of the quarter where red should be, away from the edges that scaling
      // blurs. For orientation 6 that is x = 83 * 3 / 4 = 62 and y = 125 / 4 = 31.
      const QColor at =
          copy.pixelColor(c.RedRight ? c.Width * 3 / 4 : c.Width / 4, c.RedBottom ? c.Height * 3 / 4 : c.Height / 4);
      // The bounds are loose because the colours pass through JPEG compression twice.
      EXPECT_GT(at.red(), 200) << name;
      EXPECT_LT(at.blue(), 60) << name;
      std::ifstream in(pics + name, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the picture itself is unchanged";
    }
  }
}

TEST_F(SmallCopies, DatesAndCameraDataFromExif) {
  TExifWriter w(true);
  const std::string jpeg = Jpeg(64, 48);
  // The one file with a complete EXIF block: make, model, original date and pixel sizes. The
  // blanks after Canon must be gone from the record.
  WriteBytes(
      pics + "exif.jpg",
      WithExif(jpeg, w.Tiff({w.Ascii(271, "Canon  "), w.Ascii(272, "EOS 5D")},
                            {w.Ascii(36867, "2012:05:06 14:22:33"), w.LongTag(40962, 4000), w.Short(40963, 3000)})));
  // This file and the next two carry an EXIF date that ExifMoment refuses, so the date has to come
  // from the file, while the make is still taken from EXIF.
  WriteBytes(pics + "blank.jpg", WithExif(jpeg, w.Tiff({w.Ascii(271, "X")}, {w.Ascii(36867, "    :  :     :  :  ")})));
  WriteBytes(pics + "zeros.jpg", WithExif(jpeg, w.Tiff({w.Ascii(271, "X")}, {w.Ascii(36867, "0000:00:00 00:00:00")})));
  WriteBytes(pics + "y1900.jpg", WithExif(jpeg, w.Tiff({w.Ascii(271, "X")}, {w.Ascii(36867, "1900:01:01 10:00:00")})));
  WriteBytes(pics + "plain.jpg", jpeg);
  TBytes broken = w.Tiff({w.Ascii(271, "X")});
  broken[7] = 0x7F;  // the first directory far past the segment
  WriteBytes(pics + "broken.jpg", WithExif(jpeg, broken));
  QImage png(200, 200, QImage::Format_RGB32);
  png.fill(Qt::red);
  QByteArray pngBytes;
  QBuffer buffer(&pngBytes);
  buffer.open(QIODevice::WriteOnly);
  png.save(&buffer, "PNG");
  // A PNG under a JPEG name, padded past 30000 bytes so that it cannot simply be copied and has to
  // go through the thumbnail step.
  WriteBytes(pics + "png.jpg", Padded(std::string(pngBytes.constData(), size_t(pngBytes.size())), 40000));
  // Gives the files without a usable EXIF date a known one, so that the fallback shows as 2009 and
  // 200903. exif.jpg is left out: its date must come from its EXIF block.
  for (const char* name : {"blank.jpg", "zeros.jpg", "y1900.jpg", "plain.jpg", "broken.jpg", "png.jpg"})
    SetFileTime(pics + name, 2009, 3, 3);
  // The order here fixes the row numbers used below, from exif.jpg as row 0 to png.jpg as row 6.
  for (const char* name : {"exif.jpg", "blank.jpg", "zeros.jpg", "y1900.jpg", "plain.jpg", "broken.jpg", "png.jpg"})
    ASSERT_TRUE(Catalogue(pics, name)) << name;

  const std::vector<std::u16string> rows = SelectRows(
      u"SELECT hv_imag_hist_file_date, hv_imag_hist_file_year, hv_imag_hist_file_yearmonth, hv_imag_hist_file_make, "
      u"hv_imag_hist_file_model, hv_imag_hist_file_pixelx, hv_imag_hist_file_pixely, hv_imag_hist_showyn, "
      u"hv_imag_hist_foundbigyn, hv_imag_hist_foundsmallyn FROM hv_imag_hist ORDER BY hv_imag_hist_id");
  ASSERT_EQ(rows.size(), 7u);
  // Cuts off the first column, the full date, so that its text format does not matter; the date of
  // exif.jpg is compared as a value further down.
  auto tail = [](const std::u16string& row) { return Utf8(row.substr(row.find(u'|') + 1)); };
  EXPECT_EQ(tail(rows[0]), "2012|201205|Canon|EOS 5D|4000|3000|True|True|True");
  EXPECT_EQ(tail(rows[1]), "2009|200903|X|-|0|0|True|True|True");
  EXPECT_EQ(tail(rows[2]), "2009|200903|X|-|0|0|True|True|True");
  EXPECT_EQ(tail(rows[3]), "2009|200903|X|-|0|0|True|True|True");
  EXPECT_EQ(tail(rows[4]), "2009|200903|-|-|0|0|True|True|True");
  // A broken EXIF block does not stop the cataloguing, but the record is marked as not shown and
  // its big picture as not found. The make stays at the dash because the directory holding it
  // cannot be reached.
  EXPECT_EQ(tail(rows[5]), "2009|200903|-|-|0|0|False|False|True");
  EXPECT_EQ(tail(rows[6]), "2009|200903|-|-|0|0|True|True|True");
  dm->tbhv_imag_hist->First();
  EXPECT_EQ(dm->tbhv_imag_hist->FieldByName(u"hv_imag_hist_file_date")->AsDateTime(),
            platform::EncodeDate(2012, 5, 6) + platform::EncodeTime(14, 22, 33, 0));
  // The PNG has its record but no copy.
  EXPECT_FALSE(window->cfs_file_exist(u"imag_7x_hvco_xpng.jpg"));
  EXPECT_TRUE(window->cfs_file_exist(u"imag_7x_hvco_xplain.jpg"));
}

TEST_F(SmallCopies, ANameHeldByTheContainerOrARecordIsDrawnAgain) {
  std::filesystem::create_directories(folder.File("pics/b"));
  WriteBytes(pics + "a/IMG_0001.JPG", Jpeg(64, 48));
  WriteBytes(pics + "b/IMG_0001.JPG", Jpeg(64, 48));
  // One sequence serves both calls. The first picture takes 7; the second draws 7 again, finds it
  // held and moves on to 8.
  const TCopyNumbers numbers = Numbers({7, 7, 8});
  ASSERT_TRUE(Catalogue(pics + "a/", "IMG_0001.JPG", numbers));
  ASSERT_TRUE(Catalogue(pics + "b/", "IMG_0001.JPG", numbers));
  const std::vector<std::u16string> rows = SelectRows(
      u"SELECT hv_imag_hist_filename_small FROM hv_imag_hist "
      u"ORDER BY hv_imag_hist_id");
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"imag_7x_hvco_xIMG_0001.JPG", u"imag_8x_hvco_xIMG_0001.JPG"}));
  // A record alone holds a name too.
  window->cfs_file_delete(u"imag_8x_hvco_xIMG_0001.JPG");
  // The container no longer has the copy numbered 8, but its record is still there, so 8 is passed
  // over and 9 is used.
  ASSERT_TRUE(Catalogue(pics + "b/", "IMG_0001.JPG", Numbers({8, 9})));
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_hist_filename_small FROM hv_imag_hist ORDER BY hv_imag_hist_id").back(),
            u"imag_9x_hvco_xIMG_0001.JPG");
}

// Ignores the path, so while the hook is set all files seem to lie on the same kind of file
// system.
int64_t FakeNfs(const std::string&) {
  return 0x6969;
}

// Runs the clean-ups one after another on the same three pictures, so each step depends on what
// the previous one left. The numbers 1, 2 and 3 tell the copies apart.
TEST_F(SmallCopies, TheCleanUps) {
  // pics2 begins with the same letters as pics, so a comparison of bare prefixes would wrongly
  // take it for a folder inside the root.
  std::filesystem::create_directories(folder.File("pics2"));
  std::filesystem::create_directories(folder.File("pics/a/deep"));
  WriteBytes(pics + "in.jpg", Jpeg(64, 48));
  WriteBytes(pics + "a/deep/under.jpg", Jpeg(64, 48));
  WriteBytes(folder.File("pics2/out.jpg"), Jpeg(64, 48));
  ASSERT_TRUE(Catalogue(pics, "in.jpg", Numbers({1})));
  ASSERT_TRUE(Catalogue(pics + "a/deep/", "under.jpg", Numbers({2})));
  ASSERT_TRUE(Catalogue(folder.File("pics2") + "/", "out.jpg", Numbers({3})));
  for (const std::string& d : {folder.File("pics"), folder.File("pics2"), folder.File("pics/a/deep")})
    ExecuteSql(u"INSERT INTO hv_imag_directory (hv_imag_directory_name, hv_imag_directory_check) VALUES ('" +
               platform::Utf8ToUtf16(d) + u"', 0)");

  // Root "/…/pics": "/…/pics2" lies outside, the root's own pictures and its sub-folders inside.
  Delete_Directory_and_Small_File(*window, *dm, platform::Utf8ToUtf16(folder.File("pics")), true);
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_hist_filename_small FROM hv_imag_hist ORDER BY hv_imag_hist_id"),
            (std::vector<std::u16string>{u"imag_1x_hvco_xin.jpg", u"imag_2x_hvco_xunder.jpg"}));
  // Of the three directory rows only the one for pics2 goes; pics itself and pics/a/deep stay.
  EXPECT_EQ(SelectRows(u"SELECT COUNT(*) FROM hv_imag_directory"), std::vector<std::u16string>{u"2"});
  EXPECT_FALSE(window->cfs_file_exist(u"imag_3x_hvco_xout.jpg"));
  // False: the folder and everything under it go.
  Delete_Directory_and_Small_File(*window, *dm, platform::Utf8ToUtf16(pics + "a"), false);
  // in.jpg lies directly in pics, above the folder that was removed, and so keeps its record.
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_hist_filename_small FROM hv_imag_hist"),
            std::vector<std::u16string>{u"imag_1x_hvco_xin.jpg"});
  EXPECT_FALSE(window->cfs_file_exist(u"imag_2x_hvco_xunder.jpg"));

  // A file on a network file system still counts; a vanished one loses record and copy.
  platform::SetFileSystemTypeHook(&FakeNfs);
  // First run: in.jpg is still on disk, so its record and copy must survive although the file
  // system reports a different type.
  Check_Non_Existing_Files(*window, *dm);
  EXPECT_EQ(SelectRows(u"SELECT COUNT(*) FROM hv_imag_hist"), std::vector<std::u16string>{u"1"});
  EXPECT_TRUE(window->cfs_file_exist(u"imag_1x_hvco_xin.jpg"));
  std::filesystem::remove(pics + "in.jpg");
  // Second run with the same hook, but the file has been deleted, so this time both the record and
  // the copy go.
  Check_Non_Existing_Files(*window, *dm);
  EXPECT_EQ(SelectRows(u"SELECT COUNT(*) FROM hv_imag_hist"), std::vector<std::u16string>{u"0"});
  EXPECT_FALSE(window->cfs_file_exist(u"imag_1x_hvco_xin.jpg"));
}

}  // namespace
}  // namespace dovra::testing
