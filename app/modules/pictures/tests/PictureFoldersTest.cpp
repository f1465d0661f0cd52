// The folder walk, the counting pass's folder states and the load, on temporary trees and a copy
// of the built master.
#include <sys/stat.h>
#include <utime.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "app/modules/pictures/PictureCatalogue.h"
#include "app/modules/pictures/PictureFolders.h"
#include "app/modules/pictures/tests/PicturesTesting.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

std::string SmallJpeg() {
  static const std::string bytes = [] {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 30));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return std::string(data.constData(), static_cast<size_t>(data.size()));
  }();
  return bytes;
}

void Put(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << SmallJpeg();
}

std::vector<std::string> Paths(const TFolderWalk& walk, const std::string& root) {
  std::vector<std::string> out;
  for (const TWalkedFolder& f : walk.Folders) out.push_back(Utf8(f.Path).substr(root.size()));
  return out;
}

TEST(PictureFolderWalk, ListsFoldersAndSkipsWhatItMust) {
  platform::testing::TempFolder tree;
  const std::string root = tree.Path() + "/";
  for (const char* d : {"a/b", "iPod Photo Cache/x", "ipod photo cache", ".thumbs/y", "c"})
    fs::create_directories(root + d);
  fs::create_directory_symlink(root + "a", root + "a/b/up");  // a link to a parent: listed once
  const TFolderWalk walk = DirSearch(platform::Utf8ToUtf16(tree.Path()));
  EXPECT_TRUE(walk.Accepted);
  EXPECT_EQ(Paths(walk, root), (std::vector<std::string>{"", "a/", "a/b/", "c/", "ipod photo cache/"}));
  for (const TWalkedFolder& f : walk.Folders) EXPECT_EQ(f.Stamp.size(), 14u);

  // A failed listing keeps the folder and lists nothing under it.
  const TFolderWalk failed =
      DirSearch(platform::Utf8ToUtf16(tree.Path()), [&](const std::string& folder) { return folder != root + "a/"; });
  EXPECT_EQ(Paths(failed, root), (std::vector<std::string>{"", "a/", "c/", "ipod photo cache/"}));
  EXPECT_EQ(failed.Unlisted.size(), 1u);

  for (const char* name : {".x.jpg", "A.JPG", "b.jpeg", "c.png", "d.jpg.txt"}) Put(root + "c/" + name);
  fs::create_directories(root + "c/e.jpg");  // a folder, not a picture
  std::vector<std::string> files;
  for (const std::u16string& f : PictureFiles(platform::Utf8ToUtf16(root + "c"))) files.push_back(Utf8(f));
  EXPECT_EQ(files, (std::vector<std::string>{".x.jpg", "A.JPG", "b.jpeg"}));
}

TEST(PictureFolderWalk, AThousandFoldersAreRefused) {
  platform::testing::TempFolder tree;
  for (int i = 0; i < 998; ++i) fs::create_directories(tree.Path() + "/f" + std::to_string(i));
  EXPECT_TRUE(DirSearch(platform::Utf8ToUtf16(tree.Path())).Accepted);
  fs::create_directories(tree.Path() + "/f998");
  const TFolderWalk walk = DirSearch(platform::Utf8ToUtf16(tree.Path()));
  EXPECT_FALSE(walk.Accepted);
  EXPECT_EQ(walk.Folders.size(), 1000u);
}

struct PictureSync : PicturesCatalogue {
  PictureSync() {
    const std::string file = folder.File("Dovra_img.cfs");
    OpenNewContainer(*window, file);
    fs::create_directories(folder.File("images"));
    window->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
    root = folder.File("pics") + "/";
    fs::create_directories(root);
    Imag_Initialize(*dm, platform::Utf8ToUtf16(folder.File("pics")), platform::EncodeDate(2026, 3, 5));
  }
  TPassResult Pass(int32_t type, TListingSeam seam = {}) {
    return Imag_Search_Number_Of_files(*window, *dm, type,
                                       {.AllCaption = u"All", .OtherCaption = u"Other", .Seam = std::move(seam)});
  }
  int32_t Load(const TPassResult& pass, int stopAfter = -1) {
    int seen = 0;
    return Imag_Load_Files(
        *window, *dm, pass,
        {.Stopped = [&, stopAfter] { return stopAfter >= 0 && seen++ >= stopAfter; }, .Progress = {}, .Numbers = {}});
  }
  std::vector<std::u16string> States() {
    const std::u16string prefix = platform::Utf8ToUtf16(root);
    std::vector<std::u16string> out;
    for (const std::u16string& row : SelectRows(u"SELECT hv_imag_directory_name, hv_imag_directory_check FROM "
                                                u"hv_imag_directory ORDER BY hv_imag_directory_name"))
      out.push_back(row.substr(std::min(row.size(), prefix.size())));
    return out;
  }
  int32_t Pictures() { return std::stoi(Utf8(SelectRows(u"SELECT COUNT(*) FROM hv_imag_hist")[0])); }
  std::string root;
};

