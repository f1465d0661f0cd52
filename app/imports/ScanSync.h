// The scan's rows in the books data module: the disc or film records it
// compares the files with (hv_book_hist), and the rows of one run that its
// report lists (hv_book_sync: the head row, a summary row per search step,
// a row per record whose file is gone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/imports/MediaScan.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"

namespace dovra {

// The records of the mode in table order: each its file, or when it names
// none its reference and title under their captions ("Ref.: 12/Title:
// Song"), and its key. A set stop flag ends the walk.
std::vector<TScanRecord> ScanRecords(dve::TDVETable& hist, const std::u16string& mode,
                                     const std::u16string& referenceCaption, const std::u16string& titleCaption,
                                     const TScanStopTest& stopped);

// The file types of the mode from hv_book_synctype, by extension (without
// the dot), through the books data module's query.
std::vector<std::string> ScanExtensions(dve::TDVEQuery& synctype, const std::u16string& mode);

struct TScanSyncRow {
  std::u16string Type;  // the head and summary rows' info text, or the missing rows' error text
  std::u16string Text;
  std::optional<int32_t> HistId;
};

// Empties hv_book_sync (before and after every run).
void ClearScanSync(dve::TDVETable& sync);
// One row of the mode; texts longer than their columns are cut, so that a
// long path cannot fail the run.
void AppendScanSync(dve::TDVETable& sync, const std::u16string& mode, const TScanSyncRow& row);

}  // namespace dovra
