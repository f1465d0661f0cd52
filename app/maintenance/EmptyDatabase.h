// The emptying of the whole database, window-free: a fresh database that
// keeps the program's own data. It works on a copy staged beside the live
// database: the tables of kind "E" emptied, those of kind "S" emptied and
// refilled from the backup taken first, the owner profile, the folders and
// the settings row made anew with their defaults; the picture container is
// a new empty one of the same password; both are verified and swapped in
// as a restore is, so that a kill at any moment leaves the old data or the
// new, whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance/MaintenanceFiles.h"

namespace dovra {

struct TEmptyDatabaseRequest {
  TLivePair Live;            // closed
  std::string BackupFolder;  // where "<product> - Backup Empty" goes
  std::u16string Product = u"Dovra";
  // Where the emptied database goes as the next start's master; none when
  // empty.
  std::string Master;
  // The reminder files' folder ("dvbg*.txt" go); none when empty.
  std::string Background;
  platform::TDateTime Now = 0;
  // Each step (1 to 6) as it starts, with the table in work when there is one.
  std::function<void(int32_t step, const std::u16string& table)> Progress;
};

TFileOutcome EmptyDatabase(const TEmptyDatabaseRequest& request);

// A field of the new settings row: its value by kind.
struct TSettingDefault {
  enum class TKind { Bool, Int, Double, Text, FirstOfYear, Kept, KeptWebsite };
  const char16_t* Field;
  TKind Kind;
  int32_t Int = 0;  // Bool and Int
  const char16_t* Text = u"";
};
const std::vector<TSettingDefault>& SettingDefaults();

}  // namespace dovra
