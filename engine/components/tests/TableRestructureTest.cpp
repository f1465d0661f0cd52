// The table component's restructure, repair, import and export, over tables
// of the engine's memory database and of disk databases in a folder of
// their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/LocalTableDataSet.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/tests/RowsDataSet.h"

namespace dve {
namespace {

using namespace dve::testing;
using Texts = std::vector<std::u16string>;

// "ID NAME TOWN" of every record in the dataset's order.
Texts Rows(platform::TDataSet& t) {
  Texts rows;
  for (t.First(); !t.Eof(); t.Next()) {
    rows.push_back(t.FieldByName(u"ID")->AsString() + u" " + t.FieldByName(u"NAME")->AsString() + u" " +
                   t.FieldByName(u"TOWN")->AsString());
  }
  return rows;
}

const Texts& PeopleRows() {
  static const Texts rows = {u"1 Anna Bern", u"2 Carl Bern", u"3 Bea Chur", u"4 Dora Aarau"};
  return rows;
}

TEST(TableRestructureTest, AnOpenTableIsNotRestructured) {
  auto t = PeopleTable();
  std::string log;
  EXPECT_THROW(t->RestructureTable(log), platform::EDatabaseError);
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(log, "");
}

TEST(TableExportTest, EveryRecordGoesAndAnOpenTableStaysOnItsRecord) {
  auto t = PeopleTable();
  t->Next();
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}});
  int created = 0;
  std::string log;
  EXPECT_TRUE(t->ExportTable(
      dest, [&] { ++created; }, log))
      << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->FieldByName(u"NAME")->AsString(), u"Carl");

  ASSERT_TRUE(dest.Active());
  EXPECT_EQ(Rows(dest), PeopleRows());

  // A closed table is closed again.
  t->Close();
  LocalTableDataSet second({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}});
  EXPECT_TRUE(t->ExportTable(second, [] {}));
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(second.RecordCount(), 4);
}

TEST(TableExportTest, ADestinationThatCannotBeMadeIsLoggedAndTakesNothing) {
  auto t = PeopleTable();
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"NAME", aftString, 20}, {u"TOWN", aftString, 20}});
  std::string log = "before\r\n";
  EXPECT_FALSE(t->ExportTable(
      dest, [] { throw platform::Exception(u"disk full"); }, log));
  EXPECT_EQ(log, "before\r\nError exporting table. Cannot create table due to error: disk full\r\n");
  EXPECT_FALSE(dest.Active());
}

}  // namespace
}  // namespace dve
