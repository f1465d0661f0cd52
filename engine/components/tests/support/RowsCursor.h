// A cursor over rows held in memory, for the tests of the engine dataset:
// it keeps the records as field areas of the cursor's layout, walks them in
// order by record identifier (PageNo = the row's id, PageItemNo 0), honours
// a filter given as a predicate and the dataset's record hook, keeps BLOB
// values per row, and records what the dataset asked of it.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/FakeBases.h"

namespace dve::testing {

// Plays the storage side for a dataset under test: rows sit in one vector in the order they were
// added, and the position is the id in CurrentRecordID, with FirstPosition and LastPosition
// standing for the places before the first and after the last row. Moves and counts work on a list
// of visible rows that is rebuilt on each call, so a change of filter or rows shows at once. BLOB
// bytes go from an open stream to Pending when the field is closed, and into a row only when
// InternalPost succeeds. Tests steer the outcome through the public error codes, Predicate and
// LocateTarget, and read the counters and call lists afterwards.
class RowsCursor : public FakeCursor {
 public:
  struct Row {
    int32_t id;
    std::vector<uint8_t> fields;                    // the field area
    std::map<int32_t, std::vector<uint8_t>> blobs;  // by table field number
  };
  struct LocateCall {
    std::u16string keyFields;
    bool caseInsensitive;
    bool partialKey;
  };

  // Lays the cursor out over the definitions; the table is named tableName.
  RowsCursor(const TDVEFieldDefs& defs, std::u16string tableName) {
    UseFields(defs);
    TableName = std::move(tableName);
    IndexDefs = std::make_unique<TDVEIndexDefs>();
    ConstraintDefs = std::make_unique<TDVEConstraintDefs>();
  }
  ~RowsCursor() override {
    if (Destroyed != nullptr) *Destroyed = true;
  }

