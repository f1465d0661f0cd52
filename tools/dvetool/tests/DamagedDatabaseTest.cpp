// A database file damaged at random, bytes changed or the file cut short:
// dvetool check (run in this process) and a reader that opens the database
// and reads every row, value and index either succeed or end in engine
// errors; nothing crashes, hangs or throws anything else, and neither
// changes the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TablesFile.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVETableList.h"
#include "tools/toolframe/ToolFrame.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::RegisterLockFreeTable;
using testing::TablesFile;
using testing::TablesSession;

enum class Outcome { kSound, kRefused };

// The whole file in one read: the byte-wise reader of the test support is
// slow without optimisation, and every variant reads its file three times.
std::vector<uint8_t> FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// dvetool check as the tool runs it: "ok", problem lines, or one engine
// error.
Outcome Check(const std::string& file) {
  const toolframe::Command* check = nullptr;
  for (const toolframe::Command& c : toolframe::Commands())
    if (std::strcmp(c.name, "check") == 0) check = &c;
  if (!check) {
    ADD_FAILURE() << "no check command";
    return Outcome::kRefused;
  }
  toolframe::Context context({file}, {});
  try {
    check->run(context);
    EXPECT_EQ(context.Out(), "ok\n");
    return Outcome::kSound;
  } catch (const toolframe::ReportedFailure&) {
    const std::string& out = context.Out();
    EXPECT_FALSE(out.empty());
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find('\n', at);
      EXPECT_NE(end, std::string::npos) << out;
      if (end == std::string::npos) break;
      EXPECT_EQ(out.compare(at, 9, "problem: "), 0) << out.substr(at, end - at);
      at = end + 1;
    }
  } catch (const EDVEException& e) {
    EXPECT_NE(std::strlen(e.what()), 0u);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "check: not an engine error: " << e.what();
  }
  return Outcome::kRefused;
}

// Every row of a table with every text and BLOB value, then every index
// walked from its first entry.
void ReadTable(TDVEDiskDatabaseData& db, TablesSession& session, const std::u16string& name) {
  TDVEDiskTableData& table = RegisterLockFreeTable(db, name);
  FakeCursor cursor;
  cursor.TableName = name;
  cursor.Session = &session;
  table.OpenTable(cursor);
  struct Closer {
    TDVEDiskTableData& table;
    FakeCursor& cursor;
    ~Closer() {
      try {
        table.CloseTable(cursor);
      } catch (const EDVEException&) {
      }
    }
  } closer{table, cursor};
  const TDVEFieldDefs& defs = table.FieldManager()->FieldDefs();
  std::vector<uint8_t> buffer(static_cast<size_t>(defs.GetMemoryRecordBufferSize()));
  std::vector<uint8_t> value;
  auto readValues = [&] {
    cursor.CurrentRecordBuffer = buffer.data();
    for (int32_t f = 0; f < defs.GetCount(); ++f) {
      if (!IsBLOBBaseFieldType(defs.GetDef(f)->BaseFieldType) || DVEIsFieldNull(buffer.data(), f)) continue;
      std::unique_ptr<TDVEStream> stream = table.InternalCreateBlobStream(cursor, false, f, bomRead);
      value.resize(static_cast<size_t>(stream->Size()));
      if (!value.empty()) stream->ReadBuffer(value.data(), static_cast<int32_t>(value.size()));
    }
    cursor.CurrentRecordBuffer = nullptr;
  };
  TDVENavigationInfo nav;
  nav.SessionID = session.SessionID;
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  nav.RecordBuffer = buffer.data();
  for (table.RecordManager()->GetRecordBuffer(nav); nav.GetRecordResult == grrOK;
       table.RecordManager()->GetRecordBuffer(nav))
    readValues();
  TDVEBaseIndexManager& indexes = *table.IndexManager();
  for (int32_t i = 0; i < indexes.IndexDefs().GetCount(); ++i) {
    TDVENavigationInfo walk;
    walk.SessionID = session.SessionID;
    walk.IndexID = indexes.IndexDefs().GetDef(i)->ObjectID;
    walk.FirstPosition = true;
    walk.GetRecordMode = grmNext;
    walk.RecordBuffer = buffer.data();
    for (indexes.GetRecordBuffer(session.SessionID, walk); walk.GetRecordResult == grrOK;
         indexes.GetRecordBuffer(session.SessionID, walk))
      readValues();
  }
}

