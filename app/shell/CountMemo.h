// The start screen's counts kept with the change counters of the tables
// they were read from, so that a refresh reads a table again only after a
// commit changed it (by this program or another one: the counters are the
// file's).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseTableState.h"

namespace dovra {

class TCountMemo {
 public:
  using TStates = std::vector<dve::TDVETableState>;

  // The values kept for sql on database while its tables were in states;
  // nullptr when none are.
  const std::vector<int64_t>* Find(const std::u16string& database, const std::u16string& sql,
                                   const TStates& states) const {
    if (database != FDatabase) return nullptr;
    const auto it = FEntries.find(sql);
    return it != FEntries.end() && it->second.States == states ? &it->second.Values : nullptr;
  }
  // The values read by sql, with the states read before the statement ran
  // (a commit in between leaves newer states, which find nothing).
  void Keep(const std::u16string& database, const std::u16string& sql, const TStates& states,
            std::vector<int64_t> values = {}) {
    if (database != FDatabase) {
      FEntries.clear();
      FDatabase = database;
    }
    FEntries[sql] = {states, std::move(values)};
  }
  void Forget(const std::u16string& sql) { FEntries.erase(sql); }
  void Clear() {
    FEntries.clear();
    FDatabase.clear();
  }

 private:
  struct TEntry {
    TStates States;
    std::vector<int64_t> Values;
  };
  std::u16string FDatabase;
  std::map<std::u16string, TEntry> FEntries;
};

}  // namespace dovra
