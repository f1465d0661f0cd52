/*
 * Checks how a birth date becomes its next anniversary and how the birthdays of a person, partner
 * and child are written as anniversary rows with matching calendar rows. The rule itself is tested
 * on plain dates; the writing is tested on the fixture's tables, by saving birthdays and reading
 * both tables back for one person. The two lists of rows are compared by position, so the order of
 * the write calls is part of what is expected. The last test covers the owner's flag: filling it
 * where it is null, and looking it up.
 */
#include <gtest/gtest.h>

#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/hv1210.h"
#include "app/modules/people/tests/PeopleTesting.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {
namespace {

using platform::TDateTime;

// A day plus a fraction of a day: without h the result is that day's midnight, which the rule
// treats differently from a later hour.
TDateTime At(int y, int m, int d, int h = 0) {
  return Day(y, m, d) + platform::EncodeTime(h, 0, 0, 0);
}

TEST(PeopleAnniversaryRule, NextOccurrenceAsOfNow) {
  // Next is the birthday in Now's year unless its midnight lies before Now, and otherwise the one
  // in the following year. Born on 29 February, seen from 27 February 2015, gives 28 February
  // 2015; ten hours into that 28th the year moves on, and 2016 has a 29th again.
  struct Case {
    TDateTime Now, Born, Next;
  };
  const Case cases[] = {
      {At(2015, 3, 10, 10), Day(1980, 3, 10), Day(2016, 3, 10)},  // today counts as passed
      {At(2015, 3, 10, 10), Day(1980, 3, 11), Day(2015, 3, 11)},
      {At(2015, 2, 27), Day(1984, 2, 29), Day(2015, 2, 28)},  // no 29th this year
      {At(2015, 2, 28, 10), Day(1984, 2, 29), Day(2016, 2, 29)},
      {At(2015, 2, 28), Day(1984, 2, 29), Day(2015, 2, 28)},  // its very midnight is not past
      {At(2015, 12, 31, 23), Day(2001, 1, 1), Day(2016, 1, 1)},
      {At(2015, 12, 31, 23), Day(2001, 12, 31), Day(2016, 12, 31)},
  };
  for (const Case& c : cases) EXPECT_EQ(proc_anniversary(c.Born, c.Now), c.Next) << c.Now << " " << c.Born;
}

// The anniversaries with their calendar rows, in the order written.
struct TWritten {
  // Date is the next occurrence and Info the day the notice is due, not a text.
  std::u16string Type, Name;
  TDateTime Date, Info;
  int32_t Id, Owner;
  bool Done;
};
// At is the next occurrence, Origin the birth date it comes from, and Anniversary the id of the
// anniversary row it belongs to.
struct TPlanRowRead {
  std::u16string Catg, Reference, Desc, Info;
  TDateTime At, End, Alert, Origin;
  int32_t Owner, Person, Anniversary;
  bool Done;
};

struct PeopleAnniversaries : PeopleFixture {
  std::vector<TWritten> Anniversaries(int32_t person) {
    std::vector<TWritten> out;
    dve::TDVETable& t = *dm->tbhv_peop_anni;
    t.Refresh();
    for (t.First(); !t.Eof(); t.Next()) {
      // The fixture's own rows and those of people added by earlier cases are in the same table,
      // so only the person's id separates them.
      if (t.FieldByName(u"hv_peop_anni_hist_id")->AsInteger() != person) continue;
      out.push_back({.Type = t.FieldByName(u"hv_peop_anni_type")->AsWideString(),
                     .Name = t.FieldByName(u"hv_peop_anni_name")->AsWideString(),
                     .Date = t.FieldByName(u"hv_peop_anni_date")->AsDateTime(),
                     .Info = t.FieldByName(u"hv_peop_anni_info_date")->AsDateTime(),
                     .Id = t.FieldByName(u"hv_peop_anni_id")->AsInteger(),
                     .Owner = t.FieldByName(u"hv_peop_anni_owner_id")->AsInteger(),
                     .Done = t.FieldByName(u"hv_peop_anni_info_done")->AsBoolean()});
    }
    return out;
  }
  // Reads in the same way as Anniversaries, so entry i here can be compared with entry i there.
  std::vector<TPlanRowRead> PlanRows(int32_t person) {
    std::vector<TPlanRowRead> out;
    dve::TDVETable& t = *calendar->tbhv_plan_hist;
    t.Refresh();
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName(u"hv_plan_hist_link_peop_id")->AsInteger() != person) continue;
      out.push_back({.Catg = t.FieldByName(u"hv_plan_hist_catg")->AsWideString(),
                     .Reference = t.FieldByName(u"hv_plan_hist_reference")->AsWideString(),
                     .Desc = t.FieldByName(u"hv_plan_hist_desc")->AsWideString(),
                     .Info = t.FieldByName(u"hv_plan_hist_info")->AsWideString(),
                     .At = t.FieldByName(u"hv_plan_hist_datetime")->AsDateTime(),
                     .End = t.FieldByName(u"hv_plan_hist_end_datetime")->AsDateTime(),
                     .Alert = t.FieldByName(u"hv_plan_hist_alert_datetime")->AsDateTime(),
                     .Origin = t.FieldByName(u"hv_plan_hist_org_datetime")->AsDateTime(),
                     .Owner = t.FieldByName(u"hv_plan_hist_owner_id")->AsInteger(),
                     .Person = t.FieldByName(u"hv_plan_hist_link_peop_id")->AsInteger(),
                     .Anniversary = t.FieldByName(u"hv_plan_hist_link_anni_id")->AsInteger(),
                     .Done = t.FieldByName(u"hv_plan_hist_alert_done")->AsBoolean()});
    }
    return out;
  }
  // Owner, names and saving time are fixed, so a case varies only by the dates and the notice
  // days. Saved stands for now, which makes the expected years independent of the day the test
  // runs.
  TPersonBirthdays Person(int32_t id, TDateTime born, TDateTime partnerBorn, int32_t lead = 5) {
    return {.PersonId = id,
            .OwnerId = Anna,
            .First = u"Tom",
            .Partner = u"Eva",
            .Last = u"Miller",
            .Born = born,
            .PartnerBorn = partnerBorn,
            .Saved = FixtureNow(),
            .LeadDays = lead};
  }
};

