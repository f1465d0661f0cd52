// The table lock file: its layout, creation and opening, and the lock
// protocol as the header records it (the file layer grants every byte).
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVETableLockFile.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using testing::TempFolder;

constexpr int32_t kTableID = 55;
constexpr uint32_t kState = 9;

struct LockFileDatabase {
  TempFolder dir;
  std::string path = dir.File("locks.adb");
  std::unique_ptr<TDVEDiskPageManager> pm;
  int32_t start = -1;

  explicit LockFileDatabase(uint32_t maxSessions = 2) {
    pm = std::make_unique<TDVEDiskPageManager>(TDVELockParams{.RetryCount = 10, .Delay = 100});
    pm->CreateAndOpenDatabase(path, u"", maxSessions, 4096, 8, true);
  }
  // Made through the database cache, as a table makes it in its transaction.
  void Create() {
    TDVETableCache cache(pm.get(), &pm->Cache());
    cache.SetTableID(kTableID);
    TDVETableLockFile made(pm.get(), &cache, kTableID, 40960);
    start = made.CreateFile(1, kState);
    cache.ApplyChanges(kState, dbstNone, 0);
  }
  std::unique_ptr<TDVETableLockFile> OpenDirect() {
    auto file = std::make_unique<TDVETableLockFile>(pm.get(), nullptr, kTableID, 40960);
    file->OpenFile(start);
    return file;
  }
  void Reopen(bool readOnly) {
    pm.reset();
    pm = testing::OpenDiskStore(path, true, nullptr, readOnly);
  }
};

std::vector<uint8_t> Content(TDVETableLockFile& f) {
  std::vector<uint8_t> bytes(f.File()->Size());
  f.File()->DirectReadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, true);
  return bytes;
}

TDVESessionLockInfo Request(int32_t session, TDVELockType type) {
  TDVESessionLockInfo info;
  info.SessionID = session;
  info.WaitLockType = type;
  return info;
}

TEST(TableLockFileTest, TwoSessionsGiveThirtyFourZeroBytes) {
  LockFileDatabase db;
  db.Create();
  auto f = db.OpenDirect();
  EXPECT_EQ(f->MaxSessionCount(), 2u);
  EXPECT_EQ(f->GetStartPageNo(), db.start);
  EXPECT_EQ(Content(*f), std::vector<uint8_t>(34, 0));
}

TEST(TableLockFileTest, SessionRangeGrowsAndIsResetByTheLastISUnlock) {
  LockFileDatabase db;
  db.Create();
  auto f = db.OpenDirect();

  // A new file already counts session 0: nothing is written.
  TDVESessionLockInfo s0 = Request(0, ltIS);
  EXPECT_TRUE(f->LockTable(&s0));
  EXPECT_EQ(Content(*f), std::vector<uint8_t>(34, 0));

  TDVESessionLockInfo s1 = Request(1, ltIS);
  EXPECT_TRUE(f->LockTable(&s1));
  std::vector<uint8_t> c = Content(*f);
  EXPECT_EQ(platform::GetU32(&c[3]), 0u);
  EXPECT_EQ(platform::GetU32(&c[7]), 1u);

  // Only a range of one is reset by its session's unlock.
  EXPECT_TRUE(f->UnlockTable(&s1));
  EXPECT_EQ(platform::GetU32(&Content(*f)[7]), 1u);

  LockFileDatabase single;
  single.Create();
  auto g = single.OpenDirect();
  EXPECT_TRUE(g->LockTable(&s0));
  EXPECT_TRUE(g->UnlockTable(&s0));
  c = Content(*g);
  EXPECT_EQ(platform::GetU32(&c[3]), 0xFFFFFFFFu);
  EXPECT_EQ(platform::GetU32(&c[7]), 0xFFFFFFFFu);
  // The next IS registers its session anew, with the U area reset.
  EXPECT_TRUE(g->LockTable(&s1));
  c = Content(*g);
  EXPECT_EQ(platform::GetU32(&c[3]), 1u);
  EXPECT_EQ(platform::GetU32(&c[7]), 1u);
  EXPECT_EQ(c[20], 0);
  EXPECT_EQ(c[21], 0);
  for (int i = 22; i < 34; ++i) EXPECT_EQ(c[i], 0xFF) << i;
}

TEST(TableLockFileTest, ReadWriteNeedsTheSingleRegisteredSession) {
  LockFileDatabase db;
  db.Create();
  auto f = db.OpenDirect();
  TDVESessionLockInfo is0 = Request(0, ltIS);
  ASSERT_TRUE(f->LockTable(&is0));
  TDVESessionLockInfo rw0 = Request(0, ltRW);
  rw0.NumLocksIS = 1;
  EXPECT_TRUE(f->LockTable(&rw0));
  TDVESessionLockInfo rw1 = Request(1, ltRW);
  EXPECT_FALSE(f->LockTable(&rw1));
}

