// The medication writes on copies of the master: references per letter and
// kind, a new prescription with its look-ups, a failing post that leaves
// nothing, the line modify and delete, the head modify and the
// prescription delete.
#include <gtest/gtest.h>

#include "app/modules/medication/MedcSave.h"
#include "app/modules/medication/tests/MedcTesting.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

namespace dovra::testing {
namespace {

std::u16string Str(int32_t n) {
  return platform::IntToStr(static_cast<int64_t>(n));
}

// Head and Line build input that a save accepts, so each test changes just the field it is about.
// FailAtPost and State work as a pair: one breaks a write at a chosen step, the other shows
// whether anything of it stayed behind.
struct MedcSave : MedcFixture {
  TMedcHead Head(const std::u16string& doctor = u"Dupont") {
    return {.Doctor = doctor,
            .DoctorType = u"GP",
            .Pharmacy = u"Central",
            .Owner = u"Anna",
            .Begin = Day(2016, 1, 5),
            .Prescribed = Day(2016, 1, 4)};
  }
  // The end date agrees with the head: seven days from the begin of 2016-01-05 is 20160112. The
  // save reads this text as given, so a test that changes the period alone still gets January 12.
  TMedcLine Line(const std::u16string& medicine, const std::u16string& illness = u"Headache") {
    return {.Medicine = medicine,
            .Illness = illness,
            .Format = u"tablets",
            .Dose = u"2",
            .Supplier = u"Lab North",
            .Official = u"Acetylsalicylic acid",
            .EndDate = u"20160112",
            .PeriodCount = u"7",
            .PeriodKind = u"0",
            .Meal = u"1",
            .Morning = u"1",
            .Alarm = u"1"};
  }
  // The stored number is the next one to be given, not the last one used: after D-00000001 and
  // D-00000002 it reads 3.
  std::u16string Counter(const std::u16string& letter, const std::u16string& kind) {
    return One(u"SELECT hv_medc_reference_numb FROM hv_medc_reference WHERE hv_medc_reference_char = '" + letter +
               u"' AND hv_medc_reference_type = '" + kind + u"'");
  }
  // Every post of the medication tables and the owners, counted; the
  // failing one raises.
  void FailAtPost(int failing) {
    // Starting from zero makes the failing number count from this call on, whatever was posted
    // before.
    posts = 0;
    // All the handlers share the one counter, so the number picks a step of the whole operation,
    // across tables, rather than the nth post of one table. The failing number is captured by
    // value because the handlers outlive this call.
    for (dve::TDVETable* t : Tables())
      t->BeforePost = [this, failing](platform::TDataSet*) {
        if (++posts == failing) throw platform::EDatabaseError(u"injected");
      };
  }
  // The handlers stay on the tables until they are taken off, so this has to run before the test
  // goes on to work that should succeed.
  void NoFailure() {
    for (dve::TDVETable* t : Tables()) t->BeforePost = nullptr;
  }
  // The owner table belongs to the system module but is included because a save can add an owner.
  // Without it that post would not be counted, and the failure would hit a different step.
  std::vector<dve::TDVETable*> Tables() {
    return {dm->tbhv_medc_doctor,   dm->tbhv_medc_drtype,    dm->tbhv_medc_format,   dm->tbhv_medc_hist,
            dm->tbhv_medc_illness,  dm->tbhv_medc_pharma,    dm->tbhv_medc_desc,     dm->tbhv_medc_recept,
            dm->tbhv_medc_supplier, dm->tbhv_medc_reference, dm->tbhv_medc_official, system->tbhv_syst_owner};
  }
  // The row counts of every table a save writes, and the counters.
  std::vector<std::u16string> State() {
    std::vector<std::u16string> out;
    for (const char16_t* t : {u"hv_medc_doctor", u"hv_medc_drtype", u"hv_medc_format", u"hv_medc_hist",
                              u"hv_medc_illness", u"hv_medc_pharma", u"hv_medc_desc", u"hv_medc_recept",
                              u"hv_medc_supplier", u"hv_medc_official", u"hv_syst_owner"})
      out.push_back(std::u16string(t) + u" " + Str(Count(t)));
    // A reference is taken by raising a number in an existing row, which a row count would not
    // show. The numbers themselves are therefore part of the state, in a fixed order so that two
    // states compare equal.
    for (const std::u16string& row : Rows(u"SELECT hv_medc_reference_char, hv_medc_reference_type, "
                                          u"hv_medc_reference_numb FROM hv_medc_reference ORDER BY 1, 2"))
      out.push_back(row);
    return out;
  }
  int posts = 0;
};

TEST_F(MedcSave, ReferencesPerLetterAndKind) {
  dve::TDVETable& counters = *dm->tbhv_medc_reference;
  // The cases run in order on the same counters, so each depends on those before it. The letter is
  // the first one in upper case, and R and M count apart: Adams gets A-00000001 although aspirin
  // already took that number under M. An empty key or one not starting with A to Z goes to Z, with
  // "@" and "[" as the neighbours of that range. Rx starts at 2 because the fixture has already
  // used R-00000001.
  const std::tuple<std::u16string, std::u16string, std::u16string> cases[] = {
      {u"Durand", u"R", u"D-00000001"}, {u"Durand", u"R", u"D-00000002"},  {u"aspirin", u"M", u"A-00000001"},
      {u"Adams", u"R", u"A-00000001"},  {u"Aspirin", u"M", u"A-00000002"}, {u"-", u"R", u"Z-00000001"},
      {u"", u"M", u"Z-00000001"},       {u"Émile", u"R", u"Z-00000002"},   {u"@home", u"R", u"Z-00000003"},
      {u"[x", u"R", u"Z-00000004"},     {u"Rx", u"R", u"R-00000002"},
  };
  for (const auto& [key, kind, reference] : cases)
    EXPECT_EQ(MedcReference(counters, key, kind), reference) << Utf8(key) << " " << Utf8(kind);
  EXPECT_EQ(Counter(u"D", u"R"), u"3");
  // This is the largest number eight digits can hold. From here the counter starts over: the call
  // gives A-00000000 and stores 1, while the counter for A under R keeps its 2.
  ExecuteSql(
      u"UPDATE hv_medc_reference SET hv_medc_reference_numb = 99999999 WHERE hv_medc_reference_char = 'A' "
      u"AND hv_medc_reference_type = 'M'");
  // The SQL above changed the row behind the open table, so the table must be read again before
  // MedcReference uses it.
  counters.Refresh();
  EXPECT_EQ(MedcReference(counters, u"Aspirin", u"M"), u"A-00000000");
  EXPECT_EQ(Counter(u"A", u"M"), u"1");
  EXPECT_EQ(Counter(u"A", u"R"), u"2");
}

TEST_F(MedcSave, LinesCompleteAndEndDates) {
  TMedcLine noMoment = Line(u"Zinc");
  noMoment.Morning = u"0";
  TMedcLine early = noMoment;
  // One moment is enough, and it need not be the morning.
  early.Early = u"1";
  TMedcLine noFormat = Line(u"Zinc");
  // Blanks count as empty, for the format as for the medicine further down.
  noFormat.Format = u"  ";
  EXPECT_TRUE(MedcLineComplete(Line(u"Zinc")));
  EXPECT_TRUE(MedcLineComplete(early));
  EXPECT_FALSE(MedcLineComplete(noMoment));
  EXPECT_FALSE(MedcLineComplete(noFormat));
  EXPECT_FALSE(MedcLineComplete(Line(u" ")));
  EXPECT_FALSE(MedcLineComplete(Line(u"Zinc", u"")));
  EXPECT_EQ(MedcEndDate(u"20160229"), Day(2016, 2, 29));
  // Each text breaks a different rule: a day missing from that year, seven digits, separators
  // within eight characters, letters, a thirteenth month, nothing at all, and nine digits. The
  // conversion has to raise rather than return some nearby date, since the save relies on that to
  // stop.
  for (const char16_t* bad : {u"20150229", u"2016011", u"2016-1-1", u"abcdefgh", u"20161301", u"", u"201601120"})
    EXPECT_THROW(MedcEndDate(bad), platform::EConvertError) << Utf8(bad);
}

TEST_F(MedcSave, ANewDoctorTakesItsTypeAndPharmacyAndNumbersFromOne) {
  // The blanks around the name must go before the letter is chosen. With the leading blank kept,
  // the reference would fall under Z instead of D, and the doctor would not be found again as
  // "Durand".
  TMedcHead head = Head(u" Durand ");
  head.DoctorType = u"Dentist";
  head.Pharmacy = u"North";
  const TSavedPrescription first = MedcSaveNew(*dm, head, {Line(u"Aspirin")}, FixtureNow());
  EXPECT_EQ(first.Reference, u"D-00000001");
  EXPECT_EQ(Counter(u"D", u"R"), u"2");
  EXPECT_EQ(One(u"SELECT t.hv_medc_drtype_desc, p.hv_medc_pharma_desc FROM hv_medc_doctor d "
                u"INNER JOIN hv_medc_drtype t ON d.hv_medc_doctor_drtype_id = t.hv_medc_drtype_id "
                u"INNER JOIN hv_medc_pharma p ON d.hv_medc_doctor_pharma_id = p.hv_medc_pharma_id "
                u"WHERE d.hv_medc_doctor_desc = 'Durand'"),
            u"Dentist|North");
  EXPECT_EQ(One(u"SELECT hv_medc_recept_doctor_desc FROM hv_medc_recept WHERE hv_medc_recept_id = " + Str(first.Id)),
            u"Durand");
  // The second save finds the doctor's counter at 2 and goes on from there.
  EXPECT_EQ(MedcSaveNew(*dm, head, {Line(u"Aspirin")}, FixtureNow()).Reference, u"D-00000002");
  // The known doctor follows the last prescription's type and pharmacy.
  MedcSaveNew(*dm, Head(), {Line(u"Aspirin")}, FixtureNow());
  EXPECT_EQ(One(u"SELECT hv_medc_doctor_drtype_id, hv_medc_doctor_pharma_id FROM hv_medc_doctor "
                u"WHERE hv_medc_doctor_desc = 'Dupont'"),
            Str(Gp) + u"|" + Str(Central));
  // Saving for a doctor already stored updates its row and must not add a second one with the same
  // name.
  EXPECT_EQ(Count(u"hv_medc_doctor", u"hv_medc_doctor_desc = 'Dupont'"), 1);
  // No doctor: "-" under "Z".
  const TSavedPrescription none = MedcSaveNew(*dm, Head(u"  "), {Line(u"Aspirin")}, FixtureNow());
  // The blank name is stored as "-", which is no letter and so counts under Z.
  EXPECT_EQ(none.Reference, u"Z-00000001");
  EXPECT_EQ(Count(u"hv_medc_doctor", u"hv_medc_doctor_desc = '-'"), 1);
}

TEST_F(MedcSave, TheCompleteTabsBecomeTheLinesInTheirOrder) {
  TMedcLine incomplete = Line(u"Zinc");
  incomplete.Morning = u"0";
  TMedcLine second = Line(u"Aspirin", u"Fever");
  second.Info = u"  A & B ";
  // A blank dose and an empty period count are not errors: they are stored as 0 and 7.
  second.Dose = u" ";
  second.PeriodCount = u"";
  second.Noon = u"1";
  second.Alarm = u"0";
  // The incomplete line stands in the middle on purpose. It gets no row and no reference, and the
  // item numbers close the gap: Vitamin C is 0 and Aspirin is 1, not 2.
  const TSavedPrescription saved = MedcSaveNew(*dm, Head(), {Line(u"Vitamin C"), incomplete, second}, FixtureNow());
  ASSERT_EQ(saved.LineIds.size(), 2u);
  EXPECT_EQ(saved.Reference, u"D-00000001");
  // This is the reference of the last line written, while Reference belongs to the prescription.
  EXPECT_EQ(saved.LastReference, u"A-00000001");
  const std::u16string id = Str(saved.Id);
  EXPECT_EQ(One(u"SELECT hv_medc_recept_items_count, hv_medc_recept_items_open, hv_medc_recept_active_status, "
                u"hv_medc_recept_owner_id FROM hv_medc_recept WHERE hv_medc_recept_id = " +
                id),
            u"2|2|0|" + Str(Anna));
  // The first line's empty info is stored as "-", and the second loses its outer blanks but keeps
  // the ones inside. Each line carries the head's owner, because lines hold their own owner id.
  EXPECT_EQ(Rows(u"SELECT hv_medc_hist_desc, hv_medc_hist_itemnumber_inrecept, hv_medc_hist_reference, "
                 u"hv_medc_hist_owner_id, hv_medc_hist_active_status, hv_medc_hist_poso_alarm_yesno, "
                 u"hv_medc_hist_info, hv_medc_hist_poso_number, hv_medc_hist_poso_inperiod_nr, "
                 u"hv_medc_hist_poso_when_noon FROM hv_medc_hist WHERE hv_medc_hist_recept_id = " +
                 id + u" ORDER BY hv_medc_hist_id"),
            (std::vector<std::u16string>{u"Vitamin C|0|V-00000001|" + Str(Anna) + u"|0|True|-|2|7|False",
                                         u"Aspirin|1|A-00000001|" + Str(Anna) + u"|0|True|A & B|0|7|True"}));
  // The prescription and its lines must share one register time. Comparing inside the database
  // avoids any rounding or formatting on the way out.
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_recept_id = " + id +
                                       u" AND hv_medc_hist_register_datetime = "
                                       u"(SELECT hv_medc_recept_register_datetime FROM hv_medc_recept WHERE "
                                       u"hv_medc_recept_id = " +
                                       id + u")"),
            2);
  dve::TDVETable& hist = *dm->tbhv_medc_hist;
  // The dates are read through the table's fields so that the comparison doesn't depend on how a
  // query prints them. The begin comes from the head, the end from the line's own eight digits.
  ASSERT_TRUE(hist.Locate(u"hv_medc_hist_id", platform::Variant(saved.LineIds[1]), 0));
  EXPECT_EQ(hist.FieldByName(u"hv_medc_hist_poso_date_begin")->AsDateTime(), Day(2016, 1, 5));
  EXPECT_EQ(hist.FieldByName(u"hv_medc_hist_poso_date_end")->AsDateTime(), Day(2016, 1, 12));
  EXPECT_EQ(hist.FieldByName(u"hv_medc_hist_register_datetime")->AsDateTime(), FixtureNow());
  // Aspirin now remembers Fever as its illness.
  EXPECT_EQ(One(u"SELECT i.hv_medc_illness_desc FROM hv_medc_desc d INNER JOIN hv_medc_illness i ON "
                u"d.hv_medc_desc_illness_id = i.hv_medc_illness_id WHERE d.hv_medc_desc_desc = 'Aspirin'"),
            u"Fever");
  // The new illness was written into the medicine's existing row.
  EXPECT_EQ(Count(u"hv_medc_desc", u"hv_medc_desc_desc = 'Aspirin'"), 1);
}

