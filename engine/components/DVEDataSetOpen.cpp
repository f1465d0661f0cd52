// The engine dataset: life, properties, database binding, opening and
// closing, definitions and projection.
#include <algorithm>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDataSetTexts.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEDefConversions.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

namespace {

// What a copy of the list would refuse: a name (by checksum and text) that
// an earlier field has, 10424 "Duplicate field name %s" for the first.
void CheckFieldNamesDiffer(const TDVEFieldDefs& defs) {
  // With names A, B, A the lookup at i = 2 that yields 0 throws, since 0 < 2, while at i = 0 it
  // yields 0 and passes. A negative result, nothing found, passes too.
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& def = *defs.GetDef(i);
    // An empty name is looked up by text alone, any other by its checksum and text together.
    const int32_t first =
        def.Name().empty() ? defs.GetDefNumberByName(def.Name()) : defs.DefNumberByNameCRC(def.NameCRC(), def.Name());
    if (first >= 0 && first < i) throw EDVEException(10424, u"Duplicate field name %s", {def.Name()});
  }
}

// Opening found no database or no cursor while the owner is still being
// created: the dataset stays closed and nothing is reported.
class ESilentOpenFailure : public EAbort {};

}  // namespace

// The snapshot KeepDefinitions takes at a close and KeptDefinitionsHold compares at the next open.
// Field and constraint lists are held by shared pointer and compared by address, indexes by value.
// While FKeptDefinitions is set, InternalClose leaves the fields standing and InternalOpen skips
// reading the definitions.
struct TDVEDataSet::TKeptDefinitions {
  // What an index is for the kept definitions: its root page moves as the
  // index grows and is not part of it.
  struct TIndex {
    int32_t ObjectID;
    uint32_t NameCRC;
    TDVEIndexType IndexType;
    bool Unique, Primary;
    int32_t ColumnCount;
    // The defaulted comparison takes in each member, so one added here becomes part of the test
    // without further code. Comparing two vectors of TIndex relies on it, which makes index order
    // count as well.
    bool operator==(const TIndex&) const = default;
  };
  static TIndex IndexOf(const TDVEIndexDef& def) {
    return {def.ObjectID, def.NameCRC(), def.IndexType, def.Unique, def.Primary, def.ColumnCount()};
  }
  // The indexes of the cursor's table, nothing when it has no index manager.
  static std::vector<TIndex> IndexesOf(TDVECursor& c) {
    std::vector<TIndex> indexes;
    // A cursor that is not a TDVELocalCursor gives an empty list, so two such cursors compare
    // equal as far as indexes go.
    auto* local = dynamic_cast<TDVELocalCursor*>(&c);
    const TDVETableData* table = local != nullptr ? local->TableData() : nullptr;
    if (table != nullptr && table->IndexManager() != nullptr) {
      const TDVEIndexDefs& defs = table->IndexManager()->IndexDefs();
      indexes.reserve(static_cast<size_t>(defs.GetCount()));
      for (int32_t i = 0; i < defs.GetCount(); ++i) indexes.push_back(IndexOf(*defs.GetDef(i)));
    }
    return indexes;
  }

  std::shared_ptr<const TDVEFieldDefs> Fields, VisibleFields;
  std::shared_ptr<const TDVEConstraintDefs> Constraints;
  std::vector<TIndex> Indexes;
};

// The handle takes the cursor over from the caller, and ResetHandle can later hand it out again as
// a unique_ptr.
TDVECursorHandle TDVECursorHandle::Owned(std::unique_ptr<TDVECursor> cursor) {
  TDVECursorHandle h;
  h.FOwned = std::move(cursor);
  return h;
}

// Only the raw pointer is stored: whoever owns the cursor must keep it alive for as long as this
// handle refers to it.
TDVECursorHandle TDVECursorHandle::Borrowed(TDVECursor* cursor) {
  TDVECursorHandle h;
  h.FBorrowed = cursor;
  return h;
}

// ---- Life ----------------------------------------------------------------

