// A dataset over an in-memory list of rows, for the tests of the dataset
// contract: it implements the virtual steps the way an engine cursor does,
// with a cursor that stands on a row or on the crack before the first (-1)
// or after the last (row count). A row keeps, per field, a flag byte (1 =
// has a value) and the value in the field-buffer format; a record buffer
// adds the row's id (the bookmark) and the bookmark flag.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/db/VariantConvert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace dovra_test {

using namespace platform;

// Column order matters: the one-based FieldNo of a field, less one, is the index of its column in
// FColumns and FOffsets.
struct TColumn {
  std::u16string name;
  TFieldType type;
  int32_t size = 0;
  bool required = false;
};

class TRowsDataSet : public TDataSet {
 public:
  // Lays the columns out one after another, each as its flag byte followed by its value. Value
  // sizes of 4 and 8 give the offsets 0 and 5 and a record size of 14.
  TRowsDataSet(TComponent* owner, std::vector<TColumn> columns) : TDataSet(owner), FColumns(std::move(columns)) {
    for (const TColumn& c : FColumns) {
      FOffsets.push_back(FRecordSize);
      FRecordSize += 1 + FieldDataSize(c.type, c.size);
    }
  }
  // Close has to run here, because once this destructor ends the virtual calls no longer reach
  // InternalClose and FreeRecordBuffer of this class.
  ~TRowsDataSet() override {
    Destroying();
    Close();
  }

