// What the maintenance forms run over the program's live files, with the
// main window's busy state, hint and bars and the shutdown screen's step:
// each command closes the live files (the search's reads ahead ended
// first), does its file work through the window-free routines and opens
// the files again as the opening does, whatever it came to. A failure is
// not done with its reason; nothing here asks or tells the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/maintenance/MaintenanceFiles.h"
#include "app/maintenance/MaintenanceJobs.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

class TMainWindowServices;

// The program's live files as the start-up gives them (their close, their
// opening again, the compaction); none before, when every command is not
// done.
void SetProgramMaintenanceLinks(const TMaintenanceLinks& links);
void ClearProgramMaintenanceLinks();
const TMaintenanceLinks* ProgramMaintenanceLinks();

// The caption of a tile of the maintenance form (bt_backup, bt_compact,
// bt_cleanrefs, bt_restore, bt_emptydb), the step name the routines show,
// from the form when it exists, else from its text.
std::u16string MaintenanceStep(TMainWindowServices& w, const char16_t* tile);

// The shutdown screen's step while it shows: the tile's step name and
// " ...", or nothing for nullptr.
void ShowShutdownStep(TMainWindowServices& w, const char16_t* tile);

// A kind of backup: "Manual" (stamped) or "Auto" (the slot's name).
enum class TBackupKind { Manual, Auto };

// The backup of the live pair into folder (empty: the backup folder). Tells
// its step as it starts; writes no date.
TFileOutcome BackupLive(TMainWindowServices& w, TBackupKind kind, const std::u16string& folder, int32_t slot,
                        platform::TDateTime now);
// The compaction of the user database, then the picture container's
// repair, shown " (1/2)" and " (2/2)".
TFileOutcome CompactLive(TMainWindowServices& w);
// The clean-up of look-up values, the bars moving with its steps and the
// hint showing the row of each walk ("(i/n)"), at most ten times a second.
TFileOutcome CleanLive(TMainWindowServices& w);

// The restore of a chosen backup (or a move archive): staged and verified
// before anything is touched, the versions of the staged database held
// against the program's (a mismatch told as the opening tells it), the
// safety backup into slot (the next one when the chosen file is slot's),
// the swap. The files are opened again after it, the new ones when done.
TRestoreOutcome RestoreLive(TMainWindowServices& w, const std::u16string& chosen, bool archive, int32_t slot,
                            platform::TDateTime now);

// The move archive of the live pair into the folder.
TFileOutcome ArchiveLive(TMainWindowServices& w, const std::u16string& folder, platform::TDateTime now,
                         std::u16string& archive);

// The emptying of the whole database with its six steps shown " (1/6)" to
// " (6/6)". The record of the master applied last goes, so that the next
// start upgrades the emptied data once from the shipped master and records
// that one; an emptied copy is never taken as a master.
TFileOutcome EmptyLiveDatabase(TMainWindowServices& w, platform::TDateTime now);

// The settings row's field written and posted (a date of a last run, the
// slot).
void StoreSettingDate(const char16_t* field, platform::TDateTime value);
void StoreSettingInt(const char16_t* field, int32_t value);
platform::TDateTime SettingDate(const char16_t* field);
int32_t SettingInt(const char16_t* field);

// The reason of a refused restore on a second line after the text.
std::u16string WithReason(const std::u16string& text, const std::u16string& reason);

}  // namespace dovra