TDVEDataSet::TDVEDataSet(TComponent* owner)
    : TDataSet(owner),
      FDVEConstraintDefs(std::make_unique<TDVEConstraintDefs>()),
      FLogComponent(this),
      FDVEFieldDefs(std::make_unique<TDVEFieldDefs>()),
      FAdvIndexDefs(std::make_unique<TDVEIndexDefs>()),
      FAdvFieldDefs(std::make_unique<TDVEAdvFieldDefs>()),
      FForeignKeyDefs(std::make_unique<TDVEForeignKeyDefs>()),
      FRestructureIndexDefs(std::make_unique<TIndexDefs>()),
      FRestructureFieldDefs(std::make_unique<TDVEAdvFieldDefs>()),
      FRestructureForeignKeyDefs(std::make_unique<TDVEForeignKeyDefs>()) {
  // The global list can be absent, so the constructor and the destructor both test it before use.
  if (TDVEDataSetList* list = DVEDataSetList()) list->Add(this);
  // The switch only goes on here: one owner in design state sets it for the whole process.
  if (owner != nullptr && owner->HasState(csDesigning)) DVEDesignMode = true;
}

TDVEDataSet::~TDVEDataSet() {
  Destroying();
  // A destructor must not throw: closing errors are reported, not raised.
  try {
    // The edit buffer goes before the close, while the cursor is still there.
    FreeEditRecordBuffer();
    SetActive(false);
  } catch (...) {
    // Destructor: the closing error goes to the handler.
    InternalHandleException();
  }
  // Flags set by table operations or a provider transaction end with the
  // dataset.
  try {
    // Clearing the last set flag makes SetDatabaseUse release the database. This has its own try
    // block, so it also runs when the close above raised.
    for (size_t flag = 0; flag < FDBFlags.size(); ++flag) {
      if (FDBFlags.test(flag)) SetDatabaseUse(static_cast<int32_t>(flag), false);
    }
  } catch (...) {
    // Destructor: the release error goes to the handler.
    InternalHandleException();
  }
  if (TDVEDataSetList* list = DVEDataSetList()) list->Remove(this);
}

bool TDVEDataSet::OwnerIsLoading() const {
  return Owner() != nullptr && Owner()->HasState(csLoading);
}

// Gives the open cursor or raises kNilPointer under the caller's own code, such as 10052 from
// InternalOpen or 10320 from ApplyProjection, so the code tells which step lacked it.
TDVECursor& TDVEDataSet::CheckedCursor(int32_t code) const {
  TDVECursor* c = FHandle.Get();
  if (c == nullptr) throw EDVEException(code, dstext::kNilPointer);
  return *c;
}

void TDVEDataSet::InternalHandleException() {
  HandleApplicationException(this);
}

// ---- Properties ----------------------------------------------------------

void TDVEDataSet::SetDatabaseName(const std::string& value) {
  // While loading, the name is stored as it comes, with no check and no property event.
  if (HasState(csLoading)) {
    FDatabaseName = value;
  } else if (value != FDatabaseName) {
    CheckInactive();
    // An inactive dataset can still be bound to a database, for instance through the provider flag
    // set by PSStartTransaction, so CheckInactive alone is not enough.
    if (FDatabase != nullptr) DatabaseError(dstext::kOpenDatabase1, this);
    FDatabaseName = value;
    DataEvent(dePropertyChange, 0);
  }
  if (FDatabase != nullptr) FCaseInsensitive = FDatabase->CaseInsensitive();
}

void TDVEDataSet::SetSessionName(const std::string& value) {
  CheckInactive();
  FSessionName = value;
  DataEvent(dePropertyChange, 0);
}

void TDVEDataSet::SetInMemory(bool value) {
  CheckInactive();
  if (value == FInMemory) return;
  FInMemory = value;
  // Turning the flag on also replaces the database name; turning it off leaves "MEMORY" in place
  // until another name is set.
  if (value) SetDatabaseName("MEMORY");
  if (FDatabase != nullptr) FCaseInsensitive = FDatabase->CaseInsensitive();
}

void TDVEDataSet::SetCaseInsensitive(bool value) {
  FCaseInsensitive = value;
  // An open cursor must follow at once. TDVEDatabase::SetCaseInsensitive calls this for each
  // dataset joined to it.
  if (TDVECursor* c = FHandle.Get()) c->SetCaseInsensitive(value);
}

// ---- Database binding ----------------------------------------------------

