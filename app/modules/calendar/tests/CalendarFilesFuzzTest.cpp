// The calendar file reader on 20,000 seeded mutations of the hand-written
// files, of the reader's table of cases (the files' own VTIMEZONE rules
// among them) and of our own exports (bit flips, cuts, long lines, many
// folds, deep nesting, open quotes, many zone rules), under the sanitizers: each ends in an entry
// or a refusal, its steps stay within eight times the file's size and
// 1,000, and the heap it holds at once within six times the file's size
// and 1 MiB (this program counts every allocation).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/modules/calendar/tests/CalendarFileCases.h"

namespace {

// The counting allocator: every block carries its size in front.
size_t gLive = 0, gPeak = 0;
constexpr size_t kHead = alignof(std::max_align_t);

void* Counted(size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHead));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  gLive += n;
  if (gLive > gPeak) gPeak = gLive;
  return p + kHead;
}
void Uncounted(void* q) noexcept {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHead;
  gLive -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t n) {
  return Counted(n);
}
void* operator new[](size_t n) {
  return Counted(n);
}
void operator delete(void* p) noexcept {
  Uncounted(p);
}
void operator delete[](void* p) noexcept {
  Uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
  Uncounted(p);
}

namespace dovra {
namespace {

std::string File(const std::string& name) {
  std::ifstream in(std::string(DOVRA_ICAL_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const char* f : {"part-example.ics", "part-example-later-end.ics", "web-calendar.ics", "mail-client.ics",
                        "mail-client-zone.ics", "vcalendar-1.vcs"})
    seeds.push_back(File(f));
  TPlanExportRow row{.Desc = u"Dentist; a=b, c\\d",
                     .Info = u"Room 4",
                     .Reference = u"A-00000012",
                     .Category = u"Dovra - Calendar",
                     .Start = 42374.39,
                     .End = 42374.44,
                     .Alert = 42374.38};
  for (auto format : {TPlanCalendarFormat::VCalendar, TPlanCalendarFormat::ICalendar})
    for (auto encoding : {TPlanFileEncoding::Utf16, TPlanFileEncoding::Utf8, TPlanFileEncoding::Ansi}) {
      seeds.push_back(PlanCalendarFileBytes(PlanSingleExportLines(row, format, u"Dovra"), format, encoding));
      row.Catg = u"T";
      seeds.push_back(PlanCalendarFileBytes(PlanPeriodExportLines({row}, format, u"Dovra"), format, encoding));
      row.Catg = u"A";
    }
  // Zones of the file's own (rules, offsets, locations), DURATION, every
  // alarm form, names in any case.
  for (const calendarcases::TCase& c : calendarcases::ReaderCases()) seeds.push_back(c.File);
  return seeds;
}

std::string Mutated(const std::string& seed, std::mt19937& rng, int round) {
  std::string s = seed;
  auto at = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // The large shapes now and then, the small ones always.
  switch (round % 500 == 0 ? 3 + (round / 500) % 5 : round % 3) {
    case 0:
      for (int k = 0; k < 1 + static_cast<int>(at(8)) && !s.empty(); ++k) s[at(s.size())] ^= char(1 << at(8));
      break;
    case 1:
      s.resize(at(s.size() + 1));
      break;
    case 2:
      s.insert(at(s.size() + 1), std::string(1 + at(40), "\";:=\\\r\n \t,BEGIN"[at(15)]));
      break;
    case 3:
      s.insert(at(s.size() + 1), "SUMMARY:" + std::string(size_t{1} << 20, 'x') + "\r\n");
      break;
    case 4: {
      std::string folds;
      for (int k = 0; k < 100000; ++k) folds += "\r\n y";
      s.insert(s.find("SUMMARY") == std::string::npos ? 0 : s.find("SUMMARY") + 8, folds);
      break;
    }
    case 5: {
      std::string nested;
      for (int k = 0; k < 10000; ++k) nested += "BEGIN:VALARM\r\n";
      s.insert(s.find("BEGIN:VEVENT") == std::string::npos ? 0 : s.find("BEGIN:VEVENT") + 14, nested);
      break;
    }
    case 7: {
      // Zones beyond what the reader keeps, each with more rules and dates
      // than it keeps; the event names one it keeps.
      std::string zones;
      for (int z = 0; z < 40; ++z) {
        zones += "BEGIN:VTIMEZONE\r\nTZID:Zone " + std::to_string(z % 20) + "\r\n";
        for (int r = 0; r < 40; ++r) {
          zones += "BEGIN:DAYLIGHT\r\nDTSTART:2016010" + std::to_string(r % 9 + 1) +
                   "T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0" + std::to_string(r % 9) +
                   "00\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3;COUNT=9\r\nRDATE:";
          for (int d = 0; d < 40; ++d)
            zones += (d ? "," : "") + std::string("2016") + "0" + std::to_string(d % 9 + 1) + "15T020000";
          zones += "\r\nEND:DAYLIGHT\r\n";
        }
        zones += "END:VTIMEZONE\r\n";
      }
      s.insert(s.find("BEGIN:VEVENT") == std::string::npos ? 0 : s.find("BEGIN:VEVENT"), zones);
      const size_t start = s.rfind("\nDTSTART");
      if (start != std::string::npos) s.insert(start + 8, ";TZID=Zone 3");
      break;
    }
    default:
      s.insert(s.find("DTSTART") == std::string::npos ? 0 : s.find("DTSTART") + 7, ";TZID=\"Europe/Paris:");
      break;
  }
  return s;
}

TEST(CalendarFilesFuzz, EveryMutationEndsInAnEntryOrARefusalWithinItsHeap) {
  const std::vector<std::string> seeds = Seeds();
  std::mt19937 rng(20160105);
  int refusals = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string input = Mutated(seeds[static_cast<size_t>(round) % seeds.size()], rng, round);
    const size_t before = gLive;
    gPeak = gLive;
    uint64_t steps = 0;
    const TPlanImport got = PlanReadCalendarFile(input, &steps);
    const size_t held = gPeak - before;
    ASSERT_LE(steps, 8 * uint64_t{input.size()} + 1000) << "round " << round << ", " << input.size() << " bytes";
    ASSERT_GE(steps, uint64_t{input.size()}) << "every byte is looked at";
    ASSERT_LE(held, 6 * input.size() + (size_t{1} << 20)) << "round " << round << ", " << input.size() << " bytes";
    refusals += got.Refusal != TPlanImportRefusal::None ? 1 : 0;
    if (got.Refusal == TPlanImportRefusal::None) {
      ASSERT_LE(got.Entry.Desc.size(), 100u);
      ASSERT_LE(got.Entry.Info.size(), 250u);
    }
  }
  EXPECT_GT(refusals, 0);
  EXPECT_LT(refusals, 20000);
  // A file over 16 MiB is refused unread.
  const std::string huge((size_t{17} << 20), 'x');
  gPeak = gLive;
  const size_t before = gLive;
  EXPECT_EQ(PlanReadCalendarFile(huge).Refusal, TPlanImportRefusal::NotACalendar);
  EXPECT_LT(gPeak - before, size_t{1} << 20);
}

}  // namespace
}  // namespace dovra