TEST_F(PictureSync, NewPicturesOnceRenamedFoldersAndStoppedLoads) {
  for (const char* p : {"a/1.jpg", "a/2.JPG", "b/3.jpeg", "b/4.jpg", "5.jpg", "b/x.png"}) Put(root + p);
  const TPassResult first = Pass(1);
  EXPECT_EQ(first.NewPictures, 5);
  EXPECT_EQ(first.FoldersToScan, 3);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|2", u"a/|2", u"b/|2"}));
  // Stopped after the third picture: three in, the folders stay pending.
  EXPECT_EQ(Load(first, 3), 3);
  EXPECT_EQ(Pictures(), 3);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|2", u"a/|2", u"b/|2"}));
  // The next counting pass reports the rest only; a full load sets every folder to 0.
  const TPassResult rest = Pass(0);
  EXPECT_EQ(rest.NewPictures, 2);
  EXPECT_EQ(Load(rest), 2);
  EXPECT_EQ(Pictures(), 5);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|0", u"b/|0"}));
  EXPECT_EQ(SelectRows(u"SELECT COUNT(*) FROM hv_imag_type"), std::vector<std::u16string>{u"3"});
  // Unchanged: nothing to scan, nothing new.
  EXPECT_EQ(Pass(0).NewPictures, 0);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|0", u"b/|0"}));

  // A renamed folder: new paths in, the old records and copies gone.
  const std::u16string oldCopy = SelectRows(
      u"SELECT hv_imag_hist_filename_small FROM hv_imag_hist WHERE "
      u"hv_imag_hist_filename_dir LIKE '%/b'")[0];
  ASSERT_TRUE(window->cfs_file_exist(oldCopy));
  fs::rename(root + "b", root + "c");
  const TPassResult renamed = Pass(0);
  EXPECT_EQ(renamed.NewPictures, 2);
  EXPECT_FALSE(window->cfs_file_exist(oldCopy));
  EXPECT_EQ(Pictures(), 3);
  Load(renamed);
  EXPECT_EQ(Pictures(), 5);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|0", u"c/|0"}));
}

TEST_F(PictureSync, FolderStatesThroughCountingPasses) {
  Put(root + "a/1.jpg");
  Load(Pass(0));
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|0"}));
  // 0 with a newer stamp: 3 during the pass, 2 after it.
  Put(root + "a/2.jpg");
  struct stat status {};
  ::stat((root + "a").c_str(), &status);
  const struct utimbuf later { status.st_mtime + 10, status.st_mtime + 10 };
  ::utime((root + "a").c_str(), &later);
  const TPassResult changed = Pass(0);
  EXPECT_EQ(changed.NewPictures, 1);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|2"}));
  // 2 found again: scanned again, pending again.
  EXPECT_EQ(Pass(0).NewPictures, 1);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|2"}));
  // A listing that fails keeps the known sub-folders; a folder gone goes with its pictures.
  fs::create_directories(root + "b");
  Put(root + "b/3.jpg");
  Load(Pass(0));
  EXPECT_EQ(Pictures(), 3);
  const std::string top = root;
  Pass(0, [&](const std::string& f) { return f != top; });
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|0", u"b/|0"}));
  fs::remove_all(root + "b");
  // The root's own time goes back, so that only b's going shows (the root's stamp counts seconds).
  const struct utimbuf past { 946728000, 946728000 };
  ::utime(root.c_str(), &past);
  Pass(0);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|0", u"a/|0"}));
  EXPECT_EQ(Pictures(), 2);
}

