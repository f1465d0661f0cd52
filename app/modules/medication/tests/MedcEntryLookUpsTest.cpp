// What the new-prescription form reads on copies of the master: a known
// doctor's type and pharmacy, a medicine's last choices, a medicine on
// another tab, and the tabs of a copied prescription.
#include <gtest/gtest.h>

#include "app/modules/medication/MedcEntryLookUps.h"
#include "app/modules/medication/MedcSave.h"
#include "app/modules/medication/tests/MedcTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

struct MedcEntry : MedcFixture {};

TEST_F(MedcEntry, AKnownDoctorBringsItsTypeAndPharmacy) {
  const std::optional<TDoctorDefaults> dupont = DoctorDefaults(*dm, u"Dupont");
  ASSERT_TRUE(dupont);
  EXPECT_EQ(dupont->DoctorType, u"GP");
  EXPECT_EQ(dupont->Pharmacy, u"Central");
  EXPECT_FALSE(DoctorDefaults(*dm, u"dupont"));
  EXPECT_FALSE(DoctorDefaults(*dm, u"Dupont "));
  // A pharmacy row gone leaves its text empty.
  ExecuteSql(u"DELETE FROM hv_medc_pharma");
  dm->tbhv_medc_pharma->Refresh();
  EXPECT_EQ(DoctorDefaults(*dm, u"Dupont")->Pharmacy, u"");
}

TEST_F(MedcEntry, AMedicineBringsItsLastChoicesOrTheCurrentTabs) {
  TMedcTabs tabs;
  EmptyTabs(tabs);
  const std::optional<TMedicineDefaults> aspirin = MedicineDefaults(*dm, tabs, u"Aspirin");
  ASSERT_TRUE(aspirin);
  EXPECT_EQ(aspirin->Illness, u"Headache");
  EXPECT_EQ(aspirin->Format, u"tablets");
  EXPECT_EQ(aspirin->Supplier, u"Lab North");
  EXPECT_EQ(aspirin->Official, u"Acetylsalicylic acid");
  EXPECT_FALSE(MedicineDefaults(*dm, tabs, u"aspirin"));
  EXPECT_FALSE(MedicineDefaults(*dm, tabs, u""));
  tabs.Lines[0] = {.Medicine = u"Paracetamol", .Illness = u"Fever", .Format = u"drops"};
  const std::optional<TMedicineDefaults> typed = MedicineDefaults(*dm, tabs, u"Paracetamol");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->Illness, u"Fever");
  EXPECT_EQ(typed->Format, u"drops");
  // Typed on tab 1, Paracetamol is refused on tab 2, but not on tab 1
  // itself nor beyond the tabs.
  AddTab(tabs);
  tabs.Current = 1;
  EXPECT_EQ(MedicineOnOtherTab(tabs, u"Paracetamol"), std::optional<int32_t>(0));
  EXPECT_FALSE(MedicineOnOtherTab(tabs, u"paracetamol"));
  EXPECT_FALSE(MedicineOnOtherTab(tabs, u""));
  tabs.Current = 0;
  EXPECT_FALSE(MedicineOnOtherTab(tabs, u"Paracetamol"));
  tabs.Lines[5].Medicine = u"Zinc";
  tabs.Current = 1;
  EXPECT_FALSE(MedicineOnOtherTab(tabs, u"Zinc"));
}

TEST_F(MedcEntry, ACopyHasOneTabPerStoredLineInIdOrder) {
  ExecuteSql(
      u"UPDATE hv_medc_hist SET hv_medc_hist_info = 'A & B', hv_medc_hist_poso_inperiod_nr = 1, "
      u"hv_medc_hist_poso_inperiod_type = 2, hv_medc_hist_poso_number = 5, hv_medc_hist_poso_alarm_yesno = "
      u"true WHERE hv_medc_hist_id = " +
      platform::IntToStr(static_cast<int64_t>(R1Lines[1])));
  // The stored count says 12: the lines decide.
  ExecuteSql(u"UPDATE hv_medc_recept SET hv_medc_recept_items_count = 12");
  const TMedcTabs tabs = CopyTabs(*dm, R1, Day(2016, 1, 31));
  ASSERT_EQ(tabs.Count, 3);
  EXPECT_EQ(tabs.Current, 0);
  EXPECT_EQ(tabs.Lines[0].Medicine, u"Aspirin");
  EXPECT_EQ(tabs.Lines[1].Medicine, u"Zinc");
  EXPECT_EQ(tabs.Lines[2].Medicine, u"Cough syrup");
  EXPECT_EQ(tabs.Lines[0].Morning, u"1");
  EXPECT_EQ(tabs.Lines[0].Noon, u"0");
  EXPECT_EQ(tabs.Lines[0].Alarm, u"1");  // stored without an alarm
  EXPECT_EQ(tabs.Lines[1].Info, u"A & B");
  EXPECT_EQ(tabs.Lines[1].Dose, u"5");
  EXPECT_EQ(tabs.Lines[1].Alarm, u"0");
  EXPECT_EQ(tabs.Lines[1].EndDate, u"20160229");
  EXPECT_TRUE(MedcLineComplete(tabs.Lines[2]));
  // At most ten tabs, the first ten lines by id; a prescription without
  // lines still has its one tab.
  for (int i = 0; i < 9; ++i) AddLine(u"More " + platform::IntToStr(static_cast<int64_t>(i)), 3 + i);
  const TMedcTabs many = CopyTabs(*dm, R1, Day(2016, 1, 5));
  EXPECT_EQ(many.Count, 10);
  EXPECT_EQ(many.Lines[9].Medicine, u"More 6");
  const TMedcTabs none = CopyTabs(*dm, 99999, Day(2016, 1, 5));
  EXPECT_EQ(none.Count, 1);
  EXPECT_EQ(none.Lines[0].Medicine, u"");
}

}  // namespace
}  // namespace dovra::testing
