// A test suite whose tests share one database file and one session of it,
// opened (and filled by the suite) before its first test and closed after
// its last: for suites whose table takes long to fill.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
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
