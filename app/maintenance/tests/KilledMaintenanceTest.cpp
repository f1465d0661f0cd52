// Real kills: each job runs in a child process of its own over real files
// and is killed (SIGKILL) at a random moment of its run; after the
// recovery the files hold the old data or the new, whole. The moments are
// spread evenly over the run (one at random in each of 40 equal steps of
// it), so every part of the run is hit; DOVRA_KILLED_MAINTENANCE asks for
// more steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/maintenance/EmptyModules.h"
#include "app/maintenance/MaintenanceFiles.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEDatabase.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPassword = "secret";

int Kills() {
  const char* asked = std::getenv("DOVRA_KILLED_MAINTENANCE");
  const int n = asked ? std::atoi(asked) : 0;
  return n > 40 ? n : 40;
}

std::string Digest(const fs::path& file) {
  const std::string bytes = ReadText(file);
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file under a folder by its relative name with its digest.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = Digest(entry.path());
  return files;
}

void Mirror(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// Runs job in a child killed after delay; true when the child was killed
// before it ended.
bool RunKilled(const std::function<bool()>& job, std::chrono::microseconds delay) {
  const pid_t child = ::fork();
  if (child == 0) {
    bool done = false;
    try {
      done = job();
    } catch (const std::exception&) {
      done = false;
    }
    ::_exit(done ? 0 : 1);
  }
  EXPECT_GT(child, 0);
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFSIGNALED(status);
}

struct KilledMaintenanceTest : ::testing::Test {
  KilledMaintenanceTest() {
    fs::create_directories(Data() / "images");
    fs::create_directories(Data() / "backup");
    live.Database = CopyOfMaster(folder, "data/Dovra.adb");
    live.Container = (Data() / "images" / "Dovra_img.cfs").string();
    live.PutKey = [](dve::TDVEDatabase& db) { PutDatabaseCryptoParams(db.CryptoParams()); };
    live.ContainerPassword = kPassword;
    cfs::TContainerFileSystem c(live.Container, platform::fmCreate, kPassword, "", "", cfs::cfsNone);
    for (const char* name : {"\\book_1.jpg", "\\books_1.jpg"}) {
      cfs::TCFSFileStream stream(&c, name, cfs::kModeCreate, "", "", "", cfs::cfsNone);
      const std::string bytes(20000, name[1]);
      stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  }
  fs::path Data() const { return folder.Path() / "data"; }
  std::string Backups() const { return (Data() / "backup").string(); }
  void ChangeLiveDatabase() {
    std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
    ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc) VALUES ('book')");
    ExecuteSql(u"INSERT INTO hv_medc_usage (hv_medc_usage_alarm_done) VALUES (TRUE)");
    dm->DovraDataBase->Close();
  }
  // The job run whole once for its time and its outcome, then killed at
  // random moments of about that time, each after the folder is put back;
  // check sees the folder after the recovery.
  void KillAtRandom(const std::function<bool()>& job, const std::function<void(bool killed)>& check) {
    ScratchFolder saved;
    Mirror(Data(), saved.Path() / "data");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(job());
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    after = Snapshot(Data());
    std::mt19937_64 random(20160305);
    // The run as timed and a fifth after it (a slower child), in equal
    // steps, one random moment in each.
    const int64_t span = took.count() + took.count() / 5;
    std::uniform_int_distribution<int64_t> within(0, span / Kills());
    const auto moment = [&](int i) { return span * i / Kills() + within(random); };
    int killed = 0;
    for (int i = 0; i < Kills(); ++i) {
      SCOPED_TRACE("kill " + std::to_string(i));
      Mirror(saved.Path() / "data", Data());
      if (i == 0) before = Snapshot(Data());
      const bool wasKilled = RunKilled(job, std::chrono::microseconds(moment(i)));
      killed += wasKilled;
      RecoverMaintenanceFiles(live, Backups());
      check(wasKilled);
      for (const auto& [name, digest] : Snapshot(Data()))
        EXPECT_FALSE(fs::path(name).filename().string().starts_with(".")) << name;
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(killed, Kills() / 4) << "most runs are killed before they end";
  }
  ScratchFolder folder;
  TLivePair live;
  std::map<std::string, std::string> before, after;
  const platform::TDateTime now = platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0);
};

// The files of a slot (or of the live pair) from a snapshot.
std::map<std::string, std::string> Part(const std::map<std::string, std::string>& files, const std::string& prefix) {
  std::map<std::string, std::string> part;
  for (const auto& [name, digest] : files)
    if (name.starts_with(prefix)) part[name] = digest;
  return part;
}

TEST_F(KilledMaintenanceTest, AKilledBackupLeavesEachSlotOldOrNewWhole) {
  ASSERT_TRUE(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Done);
  ASSERT_TRUE(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 2), now).Done);
  ChangeLiveDatabase();
  KillAtRandom([&] { return BackupPair(live, Backups(), AutoBackupName(u"Dovra", 2), now).Done; },
               [&](bool) {
                 const auto found = Snapshot(Data());
                 const std::string slot2 = "backup/Dovra - Backup Auto 02";
                 EXPECT_EQ(Part(found, "backup/Dovra - Backup Auto 01"), Part(before, "backup/Dovra - Backup Auto 01"));
                 EXPECT_EQ(Part(found, "images"), Part(before, "images"));
                 EXPECT_EQ(found.at("Dovra.adb"), before.at("Dovra.adb"));
                 const auto slot = Part(found, slot2);
                 EXPECT_TRUE(slot == Part(before, slot2) || slot == Part(after, slot2));
               });
}

