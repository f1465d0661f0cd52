// The engine dataset: the dataset contract of the platform on an engine
// cursor. It binds a database component by name through its session, keeps
// it bound while any database-use flag is set, lays out record buffers and
// 7-byte bookmarks, carries values between the platform's fields and the
// cursor's record buffers, turns the editing steps into cursor calls with
// the database's record events, and maps filters, Locate and Lookup onto
// the cursor. The table and query components derive from it.
//
// A record buffer (the cursor allocates it):
//   0                        field area: NULL bitmap, then the fields at
//                            their memory offsets (the cursor's layout)
//   BookmarkOffset           record identifier: PageNo int32, PageItemNo uint16
//   BookmarkOffset + 6       bookmark flag: 0 current, 1 before the first,
//                            2 after the last, 3 inserted and not posted
//   CalculatedFieldsOffset   calculated-field area (CalcFieldsSize bytes):
//                            per calculated or lookup field a flag byte (not 0
//                            = has a value) followed by its data size
// A bookmark is the 6-byte identifier and one byte that is never written.
//
// Everything runs on the caller's thread (the main thread).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVELocalBLOBStream.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesRecordID.h"
#include "platform/db/DataSet.h"

namespace platform {
class TParams;
}

namespace dve {

class TDVEBaseSession;
class TDVEBlobStream;
class TDVEDatabase;
class TDVEQuery;
class TDVEVariant;
class TDVEWideStringList;

// The reasons why a dataset keeps its database bound (SetDatabaseUse).
namespace dbuse {
inline constexpr int32_t kCursorOpen = 0;
inline constexpr int32_t kQueryPrepared = 1;
inline constexpr int32_t kQueryExecuting = 2;
inline constexpr int32_t kTableDefinitions = 3;
inline constexpr int32_t kTableOperation = 5;
inline constexpr int32_t kProvider = 10;
}  // namespace dbuse

// The bookmark of an engine dataset.
inline constexpr int32_t kDVEBookmarkSize = 7;
// What GetOptimalPageSize allows for a page's own header.
inline constexpr int32_t kDVEPageHeaderSize = 21;
inline constexpr int32_t kDVEKeyBufferCount = 6;
// Key buffers 3 and 4 hold the start and the end of the applied range.
inline constexpr int32_t kDVERangeStartKeyBuffer = 3;
inline constexpr int32_t kDVERangeEndKeyBuffer = 4;

// The version text of the engine, whatever the locale.
inline constexpr std::string_view kDVECurrentVersionText = "13.00 ";
// The table name of the record events when the dataset has no cursor.
inline constexpr std::u16string_view kDVEUnknownTableName = u"Unknown table";
// The provider's quote character: blank, commercial at, blank.
inline constexpr std::u16string_view kDVEProviderQuoteChar = u" @ ";

// A cursor and whether the dataset owns it. A table's cursor belongs to its
// dataset; a query's belongs to its statement and is only borrowed.
class TDVECursorHandle {
 public:
  TDVECursorHandle() = default;
  static TDVECursorHandle Owned(std::unique_ptr<TDVECursor> cursor);
  static TDVECursorHandle Borrowed(TDVECursor* cursor);
  TDVECursorHandle(TDVECursorHandle&&) noexcept = default;
  TDVECursorHandle& operator=(TDVECursorHandle&&) noexcept = default;

  TDVECursor* Get() const { return FOwned ? FOwned.get() : FBorrowed; }
  bool IsOwned() const { return FOwned != nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  // Frees an owned cursor, forgets a borrowed one.
  void Free() {
    FOwned.reset();
    FBorrowed = nullptr;
  }
  // Forgets the cursor without freeing it; an owned one goes to the caller.
  std::unique_ptr<TDVECursor> Release() {
    FBorrowed = nullptr;
    return std::move(FOwned);
  }

 private:
  std::unique_ptr<TDVECursor> FOwned;
  TDVECursor* FBorrowed = nullptr;  // not owned
};

// The provider's update kinds and actions.
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
using TUpdateRecordEvent =
    std::function<void(platform::TDataSet* dataSet, TUpdateKind updateKind, TUpdateAction& updateAction)>;

class TDVEDataSet : public platform::TDataSet, public TDVECursorDataset, public TDVESessionBoundDataSet {
 public:
  // Joins the dataset registry; on a design-time owner sets the engine's
  // design mode.
  explicit TDVEDataSet(platform::TComponent* owner);
  ~TDVEDataSet() override;
  const char* ClassName() const override { return "TDVEDataSet"; }

