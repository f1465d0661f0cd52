/*
 * Sets up the state that the to-do tests start from: a fixed clock and time zone, a database in a
 * scratch folder and two data modules with their tables open. The constructor does all this, while
 * AddFixtureItems is a separate call, so a test can also begin without the items. Count and One
 * then read results back through SQL as plain text or numbers.
 */
#include "app/modules/todo/tests/TodoTesting.h"

#include <cstdlib>
#include <ctime>

#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {

platform::TDateTime Day(int y, int m, int d) {
  return platform::EncodeDate(y, m, d);
}

platform::TDateTime FixtureNow() {
  return Day(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

TodoFixture::TodoFixture() {
  // Changing TZ alone need not reach the C library; tzset makes it read the variable again.
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  system = OpenMaster(folder);
  window->Get<vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->proc_load_multi_language(u"EN");
  // Tag 101 fills slot 0 and tag 112 slot 11.
  for (int32_t tag = 101; tag <= 112; ++tag)
    window->vga_months[static_cast<size_t>(tag - 101)] =
        window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
  seams.clock.SetNow(FixtureNow());
  window->vgd_today = FixtureNow();
  window->vgs_dir_export = platform::Utf8ToUtf16(folder.Path().string());
  calendar = std::make_unique<Tdm9600>(nullptr);
  calendar->DoCreate();
  dm = std::make_unique<Tdm9400>(nullptr);
  dm->DoCreate();
  for (platform::TDataModule* m :
       {static_cast<platform::TDataModule*>(calendar.get()), static_cast<platform::TDataModule*>(dm.get())})
    for (int32_t i = 0; i < m->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(m->Components(i))) t->Open();
}

TodoFixture::~TodoFixture() {
  // The window comes from the base class and would otherwise outlive the system module, so the
  // order is spelled out here.
  dm.reset();
  calendar.reset();
  window.reset();
  system.reset();
}

TTodoMoment TodoFixture::Moment(int32_t signal) const {
  return {.Now = FixtureNow(), .SignalDays = signal};
}

void TodoFixture::AddFixtureItems() {
  Tax = TodoSaveNew(*dm, *calendar,
                    {.Desc = u"Tax return",
                     .Type = u"Admin",
                     .Owner = u"Anna",
                     .Info = u"",
                     .Memo = u"Forms\r\nSay \"thanks\"",
                     .Alert = true,
                     .AlertDate = Day(2016, 1, 31)},
                    Moment())
            .Id;
  Buy = TodoSaveNew(*dm, *calendar,
                    {.Desc = u"Buy paint", .Type = u"Home", .Owner = u"Ben", .Alert = false, .AlertDate = FixtureNow()},
                    Moment())
            .Id;
  Fence = TodoSaveNew(
              *dm, *calendar,
              {.Desc = u"Paint fence", .Type = u"Home", .Owner = u"Anna", .Alert = false, .AlertDate = FixtureNow()},
              Moment())
              .Id;
  // The item was saved as open; this closes it behind the table component, which needs the Refresh
  // to see it.
  ExecuteSql(u"UPDATE hv_todo_hist SET hv_todo_hist_outstand = false WHERE hv_todo_hist_id = " +
             platform::IntToStr(Fence));
  dm->tbhv_todo_hist->Refresh();
}

int32_t TodoFixture::Count(const std::u16string& table, const std::u16string& where) {
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT COUNT(*) FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
  // A result of -1 means no readable count, which keeps it apart from a true 0.
  int32_t n = -1;
  if (rows.empty() || !platform::TryStrToInt(rows[0], n)) return -1;
  return n;
}

std::u16string TodoFixture::One(const std::u16string& sql) {
  const std::vector<std::u16string> rows = SelectRows(sql);
  return rows.size() == 1 ? rows[0] : u"<" + platform::IntToStr(static_cast<int64_t>(rows.size())) + u" rows>";
}

}  // namespace dovra::testing
