// The dataset contract: a component that shows the records of a cursor
// through a window of record buffers, with its states, navigation, editing,
// bookmarks, filters, fields and events, and the data sources and links
// that keep controls in step with it.
//
// A descendant supplies the cursor through the protected virtual steps
// (open and close the cursor, allocate and free record buffers, get a
// record, go to first, last, a bookmark or a buffer's record, insert, edit,
// post, cancel, delete, read and write field data and bookmark data). The
// dataset calls them in this order:
//   Open:   BeforeOpen, OpenCursor (InternalOpen), buffers allocated,
//           InternalFirst and GetRecord(gmNext) to fill the window, browse
//           state, AfterOpen, AfterScroll (when not empty).
//   First:  BeforeScroll, InternalFirst, GetRecord(gmNext)..., AfterScroll.
//   Insert: BeforeInsert, BeforeScroll, InternalInsert, InitRecord,
//           OnNewRecord, AfterInsert, AfterScroll. Append: InternalLast and
//           GetRecord(gmPrior) to fill the window before the new buffer.
//   Post:   BeforePost, InternalPost, browse state, Resync (the cursor's
//           current record becomes the active one), AfterPost, AfterScroll.
//   Delete: BeforeDelete, BeforeScroll, InternalDelete, Resync (the record
//           after the deleted one, else the one before), AfterDelete,
//           AfterScroll.
// The window holds BufferCount records, one unless a data link asks for
// more; the buffer after them is the temporary buffer, and one more is the
// calculation buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Defs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Format.h"

namespace platform {

class TDataSource;
class TDataLink;

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TResyncModeFlag : uint8_t { rmExact = 0x01, rmCenter = 0x02 };
using TResyncMode = uint8_t;
enum TLocateOption : uint8_t { loCaseInsensitive = 0x01, loPartialKey = 0x02 };
using TLocateOptions = uint8_t;
enum TFilterOption : uint8_t { foCaseInsensitive = 0x01, foNoPartialCompare = 0x02 };
using TFilterOptions = uint8_t;

using TRecordBuffer = uint8_t*;
// Opaque bytes, BookmarkSize long; empty is no bookmark.
using TBookmark = std::vector<uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, const Exception& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  // A descendant's destructor closes the dataset first (Close runs its
  // steps); this one only frees what is left.
  ~TDataSet() override;
  const char* ClassName() const override { return "TDataSet"; }

  // ---- Opening and state ----
  bool Active() const { return FState != dsInactive; }
  // While loading only remembered, applied by Loaded.
  virtual void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  // Raises "Cannot perform this operation on a closed dataset".
  void CheckActive() const;
  // An open dataset raises "Cannot perform this operation on an open
  // dataset"; in the design state it is closed instead.
  void CheckInactive();
  // Posts a pending edit when its record was modified, else cancels it;
  // ends key entry. Raises when closed.
  virtual void CheckBrowseMode();

