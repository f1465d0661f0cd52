// The people's anniversaries: each birth date a person record stores (the
// person's, the partner's, each child's) is a row of hv_peop_anni holding
// its next occurrence, followed by a calendar row "P" that points at it,
// so birthdays show in the calendar and the alerts can move both on. The
// owners' flag hv_syst_owner_anniyn decides only whether they are alerted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/DVETable.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

class Tdm9200;
class Tdm9600;

// The next anniversary of the date as of now, at midnight: this year's
// (29 February as the 28th outside leap years), or next year's once now
// lies past that midnight, so today's goes to next year.
platform::TDateTime proc_anniversary(platform::TDateTime vpd_date, platform::TDateTime now);

// The first birth date that is a date: 1 January 1900 and earlier stand
// for none.
bool IsBirthDate(platform::TDateTime date);

// The kinds of hv_peop_anni_type.
inline constexpr char16_t kAnniMain[] = u"Main";
inline constexpr char16_t kAnniPartner[] = u"Partner";
inline constexpr char16_t kAnniChild[] = u"Child";

// One birthday to write for a person.
struct TBirthday {
  const char16_t* Type = kAnniMain;
  std::u16string Name{};  // first name (or the child's), a blank, the last name
  platform::TDateTime Born = 0;
  int32_t PersonId = 0, OwnerId = 0;
  platform::TDateTime Saved = 0;  // the save's date and time, the "now" of the rule
  int32_t LeadDays = 5;           // the advance notice, 0 to 10
};

// Where the birthdays are written: the anniversaries, the calendar rows and
// the calendar's counters, all open.
struct TBirthdayTables {
  dve::TDVETable& Anniversaries;
  dve::TDVETable& Calendar;
  dve::TDVETable& Counters;
};
TBirthdayTables BirthdayTables(Tdm9200& people, Tdm9600& calendar);

// Posts the anniversary, reads its id, then posts its calendar row with a
// new "P" reference; the anniversary's id. The caller holds the
// transaction that keeps the pair whole.
int32_t WriteBirthday(const TBirthdayTables& to, const TBirthday& b);

// A person as its birthdays need it.
struct TPersonBirthdays {
  int32_t PersonId = 0, OwnerId = 0;
  std::u16string First{}, Partner{}, Last{};  // as stored ("-" for none)
  platform::TDateTime Born = 0, PartnerBorn = 0;
  platform::TDateTime Saved = 0;
  int32_t LeadDays = 5;
};

// The child's birthday, written by the save right after it attaches the
// child row.
void WriteChildBirthday(const TBirthdayTables& to, const TPersonBirthdays& p, const std::u16string& child,
                        platform::TDateTime born);
// The person's and the partner's, each for a birth date from 2 January
// 1900 on; written after the children.
void WriteMainBirthdays(const TBirthdayTables& to, const TPersonBirthdays& p);

// The advance notice of the settings, 0 to 10 (5 without a setting).
int32_t PeopleSignalDays();

// Every owner whose anniversary flag holds no value gets true; true and
// false stay. The table is opened when closed.
void owner_empty_to_true(dve::TDVETable& owners);
// The flag of the owner of that id, walked from the first row (the table
// left on the row found, or past the last); true for an unknown id.
bool Find_Owner_Anni_yn(dve::TDVETable& owners, int32_t vgi_owner_id);

}  // namespace dovra
