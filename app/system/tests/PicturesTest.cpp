// Record pictures in the picture container: shrinking on the way in, the
// large copy's fate, thumbnails and names in the code page.
#include <QBuffer>
#include <QImage>

#include "app/system/Pictures.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "platform/rtl/Streams.h"

namespace dovra::testing {
namespace {

// A JPEG of the size, padded after its end marker to exactly bytes (the
// decoder reads to the marker).
std::string Jpeg(int width, int height, size_t bytes = 0) {
  // With bytes left at 0 the encoder's own output comes back unpadded.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  std::string out(data.constData(), static_cast<size_t>(data.size()));
  if (bytes) {
    // The encoded picture must fit in the requested size, because the resize below would otherwise
    // cut into the JPEG data instead of padding after it.
    EXPECT_LE(out.size(), bytes);
    out.resize(bytes, '\0');
  }
  return out;
}

// A real PNG brought to exactly bytes with zeros. The callers store it under a .jpg name, so the
// content and not the name decides whether it counts as a JPEG.
std::string Png(size_t bytes) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  std::string out(data.constData(), static_cast<size_t>(data.size()));
  out.resize(bytes, '\0');
  return out;
}

// A file that can't be opened reads as an empty string, so comparing with known bytes also proves
// that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the stored file in one go, with the buffer sized from the stream, so a test can compare it
// byte for byte with what went in.
std::string ContainerBytes(cfs::TContainerFileSystem& c, const std::string& name) {
  cfs::TCFSFileStream s(&c, name, cfs::kOpenRead, "", "", "", cfs::cfsNone);
  std::string out(static_cast<size_t>(s.GetSize()), '\0');
  s.Read(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

struct PicturesTest : ServicesFixture {
  ScratchFolder folder;
  void OpenContainer() {
    const std::string file = folder.File("Dovra_img.cfs");
    // This object is a temporary that dies at the end of its statement. The container file is
    // therefore made and closed again before the window's own container opens it with the same
    // password.
    cfs::TContainerFileSystem(file, 0xFF00, "pw", "", "", cfs::cfsNone);
    window->vgo_cfs = std::make_unique<cfs::TContainerFileSystem>(file, 2, "pw", "", "", cfs::cfsNone);
  }
  std::u16string Wide(const std::string& s) { return platform::Utf8ToUtf16(s); }
};

TEST_F(PicturesTest, APictureOverTheLimitIsShrunkAndBothFilesGo) {
  OpenContainer();
  const std::string small = folder.File("book_1.jpg"), big = folder.File("book_12.jpg");
  // The two sizes sit on either side of the limit: 50000 bytes is still stored as it is, 50001
  // bytes is shrunk.
  const std::string smallBytes = Jpeg(600, 300, 50000);
  WriteBytes(small, smallBytes);
  WriteBytes(big, Jpeg(1200, 800, 50001));
  // The large picture is to be kept under this very name, so a leftover from an earlier run must
  // not stop the call.
  WriteBytes(folder.File("book_12_org.jpg"), "an older large copy");

  window->JPG_Into_Smaller_File(Wide(small));
  window->JPG_Into_Smaller_File(Wide(big));

  EXPECT_EQ(ContainerBytes(*window->vgo_cfs, "book_1.jpg"), smallBytes);  // stored unchanged
  vcl::TImage image(nullptr);
  ASSERT_TRUE(window->cfs_file_read(Wide(big), image));
  // The longer side becomes 250 and the other follows: 800 * 250 / 1200 = 166.67, rounded to 167.
  EXPECT_EQ(image.Picture().Width(), 250);
  EXPECT_EQ(image.Picture().Height(), 167);
  // Once the container holds the picture nothing may stay on disk: neither the sources, nor the
  // large copy, nor a file under the .small name.
  for (const char* gone : {"book_1.jpg", "book_12.jpg", "book_12_org.jpg", "book_12.jpg.small"})
    EXPECT_FALSE(fs::exists(folder.File(gone))) << gone;
}

TEST_F(PicturesTest, WithoutAContainerBothFilesStay) {
  const std::string big = folder.File("book_12.jpg");
  const std::string bytes = Jpeg(1200, 800, 60000);
  WriteBytes(big, bytes);
  // No container was opened here, so the pictures on disk are the only ones. The original has to
  // survive byte for byte under its _org name.
  window->JPG_Into_Smaller_File(Wide(big));
  EXPECT_EQ(ReadFile(folder.File("book_12_org.jpg")), bytes);
  EXPECT_LT(fs::file_size(big), 50000u);  // the small picture took its name
}

TEST_F(PicturesTest, APictureThatIsNoJpegChangesNothing) {
  OpenContainer();
  // One size is over the limit and one under it. The small file would need no shrinking, yet it is
  // refused in the same way, so the JPEG check covers both paths.
  for (size_t size : {60000u, 10000u}) {
    const std::string file = folder.File("book_3.jpg");
    const std::string bytes = Png(size);
    WriteBytes(file, bytes);
    EXPECT_THROW(window->JPG_Into_Smaller_File(Wide(file)), vcl::EJPEG) << size;
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_FALSE(fs::exists(folder.File("book_3_org.jpg")));
    // The exception has to come before anything is stored, otherwise a file that is no picture
    // would be found under a picture's name.
    EXPECT_FALSE(window->cfs_file_exist(u"book_3.jpg"));
  }
}

TEST_F(PicturesTest, ThumbnailsTakeTheBoxSideOfTheLongerSide) {
  struct Case {
    int w, h, boxW, boxH, outW, outH;
  };
  // The longer side takes the box's measure for its own axis and the other side keeps the ratio:
  // 1000x500 in 250x250 gives 250 and 500 * 250 / 1000 = 125. A square goes by the box's height,
  // so 300x300 in 100x250 gives 250x250.
  const Case cases[] = {
      {1000, 500, 250, 250, 250, 125},
      {500, 1000, 250, 250, 125, 250},
      {300, 300, 100, 250, 250, 250},  // not bounded by the box's other side
      {4, 3, 6, 6, 6, 4},              // 4.5 rounds to even
  };
  for (const Case& c : cases) {
    platform::TMemoryStream in, out;
    const std::string jpeg = Jpeg(c.w, c.h);
    in.Write(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    // Writing leaves the position at the end, so each stream is rewound before it is read.
    in.Seek(0, platform::soBeginning);
    window->CreateThumbnail(in, out, c.boxW, c.boxH, 16777215);
    out.Seek(0, platform::soBeginning);
    vcl::TJPEGImage thumb;
    thumb.LoadFromStream(out);
    EXPECT_EQ(thumb.Width(), c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(thumb.Height(), c.outH) << c.w << "x" << c.h;
  }
  platform::TMemoryStream in, out;
  try {
    // Both streams are empty, yet the message is about the width, so the box is checked before any
    // picture is read.
    window->CreateThumbnail(in, out, 0, 10, 0);
    // Reached only when the call returns without raising, which must fail the test.
    ADD_FAILURE();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Width");
  }
  try {
    window->CreateThumbnail(in, out, 10, -1, 0);
    ADD_FAILURE();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Height");
  }
  // With a valid box the empty input does reach the decoder, which raises its own exception type.
  EXPECT_THROW(window->CreateThumbnail(in, out, 10, 10, 0), vcl::EJPEG);
}

TEST_F(PicturesTest, NamesAreBareAndInTheCodePage) {
  OpenContainer();
  // The second name is what the Polish name looked up below turns into: U+0142 has no place in the
  // code page and becomes a question mark.
  for (const char* name : {"book_12.jpg", "?za.jpg"}) {
    // The stream lives for one pass of the loop, so each entry is closed before the lookups begin.
    cfs::TCFSFileStream s(window->vgo_cfs.get(), name, 0xFF00, "", "", "", cfs::cfsNone);
    const std::string jpeg = Jpeg(8, 8);
    s.Write(jpeg.data(), static_cast<int32_t>(jpeg.size()));
  }
  EXPECT_TRUE(window->cfs_file_exist(u"/x/y/book_12.jpg"));
  EXPECT_TRUE(window->cfs_file_exist(u"book_12.jpg"));
  EXPECT_TRUE(window->cfs_file_exist(u"/x/\u0142za.jpg"));
  EXPECT_FALSE(window->cfs_file_exist(u"book_13.jpg"));
  vcl::TImage image(nullptr);
  EXPECT_TRUE(window->cfs_file_read(u"/x/y/book_12.jpg", image));
  EXPECT_EQ(image.Picture().Width(), 8);
  EXPECT_FALSE(window->cfs_file_read(u"book_13.jpg", image));
  // A deletion goes by the bare name too.
  EXPECT_FALSE(window->cfs_file_delete(u"/x/y/book_13.jpg"));
  EXPECT_TRUE(window->cfs_file_delete(u"/x/y/book_12.jpg"));
  EXPECT_FALSE(window->cfs_file_exist(u"book_12.jpg"));
  EXPECT_TRUE(window->cfs_file_exist(u"/x/\u0142za.jpg"));
  // Without a container the lookups and deletions answer false instead of raising.
  window->vgo_cfs.reset();
  EXPECT_FALSE(window->cfs_file_exist(u"book_12.jpg"));
  EXPECT_FALSE(window->cfs_file_delete(u"book_12.jpg"));
}

TEST_F(PicturesTest, OnlyPicturesTheContainerHoldsWithTheirSizeAreDeleted) {
  OpenContainer();
  WriteBytes(folder.File("a.jpg"), Jpeg(10, 10));
  WriteBytes(folder.File("b.JPG"), Jpeg(12, 12, 5000));
  // Two files are imported, so the mask *.jpg also takes the name ending in .JPG.
  ASSERT_EQ(window->vgo_cfs->ImportFiles(folder.File("*.jpg"), "", 511, false, cfs::omAlways, false), 2);
  // One byte longer than the stored copy. The differing size marks the file as not safely stored,
  // so it has to stay.
  WriteBytes(folder.File("b.JPG"), Jpeg(12, 12, 5001));  // changed since
  WriteBytes(folder.File("c.jpg"), Jpeg(10, 10));        // never imported
  WriteBytes(folder.File("d_org.jpg"), "large");         // a large copy
  // Only a.jpg is in the container with its size unchanged, which makes the count 1.
  EXPECT_EQ(DeleteImportedPictures(*window->vgo_cfs, Wide(folder.Path().string())), 1);
  EXPECT_FALSE(fs::exists(folder.File("a.jpg")));
  for (const char* kept : {"b.JPG", "c.jpg", "d_org.jpg"}) EXPECT_TRUE(fs::exists(folder.File(kept))) << kept;
  EXPECT_EQ(Delete_Files(Wide(folder.Path().string() + "/"), u"all", u"org"), 1);
  // b.JPG and c.jpg are the two left, since the call before took d_org.jpg. The container in the
  // same folder has another extension and stays.
  EXPECT_EQ(Delete_Files(Wide(folder.Path().string() + "/"), u"all", u"jpg"), 2);
  EXPECT_TRUE(fs::exists(folder.File("Dovra_img.cfs")));
}

}  // namespace
}  // namespace dovra::testing
