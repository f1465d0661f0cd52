// One to-do item as the modify form, the delete form, the view and the
// calendar-file export load it: its row with its type's and owner's texts
// ("-" for a look-up row that went), and the original date of its calendar
// row "T" when it has one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

struct TTodoRecord {
  int32_t Id = 0;
  std::u16string Reference{}, Desc{}, Info{}, Memo{}, Type{}, Owner{};
  bool Alert = false, Open = true;
  platform::TDateTime AlertDate = 0, AlertInfoDate = 0, Registered = 0;
  std::optional<platform::TDateTime> Original{};  // the "T" row's original date
};

// quhv_todo_hist_full opened (closed first) for the id and read; left open,
// as its users expect. nullopt when no item has the id.
std::optional<TTodoRecord> LoadTodoRecord(Tdm9400& dm, Tdm9600* calendar, int32_t id);

// The record of the query's current row (open on one item).
TTodoRecord TodoRecordOf(dve::TDVEQuery& full);

// The item's first "T" calendar row (by its id), if any: its id and its
// original date.
struct TTodoCalendarRow {
  int32_t Id = 0;
  platform::TDateTime Original = 0;
};
std::optional<TTodoCalendarRow> TodoCalendarRow(Tdm9400& dm, int32_t id);

// A stored text as a caption shows it: every "&" doubled, trimmed.
std::u16string TodoShownText(const std::u16string& text);

}  // namespace dovra
