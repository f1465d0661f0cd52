// The two SQL peers of the engine's SQL benchmarks: the engine through
// dvetool sql's statement runner on a database file, and SQLite on a file
// beside it; a folder of its own for each, the engine's commit syncing for
// a scope, fixed numbers both peers' rows are made of, and the table of
// times (and peak memory) with the ratio engine / SQLite printed at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/storage/DVEJournal.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/SqlRunner.h"

namespace dve::bench {

namespace fs = std::filesystem;

// A folder of its own for one peer's database file, removed with it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "dovra_sql_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  fs::path FPath;
};

// One SQL engine with one database; a failing statement throws.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual bool IsEngine() const = 0;
  virtual void Exec(const std::string& sql) = 0;
  // Runs a query and reads every value of every row; the number of rows.
  virtual int64_t Query(const std::string& sql) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  // The size of the database's file.
  virtual int64_t FileSize() const = 0;
};

class EnginePeer : public Peer {
 public:
  explicit EnginePeer(const std::string& file) : FFile(file) {
    FSession = std::make_unique<dve::TDVESession>(nullptr);
    FSession->SetSessionName("SQL_BENCH_" + std::to_string(++serial));
    FDatabase = std::make_unique<dve::TDVEDatabase>(nullptr);
    FDatabase->SetSession(FSession.get());
    FDatabase->SetDatabaseName("SQL_BENCH_DB_" + std::to_string(serial));
    FDatabase->SetDatabaseFileName(platform::AnsiToWide(file));
    FDatabase->CreateDatabase();
    FDatabase->Open();
    FRunner = std::make_unique<dvetool::SqlRunner>(*FDatabase, [this](const std::string& out, const std::string& e) {
      FOutput = out;
      FError = e;
    });
  }
  ~EnginePeer() override {
    FRunner.reset();
    FDatabase->Close();
  }

  bool IsEngine() const override { return true; }
  void Exec(const std::string& sql) override { Run(sql); }
  int64_t Query(const std::string& sql) override {
    Run(sql);
    // The last line is "(N rows)".
    const size_t open = FOutput.rfind('(');
    return open == std::string::npos ? 0 : std::stoll(FOutput.substr(open + 1));
  }
  void Begin() override { Run("START TRANSACTION"); }
  void Commit() override { Run("COMMIT"); }
  int64_t FileSize() const override { return static_cast<int64_t>(fs::file_size(FFile)); }

 private:
  void Run(const std::string& sql) {
    if (!FRunner->RunStatement(platform::Utf8ToUtf16(sql + ";"), 1)) throw std::runtime_error(sql + ": " + FError);
  }

  static inline int serial = 0;
  std::string FFile;
  std::unique_ptr<dve::TDVESession> FSession;
  std::unique_ptr<dve::TDVEDatabase> FDatabase;
  std::unique_ptr<dvetool::SqlRunner> FRunner;
  std::string FOutput, FError;
};

class SqlitePeer : public Peer {
 public:
  SqlitePeer(const std::string& file, bool sync) : FFile(file) {
    if (sqlite3_open(file.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open failed");
    Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  }
  ~SqlitePeer() override { sqlite3_close(FDb); }

  bool IsEngine() const override { return false; }
  void Exec(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = sql + ": " + (message ? message : "failed");
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }
  int64_t Query(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
    int64_t rows = 0;
    size_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Every value read as text, as the engine's runner writes them.
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (const unsigned char* text = sqlite3_column_text(stmt, i)) bytes += static_cast<size_t>(text[0]);
      }
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
    if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
    return rows;
  }
  void Begin() override { Exec("BEGIN"); }
  void Commit() override { Exec("COMMIT"); }
  int64_t FileSize() const override { return static_cast<int64_t>(fs::file_size(FFile)); }

 private:
  std::string FFile;
  sqlite3* FDb = nullptr;
};

inline std::unique_ptr<Peer> MakePeer(bool engine, const std::string& file, bool sync) {
  if (engine) return std::make_unique<EnginePeer>(file);
  return std::make_unique<SqlitePeer>(file, sync);
}

// The engine's commits sync or not for one scope; SQLite's are set by its
// pragma.
class SyncScope {
 public:
  explicit SyncScope(bool sync) : FOld(dve::DVESyncCommits.exchange(sync)) {}
  ~SyncScope() { dve::DVESyncCommits.store(FOld); }
  SyncScope(const SyncScope&) = delete;
  SyncScope& operator=(const SyncScope&) = delete;

 private:
  bool FOld;
};

// The numbers the rows are made of: fixed, so that both peers get the same
// data.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : FState(seed) {}
  int32_t Next(int32_t bound) {
    FState = FState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((FState >> 33) % static_cast<uint64_t>(bound));
  }

 private:
  uint64_t FState;
};

// The process's resident memory: the peak since the last Reset and the
// current size, in bytes (0 where /proc does not tell).
class PeakMemory {
 public:
  static void Reset() {
    // "5" sets the peak back to the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  static int64_t Peak() { return Read("VmHWM:"); }
  static int64_t Current() { return Read("VmRSS:"); }

 private:
  static int64_t Read(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size())) * 1024;
    return 0;
  }
};

