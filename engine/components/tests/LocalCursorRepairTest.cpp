// Repair of a table through the local cursor: what it refuses, and the copy
// of a damaged disk table into a new table that takes its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/tests/support/StorageCursors.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEStorageManagers.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::DiskCursorDatabase;
using testing::Fields;
using testing::InsertId;
using testing::MemoryCursorDatabase;

TEST(LocalCursorRepair, AMemoryTableIsRepairedAtOnce) {
  MemoryCursorDatabase m;
  auto fields = Fields({{u"Id", aftInteger}});
  m.CreateTable(u"T", *fields);
  auto cursor = m.Cursor(u"T");
  // The log starts with text so that an untouched log can be told from a cleared one.
  std::string log = "before\r\n";
  EXPECT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
  EXPECT_EQ(log, "before\r\n");
  EXPECT_FALSE(cursor->IsOpen);
  // The table object made by CreateTable is still the one in the database. No second table was
  // built for the repair.
  EXPECT_EQ(m.db.TableDataCount(), 1);
}

TEST(LocalCursorRepair, ADiskTableNeedsAnExclusiveCursor) {
  DiskCursorDatabase d;
  auto fields = Fields({{u"Id", aftInteger}});
  d.CreateTable(u"T", *fields);
  auto cursor = d.Cursor(u"T");
  std::string log;
  // A cursor that is not exclusive is refused by an error, unlike a table that cannot be opened,
  // where RepairTable returns false. The log stays empty in both cases.
  EXPECT_DVE_ERROR(cursor->RepairTable(log, nullptr, nullptr), 11165,
                   "Error - table 'T' is not opened in exclusive mode - Native error: 11165");
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(cursor->IsOpen);
}

TEST(LocalCursorRepair, ATableThatCannotBeOpenedGivesFalseWithoutALogLine) {
  DiskCursorDatabase d;
  auto cursor = d.Cursor(u"Missing", true);
  std::string log;
  // The cursor is exclusive here, so the repair gets as far as opening the table. That failure is
  // turned into the return value, and the table object made for the attempt is gone afterwards.
  EXPECT_FALSE(cursor->RepairTable(log, nullptr, nullptr));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(cursor->IsOpen);
  EXPECT_EQ(d.db->TableDataCount(), 0);
}

// DamagePage and PageHolding compute file offsets from this size. It has to equal the page size
// DiskCursorDatabase creates its files with, or they would hit the wrong page.
constexpr int32_t kPageSize = 4096;

// Overwrites the page type in one page's header of the closed file: the
// table then refuses to read what the page holds.
void DamagePage(const std::string& file, int32_t pageNo) {
  // The file is read and written back whole, so the database must be closed before the call and
  // opened again after it. Otherwise an open database could go on working with pages it has
  // already read.
  std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
  const auto at = static_cast<size_t>(diskformat::PageFileOffset(pageNo, kPageSize) + diskformat::kPageTypeOffset);
  // Keeps a page number beyond the end of the file from writing outside the vector. A failed
  // ASSERT leaves this helper only; the calling test goes on.
  ASSERT_LT(at + 2, bytes.size());
  // An XOR with a value other than zero changes the byte whatever it held, so the stored type
  // cannot come out the same by chance.
  bytes[at] ^= 0x5A;
  bytes[at + 1] ^= 0x5A;
  testing::WriteWholeFile(file, bytes);
}

// The page of the closed file that holds text.
int32_t PageHolding(const std::string& file, const std::string& text) {
  const std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
  const auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  // The callers check for -1 before they damage a page, as a negative page number would give a
  // meaningless offset.
  if (it == bytes.end()) return -1;
  const auto offset = static_cast<int64_t>(it - bytes.begin());
  // Moves on while the next page starts at or before the offset, and so stops at the last page
  // that begins no later than the text. A text running over a page border counts for the page it
  // starts in.
  int32_t page = 0;
  while (diskformat::PageFileOffset(page + 1, kPageSize) <= offset) ++page;
  return page;
}

// The tests compare the whole list, so a helper table left behind by a repair would show up here
// as an extra name.
std::vector<std::u16string> TableNames(DiskCursorDatabase& d) {
  TDVEWideStringList list;
  d.db->GetTablesList(*d.session, list);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.GetStrings(i));
  return names;
}

// Field 0 is the Id column in all tables of this file, which is why no field number is passed.
int32_t IdOf(TDVELocalCursor& c, const uint8_t* buffer) {
  int32_t id = 0;
  GetRecordBufferFieldData(0, *c.FieldDefs, &id, buffer);
  return id;
}

