// The person delete and the photos, on copies of the master with a picture
// container of the test's own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/PeoplePhotos.h"
#include "app/modules/people/PeopleSave.h"
#include "app/modules/people/tests/PeopleTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

// These tests check how a person's photo and record are stored and removed together. The fixture
// gives the window an images folder and an open picture container of its own, and the tests make
// their pictures as files in the test's folder. A photo is read into a JPEG object first and then
// goes into the container, either directly or as a step of the save. After each call the tests
// compare the tables, the container and the loose files, because a failure on one side must leave
// the others as they were.
struct PeoplePhotos : PeopleFixture {
  PeoplePhotos() {
    AddFixtureRows();
    fs::create_directories(folder.File("images"));
    window->vgs_dir_images = Wide(folder.File("images"));
    OpenNewContainer(*window, folder.File("Dovra_img.cfs"));
  }
  // A picture of that size with some detail, saved as the file.
  std::string Picture(int32_t w, int32_t h, const char* format, const std::string& name) {
    // The content follows the format argument and not the file's name, so a PNG can be written
    // under a .jpg name.
    QImage image(w, h, QImage::Format_RGB32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255));
    const std::string file = folder.File(name);
    // An EXPECT is used because GoogleTest's ASSERT macros work only in functions that return
    // nothing.
    EXPECT_TRUE(image.save(QString::fromStdString(file), format));
    return file;
  }
  TPersonEntry Entry() {
    return {.Last = u"Miller",
            .First = u"Tom",
            .Category = u"Family",
            .Phone1Type = u"Home",
            .Phone2Type = u"Work",
            .Country = u"France",
            .Owner = u"Anna"};
  }
  // Counts what lies in the images folder. Zero after a save shows that no file was left beside
  // the container.
  size_t LooseImages() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.File("images"))) ++n;
    return n;
  }
  TSaveMoment Moment() { return {.Now = FixtureNow(), .LeadDays = 5}; }
};

TEST_F(PeoplePhotos, AChosenPhotoGoesIntoTheContainerSmall) {
  vcl::TJPEGImage chosen;
  ReadChosenPhoto(Wide(Picture(1600, 1200, "JPEG", "big.jpg")), chosen);
  ASSERT_GT(fs::file_size(folder.File("big.jpg")), 50000u);
  // The photo is handed over by address, so chosen has to live until the save returns.
  const TSavedPerson saved = PeopleSaveNew(*dm, *calendar, Entry(), PersonPhotoSteps(*window, true, &chosen), Moment());
  // Tom already holds M-00000001, and the new person's last name begins with M too, so the next
  // number is 2.
  EXPECT_EQ(saved.Reference, u"M-00000002");
  ASSERT_TRUE(window->cfs_file_exist(u"peop_m-00000002.jpg"));
  vcl::TImage shown(nullptr);
  ASSERT_TRUE(window->cfs_file_read(u"peop_m-00000002.jpg", shown));
  // The source is 1600 by 1200, so it can meet both limits only if it was made smaller on the way
  // in.
  EXPECT_LE(shown.Picture().Graphic()->Width(), 250);
  EXPECT_LE(shown.Picture().Graphic()->Height(), 250);
  EXPECT_EQ(LooseImages(), 0u);
  EXPECT_EQ(Count(u"hv_peop_hist", u"hv_peop_hist_image_yn = true AND hv_peop_hist_reference = 'M-00000002'"), 1);
}

TEST_F(PeoplePhotos, APictureThatIsNoJpegOrTooLargeChangesNothing) {
  vcl::TJPEGImage chosen;
  ReadChosenPhoto(Wide(Picture(40, 30, "JPEG", "small.jpg")), chosen);
  const std::string png = Picture(40, 30, "PNG", "png.jpg");
  EXPECT_THROW(ReadChosenPhoto(Wide(png), chosen), vcl::EJPEG);
  // The failed read must not touch the picture read before it, which is still the one 40 wide.
  EXPECT_EQ(chosen.Width(), 40);
  // An empty file is refused as a file error, while the wrong format above is a JPEG error.
  fs::resize_file(png, 0);
  EXPECT_THROW(ReadChosenPhoto(Wide(png), chosen), platform::EInOutError);
  EXPECT_THROW(ReadChosenPhoto(Wide(folder.File("none.jpg")), chosen), platform::EInOutError);
  // One byte over the limit is enough to be refused.
  fs::resize_file(png, kPhotoMaxBytes + 1);
  EXPECT_THROW(ReadChosenPhoto(Wide(png), chosen), platform::EInOutError);
  // Names other than a person's photo's are refused before any file is touched.
  for (const char16_t* name : {u"peop_../x.jpg", u"peop_M-1.jpg", u"peop_.jpg", u"x.jpg", u"peop_a/b.jpg"}) {
    EXPECT_FALSE(IsPersonPhotoName(name)) << Utf8(name);
    EXPECT_THROW(StorePersonPhoto(*window, chosen, name), platform::EInOutError);
  }
  // The reference has a capital M, which is refused in a name, so the name builder has to make it
  // lower case.
  EXPECT_TRUE(IsPersonPhotoName(PersonPhotoName(u"M-00000001")));
}

TEST_F(PeoplePhotos, APhotoThatCannotGoInLeavesNothingOfTheSave) {
  vcl::TJPEGImage chosen;
  ReadChosenPhoto(Wide(Picture(40, 30, "JPEG", "small.jpg")), chosen);
  const int32_t people = Count(u"hv_peop_hist");
  // With the container closed the photo step must fail, and the save has to take the new person
  // back with it.
  CloseContainer(*window);
  EXPECT_THROW(PeopleSaveNew(*dm, *calendar, Entry(), PersonPhotoSteps(*window, true, &chosen), Moment()),
               platform::EInOutError);
  EXPECT_EQ(Count(u"hv_peop_hist"), people);
  EXPECT_EQ(LooseImages(), 0u);
}

