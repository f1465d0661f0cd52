// The documents' saves on copies of the master: references per type letter
// and mode, the look-ups bound to the mode, the institution's shared
// address, the alert's calendar row, the record loaded for the forms, the
// turning into a password entry, the delete, and failing steps that leave
// nothing behind.
#include <gtest/gtest.h>

#include "app/modules/documents/tests/DocsTesting.h"
#include "app/system/CalendarRows.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::testing {
namespace {

using platform::TDateTime;

// The helpers query the tables directly with SQL, so an expectation checks what a save stored and
// not what an open table component still holds. Tests that use Passport, Insurance or Bank call
// AddFixtureRows first, which saves them and sets their ids and references.
struct DocsSave : DocsFixture {
  // Both arguments are pasted into the SQL, so the field must be a plain column name. The value
  // comes back as text; a boolean reads "True" or "False".
  std::u16string Field(int32_t id, const std::u16string& field) {
    return One(u"SELECT " + field + u" FROM hv_docs_hist WHERE hv_docs_hist_id = " + Id(id));
  }
  // The stored number is the next one to give, not the last one given: after a single draw of
  // Z-00000001 it reads "2". A letter and mode that never drew has no row, and the answer is then
  // "<0 rows>".
  std::u16string Counter(const std::u16string& letter, const std::u16string& mode) {
    return One(u"SELECT hv_docs_reference_numb FROM hv_docs_reference WHERE hv_docs_reference_char = '" + letter +
               u"' AND hv_docs_reference_docspass_info = '" + mode + u"'");
  }
  // Counts category 'D' alone, so rows of other categories linked to the same document do not show
  // up here.
  int32_t AlertRows(int32_t id) {
    return Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'D' AND hv_plan_hist_link_docs_id = " + Id(id));
  }
  // Has no category filter, unlike AlertRows, so use it only where the document has a single
  // linked row.
  std::u16string AlertReference(int32_t id) {
    return One(u"SELECT hv_plan_hist_reference FROM hv_plan_hist WHERE hv_plan_hist_link_docs_id = " + Id(id));
  }
};

TEST_F(DocsSave, ReferencesPerTypeLetterAndMode) {
  // DocsReference draws through this table component, so a change made to the counters by plain
  // SQL needs a Refresh before the next draw.
  dve::TDVETable& counters = *dm->tbhv_docs_reference;
  // The order of the cases matters, since each draw advances a counter that later cases share.
  // "Passport" and "passport" both count under P and give 1 and 2. "1abc", "Écu" and the empty
  // type do not start with a letter A to Z, so they share Z and give 1, 2 and 3. Bank in mode Q
  // starts again at 1 because each mode has its own counter.
  const struct {
    const char16_t* Type;
    const char16_t* Mode;
    const char16_t* Reference;
  } cases[] = {
      {u"Passport", u"D", u"P-00000001"}, {u"passport", u"D", u"P-00000002"}, {u"Bank", u"D", u"B-00000001"},
      {u"Bank", u"D", u"B-00000002"},     {u"Bank", u"Q", u"B-00000001"},     {u"1abc", u"D", u"Z-00000001"},
      {u"Écu", u"D", u"Z-00000002"},      {u"", u"D", u"Z-00000003"},         {u"-", u"Q", u"Z-00000001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DocsReference(counters, c.Type, c.Mode), c.Reference) << Utf8(c.Type) << " " << Utf8(c.Mode);
  // 99999999 is the largest number of eight digits. It is not given out itself: the draw that
  // finds it starts over at 00000000, and the one after gives 00000001.
  ExecuteSql(u"UPDATE hv_docs_reference SET hv_docs_reference_numb = 99999999 WHERE hv_docs_reference_char = 'P'");
  counters.Refresh();
  EXPECT_EQ(DocsReference(counters, u"Passport", u"D"), u"P-00000000");
  EXPECT_EQ(DocsReference(counters, u"Passport", u"D"), u"P-00000001");
  // The password counter of P was never touched.
  EXPECT_EQ(DocsReference(counters, u"Pin", u"Q"), u"P-00000001");
}

TEST_F(DocsSave, ANewDocumentWithItsAlertRow) {
  AddFixtureRows();
  EXPECT_EQ(Passport.Reference, u"P-00000001");
  EXPECT_EQ(Field(Passport.Id, u"hv_docs_hist_docspass_info"), u"D");
  EXPECT_EQ(Field(Passport.Id, u"hv_docs_hist_inst_name"), u"City Hall");
  // The path as chosen, letter case kept.
  EXPECT_EQ(Field(Passport.Id, u"hv_docs_hist_docfile"), platform::Utf8ToUtf16(folder.File("Scans/Passport.PDF")));
  EXPECT_EQ(Field(Passport.Id, u"hv_docs_hist_login_auto"), u"False");
  // One "D" row: the alert date throughout, the document date as its origin.
  ASSERT_EQ(AlertRows(Passport.Id), 1);
  // Rows gives one string per record with the columns joined by "|". TOSTRING cuts the dates to
  // the day, so the comparison does not depend on a time part.
  const std::vector<std::u16string> row = Rows(
      u"SELECT hv_plan_hist_desc, hv_plan_hist_info, TOSTRING(hv_plan_hist_datetime, 'YYYYMMDD'),"
      u" TOSTRING(hv_plan_hist_end_datetime, 'YYYYMMDD'), TOSTRING(hv_plan_hist_alert_datetime, 'YYYYMMDD'),"
      u" TOSTRING(hv_plan_hist_org_datetime, 'YYYYMMDD'), hv_plan_hist_alert_done, hv_plan_hist_reference"
      u" FROM hv_plan_hist WHERE hv_plan_hist_link_docs_id = " +
      Id(Passport.Id));
  // D-00000001 comes from the calendar's own counter in hv_plan_reference, which is separate from
  // the P counter that numbered the document.
  EXPECT_EQ(row, (std::vector<std::u16string>{u"Passport|-|20160320|20160320|20160320|20100601|True|D-00000001"}));
  // No alert, no row; a password entry never has one.
  EXPECT_EQ(AlertRows(Insurance.Id), 0);
  EXPECT_EQ(AlertRows(Bank.Id), 0);
  // Insurance has a type starting with P and the same mode as Passport, so it takes the second
  // number of that counter. Bank draws under B in mode Q and starts at 1.
  EXPECT_EQ(Insurance.Reference, u"P-00000002");
  EXPECT_EQ(Bank.Reference, u"B-00000001");
}

TEST_F(DocsSave, APasswordEntryWithNothingTyped) {
  // The alert is switched on with valid dates on purpose: the save itself has to drop it for a
  // password entry, whatever the caller passes. All fields not named here keep their defaults.
  TDocsEntry nothing{.Mode = kPasswordMode, .Alert = true, .AlertDate = Day(2016, 1, 5), .DocDate = Day(2016, 1, 5)};
  const TSavedDocument saved = DocsSaveNew(*dm, *calendar, nothing, FixtureNow());
  EXPECT_EQ(saved.Reference, u"Z-00000001");
  // The empty type counts under Z. The draw leaves the Q counter at 2 and creates no counter row
  // for mode D.
  EXPECT_EQ(Counter(u"Z", u"Q"), u"2");
  EXPECT_EQ(Counter(u"Z", u"D"), u"<0 rows>");
  const std::u16string id = Id(saved.Id);
  // Empty texts are stored as "-", with two exceptions: the institution gets the fixed password
  // name, and the file path stays empty, hence the "|" at the end with nothing after it.
  EXPECT_EQ(One(u"SELECT hv_docs_hist_docdesc, hv_docs_hist_doctype, hv_docs_hist_info, hv_docs_hist_docref,"
                u" hv_docs_hist_login_name, hv_docs_hist_login_code, hv_docs_hist_pass_website,"
                u" hv_docs_hist_inst_name, hv_docs_hist_alertyesno, hv_docs_hist_docfile"
                u" FROM hv_docs_hist WHERE hv_docs_hist_id = " +
                id),
            std::u16string(u"-|-|-|-|-|-|-|") + kPasswordInstitution + u"|False|");
  // The inner join checks the link as well: if the record pointed to no institution row, One would
  // not return these values.
  EXPECT_EQ(One(u"SELECT i.hv_docs_inst_desc, i.hv_docs_inst_docspass_info, i.hv_docs_inst_city FROM hv_docs_hist h"
                u" INNER JOIN hv_docs_inst i ON i.hv_docs_inst_id = h.hv_docs_hist_inst_id"
                u" WHERE h.hv_docs_hist_id = " +
                id),
            std::u16string(kPasswordInstitution) + u"|Q|-");
  // Even the empty category and type get look-up rows of their own, described as "-" and bound to
  // mode Q.
  EXPECT_EQ(One(u"SELECT c.hv_docs_catg_desc, c.hv_docs_catg_docspass_info, t.hv_docs_type_docspass_info"
                u" FROM hv_docs_hist h INNER JOIN hv_docs_catg c ON c.hv_docs_catg_id = h.hv_docs_hist_catg_id"
                u" INNER JOIN hv_docs_type t ON t.hv_docs_type_id = h.hv_docs_hist_type_id"
                u" WHERE h.hv_docs_hist_id = " +
                id),
            u"-|Q|Q");
  // No fixture rows were added in this test, so the whole calendar must be empty, not just the
  // rows linked to this entry.
  EXPECT_EQ(Count(u"hv_plan_hist"), 0);
}

TEST_F(DocsSave, TheLoginIsTrimmedAndKeptWhole) {
  TDocsEntry e = BankEntry();
  e.LoginCode = u" s3cret! ";
  const TSavedDocument trimmed = DocsSaveNew(*dm, *calendar, e, FixtureNow());
  EXPECT_EQ(Field(trimmed.Id, u"hv_docs_hist_login_code"), u"s3cret!");
  // Longer than the 50 the columns once held, and than the forms' 250 edits
  // would let anyone type: stored whole up to the column's 250.
  e.LoginCode = std::u16string(60, u'x') + u"!";
  // Both lengths, 61 for the code and 240 for the name, stay within the column's 250, so neither
  // may come back cut.
  e.LoginName = std::u16string(240, u'n');
  const TSavedDocument whole = DocsSaveNew(*dm, *calendar, e, FixtureNow());
  EXPECT_EQ(Field(whole.Id, u"hv_docs_hist_login_code"), e.LoginCode);
  EXPECT_EQ(Field(whole.Id, u"hv_docs_hist_login_name"), e.LoginName);
  // Checks the way back too: the load must not shorten what the column holds whole.
  const std::optional<TDocsRecord> loaded = DocsLoad(*dm, whole.Id, kPasswordMode);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Entry.LoginCode, e.LoginCode);
}

TEST_F(DocsSave, LookUpsBelongToTheirModeAndTheAddressIsShared) {
  // "Acme" only as a password institution.
  ExecuteSql(
      u"INSERT INTO hv_docs_inst (hv_docs_inst_desc, hv_docs_inst_docspass_info, hv_docs_inst_city)"
      u" VALUES ('Acme', 'Q', 'Lyon')");
  // Makes the open table see the row inserted by SQL, so the save really has the password "Acme"
  // in front of it and must still not use it.
  dm->tbhv_docs_inst->Refresh();
  AddFixtureRows();
  // The document that names Acme gets a D row of its own with city "-". Lyon is neither copied
  // over by the save nor changed in the Q row.
  EXPECT_EQ(Rows(u"SELECT hv_docs_inst_docspass_info, hv_docs_inst_city FROM hv_docs_inst"
                 u" WHERE hv_docs_inst_desc = 'Acme' ORDER BY hv_docs_inst_docspass_info"),
            (std::vector<std::u16string>{u"D|-", u"Q|Lyon"}));
  // "Private" once per mode once a password entry names it.
  TDocsEntry e = BankEntry();
  // The fixture's document already made "Private" for mode D, so this entry adds the Q row and the
  // count becomes 2.
  e.Category = u"Private";
  DocsSaveNew(*dm, *calendar, e, FixtureNow());
  EXPECT_EQ(Count(u"hv_docs_catg", u"hv_docs_catg_desc = 'Private'"), 2);
  // A second document of City Hall with a new street: the first shows it.
  TDocsEntry second = PassportEntry();
  second.Desc = u"Identity card";
  // The address belongs to the institution's row and not to the document, so saving this street
  // changes it for every document linked to City Hall.
  second.Address1 = u"2 Rue Verte";
  DocsSaveNew(*dm, *calendar, second, FixtureNow());
  // Passport itself was not saved again. Its new street can only come from the shared row, while
  // website and country stay because the second entry carried the same values.
  const std::optional<TDocsRecord> first = DocsLoad(*dm, Passport.Id, kDocumentMode);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Entry.Address1, u"2 Rue Verte");
  EXPECT_EQ(first->Entry.Website, u"www.cityhall.example");
  EXPECT_EQ(first->Entry.Country, u"France");
  EXPECT_EQ(Count(u"hv_docs_inst", u"hv_docs_inst_desc = 'City Hall'"), 1);
}

TEST_F(DocsSave, ATypedInstitutionFillsItsAddressFromEitherMode) {
  ExecuteSql(
      u"INSERT INTO hv_docs_inst (hv_docs_inst_desc, hv_docs_inst_docspass_info, hv_docs_inst_city,"
      u" hv_docs_inst_website) VALUES ('Acme', 'Q', 'Lyon', 'www.acme.example')");
  // The blanks around the name are trimmed before the search, and the mode of the row found does
  // not matter.
  const std::optional<TInstitutionAddress> acme = DocsInstitutionAddress(*dm, u" Acme ");
  ASSERT_TRUE(acme);
  EXPECT_EQ(acme->City, u"Lyon");
  EXPECT_EQ(acme->Website, u"www.acme.example");
  // The insert gave no country, and a missing value reads as "-", not as an empty text.
  EXPECT_EQ(acme->Country, u"-");
  AddFixtureRows();
  // City Hall exists as a document institution here, so together with Acme both modes are covered.
  const std::optional<TInstitutionAddress> hall = DocsInstitutionAddress(*dm, u"City Hall");
  ASSERT_TRUE(hall);
  EXPECT_EQ(hall->Address1, u"1 Rue Bleue");
  EXPECT_EQ(hall->Country, u"France");
  // Exact: letter case counts, and an unknown name fills nothing.
  EXPECT_FALSE(DocsInstitutionAddress(*dm, u"city hall"));
  EXPECT_FALSE(DocsInstitutionAddress(*dm, u"Town Hall"));
}

TEST_F(DocsSave, AModifyKeepsTheCalendarRowInStepWithTheAlert) {
  AddFixtureRows();
  TDocsEntry e = PassportEntry();
  // Kept from before the first change, to tell later whether the calendar row was updated in place
  // or made anew.
  const std::u16string first = AlertReference(Passport.Id);
  // A new date alone: the same row, its reference kept.
  e.AlertDate = Day(2016, 4, 1);
  EXPECT_EQ(DocsSaveModify(*dm, *calendar, Passport.Id, e, FixtureNow()), u"P-00000001");
  EXPECT_EQ(AlertRows(Passport.Id), 1);
  EXPECT_EQ(AlertReference(Passport.Id), first);
  EXPECT_EQ(One(u"SELECT TOSTRING(hv_plan_hist_datetime, 'YYYYMMDD') FROM hv_plan_hist"
                u" WHERE hv_plan_hist_link_docs_id = " +
                Id(Passport.Id)),
            u"20160401");
  // Off: every linked row goes; on again: a row with a new reference.
  ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_docs_id) VALUES ('D', " +
             Id(Passport.Id) + u")");
  // The second row was added by SQL behind the table's back. With it the document has two linked
  // rows, and switching the alert off must remove both.
  calendar->tbhv_plan_hist->Refresh();
  e.Alert = false;
  DocsSaveModify(*dm, *calendar, Passport.Id, e, FixtureNow());
  EXPECT_EQ(AlertRows(Passport.Id), 0);
  EXPECT_EQ(Field(Passport.Id, u"hv_docs_hist_alertyesno"), u"False");
  e.Alert = true;
  DocsSaveModify(*dm, *calendar, Passport.Id, e, FixtureNow());
  EXPECT_EQ(AlertRows(Passport.Id), 1);
  // The calendar counter is not set back when a row is deleted, so the new row draws a later
  // number.
  EXPECT_NE(AlertReference(Passport.Id), first);
  // A password entry's alert is never on, and it gets no row.
  TDocsEntry bank = BankEntry();
  // As with a new entry, the save has to ignore the alert the caller switched on. The reference
  // also stays, as a modify draws no new number.
  bank.Alert = true;
  DocsSaveModify(*dm, *calendar, Bank.Id, bank, FixtureNow());
  EXPECT_EQ(Field(Bank.Id, u"hv_docs_hist_alertyesno"), u"False");
  EXPECT_EQ(AlertRows(Bank.Id), 0);
  EXPECT_EQ(Field(Bank.Id, u"hv_docs_hist_reference"), u"B-00000001");
}