// Ids of the stored rows, sorted.
std::vector<int32_t> StoredIds(DiskCursorDatabase& d, const char16_t* table) {
  auto c = d.Cursor(table);
  c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  std::vector<int32_t> ids;
  std::vector<uint8_t> buffer(static_cast<size_t>(c->TableData()->GetRecordBufferSize()), 0);
  TDVENavigationInfo nav;
  nav.SessionID = d.session->SessionID;
  nav.GetRecordMode = grmNext;
  // True for the first step only. Left set, it would ask for the first record again on each turn,
  // and the loop would not end.
  nav.FirstPosition = true;
  nav.RecordBuffer = buffer.data();
  for (;;) {
    c->TableData()->RecordManager()->GetRecordBuffer(nav);
    if (nav.GetRecordResult != grrOK) break;
    nav.FirstPosition = false;
    ids.push_back(IdOf(*c, buffer.data()));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

size_t Occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(LocalCursorRepair, ATableWhoseFirstRecordCannotBeReadIsCopiedFromTheEndBackwards) {
  DiskCursorDatabase d;
  // Rows wide enough to fill several pages.
  auto fields = Fields({{u"Id", aftInteger}, {u"Pad", aftBytes, 300}});
  d.CreateTable(u"T", *fields);
  std::vector<TDVERecordID> ids;
  {
    auto c = d.Cursor(u"T");
    c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    // The padding alone takes 40 times 300, or 12000 bytes, which needs at least three pages of
    // 4096. Damaging one page therefore leaves rows to be rescued.
    for (int32_t id = 1; id <= 40; ++id) InsertId(*c, id);
    // Taken while the table is still intact, because the ids tell which rows lie on the page that
    // is damaged later.
    ids = testing::StoredRecordIDs(*c);
  }
  ASSERT_EQ(ids.size(), 40u);
  const int32_t firstPage = ids.front().PageNo;
  // Without a second page no row could survive, and the test would prove nothing about the
  // copying.
  ASSERT_NE(ids.back().PageNo, firstPage);
  std::vector<int32_t> kept;
  // The rows were inserted with the ids 1 to 40 in storage order, so position i belongs to Id i +
  // 1. Rows on any page but the first are expected to survive.
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i].PageNo != firstPage) kept.push_back(static_cast<int32_t>(i) + 1);
  // The file is closed while its bytes are changed and then opened again, so that the repair reads
  // the damaged page from the file.
  d.Close();
  DamagePage(d.file, firstPage);
  d.Open();

  auto cursor = d.Cursor(u"T", true);
  std::string log;
  EXPECT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
  // rfind with position 0 can match only at the very start, so this checks that the log begins
  // with the line and leaves open what follows it.
  EXPECT_EQ(log.rfind("Error during table repairing. Cannot get records from first, table: T\r\n", 0), 0u) << log;
  EXPECT_FALSE(cursor->IsOpen);
  // The new table has taken over the name T, and no table with a working name is left.
  EXPECT_EQ(TableNames(d), std::vector<std::u16string>{u"T"});
  EXPECT_EQ(StoredIds(d, u"T"), kept);
}

// The target refuses a record whose NOT NULL field could not be read: the
// log names it with the target's reason.
TEST(LocalCursorRepair, ARecordTheNewTableRefusesIsLogged) {
  DiskCursorDatabase d;
  auto fields = Fields({{u"Id", aftInteger}, {u"Name", aftString, 40}});
  TDVEConstraintDefs constraints;
  // This constraint is what makes the new table refuse a row. When Name cannot be read, the copied
  // record has a null there.
  constraints.AddNotNull()->SetNames(u"Name");
  d.CreateTable(u"T", *fields, nullptr, &constraints);
  {
    auto c = d.Cursor(u"T");
    c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    for (int32_t id = 1; id <= 3; ++id) {
      // The text is distinctive so that PageHolding can find the page with the names by searching
      // the raw file.
      const std::string name = "name-marker-" + std::to_string(id);
      testing::InsertRow(*c, [&](const TDVEFieldDefs& defs, uint8_t* buffer) {
        SetRecordBufferFieldData(0, defs, &id, buffer);
        SetRecordBufferFieldData(1, defs, name.c_str(), buffer);
      });
    }
  }
  d.Close();
  const int32_t namePage = PageHolding(d.file, "name-marker-1");
  ASSERT_GE(namePage, 0);
  // Only the page where the first name was found is damaged. How many of the three rows are hit
  // depends on how they share pages.
  DamagePage(d.file, namePage);
  d.Open();

  auto cursor = d.Cursor(u"T", true);
  std::string log;
  EXPECT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
  // The needle ends at the prefix of the new table's name, so whatever follows T_REPAIRED_ stays
  // open. The end of the message is counted separately below and has to occur equally often.
  const std::string line =
      "Error during table repairing. Cannot insert recird, field :.T\r\nError adding record, table name = T_REPAIRED_";
  const size_t refused = Occurrences(log, line);
  EXPECT_GE(refused, 1u) << log;
  EXPECT_EQ(Occurrences(log, ", InMemory = 0, Temporary = 0\r\n"), refused) << log;
  // Each row is either stored or logged as refused. With all three names on the damaged page, for
  // example, refused is 3 and the table is empty.
  EXPECT_EQ(StoredIds(d, u"T").size(), 3 - refused);
}

