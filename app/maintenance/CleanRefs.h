// The clean-up of look-up values, window-free: every look-up row that no
// record uses any more goes. Mark and sweep over the "<table>_clean"
// flags: each main table is read once for the keys (and reference letters)
// its rows use, each look-up table is walked once to set its flags, and the
// 35 sweep statements delete the rows left unmarked, all in one transaction,
// so that a failure or a kill anywhere deletes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dve {
class TDVEDatabase;
}

namespace dovra {

// Where the clean-up stands: the step ("syst", "book", "author", "peop",
// "comp", "docs", "pass", "todo", "medc", "bank", "plan", "delete"), the
// bar's position (0 to 100), the row of the main table being read and its
// count (0 outside a walk), and the sweep statement about to run (1 to 35,
// else 0). Called often: the caller throttles what it shows.
struct TCleanProgress {
  std::u16string_view Step;
  int32_t Position = 0;
  int32_t Row = 0;
  int32_t Rows = 0;
  int32_t Statement = 0;
};

// The sweep's statements in their order, one a table.
const std::vector<std::u16string>& CleanSweepStatements();

// Cleans the open user database (its tables may be open too). An error
// rolls the whole clean-up back and goes on to the caller.
void CleanLookUpValues(dve::TDVEDatabase& db, const std::function<void(const TCleanProgress&)>& progress = {});

}  // namespace dovra
