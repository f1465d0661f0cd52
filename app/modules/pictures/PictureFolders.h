// The picture folder's tree against the catalogue without a window: the folder walk with its
// stamps, the counting pass that brings the folder table up to date and lists the new pictures,
// and the load that registers them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/modules/pictures/SmallCopies.h"
#include "app/modules/pictures/hv9010.h"

namespace dovra {

class TMainWindowServices;

struct TWalkedFolder {
  std::u16string Path;   // ending in "/"
  std::u16string Stamp;  // the folder's own modification time, local, "yyyymmddhhnnss"
};

struct TFolderWalk {
  std::vector<TWalkedFolder> Folders;    // a folder before its sub-folders, sub-folders by name
  std::vector<std::u16string> Unlisted;  // folders whose listing failed (their known sub-folders stay)
  bool Accepted = true;                  // fewer than 1000 folders
};

// The seam of a folder's listing: false makes it fail (a test's unreadable folder).
using TListingSeam = std::function<bool(const std::string& folder)>;

// The walk from root: "." names are not entered, a path holding "iPod Photo Cache" (exact case) is
// not listed, links are followed but a folder met again is not entered; at most 1000 folders.
TFolderWalk DirSearch(const std::u16string& root, const TListingSeam& seam = {});

// The picture files directly in the folder ("*.jpg" and "*.jpeg", any case, hidden ones too); a
// name that is not valid UTF-8 is left out and counted in skipped.
std::vector<std::u16string> PictureFiles(const std::u16string& folder, int32_t* skipped = nullptr);

struct TNewPicture {
  std::u16string Folder;  // ending in "/"
  std::u16string Name;
};

struct TPassOptions {
  std::u16string AllCaption;    // the first album's caption
  std::u16string OtherCaption;  // the album of pictures without a usable year
  TListingSeam Seam;
};

struct TPassResult {
  int32_t NewPictures = 0;  // -1: the tree has 1000 folders or more (automatic update switched off)
  int32_t FoldersToScan = 0;
  int32_t TooLong = 0;   // pictures whose path does not fit its column, never registered
  int32_t BadNames = 0;  // pictures whose name is not valid UTF-8, never registered
  std::vector<TNewPicture> Pictures;
  std::vector<std::u16string> Scanned;
};

// type 0 counts only (the module start), 1 prepares a synchronisation's load. Folder states: 0 up
// to date, 1 found unchanged (during the pass), 2 pending, 3 to scan; vanished folders go with
// their pictures.
TPassResult Imag_Search_Number_Of_files(TMainWindowServices& window, Tdm9010& dm, int32_t type,
                                        const TPassOptions& options);

struct TLoadSteps {
  std::function<bool()> Stopped;  // asked before each picture (after the window's messages)
  std::function<void(int32_t done, int32_t total)> Progress;
  TCopyNumbers Numbers;
};

// Registers the pass's pictures with the "-" categories; a load that is not stopped sets every
// folder to 0, a stopped one leaves them pending. The number registered.
int32_t Imag_Load_Files(TMainWindowServices& window, Tdm9010& dm, const TPassResult& pass, const TLoadSteps& steps);

// The automatic update's count at the module's start: the default rows, then, with the automatic
// update on and the settings saved once, the counting pass over an existing root (a missing root
// switches the automatic update off). The number is stored in hv_imag_main_totals_new; -1 for a
// tree that is too large (which counts as none).
int32_t CheckNewPictures(TMainWindowServices& window, Tdm9010& dm, const std::u16string& picturesFolder,
                         platform::TDateTime now, const TPassOptions& options);

enum class TSyncEnd { Done, MissingRoot, TooManyFolders };

// A synchronisation without its window: the folder table emptied, the counting pass, the load,
// the vanished pictures dropped, the albums rebuilt, unused categories deleted and the run's start
// stored as the last update. A missing root changes nothing.
TSyncEnd Synchronise(TMainWindowServices& window, Tdm9010& dm, platform::TDateTime start, const TPassOptions& options,
                     const TLoadSteps& steps, int32_t* loaded = nullptr);

}  // namespace dovra
