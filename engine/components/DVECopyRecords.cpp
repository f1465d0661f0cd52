#include "engine/components/DVECopyRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEFieldText.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// The rows a copy has read, by their bookmarks' bytes: asked only whether a
// row was met (g++ 12 warns falsely on the ordering of byte vectors).
using TMetBookmarks = std::unordered_set<std::string>;

std::string BookmarkKey(const platform::TBookmark& bookmark) {
  return std::string(bookmark.begin(), bookmark.end());
}

constexpr std::u16string_view kOperationAborted = u"Operation aborted";
constexpr std::u16string_view kCannotRetrieveFirstRecord = u"Cannot retrieve first record";
constexpr std::u16string_view kFieldCopiedWithNull =
    u"Error copying table. Record #%d, field '%s' was copied with Null value due to error: %s";
constexpr std::u16string_view kRecordNotImported = u"Error copying table. Record #%d was not imported due to error: %s";
constexpr std::u16string_view kCannotRetrieveRecord =
    u"Cannot retieve record #%d, operation aborted. %d records were successfully copied";
constexpr std::u16string_view kRecordsNotRead =
    u"Error copying table. %d of the %d records the table counts could not be read";
constexpr std::u16string_view kRecordSkipped =
    u"Cannot retrieve record #%d; the repair goes on past it and through the table's indexes";
constexpr std::u16string_view kRecordsRepaired =
    u"Error copying table. %d of the %d records the table counts could not be read; the %d others were read";
constexpr std::u16string_view kCRLF = u"\r\n";

struct TDVEFieldCopyRecord {
  platform::TField* src;
  platform::TField* Dest;
  int32_t Index;
  TDVEAdvFieldDef* AdvFldDef;  // nil when autoincrement values are not tracked
  bool Raw;                    // the field buffer's bytes are copied (CopiesRaw)
};

constexpr size_t kRawValueBytes = 8;

// Between two engine datasets, a value of a fixed-width type goes into a
// field of the same type and width as its field-buffer bytes: the value
// Assign would write, without the two variants and the reads of the value
// and of its null mark it costs a field.
bool CopiesRaw(const platform::TField& src, const platform::TField& dest) {
  if (src.DataType() != dest.DataType() || src.DataSize() != dest.DataSize() ||
      static_cast<size_t>(src.DataSize()) > kRawValueBytes)
    return false;
  switch (src.DataType()) {
    case platform::ftSmallint:
    case platform::ftInteger:
    case platform::ftWord:
    case platform::ftBoolean:
    case platform::ftFloat:
    case platform::ftLargeint:
    case platform::ftDate:
    case platform::ftTime:
    case platform::ftDateTime:
      return true;
    default:
      return false;
  }
}

// Calls the progress event of the dataset that carries the copy's progress;
// true when its handler aborts.
bool ReportProgress(platform::TDataSet& dataSet, double progress, TDVETableOperation operation) {
  auto* reporter = dynamic_cast<TDVETableProgressReporter*>(&dataSet);
  if (reporter == nullptr || !reporter->OnProgress) return false;
  bool abort = false;
  reporter->OnProgress(&dataSet, progress, operation, abort);
  return abort;
}

std::u16string ErrorText(const std::exception& e) {
  return platform::ExceptionMessage(e);
}

// A text column into a text column: the bytes the text form would carry,
// without the two conversions and the four strings a value costs through
// Assign, whose round trip this is for the plain text field on both sides.
bool CopyAnsiText(platform::TField& src, platform::TField& dest) {
  if (!DVEIsPlainTextField(src) || !DVEIsPlainTextField(dest)) return false;
  TDVETextBuffer from(static_cast<size_t>(std::max(src.DataSize(), 0)) + 1);
  // One read gives the bytes and the null mark.
  if (!src.GetData(from.Data())) {
    dest.Clear();
    return true;
  }
  const size_t length = strnlen(from.Data(), static_cast<size_t>(std::max(src.Size(), 0)));
  return DVEWriteAnsiText(dest, std::string_view(from.Data(), length));
}

