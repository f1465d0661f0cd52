// The table data's foreign keys, their actions and the links between referencing and referenced tables.
// A foreign key (ctFK, in the referencing table) and its action (ctFKAction, in the referenced table) name
// each other; the other table of a pair is read through an auxiliary cursor of the calling session.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEForeignKeyConditions.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableDataLocking.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Keeps both halves of a foreign key in step across two tables and enforces them when records
// change. A record check looks at NULLs first and only then searches the referenced table by its
// primary key. Adding, linking, deleting and renaming change both halves, reaching another table
// through an exclusive cursor. Deletes and key updates run the actions, which select referencing
// records by the stored key and refuse, delete or rewrite them. The running actions are tracked
// per thread, and ChangeWithActions uses that count of changes to decide whether a transaction may
// still commit.
constexpr char16_t kTemporaryPrefix[] = u"DVEFKTNP_";
// Must equal the prefix's length without its terminating zero. The prefix itself must stay in
// upper case, since names are upper-cased before they are compared with it.
constexpr size_t kTemporaryPrefixLength = 9;
constexpr char16_t kNilPointer[] = u"Nil pointer occured";
constexpr char16_t kConstraintMissing[] = u"Error - constraint '%s' does not exist in table '%s'";
constexpr char16_t kPrimaryKeyNotFound[] =
    u"Error checking constraint foreign key '%s' in table '%s' - primary key not found in referenced table '%s'";
constexpr char16_t kPrimaryKeyColumns[] =
    u"Error checking constraint foreign key '%s' in table '%s' - primary key '%s' has invalid number of columns in "
    u"referenced table '%s'";
constexpr char16_t kFieldMissing[] = u"Invalid foreign key '%s' definition in table '%s' - field '%s' does not exist";
constexpr char16_t kInvalidAction[] =
    u"Error - invalid foreign key action (%d) in table '%s' referencing foreign key '%s' in table '%s'";

// Not owned: whoever sets the object must keep it alive while foreign keys are checked. Null means
// that none is set.
std::atomic<const TDVEForeignKeyConditions*> gConditions{nullptr};

bool SameTableName(const std::u16string& a, const std::u16string& b) {
  return DVECalcWideStringCRC(a, true) == DVECalcWideStringCRC(b, true);
}

// The test that must come before a cast to TDVEConstraintDefForeignKeyAction; the other constraint
// types do not have its fields.
bool IsForeignKeyOrAction(const TDVEConstraintDef& def) {
  return def.ConstraintType() == ctFK || def.ConstraintType() == ctFKAction;
}

// The name a temporary foreign-key name stands for; other names as they are.
std::u16string WithoutTemporaryPrefix(const std::u16string& name) {
  // The length is tested first, so a shorter name is returned unchanged. The prefix matches in any
  // case and the rest keeps its own: "dvefktnp_Orders" gives "Orders". A name that is nothing but
  // the prefix is refused.
  if (name.size() < kTemporaryPrefixLength ||
      platform::UpperCaseWide(name.substr(0, kTemporaryPrefixLength)) != kTemporaryPrefix)
    return name;
  if (name.size() == kTemporaryPrefixLength)
    throw EDVEException(11585, u"Invalid foreign key tempoaray name = %s", {name});
  return name.substr(kTemporaryPrefixLength);
}

// Rethrows the exception being handled to learn its type, so it may only be called inside a catch
// block; elsewhere the bare throw ends the program.
std::u16string CurrentErrorMessage() {
  try {
    throw;
  } catch (const EDVEException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return platform::AnsiToWide(e.what());
  } catch (...) {
    // An exception of no known kind has no text; the caller's error names what failed.
    return u"Unknown error";
  }
}

// The referential actions running on this thread: how deeply they nest and
// the records whose change is under way, outermost first.
struct TActionsUnderWay {
  int32_t Depth = 0;
  std::vector<std::pair<const TDVETableData*, TDVERecordID>> Records;
  // Records changed by actions so far: tells a failure that left changes
  // behind in other tables from one that changed nothing.
  uint64_t Changes = 0;
};
// One per thread and not per table, because a chain of actions runs through several tables on the
// same thread.
thread_local TActionsUnderWay gActions;

// One level of actions, for the record the cursor is on.
class TActionLevel {
 public:
  // Both tests come before any change to the state. A constructor that throws gets no destructor
  // call, so a level refused later than that would stay counted.
  TActionLevel(const TDVETableData& table, const TDVECursor& cursor) {
    // Depth counts the levels already open, so exactly kDVEMaxForeignKeyActionDepth levels can
    // nest and the next one is refused.
    if (gActions.Depth >= TDVETableData::kDVEMaxForeignKeyActionDepth)
      throw EDVEException(11450, u"Error - foreign key actions of table '%s' nest deeper than %d levels",
                          {table.TableName(), TDVETableData::kDVEMaxForeignKeyActionDepth});
    const std::pair<const TDVETableData*, TDVERecordID> record{&table, cursor.CurrentRecordID};
    // Stops a circle, such as a record whose cascade reaches a second table and from there comes
    // back to the same record. The table belongs to the comparison because a record id by itself
    // does not name its table.
    if (std::find(gActions.Records.begin(), gActions.Records.end(), record) != gActions.Records.end())
      throw EDVEException(11451,
                          u"Error - foreign key actions of table '%s' come back to record (PageNo = %d, PageItemNo = "
                          u"%d) whose change is under way",
                          {table.TableName(), record.second.PageNo, static_cast<int32_t>(record.second.PageItemNo)});
    // Added before the depth is raised: if the vector cannot grow, the depth has not changed
    // either.
    gActions.Records.push_back(record);
    ++gActions.Depth;
  }
  ~TActionLevel() {
    // Levels close in the reverse order of opening, so the last record is the one this level
    // added.
    gActions.Records.pop_back();
    --gActions.Depth;
  }
  TActionLevel(const TActionLevel&) = delete;
  TActionLevel& operator=(const TActionLevel&) = delete;
};

