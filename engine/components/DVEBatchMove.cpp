/*
 * Moves records from a dataset into a table one at a time, as appends, updates, both, a copy into
 * a new table, or deletions. The component holds the settings, the counters and two pointers it
 * does not own, while a run object made for one Execute holds the working state. A run first opens
 * both sides and pairs their fields, then loops over the source, and last restores positions and
 * closes what it opened. A record that fails is counted and may be copied to a side table, or it
 * ends the run, as the abort settings say. A failing loop goes through the same clean-up as a
 * successful one, except that errors of the clean-up itself are then held back.
 */
#include "engine/components/DVEBatchMove.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBestEffort.h"
#include "platform/db/DBError.h"
#include "platform/db/Fields.h"
#include "platform/db/VariantConvert.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr std::u16string_view kInvalidParameters = u"Invalid batch move parameters";
constexpr std::u16string_view kInvalidCommitCount = u"Invalid batch move commit count";
constexpr std::u16string_view kNeedsActiveIndex =
    u"Invalid batch move - destination table should have active index for this mode";
constexpr std::u16string_view kKeyViolation =
    u"Batch move aborted due to key violation in destination table. Error message: ";
constexpr std::u16string_view kTrimming =
    u"Batch move aborted due to problem with fields trimming in destination table";
constexpr std::u16string_view kTooManyMappings = u"Invalid batch move mappings - more mappings than fields";
constexpr size_t kMaxSourceNameLength = 255;

bool IsLargeint(const platform::TField& f) {
  return dynamic_cast<const platform::TLargeintField*>(&f) != nullptr;
}

// The value the destination holds after the assignment is the source's:
// texts as texts, everything else by its number (dates and logical values
// included), so that a wider integer type does not count as a change.
bool SameValue(const platform::Variant& a, const platform::Variant& b) {
  // Two nulls are equal and a null differs from any value. They are settled first, so the
  // conversions below see only real values. The invariant format settings keep the result
  // independent of the user's locale.
  const bool nullA = platform::VarIsNullOrEmpty(a);
  const bool nullB = platform::VarIsNullOrEmpty(b);
  if (nullA || nullB) return nullA == nullB;
  const platform::TFormatSettings& fs = platform::TFormatSettings::Invariant();
  if (platform::VarIsText(a) || platform::VarIsText(b)) return platform::VarToText(a, fs) == platform::VarToText(b, fs);
  return platform::VarToDouble(a, fs) == platform::VarToDouble(b, fs);
}

// A side record: every field of from copied into the field of the same
// position of to, large integers through their value.
void CopyByPosition(platform::TDataSet& from, platform::TDataSet& to) {
  to.Insert();
  // Only the positions both sides have are copied; further fields of the side record stay as
  // Insert left them.
  const int32_t n = std::min(from.FieldCount(), to.FieldCount());
  for (int32_t i = 0; i < n; ++i) {
    platform::TField& s = *from.Fields(i);
    platform::TField& d = *to.Fields(i);
    if (IsLargeint(s)) {
      if (!s.IsNull()) d.SetAsLargeInt(s.AsLargeInt());
    } else {
      d.Assign(&s);
    }
  }
  to.Post();
}

}  // namespace

// One Execute: the working state, given back on every path.
class TDVEBatchMove::TRun {
 public:
  // The references are bound from the component's pointers, so both must have been checked for
  // null before a run is built.
  explicit TRun(TDVEBatchMove& move)
      : FMove(move), FSource(*move.FSource), FDest(*move.FDestination), FMode(move.Mode) {}

  // Two failure guards are nested. An error in Prepare or in starting the transaction needs only
  // Finish; one in the loop also needs the rollback and AfterLoop, which run first because the
  // inner scope ends first. On success the same two steps are called directly, outside the inner
  // guard's scope, so AfterLoop does not run twice.
  void Execute() {
    const bool sourceActive = FSource.Active();
    const bool destActive = FDest.Active();
    FSource.DisableControls();
    FDest.DisableControls();
    {
      platform::TOnFailure onFailure([&] { Finish(sourceActive, destActive, true); });
      Prepare(sourceActive);
      TDVEDatabase& db = *FDest.Database();
      if (FMove.UseTransactions) db.StartTransaction();
      {
        platform::TOnFailure onFailure([&] {
          DVECleanUpAfterError([&] {
            if (db.InTransaction()) db.Rollback();
          });
          AfterLoop(sourceActive, destActive, true);
        });
        Loop(db);
      }
      AfterLoop(sourceActive, destActive, false);
    }
    Finish(sourceActive, destActive, false);
  }

