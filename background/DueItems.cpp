/*
 * Decides what is due at a given moment and puts it before the user. ShowIt takes the rows that
 * the readers marked, adds a birthday row, runs the medication check when enough minutes have
 * passed and appends pending announcements. The collected rows are then sorted by their last
 * column, numbered and moved into the shared state, together with the texts for the window. That
 * state also carries the counters and the time of the last medication check from one call to the
 * next, so successive calls must work on the same TBackgroundState.
 */
#include "background/DueItems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "background/Log.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/TrayIcon.h"

namespace dovra::background {
namespace {

using reminder::Kind;

std::u16string Number(int64_t v) {
  return platform::Utf8ToUtf16(std::to_string(v));
}

// Milliseconds between two date-times, exact to the millisecond.
int64_t MsBetween(double later, double earlier) {
  return std::llround((later - earlier) * 86400000.0);
}

// Whole minutes are cut, not rounded, and the order of the two times does not matter: 6 minutes 59
// seconds gives 6.
int64_t WholeMinutesBetween(double a, double b) {
  return std::llabs(MsBetween(a, b)) / 60000;
}

std::u16string Chars(const std::u16string& s, size_t from, size_t count) {
  return from < s.size() ? s.substr(from, count) : std::u16string();
}

void ListFlagged(TBackgroundState& state, Kind kind, std::vector<DueRow>& list, int& count) {
  const std::u16string L = state.strt.Value(u"L"), M = state.strt.Value(u"M"), K = state.strt.Value(u"K");
  for (const Row& r : state.Detail(kind).rows) {
    if (r[10].empty()) continue;
    ++count;
    switch (kind) {
      case Kind::Todo:
        // Column 0 stays empty until ShowIt numbers the sorted list. Column 5 is the sort key; it
        // starts with a field of the row, so the text comparison orders by that field first.
        list.push_back({u"", r[9], u"", L, r[2], r[5] + u" " + L + u" " + r[2]});
        break;
      case Kind::Docs:
        list.push_back({u"", r[9], u"", M, r[2], r[6] + u" " + M + u" " + r[2]});
        break;
      case Kind::Peop:
        list.push_back({u"", r[9], u"", K, r[8] + u": " + r[2], r[5] + K + u" " + r[8] + u" " + r[2]});
        break;
      case Kind::Book:
        list.push_back({u"", r[9], u"", r[7] + u" - " + r[3], r[6] + u" : " + r[2],
                        r[5] + u" " + r[7] + u" / " + r[3] + u" " + r[6] + u" : " + r[2]});
        break;
      case Kind::Plan:
        // Characters 8 to 11 of a 14-digit stamp are hours and minutes, so 20240131093000 shows as
        // 09:30. CheckRow does not test this column, hence the bounded Chars.
        list.push_back({u"", r[9], Chars(r[5], 8, 2) + u":" + Chars(r[5], 10, 2), r[3], r[2] + u" / " + r[7],
                        r[5] + u" " + r[3] + u" " + r[2] + u" / " + r[7]});
        break;
      case Kind::Medc:
      case Kind::Strt:
        break;
    }
  }
}

// "hhmm" as milliseconds of the day; -1 for "0000", which is no intake.
int64_t IntakeMs(const std::u16string& field) {
  if (field == u"0000" || field.size() != 4) return -1;
  // Hours are the hundreds and minutes the rest: 0830 becomes 830, then 8 * 3600 + 30 * 60 = 30600
  // seconds, or 30600000 ms.
  const int v = std::atoi(platform::Utf16ToUtf8(field).c_str());
  return (int64_t{v / 100} * 3600 + int64_t{v % 100} * 60) * 1000;
}

int64_t DayOf(const std::u16string& field) {
  double when = 0;
  if (field.size() < 8 || !reminder::ParseStamp(std::u16string_view(field).substr(0, 8), when)) return 0;
  return static_cast<int64_t>(std::floor(when));
}

// The medication check; returns the rows due now.
int CheckMedication(TBackgroundState& state, double now) {
  state.vgd_lastmedcheck = now;
  const int64_t today = static_cast<int64_t>(std::floor(now));
  const int64_t nowMs = MsBetween(now, static_cast<double>(today));
  std::array<bool, 5> slotDue = {false, false, false, false, false};
  int active = 0;
  int notDue = 0;
  for (const Row& row : state.Detail(Kind::Medc).rows) {
    // The last day itself still counts; the row drops out on the day after it.
    if (today > DayOf(row[3])) continue;
    ++active;
    bool any = false;
    for (size_t s = 0; s < 5; ++s) {
      const int64_t t = IntakeMs(row[4 + s]);
      // Counts 0 to 7 pass, which makes eight checks. ReadDetail sets the counters back when a new
      // medication file arrives.
      if (t < 0 || state.vgi_slotcount[s] > kMaxSlotChecks) continue;
      // Both ends belong to the window: an intake at 0830 is due from 08:15:00.000 to
      // 08:45:00.000.
      if (t - kSlotWindowSeconds * 1000 <= nowMs && nowMs <= t + kSlotWindowSeconds * 1000) {
        slotDue[s] = true;
        any = true;
      }
    }
    if (!any) ++notDue;
  }
  for (size_t s = 0; s < 5; ++s) {
    // Counted after the row loop, so several rows sharing a slot use up one of its checks
    // together, not one for each row.
    if (slotDue[s]) ++state.vgi_slotcount[s];
  }
  return active - notDue;
}

// The same day a hundred years before, as the birthday's sort key.
std::u16string CenturyBefore(double today) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(today, y, m, d);
  double date = 0;
  // 29 February 2000 has no counterpart in 1900, so the day is cut to 28.
  const int day = std::min(d, platform::DaysInAMonth(y - 100, m));
  if (!platform::TryEncodeDate(y - 100, m, day, date)) return {};
  return reminder::Stamp(date);
}

}  // namespace