TEST_F(PeopleAnniversaries, EachBirthdayIsAnAnniversaryFollowedByItsOwnCalendarRow) {
  AddFixtureRows();
  // The fixture may already hold calendar rows of category P, so the test checks the increase and
  // not the total.
  const int32_t before = Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'P'");
  const int32_t id = AddPerson({.Reference = u"M-00000002", .Last = u"Miller", .First = u"Tom"});
  const TBirthdayTables to = BirthdayTables(*dm, *calendar);
  const TPersonBirthdays p = Person(id, Day(1980, 3, 11), Day(1970, 5, 5));
  // The child is written before the main call, which writes the person and then the partner. The
  // expected order Child, Main, Partner below follows from that.
  WriteChildBirthday(to, p, u"Lea", Day(2010, 6, 1));
  WriteMainBirthdays(to, p);

  const std::vector<TWritten> anni = Anniversaries(id);
  ASSERT_EQ(anni.size(), 3u);
  const std::pair<std::u16string, std::u16string> kinds[] = {
      {u"Child", u"Lea Miller"}, {u"Main", u"Tom Miller"}, {u"Partner", u"Eva Miller"}};
  const TDateTime next[] = {Day(2015, 6, 1), Day(2015, 3, 11), Day(2015, 5, 5)};
  const TDateTime born[] = {Day(2010, 6, 1), Day(1980, 3, 11), Day(1970, 5, 5)};
  const std::vector<TPlanRowRead> plan = PlanRows(id);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'P'"), before + 3);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(anni[i].Type, kinds[i].first);
    EXPECT_EQ(anni[i].Name, kinds[i].second);
    EXPECT_EQ(anni[i].Date, next[i]);
    // Dates count in days, so subtracting 5 goes back five days: 11 March 2015 gives a notice on 6
    // March, and 1 June gives 27 May.
    EXPECT_EQ(anni[i].Info, next[i] - 5);
    EXPECT_EQ(anni[i].Owner, Anna);
    EXPECT_FALSE(anni[i].Done);
    EXPECT_EQ(plan[i].Catg, u"P");
    EXPECT_EQ(plan[i].Desc, u"");
    EXPECT_EQ(plan[i].Info, kinds[i].second);
    EXPECT_EQ(plan[i].At, next[i]);
    EXPECT_EQ(plan[i].End, next[i]);
    EXPECT_EQ(plan[i].Alert, next[i] - 5);
    EXPECT_EQ(plan[i].Origin, born[i]);
    EXPECT_EQ(plan[i].Owner, Anna);
    EXPECT_EQ(plan[i].Anniversary, anni[i].Id);
    // The two flags differ on purpose of the check: the anniversary starts as not done, while its
    // calendar row starts with the alert already marked done.
    EXPECT_TRUE(plan[i].Done);
  }
  // Consecutive references of the letter P.
  for (size_t i = 1; i < 3; ++i) {
    // The number after the two characters "P-" is compared as an integer, so leading zeros do not
    // matter: 00000007 must be followed by 00000008.
    int32_t a = 0, b = 0;
    ASSERT_TRUE(plan[i - 1].Reference.starts_with(u"P-"));
    ASSERT_TRUE(platform::TryStrToInt(plan[i - 1].Reference.substr(2), a));
    ASSERT_TRUE(platform::TryStrToInt(plan[i].Reference.substr(2), b));
    EXPECT_EQ(b, a + 1);
  }
}