 private:
  void Prepare(bool sourceActive) {
    if (!sourceActive) FSource.Open();
    FSource.CheckBrowseMode();
    FSource.UpdateCursorPos();
    // Only a source that was already open has a position to return to; one opened here is closed
    // again by Finish.
    if (sourceActive && FSource.Handle()) FSavedPosition = FSource.Handle()->SavePosition();
    if (FMode == batCopy) {
      FDest.Close();
      CopyDefinitions();
      FDest.CreateTable();
      // Once the table exists, a copy is an append. Only the run's own mode changes: the
      // component's Mode stays batCopy, and progress is still reported as a copy.
      FMode = batAppend;
    }
    FDest.Open();
    FDest.CheckBrowseMode();
    FDest.UpdateCursorPos();
    // Matching records are looked up by the key fields of the active index, so with none there is
    // nothing to match on.
    if ((FMove.Mode == batUpdate || FMove.Mode == batAppendUpdate) && FDest.IndexFieldCount() < 1)
      platform::DatabaseError(kNeedsActiveIndex, &FMove);
    // The first two tables receive source records and so take the source's fields. The third
    // receives the destination's record as it was before the change and so takes the
    // destination's.
    FProblemTable = SideTable(FMove.ProblemTableName, FSource.AdvFieldDefs());
    FKeyViolTable = SideTable(FMove.KeyViolTableName, FSource.AdvFieldDefs());
    FChangedTable = SideTable(FMove.ChangedTableName, FDest.AdvFieldDefs());
    BuildMaps();
  }

  void CopyDefinitions() {
    TDVEAdvFieldDefs& fields = FDest.AdvFieldDefs();
    const platform::TStrings& lines = FMove.Mappings();
    // Without mappings the full definitions are copied. With them only the mapped fields are
    // created, and just name, type, size and the required flag are carried over: "Code=Id" makes a
    // field Code with the type and size of Id.
    if (lines.Count() == 0) {
      fields.Assign(FSource.AdvFieldDefs());
    } else {
      fields.Clear();
      for (int32_t i = 0; i < lines.Count(); ++i) {
        const auto [destName, sourceName] = SplitLine(lines.Strings(i));
        const TDVEAdvFieldDef* s = FSource.AdvFieldDefs().Find(sourceName);
        // The dataset's own error for a field it does not have.
        if (s == nullptr) FSource.FieldByName(sourceName);
        fields.Add(destName, s->DataType, s->Size, s->Required);
      }
    }
    FDest.IndexDefs().Clear();
    TDVEDataSet::IndexDefsAssign(FSource.IndexDefs(), FDest.IndexDefs());
    FDest.FieldDefs().Clear();
    FDest.ForeignKeyDefs().Assign(&FSource.ForeignKeyDefs());
  }

  // An empty name means the table is not wanted and gives null, which the callers test before
  // copying. Otherwise the table is created beside the destination, in the same database and with
  // the same in-memory setting.
  std::unique_ptr<TDVETable> SideTable(const std::u16string& name, const TDVEAdvFieldDefs& fields) {
    if (name.empty()) return nullptr;
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName(FDest.DatabaseName());
    t->SetInMemory(FDest.InMemory());
    t->SetTableName(name);
    t->SetExclusive(true);
    t->AdvFieldDefs().Assign(fields);
    t->CreateTable();
    t->Open();
    return t;
  }

  // The first "=" splits the line: "Code=Id" gives Code and Id, "A=B=C" gives A and "B=C", and
  // "Name" gives Name twice. Blanks are kept. The source part after a "=" is cut at 255
  // characters.
  static std::pair<std::u16string, std::u16string> SplitLine(const std::u16string& line) {
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return {line, line};
    return {line.substr(0, eq), line.substr(eq + 1, kMaxSourceNameLength)};
  }

