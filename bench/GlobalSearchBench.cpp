// The global search over a copy of dvfixture's database of 10,000 records
// per module, scope all, on a main window without its frame: a word found
// in about one record of a hundred, and a word found in nearly every one.
// Each step's query opening, matching and hit writing are reported as
// counters (milliseconds of the last run, "sNN_open", "sNN_match",
// "sNN_write") beside the hits and the pages the step decrypted per run
// ("sNN_pages"). Goal: the rare word under 200 ms; the
// first search after the start, which opens every step's query, is
// reported beside the searches that compare the rows kept from it, and
// beside the first search after entering the search mode, whose rows a
// worker reads ahead while the word is typed.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/modules/bank/hv9500.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/medication/hv9700.h"
#include "app/overview/Overview.h"
#include "app/overview/hv1000_search.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEKeptRows.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct TSearchBench {
  TSearchBench() : window(nullptr), system(nullptr) {
    // One copy per process: runs side by side must not open each other's.
    copy = fs::temp_directory_path() / ("dovra-search-bench-" + std::to_string(getpid()) + ".adb");
    fs::copy_file(dovra::bench::TenThousandRecordDatabase(), copy, fs::copy_options::overwrite_existing);
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(copy.string()));
    dovra::PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
    system.tbhv_syst_master->Open();
    window.vgb_texts_active = true;
    window.proc_load_multi_language(u"EN");
    for (int32_t tag = 101; tag <= 112; ++tag)
      window.vga_months[static_cast<size_t>(tag - 101)] =
          window.proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, &window, window.lb_dovra_date);
    bank = std::make_unique<dovra::Tdm9500>(nullptr);
    plan = std::make_unique<dovra::Tdm9600>(nullptr);
    medication = std::make_unique<dovra::Tdm9700>(nullptr);
    dovra::overview::InstallOverview(window);
    dovra::overview::SearchProbe(window).StepTimes = [this](int32_t step, double open, double match, double write,
                                                            int32_t hits) {
      Steps[step] = {open, match, write, hits};
      const dve::TDVEWorkCounts& counts = dve::DVEWorkCounts();
      const uint64_t pages = counts.PagesDecrypted.load(), rows = counts.RowsRead.load(),
                     texts = counts.TextsRead.load();
      StepPages[step] += static_cast<double>(pages - StepPagesFrom);
      StepRows[step] += static_cast<double>(rows - StepRowsFrom);
      StepTexts[step] += static_cast<double>(texts - StepTextsFrom);
      StepPagesFrom = pages;
      StepRowsFrom = rows;
      StepTextsFrom = texts;
    };
  }
  ~TSearchBench() {
    medication.reset();
    plan.reset();
    bank.reset();
    system.DovraDataBase->Close();
    fs::remove(copy);
  }
  struct TStep {
    double Open = 0, Match = 0, Write = 0;
    int32_t Hits = 0;
  };
  // Each search with the rows of every step kept from the one before
  // (warmed by a first search), or with nothing kept, as the first search
  // after the start.
  // Ahead: before each search the rows are read ahead, as entering the
  // search mode does, untimed; waited: the search starts once the
  // read-ahead ended (the word typed meanwhile), else at once.
  enum class TAhead { None, Waited, AtOnce };
  void Run(benchmark::State& state, const std::u16string& word, bool kept, TAhead ahead = TAhead::None) {
    int32_t hits = 0;
    double aheadMs = 0;
    if (kept) dovra::overview::GlobalDovraSearch(window, word);
    StepPages.clear();
    StepRows.clear();
    StepTexts.clear();
    const dve::TDVEWorkCounts& counts = dve::DVEWorkCounts();
    const uint64_t pages = counts.PagesDecrypted.load(), inPlace = counts.JoinRowsReadInPlace.load(),
                   forward = counts.RowsHandedForward.load();
    for (auto _ : state) {
      if (!kept) {
        state.PauseTiming();
        dovra::overview::ForgetSearchRows(window);
        if (ahead != TAhead::None) {
          const auto start = std::chrono::steady_clock::now();
          dovra::overview::ReadSearchRowsAhead(window);
          if (ahead == TAhead::Waited) dovra::overview::WaitForSearchRowsAhead(window);
          aheadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        state.ResumeTiming();
      }
      StepPagesFrom = counts.PagesDecrypted.load();
      StepRowsFrom = counts.RowsRead.load();
      StepTextsFrom = counts.TextsRead.load();
      hits = dovra::overview::GlobalDovraSearch(window, word);
    }
    state.counters["hits"] = hits;
    // The read-ahead's time until it ended (waited) or until the search began.
    if (ahead != TAhead::None) state.counters["ahead_ms"] = aheadMs;
    // Per search: the database pages decrypted, the rows joins read in
    // place from the join below them instead of its result table, and the
    // rows the steps' joins handed to the search as it read them.
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["pages"] = static_cast<double>(counts.PagesDecrypted.load() - pages) / runs;
    state.counters["rows_in_place"] = static_cast<double>(counts.JoinRowsReadInPlace.load() - inPlace) / runs;
    state.counters["rows_forward"] = static_cast<double>(counts.RowsHandedForward.load() - forward) / runs;
    for (const auto& [step, t] : Steps) {
      const std::string name = (step < 10 ? "s0" : "s") + std::to_string(step);
      state.counters[name + "_open"] = t.Open;
      state.counters[name + "_match"] = t.Match;
      state.counters[name + "_write"] = t.Write;
      state.counters[name + "_hits"] = t.Hits;
      state.counters[name + "_pages"] = StepPages[step] / runs;
      state.counters[name + "_rows"] = StepRows[step] / runs;
      state.counters[name + "_texts"] = StepTexts[step] / runs;
    }
  }
  fs::path copy;
  dovra::TMainWindowServices window;
  dovra::Tdm9000 system;
  std::unique_ptr<dovra::Tdm9500> bank;
  std::unique_ptr<dovra::Tdm9600> plan;
  std::unique_ptr<dovra::Tdm9700> medication;
  std::map<int32_t, TStep> Steps;
  // The pages each step decrypted over all runs (a page the cache keeps is
  // decrypted by the first run alone), and the count before the step.
  std::map<int32_t, double> StepPages;
  uint64_t StepPagesFrom = 0;
  // The same for the table rows and the text items the engine read.
  std::map<int32_t, double> StepRows, StepTexts;
  uint64_t StepRowsFrom = 0, StepTextsFrom = 0;
};

