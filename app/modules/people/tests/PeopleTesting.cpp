/*
 * Sets up what the people tests run on: an opened master, a window in English, a clock that stands
 * at a fixed moment, and the calendar and people modules with their tables open. AddFixtureRows
 * then adds the look-ups, counters, persons and birthdays, and keeps their ids in the fixture for
 * the tests to use. It has to run before AddPerson is called with ids left at zero, because those
 * fall back to the ids it stored. Some rows are written through the tables and some by SQL, so a
 * table already open is refreshed after an SQL change.
 */
#include "app/modules/people/tests/PeopleTesting.h"

#include "app/modules/people/PeopleAnniversary.h"
#include "app/system/CalendarRows.h"
#include "app/system/LookUpRows.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {

platform::TDateTime Day(int y, int m, int d) {
  return platform::EncodeDate(y, m, d);
}

// The day before Tom's birthday on 11 March, so his next one falls within the five days of lead
// time used in the tests.
platform::TDateTime FixtureNow() {
  return Day(2015, 3, 10) + platform::EncodeTime(10, 0, 0, 0);
}

// The system comes first, as the modules work on its database. Clock and window get the same
// moment, so code that asks either one sees the same day.
PeopleFixture::PeopleFixture() {
  system = OpenMaster(folder);
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->proc_load_multi_language(u"EN");
  seams.clock.SetNow(FixtureNow());
  window->vgd_today = FixtureNow();
  // Without an owner component the unique_ptr alone decides when the module is destroyed.
  calendar = std::make_unique<Tdm9600>(nullptr);
  calendar->DoCreate();
  dm = std::make_unique<Tdm9200>(nullptr);
  dm->DoCreate();
  // Walks the components of both modules and opens those that are tables; the cast gives null for
  // queries and the rest, which stay closed.
  for (platform::TDataModule* m :
       {static_cast<platform::TDataModule*>(calendar.get()), static_cast<platform::TDataModule*>(dm.get())})
    for (int32_t i = 0; i < m->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(m->Components(i))) t->Open();
}

// Takes things down in the reverse order: the modules go while the system is still there. Spelling
// it out keeps the order independent of how the members are declared.
PeopleFixture::~PeopleFixture() {
  dm.reset();
  calendar.reset();
  window.reset();
  system.reset();
}

// Returns -1 when no number can be read, which no real count equals, so a failed query cannot pass
// for an empty table.
int32_t PeopleFixture::Count(const std::u16string& table, const std::u16string& where) {
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT COUNT(*) FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
  int32_t n = -1;
  if (rows.empty() || !platform::TryStrToInt(rows[0], n)) return -1;
  return n;
}

// Fills each field a caller leaves out: "-" for text, 1 January 1900 for a date, and the fixture's
// own Anna, France, Family, Home and Work for ids of zero. Ann is made this way from a reference
// and two names.
int32_t PeopleFixture::AddPerson(const TPersonRow& r) {
  dve::TDVETable& t = *dm->tbhv_peop_hist;
  t.Append();
  const auto text = [&](const char16_t* field, const std::u16string& value) {
    t.FieldByName(field)->SetAsString(value.empty() ? u"-" : value);
  };
  text(u"hv_peop_hist_reference", r.Reference);
  text(u"hv_peop_hist_last", r.Last);
  text(u"hv_peop_hist_first1", r.First);
  text(u"hv_peop_hist_first2", r.Partner);
  // TPersonRow sets none of these here, so they all get the dash.
  for (const char16_t* f :
       {u"hv_peop_hist_address1", u"hv_peop_hist_address2", u"hv_peop_hist_zipcode", u"hv_peop_hist_city",
        u"hv_peop_hist_state", u"hv_peop_hist_phone1_num", u"hv_peop_hist_phone2_num", u"hv_peop_hist_email",
        u"hv_peop_hist_website", u"hv_peop_hist_info"})
    text(f, {});
  t.FieldByName(u"hv_peop_hist_birthdate1")->SetAsDateTime(r.Born ? r.Born : Day(1900, 1, 1));
  t.FieldByName(u"hv_peop_hist_birthdate2")->SetAsDateTime(r.PartnerBorn ? r.PartnerBorn : Day(1900, 1, 1));
  t.FieldByName(u"hv_peop_hist_owner_id")->SetAsInteger(r.OwnerId ? r.OwnerId : Anna);
  t.FieldByName(u"hv_peop_hist_coun_id")->SetAsInteger(r.CountryId ? r.CountryId : France);
  t.FieldByName(u"hv_peop_hist_catg_id")->SetAsInteger(r.CategoryId ? r.CategoryId : Family);
  t.FieldByName(u"hv_peop_hist_phone1_id")->SetAsInteger(r.Phone1Id ? r.Phone1Id : Home);
  t.FieldByName(u"hv_peop_hist_phone2_id")->SetAsInteger(r.Phone2Id ? r.Phone2Id : Work);
  t.FieldByName(u"hv_peop_hist_register_datetime")->SetAsDateTime(FixtureNow());
  t.FieldByName(u"hv_peop_hist_inputtype")->SetAsString(u"Manual");
  t.FieldByName(u"hv_peop_hist_image_yn")->SetAsBoolean(r.Image);
  t.Post();
  // After the post the table still stands on the new row, so its id can be read from there.
  return t.FieldByName(u"hv_peop_hist_id")->AsInteger();
}

