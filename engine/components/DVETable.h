// The table component: the engine dataset on one table of a database. It
// opens the table's cursor with the component's definitions, keeps the
// active index (by name or by field list), searches by key, applies ranges
// and follows a master dataset as a single-key range; and it changes the
// table as a whole (create, delete, empty, rename, indexes, foreign keys,
// restructure, repair, import, export, saved streams).
//
// Key buffers 0 to 4 (the dataset allocates six while open): 0 the search
// key, 1 and 2 the range start and end being edited, 3 and 4 the applied
// range start and end. Each is a record buffer of the cursor; at the
// cursor's KeyOffset it carries (see keybuffer below)
//   KeyOffset + 0   modified flag, 1 byte
//   KeyOffset + 1   exclusive flag, 1 byte
//   KeyOffset + 2   key field count, int32 little-endian (0: every field of
//                   the active index)
// and the index fields' values in the record layout before it.
//
// The reading half is in DVETableOpen.cpp, DVETableIndexes.cpp,
// DVETableKeys.cpp and DVETableProvider.cpp; the table operations in
// DVETableOperations.cpp, DVETableRestructure.cpp, DVETableImport.cpp and
// DVETableStreams.cpp. Everything runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVECopyRecords.h"
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEBaseTableState.h"
#include "platform/db/DataSet.h"
#include "platform/db/Defs.h"
#include "platform/db/Params.h"
#include "platform/rtl/Variant.h"

namespace dve {

class TDVEStream;
class TDVEWideStringList;
// The batch move's modes (defined with the batch move).
enum TDVEBatchMode : uint8_t;

namespace keybuffer {
inline constexpr int32_t kModifiedOffset = 0;
inline constexpr int32_t kExclusiveOffset = 1;
inline constexpr int32_t kFieldCountOffset = 2;
// The key buffers this component uses.
inline constexpr int32_t kSearch = 0;
inline constexpr int32_t kRangeStart = 1;
inline constexpr int32_t kRangeEnd = 2;
inline constexpr int32_t kAppliedRangeStart = 3;
inline constexpr int32_t kAppliedRangeEnd = 4;
}  // namespace keybuffer

// What a key buffer carries at the cursor's key offset.
struct TDVEKeyBufferHeader {
  bool Modified = false;
  bool Exclusive = false;
  int32_t FieldCount = 0;
};
TDVEKeyBufferHeader DVEReadKeyBufferHeader(const uint8_t* buffer, int32_t keyOffset);
void DVEWriteKeyBufferHeader(uint8_t* buffer, int32_t keyOffset, const TDVEKeyBufferHeader& header);

// The values of FindKey, FindNearest and SetRange, one per index field from
// the first.
using TDVEKeyValues = std::vector<platform::Variant>;

class TDVETable : public TDVEDataSet, public TDVETableProgressReporter {
 public:
  // Marks the dataset as a table, makes the master link; MemoryTableAllocBy
  // 1000.
  explicit TDVETable(platform::TComponent* owner);
  ~TDVETable() override;
  const char* ClassName() const override { return "TDVETable"; }

  // ---- Properties ----
  const std::u16string& TableName() const { return FTableName; }
  // Needs a closed table unless loading or designing; a change marks
  // IndexDefs out of date and drops a comment read from the table named
  // before (a comment set by the caller stays for CreateTable).
  void SetTableName(const std::u16string& value);
  const std::u16string& Comment() const { return FComment; }
  void SetComment(const std::u16string& value) {
    FComment = value;
    FCommentReadFromTable = false;
  }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  // The table must be closed; true names the database "TEMP_" and the
  // thread id.
  void SetTemporary(bool value);
  // Opens that follow read the table as a repair or a dump of a damaged
  // file does: a scan goes on past a row it cannot load
  // (RowsPassedOver counts them), a failed first row included.
  void SetRepairing(bool value) { FRepairing = value; }
  int32_t MemoryTableAllocBy() const { return FMemoryTableAllocBy; }
  void SetMemoryTableAllocBy(int32_t value) { FMemoryTableAllocBy = value; }
  // OnProgress (of TDVETableProgressReporter): the operations' progress, the
  // record copy's too.

  // IndexName and IndexFieldNames share one text: each reads empty while the
  // other is active. An empty text is the physical order.
  std::u16string IndexName() const;
  void SetIndexName(const std::u16string& value);
  std::u16string IndexFieldNames() const;
  // Field names separated by ";".
  void SetIndexFieldNames(const std::u16string& value);

  // "Circular datalinks are not allowed" for a source linked to this table.
  platform::TDataSource* MasterSource() const;
  void SetMasterSource(platform::TDataSource* value);
  const std::u16string& MasterFields() const;
  void SetMasterFields(const std::u16string& value);
  platform::TMasterDataLink& MasterLink() { return *FMasterLink; }
  platform::TDataSource* DataSource() override;

