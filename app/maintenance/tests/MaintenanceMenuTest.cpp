// The maintenance menu fm1091: its two heights, the removal of the cloud
// account, the forms it opens and the settings' tile that opens it.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/maintenance/hv1080.h"
#include "app/maintenance/hv1083.h"
#include "app/maintenance/hv1091.h"
#include "app/maintenance/tests/MaintenanceFormsTesting.h"
#include "app/shell/hv1090.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTest = "MaintenanceMenuTest";

// The menu is shown three times: without an account, with one, and with one in German. The removal
// is then clicked directly, first refused and then accepted.
TEST_F(MaintenanceFormsTest, TheMenuShowsTheCloudTileOnlyWithAnActiveAccountAndRemovesIt) {
  auto& menu = Make<Tfm1091>();
  // The menu's tiles take their words from these labels of the main window. All three get a hint,
  // so the empty hint of the module tile is the menu's doing and not a missing source.
  for (const char16_t* name : {u"mm_tool_maint_fields", u"mm_tool_maint_global", u"mm_tool_maint_module"})
    vcl::Make<vcl::TLabel>(name, window.get(),
                           {.Caption = name, .Hint = u"its hint", .TextRole = vcl::trFixed, .Visible = false});
  const auto show = [&](const std::u16string& state, int32_t height, int32_t closeTop, bool cloud) {
    // The expected values are captured by copy and the menu by reference. The handler closes the
    // form, which ends the ShowModal below.
    seams.driver.OnModal(u"fm1091", [&, state, height, closeTop, cloud](vcl::TForm& form) {
      EXPECT_EQ(form.ClientHeight(), height);
      EXPECT_EQ(menu.bt_close->Top(), closeTop);
      EXPECT_EQ(menu.bts_delete_brut_cloud->Visible(), cloud);
      EXPECT_EQ(menu.AdvMetroTile5->Visible(), cloud);
      EXPECT_EQ(menu.bts_maint_module->Hint(), u"") << "the module tile has no hint";
      EXPECT_EQ(menu.bts_maint_global->Hint(), u"its hint");
      Testing::Grab(form, state, kTest);
      form.Close();
    });
    menu.ShowModal();
  };
  // Without the cloud tile the form is 302 high with the close tile at 165; with it both grow by
  // the same 55, to 357 and 220.
  show(u"menu-302", 302, 165, false);
  ExecuteSql(u"INSERT INTO hv_syst_cloud (hv_syst_cloud_active) VALUES (TRUE)");
  // An inactive row beside the active one: the removal must empty the table and not only drop the
  // account in use.
  ExecuteSql(u"INSERT INTO hv_syst_cloud (hv_syst_cloud_active) VALUES (FALSE)");
  ExecuteSql(u"INSERT INTO hv_syst_cloud_ctrl (hv_syst_cloud_ctrl_DovraUserID) VALUES ('u1')");
  ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_cloud_active = TRUE");
  show(u"menu-357", 357, 220, true);
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  seams.driver.OnModal(u"fm1091", [&](vcl::TForm& form) {
    EXPECT_EQ(menu.bts_delete_brut_cloud->Caption(), u"Cloud-Konto entfernen");
    Testing::Grab(form, u"menu-357-de", kTest);
    form.Close();
  });
  menu.ShowModal();

  // No: nothing. Yes: both tables empty and the flag off, with the slots
  // unset (no cloud back end).
  Answer(u"bt_no");
  menu.bts_delete_brut_cloudClick(&menu);
  EXPECT_EQ(Count(u"hv_syst_cloud"), 2);
  // The back end's removal refused: swallowed, the local part done.
  int removals = 0;
  // Set only after the No was checked. It counts the call and then fails, which must not stop the
  // local removal or its closing message.
  MaintenanceCloudSlots().BAAS_Delete_User = [&] {
    ++removals;
    throw std::runtime_error("no connection");
  };
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  menu.bts_delete_brut_cloudClick(&menu);
  // The first code is the question answered No, the second the one answered Yes, and the third the
  // message at the end.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M109171]", u"[M109171]", u"[M109172]"}));
  EXPECT_EQ(Count(u"hv_syst_cloud"), 0);
  EXPECT_EQ(Count(u"hv_syst_cloud_ctrl"), 0);
  EXPECT_EQ(Count(u"hv_syst_master WHERE hv_syst_master_cloud_active = TRUE"), 0);
  EXPECT_FALSE(Tfm1091::CloudActive());
  EXPECT_EQ(removals, 1);
}

TEST_F(MaintenanceFormsTest, TheSettingsMaintenanceTileOpensTheMenu) {
  // Both forms exist before the click, as the tile shows a menu already made.
  auto& settings = Make<Tfm1090>();
  auto& menu = Make<Tfm1091>();
  EXPECT_TRUE(settings.bts_database->Enabled());
  int shows = 0;
  seams.driver.OnModal(u"fm1091", [&](vcl::TForm& form) {
    ++shows;
    EXPECT_EQ(form.Caption(), u"Dovra");
    form.Close();
  });
  settings.bts_database->Click();
  EXPECT_EQ(shows, 1);
  // Already showing: not a second time.
  menu.Show();
  // No modal handler is queued now. The counter staying at 1 shows that the click left the menu as
  // it was.
  settings.bts_databasexClick(&settings);
  EXPECT_EQ(shows, 1);
  menu.Hide();
}

TEST_F(MaintenanceFormsTest, TheMenuOpensEachFormOverItWithTheTimersWorkHeld) {
  auto& menu = Make<Tfm1091>();
  // The references are dropped, as the fixture keeps the forms alive; the menu gets no pointer to
  // them.
  Make<Tfm1080>();
  Make<Tfm1083>();
  // Set to true so that both halves can be seen: off while a form is open over the menu, and on
  // again after the last one closes.
  window->vgb_started = true;
  std::vector<std::u16string> opened;
  // One handler for each form. Their order in the list shows which click opened which form.
  for (const char16_t* name : {u"fm1080", u"fm1083"})
    seams.driver.OnModal(name, [&](vcl::TForm& form) {
      opened.push_back(form.Name() + u" " + form.Caption());
      EXPECT_FALSE(window->vgb_started);
      form.Close();
    });
  window->vgs_progname = u"Dovra";
  menu.bts_maint_globalxClick(&menu);
  menu.bts_maint_modulexClick(&menu);
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"fm1080 Dovra", u"fm1083 Dovra"}));
  EXPECT_TRUE(window->vgb_started);
}

TEST_F(MaintenanceFormsTest, F1OpensTheMenuHelpOnlyWhileTheHelpTileIsEnabled) {
  ExpectHelpOnlyWhileEnabled(Make<Tfm1091>());
}

}  // namespace
}  // namespace dovra::testing
