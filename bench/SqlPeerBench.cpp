// The same SQL work through the engine's statement runner (dvetool sql's,
// on a database file) and through SQLite (on a file beside it), same data,
// same machine: inserts one commit each and in one transaction, scans with
// filters, index creation, indexed range reads, updates, INSERT ... SELECT,
// deletes, and a join, a grouping and an ordering over 100,000 rows. Each
// phase is one benchmark, run once (its set-up is not timed), with commits
// syncing (the engine's default against synchronous=FULL) and not
// (DVESyncCommits off against synchronous=OFF). Every phase reads all rows
// its queries return on both sides. Wall time: a sync waits for the disk.
// Each run's line also gives the process time, minor page faults and
// context switches of its work. When the run ends, a table gives each phase's ratio engine / SQLite and
// the ratio of the sums, per mode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "bench/SqlPeers.h"

namespace {

using namespace dve::bench;

// n in English words: "thirty two thousand one hundred five".
std::string Words(int32_t n) {
  static const char* const ones[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                                     "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                     "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static const char* const tens[] = {"",      "",      "twenty",  "thirty", "forty",
                                     "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (n < 20) return ones[n];
  if (n < 100) return std::string(tens[n / 10]) + (n % 10 ? std::string(" ") + ones[n % 10] : "");
  if (n < 1000) return Words(n / 100) + " hundred" + (n % 100 ? " " + Words(n % 100) : "");
  if (n < 1000000) return Words(n / 1000) + " thousand" + (n % 1000 ? " " + Words(n % 1000) : "");
  return Words(n / 1000000) + " million" + (n % 1000000 ? " " + Words(n % 1000000) : "");
}

std::string Row(int32_t a, int32_t b) {
  return std::to_string(a) + ", " + std::to_string(b) + ", '" + Words(b) + "'";
}

constexpr int32_t kSmallRows = 1000;
constexpr int32_t kRows = 25000;
constexpr int32_t kBigRows = 100000;

void CreateTables(Peer& p) {
  p.Exec("CREATE TABLE t1 (a INTEGER, b INTEGER, c VARCHAR(100))");
  p.Exec("CREATE TABLE t2 (a INTEGER, b INTEGER, c VARCHAR(100))");
}

void FillT1(Peer& p) {
  Numbers n(1);
  p.Begin();
  for (int32_t i = 1; i <= kSmallRows; ++i) p.Exec("INSERT INTO t1 VALUES (" + Row(i, n.Next(100000)) + ")");
  p.Commit();
}

void FillT2(Peer& p) {
  Numbers n(2);
  p.Begin();
  for (int32_t i = 1; i <= kRows; ++i) p.Exec("INSERT INTO t2 VALUES (" + Row(i, n.Next(500000)) + ")");
  p.Commit();
}

// count queries over t2, each over the next b range of the given width.
void CountAvgRanges(Peer& p, int32_t count, int32_t width) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t lo = i * 100;
    p.Query("SELECT COUNT(*), AVG(b) FROM t2 WHERE (b >= " + std::to_string(lo) + ") AND (b < " +
            std::to_string(lo + width) + ")");
  }
}

void IndexT2(Peer& p) {
  p.Exec("CREATE INDEX i2a ON t2 (a)");
  p.Exec("CREATE INDEX i2b ON t2 (b)");
}

// Two tables of 100,000 rows: big1 (a, k, v) with a unique key a in random
// order, 1,000 groups k and values v; big2 (a, w) with the same keys.
void FillBig(Peer& p) {
  std::vector<int32_t> keys(kBigRows);
  for (int32_t i = 0; i < kBigRows; ++i) keys[static_cast<size_t>(i)] = i + 1;
  Numbers n(3);
  for (int32_t i = kBigRows - 1; i > 0; --i)
    std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(n.Next(i + 1))]);
  p.Exec("CREATE TABLE big1 (a INTEGER, k INTEGER, v INTEGER)");
  p.Exec("CREATE TABLE big2 (a INTEGER, w INTEGER)");
  p.Begin();
  for (int32_t i = 0; i < kBigRows; ++i) {
    const std::string a = std::to_string(keys[static_cast<size_t>(i)]);
    p.Exec("INSERT INTO big1 VALUES (" + a + ", " + std::to_string(n.Next(1000)) + ", " +
           std::to_string(n.Next(1000000)) + ")");
  }
  for (int32_t i = kBigRows - 1; i >= 0; --i)
    p.Exec("INSERT INTO big2 VALUES (" + std::to_string(keys[static_cast<size_t>(i)]) + ", " +
           std::to_string(n.Next(1000000)) + ")");
  p.Commit();
}

struct Phase {
  const char* name;
  std::function<void(Peer&)> setUp;  // not timed
  std::function<void(Peer&)> run;    // timed
  bool onBigTables = false;          // the shared, read-only 100,000-row tables
};

