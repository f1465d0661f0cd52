// The data migrations on copies of the built master: the first-use flags
// and the start page, the look-ups built from free texts (exact, trimmed),
// the 2014 group's changes in one transaction with its flag, and a second
// run that changes nothing. The owner's next anniversary, by its rules.
#include "app/modules/people/PeopleAnniversary.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9945.h"
#include "app/startup/tests/StartTesting.h"
#include "app/startup/tests/StartupTesting.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;

// Runs the start's data migrations on a master database and reads the tables back as text. A test
// writes its starting state with Exec, calls Migrate and compares rows whose fields are joined by
// "|". Calling Migrate again on the same form plays the next start, which must find finished work
// and leave it, or finish work that was undone. The clock is fixed in the constructor, since the
// owner's next birthday is worked out from it. The anniversary test at the end needs no database
// and calls proc_anniversary directly.
class MigrationTest : public MasterFixture {
 protected:
  MigrationTest() { seams.clock.SetNow(SaturdayMorning()); }

  // The rows of a query, each its fields joined by "|".
  static std::vector<std::u16string> Rows(const std::u16string& sql) { return SystemRows(sql); }
  // Reads the one row of settings in a fixed order: start page, the 2014 and 2016 flags,
  // cloud_active, alpha_rightyn. The row must exist, as front() is taken without a check.
  std::u16string Flags() {
    return Rows(
               u"SELECT hv_syst_master_over_start, hv_syst_master_new_in_2014, hv_syst_master_new_in_2016, "
               u"hv_syst_master_cloud_active, hv_syst_master_alpha_rightyn FROM hv_syst_master")
        .front();
  }
  // Every table the migrations touch, row by row.
  std::vector<std::u16string> Everything() {
    std::vector<std::u16string> all;
    // The table's name in front of each row keeps equal rows of different tables apart. Since
    // whole rows are taken, ids included, a look-up that was filled twice or rebuilt shows up as a
    // difference.
    for (const char16_t* table :
         {u"hv_book_hist", u"hv_book_lend", u"hv_book_whereis", u"hv_docs_hist", u"hv_docs_inst", u"hv_docs_type",
          u"hv_comp_hist", u"hv_plan_hist", u"hv_syst_alert", u"hv_syst_master"})
      for (const std::u16string& row : Rows(u"SELECT * FROM " + std::u16string(table)))
        all.push_back(std::u16string(table) + u": " + row);
    return all;
  }
  void Migrate() { fm9940.RunMigrations(); }

  Tfm9940 fm9940{nullptr};
};

TEST_F(MigrationTest, TheFirstUseFlagsMoveTheStartPageOnlyInTheirOwnSteps) {
  struct Case {
    int over;
    bool in2014, in2016;
    std::u16string after;
  };
  // The first case runs both steps and goes from 13 to 15; the second has 2014 behind it and goes
  // from 14 to 15. With 12 the flags are set but the page stays, and with both flags already set
  // nothing moves. The last two columns tell the steps apart: the 2014 step turns alpha_rightyn
  // on, the 2016 step turns cloud_active off.
  const Case cases[] = {
      {13, false, false, u"15|True|True|False|True"},
      {14, true, false, u"15|True|True|False|False"},
      {12, false, false, u"12|True|True|False|True"},
      {13, true, true, u"13|True|True|True|False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.over);
    // cloud_active and alpha_rightyn start as the opposite of what the steps write, so a step that
    // ran, or did not, can be seen in the result.
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_over_start = " + platform::IntToStr(c.over) +
         u", hv_syst_master_new_in_2014 = " + (c.in2014 ? u"TRUE" : u"FALSE") + u", hv_syst_master_new_in_2016 = " +
         (c.in2016 ? u"TRUE" : u"FALSE") +
         u", hv_syst_master_cloud_active = TRUE, hv_syst_master_alpha_rightyn = FALSE");
    // The UPDATE went past this table component; closing it keeps the migration from working on a
    // record read before the change.
    dm->tbhv_syst_master->Close();
    Migrate();
    EXPECT_EQ(Flags(), c.after);
  }
}

