// The emptying of chosen modules fm1083: its boxes, the fourth
// collection's off, one module emptied after a backup, a compaction
// failing after the rows went, none ticked.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/maintenance/hv1083.h"
#include "app/maintenance/tests/MaintenanceFormsTesting.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTest = "ModulesFormTest";

// One form runs through four stages in turn: the boxes and their button, a full run for one
// module, a run whose compaction fails, and a run with nothing ticked. Each stage builds on the
// data the one before has left.
TEST_F(MaintenanceFormsTest, TheModulesFormEmptiesTheTickedModulesAfterABackup) {
  // Books and music share this table and are told apart by hv_book_hist_disc, so emptying one must
  // leave the rows of the other.
  ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc) VALUES ('book')");
  ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc) VALUES ('disc')");
  ExecuteSql(u"INSERT INTO hv_book_import (hv_book_import_author) VALUES ('staged')");
  // One picture for each of the two modules, told apart by the start of its name; the container
  // must lose only the one of the emptied module.
  for (const char* name : {"disc_1.jpg", "book_1.jpg"}) {
    cfs::TCFSFileStream stream(window->vgo_cfs.get(), std::string("\\") + name, cfs::kModeCreate, "", "", "",
                               cfs::cfsNone);
    stream.Write("jpg", 3);
  }
  std::vector<std::u16string> reminders;
  window->background_export_details = [&](const std::u16string& kind, const std::u16string&, const std::u16string&) {
    reminders.push_back(kind);
  };
  // name + 8 skips "lb_view_", so the label lb_view_disc gets the caption "disc" and its box then
  // reads "Empty disc".
  for (const char16_t* name : {u"lb_view_book", u"lb_view_disc", u"lb_view_film"})
    vcl::Make<vcl::TLabel>(name, window.get(), {.Caption = name + 8, .TextRole = vcl::trFixed, .Visible = false});
  auto& f = Make<Tfm1083>();
  seams.driver.OnModal(u"fm1083", [&](vcl::TForm& form) {
    EXPECT_FALSE(f.cxfree->Enabled()) << "the fourth collection is off";
    EXPECT_EQ(f.cxfree->Caption().substr(0, 5), u"Empty");
    EXPECT_EQ(f.Boxes[1]->Caption(), u"Empty disc");
    EXPECT_FALSE(f.bt_empty->Enabled());
    Testing::Grab(form, u"free-off", kTest);
    for (size_t i : {0u, 3u, 9u}) f.Boxes[i]->SetChecked(true);
    // Called by hand after the boxes are set; it brings the button in line with them, on with
    // three ticked and off with none.
    f.CxBookClick(&f);
    EXPECT_TRUE(f.bt_empty->Enabled());
    Testing::Grab(form, u"three-ticked", kTest);
    for (size_t i : {0u, 3u, 9u}) f.Boxes[i]->SetChecked(false);
    f.CxBookClick(&f);
    EXPECT_FALSE(f.bt_empty->Enabled());
    form.Close();
  });
  f.ShowModal();
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  seams.driver.OnModal(u"fm1083", [&](vcl::TForm& form) {
    EXPECT_EQ(f.bt_empty->Caption(), window->TextByKey(u"lb_emptymodule", 1000, 0));
    Testing::Grab(form, u"free-off-de", kTest);
    form.Close();
  });
  f.ShowModal();
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  reminders.clear();  // the language switches wrote every module's
  // Music alone: the shared import staging goes, the books stay.
  f.Boxes[1]->SetChecked(true);
  Answer(u"bt_yes");
  // This click asks before it empties. bt_emptyxClick, used further down, starts the work without
  // the question.
  f.bt_emptyqClick(&f);
  EXPECT_TRUE(f.LastOutcome().Done) << Utf8(f.LastOutcome().Reason);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108307]"}));
  EXPECT_EQ(Count(u"hv_book_hist WHERE hv_book_hist_disc = 'disc'"), 0);
  EXPECT_EQ(Count(u"hv_book_hist WHERE hv_book_hist_disc = 'book'"), 1);
  // The staging table serves both modules, so its row goes although only music was ticked.
  EXPECT_EQ(Count(u"hv_book_import"), 0);
  EXPECT_FALSE(window->vgo_cfs->FileExists("\\disc_1.jpg"));
  EXPECT_TRUE(window->vgo_cfs->FileExists("\\book_1.jpg"));
  // A single entry, and of the kind "book", although the ticked box was the one for music.
  EXPECT_EQ(reminders, (std::vector<std::u16string>{u"book"}));
  EXPECT_EQ(PairProblems(BackupFilesOf(backups.Path().string(), u"Dovra - Backup Manual 20160305 120000")), u"");
  EXPECT_EQ(compactions, 1);
  EXPECT_EQ(DayOf(u"hv_syst_master_compact_last"), Day(2016, 3, 5));
  EXPECT_FALSE(f.Boxes[1]->Checked());

  // A compaction that fails after the rows went: said as such, not as
  // data left unchanged.
  ExecuteSql(u"INSERT INTO hv_bank_acct (hv_bank_acct_desc) VALUES ('Account')");
  // The usual links with one replaced, so the backup and the closing and reopening work as before
  // and only the compaction fails.
  TMaintenanceLinks failing = Links();
  failing.CompactLive = [] { throw std::runtime_error("the disk is full"); };
  SetProgramMaintenanceLinks(failing);
  shown.clear();
  texts.clear();
  f.Boxes[9]->SetChecked(true);
  // One answer is enough: no question comes first, and the failure message is the only box.
  Answer(u"bt_ok");
  f.bt_emptyxClick(&f);
  EXPECT_FALSE(f.LastOutcome().Done);
  ASSERT_EQ(shown, (std::vector<std::u16string>{u"[M108308]"}));
  EXPECT_NE(texts.back().find(u"the disk is full"), std::u16string::npos) << Utf8(texts.back());
  // The rows are deleted before the compaction starts, and its failure does not bring them back.
  EXPECT_EQ(Count(u"hv_bank_acct"), 0);
  EXPECT_TRUE(dm->DovraDataBase->Connected()) << "opened again after the failed compaction";
  SetProgramMaintenanceLinks(Links());

  // No box ticked: no backup, nothing deleted.
  fs::remove_all(backups.Path());
  fs::create_directory(backups.Path());
  // Box 9 was ticked for the failed run and is not cleared here, so this also needs that run to
  // have unticked it.
  f.bt_emptyxClick(&f);
  EXPECT_TRUE(fs::is_empty(backups.Path()));
  // The book is the one row left from the two inserted at the start.
  EXPECT_EQ(Count(u"hv_book_hist"), 1);
}

TEST_F(MaintenanceFormsTest, F1OpensTheModulesHelpOnlyWhileTheHelpTileIsEnabled) {
  ExpectHelpOnlyWhileEnabled(Make<Tfm1083>());
}

}  // namespace
}  // namespace dovra::testing