std::vector<Phase> Phases() {
  auto tables = [](Peer& p) { CreateTables(p); };
  auto filled = [](Peer& p) {
    CreateTables(p);
    FillT1(p);
    FillT2(p);
  };
  auto indexed = [](Peer& p) {
    CreateTables(p);
    FillT1(p);
    FillT2(p);
    IndexT2(p);
  };
  return {
      {"insert_1000_each_committed", tables,
       [](Peer& p) {
         Numbers n(1);
         for (int32_t i = 1; i <= kSmallRows; ++i) p.Exec("INSERT INTO t1 VALUES (" + Row(i, n.Next(100000)) + ")");
       }},
      {"insert_25000_one_transaction", tables, [](Peer& p) { FillT2(p); }},
      {"select_100_count_avg_range_no_index", filled, [](Peer& p) { CountAvgRanges(p, 100, 1000); }},
      {"select_100_count_avg_like", filled,
       [](Peer& p) {
         for (int32_t i = 0; i < 100; ++i)
           p.Query("SELECT COUNT(*), AVG(b) FROM t2 WHERE (c LIKE '%" + Words(i + 1) + "%')");
       }},
      {"create_two_indexes", filled, [](Peer& p) { IndexT2(p); }},
      {"select_5000_indexed_range", indexed, [](Peer& p) { CountAvgRanges(p, 5000, 100); }},
      {"update_1000_no_index", filled,
       [](Peer& p) {
         p.Begin();
         for (int32_t i = 0; i < kSmallRows; ++i) {
           // Every statement finds its ten rows.
           const int32_t lo = (i % 100) * 10 + 1;
           p.Exec("UPDATE t1 SET b = b * 2 WHERE (a >= " + std::to_string(lo) + ") AND (a < " +
                  std::to_string(lo + 10) + ")");
         }
         p.Commit();
       }},
      {"update_25000_indexed", indexed,
       [](Peer& p) {
         Numbers n(4);
         p.Begin();
         for (int32_t i = 1; i <= kRows; ++i)
           p.Exec("UPDATE t2 SET b = " + std::to_string(n.Next(500000)) + " WHERE (a = " + std::to_string(i) + ")");
         p.Commit();
       }},
      {"insert_select_25000", filled, [](Peer& p) { p.Exec("INSERT INTO t1 SELECT a, b, c FROM t2"); }},
      {"delete_like_no_index", filled, [](Peer& p) { p.Exec("DELETE FROM t2 WHERE (c LIKE '%fifty%')"); }},
      {"delete_range_indexed", indexed, [](Peer& p) { p.Exec("DELETE FROM t2 WHERE (a > 10) AND (a < 20000)"); }},
      {"join_100000_no_index", nullptr,
       [](Peer& p) { p.Query("SELECT big1.v, big2.w FROM big1, big2 WHERE (big1.a = big2.a)"); }, true},
      {"group_by_100000", nullptr,
       [](Peer& p) { p.Query("SELECT k, COUNT(*), SUM(v), MIN(v), MAX(v) FROM big1 GROUP BY k"); }, true},
      {"order_by_100000_no_index", nullptr, [](Peer& p) { p.Query("SELECT a, v FROM big1 ORDER BY v"); }, true},
  };
}

// The 100,000-row tables of each peer, made once (with syncing off) and
// read by the phases that need them.
struct BigTables {
  std::unique_ptr<Folder> folder;
  std::unique_ptr<Peer> peer;
};
BigTables bigTables[2];  // engine, SQLite
RatioTable table;

Peer& BigTablesOf(bool engine, bool sync) {
  BigTables& b = bigTables[engine ? 0 : 1];
  if (!b.peer) {
    SyncScope noSync(false);
    b.folder = std::make_unique<Folder>();
    b.peer = MakePeer(engine, b.folder->File(engine ? "big.adb" : "big.db"), false);
    FillBig(*b.peer);
  }
  if (!engine) b.peer->Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  return *b.peer;
}

void RunPhase(benchmark::State& state, const Phase& phase, bool engine, bool sync) {
  try {
    std::unique_ptr<Folder> folder;
    std::unique_ptr<Peer> own;
    Peer* peer;
    if (phase.onBigTables) {
      peer = &BigTablesOf(engine, sync);
    } else {
      folder = std::make_unique<Folder>();
      {
        SyncScope noSync(false);
        own = MakePeer(engine, folder->File(engine ? "bench.adb" : "bench.db"), false);
        if (phase.setUp) phase.setUp(*own);
      }
      if (!engine) own->Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
      peer = own.get();
    }
    SyncScope commits(sync);
    for (auto _ : state) {
      const Measure m = Measured([&] { phase.run(*peer); });
      // Each repetition's process time, page faults and switches beside its
      // time: a phase twice as slow with the same counts ran on a slower
      // machine.
      state.counters["cpu_ms"] = m.cpuSeconds * 1e3;
      state.counters["minflt"] = static_cast<double>(m.minorFaults);
      state.counters["ctxsw"] = static_cast<double>(m.contextSwitches);
      table.Add(sync ? "sync" : "nosync", phase.name, engine, m);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void RegisterPhases() {
  for (const Phase& phase : Phases()) {
    for (const bool sync : {true, false}) {
      for (const bool engine : {true, false}) {
        const std::string name =
            std::string("Sql/") + phase.name + (engine ? "/engine" : "/sqlite") + (sync ? "/sync" : "/nosync");
        benchmark::RegisterBenchmark(name.c_str(),
                                     [phase, engine, sync](benchmark::State& s) { RunPhase(s, phase, engine, sync); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterPhases();
  return dve::bench::RunEngineBenchmarks(argc, argv, [] {
    table.Print(false);
    for (BigTables& b : bigTables) {
      b.peer.reset();
      b.folder.reset();
    }
  });
}
