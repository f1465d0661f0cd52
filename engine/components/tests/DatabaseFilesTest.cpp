// The database component's operations on whole files: create, the tests for
// existence, format and encryption, the page counts, rename and delete with
// the file's journal, and the refusal to delete or move a file in use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/tests/support/DatabaseComponentRig.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "engine/storage/tests/support/UnfinishedCommit.h"
#include "platform/db/DBError.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

std::u16string Wide(const std::string& s) {
  return platform::AnsiToWide(s);
}

// Googletest builds a new fixture for each test, so every test has its own folder and fixed names
// such as busy.adb cannot clash. The tests use the component pointers from Make and never delete
// them.
class DatabaseFilesTest : public testing::DatabaseComponentTest {
 protected:
  DatabaseFilesTest() : DatabaseComponentTest("Files") {}
  // CreateDatabase leaves the component disconnected, so callers can go straight on to operations
  // that need a closed file.
  TDVEDatabase* Created(const std::string& name, const std::string& path) {
    TDVEDatabase* db = Make(name, path);
    db->CreateDatabase();
    return db;
  }
  // A journal that holds an unfinished commit, and one whose header was
  // zeroed at its commit point.
  std::vector<uint8_t> ValidJournal() { return testing::LeaveUnfinishedCommit(dir.File("scratch.adb")).journal; }
  // The length must not be zero: the tests below read an empty vector as "write no journal", while
  // these 64 zero bytes make a journal file with nothing valid in it.
  static std::vector<uint8_t> InvalidatedJournal() { return std::vector<uint8_t>(64, 0); }

  TempFolder dir;
};

// Two questions answer false for a missing file and three raise. The three share one text and
// differ only in the native error, which tells a caller which question failed.
TEST_F(DatabaseFilesTest, QuestionsAboutAMissingFile) {
  const std::string path = dir.File("missing.adb");
  TDVEDatabase* db = Make("Missing", path);
  // Counted after Make and before the first question, so the comparison at the end covers only
  // what the questions themselves add.
  const int32_t databases = DVEDatabaseDataList().Count();
  EXPECT_FALSE(db->Exists());
  EXPECT_FALSE(db->IsVivadozudDatabaseFile()) << "false, not an exception";
  const std::string text = "Database file '" + path + "' does not exists - Native error: ";
  EXPECT_DVE_ERROR(db->IsDatabaseEncrypted(), 10735, text + "10735");
  EXPECT_DVE_ERROR(db->IsDatabaseEncryptedByPassword(), 10736, text + "10736");
  EXPECT_DVE_ERROR(db->IsCryptoParamsValid(), 10737, text + "10737");
  EXPECT_FALSE(platform::FileExists(path));
  EXPECT_EQ(DVEDatabaseDataList().Count(), databases) << "the questions leave no engine database behind";
}

TEST_F(DatabaseFilesTest, ACreatedFileIsADatabaseAndCountsItsPagesWhileConnected) {
  const std::string path = dir.File("made.adb");
  TDVEDatabase* db = Created("Made", path);
  EXPECT_FALSE(db->Connected());
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_TRUE(db->Exists());
  EXPECT_TRUE(db->IsVivadozudDatabaseFile());
  EXPECT_FALSE(db->IsDatabaseEncrypted());
  EXPECT_TRUE(db->IsCryptoParamsValid());
  EXPECT_EQ(db->TotalPageCount(), 0);
  EXPECT_EQ(db->UsedPageCount(), 0);
  // With no pages known the density is a plain zero, not the result of a division by a zero total.
  EXPECT_EQ(db->Density(), 0.0) << "disconnected";

  db->Open();
  const int32_t total = db->TotalPageCount();
  EXPECT_GT(total, 0);
  EXPECT_EQ(db->UsedPageCount(), total - db->FreePageCount());
  // Density is the used share in percent: with 10 pages of which 4 are free, 6 are used and the
  // density is 60.
  EXPECT_DOUBLE_EQ(db->Density(), 100.0 * db->UsedPageCount() / total);
  try {
    db->CreateDatabase();
    ADD_FAILURE() << "no exception";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Cannot perform this operation on an open database 2");
  }
  db->Close();

  std::vector<uint8_t> bytes = ReadWholeFile(path);
  // Flipping all bits changes the byte whatever it held, 0x41 becoming 0xBE for example, while the
  // file keeps its length.
  bytes[0] ^= 0xFF;
  WriteWholeFile(path, bytes);
  EXPECT_FALSE(db->IsVivadozudDatabaseFile()) << "a file that is no database";
}

