// One run of the music and film scan without its dialog: the search of the
// drives or the folder for each file type with a summary row each, the
// matching with the records of the mode and a row per record whose file is
// gone, then the reading of every new file into its result row. The dialog
// supplies its choices, texts, stop test and media player; a stopped run
// leaves no rows and an empty hv_book_sync.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/imports/MediaScan.h"
#include "app/imports/ScanRows.h"
#include "engine/components/DVETable.h"

namespace dovra {

struct TScanChoice {
  std::u16string Mode;                  // "disc" or "film"
  std::vector<std::string> Drives;      // drive mode: the roots searched ("/")
  std::optional<std::string> Folder;    // folder mode: the folder
  std::vector<std::string> Extensions;  // without their dots
  std::u16string Owner;
};

struct TScanTexts {
  std::u16string Head;         // the head row: "Tuesday, January 5, 2016 - 10:00"
  std::u16string Info, Error;  // the row types of summary and missing rows
  std::u16string Reference, Title;
  std::u16string Minute, Second;  // the length words
  std::u16string Today;           // "dd/mm/yyyy" with the user's separator
};

struct TScanSeams {
  TScanStopTest Stopped;
  // A film's length in milliseconds by the media player; nothing when it
  // cannot open or measure it.
  std::function<std::optional<int64_t>(const std::string& path)> PlayerLength;
  // Told once per film the player cannot measure ([M210001]).
  std::function<void(const std::string& path)> PlayerFailed;
  // What the dialog shows while the run goes (each optional): the phase
  // (100 search, 200 matching, 300 missing files, 400 reading), each search
  // step's root and mask with the files found so far, and each new file
  // before and after it is read.
  std::function<void(int32_t phase)> Phase;
  std::function<void(const std::string& root, const std::string& mask, int64_t found)> Searching;
  std::function<void(const std::string& path, int64_t row, int64_t rows)> Reading;
  std::function<void(const mediatags::TMediaTags& tags, const std::u16string& lengthText)> Read;
};

struct TScanResult {
  bool Stopped = false;
  int64_t Found = 0;
  std::vector<std::string> NewFiles;
  TScanRows Rows;
};

// hist and sync are the books data module's hv_book_hist and hv_book_sync.
// The sync rows stay for the report; the dialog empties them after it.
TScanResult RunScan(const TScanChoice& choice, const TScanTexts& texts, const TScanSeams& seams, dve::TDVETable& hist,
                    dve::TDVETable& sync);

// The length text of a new file, empty for none: a reader's seconds halves
// to even, a player's milliseconds div 1000, written only above 0.
std::u16string ScanLengthText(const mediatags::TMediaTags& tags, std::optional<int64_t> playerMilliseconds,
                              const TScanTexts& texts);

}  // namespace dovra