  // ---- Properties ----
  const std::string& DatabaseName() const { return FDatabaseName; }
  // While loading only stored. A new name needs an inactive dataset and no
  // bound database ("Cannot perform this operation on an open database 1").
  void SetDatabaseName(const std::string& value);
  // Stores the name without any check.
  void ChangeCurrentDatabaseName(const std::string& value) { FDatabaseName = value; }
  const std::string& SessionName() const override { return FSessionName; }
  void SetSessionName(const std::string& value) override;
  void StoreSessionName(const std::string& name) override { FSessionName = name; }
  bool InMemory() const { return FInMemory; }
  // Switching on names the database "MEMORY".
  void SetInMemory(bool value);
  bool Temporary() const { return FTemporary; }
  bool ReadOnly() const { return FReadOnly; }
  // Also what a query's result may not lift: a query set read-only stays so
  // on a live result.
  void SetReadOnly(bool value) { FReadOnly = FReadOnlyAsked = value; }
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool value) { FStoreDefs = value; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  // Passed to an open cursor at once.
  void SetCaseInsensitive(bool value) override;
  // Always "13.00 "; a written value is kept but never read.
  std::string CurrentVersion() const { return std::string(kDVECurrentVersionText); }
  void SetCurrentVersion(const std::string& value) { FCurrentVersion = value; }
  TUpdateRecordEvent OnUpdateRecord;

  // The cursor; nil while closed. Not owned by the caller.
  TDVECursor* Handle() const { return FHandle.Get(); }
  // The bound database; nil while no database-use flag is set.
  TDVEDatabase* Database() const { return FDatabase; }
  // The bound database's session, else the one SessionName names, else the
  // default session.
  TDVESession* DBSession() const;
  TDVEAdvFieldDefs& AdvFieldDefs() {
    SettleRestructureFieldDefs();
    return *FAdvFieldDefs;
  }
  TDVEIndexDefs& AdvIndexDefs() { return *FAdvIndexDefs; }
  TDVEForeignKeyDefs& ForeignKeyDefs() { return *FForeignKeyDefs; }
  TDVEConstraintDefs& DVEConstraintDefs() { return *FDVEConstraintDefs; }
  // The engine field definitions the table opens and creates with (after
  // an open the cursor's, shared until changed).
  TDVEFieldDefs& DVEFieldDefs() { return FDVEFieldDefs.Mutable(); }
  // Empties them without copying the shared ones first.
  void ClearDVEFieldDefs();
  int32_t KeySize() const { return FKeySize; }
  int32_t IndexFieldCount() const { return FIndexFieldCount; }
  // 1-based field numbers of the current index's columns.
  const std::vector<uint16_t>& IndexFieldMap() const { return FIndexFieldMap; }
  // The Sender of the database's record events: the dataset itself unless
  // the SQL layer sets another. Not owned.
  TDVEDataSet* LogComponent() const { return FLogComponent; }
  void SetLogComponent(TDVEDataSet* value) { FLogComponent = value; }
  // A field was written after the record's values were collected.
  bool ValuesChangedByEventHandler() const { return FValuesChangedByEventHandler; }
  void SetValuesChangedByEventHandler(bool value) { FValuesChangedByEventHandler = value; }
  bool IsTable() const { return FIsTable; }
  bool IsProjectionSet() const { return FIsProjectionSet; }

  // ---- The dataset's own virtual operations ----
  // Closes the dataset (the query also unprepares). The database calls it
  // as it closes: the dataset then leaves it without handing it back to its
  // session, which would close it a second time.
  void CloseDataSet() override;
  // Sets or clears one database-use flag; the first binds the database
  // (11245 "Cannot open database '%s'", silent while the owner is being
  // created), the last releases it.
  virtual void SetDatabaseUse(int32_t flag, bool value);
  bool DatabaseUse(int32_t flag) const { return FDBFlags.test(static_cast<size_t>(flag)); }

  // ---- Database binding ----
  // The database of DatabaseName from the session of SessionName (20002
  // "Invalid session name '%s'"), found or made and opened; nil when the
  // session cannot give one.
  TDVEDatabase* OpenDatabase();
  // Hands a database back to its session.
  void CloseDatabase(TDVEDatabase* database);
  // The bound database's engine session, or nil.
  TDVEBaseSession* GetBaseSession() const;

  // ---- Overrides of the dataset contract's public operations ----
  void SetActive(bool value) override;
  int32_t RecordCount() override;
  int32_t RecNo() override;
  // 11622 "Invalid value = %d for SetRecNo" for 0 or less.
  void SetRecNo(int32_t value) override;
  bool BookmarkValid(const platform::TBookmark& bookmark) override;
  int32_t CompareBookmarks(const platform::TBookmark& bookmark1, const platform::TBookmark& bookmark2) override;
  bool CanModify() override { return !FReadOnly && !FReadingSomeFields; }
  bool IsIndexField(platform::TField* field) override;

  // ---- Records ----
  // Fills buffer with the current record; false without a cursor, on an
  // empty dataset or when the active buffer is not a current record.
  bool GetCurrentRecord(uint8_t* buffer);
  // 11352 without a cursor.
  TDVERecordID GetCurrentRecordID();
  // The buffer the dataset's state works on; nil without one.
  uint8_t* ActiveRecordBuffer();
  // Clears and computes the calculated fields of a buffer the cursor has
  // just filled.
  void ClearAndGetCalcFields(uint8_t* recordBuffer) override;
  // Runs the internal close and forgets the cursor without freeing it; an
  // owned cursor goes to the caller.
  [[nodiscard]] std::unique_ptr<TDVECursor> ResetHandle();
  // Goes to the record that source, a dataset on the same table, shows.
  void GotoCurrent(TDVEDataSet& source);
  // The page size for this table's records: room for as many records as
  // fit beside the 21-byte page header (11623, 11624, 11626).
  int32_t GetOptimalPageSize();
  // 11627, 11628, 11629.
  int32_t GetDiskRecordSize();
  void LockTable(bool bWriteMode);
  void UnlockTable(bool bWriteMode);

  // ---- Indexes and ranges (for the table component) ----
  // 10325 "Cannot find index %s".
  void BuildIndexFieldMap();
  void SwitchIndex(const std::u16string& indexName);
  // Unless an SQL filter is set: clears range key buffers 3 and 4 (true when
  // either was set), then resets the cursor's range.
  bool ResetCursorRange();
  bool IsIndexActive() const;
  // The first index of IndexDefs with the option whose fields all exist.
  platform::TIndexDef* FindIndexWithOption(platform::TIndexOption option);
  // Made at the first use after the open (most opens never set a key).
  uint8_t* KeyBuffers(int32_t index) const;
  // A key buffer counts as set when its byte at the cursor's KeyOffset is
  // not 0.
  bool IsKeyBufferSet(int32_t index) const;
  void InitKeyBuffer(uint8_t* buffer);

  // ---- For the SQL layer ----
  // Restricts and renames the visible fields; a change re-opens the dataset
  // on the same cursor.
  void ApplyProjection(TDVEWideStringList& fieldNamesList, TDVEWideStringList& aliasList);
  // Hands a compiled filter to the cursor (which owns it) and returns the
  // one it replaces. 10300 without a cursor.
  std::unique_ptr<TDVEBaseExpression> SetSQLFilter(std::unique_ptr<TDVEBaseExpression> filterExpr);
  // Keeps the fields and definitions an open made over the close that
  // follows, for the next open to take while the table still shares the
  // same definition lists with its cursors (its columns, constraints and
  // indexes unchanged): a statement's own table, opened and closed at each
  // run, no longer makes and frees them per run. Off unless set.
  void SetKeepDefinitions(bool value);
  // Closed with its fields and definitions kept for the next open.
  bool DefinitionsKept() const { return FKeptDefinitions != nullptr; }

  // ---- Definitions ----
  // Nothing for nil. FieldDefs, AdvFieldDefs, IndexDefs and ForeignKeyDefs
  // from the cursor's definitions.
  void GetTableDefinitions(TDVECursor* cursor);
  void UpdateIndexDefinitions(TDVECursor& cursor) override;
  void ClearDefinitions();
  void AssignDefinitions(TDVEDataSet& source);
  // The platform's assignment, then the descending and case-insensitive
  // lists of every index.
  static void IndexDefsAssign(const platform::TIndexDefs& source, platform::TIndexDefs& dest);
  void SetIndexDefs(const platform::TIndexDefs& value) { IndexDefsAssign(value, IndexDefs()); }
  const TDVEAdvFieldDefs& RestructureFieldDefs() const {
    SettleRestructureFieldDefs();
    return *FRestructureFieldDefs;
  }
  const platform::TIndexDefs& RestructureIndexDefs() const { return *FRestructureIndexDefs; }
  const TDVEForeignKeyDefs& RestructureForeignKeyDefs() const { return *FRestructureForeignKeyDefs; }
  // The table's program fills these before it restructures.
  TDVEAdvFieldDefs& RestructureFieldDefs() {
    SettleRestructureFieldDefs();
    return *FRestructureFieldDefs;
  }
  platform::TIndexDefs& RestructureIndexDefs() { return *FRestructureIndexDefs; }
  TDVEForeignKeyDefs& RestructureForeignKeyDefs() { return *FRestructureForeignKeyDefs; }

  // ---- Field data and engine values ----
  bool GetFieldData(platform::TField* field, void* buffer) override;
  // A wide text of the record read where it lies, without the zeroed copy
  // of the field's buffer that GetFieldData makes.
  bool GetFieldText(platform::TField* field, int32_t size, std::u16string& text) override;
  using platform::TDataSet::GetFieldData;
  // 10007 "Dataset not in edit or insert mode" outside the writing states;
  // 20019 "Field %s is not in the current index" in key entry.
  void SetFieldData(platform::TField* field, const void* buffer) override;
  using platform::TDataSet::SetFieldData;
  // fieldNo from 0. BLOBs whole through a stream: empty is null, otherwise
  // the bytes and two zero bytes not counted in the size.
  void GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess, bool copyFlag);
  void SetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess);
  // 11234 "Invalid field number - FieldNo = %d, FieldCount = %d".
  bool IsWideMemoField(platform::TField* field);
  // "Field %s is not a wide memo field" for another field.
  std::u16string GetWideMemoField(platform::TField* field);
  // An empty text makes the field null.
  void SetWideMemoField(platform::TField* field, const std::u16string& value);