TEST_F(KilledMaintenanceTest, AKilledRestoreLeavesTheOldPairOrTheRestoredOne) {
  ASSERT_TRUE(BackupPair(live, Backups(), AutoBackupName(u"Dovra", 1), now).Done);
  ChangeLiveDatabase();
  const TRestoreRequest request{.Live = live,
                                .Chosen = BackupFilesOf(Backups(), AutoBackupName(u"Dovra", 1)).Database,
                                .BackupFolder = Backups(),
                                .Product = u"Dovra",
                                .Slot = 2,
                                .Now = now};
  KillAtRandom([&] { return RestorePair(request).Done; },
               [&](bool) {
                 const auto found = Snapshot(Data());
                 const auto pair = [](const std::map<std::string, std::string>& files) {
                   return files.at("Dovra.adb") + " " + files.at("images/Dovra_img.cfs");
                 };
                 EXPECT_TRUE(pair(found) == pair(before) || pair(found) == pair(after)) << "never one side new";
                 const std::string slot2 = "backup/Dovra - Backup Auto 02";
                 const auto slot = Part(found, slot2);
                 EXPECT_TRUE(slot == Part(before, slot2) || slot == Part(after, slot2));
               });
}

TEST_F(KilledMaintenanceTest, AKilledEmptyingOfModulesLeavesEveryRowOrTheModulesEmptied) {
  ChangeLiveDatabase();
  const auto rows = [&] {
    std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
    const std::string counted = Utf8(SelectRows(u"SELECT COUNT(*) FROM hv_book_hist").front()) + " " +
                                Utf8(SelectRows(u"SELECT COUNT(*) FROM hv_medc_usage").front());
    dm->DovraDataBase->Close();
    return counted;
  };
  const std::string full = rows();
  ASSERT_EQ(full, "1 1");
  KillAtRandom(
      [&] {
        std::unique_ptr<Tdm9000> dm = OpenSystemData(live.Database, true);
        DeleteModuleRows(*dm->DovraDataBase, {0, 8});
        dm->DovraDataBase->Close();
        return true;
      },
      [&](bool) {
        const std::string found = rows();
        EXPECT_TRUE(found == full || found == "0 0") << found;
        EXPECT_EQ(DatabaseProblems(live.Database, live.PutKey), u"");
      });
}

}  // namespace
}  // namespace dovra::testing