  void BuildMaps() {
    const platform::TStrings& lines = FMove.Mappings();
    // The smaller field count limits both ways of pairing. With 5 source and 3 destination fields,
    // positions 0 to 2 are paired when there are no mappings, and a list of 4 mappings is refused.
    const int32_t pairs = std::min(FSource.AdvFieldDefs().Count(), FDest.AdvFieldDefs().Count());
    if (lines.Count() == 0) {
      for (int32_t i = 0; i < pairs; ++i) {
        FSourceMap.push_back(i);
        FDestMap.push_back(i);
      }
      return;
    }
    if (lines.Count() > pairs) platform::DatabaseError(kTooManyMappings, &FMove);
    for (int32_t i = 0; i < lines.Count(); ++i) {
      const auto [destName, sourceName] = SplitLine(lines.Strings(i));
      FDestMap.push_back(FDest.FieldByName(destName)->Index());
      FSourceMap.push_back(FSource.FieldByName(sourceName)->Index());
    }
  }

  // Reads the component's Mode and not the run's, which no longer tells a copy from an append.
  TDVETableOperation Operation() const {
    switch (FMove.Mode) {
      case batUpdate:
        return tbopBatchUpdate;
      case batAppendUpdate:
        return tbopBatchAppendUpdate;
      case batCopy:
        return tbopBatchCopy;
      case batDelete:
        return tbopBatchDelete;
      default:
        return tbopBatchAppend;
    }
  }

  void Loop(TDVEDatabase& db) {
    const int64_t wanted = FMove.RecordCount;
    double total = static_cast<double>(wanted);
    if (wanted <= 0) {
      total = FSource.RecordCount();
      // Only a move of all records starts at the first one; with a positive RecordCount the source
      // stays where the caller put it.
      FSource.First();
    }
    // The counters are reset here, after preparation, so a run that fails earlier leaves those of
    // the previous run.
    FMove.FMovedCount = FMove.FProblemCount = FMove.FKeyViolCount = FMove.FChangedCount = 0;
    int64_t processed = 0;
    auto ended = [&] { return FSource.Eof() || (wanted > 0 && processed >= wanted); };
    while (!ended()) {
      if (FMove.UseTransactions && !db.InTransaction()) db.StartTransaction();
      MoveRecord();
      FSource.Next();
      // Counts records tried, including skipped and failed ones. Commit batches and progress go by
      // this number, not by MovedCount.
      ++processed;
      // The test runs after the source has advanced, so the commit receives true when no record is
      // left. With CommitCount 1000 and 2500 records, commits fall after 1000 and 2000, and the
      // remaining 500 are committed below the loop. With 2000 records, the second commit is
      // already the last.
      if (FMove.UseTransactions && processed % FMove.CommitCount == 0) db.Commit(ended());
      if (FMove.OnProgress) {
        bool abort = false;
        // The fraction is of the records wanted or, when all are moved, of the record count: 250
        // of 1000 gives 0.25. A total of zero reports 1.0 and avoids the division.
        FMove.OnProgress(&FMove, total > 0 ? static_cast<double>(processed) / total : 1.0, Operation(), abort);
        // Stopping undoes only the open batch. With CommitCount 1000 and a stop after record 1500,
        // the first 1000 stay and the last 500 are rolled back. The return is a normal one, so
        // Execute raises no error for it.
        if (abort) {
          if (db.InTransaction()) db.Rollback();
          return;
        }
      }
    }
    if (db.InTransaction()) db.Commit(true);
  }

  // False when a value did not arrive as it was.
  bool MoveRecordValues() {
    try {
      // Each value is read back after it is assigned, so a text cut to fit or a number that does
      // not fit is noticed. BLOB values are not compared. The first mismatch returns with the
      // remaining fields unassigned, so the caller has to cancel the record.
      for (size_t i = 0; i < FSourceMap.size(); ++i) {
        platform::TField& s = *FSource.Fields(FSourceMap[i]);
        platform::TField& d = *FDest.Fields(FDestMap[i]);
        if (IsLargeint(s)) {
          if (s.IsNull()) continue;
          d.SetAsLargeInt(s.AsLargeInt());
          if (d.AsLargeInt() != s.AsLargeInt()) return false;
        } else {
          d.Assign(&s);
          if (!platform::IsBlobType(d.DataType()) && !SameValue(d.AsVariant(), s.AsVariant())) return false;
        }
      }
    } catch (const std::exception&) {
      // An assignment that raises counts as a value that did not arrive, so AbortOnProblem decides
      // whether the run goes on.
      return false;
    }
    return true;
  }

