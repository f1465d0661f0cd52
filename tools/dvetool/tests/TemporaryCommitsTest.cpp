// The temporary tables a statement fills (the rows a grouping, an order or a
// DISTINCT sorts through an index) commit their keys once at the end of the
// fill, not once a row: the same statements over 200 and over 20,000 rows
// take the same few temporary commits and give the rows the statements
// define. A fill that fails part-way leaves nothing that a later statement
// sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

constexpr int kSmall = 200;
constexpr int kLarge = 20000;

// Table tN of n rows: k = 1 .. n, g = k % 5, v = (k * 7919) % n (each of
// 0 .. n - 1 once), s the text of k but 'bad' at k = n / 2.
int64_t VOf(int64_t k, int n) {
  return (k * 7919) % n;
}

class TemporaryCommits : public SharedDatabaseSuite<TemporaryCommits> {
 protected:
  static void SetUpTestSuite() {
    OpenSharedDatabase("fills.adb");
    for (int n : {kSmall, kLarge}) {
      const std::string t = Table(n);
      std::string script = "CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, g INTEGER, v INTEGER, s VARCHAR(10));\n";
      script += "START TRANSACTION;\n";
      for (int k = 1; k <= n; ++k)
        script += "INSERT INTO " + t + " VALUES (" + std::to_string(k) + ", " + std::to_string(k % 5) + ", " +
                  std::to_string(VOf(k, n)) + ", '" + (k == n / 2 ? std::string("bad") : std::to_string(k)) + "');\n";
      script += "COMMIT;\n";
      Run(script);
    }
  }
  static std::string Table(int n) { return "t" + std::to_string(n); }
  // The statement's output and the temporary commits it took.
  static std::string Measured(const std::string& sql, uint64_t& commits) {
    return Counted(sql, dve::DVEWorkCounts().TemporaryCommits, commits);
  }
};

TEST_F(TemporaryCommits, AFillCommitsItsTableOnceWhateverItsRows) {
  struct Case {
    const char* name;
    std::string (*sql)(const std::string& table);
    std::string (*expected)(int n);
  };
  const Case cases[] = {
      {"grouping",
       [](const std::string& t) { return "SELECT g, COUNT(*) AS c, SUM(k) AS s FROM " + t + " GROUP BY g;"; },
       [](int n) {
         std::string out = "g\tc\ts\n";
         for (int g = 0; g < 5; ++g) {
           int64_t count = 0, sum = 0;
           for (int64_t k = 1; k <= n; ++k)
             if (k % 5 == g) ++count, sum += k;
           out += std::to_string(g) + "\t" + std::to_string(count) + "\t" + std::to_string(sum) + "\n";
         }
         return out + "(5 rows)\n";
       }},
      {"order on a column without index",
       [](const std::string& t) { return "SELECT TOP 3 k, v FROM " + t + " ORDER BY v DESC;"; },
       [](int n) {
         std::string out = "k\tv\n";
         for (int64_t v = n - 1; v >= n - 3; --v)
           for (int64_t k = 1; k <= n; ++k)
             if (VOf(k, n) == v) out += std::to_string(k) + "\t" + std::to_string(v) + "\n";
         return out + "(3 rows)\n";
       }},
      {"sub-query",
       [](const std::string& t) {
         return "SELECT COUNT(*) AS c FROM " + t + " WHERE k IN (SELECT v FROM " + t + " WHERE g = 1);";
       },
       [](int n) {
         int64_t count = 0;
         for (int64_t k = 1; k <= n; ++k)
           if (k % 5 == 1 && VOf(k, n) >= 1) ++count;
         return "c\n" + std::to_string(count) + "\n(1 rows)\n";
       }},
  };
  for (const Case& c : cases) {
    uint64_t small = 0, large = 0;
    EXPECT_EQ(Measured(c.sql(Table(kSmall)), small), c.expected(kSmall)) << c.name;
    EXPECT_EQ(Measured(c.sql(Table(kLarge)), large), c.expected(kLarge)) << c.name;
    // Before, a row's keys were a commit each: 20,000 and more.
    EXPECT_EQ(small, large) << c.name;
    EXPECT_LE(large, 6u) << c.name;
  }
}

// The cast fails at k = n / 2, half-way through the ordered fill; the
// statements after it answer as on a table never touched.
TEST_F(TemporaryCommits, AFillThatFailsPartWayLeavesNothingBehind) {
  const std::string t = Table(kLarge);
  const std::string grouping = "SELECT g, COUNT(*) AS c FROM " + t + " GROUP BY g;";
  const std::string counts = Run(grouping);
  for (int round = 0; round < 2; ++round) {
    Run("SELECT k, CAST(s AS INTEGER) AS q FROM " + t + " ORDER BY q;");
    ASSERT_EQ(connection->Failures().size(), 1u);
    try {
      std::rethrow_exception(connection->Failures()[0]);
    } catch (const dve::EDVEException& e) {
      EXPECT_EQ(e.NativeError, 30051);
    } catch (...) {
      ADD_FAILURE() << "not an engine error";
    }
    EXPECT_EQ(Run(grouping), counts);
    EXPECT_EQ(Run("SELECT TOP 2 k, CAST(s AS INTEGER) AS q FROM " + t + " WHERE k <> " + std::to_string(kLarge / 2) +
                  " ORDER BY q DESC;"),
              "k\tq\n20000\t20000\n19999\t19999\n(2 rows)\n");
  }
}

}  // namespace
