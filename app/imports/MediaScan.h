// The window-free steps of the music and film scan: the search of a drive
// or folder tree for masks, the summary texts, the matching of the files
// found with the records' file texts, and the records whose file is gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dovra {

// Asked before each folder and file: true ends the step. The scan dialog
// lets its message queue run in it and answers its stop flag.
using TScanStopTest = std::function<bool()>;

// Finds files by mask (letter case aside) under folders, in name order.
// A name beginning "." is a hidden folder and is not entered (hidden files
// count); no link to a folder is followed, each folder is visited once,
// an unreadable one is skipped, and another file system is entered only
// when it is a disk file system.
class TMediaSearch {
 public:
  explicit TMediaSearch(TScanStopTest stopped) : FStopped(std::move(stopped)) {}

  // The files found by this search, added to Files(); their number.
  int64_t Search(const std::string& folder, const std::string& mask);
  const std::vector<std::string>& Files() const { return FFiles; }
  void Clear();

 private:
  void Walk(const std::string& folder, const std::string& mask, dev_t parent, bool first);

  TScanStopTest FStopped;
  std::vector<std::string> FFiles;
  std::set<std::pair<dev_t, ino_t>> FVisited;
};

// "/ *.mp3 : 12" for a drive, "/home/ann/Music/*.mp3 : 12" for a folder.
std::u16string DriveSummaryText(const std::string& drive, const std::string& mask, int64_t count);
std::u16string FolderSummaryText(const std::string& folder, const std::string& mask, int64_t count);

struct TScanRecord {
  std::u16string FileText;  // the record's file, or its reference and title when it names none
  std::u16string Key;       // hv_book_hist_id as text
};

// The files no record names, in finding order: paths compare exactly.
std::vector<std::string> NewFiles(const std::vector<std::string>& files, const std::vector<TScanRecord>& records,
                                  const TScanStopTest& stopped);
// The records whose file is not a file on a fixed drive, in order.
std::vector<TScanRecord> MissingFiles(const std::vector<TScanRecord>& records, const TScanStopTest& stopped);

}  // namespace dovra
