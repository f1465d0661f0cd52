// A household's data through the engine's statement runner and through
// SQLite, syncing off on both sides: people (id key, name indexed, city,
// born, note) and their phones (id key, person indexed), n rows each, and
// the work a household program does over them: the fill in one transaction,
// 1,000 point reads by key, 20 TOP 50 pages in name order from a name on,
// the join on the indexed key, a count per city, five LIKE '%x%' counts and
// an UPDATE and a DELETE of a 1 % key range. Each size is one benchmark per
// peer (its operations run in that order on the same tables); when the run
// ends a table gives every operation's time, ratio and peak memory, the
// file sizes, the pages the engine's insert changed beside its peak memory,
// and each operation's growth between sizes against SQLite's.
//
// --household_rows=10000,100000 (the default) picks the sizes; add 1000000
// for the large run. --household_only=update,delete (keys: insert, reads,
// pages, join, group, like, update, delete) runs only those operations
// after the insert, which makes their tables; --household_repeats=N runs
// each of them N times in a row for a profile: its first run stays in the
// size's table as a full run measures it (the statement prepared then), and
// the mean of the later runs goes to a table of its own. A repeated UPDATE
// or DELETE takes the next 1 % range each time (up to 30 runs), so that
// every run changes rows as the first did.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "bench/SqlPeers.h"
#include "engine/foundation/DVEWorkCounts.h"