// The counter of the table's first field.
int64_t LastAutoincValueOf(TDVELocalCursor& c) {
  TDVETableData& table = *c.TableData();
  const TDVEFieldDef& id = *table.FieldManager()->FieldDefs().GetDef(0);
  // The counter is not kept in the field definition. The field only names a sequence by its object
  // id, and the sequence manager holds the last value.
  return table.SequenceManager()->GetSequenceDef(id.SequenceDefObjectId)->LastValue;
}

TEST(LocalCursorRepair, TheAutoincrementCounterIsTheLargestCopiedValueOrTheSmallestWhenCountingDown) {
  struct Case {
    int64_t increment;
    std::vector<int32_t> values;
    std::optional<int64_t> expected;  // none: as the table was created
  };
  const Case cases[] = {
      {1, {5, 17, 9}, 17},
      {-1, {-5, -17, -9}, -17},
      {1, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.increment);
    DiskCursorDatabase d;
    auto fields = Fields({{u"Id", aftAutoInc}});
    fields->GetDef(0)->AutoincIncrement = c.increment;
    d.CreateTable(u"T", *fields);
    // Read before any row is inserted, as the case without rows compares the repaired table with
    // this starting value.
    int64_t created = 0;
    {
      auto source = d.Cursor(u"T");
      source->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
      created = LastAutoincValueOf(*source);
      // Lets the case's own values go into the auto-increment field in place of generated ones.
      source->DirectSetAutoInc = true;
      for (int32_t v : c.values) InsertId(*source, v);
    }
    auto cursor = d.Cursor(u"T", true);
    std::string log;
    ASSERT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
    EXPECT_TRUE(log.empty()) << log;

    auto repaired = d.Cursor(u"T");
    repaired->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    // value_or falls back to the starting value when the case names none.
    EXPECT_EQ(LastAutoincValueOf(*repaired), c.expected.value_or(created));
    EXPECT_EQ(StoredIds(d, u"T").size(), c.values.size());
  }
}

// A row of Id and a BLOB written through the cursor's write stream.
void InsertWithBLOB(TDVELocalCursor& c, int32_t id, const std::string& blob) {
  uint8_t* buffer = c.AllocateRecordBuffer();
  c.CurrentRecordBuffer = buffer;
  c.InternalInitRecord(buffer, true);
  SetRecordBufferFieldData(0, *c.FieldDefs, &id, buffer);
  c.InternalInsert();
  TDVEStream* stream = c.InternalCreateBlobStream(true, 1, bomWrite);
  stream->Write(blob.data(), static_cast<int32_t>(blob.size()));
  c.InternalCloseBLOB(1);
  c.InternalPost(true);
  // A refused post reports through ErrorCode and raises nothing, so a missing row would go
  // unnoticed without this check.
  EXPECT_EQ(c.ErrorCode, 0) << platform::WideToAnsi(c.ErrorMessage);
  // The pointer is cleared before the buffer is freed, so the cursor is not left pointing to
  // released memory.
  c.CurrentRecordBuffer = nullptr;
  c.FreeRecordBuffer(buffer);
}

// A long BLOB of one repeated byte as that byte and its length.
std::string Describe(const std::string& blob) {
  // The length test comes first and also keeps blob[0] from being read on an empty string. The
  // 6000 bytes of 'x' become "6000 x 'x'", while the 17 characters of "first-blob-marker" are
  // returned as they are.
  if (blob.size() > 64 && blob.find_first_not_of(blob[0]) == std::string::npos)
    return std::to_string(blob.size()) + " x '" + blob[0] + "'";
  return blob;
}