  // ---- Editing for the SQL layer ----
  // Every record the cursor's filter and range let through; no record
  // events (11304 to 11306, 11463 to 11465).
  void DeleteVisibleRecords();
  void UpdateVisibleRecords(TDVEWideStringList& fieldNames, std::span<TDVEVariant* const> values);
  // The cursor's SetRememberReadTexts; nothing without a cursor.
  void RememberReadTexts(bool remember);

  // ---- Filters, locate and lookup ----
  void SetFilter(const std::u16string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(platform::TFilterOptions value) override;
  void SetOnFilterRecord(platform::TFilterRecordEvent handler) override;
  void ActivateFilters() override;
  void DeactivateFilters();
  void SetFilterData(const std::u16string& text, platform::TFilterOptions options);
  // True unless Filtered with OnFilterRecord; then the handler decides.
  bool InternalFilterRecord(uint8_t* buffer);
  // The record hook installed as the cursor's FilterRecord.
  static bool FilterRecord(uint8_t* buffer, TDVECursorDataset* dataset);
  bool LocateRecord(std::u16string_view keyFields, const platform::Variant& keyValues,
                    platform::TLocateOptions options);
  bool Locate(std::u16string_view keyFields, const platform::Variant& keyValues,
              platform::TLocateOptions options) override;
  platform::Variant Lookup(std::u16string_view keyFields, const platform::Variant& keyValues,
                           std::u16string_view resultFields) override;
  bool FindRecord(bool restart, bool goForward) override;

  // ---- BLOB streams ----
  // 10107 "Dataset is in read only mode" for writing on a read-only dataset.
  std::unique_ptr<platform::TStream> CreateBlobStream(platform::TField* field, platform::TBlobStreamMode mode) override;
  // The cursor's BLOB of the field is closed (10108).
  void CloseBlob(platform::TField* field);

  // ---- Provider support ----
  bool PSIsSQLBased() const { return true; }
  // ---- Rows written straight through the cursor ----
  // A private result table's rows as Insert, SetFieldValue and Post write
  // them, without the record window, for a dataset where nothing could see
  // the difference: browsing, writable, temporary, unfiltered, no data
  // source, no event, calculated field, required field or BLOB column.
  // BeginDirectRows says whether it is such a dataset; each row is
  // StartDirectRow, SetDirectFieldValue per column and PostDirectRow; and
  // EndDirectRows puts the window on the last row posted, as the last Post
  // would have. A failure leaves the rows posted before it.
  bool BeginDirectRows();
  void StartDirectRow();
  void SetDirectFieldValue(TDVEVariant& value, int32_t fieldNo);
  void PostDirectRow();
  void EndDirectRows();
  // The same for the target of a record copy, any table, whose fields the
  // copy would write through their SetData: BeginDirectCopy refuses also a
  // read-only field and one with a validation or change handler. A row
  // whose post failed is taken back by CancelDirectRow, as Cancel would.
  bool BeginDirectCopy();
  void CancelDirectRow();
  // Next() for a reader of the rows, such as a record copy's source: the
  // engine's datasets hear no browse check or scroll of their own, so where
  // no data source or scroll handler listens the window moves without
  // those events (TDataSet::NextUnheard).
  using platform::TDataSet::NextUnheard;
  // A data field's value in the engine's form as GetFieldData reads it
  // from the active record and SetFieldData writes it, for a field whose
  // value the two pass on unconverted (FieldBytesWidth): false for NULL;
  // nil bytes write NULL into the direct row.
  bool GetRecordFieldBytes(const platform::TField& field, void* bytes);
  void SetDirectFieldBytes(const platform::TField& field, const void* bytes);
  // The engine's width of such a field with its engine type, or -1 for a
  // field whose value GetFieldData or SetFieldData convert (dates, times,
  // singles, extendeds, time stamps, variable bytes, BLOBs, calculated).
  int32_t FieldBytesWidth(const platform::TField& field, TDVEAdvancedFieldType& type) const;
  // Where those two read and write such a field: its definition in the
  // cursor's table field definitions (defs), and its number there; nil for
  // a field the two would refuse. A copy that moves the bytes itself uses
  // the place only while the cursor still has those definitions.
  const TDVEFieldDef* FieldBytesPlace(const platform::TField& field, const TDVEFieldDefs*& defs,
                                      int32_t& tableFieldNo) const;
  // The cursor's table field definitions, nil without a cursor.
  const TDVEFieldDefs* RecordFieldDefs() const;
  // The record of the row SetDirectFieldBytes writes, nil outside direct rows.
  uint8_t* DirectRowRecord() const { return FDirectRow; }
  bool PSIsSQLSupported() const { return true; }
  std::u16string PSGetQuoteChar() const { return std::u16string(kDVEProviderQuoteChar); }
  bool PSInTransaction();
  void PSStartTransaction();
  void PSEndTransaction(bool commit);
  // Whether OnUpdateRecord applied the change.
  bool PSUpdateRecord(TUpdateKind updateKind, platform::TDataSet* delta);
  // A provider statement in the engine's SQL: "@" quoted names in square
  // brackets, every token followed by one blank, each command ended with
  // ";" and CR LF.
  static std::u16string ProviderSQLToEngineSQL(std::u16string_view sql);
  // Runs a provider statement through a new query on this dataset's
  // database; the rows it changed. With resultSet the query is left there
  // for the caller, otherwise freed.
  int32_t PSExecuteStatement(std::u16string_view sql, platform::TParams* params,
                             std::unique_ptr<TDVEQuery>* resultSet = nullptr);
  // The rows a repair's read of this dataset passed over since its open:
  // rows its scan found but could not load.
  int64_t RowsPassedOver() const { return FRowsPassedOver; }

 protected:
  // The cursor to open; nil in the base.
  virtual TDVECursorHandle CreateCursorHandle();
  // Frees an owned cursor unless it is marked external, after clearing its
  // projection-in-progress flag; forgets it.
  virtual void FreeCursorHandle();
  virtual void AfterCursorOpened() {}
  void SetTemporary(bool value) { FTemporary = value; }
  // A result's own mark, under the read-only asked through SetReadOnly and
  // that of a read-only database.
  void SetResultReadOnly(bool result);
  void SetIsTable(bool value) { FIsTable = value; }
  void SetIsProjectionSet(bool value) { FIsProjectionSet = value; }
  void SetRepair(bool value) { FRepair = value; }
  void SetKeyBuffer(uint8_t* buffer) { FKeyBuffer = buffer; }
  // The owner is a form or data module still being created from its stream.
  bool OwnerIsLoading() const;

  // ---- The dataset contract's steps ----
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return static_cast<bool>(FHandle); }
  void InternalInitFieldDefs() override;
  platform::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(platform::TRecordBuffer& buffer) override;
  int32_t GetRecordSize() override;
  platform::TGetResult GetRecord(platform::TRecordBuffer buffer, platform::TGetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(platform::TRecordBuffer buffer) override;
  platform::TBookmarkFlag GetBookmarkFlag(platform::TRecordBuffer buffer) override;
  void SetBookmarkFlag(platform::TRecordBuffer buffer, platform::TBookmarkFlag flag) override;
  void GetBookmarkData(platform::TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(platform::TRecordBuffer buffer, const void* data) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalInitRecord(platform::TRecordBuffer buffer) override;
  void ClearCalcFields(platform::TRecordBuffer buffer) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(const void* buffer, bool append) override;
  void InternalRefresh() override;
  void InternalHandleException() override;
  void DataConvert(platform::TField* field, const void* source, void* dest, bool toNative) override;
  void UpdateIndexDefs() override;

 private:
  friend class TDVEBlobStream;
  friend class TDVEReadSomeFields;
  friend class TDVEFieldReader;

  TDVECursor& CheckedCursor(int32_t code) const;
  void BindDatabaseSession();
  void ReleaseDatabase();
  // Enter and leave the database's list of bound datasets.
  void JoinDatabase(TDVEDatabase& database);
  void LeaveDatabase(TDVEDatabase& database);
  // The open makes the key buffers due; KeyBuffers makes them all at once.
  void AllocKeyBuffers();
  void MakeKeyBuffers() const;
  void FreeKeyBuffers();
  void FreeEditRecordBuffer();
  void CreateFieldValueArrays();
  void FreeFieldValueArrays();
  // Reads every visible field into values (FValuesChangedByEventHandler
  // becomes false first).
  void CollectFieldValues(std::vector<std::unique_ptr<TDVEVariant>>& values);
  static void ClearFieldValues(std::vector<std::unique_ptr<TDVEVariant>>& values);
  static std::vector<TDVEVariant*> ValuePointers(const std::vector<std::unique_ptr<TDVEVariant>>& values);
  std::u16string EventTableName() const;
  // Whether the bound database has a handler for the event.
  bool IsBeforeInsertRecordAssigned() const;
  bool IsAfterInsertRecordAssigned() const;
  bool IsBeforeUpdateRecordAssigned() const;
  bool IsAfterUpdateRecordAssigned() const;
  bool IsBeforeDeleteRecordAssigned() const;
  bool IsAfterDeleteRecordAssigned() const;
  bool IsInsertEventAssigned() const { return IsBeforeInsertRecordAssigned() || IsAfterInsertRecordAssigned(); }
  bool IsUpdateEventAssigned() const { return IsBeforeUpdateRecordAssigned() || IsAfterUpdateRecordAssigned(); }
  bool IsDeleteEventAssigned() const { return IsBeforeDeleteRecordAssigned() || IsAfterDeleteRecordAssigned(); }
  // The database's record events with the collected values; the Before
  // ones answer Abort.
  bool FireBeforeInsertRecord();
  void FireAfterInsertRecord();
  bool FireBeforeUpdateRecord();
  void FireAfterUpdateRecord();
  bool FireBeforeDeleteRecord();
  void FireAfterDeleteRecord();
  // Steps C and D: record is the buffer to post.
  void PostRecord(bool insert, int32_t nilCursorCode, uint8_t* record);
  // The cursor's post of the record it holds, its failure raised as the
  // dataset's error.
  void PostToCursor(TDVECursor& c, bool insert, int32_t nilCursorCode);
  // BeginDirectRows without its temporary table.
  bool BeginDirectRowsOfAnyTable();
  // The engine type of a data field (its entry of AdvFieldDefs).
  TDVEAdvancedFieldType EngineFieldType(const platform::TField* field) const;
  void ReadBlobValue(TDVEVariant& value, int32_t fieldNo);
  void WriteBlobValue(TDVEVariant& value, int32_t fieldNo);
  platform::TField* FieldOfNumber(int32_t fieldNo) const;
  void CheckWideMemoField(platform::TField* field);
  // What a close keeps (see SetKeepDefinitions): the table's shared lists
  // the fields were made from, held so that no other list takes their
  // place, and what its indexes were.
  struct TKeptDefinitions;
  void KeepDefinitions(TDVECursor& c);
  bool KeptDefinitionsHold(TDVECursor& c) const;
  // Back to what a close without keeping leaves.
  void DropKeptDefinitions();

  std::string FCurrentVersion{kDVECurrentVersionText};
  TDVECursorHandle FHandle;
  std::string FSessionName;
  uint8_t* FFilterBuffer = nullptr;  // not owned
  int32_t FIndexFieldCount = 0;
  std::vector<uint16_t> FIndexFieldMap;
  int32_t FKeySize = 0;
  std::bitset<16> FDBFlags;
  TDVEDatabase* FDatabase = nullptr;  // not owned; bound while a flag is set
  std::string FDatabaseName;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FReadOnly = false;
  bool FReadOnlyAsked = false;
  bool FReadingSomeFields = false;  // a TDVEReadSomeFields is on
  bool FStoreDefs = false;
  uint8_t* FEditRecordBuffer = nullptr;  // owned (the cursor's allocation)
  std::unique_ptr<TDVEConstraintDefs> FDVEConstraintDefs;
  // A cursor marked as someone else's: never freed by the dataset.
  TDVECursor* FExternalHandle = nullptr;
  bool FInsertOrEditComplete = false;
  // The record buffer of the direct rows (the cursor's block) and whether
  // one was posted.
  uint8_t* FDirectRow = nullptr;
  bool FDirectRowsPosted = false;
  // The cursor's record buffer before the direct rows; not owned.
  uint8_t* LDirectRowsBefore = nullptr;
  bool FIsTable = false;
  bool FIsProjectionSet = false;
  TDVEDataSet* FLogComponent;  // not owned
  std::vector<std::unique_ptr<TDVEVariant>> FOldFieldValues;
  std::vector<std::unique_ptr<TDVEVariant>> FNewFieldValues;
  bool FValuesChangedByEventHandler = false;
  bool FRepair = false;
  int64_t FRowsPassedOver = 0;
  bool FCaseInsensitive = false;
  TDVESharedDefs<TDVEFieldDefs> FDVEFieldDefs;
  std::unique_ptr<TDVEIndexDefs> FAdvIndexDefs;
  std::unique_ptr<TDVEAdvFieldDefs> FAdvFieldDefs;
  std::unique_ptr<TDVEForeignKeyDefs> FForeignKeyDefs;
  std::unique_ptr<platform::TIndexDefs> FRestructureIndexDefs;
  std::unique_ptr<TDVEAdvFieldDefs> FRestructureFieldDefs;
  // The restructure field definitions are a copy of the field definitions
  // an open read, owed until asked for (made then) or until the field
  // definitions are cleared or replaced (moved over then, not copied).
  mutable bool FRestructureFieldDefsDue = false;
  void SettleRestructureFieldDefs() const;
  void MoveAdvFieldDefsToRestructure();
  std::unique_ptr<TDVEForeignKeyDefs> FRestructureForeignKeyDefs;
  mutable std::array<uint8_t*, kDVEKeyBufferCount> FKeyBuffers{};  // owned (the cursor's allocations)
  bool FKeyBuffersDue = false;                                     // open, the buffers not made yet
  uint8_t* FKeyBuffer = nullptr;                                   // not owned: one of FKeyBuffers
  bool FDeleteRecordFlag = false;
  // Inside CloseDataSet: the database is closing the dataset.
  bool FClosingForDatabase = false;
  // The calculated-field room this dataset added to the cursor's buffers.
  int32_t FAddedCalcFieldsSize = 0;
  bool FKeepDefinitions = false;
  std::unique_ptr<TKeptDefinitions> FKeptDefinitions;
};

// A BLOB or memo field's value as a stream over the cursor's BLOB stream of
// the active record. Bytes written become part of the record when it is
// posted; cancelling discards them. Destroying the stream (or the cursor
// releasing its BLOB streams) closes the cursor's BLOB and, when it was
// modified, marks the field modified and announces its change.
class TDVEBlobStream : public TDVEStream, public TDVELinkedBLOBStream {
 public:
  // 10106 "Dataset is in read only mode", 11633 "The dataset object is not
  // TDVEdataset compatible", 10108 without a cursor, 10111 "Dataset not in
  // edit or insert mode" for writing outside edit and insert. bmWrite
  // starts empty.
  TDVEBlobStream(platform::TBlobField* field, platform::TBlobStreamMode mode);
  ~TDVEBlobStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override;
  // The size becomes the current position.
  void Truncate();
  bool WideMemo() const { return FWideMemo; }

  void CloseByCursor() override { Finish(); }
  void LocalStreamGone() override { Unlink(); }

 private:
  // The end of the stream's use: the cursor's BLOB closed, the field told.
  void Finish();
  void Unlink();
  TDVEStream& Cursor() const;

  TDVEStream* FBlobStream = nullptr;  // the cursor's, owned by the cursor; nil once finished
  platform::TBlobField* FField;       // not owned
  TDVEDataSet* FDataSet = nullptr;    // not owned
  bool FWideMemo = false;
};

// A walk over an open dataset's records that looks at a few of their
// fields and changes nothing: while it lives, the records the dataset's
// cursor steps to have only the named fields of its table read (the others'
// values stay unread, their NULL marks right), and the dataset cannot be
// modified ("Cannot modify a read-only dataset"). At its end the records the
// dataset holds are read again whole. A name the table lacks, or a dataset
// without a cursor, leaves every field read.
class TDVEReadSomeFields {
 public:
  TDVEReadSomeFields(TDVEDataSet& dataSet, std::initializer_list<std::u16string_view> names);
  ~TDVEReadSomeFields();
  TDVEReadSomeFields(const TDVEReadSomeFields&) = delete;
  TDVEReadSomeFields& operator=(const TDVEReadSomeFields&) = delete;

 private:
  TDVEDataSet& LDataSet;
  TDVECursor* LCursor = nullptr;  // the dataset's, while the fields are restricted
  std::vector<bool> FFields;
  std::vector<int32_t> FFieldNos;
};

// Reads of a few fields of an open dataset's current record, row after
// row, for a reader of many rows: where each field's value lies in the
// cursor's records is found once instead of at every read, and a text is
// read where it lies. Each value is the one the field's own read gives
// (AsString, IsNull, AsInteger, AsFloat, AsDateTime); a field that does not
// lie plainly in the record (calculated, narrower than its column, of
// another type, another dataset's) is read through the field itself, and
// so is every field while the dataset is closed. A new cursor (a reopen)
// has the places found again.
class TDVEFieldReader {
 public:
  // How a read reads its field: AsString, AsInteger, AsFloat, AsDateTime.
  enum class TKind : uint8_t { Text, Integer, Float, DateTime };
  explicit TDVEFieldReader(TDVEDataSet& dataSet) : LDataSet(dataSet) {}
  // The read's number for the calls below.
  int32_t Add(platform::TField& field, TKind kind);
  // Before the reads of each row: takes the dataset's current record.
  void Row();
  bool IsNull(int32_t read) const;
  // Text reads: valid until the next Row or Text of the same read.
  std::u16string_view Text(int32_t read);
  int32_t Integer(int32_t read) const;
  double Float(int32_t read) const;
  double DateTime(int32_t read) const;
  // Whether the read takes its value from the record where it lies.
  bool InPlace(int32_t read) const { return FReads[static_cast<size_t>(read)].InPlace; }

 private:
  struct TRead {
    platform::TField* Field = nullptr;
    TKind Kind = TKind::Text;
    bool InPlace = false;
    bool Date = false;      // a day number, not an engine date-time
    int32_t NullBit = 0;    // the table field's number
    int32_t Offset = 0;     // in the record
    size_t Units = 0;       // a text's units read at most
    std::u16string Buffer;  // a text read through its field
  };
  void FindPlaces();
  void FindPlace(TRead& read) const;
  const uint8_t* At(const TRead& read) const { return FRecord + read.Offset; }

  TDVEDataSet& LDataSet;
  std::vector<TRead> FReads;
  const TDVECursor* LCursor = nullptr;  // the cursor the places are of
  const TDVEFieldDefs* LFieldDefs = nullptr;
  const TDVEFieldDefs* LVisibleDefs = nullptr;
  const uint8_t* FRecord = nullptr;  // the current record, nil for none
  bool FPlacesFound = false;
};

}  // namespace dve
