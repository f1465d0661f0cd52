// The emptying of chosen modules, window-free: one table of the fifteen
// modules (their statements, alert and rating views, layout field,
// reminder kind and pictures), and the command that runs the ticked ones
// after a manual backup. Every statement and settings edit of the chosen
// modules is one transaction: a failure or a kill keeps every row. The
// pictures go after the commit, so a kill between leaves pictures no record
// shows, which the next emptying removes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance/MaintenanceFiles.h"

namespace dve {
class TDVEDatabase;
}
namespace cfs {
class TContainerFileSystem;
}

namespace dovra {

struct TModuleToEmpty {
  const char16_t* Box;     // the form's check box
  const char16_t* Module;  // the module's value ("book", "D", "comp" ...)
  // The DELETEs in their order, the alerts' and ratings' last.
  std::vector<std::u16string> Statements;
  const char16_t* LayoutField;  // the settings row's list layout, set to 0; none for pictures
  const char16_t* Reminders;    // the reminder file's kind written after; none for bank and collections
  const char16_t* Pictures;     // the container loses "<Pictures>_*.jpg"; none when null
};

// The fifteen modules in their order: books, music, films, people,
// pictures, documents, passwords, to-do, medication, bank, calendar and
// the four collections.
const std::vector<TModuleToEmpty>& ModulesToEmpty();

// The medication's intake times as a new database has them (hhmm).
struct TIntakeTime {
  const char16_t* Field;
  int32_t Time;
};
const std::vector<TIntakeTime>& DefaultIntakeTimes();

// The rows a filtered DELETE deletes between two progress steps.
constexpr size_t kDeleteBatchRows = 500;

// The rows of the chosen modules (indexes into ModulesToEmpty) deleted and
// their settings put back, in one transaction of its own; progress is told
// each module's index before its statements (statement 0) and each
// statement's number (from 1) before it runs, again before each batch of
// batchRows rows of a filtered DELETE that takes more. An error rolls all
// of it back and goes on to the caller.
void DeleteModuleRows(dve::TDVEDatabase& db, const std::vector<size_t>& chosen,
                      const std::function<void(size_t module, size_t statement)>& progress = {},
                      size_t batchRows = kDeleteBatchRows);

// Deletes "<module>_*.jpg" from the container ("book" keeps "books_1.jpg");
// the count deleted.
int32_t DeleteModulePictures(cfs::TContainerFileSystem& container, const std::u16string& module);

// What the command needs of the program; an unset link is skipped.
struct TEmptyModulesLinks {
  // The manual backup of the live pair (closed and opened again by it).
  std::function<TFileOutcome()> Backup;
  std::function<dve::TDVEDatabase*()> Database;               // the open user database (not owned)
  std::function<cfs::TContainerFileSystem*()> Container;      // the open picture container (not owned)
  std::function<void(const std::u16string& kind)> Reminders;  // writes a module's reminder file
  std::function<void()> MedicationUsage;                      // rebuilds the intake table
  std::function<void()> Compact;                              // the compaction after the clean-up
  std::function<platform::TDateTime()> Now;
  // Each module as its turn comes, before each of its statements and
  // batches, then the last one again as the clean-up after moves on.
  std::function<void(size_t module)> Progress;
  // The rows' transaction committed: what fails after it no longer keeps
  // the rows.
  std::function<void()> Deleted = {};
};

// The command over the chosen modules: nothing without one; else the manual
// backup (not done: nothing is deleted, the backup's reason), the rows, the
// pictures, reminder files and intake table, the clean-up of look-up values
// and the compaction, each date stored as it is done.
TFileOutcome EmptyModules(const TEmptyModulesLinks& links, const std::vector<size_t>& chosen);

}  // namespace dovra
