// The person saves on copies of the master: references, look-ups, the
// sub-lists attached, the anniversaries rebuilt, and a failing step that
// leaves nothing of the save.
#include <gtest/gtest.h>

#include "app/modules/people/PeopleSave.h"
#include "app/modules/people/tests/PeopleTesting.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

using platform::TDateTime;

// Each test starts from the fixture's rows: Tom Miller with Eva, Lea and Max, Ann Zed, and
// reference counters for M and Z that both stand at 2. The helpers below build the input of a save
// and read its traces back through SQL.
struct PeopleSave : PeopleFixture {
  PeopleSave() { AddFixtureRows(); }
  // The blanks around Tom check that the save trims its text. Miller draws on the M counter, and
  // with both birth dates filled a save makes a birthday for the person and one for the partner.
  TPersonEntry Entry(const std::u16string& last = u"Miller") {
    return {.Last = last,
            .First = u" Tom ",
            .Partner = u"Eva",
            .Category = u"Family",
            .Phone1Type = u"Home",
            .Phone2Type = u"Work",
            .Country = u"France",
            .Owner = u"Anna",
            .Born = Day(1980, 3, 11),
            .PartnerBorn = Day(1970, 5, 5)};
  }
  // A TDateTime counts days, so 1.0 / 24 is one hour: the save happens at 11:00 on the fixture's
  // day, an hour after the fixture's rows were registered.
  TSaveMoment Moment() { return {.Now = FixtureNow() + 1.0 / 24, .LeadDays = 5}; }
  // Columns and values go into the statement as they stand, so a caller quotes its own text and
  // names the status column as false, which is what marks a row as pending.
  void Pending(const std::u16string& table, const std::u16string& columns, const std::u16string& values) {
    ExecuteSql(u"INSERT INTO " + table + u" (" + columns + u") VALUES (" + values + u")");
  }
  // Person 0, number 0 and status false make a pending child: it belongs to nobody until a person
  // save attaches and numbers it.
  void PendingChild(const std::u16string& name, TDateTime born) { AddChild(0, name, born, 0, false); }
  // Gives the row's text only when exactly one row comes back. Otherwise the result names the
  // count, such as "<0 rows>", so a failed comparison shows what the query found.
  std::u16string One(const std::u16string& sql) {
    const std::vector<std::u16string> rows = Rows(sql);
    return rows.size() == 1 ? rows[0] : u"<" + platform::IntToStr(static_cast<int64_t>(rows.size())) + u" rows>";
  }
  // Reads the number the next reference of this letter takes: with M at 2 the next one is
  // M-00000002. A letter without a row reads as "<0 rows>", which still compares equal before and
  // after a save that was rolled back.
  std::u16string Counter(const std::u16string& letter) {
    return One(u"SELECT hv_peop_reference_numb FROM hv_peop_reference WHERE hv_peop_reference_char = '" + letter +
               u"'");
  }
};

// The order of the cases matters, since each call moves a counter on. Empty text, a dash, a digit
// and the first letters É and Ω all draw on Z, so Z runs from 2 to 7 with zed last. O has no row
// at first and begins at 1, and small letters count with capitals.
TEST_F(PeopleSave, ReferencesByTheLastNamesFirstLetter) {
  dve::TDVETable& counters = *dm->tbhv_peop_reference;
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u"Z-00000002"},      {u"-", u"Z-00000003"},     {u"müller", u"M-00000002"},
      {u"Émile", u"Z-00000004"}, {u"1abc", u"Z-00000005"},  {u"Ωmega", u"Z-00000006"},
      {u"zed", u"Z-00000007"},   {u"Ortiz", u"O-00000001"}, {u"ortiz", u"O-00000002"},
  };
  for (const auto& [last, reference] : cases) EXPECT_EQ(PersonReference(counters, last), reference) << Utf8(last);
  // The counter is set behind the open table's back, so the refresh must come before the next call
  // or the table could still work from the old number.
  ExecuteSql(u"UPDATE hv_peop_reference SET hv_peop_reference_numb = 99999999 WHERE hv_peop_reference_char = 'M'");
  counters.Refresh();
  // At 99999999 the counter starts over: this call gives 00000000 and the one after it 00000001,
  // so the number keeps its eight digits.
  EXPECT_EQ(PersonReference(counters, u"Moss"), u"M-00000000");
  EXPECT_EQ(PersonReference(counters, u"Moss"), u"M-00000001");
  // The picture's file name is the reference in small letters between "peop_" and ".jpg".
  EXPECT_EQ(PersonPhotoName(u"M-00000001"), u"peop_m-00000001.jpg");
}

