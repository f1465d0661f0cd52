// The reminder-file readers: at every tick each kind takes its newest
// settled file from the exchange folder, deletes the older ones, reads the
// file when its name is new and, for the detail kinds, marks the rows that
// have become due.
#pragma once

#include <string>
#include <vector>

#include "background/BackgroundState.h"

namespace dovra::background {

// A file is settled when its last write lies more than this before now.
inline constexpr int64_t kSettledSeconds = 5;
// The largest reminder file opened.
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 20;

// One reader: kind's rules over state, now being local time.
void ReadKind(TBackgroundState& state, reminder::Kind kind, double now);
// After the readers: "FA" becomes the number of monitors and an "FB" of -1
// the primary's index among the first ten (0 when none of them is).
// primaries holds one entry a monitor, true for the primary.
void CountMonitors(TBackgroundState& state, const std::vector<bool>& primaries);
// The seven readers in their order, then the monitors.
void RunReaders(TBackgroundState& state, double now, const std::vector<bool>& primaries);

// The local date-time of a file's last write (days since 1899-12-30).
double LocalDateTimeOf(int64_t seconds, int64_t nanoseconds);

}  // namespace dovra::background