std::u16string DateCaption(const TBackgroundState& state, double date, std::u16string_view language) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(date, y, m, d);
  static constexpr std::array<std::u16string_view, 12> kMonthKeys = {u"BA", u"BB", u"BC", u"BD", u"BE", u"BF",
                                                                     u"BG", u"BH", u"BI", u"BJ", u"BK", u"BL"};
  const std::u16string month = state.strt.Value(kMonthKeys[static_cast<size_t>(m - 1)]);
  if (language == u"EN") return month + u" " + Number(d) + u", " + Number(y);
  if (language == u"DE") return Number(d) + u". " + month + u" " + Number(y);
  // The other languages (Dutch, French, ..., Romanian too) put the day first.
  return Number(d) + u" " + month + u" " + Number(y);
}

namespace {

// What reached the user, one line for the balloon and one for each item,
// so that a user who saw nothing can tell whether anything was due.
void LogShown(const std::u16string& title, const std::vector<DueRow>& list) {
  std::u16string firstLine = title.substr(0, title.find(u'\r'));
  Log("showed \"" + platform::Utf16ToUtf8(firstLine) + "\" with " + std::to_string(list.size()) +
      (list.size() == 1 ? " item" : " items"));
  for (const DueRow& row : list)
    Log("  " + platform::Utf16ToUtf8(row[0]) + ". " + platform::Utf16ToUtf8(row[1]) +
        (row[2].empty() ? "" : " " + platform::Utf16ToUtf8(row[2])) + ", " + platform::Utf16ToUtf8(row[3]) + ": " +
        platform::Utf16ToUtf8(row[4]));
}

}  // namespace