TEST_F(MedcSave, NothingCompleteOrABadEndDateWritesNothing) {
  const std::vector<std::u16string> before = State();
  TMedcLine incomplete = Line(u"Zinc");
  incomplete.Morning = u"0";
  // Without a complete line the save refuses as a whole, before a new doctor such as Durand is
  // left behind.
  EXPECT_THROW(MedcSaveNew(*dm, Head(u"Durand"), {incomplete}, FixtureNow()), platform::EDatabaseError);
  TMedcLine badEnd = Line(u"Zinc");
  badEnd.EndDate = u"20160231";
  // The good line comes first, so a save that wrote lines one by one without undoing them would
  // leave Aspirin in the table.
  EXPECT_THROW(MedcSaveNew(*dm, Head(u"Durand"), {Line(u"Aspirin"), badEnd}, FixtureNow()), platform::EConvertError);
  TMedcLine badDose = Line(u"Zinc");
  // A blank dose becomes 0, but a text that is no number raises.
  badDose.Dose = u"two";
  EXPECT_THROW(MedcSaveNew(*dm, Head(u"Durand"), {Line(u"Aspirin"), badDose}, FixtureNow()), platform::EConvertError);
  EXPECT_EQ(State(), before);
}

TEST_F(MedcSave, AFailingPostLeavesNothingOfTheSave) {
  const std::vector<std::u16string> before = State();
  // The doctor and the owner are new, so the save has look-up rows to add besides the prescription
  // and its lines. The failures can then strike between these different kinds of write.
  TMedcHead head = Head(u"Durand");
  head.Owner = u"Carl";
  const std::vector<TMedcLine> lines{Line(u"Paracetamol", u"Fever"), Line(u"Zinc", u"Cold")};
  // The numbers are spread from the first post to a late one. Each must raise, so the save has to
  // make at least 18 posts: if a change lowers that number, the last case fails because its post
  // is never reached.
  for (int failing : {1, 3, 6, 9, 14, 18}) {
    SCOPED_TRACE(failing);
    FailAtPost(failing);
    EXPECT_THROW(MedcSaveNew(*dm, head, lines, FixtureNow()), platform::EDatabaseError);
    NoFailure();
    EXPECT_EQ(State(), before);
    // The failed save must close its transaction itself, or the next round would start inside the
    // old one.
    EXPECT_FALSE(system->DovraDataBase->InTransaction());
  }
  // And the tables work on: the next save goes through whole.
  const TSavedPrescription saved = MedcSaveNew(*dm, head, lines, FixtureNow());
  // After six failed attempts the number is still 1, so the counters were undone along with the
  // rows. The same holds for Zinc's counter under Z.
  EXPECT_EQ(saved.Reference, u"D-00000001");
  EXPECT_EQ(saved.LastReference, u"Z-00000001");
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_recept_id = " + Str(saved.Id)), 2);
  EXPECT_EQ(Count(u"hv_syst_owner", u"hv_syst_owner_desc = 'Carl'"), 1);
}

