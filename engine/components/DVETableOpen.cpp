// The table component: life, properties, opening the table's cursor, its
// definitions, and the questions asked of the table or its database.
#include <string>

#include "engine/components/DVEDefConversions.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/DVETableFrame.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/DBError.h"
#include "platform/os/Threads.h"
#include "platform/rtl/Encoding.h"

namespace dve {

using namespace platform;

namespace {

// Holds the database for a question asked while the table is closed.
class TDefinitionsUse {
 public:
  explicit TDefinitionsUse(TDVEDataSet& dataSet) : FDataSet(dataSet) {
    FDataSet.SetDatabaseUse(dbuse::kTableOperation, true);
  }
  ~TDefinitionsUse() {
    // Releasing the database after the question must not hide its answer
    // or its error.
    try {
      FDataSet.SetDatabaseUse(dbuse::kTableOperation, false);
    } catch (...) {
      // A destructor must not throw.
    }
  }
  TDefinitionsUse(const TDefinitionsUse&) = delete;
  TDefinitionsUse& operator=(const TDefinitionsUse&) = delete;

 private:
  TDVEDataSet& FDataSet;
};

}  // namespace

// ---- Life ----------------------------------------------------------------

TDVETable::TDVETable(TComponent* owner) : TDVEDataSet(owner), FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  SetIsTable(true);
  TDVEDataSet::SetTemporary(false);
  FMasterLink->OnMasterChange = [this](TObject* sender) { MasterChanged(sender); };
  FMasterLink->OnMasterDisable = [this](TObject* sender) { MasterDisabled(sender); };
}

TDVETable::~TDVETable() {
  Destroying();
  // Closed here, while the table's own steps still run; a destructor
  // cannot report a failure.
  try {
    Close();
  } catch (...) {
    // Destructor: the closing error goes to the handler.
    InternalHandleException();
  }
  FMasterLink->SetDataSource(nullptr);
}

// ---- Properties ----------------------------------------------------------

void TDVETable::SetTableName(const std::u16string& value) {
  if (value == FTableName) return;
  if (!HasState(csLoading) && !HasState(csDesigning)) CheckInactive();
  FTableName = value;
  // One component can move from table to table (the database rebuild
  // does): another table's comment must not go with it.
  if (FCommentReadFromTable) {
    FComment.clear();
    FCommentReadFromTable = false;
  }
  DataEvent(dePropertyChange, 0);
}

void TDVETable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

void TDVETable::SetTemporary(bool value) {
  CheckInactive();
  TDVEDataSet::SetTemporary(value);
  if (value) SetDatabaseName("TEMP_" + std::to_string(CurrentThreadId()));
}

void TDVETable::DataEvent(TDataEvent event, intptr_t info) {
  if (event == dePropertyChange) IndexDefs().SetUpdated(false);
  TDVEDataSet::DataEvent(event, info);
}

// ---- Opening the table's cursor ------------------------------------------

TDVECursorHandle TDVETable::CreateCursorHandle() {
  if (FTableName.empty() && !Temporary()) DatabaseError(tbtext::kMissingTableName, this);
  TDVECursorHandle handle;
  if (FExternalCursor != nullptr) {
    handle = TDVECursorHandle::Borrowed(FExternalCursor);
  } else {
    std::unique_ptr<TDVECursor> cursor = OpenTableCursor();
    if (!cursor) return {};
    handle = TDVECursorHandle::Owned(std::move(cursor));
  }
  TDVECursor& c = *handle.Get();
  if (FFieldsIndex && !FIndexName.empty()) UpdateIndexDefinitions(c);
  c.SetIndexName(ResolveIndexName(FIndexName, FFieldsIndex));
  return handle;
}

void TDVETable::AddPersistentFieldDefs() {
  if (DefaultFields()) return;
  for (TField* field : Fields()) {
    if (field->FieldKind() != fkData || FieldDefExists(FieldDefs(), field->FieldName())) continue;
    FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
  }
}

std::unique_ptr<TDVECursor> TDVETable::OpenTableCursor() {
  // Definitions kept from the last open are no definitions to open with:
  // the table opens as it is, and the open compares them with it.
  const bool kept = DefinitionsKept();
  if (!kept) {
    ClearDVEFieldDefs();
    AdvIndexDefs().Clear();
    DVEConstraintDefs().Clear();
  }
  TDVEDatabase* db = Database();
  if (db == nullptr || db->Handle() == nullptr) {
    if (OwnerIsLoading()) return nullptr;
    throw EDVEException(10915, tbtext::kNilPointer);
  }
  std::unique_ptr<TDVECursor> cursor = db->Handle()->CreateCursor(FTableName, true);
  if (!cursor) {
    if (OwnerIsLoading()) return nullptr;
    throw EDVEException(10916, tbtext::kCannotCreateCursor);
  }
  cursor->IsDesignMode = DVEDesignMode;
  cursor->SetCaseInsensitive(CaseInsensitive());
  cursor->Repair = FRepairing;
  if (cursor->IsView) {
    // A view whose rows had to be materialised gives a read-only result:
    // rows written into it would go to that temporary table and be lost.
    if (cursor->ReadOnly) SetReadOnly(true);
    return cursor;
  }
  cursor->Exclusive = FExclusive;
  cursor->ReadOnly = ReadOnly();
  // A database named without MEMORY may still be an in-memory one (the
  // engine holds one of that name): its tables are in-memory tables.
  cursor->InMemory = InMemory() || db->InMemory();
  cursor->MemoryTableAllocBy = FMemoryTableAllocBy;
  cursor->Temporary = Temporary();
  if (!kept) AddPersistentFieldDefs();
  const bool withFields = !kept && FieldDefs().Count() > 0;
  const bool withIndexes = !kept && IndexDefs().Count() > 0;
  if (withFields) FieldDefsToEngineFieldDefs(FieldDefs(), DVEFieldDefs());
  if (withIndexes) {
    IndexDefsToEngineIndexDefs(IndexDefs(), AdvIndexDefs(), FieldDefs(), AdvFieldDefs());
    IndexDefsAssign(IndexDefs(), RestructureIndexDefs());
  }
  cursor->OpenTableByFieldDefs(withFields ? &DVEFieldDefs() : nullptr, withIndexes ? &AdvIndexDefs() : nullptr,
                               nullptr);
  SetReadOnly(cursor->ReadOnly);
  FComment = cursor->Comment;
  FCommentReadFromTable = true;
  return cursor;
}