// Whether parameters are valid depends on the asking component, not on the one that made the file.
// Hence a second component on the same path, which starts without a password.
TEST_F(DatabaseFilesTest, AnEncryptedFileAnswersForTheParametersOfTheComponentThatAsks) {
  const std::string path = dir.File("secret.adb");
  TDVEDatabase* creator = Make("MakesSecret", path);
  creator->CryptoParams().SetCryptoAlgorithm(craDES_Triple_24);
  creator->CryptoParams().SetPassword("right");
  creator->CreateDatabase();

  TDVEDatabase* plain = Make("AsksPlainly", path);
  EXPECT_TRUE(plain->IsDatabaseEncrypted());
  EXPECT_TRUE(plain->IsDatabaseEncryptedByPassword());
  EXPECT_FALSE(plain->IsCryptoParamsValid()) << "no password";
  // The algorithm is now the right one, so the false answer that follows can only come from the
  // password.
  plain->CryptoParams().SetCryptoAlgorithm(craDES_Triple_24);
  plain->CryptoParams().SetPassword("wrong");
  EXPECT_FALSE(plain->IsCryptoParamsValid());
  plain->CryptoParams().SetPassword("right");
  EXPECT_TRUE(plain->IsCryptoParamsValid());

  plain->Open();
  EXPECT_TRUE(plain->Connected());
  plain->Close();
}

// A refused rename raises nothing in these cases. The outcome shows only in the component's file
// name and in what lies on disk, so both are checked.
TEST_F(DatabaseFilesTest, RenameMovesOnlyAFileThatNothingElseNeedsWhereItIs) {
  struct Case {
    const char* what;
    std::vector<uint8_t> journal;  // empty: none
    bool missingFolder;
    bool targetTaken;
    bool moved;
  };
  const std::vector<uint8_t> valid = ValidJournal();
  // The flags are missingFolder, targetTaken and moved. A zeroed journal holds nothing to recover
  // and may be dropped, but an unfinished commit is still needed beside the file under its old
  // name, so that file must stay.
  const Case cases[] = {
      {"a plain file", {}, false, false, true},
      {"an invalidated journal goes", InvalidatedJournal(), false, false, true},
      {"an unfinished commit keeps the file where it is", valid, false, false, false},
      {"into a missing folder", {}, true, false, false},
      {"onto another file", {}, false, true, false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The serial is raised here and reused for the target and the component name, so old3.adb
    // always goes with new3.adb. Building the target first would break the pairing.
    const std::string path = dir.File("old" + std::to_string(++serial) + ".adb");
    const std::string target =
        c.missingFolder ? dir.File("no/such/folder/new.adb") : dir.File("new" + std::to_string(serial) + ".adb");
    TDVEDatabase* db = Created("Renamed" + std::to_string(serial), path);
    const std::vector<uint8_t> content = ReadWholeFile(path);
    // Written only after the file was created and its content read, so neither step has a journal
    // beside it.
    if (!c.journal.empty()) WriteWholeFile(TDVEJournal::PathOf(path), c.journal);
    if (c.targetTaken) WriteWholeFile(target, {1, 2, 3});

    // The first argument is the ANSI name and the second the wide one; here the wide name decides.
    db->RenameDatabase("", Wide(target));
    EXPECT_EQ(db->DatabaseFileName(), Wide(c.moved ? target : path));
    EXPECT_EQ(platform::FileExists(path), !c.moved);
    if (c.moved) {
      EXPECT_EQ(ReadWholeFile(target), content);
      EXPECT_FALSE(platform::FileExists(TDVEJournal::PathOf(path)));
    } else {
      EXPECT_EQ(ReadWholeFile(path), content);
      if (!c.journal.empty()) {
        // The kept journal must be identical to the byte, since a later recovery would read it.
        EXPECT_EQ(ReadWholeFile(TDVEJournal::PathOf(path)), c.journal);
      }
      if (c.targetTaken) {
        EXPECT_EQ(ReadWholeFile(target), (std::vector<uint8_t>{1, 2, 3}));
      }
    }
  }

  TDVEDatabase* same = Created("SameName", dir.File("same.adb"));
  // The target exists here too, but it is the file itself, so it must neither count as taken nor
  // be removed.
  same->RenameDatabase("", Wide(dir.File("same.adb")));
  EXPECT_TRUE(platform::FileExists(dir.File("same.adb")));
  // Renaming by the ANSI name also clears the wide one; otherwise the component would hold two
  // names for different files.
  same->RenameDatabase(dir.File("narrow.adb"), u"");
  EXPECT_EQ(same->DatabaseFileNameAnsi(), dir.File("narrow.adb")) << "the ANSI name when no wide one is given";
  EXPECT_TRUE(same->DatabaseFileNameUnicode().empty());
  EXPECT_TRUE(platform::FileExists(dir.File("narrow.adb")));
}

// Unlike a rename, a delete is not stopped by an unfinished commit. A journal's path derives from
// the database's, so one left behind would lie beside any database later created under that name.
TEST_F(DatabaseFilesTest, DeleteTakesTheJournalWithTheFileWhateverItHolds) {
  const std::vector<uint8_t> valid = ValidJournal();
  const std::vector<std::vector<uint8_t>> journals = {{}, InvalidatedJournal(), valid};
  int serial = 0;
  for (const std::vector<uint8_t>& journal : journals) {
    SCOPED_TRACE(journal.empty() ? "no journal" : journal == valid ? "valid journal" : "invalidated journal");
    const std::string path = dir.File("gone" + std::to_string(++serial) + ".adb");
    TDVEDatabase* db = Created("Deleted" + std::to_string(serial), path);
    if (!journal.empty()) WriteWholeFile(TDVEJournal::PathOf(path), journal);
    db->DeleteDatabase();
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_FALSE(platform::FileExists(TDVEJournal::PathOf(path)));
    EXPECT_FALSE(db->Exists());
  }
}

TEST_F(DatabaseFilesTest, AFileInUseIsNeitherDeletedNorMoved) {
  const std::string path = dir.File("busy.adb");
  TDVEDatabase* db = Created("Busy", path);
  const std::vector<uint8_t> content = ReadWholeFile(path);
  const std::string text = "Error - cannot delete database file '" + path +
                           "'. It is probably opened by other sessions - Native error: 12166";

  TDVEDatabase* user = Make("BusyUser", path);
  user->Open();
  // The same refusal takes two forms: DeleteDatabase raises 12166, while RenameDatabase returns
  // quietly and keeps the old name.
  EXPECT_DVE_ERROR(db->DeleteDatabase(), 12166, text);
  db->RenameDatabase("", Wide(dir.File("moved.adb")));
  EXPECT_EQ(db->DatabaseFileName(), Wide(path));
  user->Close();
  EXPECT_EQ(ReadWholeFile(path), content);

  // Another process holds its lock: another open file description stands in.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to the open file description, so this descriptor conflicts with the
  // engine's own even inside one process. A shared lock is enough to block an exclusive one.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_DVE_ERROR(db->DeleteDatabase(), 12166, text);
  db->RenameDatabase("", Wide(dir.File("moved.adb")));
  EXPECT_EQ(db->DatabaseFileName(), Wide(path));
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(path), content);
  EXPECT_FALSE(platform::FileExists(dir.File("moved.adb")));

  // Closing the only descriptor released the lock, so the same call that was refused twice now
  // succeeds.
  db->DeleteDatabase();
  EXPECT_FALSE(platform::FileExists(path)) << "free again, it goes";
}