TEST_F(DocsSave, ARecordWithAMissingLookUpLoadsAndSavesWhole) {
  AddFixtureRows();
  // A snapshot of the columns that must survive the round trip. The category is left out, because
  // its row is about to be deleted.
  const std::u16string before = Rows(
      u"SELECT hv_docs_hist_docdesc, hv_docs_hist_doctype, hv_docs_hist_inst_name,"
      u" hv_docs_hist_docref, hv_docs_hist_docfile, hv_docs_hist_owner_id"
      u" FROM hv_docs_hist WHERE hv_docs_hist_id = " +
      Id(Passport.Id))[0];
  // Passport now points to a category row that is gone. The load must still find the record, so it
  // may not depend on every look-up being there.
  ExecuteSql(u"DELETE FROM hv_docs_catg WHERE hv_docs_catg_desc = 'Private'");
  dm->tbhv_docs_catg->Refresh();
  const std::optional<TDocsRecord> loaded = DocsLoad(*dm, Passport.Id, kDocumentMode);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Entry.Category, u"-");
  EXPECT_EQ(loaded->Entry.City, u"Paris");
  EXPECT_EQ(loaded->Entry.Owner, u"Anna");
  // Saves exactly what was loaded, as a form would when nothing is changed. Anything the load lost
  // would be written back as a loss here.
  DocsSaveModify(*dm, *calendar, Passport.Id, loaded->Entry, FixtureNow());
  EXPECT_EQ(Rows(u"SELECT hv_docs_hist_docdesc, hv_docs_hist_doctype, hv_docs_hist_inst_name,"
                 u" hv_docs_hist_docref, hv_docs_hist_docfile, hv_docs_hist_owner_id"
                 u" FROM hv_docs_hist WHERE hv_docs_hist_id = " +
                 Id(Passport.Id))[0],
            before);
  // The save writes the address to the shared row, so an address the load had left blank would
  // have wiped it for the other documents too.
  EXPECT_EQ(One(u"SELECT hv_docs_inst_address1 FROM hv_docs_inst WHERE hv_docs_inst_desc = 'City Hall'"),
            u"1 Rue Bleue");
  // Another mode's id, or none, loads nothing.
  EXPECT_FALSE(DocsLoad(*dm, Passport.Id, kPasswordMode));
  EXPECT_FALSE(DocsLoad(*dm, 9999, kDocumentMode));
}