TEST_F(PictureSync, LongPathsAndTooManyFolders) {
  // A folder of 240 characters: its 250-character picture fits, a longer one does not.
  ASSERT_LT(root.size(), 200u);
  const std::string deep = root + std::string(240 - root.size(), 'd') + "/";
  Put(deep + "short.jpg");
  Put(deep + std::string(20, 'n') + ".jpg");
  const TPassResult pass = Pass(1);
  EXPECT_EQ(pass.TooLong, 1);
  EXPECT_EQ(pass.NewPictures, 1);
  EXPECT_EQ(Utf8(pass.Pictures.at(0).Name), "short.jpg");
  for (int i = 0; i < 1000; ++i) fs::create_directories(root + "many/" + std::to_string(i));
  EXPECT_EQ(Pass(0).NewPictures, -1);
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_main_auto_update FROM hv_imag_main"), std::vector<std::u16string>{u"False"});
}

TEST_F(PictureSync, TheAutomaticCountAtTheStart) {
  Put(root + "a/1.jpg");
  Put(root + "2.jpg");
  const std::u16string pictures = platform::Utf8ToUtf16(folder.File("pics"));
  const TPassOptions options{.AllCaption = u"All", .OtherCaption = u"Other", .Seam = {}};
  auto main = [] {
    return SelectRows(u"SELECT hv_imag_main_auto_update, hv_imag_main_totals_new FROM hv_imag_main")[0];
  };
  // Settings never saved: nothing counted.
  EXPECT_EQ(CheckNewPictures(*window, *dm, pictures, platform::EncodeDate(2026, 3, 5), options), 0);
  EXPECT_EQ(Utf8(main()), "True|0");
  ExecuteSql(u"UPDATE hv_imag_main SET hv_imag_main_init = TRUE");
  dm->tbhv_imag_main->Refresh();
  EXPECT_EQ(CheckNewPictures(*window, *dm, pictures, platform::EncodeDate(2026, 3, 5), options), 2);
  EXPECT_EQ(Utf8(main()), "True|2");
  // A root that is gone switches the automatic update off, silently.
  fs::rename(folder.File("pics"), folder.File("moved"));
  EXPECT_EQ(CheckNewPictures(*window, *dm, pictures, platform::EncodeDate(2026, 3, 5), options), 0);
  EXPECT_EQ(Utf8(main()), "False|0");
}

TEST_F(PictureSync, ASynchronisationRun) {
  Put(root + "a/1.jpg");
  Put(root + std::string("bad\xff.jpg"));
  const TPassOptions options{.AllCaption = u"All", .OtherCaption = u"Other", .Seam = {}};
  const platform::TDateTime start = platform::EncodeDate(2026, 3, 5) + platform::EncodeTime(10, 0, 0, 0);
  int32_t loaded = -1;
  EXPECT_EQ(Synchronise(*window, *dm, start, options, {}, &loaded), TSyncEnd::Done);
  EXPECT_EQ(loaded, 1);  // the name that is not UTF-8 is never registered
  EXPECT_EQ(Pictures(), 1);
  // Nothing new: the albums are rebuilt all the same and the last update stored.
  ExecuteSql(u"DELETE FROM hv_imag_album_year");
  EXPECT_EQ(Synchronise(*window, *dm, start + 1, options, {}, &loaded), TSyncEnd::Done);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(SelectRows(u"SELECT COUNT(*) FROM hv_imag_album_year"), std::vector<std::u16string>{u"2"});
  dm->tbhv_imag_main->Refresh();
  EXPECT_EQ(dm->tbhv_imag_main->FieldByName(u"hv_imag_main_last_update")->AsDateTime(), start + 1);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|2", u"a/|2"}));  // no load: all stay pending
  // A missing root changes nothing.
  fs::rename(folder.File("pics"), folder.File("moved"));
  EXPECT_EQ(Synchronise(*window, *dm, start + 2, options, {}, &loaded), TSyncEnd::MissingRoot);
  EXPECT_EQ(Pictures(), 1);
  EXPECT_EQ(States(), (std::vector<std::u16string>{u"|2", u"a/|2"}));
}

}  // namespace
}  // namespace dovra::testing