// Stores the values just as given, without defaults, so tests can make pending rows (person 0,
// stored false) or numbers that fit no slot.
int32_t PeopleFixture::AddChild(int32_t person, const std::u16string& name, platform::TDateTime born, int32_t num,
                                bool stored) {
  dve::TDVETable& t = *dm->tbhv_peop_child;
  t.Append();
  t.FieldByName(u"hv_peop_child_hist_id")->SetAsInteger(person);
  t.FieldByName(u"hv_peop_child_name")->SetAsString(name);
  t.FieldByName(u"hv_peop_child_birthdate")->SetAsDateTime(born);
  t.FieldByName(u"hv_peop_child_status")->SetAsBoolean(stored);
  t.FieldByName(u"hv_peop_child_num")->SetAsInteger(num);
  t.Post();
  return t.FieldByName(u"hv_peop_child_id")->AsInteger();
}

// The order counts: look-ups give the ids that AddPerson needs, and the persons must exist before
// their birthdays are linked to them.
void PeopleFixture::AddFixtureRows() {
  dve::TDVETable& owners = *system->tbhv_syst_owner;
  if (!owners.Active()) owners.Open();
  Anna = LookUpOrMake(owners, kOwnerColumns, u"Anna");
  Ben = LookUpOrMake(owners, kOwnerColumns, u"Ben");
  // Anna with alerts and Ben without give the tests one owner of each kind.
  for (const auto& [id, on] : {std::pair{Anna, true}, std::pair{Ben, false}})
    ExecuteSql(u"UPDATE hv_syst_owner SET hv_syst_owner_anniyn = " + std::u16string(on ? u"true" : u"false") +
               u" WHERE hv_syst_owner_id = " + platform::IntToStr(id));
  owners.Refresh();
  dve::TDVETable& countries = *system->tbhv_syst_coun;
  if (!countries.Active()) countries.Open();
  France = LookUpOrMake(countries, kCountryColumns, u"France");
  Family = LookUpOrMake(*dm->tbhv_peop_catg, {.Desc = u"hv_peop_catg_desc", .Id = u"hv_peop_catg_id"}, u"Family");
  const TLookUpColumns phones{.Desc = u"hv_peop_phone_desc", .Id = u"hv_peop_phone_id"};
  Home = LookUpOrMake(*dm->tbhv_peop_phone, phones, u"Home");
  Work = LookUpOrMake(*dm->tbhv_peop_phone, phones, u"Work");
  Cell = LookUpOrMake(*dm->tbhv_peop_phone, phones, u"Cell");
  // Clears every counter and sets only M and Z, both to 2, because Tom and Ann take number 1 of
  // these letters below. Any other letter is left without a row, as a test of a first reference
  // needs.
  ExecuteSql(u"DELETE FROM hv_peop_reference");
  for (const char16_t* letter : {u"M", u"Z"})
    ExecuteSql(u"INSERT INTO hv_peop_reference (hv_peop_reference_char, hv_peop_reference_numb) VALUES ('" +
               std::u16string(letter) + u"', 2)");
  dm->tbhv_peop_reference->Refresh();
  Tom = AddPerson({.Reference = u"M-00000001",
                   .Last = u"Miller",
                   .First = u"Tom",
                   .Partner = u"Eva",
                   .Born = Day(1980, 3, 11),
                   .PartnerBorn = Day(1970, 5, 5),
                   .Image = true});
  // Ann has no birth dates and gets no birthday rows, so the ones linked to a person here are all
  // Tom's.
  Ann = AddPerson({.Reference = u"Z-00000001", .Last = u"Zed", .First = u"Ann"});
  AddChild(Tom, u"Lea", Day(2010, 6, 1), 1);
  AddChild(Tom, u"Max", Day(2012, 7, 2), 2);
  const TBirthdayTables to = BirthdayTables(*dm, *calendar);
  const TPersonBirthdays tom{.PersonId = Tom,
                             .OwnerId = Anna,
                             .First = u"Tom",
                             .Partner = u"Eva",
                             .Last = u"Miller",
                             .Born = Day(1980, 3, 11),
                             .PartnerBorn = Day(1970, 5, 5),
                             .Saved = FixtureNow(),
                             .LeadDays = 5};
  // Children before parents, as a person save writes them. Together this makes four birthdays and
  // four calendar rows for Tom, the number the tests start from.
  WriteChildBirthday(to, tom, u"Lea", Day(2010, 6, 1));
  WriteChildBirthday(to, tom, u"Max", Day(2012, 7, 2));
  WriteMainBirthdays(to, tom);
  // The owner's own birthday row.
  TCalendarRow owner = AnniversaryRow({.Name = u"Owner",
                                       .Next = Day(2015, 8, 1),
                                       .Born = Day(1975, 8, 1),
                                       .Registered = FixtureNow(),
                                       .OwnerId = -99,
                                       .PersonId = -99,
                                       .AnniversaryId = -99});
  owner.Reference = u"Dovra";
  // Only the calendar gets this row; its person id of -99 belongs to nobody in the table, so
  // rebuilding Tom's birthdays must leave it in place.
  AppendCalendarRow(*calendar->tbhv_plan_hist, owner);
}

}  // namespace dovra::testing