  // A cursor someone else made, used instead of opening the table (not
  // owned; it must outlive the open table).
  void SetExternalCursor(TDVECursor* cursor) { FExternalCursor = cursor; }

  // True while open; false for an empty TableName; otherwise asks the
  // table's database, opened for the question when the table has none.
  bool Exists();
  bool GetExists() { return Exists(); }
  // The fields of the active index's columns: "Field index out of range",
  // "Cannot access index field '%s'". Writing assigns the value.
  platform::TField* IndexFields(int32_t index);
  void SetIndexFields(int32_t index, platform::TField* value);
  void GetIndexNames(platform::TStrings& list);
  // 11382 without a cursor.
  std::u16string FindIndex(TDVEWideStringList& fieldNamesList, TDVEWideStringList& ascDescList,
                           TDVEWideStringList& caseSensitivityList);
  void GetTableNames(platform::TStrings& list);
  // -1 without a cursor.
  int64_t LastAutoincValue(int32_t fieldIndex);
  int64_t LastAutoincValue(const std::u16string& fieldName);
  // Without a cursor the platform's closed-dataset error.
  void SetLastAutoincValue(int64_t value, int32_t fieldIndex);
  void SetLastAutoincValue(int64_t value, const std::u16string& fieldName);
  // From the cursor, else from the table's database.
  TDVETableState GetTableState();

  // ---- Key search (10282 to 10291 "Nil pointer occured" while closed) ----
  void SetKey();
  void EditKey();
  // False, and the position kept, when nothing has the key.
  bool GotoKey();
  // Nothing found moves to the last record.
  void GotoNearest();
  // "No index currently active" without one; fewer values than index
  // fields search on the leading ones.
  bool FindKey(const TDVEKeyValues& keyValues);
  void FindNearest(const TDVEKeyValues& keyValues);
  // Of the key buffer being edited; "Dataset not in edit or insert mode"
  // outside key entry.
  bool KeyExclusive();
  void SetKeyExclusive(bool value);
  int32_t KeyFieldCount();
  void SetKeyFieldCount(int32_t value);
  // Ends key entry, else the dataset's post.
  void Post() override;

  // ---- Ranges (10296, 10299) ----
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  // Changes the cursor's range, and moves to the first record, only when
  // the edited buffers differ from the applied ones.
  void ApplyRange();
  void CancelRange();
  void SetRange(const TDVEKeyValues& startValues, const TDVEKeyValues& endValues);

  // ---- Provider steps ----
  std::u16string PSGetTableName() const { return FTableName; }
  void PSSetCommandText(const std::u16string& commandText);
  std::u16string PSGetKeyFields();
  platform::TIndexDef* PSGetDefaultOrder();
  // Parameters become a range on the index fields; none cancels the range.
  void PSSetParams(const platform::TParams* params);

  // ---- Table operations: the table closed, the database held meanwhile ----
  // "Missing TableName property", "Error - database is in read only mode",
  // 10919 "Error - cannot create cursor".
  void CreateTable();
  void DeleteTable(bool cascade = false);
  void EmptyTable();
  // The component takes the new name.
  void RenameTable(const std::u16string& newTableName);
  void RenameField(const std::u16string& fieldName, const std::u16string& newFieldName);
  // Also on an open table that is exclusive (or not on disk): 11617 to
  // 11619 "Error - table '%s' is not opened in exclusive mode".
  void AddIndex(const std::u16string& name, const std::u16string& fields, platform::TIndexOptions options,
                const std::u16string& descFields = u"", const std::u16string& caseInsFields = u"");
  void DeleteIndex(const std::u16string& name);
  void DeleteAllIndexes();
  // Reach the table layer's foreign-key operations.
  void AddForeignKey(TDVEForeignKeyDef& foreignKeyDef);
  void DeleteConstraint(const std::u16string& name, bool cascade);

  // Rebuilds the table through a work table; problems go to log and give
  // false. newDatabase and fkDefs may be nil (not owned).
  bool RestructureOrRepair(bool repair, std::string& log, TDVEDatabase* newDatabase, TDVEForeignKeyDefs* fkDefs);
  bool RestructureTable(std::string& log);
  bool RestructureTable();
  bool RepairTable(std::string& log, bool useLowLevelTableAccess, TDVEDatabase* newDatabase,
                   TDVEForeignKeyDefs* fkDefs);
  bool RepairTable(bool useLowLevelTableAccess);
  // Creates the table from the source's definitions and copies its records.
  bool ImportTable(platform::TDataSet& sourceTable, std::string& log);
  bool ImportTable(platform::TDataSet& sourceTable);
  // createTablePointer creates the destination from the definitions this
  // table gave it.
  bool ExportTable(platform::TDataSet& destinationTable, const std::function<void()>& createTablePointer,
                   std::string& log);
  bool ExportTable(platform::TDataSet& destinationTable, const std::function<void()>& createTablePointer);
  std::u16string ExportTableToSQL(const TDVESQLExportChoices& choices);
  // The records moved.
  int64_t BatchMove(TDVEDataSet& source, TDVEBatchMode mode);
  // Closed, no table of the name, and the name is "TABLES" in any case.
  bool IsSystemTable();