// The searches the user waits for: wall time, and the processor time of
// every thread of the process.
void WaitedFor(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// A name of the fixture's lists ("Smith", "Smit"): about one record in a
// hundred holds it. The first search opens every step's query, on the
// main thread as the program does by default: the time is what the user
// waits, the CPU time that of every thread of the process.
void BM_SearchRareWordFirst(benchmark::State& state) {
  TSearchBench bench;
  bench.Run(state, u"Smit", false);
}
BENCHMARK(BM_SearchRareWordFirst)->Apply(WaitedFor)->Iterations(2);

// The same on worker threads (one reads the steps after the first, which
// the main thread reads, one after the other), and with every step read on
// the main thread.
void BM_SearchRareWordFirstWorkers(benchmark::State& state) {
  TSearchBench bench;
  dovra::overview::SearchProbe(bench.window).Workers = static_cast<int32_t>(state.range(0));
  bench.Run(state, u"Smit", false);
}
BENCHMARK(BM_SearchRareWordFirstWorkers)
    ->ArgName("workers")
    ->Arg(8)
    ->Arg(4)
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->Apply(WaitedFor)
    ->Iterations(2);

// The first search after entering the search mode, which reads every step's
// rows ahead on one worker: once the read-ahead ended ("waited:1", the user
// typed the word meanwhile; its time is "ahead_ms"), and at once
// ("waited:0"), the search waiting for each step still being read.
void BM_SearchRareWordReadAhead(benchmark::State& state) {
  TSearchBench bench;
  bench.Run(state, u"Smit", false, state.range(0) ? TSearchBench::TAhead::Waited : TSearchBench::TAhead::AtOnce);
}
BENCHMARK(BM_SearchRareWordReadAhead)->ArgName("waited")->Arg(1)->Arg(0)->Apply(WaitedFor)->Iterations(3);

// The same with nothing kept at all: every step only opens and compares,
// on the main thread.
void BM_SearchRareWordUnkept(benchmark::State& state) {
  TSearchBench bench;
  dovra::overview::SearchProbe(bench.window).KeepRows = false;
  bench.Run(state, u"Smit", false);
}
BENCHMARK(BM_SearchRareWordUnkept)->Apply(WaitedFor)->Iterations(2);

// The same with every join's look-up rows read anew for each scanned row.
void BM_SearchRareWordFirstLookUpsRead(benchmark::State& state) {
  TSearchBench bench;
  const bool old = dve::DVEKeepLookUpRows.exchange(false);
  bench.Run(state, u"Smit", false);
  dve::DVEKeepLookUpRows.store(old);
}
BENCHMARK(BM_SearchRareWordFirstLookUpsRead)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same word again over unchanged tables: the kept rows are compared.
void BM_SearchRareWordAgain(benchmark::State& state) {
  TSearchBench bench;
  bench.Run(state, u"Smit", true);
}
BENCHMARK(BM_SearchRareWordAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

// A letter in nearly every record: every hit is written.
void BM_SearchEveryRecordFirst(benchmark::State& state) {
  TSearchBench bench;
  bench.Run(state, u"e", false);
}
BENCHMARK(BM_SearchEveryRecordFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchEveryRecordAgain(benchmark::State& state) {
  TSearchBench bench;
  bench.Run(state, u"e", true);
}
BENCHMARK(BM_SearchEveryRecordAgain)->Unit(benchmark::kMillisecond)->Iterations(2);

// One step's list query alone, opened live and read once forward with every
// shown column's text taken, as the search's first run reads it: the books
// step ("book": an equality on an indexed column under three left joins),
// the collections step ("comp": an equality on a column without an index)
// and the documents step ("docs": the same and a date window compared as
// text).
// Reported: the table rows, index entries and text items read per run, and
// the look-up rows taken as read before ("..._read": every one read anew).
void BM_StepQueryRead(benchmark::State& state, const char16_t* view, bool keepLookUps) {
  TSearchBench bench;
  const bool old = dve::DVEKeepLookUpRows.exchange(keepLookUps);
  dve::TDVETable& repo = *bench.system.tbhv_syst_repo;
  if (!repo.Active()) repo.Open();
  std::u16string sql;
  for (repo.First(); !repo.Eof(); repo.Next())
    if (repo.FieldByName(u"hv_syst_repo_view")->AsString() == view)
      sql = repo.FieldByName(u"hv_syst_repo_sql")->AsString();
  sql = dovra::overview::WithoutTop(sql).Sql + u"\norder by ID";
  dve::TDVEQuery& q = *bench.system.quhv_global_search;
  q.Close();
  q.SetRequestLive(true);
  q.SetSQLText(sql);
  // The date window of a documents step: every date the fixture holds.
  if (q.Params().Count() == 2) {
    q.Params()[0]->SetAsString(u"18260101000000");
    q.Params()[1]->SetAsString(u"20761231235959");
  }
  const dve::TDVEWorkCounts& counts = dve::DVEWorkCounts();
  const uint64_t rows = counts.RowsRead.load(), entries = counts.IndexEntriesRead.load(),
                 texts = counts.TextsRead.load(), taken = counts.RowsTakenKept.load();
  int64_t read = 0;
  std::u16string text;
  for (auto _ : state) {
    q.Open();
    read = 0;
    for (q.First(); !q.Eof(); q.Next()) {
      for (int32_t i = 0; i < q.FieldCount(); ++i) text = q.Fields(i)->AsString();
      ++read;
    }
    q.Close();
  }
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["result_rows"] = static_cast<double>(read);
  state.counters["rows"] = static_cast<double>(counts.RowsRead.load() - rows) / runs;
  state.counters["entries"] = static_cast<double>(counts.IndexEntriesRead.load() - entries) / runs;
  state.counters["texts"] = static_cast<double>(counts.TextsRead.load() - texts) / runs;
  state.counters["kept_taken"] = static_cast<double>(counts.RowsTakenKept.load() - taken) / runs;
  dve::DVEKeepLookUpRows.store(old);
}
BENCHMARK_CAPTURE(BM_StepQueryRead, book, u"book", true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StepQueryRead, comp, u"comp", true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StepQueryRead, docs, u"docs", true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StepQueryRead, book_read, u"book", false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StepQueryRead, comp_read, u"comp", false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StepQueryRead, docs_read, u"docs", false)->Unit(benchmark::kMillisecond)->Iterations(5);

// The steps' list queries (every step of scope all but the owner's) read
// at once on 1, 2, 4 and 8 threads, each thread with its own session and
// database component on the one file, as the search's workers read them:
// "split" shares the steps out in their order (each thread takes the next
// one not taken), "each" has every thread read every step (the wall time
// stays that of one thread only while nothing shared slows the threads
// down). Cold: every session disconnects between runs, so the database's
// cache goes with its last session and each run decrypts its pages again;
// warm: the sessions stay, and the main session with them. Wall time.
struct TStepStatement {
  std::u16string Sql;
  bool DateWindow = false;
};

std::vector<TStepStatement> SearchStatements(TSearchBench& bench) {
  std::vector<TStepStatement> out;
  dve::TDVETable& repo = *bench.system.tbhv_syst_repo;
  if (!repo.Active()) repo.Open();
  for (const dovra::overview::TSearchStep& step : dovra::overview::kSearchSteps) {
    std::u16string sql;
    switch (step.Source) {
      case dovra::overview::TStepSource::Report:
        for (repo.First(); !repo.Eof() && sql.empty(); repo.Next())
          if (repo.FieldByName(u"hv_syst_repo_title")->AsString() == step.Report &&
              repo.FieldByName(u"hv_syst_repo_view")->AsString() == step.View)
            sql = repo.FieldByName(u"hv_syst_repo_sql")->AsString() + u"\n" + step.Added;
        break;
      case dovra::overview::TStepSource::Medication:
        sql = bench.medication->quhv_medc_complete->Text();
        break;
      case dovra::overview::TStepSource::Calendar:
        sql = dovra::PlanHistSearchSql();
        break;
      case dovra::overview::TStepSource::BankMovements:
        sql = bench.bank->quhv_bank_hist_search_without_reconciled->Text();
        break;
      case dovra::overview::TStepSource::Owner:
        break;
    }
    if (!sql.empty()) out.push_back({dovra::overview::WithoutTop(sql).Sql, step.DateWindow});
  }
  return out;
}

// One reading thread's session, database component and query, set up as
// the search's workers are.
struct TReader : dovra::overview::TSearchConnection {
  TReader(dve::TDVEDatabase& main, int32_t n)
      : TSearchConnection(dovra::overview::SearchConnection(main, "GSBench" + std::to_string(n))) {}
  // Every row of the statement, every column's text taken.
  void Read(const TStepStatement& step) {
    dve::TDVEQuery& q = *Query;
    q.SetSQLText(step.Sql);
    if (step.DateWindow) {
      q.Params()[0]->SetAsString(u"18260101000000");
      q.Params()[1]->SetAsString(u"20761231235959");
    }
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      for (int32_t i = 0; i < q.FieldCount(); ++i) text = q.Fields(i)->AsString();
    q.Close();
  }
  std::u16string text;
};

void BM_StepQueriesAtOnce(benchmark::State& state, bool split, bool cold) {
  TSearchBench bench;
  const std::vector<TStepStatement> steps = SearchStatements(bench);
  const int32_t threads = static_cast<int32_t>(state.range(0));
  std::vector<std::unique_ptr<TReader>> readers;
  for (int32_t t = 0; t < threads; ++t) readers.push_back(std::make_unique<TReader>(*bench.system.DovraDataBase, t));
  const auto run = [&] {
    std::atomic<size_t> next{0};
    std::vector<std::thread> running;
    for (int32_t t = 0; t < threads; ++t)
      running.emplace_back([&, t] {
        TReader& reader = *readers[static_cast<size_t>(t)];
        reader.Database->Open();
        if (split) {
          for (size_t i = next++; i < steps.size(); i = next++) reader.Read(steps[i]);
        } else {
          for (const TStepStatement& step : steps) reader.Read(step);
        }
        if (cold) reader.Database->Close();
      });
    for (std::thread& t : running) t.join();
  };
  if (cold) {
    bench.system.DovraDataBase->Close();
  } else {
    run();
  }
  const dve::TDVEWorkCounts& counts = dve::DVEWorkCounts();
  const uint64_t pages = counts.PagesDecrypted.load();
  for (auto _ : state) run();
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["pages"] = static_cast<double>(counts.PagesDecrypted.load() - pages) / runs;
  state.counters["steps"] = static_cast<double>(steps.size());
  for (auto& reader : readers) reader->Database->Close();
  readers.clear();
}
// Each case on 1, 2, 4 and 8 threads, in wall time and the whole process's CPU time.
void OnThreads(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Arg(1)->Arg(2)->Arg(4)->Arg(8);
}
BENCHMARK_CAPTURE(BM_StepQueriesAtOnce, split_cold, true, true)->Apply(OnThreads)->Iterations(3);
BENCHMARK_CAPTURE(BM_StepQueriesAtOnce, split_warm, true, false)->Apply(OnThreads)->Iterations(3);
BENCHMARK_CAPTURE(BM_StepQueriesAtOnce, each_cold, false, true)->Apply(OnThreads)->Iterations(2);
BENCHMARK_CAPTURE(BM_StepQueriesAtOnce, each_warm, false, false)->Apply(OnThreads)->Iterations(2);

}  // namespace
