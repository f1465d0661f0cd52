// The record copy between table components: the table carries the progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/DVECopyRecords.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/TableRig.h"
#include "platform/db/Fields.h"

namespace dve {
namespace {

using namespace dve::testing;

// The dataset that raises the event depends on the operation: for an import it is the destination,
// so the handler sits there and expects it as the sender.
TEST(CopyRecordsTableTest, AnImportIntoATableReportsThroughTheTablesProgressEvent) {
  auto source = PeopleTable();
  auto dest = MemoryTable(UniqueTableName(u"IMPORTED"));
  dest->FieldDefs().Add(u"ID", platform::ftInteger);
  dest->FieldDefs().Add(u"NAME", platform::ftString, 20);
  dest->Open();
  std::vector<double> reports;
  dest->OnProgress = [&](platform::TComponent* sender, double p, TDVETableOperation op, bool&) {
    EXPECT_EQ(sender, dest.get());
    EXPECT_EQ(op, tbopImport);
    reports.push_back(p);
  };
  std::u16string log;
  CopyDataSetRecords(*source, *dest, false, tbopImport, true, nullptr, log);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(Names(*dest), (std::vector<std::u16string>{u"Anna", u"Carl", u"Bea", u"Dora"}));
  // Four records give the opening 0, then 50, 75 and 100 for the second to fourth record, and a
  // closing 100. No 25 is reported for the first.
  EXPECT_EQ(reports, (std::vector<double>{0, 50, 75, 100, 100}));
}

}  // namespace
}  // namespace dve
