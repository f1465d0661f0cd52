// What the overview's tests share: the recording main window over a copy of
// a dvfixture database (200 records of every module, made once a run), the
// data modules, the test clock at Sunday 1 March 2026 10:00, English
// formats, and texts by which every (lb_msgN, 1000, tag) reads "mN.tag".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/startup/tests/StartupTesting.h"

namespace dovra::testing {

// Sunday 1 March 2026 at the hour and minute.
platform::TDateTime March2026(int day, int hour = 0, int minute = 0);

// One row of hv_syst_alert.
struct TAlertRow {
  std::string View;
  int32_t Id = 0;
  std::string Text;
  platform::TDateTime At = 0;
  platform::TDateTime Added = 0;
};

// The copy of the fixture database with the data modules on it, the test
// clock and the seams.
struct OverviewData : ::testing::Test {
  OverviewData();
  ~OverviewData() override;
  // The test texts, the language "EN", the months and the labels the
  // overview reads, on the window.
  void PrepareWindow(TMainWindowServices& w);
  // Runs a statement on the user database.
  void Exec(const std::u16string& sql);
  // The first row's first column of a statement.
  struct TValue {
    bool Null = true;
    int32_t Integer = 0;
    platform::TDateTime DateTime = 0;
    bool IsNull() const { return Null; }
    int32_t AsInteger() const { return Integer; }
    platform::TDateTime AsDateTime() const { return DateTime; }
  };
  TValue Value(const std::u16string& sql);
  // The alerts of a view (all for ""), in table order.
  std::vector<TAlertRow> AlertRows(const std::string& view = "");
  // The alerts of the view about the row.
  std::vector<TAlertRow> AlertsOf(const std::string& view, int32_t id);

  platform::vcl::testing::FormSeams seams;
  ScratchHome home;
  ScratchFolder folder;
  std::unique_ptr<TDataModules> data;
};

// The recording window over the data, the overview installed.
struct OverviewFixture : OverviewData {
  OverviewFixture();
  ~OverviewFixture() override;
  std::unique_ptr<TRecordingWindow> window;
  std::unique_ptr<TLinkedForms> forms;
};

// A date literal for the engine's SQL in English formats.
std::u16string SqlDate(platform::TDateTime at);
std::u16string SqlDay(platform::TDateTime at);

}  // namespace dovra::testing

namespace dovra {
class Tfm1000;
class Tfm0901;
namespace overview {
class TOverviewPanel;
}
}  // namespace dovra

namespace dovra::testing {

// The main window fm1000 at 1190 x 670 over the data, with its overview
// page made and installed, the picture store fm0901 and the apps page's
// title, picture and count labels of the start screen.
struct OverviewPageFixture : OverviewData {
  OverviewPageFixture();
  ~OverviewPageFixture() override;
  overview::TOverviewPanel& Page();
  Tfm1000& Frame();
  // The frame's routines of other files, recorded.
  std::vector<std::string> Calls;
  std::unique_ptr<Tfm1000> window;
  std::unique_ptr<TLinkedForms> forms;
  std::unique_ptr<Tfm0901> store;
};

}  // namespace dovra::testing