TEST_F(PeoplePhotos, DeletingAPersonTakesWhatHangsOnIt) {
  const std::u16string tom = platform::IntToStr(Tom), ann = platform::IntToStr(Ann);
  // Both persons get the same kinds of rows, so the checks show that Tom's go and Ann's stay.
  for (const char16_t* type : {u"E", u"W"})
    for (const std::u16string& who : {tom, ann})
      ExecuteSql(
          u"INSERT INTO hv_peop_wema (hv_peop_wema_hist_id, hv_peop_wema_type, hv_peop_wema_content, "
          u"hv_peop_wema_status) VALUES (" +
          who + u", '" + type + u"', 'x', true)");
  for (const std::u16string& who : {tom, ann})
    ExecuteSql(
        u"INSERT INTO hv_peop_social (hv_peop_social_hist_id, hv_peop_social_netw, hv_peop_social_status) "
        u"VALUES (" +
        who + u", 'X', true)");
  AddChild(Ann, u"Kim", Day(2011, 1, 1), 1);
  WriteChildBirthday(BirthdayTables(*dm, *calendar),
                     {.PersonId = Ann, .OwnerId = Anna, .Last = u"Zed", .Saved = FixtureNow()}, u"Kim",
                     Day(2011, 1, 1));
  // Calendar rows of other categories are linked to Tom as well; the delete has to leave these
  // three alone.
  for (const char16_t* catg : {u"A", u"D", u"T"})
    ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_peop_id) VALUES ('" +
               std::u16string(catg) + u"', " + tom + u")");
  // Tom's photo flag is off, his picture is there all the same.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = false WHERE hv_peop_hist_id = " + tom);
  vcl::TJPEGImage chosen;
  ReadChosenPhoto(Wide(Picture(40, 30, "JPEG", "small.jpg")), chosen);
  StorePersonPhoto(*window, chosen, u"peop_m-00000001.jpg");
  StorePersonPhoto(*window, chosen, u"peop_z-00000001.jpg");
  // A loose file beside the container, named after the same reference, has to go along with the
  // photo.
  std::ofstream(folder.File("images/peop_m-00000001_org.jpg")) << "old";
  // Counted after the inserts above, so the difference below is the work of the delete alone.
  const int32_t plan = Count(u"hv_plan_hist");

  EXPECT_EQ(PeopleDelete(*dm, *calendar, Tom, [&](const std::u16string& n) { RemovePersonPhoto(*window, n); }),
            u"M-00000001");
  EXPECT_EQ(Count(u"hv_peop_hist", u"hv_peop_hist_id = " + tom), 0);
  for (const char16_t* t : {u"hv_peop_child", u"hv_peop_wema", u"hv_peop_social", u"hv_peop_anni"}) {
    // Each table's person column is its own name plus "_hist_id", for example
    // hv_peop_child_hist_id.
    EXPECT_EQ(Count(t, std::u16string(t) + u"_hist_id = " + tom), 0) << Utf8(t);
    EXPECT_GT(Count(t, std::u16string(t) + u"_hist_id = " + ann), 0) << Utf8(t);
  }
  EXPECT_EQ(Count(u"hv_peop_wema", u"hv_peop_wema_hist_id = " + ann), 2);
  // The four rows removed are Tom's of category P; his A, D and T rows are still counted further
  // down.
  EXPECT_EQ(Count(u"hv_plan_hist"), plan - 4);
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_link_peop_id = -99"), 1);
  // This is the birthday written above for Ann's child Kim.
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_link_peop_id = " + ann), 1);
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_catg <> 'P' AND hv_plan_hist_link_peop_id = " + tom), 3);
  EXPECT_FALSE(window->cfs_file_exist(u"peop_m-00000001.jpg"));
  EXPECT_TRUE(window->cfs_file_exist(u"peop_z-00000001.jpg"));
  EXPECT_EQ(LooseImages(), 0u);
  // Gone already: nothing to do.
  EXPECT_EQ(PeopleDelete(*dm, *calendar, Tom, {}), u"");
}

TEST_F(PeoplePhotos, AFailingDeleteLeavesThePersonAndItsPhoto) {
  vcl::TJPEGImage chosen;
  ReadChosenPhoto(Wide(Picture(40, 30, "JPEG", "small.jpg")), chosen);
  StorePersonPhoto(*window, chosen, u"peop_m-00000001.jpg");
  // The last statement fails: the rows before it come back.
  calendar->quhv_plan_hist_delete_P->SetSQLText(u"delete from hv_no_such_table where x = :param");
  int removed = 0;
  EXPECT_ANY_THROW(PeopleDelete(*dm, *calendar, Tom, [&](const std::u16string&) { ++removed; }));
  // A removed picture would not come back with the rows, so the photo step may run only once the
  // database part has succeeded.
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(Count(u"hv_peop_hist", u"hv_peop_hist_id = " + platform::IntToStr(Tom)), 1);
  EXPECT_EQ(Count(u"hv_peop_anni", u"hv_peop_anni_hist_id = " + platform::IntToStr(Tom)), 4);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_hist_id = " + platform::IntToStr(Tom)), 2);
  EXPECT_TRUE(window->cfs_file_exist(u"peop_m-00000001.jpg"));
  // The failure must also end the transaction, or later work would run inside it.
  EXPECT_FALSE(system->DovraDataBase->InTransaction());
}

}  // namespace
}  // namespace dovra::testing