// The defaults open the table shared and check that it exists. The steps that change definitions
// ask for exclusive use; the check of a single record skips the existence check.
struct TRelatedTableOptions {
  bool Exclusive = false;
  bool SkipTableExistsCheck = false;
};

// The auxiliary cursor on the other table of a pair: a cursor of the
// session, read-only, opened by the table's stored definitions, before its
// first record with a record buffer of its own; closed and freed on every
// path.
class TRelatedTable {
 public:
  TRelatedTable(TDVEBaseSession& session, bool inMemory, bool designMode, const std::u16string& tableName,
                TRelatedTableOptions options)
      : FCursor(session.CreateCursor(u"", false)) {
    if (!FCursor) throw EDVEException(11452, kNilPointer);
    TDVECursor& c = *FCursor;
    // The settings go into the cursor before it is opened, because the open works from the
    // cursor's session, table name and flags.
    c.Session = &session;
    c.InMemory = inMemory;
    c.TableName = tableName;
    c.ReadOnly = true;
    c.IsDesignMode = designMode;
    c.Exclusive = options.Exclusive;
    c.SkipTableExistsCheck = options.SkipTableExistsCheck;
    c.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    c.InternalInitFieldDefs();
    c.InternalFirst();
    FBuffer = c.AllocateRecordBuffer();
    c.CurrentRecordBuffer = FBuffer;
    TDVEDatabaseData* database = session.GetDatabaseData();
    LTable = database ? database->FindTableData(c) : nullptr;
    // Needs a Close by hand: the destructor does not run for an object whose constructor throws.
    if (!LTable) {
      Close();
      throw EDVEException(11453, kNilPointer);
    }
  }
  // A cursor of the caller's table, for the steps of a pair with both
  // halves in one table.
  ~TRelatedTable() {
    // Closing can throw, and an exception that leaves a destructor ends the program, so it runs
    // inside the clean-up helper.
    DVECleanUpInDestructor([&] { Close(); });
  }
  TRelatedTable(const TRelatedTable&) = delete;
  TRelatedTable& operator=(const TRelatedTable&) = delete;

  TDVECursor& Cursor() { return *FCursor; }
  TDVETableData& Table() { return *LTable; }
  const std::u16string& TableName() const { return FCursor->TableName; }

 private:
  void Close() {
    if (FBuffer) {
      // Cleared before the buffer is freed, so that the cursor does not point at freed memory
      // while the table closes.
      FCursor->CurrentRecordBuffer = nullptr;
      FCursor->FreeRecordBuffer(FBuffer);
    }
    FCursor->CloseTable();
  }

  std::unique_ptr<TDVECursor> FCursor;
  uint8_t* FBuffer = nullptr;       // FCursor's; freed by Close
  TDVETableData* LTable = nullptr;  // owned by the database object
};

// The pointer returned stays valid while the vector grows, because the vector holds each object
// through a unique_ptr. It ends with CloseAll.
TRelatedTable* FindRelated(std::vector<std::unique_ptr<TRelatedTable>>& related, const std::u16string& tableName) {
  for (auto& r : related)
    if (SameTableName(r->TableName(), tableName)) return r.get();
  return nullptr;
}

// Closes the auxiliary cursors after the work is done or failed; a failure
// to close one does not undo the work.
void CloseAll(std::vector<std::unique_ptr<TRelatedTable>>& related) {
  // Closes the cursors one by one, last opened first, each under its own clean-up call, so that a
  // failure in one does not keep the others open.
  while (!related.empty()) {
    DVECleanUpAfterError([&] { related.pop_back(); });
  }
}

// Gives the manager's own list and not a copy, so changes through the reference are changes to the
// table's definitions. A missing manager raises 11875 in each method that uses this.
TDVEConstraintDefs& DefinitionsOf(TDVEBaseConstraintManager* manager) {
  if (!manager) throw EDVEException(11875, kNilPointer);
  return manager->ConstraintDefs();
}

// The cursor's current record buffer replaced for a scope.
class TLentBuffer {
 public:
  // Owns neither buffer and only swaps the pointer. The destructor puts the old one back on an
  // exception too, so the lent buffer must outlive this object.
  TLentBuffer(TDVECursor& cursor, uint8_t* buffer) : FCursor(cursor), FKept(cursor.CurrentRecordBuffer) {
    cursor.CurrentRecordBuffer = buffer;
  }
  ~TLentBuffer() { FCursor.CurrentRecordBuffer = FKept; }
  TLentBuffer(const TLentBuffer&) = delete;
  TLentBuffer& operator=(const TLentBuffer&) = delete;

 private:
  TDVECursor& FCursor;
  uint8_t* FKept;
};

}  // namespace

void DVESetForeignKeyConditions(const TDVEForeignKeyConditions* conditions) {
  // Only the pointer is stored. Passing null takes the conditions away, after which
  // DVEForeignKeyConditions raises an error.
  gConditions.store(conditions);
}

const TDVEForeignKeyConditions& DVEForeignKeyConditions() {
  const TDVEForeignKeyConditions* conditions = gConditions.load();
  if (!conditions) DVERaiseNotAvailableYet(u"DVEForeignKeyConditions");
  return *conditions;
}

// ---- Checking a record ----

const TDVEIndexDef* TDVETableData::PrimaryIndexDef() const {
  // Null both without an index manager and without a primary index; callers turn it into an error
  // of their own or skip the step.
  return FIndexManager ? FIndexManager->IndexDefs().FindPrimaryIndex() : nullptr;
}

