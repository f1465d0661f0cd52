/*
 * Carries out a whole scan in a fixed order: the search per root and file type, the matching with
 * the records, a row for each record whose file is gone, and the reading of the new files into
 * result rows. The files found feed the matching, and the records read there serve the missing
 * files too. Head and summary rows go into the sync table while the run goes, so it is emptied
 * first. After a stop the remaining steps are passed over, and one test at the end throws the
 * partial results away.
 */
#include "app/imports/ScanRun.h"

#include "app/imports/ScanSync.h"
#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaTags.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

std::u16string ScanLengthText(const mediatags::TMediaTags& tags, std::optional<int64_t> playerMilliseconds,
                              const TScanTexts& texts) {
  int64_t seconds = 0;
  // The tags' own duration wins over the player's. A player's 2500 ms give 2 seconds; 900 ms give
  // 0 and so an empty text.
  if (tags.Duration) {
    seconds = mediatags::ReaderSeconds(*tags.Duration);
  } else if (playerMilliseconds) {
    seconds = *playerMilliseconds / 1000;
    if (seconds <= 0) return {};
  } else {
    return {};
  }
  return mediatags::MediaLengthText(seconds, texts.Minute, texts.Second);
}

TScanResult RunScan(const TScanChoice& choice, const TScanTexts& texts, const TScanSeams& seams, dve::TDVETable& hist,
                    dve::TDVETable& sync) {
  TScanResult result;
  // The test must stay true once it was true: a step cut short returns a partial list, and only
  // the next question here keeps that list from being used.
  const auto stopped = [&] { return seams.Stopped && seams.Stopped(); };
  const auto phase = [&](int32_t step) {
    if (seams.Phase) seams.Phase(step);
  };
  ClearScanSync(sync);
  AppendScanSync(sync, choice.Mode, {.Type = texts.Info, .Text = texts.Head, .HistId = {}});

  // The search: per drive (or the folder) and type, a summary row.
  phase(100);
  TMediaSearch search(seams.Stopped);
  const std::vector<std::string> roots = choice.Folder ? std::vector<std::string>{*choice.Folder} : choice.Drives;
  for (const std::string& root : roots) {
    for (const std::string& extension : choice.Extensions) {
      // This leaves the inner loop alone; the next root asks again and leaves at once too.
      if (stopped()) break;
      const std::string mask = "*." + extension;
      if (seams.Searching) seams.Searching(root, mask, static_cast<int64_t>(search.Files().size()));
      // The root "-" stands for no place chosen: it is not searched but still gets its summary
      // row, with 0.
      const int64_t count = root == "-" ? 0 : search.Search(root, mask);
      const std::u16string text =
          choice.Folder ? FolderSummaryText(root, mask, count) : DriveSummaryText(root, mask, count);
      AppendScanSync(sync, choice.Mode, {.Type = texts.Info, .Text = text, .HistId = {}});
    }
  }
  result.Found = static_cast<int64_t>(search.Files().size());

  // The matching and the missing files.
  std::vector<TScanRecord> records;
  if (!stopped()) {
    phase(200);
    records = ScanRecords(hist, choice.Mode, texts.Reference, texts.Title, seams.Stopped);
    result.NewFiles = NewFiles(search.Files(), records, seams.Stopped);
  }
  if (!stopped()) {
    phase(300);
    for (const TScanRecord& record : MissingFiles(records, seams.Stopped)) {
      int64_t key = 0;
      // A key that is no number or lies outside 32 bits, such as 3000000000, still gets its row,
      // but without an id.
      const bool numbered = mediatags::DecimalNumber(record.Key, key) && key >= INT32_MIN && key <= INT32_MAX;
      AppendScanSync(sync, choice.Mode,
                     {.Type = texts.Error,
                      .Text = record.FileText,
                      .HistId = numbered ? std::optional<int32_t>(static_cast<int32_t>(key)) : std::nullopt});
    }
  }

  // The reading of every new file.
  if (!stopped()) phase(400);
  int64_t row = 0;
  for (const std::string& path : result.NewFiles) {
    if (stopped()) break;
    if (seams.Reading) seams.Reading(path, ++row, static_cast<int64_t>(result.NewFiles.size()));
    const mediatags::TMediaTags tags = mediatags::ReadMediaTags(path);
    std::optional<int64_t> played;
    if (tags.NeedsPlayer && seams.PlayerLength) {
      played = seams.PlayerLength(path);
      if (!played && seams.PlayerFailed) seams.PlayerFailed(path);
    }
    const std::u16string length = ScanLengthText(tags, played, texts);
    if (seams.Read) seams.Read(tags, length);
    result.Rows.Append(ScanRowOf(path, tags, choice.Owner, texts.Today, length));
  }

  if (stopped()) {
    // Nothing of a stopped run is imported or reported.
    result.Stopped = true;
    result.NewFiles.clear();
    result.Rows.Clear();
    result.Found = 0;
    ClearScanSync(sync);
  }
  return result;
}

}  // namespace dovra
