// The move to another computer fm6000: one archive in the chosen folder,
// read back as a restore, a broken archive refused.
#include <filesystem>
#include <fstream>

#include "app/maintenance/hv6000.h"
#include "app/maintenance/tests/MaintenanceFormsTesting.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTest = "MoveFormTest";

TEST_F(MaintenanceFormsTest, TheMoveFormWritesOneArchiveInTheChosenFolderAndReadsItBack) {
  auto& f = Make<Tfm6000>();
  const std::string target = backups.File("stick");
  fs::create_directory(target);
  // The handler is set before ShowModal because that call runs the form until it closes; the Close
  // at the handler's end is what lets the test go on.
  seams.driver.OnModal(u"fm6000", [&](vcl::TForm& form) {
    EXPECT_EQ(f.bt_backup->Width(), 150);
    EXPECT_EQ(f.bt_backup->Height(), 50);
    EXPECT_EQ(f.bt_backup->Tag(), 6000);
    Testing::Grab(form, u"idle", kTest);
    // Busy: the tiles disabled, the step under the tile.
    for (pack::TMetroTile* t : {f.bt_close, f.bt_question, f.bt_backup, f.bt_restore}) t->SetEnabled(false);
    f.lb_labelhint_backup->SetCaption(u"Back up the database ...");
    Testing::Grab(form, u"busy", kTest);
    // The same form is shown again and clicked below, so the tiles must leave the busy state
    // before it closes.
    for (pack::TMetroTile* t : {f.bt_close, f.bt_question, f.bt_backup, f.bt_restore}) t->SetEnabled(true);
    form.Close();
  });
  f.ShowModal();
  // The language changes while the form already exists, so the second showing proves that its
  // captions follow a switch made after it was built.
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  seams.driver.OnModal(u"fm6000", [&](vcl::TForm& form) {
    EXPECT_EQ(f.bt_restore->Caption(), u"Wiederherstellen");
    EXPECT_EQ(f.lb_hvco_progname->Caption(), f.lb_head->Caption());
    Testing::Grab(form, u"idle-de", kTest);
    form.Close();
  });
  f.ShowModal();
  // Back to English, because the message texts compared below are the English ones.
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  // The answers are queued in the order the click uses them: the folder, then yes to [M600001],
  // then OK to [M600002]. The folder is given with a trailing slash, while the message must name
  // it without one.
  seams.dialogs.folderAnswers.push_back(platform::Utf8ToUtf16(target + "/"));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_backupClick(&f);
  // ASSERT rather than EXPECT: without the two messages the test ends here, before texts.back()
  // reads a list that could be empty.
  ASSERT_EQ(shown, (std::vector<std::u16string>{u"[M600001]", u"[M600002]"}));
  EXPECT_EQ(texts.back(), u"Your data have been saved in the folder \"" + platform::Utf8ToUtf16(target) + u"\".");
  const std::string archive = target + "/Dovra - Backup 20160305 120000.dovra";
  EXPECT_TRUE(fs::exists(archive));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(target)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no loose copies beside the archive";

  // Restored: the program ends on the archive's data.
  ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('After the move')");
  shown.clear();
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(archive));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_restoreClick(&f);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M600015]", u"[M600016]"}));
  EXPECT_EQ(seams.dialogs.openRequests.back().filter, u"Database maintenance|*.dovra");
  // The row was added after the backup, so its absence shows that the database came from the
  // archive.
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'After the move'"), 0);
  EXPECT_TRUE(window->vgb_db_replaced);

  // Not an archive: refused with the reason, on this form's code.
  window->vgb_db_replaced = false;
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before the restore opens it.
  std::ofstream(target + "/Broken.dovra") << "no zip";
  shown.clear();
  texts.clear();
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(target + "/Broken.dovra"));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  f.bt_restoreClick(&f);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M600015]", u"[M600017]"}));
  EXPECT_NE(texts.back().find(u'\n'), std::u16string::npos);
  // The good restore had left this flag true; it was cleared before the attempt, so false here
  // means the refused file replaced nothing.
  EXPECT_FALSE(window->vgb_db_replaced);
  EXPECT_TRUE(f.bt_restore->Enabled());
}

TEST_F(MaintenanceFormsTest, F1OpensTheMoveHelpOnlyWhileTheHelpTileIsEnabled) {
  ExpectHelpOnlyWhileEnabled(Make<Tfm6000>());
}

}  // namespace
}  // namespace dovra::testing
