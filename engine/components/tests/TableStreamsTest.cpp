// The table component's saved streams: one table to a stream or a file and
// back, the multi-table stream of several memory tables, the stream whose
// count is 0 or cut short, and the disk table that has no saved stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;
using Names16 = std::vector<std::u16string>;

// Every record as "ID NAME TOWN", in physical order.
Names16 Rows(TDVETable& t) {
  Names16 rows;
  for (t.First(); !t.Eof(); t.Next())
    rows.push_back(t.FieldByName(u"ID")->AsString() + u" " + t.FieldByName(u"NAME")->AsString() + u" " +
                   t.FieldByName(u"TOWN")->AsString());
  return rows;
}

void DropTable(const std::u16string& name) {
  // A component of its own does the deleting, so the test's components keep their names and can
  // open the table again once it is loaded.
  auto t = MemoryTable(name);
  t->DeleteTable();
}

TEST(TableStreamsTest, TwoMemoryTablesSavedTogetherLoadBackEqual) {
  auto first = PeopleTable();
  auto second = PeopleTable({{7, u"Gina", u"Sion"}});
  const Names16 firstRows = Rows(*first);
  const Names16 secondRows = Rows(*second);
  first->Close();
  second->Close();
  TDVEWideStringList names;
  names.Add(first->TableName());
  names.Add(second->TableName());
  TDVEMemoryStream stream;
  // This component has no table name. It only gives access to the memory database; the tables to
  // save come from the list.
  auto any = MemoryTable(u"");
  any->SaveTablesToStream(&names, stream);
  DropTable(first->TableName());
  DropTable(second->TableName());
  // With the originals gone, the rows compared below can come only from the stream.
  ASSERT_FALSE(first->Exists());

  stream.Seek(0, platform::soBeginning);
  int32_t count = 0;
  // The stream starts with the number of tables as a 32-bit integer, here 2. Loading reads that
  // count itself, so the stream is wound back afterwards.
  ASSERT_EQ(stream.Read(&count, sizeof count), 4);
  EXPECT_EQ(count, 2);
  stream.Seek(0, platform::soBeginning);
  any->LoadAllTablesFromStream(stream);
  // Ending exactly at the end shows that both tables were read in full and nothing was left over.
  EXPECT_EQ(stream.Position(), stream.Size());
  first->Open();
  second->Open();
  EXPECT_EQ(Rows(*first), firstRows);
  EXPECT_EQ(Rows(*second), secondRows);
  EXPECT_EQ(any->TableName(), u"") << "the loading table is the database's own";
}

TEST(TableStreamsTest, ACountOfZeroLoadsNothingAndAShortCountIsRefused) {
  auto any = MemoryTable(u"");
  TDVEMemoryStream empty;
  const int32_t zero = 0;
  empty.Write(&zero, sizeof zero);
  empty.Seek(0, platform::soBeginning);
  EXPECT_NO_THROW(any->LoadAllTablesFromStream(empty));
  TDVEMemoryStream cut;
  // Two bytes are only half of the 4-byte count, so the read falls short and is refused, whereas
  // the complete zero above is a valid stream of no tables.
  const int16_t half = 1;
  cut.Write(&half, sizeof half);
  cut.Seek(0, platform::soBeginning);
  EXPECT_DVE_ERROR(any->LoadAllTablesFromStream(cut), 11342);
  EXPECT_DVE_ERROR(any->SaveTablesToStream(nullptr, empty), 11609, "Nil pointer occured - Native error: 11609");
  EXPECT_EQ(any->Database(), nullptr) << "each call lets its database go";
}

TEST(TableStreamsTest, OneTableThroughAFileTakesTheNameFoundInIt) {
  TempFolder dir;
  auto t = PeopleTable();
  const Names16 rows = Rows(*t);
  t->Close();
  const std::u16string name = t->TableName();
  // The path goes in either as ANSI or as wide text, with the other left empty. In the second
  // round the table being saved is the one the first round's loader brought back.
  for (const bool wideName : {false, true}) {
    SCOPED_TRACE(wideName ? "wide name" : "ANSI name");
    const std::string path = dir.File(wideName ? "wide.dvt" : "ansi.dvt");
    const std::u16string wide = wideName ? platform::AnsiToWide(path) : u"";
    const std::string ansi = wideName ? "" : path;
    t->SaveTableToFile(ansi, caZLIB, 1, 4096, wide);
    DropTable(name);
    // The loader is local to the round, so it is closed and gone before the next round drops the
    // table again.
    auto loader = MemoryTable(u"");
    loader->LoadTableFromFile(ansi, wide);
    EXPECT_EQ(loader->TableName(), name);
    loader->Open();
    EXPECT_EQ(Rows(*loader), rows);
  }
}

TEST(TableStreamsTest, ADiskTableHasNoSavedStream) {
  TempFolder dir;
  TDVEDatabase db(nullptr);
  db.SetDatabaseName("TABLE_STREAMS_DISK");
  db.SetDatabaseFileName(platform::AnsiToWide(dir.File("streams.adb")));
  db.CreateDatabase();
  TDVETable t(nullptr);
  t.SetDatabaseName("TABLE_STREAMS_DISK");
  t.SetTableName(u"PEOPLE");
  t.FieldDefs().Add(u"ID", platform::ftInteger);
  t.CreateTable();
  TDVEMemoryStream stream;
  // The disk cursor finds no table object to write from.
  EXPECT_DVE_ERROR(t.SaveTableToStream(stream), 10154);
  // The failed save wrote nothing, so the memory table saved next starts at the beginning of the
  // stream.
  EXPECT_EQ(stream.Size(), 0);
  auto memory = PeopleTable();
  memory->Close();
  // A good stream is needed here, so that the refusal is due to the disk table and not to bad
  // data.
  memory->SaveTableToStream(stream);
  stream.Seek(0, platform::soBeginning);
  EXPECT_DVE_ERROR(t.LoadTableFromStream(stream), 11668);
  // The stream belongs to a table of another name, but a refused load must leave the component's
  // own name as it was.
  EXPECT_EQ(t.TableName(), u"PEOPLE");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
}

}  // namespace
}  // namespace dve