  // The key of the destination's active index from the source record.
  bool FindKey() {
    FDest.SetKey();
    for (int32_t k = 0; k < FDest.IndexFieldCount(); ++k) {
      platform::TField* keyField = FDest.IndexFields(k);
      for (size_t i = 0; i < FDestMap.size(); ++i) {
        // Looks for the mapping that feeds this key field; the first one found is used. A key
        // field without a mapping, or with a null source value, stays as SetKey left it.
        if (FDestMap[i] != keyField->Index()) continue;
        platform::TField& s = *FSource.Fields(FSourceMap[i]);
        if (!s.IsNull()) {
          if (IsLargeint(s)) {
            keyField->SetAsLargeInt(s.AsLargeInt());
          } else {
            keyField->Assign(&s);
          }
        }
        break;
      }
    }
    return FDest.GotoKey();
  }

  // Must be called before the destination is edited or deleted, since the side table is to get the
  // old record. It counts matches found, even if the post or deletion then fails.
  void Changed() {
    ++FMove.FChangedCount;
    if (FChangedTable) CopyByPosition(FDest, *FChangedTable);
  }

  // Gets whatever standard exception Post or Delete raised. With AbortOnKeyViol it raises before
  // counting, so the violation that ends a run is neither counted nor copied.
  void KeyViolation(const std::exception& e) {
    if (FMove.AbortOnKeyViol)
      platform::DatabaseError(std::u16string(kKeyViolation) + platform::ExceptionMessage(e), &FMove);
    ++FMove.FKeyViolCount;
    if (FKeyViolTable) CopyByPosition(FSource, *FKeyViolTable);
  }

  // The destination's new or edited record filled, posted and counted.
  void FillAndPost() {
    if (!MoveRecordValues()) {
      if (FMove.AbortOnProblem) {
        // The pending record is dropped before the error leaves, so the clean-up does not move a
        // dataset that is still being edited.
        FDest.Cancel();
        platform::DatabaseError(kTrimming, &FMove);
      }
      ++FMove.FProblemCount;
      if (FProblemTable) CopyByPosition(FSource, *FProblemTable);
      FDest.Cancel();
      return;
    }
    try {
      FDest.Post();
    } catch (const std::exception& e) {
      // Cancelled first because the handling below may raise.
      FDest.Cancel();
      KeyViolation(e);
      return;
    }
    ++FMove.FMovedCount;
  }

  void MoveRecord() {
    switch (FMode) {
      case batUpdate:
      case batAppendUpdate:
        if (FindKey()) {
          Changed();
          FDest.Edit();
        } else if (FMode == batAppendUpdate) {
          FDest.Insert();
        } else {
          // A source record without a match is passed over in update mode, with no counter
          // changed.
          return;
        }
        FillAndPost();
        return;
      case batDelete:
        if (!FindKey()) return;
        Changed();
        try {
          FDest.Delete();
        } catch (const std::exception& e) {
          KeyViolation(e);
          return;
        }
        ++FMove.FMovedCount;
        return;
      // Appending; a copy also arrives here, as Prepare has turned its mode into batAppend.
      default:
        FDest.Insert();
        FillAndPost();
        return;
    }
  }

  // Runs every step of a clean-up; the first failure is passed on at the
  // end unless an earlier error is already on its way.
  class TCleanUp {
   public:
    explicit TCleanUp(bool afterError) : FAfterError(afterError) {}
    template <class F>
    void Step(F&& step) {
      try {
        step();
      } catch (...) {
        // The first failure is kept and passed on once every clean-up step ran.
        if (!FFirst) FFirst = std::current_exception();
      }
    }
    void Finish() {
      // After an earlier error the failure is dropped, so the caller sees the error that ended the
      // run.
      if (FFirst && !FAfterError) std::rethrow_exception(FFirst);
    }