// Returns true when the NULLs alone satisfy the key and no search is needed. A violated key
// returns false, so callers must look at violated first. With one NULL in three columns, the
// default match is satisfied, the full match is violated and the partial match goes on to the
// search.
bool TDVETableData::CheckForeignKeyNulls(TDVECursor& cursor, const TDVEConstraintDefForeignKeyAction& constraintDef,
                                         bool& violated) {
  violated = false;
  if (!FFieldManager) throw EDVEException(11422, kNilPointer);
  const TDVEFieldDefs& fields = FFieldManager->FieldDefs();
  size_t nulls = 0;
  for (size_t i = 0; i < constraintDef.Columns.size(); ++i) {
    const TDVEConstraintColumn& column = constraintDef.Columns[i];
    // Looked up by object id, not by name, so the ids must have been filled in before a record is
    // checked.
    const int32_t fieldNo = fields.GetDefNumberByObjectId(column.ColumnObjectID);
    if (fieldNo < 0)
      throw EDVEException(11422,
                          u"Error checking constraint foreign key '%s' in table '%s' - invalid column in the key, "
                          u"column index = %d, column object id = %d",
                          {constraintDef.Name(), FTableName, static_cast<int32_t>(i), column.ColumnObjectID});
    if (DVEIsFieldNull(cursor.CurrentRecordBuffer, fieldNo)) ++nulls;
  }
  const size_t count = constraintDef.Columns.size();
  switch (constraintDef.MatchType) {
    case cfkmtDefault:
      return nulls > 0;
    // A full match accepts a key that is all NULL or has no NULL; a mixture is a violation without
    // any search.
    case cfkmtFull:
      if (nulls > 0 && nulls < count) violated = true;
      return nulls == count;
    case cfkmtPartial:
      return nulls == count;
  }
  // Reached only by a match type outside the three cases.
  throw EDVEException(11421, u"Error checking constraint foreign key '%s' in table '%s' - invalid match type = %d",
                      {constraintDef.Name(), FTableName, static_cast<int32_t>(constraintDef.MatchType)});
}

bool TDVETableData::IsReferencedRecordFound(TDVECursor& cursor, TDVECursor& referencedCursor,
                                            const TDVEConstraintDefForeignKeyAction& constraintDef) {
  TDVETableData* referenced = this;
  // AddForeignKey passes the same cursor twice for a self-reference; the referenced table is then
  // this one and needs no lookup through the session.
  if (&referencedCursor != &cursor) {
    TDVEDatabaseData* database = referencedCursor.Session ? referencedCursor.Session->GetDatabaseData() : nullptr;
    referenced = database ? database->FindTableData(referencedCursor) : nullptr;
    if (!referenced) throw EDVEException(11453, kNilPointer);
  }
  const TDVEIndexDef* primary = referenced->PrimaryIndexDef();
  if (!primary)
    throw EDVEException(11424, kPrimaryKeyNotFound,
                        {constraintDef.Name(), FTableName, constraintDef.ReferencedTableName});
  // Only an index with too few columns is refused here. CheckForeignKeyDefinition demands equal
  // numbers when the key is made.
  if (primary->ColumnCount() < static_cast<int32_t>(constraintDef.Columns.size()))
    throw EDVEException(11425, kPrimaryKeyColumns,
                        {constraintDef.Name(), FTableName, primary->Name(), constraintDef.ReferencedTableName});
  // The condition is built for this one call and freed at its end; AnyRecordMatches only borrows
  // it.
  std::unique_ptr<TDVEBaseExpression> search =
      DVEForeignKeyConditions().ForeignKeyCheck(cursor.Session, referencedCursor, cursor, constraintDef, *primary);
  return referenced->AnyRecordMatches(referencedCursor, search.get());
}

// True means that the record breaks the key. The NULL check runs first because it needs only the
// current record buffer, so a record it settles costs no opening of the referenced table.
bool TDVETableData::IsForeignKeyConstraintFailed(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef) {
  bool violated = false;
  const bool satisfied = CheckForeignKeyNulls(cursor, constraintDef, violated);
  if (violated) return true;
  if (satisfied) return false;
  // The session is required only from here on; a record already settled by its NULLs passes
  // without one.
  if (!cursor.Session) throw EDVEException(11423, kNilPointer);
  // Optional, so that the opening alone sits inside the try block while the opened table lives on
  // for the search.
  std::optional<TRelatedTable> referenced;
  try {
    referenced.emplace(*cursor.Session, cursor.InMemory, cursor.IsDesignMode, constraintDef.ReferencedTableName,
                       TRelatedTableOptions{.Exclusive = false, .SkipTableExistsCheck = true});
  } catch (...) {
    // Wraps the text of the opening error in one that names the key and this table. Errors of the
    // search below are outside the try block and pass through unchanged.
    throw EDVEException(11423,
                        u"Error checking constraint foreign key '%s' in table '%s' - cannot open referenced table due "
                        u"to error: %s",
                        {constraintDef.Name(), FTableName, CurrentErrorMessage()});
  }
  return !IsReferencedRecordFound(cursor, referenced->Cursor(), constraintDef);
}

// ---- Adding and linking foreign keys ----

void TDVETableData::CheckForeignKeyDefinition(const TDVEConstraintDefForeignKeyAction& constraintDef,
                                              TDVECursor* referencedCursor, bool selfReference) {
  // A self-reference reads this table's own index manager, any other key the definitions of the
  // opened cursor. A null cursor gives no primary index and ends in error 11442, so the cursor is
  // known to exist further down.
  const TDVEIndexDef* primary =
      selfReference ? PrimaryIndexDef()
                    : (referencedCursor && referencedCursor->IndexDefs ? referencedCursor->IndexDefs->FindPrimaryIndex()
                                                                       : nullptr);
  const std::u16string& referencedName = constraintDef.ReferencedTableName;
  if (!primary)
    throw EDVEException(11442,
                        u"Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has no primary key",
                        {constraintDef.Name(), FTableName, referencedName});
  // The equal number also keeps the index column numbers in the loop below in range.
  if (primary->ColumnCount() != static_cast<int32_t>(constraintDef.Columns.size()))
    throw EDVEException(11443,
                        u"Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has primary key "
                        u"that does not correspond foreign key by number of fields",
                        {constraintDef.Name(), FTableName, referencedName});
  if (!FFieldManager) throw EDVEException(11444, kNilPointer);
  const TDVEFieldDefs& own = FFieldManager->FieldDefs();
  const TDVEFieldDefs* other = selfReference ? &own : referencedCursor->FieldDefs.get();
  // Columns pair up by position, not by name: the first foreign key column belongs to the first
  // primary key column, and so on.
  for (size_t i = 0; i < constraintDef.Columns.size(); ++i) {
    const TDVEConstraintColumn& column = constraintDef.Columns[i];
    const TDVEFieldDef* field = own.GetDefByObjectId(column.ColumnObjectID);
    if (!field) throw EDVEException(11444, kFieldMissing, {constraintDef.Name(), FTableName, column.ColumnName});
    const std::u16string& keyFieldName = primary->GetIndexColumn(static_cast<int32_t>(i)).FieldName();
    const TDVEFieldDef* keyField = other ? other->GetDefByName(keyFieldName) : nullptr;
    if (!keyField)
      throw EDVEException(11445,
                          u"Invalid foreign key '%s' definition in table '%s' - primary key field '%s' does not exist "
                          u"in referenced table '%s'",
                          {constraintDef.Name(), FTableName, keyFieldName, referencedName});
    // The two types need not be equal; a common base type is enough, provided that both fields are
    // scalar.
    if (GetCommonBaseFieldType(field->BaseFieldType, keyField->BaseFieldType) == bftUnknown ||
        !IsScalarAdvancedFieldType(field->AdvancedFieldType) || !IsScalarAdvancedFieldType(keyField->AdvancedFieldType))
      throw EDVEException(11446,
                          u"Invalid foreign key '%s' definition in table '%s' - types of foreign key field '%s' and "
                          u"primary key field '%s' of the referenced table '%s' mismatches",
                          {constraintDef.Name(), FTableName, field->Name(), keyFieldName, referencedName});
  }
}