TDVESession* TDVEDataSet::DBSession() const {
  // The session is looked for in a fixed order: that of the bound database, then the one with the
  // dataset's session name, then the default session. The result is null when there is no session
  // list.
  if (FDatabase != nullptr && FDatabase->Session() != nullptr) return FDatabase->Session();
  TDVESessionList* sessions = DVESessions();
  if (sessions == nullptr) return nullptr;
  if (TDVESession* s = sessions->FindSession(FSessionName)) return s;
  return DVEDefaultSession();
}

TDVEBaseSession* TDVEDataSet::GetBaseSession() const {
  return FDatabase != nullptr ? FDatabase->Handle() : nullptr;
}

// Moves a database that sits in the default session to the session it names itself, so that the
// dataset can find it there. Nothing happens when a name is empty, when the dataset names the
// default session, or when its named session already has the database.
void TDVEDataSet::BindDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TDVESessionList* sessions = DVESessions();
  TDVESession* defaultSession = DVEDefaultSession();
  if (sessions == nullptr || defaultSession == nullptr) return;
  TDVESession* named = sessions->FindSession(FSessionName);
  if (named == nullptr || named == defaultSession) return;
  if (named->LookupDatabase(FDatabaseName, FInMemory, nullptr, FTemporary) != nullptr) return;
  TDVEDatabase* db = defaultSession->LookupDatabase(FDatabaseName, FInMemory, nullptr, FTemporary);
  if (db == nullptr) return;
  // The target comes from the database's own session name, not from the dataset's, and the two may
  // differ.
  TDVESession* target = sessions->FindSession(db->SessionName());
  if (target == nullptr || target == defaultSession) return;
  db->SetSession(target);
  target->Open();
}

// Returns null when there is no session list, which SetDatabaseUse treats as a failed opening. The
// dataset's owner is passed along for a database that has to be created.
TDVEDatabase* TDVEDataSet::OpenDatabase() {
  TDVESessionList* sessions = DVESessions();
  if (sessions == nullptr) return nullptr;
  TDVESession* session = sessions->GetSessionByName(FSessionName);
  return session->OpenOrCreateDatabase(FDatabaseName, FInMemory, Owner(), FTemporary);
}

void TDVEDataSet::CloseDatabase(TDVEDatabase* database) {
  if (database == nullptr) return;
  // Closing goes through the database's session; a database without one is left as it is.
  if (TDVESession* s = database->Session()) s->CloseDatabase(database);
}

// Keeps one flag for each reason to hold the database. The first flag opens and joins it, the last
// one cleared releases it, and repeating a call changes nothing. When a provider transaction
// starts on an open dataset, kProvider is only added to kCursorOpen, and ending the transaction
// leaves the database bound for the cursor.
void TDVEDataSet::SetDatabaseUse(int32_t flag, bool value) {
  const auto bit = static_cast<size_t>(flag);
  if (value) {
    if (FDBFlags.test(bit)) return;
    if (FDBFlags.any()) {
      FDBFlags.set(bit);
      return;
    }
    BindDatabaseSession();
    FDatabase = OpenDatabase();
    if (FDatabase == nullptr) {
      // The flag stays unset and FDatabase null, so OpenCursor finds no handle and raises
      // ESilentOpenFailure instead of an error.
      if (OwnerIsLoading()) return;
      throw EDVEException(11245, dstext::kCannotOpenDatabase, {AnsiToWide(FDatabaseName)});
    }
    JoinDatabase(*FDatabase);
    FDBFlags.set(bit);
    return;
  }
  if (!FDBFlags.test(bit)) return;
  FDBFlags.reset(bit);
  if (FDBFlags.none()) ReleaseDatabase();
}

void TDVEDataSet::ReleaseDatabase() {
  TDVEDatabase* db = FDatabase;
  // The member is cleared before the calls below, so whatever they call back into sees a dataset
  // that is no longer bound.
  FDatabase = nullptr;
  if (db == nullptr) return;
  LeaveDatabase(*db);
  // Under CloseDataSet the dataset only leaves the database and does not ask the session to close
  // it.
  if (!FClosingForDatabase) CloseDatabase(db);
}

void TDVEDataSet::CloseDataSet() {
  // The earlier value comes back even when Close raises, and a nested call does not clear the flag
  // too early for the outer one.
  platform::TScopeExit back([&flag = FClosingForDatabase, saved = FClosingForDatabase] { flag = saved; });
  FClosingForDatabase = true;
  Close();
}

// ---- Opening and closing -------------------------------------------------