// Opens the database read-only and reads every table and view.
// The first engine error goes to *error.
Outcome ReadEverything(const std::string& file, std::string* error = nullptr) {
  TablesSession session(file);
  session.ReadOnly = true;
  TDVEDiskDatabaseData db(file, u"");
  Outcome outcome = Outcome::kSound;
  try {
    db.ConnectSession(session);
    // The list names views too; its tables are those of its items.
    TDVETableListFile& list = *db.TableListFile();
    db.GetTablesInfo(false);  // loads the list under its lock
    std::vector<std::u16string> tables;
    for (int32_t i = 0; i < list.TableCount(); ++i) tables.push_back(list.TableName(i));
    for (const std::u16string& name : tables) {
      try {
        ReadTable(db, session, name);
      } catch (const EDVEException& e) {
        if (error && outcome == Outcome::kSound) *error = e.what();
        outcome = Outcome::kRefused;  // the next table may still be sound
      }
    }
    const TDVEViewDefs& views = list.Views();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < views.GetCount(); ++i) names.push_back(views.GetDef(i)->Name());
    for (const std::u16string& name : names) (void)db.FindView(session, name);
  } catch (const EDVEException& e) {
    if (error && outcome == Outcome::kSound) *error = e.what();
    outcome = Outcome::kRefused;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "reading: not an engine error: " << e.what();
    outcome = Outcome::kRefused;
  }
  try {
    db.DisconnectSession(session);
  } catch (const EDVEException&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << "closing: not an engine error: " << e.what();
  }
  return outcome;
}

TEST(DamagedDatabase, SeededDamageEndsInEngineErrorsOnly) {
  TablesFile made(60, true, true);
  const std::vector<uint8_t> image = FileBytes(made.file);
  ASSERT_GT(image.size(), static_cast<size_t>(TablesFile::kFirstPageOffset + 20 * TablesFile::kPageSize));
  ASSERT_EQ(Check(made.file), Outcome::kSound);
  std::string error;
  ASSERT_EQ(ReadEverything(made.file, &error), Outcome::kSound) << error;
  const long pages = (static_cast<long>(image.size()) - TablesFile::kFirstPageOffset) / TablesFile::kPageSize;

  const std::string copy = made.dir.File("damaged.adb");
  std::mt19937 rng(20260217);
  int sound = 0, refused = 0;
  for (int round = 0; round < 800; ++round) {
    std::vector<uint8_t> bad = image;
    if (round % 8 == 7) {
      bad.resize(rng() % bad.size());
    } else {
      // Half the changes land in the file's headers or near the start of a
      // page, where the structures are; the rest anywhere. A change flips
      // bits of one byte, or writes a small number (a page number, a count,
      // -1) over four bytes.
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) {
        size_t at = rng() % bad.size();
        if (rng() % 2 == 0) {
          const long page = static_cast<long>(rng() % static_cast<uint32_t>(pages + 1)) - 1;
          at = page < 0 ? rng() % TablesFile::kFirstPageOffset
                        : static_cast<size_t>(TablesFile::PageOffset(static_cast<int32_t>(page)) + rng() % 64);
        }
        if (rng() % 3 != 0 || at + 4 > bad.size()) {
          bad[at] ^= static_cast<uint8_t>(1 + rng() % 255);
        } else {
          const uint32_t small = rng() % 4 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng() % (pages + 3));
          for (int k = 0; k < 4; ++k) bad[at + static_cast<size_t>(k)] = static_cast<uint8_t>(small >> (8 * k));
        }
      }
    }
    testing::WriteWholeFile(copy, bad);
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome checked = Check(copy);
    EXPECT_TRUE(FileBytes(copy) == bad) << "check changed the file";
    const Outcome read = ReadEverything(copy);
    EXPECT_TRUE(FileBytes(copy) == bad) << "reading changed the file";
    ++(checked == Outcome::kSound && read == Outcome::kSound ? sound : refused);
    if (::testing::Test::HasFailure()) break;  // one variant's faults at a time
  }
  EXPECT_GT(sound, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace dve