void TDVETableData::CheckRecordsAgainstForeignKey(TDVECursor& cursor, TDVECursor& referencedCursor,
                                                  const TDVEConstraintDefForeignKeyAction& constraintDef) {
  // A buffer of its own keeps the scan out of the caller's current record. It takes the larger of
  // the two sizes: 120 in the cursor and 100 from the fields give 120 bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(cursor.RecordBufferSize, GetRecordBufferSize())), 0);
  void* position = cursor.SavePosition();
  // Declared before the lent buffer and so run after it: the cursor has its own buffer back when
  // its position is restored.
  platform::TScopeExit kept([&] {
    cursor.RestorePosition(position);
    cursor.FreePosition(position);
  });
  TLentBuffer lent(cursor, buffer.data());
  // Stands before the first record, so the first grmNext below reads that record and none is
  // skipped.
  cursor.InternalFirst();
  while (GetRecordBuffer(cursor, grmNext) == grrOK) {
    bool violated = false;
    const bool satisfied = CheckForeignKeyNulls(cursor, constraintDef, violated);
    // The violated flag is tested first. The search runs only for keys that the NULLs left
    // undecided, and the first bad record ends the scan.
    if (violated || (!satisfied && !IsReferencedRecordFound(cursor, referencedCursor, constraintDef)))
      throw EDVEException(11586, u"Constraint foreign key '%s' violated in table '%s'",
                          {constraintDef.Name(), FTableName});
  }
}

// Adds a key to a table that may already hold records. The definition and all existing records are
// checked before either half is stored; then the referenced table takes its action, and last the
// key is added here with the action's name and id.
void TDVETableData::AddForeignKey(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef) {
  if (!cursor.Session) throw EDVEException(11875, kNilPointer);
  TDVEConstraintDefs& constraints = DefinitionsOf(FConstraintManager.get());
  // Called only for its error: a name that is nothing but the temporary prefix is refused before
  // anything is opened. The result is not needed.
  WithoutTemporaryPrefix(constraintDef.Name());
  const bool selfReference = SameTableName(constraintDef.ReferencedTableName, FTableName);
  std::optional<TRelatedTable> referenced;
  // A self-reference works through the caller's cursor and opens no second one.
  if (!selfReference)
    referenced.emplace(*cursor.Session, cursor.InMemory, cursor.IsDesignMode, constraintDef.ReferencedTableName,
                       TRelatedTableOptions{.Exclusive = true, .SkipTableExistsCheck = false});
  if (constraints.GetDefByName(constraintDef.Name()))
    throw EDVEException(11588,
                        u"Cannot create foreign key '%s' in table '%s' - constraint with such name already exists",
                        {constraintDef.Name(), FTableName});
  const TDVEFieldDefs& fields = FFieldManager->FieldDefs();
  for (TDVEConstraintColumn& column : constraintDef.Columns) {
    const TDVEFieldDef* field = fields.GetDefByName(column.ColumnName);
    if (!field)
      throw EDVEException(11587, u"Cannot create foreign key '%s' - column '%s' does not exist in table '%s'",
                          {constraintDef.Name(), column.ColumnName, FTableName});
    // The caller names its columns; the checks below find fields by object id, so the ids must be
    // set before them.
    column.ColumnObjectID = field->ObjectID;
  }
  TDVECursor& referencedCursor = referenced ? referenced->Cursor() : cursor;
  CheckForeignKeyDefinition(constraintDef, &referencedCursor, selfReference);
  // The costly step, a search for each record whose key is not settled by NULLs, comes after the
  // cheap definition checks and before the first change.
  CheckRecordsAgainstForeignKey(cursor, referencedCursor, constraintDef);
  // A negative id means that none has been given yet. It is set before the action is made, because
  // the action is built from this definition.
  if (constraintDef.ObjectID < 0) constraintDef.ObjectID = FDatabaseData->GetNewObjectId();
  // This table's own definitions are saved by the caller; another table's
  // back end saves its own.
  TDVEConstraintDefForeignKeyAction* action =
      referenced ? referenced->Table().AddForeignKeyAction(referenced->Cursor(), constraintDef, FTableName, -1)
                 : TDVETableData::AddForeignKeyAction(cursor, constraintDef, FTableName, -1);
  // The action's name and id go into the key before it is copied into the list, otherwise the
  // stored half would not know its partner.
  constraintDef.ReferencedFKName = action->Name();
  constraintDef.ReferencedFKObjectID = action->ObjectID;
  constraints.AddFK()->Assign(constraintDef);
  IncrementTableMetaDataState(ltoCreateTable);
  // Set after the state is incremented, so this is the operation that remains recorded.
  FTableState.LastTableOperation = ltoAddForeignKey;
}

