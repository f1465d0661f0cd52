// What the tests of the maintenance forms share: a copy of the built master
// and a real picture container, the program's links to the live files as
// the start-up gives them, the message boxes answered and recorded.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/EmptyModules.h"
#include "app/maintenance/MaintenanceCommands.h"
#include "app/maintenance/MaintenanceFiles.h"
#include "app/maintenance/MaintenanceFrame.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEDatabase.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {

namespace fs = std::filesystem;
namespace Testing = platform::vcl::Testing;

// Reads the whole file in binary, so that two files can be compared byte for byte. A file that
// cannot be opened gives an empty string.
inline std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The field is put into the SELECT as it stands. The value comes back as text, and a missing row
// gives an empty string like an empty field.
inline std::u16string Setting(const std::u16string& field) {
  const std::vector<std::u16string> rows = SelectRows(u"SELECT " + field + u" FROM hv_syst_master");
  return rows.empty() ? u"" : rows.front();
}

// The text follows FROM unchanged, so a caller can add a condition, as in "hv_syst_cloud" or
// "hv_syst_owner WHERE ...".
inline int32_t Count(const std::u16string& from) {
  return platform::StrToInt(SelectRows(u"SELECT COUNT(*) FROM " + from).at(0));
}

inline platform::TDateTime Day(int y, int m, int d) {
  return platform::EncodeDate(y, m, d);
}

// The day of a date of the settings row.
inline platform::TDateTime DayOf(const char16_t* field) {
  // A date holds the day as its whole part and the time as its fraction, so floor turns noon of
  // March 5 into March 5.
  return std::floor(SettingDate(field));
}

// The one moment of these tests, given both to the clock and to the links; it is why the manual
// backups are named "20160305 120000".
inline platform::TDateTime March5() {
  return platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0);
}