void CopyValue(const TDVEFieldCopyRecord& r) {
  platform::TField& src = *r.src;
  platform::TField& dest = *r.Dest;
  if (r.Raw) {
    alignas(8) unsigned char value[kRawValueBytes];
    if (src.GetData(value))
      dest.SetData(value);
    else
      dest.Clear();
    return;
  }
  if (CopyAnsiText(src, dest)) return;
  if (src.IsNull()) {
    dest.Clear();
    return;
  }
  if (dynamic_cast<platform::TLargeintField*>(&dest) != nullptr) {
    dest.SetAsLargeInt(src.AsLargeInt());
  } else if (dynamic_cast<platform::TBytesField*>(&dest) != nullptr) {
    dest.SetAsString(src.AsString());
  } else {
    dest.Assign(&src);
  }
}

// A field of one engine dataset into a field of another as the bytes of
// their records (TDVEDataSet::FieldBytesWidth): the value CopyValue writes,
// a text cut to the target's size as DVEWriteAnsiText cuts it, without the
// record window, the field objects and their buffers in between.
struct TDVEByteCopy {
  const platform::TField* Src;
  const platform::TField* Dest;
  bool Text;
  int32_t SrcWidth;
  int32_t DestWidth;
  // Where the two cursors keep the value (TDVEDataSet::FieldBytesPlace).
  int32_t SrcNo;
  int32_t DestNo;
  const TDVEFieldDef* SrcDef;
  const TDVEFieldDef* DestDef;
  // A text's bytes read at most (its width and its field's size) and kept
  // at most (the target field's size and width).
  size_t SrcTextLimit;
  size_t DestTextLimit;
};

// The copies' field places hold while both cursors keep the definitions
// they were found in.
struct TDVEByteCopyPlaces {
  const TDVEFieldDefs* Src = nullptr;
  const TDVEFieldDefs* Dest = nullptr;
};

bool IsTextType(TDVEAdvancedFieldType type) {
  return type == aftChar || type == aftString;
}

// Every field's copy as bytes, or none when a field needs its field
// objects' conversions.
std::vector<TDVEByteCopy> ByteCopies(TDVEDataSet& source, TDVEDataSet& dest,
                                     const std::vector<TDVEFieldCopyRecord>& records, TDVEByteCopyPlaces& places) {
  std::vector<TDVEByteCopy> copies;
  places = {};
  // A place whose definition does not give the field's width and kind
  // leaves every value to the cursors.
  const auto fits = [](const TDVEFieldDef* def, int32_t width, bool isText) {
    return def != nullptr && def->MemoryDataSize == width && width > 0 &&
           !IsBLOBAdvancedFieldType(def->AdvancedFieldType) && !IsWideStringAdvancedFieldType(def->AdvancedFieldType) &&
           IsStringAdvancedFieldType(def->AdvancedFieldType) == isText;
  };
  bool placed = true;
  const TDVEFieldDefs* srcPlaces = nullptr;
  const TDVEFieldDefs* destPlaces = nullptr;
  for (const TDVEFieldCopyRecord& r : records) {
    TDVEAdvancedFieldType from = aftUnknown;
    TDVEAdvancedFieldType to = aftUnknown;
    const int32_t srcWidth = source.FieldBytesWidth(*r.src, from);
    const int32_t destWidth = dest.FieldBytesWidth(*r.Dest, to);
    if (srcWidth < 0 || destWidth < 0) return {};
    const bool text = DVEIsPlainTextField(*r.src) && DVEIsPlainTextField(*r.Dest);
    if (text ? !IsTextType(from) || !IsTextType(to) : !r.Raw || from != to || IsTextType(from)) return {};
    TDVEByteCopy c{r.src, r.Dest, text, srcWidth, destWidth, -1, -1, nullptr, nullptr, 0, 0};
    c.SrcTextLimit = std::min(static_cast<size_t>(srcWidth), static_cast<size_t>(std::max(r.src->Size(), 0)));
    c.DestTextLimit = std::min(static_cast<size_t>(destWidth), static_cast<size_t>(std::max(r.Dest->Size(), 0)));
    const TDVEFieldDefs* srcDefs = nullptr;
    const TDVEFieldDefs* destDefs = nullptr;
    c.SrcDef = source.FieldBytesPlace(*r.src, srcDefs, c.SrcNo);
    c.DestDef = dest.FieldBytesPlace(*r.Dest, destDefs, c.DestNo);
    if (copies.empty()) {
      srcPlaces = srcDefs;
      destPlaces = destDefs;
    }
    placed = placed && fits(c.SrcDef, srcWidth, text) && fits(c.DestDef, destWidth, text) &&
             (text || srcWidth == destWidth) && srcDefs == srcPlaces && destDefs == destPlaces;
    copies.push_back(c);
  }
  if (placed) places = {srcPlaces, destPlaces};
  return copies;
}