TEST_F(MigrationTest, FreeTextsBecomeLookUpsOnceTrimmedAndComparedExactly) {
  // Borrowers of books only, one book lent without dates.
  for (const char16_t* who : {u"Ann", u"ann", u" Ann "})
    Exec(u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_lend_towhom) VALUES ('book', '" +
         std::u16string(who) + u"')");
  Exec(
      u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_lend_towhom, hv_book_hist_register_datetime) "
      u"VALUES ('book', 'Ben', '2015-06-01 14:30:00')");
  // The same bank in a document and in a password entry.
  for (const char16_t* kind : {u"D", u"Q"})
    Exec(
        u"INSERT INTO hv_docs_hist (hv_docs_hist_docspass_info, hv_docs_hist_inst_name, hv_docs_hist_inst_address1, "
        u"hv_docs_hist_inst_city, hv_docs_hist_coun_id) VALUES ('" +
        std::u16string(kind) + u"', 'Bank X', ' Main Street 1 ', 'Berlin', 7)");
  Migrate();
  // Four borrowers' texts give three book rows: " Ann " trimmed is "Ann" again, while "ann"
  // differs by its case. Discs and films have no loans here and get just the "-" row.
  EXPECT_EQ(Rows(u"SELECT hv_book_lend_desc, hv_book_lend_disc FROM hv_book_lend ORDER BY hv_book_lend_id"),
            (std::vector<std::u16string>{u"Ann|book", u"ann|book", u"Ben|book", u"-|disc", u"-|film"}));
  // Each record links its row; the trimmed borrower is the first "Ann".
  EXPECT_EQ(Rows(u"SELECT b.hv_book_hist_lend_towhom, l.hv_book_lend_desc FROM hv_book_hist b, hv_book_lend l WHERE "
                 u"b.hv_book_hist_lend_id = l.hv_book_lend_id ORDER BY b.hv_book_hist_id"),
            (std::vector<std::u16string>{u"Ann|Ann", u"ann|ann", u" Ann |Ann", u"Ben|Ben"}));
  // A loan without dates takes the day it was registered for both: 2015-06-01 14:30:00 becomes
  // 6/1/2015, without the time.
  EXPECT_EQ(Rows(u"SELECT hv_book_hist_lend_fromdate, hv_book_hist_lend_todate FROM hv_book_hist WHERE "
                 u"hv_book_hist_lend_towhom = 'Ben'"),
            (std::vector<std::u16string>{u"6/1/2015|6/1/2015"}));
  // A storage place for the books only.
  EXPECT_EQ(Rows(u"SELECT hv_book_whereis_desc, hv_book_whereis_disc FROM hv_book_whereis"),
            (std::vector<std::u16string>{u"-|book"}));
  // The same name under "D" and "Q" makes two rows, since the kind is part of what tells
  // institutions apart. The address is trimmed, and fields the records never had are filled with
  // "-".
  EXPECT_EQ(Rows(u"SELECT hv_docs_inst_desc, hv_docs_inst_docspass_info, hv_docs_inst_address1, hv_docs_inst_city, "
                 u"hv_docs_inst_coun_id, hv_docs_inst_faxnumb, hv_docs_inst_contact, hv_docs_inst_state FROM "
                 u"hv_docs_inst ORDER BY hv_docs_inst_docspass_info"),
            (std::vector<std::u16string>{u"Bank X|D|Main Street 1|Berlin|7|-|-|-",
                                         u"Bank X|Q|Main Street 1|Berlin|7|-|-|-"}));
  // The address now lives in the look-up, so the records' own copy is emptied and their country
  // goes from 7 to 0.
  EXPECT_EQ(Rows(u"SELECT hv_docs_hist_docref, hv_docs_hist_inst_address1, hv_docs_hist_coun_id FROM hv_docs_hist"),
            (std::vector<std::u16string>{u"-||0", u"-||0"}));
  // A second start changes no row.
  const std::vector<std::u16string> once = Everything();
  Migrate();
  EXPECT_EQ(Everything(), once);
}

TEST_F(MigrationTest, NoBookLeavesTheStoragePlacesEmptyForTheNextStart) {
  // On data without a single loan each of the three kinds still gets its "-" row, but a storage
  // place is made only once there is a book.
  Migrate();
  EXPECT_TRUE(Rows(u"SELECT * FROM hv_book_whereis").empty());
  EXPECT_EQ(Rows(u"SELECT hv_book_lend_desc, hv_book_lend_disc FROM hv_book_lend ORDER BY hv_book_lend_id"),
            (std::vector<std::u16string>{u"-|book", u"-|disc", u"-|film"}));
}

TEST_F(MigrationTest, TheGroupOf2014EndsFinishedToDosOwnRowsAndRebuildsTheAlerts) {
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_outstand) VALUES (FALSE)");
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_outstand) VALUES (TRUE)");
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_outstand) VALUES (NULL)");
  const std::vector<std::u16string> todos = Rows(u"SELECT hv_todo_hist_id FROM hv_todo_hist ORDER BY hv_todo_hist_id");
  for (const std::u16string& id : todos)
    Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('T', " + id + u")");
  // A finished to-do's second row goes too; a row without a link, and
  // another kind's row on the finished to-do, stay.
  Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('T', " + todos[0] + u")");
  Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('T', NULL)");
  Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_todo_id) VALUES ('t', " + todos[0] + u")");
  Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) VALUES ('A', TRUE)");
  Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view) VALUES ('plan')");
  Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view) VALUES ('docs')");
  Exec(
      u"UPDATE hv_syst_whoami SET hv_syst_whoami_birthdate = '1980-05-04', hv_syst_whoami_firstname = 'Anna', "
      u"hv_syst_whoami_lastname = 'Berg'");
  // The 2014 group runs only while this flag is FALSE; with TRUE the rows prepared above would
  // stay as they are.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_new_in_2014 = FALSE");
  Migrate();
  EXPECT_EQ(Rows(u"SELECT hv_plan_hist_catg, hv_plan_hist_link_todo_id FROM hv_plan_hist WHERE hv_plan_hist_catg "
                 u"IN ('T', 't') ORDER BY hv_plan_hist_id"),
            (std::vector<std::u16string>{u"T|" + todos[1], u"T|" + todos[2], u"T|", u"t|" + todos[0]}));
  EXPECT_EQ(Rows(u"SELECT hv_plan_hist_alert_done FROM hv_plan_hist WHERE hv_plan_hist_catg = 'A'"),
            (std::vector<std::u16string>{u"False"}));
  EXPECT_EQ(Rows(u"SELECT hv_syst_alert_view FROM hv_syst_alert"), (std::vector<std::u16string>{u"docs"}));
  // The birth date 1980-05-04 is kept as the original date, and the row itself is dated on the
  // next birthday seen from the fixed clock, 5/4/2016. The id -99 marks the owner in all three
  // links.
  EXPECT_EQ(Rows(u"SELECT hv_plan_hist_info, hv_plan_hist_datetime, hv_plan_hist_org_datetime, "
                 u"hv_plan_hist_owner_id, hv_plan_hist_link_anni_id, hv_plan_hist_alert_done FROM hv_plan_hist WHERE "
                 u"hv_plan_hist_catg = 'P' AND hv_plan_hist_link_peop_id = -99"),
            (std::vector<std::u16string>{u"Anna Berg|5/4/2016|5/4/1980|-99|-99|True"}));
}