  // Appends a row of values (by column; an empty variant is null); the
  // dataset may be closed or open (then call Refresh or First).
  void AddRow(const std::vector<Variant>& values) {
    std::vector<uint8_t> data(static_cast<size_t>(FRecordSize), 0);
    // A second dataset with the same columns has the same offsets, so its record bytes fit this
    // one. The values thus go through the fields' own conversion without touching the state or the
    // buffers of this dataset.
    TRowsDataSet scratch(nullptr, FColumns);
    scratch.SetFormatSettings(FormatSettings());
    scratch.Open();
    scratch.Append();
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i].IsEmpty()) scratch.Fields(static_cast<int32_t>(i))->SetValue(values[i]);
    }
    // The copy has to come before Cancel, which gives up the appended record. It stops at
    // FRecordSize, so the scratch record's id and flag stay behind and the row gets its own id
    // below.
    std::memcpy(data.data(), scratch.ActiveBuffer(), static_cast<size_t>(FRecordSize));
    scratch.Cancel();
    FRows.push_back({FNextId++, std::move(data), {}});
  }
  int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
  int32_t Cursor() const { return FCursor; }

  // Counts the stored rows, including those a filter would refuse.
  int32_t RecordCount() override { return Active() ? RowCount() : 0; }
  int32_t RecNo() override {
    if (State() == dsInsert || IsEmpty()) return -1;
    // Filling buffers may leave the cursor on another row than the active one, so it is brought
    // back before its index is turned into a one-based number.
    UpdateCursorPos();
    return FCursor + 1;
  }
  void SetRecNo(int32_t value) override {
    CheckBrowseMode();
    DoBeforeScroll();
    FCursor = std::clamp(value - 1, 0, RowCount() - 1);
    Resync(rmCenter);
    DoAfterScroll();
  }
  // A bookmark holds a row id, so it stays valid while other rows come and go, and stops being
  // valid once its own row is deleted.
  bool BookmarkValid(const TBookmark& b) override { return !b.empty() && IndexOfId(IdOf(b.data())) >= 0; }
  int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
    // The order is that of the positions, not of the ids: if a row with id 4 was inserted before
    // the row with id 1, its bookmark compares as -1 against the other.
    const int32_t x = IndexOfId(IdOf(a.data())), y = IndexOfId(IdOf(b.data()));
    return x == y ? 0 : (x < y ? -1 : 1);
  }

  // An exact (or case-insensitive, partial) match of the fields' texts.
  bool Locate(std::u16string_view keyFields, const Variant& keyValues, TLocateOptions options) override {
    CheckBrowseMode();
    DoBeforeScroll();
    // Find reads the rows through the temporary buffer and does not move FCursor, so a miss
    // returns with the cursor where it was.
    const int32_t found = Find(keyFields, keyValues, options);
    if (found < 0) return false;
    FCursor = found;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
  }
  Variant Lookup(std::u16string_view keyFields, const Variant& keyValues, std::u16string_view resultField) override {
    const int32_t found = Find(keyFields, keyValues, 0);
    if (found < 0) return Variant::Null();
    // The result field has to be read inside ReadRow, since only there do the fields take their
    // bytes from the found row. The active record stays as it is.
    return ReadRow(found, [&] { return FieldByName(resultField)->Value(); });
  }

  // False means null or no record at all. A null buffer asks just whether there is a value,
  // without copying it.
  bool GetFieldData(TField* field, void* buffer) override {
    TRecordBuffer record = ActiveRecordBuffer();
    if (record == nullptr) return false;
    const uint8_t* at = record + FOffsets[static_cast<size_t>(field->FieldNo() - 1)];
    if (at[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, at + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  void SetFieldData(TField* field, const void* buffer) override {
    const TDataSetState s = State();
    if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter) {
      DatabaseError(dbtext::kNotEditing, this);
    }
    // Validation comes before the first write, so an exception from it leaves the record's bytes
    // unchanged.
    field->Validate(buffer);
    uint8_t* at = ActiveRecordBuffer() + FOffsets[static_cast<size_t>(field->FieldNo() - 1)];
    at[0] = buffer != nullptr ? 1 : 0;
    // Clearing first means that a field set to null keeps no bytes of its former value behind the
    // zero flag.
    std::memset(at + 1, 0, static_cast<size_t>(field->DataSize()));
    if (buffer != nullptr) std::memcpy(at + 1, buffer, static_cast<size_t>(field->DataSize()));
    if (s != dsCalcFields && s != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  }

  using TDataSet::ActiveBuffer;
  using TDataSet::BufferedRecords;
  using TDataSet::SetTempState;

 protected:
  // The steps build on each other: the definitions are marked as outdated so that Update fills
  // them again from FColumns, default fields are made from them, and then the fields are bound.
  // The cursor starts before the first row.
  void InternalOpen() override {
    FOpen = true;
    SetBookmarkSize(sizeof(int32_t));
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    FCursor = -1;
  }
  // Undoes InternalOpen in reverse: the fields are unbound before the default ones are destroyed.
  void InternalClose() override {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FOpen = false;
  }
  bool IsCursorOpen() const override { return FOpen; }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    for (const TColumn& c : FColumns) FieldDefs().Add(c.name, c.type, c.size, c.required);
  }
  // The 5 extra bytes are the 4-byte row id and the bookmark flag. With a record size of 14 the id
  // takes bytes 14 to 17 and the flag byte 18.
  TRecordBuffer AllocRecordBuffer() override { return new uint8_t[static_cast<size_t>(FRecordSize) + 5]{}; }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    // The blobs are keyed by buffer address, and a later allocation may get the same address.
    // Without this step the new buffer would start with the old one's blobs.
    FBufferBlobs.erase(buffer);
    delete[] buffer;
    buffer = nullptr;
  }
  int32_t GetRecordSize() override { return FRecordSize; }

  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    const int32_t n = RowCount();
    // A row the filter refuses sends the loop round again, one step further in the same direction.
    // If rows 1 and 2 are refused, gmNext from row 0 ends on row 3.
    for (;;) {
      // The cursor stops at the cracks, -1 and n, however often it is moved. After several gmNext
      // calls at the end, one gmPrior still reaches the last row.
      if (mode == gmNext) FCursor = std::min(FCursor + 1, n);
      if (mode == gmPrior) FCursor = std::max(FCursor - 1, -1);
      if (FCursor >= n) return grEOF;
      if (FCursor < 0) return grBOF;
      // The row is copied before the filter is asked, because the filter handler reads its fields
      // from this buffer.
      CopyRow(FCursor, buffer);
      if (Accepted(buffer)) return grOK;
      // gmCurrent does not move, so going round again would test the same refused row forever.
      if (mode == gmCurrent) {
        if (doCheck) DatabaseError(dbtext::kRecordNotFound, this);
        return grError;
      }
    }
  }
  // Stands on the crack and not on row 0, so that the next gmNext yields row 0. InternalLast
  // mirrors this for gmPrior.
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = RowCount(); }
  // Finds the row by id, since its index may have shifted through inserts and deletes. An unknown
  // id puts the cursor at -1, the crack before the first row.
  void InternalSetToRecord(TRecordBuffer buffer) override { FCursor = IndexOfId(IdOf(buffer + FRecordSize)); }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
    return static_cast<TBookmarkFlag>(buffer[FRecordSize + 4]);
  }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override { buffer[FRecordSize + 4] = flag; }
  void GetBookmarkData(TRecordBuffer buffer, void* data) override { std::memcpy(data, buffer + FRecordSize, 4); }
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override {
    if (data != nullptr) std::memcpy(buffer + FRecordSize, data, 4);
  }
  void InternalGotoBookmark(const void* bookmark) override { FCursor = IndexOfId(IdOf(bookmark)); }
  // Zeroed flag bytes make every field null, and the zero id matches no row, because ids start at
  // 1.
  void InternalInitRecord(TRecordBuffer buffer) override {
    FBufferBlobs.erase(buffer);
    std::memset(buffer, 0, static_cast<size_t>(FRecordSize) + 5);
  }
  void InternalPost() override {
    TDataSet::InternalPost();
    TRecordBuffer record = ActiveBuffer();
    std::vector<uint8_t> data(record, record + FRecordSize);
    if (State() == dsInsert) {
      // An appended record goes last; any other goes in at the cursor, pushing that row down. A
      // cursor of -1 is raised to 0, so inserting into an empty list works.
      const int32_t at = GetBookmarkFlag(record) == bfEOF ? RowCount() : std::clamp(FCursor, 0, RowCount());
      FRows.insert(FRows.begin() + at, {FNextId++, std::move(data), FBufferBlobs[record]});
      FCursor = at;
    } else {
      // An edit relies on FCursor standing on the edited row. The row keeps its id, so bookmarks
      // to it still hold.
      FRows[static_cast<size_t>(FCursor)].data = std::move(data);
      FRows[static_cast<size_t>(FCursor)].blobs = FBufferBlobs[record];
    }
  }

 public:
  // A BLOB value as a memory stream over the active buffer's copy; written
  // bytes replace that copy when the stream goes, and the record keeps them
  // when it is posted.
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override {
    TRecordBuffer record = ActiveRecordBuffer();
    if (mode != bmRead && State() != dsEdit && State() != dsInsert) DatabaseError(dbtext::kNotEditing, this);
    auto stream = std::make_unique<TBlobStream>(*this, record, field, mode != bmRead);
    // For bmWrite the stream starts empty; the other modes start with the bytes the buffer holds,
    // positioned at 0.
    if (record != nullptr && mode != bmWrite) {
      const auto& blobs = FBufferBlobs[record];
      auto it = blobs.find(field->FieldNo());
      if (it != blobs.end() && !it->second.empty()) {
        stream->WriteBuffer(it->second.data(), static_cast<int32_t>(it->second.size()));
      }
      stream->SetPosition(0);
    }
    // Arming comes after the filling above, which would otherwise be refused on a read-only stream
    // and count as a change on a writable one.
    stream->Arm();
    return stream;
  }

 protected:
  // FCursor keeps its number and so now stands on the row that followed, or on the crack after the
  // last if there was none.
  void InternalDelete() override { FRows.erase(FRows.begin() + FCursor); }
  void InternalAddRecord(const void* buffer, bool append) override {
    const auto* record = static_cast<const uint8_t*>(buffer);
    const int32_t at = append ? RowCount() : std::clamp(FCursor, 0, RowCount());
    FRows.insert(FRows.begin() + at, {FNextId++, std::vector<uint8_t>(record, record + FRecordSize), {}});
    FCursor = at;
  }

 private:
  using TBlobs = std::map<int32_t, std::vector<uint8_t>>;  // by field number
  struct TRow {
    int32_t id;
    std::vector<uint8_t> data;
    TBlobs blobs;
  };

  // Written bytes reach the record only in the destructor, so the stream has to go before the
  // record is posted. It holds the dataset, buffer and field without owning them and must not
  // outlive them.
  class TBlobStream : public TMemoryStream {
   public:
    TBlobStream(TRowsDataSet& d, TRecordBuffer record, TField* field, bool writable)
        : LD(d), FRecord(record), LField(field), FWritable(writable) {}
    void Arm() { FArmed = true; }
    int32_t Write(const void* buffer, int32_t count) override {
      if (FArmed && !FWritable) return 0;
      FModified = FModified || (FArmed && count > 0);
      return TMemoryStream::Write(buffer, count);
    }
    ~TBlobStream() override {
      if (!FModified || FRecord == nullptr) return;
      LD.FBufferBlobs[FRecord][LField->FieldNo()] = Bytes();
      // The flag byte follows the content: a stream left with no bytes makes the field null.
      FRecord[LD.FOffsets[static_cast<size_t>(LField->FieldNo() - 1)]] = Bytes().empty() ? 0 : 1;
      // A handler of the change cannot raise out of a destructor.
      try {
        LD.DataEvent(deFieldChange, reinterpret_cast<intptr_t>(LField));
      } catch (...) {
        // A destructor must not throw.
      }
    }

   private:
    TRowsDataSet& LD;
    TRecordBuffer FRecord;
    TField* LField;
    bool FWritable;
    bool FArmed = false;
    bool FModified = false;
  };

  static int32_t IdOf(const void* p) {
    int32_t id;
    // The id may lie at an unaligned address, such as byte 14 of a buffer, so it is copied out
    // rather than read through an int pointer.
    std::memcpy(&id, p, 4);
    return id;
  }
  int32_t IndexOfId(int32_t id) const {
    for (size_t i = 0; i < FRows.size(); ++i) {
      if (FRows[i].id == id) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void CopyRow(int32_t index, TRecordBuffer buffer) {
    const TRow& row = FRows[static_cast<size_t>(index)];
    // Replaces all blobs of the buffer, so none of the row it held before remain.
    FBufferBlobs[buffer] = row.blobs;
    std::memcpy(buffer, row.data.data(), static_cast<size_t>(FRecordSize));
    std::memcpy(buffer + FRecordSize, &row.id, 4);
    buffer[FRecordSize + 4] = bfCurrent;
  }
  // Picks the bytes the fields work on in the current state. A null result makes GetFieldData
  // report no value.
  TRecordBuffer ActiveRecordBuffer() {
    switch (State()) {
      case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
      case dsEdit:
      case dsInsert:
        return ActiveBuffer();
      case dsFilter:
        return FFilterBuffer;
      case dsCalcFields:
        return CalcBuffer();
      default:
        return nullptr;
    }
  }
  // Reads fields of a row through the temporary buffer, in the filter state.
  template <typename F>
  auto ReadRow(int32_t index, F read) -> std::invoke_result_t<F> {
    CopyRow(index, TempBuffer());
    return InFilterState(TempBuffer(), read);
  }
  template <typename F>
  auto InFilterState(TRecordBuffer buffer, F read) -> std::invoke_result_t<F> {
    const TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedBuffer = FFilterBuffer;
    FFilterBuffer = buffer;
    // Puts the former state and filter buffer back even when read throws. Saving the buffer as
    // well lets calls nest, as when a filter handler runs a Lookup.
    struct TBack {
      TRowsDataSet& d;
      TDataSetState s;
      TRecordBuffer b;
      ~TBack() {
        d.FFilterBuffer = b;
        d.RestoreState(s);
      }
    } back{*this, saved, savedBuffer};
    return read();
  }
  bool Accepted(TRecordBuffer buffer) {
    if (!Filtered() || !OnFilterRecord()) return true;
    return InFilterState(buffer, [&] {
      // A handler that leaves the argument alone keeps the row.
      bool accept = true;
      OnFilterRecord()(this, accept);
      return accept;
    });
  }
  int32_t Find(std::u16string_view keyFields, const Variant& keyValues, TLocateOptions options) {
    const std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> values = keyValues.IsArray() ? keyValues.Items() : std::vector<Variant>{keyValues};
    if (values.size() != fields.size()) {
      DatabaseErrorFmt(dbtext::kKeyValueCount, {int(fields.size()), int(values.size())}, this);
    }
    const bool blind = (options & loCaseInsensitive) != 0, partial = (options & loPartialKey) != 0;
    for (int32_t row = 0; row < RowCount(); ++row) {
      const bool match = ReadRow(row, [&] {
        for (size_t i = 0; i < fields.size(); ++i) {
          std::u16string have = fields[i]->AsString();
          std::u16string want = VarToText(values[i], FormatSettings());
          if (blind) have = UpperCaseWide(have), want = UpperCaseWide(want);
          // A partial key compares only the start: "Smith" finds "Smithson", but not "Smi". An
          // empty key text then matches any text.
          if (partial ? have.compare(0, want.size(), want) != 0 : have != want) return false;
        }
        return true;
      });
      if (match) return row;
    }
    return -1;
  }

  std::vector<TColumn> FColumns;
  std::vector<int32_t> FOffsets;
  int32_t FRecordSize = 0;
  std::vector<TRow> FRows;
  // Grows with each stored row and is not lowered by deletes, so a deleted row's id does not come
  // back on another row.
  int32_t FNextId = 1;
  int32_t FCursor = -1;
  bool FOpen = false;
  TRecordBuffer FFilterBuffer = nullptr;
  // The blobs belonging to each record buffer, which the byte layout has no room for. Whatever
  // fills, clears or frees a buffer has to keep its entry in step.
  std::map<TRecordBuffer, TBlobs> FBufferBlobs;
};

}  // namespace dovra_test
