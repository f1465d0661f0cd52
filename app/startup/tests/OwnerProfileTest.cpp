// The owner's profile fm9945 on a copy of the built master (English texts,
// the test clock on Saturday 5 March 2016): the date rules, the password's
// checks and its hash, the birthday row, the lists and the photo through
// the picture container.
#include <QImage>
#include <filesystem>

#include "app/startup/hv9945.h"
#include "app/startup/tests/StartTesting.h"
#include "app/system/StartPassword.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
namespace Testing = platform::vcl::Testing;

class OwnerProfileTest : public ServicesFixture {
 protected:
  OwnerProfileTest() {
    seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 5, 0, 0));
    window->proc_load_multi_language(u"EN");
    // The frame's date label gives the month names the language switch keeps.
    for (int32_t tag = 101; tag <= 112; ++tag)
      window->vga_months[static_cast<size_t>(tag - 101)] =
          window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
    // After the language: the stand-in box has no texts of its own.
    forms.MessageWindow();
    window->vgb_validate_clicks = true;
    window->vgs_dir_images = Wide(folder.File("images"));
    fs::create_directories(folder.File("images"));
    profile.Show();
  }
  ~OwnerProfileTest() override { window->vgo_cfs.reset(); }

  // Answers the next message with the button and counts it.
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      ++asked;
      Testing::Click(f, button);
    });
  }
  // Saves with yes to the question and OK to the notice.
  void Save() {
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    profile.bt_savexClick(&profile);
  }
  void Exec(const std::u16string& sql) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  static std::vector<std::u16string> Rows(const std::u16string& sql) { return SystemRows(sql); }
  std::u16string Stored() {
    dm->tbhv_syst_whoami->Refresh();
    return Rows(u"SELECT hv_syst_whoami_password FROM hv_syst_whoami").front();
  }
  void OpenContainer() {
    const std::string file = folder.File("images/Dovra_img.cfs");
    cfs::TContainerFileSystem(file, platform::fmCreate, "pw", "", "", cfs::cfsNone);
    window->vgo_cfs =
        std::make_unique<cfs::TContainerFileSystem>(file, platform::fmOpenReadWrite, "pw", "", "", cfs::cfsNone);
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = OpenMaster(folder);
  Tfm9945 profile{nullptr};
  int asked = 0;
};

TEST_F(OwnerProfileTest, TheDateControlsKeepToRealDates) {
  struct Case {
    const char16_t *day, *year;
    int month;
    const char16_t *shownDay, *shownYear;
  };
  const Case cases[] = {
      {u"x", u"2015", 1, u"1", u"2015"},   {u"0", u"2015", 1, u"1", u"2015"},   {u"32", u"2015", 1, u"31", u"2015"},
      {u"5", u"abc", 1, u"5", u"1900"},    {u"5", u"0", 1, u"5", u"1"},         {u"5", u"2100", 1, u"5", u"2099"},
      {u"31", u"2015", 4, u"30", u"2015"}, {u"30", u"2016", 2, u"29", u"2016"}, {u"31", u"2015", 2, u"28", u"2015"},
      {u"29", u"1900", 2, u"29", u"1900"},
  };
  for (const Case& c : cases) {
    profile.dt1_month->SetItemIndex(c.month - 1);
    profile.dt1_yearedit->SetText(c.year);
    profile.dt1_dayedit->SetText(c.day);
    profile.dt1_dayeditChange(&profile);
    EXPECT_EQ(profile.dt1_dayedit->Text(), c.shownDay) << Utf8(c.day) << "/" << c.month << "/" << Utf8(c.year);
    EXPECT_EQ(profile.dt1_yearedit->Text(), c.shownYear) << Utf8(c.day) << "/" << c.month << "/" << Utf8(c.year);
  }
  // 29 February 1900 is no date: saved as the empty date, no birthday row.
  profile.ed_first->SetText(u"Anna");
  Save();
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_birthdate FROM hv_syst_whoami").front(), u"12/30/1899");
  EXPECT_TRUE(Rows(u"SELECT * FROM hv_plan_hist WHERE hv_plan_hist_link_peop_id = -99").empty());
}

TEST_F(OwnerProfileTest, APasswordIsCheckedThenStoredOnlyAsItsHash) {
  profile.cx_pwsetask->SetItemIndex(0);
  profile.cx_pwsetaskChange(&profile);
  // Different entries: red fields, no question, nothing stored.
  profile.ed_pw1->SetText(u"abc");
  profile.ed_pw2->SetText(u"abd");
  profile.bt_savexClick(&profile);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(profile.ed_pw1->Color(), 0x0000FFu);
  EXPECT_EQ(profile.ed_pw2->Font().Color(), vcl::clWhite);
  EXPECT_EQ(Stored(), u"");
  Testing::Grab(profile, u"password-error", "OwnerProfile");
  // Both empty without a stored one: red again.
  profile.ed_pw1->SetText(u"");
  profile.ed_pw2->SetText(u"");
  profile.bt_savexClick(&profile);
  EXPECT_EQ(asked, 0);
  // " secret " twice: its hash, trimmed.
  profile.ed_pw1->SetText(u" secret ");
  profile.ed_pw2->SetText(u" secret ");
  Save();
  const std::u16string hash = Stored();
  EXPECT_EQ(hash.size(), 97u);
  EXPECT_TRUE(hash.starts_with(u"$argon2id$"));
  EXPECT_TRUE(VerifyStartPassword(u"secret", hash).Right);
  EXPECT_FALSE(VerifyStartPassword(u"Secret", hash).Right);
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_setpassword FROM hv_syst_whoami").front(), u"True");
  // Shown again, both empty: the stored one is kept byte for byte.
  profile.Show();
  EXPECT_EQ(profile.cx_pwsetask->ItemIndex(), 0);
  EXPECT_EQ(profile.ed_pw1->Text(), u"");
  Save();
  EXPECT_EQ(Stored(), hash);
  // "No": none, the lock commands off.
  profile.cx_pwsetask->SetItemIndex(1);
  profile.cx_pwsetaskChange(&profile);
  Save();
  EXPECT_EQ(Stored(), u"");
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_setpassword FROM hv_syst_whoami").front(), u"False");
}