void CopyBytes(const TDVEByteCopy& c, TDVEDataSet& source, TDVEDataSet& dest) {
  if (!c.Text) {
    alignas(8) unsigned char value[kRawValueBytes] = {};
    dest.SetDirectFieldBytes(*c.Dest, source.GetRecordFieldBytes(*c.Src, value) ? value : nullptr);
    return;
  }
  TDVETextBuffer from(static_cast<size_t>(std::max({c.SrcWidth, c.Src->DataSize(), 16})) + 1);
  if (!source.GetRecordFieldBytes(*c.Src, from.Data())) {
    dest.SetDirectFieldBytes(*c.Dest, nullptr);
    return;
  }
  const size_t length = std::min(strnlen(from.Data(), static_cast<size_t>(std::max(c.Src->Size(), 0))),
                                 static_cast<size_t>(std::max(c.Dest->Size(), 0)));
  TDVETextBuffer to(static_cast<size_t>(std::max({c.DestWidth, c.Dest->DataSize(), 16})) + 1);
  std::memcpy(to.Data(), from.Data(), std::min(length, to.Size()));
  dest.SetDirectFieldBytes(*c.Dest, to.Data());
}

// CopyBytes of every field of a row from the source's record straight into
// the direct row's: the same NULL marks and bytes, the text cut where the
// field's text form and the target's width cut it (a text left empty is
// NULL, as SetFieldData makes it), without the cursors' per-value checks,
// which the places passed once.
void CopyRecordBytes(const std::vector<TDVEByteCopy>& copies, const uint8_t* from, uint8_t* to) {
  for (const TDVEByteCopy& c : copies) {
    if (DVEIsFieldNull(from, c.SrcNo)) {
      DVESetFieldNull(to, c.DestNo, true);
      continue;
    }
    const uint8_t* value = from + c.SrcDef->MemoryOffset;
    uint8_t* field = to + c.DestDef->MemoryOffset;
    const auto width = static_cast<size_t>(c.DestWidth);
    if (!c.Text) {
      DVESetFieldNull(to, c.DestNo, false);
      std::memcpy(field, value, width);
      continue;
    }
    size_t length = std::min(strnlen(reinterpret_cast<const char*>(value), c.SrcTextLimit), c.DestTextLimit);
    if (length == 0) {
      DVESetFieldNull(to, c.DestNo, true);
      continue;
    }
    DVESetFieldNull(to, c.DestNo, false);
    // The terminator keeps its place within the field.
    if (length + 1 > width) length = width - 1;
    std::memcpy(field, value, length);
    field[length] = 0;
  }
}

// The highest (or, for a negative increment, lowest) autoincrement value
// each destination field received.
class TDVEAutoincTracker {
 public:
  explicit TDVEAutoincTracker(int32_t fieldCount)
      : FHighest(static_cast<size_t>(fieldCount)),
        FLowest(static_cast<size_t>(fieldCount)),
        FReceived(static_cast<size_t>(fieldCount), false) {}

