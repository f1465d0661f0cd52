// The table component's operations on the table as a whole: the frame they
// share, create, delete, empty, rename, indexes and foreign keys.
#include <functional>
#include <memory>
#include <string>

#include "engine/components/DVEBatchMove.h"
#include "engine/components/DVEDefConversions.h"
#include "engine/components/DVETable.h"
#include "engine/components/DVETableFrame.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

// ---- Create, delete, empty, rename -------------------------------------------

void TDVETable::CreateTable() {
  TDVETableFrame frame(*this, {.CursorCode = 10919, .NeedsName = true, .RefusesReadOnly = true});
  TDVECursor& c = frame.Cursor();
  c.CreateTableStarted = true;
  c.Comment = FComment;
  c.MemoryTableAllocBy = FMemoryTableAllocBy;
  AddPersistentFieldDefs();
  // AdvFieldDefs takes precedence as the source: if it holds 3 entries and FieldDefs holds 5, the
  // conversion runs from the 3. FieldDefs is the source only while AdvFieldDefs is empty. The
  // engine definitions below are built from AdvFieldDefs, so this has to come first.
  if (AdvFieldDefs().Count() == 0) {
    FieldDefsToAdvFieldDefs(FieldDefs(), AdvFieldDefs());
  } else {
    AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
  }
  // The index conversion is handed both field lists, so it must follow the step that brings them
  // into line. With no IndexDefs, AdvIndexDefs goes to the engine as it stands.
  if (IndexDefs().Count() > 0) IndexDefsToEngineIndexDefs(IndexDefs(), AdvIndexDefs(), FieldDefs(), AdvFieldDefs());
  AdvFieldDefsToEngineDefs(AdvFieldDefs(), DVEFieldDefs(), AdvIndexDefs(), Temporary(), DVEConstraintDefs());
  ForeignKeyDefsToConstraints(ForeignKeyDefs(), DVEConstraintDefs());
  c.CreateTable(&DVEFieldDefs(), &AdvIndexDefs(), &DVEConstraintDefs());
  // A temporary table may be created under a name other than the one asked for, so the component
  // takes over the cursor's name and later calls find the table.
  if (Temporary()) FTableName = c.TableName;
}

void TDVETable::DeleteTable(bool cascade) {
  TDVETableFrame frame(*this, {.CursorCode = 10920, .NeedsName = true, .RefusesReadOnly = true, .AllowsView = false});
  frame.Cursor().DeleteTable(cascade);
}

void TDVETable::EmptyTable() {
  TDVETableFrame frame(*this, {.CursorCode = 10921, .RefusesReadOnly = true, .AllowsView = false});
  frame.Cursor().EmptyTable();
}

void TDVETable::RenameTable(const std::u16string& newTableName) {
  TDVETableFrame frame(*this, {.CursorCode = 10922, .RefusesReadOnly = true, .AllowsView = false});
  // The engine renames first: if it throws, the component still carries the old name, which is
  // still the table's.
  frame.Cursor().RenameTable(newTableName);
  // The same table under its new name: a comment read from it stays.
  const bool read = FCommentReadFromTable;
  const std::u16string comment = FComment;
  SetTableName(newTableName);
  FComment = comment;
  FCommentReadFromTable = read;
}

void TDVETable::RenameField(const std::u16string& fieldName, const std::u16string& newFieldName) {
  TDVETableFrame frame(*this, {.CursorCode = 10959});
  frame.Cursor().RenameField(fieldName, newFieldName);
}

// ---- Indexes ---------------------------------------------------------------

void TDVETable::IndexOperation(int32_t notExclusiveCode, const std::function<void(TDVECursor& cursor)>& work) {
  FieldDefs().Update();
  SetDatabaseUse(dbuse::kTableOperation, true);
  const bool exclusive = FExclusive;
  // Set up only after the database use was taken, so a failure to take it releases nothing. From
  // here on, both a normal return and an exception restore FExclusive and give the database back.
  platform::TScopeExit back([&t = *this, exclusive = exclusive] {
    t.FExclusive = exclusive;
    // Releasing the database must not hide the operation's own error or
    // undo its result.
    DVECleanUpAfterError([&] { t.SetDatabaseUse(dbuse::kTableOperation, false); });
  });
  // An open table is changed through its own cursor, which must already be exclusive unless the
  // table is in memory or temporary. A disk table opened shared makes AddIndex fail with 11617,
  // before its work runs.
  if (Active()) {
    CheckBrowseMode();
    CursorPosChanged();
    TDVECursor& c = *Handle();
    if (!InMemory() && !Temporary() && !c.Exclusive)
      throw EDVEException(notExclusiveCode, tbtext::kNotExclusive, {FTableName});
    work(c);
  } else {
    FExclusive = true;
    // A closed table gets a cursor just for this operation. It belongs to this block, so it is
    // destroyed before the guard above releases the database it depends on.
    std::unique_ptr<TDVECursor> c = OpenTableCursor();
    if (!c) throw EDVEException(10916, tbtext::kCannotCreateCursor);
    work(*c);
  }
  // Reached only when the work succeeded. Clearing the flag makes the next IndexDefs().Update()
  // read the indexes again.
  IndexDefs().SetUpdated(false);
}