TEST_F(MedcSave, AModifyRewritesTheDosageAndKeepsTheLinesPlace) {
  const int32_t aspirin = R1Lines[0];
  const std::u16string id = Str(aspirin);
  // These are the columns a modify must leave as they are: the period's dates, the status, the
  // reference, the place in the prescription and the prescription itself.
  const std::u16string kept =
      u"SELECT hv_medc_hist_poso_date_begin, hv_medc_hist_poso_date_end, "
      u"hv_medc_hist_active_status, hv_medc_hist_reference, "
      u"hv_medc_hist_itemnumber_inrecept, hv_medc_hist_recept_id FROM hv_medc_hist "
      u"WHERE hv_medc_hist_id = " +
      id;
  const std::u16string before = One(kept);
  TMedcLineEdit edit{.Medicine = u"Aspirin",
                     .Illness = u"Headache",
                     .Format = u"tablets",
                     .Supplier = u"Lab North",
                     .Official = u"Acetylsalicylic acid",
                     .Info = u"A & B",
                     .Noon = true,
                     .Meal = 2,
                     .Dose = 4};
  // Repeating the same modify has to succeed each time and give the same row, even when nothing is
  // left to change.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(MedcLineModify(*dm, aspirin, edit, FixtureNow()));
  EXPECT_EQ(One(kept), before);
  // The edit doesn't name the morning, so it is stored as False: a modify replaces the whole
  // dosage rather than adding to it.
  EXPECT_EQ(One(u"SELECT hv_medc_hist_poso_when_morning, hv_medc_hist_poso_when_noon, hv_medc_hist_info, "
                u"hv_medc_hist_poso_alarm_yesno, hv_medc_hist_poso_before_after, hv_medc_hist_poso_number, "
                u"hv_medc_hist_desc_id FROM hv_medc_hist WHERE hv_medc_hist_id = " +
                id),
            u"False|True|A & B|True|2|4|" + Str(Aspirin));
  dve::TDVETable& hist = *dm->tbhv_medc_hist;
  ASSERT_TRUE(hist.Locate(u"hv_medc_hist_id", platform::Variant(aspirin), 0));
  EXPECT_EQ(hist.FieldByName(u"hv_medc_hist_register_datetime")->AsDateTime(), FixtureNow());
  // An empty illness is "-" (one row however often); a lower-cased name is
  // another medicine.
  edit.Illness = u" ";
  edit.Medicine = u"aspirin";
  ASSERT_TRUE(MedcLineModify(*dm, aspirin, edit, FixtureNow()));
  // The second line gets the same edit, so the rows for "-" and "aspirin" made by the first call
  // must be found and used again.
  ASSERT_TRUE(MedcLineModify(*dm, R1Lines[1], edit, FixtureNow()));
  EXPECT_EQ(One(u"SELECT hv_medc_hist_illness_desc, hv_medc_hist_desc FROM hv_medc_hist WHERE hv_medc_hist_id = " + id),
            u"-|aspirin");
  EXPECT_EQ(Count(u"hv_medc_illness", u"hv_medc_illness_desc = '-'"), 1);
  EXPECT_EQ(Count(u"hv_medc_desc", u"hv_medc_desc_desc = 'aspirin'"), 1);
  EXPECT_EQ(Count(u"hv_medc_desc", u"hv_medc_desc_desc = 'Aspirin'"), 1);
  // A line no longer stored is not written.
  EXPECT_FALSE(MedcLineModify(*dm, 99999, edit, FixtureNow()));
}