void TDVEDataSet::SetActive(bool value) {
  // A pending edit or insert is cancelled, not posted, and this must come before the base class
  // closes the dataset.
  if (!value && (State() == dsEdit || State() == dsInsert) && !HasState(csLoading)) Cancel();
  try {
    TDataSet::SetActive(value);
  } catch (const ESilentOpenFailure&) {
    // The owner is still being created: the dataset stays closed silently.
  }
}

// This version makes no cursor. The empty handle leads OpenCursor to error 20001 unless FHandle
// already holds a cursor.
TDVECursorHandle TDVEDataSet::CreateCursorHandle() {
  return {};
}

void TDVEDataSet::FreeCursorHandle() {
  TDVECursor* c = FHandle.Get();
  if (c == nullptr) return;
  c->FSettingProjection = false;
  // A cursor marked external stays for the re-open that marked it.
  if (c == FExternalHandle) return;
  FHandle.Free();
}

std::unique_ptr<TDVECursor> TDVEDataSet::ResetHandle() {
  // InternalClose takes the dataset's buffers, record hook and extra buffer size off the cursor,
  // so the caller receives one without ties to this dataset.
  if (FHandle) InternalClose();
  return FHandle.Release();
}

void TDVEDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    // An information query goes straight to the base class: no cursor is made and no database flag
    // is set here.
    TDataSet::OpenCursor(true);
    return;
  }
  FDeleteRecordFlag = false;
  FRowsPassedOver = 0;
  // The database must be bound first, since the read-only test and the creation of the cursor
  // depend on FDatabase.
  SetDatabaseUse(dbuse::kCursorOpen, true);
  if (FDatabase != nullptr) {
    if (FDatabase->ReadOnly()) FReadOnly = true;
    // A cursor already in the handle is used again. This is how ApplyProjection opens the same
    // cursor a second time.
    if (!FHandle) FHandle = CreateCursorHandle();
  }
  if (!FHandle) {
    if (OwnerIsLoading()) throw ESilentOpenFailure();
    throw EDVEException(20001, dstext::kErrorCreatingTableHandle);
  }
  // This must precede the base call, which leads to InternalOpen, where a set FKeptDefinitions is
  // taken as valid without another test.
  if (FKeptDefinitions && !KeptDefinitionsHold(*FHandle.Get())) DropKeptDefinitions();
  TDataSet::OpenCursor(false);
}

void TDVEDataSet::SetKeepDefinitions(bool value) {
  CheckInactive();
  FKeepDefinitions = value;
  // Without the option, fields left from the last close have no further use and must go before the
  // next open.
  if (!value && FKeptDefinitions) DropKeptDefinitions();
}

void TDVEDataSet::KeepDefinitions(TDVECursor& c) {
  // Dropped first, so that each early return below leaves nothing kept and CloseCursor does the
  // full clearing.
  FKeptDefinitions.reset();
  // Only lists the table shares are never changed in place; a projection
  // or a cursor's own copy may be.
  if (!FKeepDefinitions || FIsProjectionSet || c.IsView || !c.FieldDefs.Shared() || !c.VisibleFieldDefs.Shared() ||
      !c.ConstraintDefs.Shared() || FDVEFieldDefs.get() != c.VisibleFieldDefs.get() || FieldCount() == 0)
    return;
  auto kept = std::make_unique<TKeptDefinitions>();
  kept->Fields = c.FieldDefs.ShareOut();
  kept->VisibleFields = c.VisibleFieldDefs.ShareOut();
  kept->Constraints = c.ConstraintDefs.ShareOut();
  // The indexes are copied as values because their definitions are not held by a shared pointer
  // here.
  kept->Indexes = TKeptDefinitions::IndexesOf(c);
  FKeptDefinitions = std::move(kept);
}

bool TDVEDataSet::KeptDefinitionsHold(TDVECursor& c) const {
  // The table makes new lists at every change of its definitions; the kept
  // ones, held, cannot have been freed and another made at their address.
  const TKeptDefinitions& kept = *FKeptDefinitions;
  // The pointer tests come first, so the index list is built only when all of them pass.
  return !c.IsView && c.FieldDefs.Shared() && c.VisibleFieldDefs.Shared() && c.ConstraintDefs.Shared() &&
         c.FieldDefs.get() == kept.Fields.get() && c.VisibleFieldDefs.get() == kept.VisibleFields.get() &&
         c.ConstraintDefs.get() == kept.Constraints.get() && TKeptDefinitions::IndexesOf(c) == kept.Indexes;
}

