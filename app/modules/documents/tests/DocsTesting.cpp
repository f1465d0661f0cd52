/*
 * Builds a known starting state for tests of the documents module: an opened master, a set clock,
 * two data modules with their tables open, and three ready-made entries. Construction goes from
 * the system to the modules, and the destructor takes them down explicitly. AddFixtureRows writes
 * the entries through DocsSaveNew, and Count and One read the database back with plain SQL.
 */
#include "app/modules/documents/tests/DocsTesting.h"

#include "platform/rtl/Convert.h"

namespace dovra::testing {

platform::TDateTime Day(int y, int m, int d) {
  return platform::EncodeDate(y, m, d);
}

platform::TDateTime FixtureNow() {
  return Day(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

std::u16string Id(int32_t id) {
  return platform::IntToStr(id);
}

DocsFixture::DocsFixture() {
  system = OpenMaster(folder);
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->proc_load_multi_language(u"EN");
  // Both the clock and the window's own day are set before the modules are created, so whatever
  // DoCreate reads from them is the fixed moment.
  seams.clock.SetNow(FixtureNow());
  window->vgd_today = FixtureNow();
  calendar = std::make_unique<Tdm9600>(nullptr);
  calendar->DoCreate();
  dm = std::make_unique<Tdm9300>(nullptr);
  dm->DoCreate();
  // Only components that are tables get opened: dynamic_cast gives null for the others, which are
  // passed over.
  for (platform::TDataModule* m :
       {static_cast<platform::TDataModule*>(calendar.get()), static_cast<platform::TDataModule*>(dm.get())})
    for (int32_t i = 0; i < m->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(m->Components(i))) t->Open();
}

// The explicit resets make window go before system. Left to the language's order, the inherited
// window would be destroyed after the members declared here.
DocsFixture::~DocsFixture() {
  dm.reset();
  calendar.reset();
  window.reset();
  system.reset();
}

// Takes the condition without the word WHERE; both texts go into the statement as they are. Gives
// -1, which no real count can be, when no row or no number comes back.
int32_t DocsFixture::Count(const std::u16string& table, const std::u16string& where) {
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT COUNT(*) FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
  int32_t n = -1;
  if (rows.empty() || !platform::TryStrToInt(rows[0], n)) return -1;
  return n;
}

// Three rows give "<3 rows>" and none gives "<0 rows>", so a failed comparison shows how many rows
// there were.
std::u16string DocsFixture::One(const std::u16string& sql) {
  const std::vector<std::u16string> rows = Rows(sql);
  return rows.size() == 1 ? rows[0] : u"<" + platform::IntToStr(static_cast<int64_t>(rows.size())) + u" rows>";
}

TDocsEntry DocsFixture::PassportEntry() const {
  return {.Mode = kDocumentMode,
          .Desc = u"Passport",
          .DocType = u"Passport",
          .Category = u"Private",
          .Institution = u"City Hall",
          .Owner = u"Anna",
          .Country = u"France",
          .Info = u"-",
          .DocRef = u"12AB34",
          .Address1 = u"1 Rue Bleue",
          .Zip = u"75001",
          .City = u"Paris",
          .Website = u"www.cityhall.example",
          .DocFile = platform::Utf8ToUtf16(folder.File("Scans/Passport.PDF")),
          .Alert = true,
          .AlertDate = Day(2016, 3, 20),
          .DocDate = Day(2010, 6, 1)};
}

TDocsEntry DocsFixture::InsuranceEntry() const {
  return {.Mode = kDocumentMode,
          .Desc = u"Insurance",
          .DocType = u"Policy",
          .Category = u"Private",
          .Institution = u"Acme",
          .Owner = u"Anna",
          .Country = u"France",
          .City = u"-",
          .Alert = false,
          .AlertDate = Day(2016, 1, 5),
          .DocDate = Day(2015, 1, 1)};
}

TDocsEntry DocsFixture::BankEntry() const {
  return {.Mode = kPasswordMode,
          .Desc = u"Bank login",
          .DocType = u"Bank",
          .Category = u"Money",
          .Owner = u"Anna",
          .LoginName = u"anna",
          .LoginCode = u"s3cret!",
          .PassWebsite = u"https://bank.example",
          .AlertDate = Day(2016, 1, 5),
          .DocDate = Day(2016, 1, 5)};
}

void DocsFixture::AddFixtureRows() {
  Passport = DocsSaveNew(*dm, *calendar, PassportEntry(), FixtureNow());
  Insurance = DocsSaveNew(*dm, *calendar, InsuranceEntry(), FixtureNow());
  Bank = DocsSaveNew(*dm, *calendar, BankEntry(), FixtureNow());
}

}  // namespace dovra::testing