void TDVETable::AddIndex(const std::u16string& name, const std::u16string& fields, TIndexOptions options,
                         const std::u16string& descFields, const std::u16string& caseInsFields) {
  IndexOperation(11617, [&](TDVECursor& c) {
    // These checks run inside the operation, after the exclusive check: an empty name on a shared
    // open disk table reports 11617, not 20046.
    if (name.empty()) throw EDVEException(20046, tbtext::kInvalidIndexName, {name});
    if (fields.empty()) throw EDVEException(20047, tbtext::kCannotFindIndexField, {fields});
    TDVEIndexDef def;
    // caseInsFields goes before descFields here, the reverse of AddIndex's own parameter order.
    // Both are strings, so the compiler would not notice a swap.
    MakeEngineIndexDef(def, name, fields, AdvFieldDefs(), FieldDefs(), caseInsFields, descFields, options);
    c.AddIndex(def);
  });
}

void TDVETable::DeleteIndex(const std::u16string& name) {
  IndexOperation(11618, [&](TDVECursor& c) { c.DeleteIndex(name); });
}

void TDVETable::DeleteAllIndexes() {
  IndexOperation(11619, [&](TDVECursor& c) { c.DeleteAllIndexes(); });
}

// ---- Foreign keys and constraints ----------------------------------------

void TDVETable::AddForeignKey(TDVEForeignKeyDef& foreignKeyDef) {
  TDVETableFrame frame(*this, {.CursorCode = 11580});
  if (!Database()->TableExists(FTableName)) DatabaseErrorFmt(tbtext::kTableDoesNotExist, {FTableName}, this);
  TDVEConstraintDefForeignKey constraint;
  ForeignKeyDefToConstraint(foreignKeyDef, constraint);
  TDVECursor& c = frame.Cursor();
  // The cursor has to be open on the table before the key can be added; no definitions are passed
  // from the component.
  c.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  c.AddForeignKey(constraint);
}

void TDVETable::DeleteConstraint(const std::u16string& name, bool cascade) {
  TDVETableFrame frame(*this, {.CursorCode = 11579});
  if (!Database()->TableExists(FTableName)) DatabaseErrorFmt(tbtext::kTableDoesNotExist, {FTableName}, this);
  TDVECursor& c = frame.Cursor();
  c.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
  c.DeleteConstraint(name, cascade, false);
}

// ---- The rest --------------------------------------------------------------

std::u16string TDVETable::ExportTableToSQL(const TDVESQLExportChoices& choices) {
  const bool wasActive = Active();
  if (wasActive) {
    FieldDefs().Update();
    IndexDefs().Update();
  } else {
    Open();
  }
  // Made after Open, so a failed Open leaves nothing to undo. The guard runs once the returned
  // text is built, so the handle stays valid during the export, and a table that was already open
  // stays open.
  platform::TScopeExit closeAgain([&table = *this, close = !wasActive] {
    if (close) DVECleanUpInDestructor([&] { table.Close(); });
  });
  return Handle()->ExportTableToSQL(choices);
}

// This table is the destination and its own OnProgress handler reports the progress. The result is
// the mover's count, read after Execute; an exception from Execute leaves no count.
int64_t TDVETable::BatchMove(TDVEDataSet& source, TDVEBatchMode mode) {
  TDVEBatchMove move(nullptr);
  move.SetDestination(this);
  move.SetSource(&source);
  move.Mode = mode;
  move.OnProgress = OnProgress;
  move.Execute();
  return move.MovedCount();
}

bool TDVETable::IsSystemTable() {
  // An open table, or an existing one that bears the reserved name, answers false. The name is
  // upper-cased first, so its case does not matter.
  return !Active() && !Exists() && UpperCaseWide(FTableName) == tbtext::kSystemTableName;
}

}  // namespace dve
