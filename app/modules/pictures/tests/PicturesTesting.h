// What the pictures' tests share: a copy of the built master with dm9010 open on it, and rows of
// pictures and categories written straight into its tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/modules/pictures/hv9010.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {

// Sets up in dependency order: the master is opened first, then the data module is built and its
// tables are opened. Tests add rows through the table objects and can read them back with SQL, so
// a row counts once Post has run.
struct PicturesCatalogue : ServicesFixture {
  PicturesCatalogue() {
    system = OpenMaster(folder);
    dm = std::make_unique<Tdm9010>(nullptr);
    dm->DoCreate();
    // Components that are not tables fail the cast and are passed over.
    for (int32_t i = 0; i < dm->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  }
  // The resets fix the order: the data module goes first and the master last. window belongs to
  // the base class, whose members are destroyed after the ones declared here, so without this it
  // would outlive system.
  ~PicturesCatalogue() override {
    dm.reset();
    window.reset();
    system.reset();
  }
  int32_t AddType(const std::u16string& desc, int32_t group) {
    dve::TDVETable& t = *dm->tbhv_imag_type;
    t.Append();
    t.FieldByName(u"hv_imag_type_desc")->SetAsString(desc);
    t.FieldByName(u"hv_imag_type_group")->SetAsInteger(group);
    t.Post();
    // The id is not set above; it is read after Post, while the new row is still the current one.
    return t.FieldByName(u"hv_imag_type_id")->AsInteger();
  }
  int32_t AddPicture(const std::u16string& dir, const std::u16string& name, int y, int m, int d, int32_t people = 0,
                     const std::u16string& yearmonth = {}) {
    dve::TDVETable& t = *dm->tbhv_imag_hist;
    t.Append();
    // A TDateTime is days plus a fraction of a day, so adding noon gives the date value plus 0.5.
    const platform::TDateTime when = platform::EncodeDate(y, m, d) + platform::EncodeTime(12, 0, 0, 0);
    // The number is fixed at 1, so two pictures with the same name get the same small name even in
    // different folders.
    t.FieldByName(u"hv_imag_hist_filename_small")->SetAsString(u"imag_1x_hvco_x" + name);
    t.FieldByName(u"hv_imag_hist_filename_full")->SetAsString(dir + u"/" + name);
    t.FieldByName(u"hv_imag_hist_filename_dir")->SetAsString(dir);
    t.FieldByName(u"hv_imag_hist_file_date")->SetAsDateTime(when);
    const std::u16string year = platform::IntToStr(y);
    std::u16string month = platform::IntToStr(m);
    // Month 5 becomes 05, so 2012 gives 201205; month 11 stays as it is.
    if (month.size() < 2) month = u"0" + month;
    t.FieldByName(u"hv_imag_hist_file_year")->SetAsString(year);
    // A yearmonth passed in replaces this column alone, while the year column still follows y.
    t.FieldByName(u"hv_imag_hist_file_yearmonth")->SetAsString(yearmonth.empty() ? year + month : yearmonth);
    for (const char16_t* f : {u"hv_imag_hist_file_make", u"hv_imag_hist_file_model", u"hv_imag_hist_peopl_desc",
                              u"hv_imag_hist_place_desc", u"hv_imag_hist_event_desc"})
      t.FieldByName(f)->SetAsString(u"-");
    t.FieldByName(u"hv_imag_hist_peopl_id")->SetAsInteger(people);
    t.FieldByName(u"hv_imag_hist_place_id")->SetAsInteger(0);
    t.FieldByName(u"hv_imag_hist_event_id")->SetAsInteger(0);
    t.Post();
    return t.FieldByName(u"hv_imag_hist_id")->AsInteger();
  }
  // The table name doubles as the prefix of its columns, so this works for tables that follow that
  // naming.
  std::vector<std::u16string> Albums(const std::u16string& table) {
    return SelectRows(u"SELECT " + table + u"_desc, " + table + u"_imagelink1, " + table + u"_imagelink2, " + table +
                      u"_imagelink3, " + table + u"_imagecount, " + table + u"_layout FROM " + table);
  }

  // Declared first and therefore destroyed last, after whatever still has files open in it.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9010> dm;
};

}  // namespace dovra::testing