  // The bytes before the bookmark are what a row stores; whatever follows them in a record buffer
  // is not kept.
  int32_t FieldAreaSize() const { return BookmarkOffset; }
  // Appends a row whose fields a function fills in a record buffer.
  int32_t AddRow(const std::function<void(uint8_t* buffer)>& fill) {
    std::vector<uint8_t> buffer(static_cast<size_t>(RecordBufferSize), 0);
    // The qualified name calls the base version directly, whatever override a derived class has.
    TDVECursor::InternalInitRecord(buffer.data(), false);
    fill(buffer.data());
    // Ids only grow and rows are added at the end, so Rows stays sorted by id; the grmNext step in
    // GetRecordBuffer leans on that order.
    Rows.push_back({NextId, std::vector<uint8_t>(buffer.begin(), buffer.begin() + FieldAreaSize()), {}});
    return NextId++;
  }
  // Turns an id into an index in Rows, or -1 when no row has it. The two differ once a row is
  // deleted: with ids 1, 2, 3 and row 1 gone, id 3 is at index 1.
  int32_t IndexOfId(int32_t id) const {
    for (size_t i = 0; i < Rows.size(); ++i) {
      if (Rows[i].id == id) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // The predicate counts only while filters are active, but the record hook is asked whenever it
  // is set. The hook sees a scratch buffer, so CurrentRecordBuffer stays untouched.
  bool Visible(const Row& row) {
    if (FilterActive && Predicate && !Predicate(row)) return false;
    if (FilterRecord) {
      std::vector<uint8_t> buffer(static_cast<size_t>(RecordBufferSize), 0);
      std::memcpy(buffer.data(), row.fields.data(), row.fields.size());
      return FilterRecord(buffer.data(), Dataset);
    }
    return true;
  }
  // The results are indexes into Rows, not ids, in ascending order; they hold only until a row is
  // added before them or erased.
  std::vector<int32_t> VisibleRows() {
    std::vector<int32_t> out;
    for (size_t i = 0; i < Rows.size(); ++i) {
      if (Visible(Rows[i])) out.push_back(static_cast<int32_t>(i));
    }
    return out;
  }

  // ---- Positioning ----
  bool IsRecordExists() override { return IndexOfId(CurrentRecordID.PageNo) >= 0; }
  int64_t GetRecordCount() override { return static_cast<int64_t>(VisibleRows().size()); }
  // Counts from 1 among the visible rows; -1 when the current record is deleted or filtered out.
  int64_t GetRecNo() override {
    const std::vector<int32_t> rows = VisibleRows();
    const int32_t at = IndexOfId(CurrentRecordID.PageNo);
    auto it = std::find(rows.begin(), rows.end(), at);
    return it == rows.end() ? -1 : (it - rows.begin()) + 1;
  }
  void SetRecNo(int64_t value) override {
    const std::vector<int32_t> rows = VisibleRows();
    // Out-of-range numbers go to the nearest end: with three visible rows, 0 selects the first and
    // 9 the third.
    const auto at = static_cast<size_t>(std::clamp<int64_t>(value, 1, static_cast<int64_t>(rows.size())) - 1);
    CurrentRecordID = {Rows[static_cast<size_t>(rows[at])].id, 0};
    FirstPosition = LastPosition = false;
  }
  // Moves by mode and fills CurrentRecordBuffer only on grrOK; the other results leave the buffer
  // and CurrentRecordID as they were.
  TDVEGetRecordResult GetRecordBuffer(TDVEGetRecordMode mode) override {
    FetchModes.push_back(mode);
    const std::vector<int32_t> rows = VisibleRows();
    const int32_t n = static_cast<int32_t>(rows.size());
    const int32_t at = IndexOfId(CurrentRecordID.PageNo);
    auto it = std::find(rows.begin(), rows.end(), at);
    int32_t pos = it == rows.end() ? -1 : static_cast<int32_t>(it - rows.begin());
    int32_t target;
    if (mode == grmCurrent) {
      if (FirstPosition || LastPosition || pos < 0) return grrError;
      target = pos;
    } else if (mode == grmNext) {
      if (LastPosition) return grrEOF;
      if (!FirstPosition && pos < 0) {
        // The current record left the view: the next one after its place.
        pos = -1;
        // Finds the last visible row with a smaller id. If the view shows ids 1 and 3 and the
        // current id is 2, pos becomes 0 and the target 1, which is id 3. With no smaller id pos
        // stays -1 and the first row is next.
        for (int32_t i = 0; i < n; ++i) {
          if (Rows[static_cast<size_t>(rows[static_cast<size_t>(i)])].id < CurrentRecordID.PageNo) pos = i;
        }
      }
      target = FirstPosition ? 0 : pos + 1;
      if (target >= n) {
        // From here a further grmNext answers grrEOF at once, and a step back starts at the last
        // visible row. An empty view also ends here, as target 0 is not below n = 0.
        FirstPosition = false;
        LastPosition = true;
        return grrEOF;
      }
    } else {
      if (FirstPosition) return grrBOF;
      target = LastPosition ? n - 1 : pos - 1;
      if (target < 0) {
        FirstPosition = true;
        LastPosition = false;
        return grrBOF;
      }
    }
    const Row& row = Rows[static_cast<size_t>(rows[static_cast<size_t>(target)])];
    CurrentRecordID = {row.id, 0};
    FirstPosition = LastPosition = false;
    std::memcpy(CurrentRecordBuffer, row.fields.data(), row.fields.size());
    GetCalcFieldsAndBookMarkData(false);
    return grrOK;
  }

  // ---- Editing ----
  void InternalEdit() override {
    ++EditCount;
    ErrorCode = EditErrorCode;
  }
  // Drops the BLOB bytes waiting for a post; the rows need no undoing, since edits reach them only
  // in InternalPost.
  void InternalCancel(bool toInsert) override {
    CancelCalls.push_back(toInsert);
    Pending.clear();
  }
  void InternalPost(bool toInsert) override {
    ErrorCode = PostErrorCode;
    ErrorMessage = PostErrorMessage;
    // A set error leaves Rows, Pending and the position alone, so the same post can be repeated
    // once the code is back to 0.
    if (ErrorCode != 0) return;
    std::vector<uint8_t> fields(CurrentRecordBuffer, CurrentRecordBuffer + FieldAreaSize());
    if (toInsert) {
      Rows.push_back({NextId, std::move(fields), Pending});
      CurrentRecordID = {NextId++, 0};
    } else {
      Row& row = Rows[static_cast<size_t>(IndexOfId(CurrentRecordID.PageNo))];
      row.fields = std::move(fields);
      // Only BLOB fields written since the last post or cancel are replaced; the row's others keep
      // their values.
      for (auto& [field, bytes] : Pending) row.blobs[field] = bytes;
    }
    Pending.clear();
    FirstPosition = LastPosition = false;
    ++PostCount;
  }
  void InternalDelete() override {
    ErrorCode = DeleteErrorCode;
    ErrorMessage = DeleteErrorMessage;
    if (ErrorCode != 0) return;
    // CurrentRecordID keeps the deleted id, from which the next grmNext finds the row that
    // followed.
    Rows.erase(Rows.begin() + IndexOfId(CurrentRecordID.PageNo));
  }

  // Removes every row the view shows.
  void DeleteVisibleRecords() override {
    const std::vector<int32_t> rows = VisibleRows();
    // Goes from the back because each erase shifts the later rows: with indexes 0 and 2, erasing 0
    // first would move the other row to 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) Rows.erase(Rows.begin() + *it);
  }

  // ---- Filters and search ----
  void ActivateFilters(const std::u16string& filterText, bool caseInsensitive, bool partialKey) override {
    // The text and options are only recorded; Predicate decides which rows pass.
    FilterActive = true;
    FilterText = filterText;
    FilterCaseInsensitive = caseInsensitive;
    FilterPartialKey = partialKey;
    ++ActivateCount;
  }
  void DeactivateFilters() override {
    FilterActive = false;
    ++DeactivateCount;
  }
  // Ignores the key values and goes to LocateTarget, even if the filter hides that row. A target
  // without a row gives false and leaves the position and buffer unchanged.
  bool Locate(const std::u16string& keyFields, const platform::Variant&, bool caseInsensitive,
              bool partialKey) override {
    LocateCalls.push_back({keyFields, caseInsensitive, partialKey});
    const int32_t at = IndexOfId(LocateTarget);
    if (at < 0) return false;
    CurrentRecordID = {LocateTarget, 0};
    FirstPosition = LastPosition = false;
    std::memcpy(CurrentRecordBuffer, Rows[static_cast<size_t>(at)].fields.data(), FieldAreaSize());
    return true;
  }
  void ResetRange() override { ++ResetRangeCount; }
  void ApplyProjection(TDVEWideStringList&, TDVEWideStringList&) override { ++ProjectionCount; }

  // ---- BLOBs: a memory stream per open field; written bytes wait for the
  // post ----
  TDVEStream* InternalCreateBlobStream(bool toInsert, int32_t fieldNo, TDVEBLOBOpenMode openMode) override {
    auto stream = std::make_unique<TDVEMemoryStream>();
    const int32_t at = IndexOfId(CurrentRecordID.PageNo);
    if (openMode != bomWrite) {
      const std::vector<uint8_t>* bytes = nullptr;
      // Bytes not yet posted win over the stored ones, so a reader sees what was just written. For
      // an insert the stored row is skipped, since CurrentRecordID does not name the new record
      // yet.
      if (auto p = Pending.find(fieldNo); p != Pending.end()) {
        bytes = &p->second;
      } else if (!toInsert && at >= 0) {
        auto& blobs = Rows[static_cast<size_t>(at)].blobs;
        if (auto b = blobs.find(fieldNo); b != blobs.end()) bytes = &b->second;
      }
      if (bytes != nullptr && !bytes->empty()) stream->WriteBuffer(bytes->data(), static_cast<int32_t>(bytes->size()));
      // Writing left the position at the end; the reader has to start at the first byte.
      stream->SetPosition(0);
    }
    // This map only points to the stream; BLOBStreams owns it.
    OpenBlobs[fieldNo] = stream.get();
    BLOBStreams.push_back(std::move(stream));
    return BLOBStreams.back().get();
  }
  void InternalCloseBLOB(int32_t fieldNo) override {
    auto it = OpenBlobs.find(fieldNo);
    if (it == OpenBlobs.end()) return;
    auto* stream = static_cast<TDVEMemoryStream*>(it->second);
    // A stream that was not modified leaves no entry in Pending, so a post keeps the stored value.
    if (stream->Modified()) {
      Pending[fieldNo].assign(stream->Buffer(), stream->Buffer() + stream->StreamSize());
      ++ModifiedBlobCloses;
    }
    OpenBlobs.erase(it);
    // Destroys the stream, so its bytes must have been copied to Pending before this.
    std::erase_if(BLOBStreams, [&](const std::unique_ptr<TDVEStream>& s) { return s.get() == stream; });
  }
  // The row must exist. An empty result means either no stored value or an empty one.
  std::vector<uint8_t> Blob(int32_t rowId, int32_t fieldNo) {
    auto& blobs = Rows[static_cast<size_t>(IndexOfId(rowId))].blobs;
    auto it = blobs.find(fieldNo);
    return it == blobs.end() ? std::vector<uint8_t>{} : it->second;
  }

  std::vector<Row> Rows;
  int32_t NextId = 1;
  bool* Destroyed = nullptr;  // set when the cursor goes, when given

  // For these codes 0 means success; another value makes the matching call report that error.
  int32_t EditErrorCode = 0;
  int32_t PostErrorCode = 0;
  std::u16string PostErrorMessage;
  int32_t DeleteErrorCode = 0;
  std::u16string DeleteErrorMessage;
  int EditCount = 0;
  int PostCount = 0;
  std::vector<bool> CancelCalls;

  bool FilterActive = false;
  std::u16string FilterText;
  bool FilterCaseInsensitive = false;
  bool FilterPartialKey = false;
  std::function<bool(const Row&)> Predicate;
  int ActivateCount = 0;
  std::vector<LocateCall> LocateCalls;
  // The id Locate shall find; -1 matches no row, as ids start at 1.
  int32_t LocateTarget = -1;
  int ResetRangeCount = 0;
  int ProjectionCount = 0;

  std::map<int32_t, TDVEStream*> OpenBlobs;
  std::map<int32_t, std::vector<uint8_t>> Pending;
  int ModifiedBlobCloses = 0;
};

}  // namespace dve::testing