void ShowIt(TBackgroundState& state, platform::vcl::TTrayIcon& icon, double now) {
  // The readers raise vgb_new for fresh marks or a new start file, while vgb_medactive lets calls
  // through as long as medication rows are loaded.
  if (!state.vgb_new && !state.vgb_medactive) return;
  const StartData& s = state.strt;
  const std::u16string running = s.Value(u"X");
  const std::u16string language = s.Value(u"F");
  const double today = std::floor(now);
  std::u16string balloonText = u"\r\n";
  if (running == u"yes") icon.SetVisible(false);

  const std::u16string birth = s.Value(u"R");
  const std::u16string todayStamp = reminder::Stamp(today);
  // Month and day are characters 4 to 7: 19800305 matches 20240305 by 0305. The length test keeps
  // substr within the text.
  const bool birthday = birth.size() >= 8 && birth.substr(4, 4) == todayStamp.substr(4, 4);
  state.greeting =
      birthday ? s.Value(u"P") + u", " + s.Value(u"Q") + u"." : s.Value(u"W") + u", " + s.Value(u"P") + u".";

  state.vgi_duecount = 0;
  std::vector<DueRow> list;
  if (birthday) {
    list.push_back({u"", DateCaption(state, today, language.empty() ? u"EN" : language), u"", u"Dovra",
                    s.Value(u"P") + u", " + s.Value(u"Q"), CenturyBefore(today)});
  }
  int flaggedTotal = 0;
  for (Kind kind : {Kind::Todo, Kind::Docs, Kind::Peop, Kind::Book, Kind::Plan}) {
    const DetailKind& detail = state.Detail(kind);
    // Detail rows enter the list only on a pass with something new; a pass made just for
    // medication leaves them out.
    if (!state.vgb_new || detail.rowCount <= 0) continue;
    int count = 0;
    ListFlagged(state, kind, list, count);
    state.vgi_duecount += count + (kind == Kind::Todo && birthday ? 1 : 0);
  }
  for (Kind kind : {Kind::Todo, Kind::Docs, Kind::Peop, Kind::Book, Kind::Plan})
    flaggedTotal += state.Detail(kind).flagged;

  const DetailKind& medc = state.Detail(Kind::Medc);
  if (medc.rowCount > 0 && WholeMinutesBetween(now, state.vgd_lastmedcheck) >= kMedCheckMinutes) {
    // Mark leaves the number of medication rows still running in vgi_medcount; the check replaces
    // it with the number due now.
    state.vgi_medcount = CheckMedication(state, now);
    state.vgi_duecount += state.vgi_medcount;
  }
  int announcements = 0;
  if (state.vgb_newversion) {
    ++state.vgi_duecount;
    ++announcements;
    list.push_back({u"", DateCaption(state, today, language), u"", u"Dovra",
                    s.Value(u"AI") + u" Dovra " + state.vgs_announced_version + u" " + s.Value(u"AJ") + u".",
                    todayStamp});
    state.vgb_newversion = false;
  }
  if (state.vgb_webinfo) {
    ++state.vgi_duecount;
    ++announcements;
    list.push_back({u"", DateCaption(state, state.vgd_webinfo_date, language), u"", u"Dovra", state.vgs_webinfo_text,
                    reminder::Stamp(state.vgd_webinfo_date)});
    state.vgb_webinfo = false;
  }
  // With nothing due, this step still leaves the icon alone until 4 minutes after a medication
  // check. A check made in this same call has just set that time to now, so hiding waits for a
  // later call.
  if (state.vgi_duecount == 0 && (medc.rowCount == 0 || WholeMinutesBetween(now, state.vgd_lastmedcheck) >= 4)) {
    icon.SetVisible(false);
  }

  std::u16string title = u"Dovra " + s.Value(u"O") + u": " + Number(s.messageCount);
  if (state.vgi_medcount > 0) title += u"\r\nDovra " + state.vgs_medword + u": " + Number(state.vgi_medcount);
  std::u16string hint = title + u"\r\n";
  if (state.vgi_duecount > 0) {
    balloonText = u"\r\n" + s.Value(u"AA") + u"\r\n";
    hint += s.Value(u"AA");
  }
  icon.SetBalloonTitle(title);
  icon.SetBalloonHint(balloonText);
  icon.SetHint(hint);

  // Equal keys keep the order in which they were added. The birthday key lies a century back,
  // which puts it before rows with present-day dates. Numbering must follow the sort.
  std::stable_sort(list.begin(), list.end(), [](const DueRow& a, const DueRow& b) { return a[5] < b[5]; });
  for (size_t i = 0; i < list.size(); ++i) list[i][0] = Number(static_cast<int64_t>(i + 1));
  state.dueList = std::move(list);
  const std::u16string total = Number(flaggedTotal + state.vgi_medcount + announcements);
  state.windowCaption =
      u"Dovra " + s.Value(u"N") + u" - " + state.vgs_bgversion + u". " + s.Value(u"O") + u": " + total + u".";
  state.windowTitle = u"Dovra " + s.Value(u"O") + u" (" + total + u")";

  if (state.vgi_duecount > 0) {
    // The reminder window is never shown, so only the main program's
    // running keeps the icon away.
    if (running == u"no") {
      icon.SetVisible(true);
      icon.ShowBalloonHint();
      LogShown(title, state.dueList);
    }
    // The flag stays set while nothing is due, so the next call builds the list again.
    state.vgb_new = false;
  }
}

}  // namespace dovra::background
