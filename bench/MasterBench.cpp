// The master database's build, as every build runs it (the build step must
// stay fast), and the global search's report statements of 9.110 on the
// 10,000-record test database, each opened and read to its end as the
// search walks it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "bench/FixtureDatabase.h"
#include "data/DatabaseKey.h"
#include "data/Product.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

void MasterBuild(benchmark::State& state) {
  std::string folder = (fs::temp_directory_path() / "dovra_master_bench_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string command = std::string("'") + DVMASTER_PATH + "' build '" + folder + "/DvMaster.adb' --source '" +
                              DOVRA_BENCH_SOURCES + "' --product-build " + Utf8(dovra::ProductBuild()) +
                              " --product-release " + Utf8(dovra::ProductRelease()) + " --website " +
                              Utf8(dovra::ProductWebsite()) + " --email " + Utf8(dovra::ProductEmail());
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dvmaster build failed");
  fs::remove_all(folder);
}
BENCHMARK(MasterBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The test database opened as the program opens its user database.
class SearchDatabase {
 public:
  SearchDatabase() {
    const std::string file = dovra::bench::TenThousandRecordDatabase();
    FSession = std::make_unique<dve::TDVESession>(nullptr);
    FSession->SetSessionName("MasterBench");
    FDatabase = std::make_unique<dve::TDVEDatabase>(nullptr);
    FDatabase->SetSession(FSession.get());
    FDatabase->SetDatabaseName("DBBrevane");
    FDatabase->SetDatabaseFileName(platform::Utf8ToUtf16(file));
    FDatabase->Options().SetMaxSessionCount(1);
    dovra::PutDatabaseCryptoParams(FDatabase->CryptoParams());
    FDatabase->Open();
    // Every report row outside the help: its statement and its order line.
    dve::TDVETable repo(nullptr);
    repo.SetSessionName(FSession->SessionName());
    repo.SetDatabaseName("DBBrevane");
    repo.SetTableName(u"hv_syst_repo");
    repo.Open();
    for (repo.First(); !repo.Eof(); repo.Next())
      if (repo.FieldByName(u"hv_syst_repo_view")->AsString() != u"help")
        FStatements.emplace_back(Utf8(repo.FieldByName(u"hv_syst_repo_title")->AsString() + u" " +
                                      repo.FieldByName(u"hv_syst_repo_view")->AsString()),
                                 repo.FieldByName(u"hv_syst_repo_sql")->AsString() + u"\n" +
                                     repo.FieldByName(u"hv_syst_repo_order_by")->AsString());
    repo.Close();
  }
  ~SearchDatabase() {
    FDatabase->Close();
    FDatabase.reset();
    FSession.reset();
  }
  // Opens the statement (a date window over every date) and reads every
  // value of every row; the number of rows. The search's way: live and, for
  // forward, read once forward (its rows may be handed on as they are made).
  int64_t Walk(const std::u16string& sql, bool live = false, bool forward = false, bool values = true) {
    dve::TDVEQuery q(nullptr);
    q.SetSessionName(FSession->SessionName());
    q.SetDatabaseName("DBBrevane");
    q.SetRequestLive(live);
    q.SetUnidirectional(forward);
    q.SetSQLText(sql);
    if (q.Params().Count() == 2) {
      q.Params()[0]->SetAsWideString(u"18000101000000");
      q.Params()[1]->SetAsWideString(u"21001231235959");
    }
    q.Open();
    int64_t rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows)
      for (int32_t i = 0; values && i < q.FieldCount(); ++i) benchmark::DoNotOptimize(q.Fields(i)->AsString());
    q.Close();
    return rows;
  }
  const std::vector<std::pair<std::string, std::u16string>>& Statements() const { return FStatements; }

 private:
  std::unique_ptr<dve::TDVESession> FSession;
  std::unique_ptr<dve::TDVEDatabase> FDatabase;
  std::vector<std::pair<std::string, std::u16string>> FStatements;
};

SearchDatabase* gSearch = nullptr;

void SearchStatements(benchmark::State& state) {
  if (!gSearch) gSearch = new SearchDatabase;
  int64_t rows = 0;
  for (auto _ : state)
    for (const auto& [name, sql] : gSearch->Statements()) rows += gSearch->Walk(sql);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SearchStatements)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One search statement (by its place among the report rows), opened live as
// the search opens it and read whole: argument 1 is 0 for a reader that may
// move anywhere (an ordered join's rows are copied and sorted), 1 for one
// that reads once forward (they are handed on in the scanned table's
// primary index order). The rows alone are read, not their values: the
// values cost the same both ways. The cache is warm after the first run.
void SearchStatementForward(benchmark::State& state) {
  if (!gSearch) gSearch = new SearchDatabase;
  const auto& [name, statement] = gSearch->Statements().at(static_cast<size_t>(state.range(0)));
  state.SetLabel(name);
  // The search drops the statements' TOP, which it counts itself.
  std::u16string sql = statement;
  if (const size_t top = sql.find(u"TOP 1000000000 "); top != std::u16string::npos) sql.erase(top, 15);
  int64_t rows = 0;
  for (auto _ : state) rows = gSearch->Walk(sql, true, state.range(1) != 0, false);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SearchStatementForward)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 13, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv, [] {
    delete gSearch;
    gSearch = nullptr;
  });
}
