// The maintenance on a household's data: dvfixture's 10,000 records per
// module with a picture container of 2,000 pictures. The backup of the
// pair into a slot (goal under 5 s), the restore of that slot (staged,
// checked, the safety backup and the swap; goal under 10 s), the clean-up
// of look-up values (goal under 10 s) and the emptying of three modules
// without the compaction (goal under 5 s). The clean-up's and the
// emptying's longest gap between two progress reports (the emptying's
// last one to its return included) is given as "gap_ms" (goal under
// 500 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/CleanRefs.h"
#include "app/maintenance/EmptyModules.h"
#include "app/maintenance/MaintenanceFiles.h"
#include "bench/FixtureDatabase.h"
#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const std::string kPassword = "household";

// The household's folder: the live pair and its backup folder, made anew
// for each benchmark.
struct THousehold {
  THousehold() {
    folder = fs::temp_directory_path() / "dovra-maintenance-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "backup");
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), folder / "Dovra.adb");
    cfs::TContainerFileSystem container((folder / "Dovra_img.cfs").string(), platform::fmCreate, kPassword, "", "",
                                        cfs::cfsNone);
    const std::string bytes(20000, 'p');
    const char* modules[] = {"book", "disc", "film", "peop", "comp"};
    for (int i = 0; i < 2000; ++i) {
      const std::string name = std::string("\\") + modules[i % 5] + "_" + std::to_string(i) + ".jpg";
      cfs::TCFSFileStream stream(&container, name, cfs::kModeCreate, "", "", "", cfs::cfsNone);
      stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  }
  ~THousehold() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  dovra::TLivePair Live() const {
    return {.Database = (folder / "Dovra.adb").string(),
            .Container = (folder / "Dovra_img.cfs").string(),
            .PutKey = [](dve::TDVEDatabase& db) { dovra::PutDatabaseCryptoParams(db.CryptoParams()); },
            .ContainerPassword = kPassword};
  }
  std::string Backups() const { return (folder / "backup").string(); }
  fs::path folder;
};

// The user database opened on a session of its own.
struct TOpenDatabase {
  explicit TOpenDatabase(const dovra::TLivePair& live) : session(nullptr), db(nullptr) {
    session.SetSessionName("MaintenanceBench");
    db.SetSession(&session);
    db.SetDatabaseName("MaintenanceBench");
    db.SetDatabaseFileName(platform::Utf8ToUtf16(live.Database));
    db.SetExclusive(true);
    live.PutKey(db);
    db.Open();
  }
  ~TOpenDatabase() { db.Close(); }
  dve::TDVESession session;
  dve::TDVEDatabase db;
};

platform::TDateTime Now() {
  return platform::EncodeDate(2026, 3, 1) + platform::EncodeTime(12, 0, 0, 0);
}

void Gap(benchmark::State& state, double longestMs) {
  state.counters["gap_ms"] = longestMs;
}

void BM_BackupIntoASlot(benchmark::State& state) {
  THousehold household;
  for (auto _ : state) {
    const dovra::TFileOutcome made =
        dovra::BackupPair(household.Live(), household.Backups(), dovra::AutoBackupName(u"Dovra", 3), Now());
    if (!made.Done) state.SkipWithError(platform::Utf16ToUtf8(made.Reason).c_str());
  }
}
BENCHMARK(BM_BackupIntoASlot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreASlot(benchmark::State& state) {
  THousehold household;
  if (!dovra::BackupPair(household.Live(), household.Backups(), dovra::AutoBackupName(u"Dovra", 2), Now()).Done)
    state.SkipWithError("no backup to restore");
  const std::string chosen = dovra::BackupFilesOf(household.Backups(), dovra::AutoBackupName(u"Dovra", 2)).Database;
  for (auto _ : state) {
    const dovra::TRestoreOutcome restored = dovra::RestorePair({.Live = household.Live(),
                                                                .Chosen = chosen,
                                                                .BackupFolder = household.Backups(),
                                                                .Product = u"Dovra",
                                                                .Slot = 4,
                                                                .Now = Now()});
    if (!restored.Done) state.SkipWithError(platform::Utf16ToUtf8(restored.Reason).c_str());
  }
}
BENCHMARK(BM_RestoreASlot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CleanLookUpValues(benchmark::State& state) {
  THousehold household;
  TOpenDatabase open(household.Live());
  double longest = 0;
  for (auto _ : state) {
    TClock::time_point last = TClock::now();
    dovra::CleanLookUpValues(open.db, [&](const dovra::TCleanProgress&) {
      const TClock::time_point at = TClock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(at - last).count());
      last = at;
    });
  }
  Gap(state, longest);
}
BENCHMARK(BM_CleanLookUpValues)->Unit(benchmark::kMillisecond)->Iterations(3);

// Books, people and bank: their rows in one transaction, their pictures,
// the clean-up; a fresh household each run, made outside the timing.
void BM_EmptyThreeModules(benchmark::State& state) {
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto household = std::make_unique<THousehold>();
    auto open = std::make_unique<TOpenDatabase>(household->Live());
    auto container = std::make_unique<cfs::TContainerFileSystem>(household->Live().Container, platform::fmOpenReadWrite,
                                                                 kPassword, "", "", cfs::cfsNone);
    state.ResumeTiming();
    TClock::time_point last = TClock::now();
    const dovra::TFileOutcome emptied = dovra::EmptyModules(
        {.Backup = {},
         .Database = [&] { return &open->db; },
         .Container = [&] { return container.get(); },
         .Reminders = {},
         .MedicationUsage = {},
         .Compact = {},
         .Now = [] { return Now(); },
         .Progress =
             [&](size_t) {
               const TClock::time_point at = TClock::now();
               longest = std::max(longest, std::chrono::duration<double, std::milli>(at - last).count());
               last = at;
             }},
        {0, 3, 9});
    longest = std::max(longest, std::chrono::duration<double, std::milli>(TClock::now() - last).count());
    if (!emptied.Done) {
      state.SkipWithError(platform::Utf16ToUtf8(emptied.Reason).c_str());
      break;
    }
    state.PauseTiming();
    container.reset();
    open.reset();
    household.reset();
    state.ResumeTiming();
  }
  Gap(state, longest);
}
BENCHMARK(BM_EmptyThreeModules)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