TEST_F(DocsSave, AFailingStepLeavesNothingOfTheSave) {
  AddFixtureRows();
  // The counts and both counters are taken before the failing save, since each of them is
  // something a half-done save could leave changed.
  const int32_t records = Count(u"hv_docs_hist");
  const std::u16string docsCounter = Counter(u"P", u"D");
  const std::u16string planCounter =
      One(u"SELECT hv_plan_reference_numb FROM hv_plan_reference WHERE hv_plan_reference_char = 'D'");
  const int32_t types = Count(u"hv_docs_type");
  // The error strikes when the calendar row is posted. The entry has its alert on, so the save
  // does reach this step.
  calendar->tbhv_plan_hist->BeforePost = [](platform::TDataSet*) { throw platform::EDatabaseError(u"injected"); };
  TDocsEntry e = PassportEntry();
  // "Permit" is a type not yet in the look-ups, and it counts under P. A save that is not undone
  // would therefore show in the type rows and in the P counter.
  e.DocType = u"Permit";
  e.LoginCode = u"s3cret!";
  try {
    DocsSaveNew(*dm, *calendar, e, FixtureNow());
    ADD_FAILURE() << "the save went through";
  } catch (const platform::Exception& error) {
    // The secret is in no error text.
    EXPECT_EQ(error.Message().find(u"s3cret!"), std::u16string::npos);
  }
  // The handler has to go before the last save of this test, which posts a calendar row as well.
  calendar->tbhv_plan_hist->BeforePost = nullptr;
  EXPECT_EQ(Count(u"hv_docs_hist"), records);
  EXPECT_EQ(Count(u"hv_docs_type"), types);
  EXPECT_EQ(Counter(u"P", u"D"), docsCounter);
  EXPECT_EQ(One(u"SELECT hv_plan_reference_numb FROM hv_plan_reference WHERE hv_plan_reference_char = 'D'"),
            planCounter);
  // The tables read again: the next save works and draws the same number.
  EXPECT_EQ(DocsSaveNew(*dm, *calendar, e, FixtureNow()).Reference, u"P-00000003");
}