// Pairs up the keys already standing in this table's list with actions in the referenced tables.
// Unlike AddForeignKey it checks definitions only, not records, and relies on column ids that are
// already filled in.
void TDVETableData::LinkForeignKeys(TDVECursor& cursor) {
  if (!cursor.Session) throw EDVEException(11875, kNilPointer);
  TDVEConstraintDefs& constraints = DefinitionsOf(FConstraintManager.get());
  // Gathered before the work starts, because a self-reference adds its action to the same list
  // later on.
  std::vector<TDVEConstraintDefForeignKey*> keys;
  for (int32_t i = 0; i < constraints.GetCount(); ++i)
    if (constraints.GetDef(i)->ConstraintType() == ctFK)
      keys.push_back(static_cast<TDVEConstraintDefForeignKey*>(constraints.GetDef(i)));
  // One cursor for each referenced table: several keys to the same table share it, since it is
  // opened for exclusive use.
  std::vector<std::unique_ptr<TRelatedTable>> related;
  platform::TScopeExit back([&] { CloseAll(related); });
  // Every key is checked before any referenced table takes an action, so
  // that a refused key leaves no action behind.
  std::vector<TRelatedTable*> referencedOf;
  for (TDVEConstraintDefForeignKey* key : keys) {
    WithoutTemporaryPrefix(key->Name());
    const bool selfReference = SameTableName(key->ReferencedTableName, FTableName);
    // Null stands for a self-reference. Each key gets one entry in referencedOf, so the second
    // loop can match the two lists by position.
    TRelatedTable* r = selfReference ? nullptr : FindRelated(related, key->ReferencedTableName);
    if (!selfReference && !r) {
      related.push_back(std::make_unique<TRelatedTable>(
          *cursor.Session, cursor.InMemory, cursor.IsDesignMode, key->ReferencedTableName,
          TRelatedTableOptions{.Exclusive = true, .SkipTableExistsCheck = false}));
      r = related.back().get();
    }
    CheckForeignKeyDefinition(*key, r ? &r->Cursor() : &cursor, selfReference);
    referencedOf.push_back(r);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    TDVEConstraintDefForeignKey& key = *keys[i];
    TRelatedTable* r = referencedOf[i];
    TDVEConstraintDefForeignKeyAction* action = r ? r->Table().AddForeignKeyAction(r->Cursor(), key, FTableName, -1)
                                                  : TDVETableData::AddForeignKeyAction(cursor, key, FTableName, -1);
    // The key is the stored definition itself, so these two lines finish the link without a copy
    // back into the list.
    key.ReferencedFKName = action->Name();
    key.ReferencedFKObjectID = action->ObjectID;
  }
}

// Runs on the referenced table. The name in referencedTableName is that of the table holding the
// key, since from the action's side that is the other table. The definition returned belongs to
// the constraint manager.
TDVEConstraintDefForeignKeyAction* TDVETableData::AddForeignKeyAction(TDVECursor& cursor,
                                                                      TDVEConstraintDefForeignKey& constraintDef,
                                                                      const std::u16string& referencedTableName,
                                                                      int32_t referencedTableObjectID) {
  TDVEConstraintDefForeignKeyAction* action =
      FConstraintManager
          ? FConstraintManager->AddForeignKeyAction(cursor, constraintDef, referencedTableName, referencedTableObjectID)
          : nullptr;
  if (!action) throw EDVEException(11875, kNilPointer);
  // Counted in the metadata state of the table that took the action, which for an ordinary key is
  // not the table with the key.
  IncrementTableMetaDataState(ltoAddForeignKey);
  return action;
}

// ---- Deleting pairs ----

void TDVETableData::DeleteConstraint(TDVECursor& cursor, const std::u16string& name, bool cascade,
                                     bool fkPartialDelete) {
  TDVEConstraintDefs& constraints = DefinitionsOf(FConstraintManager.get());
  // Searched first, so an unknown name fails before this table or another one is touched.
  const TDVEConstraintDef* found = constraints.GetDefByName(name);
  if (!found) throw EDVEException(11482, kConstraintMissing, {name, FTableName});
  if (found->ConstraintType() == ctPK) {
    const auto& primary = static_cast<const TDVEConstraintDefPrimary&>(*found);
    // Copied out before the deletions below change the list.
    const int32_t indexID = primary.IndexObjectID;
    // Without cascade, a primary key that others still reference stays. With cascade, the
    // referencing keys are deleted along with it.
    if (!cascade && constraints.ForeignKeysActionsExists)
      throw EDVEException(11483,
                          u"Cannot delete constraint primary key '%s' in table '%s' - foreign key(s) referencing this "
                          u"table exists",
                          {name, FTableName});
    // The names are gathered first because each deletion below changes the list and shifts its
    // numbers.
    std::vector<std::u16string> actions;
    for (int32_t i = 0; i < constraints.GetCount(); ++i)
      if (constraints.GetDef(i)->ConstraintType() == ctFKAction) actions.push_back(constraints.GetDef(i)->Name());
    // Passing false for fkPartialDelete makes each call remove the matching foreign key in the
    // other table as well.
    for (const std::u16string& action : actions) DeleteConstraint(cursor, action, true, false);
    DeleteIndex(indexID, cursor);
    return;
  }
  // With fkPartialDelete set, the call comes from the other half and only this half is removed.
  // Without that flag the two tables would keep calling each other.
  if (IsForeignKeyOrAction(*found) && !fkPartialDelete) {
    const auto& pair = static_cast<const TDVEConstraintDefForeignKeyAction&>(*found);
    // Copies, so that the names do not depend on a definition in the list while halves are being
    // deleted.
    const std::u16string otherTable = pair.ReferencedTableName;
    const std::u16string otherHalf = pair.ReferencedFKName;
    if (SameTableName(otherTable, FTableName)) {
      const int32_t other = constraints.GetDefNumberByName(otherHalf);
      if (other < 0) throw EDVEException(12364, kConstraintMissing, {otherHalf, FTableName});
      // Both halves are in this list, so the other one is deleted directly and no second cursor is
      // opened.
      constraints.Delete(other);
    } else {
      if (!cursor.Session) throw EDVEException(11875, kNilPointer);
      TRelatedTable r(*cursor.Session, cursor.InMemory, cursor.IsDesignMode, otherTable,
                      TRelatedTableOptions{.Exclusive = true, .SkipTableExistsCheck = false});
      // The other table's half goes first: if that table cannot be opened or refuses, this table
      // still has its half. The last argument stops the call from coming back here.
      r.Cursor().DeleteConstraint(otherHalf, false, true);
    }
  }
  // The number is looked up only now because the deletion above may have moved it: with the halves
  // at 1 and 3, deleting 1 moves 3 to 2.
  const int32_t index = constraints.GetDefNumberByName(name);
  if (index < 0) throw EDVEException(12172, kConstraintMissing, {name, FTableName});
  constraints.Delete(index);
  IncrementTableMetaDataState(ltoCreateTable);
  FTableState.LastTableOperation = ltoDeleteConstraint;
}

