// The calendar's exports on the fixture's rows: the rows of a period by
// their kinds, and the four files of an export in the export folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/modules/calendar/PlanExport.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

struct Export : CalendarFixture {
  Export() {
    AddFixtureRows();
    window->vgs_dir_export = platform::Utf8ToUtf16(folder.Path().string());
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Export, APeriodTakesItsRowsByKindAndTimeBothEndsIncluded) {
  const auto rows = PlanPeriodRows(*window, *dm, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31), {});
  // Dentist, the five Mondays of Yoga, Passport renewal and Tax return at 00:00 on the last day.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows.back().Desc, u"Tax return");
  EXPECT_EQ(rows.back().Category, u"Dovra - " + ops::Caption(window->FindComponent(u"lb_view_todo")));
  const auto anniversaries = PlanPeriodRows(*window, *dm, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31),
                                            {.Peop = true, .Docs = false, .Todo = false, .Plan = false});
  ASSERT_EQ(anniversaries.size(), 1u);  // Anna's
  EXPECT_EQ(anniversaries[0].Info, u"Anna Berg");
  const platform::TDateTime at = EncodeDate(2026, 3, 5) + 9.5 / 24;
  EXPECT_EQ(PlanPeriodRows(*window, *dm, at, at + 15.0 / 1440, {}).size(), 1u);  // Dentist alone
  EXPECT_TRUE(PlanPeriodRows(*window, *dm, EncodeDate(2026, 4, 1), EncodeDate(2026, 4, 30), {}).empty());
}

TEST_F(Export, AnExportWritesItsFourFilesInTheExportFolder) {
  const auto rows = PlanPeriodRows(*window, *dm, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31), {});
  const auto paths = PlanWriteCalendarFiles(
      *window, u"20260305-100000", PlanPeriodExportLines(rows, TPlanCalendarFormat::VCalendar, window->vgs_progname),
      PlanPeriodExportLines(rows, TPlanCalendarFormat::ICalendar, window->vgs_progname), false);
  ASSERT_EQ(paths.size(), 4u);
  const std::string stem = folder.Path().string() + "/Dovra - plan_20260305-100000";
  EXPECT_EQ(paths[0], stem + "_unicode_vcal.vcs");
  EXPECT_EQ(paths[1], stem + "_unicode_ical.ics");
  EXPECT_EQ(paths[2], stem + "_ansi_vcal.vcs");
  EXPECT_EQ(paths[3], stem + "_ansi_ical.ics");
  const std::string ansi = Read(paths[3]);
  EXPECT_EQ(ansi.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
  EXPECT_NE(ansi.find("BEGIN:VTODO\r\n"), std::string::npos);
  // The "unicode" iCalendar file is UTF-8 without a byte-order mark, the
  // vCalendar one UTF-16 with it.
  EXPECT_EQ(Read(paths[1]).rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
  EXPECT_EQ(Read(paths[0]).substr(0, 2), "\xFF\xFE");
  // The single export keeps its name; a key keeps letters, digits and "-".
  EXPECT_EQ(PlanWriteCalendarFiles(*window, u"A-00000012", {u"x"}, {u"y"}, true)[1],
            folder.Path().string() + "/Dovra - plan_A-00000012_unciode_ical.ics");
  EXPECT_EQ(PlanFileKey(u"a/b c..é-1"), u"a_b_c___-1");
  EXPECT_EQ(PlanDefaultPeriodEnd(EncodeDate(2016, 1, 20)), EncodeDate(2016, 2, 29));
  EXPECT_EQ(PlanDefaultPeriodEnd(EncodeDate(2016, 12, 31)), EncodeDate(2017, 1, 31));
}

}  // namespace
}  // namespace dovra::testing