// Removes what a kept close left standing. Clearing the updated marks makes the next open read the
// definitions from the table again. OpenCursor calls it for a stale snapshot, and CloseCursor when
// taken-over fields are not kept again.
void TDVEDataSet::DropKeptDefinitions() {
  FKeptDefinitions.reset();
  DestroyFields();
  FreeFieldValueArrays();
  ClearDefinitions();
  ClearDVEFieldDefs();
  FDVEConstraintDefs->Clear();
  FieldDefs().SetUpdated(false);
  IndexDefs().SetUpdated(false);
}

void TDVEDataSet::InternalOpen() {
  // Opened while still inactive; dsBrowse comes after the first records.
  DVE_ASSERT(State() == dsInactive || State() == dsOpening);
  TDVECursor& c = CheckedCursor(10052);
  {
    // A failure up to the binding of the fields frees the cursor, except one marked external,
    // which FreeCursorHandle leaves in place.
    platform::TOnFailure onFailure([&] { FreeCursorHandle(); });
    SetBookmarkSize(kDVEBookmarkSize);
    if (FKeptDefinitions) {
      // The last open's fields and definitions, which the table still
      // shares (OpenCursor): the fields are bound again below.
      ClearFieldValues(FOldFieldValues);
      ClearFieldValues(FNewFieldValues);
      DVECountWork(DVEWorkCounts().FieldsKeptOpens);
    } else {
      // With the mark cleared, Update reads again and reaches InternalInitFieldDefs, which loads
      // the definitions from the cursor.
      FieldDefs().SetUpdated(false);
      FieldDefs().Update();
    }
    BuildIndexFieldMap();
    FreeEditRecordBuffer();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    c.Dataset = this;
  }
  // The size added is remembered, so closing takes off exactly that much. A buffer of 100 bytes
  // with 20 for calculated fields becomes 120 and returns to 100, even if CalcFieldsSize has
  // changed meanwhile. Without this a cursor opened twice would keep growing.
  FAddedCalcFieldsSize = CalcFieldsSize();
  c.RecordBufferSize += FAddedCalcFieldsSize;
  if (Filtered()) ActivateFilters();
  AllocKeyBuffers();
  AfterCursorOpened();
  FInsertOrEditComplete = false;
  c.FirstPosition = true;
  c.LastPosition = false;
}

void TDVEDataSet::InternalClose() {
  // FKeptDefinitions has already been settled by CloseCursor at this point; when it is set, the
  // value arrays and fields stay for the next open.
  if (!FKeptDefinitions) FreeFieldValueArrays();
  if (TDVECursor* c = FHandle.Get()) {
    FreeEditRecordBuffer();
    FreeKeyBuffers();
    c->RecordBufferSize -= FAddedCalcFieldsSize;
    FAddedCalcFieldsSize = 0;
    // The dataset's buffers and record hook go; a borrowed cursor lives on.
    c->CurrentRecordBuffer = nullptr;
    // The hooks are cleared only if they are still this dataset's; a borrowed cursor may meanwhile
    // belong to another one.
    if (c->Dataset == this) {
      c->Dataset = nullptr;
      c->FilterRecord = nullptr;
    }
  }
  BindFields(false);
  if (DefaultFields() && !FKeptDefinitions) DestroyFields();
  FIndexFieldMap.clear();
  FIndexFieldCount = 0;
  FKeySize = 0;
  FIsProjectionSet = false;
}

void TDVEDataSet::SetResultReadOnly(bool result) {
  // Worked out anew from three sources, any of which is enough: the caller's wish, the result
  // itself and a read-only database.
  FReadOnly = FReadOnlyAsked || result || (FDatabase != nullptr && FDatabase->ReadOnly());
}

