// Container figures on a container of 10,000 small files: opening it for
// writing up to the end of its first write (the write claims the pages of
// every file's map first, so that no write can reach another file's pages),
// the same open without a write, and cfstool check over the whole container.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "container/ContainerFileSystem.h"
#include "tools/toolframe/ToolFrame.h"

namespace {

constexpr int kFiles = 10000;

// The container, made once for all figures and removed at exit.
class TenThousandFiles {
 public:
  TenThousandFiles()
      : FPath((std::filesystem::temp_directory_path() / ("dovra_container_bench_" + std::to_string(getpid()) + ".cfs"))
                  .string()) {
    cfs::TContainerFileSystem c(FPath, cfs::kModeCreate, "", "", "", cfs::cfsNone);
    std::string data(3000, 'p');
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "\\picture" + std::to_string(i) + ".jpg";
      const int32_t h = c.FileOpen(name, cfs::kOpenCreate, "", "", "");
      if (h < 0) throw std::runtime_error("cannot create " + name);
      data[0] = static_cast<char>(i);
      c.FileWrite(h, data.data(), static_cast<int32_t>(data.size()));
      c.FileClose(h);
    }
  }
  ~TenThousandFiles() {
    std::error_code ec;
    std::filesystem::remove(FPath, ec);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

const TenThousandFiles& Container() {
  static TenThousandFiles container;
  return container;
}

void BM_OpenForWriting(benchmark::State& state) {
  const std::string& path = Container().Path();
  for (auto _ : state) {
    cfs::TContainerFileSystem c(path, 2, "", "", "", cfs::cfsNone);
    benchmark::DoNotOptimize(c.DiskFree());
  }
}
BENCHMARK(BM_OpenForWriting)->Unit(benchmark::kMillisecond);

void BM_OpenForWritingAndFirstWrite(benchmark::State& state) {
  const std::string& path = Container().Path();
  const std::string data(3000, 'w');
  for (auto _ : state) {
    cfs::TContainerFileSystem c(path, 2, "", "", "", cfs::cfsNone);
    const int32_t h = c.FileOpen("\\picture1.jpg", cfs::kOpenReadWrite, "", "", "");
    if (h < 0 || c.FileWrite(h, data.data(), static_cast<int32_t>(data.size())) != static_cast<int32_t>(data.size()))
      state.SkipWithError("the write failed");
    c.FileClose(h);
  }
}
BENCHMARK(BM_OpenForWritingAndFirstWrite)->Unit(benchmark::kMillisecond);

void BM_CheckCommand(benchmark::State& state) {
  const std::string& path = Container().Path();
  const toolframe::Command* check = nullptr;
  for (const toolframe::Command& c : toolframe::Commands())
    if (std::strcmp(c.name, "check") == 0) check = &c;
  if (!check) {
    state.SkipWithError("no check command");
    return;
  }
  for (auto _ : state) {
    toolframe::Context context({path}, {});
    check->run(context);
    if (context.Out() != "ok\n") state.SkipWithError("the container is not sound");
  }
}
BENCHMARK(BM_CheckCommand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
