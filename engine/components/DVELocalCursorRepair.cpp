// Repair of a damaged table: its records are copied into a new table, which
// then takes the damaged table's place. Every problem goes into the log as
// a line of its own; the copy reads damaged pages tolerantly (Repair).
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr const char* kCRLF = "\r\n";
constexpr const char16_t* kCannotGetRecord =
    u"Error during table repairing. Cannot get record, PageNo = %d, PageItemNo = %d, talbeName = ";

std::string Ansi(const std::u16string& text) {
  return platform::WideToAnsi(text);
}

// The message of the exception being handled.
std::string CurrentMessage() {
  // Rethrows the active exception to sort it by type, so this may be called only from inside a
  // catch block; with no exception active, the bare throw ends the program.
  try {
    throw;
  } catch (const platform::Exception& e) {
    return Ansi(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The record buffers a copy works in, given back on every path.
class TRepairBuffers {
 public:
  // Makes the new buffers the current ones of both cursors, because reading, copying and posting
  // all work on CurrentRecordBuffer.
  TRepairBuffers(TDVECursor& source, TDVECursor& target) : FSource(source), FTarget(target) {
    FSourceBuffer = source.AllocateRecordBuffer();
    source.CurrentRecordBuffer = FSourceBuffer;
    FTargetBuffer = target.AllocateRecordBuffer();
    target.CurrentRecordBuffer = FTargetBuffer;
  }
  ~TRepairBuffers() {
    // Both cursors let go of the buffers before these are freed, and each buffer is freed in a
    // step of its own, so a failure with the first does not keep the second from being freed.
    FSource.CurrentRecordBuffer = nullptr;
    FTarget.CurrentRecordBuffer = nullptr;
    DVECleanUpInDestructor([&] { FSource.FreeRecordBuffer(FSourceBuffer); });
    DVECleanUpInDestructor([&] { FTarget.FreeRecordBuffer(FTargetBuffer); });
  }
  // A copy would free the same two buffers a second time.
  TRepairBuffers(const TRepairBuffers&) = delete;
  TRepairBuffers& operator=(const TRepairBuffers&) = delete;

 private:
  TDVECursor& FSource;
  TDVECursor& FTarget;
  uint8_t* FSourceBuffer = nullptr;
  uint8_t* FTargetBuffer = nullptr;
};

}  // namespace

// What one repair copy keeps between records.
struct TDVELocalCursor::TRepairCopy {
  TDVELocalCursor& Target;
  std::string& Log;
  // While true, an autoincrement value is taken as it is instead of being compared with the
  // initial 0, which would win over a first value of -5 when counting up.
  bool First = true;
  // Counts the records the target accepted; at 0 the target's counters are left alone.
  int64_t CopiedCount = 0;
  // One value per field; only the autoincrement fields' are used.
  std::vector<int64_t> AutoincValues = {};
};

// Opens the table, creates a new one under a free name, copies the records and renames the new
// one. False means that the table could not be opened or the new one not created. Records that
// could not be copied do not change the result: true can come with a log full of lost records, so
// callers have to look at the log as well.
bool TDVELocalCursor::RepairTable(std::string& log, TDVEBaseSession* newSession, TDVEConstraintDefs* constraintDefs) {
  if (InMemory || Temporary) return true;
  if (!Exclusive) throw EDVEException(11165, u"Error - table '%s' is not opened in exclusive mode", {TableName});
  try {
    OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    InternalInitFieldDefs();
  } catch (...) {
    // A table that cannot be opened is reported by the result alone.
    DVECleanUpAfterError([&] { CloseTable(); });
    return false;
  }

  auto target = std::make_unique<TDVELocalCursor>(newSession ? newSession : Session);
  target->DirectSetAutoInc = true;
  target->InMemory = false;
  target->Temporary = false;
  target->Exclusive = true;
  const std::string prefix = Ansi(TableName) + "_REPAIRED_";
  std::string targetName;
  // Asks the target's session, where the new table will be created, and makes another name until
  // one is not in use.
  do {
    DVEMakeTemporaryObjectName(prefix, targetName);
  } while (target->Session->TableExists(platform::AnsiToWide(targetName)));
  target->TableName = platform::AnsiToWide(targetName);

  try {
    // Declared outside the branch below because targetConstraints may point to it until
    // CreateTable has returned.
    std::unique_ptr<TDVEConstraintDefs> withoutForeignKeys;
    // The new table's creation works on the cursor's own lists.
    TDVEConstraintDefs* targetConstraints = ConstraintDefs ? &ConstraintDefs.Mutable() : nullptr;
    if (constraintDefs) {
      // The caller puts the foreign keys back once every table is repaired.
      withoutForeignKeys = std::make_unique<TDVEConstraintDefs>();
      // Works on a copy, so taking the foreign keys out leaves this cursor's own constraints
      // complete.
      if (ConstraintDefs) withoutForeignKeys->Assign(*ConstraintDefs);
      withoutForeignKeys->ExtractForeignKeys(constraintDefs);
      targetConstraints = withoutForeignKeys.get();
    }
    target->CreateTable(FieldDefs ? &FieldDefs.Mutable() : nullptr, GetIndexDefs(), targetConstraints);
    target->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    target->InternalInitFieldDefs();
  } catch (...) {
    log += "Error - repair table failed. Cannot create new table: " + targetName + kCRLF;
    return false;
  }

  std::exception_ptr copyFailure;
  try {
    CopyRecordsForRepair(*target, log);
  } catch (...) {
    // Kept and raised once the rest is released.
    copyFailure = std::current_exception();
  }
  // Both tables are closed before the old one is deleted and the new one takes over its name.
  target->CloseTable();
  CloseTable();
  // With a session of its own for the new table, the old one is not deleted here; the rename then
  // takes place in that other session.
  if (!newSession) DeleteTable(false);
  target->RenameTable(TableName);
  target.reset();
  if (copyFailure) std::rethrow_exception(copyFailure);
  return true;
}

// Walks forward from the first record; if reading fails, it logs this and walks back from the last
// one towards the place of the failure. With records 1 to 10 and a stop at 6, the first walk
// copies 1 to 5 and the second 10 down to 7.
void TDVELocalCursor::CopyRecordsForRepair(TDVELocalCursor& target, std::string& log) {
  // The table object reads damaged pages tolerantly while its flag is set.
  Repair = true;
  FTableData->FRepair = true;
  // Clears both flags on every way out. The guard holds the table pointer itself, so it resets the
  // object that was marked.
  platform::TScopeExit endRepair([&source = *this, table = FTableData] {
    source.Repair = false;
    table->FRepair = false;
  });
  const bool autoinc = FieldDefs->AutoIncFieldsExists;
  TRepairCopy copy{.Target = target, .Log = log};
  // Sized by field count so that the field number is the index; left empty, it tells
  // CopyRecordForRepair that there are no counters to follow.
  if (autoinc) copy.AutoincValues.assign(static_cast<size_t>(FieldDefs->GetCount()), 0);
  {
    TRepairBuffers buffers(*this, target);
    try {
      InternalFirst();
      for (;;) {
        // A result other than end, OK or error copies nothing and simply leads to the next read.
        const TDVEGetRecordResult result = GetRecordBuffer(grmNext);
        if (result == grrEOF) break;
        if (result == grrOK) {
          CopyRecordForRepair(copy);
        } else if (result == grrError) {
          throw EDVEException(11167, kCannotGetRecord, {CurrentRecordID.PageNo, CurrentRecordID.PageItemNo});
        }
      }
    } catch (...) {
      log += "Error during table repairing. Cannot get records from first, table: " + Ansi(TableName) + kCRLF +
             CurrentMessage() + kCRLF;
      // Both values have to be taken before InternalLast moves the cursor. If the first walk never
      // left the start, its record ID marks no place to stop at.
      const TDVERecordID stopPoint = CurrentRecordID;
      const bool forwardMoved = !FirstPosition;
      try {
        InternalLast();
        for (;;) {
          const TDVEGetRecordResult result = GetRecordBuffer(grmPrior);
          if (result == grrBOF) break;
          // Tested before copying, so the record where the first walk ended is not handled again.
          if (forwardMoved && CurrentRecordID == stopPoint) break;
          if (result == grrOK) {
            CopyRecordForRepair(copy);
          } else if (result == grrError) {
            throw EDVEException(11168, kCannotGetRecord, {CurrentRecordID.PageNo, CurrentRecordID.PageItemNo});
          }
        }
      } catch (...) {
        // A failure of the second walk is only logged; the records copied so far are kept.
        log += "Error during table repairing. Cannot get records from last, table: " + Ansi(TableName) + kCRLF +
               CurrentMessage() + kCRLF;
      }
    }
  }
  // With no record copied, the collected values are still the initial zeros and must not become
  // the counters.
  if (!autoinc || copy.CopiedCount == 0) return;
  for (int32_t i = 0; i < FieldDefs->GetCount(); ++i) {
    const TDVEFieldDef& f = *FieldDefs->GetDef(i);
    // A cycled counter starts over, so its largest or smallest value does not tell where it
    // stands.
    if (IsAutoIncAdvancedFieldType(f.AdvancedFieldType) && !f.AutoincCycled)
      target.SetLastAutoincValue(copy.AutoincValues[static_cast<size_t>(i)], i);
  }
}

// Deals with one record completely: a failure is logged and ends here, so one bad record neither
// stops the walk nor turns it around.
void TDVELocalCursor::CopyRecordForRepair(TRepairCopy& copy) {
  TDVELocalCursor& target = copy.Target;
  // The field whose step is running, for the log.
  std::u16string fieldName;
  try {
    DVEProcessMessagesIfDue();
    // Relies on both cursors having the same record layout, which holds because the target table
    // was created from this cursor's FieldDefs.
    std::memcpy(target.CurrentRecordBuffer, CurrentRecordBuffer, static_cast<size_t>(RecordBufferSize));
    target.InternalInsert();
    if (FieldDefs->VarcharOrBLOBFieldsExists) {
      for (int32_t i = 0; i < FieldDefs->GetCount(); ++i) {
        const TDVEFieldDef& f = *FieldDefs->GetDef(i);
        if (!IsBLOBBaseFieldType(f.BaseFieldType)) continue;
        fieldName = f.Name();
        CopyBLOBForRepair(copy, i);
      }
    }
    // From here on a failure concerns the whole record, and the log must not blame the last BLOB
    // field.
    fieldName.clear();
    target.InternalPost(true);
    // A refused record goes into the log with the target's reason.
    if (target.ErrorCode != 0) {
      copy.Log += "Error during table repairing. Cannot insert recird, field :" + Ansi(fieldName) + "." +
                  Ansi(TableName) + kCRLF + Ansi(target.ErrorMessage) + kCRLF;
      return;
    }
    ++copy.CopiedCount;
    if (!copy.AutoincValues.empty()) {
      for (int32_t i = 0; i < FieldDefs->GetCount(); ++i) {
        const TDVEFieldDef& f = *FieldDefs->GetDef(i);
        if (!IsAutoIncAdvancedFieldType(f.AdvancedFieldType) || f.AutoincCycled) continue;
        fieldName = f.Name();
        TDVEVariant value;
        target.GetFieldValue(value, i, true, true);
        if (value.IsNull()) continue;
        const int64_t v = value.AsInt64();
        int64_t& kept = copy.AutoincValues[static_cast<size_t>(i)];
        if (copy.First) {
          kept = v;
        } else {
          // Keeps the value furthest along in counting direction. For 5, 3, 4 an increment of 1
          // keeps 5, and an increment of -1 goes to min(5, 3) = 3 and stays there.
          kept = f.AutoincIncrement < 0 ? std::min(kept, v) : std::max(kept, v);
        }
      }
      fieldName.clear();
    }
    // Reached only by a record that went through; a refused or failed one leaves the flag as it
    // was.
    copy.First = false;
  } catch (...) {
    copy.Log += "Error during table repairing. Cannot insert recird, field :" + Ansi(fieldName) + "." +
                Ansi(TableName) + kCRLF + CurrentMessage() + kCRLF;
  }
}

// Carries one BLOB value from a read stream on this cursor to a write stream on the target. An
// unreadable value costs only that field: it is logged and emptied, and the record is still
// posted.
void TDVELocalCursor::CopyBLOBForRepair(TRepairCopy& copy, int32_t fieldNo) {
  TDVELocalCursor& target = copy.Target;
  TDVEStream* written = target.InternalCreateBlobStream(true, fieldNo, bomWrite);
  try {
    TDVEStream* read = InternalCreateBlobStream(false, fieldNo, bomRead);
    // The read stream goes as soon as it has been read, also when reading fails.
    auto releaseRead = [&] {
      // Read streams are not limited in number, so without this each BLOB copied would leave
      // another one in the list. It is looked up by pointer because the list may hold other
      // streams.
      auto it = std::find_if(BLOBStreams.begin(), BLOBStreams.end(), [&](const auto& s) { return s.get() == read; });
      if (it != BLOBStreams.end()) BLOBStreams.erase(it);
    };
    {
      platform::TOnFailure onFailure([&] { DVECleanUpAfterError(releaseRead); });
      written->LoadFromStream(*read);
    }
    releaseRead();
    written->SetModified(true);
  } catch (...) {
    copy.Log +=
        "Error during table repairing. Cannot read BLOB values, field: " + Ansi(FieldDefs->GetDef(fieldNo)->Name()) +
        "." + Ansi(TableName) + kCRLF + CurrentMessage() + kCRLF;
    written->Reset();
    // Without the mark, closing would skip the emptied stream, and the field would keep what the
    // memcpy brought over from the source record.
    written->SetModified(true);
  }
  // Has to come before InternalPost, which begins by dropping unlinked write streams without
  // writing them back.
  target.InternalCloseBLOB(fieldNo);
}

}  // namespace dve