   private:
    bool FAfterError;
    std::exception_ptr FFirst;
  };

  void AfterLoop(bool sourceActive, bool destActive, bool afterError) {
    TCleanUp cleanUp(afterError);
    FSourceMap.clear();
    FDestMap.clear();
    // Datasets the run opened itself are not repositioned, because Finish closes them.
    if (destActive) cleanUp.Step([&] { FDest.First(); });
    if (sourceActive && FSavedPosition) {
      cleanUp.Step([&] {
        FSource.Handle()->RestorePosition(FSavedPosition);
        FSource.CursorPosChanged();
        FSource.Resync(0);
      });
      // Stands outside the step so that the position is freed even when restoring it failed.
      FSource.Handle()->FreePosition(FSavedPosition);
    }
    cleanUp.Finish();
  }

  void Finish(bool sourceActive, bool destActive, bool afterError) {
    TCleanUp cleanUp(afterError);
    if (FSavedPosition && FSource.Handle()) FSource.Handle()->FreePosition(FSavedPosition);
    if (!destActive) cleanUp.Step([&] { FDest.Close(); });
    if (!sourceActive) cleanUp.Step([&] { FSource.Close(); });
    FProblemTable.reset();
    FKeyViolTable.reset();
    FChangedTable.reset();
    // Balances the two DisableControls calls of Execute, after the last cursor movement. It comes
    // before the clean-up's own Finish, which may raise and would otherwise leave the controls
    // disabled.
    FDest.EnableControls();
    FSource.EnableControls();
    cleanUp.Finish();
  }

  TDVEBatchMove& FMove;
  TDVEDataSet& FSource;
  TDVETable& FDest;
  // The mode records are moved by; it differs from the component's Mode for a copy.
  TDVEBatchMode FMode;
  void* FSavedPosition = nullptr;  // of the source's cursor; owned
  std::unique_ptr<TDVETable> FProblemTable;
  std::unique_ptr<TDVETable> FKeyViolTable;
  std::unique_ptr<TDVETable> FChangedTable;
  // Entry i here and entry i of the destination's list make one pair of field indexes, so both
  // lists must grow together.
  std::vector<int32_t> FSourceMap;
  std::vector<int32_t> FDestMap;
};

TDVEBatchMove::TDVEBatchMove(platform::TComponent* owner)
    : platform::TComponent(owner), FMappings(std::make_unique<platform::TStringList>()) {}

TDVEBatchMove::~TDVEBatchMove() = default;

// Registering for the notification lets the pointer be cleared when the dataset is destroyed; the
// old dataset is unregistered so that it no longer reports here.
void TDVEBatchMove::SetSource(TDVEDataSet* value) {
  if (FSource == value) return;
  if (FSource) FSource->RemoveFreeNotification(this);
  FSource = value;
  if (FSource) FSource->FreeNotification(this);
}

void TDVEBatchMove::SetDestination(TDVETable* value) {
  if (FDestination == value) return;
  if (FDestination) FDestination->RemoveFreeNotification(this);
  FDestination = value;
  if (FDestination) FDestination->FreeNotification(this);
}

void TDVEBatchMove::SetMappings(const platform::TStrings& value) {
  FMappings->Assign(&value);
}

void TDVEBatchMove::Notification(platform::TComponent* component, platform::TOperation operation) {
  platform::TComponent::Notification(component, operation);
  if (operation != platform::opRemove) return;
  // Both pointers are tested independently, as the setters let one table stand on both sides; that
  // pair is refused only in Execute.
  if (component == FSource) FSource = nullptr;
  if (component == static_cast<platform::TComponent*>(FDestination)) FDestination = nullptr;
}

void TDVEBatchMove::Execute() {
  if (!FDestination || !FSource || static_cast<platform::TComponent*>(FDestination) == FSource)
    platform::DatabaseError(kInvalidParameters, this);
  // CommitCount is the divisor that decides when a batch ends, so zero must be stopped here.
  if (UseTransactions && CommitCount <= 0) platform::DatabaseError(kInvalidCommitCount, this);
  TRun(*this).Execute();
}

}  // namespace dve
