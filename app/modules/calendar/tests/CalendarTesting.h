// What the calendar's tests share: a copy of the built master with the
// English texts, dm9600 open on it, and the calendar fixture's rows:
// Dentist (Health, Anna, "Room 4") on Thursday 5 March 2026 09:30 to
// 10:30; Yoga on the five Mondays of March 2026, 18:00 to 19:00; Anna
// born 12 March 1980, Ben born 29 February 1988, the owner's row born
// 5 March 1975; the document Passport renewal on 20 March 2026; the to-do
// Tax return on 31 March 2026. The test clock stands on 5 March 2026 10:00.
#pragma once

#include <memory>
#include <string>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/hv9600.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

struct TPlanRow {
  std::u16string Catg{};
  platform::TDateTime At = 0;
  platform::TDateTime End = 0;
  platform::TDateTime Origin = 0;
  std::u16string Desc{};
  std::u16string Info{};
  int32_t TypeId = 0;  // 0: none
  int32_t OwnerId = 0;
  int32_t Link1 = 0;  // person, document or to-do
  int32_t Link2 = 0;  // the anniversary row
};

// Paris time for a test suite, whose files' zones are converted to it;
// Leave gives the process back the zone it had.
struct TParisTime {
  static void Enter();
  static void Leave();
};

struct CalendarFixture : ServicesFixture {
  // The master's copy with dm9600 open, no calendar rows.
  CalendarFixture();
  ~CalendarFixture() override;
  // The fixture's rows; the ids of Dentist, the type Health and Anna.
  void AddFixtureRows();
  int32_t AddRow(const TPlanRow& row);
  int32_t AddType(const std::u16string& name);
  int32_t AddOwner(const std::u16string& name);
  void Exec(const std::u16string& sql);

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9600> dm;
  int32_t Dentist = 0, Health = 0, Anna = 0, Owner = 0, Ben = 0, Passport = 0, TaxReturn = 0;
};

// The fixture's rows behind the calendar panel of a main window of
// 1280 x 800, its texts walked and the panel opened.
struct PlanPanelFixture : CalendarFixture {
  PlanPanelFixture();
  ~PlanPanelFixture() override;
  std::unique_ptr<TPlanPanel> panel;
};

// 5 March 2026 10:00.
platform::TDateTime FixtureToday();

}  // namespace dovra::testing