  // ---- Saved streams (memory and temporary tables) ----
  void SaveTableToStream(TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm = caNone,
                         uint8_t compressionMode = 0, int32_t blockSize = 0);
  // The component takes the table name found in the stream.
  void LoadTableFromStream(TDVEStream& stream);
  // The ANSI name when given, else the wide one.
  void SaveTableToFile(const std::string& fileName, TCompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                       int32_t blockSize, const std::u16string& fileNameUnicode = u"");
  void LoadTableFromFile(const std::string& fileName, const std::u16string& fileNameUnicode = u"");
  // A 32-bit count of tables, then each table's stream.
  void SaveTablesToStream(TDVEWideStringList* tableList, TDVEStream& stream,
                          TCompressionAlgorithm compressionAlgorithm = caNone, uint8_t compressionMode = 0,
                          int32_t blockSize = 0);
  void SaveTablesToFile(TDVEWideStringList* tableList, const std::string& fileName,
                        TCompressionAlgorithm compressionAlgorithm, uint8_t compressionMode, int32_t blockSize,
                        const std::u16string& fileNameUnicode = u"");
  void SaveAllTablesToStream(TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm = caNone,
                             uint8_t compressionMode = 0, int32_t blockSize = 0);
  void SaveAllTablesToFile(const std::string& fileName, TCompressionAlgorithm compressionAlgorithm,
                           uint8_t compressionMode, int32_t blockSize, const std::u16string& fileNameUnicode = u"");
  void LoadAllTablesFromStream(TDVEStream& stream);
  void LoadAllTablesFromFile(const std::string& fileName, const std::u16string& fileNameUnicode = u"");

 protected:
  // "Missing TableName property"; an external cursor (borrowed) or the
  // table's own cursor (owned), then the active index selected.
  TDVECursorHandle CreateCursorHandle() override;
  // Applies the master range.
  void AfterCursorOpened() override;
  void InternalInitFieldDefs() override;
  void UpdateIndexDefs() override;
  void DataEvent(platform::TDataEvent event, intptr_t info) override;
  // The index fields take the master fields' values before OnNewRecord.
  void InitRecord(platform::TRecordBuffer buffer) override;

 private:
  friend class TDVETableFrame;

  // Opens the table's cursor with the component's definitions (10915,
  // 10916); nil only while the owner is being created.
  std::unique_ptr<TDVECursor> OpenTableCursor();
  // The component's persistent data fields not yet in FieldDefs.
  void AddPersistentFieldDefs();
  // The name of the index the text selects: empty, the name itself, or the
  // index of the fields (the platform's error when none has them).
  std::u16string ResolveIndexName(const std::u16string& text, bool fieldsIndex);
  void SetIndexText(const std::u16string& text, bool fieldsIndex);
  // Key entry on buffer n.
  void BeginKeyEdit(int32_t buffer, bool clear, int32_t nilCursorCode);
  void EndKeyEdit();
  uint8_t* CurrentKeyBuffer(int32_t nilCursorCode);
  void SetKeyFields(int32_t buffer, const TDVEKeyValues& values);
  // Clears key buffer n and lets fill write it in a temporary key-entry
  // state; the state and the current key buffer come back on every path.
  void FillKeyBuffer(int32_t buffer, const std::function<void(uint8_t* keyBuffer)>& fill);
  void SetLinkRanges();
  void ApplyMasterRange();
  void MasterChanged(platform::TObject* sender);
  void MasterDisabled(platform::TObject* sender);
  // Whether the cursor's range changed.
  bool SetCursorRange();
  // AddIndex, DeleteIndex and DeleteAllIndexes: the table's own cursor when
  // open (it must be exclusive on disk), else one opened exclusively for
  // the call.
  void IndexOperation(int32_t notExclusiveCode, const std::function<void(TDVECursor& cursor)>& work);
  // The database of the multi-table streams (nilCode when none); the table
  // must be closed.
  TDVEDatabase& StreamDatabase(int32_t nilCode, bool& release);
  // The database of this table for a question while closed; released by
  // the holder.
  TDVEDatabase* DatabaseForQuestion(bool& release);

  std::u16string FTableName;
  std::u16string FComment;
  // FComment is the one the last open read from the table FTableName names.
  bool FCommentReadFromTable = false;
  bool FExclusive = false;
  std::u16string FIndexName;
  bool FFieldsIndex = false;
  std::unique_ptr<platform::TMasterDataLink> FMasterLink;
  int32_t FMemoryTableAllocBy = 1000;
  TDVECursor* FExternalCursor = nullptr;  // not owned
  // The cursors opened meanwhile read tolerantly (a repair).
  bool FRepairing = false;
  // The key buffer being edited in key entry.
  int32_t FKeyBufferIndex = keybuffer::kSearch;
};

}  // namespace dve
