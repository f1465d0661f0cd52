// The benchmarks' test database: dvfixture's file of 10,000 records per
// module and mode (seed 1, the tool's default day) from the build tree's
// master, made in the benchmarks' set-up in a folder of the build tree, and
// made again only when the master or the tool is newer than it. Tests use
// their own files of 200 records.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace dovra::bench {

inline std::string TenThousandRecordDatabase() {
  namespace fs = std::filesystem;
  const fs::path folder = DOVRA_BENCH_FIXTURE_DIR;
  const fs::path file = folder / "Dovra.adb";
  const auto newer = [&](const fs::path& source) { return fs::last_write_time(source) > fs::last_write_time(file); };
  if (fs::exists(file) && !newer(DOVRA_BENCH_MASTER) && !newer(DVFIXTURE_PATH)) return file.string();
  fs::create_directories(folder);
  const std::string command = std::string("'") + DVFIXTURE_PATH + "' '" + DOVRA_BENCH_MASTER + "' '" + file.string() +
                              "' --seed 1 --records 10000";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("dvfixture failed: " + command);
  return file.string();
}

}  // namespace dovra::bench
