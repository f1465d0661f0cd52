// What the people's tests share: a copy of the built master with the
// English texts, dm9600 and dm9200 open on it, the test clock on Tuesday
// 10 March 2015 10:00, and the people fixture's rows: owners Anna
// (anniversaries on) and Ben (off), the category Family, the phone types
// Home, Work and Cell, the country France; Tom Miller (M-00000001, born
// 11 March 1980, partner Eva born 5 May 1970, children Lea 1 June 2010 and
// Max 2 July 2012, owner Anna) and Ann Zed (Z-00000001, no date); the
// owner's birthday row (-99).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/people/hv9200.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

struct TPersonRow {
  std::u16string Reference{}, Last{}, First{}, Partner{};
  platform::TDateTime Born = 0, PartnerBorn = 0;
  int32_t OwnerId = 0, CountryId = 0, CategoryId = 0, Phone1Id = 0, Phone2Id = 0;
  bool Image = false;
};

struct PeopleFixture : ServicesFixture {
  // The master's copy with the modules open and no person.
  PeopleFixture();
  ~PeopleFixture() override;
  // The fixture's rows (Tom, Ann, their look-ups and the owner's row).
  void AddFixtureRows();
  int32_t AddPerson(const TPersonRow& row);
  int32_t AddChild(int32_t person, const std::u16string& name, platform::TDateTime born, int32_t num,
                   bool stored = true);
  int32_t Count(const std::u16string& table, const std::u16string& where = {});
  std::vector<std::u16string> Rows(const std::u16string& sql) { return SelectRows(sql); }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9600> calendar;
  std::unique_ptr<Tdm9200> dm;
  int32_t Anna = 0, Ben = 0, France = 0, Family = 0, Home = 0, Work = 0, Cell = 0, Tom = 0, Ann = 0;
};

// 10 March 2015 10:00.
platform::TDateTime FixtureNow();
platform::TDateTime Day(int y, int m, int d);

}  // namespace dovra::testing