  // ---- Navigation ----
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Returns the distance moved; stops at either end with Bof or Eof. A move
  // that cannot leave the record keeps the flag of the other end, so over
  // one record or none a move past the end leaves both set.
  int32_t MoveBy(int32_t distance);
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return FRecordCount == 0; }
  virtual int32_t RecordCount();
  virtual int32_t RecNo();
  virtual void SetRecNo(int32_t value);
  void Refresh();
  // Re-reads the window around the cursor's current record: rmExact raises
  // when the record is gone; rmCenter puts it in the middle of the window.
  virtual void Resync(TResyncMode mode);
  // Puts the cursor on the active record when it is elsewhere.
  void UpdateCursorPos();
  // Tells that the cursor was moved behind the window's back.
  void CursorPosChanged() { FCurrentRecord = -1; }

  // ---- Editing ----
  void Insert();
  void Append();
  void Edit();
  // Virtual so that key entry can end here too.
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Lets data links write their pending values into the record.
  void UpdateRecord();
  virtual bool CanModify() { return true; }

  // ---- Controls ----
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  int32_t DisableCount() const { return FDisableCount; }

  // ---- Bookmarks ----
  int32_t BookmarkSize() const { return FBookmarkSize; }
  // Empty when there is no current record.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // 0 equal, -1 / 1 in order; an empty bookmark comes after any other.
  virtual int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b);
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& b) { GotoBookmark(b); }

  // ---- Searching ----
  // The descendant's search; the base finds nothing.
  virtual bool Locate(std::u16string_view keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(std::u16string_view keyFields, const Variant& keyValues, std::u16string_view resultFields);
  virtual bool FindRecord(bool restart, bool goForward);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }

  // ---- Filters ----
  const std::u16string& Filter() const { return FFilterText; }
  virtual void SetFilter(const std::u16string& text) { FFilterText = text; }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value) { FFiltered = value; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions value) { FFilterOptions = value; }
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) { FOnFilterRecord = std::move(handler); }

  // ---- Fields and definitions ----
  TFields& Fields() { return FFields; }
  TField* Fields(int32_t index) const { return FFields.Fields(index); }
  int32_t FieldCount() const { return FFields.Count(); }
  // Whether a data source shows the dataset.
  bool HasDataSources() const { return !FDataSources.empty(); }
  TField* FindField(std::u16string_view name) const { return FFields.FindField(name); }
  // Raises "Field '%s' not found".
  TField* FieldByName(std::u16string_view name) const { return FFields.FieldByName(name); }
  // The fields of a list separated by ";"; raises for a missing one.
  std::vector<TField*> GetFieldList(std::u16string_view fieldNames) const;
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  // Reads the field definitions: from the open cursor, else by opening it
  // for information only.
  void InitFieldDefs();
  // Index definitions from the cursor; the base has none to read.
  virtual void UpdateIndexDefs() {}
  bool DefaultFields() const { return FDefaultFields; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }
  int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  const TFormatSettings& FormatSettings() const { return *FFormatSettings; }
  void SetFormatSettings(const TFormatSettings& settings) {
    FFormatSettings = std::make_shared<const TFormatSettings>(settings);
  }

  // ---- Field data (the field's access to its value) ----
  // False for null; a nullptr buffer only asks. nativeFormat false runs the
  // data-conversion step after reading.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
  // A wide text field's value as GetFieldData gives it, cut at its first
  // NUL within size code units, into text (whose buffer is reused); false
  // and empty for null. A descendant may read it without the buffer copy.
  virtual bool GetFieldText(TField* field, int32_t size, std::u16string& text);
  // nullptr writes null.
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Whether the field belongs to the current index (key entry).
  virtual bool IsIndexField(TField*) { return false; }

  // ---- Links ----
  // The dataset's own master source (a detail dataset's), or nullptr.
  virtual TDataSource* DataSource() { return nullptr; }

  // ---- Events ----
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ---- The virtual steps of a descendant ----
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual int32_t GetRecordSize() { return 0; }
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer) { return bfCurrent; }
  virtual void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}
  virtual void GetBookmarkData(TRecordBuffer, void*) {}
  virtual void SetBookmarkData(TRecordBuffer, const void*) {}
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void InternalInitRecord(TRecordBuffer) {}
  virtual void ClearCalcFields(TRecordBuffer) {}
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(const void* buffer, bool append) = 0;
  virtual void InternalRefresh() {}
  virtual void InternalHandleException();
  virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
  virtual void Loaded() override;

  // ---- Helpers for descendants ----
  void SetState(TDataSetState value);
  // A state for an inner step (filter, calculated fields, key editing):
  // no event is sent until RestoreState gives back the state it returned.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void SetModified(bool value) { FModified = value; }
  void SetBookmarkSize(int32_t size) { FBookmarkSize = size; }
  void SetCalcFieldsSize(int32_t size) { FCalcFieldsSize = size; }
  // Tells the sources and links; a field change also runs the field's
  // OnChange and, with AutoCalcFields, the calculated-field pass.
  virtual void DataEvent(TDataEvent event, intptr_t info);
  // The calculated-field pass over a buffer: calculated-fields state, the
  // buffer cleared and OnCalcFields run.
  void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  // Fields from the definitions (owned by the dataset), used when there are
  // no persistent ones; binding numbers the data fields from the definitions
  // and lays out the calculated ones.
  void CreateFields();
  void DestroyFields();
  void BindFields(bool binding);
  // Raises "Field '%s' must have a value" for a required data field that is
  // null.
  void CheckRequiredFields();
  void CheckCanModify();
  void DoBeforeScroll();
  void DoAfterScroll();
  // Next() for a subclass whose DataEvent adds nothing to this class's for a
  // browse check or a scroll: in browse state, with no data source and no
  // scroll handler, the window moves exactly as Next() moves it, without the
  // events nobody hears; otherwise it is Next().
  void NextUnheard();

  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer TempBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer Buffer(int32_t index) const { return FBuffers[static_cast<size_t>(index)]; }
  int32_t BufferCount() const { return FBufferCount; }
  // Records held in the window, the active one among them, and the one the
  // cursor stands on (-1 unknown).
  int32_t BufferedRecords() const { return FRecordCount; }
  int32_t ActiveRecord() const { return FActiveRecord; }
  int32_t CurrentRecord() const { return FCurrentRecord; }
  void SetCurrentRecord(int32_t index);
  void ClearBuffers();
  // Fill the window after or before the records it holds.
  int32_t GetNextRecords();
  int32_t GetPriorRecords();

 private:
  friend class TDataLink;
  friend class TDataSource;

  // -1 nothing fetched; 0 added to the window; 1 the window moved by one.
  int GetNextRecord();
  int GetPriorRecord();
  void AllocateBuffers();
  void FreeBuffers();
  void SetBufferCount(int32_t count);
  void UpdateBufferCount();
  void SetActiveRecordIndex(int32_t index);
  void DoInternalOpen();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError);
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  TDataSetState FState = dsInactive;
  bool FBof = true;
  bool FEof = true;
  bool FModified = false;
  bool FStreamedActive = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FFiltered = false;
  std::u16string FFilterText;
  TFilterOptions FFilterOptions = 0;
  TFilterRecordEvent FOnFilterRecord;
  int32_t FBookmarkSize = 0;
  int32_t FCalcFieldsSize = 0;
  int32_t FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;

  // FBuffers[0 .. FBufferCount-1] the window, FBuffers[FBufferCount] the
  // temporary buffer; allocated while open.
  std::vector<TRecordBuffer> FBuffers;
  TRecordBuffer FCalcBuffer = nullptr;  // the buffer of the running calculated-field pass
  int32_t FBufferCount = 1;
  int32_t FRecordCount = 0;
  int32_t FActiveRecord = 0;
  int32_t FCurrentRecord = -1;

  TFields FFields;
  TFieldDefs FFieldDefs;
  TIndexDefs FIndexDefs;
  // Shared until set: a data set is made for every statement, and the
  // settings are some fifty texts.
  std::shared_ptr<const TFormatSettings> FFormatSettings = DefaultFormatSettings();
  static const std::shared_ptr<const TFormatSettings>& DefaultFormatSettings();
  std::vector<TDataSource*> FDataSources;  // not owned; each source removes itself
};

