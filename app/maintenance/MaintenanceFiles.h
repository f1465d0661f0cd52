// The file work of the maintenance, window-free and through the file seam
// (so that a test can fail any write or sync, or crash): the backup copy of
// the live pair (the user database and the picture container), the
// restore's staging and swap, and the recovery the opening runs first.
//
// A backup pair is "<folder>/<name>.adb", ".cfs" (when a container is in
// use) and its check file ".sum" (sizes, CRC-32s, time), written last: a
// pair with its check file is whole. Each file is copied beside its target
// under a temporary name, synced, read back against the CRC-32 of what was
// read and only then renamed into place, the slot's earlier files standing
// aside until then, so that a failure at any point leaves every earlier
// backup as it was.
//
// A restore stages the chosen pair beside the live files and verifies it
// before anything is touched; the swap is a record in the data folder,
// written whole, that names what is staged: both files are renamed over the
// live ones and the record goes. A kill between the renames is finished by
// the recovery, which finds the record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/rtl/DateTime.h"

namespace dve {
class TDVEDatabase;
}

namespace dovra {

// What a maintenance step came to: done, or why not (one line, the
// system's or the check's words).
struct TFileOutcome {
  bool Done = false;
  std::u16string Reason;
};

// The live files and how to open them.
struct TLivePair {
  std::string Database;   // the user database ("…/Dovra.adb")
  std::string Container;  // the picture container; empty when none is in use
  // Puts the household's key on a database component (nothing when the
  // files are not encrypted).
  std::function<void(dve::TDVEDatabase&)> PutKey;
  std::string ContainerPassword;  // in the container's 8-bit code page
};

// ---- Names ----

// The time of a backup in its names: "20160305 120000".
std::u16string BackupStamp(platform::TDateTime now);
// "<product> - Backup Manual yyyymmdd hhnnss" and "<product> - Backup Auto 0<slot>".
std::u16string ManualBackupName(const std::u16string& product, platform::TDateTime now);
std::u16string AutoBackupName(const std::u16string& product, int32_t slot);
// The one slot rule: a slot outside 1 to 5 is 1; after 5 comes 1.
int32_t BackupSlot(int32_t stored);
int32_t NextBackupSlot(int32_t slot);

// The pair's files: the name's ".adb", ".cfs" and ".sum" in the folder.
struct TBackupFiles {
  std::string Database, Container, Sum;
};
TBackupFiles BackupFilesOf(const std::string& folder, const std::u16string& name);
// The pair of a chosen database file: its extension alone replaced.
TBackupFiles BackupFilesOfDatabase(const std::string& database);

// ---- Checks ----

// The engine's consistency walk of a closed database file opened read-only
// on a session of its own under the key; empty when whole, else the first
// problems in one line.
std::u16string DatabaseProblems(const std::string& file, const std::function<void(dve::TDVEDatabase&)>& putKey);
// The container check, read-only; empty when whole.
std::u16string ContainerProblems(const std::string& file, const std::string& password);
// The live pair checked before it is copied (no commit waiting beside the
// database, the consistency walk, the container check); empty when whole.
std::u16string LiveProblems(const TLivePair& live);
// The versions a closed database file's settings row carries (its release
// and its build), read on a session of its own under the key; nullopt when
// it has none or cannot be read.
struct TDatabaseVersions {
  std::u16string Release, Build;
};
std::optional<TDatabaseVersions> DatabaseVersions(const std::string& file,
                                                  const std::function<void(dve::TDVEDatabase&)>& putKey);
// The CRC-32 and size of a file read through the seam; nullopt when it
// cannot be read.
struct TFileSum {
  int64_t Size = 0;
  uint32_t Crc = 0;
};
std::optional<TFileSum> SumOfFile(const std::string& file);

// ---- Backup ----

// Copies the closed live pair into folder as name: the live files checked
// first (no journal beside, the consistency walk, the container check),
// the free space of the folder checked for both, then each file copied,
// verified and renamed as above, the check file last; the slot's earlier
// files stand aside (a record beside them names what the slot held) until
// the new pair is whole. Not done puts them back: every file of the folder
// as it was and no temporary file. The files are the user's alone (0600).
TFileOutcome BackupPair(const TLivePair& live, const std::string& folder, const std::u16string& name,
                        platform::TDateTime now);
// The check file of a pair against its files; empty when the pair is whole,
// else why not. A pair without a check file is not whole.
std::u16string PairProblems(const TBackupFiles& pair);

// ---- Restore ----

struct TRestoreRequest {
  TLivePair Live;
  std::string Chosen;        // the chosen database file (its ".cfs" and ".sum" beside it)
  std::string BackupFolder;  // where the safety backup goes
  std::u16string Product;    // names of the safety backup
  int32_t Slot = 1;          // the current automatic slot
  platform::TDateTime Now = 0;
  // A further check of the staged database after the consistency walk (the
  // versions): empty to go on, else why it is refused.
  std::function<std::u16string(const std::string& staged)> CheckStaged = {};
};
struct TRestoreOutcome {
  bool Done = false;
  std::u16string Reason;
  // The slot the safety backup went into (0: none made); the next one is
  // the slot to store.
  int32_t SafetySlot = 0;
};
// The chosen pair staged beside the live files and verified (its check file
// when present, the consistency walk under the key, the container check),
// the safety backup of the live pair into the current slot (the next one
// when the chosen file is the current slot's), then the swap. The live files
// must be closed. A refused restore leaves the live files as they were and
// no staged file.
TRestoreOutcome RestorePair(const TRestoreRequest& request);

// The staged copy of a live file and the data folder's swap record.
std::string StagedPathOf(const std::string& live);
std::string SwapRecordPathOf(const TLivePair& live);
// Where an archive is unpacked before its restore.
std::string UnpackFolderOf(const TLivePair& live);
// A verified copy of from staged for the live file (the live file is not
// touched); false with the reason, nothing staged.
bool StageFile(const std::string& from, const std::string& live, std::u16string& reason);
// What is staged for the live database (and the container, when given)
// swapped in through the swap record: done, refused with nothing changed
// and the staging gone, or (a rename failing) finished by the next
// opening's recovery.
TFileOutcome SwapInStaged(const TLivePair& live, bool container, bool database = true);

// The picture container repaired (corrupt files dropped) on a copy staged
// beside it, verified and put in its place by one rename, so that a kill
// leaves the old container or the repaired one; not done (the repair's own
// last word as the reason) leaves it as it was. Nothing without a container.
TFileOutcome RepairContainerFile(const TLivePair& live);
// Before the live files are opened: a whole swap record finishes its
// renames and goes; without one, staged copies, an unpacked archive and the
// temporary files of a copy cut short beside the live files are deleted. In
// the backup folder
// (when given) a slot left in change keeps its new pair when whole, else
// gets its earlier files back, and the temporary files of a copy cut short
// go.
void RecoverMaintenanceFiles(const TLivePair& live, const std::string& backupFolder = {});

}  // namespace dovra