void TDVEDataSet::CloseCursor() {
  FDeleteRecordFlag = false;
  const bool external = FHandle && FHandle.Get() == FExternalHandle;
  // Fields this open took over from the last are not the default ones a
  // close frees.
  const bool tookKept = FKeptDefinitions != nullptr;
  if (FKeepDefinitions && FHandle && !external) {
    // The decision must fall before the base class closes, because InternalClose reads
    // FKeptDefinitions to know whether to free the fields.
    KeepDefinitions(*FHandle.Get());
  } else {
    FKeptDefinitions.reset();
  }
  TDataSet::CloseCursor();
  // An external cursor keeps both its handle and the database flag, so the open that follows finds
  // the two unchanged.
  if (!external) {
    FreeCursorHandle();
    SetDatabaseUse(dbuse::kCursorOpen, false);
  }
  if (FKeptDefinitions) return;
  if (tookKept) {
    DropKeptDefinitions();
    return;
  }
  // The field definitions pass to the restructure list before being cleared, so they can still be
  // read there after the close.
  MoveAdvFieldDefsToRestructure();
  FAdvFieldDefs->Clear();
  FAdvIndexDefs->Clear();
}

void TDVEDataSet::InternalInitFieldDefs() {
  // Without a cursor the definitions simply stay empty.
  FieldDefs().Clear();
  if (TDVECursor* c = FHandle.Get()) {
    GetTableDefinitions(c);
    CreateFieldValueArrays();
  }
}

void TDVEDataSet::InternalRefresh() {
  // Refresh posts or cancels an edit first.
  DVE_ASSERT(State() == dsBrowse);
  FDeleteRecordFlag = false;
  FInsertOrEditComplete = false;
  if (Active()) DataEvent(deDataSetChange, 0);
  if (TDVECursor* c = FHandle.Get()) c->InternalRefresh();
}

// ---- Definitions ---------------------------------------------------------

void TDVEDataSet::GetTableDefinitions(TDVECursor* cursor) {
  if (cursor == nullptr) return;
  // The test runs before the engine lists are replaced, so a duplicate name does not leave them
  // half changed.
  CheckFieldNamesDiffer(*cursor->VisibleFieldDefs);
  // The list is shared, not copied. KeepDefinitions later relies on the two pointers being equal.
  FDVEFieldDefs.Share(cursor->VisibleFieldDefs.ShareOut());
  static const TDVEConstraintDefs kNoConstraints;
  const TDVEConstraintDefs& constraints = cursor->ConstraintDefs ? *cursor->ConstraintDefs : kNoConstraints;
  EngineFieldDefsToFieldDefs(*FDVEFieldDefs, constraints, FieldDefs());
  ConvertFieldDefsToAdvFieldDefs(*cursor->VisibleFieldDefs, *cursor->FieldDefs, constraints, *FAdvFieldDefs);
  UpdateIndexDefinitions(*cursor);
  ConstraintsToForeignKeyDefs(constraints, *FForeignKeyDefs, true);
  FDVEConstraintDefs->Assign(constraints);
  // The restructure list is due a copy of FAdvFieldDefs, but the copy is put off until
  // SettleRestructureFieldDefs needs it or MoveAdvFieldDefsToRestructure hands the list over.
  FRestructureFieldDefsDue = true;
  FRestructureForeignKeyDefs->Assign(FForeignKeyDefs.get());
  FieldDefs().SetUpdated(true);
  IndexDefs().SetUpdated(true);
}

void TDVEDataSet::UpdateIndexDefinitions(TDVECursor& cursor) {
  if (TDVEIndexDefs* defs = cursor.GetIndexDefs()) {
    FAdvIndexDefs->Assign(*defs);
  } else {
    FAdvIndexDefs->Clear();
  }
  EngineIndexDefsToIndexDefs(*FAdvIndexDefs, IndexDefs());
  IndexDefsAssign(IndexDefs(), *FRestructureIndexDefs);
  IndexDefs().SetUpdated(true);
}

void TDVEDataSet::UpdateIndexDefs() {
  if (TDVECursor* c = FHandle.Get()) UpdateIndexDefinitions(*c);
}

// After the general Assign, the case-insensitive and descending field lists are set again one by
// one where the source has them. Assigning a list to itself does nothing.
void TDVEDataSet::IndexDefsAssign(const TIndexDefs& source, TIndexDefs& dest) {
  if (&source == &dest) return;
  dest.Assign(&source);
  for (int32_t i = 0; i < source.Count() && i < dest.Count(); ++i) {
    const TIndexDef* from = source.Items(i);
    TIndexDef* to = dest.Items(i);
    if (!from->CaseInsFields().empty()) to->SetCaseInsFields(from->CaseInsFields());
    if (!from->DescFields().empty()) to->SetDescFields(from->DescFields());
  }
}