// ---- Data sources and links ------------------------------------------------

using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

// Connects data links to one dataset and passes its events on; Enabled
// false makes the links see an inactive dataset.
class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;
  const char* ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return LDataSet; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  TDataSetState State() const { return FState; }
  // Whether the dataset, or the master of its master and so on, is dataSet.
  bool IsLinkedTo(const TDataSet* dataSet) const;
  void Edit();
  int32_t DataLinkCount() const { return static_cast<int32_t>(FLinks.size()); }

  // A move, a record change or a field change (with that field).
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinks(TDataEvent event, intptr_t info);
  void UpdateState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* LDataSet = nullptr;  // not owned
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FLinks;  // not owned; each link removes itself
};

// A link of a control (or a detail dataset) to a data source. By default a
// scroll is passed on as a data-set change, a data-set change and a layout
// change as a record change without a field.
class TDataLink : public TPersistent {
 public:
  TDataLink() = default;
  ~TDataLink() override;
  const char* ClassName() const override { return "TDataLink"; }

  TDataSource* DataSource() const { return LDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The records the link shows (a grid asks for more than one).
  int32_t BufferCount() const { return FBufferCount; }
  void SetBufferCount(int32_t count);
  // The active record's place in the link's window; writing makes another
  // record of the window the dataset's active one, to read its fields.
  int32_t ActiveRecord() const;
  void SetActiveRecord(int32_t index);
  // Records of the window the link sees.
  int32_t RecordCount() const;
  bool Edit();
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField*) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange(int32_t shifted);

  TDataSource* LDataSource = nullptr;  // not owned
  int32_t FFirstRecord = 0;
  int32_t FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// The link a detail dataset holds to its master.
class TDetailDataLink : public TDataLink {
 public:
  const char* ClassName() const override { return "TDetailDataLink"; }
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

// A detail dataset's link to its master's fields (MasterFields, names
// separated by ";"): OnMasterChange when the master moves or one of these
// fields changes, OnMasterDisable when the master closes or has none of
// them.
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* dataSet) : LDataSet(dataSet) {}
  const char* ClassName() const override { return "TMasterDataLink"; }
  TDataSet* DetailDataSet() const override { return LDataSet; }
  const std::u16string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::u16string& names);
  const std::vector<TField*>& Fields() const { return FFields; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* LDataSet;  // not owned: the detail dataset that owns the link
  std::u16string FFieldNames;
  std::vector<TField*> FFields;
};

}  // namespace platform