TEST_F(MigrationTest, ARefusedWriteUndoesTheWholeGroupAndTheNextStartFinishesIt) {
  Exec(u"UPDATE hv_syst_whoami SET hv_syst_whoami_birthdate = '1980-05-04', hv_syst_whoami_firstname = 'Anna'");
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_new_in_2014 = FALSE");
  // A type without a kind serves as a probe: the group writes "D" into it, so an empty field after
  // the failure shows that this earlier write was undone too.
  Exec(u"INSERT INTO hv_docs_type (hv_docs_type_desc) VALUES ('x')");
  // The alerts' table is gone: the group's last step fails.
  dm->tbhv_syst_alert->Close();
  Exec(u"DROP TABLE hv_syst_alert");
  EXPECT_ANY_THROW(Migrate());
  EXPECT_TRUE(Rows(u"SELECT * FROM hv_plan_hist WHERE hv_plan_hist_link_peop_id = -99").empty());
  EXPECT_EQ(Rows(u"SELECT hv_docs_type_docspass_info FROM hv_docs_type WHERE hv_docs_type_desc = 'x'"),
            (std::vector<std::u16string>{u""}));
  // The flag must be undone together with the rows. Were it left TRUE, the next start would skip
  // the group and its changes would never be made.
  EXPECT_EQ(Rows(u"SELECT hv_syst_master_new_in_2014 FROM hv_syst_master"), (std::vector<std::u16string>{u"False"}));
  Exec(u"CREATE TABLE hv_syst_alert (hv_syst_alert_view WIDESTRING(10))");
  dm->tbhv_syst_master->Close();
  Migrate();
  // Exactly one birthday row shows that the failed run left none behind and that the second run
  // added its own only once.
  EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM hv_plan_hist WHERE hv_plan_hist_link_peop_id = -99"),
            (std::vector<std::u16string>{u"1"}));
  EXPECT_EQ(Rows(u"SELECT hv_docs_type_docspass_info FROM hv_docs_type WHERE hv_docs_type_desc = 'x'"),
            (std::vector<std::u16string>{u"D"}));
}

TEST_F(MigrationTest, AnOwnerBornOnTheEmptyDateGetsNoBirthdayRow) {
  // 1900-01-01 counts as no birth date, so the group makes no row for the owner although a name is
  // there.
  Exec(u"UPDATE hv_syst_whoami SET hv_syst_whoami_birthdate = '1900-01-01', hv_syst_whoami_firstname = 'Anna'");
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_new_in_2014 = FALSE");
  Migrate();
  EXPECT_TRUE(Rows(u"SELECT * FROM hv_plan_hist WHERE hv_plan_hist_link_peop_id = -99").empty());
}

TEST(Anniversary, TheNextOneByItsRules) {
  const auto at = [](int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
  };
  struct Case {
    platform::TDateTime date, now, next;
  };
  // A birthday on 29 February falls on the 28th in a year without one: from 10 January 2015 the
  // next is 28 February 2015, from 1 March 2015 it is 29 February 2016. The day itself counts only
  // at midnight: 31 December 2015 at 00:00:00 gives that same day, one second later it gives 2016.
  const Case cases[] = {
      {at(1980, 2, 29), at(2015, 3, 1, 12), at(2016, 2, 29)},
      {at(1980, 2, 29), at(2015, 1, 10), at(2015, 2, 28)},
      {at(1980, 2, 29), at(2016, 2, 29, 10), at(2017, 2, 28)},
      {at(1975, 12, 31), at(2015, 12, 31), at(2015, 12, 31)},
      {at(1975, 12, 31), at(2015, 12, 31, 0, 0, 1), at(2016, 12, 31)},
  };
  for (const Case& c : cases) EXPECT_EQ(proc_anniversary(c.date, c.now), c.next) << c.now;
}

}  // namespace
}  // namespace dovra::testing