TEST_F(DocsSave, ADocumentBecomesAPasswordEntry) {
  AddFixtureRows();
  ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_docs_id) VALUES ('D', " +
             Id(Passport.Id) + u")");
  calendar->tbhv_plan_hist->Refresh();
  ASSERT_EQ(AlertRows(Passport.Id), 2);
  // The turning draws a new reference from the password counter, moves the look-ups to mode Q and
  // removes the calendar rows, all on the same record id.
  EXPECT_TRUE(DocsToPass(*dm, *calendar, Passport.Id));
  // P-00000001 looks like the old reference but is the first number of the Q counter; the counters
  // checked below tell the two apart. The website is taken over from the institution's address,
  // and the name City Hall stays as text although the link now goes to the password institution.
  EXPECT_EQ(One(u"SELECT hv_docs_hist_docspass_info, hv_docs_hist_reference, hv_docs_hist_pass_website,"
                u" hv_docs_hist_docref, hv_docs_hist_alertyesno, hv_docs_hist_inst_name, hv_docs_hist_docdesc,"
                u" hv_docs_hist_doctype FROM hv_docs_hist WHERE hv_docs_hist_id = " +
                Id(Passport.Id)),
            u"Q|P-00000001|www.cityhall.example|-|False|City Hall|Passport|Passport");
  EXPECT_EQ(AlertRows(Passport.Id), 0);
  // Passport and Policy drew P-00000001 and 2 of the documents' counter.
  EXPECT_EQ(Counter(u"P", u"Q"), u"2");
  // The document's old number is not given back: the D counter stays at 3.
  EXPECT_EQ(Counter(u"P", u"D"), u"3");
  EXPECT_EQ(One(u"SELECT c.hv_docs_catg_desc, c.hv_docs_catg_docspass_info, t.hv_docs_type_desc,"
                u" t.hv_docs_type_docspass_info, i.hv_docs_inst_desc, i.hv_docs_inst_docspass_info"
                u" FROM hv_docs_hist h INNER JOIN hv_docs_catg c ON c.hv_docs_catg_id = h.hv_docs_hist_catg_id"
                u" INNER JOIN hv_docs_type t ON t.hv_docs_type_id = h.hv_docs_hist_type_id"
                u" INNER JOIN hv_docs_inst i ON i.hv_docs_inst_id = h.hv_docs_hist_inst_id"
                u" WHERE h.hv_docs_hist_id = " +
                Id(Passport.Id)),
            std::u16string(u"Private|Q|Passport|Q|") + kPasswordInstitution + u"|Q");
  // The document's look-ups stay; one password institution for all.
  EXPECT_EQ(Count(u"hv_docs_catg", u"hv_docs_catg_desc = 'Private'"), 2);
  EXPECT_EQ(Count(u"hv_docs_inst", u"hv_docs_inst_docspass_info = 'Q'"), 1);
  // Now an entry, and an unknown id: nothing to turn.
  EXPECT_FALSE(DocsToPass(*dm, *calendar, Passport.Id));
  EXPECT_FALSE(DocsToPass(*dm, *calendar, 9999));
  // Refused calls draw no number; otherwise the counter would stand at 3.
  EXPECT_EQ(Counter(u"P", u"Q"), u"2");
}