// The header keeps the longest wait of a refused read-write request (its
// byte 9, content offset 12); a grant clears it.
TEST(TableLockFileTest, ARefusedReadWriteRaisesItsWaitLevelAndAGrantClearsIt) {
  platform::TestClock clock(100000);
  platform::ScopedClock scope(clock);
  LockFileDatabase db;
  db.Create();
  auto f = db.OpenDirect();
  TDVESessionLockInfo is0 = Request(0, ltIS);
  ASSERT_TRUE(f->LockTable(&is0));
  // Waited 20480 of 40960 ms: level 20480 / (40960 / 255 + 1) = 127.
  TDVESessionLockInfo rw1 = Request(1, ltRW);
  rw1.WaitTime = 100000 - 20480;
  EXPECT_FALSE(f->LockTable(&rw1));
  EXPECT_EQ(Content(*f)[12], 127);
  // A shorter wait does not lower it.
  rw1.WaitTime = 100000 - 1610;
  EXPECT_FALSE(f->LockTable(&rw1));
  EXPECT_EQ(Content(*f)[12], 127);
  // A longer waiter is granted and clears it.
  TDVESessionLockInfo rw0 = Request(0, ltRW);
  rw0.NumLocksIS = 1;
  rw0.WaitTime = 100000 - 40960;
  EXPECT_TRUE(f->LockTable(&rw0));
  EXPECT_EQ(Content(*f)[12], 0);
}

TEST(TableLockFileTest, UpdateLocksRecordTheWantedRecord) {
  LockFileDatabase db;
  db.Create();
  auto f = db.OpenDirect();
  TDVESessionLockInfo is1 = Request(1, ltIS);
  ASSERT_TRUE(f->LockTable(&is1));
  TDVESessionLockInfo u1 = Request(1, ltU);
  u1.LockedRecordID = {12, 3};
  EXPECT_TRUE(f->LockTable(&u1));
  const std::vector<uint8_t> c = Content(*f);
  EXPECT_EQ(DVELoadRecordID(&c[28]), (TDVERecordID{12, 3}));
  EXPECT_EQ(c[21], 0);
  // An exclusive lock resets the header and the U area.
  TDVESessionLockInfo x = Request(0, ltX);
  EXPECT_TRUE(f->LockTable(&x));
  EXPECT_EQ(platform::GetU32(&Content(*f)[3]), 0xFFFFFFFFu);
  EXPECT_EQ(Content(*f)[28], 0xFF);
}

TEST(TableLockFileTest, SessionsOutsideTheFileAreRefusedWithAnError) {
  LockFileDatabase db;
  db.Create();
  auto f = db.OpenDirect();
  TDVESessionLockInfo s2 = Request(2, ltIS);
  EXPECT_DVE_ERROR((void)f->LockTable(&s2), 10484,
                   "Error - invalid SessionID = 2, MaxSessionsCount = 2 - Native error: 10484");
  EXPECT_DVE_ERROR((void)f->LockTable(nullptr), 10484);
}

TEST(TableLockFileTest, FilesWithoutASessionSlotAreRefused) {
  LockFileDatabase db;
  {
    TDVEInternalDBFile tiny(db.pm.get(), diskformat::kPageTypeTableLockFile, kTableID, false, false, nullptr);
    tiny.CreateFile(0, -1, dbstNone, 0);
    tiny.DataStream()->SetSize(20);
    tiny.WriteFile(-1, dbstNone, 0);
    db.start = tiny.StartPageNo();
  }
  EXPECT_DVE_ERROR(db.OpenDirect(), 11890, "Error - invalid MaxSessionsCount = 0 - Native error: 11890");

  // The header keeps 16 bits: a count that would leave 0 sessions is refused
  // when the database is made, before any lock file is.
  EXPECT_DVE_ERROR(LockFileDatabase(0x10000), 50060,
                   "Error - invalid MaxSessionCount = 65536; it must be 1 to 65535 - Native error: 50060");
}

TEST(TableLockFileTest, AReadOnlyDatabaseGrantsWithoutWriting) {
  LockFileDatabase db;
  db.Create();
  db.Reopen(true);
  ASSERT_TRUE(db.pm->ReadOnly());
  auto f = db.OpenDirect();
  TDVESessionLockInfo s1 = Request(1, ltIS);
  EXPECT_TRUE(f->LockTable(&s1));
  EXPECT_EQ(Content(*f), std::vector<uint8_t>(34, 0));
}

TEST(TableLockFileTest, DeleteFreesTheFilesPages) {
  LockFileDatabase db;
  db.Create();
  auto used = [&] { return db.pm->GetTotalPageCount() - db.pm->GetFreePageCount(); };
  const int32_t usedBefore = used();
  TDVETableCache cache(db.pm.get(), &db.pm->Cache());
  cache.SetTableID(kTableID);
  TDVETableLockFile f(db.pm.get(), &cache, kTableID, 1000);
  f.DeleteFile(db.start, 1, kState);
  cache.ApplyChanges(kState, dbstNone, 0);
  EXPECT_EQ(used(), usedBefore - 1);
}

}  // namespace
}  // namespace dve