TEST_F(PeopleAnniversaries, TheNoticeDaysAndTheEmptyDate) {
  AddFixtureRows();
  const TBirthdayTables to = BirthdayTables(*dm, *calendar);
  struct Case {
    TDateTime Born, PartnerBorn;
    int32_t Lead;
    size_t Rows;
    TDateTime Info;  // of the first
  };
  // 1 January 1900 stands for no birthday and writes no row, and so does 30 December 1899, the
  // zero of TDateTime. 2 January 1900 is a real date: its next occurrence is 2 January 2016, and 5
  // days earlier is 28 December 2015.
  const Case cases[] = {
      {Day(1980, 3, 11), Day(1900, 1, 1), 0, 1, Day(2015, 3, 11)},
      {Day(1980, 3, 11), Day(1900, 1, 1), 10, 1, Day(2015, 3, 1)},
      {Day(1900, 1, 1), Day(1970, 5, 5), 5, 1, Day(2015, 4, 30)},  // the partner's only
      {Day(1900, 1, 2), Day(1899, 12, 30), 5, 1, Day(2015, 12, 28)},
      {Day(1900, 1, 1), Day(1900, 1, 1), 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Born);
    // A new person for each case, so rows written by the cases before do not enter the counts.
    const int32_t id = AddPerson({.Last = u"Miller", .First = u"Tom"});
    WriteMainBirthdays(to, Person(id, c.Born, c.PartnerBorn, c.Lead));
    const std::vector<TWritten> anni = Anniversaries(id);
    ASSERT_EQ(anni.size(), c.Rows);
    ASSERT_EQ(PlanRows(id).size(), c.Rows);
    if (c.Rows) {
      EXPECT_EQ(anni[0].Info, c.Info);
      EXPECT_EQ(PlanRows(id)[0].Alert, c.Info);
    }
  }
}

TEST_F(PeopleAnniversaries, TheOwnersFlag) {
  AddFixtureRows();
  dve::TDVETable& owners = *system->tbhv_syst_owner;
  // Adds an owner whose flag is null and returns its id, read from the row the table stands on
  // after the post.
  const int32_t unset = [&] {
    owners.Append();
    owners.FieldByName(u"hv_syst_owner_desc")->SetAsString(u"Cleo");
    owners.FieldByName(u"hv_syst_owner_anniyn")->Clear();
    owners.Post();
    return owners.FieldByName(u"hv_syst_owner_id")->AsInteger();
  }();
  ASSERT_EQ(Count(u"hv_syst_owner", u"hv_syst_owner_anniyn IS NULL"), 1);
  // The start reaches it through the person form's slot.
  ASSERT_FALSE(window->owner_empty_to_true);
  // Constructing the form is what fills the window's slot, so the slot is empty before this line
  // and can be called after it.
  Tfm1210 form(nullptr);
  ASSERT_TRUE(window->owner_empty_to_true);
  window->owner_empty_to_true(window.get());
  EXPECT_EQ(Count(u"hv_syst_owner", u"hv_syst_owner_anniyn IS NULL"), 0);
  EXPECT_TRUE(Find_Owner_Anni_yn(owners, unset));
  EXPECT_TRUE(Find_Owner_Anni_yn(owners, Anna));
  EXPECT_FALSE(Find_Owner_Anni_yn(owners, Ben));  // false stays
  // The lookup leaves the table on the owner it found.
  EXPECT_EQ(owners.FieldByName(u"hv_syst_owner_id")->AsInteger(), Ben);
  // An owner that does not exist counts as wanting anniversaries, and the search ends past the
  // last row.
  EXPECT_TRUE(Find_Owner_Anni_yn(owners, 999));
  EXPECT_TRUE(owners.Eof());
}

}  // namespace
}  // namespace dovra::testing