// One child, three addresses and one network wait as pending rows. The save must attach them to
// the new id, number them, and write the birthdays and their calendar rows.
TEST_F(PeopleSave, ANewPersonTakesThePendingRowsAndItsBirthdays) {
  PendingChild(u"Lea", Day(2010, 6, 1));
  Pending(u"hv_peop_wema", u"hv_peop_wema_type, hv_peop_wema_content, hv_peop_wema_status",
          u"'E', 'tom@example.org', false");
  Pending(u"hv_peop_wema", u"hv_peop_wema_type, hv_peop_wema_content, hv_peop_wema_status",
          u"'W', 'www.example.org', false");
  Pending(u"hv_peop_wema", u"hv_peop_wema_type, hv_peop_wema_content, hv_peop_wema_status",
          u"'E', 'tom@example.com', false");
  Pending(u"hv_peop_social", u"hv_peop_social_netw, hv_peop_social_status", u"'Mastodon', false");
  // The contacts list does not matter: the rows go to the id just posted.
  const TSavedPerson saved = PeopleSaveNew(*dm, *calendar, Entry(), {}, Moment());
  // Tom already holds M-00000001 and the M counter stands at 2.
  EXPECT_EQ(saved.Reference, u"M-00000002");
  EXPECT_EQ(
      One(u"SELECT hv_peop_hist_first1 FROM hv_peop_hist WHERE hv_peop_hist_id = " + platform::IntToStr(saved.Id)),
      u"Tom");
  const std::u16string id = platform::IntToStr(saved.Id);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_hist_id = " + id + u" AND hv_peop_child_status = true"), 1);
  // Numbers run per type in the order the rows were added: example.org is the first mail and
  // example.com the second, while the web address starts again at 1. Sorting by content puts
  // example.com in front, hence E|2 before E|1.
  EXPECT_EQ(Rows(u"SELECT hv_peop_wema_type, hv_peop_wema_num FROM hv_peop_wema WHERE hv_peop_wema_hist_id = " + id +
                 u" ORDER BY hv_peop_wema_content"),
            (std::vector<std::u16string>{u"E|2", u"E|1", u"W|1"}));
  EXPECT_EQ(Count(u"hv_peop_social", u"hv_peop_social_hist_id = " + id + u" AND hv_peop_social_num = 1"), 1);
  // Ordering by id shows the order of writing: children first, then the person, then the partner.
  // The failure tests below count posts on the strength of this order.
  EXPECT_EQ(Rows(u"SELECT hv_peop_anni_type FROM hv_peop_anni WHERE hv_peop_anni_hist_id = " + id +
                 u" ORDER BY hv_peop_anni_id"),
            (std::vector<std::u16string>{u"Child", u"Main", u"Partner"}));
  // Each of the three birthdays has its own calendar row, linked to the person by id.
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'P' AND hv_plan_hist_link_peop_id = " + id), 3);
  // No pending row may be left over, or the next person saved would take it as well.
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 0);
  // Tom is unchanged.
  EXPECT_EQ(Count(u"hv_peop_anni", u"hv_peop_anni_hist_id = " + platform::IntToStr(Tom)), 4);
}

