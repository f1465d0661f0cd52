// What the medication's tests share: a copy of the built master with the
// English texts, dm9700 open on it, the test clock on Tuesday 5 January
// 2016 10:00, and the fixture's rows: the doctor Dupont (GP, pharmacy
// Central); the medicine Aspirin (Headache, tablets, supplier Lab North,
// official Acetylsalicylic acid); the owners Anna and Ben; the
// prescription R-00000001 (Dupont, Anna, begun 1 January 2016) with the
// active lines Aspirin, Zinc and Cough syrup.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/modules/medication/hv9700.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

struct MedcFixture : ServicesFixture {
  MedcFixture();
  ~MedcFixture() override;
  int32_t Count(const std::u16string& table, const std::u16string& where = {});
  std::u16string One(const std::u16string& sql);
  std::vector<std::u16string> Rows(const std::u16string& sql) { return SelectRows(sql); }
  int32_t AddLine(const std::u16string& medicine, int32_t position, int32_t status = 0);

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9700> dm;
  int32_t Anna = 0, Ben = 0, Dupont = 0, Gp = 0, Central = 0, Aspirin = 0, Headache = 0, Tablets = 0, LabNorth = 0,
          Acetyl = 0;
  int32_t R1 = 0;
  std::vector<int32_t> R1Lines{};  // Aspirin, Zinc, Cough syrup
};

// 5 January 2016 10:00.
platform::TDateTime FixtureNow();
platform::TDateTime Day(int y, int m, int d);

}  // namespace dovra::testing
