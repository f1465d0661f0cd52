// The cloud tile (Tag 75) reads the cloud account's flag from the system
// data of a copy of the built master: green while the account is active.
#include "app/shell/FormStyling.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/db/Fields.h"

namespace dovra::testing {
namespace {

namespace pack = platform::pack;

TEST_F(ServicesFixture, TheCloudTileIsGreenWhileTheAccountIsActive) {
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm = OpenMaster(folder);
  dve::TDVETable& master = *dm->tbhv_syst_master;
  if (!master.Active()) master.Open();
  vcl::TForm form(nullptr, u"fm9010");
  auto* cloud = vcl::Make<pack::TMetroTile>(u"bt_cloud", &form, {.Tag = 75});
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active);
    master.First();
    master.Edit();
    master.FieldByName(u"hv_syst_master_cloud_active")->SetAsBoolean(active);
    master.Post();
    EXPECT_EQ(CloudAccountActive(), active);
    Set_MetroTile(*window, *cloud);
    EXPECT_EQ(cloud->Look(pack::tsNormal).Color, active ? 0x008000u : 0x0000FFu);
    EXPECT_EQ(cloud->Look(pack::tsHover).Color, window->vgc_hover);
  }
}

}  // namespace
}  // namespace dovra::testing
