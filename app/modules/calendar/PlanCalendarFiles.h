// Calendar files: the lines of the vCalendar 1.0 and iCalendar 2.0 files
// the calendar exports (one appointment, or the rows of a period), their
// bytes in UTF-16, UTF-8 or Windows-1252, and the reader of one event of an
// iCalendar file. Pure: the callers write and read the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace dovra {

enum class TPlanCalendarFormat { VCalendar, ICalendar };

struct TPlanExportRow {
  std::u16string Catg = u"A";  // "A", "D", "T", "P"
  std::u16string Desc = {};
  std::u16string Info = {};       // "-" counts as empty
  std::u16string Reference = {};  // "A-00000012"
  std::u16string Category = {};   // the product, " - " and the module's caption
  platform::TDateTime Start = 0, End = 0, Alert = 0, Registered = 0;
};

// The lines of one appointment's file, and of a period's rows (none for no
// rows). Values declared quoted-printable write "=" as "=3D" and line
// breaks as "=0A"; iCalendar escapes its text values, writes an absolute
// trigger in UTC, an all-day appointment (00:00 to 23:59) as dates, and
// each event and task with its stamp (stampUtc, else now).
std::vector<std::u16string> PlanSingleExportLines(const TPlanExportRow& row, TPlanCalendarFormat format,
                                                  const std::u16string& product,
                                                  std::optional<platform::TDateTime> stampUtc = std::nullopt);
std::vector<std::u16string> PlanPeriodExportLines(const std::vector<TPlanExportRow>& rows, TPlanCalendarFormat format,
                                                  const std::u16string& product,
                                                  std::optional<platform::TDateTime> stampUtc = std::nullopt);

// The lines of one to-do item's file: in vCalendar an event of one minute
// from its alert date with its DALARM, in iCalendar a task due then, with
// a display alarm 15 minutes before only when its alert is on.
std::vector<std::u16string> PlanTodoExportLines(const TPlanExportRow& row, TPlanCalendarFormat format,
                                                const std::u16string& product, bool alertOn,
                                                std::optional<platform::TDateTime> stampUtc = std::nullopt);

// A start at 00:00 and an end at 23:59 of its day, to the minute.
bool PlanIsAllDay(platform::TDateTime start, platform::TDateTime end);

// The lines with CR LF after each: UTF-16 little-endian with its byte-order
// mark, UTF-8 without one, or Windows-1252 with "?" for what it lacks.
// iCalendar lines longer than 75 bytes are folded (CR LF and a blank),
// never inside a character.
enum class TPlanFileEncoding { Utf16, Utf8, Ansi };
std::string PlanCalendarFileBytes(const std::vector<std::u16string>& lines, TPlanCalendarFormat format,
                                  TPlanFileEncoding encoding);

// "yyyymmddThhnnss" of a local date-time; and the local time in UTC.
std::u16string PlanTimeStamp(platform::TDateTime at);
platform::TDateTime PlanLocalToUtc(platform::TDateTime local);

// Why a file is refused: not a calendar (its first or last line that is
// not blank, or over kPlanCalendarFileMax bytes) "M161011", not iCalendar
// 2.0 (another version, or no version and no event) "M161012".
enum class TPlanImportRefusal { None, NotACalendar, NotVersion2 };
inline constexpr size_t kPlanCalendarFileMax = size_t{16} << 20;

// The event read: the last VEVENT's texts (control characters removed,
// cut to 100 and 250), its start and end in local time when readable (an
// end on a later day than the start becomes 23:59 of the start's day with
// LaterEnd set to the end read; without DTEND the end is the start plus
// its DURATION, a date's own day, or the start itself), and its alarm
// index (0 to 8) when its trigger lies at or before the start.
struct TPlanImported {
  std::u16string Desc, Info;
  std::optional<platform::TDateTime> Start, End, LaterEnd;
  std::optional<int32_t> Alarm;
};

struct TPlanImport {
  TPlanImportRefusal Refusal = TPlanImportRefusal::None;
  TPlanImported Entry;
};

// Reads the file's bytes: a byte-order mark chooses UTF-8 or UTF-16, else
// valid UTF-8, else Windows-1252. Names compare in any case. Times with "Z"
// and with a zone are converted to local time: a zone ICU knows (IANA or
// Windows names, at most 64 characters), else the file's VTIMEZONE of that
// id (its X-LIC-LOCATION or the id's trailing Area/City as ICU knows them,
// else its own STANDARD and DAYLIGHT rules); a wall time that a change to
// winter time repeats is the first of the two. Floating times, and zones
// found nowhere, are taken as written. The reader's steps (each character
// a loop of it looks at, each library call on the text, each zone rule
// tried) into work when given: they grow with the file's size, not faster.
TPlanImport PlanReadCalendarFile(std::string_view bytes, uint64_t* work = nullptr);

// The alarm index of an alert this many minutes before the start; and the
// minutes of an index (15 to 7200).
int32_t PlanAlarmIndexOfMinutes(int64_t minutes);
int64_t PlanAlarmMinutesOfIndex(int32_t index);

// The information an imported event fills in: for an event that ends on a
// later day the end label's word, the end's long date, its "hh:nn", " - "
// and the event's information; else its information (cut to 250).
inline constexpr size_t kPlanInfoLength = 250;
std::u16string PlanImportedInfoText(const TPlanImported& entry, const std::u16string& endWord,
                                    const std::u16string& longEndDate, const platform::TFormatSettings& settings);

}  // namespace dovra