TEST_F(MedcSave, DeletesCountTheOpenLinesDownOnlyForActiveLines) {
  const std::u16string head =
      u"SELECT hv_medc_recept_items_open, hv_medc_recept_active_status, "
      u"hv_medc_recept_items_count FROM hv_medc_recept WHERE hv_medc_recept_id = " +
      Str(R1);
  // Each text reads open lines, status and line count. Every delete lowers the open lines by one,
  // the last one also sets the prescription's status to -1, and the count stays 3 because deleted
  // lines keep their rows.
  const char16_t* expected[] = {u"2|0|3", u"1|0|3", u"0|-1|3"};
  for (size_t i = 0; i < R1Lines.size(); ++i) {
    const TDeletedLine d = MedcLineDelete(*dm, R1Lines[i], FixtureNow());
    EXPECT_TRUE(d.Found);
    // The call returns the deleted line's own reference. Seven zeros and one digit make the eight
    // digits, which works for these three lines only because their numbers are below ten.
    EXPECT_EQ(d.Reference, u"M-0000000" + Str(static_cast<int32_t>(i + 1)));
    EXPECT_EQ(One(head), expected[i]);
    EXPECT_EQ(One(u"SELECT hv_medc_hist_active_status FROM hv_medc_hist WHERE hv_medc_hist_id = " + Str(R1Lines[i])),
              u"-2");
  }
  // An ended line goes to -2 and leaves the counts.
  ExecuteSql(u"UPDATE hv_medc_recept SET hv_medc_recept_items_open = 1, hv_medc_recept_active_status = 0");
  // The prescription was reopened by SQL, so the open table must be read again before the delete
  // works from its values.
  dm->tbhv_medc_recept->Refresh();
  const int32_t ended = AddLine(u"Iron", 3, -1);
  MedcLineDelete(*dm, ended, FixtureNow());
  EXPECT_EQ(One(u"SELECT hv_medc_hist_active_status FROM hv_medc_hist WHERE hv_medc_hist_id = " + Str(ended)), u"-2");
  EXPECT_EQ(One(head), u"1|0|3");
  // An unknown id is reported through Found and raises nothing.
  EXPECT_FALSE(MedcLineDelete(*dm, 99999, FixtureNow()).Found);
}