TEST_F(DatabaseFilesTest, AnInMemoryDatabaseGoesOnlyWhenNoSessionUsesIt) {
  TDVEDatabase* db = Make("MemoryToDelete", "");
  db->SetInMemory(true);
  db->DeleteDatabase();  // none of that name yet: nothing happens
  db->CreateDatabase();
  EXPECT_TRUE(db->Exists());
  TDVEDatabase* user = Make("MemoryUser", "");
  user->SetInMemory(true);
  // Set before SetDatabaseName, which gives this component the name that db already uses, so that
  // both refer to one in-memory database.
  user->SetSkipDatabaseNameCheck(true);
  user->SetDatabaseName("MemoryToDelete");
  user->Open();
  // The count is 1 for user alone; db created the database but has not opened it.
  EXPECT_DVE_ERROR(db->DeleteDatabase(), 11945,
                   "Error - database 'MemoryToDelete' is used by other sessions, count = 1 - Native error: 11945");
  EXPECT_TRUE(db->Exists());
  user->Close();
  db->DeleteDatabase();
  // Asks the engine's own list instead of the component, so the database itself must be gone.
  EXPECT_EQ(FindDatabaseData(true, false, "MemoryToDelete", {}), nullptr);

  TDVEDatabase* temporary = Make("Scratch", "");
  temporary->SetTemporary(true);
  // A temporary database is refused outright, whereas deleting an in-memory one that does not
  // exist passed silently above.
  EXPECT_DVE_ERROR(temporary->DeleteDatabase(), 12167);
}

}  // namespace
}  // namespace dve
