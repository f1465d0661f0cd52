// What the background program knows, all of it in memory: rebuilt from the
// reminder files after every start, nothing saved.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/ReminderFormat.h"

namespace dovra::background {

// [0] the row's number, [1] to [9] the file's fields, [10] the flag: empty
// (not due), "Alert" or "Alert Info".
using Row = std::array<std::u16string, 11>;
inline constexpr char16_t kAlert[] = u"Alert";
inline constexpr char16_t kAlertInfo[] = u"Alert Info";

struct DetailKind {
  std::u16string lastFile;  // the name of the last file taken (or refused as damaged)
  std::vector<Row> rows;
  int rowCount = 0;
  int flagged = 0;  // medication counts in vgi_medcount instead
};

// The start data: one value a key ("F", "AA", ...) as the reader kept it.
struct StartData {
  std::map<std::u16string, std::u16string, std::less<>> values;
  int peopSignal = 0;
  int todoSignal = 0;
  int colour = 0;
  int monitorCount = 0;
  int monitorIndex = 0;
  int messageCount = 0;
  std::u16string lastFile;
  std::u16string Value(std::u16string_view key) const;
};

// The index of a detail kind in TBackgroundState::kinds.
size_t DetailIndex(reminder::Kind kind);

// The due list's six columns: number, date text, time, kind, text, sort key.
using DueRow = std::array<std::u16string, 6>;

struct TBackgroundState {
  std::string vgs_bgdir;     // the exchange folder, "/" at its end; empty reads nothing
  std::string vgs_bgexedir;  // where the main program is looked for, "/" at its end
  std::u16string vgs_bgversion = u"16.151231";
  double vgd_startdate = 0;  // the day the slot counters were last zeroed
  double vgd_showref = 0;
  bool vgb_new = false;
  bool vgb_medactive = false;
  int vgi_duecount = 0;
  StartData strt;
  std::array<DetailKind, 6> kinds;  // to-do, documents, anniversaries, lent items, calendar, medication
  int vgi_medcount = 0;
  double vgd_lastmedcheck = 0;  // the zero date: long past
  std::array<int, 5> vgi_slotcount = {0, 0, 0, 0, 0};
  std::u16string vgs_medword = u"medciations";
  bool vgb_newversion = false;
  std::u16string vgs_announced_version;
  bool vgb_webinfo = false;
  std::u16string vgs_webinfo_text;
  double vgd_webinfo_date = 0;

  // What the last due-item check made: the due list below its header,
  // sorted and numbered, and the reminder window's two label texts.
  std::vector<DueRow> dueList;
  std::u16string windowCaption;
  std::u16string windowTitle;
  std::u16string greeting;

  // Names already told in the log (damaged, incomplete or not regular), so
  // that a file that stays is told once.
  std::set<std::u16string, std::less<>> logged;

  DetailKind& Detail(reminder::Kind kind) { return kinds[DetailIndex(kind)]; }
  const DetailKind& Detail(reminder::Kind kind) const { return kinds[DetailIndex(kind)]; }
};

}  // namespace dovra::background
