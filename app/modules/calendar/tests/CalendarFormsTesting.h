// What the appointment forms' tests share: a copy of the master in English
// with the clock on Tuesday 5 January 2016 10:00 and confirmations on;
// Dentist (type Health, owner Anna, information "Room 4"), A-00000012,
// 5 January 2016 09:30 to 10:30 with its alert at 09:15; the calendar
// panel on its day page; the message window, and the main window's
// captions the forms read.
#pragma once

#include <string>
#include <vector>

#include "app/modules/calendar/tests/CalendarTesting.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {

platform::TDateTime At2016(int m, int d, int h = 0, int n = 0);

struct PlanFormsFixture : CalendarFixture {
  PlanFormsFixture();
  ~PlanFormsFixture() override;
  // The panel as the start installs it on the window, its overview detours
  // registered, in place of the fixture's own.
  struct TInstalled {};
  explicit PlanFormsFixture(TInstalled);

  // A series of appointments on those dates (times of day from the first's
  // start and end), with its rule and date rows; the series id, and the
  // calendar rows' ids in date order.
  int32_t AddSeries(const std::vector<platform::TDateTime>& starts, double hours, const std::u16string& desc,
                    std::vector<int32_t>* rows = nullptr);
  // The calendar table on that row.
  void Select(int32_t histId);
  // Message boxes answered by the button clicked; each box's text recorded.
  void Answer(const char16_t* button);
  std::vector<std::u16string> boxes;
  int32_t Count(const std::u16string& from);
  std::u16string Main(const char16_t* name);

  std::unique_ptr<TPlanPanel> panel;  // the fixture's own; empty when installed
  TPlanPanel* plan = nullptr;         // the panel either way

 private:
  void Make(bool installed);
};

}  // namespace dovra::testing