// Removes the halves that other tables hold for this table's keys and actions and leaves this
// table's own list as it is.
void TDVETableData::DeleteForeignKeyCounterparts(TDVEBaseSession& session) {
  std::vector<std::pair<std::u16string, std::u16string>> halves;  // table, constraint
  if (FConstraintManager) {
    const TDVEConstraintDefs& constraints = FConstraintManager->ConstraintDefs();
    for (int32_t i = 0; i < constraints.GetCount(); ++i) {
      const TDVEConstraintDef* def = constraints.GetDef(i);
      if (!IsForeignKeyOrAction(*def)) continue;
      const auto& pair = static_cast<const TDVEConstraintDefForeignKeyAction&>(*def);
      // Pairs with both halves in this table have nothing to remove elsewhere.
      if (!SameTableName(pair.ReferencedTableName, FTableName))
        halves.emplace_back(pair.ReferencedTableName, pair.ReferencedFKName);
    }
  }
  for (const auto& [table, constraint] : halves) {
    // Closed at the end of each pass, so two halves in the same table open it twice in turn and
    // not at the same time.
    TRelatedTable r(session, FInMemory, false, table,
                    TRelatedTableOptions{.Exclusive = true, .SkipTableExistsCheck = false});
    r.Cursor().DeleteConstraint(constraint, false, true);
  }
}

// ---- Renaming ----

void TDVETableData::RenameTableInReferencingTables(TDVECursor& cursor, const std::u16string& oldName,
                                                   const std::u16string& newName) {
  // Opens all the other tables of this table's pairs before it renames in the first one, so a
  // table that cannot be opened leaves the old name everywhere.
  if (!cursor.Session) throw EDVEException(11875, kNilPointer);
  std::vector<std::unique_ptr<TRelatedTable>> related;
  {
    // Closes the opened cursors when a step throws; after success the call at the end of the
    // method does it.
    platform::TOnFailure onFailure([&] { CloseAll(related); });
    const TDVEConstraintDefs& constraints = DefinitionsOf(FConstraintManager.get());
    std::vector<std::u16string> tables;
    for (int32_t i = 0; i < constraints.GetCount(); ++i) {
      const TDVEConstraintDef* def = constraints.GetDef(i);
      if (!IsForeignKeyOrAction(*def)) continue;
      const std::u16string& table = static_cast<const TDVEConstraintDefForeignKeyAction&>(*def).ReferencedTableName;
      // Leaves out self-references, handled last, and tables already opened for an earlier pair,
      // which would otherwise be opened exclusively twice.
      if (SameTableName(table, oldName) || FindRelated(related, table)) continue;
      related.push_back(
          std::make_unique<TRelatedTable>(*cursor.Session, cursor.InMemory, cursor.IsDesignMode, table,
                                          TRelatedTableOptions{.Exclusive = true, .SkipTableExistsCheck = false}));
    }
    for (auto& r : related) r->Table().RenameReferenceTableName(r->Cursor(), oldName, newName);
    // The self-references; this table's definitions are saved by the rename.
    TDVETableData::RenameReferenceTableName(cursor, oldName, newName);
  }
  CloseAll(related);
}

// Changes the stored definitions in one table, for keys and actions alike. The new table name goes
// only to pairs that name the old table, while the temporary prefix is removed from the names of
// all pairs: "DVEFKTNP_FK1" becomes "FK1".
void TDVETableData::RenameReferenceTableName(TDVECursor& /*cursor*/, const std::u16string& oldName,
                                             const std::u16string& newName) {
  TDVEConstraintDefs& constraints = DefinitionsOf(FConstraintManager.get());
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    TDVEConstraintDef* def = constraints.GetDef(i);
    if (!IsForeignKeyOrAction(*def)) continue;
    auto& pair = static_cast<TDVEConstraintDefForeignKeyAction&>(*def);
    if (SameTableName(pair.ReferencedTableName, oldName)) pair.ReferencedTableName = newName;
    pair.SetName(WithoutTemporaryPrefix(pair.Name()));
    // Both names of a pair are stripped, so each half still finds the other by name once its
    // partner has been treated the same way.
    pair.ReferencedFKName = WithoutTemporaryPrefix(pair.ReferencedFKName);
  }
  IncrementTableMetaDataState(ltoCreateTable);
  FTableState.LastTableOperation = ltoRenameReferencedTableName;
}

// ---- Referential actions ----

bool TDVETableData::IsPrimaryKeyUpdated(TDVECursor& cursor) {
  // Compares the new record in the current buffer with the stored one in the edit buffer by the
  // primary index's columns. Without a primary index or one of the buffers the key counts as
  // unchanged, and no update action runs.
  const TDVEIndexDef* primary = PrimaryIndexDef();
  if (!primary || !cursor.CurrentRecordBuffer || !cursor.EditRecordBuffer) return false;
  return FIndexManager->CompareRecordBuffersByIndex(primary->ObjectID, cursor.CurrentRecordBuffer,
                                                    cursor.EditRecordBuffer, 0) != 0;
}