  void Take(const TDVEFieldCopyRecord& r) {
    if (r.AdvFldDef == nullptr || !IsAutoIncAdvancedFieldType(r.AdvFldDef->DataType) || r.Dest->IsNull()) return;
    const auto i = static_cast<size_t>(r.Index);
    if (i >= FReceived.size()) return;
    const int64_t value = r.Dest->AsLargeInt();
    // Each field has its own first value: a second counter is never
    // compared with a value it did not receive.
    if (!FReceived[i]) {
      FHighest[i] = FLowest[i] = value;
      FReceived[i] = true;
    } else if (r.AdvFldDef->AutoincIncrement >= 0) {
      FHighest[i] = std::max(FHighest[i], value);
    } else {
      FLowest[i] = std::min(FLowest[i], value);
    }
  }

  // Sets the counters of the fields that received a value, so that the
  // next generated value follows the copied ones.
  void SetLastValues(TDVEDataSet& dest) const {
    TDVECursor* cursor = dest.Handle();
    if (cursor == nullptr) return;
    TDVEAdvFieldDefs& defs = dest.AdvFieldDefs();
    const int32_t n = std::min(defs.Count(), static_cast<int32_t>(FReceived.size()));
    for (int32_t i = 0; i < n; ++i) {
      const TDVEAdvFieldDef* def = defs.Defs(i);
      const auto k = static_cast<size_t>(i);
      if (!IsAutoIncAdvancedFieldType(def->DataType) || !FReceived[k]) continue;
      cursor->SetLastAutoincValue(def->AutoincIncrement < 0 ? FLowest[k] : FHighest[k], i);
    }
  }

 private:
  std::vector<int64_t> FHighest;
  std::vector<int64_t> FLowest;
  std::vector<bool> FReceived;
};

std::vector<TDVEFieldCopyRecord> MakeCopyRecords(platform::TDataSet& source, platform::TDataSet& dest, bool matchByName,
                                                 TDVEWideStringList* fieldNames, TDVEDataSet* tracked) {
  std::vector<TDVEFieldCopyRecord> records;
  const bool engineDataSets =
      dynamic_cast<TDVEDataSet*>(&source) != nullptr && dynamic_cast<TDVEDataSet*>(&dest) != nullptr;
  const int32_t destCount = dest.Fields().Count();
  for (int32_t s = 0; s < source.Fields().Count() && static_cast<int32_t>(records.size()) < destCount; ++s) {
    platform::TField* src = source.Fields()[s];
    platform::TField* target = nullptr;
    int32_t index = -1;
    if (matchByName) {
      index = dest.FieldDefs().IndexOf(src->FieldName());
      if (index >= 0) target = dest.FindField(src->FieldName());
    } else {
      index = s;
      if (fieldNames != nullptr && s < fieldNames->Count()) index = dest.FieldDefs().IndexOf(fieldNames->GetStrings(s));
      if (index >= 0 && index < destCount) target = dest.Fields()[index];
    }
    if (target == nullptr) continue;
    TDVEAdvFieldDef* adv = nullptr;
    if (tracked != nullptr && index < tracked->AdvFieldDefs().Count()) adv = tracked->AdvFieldDefs().Defs(index);
    records.push_back({src, target, index, adv, engineDataSets && CopiesRaw(*src, *target)});
  }
  return records;
}

// A repair's copy after a row its scan could not read: every row that an
// order of the table still reaches (the scan from the row after it, then
// each index) and that the copy has not met yet, each once by its
// bookmark. A row that cannot be read is passed over by its position.
class TDVERowSalvage {
 public:
  TDVERowSalvage(TDVETable& source, platform::TDataSet& dest, const std::vector<TDVEFieldCopyRecord>& records,
                 TDVEAutoincTracker* autoinc, TMetBookmarks& met, std::u16string& log)
      : FSource(source), FDest(dest), FRecords(records), FAutoinc(autoinc), FMet(met), FLog(log) {}

  // The scan on from the position after the row that failed (1-based).
  void Scan(int32_t from) { Walk(from, false); }