// ---- Definitions ---------------------------------------------------------

void TDVETable::InternalInitFieldDefs() {
  if (Handle() != nullptr) {
    TDVEDataSet::InternalInitFieldDefs();
    return;
  }
  // Closed: a cursor opened for the question only.
  TDefinitionsUse use(*this);
  std::unique_ptr<TDVECursor> cursor = OpenTableCursor();
  FieldDefs().Clear();
  GetTableDefinitions(cursor.get());
}

void TDVETable::UpdateIndexDefs() {
  if (Handle() != nullptr) {
    TDVEDataSet::UpdateIndexDefs();
    return;
  }
  TDefinitionsUse use(*this);
  std::unique_ptr<TDVECursor> cursor = OpenTableCursor();
  GetTableDefinitions(cursor.get());
}

void TDVETable::GetIndexNames(TStrings& list) {
  IndexDefs().Update();
  TStringsUpdate update(list);
  list.Clear();
  for (int32_t i = 0; i < IndexDefs().Count(); ++i) list.Add(IndexDefs().Items(i)->Name());
}

std::u16string TDVETable::FindIndex(TDVEWideStringList& fieldNamesList, TDVEWideStringList& ascDescList,
                                    TDVEWideStringList& caseSensitivityList) {
  TDVECursor* c = Handle();
  if (c == nullptr) throw EDVEException(11382, tbtext::kNilPointer);
  return c->FindIndex(fieldNamesList, ascDescList, caseSensitivityList);
}

TField* TDVETable::IndexFields(int32_t index) {
  if (index < 0 || index >= IndexFieldCount()) DatabaseError(tbtext::kFieldIndexOutOfRange, this);
  const int32_t fieldNo = IndexFieldMap()[static_cast<size_t>(index)];
  if (TField* field = fieldNo > 0 ? Fields().FieldByNumber(fieldNo) : nullptr) return field;
  std::u16string name;
  if (fieldNo > 0 && fieldNo <= FieldDefs().Count()) {
    name = FieldDefs().Items(fieldNo - 1)->Name();
  } else if (TDVECursor* c = Handle(); c != nullptr && c->GetIndexDefs() != nullptr) {
    if (const TDVEIndexDef* def = c->GetIndexDefs()->GetIndexDefByName(c->IndexName()))
      name = def->GetIndexColumn(index).FieldName();
  }
  DatabaseErrorFmt(tbtext::kCannotAccessIndexField, {name}, this);
}

void TDVETable::SetIndexFields(int32_t index, TField* value) {
  IndexFields(index)->Assign(value);
}

// ---- Questions for the table or its database -----------------------------

TDVEDatabase* TDVETable::DatabaseForQuestion(bool& release) {
  release = false;
  if (Database() != nullptr) return Database();
  TDVEDatabase* db = OpenDatabase();
  release = db != nullptr;
  return db;
}

bool TDVETable::Exists() {
  if (Active()) return true;
  if (FTableName.empty()) return false;
  bool release = false;
  TDVEDatabase* db = DatabaseForQuestion(release);
  TQuestionDatabase hold{*this, db, release};
  return db != nullptr && db->TableExists(FTableName);
}

TDVETableState TDVETable::GetTableState() {
  if (TDVECursor* c = Handle()) return c->GetTableState();
  bool release = false;
  TDVEDatabase* db = DatabaseForQuestion(release);
  TQuestionDatabase hold{*this, db, release};
  if (db == nullptr) throw EDVEException(11245, u"Cannot open database '%s'", {AnsiToWide(DatabaseName())});
  return db->GetTableState(FTableName);
}

void TDVETable::GetTableNames(TStrings& list) {
  TDVESession* session = DBSession();
  if (session == nullptr) return;
  session->GetTableNames(DatabaseName(), InMemory(), Temporary(), list);
}

int64_t TDVETable::LastAutoincValue(int32_t fieldIndex) {
  TDVECursor* c = Handle();
  return c == nullptr ? -1 : c->LastAutoincValue(fieldIndex);
}

int64_t TDVETable::LastAutoincValue(const std::u16string& fieldName) {
  if (Handle() == nullptr) return -1;
  return LastAutoincValue(FieldByName(fieldName)->FieldNo() - 1);
}

void TDVETable::SetLastAutoincValue(int64_t value, int32_t fieldIndex) {
  CheckActive();
  if (TDVECursor* c = Handle()) c->SetLastAutoincValue(value, fieldIndex);
}

void TDVETable::SetLastAutoincValue(int64_t value, const std::u16string& fieldName) {
  CheckActive();
  SetLastAutoincValue(value, FieldByName(fieldName)->FieldNo() - 1);
}

}  // namespace dve