// Returns true when no record references the key, so true means that there is nothing to do.
// Otherwise the auxiliary cursor is left with the filter and bitmap of the referencing records,
// which the following delete or update works on.
bool TDVETableData::SelectReferencingRecords(TDVECursor& auxCursor, TDVECursor& cursor, bool toUpdate,
                                             const TDVEConstraintDefForeignKeyAction& action) {
  const TDVEIndexDef* primary = PrimaryIndexDef();
  if (!primary)
    throw EDVEException(11457, kPrimaryKeyNotFound, {action.ReferencedFKName, action.ReferencedTableName, FTableName});
  if (primary->ColumnCount() < static_cast<int32_t>(action.Columns.size()))
    throw EDVEException(11458, kPrimaryKeyColumns,
                        {action.ReferencedFKName, action.ReferencedTableName, primary->Name(), FTableName});
  std::unique_ptr<TDVEBaseExpression> filter;
  {
    // An update selects by the key as it was stored.
    TLentBuffer stored(cursor, toUpdate ? cursor.EditRecordBuffer : cursor.CurrentRecordBuffer);
    filter = DVEForeignKeyConditions().ForeignKeyActionFilter(auxCursor.Session, auxCursor, cursor, action, *primary);
  }
  auxCursor.SetSQLFilter(std::move(filter));
  TDVEDatabaseData* database = auxCursor.Session ? auxCursor.Session->GetDatabaseData() : nullptr;
  TDVETableData* referencing = database ? database->FindTableData(auxCursor) : nullptr;
  if (!referencing) throw EDVEException(11453, kNilPointer);
  if (!referencing->InMemory()) referencing->GetRecordCount(auxCursor, false);
  // The bitmap is built under a read lock on the referencing table, which ends before the action
  // changes any record.
  tablelocking::ReadLocked(*referencing, auxCursor.Session, 11459, [&] { referencing->BuildRecordBitmap(auxCursor); });
  const auto* bitmap = dynamic_cast<const TDVERecordBitmap*>(auxCursor.RecordBitmap.get());
  // A missing bitmap counts as no referencing records.
  return !bitmap || bitmap->GetRecordCount() == 0;
}

namespace {

// Whether the defaults a SET DEFAULT writes (one a referencing column) are
// the key the change removes: the stored key of cursor's record. A NULL
// default references nothing.
bool DefaultsNameChangedKey(TDVECursor& cursor, bool toUpdate, const TDVEIndexDef& primary,
                            const std::vector<std::unique_ptr<TDVEVariant>>& defaults) {
  // During an update the edit buffer holds the stored key and the current buffer the new one;
  // during a delete the current record is the stored one.
  TLentBuffer stored(cursor, toUpdate ? cursor.EditRecordBuffer : cursor.CurrentRecordBuffer);
  TDVEVariant key;
  for (size_t i = 0; i < defaults.size(); ++i) {
    // One NULL is enough to decide. For a stored key of 5, a default of 5 gives true, and a
    // default of 0 or NULL gives false.
    if (defaults[i]->IsNull()) return false;
    const std::u16string& keyName = primary.GetIndexColumn(static_cast<int32_t>(i)).FieldName();
    const int32_t fieldNo = cursor.FieldDefs ? cursor.FieldDefs->GetDefNumberByName(keyName) : -1;
    if (fieldNo < 0) return false;
    cursor.GetFieldValue(key, fieldNo, true, true);
    if (key.IsNull() || defaults[i]->Compare(key, {.TrueFalseNullLogic = true}) != cmprEqual) return false;
  }
  // With no columns the loop compares nothing, and an empty key must not count as equal.
  return !defaults.empty();
}

}  // namespace

// Builds one value for each referencing column and writes them all to the selected records in a
// single update. SelectReferencingRecords must have prepared auxCursor first. A cascading delete
// does not come here.
void TDVETableData::ApplyForeignKeyAction(TDVECursor& auxCursor, TDVECursor& cursor,
                                          TDVEConstraintForeignKeyAction actionKind,
                                          const TDVEConstraintDefForeignKeyAction& action, bool toUpdate) {
  const TDVEIndexDef* primary = PrimaryIndexDef();
  // Only a cascade needs the primary key for its values, so its absence is an error for that kind
  // alone.
  if (actionKind == cfkaCascade && !primary)
    throw EDVEException(11460, kPrimaryKeyNotFound, {action.ReferencedFKName, action.ReferencedTableName, FTableName});
  TDVEWideStringList names;
  std::vector<std::unique_ptr<TDVEVariant>> values;
  for (size_t i = 0; i < action.Columns.size(); ++i) {
    const std::u16string& columnName = action.Columns[i].ColumnName;
    // The column belongs to the referencing table, so it is looked up in the auxiliary cursor and
    // not in this table's fields.
    const TDVEFieldDef* field = auxCursor.FieldDefs ? auxCursor.FieldDefs->GetDefByName(columnName) : nullptr;
    if (!field)
      throw EDVEException(11458, kFieldMissing, {action.ReferencedFKName, action.ReferencedTableName, columnName});
    auto value = std::make_unique<TDVEVariant>(field->BaseFieldType);
    switch (actionKind) {
      case cfkaSetNull:
        value->SetNull(field->BaseFieldType);
        break;
      case cfkaSetDefault:
        // A field without a default value gets NULL, which references nothing.
        if (field->DefaultValue->IsNull()) {
          value->SetNull(field->BaseFieldType);
        } else {
          value->Assign(field->DefaultValue.get(), true, false);
        }
        break;
      case cfkaCascade: {
        const std::u16string& keyName = primary->GetIndexColumn(static_cast<int32_t>(i)).FieldName();
        const int32_t fieldNo = cursor.FieldDefs ? cursor.FieldDefs->GetDefNumberByName(keyName) : -1;
        if (fieldNo < 0) throw EDVEException(11461, kFieldMissing, {action.ReferencedFKName, FTableName, keyName});
        // The cursor has its current buffer back here, so this reads the new key. When a key
        // changes from 5 to 8, the records are selected by 5 and written with 8.
        cursor.GetFieldValue(*value, fieldNo, true, true);
        break;
      }
      default:
        throw EDVEException(
            11462, kInvalidAction,
            {static_cast<int32_t>(actionKind), FTableName, action.ReferencedFKName, action.ReferencedTableName});
    }
    names.Add(columnName);
    values.push_back(std::move(value));
  }
  if (actionKind == cfkaSetDefault && primary && DefaultsNameChangedKey(cursor, toUpdate, *primary, values)) {
    // The changed row still stands while its referencing rows are set: a
    // default that is its own key would pass their check and point at a key
    // the change removes.
    if (toUpdate)
      throw EDVEException(11454,
                          u"Cannot update record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated",
                          {FTableName, action.ReferencedFKName, action.ReferencedTableName});
    throw EDVEException(11455,
                        u"Cannot delete record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated",
                        {FTableName, action.ReferencedFKName, action.ReferencedTableName});
  }
  // The list only points at the values, which stay owned by the vector above until the update has
  // finished.
  std::vector<TDVEVariant*> pointers;
  for (auto& v : values) pointers.push_back(v.get());
  auxCursor.UpdateVisibleRecords(names, pointers, actionKind == cfkaCascade);
}