  void Indexes() {
    std::vector<std::u16string> names;
    try {
      FSource.IndexDefs().Update();
      for (int32_t i = 0; i < FSource.IndexDefs().Count(); ++i)
        if (!FSource.IndexDefs().Items(i)->Name().empty()) names.push_back(FSource.IndexDefs().Items(i)->Name());
    } catch (const std::exception&) {
      return;  // no index to read by
    }
    for (const std::u16string& name : names) {
      try {
        FSource.SetIndexName(name);
      } catch (const std::exception&) {
        continue;  // an index that cannot be opened gives nothing
      }
      Walk(1, true);
    }
    try {
      FSource.SetIndexName(u"");
    } catch (const std::exception&) {
      // the copy is done; the order it leaves does not matter
    }
  }

 private:
  // A run of positions that fail this long ends the walk.
  static constexpr int32_t kFailedRun = 16;

  void Walk(int32_t from, bool fromFirst) {
    int32_t count = 0;
    try {
      count = FSource.RecordCount();
    } catch (const std::exception&) {
      count = 0;
    }
    bool placed = false;
    int32_t next = from;
    if (fromFirst) {
      try {
        FSource.First();
        placed = true;
      } catch (const std::exception&) {
        next = 2;
      }
    }
    int32_t failed = 0;
    // Each step either copies a row and moves on or passes a position: the
    // walk ends within the positions the table can have.
    for (int64_t steps = 0; steps < 2 * int64_t{count} + 2 * kFailedRun; ++steps) {
      if (!placed) {
        if (failed >= kFailedRun || next > std::max(count, 1) + kFailedRun) return;
        try {
          FSource.SetRecNo(next);
          placed = !FSource.Eof() && FSource.RecNo() == next;
          if (!placed) return;  // past the last row
          failed = 0;
        } catch (const std::exception&) {
          ++failed;
          ++next;
          continue;
        }
      }
      if (FSource.Eof()) return;
      int32_t at = 0;
      try {
        at = FSource.RecNo();
        CopyOne();
      } catch (const std::exception&) {
        placed = false;
        next = at + 1;
        continue;
      }
      try {
        FSource.Next();
      } catch (const std::exception&) {
        placed = false;
        next = at + 2;
      }
    }
  }

  void CopyOne() {
    std::string key = BookmarkKey(FSource.GetBookmark());
    if (key.empty() || FMet.contains(key)) return;
    // Read: whether the target takes it or not, it is not read again.
    FMet.insert(std::move(key));
    const auto number = static_cast<int64_t>(FMet.size());
    FDest.Insert();
    for (const TDVEFieldCopyRecord& r : FRecords) {
      try {
        CopyValue(r);
        if (FAutoinc != nullptr) FAutoinc->Take(r);
      } catch (const std::exception& e) {
        FLog += platform::Format(kFieldCopiedWithNull, {number, r.src->FieldName(), ErrorText(e)});
        FLog += kCRLF;
      }
    }
    try {
      FDest.Post();
    } catch (const std::exception& e) {
      FLog += platform::Format(kRecordNotImported, {number, ErrorText(e)});
      FLog += kCRLF;
      FDest.Cancel();
    }
  }

  TDVETable& FSource;
  platform::TDataSet& FDest;
  const std::vector<TDVEFieldCopyRecord>& FRecords;
  TDVEAutoincTracker* FAutoinc;
  TMetBookmarks& FMet;
  std::u16string& FLog;
};

