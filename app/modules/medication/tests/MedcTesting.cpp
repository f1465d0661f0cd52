/*
 * Builds the database state that the medication tests start from, and gives them short helpers for
 * adding lines and querying the result. The constructor works in dependency order: the master,
 * language and clock, then the opened data module, then the lookup rows, whose ids go into the
 * doctor and the medicine, then the prescription and its lines. Ids are kept in the fixture's
 * fields as they arise, because later rows and AddLine store them. Rows go in through the module's
 * own tables, except the reference counter, which is set by SQL.
 */
#include "app/modules/medication/tests/MedcTesting.h"

#include "app/system/LookUpRows.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {

platform::TDateTime Day(int y, int m, int d) {
  return platform::EncodeDate(y, m, d);
}

// The date part plus a fraction of a day, so the sum is the 5th at 10:00 and lies past that day's
// midnight.
platform::TDateTime FixtureNow() {
  return Day(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

MedcFixture::MedcFixture() {
  system = OpenMaster(folder);
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->proc_load_multi_language(u"EN");
  // The clock and the window's own today get the same moment, so code that reads either one sees
  // the same day.
  seams.clock.SetNow(FixtureNow());
  window->vgd_today = FixtureNow();
  dm = std::make_unique<Tdm9700>(nullptr);
  dm->DoCreate();
  // Opens the module's tables in one sweep, since the appends below need them open. The owners
  // belong to the system module, so they are opened separately afterwards.
  for (int32_t i = 0; i < dm->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  dve::TDVETable& owners = *system->tbhv_syst_owner;
  if (!owners.Active()) owners.Open();
  Anna = LookUpOrMake(owners, kOwnerColumns, u"Anna");
  Ben = LookUpOrMake(owners, kOwnerColumns, u"Ben");
  // Names just the text and id columns; the other column settings keep their defaults.
  const auto lookUp = [&](dve::TDVETable* t, const char16_t* desc, const char16_t* id, const char16_t* text) {
    return LookUpOrMake(*t, {.Desc = desc, .Id = id}, text);
  };
  Gp = lookUp(dm->tbhv_medc_drtype, u"hv_medc_drtype_desc", u"hv_medc_drtype_id", u"GP");
  Central = lookUp(dm->tbhv_medc_pharma, u"hv_medc_pharma_desc", u"hv_medc_pharma_id", u"Central");
  Headache = lookUp(dm->tbhv_medc_illness, u"hv_medc_illness_desc", u"hv_medc_illness_id", u"Headache");
  Tablets = lookUp(dm->tbhv_medc_format, u"hv_medc_format_desc", u"hv_medc_format_id", u"tablets");
  LabNorth = lookUp(dm->tbhv_medc_supplier, u"hv_medc_supplier_desc", u"hv_medc_supplier_id", u"Lab North");
  Acetyl = lookUp(dm->tbhv_medc_official, u"hv_medc_official_desc", u"hv_medc_official_id", u"Acetylsalicylic acid");
  // The doctor comes after the lookups because its row stores the ids Gp and Central. The same
  // holds for the medicine and its four ids.
  dve::TDVETable& doctors = *dm->tbhv_medc_doctor;
  doctors.Append();
  doctors.FieldByName(u"hv_medc_doctor_desc")->SetAsString(u"Dupont");
  doctors.FieldByName(u"hv_medc_doctor_drtype_id")->SetAsInteger(Gp);
  doctors.FieldByName(u"hv_medc_doctor_pharma_id")->SetAsInteger(Central);
  doctors.Post();
  // The fixture never sets the id itself; it is read back after Post, from the row just written.
  Dupont = doctors.FieldByName(u"hv_medc_doctor_id")->AsInteger();
  dve::TDVETable& medicines = *dm->tbhv_medc_desc;
  medicines.Append();
  medicines.FieldByName(u"hv_medc_desc_desc")->SetAsString(u"Aspirin");
  medicines.FieldByName(u"hv_medc_desc_illness_id")->SetAsInteger(Headache);
  medicines.FieldByName(u"hv_medc_desc_format_id")->SetAsInteger(Tablets);
  medicines.FieldByName(u"hv_medc_desc_supplier_id")->SetAsInteger(LabNorth);
  medicines.FieldByName(u"hv_medc_desc_official_id")->SetAsInteger(Acetyl);
  medicines.Post();
  Aspirin = medicines.FieldByName(u"hv_medc_desc_id")->AsInteger();

  // Leaves exactly one counter row, R at 2, to go with the prescription R-00000001 written below.
  ExecuteSql(u"DELETE FROM hv_medc_reference");
  ExecuteSql(
      u"INSERT INTO hv_medc_reference (hv_medc_reference_char, hv_medc_reference_numb, hv_medc_reference_type) "
      u"VALUES ('R', 2, 'R')");
  // The SQL changed the rows behind the open table, so the table is refreshed before anything
  // reads the counter through it.
  dm->tbhv_medc_reference->Refresh();
  dve::TDVETable& recept = *dm->tbhv_medc_recept;
  recept.Append();
  recept.FieldByName(u"hv_medc_recept_reference")->SetAsString(u"R-00000001");
  recept.FieldByName(u"hv_medc_recept_register_datetime")->SetAsDateTime(Day(2016, 1, 1));
  recept.FieldByName(u"hv_medc_recept_date_now")->SetAsDateTime(Day(2016, 1, 1));
  recept.FieldByName(u"hv_medc_recept_date_recept")->SetAsDateTime(Day(2016, 1, 1));
  recept.FieldByName(u"hv_medc_recept_doctor_id")->SetAsInteger(Dupont);
  recept.FieldByName(u"hv_medc_recept_drtype_id")->SetAsInteger(Gp);
  recept.FieldByName(u"hv_medc_recept_pharma_id")->SetAsInteger(Central);
  recept.FieldByName(u"hv_medc_recept_owner_id")->SetAsInteger(Anna);
  // Both counts must match the three lines added at the end with the default status 0; change them
  // together with that list.
  recept.FieldByName(u"hv_medc_recept_items_count")->SetAsInteger(3);
  recept.FieldByName(u"hv_medc_recept_items_open")->SetAsInteger(3);
  recept.FieldByName(u"hv_medc_recept_active_status")->SetAsInteger(0);
  // The names are stored beside the ids, so these texts must stay equal to the lookup rows created
  // above.
  recept.FieldByName(u"hv_medc_recept_doctor_desc")->SetAsString(u"Dupont");
  recept.FieldByName(u"hv_medc_recept_drtype_desc")->SetAsString(u"GP");
  recept.FieldByName(u"hv_medc_recept_pharma_desc")->SetAsString(u"Central");
  recept.Post();
  // Must be set before the first AddLine, which stores it as the line's prescription.
  R1 = recept.FieldByName(u"hv_medc_recept_id")->AsInteger();
  // Positions run 0, 1, 2 and give the references M-00000001 to M-00000003; R1Lines holds the ids
  // in the same order.
  int32_t position = 0;
  for (const char16_t* medicine : {u"Aspirin", u"Zinc", u"Cough syrup"})
    R1Lines.push_back(AddLine(medicine, position++));
}

// Takes the module down first, then the window, then the system module. Left to the language, the
// window, which belongs to the base, would go after the system module. The scratch folder is a
// member and goes after this body.
MedcFixture::~MedcFixture() {
  dm.reset();
  window.reset();
  system.reset();
}

// Writes one line of prescription R1 for Anna and returns its id. The position counts from 0 while
// the reference counts from 1, and the seven fixed zeros give eight digits for positions 0 to 8.
int32_t MedcFixture::AddLine(const std::u16string& medicine, int32_t position, int32_t status) {
  dve::TDVETable& t = *dm->tbhv_medc_hist;
  t.Append();
  t.FieldByName(u"hv_medc_hist_reference")->SetAsString(u"M-0000000" + platform::IntToStr(position + 1));
  t.FieldByName(u"hv_medc_hist_register_datetime")->SetAsDateTime(Day(2016, 1, 1));
  t.FieldByName(u"hv_medc_hist_desc")->SetAsString(medicine);
  // Aspirin is the one medicine with a row of its own; any other name is stored as text with the
  // id 0.
  t.FieldByName(u"hv_medc_hist_desc_id")->SetAsInteger(medicine == u"Aspirin" ? Aspirin : 0);
  t.FieldByName(u"hv_medc_hist_owner_id")->SetAsInteger(Anna);
  t.FieldByName(u"hv_medc_hist_recept_id")->SetAsInteger(R1);
  t.FieldByName(u"hv_medc_hist_itemnumber_inrecept")->SetAsInteger(position);
  t.FieldByName(u"hv_medc_hist_active_status")->SetAsInteger(status);
  t.FieldByName(u"hv_medc_hist_info")->SetAsString(u"-");
  // The course from 1 to 8 January includes the fixture's now, 5 January.
  t.FieldByName(u"hv_medc_hist_poso_date_begin")->SetAsDateTime(Day(2016, 1, 1));
  t.FieldByName(u"hv_medc_hist_poso_date_end")->SetAsDateTime(Day(2016, 1, 8));
  t.FieldByName(u"hv_medc_hist_poso_when_morning")->SetAsBoolean(true);
  t.FieldByName(u"hv_medc_hist_illness_desc")->SetAsString(u"Headache");
  t.FieldByName(u"hv_medc_hist_format_desc")->SetAsString(u"tablets");
  t.Post();
  return t.FieldByName(u"hv_medc_hist_id")->AsInteger();
}

// Joins the table and condition into the SQL as they stand, so the caller writes valid SQL, quotes
// included. An unreadable result gives -1, which no real count can equal.
int32_t MedcFixture::Count(const std::u16string& table, const std::u16string& where) {
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT COUNT(*) FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
  int32_t n = -1;
  if (rows.empty() || !platform::TryStrToInt(rows[0], n)) return -1;
  return n;
}

// Returns the row's text when there is exactly one. Otherwise the text names the number, such as
// "<0 rows>", so a failed comparison shows what was found.
std::u16string MedcFixture::One(const std::u16string& sql) {
  const std::vector<std::u16string> rows = SelectRows(sql);
  return rows.size() == 1 ? rows[0] : u"<" + platform::IntToStr(static_cast<int64_t>(rows.size())) + u" rows>";
}

}  // namespace dovra::testing