TEST_F(DocsSave, TheDeleteTakesADocumentsAlertRowsOnly) {
  AddFixtureRows();
  // Rows of two other categories linked to the same document, which the delete has to leave alone.
  for (const char16_t* catg : {u"A", u"T"})
    ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_link_docs_id) VALUES ('" +
               std::u16string(catg) + u"', " + Id(Passport.Id) + u")");
  calendar->tbhv_plan_hist->Refresh();
  // The delete answers with the reference of the record it removed.
  EXPECT_EQ(DocsDelete(*dm, *calendar, Passport.Id), u"P-00000001");
  EXPECT_EQ(Count(u"hv_docs_hist", u"hv_docs_hist_id = " + Id(Passport.Id)), 0);
  EXPECT_EQ(Rows(u"SELECT hv_plan_hist_catg FROM hv_plan_hist ORDER BY hv_plan_hist_catg"),
            (std::vector<std::u16string>{u"A", u"T"}));
  const int32_t others = Count(u"hv_docs_hist");
  EXPECT_EQ(DocsDelete(*dm, *calendar, Bank.Id), u"B-00000001");
  EXPECT_EQ(Count(u"hv_docs_hist"), others - 1);
  EXPECT_EQ(Count(u"hv_plan_hist"), 2);
  // An unknown id gives an empty reference and removes nothing.
  EXPECT_EQ(DocsDelete(*dm, *calendar, 9999), u"");
  EXPECT_EQ(Count(u"hv_docs_hist"), others - 1);
}