void CopyRecords(platform::TDataSet& source, platform::TDataSet& dest, bool progressOnSource,
                 TDVETableOperation operation, bool matchByName, TDVEWideStringList* fieldNames, bool sourceErrorsRaise,
                 std::u16string& log) {
  log.clear();
  int64_t n = 1;
  source.CheckBrowseMode();
  const int32_t total = source.RecordCount();
  platform::TDataSet& progressSet = progressOnSource ? source : dest;
  if (ReportProgress(progressSet, 0, operation)) {
    log = kOperationAborted;
    return;
  }
  int64_t lastPercent = 0;
  platform::TBookmark bookmark = source.GetBookmark();

  TDVEDataSet* tracked = nullptr;
  if (operation == tbopImport || operation == tbopRestructure || operation == tbopRepair)
    tracked = dynamic_cast<TDVEDataSet*>(&dest);
  TDVECursor* trackedCursor = tracked != nullptr ? tracked->Handle() : nullptr;
  TDVEAutoincTracker autoinc(dest.Fields().Count());
  if (trackedCursor != nullptr) trackedCursor->DirectSetAutoInc = true;

  auto finish = [&] {
    if (trackedCursor != nullptr) {
      trackedCursor->DirectSetAutoInc = false;
      autoinc.SetLastValues(*tracked);
    }
    try {
      if (!bookmark.empty()) source.GotoBookmark(bookmark);
    } catch (const std::exception&) {
      // Going back to where the source stood is a courtesy; the copy is done.
    }
    source.FreeBookmark(bookmark);
  };

  {
    platform::TOnFailure onFailure([&] { finish(); });
    // A repair of an engine table goes on past a row it cannot read; the
    // rows copied are known by their bookmarks, so that each is copied once.
    auto* salvaged = operation == tbopRepair ? dynamic_cast<TDVETable*>(&source) : nullptr;
    TMetBookmarks met;
    int32_t salvageFrom = 0;  // the position after the row the scan could not read
    bool first = true;
    try {
      source.First();
    } catch (const std::exception&) {
      if (sourceErrorsRaise) throw;
      first = false;
      if (salvaged != nullptr) {
        log += platform::Format(kRecordSkipped, {int64_t{1}});
        log += kCRLF;
        salvageFrom = 2;
      } else {
        log += kCannotRetrieveFirstRecord;
      }
    }
    if (salvaged != nullptr && !first) {
      const std::vector<TDVEFieldCopyRecord> records =
          MakeCopyRecords(source, dest, matchByName, fieldNames, trackedCursor != nullptr ? tracked : nullptr);
      TDVERowSalvage salvage(*salvaged, dest, records, trackedCursor != nullptr ? &autoinc : nullptr, met, log);
      salvage.Scan(salvageFrom);
      salvage.Indexes();
      log += platform::Format(kRecordsRepaired, {std::max<int64_t>(total - static_cast<int64_t>(met.size()), 0),
                                                 int64_t{total}, static_cast<int64_t>(met.size())});
      log += kCRLF;
    }
    if (first) {
      const std::vector<TDVEFieldCopyRecord> records =
          MakeCopyRecords(source, dest, matchByName, fieldNames, trackedCursor != nullptr ? tracked : nullptr);
      // Between two engine datasets where nothing sees the target's record
      // window, field objects or events, each row goes straight from the
      // source's record into the target's cursor.
      auto* from = dynamic_cast<TDVEDataSet*>(&source);
      auto* to = dynamic_cast<TDVEDataSet*>(&dest);
      std::vector<TDVEByteCopy> bytes;
      TDVEByteCopyPlaces places;
      if (from != nullptr && to != nullptr && trackedCursor == nullptr && !records.empty())
        bytes = ByteCopies(*from, *to, records, places);
      bool direct = !bytes.empty() && to->BeginDirectCopy();
      platform::TOnFailure endDirect([&] {
        if (direct) DVECleanUpAfterError([&] { to->EndDirectRows(); });
      });
      while (!source.Eof()) {
        if (direct) {
          to->StartDirectRow();
          const uint8_t* record = places.Src != nullptr ? from->ActiveRecordBuffer() : nullptr;
          uint8_t* row = to->DirectRowRecord();
          if (record != nullptr && row != nullptr && from->RecordFieldDefs() == places.Src &&
              to->RecordFieldDefs() == places.Dest) {
            CopyRecordBytes(bytes, record, row);
          } else {
            for (const TDVEByteCopy& c : bytes) {
              try {
                CopyBytes(c, *from, *to);
              } catch (const std::exception& e) {
                log += platform::Format(kFieldCopiedWithNull, {n, c.Src->FieldName(), ErrorText(e)});
                log += kCRLF;
              }
            }
          }
        } else {
          dest.Insert();
          for (const TDVEFieldCopyRecord& r : records) {
            try {
              CopyValue(r);
              if (trackedCursor != nullptr) autoinc.Take(r);
            } catch (const std::exception& e) {
              log += platform::Format(kFieldCopiedWithNull, {n, r.src->FieldName(), ErrorText(e)});
              log += kCRLF;
            }
          }
        }
        // Read, whether the target takes it or not.
        if (salvaged != nullptr) met.insert(BookmarkKey(source.GetBookmark()));
        try {
          if (direct) {
            to->PostDirectRow();
          } else {
            dest.Post();
          }
        } catch (const std::exception& e) {
          log += platform::Format(kRecordNotImported, {n, ErrorText(e)});
          log += kCRLF;
          if (direct) {
            to->CancelDirectRow();
          } else {
            dest.Cancel();
          }
        }
        ++n;
        try {
          if (from != nullptr) {
            from->NextUnheard();
          } else {
            source.Next();
          }
        } catch (const std::exception&) {
          if (sourceErrorsRaise) throw;
          log += kCRLF;
          if (salvaged != nullptr) {
            log += platform::Format(kRecordSkipped, {n});
            salvageFrom = static_cast<int32_t>(std::min<int64_t>(n + 1, INT32_MAX));
          } else {
            log += platform::Format(kCannotRetrieveRecord, {n, n - 1});
          }
          log += kCRLF;
          break;
        }
        // An unknown count (0) gives no progress; a count read low never
        // reports more than the whole.
        if (total <= 0) continue;
        const double progress = std::min(100.0, static_cast<double>(n) * 100.0 / total);
        const auto whole = static_cast<int64_t>(std::floor(progress));
        if (whole > lastPercent) {
          if (ReportProgress(progressSet, progress, operation)) {
            log += kCRLF;
            log += kOperationAborted;
            break;
          }
          lastPercent = whole;
        }
      }
      if (direct) {
        direct = false;
        to->EndDirectRows();
      }
      // Rows the scan did not reach (it failed, or the table counts more
      // than it gave) may still be reached through the indexes.
      const bool passedOver = salvaged != nullptr && salvaged->RowsPassedOver() > 0;
      if (salvaged != nullptr && (salvageFrom > 0 || passedOver || static_cast<int64_t>(met.size()) < total)) {
        TDVERowSalvage salvage(*salvaged, dest, records, trackedCursor != nullptr ? &autoinc : nullptr, met, log);
        if (salvageFrom > 0) salvage.Scan(salvageFrom);
        salvage.Indexes();
        if (salvageFrom > 0 || passedOver || static_cast<int64_t>(met.size()) < total) {
          log += platform::Format(kRecordsRepaired, {std::max<int64_t>(total - static_cast<int64_t>(met.size()), 0),
                                                     int64_t{total}, static_cast<int64_t>(met.size())});
          log += kCRLF;
        }
      }
      // A restructure or a repair copies a table of its own: rows it counts
      // but could not reach are lost, and said so.
      const int64_t visited = salvaged != nullptr ? static_cast<int64_t>(met.size()) : n - 1;
      if (salvaged == nullptr && (operation == tbopRestructure || operation == tbopRepair) && visited < total) {
        log += platform::Format(kRecordsNotRead, {total - visited, static_cast<int64_t>(total)});
        log += kCRLF;
      }
    }
  }
  finish();
  // An abort at the end changes nothing.
  ReportProgress(progressSet, 100, operation);
}

}  // namespace

void CopyDataSetRecords(platform::TDataSet& source, platform::TDataSet& dest, bool progressOnSource,
                        TDVETableOperation operation, bool matchByName, TDVEWideStringList* fieldNames,
                        std::u16string& log) {
  CopyRecords(source, dest, progressOnSource, operation, matchByName, fieldNames, false, log);
}

void CopyStreamedRecords(platform::TDataSet& source, platform::TDataSet& dest, TDVEWideStringList* fieldNames,
                         std::u16string& log) {
  constexpr bool kProgressOnSource = false, kMatchByName = false, kSourceErrorsRaise = true;
  CopyRecords(source, dest, kProgressOnSource, tbopCopy, kMatchByName, fieldNames, kSourceErrorsRaise, log);
}

}  // namespace dve
