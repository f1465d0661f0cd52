// What the to-do tests share: a copy of the built master with the English
// texts, dm9600 and dm9400 open on it, the test clock on Tuesday 5 January
// 2016 10:00 in Europe/Paris, signal 5 days, and the fixture's items: "Tax
// return" (Admin, Anna, memo "Forms" and "Say \"thanks\"", alert on 31
// January 2016, open, A-00000001, with its "T" row), "Buy paint" (Home,
// Ben, alert off, open, H-00000001) and "Paint fence" (Home, Anna, closed,
// alert off, H-00000002).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/todo/TodoSave.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

struct TodoFixture : ServicesFixture {
  TodoFixture();
  ~TodoFixture() override;
  void AddFixtureItems();
  int32_t Count(const std::u16string& table, const std::u16string& where = {});
  // The one row of the statement, fields joined by "|"; "<n rows>" else.
  std::u16string One(const std::u16string& sql);
  TTodoMoment Moment(int32_t signal = 5) const;

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9600> calendar;
  std::unique_ptr<Tdm9400> dm;
  int32_t Tax = 0, Buy = 0, Fence = 0;
};

// 5 January 2016 10:00.
platform::TDateTime FixtureNow();
platform::TDateTime Day(int y, int m, int d);

}  // namespace dovra::testing