// A look-up ignores outer blanks but not case: "family" makes a second category beside "Family",
// while "  Family " finds the existing one. The anniversary choice is written to the owner's row
// whether the save makes that owner (Cleo) or finds it (Ben).
TEST_F(PeopleSave, LookUpsAreExactAndTheOwnerTakesTheChoice) {
  TPersonEntry e = Entry(u"Ortiz");
  e.Category = u"family";
  e.Owner = u"Cleo";
  e.OwnerAnniversaries = false;
  PeopleSaveNew(*dm, *calendar, e, {}, Moment());
  EXPECT_EQ(Count(u"hv_peop_catg", u"hv_peop_catg_desc = 'family'"), 1);
  EXPECT_EQ(Count(u"hv_peop_catg", u"hv_peop_catg_desc = 'Family'"), 1);
  EXPECT_EQ(One(u"SELECT hv_syst_owner_anniyn FROM hv_syst_owner WHERE hv_syst_owner_desc = 'Cleo'"), u"False");
  e.Owner = u"Ben";
  e.OwnerAnniversaries = true;  // Ben had no alerts
  e.Category = u"  Family ";
  // Counted after the first save, so the new "family" is already included and the second save must
  // add nothing.
  const int32_t catgs = Count(u"hv_peop_catg");
  PeopleSaveNew(*dm, *calendar, e, {}, Moment());
  EXPECT_EQ(One(u"SELECT hv_syst_owner_anniyn FROM hv_syst_owner WHERE hv_syst_owner_desc = 'Ben'"), u"True");
  EXPECT_EQ(Count(u"hv_peop_catg"), catgs);
  // Ben's choice changed in his existing row; no second Ben was made to hold it.
  EXPECT_EQ(Count(u"hv_syst_owner", u"hv_syst_owner_desc = 'Ben'"), 1);
}

// A modify deletes the birthdays and their calendar rows and writes them anew, but the person's
// row keeps its id and reference.
TEST_F(PeopleSave, AModifyRewritesTheRowAndItsBirthdaysAndKeepsTheReference) {
  const std::vector<std::u16string> oldRefs = Rows(
      u"SELECT hv_plan_hist_reference FROM hv_plan_hist WHERE hv_plan_hist_link_peop_id = " + platform::IntToStr(Tom));
  // The four are Lea, Max, Tom and Eva. Without this check an empty list would let the loops over
  // the old values pass without comparing anything.
  ASSERT_EQ(oldRefs.size(), 4u);
  const std::vector<std::u16string> oldIds =
      Rows(u"SELECT hv_peop_anni_id FROM hv_peop_anni WHERE hv_peop_anni_hist_id = " + platform::IntToStr(Tom));
  int removed = 0;
  // Remove only counts its calls, so the test can tell a save that keeps the picture from one that
  // drops it.
  TPersonPhoto photo{.On = true, .Remove = [&](const std::u16string&) { ++removed; }};
  PeopleSaveModify(*dm, *calendar, Tom, Entry(u"Adams"), {}, photo, Moment());
  const std::u16string tom = platform::IntToStr(Tom);
  // The reference stays M-00000001 although Adams begins with A: a modify draws no new one. The
  // image flag follows photo.On.
  EXPECT_EQ(One(u"SELECT hv_peop_hist_reference, hv_peop_hist_last, hv_peop_hist_image_yn FROM hv_peop_hist WHERE "
                u"hv_peop_hist_id = " +
                tom),
            u"M-00000001|Adams|True");
  EXPECT_EQ(removed, 0);
  const std::vector<std::u16string> newIds =
      Rows(u"SELECT hv_peop_anni_id FROM hv_peop_anni WHERE hv_peop_anni_hist_id = " + tom);
  const std::vector<std::u16string> newRefs =
      Rows(u"SELECT hv_plan_hist_reference FROM hv_plan_hist WHERE hv_plan_hist_link_peop_id = " + tom);
  ASSERT_EQ(newIds.size(), 4u);
  ASSERT_EQ(newRefs.size(), 4u);
  // No old id or calendar reference may turn up again, which proves the rows were rebuilt and not
  // edited in place.
  for (const std::u16string& old : oldIds) EXPECT_EQ(std::count(newIds.begin(), newIds.end(), old), 0);
  for (const std::u16string& old : oldRefs) EXPECT_EQ(std::count(newRefs.begin(), newRefs.end(), old), 0);
  // The children's birthdays carry the new last name too, since all names are put together again
  // from the entry.
  EXPECT_EQ(Rows(u"SELECT hv_peop_anni_name FROM hv_peop_anni WHERE hv_peop_anni_hist_id = " + tom +
                 u" ORDER BY hv_peop_anni_id"),
            (std::vector<std::u16string>{u"Lea Adams", u"Max Adams", u"Tom Adams", u"Eva Adams"}));
  // The owner's row stays; the children were not edited, so they stay.
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_link_peop_id = -99"), 1);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_hist_id = " + tom), 2);
  // The photo flag off: the picture goes after the rows are stored.
  photo.On = false;
  PeopleSaveModify(*dm, *calendar, Tom, Entry(u"Adams"), {}, photo, Moment());
  EXPECT_EQ(removed, 1);
}