TEST_F(MedcSave, ADeleteFailingAtThePrescriptionLeavesTheLineActive) {
  FailAtPost(1);
  // The first post of the delete fails. The line must still have status 0 and the prescription its
  // three open lines, since a change to only one of them would leave the two disagreeing.
  EXPECT_THROW(MedcLineDelete(*dm, R1Lines[0], FixtureNow()), platform::EDatabaseError);
  NoFailure();
  EXPECT_EQ(One(u"SELECT hv_medc_hist_active_status FROM hv_medc_hist WHERE hv_medc_hist_id = " + Str(R1Lines[0])),
            u"0");
  EXPECT_EQ(One(u"SELECT hv_medc_recept_items_open FROM hv_medc_recept WHERE hv_medc_recept_id = " + Str(R1)), u"3");
  EXPECT_FALSE(system->DovraDataBase->InTransaction());
  // The same delete then succeeds and lowers the open lines just once, from 3 to 2.
  MedcLineDelete(*dm, R1Lines[0], FixtureNow());
  EXPECT_EQ(One(u"SELECT hv_medc_recept_items_open FROM hv_medc_recept WHERE hv_medc_recept_id = " + Str(R1)), u"2");
}

TEST_F(MedcSave, AHeadModifyGivesTheOwnerToEveryLine) {
  TMedcHead head = Head(u"Durand");
  head.Owner = u"Ben";
  head.DoctorType = u"Dentist";
  head.Prescribed = Day(2015, 12, 30);
  // Read before the modify, because the lines' references must come through it unchanged.
  const std::vector<std::u16string> references =
      Rows(u"SELECT hv_medc_hist_reference FROM hv_medc_hist ORDER BY hv_medc_hist_id");
  ASSERT_TRUE(MedcHeadModify(*dm, R1, head, FixtureNow()));
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_owner_id = " + Str(Ben)), 3);
  EXPECT_EQ(Rows(u"SELECT hv_medc_hist_reference FROM hv_medc_hist ORDER BY hv_medc_hist_id"), references);
  // The prescription keeps R-00000001 although its doctor now starts with D: references are given
  // once and not rebuilt. The counts and the status stay as well.
  EXPECT_EQ(One(u"SELECT hv_medc_recept_reference, hv_medc_recept_doctor_desc, hv_medc_recept_drtype_desc, "
                u"hv_medc_recept_items_count, hv_medc_recept_items_open, hv_medc_recept_active_status, "
                u"hv_medc_recept_owner_id FROM hv_medc_recept WHERE hv_medc_recept_id = " +
                Str(R1)),
            u"R-00000001|Durand|Dentist|3|3|0|" + Str(Ben));
  dve::TDVETable& recept = *dm->tbhv_medc_recept;
  ASSERT_TRUE(recept.Locate(u"hv_medc_recept_id", platform::Variant(R1), 0));
  EXPECT_EQ(recept.FieldByName(u"hv_medc_recept_date_recept")->AsDateTime(), Day(2015, 12, 30));
  // The head passed in begins on January 5, but a modify leaves the stored date of January 1 alone
  // and takes over the prescription date only.
  EXPECT_EQ(recept.FieldByName(u"hv_medc_recept_date_now")->AsDateTime(), Day(2016, 1, 1));
  EXPECT_EQ(recept.FieldByName(u"hv_medc_recept_register_datetime")->AsDateTime(), FixtureNow());
  // A doctor not yet known is added by a modify just as by a save, with the type and pharmacy of
  // the head.
  EXPECT_EQ(One(u"SELECT t.hv_medc_drtype_desc, d.hv_medc_doctor_pharma_id FROM hv_medc_doctor d INNER JOIN "
                u"hv_medc_drtype t ON d.hv_medc_doctor_drtype_id = t.hv_medc_drtype_id WHERE "
                u"d.hv_medc_doctor_desc = 'Durand'"),
            u"Dentist|" + Str(Central));
  // Failing at the prescription's post, neither the head nor a line moves.
  head.Owner = u"Anna";
  FailAtPost(2);  // the doctor, then the prescription
  EXPECT_THROW(MedcHeadModify(*dm, R1, head, FixtureNow()), platform::EDatabaseError);
  NoFailure();
  // Ben still has all three lines, so the owner change to Anna was not carried out in part.
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_owner_id = " + Str(Ben)), 3);
  // An unknown prescription gives false, and no line of another one changes its owner.
  EXPECT_FALSE(MedcHeadModify(*dm, 99999, head, FixtureNow()));
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_owner_id = " + Str(Ben)), 3);
}

