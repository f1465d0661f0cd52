// A local session and cursor over one table "T" of an in-memory database
// (a new one per rig), a disk file in a folder of its own or "TEMP":
//   A  integer, index "ByA"
//   B  string(20), NOT NULL (constraint "BRequired")
//   D  BLOB
// The rig plays the dataset: it owns the cursor's current and edit record
// buffers and drives inserts, edits and reads as the dataset would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

enum class Back { Memory, Disk, Temporary };

inline const char* BackName(Back b) {
  switch (b) {
    case Back::Memory:
      return "memory";
    case Back::Disk:
      return "disk";
    case Back::Temporary:
      return "temporary";
  }
  return "?";
}

inline constexpr int32_t kA = 0;
inline constexpr int32_t kB = 1;
inline constexpr int32_t kD = 2;

class LocalCursorRig {
 public:
  explicit LocalCursorRig(Back back) : FBack(back) {
    session = NewSession();
    session->SetConnected(true);
    cursor = NewCursor(*session);
    TDVEFieldDefs fields;
    TDVEIndexDefs indexes;
    TDVEConstraintDefs constraints;
    Schema(fields, indexes, constraints);
    cursor->CreateTable(&fields, &indexes, &constraints);
    Open(*cursor);
  }
  ~LocalCursorRig() {
    if (cursor) cursor->CloseTable();
    cursor.reset();
    session->SetConnected(false);
  }
  LocalCursorRig(const LocalCursorRig&) = delete;
  LocalCursorRig& operator=(const LocalCursorRig&) = delete;

  Back back() const { return FBack; }

  // Another session on the same database (disk and memory only).
  std::unique_ptr<TDVELocalSession> NewSession() {
    auto s = std::make_unique<TDVELocalSession>();
    s->LockParams = {.RetryCount = 3, .Delay = 10};
    switch (FBack) {
      case Back::Memory:
        s->InMemory = true;
        s->DatabaseName = s->DatabaseFileName = FMemoryName;
        break;
      case Back::Disk:
        s->DatabaseFileName = FFile;
        s->Options = {.MaxSessionCount = 4, .PageSize = 4096, .ExtentPageCount = 8, .RandomSearchRetryCount = 10};
        if (!FCreated) {
          s->CreateDatabase();
          FCreated = true;
        }
        break;
      case Back::Temporary:
        // The engine's "TEMP" (and naming it links the unit that makes it).
        EXPECT_NE(DVETemporaryDatabase(), nullptr);
        s->Temporary = true;
        break;
    }
    return s;
  }
  std::unique_ptr<TDVELocalCursor> NewCursor(TDVELocalSession& s) {
    auto c = std::make_unique<TDVELocalCursor>(&s);
    c->TableName = FTableName;
    c->InMemory = FBack == Back::Memory;
    c->Temporary = FBack == Back::Temporary;
    return c;
  }
  // Opens the table on a cursor and gives it record buffers of the rig.
  void Open(TDVELocalCursor& c) {
    c.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    current.assign(static_cast<size_t>(c.RecordBufferSize), 0);
    edit.assign(static_cast<size_t>(c.RecordBufferSize), 0);
    c.CurrentRecordBuffer = current.data();
    c.EditRecordBuffer = edit.data();
  }

  static void Schema(TDVEFieldDefs& fields, TDVEIndexDefs& indexes, TDVEConstraintDefs& constraints) {
    TDVEFieldDef* a = fields.AddCreated();
    a->SetName(u"A");
    a->SetFieldDefDataType(aftInteger, 0);
    TDVEFieldDef* b = fields.AddCreated();
    b->SetName(u"B");
    b->SetFieldDefDataType(aftString, 20);
    TDVEFieldDef* d = fields.AddCreated();
    d->SetName(u"D");
    d->SetFieldDefDataType(aftBlob, 0);
    d->BLOBCompressionAlgorithm = acaZLIB;
    d->BLOBCompressionMode = 1;
    d->BLOBBlockSize = 1024;
    TDVEIndexDef* byA = indexes.AddCreated();
    byA->SetName(u"ByA");
    byA->SetColumnCount(1);
    byA->GetIndexColumn(0).SetFieldName(u"A");
    TDVEConstraintDefNotNull* notNull = constraints.AddNotNull();
    notNull->SetName(u"BRequired");
    notNull->SetNames(u"B");
  }