// Builds on the window the controls that the scroll handler switches, under the names it looks
// for. One button is left out, so the handler also has to cope with a control that is missing.
struct DocsListScroll : DocsFixture {
  DocsListScroll() {
    for (const char16_t* name :
         {u"mm_docs_deta_first", u"mm_docs_deta_prev", u"mm_docs_deta_next", u"mm_docs_deta_last"}) {
      auto* item = new vcl::TMenuItem(window.get());
      item->SetName(name);
    }
    for (const char16_t* name : {u"bt_nav_leftmax_docs", u"bt_nav_leftone_docs", u"bt_nav_rightone_docs",
                                 u"cx_docs_data_filter", u"cx_docs_data_layout"})
      vcl::Make<vcl::TButton>(name, window.get());  // bt_nav_rightmax_docs is not made
    frame = vcl::Make<TTestSmoothPanel>(u"pn_nav_docs", window.get());
    window->SetVisible(true);
  }
  // First, previous, next, last (the menu items), then the three buttons
  // made and the two lists.
  std::string States() {
    // Four digits for the menu items, a blank, then five for the buttons, with 1 for enabled.
    // "0011 00111" means first and previous are off, next and last are on, and of the buttons only
    // the two leading left are off.
    std::string out;
    for (const char16_t* name :
         {u"mm_docs_deta_first", u"mm_docs_deta_prev", u"mm_docs_deta_next", u"mm_docs_deta_last"})
      out += window->Get<vcl::TMenuItem>(name).Enabled() ? '1' : '0';
    out += ' ';
    for (const char16_t* name : {u"bt_nav_leftmax_docs", u"bt_nav_leftone_docs", u"bt_nav_rightone_docs",
                                 u"cx_docs_data_filter", u"cx_docs_data_layout"})
      out += window->Get<vcl::TButton>(name).Enabled() ? '1' : '0';
    return out;
  }
  TTestSmoothPanel* frame = nullptr;
};