void TDVEDataSet::ClearDefinitions() {
  FieldDefs().Clear();
  // Must come before the Clear below, or a copy still due would be taken from an empty list.
  MoveAdvFieldDefsToRestructure();
  FAdvFieldDefs->Clear();
  IndexDefs().Clear();
  FAdvIndexDefs->Clear();
  FForeignKeyDefs->Clear();
}

void TDVEDataSet::AssignDefinitions(TDVEDataSet& source) {
  // For the dataset itself the move is left out: it would swap away the very list that is assigned
  // next.
  if (&source != this) MoveAdvFieldDefsToRestructure();
  FAdvFieldDefs->Assign(*source.FAdvFieldDefs);
  IndexDefsAssign(source.IndexDefs(), IndexDefs());
  FForeignKeyDefs->Assign(source.FForeignKeyDefs.get());
}

void TDVEDataSet::ClearDVEFieldDefs() {
  if (FDVEFieldDefs.Shared()) {
    // A shared list may also be in use by the table, so it is replaced by a new one; only a list
    // of its own is emptied in place.
    FDVEFieldDefs = std::make_unique<TDVEFieldDefs>();
  } else {
    FDVEFieldDefs.Mutable().Clear();
  }
}

void TDVEDataSet::SettleRestructureFieldDefs() const {
  if (!FRestructureFieldDefsDue) return;
  FRestructureFieldDefs->Assign(*FAdvFieldDefs);
  FRestructureFieldDefsDue = false;
}

void TDVEDataSet::MoveAdvFieldDefsToRestructure() {
  if (!FRestructureFieldDefsDue) return;
  // Swapping saves the copy but leaves the former restructure contents in FAdvFieldDefs, so
  // callers must clear or overwrite that list right afterwards.
  FRestructureFieldDefs->Swap(*FAdvFieldDefs);
  FRestructureFieldDefsDue = false;
}

// Returns the first index with the option whose fields are all present in the dataset. An index on
// A and B is passed over when B has no field, as can happen under a projection.
TIndexDef* TDVEDataSet::FindIndexWithOption(TIndexOption option) {
  for (int32_t i = 0; i < IndexDefs().Count(); ++i) {
    TIndexDef* def = IndexDefs().Items(i);
    if (!def->HasOption(option)) continue;
    bool all = true;
    for (const std::u16string& name : SplitFieldNames(def->Fields())) {
      if (FindField(name) == nullptr) {
        all = false;
        break;
      }
    }
    if (all) return def;
  }
  return nullptr;
}

// ---- Projection and SQL filter -------------------------------------------

void TDVEDataSet::ApplyProjection(TDVEWideStringList& fieldNamesList, TDVEWideStringList& aliasList) {
  TDVECursor& c = CheckedCursor(10320);
  c.FSettingProjection = false;
  FIsProjectionSet = false;
  // When the current field names equal the aliases in number and order, the projection is already
  // in effect and no reopening is needed.
  if (FAdvFieldDefs->Count() == fieldNamesList.Count()) {
    bool same = true;
    for (int32_t i = 0; i < FAdvFieldDefs->Count() && same; ++i) {
      same = i < aliasList.Count() && FAdvFieldDefs->Defs(i)->Name == aliasList.GetStrings(i);
    }
    if (same) return;
  }
  c.ApplyProjection(fieldNamesList, aliasList);
  c.FSettingProjection = true;
  // The mark makes CloseCursor spare the cursor and its database flag, so Open runs on the same
  // cursor with its new projection. The scope guard removes the mark even when closing or opening
  // raises.
  FExternalHandle = &c;
  platform::TScopeExit unmark([&d = *this] { d.FExternalHandle = nullptr; });
  Close();
  Open();
  c.FSettingProjection = false;
  // Set only after the reopening, because InternalClose resets it.
  FIsProjectionSet = true;
  c.FIsProjectionSet = true;
}

std::unique_ptr<TDVEBaseExpression> TDVEDataSet::SetSQLFilter(std::unique_ptr<TDVEBaseExpression> filterExpr) {
  // The filter goes to the open cursor, and what the cursor returns passes on to the caller.
  TDVECursor& c = CheckedCursor(10300);
  return c.SetSQLFilter(std::move(filterExpr));
}

}  // namespace dve