// Every row as Id and BLOB text ("<NULL>" for a NULL BLOB), sorted by Id.
std::vector<std::pair<int32_t, std::string>> RowsWithBLOB(DiskCursorDatabase& d, const char16_t* table) {
  auto c = d.Cursor(table);
  c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  uint8_t* buffer = c->AllocateRecordBuffer();
  c->CurrentRecordBuffer = buffer;
  std::vector<std::pair<int32_t, std::string>> rows;
  c->InternalFirst();
  while (c->GetRecordBuffer(grmNext) == grrOK) {
    std::string blob = "<NULL>";
    // A NULL field is told from an empty BLOB here: NULL keeps the "<NULL>" text, while an empty
    // BLOB gives an empty string.
    if (!DVEIsFieldNull(buffer, 1)) {
      TDVEStream* stream = c->InternalCreateBlobStream(false, 1, bomRead);
      // The string is brought to the stream's size first, because Read writes straight into its
      // memory.
      blob.assign(static_cast<size_t>(stream->Size()), '\0');
      stream->Read(blob.data(), static_cast<int32_t>(blob.size()));
      // The stream is closed before the next record is read into the same buffer.
      c->InternalCloseBLOB(1);
    }
    rows.emplace_back(IdOf(*c, buffer), Describe(blob));
  }
  c->CurrentRecordBuffer = nullptr;
  c->FreeRecordBuffer(buffer);
  std::sort(rows.begin(), rows.end());
  return rows;
}

using BLOBRows = std::vector<std::pair<int32_t, std::string>>;

// Row 1 can be found in the raw file by its text. Row 2 is larger than a 4096-byte page, so
// copying it has to join several pieces, and it should survive when the page of row 1 is damaged.
void FillBLOBTable(DiskCursorDatabase& d) {
  auto fields = Fields({{u"Id", aftInteger}, {u"Photo", aftBlob}});
  d.CreateTable(u"T", *fields);
  auto c = d.Cursor(u"T");
  c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  InsertWithBLOB(*c, 1, "first-blob-marker");
  // Longer than one BLOB block.
  InsertWithBLOB(*c, 2, std::string(6000, 'x'));
}

TEST(LocalCursorRepair, BLOBsAreCopiedThroughStreams) {
  DiskCursorDatabase d;
  FillBLOBTable(d);
  auto cursor = d.Cursor(u"T", true);
  std::string log;
  ASSERT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
  EXPECT_TRUE(log.empty()) << log;
  // The copying opens streams on this cursor, and none of them may still be open when the repair
  // returns.
  EXPECT_TRUE(cursor->BLOBStreams.empty());
  EXPECT_EQ(RowsWithBLOB(d, u"T"), (BLOBRows{{1, "first-blob-marker"}, {2, "6000 x 'x'"}}));
}

TEST(LocalCursorRepair, ABLOBThatCannotBeReadIsLoggedAndItsRecordCopiedWithoutIt) {
  DiskCursorDatabase d;
  FillBLOBTable(d);
  d.Close();
  const int32_t page = PageHolding(d.file, "first-blob-marker");
  ASSERT_GE(page, 0);
  DamagePage(d.file, page);
  d.Open();
  auto cursor = d.Cursor(u"T", true);
  std::string log;
  ASSERT_TRUE(cursor->RepairTable(log, nullptr, nullptr));
  EXPECT_EQ(log.rfind("Error during table repairing. Cannot read BLOB values, field: Photo.T\r\n", 0), 0u) << log;
  // A single line for the whole repair: Photo may be null, so the new table accepts row 1 without
  // its BLOB and no refused insert follows.
  EXPECT_EQ(Occurrences(log, "Error during table repairing."), 1u) << log;
  EXPECT_EQ(RowsWithBLOB(d, u"T"), (BLOBRows{{1, "<NULL>"}, {2, "6000 x 'x'"}}));
}

// With a session of another database the repaired table goes there and the
// damaged one stays.
TEST(LocalCursorRepair, IntoAnotherSessionTheOriginalTableStays) {
  // Two separate database files, so both can hold a table named T at the same time.
  DiskCursorDatabase source;
  DiskCursorDatabase target;
  auto fields = Fields({{u"Id", aftInteger}});
  source.CreateTable(u"T", *fields);
  {
    auto c = source.Cursor(u"T");
    c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    for (int32_t id = 1; id <= 3; ++id) InsertId(*c, id);
  }
  auto cursor = source.Cursor(u"T", true);
  std::string log;
  // The other repairs pass null here and put the new table in the place of the old one. Given a
  // target session, the repair stores its copy there under the plain name T.
  ASSERT_TRUE(cursor->RepairTable(log, target.session.get(), nullptr));
  EXPECT_TRUE(log.empty()) << log;
  // The source still has all its rows, so neither the copying nor the final renaming touched it.
  EXPECT_EQ(StoredIds(source, u"T"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(TableNames(target), std::vector<std::u16string>{u"T"});
  EXPECT_EQ(StoredIds(target, u"T"), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace dve
