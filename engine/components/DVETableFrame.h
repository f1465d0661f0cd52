// The frame of the table component's structure operations, shared by the
// files that build them.
#pragma once

#include <memory>

#include "engine/components/DVETable.h"
#include "engine/components/DVETableTexts.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/db/DBError.h"

namespace dve {

// What a structure operation asks of its frame.
struct TDVETableFrameOptions {
  int32_t CursorCode = 0;  // "Error - cannot create cursor"
  bool NeedsName = false;  // "Missing TableName property" unless temporary
  bool RefusesReadOnly = false;
  bool AllowsView = true;
};

// The frame of a structure operation: a closed table, the database held by
// the table-definitions flag for the whole operation (also after an
// error), and an exclusive cursor on the table, freed at the end.
class TDVETableFrame {
 public:
  TDVETableFrame(TDVETable& table, const TDVETableFrameOptions& options) : FUse(table) {
    table.CheckInactive();
    if (options.NeedsName && table.TableName().empty() && !table.Temporary())
      DatabaseError(tbtext::kMissingTableName, &table);
    FUse.Hold();
    TDVEDatabase* db = table.Database();
    if (options.RefusesReadOnly && db != nullptr && db->ReadOnly()) DatabaseError(tbtext::kReadOnlyDatabase, &table);
    if (db != nullptr && db->Handle() != nullptr)
      FCursor = db->Handle()->CreateCursor(table.TableName(), options.AllowsView);
    if (!FCursor) throw EDVEException(options.CursorCode, tbtext::kCannotCreateCursor);
    FCursor->TableName = table.TableName();
    FCursor->Temporary = table.Temporary();
    // A database named without MEMORY may be an in-memory one.
    FCursor->InMemory = table.InMemory() || db->InMemory();
    FCursor->ReadOnly = false;
    FCursor->Exclusive = true;
  }
  TDVETableFrame(const TDVETableFrame&) = delete;
  TDVETableFrame& operator=(const TDVETableFrame&) = delete;

  TDVECursor& Cursor() const { return *FCursor; }

 private:
  // Declared first: the flag outlives the cursor.
  class TUse {
   public:
    explicit TUse(TDVETable& table) : FTable(table) {}
    ~TUse() {
      if (!FHeld) return;
      // Releasing the database must not hide the operation's own error.
      try {
        FTable.SetDatabaseUse(dbuse::kTableDefinitions, false);
      } catch (...) {
        // A destructor must not throw.
      }
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;
    void Hold() {
      FTable.SetDatabaseUse(dbuse::kTableDefinitions, true);
      FHeld = true;
    }

   private:
    TDVETable& FTable;
    bool FHeld = false;
  };

  TUse FUse;
  std::unique_ptr<TDVECursor> FCursor;
};

// Gives back a database opened for one question.
struct TQuestionDatabase {
  TDVEDataSet& dataSet;
  TDVEDatabase* database;
  bool release;
  ~TQuestionDatabase() {
    if (!release) return;
    // Handing the database back must not hide the answer.
    try {
      dataSet.CloseDatabase(database);
    } catch (...) {
      // A destructor must not throw.
    }
  }
};

}  // namespace dve
