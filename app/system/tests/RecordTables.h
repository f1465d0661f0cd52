// The record helpers' tests share a copy of the built master with dm9000
// open on it, and any of its tables as an open table component.
#pragma once

#include <memory>
#include <string>

#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {

struct RecordTablesFixture : ::testing::Test {
  RecordTablesFixture() : system(OpenSystemData(CopyOfMaster(folder, "Dovra.adb"), true)) {}
  // The master's table, open (in the index's order), emptied first.
  dve::TDVETable& Empty(const std::u16string& name, const std::u16string& index = {}) {
    auto& t = *FTables.emplace_back(std::make_unique<dve::TDVETable>(nullptr));
    t.SetDatabaseName("DBBrevane");
    t.SetTableName(name);
    if (!index.empty()) t.SetIndexName(index);
    t.EmptyTable();
    t.Open();
    return t;
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;

 private:
  std::vector<std::unique_ptr<dve::TDVETable>> FTables;
};

}  // namespace dovra::testing