namespace {

using namespace dve::bench;

const char* const kSyllables[] = {"ba", "be", "bo", "da", "de", "di", "fa", "fo", "ga", "gi", "ka",
                                  "ke", "la", "le", "lo", "ma", "me", "mi", "na", "no", "pa", "pe",
                                  "ra", "re", "ri", "sa", "se", "ta", "to", "va", "vi", "za"};
const char* const kFirstNames[] = {"Anna",  "Marc",  "Lucie", "Paul", "Ines", "Hugo", "Lea",  "Jules",
                                   "Emma",  "Louis", "Chloe", "Noah", "Zoe",  "Adam", "Rose", "Victor",
                                   "Alice", "Leon",  "Jade",  "Tom",  "Eva",  "Remi", "Lina", "Sacha"};
const char* const kWords[] = {"garden", "piano",  "school",  "doctor", "holiday", "birthday", "neighbour", "cousin",
                              "office", "tennis", "dentist", "bakery", "library", "football", "insurance", "garage",
                              "choir",  "swim",   "chess",   "market", "church",  "cinema",   "teacher",   "river"};
const char* const kKinds[] = {"home", "mobile", "work", "fax"};
constexpr int32_t kCities = 400;
// The LIKE counts' words: some common, one rare (made of syllables).
const char* const kLikeWords[] = {"garden", "tennis", "insurance", "chess", "zazaza"};

template <size_t N>
const char* Pick(const char* const (&list)[N], Numbers& n) {
  return list[n.Next(static_cast<int32_t>(N))];
}

std::string Surname(Numbers& n) {
  std::string s;
  const int32_t count = 2 + n.Next(3);
  for (int32_t i = 0; i < count; ++i) s += Pick(kSyllables, n);
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

std::string PersonRow(int32_t id, Numbers& n) {
  const std::string name = Surname(n) + " " + Pick(kFirstNames, n);
  const std::string city = "City " + std::to_string(n.Next(kCities));
  char born[16];
  std::snprintf(born, sizeof born, "%04d-%02d-%02d", 1930 + n.Next(90), 1 + n.Next(12), 1 + n.Next(28));
  std::string note;
  const int32_t words = n.Next(8);
  for (int32_t i = 0; i < words; ++i) note += std::string(i ? " " : "") + Pick(kWords, n);
  return std::to_string(id) + ", " + Quoted(name) + ", " + Quoted(city) + ", " + Quoted(born) + ", " +
         (note.empty() ? std::string("NULL") : Quoted(note));
}

std::string PhoneRow(int32_t id, int32_t rows, Numbers& n) {
  char phone[24];
  std::snprintf(phone, sizeof phone, "+33 6 %02d %02d %02d %02d", n.Next(100), n.Next(100), n.Next(100), n.Next(100));
  return std::to_string(id) + ", " + std::to_string(1 + n.Next(rows)) + ", " + Quoted(phone) + ", " +
         Quoted(Pick(kKinds, n));
}

// The top of a page: SQLite says LIMIT where the engine says TOP.
std::string Page(const Peer& p, const std::string& from) {
  const std::string rest = " id, name, city FROM people WHERE (name >= " + Quoted(from) + ") ORDER BY name";
  return p.IsEngine() ? "SELECT TOP 50" + rest : "SELECT" + rest + " LIMIT 50";
}

std::string KeyRange(const char* column, int32_t from, int32_t to) {
  return std::string("(") + column + " >= " + std::to_string(from) + ") AND (" + column + " < " + std::to_string(to) +
         ")";
}

struct Operation {
  const char* key;  // for --household_only
  const char* name;
  // run: 0 for the first run, which is the one a full run makes.
  std::function<void(Peer&, int32_t rows, int32_t run)> run;
};

constexpr int32_t kMostRepeats = 30;

std::vector<Operation> Operations() {
  return {
      {"insert", "insert, one transaction",
       [](Peer& p, int32_t rows, int32_t) {
         p.Exec(
             "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60), city VARCHAR(40), born DATE, note "
             "VARCHAR(100))");
         p.Exec("CREATE INDEX people_name ON people (name)");
         p.Exec("CREATE TABLE phones (id INTEGER PRIMARY KEY, person INTEGER, phone VARCHAR(20), kind VARCHAR(10))");
         p.Exec("CREATE INDEX phones_person ON phones (person)");
         Numbers n(11);
         p.Begin();
         for (int32_t i = 1; i <= rows; ++i) p.Exec("INSERT INTO people VALUES (" + PersonRow(i, n) + ")");
         for (int32_t i = 1; i <= rows; ++i) p.Exec("INSERT INTO phones VALUES (" + PhoneRow(i, rows, n) + ")");
         p.Commit();
       }},
      {"reads", "1000 point reads by key",
       [](Peer& p, int32_t rows, int32_t) {
         Numbers n(12);
         for (int32_t i = 0; i < 1000; ++i)
           p.Query("SELECT id, name, city, born, note FROM people WHERE (id = " + std::to_string(1 + n.Next(rows)) +
                   ")");
       }},
      {"pages", "20 TOP 50 pages by name",
       [](Peer& p, int32_t, int32_t) {
         Numbers n(13);
         for (int32_t i = 0; i < 20; ++i) p.Query(Page(p, Surname(n)));
       }},
      {"join", "join on the indexed key",
       [](Peer& p, int32_t, int32_t) {
         p.Query("SELECT people.name, phones.phone FROM people JOIN phones ON (phones.person = people.id)");
       }},
      {"group", "GROUP BY city with COUNT",
       [](Peer& p, int32_t, int32_t) { p.Query("SELECT city, COUNT(*) FROM people GROUP BY city"); }},
      {"like", "5 LIKE '%x%' counts",
       [](Peer& p, int32_t, int32_t) {
         for (const char* word : kLikeWords)
           p.Query("SELECT COUNT(*) FROM people WHERE (note LIKE '%" + std::string(word) + "%')");
       }},
      {"update", "UPDATE of a 1 % key range",
       [](Peer& p, int32_t rows, int32_t run) {
         const int32_t from = rows / 3 + run * (rows / 100);
         p.Exec("UPDATE people SET note = 'moved away' WHERE " + KeyRange("id", from, from + rows / 100));
       }},
      {"delete", "DELETE of a 1 % key range",
       [](Peer& p, int32_t rows, int32_t run) {
         const int32_t from = rows / 2 + run * (rows / 100);
         p.Exec("DELETE FROM people WHERE " + KeyRange("id", from, from + rows / 100));
       }},
  };
}

RatioTable table;
std::vector<int32_t> sizes;
std::string SizeGroup(int32_t rows) {
  return std::to_string(rows) + " rows";
}
struct FileSizes {
  int64_t engine = 0, sqlite = 0;
};
std::vector<FileSizes> fileSizes;
// The engine's temporary table commits during the grouping, per size.
const char* const kGrouping = "GROUP BY city with COUNT";
std::vector<uint64_t> groupingCommits;
// The engine's insert, per size: the pages its transaction changed (as its
// commit wrote them), their size, and the insert's peak memory.
struct InsertPages {
  uint64_t pages = 0;
  int64_t pageSize = 0;
  int64_t peakBytes = 0;
};
std::vector<InsertPages> insertPages;

// The page size a database file's header gives (bytes 12 and 13).
int64_t FilePageSize(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char bytes[14] = {};
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return 0;
  return bytes[12] | (bytes[13] << 8);
}

// --household_only's keys (empty: every operation) and --household_repeats.
std::vector<std::string> onlyKeys;
int32_t repeats = 1;

bool Chosen(const Operation& op) {
  if (onlyKeys.empty() || op.name == Operations()[0].name) return true;
  return std::find(onlyKeys.begin(), onlyKeys.end(), op.key) != onlyKeys.end();
}

std::string RepeatGroup(int32_t rows) {
  return SizeGroup(rows) + ", runs 2 to " + std::to_string(repeats) + " (each)";
}

// The runs after an operation's first, by themselves in a profile's stacks.
[[gnu::noinline]] Measure RepeatedRuns(const Operation& op, Peer& peer, int32_t rows) {
  Measure m = Measured([&] {
    for (int32_t run = 1; run < repeats; ++run) op.run(peer, rows, run);
  });
  const double runs = repeats - 1;
  m.seconds /= runs;
  m.cpuSeconds /= runs;
  return m;
}

void RunHousehold(benchmark::State& state, size_t sizeIndex, bool engine) {
  const int32_t rows = sizes[sizeIndex];
  try {
    SyncScope noSync(false);
    for (auto _ : state) {
      Folder folder;
      std::unique_ptr<Peer> peer = MakePeer(engine, folder.File(engine ? "home.adb" : "home.db"), false);
      for (const Operation& op : Operations()) {
        if (!Chosen(op)) continue;
        const uint64_t commits = dve::DVEWorkCounts().TemporaryCommits.load();
        const uint64_t pages = dve::DVEWorkCounts().PagesCommitted.load();
        const Measure m = Measured([&] { op.run(*peer, rows, 0); });
        table.Add(SizeGroup(rows), op.name, engine, m);
        if (engine && std::strcmp(op.name, kGrouping) == 0)
          groupingCommits[sizeIndex] = dve::DVEWorkCounts().TemporaryCommits.load() - commits;
        if (op.name == Operations()[0].name) {
          (engine ? fileSizes[sizeIndex].engine : fileSizes[sizeIndex].sqlite) = peer->FileSize();
          if (engine)
            insertPages[sizeIndex] = {dve::DVEWorkCounts().PagesCommitted.load() - pages,
                                      FilePageSize(folder.File("home.adb")), m.peakBytes};
        } else if (repeats > 1) {
          table.Add(RepeatGroup(rows), op.name, engine, RepeatedRuns(op, *peer, rows));
        }
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void PrintGrowth() {
  for (size_t i = 0; i < sizes.size(); ++i)
    std::printf("\nfile after the insert, %d rows: engine %.1f MiB, sqlite %.1f MiB, ratio %.2f\n", sizes[i],
                static_cast<double>(fileSizes[i].engine) / (1 << 20),
                static_cast<double>(fileSizes[i].sqlite) / (1 << 20),
                fileSizes[i].sqlite ? static_cast<double>(fileSizes[i].engine) / fileSizes[i].sqlite : 0.0);
  std::printf("\n");
  for (size_t i = 0; i < sizes.size(); ++i)
    std::printf("temporary table commits of the engine's GROUP BY over %d rows: %llu\n", sizes[i],
                static_cast<unsigned long long>(groupingCommits[i]));
  for (size_t i = 0; i < sizes.size(); ++i) {
    const InsertPages& p = insertPages[i];
    const double changed = static_cast<double>(p.pages) * static_cast<double>(p.pageSize) / (1 << 20);
    std::printf("engine insert of %d rows: %llu pages changed (%.1f MiB), peak memory %.1f MiB (%.2f times)\n",
                sizes[i], static_cast<unsigned long long>(p.pages), changed,
                static_cast<double>(p.peakBytes) / (1 << 20),
                changed > 0 ? static_cast<double>(p.peakBytes) / (1 << 20) / changed : 0.0);
  }
  for (size_t i = 1; i < sizes.size(); ++i) {
    const std::string small = SizeGroup(sizes[i - 1]), large = SizeGroup(sizes[i]);
    std::printf("\ngrowth of the time from %d to %d rows %12s %12s %8s\n", sizes[i - 1], sizes[i], "engine", "sqlite",
                "ratio");
    for (const Operation& op : Operations()) {
      if (!table.Has(small, op.name) || !table.Has(large, op.name)) continue;
      const double engine = table.Seconds(large, op.name, true) / table.Seconds(small, op.name, true);
      const double sqlite = table.Seconds(large, op.name, false) / table.Seconds(small, op.name, false);
      std::printf("%-40s %12.2f %12.2f %8.2f\n", op.name, engine, sqlite, engine / sqlite);
    }
  }
  std::fflush(stdout);
}

// Takes --household_rows=a,b,..., --household_only=k,... and
// --household_repeats=N out of the arguments.
std::vector<std::string> CommaList(const std::string& list) {
  std::vector<std::string> items;
  for (size_t start = 0; start < list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

void ReadOptions(int& argc, char** argv) {
  const std::string rowsOption = "--household_rows=", onlyOption = "--household_only=",
                    repeatsOption = "--household_repeats=";
  std::string list = "10000,100000";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(rowsOption))
      list = arg.substr(rowsOption.size());
    else if (arg.starts_with(onlyOption))
      onlyKeys = CommaList(arg.substr(onlyOption.size()));
    else if (arg.starts_with(repeatsOption))
      repeats = std::stoi(arg.substr(repeatsOption.size()));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  for (const std::string& size : CommaList(list)) sizes.push_back(std::stoi(size));
  for (const std::string& key : onlyKeys) {
    bool known = false;
    for (const Operation& op : Operations()) known = known || key == op.key;
    if (!known) throw std::invalid_argument("--household_only: no operation " + key);
  }
  if (repeats < 1 || repeats > kMostRepeats)
    throw std::invalid_argument("--household_repeats: 1 to " + std::to_string(kMostRepeats));
  fileSizes.resize(sizes.size());
  groupingCommits.resize(sizes.size());
  insertPages.resize(sizes.size());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ReadOptions(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    for (const bool engine : {true, false}) {
      const std::string name = "Household/" + std::to_string(sizes[i]) + (engine ? "/engine" : "/sqlite");
      benchmark::RegisterBenchmark(name.c_str(), [i, engine](benchmark::State& s) { RunHousehold(s, i, engine); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return dve::bench::RunEngineBenchmarks(argc, argv, [] {
    table.Print(true);
    PrintGrowth();
  });
}