// Runs this table's actions for the record the cursor is on. Each action that applies opens the
// referencing table, selects the records with the stored key and then refuses the change, deletes
// them or rewrites them. The changes it makes there can run that table's own actions, which nest
// as further levels.
void TDVETableData::ExecuteForeignKeyActions(TDVECursor& cursor, bool toUpdate) {
  if (!FConstraintManager) return;
  if (!cursor.Session) throw EDVEException(11875, kNilPointer);
  // Held until the method ends, so the record stays marked as under way while its actions run in
  // other tables.
  TActionLevel level(*this, cursor);
  // The definitions are copied first: an action's own changes may reach
  // this table again.
  TDVEConstraintDefs actions;
  {
    const TDVEConstraintDefs& constraints = FConstraintManager->ConstraintDefs();
    for (int32_t i = 0; i < constraints.GetCount(); ++i)
      if (constraints.GetDef(i)->ConstraintType() == ctFKAction) actions.AddFKAction()->Assign(*constraints.GetDef(i));
  }
  // The keys are compared once, for the first action that needs the answer, and the result serves
  // all the others.
  bool keyChecked = false;
  bool keyUpdated = false;
  for (int32_t i = 0; i < actions.GetCount(); ++i) {
    const auto& action = static_cast<const TDVEConstraintDefForeignKeyAction&>(*actions.GetDef(i));
    const TDVEConstraintForeignKeyAction kind = toUpdate ? action.UpdateAction : action.DeleteAction;
    // Skipped before the other table is opened, so referencing records are neither searched nor
    // changed.
    if (kind == cfkaNoAction) continue;
    if (toUpdate) {
      if (!keyChecked) {
        keyUpdated = IsPrimaryKeyUpdated(cursor);
        keyChecked = true;
      }
      if (!keyUpdated) continue;
    }
    // Opened shared and closed at the end of each pass, before the next action opens its table.
    TRelatedTable referencing(*cursor.Session, cursor.InMemory, cursor.IsDesignMode, action.ReferencedTableName,
                              TRelatedTableOptions{.Exclusive = false, .SkipTableExistsCheck = false});
    // Comes before the refusal below: a restricting key blocks a change only when some record
    // really references the old key.
    if (SelectReferencingRecords(referencing.Cursor(), cursor, toUpdate, action)) continue;
    // The default kind restricts: with at least one referencing record left, the change is
    // refused.
    if (kind == cfkaDefault) {
      if (toUpdate)
        throw EDVEException(
            11454, u"Cannot update record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated",
            {FTableName, action.ReferencedFKName, action.ReferencedTableName});
      throw EDVEException(11455,
                          u"Cannot delete record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated",
                          {FTableName, action.ReferencedFKName, action.ReferencedTableName});
    }
    // Relies on cfkaNoAction having the highest value of the valid kinds; a new kind placed after
    // it would be refused here.
    if (kind > cfkaNoAction)
      throw EDVEException(
          11456, kInvalidAction,
          {static_cast<int32_t>(kind), FTableName, action.ReferencedFKName, action.ReferencedTableName});
    // Only a cascading delete removes records. A cascading update goes to the other branch and
    // writes the new key into them.
    if (kind == cfkaCascade && !toUpdate) {
      referencing.Cursor().DeleteVisibleRecords();
    } else {
      ApplyForeignKeyAction(referencing.Cursor(), cursor, kind, action, toUpdate);
    }
    // Counts finished actions, not records. ChangeWithActions only asks whether the number has
    // moved.
    ++gActions.Changes;
  }
}

// ---- One commit for a change and its actions ----

void TDVEAdvancedTableData::ChangeWithActions(TDVEBaseSession* session, bool runsActions,
                                              const std::function<void()>& change) {
  // Without actions or a session the change runs as it is, with no transaction added here.
  if (!runsActions || !session) {
    change();
    return;
  }
  if (session->GetInTransaction()) {
    // If one action finishes and the next refuses, the count has moved from 4 to 5, say, and the
    // transaction is marked as failed. If the first one refuses, the count is the same and the
    // transaction can go on.
    const uint64_t before = gActions.Changes;
    {
      platform::TOnFailure onFailure([&] {
        // Earlier actions' changes stay in the transaction: its commit must
        // not keep them without the change they belong to.
        if (gActions.Changes != before) MarkTransactionFailed();
      });
      change();
    }
    return;
  }
  // A session that is not local gets no transaction from here; the change runs directly.
  if (!session->IsLocalSession()) {
    change();
    return;
  }
  session->StartTransaction();
  {
    // Undoes the change together with the actions already finished, so a failure leaves neither
    // behind.
    platform::TOnFailure onFailure([&] { session->Rollback(); });
    change();
  }
  // Stands outside the guarded block, so an error of the commit itself does not run the rollback
  // above.
  DVECommitOwnTransaction(*session, false);
}

}  // namespace dve
