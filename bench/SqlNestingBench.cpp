// Statements at the engine's nesting limit of 512 levels, and a long "||"
// chain of columns, through dvetool sql's statement runner on a database
// file: nested EXISTS, nested IN, scalar sub-queries, derived tables, a chain
// of joins with their conditions, and 3,000 columns concatenated. Each level
// should cost its own work only, so that each statement runs in well under a
// second; one that repeats the work of the levels inside it grows with the
// cube of its depth. Each statement is prepared and run whole every
// iteration, over a table of one row.
//
// The chain of 512 joins (Release, on a shared machine): about 2.0 s while
// the fields and field definitions of each result table were found by name
// by walking their lists, about 1.1 s once they are looked up by a table of
// their names; the next costs are the components' notifications and the
// engine definitions' look-up by name checksum.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/EngineBenchMain.h"
#include "bench/SqlPeers.h"

namespace {

using namespace dve::bench;

constexpr int32_t kLimit = 512;

std::string Exists() {
  std::string q = "SELECT k FROM one";
  for (int32_t i = 1; i < kLimit; ++i) q = "SELECT k FROM one WHERE EXISTS (" + q + ")";
  return q;
}

std::string In() {
  std::string q = "SELECT k FROM one";
  for (int32_t i = 1; i < kLimit; ++i) q = "SELECT k FROM one WHERE k IN (" + q + ")";
  return q;
}

std::string Scalar() {
  std::string q = "SELECT k FROM one";
  for (int32_t i = 1; i < kLimit; ++i) q = "SELECT (" + q + ") AS k FROM one";
  return q;
}

std::string Derived() {
  std::string q = "SELECT k FROM one";
  for (int32_t i = 1; i < kLimit; ++i) q = "SELECT q.k FROM (" + q + ") q";
  return q;
}

std::string Joins() {
  std::string q = "SELECT t0.k FROM one t0";
  for (int32_t i = 1; i < kLimit; ++i)
    q += " JOIN one t" + std::to_string(i) + " ON t" + std::to_string(i) + ".k = t" + std::to_string(i - 1) + ".k";
  return q;
}

std::string Concatenation() {
  std::string q = "SELECT b";
  for (int32_t i = 1; i < 3000; ++i) q += " || b";
  return q + " AS r FROM one";
}

// One database for all of them, made at the first; the engine's session
// goes before the engine stops.
std::unique_ptr<Folder> folder;
std::unique_ptr<EnginePeer> shared;

EnginePeer& Shared() {
  if (!shared) {
    folder = std::make_unique<Folder>();
    shared = std::make_unique<EnginePeer>(folder->File("nesting.adb"));
    shared->Exec("CREATE TABLE one (k INTEGER, b VARCHAR(4))");
    shared->Exec("INSERT INTO one VALUES (1, 'ab')");
  }
  return *shared;
}

void Run(benchmark::State& state, const std::string& sql) {
  try {
    EnginePeer& peer = Shared();
    for (auto _ : state)
      if (peer.Query(sql) != 1) throw std::runtime_error("not one row");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void Register(const char* name, std::string (*make)()) {
  benchmark::RegisterBenchmark(name, [make](benchmark::State& s) { Run(s, make()); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  Register("SqlNesting/Exists512", Exists);
  Register("SqlNesting/In512", In);
  Register("SqlNesting/Scalar512", Scalar);
  Register("SqlNesting/Derived512", Derived);
  Register("SqlNesting/Joins512", Joins);
  Register("SqlNesting/Concatenation3000", Concatenation);
  return dve::bench::RunEngineBenchmarks(argc, argv, [] {
    shared.reset();
    folder.reset();
  });
}
