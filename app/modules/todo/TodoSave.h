// What the to-do forms and the panel write: the look-up rows found by their
// exact text or made, a new item's reference, the item row, and the item's
// one calendar row "T" kept in step with its alert (there while the item is
// open with its alert on, gone otherwise). Each save, delete, close, reopen
// and purge is one transaction of the user database: on an error nothing of
// it stays, both reference counters and new look-up rows included.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// A new item's reference from its type's text: the letter of
// ReferenceLetter and the next number of that letter's counter in
// hv_todo_reference. Every call uses a number up.
std::u16string TodoReference(dve::TDVETable& counters, const std::u16string& typeText);

// The item as a form holds it; the save stores the texts trimmed, "-" when
// empty (the memo as typed).
struct TTodoEntry {
  std::u16string Desc{}, Type{}, Owner{}, Info{}, Memo{};
  bool Alert = true;
  bool Open = true;                   // the modify form's choice; a new item is open
  platform::TDateTime AlertDate = 0;  // the day: its time is dropped
};

// The save's clock and the advance-signal days of the settings.
struct TTodoMoment {
  platform::TDateTime Now = 0;
  int32_t SignalDays = 0;
};

struct TSavedTodo {
  int32_t Id = 0;
  std::u16string Reference{};
};

// A new item, open, with its calendar row when its alert is on.
TSavedTodo TodoSaveNew(Tdm9400& dm, Tdm9600& calendar, const TTodoEntry& entry, const TTodoMoment& at);

// The item of that id rewritten (its reference kept): a done item's alert
// is off. Alert on: its linked calendar row takes the new texts, dates and
// owner, keeping category, reference and original date, or a new row is
// made; alert off: every "T" row of the item goes. The item's reference;
// throws when no item has the id.
std::u16string TodoSaveModify(Tdm9400& dm, Tdm9600& calendar, int32_t id, const TTodoEntry& entry,
                              const TTodoMoment& at);

// The item of that id and all its "T" rows; its reference, empty (and
// nothing deleted) when no item has the id.
std::u16string TodoDelete(Tdm9400& dm, Tdm9600& calendar, int32_t id);

// The panel's close (done, alert off, its "T" rows gone) and reopen (open,
// alert off, no row made). False, and nothing written, when no item has
// the id.
bool TodoClose(Tdm9400& dm, Tdm9600& calendar, int32_t id);
bool TodoReopen(Tdm9400& dm, int32_t id);

// Every done item goes, and every "T" row linked to one of them (older
// data may hold some).
void TodoPurgeClosed(Tdm9400& dm, Tdm9600& calendar);

// The alert date as stored: the day at 00:00.
platform::TDateTime TodoAlertDay(platform::TDateTime date);

// The to-do tables, the calendar's and the owners', read again after a
// rollback under them.
void TodoRereadTables(Tdm9400& dm, Tdm9600* calendar);

// Runs the work in one transaction of the user database: committed whole,
// or rolled back whole and the tables read again, the error passed on.
// Inside a transaction already the work joins it.
void TodoInTransaction(Tdm9400& dm, Tdm9600* calendar, const std::function<void()>& work);

}  // namespace dovra
