// A disk database for tests: a session with the database component's
// defaults over one file, and a new database file in a folder of its own
// that this session opens, closes and opens again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve::testing {

struct DiskSession : FakeSession {
  explicit DiskSession(const std::string& file, uint32_t maxSessionCount = 2) {
    DatabaseFileName = file;
    Options = {
        .MaxSessionCount = maxSessionCount, .PageSize = 4096, .ExtentPageCount = 8, .RandomSearchRetryCount = 10};
    LockParams = {.RetryCount = 1000, .Delay = 1};
  }
};

// Makes a new database file as the session's options say; the file is
// closed again when this returns.
inline void CreateDiskDatabase(TDVEBaseSession& session, const std::string& file) {
  TDVEDiskDatabaseData maker(file, u"");
  maker.CreateDatabase(session);
}

struct DiskDatabaseFixture {
  explicit DiskDatabaseFixture(const std::string& name = "tables.adb", uint32_t maxSessionCount = 2)
      : file(dir.File(name)), session(file, maxSessionCount) {
    CreateDiskDatabase(session, file);
    Open();
  }
  ~DiskDatabaseFixture() {
    if (db) Close();
  }
  DiskDatabaseFixture(const DiskDatabaseFixture&) = delete;
  DiskDatabaseFixture& operator=(const DiskDatabaseFixture&) = delete;

  void Open() {
    db = std::make_unique<TDVEDiskDatabaseData>(file, u"");
    db->ConnectSession(session);
  }
  // Disconnecting the last session frees the tables and closes the file.
  void Close() {
    db->DisconnectSession(session);
    db.reset();
  }

  TempFolder dir;
  std::string file;
  DiskSession session;
  std::unique_ptr<TDVEDiskDatabaseData> db;
};

}  // namespace dve::testing
