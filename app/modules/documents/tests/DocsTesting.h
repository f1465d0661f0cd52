// What the documents' tests share: a copy of the built master with the
// English texts, dm9600 and dm9300 open on it, the test clock on Tuesday
// 5 January 2016 10:00, and the fixture's records saved through the
// module's own save: owner Anna; "Passport" (type Passport, category
// Private, institution City Hall at 1 Rue Bleue, 75001 Paris, France,
// www.cityhall.example; alert 20 March 2016, document date 1 June 2010,
// file "Scans/Passport.PDF"), "Insurance" (type Policy, institution Acme,
// city "-", alert off) and the password entry "Bank login" (type Bank,
// https://bank.example, login "anna", code "s3cret!").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/DocsSave.h"
#include "app/modules/documents/hv9300.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

struct DocsFixture : ServicesFixture {
  // The master's copy with the modules open and no record.
  DocsFixture();
  ~DocsFixture() override;
  // The three records.
  void AddFixtureRows();
  TDocsEntry PassportEntry() const;
  TDocsEntry InsuranceEntry() const;
  TDocsEntry BankEntry() const;
  int32_t Count(const std::u16string& table, const std::u16string& where = {});
  // The one value of the statement, or "<n rows>".
  std::u16string One(const std::u16string& sql);
  std::vector<std::u16string> Rows(const std::u16string& sql) { return SelectRows(sql); }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9600> calendar;
  std::unique_ptr<Tdm9300> dm;
  TSavedDocument Passport{}, Insurance{}, Bank{};
};

// 5 January 2016 10:00.
platform::TDateTime FixtureNow();
platform::TDateTime Day(int y, int m, int d);
std::u16string Id(int32_t id);

}  // namespace dovra::testing