// The process's processor time in seconds: on a shared, loaded machine it
// says more about the work than the wall time, which waits for the others.
inline double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One timed piece of work on one peer: its wall time, its processor time,
// how far the process's resident memory rose above where it started, and
// the process's minor page faults (fresh memory taken from the system) and
// context switches (waits, or the processor taken away) meanwhile: the same
// work whose time doubles with the same faults and no switches was slowed by
// the machine, not by what it did. Never inlined, so that a profile can tell
// the timed work from its set-up.
struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  int64_t peakBytes = 0;
  int64_t minorFaults = 0;
  int64_t contextSwitches = 0;
};

template <class Work>
[[gnu::noinline]] Measure Measured(Work&& work) {
  PeakMemory::Reset();
  const int64_t before = PeakMemory::Current();
  rusage usageStart{};
  getrusage(RUSAGE_SELF, &usageStart);
  const double cpuStart = ProcessSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpuSeconds = ProcessSeconds() - cpuStart;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  m.peakBytes = std::max<int64_t>(0, PeakMemory::Peak() - before);
  m.minorFaults = usage.ru_minflt - usageStart.ru_minflt;
  m.contextSwitches = (usage.ru_nvcsw - usageStart.ru_nvcsw) + (usage.ru_nivcsw - usageStart.ru_nivcsw);
  return m;
}

// The times of each row (a phase or an operation) of each group (a mode or
// a size) on both peers, printed when the run ends: engine, SQLite, their
// ratio, the same by processor time, and for each group the sums' ratios.
class RatioTable {
 public:
  void Add(const std::string& group, const std::string& row, bool engine, const Measure& m) {
    if (FGroups.find(group) == FGroups.end()) FGroupNames.push_back(group);
    Group& g = FGroups[group];
    if (g.rows.find(row) == g.rows.end()) g.order.push_back(row);
    (engine ? g.rows[row].engine : g.rows[row].sqlite) = m;
    (engine ? g.rows[row].hasEngine : g.rows[row].hasSqlite) = true;
  }
  bool Has(const std::string& group, const std::string& row) const {
    auto g = FGroups.find(group);
    if (g == FGroups.end()) return false;
    auto r = g->second.rows.find(row);
    return r != g->second.rows.end() && r->second.hasEngine && r->second.hasSqlite;
  }
  double Seconds(const std::string& group, const std::string& row, bool engine) const {
    const Row& r = FGroups.at(group).rows.at(row);
    return (engine ? r.engine : r.sqlite).seconds;
  }

  void Print(bool withMemory) const {
    for (const std::string& name : FGroupNames) {
      const Group& g = FGroups.at(name);
      std::printf("\n%-40s %12s %12s %8s %11s %11s %9s", name.c_str(), "engine ms", "sqlite ms", "ratio", "engine cpu",
                  "sqlite cpu", "cpu ratio");
      if (withMemory) std::printf(" %12s %12s", "engine MiB", "sqlite MiB");
      std::printf("\n");
      double engine = 0, sqlite = 0, engineCpu = 0, sqliteCpu = 0;
      const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      for (const std::string& rowName : g.order) {
        const Row& r = g.rows.at(rowName);
        if (!r.hasEngine || !r.hasSqlite) continue;
        engine += r.engine.seconds;
        sqlite += r.sqlite.seconds;
        engineCpu += r.engine.cpuSeconds;
        sqliteCpu += r.sqlite.cpuSeconds;
        std::printf("%-40s %12.1f %12.1f %8.2f %11.1f %11.1f %9.2f", rowName.c_str(), r.engine.seconds * 1e3,
                    r.sqlite.seconds * 1e3, r.engine.seconds / r.sqlite.seconds, r.engine.cpuSeconds * 1e3,
                    r.sqlite.cpuSeconds * 1e3, ratio(r.engine.cpuSeconds, r.sqlite.cpuSeconds));
        if (withMemory)
          std::printf(" %12.1f %12.1f", static_cast<double>(r.engine.peakBytes) / (1 << 20),
                      static_cast<double>(r.sqlite.peakBytes) / (1 << 20));
        std::printf("\n");
      }
      if (sqlite > 0)
        std::printf("%-40s %12.1f %12.1f %8.2f %11.1f %11.1f %9.2f\n", "overall", engine * 1e3, sqlite * 1e3,
                    engine / sqlite, engineCpu * 1e3, sqliteCpu * 1e3, ratio(engineCpu, sqliteCpu));
    }
    std::fflush(stdout);
  }

 private:
  struct Row {
    Measure engine, sqlite;
    bool hasEngine = false, hasSqlite = false;
  };
  struct Group {
    std::vector<std::string> order;
    std::map<std::string, Row> rows;
  };
  std::vector<std::string> FGroupNames;  // in the order of their first row
  std::map<std::string, Group> FGroups;
};

}  // namespace dve::bench