// The editor leaves three pending children while Tom has two stored ones. The first save fails and
// must keep both sets as they were; the second runs on the same pending rows and swaps them in.
TEST_F(PeopleSave, TheEditorsListsReplaceTheStoredOnesOnlyAtThePersonSave) {
  const std::u16string tom = platform::IntToStr(Tom);
  PendingChild(u"Lea", Day(2010, 6, 1));
  PendingChild(u"Noa", Day(2014, 1, 9));
  PendingChild(u"Max", Day(2012, 7, 2));
  // The person save fails at its last birthday: Tom keeps Lea and Max.
  int posts = 0;
  // Three children, Tom and Eva make five calendar rows, so the fifth post is the last one. By
  // then the children and the other birthdays have been written, which leaves the rollback the
  // most to undo.
  calendar->tbhv_plan_hist->BeforePost = [&](platform::TDataSet*) {
    if (++posts == 5) throw platform::EDatabaseError(u"injected");
  };
  const std::u16string counters = Counter(u"P");
  EXPECT_THROW(PeopleSaveModify(*dm, *calendar, Tom, Entry(), {.Children = true}, {}, Moment()),
               platform::EDatabaseError);
  // The hook has to go before the retry, or it would go on counting the posts of the second save.
  calendar->tbhv_plan_hist->BeforePost = nullptr;
  EXPECT_EQ(Rows(u"SELECT hv_peop_child_name, hv_peop_child_num FROM hv_peop_child WHERE hv_peop_child_hist_id = " +
                 tom + u" AND hv_peop_child_status = true ORDER BY hv_peop_child_num"),
            (std::vector<std::u16string>{u"Lea|1", u"Max|2"}));
  // The pending rows survive the failure, so the user can save again without filling in the
  // children a second time.
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 3);
  EXPECT_EQ(Count(u"hv_peop_anni", u"hv_peop_anni_hist_id = " + tom), 4);
  EXPECT_EQ(Counter(u"P"), counters);
  EXPECT_FALSE(system->DovraDataBase->InTransaction());

  // Setting Children tells the save that this list was edited. With the flag off, as in the modify
  // test above, the stored children stay.
  PeopleSaveModify(*dm, *calendar, Tom, Entry(), {.Children = true}, {}, Moment());
  EXPECT_EQ(Rows(u"SELECT hv_peop_child_name, hv_peop_child_num FROM hv_peop_child WHERE hv_peop_child_hist_id = " +
                 tom + u" ORDER BY hv_peop_child_id"),
            (std::vector<std::u16string>{u"Lea|1", u"Noa|2", u"Max|3"}));
  // Three children and the two parents: the birthdays follow the new list, Noa included.
  EXPECT_EQ(Count(u"hv_peop_anni", u"hv_peop_anni_hist_id = " + tom), 5);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 0);
}