TEST_F(OwnerProfileTest, ACutColumnSetsNoPassword) {
  dm->tbhv_syst_whoami->Close();
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(u"ALTER TABLE hv_syst_whoami MODIFY (hv_syst_whoami_password WIDESTRING(30))");
  q.ExecSQL();
  profile.Show();
  profile.cx_pwsetask->SetItemIndex(0);
  profile.cx_pwsetaskChange(&profile);
  profile.ed_pw1->SetText(u"secret");
  profile.ed_pw2->SetText(u"secret");
  Answer(u"bt_yes");
  EXPECT_ANY_THROW(profile.bt_savexClick(&profile));
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_setpassword, hv_syst_whoami_password FROM hv_syst_whoami").front(), u"False|");
}

TEST_F(OwnerProfileTest, TheBirthdayIsOneCalendarRowWhateverTheSaves) {
  profile.ed_first->SetText(u"Anna");
  profile.ed_last->SetText(u"Berg");
  profile.dt1_month->SetItemIndex(4);
  profile.dt1_yearedit->SetText(u"1980");
  profile.dt1_dayedit->SetText(u"4");
  Save();
  profile.Show();
  Save();
  EXPECT_EQ(Rows(u"SELECT hv_plan_hist_info, hv_plan_hist_datetime, hv_plan_hist_org_datetime FROM hv_plan_hist "
                 u"WHERE hv_plan_hist_catg = 'P' AND hv_plan_hist_link_peop_id = -99"),
            (std::vector<std::u16string>{u"Anna Berg|5/4/2016|5/4/1980"}));
}

TEST_F(OwnerProfileTest, TheListsAndStoredValuesTheyDoNotHold) {
  EXPECT_EQ(profile.cx_state->Items().Count(), 73);
  EXPECT_EQ(profile.cx_country->Items().Count(), 245);
  EXPECT_EQ(profile.cx_country->Items().Strings(0), u"");
  Testing::Grab(profile, u"empty", "OwnerProfile");
  Exec(u"UPDATE hv_syst_whoami SET hv_syst_whoami_state = 'ZZ', hv_syst_whoami_country = 'Germany'");
  dm->tbhv_syst_whoami->Refresh();
  profile.Show();
  EXPECT_EQ(profile.cx_state->Text(), u"-");
  EXPECT_EQ(profile.cx_country->ItemIndex(), 0);
}

TEST_F(OwnerProfileTest, APhotoGoesIntoTheContainerSmallAndOnlyWhenItCanBeStored) {
  OpenContainer();
  QImage big(3000, 2000, QImage::Format_RGB32);
  big.fill(Qt::darkGreen);
  const std::string photo = folder.File("big.jpg");
  ASSERT_TRUE(big.save(QString::fromStdString(photo), "JPEG"));
  const auto choose = [&](const std::string& file) {
    Answer(u"bt_yes");
    seams.dialogs.openAnswers.push_back(Wide(file));
    profile.bt_imageClick(&profile);
  };
  choose(photo);
  Save();
  ASSERT_TRUE(window->cfs_file_exist(kOwnerPhoto));
  vcl::TImage stored(nullptr);
  ASSERT_TRUE(window->cfs_file_read(kOwnerPhoto, stored));
  EXPECT_EQ(stored.Picture().Width(), 250);
  EXPECT_EQ(stored.Picture().Height(), 167);
  EXPECT_FALSE(fs::exists(folder.File("images/whoami.jpg")));
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_image_yn FROM hv_syst_whoami").front(), u"True");
  // A PNG under a JPEG name: the JPEG error, nothing changes.
  const std::string png = folder.File("x.jpg");
  ASSERT_TRUE(big.save(QString::fromStdString(png), "PNG"));
  EXPECT_ANY_THROW(choose(png));
  // Without the container the new photo cannot go in: M994504, the old kept.
  choose(photo);
  auto held = std::move(window->vgo_cfs);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  Answer(u"bt_ok");
  profile.bt_savexClick(&profile);
  window->vgo_cfs = std::move(held);
  EXPECT_TRUE(window->cfs_file_exist(kOwnerPhoto));
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_image_yn FROM hv_syst_whoami").front(), u"True");
  // Removed and saved: gone.
  profile.Show();
  Answer(u"bt_yes");
  profile.bt_imagedelClick(&profile);
  Save();
  EXPECT_FALSE(window->cfs_file_exist(kOwnerPhoto));
  EXPECT_EQ(Rows(u"SELECT hv_syst_whoami_image_yn FROM hv_syst_whoami").front(), u"False");
}

}  // namespace
}  // namespace dovra::testing