  // ---- The dataset's steps ----
  // A new record: posted, with the cursor's ErrorCode as the answer.
  int32_t Insert(int32_t a, const char* b, std::optional<std::string> d = std::nullopt) {
    TDVELocalCursor& c = *cursor;
    c.InternalInitRecord(c.CurrentRecordBuffer, true);
    c.SetFieldData(kA, &a, c.CurrentRecordBuffer);
    if (b) c.SetFieldData(kB, b, c.CurrentRecordBuffer);
    if (d) WriteBLOB(*d);
    c.InternalInsert();
    c.InternalPost(true);
    return c.ErrorCode;
  }
  // Field D of the current record buffer through a write stream, closed.
  void WriteBLOB(const std::string& bytes, bool toInsert = true) {
    TDVEStream* s = cursor->InternalCreateBlobStream(toInsert, kD, bomWrite);
    if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    cursor->InternalCloseBLOB(kD);
  }
  // The value of field D in the current record buffer; nullopt for NULL.
  std::optional<std::string> BLOB() {
    if (!cursor->GetFieldData(kD, nullptr, cursor->CurrentRecordBuffer)) return std::nullopt;
    TDVEStream* s = cursor->InternalCreateBlobStream(false, kD, bomRead);
    std::string out(static_cast<size_t>(s->Size()), '\0');
    if (!out.empty()) s->ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    cursor->InternalCloseBLOB(kD);
    return out;
  }
  // Stands the cursor on the record whose A is a and reads it.
  void Go(int32_t a) {
    cursor->InternalFirst();
    while (cursor->GetRecordBuffer(grmNext) == grrOK)
      if (A() == a) return;
    FAIL() << "no record " << a;
  }
  int32_t A() {
    int32_t a = 0;
    EXPECT_TRUE(cursor->GetFieldData(kA, &a, cursor->CurrentRecordBuffer));
    return a;
  }
  std::string B() {
    char b[32] = {};
    return cursor->GetFieldData(kB, b, cursor->CurrentRecordBuffer) ? std::string(b) : "<NULL>";
  }
  // The A of every visible record, in the cursor's order.
  std::vector<int32_t> As() {
    std::vector<int32_t> as;
    cursor->InternalFirst();
    while (cursor->GetRecordBuffer(grmNext) == grrOK) as.push_back(A());
    return as;
  }
  // A key buffer of the index "ByA" holding a (owned by the rig).
  uint8_t* Key(int32_t a) {
    keys.emplace_back(static_cast<size_t>(cursor->KeyBufferSize), 0);
    uint8_t* key = keys.back().data();
    cursor->InternalInitKeyBuffer(key);
    cursor->SetFieldData(kA, &a, key);
    return key;
  }

  std::unique_ptr<TDVELocalSession> session;
  std::unique_ptr<TDVELocalCursor> cursor;
  std::vector<uint8_t> current;
  std::vector<uint8_t> edit;
  std::vector<std::vector<uint8_t>> keys;

 private:
  static std::string NextMemoryName() {
    static std::atomic<int> n{0};
    return "CURSORRECORDS_" + std::to_string(++n);
  }

  Back FBack;
  TempFolder FDir;
  std::string FFile = FDir.File("records.adb");
  std::string FMemoryName = NextMemoryName();
  // "TEMP" is shared by the whole program: each rig has a table of its own.
  std::u16string FTableName = FBack == Back::Temporary ? u"T" + platform::Utf8ToUtf16(FMemoryName) : u"T";
  bool FCreated = false;
};

}  // namespace dve::testing