// The links hand out lambdas that read the members when called, so a test can change a folder or
// replace a link midway. The boxes a command opens are answered from a queue and recorded, and the
// forms live until TearDown.
class MaintenanceFormsTest : public ServicesFixture {
 protected:
  // F1 opens the form's help (number "-1") while its help tile is
  // enabled, and is dead while a command has it disabled.
  void ExpectHelpOnlyWhileEnabled(vcl::TForm& form) {
    int helps = 0;
    window->proc_help = [&](const std::u16string&, const std::u16string& number) {
      ++helps;
      EXPECT_EQ(number, u"-1");
    };
    auto* question = dynamic_cast<vcl::TControl*>(form.FindComponent(u"bt_question"));
    ASSERT_NE(question, nullptr);
    // 112 is the F1 key. The handler gets it by reference and sets it to 0 when it has used it, so
    // a key left at 112 means that F1 was ignored.
    uint16_t key = 112;
    form.OnKeyDown(&form, key, 0);
    EXPECT_EQ(key, 0);
    question->SetEnabled(false);
    key = 112;
    form.OnKeyDown(&form, key, 0);
    EXPECT_EQ(key, 112);
    question->SetEnabled(true);
    EXPECT_EQ(helps, 1);
    // The handler refers to the local counter, so it must not outlive this method.
    window->proc_help = {};
  }
  void SetUp() override {
    // First, because the versions below are read from the open database.
    dm = OpenMaster(data);
    forms.MessageWindow();
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    window->vgb_validate_clicks = true;
    window->vgs_dbdir = platform::Utf8ToUtf16(data.Path().string()) + u"/";
    window->vgs_dir_backup = platform::Utf8ToUtf16(backups.Path().string());
    // Both versions come from the copy's own settings row, so a backup made by a test belongs to
    // the running build.
    window->vgs_release = Setting(u"hv_syst_master_minimum_version");
    window->vgs_build = Setting(u"hv_syst_master_version");
    vcl::Make<vcl::TPanel>(u"asp_10015b", window.get(),
                           {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
    vcl::Make<vcl::TPanel>(u"asp_10018b", window.get(),
                           {.Caption = u"Pictures", .TextRole = vcl::trFixed, .Visible = false});
    backupFolder = backups.Path().string();
    seams.clock.SetNow(March5());
    containerFile = data.File("Dovra_img.cfs");
    // The container must exist before the links are handed over, since they name its file as part
    // of the live pair.
    OpenNewContainer(*window, containerFile);
    window->vgs_cfsfile = platform::Utf8ToUtf16(containerFile);
    window->vgs_cfspassword = u"pw";
    SetProgramMaintenanceLinks(Links());
  }
  void TearDown() override {
    // The links go first because they refer to this fixture, then the forms, and only then the
    // container and the services that the forms use.
    ClearProgramMaintenanceLinks();
    MaintenanceCloudSlots() = {};
    made.clear();
    CloseContainer(*window);
    ServicesFixture::TearDown();
  }
  TMaintenanceLinks Links() {
    TMainWindowServices* w = window.get();
    return {.Product = u"Dovra",
            .Live =
                [this, w] {
                  // Built anew at each call. The container's name is empty while the program has
                  // none open, which leaves the database alone in the pair.
                  return TLivePair{.Database = data.File("Dovra.adb"),
                                   .Container = w->vgb_cfs_open ? containerFile : std::string(),
                                   .PutKey =
                                       [](dve::TDVEDatabase& db) {
                                         // Gives another database component the key of the live
                                         // one, so a copy can be opened and checked.
                                         db.CryptoParams().Assign(&dm9000->DovraDataBase->CryptoParams());
                                       },
                                   .ContainerPassword = "pw"};
                },
            .BackupFolder = [this] { return backupFolder; },
            .Now = [] { return March5(); },
            .CloseLive =
                [this, w] {
                  ++closes;
                  dm->DovraDataBase->Close();
                  // Frees the container's file but leaves vgb_cfs_open set; ReopenLive goes by
                  // that flag to know that there is a container to open again.
                  w->vgo_cfs.reset();
                },
            .ReopenLive =
                [this, w] {
                  dm->DovraDataBase->Open();
                  // A container that is still open is left as it is, so an additional call opens
                  // no second one.
                  if (w->vgb_cfs_open && !w->vgo_cfs)
                    w->vgo_cfs = std::make_unique<cfs::TContainerFileSystem>(containerFile, platform::fmOpenReadWrite,
                                                                             "pw", "", "", cfs::cfsNone);
                },
            .CompactLive =
                [this] {
                  // Counted before the work, so an attempt that fails is counted too.
                  ++compactions;
                  dm->DovraDataBase->CompactDatabase();
                },
            .Database = [this] { return dm->DovraDataBase; }};
  }
  // The next message box: its code and the text on lb_msg1 kept, answered
  // with the button.
  void Answer(const char16_t* button) {
    // One handler answers one box. A command that opens two needs two calls, in the order of its
    // boxes.
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      shown.push_back(platform::Trim(dynamic_cast<vcl::TControl&>(*f.FindComponent(u"lb_form2_caption")).Caption()));
      texts.push_back(window->lb_msg1->Caption());
      Testing::Click(f, button);
    });
  }
  template <class Form>
  Form& Make() {
    // Made without an owner, so the list alone frees the form, and the returned reference holds
    // until TearDown clears it.
    auto form = std::make_unique<Form>(nullptr);
    Form& f = *form;
    made.push_back(std::move(form));
    return f;
  }
  std::string Live() { return data.File("Dovra.adb"); }
  std::string Backup(const std::string& name) { return (backups.Path() / name).string(); }

  ScratchFolder data, backups;
  std::string backupFolder;  // where the links put the automatic backups
  std::unique_ptr<Tdm9000> dm;
  std::string containerFile;
  std::vector<std::unique_ptr<platform::TComponent>> made;
  // Filled together, one entry in each for a box: its code and its text.
  std::vector<std::u16string> shown, texts;
  int closes = 0, compactions = 0;
};

}  // namespace dovra::testing
