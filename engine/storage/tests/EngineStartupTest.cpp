// The engine's start and stop as the main unit completes them: the built-in
// databases and a shutdown that leaves no memory behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETempEngine.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;

TEST(EngineStartup, BuiltInDatabasesExist) {
  ASSERT_TRUE(DVEEngineStarted());
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  ASSERT_EQ(list.Count(), 2);
  TDVEDatabaseData* memory = list.Get(0);
  TDVEDatabaseData* temporary = list.Get(1);
  EXPECT_EQ(memory, DVEMemoryDatabase());
  EXPECT_EQ(temporary, DVETemporaryDatabase());
  EXPECT_EQ(memory->DatabaseName(), "MEMORY");
  EXPECT_TRUE(memory->InMemory());
  EXPECT_EQ(temporary->DatabaseName(), "TEMP");
  EXPECT_TRUE(temporary->Temporary());
  EXPECT_EQ(FindDatabaseData(true, false, "memory", u""), memory);
  EXPECT_EQ(FindDatabaseData(false, true, "TEMP", u""), temporary);
  // A disk lookup finds only disk databases, also for an empty file name.
  EXPECT_EQ(FindDatabaseData(false, false, "", u""), nullptr);
  EXPECT_EQ(FindDatabaseData(false, false, "MEMORY", u""), nullptr);

  EXPECT_NE(DVEDataSetList(), nullptr);

  int count = 0;
  const char* const* names = DVEStartedUnitNames(count);
  ASSERT_GT(count, 0);
  EXPECT_STREQ(names[count - 1], "DVEMain") << "the main unit starts last";
}

// Tables with rows and BLOB values in both built-in databases, left for the
// shutdown to release.
void FillBuiltInDatabases() {
  FakeSession session;
  session.SessionID = 1;
  FakeCursor cursor;
  cursor.Session = &session;
  cursor.TableName = u"Left";
  auto* memoryTable = static_cast<TDVEMemoryTableData*>(DVEMemoryDatabase()->CreateTableData(cursor));
  TDVEFieldDefs fields;
  TDVEFieldDef* n = fields.AddCreated();
  n->SetName(u"N");
  n->SetFieldDefDataType(aftInteger, 0);
  TDVEFieldDef* b = fields.AddCreated();
  b->SetName(u"B");
  b->SetFieldDefDataType(aftBlob, 0);
  b->BLOBBlockSize = 512;
  memoryTable->CreateTable(cursor, &fields, nullptr, nullptr);
  const TDVEFieldDefs& defs = memoryTable->FieldManager()->FieldDefs();
  std::vector<uint8_t> row(static_cast<size_t>(memoryTable->GetRecordBufferSize()), 0);
  for (int32_t i = 0; i < 50; ++i) {
    std::memset(row.data(), 0xFF, static_cast<size_t>(defs.NullBitmapSize()));
    SetRecordBufferFieldData(0, defs, &i, row.data());
    auto stream = DVECreateBLOBValueStream(*defs.GetDef(1), 1, row.data(), bomWrite, memoryTable->BLOBValues());
    stream->WriteBuffer("some bytes", 10);
    stream->SetModified(true);
    DVEWriteBLOBStreamToRecordBuffer(*defs.GetDef(1), 1, *stream, row.data(), memoryTable->BLOBValues(), [] {});
    SetBLOBModified(false, row.data(), *defs.GetDef(1));
    TDVERecordID id;
    ASSERT_TRUE(memoryTable->RecordManager()->AddRecord(row.data(), id, 1));
  }

  FakeCursor tempCursor;
  tempCursor.Session = &session;
  auto* tempTable = static_cast<TDVETemporaryTableData*>(DVETemporaryDatabase()->CreateTableData(tempCursor));
  tempTable->CreateTable(tempCursor, &fields, nullptr, nullptr);
  std::vector<uint8_t> tempRow(static_cast<size_t>(tempTable->GetRecordBufferSize()), 0);
  tempCursor.CurrentRecordBuffer = tempRow.data();
  for (int32_t i = 0; i < 1500; ++i) {
    std::memset(tempRow.data(), 0xFF, 1);
    SetRecordBufferFieldData(0, defs, &i, tempRow.data());
    if (i % 100 == 0) {
      std::unique_ptr<TDVEStream> s = tempTable->InternalCreateBlobStream(tempCursor, true, 1, bomWrite);
      s->WriteBuffer("x", 1);
      s->SetModified(true);
      tempTable->WriteBLOBFieldToRecordBuffer(tempCursor, 1, *s);
    }
    TDVECursor* c = &tempCursor;
    ASSERT_TRUE(tempTable->InsertRecord(c));
  }
  tempCursor.CurrentRecordBuffer = nullptr;
}

TEST(EngineStartup, ShutdownReleasesEveryDatabaseAndAllEngineMemory) {
  FillBuiltInDatabases();
  ASSERT_EQ(DVEMemoryDatabase()->TableDataCount(), 1);
  ASSERT_EQ(DVETemporaryDatabase()->TableDataCount(), 1);
  ASSERT_GT(DVEMemoryManager().TotalMemAllocated(), 0);

  DVEEngineStop();
  EXPECT_EQ(DVEMemoryHeldAtLastRelease(), 0) << "blocks were left behind";
  EXPECT_EQ(DVEDatabaseDataList().Count(), 0);
  EXPECT_EQ(DVEMemoryDatabase(), nullptr);
  EXPECT_EQ(DVETemporaryDatabase(), nullptr);
  EXPECT_EQ(DVEDataSetList(), nullptr);

  // The test main expects a started engine.
  DVEEngineStart();
  EXPECT_EQ(DVEDatabaseDataList().Count(), 2);
  EXPECT_EQ(DVEDatabaseDataList().Get(0), DVEMemoryDatabase());
}

}  // namespace
}  // namespace dve
