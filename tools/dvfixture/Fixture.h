// The test database: a copy of the master, keeping its encryption, with a
// number of records in the main table of every module and mode, and the
// look-ups, counters and linked rows those records need, as the modules'
// forms would have written them. Its content depends only on the seed, the
// count, the day and the master.
#pragma once

#include <cstdint>
#include <string>

namespace dvfixture {

struct FixtureSettings {
  std::string Master;  // the master database to copy
  std::string Out;     // the database to write
  uint64_t Seed = 1;
  int32_t Records = 10000;  // per module and mode
  // The day the dates are drawn around (days since 1899-12-30).
  double Today = 0;
  // A picture container to write with the covers of one book, disc and
  // film in ten (flagged in their records); none: no record has a cover.
  std::string Covers;
  std::string CoversPassword;
};

// Writes Out (and Covers); a failure leaves no file behind and an Out (and
// Covers) of before as it was. Raises std::runtime_error with the reason.
void MakeFixture(const FixtureSettings& settings);

}  // namespace dvfixture
