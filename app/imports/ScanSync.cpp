/*
 * Reads the scan's input from the books tables and writes its report rows. ScanRecords gives the
 * records of one mode and ScanExtensions the file types to search. ClearScanSync empties and
 * closes the row table, and AppendScanSync opens it again when needed, so a run clears first and
 * appends afterwards.
 */
#include "app/imports/ScanSync.h"

#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

constexpr size_t kTextColumn = 250;
constexpr size_t kTypeColumn = 100;

// Sizes count UTF-16 units. With a size of 250, a high surrogate in the 250th unit is dropped
// together with its other half, which leaves 249.
std::u16string Cut(const std::u16string& text, size_t size) {
  if (text.size() <= size) return text;
  // Never half a surrogate pair.
  size_t end = size;
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return text.substr(0, end);
}

}  // namespace

std::vector<TScanRecord> ScanRecords(dve::TDVETable& hist, const std::u16string& mode,
                                     const std::u16string& referenceCaption, const std::u16string& titleCaption,
                                     const TScanStopTest& stopped) {
  std::vector<TScanRecord> records;
  // The table is opened if need be and stays open; the walk moves its cursor.
  if (!hist.Active()) hist.Open();
  for (hist.First(); !hist.Eof(); hist.Next()) {
    if (stopped && stopped()) break;
    if (hist.FieldByName(u"hv_book_hist_disc")->AsString() != mode) continue;
    std::u16string file = hist.FieldByName(u"hv_book_hist_discfile")->AsString();
    // A record that names no file still gets a readable text, so its row can be recognised in the
    // report.
    if (file.empty()) {
      file = referenceCaption + u": " + hist.FieldByName(u"hv_book_hist_reference")->AsString() + u"/" + titleCaption +
             u": " + hist.FieldByName(u"hv_book_hist_title")->AsString();
    }
    records.push_back({.FileText = file, .Key = hist.FieldByName(u"hv_book_hist_id")->AsString()});
  }
  return records;
}

std::vector<std::string> ScanExtensions(dve::TDVEQuery& synctype, const std::u16string& mode) {
  // The query may still be open from an earlier use, so it is closed before its text changes.
  synctype.Close();
  synctype.SetSQLText(
      u"SELECT TOP 1000000000 hv_book_synctype.hv_book_synctype_extension myfield from hv_book_synctype\n"
      u"where hv_book_synctype.hv_book_synctype_bookdiscfilm = :mode\n"
      u"order by hv_book_synctype.hv_book_synctype_extension");
  synctype.ParamByName(u"mode")->SetAsWideString(mode);
  synctype.Open();
  std::vector<std::string> extensions;
  for (synctype.First(); !synctype.Eof(); synctype.Next()) {
    extensions.push_back(platform::Utf16ToUtf8(synctype.FieldByName(u"myfield")->AsString()));
  }
  synctype.Close();
  return extensions;
}

void ClearScanSync(dve::TDVETable& sync) {
  sync.Close();
  sync.EmptyTable();
}

void AppendScanSync(dve::TDVETable& sync, const std::u16string& mode, const TScanSyncRow& row) {
  if (!sync.Active()) sync.Open();
  sync.Append();
  sync.FieldByName(u"hv_book_sync_discfilm")->SetAsString(mode);
  sync.FieldByName(u"hv_book_sync_type")->SetAsString(Cut(row.Type, kTypeColumn));
  sync.FieldByName(u"hv_book_sync_text")->SetAsString(Cut(row.Text, kTextColumn));
  // Without an id the field is left unset rather than given a number that could pass for a
  // record's key.
  if (row.HistId) sync.FieldByName(u"hv_book_sync_histid")->SetAsInteger(*row.HistId);
  sync.Post();
}

}  // namespace dovra
