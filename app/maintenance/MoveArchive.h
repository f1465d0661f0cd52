// The archive that moves the user's data to another computer: one zip file
// "<product> - Backup <yyyymmdd hhnnss>.dovra" holding the closed live
// database and picture container as "<stem>.adb" and "<stem>.cfs", stored
// uncompressed (both are encrypted already). It is written under a
// temporary name through the file seam, its entries read back against the
// CRC-32s of the files, and only then renamed; no loose copies are left.
//
// Reading treats the archive as hostile: at most two entries, exactly one
// ".adb" and at most one ".cfs", whatever the archive's name, names with no
// folder steps out, no more bytes than the data folder has free; they are
// unpacked beside the live files and restored as a chosen pair is (staged,
// verified, the safety backup, the swap).
#pragma once

#include <string>

#include "app/maintenance/MaintenanceFiles.h"

namespace dovra {

// "<product> - Backup yyyymmdd hhnnss".
std::u16string MoveArchiveStem(const std::u16string& product, platform::TDateTime now);

struct TArchiveOutcome {
  bool Done = false;
  std::u16string Reason;
  std::string Archive;  // the archive written
};
// The archive of the closed live pair in folder (the live files checked
// first as for a backup); not done leaves no archive and no temporary file.
TArchiveOutcome WriteMoveArchive(const TLivePair& live, const std::string& folder, const std::u16string& product,
                                 platform::TDateTime now);

// The restore of an archive: request.Chosen names the archive.
TRestoreOutcome RestoreMoveArchive(const TRestoreRequest& request);

}  // namespace dovra
