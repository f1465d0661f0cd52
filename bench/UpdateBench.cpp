// Updates and deletes of a household's people table, through the engine's
// statement runner and through SQLite, syncing off on both sides: 100,000
// people (or --update_rows=n) (id key, name indexed, city, born, note), filled once per peer
// without timing, then many statements of each kind, so that each figure
// is the time of a series rather than of one statement: range UPDATEs with
// a constant (the bulk path), range UPDATEs with a value read from the row
// (record by record), UPDATEs of one row by key in one transaction, and
// range DELETEs. When the run ends a table gives each series' time and the
// ratio engine / SQLite.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "bench/SqlPeers.h"

namespace {

using namespace dve::bench;

int32_t kRows = 100000;  // --update_rows
constexpr int32_t kRangeStatements = 50;
constexpr int32_t kKeyStatements = 2000;

const char* const kWords[] = {"garden", "piano", "school", "doctor", "holiday", "birthday", "cousin", "office"};

std::string PersonRow(int32_t id, Numbers& n) {
  std::string note;
  const int32_t words = n.Next(6);
  for (int32_t i = 0; i < words; ++i) note += std::string(i ? " " : "") + kWords[n.Next(8)];
  return std::to_string(id) + ", 'Name " + std::to_string(n.Next(kRows)) + "', 'City " + std::to_string(n.Next(400)) +
         "', '19" + std::to_string(30 + n.Next(70)) + "-0" + std::to_string(1 + n.Next(9)) + "-1" +
         std::to_string(n.Next(10)) + "', " + (note.empty() ? std::string("NULL") : "'" + note + "'");
}

void Fill(Peer& p) {
  p.Exec(
      "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60), city VARCHAR(40), born DATE, note "
      "VARCHAR(100))");
  p.Exec("CREATE INDEX people_name ON people (name)");
  Numbers n(21);
  p.Begin();
  for (int32_t i = 1; i <= kRows; ++i) p.Exec("INSERT INTO people VALUES (" + PersonRow(i, n) + ")");
  p.Commit();
}

// The i-th of the series' key ranges of the given width: spread over the
// table, none overlapping another of the same series.
std::string KeyRange(int32_t i, int32_t width, int32_t count) {
  const int32_t from = 1 + i * (kRows / count);
  return "(id >= " + std::to_string(from) + ") AND (id < " + std::to_string(from + width) + ")";
}

struct Series {
  const char* name;
  std::function<void(Peer&)> run;
};

std::vector<Series> AllSeries() {
  return {
      {"50 range UPDATEs (1 %), constant",
       [](Peer& p) {
         for (int32_t i = 0; i < kRangeStatements; ++i)
           p.Exec("UPDATE people SET note = 'moved away' WHERE " + KeyRange(i, kRows / 100, kRangeStatements));
       }},
      {"50 range UPDATEs (1 %), from the row",
       [](Peer& p) {
         for (int32_t i = 0; i < kRangeStatements; ++i)
           p.Exec("UPDATE people SET note = city WHERE " + KeyRange(i, kRows / 100, kRangeStatements));
       }},
      {"2000 UPDATEs by key, one transaction",
       [](Peer& p) {
         Numbers n(22);
         p.Begin();
         for (int32_t i = 0; i < kKeyStatements; ++i)
           p.Exec("UPDATE people SET city = 'City " + std::to_string(n.Next(400)) +
                  "' WHERE (id = " + std::to_string(1 + n.Next(kRows)) + ")");
         p.Commit();
       }},
      {"50 range DELETEs (0.1 %)",
       [](Peer& p) {
         for (int32_t i = 0; i < kRangeStatements; ++i)
           p.Exec("DELETE FROM people WHERE " + KeyRange(i, kRows / 1000, kRangeStatements));
       }},
  };
}

RatioTable table;

void RunSeries(benchmark::State& state, bool engine) {
  try {
    SyncScope noSync(false);
    for (auto _ : state) {
      Folder folder;
      std::unique_ptr<Peer> peer = MakePeer(engine, folder.File(engine ? "update.adb" : "update.db"), false);
      Fill(*peer);
      const std::string group = std::to_string(kRows) + " people";
      for (const Series& s : AllSeries()) table.Add(group, s.name, engine, Measured([&] { s.run(*peer); }));
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// Takes --update_rows=n out of the arguments; false when n is not a whole
// number from 1,000 on (the DELETE ranges are a thousandth of the rows).
bool ReadRows(int& argc, char** argv) {
  const char* const option = "--update_rows=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], option, std::strlen(option)) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    const char* text = argv[i] + std::strlen(option);
    char* end = nullptr;
    const long rows = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || rows < 1000 || rows > 100000000) return false;
    kRows = static_cast<int32_t>(rows);
  }
  argc = kept;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ReadRows(argc, argv)) {
    std::fprintf(stderr, "--update_rows takes a whole number from 1000 to 100000000\n");
    return 1;
  }
  for (const bool engine : {true, false}) {
    const std::string name = "Update/" + std::to_string(kRows) + "/" + (engine ? "engine" : "sqlite");
    benchmark::RegisterBenchmark(name.c_str(), [engine](benchmark::State& s) { RunSeries(s, engine); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return dve::bench::RunEngineBenchmarks(argc, argv, [] { table.Print(false); });
}