TEST_F(DocsListScroll, TheNavigationFollowsTheListInBothModes) {
  AddFixtureRows();
  dve::TDVEQuery& q = *dm->quhv_docs_data_recs;
  // An empty list switches everything off. A single row is first and last at once, and the rule
  // for the end wins, so the states equal those on a last row. The third list holds several
  // documents and stands on its first row.
  const struct {
    const char16_t* Mode;
    const char16_t* Where;
    std::string States;
  } cases[] = {
      {u"D", u"1 = 0", "0000 00000"},
      {u"Q", u"hv_docs_hist_docspass_info = 'Q'", "1100 11011"},  // one row: the end rule runs second
      {u"D", u"hv_docs_hist_docspass_info = 'D'", "0011 00111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Where));
    // Set before the query opens, because the handler reads the mode to decide whether the
    // controls are its business.
    window->vgs_docsmode = c.Mode;
    q.Close();
    q.SetSQLText(u"SELECT hv_docs_hist_id AS ID FROM hv_docs_hist WHERE " + std::u16string(c.Where) +
                 u" ORDER BY hv_docs_hist_id");
    q.Open();
    // Called directly, so the check does not depend on the event being wired to the query.
    dm->quhv_docs_data_recsAfterScroll(&q);
    EXPECT_EQ(States(), c.States);
    // Positions 0 and 2 are "first" and "next". Both are off only for the empty list, and only
    // then is the frame dimmed.
    EXPECT_EQ(frame->Border, c.States[0] == '0' && c.States[2] == '0' ? window->vgc_dimmed : window->vgc_text);
  }
  // The query still holds the document list of the last case, so this moves from its first row to
  // its last.
  q.Last();
  dm->quhv_docs_data_recsAfterScroll(&q);
  EXPECT_EQ(States(), "1100 11011");
  // Another mode's value leaves the controls as they are.
  window->vgs_docsmode = u"X";
  // On the first row a known mode would give "0011 00111". The unchanged states show that the
  // handler did nothing.
  q.First();
  dm->quhv_docs_data_recsAfterScroll(&q);
  EXPECT_EQ(States(), "1100 11011");
  q.Close();
}

}  // namespace
}  // namespace dovra::testing
