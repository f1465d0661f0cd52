// Opening the user's data at the start: the folders derived from the data
// folder, the shipped master put in place, the user database made from it
// on the first run or upgraded when a new master came, opened for the run
// with its key, the stored folders repaired, and the picture container
// opened (made, with the loose pictures moved in, when missing); then the
// versions compared. Every refusal shows its message and answers false,
// which stops the start.
#pragma once

#include <filesystem>
#include <string>

namespace dovra {

class TMainWindowServices;
class Tfm9940;

// Before the conversion and the opening: the build's master (found from
// the program file) copied in as "DvMaster.adb" when it differs from
// master/DvMasterDone.adb or that is missing. False when it cannot be.
bool PlaceShippedMaster(TMainWindowServices& w, const std::filesystem::path& programFile);

// The opening; true when the user database is open for the run. Sets the
// folders, vgs_db_lang, vgb_first_run, vgb_upgraded, vgo_cfs and
// vgb_cfs_open.
bool proc_Global_Open_Dovra_DB(TMainWindowServices& w, Tfm9940& fm9940);

// The database's versions against the program's ("start": the splash's,
// "restore": the last check's), compared as texts; M100099 otherwise.
bool Dovra_Version_Check(TMainWindowServices& w, const std::u16string& vps_type);

// The run's hold on the data folder ("dovra.lock"), taken by the opening;
// let go for a test or at the end of the run.
void ReleaseDataFolder();

}  // namespace dovra
