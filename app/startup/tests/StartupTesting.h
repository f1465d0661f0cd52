// What the start-up tests share: the services' test main window with the
// labels the start writes, the data modules of the opening made over an
// open dm9000, start-data files dated against the test clock, and a
// scratch home for the folders the splash sets.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/ModuleData.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {

// The test main window recording what the start asks of the frame: each
// call as "routine argument" in order.
class TRecordingWindow : public TTestMainWindow {
 public:
  using TTestMainWindow::TTestMainWindow;
  std::vector<std::string> Calls;
  void show_metro_hint(const std::u16string& type, const std::u16string& hint) override {
    Calls.push_back("hint " + Utf8(type) + " " + Utf8(hint));
  }
  void update_menu_totals(const std::u16string& type) override { Calls.push_back("totals " + Utf8(type)); }
  void Update_Tile_Mess(platform::TObject*) override { Calls.push_back("tile"); }
  bool New_Color(int32_t scheme) override {
    Calls.push_back("colour " + std::to_string(scheme));
    return true;
  }
};

// The seams of a form test and a recording main window.
struct StartupFixture : ::testing::Test {
  platform::vcl::testing::FormSeams seams;
  std::unique_ptr<TRecordingWindow> window = std::make_unique<TRecordingWindow>();
};

// The recording window over dm9000 on a copy of the built master, with
// its English texts loaded (the language panel says "EN").
struct MasterFixture : StartupFixture {
  MasterFixture();
  ~MasterFixture() override;
  // Runs a statement on the copy through dm9000's database.
  void Exec(const std::u16string& sql);
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
};

// Saturday 5 March 2016, 9:05:00.
platform::TDateTime SaturdayMorning();

// The data modules the opening reads, over a dm9000 on the file.
struct TDataModules {
  explicit TDataModules(const std::string& file);
  ~TDataModules();
  std::unique_ptr<Tdm9000> System;
  std::vector<std::unique_ptr<platform::TDataModule>> Modules;
};

// A start-data file of the lines (UTF-16 with its mark), last written the
// given seconds before the clock's now.
void WriteStartFile(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<std::u16string>& lines, double ageSeconds);

// A home of its own: data home, config home and documents in a scratch
// folder, through the environment, for the scope.
class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  std::filesystem::path Data() const { return FFolder.Path() / "data"; }
  std::filesystem::path Documents() const { return FFolder.Path() / "Documents"; }
  std::filesystem::path Background() const { return Data() / "Dovra" / "background"; }

 private:
  ScratchFolder FFolder;
  std::vector<std::pair<std::string, std::string>> FSaved;
};

// Adds a component of the class to the window unless it has one.
template <class T>
T& Ensure(TMainWindowServices& w, std::u16string_view name) {
  if (auto* c = dynamic_cast<T*>(w.FindComponent(name))) return *c;
  return *platform::vcl::Make<T>(name, &w);
}

}  // namespace dovra::testing
