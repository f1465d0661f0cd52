// A test suite whose tests share one database file and one session of it,
// opened (and filled by the suite) before its first test and closed after
// its last: for suites whose table takes long to fill. A suite whose fill
// takes long even once opens a copy of a file made once per build and test
// run (OpenFilledDatabase).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/support/SharedFiles.h"
#include "tools/dvetool/tests/SqlScripts.h"
#include "tools/dvetool/tests/SwitchOff.h"

namespace dvetool::scripts {

// Suite is the derived suite, so that each has its own file.
template <class Suite>
class SharedDatabaseSuite : public ::testing::Test {
 protected:
  // Creates the file; the suite's SetUpTestSuite calls it first.
  static void OpenSharedDatabase(const char* fileName) {
    ForgetMemoryTables();
    folder = new dve::testing::TempFolder();
    connection = new Connection("main", platform::AnsiToWide(folder->File(fileName)), true);
  }
  // Opens a copy of the file that script's statements make of an empty
  // one: the test run's shared file (platform/tests/support/SharedFiles.h)
  // when it has one, else made here. A failing statement fails the suite
  // with its error. Its file name must be unique within the test program.
  static void OpenFilledDatabase(const char* fileName, const std::function<std::string()>& script) {
    ForgetMemoryTables();
    folder = new dve::testing::TempFolder();
    const std::string file = folder->File(fileName);
    const auto fill = [&](const std::string& path) {
      Connection filling("fill", platform::AnsiToWide(path), true);
      const std::string out = filling.Run(platform::Utf8ToUtf16(script()));
      if (filling.Failures().empty()) return;
      // The first failing statement's own error, named by the fill it ended
      // (anything that is no std::exception goes on as it was raised).
      try {
        std::rethrow_exception(filling.Failures().front());
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string("the fill of ") + fileName + " failed: " + e.what());
      }
    };
    if (!platform::testing::CopySharedFile(fileName, file, fill)) fill(file);
    ForgetMemoryTables();
    connection = new Connection("main", platform::AnsiToWide(file), false);
  }
  // The run that only makes the shared files runs no test.
  void SetUp() override {
    if (platform::testing::MakingSharedFiles()) GTEST_SKIP() << "this run makes the shared files only";
    ASSERT_NE(connection, nullptr) << "the suite's database was not made (see its set-up's failure)";
  }
  static void TearDownTestSuite() {
    delete connection;
    connection = nullptr;
    delete folder;
    folder = nullptr;
  }
  // What the statements printed.
  static std::string Run(const std::string& sql) { return connection->Run(platform::Utf8ToUtf16(sql)); }
  // What the statements printed, and how much count grew meanwhile.
  static std::string Counted(const std::string& sql, const std::atomic<uint64_t>& count, uint64_t& grown) {
    const uint64_t before = count.load();
    std::string out = Run(sql);
    grown = count.load() - before;
    return out;
  }
  // What the statements printed with the switch on, how much count grew
  // meanwhile, and what they printed with it off: a shortcut and the path
  // it shortcuts.
  struct TBothWays {
    std::string On, Off;
    uint64_t Grown = 0;
  };
  static TBothWays BothWays(const std::string& sql, const std::atomic<uint64_t>& count, std::atomic<bool>& on) {
    TBothWays out;
    out.On = Counted(sql, count, out.Grown);
    TSwitchOff off{on};
    out.Off = Run(sql);
    return out;
  }

  static inline dve::testing::TempFolder* folder = nullptr;
  static inline Connection* connection = nullptr;
};

}  // namespace dvetool::scripts