// Fails a new person's save at two late points and checks that rows, counters and the transaction
// are back where they were.
TEST_F(PeopleSave, AFailureLeavesNothingOfANewPerson) {
  PendingChild(u"Lea", Day(2010, 6, 1));
  const int32_t people = Count(u"hv_peop_hist"), anni = Count(u"hv_peop_anni"), plan = Count(u"hv_plan_hist");
  const std::u16string m = Counter(u"M"), p = Counter(u"P");
  // The third calendar row is the partner's, after Lea's and Tom's. A FailingPost of 0 never
  // matches, because posts is at least 1 when compared, so in that case the calendar rows succeed
  // and Store throws.
  struct Case {
    const char* What;
    int FailingPost;  // of the calendar rows; 0: the photo fails
  };
  for (const Case& c : {Case{"third calendar row", 3}, Case{"photo", 0}}) {
    SCOPED_TRACE(c.What);
    int posts = 0;
    calendar->tbhv_plan_hist->BeforePost = [&](platform::TDataSet*) {
      if (++posts == c.FailingPost) throw platform::EDatabaseError(u"injected");
    };
    // Both rounds expect the name with 00000002, which holds in the second only if the first gave
    // its number back.
    TPersonPhoto photo{.On = true, .Store = [&](const std::u16string& name) {
                         EXPECT_EQ(name, u"peop_m-00000002.jpg");
                         if (c.FailingPost == 0) throw platform::EInOutError(u"no room for the picture");
                       }};
    EXPECT_ANY_THROW(PeopleSaveNew(*dm, *calendar, Entry(), photo, Moment()));
    // The lambda refers to posts and c, which end with this round, so it must be gone before the
    // save after the loop posts calendar rows.
    calendar->tbhv_plan_hist->BeforePost = nullptr;
    EXPECT_EQ(Count(u"hv_peop_hist"), people);
    EXPECT_EQ(Count(u"hv_peop_anni"), anni);
    EXPECT_EQ(Count(u"hv_plan_hist"), plan);
    EXPECT_EQ(Counter(u"M"), m);
    EXPECT_EQ(Counter(u"P"), p);
    // Lea still waits as a pending row, ready for the next try.
    EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 1);
    EXPECT_FALSE(system->DovraDataBase->InTransaction());
  }
  // And the tables work on: the next save goes through.
  EXPECT_EQ(PeopleSaveNew(*dm, *calendar, Entry(), {}, Moment()).Reference, u"M-00000002");
}

// After a save both lists are run again and the data list is placed on the person, by reference or
// by id. The last argument decides whether the anniversary list runs too.
TEST_F(PeopleSave, TheListsRunAgainAndStandOnThePersonSaved) {
  dve::TDVEQuery& list = *dm->quhv_peop_data_recs;
  int data = 0, anni = 0;
  // The panel's rerun, on a layout of the test's own.
  window->proc_peop_data_exec_query = [&](platform::TObject*) {
    ++data;
    list.Close();
    // The aliases ID and Reference are the field names the checks below read the current row by.
    list.SetSQLText(
        u"SELECT hv_peop_hist_id AS ID, hv_peop_hist_reference AS Reference FROM hv_peop_hist ORDER BY "
        u"hv_peop_hist_id");
    list.Open();
  };
  window->proc_peop_anni_exec_query = [&](platform::TObject*) { ++anni; };
  const TSavedPerson saved = PeopleSaveNew(*dm, *calendar, Entry(), {}, Moment());
  RerunPeopleLists(*window, *dm, saved, TListPlace::ByReference, true);
  EXPECT_EQ(list.FieldByName(u"Reference")->AsWideString(), u"M-00000002");
  list.First();
  RerunPeopleLists(*window, *dm, {.Id = Tom}, TListPlace::ById, false);
  EXPECT_EQ(list.FieldByName(u"ID")->AsInteger(), Tom);
  // Both calls ran the data list, but only the first, with true, ran the anniversaries.
  EXPECT_EQ(data, 2);
  EXPECT_EQ(anni, 1);
  list.Close();
}

// Pending rows left by a form that was never saved must not reach the next person. Tom's two
// stored children show that only rows with a false status go.
TEST_F(PeopleSave, PendingRowsGoWhenAPersonFormOpens) {
  PendingChild(u"Lea", Day(2010, 6, 1));
  Pending(u"hv_peop_wema", u"hv_peop_wema_type, hv_peop_wema_content, hv_peop_wema_status", u"'W', 'x', false");
  Pending(u"hv_peop_social", u"hv_peop_social_netw, hv_peop_social_status", u"'X', false");
  DeletePendingRows(*dm);
  // In all three tables the status column is the table's name followed by "_status", so one loop
  // serves them.
  for (const char16_t* t : {u"hv_peop_child", u"hv_peop_wema", u"hv_peop_social"})
    EXPECT_EQ(Count(t, std::u16string(t) + u"_status = false"), 0) << Utf8(t);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_hist_id = " + platform::IntToStr(Tom)), 2);
}

}  // namespace
}  // namespace dovra::testing
