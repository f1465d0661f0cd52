/*
 * Computes when a birth date next recurs and writes it as a pair of rows, an anniversary and a
 * calendar entry. BirthdayTables opens the three tables involved, and the child and main writers
 * both end in WriteBirthday, which does the posting. The person's save time serves as now
 * throughout, so one save dates its rows alike. The remaining functions read the notice setting
 * and the owners' alert flag, moving the cursor of the tables they are given or share.
 */
#include "app/modules/people/PeopleAnniversary.h"

#include <algorithm>

#include "app/modules/calendar/PlanReference.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/people/hv9200.h"
#include "app/system/CalendarRows.h"
#include "app/system/hv9000.h"

namespace dovra {

namespace {

// Returns the table it was given, so that opening can stand inside an initialiser.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (!t.Active()) t.Open();
  return t;
}

}  // namespace

platform::TDateTime proc_anniversary(platform::TDateTime vpd_date, platform::TDateTime now) {
  int y = 0, m = 0, d = 0, ny = 0, nm = 0, nd = 0;
  platform::DecodeDate(vpd_date, y, m, d);
  platform::DecodeDate(now, ny, nm, nd);
  // The day is cut to the month's length for each year anew: born 29 February 2000, the result is
  // 28 February in 2015 and 29 February in 2016.
  const auto inYear = [&](int year) {
    return platform::EncodeDate(year, m, std::min(d, platform::DaysInAMonth(year, m)));
  };
  const platform::TDateTime next = inYear(ny);
  // For a birthday on 10 March, now at 10 March 00:00 still gives this year, while 10 March 10:00
  // gives next year.
  return now > next ? inYear(ny + 1) : next;
}

bool IsBirthDate(platform::TDateTime date) {
  return date >= platform::EncodeDate(1900, 1, 2);
}

// The result holds references, so both modules must outlive it.
TBirthdayTables BirthdayTables(Tdm9200& people, Tdm9600& calendar) {
  return {.Anniversaries = Opened(*people.tbhv_peop_anni),
          .Calendar = Opened(*calendar.tbhv_plan_hist),
          .Counters = Opened(*calendar.tbhv_plan_reference)};
}

// The order matters: the anniversary's id can be read once its row is posted, and the calendar row
// needs that id.
int32_t WriteBirthday(const TBirthdayTables& to, const TBirthday& b) {
  const platform::TDateTime next = proc_anniversary(b.Born, b.Saved);
  dve::TDVETable& anni = to.Anniversaries;
  anni.Append();
  anni.FieldByName(u"hv_peop_anni_hist_id")->SetAsInteger(b.PersonId);
  anni.FieldByName(u"hv_peop_anni_name")->SetAsString(b.Name);
  anni.FieldByName(u"hv_peop_anni_type")->SetAsString(b.Type);
  anni.FieldByName(u"hv_peop_anni_owner_id")->SetAsInteger(b.OwnerId);
  anni.FieldByName(u"hv_peop_anni_date")->SetAsDateTime(next);
  // Dates count in days, so with next on 10 March and 5 days' notice the alert date is 5 March.
  anni.FieldByName(u"hv_peop_anni_info_date")->SetAsDateTime(next - b.LeadDays);
  anni.FieldByName(u"hv_peop_anni_info_done")->SetAsBoolean(false);
  anni.Post();
  const int32_t id = anni.FieldByName(u"hv_peop_anni_id")->AsInteger();
  TCalendarRow row = AnniversaryRow({.Name = b.Name,
                                     .Next = next,
                                     .Born = b.Born,
                                     .Registered = b.Saved,
                                     .LeadDays = b.LeadDays,
                                     .OwnerId = b.OwnerId,
                                     .PersonId = b.PersonId,
                                     .AnniversaryId = id});
  row.Reference = proc_CalcReference(to.Counters, u"P");
  AppendCalendarRow(to.Calendar, row);
  return id;
}

// Makes no IsBirthDate test, unlike the main birthdays, so a call writes both rows whatever the
// date; the caller decides whether the child has one.
void WriteChildBirthday(const TBirthdayTables& to, const TPersonBirthdays& p, const std::u16string& child,
                        platform::TDateTime born) {
  WriteBirthday(to, {.Type = kAnniChild,
                     .Name = child + u" " + p.Last,
                     .Born = born,
                     .PersonId = p.PersonId,
                     .OwnerId = p.OwnerId,
                     .Saved = p.Saved,
                     .LeadDays = p.LeadDays});
}

void WriteMainBirthdays(const TBirthdayTables& to, const TPersonBirthdays& p) {
  // The birth date alone decides whether rows are written. The partner's rows carry the person's
  // own id, and the type tells the two apart.
  const auto write = [&](const char16_t* type, const std::u16string& first, platform::TDateTime born) {
    if (!IsBirthDate(born)) return;
    WriteBirthday(to, {.Type = type,
                       .Name = first + u" " + p.Last,
                       .Born = born,
                       .PersonId = p.PersonId,
                       .OwnerId = p.OwnerId,
                       .Saved = p.Saved,
                       .LeadDays = p.LeadDays});
  };
  write(kAnniMain, p.First, p.Born);
  write(kAnniPartner, p.Partner, p.PartnerBorn);
}

// The 5 stands in for a missing module, table, row or value. A stored number is forced into range,
// so -3 gives 0 and 40 gives 10.
int32_t PeopleSignalDays() {
  if (!dm9000 || !dm9000->tbhv_syst_master) return 5;
  dve::TDVETable& m = Opened(*dm9000->tbhv_syst_master);
  m.First();
  if (m.IsEmpty() || m.FieldByName(u"hv_syst_master_peop_signal")->IsNull()) return 5;
  return std::clamp(m.FieldByName(u"hv_syst_master_peop_signal")->AsInteger(), 0, 10);
}

void owner_empty_to_true(dve::TDVETable& owners) {
  Opened(owners);
  for (owners.First(); !owners.Eof(); owners.Next()) {
    // Rows that already hold a value are skipped before Edit, so they are not written again.
    if (!owners.FieldByName(u"hv_syst_owner_anniyn")->IsNull()) continue;
    owners.Edit();
    owners.FieldByName(u"hv_syst_owner_anniyn")->SetAsBoolean(true);
    owners.Post();
  }
}

// The default of true covers a missing owner only; an owner whose flag holds no value is the
// business of owner_empty_to_true.
bool Find_Owner_Anni_yn(dve::TDVETable& owners, int32_t vgi_owner_id) {
  Opened(owners);
  for (owners.First(); !owners.Eof(); owners.Next())
    if (owners.FieldByName(u"hv_syst_owner_id")->AsInteger() == vgi_owner_id)
      return owners.FieldByName(u"hv_syst_owner_anniyn")->AsBoolean();
  return true;
}

}  // namespace dovra