TEST_F(MedcSave, APrescriptionDeleteTakesItsLinesAndLeavesTheRest) {
  // A second prescription keeps its line.
  const TSavedPrescription other = MedcSaveNew(*dm, Head(), {Line(u"Aspirin")}, FixtureNow());
  // The counters are compared whole: deleting a prescription must not wind them back, or a later
  // one could receive a reference already used.
  const std::vector<std::u16string> counters = Rows(u"SELECT * FROM hv_medc_reference ORDER BY 1, 4");
  // Medicines and doctors are shared between prescriptions, so the delete must leave their rows in
  // place.
  const int32_t medicines = Count(u"hv_medc_desc"), doctors = Count(u"hv_medc_doctor");
  EXPECT_EQ(MedcPrescriptionDelete(*dm, R1), u"R-00000001");
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_recept_id = " + Str(R1)), 0);
  EXPECT_EQ(Count(u"hv_medc_recept", u"hv_medc_recept_id = " + Str(R1)), 0);
  EXPECT_EQ(Count(u"hv_medc_hist", u"hv_medc_hist_recept_id = " + Str(other.Id)), 1);
  EXPECT_EQ(Rows(u"SELECT * FROM hv_medc_reference ORDER BY 1, 4"), counters);
  EXPECT_EQ(Count(u"hv_medc_desc"), medicines);
  EXPECT_EQ(Count(u"hv_medc_doctor"), doctors);
  // The first call returned the reference of what it removed. With the prescription gone, the
  // empty text says that there was nothing to delete.
  EXPECT_EQ(MedcPrescriptionDelete(*dm, R1), u"");
  // The shared query must be left without SQL text, so that no delete statement stays in it for
  // its next user.
  EXPECT_EQ(dm->quhv_medc_delete_real->SQL().Count(), 0);
}

TEST(MedcTexts, TheDeleteQuestionSplitsAtTheMark) {
  const std::u16string longer(200, u'x');
  // The mark XXX and the blanks around it become one line break, even when nothing follows. A text
  // without the mark is shown as it is, and the part after the mark is cut at 150 characters, so
  // 200 lose 50.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Delete? XXX It cannot be undone.", u"Delete?\r\nIt cannot be undone."},
      {u"Delete this prescription?", u"Delete this prescription?"},
      {u"Delete?XXX", u"Delete?\r\n"},
      {u"Delete? XXX " + longer, u"Delete?\r\n" + std::u16string(150, u'x')},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(MedcDeleteQuestion(text), shown) << Utf8(text);
}

}  // namespace
}  // namespace dovra::testing
